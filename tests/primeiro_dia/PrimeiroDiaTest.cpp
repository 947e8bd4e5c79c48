// The shop's first day, as a person lives it: the program started as the executable starts it
// on a new database made by the installation tool, and every step taken through the windows
// with keys and clicks. Only the checks at the end read the database.

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "CrvTimeZone.h"
#include "EstradaPrimeiroDia.h"
#include "pcnConversao.h"
#include "support/RegrasSefaz.h"

using namespace caravo::test;

namespace {

class PrimeiroDia : public MaquinaNova
{
};

// The home page's month sales: every sale of the day, the non-fiscal terminal's beside the
// authorised notes (all of them authorised by the end of the road).
void ConferirPainel(TCrvConexao& conexao, const QString& painel)
{
    const QString total = ValorConsulta(conexao, "SELECT SUM(TOTAL_NF) FROM VENDAS WHERE STATUS = 'SIM' AND "
                                                 "OPERACAO <> 'CANCELADA'").toString();
    EXPECT_FALSE(total.isEmpty());
    EXPECT_EQ(painel, QStringLiteral("R$ ") + Currency::ParseXml(total).ToBR(2, true));
}

// The customer's NF-e: issued in contingency (signed, valid, with the reason), sent once SEFAZ
// answered, authorised under the same key; the form showed it as an outgoing note when reopened;
// both DANFEs show the customer (by CPF: a test environment's note names no one) and carry the
// key's bar code; the card paid it into the register.
void ConferirNFe(TCrvConexao& conexao, const NFeDoDia& nfe, const FakeSefaz& sefaz)
{
    EXPECT_EQ(nfe.operacaoReaberta, "SAIDA");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT NUMERO_NOTAFISCAL || '/' || STATUS || '/' || OPERACAO || '/' || NFE_SITUACAOCODIGO || '/' || "
                                     "NFE_TRANSMITIDO || '/' || TOTAL_NF || '/' || CARTAO_TPBANDEIRA || '/' || CARTAO_NUMERO_AUTORIZACAO || "
                                     "'/' || CFOP FROM VENDAS WHERE TIPO_NF = 'NFE'").toString(),
              "1/SIM/SAIDA/100/SIM/13.40/0/654321/5102");
    const QString chave = ValorConsulta(conexao, "SELECT NFE_CHAVEACESSO FROM VENDAS WHERE TIPO_NF = 'NFE'").toString().trimmed();
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(chave.mid(20, 2), "55");
    EXPECT_EQ(chave.at(34), QLatin1Char('2')) << "the emission form in the key: contingency";
    // as issued
    const QByteArray& xml = nfe.xmlContingencia;
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(xml.contains("Id=\"NFe" + chave.toLatin1() + "\"")) << xml.toStdString();
    for (const char* marca : {"<tpEmis>2</tpEmis>", "<dhCont>", "<xJust>ERRO ACESSO WEBSERVICE</xJust>", "<CPF>52998224725</CPF>",
                              "<tPag>03</tPag>", "<vNF>13.40</vNF>"})
        EXPECT_TRUE(xml.contains(marca)) << marca;
    EXPECT_FALSE(xml.contains("<protNFe"));
    EXPECT_EQ(ErrosDeEsquema(xml, EsquemaNFe400()).toStdString(), "");
    QString erroAssinatura;
    EXPECT_TRUE(AssinaturaConfere(xml, QStringLiteral("infNFe"), &erroAssinatura)) << erroAssinatura.toStdString();
    // sent once, when SEFAZ was back: that very document
    QList<QByteArray> envios;
    for (const RequisicaoSefaz& r : sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")))
        if (const QByteArray lote = FakeSefaz::LoteDescompactado(r.mensagem); lote.contains("<mod>55</mod>"))
            envios << lote;
    ASSERT_EQ(envios.size(), 1);
    ASSERT_EQ(FakeSefaz::NFesDoLote(envios.first()).size(), 1);
    EXPECT_EQ(FakeSefaz::NFesDoLote(envios.first()).first().chave, chave);
    // kept with its authorisation
    QFile f(ValorConsulta(conexao, "SELECT NFE_ARQUIVO FROM VENDAS WHERE TIPO_NF = 'NFE'").toString().trimmed());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QByteArray proc = f.readAll();
    EXPECT_TRUE(proc.contains("<nfeProc") && proc.contains("<cStat>100</cStat>") && proc.contains("<chNFe>" + chave.toLatin1()))
        << proc.toStdString();
    EXPECT_EQ(ErrosDeEsquema(proc, EsquemaProcNFe400()).toStdString(), "");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT NFE_PROTOCOLOUSO FROM VENDAS WHERE TIPO_NF = 'NFE'").toString().trimmed(),
              "135240000012345");
    // the DANFEs
    for (const QString& pdf : {nfe.danfeContingencia, nfe.danfeAutorizada}) {
        SCOPED_TRACE(pdf.toStdString());
        ASSERT_TRUE(QFileInfo::exists(pdf));
        const QString texto = TextoPdf(pdf).simplified();
        EXPECT_TRUE(texto.contains(QStringLiteral("529.982.247-25"))) << texto.left(900).toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("Motivo contingência: ERRO ACESSO WEBSERVICE"))) << texto.left(600).toStdString();
        bool chaveNoCodigo = false;
        for (const CodigoLido& c : LerCodigos(RenderizarPagina(pdf, 1)))
            chaveNoCodigo |= c.Texto == chave;
        EXPECT_TRUE(chaveNoCodigo);
    }
    // the card's payment in the register
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(ESPECIE || '/' || VLR_CREDITO, ',') FROM CAIXA_MOVIMENTO WHERE "
                                     "HISTORICO LIKE 'ORIGEM: NFE |%'").toString(),
              "C-CREDITO/13.40");
}

// The receivables window: nothing open for the customer; his NF-e's water and cola, bought today.
void ConferirRecebiveis(const Recebiveis& r)
{
    EXPECT_TRUE(r.emAberto.isEmpty()) << r.emAberto.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(r.comprados.size(), 2) << r.comprados.join(QLatin1Char('\n')).toStdString();
    // the shop is in SP: its documents are dated on SP's day, whatever the test machine's zone
    const QString hoje = HojeNaUF(QStringLiteral("SP")).toString(QStringLiteral("dd/MM/yyyy"));
    const QString todos = r.comprados.join(QLatin1Char('\n'));
    for (const char* produto : {"AGUA MINERAL 500ML", "REFRIGERANTE COLA 2L"})
        EXPECT_TRUE(todos.contains(QLatin1String(produto), Qt::CaseInsensitive)) << produto << "\n" << todos.toStdString();
    for (const QString& linha : r.comprados)
        EXPECT_TRUE(linha.contains(hoje)) << linha.toStdString();
    EXPECT_TRUE(todos.contains(QStringLiteral("3,50")) && todos.contains(QStringLiteral("9,90"))) << todos.toStdString();
}

} // namespace

TEST_F(PrimeiroDia, DaPrimeiraEmpresaAoFechamentoDoCaixa)
{
    RoteiroDialogos dialogos;
    // the update check runs once after a login; this machine has no way out
    dialogos.Permitir(QStringLiteral("Erro ao verificar atualizações"));
    Condutor condutor;
    QStringList resumo;
    QString painel;
    NFeDoDia nfe;
    Recebiveis recebiveis;
    QByteArray xmlOffline, cupomOffline, cupomOnline, resumoComNFCe;
    const int codigo = PercorrerNoPrograma(condutor, dialogos, [&] {
        Estrada e(condutor, dialogos);
        Equipar(e);
        e.Percorrer();
        resumo = e.resumoFechamento;
        painel = e.vendasNoPainel;
        nfe = e.nfe;
        recebiveis = e.recebiveis;
        xmlOffline = e.xmlOffline;
        cupomOffline = e.cupomOffline;
        cupomOnline = e.cupomOnline;
        resumoComNFCe = e.resumoComNFCe;
    });
    EXPECT_EQ(codigo, 0);
    EXPECT_TRUE(dialogos.Cumprido()) << dialogos.Pendentes().join(QStringLiteral(" / ")).toStdString();

    // what the day left in the database
    TCrvConexao conexao;
    conexao.Params.Database = banco;
    conexao.Params.User_Name = QStringLiteral("SYSDBA");
    conexao.Open();
    ConferirPainel(conexao, painel);
    ConferirNFe(conexao, nfe, *sefaz);
    ConferirRecebiveis(recebiveis);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT END_UF FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString(), "SP");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'MARIA'").toInt(), 1);
    EXPECT_GT(ValorConsulta(conexao, "SELECT COUNT(*) FROM PERMISSAO_USUARIO p JOIN CAD_USUARIO u ON u.CODIGO = p.IDUSUARIO "
                                     "WHERE u.USERNAME = 'MARIA' AND p.PERMISSAO_INCLUIR = 'SIM'").toInt(), 10);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT SALDO_INICIAL FROM COFRE WHERE STATUS = 'ABERTO'").toString(), "500");
    // the register, opened with 100,00 and closed at the end of the day: the receipt's 22,50,
    // the two NFC-e in cash (3,50 and 9,90) and the NF-e's 13,40 by card
    EXPECT_EQ(ValorConsulta(conexao, "SELECT STATUS || '/' || VLR_ABRE_CAIXA || '/' || VLR_CAIXA_DINHEIRO || '/' || "
                                     "VLR_CAIXA_CARTAO || '/' || VLR_VENDA_BRUTA FROM CAIXA").toString(),
              "FECHADO/100.00/125.90/23.40/149.30");
    // the closing window showed the day: cash, card, credit and the register's balance
    EXPECT_EQ(resumo.join(QLatin1Char('|')), "125,90|23,40|0,00|149,30");
    // what the receipt printer got
    QFile porta(raiz + QStringLiteral("/impressora.prn"));
    ASSERT_TRUE(porta.open(QIODevice::ReadOnly));
    const QString impresso = QString::fromLatin1(EscPosDecoder::Texto(porta.readAll()));
    EXPECT_TRUE(impresso.contains(QStringLiteral("ABERTURA DE CAIXA"))) << impresso.toStdString();
    EXPECT_TRUE(impresso.contains(QStringLiteral("FECHAMENTO DE CAIXA"))) << impresso.toStdString();
    // the sale's receipt: both items, the totals, the payments and the change; then F7's summary
    const QString texto = impresso.simplified();
    for (const char* linha : {"COMPROVANTE DE VENDA: 000001", "0001 AGUA500 AGUA MINERAL 500 UN 1 3,50 3,50",
                              "0002 COLA2L REFRIGERANTE COL UN 2 9,90 19,00", "VALOR TOTAL R$: 23,30", "DESCONTOS: 0,80",
                              "VALOR A PAGAR R$: 22,50", "Dinheiro 12,50", "Troco R$: 7,50", "=Venda Bruta 23,30",
                              "=Venda Liquida 22,50", "TEFPos-Credito 10,00", "TOTAL DA GAVETA 112,50"})
        EXPECT_TRUE(texto.contains(QLatin1String(linha))) << linha << "\n" << impresso.toStdString();
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM CAD_NCM WHERE CODIGO IN ('22011000', '22021000')").toInt(), 2);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(TIPO_PAGAMENTO, ',') FROM (SELECT TIPO_PAGAMENTO FROM CAD_FORMAPAGTO ORDER BY CODIGO)").toString(),
              "FPDINHEIRO,FPCARTAODEBITO,FPCARTAOCREDITO");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(ID_NCM || '/' || PRC_VENDA, ',') FROM "
                                     "(SELECT ID_NCM, PRC_VENDA FROM CAD_PRODUTOS ORDER BY CODIGO)").toString(),
              "22011000/3.50,22021000/9.90");
    // the sale: number 1, 22,50 after the discount, 12,50 net in cash and 10,00 by card; then
    // the NFC-e, numbered on their own
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(TIPO_NF || ':' || NUMERO_NOTAFISCAL || '/' || TOTAL_NF || '/' || VLR_DESCONTO || '/' || TROCO, ',') "
                                     "FROM (SELECT * FROM VENDAS WHERE ID_CAIXA IS NOT NULL ORDER BY CODIGO)").toString(),
              "PDV:1/22.50/0.80/7.50,NFCE:1/3.50/0.00/0.00,NFCE:2/9.90/0.00/0.00");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(VALOR || '/' || QUITADO || '/' || CARTAO_NSU, ',') FROM FIN_CARTAO").toString(),
              "10.00/NAO/123456");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT SUM(VLR_CREDITO) - SUM(VLR_DEBITO) FROM CAIXA_MOVIMENTO").toString(), "149.3"); // opening, cash net of change, card
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(COD_BARRAS, ',') FROM (SELECT COD_BARRAS FROM CAD_PRODUTOS_CODBARRAS ORDER BY ID)").toString(),
              "7894900530001,7894900011517");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT INSC_ESTADUAL FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString(), "ISENTO");
    // stock: as registered, less the sales (a water and two colas, a water, a cola, the NF-e's
    // water and cola), the purchase's 24 waters in
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(ESTOQUESALDO, ',') FROM (SELECT ESTOQUESALDO FROM CAD_PRODUTOS ORDER BY CODIGO)").toString(),
              "71.0000,26.0000");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(f.TIPO_PAGAMENTO || ':' || d.DIAS, ',') FROM CAD_FORMAPAGTODIAS d "
                                     "JOIN CAD_FORMAPAGTO f ON f.CODIGO = d.CODIGO").toString(),
              "FPCARTAODEBITO:1,FPCARTAOCREDITO:30");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM CAD_GRUPO WHERE UPPER(DESCRICAO) = 'BEBIDAS'").toInt(), 1);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT END_UF FROM CAD_CLIENTES WHERE UPPER(NOME) = 'JOAO PEREIRA'").toString(), "SP");
    // the fiscal settings: the certificate's file, its password kept ciphered, the token, the fiscal terminal
    EXPECT_EQ(ValorConsulta(conexao, "SELECT NFE_CERTIFICADO_LOCAL || '|' || NFE_AMBIENTE || '|' || NFCE_IDCSC || '|' || NFCE_CSC "
                                     "FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString(),
              certificado + "|1|000001|0123456789ABCDEF0123456789ABCDEF0123");
    const QString senhaGravada = ValorConsulta(conexao, "SELECT NFE_CERTIFICADO_SENHA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString();
    EXPECT_FALSE(senhaGravada.trimmed().isEmpty());
    EXPECT_NE(senhaGravada.trimmed(), QString::fromLatin1(SENHA_PFX_TESTE));
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(PDVTIPOFISCAL || '/' || NFCE_DANFE, ',') FROM CONFIG_TERMINAIS").toString(), "FISCAL/PDV");

    // the offline NFC-e as it was saved: offline emission, valid, signed; its receipt's QR is its own
    ASSERT_FALSE(xmlOffline.isEmpty());
    EXPECT_TRUE(xmlOffline.contains("<tpEmis>9</tpEmis>")) << xmlOffline.toStdString();
    EXPECT_EQ(ErrosDeEsquema(xmlOffline, EsquemaNFe400()).toStdString(), "");
    QString erroAssinatura;
    EXPECT_TRUE(AssinaturaConfere(xmlOffline, QStringLiteral("infNFe"), &erroAssinatura)) << erroAssinatura.toStdString();
    static const QRegularExpression qrDoXML(QStringLiteral("<qrCode>(?:<!\\[CDATA\\[)?(.*?)(?:\\]\\]>)?</qrCode>"));
    const QString qrCode = qrDoXML.match(QString::fromUtf8(xmlOffline)).captured(1);
    EXPECT_FALSE(qrCode.isEmpty());
    // its parts (version 2, offline form) and the hash of the token the owner typed
    {
        const QString p = qrCode.section(QStringLiteral("?p="), 1);
        const QStringList partes = p.split(QLatin1Char('|'));
        static const QRegularExpression id(QStringLiteral("Id=\"NFe(\\d{44})\""));
        static const QRegularExpression digest(QStringLiteral("<DigestValue>([^<]+)</DigestValue>"));
        const QString chave = id.match(QString::fromUtf8(xmlOffline)).captured(1);
        const QByteArray digVal = digest.match(QString::fromUtf8(xmlOffline)).captured(1).toLatin1();
        static const QRegularExpression emissao(QStringLiteral("<dhEmi>\\d{4}-\\d{2}-(\\d{2})T"));
        const QString dia = emissao.match(QString::fromUtf8(xmlOffline)).captured(1);
        // the state's own published QR address for the document's environment
        const QString base = EnderecoNFCePublicado(CodigoUFToUF(chave.left(2).toInt()), partes.value(2)).first;
        EXPECT_TRUE(!base.isEmpty() && qrCode.startsWith(base + QStringLiteral("?p="))) << qrCode.toStdString();
        ASSERT_EQ(partes.size(), 8) << p.toStdString();
        EXPECT_EQ(partes.mid(0, 7), (QStringList{chave, "2", "2", dia, "3.50",
                                                 QString::fromLatin1(digVal.toHex()), "1"}))
            << p.toStdString();
        const QByteArray semHash = p.section(QLatin1Char('|'), 0, 6).toLatin1();
        EXPECT_EQ(partes[7].toUpper(),
                  QString::fromLatin1(QCryptographicHash::hash(semHash + "0123456789ABCDEF0123456789ABCDEF0123",
                                                               QCryptographicHash::Sha1).toHex().toUpper()));
    }
    const QList<QByteArray> qrs = EscPosDecoder::QRCodes(cupomOffline);
    ASSERT_EQ(qrs.size(), 2) << "two copies of an offline NFC-e";
    for (const QByteArray& qr : qrs)
        EXPECT_EQ(QString::fromUtf8(qr), qrCode);
    const QString textoOffline = EscPosDecoder::TextoImpresso(cupomOffline);
    // two copies, each marked under its title and by its QR
    EXPECT_EQ(textoOffline.count(QStringLiteral("EMITIDA EM CONTINGÊNCIA")), 4) << textoOffline.toStdString();
    EXPECT_EQ(textoOffline.count(QStringLiteral("Pendente de autorização")), 4) << textoOffline.toStdString();
    EXPECT_FALSE(textoOffline.contains(QStringLiteral("Protocolo de Autoriza"))) << textoOffline.toStdString();
    // the authorised one: one copy, its protocol and its own QR
    const QString textoOnline = EscPosDecoder::TextoImpresso(cupomOnline);
    EXPECT_TRUE(textoOnline.contains(QStringLiteral("Protocolo de Autoriza"))) << textoOnline.toStdString();
    EXPECT_FALSE(textoOnline.contains(QStringLiteral("CONTINGÊNCIA"))) << textoOnline.toStdString();
    const QList<QByteArray> qrOnline = EscPosDecoder::QRCodes(cupomOnline);
    ASSERT_EQ(qrOnline.size(), 1);
    EXPECT_NE(qrOnline.first(), qrs.first());
    // F7 after them: the day's three sales, 13,40 more in the drawer
    const QString resumoF7 = QString::fromLatin1(EscPosDecoder::Texto(resumoComNFCe)).simplified();
    for (const char* linha : {"=Venda Bruta 36,70", "=Venda Liquida 35,90", "TEFPos-Credito 10,00", "TOTAL DA GAVETA 125,90"})
        EXPECT_TRUE(resumoF7.contains(QLatin1String(linha))) << linha << "\n" << resumoF7.toStdString();
    // the NFC-e: numbers 1 and 2 after the non-fiscal receipt; the cola's authorised online, the
    // water's sent later; each with its key and protocol
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(NUMERO_NOTAFISCAL || '/' || STATUS || '/' || NFE_TRANSMITIDO || '/' || "
                                     "NFE_SITUACAOCODIGO || '/' || CHAR_LENGTH(NFE_CHAVEACESSO) || '/' || "
                                     "CHAR_LENGTH(TRIM(NFE_PROTOCOLOUSO)) || '/' || TOTAL_NF, ',') "
                                     "FROM (SELECT * FROM VENDAS WHERE TIPO_NF = 'NFCE' ORDER BY CODIGO)").toString(),
              "1/SIM/SIM/100/44/15/3.50,2/SIM/SIM/100/44/15/9.90");
    QList<QByteArray> envios; // the NFC-e batches (model 65)
    for (const RequisicaoSefaz& r : sefaz->Recebidas(QStringLiteral("NFeAutorizacao4")))
        if (const QByteArray lote = FakeSefaz::LoteDescompactado(r.mensagem); lote.contains("<mod>65</mod>"))
            envios << lote;
    ASSERT_EQ(envios.size(), 2);
    // the offline one went by itself when the sale screen found SEFAZ back, before the cola's
    EXPECT_TRUE(envios[0].contains("<tpEmis>9</tpEmis>")) << "the offline one, sent first";
    // each sale's file is now the document with its authorisation, valid as the form that is kept
    const QStringList arquivos = ValorConsulta(conexao, "SELECT LIST(TRIM(NFE_ARQUIVO), '|') FROM "
                                                        "(SELECT NFE_ARQUIVO FROM VENDAS WHERE TIPO_NF = 'NFCE' ORDER BY CODIGO)")
                                     .toString().split(QLatin1Char('|'));
    ASSERT_EQ(arquivos.size(), 2);
    for (const QString& arquivo : arquivos) {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
        const QByteArray proc = f.readAll();
        EXPECT_TRUE(proc.contains("<nfeProc") && proc.contains("<cStat>100</cStat>")) << arquivo.toStdString();
        EXPECT_EQ(ErrosDeEsquema(proc, EsquemaProcNFe400()).toStdString(), "") << arquivo.toStdString();
    }
}

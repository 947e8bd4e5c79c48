#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QDialog>
#include <QApplication>
#include <QTimer>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <atomic>

#include "CatalogoAtos.h"
#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "SqlScript.h"
#include "RLPDFFilter.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "support/CalculadoraFiscal.h"
#include "support/CertificadosTeste.h"
#include "support/DialogAnswerer.h"
#include "support/EsquemaNFe.h"
#include "support/FakeSefaz.h"
#include "support/FakeSmtp.h"
#include "support/PdfCheck.h"
#include "CrvNFeDANFeRL.h"
#include "support/GTestQt.h"
#include "support/InvariantesFiscais.h"
#include "support/ModuloNFeNaSefaz.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "support/VigiaModal.h"
#include "uBaseDados.h"
#include "uCadNFe.h"
#include "uModuloNFe.h"
#include "uTransmitirNFe.h"
#include "uNFe.h"
#include "uNFeDialogos.h"
#include "uNotaFiscalSituacaoSEFAZ.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"
#include "ConsultasTeste.h" // Exec, Valor
#include "CrvDFeUtil.h"
#include "CrvUtil.h"
#include "DestinoDocumentoNFe.h"

using namespace caravo::test;

namespace {

QString Texto(const QString& sql) { return Valor(sql).toString().trimmed(); }
int Numero(const QString& sql) { return Valor(sql).toInt(); }

QString Venda(const char* coluna) { return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = 100").arg(QLatin1String(coluna))); }

QByteArray Ler(const QString& caminho)
{
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The internet probe pointed at loopback: up while listening.
class Sonda
{
public:
    Sonda()
    {
        // probes are never taken from the queue: room for a long table of them
        m_servidor.setMaxPendingConnections(1000);
        m_servidor.listen(QHostAddress::LocalHost);
        m_porta = m_servidor.serverPort();
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(m_porta));
    }
    ~Sonda()
    {
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
    }
    void Ligar(bool ligada)
    {
        if (ligada && !m_servidor.isListening())
            m_servidor.listen(QHostAddress::LocalHost, m_porta);
        else if (!ligada)
            m_servidor.close();
    }

private:
    QTcpServer m_servidor;
    quint16 m_porta = 0;
};

// Note 100 of client 7 from sales order 7 (cash), saved and not numbered, on a database with the
// test company's certificate; the NF-e module aimed at the fake SEFAZ; the user's register open.
class TransmitirNFeTest : public TesteComInvariantesFiscais
{
protected:
    void SetUp() override
    {
        for (const char* t : {"FIN_DEVOLUCOES", "VENDAS_ITENS", "VENDAS", "NFE_CHAVES", "NFE_INUTILIZACOES", "FIN_CTARECEBER", "FIN_CTAPAGAR",
                              "COMPRAS_ITENS", "COMPRAS",
                              "CAD_PRODUTOS", "CAD_CLIENTES", "CAD_CFOP", "CAD_FORMAPAGTO", "CONFIG_EMPRESAS", "CAIXA", "CAIXA_MOVIMENTO",
                              "CONTA_CORRENTE_MOVIMENTO", "PEDIDOS", "USUARIOLOG"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        const CertificadoTeste& cert = CertificadoEmpresaTeste();
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, "
             "END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, "
             "REGIME_TRIB, NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, NFE_SEQUENCIA, FK_CONTADOR, "
             "INSC_MUNICIPAL, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, PIX_IDBANCO) "
             "VALUES (1, 'LOJA EXEMPLO LTDA', 'Loja Exemplo', '11222333000181', '110042490114', 'RUA DAS FLORES', "
             "'100', 'CENTRO', '01001-000', '1133334444', 3550308, 'SAO PAULO', 'SP', 1058, 'BRASIL', 3, '1', '1', "
             "'55', '1', 41, 0, '', :A, :S, 'openssl', 9)",
             {{"A", cert.arquivoPFX}, {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))}});
        Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (5102, 'Venda de mercadoria')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, FONE, END_ENDERECO, "
             "END_NUMERO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE) VALUES (7, 'Comercial Cliente Ltda', "
             "'11.444.777/0001-61', '1', '110.042.490.114', '32221111', 'Avenida Brasil', '200', 'Jardim', "
             "'01310-100', 'Sao Paulo', 'SP', 3550308)");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, "
             "ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ALIQ_ICMS) "
             "VALUES (1, 1, 'P100', '7891000315507', 'AGUA MINERAL', 'UN', 0, 0, 102, 99, 1, 1, 50, 18)");
        for (auto [codigo, nome, tipo] : {std::tuple{1, "DINHEIRO", "FPDINHEIRO"}, {2, "PIX", "FPINSTANTANEO"},
                                          {3, "CHEQUE", "FPCHEQUE"}, {4, "CREDIARIO", "FPCREDITOLOJA"}})
            Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (:C, :N, :T)",
                 {{"C", codigo}, {"N", nome}, {"T", tipo}});
        Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO) VALUES (7, 1, 'ABERTO')");
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, ID_CLIENTE, ID_FORMAPAGTO, ID_TRANSPORTADORA, ID_PEDIDO, "
             "NUMERO_NOTAFISCAL, SERIE, CFOP, OPERACAO, DATA_ENTRADASAIDA, FINALIDADE, FRETE, ICMS_BASECALCULO, "
             "ICMS_VALOR, VALOR_PRODUTOS, TOTAL_NF, STATUS, NFE_SITUACAOCODIGO) VALUES (100, 1, CURRENT_DATE, 7, 1, 0, 7, 0, "
             "'1', 5102, 'SAIDA', CURRENT_TIMESTAMP, '0', '9', 25, 4.5, 25, 25, 'NAO', '1')");
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, "
             "VLR_DESCONTO, VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (100, 1, 1, 1, "
             "'AGUA MINERAL', 'UN', 2, 12.5, 0, 0, 25, '22021000', '5102', 18, 25, 4.5)");
        BaseDados->NomeTerminal = QStringLiteral("TERMINAL-NFE");
        Usuario->SetID(3);
        Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
             "VALUES (1, :U, :T, 'ABERTO', CURRENT_TIMESTAMP)",
             {{"U", Usuario->ID()}, {"T", BaseDados->NomeTerminal}});
        CarregarParametros();

        dm = ModuloNFeNaSefaz(sefaz);
        sefaz.AutorizarLotes();
        GanchosRelatorio().Previsualizar = [this](TRLReport&, const std::vector<TRLPagina>& p) { danfes += int(p.size()) > 0; };

        form = std::make_unique<TFrmCadNFe>();
        form->EditarNota(100);
    }
    void TearDown() override
    {
        form.reset();
        dm.reset();
        RestaurarGanchosRelatorio();
        Usuario->SetID(0);
        TesteComInvariantesFiscais::TearDown();
    }

    // The road as the button runs it, without the pause before the write-back.
    bool Transmitir(std::function<void()> antesDeConfirmar = {})
    {
        if (!form->QryVenda->Active() || form->QryVenda->IsEmpty())
            form->EditarNota(100);
        TTransmissaoNFe t(*form, *dm);
        t.Esperar = [](int) {};
        t.AntesDeConfirmar = std::move(antesDeConfirmar);
        return t.Executar();
    }

    static int Movimentos() { return Numero(QStringLiteral("SELECT COUNT(*) FROM CAIXA_MOVIMENTO")); }

    // The note sent, SEFAZ authorising it and the terminal killed before its answer was written
    // back: what stays is what was committed at the send. SEFAZ is back on the air (`noAr`).
    void MortoAntesDaResposta(bool noAr = true)
    {
        EXPECT_EQ(MensagemDeErro([&] {
                      Transmitir([&] {
                          sefaz.ForaDoAr();
                          throw ECrvException(QStringLiteral("terminal desligado"));
                      });
                  }),
                  "terminal desligado");
        if (noAr)
            sefaz.NoAr();
    }

    // The list opened as a person opens it (nothing answering the internet probe, so opening settles
    // nothing) and its "Pendentes SEFAZ" pressed, what the screen said from there on kept.
    // The NF-e list opened with nothing answering the internet probe: its opening settles nothing.
    static void AbrirListaSemInternet(TFrmNotaFiscal& lista)
    {
        lista.ExibirCadastro = [](TFrmCadNFe& f) { f.close(); };
        const QByteArray porta = qgetenv("CARAVO_INTERNET_PORTA");
        qputenv("CARAVO_INTERNET_PORTA", "1");
        lista.show();
        qputenv("CARAVO_INTERNET_PORTA", porta);
    }
    void Pendentes()
    {
        respostas.Limpar();
        TFrmNotaFiscal lista;
        AbrirListaSemInternet(lista);
        respostas.Limpar();
        lista.btnPendentes->click();
    }

    // A code typed into a lookup edit, and a choice picked in a combo box, as a person does.
    static void Codigo(TIDBEditDialog* e, const QString& texto)
    {
        e->Edit->setText(texto);
        emit e->Edit->textEdited(texto);
    }
    static void Escolher(QComboBox* c, const QString& texto)
    {
        const int i = c->findText(texto);
        EXPECT_GE(i, 0) << texto.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }

    // A return's header typed in a new form, as a person types it; true when it moved on to the items.
    bool CabecalhoDeDevolucao(const QString& operacao, const QString& cfop)
    {
        form = std::make_unique<TFrmCadNFe>();
        form->show();
        form->NovaNota();
        Codigo(form->edtCliente, QStringLiteral("7"));
        Codigo(form->edtFormaPagto, QStringLiteral("1"));
        Escolher(form->cbFinalidade, QStringLiteral("DEVOLUÇÃO"));
        Escolher(form->cbOperacao, operacao);
        Codigo(form->edtCFOP, cfop);
        form->btnProximoCabecalho->click();
        return form->PageControl->currentWidget() == form->TabItens;
    }

    // A return made through the entry form as a person makes it: purpose, operation and CFOP in the
    // header, the product searched and its quantity typed, the referenced key on the last page. The
    // note's code (0 when the header did not move on).
    int NotaDeDevolucao(const QString& chave, const QString& operacao, const QString& cfop,
                        const QString& produto, const QString& quantidade)
    {
        if (!CabecalhoDeDevolucao(operacao, cfop))
            return 0;
        form->edtPesquisa->setText(produto);
        QTest::keyClick(form->edtPesquisa, Qt::Key_Return);
        QAbstractItemModel* m = form->GridItens->model();
        EXPECT_TRUE(m->setData(m->index(form->QryVendaItem->RecordCount() - 1,
                                        form->QryVendaItem->ColunaDoCampo(form->QryVendaItem->FieldByName("QUANTIDADE"))),
                               quantidade, Qt::EditRole));
        form->btnProximoItens->click();
        EXPECT_EQ(form->PageControl->currentWidget(), form->TabFinalizar);
        form->edtChaveReferenciada->setText(chave);
        emit form->edtChaveReferenciada->textEdited(form->edtChaveReferenciada->text());
        return form->CodigoNota();
    }

    // A sale made through the entry form as a person makes it: customer, payment and CFOP in the
    // header, product P100 searched, its quantity and discount % typed in the grid. The note's
    // code (0 when the header or the items did not move on).
    int NotaDeVenda(int cliente, const QString& cfop, const QString& quantidade, const QString& desconto)
    {
        form = std::make_unique<TFrmCadNFe>();
        form->show();
        form->NovaNota();
        Codigo(form->edtCliente, QString::number(cliente));
        Codigo(form->edtFormaPagto, QStringLiteral("1"));
        Codigo(form->edtCFOP, cfop);
        form->btnProximoCabecalho->click();
        if (form->PageControl->currentWidget() != form->TabItens)
            return 0;
        form->edtPesquisa->setText(QStringLiteral("P100"));
        QTest::keyClick(form->edtPesquisa, Qt::Key_Return);
        QAbstractItemModel* m = form->GridItens->model();
        const int linha = form->QryVendaItem->RecordCount() - 1;
        for (const auto& [campo, texto] : {std::pair{"QUANTIDADE", quantidade}, std::pair{"DESCONTO", desconto}})
            EXPECT_TRUE(m->setData(m->index(linha, form->QryVendaItem->ColunaDoCampo(form->QryVendaItem->FieldByName(QLatin1String(campo)))),
                                   texto, Qt::EditRole))
                << campo;
        form->btnProximoItens->click();
        if (form->PageControl->currentWidget() != form->TabFinalizar)
            return 0;
        return form->CodigoNota();
    }

    enum class Cancelamento { Aguardando, DepoisDeLancado, AguardandoPelosPendentes };
    void CancelarComODinheiroSemCaixa(Cancelamento caso);

    Sonda sonda;
    FakeSefaz sefaz;
    DialogAnswerer respostas;
    std::unique_ptr<TdmNFe> dm;
    std::unique_ptr<TFrmCadNFe> form;
    int danfes = 0;
};

} // namespace

TEST_F(TransmitirNFeTest, AutorizadaEmDinheiroDoPedido)
{
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "42");
    EXPECT_EQ(Numero("SELECT NFE_SEQUENCIA FROM CONFIG_EMPRESAS"), 42);
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda("NFE_TRANSMITIDO"), "SIM");
    EXPECT_EQ(Venda("STATUS"), "SIM");
    EXPECT_EQ(Venda("NFE_PROTOCOLOUSO"), "135240000012345");
    EXPECT_EQ(Venda("ESTOQUE_PROCESSADO"), "SAIDA");
    const QString chave = Venda("NFE_CHAVEACESSO");
    EXPECT_EQ(chave.size(), 44);
    EXPECT_EQ(chave.mid(25, 9), "000000042");
    const QByteArray nfeProc = Ler(Venda("NFE_ARQUIVO"));
    EXPECT_TRUE(nfeProc.contains("<nfeProc"));
    EXPECT_EQ(ErrosDeEsquema(nfeProc, EsquemaProcNFe400()), "");
    const RequisicaoSefaz envio = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last();
    EXPECT_TRUE(AssinaturaConfere(envio.mensagem, QStringLiteral("infNFe")));

    EXPECT_EQ(Movimentos(), 1);
    EXPECT_EQ(Texto("SELECT ESPECIE FROM CAIXA_MOVIMENTO"), "DINHEIRO");
    EXPECT_EQ(Texto("SELECT HISTORICO FROM CAIXA_MOVIMENTO"),
              "ORIGEM: NFE | CÓDIGO DA VENDA: 100 | TIPO DE MOVIMENTAÇÃO: A VISTA");
    EXPECT_EQ(Texto("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = 7"), "FATURADO");
    EXPECT_EQ(Texto("SELECT ULTIMAVENDA_ORIGEM FROM CAD_CLIENTES WHERE CODIGO = 7"), "NFE");
    EXPECT_EQ(Texto("SELECT ACAO FROM USUARIOLOG"), "Transmitiu para o servidor da SEFAZ a Nota Fiscal Eletrônica 42");
    EXPECT_EQ(danfes, 1);
}

// A cancelled order is never invoiced: the note's order cancelled before it was issued (as the
// order screen used to allow) stops the note before it is numbered, and the order stays cancelled.
TEST_F(TransmitirNFeTest, PedidoCanceladoNaoFicaFaturado)
{
    Exec("UPDATE PEDIDOS SET SITUACAO = 'CANCELADO' WHERE CODIGO = 7");
    EXPECT_EQ(MensagemDeErro([&] { Transmitir(); }), "O pedido 7 foi cancelado: a NF-e não é emitida com ele.");
    EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "0");
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 0);
    EXPECT_EQ(Texto("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = 7"), "CANCELADO");
}

// The DANFE printed as the note is issued is the signed XML's: in homologation the recipient is
// the fixed homologation text, as on a reprint, not the client's name the screen holds.
TEST_F(TransmitirNFeTest, DanfeDaEmissaoEOXmlAssinado)
{
    QString impresso;
    GanchosRelatorio().Previsualizar = [&](TRLReport&, const std::vector<TRLPagina>& paginas) {
        const QString arquivo = QDir::tempPath() + QStringLiteral("/danfe-emissao-%1.pdf").arg(QCoreApplication::applicationPid());
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        TRLPDFFilter::Gravar(paginas, f, {});
        f.close();
        impresso = caravo::test::TextoPdf(arquivo);
        QFile::remove(arquivo);
    };
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    EXPECT_TRUE(Ler(Venda("NFE_ARQUIVO")).contains("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO"));
    EXPECT_TRUE(impresso.contains(QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO"))) << impresso.toStdString();
    EXPECT_FALSE(impresso.contains(QStringLiteral("Comercial Cliente"))) << impresso.toStdString();
}

namespace {

RespostaSefaz Resultado(const QByteArray& r)
{
    RespostaSefaz resposta;
    resposta.resultado = r;
    return resposta;
}

} // namespace

// A rejection keeps the number, key and file and posts nothing; the retry asks SEFAZ first (217)
// and sends the same key.
TEST_F(TransmitirNFeTest, RejeicaoGuardaNumeroEChave)
{
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Resultado(FakeSefaz::RetEnviNFeSincrono(QByteArray(), 225)));
    EXPECT_FALSE(MensagemDeErro([&] { Transmitir(); }).isEmpty());
    EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "42");
    const QString chave = Venda("NFE_CHAVEACESSO");
    EXPECT_EQ(chave.size(), 44);
    EXPECT_TRUE(QFile::exists(Venda("NFE_ARQUIVO")));
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "1");
    EXPECT_EQ(Venda("STATUS"), "NAO");
    EXPECT_EQ(Movimentos(), 0);
    EXPECT_EQ(Venda("ESTOQUE_PROCESSADO"), "");

    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), Resultado(FakeSefaz::RetConsSitNFe(chave, 217, QByteArray())));
    form->EditarNota(100);
    ASSERT_TRUE(Transmitir());
    EXPECT_EQ(Numero("SELECT NFE_SEQUENCIA FROM CONFIG_EMPRESAS"), 42);
    EXPECT_EQ(Venda("NFE_CHAVEACESSO"), chave);
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 2);
    EXPECT_EQ(Movimentos(), 1);
}

// No internet: issued in contingency ('7', posted, closed); sent later unchanged, posted once.
TEST_F(TransmitirNFeTest, SemInternetEmiteEmContingenciaETransmiteDepois)
{
    sonda.Ligar(false);
    ASSERT_TRUE(Transmitir());
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).isEmpty());
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    EXPECT_EQ(Venda("NFE_TRANSMITIDO"), "NAO");
    EXPECT_EQ(Venda("STATUS"), "SIM");
    EXPECT_EQ(Venda("ESTOQUE_PROCESSADO"), "SAIDA");
    // the person is told, not only the DANFE's band
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("foi emitida em contingência"))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Movimentos(), 1);
    const QString chave = Venda("NFE_CHAVEACESSO");
    EXPECT_EQ(chave.mid(34, 1), "2");  // the emission form is in the key
    const QByteArray xml = Ler(Venda("NFE_ARQUIVO"));
    EXPECT_TRUE(xml.contains("<tpEmis>2</tpEmis>"));
    EXPECT_TRUE(xml.contains("<xJust>ERRO ACESSO WEBSERVICE</xJust>"));
    EXPECT_TRUE(AssinaturaConfere(xml, QStringLiteral("infNFe")));
    EXPECT_EQ(ErrosDeEsquema(xml, EsquemaNFe400()), "");
    const int estoque = Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1");

    sonda.Ligar(true);
    form->EditarNota(100);
    ASSERT_TRUE(Transmitir());
    const QList<FakeSefaz::NFeRecebida> enviadas =
        FakeSefaz::NFesDoLote(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last().mensagem);
    ASSERT_EQ(enviadas.size(), 1);
    EXPECT_EQ(enviadas[0].chave, chave);
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda("NFE_TRANSMITIDO"), "SIM");
    EXPECT_EQ(Movimentos(), 1);
    EXPECT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), estoque);
}

// SEFAZ silent on the send: the key is asked for; authorised there, the note is authorised.
TEST_F(TransmitirNFeTest, EnvioSemRespostaConsultaAChave)
{
    RespostaSefaz silencio;
    silencio.semResposta = true;
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), silencio);
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [](const RequisicaoSefaz& r) {
        const QString chave = QString::fromUtf8(r.mensagem.mid(r.mensagem.indexOf("<chNFe>") + 7, 44));
        return Resultado(FakeSefaz::RetConsSitNFe(chave, 100, FakeSefaz::ProtNFe(chave, 100, QString())));
    });
    const bool ok = Transmitir();
    ASSERT_TRUE(ok) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda("NFE_TRANSMITIDO"), "SIM");
    EXPECT_TRUE(Ler(Venda("NFE_ARQUIVO")).contains("<nfeProc"));
    EXPECT_EQ(Movimentos(), 1);
}

// A failure inside the write-back leaves nothing half-written; the retry finds the note
// authorised at SEFAZ and completes with one posting.
TEST_F(TransmitirNFeTest, FalhaNoBancoDepoisDaAutorizacao)
{
    EXPECT_EQ(MensagemDeErro([&] { Transmitir([] { throw ECrvException(QStringLiteral("falha simulada")); }); }),
              "falha simulada");
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "1");
    EXPECT_EQ(Venda("STATUS"), "NAO");
    EXPECT_EQ(Venda("ESTOQUE_PROCESSADO"), "");
    EXPECT_EQ(Texto("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = 7"), "ABERTO");
    EXPECT_EQ(Movimentos(), 0);
    const QString chave = Venda("NFE_CHAVEACESSO");
    ASSERT_EQ(chave.size(), 44);

    const FakeSefaz::NFeRecebida enviada =
        FakeSefaz::NFesDoLote(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last().mensagem).value(0);
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Resultado(FakeSefaz::RetConsSitNFe(chave, 100, FakeSefaz::ProtNFe(chave, 100, enviada.digest))));
    form->EditarNota(100);
    ASSERT_TRUE(Transmitir());
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1);
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda("STATUS"), "SIM");
    EXPECT_EQ(Movimentos(), 1);
    EXPECT_EQ(Texto("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = 7"), "FATURADO");
}

// What each payment posts.
TEST_F(TransmitirNFeTest, LancamentoPorFormaDePagamento)
{
    struct Caso {
        int forma;
        int caixa, banco;
        const char* especie;
        const char* historico;
    };
    const Caso casos[] = {
        {2, 0, 1, "", "ORIGEM: NFE | CÓDIGO DA VENDA: 100 | RECEBIMENTO DE PIX"},
        {3, 1, 0, "CHEQUE", "ORIGEM: NFE | CÓDIGO DA VENDA: 100 | TIPO DE MOVIMENTAÇÃO: CHEQUE"},
        {4, 0, 0, "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.forma);
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM CONTA_CORRENTE_MOVIMENTO");
        Exec("UPDATE VENDAS SET ID_FORMAPAGTO = :F, STATUS = 'NAO', NFE_SITUACAOCODIGO = '1', NFE_CHAVEACESSO = NULL, "
             "NFE_ARQUIVO = NULL, ESTOQUE_PROCESSADO = NULL, NUMERO_NOTAFISCAL = 0 WHERE CODIGO = 100", {{"F", c.forma}});
        Exec("DELETE FROM FIN_CTARECEBER");
        if (c.forma == 4)
            Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, CLIENTE, DOCUMENTO, PARCELA, VALOR, VENCIMENTO, DATA, "
                 "ESPECIE) VALUES (1, 100, 7, '42-1', 1, 25, CURRENT_DATE + 30, CURRENT_DATE, 'CREDITOLOJA')");
        form->EditarNota(100);
        ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(Movimentos(), c.caixa);
        EXPECT_EQ(Numero("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO"), c.banco);
        if (c.caixa) {
            EXPECT_EQ(Texto("SELECT ESPECIE FROM CAIXA_MOVIMENTO"), c.especie);
            EXPECT_EQ(Texto("SELECT HISTORICO FROM CAIXA_MOVIMENTO"), c.historico);
        }
        if (c.banco) {
            EXPECT_EQ(Texto("SELECT HISTORICO FROM CONTA_CORRENTE_MOVIMENTO"), c.historico);
            EXPECT_EQ(Numero("SELECT CTA_CORRENTE FROM CONTA_CORRENTE_MOVIMENTO"), 9);
        }
    }
}

// A note on instalments, made on the form: its titles name the note issued (number and series, not
// the sale's code) with the species of the payment form (a boleto's "FBOLETO", store credit's
// "CREDITOLOJA"), as the NF-e's duplicates name them (nDup, MOC 4.0 YA: "001", "002"); the
// instalment due on the day of issue is received with the note, into the user's register, and its
// title names that movement. Without an open register the note is not sent.
TEST_F(TransmitirNFeTest, ParcelasNomeadasPelaNotaEEntradaNoCaixa)
{
    Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (5, 'BOLETO', 'FBOLETO')");
    for (int forma : {4, 5})
        for (int dias : {0, 30})
            Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (:F, :D)", {{"F", forma}, {"D", dias}});
    struct Caso
    {
        int forma;
        const char* especie;
    };
    for (const Caso& c : {Caso{4, "CREDITOLOJA"}, Caso{5, "FBOLETO"}}) {
        SCOPED_TRACE(c.especie);
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM FIN_CTARECEBER");
        Exec("DELETE FROM NFE_CHAVES");
        Exec("UPDATE VENDAS SET STATUS = 'NAO', NFE_SITUACAOCODIGO = '1', NFE_CHAVEACESSO = NULL, NFE_ARQUIVO = NULL, "
             "NFE_ASSINADO = 'NAO', NFE_VALIDADO = 'NAO', NFE_TRANSMITIDO = 'NAO', ESTOQUE_PROCESSADO = NULL, "
             "NUMERO_NOTAFISCAL = 0 WHERE CODIGO = 100");
        form = std::make_unique<TFrmCadNFe>();
        form->show();
        form->EditarNota(100);
        Codigo(form->edtFormaPagto, QString::number(c.forma));
        form->btnProximoCabecalho->click();
        ASSERT_EQ(form->PageControl->currentWidget(), form->TabItens) << respostas.Ultimo().Texto.toStdString();
        form->PageItens->setCurrentIndex(1);
        form->btnGerar->click();
        ASSERT_EQ(Numero("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 100"), 2) << respostas.Ultimo().Texto.toStdString();
        ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
        const QString numero = Venda("NUMERO_NOTAFISCAL");
        ASSERT_NE(numero, "0");
        ASSERT_NE(numero, "100");
        EXPECT_EQ(Texto("SELECT LIST(NOTAFISCAL || ' ' || TRIM(DOCUMENTO) || ' ' || TRIM(ESPECIE) || ' ' || QUITADO || ' ' || "
                        "CAST(VALOR AS VARCHAR(20)), ', ') FROM (SELECT * FROM FIN_CTARECEBER WHERE IDVENDA = 100 ORDER BY PARCELA)"),
                  QStringLiteral("%1 %1-1/001 %2 SIM 12.50, %1 %1-1/002 %2 NAO 12.50").arg(numero, QLatin1String(c.especie)));
        // the booklet finds a note's titles by the number the note was issued under
        EXPECT_EQ(Numero(QStringLiteral("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE NOTAFISCAL = '%1'").arg(numero)), 2);
        // the down payment in the register, as cash taken with the note; the title names its movement
        EXPECT_EQ(Texto("SELECT LIST(TRIM(ESPECIE) || ' ' || TRIM(DC) || ' ' || CAST(VLR_CREDITO AS VARCHAR(20)) || ' ' || "
                        "CAST(VLR_DEBITO AS VARCHAR(20)) || ' ' || IIF(ID_CAIXA = (SELECT MAX(ID) FROM CAIXA), 'CAIXA', ID_CAIXA)) "
                        "FROM CAIXA_MOVIMENTO"),
                  "DINHEIRO CREDITO 12.50 0.00 CAIXA");
        EXPECT_EQ(Numero("SELECT COUNT(*) FROM FIN_CTARECEBER R JOIN CAIXA_MOVIMENTO M ON M.CODIGO = R.BAIXA_CAIXA "
                         "WHERE R.IDVENDA = 100 AND R.PARCELA = 1 AND R.BANCO_CAIXA = 'CAIXA'"),
                  1);
    }
    // no register open: the down payment has nowhere to go, and nothing is numbered
    Exec("DELETE FROM CAIXA_MOVIMENTO");
    Exec("DELETE FROM CAIXA");
    Exec("DELETE FROM NFE_CHAVES");
    Exec("UPDATE VENDAS SET STATUS = 'NAO', NFE_SITUACAOCODIGO = '1', NFE_CHAVEACESSO = NULL, NFE_ARQUIVO = NULL, "
         "NFE_ASSINADO = 'NAO', NFE_VALIDADO = 'NAO', NFE_TRANSMITIDO = 'NAO', ESTOQUE_PROCESSADO = NULL, "
         "NUMERO_NOTAFISCAL = 0 WHERE CODIGO = 100");
    Exec("UPDATE FIN_CTARECEBER SET BAIXA_CAIXA = NULL, BANCO_CAIXA = NULL WHERE IDVENDA = 100");
    form->EditarNota(100);
    respostas.Limpar();
    EXPECT_FALSE(Transmitir());
    EXPECT_EQ(respostas.Ultimo().Texto, "Não há caixa aberto para lançar a entrada da NF-e.");
    EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "0");
    EXPECT_EQ(Movimentos(), 0);
}

// The checks before anything is numbered or sent.
TEST_F(TransmitirNFeTest, ConferenciasAntesDeEnviar)
{
    struct Caso {
        const char* sql;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"UPDATE VENDAS SET FINALIDADE = '4', CHAVE_NFE_REFERENCIADA = NULL", "Informe a chave referenciada"},
        {"UPDATE VENDAS SET ID_FORMAPAGTO = 4", "Por favor, gere as parcelas do faturamento."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        Exec(QString::fromLatin1(c.sql) + QStringLiteral(" WHERE CODIGO = 100"));
        form->EditarNota(100);
        respostas.Limpar();
        EXPECT_FALSE(Transmitir());
        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QString::fromUtf8(c.mensagem))) << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "0");
        EXPECT_TRUE(sefaz.Recebidas().isEmpty());
        Exec("UPDATE VENDAS SET FINALIDADE = '0', ID_FORMAPAGTO = 1 WHERE CODIGO = 100");
    }
}

// ICMS substitution of a CST 10 product with 40 % margin on a normal-regime note: refused before
// the note takes a number while the product lacks its margin or rate; then computed, totalled and
// paid (195,00 at 18 %: base 273,00, ST 49,14 - 35,10 = 14,04; note 209,04).
TEST_F(TransmitirNFeTest, SubstituicaoTributariaCalculadaOuRecusadaAntesDoNumero)
{
    Exec("UPDATE VENDAS_ITENS SET QUANTIDADE = 1, VLR_UNIT = 195, VLR_TOTAL = 195, BASE_ICMS = 195, VLR_ICMS = 35.10 "
         "WHERE CODIGO = 100");
    Exec("UPDATE VENDAS SET ICMS_BASECALCULO = 195, ICMS_VALOR = 35.10, VALOR_PRODUTOS = 195 WHERE CODIGO = 100");
    struct Caso {
        const char* mva;
        const char* aliquota;
        const char* falta;
    };
    const Caso casos[] = {{"0", "18", "o % MVA"}, {"40", "0", "a alíquota de ICMS"}, {"0", "0", "o % MVA e a alíquota de ICMS"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.falta);
        Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 10, ALIQ_ICMS1 = :M, ALIQ_ICMS = :A WHERE CODIGO = 1",
             {{"M", c.mva}, {"A", c.aliquota}});
        form->EditarNota(100);
        EXPECT_EQ(MensagemDeErro([&] { Transmitir(); }),
                  QStringLiteral("O produto P100 - AGUA MINERAL tem ICMS por substituição tributária e falta %1 no seu cadastro.")
                      .arg(QString::fromUtf8(c.falta)));
        EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "0");
        EXPECT_TRUE(sefaz.Recebidas().isEmpty());
    }

    Exec("UPDATE CAD_PRODUTOS SET ALIQ_ICMS1 = 40, ALIQ_ICMS = 18 WHERE CODIGO = 1");
    // the note's total as the entry form sums it (items, substitution)
    Exec("UPDATE VENDAS SET ICMS_BASECALCULO_SUBSTITUICAO = 273, ICMS_BASECALCULO_SUBSTITUICAO_V = 14.04, TOTAL_NF = 209.04 "
         "WHERE CODIGO = 100");
    form->EditarNota(100);
    ASSERT_EQ(MensagemDeErro([&] { ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString(); }), "");
    const QString xml = QString::fromUtf8(Ler(Venda("NFE_ARQUIVO")));
    for (const char* marca : {"<CST>10</CST>", "<modBCST>4</modBCST>", "<pMVAST>40.", "<vBCST>273.00</vBCST>",
                              "<pICMSST>18.", "<vICMSST>14.04</vICMSST>", "<vST>14.04</vST>", "<vNF>209.04</vNF>",
                              "<vPag>209.04</vPag>"})
        EXPECT_TRUE(xml.contains(QLatin1String(marca))) << marca;
    EXPECT_EQ(ErrosDeEsquema(xml.toUtf8(), EsquemaProcNFe400()), "");
}

// A note to a person with a CPF who is no contributor (mark 9) is a sale to a final consumer
// (indFinal 1): the goods end with her, so no ST is charged (ST is the tax of the buyer's resale: LC
// 87/1996 art. 6º and 8º II) and no simples credit passes (only for resale or industrialisation: LC
// 123/2006 art. 23 §1º). Each line states the product's situation without them, as the CST table
// (Conv. s/nº de 15/12/1970, SINIEF, Anexo, Tabela B) and the CSOSN
// table (Ajuste SINIEF 03/2010; Res. CGSN 140/2018 art. 59) name it: CST 10 → 00, 30 → 40,
// CSOSN 201 and 101 → 102, 203 → 103; to another state the destination keeps its share (EC
// 87/2015, LC 190/2022). The document is authorised by the loopback SEFAZ, agrees with the tests'
// own calculator, and the row the books read says the situation the document says.
TEST_F(TransmitirNFeTest, NotaAoConsumidorFinalSemSTNemCreditoDoSimples)
{
    Exec("UPDATE CAD_CLIENTES SET NOME = 'Maria da Silva', CPF_CNPJ = '111.444.777-35', CONTRIBUINTE_ICMS = '9', "
         "INSC_ESTADUAL = NULL WHERE CODIGO = 7");
    Exec("UPDATE CONFIG_EMPRESAS SET SN_ALIQ_CREDITO = 2.56");
    Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (6102, 'Venda de mercadoria')");
    struct Caso
    {
        const char* nome;
        int regime, cst, csosn;
        const char* uf;
        const char* grupo;     // the ICMS group and situation the line states
        const char* gravado;   // the row's situation (origin and CST, or the CSOSN)
        const char* partilha;  // vICMSUFDest, when the destination has a share
    } casos[] = {
        {"CST 10 in the state", 3, 10, 102, "SP", "<ICMS00><orig>0</orig><CST>00</CST>", "000", nullptr},
        {"CST 30 in the state", 3, 30, 102, "SP", "<ICMS40><orig>0</orig><CST>40</CST>", "040", nullptr},
        {"CST 10 to BA: the destination's share stays", 3, 10, 102, "BA", "<ICMS00><orig>0</orig><CST>00</CST>", "000", "3.38"},
        {"CSOSN 201", 1, 0, 201, "SP", "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN>", "102", nullptr},
        {"CSOSN 101", 1, 0, 101, "SP", "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN>", "102", nullptr},
        {"CSOSN 203", 1, 0, 203, "SP", "<ICMSSN102><orig>0</orig><CSOSN>103</CSOSN>", "103", nullptr},
    };
    int codigo = 200;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ++codigo;
        Exec("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = :R", {{"R", c.regime}});
        CarregarParametros();
        const bool interna = QLatin1String(c.uf) == u"SP";
        Exec("UPDATE CAD_CLIENTES SET END_UF = :U, END_IDCIDADE = :M WHERE CODIGO = 7",
             {{"U", c.uf}, {"M", interna ? 3550308 : 2927408}});
        Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = :C, ID_CSOSN_ICMS = :S, ALIQ_ICMS1 = 40 WHERE CODIGO = 1",
             {{"C", c.cst}, {"S", c.csosn}});
        const QString cfop = interna ? QStringLiteral("5102") : QStringLiteral("6102");
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, ID_CLIENTE, ID_FORMAPAGTO, ID_TRANSPORTADORA, NUMERO_NOTAFISCAL, "
             "SERIE, CFOP, OPERACAO, DATA_ENTRADASAIDA, FINALIDADE, FRETE, VALOR_PRODUTOS, TOTAL_NF, STATUS, "
             "NFE_SITUACAOCODIGO) VALUES (:C, 1, CURRENT_DATE, 7, 1, 0, 0, '1', :F, 'SAIDA', CURRENT_TIMESTAMP, '0', '9', "
             "25, 25, 'NAO', '1')",
             {{"C", codigo}, {"F", cfop}});
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, "
             "VLR_DESCONTO, VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (:C, 1, 1, 1, "
             "'AGUA MINERAL', 'UN', 2, 12.5, 0, 0, 25, '22021000', :F, 18, 25, 4.5)",
             {{"C", codigo}, {"F", cfop}});
        form->EditarNota(codigo);
        ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
        const auto venda = [&](const char* coluna) {
            return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(codigo));
        };
        ASSERT_EQ(venda("NFE_SITUACAOCODIGO"), "100");
        const QByteArray xml = Ler(venda("NFE_ARQUIVO"));
        EXPECT_TRUE(xml.contains("<indFinal>1</indFinal>")) << xml.toStdString();
        EXPECT_TRUE(xml.contains(c.grupo)) << xml.toStdString();
        const QByteArray item = xml.mid(xml.indexOf("<det "), xml.indexOf("</det>") - xml.indexOf("<det "));
        for (const char* ausente : {"<vBCST>", "<vICMSST>", "<pCredSN>", "<vCredICMSSN>"})
            EXPECT_FALSE(item.contains(ausente)) << ausente << "\n" << item.toStdString();
        EXPECT_TRUE(xml.contains("<vST>0.00</vST>"));
        EXPECT_EQ(xml.contains("<ICMSUFDest>"), c.partilha != nullptr);
        if (c.partilha)
            EXPECT_TRUE(xml.contains(QStringLiteral("<vICMSUFDest>%1</vICMSUFDest>").arg(QLatin1String(c.partilha)).toLatin1()));
        EXPECT_EQ(Texto(QStringLiteral("SELECT IDCSTCSOSN FROM VENDAS_ITENS WHERE CODIGO = %1").arg(codigo)),
                  QLatin1String(c.gravado));

        OperacaoFiscal op;
        op.ufDestinatario = QLatin1String(c.uf);
        op.contribuinte = false;
        op.consumidorFinal = true;
        op.simplesNacional = c.regime == 1;
        op.sublimite = c.regime == 2;
        op.creditoSN = Currency::ParseXml(QStringLiteral("2.56"));
        ProdutoFiscal p;
        p.cst = c.regime == 1 ? -1 : c.cst;
        p.csosn = c.regime == 1 ? c.csosn : -1;
        p.aliquota = Currency(18);
        p.mva = Currency(40);
        const ResultadoCalculadora r = ConferirImpostos(xml, op, {ItemFiscal{p, false, {}, false, {}}});
        EXPECT_EQ(r.diferencas, QStringList());
    }
}

// A sale to a consumer tells the approximate burden of what it sold, on the NF-e as on the NFC-e
// (Lei 12.741/2012 art. 1º; Decreto 8.264/2014): each line the NCM's federal and state rates of the
// shop's table on the value sold, discounts off, and the total their sum. 2 x 12,50 less 10 %:
// 22,50 sold, 10 % + 18 % = 2,25 + 4,05 = 6,30. A contributor buys to resell: none stated.
TEST_F(TransmitirNFeTest, NotaAoConsumidorDizOsTributosAproximados)
{
    Exec("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS') MATCHING (CODIGO)");
    Exec("DELETE FROM CAD_IBPT");
    Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
         "VALUES ('22021000', '', 10, 20, 18, 0)");
    const auto semTabela = qScopeGuard([] { Exec("DELETE FROM CAD_IBPT"); });
    Exec("UPDATE CAD_PRODUTOS SET ID_NCM = '22021000', PRC_VENDA = 12.5, CFOP_DENTRO_ESTADO = 5102, CFOP_FORA_ESTADO = 6102 "
         "WHERE CODIGO = 1");
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, FONE, END_ENDERECO, END_NUMERO, END_BAIRRO, "
         "END_CEP, END_CIDADE, END_UF, END_IDCIDADE) VALUES (8, 'Maria da Silva', '111.444.777-35', '9', '32221111', "
         "'Rua Um', '10', 'Centro', '01310-100', 'Sao Paulo', 'SP', 3550308)");
    struct Caso
    {
        const char* nome;
        int cliente;
        bool consumidor;
        const char* vTotTrib; // per line and in the total; none to a contributor
    } casos[] = {
        {"a person who is no contributor", 8, true, "6.30"},
        {"a contributor", 7, false, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int codigo = NotaDeVenda(c.cliente, QStringLiteral("5102"), QStringLiteral("2"), QStringLiteral("10"));
        ASSERT_GT(codigo, 0) << respostas.Ultimo().Texto.toStdString();
        ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
        const QByteArray xml = Ler(Texto(QStringLiteral("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = %1").arg(codigo)));
        ASSERT_TRUE(xml.contains("<cStat>100</cStat>")) << xml.toStdString();
        EXPECT_EQ(xml.contains("<indFinal>1</indFinal>"), c.consumidor);
        if (c.vTotTrib) {
            const QByteArray v = QByteArray("<vTotTrib>") + c.vTotTrib + "</vTotTrib>";
            const QByteArray item = xml.mid(xml.indexOf("<imposto>"), xml.indexOf("</imposto>") - xml.indexOf("<imposto>"));
            const QByteArray total = xml.mid(xml.indexOf("<ICMSTot>"), xml.indexOf("</ICMSTot>") - xml.indexOf("<ICMSTot>"));
            EXPECT_TRUE(item.contains(v)) << item.toStdString();
            EXPECT_TRUE(total.contains(v)) << total.toStdString();
        } else {
            EXPECT_FALSE(xml.contains("<vTotTrib>")) << xml.toStdString();
        }
        // the tests' own calculator, from the table's rates
        OperacaoFiscal op;
        op.contribuinte = !c.consumidor;
        op.consumidorFinal = c.consumidor;
        ProdutoFiscal p;
        p.cst = 0;
        p.aliquota = Currency(18);
        p.tributosAproximados = true;
        p.tributoNacional = Currency(10);
        p.tributoImportado = Currency(20);
        p.tributoEstadual = Currency(18);
        ItemFiscal it{p, false, {}, false, {}};
        it.descontoDaLinha = true;
        it.descontoPercentual = Currency(10);
        EXPECT_EQ(ConferirImpostos(xml, op, {it}).diferencas, QStringList());
    }
}

// A company marked a contributor ("1") with no state registration is none: indIEDest 1 requires the
// recipient's IE (MOC 7.0 E16a and E17), so the note says 9 and, as to any non-contributor, a sale
// to a final consumer (NT 2015.003, rejection 696): its CST 10 goods bear no ST (LC 87/1996 art. 6º
// and 8º II) and BA gets its share (EC 87/2015): 24,00 net, 20,5 % - 7 % = 3,24.
TEST_F(TransmitirNFeTest, ContribuinteSemInscricaoCompraComoConsumidorFinal)
{
    Exec("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS') MATCHING (CODIGO)");
    Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (6102, 'Venda de mercadoria')");
    Exec("UPDATE CAD_PRODUTOS SET ID_NCM = '22021000', PRC_VENDA = 12.5, CFOP_DENTRO_ESTADO = 5102, CFOP_FORA_ESTADO = 6102, "
         "ID_CST_ICMS = 10, ALIQ_ICMS1 = 40 WHERE CODIGO = 1");
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, FONE, END_ENDERECO, END_NUMERO, "
         "END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE) VALUES (9, 'Oficina Baiana Ltda', '33.155.777/0001-84', '1', NULL, "
         "'32221111', 'Rua Dois', '20', 'Centro', '40010-000', 'Salvador', 'BA', 2927408)");
    const int codigo = NotaDeVenda(9, QStringLiteral("6102"), QStringLiteral("2"), QStringLiteral("4"));
    ASSERT_GT(codigo, 0) << respostas.Ultimo().Texto.toStdString();
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QByteArray xml = Ler(Texto(QStringLiteral("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = %1").arg(codigo)));
    ASSERT_TRUE(xml.contains("<cStat>100</cStat>")) << xml.toStdString();
    for (const char* marca : {"<indFinal>1</indFinal>", "<indIEDest>9</indIEDest>", "<ICMS00><orig>0</orig><CST>00</CST>",
                              "<vST>0.00</vST>", "<vICMSUFDest>3.24</vICMSUFDest>"})
        EXPECT_TRUE(xml.contains(marca)) << marca << "\n" << xml.toStdString();
    for (const char* ausente : {"<IE>", "<vICMSST>"}) {
        const QByteArray dest = xml.mid(xml.indexOf("<dest>"), xml.indexOf("</det>") - xml.indexOf("<dest>"));
        EXPECT_FALSE(dest.contains(ausente)) << ausente << "\n" << dest.toStdString();
    }
    OperacaoFiscal op;
    op.ufDestinatario = QStringLiteral("BA");
    op.contribuinte = false;
    op.consumidorFinal = true;
    ProdutoFiscal p;
    p.cst = 10;
    p.aliquota = Currency(18);
    p.mva = Currency(40);
    ItemFiscal it{p, false, {}, false, {}};
    it.descontoDaLinha = true;
    it.descontoPercentual = Currency(4);
    EXPECT_EQ(ConferirImpostos(xml, op, {it}).diferencas, QStringList());
}

// 204 (duplicate) on the send: the query finds the note authorised; one number.
TEST_F(TransmitirNFeTest, DuplicidadeResolvidaPelaConsulta)
{
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Resultado(FakeSefaz::RetEnviNFeSincrono(QByteArray(), 204)));
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [](const RequisicaoSefaz& r) {
        const QString chave = QString::fromUtf8(r.mensagem.mid(r.mensagem.indexOf("<chNFe>") + 7, 44));
        return Resultado(FakeSefaz::RetConsSitNFe(chave, 100, FakeSefaz::ProtNFe(chave, 100, QString())));
    });
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "42");
    EXPECT_EQ(Numero("SELECT NFE_SEQUENCIA FROM CONFIG_EMPRESAS"), 42);
    EXPECT_EQ(Movimentos(), 1);
}

// SEFAZ silent on the send and on the query: contingency, the first key in the user log.
TEST_F(TransmitirNFeTest, SemRespostaNoEnvioNemNaConsultaViraContingencia)
{
    RespostaSefaz silencio;
    silencio.semResposta = true;
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), silencio);
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), silencio);
    const bool ok = Transmitir();
    ASSERT_TRUE(ok) << respostas.Ultimo().Texto.toStdString();
    const auto envios = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4"));
    ASSERT_FALSE(envios.isEmpty());
    const QString primeira = FakeSefaz::NFesDoLote(envios.last().mensagem).value(0).chave;
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    EXPECT_EQ(Venda("STATUS"), "SIM");
    EXPECT_NE(Venda("NFE_CHAVEACESSO"), primeira);
    EXPECT_TRUE(Ler(Venda("NFE_ARQUIVO")).contains("<tpEmis>2</tpEmis>"));
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM USUARIOLOG WHERE ACAO CONTAINING '" + primeira + "'"), 1);
    EXPECT_EQ(Movimentos(), 1);
}

// A denied note is written back with its protocol as '302' and nothing is posted: its instalments,
// written by the form before the send, go as no debt (the invariants read them).
TEST_F(TransmitirNFeTest, DenegadaNaoLancaNada)
{
    Exec("UPDATE VENDAS SET ID_FORMAPAGTO = 4 WHERE CODIGO = 100");
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, CLIENTE, DOCUMENTO, PARCELA, VALOR, VENCIMENTO, DATA, "
         "ESPECIE) VALUES (1, 100, 7, '42-1', 1, 25, CURRENT_DATE + 30, CURRENT_DATE, 'CREDITOLOJA')");
    form->EditarNota(100);
    sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [](const RequisicaoSefaz& r) {
        const FakeSefaz::NFeRecebida n = FakeSefaz::NFesDoLote(r.mensagem).value(0);
        return Resultado(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(n.chave, 302, n.digest)));
    });
    EXPECT_EQ(MensagemDeErro([&] { Transmitir(); }), "Uso Denegado: Irregularidade fiscal do destinatario");
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "302");
    EXPECT_EQ(Venda("NFE_SITUACAOSEFAZ"), "Uso Denegado: Irregularidade fiscal do destinatario");
    EXPECT_EQ(Venda("NFE_PROTOCOLOUSO"), "135240000012345");
    EXPECT_EQ(Venda("STATUS"), "NAO");
    EXPECT_TRUE(QFile::exists(Venda("NFE_ARQUIVO")));
    EXPECT_EQ(Movimentos(), 0);
    EXPECT_EQ(Venda("ESTOQUE_PROCESSADO"), "");
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 100"), 0);
}

// Card data missing, no open register: refused before numbering, and said before "Finalizar Nota
// Fiscal e baixar estoque?" is asked (the person gives what is missing first, then answers).
TEST_F(TransmitirNFeTest, CartaoSemDadosECaixaFechado)
{
    Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (5, 'DEBITO', 'FPCARTAODEBITO')");
    Exec("UPDATE VENDAS SET ID_FORMAPAGTO = 5 WHERE CODIGO = 100");
    form->EditarNota(100);
    respostas.Limpar();
    EXPECT_FALSE(Transmitir());
    EXPECT_EQ(respostas.Quantidade(), 1) << respostas.Dialogos().first().Texto.toStdString();
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("Lancar tados do cartão")));
    EXPECT_FALSE(form->grpCartao->isHidden());
    EXPECT_EQ(form->QryVenda->FieldByName(QStringLiteral("CARTAO_TPINTEGRA")).AsString(), "1");
    form->QryVenda->Cancel();

    Exec("UPDATE VENDAS SET ID_FORMAPAGTO = 1 WHERE CODIGO = 100");
    Exec("UPDATE CAIXA SET STATUS = 'FECHADO'");
    form->EditarNota(100);
    respostas.Limpar();
    EXPECT_FALSE(Transmitir());
    EXPECT_EQ(respostas.Quantidade(), 1) << respostas.Dialogos().first().Texto.toStdString();
    EXPECT_EQ(respostas.Ultimo().Texto.contains(QStringLiteral("Não há caixa aberto")), true);
    EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "0");
    EXPECT_TRUE(sefaz.Recebidas().isEmpty());
}

// The card box answered as a person does after the refusal (VISA, whose fiscal code is 0, and the
// authorisation; "Gerar" pressed on the way): the note goes out with that brand.
TEST_F(TransmitirNFeTest, CartaoVisaComAutorizacaoTransmite)
{
    Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (5, 'DEBITO', 'FPCARTAODEBITO')");
    Exec("UPDATE VENDAS SET ID_FORMAPAGTO = 5 WHERE CODIGO = 100");
    form->EditarNota(100);
    EXPECT_FALSE(Transmitir());
    EXPECT_EQ(respostas.Ultimo().Texto, QStringLiteral("Lancar tados do cartão"));
    form->cbBandeira->setCurrentIndex(form->cbBandeira->findText(QStringLiteral("VISA")));
    form->edtNSU->setFocus();
    QTest::keyClicks(form->edtNSU, "654321");
    form->btnGerar->click();
    respostas.Limpar();
    EXPECT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Venda("CARTAO_TPBANDEIRA"), "0");
    EXPECT_EQ(Venda("CARTAO_NUMERO_AUTORIZACAO"), "654321");
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_TRUE(Ler(Venda("NFE_ARQUIVO")).contains("<tPag>04</tPag>"));
}

// After an authorised send the client gets the XML and the DANFE as PDF (forced), the accountant
// the XML only; one mail each.
TEST_F(TransmitirNFeTest, EmailsDoClienteEDoContador)
{
    FakeSmtp smtp;
    smtp.Iniciar();
    Exec("UPDATE CONFIG_EMPRESAS SET EMAIL_SMTPHOST = '127.0.0.1', EMAIL_SMTPPORTA = :P, EMAIL_USUARIO = "
         "'loja@exemplo.test', EMAIL_SSLTSL = 'NAO', EMAIL_NFE_ENVIA = 'NAO', EMAIL_ENVIA_XML = 'SIM', "
         "EMAIL_ENVIA_XML_EMAIL = 'contador@exemplo.test'",
         {{"P", smtp.Porta()}});
    Exec("UPDATE CAD_CLIENTES SET EMAIL = 'cliente@exemplo.test' WHERE CODIGO = 7");
    CarregarParametros();
    dm->CrvNFeDANFeRL1->SetPathPDF(NovaPastaTemporaria(QStringLiteral("pdf")));
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString chave = Venda("NFE_CHAVEACESSO");

    const QList<MensagemSmtp> msgs = smtp.Mensagens();
    ASSERT_EQ(msgs.size(), 2);
    const MensagemSmtp* cliente = nullptr;
    const MensagemSmtp* contador = nullptr;
    for (const MensagemSmtp& m : msgs)
        (m.destinatarios == QList<QByteArray>{"cliente@exemplo.test"} ? cliente : contador) = &m;
    ASSERT_TRUE(cliente && contador);
    EXPECT_EQ(contador->destinatarios, QList<QByteArray>{"contador@exemplo.test"});
    ASSERT_EQ(contador->Anexos().size(), 1);
    EXPECT_TRUE(contador->Anexos()[0].conteudo.contains("<nfeProc"));

    const auto anexos = cliente->Anexos();
    ASSERT_EQ(anexos.size(), 2);
    EXPECT_EQ(anexos[0].nomeArquivo, chave + QStringLiteral("-nfe.xml"));
    EXPECT_TRUE(anexos[0].conteudo.contains("<nProt>135240000012345</nProt>"));
    EXPECT_EQ(anexos[1].nomeArquivo, chave + QStringLiteral("-nfe.pdf"));
    const QString pdf = GravarPdfTemporario(anexos[1].conteudo);
    const QString texto = TextoPdf(pdf).simplified().remove(QLatin1Char(' '));
    EXPECT_TRUE(texto.contains(QStringLiteral("000.000.042"))) << texto.left(400).toStdString();
    bool chaveNoCodigo = false;
    for (const CodigoLido& c : LerCodigos(RenderizarPagina(pdf, 1)))
        chaveNoCodigo |= c.Texto == chave;
    EXPECT_TRUE(chaveNoCodigo);
}

// A document the business rules refuse: their texts shown, the note numbered, nothing saved or sent.
TEST_F(TransmitirNFeTest, RegrasDeNegocioRecusam)
{
    Exec("UPDATE VENDAS SET TOTAL_NF = 99 WHERE CODIGO = 100");
    form->EditarNota(100);
    EXPECT_FALSE(Transmitir());
    EXPECT_EQ(respostas.Ultimo().Titulo, "[Problema]");
    EXPECT_FALSE(respostas.Ultimo().Texto.isEmpty());
    EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "42");
    EXPECT_EQ(Venda("STATUS"), "NAO");
    EXPECT_EQ(Venda("NFE_CHAVEACESSO"), "");
    EXPECT_EQ(Venda("NFE_ARQUIVO"), "");
    EXPECT_TRUE(sefaz.Recebidas().isEmpty());
}

namespace {

// A scripted SEFAZ answer to one request about the document `n` (its key and digest).
using Roteiro = std::function<RespostaSefaz(const FakeSefaz::NFeRecebida& n)>;

const QString kRecibo = QStringLiteral("351000000000001");

Roteiro Protocolo(int cStat)
{
    return [cStat](const FakeSefaz::NFeRecebida& n) {
        return Resultado(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(n.chave, cStat, n.digest)));
    };
}
// An answer without this key's protocol: the batch's own status.
Roteiro Lote(int cStat)
{
    return [cStat](const FakeSefaz::NFeRecebida&) { return Resultado(FakeSefaz::RetEnviNFeSincrono(QByteArray(), cStat)); };
}
// Processed, with the protocol of another document of the same emitter.
Roteiro OutraChave(int cStat)
{
    return [cStat](const FakeSefaz::NFeRecebida& n) {
        const QString outra = n.chave.left(25) + QStringLiteral("000000099") + n.chave.mid(34);
        return Resultado(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(outra, cStat, n.digest)));
    };
}
Roteiro Recibo()
{
    return [](const FakeSefaz::NFeRecebida&) { return Resultado(FakeSefaz::RetEnviNFeAssincrono(kRecibo)); };
}
Roteiro Silencio()
{
    return [](const FakeSefaz::NFeRecebida&) {
        RespostaSefaz r;
        r.semResposta = true;
        return r;
    };
}
// The receipt query: processed with this key's protocol, or still processing.
Roteiro ReciboProcessado(int cStat)
{
    return [cStat](const FakeSefaz::NFeRecebida& n) {
        return Resultado(FakeSefaz::RetConsReciNFe(kRecibo, 104, {FakeSefaz::ProtNFe(n.chave, cStat, n.digest)}));
    };
}
// The receipt query answered with a status of the service, no protocol.
Roteiro ReciboLote(int cStat)
{
    return [cStat](const FakeSefaz::NFeRecebida&) {
        QByteArray r = FakeSefaz::RetConsReciNFe(kRecibo, cStat);
        return Resultado(r.replace("Rejeicao: Recibo nao encontrado", FakeSefaz::Motivo(cStat, "")));
    };
}
Roteiro ReciboEmProcessamento()
{
    return [](const FakeSefaz::NFeRecebida&) { return Resultado(FakeSefaz::RetConsReciNFe(kRecibo, 105)); };
}
// The protocol query of the key: with its protocol when authorised or denied.
Roteiro Situacao(int cStat)
{
    return [cStat](const FakeSefaz::NFeRecebida& n) {
        const bool comProtocolo = cStat == 100 || cStat == 150 || (cStat >= 110 && cStat <= 303 && cStat != 217);
        // a cancelled key is listed with its cancellation event, as SEFAZ lists it
        const bool cancelada = cStat == 101 || cStat == 151 || cStat == 155;
        return Resultado(FakeSefaz::RetConsSitNFe(n.chave, cStat,
                                                  comProtocolo ? FakeSefaz::ProtNFe(n.chave, cStat, QString()) : QByteArray(),
                                                  cancelada ? FakeSefaz::ProcEventoNFe(n.chave, "110111", 1, "135240000055555")
                                                            : QByteArray()));
    };
}

// Each service answers from its own list, in order; the document is the last one sent (the query
// names only its key).
class SefazRoteirizada
{
public:
    SefazRoteirizada(FakeSefaz& sefaz, QList<Roteiro> envios, QList<Roteiro> recibos, QList<Roteiro> consultas)
    {
        auto servir = [this](const QString& servico, QList<Roteiro> lista) {
            auto fila = std::make_shared<QList<Roteiro>>(std::move(lista));
            return [this, servico, fila](const RequisicaoSefaz& r) {
                if (servico == u"NFeAutorizacao4")
                    m_ultima = FakeSefaz::NFesDoLote(FakeSefaz::LoteDescompactado(r.mensagem)).value(0);
                if (servico == u"NFeConsultaProtocolo4") {
                    const QString chave = QString::fromUtf8(r.mensagem.mid(r.mensagem.indexOf("<chNFe>") + 7, 44));
                    if (chave != m_ultima.chave)
                        m_ultima = {chave, QString()};
                }
                // SEFAZ keeps telling a batch is being processed
                if (servico == u"NFeRetAutorizacao4" && fila->size() == 1)
                    return fila->first()(m_ultima);
                if (fila->isEmpty()) {
                    ADD_FAILURE() << "pedido não esperado a " << servico.toStdString();
                    RespostaSefaz silencio;
                    silencio.semResposta = true;
                    return silencio;
                }
                return fila->takeFirst()(m_ultima);
            };
        };
        sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), servir(QStringLiteral("NFeAutorizacao4"), envios));
        sefaz.DefinirTratador(QStringLiteral("NFeRetAutorizacao4"), servir(QStringLiteral("NFeRetAutorizacao4"), recibos));
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"),
                              servir(QStringLiteral("NFeConsultaProtocolo4"), consultas));
    }

private:
    FakeSefaz::NFeRecebida m_ultima;
};

} // namespace

// Every class of answer at each step of F3 (send, receipt, query of the key, the same document sent
// again), one press each. For each: the note's state, its number, the key sent, what the screen
// says, what is printed and posted. No note is authorised without its own key's protocol in its
// file. A second key for number 42 only comes with contingency when SEFAZ received nothing; once
// SEFAZ may hold the first key and its fate stays unknown, that key is kept pending on the row and
// the contingency document takes number 43.
TEST_F(TransmitirNFeTest, CadaRespostaDaSefazEmCadaPasso)
{
    enum Chave { Mesma, Contingencia, Proxima };
    struct Caso {
        const char* nome;
        QList<Roteiro> envios, recibos, consultas;
        const char* situacao;  // NFE_SITUACAOCODIGO after the press
        Chave chave;
        const char* mensagem;  // what the screen says ("" none)
    };
    const char* denegada = "Uso Denegado: Irregularidade fiscal do destinatario";
    const char* pendente = "ainda não informou o resultado";
    const Caso casos[] = {
        // send
        {"100", {Protocolo(100)}, {}, {}, "100", Mesma, ""},
        {"150", {Protocolo(150)}, {}, {}, "150", Mesma, ""},
        {"108", {Lote(108)}, {}, {}, "7", Contingencia, ""},
        {"109", {Lote(109)}, {}, {}, "7", Contingencia, ""},
        {"110", {Protocolo(110)}, {}, {}, "110", Mesma, denegada},
        {"205", {Protocolo(205)}, {}, {}, "205", Mesma, denegada},
        {"301", {Protocolo(301)}, {}, {}, "301", Mesma, denegada},
        {"302", {Protocolo(302)}, {}, {}, "302", Mesma, denegada},
        {"303", {Protocolo(303)}, {}, {}, "303", Mesma, denegada},
        {"225 lote", {Lote(225)}, {}, {}, "1", Mesma, "Rejeicao: Falha no Schema XML do lote de NFe"},
        {"778 no protocolo", {Protocolo(778)}, {}, {}, "1", Mesma, "Rejeicao: Informado NCM inexistente [nItem:1]"},
        {"656", {Lote(656)}, {}, {}, "1", Mesma, "Rejeicao: Consumo Indevido"},
        // receipt of a batch SEFAZ took for later
        {"103, recibo 100", {Recibo()}, {ReciboProcessado(100)}, {}, "100", Mesma, ""},
        {"103, recibo 302", {Recibo()}, {ReciboProcessado(302)}, {}, "302", Mesma, denegada},
        {"103, recibo em processamento, consulta 100", {Recibo()}, {ReciboEmProcessamento()}, {Situacao(100)}, "100", Mesma, ""},
        {"103, recibo em processamento, consulta sem resposta", {Recibo()}, {ReciboEmProcessamento()}, {Silencio()}, "7",
         Proxima, ""},
        {"103, recibo 108, consulta 100", {Recibo()}, {ReciboLote(108)}, {Situacao(100)}, "100", Mesma, ""},
        {"103, recibo 108, consulta sem resposta", {Recibo()}, {ReciboLote(108)}, {Silencio()}, "7", Proxima, ""},
        {"103, recibo 109, consulta 109", {Recibo()}, {ReciboLote(109)}, {Situacao(109)}, "7", Proxima, ""},
        {"103, recibo sem resposta, consulta sem resposta", {Recibo()}, {Silencio()}, {Silencio()}, "7", Proxima, ""},
        // received, settled by the query
        {"105, consulta 150", {Lote(105)}, {}, {Situacao(150)}, "150", Mesma, ""},
        {"204, consulta 100", {Lote(204)}, {}, {Situacao(100)}, "100", Mesma, ""},
        {"204, consulta 303", {Lote(204)}, {}, {Situacao(303)}, "303", Mesma, denegada},
        {"204, consulta 105", {Lote(204)}, {}, {Situacao(105)}, "1", Mesma, pendente},
        {"204, consulta 108", {Lote(204)}, {}, {Situacao(108)}, "7", Proxima, ""},
        {"204, consulta sem resposta", {Lote(204)}, {}, {Silencio()}, "7", Proxima, ""},
        {"204, consulta 613", {Lote(204)}, {}, {Situacao(613)}, "1", Mesma, "Rejeicao: Chave de Acesso difere"},
        {"100 de outra chave, consulta 100", {OutraChave(100)}, {}, {Situacao(100)}, "100", Mesma, ""},
        {"302 de outra chave, consulta 217, reenvio 100", {OutraChave(302), Protocolo(100)}, {}, {Situacao(217)}, "100",
         Mesma, ""},
        // no answer
        {"sem resposta, consulta 100", {Silencio()}, {}, {Situacao(100)}, "100", Mesma, ""},
        {"sem resposta, consulta 110", {Silencio()}, {}, {Situacao(110)}, "110", Mesma, denegada},
        {"sem resposta, consulta sem resposta", {Silencio()}, {}, {Silencio()}, "7", Proxima, ""},
        {"sem resposta, consulta 109", {Silencio()}, {}, {Situacao(109)}, "7", Proxima, ""},
        // not at SEFAZ: the same document once more
        {"sem resposta, consulta 217, reenvio 100", {Silencio(), Protocolo(100)}, {}, {Situacao(217)}, "100", Mesma, ""},
        {"sem resposta, consulta 217, reenvio 301", {Silencio(), Protocolo(301)}, {}, {Situacao(217)}, "301", Mesma, denegada},
        {"204, consulta 217, reenvio 778", {Lote(204), Protocolo(778)}, {}, {Situacao(217)}, "1", Mesma,
         "Rejeicao: Informado NCM inexistente [nItem:1]"},
        {"204, consulta 217, reenvio 204, consulta 217", {Lote(204), Lote(204)}, {}, {Situacao(217), Situacao(217)}, "1",
         Mesma, "Rejeicao: NF-e inexistente"},
    };
    TearDown();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        SetUp();
        dm->CrvNFe1->WebServices().Retorno().Esperar = [](int) {};
        SefazRoteirizada roteiro(sefaz, c.envios, c.recibos, c.consultas);
        const int enviosAntes = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
        danfes = 0;
        respostas.Limpar();
        const QString mensagem = MensagemDeErro([&] { Transmitir(); });
        if (*c.mensagem)
            EXPECT_TRUE(mensagem.contains(QString::fromUtf8(c.mensagem))) << mensagem.toStdString();
        else
            EXPECT_EQ(mensagem, "");
        const QString situacao = Venda("NFE_SITUACAOCODIGO");
        EXPECT_EQ(situacao, c.situacao);
        const bool emitida = situacao == u"100" || situacao == u"150" || situacao == u"7";
        EXPECT_EQ(Venda("STATUS"), emitida ? "SIM" : "NAO");
        EXPECT_EQ(Movimentos(), emitida ? 1 : 0);
        EXPECT_EQ(danfes, emitida ? 1 : 0);

        // the number: 42, taken once; 43 only after a first key whose fate is unknown
        const char* numero = c.chave == Proxima ? "43" : "42";
        EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), numero);
        EXPECT_EQ(Numero("SELECT NFE_SEQUENCIA FROM CONFIG_EMPRESAS"), c.chave == Proxima ? 43 : 42);
        const QString chave = Venda("NFE_CHAVEACESSO");
        ASSERT_EQ(chave.size(), 44);
        EXPECT_EQ(chave.mid(25, 9), QStringLiteral("0000000") + QLatin1String(numero));
        QStringList enviadas;
        for (const RequisicaoSefaz& r : sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).mid(enviosAntes))
            enviadas << FakeSefaz::NFesDoLote(FakeSefaz::LoteDescompactado(r.mensagem)).value(0).chave;
        ASSERT_EQ(enviadas.size(), c.envios.size());
        for (const QString& k : enviadas)
            if (k != chave)
                EXPECT_NE(c.chave, Mesma) << "número 42 enviado sob outra chave";
        // the first key SEFAZ may hold is kept on the row, with its file, not only in a log
        if (c.chave == Proxima) {
            EXPECT_EQ(Venda("NFCE_CHAVE_PENDENTE"), enviadas.value(0));
            EXPECT_EQ(enviadas.value(0).mid(25, 9), "000000042");
            EXPECT_TRUE(Ler(Venda("NFCE_ARQUIVO_PENDENTE")).contains(enviadas.value(0).toUtf8()));
        } else {
            EXPECT_EQ(Venda("NFCE_CHAVE_PENDENTE"), "");
        }
        if (c.chave != Mesma)
            EXPECT_EQ(chave.mid(34, 1), "2");
        else
            EXPECT_EQ(chave, enviadas.value(0));

        // authorised or denied: this key's protocol, and for the authorised its nfeProc
        const QByteArray xml = Ler(Venda("NFE_ARQUIVO"));
        if (situacao == u"100" || situacao == u"150") {
            EXPECT_TRUE(xml.contains("<nfeProc"));
            EXPECT_TRUE(xml.contains("<chNFe>" + chave.toUtf8() + "</chNFe>"));
            EXPECT_EQ(Venda("NFE_TRANSMITIDO"), "SIM");
        } else {
            EXPECT_FALSE(xml.contains("<protNFe"));
            EXPECT_NE(Venda("NFE_TRANSMITIDO"), "SIM");
        }
        const bool denegadaAqui = QString::fromUtf8(c.mensagem) == QString::fromUtf8(denegada);
        EXPECT_EQ(Venda("NFE_PROTOCOLOUSO").isEmpty(), !(denegadaAqui || situacao == u"100" || situacao == u"150"));
        TearDown();
    }
}

// A document SEFAZ took without telling its fate is only asked for at the next F3: nothing is
// sent again while the query answers, and its answer settles the note. A silent query then leaves
// the key pending on the row and the contingency note takes the next number.
TEST_F(TransmitirNFeTest, RecebidaSemResultadoResolvidaNaProximaTransmissao)
{
    struct Caso {
        const char* nome;
        Roteiro consulta;
        const char* situacao;
        const char* numero;
    };
    const Caso casos[] = {
        {"consulta 100", Situacao(100), "100", "42"},
        {"consulta sem resposta", Silencio(), "7", "43"},
        {"consulta 108", Situacao(108), "7", "43"},
    };
    TearDown();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        SetUp();
        dm->CrvNFe1->WebServices().Retorno().Esperar = [](int) {};
        const auto enviosAntes = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
        {
            SefazRoteirizada roteiro(sefaz, {Lote(204)}, {}, {Situacao(105)});
            EXPECT_TRUE(MensagemDeErro([&] { Transmitir(); }).contains(QStringLiteral("ainda não informou o resultado")));
        }
        const QString chave = Venda("NFE_CHAVEACESSO");
        EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "1");
        SefazRoteirizada roteiro(sefaz, {}, {}, {c.consulta});
        form->EditarNota(100);
        ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
        EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), c.situacao);
        EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), c.numero);
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), enviosAntes + 1);
        EXPECT_EQ(Movimentos(), 1);
        if (QLatin1String(c.numero) == QLatin1String("42")) {
            EXPECT_EQ(Venda("NFE_CHAVEACESSO"), chave);
        } else {
            EXPECT_NE(Venda("NFE_CHAVEACESSO"), chave);
            EXPECT_EQ(Venda("NFCE_CHAVE_PENDENTE"), chave);
        }
        TearDown();
    }
}

// A first key left pending (its fate unknown, the note issued in contingency under 43) is settled
// when SEFAZ answers again and takes the contingency note: authorised there, it is cancelled;
// unknown (217), its number 42 is voided; cancelled already, that is recorded; a silent query
// leaves it pending.
TEST_F(TransmitirNFeTest, ChavePendenteResolvidaQuandoASefazVolta)
{
    struct Caso {
        const char* nome;
        Roteiro consulta;
        const char* situacao42;  // the row of number 42 afterwards ("" none)
        const char* mensagem;
        int inutilizacao = 102;  // SEFAZ's answer to voiding 42, when asked
    };
    const Caso casos[] = {
        {"consulta 100, cancelada", Situacao(100), "3", "foi autorizada pela SEFAZ e foi cancelada"},
        {"consulta 101", Situacao(101), "3", "já estava cancelada na SEFAZ"},
        {"consulta 217, inutilizada", Situacao(217), "5", "O número 42 da primeira tentativa da NF-e foi inutilizado."},
        {"consulta 217, inutilização recusada", Situacao(217), "", "Faixa de numeracao utilizada", 241},
        {"consulta 217, inutilização sem resposta", Situacao(217), "", "sem resposta. O pedido fica registrado", 0},
        {"consulta sem resposta", Silencio(), "", "continua pendente na SEFAZ"},
    };
    TearDown();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        SetUp();
        dm->CrvNFe1->WebServices().Retorno().Esperar = [](int) {};
        Exec("UPDATE VENDAS SET TIPO_NF = 'NFE', MODELO = '55' WHERE CODIGO = 100");
        {
            SefazRoteirizada roteiro(sefaz, {Silencio()}, {}, {Silencio()});
            ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
        }
        const QString pendente = Venda("NFCE_CHAVE_PENDENTE");
        ASSERT_EQ(pendente.mid(25, 9), "000000042");
        ASSERT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
        sefaz.LimparProgramacao();
        sefaz.RegistrarEventos();
        sefaz.Programar(QStringLiteral("NFeInutilizacao4"),
                        Resultado(FakeSefaz::RetInutNFe(c.inutilizacao, 55, 1, 42, 42).replace("<cUF>41</cUF>", "<cUF>35</cUF>")));
        const auto eventosAntes = sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).size();
        const auto inutilizacoesAntes = sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size();
        SefazRoteirizada roteiro(sefaz, {Protocolo(100)}, {}, {c.consulta});
        form->EditarNota(100);
        respostas.Limpar();
        ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
        EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QString::fromUtf8(c.mensagem))) << respostas.Ultimo().Texto.toStdString();
        const QString situacao42 =
            Texto("SELECT LIST(NFE_SITUACAOCODIGO) FROM VENDAS WHERE NUMERO_NOTAFISCAL = 42 AND CODIGO <> 100");
        EXPECT_EQ(situacao42, QString::fromUtf8(c.situacao42));
        EXPECT_EQ(Venda("NFCE_CHAVE_PENDENTE"), *c.situacao42 ? "" : pendente);
        const QList<RequisicaoSefaz> eventos = sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4"));
        EXPECT_EQ(eventos.size() - eventosAntes, QLatin1String(c.nome).contains(QLatin1String("cancelada")) ? 1 : 0);
        if (situacao42 == u"3") {
            EXPECT_EQ(Texto("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE NUMERO_NOTAFISCAL = 42"), pendente);
            // the row recording the cancelled document states its document's total
            EXPECT_EQ(Currency::ParseXml(Texto("SELECT TOTAL_NF FROM VENDAS WHERE NUMERO_NOTAFISCAL = 42")).ToXml(2), "25.00");
        }
        // the event this road sent is kept processed, as a cancellation from the manager is
        if (eventos.size() > eventosAntes) {
            QDirIterator it(RaizCaravo(), {QStringLiteral("110111") + pendente + QStringLiteral("01-procEventoNFe.xml")},
                            QDir::Files, QDirIterator::Subdirectories);
            ASSERT_TRUE(it.hasNext());
            EXPECT_TRUE(Ler(it.next()).contains("<tpEvento>110111</tpEvento>"));
        }
        // cancelled, sent now or found so, the key's record keeps the processed event the file copies
        if (situacao42 == u"3") {
            QDirIterator it(RaizCaravo(), {QStringLiteral("110111") + pendente + QStringLiteral("01-procEventoNFe.xml")},
                            QDir::Files, QDirIterator::Subdirectories);
            ASSERT_TRUE(it.hasNext());
            const QByteArray guardado =
                Valor(QStringLiteral("SELECT XML_CANCELAMENTO FROM NFE_CHAVES WHERE CHAVE = '%1'").arg(pendente)).toByteArray();
            EXPECT_TRUE(guardado.contains("<tpEvento>110111</tpEvento>")) << guardado.left(300).toStdString();
            EXPECT_EQ(guardado, Ler(it.next()));
        }
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size() - inutilizacoesAntes,
                  QLatin1String(c.nome).contains(QLatin1String("inutiliza")) ? 1 : 0);
        // the voiding was recorded, tied to the key, before it left; a lost answer leaves it asked
        EXPECT_EQ(Texto(QStringLiteral("SELECT LIST(ESTADO) FROM NFE_INUTILIZACOES WHERE CHAVE = '%1'").arg(pendente)),
                  c.inutilizacao == 0 ? "PEDIDA"
                  : QLatin1String(c.nome).contains(QLatin1String("inutiliza")) ? (c.inutilizacao == 102 ? "INUTILIZADA" : "RECUSADA")
                                                                               : "");
        TearDown();
    }
}

// SEFAZ out of the air (the connection refused, nothing went out): it holds nothing, so the
// same number is issued in contingency.
TEST_F(TransmitirNFeTest, SefazForaDoArEmiteEmContingenciaComOMesmoNumero)
{
    sefaz.ForaDoAr();
    ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "42");
    EXPECT_EQ(Numero("SELECT NFE_SEQUENCIA FROM CONFIG_EMPRESAS"), 42);
    EXPECT_EQ(Venda("NFCE_CHAVE_PENDENTE"), "");
    EXPECT_EQ(Movimentos(), 1);
}

// A reason text of any length from SEFAZ does not keep an authorised note from being recorded:
// the column gets its start, the note is closed and posted.
TEST_F(TransmitirNFeTest, MotivoLongoNaoImpedeORegistro)
{
    const QString longo = QStringLiteral("Autorizado o uso da NF-e ") + QString(1500, QLatin1Char('x'));
    struct Caso {
        const char* nome;
        bool consulta;  // authorised by the query after a silent send
    };
    for (const Caso& c : {Caso{"envio", false}, Caso{"consulta", true}}) {
        SCOPED_TRACE(c.nome);
        Exec("UPDATE VENDAS SET STATUS = 'NAO', NFE_SITUACAOCODIGO = '1', NFE_CHAVEACESSO = NULL, NFE_ARQUIVO = NULL, "
             "ESTOQUE_PROCESSADO = NULL, NUMERO_NOTAFISCAL = 0, NFE_SITUACAOSEFAZ = NULL WHERE CODIGO = 100");
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Roteiro autorizar = [&](const FakeSefaz::NFeRecebida& n) {
            QByteArray r = c.consulta ? FakeSefaz::RetConsSitNFe(n.chave, 100, FakeSefaz::ProtNFe(n.chave, 100, QString()))
                                      : FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(n.chave, 100, n.digest));
            return Resultado(r.replace("Autorizado o uso da NF-e", longo.toUtf8()));
        };
        SefazRoteirizada roteiro(sefaz, {c.consulta ? Silencio() : autorizar}, {}, {autorizar});
        form->EditarNota(100);
        ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
        EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
        EXPECT_EQ(Venda("STATUS"), "SIM");
        EXPECT_TRUE(Venda("NFE_SITUACAOSEFAZ").startsWith(QStringLiteral("Autorizado o uso da NF-e")));
        EXPECT_LE(Venda("NFE_SITUACAOSEFAZ").size(), 255);
        EXPECT_EQ(Movimentos(), 1);
    }
}

// 539: SEFAZ holds number 42 under another key, which it names. That key is asked for; held
// there, it is kept pending on the note, which moves to number 43 and goes out under it at the
// next F3. Never a second key for 42 without the first recorded.
TEST_F(TransmitirNFeTest, DuplicidadeComOutraChaveConsultaAChaveNomeada)
{
    QString outra;
    sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [&](const RequisicaoSefaz& r) {
        const FakeSefaz::NFeRecebida n = FakeSefaz::NFesDoLote(FakeSefaz::LoteDescompactado(r.mensagem)).value(0);
        if (n.chave.mid(25, 9) != u"000000042")
            return Resultado(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(n.chave, 100, n.digest)));
        outra = GerarChaveAcesso(35, ParaTDateTime(QDateTime::currentDateTime()), QStringLiteral("11222333000181"), 1, 42,
                                 1, 87654321, 55);
        QByteArray prot = FakeSefaz::ProtNFe(n.chave, 539, n.digest);
        prot.replace("Rejeicao: Duplicidade de NF-e",
                     "Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso [chNFe:" + outra.toUtf8() +
                         "][nRec:351000000000009]");
        return Resultado(FakeSefaz::RetEnviNFeSincrono(prot));
    });
    QStringList consultadas;
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&](const RequisicaoSefaz& r) {
        const QString chave = QString::fromUtf8(r.mensagem.mid(r.mensagem.indexOf("<chNFe>") + 7, 44));
        consultadas << chave;
        return Resultado(FakeSefaz::RetConsSitNFe(chave, 100, FakeSefaz::ProtNFe(chave, 100, QString())));
    });
    const QString mensagem = MensagemDeErro([&] { Transmitir(); });
    ASSERT_EQ(outra.size(), 44);
    EXPECT_TRUE(mensagem.contains(outra)) << mensagem.toStdString();
    EXPECT_EQ(consultadas, QStringList{outra});
    EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "43");
    EXPECT_EQ(Venda("NFCE_CHAVE_PENDENTE"), outra);
    EXPECT_EQ(Venda("NFE_CHAVEACESSO"), "");
    EXPECT_EQ(Venda("STATUS"), "NAO");
    EXPECT_EQ(Movimentos(), 0);

    form->EditarNota(100);
    ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda("NFE_CHAVEACESSO").mid(25, 9), "000000043");
    EXPECT_EQ(Venda("NFCE_CHAVE_PENDENTE"), outra);
    EXPECT_EQ(Movimentos(), 1);
}

// An environment not chosen (empty or NULL) is refused before the note takes a number.
TEST_F(TransmitirNFeTest, AmbienteNaoEscolhidoRecusado)
{
    for (const QVariant& ambiente : {QVariant(), QVariant(QStringLiteral(""))}) {
        Exec("UPDATE CONFIG_EMPRESAS SET NFE_AMBIENTE = :A", {{"A", ambiente}});
        CarregarParametros();
        form->EditarNota(100);
        EXPECT_TRUE(MensagemDeErro([&] { Transmitir(); }).contains(QStringLiteral("ambiente da NF-e/NFC-e")));
        EXPECT_EQ(Venda("NUMERO_NOTAFISCAL"), "0");
        EXPECT_TRUE(sefaz.Recebidas().isEmpty());
    }
}

// A customer brings back two of the waters bought with an NFC-e. The return NF-e is made on the
// form: purpose "DEVOLUÇÃO", operation "ENTRADA", CFOP 1202 of the CFOP table the schema update
// ships, the sale's key as reference; SEFAZ gets a return note (finNFe 4, tpNF 0, refNFe, CFOP
// 1202 on its item, no payment) valid by the schema, the goods go back into stock and no money
// is posted for it.
void TabelaCFOPOficial()
{
    // the table as the schema update ships it (this suite starts from an emptied one)
    TSqlScript script(ConexaoPrincipal()->Database(), TModoScript::Estrito);
    ASSERT_TRUE(script.Executar(ScriptAtualizacaoSql(37))) << TSqlScript::Descrever(script.FalhaFatal()).toStdString();
    Exec("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS') MATCHING (CODIGO)");
    Exec("UPDATE CAD_PRODUTOS SET ID_NCM = '22021000', PRC_VENDA = 12.5, ATIVO = 'SIM' WHERE CODIGO = 1");
}

// A customer's return of what note 100 sold: authorised with the note's CFOP, its reference and no
// payment; the goods go back to stock and nothing is posted. The nature of the operation is the
// CFOP's text cut at a whole word.
TEST_F(TransmitirNFeTest, DevolucaoDeVendaPeloFormulario)
{
    TabelaCFOPOficial();
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString chaveVenda = Venda("NFE_CHAVEACESSO");
    respostas.Limpar();
    const int nota = NotaDeDevolucao(chaveVenda, QStringLiteral("ENTRADA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                                     QStringLiteral("2"));
    ASSERT_GT(nota, 0) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Texto(QStringLiteral("SELECT CFOP FROM VENDAS_ITENS WHERE CODIGO = %1").arg(nota)), "1202");
    ASSERT_TRUE(form->PageImpostos->isTabVisible(form->PageImpostos->indexOf(form->TabChaveReferencia)));
    const int estoque = Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1");
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();

    const auto nf = [nota](const char* coluna) {
        return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota));
    };
    EXPECT_EQ(nf("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(nf("ESTOQUE_PROCESSADO"), "ENTRADA");
    EXPECT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), estoque + 2);
    EXPECT_EQ(Movimentos(), 1) << "only the sale's";
    EXPECT_EQ(Numero(QStringLiteral("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = %1").arg(nota)), 0);
    const QByteArray xml = Ler(nf("NFE_ARQUIVO"));
    EXPECT_EQ(ErrosDeEsquema(xml, EsquemaProcNFe400()), "");
    for (const QByteArray& esperado :
         {QByteArray("<finNFe>4</finNFe>"), QByteArray("<tpNF>0</tpNF>"), "<NFref><refNFe>" + chaveVenda.toLatin1() + "</refNFe></NFref>",
          QByteArray("<CFOP>1202</CFOP>"), QByteArray("<natOp>DEVOLU"),
          QByteArray("<tPag>90</tPag>")})
        EXPECT_TRUE(xml.contains(esperado)) << esperado.toStdString() << "\n" << xml.toStdString();
    EXPECT_FALSE(xml.contains("<CFOP>5102</CFOP>"));
    // the CFOP's text is longer than the field: cut after a whole word
    const QString descricao = Texto("SELECT DESCRICAO FROM CAD_CFOP WHERE CODIGO = 1202").toUpper();
    ASSERT_GT(descricao.size(), 60);
    const int i = xml.indexOf("<natOp>") + 7;
    const QString natOp = QString::fromUtf8(xml.mid(i, xml.indexOf("</natOp>") - i));
    EXPECT_LE(natOp.size(), 60);
    EXPECT_TRUE(RemoverAcentos(descricao).startsWith(RemoverAcentos(natOp) + QLatin1Char(' '))) << natOp.toStdString();
}

// A return is bounded by the document it references: the company's authorised, live sale (or a
// purchase the shop entered, for a return to the supplier), its products, and no more than it
// carried over all its returns. Each refusal comes before the note is numbered or anything is sent.
TEST_F(TransmitirNFeTest, DevolucaoLimitadaPeloDocumentoReferenciado)
{
    TabelaCFOPOficial();
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, "
         "ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ID_NCM, PRC_VENDA, ATIVO) VALUES (2, 1, 'P200', "
         "'7891000100103', 'SUCO DE UVA', 'UN', 0, 0, 102, 99, 1, 1, 50, '22021000', 8, 'SIM')");
    // the sale: note 100, 2 of AGUA, authorised
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString venda = Venda("NFE_CHAVEACESSO");
    // a purchase of 3 of AGUA the shop entered
    const QString compra = QStringLiteral("35260199888777000166550010000004561000004560");
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (9, 1, 7, "
         "CURRENT_DATE, '456', :K, 'SIM')",
         {{"K", compra}});
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL) VALUES (9, 1, 3, 3, 9, 27)");
    // one whose goods are not in stock: never entered, or entered and reversed (ATUALIZADO back to 'NAO')
    const QString naoEntrou = QStringLiteral("35260199888777000166550010000004571000004576");
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (10, 1, 7, "
         "CURRENT_DATE, '457', :K, 'NAO')",
         {{"K", naoEntrou}});
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO) VALUES (10, 1, 3, 3)");
    // one entered with a key whose check digit is wrong (1 is right)
    const QString digitoErrado = QStringLiteral("35260199888777000166550010000004581000004587");
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (11, 1, 7, "
         "CURRENT_DATE, '458', :K, 'SIM')",
         {{"K", digitoErrado}});
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO) VALUES (11, 1, 3, 3)");
    const int estoque = Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1");

    const struct {
        const char* nome;
        QString chave, operacao, cfop, produto, quantidade;
        const char* recusa; // in the message; none: authorised
    } casos[] = {
        {"five of the two sold", venda, "ENTRADA", "1202", "AGUA", "5",
         "A devolução do produto 1 - AGUA MINERAL passa do que foi vendido: 2 na nota referenciada, 0 já devolvido e 5 nesta"},
        {"a key that is no sale of the shop", QStringLiteral("35260111222333000181650010000001231000001234"), "ENTRADA", "1202",
         "AGUA", "1", "A chave referenciada 35260111222333000181650010000001231000001234 não é de uma venda desta empresa."},
        {"a product the sale did not carry", venda, "ENTRADA", "1202", "SUCO", "1",
         "O produto 2 - SUCO DE UVA não consta da venda referenciada"},
        {"one of the two", venda, "ENTRADA", "1202", "AGUA", "1", nullptr},
        {"two more: one was returned already", venda, "ENTRADA", "1202", "AGUA", "2",
         "A devolução do produto 1 - AGUA MINERAL passa do que foi vendido: 2 na nota referenciada, 1 já devolvido e 2 nesta"},
        {"the last one", venda, "ENTRADA", "1202", "AGUA", "1", nullptr},
        {"the sale returned whole once more", venda, "ENTRADA", "1202", "AGUA", "1",
         "A devolução do produto 1 - AGUA MINERAL passa do que foi vendido: 2 na nota referenciada, 2 já devolvido e 1 nesta"},
        {"a purchase key returned as a customer's", compra, "ENTRADA", "1202", "AGUA", "1",
         "não é de uma venda desta empresa."},
        {"a sale key returned to a supplier", venda, "SAIDA", "5202", "AGUA", "1",
         "não é de uma compra lançada nesta empresa."},
        {"a purchase whose goods are not in stock", naoEntrou, "SAIDA", "5202", "AGUA", "1",
         "A compra da chave referenciada 35260199888777000166550010000004571000004576 não deu entrada no estoque"},
        {"a purchase key with a wrong check digit", digitoErrado, "SAIDA", "5202", "AGUA", "1",
         "A chave referenciada 35260199888777000166550010000004581000004587 tem o dígito verificador errado (o certo é "},
        {"four of the three bought", compra, "SAIDA", "5202", "AGUA", "4",
         "A devolução do produto 1 - AGUA MINERAL passa do que foi comprado: 3 na nota referenciada, 0 já devolvido e 4 nesta"},
        {"the three bought", compra, "SAIDA", "5202", "AGUA", "3", nullptr},
    };
    int autorizadas = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const int envios = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
        const int nota = NotaDeDevolucao(c.chave, c.operacao, c.cfop, c.produto, c.quantidade);
        ASSERT_GT(nota, 0) << respostas.Ultimo().Texto.toStdString();
        const QString erro = MensagemDeErro([&] { Transmitir(); });
        const auto nf = [nota](const char* coluna) {
            return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota));
        };
        if (!c.recusa) {
            EXPECT_EQ(erro, "");
            EXPECT_EQ(nf("NFE_SITUACAOCODIGO"), "100");
            ++autorizadas;
            continue;
        }
        EXPECT_TRUE(erro.contains(QString::fromUtf8(c.recusa))) << erro.toStdString();
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), envios) << "nothing sent";
        EXPECT_EQ(nf("NUMERO_NOTAFISCAL"), "0") << "no number taken";
        EXPECT_EQ(nf("NFE_CHAVEACESSO"), "");
    }
    EXPECT_EQ(autorizadas, 3);
    // back to stock: the two sold; out: the three bought
    EXPECT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), estoque + 2 - 3);
}

// A sale whose cancellation was asked and is still unanswered may be cancelled at SEFAZ already: no
// return of it is signed until the answer settles it.
TEST_F(TransmitirNFeTest, DevolucaoDeVendaComCancelamentoPedido)
{
    TabelaCFOPOficial();
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString venda = Venda("NFE_CHAVEACESSO");
    Exec("UPDATE NFE_CHAVES SET PEDIDO = 'CANCELAR', PEDIDO_MOMENTO = CURRENT_TIMESTAMP WHERE CHAVE = :K", {{"K", venda}});
    ASSERT_EQ(Numero(QStringLiteral("SELECT COUNT(*) FROM NFE_CHAVES WHERE PEDIDO = 'CANCELAR'")), 1);
    const int nota = NotaDeDevolucao(venda, QStringLiteral("ENTRADA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                                     QStringLiteral("1"));
    ASSERT_GT(nota, 0);
    const int envios = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
    const QString erro = MensagemDeErro([&] { Transmitir(); });
    EXPECT_TRUE(erro.contains(QStringLiteral("O cancelamento da venda da chave referenciada %1 foi pedido à SEFAZ e aguarda "
                                             "resposta").arg(venda)))
        << erro.toStdString();
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), envios) << "nothing sent";
    EXPECT_EQ(Texto(QStringLiteral("SELECT NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO = %1").arg(nota)), "0");
    Exec("UPDATE NFE_CHAVES SET PEDIDO = NULL WHERE CHAVE = :K", {{"K", venda}});
}

// A return references the sale it returns, never another return: the sale's 2 waters returned
// whole, a return of that return (as a customer's or to a supplier) is refused before it is
// numbered, and the stock keeps the 2 it got back. The invariant reads the referent apart and
// finds such a return of a return when the rows hold one.
TEST_F(TransmitirNFeTest, DevolucaoDeUmaDevolucaoRecusada)
{
    TabelaCFOPOficial();
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString venda = Venda("NFE_CHAVEACESSO");
    const int primeira = NotaDeDevolucao(venda, QStringLiteral("ENTRADA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                                         QStringLiteral("2"));
    ASSERT_GT(primeira, 0);
    ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
    const QString chavePrimeira = Texto(QStringLiteral("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO = %1").arg(primeira));
    ASSERT_EQ(chavePrimeira.size(), 44);
    const int numeroPrimeira = Numero(QStringLiteral("SELECT NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO = %1").arg(primeira));
    const int estoque = Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1");

    const struct {
        const char* operacao;
        const char* cfop;
        QString recusa;
    } casos[] = {
        {"ENTRADA", "1202",
         QStringLiteral("A chave referenciada %1 é da NF-e %2, que não é uma venda").arg(chavePrimeira).arg(numeroPrimeira)},
        {"SAIDA", "5202", QStringLiteral("A chave referenciada %1 não é de uma compra lançada nesta empresa").arg(chavePrimeira)},
    };
    int ultima = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.operacao);
        const int envios = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
        ultima = NotaDeDevolucao(chavePrimeira, QString::fromLatin1(c.operacao), QString::fromLatin1(c.cfop),
                                 QStringLiteral("AGUA"), QStringLiteral("1"));
        ASSERT_GT(ultima, 0);
        const QString erro = MensagemDeErro([&] { Transmitir(); });
        EXPECT_TRUE(erro.contains(c.recusa)) << erro.toStdString();
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), envios) << "nothing sent";
        EXPECT_EQ(Texto(QStringLiteral("SELECT NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO = %1").arg(ultima)), "0");
    }
    EXPECT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), estoque);

    // rows holding an authorised return of the return, as the old road left them
    Exec("UPDATE VENDAS SET OPERACAO = 'ENTRADA' WHERE CODIGO = :C", {{"C", ultima}});
    ExecComoDono("UPDATE VENDAS SET NFE_SITUACAOCODIGO = '100', STATUS = 'SIM' WHERE CODIGO = :C", {{"C", ultima}});
    const QStringList violacoes = VerificarInvariantesFiscais(*ConexaoPrincipal());
    EXPECT_TRUE(violacoes.filter(QStringLiteral("reference %1, which is no authorised, live sale").arg(chavePrimeira)).size() == 1)
        << violacoes.join(u'\n').toStdString();
    ExecComoDono("UPDATE VENDAS SET NFE_SITUACAOCODIGO = '1', STATUS = 'NAO' WHERE CODIGO = :C", {{"C", ultima}});
}

// A customer's return is worth what the sale charged, whatever the product costs today: one of the
// two waters sold at 12,50 (ICMS 18% on 25,00) returned after the price went to 99,00 carries
// 12,50, its ICMS in proportion, in its rows and in its signed document.
TEST_F(TransmitirNFeTest, DevolucaoValeOQueAVendaCobrou)
{
    TabelaCFOPOficial();
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString venda = Venda("NFE_CHAVEACESSO");
    Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = 99, ALIQ_ICMS = 7 WHERE CODIGO = 1");
    const int nota = NotaDeDevolucao(venda, QStringLiteral("ENTRADA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                                     QStringLiteral("1"));
    ASSERT_GT(nota, 0);
    ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
    const auto item = [nota](const char* coluna) {
        return Texto(QStringLiteral("SELECT %1 FROM VENDAS_ITENS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota));
    };
    const auto nf = [nota](const char* coluna) {
        return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota));
    };
    const auto m = [](const QString& texto) { return Currency::ParseXml(texto).ToXml(2).toStdString(); };
    EXPECT_EQ(nf("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(m(item("VLR_UNIT")), "12.50");
    EXPECT_EQ(m(item("VLR_TOTAL")), "12.50");
    EXPECT_EQ(m(item("BASE_ICMS")), "12.50");
    EXPECT_EQ(m(item("ICMS")), "18.00");
    EXPECT_EQ(m(item("VLR_ICMS")), "2.25");
    EXPECT_EQ(m(nf("TOTAL_NF")), "12.50");
    const QByteArray xml = Ler(nf("NFE_ARQUIVO"));
    for (const QByteArray& esperado : {QByteArray("<vProd>12.50</vProd>"), QByteArray("<vICMS>2.25</vICMS>"),
                                       QByteArray("<vNF>12.50</vNF>")})
        EXPECT_TRUE(xml.contains(esperado)) << esperado.toStdString() << "\n" << xml.toStdString();
}

// A customer's return made on another computer (a home of its own, the sale's file gone) takes the
// sale's figures from the document the database keeps, not from the rows: here the sale's line no
// longer holds what its signing wrote (its CSOSN and ICMS cleared), so only the kept document gives
// the 2,25 of ICMS (18% of 12,50) of one of the two waters sold.
TEST_F(TransmitirNFeTest, DevolucaoDeOutroComputadorLeODocumentoGuardado)
{
    TabelaCFOPOficial();
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString venda = Venda("NFE_CHAVEACESSO");
    const QString arquivo = CaminhoCaravo(Venda("NFE_ARQUIVO"));
    ASSERT_TRUE(QFile::rename(arquivo, arquivo + QStringLiteral(".fora")));
    const QString raizA = RaizCaravo();
    const QString csosn = Texto(QStringLiteral("SELECT IDCSTCSOSN FROM VENDAS_ITENS WHERE CODIGO = 100"));
    const auto voltar = qScopeGuard([&] {
        DefinirRaizCaravo(raizA);
        QFile::rename(arquivo + QStringLiteral(".fora"), arquivo);
        ExecComoDono("UPDATE VENDAS_ITENS SET IDCSTCSOSN = :S, VLR_ICMS = 4.5 WHERE CODIGO = 100", {{"S", csosn}});
    });
    ExecComoDono("UPDATE VENDAS_ITENS SET IDCSTCSOSN = NULL, VLR_ICMS = 0 WHERE CODIGO = 100");
    const QString raizB = NovaPastaTemporaria(QStringLiteral("outroComputador")) + QStringLiteral("/Caravo");
    QDir().mkpath(raizB + QStringLiteral("/Binarios"));
    QFile::copy(CaminhoArquivoINI(), raizB + QStringLiteral("/Binarios/Caravo.ini"));
    DefinirRaizCaravo(raizB);
    // the program as installed there, its schemas with it
    InstalarSchemasNFe(QStringLiteral("C:\\Caravo\\Schemas\\NFe"));

    const int nota = NotaDeDevolucao(venda, QStringLiteral("ENTRADA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                                     QStringLiteral("1"));
    ASSERT_GT(nota, 0) << respostas.Ultimo().Texto.toStdString();
    ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
    const auto item = [nota](const char* coluna) {
        return Currency::ParseXml(Texto(QStringLiteral("SELECT %1 FROM VENDAS_ITENS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota)))
            .ToXml(2)
            .toStdString();
    };
    EXPECT_EQ(Texto(QStringLiteral("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE CODIGO = %1").arg(nota)), "100");
    EXPECT_EQ(item("VLR_TOTAL"), "12.50");
    EXPECT_EQ(item("VLR_ICMS"), "2.25");
    const QByteArray xml = Ler(CaminhoCaravo(Texto(QStringLiteral("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = %1").arg(nota))));
    EXPECT_TRUE(xml.contains("<vICMS>2.25</vICMS>")) << xml.toStdString();
    EXPECT_FALSE(QFile::exists(arquivo));
}

// Returns to the supplier, a purchase the shop entered and its returns per row, each from the form as
// a person makes it (purpose, operation SAIDA, CFOP 5202, the purchase's key) and authorised; the
// return's document is valid by the schema and its rows charge what it states.
// - It is worth what the purchase paid for what goes back (its discount and ICMS in proportion), not
//   what the product sells for today (99,00).
// - It gives back its share of the freight the purchase's line carried, in its value as in its ICMS
//   base (freight is part of the base: LC 87/1996 art. 13 §1º II), so the base never passes the
//   note's value: 1 of 4 waters bought at 7,30 less 1,20 of discount with 4,00 of freight (base
//   32,00) goes back at 8,00, not 7,00 beside a base of 8,00; with nothing owed, the supplier owes
//   back what that note states, freight share included (8,00, the return's vNF).
// - It takes its worth off what the shop still owes for the purchase, the last payable due first
//   (the carrier's freight untouched); what no open payable takes is a credit with the supplier.
TEST_F(TransmitirNFeTest, DevolucoesAoFornecedor)
{
    TabelaCFOPOficial();
    Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = 99, ALIQ_ICMS = 18 WHERE CODIGO = 1");
    using Pares = std::vector<std::pair<const char*, const char*>>;
    struct Devolucao
    {
        const char* quantidade;
        const char* antes;                 // what changes before this return (none: nullptr)
        std::vector<const char*> xml;      // in the return's document
        Pares linha;                       // the return's item row: column, value
        Pares nota;                        // the return's row: column, value
        Pares pagar;                       // the purchase's payables: document, "value settled"
        const char* credito;               // the credit with the supplier (nullptr: not checked)
    };
    struct Caso
    {
        const char* nome;
        const char* numero; // the purchase's note, in its key
        QString chave;
        const char* linha;  // the purchase's line: quantity, stock quantity, unit, total, discount, freight, ICMS
                            // rate, base and value
        std::vector<std::tuple<const char*, const char*, const char*, int>> pagar; // document, origin, value, days
        std::vector<Devolucao> devolucoes;
    };
    const Caso casos[] = {
        {"worth what the purchase paid, not today's price", "456", QStringLiteral("35260199888777000166550010000004561000004560"),
         "4, 4, 7.30, 29.20, 1.20, NULL, 12, 28, 3.36", {},
         {{"1", nullptr, {"<vProd>7.30</vProd>", "<vDesc>0.30</vDesc>"},
           {{"VLR_UNIT", "7.30"}, {"VLR_DESCONTO", "0.30"}, {"VLR_TOTAL", "7.00"}, {"ICMS", "12.00"}, {"BASE_ICMS", "7.00"},
            {"VLR_ICMS", "0.84"}},
           {{"TOTAL_NF", "7.00"}}, {}, nullptr}}},
        {"its share of the line's freight, in value and base", "457", QStringLiteral("35260199888777000166550010000004571000004576"),
         "4, 4, 7.30, 29.20, 1.20, 4, 12, 32, 3.84", {},
         {{"1", nullptr, {"<vFrete>1.00</vFrete><vDesc>0.30</vDesc>", "<vBC>8.00</vBC>", "<vICMS>0.96</vICMS>", "<vNF>8.00</vNF>"},
           {{"VLR_FRETE", "1.00"}, {"VLR_SEGURO", "0.00"}},
           {{"VLR_FRETE", "1.00"}, {"VLR_SEGURO", "0.00"}, {"TOTAL_NF", "8.00"}}, {}, "-8.00 NAO 7"}}},
        {"off what the purchase still owes, the last due first", "458", QStringLiteral("35260199888777000166550010000004581000004581"),
         "3, 3, 9, 27, NULL, NULL, NULL, NULL, NULL", {{"458-1", "COMPRA", "20", 30}, {"458-2", "COMPRA", "7", 60}, {"458-F", "FRETE", "5", 90}},
         {// 9,00: the 7,00 settled, 2,00 off the 20,00
          {"1", nullptr, {"<vNF>9.00</vNF>"}, {}, {{"TOTAL_NF", "9.00"}},
           {{"458-1", "18.00 NAO"}, {"458-2", "0.00 SIM"}, {"458-F", "5.00 NAO"}}, ""},
          // 18,00 after the 18,00 was paid: nothing open, all of it a credit with supplier 7
          {"2", "UPDATE FIN_CTAPAGAR SET QUITADO = 'SIM', VALOR_PAGO = VALOR WHERE DOCUMENTO = '458-1'", {"<vNF>18.00</vNF>"}, {},
           {{"TOTAL_NF", "18.00"}}, {{"458-1", "18.00 SIM"}, {"458-2", "0.00 SIM"}, {"458-F", "5.00 NAO"}}, "-18.00 NAO 7"}}},
    };
    const auto m = [](const QString& t) { return Currency::ParseXml(t).ToXml(2).toStdString(); };
    int compra = 8;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ++compra;
        // the credits this purchase's returns leave (earlier rows' returns left theirs)
        const int creditosAntes = Numero("SELECT COALESCE(MAX(CODIGO), 0) FROM FIN_CTAPAGAR");
        Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (:C, 1, 7, "
             "CURRENT_DATE, :N, :K, 'SIM')",
             {{"C", compra}, {"N", c.numero}, {"K", c.chave}});
        Exec(QStringLiteral("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, "
                            "DESCONTO_VLR, VLR_FRETE, ICMS, ICMS_BASECALCULO, ICMS_VALOR) VALUES (%1, 1, %2)")
                 .arg(compra)
                 .arg(QLatin1String(c.linha)));
        for (const auto& [documento, origem, valor, dias] : c.pagar)
            Exec("INSERT INTO FIN_CTAPAGAR (EMPRESA, FORNECEDOR, IDVENDA, ORIGEM, DOCUMENTO, DATA, VENCIMENTO, VALOR, QUITADO) "
                 "VALUES (1, 7, :C, :O, :D, CURRENT_DATE, CURRENT_DATE + CAST(:N AS INTEGER), :V, 'NAO')",
                 {{"C", compra}, {"D", QString::fromLatin1(documento)}, {"O", QString::fromLatin1(origem)},
                  {"V", QString::fromLatin1(valor)}, {"N", dias}});
        for (const Devolucao& d : c.devolucoes) {
            SCOPED_TRACE(d.quantidade);
            if (d.antes)
                Exec(QString::fromLatin1(d.antes));
            respostas.Limpar();
            const int nota = NotaDeDevolucao(c.chave, QStringLiteral("SAIDA"), QStringLiteral("5202"), QStringLiteral("AGUA"),
                                             QString::fromLatin1(d.quantidade));
            ASSERT_GT(nota, 0) << respostas.Ultimo().Texto.toStdString();
            ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
            const auto nf = [nota](const char* coluna) {
                return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota));
            };
            ASSERT_EQ(nf("NFE_SITUACAOCODIGO"), "100") << nf("NFE_SITUACAOSEFAZ").toStdString();
            const QByteArray xml = Ler(nf("NFE_ARQUIVO"));
            EXPECT_EQ(ErrosDeEsquema(xml, EsquemaProcNFe400()), "");
            for (const char* e : d.xml)
                EXPECT_TRUE(xml.contains(e)) << e << "\n" << xml.toStdString();
            // the rows state what the document states
            const int i = xml.indexOf("<vNF>") + 5;
            EXPECT_EQ(m(nf("TOTAL_NF")), xml.mid(i, xml.indexOf("</vNF>") - i).toStdString());
            for (const auto& [coluna, esperado] : d.nota)
                EXPECT_EQ(m(nf(coluna)), esperado) << coluna;
            for (const auto& [coluna, esperado] : d.linha)
                EXPECT_EQ(m(Texto(QStringLiteral("SELECT %1 FROM VENDAS_ITENS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota))),
                          esperado)
                    << coluna;
            for (const auto& [documento, esperado] : d.pagar)
                EXPECT_EQ(Texto(QStringLiteral("SELECT CAST(VALOR AS VARCHAR(20)) || ' ' || QUITADO FROM FIN_CTAPAGAR WHERE "
                                               "DOCUMENTO = '%1'").arg(QLatin1String(documento))),
                          QLatin1String(esperado))
                    << documento << (QLatin1String(documento).endsWith(u'F') ? " (the carrier's freight is not the supplier's)" : "");
            if (d.credito)
                EXPECT_EQ(Texto(QStringLiteral("SELECT LIST(CAST(VALOR AS VARCHAR(20)) || ' ' || QUITADO || ' ' || FORNECEDOR) "
                                               "FROM FIN_CTAPAGAR WHERE IDVENDA IS NULL AND CODIGO > %1").arg(creditosAntes)),
                          QLatin1String(d.credito));
        }
    }
}

// A return of fabric to its supplier, made on the form as a person makes it, with no register open
// (no money moves, none is asked): the line's price and discount are typed in the grid, an item
// added by mistake is removed with Delete (kept when the question is refused) or Ctrl+Delete, and
// the referenced purchase's key brings the price it paid (98,00 a metre, not the 249,00 of the
// sale price), which the document states. A draft left with no item is discarded as the form
// closes, a new one or one opened again.
TEST_F(TransmitirNFeTest, DevolucaoAoFornecedorPeloFormulario)
{
    TabelaCFOPOficial();
    const QString chave = QStringLiteral("35260199888777000166550010000004561000004560");
    Exec("UPDATE CAD_PRODUTOS SET DESCRICAO = 'TECIDO LINHO', UNIDADE = 'M', PRC_VENDA = 249 WHERE CODIGO = 1");
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, ID_CSOSN_ICMS, "
         "ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ALIQ_ICMS, ID_NCM, PRC_VENDA, ATIVO) VALUES (2, 1, 'P200', "
         "'TECIDO SEDA', 'M', 0, 0, 102, 99, 1, 1, 50, 18, '22021000', 300, 'SIM')");
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (20, 1, 7, "
         "CURRENT_DATE, '456', :K, 'SIM')",
         {{"K", chave}});
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, ICMS, ICMS_BASECALCULO, "
         "ICMS_VALOR) VALUES (20, 1, 10, 10, 98, 980, 12, 980, 117.60)");
    Exec("DELETE FROM CAIXA");
    const auto cabecalho = [&] {
        ASSERT_TRUE(CabecalhoDeDevolucao(QStringLiteral("SAIDA"), QStringLiteral("5202"))) << respostas.Ultimo().Texto.toStdString();
    };
    const auto linha = [](int nota, const char* colunas) {
        return Texto(QStringLiteral("SELECT LIST(%1, ' | ') FROM (SELECT * FROM VENDAS_ITENS WHERE CODIGO = %2 ORDER BY ITEM)")
                         .arg(QLatin1String(colunas))
                         .arg(nota));
    };
    const char* valores = "ITEM || ' ' || TRIM(DESCRICAO) || ' ' || CAST(QUANTIDADE AS NUMERIC(18,2)) || ' x ' || VLR_UNIT || "
                          "' - ' || VLR_DESCONTO || ' = ' || VLR_TOTAL";

    respostas.Limpar();
    cabecalho();
    const int nota = form->CodigoNota();
    ASSERT_GT(nota, 0);
    for (const char* produto : {"P100", "P200"}) {
        form->edtPesquisa->setText(QLatin1String(produto));
        QTest::keyClick(form->edtPesquisa, Qt::Key_Return);
    }
    ASSERT_EQ(form->QryVendaItem->RecordCount(), 2) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(linha(nota, valores), "1 TECIDO LINHO 1.00 x 249.00 - 0.00 = 249.00 | 2 TECIDO SEDA 1.00 x 300.00 - 0.00 = 300.00");

    // the item added by mistake: Delete asks (kept on "no"), Ctrl+Delete with "yes" removes it
    QAbstractItemModel* m = form->GridItens->model();
    form->activateWindow();
    form->GridItens->setFocus();
    QApplication::processEvents();
    form->GridItens->setCurrentIndex(m->index(1, 0));
    respostas.Responder(false);
    QTest::keyClick(form->GridItens, Qt::Key_Delete);
    EXPECT_EQ(respostas.Ultimo().Texto, "Excluir o item 2 - TECIDO SEDA da NF-e?");
    EXPECT_EQ(form->QryVendaItem->RecordCount(), 2);
    form->GridItens->setCurrentIndex(m->index(1, 0));
    respostas.Responder(true);
    QTest::keyClick(form->GridItens, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(linha(nota, "ITEM || ' ' || TRIM(DESCRICAO)"), "1 TECIDO LINHO");
    // and from the grid's menu, on the row clicked
    form->edtPesquisa->setText(QStringLiteral("P200"));
    QTest::keyClick(form->edtPesquisa, Qt::Key_Return);
    ASSERT_EQ(form->QryVendaItem->RecordCount(), 2);
    form->GridItens->setCurrentIndex(m->index(0, 0));
    QTimer menu;
    QObject::connect(&menu, &QTimer::timeout, [&menu] {
        auto* aberto = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!aberto)
            return;
        menu.stop();
        for (QAction* a : aberto->actions())
            if (a->text() == QLatin1String("Excluir Item"))
                a->trigger();
        aberto->close();
    });
    menu.start(5);
    respostas.Responder(true);
    emit form->GridItens->customContextMenuRequested(form->GridItens->visualRect(m->index(1, 0)).center());
    EXPECT_EQ(respostas.Ultimo().Texto, "Excluir o item 2 - TECIDO SEDA da NF-e?");
    EXPECT_EQ(linha(nota, "ITEM || ' ' || TRIM(DESCRICAO)"), "1 TECIDO LINHO");

    // price, quantity and a discount in value typed in the grid; a discount past the line refused
    const auto coluna = [&](const char* campo) { return form->QryVendaItem->ColunaDoCampo(form->QryVendaItem->FieldByName(campo)); };
    for (const char* campo : {"VLR_UNIT", "VLR_DESCONTO"})
        EXPECT_TRUE(m->flags(m->index(0, coluna(campo))) & Qt::ItemIsEditable) << campo;
    EXPECT_TRUE(m->setData(m->index(0, coluna("QUANTIDADE")), "10", Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(0, coluna("VLR_UNIT")), "120,00", Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(0, coluna("VLR_DESCONTO")), "15,50", Qt::EditRole));
    EXPECT_EQ(linha(nota, valores), "1 TECIDO LINHO 10.00 x 120.00 - 15.50 = 1184.50");
    respostas.Limpar();
    EXPECT_FALSE(m->setData(m->index(0, coluna("VLR_DESCONTO")), "1200,01", Qt::EditRole));
    EXPECT_EQ(respostas.Ultimo().Texto, "Desconto do item 1: de 0,00 a 1.200,00 (o valor do item).");
    EXPECT_EQ(linha(nota, valores), "1 TECIDO LINHO 10.00 x 120.00 - 15.50 = 1184.50");
    EXPECT_TRUE(m->setData(m->index(0, coluna("VLR_DESCONTO")), "0", Qt::EditRole));
    EXPECT_EQ(Texto(QStringLiteral("SELECT CAST(TOTAL_NF AS VARCHAR(20)) FROM VENDAS WHERE CODIGO = %1").arg(nota)), "1200.00");

    // the purchase's key: the line takes what the purchase paid
    form->btnProximoItens->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->TabFinalizar);
    form->edtChaveReferenciada->setText(chave);
    emit form->edtChaveReferenciada->textEdited(form->edtChaveReferenciada->text());
    emit form->edtChaveReferenciada->editingFinished();
    EXPECT_EQ(linha(nota, valores), "1 TECIDO LINHO 10.00 x 98.00 - 0.00 = 980.00");
    EXPECT_EQ(Texto(QStringLiteral("SELECT CAST(TOTAL_NF AS VARCHAR(20)) FROM VENDAS WHERE CODIGO = %1").arg(nota)), "980.00");

    respostas.Limpar();
    ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
    for (const TDialogo& d : respostas.Dialogos())
        EXPECT_FALSE(d.Texto.contains(QStringLiteral("caixa"), Qt::CaseInsensitive)) << d.Texto.toStdString();
    EXPECT_EQ(Texto(QStringLiteral("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE CODIGO = %1").arg(nota)), "100");
    const QByteArray xml = Ler(Texto(QStringLiteral("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = %1").arg(nota)));
    EXPECT_TRUE(xml.contains("<vUnCom>98.0000000000</vUnCom>") || xml.contains("<vUnCom>98.00</vUnCom>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<vNF>980.00</vNF>")) << xml.toStdString();
    EXPECT_EQ(Movimentos(), 0);

    // drafts with no item are not kept: a new one left at once, one opened again and emptied
    const int notas = Numero("SELECT COUNT(*) FROM VENDAS");
    cabecalho();
    const int vazia = form->CodigoNota();
    ASSERT_GT(vazia, 0);
    form->close();
    EXPECT_EQ(Numero(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE CODIGO = %1").arg(vazia)), 0);
    cabecalho();
    const int esvaziada = form->CodigoNota();
    form->edtPesquisa->setText(QStringLiteral("P100"));
    QTest::keyClick(form->edtPesquisa, Qt::Key_Return);
    form->close();
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM VENDAS"), notas + 1);
    form = std::make_unique<TFrmCadNFe>();
    form->show();
    form->EditarNota(esvaziada);
    form->btnProximoCabecalho->click();
    form->activateWindow();
    form->GridItens->setFocus();
    QApplication::processEvents();
    form->GridItens->setCurrentIndex(form->GridItens->model()->index(0, 0));
    respostas.Responder(true);
    QTest::keyClick(form->GridItens, Qt::Key_Delete);
    EXPECT_EQ(Numero(QStringLiteral("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO = %1").arg(esvaziada)), 0)
        << respostas.Ultimo().Texto.toStdString();
    form->close();
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM VENDAS"), notas);
}

// A customer's return gives back its share of the freight and insurance the sale's line carried, in
// its value as in its ICMS base (freight and insurance are part of the base: LC 87/1996 art. 13 §1º
// II), so the base never passes the note's value: 3 waters sold with 1,00 of freight and 0,50 of
// insurance come back one by one, the last taking what is left (the third with the sale's XML on
// another computer: the rows), and the customer is given back each return's whole value. The
// supplier's side is a row of DevolucoesAoFornecedor.
TEST_F(TransmitirNFeTest, DevolucoesDevolvemSuaParteDoFreteEDoSeguro)
{
    TabelaCFOPOficial();
    const auto conferir = [&](int nota, std::initializer_list<const char*> esperado, const char* frete, const char* seguro) {
        const auto nf = [nota](const char* coluna) {
            return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota));
        };
        ASSERT_EQ(nf("NFE_SITUACAOCODIGO"), "100") << nf("NFE_SITUACAOSEFAZ").toStdString();
        const QByteArray xml = Ler(nf("NFE_ARQUIVO"));
        EXPECT_EQ(ErrosDeEsquema(xml, EsquemaProcNFe400()), "");
        for (const char* e : esperado)
            EXPECT_TRUE(xml.contains(e)) << e << "\n" << xml.toStdString();
        // the rows state what the document states
        const auto m = [](const QString& t) { return Currency::ParseXml(t).ToXml(2).toStdString(); };
        const int i = xml.indexOf("<vNF>") + 5;
        EXPECT_EQ(m(nf("TOTAL_NF")), xml.mid(i, xml.indexOf("</vNF>") - i).toStdString());
        EXPECT_EQ(m(nf("VLR_FRETE")), frete);
        EXPECT_EQ(m(nf("VLR_SEGURO")), seguro);
        EXPECT_EQ(m(Texto(QStringLiteral("SELECT VLR_FRETE FROM VENDAS_ITENS WHERE CODIGO = %1").arg(nota))), frete);
        EXPECT_EQ(m(Texto(QStringLiteral("SELECT VLR_SEGURO FROM VENDAS_ITENS WHERE CODIGO = %1").arg(nota))), seguro);
        // what the customer is given back (abated or a credit) is what the return states, its shares included
        EXPECT_EQ(m(Texto(QStringLiteral("SELECT SUM(VALOR) FROM FIN_DEVOLUCOES WHERE ID_DEVOLUCAO = %1").arg(nota))),
                  xml.mid(i, xml.indexOf("</vNF>") - i).toStdString());
    };

    Exec("UPDATE VENDAS_ITENS SET QUANTIDADE = 3, VLR_TOTAL = 37.5, BASE_ICMS = 39, VLR_ICMS = 7.02 WHERE CODIGO = 100");
    Exec("UPDATE VENDAS SET VALOR_PRODUTOS = 37.5, VLR_FRETE = 1, VLR_SEGURO = 0.5, ICMS_BASECALCULO = 39, "
         "ICMS_VALOR = 7.02, TOTAL_NF = 39 WHERE CODIGO = 100");
    form = std::make_unique<TFrmCadNFe>();
    form->EditarNota(100);
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString venda = Venda("NFE_CHAVEACESSO");
    ASSERT_TRUE(Ler(Venda("NFE_ARQUIVO")).contains("<vFrete>1.00</vFrete><vSeg>0.50</vSeg>"));
    struct Caso {
        const char* nome;
        std::initializer_list<const char*> esperado;
        const char *frete, *seguro;
        bool semArquivo;
    } casos[] = {
        {"1st of 3", {"<vFrete>0.33</vFrete><vSeg>0.17</vSeg>", "<vBC>13.00</vBC>", "<vNF>13.00</vNF>"}, "0.33", "0.17", false},
        {"2nd of 3", {"<vFrete>0.33</vFrete><vSeg>0.17</vSeg>", "<vBC>13.00</vBC>", "<vNF>13.00</vNF>"}, "0.33", "0.17", false},
        {"last of 3, from the rows: what is left", {"<vFrete>0.34</vFrete><vSeg>0.16</vSeg>", "<vBC>13.00</vBC>", "<vNF>13.00</vNF>"},
         "0.34", "0.16", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivoDaVenda = CaminhoCaravo(Texto(QStringLiteral("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = 100")));
        if (c.semArquivo)
            ASSERT_TRUE(QFile::rename(arquivoDaVenda, arquivoDaVenda + QStringLiteral(".fora")));
        const auto devolverArquivo = qScopeGuard([&] {
            if (c.semArquivo)
                QFile::rename(arquivoDaVenda + QStringLiteral(".fora"), arquivoDaVenda);
        });
        respostas.Limpar();
        const int nota = NotaDeDevolucao(venda, QStringLiteral("ENTRADA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                                         QStringLiteral("1"));
        ASSERT_GT(nota, 0) << respostas.Ultimo().Texto.toStdString();
        ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
        conferir(nota, c.esperado, c.frete, c.seguro);
    }
}

// Each line of a return takes its own CFOP by what it gives back (the CFOP table of Convênio s/nº de
// 1970, as Ajuste SINIEF 07/2001 and later set it): goods under substitution come back from a
// customer under 1411 and go back to the supplier under 5411, the others under the note's 1202 and
// 5202, in one return that mixes both; the rows (which the books read) say what the document says.
TEST_F(TransmitirNFeTest, DevolucaoComCFOPDeCadaLinha)
{
    TabelaCFOPOficial();
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, "
         "ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ALIQ_ICMS, ALIQ_ICMS1, ID_NCM, PRC_VENDA, ATIVO) "
         "VALUES (2, 1, 'P200', 'OLEO MOTOR', 'UN', 0, 10, 202, 99, 1, 1, 50, 18, 40, '22021000', 12.5, 'SIM')");
    Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
         "VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (100, 2, 1, 2, 'OLEO MOTOR', 'UN', 2, "
         "12.5, 0, 0, 25, '22021000', '5102', 18, 25, 4.5)");
    form->EditarNota(100);
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QByteArray venda = Ler(Venda("NFE_ARQUIVO"));
    ASSERT_TRUE(venda.contains("<CFOP>5403</CFOP>")) << venda.toStdString();
    const QString chaveVenda = Venda("NFE_CHAVEACESSO");
    // a purchase of waters with the ST the supplier charged, and of soap without
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, "
         "ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ALIQ_ICMS, ID_NCM, PRC_VENDA, ATIVO) "
         "VALUES (4, 1, 'P400', 'SABAO EM BARRA', 'UN', 0, 0, 102, 99, 1, 1, 50, 18, '22021000', 3, 'SIM')");
    const QString compra = QStringLiteral("35260199888777000166550010000004561000004560");
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (9, 1, 7, "
         "CURRENT_DATE, '456', :K, 'SIM')",
         {{"K", compra}});
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, ICMS, "
         "ICMS_BASECALCULO, ICMS_VALOR, VBCST, VICMSST) VALUES (9, 1, 4, 4, 7, 28, 0, 12, 28, 3.36, 41, 3.69)");
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, ICMS, "
         "ICMS_BASECALCULO, ICMS_VALOR) VALUES (9, 4, 10, 10, 2, 20, 0, 12, 20, 2.40)");

    struct Caso {
        const char* nome;
        QString chave;
        const char *operacao, *cfop;
        const char* produtos[2];
        const char* esperado[2];
    } casos[] = {
        {"from the customer", chaveVenda, "ENTRADA", "1202", {"AGUA", "OLEO"}, {"1202", "1411"}},
        {"to the supplier", compra, "SAIDA", "5202", {"AGUA", "SABAO"}, {"5411", "5202"}},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        respostas.Limpar();
        // the return as a person makes it, with two products
        const int nota = NotaDeDevolucao(k.chave, QString::fromLatin1(k.operacao), QString::fromLatin1(k.cfop),
                                         QString::fromLatin1(k.produtos[0]), QStringLiteral("1"));
        ASSERT_GT(nota, 0) << respostas.Ultimo().Texto.toStdString();
        form->btnVoltarFinalizar->click();
        form->edtPesquisa->setText(QString::fromLatin1(k.produtos[1]));
        QTest::keyClick(form->edtPesquisa, Qt::Key_Return);
        QAbstractItemModel* m = form->GridItens->model();
        ASSERT_TRUE(m->setData(m->index(form->QryVendaItem->RecordCount() - 1,
                                        form->QryVendaItem->ColunaDoCampo(form->QryVendaItem->FieldByName("QUANTIDADE"))),
                               QStringLiteral("1"), Qt::EditRole));
        form->btnProximoItens->click();
        ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
        const auto nf = [nota](const char* coluna) {
            return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota));
        };
        ASSERT_EQ(nf("NFE_SITUACAOCODIGO"), "100") << nf("NFE_SITUACAOSEFAZ").toStdString();
        const QByteArray xml = Ler(nf("NFE_ARQUIVO"));
        for (int i = 0; i < 2; ++i) {
            const int d = xml.indexOf(QStringLiteral("<det nItem=\"%1\">").arg(i + 1).toLatin1());
            const QByteArray det = xml.mid(d, xml.indexOf("</det>", d) - d);
            EXPECT_TRUE(det.contains(QStringLiteral("<CFOP>%1</CFOP>").arg(QLatin1String(k.esperado[i])).toLatin1()))
                << k.produtos[i] << "\n" << det.toStdString();
            EXPECT_EQ(Texto(QStringLiteral("SELECT TRIM(CFOP) FROM VENDAS_ITENS WHERE CODIGO = %1 AND ITEM = %2").arg(nota).arg(i + 1)),
                      k.esperado[i]);
        }
    }
}

// A customer's return takes its worth off what the sale still owes, in its own act and with no
// money moving: of a sale of 25,00 on account (10,00 due in 30 days, 15,00 in 60) the last due is
// abated first; once the first was paid, what no open instalment takes is the customer's credit (a
// title of negative value). A cancelled return gives each title back what it took.
TEST_F(TransmitirNFeTest, DevolucaoDoClienteAbateOQueAVendaDeve)
{
    TabelaCFOPOficial();
    Exec("UPDATE VENDAS SET ID_FORMAPAGTO = 4 WHERE CODIGO = 100");
    for (const auto& [parcela, valor, dias] : {std::tuple{1, "10", 30}, {2, "15", 60}})
        Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, CLIENTE, DOCUMENTO, PARCELA, VALOR, VENCIMENTO, DATA, ESPECIE) "
             "VALUES (1, 100, 7, :D, :P, :V, CURRENT_DATE + CAST(:N AS INTEGER), CURRENT_DATE, 'CREDITOLOJA')",
             {{"D", QStringLiteral("42-%1").arg(parcela)}, {"P", parcela}, {"V", QString::fromLatin1(valor)}, {"N", dias}});
    form->EditarNota(100);
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString venda = Venda("NFE_CHAVEACESSO");
    const int movimentos = Movimentos();
    const auto parcela = [](int p) {
        return Texto(QStringLiteral("SELECT CAST(VALOR AS VARCHAR(20)) || ' ' || QUITADO FROM FIN_CTARECEBER WHERE IDVENDA = 100 "
                                    "AND PARCELA = %1").arg(p));
    };
    // what the customer owes, as the customer's panel sums it
    const auto deve = [] {
        return Texto("SELECT CAST(COALESCE(SUM(VALOR_SALDO), 0) AS VARCHAR(20)) FROM FIN_CTARECEBER WHERE CLIENTE = 7 AND "
                     "QUITADO = 'NAO'");
    };
    const auto credito = [] {
        return Texto("SELECT LIST(CAST(VALOR AS VARCHAR(20)) || ' ' || QUITADO) FROM FIN_CTARECEBER WHERE CLIENTE = 7 AND "
                     "IDVENDA IS NULL");
    };
    ASSERT_EQ(deve(), "25.00");

    // one of the two waters (12,50): the 60 days' instalment keeps 2,50
    const int primeira = NotaDeDevolucao(venda, QStringLiteral("ENTRADA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                                         QStringLiteral("1"));
    ASSERT_GT(primeira, 0);
    ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
    EXPECT_EQ(parcela(1), "10.00 NAO");
    EXPECT_EQ(parcela(2), "2.50 NAO");
    EXPECT_EQ(deve(), "12.50");
    EXPECT_EQ(credito(), "");

    // the first instalment paid; the other water returned: 2,50 settles the last, 10,00 is credit
    ExecComoDono("UPDATE FIN_CTARECEBER SET QUITADO = 'SIM', VALOR_PAGO = 10, DATA_PAGTO = CURRENT_TIMESTAMP WHERE "
                 "IDVENDA = 100 AND PARCELA = 1");
    const int segunda = NotaDeDevolucao(venda, QStringLiteral("ENTRADA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                                        QStringLiteral("1"));
    ASSERT_GT(segunda, 0);
    ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
    EXPECT_EQ(parcela(1), "10.00 SIM");
    EXPECT_EQ(parcela(2), "0.00 SIM");
    EXPECT_EQ(credito(), "-10.00 NAO");
    EXPECT_EQ(deve(), "-10.00");
    EXPECT_EQ(Movimentos(), movimentos) << "a return moves no money";

    // the second return cancelled: the last instalment owes its 2,50 again and the credit is gone
    {
        const TAtoEmCurso ato = IniciarAto(TAto::CancelamentoNFe);
        ASSERT_TRUE(ato);
        ASSERT_TRUE(RegistrarCancelamentoComEstornoNFe(segunda, 135, QStringLiteral("135240000099999"),
                                                       QStringLiteral("Cancelamento de NF-e homologado"), 0, Usuario->ID(),
                                                       BaseDados->NomeTerminal));
    }
    EXPECT_EQ(parcela(2), "2.50 NAO");
    EXPECT_EQ(credito(), "0.00 SIM");
    EXPECT_EQ(deve(), "2.50");
    EXPECT_EQ(Numero(QStringLiteral("SELECT COUNT(*) FROM FIN_DEVOLUCOES WHERE ID_DEVOLUCAO = %1").arg(segunda)), 0);
}

// Each return takes its share, by quantity, of every figure the referenced line stated (ICMS, ST,
// IPI), and the return that completes a line takes what the others left: the returns of a line
// never give back more tax than it charged. A sale of 3 waters (ICMS 1,73) and 2 oils of CST 10
// (ST 1,80); a purchase of 4 waters with ST withheld by the supplier and IPI.
TEST_F(TransmitirNFeTest, DevolucoesTomamSuaParteDeCadaValorDaLinha)
{
    TabelaCFOPOficial();
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, "
         "ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ALIQ_ICMS, ALIQ_ICMS1, ID_NCM, PRC_VENDA, ATIVO) "
         "VALUES (2, 1, 'P200', 'OLEO MOTOR', 'UN', 0, 10, 202, 99, 1, 1, 50, 18, 40, '22021000', 12.5, 'SIM')");
    Exec("UPDATE VENDAS_ITENS SET QUANTIDADE = 3, VLR_UNIT = 3.21, VLR_TOTAL = 9.63, BASE_ICMS = 9.63, VLR_ICMS = 1.73 "
         "WHERE CODIGO = 100");
    Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
         "VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS, BICMS_ST) VALUES (100, 2, 1, 2, 'OLEO MOTOR', 'UN', 2, "
         "12.5, 0, 0, 25, '22021000', '5102', 18, 25, 4.5, 35)");
    Exec("UPDATE VENDAS SET VALOR_PRODUTOS = 34.63, ICMS_BASECALCULO = 34.63, ICMS_VALOR = 6.23, "
         "ICMS_BASECALCULO_SUBSTITUICAO = 35, ICMS_BASECALCULO_SUBSTITUICAO_V = 1.8, TOTAL_NF = 36.43 WHERE CODIGO = 100");
    form->EditarNota(100);
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString venda = Venda("NFE_CHAVEACESSO");
    const QString compra = QStringLiteral("35260199888777000166550010000004561000004560");
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (9, 1, 7, "
         "CURRENT_DATE, '456', :K, 'SIM')",
         {{"K", compra}});
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, ICMS, "
         "ICMS_BASECALCULO, ICMS_VALOR, VBCST, VICMSST, IPI, IPI_BASECALCULO, IPI_VALOR) VALUES (9, 1, 4, 4, 7.30, 29.20, "
         "1.20, 12, 28, 3.36, 41, 3.69, 10, 28, 2.80)");
    // 2,5 kg at 3,21: a line value rounded (8,025 to 8,03)
    const QString fracionada = QStringLiteral("35260199888777000166550010000004571000004576");
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (10, 1, 7, "
         "CURRENT_DATE, '457', :K, 'SIM')",
         {{"K", fracionada}});
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, ICMS, "
         "ICMS_BASECALCULO, ICMS_VALOR) VALUES (10, 1, 2.5, 2.5, 3.21, 8.03, 0, 12, 8.03, 0.96)");
    // 4 sodas of 10,00 from a reseller, the ST retained before (base 56,00, ST 3,68): vNF 40,00
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, "
         "ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ALIQ_ICMS, ID_NCM, PRC_VENDA, ATIVO) "
         "VALUES (3, 1, 'P300', 'REFRIGERANTE LATA', 'UN', 0, 60, 500, 99, 1, 1, 50, 18, '22021000', 14, 'SIM')");
    const QString retida = QStringLiteral("35260199888777000166550010000004581000004581");
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (11, 1, 7, "
         "CURRENT_DATE, '458', :K, 'SIM')",
         {{"K", retida}});
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, ICMS, "
         "ICMS_BASECALCULO, ICMS_VALOR, PST, VBCSTRET, VICMSSTRET, VICMSSUBSTITUTO) VALUES (11, 3, 4, 4, 10, 40, 0, 0, 0, 0, "
         "18, 56, 3.68, 6.40)");

    struct Caso
    {
        const char* nome;
        bool aoFornecedor;
        const char* produto;
        std::vector<const char*> esperado; // in the return's XML
        const char* antes = nullptr;       // what changes before this return
        bool semArquivo = false;           // the sale's XML is not on this computer
        const char* quantidade = "1";
        const QString* referenciada = nullptr; // another purchase than the first
    };
    const Caso casos[] = {
        {"1 of 3 waters: its share of the ICMS", false, "AGUA", {"<vBC>3.21</vBC>", "<vICMS>0.58</vICMS>", "<vNF>3.21</vNF>"}},
        {"2nd of 3: its share again", false, "AGUA", {"<vICMS>0.58</vICMS>", "<vNF>3.21</vNF>"}},
        {"last of 3, the sale's XML on another computer: what its rows say is left (1,73 charged)", false, "AGUA",
         {"<vICMS>0.57</vICMS>", "<vNF>3.21</vNF>"}, nullptr, true},
        {"1 of 2 oils of CST 10, the sale's XML on another computer: its ST as the rows keep it", false, "OLEO",
         {"<CST>10</CST>", "<vBCST>17.50</vBCST>", "<vICMSST>0.90</vICMSST>", "<vST>0.90</vST>", "<vNF>13.40</vNF>"},
         nullptr, true},
        {"1 of 4 waters to the supplier: the ST withheld and the IPI returned", true, "AGUA",
         {"<vBCST>10.25</vBCST>", "<vICMSST>0.92</vICMSST>", "<vIPIDevol>0.70</vIPIDevol>", "<vIPI>0.00</vIPI>",
          "<vST>0.92</vST>", "<vNF>8.62</vNF>"}},
        {"the other oil after its margin went to 60 % and its FCP to 2 %: what the sale stated", false, "OLEO",
         {"<vBCST>17.50</vBCST>", "<vICMSST>0.90</vICMSST>", "<vFCP>0.00</vFCP>", "<vST>0.90</vST>", "<vNF>13.40</vNF>"},
         "UPDATE CAD_PRODUTOS SET ALIQ_ICMS1 = 60, ALIQ_ICMS_FCP = 2 WHERE CODIGO = 2"},
        {"1,3 of 2,5 kg to the supplier: quantity times unit (not 4,18, its share of 8,03), the ICMS its share", true,
         "AGUA", {"<vUnCom>3.21", "<vProd>4.17</vProd>", "<vBC>4.18</vBC>", "<vICMS>0.50</vICMS>", "<vNF>4.17</vNF>"},
         nullptr, false, "1.3", &fracionada},
        {"0,5 more of the 2,5 kg: 1,605 keeps the even cent (ABNT NBR 5891), on the row as in the document", true, "AGUA",
         {"<vProd>1.60</vProd>"}, nullptr, false, "0.5", &fracionada},
        {"1 of 4 sodas whose ST was retained before: retained again, in proportion, outside the note's value", true,
         "REFRIGERANTE", {"<CST>60</CST>", "<vBCSTRet>14.00</vBCSTRet>", "<pST>18.00", "<vICMSSubstituto>1.60</vICMSSubstituto>",
          "<vICMSSTRet>0.92</vICMSSTRet>", "<vBCST>0.00</vBCST>", "<vST>0.00</vST>", "<vNF>10.00</vNF>"},
         nullptr, false, "1", &retida},
    };
    QList<int> notas;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.antes)
            Exec(c.antes);
        const QString arquivoDaVenda = CaminhoCaravo(Texto(QStringLiteral("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = 100")));
        if (c.semArquivo)
            ASSERT_TRUE(QFile::rename(arquivoDaVenda, arquivoDaVenda + QStringLiteral(".fora")));
        const auto devolverArquivo = qScopeGuard([&] {
            if (c.semArquivo)
                QFile::rename(arquivoDaVenda + QStringLiteral(".fora"), arquivoDaVenda);
        });
        respostas.Limpar();
        const QString quantidade = QString::fromLatin1(c.quantidade);
        const int nota = c.aoFornecedor ? NotaDeDevolucao(c.referenciada ? *c.referenciada : compra, QStringLiteral("SAIDA"),
                                                          QStringLiteral("5202"), QString::fromLatin1(c.produto), quantidade)
                                        : NotaDeDevolucao(venda, QStringLiteral("ENTRADA"), QStringLiteral("1202"),
                                                          QString::fromLatin1(c.produto), quantidade);
        ASSERT_GT(nota, 0) << respostas.Ultimo().Texto.toStdString();
        ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
        notas << nota;
        const auto nf = [nota](const char* coluna) {
            return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota));
        };
        ASSERT_EQ(nf("NFE_SITUACAOCODIGO"), "100") << nf("NFE_SITUACAOSEFAZ").toStdString();
        const QByteArray xml = Ler(nf("NFE_ARQUIVO"));
        EXPECT_EQ(ErrosDeEsquema(xml, EsquemaProcNFe400()), "");
        const int inicio = xml.indexOf("<NFe ");
        EXPECT_EQ(ErrosNosDoisPacotes(xml.mid(inicio, xml.indexOf("</NFe>") + 6 - inicio)), "");
        for (const char* esperado : c.esperado)
            EXPECT_TRUE(xml.contains(esperado)) << esperado << "\n" << xml.toStdString();
        // the row charges what the document states
        const int i = xml.indexOf("<vNF>") + 5;
        EXPECT_EQ(Currency::ParseXml(nf("TOTAL_NF")).ToXml(2), QString::fromLatin1(xml.mid(i, xml.indexOf("</vNF>") - i)));
        const int p = xml.indexOf("<vProd>", xml.indexOf("<ICMSTot>")) + 7;
        EXPECT_EQ(Currency::ParseXml(nf("VALOR_PRODUTOS")).ToXml(2), QString::fromLatin1(xml.mid(p, xml.indexOf("</vProd>", p) - p)));
    }
    EXPECT_EQ(Texto(QStringLiteral("SELECT CAST(SUM(VLR_ICMS) AS NUMERIC(18,2)) FROM VENDAS_ITENS WHERE ID_PRODUTO = 1 AND "
                                   "CODIGO IN (%1, %2, %3)")
                        .arg(notas.value(0))
                        .arg(notas.value(1))
                        .arg(notas.value(2))),
              "1.73");
}

// Two terminals send returns of one sale at once: the other terminal is inside the unit that signs
// its return of both waters sold (the sale's row locked, the key recorded) when this one sends its
// return of one more and passes the check made before the number. Signing waits for the other's
// commit and then counts its return: refused, nothing sent.
TEST_F(TransmitirNFeTest, DevolucoesSimultaneasDaMesmaVenda)
{
    TabelaCFOPOficial();
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString venda = Venda("NFE_CHAVEACESSO");
    const int primeira = NotaDeDevolucao(venda, QStringLiteral("ENTRADA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                                         QStringLiteral("2"));
    ASSERT_GT(primeira, 0);
    // the other terminal's note, as its form keeps it
    Exec("UPDATE VENDAS SET CHAVE_NFE_REFERENCIADA = :K WHERE CODIGO = :C", {{"K", venda}, {"C", primeira}});
    // numbered in the other terminal's issuing act
    const int numeroPrimeira = [&] {
        const TAtoEmCurso ato = IniciarAto(TAto::EmissaoNFe);
        return ato ? NumerarNFe(primeira) : 0;
    }();
    const QString chavePrimeira = GerarChaveAcesso(venda.left(2).toInt(), ParaTDateTime(QDateTime::currentDateTime()),
                                                   venda.mid(6, 14), 1, numeroPrimeira, 1, 12345678, 55);
    const int segunda = NotaDeDevolucao(venda, QStringLiteral("ENTRADA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                                        QStringLiteral("1"));
    ASSERT_GT(segunda, 0);
    const QString arquivo = Banco().Arquivo();
    std::atomic<bool> pronto{false};
    std::atomic<bool> viuNumero{false};
    QThread* outro = QThread::create([&] {
        TCrvConexao c;
        c.Params.Database = arquivo;
        c.Open();
        c.StartTransaction();
        c.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                 "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_DONO', '1'); "
                                 "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
        {
            TCrvQuery lock(&c);
            lock.SetSQL(QStringLiteral("SELECT CODIGO FROM VENDAS WHERE CODIGO = 100 WITH LOCK"));
            lock.Open();
        }
        c.ExecSQL(QStringLiteral("UPDATE VENDAS SET NFE_CHAVEACESSO = :K, NFE_ASSINADO = 'SIM' WHERE CODIGO = :C"),
                  {{QStringLiteral("K"), chavePrimeira}, {QStringLiteral("C"), primeira}});
        pronto = true;
        // held until this terminal's note took its number: it is past the check made before that
        TCrvConexao olhar;
        olhar.Params.Database = arquivo;
        olhar.Open();
        for (int i = 0; i < 3000 && !viuNumero; ++i) {
            olhar.StartTransaction();
            TCrvQuery q(&olhar);
            q.SetSQL(QStringLiteral("SELECT NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO = :C"));
            q.ParamByName(QStringLiteral("C")).SetAsInteger(segunda);
            q.Open();
            viuNumero = q.Fields(0).AsInteger() > 0;
            q.Close();
            olhar.Commit();
            if (!viuNumero)
                QThread::msleep(10);
        }
        QThread::msleep(100);
        c.Commit();
        c.Close();
        olhar.Close();
    });
    outro->start();
    while (!pronto)
        QThread::msleep(5);
    const int envios = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
    const QString erro = MensagemDeErro([&] { Transmitir(); });
    outro->wait();
    delete outro;
    EXPECT_TRUE(viuNumero);
    EXPECT_TRUE(erro.contains(QStringLiteral("A devolução do produto 1 - AGUA MINERAL passa do que foi vendido: 2 na nota "
                                             "referenciada, 2 já devolvido e 1 nesta")))
        << erro.toStdString();
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), envios) << "nothing sent";
    const auto nf = [segunda](const char* coluna) {
        return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(segunda));
    };
    EXPECT_EQ(nf("NFE_CHAVEACESSO"), "");
    EXPECT_NE(nf("NFE_ASSINADO"), "SIM");
    // the other terminal's stand-in key names no document at SEFAZ: taken back with the test
    Exec("UPDATE VENDAS SET NFE_CHAVEACESSO = NULL, NFE_ASSINADO = 'NAO' WHERE CODIGO = :C", {{"C", primeira}});
}

// The CFOP's direction agrees with the note's operation, the note's and each item's, before the
// note is numbered or signed.
TEST_F(TransmitirNFeTest, CFOPDeOutraDirecaoRecusado)
{
    TabelaCFOPOficial();
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString venda = Venda("NFE_CHAVEACESSO");
    // a return left as an exit with its entry CFOP
    const int nota = NotaDeDevolucao(venda, QStringLiteral("SAIDA"), QStringLiteral("1202"), QStringLiteral("AGUA"),
                               QStringLiteral("1"));
    ASSERT_GT(nota, 0);
    EXPECT_EQ(MensagemDeErro([&] { Transmitir(); }),
              "O CFOP 1202 da nota é de entrada, e a Operação da nota é SAIDA. Corrija o CFOP ou a Operação antes de transmitir.");
    EXPECT_EQ(Texto(QStringLiteral("SELECT NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO = %1").arg(nota)), "0");

    // an entry whose item keeps the sale's CFOP
    Exec("UPDATE VENDAS SET OPERACAO = 'ENTRADA' WHERE CODIGO = :C", {{"C", nota}});
    Exec("UPDATE VENDAS_ITENS SET CFOP = '5102' WHERE CODIGO = :C", {{"C", nota}});
    form->EditarNota(nota);
    EXPECT_EQ(MensagemDeErro([&] { Transmitir(); }),
              "O CFOP 5102 do item 1 é de saída, e a Operação da nota é ENTRADA. Corrija o CFOP ou a Operação antes de "
              "transmitir.");

    // an item's CFOP is four digits (a dot allowed) of the CFOP table, never read as 0 and let by
    const struct {
        const char* cfop;
        const char* recusa;
    } casos[] = {
        {"5.102", "O CFOP 5102 do item 1 é de saída, e a Operação da nota é ENTRADA."},
        {"5102x", "O CFOP \"5102x\" do item 1 não é um CFOP: informe seus quatro dígitos (5102 ou 5.102)."},
        {"51.02", "O CFOP \"51.02\" do item 1 não é um CFOP"},
        {"", "O CFOP \"\" do item 1 não é um CFOP"},
        {"5100", "O CFOP 5100 do item 1 não consta da tabela de CFOP."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cfop);
        Exec("UPDATE VENDAS_ITENS SET CFOP = :F WHERE CODIGO = :C", {{"F", QString::fromUtf8(c.cfop)}, {"C", nota}});
        form->EditarNota(nota);
        const QString erro = MensagemDeErro([&] { Transmitir(); });
        EXPECT_TRUE(erro.startsWith(QString::fromUtf8(c.recusa))) << erro.toStdString();
        EXPECT_EQ(Texto(QStringLiteral("SELECT NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO = %1").arg(nota)), "0");
    }
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1) << "only the sale went";
}

// Two entry forms open on one note: A transmits (authorised, closed, posted); B's Transmit, on its
// stale copy, neither reopens the note nor posts again, and a payment changed on that copy is not
// saved. The note stays closed whatever B presses.
TEST_F(TransmitirNFeTest, DuasTelasNaMesmaNotaLancamUmaVez)
{
    auto b = std::make_unique<TFrmCadNFe>();
    b->EditarNota(100);
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    ASSERT_EQ(Movimentos(), 1);
    const auto envios = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
    for (int vez = 0; vez < 2; ++vez) {
        TTransmissaoNFe t(*b, *dm);
        t.Esperar = [](int) {};
        EXPECT_EQ(MensagemDeErro([&] { EXPECT_FALSE(t.Executar()); }), "");
        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("A NF-e 42 já foi emitida")))
            << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(Venda("STATUS"), "SIM");
        EXPECT_EQ(Movimentos(), 1);
    }
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), envios);
    // the copy B holds now is the note's: a payment changed there is refused
    b->QryVenda->Edit();
    b->QryVenda->FieldByName(QStringLiteral("ID_FORMAPAGTO")).SetAsInteger(2);
    b->btnProximoCabecalho->click();
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("pagamento e cabeçalho"))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Venda("ID_FORMAPAGTO"), "1");
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO"), 0);
}

// A note keeps the series its key encodes: a contingency note issued under series 1, transmitted
// from the list after the company moved to series 2, stays series 1, and opening or saving an
// issued note never rewrites it. A new note takes the company's series.
TEST_F(TransmitirNFeTest, SerieDaNotaEmitidaEADaChave)
{
    Exec("UPDATE VENDAS SET CLIENTE_CPFCNPJ = '11.444.777/0001-61' WHERE CODIGO = 100"); // as the form writes it
    sonda.Ligar(false);
    ASSERT_TRUE(Transmitir());
    ASSERT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    const QString chave = Venda("NFE_CHAVEACESSO");
    ASSERT_EQ(chave.mid(22, 3), "001");
    Exec("UPDATE CONFIG_EMPRESAS SET NFE_SERIE = '2'");
    CarregarParametros();
    sonda.Ligar(true);
    form = std::make_unique<TFrmCadNFe>();
    form->EditarNota(100);
    EXPECT_EQ(form->QryVenda->FieldByName(QStringLiteral("SERIE")).AsString().trimmed(), "1");
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda("NFE_CHAVEACESSO"), chave);
    EXPECT_EQ(Venda("SERIE"), "1");
    form = std::make_unique<TFrmCadNFe>();
    form->EditarNota(100);
    const int mensagens = respostas.Quantidade();
    form->btnProximoCabecalho->click();
    EXPECT_EQ(respostas.Quantidade(), mensagens) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Venda("SERIE"), "1");
    EXPECT_EQ(Movimentos(), 1);
}

// Freight and insurance typed on the note's last page: each line takes its share by its value (the
// last line the rest), in its value and in its ICMS base (LC 87/1996 art. 13 §1º II), and the totals
// are the sums the lines state. 10,00 of freight and 1,00 of insurance over lines of 25,00 and 12,50.
TEST_F(TransmitirNFeTest, FreteESeguroDigitadosNaNota)
{
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, "
         "ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ALIQ_ICMS, ID_NCM, PRC_VENDA, ATIVO) "
         "VALUES (4, 1, 'P400', 'SABAO EM BARRA', 'UN', 0, 0, 102, 99, 1, 1, 50, 18, '34011190', 12.5, 'SIM')");
    Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
         "VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (100, 2, 1, 4, 'SABAO EM BARRA', 'UN', 1, "
         "12.5, 0, 0, 12.5, '34011190', '5102', 18, 12.5, 2.25)");
    form = std::make_unique<TFrmCadNFe>();
    form->show();
    form->EditarNota(100);
    form->btnProximoCabecalho->click();
    form->btnProximoItens->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->TabFinalizar);
    const auto digitar = [&](const char* campo, const char* texto) {
        QLineEdit* e = form->findChild<QLineEdit*>(QLatin1String(campo));
        EXPECT_FALSE(e->isReadOnly()) << campo;
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QString::fromLatin1(texto));
        QTest::keyClick(e, Qt::Key_Return);
    };
    digitar("edtImposto_VLR_FRETE", "-5");
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("não pode ser negativo"))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Currency::ParseXml(Venda("COALESCE(VLR_FRETE, 0)")).ToXml(2), "0.00");
    digitar("edtImposto_VLR_FRETE", "10,00");
    digitar("edtImposto_VLR_SEGURO", "1");
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("edtImposto_TOTAL_NF"))->text(), "48,50");
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("edtImposto_ICMS_BASECALCULO"))->text(), "48,50");
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    ASSERT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    const QByteArray xml = Ler(Venda("NFE_ARQUIVO"));
    const auto item = [&](int n) {
        const int i = xml.indexOf(QStringLiteral("<det nItem=\"%1\">").arg(n).toLatin1());
        return xml.mid(i, xml.indexOf("</det>", i) - i);
    };
    for (const auto& [n, esperado] :
         {std::pair{1, "<vFrete>6.67</vFrete><vSeg>0.67</vSeg>"}, {1, "<vBC>32.34</vBC>"}, {1, "<vICMS>5.82</vICMS>"},
          {2, "<vFrete>3.33</vFrete><vSeg>0.33</vSeg>"}, {2, "<vBC>16.16</vBC>"}, {2, "<vICMS>2.91</vICMS>"}})
        EXPECT_TRUE(item(n).contains(esperado)) << n << " " << esperado << "\n" << item(n).toStdString();
    for (const char* esperado : {"<vBC>48.50</vBC><vICMS>8.73</vICMS>", "<vFrete>10.00</vFrete><vSeg>1.00</vSeg>",
                                 "<vNF>48.50</vNF>"})
        EXPECT_TRUE(xml.contains(esperado)) << esperado << "\n" << xml.toStdString();
    EXPECT_EQ(Currency::ParseXml(Venda("TOTAL_NF")).ToXml(2), "48.50");
    EXPECT_EQ(Texto("SELECT LIST(CAST(VLR_FRETE AS VARCHAR(20)) || '/' || CAST(VLR_SEGURO AS VARCHAR(20)), ' ') FROM "
                    "(SELECT VLR_FRETE, VLR_SEGURO FROM VENDAS_ITENS WHERE CODIGO = 100 ORDER BY ITEM)"),
              "6.67/0.67 3.33/0.33");
}

// Other charges ("outras despesas acessórias") typed on the note's last page, as freight is: each
// line takes its share by its value (the last line the rest), in its value and in its ICMS base
// (LC 87/1996 art. 13 §1º II "a": "seguros, juros e demais importâncias pagas, recebidas ou
// debitadas"), the totals are the sums the lines state, and a negative value is refused. 3,00 over
// lines of 25,00 and 12,50 at 18 %.
TEST_F(TransmitirNFeTest, OutrasDespesasDigitadasNaNota)
{
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, "
         "ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ALIQ_ICMS, ID_NCM, PRC_VENDA, ATIVO) "
         "VALUES (4, 1, 'P400', 'SABAO EM BARRA', 'UN', 0, 0, 102, 99, 1, 1, 50, 18, '34011190', 12.5, 'SIM')");
    Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
         "VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (100, 2, 1, 4, 'SABAO EM BARRA', 'UN', 1, "
         "12.5, 0, 0, 12.5, '34011190', '5102', 18, 12.5, 2.25)");
    form = std::make_unique<TFrmCadNFe>();
    form->show();
    form->EditarNota(100);
    form->btnProximoCabecalho->click();
    form->btnProximoItens->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->TabFinalizar);
    QLineEdit* outras = form->findChild<QLineEdit*>(QStringLiteral("edtImposto_VLR_DESPESAS_ASSESSORIAS"));
    ASSERT_NE(outras, nullptr);
    const auto digitar = [&](const char* texto) {
        EXPECT_FALSE(outras->isReadOnly());
        outras->setFocus();
        outras->selectAll();
        QTest::keyClicks(outras, QString::fromLatin1(texto));
        QTest::keyClick(outras, Qt::Key_Return);
    };
    digitar("-3");
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("não pode ser negativo"))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Currency::ParseXml(Venda("COALESCE(VLR_DESPESAS_ASSESSORIAS, 0)")).ToXml(2), "0.00");
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("edtImposto_TOTAL_NF"))->text(), "37,50");
    digitar("3,00");
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("edtImposto_TOTAL_NF"))->text(), "40,50");
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("edtImposto_ICMS_BASECALCULO"))->text(), "40,50");
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    ASSERT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    const QByteArray xml = Ler(Venda("NFE_ARQUIVO"));
    const auto item = [&](int n) {
        const int i = xml.indexOf(QStringLiteral("<det nItem=\"%1\">").arg(n).toLatin1());
        return xml.mid(i, xml.indexOf("</det>", i) - i);
    };
    for (const auto& [n, esperado] :
         {std::pair{1, "<vOutro>2.00</vOutro>"}, {1, "<vBC>27.00</vBC>"}, {1, "<vICMS>4.86</vICMS>"},
          {2, "<vOutro>1.00</vOutro>"}, {2, "<vBC>13.50</vBC>"}, {2, "<vICMS>2.43</vICMS>"}})
        EXPECT_TRUE(item(n).contains(esperado)) << n << " " << esperado << "\n" << item(n).toStdString();
    for (const char* esperado : {"<vBC>40.50</vBC><vICMS>7.29</vICMS>", "<vOutro>3.00</vOutro><vNF>40.50</vNF>"})
        EXPECT_TRUE(xml.contains(esperado)) << esperado << "\n" << xml.toStdString();
    EXPECT_EQ(Currency::ParseXml(Venda("TOTAL_NF")).ToXml(2), "40.50");
    EXPECT_EQ(Currency::ParseXml(Venda("VLR_DESPESAS_ASSESSORIAS")).ToXml(2), "3.00");
    EXPECT_EQ(Texto("SELECT LIST(CAST(VLR_OUTROS AS VARCHAR(20)), ' ') FROM "
                    "(SELECT VLR_OUTROS FROM VENDAS_ITENS WHERE CODIGO = 100 ORDER BY ITEM)"),
              "2.00 1.00");
}

// A note SEFAZ may hold (sent, 204 then 105 on the query) keeps its whole header: series, payment
// form, CFOP, purpose and freight changed in the entry form are refused, and the next transmission
// posts what was signed (cash), once.
TEST_F(TransmitirNFeTest, CabecalhoDaNotaEnviadaNaoMuda)
{
    Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (5405, 'Venda com substituicao')");
    dm->CrvNFe1->WebServices().Retorno().Esperar = [](int) {};
    {
        SefazRoteirizada roteiro(sefaz, {Lote(204)}, {}, {Situacao(105)});
        EXPECT_TRUE(MensagemDeErro([&] { Transmitir(); }).contains(QStringLiteral("ainda não informou o resultado")));
    }
    const std::pair<const char*, QVariant> mudancas[] = {
        {"ID_FORMAPAGTO", 2}, {"SERIE", QStringLiteral("2")}, {"CFOP", 5405}, {"FINALIDADE", QStringLiteral("1")},
        {"FRETE", QStringLiteral("1")}, {"VLR_FRETE", 5}};
    for (const auto& [coluna, valor] : mudancas) {
        SCOPED_TRACE(coluna);
        form = std::make_unique<TFrmCadNFe>();
        form->EditarNota(100);
        form->QryVenda->FieldByName(QLatin1String(coluna)).SetValue(valor);
        form->btnProximoCabecalho->click();
        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("A NF-e 42 foi enviada à SEFAZ")))
            << respostas.Ultimo().Texto.toStdString();
    }
    EXPECT_EQ(Venda("ID_FORMAPAGTO"), "1");
    EXPECT_EQ(Venda("SERIE"), "1");
    EXPECT_EQ(Venda("CFOP"), "5102");
    SefazRoteirizada roteiro(sefaz, {}, {}, {Situacao(100)});
    form = std::make_unique<TFrmCadNFe>();
    form->EditarNota(100);
    ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Movimentos(), 1);
    EXPECT_EQ(Texto("SELECT ESPECIE FROM CAIXA_MOVIMENTO"), "DINHEIRO");
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO"), 0);
}

// A terminal that dies after SEFAZ took the NF-e and before its answer was written (SEFAZ unreached
// from then on, as from a dead process) leaves the key recorded as sent: the list's "Pendentes
// SEFAZ" asks SEFAZ about it and writes the authorisation back; the next transmission concludes it
// without sending it again. A sale and a return alike.
TEST_F(TransmitirNFeTest, EnviadaSemRespostaResolvidaPelosPendentes)
{
    TabelaCFOPOficial();
    for (const bool devolucao : {false, true}) {
        SCOPED_TRACE(devolucao ? "return" : "sale");
        int nota = 100;
        if (devolucao) {
            nota = NotaDeDevolucao(Venda("NFE_CHAVEACESSO"), QStringLiteral("ENTRADA"), QStringLiteral("1202"),
                                   QStringLiteral("AGUA"), QStringLiteral("1"));
            ASSERT_GT(nota, 0) << respostas.Ultimo().Texto.toStdString();
        }
        const auto nf = [nota](const char* coluna) {
            return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota));
        };
        MortoAntesDaResposta(false);
        const QString chave = nf("NFE_CHAVEACESSO");
        ASSERT_EQ(chave.size(), 44);
        ASSERT_EQ(nf("STATUS"), "NAO");
        const auto envios = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4"));
        const QString digest = FakeSefaz::NFesDoLote(envios.last().mensagem).value(0).digest;
        sefaz.NoAr();
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&](const RequisicaoSefaz&) {
            return Resultado(FakeSefaz::RetConsSitNFe(chave, 100, FakeSefaz::ProtNFe(chave, 100, digest)));
        });
        const int estoque = Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1");
        const int movimentos = Movimentos();
        Pendentes();
        // the note is concluded by the settlement itself: no road a person can take is left to do it
        EXPECT_EQ(respostas.Ultimo().Texto,
                  QStringLiteral("A NF-e %1 (chave %2) autorizada pela SEFAZ (protocolo 135240000012345) e concluída: "
                                 "estoque, caixa e contas lançados.")
                      .arg(nf("NUMERO_NOTAFISCAL"), chave));
        EXPECT_EQ(Texto(QStringLiteral("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE = '%1'").arg(chave)), "AUTORIZADA");
        EXPECT_EQ(nf("NFE_SITUACAOCODIGO"), "100");
        EXPECT_EQ(nf("NFE_PROTOCOLOUSO"), "135240000012345");
        EXPECT_EQ(nf("NFE_CHAVEACESSO"), chave);
        EXPECT_EQ(nf("STATUS"), "SIM");
        // a sale takes its 2 units out and posts its cash; a return brings its unit back and posts none
        EXPECT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), estoque + (devolucao ? 1 : -2));
        EXPECT_EQ(Movimentos(), movimentos + (devolucao ? 0 : 1));
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), envios.size()) << "never sent again";
        EXPECT_TRUE(Ler(nf("NFE_ARQUIVO")).contains("<nfeProc"));
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), {});
    }
}

// A contingency note sent again and received by SEFAZ without a result (204, then 105 on the query)
// is recorded as sent before it left: the list's "Pendentes SEFAZ" asks about it and writes the
// authorisation back.
TEST_F(TransmitirNFeTest, ContingenciaReenviadaSemResultadoFicaPendente)
{
    sonda.Ligar(false);
    ASSERT_TRUE(Transmitir());
    ASSERT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    const QString chave = Venda("NFE_CHAVEACESSO");
    sonda.Ligar(true);
    dm->CrvNFe1->WebServices().Retorno().Esperar = [](int) {};
    {
        SefazRoteirizada roteiro(sefaz, {Lote(204)}, {}, {Situacao(105)});
        form->EditarNota(100);
        EXPECT_TRUE(MensagemDeErro([&] { Transmitir(); }).contains(QStringLiteral("ainda não informou o resultado")));
    }
    EXPECT_EQ(Texto(QStringLiteral("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE = '%1'").arg(chave)), "ENVIADA");
    SefazRoteirizada roteiro(sefaz, {}, {}, {Situacao(100)});
    Pendentes();
    EXPECT_EQ(respostas.Ultimo().Texto,
              QStringLiteral("A NF-e 42 (chave %1) autorizada pela SEFAZ (protocolo 135240000012345) e concluída: estoque, "
                             "caixa e contas lançados.")
                  .arg(chave));
    EXPECT_EQ(Texto(QStringLiteral("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE = '%1'").arg(chave)), "AUTORIZADA");
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda("STATUS"), "SIM");
    // closed in contingency already: its postings and stock stay once
    EXPECT_EQ(Movimentos(), 1);
    EXPECT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), 48);
}

// A note issued in contingency goes by itself once SEFAZ answers again: the NF-e list's timer runs
// the settling road with no one pressing Transmit nor "Pendentes SEFAZ", never inside an act nor
// over a question, and says nothing in a dialog. SEFAZ still off the air, the note keeps waiting.
TEST_F(TransmitirNFeTest, ContingenciaEnviadaSozinhaQuandoASefazVolta)
{
    sefaz.ForaDoAr();
    ASSERT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
    ASSERT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    const QString chave = Venda("NFE_CHAVEACESSO");
    const auto estado = [&chave] { return Texto(QStringLiteral("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE = '%1'").arg(chave)); };
    form.reset();
    TFrmNotaFiscal lista;
    AbrirListaSemInternet(lista);
    ASSERT_TRUE(lista.TimerEnvioSefaz->isActive());
    EXPECT_EQ(lista.TimerEnvioSefaz->interval(), 60000);
    respostas.Limpar();
    // the timer's turn, as its timeout runs it
    const auto vez = [&lista] { QMetaObject::invokeMethod(lista.TimerEnvioSefaz, "timeout"); };

    // still off the air: nothing authorised, the note stays signed for the next turn
    vez();
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    EXPECT_EQ(estado(), "ASSINADA");

    sefaz.NoAr();
    // inside an act, or over an open question, the turn does nothing
    {
        const TAtoEmCurso ato = IniciarAto(TAto::AlteracaoNFe);
        ASSERT_TRUE(ato);
        vez();
    }
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    {
        QDialog pergunta(&lista);
        pergunta.setWindowModality(Qt::ApplicationModal);
        pergunta.show();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeModalWidget(), &pergunta);
        vez();
    }
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    // a person typing in the list's search is not interrupted either
    QTest::keyClick(lista.edtLoc, Qt::Key_A);
    vez();
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    // the screen still for half an interval since
    lista.edtLoc->clear();
    lista.TimerEnvioSefaz->stop();
    lista.TimerEnvioSefaz->setInterval(0);

    const int envios = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
    respostas.Limpar();
    vez();
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), envios + 1);
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda("NFE_TRANSMITIDO"), "SIM");
    EXPECT_EQ(Venda("NFE_PROTOCOLOUSO"), "135240000012345");
    EXPECT_EQ(estado(), "AUTORIZADA");
    EXPECT_TRUE(Ler(Venda("NFE_ARQUIVO")).contains("<nfeProc"));
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    // posted once, when it was issued in contingency
    EXPECT_EQ(Movimentos(), 1);
    EXPECT_EQ(lista.btnPendentes->text(), "Pendentes SEFAZ");
}

// A note sent, SEFAZ authorising it and the terminal killed before the answer was written: what
// was committed is the key recorded as sent. The list's "Pendentes SEFAZ" finds it authorised and
// concludes it there and then, as its answer would have: closed, stock out, cash posted, order
// invoiced, once however often it is pressed again.
TEST_F(TransmitirNFeTest, AutorizadaAchadaPelosPendentesEConcluida)
{
    MortoAntesDaResposta();
    const QString chave = Venda("NFE_CHAVEACESSO");
    ASSERT_EQ(Texto(QStringLiteral("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE = '%1'").arg(chave)), "ENVIADA");
    ASSERT_EQ(Venda("STATUS"), "NAO");
    ASSERT_EQ(Movimentos(), 0);
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        SefazRoteirizada roteiro(sefaz, {}, {}, vez == 1 ? QList<Roteiro>{Situacao(100)} : QList<Roteiro>{});
        Pendentes();
        EXPECT_EQ(respostas.Ultimo().Texto,
                  vez == 1 ? QStringLiteral("A NF-e 42 (chave %1) autorizada pela SEFAZ (protocolo 135240000012345) e "
                                            "concluída: estoque, caixa e contas lançados.")
                                 .arg(chave)
                           : QStringLiteral("Não há NF-e pendente na SEFAZ."));
        EXPECT_EQ(Texto(QStringLiteral("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE = '%1'").arg(chave)), "AUTORIZADA");
        EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
        EXPECT_EQ(Venda("NFE_TRANSMITIDO"), "SIM");
        EXPECT_EQ(Venda("STATUS"), "SIM");
        EXPECT_EQ(Venda("ESTOQUE_PROCESSADO"), "SAIDA");
        EXPECT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), 48);
        EXPECT_EQ(Texto("SELECT LIST(ESPECIE || ':' || CAST(VLR_CREDITO AS VARCHAR(20))) FROM CAIXA_MOVIMENTO"),
                  "DINHEIRO:25.00");
        EXPECT_EQ(Texto("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = 7"), "FATURADO");
    }
}

// The money of a note the settlement finds authorised is what its own user took: whoever presses
// "Pendentes SEFAZ" (another user, his register open here), it goes to the register the note was
// entered on, under the note's user, and never to his.
TEST_F(TransmitirNFeTest, AutorizadaAchadaPelosPendentesLancaNoCaixaDaNota)
{
    ExecComoDono("UPDATE VENDAS SET ID_USUARIO = 3 WHERE CODIGO = 100");
    const int caixaDaNota = Numero("SELECT ID FROM CAIXA WHERE ID_USUARIO = 3");
    MortoAntesDaResposta();
    ASSERT_EQ(Numero("SELECT ID_CAIXA FROM VENDAS WHERE CODIGO = 100"), caixaDaNota);
    Usuario->SetID(9);
    Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
         "VALUES (1, 9, 'TERMINAL-NFE', 'ABERTO', CURRENT_TIMESTAMP)");
    SefazRoteirizada roteiro(sefaz, {}, {}, {Situacao(100)});
    Pendentes();
    QStringList ditos;
    for (const TDialogo& d : respostas.Dialogos())
        ditos << d.Texto;
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("concluída"))) << ditos.join(" / ").toStdString();
    EXPECT_EQ(Texto("SELECT LIST(ID_CAIXA || ':' || ID_USUARIO || ':' || TRIM(NOME_TERMINAL) || ':' || "
                    "CAST(VLR_CREDITO AS VARCHAR(20))) FROM CAIXA_MOVIMENTO"),
              QStringLiteral("%1:3:TERMINAL-NFE:25.00").arg(caixaDaNota));
}

// The PIX of a note the list's "Pendentes SEFAZ" finds authorised goes to the PIX account the
// company has when the button is pressed: the owner moved it to another account on another
// computer after the list was opened here.
TEST_F(TransmitirNFeTest, PixDaAutorizadaAchadaPelosPendentesVaiParaAContaDaHora)
{
    Exec("UPDATE OR INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO) VALUES (11, 1, '341') MATCHING (CODIGO)");
    Exec("UPDATE VENDAS SET ID_FORMAPAGTO = 2 WHERE CODIGO = 100");
    form->EditarNota(100);
    MortoAntesDaResposta();
    ASSERT_EQ(Venda("STATUS"), "NAO");
    ASSERT_EQ(Numero("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO"), 0);
    TFrmNotaFiscal lista;
    AbrirListaSemInternet(lista);
    Exec("UPDATE CONFIG_EMPRESAS SET PIX_IDBANCO = 11 WHERE EMPRESA = 1");
    SefazRoteirizada roteiro(sefaz, {}, {}, {Situacao(100)});
    respostas.Limpar();
    lista.btnPendentes->click();
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("concluída"))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Venda("STATUS"), "SIM");
    EXPECT_EQ(Texto("SELECT LIST(CTA_CORRENTE || ':' || CAST(VLR_CREDITO AS VARCHAR(20))) FROM CONTA_CORRENTE_MOVIMENTO"),
              "11:25.00");
}

// A note paid by PIX whose answers were both lost: "Pendentes SEFAZ" finds it authorised and books
// its PIX, then finds its cancellation registered and takes that PIX back out of the same account.
TEST_F(TransmitirNFeTest, PixDaNotaAchadaPelosPendentesEstornadoPeloCancelamentoAchado)
{
    ExecComoDono("UPDATE VENDAS SET TIPO_NF = 'NFE', ID_FORMAPAGTO = 2 WHERE CODIGO = 100");
    form->EditarNota(100);
    MortoAntesDaResposta();
    SefazRoteirizada roteiro(sefaz, {}, {}, {Situacao(100), Situacao(100), Situacao(101)});
    const auto semRoteiro = qScopeGuard([&] {
        for (const char* servico : {"NFeAutorizacao4", "NFeRetAutorizacao4", "NFeConsultaProtocolo4"})
            sefaz.DefinirTratador(QLatin1String(servico), {});
    });
    TFrmNotaFiscal lista;
    AbrirListaSemInternet(lista);
    lista.btnPendentes->click();
    ASSERT_EQ(Venda("STATUS"), "SIM") << respostas.Ultimo().Texto.toStdString();
    const QString livro = QStringLiteral("SELECT LIST(CTA_CORRENTE || ':' || TRIM(DOCUMENTO) || ':' || "
                                         "CAST(VLR_CREDITO - VLR_DEBITO AS VARCHAR(20)), ' ') FROM "
                                         "(SELECT * FROM CONTA_CORRENTE_MOVIMENTO ORDER BY CODIGO)");
    ASSERT_EQ(Texto(livro), "9:42:25.00");
    sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"), ConexaoFechadaSemResposta());
    respostas.Limpar();
    {
        VigiaModal vigia;
        vigia.QuandoAbrir<TFrmNFeCancelar>([](TFrmNFeCancelar* d) {
            d->dbMemoJustificar->setPlainText(QStringLiteral("Venda desfeita pelo cliente"));
            d->BtnOk->click();
        });
        vigia.QuandoAbrir<TFrmNotaFiscalSituacaoSEFAZ>([](TFrmNotaFiscalSituacaoSEFAZ* j) { j->BtnSair->click(); });
        lista.TabSet1->setCurrentIndex(1);
        lista.AjustarBotoes();
        lista.Pesquisar();
        ASSERT_TRUE(lista.QryVenda->Locate(QStringLiteral("CODIGO"), {100}));
        QTest::keyClick(lista.edtLoc, Qt::Key_F4);
    }
    ASSERT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("a resposta não chegou"))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Texto(livro), "9:42:25.00");
    respostas.Limpar();
    lista.btnPendentes->click();
    ASSERT_EQ(Venda("OPERACAO"), "CANCELADA") << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Texto(livro), "9:42:25.00 9:42:-25.00");
}

// The note's register closed meanwhile (its closing counted without this money) and its user has
// none open: the authorisation is concluded all the same (status, stock), and its money goes to the
// open register of whoever settles it.
TEST_F(TransmitirNFeTest, AutorizadaAchadaPelosPendentesComOCaixaDaNotaFechado)
{
    ExecComoDono("UPDATE VENDAS SET ID_USUARIO = 3 WHERE CODIGO = 100");
    MortoAntesDaResposta();
    const QString chave = Venda("NFE_CHAVEACESSO");
    Exec("UPDATE CAIXA SET STATUS = 'FECHADO', DATA_FECHA_CAIXA = CURRENT_TIMESTAMP WHERE ID_USUARIO = 3");
    Usuario->SetID(9);
    Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
         "VALUES (1, 9, 'TERMINAL-NFE', 'ABERTO', CURRENT_TIMESTAMP)");
    const int aberto = Numero("SELECT ID FROM CAIXA WHERE ID_USUARIO = 9 AND STATUS = 'ABERTO'");
    SefazRoteirizada roteiro(sefaz, {}, {}, {Situacao(100)});
    Pendentes();
    EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("e concluída: estoque, caixa e contas lançados.")))
        << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Texto(QStringLiteral("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE = '%1'").arg(chave)), "AUTORIZADA");
    EXPECT_EQ(Venda("STATUS"), "SIM");
    EXPECT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), 48);
    EXPECT_EQ(Texto("SELECT LIST(ID_CAIXA || ':' || ID_USUARIO || ':' || TRIM(NOME_TERMINAL) || ':' || EFETIVADO || ':' || "
                    "CAST(VLR_CREDITO AS VARCHAR(20))) FROM CAIXA_MOVIMENTO"),
              QStringLiteral("%1:9:TERMINAL-NFE:SIM:25.00").arg(aberto));
}

// With no register open anywhere to take it, the note is concluded all the same and its money waits
// in no register, said in the message; the next "Pendentes SEFAZ" made with a register open posts
// it there, once.
TEST_F(TransmitirNFeTest, AutorizadaAchadaPelosPendentesSemCaixaAbertoGuardaODinheiro)
{
    ExecComoDono("UPDATE VENDAS SET ID_USUARIO = 3 WHERE CODIGO = 100");
    MortoAntesDaResposta();
    const QString chave = Venda("NFE_CHAVEACESSO");
    Exec("UPDATE CAIXA SET STATUS = 'FECHADO', DATA_FECHA_CAIXA = CURRENT_TIMESTAMP WHERE ID_USUARIO = 3");
    Usuario->SetID(9);
    const auto movimentos = [] {
        return Texto("SELECT LIST(ID_CAIXA || ':' || ID_USUARIO || ':' || EFETIVADO || ':' || CAST(VLR_CREDITO AS VARCHAR(20))) "
                     "FROM CAIXA_MOVIMENTO");
    };
    {
        SefazRoteirizada roteiro(sefaz, {}, {}, {Situacao(100)});
        Pendentes();
    }
    QStringList ditos;
    for (const TDialogo& d : respostas.Dialogos())
        ditos << d.Texto;
    EXPECT_TRUE(ditos.join(" / ").contains(QStringLiteral("concluída: estoque e contas lançados. O caixa dela está fechado")))
        << ditos.join(" / ").toStdString();
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("aguarda um caixa aberto"))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Texto(QStringLiteral("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE = '%1'").arg(chave)), "AUTORIZADA");
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda("STATUS"), "SIM");
    EXPECT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), 48);
    EXPECT_EQ(movimentos(), "0:3:NAO:25.00");
    // pressed again with still no register open: it keeps waiting, and says so
    Pendentes();
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("aguarda um caixa aberto"))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(movimentos(), "0:3:NAO:25.00");

    Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
         "VALUES (1, 9, 'TERMINAL-NFE', 'ABERTO', CURRENT_TIMESTAMP)");
    const int aberto = Numero("SELECT ID FROM CAIXA WHERE ID_USUARIO = 9 AND STATUS = 'ABERTO'");
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        Pendentes();
        EXPECT_EQ(movimentos(), QStringLiteral("%1:9:SIM:25.00").arg(aberto));
    }
    EXPECT_EQ(Venda("STATUS"), "SIM");
}

// The money of a note settled with no register open, the note then cancelled from the list: while
// the money waits, or after a press of "Pendentes SEFAZ" posted it, or with the cancellation's
// answer lost and found by "Pendentes SEFAZ". No register is debited for money it never got, money
// that waited never reaches one afterwards, and money posted goes back out of the register it
// reached. Stock comes back either way. The books are read per register.
void TransmitirNFeTest::CancelarComODinheiroSemCaixa(Cancelamento caso)
{
    const bool lancadoAntes = caso == Cancelamento::DepoisDeLancado;
    ExecComoDono("UPDATE VENDAS SET ID_USUARIO = 3, TIPO_NF = 'NFE' WHERE CODIGO = 100");
    MortoAntesDaResposta();
    Exec("UPDATE CAIXA SET STATUS = 'FECHADO', DATA_FECHA_CAIXA = CURRENT_TIMESTAMP WHERE ID_USUARIO = 3");
    const int fechado = Numero("SELECT ID FROM CAIXA WHERE ID_USUARIO = 3");
    Usuario->SetID(9);
    // the key found authorised, asked again before the cancellation, then cancelled (asked after the
    // cancellation, or by "Pendentes SEFAZ" when its answer was lost)
    SefazRoteirizada roteiro(sefaz, {}, {}, {Situacao(100), Situacao(100), Situacao(101)});
    const auto semRoteiro = qScopeGuard([&] {
        for (const char* servico : {"NFeAutorizacao4", "NFeRetAutorizacao4", "NFeConsultaProtocolo4"})
            sefaz.DefinirTratador(QLatin1String(servico), {});
    });
    // user 9's list, opened with SEFAZ out of reach: its "Pendentes SEFAZ" concludes the note
    // with no register open anywhere, so its money waits
    TFrmNotaFiscal lista;
    AbrirListaSemInternet(lista);
    lista.btnPendentes->click();
    ASSERT_EQ(Venda("STATUS"), "SIM");
    ASSERT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), 48);
    ASSERT_EQ(Texto("SELECT LIST(ID_CAIXA || ':' || EFETIVADO || ':' || CAST(VLR_CREDITO AS VARCHAR(20))) FROM CAIXA_MOVIMENTO"),
              "0:NAO:25.00");
    // he opens his register (cancelling asks for one) and, in one case, presses the button again
    Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
         "VALUES (1, 9, 'TERMINAL-NFE', 'ABERTO', CURRENT_TIMESTAMP)");
    const int aberto = Numero("SELECT ID FROM CAIXA WHERE ID_USUARIO = 9 AND STATUS = 'ABERTO'");
    if (lancadoAntes) {
        lista.btnPendentes->click();
        ASSERT_EQ(Texto("SELECT LIST(ID_CAIXA || ':' || EFETIVADO) FROM CAIXA_MOVIMENTO"), QStringLiteral("%1:SIM").arg(aberto));
    }

    if (caso == Cancelamento::AguardandoPelosPendentes)
        sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"), ConexaoFechadaSemResposta());
    else
        sefaz.RegistrarEventos();
    respostas.Limpar();
    {
        VigiaModal vigia;
        vigia.QuandoAbrir<TFrmNFeCancelar>([](TFrmNFeCancelar* d) {
            d->dbMemoJustificar->setPlainText(QStringLiteral("Venda desfeita pelo cliente"));
            d->BtnOk->click();
        });
        vigia.QuandoAbrir<TFrmNotaFiscalSituacaoSEFAZ>([](TFrmNotaFiscalSituacaoSEFAZ* j) { j->BtnSair->click(); });
        lista.TabSet1->setCurrentIndex(1);
        lista.AjustarBotoes();
        lista.Pesquisar();
        ASSERT_TRUE(lista.QryVenda->Locate(QStringLiteral("CODIGO"), {100}));
        QTest::keyClick(lista.edtLoc, Qt::Key_F4);
    }
    if (caso == Cancelamento::AguardandoPelosPendentes) {
        ASSERT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("a resposta não chegou"))) << respostas.Ultimo().Texto.toStdString();
        ASSERT_EQ(Venda("OPERACAO"), "SAIDA");
        lista.btnPendentes->click();
    }
    QStringList ditos;
    for (const TDialogo& d : respostas.Dialogos())
        ditos << d.Texto;
    ASSERT_EQ(Venda("OPERACAO"), "CANCELADA") << ditos.join(" / ").toStdString();
    EXPECT_EQ(Numero("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"), 50);
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 100"), 0);
    // the books per register, as the cancellation left them and after another press of the button
    // (nothing of a cancelled note is posted then): what each holds of the note, and its balance
    const auto livro = [](int caixa) {
        return Texto(QStringLiteral("SELECT LIST(DC || ':' || CAST(VLR_CREDITO - VLR_DEBITO AS VARCHAR(20)), ' ') "
                                    "FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = %1 AND ID_VENDA = 100")
                         .arg(caixa));
    };
    const auto saldo = [](int caixa) {
        return Texto(QStringLiteral("SELECT CAST(COALESCE(SUM(VLR_CREDITO - VLR_DEBITO), 0) AS VARCHAR(20)) "
                                    "FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = %1")
                         .arg(caixa));
    };
    for (const bool outraVez : {false, true}) {
        SCOPED_TRACE(outraVez ? "after another press" : "after the cancellation");
        if (outraVez)
            lista.btnPendentes->click();
        EXPECT_EQ(livro(aberto), lancadoAntes ? "CREDITO:25.00 DEBITO:-25.00" : "");
        EXPECT_EQ(saldo(aberto), "0.00");
        EXPECT_EQ(livro(fechado), "");
        EXPECT_EQ(livro(0), "") << "no register 0 either";
        EXPECT_EQ(Numero("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE EFETIVADO = 'NAO'"), 0) << "nothing left waiting";
        EXPECT_EQ(Numero("SELECT COUNT(*) FROM CAIXA_MOVIMENTO"), lancadoAntes ? 2 : 0);
    }
}

TEST_F(TransmitirNFeTest, CanceladaComODinheiroAguardandoCaixaNaoMexeEmCaixaAlgum)
{
    CancelarComODinheiroSemCaixa(Cancelamento::Aguardando);
}

TEST_F(TransmitirNFeTest, CanceladaPelosPendentesComODinheiroAguardandoCaixaNaoMexeEmCaixaAlgum)
{
    CancelarComODinheiroSemCaixa(Cancelamento::AguardandoPelosPendentes);
}

TEST_F(TransmitirNFeTest, CanceladaDepoisDeLancadoOEstornoSaiDoCaixaQueORecebeu)
{
    CancelarComODinheiroSemCaixa(Cancelamento::DepoisDeLancado);
}

// A send another terminal recorded may still be on its way: this terminal's "Pendentes SEFAZ",
// told by SEFAZ it does not know the key (217), leaves it sent while that terminal is attached;
// once it is gone, the same answer returns the key to signed.
TEST_F(TransmitirNFeTest, EnvioDeOutroTerminalNaoVoltaAAssinadaPeloAquiConsultado)
{
    MortoAntesDaResposta();
    const QString chave = Venda("NFE_CHAVEACESSO");
    const QString arquivo = Banco().Arquivo();
    std::atomic<bool> enviado{false}, encerrar{false};
    // the other terminal sends the key again and waits for its answer
    QThread* outro = QThread::create([&] {
        TCrvConexao c;
        AbrirComoOutroTerminal(c, arquivo);
        {
            TCrvQuery marca(&c); // the key's owner's mark, as the send sets it
            marca.SetSQL(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_CHAVE_' || CAST(:K AS VARCHAR(60)), "
                                        "'1') FROM RDB$DATABASE"));
            marca.ParamByName(QStringLiteral("K")).SetAsString(chave);
            marca.Open();
        }
        c.ExecSQL(QStringLiteral("UPDATE NFE_CHAVES SET ENVIO_CONEXAO = CURRENT_CONNECTION, TENTATIVA = CURRENT_TIMESTAMP "
                                 "WHERE CHAVE = :K AND ESTADO = 'ENVIADA'"),
                  {{QStringLiteral("K"), chave}});
        c.Commit();
        enviado = true;
        while (!encerrar)
            QThread::msleep(5);
        c.Close();
    });
    outro->start();
    while (!enviado)
        QThread::msleep(5);
    const auto disse = [&](const QString& trecho) {
        for (const auto& d : respostas.Dialogos())
            if (d.Texto.contains(trecho))
                return true;
        return false;
    };
    const auto pendentes = [&] {
        SefazRoteirizada roteiro(sefaz, {}, {}, {Situacao(217)});
        Pendentes();
        return Texto(QStringLiteral("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE = '%1'").arg(chave));
    };
    EXPECT_EQ(pendentes(), "ENVIADA");
    EXPECT_TRUE(disse(QStringLiteral("continua pendente")));
    encerrar = true;
    outro->wait();
    delete outro;
    EXPECT_EQ(pendentes(), "ASSINADA");
    EXPECT_TRUE(disse(QStringLiteral("não chegou à SEFAZ")));
}

// An entry form left holding a note of company 1 while the session moved to company 2: its F3 reads
// the note again in the session's company and finds none there. It stops saying so; it never saves
// the empty form as a new note of company 2.
TEST_F(TransmitirNFeTest, NotaDeOutraEmpresaNaoViraNotaNova)
{
    sonda.Ligar(false);
    ASSERT_TRUE(Transmitir());
    ASSERT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    sonda.Ligar(true);
    Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, END_NUMERO, "
         "EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, REGIME_TRIB, "
         "NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, NFE_SEQUENCIA, FK_CONTADOR, INSC_MUNICIPAL, "
         "NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, PIX_IDBANCO) SELECT 2, 'OUTRA EMPRESA SA', 'Loja Dois', "
         "CNPJ, INSC_ESTADUAL, END_ENDERECO, END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, "
         "END_IDPAIS, END_NOMEPAIS, REGIME_TRIB, NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, 0, FK_CONTADOR, "
         "INSC_MUNICIPAL, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, PIX_IDBANCO FROM CONFIG_EMPRESAS "
         "WHERE EMPRESA = 1");
    Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
         "VALUES (2, :U, :T, 'ABERTO', CURRENT_TIMESTAMP)",
         {{"U", Usuario->ID()}, {"T", BaseDados->NomeTerminal}});
    form->EditarNota(100);
    Sistema->SetEmpresa(2);
    CarregarParametros();
    respostas.Limpar();
    QString erro;
    {
        TTransmissaoNFe t(*form, *dm);
        t.Esperar = [](int) {};
        erro = MensagemDeErro([&] { EXPECT_FALSE(t.Executar()); });
    }
    Sistema->SetEmpresa(1);
    CarregarParametros();
    EXPECT_EQ(erro, QString());
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM VENDAS"), 1);
    EXPECT_EQ(Numero("SELECT COUNT(*) FROM VENDAS WHERE EMPRESA = 2"), 0);
    EXPECT_EQ(Venda("NFE_SITUACAOCODIGO"), "7");
    EXPECT_EQ(Venda("EMPRESA"), "1");
    ASSERT_GE(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto, QStringLiteral("Esta NF-e é da empresa 1, não da empresa em uso; nada foi feito. "
                                                       "Entre na empresa 1 para transmiti-la."));
}

// What the owner corrects on another computer after this one logged in (the IE, the address, a move
// to series 2) is what the next note states: the act reads the company's row, not the login's copy.
TEST_F(TransmitirNFeTest, EmitenteESerieDaEmpresaComoEstaoNaHora)
{
    Exec("UPDATE CONFIG_EMPRESAS SET INSC_ESTADUAL = '123456785119', END_ENDERECO = 'RUA DAS PALMEIRAS', "
         "END_NUMERO = '250', NFE_SERIE = '2' WHERE EMPRESA = 1");
    ASSERT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
    const QString chave = Venda("NFE_CHAVEACESSO");
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(chave.mid(22, 3), "002");
    EXPECT_EQ(Venda("SERIE"), "2");
    const QByteArray xml = Ler(Venda("NFE_ARQUIVO"));
    EXPECT_TRUE(xml.contains("<serie>2</serie>")) << xml.left(1500).toStdString();
    const qsizetype inicio = xml.indexOf("<emit>");
    ASSERT_GE(inicio, 0);
    const QByteArray emitente = xml.mid(inicio, xml.indexOf("</emit>") - inicio);
    EXPECT_TRUE(emitente.contains("<IE>123456785119</IE>")) << emitente.toStdString();
    EXPECT_TRUE(emitente.contains("<xLgr>RUA DAS PALMEIRAS</xLgr>")) << emitente.toStdString();
    EXPECT_TRUE(emitente.contains("<nro>250</nro>")) << emitente.toStdString();
}

#include <algorithm>

#include <QComboBox>
#include <QDirIterator>
#include <QSemaphore>
#include <QThread>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QScopeGuard>

#include "fiscal_services/ComponenteNaSefaz.h"
#include "CatalogoAtos.h"
#include "Classe.Parametros.h"
#include "CrvTimeZone.h"
#include "MarcaAto.h"
#include "DestinoDocumento.h"
#include "NFCeAcoes.h"
#include "NFCeManutencao.h"
#include "PDVFixture.h"
#include "component/CrvNFeNotasFiscais.h"
#include "support/FakeSmtp.h"
#include "support/GTestQt.h"
#include "support/TelaTeste.h"
#include "support/TestEnv.h"
#include "support/ZonaDaMaquina.h"
#include "uManutencaoNFCePDV.h"
#include "uModuloNFe.h"
#include "uNFCe.h"
#include "uNFCeDialogos.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"

namespace caravo::test {
namespace {

const char* kJustificativa = "CLIENTE DESISTIU DA COMPRA";

// A sale of the terminal with an NFC-e authorized by the fake SEFAZ: two products, paid with cash,
// a card and store credit, each booked on the register as the sale conclusion books them.
class NFCeTest : public PDVTest
{
protected:
    void SetUp() override
    {
        PDVTest::SetUp();
        ArquivosDeAmostra(); // every row points at a copy of one reference document
        Exec("DELETE FROM CAIXA_MOVIMENTO WHERE ID_VENDA > 0");
        // no mail to the accountant unless the test asks for it (one test turns it on)
        Exec("UPDATE CONFIG_EMPRESAS SET SATNFCE='NFCE', CNPJ='11222333000181', EMAIL_ENVIA_XML='NAO'");
        CarregarParametros();
        CertificadoEmArquivo();
        PrepararComponenteNaSefaz(nfe, sefaz);
        TConfiguracoesNFe& c = nfe.Configuracoes();
        c.Geral().SetModeloDF(moNFCe);
        c.Arquivos().PathNFe = NovaPastaTemporaria(QStringLiteral("nfce"));
        c.Arquivos().PathInu = NovaPastaTemporaria(QStringLiteral("inu"));
        c.Arquivos().PathEvento = NovaPastaTemporaria(QStringLiteral("eventos"));
        c.Geral().SetIdCSC(QStringLiteral("1"));
        c.Geral().SetCSC(QStringLiteral("0123456789"));
        nfe.WebServices().Retorno().Esperar = [](int) {};
        anterior = ComponenteNFCeRetaguarda;
        ComponenteNFCeRetaguarda = [this]() -> TCrvNFe& { return nfe; };
        caixa = CaixaAbertoUsuario();
        // The internet probe asks the fake SEFAZ, never a host outside.
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(sefaz.Porta()));
    }
    void TearDown() override
    {
        ComponenteNFCeRetaguarda = anterior;
        consulta.reset();
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
        PDVTest::TearDown();
    }

    // A document of number `numero` written to a file; authorized when `autorizar`.
    QString Documento(int numero, bool autorizar)
    {
        nfe.NotasFiscais().Clear();
        NotaFiscal& n = NotaDeReferencia(nfe, numero, QStringLiteral("nfce65_v400_homologacao.xml"));
        // the reference NFC-e's totals count one of its two lines (5,00 of 6,50): SEFAZ refuses
        // that (564), so the document states the sum; its consumer is marked contributor with no
        // IE, which SEFAZ refuses too, so the document's is a non-contributor, as the counter's are
        n.NFe().Dest.indIEDest = inNaoContribuinte;
        n.NFe().Total.ICMSTot.vProd = n.NFe().Total.ICMSTot.vNF = Currency::ParseXml(u"6.50");
        n.NFe().pag[0].vPag = Currency::ParseXml(u"6.50");
        n.GerarXML();
        n.Assinar();
        const QString arquivo = n.CalcularNomeArquivoCompleto();
        n.GravarXML(arquivo);
        if (autorizar) {
            sefaz.AutorizarLotes();
            EXPECT_TRUE(nfe.Enviar(QStringLiteral("1"), false, true, false));
        }
        chave = n.NumID();
        nfe.NotasFiscais().Clear();
        return arquivo;
    }

    // The sale row of NFC-e `numero` (transmitted 'SIM', or 'OFFLINE' when not authorized).
    int Venda(int numero, bool autorizar = true, const char* tipo = "NFCE")
    {
        const QString arquivo = Documento(numero, autorizar);
        Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, DATA_ENTRADASAIDA, ID_CLIENTE, NUMERO_NOTAFISCAL, SERIE, MODELO, TIPO_NF, "
             "STATUS, NOME_TERMINAL, ID_USUARIO, ID_CAIXA, NFE_TRANSMITIDO, NFE_SITUACAOCODIGO, NFE_CHAVEACESSO, NFE_ARQUIVO, "
             "NFE_PROTOCOLOUSO, TOTAL_NF, VALORDINHEIRO, VALORCARTAOCREDITO, VALORPRAZO, QTDE_PRODUTOS, VALOR_PRODUTOS) VALUES "
             "(1, CURRENT_DATE, CURRENT_DATE, 2, :N, '1', '65', :T, 'SIM', 'PDV01', 1, :C, :TR, :S, :K, :A, '135240000012345', "
             "60, 20, 20, 20, 3, 60)",
             {{"N", numero}, {"T", tipo}, {"C", caixa}, {"TR", autorizar ? "SIM" : "OFFLINE"}, {"S", autorizar ? "100" : "0"},
              {"K", chave}, {"A", arquivo}});
        const int codigo = Abrir("SELECT MAX(CODIGO) FROM VENDAS")->Fields(0).AsInteger();
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_TOTAL, STATUS, UND, "
             "CODIGOBARRA, BALANCA) VALUES (:V, 1, 1, 1, 2, 3.50, 7, 'A', 'UN', '7891000100103', 'NAO')",
             {{"V", codigo}});
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_TOTAL, STATUS, UND, "
             "BALANCA) VALUES (:V, 1, 2, 4, 1.25, 40, 50, 'A', 'KG', 'SIM')",
             {{"V", codigo}});
        Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 2 WHERE CODIGO = 1");
        Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1.25 WHERE CODIGO = 4");
        Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, NOTAFISCAL, DOCUMENTO, VENCIMENTO, VALOR, ESPECIE, QUITADO) "
             "VALUES (1, :V, :V, '1/1', CURRENT_DATE + 30, 20, 'CREDITOLOJA', 'NAO')",
             {{"V", codigo}});
        Exec("INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, VALOR, ESPECIE, QUITADO) VALUES (1, :V, 20, 'CARTAO CREDITO', 'NAO')",
             {{"V", codigo}});
        // the sale's conclusion books its cash, under a mark naming the sale
        const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", 1, nullptr, codigo);
        for (const char* especie : {"DINHEIRO", "C-CREDITO", "PRAZO"})
            GravarMovimentoCaixa(codigo, numero, 2, QStringLiteral("PDV01"), 1, Currency(), M("20"), QString::fromLatin1(especie),
                                 QStringLiteral("SIM"), QStringLiteral("VENDA"), QStringLiteral("CREDITO"),
                                 QStringLiteral("VENDA"), 0, caixa, 0);
        return codigo;
    }

    static QString Campo(int venda, const char* coluna)
    {
        return Abrir(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO=:V").arg(QString::fromLatin1(coluna)), {{"V", venda}})
            ->Fields(0)
            .AsString()
            .trimmed();
    }
    static int Contar(const QString& sql, int venda)
    {
        return Abrir(sql, {{"V", venda}})->Fields(0).AsInteger();
    }
    // Credits minus debits of the register per kind booked for the sale.
    static QMap<QString, Currency> SaldoPorEspecie(int venda)
    {
        QMap<QString, Currency> m;
        TQueryPtr q = Abrir("SELECT ESPECIE, SUM(VLR_CREDITO - VLR_DEBITO) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V GROUP BY 1",
                            {{"V", venda}});
        for (q->First(); !q->Eof(); q->Next())
            m[q->Fields(0).AsString().trimmed()] = q->Fields(1).AsCurrency();
        return m;
    }

    // The back-office screen, shown, with its list on the tab `aba`.
    TFrmConsultaNFCe& Consulta(int aba = 0)
    {
        if (!consulta) {
            consulta = std::make_unique<TFrmConsultaNFCe>();
            consulta->show();
            QApplication::processEvents();
        }
        consulta->TabSet1->setCurrentIndex(aba);
        consulta->Pesquisar();
        return *consulta;
    }
    void Tecla(int tecla) { TeclaFormulario(consulta.get(), tecla); }

    // Answers the justification dialog with `texto` (then the question with `sim`).
    void Justificar(const QString& texto)
    {
        vigia.QuandoAbrir<TFrmNFCeCancelar>([texto](TFrmNFCeCancelar* d) {
            d->dbMemoJustificar->setPlainText(texto);
            d->btnOk->click();
        });
    }
    // Keeps the status window's text and closes it.
    void LerSituacao()
    {
        vigia.QuandoAbrir<TFrmInformacaoNFCe>([this](TFrmInformacaoNFCe* d) {
            situacao = d->MemoDados->toPlainText();
            d->BitBtn1->click();
        });
    }

    FakeSefaz sefaz;
    TCrvNFe nfe;
    QString chave;
    int caixa = 0;
    QString situacao;
    VigiaModal vigia;
    std::unique_ptr<TFrmConsultaNFCe> consulta;
    std::function<TCrvNFe&()> anterior;
};

// The offline warning of the list counts the session's company only, and notes issued before
// today only (today's are within their 24 hours).
TEST_F(NFCeTest, AvisoDeNFCeOfflineSoDaEmpresa)
{
    auto avisos = [this] {
        int n = 0;
        for (const TDialogo& d : respostas->Dialogos())
            n += d.Cabecalho == u"NFC-e OFFline" ? 1 : 0;
        return n;
    };
    Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO) VALUES (2, CURRENT_DATE - 1, 90, '0')");
    Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO) VALUES (1, CURRENT_DATE, 91, '0')");
    respostas->Limpar();
    Consulta(0);
    EXPECT_EQ(avisos(), 0);
    consulta.reset();
    // the day before the shop's today by either clock (the state's, the counter's; the computer's)
    Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO) VALUES (1, :ONTEM, 92, '0')",
         {{"ONTEM", HojeDaLoja(Parametros->Empresa.UF).Primeiro.addDays(-1)}});
    Consulta(0);
    EXPECT_EQ(avisos(), 1);
    consulta.reset();
    Exec("DELETE FROM VENDAS WHERE NUMERO_NOTAFISCAL IN (90, 91, 92)");
}

TEST_F(NFCeTest, CancelamentoAceitoDevolveTudoNumaUnicaGravacao)
{
    // a terminal kept in UTC: the event still states the shop's state's clock
    const ZonaDaMaquina utc("UTC");
    const Currency biscoito = Estoque("1"), queijo = Estoque("QUEIJO");
    const int venda = Venda(501);
    // folders by year and month, as the program's components keep them
    nfe.Configuracoes().Arquivos().SepararPorAno = true;
    nfe.Configuracoes().Arquivos().SetSepararPorMes(true);
    sefaz.RegistrarEventos();
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [this](const RequisicaoSefaz&) {
        return Ok(FakeSefaz::RetConsSitNFe(chave, 101, QByteArray()));
    });
    Consulta(0);
    ASSERT_EQ(consulta->QryVenda->RecordCount(), 1);
    Justificar(QString::fromLatin1(kJustificativa));
    LerSituacao();
    respostas->Responder(true); // "Tem certeza que deseja CANCELAR?"
    Tecla(Qt::Key_F2);

    EXPECT_EQ(respostas->Ultimo().Texto, "Venda cancelada com sucesso.");
    EXPECT_EQ(Campo(venda, "OPERACAO"), "CANCELADA");
    EXPECT_EQ(Campo(venda, "NFE_SITUACAOCODIGO"), "3");
    EXPECT_EQ(Campo(venda, "CANCELAMENTO_CODIGORETORNO"), "135");
    EXPECT_EQ(Campo(venda, "CANCELAMENTO_PROTOCOLO"), "135240000070001");
    EXPECT_EQ(Estoque("1"), biscoito);
    EXPECT_EQ(Estoque("QUEIJO"), queijo);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA=:V", venda), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CARTAO WHERE IDVENDA=:V", venda), 0);
    const QMap<QString, Currency> saldo = SaldoPorEspecie(venda);
    EXPECT_EQ(saldo.size(), 3);
    for (auto it = saldo.begin(); it != saldo.end(); ++it)
        EXPECT_EQ(it.value(), Currency()) << it.key().toStdString();

    // The event carried the key, the protocol and the justification as typed.
    const QString evento = QString::fromUtf8(sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).last().mensagem);
    EXPECT_TRUE(evento.contains(QStringLiteral("<chNFe>%1</chNFe>").arg(chave)));
    EXPECT_TRUE(evento.contains(QStringLiteral("<nProt>135240000012345</nProt>")));
    EXPECT_TRUE(evento.contains(QStringLiteral("<xJust>%1</xJust>").arg(QString::fromLatin1(kJustificativa))));
    // its time is the shop's state's, Paraná's -03:00 (Decreto 9.772/2019: no summer time), sent now
    static const QRegularExpression dh(QStringLiteral("<dhEvento>([^<]+)</dhEvento>"));
    const QString dhEvento = dh.match(evento).captured(1);
    EXPECT_TRUE(dhEvento.endsWith(QLatin1String("-03:00"))) << dhEvento.toStdString();
    const qint64 atraso = QDateTime::fromString(dhEvento, Qt::ISODate).secsTo(QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(atraso >= 0 && atraso < 600) << dhEvento.toStdString();
    // The registered event is kept as its processed file in the events folder of this month.
    const QString eventos = nfe.Configuracoes().Arquivos().PathEvento;
    QStringList arquivos;
    for (QDirIterator it(eventos, {QStringLiteral("*-procEventoNFe.xml")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        arquivos << it.next();
    ASSERT_EQ(arquivos.size(), 1) << eventos.toStdString();
    EXPECT_TRUE(QFileInfo(arquivos[0]).fileName().contains(chave)) << arquivos[0].toStdString();
    EXPECT_TRUE(QFileInfo(arquivos[0]).path().contains(QDate::currentDate().toString(QStringLiteral("yyyy/MM"))))
        << arquivos[0].toStdString();
    const QByteArray proc = LerArquivoTeste(arquivos[0]);
    EXPECT_TRUE(proc.contains("<procEventoNFe")) << proc.left(300).toStdString();
    EXPECT_TRUE(proc.contains("<nProt>135240000070001</nProt>"));
    EXPECT_TRUE(proc.contains(("<chNFe>" + chave + "</chNFe>").toUtf8()));
    // and the same event lives with the key's record, written with the cancellation
    EXPECT_EQ(ValorSql(QStringLiteral("SELECT XML_CANCELAMENTO FROM NFE_CHAVES WHERE CHAVE = :K"), {{"K", chave}}).toByteArray(), proc);
    // The status window showed what SEFAZ holds now.
    EXPECT_TRUE(situacao.contains(QStringLiteral("Chave............: ") + chave)) << situacao.toStdString();
    EXPECT_TRUE(situacao.contains(QStringLiteral("Código Retorno...: 101"))) << situacao.toStdString();

    // Listed now under "Cancelados"; a second F2 is refused without a dialog, stock returned once.
    Consulta(5);
    ASSERT_EQ(consulta->QryVenda->RecordCount(), 1);
    respostas->Limpar();
    Tecla(Qt::Key_F2);
    EXPECT_EQ(respostas->Ultimo().Texto, "Documento fiscal já foi cancelado.");
    EXPECT_EQ(Estoque("1"), biscoito);
}

// Runs `f` as another terminal of the shop: on a connection of its own to the same database.
void NoOutroTerminal(const QString& banco, int venda, const std::function<void()>& f)
{
    TCrvConexao c;
    c.Params.Database = banco;
    c.Open();
    TBaseDados* dados = BaseDados;
    TCrvConexao* global = ConexaoGlobal;
    BaseDados = nullptr;
    ConexaoGlobal = &c;
    // what that terminal does here is its cancellation act of `venda` (its right was read there)
    const TMarcaAto ato(c, NomeDoAto(TAto::CancelamentoNFCe), 1, 1, venda);
    struct Voltar {
        TBaseDados* d;
        TCrvConexao* g;
        ~Voltar()
        {
            BaseDados = d;
            ConexaoGlobal = g;
        }
    } voltar{dados, global};
    f();
    c.Close();
}

// Another terminal's cancellation of sale `venda` on a connection of its own, held uncommitted
// (the row and its stock taken) until Liberar().
class CancelamentoPendente
{
public:
    CancelamentoPendente(const QString& banco, int venda)
    {
        m_thread = QThread::create([this, banco, venda] {
            TCrvConexao c;
            c.Params.Database = banco;
            c.Open();
            const TMarcaAto ato(c, NomeDoAto(TAto::CancelamentoNFCe), 1, 1, venda); // that terminal's act
            c.StartTransaction();
            TravarDocumento(c, venda); // the other terminal's cancellation is the owner's transition
            c.ExecSQL(QStringLiteral("UPDATE VENDAS SET OPERACAO='CANCELADA', NFE_SITUACAOCODIGO='3', "
                                     "CANCELAMENTO_CODIGORETORNO=135, CANCELAMENTO_PROTOCOLO='135240000070099' WHERE CODIGO=:V"),
                      {{QStringLiteral("V"), venda}});
            c.ExecSQL(QStringLiteral("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, DATA, ID_VENDA, DC, ESPECIE, VLR_CREDITO, VLR_DEBITO, "
                                     "HISTORICO, ID_CAIXA, TIPO_MOVIMENTO) SELECT EMPRESA, DATA, ID_VENDA, 'DEBITO', ESPECIE, 0, "
                                     "VLR_CREDITO, 'CANCELAMENTO', ID_CAIXA, 'CANCELAMENTO' FROM CAIXA_MOVIMENTO "
                                     "WHERE ID_VENDA=:V AND DC='CREDITO'"),
                      {{QStringLiteral("V"), venda}});
            c.ExecSQL(QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO + 2 WHERE CODIGO = 1"));
            for (const char* t : {"FIN_CTARECEBER", "FIN_CARTAO"})
                c.ExecSQL(QStringLiteral("DELETE FROM %1 WHERE IDVENDA=:V").arg(QLatin1String(t)), {{QStringLiteral("V"), venda}});
            m_pronto.release();
            m_liberar.acquire();
            c.Commit();
            c.Close();
        });
        m_thread->start();
        m_pronto.acquire();
    }
    ~CancelamentoPendente()
    {
        Liberar();
        m_thread->wait();
        delete m_thread;
    }
    void Liberar()
    {
        if (!m_liberado.exchange(true))
            m_liberar.release();
    }

private:
    QThread* m_thread = nullptr;
    QSemaphore m_pronto, m_liberar;
    std::atomic<bool> m_liberado{false};
};

// Two terminals cancel the same NFC-e: the second finds it cancelled, says so and reverses nothing,
// whether the first one's cancellation was recorded while the justification was typed or is
// being recorded while the second's event goes out.
TEST_F(NFCeTest, CancelamentoEmDoisTerminaisDevolveUmaVez)
{
    std::unique_ptr<CancelamentoPendente> outro;
    for (const bool duranteOEnvio : {false, true}) {
        SCOPED_TRACE(duranteOEnvio ? "during the event" : "during the justification");
        const int venda = Venda(duranteOEnvio ? 1602 : 1601);
        const Currency estoque = Estoque("1");
        const QString k = chave;
        sefaz.DefinirTratador(QStringLiteral("NFeRecepcaoEvento4"), [&outro, k](const RequisicaoSefaz&) {
            if (outro)
                outro->Liberar(); // the other terminal commits while this one's reply comes back
            return Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(k, QStringLiteral("110111"), 1, 135,
                                                                          QStringLiteral("135240000070077"))}));
        });
        const int eventos = sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).size();
        Consulta(0);
        ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {venda}));
        respostas->Limpar();
        vigia.QuandoAbrir<TFrmNFCeCancelar>([&, venda](TFrmNFCeCancelar* d) {
            if (duranteOEnvio) {
                outro = std::make_unique<CancelamentoPendente>(Banco().Arquivo(), venda);
            } else {
                NoOutroTerminal(Banco().Arquivo(), venda, [&] {
                    TRetornoCancelamento r;
                    r.Momento = QDateTime::currentDateTime();
                    r.Status = 135;
                    r.Protocolo = QStringLiteral("135240000070088");
                    EXPECT_TRUE(GravarCancelamentoVenda(TVendaNFCe::Ler(venda), &r, caixa, 1, QStringLiteral("PDV02")));
                });
            }
            d->dbMemoJustificar->setPlainText(QString::fromLatin1(kJustificativa));
            d->btnOk->click();
        });
        LerSituacao(); // shown only if this terminal recorded a cancellation too
        respostas->Responder(true);
        Tecla(Qt::Key_F2);
        outro.reset();
        EXPECT_EQ(respostas->Ultimo().Texto, "Documento fiscal já foi cancelado em outro terminal.");
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).size(), eventos + (duranteOEnvio ? 1 : 0));
        EXPECT_EQ(Campo(venda, "OPERACAO"), "CANCELADA");
        EXPECT_EQ(Estoque("1"), estoque + M("2")); // given back once, by the first terminal
        if (duranteOEnvio) {
            // the other terminal's unit (row, stock, receivables and the register's reversal): this one booked nothing
            EXPECT_EQ(SaldoPorEspecie(venda).value(QStringLiteral("DINHEIRO")), Currency());
            EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V AND DC='DEBITO'", venda), 3);
            EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CARTAO WHERE IDVENDA=:V", venda), 0);
        } else {
            EXPECT_EQ(Campo(venda, "CANCELAMENTO_PROTOCOLO"), "135240000070088");
            for (const Currency& saldo : SaldoPorEspecie(venda))
                EXPECT_EQ(saldo, Currency());
        }
    }
}

TEST_F(NFCeTest, CancelamentoRecusadoNaoMudaNada)
{
    struct Caso {
        const char* nome;
        std::function<void(int venda)> preparar;
        const char* mensagem; // what the operator reads (start of it)
        bool evento;          // the event reached SEFAZ
        bool justificada = false; // refused after the justification was typed
    };
    const Caso casos[] = {
        {"fora do prazo", [this](int) {
             sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"),
                             Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(chave, QStringLiteral("110111"), 1, 501)})));
         }, "Ocorreu o seguinte erro ao cancelar NFC-e:\r\nCódigo:501\r\nMotivo: ", true},
        {"nao transmitida", [](int v) { Exec("UPDATE VENDAS SET NFE_TRANSMITIDO='OFFLINE' WHERE CODIGO=:V", {{"V", v}}); },
         "Documento fiscal ainda não foi transmitido .", false},
        {"titulo quitado", [](int v) { Exec("UPDATE FIN_CTARECEBER SET QUITADO='SIM' WHERE IDVENDA=:V", {{"V", v}}); },
         "A venda tem títulos já quitados", false},
        {"sem caixa para o estorno", [](int v) {
             Exec("UPDATE VENDAS SET ID_CAIXA=999999 WHERE CODIGO=:V", {{"V", v}});
             Usuario->SetID(2);
         }, "O caixa da venda está fechado", false},
        // a customer's return of the sale, authorised: the sale it stands on is not cancelled
        {"com devolucao", [this](int) {
             Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, NUMERO_NOTAFISCAL, SERIE, MODELO, STATUS, FINALIDADE, OPERACAO, "
                  "CHAVE_NFE_REFERENCIADA, NFE_TRANSMITIDO, NFE_ASSINADO, NFE_SITUACAOCODIGO, NFE_CHAVEACESSO) VALUES (1, "
                  "CURRENT_DATE, 77, '1', '55', 'SIM', '3', 'ENTRADA', :K, 'SIM', 'SIM', '100', "
                  "'35260111222333000181550010000000771000000770')",
                  {{"K", chave}});
         }, "Há devolução emitida desta venda (NF-e 77): cancele a devolução antes de cancelar a venda.", false, true},
    };
    int numero = 600;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Usuario->SetID(1);
        const int venda = Venda(++numero);
        const Currency estoque = Estoque("1");
        c.preparar(venda);
        const int eventos = sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).size();
        Consulta(0);
        consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {venda});
        respostas->Limpar();
        if (c.evento || c.justificada) {
            Justificar(QString::fromLatin1(kJustificativa));
            respostas->Responder(true);
        }
        Tecla(Qt::Key_F2);
        EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QString::fromUtf8(c.mensagem))) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).size(), eventos + (c.evento ? 1 : 0));
        EXPECT_EQ(Campo(venda, "OPERACAO"), "");
        EXPECT_EQ(Estoque("1"), estoque);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CARTAO WHERE IDVENDA=:V", venda), 1);
        EXPECT_EQ(SaldoPorEspecie(venda).value(QStringLiteral("DINHEIRO")), M("20"));
    }
    Usuario->SetID(1);
    Exec("DELETE FROM VENDAS WHERE FINALIDADE = '3'");
}

TEST_F(NFCeTest, JustificativaDoCancelamento)
{
    // Trimmed: 15 characters pass, 14 do not, whatever the blanks around them.
    for (const auto& [texto, aceita] : {std::pair{"   QUINZE CARACTER  ", true}, std::pair{"  CATORZE CARACT   ", false}}) {
        TFrmNFCeCancelar d;
        d.FIDNF = QStringLiteral("42");
        d.FTipoNF = QStringLiteral("NFCE");
        d.show();
        d.dbMemoJustificar->setPlainText(QString::fromLatin1(texto));
        respostas->Limpar();
        respostas->Responder(true);
        d.btnOk->click();
        EXPECT_EQ(d.result() == QDialog::Accepted, aceita) << texto;
        if (!aceita)
            EXPECT_EQ(respostas->Ultimo().Texto,
                      "Escreva uma justificativa válida para o cancelamento da NFC-e Número: 000042.\r\nO minimo é 15 caracteres.");
        EXPECT_EQ(d.windowTitle(), "NFC-e Número: 000042 | Cancelar ");
        EXPECT_EQ(d.Justificativa(), QString::fromLatin1(texto).trimmed());
    }
}

TEST_F(NFCeTest, InutilizacaoRegistraAFaixa)
{
    // the reply names the range asked for
    auto retorno = [](int cStat, int inicial, int final) {
        return Ok(QStringLiteral("<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2"
                                 "</tpAmb><verAplic>SP</verAplic><cStat>%1</cStat><xMotivo>Inutilizacao</xMotivo><cUF>35</cUF>"
                                 "<ano>26</ano><CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>%2</nNFIni>"
                                 "<nNFFin>%3</nNFFin><dhRecbto>2026-03-05T14:07:09-03:00</dhRecbto><nProt>135260000000001"
                                 "</nProt></infInut></retInutNFe>")
                      .arg(cStat)
                      .arg(inicial)
                      .arg(final)
                      .toUtf8());
    };
    // a number listed for voiding earlier (a sale given up, under the voiding act) is voided with the range
    {
        const TAtoEmCurso ato = IniciarAto(TAto::InutilizacaoNFCe, 1);
        ListarParaInutilizar(1, QStringLiteral("65"), QStringLiteral("1"), 70);
    }
    const int existente = Abrir("SELECT CODIGO FROM VENDAS WHERE NUMERO_NOTAFISCAL=70")->Fields(0).AsInteger();
    Exec("INSERT INTO VENDAS (EMPRESA, NUMERO_NOTAFISCAL, SERIE, MODELO, TIPO_NF, NFE_SITUACAOCODIGO, NFE_CHAVEACESSO) "
         "VALUES (1, 71, '1', '55', 'NFE', '100', '35000011222333000181550010000000711000000710')");
    struct Caso {
        int cStat, inicial, final;
        int registradas; // rows of model 65 in 'I' afterwards
        const char* mensagem;
    };
    const Caso casos[] = {
        {102, 70, 72, 3, "Inutilizado com sucesso!"},
        {563, 73, 74, 5, nullptr},
        {102, 76, 75, 5, "Inutilizado com sucesso!"}, // final below initial: nothing recorded
    };
    TFrmInutilizarNFCe d;
    d.edtAno->setText(QStringLiteral("2026"));
    d.edtModelo->setText(QStringLiteral("65"));
    d.edtSerie->setText(QStringLiteral("1"));
    d.edtJustificativa->setText(QStringLiteral("QUEBRA DE SEQUE")); // exactly 15
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cStat);
        sefaz.Programar(QStringLiteral("NFeInutilizacao4"), retorno(c.cStat, c.inicial, c.final));
        d.edtInicial->setText(QString::number(c.inicial));
        d.edtFinal->setText(QString::number(c.final));
        respostas->Limpar();
        d.BtnOk->click();
        if (c.mensagem)
            EXPECT_EQ(respostas->Ultimo().Texto, QString::fromUtf8(c.mensagem));
        else
            EXPECT_FALSE(respostas->Ultimo().Texto.isEmpty()); // the component's message
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE MODELO='65' AND NFE_SITUACAOCODIGO='I' AND "
                        "NFE_CHAVEACESSO='CHAVE NÃO GERADA' AND TIPO_NF='NFCE'")
                      ->Fields(0)
                      .AsInteger(),
                  c.registradas);
    }
    EXPECT_EQ(Campo(existente, "NFE_SITUACAOCODIGO"), "I");
    EXPECT_EQ(Abrir("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE MODELO='55' AND NUMERO_NOTAFISCAL=71")->Fields(0).AsString(),
              "100");
    // each voided range keeps its processed voiding, request and SEFAZ's reply, with its row
    for (const int inicial : {70, 73}) {
        SCOPED_TRACE(inicial);
        const QByteArray proc = ValorSql(QStringLiteral("SELECT XML FROM NFE_INUTILIZACOES WHERE MODELO='65' AND INICIAL=:I AND "
                                                        "ESTADO='INUTILIZADA'"),
                                         {{"I", inicial}})
                                    .toByteArray();
        EXPECT_TRUE(proc.contains("<ProcInutNFe")) << proc.left(200).toStdString();
        EXPECT_TRUE(proc.contains("<inutNFe")) << proc.left(200).toStdString();
        EXPECT_TRUE(proc.contains(QStringLiteral("<nNFIni>%1</nNFIni>").arg(inicial).toUtf8())) << proc.toStdString();
        EXPECT_TRUE(proc.contains("<nProt>135260000000001</nProt>"));
    }
    // After "Inutilizado com sucesso!" the dialog is disarmed: a second press sends nothing.
    const int pedidos = sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size();
    EXPECT_TRUE(d.edtInicial->text().isEmpty());
    EXPECT_TRUE(d.edtFinal->text().isEmpty());
    EXPECT_FALSE(d.BtnOk->isEnabled());
    d.BtnOk->click();
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size(), pedidos);
    // 14 characters: refused before SEFAZ.
    d.edtInicial->setText(QStringLiteral("77"));
    d.edtFinal->setText(QStringLiteral("77"));
    d.edtJustificativa->setText(QStringLiteral("QUEBRA DE SEQU"));
    d.BtnOk->click();
    EXPECT_EQ(respostas->Ultimo().Texto, "Justificativa de Inutilização deve ter mais de 15 caracteres!");
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size(), pedidos);
    // The voided numbers are listed on "Inutilizados".
    Consulta(2);
    EXPECT_EQ(consulta->QryVenda->RecordCount(), 5);
}

TEST_F(NFCeTest, ReenvioDeVendaOfflineVaiParaTransmitidos)
{
    const int venda = Venda(801, false);
    sefaz.AutorizarLotes();
    Consulta(4);
    ASSERT_EQ(consulta->QryVenda->RecordCount(), 1);
    consulta->FTipoVendaFiscal = true;
    Tecla(Qt::Key_F5);
    EXPECT_EQ(Campo(venda, "NFE_TRANSMITIDO"), "SIM");
    EXPECT_EQ(Campo(venda, "STATUS"), "SIM");
    EXPECT_EQ(Campo(venda, "NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Campo(venda, "NFE_CHAVEACESSO"), chave);
    EXPECT_TRUE(LerArquivoTeste(Campo(venda, "NFE_ARQUIVO")).contains("<nfeProc"));
    EXPECT_EQ(consulta->QryVenda->RecordCount(), 0);
    Consulta(0);
    EXPECT_EQ(consulta->QryVenda->RecordCount(), 1);
    // A second F5 only says so.
    Tecla(Qt::Key_F5);
    EXPECT_EQ(respostas->Ultimo().Texto, "Documento já foi enviado para a SEFAZ.");

}

// The back-office list's "Pendentes SEFAZ" sends the offline NFC-e as the resend does: SEFAZ silent,
// the list tells how many still wait and since when, and its button counts them; authorised, the
// count is gone.
TEST_F(NFCeTest, ListaContaAsOfflineEAsEnviaPelosPendentes)
{
    const int venda = Venda(801, false);
    // signed offline at 09:15, its sale opened earlier: the wait is dated from the signing
    Exec("UPDATE VENDAS SET HORA = '08:40:00' WHERE CODIGO = :V", {{"V", venda}});
    Exec("UPDATE OR INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ID_VENDA, ESTADO, ARQUIVO, EMITIDA) VALUES "
         "(:K, 1, '65', 1, 801, :V, 'ASSINADA', :A, CAST(CURRENT_DATE || ' 09:15:00' AS TIMESTAMP)) MATCHING (CHAVE)",
         {{"K", chave}, {"V", venda}, {"A", Campo(venda, "NFE_ARQUIVO")}});
    const QByteArray porta = qgetenv("CARAVO_INTERNET_PORTA");
    qputenv("CARAVO_INTERNET_PORTA", "1"); // nothing answers the probe: opening sends nothing
    Consulta(4);
    qputenv("CARAVO_INTERNET_PORTA", porta);
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), ConexaoFechadaSemResposta());
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), ConexaoFechadaSemResposta());
    consulta->btnPendentes->click();
    EXPECT_EQ(Campo(venda, "NFE_TRANSMITIDO"), "OFFLINE");
    EXPECT_EQ(consulta->lblOffline->text(),
              QStringLiteral("1 NFC-e emitida offline aguarda envio à SEFAZ desde %1 09:15")
                  .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
    EXPECT_EQ(consulta->btnPendentes->text(), QStringLiteral("Pendentes SEFAZ (1)"));
    sefaz.LimparProgramacao();
    sefaz.AutorizarLotes();
    respostas->Limpar();
    consulta->btnPendentes->click();
    EXPECT_TRUE(respostas->Ultimo().Texto.contains(QStringLiteral("A NFC-e 801, emitida offline, foi enviada e autorizada pela SEFAZ.")))
        << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(Campo(venda, "NFE_TRANSMITIDO"), "SIM");
    EXPECT_EQ(Campo(venda, "NFE_SITUACAOCODIGO"), "100");
    EXPECT_TRUE(LerArquivoTeste(Campo(venda, "NFE_ARQUIVO")).contains("<nfeProc"));
    EXPECT_TRUE(consulta->lblOffline->text().isEmpty()) << consulta->lblOffline->text().toStdString();
    EXPECT_EQ(consulta->btnPendentes->text(), QStringLiteral("Pendentes SEFAZ"));
}

// A resend from the NFC-e list with "send to the accountant" on mails the authorised XML to the
// accountant through the program's mail: the list's component has no mail of its own.
TEST_F(NFCeTest, ReenvioMandaOXmlAoContador)
{
    FakeSmtp smtp;
    smtp.Iniciar();
    TdmNFe dm;
    Exec("UPDATE CONFIG_EMPRESAS SET EMAIL_SMTPHOST = '127.0.0.1', EMAIL_SMTPPORTA = :P, EMAIL_USUARIO = "
         "'loja@exemplo.test', EMAIL_SSLTSL = 'NAO', EMAIL_NFE_ENVIA = 'NAO', EMAIL_ENVIA_XML = 'SIM', "
         "EMAIL_ENVIA_XML_EMAIL = 'contador@exemplo.test'",
         {{"P", smtp.Porta()}});
    CarregarParametros();
    const int venda = Venda(801, false);
    sefaz.AutorizarLotes();
    Consulta(4);
    consulta->FTipoVendaFiscal = true;
    respostas->Limpar();
    Tecla(Qt::Key_F5);
    EXPECT_EQ(Campo(venda, "NFE_SITUACAOCODIGO"), "100");
    for (const auto& r : respostas->Dialogos())
        EXPECT_FALSE(r.Texto.contains(QStringLiteral("CrvMail"))) << r.Texto.toStdString();
    const QList<MensagemSmtp> msgs = smtp.Mensagens();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs[0].destinatarios, QList<QByteArray>{"contador@exemplo.test"});
    ASSERT_EQ(msgs[0].Anexos().size(), 1);
    EXPECT_TRUE(msgs[0].Anexos()[0].conteudo.contains("<nfeProc"));
    EXPECT_EQ(nfe.MAIL(), nullptr); // the program's mail lent for the sending only
}

// A resend's outcome is recorded for the row's own signed key only, and never over a row another
// terminal settled meanwhile: an authorisation of another key of the number, an answer that is no
// authorisation, a denial or an F4 recovery of a cancelled sale are refused with the row untouched.
TEST_F(NFCeTest, RetornoSoDaChaveAssinadaEDeVendaNaoEncerrada)
{
    const int offline = Venda(1801, false);
    const QString chaveOffline = chave;
    nfe.NotasFiscais().Clear();
    nfe.NotasFiscais().LoadFromFile(Campo(offline, "NFE_ARQUIVO"));
    NotaFiscal& outra = nfe.NotasFiscais().Items(0);
    TProcNFe& proc = outra.NFe().procNFe;
    proc.chNFe = QString(chaveOffline).replace(35, 8, QStringLiteral("87654321")); // same number, another code
    ASSERT_NE(proc.chNFe, chaveOffline);
    proc.cStat = 100;
    proc.nProt = QStringLiteral("135240000088888");
    EXPECT_THROW(GravarRetornoEnvio(offline, outra), EDestinoRecusado);
    proc.chNFe = chaveOffline;
    proc.cStat = 0; // no authorisation: nothing to record
    EXPECT_THROW(GravarRetornoEnvio(offline, outra), EDestinoRecusado);
    nfe.NotasFiscais().Clear();
    EXPECT_EQ(Campo(offline, "NFE_CHAVEACESSO"), chaveOffline);
    EXPECT_EQ(Campo(offline, "NFE_TRANSMITIDO"), "OFFLINE");
    EXPECT_EQ(Campo(offline, "NFE_SITUACAOCODIGO"), "0");

    // an authorised sale another terminal cancels while this one's list still shows it
    const int venda = Venda(1802);
    const QString k = chave;
    nfe.NotasFiscais().LoadFromFile(Campo(venda, "NFE_ARQUIVO"));
    const QString digest = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
    nfe.NotasFiscais().Clear();
    Consulta(0);
    ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {venda}));
    NoOutroTerminal(Banco().Arquivo(), venda, [&] {
        TRetornoCancelamento r;
        r.Momento = QDateTime::currentDateTime();
        r.Status = 135;
        r.Protocolo = QStringLiteral("135240000070099");
        EXPECT_TRUE(GravarCancelamentoVenda(TVendaNFCe::Ler(venda), &r, caixa, 1, QStringLiteral("PDV02")));
    });
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), Ok(FakeSefaz::RetConsSitNFe(k, 100, FakeSefaz::ProtNFe(k, 100, digest))));
    respostas->Limpar();
    respostas->Responder(false); // "Deseja recuperar todas?"
    Tecla(Qt::Key_F4);
    EXPECT_TRUE(respostas->Ultimo().Texto.contains(QStringLiteral("já foi cancelada"))) << respostas->Ultimo().Texto.toStdString();
    EXPECT_THROW(GravarDenegacao(venda, k, 302, QStringLiteral("1"), QStringLiteral("Uso Denegado")), EDestinoRecusado);
    EXPECT_EQ(Campo(venda, "NFE_SITUACAOCODIGO"), "3");
    EXPECT_EQ(Campo(venda, "OPERACAO"), "CANCELADA");
    EXPECT_EQ(Campo(venda, "STATUS"), "SIM");
}

TEST_F(NFCeTest, ReenvioResolveAPrimeiraTentativaPendente)
{
    auto inutilizacao = [](int cStat) {
        return Ok(QStringLiteral("<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2"
                                 "</tpAmb><verAplic>SP</verAplic><cStat>%1</cStat><xMotivo>Inutilizacao</xMotivo><cUF>35</cUF>"
                                 "<ano>24</ano><CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>850</nNFIni>"
                                 "<nNFFin>850</nNFFin><dhRecbto>2024-03-05T14:07:09-03:00</dhRecbto><nProt>135240000000001"
                                 "</nProt></infInut></retInutNFe>")
                      .arg(cStat)
                      .toUtf8());
    };
    struct Caso {
        int cStat;              // what SEFAZ knows of the first attempt's key
        const char* mensagem;   // part of what the operator reads
        bool limpa;             // the pending columns are cleared
        const char* servico;    // the request the resolution made after the query
    };
    const Caso casos[] = {
        {100, "foi cancelada por substituição.", true, "NFeRecepcaoEvento4"},
        {217, "não consta na SEFAZ: o número 850 foi inutilizado.", true, "NFeInutilizacao4"},
        {108, "continua pendente: a SEFAZ não respondeu", false, nullptr},
    };
    int numero = 860;
    Consulta(4); // opened before any key waits: its own settlement on opening is tried elsewhere
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cStat);
        Exec("DELETE FROM VENDAS WHERE NUMERO_NOTAFISCAL=850");
        Exec("DELETE FROM NFE_CHAVES"); // each case signs number 850 with the same key again
        const QString arquivoPendente = Documento(850, false);
        const QString pendente = chave;
        nfe.NotasFiscais().LoadFromFile(arquivoPendente);
        const QString digest = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
        nfe.NotasFiscais().Clear();
        const int venda = Venda(++numero, false);
        Exec("UPDATE VENDAS SET NFCE_CHAVE_PENDENTE=:K, NFCE_ARQUIVO_PENDENTE=:A WHERE CODIGO=:V",
             {{"K", pendente}, {"A", arquivoPendente}, {"V", venda}});
        sefaz.AutorizarLotes();
        sefaz.RegistrarEventos();
        sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                        Ok(FakeSefaz::RetConsSitNFe(pendente, c.cStat,
                                                    c.cStat == 100 ? FakeSefaz::ProtNFe(pendente, 100, digest) : QByteArray())));
        sefaz.Programar(QStringLiteral("NFeInutilizacao4"), inutilizacao(102));
        const int eventos = sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).size();
        const int inutilizacoes = sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size();
        Consulta(4);
        consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {venda});
        consulta->FTipoVendaFiscal = true;
        respostas->Limpar();
        Tecla(Qt::Key_F5);
        EXPECT_EQ(Campo(venda, "NFE_TRANSMITIDO"), "SIM");
        EXPECT_TRUE(respostas->Ultimo().Texto.contains(QString::fromUtf8(c.mensagem))) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(Campo(venda, "NFCE_CHAVE_PENDENTE").isEmpty(), c.limpa);
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).size(),
                  eventos + (c.servico && QString::fromLatin1(c.servico).endsWith("Evento4") ? 1 : 0));
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size(),
                  inutilizacoes + (c.servico && QString::fromLatin1(c.servico).endsWith("Inutilizacao4") ? 1 : 0));
        if (c.cStat == 100) {
            const QString evento = QString::fromUtf8(sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).last().mensagem);
            EXPECT_TRUE(evento.contains(QStringLiteral("<tpEvento>110112</tpEvento>")));
            EXPECT_TRUE(evento.contains(QStringLiteral("<chNFe>%1</chNFe>").arg(pendente)));
            EXPECT_TRUE(evento.contains(QStringLiteral("<chNFeRef>%1</chNFeRef>").arg(Campo(venda, "NFE_CHAVEACESSO"))));
            // the number keeps a row for the key SEFAZ holds, cancelled
            auto r = Abrir("SELECT NFE_CHAVEACESSO, OPERACAO FROM VENDAS WHERE NUMERO_NOTAFISCAL=850 AND MODELO='65'");
            ASSERT_FALSE(r->IsEmpty());
            EXPECT_EQ(r->Fields(0).AsString(), pendente);
            EXPECT_EQ(r->Fields(1).AsString(), "CANCELADA");
        }
        if (c.cStat == 217)
            EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE NUMERO_NOTAFISCAL=850 AND MODELO='65' AND "
                            "NFE_SITUACAOCODIGO='I'")->Fields(0).AsInteger(), 1);
    }
}

// A pending key whose sale is gone (given up after its first try) is settled by the list's
// "Pendentes SEFAZ": cancelled at SEFAZ, by the event sent now or by one found there, its record
// keeps the processed event in the unit that records the cancellation, as every other cancellation
// road does; the file in the events folder is a copy of it.
TEST_F(NFCeTest, ChavePendenteSemVendaGuardaOCancelamento)
{
    struct Caso {
        int cStat;             // what SEFAZ knows of the key
        const char* mensagem;  // part of what the user reads
        bool enviado;          // the cancellation's event is sent now
    };
    const Caso casos[] = {
        {100, "estava autorizada e foi cancelada.", true},
        {101, "já estava cancelada na SEFAZ e foi registrada assim.", false},
    };
    const QByteArray porta = qgetenv("CARAVO_INTERNET_PORTA");
    qputenv("CARAVO_INTERNET_PORTA", "1"); // nothing answers the probe: opening asks nothing
    Consulta(0);
    qputenv("CARAVO_INTERNET_PORTA", porta);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cStat);
        Exec("DELETE FROM VENDAS WHERE NUMERO_NOTAFISCAL=850");
        Exec("DELETE FROM NFE_CHAVES");
        const QString arquivo = Documento(850, false);
        const QString k = chave;
        nfe.NotasFiscais().LoadFromFile(arquivo);
        const QString digest = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
        nfe.NotasFiscais().Clear();
        // the record a given-up sale leaves: its code names no row any more
        Exec("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ID_VENDA, ESTADO, ARQUIVO) VALUES "
             "(:K, 1, '65', 1, 850, 9999, 'DESCONHECIDA', :A)",
             {{"K", k}, {"A", arquivo}});
        sefaz.LimparProgramacao();
        sefaz.RegistrarEventos();
        sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                        Ok(FakeSefaz::RetConsSitNFe(k, c.cStat, c.cStat == 100 ? FakeSefaz::ProtNFe(k, 100, digest) : QByteArray(),
                                                    c.cStat == 101 ? FakeSefaz::ProcEventoNFe(k, "110111", 1, "135240000055555")
                                                                   : QByteArray())));
        const auto eventos = sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).size();
        respostas->Limpar();
        consulta->btnPendentes->click();
        EXPECT_TRUE(respostas->Ultimo().Texto.contains(QString::fromUtf8(c.mensagem))) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).size(), eventos + (c.enviado ? 1 : 0));
        EXPECT_EQ(Abrir("SELECT OPERACAO FROM VENDAS WHERE NUMERO_NOTAFISCAL=850 AND MODELO='65'")->Fields(0).AsString().trimmed(),
                  "CANCELADA");
        const QByteArray guardado = Abrir("SELECT XML_CANCELAMENTO FROM NFE_CHAVES WHERE CHAVE=:K", {{"K", k}})->Fields(0).AsBytes();
        EXPECT_TRUE(guardado.contains("procEventoNFe") && guardado.contains("<tpEvento>110111</tpEvento>") &&
                    guardado.contains(k.toUtf8()))
            << guardado.left(300).toStdString();
        if (c.enviado) {
            QDirIterator it(nfe.Configuracoes().Arquivos().PathEvento,
                            {QStringLiteral("110111") + k + QStringLiteral("01-procEventoNFe.xml")}, QDir::Files,
                            QDirIterator::Subdirectories);
            ASSERT_TRUE(it.hasNext());
            EXPECT_EQ(LerArquivoTeste(it.next()), guardado);
        }
    }
}

TEST_F(NFCeTest, RecuperacaoDaSituacao)
{
    const int recuperada = Venda(901, false);
    Exec("UPDATE VENDAS SET NFE_PROTOCOLOUSO='' WHERE CODIGO=:V", {{"V", recuperada}});
    nfe.NotasFiscais().LoadFromFile(Campo(recuperada, "NFE_ARQUIVO"));
    const QByteArray prot = FakeSefaz::ProtNFe(chave, 100, nfe.NotasFiscais().Items(0).NFe().signature.DigestValue,
                                               QStringLiteral("135240000099999"));
    nfe.NotasFiscais().Clear();
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), Ok(FakeSefaz::RetConsSitNFe(chave, 100, prot)));
    // what the list's F4 starts before it asks
    const TAtoEmCurso ato = IniciarAtoSemDireito("PendentesSefaz", 1);
    EXPECT_EQ(RecuperarSituacaoNFCe(nfe, TVendaNFCe::Ler(recuperada)), "");
    EXPECT_EQ(Campo(recuperada, "NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Campo(recuperada, "NFE_PROTOCOLOUSO"), "135240000099999");
    EXPECT_TRUE(QFile::exists(Campo(recuperada, "NFE_ARQUIVO")));

    // 613: the row follows the key SEFAZ holds only when that key's file is there.
    const int venda = Venda(902, false);
    const QString nova = QString(chave).replace(35, 4, QStringLiteral("9999"));
    const QString motivo = QStringLiteral("Rejeicao: Chave de Acesso difere da existente em BD [chNFe:%1]").arg(nova);
    for (bool existe : {false, true}) {
        SCOPED_TRACE(existe);
        const QString antes = Campo(venda, "NFE_ARQUIVO");
        const QString novoArquivo = QString(antes).replace(chave, nova);
        if (existe)
            QFile::copy(antes, novoArquivo);
        QString resposta = QString::fromUtf8(FakeSefaz::RetConsSitNFe(chave, 613, QByteArray()));
        resposta.replace(QRegularExpression(QStringLiteral("<xMotivo>[^<]*</xMotivo>")),
                         QStringLiteral("<xMotivo>") + motivo + QStringLiteral("</xMotivo>"));
        sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), Ok(resposta.toUtf8()));
        const QString texto = RecuperarSituacaoNFCe(nfe, TVendaNFCe::Ler(venda));
        EXPECT_TRUE(texto.startsWith(QStringLiteral("Status:\r613-"))) << texto.toStdString();
        EXPECT_EQ(Campo(venda, "NFE_CHAVEACESSO"), existe ? nova : chave);
        EXPECT_EQ(Campo(venda, "NFE_ARQUIVO"), existe ? novoArquivo : antes);
        if (!existe)
            EXPECT_TRUE(texto.contains(nova) && texto.contains(chave)) << texto.toStdString();
    }
}

// A protocol longer than its column (40 digits in a recovery, F4) does not stop the authorisation
// from being recorded: the column keeps its start, the document's file all of it.
TEST_F(NFCeTest, ProtocoloMaiorQueAColunaNaoImpedeORegistro)
{
    const int venda = Venda(1205, false);
    nfe.NotasFiscais().LoadFromFile(Campo(venda, "NFE_ARQUIVO"));
    const QString digest = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
    nfe.NotasFiscais().Clear();
    const QString protocolo = QStringLiteral("1352400000999990000000000000000000000001");
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(chave, 100, FakeSefaz::ProtNFe(chave, 100, digest, protocolo))));
    Consulta(4);
    ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {venda}));
    respostas->Limpar();
    respostas->Responder(false); // "Deseja recuperar todas?"
    Tecla(Qt::Key_F4);
    for (const auto& d : respostas->Dialogos())
        EXPECT_FALSE(d.Texto.contains(QStringLiteral("maior que o tamanho permitido"))) << d.Texto.toStdString();
    EXPECT_EQ(Campo(venda, "NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Campo(venda, "NFE_PROTOCOLOUSO"), protocolo.left(30));
    QFile f(Campo(venda, "NFE_ARQUIVO"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(protocolo.toLatin1()));
}

TEST_F(NFCeTest, ListaPorAbaBuscaEOrdem)
{
    const int a = Venda(1001), b = Venda(1002);
    Exec("UPDATE VENDAS SET TOTAL_NF=12.50 WHERE CODIGO=:V", {{"V", b}});
    Exec("UPDATE VENDAS SET TOTAL_NF=10 WHERE CODIGO=:V", {{"V", a}});
    Consulta(0);
    // Hostile text on every column is only a value.
    for (int coluna : {0, 3, 4, 5}) {
        consulta->Idx = coluna;
        consulta->edtLoc->setText(QStringLiteral("' OR 1=1 --"));
        consulta->Pesquisar();
        EXPECT_EQ(consulta->QryVenda->RecordCount(), 0) << coluna;
    }
    // "Total": a decimal comma works; a text that is no number lists nothing, with a message.
    consulta->Idx = 6;
    consulta->edtLoc->setText(QStringLiteral("12,5"));
    consulta->Pesquisar();
    EXPECT_EQ(consulta->QryVenda->RecordCount(), 1);
    respostas->Limpar();
    consulta->edtLoc->setText(QStringLiteral("ABC"));
    consulta->Pesquisar();
    EXPECT_FALSE(consulta->QryVenda->Active() && consulta->QryVenda->RecordCount() > 0);
    EXPECT_EQ(respostas->Ultimo().Texto, "Informe um valor numérico para pesquisar pelo Total.");
    // Typed into "Total" key by key, it is searched on Enter only, by the typed-number rule: no
    // half-typed number is searched or refused on the way; one read two ways is refused at Enter.
    Exec("UPDATE VENDAS SET TOTAL_NF=1250.50 WHERE CODIGO=:V", {{"V", a}});
    consulta->JvDBGrid2->horizontalHeader()->sectionClicked(6);
    consulta->edtLoc->clear();
    consulta->Pesquisar();
    ASSERT_EQ(consulta->QryVenda->RecordCount(), 2);
    struct Total { const char* texto; QList<int> listadas; const char* aviso; };
    const Total totais[] = {
        {"1.250,50", {a}, nullptr},
        {"1.500", {}, "O valor '1.500' digitado no campo Total pode ser lido de duas formas."},
        {"12.5", {a, b}, nullptr},
    };
    for (const Total& t : totais) {
        SCOPED_TRACE(t.texto);
        respostas->Limpar();
        consulta->edtLoc->setFocus();
        consulta->edtLoc->selectAll();
        QTest::keyClicks(consulta->edtLoc, QString::fromLatin1(t.texto));
        EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(consulta->QryVenda->RecordCount(), 2); // as listed before the typing
        QTest::keyClick(consulta->edtLoc, Qt::Key_Return);
        QList<int> listadas;
        if (consulta->QryVenda->Active())
            for (consulta->QryVenda->First(); !consulta->QryVenda->Eof(); consulta->QryVenda->Next())
                listadas << consulta->QryVenda->FieldByName(QStringLiteral("CODIGO")).AsInteger();
        std::sort(listadas.begin(), listadas.end());
        EXPECT_EQ(listadas, t.listadas);
        if (t.aviso)
            EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QString::fromUtf8(t.aviso))) << respostas->Ultimo().Texto.toStdString();
        else
            EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
        consulta->edtLoc->clear();
        consulta->Pesquisar();
    }
    // Title clicks: ascending, then reversed on the same column; another column starts ascending.
    consulta->edtLoc->clear();
    auto primeira = [&] {
        consulta->QryVenda->First();
        return consulta->QryVenda->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    };
    consulta->JvDBGrid2->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(consulta->vOrdem, " ASC");
    EXPECT_EQ(primeira(), a);
    EXPECT_EQ(consulta->QryVenda->FieldByName(QStringLiteral("NOTAFISCAL")).DisplayLabel(), ">> Número");
    consulta->JvDBGrid2->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(consulta->vOrdem, " DESC");
    EXPECT_EQ(primeira(), b);
    consulta->JvDBGrid2->horizontalHeader()->sectionClicked(6);
    EXPECT_EQ(consulta->vOrdem, " ASC");
    EXPECT_EQ(consulta->Idx, 6);
    // Each tab lists its own code only.
    for (int aba = 1; aba <= 6; ++aba)
        EXPECT_EQ(Consulta(aba).QryVenda->RecordCount(), 0) << aba;
}

TEST_F(NFCeTest, ListaDoCaixaNaoFiscalEReciboDeTexto)
{
    Venda(1101);
    const int pdv = Venda(1102, true, "PDV");
    Exec("UPDATE VENDAS SET NFE_TRANSMITIDO='NAO' WHERE CODIGO=:V", {{"V", pdv}});
    const int vazia = Venda(1103, true, "PDV");
    Exec("UPDATE VENDAS SET NFE_TRANSMITIDO=NULL WHERE CODIGO=:V", {{"V", vazia}});

    TFrmManutencaoNFCePDV lista;
    lista.FTipoVendaFiscal = false;
    lista.FIDTerminal = caixa;
    lista.show();
    QApplication::processEvents();
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(lista.windowTitle(), "Vendas Emitidas (PDV)");
    EXPECT_EQ(lista.QryNFe->RecordCount(), 1); // the non-fiscal one with NFE_TRANSMITIDO filled
    EXPECT_FALSE(lista.btnReenviar->isVisible());
    EXPECT_FALSE(lista.BtnDANFE->isVisible());
    EXPECT_FALSE(lista.BtnSituacaoSEFAZ->isVisible());
    EXPECT_EQ(lista.QryNFe->headerData(1, Qt::Horizontal).toString(), "Venda");

    // Kind 'SAT': NFC-e and SAT documents listed, resend does nothing.
    TFrmManutencaoNFCePDV sat;
    sat.FTipoVendaFiscal = true;
    sat.FNaturezaFiscal = QStringLiteral("SAT");
    sat.FIDTerminal = caixa;
    sat.show();
    QApplication::processEvents();
    EXPECT_EQ(sat.QryNFe->RecordCount(), 1);
    Exec("UPDATE VENDAS SET NFE_TRANSMITIDO='OFFLINE' WHERE NUMERO_NOTAFISCAL=1101");
    const int pedidos = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
    sat.btnReenviar->click();
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), pedidos);

    // The text receipt of a non-fiscal sale: 64 columns, each line with the description it was sold with.
    Exec("UPDATE VENDAS_ITENS SET DESCRICAO = 'CANETA DE ONTEM' WHERE CODIGO = :V AND ITEM = 1", {{"V", pdv}});
    const QString hoje = Abrir("SELECT DESCRICAO FROM CAD_PRODUTOS WHERE CODIGO = 4")->Fields(0).AsString().left(16);
    const QStringList recibo = LinhasReciboVenda(pdv);
    EXPECT_TRUE(recibo.filter(QStringLiteral("CANETA DE ONTEM")).size() == 1) << recibo.join('\n').toStdString();
    EXPECT_TRUE(hoje.isEmpty() || recibo.filter(hoje).size() == 1) << hoje.toStdString(); // a line that kept none
    EXPECT_EQ(recibo.value(5), QStringLiteral("COMPROVANTE DE VENDA: %1").arg(pdv));
    EXPECT_TRUE(recibo.contains(QStringLiteral(" VALOR A PAGAR R$:").leftJustified(54) + QStringLiteral("   60,00")));
    EXPECT_TRUE(recibo.contains(QStringLiteral(" Dinheiro").leftJustified(54) + QStringLiteral("   20,00")));
    for (const QString& l : recibo)
        EXPECT_LE(l.size(), 64) << l.toStdString();
}

// Every code of denial SEFAZ gives is listed on "Denegado", and nowhere else.
TEST_F(NFCeTest, DenegadasNaAbaDenegado)
{
    int numero = 1100;
    for (const char* codigo : {"110", "205", "301", "302", "303"}) {
        const int v = Venda(++numero);
        Exec("UPDATE VENDAS SET NFE_SITUACAOCODIGO=:S, NFE_TRANSMITIDO='NAO', STATUS='NAO' WHERE CODIGO=:V",
             {{"S", codigo}, {"V", v}});
    }
    EXPECT_EQ(Consulta(6).QryVenda->RecordCount(), 5);
    for (int aba = 0; aba <= 5; ++aba)
        EXPECT_EQ(Consulta(aba).QryVenda->RecordCount(), 0) << aba;
}

// F4 on an offline row SEFAZ authorised: the row is transmitted from then on, and so cancellable.
TEST_F(NFCeTest, RecuperadaOfflineFicaCancelavel)
{
    const int venda = Venda(1201, false);
    nfe.NotasFiscais().LoadFromFile(Campo(venda, "NFE_ARQUIVO"));
    const QString digest = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
    nfe.NotasFiscais().Clear();
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), Ok(FakeSefaz::RetConsSitNFe(chave, 100, FakeSefaz::ProtNFe(chave, 100, digest))));
    Consulta(4);
    ASSERT_EQ(consulta->QryVenda->RecordCount(), 1);
    respostas->Responder(false); // "Deseja recuperar todas?"
    Tecla(Qt::Key_F4);
    EXPECT_EQ(Campo(venda, "NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Campo(venda, "NFE_TRANSMITIDO"), "SIM");

    sefaz.RegistrarEventos();
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [this](const RequisicaoSefaz&) {
        return Ok(FakeSefaz::RetConsSitNFe(chave, 101, QByteArray()));
    });
    Consulta(0);
    ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {venda}));
    Justificar(QString::fromLatin1(kJustificativa));
    LerSituacao();
    respostas->Responder(true);
    Tecla(Qt::Key_F2);
    EXPECT_EQ(respostas->Ultimo().Texto, "Venda cancelada com sucesso.");
    EXPECT_EQ(Campo(venda, "OPERACAO"), "CANCELADA");
}

// Authorised out of time (150) counts as 100: listed under "Transmitidos" and cancellable, taken
// as authorised by F4, and a resend answered 150 settles the first attempt kept pending.
TEST_F(NFCeTest, AutorizadaForaDoPrazoContaComoAutorizada)
{
    auto digestDe = [this](int venda) {
        nfe.NotasFiscais().LoadFromFile(Campo(venda, "NFE_ARQUIVO"));
        const QString d = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
        nfe.NotasFiscais().Clear();
        return d;
    };
    // F4 on an offline row SEFAZ answers 150 for
    const int recuperada = Venda(1701, false);
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(chave, 150, FakeSefaz::ProtNFe(chave, 150, digestDe(recuperada)))));
    Consulta(4);
    ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {recuperada}));
    respostas->Responder(false); // "Deseja recuperar todas?"
    Tecla(Qt::Key_F4);
    EXPECT_EQ(Campo(recuperada, "NFE_SITUACAOCODIGO"), "150");
    EXPECT_EQ(Campo(recuperada, "NFE_TRANSMITIDO"), "SIM");

    // an offline resend answered 150, with a first attempt SEFAZ authorised kept pending
    const QString arquivoPendente = Documento(1750, false);
    const QString pendente = chave;
    nfe.NotasFiscais().LoadFromFile(arquivoPendente);
    const QString digestPendente = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
    nfe.NotasFiscais().Clear();
    const int reenviada = Venda(1702, false);
    Exec("UPDATE VENDAS SET NFCE_CHAVE_PENDENTE=:K, NFCE_ARQUIVO_PENDENTE=:A WHERE CODIGO=:V",
         {{"K", pendente}, {"A", arquivoPendente}, {"V", reenviada}});
    const QString k = chave, digest = digestDe(reenviada);
    sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [k, digest](const RequisicaoSefaz&) {
        return Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(k, 150, digest)));
    });
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(pendente, 100, FakeSefaz::ProtNFe(pendente, 100, digestPendente))));
    sefaz.RegistrarEventos();
    Consulta(4);
    ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {reenviada}));
    consulta->FTipoVendaFiscal = true;
    respostas->Limpar();
    Tecla(Qt::Key_F5);
    EXPECT_EQ(Campo(reenviada, "NFE_SITUACAOCODIGO"), "150");
    EXPECT_TRUE(respostas->Ultimo().Texto.contains("foi cancelada por substituição.")) << respostas->Ultimo().Texto.toStdString();
    EXPECT_TRUE(Campo(reenviada, "NFCE_CHAVE_PENDENTE").isEmpty());

    // both listed as transmitted, and cancellable from there
    Consulta(0);
    EXPECT_EQ(consulta->QryVenda->RecordCount(), 2);
    const Currency estoque = Estoque("1");
    ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {recuperada}));
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [](const RequisicaoSefaz& r) {
        static const QRegularExpression re(QStringLiteral("<chNFe>(\\d{44})</chNFe>"));
        return Ok(FakeSefaz::RetConsSitNFe(re.match(QString::fromUtf8(r.mensagem)).captured(1), 101, QByteArray()));
    });
    Justificar(QString::fromLatin1(kJustificativa));
    LerSituacao();
    respostas->Responder(true);
    Tecla(Qt::Key_F2);
    EXPECT_EQ(respostas->Ultimo().Texto, "Venda cancelada com sucesso.");
    EXPECT_EQ(Campo(recuperada, "OPERACAO"), "CANCELADA");
    EXPECT_EQ(Estoque("1"), estoque + M("2"));
}

// The resend's notices come once its act has ended: SEFAZ's refusal of the document, and what
// became of a first attempt kept pending. No act holds the connection while a person reads them.
TEST_F(NFCeTest, ReenvioAvisaDepoisDoAto)
{
    QStringList atosNosAvisos;
    TRespondedorDialogo anterior;
    anterior = TDialogService::InstalarRespondedor([&](const TDialogo& d) {
        atosNosAvisos << QStringLiteral("%1: [%2]").arg(d.Texto.left(40), AtoEmCurso(*ConexaoPrincipal()));
        return anterior(d);
    });
    const auto voltar = qScopeGuard([&] { TDialogService::InstalarRespondedor(anterior); });
    auto digestDe = [this](int venda) {
        nfe.NotasFiscais().LoadFromFile(Campo(venda, "NFE_ARQUIVO"));
        const QString d = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
        nfe.NotasFiscais().Clear();
        return d;
    };

    // refused by SEFAZ: the row stays offline, the refusal said after the act
    const int recusada = Venda(1801, false);
    const QString k1 = chave, d1 = digestDe(recusada);
    sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [k1, d1](const RequisicaoSefaz&) {
        return Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(k1, 225, d1)));
    });
    Consulta(4);
    ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {recusada}));
    consulta->FTipoVendaFiscal = true;
    respostas->Limpar();
    atosNosAvisos.clear();
    Tecla(Qt::Key_F5);
    EXPECT_EQ(Campo(recusada, "NFE_TRANSMITIDO"), "OFFLINE");
    ASSERT_FALSE(atosNosAvisos.isEmpty());
    EXPECT_TRUE(atosNosAvisos.first().startsWith(QStringLiteral("225 - "))) << atosNosAvisos.join(u'|').toStdString();
    for (const QString& a : std::as_const(atosNosAvisos))
        EXPECT_TRUE(a.endsWith(QStringLiteral("[]"))) << a.toStdString();

    // authorised, its first attempt (authorised at SEFAZ) cancelled by substitution: said after the act
    const QString arquivoPendente = Documento(1850, false);
    const QString pendente = chave;
    nfe.NotasFiscais().LoadFromFile(arquivoPendente);
    const QString digestPendente = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
    nfe.NotasFiscais().Clear();
    const int reenviada = Venda(1802, false);
    Exec("UPDATE VENDAS SET NFCE_CHAVE_PENDENTE=:K, NFCE_ARQUIVO_PENDENTE=:A WHERE CODIGO=:V",
         {{"K", pendente}, {"A", arquivoPendente}, {"V", reenviada}});
    const QString k2 = chave, d2 = digestDe(reenviada);
    sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [k2, d2](const RequisicaoSefaz&) {
        return Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(k2, 100, d2)));
    });
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(pendente, 100, FakeSefaz::ProtNFe(pendente, 100, digestPendente))));
    sefaz.RegistrarEventos();
    Consulta(4);
    ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {reenviada}));
    consulta->FTipoVendaFiscal = true;
    respostas->Limpar();
    atosNosAvisos.clear();
    Tecla(Qt::Key_F5);
    EXPECT_EQ(Campo(reenviada, "NFE_SITUACAOCODIGO"), "100");
    EXPECT_TRUE(atosNosAvisos.join(u'|').contains(QStringLiteral("cancelada por subst")) ||
                respostas->Ultimo().Texto.contains(QStringLiteral("cancelada por substituição")))
        << atosNosAvisos.join(u'|').toStdString();
    ASSERT_FALSE(atosNosAvisos.isEmpty());
    for (const QString& a : std::as_const(atosNosAvisos))
        EXPECT_TRUE(a.endsWith(QStringLiteral("[]"))) << a.toStdString();
}

// The cancellation's answers: registered (135); refused as a duplicate because an earlier try was
// registered while its local write was lost, settled by the query; the duplicate with the query
// showing it still authorised, SEFAZ paralysed, or no answer: the sale stays sold, untouched. A
// registered cancellation leaves its processed event in the events folder, once, also when the
// query settled it.
TEST_F(NFCeTest, CancelamentoEmCadaResposta)
{
    const auto eventosDaChave = [this] {
        QStringList r;
        for (QDirIterator it(nfe.Configuracoes().Arquivos().PathEvento, {QStringLiteral("*-procEventoNFe.xml")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString a = it.next();
            if (QFileInfo(a).fileName().contains(chave))
                r << a;
        }
        return r;
    };
    struct Caso
    {
        const char* nome;
        bool registradoAntes; // SEFAZ holds a cancellation from a try whose write was lost
        int resposta;         // the event's status (0: no answer)
        int consulta;         // the query's status afterwards (0: not asked)
        bool cancelada;
        int motivo = 0;       // length of the event's reason (0: SEFAZ's usual text)
    };
    const Caso casos[] = {
        {"135", false, 135, 0, true},
        {"155, registered out of time", false, 155, 0, true},
        {"135 with a 1.237-character reason", false, 135, 0, true, 1237},
        {"573 after a lost write, the query shows it cancelled", true, 573, 101, true},
        {"573, the query shows it authorised", false, 573, 100, false},
        {"108 on the event", false, 108, 0, false},
        {"no answer", false, 0, 0, false},
    };
    int numero = 1300;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int venda = Venda(++numero);
        const Currency estoque = Estoque("1");
        const QString arquivo = Campo(venda, "NFE_ARQUIVO");
        if (c.registradoAntes) {
            sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"),
                            Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(chave, QStringLiteral("110111"), 1, 135,
                                                                                   QStringLiteral("135240000070055"))})));
            ASSERT_EQ(EnviarCancelamentoNFCe(nfe, arquivo, QString::fromLatin1(kJustificativa), QStringLiteral("11222333000181"), 1)
                          .Status,
                      135);
            // the local write lost, its file with it
            for (const QString& a : eventosDaChave())
                QFile::remove(a);
        }
        RespostaSefaz evento;
        if (c.resposta == 0)
            evento.semResposta = true;
        else if (c.resposta == 108)
            evento = Ok(FakeSefaz::RetEnvEvento(108));
        else {
            QByteArray ret = FakeSefaz::RetEvento(chave, QStringLiteral("110111"), 1, c.resposta, QStringLiteral("135240000070066"));
            if (c.motivo > 0)
                ret.replace("Evento registrado e vinculado a NF-e", QByteArray(c.motivo, 'M'));
            evento = Ok(FakeSefaz::RetEnvEvento(128, {ret}));
        }
        sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"), evento);
        const QString k = chave;
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [k, c](const RequisicaoSefaz&) {
            const QByteArray prot = FakeSefaz::ProtNFe(k, 100, QString());
            return c.consulta == 101 ? Ok(FakeSefaz::RetConsSitNFe(k, 101, prot,
                                                                 FakeSefaz::ProcEventoNFe(k, QStringLiteral("110111"), 1,
                                                                                          QStringLiteral("135240000070055"))))
                                     : Ok(FakeSefaz::RetConsSitNFe(k, 100, prot));
        });
        Consulta(0);
        ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {venda}));
        respostas->Limpar();
        Justificar(QString::fromLatin1(kJustificativa));
        LerSituacao();
        respostas->Responder(true);
        Tecla(Qt::Key_F2);
        const QString texto = respostas->Ultimo().Texto;
        if (c.cancelada) {
            EXPECT_EQ(texto, "Venda cancelada com sucesso.");
            EXPECT_EQ(Campo(venda, "OPERACAO"), "CANCELADA");
            EXPECT_EQ(Campo(venda, "NFE_SITUACAOCODIGO"), "3");
            EXPECT_EQ(Campo(venda, "CANCELAMENTO_PROTOCOLO"), c.registradoAntes ? "135240000070055" : "135240000070066");
            const QStringList guardados = eventosDaChave();
            ASSERT_EQ(guardados.size(), 1) << guardados.join(u' ').toStdString();
            const QByteArray proc = LerArquivoTeste(guardados[0]);
            EXPECT_TRUE(proc.contains("<procEventoNFe")) << proc.left(300).toStdString();
            EXPECT_TRUE(proc.contains(c.registradoAntes ? "<nProt>135240000070055</nProt>" : "<nProt>135240000070066</nProt>"));
            EXPECT_FALSE(Campo(venda, "CANCELAMENTO_MOTIVO").isEmpty());
            EXPECT_LE(Campo(venda, "CANCELAMENTO_MOTIVO").size(), 255);
            EXPECT_EQ(Estoque("1"), estoque + M("2"));
            EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CARTAO WHERE IDVENDA=:V", venda), 0);
            for (const Currency& saldo : SaldoPorEspecie(venda))
                EXPECT_EQ(saldo, Currency());
        } else {
            EXPECT_NE(texto, "Venda cancelada com sucesso.");
            EXPECT_EQ(eventosDaChave(), QStringList());
            EXPECT_EQ(Campo(venda, "OPERACAO"), "");
            EXPECT_EQ(Estoque("1"), estoque);
            EXPECT_EQ(SaldoPorEspecie(venda).value(QStringLiteral("DINHEIRO")), M("20"));
        }
    }
}

// The voiding dialog refuses a number an open sale holds or whose document was issued (offline
// included: SEFAZ would void it and the customer's receipt would name a voided number); a voiding
// SEFAZ did not answer or answered paralysed records nothing. The shared routine refuses the same.
TEST_F(NFCeTest, InutilizacaoRecusadaNaoRegistra)
{
    const int offline = Venda(95, false);
    const int autorizada = Venda(97);
    Exec("INSERT INTO VENDAS (NUMERO_NOTAFISCAL, MODELO, SERIE, EMISSAO, DATA_ENTRADASAIDA, EMPRESA, ID_CLIENTE, ID_USUARIO, "
         "ID_CAIXA, ID_VENDEDOR, TOTAL_NF, NFE_SITUACAOCODIGO, TIPO_NF, STATUS, NOME_TERMINAL) VALUES "
         "(81, '65', '1', CURRENT_DATE, CURRENT_DATE, 1, 1, 1, 0, 0, 0, 'A', 'NFCE', 'ABERTO', 'PDV01')");
    // the offline sale's first attempt, number 93, is still pending at SEFAZ
    Exec("UPDATE VENDAS SET NFCE_CHAVE_PENDENTE = :K WHERE CODIGO = :C",
         {{"K", "35261211222333000181650010000000939123456780"}, {"C", offline}});
    TFrmInutilizarNFCe d;
    d.edtAno->setText(QStringLiteral("2026"));
    d.edtModelo->setText(QStringLiteral("65"));
    d.edtSerie->setText(QStringLiteral("1"));
    d.edtJustificativa->setText(QStringLiteral("QUEBRA DE SEQUENCIA"));
    struct Caso
    {
        const char* nome;
        int inicial, final;
        int cStat; // 0: no answer
        const char* mensagem;
        int pedidos;
    };
    const Caso casos[] = {
        {"open sale's number", 80, 82, 102, "A numeração 81 pertence à venda ", 0},
        {"issued offline", 94, 95, 102, "A numeração 95 pertence a uma NFC-e emitida (venda ", 0},
        {"authorised", 96, 98, 102, "A numeração 97 pertence a uma NFC-e emitida (venda ", 0},
        {"a first attempt pending", 92, 93, 102, "O número 93 tem a chave 35261211222333000181650010000000939123456780 pendente", 0},
        {"108", 90, 90, 108, "", 1},
        {"no answer", 91, 91, 0, "", 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        RespostaSefaz r;
        if (c.cStat == 0)
            r.semResposta = true;
        else
            r = Ok(FakeSefaz::RetInutNFe(c.cStat, 65, 1, c.inicial, c.final));
        if (c.pedidos > 0)
            sefaz.Programar(QStringLiteral("NFeInutilizacao4"), r);
        const int antes = sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size();
        d.edtInicial->setText(QString::number(c.inicial));
        d.edtFinal->setText(QString::number(c.final));
        respostas->Limpar();
        d.BtnOk->click();
        EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QString::fromUtf8(c.mensagem))) << respostas->Ultimo().Texto.toStdString();
        EXPECT_NE(respostas->Ultimo().Texto, "Inutilizado com sucesso!");
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size(), antes + c.pedidos);
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE NFE_SITUACAOCODIGO='I'")->Fields(0).AsInteger(), 0);
    }
    EXPECT_EQ(Abrir("SELECT STATUS FROM VENDAS WHERE NUMERO_NOTAFISCAL=81")->Fields(0).AsString(), "ABERTO");

    // the routine every road records a voiding with refuses the same numbers, recording none of the range
    for (const auto& [inicial, final] : {std::pair{79, 81}, std::pair{95, 95}, std::pair{97, 97}, std::pair{93, 93}}) {
        SCOPED_TRACE(inicial);
        EXPECT_THROW(MarcarInutilizadas(1, QStringLiteral("65"), QStringLiteral("1"), inicial, final), std::exception);
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE NFE_SITUACAOCODIGO='I'")->Fields(0).AsInteger(), 0);
    }
    EXPECT_EQ(Campo(offline, "NFE_TRANSMITIDO"), "OFFLINE");
    EXPECT_EQ(Campo(autorizada, "NFE_SITUACAOCODIGO"), "100");
}

// A voiding whose answer was lost stays recorded as asked, its numbers not voided yet, and the road
// of what waits at SEFAZ sends it again, from the NFC-e list opening or by its "Pendentes SEFAZ":
// voided there (102, or 563/256: the earlier try had voided the range), the numbers get their
// voided rows; refused (241), it is closed; SEFAZ silent, it stays asked.
TEST_F(NFCeTest, InutilizacaoSemRespostaFicaPedidaAteOReenvio)
{
    auto retorno = [](int cStat, int inicial, int final) {
        return Ok(QStringLiteral("<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2"
                                 "</tpAmb><verAplic>SP</verAplic><cStat>%1</cStat><xMotivo>Motivo %1</xMotivo><cUF>35</cUF>"
                                 "<ano>26</ano><CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>%2</nNFIni>"
                                 "<nNFFin>%3</nNFFin><dhRecbto>2026-03-05T14:07:09-03:00</dhRecbto><nProt>135260000000001"
                                 "</nProt></infInut></retInutNFe>")
                      .arg(cStat)
                      .arg(inicial)
                      .arg(final)
                      .toUtf8());
    };
    auto semFaixa = [](RespostaSefaz r) {
        r.resultado = QString::fromUtf8(r.resultado).remove(QRegularExpression("<ano>.*</nNFFin>")).toUtf8();
        return r;
    };
    const RespostaSefaz silencio = ConexaoFechadaSemResposta(), http500 = Http500SemCorpo();
    const struct {
        const char* nome;
        RespostaSefaz resposta;
    } perdas[] = {
        {"no answer", silencio},
        {"HTTP 500 without a body", http500},
        {"108", Ok(FakeSefaz::RetInutNFe(108, 65, 1, 60, 61))},
        {"102 about another range", retorno(102, 60, 62)},
    };
    const struct {
        const char* nome;
        RespostaSefaz resposta;
        const char* estado;
    } desfechos[] = {
        {"102", retorno(102, 60, 61), "INUTILIZADA"}, {"563", retorno(563, 60, 61), "INUTILIZADA"},
        {"256", retorno(256, 60, 61), "INUTILIZADA"}, {"241", retorno(241, 60, 61), "RECUSADA"},
        {"silent", silencio, "PEDIDA"},
        // the schema makes the emitter, model, series and range optional: a 563 may carry none
        {"563 without its range", semFaixa(retorno(563, 60, 61)), "INUTILIZADA"},
    };
    const QByteArray porta = qgetenv("CARAVO_INTERNET_PORTA");
    for (const auto& perda : perdas)
        for (bool porBotao : {false, true})
            for (const auto& desfecho : desfechos) {
                SCOPED_TRACE(std::string(perda.nome) + (porBotao ? ", by hand, " : ", on opening, ") + desfecho.nome);
                Exec("DELETE FROM NFE_INUTILIZACOES");
                Exec("DELETE FROM VENDAS WHERE NUMERO_NOTAFISCAL IN (60, 61)");
                consulta.reset();
                sefaz.LimparProgramacao();
                sefaz.Programar(QStringLiteral("NFeInutilizacao4"), perda.resposta);
                {
                    TFrmInutilizarNFCe d;
                    d.edtAno->setText(QStringLiteral("2026"));
                    d.edtModelo->setText(QStringLiteral("65"));
                    d.edtSerie->setText(QStringLiteral("1"));
                    d.edtJustificativa->setText(QStringLiteral("QUEBRA DE SEQUENCIA"));
                    d.edtInicial->setText(QStringLiteral("60"));
                    d.edtFinal->setText(QStringLiteral("61"));
                    respostas->Limpar();
                    d.BtnOk->click();
                }
                const QString texto = respostas->Ultimo().Texto;
                EXPECT_TRUE(texto.contains(QStringLiteral("A inutilização dos números 60 a 61 da NFC-e foi pedida à SEFAZ e "
                                                          "ficou sem resposta.")))
                    << texto.toStdString();
                EXPECT_FALSE(texto.contains(QStringLiteral("HTTP")) || texto.contains(QStringLiteral("Erro Interno")))
                    << texto.toStdString();
                EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE NFE_SITUACAOCODIGO='I'")->Fields(0).AsInteger(), 0);
                EXPECT_EQ(Abrir("SELECT COUNT(*) FROM NFE_INUTILIZACOES WHERE ESTADO='PEDIDA' AND MODELO='65' AND "
                                "INICIAL=60 AND FINAL=61")
                              ->Fields(0)
                              .AsInteger(),
                          1);

                sefaz.LimparProgramacao();
                sefaz.Programar(QStringLiteral("NFeInutilizacao4"), desfecho.resposta);
                const int pedidos = sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size();
                respostas->Limpar();
                if (porBotao) {
                    qputenv("CARAVO_INTERNET_PORTA", "1"); // nothing answers the probe: opening settles nothing
                    Consulta(2);
                    qputenv("CARAVO_INTERNET_PORTA", porta);
                    EXPECT_EQ(consulta->btnPendentes->text(), QStringLiteral("Pendentes SEFAZ (1)"));
                    consulta->btnPendentes->click();
                } else {
                    Consulta(2);
                }
                const QList<RequisicaoSefaz> enviados = sefaz.Recebidas(QStringLiteral("NFeInutilizacao4"));
                ASSERT_EQ(enviados.size(), pedidos + 1);
                EXPECT_TRUE(enviados.last().mensagem.contains("<nNFIni>60</nNFIni><nNFFin>61</nNFFin>"));
                const bool inutilizada = QByteArray(desfecho.estado) == "INUTILIZADA";
                EXPECT_EQ(Abrir("SELECT ESTADO FROM NFE_INUTILIZACOES")->Fields(0).AsString().trimmed(), desfecho.estado);
                EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE MODELO='65' AND NFE_SITUACAOCODIGO='I' AND "
                                "NUMERO_NOTAFISCAL IN (60, 61)")
                              ->Fields(0)
                              .AsInteger(),
                          inutilizada ? 2 : 0);
                EXPECT_EQ(consulta->btnPendentes->text(), QByteArray(desfecho.estado) == "PEDIDA"
                                                              ? QStringLiteral("Pendentes SEFAZ (1)")
                                                              : QStringLiteral("Pendentes SEFAZ"));
            }
    Exec("DELETE FROM NFE_INUTILIZACOES"); // what is left asked is this test's
}

// The resend of an offline row (F5) at each answer: authorised, directly or through the query;
// denied (used: listed as denied); paralysed, refused or unanswered: the row stays offline to be
// sent again, with SEFAZ's code and text shown.
TEST_F(NFCeTest, ReenvioEmCadaResposta)
{
    struct Caso
    {
        const char* nome;
        int envio;      // the send's status in this key's protocol; 0: no answer
        bool doLote;    // the status without a protocol
        bool outraChave;
        int consulta;   // the query's status (0: not asked or no answer)
        const char* transmitido, *codigo, *mensagem;
    };
    const Caso casos[] = {
        {"100", 100, false, false, 0, "SIM", "100", nullptr},
        {"204, query 100", 204, true, false, 100, "SIM", "100", nullptr},
        {"another key's protocol, query 100", 100, false, true, 100, "SIM", "100", nullptr},
        {"302", 302, false, false, 0, "NAO", "302", "302 - "},
        {"no answer, query 110", 0, false, false, 110, "NAO", "110", "110 - "},
        {"108", 108, true, false, 0, "OFFLINE", "0", "108 - Servico Paralisado"},
        {"778", 778, false, false, 0, "OFFLINE", "0", "778 - Rejeicao"},
        {"no answer, query unanswered", 0, false, false, 0, "OFFLINE", "0", "A SEFAZ não respondeu"},
    };
    int numero = 1400;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int venda = Venda(++numero, false);
        nfe.NotasFiscais().LoadFromFile(Campo(venda, "NFE_ARQUIVO"));
        const QString digest = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
        nfe.NotasFiscais().Clear();
        const QString k = chave;
        sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [k, c, digest](const RequisicaoSefaz&) {
            RespostaSefaz r;
            if (c.envio == 0)
                r.semResposta = true;
            else if (c.doLote)
                r = Ok(FakeSefaz::RetEnviNFeSincrono(QByteArray(), c.envio));
            else
                r = Ok(FakeSefaz::RetEnviNFeSincrono(
                    FakeSefaz::ProtNFe(c.outraChave ? QString(k).replace(40, 3, QStringLiteral("999")) : k, c.envio, digest)));
            return r;
        });
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [k, c, digest](const RequisicaoSefaz&) {
            RespostaSefaz r;
            if (c.consulta == 0)
                r.semResposta = true;
            else
                r = Ok(FakeSefaz::RetConsSitNFe(k, c.consulta, FakeSefaz::ProtNFe(k, c.consulta, digest)));
            return r;
        });
        Consulta(4);
        ASSERT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {venda}));
        consulta->FTipoVendaFiscal = true;
        respostas->Limpar();
        Tecla(Qt::Key_F5);
        EXPECT_EQ(Campo(venda, "NFE_TRANSMITIDO"), c.transmitido) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(Campo(venda, "NFE_SITUACAOCODIGO"), c.codigo);
        if (c.mensagem)
            EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QString::fromUtf8(c.mensagem))) << respostas->Ultimo().Texto.toStdString();
        if (QString::fromLatin1(c.transmitido) == u"SIM")
            EXPECT_TRUE(LerArquivoTeste(Campo(venda, "NFE_ARQUIVO")).contains(("<chNFe>" + k + "</chNFe>").toLatin1()));
        if (QString::fromLatin1(c.codigo) == u"302" || QString::fromLatin1(c.codigo) == u"110") {
            EXPECT_EQ(Campo(venda, "STATUS"), "NAO");
            EXPECT_FALSE(Campo(venda, "NFE_PROTOCOLOUSO").isEmpty());
            Consulta(6);
            EXPECT_TRUE(consulta->QryVenda->Locate(QStringLiteral("CODIGO"), {venda}));
        }
    }
}

// A non-fiscal sale cancelled from the counter's list: the right taken away (or the cashier made
// inactive on another terminal) while the question is open refuses the act, and nothing is
// returned; with the right back the same button cancels it.
TEST_F(NFCeTest, CancelamentoDaVendaNaoFiscalPedeODireitoNaHora)
{
    // the screen's catalogue row and the cashier's rights are put back as this test found them: a
    // later test (or the same one repeated) may rely on rows another test or the program made
    const bool tinhaTela = Abrir("SELECT COUNT(*) FROM FORMULARIO WHERE NOME_FORMULARIO='TFrmConsultaNFCe'")->Fields(0).AsInteger() > 0;
    QList<QVariantHash> direitosAntes;
    for (TQueryPtr q = Abrir("SELECT IDEMPRESA, IDFORMULARIO, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR, PERMISSAO_INCLUIR, "
                             "PERMISSAO_VISUALIZAR FROM PERMISSAO_USUARIO WHERE IDUSUARIO=1");
         !q->Eof(); q->Next()) {
        QVariantHash linha;
        for (const char* c : {"IDEMPRESA", "IDFORMULARIO", "PERMISSAO_EDITAR", "PERMISSAO_EXCLUIR", "PERMISSAO_INCLUIR",
                              "PERMISSAO_VISUALIZAR"})
            linha.insert(QString::fromLatin1(c), q->FieldByName(QString::fromLatin1(c)).Value());
        direitosAntes << linha;
    }
    if (!tinhaTela)
        Exec("INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmConsultaNFCe', 'Consulta NFC-e')");
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO=1");
    Exec("INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR, "
         "PERMISSAO_INCLUIR, PERMISSAO_VISUALIZAR) SELECT 1, IDFORMULARIO, 1, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO "
         "WHERE NOME_FORMULARIO='TFrmConsultaNFCe'");
    struct Catalogo
    {
        bool removerTela;
        QList<QVariantHash> direitos;
        ~Catalogo()
        {
            Exec("UPDATE CAD_USUARIO SET ATIVO='SIM' WHERE CODIGO=1");
            Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO=1");
            if (removerTela)
                Exec("DELETE FROM FORMULARIO WHERE NOME_FORMULARIO='TFrmConsultaNFCe'");
            for (const QVariantHash& d : direitos)
                Exec("INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR, "
                     "PERMISSAO_INCLUIR, PERMISSAO_VISUALIZAR) VALUES (:IDEMPRESA, :IDFORMULARIO, 1, :PERMISSAO_EDITAR, "
                     ":PERMISSAO_EXCLUIR, :PERMISSAO_INCLUIR, :PERMISSAO_VISUALIZAR)",
                     d);
        }
    } catalogo{!tinhaTela, direitosAntes};
    const auto retrato = [](int venda) {
        QStringList r;
        for (const char* sql : {"SELECT STATUS, OPERACAO FROM VENDAS WHERE CODIGO=:V",
                                "SELECT COUNT(*), SUM(VLR_CREDITO - VLR_DEBITO) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V",
                                "SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA=:V", "SELECT COUNT(*) FROM FIN_CARTAO WHERE IDVENDA=:V",
                                "SELECT LIST(ESTOQUESALDO) FROM (SELECT ESTOQUESALDO FROM CAD_PRODUTOS ORDER BY CODIGO)"}) {
            const QString texto = QString::fromLatin1(sql);
            TQueryPtr q = texto.contains(u':') ? Abrir(texto, {{"V", venda}}) : Abrir(texto);
            for (int i = 0; i < q->FieldCount(); ++i)
                r << q->Fields(i).AsString();
        }
        return r.join(u'|');
    };
    struct Caso
    {
        const char* nome;
        const char* retirar;
        const char* recusa;
    };
    const Caso casos[] = {
        {"right taken", "UPDATE PERMISSAO_USUARIO SET PERMISSAO_EXCLUIR='NAO' WHERE IDUSUARIO=1",
         "Você não tem permissão para cancelar venda ou NFC-e"},
        {"cashier inactive", "UPDATE CAD_USUARIO SET ATIVO='NAO' WHERE CODIGO=1", "está inativo: nenhuma operação é permitida"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int venda = Venda(1110, true, "PDV");
        // a receipt, not a fiscal document: no key, no model
        Exec("UPDATE VENDAS SET NFE_TRANSMITIDO='NAO', MODELO=NULL, NFE_CHAVEACESSO=NULL, NFE_SITUACAOCODIGO=NULL, "
             "NFE_PROTOCOLOUSO=NULL WHERE CODIGO=:V",
             {{"V", venda}});
        TFrmManutencaoNFCePDV lista;
        lista.FTipoVendaFiscal = false;
        lista.FIDTerminal = caixa;
        lista.show();
        QApplication::processEvents();
        ASSERT_TRUE(lista.QryNFe->Locate(QStringLiteral("CODIGO"), {venda}));
        const QString antes = retrato(venda);
        respostas->Limpar();
        TRespondedorDialogo anterior;
        anterior = TDialogService::InstalarRespondedor([&](const TDialogo& d) {
            if (d.Texto.startsWith(QStringLiteral("Deseja cancelar a venda")))
                Exec(c.retirar); // on another terminal, while the question waits
            return anterior(d);
        });
        lista.BtnCancelarNFe->click();
        TDialogService::InstalarRespondedor(anterior);
        EXPECT_TRUE(respostas->Ultimo().Texto.contains(QString::fromUtf8(c.recusa))) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(retrato(venda).toStdString(), antes.toStdString());

        Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_EXCLUIR='SIM' WHERE IDUSUARIO=1");
        Exec("UPDATE CAD_USUARIO SET ATIVO='SIM' WHERE CODIGO=1");
        lista.QryNFe->Refresh();
        ASSERT_TRUE(lista.QryNFe->Locate(QStringLiteral("CODIGO"), {venda}));
        lista.BtnCancelarNFe->click();
        EXPECT_EQ(respostas->Ultimo().Texto.toStdString(), "Venda cancelada com sucesso.");
        EXPECT_EQ(Campo(venda, "OPERACAO"), "CANCELADA");
    }
}

} // namespace
} // namespace caravo::test

/*
 * Presses the keys and buttons of the NF-e list and its entry form against a test database, a fake
 * SEFAZ and a fake mail server, then checks tables, logs, dialogs and requests. NotaFiscalTest
 * writes its notes straight into VENDAS and shares one SEFAZ, one probe server and one module
 * across the suite; RoteiroNFeTest builds these per test and issues notes through the form.
 * Answers to modal dialogs are queued before the key press, since the dialog lives and dies inside
 * it. Tests that loop over cases call SetUp and TearDown themselves, so a case starts from emptied
 * tables.
 */
#include <QComboBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "CartasCorrecao.h"
#include "CatalogoAtos.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvNFeDANFeRL.h"
#include "Classe.Criptografia.h"
#include "CaravoRoot.h"
#include "IDBEdit.h"
#include "CrvQuery.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"
#include "RLPDFFilter.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/DialogAnswerer.h"
#include "support/TelaTeste.h"
#include "uClientes.h"
#include "support/EsquemaNFe.h"
#include "support/FakeSmtp.h"
#include "support/GTestQt.h"
#include "support/InvariantesFiscais.h"
#include "support/ModuloNFeNaSefaz.h"
#include "support/TempDatabase.h"
#include "support/VigiaModal.h"
#include "support/ZonaDaMaquina.h"
#include "uBaseDados.h"
#include "uCadNFe.h"
#include "uModuloNFe.h"
#include "uNFe.h"
#include "uNFeDialogos.h"
#include "uNotaFiscalSituacaoSEFAZ.h"
#include "uStatus.h"
#include "uTransmitirNFe.h"
#include "ControlesTela.h"

using namespace caravo::test;

namespace {

// Key of the note in the sample XML, number 123. Tests cut it by position: counted from 0, digits
// 25 to 33 are the note number (000000123) and digit 34 is the emission type, so left(25) +
// another number + mid(34) gives a key that belongs to a different note.
const QString kChave = QStringLiteral("35240311222333000181550010000001231123456788");

// Rows are put in through ExecComoDono because some tables refuse an ordinary write:
// CartaDeCorrecaoTomaSequenciaQueNenhumaOutraTem shows NFE_CARTAS_CORRECAO turning down an update
// that lacks the right session marks.
void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

QVariant Valor(const QString& sql, const QVariantHash& p = {}) { return ValorSql(sql, p); }

// The column name is pasted into the SQL, as a column cannot be bound like a value, so pass
// literal names. The result is trimmed, so padding blanks do not disturb a comparison, and a NULL
// reads as an empty string: a test cannot tell the two apart through this helper.
QString Coluna(int codigo, const char* coluna)
{
    return Valor(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = :C").arg(QLatin1String(coluna)), {{"C", codigo}})
        .toString()
        .trimmed();
}

// A NULL or a value that is no number converts to 0, which looks the same as a count of none. It
// suits COUNT queries; for a column that may be NULL, use Coluna.
int Contar(const QString& sql, const QVariantHash& p = {}) { return Valor(sql, p).toInt(); }

// Entries come in the order they were written, so last() is the newest one of that module. Several
// tests compare the whole list, which means a new log line in the program under the same module
// makes them fail even when the rest still works.
QStringList Logs(const QString& modulo)
{
    QStringList r;
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT ACAO FROM USUARIOLOG WHERE MODULO = :M ORDER BY CODIGO"));
    q->ParamByName(QStringLiteral("M")).SetAsString(modulo);
    q->Open();
    for (; !q->Eof(); q->Next())
        r << q->Fields(0).AsString();
    return r;
}

// Path of an XSD kept with the sources. Requests are checked against it with ErrosDeEsquema, where
// the tests expect an empty string for XML that fits the schema.
QString Esquema(const QString& nome) { return PastaFontes() + QStringLiteral("/data/schemas/NFe/") + nome; }

// Finds the first element with exactly this name, without prefix or attributes, whose content is
// plain text. A missing element gives an empty string, so a comparison fails instead of the test
// breaking off. The name goes into the pattern unescaped and must be a plain tag name.
QString Tag(const QByteArray& xml, const QString& tag)
{
    return QRegularExpression(QStringLiteral("<%1>([^<]*)</%1>").arg(tag)).match(QString::fromUtf8(xml)).captured(1);
}

// Keeps the costly fakes as statics and the screen as m_tela. A test writes its rows, opens the
// screen with Tela(), picks a tab with Aba() and a row with Selecionar(), then presses a key. What
// a form or window showed before closing is copied to m_estadoCadastro, m_botoesCadastro or
// m_memo, so it can be checked after the key press returns.
class NotaFiscalTest : public TesteComInvariantesFiscais
{
protected:
    // The base suite comes first and the module last, because the module is built on s_sefaz.
    // TearDownTestSuite goes the other way and deletes the module before the fake it works with.
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        s_sefaz = new FakeSefaz();
        s_internet = new QTcpServer();
        s_internet->setMaxPendingConnections(100000); // every list opened probes it
        // One signal may stand for several waiting connections, so the loop empties the queue. The
        // sockets are dropped with deleteLater and not deleted on the spot, as the server is still
        // inside its own signal when this runs.
        QObject::connect(s_internet, &QTcpServer::newConnection, [] {
            while (QTcpSocket* c = s_internet->nextPendingConnection())
                c->deleteLater();
        });
        // No port is given, so the system picks a free one. serverPort is therefore read after
        // this call; read before, it would give 0 and the probe would have nowhere to go.
        s_internet->listen(QHostAddress::LocalHost);
        // The internet probe is led to the local server through these two variables. Tests that
        // need the list to open as if offline set the port to 1 for a moment, where nothing
        // answers, and put the saved value back.
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(s_internet->serverPort()));
        s_xml = NovaPastaTemporaria(QStringLiteral("xml")) + QStringLiteral("/nota-nfe.xml");
        // the note of the homologation environment the fake SEFAZ answers for
        QFile golden(PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden/nfe55_v400_protocolo.xml"));
        golden.open(QIODevice::ReadOnly);
        // The environment is changed in a copy in a temporary folder, so the golden file in the
        // sources stays as it is. The copy is flushed and closed when this function ends, before
        // the first test reads s_xml.
        QFile copia(s_xml);
        copia.open(QIODevice::WriteOnly);
        copia.write(golden.readAll().replace("<tpAmb>1</tpAmb>", "<tpAmb>2</tpAmb>"));
        // (schemas in the root: a list opened anew settles what waits at SEFAZ through it)
        s_dm = ModuloNFeNaSefaz(*s_sefaz).release();
    }
    static void TearDownTestSuite()
    {
        delete s_dm;
        delete s_sefaz;
        delete s_internet;
        // Environment variables belong to the whole process. Left set, they would send the probe
        // of a later suite in the same run to a server that has just been deleted.
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
        TesteComBaseDados::TearDownTestSuite();
    }

    // Runs before a test and again by hand at the top of a case in the looping tests, so it has to
    // cope with what the previous case left: tables are emptied, rows put back, scripted replies
    // dropped. Counts of requests are taken by the tests after this point and compared as a
    // difference, so they do not depend on the fake's list being empty.
    void SetUp() override
    {
        // Items and receivables go before VENDAS, so no row is left without its note on the way.
        // NFE_CHAVES, NFE_INUTILIZACOES and NFE_CARTAS_CORRECAO must be in the list too: a row
        // still waiting there would be counted on btnPendentes and sent to SEFAZ by the next list
        // that opens.
        for (const char* t : {"VENDAS_ITENS", "FIN_CTARECEBER", "VENDAS", "CAD_CLIENTES", "CAD_PRODUTOS", "CAIXA",
                              "CAIXA_MOVIMENTO", "CONTA_CORRENTE_MOVIMENTO", "USUARIOLOG", "CONFIG_TERMINAIS",
                              "CONFIG_EMPRESAS", "NFE_CHAVES", "NFE_INUTILIZACOES", "NFE_CARTAS_CORRECAO"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        const CertificadoTeste& cert = CertificadoEmpresaTeste();
        // Some of these values come back in checks: 77 is expected in ID_PLANO_CONTAS of a
        // cancelled note, and the state SP gives events the -03:00 offset. The CNPJ is stored with
        // its punctuation on purpose, since the event must carry bare digits. The certificate
        // password is put in through Criptografar, not as plain text.
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, END_UF, NFE_AMBIENTE, "
             "NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, "
             "PLA_CONTAS_VENDACANCELADA) VALUES (1, 'LOJA EXEMPLO LTDA', 'Loja Exemplo', '11.222.333/0001-81', 'SP', 1, "
             "'1', 55, 1, :A, :S, 'openssl', 77)",
             {{"A", cert.arquivoPFX}, {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))}});
        // The name has to match BaseDados->NomeTerminal, set further down. Without this row the
        // list opens with the warning "Terminal não cadastrado!", which
        // TerminalNaoCadastradoAvisaESegue brings about by deleting it.
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA) VALUES ('PDV01', 1)");
        // Client 7 has an e-mail address and receives the F9 message; client 8, inserted next
        // without one, is there so that the client chooser of the list has something to leave out.
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, EMAIL, ATIVO) VALUES (7, 'ANA LIMA', '11144477735', "
             "'ana@exemplo.test', 'SIM')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, ATIVO) VALUES (8, 'BRUNO', '52998224725', 'SIM')");
        // Stock starts at 10. NotaAutorizada lowers it to 7 for the 3 units it sells, and a
        // cancellation has to bring it back to exactly 10; 13 would mean it was returned twice.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, ESTOQUESALDO) VALUES "
             "(1, 1, 'P1', 'AGUA', 10)");
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("CAIXA UM"));
        Sistema->SetEmpresa(1);
        // Comes after the company row is written and the company chosen, as this loads the
        // settings the program works with. A test that changes CONFIG_EMPRESAS later calls it
        // again, as the mail test does, or the change has no effect on the loaded copy.
        CarregarParametros();
        s_sefaz->LimparProgramacao(); // a case starts from no scripted reply
        // The standing answer to an event is registration, 135 with a protocol of the fake's own.
        // A reply queued with Programar is spent first, one per request, and afterwards the
        // standing answer is back: one test refuses a correction letter with 594 and sees the next
        // one registered.
        s_sefaz->RegistrarEventos();
        m_situacao = 100;
        // Standing answer to the query of a key. It reads m_situacao when the request arrives, not
        // when it is installed, so a test can change halfway what SEFAZ holds, for example from
        // 100 to 101. The lambda captures this, and the SetUp of the next test replaces it with
        // one bound to the new object.
        s_sefaz->DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [this](const RequisicaoSefaz& r) {
            // The reply is built for the key that was asked about, so the same handler serves
            // notes of different numbers.
            const QString chave = Tag(r.mensagem, QStringLiteral("chNFe"));
            RespostaSefaz resposta;
            // a cancelled key is listed with its cancellation event, as SEFAZ lists it
            const bool cancelada = m_situacao == 101 || m_situacao == 151 || m_situacao == 155;
            // The authorisation protocol is added for 100 alone, and the cancellation event for
            // the three codes counted as cancelled. A code outside these, such as 110, would come
            // back with neither.
            resposta.resultado = FakeSefaz::RetConsSitNFe(
                chave, m_situacao, m_situacao == 100 ? FakeSefaz::ProtNFe(chave, 100, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=")) : QByteArray(),
                cancelada ? FakeSefaz::ProcEventoNFe(chave, "110111", 1, QStringLiteral("135240000055555")) : QByteArray());
            return resposta;
        });
    }

    // m_tela is set to null after the delete because gtest calls this once more after a looping
    // test has already done so; the second delete then has nothing to do. The null also makes
    // Tela() build a new screen for the next case, which is how its list comes to show that case's
    // rows.
    void TearDown() override
    {
        delete m_tela;
        m_tela = nullptr;
        TesteComInvariantesFiscais::TearDown();
    }

    // Writes an open register for user 1 of company 1, the ones SetUp signs in, without going
    // through the opening act that RoteiroNFeTest uses. The refund of a cancelled sale is expected
    // to carry the ID of this row.
    static void AbrirCaixa(const QString& terminal = QStringLiteral("PDV01"))
    {
        Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) VALUES (1, 1, :T, "
             "'ABERTO', CURRENT_TIMESTAMP)",
             {{"T", terminal}});
    }

    // The key of note `numero` as the sample file's (number 123 is that file's key).
    static QString ChaveDaNota(int numero)
    {
        // (the number appended apart: "%11..." would read as placeholder 11)
        const QString base =
            QStringLiteral("3524031122233300018155001%1").arg(numero, 9, 10, QChar(u'0')) + QStringLiteral("112345678");
        // Modulo 11 check digit: the weights 2 to 9 run from the right and start again at 2 after
        // 9. For note 123 the sum is 476, 476 % 11 is 3 and 11 - 3 gives 8, the last digit of
        // kChave. Remainders 0 and 1 would give 11 and 10, which become 0.
        int soma = 0, peso = 2;
        for (int i = base.size() - 1; i >= 0; --i) {
            soma += base.at(i).digitValue() * peso;
            peso = peso == 9 ? 2 : peso + 1;
        }
        const int dv = 11 - soma % 11;
        return base + QString::number(dv >= 10 ? 0 : dv);
    }
    // A note of client 7 issued today (or `emissao`).
    static void Nota(int codigo, int numero, const char* situacao, const char* transmitido = "NAO", const char* total = "100",
                     int cliente = 7, QDate emissao = QDate::currentDate(), int empresa = 1)
    {
        // The key is made from the number alone, with the sample's year and month whatever emissao
        // says, so two notes with one number would share a key. Key and protocol are filled in for
        // an open note as well: situation 1 here stands for a note SEFAZ refused, and a test that
        // needs an unsigned one sets NFE_CHAVEACESSO to NULL afterwards.
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, TIPO_NF, MODELO, SERIE, NUMERO_NOTAFISCAL, EMISSAO, DATA_ENTRADASAIDA, "
             "ID_CLIENTE, TOTAL_NF, NFE_SITUACAOCODIGO, NFE_TRANSMITIDO, NFE_CHAVEACESSO, NFE_PROTOCOLOUSO, "
             "NFE_SITUACAOSEFAZ, OPERACAO) VALUES (:C, :E, 'NFE', '55', '1', :N, :D, :D, :CL, :T, :S, :TR, :K, "
             "'135240000012345', 'Autorizado o uso da NF-e', 'SAIDA')",
             {{"C", codigo}, {"E", empresa}, {"N", numero}, {"D", emissao}, {"CL", cliente}, {"T", total},
              {"S", situacao}, {"TR", transmitido}, {"K", ChaveDaNota(numero)}});
    }
    // An authorised note with its XML, one item of product 1 taken from stock, a cash posting and
    // two receivables (one settled).
    static void NotaAutorizada(int codigo, int numero)
    {
        Nota(codigo, numero, "100", "SIM");
        // The file is the shared sample, whose key is that of number 123, so row and file agree
        // when numero is 123, as in the calls of these tests. ESTOQUE_PROCESSADO = 'SAIDA' records
        // that the goods have left stock, which is what a cancellation has to undo.
        Exec("UPDATE VENDAS SET NFE_ARQUIVO = :A, ESTOQUE_PROCESSADO = 'SAIDA', STATUS = 'SIM' WHERE CODIGO = :C",
             {{"A", s_xml}, {"C", codigo}});
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_TOTAL) "
             "SELECT CODIGO, EMPRESA, 1, 1, 3, 10, 30 FROM VENDAS WHERE CODIGO = :C",
             {{"C", codigo}});
        // Written as a fixed value, 10 from SetUp less the 3 units of the item. It is not a
        // subtraction, so a second call in the same test would leave 7 and not 4.
        Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 7 WHERE CODIGO = 1");
        // The cash row names the note in ID_VENDA. The PIX row after it fills no such column and
        // names the note in DOCUMENTO and in the text of HISTORICO. A cancellation is expected to
        // answer these with a debit of 100 in the register and a debit of 40 on account 9.
        Exec("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, DATA, ID_VENDA, DC, ESPECIE, VLR_CREDITO, VLR_DEBITO, HISTORICO, "
             "ID_CAIXA, TIPO_MOVIMENTO) VALUES (1, CURRENT_DATE, :C, 'CREDITO', 'DINHEIRO', 100, 0, :H, 1, 'A VISTA')",
             {{"C", codigo},
              {"H", QStringLiteral("ORIGEM: NFE | CÓDIGO DA VENDA: %1 | TIPO DE MOVIMENTAÇÃO: A VISTA").arg(codigo)}});
        // (a PIX part as well, so both ways of paying are taken back)
        Exec("INSERT INTO CONTA_CORRENTE_MOVIMENTO (EMPRESA, CTA_CORRENTE, DATA, DOCUMENTO, PLN_CONTA, DC, HISTORICO, "
             "VLR_CREDITO, VLR_DEBITO) VALUES (1, 9, CURRENT_DATE, :N, '5', 'CREDITO', :H, 40, 0)",
             {{"N", QString::number(numero)},
              {"H", QStringLiteral("ORIGEM: NFE | CÓDIGO DA VENDA: %1 | RECEBIMENTO DE PIX").arg(codigo)}});
        // Two halves of 50, one open and one settled. After a cancellation the open one must be
        // gone and the settled one still there, so the count goes from 2 to 1; after a refused one
        // it stays 2.
        Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, VALOR, QUITADO) VALUES (1, :C, 50, 'NAO')", {{"C", codigo}});
        Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, VALOR, QUITADO) VALUES (1, :C, 50, 'SIM')", {{"C", codigo}});
    }

    // Builds the screen on the first call and hands back the same one until TearDown. Rows written
    // before that first call are in the list when it opens; rows written or changed later are seen
    // after Pesquisar() or Aba().
    TFrmNotaFiscal* Tela()
    {
        if (!m_tela) {
            m_tela = new TFrmNotaFiscal();
            // Takes the place of showing the entry form. It notes the state of the dataset and
            // which controls are enabled, cancels the insert or edit so nothing is posted, and
            // closes the form, so F2 or F3 returns at once and the test can compare what was
            // noted.
            m_tela->ExibirCadastro = [this](TFrmCadNFe& f) {
                m_cadastro.append(&f);
                m_estadoCadastro = f.QryVenda->State();
                m_botoesCadastro = {f.btnGravar->isEnabled(), f.btnTransmitir->isEnabled(), f.btnSair->isEnabled(),
                                    f.edtCliente->isEnabled() && f.cbOperacao->isEnabled(), f.PageItens->isEnabled(),
                                    f.btnProximoCabecalho->isEnabled()};
                f.QryVenda->Cancel();
                f.close();
            };
            m_tela->show();
            // Done after the screen is shown and before it is handed out, so a key press of a test
            // already finds the component aimed at the fake SEFAZ. A test that makes a second list
            // by hand relies on Tela() having done this for the shared module.
            PrepararComponenteNaSefaz(*dmNFe->CrvNFe1, *s_sefaz);
            // The wait hook of Retorno does nothing here, so a test does not really sleep between
            // tries.
            dmNFe->CrvNFe1->WebServices().Retorno().Esperar = [](int) {};
        }
        return m_tela;
    }
    // The tab bar signals just a change of index, and choosing the tab that is already current
    // changes nothing. Buttons and rows are therefore refreshed by hand, which also makes this the
    // way to reload a list after a direct UPDATE.
    void Aba(int aba)
    {
        Tela()->TabSet1->setCurrentIndex(aba);
        Tela()->AjustarBotoes();
        Tela()->Pesquisar();
    }
    // Locate looks among the rows the list has loaded, so the tab that holds the note must be
    // chosen first. The helper returns void because ASSERT_TRUE needs that, and a failure ends
    // this helper alone: the calling test goes on to its next line.
    void Selecionar(int codigo) { ASSERT_TRUE(Tela()->QryVenda->Locate(QStringLiteral("CODIGO"), {codigo})); }
    // The manager's F5 on the tab of issued notes, note 101 selected: numbers `inicial` to `final`
    // of 2026 voided for a rejected note.
    void InutilizarPelaTela(int inicial, int final)
    {
        // The watcher lives as long as this call, so an answer that was not used does not reach a
        // later dialog. The caller must already have a DialogAnswerer in place, because the screen
        // asks for a confirmation after the dialog closes.
        VigiaModal vigia;
        TFrmNotaFiscal* t = Tela();
        Aba(1);
        Selecionar(101);
        // The text is typed in lower case, and the tests later look for it in upper case in the
        // request and in NFE_INUTILIZACOES. The year is set to 2026 by hand because the replies of
        // RetInut state year 26; the dialog itself opens with the current year.
        ResponderDialogo<TFrmNFeInutilizar>(vigia, QStringLiteral("numeracao rejeitada na sefaz"), [=](TFrmNFeInutilizar* d) {
            d->EditAno->setValue(2026);
            d->EditNumInicial->setValue(inicial);
            d->EditNumFinal->setValue(final);
        });
        QTest::keyClick(t->edtLoc, Qt::Key_F5);
    }
    // Walks the dataset of the screen itself and leaves it past the last row. A test that acts on
    // a note afterwards has to select it again.
    QList<int> Codigos()
    {
        QList<int> r;
        TCrvQuery* q = Tela()->QryVenda;
        for (q->First(); !q->Eof(); q->Next())
            r << q->FieldByName(QStringLiteral("CODIGO")).AsInteger();
        return r;
    }
    // Cancellations and correction letters go to the same service and land in one list; tpEvento
    // tells them apart, 110111 for the first and 110110 for the second. Take the size before an
    // action and compare the growth.
    QList<RequisicaoSefaz> Eventos() const { return s_sefaz->Recebidas(QStringLiteral("NFeRecepcaoEvento4")); }
    // The NF-e list opened with nothing answering the internet probe (opening settles nothing), and
    // its "Pendentes SEFAZ" pressed.
    static void PendentesPeloBotao()
    {
        TFrmNotaFiscal lista;
        lista.ExibirCadastro = [](TFrmCadNFe& f) { f.close(); };
        const QByteArray porta = qgetenv("CARAVO_INTERNET_PORTA");
        qputenv("CARAVO_INTERNET_PORTA", "1");
        lista.show();
        // The port is put back between opening and clicking. Opening with the probe dead leaves
        // what is pending alone, and the click then finds the internet up and settles it, so
        // whatever changed was done by the button.
        qputenv("CARAVO_INTERNET_PORTA", porta);
        lista.btnPendentes->click();
    }

    // Answers the next text dialog of class T with `texto` and "Ok"; a refused text leaves it open,
    // and it is then closed with "Cancelar".
    template <class T>
    void ResponderDialogo(VigiaModal& vigia, const QString& texto, std::function<void(T*)> antes = {})
    {
        // The text and the callback are captured by value, as the dialog opens later, when the
        // arguments of this call may be gone. The callback runs before the text is typed, so it
        // can check how the dialog opened and fill in its other fields.
        vigia.QuandoAbrir<T>([texto, antes](T* d) {
            if (antes)
                antes(d);
            d->dbMemoJustificar->setPlainText(texto);
            d->BtnOk->click();
            // A dialog left open would keep the key press that opened it from returning, and the
            // test would hang there.
            if (d->isVisible())
                d->BtnSair->click();
        });
    }
    // A cancellation that goes through opens the situation window, which is modal and needs its
    // own answer. Its text is copied to m_memo before it closes, since the window is gone when the
    // test looks at it.
    void FecharSituacao(VigiaModal& vigia)
    {
        vigia.QuandoAbrir<TFrmNotaFiscalSituacaoSEFAZ>([this](TFrmNotaFiscalSituacaoSEFAZ* j) {
            m_memo = j->MemoDados->toPlainText();
            j->BtnSair->click();
        });
    }

    // These four are made once in SetUpTestSuite and used by the tests of the suite in turn. SetUp
    // resets the scripted replies of s_sefaz, but not the list of requests it has received.
    static FakeSefaz* s_sefaz;
    static QTcpServer* s_internet;
    static TdmNFe* s_dm;
    static QString s_xml;
    TFrmNotaFiscal* m_tela = nullptr;
    // Status the standing query handler answers with. SetUp puts it back to 100, so a test that
    // set 101 does not pass it on.
    int m_situacao = 100;
    // Addresses of the forms that were opened, kept for counting. The forms may have been
    // destroyed by the time a test looks, so the pointers must not be used to reach them.
    QList<TFrmCadNFe*> m_cadastro;
    TDataSetState m_estadoCadastro = TDataSetState::dsInactive;
    QList<bool> m_botoesCadastro;
    QString m_memo;
};

FakeSefaz* NotaFiscalTest::s_sefaz = nullptr;
QTcpServer* NotaFiscalTest::s_internet = nullptr;
TdmNFe* NotaFiscalTest::s_dm = nullptr;
QString NotaFiscalTest::s_xml;

TEST_F(NotaFiscalTest, ListaPorAbaPeriodoClienteEBusca)
{
    AbrirCaixa();
    const QDate hoje = QDate::currentDate();
    // The situations are spread so that a wrong filter shows at once: 1 is listed on tab 0, 100
    // and 150 on tab 1, 3 on tab 2, 5 on tab 4 and 7 on tab 6. Notes 5 and 6 would both pass by
    // situation and have to be left out by the other conditions.
    Nota(1, 11, "1");
    Nota(2, 12, "100", "SIM", "150.50");
    Nota(3, 13, "150", "SIM", "90", 8);
    Nota(4, 14, "3", "SIM");
    // Situation 3 is given a return code and a protocol as well, the columns a recorded
    // cancellation fills.
    Exec("UPDATE VENDAS SET CANCELAMENTO_CODIGORETORNO = 135, CANCELAMENTO_PROTOCOLO = '135240000012399' WHERE CODIGO = 4");
    Nota(5, 15, "100", "SIM", "300", 7, hoje.addMonths(-2));  // outside the period
    Nota(6, 16, "100", "SIM", "300", 7, hoje, 2);              // another company
    Nota(7, 17, "7");
    Nota(8, 18, "5");
    DialogAnswerer respostas;
    TFrmNotaFiscal* t = Tela();
    // Opening is silent when the terminal is registered, so this zero gives a meaning to the
    // single warning expected in TerminalNaoCadastradoAvisaESegue.
    EXPECT_EQ(respostas.Quantidade(), 0);

    struct Caso { int aba; QList<int> codigos; QList<bool> botoes; };  // Alterar, Cancelar, Inutilizar, Imprimir, CCe, Email
    // Tab 7 has no rows in this data, and yet the six buttons are expected to show there, so
    // visibility follows the tab and not the rows. Tabs 3 and 5 are not in the table; the first is
    // visited in NovoEAlterarSemCaixaEPorSituacao and the second in DenegadasPorTodosOsCodigos.
    const Caso casos[] = {
        {0, {1}, {true, false, false, false, false, false}},
        {1, {2, 3}, {false, true, true, true, true, true}},
        {2, {4}, {false, false, true, true, false, false}},
        {4, {8}, {false, false, false, false, false, false}},
        {6, {7}, {false, false, true, true, false, false}},
        {7, {}, {true, true, true, true, true, true}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.aba);
        Aba(c.aba);
        EXPECT_EQ(Codigos(), c.codigos);
        // isVisibleTo asks whether the button would show once the form does, so the answer does
        // not depend on the window really being on the screen.
        const QList<bool> visiveis{t->BtnAlterar->isVisibleTo(t), t->BtnCancelar->isVisibleTo(t),
                                   t->BtnInutilizar->isVisibleTo(t), t->BtnImprimir->isVisibleTo(t),
                                   t->BtnCCe->isVisibleTo(t), t->BtnEmail->isVisibleTo(t)};
        EXPECT_EQ(visiveis, c.botoes);
        EXPECT_TRUE(t->BtnNovo->isVisibleTo(t));
    }

    Aba(1);
    // Sum of the two notes on the tab, 150.50 + 90 = 240.50, written with a decimal comma. Notes 5
    // and 6, worth 300 apiece, would raise it if the period or the company were ignored.
    EXPECT_EQ(t->lblTotal->text(), QStringLiteral("TOTAL DE NF-E  | 240,50"));
    // Client chooser.
    t->cbCliente->setCurrentIndex(t->cbCliente->findData(8));
    t->Pesquisar();
    EXPECT_EQ(Codigos(), QList<int>{3});
    // Index 0 lifts the client filter, so the searches that follow run over notes 2 and 3 again.
    t->cbCliente->setCurrentIndex(0);

    // Search by client name: the beginning of the name; the text is a value, never SQL.
    t->OrdenarPorColuna(3);
    EXPECT_EQ(t->grpLocalizar->title(), QStringLiteral("F5 | Localizar <<Cliente>> "));
    t->edtLoc->setText(QStringLiteral("an"));
    // The box turns what is typed into upper case, the form in which the names are stored, so a
    // search in lower case still finds them.
    EXPECT_EQ(t->edtLoc->text(), QStringLiteral("AN"));
    EXPECT_EQ(Codigos(), QList<int>{2});
    // This word stands inside the name of client 7, not at its beginning, so the list must come
    // back empty.
    t->edtLoc->setText(QStringLiteral("LIMA"));
    EXPECT_TRUE(Codigos().isEmpty());
    t->edtLoc->setText(QStringLiteral("' OR 1=1 --"));
    EXPECT_TRUE(Codigos().isEmpty());
    // Shows that the typed text is handed over apart from the SQL. An empty list alone would not
    // prove it, as the quoted text also matches no name.
    EXPECT_FALSE(t->SqlLista().contains(QStringLiteral("1=1")));

    // Total: at least the typed value, decimal comma; a text that is no number adds nothing.
    t->OrdenarPorColuna(6);
    // Read as 150.5: note 2, with 150.50, is just large enough, and note 3, with 90, falls below.
    t->edtLoc->setText(QStringLiteral("150,5"));
    EXPECT_EQ(Codigos(), QList<int>{2});
    t->edtLoc->setText(QStringLiteral("ABC"));
    // With no number to compare, the condition is dropped and both notes are back. The order comes
    // from the total column, smallest first: note 3 with 90, then note 2 with 150.50.
    EXPECT_EQ(Codigos(), (QList<int>{3, 2}));

    // Emission date: no search condition, sorted, a second click descending.
    t->edtLoc->setText(QStringLiteral("X"));
    // Two clicks on column 0 leave it descending. The first click on column 1 then has to begin
    // with ascending again, and the second turn to descending: the direction flips on the same
    // column and starts over on a new one.
    t->OrdenarPorColuna(0);
    t->OrdenarPorColuna(0);
    EXPECT_EQ(t->vOrdem, QStringLiteral(" DESC"));
    t->OrdenarPorColuna(1);
    EXPECT_EQ(t->vOrdem, QStringLiteral(" ASC"));
    // The X still in the search box would match nothing; that both notes stay listed shows the
    // date column adds no search condition.
    EXPECT_EQ(Codigos().size(), 2);
    EXPECT_TRUE(t->SqlLista().contains(QStringLiteral("order by nfe.EMISSAO  ASC")));
    t->OrdenarPorColuna(1);
    EXPECT_EQ(t->vOrdem, QStringLiteral(" DESC"));

    // A period box without a date: the conversion error, the list as it was.
    t->maskInicio->setText(QStringLiteral("31/02/2026"));
    t->btnFiltrar->click();
    EXPECT_EQ(respostas.Ultimo().Texto, QStringLiteral("'31/02/2026' não é uma data válida"));
    EXPECT_EQ(Codigos().size(), 2);
}

// The warning comes while the screen opens, so the DialogAnswerer has to exist before Tela() is
// called. After the one message the list must work as usual, with note 1 in it.
TEST_F(NotaFiscalTest, TerminalNaoCadastradoAvisaESegue)
{
    Exec("DELETE FROM CONFIG_TERMINAIS");
    Nota(1, 11, "1");
    DialogAnswerer respostas;
    TFrmNotaFiscal* t = Tela();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto, QStringLiteral("Terminal não cadastrado!"));
    EXPECT_EQ(Codigos(), QList<int>{1});
    EXPECT_TRUE(t->isVisible());
}

// Composing a note asks for no register (a return, a note on instalments moves no cash): with
// none open, "Novo" and "Alterar" open the form without a word; the transmission asks for one where
// money is received.
TEST_F(NotaFiscalTest, NovoEAlterarSemCaixaEPorSituacao)
{
    Nota(1, 11, "1");
    DialogAnswerer respostas;
    TFrmNotaFiscal* t = Tela();
    Aba(0);
    // Drops what was recorded while the screen opened and the tab changed, so the zero expected
    // next speaks of F2 alone.
    respostas.Limpar();
    QTest::keyClick(t->edtLoc, Qt::Key_F2);
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    ASSERT_EQ(m_cadastro.size(), 1);
    Selecionar(1);
    QTest::keyClick(t->edtLoc, Qt::Key_F3);
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    ASSERT_EQ(m_cadastro.size(), 2);
    // The count starts again here, so the size of 1 after the next F2 belongs to the part with a
    // register open.
    m_cadastro.clear();
    AbrirCaixa();

    QTest::keyClick(t->edtLoc, Qt::Key_F2);
    ASSERT_EQ(m_cadastro.size(), 1);
    EXPECT_EQ(m_estadoCadastro, TDataSetState::dsInsert);
    // The button must be usable again once the form has closed; left disabled, it would stop the
    // person from making a second note.
    EXPECT_TRUE(t->BtnNovo->isEnabled());

    // Gravar, Transmitir, Sair, header fields, items, the header's "Proximo" (a locked header is
    // still passed through: Esc is off for a contingency note)
    struct Caso { const char* situacao; QList<bool> botoes; };
    // Situation 1 leaves the form open to editing. Situation 4 may still be saved and left, but
    // header fields and items are locked. Situation 7 can be transmitted and nothing else may end
    // it: saving and leaving are off and the header is locked, while the items page can be reached
    // through btnProximoCabecalho.
    const Caso casos[] = {
        {"1", {true, false, true, true, true, true}},
        {"4", {true, false, true, false, false, true}},
        {"7", {false, true, false, false, true, true}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.situacao);
        Exec("UPDATE VENDAS SET NFE_SITUACAOCODIGO = :S WHERE CODIGO = 1", {{"S", c.situacao}});
        t->Pesquisar();
        // Each situation lives on its own tab: 1 on 0, 4 on 3, 7 on 6. On another tab Selecionar
        // would not find the note that the UPDATE has just moved.
        Aba(c.situacao == QLatin1String("1") ? 0 : c.situacao == QLatin1String("4") ? 3 : 6);
        Selecionar(1);
        const int antes = m_cadastro.size();
        QTest::keyClick(t->edtLoc, Qt::Key_F3);
        // Compared with the size before the key press, as the list of forms grows through the loop
        // and is not cleared between cases.
        ASSERT_EQ(m_cadastro.size(), antes + 1);
        EXPECT_EQ(m_estadoCadastro, TDataSetState::dsEdit);
        EXPECT_EQ(m_botoesCadastro, c.botoes);
        EXPECT_TRUE(t->BtnAlterar->isEnabled());
    }

    // A transmitted note cannot be altered; an empty list does nothing.
    Exec("UPDATE VENDAS SET NFE_SITUACAOCODIGO = '100' WHERE CODIGO = 1");
    Aba(1);
    respostas.Limpar();
    QTest::keyClick(t->edtLoc, Qt::Key_F3);
    EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("Não é possivel alterar NFe Transmitida!")));
    Aba(5);
    respostas.Limpar();
    const int antes = m_cadastro.size();
    QTest::keyClick(t->edtLoc, Qt::Key_F3);
    EXPECT_EQ(respostas.Quantidade(), 0);
    EXPECT_EQ(m_cadastro.size(), antes);
}

TEST_F(NotaFiscalTest, ImprimirEEnviarEmailDaNota)
{
    AbrirCaixa();
    NotaAutorizada(1, 123);
    // Made by Nota and not by NotaAutorizada, so NFE_ARQUIVO is empty. That is why the message
    // expected below gives no path and says "<não encontrado>" instead.
    Nota(2, 124, "1");
    DialogAnswerer respostas;
    TFrmNotaFiscal* t = Tela();

    // A hidden button's key still runs its handler: F7 on the open tab finds no XML.
    Aba(0);
    Selecionar(2);
    QTest::keyClick(t->edtLoc, Qt::Key_F7);
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Titulo, QStringLiteral("ATENÇÃO"));
    EXPECT_EQ(respostas.Ultimo().Texto, QStringLiteral("Arquivo XML não foi encontrado.\r\nArquivo: <não encontrado>"));
    // A print that failed must leave no mark on the note; for note 1, which does print, the same
    // column is expected to turn to SIM.
    EXPECT_EQ(Coluna(2, "NFE_DANFEIMPRESSA"), QString());

    int paginas = 0;
    // Stands in for the preview window and keeps the number of pages laid out, so the test needs
    // no printer and no one to close a window.
    GanchosRelatorio().Previsualizar = [&](TRLReport&, const std::vector<TRLPagina>& p) { paginas = int(p.size()); };
    Aba(1);
    Selecionar(1);
    respostas.Limpar();
    QTest::keyClick(t->edtLoc, Qt::Key_F7);
    // The hooks are global and this one holds a reference to paginas, so they are put back
    // straight after the key press, before a check could fail and end the test.
    RestaurarGanchosRelatorio();
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    EXPECT_GE(paginas, 1);
    EXPECT_EQ(Coluna(1, "NFE_DANFEIMPRESSA"), QStringLiteral("SIM"));
    EXPECT_EQ(Logs(QStringLiteral("Processamento de Nota Fiscal Eletrônica")),
              QStringList{QStringLiteral("Imprimiu DANFE da Nota Fiscal Eletrônica 123")});

    // F9 sends to the client even though the company does not mail notes by itself.
    FakeSmtp smtp(ModoSmtp::Simples);
    // Started before the company row is changed, since the port it listens on is written into that
    // row and is known from here on.
    smtp.Iniciar();
    Exec("UPDATE CONFIG_EMPRESAS SET EMAIL_SMTPHOST = '127.0.0.1', EMAIL_SMTPPORTA = :P, EMAIL_USUARIO = "
         "'loja@exemplo.test', EMAIL_NFE_ENVIA = 'NAO', EMAIL_SSLTSL = 'NAO'",
         {{"P", smtp.Porta()}});
    // SetUp loaded the settings before the mail server was known. Without loading them again the
    // program would go on with a company that has no mail host.
    CarregarParametros();
    dmNFe->CrvNFeDANFeRL1->SetPathPDF(NovaPastaTemporaria(QStringLiteral("pdf")));
    Selecionar(1);
    QTest::keyClick(t->edtLoc, Qt::Key_F9);
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    const QList<MensagemSmtp> msgs = smtp.Mensagens();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs[0].destinatarios, QList<QByteArray>{"ana@exemplo.test"});
    ASSERT_FALSE(msgs[0].Anexos().isEmpty());
    EXPECT_EQ(msgs[0].Anexos()[0].nomeArquivo, kChave + QStringLiteral("-nfe.xml"));
}

TEST_F(NotaFiscalTest, CancelamentoRegistradoDesfazEstoqueReceberECaixa)
{
    struct Caso { int cStat; };
    // The two codes must have the same effect on note, stock and money. For 135 the fake's
    // standing answer is used, with its own protocol; for 155 a reply is queued with another one,
    // which is why the protocol expected below depends on the case.
    for (const Caso c : {Caso{135}, Caso{155}}) {
        SCOPED_TRACE(c.cStat);
        SetUp();
        AbrirCaixa();
        NotaAutorizada(1, 123);
        const int eventosAntes = Eventos().size();
        if (c.cStat == 155)
            s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"),
                               Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110111", 1, 155, "135240000099999")})));
        DialogAnswerer respostas;
        VigiaModal vigia;
        TFrmNotaFiscal* t = Tela();
        Aba(1);
        Selecionar(1);
        ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
        FecharSituacao(vigia);
        QTest::keyClick(t->edtLoc, Qt::Key_F4);

        ASSERT_EQ(Eventos().size(), eventosAntes + 1);
        const QByteArray pedido = Eventos().last().mensagem;
        // Typed in mixed case and sent in upper case, while CANCELAMENTO_MOTIVO is expected
        // further down with the text as it was typed.
        EXPECT_EQ(Tag(pedido, QStringLiteral("xJust")), QStringLiteral("VENDA DESFEITA PELO CLIENTE"));
        EXPECT_EQ(Tag(pedido, QStringLiteral("tpEvento")), QStringLiteral("110111"));
        // This is the protocol of the authorisation, taken from NFE_PROTOCOLOUSO, and not the one
        // of the cancellation, which SEFAZ gives in its reply.
        EXPECT_EQ(Tag(pedido, QStringLiteral("nProt")), QStringLiteral("135240000012345"));
        // The company row keeps the number with dots, slash and dash; the event must carry the
        // digits alone or the schema check two lines down would fail.
        EXPECT_EQ(Tag(pedido, QStringLiteral("CNPJ")), QStringLiteral("11222333000181"));
        EXPECT_EQ(ErrosDeEsquema(pedido, Esquema(QStringLiteral("envEvento_v1.00.xsd"))), QString());
        EXPECT_TRUE(AssinaturaConfere(pedido, QStringLiteral("infEvento")));

        EXPECT_EQ(Coluna(1, "OPERACAO"), QStringLiteral("CANCELADA"));
        EXPECT_EQ(Coluna(1, "NFE_SITUACAOCODIGO"), QStringLiteral("3"));
        EXPECT_EQ(Coluna(1, "NFE_SITUACAOSEFAZ"), QStringLiteral("Cancelada na SEFAZ"));
        EXPECT_EQ(Coluna(1, "NFE_NFECANCELADA"), QStringLiteral("SIM"));
        // The situation is 3 whichever code SEFAZ answered with. The code itself is kept in this
        // column, so 135 and 155 can still be told apart later.
        EXPECT_EQ(Coluna(1, "CANCELAMENTO_CODIGORETORNO"), QString::number(c.cStat));
        EXPECT_EQ(Coluna(1, "CANCELAMENTO_PROTOCOLO"), c.cStat == 155 ? QStringLiteral("135240000099999")
                                                                        : QStringLiteral("135240000070001"));
        EXPECT_EQ(Coluna(1, "CANCELAMENTO_USUARIO"), QStringLiteral("CAIXA UM"));
        EXPECT_EQ(Coluna(1, "CANCELAMENTO_MOTIVO"), QStringLiteral("Venda desfeita pelo cliente"));
        EXPECT_EQ(Coluna(1, "ID_PLANO_CONTAS"), QStringLiteral("77"));
        EXPECT_FALSE(Coluna(1, "CANCELAMENTO_DATA").isEmpty());
        // Stock back once, the open receivable gone, the settled one kept, the cash taken back.
        EXPECT_EQ(Valor("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1").toDouble(), 10.0);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 1"), 1);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 1 AND QUITADO = 'SIM'"), 1);
        // The sale's posting stays and the refund is a new row beside it. It belongs to the
        // register open now, looked up by the subselect, which needs CAIXA to hold a single row;
        // the sale itself was posted under ID_CAIXA 1.
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA = 1 AND DC = 'DEBITO' AND VLR_DEBITO = 100 "
                         "AND ESPECIE = 'DINHEIRO' AND ID_CAIXA = (SELECT ID FROM CAIXA)"),
                  1);
        EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO WHERE DC = 'DEBITO' AND CTA_CORRENTE = 9 "
                           "AND VLR_DEBITO = 40 AND DOCUMENTO = '123'").toInt(),
                  1);

        EXPECT_TRUE(m_memo.contains(QStringLiteral("SITUAÇÃO DA NOTA FICAL NA SEFAZ:")));
        EXPECT_TRUE(m_memo.contains(QStringLiteral("Chave............: ") + kChave));
        // The window shows the query made before the event was sent, so it says 100 although the
        // note is cancelled by the time the text is checked.
        EXPECT_TRUE(m_memo.contains(QStringLiteral("Código Retorno...: 100")));
        EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("Nota Fiscal 000123 cancelada com sucesso.")))
            << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(Logs(QStringLiteral("Nota Fiscal | Cancelar")),
                  QStringList{QStringLiteral("O sistema perguntou se desejava cancelar a NF-e numero 000123")});
        // The whole list is compared, so the order matters too: the query at SEFAZ is logged
        // before the cancellation, and neither may be logged twice.
        EXPECT_EQ(Logs(QStringLiteral("Processamento de Nota Fiscal Eletrônica")),
                  (QStringList{QStringLiteral("Verificou na SEFAZ situação da Nota Fiscal Eletrônica 123"),
                               QStringLiteral("Cancelou a Nota Fiscal Eletrônica 000123")}));

        // Once cancelled, cancellation and correction letter refuse it.
        Aba(2);
        Selecionar(1);
        // BtnCancelar and BtnCCe are hidden on tab 2, where the cancelled note now is, but F4 and
        // F8 still reach their handlers. The refusal has to come from there, before a dialog opens
        // or an event leaves.
        QTest::keyClick(t->edtLoc, Qt::Key_F4);
        EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("Essa Nota Fiscal já foi cancelada.")));
        QTest::keyClick(t->edtLoc, Qt::Key_F8);
        EXPECT_EQ(respostas.Ultimo().Cabecalho, QStringLiteral("Cancelar NF-e"));
        EXPECT_EQ(Eventos().size(), eventosAntes + 1);
        // The two refused attempts must not have touched the register: the refund is still the one
        // from the first F4.
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE DC = 'DEBITO'"), 1);
        TearDown();
    }
}

// Two terminals cancel the same note from lists shown before either did: the second finds SEFAZ
// holding it cancelled (its query, or the event refused as a duplicate), and the note, the stock,
// the cash and the PIX account are reversed once.
TEST_F(NotaFiscalTest, DoisTerminaisCancelamAMesmaNotaUmaVez)
{
    struct Caso {
        const char* nome;
        int consulta;       // what the second terminal's query answers first
    };
    for (const Caso c : {Caso{"consulta 101", 101}, Caso{"evento 573", 100}}) {
        SCOPED_TRACE(c.nome);
        SetUp();
        AbrirCaixa();
        NotaAutorizada(1, 123);
        DialogAnswerer respostas;
        VigiaModal vigia;
        // A second list in the same program plays the other terminal. It loads its rows before the
        // first cancels, so its copy of note 1 still says authorised and its F4 is not stopped by
        // what it shows.
        TFrmNotaFiscal outra;
        outra.show();
        TFrmNotaFiscal* t = Tela();
        Aba(1);
        Selecionar(1);
        outra.TabSet1->setCurrentIndex(1);
        outra.AjustarBotoes();
        outra.Pesquisar();
        ASSERT_TRUE(outra.QryVenda->Locate(QStringLiteral("CODIGO"), {1}));

        ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
        FecharSituacao(vigia);
        QTest::keyClick(t->edtLoc, Qt::Key_F4);
        ASSERT_EQ(Coluna(1, "OPERACAO"), QStringLiteral("CANCELADA")) << respostas.Ultimo().Texto.toStdString();
        const QString protocolo = Coluna(1, "CANCELAMENTO_PROTOCOLO");

        // With 101 the standing handler already tells the second terminal that the note is
        // cancelled, and no event needs to go. With 100 it goes further: the replies queued below
        // refuse the event.
        m_situacao = c.consulta;
        if (c.consulta == 100) {
            // the event refused as a duplicate, then the query shows it cancelled
            s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"),
                               Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110111", 1, 573)})));
            // Spent in this order: the query before the event still finds the note authorised,
            // which sends the terminal on to the event, and the query after the 573 finds it
            // cancelled.
            s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"), Ok(FakeSefaz::RetConsSitNFe(kChave, 100, QByteArray())));
            s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"), Ok(FakeSefaz::RetConsSitNFe(kChave, 101, QByteArray())));
        }
        ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
        respostas.Limpar();
        // The key goes to the search box of the other list; the queue of dialog answers is shared,
        // since the watcher goes by the type of the dialog.
        QTest::keyClick(outra.edtLoc, Qt::Key_F4);
        EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("Essa Nota Fiscal já foi cancelada.")))
            << respostas.Ultimo().Texto.toStdString();

        EXPECT_EQ(Valor("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1").toDouble(), 10.0);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA = 1 AND DC = 'DEBITO'"), 1);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO WHERE DC = 'DEBITO'"), 1);
        // Still the protocol kept from the first terminal. The second learns of the cancellation
        // by another road and must not write its own data over the record.
        EXPECT_EQ(Coluna(1, "CANCELAMENTO_PROTOCOLO"), protocolo);
        TearDown();
    }
}

// The cancellation's processed event is kept in the events folder of its month, whether the event's
// reply registered it (135) or a query found it after a duplicate (573).
TEST_F(NotaFiscalTest, CancelamentoGuardaOEventoProcessado)
{
    struct Caso { const char* nome; bool duplicado; };
    for (const Caso c : {Caso{"135", false}, Caso{"573, consulta 101", true}}) {
        SCOPED_TRACE(c.nome);
        SetUp();
        const QString pasta = RaizCaravo() + QStringLiteral("/NFE/EVENTOS");
        // Emptied first, so the single file expected later can be no leftover of another test or
        // of the former pass.
        QDir(pasta).removeRecursively();
        AbrirCaixa();
        NotaAutorizada(1, 123);
        if (c.duplicado) {
            s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"),
                               Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110111", 1, 573)})));
            s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"), Ok(FakeSefaz::RetConsSitNFe(kChave, 100, QByteArray())));
            // The query that confirms the cancellation also brings the processed event. After a
            // 573 there is no reply of registration to build the file from, so it has to come from
            // here.
            s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"),
                               Ok(FakeSefaz::RetConsSitNFe(kChave, 101, QByteArray(),
                                                           FakeSefaz::ProcEventoNFe(kChave, "110111", 1, "135240000055555"))));
        }
        DialogAnswerer respostas;
        VigiaModal vigia;
        TFrmNotaFiscal* t = Tela();
        Aba(1);
        Selecionar(1);
        ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
        FecharSituacao(vigia);
        QTest::keyClick(t->edtLoc, Qt::Key_F4);
        ASSERT_EQ(Coluna(1, "OPERACAO"), QStringLiteral("CANCELADA")) << respostas.Ultimo().Texto.toStdString();
        QStringList achados;
        // Searched through the subfolders, because files are kept by month below this folder and
        // the test does not fix the full path.
        for (QDirIterator it(pasta, {QStringLiteral("*-procEventoNFe.xml")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            achados << it.next();
        ASSERT_EQ(achados.size(), 1) << achados.join(u' ').toStdString();
        // The name is made of the event type, the key and the sequence with two digits: 110111,
        // then the 44 digits, then 01.
        EXPECT_TRUE(achados[0].endsWith(QStringLiteral("110111") + kChave + QStringLiteral("01-procEventoNFe.xml")));
        EXPECT_TRUE(achados[0].contains(QDate::currentDate().toString(QStringLiteral("yyyyMM"))) ||
                    achados[0].contains(QDate::currentDate().toString(QStringLiteral("MM"))))
            << achados[0].toStdString();
        QFile f(achados[0]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        EXPECT_TRUE(xml.contains("<procEventoNFe")) << xml.constData();
        EXPECT_TRUE(xml.contains("<tpEvento>110111</tpEvento>"));
        EXPECT_TRUE(xml.contains("<retEvento"));
        // the record of the key keeps the same event, written with the cancellation
        EXPECT_EQ(ValorSql("SELECT XML_CANCELAMENTO FROM NFE_CHAVES WHERE CHAVE = :K", {{"K", kChave}}).toByteArray(),
                  xml);
        TearDown();
    }
}

// In the first half SEFAZ refuses the event. What may stay behind is the reason the person typed;
// situation, stock, receivables, cash and PIX account must be as before. No answer is queued for
// the situation window there, as a refused cancellation is not expected to open it.
TEST_F(NotaFiscalTest, CancelamentoRecusadoNaoGravaAlemDoMotivo)
{
    AbrirCaixa();
    NotaAutorizada(1, 123);
    s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"),
                       Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110111", 1, 218)})));
    DialogAnswerer respostas;
    VigiaModal vigia;
    TFrmNotaFiscal* t = Tela();
    Aba(1);
    Selecionar(1);
    ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("venda desfeita pelo cliente"));
    QTest::keyClick(t->edtLoc, Qt::Key_F4);
    EXPECT_EQ(respostas.Ultimo().Texto, QStringLiteral("Ocorreu o seguinte erro ao cancelar a nota fiscal eletrônica:\r\n"
                                                       "Código:218\r\nMotivo: Rejeicao: Duplicidade de evento"));
    EXPECT_EQ(Coluna(1, "OPERACAO"), QStringLiteral("SAIDA"));
    EXPECT_EQ(Coluna(1, "NFE_SITUACAOCODIGO"), QStringLiteral("100"));
    EXPECT_EQ(Coluna(1, "CANCELAMENTO_MOTIVO"), QStringLiteral("venda desfeita pelo cliente"));
    // Still the 7 left by the sale. The goods go back when the cancellation is recorded, not when
    // it is asked for.
    EXPECT_EQ(Valor("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1").toDouble(), 7.0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 1"), 2);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE DC = 'DEBITO'"), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO WHERE DC = 'DEBITO'"), 0);
    EXPECT_EQ(Logs(QStringLiteral("Nota Fiscal | Cancelar")).last(),
              QStringLiteral("Não foi possivel cancelar NF-e numero 000123\r\n\r\nO servidor da SEFAZ retornou a seguinte "
                             "mensagem: \r\nRejeicao: Duplicidade de evento"));
    // The status window must not stay up after an error. The pointer is tested first, since the
    // window may not have been created.
    EXPECT_FALSE(FrmStatus && FrmStatus->isVisible());

    // SEFAZ already holds it cancelled (an earlier reply that never got recorded): recorded without a second event.
    const int eventos = Eventos().size();
    // From here on the query says cancelled and lists the event, so the next F4 has something to
    // record and nothing to send.
    m_situacao = 101;
    ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("venda desfeita pelo cliente"));
    FecharSituacao(vigia);
    QTest::keyClick(t->edtLoc, Qt::Key_F4);
    EXPECT_EQ(Eventos().size(), eventos);
    EXPECT_EQ(Coluna(1, "OPERACAO"), QStringLiteral("CANCELADA"));
    // The code kept is the one of the query, 101, as no event reply took part this time.
    EXPECT_EQ(Coluna(1, "CANCELAMENTO_CODIGORETORNO"), QStringLiteral("101"));
    EXPECT_EQ(Valor("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1").toDouble(), 10.0);
}

// A sale a customer's return stands on is not cancelled: the return would reference no live sale.
// Nothing leaves for SEFAZ; once the return is cancelled, the sale is.
TEST_F(NotaFiscalTest, VendaDevolvidaNaoSeCancela)
{
    AbrirCaixa();
    NotaAutorizada(1, 123);
    Nota(2, 124, "100", "SIM");
    // Three things make note 2 the return of note 1: the key of number 123 in
    // CHAVE_NFE_REFERENCIADA, FINALIDADE 3 and OPERACAO 'ENTRADA'. It is itself authorised, so it
    // counts.
    Exec("UPDATE VENDAS SET FINALIDADE = '3', OPERACAO = 'ENTRADA', CHAVE_NFE_REFERENCIADA = :K, STATUS = 'SIM' WHERE CODIGO = 2",
         {{"K", ChaveDaNota(123)}});
    // One unit of the three sold: a return of part of the goods is enough to hold back the
    // cancellation of the sale.
    Exec("INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_TOTAL) VALUES (2, 1, 1, 1, 1, 10, 10)");
    const int eventos = Eventos().size();
    DialogAnswerer respostas;
    VigiaModal vigia;
    TFrmNotaFiscal* t = Tela();
    Aba(1);
    Selecionar(1);
    ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
    QTest::keyClick(t->edtLoc, Qt::Key_F4);
    EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(
        QStringLiteral("A NF-e 000123 tem devolução emitida (NF-e 124). Cancele a devolução antes de cancelar a venda.")))
        << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Eventos().size(), eventos);
    EXPECT_EQ(Coluna(1, "OPERACAO"), QStringLiteral("SAIDA"));

    // The return is taken out of the way directly in the table. The test is about the sale, so the
    // cancellation of the return is not played through the screen.
    Exec("UPDATE VENDAS SET OPERACAO = 'CANCELADA', NFE_SITUACAOCODIGO = '101' WHERE CODIGO = 2");
    // No new answer is queued for the cancellation dialog. The one queued before the first F4 was
    // not used, as the refusal came before the dialog opened, and it serves the F4 below.
    FecharSituacao(vigia);
    Selecionar(1);
    QTest::keyClick(t->edtLoc, Qt::Key_F4);
    EXPECT_EQ(Eventos().size(), eventos + 1);
    EXPECT_EQ(Coluna(1, "OPERACAO"), QStringLiteral("CANCELADA"));
}

// Walks the three dialogs that ask for a text, cancellation, correction letter and voiding, with
// one character too few, then leaves one by Esc, then declines the final question. In none of
// these may an event leave.
TEST_F(NotaFiscalTest, DialogosExigemDezesseisCaracteres)
{
    AbrirCaixa();
    NotaAutorizada(1, 123);
    DialogAnswerer respostas;
    VigiaModal vigia;
    TFrmNotaFiscal* t = Tela();
    Aba(1);
    Selecionar(1);
    const int eventos = Eventos().size();
    struct Caso { int tecla; const char* refusal; const char* modulo; };
    const Caso casos[] = {
        {Qt::Key_F4, "Escreva uma justificativa válida para o cancelamento da Nota Fiscal.", "Nota Fiscal | Cancelar"},
        {Qt::Key_F8, "Escreva uma justificativa válida para a Carta de Correção.", "Nota Fiscal | Carta de Correção"},
        {Qt::Key_F5, "Escreva uma justificativa válida para a Inutilização.", "Nota Fiscal | Inutilizar"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.refusal);
        respostas.Limpar();
        // F4, F8 and F5 less F1 give 3, 7 and 4, one digit each, so the text has 15 characters in
        // the three cases: 14 of "quinze letras " and the digit. That is one short of the minimum
        // of 16.
        const QString quinze = QStringLiteral("quinze letras %1").arg(c.tecla - Qt::Key_F1);
        ASSERT_EQ(quinze.size(), 15);
        bool aberto = false;
        QString caracteres;
        // Registered for TFrmNFeJustificativa, so one handler meets whichever of the three dialogs
        // the key opens.
        vigia.QuandoAbrir<TFrmNFeJustificativa>([&](TFrmNFeJustificativa* d) {
            d->dbMemoJustificar->setPlainText(quinze);
            d->BtnOk->click();
            // Read before BtnSair is pressed, as afterwards the dialog is closed either way. It
            // tells whether Ok kept the dialog open.
            aberto = d->isVisible();
            caracteres = d->painelCaracteres->text();
            d->BtnSair->click();
        });
        Selecionar(1);
        const QString antes = Coluna(1, "CANCELAMENTO_MOTIVO");
        QTest::keyClick(t->edtLoc, Qt::Key(c.tecla));
        EXPECT_TRUE(aberto);
        EXPECT_EQ(caracteres, QStringLiteral(" caracteres: 15"));
        ASSERT_GE(respostas.Quantidade(), 1);
        // The first dialog recorded is looked at, not the last: leaving the window may bring a
        // message of its own after the refusal.
        EXPECT_TRUE(respostas.Dialogos()[0].Texto.startsWith(QString::fromUtf8(c.refusal)));
        EXPECT_TRUE(respostas.Dialogos()[0].Texto.endsWith(QStringLiteral("\r\n\r\nO minimo é 16 caracteres.")));
        // Refused: the row is written only by the act that begins after the last question; nothing sent.
        EXPECT_EQ(Coluna(1, "CANCELAMENTO_MOTIVO"), antes);
        EXPECT_EQ(Eventos().size(), eventos);
        EXPECT_TRUE(Logs(QString::fromUtf8(c.modulo)).last().contains(QStringLiteral("após abrir tela que solicita justificativa")));
    }
    // Leaving after typing leaves the row as it was.
    vigia.QuandoAbrir<TFrmNFeCancelar>([](TFrmNFeCancelar* d) {
        d->dbMemoJustificar->setPlainText(QStringLiteral("texto que nao fica gravado"));
        // Esc is the other way out of the dialog, next to BtnSair. The text typed just before must
        // not reach the row.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    Selecionar(1);
    const QString semMotivo = Coluna(1, "CANCELAMENTO_MOTIVO");
    QTest::keyClick(t->edtLoc, Qt::Key_F4);
    EXPECT_EQ(Coluna(1, "CANCELAMENTO_MOTIVO"), semMotivo);
    // Declined at the question.
    respostas.Responder(false);
    // The text is long enough this time, so the dialog accepts it and the screen comes to its
    // question, which the answerer now turns down.
    ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("venda desfeita pelo cliente"));
    QTest::keyClick(t->edtLoc, Qt::Key_F4);
    EXPECT_EQ(Logs(QStringLiteral("Nota Fiscal | Cancelar")).last(),
              QStringLiteral("Desistiu de cancelar a NF-e numero 000123 após pergunta de confirmação. "));
    EXPECT_EQ(Eventos().size(), eventos);

    // A note never sent is not cancelled, corrected nor voided.
    Exec("UPDATE VENDAS SET NFE_TRANSMITIDO = 'NAO' WHERE CODIGO = 1");
    // The list still holds the old value of NFE_TRANSMITIDO; it is read again so that F5 judges
    // the note by the changed row.
    t->Pesquisar();
    Selecionar(1);
    QTest::keyClick(t->edtLoc, Qt::Key_F5);
    EXPECT_EQ(respostas.Ultimo().Texto,
              QStringLiteral("Essa Nota Fiscal não foi enviada para a SEFAZ. \rNão há necessidade de Inutilizar."));
}

// A registered correction letter's processed event is kept beside the cancellations, where the
// accountant takes the month's files; a refused one leaves none.
TEST_F(NotaFiscalTest, CartaDeCorrecaoGuardaOEventoProcessado)
{
    const QString pasta = RaizCaravo() + QStringLiteral("/NFE/EVENTOS");
    QDir(pasta).removeRecursively();
    AbrirCaixa();
    NotaAutorizada(1, 123);
    DialogAnswerer respostas;
    VigiaModal vigia;
    TFrmNotaFiscal* t = Tela();
    Aba(1);
    // Searches the folder anew at each call, so the same helper serves before and after a letter
    // is registered.
    const auto guardados = [&] {
        QStringList achados;
        for (QDirIterator it(pasta, {QStringLiteral("*-procEventoNFe.xml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            achados << it.next();
        return achados;
    };
    s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"),
                       Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110110", 1, 594, "", "Rejeicao: teste")})));
    Selecionar(1);
    ResponderDialogo<TFrmNFeCC>(vigia, QStringLiteral("endereco de entrega corrigido"));
    QTest::keyClick(t->edtLoc, Qt::Key_F8);
    EXPECT_EQ(guardados(), QStringList());

    Selecionar(1);
    // The queued refusal is spent, so the same text sent again meets the fake's standing answer
    // and is registered.
    ResponderDialogo<TFrmNFeCC>(vigia, QStringLiteral("endereco de entrega corrigido"));
    QTest::keyClick(t->edtLoc, Qt::Key_F8);
    const QStringList achados = guardados();
    ASSERT_EQ(achados.size(), 1) << respostas.Ultimo().Texto.toStdString();
    // The file ends in 01 although this is the second letter sent: a refused one does not use up
    // its sequence.
    EXPECT_TRUE(achados[0].endsWith(QStringLiteral("110110") + kChave + QStringLiteral("01-procEventoNFe.xml"))) << achados[0].toStdString();
    QFile f(achados[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_TRUE(xml.contains("<procEventoNFe")) << xml.constData();
    EXPECT_TRUE(xml.contains("<tpEvento>110110</tpEvento>"));
    EXPECT_TRUE(xml.contains("<retEvento"));
    // the letter's row keeps the same event; the refused letter's keeps none
    EXPECT_EQ(ValorSql("SELECT XML FROM NFE_CARTAS_CORRECAO WHERE CHAVE = :K AND ESTADO = 'REGISTRADA'",
                       {{"K", kChave}}).toByteArray(), xml);
    // Counts the rows that hold an event. The refused letter has a row too, so a count of rows
    // alone would give 2.
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM NFE_CARTAS_CORRECAO WHERE CHAVE = :K AND XML IS NOT NULL",
                       {{"K", kChave}}).toInt(), 1);
}

// An event states the time of the shop's state with that state's offset, as the note's own dhEmi
// (MOC 7.0, event layout HP13 dhEvento, a UTC date-time with the offset of the issuer's zone),
// whatever zone the terminal keeps: on a machine in UTC a correction letter and a cancellation of a
// shop in São Paulo are stated at -03:00, at the instant they are sent (Decreto 9.772/2019: no
// summer time).
TEST_F(NotaFiscalTest, EventosNaHoraDoEstadoDaLoja)
{
    // Puts the machine in UTC while the test runs, which makes the offset of the shop differ from
    // the one the machine would give. On a machine already at -03:00 the check below would prove
    // nothing.
    const ZonaDaMaquina utc("UTC");
    AbrirCaixa();
    NotaAutorizada(1, 123);
    DialogAnswerer respostas;
    VigiaModal vigia;
    TFrmNotaFiscal* t = Tela();
    Aba(1);
    const qsizetype antes = Eventos().size();
    // One second of slack on each side, since dhEvento has whole seconds: an event sent at
    // 10:00:00.7 states 10:00:00, which would lie before a start taken at 10:00:00.5.
    const QDateTime inicio = QDateTime::currentDateTimeUtc().addSecs(-1);
    Selecionar(1);
    ResponderDialogo<TFrmNFeCC>(vigia, QStringLiteral("endereco de entrega corrigido"));
    QTest::keyClick(t->edtLoc, Qt::Key_F8);
    Selecionar(1);
    ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
    FecharSituacao(vigia);
    QTest::keyClick(t->edtLoc, Qt::Key_F4);
    ASSERT_EQ(Coluna(1, "OPERACAO"), QStringLiteral("CANCELADA")) << respostas.Ultimo().Texto.toStdString();
    const QDateTime fim = QDateTime::currentDateTimeUtc().addSecs(1);
    // The pattern needs tpEvento straight after dhEvento, the order in which the event is written.
    // It reads both from one match, so a time is never paired with the type of another event.
    static const QRegularExpression campos(QStringLiteral("<dhEvento>([^<]+)</dhEvento><tpEvento>(\\d+)</tpEvento>"));
    QStringList tipos;
    // Just the events of this test; the fake still holds those of earlier ones.
    for (const RequisicaoSefaz& r : Eventos().mid(antes)) {
        const auto m = campos.match(QString::fromUtf8(r.mensagem));
        ASSERT_TRUE(m.hasMatch()) << r.mensagem.left(600).toStdString();
        tipos << m.captured(2);
        const QString dh = m.captured(1);
        EXPECT_TRUE(dh.endsWith(QLatin1String("-03:00"))) << dh.toStdString();
        // The stated offset is used to turn the text into an instant. A time that is right by the
        // clock but carries the wrong offset fails here, and one with the right offset but the
        // machine's hours fails too.
        const QDateTime instante = QDateTime::fromString(dh, Qt::ISODate).toUTC();
        EXPECT_TRUE(instante >= inicio && instante <= fim) << dh.toStdString();
    }
    EXPECT_EQ(tipos, (QStringList{QStringLiteral("110110"), QStringLiteral("110111")}));
}

// Two letters are registered, with sequences 1 and 2, and a third is refused. After the refusal
// the note must look as it did after the second.
TEST_F(NotaFiscalTest, CartaDeCorrecaoTomaASequenciaSeguinte)
{
    AbrirCaixa();
    NotaAutorizada(1, 123);
    DialogAnswerer respostas;
    VigiaModal vigia;
    TFrmNotaFiscal* t = Tela();
    Aba(1);
    for (int seq = 1; seq <= 2; ++seq) {
        SCOPED_TRACE(seq);
        Selecionar(1);
        ResponderDialogo<TFrmNFeCC>(vigia, QStringLiteral("endereco de entrega corrigido %1").arg(seq),
                                    [](TFrmNFeCC* d) {
                                        EXPECT_EQ(d->windowTitle(), QStringLiteral("Nota Fiscal: 123 | Carta de Correção "));
                                        // the box asks for the correction, not a cancellation's reason
                                        auto* caixa = d->findChild<QGroupBox*>();
                                        ASSERT_NE(caixa, nullptr);
                                        EXPECT_EQ(caixa->title().toStdString(),
                                                  "Texto da Correção [exigência da Receita Estadual: no minimo 16 caracteres]");
                                    });
        QTest::keyClick(t->edtLoc, Qt::Key_F8);
        const QByteArray pedido = Eventos().last().mensagem;
        EXPECT_EQ(Tag(pedido, QStringLiteral("nSeqEvento")), QString::number(seq));
        // The correction is typed in lower case and sent in upper case, digit included at the end,
        // so each request can be matched with the letter it came from.
        EXPECT_EQ(Tag(pedido, QStringLiteral("xCorrecao")), QStringLiteral("ENDERECO DE ENTREGA CORRIGIDO %1").arg(seq));
        EXPECT_EQ(ErrosDeEsquema(pedido, Esquema(QStringLiteral("envCCe_v1.00.xsd"))), QString());
        EXPECT_TRUE(AssinaturaConfere(pedido, QStringLiteral("infEvento")));
        EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("Nota Fiscal 000123 Carta de Correção enviada com sucesso.")));
    }
    // Each registered letter adds its mark to the end of the text and keeps what was there, so two
    // letters leave two marks.
    EXPECT_EQ(Coluna(1, "NFE_SITUACAOSEFAZ"),
              QStringLiteral("Autorizado o uso da NF-e [Carta de Correção Enviada] [Carta de Correção Enviada]"));
    EXPECT_EQ(Logs(QStringLiteral("Processamento de Nota Fiscal Eletrônica")).last(),
              QStringLiteral("Fez Carta de Correção de NF-e 000123"));

    // A refused letter: the log and the error, the row untouched.
    s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"),
                       Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110110", 3, 594, "",
                                                                             "Rejeicao: Sequencia do evento maior que o permitido")})));
    Selecionar(1);
    ResponderDialogo<TFrmNFeCC>(vigia, QStringLiteral("endereco de entrega corrigido 3"));
    QTest::keyClick(t->edtLoc, Qt::Key_F8);
    EXPECT_EQ(respostas.Ultimo().Texto, QStringLiteral("Ocorreu o seguinte erro enviar a correção da nota fiscal eletrônica:\r\n"
                                                       "Código:594\r\nMotivo: Rejeicao: Sequencia do evento maior que o permitido"));
    EXPECT_TRUE(Logs(QStringLiteral("Nota Fiscal | Carta de Correção")).last().startsWith(
        QStringLiteral("Não foi possivel enviar Carta de Correção para NF-e 000123")));
    // The refused letter adds no third mark.
    EXPECT_EQ(Coluna(1, "NFE_SITUACAOSEFAZ").count(QStringLiteral("[Carta de Correção Enviada]")), 2);
}

// Another terminal's letter (its sequence 2), recorded while SEFAZ answered this one, keeps its
// mark and its sequence: the note's sequence never goes back.
TEST_F(NotaFiscalTest, CartaDeCorrecaoNaoApagaAMarcaDeOutroTerminal)
{
    AbrirCaixa();
    NotaAutorizada(1, 123);
    // The handler runs while this terminal waits for its reply, so the write of the other terminal
    // falls between the moment this one read the note and the moment it records its own letter.
    s_sefaz->DefinirTratador(QStringLiteral("NFeRecepcaoEvento4"), [](const RequisicaoSefaz&) {
        // Done through a connection of its own, as another computer would, and not through the one
        // the program is using.
        ExecComoDono(*Banco().NovaConexao(), QStringLiteral("UPDATE VENDAS SET NFE_CCE_SEQUENCIA = 2, NFE_SITUACAOSEFAZ = "
                                                            "NFE_SITUACAOSEFAZ || ' [Carta de Correção Enviada]' WHERE CODIGO = 1"));
        RespostaSefaz r;
        r.resultado = FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110110", 1, 135)});
        return r;
    });
    DialogAnswerer respostas;
    VigiaModal vigia;
    TFrmNotaFiscal* t = Tela();
    Aba(1);
    Selecionar(1);
    ResponderDialogo<TFrmNFeCC>(vigia, QStringLiteral("endereco de entrega corrigido"));
    QTest::keyClick(t->edtLoc, Qt::Key_F8);
    EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("Carta de Correção enviada com sucesso.")))
        << respostas.Ultimo().Texto.toStdString();
    // One mark from the other terminal and one from this one. Writing back the text read before
    // the request would leave a single mark.
    EXPECT_EQ(Coluna(1, "NFE_SITUACAOSEFAZ").count(QStringLiteral("[Carta de Correção Enviada]")), 2);
    // This terminal's letter was number 1, yet the column stays at 2: the recorded count moves up,
    // never down.
    EXPECT_EQ(Coluna(1, "NFE_CCE_SEQUENCIA"), "2");
}

// The next letter's sequence is the note's own count, never marks in the SEFAZ text, which a later
// write-back replaces.
TEST_F(NotaFiscalTest, CartaDeCorrecaoNaoContaPeloTexto)
{
    AbrirCaixa();
    NotaAutorizada(1, 123);
    DialogAnswerer respostas;
    VigiaModal vigia;
    TFrmNotaFiscal* t = Tela();
    Aba(1);
    // The text is wiped of its marks at the end of each pass. Counting marks would give the second
    // letter sequence 1 again; NFE_CCE_SEQUENCIA still holds 1, so it gets 2.
    for (int seq = 1; seq <= 2; ++seq) {
        SCOPED_TRACE(seq);
        Selecionar(1);
        ResponderDialogo<TFrmNFeCC>(vigia, QStringLiteral("endereco de entrega corrigido %1").arg(seq));
        QTest::keyClick(t->edtLoc, Qt::Key_F8);
        EXPECT_EQ(Tag(Eventos().last().mensagem, QStringLiteral("nSeqEvento")), QString::number(seq));
        EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("Carta de Correção enviada com sucesso.")))
            << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(Coluna(1, "NFE_CCE_SEQUENCIA"), QString::number(seq));
        // SEFAZ's text written back afresh (a query of the note)
        Exec("UPDATE VENDAS SET NFE_SITUACAOSEFAZ = 'Autorizado o uso da NF-e' WHERE CODIGO = 1");
    }
}

// A letter whose answer was lost is recorded as asked before it leaves (a caller killed while SEFAZ
// holds the reply leaves it so), the person reads so, never the transport's text, and the road of
// what waits at SEFAZ sends it again, by the list's "Pendentes SEFAZ" or before the next letter:
// SEFAZ had registered it (573, confirmed by the key's query) or registers it now (135); either
// way it is written on the note once, and the next letter takes the sequence after it.
TEST_F(NotaFiscalTest, CartaDeCorrecaoSemRespostaFicaPedidaAteOReenvio)
{
    const RespostaSefaz silencio = ConexaoFechadaSemResposta(), http500 = Http500SemCorpo();
    // registrou says what SEFAZ did with the letter it got, and so what it will answer to the
    // second sending. For the closed connection and the empty HTTP 500 the letter had been
    // registered; a service that answers 108 took nothing in.
    const struct {
        const char* nome;
        RespostaSefaz perda;
        bool registrou; // SEFAZ registered the letter before the answer was lost
    } perdas[] = {{"no answer", silencio, true}, {"HTTP 500 without a body", http500, true},
                  {"108", Ok(FakeSefaz::RetEnvEvento(108)), false}};
    // Looks for letter 1 in a given state with its text as it was typed, so it also fails if the
    // text is lost or changed between asking and registering.
    const auto carta = [](const char* estado) {
        return Contar("SELECT COUNT(*) FROM NFE_CARTAS_CORRECAO WHERE CHAVE = :K AND SEQUENCIA = 1 AND ESTADO = :S AND "
                      "CORRECAO = 'endereco de entrega corrigido'",
                      {{"K", kChave}, {"S", QString::fromLatin1(estado)}});
    };
    // Three ways of losing the answer, times two roads of sending again, gives six runs. The road
    // without the button leaves it to the next F8 to send the old letter first.
    for (const auto& caso : perdas)
        for (bool porBotao : {true, false}) {
            SCOPED_TRACE(std::string(caso.nome) + (porBotao ? ", by hand" : ", before the next letter"));
            SetUp();
            AbrirCaixa();
            NotaAutorizada(1, 123);
            // the request reaches SEFAZ with the letter already recorded as asked
            int pedidaAoSair = -1;
            // Besides losing the answer, this handler looks into the database at the moment the
            // request arrives, which is the point where a killed program would leave things.
            s_sefaz->DefinirTratador(QStringLiteral("NFeRecepcaoEvento4"), [&](const RequisicaoSefaz&) {
                // A separate connection sees committed data alone. A count of 1 therefore proves
                // the letter was committed as asked before it left, not merely written in an open
                // transaction.
                auto c = Banco().NovaConexao();
                QSqlQuery q(c->Database());
                q.exec(QStringLiteral("SELECT COUNT(*) FROM NFE_CARTAS_CORRECAO WHERE ESTADO = 'PEDIDA' AND SEQUENCIA = 1"));
                pedidaAoSair = q.next() ? q.value(0).toInt() : -1;
                return caso.perda;
            });
            DialogAnswerer respostas;
            VigiaModal vigia;
            TFrmNotaFiscal* t = Tela();
            Aba(1);
            Selecionar(1);
            ResponderDialogo<TFrmNFeCC>(vigia, QStringLiteral("endereco de entrega corrigido"));
            QTest::keyClick(t->edtLoc, Qt::Key_F8);
            const QString texto = respostas.Ultimo().Texto;
            EXPECT_TRUE(texto.startsWith(QStringLiteral("A Carta de Correção da NF-e 000123 foi enviada à SEFAZ e a resposta não chegou.")))
                << texto.toStdString();
            // The person must read what happened to the letter and not the words of the connection
            // that failed.
            EXPECT_FALSE(texto.contains(QStringLiteral("HTTP")) || texto.contains(QStringLiteral("Erro Interno")));
            EXPECT_EQ(pedidaAoSair, 1);
            // Asking for a letter does not move the note's own count; that waits until SEFAZ has
            // registered it, though the sequence is already taken in NFE_CARTAS_CORRECAO.
            EXPECT_EQ(Coluna(1, "NFE_CCE_SEQUENCIA"), "0");
            EXPECT_EQ(carta("PEDIDA"), 1);

            // SEFAZ answers again: the same letter goes once more
            s_sefaz->RegistrarEventos();
            // If SEFAZ had the letter, sending it again is refused as a duplicate and the query
            // has to confirm it. If not, nothing is queued and the standing answer registers it
            // now.
            if (caso.registrou) {
                s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"),
                                   Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110110", 1, 573)})));
                // The listed event carries the text as it was sent, in upper case. It has to
                // match, since a different text under the same sequence counts as somebody else's
                // letter.
                s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"),
                                   Ok(FakeSefaz::RetConsSitNFe(kChave, 100, FakeSefaz::ProtNFe(kChave, 100, QStringLiteral("AAAA=")),
                                                               FakeSefaz::ProcEventoNFe(kChave, "110110", 1, "135240000066666",
                                                                                        false, "ENDERECO DE ENTREGA CORRIGIDO"))));
            }
            const int antes = Eventos().size();
            respostas.Limpar();
            if (porBotao) {
                TFrmNotaFiscal lista;
                lista.ExibirCadastro = [](TFrmCadNFe& f) { f.close(); };
                const QByteArray porta = qgetenv("CARAVO_INTERNET_PORTA");
                qputenv("CARAVO_INTERNET_PORTA", "1"); // nothing answers the probe: opening settles nothing
                lista.show();
                qputenv("CARAVO_INTERNET_PORTA", porta);
                // The number in brackets counts what waits at SEFAZ; after the click the caption
                // is expected without it.
                EXPECT_EQ(lista.btnPendentes->text(), QStringLiteral("Pendentes SEFAZ (1)"));
                lista.btnPendentes->click();
                EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("foi registrada pela SEFAZ e anotada na nota")))
                    << respostas.Ultimo().Texto.toStdString();
                EXPECT_EQ(lista.btnPendentes->text(), QStringLiteral("Pendentes SEFAZ"));
                EXPECT_EQ(Coluna(1, "NFE_CCE_SEQUENCIA"), "1");
            }
            // the next letter takes the sequence after it
            Selecionar(1);
            ResponderDialogo<TFrmNFeCC>(vigia, QStringLiteral("endereco de entrega corrigido de novo"));
            QTest::keyClick(t->edtLoc, Qt::Key_F8);
            EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("Carta de Correção enviada com sucesso.")))
                << respostas.Ultimo().Texto.toStdString();
            const QList<RequisicaoSefaz> eventos = Eventos();
            // Two events on either road, the old letter again and then the new one. With the
            // button the first had gone before F8 was pressed; without it, F8 sends both, the old
            // one first.
            ASSERT_EQ(eventos.size(), antes + 2);
            EXPECT_EQ(Tag(eventos[antes].mensagem, QStringLiteral("nSeqEvento")), "1");
            EXPECT_EQ(Tag(eventos[antes].mensagem, QStringLiteral("xCorrecao")), "ENDERECO DE ENTREGA CORRIGIDO");
            EXPECT_EQ(Tag(eventos[antes + 1].mensagem, QStringLiteral("nSeqEvento")), "2");
            EXPECT_EQ(Tag(eventos[antes + 1].mensagem, QStringLiteral("xCorrecao")), "ENDERECO DE ENTREGA CORRIGIDO DE NOVO");
            EXPECT_EQ(Coluna(1, "NFE_CCE_SEQUENCIA"), "2");
            EXPECT_EQ(Coluna(1, "NFE_SITUACAOSEFAZ").count(QStringLiteral("[Carta de Correção Enviada]")), 2);
            EXPECT_EQ(carta("REGISTRADA"), 1);
            EXPECT_EQ(Valor("SELECT PROTOCOLO FROM NFE_CARTAS_CORRECAO WHERE SEQUENCIA = 1").toString().trimmed().isEmpty(), false);
            EXPECT_EQ(Contar("SELECT COUNT(*) FROM NFE_CARTAS_CORRECAO WHERE ESTADO = 'PEDIDA'"), 0);
            TearDown();
        }
}

// Letters asked and not yet answered hold their sequences: the next letter takes the one after
// them, and the record never holds two letters of a key under one sequence (a refused one frees it).
TEST_F(NotaFiscalTest, CartaDeCorrecaoTomaSequenciaQueNenhumaOutraTem)
{
    AbrirCaixa();
    NotaAutorizada(1, 123);
    // The letters are asked for directly, without the screen, so the test opens the act itself and
    // holds it in `ato` while it writes.
    const TAtoEmCurso ato = IniciarAto(TAto::CartaCorrecaoNFe);
    ASSERT_TRUE(ato);
    QList<int> sequencias;
    for (const char* texto : {"endereco de entrega corrigido A", "endereco de entrega corrigido B"}) {
        TCartaPedida c;
        c.Empresa = 1;
        c.Venda = 1;
        c.Chave = kChave;
        c.Correcao = QString::fromLatin1(texto);
        PedirCartaCorrecao(c, QStringLiteral("TESTE"));
        // c.Id was not set above; PedirCartaCorrecao fills it, and the row it wrote is then read
        // back by that number. Neither letter has been answered, so the second must find sequence
        // 1 taken and get 2.
        sequencias << Valor("SELECT SEQUENCIA FROM NFE_CARTAS_CORRECAO WHERE ID = :I", {{"I", c.Id}}).toInt();
    }
    EXPECT_EQ(sequencias, (QList<int>{1, 2}));
    const QString outra = QStringLiteral("INSERT INTO NFE_CARTAS_CORRECAO (EMPRESA, ID_VENDA, CHAVE, SEQUENCIA, CORRECAO, ESTADO) "
                                         "VALUES (1, 1, :K, 2, 'outro texto de outro terminal', :S)");
    // Sequence 2 is held by the second letter above, so an asked letter under the same number has
    // to be refused by the database itself, whatever program writes it.
    EXPECT_ANY_THROW(Exec(outra, {{"K", kChave}, {"S", "PEDIDA"}}));
    // The same sequence in state RECUSADA is allowed, because a refused letter holds no number.
    EXPECT_NO_THROW(Exec(outra, {{"K", kChave}, {"S", "RECUSADA"}}));

    // the record is the owner's per note: an act's transaction with the owner's mark, but not the
    // note's, writes no letter
    auto c = Banco().NovaConexao();
    // A plain query on a new connection, so no helper of the program adds marks of its own. The
    // block below sets the act, the company and the owner's mark, and nothing for the note.
    QSqlQuery q(c->Database());
    EXPECT_FALSE(q.exec(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
        "X = RDB$SET_CONTEXT('USER_SESSION', 'CARAVO_ATO', 'CartaCorrecaoNFe'); "
        "X = RDB$SET_CONTEXT('USER_SESSION', 'CARAVO_ATO_EMPRESA', '1'); "
        "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_DONO', '1'); "
        "UPDATE NFE_CARTAS_CORRECAO SET CORRECAO = 'texto trocado por outra operacao' WHERE SEQUENCIA = 1; END")));
    EXPECT_TRUE(q.lastError().text().contains(QStringLiteral("As cartas de correção só são gravadas"))) << q.lastError().text().toStdString();
    EXPECT_EQ(Valor("SELECT CORRECAO FROM NFE_CARTAS_CORRECAO WHERE SEQUENCIA = 1").toString(),
              QStringLiteral("endereco de entrega corrigido A"));
}

// A letter whose answer was lost meets 573 when it is sent again: only the key's query listing this
// letter (its sequence and its text) registers it, with that event's protocol. A query listing
// another letter under the sequence (another terminal's) moves it to the next sequence, recorded
// before it leaves again, and it is registered with its own protocol; a query listing nothing leaves
// it asked. A registered letter's processed event is kept where the accountant takes the month's
// files, confirmed by the query as when registered by its own reply.
TEST_F(NotaFiscalTest, CartaDeCorrecao573SoConfirmaAPropriaCarta)
{
    const QByteArray texto = "ENDERECO DE ENTREGA DA CARTA B", outroTexto = "ENDERECO DE ENTREGA DA CARTA A";
    // Each case tells what the query lists after the 573 and what must come of the letter: its
    // state, its sequence, its protocol, how many times it was sent and which file is kept.
    const struct {
        const char* nome;
        QByteArray listada; // the events the query lists
        const char* estado;
        int sequencia;
        const char* protocolo;
        int envios;
        const char* arquivo; // the processed event kept (sequence), or none
    } casos[] = {
        {"query lists this letter", FakeSefaz::ProcEventoNFe(kChave, "110110", 1, "135240000011111", false, texto),
         "REGISTRADA", 1, "135240000011111", 1, "01"},
        {"query lists another letter", FakeSefaz::ProcEventoNFe(kChave, "110110", 1, "135240000011111", false, outroTexto),
         "REGISTRADA", 2, "135240000022222", 2, "02"},
        {"query lists none", QByteArray(), "PEDIDA", 1, "", 1, nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        SetUp();
        const QString pasta = RaizCaravo() + QStringLiteral("/NFE/EVENTOS");
        QDir(pasta).removeRecursively();
        AbrirCaixa();
        NotaAutorizada(1, 123);
        // the letter of this terminal, asked under sequence 1, its answer lost
        Exec("INSERT INTO NFE_CARTAS_CORRECAO (EMPRESA, ID_VENDA, CHAVE, SEQUENCIA, CORRECAO, ESTADO, MOMENTO, TENTATIVA) "
             "VALUES (1, 1, :K, 1, 'ENDERECO DE ENTREGA DA CARTA B', 'PEDIDA', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
             {{"K", kChave}});
        s_sefaz->LimparProgramacao();
        // Gets one entry per request: how many letters of the requested sequence stood as asked
        // when it arrived. Each entry must be 1, also for the letter after it moved to sequence 2.
        QList<int> pedidasAoSair;
        s_sefaz->DefinirTratador(QStringLiteral("NFeRecepcaoEvento4"), [&](const RequisicaoSefaz& req) {
            const int seq = Tag(req.mensagem, QStringLiteral("nSeqEvento")).toInt();
            auto c = Banco().NovaConexao();
            QSqlQuery q(c->Database());
            q.exec(QStringLiteral("SELECT COUNT(*) FROM NFE_CARTAS_CORRECAO WHERE ESTADO = 'PEDIDA' AND SEQUENCIA = %1").arg(seq));
            pedidasAoSair << (q.next() ? q.value(0).toInt() : -1);
            RespostaSefaz r;
            // Sequence 1 is refused as a duplicate and a later one is registered. When the query
            // shows sequence 1 belonging to another letter, the second sending, under 2, therefore
            // succeeds with protocol 135240000022222.
            r.resultado = FakeSefaz::RetEnvEvento(
                128, {FakeSefaz::RetEvento(kChave, "110110", seq, seq == 1 ? 573 : 135, QStringLiteral("135240000022222"))});
            return r;
        });
        s_sefaz->DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&](const RequisicaoSefaz&) {
            RespostaSefaz r;
            r.resultado = FakeSefaz::RetConsSitNFe(kChave, 100, FakeSefaz::ProtNFe(kChave, 100, QStringLiteral("AAAA=")),
                                                   caso.listada);
            return r;
        });
        const int antes = Eventos().size();
        DialogAnswerer respostas;
        PendentesPeloBotao();
        const QList<RequisicaoSefaz> eventos = Eventos().mid(antes);
        ASSERT_EQ(eventos.size(), caso.envios);
        // The first request carries sequence 1 and the second, if there is one, sequence 2, both
        // with the text of this terminal's letter. The other terminal's text must not slip in.
        for (int i = 0; i < eventos.size(); ++i) {
            EXPECT_EQ(Tag(eventos[i].mensagem, QStringLiteral("nSeqEvento")), QString::number(i + 1));
            EXPECT_EQ(Tag(eventos[i].mensagem, QStringLiteral("xCorrecao")), QString::fromLatin1(texto));
        }
        EXPECT_EQ(pedidasAoSair, QList<int>(caso.envios, 1));
        // The table is read without a WHERE, since SetUp empties it and the letter inserted above
        // is the one row expected in it.
        EXPECT_EQ(Valor("SELECT ESTADO FROM NFE_CARTAS_CORRECAO").toString().trimmed(), caso.estado);
        EXPECT_EQ(Valor("SELECT SEQUENCIA FROM NFE_CARTAS_CORRECAO").toInt(), caso.sequencia);
        EXPECT_EQ(Valor("SELECT COALESCE(PROTOCOLO, '') FROM NFE_CARTAS_CORRECAO").toString().trimmed(), caso.protocolo);
        // The note's count follows the registered letter, 1 or 2. While the letter is still asked
        // it stays 0.
        EXPECT_EQ(Coluna(1, "NFE_CCE_SEQUENCIA"), QByteArray(caso.estado) == "REGISTRADA" ? QString::number(caso.sequencia) : "0");
        QStringList guardados;
        for (QDirIterator it(pasta, {QStringLiteral("*-procEventoNFe.xml")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            guardados << it.next();
        if (!caso.arquivo) {
            EXPECT_EQ(guardados, QStringList());
        } else {
            ASSERT_EQ(guardados.size(), 1) << guardados.join(u' ').toStdString();
            EXPECT_TRUE(guardados[0].endsWith(QStringLiteral("110110") + kChave + QLatin1String(caso.arquivo) +
                                              QStringLiteral("-procEventoNFe.xml")))
                << guardados[0].toStdString();
            QFile f(guardados[0]);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray xml = f.readAll();
            EXPECT_TRUE(xml.contains("<procEventoNFe")) << xml.constData();
            EXPECT_TRUE(xml.contains("<retEvento"));
            // The file must hold the protocol that belongs to this letter. In the second case that
            // is the one of sequence 2, not the one of the foreign event the query listed.
            EXPECT_TRUE(xml.contains(("<nProt>" + QByteArray(caso.protocolo) + "</nProt>"))) << xml.constData();
        }
        // Both handlers refer to variables of this pass, so they are taken out before those go out
        // of scope.
        s_sefaz->DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), {});
        s_sefaz->DefinirTratador(QStringLiteral("NFeRecepcaoEvento4"), {});
        TearDown();
    }
}

// Reply to a voiding request with state, year 26, CNPJ, model and series fixed to those of the
// test company; status and range are chosen by the caller. 102 and 563 have their own text, and
// other codes, 256 among them, get the one about a used range. 241 is the code that comes without
// a protocol.
QByteArray RetInut(int cStat, int ini, int fim)
{
    return "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
           "<verAplic>X</verAplic><cStat>" + QByteArray::number(cStat) + "</cStat><xMotivo>" +
           (cStat == 102 ? QByteArray("Inutilizacao de numero homologado")
                         : cStat == 563 ? QByteArray("Rejeicao: Ja existe pedido de inutilizacao com a mesma faixa")
                                        : QByteArray("Rejeicao: Faixa de numeracao utilizada")) +
           "</xMotivo><cUF>35</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>" +
           QByteArray::number(ini) + "</nNFIni><nNFFin>" + QByteArray::number(fim) +
           "</nNFFin><dhRecbto>2026-03-05T14:07:09-03:00</dhRecbto>" +
           (cStat == 241 ? QByteArray() : QByteArray("<nProt>135260000000001</nProt>")) + "</infInut></retInutNFe>";
}

// A range is voided at SEFAZ only when no number of it belongs to a note: open, sent, authorised,
// cancelled, issued in contingency or kept pending under a first key, it is refused before SEFAZ
// is asked. Free numbers get one voided row each.
TEST_F(NotaFiscalTest, InutilizacaoGravaUmaLinhaPorNumeroLivre)
{
    AbrirCaixa();
    NotaAutorizada(101, 123);
    // The note is cancelled with data of its own, protocol P1 and user OUTRO, so that a voiding
    // that wrote over it would show at the end of the test.
    Exec("UPDATE VENDAS SET OPERACAO = 'CANCELADA', NFE_SITUACAOCODIGO = '3', CANCELAMENTO_PROTOCOLO = 'P1', "
         "CANCELAMENTO_CODIGORETORNO = 135, CANCELAMENTO_USUARIO = 'OUTRO', "
         "CANCELAMENTO_MOTIVO = 'CORRECAO DO ENDERECO DO DESTINATARIO' WHERE CODIGO = 101");
    Exec("DELETE FROM FIN_CTARECEBER WHERE IDVENDA = 101 AND QUITADO <> 'SIM'"); // as its cancellation does
    Nota(102, 50, "1");  // its key signed and sent, no answer yet
    // NFE_ASSINADO = 'SIM' is what sets note 102 apart from note 106 below, both in situation 1.
    // With it, number 50 may still be authorised at SEFAZ and is refused; without it, number 56
    // may be voided together with its note.
    Exec("UPDATE VENDAS SET NFE_ASSINADO = 'SIM' WHERE CODIGO = 102");
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, VALOR, QUITADO) VALUES (1, 102, 20, 'NAO')");
    Nota(106, 56, "1");  // its key refused by SEFAZ: the number may be voided with it
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, VALOR, QUITADO) VALUES (1, 106, 20, 'NAO')");
    Nota(103, 51, "100", "SIM");  // issued: never overwritten
    Nota(104, 53, "7");           // issued in contingency
    Nota(105, 58, "1");
    Exec("UPDATE VENDAS SET NFE_CHAVEACESSO = NULL WHERE CODIGO = 105");  // open, not signed yet
    // a first key of number 54 whose fate is unknown, kept on the note that moved on
    Exec("UPDATE VENDAS SET NFCE_CHAVE_PENDENTE = :K WHERE CODIGO = 104",
         {{"K", QStringLiteral("3524031122233300018155001%1").arg(54, 9, 10, QChar(u'0')) + QStringLiteral("1123456780")}});
    DialogAnswerer respostas;
    VigiaModal vigia;
    // opened without the internet: the first key stays pending (the road of waiting keys would settle it)
    const QByteArray porta = qgetenv("CARAVO_INTERNET_PORTA");
    // Port 1 for the time the screen opens, then the old value again, so the requests made later
    // in the test find the probe up.
    qputenv("CARAVO_INTERNET_PORTA", "1");
    TFrmNotaFiscal* t = Tela();
    qputenv("CARAVO_INTERNET_PORTA", porta);
    Aba(2);
    Selecionar(101);

    // Gives back the callback for ResponderDialogo: it checks how the dialog opened, then fills in
    // the range. It runs for each dialog opened below, so an earlier attempt that left its text or
    // numbers behind would be noticed.
    auto faixa = [](int ini, int fim) {
        return [ini, fim](TFrmNFeInutilizar* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Nota Fiscal: 123 | Inutilizar NF-e "));
            // opened empty: neither the selected note's last text nor its number (SEFAZ holds it)
            EXPECT_EQ(d->dbMemoJustificar->toPlainText(), QString());
            EXPECT_EQ(d->EditNumInicial->text().trimmed(), QString());
            EXPECT_EQ(d->EditNumFinal->text().trimmed(), QString());
            EXPECT_EQ(d->EditAno->value(), QDate::currentDate().year());
            // 2031 turns into 2030 and 2018 into 2019: the year box holds values to the range 2019
            // to 2030. The year the replies use is set last.
            d->EditAno->setValue(2031);
            EXPECT_EQ(d->EditAno->value(), 2030);
            d->EditAno->setValue(2018);
            EXPECT_EQ(d->EditAno->value(), 2019);
            d->EditAno->setValue(2026);
            d->EditNumInicial->setValue(ini);
            d->EditNumFinal->setValue(fim);
        };
    };
    struct Recusa {
        int ini, fim;
        const char* mensagem;
    };
    // A single taken number refuses the whole range, and the message names it. 49 to 50 ends with
    // one, 51 to 52 begins with one and 120 to 125 has one in the middle, so the check has to look
    // at each number and not at the ends alone.
    const Recusa recusas[] = {
        {49, 50, "O número 50 é da NF-e da venda 102, enviada à SEFAZ"},
        {51, 52, "O número 51 é da NF-e da venda 103, autorizada"},
        {53, 53, "O número 53 é da NF-e da venda 104, emitida em contingência"},
        {54, 55, "O número 54 tem a chave"},
        {58, 58, "O número 58 é da NF-e da venda 105, em aberto"},
        {120, 125, "O número 123 é da NF-e da venda 101, cancelada"},
    };
    const auto pedidosAntes = s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4")).size();
    for (const Recusa& r : recusas) {
        SCOPED_TRACE(r.mensagem);
        ResponderDialogo<TFrmNFeInutilizar>(vigia, QStringLiteral("numeracao pulada no sistema"), faixa(r.ini, r.fim));
        respostas.Limpar();
        Selecionar(101);
        QTest::keyClick(t->edtLoc, Qt::Key_F5);
        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QString::fromUtf8(r.mensagem))) << respostas.Ultimo().Texto.toStdString();
        // The refusal comes from the program's own records, so SEFAZ must have received no request
        // at all.
        EXPECT_EQ(s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4")).size(), pedidosAntes);
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENDAS WHERE NFE_SITUACAOCODIGO = '5'"), 0);
    EXPECT_EQ(Coluna(102, "NFE_SITUACAOCODIGO"), QStringLiteral("1"));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 102"), 1);

    // A refusal by SEFAZ writes nothing.
    s_sefaz->Programar(QStringLiteral("NFeInutilizacao4"), Ok(RetInut(241, 55, 57)));
    ResponderDialogo<TFrmNFeInutilizar>(vigia, QStringLiteral("numeracao pulada no sistema"), faixa(55, 57));
    Selecionar(101);
    QTest::keyClick(t->edtLoc, Qt::Key_F5);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENDAS WHERE NFE_SITUACAOCODIGO = '5'"), 0);
    // Still the six notes put in above, 101 to 106. A refusal by SEFAZ must not leave rows for 55
    // and 57.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENDAS"), 6);

    s_sefaz->Programar(QStringLiteral("NFeInutilizacao4"), Ok(RetInut(102, 55, 57)));
    ResponderDialogo<TFrmNFeInutilizar>(vigia, QStringLiteral("numeracao pulada no sistema"), faixa(55, 57));
    respostas.Limpar();
    Selecionar(101);
    QTest::keyClick(t->edtLoc, Qt::Key_F5);
    // The request is read as text, since the order of its elements matters here: the first and
    // last number stand next to each other.
    const QString pedido = QString::fromUtf8(s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4")).last().mensagem);
    EXPECT_TRUE(pedido.contains(QStringLiteral("<xJust>NUMERACAO PULADA NO SISTEMA</xJust>")));
    EXPECT_TRUE(pedido.contains(QStringLiteral("<nNFIni>55</nNFIni><nNFFin>57</nNFFin>")));
    EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("Inutilização enviada com sucesso."))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(respostas.Dialogos()[0].Texto, QStringLiteral("Tem certeza que deseja Inutilizar NF-e de \"000055 a 000057\"?"));

    EXPECT_EQ(Coluna(103, "NFE_SITUACAOCODIGO"), QStringLiteral("100"));
    EXPECT_EQ(Coluna(101, "OPERACAO"), QStringLiteral("CANCELADA"));
    EXPECT_EQ(Coluna(101, "CANCELAMENTO_PROTOCOLO"), QStringLiteral("P1"));
    EXPECT_EQ(Coluna(101, "CANCELAMENTO_USUARIO"), QStringLiteral("OUTRO"));
    // Numbers 55 and 57 had no note, so each gets a new row with total 0 and no real key. Number
    // 56 belongs to note 106 and is not counted here.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENDAS WHERE NUMERO_NOTAFISCAL IN (55, 57) AND TIPO_NF = 'NFE' AND "
                     "TOTAL_NF = 0 AND NFE_CHAVEACESSO = 'CHAVE NÃO GERADA' AND NFE_SITUACAOCODIGO = '5' AND OPERACAO = 'I' "
                     "AND MODELO = '55' AND SERIE = '1' AND CANCELAMENTO_PROTOCOLO = '135260000000001'"),
              2);
    // For 56 the existing note is turned into the voided row instead of a second one being added,
    // and its open receivable goes with it.
    EXPECT_EQ(Coluna(106, "NFE_SITUACAOCODIGO"), QStringLiteral("5"));
    EXPECT_EQ(Coluna(106, "OPERACAO"), QStringLiteral("I"));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 106"), 0);
    // The log names the note that was selected, 123, and not the range that was voided.
    EXPECT_EQ(Logs(QStringLiteral("Processamento de Nota Fiscal Eletrônica")).last(), QStringLiteral("Inutilizou a NF-e 000123"));
    Aba(4);
    // The three numbers of the range, 55, 56 and 57, whether their row is new or was note 106.
    EXPECT_EQ(Codigos().size(), 3);

    // A range SEFAZ had voided already: recorded, and the error shown.
    Aba(2);
    Selecionar(101);
    // 563 says that the range was voided by an earlier request. Number 60 gets its row all the
    // same, while the person still sees what SEFAZ answered.
    s_sefaz->Programar(QStringLiteral("NFeInutilizacao4"), Ok(RetInut(563, 60, 60)));
    ResponderDialogo<TFrmNFeInutilizar>(vigia, QStringLiteral("numeracao pulada no sistema"), faixa(60, 60));
    QTest::keyClick(t->edtLoc, Qt::Key_F5);
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("Ja existe pedido de inutilizacao")));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENDAS WHERE NUMERO_NOTAFISCAL = 60 AND NFE_SITUACAOCODIGO = '5'"), 1);

    // The initial number above the final one, or a number left blank, keeps the dialog open.
    const struct { int ini, fim; const char* aviso; } abertos[] = {
        {9, 8, "Numero e inicial é maior que numero final."},
        {0, 8, "Informe o número inicial e o número final a inutilizar."},
        {9, 0, "Informe o número inicial e o número final a inutilizar."},
    };
    for (const auto& c : abertos) {
        SCOPED_TRACE(c.aviso);
        bool aberto = false;
        vigia.QuandoAbrir<TFrmNFeInutilizar>([&](TFrmNFeInutilizar* d) {
            // 0 leaves the box as it opened, which is blank. Setting 0 by hand would not be the
            // same test, as the person has then typed something.
            if (c.ini)
                d->EditNumInicial->setValue(c.ini);
            if (c.fim)
                d->EditNumFinal->setValue(c.fim);
            d->dbMemoJustificar->setPlainText(QStringLiteral("numeracao pulada no sistema"));
            d->BtnOk->click();
            // Taken before BtnSair closes the dialog. Open after Ok means the numbers were refused
            // and can be corrected without typing the text again.
            aberto = d->isVisible();
            d->BtnSair->click();
        });
        Selecionar(101);
        const int pedidos = s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4")).size();
        respostas.Limpar();
        QTest::keyClick(t->edtLoc, Qt::Key_F5);
        EXPECT_TRUE(aberto);
        EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QString::fromUtf8(c.aviso))) << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4")).size(), pedidos);
    }
}


// The manager's SEFAZ steps by outcome. Cancellation: registered (135), already held by SEFAZ
// (573, settled by the query), paralysed (108/109), no answer, rejected, or answered for another
// key: only a cancellation of this key's note is recorded, and then stock, receivables and cash
// go back once; an answer lost leaves it asked, in the program's words.
TEST_F(NotaFiscalTest, CancelamentoPorRespostaDaSefaz)
{
    // The sample key with just the number digits changed, for a reply that speaks of another note.
    const QString outra = kChave.left(25) + QStringLiteral("000000999") + kChave.mid(34);
    auto evento = [](const QString& chave, int cStat) {
        return Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(chave, "110111", 1, cStat, "135240000099999")}));
    };
    // A 101 comes with the cancellation event and a 100 without it, as the program takes protocol
    // and file of the cancellation from that event.
    auto situacao = [](int cStat) {
        return Ok(FakeSefaz::RetConsSitNFe(kChave, cStat,
                                           FakeSefaz::ProtNFe(kChave, 100, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=")),
                                           cStat == 101 ? FakeSefaz::ProcEventoNFe(kChave, "110111", 1, "135240000099999")
                                                        : QByteArray()));
    };
    RespostaSefaz silencio;
    silencio.semResposta = true;
    // The lists are spent in order: the first query belongs to the check before the event, a
    // second one to the check after a 573. In "sem resposta" the query is silent as well, and the
    // event is still sent.
    const struct {
        const char* nome;
        QList<RespostaSefaz> eventos, consultas;  // the queries before and after the event
        bool cancelada;
        const char* mensagem;
    } casos[] = {
        {"135", {evento(kChave, 135)}, {situacao(100)}, true, "cancelada com sucesso"},
        {"573, consulta 101", {evento(kChave, 573)}, {situacao(100), situacao(101)}, true, "cancelada com sucesso"},
        {"108", {Ok(FakeSefaz::RetEnvEvento(108))}, {situacao(100)}, false, "O cancelamento da NF-e 000123 foi pedido à SEFAZ e a resposta não chegou."},
        {"109", {Ok(FakeSefaz::RetEnvEvento(109))}, {situacao(100)}, false, "O cancelamento da NF-e 000123 foi pedido à SEFAZ e a resposta não chegou."},
        {"sem resposta", {silencio}, {silencio}, false, "O cancelamento da NF-e 000123 foi pedido à SEFAZ e a resposta não chegou."},
        {"501", {evento(kChave, 501)}, {situacao(100)}, false, "Código:501"},
        {"135 de outra chave", {evento(outra, 135)}, {situacao(100)}, false, "O cancelamento da NF-e 000123 foi pedido à SEFAZ e a resposta não chegou."},
        {"573, consulta sem resposta", {evento(kChave, 573)}, {situacao(100), silencio}, false, "O cancelamento da NF-e 000123 foi pedido à SEFAZ e a resposta não chegou."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        SetUp();
        AbrirCaixa();
        NotaAutorizada(1, 123);
        // SetUp has just dropped scripted replies; this makes sure the queues hold the replies of
        // the case and nothing else. A request beyond them falls to the standing handlers.
        s_sefaz->LimparProgramacao();
        for (const RespostaSefaz& r : c.eventos)
            s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"), r);
        for (const RespostaSefaz& r : c.consultas)
            s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"), r);
        DialogAnswerer respostas;
        VigiaModal vigia;
        TFrmNotaFiscal* t = Tela();
        Aba(1);
        Selecionar(1);
        ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
        FecharSituacao(vigia);
        QTest::keyClick(t->edtLoc, Qt::Key_F4);
        // One of three kinds of ending: recorded, refused with SEFAZ's code, or asked with the
        // answer still open. A reply about another key belongs to the last kind, because it says
        // nothing of this note.
        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QString::fromUtf8(c.mensagem))) << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(Coluna(1, "OPERACAO"), c.cancelada ? "CANCELADA" : "SAIDA");
        EXPECT_EQ(Coluna(1, "NFE_SITUACAOCODIGO"), c.cancelada ? "3" : "100");
        // 10 when the cancellation was recorded, 7 when not. The two counts below follow the same
        // rule: one refund or none, one receivable left or two.
        EXPECT_EQ(Valor("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1").toDouble(), c.cancelada ? 10.0 : 7.0);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE DC = 'DEBITO'"), c.cancelada ? 1 : 0);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 1"), c.cancelada ? 1 : 2);
        TearDown();
    }
}

// SEFAZ registered the cancellation but the database refused the write: nothing of it is kept,
// and the next F4 (the query silent, the event refused as a duplicate) settles it from the query.
TEST_F(NotaFiscalTest, CancelamentoNaSefazSemGravarResolvidoNaRepeticao)
{
    AbrirCaixa();
    NotaAutorizada(1, 123);
    s_sefaz->LimparProgramacao();
    // The exception and the trigger make the database fail at one exact point, when OPERACAO turns
    // to CANCELADA. Writes to the note before that, such as the reason, still go through.
    Exec("CREATE EXCEPTION E_TESTE_CANCELAMENTO 'falha simulada ao gravar o cancelamento'");
    Exec("CREATE TRIGGER T_TESTE_CANCELAMENTO FOR VENDAS BEFORE UPDATE AS BEGIN "
         "IF (NEW.OPERACAO = 'CANCELADA') THEN EXCEPTION E_TESTE_CANCELAMENTO; END");
    // Removes trigger and exception when the test ends, also when an ASSERT leaves it early;
    // otherwise the later tests of the suite could not cancel a note.
    struct Remover {
        ~Remover()
        {
            Exec("DROP TRIGGER T_TESTE_CANCELAMENTO");
            Exec("DROP EXCEPTION E_TESTE_CANCELAMENTO");
        }
    } remover;
    s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"),
                       Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110111", 1, 135, "135240000099999")})));
    DialogAnswerer respostas;
    VigiaModal vigia;
    TFrmNotaFiscal* t = Tela();
    Aba(1);
    Selecionar(1);
    ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
    QTest::keyClick(t->edtLoc, Qt::Key_F4);
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("falha simulada"))) << respostas.Ultimo().Texto.toStdString();
    // The reply of SEFAZ had arrived, but the write failed, so the note and the cash must be as
    // before, with no part of the cancellation kept.
    EXPECT_EQ(Coluna(1, "OPERACAO"), "SAIDA");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE DC = 'DEBITO'"), 0);
    Exec("DROP TRIGGER T_TESTE_CANCELAMENTO");
    // An empty trigger under the same name replaces the failing one: writes work again, and the
    // DROP TRIGGER in Remover still finds something to drop.
    Exec("CREATE TRIGGER T_TESTE_CANCELAMENTO FOR VENDAS BEFORE UPDATE AS BEGIN END");

    RespostaSefaz silencio;
    silencio.semResposta = true;
    // What the second F4 meets, in this order: a silent query, an event refused as a duplicate,
    // and a further query answered by the standing handler, which says 101 because of m_situacao
    // below.
    s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"), silencio);
    s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"),
                       Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110111", 1, 573)})));
    m_situacao = 101;
    Aba(1);
    Selecionar(1);
    ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
    FecharSituacao(vigia);
    QTest::keyClick(t->edtLoc, Qt::Key_F4);
    EXPECT_TRUE(respostas.Ultimo().Texto.endsWith(QStringLiteral("cancelada com sucesso."))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Coluna(1, "OPERACAO"), "CANCELADA");
    EXPECT_EQ(Coluna(1, "NFE_SITUACAOCODIGO"), "3");
    // Settled from the query and not from the reply that could not be written, so the code is 101
    // and not 135.
    EXPECT_EQ(Coluna(1, "CANCELAMENTO_CODIGORETORNO"), "101");
    EXPECT_EQ(Valor("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1").toDouble(), 10.0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE DC = 'DEBITO'"), 1);
}

// Voiding the number of a rejected (open) note by outcome: recorded only for a homologated reply
// about this very request; a paralysed, silent or foreign reply leaves the number as it was, the
// voiding asked.
TEST_F(NotaFiscalTest, InutilizacaoPorRespostaDaSefaz)
{
    RespostaSefaz silencio;
    silencio.semResposta = true;
    // Makes a reply that is right but for one field. SEFAZ homologated something, though not what
    // this company asked for, so the number must stay as it was.
    auto outro = [](const char* de, const char* para) {
        return Ok(RetInut(102, 50, 50).replace(de, para));
    };
    // For 563 the number is recorded as voided although the message is a rejection: the range is
    // already void at SEFAZ. 241 is a real refusal, and the rest leave the request without an
    // answer.
    const struct {
        const char* nome;
        RespostaSefaz resposta;
        bool inutilizada;
        const char* mensagem;
    } casos[] = {
        {"102", Ok(RetInut(102, 50, 50)), true, "Inutilização enviada com sucesso."},
        {"563", Ok(RetInut(563, 50, 50)), true, "Ja existe pedido de inutilizacao"},
        {"241", Ok(RetInut(241, 50, 50)), false, "Faixa de numeracao utilizada"},
        {"108", Ok(FakeSefaz::RetInutNFe(108, 55, 1, 50, 50)), false, "ficou sem resposta"},
        {"sem resposta", silencio, false, "ficou sem resposta"},
        {"102 de outro CNPJ", outro("<CNPJ>11222333000181</CNPJ>", "<CNPJ>11444777000161</CNPJ>"), false, "ficou sem resposta"},
        {"102 de outra UF", outro("<cUF>35</cUF>", "<cUF>41</cUF>"), false, "ficou sem resposta"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        SetUp();
        AbrirCaixa();
        NotaAutorizada(101, 123);
        Nota(102, 50, "1");  // rejected at SEFAZ: number and key kept on the open note
        s_sefaz->LimparProgramacao();
        s_sefaz->Programar(QStringLiteral("NFeInutilizacao4"), c.resposta);
        DialogAnswerer respostas;
        InutilizarPelaTela(50, 50);
        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QString::fromUtf8(c.mensagem))) << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(Coluna(102, "NFE_SITUACAOCODIGO"), c.inutilizada ? "5" : "1");
        // Note 101 was merely the one selected in the list when F5 was pressed; its own number is
        // outside the range.
        EXPECT_EQ(Coluna(101, "NFE_SITUACAOCODIGO"), "100");
        // The row of the refused note was changed in place. A second row under number 50 would be
        // a duplicate.
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENDAS WHERE NUMERO_NOTAFISCAL = 50"), 1);
        TearDown();
    }
}

// Voiding names numbers, not a document: the note selected in the list may have no file on this
// computer (gone, or never recorded), and the voiding still goes to SEFAZ.
TEST_F(NotaFiscalTest, InutilizacaoSemOArquivoDaNotaSelecionada)
{
    // A path inside a new folder where no file was put. The other case stores NULL, through the
    // empty QVariant.
    const QString sumido = NovaPastaTemporaria(QStringLiteral("xml")) + QStringLiteral("/sumida-nfe.xml");
    const struct {
        const char* nome;
        QVariant arquivo;
    } casos[] = {{"the file gone", sumido}, {"no file recorded", QVariant()}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        SetUp();
        AbrirCaixa();
        NotaAutorizada(101, 123);
        Exec("UPDATE VENDAS SET NFE_ARQUIVO = :A WHERE CODIGO = 101", {{"A", c.arquivo}});
        Nota(102, 50, "1");
        s_sefaz->LimparProgramacao();
        s_sefaz->Programar(QStringLiteral("NFeInutilizacao4"), Ok(RetInut(102, 50, 50)));
        const auto pedidos = s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4")).size();
        DialogAnswerer respostas;
        InutilizarPelaTela(50, 50);
        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("Inutilização enviada com sucesso.")))
            << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4")).size(), pedidos + 1);
        // Besides the note, the request itself is kept in NFE_INUTILIZACOES and must be closed as
        // voided, or it would be sent again as pending.
        EXPECT_EQ(Valor(QStringLiteral("SELECT ESTADO FROM NFE_INUTILIZACOES WHERE INICIAL = 50 AND FINAL = 50")).toString().trimmed(),
                  QStringLiteral("INUTILIZADA"));
        EXPECT_EQ(Coluna(102, "NFE_SITUACAOCODIGO"), "5");
        EXPECT_EQ(Coluna(101, "NFE_SITUACAOCODIGO"), "100");
        TearDown();
    }
    // with no note in the list, F5 says so and asks nothing
    SetUp();
    AbrirCaixa();
    DialogAnswerer respostas;
    const auto pedidos = s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4")).size();
    Aba(1);
    // SetUp has emptied VENDAS and no note was added. F5 needs a selected note to open the dialog,
    // so the message has to come before anything is typed.
    ASSERT_TRUE(Tela()->QryVenda->IsEmpty());
    QTest::keyClick(Tela()->edtLoc, Qt::Key_F5);
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("Nenhuma NF-e selecionada"))) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4")).size(), pedidos);
}

// A cancellation whose answer was lost, by each way of losing it, stays recorded as asked (the
// person reads the program's words, never the transport's), and is settled by the road of keys
// waiting at SEFAZ, from the list opening or by hand: registered there (the query's 101), the note
// is cancelled and reversed once; still authorised, the event goes again (135); SEFAZ silent, it
// stays asked for the next try.
TEST_F(NotaFiscalTest, CancelamentoSemRespostaFicaPedidoAteAConsulta)
{
    const RespostaSefaz silencio = ConexaoFechadaSemResposta(), http500 = Http500SemCorpo();
    // Same key as kChave but for the number, used for a reply that looks fine and is about another
    // note.
    const QString outra = kChave.left(25) + QStringLiteral("000000999") + kChave.mid(34);
    auto evento = [](const QString& chave, int cStat) {
        return Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(chave, "110111", 1, cStat, "135240000099999")}));
    };
    auto autorizada = Ok(FakeSefaz::RetConsSitNFe(kChave, 100, FakeSefaz::ProtNFe(kChave, 100, QStringLiteral("AAAA="))));
    struct Perda {
        const char* nome;
        QList<RespostaSefaz> eventos, consultas; // after the first query (authorised)
    };
    // The first query, authorised, is queued by the loop, so these lists hold what follows it. The
    // last case needs a query as well: the 573 has to be checked, and that check gets no answer.
    const Perda perdas[] = {
        {"no answer", {silencio}, {}},
        {"HTTP 500 without a body", {http500}, {}},
        {"108 on the event", {Ok(FakeSefaz::RetEnvEvento(108))}, {}},
        {"an answer about another key", {evento(outra, 135)}, {}},
        {"573, the query silent", {evento(kChave, 573)}, {silencio}},
    };
    // The values double as indexes into nomesDesfecho, so both lists must keep the same order.
    enum Desfecho { Registrado, AindaAutorizada, Calada };
    const char* nomesDesfecho[] = {"query 101", "query 100, event 135", "query silent"};
    // Five ways to lose the answer, two roads and three outcomes make 30 runs, each from emptied
    // tables.
    for (const Perda& perda : perdas)
        for (bool porBotao : {false, true})
            for (Desfecho desfecho : {Registrado, AindaAutorizada, Calada}) {
                SCOPED_TRACE(std::string(perda.nome) + (porBotao ? ", by hand, " : ", on opening, ") + nomesDesfecho[desfecho]);
                SetUp();
                AbrirCaixa();
                NotaAutorizada(1, 123);
                s_sefaz->LimparProgramacao();
                s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"), autorizada);
                for (const RespostaSefaz& r : perda.eventos)
                    s_sefaz->Programar(QStringLiteral("NFeRecepcaoEvento4"), r);
                for (const RespostaSefaz& r : perda.consultas)
                    s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"), r);
                DialogAnswerer respostas;
                VigiaModal vigia;
                TFrmNotaFiscal* t = Tela();
                Aba(1);
                Selecionar(1);
                ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
                QTest::keyClick(t->edtLoc, Qt::Key_F4);
                const QString texto = respostas.Ultimo().Texto;
                EXPECT_TRUE(texto.contains(QStringLiteral("O cancelamento da NF-e 000123 foi pedido à SEFAZ e a resposta não "
                                                          "chegou.")))
                    << texto.toStdString();
                EXPECT_FALSE(texto.contains(QStringLiteral("HTTP")) || texto.contains(QStringLiteral("Empty reply")) ||
                             texto.contains(QStringLiteral("Erro Interno")))
                    << texto.toStdString();
                EXPECT_EQ(Coluna(1, "OPERACAO"), "SAIDA");
                // PEDIDO on the key's record is the memory of the request. The list counts it on
                // btnPendentes and settles it later; the note itself still says SAIDA.
                EXPECT_EQ(Valor("SELECT PEDIDO FROM NFE_CHAVES WHERE CHAVE = :K", {{"K", kChave}}).toString().trimmed(),
                          "CANCELAR");
                EXPECT_EQ(Valor("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1").toDouble(), 7.0);

                // SEFAZ answers again
                s_sefaz->LimparProgramacao();
                // What SEFAZ says to the next try. In the second outcome just the query is queued,
                // and the event that has to follow meets the fake's standing answer, 135.
                if (desfecho == Registrado)
                    s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"),
                                       Ok(FakeSefaz::RetConsSitNFe(kChave, 101, QByteArray(),
                                                                   FakeSefaz::ProcEventoNFe(kChave, "110111", 1,
                                                                                            "135240000055555"))));
                else if (desfecho == AindaAutorizada)
                    s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"), autorizada);
                else
                    s_sefaz->Programar(QStringLiteral("NFeConsultaProtocolo4"), silencio);
                const int eventos = Eventos().size();
                respostas.Limpar();
                {
                    // A list opened anew inside its own block, so it is closed and destroyed
                    // before TearDown takes the first screen away.
                    TFrmNotaFiscal lista;
                    lista.ExibirCadastro = [](TFrmCadNFe& f) { f.close(); };
                    if (porBotao) {
                        const QByteArray porta = qgetenv("CARAVO_INTERNET_PORTA");
                        qputenv("CARAVO_INTERNET_PORTA", "1"); // nothing answers the probe: opening settles nothing
                        lista.show();
                        qputenv("CARAVO_INTERNET_PORTA", porta);
                        EXPECT_EQ(Coluna(1, "OPERACAO"), "SAIDA");
                        EXPECT_EQ(lista.btnPendentes->text(), QStringLiteral("Pendentes SEFAZ (1)"));
                        lista.btnPendentes->click();
                    } else {
                        lista.show();
                    }
                    const bool cancelada = desfecho != Calada;
                    EXPECT_EQ(Coluna(1, "OPERACAO"), cancelada ? "CANCELADA" : "SAIDA") << respostas.Ultimo().Texto.toStdString();
                    EXPECT_EQ(Coluna(1, "NFE_SITUACAOCODIGO"), cancelada ? "3" : "100");
                    // When the query finds the note still authorised, the event is sent once more.
                    // In the other two outcomes no event may leave: it is already registered, or
                    // SEFAZ does not answer.
                    EXPECT_EQ(Eventos().size(), eventos + (desfecho == AindaAutorizada ? 1 : 0));
                    EXPECT_EQ(Valor("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1").toDouble(), cancelada ? 10.0 : 7.0);
                    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE DC = 'DEBITO' AND VLR_DEBITO = 100"),
                              cancelada ? 1 : 0);
                    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO WHERE DC = 'DEBITO'"), cancelada ? 1 : 0);
                    EXPECT_EQ(Valor("SELECT COALESCE(PEDIDO, '') FROM NFE_CHAVES WHERE CHAVE = :K", {{"K", kChave}})
                                  .toString()
                                  .trimmed(),
                              cancelada ? "" : "CANCELAR");
                    if (cancelada) {
                        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("A NF-e 123 foi cancelada na SEFAZ")))
                            << respostas.Ultimo().Texto.toStdString();
                    } else if (porBotao) {
                        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("continua pendente")))
                            << respostas.Ultimo().Texto.toStdString();
                    }
                    EXPECT_EQ(lista.btnPendentes->text(),
                              cancelada ? QStringLiteral("Pendentes SEFAZ") : QStringLiteral("Pendentes SEFAZ (1)"));
                    if (cancelada) {
                        // settled once: a second pass reverses nothing again
                        lista.btnPendentes->click();
                        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE DC = 'DEBITO'"), 1);
                    }
                }
                TearDown();
            }
}

// The settling road reads SEFAZ's replies by namespace and local name: with the prefix declared on
// the envelope, a query showing the note cancelled records it with the cancellation event's own
// protocol, and an event registered now is recorded with its protocol, sent once, its processed file
// kept. A query saying "cancelled" without the event leaves the cancellation asked.
TEST_F(NotaFiscalTest, CancelamentoPedidoSoComOProtocoloDoProprioEvento)
{
    const QString servicoConsulta = QStringLiteral("NFeConsultaProtocolo4"), servicoEvento = QStringLiteral("NFeRecepcaoEvento4");
    const QByteArray autorizacao = FakeSefaz::ProtNFe(kChave, 100, QStringLiteral("AAAA="));
    // consultas and eventos are the replies to the second round, when the pending cancellation is
    // settled. The first round is the same for the three cases: the query says authorised and the
    // event's answer is lost.
    const struct {
        const char* nome;
        QList<RespostaSefaz> consultas, eventos;
        bool cancelada;
        int eventosEnviados;
    } casos[] = {
        {"query 101 with its event, prefixed",
         {FakeSefaz::ComPrefixoNoEnvelope(FakeSefaz::RetConsSitNFe(kChave, 101, autorizacao,
                                                                   FakeSefaz::ProcEventoNFe(kChave, "110111", 1, "135240000099999")),
                                          servicoConsulta)},
         {},
         true,
         0},
        {"query 100 then event 135, prefixed",
         {FakeSefaz::ComPrefixoNoEnvelope(FakeSefaz::RetConsSitNFe(kChave, 100, autorizacao), servicoConsulta)},
         {FakeSefaz::ComPrefixoNoEnvelope(
             FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(kChave, "110111", 1, 135, "135240000099999")}), servicoEvento)},
         true,
         1},
        {"query 101 without the event",
         {FakeSefaz::ComPrefixoNoEnvelope(FakeSefaz::RetConsSitNFe(kChave, 101, autorizacao), servicoConsulta)},
         {},
         false,
         0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        SetUp();
        AbrirCaixa();
        NotaAutorizada(1, 123);
        s_sefaz->LimparProgramacao();
        // The pair that leaves the cancellation pending: SEFAZ authorises the note in the query,
        // then the connection closes on the event.
        s_sefaz->Programar(servicoConsulta, Ok(FakeSefaz::RetConsSitNFe(kChave, 100, autorizacao)));
        s_sefaz->Programar(servicoEvento, ConexaoFechadaSemResposta());
        DialogAnswerer respostas;
        VigiaModal vigia;
        TFrmNotaFiscal* t = Tela();
        Aba(1);
        Selecionar(1);
        ResponderDialogo<TFrmNFeCancelar>(vigia, QStringLiteral("Venda desfeita pelo cliente"));
        QTest::keyClick(t->edtLoc, Qt::Key_F4);
        // Checked with ASSERT because the rest of the case has no meaning unless the request was
        // recorded as pending.
        ASSERT_EQ(Valor("SELECT PEDIDO FROM NFE_CHAVES WHERE CHAVE = :K", {{"K", kChave}}).toString().trimmed(), "CANCELAR");

        s_sefaz->LimparProgramacao();
        for (const RespostaSefaz& r : caso.consultas)
            s_sefaz->Programar(servicoConsulta, r);
        for (const RespostaSefaz& r : caso.eventos)
            s_sefaz->Programar(servicoEvento, r);
        const int eventos = Eventos().size();
        respostas.Limpar();
        PendentesPeloBotao();
        EXPECT_EQ(Eventos().size(), eventos + caso.eventosEnviados);
        EXPECT_EQ(Coluna(1, "OPERACAO"), caso.cancelada ? "CANCELADA" : "SAIDA") << respostas.Ultimo().Texto.toStdString();
        // The protocol must be that of the cancellation event, which ends in 99999. The
        // authorisation's protocol comes in the same query reply and must not be taken for it.
        EXPECT_EQ(Coluna(1, "CANCELAMENTO_PROTOCOLO"), caso.cancelada ? "135240000099999" : "");
        // A settled request is wiped from the key's record. In the third case it stays, so a later
        // query that does bring the event can finish it.
        EXPECT_EQ(Valor("SELECT COALESCE(PEDIDO, '') FROM NFE_CHAVES WHERE CHAVE = :K", {{"K", kChave}}).toString().trimmed(),
                  caso.cancelada ? "" : "CANCELAR");
        if (!caso.cancelada)
            EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("cancelada sem o evento do cancelamento")))
                << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(Valor("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1").toDouble(), caso.cancelada ? 10.0 : 7.0);
        TearDown();
    }
}

// A voiding whose answer was lost stays recorded as asked, its numbers not yet voided, and the road
// of what waits at SEFAZ sends it again, from the list opening or by hand: voided there (102 now,
// or 563/256: the earlier try had voided the range), the numbers get their voided rows; refused
// (241), it is closed and nothing is voided; SEFAZ silent, it stays asked.
TEST_F(NotaFiscalTest, InutilizacaoSemRespostaFicaPedidaAteOReenvio)
{
    const RespostaSefaz silencio = ConexaoFechadaSemResposta(), http500 = Http500SemCorpo();
    // The last entry is a homologation for 50 to 52 when 50 to 51 was asked. Being about another
    // range, it counts as no answer.
    const struct {
        const char* nome;
        RespostaSefaz resposta;
    } perdas[] = {
        {"no answer", silencio},
        {"HTTP 500 without a body", http500},
        {"108", Ok(FakeSefaz::RetInutNFe(108, 55, 1, 50, 51))},
        {"102 about another range", Ok(RetInut(102, 50, 52))},
    };
    // Answers to the second sending. 563 and 256 end like 102, since they tell that the first
    // sending had voided the range after all.
    const struct {
        const char* nome;
        RespostaSefaz resposta;
        const char* estado;
    } desfechos[] = {
        {"102", Ok(RetInut(102, 50, 51)), "INUTILIZADA"},
        {"563", Ok(RetInut(563, 50, 51)), "INUTILIZADA"},
        {"256", Ok(RetInut(256, 50, 51)), "INUTILIZADA"},
        {"241", Ok(RetInut(241, 50, 51)), "RECUSADA"},
        {"silent", silencio, "PEDIDA"},
    };
    // Four losses, two roads and five outcomes make 40 runs.
    for (const auto& perda : perdas)
        for (bool porBotao : {false, true})
            for (const auto& desfecho : desfechos) {
                SCOPED_TRACE(std::string(perda.nome) + (porBotao ? ", by hand, " : ", on opening, ") + desfecho.nome);
                SetUp();
                AbrirCaixa();
                NotaAutorizada(101, 123);
                Nota(102, 50, "1"); // refused at SEFAZ: its number may be voided
                s_sefaz->LimparProgramacao();
                s_sefaz->Programar(QStringLiteral("NFeInutilizacao4"), perda.resposta);
                DialogAnswerer respostas;
                InutilizarPelaTela(50, 51);
                const QString texto = respostas.Ultimo().Texto;
                EXPECT_TRUE(texto.contains(QStringLiteral("A inutilização dos números 50 a 51 da NF-e foi pedida à SEFAZ e "
                                                          "ficou sem resposta.")))
                    << texto.toStdString();
                EXPECT_FALSE(texto.contains(QStringLiteral("HTTP")) || texto.contains(QStringLiteral("Erro Interno")))
                    << texto.toStdString();
                EXPECT_EQ(Coluna(102, "NFE_SITUACAOCODIGO"), "1");
                // The row holds what the second sending needs: model, range, year and the text in
                // upper case. The person is not asked for these again.
                EXPECT_EQ(Contar("SELECT COUNT(*) FROM NFE_INUTILIZACOES WHERE ESTADO = 'PEDIDA' AND MODELO = '55' AND "
                                 "INICIAL = 50 AND FINAL = 51 AND ANO = 2026 AND JUSTIFICATIVA = 'NUMERACAO REJEITADA NA SEFAZ'"),
                          1);

                s_sefaz->LimparProgramacao();
                s_sefaz->Programar(QStringLiteral("NFeInutilizacao4"), desfecho.resposta);
                const int pedidos = s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4")).size();
                respostas.Limpar();
                {
                    TFrmNotaFiscal lista;
                    lista.ExibirCadastro = [](TFrmCadNFe& f) { f.close(); };
                    if (porBotao) {
                        const QByteArray porta = qgetenv("CARAVO_INTERNET_PORTA");
                        qputenv("CARAVO_INTERNET_PORTA", "1"); // nothing answers the probe: opening settles nothing
                        lista.show();
                        qputenv("CARAVO_INTERNET_PORTA", porta);
                        EXPECT_EQ(lista.btnPendentes->text(), QStringLiteral("Pendentes SEFAZ (1)"));
                        lista.btnPendentes->click();
                    } else {
                        lista.show();
                    }
                    const QList<RequisicaoSefaz> enviados = s_sefaz->Recebidas(QStringLiteral("NFeInutilizacao4"));
                    // One request and no more, whatever the outcome. It is checked with ASSERT, as
                    // the lines below read the last one received.
                    ASSERT_EQ(enviados.size(), pedidos + 1);
                    EXPECT_TRUE(enviados.last().mensagem.contains("<nNFIni>50</nNFIni><nNFFin>51</nNFFin>"));
                    EXPECT_TRUE(enviados.last().mensagem.contains("<xJust>NUMERACAO REJEITADA NA SEFAZ</xJust>"));
                    const bool inutilizada = QByteArray(desfecho.estado) == "INUTILIZADA";
                    EXPECT_EQ(Valor("SELECT ESTADO FROM NFE_INUTILIZACOES").toString().trimmed(), desfecho.estado);
                    EXPECT_EQ(Coluna(102, "NFE_SITUACAOCODIGO"), inutilizada ? "5" : "1");
                    // Number 51 had no note, so a row for it appears once the range is voided.
                    // Number 50 has note 102, which is changed in place and checked above.
                    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VENDAS WHERE NUMERO_NOTAFISCAL = 51 AND NFE_SITUACAOCODIGO = '5'"),
                              inutilizada ? 1 : 0);
                    // A refused request is closed like a voided one and leaves the counter; just
                    // the one still without an answer stays in it.
                    EXPECT_EQ(lista.btnPendentes->text(), QByteArray(desfecho.estado) == "PEDIDA"
                                                              ? QStringLiteral("Pendentes SEFAZ (1)")
                                                              : QStringLiteral("Pendentes SEFAZ"));
                    if (porBotao || QByteArray(desfecho.estado) != "PEDIDA") {
                        EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("A inutilização dos números 50 a 51 da NF-e")))
                            << respostas.Ultimo().Texto.toStdString();
                    }
                }
                TearDown();
            }
}

// A voiding's answer is compared with the range asked for every status. A 256 is recorded only for
// the numbers SEFAZ names: asked 50 to 55, SEFAZ naming 50 alone, only 50 gets its voided row and the
// record reads 50 to 50; 51 to 55 are asked anew and sent at once (voided when SEFAZ voids them, asked
// still when it is silent). A 256 naming numbers outside the request, or a refusal about another
// range, is not this request's answer: nothing is recorded, the request stays asked.
TEST_F(NotaFiscalTest, InutilizacaoSoDosNumerosQueASefazNomeia)
{
    // The record is written as "range state code" for each request, joined by semicolons. Asked
    // for 50 to 55 and told of 50 alone, it reads "50-50 INUTILIZADA 256" followed by a new
    // request for 51 to 55.
    const struct {
        const char* nome;
        QList<RespostaSefaz> respostas;
        QList<int> inutilizados;   // numbers with a voided row
        const char* registro;      // the voidings' record, by range and state
        const char* mensagem;
    } casos[] = {
        {"256 about 50, the rest voided", {Ok(RetInut(256, 50, 50)), Ok(RetInut(102, 51, 55))}, {50, 51, 52, 53, 54, 55},
         "50-50 INUTILIZADA 256; 51-55 INUTILIZADA 102", "só os números 50 a 50"},
        {"256 about 50, SEFAZ silent on the rest", {Ok(RetInut(256, 50, 50)), ConexaoFechadaSemResposta()}, {50},
         "50-50 INUTILIZADA 256; 51-55 PEDIDA 0", "só os números 50 a 50"},
        {"256 about 49 to 50", {Ok(RetInut(256, 49, 50))}, {}, "50-55 PEDIDA 0", "ficou sem resposta"},
        {"241 about another range", {Ok(RetInut(241, 60, 61))}, {}, "50-55 PEDIDA 0", "ficou sem resposta"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        SetUp();
        AbrirCaixa();
        NotaAutorizada(101, 123);
        Nota(102, 50, "1"); // refused at SEFAZ: its number may be voided
        s_sefaz->LimparProgramacao();
        // The first reply answers 50 to 55. The second, where there is one, answers the request
        // for the rest, which leaves during the same F5.
        for (const RespostaSefaz& r : caso.respostas)
            s_sefaz->Programar(QStringLiteral("NFeInutilizacao4"), r);
        DialogAnswerer respostas;
        InutilizarPelaTela(50, 55);
        // The texts of the dialogs are joined, since the notice about the numbers SEFAZ named may
        // be followed by another one about the rest.
        QString textos;
        for (const TDialogo& d : respostas.Dialogos())
            textos += d.Texto + QLatin1Char('\n');
        EXPECT_TRUE(textos.contains(QString::fromUtf8(caso.mensagem))) << textos.toStdString();
        QList<int> inutilizados;
        // Asks number by number, so a row missing in the middle shows as well. Number 50 has its
        // row from note 102; 51 to 55 have one when they were voided.
        for (int n = 50; n <= 55; ++n)
            if (Contar("SELECT COUNT(*) FROM VENDAS WHERE NUMERO_NOTAFISCAL = :N AND NFE_SITUACAOCODIGO = '5'", {{"N", n}}) > 0)
                inutilizados << n;
        EXPECT_EQ(inutilizados, caso.inutilizados);
        QStringList registro;
        TQueryPtr q = CriarQuery();
        // COALESCE gives 0 for a request that has no code yet, which is the 0 after PEDIDA in the
        // expected texts.
        q->SetSQL(QStringLiteral("SELECT INICIAL, FINAL, ESTADO, COALESCE(CSTAT, 0) FROM NFE_INUTILIZACOES ORDER BY INICIAL"));
        q->Open();
        for (; !q->Eof(); q->Next())
            registro << QStringLiteral("%1-%2 %3 %4")
                            .arg(q->Fields(0).AsInteger())
                            .arg(q->Fields(1).AsInteger())
                            .arg(q->Fields(2).AsString().trimmed())
                            .arg(q->Fields(3).AsInteger());
        EXPECT_EQ(registro.join(QStringLiteral("; ")), QString::fromLatin1(caso.registro));
        TearDown();
    }
}

// A refused note whose number the manager asked SEFAZ to void, SEFAZ silent: transmitted again
// from its entry form, it is refused in words before SEFAZ is asked anything; its key and
// signature stay as they were.
TEST_F(NotaFiscalTest, NotaNaInutilizacaoPedidaNaoEReenviada)
{
    AbrirCaixa();
    NotaAutorizada(101, 123);
    Nota(102, 50, "1"); // refused at SEFAZ: its number may be voided
    // Fills in what the entry form needs to take the note as far as transmission. Without it the
    // form could stop for a missing field, and the refusal tested here would not be reached.
    Exec("UPDATE VENDAS SET ID_FORMAPAGTO = NULL, CFOP = 5102, FINALIDADE = '0', STATUS = 'NAO' WHERE CODIGO = 102");
    Exec("INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_TOTAL, CFOP) "
         "VALUES (102, 1, 1, 1, 1, 100, 100, '5102')");
    s_sefaz->LimparProgramacao();
    s_sefaz->Programar(QStringLiteral("NFeInutilizacao4"), ConexaoFechadaSemResposta());
    DialogAnswerer respostas;
    InutilizarPelaTela(50, 50);
    // The request must be pending before the note is sent again, or the test would pass for
    // another reason or fail for one that has nothing to do with it.
    ASSERT_EQ(Contar("SELECT COUNT(*) FROM NFE_INUTILIZACOES WHERE ESTADO = 'PEDIDA' AND INICIAL = 50"), 1);

    const QString chave = Coluna(102, "NFE_CHAVEACESSO");
    // Counts the requests of every service, not of one alone, so that a query or a status check
    // would be noticed too.
    const int pedidos = s_sefaz->Recebidas().size();
    respostas.Limpar();
    ASSERT_EQ(Contar("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO = 102"), 1);
    {
        TFrmCadNFe f;
        f.EditarNota(102);
        f.show();
        // The transmission is run on the form directly, with its wait hook emptied, so that the
        // test does not depend on the button being enabled.
        TTransmissaoNFe transmissao(f, *dmNFe);
        transmissao.Esperar = [](int) {};
        // Run through ExecutarAcao; the refusal is then found among the dialogs that `respostas`
        // recorded.
        ExecutarAcao([&] { transmissao.Executar(); });
    }
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(
        QStringLiteral("O número 50 da NF-e está na inutilização dos números 50 a 50, pedida à SEFAZ e ainda sem resposta")))
        << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(s_sefaz->Recebidas().size(), pedidos) << "nothing asked of SEFAZ";
    // The key must be the same one as before the attempt, and the number below it still 50: the
    // refusal has to come before the document is signed anew or takes another number.
    EXPECT_EQ(Coluna(102, "NFE_CHAVEACESSO"), chave);
    EXPECT_EQ(Coluna(102, "NUMERO_NOTAFISCAL"), "50");
    EXPECT_NE(Coluna(102, "NFE_ASSINADO"), "SIM");
}

// Every denial SEFAZ gives is listed on the denied tab, and none on the others.
TEST_F(NotaFiscalTest, DenegadasPorTodosOsCodigos)
{
    AbrirCaixa();
    const char* codigos[] = {"110", "205", "301", "302", "303"};
    for (int i = 0; i < 5; ++i)
        Nota(10 + i, 70 + i, codigos[i]);
    // An authorised note beside the denied ones, so that the tab is shown to leave something out.
    Nota(20, 80, "100", "SIM");
    Aba(5);
    EXPECT_EQ(Codigos(), (QList<int>{10, 11, 12, 13, 14}));
    // The other tabs, one by one. The denied notes have codes 10 to 14, so a code in that span on
    // any of them is an error.
    for (int aba : {0, 1, 2, 3, 4, 6, 7}) {
        Aba(aba);
        for (int codigo : Codigos())
            EXPECT_TRUE(codigo < 10 || codigo > 14) << aba;
    }
}

// ---- the whole road of a note, on a fresh database

// The company with its certificate, mail to the client and the accountant, one product with
// stock 50, cash payment; the NF-e module aimed at the fake SEFAZ (authorising and registering
// events) with the probe up; the SMTP sink and the DANFE preview recorded.
class RoteiroNFeTest : public TesteComInvariantesFiscais
{
protected:
    void SetUp() override
    {
        // Each test has a probe server of its own here, on a port the system picks, so the
        // variables are set again each time and cleared in TearDown.
        internet.listen(QHostAddress::LocalHost);
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
        // The program's web-service time-out: the silent SEFAZ closes at once, so nothing waits on
        // it, and a slow (sanitizer) build still gets its answers.
        smtp.Iniciar();
        for (const char* t : {"VENDAS_ITENS", "FIN_CTARECEBER", "VENDAS", "NFE_CHAVES", "CAD_PRODUTOS", "CAD_CLIENTES", "CAD_CFOP", "CAD_NCM",
                              "CAD_FORMAPAGTO", "CONFIG_EMPRESAS", "CONFIG_TERMINAIS", "CAIXA", "CAIXA_MOVIMENTO",
                              "CONTA_CORRENTE_MOVIMENTO", "USUARIOLOG"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        const CertificadoTeste& cert = CertificadoEmpresaTeste();
        // NFE_SEQUENCIA 41 makes the first note number 42. Unlike the company of NotaFiscalTest,
        // this one mails by itself: the client gets the note when it is authorised, and the
        // accountant a copy of a cancellation. The mail port is that of the FakeSmtp started
        // above.
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, "
             "END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, "
             "REGIME_TRIB, NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, NFE_SEQUENCIA, FK_CONTADOR, "
             "INSC_MUNICIPAL, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, NFE_FRETEPADRAO, "
             "EMAIL_SMTPHOST, EMAIL_SMTPPORTA, EMAIL_USUARIO, EMAIL_SSLTSL, EMAIL_NFE_ENVIA, EMAIL_ENVIA_XML, "
             "EMAIL_ENVIA_XML_EMAIL, PLA_CONTAS_VENDACANCELADA) "
             "VALUES (1, 'LOJA EXEMPLO LTDA', 'Loja Exemplo', '11222333000181', '110042490114', 'RUA DAS FLORES', "
             "'100', 'CENTRO', '01001-000', '1133334444', 3550308, 'SAO PAULO', 'SP', 1058, 'BRASIL', 3, '1', '1', "
             "'55', '1', 41, 0, '', :A, :S, 'openssl', 9, '127.0.0.1', :P, 'loja@exemplo.test', 'NAO', 'SIM', 'SIM', "
             "'contador@exemplo.test', 77)",
             {{"A", cert.arquivoPFX}, {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))}, {"P", smtp.Porta()}});
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA) VALUES ('PDV01', 1)");
        Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (5102, 'Venda de mercadoria')");
        Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS')");
        // The client brings a CFOP of its own, 5102, which is why NovaNotaTransmitida need not
        // type one for client 7. The tests with other clients use some that have none.
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, FONE, END_ENDERECO, "
             "END_NUMERO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE, EMAIL, CFOP, ATIVO) VALUES (7, "
             "'Comercial Cliente Ltda', '11.444.777/0001-61', '1', '110.042.490.114', '32221111', 'Avenida Brasil', '200', "
             "'Jardim', '01310-100', 'Sao Paulo', 'SP', 3550308, 'cliente@exemplo.test', 5102, 'SIM')");
        // Price 12.50 and stock 50: the two units typed by NovaNotaTransmitida make a note of
        // 25.00 and leave 48.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, PRC_VENDA, "
             "PRC_CUSTO, ESTOQUESALDO, ID_NCM, ALIQ_ICMS, ATIVO, CFOP_DENTRO_ESTADO, ID_CST_ORIGEM, ID_CST_ICMS, "
             "ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS) VALUES (1, 1, 'P100', '7891000315507', "
             "'AGUA MINERAL', 'UN', 12.5, 5, 50, '22021000', 18, 'SIM', 5102, 0, 0, 102, 99, 1, 1)");
        Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (1, 'DINHEIRO', 'FPDINHEIRO')");
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        Usuario->SetID(3);
        Usuario->SetNome(QStringLiteral("GERENTE"));
        Sistema->SetEmpresa(1);
        CarregarParametros();
        // Built after the settings are loaded and before the replies of the fake are set; dm owns
        // it, and TearDown lets it go before the fake ends.
        dm = ModuloNFeNaSefaz(sefaz);
        sefaz.AutorizarLotes();
        sefaz.RegistrarEventos();
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [this](const RequisicaoSefaz& r) {
            const QString chave = Tag(r.mensagem, QStringLiteral("chNFe"));
            RespostaSefaz resposta;
            const int cStat = cancelada.contains(chave) ? 101 : 100;
            // The protocol carries the digest of the document, as SEFAZ would return it. It comes
            // from the map that Guardar fills, so a note whose file was not read yet is answered
            // with an empty digest.
            resposta.resultado = FakeSefaz::RetConsSitNFe(chave, cStat, cStat == 100 ? FakeSefaz::ProtNFe(chave, 100, digest.value(chave)) : QByteArray());
            return resposta;
        });
        // Counts the previews that have at least one page; an empty one adds 0. The hook captures
        // this and has to be put back in TearDown.
        GanchosRelatorio().Previsualizar = [this](TRLReport&, const std::vector<TRLPagina>& p) { danfes += !p.empty(); };
    }
    // The screen goes first, as it works on the module, then the hook that refers to this object,
    // then the module, while the fake SEFAZ is still alive.
    void TearDown() override
    {
        delete tela;
        RestaurarGanchosRelatorio();
        dm.reset();
        Usuario->SetID(0);
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
        TesteComInvariantesFiscais::TearDown();
    }

    // F2 on the manager: the note typed on the entry form (client, cash, two units of P100) and
    // transmitted with F3; the CFOP typed when the client brings none; no client typed (0): the
    // company's default one. The code of the note.
    int NovaNotaTransmitida(int cliente = 7, const QString& cfop = {})
    {
        // The handler below runs inside the F2 press, so codigo is filled when keyClick returns.
        // It refers to locals of this call and stays installed afterwards; a test that opens the
        // form in another way sets a handler of its own first, as the contingency part does.
        int codigo = 0;
        tela->ExibirCadastro = [&](TFrmCadNFe& f) {
            f.show();
            // setText does not emit textEdited, which Qt keeps for typing. The signal is sent by
            // hand so the field behaves as if the code had been typed.
            auto codigoEm = [](TIDBEditDialog* e, const QString& t) {
                e->Edit->setText(t);
                emit e->Edit->textEdited(t);
            };
            if (cliente > 0)
                codigoEm(f.edtCliente, QString::number(cliente));
            // Typed after the client, so what the client brings cannot write over it.
            if (!cfop.isEmpty())
                codigoEm(f.edtCFOP, cfop);
            codigoEm(f.edtFormaPagto, QStringLiteral("1"));
            f.btnProximoCabecalho->click();
            // Reaching the items page shows that the header was accepted; otherwise the last
            // dialog says what was missing.
            EXPECT_EQ(f.PageControl->currentWidget(), f.TabItens) << respostas.Ultimo().Texto.toStdString();
            f.AdicionarProduto(QStringLiteral("P100"));
            QAbstractItemModel* m = f.GridItens->model();
            // The column is found by its field, so the test does not depend on the order of the
            // columns in the grid.
            const int qtd = f.QryVendaItem->ColunaDoCampo(f.QryVendaItem->FieldByName(QStringLiteral("QUANTIDADE")));
            EXPECT_TRUE(m->setData(m->index(0, qtd), QStringLiteral("2"), Qt::EditRole));
            f.btnProximoItens->click();
            // Read before the button is pressed, while the form still stands on the new note. It
            // stays 0 if the form never got this far, and the callers check for that.
            codigo = f.CodigoNota();
            EXPECT_TRUE(f.btnTransmitir->isEnabled());
            f.btnTransmitir->click();
        };
        QTest::keyClick(tela->edtLoc, Qt::Key_F2);
        return codigo;
    }
    void Selecionar(int aba, int codigo)
    {
        tela->TabSet1->setCurrentIndex(aba);
        tela->AjustarBotoes();
        tela->Pesquisar();
        ASSERT_TRUE(tela->QryVenda->Locate(QStringLiteral("CODIGO"), {codigo}));
    }
    // Answers whichever text dialog the key opens, for F4 and F8 alike. Unlike ResponderDialogo it
    // does not close a dialog that refuses the text, so pass at least 16 characters or the key
    // press will not return. The answer for the situation window is there for F4; a correction
    // letter leaves it unused.
    void Evento(int tecla, const QString& texto)
    {
        VigiaModal vigia;
        vigia.QuandoAbrir<TFrmNFeJustificativa>([texto](TFrmNFeJustificativa* d) {
            d->dbMemoJustificar->setPlainText(texto);
            d->BtnOk->click();
        });
        vigia.QuandoAbrir<TFrmNotaFiscalSituacaoSEFAZ>([](TFrmNotaFiscalSituacaoSEFAZ* j) { j->BtnSair->click(); });
        QTest::keyClick(tela->edtLoc, Qt::Key(tecla));
    }
    static QString Venda(int codigo, const char* coluna)
    {
        return ValorSql(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = :C").arg(QLatin1String(coluna)), {{"C", codigo}})
            .toString()
            .trimmed();
    }
    static int Numero(const QString& sql, const QVariantHash& p = {}) { return ValorSql(sql, p).toInt(); }
    static int Estoque() { return Numero(QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1")); }
    static int Movimentos(int codigo, const char* dc)
    {
        return Numero(QStringLiteral("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA = :C AND DC = :D"),
                      {{"C", codigo}, {"D", QString::fromLatin1(dc)}});
    }
    // Not limited to one module, unlike Logs, so last() is the newest entry of the whole program.
    static QStringList Log()
    {
        QStringList r;
        TQueryPtr q = CriarQuery();
        q->SetSQL(QStringLiteral("SELECT ACAO FROM USUARIOLOG ORDER BY CODIGO"));
        q->Open();
        for (; !q->Eof(); q->Next())
            r << q->Fields(0).AsString();
        return r;
    }
    // Records what SEFAZ now holds of the note (its digest, or its cancellation).
    void Guardar(int codigo)
    {
        // Reads the digest from the file the program saved, so it can be called once the note has
        // been issued. Later queries of this key are then answered with the digest that belongs to
        // the document.
        const QString chave = Venda(codigo, "NFE_CHAVEACESSO");
        QFile f(Venda(codigo, "NFE_ARQUIVO"));
        f.open(QIODevice::ReadOnly);
        digest[chave] = Tag(f.readAll(), QStringLiteral("DigestValue"));
    }

    QTcpServer internet;
    FakeSefaz sefaz;
    FakeSmtp smtp{ModoSmtp::Simples};
    DialogAnswerer respostas;
    // Declared after sefaz, on which it is built, so it would also be destroyed before it if
    // TearDown had not reset it already.
    std::unique_ptr<TdmNFe> dm;
    TFrmNotaFiscal* tela = nullptr;
    QMap<QString, QString> digest;
    QStringList cancelada;
    int danfes = 0;
};

// One register, two notes. Note 42 is authorised, corrected and cancelled. The second one loses
// its answer as 43, goes out in contingency as 44, is sent later and is then cancelled. Stock runs
// 50, 48, 50, 48, 50, and the register ends with one credit and one debit for each note.
TEST_F(RoteiroNFeTest, DoCaixaAbertoAoCancelamentoComSefazRespondendoOuCalada)
{
    {
        // The act is held in a block of its own, so it ends at the closing brace, before the
        // screen begins acts of its own.
        const TAtoEmCurso abertura = IniciarAto(TAto::AberturaCaixa);
        ASSERT_TRUE(abertura);
        GravarAberturaCaixa(Usuario->ID(), 0, QStringLiteral("PDV01"), Currency(100));
    }
    tela = new TFrmNotaFiscal();
    tela->show();
    PrepararComponenteNaSefaz(*dmNFe->CrvNFe1, sefaz);

    // Entered, transmitted, authorised.
    const int nota = NovaNotaTransmitida();
    ASSERT_GT(nota, 0);
    EXPECT_EQ(Venda(nota, "NUMERO_NOTAFISCAL"), "42") << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Numero(QStringLiteral("SELECT NFE_SEQUENCIA FROM CONFIG_EMPRESAS")), 42);
    EXPECT_EQ(Venda(nota, "NFE_SITUACAOCODIGO"), "100");
    EXPECT_EQ(Venda(nota, "NFE_TRANSMITIDO"), "SIM");
    EXPECT_EQ(Venda(nota, "TOTAL_NF").toDouble(), 25.0);
    EXPECT_EQ(Estoque(), 48);
    EXPECT_EQ(Movimentos(nota, "CREDITO"), 1);
    // A cash sale is paid at once, so no receivable may be made for it.
    EXPECT_EQ(Numero(QStringLiteral("SELECT COUNT(*) FROM FIN_CTARECEBER")), 0);
    EXPECT_TRUE(QFile::exists(Venda(nota, "NFE_ARQUIVO")));
    EXPECT_EQ(danfes, 1);
    EXPECT_TRUE(Log().contains(QStringLiteral("Transmitiu para o servidor da SEFAZ a Nota Fiscal Eletrônica 42")));
    const QString chave = Venda(nota, "NFE_CHAVEACESSO");
    QList<MensagemSmtp> msgs = smtp.Mensagens();
    // The client's message is searched for among those sent, not taken by position, because other
    // mail may go out with the authorisation.
    ASSERT_GE(msgs.size(), 1);
    bool cliente = false;
    for (const MensagemSmtp& m : msgs)
        if (m.destinatarios == QList<QByteArray>{"cliente@exemplo.test"}) {
            cliente = true;
            ASSERT_EQ(m.Anexos().size(), 2);
            EXPECT_EQ(m.Anexos()[0].nomeArquivo, chave + QStringLiteral("-nfe.xml"));
            EXPECT_EQ(m.Anexos()[1].nomeArquivo, chave + QStringLiteral("-nfe.pdf"));
            EXPECT_TRUE(m.Anexos()[1].conteudo.startsWith("%PDF"));
        }
    EXPECT_TRUE(cliente);
    // Has to come before the events below: the cancellation queries the key first, and the answer
    // must carry the digest of this document.
    Guardar(nota);

    // Correction letter, then cancellation.
    Selecionar(1, nota);
    Evento(Qt::Key_F8, QStringLiteral("Endereco de entrega corrigido"));
    EXPECT_TRUE(Venda(nota, "NFE_SITUACAOSEFAZ").endsWith(QStringLiteral(" [Carta de Correção Enviada]")));
    EXPECT_EQ(Log().last(), QStringLiteral("Fez Carta de Correção de NF-e 000042"));
    // Counted after the correction letter, so the one message more expected below belongs to the
    // cancellation.
    const int mensagens = smtp.Mensagens().size();
    Selecionar(1, nota);
    Evento(Qt::Key_F4, QStringLiteral("Venda desfeita pelo cliente"));
    EXPECT_EQ(Venda(nota, "NFE_SITUACAOCODIGO"), "3");
    EXPECT_EQ(Venda(nota, "OPERACAO"), "CANCELADA");
    EXPECT_EQ(Estoque(), 50);
    // The credit of the sale is kept and a debit is added beside it. The register shows both
    // movements, and neither is deleted.
    EXPECT_EQ(Movimentos(nota, "CREDITO"), 1);
    EXPECT_EQ(Movimentos(nota, "DEBITO"), 1);
    EXPECT_EQ(smtp.Mensagens().size(), mensagens + 1);  // the accountant's copy
    EXPECT_EQ(Log().last(), QStringLiteral("Cancelou a Nota Fiscal Eletrônica 000042"));
    // Goes over the correction letter and the cancellation, the events this fake has received, and
    // checks signature and schema of both.
    for (const RequisicaoSefaz& r : sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4"))) {
        EXPECT_TRUE(AssinaturaConfere(r.mensagem, QStringLiteral("infEvento")));
        EXPECT_EQ(ErrosDeEsquema(r.mensagem, Esquema(QStringLiteral("envEvento_v1.00.xsd"))), QString());
    }

    // The same road with SEFAZ silent: number 43 went out and its fate is unknown, so its key stays
    // pending and the note is issued in contingency as 44, sent later from the manager.
    RespostaSefaz silencio;
    silencio.semResposta = true;
    // Two silences: one for the sending, and one for the query that then asks what became of it.
    // With neither answered, the program cannot know whether 43 was authorised, so it may not use
    // that key again.
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), silencio);
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), silencio);
    const int segunda = NovaNotaTransmitida();
    ASSERT_GT(segunda, 0);
    EXPECT_EQ(Venda(segunda, "NUMERO_NOTAFISCAL"), "44") << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Numero(QStringLiteral("SELECT NFE_SEQUENCIA FROM CONFIG_EMPRESAS")), 44);
    // Digits 25 to 33 of the pending key are the number that went out first, 43, while the note
    // itself now bears 44.
    EXPECT_EQ(Venda(segunda, "NFCE_CHAVE_PENDENTE").mid(25, 9), "000000043");
    EXPECT_EQ(Venda(segunda, "NFE_SITUACAOCODIGO"), "7");
    EXPECT_EQ(Venda(segunda, "NFE_TRANSMITIDO"), "NAO");
    // Stock and cash move when the note is issued in contingency, as the goods leave the shop
    // then. Sending it later must not move them again, which is checked after F3.
    EXPECT_EQ(Estoque(), 48);
    EXPECT_EQ(Movimentos(segunda, "CREDITO"), 1);
    const QString chaveContingencia = Venda(segunda, "NFE_CHAVEACESSO");
    // Digit 34 is the emission type: 1 in the sample key, 2 in one issued in contingency.
    EXPECT_EQ(chaveContingencia.mid(34, 1), "2");

    // Contingency tab: Alter opens the form on its last page, F3 sends the saved document.
    Selecionar(6, segunda);
    bool transmitir = false;
    // Replaces the handler left by NovaNotaTransmitida. Page and button are noted before the
    // click, as the transmission changes or closes the form.
    tela->ExibirCadastro = [&](TFrmCadNFe& f) {
        f.show();
        transmitir = f.PageControl->currentWidget() == f.TabFinalizar && f.btnTransmitir->isEnabled();
        f.btnTransmitir->click();
    };
    QTest::keyClick(tela->edtLoc, Qt::Key_F3);
    EXPECT_TRUE(transmitir);
    EXPECT_EQ(Venda(segunda, "NFE_SITUACAOCODIGO"), "100") << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Venda(segunda, "NFE_TRANSMITIDO"), "SIM");
    // The key is the same as before sending: the saved document goes to SEFAZ as it was issued,
    // not a new one under another number.
    EXPECT_EQ(Venda(segunda, "NFE_CHAVEACESSO"), chaveContingencia);
    EXPECT_EQ(Movimentos(segunda, "CREDITO"), 1);
    EXPECT_EQ(Estoque(), 48);
    Guardar(segunda);

    Selecionar(1, segunda);
    Evento(Qt::Key_F4, QStringLiteral("Emitida por engano na contingencia"));
    EXPECT_EQ(Venda(segunda, "NFE_SITUACAOCODIGO"), "3");
    EXPECT_EQ(Estoque(), 50);
    EXPECT_EQ(Movimentos(segunda, "DEBITO"), 1);
    // One debit for each of the two cancelled notes, over the whole register.
    EXPECT_EQ(Numero(QStringLiteral("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE DC = 'DEBITO'")), 2);
}
} // namespace

// The company's default CFOPs saved on another computer while this one runs are what its next
// notes state (the header's CFOP and the nature of the operation it names) for a client that
// brings no CFOP of its own, typed or the company's default client: the note reads the company's
// row when it is made, not the login's copy.
TEST_F(RoteiroNFeTest, CFOPPadraoMudadoEmOutroComputadorEOdaProximaNota)
{
    {
        const TAtoEmCurso abertura = IniciarAto(TAto::AberturaCaixa);
        ASSERT_TRUE(abertura);
        GravarAberturaCaixa(Usuario->ID(), 0, QStringLiteral("PDV01"), Currency(100));
    }
    // A second CFOP with its own description, so the nature of the operation in the XML tells
    // which of the two the note really took.
    Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (5101, 'Venda de producao do estabelecimento')");
    // Client 8 has no CFOP, so the note has to fall back on the company's default.
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, FONE, END_ENDERECO, END_NUMERO, END_BAIRRO, "
         "END_CEP, END_CIDADE, END_UF, END_IDCIDADE, ATIVO) VALUES (8, 'Maria da Silva', '529.982.247-25', '9', '32221111', "
         "'Rua Augusta', '10', 'Centro', '01305-000', 'Sao Paulo', 'SP', 3550308, 'SIM')");
    tela = new TFrmNotaFiscal();
    tela->show();
    PrepararComponenteNaSefaz(*dmNFe->CrvNFe1, sefaz);
    // Saves through a connection opened as another terminal and commits, so the change is in the
    // database and not in the settings this program loaded at login. The CFOP for other states is
    // the same code plus 1000, such as 6101 beside 5101.
    const auto salvarEmOutroComputador = [](int dentro) {
        TCrvConexao outro;
        AbrirComoOutroTerminal(outro, Banco().Arquivo());
        outro.ExecSQL(QStringLiteral("UPDATE CONFIG_EMPRESAS SET NFE_CFOP_DENTRO_ET = :D, NFE_CFOP_FORA_ET = :F WHERE EMPRESA = 1"),
                      {{QStringLiteral("D"), dentro}, {QStringLiteral("F"), dentro + 1000}});
        outro.Commit();
    };
    // Reads the nature of the operation from the XML that was issued. If the file cannot be opened
    // the result is empty, and the comparison fails.
    const auto natureza = [](int nota) {
        QFile f(Venda(nota, "NFE_ARQUIVO"));
        return f.open(QIODevice::ReadOnly) ? Tag(f.readAll(), QStringLiteral("natOp")) : QString();
    };
    struct Caso
    {
        const char* nome;
        int padrao;       // saved on the other computer
        int cliente;      // typed; 0: the company's default client
        const char* natOp;
    };
    // Parametros is global. The guard sets the default client back to 0 at the end of the test,
    // also when an ASSERT leaves it early.
    const auto semClientePadrao = qScopeGuard([] { Parametros->Venda.Cliente = 0; });
    const Caso casos[] = {
        {"typed client, own production", 5101, 8, "VENDA DE PRODUCAO DO ESTABELECIMENTO"},
        {"typed client, goods bought", 5102, 8, "VENDA DE MERCADORIA"},
        {"default client, own production", 5101, 0, "VENDA DE PRODUCAO DO ESTABELECIMENTO"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        salvarEmOutroComputador(c.padrao);
        // Exactly one source of the client is open in each case: typed, with the default at 0, or
        // the default 8, with nothing typed. A note of client 8 therefore came by the road the
        // case names.
        Parametros->Venda.Cliente = c.cliente > 0 ? 0 : 8;
        respostas.Limpar();
        const int nota = NovaNotaTransmitida(c.cliente);
        ASSERT_GT(nota, 0);
        EXPECT_EQ(Venda(nota, "ID_CLIENTE"), "8");
        EXPECT_EQ(Venda(nota, "CFOP"), QString::number(c.padrao));
        EXPECT_EQ(Venda(nota, "NFE_SITUACAOCODIGO"), "100") << respostas.Ultimo().Texto.toStdString();
        // natOp is the description of the CFOP in upper case, so code and text are both checked
        // against what the other computer saved.
        EXPECT_EQ(natureza(nota), QString::fromLatin1(c.natOp));
    }
}

// The DANFE of an authorised note reprinted from another computer (a home of its own, the issuing
// one's file gone): the manager prints it from the document the database keeps, with its protocol.
TEST_F(RoteiroNFeTest, DanfeReimpressoDeOutroComputador)
{
    {
        const TAtoEmCurso abertura = IniciarAto(TAto::AberturaCaixa);
        ASSERT_TRUE(abertura);
        GravarAberturaCaixa(Usuario->ID(), 0, QStringLiteral("PDV01"), Currency(100));
    }
    tela = new TFrmNotaFiscal();
    tela->show();
    PrepararComponenteNaSefaz(*dmNFe->CrvNFe1, sefaz);
    const int nota = NovaNotaTransmitida();
    ASSERT_GT(nota, 0);
    ASSERT_EQ(Venda(nota, "NFE_SITUACAOCODIGO"), "100") << respostas.Ultimo().Texto.toStdString();
    const QString chave = Venda(nota, "NFE_CHAVEACESSO");
    const QString protocolo = Venda(nota, "NFE_PROTOCOLOUSO");
    const QString arquivo = Venda(nota, "NFE_ARQUIVO");
    // The document kept in the database is read before the file is moved away. It has to hold the
    // protocol already, since the reprint is made from it.
    const QByteArray guardado =
        ValorSql(QStringLiteral("SELECT XML FROM NFE_CHAVES WHERE CHAVE = :K"), {{"K", chave}}).toByteArray();
    ASSERT_TRUE(guardado.contains(protocolo.toLatin1())) << guardado.left(300).toStdString();
    ASSERT_EQ(danfes, 1);

    // the issuing computer is gone with its files; this one has a home of its own
    ASSERT_TRUE(QFile::rename(arquivo, arquivo + QStringLiteral(".fora")));
    const QString raizA = RaizCaravo();
    // Brings back root folder and file when the test ends, in whatever way it ends. It is set up
    // before the root changes, so a failed ASSERT in between cannot leave other tests in the wrong
    // folder.
    const auto voltar = qScopeGuard([&] {
        DefinirRaizCaravo(raizA);
        QFile::rename(arquivo + QStringLiteral(".fora"), arquivo);
    });
    const QString raizB = NovaPastaTemporaria(QStringLiteral("outroComputador")) + QStringLiteral("/Caravo");
    QDir().mkpath(raizB + QStringLiteral("/Binarios"));
    // The second computer gets the same configuration file and nothing else: no XML is copied, so
    // whatever it prints from has to come out of the database.
    QFile::copy(CaminhoArquivoINI(), raizB + QStringLiteral("/Binarios/Caravo.ini"));
    DefinirRaizCaravo(raizB);
    respostas.Limpar();
    Selecionar(1, nota);
    QTest::keyClick(tela->edtLoc, Qt::Key_F7);
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    // One preview from the authorisation and one from F7.
    EXPECT_EQ(danfes, 2);
    EXPECT_EQ(Venda(nota, "NFE_DANFEIMPRESSA"), "SIM");
    // what it printed from: this computer's copy of the document the database keeps
    bool copia = false;
    // The XML may be put anywhere below the new root, so the search is by content: one file must
    // be the same, byte for byte, as the document in the database.
    for (QDirIterator it(raizB, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        copia = copia || (f.open(QIODevice::ReadOnly) && f.readAll() == guardado);
    }
    EXPECT_TRUE(copia);
    // The file of the first computer must still be missing. A reprint that wrote to the old path
    // would work here and fail on a machine that has no such folder.
    EXPECT_FALSE(QFile::exists(arquivo));
}

// A person registered at the customers' screen as a shop does it (name, CPF, address; nothing said
// about ICMS, so the screen's "not a contributor"), then sold to on an NF-e from the manager: the
// note states a final consumer and SEFAZ authorises it. Marked not final, a real SEFAZ refuses a
// non-contributor's note (rejection 696, NT 2015.003).
TEST_F(RoteiroNFeTest, PessoaCadastradaNaTelaRecebeNFeDeConsumidorFinal)
{
    {
        const TAtoEmCurso abertura = IniciarAto(TAto::AberturaCaixa);
        ASSERT_TRUE(abertura);
        GravarAberturaCaixa(Usuario->ID(), 0, QStringLiteral("PDV01"), Currency(100));
    }
    {
        // The customers' screen lives in a block of its own and is gone before the list opens, as
        // a person would close the one and go to the other.
        TFrmClientes clientes;
        clientes.show();
        // Key presses follow the focus, and setFocus takes effect in the active window, so the
        // form is made active first.
        QApplication::setActiveWindow(&clientes);
        TeclaFormulario(&clientes, Qt::Key_F2);
        // Types key by key into an emptied field, so masks and handlers that react to typing run
        // as they do for a person. A plain setText would pass them by.
        const auto digitar = [](QLineEdit* e, const QString& texto) {
            e->setFocus();
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Backspace);
            QTest::keyClicks(e, texto);
        };
        digitar(clientes.edtNome, QStringLiteral("Joana Ribeiro"));
        digitar(clientes.EditCPF, QStringLiteral("52998224725"));
        digitar(clientes.EnderecoPF.edtCEP, QStringLiteral("01310100"));
        digitar(clientes.EnderecoPF.edtEndereco, QStringLiteral("Avenida Paulista"));
        digitar(clientes.EnderecoPF.edtNumero, QStringLiteral("900"));
        digitar(clientes.EnderecoPF.edtBairro, QStringLiteral("Bela Vista"));
        digitar(clientes.EnderecoPF.edtCidade->Edit, QStringLiteral("3550308"));
        // Leaving the field with Tab makes the screen look up the city code; the state checked
        // next is filled by that and was not typed.
        QTest::keyClick(clientes.EnderecoPF.edtCidade->Edit, Qt::Key_Tab);
        EXPECT_EQ(clientes.EnderecoPF.edtUF->text(), "SP");
        clientes.btnSalvar->click();
        // Saving leads away from the entry page. Still being on it would mean the record was
        // refused, and the last dialog then says why.
        EXPECT_NE(clientes.PagePrincipal->currentWidget(), clientes.TabCadastro) << respostas.Ultimo().Texto.toStdString();
    }
    // Searched in upper case although it was typed in mixed case, since the screen stores names
    // that way.
    const int cliente = Numero(QStringLiteral("SELECT CODIGO FROM CAD_CLIENTES WHERE NOME = 'JOANA RIBEIRO'"));
    ASSERT_GT(cliente, 0);

    tela = new TFrmNotaFiscal();
    tela->show();
    PrepararComponenteNaSefaz(*dmNFe->CrvNFe1, sefaz);
    // The CFOP is typed here because a client saved from this screen brings none, and this company
    // has no default set.
    const int nota = NovaNotaTransmitida(cliente, QStringLiteral("5102"));
    ASSERT_GT(nota, 0);
    EXPECT_EQ(Venda(nota, "NFE_SITUACAOCODIGO"), "100") << Venda(nota, "NFE_SITUACAOSEFAZ").toStdString();
    EXPECT_EQ(Venda(nota, "NFE_TRANSMITIDO"), "SIM");

    // what SEFAZ received, read apart: a person, not a contributor, a final consumer
    const QByteArray lote = FakeSefaz::LoteDescompactado(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last().mensagem);
    // Looked for in the batch that left, not in the database: a row may say one thing and the
    // document sent to SEFAZ another.
    EXPECT_TRUE(lote.contains("<CPF>52998224725</CPF>")) << lote.constData();
    EXPECT_TRUE(lote.contains("<indIEDest>9</indIEDest>"));
    EXPECT_TRUE(lote.contains("<indFinal>1</indFinal>"));
}

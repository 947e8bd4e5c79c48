/*
 * Drives the safe's screen, its dialogs and its booking routines against a test database, then
 * checks the resulting rows, balances and messages. A test acts either by clicking the screen's
 * buttons, with JanelaRespondida filling the dialogs they open and DialogAnswerer keeping the
 * message texts, or by calling a routine directly inside NoAto. Several tests change rows on a
 * second connection, marked as another terminal's act, while a screen still shows what it loaded
 * before. The session (Sistema, Usuario, BaseDados) and the dialog hook are global, so the fixture
 * sets the session again before a test runs.
 */
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Criptografia.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "FinCofre.h"
#include "support/DialogAnswerer.h"
#include "support/GTestQt.h"
#include "support/TempDatabase.h"
#include "uAbreCofre.h"
#include "uBaseDados.h"
#include "uCofre.h"
#include "uControleBancario.h"
#include "uFinComum.h"
#include "uFrmTransferenciaValores.h"

using caravo::test::DialogAnswerer;
using caravo::test::TesteComBaseDados;

namespace {

// Expects a point as the decimal separator, as in "10.50". Text typed into the screens or read
// back from them uses the Brazilian comma, "10,50", so the two forms must not be mixed in an
// expectation.
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// Gives the first column of the first row. With no row it returns an invalid QVariant, which
// toInt() turns into 0 and toString() into an empty text, so a missing row and a zero look the
// same to a caller that converts at once.
QVariant Valor(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q->IsEmpty() ? QVariant() : q->Fields(0).Value();
}
// A NULL counts as 0. That matters for SUM, which gives NULL over no rows: a check that nothing
// was moved can compare with Currency(0) whether or not the table has rows.
Currency Dinheiro(const QString& sql) { const QVariant v = Valor(sql); return v.isNull() ? Currency(0) : Currency::ParseXml(v.toString()); }
int Contar(const QString& sql) { return Valor(sql).toInt(); }
// Prepares data past the checks on the program's own writes. NaoDeixaOAtoDaGradeNaConexao shows
// the difference: NFCE_SEQUENCIA is set through here, and the same column is then refused through
// BaseDados->DBConexao.
void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

// The safe's routines called here directly run inside the act their screen starts, in the safe's company.
template <class F>
auto NoAto(TAto ato, int empresa, F&& f)
{
    // Held in a named local so that the act lasts until f has returned; a temporary would end with
    // its own statement. The check below is an EXPECT because ASSERT needs a void function and
    // this one returns f's result, so f runs even if the act did not start.
    const TAtoEmCurso emCurso = IniciarAto(ato, empresa);
    EXPECT_TRUE(emCurso);
    return f();
}
// Returns the number of the new safe, which the tests pass on to SaldoCofre, Transferir and
// Fechar. User 5 is the one the suite's setup inserts.
int Abrir(int empresa, Currency valor) { return NoAto(TAto::AberturaCofre, empresa, [&] { return AbrirCofre(empresa, 5, valor, "X"); }); }
// A balance above 0 is carried into a new open safe. With a balance of 0 no safe is opened and the
// result is 0, so a test that needs no safe open at all has to empty it first.
int Fechar(int empresa, int cofre) { return NoAto(TAto::FechamentoCofre, empresa, [&] { return FecharCofre(empresa, cofre, 5, "X"); }); }
// The destination is fixed: bank account 3, which belongs to company 1. Its credit goes to
// CONTA_CORRENTE_MOVIMENTO, where a test can look for it or make it fail.
void Transferir(int empresa, int cofre, Currency valor)
{
    NoAto(TAto::TransferenciaCofre, empresa,
          [&] { TransferirDoCofre(empresa, cofre, valor, TDestinoTransferencia::Banco, 3, "T", 5, "X"); });
}
// Another terminal's act on its own connection.
TMarcaAto AtoDoOutroTerminal(TCrvConexao& c, const char* ato) { return TMarcaAto(c, QString::fromLatin1(ato), 5, 1); }

// While the object lives, a dialog that a screen opens through the hook is handed to acao instead
// of being run modally: acao fills it in and clicks its buttons, and the screen's own click
// handler then carries on. There is one hook for the program, so two of these must not overlap:
// the second would replace the first, and whichever ended first would clear the hook for both.
struct JanelaRespondida
{
    explicit JanelaRespondida(std::function<void(QDialog*)> acao)
    {
        // acao is captured by copy because the hook outlives the constructor's parameter. The
        // result handed back is 0, the value of QDialog::Rejected, whatever acao did, so a screen
        // has to refresh itself without counting on an accepted result.
        DefinirExecutarJanela([acao](QDialog* d) { acao(d); return 0; });
    }
    ~JanelaRespondida() { DefinirExecutarJanela(nullptr); }
};

// Fixture for the safe's tests. What must last through the suite, the user and bank account 3, is
// inserted once; what the tests change is emptied and rebuilt before a test by SetUp, which the
// table-driven test also calls between its cases.
class Cofre : public TesteComBaseDados
{
protected:
    // Runs once per suite, and a derived fixture is a suite of its own, so it runs again for
    // CofreGravacaoQueFalha. The plain INSERTs count on the base class giving a database that does
    // not yet hold user 5 or account 3.
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        // The hash is made from the upper-case word because the opening window trims and
        // upper-cases what is typed before comparing. A lower-case word in this place would make
        // the right password fail.
        Exec("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO) VALUES (5, 'JOAO', 'JOAO', :S, 'SIM')",
             {{"S", TCriptografia::HashSenha("SEGREDO")}});
        Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, CTA_CORRENTE, CTA_CORRENTE_DIG) VALUES (3, 1, '001', '1234', '5')");
    }
    void SetUp() override
    {
        // Set again before a test because the session is global and one test moves it to company
        // 2.
        Sistema->SetEmpresa(1);
        Usuario->SetID(5);
        Usuario->SetNome(QStringLiteral("JOAO"));
        BaseDados->NomeTerminal = QStringLiteral("CAIXA01");
        // Rows that carry another table's number go first: movements before their safe or
        // register, rights before their screens. CONTA_CORRENTE is left out on purpose of the
        // list, since account 3 is inserted once for the whole suite.
        for (const char* t : {"COFRE_MOVIMENTO", "COFRE", "CAIXA_MOVIMENTO", "CONTA_CORRENTE_MOVIMENTO", "CAIXA",
                              "PERMISSAO_USUARIO", "FORMULARIO"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // JOAO holds every screen in both companies; a test about his rights writes them again
        caravo::test::CatalogarTelasEConcederAosUsuarios({5});
    }
    // Inserts a register in the state the conference looks for: closed and not yet conferred.
    // Cheque and credit sales stay at 0, so the two arguments decide how many rows the conference
    // prepares: ("100.00", "40.00") gives two, ("10.00") one and ("0") none.
    static int CaixaFechado(const char* dinheiro, const char* cartao = "0")
    {
        Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, DATA_ABRE_CAIXA, STATUS, CONFERIDO_COFRE, VLR_CAIXA_DINHEIRO, "
             "VLR_CAIXA_CARTAO, VLR_CAIXA_CHEQUE, VLR_CAIXA_PRAZO) VALUES (1, 5, CURRENT_TIMESTAMP, 'FECHADO', 'NAO', :D, :C, 0, 0)",
             {{"D", QString::fromLatin1(dinheiro)}, {"C", QString::fromLatin1(cartao)}});
        // The highest ID is the row just inserted, which holds as long as nothing else inserts
        // registers in between.
        return Valor("SELECT MAX(ID) FROM CAIXA").toInt();
    }
    // Opens the safe through its window with the password and value typed.
    static void AbrirPelaTela(TFrmCofre& tela, const QString& senha, const QString& valor)
    {
        // static_cast checks nothing, so the button clicked below must open a TFrmAbreCofre. The
        // click runs this lambda before it returns, so the safe has been opened or refused by the
        // time the helper ends, and the hook is released with j.
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmAbreCofre*>(d);
            w->edtSenha->setText(senha);
            w->edtValorAbertura->setText(valor);
            w->btnConcluir->click();
        });
        tela.btnAbreCofre->click();
    }
};

// Covers the opening from both sides: a wrong password leaves COFRE empty, the right one gives an
// open safe with its opening balance, and the screen swaps its open button for the close button.
TEST_F(Cofre, AberturaComSenhaEValor)
{
    TFrmCofre tela;
    tela.show();
    EXPECT_TRUE(tela.btnAbreCofre->isVisibleTo(&tela));
    EXPECT_FALSE(tela.btnFechaCofre->isVisibleTo(&tela));
    {
        // The block gives the refused attempt its own answerer, so its message cannot be taken for
        // one from the successful attempt below.
        DialogAnswerer r;
        AbrirPelaTela(tela, "errada", "10,50");
        EXPECT_EQ(r.Ultimo().Texto, "Senha incorreta.");
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM COFRE"), 0);
    }
    DialogAnswerer r;
    AbrirPelaTela(tela, " segredo ", "10,50"); // trimmed and upper-cased, as the login does
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COFRE WHERE STATUS = 'ABERTO'"), 1);
    EXPECT_EQ(Dinheiro("SELECT SALDO_INICIAL FROM COFRE"), M("10.50"));
    // The opening value is kept twice: as SALDO_INICIAL and as a credit movement already marked
    // CONFERIDO = 'SIM'.
    EXPECT_EQ(Valor("SELECT HISTORICO FROM COFRE_MOVIMENTO WHERE VL_CREDITO = 10.50 AND CONFERIDO = 'SIM'").toString(),
              "Saldo Inicial Cofre");
    EXPECT_TRUE(tela.btnFechaCofre->isVisibleTo(&tela));
    EXPECT_EQ(tela.edtSaldo->text(), "10,50");

    // One open safe per company.
    EXPECT_THROW(Abrir(1, Currency(0)), std::exception);

    // An empty value: balance 0, no movement.
    Exec("DELETE FROM COFRE_MOVIMENTO");
    // The safe is deleted rather than closed because closing would carry its 10,50 into a new
    // safe, and the next opening needs none open.
    Exec("DELETE FROM COFRE");
    Abrir(1, Currency(0));
    EXPECT_EQ(Dinheiro("SELECT SALDO_INICIAL FROM COFRE"), Currency(0));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COFRE_MOVIMENTO"), 0);
}

// A register closed on another terminal after the screen opened shows once the list is asked for.
TEST_F(Cofre, ConferirValoresCaixaRecarregaOsCaixasFechados)
{
    Abrir(1, Currency(0));
    TFrmCofre tela;
    tela.show();
    // The list has to be seen empty first; only then does the count of 1 further down show that
    // the click read it again.
    ASSERT_EQ(tela.QryCaixaFechado->RecordCount(), 0);
    const int caixa = CaixaFechado("25.00");
    tela.btnConferir->click();
    EXPECT_EQ(tela.QryCaixaFechado->RecordCount(), 1);
    EXPECT_TRUE(tela.QryCaixaFechado->Locate("ID", {caixa}));
}

// Follows a conference through its two steps. Preparing writes a CONFERIDO = 'NAO' row for each
// kind of payment that has a value, with nothing counted yet; confirming turns the rows into 'SIM'
// and flags the register. With 98,00 counted of 100,00 in cash and 40,00 in card, the safe ends at
// 98,00 and not 138,00.
TEST_F(Cofre, ConferenciaPorEspecieEConfirmacao)
{
    const int cofre = Abrir(1, Currency(0));
    const int caixa = CaixaFechado("100.00", "40.00");
    // Zero in all four kinds, so it is listed as closed but has nothing to prepare. It stays in
    // the list while the first register is confirmed, which is why one record is expected
    // afterwards.
    const int zerado = CaixaFechado("0");
    TFrmCofre tela;
    tela.show();
    ASSERT_EQ(tela.QryCaixaFechado->RecordCount(), 2);
    ASSERT_TRUE(tela.QryCaixaFechado->Locate("ID", {caixa}));
    tela.btnConferirCaixa->click();
    tela.btnConferirCaixa->click(); // twice before confirming: one set of rows
    ASSERT_EQ(tela.QryConfereCofre->RecordCount(), 2);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE CONFERIDO = 'NAO'"), 2);

    // Nothing counted yet: no difference shown.
    QAbstractItemModel* m = tela.GridConferencia->model();
    // Model columns are looked up by field, so the test holds if the grid's columns are put in
    // another order.
    const int diferenca = tela.QryConfereCofre->ColunaDoCampo(tela.QryConfereCofre->FieldByName("DIFERENCA"));
    for (int l = 0; l < m->rowCount(); ++l)
        EXPECT_EQ(m->index(l, diferenca).data().toString(), "") << "row " << l;

    // Counted 98,00 of 100,00 in cash, typed into the grid.
    ASSERT_TRUE(tela.QryConfereCofre->Locate("ESPECIE", {"DINHEIRO"}));
    const int col = tela.QryConfereCofre->ColunaDoCampo(tela.QryConfereCofre->FieldByName("VL_CREDITO"));
    // RecNo counts from 1 and the model's rows from 0.
    const int linha = tela.QryConfereCofre->RecNo() - 1;
    ASSERT_TRUE(m->flags(m->index(linha, col)) & Qt::ItemIsEditable);
    // Goes through the model as the grid's editor does, so the text is read in Brazilian form and
    // the row enters edition by itself. The difference is counted minus expected: 98.00 - 100.00 =
    // -2.00.
    ASSERT_TRUE(m->setData(m->index(linha, col), "98,00", Qt::EditRole));
    EXPECT_EQ(tela.QryConfereCofre->FieldByName("DIFERENCA").AsCurrency(), M("-2.00"));
    ASSERT_TRUE(tela.QryConfereCofre->Locate("ESPECIE", {"CARTAO"})); // leaving the row saves it
    // This edit is left without a Post, as when a person types the last amount and goes straight
    // to the confirm button.
    tela.QryConfereCofre->Edit();
    tela.QryConfereCofre->FieldByName("VL_CREDITO").SetAsCurrency(M("40.00"));

    DialogAnswerer r;
    tela.btnConfirmar->click();
    EXPECT_EQ(Valor("SELECT CONFERIDO_COFRE FROM CAIXA WHERE ID = :I", {{"I", caixa}}).toString(), "SIM");
    EXPECT_EQ(SaldoCofre(cofre), M("98.00")); // only the conferred cash counts
    EXPECT_EQ(Dinheiro("SELECT DIFERENCA FROM COFRE_MOVIMENTO WHERE ESPECIE = 'DINHEIRO'"), M("-2.00"));
    EXPECT_EQ(tela.QryCaixaFechado->RecordCount(), 1);
    // A second confirmation (another terminal) books nothing.
    EXPECT_EQ(NoAto(TAto::ConferenciaCaixaCofre, 1, [&] { return ConfirmarConferenciaCaixa(1, caixa, {}); }),
              TResultadoConferencia::JaConferido);
    EXPECT_EQ(SaldoCofre(cofre), M("98.00"));

    // An all-zero register prepares no row but is flagged; "Voltar" elsewhere removes prepared rows.
    ASSERT_TRUE(tela.QryCaixaFechado->Locate("ID", {zerado}));
    tela.btnConferirCaixa->click();
    EXPECT_EQ(tela.QryConfereCofre->RecordCount(), 0);
    tela.btnConfirmar->click();
    EXPECT_EQ(Valor("SELECT CONFERIDO_COFRE FROM CAIXA WHERE ID = :I", {{"I", zerado}}).toString(), "SIM");
    const int outro = CaixaFechado("10.00");
    // The register was inserted after the list was loaded, so the list has to be read again before
    // Locate can find it.
    tela.QryCaixaFechado->Close();
    tela.QryCaixaFechado->Open();
    ASSERT_TRUE(tela.QryCaixaFechado->Locate("ID", {outro}));
    tela.btnConferirCaixa->click();
    EXPECT_EQ(tela.QryConfereCofre->RecordCount(), 1);
    tela.btnVoltar->click();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE CONFERIDO = 'NAO'"), 0);
}

// A counted value is saved in the conference's act: with the right taken away meanwhile, leaving
// its row says so and writes nothing.
TEST_F(Cofre, ValorConferidoSemODireitoNaoEGravado)
{
    Abrir(1, Currency(0));
    const int caixa = CaixaFechado("100.00", "40.00");
    // Replaces the rights from SetUp with rows for company 1 that grant everything, so that one
    // UPDATE can later take the edit right away.
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 5");
    Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
         "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 5, 1, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO");
    TFrmCofre tela;
    tela.show();
    ASSERT_TRUE(tela.QryCaixaFechado->Locate("ID", {caixa}));
    tela.btnConferirCaixa->click();
    ASSERT_EQ(tela.QryConfereCofre->RecordCount(), 2);
    ASSERT_TRUE(tela.QryConfereCofre->Locate("ESPECIE", {"DINHEIRO"}));
    const int linha = tela.QryConfereCofre->RecNo() - 1;
    tela.QryConfereCofre->Edit();
    tela.QryConfereCofre->FieldByName("VL_CREDITO").SetAsCurrency(M("98.00"));
    // Taken away after the screen was opened and the row put in edition. Whatever those steps
    // checked has already passed, so a refusal from here on comes from the saving itself.
    Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_EDITAR = 'NAO'");
    DialogAnswerer r;
    // a value typed in the other row: leaving this one saves it
    QAbstractItemModel* m = tela.GridConferencia->model();
    const int col = tela.QryConfereCofre->ColunaDoCampo(tela.QryConfereCofre->FieldByName("VL_CREDITO"));
    // There are two rows, so the other one is 1 when this is 0, and 0 otherwise. Typing there
    // first has to save the row being left; as that is refused, the move fails, setData returns
    // false and the 40,00 is not taken.
    EXPECT_FALSE(m->setData(m->index(linha == 0 ? 1 : 0, col), "40,00", Qt::EditRole));
    // Checked before first() is called on the list. Two messages are expected in order: the reason
    // first, then the notice that the value was not saved.
    ASSERT_GE(r.Quantidade(), 1);
    EXPECT_TRUE(r.Dialogos().first().Texto.startsWith(QStringLiteral("Você não tem permissão para conferir caixa fechado no cofre")))
        << r.Dialogos().first().Texto.toStdString();
    EXPECT_EQ(r.Ultimo().Texto, QStringLiteral("O valor conferido não foi gravado."));
    // Still the 0 the row was prepared with, not the 98.00 typed.
    EXPECT_EQ(Dinheiro("SELECT VL_CREDITO FROM COFRE_MOVIMENTO WHERE ESPECIE = 'DINHEIRO' AND CONFERIDO = 'NAO'"), Currency(0));
}

// Terminal A is the screen on the program's connection; terminal B confers the same register on
// a second connection while A's lists are stale.
TEST_F(Cofre, OutroTerminalConferindoOMesmoCaixa)
{
    const int cofre = Abrir(1, Currency(0));
    const int caixa = CaixaFechado("100.00");
    auto b = Banco().NovaConexao();
    // Kept to the end of the test, so that b's statements run under a conference act as another
    // terminal's would.
    const TMarcaAto atoB = AtoDoOutroTerminal(*b, "ConferenciaCaixaCofre");
    // Repeats what preparing does: drops the register's unconfirmed rows and inserts a fresh one.
    // The new row has another CODIGO, and that is how a screen holding the old row can be found
    // out of date.
    auto bPrepara = [&] {
        b->ExecSQL("DELETE FROM COFRE_MOVIMENTO WHERE ID_CAIXA = :C AND CONFERIDO = 'NAO'", {{"C", caixa}});
        b->ExecSQL("INSERT INTO COFRE_MOVIMENTO (ID_COFRE, ID_USUARIO, HISTORICO, DC, ID_EMPRESA, ESPECIE, VL_CREDITO, "
                   "VL_DEBITO, DIFERENCA, ID_CAIXA, CONFERIDO, VALOR_CAIXA, NOME_TERMINAL) VALUES (:F, 5, 'B', 'CREDITO', 1, "
                   "'DINHEIRO', 0, 0, 0, :C, 'NAO', 100, 'CAIXA02')",
                   {{"F", cofre}, {"C", caixa}});
    };
    // Both updates go in one transaction, so A sees the register either wholly unconferred or
    // wholly conferred, never counted rows with an unflagged register.
    auto bConfirma = [&](const char* contado) {
        b->StartTransaction();
        b->ExecSQL("UPDATE COFRE_MOVIMENTO SET VL_CREDITO = :V, CONFERIDO = 'SIM' WHERE ID_CAIXA = :C",
                   {{"V", QString::fromLatin1(contado)}, {"C", caixa}});
        b->ExecSQL("UPDATE CAIXA SET CONFERIDO_COFRE = 'SIM' WHERE ID = :C", {{"C", caixa}});
        b->Commit();
    };
    const QString jaConferido =
        QStringLiteral("O caixa %1 já foi conferido em outro terminal.\rA lista de caixas foi atualizada.").arg(caixa);

    // "Voltar" after B confirmed what A had prepared: B's counted cash stays.
    {
        TFrmCofre a;
        a.show();
        ASSERT_TRUE(a.QryCaixaFechado->Locate("ID", {caixa}));
        a.btnConferirCaixa->click();
        ASSERT_EQ(a.QryConfereCofre->RecordCount(), 1);
        // B confirms the very row A prepared, without preparing again. The row A's screen holds is
        // therefore booked cash by now, and going back must remove rows by their state in the
        // database and not by what the screen remembers.
        bConfirma("100.00");
        DialogAnswerer r;
        a.btnVoltar->click();
        EXPECT_EQ(SaldoCofre(cofre), M("100.00"));
    }

    // A stale registers list: conferring again is refused and the list refreshed; nothing removed.
    Exec("UPDATE CAIXA SET CONFERIDO_COFRE = 'NAO' WHERE ID = :C", {{"C", caixa}});
    // Together with the flag reset above, this puts the register back to unconferred, so the next
    // screen lists it again.
    Exec("DELETE FROM COFRE_MOVIMENTO WHERE ID_CAIXA = :C", {{"C", caixa}});
    {
        TFrmCofre a;
        a.show();
        ASSERT_TRUE(a.QryCaixaFechado->Locate("ID", {caixa}));
        bPrepara();
        bConfirma("90.00");
        DialogAnswerer r;
        a.btnConferirCaixa->click();
        EXPECT_EQ(r.Ultimo().Texto, jaConferido);
        EXPECT_EQ(SaldoCofre(cofre), M("90.00"));
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE CONFERIDO = 'NAO'"), 0);
        // The register is gone from the list because the refusal also read it again, and the
        // screen is still on the registers' page.
        EXPECT_FALSE(a.QryCaixaFechado->Locate("ID", {caixa}));
        EXPECT_EQ(a.PageConferencia->currentWidget(), a.TabCaixa);
    }

    // A stale conference: B prepared the register again; A's confirmation reloads the rows and
    // books nothing until they are counted again. B confirming first: refused as conferred.
    const int outro = CaixaFechado("50.00");
    TFrmCofre a;
    a.show();
    ASSERT_TRUE(a.QryCaixaFechado->Locate("ID", {outro}));
    a.btnConferirCaixa->click();
    ASSERT_EQ(a.QryConfereCofre->RecordCount(), 1);
    // Remembered to prove, after the reload, that A's grid holds B's row and no longer its own.
    const int antigo = a.QryConfereCofre->FieldByName("CODIGO").AsInteger();
    b->ExecSQL("DELETE FROM COFRE_MOVIMENTO WHERE ID_CAIXA = :C AND CONFERIDO = 'NAO'", {{"C", outro}});
    b->ExecSQL("INSERT INTO COFRE_MOVIMENTO (ID_COFRE, HISTORICO, DC, ID_EMPRESA, ESPECIE, VL_CREDITO, VL_DEBITO, DIFERENCA, "
               "ID_CAIXA, CONFERIDO, VALOR_CAIXA) VALUES (:F, 'B', 'CREDITO', 1, 'DINHEIRO', 0, 0, 0, :C, 'NAO', 50)",
               {{"F", cofre}, {"C", outro}});
    a.QryConfereCofre->Edit();
    // Typed into a row that B has already deleted. The amount must not be carried over to the new
    // row, so the test has to type it again before the second confirmation.
    a.QryConfereCofre->FieldByName("VL_CREDITO").SetAsCurrency(M("50.00"));
    DialogAnswerer r;
    a.btnConfirmar->click();
    EXPECT_TRUE(r.Ultimo().Texto.startsWith(QStringLiteral("A conferência do caixa %1 foi preparada novamente").arg(outro)))
        << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT CONFERIDO_COFRE FROM CAIXA WHERE ID = :C", {{"C", outro}}).toString(), "NAO");
    EXPECT_EQ(SaldoCofre(cofre), M("90.00"));
    ASSERT_EQ(a.QryConfereCofre->RecordCount(), 1);
    EXPECT_NE(a.QryConfereCofre->FieldByName("CODIGO").AsInteger(), antigo);
    a.QryConfereCofre->Edit();
    a.QryConfereCofre->FieldByName("VL_CREDITO").SetAsCurrency(M("50.00"));
    a.btnConfirmar->click();
    EXPECT_EQ(Valor("SELECT CONFERIDO_COFRE FROM CAIXA WHERE ID = :C", {{"C", outro}}).toString(), "SIM");
    // 90.00 from the first register plus 50.00 from this one. The refused confirmation added
    // nothing.
    EXPECT_EQ(SaldoCofre(cofre), M("140.00"));
}

// A's counted value whose write fails: terminal B prepared the same register again, so A's row is
// gone ("O registro não foi encontrado para gravação"). The grid's row stays in edition.
class CofreGravacaoQueFalha : public Cofre
{
protected:
    // Leaves the screen in the state both tests start from: a register prepared by A, prepared
    // again by B, and A's typed amount stuck in edition after a Post that failed. The order
    // matters, because B can only replace the row once A's grid has loaded it.
    void SetUp() override
    {
        Cofre::SetUp();
        cofre = Abrir(1, Currency(0));
        caixa = CaixaFechado("100.00");
        Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 5");
        Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
             "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 5, 1, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO");
        a.show();
        ASSERT_TRUE(a.QryCaixaFechado->Locate("ID", {caixa}));
        a.btnConferirCaixa->click();
        ASSERT_EQ(a.QryConfereCofre->RecordCount(), 1);
        auto b = Banco().NovaConexao();
        {
            // The inner block ends B's mark while its connection is still open and before A tries
            // to save.
            const TMarcaAto atoB = AtoDoOutroTerminal(*b, "ConferenciaCaixaCofre");
            b->ExecSQL("DELETE FROM COFRE_MOVIMENTO WHERE ID_CAIXA = :C AND CONFERIDO = 'NAO'", {{"C", caixa}});
            b->ExecSQL("INSERT INTO COFRE_MOVIMENTO (ID_COFRE, ID_USUARIO, HISTORICO, DC, ID_EMPRESA, ESPECIE, VL_CREDITO, "
                       "VL_DEBITO, DIFERENCA, ID_CAIXA, CONFERIDO, VALOR_CAIXA, NOME_TERMINAL) VALUES (:F, 5, 'B', 'CREDITO', 1, "
                       "'DINHEIRO', 0, 0, 0, :C, 'NAO', 100, 'CAIXA02')",
                       {{"F", cofre}, {"C", caixa}});
        }
        a.QryConfereCofre->Edit();
        a.QryConfereCofre->FieldByName("VL_CREDITO").SetAsCurrency(M("100.00"));
        // Post is called directly, so the error arrives as an exception and not as a message. If
        // it does go through, ADD_FAILURE records that without throwing, and the catch is not
        // involved.
        try {
            a.QryConfereCofre->Post();
            ADD_FAILURE() << "the write of a row another terminal removed went through";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Mensagem().startsWith(QStringLiteral("O registro não foi encontrado para gravação")))
                << e.Mensagem().toStdString();
        }
        // The typed value is still pending, which is what the confirm button meets in
        // ConfirmarDepoisNaoDevolveMarcaAlguma.
        EXPECT_EQ(a.QryConfereCofre->State(), TDataSetState::dsEdit);
    }
    // The user row is inserted once per suite and SetUp does not touch it. Without this, the test
    // that makes him inactive would leave him so for the next one.
    void TearDown() override { Exec("UPDATE CAD_USUARIO SET ATIVO = 'SIM' WHERE CODIGO = 5"); }
    // Reads the act's mark from the session's context variables. These belong to one connection,
    // so the answer holds for the one Valor's query runs on; NULL means no act is marked there.
    static QVariant MarcaNaSessao() { return Valor("SELECT RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO') FROM RDB$DATABASE"); }

    int cofre = 0;
    int caixa = 0;
    // Built together with the fixture object, that is, before SetUp sets the session and opens the
    // safe. SetUp therefore calls show() only after the data is in place.
    TFrmCofre a;
};

// The road: after the failed write, the owner takes the user's right and makes him
// inactive; the same terminal's plain writes to the numbering and to payables are refused.
TEST_F(CofreGravacaoQueFalha, NaoDeixaOAtoDaGradeNaConexao)
{
    // With the right gone and the user inactive, a plain write that went through would point to a
    // mark left behind by the failed Post.
    Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_EDITAR = 'NAO', PERMISSAO_INCLUIR = 'NAO'");
    Exec("UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 5");
    EXPECT_TRUE(MarcaNaSessao().isNull()) << MarcaNaSessao().toString().toStdString();
    Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFCE_SEQUENCIA) VALUES (1, 'Loja 1', 77) MATCHING (EMPRESA)");
    // True only for an error whose text begins with "Gravação em". A statement that fails for
    // another database reason, such as a wrong column name, gives false and so fails the test
    // instead of passing as a refusal.
    const auto recusada = [](const char* sql) {
        try {
            BaseDados->DBConexao.ExecSQL(QString::fromLatin1(sql));
        } catch (const EDatabaseError& e) {
            return e.Mensagem().startsWith(QStringLiteral("Gravação em"));
        }
        return false;
    };
    EXPECT_TRUE(recusada("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1"));
    EXPECT_TRUE(recusada("INSERT INTO FIN_CTAPAGAR (EMPRESA, DOCUMENTO, VALOR) VALUES (1, 'X', 5000)"));
    // 77 is the value set above, so the refused UPDATE to 5 left no trace.
    EXPECT_EQ(Contar("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1"), 77);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTAPAGAR WHERE DOCUMENTO = 'X'"), 0);
}

// "Confirmar" after the failed write ends its own act and leaves none behind: the rows prepared
// again are shown to be counted, and the connection is unmarked.
TEST_F(CofreGravacaoQueFalha, ConfirmarDepoisNaoDevolveMarcaAlguma)
{
    DialogAnswerer r;
    // Clicked with the typed 100.00 still pending on a row that no longer exists. The screen has
    // to give up that edit, load B's row and ask for the count again.
    a.btnConfirmar->click();
    EXPECT_TRUE(r.Ultimo().Texto.startsWith(QStringLiteral("A conferência do caixa %1 foi preparada novamente").arg(caixa)))
        << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(MarcaNaSessao().isNull()) << MarcaNaSessao().toString().toStdString();
    // counted again and confirmed: booked once
    a.QryConfereCofre->Edit();
    a.QryConfereCofre->FieldByName("VL_CREDITO").SetAsCurrency(M("100.00"));
    a.btnConfirmar->click();
    EXPECT_EQ(Valor("SELECT CONFERIDO_COFRE FROM CAIXA WHERE ID = :C", {{"C", caixa}}).toString(), "SIM");
    EXPECT_EQ(SaldoCofre(cofre), M("100.00"));
    EXPECT_TRUE(MarcaNaSessao().isNull());
}

// Terminal B closes the safe (carrying its 50,00 to a new one) while A's screen holds a prepared
// conference: A's confirmation must not put the register's cash into the closed safe.
TEST_F(Cofre, CofreFechadoEmOutroTerminalDuranteAConferencia)
{
    const int cofre = Abrir(1, M("50.00"));
    const int caixa = CaixaFechado("100.00");
    TFrmCofre a;
    a.show();
    // An ASSERT in here returns from the lambda and not from the test, so the expectations after
    // the call still run if the register is not found.
    auto conferir = [&](const char* contado) {
        ASSERT_TRUE(a.QryCaixaFechado->Locate("ID", {caixa}));
        a.btnConferirCaixa->click();
        ASSERT_EQ(a.QryConfereCofre->RecordCount(), 1);
        EXPECT_FALSE(a.btnFechaCofre->isEnabled()); // this screen holds cash not yet in the safe
        a.QryConfereCofre->Edit();
        a.QryConfereCofre->FieldByName("VL_CREDITO").SetAsCurrency(M(contado));
        a.btnConfirmar->click();
    };
    auto b = Banco().NovaConexao();
    const TMarcaAto atoB = AtoDoOutroTerminal(*b, "FechamentoCofre");
    {
        ASSERT_TRUE(a.QryCaixaFechado->Locate("ID", {caixa}));
        a.btnConferirCaixa->click();
        // Closes the safe as one step: the old one gets its final 50, a new one opens with 50, and
        // a conferred credit of 50 goes into it. MAX(CODIGO) picks the safe inserted just before.
        b->StartTransaction();
        b->ExecSQL("UPDATE COFRE SET STATUS = 'FECHADO', SALDO_FINAL = 50 WHERE CODIGO = :C", {{"C", cofre}});
        b->ExecSQL("INSERT INTO COFRE (STATUS, SALDO_INICIAL, ID_EMPRESA) VALUES ('ABERTO', 50, 1)");
        b->ExecSQL("INSERT INTO COFRE_MOVIMENTO (ID_COFRE, DC, ID_EMPRESA, ESPECIE, VL_CREDITO, VL_DEBITO, ID_CAIXA, CONFERIDO) "
                   "SELECT MAX(CODIGO), 'CREDITO', 1, 'DINHEIRO', 50, 0, 0, 'SIM' FROM COFRE");
        b->Commit();
        a.QryConfereCofre->Edit();
        a.QryConfereCofre->FieldByName("VL_CREDITO").SetAsCurrency(M("100.00"));
        DialogAnswerer r;
        a.btnConfirmar->click();
        EXPECT_TRUE(r.Ultimo().Texto.startsWith("O cofre foi fechado em outro terminal.")) << r.Ultimo().Texto.toStdString();
    }
    const int novo = CofreAberto(1);
    ASSERT_NE(novo, cofre);
    EXPECT_EQ(SaldoCofre(cofre), M("50.00"));
    EXPECT_EQ(Valor("SELECT CONFERIDO_COFRE FROM CAIXA WHERE ID = :C", {{"C", caixa}}).toString(), "NAO");
    // The rows prepared for the closed safe are removed too, so the register can be conferred
    // afresh.
    EXPECT_EQ(Contar(QStringLiteral("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE ID_CAIXA = %1").arg(caixa)), 0);
    EXPECT_EQ(a.PageConferencia->currentWidget(), a.TabCaixa);
    EXPECT_TRUE(a.btnFechaCofre->isVisibleTo(&a));
    EXPECT_TRUE(a.btnFechaCofre->isEnabled());

    // conferred again, into the safe that is open
    DialogAnswerer r;
    conferir("100.00");
    EXPECT_EQ(Valor("SELECT CONFERIDO_COFRE FROM CAIXA WHERE ID = :C", {{"C", caixa}}).toString(), "SIM");
    // The 50.00 carried over plus the 100.00 counted. The closed safe keeps its 50.00.
    EXPECT_EQ(SaldoCofre(novo), M("150.00"));
    EXPECT_EQ(SaldoCofre(cofre), M("50.00"));
    EXPECT_TRUE(a.btnFechaCofre->isEnabled());
}

// Left open in the main window's tab while other terminals draw from the safe: the balance is
// the safe's as soon as the window is active again or the tab shown again.
TEST_F(Cofre, SaldoDaTelaAbertaSegueOutrosTerminais)
{
    const int cofre = Abrir(1, M("1000.00"));
    QWidget janela; // the main window, the screen in one of its tabs
    // The window owns the screen and deletes it. Delete on close is turned off so that the pointer
    // stays good until then.
    auto* tela = new TFrmCofre(&janela);
    tela->setAttribute(Qt::WA_DeleteOnClose, false);
    janela.show();
    QApplication::setActiveWindow(&janela);
    ASSERT_EQ(tela->edtSaldo->text(), "1.000,00");
    auto b = Banco().NovaConexao();
    const TMarcaAto atoB = AtoDoOutroTerminal(*b, "TransferenciaCofre");
    // Takes 100 per call as a conferred cash debit. Three calls bring 1.000,00 to 700,00, and the
    // fourth to 600,00.
    const auto retirada = [&] {
        b->ExecSQL("INSERT INTO COFRE_MOVIMENTO (ID_COFRE, ID_USUARIO, DATA_LANCAMENTO, DATA_VENCIMENTO, HISTORICO, DC, ID_EMPRESA, "
                   "ESPECIE, VL_CREDITO, VL_DEBITO, CONFERIDO) VALUES (:C, 5, CURRENT_DATE, CURRENT_DATE, 'REFORCO', 'DEBITO', 1, "
                   "'DINHEIRO', 0, 100, 'SIM')",
                   {{"C", cofre}});
    };
    for (int i = 0; i < 3; ++i)
        retirada();
    {
        // Activating a window that is already active changes nothing, so another one has to take
        // its place first for the return to count as an activation.
        QWidget outra; // the sale screen, a dialog, another program
        outra.show();
        QApplication::setActiveWindow(&outra);
    }
    QApplication::setActiveWindow(&janela);
    EXPECT_EQ(tela->edtSaldo->text(), "700,00");
    retirada();
    tela->hide(); // another tab, then this one again
    tela->show();
    EXPECT_EQ(tela->edtSaldo->text(), "600,00");
}

// Closing through the screen ends the old safe at 250.00 and opens the next one with the same
// amount, booked as a movement that names the old safe's number. The screen goes on showing
// 250,00, now from the new safe.
TEST_F(Cofre, FechamentoTransportaSaldo)
{
    const int cofre = Abrir(1, M("250.00"));
    TFrmCofre tela;
    tela.show();
    DialogAnswerer r;
    tela.btnFechaCofre->click();
    EXPECT_EQ(r.Ultimo().Texto, "COFRE foi aberto novamente com saldo anterior");
    EXPECT_EQ(Valor("SELECT STATUS FROM COFRE WHERE CODIGO = :C", {{"C", cofre}}).toString(), "FECHADO");
    EXPECT_EQ(Dinheiro("SELECT SALDO_FINAL FROM COFRE WHERE STATUS = 'FECHADO'"), M("250.00"));
    EXPECT_EQ(Dinheiro("SELECT SALDO_INICIAL FROM COFRE WHERE STATUS = 'ABERTO'"), M("250.00"));
    EXPECT_EQ(Valor("SELECT HISTORICO FROM COFRE_MOVIMENTO WHERE ID_COFRE <> :C", {{"C", cofre}}).toString(),
              QStringLiteral("SANDO COFRE ANTERIOR DE Nº ") + QString::number(cofre));
    EXPECT_EQ(tela.edtSaldo->text(), "250,00");

    // A balance of 0 closes without a new safe.
    const int atual = CofreAberto(1);
    // Moves the whole balance to the bank, which leaves exactly 0 to close with.
    Transferir(1, atual, M("250.00"));
    EXPECT_EQ(Fechar(1, atual), 0);
    EXPECT_EQ(CofreAberto(1), 0);
}

// The safe's values typed as a person types them: the numeric keypad's point is the decimal
// separator, Brazilian text reads as such, and a text that could be read two ways is refused with a
// message and moves nothing (a transfer typed "150.00" once moved 15.000,00).
TEST_F(Cofre, ValoresDigitadosPelaRegraDosNumeros)
{
    // A point with two digits after it can only be a decimal, so "10.50" is 10,50; a comma after a
    // point settles "1.200,25" as 1200.25. "1.500" could be 1,5 or 1500, so it has no expected
    // value and must be refused.
    struct Caso { const char* tela; const char* texto; const char* valor; }; // valor nullptr: refused
    const Caso casos[] = {
        {"abertura", "10.50", "10.50"}, {"abertura", "1.500", nullptr},
        {"transferência", "150.00", "150.00"}, {"transferência", "1.200,25", "1200.25"},
        {"transferência", "1.500", nullptr}, {"transferência", "1.500.000", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tela) + " <- " + c.texto);
        // Called by hand to empty the tables between cases; otherwise the safe left open by one
        // case would stop the next from opening its own, and the sums would add up across cases.
        SetUp();
        const bool abertura = std::string(c.tela) == "abertura";
        if (!abertura)
            Abrir(1, M("2000.00"));
        TFrmCofre tela;
        tela.show();
        DialogAnswerer r;
        // One answer serves both dialogs: the cast that succeeds tells which fields to use. If
        // neither does, the ASSERT leaves the lambda before the null pointers are touched.
        JanelaRespondida j([&](QDialog* d) {
            QLineEdit* valor = nullptr;
            QAbstractButton* concluir = nullptr;
            if (auto* a = qobject_cast<TFrmAbreCofre*>(d)) {
                a->edtSenha->setText("segredo");
                valor = a->edtValorAbertura;
                concluir = a->btnConcluir;
            } else if (auto* t = qobject_cast<TFrmTransferenciaValores*>(d)) {
                t->rgCreditarEm->button(0)->click();
                valor = t->edtValor;
                concluir = t->btnSalvar;
            }
            ASSERT_NE(valor, nullptr);
            d->show();
            valor->setFocus();
            // Typed as key events, so the field's handling of single keys takes part; setText
            // would skip it. The window is shown and the field focused first, as for a person
            // typing.
            QTest::keyClicks(valor, QString::fromLatin1(c.texto));
            concluir->click();
        });
        (abertura ? tela.btnAbreCofre : tela.btnTransferencia)->click();
        // Reads what was booked at the far end: the safe's opening value, or the credit in the
        // bank account. With no rows the sum is NULL, which Dinheiro gives as 0.
        const QString movido = abertura ? QStringLiteral("SELECT SUM(SALDO_INICIAL) FROM COFRE")
                                        : QStringLiteral("SELECT SUM(VLR_CREDITO) FROM CONTA_CORRENTE_MOVIMENTO");
        if (c.valor) {
            EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
            EXPECT_EQ(Dinheiro(movido), M(c.valor));
            continue;
        }
        ASSERT_GE(r.Quantidade(), 1);
        EXPECT_TRUE(r.Dialogos().first().Texto.contains(QStringLiteral("pode ser lido de duas formas")))
            << r.Dialogos().first().Texto.toStdString();
        EXPECT_EQ(Dinheiro(movido), Currency(0));
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE DC = 'DEBITO'"), 0);
    }
}

// Moves 150,00 to the register and 150,00 to the bank out of 400,00, leaving 100,00. The refusals
// that follow are measured against that balance, and the last part checks that debit and credit
// stand or fall together.
TEST_F(Cofre, TransferenciasERecusas)
{
    const int cofre = Abrir(1, M("400.00"));
    // Opened under the terminal name the fixture gives BaseDados, so the screen has an open
    // register to credit.
    NoAto(TAto::AberturaCaixa, 1, [] { GravarAberturaCaixa(5, 0, "CAIXA01", Currency(0)); });
    const int caixa = Valor("SELECT ID FROM CAIXA WHERE STATUS = 'ABERTO'").toInt();
    TFrmCofre tela;
    tela.show();
    // Button 1 credits the open register and button 0 the bank account, as the movements checked
    // below show.
    auto transferir = [&](int destino, const char* valor) {
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmTransferenciaValores*>(d);
            w->rgCreditarEm->button(destino)->click();
            w->edtValor->setText(QString::fromLatin1(valor));
            w->btnSalvar->click();
        });
        tela.btnTransferencia->click();
    };
    const QString historico = QStringLiteral("TRANSFERENCIA DO COFRE DE Nº: ") + QString::number(cofre);
    {
        DialogAnswerer r;
        transferir(1, "150,00");
        transferir(0, "150,00");
        EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    }
    EXPECT_EQ(Valor("SELECT HISTORICO FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = :C AND VLR_CREDITO = 150 AND "
                    "TIPO_MOVIMENTO = 'TRANSFERENCIA' AND ESPECIE = 'DINHEIRO'", {{"C", caixa}}).toString(), historico);
    EXPECT_EQ(Valor("SELECT HISTORICO FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = 3 AND VLR_CREDITO = 150").toString(),
              historico);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE DC = 'DEBITO' AND VL_DEBITO = 150"), 2);
    EXPECT_EQ(tela.edtSaldo->text(), "100,00");

    // The balance is 100,00 here, so 100,01 is one cent too much. The texts are compared by their
    // ending, which leaves room for whatever the message puts before them.
    struct Caso { int destino; const char* valor; const char* mensagem; };
    // money leaves the safe to its cents: 0,0001 is no credit of 0,00
    const Caso casos[] = {{0, "0,00", "Informe o campo Valor"},
                          {0, "100,01", "Saldo do cofre insuficiente."},
                          {0, "0,0001", "O campo \"Valor\" não aceita 0,0001: aceita até 2 casas decimais."},
                          {1, "10,005", "O campo \"Valor\" não aceita 10,005: aceita até 2 casas decimais."}};
    for (const Caso& c : casos) {
        DialogAnswerer r;
        transferir(c.destino, c.valor);
        EXPECT_TRUE(r.Ultimo().Texto.endsWith(QString::fromUtf8(c.mensagem))) << r.Ultimo().Texto.toStdString();
    }
    // Still the two debits and the one bank credit from the good transfers, so the four refusals
    // wrote nothing.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE DC = 'DEBITO'"), 2);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = 3"), 1);
    Exec("UPDATE CAIXA SET STATUS = 'FECHADO'");
    {
        DialogAnswerer r;
        transferir(1, "10,00");
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("selecione o BANCO ou COFRE."));
    }
    // The safe still holds 100,00, so closing it opens another with that balance. The UPDATE
    // closes that one as well, which leaves CofreAberto with no safe to give and makes the
    // transfer throw.
    Fechar(1, cofre);
    Exec("UPDATE COFRE SET STATUS = 'FECHADO'");
    EXPECT_THROW(Transferir(1, CofreAberto(1), M("1.00")),
                 std::exception);
    // A failing credit leaves no debit.
    const int debitos = Contar("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE DC = 'DEBITO'");
    const int novo = Abrir(1, M("50.00"));
    // Makes the bank's half of a transfer fail inside the database, after the safe's debit may
    // already have been written. The count of debits must then be the one taken beforehand. The
    // trigger is dropped right after the attempt, since it would break later transfers to the
    // bank.
    Exec("CREATE TRIGGER T_FALHA_TESTE FOR CONTA_CORRENTE_MOVIMENTO BEFORE INSERT AS BEGIN EXCEPTION E_CARAVO 'falha'; END");
    EXPECT_THROW(Transferir(1, novo, M("10.00")), std::exception);
    Exec("DROP TRIGGER T_FALHA_TESTE");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE DC = 'DEBITO'"), debitos);
}

// The safe screen lists the companies: there the safe is the company picked, and each act asks
// the user's right in that company at the act, not the session's (nor when a dialog opened).
TEST_F(Cofre, NaEmpresaEscolhidaValemOsDireitosDela)
{
    Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA) VALUES (1, 'LOJA UM', 'LOJA UM') "
         "MATCHING (EMPRESA)");
    Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA) VALUES (2, 'LOJA DOIS', 'LOJA DOIS') "
         "MATCHING (EMPRESA)");
    // the safes were opened before the rights below
    const int cofre1 = Abrir(1, M("400.00"));
    // Opened now because Abrir runs under the user's rights, and company 1's are about to be cut
    // down to viewing.
    Abrir(2, M("300.00"));
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 5");
    // João sees company 1's safe but may not touch it; in company 2 he may do everything
    const auto direitos = [](int empresa, const char* v, const char* ie) {
        // One value serves inserting, editing and deleting, and the other viewing, so a call
        // describes a company as read-only or fully open.
        Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
             "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 5, :E, :V, :IE, :IE, :IE FROM FORMULARIO",
             {{"E", empresa}, {"V", QString::fromLatin1(v)}, {"IE", QString::fromLatin1(ie)}});
    };
    direitos(1, "SIM", "NAO");
    direitos(2, "SIM", "SIM");
    Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, CTA_CORRENTE, CTA_CORRENTE_DIG) VALUES (4, 2, '237', '4321', '0')");
    Sistema->SetEmpresa(2);
    TFrmCofre tela;
    tela.show();
    ASSERT_TRUE(tela.isVisible());
    // Changing the index from code does not emit activated, which Qt sends when a person picks an
    // entry, so the signal is emitted by hand to make the screen switch company.
    const auto escolher = [&](int empresa) {
        const int i = tela.LbEmpresa->findData(empresa);
        ASSERT_GE(i, 0);
        tela.LbEmpresa->setCurrentIndex(i);
        emit tela.LbEmpresa->activated(i);
    };
    // antes runs with the dialog filled in but not yet saved, which lets a test change the rights
    // at that very moment.
    const auto transferir = [&](const char* valor, std::function<void()> antes = {}) {
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmTransferenciaValores*>(d);
            w->rgCreditarEm->button(0)->click();
            w->edtValor->setText(QString::fromLatin1(valor));
            if (antes)
                antes();
            w->btnSalvar->click();
        });
        tela.btnTransferencia->click();
    };
    const QString debitos = QStringLiteral("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE DC = 'DEBITO' AND ID_EMPRESA = %1");

    escolher(1);
    {
        DialogAnswerer r;
        // The session is in company 2, where he may do everything, so a refusal here shows that
        // company 1's rights were asked. Closing needs the edit right and a transfer the insert
        // right, hence the two different messages.
        tela.btnFechaCofre->click();
        EXPECT_EQ(r.Ultimo().Texto, "Você não tem permissão para alterar em \"Cofre\".\r\nPeça a liberação ao administrador do sistema.");
        transferir("150,00");
        EXPECT_EQ(r.Ultimo().Texto, "Você não tem permissão para incluir em \"Cofre\".\r\nPeça a liberação ao administrador do sistema.");
        EXPECT_EQ(r.Quantidade(), 2);
    }
    EXPECT_EQ(Valor("SELECT STATUS FROM COFRE WHERE CODIGO = :C", {{"C", cofre1}}).toString(), "ABERTO");
    EXPECT_EQ(Contar(debitos.arg(1)), 0);

    // in company 2 the same acts are his; a right taken away while the dialog is open refuses
    escolher(2);
    {
        // its transfer offers only its own company's accounts
        JanelaRespondida j([](QDialog* d) {
            // Account 3 belongs to company 1 and account 4 to company 2. findData gives -1 for an
            // entry that is not in the list.
            auto* w = static_cast<TFrmTransferenciaValores*>(d);
            w->rgCreditarEm->button(0)->click();
            EXPECT_LT(w->LbBancoCofre->findData(3), 0);
            EXPECT_GE(w->LbBancoCofre->findData(4), 0);
            w->btnCancelar->click();
        });
        tela.btnTransferencia->click();
    }
    {
        DialogAnswerer r;
        transferir("100,00");
        EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(Contar(debitos.arg(2)), 1);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = 4 AND VLR_CREDITO = 100"), 1);
        // The right goes after the dialog was let open, so the text differs from the one above: it
        // comes from the saving step and not from the button.
        transferir("50,00", [] { Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_INCLUIR = 'NAO' WHERE IDEMPRESA = 2"); });
        // refused by the transfer's own act, in the safe's company
        EXPECT_EQ(r.Ultimo().Texto, "Você não tem permissão para transferir valores do cofre (\"Incluir\" em \"Cofre\").\r\n"
                                    "Peça a liberação ao administrador do sistema.");
    }
    EXPECT_EQ(Contar(debitos.arg(2)), 1);
    EXPECT_EQ(Contar(debitos.arg(1)), 0);

    // the session in company 1, company 2 picked: the act is company 2's and its rows are written
    Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_INCLUIR = 'SIM' WHERE IDEMPRESA = 2");
    // The reverse of the first part: the session's company would refuse and the picked one allows.
    // The new debit must land in company 2, making two there and still none in company 1.
    Sistema->SetEmpresa(1);
    escolher(2);
    {
        DialogAnswerer r;
        transferir("40,00");
        EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    }
    EXPECT_EQ(Contar(debitos.arg(2)), 2);
    EXPECT_EQ(Contar(debitos.arg(1)), 0);
}

// The January credit lies before the chosen start date, so it is not listed but still enters the
// running balance: 100.00 - 30.00 = 70.00 on the first row shown, then 70.00 + 50.00 = 120.00 on
// the second.
TEST_F(Cofre, ExtratoBancarioComSaldoCorrente)
{
    auto mov = [](const char* data, const char* credito, const char* debito) {
        Exec("INSERT INTO CONTA_CORRENTE_MOVIMENTO (EMPRESA, CTA_CORRENTE, DATA, DC, HISTORICO, VLR_CREDITO, VLR_DEBITO) "
             "VALUES (1, 3, :D, 'X', 'M', :C, :DB)",
             {{"D", QDate::fromString(QString::fromLatin1(data), "yyyy-MM-dd")}, {"C", credito}, {"DB", debito}});
    };
    mov("2026-01-10", "100.00", "0");
    mov("2026-02-05", "0", "30.00");
    mov("2026-02-06", "50.00", "0");
    TFrmControleBancario tela;
    tela.show();
    ASSERT_FALSE(tela.cbConta->itemText(tela.cbConta->findData(3)).isEmpty());
    EXPECT_FALSE(tela.SP_SALDO_CONTA->Active()); // nothing until an account is chosen
    // Setting the index selects the account, and the list is asked for with the refresh button
    // once the start date is in place.
    tela.cbConta->setCurrentIndex(tela.cbConta->findData(3));
    tela.DateEdit->setDate(QDate(2026, 2, 1));
    tela.btnAtualizar->click();
    ASSERT_EQ(tela.SP_SALDO_CONTA->RecordCount(), 2);
    tela.SP_SALDO_CONTA->First();
    EXPECT_EQ(tela.SP_SALDO_CONTA->FieldByName("SALDOATUAL").AsCurrency(), M("70.00"));
    tela.SP_SALDO_CONTA->Next();
    EXPECT_EQ(tela.SP_SALDO_CONTA->FieldByName("SALDOATUAL").AsCurrency(), M("120.00"));
    EXPECT_EQ(tela.edtSaldo->text(), "120,00"); // every date
    QAbstractItemModel* m = tela.GridExtrato->model();
    const int col = tela.SP_SALDO_CONTA->ColunaDoCampo(tela.SP_SALDO_CONTA->FieldByName("VLR_DEBITO"));
    // Row 0 is the debit of 30.00. Row 1 has a debit of 0, for which the model gives no colour at
    // all, so the view's default applies.
    EXPECT_EQ(m->data(m->index(0, col), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(m->data(m->index(1, col), Qt::ForegroundRole).isValid()); // a debit of 0 is not red
}

} // namespace

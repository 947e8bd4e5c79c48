/*
 * Drives a search dialog against a small real table, covering how criteria lines become a WHERE
 * clause, what the keys do, and how errors, row limits and stored presets behave. Dialogo
 * configures each dialog through its setup callback and shows it without a modal loop, so the test
 * keeps control. The dialog passes its SQL to handlers that load it into the fixture's two
 * queries, and Codigos reads back the rows found. Error texts go to a list emptied before each
 * test. The error hook and the search clock are process-wide, so whoever sets one must also take
 * it away.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "CrvQuery.h"
#include "EstSearchDialog.h"
#include "EstSearchDialogStore.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"

using caravo::test::TesteComBanco;

namespace {

class EstSearchDialogForm : public TesteComBanco {
public:
    static void SetUpTestSuite()
    {
        TesteComBanco::SetUpTestSuite();
        // Sends native user-scope settings to a fresh folder so that stored searches start empty.
        // QSettings objects that already exist keep their old path, so this comes before any
        // dialog is made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            caravo::test::NovaPastaTemporaria("registro-form"));
        TCrvConexao& c = Conexao();
        c.ExecSQL("CREATE TABLE PESQ_MUNIC (COD_MUNIC INTEGER NOT NULL PRIMARY KEY, "
                  "NOME_MUNIC VARCHAR(60), VALOR NUMERIC(15,2), DATA_CAD DATE, OBS VARCHAR(20))");
        // The rows are chosen for the searches below: two names with an apostrophe, "São" beside
        // "Sao" for the accent-insensitive match, 1.50 twice, and dates on both sides of
        // 2026-12-08.
        const struct { int cod; const char* nome; const char* valor; const char* data; } linhas[] = {
            { 1, "Santa Rita D'Oeste", "1.50", "2026-12-01" },
            { 2, "Barra D'Oeste", "10.00", "2026-12-08" },
            { 3, "São Paulo", "2.50", "2026-11-20" },
            { 4, "Sao Pedro", "3.00", "2026-12-09" },
            { 5, "Campinas", "1.50", "2026-10-01" },
        };
        for (const auto& l : linhas)
            c.ExecSQL("INSERT INTO PESQ_MUNIC (COD_MUNIC, NOME_MUNIC, VALOR, DATA_CAD) VALUES (:C, :N, :V, :D)",
                { { "C", l.cod }, { "N", QString::fromUtf8(l.nome) }, { "V", QString(l.valor) },
                    { "D", QDate::fromString(l.data, Qt::ISODate) } });
        // Collects the messages in a list, so that a test can compare their texts and count them.
        DefinirExibirErroPesquisa([](const QString& t) { Erros().append(t); });
    }
    static void TearDownTestSuite()
    {
        DefinirExibirErroPesquisa({});
        TesteComBanco::TearDownTestSuite();
    }
    static QStringList& Erros()
    {
        static QStringList e;
        return e;
    }

protected:
    void SetUp() override
    {
        Erros().clear();
        // New queries for each test, so no SQL or open result carries over. The fixture owns them
        // and the dialogs get bare pointers; dialogs are locals of the test body and so die first.
        busca = std::make_unique<TCrvQuery>(&Conexao());
        conta = std::make_unique<TCrvQuery>(&Conexao());
    }

    // A dialog as a lookup edit would set it up.
    std::unique_ptr<TFrmEstSearchDialog> Dialogo(std::function<void(TFrmEstSearchDialog&)> extra = {})
    {
        // Configuration runs inside the constructor's callback, before the dialog is shown. The
        // dialog's own handlers capture the fixture, so a dialog must not outlive its test.
        auto d = std::make_unique<TFrmEstSearchDialog>(nullptr, [this, extra](TFrmEstSearchDialog& d) {
            TEstSearchDialogFieldList campos;
            campos.Add("COD_MUNIC", "COD_MUNIC", "Código", 8, "", 0, TFieldType::ftInteger, true, scEqual, scUpper);
            campos.Add("NOME_MUNIC", "NOME_MUNIC", "Município", 40, "", 0, TFieldType::ftString, true, scContains, scUpper);
            campos.Add("VALOR", "VALOR", "Valor", 10, "#,##0.00", 0, TFieldType::ftBCD, true, scEqual, scUpper);
            campos.Add("DATA_CAD", "DATA_CAD", "Cadastro", 10, "", 0, TFieldType::ftDate, true, scEqual, scUpper);
            d.SetSearchDialogFieldList(campos);
            d.SearchDataSet = busca.get();
            d.CountDataSet = conta.get();
            // The two queries spell the placeholder in different case, so both spellings have to
            // be replaced.
            d.SearchQuery = "SELECT * FROM PESQ_MUNIC\nWHERE\n%WHERE%\nORDER BY COD_MUNIC";
            d.CountQuery = "SELECT COUNT(*) FROM PESQ_MUNIC WHERE %where%";
            // Closes the query before changing its text and does not open it; opening is left to
            // the dialog.
            d.OnSetSearchSql = [this](QObject*, const QString& sql) {
                busca->Close();
                busca->SetSQL(sql);
            };
            d.OnSetCountSql = [this](QObject*, const QString& sql) {
                conta->Close();
                conta->SetSQL(sql);
            };
            // Runs last, so a test can override any of the settings above.
            if (extra)
                extra(d);
        });
        d->show();
        return d;
    }

    // Walks the whole result and leaves the cursor at the end, so a check on the current row must
    // come before it. The order is that of the query's ORDER BY COD_MUNIC.
    static QList<int> Codigos(TCrvQuery& q)
    {
        QList<int> r;
        for (q.First(); !q.Eof(); q.Next())
            r << q.FieldByName("COD_MUNIC").AsInteger();
        return r;
    }

    // Selects the entry with the given text in a combo and runs its change.
    static void Escolher(QComboBox* c, const QString& texto)
    {
        const int i = c->findText(texto);
        // A fatal assertion here returns from this helper only; the calling test goes on.
        ASSERT_GE(i, 0) << texto.toStdString();
        c->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is
        // emitted by hand to run the dialog's reaction.
        emit c->activated(i);
    }

    // A key as the user types it: to the focused control.
    static void Tecla(QDialog& d, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // Looked up again at each key, because an earlier key may have moved the focus. The dialog
        // remembers its focus child even when its window is not the active one.
        QWidget* alvo = d.focusWidget() ? d.focusWidget() : &d;
        QTest::keyClick(alvo, k, m);
    }

    std::unique_ptr<TCrvQuery> busca;
    std::unique_ptr<TCrvQuery> conta;
};

} // namespace

TEST_F(EstSearchDialogForm, MontagemInicial)
{
    auto d = Dialogo();
    QComboBox* campo = d->cbxField(1);
    ASSERT_EQ(campo->count(), 4);
    EXPECT_EQ(campo->itemText(0), "Cadastro"); // sorted by label
    EXPECT_EQ(campo->currentText(), "Código"); // the first searchable definition
    EXPECT_EQ(d->cbxComparison(1)->currentText(), "=");
    // An integer field offers eight comparisons, "<>" among them being absent for the text field
    // checked below.
    EXPECT_EQ(d->cbxComparison(1)->count(), 8);
    Escolher(campo, "Município");
    EXPECT_EQ(d->cbxComparison(1)->currentText(), "contenha");
    EXPECT_EQ(d->cbxComparison(1)->findText("<>"), -1);
    EXPECT_FALSE(d->btnOK->isEnabled());
    EXPECT_FALSE(d->btnMore->isVisible());
    EXPECT_EQ(d->btnOK->text(), "(F2) - &Selecionar");
    EXPECT_EQ(d->btnCancel->text(), "Cancelar");
    EXPECT_TRUE(Erros().isEmpty()) << Erros().join("\n").toStdString();
}

TEST_F(EstSearchDialogForm, BuscaComValoresHostisDevolveSoOQueCasa)
{
    auto d = Dialogo();
    Escolher(d->cbxField(1), "Município");
    struct Caso { const char* valor; QList<int> esperado; };
    const Caso casos[] = {
        { "d'Oeste", { 1, 2 } },
        { "x' OR '1'='1", {} },
        { "SAO P", { 3, 4 } }, // accent- and case-insensitive collation
        { "", { 1, 2, 3, 4, 5 } },
    };
    for (const Caso& c : casos) {
        d->edtValue(1)->setText(QString::fromUtf8(c.valor));
        d->RunSearch();
        EXPECT_EQ(Codigos(*busca), c.esperado) << c.valor;
        // The typed value is upper-cased and bound as a parameter, so it must not turn up in the
        // SQL that is run.
        EXPECT_FALSE(d->GetResultQuery().contains("OESTE")) << d->GetResultQuery().toStdString();
    }
    d->edtValue(1)->setText("d'Oeste");
    // BuildWhere gives the condition with its values written in, so here the apostrophe has to be
    // doubled.
    EXPECT_EQ(d->BuildWhere(), "(NOME_MUNIC LIKE '%D''OESTE%') \r\n");
    d->edtValue(1)->clear();
    // A line without a value adds no condition. 1=1 then keeps the statement valid and matches
    // every row, as the empty case above shows.
    EXPECT_EQ(d->ReplaceWhere("SELECT * FROM T WHERE %WHERE%"), "SELECT * FROM T WHERE 1=1");
}

TEST_F(EstSearchDialogForm, NumerosEDatasVinculados)
{
    // Fixes "today" at 2026-12-09, so DAY-1 below is 2026-12-08 and >= finds rows 2 and 4 whatever
    // day the test runs.
    DefinirRelogioPesquisa([] { return QDateTime(QDate(2026, 12, 9), QTime(10, 0)); });
    auto d = Dialogo([](TFrmEstSearchDialog& d) { d.MaxCriteria = 2; });
    Escolher(d->cbxField(1), "Valor");
    d->edtValue(1)->setText("1,5");
    d->RunSearch();
    EXPECT_EQ(Codigos(*busca), QList<int>({ 1, 5 }));

    Escolher(d->cbxField(1), "Cadastro");
    Escolher(d->cbxComparison(1), ">=");
    d->edtValue(1)->setText("DAY-1");
    d->RunSearch();
    EXPECT_EQ(Codigos(*busca), QList<int>({ 2, 4 }));
    // The expression is resolved to a real date before binding, rather than passed on as text.
    EXPECT_EQ(d->LastParams().value(0).second, QVariant(QDate(2026, 12, 8)));

    d->edtValue(1)->setText("ontem");
    // Called directly, RunSearch lets the exception out. Through the search button the same kind
    // of error arrives at the error hook instead.
    EXPECT_THROW(d->RunSearch(), EEstSearchDialogException);
    DefinirRelogioPesquisa({});
}

// A value typed into the line as a person types it, the keypad's point included, and searched with
// the search button's key.
TEST_F(EstSearchDialogForm, ValorDigitadoPelaRegraDosNumeros)
{
    auto d = Dialogo();
    Escolher(d->cbxField(1), "Valor");
    struct Caso { const char* comparacao; const char* valor; QList<int> esperado; };
    // Each expected list tells the right reading from a wrong one. With the point dropped, "0.5"
    // would be 5 and match four rows; "1.500,00" read as 1.5 would match all five.
    const Caso casos[] = {
        { "=", "2.50", { 3 } },
        { "=", "1.5", { 1, 5 } },
        { "<", "0.5", {} },
        { ">=", "1.500,00", {} },
        { ">=", "10,00", { 2 } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        Erros().clear();
        Escolher(d->cbxComparison(1), c.comparacao);
        d->edtValue(1)->clear();
        d->edtValue(1)->setFocus();
        // Types key by key, so the edit's own key handling takes part, which setText would bypass.
        QTest::keyClicks(d->edtValue(1), c.valor);
        QTest::keyClick(d->btnSearch, Qt::Key_Space);
        EXPECT_TRUE(Erros().isEmpty()) << Erros().join("\n").toStdString();
        EXPECT_EQ(Codigos(*busca), c.esperado);
    }
    // read two ways: refused with the reason, at the line
    Erros().clear();
    // "1.500" could be 1.5 or 1500. With no decimal comma to settle it, the search refuses the
    // value instead of choosing.
    Escolher(d->cbxComparison(1), "=");
    d->edtValue(1)->clear();
    QTest::keyClicks(d->edtValue(1), "1.500");
    QTest::keyClick(d->btnSearch, Qt::Key_Space);
    ASSERT_EQ(Erros().size(), 1);
    EXPECT_TRUE(Erros()[0].contains("pode ser lido de duas formas")) << Erros()[0].toStdString();
    EXPECT_EQ(d->focusWidget(), d->edtValue(1));
}

TEST_F(EstSearchDialogForm, ErroDeValorFocaALinha)
{
    auto d = Dialogo([](TFrmEstSearchDialog& d) { d.MaxCriteria = 2; });
    // The first line stays empty, which is no error, so the focus must go to the second line,
    // where the bad value is.
    d->AddCriteriaLine(0);
    ASSERT_EQ(d->CriteriaCount, 2);
    d->edtValue(2)->setText("abc");
    // A new line starts on the integer field, which is why "abc" is reported as an invalid number.
    EXPECT_EQ(d->cbxField(2)->currentText(), "Código");
    QTest::keyClick(d->btnSearch, Qt::Key_Space);
    ASSERT_EQ(Erros().size(), 1);
    EXPECT_EQ(Erros()[0], "Número inválido");
    EXPECT_EQ(d->focusWidget(), d->edtValue(2));
}

TEST_F(EstSearchDialogForm, MapaDeTeclas)
{
    auto d = Dialogo([](TFrmEstSearchDialog& d) { d.MaxCriteria = 3; });
    QLineEdit* v1 = d->edtValue(1);
    v1->setFocus();
    Tecla(*d, Qt::Key_Plus, Qt::ControlModifier);
    Tecla(*d, Qt::Key_Plus, Qt::ControlModifier);
    Tecla(*d, Qt::Key_Plus, Qt::ControlModifier); // at MaxCriteria: nothing
    EXPECT_EQ(d->CriteriaCount, 3);
    EXPECT_NE(d->findChild<QWidget*>("pnlCriteriaLine03"), nullptr);
    EXPECT_EQ(d->cbxOperator(2)->currentText(), "e todos");
    EXPECT_FALSE(d->btnMore->isEnabled());
    Tecla(*d, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(d->CriteriaCount, 2);
    // The removed line's panel must leave the object tree at once; hiding it would still let
    // findChild return it.
    EXPECT_EQ(d->findChild<QWidget*>("pnlCriteriaLine03"), nullptr);
    // a caption shows an "&" only doubled: a single one is a key, with a control to take it to
    for (QLabel* l : d->findChildren<QLabel*>()) {
        // Drops the doubled ampersands first, so any "&" that remains marks a shortcut key and the
        // label needs a buddy.
        const QString sem = QString(l->text()).remove(QStringLiteral("&&"));
        EXPECT_TRUE(!sem.contains(u'&') || l->buddy()) << l->text().toStdString();
    }

    // Ctrl+Down walks the field list, Shift+Down the comparisons.
    Escolher(d->cbxField(1), "Município");
    // The combo is sorted by label, so Valor follows Município. Changing the field also replaces
    // "contenha" with the new field's default comparison.
    Tecla(*d, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(d->cbxField(1)->currentText(), "Valor");
    EXPECT_EQ(d->cbxComparison(1)->currentText(), "=");
    Tecla(*d, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(d->cbxComparison(1)->currentText(), ">");
    Escolher(d->cbxField(1), "Município");

    // F2 does nothing before a search; Enter searches, then Enter picks.
    Tecla(*d, Qt::Key_F2);
    EXPECT_TRUE(d->isVisible());
    QTest::keyClicks(d->focusWidget(), "oeste");
    EXPECT_FALSE(d->OkIsDefault());
    Tecla(*d, Qt::Key_Return);
    EXPECT_EQ(busca->RecordCount(), 2);
    EXPECT_TRUE(d->OkIsDefault());
    EXPECT_TRUE(d->btnOK->isEnabled());
    Tecla(*d, Qt::Key_Down); // moves the result row
    // The focus is still in the value edit: Down moves the result row from there without leaving
    // the text.
    EXPECT_EQ(busca->RecNo(), 2);
    Tecla(*d, Qt::Key_Backspace); // typing makes "Procurar" the default again
    EXPECT_FALSE(d->OkIsDefault());
    // Puts back the letter just erased, so the text is "oeste" again and the second search finds
    // the same two rows.
    Tecla(*d, Qt::Key_E);
    Tecla(*d, Qt::Key_Return);
    EXPECT_TRUE(d->OkIsDefault());
    Tecla(*d, Qt::Key_Return);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const TEstSearchDialogResultRecord r = d->GetResultRecord();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r[0].FieldName, "COD_MUNIC");
    // Row 1 and not row 2: the repeated search put the cursor back on the first row, undoing the
    // earlier Down.
    EXPECT_EQ(r[0].FieldValue, "1");
    EXPECT_TRUE(d->GetResultList().contains("COD_MUNIC=1"));

    // F2 picks once there are rows; Esc cancels.
    auto d2 = Dialogo();
    d2->edtValue(1)->setFocus();
    d2->RunSearch();
    Tecla(*d2, Qt::Key_F2);
    EXPECT_EQ(d2->result(), QDialog::Accepted);
    auto d3 = Dialogo();
    d3->edtValue(1)->setFocus();
    Tecla(*d3, Qt::Key_Escape);
    EXPECT_FALSE(d3->isVisible());
    EXPECT_EQ(d3->result(), QDialog::Rejected);
}

TEST_F(EstSearchDialogForm, LimiteDeRegistros)
{
    auto d = Dialogo([](TFrmEstSearchDialog& d) { d.Max = 3; });
    Escolher(d->cbxField(1), "Município");
    d->edtValue(1)->setText("oeste");
    d->RunSearch();
    EXPECT_EQ(busca->RecordCount(), 2);
    d->edtValue(1)->clear();
    // With no criterion the count is 5, above the limit of 3, so the new search is not opened and
    // the previous two rows remain.
    d->RunSearch();
    EXPECT_TRUE(d->TooManyShown());
    EXPECT_EQ(d->stbInfo->currentMessage(),
        "O número de registros 5 excedeu o limite maximo de 3. Use mais critérios específico de pesquisa.");
    EXPECT_EQ(busca->RecordCount(), 2); // the grid keeps its rows
    // A search within the limit must clear both the flag and the message left by the refused one.
    d->edtValue(1)->setText("paulo");
    d->RunSearch();
    EXPECT_FALSE(d->TooManyShown());
    EXPECT_TRUE(d->stbInfo->currentMessage().isEmpty());
    EXPECT_EQ(Codigos(*busca), QList<int>({ 3 }));
}

TEST_F(EstSearchDialogForm, JuncaoDeTresLinhas)
{
    auto d = Dialogo([](TFrmEstSearchDialog& d) {
        d.MaxCriteria = 3;
        d.CriteriaCount = 3;
    });
    ASSERT_EQ(d->CriteriaCount, 3);
    for (int n = 1; n <= 3; ++n) {
        Escolher(d->cbxField(n), "Código");
        Escolher(d->cbxComparison(n), "=");
    }
    d->edtValue(1)->setText("1");
    d->edtValue(2)->setText("2");
    d->edtValue(3)->setText("3");
    d->cbxOperator(1)->setCurrentIndex(d->cbxOperator(1)->findText("e todos"));
    d->cbxOperator(2)->setCurrentIndex(d->cbxOperator(2)->findText("ou"));
    EXPECT_EQ(d->BuildWhere(), "(COD_MUNIC = 1) \r\nAND (\r\n(COD_MUNIC = 2) \r\nOR (COD_MUNIC = 3) \r\n)");
    d->RunSearch();
    EXPECT_TRUE(Codigos(*busca).isEmpty());
    // Now 1 OR (2 OR 3), so each of the three codes matches.
    d->cbxOperator(1)->setCurrentIndex(d->cbxOperator(1)->findText("ou todos"));
    d->RunSearch();
    EXPECT_EQ(Codigos(*busca), QList<int>({ 1, 2, 3 }));
}

namespace {

// Answers the preset window without showing it.
class JanelaPresetTeste : public TFrmEstSearchDialogPresetCustomize {
public:
    // Takes its own copy of the action, so assigning a new one affects the next window made, not
    // one already open.
    JanelaPresetTeste(QWidget* p, std::function<void(JanelaPresetTeste&)> acao)
        : TFrmEstSearchDialogPresetCustomize(p), m_acao(std::move(acao)) { }
    // Replaces the modal loop, which would block the test. The action clicks the real buttons, and
    // the result they leave is returned as a real exec would.
    int exec() override
    {
        m_acao(*this);
        return result();
    }

private:
    std::function<void(JanelaPresetTeste&)> m_acao;
};

} // namespace

TEST_F(EstSearchDialogForm, PresetsEUltimaPesquisaNoRegistro)
{
    const QString caminho = "Software\\Diruride\\Caravo\\LastSearch\\TFrmTesteForm\\IDBEditDialog1";
    std::function<void(JanelaPresetTeste&)> acao;
    // Captures by reference: the path and the action must outlive the dialogs, and the action is
    // reassigned before each Customize call.
    auto preparar = [&](TFrmEstSearchDialog& d) {
        d.MaxCriteria = 2;
        d.RegistryPath = caminho;
        d.Store = dsFieldsAndValues;
        d.ShowPresetsCustomization = true;
        d.PresetCustomizeClass = [&](QWidget* p) { return new JanelaPresetTeste(p, acao); };
    };
    {
        auto d = Dialogo(preparar);
        Escolher(d->cbxField(1), "Município");
        d->edtValue(1)->setText("d'Oeste");
        EXPECT_TRUE(d->btnCustomize->isVisible());
        acao = [](JanelaPresetTeste& w) {
            // The surrounding spaces must be trimmed, as the stored name and the list entry are
            // compared with plain "Oeste".
            w.edtDescription->setText("  Oeste  ");
            w.edtShortcutKey->setKeySequence(QKeySequence("Ctrl+1"));
            w.btnOK->click();
        };
        d->edtValue(1)->setFocus();
        Tecla(*d, Qt::Key_F5);
        ASSERT_EQ(d->cbxPreset->count(), 1);
        EXPECT_EQ(d->cbxPreset->itemText(0), "Oeste (Ctrl+1)");

        // Same name in another case: refused, window stays open (Cancel then).
        acao = [](JanelaPresetTeste& w) {
            // Names are compared without regard to case, so this clashes with "Oeste".
            w.edtDescription->setText("OESTE");
            w.btnOK->click();
            EXPECT_TRUE(w.result() != QDialog::Accepted);
            w.reject();
        };
        d->Customize();
        EXPECT_EQ(Erros(), QStringList({ "Descrição já está em uso" }));
        Erros().clear();
        acao = [](JanelaPresetTeste& w) {
            w.edtDescription->setText("Outro");
            // A free name with a shortcut already taken, so only the shortcut can be the reason
            // for refusal.
            w.edtShortcutKey->setKeySequence(QKeySequence("Ctrl+1"));
            w.btnOK->click();
            w.reject();
        };
        d->Customize();
        EXPECT_EQ(Erros(), QStringList({ "Tecla de atalho já está em uso" }));
        Erros().clear();
        acao = [](JanelaPresetTeste& w) {
            w.edtDescription->setText("   ");
            w.btnOK->click();
            w.reject();
        };
        d->Customize();
        EXPECT_EQ(Erros(), QStringList({ "Informe a descrição" }));
        Erros().clear();

        // Leaves a last search that differs from the preset, so the next dialog shows which of the
        // two it restored.
        Escolher(d->cbxField(1), "Código");
        d->edtValue(1)->setText("5");
        // Cancelling also stores the last search, as Value01 below confirms.
        d->DoCancel();
    }
    auto s = RegistroUsuario();
    EXPECT_EQ(s->value("Software/Diruride/Caravo/LastSearch/TFrmTesteForm/IDBEditDialog1/Presets/Preset01/Name").toString(), "Oeste");
    EXPECT_EQ(s->value("Software/Diruride/Caravo/LastSearch/TFrmTesteForm/IDBEditDialog1/Value01").toString(), "5");
    {
        auto d = Dialogo(preparar);
        // The last search came back with its value.
        EXPECT_EQ(d->cbxField(1)->currentText(), "Código");
        EXPECT_EQ(d->edtValue(1)->text(), "5");
        // The stored preset came back (the list stays hidden: the owner gave none); its shortcut applies it.
        ASSERT_EQ(d->cbxPreset->count(), 1);
        EXPECT_FALSE(d->cbxPreset->isVisible());
        d->edtValue(1)->setFocus();
        // The shortcut must work from inside the value edit and replace both the field and the
        // value restored from the last search.
        Tecla(*d, Qt::Key_1, Qt::ControlModifier);
        EXPECT_EQ(d->cbxField(1)->currentText(), "Município");
        EXPECT_EQ(d->edtValue(1)->text(), "d'Oeste");
        d->RunSearch();
        EXPECT_EQ(Codigos(*busca), QList<int>({ 1, 2 }));

        // Remove it.
        acao = [](JanelaPresetTeste& w) {
            EXPECT_TRUE(w.radRemove->isEnabled());
            w.radRemove->setChecked(true);
            w.btnOK->click();
        };
        d->Customize();
        EXPECT_EQ(d->cbxPreset->count(), 0);
        // Stores the Município search as the last one; the dsFields dialog below relies on finding
        // that field.
        d->DoCancel();
    }
    EXPECT_FALSE(RegistroUsuario()->contains("Software/Diruride/Caravo/LastSearch/TFrmTesteForm/IDBEditDialog1/Presets/Preset01/Name"));
    {
        // dsFields: the criteria come back without values.
        auto d = Dialogo([&](TFrmEstSearchDialog& d) {
            preparar(d);
            // The stored search still holds "d'Oeste", so an empty edit shows that this mode
            // leaves the value out when loading.
            d.Store = dsFields;
        });
        EXPECT_EQ(d->cbxField(1)->currentText(), "Município");
        EXPECT_TRUE(d->edtValue(1)->text().isEmpty());
    }
    EXPECT_TRUE(Erros().isEmpty()) << Erros().join("\n").toStdString();
}

TEST_F(EstSearchDialogForm, PresetDoDonoNaAbertura)
{
    auto d = Dialogo([](TFrmEstSearchDialog& d) {
        TEstSearchPresetCriteria c;
        c.Add("CAMPO_QUE_SUMIU", scEqual, "1", soOr);
        // The lower-case name must still find NOME_MUNIC.
        c.Add("nome_munic", scEndsWith, "oeste", soAnd);
        // Counted from zero, so this means the second line, edtValue(2).
        c.InitialFocusItemIndex = 1;
        TEstSearchPresetList l;
        l.Add("Oeste", 0, c);
        d.SetSearchPresetList(l);
        d.StartPreset = 0;
    });
    // The setup never raises MaxCriteria, so the growth comes from the preset.
    EXPECT_EQ(d->MaxCriteria, 2); // grown to the preset's lines
    ASSERT_EQ(d->CriteriaCount, 2);
    EXPECT_TRUE(d->cbxPreset->isVisible());
    EXPECT_EQ(d->cbxField(1)->currentIndex(), -1); // the field is gone: the line is skipped
    EXPECT_EQ(d->cbxField(2)->currentText(), "Município");
    EXPECT_EQ(d->cbxComparison(2)->currentText(), "termina com");
    EXPECT_EQ(d->focusWidget(), d->edtValue(1)); // showing ends on the first value
    d->ApplySelectedPreset();
    EXPECT_EQ(d->focusWidget(), d->edtValue(2)); // applied later: the preset's line
    d->RunSearch();
    EXPECT_EQ(Codigos(*busca), QList<int>({ 1, 2 }));
    // The skipped first line leaves neither a condition nor its OR behind. "Ends with" puts the
    // wildcard only in front of the upper-cased value.
    EXPECT_EQ(d->BuildWhere(), "(NOME_MUNIC LIKE '%OESTE') \r\n");
}

TEST_F(EstSearchDialogForm, EnterNaGradeSoComPonteiroSobreAsLinhas)
{
    auto d = Dialogo();
    d->RunSearch();
    ASSERT_TRUE(d->btnOK->isEnabled());
    d->grdResult->setFocus();
    // Moves the pointer well away from the grid, so Enter must not pick a row although the grid
    // has the focus and OK is enabled.
    QCursor::setPos(d->mapToGlobal(QPoint(-500, -500)));
    Tecla(*d, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    // visualRect is in viewport coordinates, so the point is mapped through the viewport and not
    // through the grid itself.
    const QRect celula = d->grdResult->visualRect(d->grdResult->model()->index(0, 0));
    QCursor::setPos(d->grdResult->viewport()->mapToGlobal(celula.center()));
    // Some platforms ignore setPos. Without this check the last step would fail there for a reason
    // unrelated to the dialog.
    if (d->grdResult->viewport()->mapFromGlobal(QCursor::pos()) != celula.center())
        GTEST_SKIP() << "the platform does not move the pointer";
    Tecla(*d, Qt::Key_Return);
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

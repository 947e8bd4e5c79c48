/*
 * Drives TIDBEditDialog, an edit bound to a code field that shows the matching description and
 * opens a search dialog. Typed text goes through the SQLdb query to the description control; F8 or
 * the button opens the dialog, whose chosen row goes to the bound field in modal style and to
 * OnSelect in the other. The suite creates its tables once, and each test gets a new form standing
 * on the first client. A callback answers the modal dialog, so nothing waits for a user, and error
 * messages go to a shared list. The last test is separate and checks the colours of a painted grid
 * row.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "EstSearchDialogStore.h"
#include "IDBEdit.h"
#include "PintarGrade.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"

using caravo::test::TesteComBanco;

// A screen class, as the registry path names it.
class TFrmTesteLookup : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace {

class IDBEditTeste : public TesteComBanco {
public:
    static void SetUpTestSuite()
    {
        TesteComBanco::SetUpTestSuite();
        // Saved searches go to a temporary folder instead of the user's own settings. The path
        // must be set early, since QSettings objects that already exist keep the old one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            caravo::test::NovaPastaTemporaria("registro-lookup"));
        TCrvConexao& c = Conexao();
        c.ExecSQL("CREATE TABLE LK_CIDADE (COD_MUNIC INTEGER NOT NULL PRIMARY KEY, NOME_MUNIC VARCHAR(60))");
        c.ExecSQL("CREATE TABLE LK_CLIENTE (CODIGO INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), COD_CIDADE INTEGER)");
        c.ExecSQL("INSERT INTO LK_CIDADE VALUES (12, 'Campinas')");
        // The doubled quote stores Barra D'Oeste, so the tests also cover a description with an
        // apostrophe.
        c.ExecSQL("INSERT INTO LK_CIDADE VALUES (34, 'Barra D''Oeste')");
        c.ExecSQL("INSERT INTO LK_CLIENTE VALUES (1, 'Ana', 12)");
        // Search errors are added to the list, where a test can compare them.
        DefinirExibirErroPesquisa([](const QString& t) { Mensagens().append(t); });
    }
    static void TearDownTestSuite()
    {
        // The hook is global and would otherwise go on collecting messages after this suite.
        DefinirExibirErroPesquisa({});
        TesteComBanco::TearDownTestSuite();
    }
    // Static, because the hook is installed by SetUpTestSuite, which has no fixture object.
    static QStringList& Mensagens()
    {
        static QStringList m;
        return m;
    }

protected:
    void SetUp() override
    {
        Mensagens().clear();
        // The form is the parent of the query and the controls below and deletes them with itself,
        // which is why the other members are plain pointers.
        form = std::make_unique<TFrmTesteLookup>();
        cliente = new TCrvQuery(&Conexao(), form.get());
        cliente->SetSQL("SELECT * FROM LK_CLIENTE ORDER BY CODIGO");
        // The query is already on client 1 when the edit is bound to COD_CIDADE, so the edit
        // starts with 12.
        cliente->Open();
        descricao = new QLineEdit(form.get());
        edt = new TIDBEditDialog(form.get());
        // The object name becomes the last part of the path under which the search is saved.
        edt->setObjectName("IDBEditDialog1");
        edt->SetConnection(&Conexao());
        edt->SetConnectionDialog(&Conexao());
        edt->SQLdbFazBusca = true;
        edt->SQLdbFocusControl = descricao;
        // The parameter in the SQL must have the name given in SQLdbCampoParametro. The typed code
        // goes into it, and the SQLdbCampoRetorno column of the row found goes to the description
        // control.
        edt->SQLdbSQL = QStringList{ "SELECT * FROM LK_CIDADE", "WHERE", "COD_MUNIC=:COD_MUNIC" };
        edt->SQLdbCampoParametro = "COD_MUNIC";
        edt->SQLdbCampoRetorno = "NOME_MUNIC";
        // 119 is the Windows key code of F8; the tests press Qt::Key_F8.
        edt->ButtonKeyClickBtn = 119;
        // The criteria chosen in the dialog take the place of %WHERE%.
        edt->SearchQuery = QStringList{ "SELECT * FROM LK_CIDADE", "WHERE", "%WHERE%" };
        // The first field added is the one a new criterion starts on, which is why the F8 test
        // finds "Código" selected.
        edt->SearchDialogFieldList.Add("COD_MUNIC", "COD_MUNIC", "Código", 8, "", 0, TFieldType::ftInteger, true, scEqual, scUpper);
        edt->SearchDialogFieldList.Add("NOME_MUNIC", "NOME_MUNIC", "Cidade", 30, "", 0, TFieldType::ftString, true, scContains, scUpper);
        edt->OnClickBtn = [this](QObject*) { ++cliques; };
        edt->SetDataSource(cliente);
        edt->SetDataField("COD_CIDADE");
        form->show();
    }
    // The callback is static and would otherwise answer the dialogs of the next test.
    void TearDown() override { TIDBEdit::DefinirExecutarModal({}); }

    std::unique_ptr<TFrmTesteLookup> form;
    TCrvQuery* cliente = nullptr;
    QLineEdit* descricao = nullptr;
    TIDBEditDialog* edt = nullptr;
    int cliques = 0;
};

} // namespace

TEST_F(IDBEditTeste, DescricaoAoDigitar)
{
    EXPECT_EQ(edt->Text(), "12"); // from the bound field
    EXPECT_EQ(descricao->text(), "Campinas");
    struct Caso { const char* codigo; const char* descricao; };
    // An unknown code, an empty one and one that is not a number all show "***" and raise nothing,
    // although the column is an integer. Blanks around a code are ignored.
    const Caso casos[] = { { "34", "Barra D'Oeste" }, { "99", "***" }, { "", "***" }, { "abc", "***" }, { " 12 ", "Campinas" } };
    for (const Caso& c : casos) {
        edt->Edit->setText(c.codigo);
        EXPECT_EQ(descricao->text(), c.descricao) << c.codigo;
    }
    edt->SQLdbMaxLenght = 2;
    edt->Edit->setText("123"); // cut to "12"
    // The whole "123" would find no city and show "***", so "Campinas" shows that the cut comes
    // before the lookup.
    EXPECT_EQ(descricao->text(), "Campinas");
    EXPECT_TRUE(Mensagens().isEmpty());
}

TEST_F(IDBEditTeste, F8EscolheEGravaNoCampo)
{
    // This function stands in for the dialog's modal loop: it fills in the search, confirms it,
    // and returns the result that the edit acts on.
    TIDBEdit::DefinirExecutarModal([](TFrmEstSearchDialog& d) {
        d.show();
        d.edtValue(1)->setText("oeste");
        EXPECT_EQ(d.cbxField(1)->currentText(), "Código");
        d.cbxField(1)->setCurrentIndex(d.cbxField(1)->findText("Cidade"));
        // Changing the index from code does not emit activated, the signal of a user's choice, so
        // it is emitted by hand for the dialog to react to the new field.
        emit d.cbxField(1)->activated(d.cbxField(1)->currentIndex());
        // Typed again, so that the search has this value whatever the change of field did to the
        // first one.
        d.edtValue(1)->setText("oeste");
        d.RunSearch();
        d.DoOK();
        return d.result();
    });
    edt->Edit->setFocus();
    QTest::keyClick(edt->Edit, Qt::Key_F8);
    // The choice puts the record in edit state without posting it, which is why the Cancel further
    // down brings back 12.
    EXPECT_EQ(cliente->State(), TDataSetState::dsEdit);
    EXPECT_EQ(cliente->FieldByName("COD_CIDADE").AsInteger(), 34);
    EXPECT_EQ(edt->Text(), "34");
    EXPECT_EQ(descricao->text(), "Barra D'Oeste");
    EXPECT_EQ(cliques, 1);
    EXPECT_EQ(edt->ResultFieldAsString("nome_munic"), "Barra D'Oeste");
    EXPECT_EQ(edt->ResultFieldAsInteger("Cod_Munic"), 34);
    EXPECT_TRUE(edt->ResultFieldExists("NOME_MUNIC"));
    // A field that is not in the result counts as null. Reading it gives the default if one is
    // passed and raises if not.
    EXPECT_TRUE(edt->ResultFieldIsNull("OUTRO"));
    EXPECT_EQ(edt->ResultFieldAsString("OUTRO", "x"), "x");
    EXPECT_THROW(edt->ResultFieldAsString("OUTRO"), EEstSearchDialogException);
    // The typed value travels as a query parameter and is not written into the SQL text.
    EXPECT_TRUE(edt->ResultQuery.contains(":V1"));
    EXPECT_EQ(edt->Dialogo(), nullptr);
    // The search was kept for this screen and edit.
    EXPECT_EQ(edt->FullRegistryPath(),
        QStringLiteral("Software\\Diruride\\%1\\LastSearch\\TFrmTesteLookup\\IDBEditDialog1")
            .arg(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()));
    // The path combines program, form class and edit name, so two edits on the same screen keep
    // their searches apart.
    EXPECT_TRUE(RegistroUsuario()->contains(GrupoRegistro(edt->FullRegistryPath()) + "/CriteriaCount"));

    // Cancelled: the field stays, the button event still runs.
    cliente->Cancel();
    TIDBEdit::DefinirExecutarModal([](TFrmEstSearchDialog& d) {
        d.show();
        d.DoCancel();
        return d.result();
    });
    edt->Button->click();
    EXPECT_EQ(cliente->FieldByName("COD_CIDADE").AsInteger(), 12);
    EXPECT_EQ(cliente->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cliques, 2);

    // Another key does nothing; a key inactive does nothing.
    edt->ButtonKeyActive = false;
    QTest::keyClick(edt->Edit, Qt::Key_F8);
    EXPECT_EQ(cliques, 2);
}

TEST_F(IDBEditTeste, DialogoNaoModal)
{
    // In this style the dialog stays open beside the form and the call returns at once, so the
    // outcome arrives through OnSelect and OnClose.
    edt->SearchStyle = ssNormal;
    int selecoes = 0, fechamentos = 0;
    edt->OnSelect = [&](QObject*) { ++selecoes; };
    edt->OnClose = [&](QObject*) { ++fechamentos; };
    edt->Edit->setFocus();
    QTest::keyClick(edt->Edit, Qt::Key_F8);
    // QPointer becomes null when the dialog is deleted, which the end of the test relies on.
    QPointer<TFrmEstSearchDialog> d = edt->Dialogo();
    ASSERT_FALSE(d.isNull());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->btnCancel->text(), "Fechar");
    QTest::keyClick(edt->Edit, Qt::Key_F8); // only brings it forward
    EXPECT_EQ(edt->Dialogo(), d.data());
    // The second F8 opens no second dialog but still counts as a click.
    EXPECT_EQ(cliques, 2);
    d->RunSearch();
    d->DoOK();
    EXPECT_EQ(selecoes, 1);
    EXPECT_TRUE(edt->ResultFieldExists("COD_MUNIC"));
    EXPECT_EQ(cliente->FieldByName("COD_CIDADE").AsInteger(), 12); // the pick goes through OnSelect only
    d->DoCancel();
    // A deferred deletion waits for the event loop, which this test does not run, so it is
    // delivered by hand; without this the dialog would still exist below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fechamentos, 1);
    EXPECT_EQ(edt->Dialogo(), nullptr);
    EXPECT_TRUE(d.isNull());
}

TEST_F(IDBEditTeste, ErrosDeConfiguracao)
{
    TIDBEditDialog semConexao;
    EXPECT_THROW(
        {
            try {
                semConexao.Execute();
            } catch (const EEstSearchDialogException& e) {
                EXPECT_EQ(e.Mensagem(), "Conexão Inválida");
                // The message is checked first, then the exception goes on so that EXPECT_THROW
                // sees its type.
                throw;
            }
        },
        EEstSearchDialogException);
    auto mensagem = [](TIDBEdit& e) {
        try {
            e.Execute();
        } catch (const EEstSearchDialogException& x) {
            return x.Mensagem();
        }
        return QString();
    };
    TIDBEditDialog e2;
    e2.SetConnection(&Conexao());
    // The settings are checked in a fixed order: search fields, then the query, then the count
    // query. Each step below supplies one of them to reach the next message.
    EXPECT_EQ(mensagem(e2), "Nenhum campo de pesquisa foi definido para a pesquisa");
    e2.SearchDialogFieldList.Add("A", "A", "A", 1, "", 0, TFieldType::ftString, true, scEqual, scUpper);
    EXPECT_EQ(mensagem(e2), "Nenhuma consulta foi definida para a pesquisa");
    e2.SearchQuery = QStringList{ "SELECT * FROM LK_CIDADE WHERE %WHERE%" };
    // A limit on the rows found makes the count query compulsory.
    e2.Max = 10;
    EXPECT_EQ(mensagem(e2), "Nenhuma consulta de contagem foi definida para a pesquisa");

    TIDBEditDialog e3;
    e3.setObjectName("IDBEdit3");
    e3.SetDataField("CODIGO");
    // Through the button, a setup mistake reaches the message hook with the component's name;
    // Execute raises it instead.
    e3.SearchButtonClick();
    EXPECT_EQ(Mensagens(), QStringList({ "Programador(a), não foi definido um DataSource para o componente IDBEdit3" }));

    TIDBEditSettings s;
    // The two numbers keep each other in range: a count of 3 raises the maximum to 3, and a
    // maximum of 0 becomes 1 and pulls the count down with it.
    s.SetCriteriaCount(3);
    EXPECT_EQ(s.MaxCriteria(), 3);
    s.SetMaxCriteria(0);
    EXPECT_EQ(s.MaxCriteria(), 1);
    EXPECT_EQ(s.CriteriaCount(), 1);
}

TEST(PintarGrade, CoresDaLinhaSelecionada)
{
    QStandardItemModel m(2, 1);
    m.setItem(0, 0, new QStandardItem("a"));
    m.setItem(1, 0, new QStandardItem("b"));
    QTableView v;
    v.setModel(&m);
    AplicarPintarGrade(&v);
    v.selectRow(1);
    // Paints one cell into an image and reads a pixel near its lower right corner, away from the
    // single letter at the left, so the colour is that of the background.
    auto corDe = [&](int linha) {
        QStyleOptionViewItem o;
        o.rect = QRect(0, 0, 40, 16);
        o.state = QStyle::State_Enabled | (linha == 1 ? QStyle::State_Selected : QStyle::State_None);
        QImage img(40, 16, QImage::Format_RGB32);
        // Green is neither of the expected colours, so a cell that was not painted would show up.
        img.fill(Qt::green);
        QPainter p(&img);
        v.itemDelegate()->paint(&p, o, m.index(linha, 0));
        p.end();
        return img.pixelColor(38, 14);
    };
    EXPECT_EQ(corDe(0), QColor(Qt::white));
    EXPECT_EQ(corDe(1), QColor(0x3E, 0x9E, 0xFF));
}

#include "IDBEditTest.moc"

/*
 * Drives the receivables report screen and the booklet screen through their buttons and keys, then
 * checks what a reader would find in the resulting PDF. The preview hook is replaced, so a print
 * click hands the laid-out pages to the test, which writes them as a PDF and reads the words back.
 * Three titles of two clients are inserted once for the suite and shared by the tests, so the
 * expected totals and record counts rest on them. Search dialogs are answered through the modal
 * hook of TIDBEdit, which has to be set before the click or key that opens the dialog.
 */
#include <QBuffer>
#include <QButtonGroup>
#include <QLabel>
#include <QComboBox>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <gtest/gtest.h>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "EstSearchDialog.h"
#include "IDBEdit.h"
#include "RLPDFFilter.h"
#include "RLReport.h"
#include "support/DialogAnswerer.h"
#include "support/GTestQt.h"
#include "support/PdfCheck.h"
#include "support/TelaTeste.h"
#include "support/TempDatabase.h"
#include "uCarneImprimir.h"
#include "uRelCtaReceber.h"

using caravo::test::DialogAnswerer;
using caravo::test::TesteComBaseDados;

namespace {

void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

// The text of the report the next preview would show.
class Previa
{
public:
    // The hook keeps a pointer to this object, so the object has to stay in place and alive while
    // a report may be previewed. Two of them should not overlap: the later one takes the hook
    // over, and the first to be destroyed restores it for both.
    Previa()
    {
        GanchosRelatorio().Previsualizar = [this](TRLReport&, const std::vector<TRLPagina>& paginas) {
            // The process id keeps test programs running side by side apart. The counter restarts
            // with a new object, which is harmless because the file is removed at the end of the
            // same preview.
            const QString arquivo = QDir::tempPath() + QStringLiteral("/receber-%1-%2.pdf").arg(QCoreApplication::applicationPid()).arg(++m_n);
            QFile f(arquivo);
            // A failure here returns from the lambda alone, so Texto and Paginas would still hold
            // the previous preview when the test goes on.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            TRLPDFFilter::Gravar(paginas, f, {});
            // Closing flushes the PDF to disk before the text is extracted from it by path.
            f.close();
            Texto = caravo::test::TextoPdf(arquivo);
            Paginas = static_cast<int>(paginas.size());
            QFile::remove(arquivo);
        };
    }
    ~Previa() { RestaurarGanchosRelatorio(); }
    QString Texto;
    // Stays 0 until a preview has run, which is how a test can tell that a refused print produced
    // none.
    int Paginas = 0;

private:
    int m_n = 0;
};

class RelatoriosReceber : public TesteComBaseDados
{
protected:
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL) VALUES (1, 'LOJA DO ZE LTDA')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, BLOQUEADO) VALUES (7, 'ANA', 'NAO')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, BLOQUEADO) VALUES (8, 'BRUNO', 'SIM')");
        // The due dates count from today, so their order and the open or paid state come out the
        // same on whatever day the suite runs.
        const QDate hoje = QDate::currentDate();
        // An invalid payment date is stored as null; a valid one is stamped at 15:00 of that day.
        // A null paid amount goes with the unpaid titles.
        auto titulo = [](int cliente, const char* doc, const QDate& venc, const char* valor, const char* pago, const char* quitado,
                         const QDate& pagto, int nota) {
            Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, DATA, VENCIMENTO, DOCUMENTO, VALOR, VALOR_PAGO, QUITADO, DATA_PAGTO, "
                 "NOTAFISCAL, ESPECIE) VALUES (1, :C, :D, :V, :DOC, :VAL, :P, :Q, :DP, :N, 'CREDITOLOJA')",
                 {{"C", cliente}, {"D", QDate::currentDate()}, {"V", venc}, {"DOC", doc}, {"VAL", valor}, {"P", pago},
                  {"Q", quitado}, {"DP", pagto.isValid() ? QVariant(QDateTime(pagto, QTime(15, 0))) : QVariant()}, {"N", nota}});
        };
        // The one settled title, paid in full. The open ones below add up to 100,00 + 30,00 =
        // 130,00, the balance the reports have to show.
        titulo(7, "A-1", hoje.addDays(10), "100.00", "100.00", "SIM", hoje, 55);
        titulo(7, "A-2", hoje.addDays(40), "100.00", nullptr, "NAO", QDate(), 55);
        titulo(8, "B-1", hoje.addDays(5), "30.00", nullptr, "NAO", QDate(), 56);
    }
};

TEST_F(RelatoriosReceber, ExtratoEContasAReceber)
{
    TFrmRelCtaReceber janela;
    Previa previa;
    janela.btnImprimir->click();
    EXPECT_TRUE(previa.Texto.contains("Extrato de Contas a Receber"));
    const int pago = previa.Texto.indexOf("PAGO");
    const int receber = previa.Texto.indexOf("RECEBER");
    EXPECT_GE(pago, 0);
    EXPECT_GE(receber, 0);
    // A-1 is listed but owes nothing (100,00 less 100,00 paid), so the balance is A-2 plus B-1.
    EXPECT_TRUE(previa.Texto.contains("Saldo a Receber: 130,00")) << previa.Texto.toStdString();
    // Ordered by due date: B-1 (5 days) before A-1 (10) before A-2 (40).
    EXPECT_LT(previa.Texto.indexOf("B-1"), previa.Texto.indexOf("A-1"));
    EXPECT_LT(previa.Texto.indexOf("A-1"), previa.Texto.indexOf("A-2"));

    // Payment order lists only paid titles; a paid-up statement owes 0,00.
    janela.rgOrdem->button(2)->click();
    janela.btnImprimir->click();
    EXPECT_TRUE(previa.Texto.contains("A-1"));
    EXPECT_FALSE(previa.Texto.contains("A-2"));
    EXPECT_TRUE(previa.Texto.contains("Saldo a Receber: 0,00")) << previa.Texto.toStdString();

    // Restriction and client filters.
    janela.rgOrdem->button(0)->click();
    // The order went back to 0 first, since payment order would hide the unpaid B-1. This
    // restriction keeps the title of client 8, the one stored with BLOQUEADO 'SIM'.
    janela.rgRestricao->button(1)->click();
    janela.btnImprimir->click();
    EXPECT_TRUE(previa.Texto.contains("B-1"));
    EXPECT_FALSE(previa.Texto.contains("A-2"));
    // Client 7 is not blocked, so the restriction has to be lifted before filtering on that client
    // or the two filters together would leave nothing.
    janela.rgRestricao->button(0)->click();
    janela.chkClientes->setChecked(false);
    janela.edtCliente->SetText("7");
    janela.btnImprimir->click();
    EXPECT_FALSE(previa.Texto.contains("B-1"));
    EXPECT_TRUE(previa.Texto.contains("A-2"));

    // "Contas a Receber" never shows a settled title.
    janela.chkClientes->setChecked(true);
    // All clients are back in before the type changes; with client 7 alone the total would be
    // 100,00 and not 130,00.
    janela.rgTipo->button(1)->click();
    janela.btnImprimir->click();
    EXPECT_FALSE(previa.Texto.contains("A-1"));
    EXPECT_TRUE(previa.Texto.contains("Totais => 130,00")) << previa.Texto.toStdString();
    EXPECT_TRUE(previa.Texto.contains("LOJA DO ZE LTDA"));
}

// Both reports' column headers stand apart, each in its own space; the criteria's captions
// show no mnemonic marks.
TEST_F(RelatoriosReceber, CabecalhosSemSobreposicao)
{
    TFrmRelCtaReceber janela;
    for (QLabel* l : janela.findChildren<QLabel*>())
        EXPECT_FALSE(l->text().contains(QLatin1Char('&'))) << l->text().toStdString();
    QByteArray pdf;
    GanchosRelatorio().Previsualizar = [&pdf](TRLReport&, const std::vector<TRLPagina>& paginas) {
        QBuffer b(&pdf);
        b.open(QIODevice::WriteOnly);
        TRLPDFFilter::Gravar(paginas, b, {});
    };
    for (int tipo : {0, 1}) {
        janela.rgTipo->button(tipo)->click();
        janela.btnImprimir->click();
        const std::vector<caravo::test::PalavraPdf> palavras = caravo::test::PalavrasPdf(caravo::test::GravarPdfTemporario(pdf));
        // The due-date header serves as the anchor for the header row. The two reports may word it
        // differently, so the short form is tried first and the long one after it.
        caravo::test::PalavraPdf vencimento = caravo::test::AcharPalavra(palavras, QStringLiteral("Vencto"), 1);
        if (vencimento.Texto.isEmpty())
            vencimento = caravo::test::AcharPalavra(palavras, QStringLiteral("Vencimento"), 1);
        ASSERT_FALSE(vencimento.Texto.isEmpty()) << tipo;
        std::vector<caravo::test::PalavraPdf> linha;
        // Words whose top lies less than 2 units from the anchor's count as the same printed row.
        for (const auto& p : palavras)
            if (p.Pagina == 1 && qAbs(p.YMin - vencimento.YMin) < 2)
                linha.push_back(p);
        // Sorted by left edge, a word needs comparing with its left neighbour alone.
        std::sort(linha.begin(), linha.end(), [](const auto& a, const auto& b) { return a.XMin < b.XMin; });
        // Half a unit of overlap is tolerated: a word ending at 100.4 passes against one starting
        // at 100.0, one ending at 100.6 does not.
        for (size_t i = 1; i < linha.size(); ++i)
            EXPECT_LE(linha[i - 1].XMax, linha[i].XMin + 0.5)
                << tipo << ": \"" << linha[i - 1].Texto.toStdString() << "\" over \"" << linha[i].Texto.toStdString() << "\"";
    }
    RestaurarGanchosRelatorio();
}

// The register and bank-account selections know the session's company only: typed, a code of
// another company's is not found; searched, it is not listed.
TEST_F(RelatoriosReceber, SelecoesDeContasDaEmpresa)
{
    Exec("INSERT INTO CAIXA (ID, EMPRESA, STATUS) VALUES (51, 1, 'ABERTO')");
    Exec("INSERT INTO CAIXA (ID, EMPRESA, STATUS) VALUES (52, 2, 'FECHADO')");
    Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, CTA_CORRENTE) VALUES (61, 1, '001', '1111')");
    Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, CTA_CORRENTE) VALUES (62, 2, '001', '2222')");
    TFrmRelCtaReceber janela;
    janela.show();
    // Typing a code makes the field look it up and write the description into its linked control,
    // which is read back here. That control has to be a QLineEdit, or the cast gives null. A code
    // that is not found shows as "***".
    auto descricao = [](TIDBEditDialog* e, const char* codigo) {
        e->SetText(QString::fromLatin1(codigo));
        return qobject_cast<QLineEdit*>(e->SQLdbFocusControl.data())->text();
    };
    // Opens the field's search, runs it and returns the rows found. An empty code leaves the first
    // criterion blank and so lists whatever the field lets through. The rows are read before the
    // dialog is cancelled, and cancelling means no row is picked.
    auto listados = [](TIDBEditDialog* e, const QString& codigo = QString()) {
        QStringList l;
        TIDBEdit::DefinirExecutarModal([&l, codigo](TFrmEstSearchDialog& d) {
            d.show();
            d.edtValue(1)->setText(codigo); // the first criterion is the code
            d.RunSearch();
            for (d.SearchDataSet->First(); !d.SearchDataSet->Eof(); d.SearchDataSet->Next()) {
                // The columns are joined into one string so that a check can look for a value
                // without knowing which column holds it.
                QStringList campos;
                for (int i = 0; i < d.SearchDataSet->FieldCount(); ++i)
                    campos << d.SearchDataSet->Fields(i).AsString();
                l << campos.join(u'|');
            }
            d.DoCancel();
            return d.result();
        });
        e->SearchButtonClick();
        // The hook holds a reference to the local list, so it is cleared before that list is
        // returned.
        TIDBEdit::DefinirExecutarModal({});
        return l;
    };
    janela.chkContasCaixa->setChecked(false);
    EXPECT_EQ(descricao(janela.edtContaCaixa, "51"), "ABERTO");
    EXPECT_EQ(descricao(janela.edtContaCaixa, "52"), "***");
    const QStringList caixas = listados(janela.edtContaCaixa);
    // Must stop the test on failure, because the checks that follow read element 0.
    ASSERT_EQ(caixas.size(), 1);
    EXPECT_TRUE(caixas[0].contains("ABERTO")) << caixas[0].toStdString();
    {
        DialogAnswerer r; // searched by its code, a register is found, not an invalid search
        EXPECT_EQ(listados(janela.edtContaCaixa, QStringLiteral("51")), QStringList{caixas[0]});
        EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    }
    janela.chkContasCorrentes->setChecked(false);
    EXPECT_TRUE(descricao(janela.edtContaCorrente, "61").contains("1111"));
    EXPECT_EQ(descricao(janela.edtContaCorrente, "62"), "***");
    const QStringList contas = listados(janela.edtContaCorrente);
    ASSERT_EQ(contas.size(), 1);
    EXPECT_TRUE(contas[0].contains("1111")) << contas[0].toStdString();
}

// F8 searches the instalments by the screen's criteria and lists the picked one's invoice; F9
// previews the booklet of what is listed, and says so when nothing is.
TEST_F(RelatoriosReceber, CarneDeUmaNotaFiscal)
{
    TFrmCarneImprimir tela;
    tela.show();
    EXPECT_EQ(tela.QryBoletos->RecordCount(), 0);
    {
        DialogAnswerer r;
        Previa previa;
        caravo::test::TeclaFormulario(&tela, Qt::Key_F9);
        // Still 0, so the message came instead of a preview and not along with one.
        EXPECT_EQ(previa.Paginas, 0);
        EXPECT_EQ(r.Ultimo().Texto, QStringLiteral("Nenhuma parcela listada: procure a nota fiscal (F8)."));
    }
    {
        DialogAnswerer r;
        QStringList criterios;
        TIDBEdit::DefinirExecutarModal([&](TFrmEstSearchDialog& d) {
            d.show();
            for (int i = 0; i < d.cbxField(1)->count(); ++i)
                criterios << d.cbxField(1)->itemText(i);
            d.DoCancel();
            return d.result();
        });
        caravo::test::TeclaFormulario(&tela, Qt::Key_F8);
        TIDBEdit::DefinirExecutarModal({});
        EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
        // Sorted because the check is about which criteria are offered, not the order in which the
        // combo box shows them.
        criterios.sort();
        EXPECT_EQ(criterios, QStringList({"CLIENTE:", "DOCUMENTO:", "NOSSO NUMERO:", "NOTA FISCAL:", "VENDEDOR:"}));
    }
    {
        DialogAnswerer r;
        // Has to exist before F8 is sent, as the key opens the search at once. Part of a name in
        // lower case is enough to find BRUNO, whose invoice 56 has a single instalment.
        caravo::test::TEscolhaNaPesquisa escolha(QStringLiteral("CLIENTE:"), QStringLiteral("bru"));
        caravo::test::TeclaFormulario(&tela, Qt::Key_F8);
    }
    EXPECT_EQ(tela.QryBoletos->RecordCount(), 1);
    {
        DialogAnswerer r;
        caravo::test::TEscolhaNaPesquisa escolha(QStringLiteral("DOCUMENTO:"), QStringLiteral("a-2"));
        caravo::test::TeclaFormulario(&tela, Qt::Key_F8);
    }
    // A-2 alone was picked, yet its whole invoice 55 is listed: A-1, already settled, and A-2.
    EXPECT_EQ(tela.QryBoletos->RecordCount(), 2);
    Previa previa;
    caravo::test::TeclaFormulario(&tela, Qt::Key_F9);
    // Two instalments listed give two pages, one for A-1 and one for A-2.
    EXPECT_EQ(previa.Paginas, 2);
    for (const char* t : {"LOJA DO ZE LTDA", "Cliente: ANA", "Documento: A-2", "Nota Fiscal: 55", "Valor: R$ 100,00"})
        EXPECT_TRUE(previa.Texto.contains(QString::fromUtf8(t))) << t;
}

} // namespace

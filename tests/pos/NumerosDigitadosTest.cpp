#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <functional>
#include <optional>

#include "DBControls.h"
#include "IniFile.h"
#include "PDVFixture.h"
#include "support/TelaTeste.h"
#include "support/VigiaModal.h"
#include "uBalancoEstoque.h"
#include "uPDVDialogos.h"
#include "uPgtoPDV.h"
#include "uProdutos.h"

// What a person types in the numeric fields of the counter, its dialogs, the stock count and the
// product form: a comma or a lone point (the numeric keypad's key) is the decimal separator, a
// text with both reads as Brazilian ("1.500,00"), and a text that could be read two ways is
// refused with a message, never read as thousands.

namespace caravo::test {
namespace {

const QString kDuasFormas = QStringLiteral("pode ser lido de duas formas");

class NumerosDigitados : public PDVTest
{
protected:
    void SetUp() override
    {
        PDVTest::SetUp();
        TIniFile(CaminhoArquivoINI()).WriteString(QStringLiteral("BALANCA"), QStringLiteral("Modelo"), QStringLiteral("balNenhum"));
    }

    // A fresh sale on the screen with one 12,90 coffee, or with nothing sold yet.
    int NovaVenda(bool comCafe)
    {
        if (tela) {
            tela->hide();
            tela.reset();
        }
        respostas.reset(); // one answerer at a time
        PDVTest::SetUp();
        Tela();
        Tecla(Qt::Key_F3);
        if (comCafe)
            Vender("CAFE");
        respostas->Limpar();
        return VendaAberta();
    }
    static Currency UltimaLinha(int venda, const char* coluna)
    {
        return Abrir(QStringLiteral("SELECT FIRST 1 %1 FROM VENDAS_ITENS WHERE CODIGO = :V ORDER BY ITEM DESC")
                         .arg(QString::fromLatin1(coluna)),
                     {{"V", venda}})
            ->Fields(0)
            .AsCurrency();
    }
    // A modal dialog answered by typing into `edit` and pressing `tecla`; a dialog still open after
    // it (the text was refused) is left as a person leaves it.
    template <class D>
    static void Responder(VigiaModal& v, std::function<QLineEdit*(D*)> edit, Qt::Key tecla, const QString& texto)
    {
        v.QuandoAbrir<D>([edit, tecla, texto](D* d) {
            QLineEdit* e = edit(d);
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, texto);
            QTest::keyClick(e, tecla);
            if (d->isVisible())
                d->reject();
        });
    }

    // Shown and made the active window, so focus moves as a person's does.
    static void MostrarAtiva(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w, 1000);
    }

public:
    // Each numeric field: `texto` typed where a person types it; the value the program took from
    // it, nullopt when it took none.
    std::optional<Currency> Quantidade(const QString& texto)
    {
        const int venda = NovaVenda(false);
        Digitar(texto + QLatin1Char('*'));
        if (respostas->Quantidade() > 0) {
            tela->EdtProdutoP->clear();
            return std::nullopt;
        }
        Vender("QUEIJO"); // sold by weight: any fraction is its
        return Linhas(venda) > 0 ? std::optional(UltimaLinha(venda, "QUANTIDADE")) : std::nullopt;
    }
    std::optional<Currency> Preco(const QString& texto)
    {
        const int venda = NovaVenda(false);
        Digitar(texto + QLatin1Char('+'));
        if (respostas->Quantidade() > 0) {
            tela->EdtProdutoP->clear();
            return std::nullopt;
        }
        Vender("CAFE");
        return Linhas(venda) > 0 ? std::optional(UltimaLinha(venda, "VLR_UNIT")) : std::nullopt;
    }
    std::optional<Currency> Peso(const QString& texto)
    {
        const int venda = NovaVenda(false);
        Vender("QUEIJO");
        respostas->Limpar();
        {
            VigiaModal v;
            Responder<TFrmInformarPesoManual>(v, [](auto* d) { return d->EditPeso; }, Qt::Key_Return, texto);
            Digitar("/");
        }
        const Currency q = UltimaLinha(venda, "QUANTIDADE");
        return q > Currency() ? std::optional(q) : std::nullopt;
    }
    std::optional<Currency> DescontoDoItem(const QString& texto)
    {
        const int venda = NovaVenda(true);
        {
            VigiaModal v;
            Responder<TFrmDescontoVenda>(v, [](auto* d) { return d->EditDescontoValor; }, Qt::Key_F5, texto);
            tela->findChild<QPushButton*>("btnDescItem")->click();
        }
        const Currency d = UltimaLinha(venda, "VLR_DESCONTO");
        return d > Currency() ? std::optional(d) : std::nullopt;
    }
    std::optional<Currency> Recebido(const QString& texto)
    {
        NovaVenda(true);
        Currency recebido;
        {
            VigiaModal v;
            v.QuandoAbrir<TFrmPgtoPDV>([&recebido, texto](TFrmPgtoPDV* p) {
                {
                    VigiaModal dentro;
                    Responder<TFrmRecebimento>(dentro, [](auto* d) { return d->EditValor; }, Qt::Key_Return, texto);
                    QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F1);
                }
                recebido = p->FRecebido;
                p->reject();
            });
            QTest::keyClick(tela->EdtProdutoP, Qt::Key_F5);
        }
        return recebido > Currency() ? std::optional(recebido) : std::nullopt;
    }
    std::optional<Currency> Contagem(const QString& texto)
    {
        respostas->Limpar();
        TFrmQtdBalancoEstoque d;
        d.show();
        d.edtQtd->setFocus();
        QTest::keyClicks(d.edtQtd, texto);
        d.accept();
        return d.result() == QDialog::Accepted ? std::optional(d.Quantidade()) : std::nullopt;
    }
    // The product form's "Estoque Atual" (an edit bound to the product's row), left for the next field.
    std::optional<Currency> EstoqueDoProduto(const QString& texto)
    {
        respostas->Limpar();
        TFrmProdutos f;
        MostrarAtiva(&f);
        f.TabSet1->setCurrentIndex(2);
        f.Pesquisar();
        TeclaFormulario(&f, Qt::Key_F2);
        f.edtDescricao->setFocus();
        QTest::keyClicks(f.edtDescricao, QStringLiteral("areia"));
        f.edtEstoque->setFocus();
        f.edtEstoque->selectAll();
        QTest::keyClicks(f.edtEstoque, texto);
        const TCrvField& campo = f.QryCadastro->FieldByName(QStringLiteral("ESTOQUESALDO"));
        std::optional<Currency> r = campo.IsNull() ? std::nullopt : std::optional(campo.AsCurrency());
        if (TDBVinculo::De(f.edtEstoque)->TemRecusado()) {
            // what was refused is told at the latest when the person saves
            respostas->Responder(true); // saved without an NCM
            TeclaFormulario(&f, Qt::Key_F5);
            r = std::nullopt;
        }
        f.btnCancelar->click();
        return r;
    }
};

TEST_F(NumerosDigitados, UmaRegraEmCadaCampoNumerico)
{
    using Campo = std::optional<Currency> (NumerosDigitados::*)(const QString&);
    struct Caso
    {
        const char* campo;
        Campo ler;
        const char* texto;
        const char* valor; // nullptr: refused with the message
    };
    const Caso casos[] = {
        // the keypad's point is the decimal separator
        {"quantidade (N*)", &NumerosDigitados::Quantidade, "0.5", "0.5"},
        {"preço (N+)", &NumerosDigitados::Preco, "8.5", "8.5"},
        {"peso digitado", &NumerosDigitados::Peso, "0.250", "0.25"},
        {"desconto do item", &NumerosDigitados::DescontoDoItem, "2.50", "2.5"},
        {"valor recebido", &NumerosDigitados::Recebido, "20.00", "20"},
        {"contagem do balanço", &NumerosDigitados::Contagem, "0.250", "0.25"},
        {"estoque do produto", &NumerosDigitados::EstoqueDoProduto, "0.250", "0.25"},
        // the comma, and Brazilian text with both separators
        {"quantidade (N*)", &NumerosDigitados::Quantidade, "2,5", "2.5"},
        {"peso digitado", &NumerosDigitados::Peso, "1,250", "1.25"},
        {"valor recebido", &NumerosDigitados::Recebido, "1.500,00", "1500"},
        {"contagem do balanço", &NumerosDigitados::Contagem, "1.500,5", "1500.5"},
        {"estoque do produto", &NumerosDigitados::EstoqueDoProduto, "1.500,5", "1500.5"},
        // read two ways: refused, never thousands
        {"quantidade (N*)", &NumerosDigitados::Quantidade, "1.500", nullptr},
        {"preço (N+)", &NumerosDigitados::Preco, "1.500", nullptr},
        {"peso digitado", &NumerosDigitados::Peso, "1.250", nullptr},
        {"desconto do item", &NumerosDigitados::DescontoDoItem, "1.000", nullptr},
        {"valor recebido", &NumerosDigitados::Recebido, "1.500.000", nullptr},
        {"contagem do balanço", &NumerosDigitados::Contagem, "1.500", nullptr},
        {"estoque do produto", &NumerosDigitados::EstoqueDoProduto, "1.500", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.campo) + " <- " + c.texto);
        const std::optional<Currency> lido = (this->*c.ler)(QString::fromLatin1(c.texto));
        QStringList ditos;
        for (const TDialogo& d : respostas->Dialogos())
            ditos << d.Texto;
        SCOPED_TRACE(ditos.join(QStringLiteral(" | ")).toStdString());
        if (c.valor) {
            for (const TDialogo& d : respostas->Dialogos())
                EXPECT_FALSE(d.Texto.contains(kDuasFormas) || d.Texto.contains(QStringLiteral("não é um número")))
                    << d.Texto.toStdString();
            ASSERT_TRUE(lido.has_value());
            EXPECT_EQ(*lido, M(c.valor));
            continue;
        }
        EXPECT_FALSE(lido.has_value()) << lido.value_or(Currency()).ToXml(4).toStdString();
        bool dito = false;
        for (const TDialogo& d : respostas->Dialogos())
            dito = dito || (d.Texto.contains(kDuasFormas) && d.Texto.contains(QString::fromLatin1(c.texto)));
        EXPECT_TRUE(dito);
    }
}

// The weight typed is kilograms to the gram, as the scale weighs: a finer one is refused in the
// dialog and the line keeps waiting for its weight, never sold as 1 kg.
TEST_F(NumerosDigitados, PesoAbaixoDoGramaNaoViraUmQuilo)
{
    for (const char* texto : {"0.0001", "0,2505"}) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(Peso(QString::fromLatin1(texto)), std::nullopt);
        EXPECT_TRUE(respostas->Ultimo().Texto.endsWith(
            QStringLiteral("O campo \"Peso\" não aceita %1: aceita até 3 casas decimais.")
                .arg(QString::fromLatin1(texto).replace(u'.', u','))))
            << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(Linhas(VendaAberta()), 1);
    }
}

// A product saved with its stock left blank holds none (0), and a sale takes it below zero.
TEST_F(NumerosDigitados, EstoqueEmBrancoEhZeroEAVendaOBaixa)
{
    // the fixture's products took their codes by hand: the form draws the next one
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
    Exec("DELETE FROM CAD_PRODUTOS");
    {
        TFrmProdutos f;
        MostrarAtiva(&f);
        f.TabSet1->setCurrentIndex(2);
        f.Pesquisar();
        TeclaFormulario(&f, Qt::Key_F2);
        for (const auto& [edit, texto] : {std::pair{f.edtDescricao, "areia media"}, std::pair{f.edtReferencia, "AREIA"},
                                          std::pair{f.edtPrecoVenda, "10"}}) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(texto));
        }
        f.edtEstoque->setFocus();
        f.edtEstoque->selectAll();
        QTest::keyClick(f.edtEstoque, Qt::Key_Backspace);
        f.edtDescricao->setFocus();
        respostas->Responder(true); // saved without an NCM
        f.btnSalvar->click();
        ASSERT_EQ(f.QryCadastro->State(), TDataSetState::dsBrowse) << respostas->Ultimo().Texto.toStdString();
    }
    EXPECT_FALSE(Abrir("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE REFERENCIA = 'AREIA'")->Fields(0).IsNull());
    EXPECT_EQ(Estoque("AREIA"), Currency());
    // the counter sells no product without an NCM (not the subject here)
    Exec("UPDATE CAD_PRODUTOS SET ID_NCM = '22021000', EXTIPI = '' WHERE REFERENCIA = 'AREIA'");
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("3*AREIA");
    ASSERT_EQ(Linhas(venda), 1) << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(Estoque("AREIA"), Currency(-3));
}

} // namespace
} // namespace caravo::test

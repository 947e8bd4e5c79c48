#include "CadastroFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "DBControls.h"
#include "uCadastroComum.h"
#include "support/DialogAnswerer.h"
#include "uBancos.h"
#include "uCadGrupo.h"
#include "uClientes.h"
#include "uColaborador.h"
#include "uContaCorrente.h"
#include "uFormaPagto.h"
#include "uFornecedor.h"
#include "uPlanoContas.h"
#include "uProdutos.h"
#include "uTabelaNCM.h"
#include "uTabelaPreco.h"
#include "uTransportadora.h"

// Letters typed into the number fields of the register screens: the screen says which field
// refused them and keeps everything else that was typed.

using caravo::test::DialogAnswerer;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class DigitacaoNumeros : public caravo::test::TesteCadastro
{
protected:
    static bool Numerico(const TCrvField* f)
    {
        switch (f->DataType()) {
        case TFieldType::ftBCD:
        case TFieldType::ftFloat:
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
        case TFieldType::ftLargeint:
            return true;
        default:
            return false;
        }
    }
    // The editable edits of the edit page bound to a field of the given kind.
    template <class T>
    static QList<QLineEdit*> Edits(T* f, bool numericos)
    {
        QList<QLineEdit*> r;
        for (QLineEdit* e : f->TabCadastro->template findChildren<QLineEdit*>()) {
            const TDBVinculo* v = TDBVinculo::De(e);
            if (!v || v->DataSet() != f->QryCadastro || e->isReadOnly() || !e->isEnabled() || !e->isVisibleTo(f))
                continue;
            const TCrvField* campo = v->Field();
            if (campo && Numerico(campo) == numericos && (numericos || campo->DataType() == TFieldType::ftString))
                r << e;
        }
        return r;
    }
    static QString Rotulo(QLineEdit* e)
    {
        for (QLabel* l : e->window()->findChildren<QLabel*>())
            if (l->buddy() == e)
                return l->text().remove(QLatin1Char('&')).remove(QRegularExpression(QStringLiteral(":\\s*$"))).trimmed();
        return TDBVinculo::De(e)->Field()->DisplayLabel();
    }

    template <class T>
    void Verificar(const char* nome)
    {
        SCOPED_TRACE(nome);
        DialogAnswerer r;
        auto f = Abrir<T>();
        Tecla(f.get(), Qt::Key_F2);
        ASSERT_TRUE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
        const QList<QLineEdit*> textos = Edits(f.get(), false);
        ASSERT_FALSE(textos.isEmpty());
        QLineEdit* texto = textos.first();
        Digitar(texto, "ABC");
        const QString campoTexto = TDBVinculo::De(texto)->Campo();
        const QString guardado = f->QryCadastro->FieldByName(campoTexto).AsString();
        const QList<QLineEdit*> numeros = Edits(f.get(), true);
        for (QLineEdit* e : numeros) {
            const QString rotulo = Rotulo(e);
            SCOPED_TRACE(rotulo.toStdString());
            r.Limpar();
            Digitar(e, "sa");
            const bool aceitou = !e->text().isEmpty(); // an edit with a digit filter takes no letter
            Focar(texto); // leaving it, as Tab or a click does
            EXPECT_EQ(f->QryCadastro->FieldByName(campoTexto).AsString(), guardado);
            if (!aceitou) {
                EXPECT_EQ(r.Quantidade(), 0);
                continue;
            }
            ASSERT_GE(r.Quantidade(), 1) << "nenhuma mensagem";
            EXPECT_TRUE(r.Dialogos().first().Texto.contains(QStringLiteral("campo ") + rotulo)) << r.Dialogos().first().Texto.toStdString();
            EXPECT_EQ(QApplication::focusWidget(), e); // back on the field to correct it
            EXPECT_EQ(e->text().toLower(), "sa");
            EXPECT_EQ(f->QryCadastro->State(), TDataSetState::dsInsert);
            EXPECT_EQ(f->QryCadastro->FieldByName(campoTexto).AsString(), guardado);
            EXPECT_EQ(texto->text(), guardado);
            Digitar(e, "");
        }
        f->btnCancelar->click();
    }
};

// Saved with the letters still in "% Custo": refused with the same message, nothing written;
// corrected, it saves what was typed.
TEST_F(DigitacaoNumeros, SalvarComLetrasNumCampoNaoGrava)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "caneta digitada");
    Digitar(f->edtPrecoCompra, "10");
    Digitar(f->edtMargemCusto, "SA");
    r.Limpar();
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_TRUE(NaEdicao(f.get()));
    QStringList textos;
    for (const TDialogo& d : r.Dialogos())
        textos << d.Texto;
    EXPECT_TRUE(textos.contains(U("'SA' não é um número válido para o campo % Custo."))) << textos.join(" | ").toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE DESCRICAO = 'CANETA DIGITADA'"), 0);
    EXPECT_EQ(f->edtDescricao->text(), "CANETA DIGITADA");
    Digitar(f->edtMargemCusto, "10");
    Focar(f->edtDescricao);
    r.Limpar();
    r.Responder(true); // saved without an NCM
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT CAST(MG_CUSTO AS INTEGER) FROM CAD_PRODUTOS WHERE DESCRICAO = 'CANETA DIGITADA'").toInt(), 10);
    EXPECT_EQ(Valor("SELECT CAST(PRC_COMPRAS AS INTEGER) FROM CAD_PRODUTOS WHERE DESCRICAO = 'CANETA DIGITADA'").toInt(), 10);
}

// A detail's action that saves the row first ("Gerar Tabela") with more decimals typed than the
// percentage holds: refused like a save, the row as it was (the field's last good value, "7,77",
// was written while the screen showed "7,777").
TEST_F(DigitacaoNumeros, AcaoQueSalvaAntesRecusaOQueOCampoRecusou)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmTabelaPreco>();
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtNome, "TABELA DIGITADA");
    Digitar(f->edtAjusteValor, "7,777");
    r.Limpar();
    r.Responder(true);
    f->btnImportar->setEnabled(true);
    f->btnImportar->click();
    QStringList textos;
    for (const TDialogo& d : r.Dialogos())
        textos << d.Texto;
    EXPECT_TRUE(textos.join(" | ").contains(U("casas decimais"))) << textos.join(" | ").toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TPRECO WHERE NOME = 'TABELA DIGITADA'"), 0);
    EXPECT_EQ(f->edtAjusteValor->text(), "7,777");
    f->btnCancelar->click();
}

// Two fields holding what they refuse, saved: one warning at a time, the person left on the field it
// names. Going back to it must not make the other field warn, and that one send the focus back,
// for ever (the program died of it).
TEST_F(DigitacaoNumeros, DoisCamposRecusadosAvisamUmDeCadaVez)
{
    for (const bool margemPrimeiro : {true, false}) {
        SCOPED_TRACE(margemPrimeiro ? "% Custo typed first" : "% Custo typed last");
        DialogAnswerer r;
        auto f = Abrir<TFrmProdutos>();
        Tecla(f.get(), Qt::Key_F2);
        Digitar(f->edtDescricao, "lapis recusado");
        QLineEdit* primeiro = margemPrimeiro ? f->edtMargemCusto : f->edtPrecoCompra;
        QLineEdit* segundo = margemPrimeiro ? f->edtPrecoCompra : f->edtMargemCusto;
        Digitar(primeiro, "SA");
        Digitar(segundo, "XY");
        r.Limpar();
        Tecla(f.get(), Qt::Key_F5);
        ASSERT_TRUE(NaEdicao(f.get()));
        EXPECT_GE(r.Quantidade(), 1);
        EXPECT_LE(r.Quantidade(), 2);
        const QWidget* foco = QApplication::focusWidget();
        EXPECT_TRUE(foco == primeiro || foco == segundo);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE DESCRICAO = 'LAPIS RECUSADO'"), 0);
        f->btnCancelar->click();
    }
}

// Letters in a number cell of a detail grid (the payment form's terms): told, dropped, the
// program goes on and the terms typed before stay.
TEST_F(DigitacaoNumeros, LetrasNaGradeDePrazos)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmFormaPagto>();
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtNome, "prazo digitado");
    Focar(f->GridDias);
    QTest::keyClick(f->GridDias, Qt::Key_Insert);
    ASSERT_TRUE(f->GridDias->model()->setData(f->GridDias->currentIndex(), "30", Qt::EditRole));
    QTest::keyClick(f->GridDias, Qt::Key_Insert);
    r.Limpar();
    EXPECT_FALSE(f->GridDias->model()->setData(f->GridDias->currentIndex(), "ab", Qt::EditRole));
    ASSERT_EQ(r.Quantidade(), 1);
    EXPECT_TRUE(r.Ultimo().Texto.startsWith(U("'ab' não é um número inteiro válido para o campo Dias"))) << r.Ultimo().Texto.toStdString();
    ASSERT_TRUE(f->GridDias->model()->setData(f->GridDias->currentIndex(), "60", Qt::EditRole));
    f->btnSalvar->click();
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT LIST(DIAS, ',') FROM (SELECT D.DIAS FROM CAD_FORMAPAGTODIAS D JOIN CAD_FORMAPAGTO F ON F.CODIGO = "
                    "D.CODIGO WHERE F.NOME = 'PRAZO DIGITADO' ORDER BY D.DIAS)").toString(),
              "30,60");
}

// A new record starts at the top of the form, wherever the last one was left scrolled.
TEST_F(DigitacaoNumeros, NovoRegistroMostraOTopoDoFormulario)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    f->resize(900, 400);
    Tecla(f.get(), Qt::Key_F2);
    QScrollBar* barra = f->ScrollBoxPrincipal->verticalScrollBar();
    ASSERT_GT(barra->maximum(), 0);
    barra->setValue(barra->maximum());
    f->btnCancelar->click();
    Tecla(f.get(), Qt::Key_F2);
    EXPECT_EQ(barra->value(), 0);
    f->btnCancelar->click();
}

TEST_F(DigitacaoNumeros, LetrasEmCamposNumericosDasTelasDeCadastro)
{
    Verificar<TFrmProdutos>("produtos");
    Verificar<TFrmClientes>("clientes");
    Verificar<TFrmFornecedor>("fornecedores");
    Verificar<TFrmColaborador>("colaboradores");
    Verificar<TFrmTransportadora>("transportadoras");
    Verificar<TFrmBancos>("bancos");
    Verificar<TFrmFormaPagto>("formas de pagamento");
    Verificar<TFrmContaCorrente>("contas correntes");
    Verificar<TFrmPlanoContas>("plano de contas");
    Verificar<TFrmCadGrupos>("grupos");
    Verificar<TFrmTabelaNCM>("NCM");
    Verificar<TFrmTabelaPreco>("tabela de preço");
}

} // namespace

#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QDialog>

#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "DBControls.h"
#include "LimitesDosNumeros.h"
#include "NumeroDigitado.h"
#include "Programa.h"
#include "RegistroClasses.h"
#include "support/DialogAnswerer.h"
#include "support/LimitesTeste.h"
#include "support/TelaTeste.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"
#include "uPrincipal.h"

// The one rule for typed numbers over every screen the menu opens: each editable edit bound to a
// decimal field of its screen's row, found by walking the screen's widgets with its row new (the
// screen's own F2), typed into as a person types and left with Tab. A lone point is the decimal
// separator, a text with both separators is Brazilian, and a text that could be read two ways is
// refused with a message and never kept as thousands.

namespace caravo::test {
namespace {

const QString kDuasFormas = QStringLiteral("pode ser lido de duas formas");

void Processar()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Integer fields are left out: "0.5" refused there is right, so only fields with decimals (by
// their scale) take the table.
bool Decimal(const TCrvField* f)
{
    return f && ((f->DataType() == TFieldType::ftBCD && f->Scale() > 0) || f->DataType() == TFieldType::ftFloat);
}

class NumerosDasTelas : public TesteComBaseDados
{
protected:
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        ExecComoDono(QStringLiteral("DELETE FROM CONFIG_EMPRESAS"));
        ExecComoDono(QStringLiteral("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, END_UF) "
                                    "VALUES (1, 'Loja Modelo Ltda', 'LOJA MODELO', '11.222.333/0001-81', 'PR')"));
        ExecComoDono(QStringLiteral("DELETE FROM CONFIG_TERMINAIS"));
        ExecComoDono(QStringLiteral("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA) "
                                    "VALUES ('PDV01', 1, 'NAOFISCAL', 'NAO')"));
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("MASTER"));
        Sistema->SetEmpresa(1);
        CarregarParametros();
    }

    void SetUp() override
    {
        RegistrarClassesDoPrograma();
        respostas = std::make_unique<DialogAnswerer>(false);
        TFrmPrincipal::FinalizarProcesso = [](int) {};
        principal = std::make_unique<TFrmPrincipal>(nullptr, false);
        principal->show();
        Processar();
    }

    void TearDown() override
    {
        principal.reset();
        Processar();
        respostas.reset();
        TFrmPrincipal::FinalizarProcesso = {};
    }

    // The editable, visible edits of the screen bound to a decimal field of a row being written.
    static QList<QLineEdit*> Campos(QWidget* tela)
    {
        QList<QLineEdit*> r;
        for (QLineEdit* e : tela->findChildren<QLineEdit*>()) {
            const TDBVinculo* v = TDBVinculo::De(e);
            if (!v || !v->DataSet() || e->isReadOnly() || !e->isEnabled() || !e->isVisibleTo(tela))
                continue;
            const TDataSetState s = v->DataSet()->State();
            if ((s == TDataSetState::dsInsert || s == TDataSetState::dsEdit) && Decimal(v->Field()))
                r << e;
        }
        return r;
    }

    static void Focar(QWidget* w)
    {
        if (QApplication::activeWindow() != w->window())
            QApplication::setActiveWindow(w->window());
        w->setFocus();
    }

    // `texto` typed into the edit as a person types and the edit left with Tab: the field's value
    // (nullopt when empty) and whether the refusal for two readings was told.
    std::pair<std::optional<Currency>, bool> Digitar(QLineEdit* e, const QString& texto)
    {
        respostas->Limpar();
        Focar(e);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, texto);
        QTest::keyClick(e, Qt::Key_Tab);
        if (e->hasFocus()) // a screen whose Tab stays put: left by focus, as a click elsewhere
            e->clearFocus();
        Processar();
        bool duasFormas = false;
        for (const TDialogo& d : respostas->Dialogos())
            duasFormas = duasFormas || d.Texto.contains(kDuasFormas);
        const TDBVinculo* v = TDBVinculo::De(e);
        duasFormas = duasFormas || (v && v->TemRecusado());
        const TCrvField* f = v ? v->Field() : nullptr;
        if (!f || f->IsNull())
            return {std::nullopt, duasFormas};
        return {f->AsCurrency(), duasFormas};
    }

    // The table over one screen's fields; how many it checked.
    int Verificar(QWidget* tela, const QString& classe)
    {
        QPointer<QWidget> guarda = tela;
        // a new row, as the screen's own key makes it; a window that key opens modally is closed
        // (its fields are not this screen's)
        QTimer fechar;
        QObject::connect(&fechar, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
            else if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        fechar.start(50);
        TeclaFormulario(tela, Qt::Key_F2);
        Processar();
        fechar.stop();
        if (!guarda)
            return 0;
        const QList<QLineEdit*> campos = Campos(tela);
        for (QLineEdit* e : campos) {
            const QString nome = classe + u'.' + (e->objectName().isEmpty() ? TDBVinculo::De(e)->Campo() : e->objectName());
            SCOPED_TRACE(nome.toStdString());
            // the ambiguous text first, on a field that never held 1500
            const auto [ambiguo, recusou] = Digitar(e, QStringLiteral("1.500"));
            EXPECT_TRUE(recusou) << "\"1.500\" not refused";
            EXPECT_NE(ambiguo, std::optional(Currency(1500))) << "\"1.500\" read as thousands";
            const auto [meio, r1] = Digitar(e, QStringLiteral("0.5"));
            EXPECT_EQ(meio, std::optional(Currency::ParseBR(u"0,5"))) << "\"0.5\"";
            EXPECT_FALSE(r1);
            const TCrvField* f = TDBVinculo::De(e)->Field();
            const TLimiteNumero* limite = LimiteDoCampo(f->Origin(), f->FieldName());
            const auto [mil, r2] = Digitar(e, QStringLiteral("1.500,00"));
            if (limite && !ConferirLimite(*limite, Currency(1500), {}).isEmpty()) {
                EXPECT_TRUE(r2) << "\"1.500,00\" past the field's bound";
            } else {
                EXPECT_EQ(mil, std::optional(Currency(1500))) << "\"1.500,00\"";
                EXPECT_FALSE(r2);
            }
            // a bounded field: each bound taken, one step past it refused
            if (limite)
                for (const auto& [valor, toma] : CasosDoLimite(*limite)) {
                    const auto [lido, recusado] = Digitar(e, TextoNumeroDigitavel(valor));
                    EXPECT_EQ(recusado, !toma) << TextoNumeroDigitavel(valor).toStdString();
                    if (toma)
                        EXPECT_EQ(lido, std::optional(valor)) << TextoNumeroDigitavel(valor).toStdString();
                }
        }
        return static_cast<int>(campos.size());
    }

    std::unique_ptr<DialogAnswerer> respostas;
    std::unique_ptr<TFrmPrincipal> principal;
};

TEST_F(NumerosDasTelas, UmaRegraEmCadaCampoDecimal)
{
    int telas = 0, total = 0;
    QStringList relato;
    for (const TEntradaMenu& e : EntradasMenu()) {
        const QString classe = e.Classe;
        // the counter's fields have their own table (the sale on its screen)
        if (classe.isEmpty() || !ObterClasse(classe) || (e.Modo != TModoAbertura::Aba && e.Modo != TModoAbertura::Modal))
            continue;
        SCOPED_TRACE(classe.toStdString());
        if (qEnvironmentVariableIsSet("CARAVO_NUMEROS_DIARIO"))
            std::cout << classe.toStdString() << std::endl;
        int n = 0;
        if (e.Modo == TModoAbertura::Aba) {
            principal->AbrirFormulario(classe, e.NomeTela);
            Processar();
            auto* aba = qobject_cast<TAbaFormulario*>(principal->PageControl->currentWidget());
            if (!aba || !aba->Formulario())
                continue;
            n = Verificar(aba->Formulario(), classe);
            if (principal->PageControl->indexOf(aba) >= 0)
                principal->FecharAba(aba);
        } else {
            // a modal screen shown as a window of its own, so the test can type into it
            QPointer<QWidget> form;
            try {
                form = ObterClasse(classe)->Criar(principal.get());
            } catch (const std::exception&) {
                continue;
            }
            form->setWindowFlags(Qt::Dialog);
            form->show();
            Processar();
            if (form)
                n = Verificar(form, classe);
            delete form.data();
        }
        Processar();
        ++telas;
        total += n;
        relato << QStringLiteral("%1: %2").arg(classe).arg(n);
    }
    std::cout << "telas: " << telas << ", campos decimais: " << total << '\n'
              << relato.join(QStringLiteral(", ")).toStdString() << std::endl;
    EXPECT_GT(total, 0);
}

} // namespace
} // namespace caravo::test

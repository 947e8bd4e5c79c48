#pragma once

// The program's database and main data module for the register screens' suites, with the
// helpers they share (values, keys, a logged user).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <memory>
#include <QTest>

#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "uBaseDados.h"
#include "uPopup.h"
#include "support/TelaTeste.h"
#include "support/TempDatabase.h"

namespace caravo::test {

class TesteCadastro : public TesteComBaseDados
{
protected:
    void SetUp() override
    {
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("Maria"));
        Sistema->SetEmpresa(1);
    }
    void TearDown() override { FecharToasts(); }

    static TCrvConexao& Con() { return BaseDados->DBConexao; }
    static QVariant Valor(const QString& sql, const QVariantHash& p = {}) { return ValorConsulta(BaseDados->DBConexao, sql, p); }
    static int Contar(const QString& sql, const QVariantHash& p = {}) { return Valor(sql, p).toInt(); }
    static void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(BaseDados->DBConexao, sql, p); }
    static void Tecla(QWidget* form, Qt::Key k) { TeclaFormulario(form, k); }
    // Gives a control the focus as a click would (its window made the active one first: a toast
    // shown meanwhile may have taken that).
    static void Focar(QWidget* w)
    {
        if (QApplication::activeWindow() != w->window())
            QApplication::setActiveWindow(w->window());
        w->setFocus();
    }
    // A register screen shown with the "Todos" tab.
    template <class T>
    static std::unique_ptr<T> Abrir()
    {
        auto f = std::make_unique<T>();
        MostrarAtiva(f.get());
        f->TabSet1->setCurrentIndex(2);
        f->Pesquisar();
        return f;
    }
    template <class T>
    static bool NaEdicao(T* f) { return f->PagePrincipal->currentWidget() == f->TabCadastro; }
    template <class T>
    static QString Campo(T* f, const char* c) { return f->QryCadastro->FieldByName(c).AsString(); }
    // Types into an edit as a user does (clearing it first).
    static void Digitar(QLineEdit* e, const QString& texto)
    {
        Focar(e);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, texto);
    }
    // Shows a window and makes it the active one, so focus moves as a user's would.
    static void MostrarAtiva(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w, 1000);
    }
};

} // namespace caravo::test

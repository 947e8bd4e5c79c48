#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "support/DialogAnswerer.h"
#include "support/InvariantesFiscais.h"
#include "support/TempDatabase.h"
#include "support/VigiaModal.h"
#include "uBaseDados.h"
#include "uPDV.h"

namespace caravo::test {

inline Currency M(const char* texto)
{
    return Currency::ParseXml(QString::fromLatin1(texto));
}

inline TQueryPtr Abrir(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q;
}

// A set-up statement: written as the owner of the document rows writes (a signed or closed sale
// refuses any other writer).
inline void Exec(const QString& sql, const QVariantHash& p = {})
{
    caravo::test::ExecComoDono(sql, p);
}

// A shop with one company, a fiscal terminal "PDV01" with its register open
// for user 1, and a few products (see SetUpTestSuite).
// The next search dialog (a lookup's F8, F12's order search), opened by `abrir`, answered as a
// person does: `valor` under the criterion `criterio`; `escolher` sees the rows listed, may move
// to one, and says whether to pick it (OK) or to leave (Cancel).
void Pesquisar(const QString& criterio, const QString& valor, const std::function<bool(TCrvQuery&)>& escolher,
               const std::function<void()>& abrir);

class PDVTest : public TesteComInvariantesFiscais
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The screen, shown, with the keyboard on its product field.
    TFrmPDV& Tela();
    // Keys to the control that has the focus (the screen previews them).
    void Tecla(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // Typed into the product field key by key, then Enter.
    void Vender(const QString& texto);
    // The screen with a new sale of two coffees (stock 50 -> 48); the sale's code.
    int VendaDeDoisCafes();
    void Digitar(const QString& texto);
    // Keys where a person's keyboard goes: the focused control of the active window, or that
    // window; a failure when no window has the keyboard. Capitals are typed with Shift.
    static void TeclaAtiva(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier);
    static void DigitarAtivo(const QString& texto);
    // The same with Caps Lock on: capitals come without Shift.
    static void DigitarAtivoCapsLock(const QString& texto);

    static Currency Estoque(const QString& referencia);
    static int VendaAberta(); // code of the terminal's open sale, 0 when none
    static int Linhas(int venda);
    static Currency Coluna(int venda, const char* coluna);
    static void DefinirTerminalFiscal(bool fiscal);
    // The register of user 1 on "PDV01" opened in the session's company (a set-up).
    static void AbrirCaixa();
    static void DefinirEstoqueNegativo(const QString& simNao);
    // The company's certificate as its PFX file and password (a fiscal sale needs one).
    static void CertificadoEmArquivo();

    std::unique_ptr<DialogAnswerer> respostas;
    std::unique_ptr<TFrmPDV> tela;
};

} // namespace caravo::test

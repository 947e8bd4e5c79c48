#include <gtest/gtest.h>
#include <initializer_list>
#include <functional>
#include <iostream>

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "App.SQL.h"
#include "Classe.Criptografia.h"
#include "FirebirdDatabase.h"
#include "PasseioTelas.h"
#include "support/AndarPasseio.h"
#include "support/TempDatabase.h"
#include "uBancos.h"
#include "uCadPadidoVenda.h"
#include "uPedidoVenda.h"

namespace caravo::test {
namespace {

// The same number in two texts ("2.50" read back for "2.5" typed).
bool Numeros(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    return okA && okB && x == y;
}

// Each walk makes its own database (a fresh copy of the model), so a seed replays alone.
class PasseioTelasTest : public ::testing::Test
{
protected:
    // CI's steps per seed: every menu entry is drawn a few times and each of the shop's roads at
    // least once, short enough for the sanitized build.
    static void Andar(unsigned semente) { AndarPasseio<PasseioTelas>(semente, 150); }
    void TearDown() override
    {
        if (qEnvironmentVariableIsSet("CARAVO_PASSEIO_DIARIO"))
            std::cout << "screens: " << PasseioTelas::TelasVistas().toStdString() << "\nsteps drawn: "
                      << PasseioTelas::Sorteadas().toStdString() << '\n';
    }
};

// CARAVO_PASSEIO_SEMENTE replays one seed in the first entry; CARAVO_PASSEIO_PASSOS walks longer.
// Both walk the shop as shops have it: partial rights, two terminals, SEFAZ answering.
TEST_F(PasseioTelasTest, Seed1)
{
    Andar(SementeDaPrimeira(1));
}
TEST_F(PasseioTelasTest, Seed2) { Andar(2); }

// Each of the shop's roads on its own, from a fresh shop, a few seeds each: none is refused, and
// each reaches what it means to do (read from the database or from the program's own answer).
TEST_F(PasseioTelasTest, ShopRoads)
{
    struct Estrada
    {
        const char* nome;
        // what shows the road got through, once over its seeds
        std::function<bool(const PasseioTelas&)> chegou;
    };
    const auto disse = [](const char* trecho) {
        return [trecho](const PasseioTelas& p) {
            return !p.Mensagens().filter(QString::fromUtf8(trecho)).isEmpty();
        };
    };
    const auto viu = [](const char* tela) {
        return [tela](const PasseioTelas&) { return PasseioTelas::TelasVistas().contains(QString::fromLatin1(tela) + u' '); };
    };
    const auto banco = [](const PasseioTelas&) {
        return ValorSql(QStringLiteral("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO")).toInt() > 0;
    };
    // every row the road saved holds what was typed into it (read apart, by SQL), and at least
    // `linhas` rows were saved
    const auto gravado = [](const char* tabela, const char* chave, int linhas) {
        return [=](const PasseioTelas& p) {
            const QString prefixo = QString::fromLatin1(tabela) + u':';
            const auto digitados = p.Digitados();
            int n = 0;
            bool iguais = true;
            for (auto linha = digitados.begin(); linha != digitados.end(); ++linha) {
                if (!linha.key().startsWith(prefixo))
                    continue;
                ++n;
                const QString qual = linha.key().mid(prefixo.size());
                for (auto c = linha->begin(); c != linha->end(); ++c) {
                    const QString v = ValorSql(QStringLiteral("SELECT %1 FROM %2 WHERE TRIM(CAST(%3 AS VARCHAR(60))) = :K")
                                                   .arg(c.key(), QString::fromLatin1(tabela), QString::fromLatin1(chave)),
                                               {{"K", qual}})
                                          .toString()
                                          .trimmed();
                    const bool igual = c.key() == u"SENHA" ? TCriptografia::VerificarSenha(c.value(), v)
                                                           : v == c.value() || Numeros(v, c.value());
                    EXPECT_TRUE(igual) << linha.key().toStdString() << ' ' << c.key().toStdString() << ": typed \""
                                       << c.value().toStdString() << "\", saved \"" << v.toStdString() << '"';
                    iguais = iguais && igual;
                }
            }
            return iguais && n >= linhas;
        };
    };
    const QList<Estrada> estradas = {
        {"pagar-banco", banco},
        {"receber-banco", banco},
        {"estorno-parcial", disse("foi reaberto")},
        // the order's first item no longer as the set-up wrote it (3 x 10,00)
        {"pedido-grade",
         [](const PasseioTelas&) {
             return ValorSql(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE QTDE <> 3 OR VLR_UNIT <> 10")).toInt() > 0;
         }},
        {"recalcular", disse("Recalculo efetuado")},
        {"terminais", gravado("CONFIG_TERMINAIS", "NOME", 2)},
        {"usuarios-empresa-2", gravado("CAD_USUARIO", "USERNAME", 2)},
        {"forma-pagamento", gravado("CAD_FORMAPAGTO", "CODIGO", 1)},
        // the windows a person reaches only through others: acted on
        {"nfe", viu("TFrmCadNFe")},
        {"pdv-pagamento", viu("TFrmPgtoPDV")},
        {"sintegra", viu("TFrmSintegra")},
    };
    for (const Estrada& e : estradas) {
        SCOPED_TRACE(e.nome);
        bool chegou = false;
        for (unsigned semente = 1; semente <= 2; ++semente) {
            PasseioTelas passeio(semente, PasseioTelas::kSoUmUsuario);
            const QString road = QString::fromLatin1(e.nome);
            const QStringList v = passeio.Percorrer({road, road, road, road});
            EXPECT_TRUE(v.isEmpty()) << "seed " << semente << ":\n  " << v.join(QStringLiteral("\n  ")).toStdString()
                                     << "\nsteps:\n" << passeio.Diario().join(u'\n').toStdString();
            chegou = chegou || e.chegou(passeio);
        }
        EXPECT_TRUE(chegou) << "the road never got through in two seeds";
    }
}

// Seeds of the long run that found a fault, walked to the step that showed it: 142024, a term typed
// in a new payment form's grid (Insert left "O campo CODIGO é obrigatório." to the event loop);
// 143006, 99999999 labels of each flagged product asked at once (the screen wrote rows until the
// engine dropped the connection), and at its step 116 "7,777" typed into a price table's percentage
// then "Gerar Tabela", which saved the field's last good value (7,77) while the screen showed the
// refused text; 144017, the users screen left in an edit when the company changed (the walk now
// changes it as the program does), and at its step 114 "Bloquear Tudo" on the walk's own user,
// refused by the database halfway. On the shop as shops have it: 5018, a date typed into the price
// table's group and "Gerar Tabela" (the same save of a refused field); 16043, a payment form saved
// with nothing changed after another terminal deleted it, taken as saved; 19006, at its step 332 a
// row of the users screen's rights grid left after its row was written anew elsewhere (the save's
// refusal escaped the grid).
TEST_F(PasseioTelasTest, FoundSeeds)
{
    const struct
    {
        unsigned semente;
        int passos;
        PasseioTelas::Loja loja;
    } achadas[] = {{142024, 68, PasseioTelas::kSoUmUsuario},
                   {143006, 120, PasseioTelas::kSoUmUsuario},
                   {144017, 192, PasseioTelas::kSoUmUsuario},
                   {5018, 118, PasseioTelas::Loja{}},
                   {16037, 34, PasseioTelas::Loja{}},
                   {16043, 102, PasseioTelas::Loja{}},
                   {17017, 262, PasseioTelas::Loja{}},
                   {19006, 332, PasseioTelas::Loja{}}};
    for (const auto& a : achadas) {
        SCOPED_TRACE(a.semente);
        AndarPasseio<PasseioTelas>(a.semente, a.passos, a.loja);
    }
}

// What the walk found, each as the actions that show it.

// A new order's delivery date typed as "0" (refused by the field, its warning due when the field is
// left) and the window left (Esc, or closed) with the field still holding the focus, or after the
// date typed next: freeing the window took the focus from the field, whose warning then searched
// for the field's caption among children the freeing was taking out, and the process died (found
// by seed 117 of the long run, its 200th step). Every combination of Esc or closed, the window
// active or not, the next field typed or not.
TEST_F(PasseioTelasTest, RefusedFieldWhenTheWindowGoes)
{
    for (int modo = 0; modo < 8; ++modo) {
        const bool esc = modo & 1, ativa = modo & 2, tab = modo & 4;
        SCOPED_TRACE(QStringLiteral("%1, %2, %3").arg(esc ? "Esc" : "closed", ativa ? "active" : "inactive",
                                                     tab ? "next field typed" : "field kept").toStdString());
        PasseioTelas passeio(117, PasseioTelas::kSoUmUsuario); // the shop, its answers and watch
        TFrmPedidoVendas lista;
        lista.show();
        passeio.Roteiro(QStringLiteral("TFrmCadPedidoVenda"), [&](QWidget* w) {
            auto* f = qobject_cast<TFrmCadPedidoVenda*>(w);
            auto* entrega = f ? f->findChild<QLineEdit*>(QStringLiteral("edtDATA_ENTREGA")) : nullptr;
            auto* data = f ? f->findChild<QLineEdit*>(QStringLiteral("edtDATA")) : nullptr;
            ASSERT_TRUE(entrega && data);
            if (ativa) {
                f->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(f));
            }
            QTest::keyClick(f, Qt::Key_F12);
            entrega->setFocus();
            entrega->selectAll();
            QTest::keyClick(entrega, Qt::Key_Backspace);
            QTest::keyClicks(entrega, QStringLiteral("0"));
            if (tab) {
                QTest::keyClick(entrega, Qt::Key_Tab);
                data->setFocus();
                data->selectAll();
                QTest::keyClick(data, Qt::Key_Backspace);
                QTest::keyClicks(data, QStringLiteral("01/01/2030"));
                QTest::keyClick(data, Qt::Key_Return);
            }
            if (esc)
                QTest::keyClick(f, Qt::Key_Escape);
            else
                f->reject();
        });
        lista.Novo();
        QApplication::processEvents();
        const QStringList v = passeio.Conferir();
        EXPECT_TRUE(v.isEmpty()) << v.join(u'\n').toStdString();
    }
}

// A refusal is judged by its kind, whatever the words the screen then shows (or none, when the
// caller swallows it): the act guard's exception and a failure the program has no message for are
// violations; a duplicate key the program tells in Portuguese is the person's input.
TEST_F(PasseioTelasTest, ARefusalIsJudgedByItsKind)
{
    PasseioTelas passeio(5, PasseioTelas::kSoUmUsuario);
    const struct
    {
        const char* sql;
        const char* violacao; // what the violation names, or none
    } casos[] = {
        {"UPDATE FIN_CTAPAGAR SET VALOR_SALDO = 0", "E_FORA_DO_ATO"}, // a write outside any act
        {"EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN X = CAST('x' AS INTEGER); END", "SQLCODE"}, // no message of the program's
        {nullptr, ""}, // a duplicate key, written as a set-up
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.sql ? c.sql : "duplicate key");
        try {
            if (c.sql) {
                TQueryPtr q = CriarQuery();
                q->SetSQL(QString::fromUtf8(c.sql));
                q->ExecSQL();
            } else {
                ExecComoDono(QStringLiteral("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (4, 'X', 'FPDINHEIRO')"));
            }
        } catch (const EDatabaseError&) {
        }
        const QStringList v = passeio.Conferir();
        if (*c.violacao) {
            ASSERT_EQ(v.size(), 1) << v.join(u'\n').toStdString();
            EXPECT_TRUE(v[0].contains(QString::fromLatin1(c.violacao))) << v[0].toStdString();
        } else {
            EXPECT_TRUE(v.isEmpty()) << v.join(u'\n').toStdString();
        }
    }
}

// What a register screen posted is read back apart: a row the database changed or dropped after
// the screen said it was saved is a violation; the row as typed is none.
TEST_F(PasseioTelasTest, ASaveIsReadBackApart)
{
    const struct
    {
        const char* gatilho; // what the database does with the row (a fixture's trigger)
        const char* violacao;
    } casos[] = {
        {nullptr, ""},
        {"ACTIVE BEFORE INSERT POSITION 90 AS BEGIN NEW.NOME = 'OUTRO BANCO'; END", "CAD_BANCOS.NOME"},
        {"ACTIVE AFTER INSERT POSITION 90 AS BEGIN DELETE FROM CAD_BANCOS WHERE CODIGO = NEW.CODIGO; END", "não tem a linha"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.gatilho ? c.gatilho : "as typed");
        PasseioTelas passeio(5, PasseioTelas::kSoUmUsuario);
        if (c.gatilho)
            ExecComoDono(QStringLiteral("CREATE TRIGGER CAD_BANCOS_DO_TESTE FOR CAD_BANCOS ") + QString::fromUtf8(c.gatilho));
        TFrmBancos f;
        f.show();
        f.btnNovo->click();
        ASSERT_EQ(f.PagePrincipal->currentWidget(), f.TabCadastro);
        for (auto [campo, texto] : {std::pair{f.edtCodigo, "77"}, {f.edtNome, "BANCO DA PRACA"}}) {
            passeio.Tocou(campo);
            campo->setFocus();
            QTest::keyClicks(campo, QString::fromLatin1(texto));
        }
        f.btnSalvar->click();
        EXPECT_EQ(f.PagePrincipal->currentWidget(), f.TabPesquisa) << "the screen did not save";
        const QStringList v = passeio.Conferir();
        EXPECT_EQ(passeio.SalvosConferidos(), 1);
        if (*c.violacao) {
            ASSERT_EQ(v.size(), 1) << v.join(u'\n').toStdString();
            EXPECT_TRUE(v[0].contains(QString::fromUtf8(c.violacao))) << v[0].toStdString();
        } else {
            EXPECT_TRUE(v.isEmpty()) << v.join(u'\n').toStdString();
        }
    }
}

} // namespace
} // namespace caravo::test

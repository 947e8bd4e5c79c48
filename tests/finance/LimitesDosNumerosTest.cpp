#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "LimitesDosNumeros.h"
#include "NumeroDigitado.h"
#include "support/DialogAnswerer.h"
#include "support/LimitesTeste.h"
#include "support/TempDatabase.h"

using caravo::test::DialogAnswerer;
using caravo::test::TesteComBaseDados;

namespace {

class LimitesDigitados : public TesteComBaseDados
{
};

Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// Every field of the table of bounds, typed as a person types it in a field bound to its column:
// each bound is taken, one step past it is refused with a message naming the field and its range,
// and so are more decimals than the field keeps. The field keeps the last value it took.
TEST_F(LimitesDigitados, CadaCampoTomaSeuLimiteERecusaOPassoAlem)
{
    for (const TLimiteNumero& l : LimitesDosNumeros()) {
        const QString nome = QStringLiteral("%1.%2").arg(QLatin1String(l.Tabela), QLatin1String(l.Coluna));
        SCOPED_TRACE(nome.toStdString());
        TCrvQuery q(ConexaoPrincipal());
        q.SetSQL(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(QLatin1String(l.Tabela)));
        q.Open();
        q.Insert();
        QWidget janela;
        auto* form = new QFormLayout(&janela);
        auto* edit = new QLineEdit(&janela);
        auto* rotulo = new QLabel(QStringLiteral("Campo Teste:"), &janela);
        rotulo->setBuddy(edit);
        form->addRow(rotulo, edit);
        TDBVinculo* v = TDBVinculo::Ligar(edit, &q, QLatin1String(l.Coluna));
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(LimiteDoCampo(q.FieldByName(QLatin1String(l.Coluna)).Origin(), QLatin1String(l.Coluna)), &l)
            << "the column is known by the table it comes from";
        const Currency passo = Currency::ParseXml(l.Casas == 0 ? QStringLiteral("1") : QStringLiteral("0.") + QString(l.Casas - 1, u'0') + u'1');
        QList<Currency> aceitos, recusados;
        for (const auto& [valor, toma] : caravo::test::CasosDoLimite(l))
            (toma ? aceitos : recusados) << valor;
        auto digitar = [&](const QString& t) {
            edit->setText(t);
            emit edit->textEdited(t);
        };
        for (const Currency& a : aceitos) {
            digitar(TextoNumeroDigitavel(a));
            EXPECT_FALSE(v->TemRecusado()) << TextoNumeroDigitavel(a).toStdString();
            EXPECT_EQ(q.FieldByName(QLatin1String(l.Coluna)).AsCurrency(), a);
        }
        const Currency bom = aceitos.last();
        // one decimal more than the field keeps, above the lower bound
        const Currency fino = (l.Minimo ? M(l.Minimo) : Currency()) + passo + passo / 10;
        if (l.Casas < 4) // four decimals are all any field keeps
            recusados << fino;
        for (const Currency& r : recusados) {
            const QString t = TextoNumeroDigitavel(r);
            digitar(t);
            EXPECT_TRUE(v->TemRecusado()) << t.toStdString();
            EXPECT_EQ(q.FieldByName(QLatin1String(l.Coluna)).AsCurrency(), bom) << t.toStdString();
            DialogAnswerer respostas;
            EXPECT_FALSE(TDBVinculo::ConfirmarDigitados(&janela)) << t.toStdString();
            const QString aviso = respostas.Ultimo().Texto;
            EXPECT_TRUE(aviso.contains(QStringLiteral("Campo Teste"))) << aviso.toStdString();
            if (r != fino)
                EXPECT_TRUE(aviso.contains(FaixaDoLimite(l))) << aviso.toStdString();
            digitar(TextoNumeroDigitavel(bom));
        }
        q.Cancel();
    }
}

// The table in docs/ names every field the program holds to a bound.
TEST(TabelaDosLimites, DocumentadaCampoACampo)
{
    QFile f(QStringLiteral(CARAVO_SOURCE_DIR "/docs/limites-dos-numeros.md"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString doc = QString::fromUtf8(f.readAll());
    for (const TLimiteNumero& l : LimitesDosNumeros()) {
        const QString linha = QStringLiteral("| `%1` | `%2` | %3 |")
                                  .arg(QLatin1String(l.Tabela), QLatin1String(l.Coluna), FaixaDoLimite(l));
        EXPECT_TRUE(doc.contains(linha)) << linha.toStdString();
    }
}

} // namespace

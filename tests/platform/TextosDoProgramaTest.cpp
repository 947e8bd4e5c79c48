#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace {

// Texts once shown to the shop with a typo, mended since: none may come back in any source of the
// program (its messages, captions and queries all live there).
TEST(TextosDoPrograma, ErrosDeDigitacaoCorrigidosNaoVoltam)
{
    const char* const erros[] = {
        "ANTENÇÃO", "Confirmar Comprar", "Confirma o a baixa", "caixa abero",
        "pertido", "Verique", "Messes", "Palno de Contas",
    };
    const QString pasta = caravo::test::PastaFontes() + QStringLiteral("/src");
    int arquivos = 0;
    QStringList achados;
    QDirIterator it(pasta, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"), QStringLiteral("*.sql")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString caminho = it.next();
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << caminho.toStdString();
        const QString texto = QString::fromUtf8(f.readAll());
        ++arquivos;
        for (const char* erro : erros)
            if (texto.contains(QString::fromUtf8(erro), Qt::CaseInsensitive))
                achados << caminho.mid(pasta.size() + 1) + QStringLiteral(": ") + QString::fromUtf8(erro);
    }
    EXPECT_GT(arquivos, 100) << pasta.toStdString();
    EXPECT_TRUE(achados.isEmpty()) << achados.join(u'\n').toStdString();
}

} // namespace

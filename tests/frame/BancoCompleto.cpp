/*
 * Builds a model database on the first call and answers later calls with a file copy of it.
 */
#include "BancoCompleto.h"

#include <QFile>

#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "uAtualizaBanco.h"

namespace caravo::test {

void CopiarBancoCompleto(const QString& destino)
{
    static QString modelo;
    if (modelo.isEmpty()) {
        const QString arquivo = NovaPastaTemporaria(QStringLiteral("completo")) + QStringLiteral("/modelo.fdb");
        CriarBancoCaravoAtual(arquivo);
        ConcederPapelDeTeste(arquivo); // the tests' set-ups pass the guards
        modelo = arquivo;
    }
    // QFile::copy refuses to overwrite, so a leftover destino would make it fail and throw.
    QFile::remove(destino);
    if (!QFile::copy(modelo, destino))
        throw std::runtime_error("copy of the model database failed");
    QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace caravo::test

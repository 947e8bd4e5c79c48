// Setup step of a ctest run: writes the program's model database that the suites copy.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "support/TempDatabase.h"
#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s ARQUIVO\n", argv[0]);
        return 2;
    }
    caravo::test::PrepararAmbienteTeste();
    const QString destino = QString::fromLocal8Bit(argv[1]);
    const QString temporario = destino + QStringLiteral(".novo");
    try {
        QFile::remove(temporario);
        caravo::test::CriarBancoModelo(temporario);
        // the suites never see a half-written model
        QFile::remove(destino);
        if (!QFile::rename(temporario, destino))
            throw std::runtime_error("rename failed");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "modelo: %s\n", e.what());
        return 1;
    }
    return 0;
}

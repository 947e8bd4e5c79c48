#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "CaravoRoot.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    GarantirPastaCaravo(QStringLiteral("C:\\Caravo\\Binarios\\"));
    QMainWindow janela;
    janela.setWindowTitle(QStringLiteral("Caravo"));
    janela.setCentralWidget(new QLabel(QStringLiteral("Caravo")));
    janela.resize(1024, 700);
    janela.show();
    return app.exec();
}

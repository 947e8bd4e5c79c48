#include <QApplication>

#include "App.Mensagens.h"
#include "uPrincipal.h"
#include "uSplash.h"

// Every screen unit registers its form class by name here, so the menus and the form
// catalogue find them.
static void RegistrarClassesDoPrograma()
{
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // the program ends only through its own exits
    RegistrarClassesDoPrograma();

    CriarSplash();
    auto* principal = new TFrmPrincipal(); // runs the first half of the start-up
    ProcessarMensagensPendentes();
    int codigo = 0;
    if (!principal->Encerrado()) {
        principal->showMaximized(); // the second half: folders, first company, login
        if (!principal->Encerrado())
            codigo = app.exec();
    }
    if (principal->Encerrado())
        codigo = principal->CodigoSaida();
    delete principal;
    FecharSplash();
    return codigo;
}

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QWidget>
#if __has_include("DialogServiceWidgets.h")
#include "DialogServiceWidgets.h"
#define CARAVO_DIALOGOS_WIDGETS 1
#endif
#ifdef CARAVO_TESTE_APLICACAO
#include "Aplicacao.h" // a suite that runs the screens as the program delivers their events
#endif
#else
#include <QCoreApplication>
#endif
#include <gtest/gtest.h>

#include "support/TestEnv.h"

// Compiled into each suite: suites without widgets get a plain core application.
int main(int argc, char** argv)
{
    // No test may reach a real host: every proxy-aware client goes to a closed local port,
    // except for loopback.
    for (const char* nome : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        qputenv(nome, "http://127.0.0.1:9");
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
#ifdef QT_WIDGETS_LIB
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef CARAVO_TESTE_APLICACAO
    TAplicacao app(argc, argv);
#else
    QApplication app(argc, argv);
#endif
#ifdef CARAVO_DIALOGOS_WIDGETS
    InstalarDialogosWidgets();
#endif
#else
    QCoreApplication app(argc, argv);
#endif
    caravo::test::PrepararAmbienteTeste();
    ::testing::InitGoogleTest(&argc, argv);
    caravo::test::VigiarPerguntasNoAto();
    const int rc = RUN_ALL_TESTS();
#ifdef QT_WIDGETS_LIB
    // a notice still shown when the last test ends closes as its timer would have closed it
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("TPopupNotification"))
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#endif
    return rc;
}

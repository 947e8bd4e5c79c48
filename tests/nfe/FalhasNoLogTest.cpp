/*
 * Provokes three failures that put a message box before a person and checks that each one also
 * reaches the error log. A table pairs a name with a function that causes the failure. One loop
 * deletes the log, runs the function while a DialogAnswerer handles the boxes, then searches the
 * log for the start of the last box's text. Deleting the log for each case keeps an earlier entry
 * from satisfying a later check.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "Classe.ClienteFinanceiro.h"
#include "Classe.LogError.h"
#include "FirebirdDatabase.h"
#include "support/DialogAnswerer.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "uBaseDados.h"
#include "uPDVPrint.h"
#include "uPrincipal.h"

// A failure a person is shown is in the error log too, whichever screen shows it: support reads
// the log, not the person's memory of a box.

namespace {

QString LerLog()
{
    QFile f(GetLogError().LogFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class FalhasNoLog : public caravo::test::TesteComBaseDados
{
};

struct Caso
{
    const char* lugar;
    std::function<void()> provocar;
};

TEST_F(FalhasNoLog, OQueAPessoaVeFicaNoLog)
{
    const Caso casos[] = {
        {"painel financeiro do cliente",
         [] {
             // Nothing here opens this connection, so the credit limit has no database to come
             // from.
             TCrvConexao fechada;
             TClienteFinanceiro(&fechada, 7).ObterLimiteCredito();
         }},
        {"comprovante não impresso",
         [] {
             // the terminal's printer is a file in a folder that does not exist
             BaseDados->CriaTerminal();
             caravo::test::ExecComoDono(
                 QStringLiteral("UPDATE CONFIG_TERMINAIS SET MODELOESCPOS = 'ppEscPosEpson', PORTAESCPOS = :P WHERE NOME = :N"),
                 {{QStringLiteral("P"), caravo::test::NovaPastaTemporaria() + QStringLiteral("/nao/existe/pdv.prn")},
                  {QStringLiteral("N"), BaseDados->NomeTerminal}});
             // The update went straight to the table; reopening the dataset makes it read the new
             // printer settings.
             BaseDados->QryTerminal->Close();
             BaseDados->QryTerminal->Open();
             // Queued before the call because the preview is modal: the timer fires inside its
             // event loop, sends Ctrl+P to print, then Escape so that ImprimirRelatorioPDV can
             // return.
             QTimer::singleShot(0, [] {
                 auto* f = qobject_cast<TFrmPDVPrint*>(QApplication::activeModalWidget());
                 ASSERT_NE(f, nullptr);
                 QTest::keyClick(f->RichEditPreview, Qt::Key_P, Qt::ControlModifier);
                 QTest::keyClick(f->RichEditPreview, Qt::Key_Escape);
             });
             ImprimirRelatorioPDV({QStringLiteral("ABC")});
         }},
        {"tela que não abre",
         [] {
             TFrmPrincipal principal(nullptr, false);
             principal.AbrirFormularioModal(QStringLiteral("TFrmQueNaoExiste"), QStringLiteral("Tela"));
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.lugar);
        QFile::remove(GetLogError().LogFile());
        caravo::test::DialogAnswerer respostas;
        c.provocar();
        ASSERT_GE(respostas.Quantidade(), 1);
        const QString mostrada = respostas.Ultimo().Texto;
        // the box's own words (without the line breaks the log joins)
        const QString trecho = mostrada.section(QLatin1Char('\r'), 0, 0).left(60);
        // Any log contains an empty string, so an empty excerpt would make the check below pass on
        // nothing.
        ASSERT_FALSE(trecho.isEmpty());
        const QString log = LerLog();
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR")) && log.contains(trecho))
            << "mostrada: " << mostrada.toStdString() << "\nlog: " << log.toStdString();
    }
}

} // namespace

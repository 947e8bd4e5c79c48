// The process's end after the program's loop: nothing written is lost, and a connection still open
// keeps the ordinary end (its detach is never skipped).

#include <QThread>
#include <QThreadPool>
#include <cstdio>
#include <gtest/gtest.h>

#include "Programa.h"
#include "support/TempDatabase.h"

#if !defined(__SANITIZE_ADDRESS__)
TEST(EncerrarProcesso, TerminaComOCodigoDepoisDoQueEstavaPendente)
{
    // a fresh process for the child: forking this one, with the threads earlier tests left
    // running (the web engine's, the pools'), can leave the child blocked on a lock one of them held
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // what sits in a stream's buffer and what a task of the global pool still writes
            static char buffer[512];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::fputs("linha no buffer;", stderr);
            QThreadPool::globalInstance()->start([] {
                QThread::msleep(300);
                std::fputs("tarefa terminada;", stderr);
            });
            EncerrarProcesso(3);
            std::fputs("voltou;", stderr);
            std::fflush(stderr);
            std::_Exit(9);
        },
        ::testing::ExitedWithCode(3), "linha no buffer;tarefa terminada;$");
}
#endif

TEST(EncerrarProcesso, VoltaComUmaConexaoAbertaAoBanco)
{
    caravo::test::TempDatabase banco;
    ASSERT_TRUE(banco.Conexao().Connected());
    EncerrarProcesso(3); // ending here would end the suite with code 3
    EXPECT_TRUE(banco.Conexao().Connected());
}

/*
 * Checks that simultaneous processes lose, repeat or skip nothing, by comparing what each one
 * printed with what the database holds afterwards. A helper seeds a temporary database, releases
 * it, launches the terminal program several times and collects its output lines. Final values are
 * then read over a fresh connection through the same server. Where no server is available the
 * tests are skipped, and under CI they are also marked as failed.
 */
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <set>

#include "CrvQuery.h"
#include "support/TempDatabase.h"

// Several terminals as separate processes through the Firebird server, each
// taking numbers or selling one product with no retry of its own: every call
// must succeed, as a cashier would expect.

namespace {

using caravo::test::ServidorFirebirdDisponivel;
using caravo::test::TempDatabase;

// Preparar must return true before Rodar or Valor is called: both use the server credentials and
// dereference banco, which stays null when there is no server.
struct Terminais
{
    QString servidor, senha;
    std::unique_ptr<TempDatabase> banco;

    bool Preparar()
    {
        if (!ServidorFirebirdDisponivel(&servidor, &senha))
            return false;
        banco = std::make_unique<TempDatabase>();
        TCrvConexao& c = banco->Conexao();
        // The sequence starts at 500, so the first number handed out is 501.
        caravo::test::ExecComoDono(c, "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, END_UF, NFCE_SEQUENCIA) VALUES (1, 'L', 'PR', 500)");
        caravo::test::ExecComoDono(c, "INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
                  "VALUES ('22021000', '', 10, 20, 18, 2)");
        caravo::test::ExecComoDono(c, "INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, ESTOQUESALDO, "
                  "ID_NCM, EXTIPI, ID_CST_ORIGEM, PROMOCAO) VALUES (1, 1, 'REF1', 'Refrigerante', 'UN', 10, 100000, "
                  "'22021000', '', 0, 'NAO')");
        banco->Fechar(); // the server opens the file from here on
        return true;
    }

    // Runs `n` terminals at once; the lines each printed, or a failure naming the terminal.
    std::vector<QStringList> Rodar(const char* operacao, int n, int porTerminal)
    {
        // QProcess can be neither copied nor moved, so the vector holds pointers and may grow
        // freely.
        std::vector<std::unique_ptr<QProcess>> processos;
        // Every process is started before the first wait below; waiting inside this loop would run
        // them one after another and test no concurrency.
        for (int t = 0; t < n; ++t) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral(CARAVO_TERMINAL_TESTE),
                     {QString::fromLatin1(operacao), servidor, QStringLiteral("3050"), senha, banco->Arquivo(),
                      QString::number(porTerminal), QString::number(t)});
            processos.push_back(std::move(p));
        }
        std::vector<QStringList> saidas;
        for (int t = 0; t < n; ++t) {
            QProcess& p = *processos[t];
            // The limit is ten minutes for each wait. A failed expectation doesn't stop the loop,
            // so the other terminals are still collected and reported.
            EXPECT_TRUE(p.waitForFinished(600000)) << "terminal " << t;
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 0) << "terminal " << t << ": " << p.readAllStandardError().toStdString();
            // Skipping empty parts drops the piece after the last newline: "501\n502\n" gives two
            // lines, not three.
            saidas.push_back(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts));
        }
        return saidas;
    }

    // Returns the first column of the query's first row. Each call opens its own connection, so it
    // reads what the terminals committed.
    QVariant Valor(const QString& sql)
    {
        TCrvConexao c;
        c.Params.Definir(servidor, banco->Arquivo(), QStringLiteral("SYSDBA"), senha, 0);
        c.Open();
        TCrvQuery q(&c);
        q.SetSQL(sql);
        q.Open();
        return q.Fields(0).Value();
    }
};

// Returns true in either case so that the caller's condition goes on to GTEST_SKIP; the failure
// added under CI still stands.
bool SemServidor()
{
    // under CI the server is part of the set-up: its absence is a failure
    if (qEnvironmentVariable("CI") == u"true")
        ADD_FAILURE() << "Servidor Firebird ausente em 127.0.0.1:3050.";
    return true;
}

TEST(TerminaisConcorrentes, NumbersFromSeparateProcessesAreDistinctAndGapFree)
{
    for (const int n : {8, 32}) {
        SCOPED_TRACE(n);
        // Built inside the loop, so each round has a new database and counts from 500 again.
        Terminais t;
        if (!t.Preparar() && SemServidor())
            GTEST_SKIP() << "sem servidor Firebird";
        constexpr int kPorTerminal = 50;
        std::set<int> todos;
        int total = 0;
        for (const QStringList& s : t.Rodar("numeros", n, kPorTerminal)) {
            EXPECT_EQ(s.size(), kPorTerminal);
            for (const QString& linha : s) {
                todos.insert(linha.toInt());
                ++total;
            }
        }
        // Fatal on purpose: with no output the set would be empty, and dereferencing begin() below
        // would be undefined.
        ASSERT_EQ(total, n * kPorTerminal);
        EXPECT_EQ(todos.size(), static_cast<size_t>(total)); // distinct
        EXPECT_EQ(*todos.begin(), 501);                       // from the next one, without gaps
        // With 8 terminals, 400 distinct numbers between 501 and 900 leave no room for a gap; with
        // 32, 1600 numbers run from 501 to 2100.
        EXPECT_EQ(*todos.rbegin(), 500 + total);
        EXPECT_EQ(t.Valor("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 500 + total);
    }
}

TEST(TerminaisConcorrentes, StockOfOneProductSoldFromSeparateProcesses)
{
    Terminais t;
    if (!t.Preparar() && SemServidor())
        GTEST_SKIP() << "sem servidor Firebird";
    constexpr int kTerminais = 8;
    constexpr int kPorTerminal = 50;
    qint64 vendido = 0;
    for (const QStringList& s : t.Rodar("estoque", kTerminais, kPorTerminal)) {
        EXPECT_EQ(s.size(), kPorTerminal);
        for (const QString& linha : s)
            vendido += linha.toInt();
    }
    // The quantities printed by the terminals must match both the items recorded and the drop in
    // stock, so an update lost on either side shows up. The row count of 8 * 50 = 400 expects one
    // item per call.
    EXPECT_EQ(t.Valor("SELECT CAST(SUM(QUANTIDADE) AS BIGINT) FROM VENDAS_ITENS WHERE ID_PRODUTO = 1").toLongLong(), vendido);
    EXPECT_EQ(t.Valor("SELECT COUNT(*) FROM VENDAS_ITENS").toInt(), kTerminais * kPorTerminal);
    EXPECT_EQ(t.Valor("SELECT CAST(ESTOQUESALDO AS BIGINT) FROM CAD_PRODUTOS WHERE CODIGO = 1").toLongLong(), 100000 - vendido);
}

} // namespace

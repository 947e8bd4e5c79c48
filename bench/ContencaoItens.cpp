// Item entry under contention: N terminals, each a separate process with its own connection
// through a Firebird server on loopback, add items of the same product to their own open sale
// through the sale screen's item-entry routine (LancarItemVenda), as fast as they can (the worst
// case). Every item's time is recorded; an item the routine gave up on is counted as refused.
// Afterwards the database is checked: stock exactly the start less what was sold, one line per
// item sold and no line twice, each sale's totals holding its lines.
// Targets: 8 terminals p99 <= 300 ms and worst <= 1 s; 32 terminals worst <= 5 s; 0 refused.
//
//   bench_contencao_itens [TERMINAIS [ITENS]]     e.g. bench_contencao_itens 8,16,32 200
//
// Uses the server on 127.0.0.1:3050 when one answers (CARAVO_FB_PASSWORD, as the tests);
// otherwise starts one with scripts/firebird-server.sh and stops it at the end.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "support/TempDatabase.h"
#include "uPDV.h"

namespace {

constexpr int kProduto = 1;
constexpr int kVendaBase = 1000;
const Currency kEstoqueInicial(1000000);

// Quantity of a terminal's item i (1, 2 or 3), as the terminal and the check both count it.
int Quantidade(int i) { return 1 + i % 3; }

QString P(const char* n) { return QString::fromLatin1(n); }

// --- one terminal (child process) ------------------------------------------------------------

// Connects, says "pronto", waits for a line on stdin, then adds ITENS items and prints, per item,
// "L <microseconds>" or "R <microseconds> <reason>", and at the end "T <microseconds>" for them all.
int Terminal(const QStringList& a)
{
    const QString servidor = a[2], senha = a[3], banco = a[4];
    const int terminal = a[5].toInt(), itens = a[6].toInt();
    const int venda = kVendaBase + terminal;
    CriarObjetosGlobais();
    TCrvConexao c;
    c.Params.Definir(servidor, banco, QStringLiteral("SYSDBA"), senha, 3050);
    c.Open();
    ConexaoGlobal = &c;
    Sistema->SetEmpresa(1);
    std::printf("pronto\n");
    std::fflush(stdout);
    char linha[16];
    if (!std::fgets(linha, sizeof linha, stdin))
        return 1;
    QElapsedTimer total;
    total.start();
    for (int i = 1; i <= itens; ++i) {
        // the product row read for each code typed, before the unit, as the screen does
        TCrvQuery produto(&c);
        produto.SetSQL(QStringLiteral("SELECT * FROM CAD_PRODUTOS WHERE REFERENCIA=:CBARRA AND EMPRESA=:EMPRESA"));
        produto.ParamByName(P("CBARRA")).SetAsString(QStringLiteral("7891000100103"));
        produto.ParamByName(P("EMPRESA")).SetAsInteger(1);
        produto.Open();
        QElapsedTimer relogio;
        relogio.start();
        QString recusa;
        try {
            if (!LancarItemVenda(venda, i, Currency(Quantidade(i)), produto, Currency(), true))
                recusa = QStringLiteral("sem saldo");
        } catch (const EDatabaseError& e) {
            recusa = e.Mensagem() + QStringLiteral(" | ") + e.Detalhe();
        }
        const qint64 us = relogio.nsecsElapsed() / 1000;
        if (recusa.isEmpty())
            std::printf("L %lld\n", static_cast<long long>(us));
        else
            std::printf("R %lld %s\n", static_cast<long long>(us), qPrintable(recusa.simplified()));
    }
    std::printf("T %lld\n", static_cast<long long>(total.nsecsElapsed() / 1000));
    std::fflush(stdout);
    c.Close();
    return 0;
}

// --- the run (parent) ------------------------------------------------------------------------

void Exec(TCrvConexao& c, const QString& sql, const QVariantHash& p = {}) { c.ExecSQL(sql, p); }

// Company, the product with its tax rows, one open sale per terminal.
void Preparar(TCrvConexao& c, int terminais)
{
    Exec(c, "DELETE FROM CONFIG_EMPRESAS");
    Exec(c, "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, END_UF, REGIME_TRIB, NFCE_SEQUENCIA) "
            "VALUES (1, 'LOJA', 'LOJA', 'PR', 1, 1)");
    Exec(c, "INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
            "VALUES ('22021000', '', 10, 20, 18, 2)");
    Exec(c, "INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'Bebidas')");
    Exec(c, "INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
            "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO, ALIQ_ICMS, CFOP_DENTRO_ESTADO) VALUES (:C, 1, '7891000100103', "
            "'REFRIGERANTE 2L', 'UN', 8.99, 5.1, :E, '22021000', '', 0, 'NAO', 'SIM', 18, 5102)",
         {{P("C"), kProduto}, {P("E"), ValorParametro(kEstoqueInicial)}});
    for (int k = 1; k <= terminais; ++k)
        Exec(c, "INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, NOME_TERMINAL, QTDE_PRODUTOS, VALOR_PRODUTOS, TOTAL_NF) "
                "VALUES (:V, 1, 'ABERTO', :T, 0, 0, 0)",
             {{P("V"), kVendaBase + k}, {P("T"), QStringLiteral("CX%1").arg(k)}});
}

struct TResultado
{
    std::vector<double> ms; // every item's time, refused ones included
    int recusados = 0;
    QString primeiraRecusa;
    int vendidos = 0;      // items the terminals saw written
    qint64 quantidade = 0; // their quantities
    double segundos = 0;   // the slowest terminal's time for all its items
    bool falhou = false;
};

double Percentil(const std::vector<double>& ordenados, double p)
{
    if (ordenados.empty())
        return 0;
    const size_t i = static_cast<size_t>(std::max(0.0, std::ceil(p * ordenados.size()) - 1));
    return ordenados[std::min(i, ordenados.size() - 1)];
}

TResultado Rodar(const QString& servidor, const QString& senha, const QString& arquivo, int terminais, int itens)
{
    TResultado r;
    std::vector<std::unique_ptr<QProcess>> filhos;
    for (int k = 1; k <= terminais; ++k) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--terminal"), servidor, senha, arquivo, QString::number(k), QString::number(itens)});
        filhos.push_back(std::move(p));
    }
    for (auto& p : filhos) {
        while (!p->canReadLine() && p->state() != QProcess::NotRunning)
            p->waitForReadyRead(60000);
        if (p->readLine().trimmed() != "pronto") {
            std::fprintf(stderr, "terminal não iniciou: %s\n", p->readAllStandardError().constData());
            r.falhou = true;
        }
    }
    // all at once: QProcess writes only from its event loop or when told to
    for (auto& p : filhos)
        p->write("vai\n");
    for (auto& p : filhos)
        p->waitForBytesWritten(10000);
    for (size_t k = 0; k < filhos.size(); ++k) {
        QProcess& p = *filhos[k];
        if (!p.waitForFinished(30 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "terminal %zu terminou mal: %s\n", k + 1, p.readAllStandardError().constData());
            r.falhou = true;
        }
        int i = 0;
        for (const QByteArray& linha : p.readAllStandardOutput().split('\n')) {
            if (linha.size() < 3)
                continue;
            if (linha.startsWith("T ")) {
                r.segundos = std::max(r.segundos, linha.mid(2).toLongLong() / 1e6);
                continue;
            }
            ++i;
            const QList<QByteArray> c = linha.split(' ');
            r.ms.push_back(c.value(1).toLongLong() / 1000.0);
            if (linha.startsWith("L ")) {
                ++r.vendidos;
                r.quantidade += Quantidade(i);
            } else {
                ++r.recusados;
                if (r.primeiraRecusa.isEmpty())
                    r.primeiraRecusa = QString::fromUtf8(linha.mid(linha.indexOf(' ', 2) + 1));
            }
        }
        if (i != itens) {
            std::fprintf(stderr, "terminal %zu relatou %d de %d itens\n", k + 1, i, itens);
            r.falhou = true;
        }
    }
    return r;
}

QVariant Valor(TCrvConexao& c, const QString& sql)
{
    TCrvQuery q(&c);
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? QVariant() : q.Fields(0).Value();
}

int Principal(const QStringList& a)
{
    QList<int> grupos{8, 16, 32};
    if (a.size() > 1) {
        grupos.clear();
        for (const QString& n : a[1].split(u','))
            grupos << n.toInt();
    }
    const int itens = a.size() > 2 ? a[2].toInt() : 200;

    QString servidor, senha;
    bool iniciado = false;
    const QString script = QStringLiteral(CARAVO_SOURCE_DIR "/scripts/firebird-server.sh");
    if (!caravo::test::ServidorFirebirdDisponivel(&servidor, &senha)) {
        if (QProcess::execute(script, {QStringLiteral("start")}) != 0
            || !caravo::test::ServidorFirebirdDisponivel(&servidor, &senha)) {
            std::fprintf(stderr, "Servidor Firebird indisponível em 127.0.0.1:3050.\n");
            return 2;
        }
        iniciado = true;
    }

    std::printf("Itens do mesmo produto, %d por terminal, cada terminal um processo pelo servidor\n", itens);
    std::printf("%9s %7s %9s %9s %9s %9s %9s %7s %8s %10s %7s\n", "terminais", "itens", "itens/s", "p50 ms", "p99 ms",
                "pior ms", "recusados", "estoque", "linhas", "duplicadas", "totais");
    bool ok = true;
    for (const int terminais : grupos) {
        caravo::test::TempDatabase banco;
        Preparar(banco.Conexao(), terminais);
        banco.Fechar(); // the server opens the file now
        TResultado r = Rodar(servidor, senha, banco.Arquivo(), terminais, itens);

        TCrvConexao c;
        c.Params.Definir(servidor, banco.Arquivo(), QStringLiteral("SYSDBA"), senha, 3050);
        c.Open();
        const Currency estoque = Currency::ParseXml(
            Valor(c, QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = %1").arg(kProduto)).toString());
        const QVariant somaLinhas =
            Valor(c, QStringLiteral("SELECT SUM(QUANTIDADE) FROM VENDAS_ITENS WHERE ID_PRODUTO = %1").arg(kProduto));
        const Currency vendido = somaLinhas.isNull() ? Currency() : Currency::ParseXml(somaLinhas.toString());
        const int linhas = Valor(c, QStringLiteral("SELECT COUNT(*) FROM VENDAS_ITENS")).toInt();
        const int duplicadas =
            Valor(c, QStringLiteral("SELECT COUNT(*) FROM (SELECT CODIGO FROM VENDAS_ITENS GROUP BY CODIGO, ITEM "
                                    "HAVING COUNT(*) > 1)"))
                .toInt();
        // each sale's item count and value as its lines give them
        const int totaisErrados =
            Valor(c, QStringLiteral("SELECT COUNT(*) FROM VENDAS V WHERE V.QTDE_PRODUTOS IS DISTINCT FROM (SELECT COUNT(*) "
                                    "FROM VENDAS_ITENS I WHERE I.CODIGO = V.CODIGO) OR V.VALOR_PRODUTOS IS DISTINCT FROM "
                                    "(SELECT COALESCE(SUM(I.VLR_TOTAL), 0) FROM VENDAS_ITENS I WHERE I.CODIGO = V.CODIGO)"))
                .toInt();
        c.Close();

        const bool estoqueExato =
            estoque == kEstoqueInicial - vendido && vendido == Currency(static_cast<int>(r.quantidade));
        const bool linhasCertas = linhas == r.vendidos;
        std::sort(r.ms.begin(), r.ms.end());
        std::printf("%9d %7zu %9.0f %9.1f %9.1f %9.1f %9d %7s %8d %10d %7s\n", terminais, r.ms.size(),
                    r.segundos > 0 ? r.vendidos / r.segundos : 0.0, Percentil(r.ms, 0.50), Percentil(r.ms, 0.99),
                    r.ms.empty() ? 0.0 : r.ms.back(), r.recusados, estoqueExato ? "exato" : "ERRADO", linhas, duplicadas,
                    totaisErrados == 0 ? "certos" : "ERRADOS");
        if (!r.primeiraRecusa.isEmpty())
            std::printf("          primeira recusa: %s\n", qPrintable(r.primeiraRecusa));
        std::fflush(stdout);
        ok = ok && !r.falhou && estoqueExato && linhasCertas && duplicadas == 0 && totaisErrados == 0;
    }
    if (iniciado)
        QProcess::execute(script, {QStringLiteral("stop")});
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    try {
        if (a.size() == 7 && a[1] == u"--terminal")
            return Terminal(a);
        return Principal(a);
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "%s | %s\n", qPrintable(e.Mensagem()), qPrintable(e.Detalhe()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}

// Contention through a Firebird server on loopback: N terminals, each a separate process with its
// own connection, as fast as they can (the worst case), the way of today and the way before side
// by side on fresh databases of the same run:
// - items of one product added to each terminal's own open sale through the sale screen's item
//   entry (LancarItemVenda), the product row read for each code typed as the screen does;
// - NFC-e numbers taken with the sale row that holds each (AbrirDocumento).
// "antes" is the way before: the unit in a snapshot transaction (the driver's), which meets the
// other terminals' committed change of the product row as an update conflict and runs again, and
// for items a turn on the product taken first in a transaction of its own (a row lock of
// FILA_PRODUTO) so that terminals wait at the server instead, the product read in a transaction
// of its own. "agora" is the routine as it is: one read-committed transaction that waits for the
// row, the product read in the connection's reading transaction (TLeituraNaConexao).
// Per item and number: the transactions the routine started (counted in the client library), the
// server's transactions over the run per item (the product's read and the connections' set-up
// included), time p50/p99/worst, refusals. Afterwards the database is checked: stock exactly the
// start less what was sold, one line per item sold and no line twice, each sale's totals holding
// its lines; numbers distinct, without gaps, each with its row, the sequence at the last.
// Targets (agora): 1 transaction per item and per number; 8 terminals p99 <= 200 ms; 32
// terminals worst <= 3 s; 0 refused.
//
//   bench_contencao_itens [TERMINAIS [ITENS [NUMEROS]]]     e.g. bench_contencao_itens 8,32 200 50
//
// Uses the server on 127.0.0.1:3050 when one answers (CARAVO_FB_PASSWORD, as the tests);
// otherwise starts one with scripts/firebird-server.sh and stops it at the end.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDriver>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ibase.h>
#include <memory>
#include <set>
#include <vector>

#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "DestinoDocumento.h"
#include "LinhaDoAto.h"
#include "RepetirEmConflito.h"
#include "SemDialogos.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"
#include "uPDV.h"

namespace {

constexpr int kProduto = 1;
// far above the codes the numbers part draws from the sequence on the same database
constexpr int kVendaBase = 1000000;
constexpr int kPrimeiroNumero = 500;
const Currency kEstoqueInicial(1000000);

// Quantity of a terminal's item i (1, 2 or 3), as the terminal and the check both count it.
int Quantidade(int i) { return 1 + i % 3; }

QString P(const char* n) { return QString::fromLatin1(n); }

// --- the way before ----------------------------------------------------------------------------

// The product's turn as it was taken before each item: FILA_PRODUTO's row of the product changed
// to what it was, in a read-committed transaction of its own on the attachment, rolled back after
// the item's commit; the item's snapshot begins after the wait.
class TVezAntiga
{
public:
    TVezAntiga(TCrvConexao& c, int produto)
    {
        const QVariant h = c.Database().driver()->handle();
        m_anexo = *static_cast<const isc_db_handle*>(h.constData());
        const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                            isc_tpb_wait,     isc_tpb_lock_timeout, 1, 5};
        ISC_STATUS_ARRAY st{};
        if (isc_start_transaction(st, &m_transacao, 1, &m_anexo, static_cast<unsigned short>(sizeof tpb), tpb))
            return;
        const QByteArray sql = QStringLiteral("UPDATE FILA_PRODUTO SET ID_PRODUTO = ID_PRODUTO WHERE ID_PRODUTO = %1")
                                   .arg(produto)
                                   .toUtf8();
        if (isc_dsql_execute_immediate(st, &m_anexo, &m_transacao, 0, sql.constData(), SQL_DIALECT_V6, nullptr))
            isc_rollback_transaction(st, &m_transacao);
    }
    ~TVezAntiga()
    {
        ISC_STATUS_ARRAY st{};
        if (m_transacao)
            isc_rollback_transaction(st, &m_transacao);
    }

private:
    isc_db_handle m_anexo = 0;
    isc_tr_handle m_transacao = 0;
};

bool ItemAntes(TCrvConexao& c, int venda, int i, const TCrvQuery& produto)
{
    TVezAntiga vez(c, kProduto);
    // the snapshot unit around the routine: the routine's own runs inside it
    return RepetirEmConflito(c, [&] { return LancarItemVenda(venda, i, Currency(Quantidade(i)), produto, Currency(), true); });
}

// --- one terminal (child process) ------------------------------------------------------------

// A sale row with its NFC-e number, as F3 opens one on a fiscal terminal (the counter's act).
int AbrirVendaNumerada(int terminal)
{
    const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao");
    return AbrirDocumento(65, [&](TCrvConexao& t, int numero) {
               TCrvQuery q(&t);
               q.SetSQL(QStringLiteral("INSERT INTO VENDAS (EMPRESA, STATUS, NOME_TERMINAL, NUMERO_NOTAFISCAL, TIPO_NF, MODELO, "
                                       "SERIE, NFE_SITUACAOCODIGO, QTDE_PRODUTOS, VALOR_PRODUTOS, TOTAL_NF) VALUES (1, "
                                       "'ABERTO', :T, :N, 'NFCE', '65', '1', 'A', 0, 0, 0) RETURNING CODIGO"));
               q.ParamByName(P("T")).SetAsString(QStringLiteral("CX%1").arg(terminal));
               q.ParamByName(P("N")).SetAsInteger(numero);
               q.Open();
               NomearLinhaDoAto(t, q.Fields(0).AsInteger()); // the act holds the sale it began
               return q.Fields(0).AsInteger();
           })
        .Numero;
}

// Connects, says "pronto", waits for a line on stdin, then adds ITENS items (or takes ITENS numbers)
// and prints, per item, "L <microseconds> <transactions>" or "R <microseconds> <transactions>
// <reason>" (per number "L <microseconds> <transactions> <number>"), and at the end "T
// <microseconds>" for them all.
int Terminal(const QStringList& a)
{
    const QString servidor = a[2], senha = a[3], banco = a[4];
    const int terminal = a[5].toInt(), itens = a[6].toInt();
    const bool antes = a[7] == u"antes", numeros = a[8] == u"numeros";
    const int venda = kVendaBase + terminal;
    CriarObjetosGlobais();
    // the program's data module: every act reads the user's standing through it
    BaseDados = new TBaseDados();
    TCrvConexao& c = BaseDados->DBConexao;
    c.Params.Definir(servidor, banco, QStringLiteral("SYSDBA"), senha, 3050);
    c.Open();
    ConexaoGlobal = &c;
    Sistema->SetEmpresa(1);
    Usuario->SetID(1);
    Usuario->SetNome(QStringLiteral("CAIXA"));
    Usuario->SetLogado(true);
    caravo::bench::RecusarDialogos();
    std::printf("pronto\n");
    std::fflush(stdout);
    char linha[16];
    if (!std::fgets(linha, sizeof linha, stdin))
        return 1;
    QElapsedTimer total;
    total.start();
    for (int i = 1; i <= itens; ++i) {
        QString recusa;
        int numero = 0;
        std::unique_ptr<TCrvQuery> produto;
        if (!numeros) {
            // the product row read for each code typed, before the unit, as the screen does
            produto = std::make_unique<TCrvQuery>(&c);
            produto->SetTransacaoDeLeitura(!antes); // today's screen reads it in the connection's reading transaction
            produto->SetSQL(QStringLiteral("SELECT * FROM CAD_PRODUTOS WHERE REFERENCIA=:CBARRA AND EMPRESA=:EMPRESA"));
            produto->ParamByName(P("CBARRA")).SetAsString(QStringLiteral("7891000100103"));
            produto->ParamByName(P("EMPRESA")).SetAsInteger(1);
            produto->Open();
        }
        const quint64 transacoes = TransacoesIniciadas();
        QElapsedTimer relogio;
        relogio.start();
        try {
            if (numeros) {
                numero = antes ? RepetirEmConflito(c, [&] { return AbrirVendaNumerada(terminal); })
                               : AbrirVendaNumerada(terminal);
            } else if (!(antes ? ItemAntes(c, venda, i, *produto)
                               : LancarItemVenda(venda, i, Currency(Quantidade(i)), *produto, Currency(), true))) {
                recusa = QStringLiteral("sem saldo");
            }
        } catch (const EDatabaseError& e) {
            recusa = e.Mensagem() + QStringLiteral(" | ") + e.Detalhe();
        } catch (const std::exception& e) {
            recusa = QString::fromUtf8(e.what());
        }
        const qint64 us = relogio.nsecsElapsed() / 1000;
        const auto tx = static_cast<unsigned long long>(TransacoesIniciadas() - transacoes);
        if (recusa.isEmpty())
            std::printf("L %lld %llu %d\n", static_cast<long long>(us), tx, numero);
        else
            std::printf("R %lld %llu %s\n", static_cast<long long>(us), tx, qPrintable(recusa.simplified()));
    }
    std::printf("T %lld\n", static_cast<long long>(total.nsecsElapsed() / 1000));
    std::fflush(stdout);
    delete BaseDados; // closes its connection
    return 0;
}

// --- the run (parent) ------------------------------------------------------------------------

// a set-up statement, marked as the tests mark theirs
void Exec(TCrvConexao& c, const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(c, sql, p); }

// Company, the product with its tax rows and its turn's row, one open sale per terminal.
void Preparar(TCrvConexao& c, int terminais)
{
    Exec(c, "DELETE FROM CONFIG_EMPRESAS");
    Exec(c, "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, END_UF, REGIME_TRIB, NFCE_SEQUENCIA) "
            "VALUES (1, 'LOJA', 'LOJA', 'PR', 1, :N)",
         {{P("N"), kPrimeiroNumero}});
    Exec(c, "INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
            "VALUES ('22021000', '', 10, 20, 18, 2)");
    Exec(c, "INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'Bebidas')");
    Exec(c, "INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
            "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO, ALIQ_ICMS, CFOP_DENTRO_ESTADO) VALUES (:C, 1, '7891000100103', "
            "'REFRIGERANTE 2L', 'UN', 8.99, 5.1, :E, '22021000', '', 0, 'NAO', 'SIM', 18, 5102)",
         {{P("C"), kProduto}, {P("E"), ValorParametro(kEstoqueInicial)}});
    Exec(c, "INSERT INTO FILA_PRODUTO (ID_PRODUTO) VALUES (:C)", {{P("C"), kProduto}});
    // the cashier every terminal logs in as
    Exec(c, "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (1, 'CAIXA', 'CAIXA', 'SIM')");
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
    int vendidos = 0;      // items the terminals saw written (or numbers taken)
    qint64 quantidade = 0; // their quantities
    qint64 transacoes = 0; // started by the routine, over every item
    std::vector<int> numeros;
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

TResultado Rodar(const QString& servidor, const QString& senha, const QString& arquivo, int terminais, int itens,
                 const QString& modo, const QString& operacao)
{
    TResultado r;
    std::vector<std::unique_ptr<QProcess>> filhos;
    for (int k = 1; k <= terminais; ++k) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--terminal"), servidor, senha, arquivo,
                                                           QString::number(k), QString::number(itens), modo, operacao});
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
            r.transacoes += c.value(2).toLongLong();
            if (linha.startsWith("L ")) {
                ++r.vendidos;
                r.quantidade += Quantidade(i);
                if (operacao == u"numeros")
                    r.numeros.push_back(c.value(3).toInt());
            } else {
                ++r.recusados;
                if (r.primeiraRecusa.isEmpty())
                    r.primeiraRecusa = QString::fromUtf8(linha.mid(linha.indexOf(' ', linha.indexOf(' ', 2) + 1) + 1));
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

qint64 ProximaTransacao(TCrvConexao& c)
{
    return Valor(c, QStringLiteral("SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE")).toLongLong();
}

// One run of `operacao` by `terminais` terminals the way `modo` says, on a fresh database; prints
// its line and says whether the database came out right.
bool Medir(const QString& servidor, const QString& senha, int terminais, int quantos, const QString& modo,
           const QString& operacao)
{
    caravo::test::TempDatabase banco;
    Preparar(banco.Conexao(), terminais);
    banco.Fechar(); // the server opens the file now

    TCrvConexao c;
    c.Params.Definir(servidor, banco.Arquivo(), QStringLiteral("SYSDBA"), senha, 3050);
    c.Open();
    const qint64 antes = ProximaTransacao(c);
    TResultado r = Rodar(servidor, senha, banco.Arquivo(), terminais, quantos, modo, operacao);
    const qint64 noServidor = ProximaTransacao(c) - antes;

    QStringList erros;
    if (operacao == u"itens") {
        const Currency estoque = Currency::ParseXml(
            Valor(c, QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = %1").arg(kProduto)).toString());
        const QVariant somaLinhas =
            Valor(c, QStringLiteral("SELECT SUM(QUANTIDADE) FROM VENDAS_ITENS WHERE ID_PRODUTO = %1").arg(kProduto));
        const Currency vendido = somaLinhas.isNull() ? Currency() : Currency::ParseXml(somaLinhas.toString());
        if (estoque != kEstoqueInicial - vendido || vendido != Currency(static_cast<int>(r.quantidade)))
            erros << QStringLiteral("estoque");
        if (Valor(c, QStringLiteral("SELECT COUNT(*) FROM VENDAS_ITENS")).toInt() != r.vendidos)
            erros << QStringLiteral("linhas");
        if (Valor(c, QStringLiteral("SELECT COUNT(*) FROM (SELECT CODIGO FROM VENDAS_ITENS GROUP BY CODIGO, ITEM "
                                    "HAVING COUNT(*) > 1)"))
                .toInt())
            erros << QStringLiteral("duplicadas");
        // each sale's item count and value as its lines give them
        if (Valor(c, QStringLiteral("SELECT COUNT(*) FROM VENDAS V WHERE V.QTDE_PRODUTOS IS DISTINCT FROM (SELECT COUNT(*) "
                                    "FROM VENDAS_ITENS I WHERE I.CODIGO = V.CODIGO) OR V.VALOR_PRODUTOS IS DISTINCT FROM "
                                    "(SELECT COALESCE(SUM(I.VLR_TOTAL), 0) FROM VENDAS_ITENS I WHERE I.CODIGO = V.CODIGO)"))
                .toInt())
            erros << QStringLiteral("totais");
    } else {
        const std::set<int> distintos(r.numeros.begin(), r.numeros.end());
        const int n = static_cast<int>(r.numeros.size());
        if (distintos.size() != r.numeros.size() || (n > 0 && (*distintos.begin() != kPrimeiroNumero + 1
                                                               || *distintos.rbegin() != kPrimeiroNumero + n)))
            erros << QStringLiteral("números");
        if (Valor(c, QStringLiteral("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1")).toInt()
            != kPrimeiroNumero + n)
            erros << QStringLiteral("sequência");
        if (Valor(c, QStringLiteral("SELECT COUNT(DISTINCT NUMERO_NOTAFISCAL) FROM VENDAS WHERE MODELO = '65'")).toInt() != n
            || Valor(c, QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE MODELO = '65'")).toInt() != n)
            erros << QStringLiteral("linhas");
    }
    c.Close();

    std::sort(r.ms.begin(), r.ms.end());
    const double n = std::max<double>(1, static_cast<double>(r.ms.size()));
    std::printf("%-8s %9d %-6s %7zu %8.2f %9.2f %8.0f %9.1f %9.1f %9.1f %9d  %s\n", qPrintable(operacao), terminais,
                qPrintable(modo), r.ms.size(), r.transacoes / n, noServidor / n,
                r.segundos > 0 ? r.vendidos / r.segundos : 0.0, Percentil(r.ms, 0.50), Percentil(r.ms, 0.99),
                r.ms.empty() ? 0.0 : r.ms.back(), r.recusados,
                erros.isEmpty() ? "certo" : qPrintable(QStringLiteral("ERRADO: ") + erros.join(u", ")));
    if (!r.primeiraRecusa.isEmpty())
        std::printf("          primeira recusa: %s\n", qPrintable(r.primeiraRecusa));
    std::fflush(stdout);
    return !r.falhou && erros.isEmpty() && r.recusados == 0;
}

int Principal(const QStringList& a)
{
    QList<int> grupos{8, 32};
    if (a.size() > 1) {
        grupos.clear();
        for (const QString& n : a[1].split(u','))
            grupos << n.toInt();
    }
    const int itens = a.size() > 2 ? a[2].toInt() : 200;
    const int numeros = a.size() > 3 ? a[3].toInt() : 50;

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

    std::printf("Um produto, %d itens por terminal; %d números de NFC-e com a venda por terminal; cada terminal um "
                "processo pelo servidor\n",
                itens, numeros);
    std::printf("%-8s %9s %-6s %7s %8s %9s %8s %9s %9s %9s %9s  %s\n", "unidade", "terminais", "modo", "feitas", "tx/un",
                "tx serv.", "un/s", "p50 ms", "p99 ms", "pior ms", "recusadas", "banco");
    bool ok = true;
    for (const int terminais : grupos) {
        for (const char* modo : {"antes", "agora"})
            ok = Medir(servidor, senha, terminais, itens, QString::fromLatin1(modo), QStringLiteral("itens")) && ok;
        for (const char* modo : {"antes", "agora"})
            ok = Medir(servidor, senha, terminais, numeros, QString::fromLatin1(modo), QStringLiteral("numeros")) && ok;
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
        if (a.size() == 9 && a[1] == u"--terminal")
            return Terminal(a);
        return Principal(a);
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "%s | %s\n", qPrintable(e.Mensagem()), qPrintable(e.Detalhe()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}

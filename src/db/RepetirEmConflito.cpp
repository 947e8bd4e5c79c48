#include "RepetirEmConflito.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

TLimitesRepeticao& LimitesRepeticao()
{
    static TLimitesRepeticao limites;
    return limites;
}

namespace {
thread_local int t_ausencias = 0;
}

bool RepetirAusencia()
{
    return ++t_ausencias < 3;
}

void RepetirEmConflitoUnidade(TCrvConexao& conexao, const std::function<void()>& unidade, TIsolamento isolamento)
{
    if (conexao.InTransaction()) {
        unidade();
        return;
    }
    // counted over every run of this unit, and of the units it calls
    struct Contagem
    {
        int anterior = t_ausencias;
        Contagem() { t_ausencias = 0; }
        ~Contagem() { t_ausencias = anterior; }
    } contagem;
    const TLimitesRepeticao limites = LimitesRepeticao();
    QElapsedTimer relogio;
    relogio.start();
    // Read committed sees another terminal's committed change from inside the transaction: a run
    // that met it goes back to the savepoint at the unit's start and runs again in the same
    // transaction (the server is asked for one transaction per unit). A snapshot cannot see it, so
    // there the transaction goes and the next run has a new one.
    const bool mesmaTransacao = isolamento == TIsolamento::Confirmado;
    for (int tentativa = 1;; ++tentativa) {
        if (!conexao.InTransaction())
            conexao.StartTransaction(isolamento);
        try {
            if (mesmaTransacao)
                conexao.ExecSQL(QStringLiteral("SAVEPOINT CRV_UNIDADE")); // again: the previous one goes
            unidade();
            conexao.Commit(); // a conflict at commit has rolled back already
            return;
        } catch (const EDatabaseError& e) {
            const bool outraVez = e.Tipo() == TTipoErroBanco::Conflito && tentativa < limites.Tentativas
                && relogio.elapsed() < limites.TempoMaximoMs;
            if (outraVez && mesmaTransacao && conexao.InTransaction()) {
                try {
                    conexao.ExecSQL(QStringLiteral("ROLLBACK TO SAVEPOINT CRV_UNIDADE"));
                } catch (...) {
                    conexao.Rollback();
                }
            } else {
                conexao.Rollback();
            }
            if (!outraVez)
                throw;
        } catch (...) {
            conexao.Rollback();
            throw;
        }
        // random, so that terminals that met on one row do not meet again at once
        const int teto = qBound(1, tentativa, qMax(1, limites.PausaMaximaMs));
        QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(1, teto + 1)));
    }
}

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
    for (int tentativa = 1;; ++tentativa) {
        conexao.StartTransaction(isolamento);
        try {
            unidade();
            conexao.Commit(); // a conflict at commit has rolled back already
            return;
        } catch (const EDatabaseError& e) {
            conexao.Rollback();
            if (e.Tipo() != TTipoErroBanco::Conflito || tentativa >= limites.Tentativas
                || relogio.elapsed() >= limites.TempoMaximoMs)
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

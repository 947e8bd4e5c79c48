/*
 * Runs each Qt event delivery inside a try block, so an exception leaving a handler ends as an
 * error message and a false result. One observer, shared by the whole program, then receives the
 * text, even when the message itself could not be shown.
 */
#include "Aplicacao.h"

#include "Classe.LogError.h"
#include "CrvException.h"
#include "uBaseHeranca.h"

bool TAplicacao::notify(QObject* receptor, QEvent* evento)
{
    return EntregarEvento([&] { return QApplication::notify(receptor, evento); });
}

namespace {
TObservadorExcecao g_observador;

void Observar(const QString& texto)
{
    if (g_observador)
        g_observador(texto);
}
} // namespace

TObservadorExcecao ObservarExcecoesEntregues(TObservadorExcecao observador)
{
    // After the swap the parameter holds the previous observer, which a caller can pass back later
    // to restore it.
    std::swap(g_observador, observador);
    return observador;
}

bool EntregarEvento(const std::function<bool()>& entregar)
{
    try {
        return entregar();
    } catch (const std::exception& e) {
        const QString texto = TextoDaExcecao(e);
        try {
            TratarExcecaoPadrao(e);
        } catch (...) {
            // the message could not be shown: the log keeps it, the program goes on
            try {
                GetLogError().LogException(QStringLiteral("Erro não mostrado:"), e, lsError);
            } catch (...) {
            }
        }
        Observar(texto);
    } catch (...) {
        try {
            TratarExcecaoPadrao(ECrvException(QStringLiteral("Erro inesperado: a ação não foi concluída.")));
        } catch (...) {
        }
        Observar(QStringLiteral("Erro inesperado: a ação não foi concluída."));
    }
    return false;
}

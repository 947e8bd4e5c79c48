#include "DialogService.h"

#include <QMutex>

namespace {

QMutex g_mutex;
TRespondedorDialogo g_respondedor;

} // namespace

TRespostaDialogo TDialogService::Executar(const TDialogo& dialogo,
                                          const std::function<TRespostaDialogo()>& mostrarReal)
{
    TRespondedorDialogo respondedor;
    {
        QMutexLocker trava(&g_mutex);
        respondedor = g_respondedor;
    }
    if (respondedor)
        return respondedor(dialogo);
    return mostrarReal();
}

TRespondedorDialogo TDialogService::InstalarRespondedor(TRespondedorDialogo respondedor)
{
    QMutexLocker trava(&g_mutex);
    TRespondedorDialogo anterior = std::move(g_respondedor);
    g_respondedor = std::move(respondedor);
    return anterior;
}

bool TDialogService::TemRespondedor()
{
    QMutexLocker trava(&g_mutex);
    return static_cast<bool>(g_respondedor);
}

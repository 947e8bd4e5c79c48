/*
 * Installs itself as the dialog service's answerer on construction and puts the earlier one back
 * on destruction, so nested instances must be destroyed in reverse order.
 */
#include "support/DialogAnswerer.h"

namespace caravo::test {

namespace {

TRespostaDialogo porAceite(const TDialogo& d, bool aceitar)
{
    TRespostaDialogo r;
    if (d.Botoes.isEmpty())
        r.Botao = aceitar ? TBotaoDialogo::Ok : TBotaoDialogo::Cancelar;
    else
        r.Botao = aceitar ? d.Botoes.first() : d.Botoes.last();
    // A refusal leaves r.Valor at its default, while acceptance echoes the value the dialog
    // arrived with.
    if (aceitar)
        r.Valor = d.Valor;
    return r;
}

} // namespace

DialogAnswerer::DialogAnswerer(bool aceitar)
    : m_aceitar(aceitar)
{
    // The lambda holds `this`, so the object must stay at one address while installed.
    m_anterior = TDialogService::InstalarRespondedor([this](const TDialogo& d) { return responder(d); });
}

DialogAnswerer::~DialogAnswerer()
{
    TDialogService::InstalarRespondedor(m_anterior);
}

void DialogAnswerer::Responder(TBotaoDialogo botao, const QString& valor)
{
    TRespostaDialogo r;
    r.Botao = botao;
    r.Valor = valor;
    m_fila.enqueue({false, r});
}

void DialogAnswerer::Responder(bool aceitar)
{
    TRespostaDialogo r;
    r.Botao = aceitar ? TBotaoDialogo::Ok : TBotaoDialogo::Cancelar;
    // Ok or Cancelar only stands in for the bool here; responder() picks the real button once the
    // dialog's list is known.
    m_fila.enqueue({true, r});
}

TRespostaDialogo DialogAnswerer::responder(const TDialogo& d)
{
    m_dialogos.append(d);
    if (m_fila.isEmpty())
        return porAceite(d, m_aceitar);
    const auto [porBool, r] = m_fila.dequeue();
    return porBool ? porAceite(d, r.Aceito()) : r;
}

} // namespace caravo::test

/*
 * Routes modal dialogs through one gate, `Executar`, which decides whether a dialog may be asked
 * and who answers it. It first refuses questions on a thread with an act in course, then prefers
 * the installed answerer, and otherwise runs the caller's display code. The message and input
 * boxes here supply `Mostrar` as that code, which uses the installed shower or falls back to a
 * refusing answer. The installed functions are shared by all threads under one mutex, while the
 * count of acts belongs to each thread.
 */
#include "DialogService.h"

#include <QMutex>
#include <atomic>


namespace {

QMutex g_mutexDialogos;
TRespondedorDialogo g_respondedor;
TMostradorDialogo g_mostrador;
// A count rather than a flag, so acts may nest; an act on one thread does not block questions on
// another.
thread_local int t_atos = 0;
std::atomic<int> g_recusadas{0};
QString g_ultimaRecusada; // under g_mutex

TRespostaDialogo Mostrar(const TDialogo& d, QWidget* dono)
{
    // The function is copied under the lock and called after its release. A dialog may stay open
    // for long or open another one, which would deadlock on this non-recursive mutex.
    TMostradorDialogo mostrador;
    {
        QMutexLocker trava(&g_mutexDialogos);
        mostrador = g_mostrador;
    }
    if (mostrador)
        return mostrador(d, dono);
    TRespostaDialogo r;
    r.Valor = d.Valor;
    r.Botao = d.Botoes.isEmpty() ? TBotaoDialogo::Ok : d.Botoes.first();
    // The last refusing button in the list wins: Sim and Nao give Nao, Ok and Cancelar give
    // Cancelar.
    for (TBotaoDialogo b : d.Botoes)
        if (b == TBotaoDialogo::Cancelar || b == TBotaoDialogo::Nao)
            r.Botao = b;
    return r;
}

} // namespace

TRespostaDialogo TDialogService::Executar(const TDialogo& dialogo,
                                          const std::function<TRespostaDialogo()>& mostrarReal)
{
    // a question inside an act is a programming error: the act would hold its transaction and
    // its standing across the person's answer
    if (t_atos > 0 && (dialogo.Tipo == TTipoDialogo::Entrada || dialogo.Botoes.size() > 1)) {
        const QString pergunta = dialogo.Cabecalho.isEmpty() ? dialogo.Texto.left(80) : dialogo.Cabecalho;
        {
            QMutexLocker trava(&g_mutexDialogos);
            g_ultimaRecusada = pergunta;
        }
        ++g_recusadas;
        qWarning("Erro de programação: pergunta feita com uma operação em curso (\"%s\")", qUtf8Printable(pergunta));
        throw EPerguntaNoAto(QStringLiteral("Erro de programação: pergunta feita com uma operação em curso (\"%1\"). "
                                            "Nada foi feito.")
                                 .arg(pergunta));
    }
    TRespondedorDialogo respondedor;
    {
        QMutexLocker trava(&g_mutexDialogos);
        respondedor = g_respondedor;
    }
    // With an answerer installed `mostrarReal` is not run, so no widget is created by it.
    if (respondedor)
        return respondedor(dialogo);
    return mostrarReal();
}

// Handing back the previous answerer lets a caller install its own for a while and then restore
// the old one.
TRespondedorDialogo TDialogService::InstalarRespondedor(TRespondedorDialogo respondedor)
{
    QMutexLocker trava(&g_mutexDialogos);
    TRespondedorDialogo anterior = std::move(g_respondedor);
    g_respondedor = std::move(respondedor);
    return anterior;
}

bool TDialogService::TemRespondedor()
{
    QMutexLocker trava(&g_mutexDialogos);
    return static_cast<bool>(g_respondedor);
}

void TDialogService::InstalarMostrador(TMostradorDialogo mostrador)
{
    QMutexLocker trava(&g_mutexDialogos);
    g_mostrador = std::move(mostrador);
}

TRespostaDialogo TDialogService::CaixaMensagem(const TDialogo& dialogo, QWidget* dono)
{
    TDialogo d = dialogo;
    // Filled in before `Executar`, so the answerer and the shower both receive an explicit button.
    if (d.Botoes.isEmpty())
        d.Botoes = {TBotaoDialogo::Ok};
    // Capturing `d` by reference is sound because `Executar` runs the lambda before returning.
    return Executar(d, [&d, dono] { return Mostrar(d, dono); });
}

bool TDialogService::Perguntar(const QString& titulo, const QString& texto, QWidget* dono)
{
    TDialogo d;
    d.Tipo = TTipoDialogo::Pergunta;
    d.Titulo = titulo;
    d.Texto = texto;
    d.Icone = TIconeDialogo::Pergunta;
    // Two buttons make this a question, so it throws EPerguntaNoAto during an act. With neither
    // answerer nor shower the answer is Nao, hence false.
    d.Botoes = {TBotaoDialogo::Sim, TBotaoDialogo::Nao};
    return CaixaMensagem(d, dono).Botao == TBotaoDialogo::Sim;
}

bool TDialogService::EntradaTexto(const QString& titulo, const QString& rotulo, QString& valor, QWidget* dono)
{
    TDialogo d;
    d.Tipo = TTipoDialogo::Entrada;
    d.Titulo = titulo;
    d.Texto = rotulo;
    d.Valor = valor;
    d.Botoes = {TBotaoDialogo::Ok, TBotaoDialogo::Cancelar};
    const TRespostaDialogo r = Executar(d, [&d, dono] { return Mostrar(d, dono); });
    // On refusal `valor` keeps the caller's text, whatever the answer carried.
    if (!r.Aceito())
        return false;
    valor = r.Valor;
    return true;
}

// Each call needs its `AtoEncerrado` on the same thread, also when an exception leaves the act;
// otherwise later questions on that thread stay refused.
void TDialogService::AtoIniciado() { ++t_atos; }
void TDialogService::AtoEncerrado() { --t_atos; }
int TDialogService::AtosEmCurso() { return t_atos; }
int TDialogService::PerguntasRecusadas() { return g_recusadas; }

QString TDialogService::UltimaPerguntaRecusada()
{
    QMutexLocker trava(&g_mutexDialogos);
    return g_ultimaRecusada;
}

#pragma once

// The one road of every modal message of the program. A routine that shows a modal dialog
// describes it in a TDialogo and calls TDialogService::Executar with the code that shows the
// real widget. When an answerer is installed (tests), it receives the description and gives
// the answer instead, so nothing ever blocks; otherwise the real dialog is shown.

#include <QList>
#include <QString>
#include <functional>

#include "CrvException.h"

class QWidget;

enum class TTipoDialogo {
    Atencao,     // message box "Atenção"
    Mensagem,    // message box "Mensagem"
    Informacao,  // message box "Informação"
    Erro,        // message box "[Problema]"
    Aviso,       // the program's notice dialog (MsgInforma, ExibirAviso, ExibirPergunta)
    Confirmacao, // the confirmation dialog (exit question)
    Pergunta,    // a platform message box with several buttons
    Entrada      // a one-line input box
};

enum class TIconeDialogo { Nenhum, Informacao, Exclamacao, Erro, Pergunta };

enum class TBotaoDialogo { Ok, Sim, Nao, Cancelar };

struct TDialogo
{
    TTipoDialogo Tipo = TTipoDialogo::Mensagem;
    QString Titulo;     // window title
    QString Cabecalho;  // heading of the notice dialog; the question of the confirmation dialog
    QString Texto;      // the message (with any user prefix), or the input box's prompt
    TIconeDialogo Icone = TIconeDialogo::Nenhum;
    QString TipoIcone;  // notice dialog: icon kind ("PERGUNTA", "ERRO", "", "EXCLUIR", ...)
    QString TipoAviso;  // notice dialog: type ("OK" = one button)
    QList<TBotaoDialogo> Botoes; // offered buttons; the first is the Enter button
    QString Valor;      // input box: initial text
};

struct TRespostaDialogo
{
    TBotaoDialogo Botao = TBotaoDialogo::Ok;
    QString Valor; // input box: the text typed

    // True for the accepting buttons (Ok, Sim).
    bool Aceito() const { return Botao == TBotaoDialogo::Ok || Botao == TBotaoDialogo::Sim; }
};

using TRespondedorDialogo = std::function<TRespostaDialogo(const TDialogo&)>;

// Shows a message box or an input box (Tipo == Entrada) as real widgets and gives the answer.
using TMostradorDialogo = std::function<TRespostaDialogo(const TDialogo&, QWidget* dono)>;

// A question asked while an act is in course (a programming error, see AtoIniciado).
class EPerguntaNoAto : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

class TDialogService
{
public:
    // Answers `dialogo` through the installed answerer, or by running `mostrarReal`.
    static TRespostaDialogo Executar(const TDialogo& dialogo,
                                     const std::function<TRespostaDialogo()>& mostrarReal);

    // Installs an answerer (an empty function removes it); returns the previous one.
    static TRespondedorDialogo InstalarRespondedor(TRespondedorDialogo respondedor);
    static bool TemRespondedor();

    // Installs the code that shows the platform's boxes (the ui library's
    // InstalarDialogosWidgets does it at start-up). Without one, code running with no widgets
    // gets the refusing answer (Nao/Cancelar when offered, else the first button).
    static void InstalarMostrador(TMostradorDialogo mostrador);

    // The platform's message box: `dialogo.Titulo`, `Texto`, `Icone` and `Botoes` (one OK
    // button when empty). Esc gives Nao/Cancelar when offered, else nothing.
    static TRespostaDialogo CaixaMensagem(const TDialogo& dialogo, QWidget* dono = nullptr);

    // A yes/no platform message box with the question icon; true for Sim.
    static bool Perguntar(const QString& titulo, const QString& texto, QWidget* dono = nullptr);

    // A question (an input box, or a box offering more than one button) while an act is in course
    // on this thread is a programming error: an act begins after the person's last answer. It is
    // refused with ECrvException instead of being asked. The acts' marks (MarcaAto.h) count here.
    static void AtoIniciado();
    static void AtoEncerrado();
    static int AtosEmCurso();
    // Questions refused so far in the process, and the last one's text (tests fail on a new one,
    // whoever caught the exception).
    static int PerguntasRecusadas();
    static QString UltimaPerguntaRecusada();

    // A one-line input box; false when cancelled. `valor` gives the initial text and takes
    // the typed one.
    static bool EntradaTexto(const QString& titulo, const QString& rotulo, QString& valor,
                             QWidget* dono = nullptr);
};

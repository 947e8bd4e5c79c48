// The widgets behind the dialog service: the description and the answerer stay in core, so
// code without widgets reports through the same road.
#include "DialogServiceWidgets.h"

#include "ComportamentoTelas.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// An icon kind of Nenhum leaves the switch and gives NoIcon, so the box shows no picture.
QMessageBox::Icon iconeQt(TIconeDialogo icone)
{
    switch (icone) {
    case TIconeDialogo::Informacao: return QMessageBox::Information;
    case TIconeDialogo::Exclamacao: return QMessageBox::Warning;
    case TIconeDialogo::Erro: return QMessageBox::Critical;
    case TIconeDialogo::Pergunta: return QMessageBox::Question;
    case TIconeDialogo::Nenhum: break;
    }
    return QMessageBox::NoIcon;
}

// The standard button chosen here gives QMessageBox the button's role, and so its place in the
// row; the caption comes from textoBotao.
QMessageBox::StandardButton botaoQt(TBotaoDialogo b)
{
    switch (b) {
    case TBotaoDialogo::Ok: return QMessageBox::Ok;
    case TBotaoDialogo::Sim: return QMessageBox::Yes;
    case TBotaoDialogo::Nao: return QMessageBox::No;
    case TBotaoDialogo::Cancelar: return QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// The program loads no translation of the toolkit: the buttons are named here.
QString textoBotao(TBotaoDialogo b)
{
    switch (b) {
    case TBotaoDialogo::Ok: return QStringLiteral("OK");
    case TBotaoDialogo::Sim: return QStringLiteral("&Sim");
    case TBotaoDialogo::Nao: return QStringLiteral("&Não");
    case TBotaoDialogo::Cancelar: return QStringLiteral("Cancelar");
    }
    return QString();
}

// d.Botoes must hold at least one button, because first() is called on the list both for the
// default button and for the answer.
TRespostaDialogo CaixaMensagemWidgets(const TDialogo& d, QWidget* dono)
{
    QMessageBox caixa(iconeQt(d.Icone), d.Titulo, d.Texto, QMessageBox::NoButton, dono);
    // Pairs each created button with its kind, in the order asked, so the clicked pointer can be
    // turned back into an answer.
    QList<QPair<QAbstractButton*, TBotaoDialogo>> botoes;
    for (TBotaoDialogo b : d.Botoes) {
        QPushButton* botao = caixa.addButton(botaoQt(b));
        botao->setText(textoBotao(b));
        botoes.append({botao, b});
    }
    caixa.setDefaultButton(qobject_cast<QPushButton*>(botoes.first().first));
    // The last match wins: with Sim, Nao, Cancelar, Esc answers Cancelar; with Sim, Nao it answers
    // Nao.
    for (const auto& [botao, tipo] : botoes)
        if (tipo == TBotaoDialogo::Cancelar || tipo == TBotaoDialogo::Nao)
            caixa.setEscapeButton(botao);
    caixa.exec();
    TRespostaDialogo r;
    // Stands as the answer when the clicked button is none of those added.
    r.Botao = d.Botoes.first();
    for (const auto& [botao, tipo] : botoes)
        if (caixa.clickedButton() == botao)
            r.Botao = tipo;
    return r;
}

TRespostaDialogo EntradaTextoWidgets(const TDialogo& d, QWidget* dono)
{
    QInputDialog caixa(dono);
    caixa.setWindowTitle(d.Titulo);
    caixa.setLabelText(d.Texto);
    caixa.setTextValue(d.Valor);
    caixa.setOkButtonText(textoBotao(TBotaoDialogo::Ok));
    caixa.setCancelButtonText(textoBotao(TBotaoDialogo::Cancelar));
    TRespostaDialogo resposta;
    const bool ok = caixa.exec() == QDialog::Accepted;
    // Cancelling gives an empty Valor, as does accepting an empty text; only Botao tells the two
    // apart.
    resposta.Valor = ok ? caixa.textValue() : QString();
    resposta.Botao = ok ? TBotaoDialogo::Ok : TBotaoDialogo::Cancelar;
    return resposta;
}

} // namespace

// Call it once the QApplication exists: without one, InstalarComportamentoTelas returns with no
// event filter installed.
void InstalarDialogosWidgets()
{
    // Only Entrada asks for text; the other kinds go to the message box.
    TDialogService::InstalarMostrador([](const TDialogo& d, QWidget* dono) {
        return d.Tipo == TTipoDialogo::Entrada ? EntradaTextoWidgets(d, dono) : CaixaMensagemWidgets(d, dono);
    });
    InstalarComportamentoTelas();
}

#include "ValorDigitado.h"

#include <QLineEdit>

#include "App.Mensagens.h"
#include "NumeroDigitado.h"

std::optional<Currency> LerValorDigitado(QLineEdit* edit, const QString& campo, std::optional<Currency> vazio)
{
    const QString texto = edit ? edit->text() : QString();
    const TNumeroDigitado n = LerNumeroDigitado(texto);
    if (n.Ok())
        return n.Valor;
    if (n.Leitura == TLeituraNumero::Vazio && vazio)
        return vazio;
    MsgAtencao(MensagemNumeroDigitado(n, texto, campo));
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
    return std::nullopt;
}

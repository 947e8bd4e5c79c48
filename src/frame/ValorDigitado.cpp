/*
 * Turns an edit's text into a value, or refuses it with a message. The bounded reading builds on
 * the plain one and both refuse through Recusar, so a refusal has already been told when nullopt
 * comes back.
 */
#include "ValorDigitado.h"

#include <QLineEdit>

#include "App.Mensagens.h"
#include "LimitesDosNumeros.h"
#include "NumeroDigitado.h"

namespace {

// A null edit still gets the message; only the focus and selection are skipped.
std::optional<Currency> Recusar(QLineEdit* edit, const QString& motivo)
{
    MsgAtencao(motivo);
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
    return std::nullopt;
}

} // namespace

std::optional<Currency> LerValorDigitado(QLineEdit* edit, const QString& campo, std::optional<Currency> vazio)
{
    const QString texto = edit ? edit->text() : QString();
    const TNumeroDigitado n = LerNumeroDigitado(texto);
    if (n.Ok())
        return n.Valor;
    if (n.Leitura == TLeituraNumero::Vazio && vazio)
        return vazio;
    return Recusar(edit, MensagemNumeroDigitado(n, texto, campo));
}

std::optional<Currency> LerValorNoLimite(QLineEdit* edit, const QString& campo, const TLimiteNumero& limite,
    std::optional<Currency> vazio)
{
    // Read here as well to tell a typed number from an empty field: the value in `vazio` skips the
    // limit, so a default of 0 passes even where the limit starts at 1.
    const TNumeroDigitado n = LerNumeroDigitado(edit ? edit->text() : QString());
    const std::optional<Currency> v = LerValorDigitado(edit, campo, vazio);
    if (!v || !n.Ok())
        return v; // refused, or the empty field's value
    if (const QString motivo = ConferirLimite(limite, *v, campo); !motivo.isEmpty())
        return Recusar(edit, motivo);
    return v;
}

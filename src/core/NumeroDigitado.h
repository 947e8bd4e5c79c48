#pragma once

#include "Currency.h"

#include <QString>
#include <QStringView>

// What a person types in a numeric field, read by one rule for every screen:
// - a comma is the decimal separator ("0,250", "1500,5");
// - with both separators the text is Brazilian ("1.500,00": points group thousands before the comma);
// - a point alone is the decimal separator, as the numeric keypad types it ("0.250", "8.5", "2.50");
// - what could still be read two ways is refused, never read as thousands: a single point
//   followed by exactly three digits after a non-zero integer part ("1.500": 1,5 or 1500?), and
//   several points without a comma ("1.500.000").
enum class TLeituraNumero { Valido, Vazio, Invalido, Ambiguo };

struct TNumeroDigitado
{
    TLeituraNumero Leitura = TLeituraNumero::Vazio;
    Currency Valor;
    // A valid text as typed, in the one form with no doubt: comma decimals, no thousands mark, every
    // decimal typed kept ("1.500,25" and "1500.25" are "1500,25").
    QString Normal;
    bool Ok() const { return Leitura == TLeituraNumero::Valido; }
};

// "R$" in front and a sign are accepted; more than 4 decimals round half to even.
TNumeroDigitado LerNumeroDigitado(QStringView texto);
// The message for a refused text (empty for a valid one); `campo` names the field when given.
QString MensagemNumeroDigitado(const TNumeroDigitado& n, const QString& texto, const QString& campo = QString());

// A value in the form the rule reads back the same: comma, no thousands mark, shortest ("0,5", "85").
QString TextoNumeroDigitavel(Currency valor);

// The refusal as an exception carrying that message.
class ENumeroDigitado : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

// What a decimal field of a dataset is given for a typed text: the valid one in its normal form,
// an ambiguous one refused (ENumeroDigitado), any other as typed (the field says why it refuses it).
QString TextoNumericoDigitado(const QString& texto, const QString& campo = QString());

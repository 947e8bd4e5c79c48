#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "Currency.h"

// Splitting an amount into the instalments of a payment form: the form's
// surcharge and discount percentages apply once to the whole amount (each
// step kept at four decimals), every instalment is the quotient rounded to
// cents by the ABNT rule and the last one (or the first, as the form says) takes the remainder, so the
// instalments add up to the charged amount exactly. A due day the month
// lacks (31 in April) falls on the month's last day.

struct TFormaPagtoParcelas
{
    int Codigo = 0;
    QString Nome;
    QString TipoPagamento;
    Currency Acrescimo, Desconto, ParcelaMinima;
    int VencimentoDia = 0;
    bool RestoNaPrimeira = false; // the rounding's cents on the first instalment, not the last
    QList<int> Dias; // one per instalment, ascending
};

struct TParcelaGerada
{
    int Numero = 0;
    QDate Vencimento;
    Currency Valor;
};

enum class TErroParcelas { Nenhum, SemPrazos, AbaixoMinima };

struct TDivisaoParcelas
{
    TErroParcelas Erro = TErroParcelas::Nenhum;
    Currency Total;  // amount charged, with surcharge and discount
    Currency ValorParcela;
    QList<TParcelaGerada> Parcelas;
};

TDivisaoParcelas DividirParcelas(Currency valor, const TFormaPagtoParcelas& forma, const QDate& emissao);

// The form with its terms when its kind is one of `tipos` (empty Dias otherwise).
TFormaPagtoParcelas LerFormaPagtoParcelas(int codigo, const QStringList& tipos);

// Messages of a refused split, in the program's words.
QString MensagemSemPrazos();
QString MensagemParcelaMinima(Currency minima, Currency parcela);

#pragma once

// Credit questions about one customer, answered from the receivables: late payments, the
// credit limit, the open total, the credit left and whether a purchase fits. Works on the
// connection it is given; each call runs one short query of its own.

#include <QDate>
#include <QString>
#include <functional>

#include "Currency.h"

class TCrvConexao;

class TClienteFinanceiro
{
public:
    explicit TClienteFinanceiro(TCrvConexao* AConexao, int ACodigoCliente = 0);

    int CodigoCliente() const { return FCodigoCliente; }
    void SetCodigoCliente(int v) { FCodigoCliente = v; }
    int DiasToleranciaPagamento() const { return FDiasToleranciaPagamento; }
    void SetDiasToleranciaPagamento(int v) { FDiasToleranciaPagamento = v; }

    bool ClienteEmAtraso();
    Currency ObterLimiteCredito();
    Currency ObterTotalEmAberto();
    // Limit minus the open total, never below 0.
    Currency CalcularLimiteDisponivel();
    bool VerificarSituacaoFinanceira(QString& Mensagem);
    bool PodeRealizarCompra(Currency ValorCompra, QString& Mensagem);

    // Today's date for the late check (tests fix it); empty: the system date.
    static void DefinirRelogio(std::function<QDate()> relogio);

private:
    bool Situacao(QString& Mensagem, const std::function<QString()>& credito);
    TCrvConexao* FConexao;
    int FCodigoCliente = 0;
    int FDiasToleranciaPagamento = 5;
};

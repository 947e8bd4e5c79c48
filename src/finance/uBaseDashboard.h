#pragma once

// The figures of the home dashboard: purchases and sales of this month and the last, product
// counts, receivables and payables due today, this month and overdue, daily sales of both months,
// the money of the open cash registers and the best sellers, all of them the given company's
// (a second company sees none of the first one's figures). Every value is a bound parameter.

#include <QDate>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include "Currency.h"

struct TDadosDashboard
{
    // Card texts ("R$ 1.234,56"; empty when the period has no row).
    QString CompraAtual, CompraAnterior, VendaAtual, VendaAnterior;
    qint64 ItensCad = 0, ItensNegativo = 0;
    Currency vReceberHoje, vPagarHoje, vRestanteReceber, vRestantePagar, vRecebimentosAtraso, vPagamentosAtraso;
    QList<QPair<int, Currency>> VendasDiaAtual, VendasDiaAnterior; // day of month, value
    QList<QPair<QString, Currency>> CaixaEntrada, CaixaSaida, FormasPagamento;
    QList<QPair<QString, Currency>> MaisVendidos; // product, quantity sold (returns taken off)
    // The finance figures shown: a user who may not see a screen sees none of its figures, and
    // they are not read.
    bool VerReceber = true, VerPagar = true, VerCaixa = true;
};

// First and last day of the month of `dia`.
QPair<QDate, QDate> PeriodoMes(const QDate& dia);

// `visao` says which finance figures to read (its Ver* flags); the others stay zero and empty.
TDadosDashboard GerarDadosDashboard(int empresa, const QDate& hoje, const TDadosDashboard& visao = {});

// The dashboard's data module (created at start-up by name).
class TBaseDashboard : public QObject
{
    Q_OBJECT
public:
    explicit TBaseDashboard(QObject* parent = nullptr);
    ~TBaseDashboard() override;
    TDadosDashboard Dados;
    void GeraDados(int empresa, const QDate& hoje);
};

extern TBaseDashboard* BaseDashboard;

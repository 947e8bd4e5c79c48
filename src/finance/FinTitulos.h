#pragma once

// Settling and reversing receivables, payables and card receivables.
//
// Each settlement or reversal is one unit of work on one connection: the title row is locked
// and its state read again first (a second terminal settling the same title gets
// "Documento já foi baixado" and books nothing), then the values typed on the window are
// written, the database procedure books the money movement and the complementary title is
// inserted or deleted. Any failure rolls all of it back. The screens ask their questions
// before calling these routines, so nothing is written while a question is open.

#include <QDate>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

#include "Currency.h"

class TCrvConexao;
class TCrvQuery;

// Which title table a routine works on.
enum class TTipoTitulo { Receber, Pagar, Cartao };

// Columns of a title the settlement windows may change, with their values.
using TColunasTitulo = std::vector<std::pair<QString, QVariant>>;

// The editable settlement columns of the current row of a title window's dataset.
TColunasTitulo ColunasEditadasTitulo(const TCrvQuery& titulo, TTipoTitulo tipo);

struct TBaixaTitulo
{
    TTipoTitulo Tipo = TTipoTitulo::Receber;
    int Empresa = 1;
    int Codigo = 0;
    int Pessoa = 0;       // client or supplier
    int Caixa = 0;        // the user's open cash register
    int CaixaBanco = 0;   // 0 cash register, 1 bank account
    int Usuario = 0;
    QString Terminal;
    QString HistoricoBanco;
    TColunasTitulo Colunas; // written before the procedure runs (settlement only)

    // Complementary title of a partial settlement (a Valor other than 0 inserts it; negative, the
    // rest of a customer's credit given back in part).
    struct
    {
        Currency Valor;
        int Vendedor = 0;
        QString NotaFiscal;
        QDate Data;
        QDate Vencimento;
        QString Documento; // the settled title's document (the suffix is added here)
        QString PlanoContas;
        int FormaPagto = 0;
    } Complementar;
};

// Settles the title. Raises ECrvException("Documento já foi baixado") when it already is.
// `conexao` null: the program's connection.
void BaixarTitulo(const TBaixaTitulo& baixa, TCrvConexao* conexao = nullptr);

// Reverses the title: deletes its open complementary title ("-(P)" for receivables, "-[P]" for
// payables; a settled one stops the reversal with "Estorne primeiro o documento ...") and runs
// the procedure.
struct TEstornoTitulo
{
    TTipoTitulo Tipo = TTipoTitulo::Receber;
    int Empresa = 1;
    int Codigo = 0;
    int Pessoa = 0;
    int Vendedor = 0;
    QDate Data;
    QString Documento;
    int Caixa = 0;
    int CaixaBanco = 0;
    int Usuario = 0;
    QString Terminal;
    QString HistoricoBanco;
};
void EstornarTitulo(const TEstornoTitulo& estorno, TCrvConexao* conexao = nullptr);

// The document of the complementary title of `documento`.
QString DocumentoComplementar(TTipoTitulo tipo, const QString& documento);

// The settlement windows' recalculation, on the current row of `titulo` (edit mode):
// discount and interest from their percentages, total expenses and the value paid.
void CalcularValoresTitulo(TCrvQuery& titulo);
// A discount or charge typed below zero raises ECrvException naming it (what a settlement would
// otherwise take as zero).
void ConferirAcertosTitulo(const TCrvQuery& titulo);
// The charges typed on a title's row: interest (a percentage of VALOR), fine, notary and other
// costs; what a settlement adds to VALOR.
Currency DespesasTitulo(const TCrvQuery& titulo);

// Amounts in messages and the user log: "###,##0.00".
QString FormatarValorFinanceiro(Currency valor);

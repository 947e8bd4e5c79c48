#pragma once

// Cash register bookkeeping of the point of sale: opening a register, withdrawals and
// reinforcements (each with its mirror row in a bank account or the safe), the totals per kind
// of payment and the closing, and the text of the slips they print. Every operation writes its
// rows in one transaction, repeated on a conflict with another terminal; nothing prints from here.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "Currency.h"

class TCrvConexao;

// Where the money of an opening, withdrawal or reinforcement comes from or goes to.
enum class TOrigemCaixa { Banco, Cofre };

enum class TOperacaoCaixa { Abertura, Sangria, Reforco };

struct TMovimentoCaixaPDV
{
    TOperacaoCaixa Operacao = TOperacaoCaixa::Abertura;
    int Operador = 0;
    QString NomeOperador;
    Currency Valor;
    TOrigemCaixa Origem = TOrigemCaixa::Banco;
    int IdOrigem = 0;   // bank account or safe
    QString Terminal;   // CONFIG_TERMINAIS.NOME
    QString NomeUsuario; // the logged-in user (history of the opening credit)
    int Empresa = 0;     // the register's company; 0: the session's
};

// Opens a register for the operator on the terminal (its company); an amount above 0 is
// credited as 'SALDO INICIAL' and debited from the source. Returns the register's ID.
int AbrirCaixaPDV(const TMovimentoCaixaPDV& m);

// Books a withdrawal ('SANGRIA') or reinforcement ('REFOCO') on register `idCaixa` with its
// mirror row in the source.
void MovimentarCaixaPDV(int idCaixa, const TMovimentoCaixaPDV& m);

// Totals of a register's movements: per kind credits minus debits (so reversals count),
// all credits of the four drawer kinds and all debits.
struct TTotaisCaixa
{
    Currency Dinheiro, Cheque, Cartao, Prazo, Credito, Debito, Pix;
};
TTotaisCaixa TotaisCaixa(int idCaixa);

// Closes the operator's own open register (on whichever terminal it was opened) with its totals
// computed from its movements; false (nothing written) when it is not open or not the operator's.
// A sale with lines still open in it refuses the close with a message naming the sale and terminal.
bool FecharCaixaPDV(int idCaixa, int operador, int empresa = 0);
// That refusal's message for the register's first open sale with lines (empty when none).
QString VendaAbertaNoCaixa(TCrvConexao& c, int idCaixa);
// Inside the caller's transaction: `idCaixa` when it is open and the operator's in the company,
// else the operator's open register on `terminal` there (0 when none), its row locked.
int TravarCaixaDoOperador(TCrvConexao& c, int idCaixa, int operador, int empresa, const QString& terminal);

// Money as the slips write it ("1.250,00").
QString ValorSlip(Currency valor);

// The history of a receivable made at the counter: "ORIGEM: PDV | CÓDIGO DA VENDA: <n>" for a
// non-fiscal terminal's sale (it has no NFC-e), "ORIGEM: NFC-e | ..." for the others.
QString HistoricoReceberVenda(int venda, int numero);
// `rotulo` in `nRotulo` columns followed by `valor` right-aligned in `nValor`; a wider value
// takes its room from the label's padding, never losing digits.
QString LinhaValor(const QString& rotulo, int nRotulo, const QString& valor, int nValor);
// `texto` centred in `n` columns, filled with `c` (cut to n when longer).
QString Centralizar(const QString& texto, int n, QChar c);
// `texto` right-aligned in `n` columns; a wider text keeps every character.
QString DireitaInteira(const QString& texto, int n);
// A receipt's item line in 64 columns: item, bar code, description and unit, then quantity, unit
// price and total. Figures are never cut: a wider one takes its room from the description, and
// when that is not enough the figures go whole on a line of their own, right-aligned.
QStringList LinhasItemRecibo(int item, const QString& codigo, const QString& descricao, const QString& und,
                             const QString& quantidade, const QString& unitario, const QString& total);

// The slip of an opening, withdrawal or reinforcement (lines joined by CR LF). `abertura` is the
// register's DATA_ABRE_CAIXA; `pdv` true when the terminal prints on its receipt printer.
QString TextoMovimentoCaixa(TOperacaoCaixa operacao, const QDateTime& abertura, const QString& idOperador,
                            const QString& nomeOperador, Currency valor, bool pdv);
// The title of that slip.
QString TituloMovimentoCaixa(TOperacaoCaixa operacao);

// The closing slip of register `idCaixa`, read from its stored row.
QString TextoFechamentoCaixa(int idCaixa, int idUsuario, const QString& nomeUsuario);

// The financial summary of a register as the register screen prints it; the drawer boxes are
// the screen's texts.
QStringList ResumoFinanceiroCaixa(int empresa, int idCaixa, const QString& dinheiro, const QString& cartao,
                                  const QString& cheque);

// The sale screen's cash summary of the user's register (F7): NFC-e and non-fiscal sales of the
// user (any code but 0: the master is -1) and register (when > 0) on `data`.
QStringList ResumoCaixaPDV(int empresa, int idUsuario, int idCaixa, const QDate& data);

#pragma once

// The safe: opening, conference of closed cash registers, closing with the balance carried to a
// new safe, and transfers out of it. Each is one transaction on the program's connection; every
// row written carries the company given (the safe screen's selected company).

#include <QHash>
#include <QList>
#include <QString>

#include "Currency.h"

// The open safe of the company (0 when none).
int CofreAberto(int empresa);
// Conferred cash ('DINHEIRO') of a safe: credits minus debits.
Currency SaldoCofre(int cofre);

// Opens a safe; `valor` > 0 books the opening credit "Saldo Inicial Cofre". Refused with
// "Já existe um cofre aberto para esta empresa." when the company has one. Returns its code.
int AbrirCofre(int empresa, int usuario, Currency valor, const QString& terminal);

enum class TResultadoConferencia { Confirmada, JaConferido, Alterada, CofreFechado };

// Prepares the conference rows of a closed register in the open safe `cofre` (those of an earlier
// unfinished conference of it are removed first; conferred rows never are): one unconferred credit
// row per kind whose total is above 0 (Confirmada). Nothing is written when the register no longer
// waits for the conference (JaConferido: another terminal conferred it after this one read its
// list) or the safe is no longer open (CofreFechado).
TResultadoConferencia PrepararConferenciaCaixa(int empresa, int cofre, int caixa, int usuario, const QString& nomeUsuario,
                                               const QString& terminal);

// Confirms the conference: the register is marked conferred and its rows count, with the counted
// amounts `contados` (row code -> amount) written first. `codigos` are the rows the operator
// counted; nothing is booked when the register was conferred meanwhile (JaConferido), its
// unconferred rows are no longer those (Alterada: prepared again elsewhere) or the safe they were
// prepared for was closed meanwhile (CofreFechado: the cash would land in a closed safe).
TResultadoConferencia ConfirmarConferenciaCaixa(int empresa, int caixa, const QList<int>& codigos,
                                                const QHash<int, Currency>& contados = {});

// Drops the prepared rows `codigos` of a register that are still unconferred.
void DesfazerConferenciaCaixa(int empresa, int caixa, const QList<int>& codigos);

// The unconferred rows of a register, by code.
QList<int> MovimentosNaoConferidos(int empresa, int caixa);

// Closes the safe with its balance computed here; a balance above 0 opens a new safe carrying it
// ("SANDO COFRE ANTERIOR DE Nº " + the closed safe). Returns the new safe (0 when none).
int FecharCofre(int empresa, int cofre, int usuario, const QString& terminal, Currency* saldo = nullptr);

enum class TDestinoTransferencia { Banco, Caixa };
// Moves cash from the open safe to a bank account or an open register: the safe's debit and the
// target's credit together. Refused when the safe is not open ("Cofre está fechado: Abra o Cofre")
// or the value is above its balance ("Saldo do cofre insuficiente.").
void TransferirDoCofre(int empresa, int cofre, Currency valor, TDestinoTransferencia destino, int idDestino,
                       const QString& historico, int usuario, const QString& terminal);

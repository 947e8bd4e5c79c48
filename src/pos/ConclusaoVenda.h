#pragma once

// The conclusion of a counter sale: the owner closes the row and, in the same transaction, the
// sale's register entries (into an open register of its operator), its PIX in the company's PIX
// account, its client's document and its order. F5 concludes through it, and so does the query of
// the keys when SEFAZ turns out to hold a sale's NFC-e authorised (the sale's own operator and
// terminal then, not whoever is logged in). The caller's act marks the transaction.

#include <QString>

struct TConclusaoDocumento;

struct TConclusaoVenda
{
    int Operador = 0;
    QString Terminal;
    int Cliente = 0;   // with `Documento`: the client's CPF or CNPJ typed at the counter
    QString Documento;
};

// False when the sale was concluded already (nothing written). Throws with the reason when there
// is no open register of the operator to take its money, or the sale is another company's.
bool ConcluirVendaNoCaixa(int codigo, const TConclusaoDocumento& conclusao, const TConclusaoVenda& venda);

#pragma once

// The product search of the order and invoice forms: "3*789" searches the term after the "*";
// a term of digits matches the start of a reference or barcode, any other the start of a
// description or reference; with `somenteComEstoque` products without stock are left out.
// The term is always a bound parameter.

#include <QString>

class TCrvQuery;

void PesquisarProdutos(TCrvQuery& consulta, const QString& texto, int empresa, bool somenteComEstoque);

// A typed text matched literally by "LIKE ... ESCAPE '\'": its %, _ and the escape itself
// lose their meaning.
QString LiteralLike(const QString& texto);

#pragma once

// A company's CNPJ (or CPF) is its own: two companies of one database never share it, since a
// fiscal document carries it and SEFAZ keeps one numbering per CNPJ, series and model.

#include <QString>

class TCrvConexao;

// Digits only ("11.222.333/0001-81" -> "11222333000181").
QString DigitosDocumento(const QString& documento);

// The company (code and name, "2 - Mercado Novo") other than `exceto` whose document has the same
// digits; empty when none does (an empty document is nobody's).
QString EmpresaComMesmoDocumento(TCrvConexao* conexao, const QString& documento, int exceto);

// Raises, naming the other company and what to do, when another company holds this company's
// document: no fiscal document is issued for it then.
void ExigirDocumentoProprio(TCrvConexao* conexao, int empresa);

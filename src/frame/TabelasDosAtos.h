#pragma once

// What each act of the catalogue (CatalogoAtos.h) may write, declared in CatalogoAtos.cpp with the
// acts themselves.

#include <QList>
#include <QString>

class TCrvConexao;

// What each act may write, one line per (act, table, operation: 'I' insert, 'U' update, 'D'
// delete), for the tables whose writes the database guards by act. Declared below every act in
// CatalogoAtos.cpp (catalogued acts, writers with no right, the register screens' saves); the
// schema update writes it into ATO_TABELAS, where the guards read it, so the code and the database
// cannot drift. A write the list does not name is refused like a write outside any act.
struct TTabelaDoAto
{
    QString Ato, Tabela;
    char Operacao;
};
QList<TTabelaDoAto> TabelasDosAtos();
// ATO_TABELAS made equal to TabelasDosAtos, in one transaction under the schema's own mark.
void GravarTabelasDosAtos(TCrvConexao& conexao);

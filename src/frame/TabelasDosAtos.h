#pragma once

// What each act of the catalogue (CatalogoAtos.h) may write, declared in CatalogoAtos.cpp with the
// acts themselves.

#include <QList>
#include <QString>
#include <QStringList>

class TCrvConexao;

// What each act may write, one line per (act, table, operation: 'I' insert, 'U' update, 'D'
// delete), for the tables whose writes the database guards by act. Declared below every act in
// CatalogoAtos.cpp (catalogued acts, writers with no right, the register screens' saves); the
// schema update writes it into ATO_TABELAS, where the guards read it, so the code and the database
// cannot drift. A write the list does not name is refused like a write outside any act.
// Where a line holds the act to some columns (an update changing another is refused) or to the row
// its mark names (CARAVO_ATO_CHAVE), those are given too; empty and false: every column of every
// row of the act's company.
struct TTabelaDoAto
{
    QString Ato, Tabela;
    char Operacao;
    QStringList Colunas;
    bool SoALinhaDaMarca = false;
    // another rule of the rows (ATO_TABELAS.LINHAS), read by the table's own trigger: "SEM_CAIXA",
    // only a register's movement that waits for a register, moved into an open one of the act's user;
    // "INUTILIZAR", only the sales of the numbers a voiding asked (never an open one); "TERMINAL",
    // only the connection's own terminal, inserted as the start-up inserts it; "DA_VENDA", only the
    // money, stock and order of the sale the mark names (its open register, the PIX account, its
    // products, its order); "DOCUMENTO", only the money of the sale the mark names, into a register
    // of the sale, of its operator or of the act's user; "DO_USUARIO", only an open register of the
    // act's user; "DA_NOTA", only the PIX of the note the mark names, into the PIX account, under
    // its number and up to what it is worth; "DA_COMPRA", only the products of the purchase the mark names, at its prices;
    // "INICIO", a company in homologation; "DA_EMPRESA", only the company's own
    // terminals and PIX account (the triggers `<TABLE>_DO_ATO`)
    QString Linhas;
};
QList<TTabelaDoAto> TabelasDosAtos();
// The lines of columns and rows as declared (act, table, operations), each of which must name a
// line of the list.
struct TRegraDoAtoDeclarada
{
    QString Ato, Tabela, Operacoes;
};
QList<TRegraDoAtoDeclarada> RegrasDosAtos();
// ATO_TABELAS made equal to TabelasDosAtos, in one transaction under the schema's own mark, with
// the version of the program that wrote it (CONFIG_VERSAO.VERSAO_SISTEMA): an older program
// refuses to start against it (uAtualizaBanco.h); empty: the version recorded stays. The list's
// own version (ATO_TABELAS_VERSAO: `versaoPrograma`, or this program's) only grows: the database
// refuses the list from a program older than the one that wrote it last (EDatabaseError), and from
// one that states no version (programs from before the rule).
void GravarTabelasDosAtos(TCrvConexao& conexao, const QString& versaoPrograma = QString());
// "1.4" -> "00001.00004.00000": the list's version as the database compares it (as text).
QString VersaoDaListaDosAtos(const QString& versaoPrograma);

#pragma once

// What must hold for the fiscal documents of a database whatever road changed them: the fate of
// every NFC-e (65) and NF-e (55) number, read from the sale rows (VENDAS), the numbering of the
// companies, the documents' files and the cash and bank postings.

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

#include "Currency.h"
#include "support/TempDatabase.h"

class TCrvConexao;

namespace caravo::test {

// What a run of checks remembers from one check to the next (a walk's steps, a test's checks).
struct MemoriaInvariantes
{
    QMap<int, QString> fechadas;                  // sales seen closed, and how
    QMap<std::pair<int, QString>, int> primeiros; // (company, model) -> its first number seen handed out
};

struct ContextoInvariantes
{
    // Keys SEFAZ may hold (sent and answered 100/150/103/105/204, or sent without an answer): each
    // must be recorded on its number (the row's key, a pending key or a cancelled document), and
    // its number never voided.
    QStringList chavesNaSefaz;
    // Stock of products (by code) before the first sale: each balance must equal it less what the
    // live sales took (a line given up or a cancelled sale gives its quantity back once).
    QMap<int, Currency> estoqueInicial;
    // False where the rows point at sample files that are not their documents (rows set up by
    // SQL around one reference file): the files are then not compared with the rows.
    bool compararArquivos = true;
    // Kept across checks when set: a closed document never reopens, and the numbers from the
    // first one seen are all accounted for.
    std::shared_ptr<MemoriaInvariantes> memoria;
    // When set: a process was killed at this moment, after SEFAZ's answers up to it and before it
    // could ask about the other keys and voidings waiting. Those are the next session's to ask,
    // at its first exchange SEFAZ answers: until then no key is held to those answers.
    QDateTime processoMorto;
};

// Every violation found, one readable text each (empty when all holds).
QStringList VerificarInvariantesFiscais(TCrvConexao& conexao, const ContextoInvariantes& contexto = {});

// Base of the fixtures whose tests make fiscal rows: after each test the invariants are checked on
// the program's connection, and each violation fails the test.
class TesteComInvariantesFiscais : public TesteComBaseDados
{
protected:
    void TearDown() override;
    // For a test that leaves a broken state on purpose (or a known fault, named in `motivo`): what
    // it leaves is not reported, in this test or in the later tests of the suite.
    void DispensarInvariantesFiscais(const char* motivo);
    // The check of the tear-down, at any point of a test (with what the test knows of SEFAZ).
    void ConferirInvariantesFiscais(ContextoInvariantes contexto = {});
    // For a fixture whose rows point at sample files: those are not compared with the rows.
    void ArquivosDeAmostra() { m_arquivosDeAmostra = true; }

private:
    QString m_dispensa;
    bool m_arquivosDeAmostra = false;
    QSet<QString> m_relatadas; // reported by this test already
    std::shared_ptr<MemoriaInvariantes> m_memoria = std::make_shared<MemoriaInvariantes>();
};

} // namespace caravo::test

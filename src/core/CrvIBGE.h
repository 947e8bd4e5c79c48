#pragma once

#include <QList>
#include <QString>

// IBGE municipality table, read once per process from the copy of the public IBGE data that
// the program ships (data/ibge, built in as a resource). No download.
struct TCrvIBGECidade
{
    int CodMunicipio = 0;   // 7-digit IBGE code
    QString Municipio;      // name as IBGE writes it ("São Paulo")
    QString UF;             // state abbreviation
    int CodUF = 0;          // IBGE state code
};

class TCrvIBGE
{
public:
    // Cache file of the table; kept for the callers that set it, the shipped table is used.
    QString CacheArquivo;

    // Fills Cidades with the municipality of the code; returns how many were found (0 or 1).
    int BuscarPorCodigo(int codigo);
    // Fills Cidades with the municipalities of that name (case and accents ignored), in the
    // state when `uf` is given; `exata` false finds names that start with the text.
    int BuscarPorNome(const QString& cidade, const QString& uf = QString(), bool exata = true);
    const QList<TCrvIBGECidade>& Cidades() const { return m_cidades; }

    // The whole table, loaded on first use. Throws ECrvException when it cannot be read.
    static const QList<TCrvIBGECidade>& Tabela();

private:
    QList<TCrvIBGECidade> m_cidades;
};

#pragma once

// The database knows the act a write belongs to. While a mark lives, its connection's session
// carries the act's name, user and company (CARAVO_ATO, CARAVO_ATO_USUARIO, CARAVO_ATO_EMPRESA);
// the guards of the money, stock, fiscal and rights tables refuse a write made without one, and a
// row of another company than the act's. The mark is the session's (the driver runs a statement
// outside an explicit transaction in a transaction of its own), so its life is the object's: the
// connection keeps its live marks on a stack by identity, the session shows the newest, and each
// mark removes exactly itself when it ends, in whatever order marks end (an act that runs a smaller
// one gets its own mark back; a mark that ends out of order leaves none behind). Marks are made by
// the act's start, after the user's standing and right were read (CatalogoAtos.h), never around a
// write on its own, and never kept in a member or across an event loop.

#include <optional>

#include <QString>

#include "FirebirdDatabase.h"

class TMarcaAto
{
public:
    // `empresa` empty: an act over no company's rows (users, the schema's own steps). `chave`: the
    // row the act names (its user, its sale); where the act's list says so, the guards let it
    // write that row only (CARAVO_ATO_CHAVE)
    TMarcaAto(TCrvConexao& conexao, const QString& ato, int usuario, std::optional<int> empresa,
              std::optional<qint64> chave = std::nullopt);
    ~TMarcaAto();
    TMarcaAto(TMarcaAto&& outra) noexcept;
    TMarcaAto(const TMarcaAto&) = delete;
    TMarcaAto& operator=(const TMarcaAto&) = delete;
    TMarcaAto& operator=(TMarcaAto&&) = delete;

    const QString& Ato() const { return m_ato; }

private:
    void Retirar() noexcept;

    TCrvConexao* m_conexao = nullptr;
    QString m_ato;
    quint64 m_id = 0; // its place on the connection's stack
};

// The act the connection is in now (empty outside one), and its company (empty outside one or
// for an act over no company's rows).
QString AtoEmCurso(const TCrvConexao& conexao);
std::optional<int> EmpresaDoAtoEmCurso(const TCrvConexao& conexao);

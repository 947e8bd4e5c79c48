#pragma once

// The database knows the act a write belongs to. While a mark lives, its connection's session
// carries the act's name, user and company (CARAVO_ATO, CARAVO_ATO_USUARIO, CARAVO_ATO_EMPRESA);
// the guards of the money, stock, fiscal and rights tables refuse a write made without one, and a
// row of another company than the act's. A mark set inside another (an act that runs a smaller
// one) gives the outer one back when it ends. Marks are made by the act's start, after the user's
// standing and right were read (CatalogoAtos.h), never around a write on its own.

#include <optional>

#include <QString>

#include "FirebirdDatabase.h"

class TMarcaAto
{
public:
    // `empresa` empty: an act over no company's rows (users, the schema's own steps)
    TMarcaAto(TCrvConexao& conexao, const QString& ato, int usuario, std::optional<int> empresa);
    ~TMarcaAto();
    TMarcaAto(TMarcaAto&& outra) noexcept;
    TMarcaAto(const TMarcaAto&) = delete;
    TMarcaAto& operator=(const TMarcaAto&) = delete;
    TMarcaAto& operator=(TMarcaAto&&) = delete;

    const QString& Ato() const { return m_ato; }

private:
    struct TValores
    {
        QString ato, usuario, empresa;
    };
    static void Aplicar(TCrvConexao& conexao, const TValores& v);

    TCrvConexao* m_conexao = nullptr;
    QString m_ato;
    TValores m_anterior;
};

// The act the connection is in now (empty outside one).
QString AtoEmCurso(const TCrvConexao& conexao);

#pragma once

// A dataset's write made one act (TCrvQuery::AoGravar): the act starts at the write, its right and
// the user's standing read then; the write (with what its After hook writes) runs in one
// transaction of the dataset's connection; the act's mark ends with it, whatever throws. Nothing
// of it is kept in a member, so a write that fails leaves no mark behind. A write made while the
// connection is in another act is checked in its own right, in that act's company; it never takes
// the other act as its own.

#include <functional>
#include <optional>

#include <QString>

#include "CatalogoAtos.h"
#include "CrvQuery.h"

// `ato` names the act at the moment of the write; `empresa` the act's company when the connection
// is in no act with one (empty: the session's). Refused: raises `recusa` and nothing is written.
TCrvQuery::Envoltorio GravacaoNoAto(std::function<TAto()> ato, const QString& recusa,
                                    std::function<int()> empresa = {});
// ... held to the row `chave` gives at the write (the document being changed; none: no row).
TCrvQuery::Envoltorio GravacaoNoAto(std::function<TAto()> ato, const QString& recusa, std::function<int()> empresa,
                                    std::function<std::optional<qint64>()> chave);

// The same for a writer with no right of its own (CatalogoAtosSemDireito), in the session's company.
TCrvQuery::Envoltorio GravacaoNoAtoSemDireito(const char* nome, const QString& recusa);
// ... held to the row `chave` gives at the write (the sale the dataset's rows belong to).
TCrvQuery::Envoltorio GravacaoNoAtoSemDireito(const char* nome, const QString& recusa, std::function<qint64()> chave);

// Runs `escrita` inside the act `nome` of a writer with no right of its own, begun now (after the
// screen's last question) and ended with it; false, and nothing run, when refused.
bool EscreverNoAtoSemDireito(const char* nome, const std::function<void()>& escrita);
// ... held to the row `chave` (the sale it writes).
bool EscreverNoAtoSemDireito(const char* nome, qint64 chave, const std::function<void()>& escrita);

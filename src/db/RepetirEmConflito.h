#pragma once

#include <functional>
#include <optional>
#include <type_traits>

#include "FirebirdDatabase.h"

// Short write units that several terminals contend for (numbers, stock,
// settlements, cash) run through here: the unit gets its own transaction and
// is committed; when the database reports a lock or update conflict (or a
// deadlock), everything it did is rolled back and the whole unit runs again
// from its start after a short random pause. Attempts are bounded (by count
// and by time); the last conflict is raised as it came.
//
// The unit must be repeatable: it reads what it needs inside itself and
// changes nothing outside the database before it returns (or only what it
// sets again from the start). Called while `conexao` is already in a
// transaction, the unit runs once inside it: the outer unit is the one to
// repeat, never half of it.
//
//     const int numero = RepetirEmConflito(*conexao, [&] { return TomarNumero(*conexao); },
//                                          TIsolamento::Confirmado);
//
// A unit whose contended change is one statement's own arithmetic on a row (stock, a number)
// runs Confirmado: it waits at the server for the row instead of meeting a conflict, so it runs
// once; when many terminals meet at the row and it meets one all the same, it runs again from a
// savepoint in the same transaction, reading the row as the other left it. A unit that reads a row and writes what it computed from it keeps the snapshot (the
// default), where the conflict is what keeps the other terminal's change.

struct TLimitesRepeticao
{
    int Tentativas = 1000;     // runs at most
    int TempoMaximoMs = 60000; // no new run after this
    int PausaMaximaMs = 20;    // the random pause grows with each run up to this
};

// Limits of every unit run by RepetirEmConflito (process-wide).
TLimitesRepeticao& LimitesRepeticao();

// For a unit that finds no row where one must be (an update that touched
// nothing): under several terminals the engine may pass over a row another
// transaction was changing, and the unit's snapshot may then not show it at
// all. True the first two times in the current outermost unit, when the unit
// should raise a conflict and run again; false afterwards, when the row is
// taken as really missing.
bool RepetirAusencia();

// Runs `unidade` as described above.
void RepetirEmConflitoUnidade(TCrvConexao& conexao, const std::function<void()>& unidade,
                              TIsolamento isolamento = TIsolamento::Instantaneo);

template <class F>
auto RepetirEmConflito(TCrvConexao& conexao, F&& unidade, TIsolamento isolamento = TIsolamento::Instantaneo)
    -> std::invoke_result_t<F&>
{
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        RepetirEmConflitoUnidade(conexao, [&] { unidade(); }, isolamento);
    } else {
        std::optional<R> resultado;
        RepetirEmConflitoUnidade(conexao, [&] { resultado.emplace(unidade()); }, isolamento);
        return std::move(*resultado);
    }
}

#pragma once

#include <memory>

#include "CrvQuery.h"

// Query factory of the shared routines. The query is owned by the caller
// (unique_ptr); LiberarQuery closes and frees it early.
using TQueryPtr = std::unique_ptr<TCrvQuery>;

// The connection every screen and routine shares (BaseDados->DBConexao once
// the data module exists, else the process-wide connection reference).
TCrvConexao* ConexaoPrincipal();

// A query on the shared connection (none with `semConexao`), controls disabled.
void CriarQuery(TQueryPtr& Query, bool semConexao = false);
TQueryPtr CriarQuery(bool semConexao = false);
void NovaQuery(TQueryPtr& Query, bool semConexao = false);
void LiberarQuery(TQueryPtr& Query);

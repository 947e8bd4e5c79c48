#include "App.SQL.h"

#include "Classe.Sistema.h"
#include "uBaseDados.h"

TCrvConexao* ConexaoPrincipal()
{
    return BaseDados ? &BaseDados->DBConexao : ConexaoGlobal;
}

void CriarQuery(TQueryPtr& Query, bool semConexao)
{
    Query = std::make_unique<TCrvQuery>(semConexao ? nullptr : ConexaoPrincipal());
    Query->DisableControls();
}

TQueryPtr CriarQuery(bool semConexao)
{
    TQueryPtr q;
    CriarQuery(q, semConexao);
    return q;
}

void NovaQuery(TQueryPtr& Query, bool semConexao)
{
    CriarQuery(Query, semConexao);
}

void LiberarQuery(TQueryPtr& Query)
{
    if (Query) {
        Query->Close();
        Query.reset();
    }
}

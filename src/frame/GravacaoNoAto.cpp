#include "GravacaoNoAto.h"

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvException.h"

TCrvQuery::Envoltorio GravacaoNoAto(std::function<TAto()> ato, const QString& recusa, std::function<int()> empresa)
{
    return [ato = std::move(ato), recusa, empresa = std::move(empresa)](TCrvQuery& q, const std::function<void()>& gravar) {
        TCrvConexao& conexao = *q.Connection();
        const std::optional<int> externa = EmpresaDoAtoEmCurso(conexao);
        const int e = externa ? *externa : (empresa ? empresa() : Sistema->Empresa());
        const TAtoEmCurso emCurso = IniciarAto(ato(), e, &conexao);
        if (!emCurso)
            throw ECrvException(recusa);
        TTransacaoRotina transacao(&conexao);
        gravar();
        transacao.Commit();
    };
}

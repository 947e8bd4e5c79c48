#include "GravacaoNoAto.h"

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvException.h"

namespace {
TCrvQuery::Envoltorio Gravacao(std::function<TAtoEmCurso(TCrvConexao&, int)> iniciar, const QString& recusa,
                               std::function<int()> empresa)
{
    return [iniciar = std::move(iniciar), recusa, empresa = std::move(empresa)](TCrvQuery& q,
                                                                                 const std::function<void()>& gravar) {
        TCrvConexao& conexao = *q.Connection();
        const std::optional<int> externa = EmpresaDoAtoEmCurso(conexao);
        const TAtoEmCurso emCurso = iniciar(conexao, externa ? *externa : (empresa ? empresa() : Sistema->Empresa()));
        if (!emCurso)
            throw ECrvException(recusa);
        TTransacaoRotina transacao(&conexao);
        gravar();
        transacao.Commit();
    };
}
} // namespace

TCrvQuery::Envoltorio GravacaoNoAto(std::function<TAto()> ato, const QString& recusa, std::function<int()> empresa)
{
    return Gravacao([ato = std::move(ato)](TCrvConexao& c, int e) { return IniciarAto(ato(), e, &c); }, recusa,
                    std::move(empresa));
}

TCrvQuery::Envoltorio GravacaoNoAtoSemDireito(const char* nome, const QString& recusa)
{
    return Gravacao([nome](TCrvConexao& c, int e) { return IniciarAtoSemDireito(nome, e, &c); }, recusa, {});
}

TCrvQuery::Envoltorio GravacaoNoAtoSemDireito(const char* nome, const QString& recusa, std::function<qint64()> chave)
{
    return Gravacao([nome, chave = std::move(chave)](TCrvConexao& c, int e) { return IniciarAtoSemDireito(nome, e, &c, chave()); },
                    recusa, {});
}

bool EscreverNoAtoSemDireito(const char* nome, const std::function<void()>& escrita)
{
    const TAtoEmCurso ato = IniciarAtoSemDireito(nome);
    if (!ato)
        return false;
    escrita();
    return true;
}

bool EscreverNoAtoSemDireito(const char* nome, qint64 chave, const std::function<void()>& escrita)
{
    const TAtoEmCurso ato = IniciarAtoSemDireito(nome, Sistema->Empresa(), nullptr, chave);
    if (!ato)
        return false;
    escrita();
    return true;
}

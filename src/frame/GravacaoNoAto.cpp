#include "GravacaoNoAto.h"

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvException.h"

namespace {
// `mesmo`: whether the connection's unit is already in the very act the write would begin (its
// right read at its start, its mark the session's): the write then goes in it as it stands.
TCrvQuery::Envoltorio Gravacao(std::function<TAtoEmCurso(TCrvConexao&, int)> iniciar, const QString& recusa,
                               std::function<int()> empresa,
                               std::function<bool(TCrvConexao&, int)> mesmo = {})
{
    return [iniciar = std::move(iniciar), recusa, empresa = std::move(empresa),
            mesmo = std::move(mesmo)](TCrvQuery& q, const std::function<void()>& gravar) {
        TCrvConexao& conexao = *q.Connection();
        const std::optional<int> externa = EmpresaDoAtoEmCurso(conexao);
        const int daEscrita = externa ? *externa : (empresa ? empresa() : Sistema->Empresa());
        const bool seguir = mesmo && mesmo(conexao, daEscrita);
        const TAtoEmCurso emCurso = seguir ? TAtoEmCurso() : iniciar(conexao, daEscrita);
        if (!seguir && !emCurso)
            throw ECrvException(recusa);
        TTransacaoRotina transacao(&conexao);
        gravar();
        transacao.Commit();
    };
}
} // namespace

namespace {
// Whether the connection's unit is in act `ato` of company `empresa`, begun by this user and held
// to row `chave` (none: to no row).
bool NoMesmoAto(TCrvConexao& c, TAto ato, int empresa, std::optional<qint64> chave)
{
    return c.InTransaction() && AtoEmCurso(c) == NomeDoAto(ato) && EmpresaDoAtoEmCurso(c) == empresa
        && c.VariavelSessao(QStringLiteral("CARAVO_ATO_USUARIO")) == QString::number(Usuario->ID())
        && c.VariavelSessao(QStringLiteral("CARAVO_ATO_CHAVE")) == (chave ? QString::number(*chave) : QString());
}
} // namespace

TCrvQuery::Envoltorio GravacaoNoAto(std::function<TAto()> ato, const QString& recusa, std::function<int()> empresa)
{
    // each line an act writes through a form's dataset (an order's lines into a note) reads the
    // user's right once, at the act's start, not once a line
    auto mesmo = [ato](TCrvConexao& c, int e) { return NoMesmoAto(c, ato(), e, std::nullopt); };
    return Gravacao([ato](TCrvConexao& c, int e) { return IniciarAto(ato(), e, &c); }, recusa, std::move(empresa),
                    std::move(mesmo));
}

TCrvQuery::Envoltorio GravacaoNoAto(std::function<TAto()> ato, const QString& recusa, std::function<int()> empresa,
                                    std::function<std::optional<qint64>()> chave)
{
    // so too when the act is held to a row: the same act on the same row
    auto mesmo = [ato, chave](TCrvConexao& c, int e) { return NoMesmoAto(c, ato(), e, chave ? chave() : std::nullopt); };
    return Gravacao([ato = std::move(ato), chave = std::move(chave)](TCrvConexao& c, int e) {
        return IniciarAto(ato(), e, &c, chave ? chave() : std::nullopt);
    }, recusa, std::move(empresa), std::move(mesmo));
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

#include "MarcaAto.h"

#include <QList>
#include <utility>

namespace {
const QString kAto = QStringLiteral("CARAVO_ATO");
const QString kUsuario = QStringLiteral("CARAVO_ATO_USUARIO");
const QString kEmpresa = QStringLiteral("CARAVO_ATO_EMPRESA");
} // namespace

TMarcaAto::TMarcaAto(TCrvConexao& conexao, const QString& ato, int usuario, std::optional<int> empresa)
    : m_conexao(&conexao), m_ato(ato)
{
    m_anterior = {conexao.VariavelSessao(kAto), conexao.VariavelSessao(kUsuario), conexao.VariavelSessao(kEmpresa)};
    Aplicar(conexao, {ato, QString::number(usuario), empresa ? QString::number(*empresa) : QString()});
}

TMarcaAto::TMarcaAto(TMarcaAto&& outra) noexcept
    : m_conexao(std::exchange(outra.m_conexao, nullptr)), m_ato(outra.m_ato), m_anterior(outra.m_anterior)
{
}

TMarcaAto::~TMarcaAto()
{
    if (!m_conexao)
        return;
    // each value on its own: when the connection is gone, its session (and the mark) went with
    // it, and the kept values are still set back so that a reopening does not bring the act back
    const QList<std::pair<QString, QString>> valores = {
        {kAto, m_anterior.ato}, {kUsuario, m_anterior.usuario}, {kEmpresa, m_anterior.empresa}};
    for (const auto& [nome, valor] : valores) {
        try {
            m_conexao->DefinirVariavelSessao(nome, valor);
        } catch (const std::exception&) {
        }
    }
}

void TMarcaAto::Aplicar(TCrvConexao& conexao, const TValores& v)
{
    // the company and user first: the act's name is what the guards look for
    conexao.DefinirVariavelSessao(kEmpresa, v.empresa);
    conexao.DefinirVariavelSessao(kUsuario, v.usuario);
    conexao.DefinirVariavelSessao(kAto, v.ato);
}

QString AtoEmCurso(const TCrvConexao& conexao) { return conexao.VariavelSessao(kAto); }

#include "MarcaAto.h"
#include "LinhaDoAto.h"

#include <QHash>
#include <atomic>
#include <QList>
#include <QMutex>
#include <utility>

#include "DialogService.h"
#include "PerguntasNoAto.h"

namespace {
const QString kAto = QStringLiteral("CARAVO_ATO");
const QString kUsuario = QStringLiteral("CARAVO_ATO_USUARIO");
const QString kEmpresa = QStringLiteral("CARAVO_ATO_EMPRESA");
const QString kChave = QStringLiteral("CARAVO_ATO_CHAVE");

struct TValores
{
    quint64 id = 0;
    QString ato, usuario, empresa, chave;
    bool contaPerguntas = false;
    bool chaveDoInicio = false; // the row was named at the act's start and stays
};

// Each connection's live marks, oldest first.
QMutex g_mutex;
QHash<const TCrvConexao*, QList<TValores>> g_marcas;
quint64 g_proximo = 0;
std::atomic<const TCrvConexao*> g_conexaoDasPerguntas{nullptr};

bool ContaParaAsPerguntas(const TCrvConexao* conexao)
{
    const TCrvConexao* c = g_conexaoDasPerguntas.load();
    return !c || c == conexao;
}

void Aplicar(TCrvConexao& conexao, const TValores& v)
{
    // the company, user and row first: the act's name is what the guards look for; most acts
    // name no row, and a value already there costs no round trip
    if (conexao.VariavelSessao(kChave) != v.chave)
        conexao.DefinirVariavelSessao(kChave, v.chave);
    conexao.DefinirVariavelSessao(kEmpresa, v.empresa);
    conexao.DefinirVariavelSessao(kUsuario, v.usuario);
    conexao.DefinirVariavelSessao(kAto, v.ato);
}

// Sets the session to the newest live mark (none: clears it), each value on its own: when the
// connection is gone, its session went with it, and the values are still kept so that a reopening
// shows the right act.
void AplicarTopo(TCrvConexao& conexao, const TValores& v) noexcept
{
    const QList<std::pair<QString, QString>> valores = {{kAto, v.ato}, {kUsuario, v.usuario}, {kEmpresa, v.empresa}, {kChave, v.chave}};
    for (const auto& [nome, valor] : valores) {
        if (nome == kChave && conexao.VariavelSessao(kChave) == valor)
            continue; // most acts name no row: no round trip for it
        try {
            conexao.DefinirVariavelSessao(nome, valor);
        } catch (const std::exception&) {
        }
    }
}
} // namespace

TMarcaAto::TMarcaAto(TCrvConexao& conexao, const QString& ato, int usuario, std::optional<int> empresa,
                     std::optional<qint64> chave)
    : m_conexao(&conexao), m_ato(ato)
{
    TValores v{0, ato, QString::number(usuario), empresa ? QString::number(*empresa) : QString(),
               chave ? QString::number(*chave) : QString(), ContaParaAsPerguntas(&conexao), chave.has_value()};
    {
        const QMutexLocker trava(&g_mutex);
        v.id = ++g_proximo;
        g_marcas[&conexao].append(v);
    }
    m_id = v.id;
    if (v.contaPerguntas)
        TDialogService::AtoIniciado();
    try {
        Aplicar(conexao, v);
    } catch (...) {
        Retirar();
        throw;
    }
}

TMarcaAto::TMarcaAto(TMarcaAto&& outra) noexcept
    : m_conexao(std::exchange(outra.m_conexao, nullptr)), m_ato(outra.m_ato), m_id(std::exchange(outra.m_id, 0))
{
}

TMarcaAto::~TMarcaAto() { Retirar(); }

void TMarcaAto::Retirar() noexcept
{
    TCrvConexao* conexao = std::exchange(m_conexao, nullptr);
    if (!conexao)
        return;
    TValores topo;
    bool mudou = false;
    bool contava = false;
    {
        const QMutexLocker trava(&g_mutex);
        auto it = g_marcas.find(conexao);
        if (it != g_marcas.end()) {
            QList<TValores>& pilha = it.value();
            for (qsizetype i = 0; i < pilha.size(); ++i) {
                if (pilha[i].id != m_id)
                    continue;
                mudou = i == pilha.size() - 1; // an older mark ending leaves the newest shown
                contava = pilha[i].contaPerguntas;
                pilha.removeAt(i);
                break;
            }
            if (!pilha.isEmpty())
                topo = pilha.last();
            else
                g_marcas.erase(it);
        }
    }
    if (contava)
        TDialogService::AtoEncerrado();
    if (mudou)
        AplicarTopo(*conexao, topo);
}

void NomearLinhaDoAto(TCrvConexao& conexao, qint64 chave)
{
    const QString valor = QString::number(chave);
    {
        const QMutexLocker trava(&g_mutex);
        auto it = g_marcas.find(&conexao);
        if (it == g_marcas.end() || it.value().isEmpty() || it.value().last().chaveDoInicio)
            return;
        it.value().last().chave = valor;
    }
    conexao.DefinirVariavelSessao(kChave, valor);
}

QString AtoEmCurso(const TCrvConexao& conexao) { return conexao.VariavelSessao(kAto); }

std::optional<int> EmpresaDoAtoEmCurso(const TCrvConexao& conexao)
{
    bool ok = false;
    const int empresa = conexao.VariavelSessao(kEmpresa).toInt(&ok);
    return ok && !AtoEmCurso(conexao).isEmpty() ? std::optional<int>(empresa) : std::nullopt;
}

void DefinirConexaoDasPerguntas(const TCrvConexao* conexao) { g_conexaoDasPerguntas = conexao; }

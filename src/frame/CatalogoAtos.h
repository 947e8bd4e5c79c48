#pragma once

// The acts that move money, stock, prices, rights or a fiscal document, each with the screen and
// the right that govern it, wherever the act is started from (its own screen, the sale screen, a
// dialog opened by name). The routine that performs an act asks here at its start, reading the
// rights from the database at that moment; buttons may reflect the answer, they are not the check.

#include <optional>

#include <QList>
#include <QString>

#include "MarcaAto.h"

enum class TDireito; // uBaseHeranca.h

enum class TAto
{
    AberturaCaixa,
    RetiradaCaixa,
    ReforcoCaixa,
    FechamentoCaixa,
    CancelamentoNFCe,
    InutilizacaoNFCe,
    CancelamentoNFe,
    InutilizacaoNFe,
    CartaCorrecaoNFe,
    NovoBalanco,
    ContagemBalanco,
    FinalizacaoBalanco,
    EstornoBalanco,
    ExclusaoBalanco,
    BaixaCartao,
    EstornoCartao,
    NovoPedido,
    AlteracaoPedido,
    CancelamentoPedido,
    RestauracaoBackup,
    ImportacaoIBPT,
    GeracaoTabelaPreco,
    RecalculoTabelaPreco,
    ExclusaoItensTabelaPreco,
    CadastroPermissoes,
    AlteracaoPermissoes,
    AlteracaoConfigEmpresa,
    CadastroEmpresa,
    BaixaContaReceber,
    EstornoContaReceber,
    BaixaContaPagar,
    EstornoContaPagar,
    EmissaoNFe,
    AberturaCofre,
    FechamentoCofre,
    ConferenciaCaixaCofre,
    TransferenciaCofre,
    InclusaoContaReceber,
    InclusaoContaPagar,
    AlteracaoContaPagar,
    InclusaoNFe,
    AlteracaoNFe,
    ImportacaoCompra,
    BaixaCompra,
    EstornoCompra,
    ExclusaoCompra,
    ContasCompra,
    AlteracaoCompra,
};

struct TAtoCatalogo
{
    TAto Ato;
    const char* Codigo; // the act's name in the database's mark
    const char* Classe; // the screen whose rights govern the act
    TDireito Direito;
    const char* Nome;   // the act as a person reads it ("abrir o caixa")
};

// Every act, once.
const QList<TAtoCatalogo>& CatalogoAtos();
const TAtoCatalogo& AtoDoCatalogo(TAto ato);

// Whether the current user may perform the act now (read from the database; no message). For
// buttons that reflect the right.
bool DireitoAto(TAto ato);
bool DireitoAto(TAto ato, int empresa);
// The check at the start of the act: true when the user may perform it; otherwise says why (no
// right, nobody logged in, the rights unreadable) and the act must stop before touching anything.
// Both ask in the session's company unless the act's company is given (a screen that lists
// companies to pick from acts in the one picked).
bool ExigirDireitoAto(TAto ato);
bool ExigirDireitoAto(TAto ato, int empresa);
// Why the user may not perform the act in `empresa` now, as the act would say it (empty when he
// may): for a button greyed by the right to tell its reason.
QString MotivoSemDireitoAto(TAto ato, int empresa);

// An act under way. Its start read, at that moment, the user's own row (active) and the right the
// act needs in its company; until it ends, the connection's writes carry its name, user and company
// (MarcaAto.h), and the database refuses writes to the guarded tables made outside one. False when
// refused: the person was told why and the act must stop before touching anything.
class TAtoEmCurso
{
public:
    TAtoEmCurso() = default;
    explicit TAtoEmCurso(TMarcaAto marca) : m_marca(std::move(marca)) {}
    explicit operator bool() const { return m_marca.has_value() || m_coberto; }

private:
    friend TAtoEmCurso PassoDoAtoSemDireito(const char*, int, std::optional<qint64>);
    std::optional<TMarcaAto> m_marca;
    bool m_coberto = false; // a step of the act under way, which marks the connection already
};

// ExigirDireitoAto, then the act's mark on the main connection (or on `conexao`).
TAtoEmCurso IniciarAto(TAto ato);
// `chave`: the row the act writes (its register), where its list holds it to that row.
TAtoEmCurso IniciarAto(TAto ato, int empresa, TCrvConexao* conexao = nullptr, std::optional<qint64> chave = std::nullopt);

// An act that makes a company (its own row, its maker's rights there): the right is read in the
// session's company, and the mark names the new company's code, reserved before, so the act writes
// that company's rows and no other's.
TAtoEmCurso IniciarAtoNaEmpresaNova(TAto ato, int nova);

// Writers with no right of their own: what they write follows from an act the person already took
// (a sale's items and its conclusion, the settlement of what SEFAZ holds, the login's own rows) or
// keeps a record nobody grants (a log line). Their start reads only the user's standing.
struct TAtoSemDireito
{
    const char* Nome;      // the mark's name
    const char* Descricao; // the act as a person reads it
};
const QList<TAtoSemDireito>& CatalogoAtosSemDireito();
// `nome` must be in CatalogoAtosSemDireito (the rights test walks it).
TAtoEmCurso IniciarAtoSemDireito(const char* nome);
// `chave`: the row the act writes (its sale, its user), where its list holds it to that row.
TAtoEmCurso IniciarAtoSemDireito(const char* nome, int empresa, TCrvConexao* conexao = nullptr,
                                 std::optional<qint64> chave = std::nullopt);

// A step that also runs on its own (IniciarAtoSemDireito on the main connection): inside the act of
// the same name, user, company and row under way there, that act covers it, and neither the
// standing nor the mark is taken again; otherwise its own act starts.
TAtoEmCurso PassoDoAtoSemDireito(const char* nome, int empresa, std::optional<qint64> chave = std::nullopt);

// What follows from acts already taken and runs on the program's own (what SEFAZ may hold asked
// about after an exchange or at a screen's opening, a sent document's conclusion): marked like
// IniciarAtoSemDireito, the standing not read again, so a user made inactive meanwhile never
// leaves it undone. Never for what a person starts by hand.
TAtoEmCurso SeguirAtoSemDireito(const char* nome, int empresa, TCrvConexao* conexao = nullptr,
                                std::optional<qint64> chave = std::nullopt);

// The mark of what the program itself writes with nobody's act: the schema's steps, the start-up's
// own rows. Also listed in CatalogoAtosSemDireito. No standing is read (there may be no user yet).
TMarcaAto MarcarAtoDoSistema(TCrvConexao& conexao, const char* nome, std::optional<int> empresa = std::nullopt,
                             std::optional<qint64> chave = std::nullopt);

// The name a catalogued act is marked with ("BaixaContaReceber").
QString NomeDoAto(TAto ato);

// A register screen's own save or deletion (the base screen's "Salvar" and "Excluir"), after its
// right was read at that moment: the act is the screen and the right ("Cadastro TFrmProdutos Editar").
TMarcaAto MarcaDaTela(TCrvConexao& conexao, const QString& classe, TDireito direito);

#pragma once

// The acts that move money, stock, prices, rights or a fiscal document, each with the screen and
// the right that govern it, wherever the act is started from (its own screen, the sale screen, a
// dialog opened by name). The routine that performs an act asks here at its start, reading the
// rights from the database at that moment; buttons may reflect the answer, they are not the check.

#include <QList>
#include <QString>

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
};

struct TAtoCatalogo
{
    TAto Ato;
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

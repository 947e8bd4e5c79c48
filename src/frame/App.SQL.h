#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "CrvQuery.h"
#include "Currency.h"

struct TCompraItemFiscal;

// Shared database routines of the screens. Values are always bound
// parameters; routines that write more than one row do it in one transaction
// (joining the caller's transaction when one is already open).

// --- Query factory ----------------------------------------------------------

using TQueryPtr = std::unique_ptr<TCrvQuery>;

// The connection every screen and routine shares (BaseDados->DBConexao once
// the data module exists, else the process-wide connection reference).
TCrvConexao* ConexaoPrincipal();

// A query on the shared connection (none with `semConexao`), controls disabled.
void CriarQuery(TQueryPtr& Query, bool semConexao = false);
TQueryPtr CriarQuery(bool semConexao = false);
// A query on the shared connection with `sql`, its parameters bound by name, opened.
TQueryPtr AbrirQuery(const QString& sql, const QVariantHash& parametros = {});
// Character lengths of a table's text columns on the shared connection, read once per database:
// text from outside (a note, a table file) longer than its column is refused by name before the
// server refuses the whole statement without one.
const QHash<QString, int>& TamanhosColunasTexto(const QString& tabela);
void NovaQuery(TQueryPtr& Query, bool semConexao = false);
// Closes and frees the query (when assigned).
void LiberarQuery(TQueryPtr& Query);

// One transaction on a connection: started here unless the connection is
// already in one (then the caller's commit decides). Rolled back when
// destroyed without Commit().
class TTransacaoRotina
{
public:
    explicit TTransacaoRotina(TCrvConexao* conexao = nullptr);
    ~TTransacaoRotina();
    TTransacaoRotina(const TTransacaoRotina&) = delete;
    TTransacaoRotina& operator=(const TTransacaoRotina&) = delete;
    void Commit();

private:
    TCrvConexao* m_conexao;
    bool m_propria = false;
};

// --- Sale items and stock -----------------------------------------------------

// Inserts one VENDAS_ITENS row with its discount, taxes and IBPT estimates.
// A negative quantity is stored as 1. With `baixarEstoque` the product's
// stock goes down by the stored quantity in the same transaction.
// With `exigirSaldo` as well, the decrement happens only while the stock
// holds the quantity (one conditional update, so two terminals cannot both
// take the last unit): False and nothing written when it does not.
// Raises EIBPTExcecao before writing anything when the NCM is not in CAD_IBPT.
// Outside a transaction the unit is one read-committed transaction of its own
// (TIsolamento::Confirmado): terminals selling one product wait for its row at
// the server. The stock decrement is the unit's last statement, so that row
// stays locked only until the commit;
// `totais`, when given, runs after the line is written and before the decrement
// (the sale's totals), and again after a refused line is taken back.
bool InserirItemVenda(int empresa, int idVenda, int item, Currency quantidade, const TCrvQuery& produto,
                      Currency precoVenda, Currency percentualDesconto, bool baixarEstoque = false,
                      bool exigirSaldo = false, const std::function<void()>& totais = {});
// Called inside the item's transaction right after the stock decrement (tests
// stop a process there); empty by default.
void DefinirGanchoAposBaixaEstoque(std::function<void()> gancho);
// Recomputes discount, total and taxes of an item from its own unit price; a discount typed as a
// value (`valorDesconto`) is taken as it is.
bool AplicarDescontoItemVenda(int idVenda, int item, const QString& referencia, Currency percentualDesconto,
                              std::optional<Currency> valorDesconto = std::nullopt);
// Deletes an item; optionally returns its stock and renumbers the sale's
// items, all in one transaction.
void ExcluirItemVenda(int idVenda, int item, const QString& referencia, bool estornarEstoque = false,
                      bool renumerar = false);
void RenumerarItensVenda(int idVenda);
// sinal "+" or "-" (anything else raises).
bool AtualizarEstoqueProduto(int idProduto, const QString& sinal, Currency quantidade);
// Applies the sign to the stock of every live item of the sale (cancelled
// items 'C' already gave theirs back). False when the sale has no such item.
bool EstornarEstoqueVenda(int idVenda, const QString& sinal);

// --- Sale, numbering and orders -------------------------------------------------

// Next NFC-e number of the current company, taken with one atomic update in
// its own read-committed transaction (on `conexao`, default the shared
// connection), or in the caller's, with the row it is for.
int ProximaSequenciaNFCe(TCrvConexao* conexao = nullptr);
// Gives `numero` back only while it is still the last one taken; returns
// the sequence's value afterwards.
int RetornarSequenciaNFCe(int numero, TCrvConexao* conexao = nullptr);
// The same for the NF-e sequence (NFE_SEQUENCIA).
int ProximaSequenciaNFe(TCrvConexao* conexao = nullptr);
int RetornarSequenciaNFe(int numero, TCrvConexao* conexao = nullptr);
void GravarUltimoNSU(const QString& nsu);
void ExcluirVenda(int idVenda);
void AtualizarClienteVenda(int idVenda, int idCliente, const QString& documento);
void AtualizarStatusVenda(int idVenda, const QString& status);
void AtualizarSituacaoPedido(int idPedido, const QString& situacao);
void AtualizarUltimaVendaCliente(int idCliente, const QString& origem);
void AbrirFaturasVenda(TCrvQuery& query, int empresa, int idVenda);

// --- Finance and cash -------------------------------------------------------------

void GravarMovimentoCaixa(int idVenda, int notaFiscal, int idCliente, const QString& nomeTerminal, int idUsuario,
                          Currency valorDebito, Currency valorCredito, const QString& especie,
                          const QString& efetivado, const QString& tipoMovimento, const QString& dc,
                          const QString& historico, int idBandeiraCartao, int idCaixa, int idFormaPagto, int empresa = 0);
// `empresa` 0: the session's company (a screen that picks a company passes it)
void GravarAberturaCaixa(int idUsuario, int idVendedor, const QString& nomeTerminal, Currency valorAbertura, int empresa = 0);
void GravarMovimentoCofre(const QString& conferido, const QString& idCaixa, const QString& dc, Currency valorDebito,
                          Currency valorCredito, const QString& historico, const QString& especie,
                          const QString& nomeTerminal, int idCofre, int idUsuario, int empresa = 0);
// Locks safe `cofre` of the company inside the caller's transaction; false when it is not open.
// Whoever books into a safe asks it in the same unit, so a safe closed meanwhile takes nothing.
bool TravarCofreAberto(int empresa, int cofre);
void GravarMovimentoContaCorrente(const QString& efetivado, int planoContas, const QString& dc, Currency valorDebito,
                                  Currency valorCredito, const QString& historico, const QString& documento,
                                  const QString& nomeTerminal, int idContaCorrente, int idUsuario, int empresa = 0);
void ExcluirContasReceberVenda(int idVenda);
void ExcluirCartoesVenda(int idVenda);
void ExcluirCartaoVendaNSU(int idVenda, const QString& nsu);
Currency SomarRecebimentosVenda(int idVenda, const QString& especie);
// Removes the unconferred safe movements of a cash register (conferred ones already count in
// the safe's balance and stay).
void ExcluirMovimentosCofreCaixa(int idCaixa, int empresa);
// Marks the current company's safe movements of a cash register.
// (`empresa` 0: the current company.)
void ConferirMovimentosCofre(int idCaixa, const QString& conferido, int empresa = 0);
// operacao "D": insert; anything else: delete (current company only).
void LancarParcelaComplementarPagar(int idFornecedor, const QString& notaFiscal, const QString& documento,
                                    const QDate& data, const QDate& vencimento, Currency valor,
                                    const QString& planoContas, int idFormaPagto, const QString& historico,
                                    const QString& operacao);
// operacao "D": insert (document "<doc>-(P)", written with the company); else delete.
void LancarParcelaComplementarReceber(int idCliente, int idVendedor, const QString& notaFiscal, const QDate& data,
                                      const QDate& vencimento, const QString& documento, Currency valor,
                                      const QString& planoContas, int idFormaPagto, const QString& operacao);

// --- Registers, permissions and look-ups (products of the current company) ----------

int BuscarCodigoProduto(const QString& referencia);
Currency BuscarValorProduto(const QString& referenciaOuCodigo, const QString& campo);
QString BuscarCampoProduto(const QString& referenciaOuCodigo, const QString& campo);
// The GTIN a document carries for a product (cEAN, cEANTrib): its CODIGO_BARRA when that is a valid
// GTIN, else the first valid one of its barcode grid in entry order; empty when it has none (the
// document then says "SEM GTIN"). In-store codes are not GTINs (ValidarGTIN).
QString GTINDoProduto(int codigo);
// GTINDoProduto of each product (none for a product without a valid code), read for all at once.
QHash<int, QString> GTINDosProdutos(const QList<int>& codigos);
QString BuscarDescricaoProduto(const QString& referencia);
Currency BuscarPrecoVendaProduto(const QString& referencia);
bool ExisteProdutoReferencia(const QString& referencia);
bool ExisteProdutoTabelaPreco(int tabela, const QString& referencia);
Currency BuscarPrecoTabela(int tabela, const QString& referencia);
bool ProdutoSemNCM(const QString& referencia);
QString BuscarCNPJFornecedorProduto(const QString& codigoProduto);
// The latest purchase line of the product (caller owns it), or null.
std::unique_ptr<TCompraItemFiscal> BuscarUltimaCompraItem(const QString& codigoProduto);
void GravarFotoProduto(int idProduto, const QString& caminho);

// The customer rows (CAD_CLIENTES.*) whose CPF_CNPJ is `documento` trimmed or
// its digits masked as a CPF (a CNPJ with 14 digits).
TQueryPtr AbrirClientePorDocumento(const QString& documento);
TQueryPtr AbrirClientePorCodigo(int idCliente);
QString BuscarCampoCliente(int idCliente, const QString& campo);
QString BuscarCampoClienteMaiusculo(int idCliente, const QString& campo);
QString BuscarCampoTransportadora(int idTransportadora, const QString& campo);
bool ClienteBloqueado(int idCliente);
bool ClienteMesmaUF(int idCliente);
int BuscarCFOPCadastroCliente(int idCliente);
int BuscarCFOPCliente(int idCliente);
int BuscarCFOPProduto(int idCliente, int idProduto);
QString BuscarDescricaoCFOP(int cfop);
QString BuscarDetalheCFOP(int cfop);
QString BuscarTipoPagamento(int idFormaPagto);
QString BuscarNomeFormaPagto(int idFormaPagto);
QString BuscarNomeAdministrador(int idAdministrador);
QString BuscarCNPJContador(int idContador);

// "SIM" or "NAO" in the four rights of every form of the user in the company (inside its act).
void DefinirPermissoesUsuario(int idUsuario, const QString& simNao, int empresa);

#pragma once

// Purchases from suppliers' NF-e: a supplier's XML becomes one COMPRAS row, one COMPRAS_ITENS
// row per item and FIN_CTAPAGAR rows for its instalments and freight; the items are then linked
// to products, their sale quantities computed, and the purchase applied to stock or reversed.
//
// One file is one transaction: the purchase, its items, its payables and a new supplier are
// stored together or not at all. A note is refused when this company already holds it, by
// supplier, number and series or by access key (a unique key on the company and access key
// settles two terminals importing at once). Every value is a bound parameter and every lookup
// stays within the current company. Stock moves only through SPCOMPRA_ESTOQUE, which applies a
// purchase once and reverses only what was applied.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include "Classe.RegistrosNFe.h"
#include "Currency.h"

class TCrvConexao;
class TNFe;

// Reads a supplier's file (NF-e or nfeProc, any valid spelling) into `nfe`. A file that cannot
// be read raises `mensagemInvalido` (one over 16 MB, far above any authorised note, is refused
// unread with its size); a file without an NF-e raises "Arquivo não é uma NF-e. Processo cancelado.".
// Refused too: a key that is not 44 digits with a right check digit, an issuer's CNPJ/CPF that
// is not 14/11 digits, a negative item quantity. Messages quote at most the start of a value.
void LerNFeEntrada(TNFe& nfe, const QString& arquivo, const QString& mensagemInvalido);
void LerNFeEntrada(TNFe& nfe, const QByteArray& xml, const QString& mensagemInvalido);

// Where the download saved a document named "<key>-nfe.xml": the issuer's folder by year and
// month first, then the download root. Empty when the name is not a valid key or neither exists.
QString CaminhoXMLBaixado(const QString& nome);

// The issuer of the note in `forn` (with the note's carrier in its carrier part, its code found
// by CNPJ in the carrier register); `IDFornec` is the registered supplier's code, 0 when none.
void LocalizarFornecedor(const TNFe& nfe, TFornecedorRecord& forn);
// Inserts the supplier held in `forn` (type "J", masked CNPJ); returns its new code.
int CadastrarFornecedor(const TFornecedorRecord& forn);

// The refusal of a note this company already holds begins with this text.
extern const QString kNotaJaImportada;

// True when this company already holds the note (supplier, number and series, or access key).
bool VerificarNotaImportada(int fornecedor, const QString& nota, const QString& serie, const QString& chave);
// True when the purchase has been applied to stock.
bool CompraBaixada(int compra);

// The CFOPs stored for an item from the CFOP of the supplier's item.
struct TCFOPEntrada
{
    int CFOP = 5102;        // what the shop sells it with inside the state
    int CSOSN = 102;
    int CFOPEntrada = 1102; // the purchase's own entry CFOP
};
// From the supplier's CFOP: a sale enters as x102, as x403 when the goods are under substitution
// (`substituicao`, or the supplier's 54xx); any other operation as its counterpart (6910 as 2910).
TCFOPEntrada RegraCFOPEntrada(int cfopItem);
TCFOPEntrada RegraCFOPEntrada(int cfopItem, bool substituicao);
// Refuses (raises, in words the person reads) an entry CFOP typed for an item that is not one of
// the table's entry CFOPs.
void VerificarCFOPEntrada(int cfop);

// "NF-e nº <n>, série <s>, de <issuer> (chave <key>)": how refusals name a supplier's note.
QString DescricaoNotaCompra(const TNFe& nfe);
// Refuses (raises "<note> recusada: <reason>") a note that is no purchase of this company: no
// authorised protocol for its key (none, another key's, a denial or another status), a recipient
// other than the company's CNPJ/CPF, or a value below zero (amounts and item taxes).
void VerificarNotaDeCompra(const TNFe& nfe);

// Imports a read note as a purchase of the current company; returns the purchase code. Raises
// "Nota Fiscal ja foi importada." + `complementoDuplicada` for a note already held, and the
// message of the row that failed otherwise, leaving nothing written. The act of importing a
// purchase (its right read now): 0 when refused, the person told why.
int ImportarNFeCompra(const TNFe& nfe, TFornecedorRecord& forn, const QString& complementoDuplicada = QString());

// Imports the downloaded "<key>-nfe.xml" found by CaminhoXMLBaixado; `log` gets the file's path
// and the transaction's outcome. True when imported; false when refused as already imported
// (the user was told "Nota Fiscal ja foi importada."); otherwise raises "Erro ao importar XML: "
// + the reason (a missing file raises "Arquivo XML não encontrado: " + name).
bool ImportarNFeBaixada(const QString& nome, const std::function<void(const QString&)>& log = {});

// ---- Margins and prices of an item (unit = the sale unit) ----------------------------------

struct TPrecoItem
{
    Currency VL_UNITARIO, DESCONTO_VLR, QUANTIDADE, QTDE_FRACIONADO, VLR_FRACIONADO, MG_LUCRO, PRC_VENDA;
    // per purchase unit: IPI, substitution and charges, less the ICMS recovered (CUSTO_ACRESCIMO)
    Currency ACRESCIMO;
};
// Net cost of one sale unit: the fraction's cost, or the unit price, less the discount of one
// purchase unit (the line's discount divided by its quantity), plus what the unit cost over it.
Currency CustoLiquido(const TPrecoItem& i);
// PRC_VENDA from MG_LUCRO, two decimals, halves away from zero.
void AplicarMargem(TPrecoItem& i);
// MG_LUCRO from PRC_VENDA; a free item (net cost 0) keeps its margin.
void AplicarPreco(TPrecoItem& i);
// VLR_FRACIONADO and PRC_VENDA after QTDE_FRACIONADO changed.
void AplicarFracao(TPrecoItem& i);

// ---- Products and stock ----------------------------------------------------------------------

// The screen's changes of a purchase's items, each its act (AlteracaoCompra) held to the purchase:
// false, and nothing written, when the right is refused (the person told why).
// Links an item to a product of this company: its reference and, with `precos`, its margin,
// price and (when above 0) fraction.
bool VincularItem(int idItem, int idProduto, bool precos = true);
// The product of this company registered with this supplier's code for it; 0 when none.
int ProdutoDoFornecedor(int fornecedor, const QString& codigoFabricante);
bool DesvincularItem(int idItem);
bool DesvincularTodos(int compra);
// The first item of the purchase not linked to a product, 0 when all are.
int PrimeiroItemNaoVinculado(int compra);
// QTD_SALDO = QUANTIDADE × QTDE_FRACIONADO (or QUANTIDADE without a fraction), every item.
bool CalcularQtdSaldo(int compra);
// A product whose sale price applying the purchase would change.
struct TPrecoAlterado
{
    int idItem = 0;
    QString referencia, descricao;
    Currency atual, novo;
};
// The purchase's products whose sale price differs from the one its item would write.
QList<TPrecoAlterado> PrecosAlteradosPelaCompra(int compra);
// The items take their products' current margin and price, so applying the purchase keeps them
// (under the posting's right; false when refused).
bool ManterPrecosDosProdutos(int compra);
// Applies to stock ("BAIXAR") or reverses ("ESTORNAR") through SPCOMPRA_ESTOQUE; contended
// calls repeat on a conflict, so two terminals move stock once. The first is the act of applying
// or reversing the purchase (false when its right is refused, the person told why); the second
// writes on `conexao` inside the act its caller started there (AtoDoEstoqueDaCompra).
// Applying refuses (raises) a purchase with a line of liquefied gas (ANP 210203001) linked to a
// product whose unit is not KG, which `GasForaDoQuilo` names (empty: none).
bool MovimentarEstoqueCompra(int compra, const QString& acao);
void MovimentarEstoqueCompra(TCrvConexao& conexao, int empresa, int compra, const QString& acao);
QString GasForaDoQuilo(TCrvConexao& conexao, int compra);
enum class TAto;
TAto AtoDoEstoqueDaCompra(const QString& acao);
// Deletes a purchase of this company with its items and payables. Refused (raises) when it was
// applied to stock or one of its payables is settled; false when the right is refused.
bool ExcluirCompra(int compra);

// ---- Payables and totals of a purchase kept by hand -------------------------------------------

// The payables of a purchase are the act "ContasCompra": 0 or false when its right is refused.
// An instalment for the whole note, due 30 days after it; the new payable's code.
int AdicionarFaturaCompra(int compra);
// The note's freight, payable to its carrier; the new payable's code.
int AdicionarFreteCompra(int compra);
// Deletes an instalment or freight payable of a purchase of this company; refused (raises) when
// it has been settled.
bool ExcluirContaCompra(int conta);
// A purchase typed by hand ("MANUAL"): TOTAL_NF becomes the sum of its items' totals.
void TotalizarCompraManual(int compra);

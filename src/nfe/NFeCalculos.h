#pragma once

// The arithmetic of an NF-e being composed: item total and taxes, note totals and instalments.
// Every amount is fixed-point and rounded by the ABNT rule where the note's figures are written.

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "Currency.h"
#include "TributosItem.h"

struct TComb;

class TCrvConexao;
class TCrvQuery;

struct TParcelaNFe
{
    int Numero = 0;
    QDate Vencimento;
    Currency Valor;
};

// The instalments of a note: the payment form's surcharge and then its discount applied once to
// the total, split over the form's day rows (`dias`, in order); due dates from `emissao`.
QList<TParcelaNFe> CalcularParcelasNFe(Currency totalNota, Currency acrescimo, Currency desconto,
                                       const QList<int>& dias, const QDate& emissao, int diaVencimento,
                                       bool restoNaPrimeira = false);

// The direction a CFOP states by its first digit: 1, 2, 3 entry; 5, 6, 7 exit; anything else none.
enum class TDirecaoCFOP { Nenhuma, Entrada, Saida };
TDirecaoCFOP DirecaoCFOP(int cfop);

// The note's nature of operation from the CFOP's description: upper-cased and, when longer than
// the 60 characters the field holds, cut at the last whole word that fits.
QString NaturezaOperacao(const QString& descricaoCFOP);

// A note's purpose as the form stores it ("0" normal, "1" complementary, "2" adjusting, "3" return)
// and whether it is a return: the one reading every road makes of FINALIDADE.
bool FinalidadeDevolucao(const QString& finalidade);

// The operation of a note to customer `idCliente` (0: none) under the current company: regime,
// states, contributor or consumer, the destination's rates from the states' table, the company's
// credit rate of the simples nacional. `consumidorFinal`: the note marks the goods as the
// recipient's to use (VENDAS.CONSUMIDOR_FINAL), so a contributor buys as a final consumer too.
TOperacaoTributos OperacaoDaNota(int idCliente, bool consumidorFinal = false);

// Whether a note's VENDAS.CONSUMIDOR_FINAL marks the goods as the recipient's to use: "1" (the
// code of indFinal), "S" or "SIM"; empty or anything else: no.
bool ConsumidorFinalDaNota(const QString& marca);

// The registers of the products of many lines, read in a few statements (hundreds of products
// each) instead of one per line: what the form fills a line with and each line's tax inputs.
class TProdutosDasLinhas
{
public:
    TProdutosDasLinhas();
    ~TProdutosDasLinhas();
    TProdutosDasLinhas(TProdutosDasLinhas&&) noexcept;
    TProdutosDasLinhas& operator=(TProdutosDasLinhas&&) noexcept;
    // The products with these codes.
    static TProdutosDasLinhas PorCodigos(const QList<int>& codigos);
    // Company `empresa`'s products the lines of order `pedido` name by reference.
    static TProdutosDasLinhas DoPedido(int pedido, int empresa);
    // The product's row, or nullptr when there is none (or it was not asked for).
    const TCrvQuery* Codigo(int codigo);
    const TCrvQuery* Referencia(const QString& referencia);

private:
    void Ler(const QString& condicao, const QVariantList& valores, const QVariantHash& fixos);
    void Guardar(std::unique_ptr<TCrvQuery> q);
    const TCrvQuery* Linha(std::pair<int, int> onde);
    std::vector<std::unique_ptr<TCrvQuery>> m_blocos;
    QHash<int, std::pair<int, int>> m_codigos;        // block and row
    QHash<QString, std::pair<int, int>> m_referencias;
};

// A note line's tax inputs: its quantity, unit value, discount % and other charges from `linha`
// (a VENDAS_ITENS row), the product's register, and for goods received with ICMS withheld the
// product's last purchase line.
TItemTributos ItemDaLinha(TCrvQuery& linha);
// The same with the product's register already read (`produto` its row, nullptr: none).
TItemTributos ItemDaLinha(TCrvQuery& linha, const TCrvQuery* produto);

// The liquefied petroleum gas (ANP 210203001) states the shares it is made of (pGLP, pGNn, pGNi, NT
// 2016.002; SEFAZ refuses the gas without them, rejection 855): the product's. Another fuel none.
void PercentuaisDoGLP(TComb& comb, int idProduto);

// The figures of a note's lines, the note's freight and insurance split over them by net value (the
// last line taking the remainder), and so its other charges beyond those the lines hold.
QList<TTributosItem> TributosDaNota(QList<TItemTributos> itens, const TOperacaoTributos& op, Currency frete,
                                    Currency seguro, Currency outros = Currency());

// What a product lacks for its substitution on this operation, as a message naming it; empty when
// nothing lacks.
QString FaltaNoProduto(const TItemTributos& item, const TOperacaoTributos& op, int idProduto);

// The species a note's instalment is written with, by its payment form's type: a boleto's are
// "FBOLETO", store credit's (and any other form's) "CREDITOLOJA".
QString EspecieParcelaNFe(const QString& tipoPagamento);

// The document an issued note's instalment `parcela` is known by: the note's number and series
// ("15-1/002"), as an accountant finds it beside the note's XML.
QString DocumentoParcelaNFe(int numero, const QString& serie, int parcela);

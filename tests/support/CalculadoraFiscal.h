#pragma once

// A second calculation of a document's taxes, written from the tax rules apart from the program's:
// it reads the inputs (the product's row as stored, the operation, for a return the referenced
// line) and the built XML, recomputes every figure of every item group and the ICMS totals, and
// lists where the XML differs (a cent is a difference).

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include "Currency.h"

namespace caravo::test {

// The product's row, as stored (CAD_PRODUTOS).
struct ProdutoFiscal
{
    int origem = 0;
    int cst = -1;   // ID_CST_ICMS (normal regime)
    int csosn = -1; // ID_CSOSN_ICMS (simple national)
    Currency aliquota; // ALIQ_ICMS: the internal rate
    Currency mva;      // ALIQ_ICMS1
    Currency reducaoBC; // REDBC_ICMS
    Currency fcp;       // ALIQ_ICMS_FCP
    Currency reducaoBCST; // REDBC_ICMSST
    Currency diferimento; // PDIF_ICMS (CST 51)
    int cstIpi = -1;
    Currency aliquotaIpi;
    int cstPis = -1;
    Currency aliquotaPis;
    int cstCofins = -1;
    Currency aliquotaCofins;
    // CST 61: the ad rem rate of the monophasic ICMS retained before, reais per unit (zero: none)
    Currency adRem;
    // CST 60 / CSOSN 500: the ST retained on the purchase, per unit (absent: not checked), and the
    // rate the withholding used as the purchase states it (zero: not checked)
    bool temRetido = false;
    Currency bcRetidoUnidade, stRetidoUnidade, aliquotaRetida;
    // The approximate burden of the goods' NCM as the shop's table of it holds, in % (CAD_IBPT:
    // ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL); checked where set, on a document
    // that states it and on every sale to a consumer (the NFC-e, an NF-e to a final consumer).
    bool tributosAproximados = false;
    Currency tributoNacional, tributoImportado, tributoEstadual, tributoMunicipal;
};

// The operation: who sells to whom.
struct OperacaoFiscal
{
    QString ufEmitente = QStringLiteral("SP");
    QString ufDestinatario = QStringLiteral("SP");
    bool contribuinte = true;      // the recipient is an ICMS contributor
    bool consumidorFinal = false;  // buys to use (one who is no contributor always does)
    bool difalBaseDupla = false;   // the destination's share on the double base
    bool simplesNacional = false;  // the emitter's regime
    bool sublimite = false;        // CRT 2: in the simple national over the sublimit (ICMS by CST)
    Currency creditoSN;            // the company's credit rate (CSOSN 101)
};

// For a return: the referenced line's quantity and figures (names as in the XML: vProd, vDesc,
// vBC, vICMS, vBCST, vICMSST, vFCP, vFCPST, vIPI, vPIS, vCOFINS), and what earlier returns of the
// same line took (quantity and the same figures).
struct LinhaReferenciada
{
    Currency quantidade;
    QMap<QString, Currency> figuras;
    Currency quantidadeDevolvida;
    QMap<QString, Currency> devolvidas;
    Currency valorUnitario; // the line's unit price, which the return repeats (zero: not checked)
};

// An item of the document as the inputs have it (nItem order).
struct ItemFiscal
{
    ProdutoFiscal produto;
    // the line's discount typed as a percentage (and no share of a sale's discount): vDesc follows
    bool descontoDaLinha = false;
    Currency descontoPercentual;
    bool devolucao = false;
    LinhaReferenciada referencia;
};

struct ResultadoCalculadora
{
    int figuras = 0;         // figures compared
    QStringList diferencas;  // "item 2 ICMS.vICMS: esperado 2.88, declarado 4.32"
};

// Each state's general internal ICMS rate (the destination's, FCP apart) and its poverty fund's
// additional on goods in general, with the law each comes from: the calculator's own table, which
// the program's shipped one (ALIQUOTAS_UF) is checked against.
struct AliquotasDoEstado
{
    QString uf;
    Currency interna, fcp;
    QString fonte;
};
const QList<AliquotasDoEstado>& AliquotasDosEstados();
Currency AliquotaInternaUF(const QString& uf);
Currency FcpUF(const QString& uf);
// The 27 states, in the table's order.
QStringList UFs();
// The interstate rate between two states for goods of `origem`.
Currency AliquotaInterestadual(const QString& de, const QString& para, int origem);
// The adjusted MVA of an interstate ST, in percent at 4 decimals.
Currency MvaAjustada(Currency mva, Currency interestadual, Currency internaDestino);
// A value times a percentage, rounded once to cents (half away from zero).
Currency Percentual(Currency valor, Currency porcento);

// Recomputes `xml` (an NF-e or NFC-e, signed or not, or its nfeProc) from the inputs.
ResultadoCalculadora ConferirImpostos(const QByteArray& xml, const OperacaoFiscal& operacao,
                                      const QList<ItemFiscal>& itens);

// The figures of one item of an XML, flattened ("prod.vProd", "ICMS.vBC", "ICMS.grupo",
// "IPI.vIPI", "impostoDevol.vIPIDevol", ...); for reading a referenced document's line.
QMap<QString, QString> FigurasDoItem(const QByteArray& xml, int nItem);

} // namespace caravo::test

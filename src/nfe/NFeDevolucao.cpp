#include "NFeDevolucao.h"

#include <algorithm>

#include <QMap>
#include <QRegularExpression>

#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "CrvDFeUtil.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "DocumentosGuardados.h"
#include "CrvUtil.h"
#include "DestinoDocumentoNFe.h"
#include "CaravoRoot.h"
#include "NFeCalculos.h"
#include "TributosItem.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"
#include "TextosNFe.h"

namespace {

// A query on the unit's connection `c`, or on the shared one when there is none.
TQueryPtr Abrir(TCrvConexao* c, const QString& sql, const QVariantHash& parametros)
{
    if (!c)
        return AbrirQuery(sql, parametros);
    auto q = std::make_unique<TCrvQuery>(c);
    q->SetSQL(sql);
    for (auto it = parametros.begin(); it != parametros.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q;
}

TEstadoDocumento Estado(TCrvConexao* c, int codigo)
{
    if (!c)
        return LerEstadoDocumento(codigo);
    TQueryPtr q = Abrir(c, QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = :C").arg(ColunasEstadoDocumento()),
                        {{P("C"), codigo}});
    if (q->IsEmpty())
        return {};
    return EstadoDaLinha(*q);
}

QString Quantidade(Currency q) { return q.ToBR(4, true).remove(QRegularExpression(QStringLiteral(",?0+$"))); }

struct TItemDevolvido
{
    QString Descricao;
    Currency Quantidade;
};

// Quantity per product of a note's items (the sale's cancelled lines left out).
QMap<int, TItemDevolvido> ItensDaNota(TCrvConexao* c, int codigo)
{
    QMap<int, TItemDevolvido> r;
    TQueryPtr q = Abrir(c, P("SELECT ID_PRODUTO, DESCRICAO, QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO = :C AND "
                               "COALESCE(STATUS, '') <> 'C' ORDER BY ITEM"),
                             {{P("C"), codigo}});
    for (; !q->Eof(); q->Next()) {
        TItemDevolvido& i = r[q->FieldByName(P("ID_PRODUTO")).AsInteger()];
        if (i.Descricao.isEmpty())
            i.Descricao = q->FieldByName(P("DESCRICAO")).AsString().trimmed();
        i.Quantidade += q->FieldByName(P("QUANTIDADE")).AsCurrency();
    }
    return r;
}

// What the purchase put in stock, per product (the supplier's units times the fraction).
QMap<int, Currency> ItensDaCompra(TCrvConexao* c, int compra)
{
    QMap<int, Currency> r;
    TQueryPtr q = Abrir(c, P("SELECT IDPRODUTO, CASE WHEN COALESCE(QTD_SALDO, 0) > 0 THEN QTD_SALDO ELSE "
                               "COALESCE(QUANTIDADE, 0) END AS QTD FROM COMPRAS_ITENS WHERE CODIGO = :C"),
                             {{P("C"), compra}});
    for (; !q->Eof(); q->Next())
        r[q->FieldByName(P("IDPRODUTO")).AsInteger()] += q->FieldByName(P("QTD")).AsCurrency();
    return r;
}

// A CFOP as typed: four digits, a dot allowed after the first ("5.102"); 0 when it is not one.
int CfopDigitado(const QString& texto)
{
    static const QRegularExpression forma(QStringLiteral("^(\\d)\\.?(\\d{3})$"));
    const QRegularExpressionMatch m = forma.match(texto.trimmed());
    return m.hasMatch() ? (m.captured(1) + m.captured(2)).toInt() : 0;
}

} // namespace

void ConferirDirecaoCFOP(int codigo)
{
    TQueryPtr v = AbrirQuery(P("SELECT OPERACAO, CFOP FROM VENDAS WHERE CODIGO = :C"), {{P("C"), codigo}});
    if (v->IsEmpty())
        return;
    const QString operacao = v->FieldByName(P("OPERACAO")).AsString().trimmed();
    const TDirecaoCFOP direcao = operacao == u"ENTRADA" ? TDirecaoCFOP::Entrada
                                 : operacao == u"SAIDA" ? TDirecaoCFOP::Saida
                                                        : TDirecaoCFOP::Nenhuma;
    const auto conferir = [&](const QString& texto, const QString& onde) {
        const int cfop = CfopDigitado(texto);
        if (cfop == 0)
            throw ECrvException(QStringLiteral("O CFOP \"%1\" %2 não é um CFOP: informe seus quatro dígitos (5102 ou 5.102).")
                                    .arg(texto.trimmed(), onde));
        if (AbrirQuery(P("SELECT 1 FROM CAD_CFOP WHERE CODIGO = :C"), {{P("C"), cfop}})->IsEmpty())
            throw ECrvException(QStringLiteral("O CFOP %1 %2 não consta da tabela de CFOP.").arg(cfop).arg(onde));
        const TDirecaoCFOP d = DirecaoCFOP(cfop);
        if (direcao == TDirecaoCFOP::Nenhuma || d == TDirecaoCFOP::Nenhuma || d == direcao)
            return;
        throw ECrvException(QStringLiteral("O CFOP %1 %2 é de %3, e a Operação da nota é %4. Corrija o CFOP ou a Operação "
                                           "antes de transmitir.")
                                .arg(cfop)
                                .arg(onde, d == TDirecaoCFOP::Entrada ? P("entrada") : P("saída"), operacao));
    };
    conferir(v->FieldByName(P("CFOP")).AsString(), P("da nota"));
    TQueryPtr i = AbrirQuery(P("SELECT ITEM, CFOP FROM VENDAS_ITENS WHERE CODIGO = :C ORDER BY ITEM"), {{P("C"), codigo}});
    for (; !i->Eof(); i->Next())
        conferir(i->FieldByName(P("CFOP")).AsString(),
                 QStringLiteral("do item %1").arg(i->FieldByName(P("ITEM")).AsInteger()));
}

namespace {

// An outgoing sale (NF-e of normal purpose or NFC-e): neither an entry nor a return nor a
// complementary or adjusting note.
const char* const kVendaDeSaida = "COALESCE(TRIM(FINALIDADE), '0') = '0' AND COALESCE(TRIM(OPERACAO), '') <> 'ENTRADA'";

// What a return references, read from the rows: the document and what it carried per product.
struct TReferenciada
{
    bool DoCliente = true;
    int Empresa = 0;
    QString Chave;
    int Codigo = 0; // the sale (VENDAS) or the purchase (COMPRAS)
    QMap<int, TItemDevolvido> Carregado;
};

// The sale a customer's return references, refused unless it is an authorised, live outgoing sale
// of the company; `travar`: its row (and its key's record) locked first on `c`.
void VendaReferenciada(TCrvConexao* c, bool travar, int codigo, TReferenciada& r)
{
    TQueryPtr k = Abrir(c, P("SELECT CODIGO, NUMERO_NOTAFISCAL, CASE WHEN %1 THEN 1 ELSE 0 END AS VENDA FROM VENDAS WHERE "
                               "EMPRESA = :E AND NFE_CHAVEACESSO = :K AND CODIGO <> :C ORDER BY 3 DESC, CODIGO")
                                 .arg(QLatin1String(kVendaDeSaida)),
                             {{P("E"), r.Empresa}, {P("K"), r.Chave}, {P("C"), codigo}});
    if (r.Chave.size() == 44 && !k->IsEmpty() && k->FieldByName(P("VENDA")).AsInteger() == 0)
        throw ECrvException(QStringLiteral("A chave referenciada %1 é da NF-e %2, que não é uma venda: a devolução de um "
                                           "cliente referencia a NF-e ou NFC-e da venda, nunca uma devolução ou nota de "
                                           "entrada.")
                                .arg(r.Chave)
                                .arg(k->FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger()));
    if (r.Chave.size() != 44 || k->IsEmpty())
        throw ECrvException(QStringLiteral("A chave referenciada %1 não é de uma venda desta empresa. A devolução de um "
                                           "cliente referencia a NF-e ou NFC-e da venda.")
                                .arg(r.Chave));
    r.Codigo = k->FieldByName(P("CODIGO")).AsInteger();
    if (c && travar) {
        Abrir(c, P("SELECT CODIGO FROM VENDAS WHERE CODIGO = :C WITH LOCK"), {{P("C"), r.Codigo}});
        // the key's record, which a cancellation asked writes: the two take turns
        Abrir(c, P("SELECT CHAVE FROM NFE_CHAVES WHERE CHAVE = :K WITH LOCK"), {{P("K"), r.Chave}});
    }
    const TEstadoDocumento d = Estado(c, r.Codigo);
    if (!Autorizada(d) || CanceladaNFe(d))
        throw ECrvException(QStringLiteral("A venda da chave referenciada %1 não está autorizada pela SEFAZ ou foi "
                                           "cancelada: ela não pode ser devolvida.")
                                .arg(r.Chave));
    // a cancellation asked whose answer is still coming may stand at SEFAZ already
    if (!Abrir(c, P("SELECT 1 FROM NFE_CHAVES WHERE CHAVE = :K AND PEDIDO = :P"), {{P("K"), r.Chave}, {P("P"), kPedidoCancelar}})
             ->IsEmpty())
        throw ECrvException(QStringLiteral("O cancelamento da venda da chave referenciada %1 foi pedido à SEFAZ e aguarda "
                                           "resposta: ela não pode ser devolvida.")
                                .arg(r.Chave));
    r.Carregado = ItensDaNota(c, r.Codigo);
}

// The purchase a return to the supplier references, refused unless its goods entered the stock and
// were not taken out again (a reversal puts ATUALIZADO back to 'NAO'); `travar`: its row locked first.
void CompraReferenciada(TCrvConexao* c, bool travar, TReferenciada& r)
{
    // a key typed from the supplier's paper: a wrong digit names no note SEFAZ knows
    int digito = -1;
    if (r.Chave.size() == 44 && (!CalcularDigitoChaveAcesso(r.Chave.left(43), digito) || digito != r.Chave.at(43).digitValue()))
        throw ECrvException(QStringLiteral("A chave referenciada %1 tem o dígito verificador errado (o certo é %2): confira a "
                                           "chave da NF-e da compra.")
                                .arg(r.Chave)
                                .arg(digito));
    TQueryPtr k = Abrir(c, P("SELECT CODIGO FROM COMPRAS WHERE EMPRESA = :E AND TRIM(CHAVE_NFE) = :K ORDER BY "
                               "CASE WHEN ATUALIZADO = 'SIM' THEN 0 ELSE 1 END, CODIGO"),
                             {{P("E"), r.Empresa}, {P("K"), r.Chave}});
    if (r.Chave.size() != 44 || k->IsEmpty())
        throw ECrvException(QStringLiteral("A chave referenciada %1 não é de uma compra lançada nesta empresa. A devolução "
                                           "ao fornecedor referencia a NF-e da compra.")
                                .arg(r.Chave));
    r.Codigo = k->FieldByName(P("CODIGO")).AsInteger();
    TQueryPtr compra = Abrir(c, P("SELECT ATUALIZADO FROM COMPRAS WHERE CODIGO = :C") + (c && travar ? P(" WITH LOCK") : QString()),
                             {{P("C"), r.Codigo}});
    if (compra->IsEmpty() || compra->Fields(0).AsString().trimmed() != u"SIM")
        throw ECrvException(QStringLiteral("A compra da chave referenciada %1 não deu entrada no estoque (ou a entrada foi "
                                           "estornada): ela não pode ser devolvida ao fornecedor.")
                                .arg(r.Chave));
    const QMap<int, Currency> itens = ItensDaCompra(c, r.Codigo);
    for (auto it = itens.begin(); it != itens.end(); ++it)
        r.Carregado[it.key()].Quantidade = it.value();
}

// The document a return references; false when the note is no return. `travar`: inside the signing
// unit, the referenced row locked.
bool Referenciada(TCrvConexao* c, bool travar, int codigo, TReferenciada& r)
{
    TQueryPtr v = Abrir(c, P("SELECT EMPRESA, FINALIDADE, OPERACAO, CHAVE_NFE_REFERENCIADA FROM VENDAS WHERE CODIGO = :C"),
                             {{P("C"), codigo}});
    if (v->IsEmpty() || v->FieldByName(P("FINALIDADE")).AsString().trimmed() != u"3")
        return false;
    r.Empresa = v->FieldByName(P("EMPRESA")).AsInteger();
    r.Chave = SomenteDigitos(v->FieldByName(P("CHAVE_NFE_REFERENCIADA")).AsString());
    r.DoCliente = v->FieldByName(P("OPERACAO")).AsString().trimmed() != u"SAIDA";
    if (r.DoCliente)
        VendaReferenciada(c, travar, codigo, r);
    else
        CompraReferenciada(c, travar, r);
    return true;
}

// The unit value and rates of a line, taken as the referenced line has them, and its unit cost:
// goods a customer brings back return to stock at what they cost when sold, so the gross profit
// of the sale and of its return cancel out.
const char* const kUnitarios[] = {"VLR_UNIT", "DESCONTO", "ICMS", "IPI", "PPIS", "PCOFINS", "VLR_CUSTO_PRODUTO"};

// What the referenced document charged for a product: its first line's unit value, rates and ICMS
// situation, and over its lines the quantity and the figures they stated.
struct TValorVendido
{
    Currency Quantidade;
    QMap<QString, Currency> Valores;
    TTributosItem Figuras;
    TDevolucaoDaLinha Situacao; // its Figuras unused
};

// The situation a sale line's row keeps (IDCSTCSOSN, written from its signed document): origin and
// CST ("000") for a normal-regime shop, the CSOSN ("102") for a simple-national one.
void SituacaoDaLinhaGravada(const QString& gravada, bool simples, TDevolucaoDaLinha& s)
{
    const QString t = gravada.trimmed();
    bool ok = t.size() == 3;
    if (!ok)
        return;
    if (simples) {
        const TpcnCSOSNIcms csosn = StrToCSOSNIcms(ok, t);
        if (ok && csosn != csosnVazio)
            s.CSOSN = csosn;
        return;
    }
    const TpcnOrigemMercadoria origem = StrToOrigemMercadoria(ok, t.left(1));
    if (!ok)
        return;
    const TpcnCSTIcms cst = StrToCSTIcms(ok, t.mid(1));
    if (!ok)
        return;
    s.Origem = origem;
    s.CST = cst;
}

// The situation a sale line's signed document states.
TDevolucaoDaLinha SituacaoDoDocumento(const TNFe& nfe, const TDetCollectionItem& det)
{
    TDevolucaoDaLinha s;
    const TICMS& icms = det.Imposto.ICMS;
    s.Origem = icms.orig;
    if (nfe.Emit.CRT == crtSimplesNacional || nfe.Emit.CRT == crtMEI) {
        if (icms.CSOSN != csosnVazio)
            s.CSOSN = icms.CSOSN;
    } else if (icms.CST != cstVazio) {
        s.CST = icms.CST;
    }
    return s;
}

Currency ValorDaColuna(TCrvQuery& q, const char* coluna)
{
    const TCrvField& f = q.FieldByName(QLatin1String(coluna));
    return f.IsNull() ? Currency(0) : f.AsCurrency();
}

// Adds a line's amounts to a product's figures; the rates are the first line's.
void Somar(TTributosItem& total, const TTributosItem& linha, bool primeira)
{
    if (primeira) {
        total = linha;
        return;
    }
    total.MercadoriaSobST = total.MercadoriaSobST || linha.MercadoriaSobST;
    for (auto m : {&TTributosItem::vProd, &TTributosItem::vDesc, &TTributosItem::vFrete, &TTributosItem::vSeg,
                   &TTributosItem::vOutro, &TTributosItem::vBC,
                   &TTributosItem::vICMS, &TTributosItem::vBCFCP, &TTributosItem::vFCP, &TTributosItem::vBCST,
                   &TTributosItem::vICMSST, &TTributosItem::vBCFCPST, &TTributosItem::vFCPST, &TTributosItem::vBCSTRet,
                   &TTributosItem::vICMSSTRet, &TTributosItem::vICMSSubstituto, &TTributosItem::vCredICMSSN,
                   &TTributosItem::vBCIPI, &TTributosItem::vIPI, &TTributosItem::vBCPIS, &TTributosItem::vPIS,
                   &TTributosItem::vBCCOFINS, &TTributosItem::vCOFINS})
        total.*m += linha.*m;
}

// A line's figures as its signed document states them.
TTributosItem FigurasDoDocumento(const TDetCollectionItem& det)
{
    TTributosItem t;
    const TProd& p = det.Prod;
    t.vProd = p.vProd;
    t.vDesc = p.vDesc;
    t.vFrete = p.vFrete;
    t.vSeg = p.vSeg;
    t.vOutro = p.vOutro;
    const TICMS& c = det.Imposto.ICMS;
    t.pRedBC = c.pRedBC;
    t.vBC = c.vBC;
    t.pICMS = c.pICMS;
    t.vICMS = c.vICMS;
    // a deferral's shares (CST 51), which its return gives back as they were stated
    t.vICMSOp = c.vICMSOp;
    t.pDif = c.pDif;
    t.vICMSDif = c.vICMSDif;
    t.vBCFCP = c.vBCFCP;
    t.pFCP = c.pFCP;
    t.vFCP = c.vFCP;
    // the FCP of ICMS00 states no base of its own: it is the ICMS base (NT 2016.002, group N17b-N17c
    // of ICMS00; MOC 7.0, rejection 860: vFCP is that base times pFCP), so a return gives back its
    // share of that base with its FCP
    if (c.vBCFCP <= Currency() && (c.pFCP > Currency() || c.vFCP > Currency()))
        t.vBCFCP = c.vBC;
    t.pMVAST = c.pMVAST;
    t.pRedBCST = c.pRedBCST;
    t.vBCST = c.vBCST;
    t.pICMSST = c.pICMSST;
    t.vICMSST = c.vICMSST;
    t.vBCFCPST = c.vBCFCPST;
    t.pFCPST = c.pFCPST;
    t.vFCPST = c.vFCPST;
    t.vBCSTRet = c.vBCSTRet;
    t.pST = c.pST;
    t.vICMSSTRet = c.vICMSSTRet;
    t.vICMSSubstituto = c.vICMSSubstituto;
    t.pCredSN = c.pCredSN;
    t.vCredICMSSN = c.vCredICMSSN;
    const TIPI& ipi = det.Imposto.IPI;
    t.vBCIPI = ipi.vBC;
    t.pIPI = ipi.pIPI;
    t.vIPI = ipi.vIPI;
    t.vBCPIS = det.Imposto.PIS.vBC;
    t.pPIS = det.Imposto.PIS.pPIS;
    t.vPIS = det.Imposto.PIS.vPIS;
    t.vBCCOFINS = det.Imposto.COFINS.vBC;
    t.pCOFINS = det.Imposto.COFINS.pCOFINS;
    t.vCOFINS = det.Imposto.COFINS.vCOFINS;
    // goods the sale stated under ST (its CFOP 5.401-5.405, 6.401-6.404, or a CST/CSOSN of ST) come
    // back under the ST return's CFOP even where the line states no figure of it
    const int cfop = p.CFOP.toInt() % 1000;
    t.MercadoriaSobST = (cfop >= 401 && cfop <= 405) || c.CST == cst10 || c.CST == cst30 || c.CST == cst60
                        || c.CST == cst70 || c.CSOSN == csosn201 || c.CSOSN == csosn202 || c.CSOSN == csosn203
                        || c.CSOSN == csosn500;
    // the destination's share is the sale's own, not given back
    return t;
}

// The sale's signed document (NF-e or NFC-e), as the database keeps it or else from its file; false
// when neither holds it or it is not the document of the key.
bool DocumentoDaVenda(const QString& arquivoDaVenda, const QString& chave, TNFe& nfe)
{
    try {
        TNFeR leitor(&nfe);
        const QString arquivo = ArquivoDoDocumento(arquivoDaVenda.trimmed(), chave);
        return !arquivo.trimmed().isEmpty() && leitor.Leitor.CarregarArquivo(CaminhoCaravo(arquivo.trimmed()))
               && leitor.LerXml() && SomenteDigitos(nfe.infNFe.ID) == chave;
    } catch (const std::exception&) {
        return false;
    }
}

// A line's figures as its row keeps them: signing rewrites the row with what the document stated
// (ICMS, substitution, contributions, the simples' credit).
TTributosItem FigurasDaLinha(TCrvQuery& q)
{
    TTributosItem t;
    t.vDesc = ValorDaColuna(q, "VLR_DESCONTO");
    t.vProd = ValorDaColuna(q, "VLR_TOTAL") + t.vDesc;
    t.vFrete = ValorDaColuna(q, "VLR_FRETE");
    t.vSeg = ValorDaColuna(q, "VLR_SEGURO");
    t.vOutro = ValorDaColuna(q, "VLR_OUTROS");
    t.pICMS = ValorDaColuna(q, "ICMS");
    t.vBC = ValorDaColuna(q, "BASE_ICMS");
    t.vICMS = ValorDaColuna(q, "VLR_ICMS");
    t.vBCST = ValorDaColuna(q, "BICMS_ST");
    t.vICMSST = ValorDaColuna(q, "VICMS_ST");
    // the counter's column holds the ST with its FCP
    if (ValorDaColuna(q, "VLR_ICMSST") > t.vICMSST)
        t.vFCPST = ValorDaColuna(q, "VLR_ICMSST") - t.vICMSST;
    t.pIPI = ValorDaColuna(q, "IPI");
    t.vBCIPI = ValorDaColuna(q, "BASE_IPI");
    t.vIPI = ValorDaColuna(q, "VLR_IPI");
    t.pPIS = ValorDaColuna(q, "PPIS");
    t.vBCPIS = ValorDaColuna(q, "BASE_PIS_ICMS");
    t.vPIS = ValorDaColuna(q, "VPIS");
    t.pCOFINS = ValorDaColuna(q, "PCOFINS");
    t.vBCCOFINS = ValorDaColuna(q, "BASE_COFINS_ICMS");
    t.vCOFINS = ValorDaColuna(q, "VCOFINS");
    t.pCredSN = ValorDaColuna(q, "SN_ALIQCREDITO");
    t.vCredICMSSN = ValorDaColuna(q, "SN_VCREDITO");
    const int cfop = q.FieldByName(P("CFOP")).AsString().trimmed().toInt() % 1000;
    t.MercadoriaSobST = cfop >= 401 && cfop <= 405;
    return t;
}

// What the sale charged, line by line, as its signed document states it (the ST, the FCP and the
// contributions included, whatever the product and the regime are today); where this computer has
// not the file, as the rows its signing rewrote hold it.
QMap<int, TValorVendido> ValoresDaVenda(TCrvConexao* c, int venda, const QString& chave)
{
    QMap<int, TValorVendido> r;
    TQueryPtr v = Abrir(c, P("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = :C"), {{P("C"), venda}});
    if (v->IsEmpty())
        return r;
    TNFe nfe;
    const QString arquivo = v->FieldByName(P("NFE_ARQUIVO")).AsString().trimmed();
    const bool doArquivo = DocumentoDaVenda(arquivo, chave, nfe);
    QMap<int, const TDetCollectionItem*> porItem;
    for (int n = 0; doArquivo && n < nfe.Det.Count(); ++n)
        porItem.insert(nfe.Det[n].Prod.nItem, &nfe.Det[n]);
    TQueryPtr q = Abrir(c, P("SELECT * FROM VENDAS_ITENS WHERE CODIGO = :C AND COALESCE(STATUS, '') <> 'C' ORDER BY ITEM"),
                        {{P("C"), venda}});
    for (; !q->Eof(); q->Next()) {
        const int item = q->FieldByName(P("ITEM")).AsInteger();
        const TDetCollectionItem* det = porItem.value(item);
        // a row its signing never rewrote holds no stated figure
        if (!doArquivo && q->FieldByName(P("IDCSTCSOSN")).AsString().trimmed().isEmpty())
            throw ECrvException(QStringLiteral("O XML da venda da chave referenciada %1 não pôde ser lido (arquivo \"%2\") e o "
                                               "item %3 da venda não guarda os impostos que ela declarou: a devolução toma "
                                               "os valores que a venda declarou. Restaure o arquivo e transmita de novo.")
                                    .arg(chave, arquivo)
                                    .arg(item));
        if (doArquivo && !det)
            throw ECrvException(QStringLiteral("O XML da venda da chave referenciada %1 não tem o item %2 da venda: a "
                                               "devolução toma os valores que a venda declarou.")
                                    .arg(chave)
                                    .arg(item));
        const int produto = q->FieldByName(P("ID_PRODUTO")).AsInteger();
        const bool primeira = !r.contains(produto);
        TValorVendido& vv = r[produto];
        vv.Quantidade += ValorDaColuna(*q, "QUANTIDADE");
        if (primeira) {
            for (const char* coluna : kUnitarios)
                vv.Valores[QLatin1String(coluna)] = ValorDaColuna(*q, coluna);
            if (det)
                vv.Situacao = SituacaoDoDocumento(nfe, *det);
            else
                SituacaoDaLinhaGravada(q->FieldByName(P("IDCSTCSOSN")).AsString(), Parametros->Empresa.REGIME_TRIB == 1,
                                       vv.Situacao);
        }
        Somar(vv.Figuras, det ? FigurasDoDocumento(*det) : FigurasDaLinha(*q), primeira);
    }
    return r;
}

// What the purchase paid for a product: its first line's unit value (per stock unit when it was
// split into fractions) and rates, over its lines the quantity (counted as the return counts it)
// and the amounts (its freight, insurance and other charges among them), the ICMS withheld by the
// supplier as substitute with its poverty fund and the ST retained before included. What a purchase does not record (PIS, COFINS, a discount's rate) is left as the return
// has it.
QMap<int, TValorVendido> ValoresDaCompra(TCrvConexao* c, int compra)
{
    QMap<int, TValorVendido> r;
    TQueryPtr q = Abrir(c, P("SELECT * FROM COMPRAS_ITENS WHERE CODIGO = :C ORDER BY ID"), {{P("C"), compra}});
    for (; !q->Eof(); q->Next()) {
        const auto valor = [&](const char* coluna) { return ValorDaColuna(*q, coluna); };
        const int produto = q->FieldByName(P("IDPRODUTO")).AsInteger();
        const bool primeira = !r.contains(produto);
        TValorVendido& v = r[produto];
        v.Quantidade += valor("QTD_SALDO") > Currency(0) ? valor("QTD_SALDO") : valor("QUANTIDADE");
        if (primeira) {
            const bool fracionada = valor("QTDE_FRACIONADO") > Currency(0) && valor("VLR_FRACIONADO") > Currency(0);
            v.Valores[P("VLR_UNIT")] = fracionada ? valor("VLR_FRACIONADO") : valor("VL_UNITARIO");
            v.Valores[P("ICMS")] = valor("ICMS");
            v.Valores[P("IPI")] = valor("IPI");
            // the goods' origin is the supplier's note's
            bool ok = false;
            if (const TCrvField& o = q->FieldByName(P("IDCSTORIGEM")); !o.IsNull())
                if (const TpcnOrigemMercadoria origem = StrToOrigemMercadoria(ok, QString::number(o.AsInteger())); ok)
                    v.Situacao.Origem = origem;
        }
        TTributosItem t;
        t.vProd = valor("VL_TOTAL");
        t.vDesc = valor("DESCONTO_VLR");
        t.vFrete = valor("VLR_FRETE");
        t.vSeg = valor("VLR_SEGURO");
        t.vOutro = valor("VLR_DESPESAS_ASSESSORIAS");
        t.pICMS = valor("ICMS");
        t.vBC = valor("ICMS_BASECALCULO");
        t.vICMS = valor("ICMS_VALOR");
        // only ST the supplier charged as substitute comes back as ST; ST retained before it stays
        // retained, outside the note's value
        t.pRedBCST = valor("PREDBCST");
        t.vBCST = valor("VBCST");
        t.pICMSST = valor("PICMSST");
        t.vICMSST = valor("VICMSST");
        t.vBCFCPST = valor("VBCFCPST");
        t.pFCPST = valor("PFCPST");
        t.vFCPST = valor("VFCPST");
        t.vBCSTRet = valor("VBCSTRET");
        t.pST = valor("PST");
        t.vICMSSTRet = valor("VICMSSTRET");
        t.vICMSSubstituto = valor("VICMSSUBSTITUTO");
        t.pIPI = valor("IPI");
        t.vBCIPI = valor("IPI_BASECALCULO");
        t.vIPI = valor("IPI_VALOR");
        // goods that came in under ST (1.403, 2.403; the shop's CSOSN 500 for them) go back under the
        // ST return's CFOP (5.411, 6.411) even where the supplier stated no figure of it
        const int entrada = q->FieldByName(P("CFOP_ENTRADA")).AsString().trimmed().toInt() % 1000;
        t.MercadoriaSobST = entrada == 401 || entrada == 403 || q->FieldByName(P("IDCSOSNICMS")).AsString().trimmed() == u"500";
        Somar(v.Figuras, t, primeira);
    }
    return r;
}

// The quantities of a product given back by the other live returns of the referenced document, in
// the order they were made.
QMap<int, QList<Currency>> DevolvidoAntes(TCrvConexao* c, const TReferenciada& r, int codigo)
{
    QMap<int, QList<Currency>> devolvido;
    TQueryPtr outras = Abrir(c, P("SELECT CODIGO, CHAVE_NFE_REFERENCIADA FROM VENDAS WHERE EMPRESA = :E AND "
                                    "FINALIDADE = '3' AND CODIGO <> :C AND (CASE WHEN COALESCE(TRIM(OPERACAO), '') = 'SAIDA' "
                                    "THEN 0 ELSE 1 END) = :D ORDER BY CODIGO"),
                                  {{P("E"), r.Empresa}, {P("C"), codigo}, {P("D"), r.DoCliente ? 1 : 0}});
    for (; !outras->Eof(); outras->Next()) {
        if (SomenteDigitos(outras->FieldByName(P("CHAVE_NFE_REFERENCIADA")).AsString()) != r.Chave)
            continue;
        const TEstadoDocumento d = Estado(c, outras->FieldByName(P("CODIGO")).AsInteger());
        if (!(SefazPodeTerNFe(d) || ContingenciaNFe(d)) || CanceladaNFe(d) || Denegada(d))
            continue;
        TQueryPtr q = Abrir(c, P("SELECT ID_PRODUTO, QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO = :C AND "
                                   "COALESCE(STATUS, '') <> 'C' ORDER BY ITEM"),
                                 {{P("C"), d.Codigo}});
        for (; !q->Eof(); q->Next())
            devolvido[q->FieldByName(P("ID_PRODUTO")).AsInteger()] << ValorDaColuna(*q, "QUANTIDADE");
    }
    return devolvido;
}

// A return's lines (by ITEM) with their figures: each a share, by quantity, of what the referenced
// document's line stated (its product value quantity times the line's unit), by the one tax
// calculation; earlier live returns of the line counted
// first (each took its share the same way), so the return that completes the line takes what is
// left and all of them never more than the line. A line of another product, or of more than is
// left, is left out for the check to refuse.
struct TLinhaDevolvida
{
    QMap<QString, Currency> Unitarios;
    TTributosItem Figuras;
    TDevolucaoDaLinha Situacao; // its Figuras unused
};

QMap<int, TLinhaDevolvida> Devolvidas(TCrvConexao* c, int codigo, const TReferenciada& r)
{
    const QMap<int, TValorVendido> vendido =
        r.DoCliente ? ValoresDaVenda(c, r.Codigo, r.Chave) : ValoresDaCompra(c, r.Codigo);
    QMap<int, TLinhaReferenciada> linhas;
    for (auto it = vendido.begin(); it != vendido.end(); ++it) {
        TLinhaReferenciada& l = linhas[it.key()];
        l.Quantidade = it->Quantidade.Arredondar(4);
        l.Figuras = it->Figuras;
    }
    const auto devolver = [&](int produto, Currency quantidade, TTributosItem* figuras) {
        TLinhaReferenciada& l = linhas[produto];
        TItemTributos i;
        i.Quantidade = quantidade;
        i.ValorUnitario = vendido.value(produto).Valores.value(P("VLR_UNIT"));
        const Currency q = quantidade.Arredondar(4);
        if (q <= Currency() || q > l.Quantidade - l.QuantidadeDevolvida)
            return false;
        const TTributosItem t = CalcularTributosItem(i, TOperacaoTributos(), &l);
        SomarDevolvido(l, q, t);
        if (figuras)
            *figuras = t;
        return true;
    };
    const QMap<int, QList<Currency>> antes = DevolvidoAntes(c, r, codigo);
    for (auto it = antes.begin(); it != antes.end(); ++it)
        if (linhas.contains(it.key()))
            for (const Currency q : *it)
                devolver(it.key(), q, nullptr);

    QMap<int, TLinhaDevolvida> resultado;
    TQueryPtr q = Abrir(c, P("SELECT ITEM, ID_PRODUTO, QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO = :C AND "
                               "COALESCE(STATUS, '') <> 'C' ORDER BY ITEM"),
                             {{P("C"), codigo}});
    for (; !q->Eof(); q->Next()) {
        const int produto = q->FieldByName(P("ID_PRODUTO")).AsInteger();
        if (!linhas.contains(produto))
            continue;
        TLinhaDevolvida d;
        if (!devolver(produto, ValorDaColuna(*q, "QUANTIDADE"), &d.Figuras))
            continue;
        d.Unitarios = vendido.value(produto).Valores;
        d.Situacao = vendido.value(produto).Situacao;
        resultado.insert(q->FieldByName(P("ITEM")).AsInteger(), d);
    }
    return resultado;
}

// A return line's columns as its figures give them.
QMap<QString, Currency> ColunasDevolvidas(const TLinhaDevolvida& d)
{
    QMap<QString, Currency> r = d.Unitarios;
    const TTributosItem& t = d.Figuras;
    r[P("VLR_DESCONTO")] = t.vDesc;
    r[P("VLR_OUTROS")] = t.vOutro;
    r[P("VLR_FRETE")] = t.vFrete;
    r[P("VLR_SEGURO")] = t.vSeg;
    r[P("VLR_TOTAL")] = t.vProd - t.vDesc;
    r[P("BASE_ICMS")] = t.vBC;
    r[P("VLR_ICMS")] = t.vICMS;
    r[P("BICMS_ST")] = t.vBCST;
    r[P("VLR_IPI")] = t.vIPIDevol;
    r[P("BASE_PIS_ICMS")] = t.vBCPIS;
    r[P("VPIS")] = t.vPIS;
    r[P("BASE_COFINS_ICMS")] = t.vBCCOFINS;
    r[P("VCOFINS")] = t.vCOFINS;
    return r;
}

// A return whose line is not worth what the referenced document charged for it is refused.
void ConferirValores(TCrvConexao* c, int codigo, const TReferenciada& r, const QString& documento)
{
    const QMap<int, TLinhaDevolvida> devolvidas = Devolvidas(c, codigo, r);
    TQueryPtr q = Abrir(c, P("SELECT * FROM VENDAS_ITENS WHERE CODIGO = :C AND COALESCE(STATUS, '') <> 'C' ORDER BY ITEM"),
                        {{P("C"), codigo}});
    for (; !q->Eof(); q->Next()) {
        const auto it = devolvidas.constFind(q->FieldByName(P("ITEM")).AsInteger());
        if (it == devolvidas.constEnd())
            continue; // refused by the products' check
        const QMap<QString, Currency> devido = ColunasDevolvidas(*it);
        for (auto d = devido.begin(); d != devido.end(); ++d) {
            const Currency gravado = ValorDaColuna(*q, d.key().toLatin1().constData());
            if (gravado != d.value())
                throw ECrvException(QStringLiteral("O item %1 da devolução não tem os valores da %2 referenciada (%3 %4, "
                                                   "e não %5): transmita a devolução de novo para que ela os tome.")
                                        .arg(q->FieldByName(P("ITEM")).AsInteger())
                                        .arg(documento, d.key(), d.value().ToBR(2, true), gravado.ToBR(2, true)));
        }
    }
}

// `c`: inside the signing unit, where the referenced document's row is locked first, so a return of
// it signed by another terminal meanwhile is waited for and counted.
void Conferir(TCrvConexao* c, int codigo)
{
    TReferenciada r;
    if (!Referenciada(c, c != nullptr, codigo, r))
        return;
    const bool doCliente = r.DoCliente;

    // what the other live returns of that document, in the same direction, gave back already
    QMap<int, Currency> devolvido;
    const QMap<int, QList<Currency>> antes = DevolvidoAntes(c, r, codigo);
    for (auto it = antes.begin(); it != antes.end(); ++it)
        for (const Currency q : *it)
            devolvido[it.key()] += q;

    const QString documento = doCliente ? P("venda") : P("compra");
    const QMap<int, TItemDevolvido> estes = ItensDaNota(c, codigo);
    for (auto it = estes.begin(); it != estes.end(); ++it) {
        const QString produto = QStringLiteral("%1 - %2").arg(it.key()).arg(it.value().Descricao);
        if (!r.Carregado.contains(it.key()))
            throw ECrvException(
                QStringLiteral("O produto %1 não consta da %2 referenciada: a devolução leva só os produtos dela.").arg(produto, documento));
        const Currency total = r.Carregado.value(it.key()).Quantidade;
        const Currency antes = devolvido.value(it.key());
        if (antes + it.value().Quantidade > total)
            throw ECrvException(QStringLiteral("A devolução do produto %1 passa do que foi %2: %3 na nota referenciada, %4 "
                                               "já devolvido e %5 nesta devolução.")
                                    .arg(produto, doCliente ? P("vendido") : P("comprado"), Quantidade(total),
                                         Quantidade(antes), Quantidade(it.value().Quantidade)));
    }
    ConferirValores(c, codigo, r, documento);
}

} // namespace

void ConferirDevolucao(int codigo) { Conferir(nullptr, codigo); }

void ConferirDevolucao(TCrvConexao& conexao, int codigo) { Conferir(&conexao, codigo); }

namespace {

QList<int> Devolucoes(TCrvConexao* c, int venda)
{
    TQueryPtr v = Abrir(c, P("SELECT EMPRESA, NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO = :C"), {{P("C"), venda}});
    const QString chave = v->IsEmpty() ? QString() : SomenteDigitos(v->FieldByName(P("NFE_CHAVEACESSO")).AsString());
    if (chave.size() != 44)
        return {};
    QList<int> numeros;
    TQueryPtr r = Abrir(c, P("SELECT CODIGO, CHAVE_NFE_REFERENCIADA FROM VENDAS WHERE EMPRESA = :E AND FINALIDADE = '3' AND "
                               "COALESCE(TRIM(OPERACAO), '') <> 'SAIDA' AND CODIGO <> :C"),
                             {{P("E"), v->FieldByName(P("EMPRESA")).AsInteger()}, {P("C"), venda}});
    for (; !r->Eof(); r->Next()) {
        if (SomenteDigitos(r->FieldByName(P("CHAVE_NFE_REFERENCIADA")).AsString()) != chave)
            continue;
        const TEstadoDocumento d = Estado(c, r->FieldByName(P("CODIGO")).AsInteger());
        if ((SefazPodeTerNFe(d) || ContingenciaNFe(d)) && !CanceladaNFe(d) && !Denegada(d))
            numeros << d.Numero;
    }
    return numeros;
}

} // namespace

QList<int> DevolucoesDaVenda(int venda) { return Devolucoes(nullptr, venda); }

QList<int> DevolucoesDaVenda(TCrvConexao& conexao, int venda) { return Devolucoes(&conexao, venda); }

QMap<int, TDevolucaoDaLinha> TributosDaDevolucao(int codigo)
{
    QMap<int, TDevolucaoDaLinha> r;
    try {
        TReferenciada ref;
        if (!Referenciada(nullptr, false, codigo, ref))
            return r;
        const QMap<int, TLinhaDevolvida> devolvidas = Devolvidas(nullptr, codigo, ref);
        for (auto it = devolvidas.begin(); it != devolvidas.end(); ++it) {
            TDevolucaoDaLinha l = it->Situacao;
            l.Figuras = it->Figuras;
            r.insert(it.key(), l);
        }
    } catch (const ECrvException&) {
        // a reference the check refuses: the lines state what their rows hold
        r.clear();
    }
    return r;
}

QMap<int, Currency> PrecosDaCompraReferenciada(int codigo)
{
    QMap<int, Currency> precos;
    try {
        TReferenciada r;
        if (!Referenciada(nullptr, false, codigo, r) || r.DoCliente)
            return precos;
        const QMap<int, TValorVendido> compra = ValoresDaCompra(nullptr, r.Codigo);
        for (auto it = compra.begin(); it != compra.end(); ++it)
            precos.insert(it.key(), it->Valores.value(P("VLR_UNIT")));
    } catch (const ECrvException&) {
        // a reference the check refuses at signing: no price to take from it
        precos.clear();
    }
    return precos;
}

void ValorarDevolucao(int codigo)
{
    TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        if (!AlteravelNFe(e))
            return; // signed or issued: its values are its document's
        TReferenciada r;
        // read only: the referenced row is locked by the signing unit, not here
        if (!Referenciada(&c, false, codigo, r))
            return;
        // a customer's return is worth what the sale charged, a return to the supplier what the purchase paid
        const QMap<int, TLinhaDevolvida> devolvidas = Devolvidas(&c, codigo, r);
        Currency baseST, valorST, fcpST;
        for (auto it = devolvidas.begin(); it != devolvidas.end(); ++it) {
            QVariantHash p{{P("CODIGO"), codigo}, {P("ITEM"), it.key()}};
            const QMap<QString, Currency> valores = ColunasDevolvidas(*it);
            QStringList colunas;
            for (auto v = valores.begin(); v != valores.end(); ++v) {
                colunas << QStringLiteral("%1 = :%1").arg(v.key());
                p[v.key()] = ValorParametro(v.value());
            }
            c.ExecSQL(QStringLiteral("UPDATE VENDAS_ITENS SET %1 WHERE CODIGO = :CODIGO AND ITEM = :ITEM").arg(colunas.join(u", ")), p);
            baseST += it->Figuras.vBCST;
            valorST += it->Figuras.vICMSST;
            fcpST += it->Figuras.vFCPST;
        }
        // the note's totals, summed as the entry form sums them; its freight and insurance are the
        // lines' shares of the referenced document's
        TQueryPtr t = Abrir(&c, P("SELECT COALESCE(SUM(QUANTIDADE), 0), COALESCE(SUM(VLR_UNIT * QUANTIDADE), 0), "
                                  "COALESCE(SUM(VLR_DESCONTO), 0), COALESCE(SUM(VLR_TOTAL), 0), "
                                  "COALESCE(SUM(CASE WHEN BASE_ICMS > 0 THEN BASE_ICMS ELSE 0 END), 0), "
                                  "COALESCE(SUM(VLR_ICMS), 0), COALESCE(SUM(VLR_IPI), 0), COALESCE(SUM(VPIS), 0), "
                                  "COALESCE(SUM(VCOFINS), 0), COALESCE(SUM(VLR_OUTROS), 0), COALESCE(SUM(VLR_FRETE), 0), "
                                  "COALESCE(SUM(VLR_SEGURO), 0), COALESCE(SUM(VLR_CUSTO_PRODUTO * QUANTIDADE), 0) "
                                  "FROM VENDAS_ITENS WHERE CODIGO = :C"),
                            {{P("C"), codigo}});
        const auto s = [&](int i) { return t->Fields(i).AsCurrency(); };
        // the products' total is the sum of the lines' own values, as the document's vProd is
        Currency produtos;
        for (TQueryPtr l = Abrir(&c, P("SELECT QUANTIDADE, VLR_UNIT FROM VENDAS_ITENS WHERE CODIGO = :C"), {{P("C"), codigo}});
             !l->Eof(); l->Next())
            produtos += ValorDoProduto(l->Fields(0).AsCurrency(), l->Fields(1).AsCurrency());
        c.ExecSQL(P("UPDATE VENDAS SET QTDE_PRODUTOS = :QTD, VALOR_PRODUTOS = :PRODUTOS, VLR_DESCONTO = :DESCONTO, "
                    "ICMS_BASECALCULO = :BASE, ICMS_VALOR = :ICMS, VLR_ICMS = :ICMS, IPI_VALOR = :IPI, VLR_PIS = :PIS, "
                    "VLR_COFINS = :COFINS, VLR_DESPESAS_ASSESSORIAS = :OUTROS, ICMS_BASECALCULO_SUBSTITUICAO = :BASEST, "
                    "ICMS_BASECALCULO_SUBSTITUICAO_V = :ST, VLR_FRETE = :FRETE, VLR_SEGURO = :SEGURO, VLR_CUSTO_PRODUTO = :CUSTO, "
                    "TOTAL_NF = :TOTAL + :ST + :FCPST + :FRETE + :SEGURO + :IPI + :OUTROS WHERE CODIGO = :C"),
                  {{P("QTD"), ValorParametro(s(0))}, {P("PRODUTOS"), ValorParametro(produtos)},
                   {P("DESCONTO"), ValorParametro(s(2))}, {P("TOTAL"), ValorParametro(s(3))}, {P("BASE"), ValorParametro(s(4))},
                   {P("ICMS"), ValorParametro(s(5))}, {P("IPI"), ValorParametro(s(6))}, {P("PIS"), ValorParametro(s(7))},
                   {P("COFINS"), ValorParametro(s(8))}, {P("OUTROS"), ValorParametro(s(9))}, {P("BASEST"), ValorParametro(baseST)},
                   {P("ST"), ValorParametro(valorST)}, {P("FCPST"), ValorParametro(fcpST)},
                   {P("FRETE"), ValorParametro(s(10))}, {P("SEGURO"), ValorParametro(s(11))},
                   {P("CUSTO"), ValorParametro(RoundABNT(s(12), 2))}, {P("C"), codigo}});
    });
}

namespace {

// A title of the document a return abates: what it still owes is its value less what was paid.
struct TTituloAberto
{
    int Codigo = 0;
    Currency Aberto;
};

// The open titles of a document, the last due first (`sql` selects CODIGO and what is open).
QList<TTituloAberto> TitulosAbertos(TCrvConexao& c, const QString& sql, const QVariantHash& parametros)
{
    QList<TTituloAberto> r;
    for (TQueryPtr q = Abrir(&c, sql, parametros); !q->Eof(); q->Next())
        if (const Currency aberto = q->Fields(1).AsCurrency(); aberto > Currency(0))
            r.append({q->Fields(0).AsInteger(), aberto});
    return r;
}

int Inserido(TCrvConexao& c, const QString& sql, const QVariantHash& parametros)
{
    TQueryPtr q = Abrir(&c, sql + P(" RETURNING CODIGO"), parametros);
    return q->Fields(0).AsInteger();
}

} // namespace

void LancarDevolucaoNoFinanceiro(TCrvConexao& c, int codigo)
{
    // worth what the return's document states (vNF): its share of the freight and insurance is
    // part of it, as of its ICMS base, and is what the other side gives back
    TQueryPtr v = Abrir(&c, P("SELECT EMPRESA, FINALIDADE, OPERACAO, CHAVE_NFE_REFERENCIADA, NUMERO_NOTAFISCAL, "
                              "COALESCE(TOTAL_NF, 0) AS VALOR "
                              "FROM VENDAS WHERE CODIGO = :C"),
                        {{P("C"), codigo}});
    if (v->IsEmpty() || v->FieldByName(P("FINALIDADE")).AsString().trimmed() != u"3")
        return;
    // once: a return concluded again (a retry, another terminal) abates nothing more
    if (!Abrir(&c, P("SELECT FIRST 1 1 FROM FIN_DEVOLUCOES WHERE ID_DEVOLUCAO = :C"), {{P("C"), codigo}})->IsEmpty())
        return;
    const int empresa = v->FieldByName(P("EMPRESA")).AsInteger();
    const QString chave = SomenteDigitos(v->FieldByName(P("CHAVE_NFE_REFERENCIADA")).AsString());
    const int numero = v->FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger();
    const bool doCliente = v->FieldByName(P("OPERACAO")).AsString().trimmed() != u"SAIDA";
    Currency resto = v->FieldByName(P("VALOR")).AsCurrency();
    if (resto <= Currency(0) || chave.size() != 44)
        return;
    const QString tabela = doCliente ? P("FIN_CTARECEBER") : P("FIN_CTAPAGAR");
    const QString coluna = doCliente ? P("RECEBER") : P("PAGAR");
    int documento = 0;
    int pessoa = 0;
    QList<TTituloAberto> titulos;
    if (doCliente) {
        TQueryPtr k = Abrir(&c, QStringLiteral("SELECT CODIGO, ID_CLIENTE FROM VENDAS WHERE EMPRESA = :E AND NFE_CHAVEACESSO = :K "
                                               "AND CODIGO <> :C AND %1 ORDER BY CODIGO")
                                    .arg(QLatin1String(kVendaDeSaida)),
                            {{P("E"), empresa}, {P("K"), chave}, {P("C"), codigo}});
        if (k->IsEmpty())
            return;
        documento = k->Fields(0).AsInteger();
        pessoa = k->Fields(1).AsInteger();
        // the sale's instalments are its document's: this unit names the sale as the owner's to change them
        TravarDocumento(c, documento);
        // the customer's debt on account; a cheque or card in hand is paid already
        titulos = TitulosAbertos(c, P("SELECT CODIGO, COALESCE(VALOR, 0) - COALESCE(VALOR_PAGO, 0) FROM FIN_CTARECEBER "
                                      "WHERE EMPRESA = :E AND IDVENDA = :V AND COALESCE(QUITADO, 'NAO') <> 'SIM' AND "
                                      "COALESCE(ESPECIE, '') NOT IN ('CHEQUE', 'CARTAO') "
                                      "ORDER BY VENCIMENTO DESC, PARCELA DESC, CODIGO DESC"),
                                 {{P("E"), empresa}, {P("V"), documento}});
    } else {
        TQueryPtr k = Abrir(&c, P("SELECT CODIGO, FORNECEDOR FROM COMPRAS WHERE EMPRESA = :E AND TRIM(CHAVE_NFE) = :K ORDER BY "
                                  "CASE WHEN ATUALIZADO = 'SIM' THEN 0 ELSE 1 END, CODIGO"),
                            {{P("E"), empresa}, {P("K"), chave}});
        if (k->IsEmpty())
            return;
        documento = k->Fields(0).AsInteger();
        pessoa = k->Fields(1).AsInteger();
        // the purchase's own instalments to its supplier (its freight is the carrier's)
        titulos = TitulosAbertos(c, P("SELECT CODIGO, COALESCE(VALOR, 0) - COALESCE(VALOR_PAGO, 0) FROM FIN_CTAPAGAR "
                                      "WHERE EMPRESA = :E AND IDVENDA = :V AND ORIGEM = 'COMPRA' AND "
                                      "COALESCE(QUITADO, 'NAO') <> 'SIM' ORDER BY VENCIMENTO DESC, CODIGO DESC"),
                                 {{P("E"), empresa}, {P("V"), documento}});
    }
    const QString nota = QStringLiteral("DEVOLUÇÃO NF-E %1").arg(numero);
    for (const TTituloAberto& t : titulos) {
        if (resto <= Currency(0))
            break;
        const Currency abatido = std::min(resto, t.Aberto);
        // the whole of what it owed taken back settles the title, with no money
        c.ExecSQL(QStringLiteral("UPDATE %1 SET VALOR = VALOR - :ABATIDO, "
                                 "QUITADO = CASE WHEN :TODO = 1 THEN 'SIM' ELSE QUITADO END, "
                                 "DATA_PAGTO = CASE WHEN :TODO = 1 THEN CURRENT_TIMESTAMP ELSE DATA_PAGTO END, "
                                 "VALOR_PAGO = COALESCE(VALOR_PAGO, 0), "
                                 "OBSERVACAO = LEFT(TRIM(COALESCE(OBSERVACAO, '') || ' ' || :NOTA), 2000) WHERE CODIGO = :T")
                      .arg(tabela),
                  {{P("ABATIDO"), ValorParametro(abatido)},
                   {P("TODO"), abatido == t.Aberto ? 1 : 0},
                   {P("NOTA"), QStringLiteral("ABATIDO R$ %1 PELA %2.").arg(abatido.ToBR(2, true), nota)},
                   {P("T"), t.Codigo}});
        c.ExecSQL(QStringLiteral("INSERT INTO FIN_DEVOLUCOES (EMPRESA, ID_DEVOLUCAO, %1, VALOR) VALUES (:E, :D, :T, :V)").arg(coluna),
                  {{P("E"), empresa}, {P("D"), codigo}, {P("T"), t.Codigo}, {P("V"), ValorParametro(abatido)}});
        resto -= abatido;
    }
    if (resto <= Currency(0))
        return;
    // paid already (or more returned than is open): a credit, an open title of negative value that
    // the person's next title or a refund settles
    const QVariantHash p{{P("E"), empresa},
                         {P("PESSOA"), pessoa},
                         {P("NUMERO"), numero},
                         {P("DOC"), QStringLiteral("DEV-%1").arg(numero)},
                         {P("HIST"), (doCliente ? QStringLiteral("CRÉDITO DO CLIENTE: ") : QStringLiteral("CRÉDITO COM O FORNECEDOR: ")) + nota},
                         {P("VALOR"), ValorParametro(Currency(0) - resto)}};
    const int credito =
        doCliente ? Inserido(c, P("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, NOTAFISCAL, DATA, VENCIMENTO, DOCUMENTO, TIPO, "
                                  "ESPECIE, HISTORICO, VALOR, VALOR_PAGO, QUITADO) VALUES (:E, :PESSOA, :NUMERO, CURRENT_DATE, "
                                  "CURRENT_DATE, :DOC, 'CREDITO', 'CREDITOLOJA', :HIST, :VALOR, 0, 'NAO')"),
                             p)
                  : Inserido(c, P("INSERT INTO FIN_CTAPAGAR (EMPRESA, FORNECEDOR, NOTAFISCAL, DATA, VENCIMENTO, DOCUMENTO, TIPO, "
                                  "ORIGEM, HISTORICO, VALOR, VALOR_PAGO, QUITADO) VALUES (:E, :PESSOA, :NUMERO, CURRENT_DATE, "
                                  "CURRENT_DATE, :DOC, 'CREDITO', 'DEVOLUCAO', :HIST, :VALOR, 0, 'NAO')"),
                             p);
    c.ExecSQL(QStringLiteral("INSERT INTO FIN_DEVOLUCOES (EMPRESA, ID_DEVOLUCAO, %1, VALOR, CREDITO) VALUES (:E, :D, :T, :V, 'SIM')")
                  .arg(coluna),
              {{P("E"), empresa}, {P("D"), codigo}, {P("T"), credito}, {P("V"), ValorParametro(resto)}});
}

void EstornarDevolucaoNoFinanceiro(TCrvConexao& c, int codigo)
{
    struct TAbatimento
    {
        int Receber, Pagar;
        Currency Valor;
    };
    QList<TAbatimento> abatimentos;
    for (TQueryPtr q = Abrir(&c, P("SELECT COALESCE(RECEBER, 0), COALESCE(PAGAR, 0), VALOR FROM FIN_DEVOLUCOES "
                                   "WHERE ID_DEVOLUCAO = :C ORDER BY CODIGO"),
                             {{P("C"), codigo}});
         !q->Eof(); q->Next())
        abatimentos.append({q->Fields(0).AsInteger(), q->Fields(1).AsInteger(), q->Fields(2).AsCurrency()});
    if (abatimentos.isEmpty())
        return;
    // the sales whose instalments get back what the return took: named as the owner's in this unit
    for (TQueryPtr q = Abrir(&c, P("SELECT DISTINCT R.IDVENDA FROM FIN_DEVOLUCOES D JOIN FIN_CTARECEBER R ON R.CODIGO = D.RECEBER "
                                   "WHERE D.ID_DEVOLUCAO = :C AND R.IDVENDA > 0"),
                             {{P("C"), codigo}});
         !q->Eof(); q->Next())
        TravarDocumento(c, q->Fields(0).AsInteger());
    for (const TAbatimento& a : abatimentos) {
        // each title owes again what the return took from it: one the return settled reopens; a
        // credit nobody used comes to nothing and is settled, one used or refunded is owed back
        c.ExecSQL(QStringLiteral("UPDATE %1 SET VALOR = VALOR + :V, "
                                 "QUITADO = CASE WHEN COALESCE(VALOR_PAGO, 0) = COALESCE(VALOR, 0) + :V THEN 'SIM' ELSE 'NAO' END, "
                                 "DATA_PAGTO = CASE WHEN COALESCE(VALOR_PAGO, 0) = 0 AND COALESCE(VALOR, 0) + :V <> 0 THEN NULL "
                                 "ELSE DATA_PAGTO END, "
                                 "OBSERVACAO = LEFT(TRIM(COALESCE(OBSERVACAO, '') || ' DEVOLUÇÃO CANCELADA: R$ ' || :TEXTO || "
                                 "' ESTORNADO.'), 2000) WHERE CODIGO = :T")
                      .arg(a.Receber > 0 ? P("FIN_CTARECEBER") : P("FIN_CTAPAGAR")),
                  {{P("V"), ValorParametro(a.Valor)},
                   {P("TEXTO"), a.Valor.ToBR(2, true)},
                   {P("T"), a.Receber > 0 ? a.Receber : a.Pagar}});
    }
    c.ExecSQL(P("DELETE FROM FIN_DEVOLUCOES WHERE ID_DEVOLUCAO = :C"), {{P("C"), codigo}});
}

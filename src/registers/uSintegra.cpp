#include "uSintegra.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QHash>
#include <QSet>
#include <array>
#include <optional>

#include "DocumentosGuardados.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "DialogoArquivo.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "DialogService.h"
#include "EstSearchDialog.h"
#include "GeraSintegra.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"
#include "TextCodec.h"
#include "uCadastroComum.h"
#include "VendaQueConta.h"

using namespace GeraSintegra;

std::function<QDate()> TFrmSintegra::Hoje = [] { return QDate::currentDate(); };
std::function<QString(QWidget*, const QString&)> TFrmSintegra::EscolherArquivo = [](QWidget* dono, const QString& proposto) {
    return SalvarArquivo(dono, QStringLiteral("Salvar Arquivo"), proposto, QStringLiteral("Arquivos Texto (*.txt)"));
};

namespace {

// Authorised ('100', '150' out of time), cancelled, voided, denied (each code SEFAZ gives).
const char* kSituacoes50 = "('100','150','3','5','110','205','301','302','303')";

TQueryPtr Abrir(const QString& sql, const TParametrosSintegra& p, const QVariantHash& outros = {})
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    if (TCrvParam* x = q->FindParam(QStringLiteral("EMPRESA")))
        x->SetAsInteger(p.Empresa);
    if (TCrvParam* x = q->FindParam(QStringLiteral("DT1")))
        x->SetAsDate(p.Inicio);
    if (TCrvParam* x = q->FindParam(QStringLiteral("DT2")))
        x->SetAsDate(p.Fim);
    for (auto it = outros.begin(); it != outros.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q;
}

QString Situacao50(const QString& codigo)
{
    if (codigo == QLatin1String("3"))
        return QStringLiteral("S");
    if (codigo == QLatin1String("5"))
        return QStringLiteral("4");
    static const QStringList denegadas{QStringLiteral("110"), QStringLiteral("205"), QStringLiteral("301"),
                                       QStringLiteral("302"), QStringLiteral("303"), QStringLiteral("6")};
    if (denegadas.contains(codigo))
        return QStringLiteral("2");
    return QStringLiteral("N");
}

QString Texto(TCrvQuery& q, const char* c) { return q.FieldByName(QLatin1String(c)).AsString().trimmed(); }

// The items' taxation read from the saved XML of each sale, once per sale.
class TTributacaoDoXml
{
public:
    std::optional<GeraSintegra::TTributacaoItem> Item(int venda, const QString& arquivo, int item)
    {
        auto it = m_vendas.find(venda);
        if (it == m_vendas.end())
            it = m_vendas.insert(venda, Ler(arquivo));
        const auto i = it->find(item);
        if (i == it->end())
            return std::nullopt;
        return *i;
    }

private:
    static QHash<int, GeraSintegra::TTributacaoItem> Ler(const QString& arquivo)
    {
        QHash<int, GeraSintegra::TTributacaoItem> itens;
        if (arquivo.trimmed().isEmpty())
            return itens;
        try {
            TNFe nfe;
            TNFeR leitor(&nfe);
            // the document as the database keeps it, whichever terminal issued it
            if (!leitor.Leitor.CarregarArquivo(CaminhoCaravo(ArquivoDoDocumento(arquivo.trimmed()).trimmed())) ||
                !leitor.LerXml())
                return itens;
            for (int i = 0; i < nfe.Det.Count(); ++i)
                itens.insert(nfe.Det.Items(i).Prod.nItem, GeraSintegra::TributacaoDoItem(nfe, i));
        } catch (const std::exception&) {
            // an unreadable file leaves its lines without CST, counted by the caller
        }
        return itens;
    }
    QHash<int, QHash<int, GeraSintegra::TTributacaoItem>> m_vendas;
};
Currency Valor(TCrvQuery& q, const char* c) { return q.FieldByName(QLatin1String(c)).AsCurrency(); }

// The CFOP table's codes: a line whose CFOP it does not hold stops the file with a message the
// person reads (the line is never left out).
class TCFOPsConhecidos
{
public:
    TCFOPsConhecidos()
    {
        TQueryPtr q = CriarQuery();
        q->SetSQL(QStringLiteral("SELECT CODIGO FROM CAD_CFOP"));
        q->Open();
        for (q->First(); !q->Eof(); q->Next())
            m_codigos.insert(q->Fields(0).AsInteger());
    }
    QString Exigir(const QString& cfop, const QString& documento) const
    {
        static const QRegularExpression quatro(QStringLiteral("^[1-7]\\d{3}$"));
        if (!quatro.match(cfop).hasMatch() || !m_codigos.contains(cfop.toInt()))
            throw ESintegra(QStringLiteral("%1 tem item com o CFOP \"%2\", que a tabela de CFOP não tem. Corrija o CFOP do item "
                                           "ou cadastre-o na tabela de CFOP e gere o arquivo de novo.")
                                .arg(documento, cfop));
        return cfop;
    }

private:
    QSet<int> m_codigos;
};

// Whether a line's situation states the shop's own ICMS (base and value): CST 00, 10, 20, 51, 70,
// 90 or CSOSN 900. Under any other the note states none, whatever the line holds. A line kept
// without its CST is taken as it stands.
bool ICMSProprioDeclarado(const QString& cst, bool csosn)
{
    if (cst.isEmpty())
        return true;
    if (csosn)
        return cst == QLatin1String("900");
    static const QStringList tributadas{QStringLiteral("00"), QStringLiteral("10"), QStringLiteral("20"),
                                        QStringLiteral("51"), QStringLiteral("70"), QStringLiteral("90")};
    return tributadas.contains(cst.right(2));
}
// Exempt or not taxed (its value under "isentas"); any other untaxed value goes under "outras".
bool Isento(const QString& cst, bool csosn)
{
    if (cst.isEmpty())
        return false;
    if (csosn)
        return QStringList{QStringLiteral("103"), QStringLiteral("300"), QStringLiteral("400")}.contains(cst);
    return QStringList{QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("41")}.contains(cst.right(2));
}

struct TGrupo50
{
    QString CFOP;
    Currency Aliquota, Valor, Base, ICMS, Isentas, BaseST, ValorST;
};

struct TNota50
{
    QString Chave, Doc, IE, UF, Modelo, Serie, Numero, Emitente, Situacao;
    QDate Data;
    Currency Total;
    QList<TGrupo50> Grupos;

    QString Descricao() const
    {
        return QStringLiteral("A NF-e nº %1, série %2, de %3%4").arg(Numero, Serie, Data.toString(QStringLiteral("dd/MM/yyyy")),
                                                                     Emitente == QLatin1String("T") ? QStringLiteral(" (compra)") : QString());
    }
    TGrupo50& Grupo(const QString& cfop, Currency aliquota)
    {
        for (TGrupo50& g : Grupos)
            if (g.CFOP == cfop && g.Aliquota == aliquota)
                return g;
        Grupos.append(TGrupo50{cfop, aliquota, {}, {}, {}, {}, {}, {}});
        return Grupos.last();
    }
    // What the note's total holds over its lines, spread by their values; the last takes the cents.
    void Repartir()
    {
        Currency linhas;
        for (const TGrupo50& g : std::as_const(Grupos))
            linhas += g.Valor;
        const Currency resto = Total - linhas;
        if (Total <= Currency() || resto == Currency() || Grupos.isEmpty())
            return;
        Currency dado;
        for (int i = 0; i < Grupos.size(); ++i) {
            const Currency parte = i + 1 == Grupos.size() ? resto - dado
                                   : linhas == Currency() ? Currency()
                                                          : (resto * Grupos[i].Valor / linhas).Arredondar(2);
            Grupos[i].Valor += parte;
            dado += parte;
        }
    }
};

// The unit cost applying a purchase line writes on its product (SPCOMPRA_ESTOQUE): a box's price
// over its fraction, less the line's discount per unit, plus what the line cost over its value.
constexpr const char* kCustoDaCompra =
    "CAST(IIF(COALESCE(I.QTDE_FRACIONADO, 0) > 0, "
    "CAST(COALESCE(I.VL_UNITARIO, 0) / I.QTDE_FRACIONADO AS NUMERIC(18,4)) "
    "- CAST(CAST(IIF(COALESCE(I.QUANTIDADE, 0) > 0, COALESCE(I.DESCONTO_VLR, 0) / I.QUANTIDADE, COALESCE(I.DESCONTO_VLR, 0)) "
    "AS NUMERIC(18,4)) / I.QTDE_FRACIONADO AS NUMERIC(18,4)) "
    "+ CAST(COALESCE(I.CUSTO_ACRESCIMO, 0) / I.QTDE_FRACIONADO AS NUMERIC(18,4)), "
    "COALESCE(I.VL_UNITARIO, 0) - CAST(IIF(COALESCE(I.QUANTIDADE, 0) > 0, COALESCE(I.DESCONTO_VLR, 0) / I.QUANTIDADE, "
    "COALESCE(I.DESCONTO_VLR, 0)) AS NUMERIC(18,4)) + COALESCE(I.CUSTO_ACRESCIMO, 0)) AS NUMERIC(18,4))";

// A consumer document's lines by rate, as the signed document states each (its value with what
// it adds to vNF: its share of the discount and charges, its substitution and IPI; its base and
// ICMS): the document spread its discount over its lines, and a spread of our own lands a cent
// elsewhere. None when the document cannot be read.
std::optional<TNota50> NotaPorAliquota(const QString& arquivo)
{
    if (arquivo.trimmed().isEmpty())
        return std::nullopt;
    try {
        TNFe nfe;
        TNFeR leitor(&nfe);
        if (!leitor.Leitor.CarregarArquivo(CaminhoCaravo(ArquivoDoDocumento(arquivo.trimmed()).trimmed())) || !leitor.LerXml()
            || nfe.Det.Count() == 0)
            return std::nullopt;
        TNota50 nota;
        nota.Total = nfe.Total.ICMSTot.vNF;
        for (int i = 0; i < nfe.Det.Count(); ++i) {
            const TDetCollectionItem& d = nfe.Det.Items(i);
            const TICMS& icms = d.Imposto.ICMS;
            TGrupo50& g = nota.Grupo(QString(), icms.pICMS);
            g.Valor += d.Prod.vProd - d.Prod.vDesc + d.Prod.vOutro + d.Prod.vFrete + d.Prod.vSeg + icms.vICMSST + icms.vFCPST
                       + d.Imposto.IPI.vIPI + d.vIPIDevol;
            g.Base += icms.vBC;
            g.ICMS += icms.vICMS;
        }
        return nota;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A consumer line's ICMS base: the one its document stated, kept on the line; a line kept before
// lines held it had its document state the product value as the base where it owed ICMS.
constexpr const char* kBaseDaLinha =
    "COALESCE(I.BASE_ICMS, CASE WHEN I.VLR_ICMS > 0 THEN CAST(I.QUANTIDADE * I.VLR_UNIT AS NUMERIC(18,2)) ELSE 0 END)";

} // namespace

namespace {

// Record 75's substitution base: a unit's, as the period's last document that states one for the
// product gives it (the shop's own sale as substitute, or the purchase whose supplier charged or
// retained it); none when no document of the period does. Same day: the own sale, then the later
// row.
Currency BaseSTUnitaria(const TParametrosSintegra& p, int produto)
{
    TQueryPtr q = Abrir(QStringLiteral(
        "SELECT FIRST 1 BASE FROM ("
        "SELECT CAST(V.EMISSAO AS DATE) AS DIA, 0 AS ORIGEM, V.CODIGO AS DOC, I.ITEM AS LINHA, "
        "CAST(I.BICMS_ST / I.QUANTIDADE AS NUMERIC(18,2)) AS BASE FROM VENDAS_ITENS I JOIN VENDAS V ON V.CODIGO = I.CODIGO "
        "WHERE I.ID_PRODUTO = :PRODUTO AND V.EMPRESA = :EMPRESA AND I.BICMS_ST > 0 AND I.QUANTIDADE > 0 AND "
        "COALESCE(I.STATUS, '') <> 'C' AND CAST(V.EMISSAO AS DATE) BETWEEN :DT1 AND :DT2 AND V.NFE_SITUACAOCODIGO IN ('100', '150') AND "
        "COALESCE(V.OPERACAO, '') <> 'ENTRADA' "
        "UNION ALL "
        "SELECT CAST(C.DATAENTRADA AS DATE), 1, C.CODIGO, I.ID, CAST(COALESCE(NULLIF(I.VBCST, 0), I.VBCSTRET) / "
        "COALESCE(NULLIF(I.QTD_SALDO, 0), I.QUANTIDADE) AS NUMERIC(18,2)) FROM COMPRAS_ITENS I JOIN COMPRAS C ON C.CODIGO = I.CODIGO "
        "WHERE I.IDPRODUTO = :PRODUTO AND C.EMPRESA = :EMPRESA AND C.ATUALIZADO = 'SIM' AND "
        "COALESCE(NULLIF(I.VBCST, 0), I.VBCSTRET, 0) > 0 AND COALESCE(NULLIF(I.QTD_SALDO, 0), I.QUANTIDADE, 0) > 0 AND "
        "CAST(C.DATAENTRADA AS DATE) BETWEEN :DT1 AND :DT2) X ORDER BY DIA DESC, ORIGEM, DOC DESC, LINHA DESC"),
                        p, {{QStringLiteral("PRODUTO"), produto}});
    return q->IsEmpty() ? Currency() : Valor(*q, "BASE");
}

} // namespace

Currency ValorDoEstoque(Currency quantidade, Currency custo)
{
    // quantity x cost exactly (eight decimals), rounded once to cents: a product rounded to four
    // decimals first can land a cent off
    const Currency centavos = Currency::DeFracao(static_cast<__int128>(quantidade.Raw()) * custo.Raw(), 1000000,
                                                 Currency::Arredondamento::MeioLongeDoZero);
    return Currency::FromRaw(centavos.Raw() * 100);
}

QStringList GerarLinhasSintegra(const TParametrosSintegra& p, int* semTributacao)
{
    const TParametrosEmpresa& e = Parametros->Empresa;
    QStringList linhas;
    linhas << Registro10(e.CNPJ, e.IE, e.Nome, e.UF, e.Cidade, e.Fone, p.Convenio, p.Natureza, p.Finalidade, p.Inicio, p.Fim);
    linhas << Registro11(e.Endereco, e.Numero, e.Complemento, e.Bairro, QString::number(e.Cep), BuscarNomeAdministrador(e.IDAdm), e.Fone);

    // 50 (and 53): one record per note, CFOP and rate, with the values the note states. Each line
    // gives its group its value with its own substitution (its poverty fund included), IPI, freight,
    // insurance and charges;
    // only what the note adds over all its lines (lines kept before they held their charges) is
    // spread over them, so the records of a note add up to its total (vNF).
    const TCFOPsConhecidos cfops;
    const bool simples = Parametros->Empresa.REGIME_TRIB == 1;
    TQueryPtr q50 = Abrir(QStringLiteral(
        "SELECT 'C' || C.CODIGO AS NOTA, F.CPF_CNPJ AS DOC, F.RG_IE AS IE, CAST(C.DATA AS DATE) AS DATA, F.END_UF AS UF, C.MODELO, "
        "C.SERIE, C.NOTAFISCAL AS NUMERO, CAST(I.CFOP_ENTRADA AS VARCHAR(10)) AS CFOP, 'T' AS EMITENTE, 'N' AS SITUACAO, "
        "I.ICMS AS ALIQ, CAST(COALESCE(I.VL_TOTAL, 0) - COALESCE(I.DESCONTO_VLR, 0) + COALESCE(I.VICMSST, 0) + "
        "COALESCE(I.VFCPST, 0) + COALESCE(I.IPI_VALOR, 0) + COALESCE(I.VL_DESPESAS, 0) AS NUMERIC(18,2)) AS VALOR, I.ICMS_BASECALCULO AS BASE, I.ICMS_VALOR AS ICMS, "
        "CASE WHEN I.IDCSTICMS BETWEEN 0 AND 99 THEN LPAD(CAST(I.IDCSTICMS AS VARCHAR(2)), 2, '0') "
        "WHEN I.CSOSN_NOTA IS NOT NULL THEN I.CSOSN_NOTA "
        "WHEN I.IDCSOSNICMS BETWEEN 101 AND 999 THEN CAST(I.IDCSOSNICMS AS VARCHAR(3)) ELSE '' END AS CST, "
        "IIF(I.CSOSN_NOTA IS NULL, 0, 1) AS CSOSNDANOTA, "
        // the ICMS retained is the substitution's with its poverty fund, an addition to the ICMS (ADCT
        // art. 82 §1º; record 53's "ICMS retido", Conv. ICMS 57/95)
        "COALESCE(I.VBCST, 0) AS BASEST, COALESCE(I.VICMSST, 0) + COALESCE(I.VFCPST, 0) AS VALORST, "
        "COALESCE(C.TOTAL_NF, 0) AS TOTALNOTA, I.ID AS ORDEM "
        "FROM COMPRAS C JOIN COMPRAS_ITENS I ON I.CODIGO = C.CODIGO LEFT JOIN CAD_FORNECEDOR F ON F.CODIGO = C.FORNECEDOR "
        "WHERE C.EMPRESA = :EMPRESA AND CAST(C.DATA AS DATE) BETWEEN :DT1 AND :DT2 AND C.MODELO = '55' AND COALESCE(C.SERIE, '') <> '920' "
        "UNION ALL "
        // a voided number is no document: stated alone with the company's own identification, even
        // where it was a refused note whose row keeps its customer and lines
        "SELECT 'V' || V.CODIGO, IIF(V.NFE_SITUACAOCODIGO = '5', CAST(:CNPJ AS VARCHAR(30)), CL.CPF_CNPJ), "
        "IIF(V.NFE_SITUACAOCODIGO = '5', CAST(:IE AS VARCHAR(30)), CL.INSC_ESTADUAL), CAST(V.EMISSAO AS DATE), "
        "IIF(V.NFE_SITUACAOCODIGO = '5', CAST(:UF AS VARCHAR(2)), CL.END_UF), V.MODELO, V.SERIE, V.NUMERO_NOTAFISCAL, COALESCE(I.CFOP, CAST(V.CFOP AS VARCHAR(10))), 'P', "
        "V.NFE_SITUACAOCODIGO, I.ICMS, "
        // what the line adds to the note: its net value and its own charges
        "CAST(COALESCE(I.VLR_TOTAL, 0) + COALESCE(I.VLR_ICMSST, 0) + COALESCE(I.VLR_IPI, 0) + COALESCE(I.VLR_FRETE, 0) + "
        "COALESCE(I.VLR_SEGURO, 0) + COALESCE(I.VLR_OUTROS, 0) AS NUMERIC(18,2)), I.BASE_ICMS, I.VLR_ICMS, COALESCE(I.IDCSTCSOSN, ''), 0, "
        // the substitution the line was charged, with its poverty fund (the column of both less the
        // ST alone): its base only with its value (a base retained before is none)
        "IIF(COALESCE(I.VICMS_ST, 0) + IIF(I.VLR_ICMSST > I.VICMS_ST, I.VLR_ICMSST - I.VICMS_ST, 0) > 0, COALESCE(I.BICMS_ST, 0), 0), "
        "COALESCE(I.VICMS_ST, 0) + IIF(I.VLR_ICMSST > I.VICMS_ST, I.VLR_ICMSST - I.VICMS_ST, 0), "
        "IIF(V.NFE_SITUACAOCODIGO = '5', 0, COALESCE(V.TOTAL_NF, 0)), I.ITEM "
        "FROM VENDAS V LEFT JOIN VENDAS_ITENS I ON I.CODIGO = V.CODIGO AND V.NFE_SITUACAOCODIGO <> '5' "
        "LEFT JOIN CAD_CLIENTES CL ON CL.CODIGO = V.ID_CLIENTE "
        "WHERE V.EMPRESA = :EMPRESA AND CAST(V.EMISSAO AS DATE) BETWEEN :DT1 AND :DT2 AND V.MODELO = '55' AND "
        "COALESCE(V.SERIE, '') <> '920' AND V.NFE_SITUACAOCODIGO IN ") + QLatin1String(kSituacoes50) + QStringLiteral(
        " ORDER BY 4, 8, 1, 21"), p,
        {{QStringLiteral("CNPJ"), Parametros->Empresa.CNPJ}, {QStringLiteral("IE"), Parametros->Empresa.IE},
         {QStringLiteral("UF"), Parametros->Empresa.UF}});
    QList<TNota50> notas;
    for (q50->First(); !q50->Eof(); q50->Next()) {
        const QString nota = Texto(*q50, "NOTA");
        if (notas.isEmpty() || notas.last().Chave != nota) {
            TNota50 n;
            n.Chave = nota;
            n.Doc = Texto(*q50, "DOC");
            n.IE = Texto(*q50, "IE");
            n.Data = q50->FieldByName(QStringLiteral("DATA")).AsDate();
            n.UF = Texto(*q50, "UF");
            n.Modelo = Texto(*q50, "MODELO");
            n.Serie = Texto(*q50, "SERIE");
            n.Numero = Texto(*q50, "NUMERO");
            n.Emitente = Texto(*q50, "EMITENTE");
            n.Situacao = Situacao50(Texto(*q50, "SITUACAO"));
            n.Total = Valor(*q50, "TOTALNOTA");
            notas << n;
        }
        TNota50& n = notas.last();
        // a voided number has no line: no operation to name
        const bool semLinha = q50->FieldByName(QStringLiteral("ORDEM")).IsNull();
        const QString cfop = semLinha ? QStringLiteral("0000") : cfops.Exigir(Texto(*q50, "CFOP"), n.Descricao());
        const QString cst = Texto(*q50, "CST");
        const bool compraDoSimples = n.Emitente == QLatin1String("T") && cst.size() == 3;
        // a simple-national supplier's line kept before it held his CSOSN has the shop's own: its
        // figures say whether his note states ICMS (CSOSN 900 with credit)
        const bool comICMS = compraDoSimples && q50->FieldByName(QStringLiteral("CSOSNDANOTA")).AsInteger() == 0
                                 ? Valor(*q50, "ICMS") > Currency()
                                 : ICMSProprioDeclarado(cst, n.Emitente == QLatin1String("T") ? compraDoSimples : simples);
        const Currency valor = Valor(*q50, "VALOR");
        TGrupo50& g = n.Grupo(cfop, comICMS ? Valor(*q50, "ALIQ") : Currency());
        g.Valor += valor;
        if (comICMS) {
            g.Base += Valor(*q50, "BASE");
            g.ICMS += Valor(*q50, "ICMS");
        } else if (Isento(cst, n.Emitente == QLatin1String("T") ? compraDoSimples : simples))
            g.Isentas += valor;
        g.BaseST += Valor(*q50, "BASEST");
        g.ValorST += Valor(*q50, "VALORST");
    }
    // a sale's substitution is the sum of its lines; a note whose lines were kept before they held
    // it has only its total to tell it
    TQueryPtr q53 = Abrir(QStringLiteral(
        "SELECT 'V' || V.CODIGO AS NOTA, COALESCE(V.ICMS_BASECALCULO_SUBSTITUICAO, 0) AS BASEST, "
        "COALESCE(V.ICMS_BASECALCULO_SUBSTITUICAO_V, 0) AS VALORST FROM VENDAS V WHERE V.EMPRESA = :EMPRESA AND "
        "CAST(V.EMISSAO AS DATE) BETWEEN :DT1 AND :DT2 AND V.MODELO = '55' AND COALESCE(V.SERIE, '') <> '920' AND "
        "COALESCE(V.ICMS_BASECALCULO_SUBSTITUICAO_V, 0) > 0 AND V.NFE_SITUACAOCODIGO <> '5' AND NOT EXISTS (SELECT 1 FROM VENDAS_ITENS I "
        "WHERE I.CODIGO = V.CODIGO AND I.VICMS_ST IS NOT NULL)"), p);
    QHash<QString, std::pair<Currency, Currency>> stVendas;
    for (q53->First(); !q53->Eof(); q53->Next())
        stVendas.insert(Texto(*q53, "NOTA"), {Valor(*q53, "BASEST"), Valor(*q53, "VALORST")});
    int n50 = 0, n53 = 0;
    QStringList linhas53;
    for (TNota50& n : notas) {
        n.Repartir();
        if (const auto st = stVendas.find(n.Chave); st != stVendas.end() && !n.Grupos.isEmpty()) {
            n.Grupos.first().BaseST = st->first;
            n.Grupos.first().ValorST = st->second;
        }
        const QString ie = n.IE.isEmpty() ? QStringLiteral("ISENTO") : n.IE;
        QSet<QString> cfops53;
        for (const TGrupo50& g : std::as_const(n.Grupos)) {
            const Currency outras = g.Valor - g.Base - g.Isentas > Currency() ? g.Valor - g.Base - g.Isentas : Currency();
            linhas << Registro50(n.Doc, ie, n.Data, n.UF, n.Modelo, n.Serie, n.Numero, g.CFOP, n.Emitente, g.Valor, g.Base, g.ICMS,
                                 g.Isentas, outras, g.Aliquota, n.Situacao);
            ++n50;
        }
        // 53: one per note and CFOP with substitution
        QMap<QString, std::pair<Currency, Currency>> porCFOP;
        for (const TGrupo50& g : std::as_const(n.Grupos))
            if (g.ValorST > Currency() || g.BaseST > Currency()) {
                porCFOP[g.CFOP].first += g.BaseST;
                porCFOP[g.CFOP].second += g.ValorST;
            }
        for (auto it = porCFOP.cbegin(); it != porCFOP.cend(); ++it, ++n53)
            linhas53 << Registro53(n.Doc, ie, n.Data, n.UF, n.Modelo, n.Serie, n.Numero, it.key(), n.Emitente, it->first,
                                   it->second, Currency(), n.Situacao);
    }
    linhas << linhas53;

    // 54: one record per item of the same notes; value = quantity × unit price, with its discount.
    // The freight, insurance and other charges of a note's lines follow its items, one record each
    // per CFOP (items 991, 992 and 999, no product, the value as an accessory expense), so a note's
    // 54 records add up to its 50 records.
    QSet<QString> produtos;
    TQueryPtr q54 = Abrir(QStringLiteral(
        "SELECT F.CPF_CNPJ AS DOC, C.MODELO, C.SERIE, C.NOTAFISCAL AS NUMERO, I.CFOP_ENTRADA AS CFOP, "
        // purchase entry keeps the origin and the CST (or, without one, the CSOSN) as numbers: three digits here
        "CASE WHEN I.IDCSTICMS BETWEEN 0 AND 99 AND COALESCE(I.IDCSTORIGEM, 0) BETWEEN 0 AND 8 "
        "THEN CAST(COALESCE(I.IDCSTORIGEM, 0) AS VARCHAR(1)) || LPAD(CAST(I.IDCSTICMS AS VARCHAR(2)), 2, '0') "
        "WHEN I.CSOSN_NOTA IS NOT NULL THEN I.CSOSN_NOTA "
        "WHEN I.IDCSOSNICMS BETWEEN 101 AND 999 THEN CAST(I.IDCSOSNICMS AS VARCHAR(3)) ELSE '' END AS CST, "
        "IIF(I.CSOSN_NOTA IS NULL, 0, 1) AS CSOSNDANOTA, "
        "ROW_NUMBER() OVER (PARTITION BY C.CODIGO ORDER BY I.ID) AS ITEM, I.IDPRODUTO AS PRODUTO, I.QUANTIDADE AS QTD, "
        "CAST(COALESCE(I.QUANTIDADE, 0) * COALESCE(I.VL_UNITARIO, 0) AS NUMERIC(18,2)) AS VALOR, I.DESCONTO_VLR AS DESCONTO, "
        "I.ICMS_BASECALCULO AS BASE, I.VBCST AS BASEST, I.IPI_VALOR AS IPI, I.ICMS AS ALIQ, CAST(C.DATA AS DATE) AS DATA, "
        "CAST(NULL AS INTEGER) AS VENDA, CAST(NULL AS VARCHAR(1000)) AS ARQUIVO, "
        "CASE WHEN I.IDCSTICMS BETWEEN 0 AND 99 THEN 0 ELSE 1 END AS CSOSN, I.ICMS_VALOR AS ICMS, "
        // a line imported before it kept each charge apart has their sum alone: other charges
        "COALESCE(I.VLR_FRETE, 0) AS FRETE, COALESCE(I.VLR_SEGURO, 0) AS SEGURO, "
        "IIF(I.VLR_FRETE IS NULL AND I.VLR_SEGURO IS NULL AND I.VLR_DESPESAS_ASSESSORIAS IS NULL, COALESCE(I.VL_DESPESAS, 0), "
        "COALESCE(I.VLR_DESPESAS_ASSESSORIAS, 0)) AS OUTRAS, 'C' || C.CODIGO AS NOTA "
        "FROM COMPRAS C JOIN COMPRAS_ITENS I ON I.CODIGO = C.CODIGO LEFT JOIN CAD_FORNECEDOR F ON F.CODIGO = C.FORNECEDOR "
        "WHERE C.EMPRESA = :EMPRESA AND CAST(C.DATA AS DATE) BETWEEN :DT1 AND :DT2 AND C.MODELO = '55' AND COALESCE(C.SERIE, '') <> '920' "
        "UNION ALL "
        "SELECT CL.CPF_CNPJ, V.MODELO, V.SERIE, V.NUMERO_NOTAFISCAL, I.CFOP, I.IDCSTCSOSN, 0, I.ITEM, I.ID_PRODUTO, "
        // the line's value as its document states it (rounded once, ABNT), not rounded again here
        "I.QUANTIDADE, COALESCE(I.VLR_TOTAL, 0) + COALESCE(I.VLR_DESCONTO, 0), I.VLR_DESCONTO, I.BASE_ICMS, "
        // a line whose tax was withheld before (CST 60, CSOSN 500) has no substitution base of its
        // own: a row kept before signing wrote the operation's alone holds the retained one
        "IIF(I.IDCSTCSOSN = '500' OR (CHAR_LENGTH(I.IDCSTCSOSN) = 3 AND RIGHT(I.IDCSTCSOSN, 2) = '60'), 0, I.BICMS_ST), I.VLR_IPI, I.ICMS, CAST(V.EMISSAO AS DATE), V.CODIGO, V.NFE_ARQUIVO, CAST(:SIMPLES AS INTEGER), I.VLR_ICMS, "
        "COALESCE(I.VLR_FRETE, 0), COALESCE(I.VLR_SEGURO, 0), COALESCE(I.VLR_OUTROS, 0), 'V' || V.CODIGO "
        "FROM VENDAS V JOIN VENDAS_ITENS I ON I.CODIGO = V.CODIGO LEFT JOIN CAD_CLIENTES CL ON CL.CODIGO = V.ID_CLIENTE "
        "WHERE V.EMPRESA = :EMPRESA AND CAST(V.EMISSAO AS DATE) BETWEEN :DT1 AND :DT2 AND V.MODELO = '55' AND "
        "COALESCE(V.SERIE, '') <> '920' AND V.NFE_SITUACAOCODIGO <> '5' AND V.NFE_SITUACAOCODIGO IN ") + QLatin1String(kSituacoes50) +
        QStringLiteral(" ORDER BY 17, 4, 25, 8"), p, {{QStringLiteral("SIMPLES"), simples ? 1 : 0}});
    int n54 = 0;
    int semCST = 0;
    TTributacaoDoXml doXml;
    // the charges of the note being read, per CFOP: freight, insurance, others
    struct TDespesas54
    {
        QString Nota, Doc, Modelo, Serie, Numero;
        QMap<QString, std::array<Currency, 3>> PorCFOP;
    } despesas;
    const auto despesasDaNota = [&] {
        static constexpr const char* kItens[] = {"991", "992", "999"};
        for (auto it = despesas.PorCFOP.cbegin(); it != despesas.PorCFOP.cend(); ++it)
            for (int k = 0; k < 3; ++k)
                if ((*it)[k] > Currency()) {
                    linhas << Registro54(despesas.Doc, despesas.Modelo, despesas.Serie, despesas.Numero, it.key(), QString(),
                                         QLatin1String(kItens[k]), QString(), Currency(), Currency(), (*it)[k], Currency(),
                                         Currency(), Currency(), Currency());
                    ++n54;
                }
        despesas.PorCFOP.clear();
    };
    for (q54->First(); !q54->Eof(); q54->Next(), ++n54) {
        if (const QString nota = Texto(*q54, "NOTA"); nota != despesas.Nota) {
            despesasDaNota();
            despesas.Nota = nota;
            despesas.Doc = Texto(*q54, "DOC");
            despesas.Modelo = Texto(*q54, "MODELO");
            despesas.Serie = Texto(*q54, "SERIE");
            despesas.Numero = Texto(*q54, "NUMERO");
        }
        produtos.insert(Texto(*q54, "PRODUTO"));
        QString cst = Texto(*q54, "CST");
        Currency baseST = Valor(*q54, "BASEST");
        const int venda = q54->FieldByName(QStringLiteral("VENDA")).AsInteger();
        if (venda > 0 && cst.isEmpty()) {
            // a line written before lines kept their CST: its document's XML says it
            if (const auto t = doXml.Item(venda, Texto(*q54, "ARQUIVO"), q54->FieldByName(QStringLiteral("ITEM")).AsInteger())) {
                cst = t->CST;
                baseST = t->BaseST;
            }
            if (cst.isEmpty())
                ++semCST;
        }
        const QString cfop = cfops.Exigir(Texto(*q54, "CFOP"), QStringLiteral("A NF-e nº %1, série %2, de %3")
                                                                   .arg(Texto(*q54, "NUMERO"), Texto(*q54, "SERIE"),
                                                                        q54->FieldByName(QStringLiteral("DATA")).AsDate().toString(
                                                                            QStringLiteral("dd/MM/yyyy"))));
        const bool csosn = q54->FieldByName(QStringLiteral("CSOSN")).AsInteger() == 1;
        // a purchase from a simple-national supplier: its figures, not the CSOSN kept (see record 50)
        const bool comICMS = venda == 0 && csosn && !cst.isEmpty() && q54->FieldByName(QStringLiteral("CSOSNDANOTA")).AsInteger() == 0
                                 ? Valor(*q54, "ICMS") > Currency()
                                 : ICMSProprioDeclarado(cst, csosn);
        linhas << Registro54(Texto(*q54, "DOC"), Texto(*q54, "MODELO"), Texto(*q54, "SERIE"), Texto(*q54, "NUMERO"), cfop,
                             cst, Texto(*q54, "ITEM"), Texto(*q54, "PRODUTO"), Valor(*q54, "QTD"), Valor(*q54, "VALOR"),
                             Valor(*q54, "DESCONTO"), comICMS ? Valor(*q54, "BASE") : Currency(), baseST, Valor(*q54, "IPI"),
                             comICMS ? Valor(*q54, "ALIQ") : Currency());
        std::array<Currency, 3>& d = despesas.PorCFOP[cfop];
        d[0] += Valor(*q54, "FRETE");
        d[1] += Valor(*q54, "SEGURO");
        d[2] += Valor(*q54, "OUTRAS");
    }
    despesasDaNota();
    if (semTributacao)
        *semTributacao = semCST;

    // 61 and 61R: consumer documents (NFC-e and series 920 notes), authorised.
    const QString consumidor = QStringLiteral(
        "V.EMPRESA = :EMPRESA AND CAST(V.EMISSAO AS DATE) BETWEEN :DT1 AND :DT2 AND V.NFE_SITUACAOCODIGO IN ('100','150') AND "
        "(V.MODELO = '65' OR (V.MODELO = '55' AND V.SERIE = '920'))");
    // 61: per day, model, series and rate, each document counted at its total (vNF): each line
    // with its own substitution under its rate; what the document adds over its lines (a
    // surcharge, less a discount not on them) spread over its rates.
    TQueryPtr q61 = Abrir(QStringLiteral(
        "SELECT V.CODIGO AS VENDA, CAST(V.EMISSAO AS DATE) AS DATA, V.MODELO, V.SERIE, V.NUMERO_NOTAFISCAL AS NUMERO, "
        "I.ICMS AS ALIQ, CAST(COALESCE(I.VLR_TOTAL, 0) + COALESCE(I.VLR_ICMSST, 0) AS NUMERIC(18,2)) AS TOTAL, ") + QLatin1String(kBaseDaLinha) + QStringLiteral(" AS BASE, I.VLR_ICMS AS ICMS, "
        "COALESCE(V.TOTAL_NF, 0) AS TOTALNOTA, V.NFE_ARQUIVO AS ARQUIVO "
        "FROM VENDAS V JOIN VENDAS_ITENS I ON I.CODIGO = V.CODIGO WHERE ") + consumidor + QStringLiteral(
        " AND COALESCE(I.STATUS, '') <> 'C' ORDER BY 2, 3, 4, 1, I.ITEM"), p);
    struct TDia61
    {
        QDate Data;
        QString Modelo, Serie;
        Currency Aliquota, Total, Base, ICMS;
        qint64 Inicial = 0, Final = 0;
    };
    QList<TDia61> dias;
    const auto dia = [&dias](const QDate& d, const QString& m, const QString& s, Currency a) -> TDia61& {
        for (TDia61& x : dias)
            if (x.Data == d && x.Modelo == m && x.Serie == s && x.Aliquota == a)
                return x;
        dias.append(TDia61{d, m, s, a, {}, {}, {}, 0, 0});
        return dias.last();
    };
    for (q61->First(); !q61->Eof();) {
        const int venda = q61->FieldByName(QStringLiteral("VENDA")).AsInteger();
        TNota50 nota; // its rates as groups
        nota.Total = Valor(*q61, "TOTALNOTA");
        const QDate data = q61->FieldByName(QStringLiteral("DATA")).AsDate();
        const QString modelo = Texto(*q61, "MODELO"), serie = Texto(*q61, "SERIE");
        const qint64 numero = Texto(*q61, "NUMERO").toLongLong();
        const std::optional<TNota50> doDocumento = NotaPorAliquota(Texto(*q61, "ARQUIVO"));
        for (; !q61->Eof() && q61->FieldByName(QStringLiteral("VENDA")).AsInteger() == venda; q61->Next()) {
            TGrupo50& g = nota.Grupo(QString(), Valor(*q61, "ALIQ"));
            g.Valor += Valor(*q61, "TOTAL");
            g.Base += Valor(*q61, "BASE");
            g.ICMS += Valor(*q61, "ICMS");
        }
        if (doDocumento)
            nota = *doDocumento;
        nota.Repartir();
        for (const TGrupo50& g : std::as_const(nota.Grupos)) {
            TDia61& d = dia(data, modelo, serie, g.Aliquota);
            d.Total += g.Valor;
            d.Base += g.Base;
            d.ICMS += g.ICMS;
            d.Inicial = d.Inicial == 0 ? numero : qMin(d.Inicial, numero);
            d.Final = qMax(d.Final, numero);
        }
    }
    int n61 = 0;
    for (const TDia61& d : std::as_const(dias)) {
        ++n61;
        linhas << Registro61(d.Modelo, QStringLiteral("D"), d.Serie, d.Data, QString::number(d.Inicial), QString::number(d.Final),
                             d.Total, d.Base, d.ICMS, Currency(), Currency(), d.Aliquota);
    }
    TQueryPtr q61R = Abrir(QStringLiteral(
        "SELECT EXTRACT(MONTH FROM V.EMISSAO) AS MES, EXTRACT(YEAR FROM V.EMISSAO) AS ANO, I.ID_PRODUTO AS PRODUTO, I.ICMS AS ALIQ, "
        "SUM(I.QUANTIDADE) AS QTD, SUM(I.VLR_TOTAL) AS VALOR, SUM(") + QLatin1String(kBaseDaLinha) + QStringLiteral(") AS BASE "
        "FROM VENDAS V JOIN VENDAS_ITENS I ON I.CODIGO = V.CODIGO WHERE ") + consumidor + QStringLiteral(
        " AND COALESCE(I.STATUS, '') <> 'C' GROUP BY 1, 2, 3, 4 ORDER BY 2, 1, 3, 4"), p);
    int n61R = 0;
    for (q61R->First(); !q61R->Eof(); q61R->Next(), ++n61R) {
        produtos.insert(Texto(*q61R, "PRODUTO"));
        const QString mesAno = QStringLiteral("%1%2").arg(q61R->FieldByName(QStringLiteral("MES")).AsInteger(), 2, 10, QLatin1Char('0'))
                                   .arg(q61R->FieldByName(QStringLiteral("ANO")).AsInteger());
        linhas << Registro61R(mesAno, Texto(*q61R, "PRODUTO"), Valor(*q61R, "QTD"), Valor(*q61R, "VALOR"), Valor(*q61R, "BASE"),
                              Valor(*q61R, "ALIQ"));
    }

    // 74: the stock as of the inventory date (purchases in, authorised notes out).
    int n74 = 0;
    if (p.Inventario) {
        // today's stock taken back to the inventory date through every movement after it: less what
        // purchases applied after it brought, plus what sales took (less what customers returned);
        // plus what the other notes that moved the stock took out (returns to suppliers), less what
        // they put in; less what stock counts closed after it changed. Valued at the cost of that date: today's, unless a
        // purchase applied or a cost typed in the register after the date set another. Then the
        // latest of the cost the last purchase up to the date set and the last typed up to it; else
        // the cost the register held before the first typed after the date (no purchase between);
        // else what the product cost when last sold up to the date, or when first sold after it and
        // before the next change (the sale lines keep the cost of their day).
        const QString compras = QStringLiteral("FROM COMPRAS_ITENS I JOIN COMPRAS C ON C.CODIGO = I.CODIGO WHERE I.IDPRODUTO = "
                                               "P.CODIGO AND C.EMPRESA = :EMPRESA AND C.ATUALIZADO = 'SIM' AND "
                                               "CAST(C.DATAENTRADA AS DATE) ");
        const QString digitados = QStringLiteral("FROM CAD_PRODUTOS_CUSTOS H WHERE H.PRODUTO = P.CODIGO AND H.EMPRESA = :EMPRESA AND "
                                                 "CAST(H.DATA AS DATE) ");
        const QString custo =
            QStringLiteral("IIF(EXISTS (SELECT 1 ") + compras + QStringLiteral("> :DATA) OR EXISTS (SELECT 1 ") + digitados
            + QStringLiteral("> :DATA), COALESCE("
                             "IIF((SELECT MAX(H.DATA) ") + digitados + QStringLiteral("<= :DATA) >= COALESCE((SELECT MAX(C.DATAENTRADA) ")
            + compras + QStringLiteral("<= :DATA), CAST('1900-01-01' AS TIMESTAMP)), (SELECT FIRST 1 H.CUSTO ") + digitados
            + QStringLiteral("<= :DATA ORDER BY H.DATA DESC, H.ID DESC), (SELECT FIRST 1 ") + QLatin1String(kCustoDaCompra) + u' '
            + compras + QStringLiteral("<= :DATA ORDER BY C.DATAENTRADA DESC, C.CODIGO DESC, I.ID DESC)), "
                                       "(SELECT FIRST 1 IIF(EXISTS (SELECT 1 ") + compras
            + QStringLiteral("> :DATA AND C.DATAENTRADA <= H.DATA), NULL, H.CUSTO_ANTERIOR) ") + digitados
            + QStringLiteral("> :DATA ORDER BY H.DATA, H.ID), "
                             "(SELECT FIRST 1 I.VLR_CUSTO_PRODUTO FROM VENDAS_ITENS I JOIN VENDAS V ON V.CODIGO = I.CODIGO WHERE "
                             "I.ID_PRODUTO = P.CODIGO AND V.EMPRESA = :EMPRESA AND I.VLR_CUSTO_PRODUTO > 0 AND CAST(V.EMISSAO AS DATE) <= :DATA "
                             "ORDER BY V.EMISSAO DESC, V.CODIGO DESC), "
                             "(SELECT FIRST 1 I.VLR_CUSTO_PRODUTO FROM VENDAS_ITENS I JOIN VENDAS V ON V.CODIGO = I.CODIGO WHERE "
                             "I.ID_PRODUTO = P.CODIGO AND V.EMPRESA = :EMPRESA AND I.VLR_CUSTO_PRODUTO > 0 AND CAST(V.EMISSAO AS DATE) > :DATA "
                             "AND CAST(V.EMISSAO AS DATE) < COALESCE(%1, %2) AND CAST(V.EMISSAO AS DATE) < COALESCE(%2, %1) "
                             "ORDER BY V.EMISSAO, V.CODIGO), P.PRC_CUSTO, 0), COALESCE(P.PRC_CUSTO, 0))")
                  .arg(QStringLiteral("(SELECT MIN(CAST(C.DATAENTRADA AS DATE)) ") + compras + QStringLiteral("> :DATA)"),
                       QStringLiteral("(SELECT MIN(CAST(H.DATA AS DATE)) ") + digitados + QStringLiteral("> :DATA)"));
        TQueryPtr q74 = Abrir(QStringLiteral("SELECT P.CODIGO, ") + custo + QStringLiteral(" AS CUSTO, "
            "COALESCE(P.ESTOQUESALDO, 0) "
            "- COALESCE((SELECT SUM(COALESCE(I.QTD_SALDO, I.QUANTIDADE)) FROM COMPRAS_ITENS I JOIN COMPRAS C ON C.CODIGO = I.CODIGO "
            "WHERE I.IDPRODUTO = P.CODIGO AND C.EMPRESA = :EMPRESA AND C.ATUALIZADO = 'SIM' AND CAST(C.DATAENTRADA AS DATE) > :DATA), 0) "
            "+ COALESCE((SELECT SUM(I.QUANTIDADE * ") + SinalVendaQueConta(QStringLiteral("V")) + QStringLiteral(
            ") FROM VENDAS_ITENS I JOIN VENDAS V ON V.CODIGO = I.CODIGO "
            "WHERE I.ID_PRODUTO = P.CODIGO AND V.EMPRESA = :EMPRESA AND ") + CondicaoVendaQueConta(QStringLiteral("V")) + QStringLiteral(
            " AND COALESCE(I.STATUS, '') <> 'C' AND CAST(V.EMISSAO AS DATE) > :DATA), 0) "
            // the notes no sale counts whose issue moved the stock (SPNFE_PROCESSAR's direction)
            "+ COALESCE((SELECT SUM(IIF(V.ESTOQUE_PROCESSADO = 'ENTRADA', -1, 1) * I.QUANTIDADE) FROM VENDAS_ITENS I "
            "JOIN VENDAS V ON V.CODIGO = I.CODIGO WHERE I.ID_PRODUTO = P.CODIGO AND V.EMPRESA = :EMPRESA AND "
            "V.ESTOQUE_PROCESSADO IN ('ENTRADA', 'SAIDA') AND (") + CondicaoVendaQueConta(QStringLiteral("V")) + QStringLiteral(
            ") IS NOT TRUE AND COALESCE(I.STATUS, '') <> 'C' AND CAST(V.EMISSAO AS DATE) > :DATA), 0) "
            "- COALESCE((SELECT SUM(COALESCE(I.QTD_NOVO, 0) - COALESCE(I.QTD_ATUAL, 0)) FROM BALANCO_ESTOQUE_ITENS I "
            "JOIN BALANCO_ESTOQUE B ON B.CODIGO = I.FK_BALANCO WHERE I.FK_PRODUTO = P.CODIGO AND B.FK_EMPRESA = :EMPRESA AND "
            "B.STATUS = 'FECHADO' AND CAST(B.DATA_FECHA AS DATE) > :DATA), 0) AS SALDO "
            "FROM CAD_PRODUTOS P WHERE P.EMPRESA = :EMPRESA ORDER BY P.DESCRICAO"),
                              p, {{QStringLiteral("DATA"), p.DataInventario}});
        const QString ie = Parametros->Empresa.IE.trimmed().isEmpty() ? QStringLiteral("ISENTO") : Parametros->Empresa.IE;
        for (q74->First(); !q74->Eof(); q74->Next()) {
            const Currency saldo = Valor(*q74, "SALDO");
            if (saldo <= Currency())
                continue;
            produtos.insert(Texto(*q74, "CODIGO"));
            linhas << Registro74(q74->FieldByName(QStringLiteral("CODIGO")).AsInteger(), QStringLiteral("1"), QStringLiteral("0").repeated(14),
                                 p.DataInventario, saldo, ValorDoEstoque(saldo, Valor(*q74, "CUSTO")), ie,
                                 Parametros->Empresa.UF);
            ++n74;
        }
    }

    // 75: every product code the file names.
    QList<int> codigos;
    for (const QString& c : std::as_const(produtos))
        if (c.toInt() > 0)
            codigos << c.toInt();
    std::sort(codigos.begin(), codigos.end());
    for (int codigo : std::as_const(codigos)) {
        TQueryPtr q = Abrir(QStringLiteral("SELECT CODIGO, DESCRICAO, UNIDADE, ID_NCM, ALIQ_IPI, ALIQ_ICMS, REDBC_ICMS "
                                           "FROM CAD_PRODUTOS WHERE CODIGO = :CODIGO"), p,
                            {{QStringLiteral("CODIGO"), codigo}});
        linhas << Registro75(QString::number(codigo), q->IsEmpty() ? QString() : Texto(*q, "ID_NCM"),
                             q->IsEmpty() ? QString() : Texto(*q, "DESCRICAO"), p.Inicio, p.Fim,
                             q->IsEmpty() ? QString() : Texto(*q, "UNIDADE"), q->IsEmpty() ? Currency() : Valor(*q, "ALIQ_IPI"),
                             q->IsEmpty() ? Currency() : Valor(*q, "ALIQ_ICMS"), q->IsEmpty() ? Currency() : Valor(*q, "REDBC_ICMS"),
                             BaseSTUnitaria(p, codigo));
    }

    const QString r90 = Registro90(Parametros->Empresa.CNPJ, Parametros->Empresa.IE, n50, 0, n53, n54, n61, n61R, n74,
                                   static_cast<int>(codigos.size()));
    const auto partes = r90.split(QStringLiteral("##"));
    for (const QString& parte : partes)
        if (!parte.isEmpty())
            linhas << parte;
    return linhas;
}

int VendasSemDocumentoFiscal(const TParametrosSintegra& p)
{
    return Abrir(QStringLiteral("SELECT COUNT(*) FROM VENDAS V WHERE V.EMPRESA = :EMPRESA AND CAST(V.EMISSAO AS DATE) BETWEEN :DT1 "
                                "AND :DT2 AND ") + CondicaoVendaQueConta(QStringLiteral("V")) +
                     QStringLiteral(" AND COALESCE(V.NFE_SITUACAOCODIGO, '') NOT IN ('100', '150')"),
                 p)
        ->Fields(0)
        .AsInteger();
}

void GravarArquivoSintegra(const QString& arquivo, const QStringList& linhas)
{
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly))
        throw ESintegra(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(arquivo, f.errorString()));
    for (const QString& l : linhas)
        f.write(ParaWin1252(l) + "\r\n");
    if (!f.commit())
        throw ESintegra(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(arquivo, f.errorString()));
}

TEditDataSintegra::TEditDataSintegra(QWidget* parent) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("99/99/9999;_"));
}

QDate TEditDataSintegra::date() const { return QDate::fromString(text(), QStringLiteral("dd/MM/yyyy")); }

void TEditDataSintegra::setDate(const QDate& data) { setText(data.toString(QStringLiteral("dd/MM/yyyy"))); }

TFrmSintegra::TFrmSintegra(QWidget* parent) : TFrmBaseHeranca(parent)
{
    setWindowTitle(QStringLiteral("Sintegra"));
    FrmFrameBarraTop1->LblBarraTitulo->setText(QStringLiteral("Sintegra"));
    auto* l = new QFormLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({QStringLiteral("1 - Convênio 57/95 Versão 31/99 Alt. 30/02"),
                         QStringLiteral("2 - Convênio 57/95 Versão 69/02 Alt. 142/02  "), QStringLiteral("3 - Convênio 57/95 Alt. 76/03")});
    ComboBox1->setCurrentIndex(2);
    ComboBox1->setEnabled(false);
    l->addRow(QStringLiteral("Convênio"), ComboBox1);
    ComboBox2 = new QComboBox(this);
    ComboBox2->addItems({QStringLiteral("1 - Interestaduais - Somente operações sujeitas ao regime de Substituição Tributária"),
                         QStringLiteral("2 - Interestaduais - Operações com ou sem Substituição Tributária"),
                         QStringLiteral("3 - Totalidade das operações do informante")});
    ComboBox2->setCurrentIndex(2);
    ComboBox2->setEnabled(false);
    l->addRow(QStringLiteral("Natureza das Operações Informadas"), ComboBox2);
    ComboBox3 = new QComboBox(this);
    ComboBox3->addItems({QStringLiteral("1 - Normal"), QStringLiteral("2 - Retificação Total de Arquivo"),
                         QStringLiteral("5 - Desfazimento de Arquivo")});
    l->addRow(QStringLiteral("Finalidade"), ComboBox3);
    DateEditInicio = new TEditDataSintegra(this);
    DateEditInicio->setObjectName(QStringLiteral("DateEditInicio"));
    DateEditFim = new TEditDataSintegra(this);
    DateEditFim->setObjectName(QStringLiteral("DateEditFim"));
    DateEditInventario = new TEditDataSintegra(this);
    DateEditInventario->setObjectName(QStringLiteral("DateEditInventario"));
    l->addRow(QStringLiteral("Inicial"), DateEditInicio);
    l->addRow(QStringLiteral("Final"), DateEditFim);
    CheckBox1 = new QCheckBox(QStringLiteral("Gerar Inventário"), this);
    l->addRow(CheckBox1, DateEditInventario);
    Button1 = new QPushButton(QStringLiteral("Gerar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // a way out of the dialog besides the window's frame, as its sibling dialogs have
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setAutoDefault(false);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(Button1);
    botoes->addWidget(btnSair);
    l->addRow(botoes);
    LayoutPrincipal->addLayout(l);
    connect(btnSair, &QPushButton::clicked, this, [this] { close(); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        try {
            Button1Click();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    });
}

void TFrmSintegra::FormShow()
{
    TFrmBaseHeranca::FormShow();
    const QDate hoje = Hoje();
    const QDate primeiro(hoje.year(), hoje.month(), 1);
    DateEditInicio->setDate(primeiro.addMonths(-1));
    DateEditFim->setDate(primeiro.addDays(-1));
    DateEditInventario->setDate(QDate(hoje.year() - 1, 12, 31));
}

bool TFrmSintegra::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    if (evento->key() != Qt::Key_Escape)
        return false;
    close();
    return true;
}

void TFrmSintegra::Button1Click()
{
    auto erro = [](const QString& texto) { CaixaErro(texto, QStringLiteral("Erro")); };
    const QDate fim = DateEditFim->date();
    const QDate inicio = DateEditInicio->date();
    if (!inicio.isValid() || !fim.isValid()) {
        erro(QStringLiteral("Intervalo de datas inválido."));
        DateEditInicio->setFocus();
        return;
    }
    if (inicio > fim) {
        erro(QStringLiteral("Data Final não pode ser menor que a inicial"));
        DateEditFim->setFocus();
        return;
    }
    if (fim > Hoje()) {
        erro(QStringLiteral("Data Final não pode ser maior que a data atual"));
        DateEditFim->setFocus();
        return;
    }
    // named after the company (its CNPJ), so two companies' files of one month never take each other's place
    const QString cnpj = SomenteDigitos(Parametros->Empresa.CNPJ);
    const QString proposto = PastaExecutavel() + QStringLiteral("Sintegra-") + (cnpj.isEmpty() ? QString() : cnpj + u'-') +
                             inicio.toString(QStringLiteral("MMyyyy")) + QStringLiteral(".txt");
    QString arquivo = EscolherArquivo ? EscolherArquivo(this, proposto) : QString();
    if (arquivo.isEmpty())
        return;
    if (QFileInfo(arquivo).suffix().isEmpty())
        arquivo += QStringLiteral(".txt");
    int semCST = 0;
    int semDocumento = 0;
    try {
        TParametrosSintegra p;
        p.Empresa = Sistema->Empresa();
        p.Inicio = inicio;
        p.Fim = fim;
        p.Convenio = QString::number(ComboBox1->currentIndex() + 1);
        p.Natureza = QString::number(ComboBox2->currentIndex() + 1);
        p.Finalidade = ComboBox3->currentText().left(1);
        p.Inventario = CheckBox1->isChecked();
        p.DataInventario = DateEditInventario->date();
        GravarArquivoSintegra(arquivo, GerarLinhasSintegra(p, &semCST));
        semDocumento = VendasSemDocumentoFiscal(p);
    } catch (const std::exception& e) {
        erro(QStringLiteral("Erro ao gerar arquivo do sintegra!\rErro: ") + TextoDaExcecao(e));
        return;
    }
    QString texto = QStringLiteral("Geração concluída");
    if (semCST > 0)
        texto += QStringLiteral("\r%1 item(ns) de notas próprias sem CST no registro 54 "
                                "(itens antigos sem o XML da nota).")
                     .arg(semCST);
    // receipts of the counter without a fiscal document (and NFC-e not yet authorised) are no
    // record of the file: the person is told, or a month of such sales looks lost
    if (semDocumento > 0)
        texto += QStringLiteral("\r%1 venda(s) do período sem documento fiscal autorizado (cupons não fiscais ou NFC-e "
                                "ainda não autorizadas) não entram no arquivo.")
                     .arg(semDocumento);
    CaixaInformacao(texto);
}

// The row takes the figures the document states, never its own: the entry form computed them
// before the note's freight was shared over its lines, and with the CFOP it was given, not the
// one the line's substitution takes.
void GravarTributacaoItensVenda(TCrvConexao& c, int venda, const TNFe& nfe, bool aliquotasPisCofins)
{
    // each line is written once: a line's update runs its table's guards, which cost more than the statement
    const QString sql = QStringLiteral("UPDATE VENDAS_ITENS SET IDCSTCSOSN = :CST, BICMS_ST = :BST, VICMS_ST = :VST, VLR_ICMSST = :STFCP, "
                                       "ICMS = :AICMS, BASE_ICMS = :BC, VLR_ICMS = :VICMS, BASE_IPI = :BIPI, VLR_IPI = :VIPI, "
                                       "BASE_PIS_ICMS = :BPIS, VPIS = :VPIS, BASE_COFINS_ICMS = :BCOF, VCOFINS = :VCOF, "
                                       "VLR_FRETE = :FRETE, VLR_SEGURO = :SEGURO, VLR_OUTROS = :OUTROS, CFOP = COALESCE(NULLIF(:CFOP, ''), CFOP)") +
                        (aliquotasPisCofins ? QStringLiteral(", PPIS = :PPIS, PCOFINS = :PCOF") : QString()) +
                        QStringLiteral(" WHERE CODIGO = :V AND ITEM = :N");
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const TDetCollectionItem& det = nfe.Det.Items(i);
        const GeraSintegra::TTributacaoItem t = GeraSintegra::TributacaoDoItem(nfe, i);
        const TICMS& icms = det.Imposto.ICMS;
        // the substitution charged on the line (none where it was retained before)
        const Currency st = icms.vICMSST;
        // a return gives the IPI back: the line's IPI is the one it returns
        const Currency ipi = det.vIPIDevol > Currency() ? det.vIPIDevol : det.Imposto.IPI.vIPI;
        QVariantHash p{{QStringLiteral("CST"), t.CST},
                       {QStringLiteral("BST"), ValorParametro(t.BaseST)},
                       {QStringLiteral("VST"), ValorParametro(st)},
                       {QStringLiteral("STFCP"), ValorParametro(st + icms.vFCPST)},
                       {QStringLiteral("AICMS"), ValorParametro(icms.pICMS)},
                       {QStringLiteral("BC"), ValorParametro(icms.vBC)},
                       {QStringLiteral("VICMS"), ValorParametro(icms.vICMS)},
                       {QStringLiteral("BIPI"), ValorParametro(det.Imposto.IPI.vBC)},
                       {QStringLiteral("VIPI"), ValorParametro(ipi)},
                       {QStringLiteral("BPIS"), ValorParametro(det.Imposto.PIS.vBC)},
                       {QStringLiteral("VPIS"), ValorParametro(det.Imposto.PIS.vPIS)},
                       {QStringLiteral("BCOF"), ValorParametro(det.Imposto.COFINS.vBC)},
                       {QStringLiteral("VCOF"), ValorParametro(det.Imposto.COFINS.vCOFINS)},
                       {QStringLiteral("FRETE"), ValorParametro(det.Prod.vFrete)},
                       {QStringLiteral("SEGURO"), ValorParametro(det.Prod.vSeg)},
                       {QStringLiteral("OUTROS"), ValorParametro(det.Prod.vOutro)},
                       {QStringLiteral("CFOP"), det.Prod.CFOP.trimmed()},
                       {QStringLiteral("V"), venda},
                             {QStringLiteral("N"), det.Prod.nItem}};
        if (aliquotasPisCofins) {
            p.insert(QStringLiteral("PPIS"), ValorParametro(det.Imposto.PIS.pPIS));
            p.insert(QStringLiteral("PCOF"), ValorParametro(det.Imposto.COFINS.pCOFINS));
        }
        c.ExecSQL(sql, p);
    }
}

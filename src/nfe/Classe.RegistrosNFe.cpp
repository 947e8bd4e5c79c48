/*
 * Fills carrier, supplier and product records from their register rows, and tax-rate records
 * through the IBPT lookup. A party lookup opens a query by document digits or by code, takes the
 * first row, copies the common address block and then sets the record's own code and document
 * number. Product lookups share one query builder, tied to the current company, and one fill step
 * that ends by fetching the IBPT rates for the product just read. Party queries carry no company
 * condition. No state is kept between calls beyond the record being filled.
 */
#include "Classe.RegistrosNFe.h"

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"

#include <functional>

namespace {

// 99.999.999/9999-99 for 14 digits, 999.999.999-99 for 11; other lengths stay bare digits.
QString MascararDocumento(const QString& texto)
{
    // The formatter's empty text or "0" counts as no mask, and the bare digits are returned in its
    // place.
    const QString digitos = SomenteNumeros(texto);
    const QString mascarado = FormatarCPFCNPJ(digitos);
    return mascarado.isEmpty() || mascarado == u"0" ? digitos : mascarado;
}

int CepInteiro(const QString& texto)
{
    // Nine digits at most keep the value within an int, since 999999999 is below 2147483647.
    // "01310-100" becomes 1310100: the leading zero is lost, so a reader must pad to eight digits
    // to show it.
    const QString d = SomenteNumeros(texto).left(9);
    return d.isEmpty() ? 0 : d.toInt();
}

QString Texto(const TCrvQuery& q, const char* campo) { return q.FieldByName(QString::fromLatin1(campo)).AsString(); }
int InteiroDoCampo(const TCrvQuery& q, const char* campo) { return q.FieldByName(QString::fromLatin1(campo)).AsInteger(); }
Currency ValorDoCampo(const TCrvQuery& q, const char* campo) { return q.FieldByName(QString::fromLatin1(campo)).AsCurrency(); }

// The stored punctuation of CPF_CNPJ is ignored so "12.345.678/0001-95" and "12345678000195" meet.
TQueryPtr AbrirPorDocumento(const QString& tabela, const QString& digitos)
{
    // The table name goes in as text because SQL cannot bind an identifier; it comes from the two
    // constants below. The digits are bound, and the caller must have stripped them of
    // punctuation, as the column side is stripped here.
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral(" SELECT * FROM %1 WHERE replace(replace(replace(cpf_cnpj, '.', ''), '/', ''), '-', '' )"
                             "=:CNPJ ")
                  .arg(tabela));
    q->ParamByName(QStringLiteral("CNPJ")).SetAsString(digitos);
    q->Open();
    return q;
}

TQueryPtr AbrirPorCodigo(const QString& tabela, int codigo)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT * FROM %1 WHERE CODIGO=:CODIGO").arg(tabela));
    q->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    q->Open();
    return q;
}

// The address block both registers share.
void PreencherEndereco(TParteNFe& r, const TCrvQuery& q)
{
    r.xNome = Texto(q, "NOME");
    r.xLgr = Texto(q, "END_ENDERECO");
    r.nro = Texto(q, "END_NUMERO");
    r.xCpl = Texto(q, "END_COMPLEMENTO");
    r.xBairro = Texto(q, "END_BAIRRO");
    r.cMun = InteiroDoCampo(q, "END_IDCIDADE");
    r.xMun = Texto(q, "END_CIDADE");
    r.cUF = InteiroDoCampo(q, "END_IDUF");
    r.UF = Texto(q, "END_UF");
    r.CEP = CepInteiro(Texto(q, "END_CEP"));
    r.fone = Texto(q, "FONE");
    r.IE = Texto(q, "RG_IE");
    r.email = Texto(q, "EMAIL");
    // The register rows supply no country, so Brazil is fixed here. CNPJCPF is left to the caller,
    // since some lookups mask the number they were given and others start from the stored one.
    r.cPais = 1058;
    r.xPais = QStringLiteral("BRASIL");
    r.idEstrangeiro.clear();
}

const QString kFornecedores = QStringLiteral("CAD_FORNECEDOR");
const QString kTransportadoras = QStringLiteral("CAD_TRANSPORTADORA");

// Products of the current company only: the stock procedure updates by company, so a product
// of another one would silently get no stock.
TQueryPtr AbrirProduto(const QString& filtro, const std::function<void(TCrvQuery&)>& parametros)
{
    TQueryPtr q = CriarQuery();
    // The filter is appended to the SQL as it stands, so it must hold placeholders and not values.
    q->SetSQL(QStringLiteral("SELECT * FROM CAD_PRODUTOS WHERE EMPRESA=:EMPRESA AND ") + filtro);
    q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    // The callback must bind every placeholder its filter brought, before the query opens. It runs
    // before this function returns, which lets the callers' lambdas capture their arguments by
    // reference.
    parametros(*q);
    q->Open();
    return q;
}

// Columns an older register may lack read as not given.
int InteiroOpcional(const TCrvQuery& q, const char* campo)
{
    const TCrvField* f = q.FindField(QString::fromLatin1(campo));
    return f ? f->AsInteger() : 0;
}

void PreencherProduto(TProduto& p, const TCrvQuery& q)
{
    // Fields with no column below, such as xPed, cBenef and the entry CFOPs, end at their defaults
    // instead of keeping those of an earlier product.
    p.Limpar();
    p.IDProduto = InteiroDoCampo(q, "CODIGO");
    p.CodProprio = Texto(q, "REFERENCIA");
    p.IDFornec = InteiroDoCampo(q, "FORNECEDOR");
    p.CodPropFornec = Texto(q, "CODIGO_FABRICANTE");
    p.Descricao = Texto(q, "DESCRICAO");
    p.Unidade = Texto(q, "UNIDADE");
    p.EXTIPI = Texto(q, "EXTIPI");
    p.GTIN = Texto(q, "CODIGO_BARRA");
    p.VlrCusto = ValorDoCampo(q, "PRC_CUSTO");
    p.VlrVenda = ValorDoCampo(q, "PRC_VENDA");
    p.NCM = Texto(q, "ID_NCM");
    p.CEST = Texto(q, "ID_CEST");
    p.Origem = InteiroDoCampo(q, "ID_CST_ORIGEM");
    p.CST_ICSM = InteiroDoCampo(q, "ID_CST_ICMS");
    p.CSOSN = InteiroDoCampo(q, "ID_CSOSN_ICMS");
    p.ANP = Texto(q, "ID_ANP");
    p.IndEscala = Texto(q, "INDESCALA");
    p.CST_IPI = InteiroDoCampo(q, "ID_CST_IPI");
    p.CST_PIS = InteiroDoCampo(q, "ID_CST_PIS");
    p.CST_COFINS = InteiroDoCampo(q, "ID_CST_COFINS");
    p.ALIQ_ICMS = ValorDoCampo(q, "ALIQ_ICMS");
    p.ALIQ_IPI = ValorDoCampo(q, "ALIQ_IPI");
    p.ALIQ_PIS = ValorDoCampo(q, "ALIQ_PIS");
    p.ALIQ_COFINS = ValorDoCampo(q, "ALIQ_COFINS");
    p.MG_LUCRO = ValorDoCampo(q, "MG_LUCRO");
    p.PRC_VENDA = ValorDoCampo(q, "PRC_VENDA");
    p.QtdFracao = ValorDoCampo(q, "QTD_FRACAO");
    p.CFOPSaiInt = InteiroDoCampo(q, "CFOP_DENTRO_ESTADO");
    p.CFOPSaiExt = InteiroDoCampo(q, "CFOP_FORA_ESTADO");
    p.CFOPSaiExtNaoContr = InteiroOpcional(q, "CFOP_FORA_NAO_CONT");
    p.CFOPExterior = InteiroOpcional(q, "CFOP_EXPORTACAO");
    // Runs last because it needs the NCM, EXTIPI and origin read above. With no rate row the rates
    // stay at the defaults Limpar gave them.
    p.IBPT.GetIBPT(p.NCM, p.EXTIPI, p.Origem);
}

} // namespace

void TTransporta::GetByCNPJ(const QString& sCNPJ)
{
    if (sCNPJ.isEmpty())
        return;
    TQueryPtr q = AbrirPorDocumento(kTransportadoras, SomenteNumeros(sCNPJ));
    if (q->IsEmpty())
        return;
    // This also drops qVol and pesoL, which no register column refills.
    Limpar();
    IDTransp = InteiroDoCampo(*q, "CODIGO");
    PreencherEndereco(*this, *q);
    CNPJCPF = MascararDocumento(sCNPJ);
}

void TTransporta::GetByID(int aIDCliente)
{
    if (aIDCliente == 0)
        return;
    TQueryPtr q = AbrirPorCodigo(kTransportadoras, aIDCliente);
    if (q->IsEmpty())
        return;
    Limpar();
    IDTransp = InteiroDoCampo(*q, "CODIGO");
    PreencherEndereco(*this, *q);
    CNPJCPF = Texto(*q, "CPF_CNPJ");
}

void TFornecedorRecord::GetByCNPJ(const QString& sCNPJ)
{
    if (sCNPJ.isEmpty())
        return;
    // The nested Transporta is emptied too and is not refilled here; the caller loads the carrier
    // afterwards.
    Limpar();
    TQueryPtr q = AbrirPorDocumento(kFornecedores, SomenteNumeros(sCNPJ));
    if (q->IsEmpty())
        return;
    IDFornec = InteiroDoCampo(*q, "CODIGO");
    PreencherEndereco(*this, *q);
    CNPJCPF = MascararDocumento(sCNPJ);
}

void TFornecedorRecord::GetByID(int aIDFornecedor)
{
    if (aIDFornecedor == 0)
        return;
    Limpar();
    TQueryPtr q = AbrirPorCodigo(kFornecedores, aIDFornecedor);
    if (q->IsEmpty())
        return;
    IDFornec = InteiroDoCampo(*q, "CODIGO");
    PreencherEndereco(*this, *q);
    CNPJCPF = MascararDocumento(Texto(*q, "CPF_CNPJ"));
}

void TIBPT::GetIBPT(const QString& aNCM, const QString& aExTipi, int aOrigem)
{
    // The lookup fills a temporary record, so a failure halfway cannot leave this one with mixed
    // rates. Exceptions other than EIBPTExcecao go on to the caller.
    TIBPTRecord lido;
    try {
        lido.GetIBPT(aNCM, aExTipi, aOrigem);
    } catch (const EIBPTExcecao&) {
        return; // no row: the record stays as it was
    }
    NCM = lido.NCM;
    EXTIPI = lido.EXTIPI;
    ALiquotaFederal = lido.ALiquotaFederal;
    AliquotaEstadual = lido.AliquotaEstadual;
    AliquotaMunicipal = lido.AliquotaMunicipal;
}

bool TProduto::GetByCodFornecedor(int aIDFornecedor, const QString& aCodPropFornec)
{
    if (aIDFornecedor == 0)
        return false;
    TQueryPtr q = AbrirProduto(QStringLiteral("FORNECEDOR=:FORNECEDOR AND CODIGO_FABRICANTE=:CODIGO_FABRICANTE"),
                               [&](TCrvQuery& c) {
                                   c.ParamByName(QStringLiteral("FORNECEDOR")).SetAsInteger(aIDFornecedor);
                                   c.ParamByName(QStringLiteral("CODIGO_FABRICANTE")).SetAsString(aCodPropFornec);
                               });
    if (q->IsEmpty())
        return false;
    // If several products share the supplier's code, the row the query delivers first is used, as
    // no order is asked for.
    PreencherProduto(*this, *q);
    return true;
}

bool TProduto::GetIDProduto(int aIDProduto)
{
    if (aIDProduto == 0)
        return false;
    TQueryPtr q = AbrirProduto(QStringLiteral("CODIGO=:CODIGO"), [&](TCrvQuery& c) {
        c.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(aIDProduto);
    });
    if (q->IsEmpty())
        return false;
    PreencherProduto(*this, *q);
    return true;
}

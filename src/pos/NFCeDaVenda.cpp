#include "NFCeDaVenda.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <cmath>

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "Classe.ClienteRecord.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CrvDFeUtil.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "CrvValidador.h"
#include "NFeCalculos.h"
#include "NFeDaVenda.h"
#include "TributosDoBalcao.h"
#include "TributosItem.h"
#include "uSintegra.h"
#include "pcnConversao.h"
#include "pcnNFe.h"
#include "TextosPDV.h"

namespace {

Currency ABNT(Currency v, int casas = 2) { return RoundABNT(v, casas); }

int Inteiro(const QString& texto, int seNaoNumero = 0)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : seNaoNumero;
}

QString Campo(TCrvQuery& q, const char* nome) { return q.FieldByName(P(nome)).AsString(); }
Currency Valor(TCrvQuery& q, const char* nome) { return q.FieldByName(P(nome)).AsCurrency(); }

[[noreturn]] void Desconhecida(const QString& grupo, const QString& codigo)
{
    throw ECrvException(QStringLiteral("Situação tributária%1 \"%2\" desconhecida.").arg(grupo, codigo));
}

QString DoisDigitos(int codigo) { return QStringLiteral("%1").arg(codigo, 2, 10, QLatin1Char('0')); }

void PreencherIde(TNFe& nfe, int numero, TCrvQuery& venda, const TContextoNFCe& contexto)
{
    const TParametros& p = *Parametros;
    TIde& ide = nfe.Ide;
    ide.natOp = P("VENDA CONSUMIDOR");
    ide.modelo = 65;
    const int serie = Inteiro(Campo(venda, "SERIE"));
    ide.serie = serie > 0 ? serie : (Inteiro(p.NFE.NFCeSerie) > 0 ? Inteiro(p.NFE.NFCeSerie) : 1);
    ide.nNF = numero;
    ide.cNF = GerarCodigoNumerico(numero, 8);
    // the shop's state's clock and offset, whatever zone the terminal keeps
    const TDataHoraFuso agora = DataHoraNaUF(p.Empresa.UF);
    ide.dEmi = agora;
    ide.dSaiEnt = agora;
    ide.hSaiEnt = agora.Valor - std::floor(agora.Valor);
    ide.tpNF = tnSaida;
    ide.verProc = P("Caravo");
    ide.cUF = UFToCodigoUF(p.Empresa.UF);
    ide.cMunFG = p.Empresa.IDCidade;
    ide.finNFe = fnNormal;
    ide.tpImp = tiNFCe;
    ide.indFinal = cfConsumidorFinal;
    ide.indPres = pcPresencial;
    ide.tpAmb = static_cast<TpcnTipoAmbiente>(p.NFE.AmbienteDocumento());
    ide.tpEmis = teNormal;
    if (contexto.Contingencia) {
        ide.tpEmis = teOffLine;
        ide.dhCont = agora;
        ide.xJust = P("ERRO ACESSO WEBSERVICE");
    }
    nfe.Transp.modFrete = mfSemFrete;
}

void PreencherEmitente(TNFe& nfe)
{
    const TParametrosEmpresa& e = Parametros->Empresa;
    TEmit& emitente = nfe.Emit;
    emitente.CNPJCPF = SomenteNumeros(e.CNPJ);
    PreencherNomeEEnderecoEmitente(emitente, e);
    TenderEmit& end = emitente.EnderEmit;
    end.fone = SomenteNumeros(e.Fone);
    end.cPais = 1058;
    end.xPais = P("BRASIL");
    bool ok = false;
    emitente.CRT = StrToCRT(ok, QString::number(e.REGIME_TRIB));
    if (e.IDContabilidade > 0) {
        const QString contador = SomenteNumeros(BuscarCNPJContador(e.IDContabilidade));
        if (!contador.isEmpty())
            nfe.autXML.New().CNPJCPF = contador;
    }
}

void PreencherDestinatario(TNFe& nfe, const TClienteRecord& c)
{
    TDest& dest = nfe.Dest;
    dest.CNPJCPF = SomenteNumeros(c.Documento);
    dest.xNome = c.Nome.left(60);
    TEnderDest& end = dest.EnderDest;
    end.fone = SomenteNumeros(c.Fone);
    end.xLgr = c.Endereco;
    end.nro = c.Numero;
    end.xCpl = c.Complemento;
    end.xBairro = c.Bairro;
    end.xMun = c.Cidade;
    end.cMun = c.IDCidade;
    end.UF = c.UF;
    end.CEP = c.CEP;
    end.cPais = c.IDPais;
    end.xPais = c.Pais;
    dest.indIEDest = inNaoContribuinte;
}

struct Somas
{
    Currency vTotTrib;
    TTributosNFCe tributos;
};

// What the document takes from the register of the sale's products, read for all its lines at once
// (two statements per document, not two per line).
struct CadastroDosItens
{
    QHash<int, QHash<QString, QString>> campos; // by product code, then column
    QHash<int, QString> gtin;

    // from the registers read for the lines' taxes (TProdutosDasLinhas): the company's products only
    CadastroDosItens(TCrvQuery& itens, TProdutosDasLinhas& registros)
    {
        static const char* const kColunas[] = {"ID_CST_PIS", "ID_CST_COFINS", "ID_CST_ORIGEM", "ID_CST_ICMS",
                                               "ID_CSOSN_ICMS", "INDESCALA", "ID_ANP", "DESCANP"};
        QList<int> codigos;
        for (itens.First(); !itens.Eof(); itens.Next()) {
            const int c = Inteiro(Campo(itens, "ID_PRODUTO"));
            if (!codigos.contains(c))
                codigos.append(c);
        }
        for (int c : std::as_const(codigos)) {
            const TCrvQuery* q = registros.Codigo(c);
            if (!q || q->FieldByName(P("EMPRESA")).AsInteger() != Sistema->Empresa())
                continue;
            QHash<QString, QString>& p = campos[c];
            for (const char* coluna : kColunas)
                p.insert(P(coluna), q->FieldByName(P(coluna)).AsString().trimmed());
        }
        gtin = GTINDosProdutos(codigos);
    }
};

// What the sale as a whole adds or takes off, spread over its lines by product value as the NF-e
// spreads its freight (no line's share below zero).
QList<Currency> Repartir(Currency total, const QList<Currency>& pesos)
{
    Currency base;
    for (Currency p : pesos)
        base += p;
    if (total <= Currency() || base <= Currency())
        return QList<Currency>(pesos.size());
    return RatearPorValor(total, pesos);
}

// A line's tax inputs: the product's settings, the line's discount as recorded (a value, to the
// cent) and its shares of the sale's surcharge and discount; no IPI (the consumer's document states
// none).
TItemTributos EntradaDaLinha(TCrvQuery& item, TProdutosDasLinhas& registros, Currency outro, Currency descontoVenda)
{
    TItemTributos entrada = ItemDaLinha(item, registros.Codigo(item.FieldByName(P("ID_PRODUTO")).AsInteger()));
    entrada.PercentualDesconto = Currency();
    entrada.ValorDesconto = Valor(item, "VLR_DESCONTO");
    entrada.DescontoRateado = descontoVenda;
    entrada.Outros = outro;
    entrada.AliqIPI = Currency();
    return entrada;
}

// The surcharge `acrescimo`, and the sale's discount beyond its lines' own, spread over the lines.
struct Rateios
{
    QList<Currency> outros, descontos;
};
Rateios RatearVenda(TCrvQuery& venda, TCrvQuery& itens, Currency acrescimo)
{
    QList<Currency> valores;
    Currency descontosDasLinhas;
    for (itens.First(); !itens.Eof(); itens.Next()) {
        valores.append(ValorDoProduto(Valor(itens, "QUANTIDADE"), Valor(itens, "VLR_UNIT")));
        descontosDasLinhas += ABNT(Valor(itens, "VLR_DESCONTO"));
    }
    return {Repartir(ABNT(acrescimo), valores), Repartir(ABNT(Valor(venda, "VLR_DESCONTO")) - descontosDasLinhas, valores)};
}

// The registers of the lines' products, read together (the walk leaves the lines on their last row).
TProdutosDasLinhas RegistrosDasLinhas(TCrvQuery& itens)
{
    QList<int> codigos;
    for (itens.First(); !itens.Eof(); itens.Next())
        codigos.append(itens.FieldByName(P("ID_PRODUTO")).AsInteger());
    return TProdutosDasLinhas::PorCodigos(codigos);
}

// A line's figures come from the one tax calculation, fed with the product's settings, the line's
// discount as recorded (a value, to the cent) and its shares of the sale's surcharge and discount.
void PreencherItem(TNFe& nfe, TCrvQuery& item, const CadastroDosItens& cadastro, TProdutosDasLinhas& registros,
                   const TOperacaoTributos& op, Currency outro, Currency descontoVenda, Somas& s)
{
    const QString produto = Campo(item, "ID_PRODUTO").trimmed();
    const QHash<QString, QString> doCadastro = cadastro.campos.value(Inteiro(produto));
    const auto doProduto = [&](const char* c) { return doCadastro.value(P(c)); };
    TDetCollectionItem& det = nfe.Det.New();
    TProd& prod = det.Prod;
    prod.nItem = Inteiro(Campo(item, "ITEM"));
    prod.cProd = produto;
    prod.xProd = Campo(item, "DESCRICAO");
    prod.NCM = SomenteNumeros(Campo(item, "NCM"));
    prod.CFOP = Campo(item, "CFOP").trimmed();
    prod.CEST.clear();
    prod.uCom = prod.uTrib = Campo(item, "UND");
    const Currency q = Valor(item, "QUANTIDADE");
    const Currency u = Valor(item, "VLR_UNIT");
    prod.qCom = prod.qTrib = q;
    prod.vUnCom = prod.vUnTrib = u.ToDouble();
    prod.IndTot = itSomaTotalNFe;

    const TItemTributos entrada = EntradaDaLinha(item, registros, outro, descontoVenda);
    const TTributosItem figuras = CalcularTributosItem(entrada, op);

    const Currency federal = ABNT(Valor(item, "IN_VL_FEDERAL")), estadual = ABNT(Valor(item, "IN_VL_ESTADUAL"));
    det.Imposto.vTotTrib = federal + estadual;
    s.tributos.Federal += federal;
    s.tributos.Estadual += estadual;

    bool ok = false;
    TICMS& icms = det.Imposto.ICMS;
    icms.orig = StrToOrigemMercadoria(ok, QString::number(Inteiro(doProduto("ID_CST_ORIGEM"))));
    // only a simples nacional company (CRT 1) states CSOSN; over the sublimit (CRT 2) the CST table
    if (Parametros->Empresa.REGIME_TRIB != 1) {
        const QString cst = DoisDigitos(Inteiro(doProduto("ID_CST_ICMS")));
        icms.CST = StrToCSTIcms(ok, cst);
        if (!ok)
            Desconhecida(QString(), cst);
        if (icms.CST == cst10 || icms.CST == cst30 || icms.CST == cst60 || icms.CST == cst70 || icms.CST == cst90)
            prod.CEST = SomenteNumeros(Campo(item, "CEST"));
    } else {
        const QString csosn = QString::number(Inteiro(doProduto("ID_CSOSN_ICMS")));
        icms.CSOSN = StrToCSOSNIcms(ok, csosn);
        if (!ok)
            Desconhecida(P(" no simples nacional"), csosn);
        if (csosn == u"201" || csosn == u"202" || csosn == u"203" || csosn == u"500" || csosn == u"900")
            prod.CEST = SomenteNumeros(Campo(item, "CEST"));
    }
    // a shop in the simple national states no PIS nor COFINS, whatever codes the product kept
    int codigoPis = Inteiro(doProduto("ID_CST_PIS")), codigoCofins = Inteiro(doProduto("ID_CST_COFINS")), semIpi = 0;
    CodigosDoSimples(Parametros->Empresa.REGIME_TRIB, codigoPis, codigoCofins, semIpi);
    const QString cstPis = DoisDigitos(codigoPis);
    TPIS& pis = det.Imposto.PIS;
    pis.CST = StrToCstPis(ok, cstPis);
    if (!ok)
        Desconhecida(P(" do PIS"), cstPis);
    const QString cstCofins = DoisDigitos(codigoCofins);
    TCOFINS& cofins = det.Imposto.COFINS;
    cofins.CST = StrToCstCofins(ok, cstCofins);
    if (!ok)
        Desconhecida(P(" do COFINS"), cstCofins);
    AplicarTributos(det, figuras);
    // the consumer bears no ST, no credit, no deferral nor suspension (its reduced base read above)
    SituacaoAoConsumidor(icms, Parametros->Empresa.REGIME_TRIB, op.Contribuinte);
    // a fuel (the product has its ANP code, the gas at the counter too) states its group, and the
    // line its CFOP by the goods: ST retained before (5405), fuel to a consumer (5656)
    const int anp = Inteiro(doProduto("ID_ANP"));
    if (const int cfop = prod.CFOP.toInt(); cfop > 0) {
        const int daLinha = CFOPDaLinha(cfop, SubstituicaoDaLinha(entrada, op, figuras), op, anp > 0);
        // the NFC-e's list of CFOPs has 5.656 alone for fuel to a consumer (NT 2015.002, rejection 725)
        prod.CFOP = QString::number(daLinha == 5653 ? 5656 : daLinha);
    }

    prod.indEscala = StrToIndEscala(ok, doProduto("INDESCALA"));
    if (prod.indEscala == ieNaoRelevante)
        prod.CNPJFab = SomenteNumeros(BuscarCNPJFornecedorProduto(produto));
    if (anp > 0) {
        prod.comb.cProdANP = anp;
        prod.comb.descANP = doProduto("DESCANP");
        prod.comb.UFcons = Parametros->Empresa.UF;
        PercentuaisDoGLP(prod.comb, Inteiro(produto));
    }
    const QString gtin = cadastro.gtin.value(Inteiro(produto));
    prod.cEAN = prod.cEANTrib = gtin.isEmpty() ? P("SEM GTIN") : gtin;

    s.vTotTrib += det.Imposto.vTotTrib;
}

TpagCollectionItem& Pagamento(TNFe& nfe, TpcnFormaPagamento forma, Currency valor, TpcnIndicadorPagamento ind)
{
    TpagCollectionItem& pag = nfe.pag.New();
    pag.tPag = forma;
    pag.vPag = valor;
    pag.indPag = ind;
    return pag;
}

void PreencherPagamentos(TNFe& nfe, TCrvQuery& venda, int codigo)
{
    const Currency troco = ABNT(Valor(venda, "TROCO"));
    const Currency dinheiro = Valor(venda, "VALORDINHEIRO");
    if (dinheiro > Currency())
        Pagamento(nfe, fpDinheiro, dinheiro + (troco > Currency() ? troco : Currency()), ipVista);
    if (Valor(venda, "VLR_PIX") > Currency())
        Pagamento(nfe, fpPagamentoInstantaneo, Valor(venda, "VLR_PIX"), ipVista);
    const Currency prazo = SomarRecebimentosVenda(codigo, P("CREDITOLOJA"));
    if (prazo > Currency())
        Pagamento(nfe, fpCreditoLoja, prazo, ipPrazo);
    const Currency cheque = SomarRecebimentosVenda(codigo, P("CHEQUE"));
    if (cheque > Currency())
        Pagamento(nfe, fpCheque, cheque, ipPrazo);
    TQueryPtr c = CriarQuery();
    c->SetSQL(P("SELECT ESPECIE, CARTAO_CNPJ, CARTAO_NSU, COUNT(*) AS PARCELAS, CARTAO_BANDEIRA, FORMA_PAGTO, SUM(VALOR) AS TOTAL "
                "FROM FIN_CARTAO WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA AND ESPECIE IN ('CARTAO DEBITO', 'CARTAO CREDITO') "
                "AND QUITADO<>'SIM' GROUP BY ESPECIE, CARTAO_CNPJ, CARTAO_NSU, CARTAO_BANDEIRA, FORMA_PAGTO"));
    c->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    c->ParamByName(P("IDVENDA")).SetAsInteger(codigo);
    c->Open();
    for (c->First(); !c->Eof(); c->Next()) {
        const bool credito = c->FieldByName(P("ESPECIE")).AsString().trimmed() == u"CARTAO CREDITO";
        // a card paid in instalments is paid over time (indPag 1: "pagamento a prazo", MOC 7.0 field
        // YA01b, NT 2016.002); one instalment, or debit, on sight
        const bool parcelado = credito && c->FieldByName(P("PARCELAS")).AsInteger() > 1;
        TpagCollectionItem& pag = Pagamento(nfe, credito ? fpCartaoCredito : fpCartaoDebito,
                                            c->FieldByName(P("TOTAL")).AsCurrency(), parcelado ? ipPrazo : ipVista);
        pag.tpIntegra = tiPagNaoIntegrado;
        pag.CNPJ = SomenteNumeros(c->FieldByName(P("CARTAO_CNPJ")).AsString());
        pag.tBand = static_cast<TpcnBandeiraCartao>(Inteiro(c->FieldByName(P("CARTAO_BANDEIRA")).AsString()));
        pag.cAut = c->FieldByName(P("CARTAO_NSU")).AsString().trimmed();
    }
    nfe.pag.vTroco = troco > Currency() ? troco : Currency();
}

} // namespace

TTributosNFCe PreencherNFCeDaVenda(TNFe& nfe, int numero, TCrvQuery& venda, TCrvQuery& itens, const TClienteRecord& cliente,
                                   const TContextoNFCe& contexto)
{
    PreencherResponsavelTecnico(nfe, contexto.DefinirCSRT);

    PreencherIde(nfe, numero, venda, contexto);
    PreencherEmitente(nfe);
    PreencherDestinatario(nfe, cliente);

    const Rateios rateios = RatearVenda(venda, itens, Valor(venda, "VALORACRESCIMO"));
    const TOperacaoTributos op = OperacaoDoBalcao();
    Somas s;
    TProdutosDasLinhas lidos;
    TProdutosDasLinhas& registros = contexto.Registros ? *contexto.Registros : (lidos = RegistrosDasLinhas(itens));
    const CadastroDosItens cadastro(itens, registros);
    qsizetype n = 0;
    for (itens.First(); !itens.Eof(); itens.Next(), ++n)
        PreencherItem(nfe, itens, cadastro, registros, op, rateios.outros.value(n), rateios.descontos.value(n), s);

    // the totals are the sums of what the lines state
    TICMSTot& t = nfe.Total.ICMSTot;
    TotalizarItens(nfe.Det, t);
    t.vTotTrib = s.vTotTrib;
    PreencherPagamentos(nfe, venda, Inteiro(Campo(venda, "CODIGO")));
    // a shop in the simple national states so on every document it issues (Res. CGSN 140/2018 art.
    // 59 §4º I and II; LC 123/2006); the credit text never: the credit is a buyer's who resells or
    // industrialises (LC 123/2006 art. 23 §1º), and the NFC-e is a sale to a final consumer only
    // (indFinal 1, rejection 716), whose CSOSN 101 the line states as 102 (rejection 383). Without
    // accents, as the document is written, so the receipt printed at the sale and its reprint from
    // the file say the same.
    nfe.InfAdic.infCpl =
        RemoverAcentos(TextosDoSimples(Parametros->Empresa.REGIME_TRIB, Currency(), Currency()).join(QLatin1Char(' ')));
    nfe.InfAdic.infAdFisco.clear();
    return s.tributos;
}

TTributosNFCe TributosDoDocumento(const TNFe& nfe, int codigo)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(P("SELECT ITEM, IN_VL_FEDERAL, IN_VL_ESTADUAL FROM VENDAS_ITENS WHERE CODIGO=:CODIGO"));
    q->ParamByName(P("CODIGO")).SetAsInteger(codigo);
    q->Open();
    QHash<int, std::pair<Currency, Currency>> linhas;
    for (; !q->Eof(); q->Next())
        linhas.insert(q->Fields(0).AsInteger(), {ABNT(q->Fields(1).AsCurrency()), ABNT(q->Fields(2).AsCurrency())});
    TTributosNFCe t;
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const auto& det = nfe.Det.Items(i);
        const auto linha = linhas.find(det.Prod.nItem);
        if (linha == linhas.end() || linha->first + linha->second != det.Imposto.vTotTrib)
            return {};
        t.Federal += linha->first;
        t.Estadual += linha->second;
    }
    return t;
}

void GravarTributosDaNFCe(TCrvConexao& c, int venda, const TNFe& nfe)
{
    GravarTributacaoItensVenda(c, venda, nfe, true);
    const TICMSTot& t = nfe.Total.ICMSTot;
    c.ExecSQL(P("UPDATE VENDAS SET ICMS_VALOR = :ICMS, VLR_PIS = :PIS, VLR_COFINS = :COFINS WHERE CODIGO = :V"),
              {{P("ICMS"), ValorParametro(t.vICMS)},
               {P("PIS"), ValorParametro(t.vPIS)},
               {P("COFINS"), ValorParametro(t.vCOFINS)},
               {P("V"), venda}});
}

Currency SubstituicaoDaVendaNFCe(int codigo, Currency acrescimo)
{
    TQueryPtr venda = AbrirQuery(P("SELECT VLR_DESCONTO, TIPO_NF FROM VENDAS WHERE CODIGO = :C"), {{P("C"), codigo}});
    // a receipt or any sale without an NFC-e states no substitution, so none is charged
    if (venda->IsEmpty() || venda->FieldByName(P("TIPO_NF")).AsString().trimmed() != u"NFCE")
        return {};
    TQueryPtr itens = AbrirQuery(P("SELECT * FROM VENDAS_ITENS WHERE CODIGO = :C ORDER BY ITEM, STATUS"), {{P("C"), codigo}});
    const Rateios rateios = RatearVenda(*venda, *itens, acrescimo);
    const TOperacaoTributos op = OperacaoDoBalcao();
    TProdutosDasLinhas registros = RegistrosDasLinhas(*itens);
    Currency st;
    qsizetype n = 0;
    for (itens->First(); !itens->Eof(); itens->Next(), ++n) {
        const TTributosItem t =
            CalcularTributosItem(EntradaDaLinha(*itens, registros, rateios.outros.value(n), rateios.descontos.value(n)), op);
        st += t.vICMSST + t.vFCPST;
    }
    return st;
}

QString FaltaParaNFCe(int codigo)
{
    TQueryPtr itens = AbrirQuery(P("SELECT * FROM VENDAS_ITENS WHERE CODIGO = :C ORDER BY ITEM"), {{P("C"), codigo}});
    return FaltaParaNFCe(*itens);
}

QString FaltaParaNFCe(TCrvQuery& itens)
{
    TProdutosDasLinhas registros;
    return FaltaParaNFCe(itens, registros);
}

QString FaltaParaNFCe(TCrvQuery& itens, TProdutosDasLinhas& registros)
{
    const TOperacaoTributos op = OperacaoDoBalcao();
    registros = RegistrosDasLinhas(itens);
    for (itens.First(); !itens.Eof(); itens.Next()) {
        const int produto = itens.FieldByName(P("ID_PRODUTO")).AsInteger();
        const QString falta = FaltaNoProduto(ItemDaLinha(itens, registros.Codigo(produto)), op, Inteiro(Campo(itens, "ID_PRODUTO")));
        if (!falta.isEmpty())
            return falta;
    }
    return {};
}

#include "NFeDaVenda.h"

#include <QDateTime>
#include <cmath>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CrvDFeUtil.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "NFeCalculos.h"
#include "CrvUtil.h"
#include "CrvValidador.h"
#include "Currency.h"
#include "pcnConversao.h"
#include "pcnNFe.h"

namespace {

Currency ABNT(Currency v, int casas) { return RoundABNT(v, casas); }

int Inteiro(const QString& texto, int seNaoNumero = 0)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : seNaoNumero;
}

QString Campo(TCrvQuery& q, const char* nome) { return q.FieldByName(QString::fromLatin1(nome)).AsString(); }
Currency Valor(TCrvQuery& q, const char* nome) { return q.FieldByName(QString::fromLatin1(nome)).AsCurrency(); }
int InteiroCampo(TCrvQuery& q, const char* nome) { return Inteiro(Campo(q, nome)); }

TDateTime DataHora(TCrvQuery& q, const char* nome)
{
    const QDateTime v = q.FieldByName(QString::fromLatin1(nome)).AsDateTime();
    return v.isValid() ? ParaTDateTime(v) : TDateTime(0);
}

struct Somas {
    Currency produtos, descontos, baseSimples, icmsSimples, baseST, valorST;
};

void PreencherIde(TNFe& nfe, int numero, TCrvQuery& venda, const TContextoNFeVenda& contexto)
{
    const TParametros& p = *Parametros;
    TIde& ide = nfe.Ide;
    // the whole description: the field's limit is applied at a word
    ide.natOp = NaturezaOperacao(AbrirQuery(QStringLiteral("SELECT DESCRICAO FROM CAD_CFOP WHERE CODIGO = :C"),
                                            {{QStringLiteral("C"), InteiroCampo(venda, "CFOP")}})
                                     ->FieldByName(QStringLiteral("DESCRICAO"))
                                     .AsString());
    ide.modelo = Inteiro(p.NFE.Modelo);
    ide.serie = SerieDoNumeroNFe(Campo(venda, "NFE_CHAVEACESSO"), p.Empresa.CNPJ, ide.modelo, numero, Inteiro(p.NFE.Serie));
    ide.nNF = numero;
    ide.cNF = CodigoNumericoNFe(Campo(venda, "NFE_CHAVEACESSO"), p.Empresa.CNPJ, ide.modelo, ide.serie, numero);
    ide.dEmi = DataHora(venda, "EMISSAO");
    ide.dSaiEnt = DataHora(venda, "DATA_ENTRADASAIDA");
    const TDateTime agora = ParaTDateTime(QDateTime::currentDateTime());
    ide.hSaiEnt = agora - std::floor(agora);
    const QString operacao = Campo(venda, "OPERACAO").trimmed();
    if (operacao == QLatin1String("SAIDA"))
        ide.tpNF = tnSaida;
    else if (operacao == QLatin1String("ENTRADA"))
        ide.tpNF = tnEntrada;
    if (contexto.Contingencia) {
        ide.tpEmis = teContingencia;
        ide.dhCont = agora;
        ide.xJust = QStringLiteral("Problema tecnico com a internet.");
    } else {
        bool ok = false;
        ide.tpEmis = StrToTipoEmissao(ok, p.NFE.FormaEmissao.trimmed());
    }
    ide.tpAmb = static_cast<TpcnTipoAmbiente>(p.NFE.AmbienteDocumento());
    ide.verProc = QStringLiteral("Caravo 5.0");
    ide.cUF = UFToCodigoUF(p.Empresa.UF);
    ide.cMunFG = p.Empresa.IDCidade;
    ide.indPres = pcPresencial;
    const QString finalidade = Campo(venda, "FINALIDADE").trimmed();
    if (finalidade == QLatin1String("1"))
        ide.finNFe = fnComplementar;
    else if (finalidade == QLatin1String("2"))
        ide.finNFe = fnAjuste;
    else if (finalidade == QLatin1String("3"))
        ide.finNFe = fnDevolucao;
    else
        ide.finNFe = fnNormal;
    if (ide.finNFe == fnDevolucao)
        ide.NFref.New().refNFe = Campo(venda, "CHAVE_NFE_REFERENCIADA");
}

void PreencherEmitente(TNFe& nfe)
{
    const TParametrosEmpresa& e = Parametros->Empresa;
    TEmit& emitente = nfe.Emit;
    emitente.CNPJCPF = e.CNPJ;
    PreencherNomeEEnderecoEmitente(emitente, e);
    TenderEmit& end = emitente.EnderEmit;
    end.fone = e.Fone;
    end.cPais = e.CodigoPais;
    end.xPais = e.NomePais;
    bool ok = false;
    emitente.CRT = StrToCRT(ok, QString::number(e.REGIME_TRIB));
    if (!ok)
        MsgAtencao(QStringLiteral("Código do regime tributário \"%1\" desconhecido.").arg(e.REGIME_TRIB));
    if (e.IDContabilidade > 0)
        nfe.autXML.New().CNPJCPF = BuscarCNPJContador(e.IDContabilidade);
}

void PreencherDestinatario(TNFe& nfe, int idCliente)
{
    const auto cliente = [idCliente](const char* c) { return BuscarCampoCliente(idCliente, QString::fromLatin1(c)); };
    const auto maiusculo = [idCliente](const char* c) {
        return BuscarCampoClienteMaiusculo(idCliente, QString::fromLatin1(c));
    };
    QString contribuinte = cliente("CONTRIBUINTE_ICMS");
    if (contribuinte.isEmpty())
        contribuinte = QStringLiteral("1");
    const QString ie = SomenteNumeros(cliente("INSC_ESTADUAL").toUpper());

    TIde& ide = nfe.Ide;
    TDest& dest = nfe.Dest;
    ide.indFinal = cfNao;
    ide.idDest = doInterna;
    // "sp" is the same state as "SP"; an empty state is not the company's
    const QString ufCliente = cliente("END_UF").trimmed().toUpper();
    if (ufCliente.isEmpty() || ufCliente != Parametros->Empresa.UF.trimmed().toUpper())
        ide.idDest = doInterestadual;

    if (contribuinte == QLatin1String("1")) {
        dest.IE = ie;
        dest.indIEDest = inContribuinte;
    } else if (contribuinte == QLatin1String("2")) {
        dest.IE = ie;
        dest.indIEDest = inIsento;
    } else if (contribuinte == QLatin1String("9")) {
        dest.IE = ie;
        dest.indIEDest = inNaoContribuinte;
    } else {
        dest.IE.clear();
        dest.indIEDest = inNaoContribuinte;
        ide.indFinal = cfConsumidorFinal;
    }
    dest.CNPJCPF = SomenteNumeros(cliente("CPF_CNPJ"));
    dest.ISUF.clear();
    dest.xNome = cliente("NOME").left(60);

    TEnderDest& end = dest.EnderDest;
    end.fone = SomenteNumeros(maiusculo("DDD_FONE") + maiusculo("FONE"));
    end.CEP = Inteiro(SomenteNumeros(maiusculo("END_CEP")));
    end.xLgr = maiusculo("END_ENDERECO");
    end.nro = maiusculo("END_NUMERO");
    end.xCpl = maiusculo("END_COMPLEMENTO");
    end.xBairro = maiusculo("END_BAIRRO");
    end.cMun = Inteiro(maiusculo("END_IDCIDADE"));
    end.xMun = maiusculo("END_CIDADE");
    end.UF = maiusculo("END_UF");
    end.cPais = 1058;
    end.xPais = QStringLiteral("BRASIL");
}

QString DoisDigitos(int codigo) { return QStringLiteral("%1").arg(codigo, 2, 10, QLatin1Char('0')); }

void PreencherItem(TNFe& nfe, TCrvQuery& item, Somas& somas)
{
    const int regime = Parametros->Empresa.REGIME_TRIB;
    const bool devolucao = nfe.Ide.finNFe == fnDevolucao;
    const QString produto = Campo(item, "ID_PRODUTO").trimmed();
    const std::unique_ptr<TCompraItemFiscal> ultimaCompra = BuscarUltimaCompraItem(produto);

    TDetCollectionItem& det = nfe.Det.New();
    TProd& prod = det.Prod;
    prod.nItem = InteiroCampo(item, "ITEM");
    prod.cProd = produto;
    prod.xProd = Campo(item, "DESCRICAO");
    prod.EXTIPI.clear();
    prod.CFOP = Campo(item, "CFOP").trimmed();
    prod.uCom = prod.uTrib = Campo(item, "UND");
    prod.IndTot = itSomaTotalNFe;
    prod.NCM = SomenteNumeros(Campo(item, "NCM"));
    prod.CEST = SomenteNumeros(Campo(item, "CEST"));

    const Currency q = ABNT(Valor(item, "QUANTIDADE"), 4);
    const Currency d = q > Currency() ? ABNT(Valor(item, "VLR_DESCONTO"), 3) : Currency();
    const Currency u = ABNT(Valor(item, "VLR_UNIT"), 3);
    prod.qCom = prod.qTrib = q;
    prod.vUnCom = prod.vUnTrib = u.ToDouble();
    prod.vProd = ABNT(u * q, 3);
    prod.vDesc = d;
    prod.vOutro = ABNT(Valor(item, "VLR_OUTROS"), 2);
    somas.produtos = ABNT(somas.produtos + prod.vProd, 3);
    somas.descontos = ABNT(somas.descontos + d, 3);

    const auto codigo = [&](const char* c) { return Inteiro(BuscarCampoProduto(produto, QString::fromLatin1(c))); };
    const int origem = codigo("ID_CST_ORIGEM");
    const int cstIcms = codigo("ID_CST_ICMS");
    const int csosn = codigo("ID_CSOSN_ICMS");
    const int cstIpi = codigo("ID_CST_IPI");
    const int cstPis = codigo("ID_CST_PIS");
    const int cstCofins = codigo("ID_CST_COFINS");
    const QString escala = BuscarCampoProduto(produto, QStringLiteral("INDESCALA")).trimmed();

    const Currency vlrIcms = Valor(item, "VLR_ICMS");
    if (regime == 1 && csosn == 900) {
        somas.baseSimples += ABNT(u * q, 2);
        somas.icmsSimples += ABNT(vlrIcms, 3);
    }

    bool ok = false;
    TICMS& icms = det.Imposto.ICMS;
    icms.CST = cstVazio;
    const TpcnindIEDest indIE = nfe.Dest.indIEDest;
    if (indIE == inContribuinte
        || ((indIE == inIsento || indIE == inNaoContribuinte)
            && (cstIcms == 0 || cstIcms == 20 || cstIcms == 40 || cstIcms == 41 || cstIcms == 60)))
        icms.CST = StrToCSTIcms(ok, DoisDigitos(cstIcms));
    icms.CSOSN = StrToCSOSNIcms(ok, QString::number(csosn));
    icms.orig = StrToOrigemMercadoria(ok, QString::number(origem));

    icms.modBC = dbiValorOperacao;
    icms.vBC = Currency();
    icms.pICMS = ABNT(Valor(item, "ICMS"), 3);
    icms.vICMS = ABNT(vlrIcms, 3);
    if (vlrIcms > Currency())
        icms.vBC = ABNT(u * q, 3);
    if (regime == 1) {
        icms.vBC = Currency();
        if (icms.CST != cst60)
            icms.pICMS = icms.vICMS = Currency();
    } else {
        icms.vBC = ABNT(Valor(item, "BASE_ICMS"), 3);
        icms.pICMS = ABNT(Valor(item, "ICMS"), 3);
        icms.vICMS = ABNT(vlrIcms, 3);
    }
    icms.modBCST = dbisMargemValorAgregado;
    icms.pFCP = Currency();
    if ((regime == 2 || regime == 3) && (cstIcms == 60 || csosn == 500)) {
        icms.pST = icms.pICMS + icms.pFCP;
        if (ultimaCompra) {
            icms.vBCSTRet = ultimaCompra->VBCST * q;
            icms.vICMSSTRet = ultimaCompra->VICMSSTRet * q;
            icms.vICMSSubstituto = ultimaCompra->VICMS * q;
        }
    }
    // a return repeats what it references: no substitution computed of its own
    if (const TSubstituicaoDoItem st = devolucao ? TSubstituicaoDoItem{} : SubstituicaoDoItem(item); st.Devida) {
        icms.modBCST = dbisMargemValorAgregado;
        icms.pMVAST = st.MVA;
        icms.vBCST = st.Valores.Base;
        icms.pICMSST = st.Aliquota;
        icms.vICMSST = st.Valores.Valor;
        somas.baseST += st.Valores.Base;
        somas.valorST += st.Valores.Valor;
    }
    if (devolucao) {
        icms.vBC = ABNT(Valor(item, "BASE_ICMS"), 3);
        icms.pICMS = ABNT(Valor(item, "ICMS"), 3);
        icms.vICMS = ABNT(vlrIcms, 3);
    }

    TIPI& ipi = det.Imposto.IPI;
    ipi.CST = StrToCstIpi(ok, DoisDigitos(cstIpi));
    if (Valor(item, "VLR_IPI") > Currency()) {
        ipi.vBC = ABNT(Valor(item, "BASE_IPI"), 3);
        ipi.pIPI = Valor(item, "IPI");
        ipi.vIPI = Valor(item, "VLR_IPI");
    }
    TPIS& pis = det.Imposto.PIS;
    pis.CST = StrToCstPis(ok, DoisDigitos(cstPis));
    if (Valor(item, "VPIS") > Currency()) {
        pis.vBC = ABNT(Valor(item, "BASE_PIS_ICMS"), 3);
        pis.pPIS = Valor(item, "PPIS");
        pis.vPIS = Valor(item, "VPIS");
    }
    TCOFINS& cofins = det.Imposto.COFINS;
    cofins.CST = StrToCstCofins(ok, DoisDigitos(cstCofins));
    if (Valor(item, "VCOFINS") > Currency()) {
        cofins.vBC = ABNT(Valor(item, "BASE_COFINS_ICMS"), 3);
        cofins.pCOFINS = Valor(item, "PCOFINS");
        cofins.vCOFINS = Valor(item, "VCOFINS");
    }

    prod.indEscala = StrToIndEscala(ok, escala);
    if (prod.indEscala == ieNaoRelevante)
        prod.CNPJFab = SomenteNumeros(BuscarCNPJFornecedorProduto(produto));

    const QString gtin = GTINDoProduto(BuscarCampoProduto(produto, QStringLiteral("CODIGO")).toInt());
    prod.cEAN = prod.cEANTrib = gtin.isEmpty() ? QStringLiteral("SEM GTIN") : gtin;
}

void PreencherTotais(TNFe& nfe, TCrvQuery& venda, const Somas& somas)
{
    TICMSTot& t = nfe.Total.ICMSTot;
    const bool devolucao = nfe.Ide.finNFe == fnDevolucao;
    if (Parametros->Empresa.REGIME_TRIB == 1) {
        t.vBC = somas.baseSimples;
        t.vICMS = somas.icmsSimples;
    }
    if (Parametros->Empresa.REGIME_TRIB != 1 || devolucao) {
        t.vBC = ABNT(Valor(venda, "ICMS_BASECALCULO"), 3);
        t.vICMS = ABNT(Valor(venda, "ICMS_VALOR"), 3);
        t.vIPI = ABNT(Valor(venda, "IPI_VALOR"), 3);
        t.vPIS = ABNT(Valor(venda, "VLR_PIS"), 3);
        t.vCOFINS = ABNT(Valor(venda, "VLR_COFINS"), 3);
        t.vOutro = ABNT(Valor(venda, "VLR_DESPESAS_ASSESSORIAS"), 3);
    }
    t.vBCST = somas.baseST;
    t.vST = somas.valorST;
    t.vProd = ABNT(somas.produtos, 3);
    t.vDesc = ABNT(somas.descontos, 3);
    t.vNF = ABNT(Valor(venda, "TOTAL_NF"), 3);
}

void PreencherTransporte(TNFe& nfe, TCrvQuery& venda, int idTransportadora)
{
    TTransp& tr = nfe.Transp;
    switch (Inteiro(Campo(venda, "FRETE"), 9)) {
    case 0: tr.modFrete = mfContaEmitente; break;
    case 1: tr.modFrete = mfContaDestinatario; break;
    case 2: tr.modFrete = mfContaTerceiros; break;
    case 3: tr.modFrete = mfProprioRemetente; break;
    case 4: tr.modFrete = mfProprioDestinatario; break;
    case 9: tr.modFrete = mfSemFrete; break;
    default: break;
    }
    if (idTransportadora <= 0)
        return;
    const auto campo = [idTransportadora](const char* c) {
        return BuscarCampoTransportadora(idTransportadora, QString::fromLatin1(c));
    };
    tr.Transporta.CNPJCPF = SomenteNumeros(campo("CPF_CNPJ"));
    tr.Transporta.IE = SomenteNumeros(campo("RG_IE"));
    tr.Transporta.xNome = campo("NOME");
    tr.Transporta.xEnder = campo("END_ENDERECO");
    tr.Transporta.xMun = campo("END_CIDADE");
    tr.Transporta.UF = campo("END_UF");
    TVolCollectionItem& vol = tr.Vol.New();
    vol.qVol = InteiroCampo(venda, "FRETE_QUANTIDADE");
    vol.esp = Campo(venda, "FRETE_ESPECIE");
    vol.marca = Campo(venda, "FRETE_MARCA");
    vol.nVol = Campo(venda, "FRETE_NUMERO");
    vol.pesoB = Valor(venda, "FRETE_PBRUTO");
    vol.pesoL = Valor(venda, "FRETE_PLIQUIDO");
}

void PreencherPagamento(TNFe& nfe, TCrvQuery& venda)
{
    TCobr& cobr = nfe.Cobr;
    const Currency total = Valor(venda, "TOTAL_NF");
    cobr.Fat.nFat = QString::number(InteiroCampo(venda, "NUMERO_NOTAFISCAL"));
    cobr.Fat.vOrig = ABNT(total, 2);
    cobr.Fat.vDesc = Currency();
    cobr.Fat.vLiq = ABNT(total, 2);

    if (nfe.Ide.finNFe == fnAjuste || nfe.Ide.finNFe == fnDevolucao) {
        TpagCollectionItem& pag = nfe.pag.New();
        pag.tPag = fpSemPagamento;
        pag.vPag = Currency();
        return;
    }
    const int idForma = InteiroCampo(venda, "ID_FORMAPAGTO");
    if (idForma <= 0)
        return;
    const QString tipo = BuscarTipoPagamento(idForma);
    TQueryPtr faturas = CriarQuery();
    AbrirFaturasVenda(*faturas, Sistema->Empresa(), InteiroCampo(venda, "CODIGO"));
    const bool temParcelas = !faturas->IsEmpty();
    // one means of payment per note: it pays the whole note
    const Currency vPag = nfe.Total.ICMSTot.vNF;
    const auto novo = [&](TpcnFormaPagamento forma) -> TpagCollectionItem& {
        TpagCollectionItem& pag = nfe.pag.New();
        pag.tPag = forma;
        pag.vPag = vPag;
        return pag;
    };

    if (tipo == QLatin1String("FPCREDITOLOJA") || tipo == QLatin1String("FBOLETO")) {
        nfe.Ide.indPag = ipPrazo;
        if (!temParcelas)
            return;
        for (faturas->First(); !faturas->Eof(); faturas->Next()) {
            TDupCollectionItem& dup = cobr.Dup.New();
            dup.nDup = ZerosEsquerda(faturas->FieldByName(QStringLiteral("PARCELA")).AsString().trimmed(), 3);
            dup.dVenc = ParaTDateTime(faturas->FieldByName(QStringLiteral("VENCIMENTO")).AsDateTime().date());
            dup.vDup = faturas->FieldByName(QStringLiteral("VALOR")).AsCurrency();
        }
        novo(tipo == QLatin1String("FBOLETO") ? fpBoletoBancario : fpCreditoLoja);
    } else if (tipo == QLatin1String("FPDINHEIRO")) {
        nfe.Ide.indPag = ipVista;
        novo(fpDinheiro);
    } else if (tipo == QLatin1String("FPINSTANTANEO")) {
        nfe.Ide.indPag = ipVista;
        novo(fpPagamentoInstantaneo);
    } else if (tipo == QLatin1String("FPCARTAODEBITO") || tipo == QLatin1String("FPCARTAOCREDITO")) {
        TpagCollectionItem& pag = novo(tipo == QLatin1String("FPCARTAODEBITO") ? fpCartaoDebito : fpCartaoCredito);
        pag.CNPJ = Campo(venda, "CARTAO_CNPJ");
        pag.cAut = Campo(venda, "CARTAO_NUMERO_AUTORIZACAO");
        pag.tBand = static_cast<TpcnBandeiraCartao>(InteiroCampo(venda, "CARTAO_TPBANDEIRA"));
    } else if (tipo == QLatin1String("FPCHEQUE")) {
        novo(fpCheque);
    }
}

} // namespace

void PreencherNomeEEnderecoEmitente(TEmit& emitente, const TParametrosEmpresa& e)
{
    emitente.xNome = e.Nome;
    emitente.xFant = e.NomeFantasia;
    // the state registration is its digits, or the word ISENTO as the schema takes it
    const QString ie = e.IE.trimmed();
    emitente.IE = ie.compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) == 0 ? QStringLiteral("ISENTO") : SomenteNumeros(ie);
    emitente.IEST.clear();
    emitente.CNAE = e.CNAE;
    emitente.IM = e.IM;
    TenderEmit& end = emitente.EnderEmit;
    end.CEP = e.Cep;
    end.xLgr = e.Endereco;
    end.nro = e.Numero;
    end.xCpl = e.Complemento;
    end.xBairro = e.Bairro;
    end.cMun = e.IDCidade;
    end.xMun = e.Cidade;
    end.UF = e.UF;
}

int SerieDoNumeroNFe(const QString& chaveGravada, const QString& cnpjEmitente, int modelo, int numero, int serieDaEmpresa)
{
    const QString chave = SomenteNumeros(chaveGravada);
    if (chave.size() == 44 && chave.mid(6, 14) == SomenteNumeros(cnpjEmitente).rightJustified(14, QLatin1Char('0')) &&
        chave.mid(20, 2).toInt() == modelo && chave.mid(25, 9).toInt() == numero)
        return chave.mid(22, 3).toInt();
    return serieDaEmpresa;
}

int CodigoNumericoNFe(const QString& chaveGravada, const QString& cnpjEmitente, int modelo, int serie, int numero)
{
    const QString chave = SomenteNumeros(chaveGravada);
    if (chave.size() == 44 && chave.mid(6, 14) == SomenteNumeros(cnpjEmitente).rightJustified(14, QLatin1Char('0'))
        && chave.mid(20, 2).toInt() == modelo && chave.mid(22, 3).toInt() == serie
        && chave.mid(25, 9).toInt() == numero) {
        const int codigo = chave.mid(35, 8).toInt();
        if (ValidarCodigoNumerico(codigo, numero))
            return codigo;
    }
    return GerarCodigoNumerico(numero);
}

TSubstituicaoDoItem SubstituicaoDoItem(TCrvQuery& item)
{
    TQueryPtr p = AbrirQuery(QStringLiteral("SELECT REFERENCIA, DESCRICAO, ID_CST_ICMS, ID_CSOSN_ICMS, ALIQ_ICMS, ALIQ_ICMS1 "
                                            "FROM CAD_PRODUTOS WHERE CODIGO = :C"),
                             {{QStringLiteral("C"), InteiroCampo(item, "ID_PRODUTO")}});
    TSubstituicaoDoItem r;
    if (p->IsEmpty())
        return r;
    const int regime = Parametros->Empresa.REGIME_TRIB;
    const auto campo = [&](const char* c) -> const TCrvField& { return p->FieldByName(QString::fromLatin1(c)); };
    r.Devida = SubstituicaoDevida(regime, campo("ID_CST_ICMS").AsInteger(), campo("ID_CSOSN_ICMS").AsInteger());
    if (!r.Devida)
        return r;
    r.MVA = campo("ALIQ_ICMS1").AsCurrency();
    r.Aliquota = campo("ALIQ_ICMS").AsCurrency();
    QStringList falta;
    if (r.MVA <= Currency())
        falta << QStringLiteral("o % MVA");
    if (r.Aliquota <= Currency())
        falta << QStringLiteral("a alíquota de ICMS");
    if (!falta.isEmpty())
        throw ECrvException(QStringLiteral("O produto %1 - %2 tem ICMS por substituição tributária e falta %3 no seu cadastro.")
                                .arg(campo("REFERENCIA").AsString().trimmed(), campo("DESCRICAO").AsString().trimmed(),
                                     falta.join(QStringLiteral(" e "))));
    const Currency valor = ABNT(Valor(item, "VLR_TOTAL") + Valor(item, "VLR_OUTROS"), 2);
    // the simples national deducts the ICMS its own operation would owe at the same rate
    const Currency proprio = regime == 1 ? ABNT(CalcularPercentual(valor, r.Aliquota), 2) : ABNT(Valor(item, "VLR_ICMS"), 2);
    r.Valores = CalcularSubstituicao(valor, ABNT(Valor(item, "VLR_IPI"), 2), r.MVA, r.Aliquota, proprio);
    return r;
}

void ConferirSubstituicaoNFe(int codigo)
{
    if (AbrirQuery(QStringLiteral("SELECT FINALIDADE FROM VENDAS WHERE CODIGO = :C"), {{QStringLiteral("C"), codigo}})
            ->Fields(0).AsString().trimmed() == u"4")
        return;
    TQueryPtr itens = AbrirQuery(QStringLiteral("SELECT * FROM VENDAS_ITENS WHERE CODIGO = :C ORDER BY ITEM"),
                                 {{QStringLiteral("C"), codigo}});
    for (itens->First(); !itens->Eof(); itens->Next())
        SubstituicaoDoItem(*itens);
}

void PreencherResponsavelTecnico(TNFe& nfe, const std::function<void(int idCSRT, const QString& CSRT)>& definirCSRT)
{
    const TParametrosNFE& p = Parametros->NFE;
    const int idCSRT = Inteiro(p.RespTec_IDCSRT);
    if (idCSRT > 0 && !p.RespTec_CSRT.isEmpty()) {
        if (definirCSRT)
            definirCSRT(idCSRT, p.RespTec_CSRT);
        nfe.infRespTec.idCSRT = idCSRT;
    }
    nfe.infRespTec.CNPJ = SomenteNumeros(p.RespTec_CNPJ);
    nfe.infRespTec.xContato = p.RespTec_xContato;
    nfe.infRespTec.email = p.RespTec_email;
    nfe.infRespTec.fone = SomenteNumeros(p.RespTec_Fone);
}

void PreencherNFeDaVenda(TNFe& nfe, int numero, TCrvQuery& qryVenda, TCrvQuery& qryVendaItem,
                         const TContextoNFeVenda& contexto)
{
    const int idCliente = InteiroCampo(qryVenda, "ID_CLIENTE");
    const int idTransportadora = InteiroCampo(qryVenda, "ID_TRANSPORTADORA");
    // the technician's values stay empty unless the company has them (no empty group is written)
    PreencherResponsavelTecnico(nfe, contexto.DefinirCSRT);

    PreencherIde(nfe, numero, qryVenda, contexto);
    PreencherEmitente(nfe);
    PreencherDestinatario(nfe, idCliente);

    Somas somas;
    for (qryVendaItem.First(); !qryVendaItem.Eof(); qryVendaItem.Next())
        PreencherItem(nfe, qryVendaItem, somas);

    PreencherTotais(nfe, qryVenda, somas);
    PreencherTransporte(nfe, qryVenda, idTransportadora);
    PreencherPagamento(nfe, qryVenda);

    nfe.InfAdic.infCpl = Campo(qryVenda, "OBS1");
    nfe.InfAdic.infAdFisco = Campo(qryVenda, "OBS2");
    nfe.exporta.UFembarq.clear();
    nfe.exporta.xLocEmbarq.clear();
    nfe.compra.xNEmp.clear();
    nfe.compra.xPed.clear();
    nfe.compra.xCont.clear();
}

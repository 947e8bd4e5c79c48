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
#include "NFeDevolucao.h"
#include "TributosDoBalcao.h"
#include "CrvTimeZone.h"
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
    // the day and time as numbering stored them, on the shop's state's clock and with its
    // offset; the exit, typed as a day, leaves at the time on the day
    const QString uf = p.Empresa.UF;
    const TDateTime emissao = DataHora(venda, "EMISSAO");
    const QTime hora = venda.FieldByName(QStringLiteral("HORA")).AsTime();
    const TDateTime horaDoDia = hora.isValid() ? hora.msecsSinceStartOfDay() / 86400000.0 : 0;
    ide.dEmi = emissao == 0 ? TDataHoraFuso() : ComFusoDaUF(std::floor(emissao) + horaDoDia, uf);
    const TDateTime saida = DataHora(venda, "DATA_ENTRADASAIDA");
    ide.dSaiEnt = saida == 0                                                     ? TDataHoraFuso()
                  : saida == std::floor(saida) && saida == std::floor(emissao) ? ide.dEmi
                                                                               : ComFusoDaUF(saida, uf);
    ide.hSaiEnt = ide.dSaiEnt.Valor - std::floor(ide.dSaiEnt.Valor);
    const TDataHoraFuso agora = DataHoraNaUF(uf);
    const QString operacao = Campo(venda, "OPERACAO").trimmed();
    if (operacao == QLatin1String("SAIDA"))
        ide.tpNF = tnSaida;
    else if (operacao == QLatin1String("ENTRADA"))
        ide.tpNF = tnEntrada;
    if (contexto.Contingencia) {
        ide.tpEmis = teContingencia;
        // entered when the document is made, never before its issue
        ide.dhCont = agora.Valor < ide.dEmi.Valor ? ide.dEmi : agora;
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
    else if (FinalidadeDevolucao(finalidade))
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

void PreencherDestinatario(TNFe& nfe, int idCliente, bool consumidorFinal)
{
    const auto cliente = [idCliente](const char* c) { return BuscarCampoCliente(idCliente, QString::fromLatin1(c)); };
    const auto maiusculo = [idCliente](const char* c) {
        return BuscarCampoClienteMaiusculo(idCliente, QString::fromLatin1(c));
    };
    const TDestinatarioICMS recebedor = DestinatarioICMS(cliente("CONTRIBUINTE_ICMS"), cliente("INSC_ESTADUAL"));

    TIde& ide = nfe.Ide;
    TDest& dest = nfe.Dest;
    // A recipient who is not a contributor buys as a final consumer, whatever the mark: SEFAZ
    // refuses a non-contributor (indIEDest 9) on an operation not to a final consumer (rejection
    // 696). A contributor is one when the note marks the goods for its own use. The taxes read the
    // recipient the same way.
    ide.indFinal = OperacaoDaNota(idCliente, consumidorFinal).ConsumidorFinal ? cfConsumidorFinal : cfNao;
    ide.idDest = doInterna;
    // "sp" is the same state as "SP"; an empty state is not the company's; "EX" is abroad
    const QString ufCliente = cliente("END_UF").trimmed().toUpper();
    if (ufCliente == QLatin1String("EX"))
        ide.idDest = doExterior;
    else if (ufCliente.isEmpty() || ufCliente != Parametros->Empresa.UF.trimmed().toUpper())
        ide.idDest = doInterestadual;

    bool ok = false;
    dest.indIEDest = StrToindIEDest(ok, QString::number(recebedor.IndIEDest));
    dest.IE = recebedor.IE;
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

// A return's line as its row states it: the referenced document's share, written on the row by the
// return's valuation (its IPI comes back as returned IPI).
TTributosItem FigurasDaLinhaGravada(TCrvQuery& item)
{
    TTributosItem t;
    t.vDesc = ABNT(Valor(item, "VLR_DESCONTO"), 2);
    t.vProd = ABNT(Valor(item, "VLR_TOTAL"), 2) + t.vDesc;
    t.vFrete = ABNT(Valor(item, "VLR_FRETE"), 2);
    t.vSeg = ABNT(Valor(item, "VLR_SEGURO"), 2);
    t.vOutro = ABNT(Valor(item, "VLR_OUTROS"), 2);
    t.vBC = ABNT(Valor(item, "BASE_ICMS"), 2);
    t.pICMS = Valor(item, "ICMS");
    t.vICMS = ABNT(Valor(item, "VLR_ICMS"), 2);
    if (t.vICMS.IsZero())
        t.vBC = t.pICMS = Currency();
    t.vIPIDevol = ABNT(Valor(item, "VLR_IPI"), 2);
    if (t.vIPIDevol > Currency())
        t.pDevol = Currency(100);
    t.vBCPIS = ABNT(Valor(item, "BASE_PIS_ICMS"), 2);
    t.pPIS = Valor(item, "PPIS");
    t.vPIS = ABNT(Valor(item, "VPIS"), 2);
    t.vBCCOFINS = ABNT(Valor(item, "BASE_COFINS_ICMS"), 2);
    t.pCOFINS = Valor(item, "PCOFINS");
    t.vCOFINS = ABNT(Valor(item, "VCOFINS"), 2);
    return t;
}

// The approximate burden a line sold for `vendido` states to a final consumer: the federal and state
// shares, as the NFC-e states its lines; nothing when its NCM is not in the table.
Currency TributosAproximadosDaLinha(const TProd& prod, Currency vendido)
{
    TIBPTRecord ibpt;
    try {
        ibpt.GetIBPT(prod.NCM, BuscarCampoProduto(prod.cProd, QStringLiteral("EXTIPI")).trimmed(),
                     Inteiro(BuscarCampoProduto(prod.cProd, QStringLiteral("ID_CST_ORIGEM"))));
    } catch (const EIBPTExcecao&) {
        return Currency();
    }
    const TTributosAproximados t = TributosAproximados(ibpt, vendido);
    return t.Federal + t.Estadual;
}

// The product's values and codes of a line; its taxes come after, from the one calculation.
void PreencherItem(TNFe& nfe, TCrvQuery& item)
{
    const QString produto = Campo(item, "ID_PRODUTO").trimmed();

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

    Currency q = ABNT(Valor(item, "QUANTIDADE"), 4);
    if (q <= Currency())
        q = Currency(1);
    prod.qCom = prod.qTrib = q;
    prod.vUnCom = prod.vUnTrib = Valor(item, "VLR_UNIT").ToDouble();

    const auto codigo = [&](const char* c) { return Inteiro(BuscarCampoProduto(produto, QString::fromLatin1(c))); };
    const int origem = codigo("ID_CST_ORIGEM");
    const int cstIcms = codigo("ID_CST_ICMS");
    const int csosn = codigo("ID_CSOSN_ICMS");
    const QString escala = BuscarCampoProduto(produto, QStringLiteral("INDESCALA")).trimmed();

    bool ok = false;
    TICMS& icms = det.Imposto.ICMS;
    // the product's situation; a final consumer's line states it without ST or credit (below)
    icms.CST = StrToCSTIcms(ok, DoisDigitos(cstIcms));
    icms.CSOSN = StrToCSOSNIcms(ok, QString::number(csosn));
    icms.orig = StrToOrigemMercadoria(ok, QString::number(origem));
    // a shop in the simple national states no IPI, PIS nor COFINS, whatever codes the product kept
    int cstPis = codigo("ID_CST_PIS"), cstCofins = codigo("ID_CST_COFINS"), cstIpi = codigo("ID_CST_IPI");
    CodigosDoSimples(Parametros->Empresa.REGIME_TRIB, cstPis, cstCofins, cstIpi);
    det.Imposto.IPI.CST = StrToCstIpi(ok, DoisDigitos(cstIpi));
    det.Imposto.PIS.CST = StrToCstPis(ok, DoisDigitos(cstPis));
    det.Imposto.COFINS.CST = StrToCstCofins(ok, DoisDigitos(cstCofins));

    prod.indEscala = StrToIndEscala(ok, escala);
    if (prod.indEscala == ieNaoRelevante)
        prod.CNPJFab = SomenteNumeros(BuscarCNPJFornecedorProduto(produto));

    // a fuel (a product with its ANP code) states the code and the ANP's description of it
    if (const int anp = codigo("ID_ANP"); anp > 0) {
        prod.comb.cProdANP = anp;
        prod.comb.descANP = BuscarCampoProduto(produto, QStringLiteral("DESCANP")).trimmed();
        prod.comb.UFcons = nfe.Dest.EnderDest.UF;
        PercentuaisDoGLP(prod.comb, BuscarCampoProduto(produto, QStringLiteral("CODIGO")).toInt());
    }

    const QString gtin = GTINDoProduto(BuscarCampoProduto(produto, QStringLiteral("CODIGO")).toInt());
    prod.cEAN = prod.cEANTrib = gtin.isEmpty() ? QStringLiteral("SEM GTIN") : gtin;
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
    // one means of payment per note: what the note charges (the rules refuse it when that is not
    // the document's total)
    const Currency vPag = ABNT(total, 2);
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

// The note's own text followed by what a shop in the simple national must state (the credit passed,
// summed over the lines), each statement once.
QString ComTextosDoSimples(const QString& observacao, const TNFe& nfe, const TOperacaoTributos& op)
{
    Currency credito;
    for (int n = 0; n < nfe.Det.Count(); ++n)
        credito += nfe.Det[n].Imposto.ICMS.vCredICMSSN;
    QStringList partes;
    if (!observacao.trimmed().isEmpty())
        partes << observacao.trimmed();
    for (const QString& texto : TextosDoSimples(op.Regime, credito, op.AliqCreditoSN))
        if (!observacao.contains(texto, Qt::CaseInsensitive))
            partes << texto;
    return partes.join(QLatin1Char(' '));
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

void ConferirSubstituicaoNFe(int codigo)
{
    TQueryPtr nota = AbrirQuery(QStringLiteral("SELECT FINALIDADE, ID_CLIENTE, CONSUMIDOR_FINAL FROM VENDAS WHERE CODIGO = :C"),
                                {{QStringLiteral("C"), codigo}});
    // a return repeats what it references: a margin cleared since does not stop it
    if (nota->IsEmpty() || FinalidadeDevolucao(nota->FieldByName(QStringLiteral("FINALIDADE")).AsString()))
        return;
    const TOperacaoTributos op = OperacaoDaNota(nota->FieldByName(QStringLiteral("ID_CLIENTE")).AsInteger(),
                                                ConsumidorFinalDaNota(nota->FieldByName(QStringLiteral("CONSUMIDOR_FINAL")).AsString()));
    TQueryPtr itens = AbrirQuery(QStringLiteral("SELECT * FROM VENDAS_ITENS WHERE CODIGO = :C ORDER BY ITEM"),
                                 {{QStringLiteral("C"), codigo}});
    for (itens->First(); !itens->Eof(); itens->Next()) {
        const QString falta = FaltaNoProduto(ItemDaLinha(*itens), op, InteiroCampo(*itens, "ID_PRODUTO"));
        if (!falta.isEmpty())
            throw ECrvException(falta);
    }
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
    const bool consumidorFinal = ConsumidorFinalDaNota(Campo(qryVenda, "CONSUMIDOR_FINAL"));
    const int idTransportadora = InteiroCampo(qryVenda, "ID_TRANSPORTADORA");
    // the technician's values stay empty unless the company has them (no empty group is written)
    PreencherResponsavelTecnico(nfe, contexto.DefinirCSRT);

    PreencherIde(nfe, numero, qryVenda, contexto);
    PreencherEmitente(nfe);
    PreencherDestinatario(nfe, idCliente, consumidorFinal);

    const bool devolucao = nfe.Ide.finNFe == fnDevolucao;
    const QMap<int, TDevolucaoDaLinha> devolvidas =
        devolucao ? TributosDaDevolucao(InteiroCampo(qryVenda, "CODIGO")) : QMap<int, TDevolucaoDaLinha>();
    QList<TItemTributos> entradas;
    QList<TTributosItem> figuras;
    for (qryVendaItem.First(); !qryVendaItem.Eof(); qryVendaItem.Next()) {
        PreencherItem(nfe, qryVendaItem);
        if (!devolucao) {
            entradas.append(ItemDaLinha(qryVendaItem));
            continue;
        }
        const auto d = devolvidas.constFind(InteiroCampo(qryVendaItem, "ITEM"));
        if (d == devolvidas.constEnd()) {
            figuras.append(FigurasDaLinhaGravada(qryVendaItem));
            continue;
        }
        figuras.append(d->Figuras);
        // a return repeats its line's situation, not the one the product holds today
        TICMS& icms = nfe.Det[nfe.Det.Count() - 1].Imposto.ICMS;
        if (d->Origem)
            icms.orig = *d->Origem;
        if (d->CST)
            icms.CST = *d->CST;
        if (d->CSOSN)
            icms.CSOSN = *d->CSOSN;
    }
    const TOperacaoTributos op = OperacaoDaNota(idCliente, consumidorFinal);
    if (!devolucao)
        figuras = TributosDaNota(entradas, op, Valor(qryVenda, "VLR_FRETE"), Valor(qryVenda, "VLR_SEGURO"),
                                 Valor(qryVenda, "VLR_DESPESAS_ASSESSORIAS"));
    const bool aoConsumidor = !devolucao && nfe.Ide.finNFe == fnNormal && nfe.Ide.tpNF == tnSaida
        && nfe.Ide.indFinal == cfConsumidorFinal;
    Currency vTotTrib;
    for (int n = 0; n < nfe.Det.Count(); ++n) {
        TTributosItem t = figuras.value(n);
        // goods that end with the recipient bear no ST and pass no credit: the line states the
        // situation without them, as the NFC-e does (and a return from such a recipient the one its
        // sale stated)
        if (op.ParaConsumidorFinal()) {
            nfe.Det[n].Imposto.ICMS.pRedBC = t.pRedBC;
            SituacaoAoConsumidor(nfe.Det[n].Imposto.ICMS, Parametros->Empresa.REGIME_TRIB, op.Contribuinte);
        }
        if (devolucao)
            SituacaoDaDevolucao(nfe.Det[n].Imposto.ICMS, t, Parametros->Empresa.REGIME_TRIB);
        AplicarTributos(nfe.Det[n], t);
        // each line under the CFOP of its operation and goods (their substitution, the recipient, a
        // fuel); a return's by what its line gives back
        TProd& prod = nfe.Det[n].Prod;
        if (const int cfop = prod.CFOP.toInt(); cfop > 0)
            prod.CFOP = QString::number(
                CFOPDaLinha(cfop, SubstituicaoDaLinha(entradas.value(n), op, t), op, prod.comb.cProdANP > 0));
        // a sale to a consumer tells the approximate burden of what it sold (Lei 12.741/2012 art. 1º)
        if (aoConsumidor) {
            nfe.Det[n].Imposto.vTotTrib = TributosAproximadosDaLinha(prod, t.vProd - t.vDesc);
            vTotTrib += nfe.Det[n].Imposto.vTotTrib;
        }
    }
    // the totals are the sums of what the items state
    TotalizarItens(nfe.Det, nfe.Total.ICMSTot);
    nfe.Total.ICMSTot.vTotTrib = vTotTrib;
    PreencherTransporte(nfe, qryVenda, idTransportadora);
    PreencherPagamento(nfe, qryVenda);

    nfe.InfAdic.infCpl = ComTextosDoSimples(Campo(qryVenda, "OBS1"), nfe, op);
    nfe.InfAdic.infAdFisco = Campo(qryVenda, "OBS2");
    nfe.exporta.UFembarq.clear();
    nfe.exporta.xLocEmbarq.clear();
    nfe.compra.xNEmp.clear();
    nfe.compra.xPed.clear();
    nfe.compra.xCont.clear();
}

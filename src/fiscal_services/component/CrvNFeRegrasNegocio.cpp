/*
 * Checks a filled NF-e or NFC-e against the authority's rejection rules before it is sent, and
 * returns the broken ones as text, one per line. A validator object is built for one document and
 * one set of settings, works out the clock, layout and model once, and then runs groups of rules
 * that append to a shared error text instead of stopping at the first failure. The pass over the
 * items also adds up their amounts and sets flags, which the totals rules then compare with the
 * declared totals. For that reason the items must run before the totals.
 */
#include "component/CrvNFeRegrasNegocio.h"

#include <QDateTime>
#include <cmath>

#include "CrvDFeUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"
#include "settings/CrvDFeConfiguracao.h"

namespace {

// Literal that stands for a product without a barcode. RegrasItemV4 accepts it in cEAN, whereas a
// blank cEAN is rejected.
const QString kSemGtin = QStringLiteral("SEM GTIN");
const QString kUFExterior = QStringLiteral("EX");
// Municipality code that goes with UF "EX". Its first two digits, 99, are what RegrasLocal expects
// as the state prefix of a foreign place.
constexpr int kMunicipioExterior = 9999999;
// The cProdANP value that RegrasItemV4 treats as GLP: it requires KG as the taxable unit and GLP
// percentages adding up to 100, while other products may not carry those percentages.
constexpr int kAnpGLP = 210203001;
// States where an NFC-e may not be delivered home; the entry matches none of them.
const QStringList kUFsSemEntregaDomicilio = {QStringLiteral("XX")};
// CFOPs an NFC-e item may carry.
const QStringList kCFOPsNFCe = {QStringLiteral("5101"), QStringLiteral("5102"), QStringLiteral("5103"),
                                QStringLiteral("5104"), QStringLiteral("5115"), QStringLiteral("5405"),
                                QStringLiteral("5656"), QStringLiteral("5667"), QStringLiteral("5933"),
                                QStringLiteral("5949")};
// CFOPs of medicine operations that need no batch data.
const QStringList kCFOPsMedSemRastro = {QStringLiteral("5922"), QStringLiteral("6922"), QStringLiteral("5118"),
                                        QStringLiteral("6118"), QStringLiteral("5119"), QStringLiteral("6119"),
                                        QStringLiteral("5120"), QStringLiteral("6120")};

// TDateTime counts days, so a span in seconds is divided by this before it is compared: 600
// seconds is about 0.00694 of a day.
constexpr double kSegundosDia = 86400.0;

// Blank: nothing left once spaces and control characters are cut from both ends.
QString SemEspacosNasPontas(const QString& s)
{
    // The two loops share the bounds, so a text made of blanks alone ends with ini equal to fim
    // and gives an empty result. Characters above the plain space, such as the non-breaking space,
    // are kept.
    qsizetype ini = 0;
    qsizetype fim = s.size();
    while (ini < fim && s[ini].unicode() <= u' ')
        ++ini;
    while (fim > ini && s[fim - 1].unicode() <= u' ')
        --fim;
    return s.mid(ini, fim - ini);
}

bool Vazio(const QString& s) { return SemEspacosNasPontas(s).isEmpty(); }
bool Preenchido(const QString& s) { return !Vazio(s); }

int CodigoEstado(const QString& uf)
{
    // A negative result of the lookup becomes 0, a value no real state code has, so comparing it
    // with the prefix of a real municipality code fails.
    const int c = UFToCodigoUF(uf);
    return c < 0 ? 0 : c;
}

// First two characters of the municipality code, as a number.
int PrefixoMunicipio(int cMun)
{
    bool ok = false;
    // The municipality code starts with the state code: 3550308 gives 35, and 9999999 gives 99. An
    // unset code of 0 gives 0.
    const int v = QString::number(cMun).left(2).toInt(&ok);
    return ok ? v : 0;
}

// Products of a price and a quantity are compared in double, so the comparison is on nine
// decimals to keep the binary noise out.
bool DifereMaisQue(double a, double b, double tolerancia)
{
    // At the limit itself the rounding decides. 1.01 - 1.00 in double comes out slightly above
    // 0.01 and would count as a difference; rounded to nine decimals it is 0.01, which is not
    // greater than the tolerance, so the pair passes.
    return std::round(std::fabs(a - b) * 1e9) / 1e9 > tolerancia;
}

bool DifereMaisQue(Currency a, Currency b, Currency tolerancia)
{
    // Currency is subtracted without going through double, so no rounding is needed. The
    // difference must exceed the tolerance: with 0.009, amounts one cent apart differ.
    const Currency d = a - b;
    return (d < Currency() ? -d : d) > tolerancia;
}

// Pads on the left but does not cut: 5 in three places is "005", while 1234 in three places stays
// "1234". ChaveConfere relies on that, since an oversized value then cannot match its slot.
QString Zeros(qint64 valor, int tamanho) { return QString::number(valor).rightJustified(tamanho, u'0'); }

// Works on one document for one run. The error text and the item sums build up in the object and
// are not reset, so Executar must be called once per instance.
class TValidadorRegras
{
public:
    // Both arguments are kept as references, so the document and the settings must outlive the
    // validator and should not change while it runs.
    TValidadorRegras(const TNFe& nfe, const TConfiguracoes& conf) : N(nfe), C(conf)
    {
        const TWebServicesConf& ws = C.WebServices();
        // The reference time is the clock in the configured time zone plus 300 seconds. A document
        // stamped up to five minutes ahead of that clock is therefore not taken as issued in the
        // future, and the age limits below are measured from this shifted time.
        Agora = ParaTDateTime(DataHoraNoFusoConfigurado(ws.TimeZoneConf, ws.UF()).addSecs(300));
        V4 = N.infNFe.Versao >= 4.00;
        // A model other than 65 or 55 leaves both flags false. The document then goes through the
        // common rules without the sets specific to either model.
        NFCe = N.Ide.modelo == 65;
        NFe = N.Ide.modelo == 55;
    }

    // The order matters at one point: RegrasItens fills the sums and the import, direct billing
    // and fuel flags that RegrasTotais reads. Run the other way round, the totals would be
    // compared with zeros. An empty result means that no rule was broken.
    QString Executar()
    {
        RegrasDocumento();
        if (NFCe)
            RegrasNFCe();
        else if (NFe)
            RegrasNFe();
        RegrasAutXML();
        RegrasItens();
        RegrasTotais();
        RegrasPagamento();
        if (Erros.isEmpty())
            return QString();
        return QStringLiteral("Erro(s) nas Regras de negócios da nota: ") + QString::number(N.Ide.nNF)
               + QStringLiteral("\r\n") + Erros;
    }

private:
    // The condition states the error, not the valid case: true adds the message. It is evaluated
    // before the call, so a rule that indexes a list needs its own guard around the call, as the
    // referenced note in RegrasNFe has.
    void Rejeitar(bool condicao, const QString& msg)
    {
        if (condicao)
            Erros += msg + QStringLiteral("\r\n");
    }
    // The message must end with the opening "[nItem: ", because the number and the closing bracket
    // are added here: item 3 ends as "[nItem: 3]".
    void RejeitarItem(bool condicao, const QString& msg, int nItem)
    {
        if (condicao)
            Erros += msg + QString::number(nItem) + QStringLiteral("]\r\n");
    }

    bool ChaveConfere() const;
    void RegrasDocumento();
    void RegrasLocal(const TLocalNFe& l, const QString& m1, const QString& m2, const QString& m3);
    void RegrasNFCe();
    void RegrasNFe();
    void RegrasCobranca();
    void RegrasAutXML();
    void RegrasItens();
    void RegrasItemV4(const TDetCollectionItem& det);
    void SomarItem(const TDetCollectionItem& det, bool servico);
    void RegrasTotais();
    void RegrasPagamento();

    const TNFe& N;
    const TConfiguracoes& C;
    // Reference time in days, already moved five minutes ahead by the constructor. Do not add that
    // allowance again in a rule.
    TDateTime Agora = 0;
    bool V4 = false;
    bool NFCe = false;
    bool NFe = false;
    QString Erros;

    // gathered over the items
    bool CombustivelDecidido = false;
    // True when the first item that names a consumption state names one other than the issuer's.
    // RegrasItemV4 sets it, so for older layouts it stays false.
    bool CombustivelOutraUF = false;
    bool FaturamentoDireto = false;
    bool Importacao = false;
    // Sums of the item amounts, filled by SomarItem and compared in RegrasTotais. PIS and COFINS
    // are held twice, since the document declares them apart for services and for goods.
    struct
    {
        Currency vTotTrib, vFrete, vSeg, vOutro, vDesc, vII, vIPI, vIPIDevol, vICMSDeson;
        Currency vPISServ, vCOFINSServ, vPIS, vCOFINS;
        Currency vBC, vICMS, vBCST, vICMSST, vFCP, vFCPST, vFCPSTRet, vICMSMonoReten;
        Currency vPISST, vCOFINSST, vProd;
    } S;
};

// Rebuilds the key piece by piece from the document's fields and compares each piece at its fixed
// position. The nine pieces cover positions 0 to 42; the check digit that follows is left to
// ValidarChaveAcesso in RegrasDocumento.
bool TValidadorRegras::ChaveConfere() const
{
    const QString chave = SomenteDigitos(N.infNFe.ID);
    const TIde& ide = N.Ide;
    // An issue date in March 2024 gives "24" and "03". A date that is not valid gives "00" for
    // both, which does not match the month of a real key.
    const QDate emissao = DataDeTDateTime(ide.dEmi);
    const QString ano = Zeros(emissao.isValid() ? emissao.year() : 0, 4);
    const QString mes = Zeros(emissao.isValid() ? emissao.month() : 0, 2);
    const struct
    {
        int pos, tam;
        QString valor;
    } campos[] = {
        {0, 2, Zeros(ide.cUF, 2)},
        {2, 2, ano.right(2)},
        {4, 2, mes},
        {6, 14, SomenteDigitos(N.Emit.CNPJCPF).rightJustified(14, u'0')},
        {20, 2, Zeros(ide.modelo, 2)},
        {22, 3, Zeros(ide.serie, 3)},
        {25, 9, Zeros(ide.nNF, 9)},
        {34, 1, TipoEmissaoToStr(ide.tpEmis)},
        {35, 8, Zeros(ide.cNF, 8)},
    };
    // A key that is too short also ends here, since mid then returns fewer characters than the
    // expected piece.
    for (const auto& c : campos)
        if (chave.mid(c.pos, c.tam) != c.valor)
            return false;
    return true;
}

// Rules common to both models. Two sources are set against each other: the emission type written
// in the document (ide.tpEmis) and the one the component is configured for (forma). The issuer's
// state is likewise checked both against the configured service and against its own address.
void TValidadorRegras::RegrasDocumento()
{
    const TIde& ide = N.Ide;
    const TEmit& emitente = N.Emit;
    const TpcnTipoEmissao forma = C.Geral().FormaEmissao;
    const int codigoEmit = CodigoEstado(emitente.EnderEmit.UF);

    Rejeitar(N.infNFe.Versao < 3.10, QStringLiteral("701-Rejeição: Versão inválida"));
    Rejeitar(!ChaveConfere(), QStringLiteral("502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes"));
    Rejeitar(!ValidarCodigoNumerico(ide.cNF, ide.nNF, 8), QStringLiteral("897-Rejeição: Código numérico em formato inválido "));
    // Compares the issuer's municipality with the state the component is set up for. Rule 273
    // further down compares the same prefix with the UF of the issuer's address, so the three must
    // agree.
    Rejeitar(QString::number(PrefixoMunicipio(emitente.EnderEmit.cMun)) != QString::number(C.WebServices().UFCodigo()),
             QStringLiteral("226-Rejeição: Código da UF do Emitente diverge da UF autorizadora"));
    Rejeitar(ide.dEmi > Agora, QStringLiteral("703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"));
    // Dates are in days, so this is a limit of thirty days counted from the shifted clock.
    Rejeitar(Agora - ide.dEmi > 30, QStringLiteral("228-Rejeição: Data de Emissão muito atrasada"));
    Rejeitar(!ValidarChaveAcesso(N.infNFe.ID), QStringLiteral("253-Rejeição: Digito Verificador da chave de acesso composta inválida"));
    Rejeitar(!ValidarCodigoMunicipio(ide.cMunFG), QStringLiteral("270-Rejeição: Código Município do Fato Gerador: dígito inválido"));
    Rejeitar(PrefixoMunicipio(ide.cMunFG) != codigoEmit, QStringLiteral("271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente"));
    // The next three rules tie the document to the configured mode. SCAN or SVC types are refused
    // while the component is in normal mode, SCAN mode demands the SCAN type, and either SVC mode
    // accepts both SVC types.
    const bool contingenciaSCANouSVC = ide.tpEmis == teSCAN || ide.tpEmis == teSVCAN || ide.tpEmis == teSVCRS;
    Rejeitar(contingenciaSCANouSVC && forma == teNormal,
             QStringLiteral("570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC"));
    Rejeitar(forma == teSCAN && ide.tpEmis != teSCAN,
             QStringLiteral("571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN"));
    Rejeitar((forma == teSVCAN || forma == teSVCRS) && ide.tpEmis != teSVCAN && ide.tpEmis != teSVCRS,
             QStringLiteral("713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada"));
    Rejeitar(C.WebServices().Ambiente != ide.tpAmb,
             QStringLiteral("252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do ambiente do Web Service)"));
    Rejeitar((ide.procEmi == peAvulsaFisco || ide.procEmi == peAvulsaContribuinte) && ide.tpEmis != teNormal,
             QStringLiteral("370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido"));
    // Contingency data and emission type must go together: normal emission may carry neither
    // reason nor entry time, and the three types in the next rule need the reason.
    Rejeitar(ide.tpEmis == teNormal && (!ide.xJust.isEmpty() || ide.dhCont != 0),
             QStringLiteral("556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal"));
    Rejeitar((ide.tpEmis == teContingencia || ide.tpEmis == teFSDA || ide.tpEmis == teOffLine) && ide.xJust.isEmpty(),
             QStringLiteral("557-A Justificativa de entrada em contingência deve ser informada"));
    // An unset time is 0 and cannot be later than now, so this rule needs no guard. The next one
    // does: without the test for 0, an unset time would look many years old.
    Rejeitar(ide.dhCont > Agora, QStringLiteral("558-Rejeição: Data de entrada em contingência posterior a data de recebimento"));
    Rejeitar(ide.dhCont != 0 && Agora - ide.dhCont > 30, QStringLiteral("569-Rejeição: Data de entrada em contingência muito atrasada"));
    Rejeitar(!ValidarCNPJouCPF(emitente.CNPJCPF), QStringLiteral("207-Rejeição: CNPJ do emitente inválido"));
    Rejeitar(!ValidarCodigoMunicipio(emitente.EnderEmit.cMun), QStringLiteral("272-Rejeição: Código Município do Emitente: dígito inválido"));
    Rejeitar(PrefixoMunicipio(emitente.EnderEmit.cMun) != codigoEmit, QStringLiteral("273-Rejeição: Código Município do Emitente: difere da UF do emitente"));
    Rejeitar(emitente.IE.isEmpty(), QStringLiteral("229-Rejeição: IE do emitente não informada"));
    Rejeitar(!ValidarIE(emitente.IE, emitente.EnderEmit.UF), QStringLiteral("209-Rejeição: IE do emitente inválida "));
    // Just the digits are counted, so punctuation in the CNPJ does not matter. Numbers of fewer
    // than 12 digits are checked as a CPF in RegrasNFe.
    const QString dest = SemEspacosNasPontas(SomenteDigitos(N.Dest.CNPJCPF));
    Rejeitar(dest.size() > 13 && !ValidarCNPJ(dest), QStringLiteral("208-Rejeição: CNPJ do destinatário inválido"));

    // A place left empty raises nothing: without UF, municipality name and code, the three
    // conditions in RegrasLocal are false.
    RegrasLocal(N.Retirada,
                QStringLiteral("513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\""),
                QStringLiteral("276-Rejeição: Código Município do Local de Retirada: dígito inválido"),
                QStringLiteral("277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada"));
    RegrasLocal(N.Entrega,
                QStringLiteral("515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\""),
                QStringLiteral("278-Rejeição: Código Município do Local de Entrega: dígito inválido"),
                QStringLiteral("279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega"));

    const TTransportaNFe& t = N.Transp.Transporta;
    if (Preenchido(t.CNPJCPF)) {
        const QString d = SemEspacosNasPontas(SomenteDigitos(t.CNPJCPF));
        Rejeitar(d.size() > 13 && !ValidarCNPJ(d), QStringLiteral("542-Rejeição: CNPJ do Transportador inválido"));
        Rejeitar(d.size() < 12 && !ValidarCPF(d), QStringLiteral("543-Rejeição: CPF do Transportador inválido"));
    }
    // The state becomes mandatory once the carrier has an IE, because the IE is validated by the
    // rules of its state.
    if (Preenchido(t.IE)) {
        Rejeitar(Vazio(t.UF), QStringLiteral("559-Rejeição: UF do Transportador não informada"));
        Rejeitar(!ValidarIE(t.IE, t.UF), QStringLiteral("544-Rejeição: IE do Transportador inválida"));
    }
}

// Pick-up and delivery places.
void TValidadorRegras::RegrasLocal(const TLocalNFe& l, const QString& m1, const QString& m2, const QString& m3)
{
    // For UF "EX" the code must be 9999999. A foreign place with code 3550308 breaks two rules:
    // this one, and the prefix rule below, which expects 99 and finds 35.
    Rejeitar(l.UF == kUFExterior && l.cMun != kMunicipioExterior, m1);
    // The code is verified when a municipality name was given and the place is in the country; a
    // foreign place skips this test.
    Rejeitar(l.UF != kUFExterior && !l.xMun.isEmpty() && !ValidarCodigoMunicipio(l.cMun), m2);
    const int esperado = l.UF == kUFExterior ? 99 : CodigoEstado(l.UF);
    Rejeitar(!l.UF.isEmpty() && l.cMun > 0 && PrefixoMunicipio(l.cMun) != esperado, m3);
}

// Most of these rules refuse data that belongs to an NF-e. Home delivery is the main exception: it
// turns the bans on freight and carrier data around, so entregaDomicilio must be considered when
// one of them changes.
void TValidadorRegras::RegrasNFCe()
{
    const TIde& ide = N.Ide;
    const TTransp& tr = N.Transp;
    const TTransportaNFe& t = tr.Transporta;
    const bool entregaDomicilio = ide.indPres == pcEntregaDomicilio;
    // The delay rule below applies to these emission types. Off-line contingency is left out
    // because such a receipt is issued first and transmitted later.
    const bool emissaoOnLine = ide.tpEmis == teNormal || ide.tpEmis == teSCAN || ide.tpEmis == teSVCAN || ide.tpEmis == teSVCRS;

    // Ten minutes are taken from a clock that is already five minutes ahead. With the configured
    // clock at 12:00, Agora is 12:05 and the limit is 11:55, so a receipt stamped 11:54 is
    // rejected and one stamped 11:56 passes.
    Rejeitar(ide.dEmi < Agora - 600 / kSegundosDia && emissaoOnLine, QStringLiteral("704-Rejeição: NFC-e com Data-Hora de emissão atrasada"));
    Rejeitar(ide.dSaiEnt != 0, QStringLiteral("705-Rejeição: NFC-e com data de entrada/saída"));
    Rejeitar(ide.tpNF == tnEntrada, QStringLiteral("706-Rejeição: NFC-e para operação de entrada"));
    Rejeitar(ide.idDest != doInterna, QStringLiteral("707-NFC-e para operação interestadual ou com o exterior"));
    Rejeitar(ide.tpImp != tiNFCe && ide.tpImp != tiMsgEletronica, QStringLiteral("709-Rejeição: NFC-e com formato de DANFE inválido"));
    Rejeitar(ide.tpEmis == teSCAN, QStringLiteral("782-Rejeição: NFC-e não é autorizada pelo SCAN"));
    Rejeitar(ide.tpEmis == teSVCAN || ide.tpEmis == teSVCRS, QStringLiteral("783-Rejeição: NFC-e não é autorizada pela SVC"));
    Rejeitar(ide.finNFe != fnNormal, QStringLiteral("715-Rejeição: Rejeição: NFC-e com finalidade inválida"));
    Rejeitar(ide.indFinal == cfNao, QStringLiteral("716-Rejeição: NFC-e em operação não destinada a consumidor final"));
    Rejeitar(ide.indPres != pcPresencial && !entregaDomicilio, QStringLiteral("717-Rejeição: NFC-e em operação não presencial"));
    Rejeitar(entregaDomicilio && kUFsSemEntregaDomicilio.contains(N.Emit.EnderEmit.UF),
             QStringLiteral("785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF"));
    Rejeitar(ide.NFref.Count() > 0, QStringLiteral("708-Rejeição: NFC-e não pode referenciar documento fiscal"));
    Rejeitar(Preenchido(N.Emit.IEST), QStringLiteral("718-Rejeição: NFC-e não deve informar IE de Substituto Tributário"));
    // One street is enough, either in the delivery place or in the recipient's address; the
    // rejection needs both to be blank.
    Rejeitar(entregaDomicilio && Vazio(N.Entrega.xLgr) && Vazio(N.Dest.EnderDest.xLgr),
             QStringLiteral("787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário"));
    Rejeitar(N.Dest.indIEDest != inNaoContribuinte, QStringLiteral("789-Rejeição: NFC-e para destinatário contribuinte de ICMS"));
    Rejeitar(Preenchido(N.Dest.IE), QStringLiteral("729-Rejeição: NFC-e com informação da IE do destinatário"));
    Rejeitar(Preenchido(N.Dest.ISUF), QStringLiteral("730-Rejeição: NFC-e com Inscrição Suframa"));
    Rejeitar(tr.modFrete != mfSemFrete && !entregaDomicilio, QStringLiteral("753-Rejeição: NFC-e com Frete"));
    const bool comTransportador = Preenchido(t.CNPJCPF) || Preenchido(t.xNome) || Preenchido(t.IE) || Preenchido(t.xEnder)
                                  || Preenchido(t.xMun) || Preenchido(t.UF);
    // Without home delivery a single filled carrier field is an error; with it, the next rule
    // demands at least the carrier's document number and name.
    Rejeitar(!entregaDomicilio && comTransportador, QStringLiteral("754-Rejeição: NFC-e com dados do Transportador"));
    Rejeitar(entregaDomicilio && (Vazio(t.CNPJCPF) || Vazio(t.xNome)),
             QStringLiteral("786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador"));
    const TretTransp& ret = tr.retTransp;
    Rejeitar(ret.vServ > 0 || ret.vBCRet > 0 || ret.pICMSRet > 0 || ret.vICMSRet > 0 || Preenchido(ret.CFOP) || ret.cMunFG > 0,
             QStringLiteral("755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte"));
    const TveicTransp& v = tr.veicTransp;
    Rejeitar(Preenchido(v.placa) || Preenchido(v.UF) || Preenchido(v.RNTC), QStringLiteral("756-Rejeição: NFC-e com dados do veículo de Transporte"));
    Rejeitar(tr.Reboque.Count() > 0, QStringLiteral("757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte"));
    Rejeitar(Preenchido(tr.vagao), QStringLiteral("758-Rejeição: NFC-e com dados do Vagão de Transporte"));
    Rejeitar(Preenchido(tr.balsa), QStringLiteral("759-Rejeição: NFC-e com dados da Balsa de Transporte"));
    const TFat& fat = N.Cobr.Fat;
    Rejeitar(Preenchido(fat.nFat) || fat.vOrig > 0 || fat.vDesc > 0 || fat.vLiq > 0 || N.Cobr.Dup.Count() > 0,
             QStringLiteral("760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)"));
    // Required in both layouts for this model, whereas RegrasNFe decides by the layout version.
    Rejeitar(N.pag.Count() == 0, QStringLiteral("769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento"));
    const TCompra& compra = N.compra;
    // The three trimmed texts are joined, so the result is non-empty as soon as one of them has
    // content.
    Rejeitar(!(SemEspacosNasPontas(compra.xNEmp) + SemEspacosNasPontas(compra.xPed) + SemEspacosNasPontas(compra.xCont)).isEmpty(),
             QStringLiteral("762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)"));
    const Tcana& cana = N.cana;
    Rejeitar(Preenchido(cana.safra) || Preenchido(cana.ref) || cana.fordia.Count() > 0 || cana.deduc.Count() > 0,
             QStringLiteral("763-Rejeição: NFC-e com dados de aquisição de Cana"));
}

// Rules for model 55. Several of them cross the kind of operation (ide.idDest) with the
// recipient's state, so a change to one should be read together with 509, 727, 771 and 773.
void TValidadorRegras::RegrasNFe()
{
    const TIde& ide = N.Ide;
    const TDest& dest = N.Dest;
    const QString& ufDest = dest.EnderDest.UF;
    const QString& ufEmit = N.Emit.EnderEmit.UF;
    const bool complementar = ide.finNFe == fnComplementar;

    // An unset date of 0 gives a large negative difference and passes without a guard. The two
    // rules after it test for 0 first, because an unset date would fail both.
    Rejeitar(ide.dSaiEnt - Agora > 30, QStringLiteral("504-Rejeição: Data de Entrada/Saída posterior ao permitido"));
    Rejeitar(ide.dSaiEnt != 0 && Agora - ide.dSaiEnt > 30, QStringLiteral("505-Rejeição: Data de Entrada/Saída anterior ao permitido"));
    Rejeitar(ide.dSaiEnt != 0 && ide.dEmi > ide.dSaiEnt, QStringLiteral("506-Rejeição: Data de Saída menor que a Data de Emissão"));
    Rejeitar(ide.tpImp == tiNFCe || ide.tpImp == tiMsgEletronica, QStringLiteral("710-Rejeição: NF-e com formato de DANFE inválido"));
    Rejeitar(ide.tpEmis == teOffLine, QStringLiteral("711-Rejeição: NF-e com contingência off-line"));
    Rejeitar(complementar && ide.NFref.Count() == 0, QStringLiteral("254-Rejeição: NF-e complementar não possui NF referenciada"));
    Rejeitar(complementar && ide.NFref.Count() > 1, QStringLiteral("255-Rejeição: NF-e complementar possui mais de uma NF referenciada"));
    // Entered with exactly one reference, which makes the index 0 valid; zero or several
    // references have already been reported by the two rules above.
    if (complementar && ide.NFref.Count() == 1) {
        const TNFrefCollectionItem& ref = ide.NFref[0];
        const QString& cnpjEmit = N.Emit.CNPJCPF;
        // The reference may be an ordinary note (RefNF) or a producer's note (RefNFP). Just the
        // filled one is compared, so a reference that uses neither group passes this rule and the
        // state rule below.
        Rejeitar((!ref.RefNF.CNPJ.isEmpty() && ref.RefNF.CNPJ != cnpjEmit) || (!ref.RefNFP.CNPJCPF.isEmpty() && ref.RefNFP.CNPJCPF != cnpjEmit),
                 QStringLiteral("269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada"));
        const int uf = CodigoEstado(ufEmit);
        Rejeitar((ref.RefNF.nNF > 0 && ref.RefNF.cUF != uf) || (ref.RefNFP.nNF > 0 && ref.RefNFP.cUF != uf),
                 QStringLiteral("678-Rejeição: NF referenciada com UF diferente da NF-e complementar"));
    }
    Rejeitar(ide.finNFe == fnDevolucao && ide.NFref.Count() == 0, QStringLiteral("321-Rejeição: NF-e devolução não possui NF referenciada"));
    Rejeitar(ide.indPres == pcEntregaDomicilio, QStringLiteral("794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio"));
    const QString doc = SemEspacosNasPontas(SomenteDigitos(dest.CNPJCPF));
    // An empty number is accepted here because a foreign recipient may have none; interstate
    // operations are made to supply one by the next rule.
    Rejeitar(!doc.isEmpty() && doc.size() < 12 && !ValidarCPF(doc), QStringLiteral("237-Rejeição: CPF do destinatário inválido"));
    Rejeitar(ide.idDest == doInterestadual && Vazio(dest.CNPJCPF), QStringLiteral("721-Rejeição: Operação interestadual deve informar CNPJ ou CPF"));
    Rejeitar(ide.idDest == doInterna && Preenchido(dest.idEstrangeiro) && ide.indFinal != cfConsumidorFinal,
             QStringLiteral("723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final"));
    Rejeitar(Vazio(dest.xNome), QStringLiteral("724-Rejeição: NF-e sem o nome do destinatário"));
    Rejeitar(Vazio(dest.EnderDest.xLgr), QStringLiteral("726-Rejeição: NF-e sem a informação de endereço do destinatário"));
    Rejeitar(ufDest == kUFExterior && dest.EnderDest.cMun != kMunicipioExterior,
             QStringLiteral("509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior"));
    Rejeitar(ide.idDest == doExterior && ufDest != kUFExterior, QStringLiteral("727-Rejeição: Operação com Exterior e UF diferente de EX"));
    Rejeitar(ide.idDest == doInterestadual && ufDest == kUFExterior, QStringLiteral("771-Rejeição: Operação Interestadual e UF de destino com EX"));
    // A buyer from another state is accepted in an internal operation when the sale is made in
    // person, hence the exception for pcPresencial.
    Rejeitar(ide.idDest == doInterna && ufDest != ufEmit && ide.indPres != pcPresencial,
             QStringLiteral("773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial"));
    Rejeitar(ide.idDest == doExterior && dest.indIEDest != inNaoContribuinte,
             QStringLiteral("790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS"));
    // The payment group changes sides with the layout: forbidden before 4.00, mandatory from 4.00
    // on. A document without payment still needs an entry, marked as having no payment.
    Rejeitar(!V4 && N.pag.Count() > 0, QStringLiteral("768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento"));
    Rejeitar(V4 && N.pag.Count() == 0, QStringLiteral("769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento"));
    Rejeitar(V4 && ide.indPres == pcPresencialForaEstabelecimento && ide.NFref.Count() == 0,
             QStringLiteral("864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não informada NF referenciada"));
    const TveicTransp& v = N.Transp.veicTransp;
    Rejeitar(V4 && ide.idDest == doInterestadual
                 && (Preenchido(v.placa) || Preenchido(v.UF) || Preenchido(v.RNTC) || N.Transp.Reboque.Count() > 0),
             QStringLiteral("868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados"));

    // Invoice and instalments are checked for normal and complementary documents of layout 4.00;
    // returns and adjustments skip them.
    if (V4 && (ide.finNFe == fnNormal || ide.finNFe == fnComplementar))
        RegrasCobranca();
}

// Invoice and instalments of an NF-e.
void TValidadorRegras::RegrasCobranca()
{
    const TFat& fat = N.Cobr.Fat;
    Rejeitar(fat.vDesc > fat.vOrig, QStringLiteral("895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura"));
    // With an original value of 100.00 and a discount of 10.00, the net value must be exactly
    // 90.00. A document without an invoice passes, as zero equals zero minus zero.
    Rejeitar(fat.vLiq != fat.vOrig - fat.vDesc,
             QStringLiteral("902-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto"));
    // The time of day is cut off so that an instalment due on the day of issue passes. Issued on
    // day 45000.75, the document would otherwise reject a due date of 45000.
    const TDateTime dataEmissao = std::floor(static_cast<TDateTime>(N.Ide.dEmi));
    // Starts at the issue date, so the first instalment is compared with it twice: a due date
    // before issue breaks both date rules. Later instalments may fall on the same day as the
    // previous one but not before it.
    TDateTime anterior = dataEmissao;
    Currency soma;
    for (int i = 0; i < N.Cobr.Dup.Count(); ++i) {
        const TDupCollectionItem& dup = N.Cobr.Dup[i];
        Rejeitar(dup.nDup.isEmpty(), QStringLiteral("857-Rejeição: Número da parcela inválido ou não informado"));
        Rejeitar(dup.dVenc < dataEmissao,
                 QStringLiteral("894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão"));
        Rejeitar(anterior > dup.dVenc,
                 QStringLiteral("867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela anterior"));
        anterior = dup.dVenc;
        soma += dup.vDup;
    }
    // A shortfall is what triggers this rule. For a net value of 90.00, two instalments of 45.00
    // pass, while 45.00 and 44.00 add up to 89.00 and are rejected. A document without instalments
    // is left alone.
    Rejeitar(N.Cobr.Dup.Count() > 0 && ((fat.vLiq > 0 && fat.vLiq > soma) || soma < fat.vOrig - fat.vDesc),
             QStringLiteral("851-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura"));
}

// Parties allowed to download the XML.
void TValidadorRegras::RegrasAutXML()
{
    for (int i = 0; i < N.autXML.Count(); ++i) {
        // Eleven digits or fewer are checked as a CPF and anything longer as a CNPJ, so each entry
        // gets exactly one of the two tests.
        const QString d = SemEspacosNasPontas(SomenteDigitos(N.autXML[i].CNPJCPF));
        Rejeitar(d.size() <= 11 && !ValidarCPF(d), QStringLiteral("325-Rejeição: CPF autorizado para download inválido"));
        Rejeitar(d.size() > 11 && !ValidarCNPJ(d), QStringLiteral("323-Rejeição: CNPJ autorizado para download inválido"));
    }
}

// Checks each item by itself and then passes it to SomarItem. Items that broke a rule are added
// too, since the declared totals are compared with the sum of the whole list.
void TValidadorRegras::RegrasItens()
{
    const TIde& ide = N.Ide;
    for (int i = 0; i < N.Det.Count(); ++i) {
        const TDetCollectionItem& det = N.Det[i];
        const TProd& p = det.Prod;
        const TImposto& imp = det.Imposto;
        const TICMS& icms = imp.ICMS;
        // Messages show the item's own number, not its position in the list, so nItem must be
        // filled for them to point to the right item.
        const int n = p.nItem;
        // An item counts as a service when its NCM is "00" or it has a service list code. This
        // exempts it from the eight-digit NCM and decides which PIS, COFINS and product sums it
        // goes into.
        const bool servico = SemEspacosNasPontas(p.NCM) == u"00" || Preenchido(imp.ISSQN.cListServ);

        RejeitarItem(!servico && SemEspacosNasPontas(p.NCM).size() < 8, QStringLiteral("777-Rejeição: Obrigatória a informação do NCM completo [nItem: "), n);
        if (NFCe) {
            RejeitarItem(icms.CSOSN == csosn101 || icms.CSOSN == csosn201 || icms.CSOSN == csosn202 || icms.CSOSN == csosn203,
                         QStringLiteral("383-Rejeição: NFC-e Item com CSOSN indevido [nItem: "), n);
            RejeitarItem(icms.CST == cst10 || icms.CST == cst30 || icms.CST == cst50 || icms.CST == cst51 || icms.CST == cst70,
                         QStringLiteral("766-Rejeição: NFC-e Item com CST indevido [nItem: "), n);
            // The whole code must be one of the list: a fragment such as "510" is no CFOP.
            RejeitarItem(!kCFOPsNFCe.contains(SomenteDigitos(p.CFOP)), QStringLiteral("725-Rejeição: NFC-e com CFOP inválido [nItem: "), n);
            RejeitarItem(p.IndTot == itNaoSomaTotalNFe,
                         QStringLiteral("774-Rejeição: NFC-e com indicador de item não participante do total [nItem: "), n);
            RejeitarItem(!p.veicProd.chassi.isEmpty(), QStringLiteral("736-Rejeição: NFC-e com grupo de Veículos novos [nItem: "), n);
            RejeitarItem(p.arma.Count() > 0, QStringLiteral("738-Rejeição: NFC-e com grupo de Armamentos [nItem: "), n);
            RejeitarItem(!p.nRECOPI.isEmpty(), QStringLiteral("348-Rejeição: NFC-e com grupo RECOPI [nItem: "), n);
            // CST 51 is also in the list of rule 766 above, so such an item produces two messages.
            RejeitarItem(icms.CST == cst51, QStringLiteral("740-Rejeição: NFC-e com CST 51-Diferimento [nItem: "), n);
            RejeitarItem(icms.CST == cstPart10 || icms.CST == cstPart90,
                         QStringLiteral("741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: "), n);
            const TIPI& ipi = imp.IPI;
            RejeitarItem(!ipi.cEnq.isEmpty() || ipi.vBC != 0 || ipi.qUnid != 0 || ipi.vUnid != 0 || ipi.pIPI != 0 || ipi.vIPI != 0,
                         QStringLiteral("742-Rejeição: NFC-e com grupo do IPI [nItem: "), n);
            const TII& ii = imp.II;
            // A CFOP starting with 3 marks an entry from abroad, so it counts as import data even
            // when the amounts are zero.
            RejeitarItem(ii.vBc > 0 || ii.vDespAdu > 0 || ii.vII > 0 || ii.vIOF > 0 || p.CFOP.startsWith(u'3'),
                         QStringLiteral("743-Rejeição: NFC-e com grupo do II [nItem: "), n);
            const TPISST& pst = imp.PISST;
            RejeitarItem(pst.vBc > 0 || pst.pPis > 0 || pst.qBCProd > 0 || pst.vAliqProd > 0 || pst.vPIS > 0,
                         QStringLiteral("746-Rejeição: NFC-e com grupo do PIS-ST [nItem: "), n);
            const TCOFINSST& cst = imp.COFINSST;
            RejeitarItem(cst.vBC > 0 || cst.pCOFINS > 0 || cst.qBCProd > 0 || cst.vAliqProd > 0 || cst.vCOFINS > 0,
                         QStringLiteral("749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: "), n);
        }
        const bool normal = ide.finNFe == fnNormal;
        const double vProd = p.vProd.ToDouble();
        // The unit price is a double and its product is compared with the declared value within
        // one cent. 3 units at 3.333 give 9.999 and fit a value of 10.00, while 4 units at 2.50
        // against 10.02 are rejected. Documents of other purposes skip this check.
        RejeitarItem(normal && DifereMaisQue(p.vUnCom * p.qCom.ToDouble(), vProd, 0.01),
                     QStringLiteral("629-Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e Quantidade Comercial [nItem: "), n);
        RejeitarItem(normal && DifereMaisQue(p.vUnTrib * p.qTrib.ToDouble(), vProd, 0.01),
                     QStringLiteral("630-Rejeição: Valor do Produto difere do produto Valor Unitário de Tributação e Quantidade Tributável [nItem: "), n);
        const bool cstComAliquota = icms.CST == cst00 || icms.CST == cst10 || icms.CST == cst20 || icms.CST == cst70;
        // The rate is a percentage: a base of 150.00 at 18 gives 27.00, so a declared 27.01 passes
        // and 27.02 does not. It applies to the four CST values listed above, in normal documents.
        RejeitarItem(cstComAliquota && normal && DifereMaisQue(icms.pICMS.ToDouble() / 100 * icms.vBC.ToDouble(), icms.vICMS.ToDouble(), 0.01),
                     QStringLiteral("528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: "), n);
        RejeitarItem(icms.motDesICMS == mdiSuframa && N.Dest.ISUF.isEmpty(),
                     QStringLiteral("625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM [nItem: "), n);
        const TISSQN& iss = imp.ISSQN;
        // One filled ISSQN field is enough to treat the item as taxed by the municipality, which
        // makes the issuer's municipal registration mandatory.
        const bool comISSQN = iss.vBC > 0 || iss.vAliq > 0 || iss.vISSQN > 0 || iss.cMunFG > 0 || !iss.cListServ.isEmpty();
        RejeitarItem(N.Emit.IM.isEmpty() && comISSQN,
                     QStringLiteral("530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal [nItem: "), n);
        RejeitarItem(iss.cMunFG > 0 && !ValidarCodigoMunicipio(iss.cMunFG),
                     QStringLiteral("287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: "), n);

        if (V4)
            RegrasItemV4(det);
        // Must run for each item and in each layout, otherwise RegrasTotais would report
        // differences that are not in the document.
        SomarItem(det, servico);
    }
}

// Item rules of layout 4.00: GTINs, manufacturer, fuel, batches and medicines.
void TValidadorRegras::RegrasItemV4(const TDetCollectionItem& det)
{
    const TIde& ide = N.Ide;
    const TProd& p = det.Prod;
    const int n = p.nItem;
    // For the pairing rules, blank and "SEM GTIN" mean the same: no barcode. A real code in one of
    // the two fields requires a real code in the other, so cEAN "SEM GTIN" with a barcode in
    // cEANTrib gives error 886.
    const bool semGtinTrib = Vazio(p.cEANTrib) || SemEspacosNasPontas(p.cEANTrib) == kSemGtin;
    const bool semGtin = Vazio(p.cEAN) || SemEspacosNasPontas(p.cEAN) == kSemGtin;

    if (Preenchido(p.cEAN) && p.cEAN != kSemGtin) {
        RejeitarItem(!ValidarGTIN(p.cEAN), QStringLiteral("611-Rejeição: GTIN (cEAN) inválido [nItem: "), n);
        RejeitarItem(!ValidarPrefixoGTIN(p.cEAN), QStringLiteral("882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: "), n);
        RejeitarItem(semGtinTrib, QStringLiteral("885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: "), n);
    }
    if (Preenchido(p.cEANTrib) && p.cEANTrib != kSemGtin) {
        RejeitarItem(!ValidarGTIN(p.cEANTrib), QStringLiteral("612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: "), n);
        RejeitarItem(!ValidarPrefixoGTIN(p.cEANTrib),
                     QStringLiteral("884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: "), n);
        RejeitarItem(semGtin, QStringLiteral("886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: "), n);
    }
    // A product without a barcode has to say so with the literal; leaving the field blank is an
    // error of its own.
    RejeitarItem(Vazio(p.cEAN), QStringLiteral("889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: "), n);
    RejeitarItem(p.indEscala == ieNaoRelevante && p.CNPJFab.isEmpty(),
                 QStringLiteral("879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ do Fabricante [nItem: "), n);
    RejeitarItem(!p.CNPJFab.isEmpty() && !ValidarCNPJ(p.CNPJFab), QStringLiteral("489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: "), n);
    const TComb& comb = p.comb;
    const bool glp = comb.cProdANP == kAnpGLP;
    RejeitarItem(glp && p.uTrib.toUpper() != u"KG",
                 QStringLiteral("854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado [nItem: "), n);
    for (int i = 0; i < p.rastro.Count(); ++i) {
        const TRastroCollectionItem& lote = p.rastro[i];
        // Batch dates are compared with the issue date of the document, not with the current
        // clock. An expiry date equal to the manufacturing date is accepted.
        RejeitarItem(lote.dFab > ide.dEmi, QStringLiteral("877-Rejeição: Data de fabricação maior que a data de processamento [nItem: "), n);
        RejeitarItem(lote.dVal < lote.dFab, QStringLiteral("870-Rejeição: Data de validade incompatível com data de fabricação [nItem: "), n);
    }
    // Gathers the cases in which missing batch data is an error: an outgoing operation that is not
    // a complement, adjustment or return, not sold by internet or telephone, and with a CFOP
    // outside the exempt list. It takes effect for medicine entries that have an ANVISA code.
    const bool medSemRastro = p.rastro.Count() == 0 && ide.finNFe != fnComplementar && ide.finNFe != fnAjuste
                              && ide.finNFe != fnDevolucao && ide.indPres != pcInternet && ide.indPres != pcTeleatendimento
                              && !kCFOPsMedSemRastro.contains(p.CFOP) && ide.tpNF == tnSaida;
    for (int i = 0; i < p.med.Count(); ++i)
        RejeitarItem(medSemRastro && !p.med[i].cProdANVISA.isEmpty(),
                     QStringLiteral("873-Rejeição: Operação com medicamentos e não informado os campos de rastreabilidade [nItem: "), n);
    RejeitarItem(!glp && (comb.pGLP > 0 || comb.pGNn > 0 || comb.pGNi > 0),
                 QStringLiteral("461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto diferente de GLP [nItem: "), n);
    // The three percentages must add up to exactly 100, with no tolerance: 60.5, 30 and 9.5 pass,
    // while 60.5, 30 and 9.4 do not.
    RejeitarItem(glp && comb.pGLP + comb.pGNn + comb.pGNi != Currency(100),
                 QStringLiteral("855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de 100 [nItem: "), n);

    // The first item with a consumption state settles the question for the whole document, and
    // later items do not change it. RegrasTotais uses the answer to lift rule 772.
    if (!CombustivelDecidido && !comb.UFcons.isEmpty()) {
        CombustivelDecidido = true;
        CombustivelOutraUF = comb.UFcons != N.Emit.EnderEmit.UF;
    }
}

void TValidadorRegras::SomarItem(const TDetCollectionItem& det, bool servico)
{
    const TProd& p = det.Prod;
    const TImposto& imp = det.Imposto;
    const TICMS& icms = imp.ICMS;

    // These amounts are added whether or not the item counts towards the document total. PIS and
    // COFINS go to the service or the goods sums according to `servico`, and so does a service's
    // share of the ISSQN totals.
    S.vTotTrib += imp.vTotTrib;
    S.vFrete += p.vFrete;
    S.vSeg += p.vSeg;
    S.vOutro += p.vOutro;
    S.vDesc += p.vDesc;
    S.vII += imp.II.vII;
    S.vIPI += imp.IPI.vIPI;
    S.vIPIDevol += det.vIPIDevol;
    S.vICMSDeson += icms.vICMSDeson;
    (servico ? S.vPISServ : S.vPIS) += imp.PIS.vPIS;
    (servico ? S.vCOFINSServ : S.vCOFINS) += imp.COFINS.vCOFINS;

    // From here on just the items marked as part of the total are added, so an item outside it
    // must not be included in the declared ICMS bases and values either.
    if (p.IndTot == itSomaTotalNFe) {
        S.vBC += icms.vBC;
        S.vICMS += icms.vICMS;
        S.vBCST += icms.vBCST;
        S.vICMSST += icms.vICMSST;
        S.vFCP += icms.vFCP;
        S.vFCPST += icms.vFCPST;
        S.vFCPSTRet += icms.vFCPSTRet;
        S.vICMSMonoReten += icms.vICMSMonoReten;
        // PIS-ST, like COFINS-ST below, enters the sum when the item says that it is part of the
        // total; RegrasTotais then adds both to the expected document value.
        if (imp.PISST.indSomaPISST == ispPISSTCompoe)
            S.vPISST += imp.PISST.vPIS;
        if (imp.COFINSST.indSomaCOFINSST == iscCOFINSSTCompoe)
            S.vCOFINSST += imp.COFINSST.vCOFINS;
        // Services are kept out of the product sum because RegrasTotais adds them through the
        // declared vServ, and they would otherwise count twice. Adjustment documents are the
        // exception and include them here.
        if (!servico || N.Ide.finNFe == fnAjuste)
            S.vProd += p.vProd;
    }
    // One such item is enough to set the flag for the whole document, and the same holds for the
    // import flag below.
    if (p.veicProd.tpOP == toFaturamentoDireto)
        FaturamentoDireto = true;
    if (p.CFOP.startsWith(u'3'))
        Importacao = true;
}

// Compares the declared totals with the sums left by SomarItem, so it depends on RegrasItens
// having run. Most comparisons are exact; the product total and the document total allow a small
// tolerance.
void TValidadorRegras::RegrasTotais()
{
    const TICMSTot& t = N.Total.ICMSTot;
    const TISSQNtot& iss = N.Total.ISSQNtot;
    const QString& ufEmit = N.Emit.EnderEmit.UF;
    // Below one cent, so amounts with two decimals must match while residues in the further
    // decimals are ignored.
    const Currency tolerancia = Currency::FromRaw(90); // 0.009

    // An interstate operation inside one state is refused when the parties differ and delivery is
    // in that state too. Fuel consumed in another state is exempt, which is what
    // CombustivelOutraUF records.
    Rejeitar(!CombustivelOutraUF && N.Ide.idDest == doInterestadual && N.Dest.EnderDest.UF == ufEmit
                 && N.Dest.CNPJCPF != N.Emit.CNPJCPF && N.Entrega.UF == ufEmit,
             QStringLiteral("772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente"));
    Rejeitar(t.vBC != S.vBC, QStringLiteral("531-Rejeição: Total da BC ICMS difere do somatório dos itens"));
    Rejeitar(t.vICMS != S.vICMS, QStringLiteral("532-Rejeição: Total do ICMS difere do somatório dos itens"));
    Rejeitar(t.vICMSDeson != S.vICMSDeson, QStringLiteral("795-Rejeição: Total do ICMS desonerado difere do somatório dos itens"));
    Rejeitar(t.vBCST != S.vBCST, QStringLiteral("533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens"));
    Rejeitar(t.vST != S.vICMSST, QStringLiteral("534-Rejeição: Total do ICMS-ST difere do somatório dos itens"));
    Rejeitar(DifereMaisQue(S.vProd, t.vProd, tolerancia), QStringLiteral("564-Rejeição: Total do Produto / Serviço difere do somatório dos itens"));
    Rejeitar(t.vFrete != S.vFrete, QStringLiteral("535-Rejeição: Total do Frete difere do somatório dos itens"));
    Rejeitar(t.vSeg != S.vSeg, QStringLiteral("536-Rejeição: Total do Seguro difere do somatório dos itens"));
    Rejeitar(t.vDesc != S.vDesc, QStringLiteral("537-Rejeição: Total do Desconto difere do somatório dos itens"));
    Rejeitar(t.vII != S.vII, QStringLiteral("601-Rejeição: Total do II difere do somatório dos itens"));
    Rejeitar(t.vIPI != S.vIPI, QStringLiteral("538-Rejeição: Total do IPI difere do somatório dos itens"));
    Rejeitar(t.vPIS != S.vPIS, QStringLiteral("602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS"));
    Rejeitar(t.vCOFINS != S.vCOFINS, QStringLiteral("603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS"));
    Rejeitar(t.vOutro != S.vOutro, QStringLiteral("604-Rejeição: Total do vOutro difere do somatório dos itens"));
    Rejeitar(iss.vPIS != S.vPISServ, QStringLiteral("608-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN"));
    Rejeitar(iss.vCOFINS != S.vCOFINSServ, QStringLiteral("609-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ISSQN"));
    Rejeitar(t.vFCP != S.vFCP, QStringLiteral("861-Rejeição: Total do FCP difere do somatório dos itens"));
    // These three totals are compared for the NF-e alone; an NFC-e with differences in them gets
    // no message here.
    if (NFe) {
        Rejeitar(t.vFCPST != S.vFCPST, QStringLiteral("862-Rejeição: Total do FCP ST difere do somatório dos itens"));
        Rejeitar(t.vFCPSTRet != S.vFCPSTRet,
                 QStringLiteral("859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do somatório dos itens"));
        Rejeitar(t.vIPIDevol != S.vIPIDevol, QStringLiteral("863-Rejeição: Total do IPI devolvido difere do somatório dos itens"));
    }

    // Goods of 100.00 with freight of 10.00 and a discount of 5.00 give 105.00. The service part
    // comes from the declared vServ rather than from a sum over the items.
    Currency esperado = S.vProd + S.vFrete + S.vSeg + S.vOutro + S.vII + S.vIPI + iss.vServ + S.vPISST + S.vCOFINSST
                        - (S.vDesc + S.vICMSDeson);
    // Amounts due by substitution, retained single-phase ICMS and returned IPI are added unless an
    // item is billed directly. With ST of 8.00 the example above becomes 113.00, or stays at
    // 105.00 under direct billing.
    if (!FaturamentoDireto)
        esperado += S.vICMSST + S.vFCPST + S.vICMSMonoReten + S.vIPIDevol;
    // Two results are accepted, with the relieved ICMS deducted or not. For goods of 100.00 and
    // relief of 12.00, both 88.00 and 100.00 pass. A document with an import item skips the rule.
    Rejeitar(!Importacao && DifereMaisQue(t.vNF, esperado, tolerancia) && DifereMaisQue(t.vNF, esperado + S.vICMSDeson, tolerancia),
             QStringLiteral("610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."));
    Rejeitar(t.vTotTrib != S.vTotTrib, QStringLiteral("685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens"));
}

// Sums the payments first and then picks the rules by layout, model and purpose. An adjustment
// document of layout 4.00 matches neither branch below and gets no payment rule.
void TValidadorRegras::RegrasPagamento()
{
    const TpagCollection& pag = N.pag;
    const Currency vNF = N.Total.ICMSTot.vNF;
    Currency soma;
    bool semPagamento = false;
    for (int i = 0; i < pag.Count(); ++i) {
        soma += pag[i].vPag;
        semPagamento = semPagamento || pag[i].tPag == fpSemPagamento;
    }

    // Before 4.00 the payments of an NFC-e must equal the document total exactly, so the rules
    // about change do not apply.
    if (NFCe && !V4) {
        Rejeitar(soma != vNF, QStringLiteral("767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal"));
        return;
    }
    // An NF-e of an older layout ends here; RegrasNFe has already refused the payment group for
    // it.
    if (!V4)
        return;
    const TpcnFinalidadeNFe fin = N.Ide.finNFe;
    if (fin == fnNormal || fin == fnComplementar) {
        // An NF-e may declare no payment or pay less than its total, for instance when it is
        // settled by instalments, so these two rules are limited to the NFC-e.
        if (NFCe) {
            Rejeitar(semPagamento, QStringLiteral("899-Rejeição: Informado incorretamente o campo meio de pagamento"));
            Rejeitar(vNF > soma, QStringLiteral("865-Rejeição: Total dos pagamentos menor que o total da nota"));
        }
        // Paying 50.00 for a total of 47.30 requires change of 2.70: without it this rule rejects,
        // and with another amount the next one does, as 50.00 minus the change must give 47.30.
        Rejeitar(pag.vTroco == 0 && soma > vNF,
                 QStringLiteral("866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota"));
        Rejeitar(pag.vTroco > 0 && vNF != soma - pag.vTroco, QStringLiteral("869-Rejeição: Valor do troco incorreto"));
    } else if (fin == fnDevolucao) {
        // On a return no money is received, so each payment entry has to be the one that means no
        // payment; an entry that differs adds its own message.
        for (int i = 0; i < pag.Count(); ++i)
            Rejeitar(pag[i].tPag != fpSemPagamento,
                     QStringLiteral("871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento"));
    }
}

} // namespace

// Returns the messages separated by line breaks under a heading with the document number, or an
// empty text when nothing was found. Neither the document nor the settings are changed.
QString ValidarRegrasdeNegociosNFe(const TNFe& NFe, const TConfiguracoes& Configuracoes)
{
    // A new validator for each call keeps sums and messages of one document from reaching the
    // next. It lives until the end of this expression, within the lifetime of both references.
    return TValidadorRegras(NFe, Configuracoes).Executar();
}

// The loopback SEFAZ judges by the authority's validation rules: a table of documents, each
// breaking one rule, with the code SEFAZ answers and where the rule is written; and the same
// judgement reached through the peer itself, by the component's send.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

#include "ComponenteNaSefaz.h"
#include "support/FakeSefaz.h"
#include "support/RegrasSefaz.h"

using namespace caravo::test;

namespace {

// A sale to a person in the emitter's state, in the shop: every rule holds.
QByteArray Referencia()
{
    // The file is read anew on each call, so a caller may alter its copy freely. The helpers below
    // rely on its figures and exact text: one line of 5.00 under CFOP 5102, ICMS 18 % = 0.90, vNF
    // 5.00. If the golden file changes, the literal replacements and the expected totals in this
    // file must change with it.
    return LerArquivoTeste(PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden/nfe55_v400_homologacao.xml"));
}

// An NFC-e of São Paulo in homologation, with the state's published QR and consultation addresses.
QByteArray NFCe()
{
    // QByteArray::replace says nothing when its pattern is absent, so the replacements here depend
    // on the sample's exact text. The total's vProd is matched together with the vFrete that
    // follows it, which keeps the lines' own vProd out.
    QByteArray x = LerArquivoTeste(PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden/nfce65_v400_homologacao.xml"));
    x.replace("<indIEDest>1</indIEDest>", "<indIEDest>9</indIEDest>");  // a consumer, no contributor
    // the totals of its two lines (the layout's sample states the first one's)
    x.replace("<vProd>5.00</vProd><vFrete>", "<vProd>6.50</vProd><vFrete>");
    // 5.00 + 1.50 = 6.50: vNF has to follow vProd, or the document would break the rule on vNF
    // (610) in cases meant to break another.
    x.replace("<vNF>5.00</vNF>", "<vNF>6.50</vNF>");
    return x;
}

// A moment as a document states it: the wall clock `segundos` from now at `fuso` minutes from UTC,
// followed by the offset `texto` (the wall clock of one zone may be stated with another's offset).
QString Momento(qint64 segundos, int fuso, const char* texto)
{
    // The shift is added to a UTC date-time, so its digits become the wall clock of the zone. At
    // 12:00 UTC, (0, -180, "-03:00") gives 09:00:00-03:00, which is now, while (0, 0, "-03:00")
    // gives 12:00:00-03:00, which is 15:00 UTC, three hours ahead. The offset is plain text and is
    // not checked against `fuso`.
    const QDateTime utc = QDateTime::currentDateTimeUtc().addSecs(segundos + qint64(fuso) * 60);
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1String(texto);
}

// The value of a field: the first one, or the one inside a group ("ICMSTot/vBC").
void Trocar(QByteArray& xml, const QString& campo, const QString& valor)
{
    // "ICMSTot/vBC" splits into the group ICMSTot and the field vBC. A name without a slash leaves
    // the group empty, and section(-1) then returns the whole name.
    const QString grupo = campo.contains(u'/') ? campo.section(u'/', 0, 0) : QString();
    const QString nome = campo.section(u'/', -1);
    // The search starts at the group's opening tag, so ICMSTot/vICMS passes over the line's vICMS,
    // which comes earlier. It does not stop at the group's end, so the named group has to exist
    // and hold the field.
    const qsizetype de = grupo.isEmpty() ? 0 : xml.indexOf("<" + grupo.toUtf8() + ">");
    // The angle brackets make the name exact: pICMSInter does not match pICMSInterPart, nor vFCP
    // match vFCPST. [^<]* accepts an empty value but no child elements, so this replaces leaf
    // fields and not groups.
    const QRegularExpression re(QStringLiteral("<%1>[^<]*</%1>").arg(nome));
    QString texto = QString::fromUtf8(xml);
    const auto m = re.match(texto, de);
    // ASSERT needs a function returning void, which is why the XML is changed in place. A failure
    // leaves this function only: the caller goes on with the field unchanged, and the test is
    // marked as failed with the name of the field.
    ASSERT_TRUE(m.hasMatch()) << campo.toStdString();
    texto.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("<%1>%2</%1>").arg(nome, valor));
    xml = texto.toUtf8();
}
// Puts the text just before the first occurrence of `antes`. An end tag such as "</dest>"
// therefore appends a last child, and a start tag such as "<PIS>" adds a sibling ahead of it. The
// caller picks the anchor that keeps the order of the layout.
void Inserir(QByteArray& xml, const char* antes, const QByteArray& texto)
{
    const qsizetype i = xml.indexOf(antes);
    ASSERT_GE(i, 0) << antes;
    xml.insert(i, texto);
}

// The sale to a person in Bahia, sent from São Paulo with the destination's share: 7 % between
// them (Res. SF 22/1989), the whole share to the destination (EC 87/2015).
QByteArray Interestadual()
{
    // The recipient stays the reference's person, indIEDest 9 and final consumer, which is what
    // makes the destination's share due. State, CFOP, rate and totals move together so that this
    // document passes and can be the base of the cases that break one thing.
    QByteArray x = Referencia();
    Trocar(x, QStringLiteral("idDest"), QStringLiteral("2"));
    // The group is needed because the emitter's address, with its own UF and cMun, comes earlier
    // in the document.
    Trocar(x, QStringLiteral("enderDest/UF"), QStringLiteral("BA"));
    Trocar(x, QStringLiteral("enderDest/cMun"), QStringLiteral("2927408"));
    Trocar(x, QStringLiteral("CFOP"), QStringLiteral("6102"));
    Trocar(x, QStringLiteral("ICMS00/pICMS"), QStringLiteral("7.0000"));
    // 5.00 x 7 % = 0.35, on the line and again in the total below.
    Trocar(x, QStringLiteral("ICMS00/vICMS"), QStringLiteral("0.35"));
    Trocar(x, QStringLiteral("ICMSTot/vICMS"), QStringLiteral("0.35"));
    // The share is 5.00 x (20.5 % - 7 %) = 0.675, stated as 0.68. With pICMSInterPart at 100 the
    // destination takes it whole and vICMSUFRemet is 0.00.
    Inserir(x, "<PIS>",
            "<ICMSUFDest><vBCUFDest>5.00</vBCUFDest><pFCPUFDest>0.0000</pFCPUFDest><pICMSUFDest>20.5000</pICMSUFDest>"
            "<pICMSInter>7.00</pICMSInter><pICMSInterPart>100.0000</pICMSInterPart><vFCPUFDest>0.00</vFCPUFDest>"
            "<vICMSUFDest>0.68</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest>");
    // The same three values as sums of the single line. The anchor joins vFCP to vBCST, a pair
    // found in the totals, and the layout wants these fields right before vFCP.
    Inserir(x, "<vFCP>0.00</vFCP><vBCST>",
            "<vFCPUFDest>0.00</vFCPUFDest><vICMSUFDest>0.68</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet>");
    return x;
}

// The line's ICMS group replaced by another.
void TrocarGrupoIcms(QByteArray& xml, const QByteArray& grupo)
{
    // Finds the wrapper by "<ICMS><", an ICMS tag directly followed by its inner group. The 6 is
    // the length of "<ICMS>", so the wrapper's two tags stay and what lies between them is
    // replaced. Totals are left to the caller.
    const qsizetype de = xml.indexOf("<ICMS><"), ate = xml.indexOf("</ICMS>");
    ASSERT_TRUE(de >= 0 && ate > de);
    xml.replace(de + 6, ate - de - 6, grupo);
}

// A sale to a contributor in the state with ST charged and its FCP-ST: ST base 7,00 (MVA 40 %),
// vICMSST 7,00 x 18 % - 0,90 = 0,36, FCP-ST 7,00 x 2 % = 0,14 (NT 2016.002).
QByteArray ComSubstituicao(const char* vFCPST = "0.14", const char* vNF = "5.50")
{
    // The ST base is 5.00 x 1.40 = 7.00; 7.00 x 18 % = 1.26, less the own 0.90, leaves 0.36. vNF
    // is 5.00 + 0.36 + 0.14 = 5.50. The two parameters go together: with an FCP-ST of 0.20 the
    // caller must pass 5.56, or vNF would be wrong as well.
    QByteArray x = Referencia();
    Trocar(x, QStringLiteral("indIEDest"), QStringLiteral("1"));
    // A recipient marked contributor needs its IE, otherwise the document is refused with 232.
    Inserir(x, "</dest>", "<IE>110042490114</IE>");
    Trocar(x, QStringLiteral("indFinal"), QStringLiteral("0"));
    Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5401"));
    TrocarGrupoIcms(x, QByteArray("<ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>5.00</vBC><pICMS>18.0000</pICMS>"
                                  "<vICMS>0.90</vICMS><modBCST>4</modBCST><pMVAST>40.0000</pMVAST><vBCST>7.00</vBCST>"
                                  "<pICMSST>18.0000</pICMSST><vICMSST>0.36</vICMSST><vBCFCPST>7.00</vBCFCPST>"
                                  "<pFCPST>2.0000</pFCPST><vFCPST>") + vFCPST + "</vFCPST></ICMS10>");
    Trocar(x, QStringLiteral("ICMSTot/vBCST"), QStringLiteral("7.00"));
    Trocar(x, QStringLiteral("ICMSTot/vST"), QStringLiteral("0.36"));
    // The total repeats the line's value even when that value is wrong on purpose, so that the
    // line's rule (860) is the one broken and not the total's (862).
    Trocar(x, QStringLiteral("ICMSTot/vFCPST"), QString::fromLatin1(vFCPST));
    Trocar(x, QStringLiteral("ICMSTot/vNF"), QString::fromLatin1(vNF));
    return x;
}

// The same with an own FCP of 2 % on the line's own base (0,10), the FCP-ST as given.
QByteArray ComFcpProprio(const char* vFCPST, const char* vNF)
{
    // Own FCP is 5.00 x 2 % = 0.10, so the net FCP-ST is 0.14 - 0.10 = 0.04 and vNF is 5.00 + 0.36
    // + 0.04 = 5.40. The own FCP is part of the price and does not enter vNF.
    QByteArray x = ComSubstituicao(vFCPST, vNF);
    // The modBCST after vICMS ties the match to the ICMS10 group built by ComSubstituicao; a
    // change to that text there would make this replacement do nothing.
    x.replace("<vICMS>0.90</vICMS><modBCST>", "<vICMS>0.90</vICMS><vBCFCP>5.00</vBCFCP><pFCP>2.0000</pFCP>"
                                              "<vFCP>0.10</vFCP><modBCST>");
    Trocar(x, QStringLiteral("ICMSTot/vFCP"), QStringLiteral("0.10"));
    return x;
}

// A line of goods whose ST was retained before (CST 60), its retained fields as given.
QByteArray ComRetido(const QByteArray& retidos)
{
    // The ICMS60 group has no base or ICMS of its own, so both totals drop to zero. What was
    // retained earlier is not charged again, and vNF stays at 5.00.
    QByteArray x = Referencia();
    Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5405"));
    TrocarGrupoIcms(x, "<ICMS60><orig>0</orig><CST>60</CST>" + retidos + "</ICMS60>");
    Trocar(x, QStringLiteral("ICMSTot/vBC"), QStringLiteral("0.00"));
    Trocar(x, QStringLiteral("ICMSTot/vICMS"), QStringLiteral("0.00"));
    return x;
}

// The last digit of an access key is a modulo 11 check over the other 43, with weights 2 to 9 from
// the right. Here the weighted sum is 517 = 47 x 11, remainder 0, which gives the digit 0. The 547
// case ends the same key in 1.
const QByteArray kReferenciada = "<NFref><refNFe>35240311222333000181550010000000991123456780</refNFe></NFref>";

// A return naming the given keys.
QByteArray Devolucao(const QByteArray& referencias)
{
    // finNFe and CFOP change together: a return under a sale's CFOP is refused with 327, and a
    // sale under a return's CFOP with 328. The references go in as the last children of ide.
    QByteArray x = Referencia();
    Trocar(x, QStringLiteral("finNFe"), QStringLiteral("4"));
    Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5202"));
    Inserir(x, "</ide>", referencias);
    return x;
}

// One row of the table: a document and the answer expected for it. The texts serve the failure
// message alone and do not affect the judgement.
struct Caso {
    int codigo;          // what SEFAZ answers (0: authorised)
    const char* fonte;   // where the rule is written
    const char* o_que;
    // Called when the case is judged, not when the table is built. The moments counted from now
    // are then fresh, and an ASSERT failing in a helper is reported inside the running test.
    std::function<QByteArray()> documento;
};

// A complete fuel group without pGLP, since a share of gas on diesel is refused with 461.
QByteArray Diesel()
{
    return "<comb><cProdANP>820101034</cProdANP><descANP>OLEO DIESEL S10</descANP><UFCons>SP</UFCons></comb>";
}

// Declared ahead because Monofasico uses it before its definition. The default argument is
// evaluated on every call that omits it, so each case starts from a newly read reference.
QByteArray Com(std::function<void(QByteArray&)> mudar, QByteArray base = Referencia());

// The reference's line as diesel whose monophasic ICMS was retained before: 10 litres at
// `adRem` reais each, stating `valor`; with or without its fuel group.
QByteArray Monofasico(const char* adRem, const char* valor, bool comGrupo)
{
    // The lambda may capture the parameters by reference because Com runs it before returning and
    // does not keep it.
    return Com([&](QByteArray& x) {
        if (comGrupo) { // without it, under the reference's 5.102: only the CST is wrong
            Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5656"));
            Inserir(x, "</prod>", Diesel());
        }
        // 10 litres x 1.4139 = 14.139, stated as 14.14; a caller passing 14.00 breaks the product.
        // The pattern is the reference's whole ICMS00 group, so this must run on a document whose
        // group is still untouched.
        x.replace(QByteArray("<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>5.00</vBC><pICMS>18.0000</pICMS>"
                             "<vICMS>0.90</vICMS></ICMS00>"),
                  QByteArray("<ICMS61><orig>0</orig><CST>61</CST><qBCMonoRet>10.0000</qBCMonoRet><adRemICMSRet>") + adRem
                      + "</adRemICMSRet><vICMSMonoRet>" + valor + "</vICMSMonoRet></ICMS61>");
        // ICMS61 carries neither vBC nor vICMS, so the sums over the lines are zero.
        Trocar(x, QStringLiteral("ICMSTot/vBC"), QStringLiteral("0.00"));
        Trocar(x, QStringLiteral("ICMSTot/vICMS"), QStringLiteral("0.00"));
    });
}

QByteArray Com(std::function<void(QByteArray&)> mudar, QByteArray base)
{
    // `base` is the function's own copy, so the change does not reach the caller's document.
    mudar(base);
    return base;
}

// The table of cases. A change made to a line is normally carried into the totals and into vNF, so
// that one rule alone is broken. Where a document still meets the condition of a second rule, the
// code listed is the one the judge has to answer first, so the order of its rules matters here.
const QList<Caso>& Casos()
{
    // Built once, on the first call. It holds the functions that make the documents, not the
    // documents themselves.
    static const QList<Caso> casos = {
        {0, "MOC 7.0", "a sale to a person in the state, in the shop", [] { return Referencia(); }},
        {0, "MOC 7.0, NT 2015.003", "the same to Bahia with the destination's share", [] { return Interestadual(); }},
        {0, "MOC 7.0 B11a (773)", "a person from another state buying in the shop is an internal sale",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("enderDest/UF"), QStringLiteral("RJ")); }); }},

        // the recipient and the final consumer
        {696, "NT 2015.003, MOC 7.0 B25a", "a non-contributor (indIEDest 9) not marked final consumer",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("indFinal"), QStringLiteral("0")); }); }},
        {696, "NT 2015.003, MOC 7.0 B25a", "the same between states, with the share",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("indFinal"), QStringLiteral("0")); }, Interestadual()); }},
        {716, "MOC 7.0 B25a", "an NFC-e not to a final consumer", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("mod"), QStringLiteral("65"));
                 Trocar(x, QStringLiteral("indFinal"), QStringLiteral("0"));
                 // Left at 9 with indFinal 0, the recipient would also meet the condition of 696,
                 // a non-contributor not marked final consumer.
                 Trocar(x, QStringLiteral("indIEDest"), QStringLiteral("1"));
             });
         }},
        {707, "MOC 7.0 B11a", "an NFC-e between states",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("mod"), QStringLiteral("65")); }, Interestadual()); }},
        {790, "MOC 7.0 E16a", "a contributor abroad", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("idDest"), QStringLiteral("3"));
                 Trocar(x, QStringLiteral("enderDest/UF"), QStringLiteral("EX"));
                 // The CFOP stays 5102, so this document also meets the condition of the 523 case
                 // below; 790 has to be answered first.
                 Trocar(x, QStringLiteral("indIEDest"), QStringLiteral("1"));
             });
         }},
        {232, "MOC 7.0 E17 (code as recalled)", "a recipient marked contributor (indIEDest 1) without its IE", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("indIEDest"), QStringLiteral("1"));
                 Trocar(x, QStringLiteral("indFinal"), QStringLiteral("0"));
             });
         }},
        {0, "MOC 7.0 E17", "a contributor with its IE", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("indIEDest"), QStringLiteral("1"));
                 Trocar(x, QStringLiteral("indFinal"), QStringLiteral("0"));
                 // The one difference from the 232 case above: with the IE present the same
                 // document is accepted.
                 Inserir(x, "</dest>", "<IE>110042490114</IE>");
             });
         }},
        {791, "MOC 7.0 E17", "an exempt recipient with an IE", [] {
             return Com([](QByteArray& x) {
                 // indFinal stays at 1: the refusal rests on the exempt mark together with the IE
                 // inserted next.
                 Trocar(x, QStringLiteral("indIEDest"), QStringLiteral("2"));
                 Inserir(x, "</dest>", "<IE>110042490114</IE>");
             });
         }},

        // the destination against the states
        {727, "NT 2013.005, MOC 7.0 B11a", "abroad (idDest 3) to a recipient in SP",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("idDest"), QStringLiteral("3")); }); }},
        {771, "NT 2013.005, MOC 7.0 B11a", "interstate to EX", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("idDest"), QStringLiteral("2"));
                 // The CFOP is still an internal one, which between states is refused with 521;
                 // the contradiction between idDest 2 and EX has to be answered before it.
                 Trocar(x, QStringLiteral("enderDest/UF"), QStringLiteral("EX"));
             });
         }},
        {772, "NT 2013.005, MOC 7.0 B11a", "interstate inside the emitter's state",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("idDest"), QStringLiteral("2")); }); }},
        {773, "NT 2013.005, MOC 7.0 B11a", "internal to another state, not in the shop", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("enderDest/UF"), QStringLiteral("RJ"));
                 // Needed for the refusal: with the reference's presence in the shop, the same
                 // change of state is accepted, as the third case of the table shows.
                 Trocar(x, QStringLiteral("indPres"), QStringLiteral("2"));
             });
         }},

        // CFOP against the direction and the destination
        {518, "MOC 7.0 I08", "an entry CFOP on an exit",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("CFOP"), QStringLiteral("1102")); }); }},
        {519, "MOC 7.0 I08", "an exit CFOP on an entry",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("tpNF"), QStringLiteral("0")); }); }},
        {520, "NT 2013.005, MOC 7.0 I08", "a CFOP abroad (7xxx) on an internal sale",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("CFOP"), QStringLiteral("7102")); }); }},
        {521, "NT 2013.005, MOC 7.0 I08", "an internal CFOP (5xxx) between states",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5102")); }, Interestadual()); }},
        {522, "NT 2013.005, MOC 7.0 I08", "an interstate CFOP (6xxx) inside the state",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("CFOP"), QStringLiteral("6102")); }); }},
        {523, "NT 2013.005, MOC 7.0 I08", "an internal CFOP on a sale abroad", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("idDest"), QStringLiteral("3"));
                 // EX agrees with idDest 3, so the destination itself is consistent and the 5102
                 // is what remains wrong.
                 Trocar(x, QStringLiteral("enderDest/UF"), QStringLiteral("EX"));
             });
         }},

        // returns
        {321, "NT 2013.005, MOC 7.0 BA01", "a return naming no document", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("finNFe"), QStringLiteral("4"));
                 // A return's CFOP, so that 327 does not apply and the lack of a reference is the
                 // fault found.
                 Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5202"));
             });
         }},
        {0, "NT 2013.005, MOC 7.0 BA01", "a return naming its document, under a return CFOP", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("finNFe"), QStringLiteral("4"));
                 Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5202"));
                 Inserir(x, "</ide>", kReferenciada);
             });
         }},
        {547, "MOC 7.0 BA02", "a return naming a key whose check digit is wrong",
         [] { return Devolucao("<NFref><refNFe>35240311222333000181550010000000991123456781</refNFe></NFref>"); }},
        {547, "MOC 7.0 BA02", "the second of two referenced keys wrong", [] {
             // The sound key comes first, so a judgement that checked the first reference alone
             // would let this document pass.
             return Devolucao(kReferenciada +
                              "<NFref><refNFe>35240311222333000181550010000001231123456780</refNFe></NFref>");
         }},
        {0, "MOC 7.0 BA02", "two referenced keys, both sound", [] {
             // The weighted sum of this key is 476 = 43 x 11 + 3, and 11 - 3 = 8, the digit it
             // ends in. The case above ends the same key in 0.
             return Devolucao(kReferenciada +
                              "<NFref><refNFe>35240311222333000181550010000001231123456788</refNFe></NFref>");
         }},
        {327, "NT 2013.005, MOC 7.0 I08", "a return under a sale's CFOP", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("finNFe"), QStringLiteral("4"));
                 // The reference is there to keep 321 out; the CFOP is left at 5102, a sale's.
                 Inserir(x, "</ide>", kReferenciada);
             });
         }},
        {328, "NT 2013.005, MOC 7.0 I08", "a sale under a return's CFOP",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5202")); }); }},
        {254, "MOC 7.0 BA01", "a complementary note naming no document",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("finNFe"), QStringLiteral("2")); }); }},

        // the ICMS group
        {590, "MOC 7.0 N12", "a CST from a simple-national seller",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("CRT"), QStringLiteral("1")); }); }},
        {591, "MOC 7.0 N12a", "a CSOSN from a normal-regime seller", [] {
             return Com([](QByteArray& x) {
                 // The pattern takes the group whole, tags included, and needs it on a single line
                 // because the dot does not match a line break. The totals still state the 5.00
                 // and 0.90 of the removed group, so 591 has to be answered before the totals' 531
                 // and 532.
                 x.replace(QRegularExpression(QStringLiteral("<ICMS00>.*</ICMS00>")).match(QString::fromUtf8(x)).captured(0).toUtf8(),
                           "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>");
             });
         }},
        // the NFC-e: a sale to a consumer in the shop
        {0, "MOC 7.0 I08", "an NFC-e under 5102",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("mod"), QStringLiteral("65")); }); }},
        {725, "MOC 7.0 I08", "an NFC-e under a CFOP of ST charged (5403)", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("mod"), QStringLiteral("65"));
                 // 5403 is still an internal exit CFOP, so the rules on direction and destination
                 // hold and the model is what makes it wrong.
                 Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5403"));
             });
         }},
        {742, "MOC 7.0 O01", "an NFC-e with an IPI group", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("mod"), QStringLiteral("65"));
                 // The IPI group is of the untaxed kind and states no value, so vIPI in the totals
                 // remains right.
                 Inserir(x, "<PIS>", "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>");
             });
         }},
        {766, "MOC 7.0 N12", "an NFC-e line of CST 10 (ST charged to a consumer)", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("mod"), QStringLiteral("65"));
                 x.replace("<ICMS00><orig>0</orig><CST>00</CST>", "<ICMS10><orig>0</orig><CST>10</CST>");
                 // The two replacements swap the head and the tail of the group and keep its base
                 // and rate. The ST values are zero, so neither vST nor vNF has to move.
                 x.replace("<vICMS>0.90</vICMS></ICMS00>",
                           "<vICMS>0.90</vICMS><modBCST>4</modBCST><vBCST>0.00</vBCST><pICMSST>18.0000</pICMSST>"
                           "<vICMSST>0.00</vICMSST></ICMS10>");
             });
         }},
        {766, "NT 2015.002, MOC 7.0 N12", "an NFC-e line of CST 51 (a deferral to a consumer)", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("mod"), QStringLiteral("65"));
                 // With a deferral of 0 % the ICMS due is still 0.90, so the totals stand and the
                 // CST is the one thing wrong for the model.
                 x.replace(QByteArray("<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>5.00</vBC><pICMS>18.0000</pICMS>"
                                      "<vICMS>0.90</vICMS></ICMS00>"),
                           "<ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><vBC>5.00</vBC><pICMS>18.0000</pICMS>"
                           "<vICMSOp>0.90</vICMSOp><pDif>0.0000</pDif><vICMSDif>0.00</vICMSDif><vICMS>0.90</vICMS></ICMS51>");
             });
         }},
        {383, "MOC 7.0 N12a", "an NFC-e line of CSOSN 101 (a credit to a consumer)", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("mod"), QStringLiteral("65"));
                 // CSOSN belongs to the simple-national regime; without this change the line would
                 // be refused with 591.
                 Trocar(x, QStringLiteral("CRT"), QStringLiteral("1"));
                 // The credit is 5.00 x 1.25 % = 0.0625, stated as 0.06. It is information for the
                 // buyer and enters no total.
                 x.replace(QRegularExpression(QStringLiteral("<ICMS00>.*</ICMS00>")).match(QString::fromUtf8(x)).captured(0).toUtf8(),
                           "<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>1.2500</pCredSN>"
                           "<vCredICMSSN>0.06</vCredICMSSN></ICMSSN101>");
                 // The CSOSN group has no vBC or vICMS, so the totals are cleared to keep 531 and
                 // 532 out.
                 Trocar(x, QStringLiteral("ICMSTot/vBC"), QStringLiteral("0.00"));
                 Trocar(x, QStringLiteral("ICMSTot/vICMS"), QStringLiteral("0.00"));
             });
         }},
        {0, "MOC 7.0 N12a", "an NFC-e line of CSOSN 102", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("mod"), QStringLiteral("65"));
                 Trocar(x, QStringLiteral("CRT"), QStringLiteral("1"));
                 x.replace(QRegularExpression(QStringLiteral("<ICMS00>.*</ICMS00>")).match(QString::fromUtf8(x)).captured(0).toUtf8(),
                           "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>");
                 // The group has no base or ICMS to add up. This case differs from the 383 one in
                 // the CSOSN group alone, and is accepted.
                 Trocar(x, QStringLiteral("ICMSTot/vBC"), QStringLiteral("0.00"));
                 Trocar(x, QStringLiteral("ICMSTot/vICMS"), QStringLiteral("0.00"));
             });
         }},

        // liquefied petroleum gas (NT 2016.002, MOC 7.0 LA03a-LA03c)
        {0, "NT 2016.002", "gas by the kilogram with its shares summing 100 %", [] {
             return Com([](QByteArray& x) {
                 // Gas has to be measured by the kilogram; leaving the reference's unit gives 854,
                 // as a case below does. The shares inserted next are 60 + 30 + 10 = 100.
                 Trocar(x, QStringLiteral("uTrib"), QStringLiteral("KG"));
                 Inserir(x, "</prod>",
                         "<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>60.0000</pGLP><pGNn>30.0000</pGNn>"
                         "<pGNi>10.0000</pGNi><vPart>2.00</vPart><UFCons>SP</UFCons></comb>");
             });
         }},
        {855, "NT 2016.002", "gas without its shares", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("uTrib"), QStringLiteral("KG"));
                 // The unit is right and the three shares are missing, so 855 is reached and not
                 // 854.
                 Inserir(x, "</prod>", "<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><UFCons>SP</UFCons></comb>");
             });
         }},
        {854, "NT 2016.002", "gas by the unit", [] {
             return Com([](QByteArray& x) {
                 // uTrib is left as the reference has it. pGLP states the full 100 so that the
                 // shares are in order and the unit alone is wrong.
                 Inserir(x, "</prod>",
                         "<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>100.00</pGLP><UFCons>SP</UFCons></comb>");
             });
         }},
        {461, "NT 2016.002", "diesel with a share of gas", [] {
             return Com([](QByteArray& x) {
                 // The same diesel group as Diesel() with a pGLP added.
                 Inserir(x, "</prod>",
                         "<comb><cProdANP>820101034</cProdANP><descANP>OLEO DIESEL S10</descANP><pGLP>100.00</pGLP>"
                         "<UFCons>SP</UFCons></comb>");
             });
         }},


        // fuel (CFOP table, Convênio s/nº de 1970; NT 2023.001 and Conv. ICMS 199/2022 for the
        // monophasic ICMS); 999: the manual's own code was not at hand
        {999, "CFOP 5.656; MOC 7.0 LA01", "a fuel CFOP without the fuel group",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5656")); }); }},
        {0, "CFOP 5.656; MOC 7.0 LA01", "a fuel CFOP with its group", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5656"));
                 // The one difference from the refused case above, which has the same CFOP without
                 // the group.
                 Inserir(x, "</prod>", Diesel());
             });
         }},
        {0, "NT 2023.001", "ICMS61: quantity times the ad rem rate", [] { return Monofasico("1.4139", "14.14", true); }},
        {999, "NT 2023.001; Conv. ICMS 199/2022", "ICMS61 without its ad rem rate",
         [] { return Monofasico("0.0000", "0.00", true); }},
        {999, "NT 2023.001", "ICMS61 not quantity times rate", [] { return Monofasico("1.4139", "14.00", true); }},
        {999, "NT 2023.001", "a monophasic CST on goods without the fuel group",
         [] { return Monofasico("1.4139", "14.14", false); }},

        {528, "MOC 7.0 N17", "ICMS not base times rate",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("ICMS00/vICMS"), QStringLiteral("0.92")); }); }},

        // the poverty fund's and the ST groups (NT 2016.002)
        {0, "NT 2016.002, MOC 7.0 N17b-N17c", "FCP of 2 % on the line's base", [] {
             return Com([](QByteArray& x) {
                 // 5.00 x 2 % = 0.10. The total follows, while vNF stays at 5.00 because the own
                 // FCP is inside the price.
                 Inserir(x, "</ICMS00>", "<pFCP>2.0000</pFCP><vFCP>0.10</vFCP>");
                 Trocar(x, QStringLiteral("ICMSTot/vFCP"), QStringLiteral("0.10"));
             });
         }},
        {860, "NT 2016.002, MOC 7.0 N17c (code as recalled)", "FCP two cents over base times rate", [] {
             return Com([](QByteArray& x) {
                 Inserir(x, "</ICMS00>", "<pFCP>2.0000</pFCP><vFCP>0.12</vFCP>");
                 // The total repeats the wrong 0.12, so that the sum of the lines holds and 861
                 // does not come in.
                 Trocar(x, QStringLiteral("ICMSTot/vFCP"), QStringLiteral("0.12"));
             });
         }},
        {0, "NT 2016.002, MOC 7.0 N23a-N23d", "ST charged with its FCP-ST", [] { return ComSubstituicao(); }},
        {860, "NT 2016.002, MOC 7.0 N23d (code as recalled)", "FCP-ST not its base times its rate",
         [] { return ComSubstituicao("0.20", "5.56"); }},
        {0, "NT 2016.002, MOC 7.0 N23d; LC 87/1996 art. 8º §5º", "FCP-ST net of the line's own FCP", [] {
             return ComFcpProprio("0.04", "5.40");
         }},
        {860, "NT 2016.002, MOC 7.0 N23d (code as recalled)", "FCP-ST over neither the product nor its excess over the own FCP", [] {
             return ComFcpProprio("0.08", "5.44");
         }},
        {225, "schema, NT 2016.002 (N23a-N23d)", "FCP-ST's value without its base and rate", [] {
             return Com([](QByteArray& x) {
                 // Leaves vFCPST 0.14 alone in the group. Total and vNF still agree with it, so
                 // the incomplete group is the only thing wrong.
                 x.replace("<vBCFCPST>7.00</vBCFCPST><pFCPST>2.0000</pFCPST>", "");
             }, ComSubstituicao());
         }},
        {0, "NT 2016.002, NT 2018.005 (N26-N27)", "CST 60 with the retained base, rate, substitute's ICMS and value",
         [] { return ComRetido("<vBCSTRet>4.00</vBCSTRet><pST>18.0000</pST><vICMSSubstituto>0.50</vICMSSubstituto>"
                               "<vICMSSTRet>0.22</vICMSSTRet>"); }},
        {0, "NT 2016.002", "CST 60 stating nothing retained", [] { return ComRetido(""); }},
        {225, "schema, NT 2018.005 (N26a)", "CST 60 with the retained base but no pST",
         [] { return ComRetido("<vBCSTRet>4.00</vBCSTRet><vICMSSTRet>0.22</vICMSSTRet>"); }},
        {225, "schema, NT 2016.002 (N27)", "CST 60 with the retained base but no retained value",
         [] { return ComRetido("<vBCSTRet>4.00</vBCSTRet><pST>18.0000</pST>"); }},
        {225, "schema, NT 2016.002 (N27a-N27d)", "CSOSN 500 with the retained FCP but not its base", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("CRT"), QStringLiteral("1"));
                 TrocarGrupoIcms(x, "<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><pFCPSTRet>2.0000</pFCPSTRet>"
                                    "<vFCPSTRet>0.08</vFCPSTRet></ICMSSN500>");
                 // The total matches the 0.08 on the line, so the refusal comes from the missing
                 // base. ComRetido("") supplies the 5405 and the cleared vBC and vICMS totals that
                 // a CSOSN 500 line needs too.
                 Trocar(x, QStringLiteral("ICMSTot/vFCPSTRet"), QStringLiteral("0.08"));
             }, ComRetido(""));
         }},

        // the destination's share (EC 87/2015, Conv. ICMS 93/2015, NT 2015.003)
        {694, "NT 2015.003", "a sale to a person in another state without the share", [] {
             QByteArray x = Interestadual();
             // The 13 is the length of "</ICMSUFDest>", so the end tag goes as well. The totals
             // keep their 0.68, which no line backs any more; 694 has to be answered before 799.
             x.remove(x.indexOf("<ICMSUFDest>"), x.indexOf("</ICMSUFDest>") + 13 - x.indexOf("<ICMSUFDest>"));
             return x;
         }},
        {695, "NT 2015.003", "the share on a sale inside the state", [] {
             return Com([](QByteArray& x) {
                 // Destination, state and CFOP go back to an internal sale together, so that the
                 // share left on the line is what is refused, and not 772 or 521.
                 Trocar(x, QStringLiteral("idDest"), QStringLiteral("1"));
                 Trocar(x, QStringLiteral("enderDest/UF"), QStringLiteral("SP"));
                 Trocar(x, QStringLiteral("CFOP"), QStringLiteral("5102"));
             }, Interestadual());
         }},
        {695, "NT 2015.003", "the share on a sale to a contributor in another state", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("indIEDest"), QStringLiteral("1"));
                 // The IE goes with indIEDest 1 to keep 232 out. The recipient is now a
                 // contributor, to whom the share does not apply.
                 Inserir(x, "</dest>", "<IE>110042490114</IE>");
                 Trocar(x, QStringLiteral("indFinal"), QStringLiteral("0"));
             }, Interestadual());
         }},
        {697, "Res. SF 13/2012, NT 2015.003", "4 % for national goods",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("pICMSInter"), QStringLiteral("4.00")); }, Interestadual()); }},
        {697, "Res. SF 13/2012, NT 2015.003", "7 % for imported goods (origin 1)",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("orig"), QStringLiteral("1")); }, Interestadual()); }},
        {698, "Res. SF 22/1989, NT 2015.003", "12 % from SP to BA",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("pICMSInter"), QStringLiteral("12.00")); }, Interestadual()); }},
        {698, "Res. SF 22/1989, NT 2015.003", "7 % from SP to RJ", [] {
             return Com([](QByteArray& x) { Trocar(x, QStringLiteral("enderDest/UF"), QStringLiteral("RJ")); }, Interestadual());
         }},
        {699, "EC 87/2015 (ADCT art. 99), NT 2015.003", "80 % of the share to the destination in 2024",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("pICMSInterPart"), QStringLiteral("80.0000")); }, Interestadual()); }},
        {693, "NT 2015.003", "an own rate above the interstate one", [] {
             return Com([](QByteArray& x) {
                 // 18 % on the line against the 7 % of pICMSInter. The value 5.00 x 18 % = 0.90 is
                 // restated on the line and in the total, so 528 and 532 stay out.
                 Trocar(x, QStringLiteral("ICMS00/pICMS"), QStringLiteral("18.0000"));
                 Trocar(x, QStringLiteral("ICMS00/vICMS"), QStringLiteral("0.90"));
                 Trocar(x, QStringLiteral("ICMSTot/vICMS"), QStringLiteral("0.90"));
             }, Interestadual());
         }},

        // the totals are the sums of the lines (MOC 7.0 W)
        {799, "NT 2015.003, MOC 7.0 W04e (code as recalled)", "the share on the line, its total left out",
         [] { return Com([](QByteArray& x) { x.replace("<vICMSUFDest>0.68</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet><vFCP>", "<vFCP>"); }, Interestadual()); }},
        {799, "NT 2015.003, MOC 7.0 W04e (code as recalled)", "vICMSUFDest",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("ICMSTot/vICMSUFDest"), QStringLiteral("0.67")); }, Interestadual()); }},
        {798, "NT 2015.003, MOC 7.0 W04c (code as recalled)", "vFCPUFDest under the line's FCP of the destination", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("pFCPUFDest"), QStringLiteral("2.0000"));
                 // 5.00 x 2 % = 0.10 on the line, while the total's vFCPUFDest remains at 0.00;
                 // that difference is what 798 reports.
                 Trocar(x, QStringLiteral("ICMSUFDest/vFCPUFDest"), QStringLiteral("0.10"));
             }, Interestadual());
         }},
        {800, "NT 2015.003, MOC 7.0 W04g (code as recalled)", "vICMSUFRemet",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("ICMSTot/vICMSUFRemet"), QStringLiteral("0.05")); }, Interestadual()); }},
        {531, "MOC 7.0 W03", "vBC", [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("ICMSTot/vBC"), QStringLiteral("6.00")); }); }},
        {532, "MOC 7.0 W04", "vICMS", [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("ICMSTot/vICMS"), QStringLiteral("1.00")); }); }},
        {533, "MOC 7.0 W05", "vBCST", [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("ICMSTot/vBCST"), QStringLiteral("6.00")); }); }},
        {534, "MOC 7.0 W06", "vST", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("ICMSTot/vST"), QStringLiteral("1.00"));
                 // vNF rises with it, 5.00 + 1.00 = 6.00, so that the sum of vST is broken and not
                 // the composition of vNF (610). The cases below that alter a part of vNF do the
                 // same.
                 Trocar(x, QStringLiteral("ICMSTot/vNF"), QStringLiteral("6.00"));
             });
         }},
        {862, "NT 2016.002, MOC 7.0 W06a", "vFCPST", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("ICMSTot/vFCPST"), QStringLiteral("0.10"));
                 // 5.00 + 0.10 = 5.10: the FCP-ST is charged on top of the price, unlike the vFCP
                 // of the next case, which leaves vNF alone.
                 Trocar(x, QStringLiteral("ICMSTot/vNF"), QStringLiteral("5.10"));
             });
         }},
        {861, "NT 2016.002, MOC 7.0 W04c", "vFCP", [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("ICMSTot/vFCP"), QStringLiteral("0.10")); }); }},
        {564, "MOC 7.0 W07", "vProd", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("ICMSTot/vProd"), QStringLiteral("6.00"));
                 Trocar(x, QStringLiteral("ICMSTot/vNF"), QStringLiteral("6.00"));
             });
         }},
        {535, "MOC 7.0 W08", "vFrete", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("ICMSTot/vFrete"), QStringLiteral("1.00"));
                 Trocar(x, QStringLiteral("ICMSTot/vNF"), QStringLiteral("6.00"));
             });
         }},
        {0, "MOC 7.0 W08", "freight stated on the line and in the total", [] {
             return Com([](QByteArray& x) {
                 // The layout puts the line's freight ahead of indTot. With the line stating 1.00
                 // the total has something to sum, which the 535 case lacks.
                 Inserir(x, "<indTot>", "<vFrete>1.00</vFrete>");
                 Trocar(x, QStringLiteral("ICMSTot/vFrete"), QStringLiteral("1.00"));
                 Trocar(x, QStringLiteral("ICMSTot/vNF"), QStringLiteral("6.00"));
             });
         }},
        {537, "MOC 7.0 W10", "vDesc", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("ICMSTot/vDesc"), QStringLiteral("1.00"));
                 // A discount is subtracted: 5.00 - 1.00 = 4.00.
                 Trocar(x, QStringLiteral("ICMSTot/vNF"), QStringLiteral("4.00"));
             });
         }},
        {538, "MOC 7.0 W12", "vIPI", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("ICMSTot/vIPI"), QStringLiteral("1.00"));
                 Trocar(x, QStringLiteral("ICMSTot/vNF"), QStringLiteral("6.00"));
             });
         }},
        {604, "MOC 7.0 W15", "vOutro", [] {
             return Com([](QByteArray& x) {
                 Trocar(x, QStringLiteral("ICMSTot/vOutro"), QStringLiteral("1.00"));
                 Trocar(x, QStringLiteral("ICMSTot/vNF"), QStringLiteral("6.00"));
             });
         }},
        {602, "MOC 7.0 W13", "vPIS", [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("ICMSTot/vPIS"), QStringLiteral("0.03")); }); }},
        {603, "MOC 7.0 W14", "vCOFINS",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("ICMSTot/vCOFINS"), QStringLiteral("0.15")); }); }},
        {0, "MOC 7.0 W13, W14", "PIS and COFINS stated on the line and in the total", [] {
             return Com([](QByteArray& x) {
                 // The base is 5.00 less the ICMS of 0.90, 4.10. PIS is 4.10 x 1.65 % = 0.06765,
                 // stated as 0.07, and COFINS 4.10 x 7.6 % = 0.3116, stated as 0.31. Neither is
                 // added to vNF.
                 x.replace("<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>",
                           "<PIS><PISAliq><CST>01</CST><vBC>4.10</vBC><pPIS>1.6500</pPIS><vPIS>0.07</vPIS></PISAliq></PIS>"
                           "<COFINS><COFINSAliq><CST>01</CST><vBC>4.10</vBC><pCOFINS>7.6000</pCOFINS><vCOFINS>0.31</vCOFINS>"
                           "</COFINSAliq></COFINS>");
                 Trocar(x, QStringLiteral("ICMSTot/vPIS"), QStringLiteral("0.07"));
                 Trocar(x, QStringLiteral("ICMSTot/vCOFINS"), QStringLiteral("0.31"));
             });
         }},
        {685, "Lei 12.741/2012, MOC 7.0 W16a", "vTotTrib", [] {
             return Com([](QByteArray& x) {
                 // Line and total are both stated and differ by 0.10. The tax burden is
                 // informative, so vNF stays as it is.
                 Inserir(x, "<ICMS>", "<vTotTrib>1.00</vTotTrib>");
                 Inserir(x, "</ICMSTot>", "<vTotTrib>1.10</vTotTrib>");
             });
         }},
        // the moments against the receipt (MOC 7.0 B09, B28): the instant the offset gives
        {0, "MOC 7.0 B09", "issued now, the state's clock with its offset",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("dhEmi"), Momento(0, -180, "-03:00")); }); }},
        {0, "MOC 7.0 B09", "issued now in Acre", [] {
             // The same instant as in the case above, two hours earlier on the wall clock: at
             // 12:00 UTC it reads 07:00-05:00. A comparison of the digits without their offset
             // would treat the two differently.
             return Com([](QByteArray& x) { Trocar(x, QStringLiteral("dhEmi"), Momento(0, -300, "-05:00")); });
         }},
        {703, "MOC 7.0 B09", "issued two days ahead",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("dhEmi"), Momento(2 * 86400, -180, "-03:00")); }); }},
        {703, "MOC 7.0 B09", "a machine's UTC clock stated with the state's offset (three hours ahead)",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("dhEmi"), Momento(0, 0, "-03:00")); }); }},
        {558, "MOC 7.0 B28", "contingency entered two days ahead", [] {
             return Com([](QByteArray& x) {
                 // The entry into contingency is stated under emission type 9, and the layout
                 // wants the moment together with its justification, both at the end of ide.
                 Trocar(x, QStringLiteral("tpEmis"), QStringLiteral("9"));
                 Inserir(x, "</ide>", "<dhCont>" + Momento(2 * 86400, -180, "-03:00").toUtf8() +
                                          "</dhCont><xJust>SEM COMUNICACAO COM A SEFAZ</xJust>");
             }, NFCe());
         }},

        // the NFC-e's own addresses are its state's (NT 2015.002, infNFeSupl)
        {0, "NT 2015.002", "an NFC-e with its state's published addresses", [] { return NFCe(); }},
        {395, "NT 2015.002 (ZX02)", "another state's QR address", [] {
             return Com([](QByteArray& x) {
                 // Only the address is exchanged and the parameters of the QR code after it are
                 // kept. If the sample's address changed, nothing would be replaced and the case
                 // would fail by being accepted.
                 x.replace("https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx",
                           "http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode");
             }, NFCe());
         }},
        {395, "NT 2015.002 (ZX02)", "the homologation address on a production document",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("tpAmb"), QStringLiteral("1")); }, NFCe()); }},
        {878, "NT 2015.002 (ZX03)", "another state's consultation address", [] {
             return Com([](QByteArray& x) {
                 // The QR address is left as the state's own, so the answer is 878 and not 395.
                 Trocar(x, QStringLiteral("urlChave"), QStringLiteral("www.fazenda.rj.gov.br/nfce/consulta"));
             }, NFCe());
         }},

        {610, "NT 2016.002, MOC 7.0 W16", "vNF a cent over its parts",
         [] { return Com([](QByteArray& x) { Trocar(x, QStringLiteral("ICMSTot/vNF"), QStringLiteral("5.01")); }); }},
    };
    return casos;
}

} // namespace

// Julgar is called directly here, with no component or transport between, so a failure points to a
// rule or to the document of its case.
TEST(RegrasSefaz, CadaRegraRecusaComSeuCodigo)
{
    // One instance judges the whole table, so a judgement must leave nothing behind that changes
    // the next one.
    FakeSefaz sefaz;
    for (const Caso& c : Casos()) {
        const RejeicaoSefaz r = sefaz.Julgar(c.documento());
        // EXPECT lets the loop go on, so one run reports every case that differs, each with its
        // description and source.
        EXPECT_EQ(r.cStat, c.codigo) << c.o_que << " (" << c.fonte << "): " << r.xMotivo.toStdString() << " "
                                     << r.detalhe.toStdString();
        if (c.codigo != 0)
            EXPECT_TRUE(r.xMotivo.startsWith(QStringLiteral("Rejeicao: "))) << c.o_que;
    }
    // A rule a test turned off is not applied; the others still are.
    QByteArray x = Referencia();
    Trocar(x, QStringLiteral("indFinal"), QStringLiteral("0"));
    // This has to come after the loop, because it stays in force on this instance and the 696
    // cases of the table would then be accepted.
    sefaz.DesligarRegra(696);
    EXPECT_EQ(sefaz.Julgar(x).cStat, 0);
    // The document still breaks 696 as well, so getting 610 shows that the rule turned off hides
    // neither itself behind another code nor the rules after it.
    Trocar(x, QStringLiteral("ICMSTot/vNF"), QStringLiteral("5.01"));
    EXPECT_EQ(sefaz.Julgar(x).cStat, 610);
}

// Through the peer: the component sends a document to a "9" recipient marked not final; SEFAZ's
// handler refuses it with 696, and an authorisation a test scripted for it is refused the same.
TEST(RegrasSefaz, OPeerRecusaANaoContribuinteSemConsumidorFinal)
{
    // Declared before the component so that it is destroyed after it, and the component has its
    // peer for its whole life.
    FakeSefaz sefaz;
    TCrvNFe nfe;
    PrepararComponenteNaSefaz(nfe, sefaz);
    nfe.Configuracoes().Arquivos().PathNFe = NovaPastaTemporaria(QStringLiteral("nfe"));
    // A fixed clock keeps the judgement of the notes' moments independent of the day the test
    // runs. The table test leaves the clock alone, since Momento counts from the real time.
    sefaz.DefinirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 8)); });
    sefaz.AutorizarLotes();

    // the component raises SEFAZ's answer
    const auto enviar = [&nfe](const QString& lote) {
        // Turns the exception into its text so that both sends can be compared with the same
        // string. An empty result means that nothing was raised, which fails the comparison too.
        try {
            nfe.Enviar(lote, false, true, false);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    // The comparison is exact: the component must hand on SEFAZ's reason unchanged, with no code
    // or prefix added.
    const QString k696 = QStringLiteral("Rejeicao: Operacao com nao contribuinte deve indicar operacao com consumidor final");
    NotaFiscal& n = NotaDeReferencia(nfe, 601);
    // Changed in the model before GerarXML, because the XML is what is sent and judged.
    n.NFe().Ide.indFinal = cfNao;
    n.GerarXML();
    EXPECT_EQ(enviar(QStringLiteral("81")), k696);
    // The refusal must leave its mark on both sides: the component's note is unconfirmed, and the
    // peer has no key recorded for the number.
    EXPECT_FALSE(n.Confirmada());
    EXPECT_TRUE(sefaz.ChaveDoNumero(n.NumID()).isEmpty());  // not taken

    // Empties the list so that the second lot carries the new note alone. The reference `n`
    // belongs to the old list and must not be used from here on.
    nfe.NotasFiscais().Clear();
    NotaFiscal& m = NotaDeReferencia(nfe, 602);
    m.NFe().Ide.indFinal = cfNao;
    m.GerarXML();
    // Signed here explicitly because the scripted answer below needs the DigestValue, which the
    // signature produces.
    m.Assinar();
    // The script would authorise (status 100) with this note's own key and digest. Nothing in the
    // answer mismatches the note, so a refusal can come only from the judgement made ahead of it.
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"),
                    Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(m.NumID(), 100, m.NFe().signature.DigestValue))));
    // The scripted authorisation must not win: the component sees the same 696, and the note stays
    // unconfirmed.
    EXPECT_EQ(enviar(QStringLiteral("82")), k696);
    EXPECT_FALSE(m.Confirmada());
}

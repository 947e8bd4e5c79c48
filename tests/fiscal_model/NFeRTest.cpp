/*
 * Feeds NF-e XML to the reader and checks the model it fills. The bytes come from fixture files or
 * are built inline; they go into `Leitor.Arquivo`, `LerXml` parses them, and the results appear in
 * the `TNFe` whose address the reader was given. Good documents pass through `Ler`, which takes
 * the caller's model so that one model can be read into twice. Broken documents pass through
 * `Erro`, which turns the exception into its message text. The layouts 4.00, 3.10 and 2.00 have a
 * test of their own, because tags, groups and defaults differ between them.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "CrvDFeException.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <functional>

namespace {

// Loads a test document from the source tree. `ADD_FAILURE` records the failure without leaving
// the function, so a missing file still returns, with an empty array, and the calling test goes on
// to report what follows from it.
QByteArray Fixture(const char* nome)
{
    QFile f(caravo::test::PastaFontes() + QStringLiteral("/tests/fiscal_model/data/") + QString::fromLatin1(nome));
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "sem fixture " << nome;
    return f.readAll();
}

// The success path: a fresh reader is bound to the caller's model, so two calls with the same
// `nfe` show whether anything of the first document survives the second. The checks are non-fatal,
// and the caller's own expectations still run after a failure here.
void Ler(TNFe& nfe, const QByteArray& xml)
{
    TNFeR r(&nfe);
    r.Leitor.Arquivo = xml;
    EXPECT_TRUE(r.LerXml());
    EXPECT_EQ(r.Leitor.Arquivo, xml); // the whole text is put back
}

// The failure path: the model is local and discarded, since only the message matters. Just
// `ECrvNFeException` is caught; an exception of another type leaves the function and makes
// googletest fail the test, so an error escaping in its raw form is noticed too.
QString Erro(const QByteArray& xml)
{
    TNFe nfe;
    TNFeR r(&nfe);
    r.Leitor.Arquivo = xml;
    try {
        r.LerXml();
    } catch (const ECrvNFeException& e) {
        return e.Message();
    }
    // Marks a read that raised nothing. It must stay different from every expected message start
    // in `ClearErrors`, which compares against this exact text.
    return QStringLiteral("<sem exceção>");
}

// Goes through the XML number parser, so trailing zeros do not matter in a comparison: the
// fixture's `1105.00` equals `C("1105")`.
Currency C(const char* s) { return Currency::ParseXml(QString::fromLatin1(s)); }
// Without the time arguments the value is midnight, which is how a date-only tag is expected:
// `DH(2025, 4, 1)` matches a plain date.
TDateTime DH(int a, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return ParaTDateTime(QDateTime(QDate(a, m, d), QTime(h, mi, s)));
}

} // namespace

TEST(NFeR, ReadsAuthorisedLayout400)
{
    TNFe nfe;
    Ler(nfe, Fixture("nfe_400_proc.xml"));
    // The prefix `NFe` stays in the ID. After it come 44 digits: 35 (UF), 2405 (year and month),
    // the 14 digits of the CNPJ, 55 (model), 001 (series), 000001234 (number), 1 (emission type),
    // 12345678 (numeric code) and a last digit 6. The fields checked below must agree with these
    // pieces.
    EXPECT_EQ(nfe.infNFe.ID, QStringLiteral("NFe35240511222333000181550010000012341123456786"));
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, 4.0);
    EXPECT_EQ(nfe.Ide.cNF, 12345678);
    EXPECT_EQ(nfe.Ide.modelo, 55);
    EXPECT_EQ(nfe.Ide.nNF, 1234);
    EXPECT_DOUBLE_EQ(nfe.Ide.dEmi, DH(2024, 5, 10, 9, 15, 30)); // the zone offset ignored
    EXPECT_EQ(nfe.Ide.tpNF, tnSaida);
    EXPECT_EQ(nfe.Ide.indPres, pcPresencial);
    EXPECT_EQ(nfe.Ide.NFref.Count(), 1);
    EXPECT_EQ(nfe.Ide.NFref[0].refNFe, QStringLiteral("35240411222333000181550010000011111123456780"));
    EXPECT_EQ(nfe.Emit.CNPJCPF, QStringLiteral("11222333000181"));
    EXPECT_EQ(nfe.Emit.CRT, crtRegimeNormal);
    EXPECT_EQ(nfe.Emit.EnderEmit.xCpl, QStringLiteral("GALPAO 2"));
    EXPECT_EQ(nfe.Dest.xNome, QStringLiteral("MERCADO DO BAIRRO & CIA LTDA"));
    EXPECT_EQ(nfe.Dest.EnderDest.xBairro, QStringLiteral("JARDIM SÃO JOÃO"));
    EXPECT_EQ(nfe.Dest.indIEDest, inContribuinte);
    EXPECT_EQ(nfe.Dest.Email, QStringLiteral("compras@mercado.com.br"));
    // An `ASSERT` on the count ends the test before the index below can reach an element that does
    // not exist. The other collections that are indexed after an `ASSERT_EQ` follow the same
    // pattern.
    ASSERT_EQ(nfe.autXML.Count(), 1);
    EXPECT_EQ(nfe.autXML[0].CNPJCPF, QStringLiteral("52998224725"));

    ASSERT_EQ(nfe.Det.Count(), 2);
    const TDetCollectionItem& d1 = nfe.Det[0];
    EXPECT_EQ(d1.Prod.nItem, 1);
    EXPECT_EQ(d1.Prod.cProd, QStringLiteral("A-001"));
    EXPECT_EQ(d1.Prod.CFOP, QStringLiteral("5102"));
    EXPECT_EQ(d1.Prod.CEST, QStringLiteral("1703500"));
    EXPECT_EQ(d1.Prod.indEscala, ieRelevante);
    EXPECT_EQ(d1.Prod.qCom, C("10"));
    // Unit prices are doubles in the model, while amounts such as `vProd` are `Currency`, so this
    // one is compared with the few-ULP tolerance of `EXPECT_DOUBLE_EQ`.
    EXPECT_DOUBLE_EQ(d1.Prod.vUnTrib, 18.4166666667);
    EXPECT_EQ(d1.Prod.vProd, C("1105"));
    EXPECT_EQ(d1.Prod.IndTot, itSomaTotalNFe);
    EXPECT_EQ(d1.Prod.xPed, QStringLiteral("PED-778"));
    ASSERT_EQ(d1.Prod.rastro.Count(), 1);
    EXPECT_DOUBLE_EQ(d1.Prod.rastro[0].dVal, DH(2025, 4, 1));
    EXPECT_EQ(d1.Imposto.vTotTrib, C("150.25"));
    EXPECT_EQ(d1.Imposto.ICMS.CST, cst00);
    // An item carries either a CST or a CSOSN; the code that is not used must hold its explicit
    // empty value rather than the first real code of the enum.
    EXPECT_EQ(d1.Imposto.ICMS.CSOSN, csosnVazio);
    EXPECT_EQ(d1.Imposto.ICMS.vICMS, C("200.70"));
    // A third state beside `tieSim` and `tieNao`, which the small documents further down obtain
    // from the texts 1 and 0.
    EXPECT_EQ(d1.Imposto.ICMS.indDeduzDeson, tieNenhum);
    EXPECT_EQ(d1.Imposto.IPI.CST, ipi50);
    EXPECT_EQ(d1.Imposto.IPI.vIPI, C("55.75"));
    EXPECT_EQ(d1.Imposto.PIS.CST, pis01);
    EXPECT_EQ(d1.Imposto.COFINS.vCOFINS, C("84.74"));
    EXPECT_EQ(d1.infAdProd, QStringLiteral("Lote conforme pedido"));
    const TDetCollectionItem& d2 = nfe.Det[1];
    EXPECT_EQ(d2.Prod.cEAN, QStringLiteral("SEM GTIN"));
    EXPECT_EQ(d2.Prod.indEscala, ieNenhum);
    EXPECT_EQ(d2.Imposto.ICMS.CST, cst60); // ICMS60 alone
    EXPECT_EQ(d2.Imposto.ICMS.vICMSSTRet, C("22.40"));
    EXPECT_EQ(d2.Imposto.IPI.CST, ipi53);
    EXPECT_EQ(d2.Imposto.PIS.CST, pis04);

    EXPECT_EQ(nfe.Total.ICMSTot.vNF, C("1361.55"));
    EXPECT_EQ(nfe.Transp.Transporta.xNome, QStringLiteral("TRANSPORTES RAPIDOS"));
    EXPECT_EQ(nfe.Transp.veicTransp.placa, QStringLiteral("ABC1D23"));
    ASSERT_EQ(nfe.Transp.Vol.Count(), 1);
    EXPECT_EQ(nfe.Transp.Vol[0].pesoB, C("65"));
    EXPECT_EQ(nfe.Transp.Vol[0].Lacres.Count(), 2);
    EXPECT_EQ(nfe.Cobr.Fat.vLiq, C("1361.55"));
    ASSERT_EQ(nfe.Cobr.Dup.Count(), 2);
    EXPECT_DOUBLE_EQ(nfe.Cobr.Dup[1].dVenc, DH(2024, 7, 9));
    ASSERT_EQ(nfe.pag.Count(), 3);
    // The change belongs to the payment collection as a whole, not to one payment, hence the field
    // on `pag` itself.
    EXPECT_EQ(nfe.pag.vTroco, C("8.45"));
    EXPECT_EQ(nfe.pag[0].indPag, ipPrazo);
    EXPECT_EQ(nfe.pag[1].indPag, ipNenhum);
    EXPECT_EQ(nfe.pag[1].tBand, bcVisa);
    EXPECT_EQ(nfe.pag[1].cAut, QStringLiteral("AUT123"));
    EXPECT_EQ(nfe.pag[2].tBand, static_cast<TpcnBandeiraCartao>(255)); // no card: no brand
    EXPECT_EQ(nfe.InfAdic.obsCont.Count(), 1);
    EXPECT_EQ(nfe.InfAdic.obsCont[0].xCampo, QStringLiteral("Vendedor"));
    EXPECT_EQ(nfe.compra.xPed, QStringLiteral("PED-778"));
    EXPECT_EQ(nfe.infRespTec.xContato, QStringLiteral("Suporte ERP"));
    // The signature refers to the signed element by its Id, so the URI is `#` followed by the
    // complete `infNFe.ID`, prefix included.
    EXPECT_EQ(nfe.signature.URI, QStringLiteral("#NFe35240511222333000181550010000012341123456786"));
    EXPECT_EQ(nfe.signature.SignatureValue, QStringLiteral("c2lnbmF0dXJlVmFsdWU="));
    EXPECT_EQ(nfe.procNFe.nProt, QStringLiteral("135240000012345"));
    EXPECT_EQ(nfe.procNFe.cStat, 100);
    EXPECT_DOUBLE_EQ(nfe.procNFe.dhRecbto, DH(2024, 5, 10, 9, 16, 2));
}

TEST(NFeR, ReadsLayout310AndItsDefaults)
{
    TNFe nfe;
    Ler(nfe, Fixture("nfe_310.xml")); // CR LF line ends, items on several lines
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, 3.10);
    // The small-document test below shows the same result for the text `0`: a numeric code of zero
    // is read as -2, not as 0.
    EXPECT_EQ(nfe.Ide.cNF, -2);
    EXPECT_EQ(nfe.Ide.idDest, doInterestadual);
    EXPECT_EQ(nfe.Ide.tpAmb, taHomologacao);
    EXPECT_EQ(nfe.Ide.indIntermed, iiSemOperacao); // not looked for before 4.00
    EXPECT_DOUBLE_EQ(nfe.Ide.dEmi, DH(2016, 5, 3, 14, 7, 9));
    EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(nfe.Emit.EnderEmit.xPais, QStringLiteral("BRASIL"));
    EXPECT_EQ(nfe.Dest.CNPJCPF, QStringLiteral("52998224725"));
    EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);
    EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
    // The delivery place has no country here, although issuer and receiver both have 1058. A
    // country filled in for those two groups must not spread to this one.
    EXPECT_EQ(nfe.Entrega.cPais, 0);
    EXPECT_EQ(nfe.Entrega.xPais, QString());
    EXPECT_EQ(nfe.Entrega.xLgr, QStringLiteral("RUA DA ENTREGA"));

    ASSERT_EQ(nfe.Det.Count(), 2);
    // The same two-digit code exists in several ICMS groups, so the enum value records the group
    // as well: code 90 with the sharing fields `pBCOp` and `UFST` is `cstPart90`, not `cst90`.
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CST, cstPart90);
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.pBCOp, C("100"));
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.UFST, QStringLiteral("SP"));
    EXPECT_EQ(nfe.Det[0].Imposto.PIS.CST, pis99);
    EXPECT_EQ(nfe.Det[1].Imposto.ICMS.CST, cstRep60);
    EXPECT_EQ(nfe.Det[1].Imposto.ICMS.vICMSSTDest, C("2.40"));
    EXPECT_EQ(nfe.Det[1].Imposto.ICMSUFDest.vICMSUFRemet, C("0.72"));
    EXPECT_EQ(nfe.Det[1].pDevol, C("100"));
    EXPECT_EQ(nfe.Det[1].vIPIDevol, C("1.50"));
    EXPECT_EQ(nfe.Det[1].Prod.cEAN, QString());

    ASSERT_EQ(nfe.pag.Count(), 2); // one payment per pag
    EXPECT_EQ(nfe.pag[0].tPag, fpDinheiro);
    EXPECT_EQ(nfe.pag[1].tBand, bcMasterCard);
    EXPECT_EQ(nfe.pag[1].vPag, C("20"));
    EXPECT_EQ(nfe.pag.vTroco, Currency());
    EXPECT_EQ(nfe.Transp.modFrete, mfSemFrete);
    EXPECT_EQ(nfe.procNFe.nProt, QString()); // a bare NFe has no protocol
}

TEST(NFeR, ReadsLayout200WithSingleQuotes)
{
    TNFe nfe;
    Ler(nfe, Fixture("nfe_200_proc.xml"));
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, 2.0);
    EXPECT_EQ(nfe.Ide.cNF, 421);
    // In this layout the payment term is a field of `Ide`; in the 4.00 document above it is read
    // per payment, as `pag[0].indPag`.
    EXPECT_EQ(nfe.Ide.indPag, ipPrazo);
    EXPECT_DOUBLE_EQ(nfe.Ide.dEmi, DH(2012, 1, 15));
    EXPECT_DOUBLE_EQ(nfe.Ide.dSaiEnt, DH(2012, 1, 16));
    // A time of day is held as a fraction of a day: 08:30 is 8 * 60 + 30 = 510 minutes, and 510 /
    // 1440 is about 0.354.
    EXPECT_DOUBLE_EQ(nfe.Ide.hSaiEnt, (8 * 60 + 30) / 1440.0);
    EXPECT_EQ(nfe.Emit.CRT, crtSimplesNacional);
    EXPECT_EQ(nfe.Emit.EnderEmit.xPais, QStringLiteral("Brasil"));
    EXPECT_EQ(nfe.Dest.IE, QStringLiteral("ISENTO"));
    EXPECT_EQ(nfe.Dest.indIEDest, inContribuinte); // not looked for before 3.00
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Prod.nItem, 1);
    // Compared exactly, without tolerance: the text must parse to the same double as the literal
    // 7.9.
    EXPECT_EQ(nfe.Det[0].Prod.vUnCom, 7.9);
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CSOSN, csosn102);
    EXPECT_EQ(nfe.Transp.retTransp.cMunFG, 3106200);
    EXPECT_EQ(nfe.Transp.retTransp.CFOP, QStringLiteral("5352"));
    EXPECT_EQ(nfe.Cobr.Dup.Count(), 1);
    EXPECT_EQ(nfe.pag.Count(), 0);
    EXPECT_EQ(nfe.signature.URI, QStringLiteral("#NFe31120133444555000102550010000000421000004218"));
    EXPECT_EQ(nfe.procNFe.verAplic, QStringLiteral("13_1_20"));
}

// The richer document is read first and the poorer one second into the same model. The order
// matters: a protocol, signature, carrier or batch left over from the first read would show up in
// fields that the second document does not fill.
TEST(NFeR, ClearsTheModelBeforeReading)
{
    TNFe nfe;
    Ler(nfe, Fixture("nfe_400_proc.xml"));
    Ler(nfe, Fixture("nfe_310.xml"));
    EXPECT_EQ(nfe.procNFe.nProt, QString());
    EXPECT_EQ(nfe.signature.SignatureValue, QString());
    EXPECT_EQ(nfe.infRespTec.CNPJ, QString());
    EXPECT_EQ(nfe.Transp.Transporta.xNome, QString());
    EXPECT_EQ(nfe.Cobr.Fat.nFat, QString());
    EXPECT_EQ(nfe.compra.xPed, QString());
    EXPECT_EQ(nfe.autXML.Count(), 0);
    EXPECT_EQ(nfe.Det[0].Prod.rastro.Count(), 0);
}

TEST(NFeR, SmallDocumentsShowTheRules)
{
    // Shared head of the inline documents: a zero `cNF` for the check on -2, and `tpNF` 0, an
    // entry document, which the expected IPI code depends on.
    const QByteArray cabeca = "<NFe><infNFe versao=\"4.00\" Id=\"NFe1\"><ide><cNF>0</cNF><tpNF>0</tpNF></ide>";
    auto doc = [&](const QByteArray& meio) { return cabeca + meio + "<total/></infNFe></NFe>"; };
    TNFe nfe;
    Ler(nfe, doc("<det nItem=\"1\"><prod><vProd>1.234,56</vProd><indTot>0</indTot></prod><imposto><ICMS><ICMS40>"
                 "<CST>41</CST><indDeduzDeson>1</indDeduzDeson></ICMS40></ICMS><IPI><cEnq>999</cEnq></IPI></imposto>"
                 "</det><det nItem=\"002\"><prod><cProd>X</cProd></prod><imposto><ICMS><ICMSST><CST>41</CST>"
                 "<indDeduzDeson>0</indDeduzDeson></ICMSST></ICMS></imposto></det>"
                 "<infNFeSupl><qrCode><![CDATA[https://sefaz/qr?p=1&amp;q=2]]></qrCode><urlChave>u</urlChave>"
                 "</infNFeSupl>"));
    EXPECT_EQ(nfe.Ide.cNF, -2);
    ASSERT_EQ(nfe.Det.Count(), 2);
    // With a comma in the value the dot is taken as a thousands separator, so `1.234,56` becomes
    // 1234.56, while a text such as `1105.00` keeps its dot as the decimal point.
    EXPECT_EQ(nfe.Det[0].Prod.vProd, C("1234.56"));
    EXPECT_EQ(nfe.Det[0].Prod.IndTot, itNaoSomaTotalNFe);
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CST, cst41);
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.indDeduzDeson, tieSim);
    EXPECT_EQ(nfe.Det[0].Imposto.IPI.CST, ipi03); // no IPITrib nor IPINT, an entry document
    EXPECT_EQ(nfe.Det[1].Prod.nItem, 2);
    EXPECT_EQ(nfe.Det[1].Prod.cProd, QStringLiteral("X")); // "002" still finds its own element
    // Both items carry CST 41. The enclosing element decides: `ICMS40` gives `cst41`, `ICMSST`
    // gives `cstRep41`.
    EXPECT_EQ(nfe.Det[1].Imposto.ICMS.CST, cstRep41);
    EXPECT_EQ(nfe.Det[1].Imposto.ICMS.indDeduzDeson, tieNao);
    EXPECT_EQ(nfe.infNFeSupl.qrCode, QStringLiteral("https://sefaz/qr?p=1&amp;q=2")); // CDATA taken literally
    // This document has no `dest` at all, and layout 4.00 yields the non-contributor value; the
    // 2.00 document above ends up with `inContribuinte` because the tag is not looked for there.
    EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);
    EXPECT_EQ(nfe.pag.Count(), 0);

    // Single quotes throughout still give the items; below 4.00 the ST hand-over is an
    // ICMS60 carrying the destination's values.
    Ler(nfe, "<NFe><infNFe versao='3.10' Id='NFe1'><det nItem='1'><prod><cProd>Y</cProd></prod><imposto><ICMS>"
             "<ICMS60><CST>60</CST><vBCSTDest>0.00</vBCSTDest></ICMS60></ICMS></imposto></det><det nItem='2'>"
             "<imposto><ICMS><ICMS60><CST>60</CST><vICMSSTRet>1.00</vICMSSTRet></ICMS60></ICMS></imposto></det>"
             "<total/></infNFe></NFe>");
    ASSERT_EQ(nfe.Det.Count(), 2);
    EXPECT_EQ(nfe.Det[0].Prod.cProd, QStringLiteral("Y"));
    // Both items use `ICMS60` with CST 60. The first has `vBCSTDest`, and its value of 0.00 is
    // enough: the presence of the tag makes it `cstRep60`, not its amount. The second has just a
    // retained value and stays `cst60`.
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CST, cstRep60);
    EXPECT_EQ(nfe.Det[1].Imposto.ICMS.CST, cst60);
}

// Each case damages one place in a good document and expects an error that names the tag, the
// attribute or the parser's complaint, in a bounded length. Amounts inside an item also name the
// item number, as in `<vProd> do item 1`.
TEST(NFeR, ClearErrors)
{
    const QByteArray base = Fixture("nfe_400_proc.xml");
    // Works on a copy, so the cases do not affect each other. The `contains` check guards the
    // table itself: if the fixture changed and the text were no longer found, the replacement
    // would do nothing and the case would silently test a valid document.
    auto trocar = [&](const char* de, const char* para) {
        QByteArray x = base;
        EXPECT_TRUE(x.contains(de)) << de;
        return x.replace(de, para);
    };
    struct Caso {
        const char* nome;
        QByteArray xml;
        // Just the start of the message is given, since the rest may be parser detail, as in the
        // truncated case, or a shortened quotation of a huge value.
        QString inicio;
    } casos[] = {
        {"Id vazio", trocar("Id=\"NFe35240511222333000181550010000012341123456786\"", "Id=\"\""),
         QStringLiteral("Não encontrei o atributo: Id")},
        {"versao nao numerica", trocar("<infNFe Id=\"NFe35240511222333000181550010000012341123456786\" versao=\"4.00\"",
                                       "<infNFe Id=\"NFe35240511222333000181550010000012341123456786\" versao=\"x\""),
         QStringLiteral("Não encontrei o atributo: versao")},
        {"item sem numero", trocar("<det nItem=\"1\">", "<det nItem=\"um\">"),
         QStringLiteral("Número de item inválido no atributo nItem da tag <det>")},
        {"numero malformado", trocar("<vProd>1105.00</vProd>", "<vProd>1105,0a</vProd>"),
         QStringLiteral("Valor inválido na tag <vProd> do item 1: \"1105,0a\"")},
        // a value of a megabyte is quoted by its start only
        {"numero enorme", trocar("<vProd>1105.00</vProd>", "<vProd>" + QByteArray(1 << 20, '9') + "x</vProd>"),
         QStringLiteral("Valor inválido na tag <vProd> do item 1: \"999")},
        {"inteiro malformado", trocar("<qVol>12</qVol>", "<qVol>doze</qVol>"),
         QStringLiteral("Valor inválido na tag <qVol>: \"doze\"")},
        {"data malformada", trocar("<dVenc>2024-06-09</dVenc>", "<dVenc>09/06/2024</dVenc>"),
         QStringLiteral("Valor inválido na tag <dVenc>: \"09/06/2024\"")},
        {"retTransp sem municipio", trocar("<veicTransp>", "<retTransp><vServ>1.00</vServ></retTransp><veicTransp>"),
         QStringLiteral("Valor não informado na tag <cMunFG> do grupo <retTransp>")},
        {"truncado", base.left(base.indexOf("<det nItem=\"2\">") + 40), QStringLiteral("XML da NF-e inválido: ")},
        {"entidade", QByteArray("<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                                "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]>")
                         + base.mid(base.indexOf("<nfeProc")).replace("JARDIM", "&b;"),
         QStringLiteral("XML da NF-e inválido: Documento XML com declaração DOCTYPE não é aceito.")},
        {"DTD externo", QByteArray("<?xml version=\"1.0\"?><!DOCTYPE nfeProc SYSTEM \"http://exemplo.invalid/nfe.dtd\">")
                            + base.mid(base.indexOf("<nfeProc")),
         QStringLiteral("XML da NF-e inválido: Documento XML com declaração DOCTYPE não é aceito.")},
    };
    for (const auto& c : casos) {
        const QString e = Erro(c.xml);
        EXPECT_NE(e, QStringLiteral("<sem exceção>")) << c.nome;
        EXPECT_TRUE(e.startsWith(c.inicio)) << c.nome << ": " << e.left(300).toStdString();
        // The case with 1 << 20 = 1048576 nines makes this bound meaningful: a message quoting the
        // value in full would be over a million characters long.
        EXPECT_LE(e.size(), 300) << c.nome;
    }
}

// How much of a SEFAZ reply is taken: every service stops a reply over the limit while it
// arrives, and every reader keeps each text by its start.
#include <gtest/gtest.h>

#include <functional>

#include "ChamadasDosServicos.h"
#include "messages/pcnDistDFeInt.h"
#include "messages/pcnLeituraNo.h"
#include "messages/pcnMensagensNFe.h"
#include "messages/pcnRetEnvEventoNFe.h"
#include "support/GTestQt.h"
#include "webservices/CrvNFeCSC.h"
#include "webservices/CrvNFeConsultaCadastro.h"

using namespace caravo::test;

// A 60 MB reply, announced or not by its length, is dropped by every service after a part of it
// (the peer sees the connection end long before the rest), with a message naming the limit.
TEST(LimitesResposta, RespostaEnormeRecusadaEnquantoChega)
{
    FakeSefaz sefaz;
    TCrvNFe nfe;
    PrepararComponenteNaSefaz(nfe, sefaz);
    PrepararPastasDeArquivos(nfe);
    // Six times the 10 MB limit named in the message, so a client that read to the end before
    // checking would go far past the half allowed below.
    constexpr qint64 kTamanho = 60'000'000;
    for (const ChamadaServico& c : ChamadasDosServicos()) {
        // With a Content-Length the size can be judged from the header; without it, only counting
        // the bytes as they arrive can stop the reply.
        for (bool semTamanho : {false, true}) {
            SCOPED_TRACE(std::string(c.nome) + (semTamanho ? " sem Content-Length" : " com Content-Length"));
            // One FakeSefaz serves all the calls, so a reply left over from the previous round
            // must not be given to the next one.
            sefaz.LimparProgramacao();
            sefaz.Programar(QString::fromLatin1(c.servico), RespostaEnorme(c, kTamanho, semTamanho));
            const QString erro = MensagemDeErro([&] { c.chamar(nfe); });
            EXPECT_TRUE(erro.contains(
                QStringLiteral("Erro ao obter resposta do webservice: resposta maior que o limite de 10 MB; descartada.")))
                << erro.toStdString();
            // Half is 30,000,000 bytes. The margin over the limit is there because bytes in
            // transit when the client hangs up may already count as sent.
            EXPECT_LT(sefaz.CorpoEnviado(), kTamanho / 2);
        }
    }
}

// A reply just under the limit is read, its reason kept by its start.
TEST(LimitesResposta, RespostaNoLimiteLidaComMotivoPeloInicio)
{
    FakeSefaz sefaz;
    TCrvNFe nfe;
    PrepararComponenteNaSefaz(nfe, sefaz);
    RespostaSefaz r;
    // The @@ in the reason marks where the filler goes; the text expected below shows it filled
    // with the letter a.
    r.resultado = "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                  "<verAplic>SP_1</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao @@</xMotivo><cUF>35</cUF>"
                  "</retConsStatServ>";
    // The 2000 characters held back leave room for the XML around the filler, so that the reply as
    // a whole stays under the limit.
    r.enchimento = kMaxTextoResposta - 2000;
    sefaz.Programar(QStringLiteral("NFeStatusServico4"), r);
    TNFeStatusServico& ws = nfe.WebServices().StatusServico();
    EXPECT_TRUE(ws.Executar());
    EXPECT_EQ(ws.cStat(), 107);
    // The prefix covers the 20 fixed characters and the first three of the filler, so it is the
    // start of the reason that survives, not its end.
    EXPECT_TRUE(ws.xMotivo().startsWith(QStringLiteral("Servico em Operacao aaa")));
    EXPECT_LE(ws.xMotivo().size(), 255);
}

// Each reader given every text of its reply far too long keeps each by its start (reasons as
// people see them, other fields at most the longest field of these messages), keeps a protocol
// number longer than the layout's as it came, and refuses a reply longer than any may be.
TEST(LimitesResposta, LeitoresGuardamCadaTextoPeloInicio)
{
    const QByteArray ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
    using Leitura = std::function<std::pair<bool, QStringList>(const QByteArray&)>;
    // The checks see only the fields a reader puts in its list, so a text filled with %L but left
    // out of the list goes unchecked.
    const struct {
        const char* nome;
        QByteArray xml; // %L: a very long text; %P: a 40-digit protocol number, where the reply has one
        Leitura ler;
    } leitores[] = {
        {"status",
         "<retConsStatServ " + ns + " versao=\"%L\"><tpAmb>2</tpAmb><verAplic>%L</verAplic><cStat>107</cStat>"
                                    "<xMotivo>%L</xMotivo><cUF>35</cUF><xObs>%L</xObs></retConsStatServ>",
         [](const QByteArray& x) {
             TRetConsStatServ r;
             r.XmlRetorno = QString::fromUtf8(x);
             const bool ok = r.LerXml();
             return std::pair{ok, QStringList{r.xMotivo, r.xObs, r.versao, r.verAplic}};
         }},
        {"autorizacao",
         "<retEnviNFe " + ns + " versao=\"%L\"><tpAmb>2</tpAmb><verAplic>%L</verAplic><cStat>103</cStat>"
                               "<xMotivo>%L</xMotivo><cUF>35</cUF><infRec><nRec>%L</nRec><tMed>1</tMed></infRec></retEnviNFe>",
         [](const QByteArray& x) {
             TretEnvDFe r;
             r.XmlRetorno = QString::fromUtf8(x);
             const bool ok = r.LerXml();
             return std::pair{ok, QStringList{r.xMotivo, r.versao, r.verAplic, r.infRec.nRec}};
         }},
        {"recibo",
         "<retConsReciNFe " + ns + " versao=\"%L\"><tpAmb>2</tpAmb><verAplic>%L</verAplic><nRec>%L</nRec><cStat>104</cStat>"
                                   "<xMotivo>%L</xMotivo><cUF>35</cUF><cMsg>1</cMsg><xMsg>%L</xMsg><protNFe versao=\"4.00\">"
                                   "<infProt Id=\"%L\"><tpAmb>2</tpAmb><verAplic>%L</verAplic><chNFe>%L</chNFe><nProt>%P</nProt>"
                                   "<digVal>%L</digVal><cStat>100</cStat><xMotivo>%L</xMotivo></infProt></protNFe></retConsReciNFe>",
         [](const QByteArray& x) {
             TRetConsReciDFe r(QStringLiteral("NFe"));
             r.Leitor.Arquivo = x;
             const bool ok = r.LerXML();
             QStringList t{r.xMotivo, r.xMsg, r.versao, r.verAplic, r.nRec};
             for (const auto& p : r.ProtDFe)
                 t << p.xMotivo << p.nProt << p.Id << p.verAplic << p.chDFe << p.digVal;
             // The count is part of success: if the protocol were lost, its six texts would simply
             // be absent from the list and the length checks could not notice.
             return std::pair{ok && r.ProtDFe.Count() == 1, t};
         }},
        {"consulta",
         "<retConsSitNFe " + ns + " versao=\"%L\"><tpAmb>2</tpAmb><verAplic>%L</verAplic><cStat>100</cStat><xMotivo>%L"
                                  "</xMotivo><cUF>35</cUF><chNFe>%L</chNFe><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb>"
                                  "<verAplic>%L</verAplic><chNFe>%L</chNFe><nProt>%P</nProt><digVal>%L</digVal><cStat>100"
                                  "</cStat><xMotivo>%L</xMotivo></infProt></protNFe></retConsSitNFe>",
         [](const QByteArray& x) {
             TRetConsSitNFe r;
             r.XmlRetorno = QString::fromUtf8(x);
             const bool ok = r.LerXml();
             // The reply and the protocol inside it each have a reason, a verAplic and a key.
             // Listing both sets makes sure that the nested ones are cut too.
             return std::pair{ok, QStringList{r.xMotivo, r.protNFe.xMotivo, r.protNFe.nProt, r.versao, r.verAplic, r.chNfe,
                                              r.protNFe.verAplic, r.protNFe.chDFe, r.protNFe.digVal}};
         }},
        {"evento",
         "<retEnvEvento " + ns + " versao=\"%L\"><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>%L</verAplic><cOrgao>35</cOrgao>"
                                 "<cStat>128</cStat><xMotivo>%L</xMotivo><retEvento versao=\"1.00\"><infEvento Id=\"%L\">"
                                 "<tpAmb>2</tpAmb><verAplic>%L</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>%L"
                                 "</xMotivo><chNFe>%L</chNFe><tpEvento>110110</tpEvento><xEvento>%L</xEvento><nSeqEvento>1"
                                 "</nSeqEvento><nProt>%P</nProt></infEvento></retEvento></retEnvEvento>",
         [](const QByteArray& x) {
             TRetEventoNFe r;
             r.XmlRetorno = QString::fromUtf8(x);
             const bool ok = r.LerXml();
             QStringList t{r.xMotivo, r.versao, r.verAplic};
             for (const auto& e : r.retEvento)
                 t << e.RetInfEvento.xMotivo << e.RetInfEvento.nProt << e.RetInfEvento.Id << e.RetInfEvento.verAplic
                   << e.RetInfEvento.chNFe << e.RetInfEvento.xEvento;
             // With one retEvento read, the list holds nine texts: three from the head and six
             // from the event.
             return std::pair{ok && r.retEvento.Count() == 1, t};
         }},
        {"inutilizacao",
         "<retInutNFe " + ns + " versao=\"%L\"><infInut Id=\"%L\"><tpAmb>2</tpAmb><verAplic>%L</verAplic><cStat>102</cStat>"
                               "<xMotivo>%L</xMotivo><cUF>35</cUF><ano>24</ano><CNPJ>%L</CNPJ><mod>55</mod><serie>1</serie>"
                               "<nNFIni>1</nNFIni><nNFFin>2</nNFFin><nProt>%P</nProt><xJust>%L</xJust></infInut></retInutNFe>",
         [](const QByteArray& x) {
             TRetInutNFe r;
             r.XmlRetorno = QString::fromUtf8(x);
             const bool ok = r.LerXml();
             return std::pair{ok, QStringList{r.xMotivo, r.nProt, r.versao, r.Id, r.verAplic, r.CNPJ, r.xJust}};
         }},
        {"distribuicao",
         "<retDistDFeInt " + ns + " versao=\"%L\"><tpAmb>2</tpAmb><verAplic>%L</verAplic><cStat>138</cStat><xMotivo>%L"
                                  "</xMotivo><ultNSU>%L</ultNSU><maxNSU>%L</maxNSU></retDistDFeInt>",
         [](const QByteArray& x) {
             TRetDistDFeInt r;
             r.Leitor.Arquivo = x;
             const bool ok = r.LerXml();
             // Both NSU values are kept as text, so 20,000 digits are shortened like any long text
             // instead of overflowing a number.
             return std::pair{ok, QStringList{r.xMotivo, r.versao, r.verAplic, r.ultNSU, r.maxNSU}};
         }},
        {"cadastro",
         "<retConsCad " + ns + " versao=\"%L\"><infCons><verAplic>%L</verAplic><cStat>111</cStat><xMotivo>%L</xMotivo>"
                               "<UF>SP</UF><CNPJ>%L</CNPJ><cUF>35</cUF><infCad><IE>%L</IE><UF>SP</UF><cSit>1</cSit>"
                               "<xNome>%L</xNome></infCad></infCons></retConsCad>",
         [](const QByteArray& x) {
             TRetConsCad r;
             const bool ok = r.LerXml(x);
             QStringList t{r.xMotivo, r.versao, r.verAplic, r.CNPJ};
             for (const auto& i : r.InfCad)
                 t << i.IE << i.xNome;
             // Without the count, an infCad that was not read would leave only the four head
             // texts, and those alone could pass.
             return std::pair{ok && r.InfCad.size() == 1, t};
         }},
        {"csc",
         "<retAdmCscNFCe " + ns + " versao=\"%L\"><tpAmb>2</tpAmb><indOp>1</indOp><cStat>150</cStat><xMotivo>%L</xMotivo>"
                                  "<dadosCsc><idCsc>%L</idCsc><codigoCsc>%L</codigoCsc></dadosCsc></retAdmCscNFCe>",
         [](const QByteArray& x) {
             TRetAdmCSCNFCe r;
             const bool ok = r.LerXml(x);
             QStringList t{r.xMotivo, r.versao};
             for (const auto& d : r.dadosCsc)
                 t << d.idCsc << d.codigoCsc;
             return std::pair{ok && r.dadosCsc.size() == 1, t};
         }},
    };
    // The same filler stands in names, keys and numbers, hence digits. The template with the most
    // gaps, recibo, has ten of them, or 200,000 characters, and must still be accepted as a whole:
    // the texts are cut one by one.
    const QByteArray longo(20'000, '7');
    const QByteArray protocolo(40, '1');
    for (const auto& l : leitores) {
        SCOPED_TRACE(l.nome);
        QByteArray xml = l.xml;
        xml.replace("%L", longo).replace("%P", protocolo);
        const auto [ok, textos] = l.ler(xml);
        // Ends the whole test, not just this reader's round, because the texts of a failed reading
        // are not worth checking.
        ASSERT_TRUE(ok);
        EXPECT_LE(textos.value(0).size(), 255) << "reason";
        for (const QString& t : textos) {
            EXPECT_LE(t.size(), 1000); // the longest text field of these messages, the correction letter
            // An empty text would meet both length limits, so this catches a reader that drops a
            // long text instead of keeping its start.
            EXPECT_FALSE(t.isEmpty());
        }
        // The list is searched for an entry equal to all 40 digits, so a shortened protocol number
        // fails here. Templates without %P, such as status, have no protocol to look for.
        if (l.xml.contains("%P"))
            EXPECT_TRUE(textos.contains(QString::fromLatin1(protocolo)));

        // a reply longer than any may be is refused before it is parsed
        QByteArray enorme = l.xml;
        // Short values this time, so that the padding added next is the only reason left to refuse
        // the reply.
        enorme.replace("%L", "1").replace("%P", "1");
        // The first closing tag ends a small element such as tpAmb, so the spaces only lengthen
        // its text and the XML stays well formed. The padding alone is as long as the limit, and
        // the rest of the reply takes the total over it.
        enorme.insert(enorme.indexOf("</") , QByteArray(kMaxTextoResposta, ' '));
        EXPECT_FALSE(l.ler(enorme).first);
    }
}

/*
 * Drives the service-status call and the taxpayer-register query through the component against a
 * scripted SEFAZ server, checking both what is read from the reply and what went out. Each test
 * queues a reply with Programar before Executar, then looks at the service object, the
 * configuration the call updates and the last request the server recorded. The set-up rewrites the
 * services table so that the host name alone separates one authority from the rest, which the hour
 * correction depends on.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "ComponenteNaSefaz.h"
#include "support/EsquemaNFe.h"
#include "support/GTestQt.h"
#include "webservices/CrvNFeConsultaCadastro.h"
#include "webservices/CrvNFeStatusServico.h"

using namespace caravo::test;

namespace {

// tMed goes into the reply in seconds, while the wait the component derives from it is in
// milliseconds: the default 3 must come back as 3000.
QByteArray RetornoStatus(const QString& dhRecbto, int tMed = 3)
{
    return QStringLiteral("<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                          "<verAplic>SVRS202403</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo>"
                          "<cUF>12</cUF><dhRecbto>%1</dhRecbto><tMed>%2</tMed><xObs>Sem pendencias</xObs></retConsStatServ>")
        .arg(dhRecbto)
        .arg(tMed)
        .toUtf8();
}

// Wall-clock text of now plus `minutos`, with a fixed offset.
QString Agora(int minutos)
{
    // The offset is appended without converting the time, so the tests compare only the first 19
    // characters, such as 2024-03-05T14:07:09.
    return QDateTime::currentDateTime().addSecs(minutos * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("-03:00");
}

class StatusCadastroTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrepararComponenteNaSefaz(nfe, sefaz);
        // The RS virtual authority answers at "localhost"; AC is served by it, every other state at 127.0.0.1.
        const QString tabela = nfe.Configuracoes().Arquivos().IniServicos();
        QFile f(tabela);
        f.open(QIODevice::ReadOnly);
        QByteArray texto = f.readAll();
        f.close();
        // Cutting at each '[' leaves a section's name at the start of its piece, so startsWith can
        // pick sections, and joining with '[' restores the layout exactly.
        QList<QByteArray> secoes = texto.split('[');
        for (QByteArray& s : secoes)
            if (s.startsWith("NFe_SVRS_") || s.startsWith("NFe_AC_"))
                s.replace("127.0.0.1", "localhost");
        texto = secoes.join('[');
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(texto);
    }
    FakeSefaz sefaz;
    TCrvNFe nfe;
};

} // namespace

TEST_F(StatusCadastroTest, StatusComTempoMedioECorrecaoDoRS)
{
    TConfiguracoesNFe& c = nfe.Configuracoes();
    c.WebServices().AjustaAguardaConsultaRet = true;
    TNFeStatusServico ws(&nfe);
    for (const char* uf : {"AC", "SP"}) {
        c.WebServices().SetUF(QString::fromLatin1(uf));
        // Seventy minutes ahead: at 14:00 the reply says 15:10, which must be read as 14:10 for AC
        // and stay 15:10 for SP.
        const QString adiantado = Agora(70);
        sefaz.Programar("NFeStatusServico4", {200, RetornoStatus(adiantado)});
        EXPECT_TRUE(ws.Executar());
        EXPECT_EQ(ws.cStat(), 107);
        EXPECT_EQ(ws.Msg, "Servico em Operacao\r\nSem pendencias");
        EXPECT_EQ(c.WebServices().AguardarConsultaRet, 3000u);
        const QDateTime lido = DeTDateTime(ws.dhRecbto());
        const QDateTime esperado = QDateTime::fromString(adiantado.left(19), Qt::ISODate);
        // Only the RS virtual authority's host gets the hour taken off.
        EXPECT_EQ(lido.toString(Qt::ISODate).left(19),
                  esperado.addSecs(QLatin1String(uf) == QLatin1String("AC") ? -3600 : 0).toString(Qt::ISODate).left(19))
            << uf;
        const RequisicaoSefaz req = sefaz.Recebidas("NFeStatusServico4").last();
        EXPECT_EQ(ErrosDeEsquema(req.mensagem, PastaFontes() + "/data/schemas/NFe/consStatServ_v4.00.xsd"), "");
    }
    // A reply close to the current time is kept.
    c.WebServices().SetUF("AC");
    // AC is still answered by the host that gets the correction, so an unchanged time shows that
    // the correction also depends on how far ahead the reply is. The tMed of 1 must replace the
    // 3000 left by the loop with 1000.
    const QString agora = Agora(0);
    sefaz.Programar("NFeStatusServico4", {200, RetornoStatus(agora, 1)});
    EXPECT_TRUE(ws.Executar());
    EXPECT_EQ(DeTDateTime(ws.dhRecbto()).toString(Qt::ISODate).left(19), agora.left(19));
    EXPECT_EQ(c.WebServices().AguardarConsultaRet, 1000u);
}

TEST_F(StatusCadastroTest, ConsultaCadastro)
{
    const QByteArray ret =
        "<retConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infCons><verAplic>MT1</verAplic>"
        "<cStat>111</cStat><xMotivo>Consulta cadastro com uma ocorrencia</xMotivo><UF>MT</UF><CNPJ>11222333000181</CNPJ>"
        "<dhCons>2024-03-05T14:07:09-04:00</dhCons><cUF>51</cUF><infCad><IE>131234567</IE><CNPJ>11222333000181</CNPJ>"
        "<UF>MT</UF><cSit>1</cSit><indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>EMPRESA TESTE LTDA</xNome>"
        "<ender><xLgr>RUA A</xLgr><nro>10</nro><cMun>5103403</cMun><xMun>CUIABA</xMun><CEP>78000000</CEP></ender>"
        "</infCad></infCons></retConsCad>";
    sefaz.Programar("CadConsultaCadastro4", {200, ret});
    TNFeConsultaCadastro ws(&nfe);
    ws.UF = QStringLiteral("mt");
    ws.SetIE(QStringLiteral("131234567"));
    ws.SetCNPJ(QStringLiteral("11222333000181"));
    // Setting the CNPJ drops the IE set just before it, so the query goes out with a single
    // identifier.
    EXPECT_TRUE(ws.IE().isEmpty());
    EXPECT_TRUE(ws.Executar());
    EXPECT_EQ(ws.cStat(), 111);
    ASSERT_EQ(ws.RetConsCad().InfCad.size(), 1);
    EXPECT_EQ(ws.RetConsCad().InfCad[0].xNome, "EMPRESA TESTE LTDA");
    EXPECT_EQ(ws.RetConsCad().InfCad[0].xMun, "CUIABA");
    EXPECT_EQ(ws.BodyElement, "nfeDadosMsg");  // restored after the call
    const RequisicaoSefaz req = sefaz.Recebidas("CadConsultaCadastro4").last();
    // For MT an extra consultaCadastro element carries the namespace, and nfeDadosMsg sits inside
    // it without one.
    EXPECT_TRUE(req.envelope.contains("<soap12:Body><consultaCadastro xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                                      "CadConsultaCadastro4\"><nfeDadosMsg><ConsCad"));
    EXPECT_TRUE(req.mensagem.startsWith("<nfeDadosMsg><ConsCad"));
    EXPECT_TRUE(req.mensagem.contains("<UF>mt</UF><CNPJ>11222333000181</CNPJ>")) << req.mensagem.toStdString();

    // Empty UF: the configured state; another state is not wrapped.
    sefaz.Programar("CadConsultaCadastro4", {200, QByteArray(ret).replace("<cStat>111", "<cStat>259")});
    // Reusing the same object shows that the MT wrapping does not leak into the next call. The
    // code 259 makes Executar return false rather than raise.
    ws.UF.clear();
    EXPECT_FALSE(ws.Executar());
    EXPECT_EQ(ws.UF, "SP");
    EXPECT_TRUE(sefaz.Recebidas("CadConsultaCadastro4").last().envelope.contains("<nfeDadosMsg xmlns="));
}

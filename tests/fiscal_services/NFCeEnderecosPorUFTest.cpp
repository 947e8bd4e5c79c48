/*
 * Checks the program's NFC-e address table against a separately kept CSV by issuing one note for
 * each of 27 states, two environments and two modes, 108 in all. The expected pairs are read once,
 * and the loopback server and the running note number are shared by the rounds, while the
 * component is built anew in each so that no setting carries over. Online rounds send the note and
 * offline rounds only sign it; both then meet the same checks on the QR code and on urlChave.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>

#include "ComponenteNaSefaz.h"
#include "support/ComponenteNFeTeste.h"
#include "support/FakeSefaz.h"
#include "support/GTestQt.h"
#include "support/TestEnv.h"
#include "pcnConversao.h"
#include "pcnNFe.h"

using namespace caravo::test;

namespace {

// The states' published NFC-e addresses (the national NFC-e portal's list), read apart from the
// program's table: "UF|1" (production) or "UF|2" (homologation) -> QR base, urlChave.
QMap<QString, std::pair<QString, QString>> EnderecosPublicados()
{
    QMap<QString, std::pair<QString, QString>> r;
    QFile f(PastaFontes() + QStringLiteral("/tests/support/data/nfce-enderecos-por-uf.csv"));
    // A file that cannot be opened gives an empty map. The test notices this through its check for
    // 54 entries.
    if (!f.open(QIODevice::ReadOnly))
        return r;
    f.readLine();  // header
    while (!f.atEnd()) {
        const QStringList c = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char(';'));
        // Only rows of four fields are taken: state, environment, QR base and query address.
        // Malformed rows are skipped and a repeated key replaces the earlier one, so either would
        // lower the count.
        if (c.size() == 4)
            r.insert(c[0] + QLatin1Char('|') + c[1], {c[2], c[3]});
    }
    return r;
}

// A town of each state (its capital's IBGE code) for the emitter and the place of issue.
const QMap<QString, int>& Capitais()
{
    // Static, so the begin() and end() taken from two separate calls in the test belong to the
    // same map.
    static const QMap<QString, int> m = {
        {"AC", 1200401}, {"AL", 2704302}, {"AP", 1600303}, {"AM", 1302603}, {"BA", 2927408}, {"CE", 2304400},
        {"DF", 5300108}, {"ES", 3205309}, {"GO", 5208707}, {"MA", 2111300}, {"MT", 5103403}, {"MS", 5002704},
        {"MG", 3106200}, {"PA", 1501402}, {"PB", 2507507}, {"PR", 4106902}, {"PE", 2611606}, {"PI", 2211001},
        {"RJ", 3304557}, {"RN", 2408102}, {"RS", 4314902}, {"RO", 1100205}, {"RR", 1400100}, {"SC", 4205407},
        {"SP", 3550308}, {"SE", 2800308}, {"TO", 1721000}};
    return m;
}

} // namespace

// Every state and environment, online (authorised by the loopback SEFAZ reached through the
// shipped table's own paths) and offline: the QR code's base and urlChave are the state's own.
TEST(NFCeEnderecosPorUFTest, TabelaDoProgramaDaOQRCodeEAConsultaDeCadaEstado)
{
    const auto publicados = EnderecosPublicados();
    // 27 states times 2 environments. Checked before the loop, so a short list stops the test at
    // once.
    ASSERT_EQ(publicados.size(), 54);
    FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    // Raised before use, so the first note is 701. Each round gets a number of its own, and with
    // it a different access key.
    int nNF = 700;
    for (auto it = Capitais().begin(); it != Capitais().end(); ++it)
        for (const TpcnTipoAmbiente amb : {taProducao, taHomologacao})
            for (const bool offline : {false, true}) {
                const QString uf = it.key();
                const QString ambiente = amb == taProducao ? QStringLiteral("1") : QStringLiteral("2");
                SCOPED_TRACE((uf + " ambiente " + ambiente + (offline ? " offline" : " online")).toStdString());
                ASSERT_TRUE(publicados.contains(uf + '|' + ambiente));
                // value() returns a temporary pair; the const reference keeps it alive until the
                // end of the round.
                const auto& [qr, consulta] = publicados.value(uf + '|' + ambiente);

                TCrvNFe nfe;
                PrepararComponenteNaSefaz(nfe, sefaz);
                // The destination comes from the component's own configuration, so the component
                // has to be prepared first.
                sefaz.GravarTabelaDoPrograma(nfe.Configuracoes().Arquivos().IniServicos());
                PrepararPastasDeArquivos(nfe);
                TConfiguracoesNFe& c = nfe.Configuracoes();
                c.Geral().SetModeloDF(moNFCe);
                c.Geral().VersaoQRCode = veqr200;
                c.Geral().SetIdCSC(QStringLiteral("1"));
                // The version 2 QR code ends in a hash keyed with the CSC, so the code and its id
                // are set before the note is signed or sent.
                c.Geral().SetCSC(QString::fromLatin1(componente_teste::CSC_TESTE));
                c.WebServices().Ambiente = amb;
                c.WebServices().SetUF(uf);

                NotaFiscal& n = componente_teste::NovaNota(nfe, 65);
                TNFe& doc = n.NFe();
                // State code, town and address must all name the same state, as must the UF of the
                // web services set above; the state under test is what selects the addresses.
                doc.Ide.cUF = UFToCodigoUF(uf);
                doc.Ide.cMunFG = it.value();
                doc.Ide.nNF = ++nNF;
                doc.Ide.tpAmb = amb;
                doc.Emit.EnderEmit.UF = uf;
                doc.Emit.EnderEmit.cMun = it.value();
                if (offline) {
                    // Contingency emission also needs the moment it began and a reason. The moment
                    // is copied from the issue date, and signing alone has to fill in the
                    // supplement, as nothing is sent.
                    doc.Ide.tpEmis = teOffLine;
                    doc.Ide.dhCont = doc.Ide.dEmi.Valor;
                    doc.Ide.xJust = QStringLiteral("Sem comunicacao com a SEFAZ autorizadora");
                    n.Assinar();
                } else {
                    // There is no explicit signing on this path: sending must leave the QR code
                    // and the signed text ready for the checks below.
                    ASSERT_TRUE(nfe.Enviar(QStringLiteral("1"), false, true, false));
                    EXPECT_EQ(n.cStat(), 100);
                    ASSERT_FALSE(sefaz.Recebidas().isEmpty());
                    EXPECT_EQ(sefaz.Recebidas().last().servico, "NFeAutorizacao4");
                }
                const QString qrCode = doc.infNFeSupl.qrCode;
                // Compares everything before the first '?', so a base that is merely a prefix of
                // the right address fails.
                EXPECT_EQ(qrCode.section(QLatin1Char('?'), 0, 0), qr) << qrCode.toStdString();
                // After the base come "?p=", the access key, the QR version 2 and the environment,
                // as in "?p=KEY|2|1" for production. What follows is not compared.
                EXPECT_TRUE(qrCode.startsWith(qr + QStringLiteral("?p=") + n.NumID() + QStringLiteral("|2|") + ambiente))
                    << qrCode.toStdString();
                EXPECT_EQ(doc.infNFeSupl.urlChave, consulta);
                // The address must be in the signed bytes too, and not just in the model.
                EXPECT_TRUE(n.XMLAssinado().contains(("<urlChave>" + consulta + "</urlChave>").toUtf8()));
            }
}

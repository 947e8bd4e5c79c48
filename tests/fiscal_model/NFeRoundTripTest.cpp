// Every golden document of the writer, read back and written again, gives the same bytes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/NFeFixture.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"
#include "pcnNFeW.h"
#include "support/TestEnv.h"

namespace {

TpcnVersaoDF VersaoDe(double v)
{
    if (v >= 4.0 - 1e-9)
        return ve400;
    if (v >= 3.10 - 1e-9)
        return ve310;
    if (v >= 3.0 - 1e-9)
        return ve300;
    return ve200;
}

} // namespace

TEST(NFeRoundTrip, GoldenDocumentsReadAndWrittenAgain)
{
    const QDir pasta(caravo::test::PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden"));
    const QStringList arquivos = pasta.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(arquivos.isEmpty());
    nfe_teste::FusoFixo(); // the zone the golden documents were written in
    int conferidos = 0;
    for (const QString& nome : arquivos) {
        QFile f(pasta.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray original = f.readAll();
        if (!original.contains("<infNFe"))
            continue; // not a document (event, fragment)
        TNFe nfe;
        TNFeR r(&nfe);
        r.Leitor.Arquivo = original;
        try {
            r.LerXml();
        } catch (const std::exception& e) {
            ADD_FAILURE() << nome.toStdString() << ": " << e.what();
            continue;
        }
        TNFeW w(&nfe);
        w.Opcoes.ForcarGerarTagRejeicao938 = fgtSempre;
        w.VersaoDF = VersaoDe(nfe.infNFe.Versao);
        w.ModeloDF = nfe.Ide.modelo == 65 ? moNFCe : moNFe;
        w.tpAmb = nfe.Ide.tpAmb;
        w.tpEmis = nfe.Ide.tpEmis;
        if (nfe.infRespTec.idCSRT != 0) {
            // The hash is made from the secret, which a document never carries: the
            // one the golden document was written with.
            w.IdCSRT = nfe.infRespTec.idCSRT;
            w.CSRT = QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
        }
        w.GerarXml();
        const QByteArray escrito = w.Gerador.ArquivoFormatoXML;
        if (escrito != original) {
            qsizetype i = 0;
            while (i < escrito.size() && i < original.size() && escrito[i] == original[i])
                ++i;
            const qsizetype de = std::max<qsizetype>(0, i - 60);
            ADD_FAILURE() << nome.toStdString() << "\n  lido:    " << original.mid(de, 160).toStdString()
                          << "\n  escrito: " << escrito.mid(de, 160).toStdString();
        }
        ++conferidos;
    }
    EXPECT_GT(conferidos, 0);
}

#include "CrvNFeDANFeRL.h"

#include "CrvUtil.h"
#include "pcnNFe.h"
#include "support/DocumentosFiscais.h"
#include "support/PdfCheck.h"
#include "support/TestEnv.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace caravo::test;

namespace {

std::unique_ptr<TNFe> Documento()
{
    auto n = LerDocumentoGolden(QStringLiteral("nfe55_v400_completo.xml"));
    n->procNFe.cStat = 100;
    n->procNFe.nProt = QStringLiteral("135240000012345");
    n->procNFe.dhRecbto = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 10, 0)));
    return n;
}

QString Pdf(TCrvNFeDANFeRL& danfe, TNFe& n)
{
    danfe.SetPathPDF(NovaPastaTemporaria(QStringLiteral("barras")));
    danfe.ImprimirDANFEPDF(&n);
    return danfe.ArquivoPDF();
}

// Quiet zones of a Code 128 of digits read on `img`, in modules: the light pixels between its
// outer bars and the nearest dark pixel, on row `y`. The outer bars are found from the middle of
// the box outwards: the first light run longer than any space of the code ends the symbol.
std::pair<double, double> ZonasQuietas(const QImage& img, const CodigoLido& c, int y)
{
    const auto escuro = [&](int x) { return x >= 0 && x < img.width() && qGray(img.pixel(x, y)) < 128; };
    const int modulos = 11 * (int(c.Texto.size()) / 2 + 2) + 13; // set C: start, pairs, check, stop
    const int limite = int(4.5 * c.Caixa.width() / modulos) + 1;  // a space is at most 4 modules
    const auto extremo = [&](int passo) {
        int ultimo = c.Caixa.center().x(), claros = 0;
        for (int x = ultimo; x >= 0 && x < img.width(); x += passo) {
            if (escuro(x)) {
                ultimo = x;
                claros = 0;
            } else if (++claros > limite) {
                break;
            }
        }
        return ultimo;
    };
    const int esquerda = extremo(-1), direita = extremo(+1);
    const double modulo = double(direita - esquerda + 1) / modulos;
    int e = esquerda - 1;
    while (e >= 0 && !escuro(e))
        --e;
    int d = direita + 1;
    while (d < img.width() && !escuro(d))
        ++d;
    return {(esquerda - 1 - e) / modulo, (d - direita - 1) / modulo};
}

struct Forma
{
    const char* nome;
    std::function<void(TCrvNFeDANFeRL&, TNFe&)> preparar;
    // the codes page 1 carries, by the document
    std::function<QStringList(TCrvNFeDANFeRL&, const TNFe&)> codigos;
};

QStringList SoAChave(TCrvNFeDANFeRL&, const TNFe& n) { return {SomenteDigitos(n.infNFe.ID)}; }

} // namespace

// Every form's bar codes read on the whole page, as a scanner sees it, at 150 and 200 dpi, each
// with quiet zones of at least ten modules on both sides.
TEST(DANFeCodigoBarras, WholePageReadWithQuietZones)
{
    const Forma formas[] = {
        {"retrato", nullptr, SoAChave},
        {"retrato, canhoto com código", [](TCrvNFeDANFeRL& d, TNFe&) { d.PosCanhotoLayout = prlBarra; }, SoAChave},
        {"retrato FS-DA", [](TCrvNFeDANFeRL&, TNFe& n) { n.Ide.tpEmis = teFSDA; },
         [](TCrvNFeDANFeRL& d, const TNFe& n) { return QStringList{SomenteDigitos(n.infNFe.ID), d.GerarChaveContingencia(n)}; }},
        {"paisagem", [](TCrvNFeDANFeRL& d, TNFe&) { d.SetTipoDANFE(tiPaisagem); }, SoAChave},
        {"simplificado", [](TCrvNFeDANFeRL& d, TNFe&) { d.SetTipoDANFE(tiSimplificado); }, SoAChave},
        {"etiqueta", [](TCrvNFeDANFeRL& d, TNFe&) { d.Etiqueta = true; }, SoAChave},
    };
    for (const Forma& f : formas) {
        auto n = Documento();
        TCrvNFeDANFeRL danfe;
        if (f.preparar)
            f.preparar(danfe, *n);
        const QString pdf = Pdf(danfe, *n);
        QStringList esperados = f.codigos(danfe, *n);
        esperados.removeDuplicates();
        esperados.sort();
        for (int dpi : {150, 200}) {
            const QImage pagina = RenderizarPagina(pdf, 1, dpi);
            QStringList lidos;
            for (const CodigoLido& c : LerCodigos(pagina)) {
                if (c.Formato != QLatin1String("Code128"))
                    continue;
                lidos << c.Texto;
                // the reader reports two codes of one text as one, spanning both: a row near each edge
                const QRect& k = c.Caixa;
                const QList<int> linhas = k.height() > 6 ? QList<int>{k.top() + 1, k.bottom() - 1} : QList<int>{k.center().y()};
                for (int y : linhas) {
                    const auto [esquerda, direita] = ZonasQuietas(pagina, c, y);
                    EXPECT_GE(esquerda, 9.5) << f.nome << " " << dpi << " dpi, row " << y << ", " << c.Texto.toStdString();
                    EXPECT_GE(direita, 9.5) << f.nome << " " << dpi << " dpi, row " << y << ", " << c.Texto.toStdString();
                }
            }
            lidos.removeDuplicates();
            lidos.sort();
            EXPECT_EQ(lidos.join(QLatin1Char(' ')).toStdString(), esperados.join(QLatin1Char(' ')).toStdString()) << f.nome << " " << dpi << " dpi";
        }
    }
}

#include "CrvNFeDANFCeFortes.h"
#include "CrvNFeDANFeRL.h"

#include "CrvUtil.h"
#include "pcnNFe.h"
#include "support/DocumentosFiscais.h"
#include "support/PdfCheck.h"
#include "support/TestEnv.h"
#include "DANFeLigado.h"

#include <QFile>
#include <QTransform>
#include <algorithm>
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

// The outer bars' columns of a Code 128 of digits read on `img`, on row `y`, found from the middle
// of the box outwards: the first light run longer than any space of the code ends the symbol.
std::pair<int, int> Bordas(const QImage& img, const CodigoLido& c, int y, int modulos)
{
    const auto escuro = [&](int x) { return x >= 0 && x < img.width() && qGray(img.pixel(x, y)) < 128; };
    const int limite = int(4.5 * c.Caixa.width() / modulos) + 1; // a space is at most 4 modules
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
    return {extremo(-1), extremo(+1)};
}

// A code running down the page turned to run across (a quarter turn anticlockwise: rows become
// columns counted from the page's top), with its box; a code across as it is.
std::pair<QImage, CodigoLido> Deitado(const QImage& img, CodigoLido c)
{
    if (c.Caixa.height() <= c.Caixa.width())
        return {img, c};
    const QRect k = c.Caixa;
    c.Caixa = QRect(k.top(), img.width() - 1 - k.right(), k.height(), k.width());
    return {img.transformed(QTransform().rotate(-90)), c};
}

// Modules of a Code 128 set C of `texto`: start, pairs, check, stop.
int ModulosCode128C(const QString& texto) { return 11 * (int(texto.size()) / 2 + 2) + 13; }

// Quiet zones of a Code 128 of digits read on `img`, in modules: the light pixels between its
// outer bars and the nearest dark pixel, on row `y`.
std::pair<double, double> ZonasQuietas(const QImage& img, const CodigoLido& c, int y)
{
    const auto escuro = [&](int x) { return x >= 0 && x < img.width() && qGray(img.pixel(x, y)) < 128; };
    const int modulos = ModulosCode128C(c.Texto);
    const auto [esquerda, direita] = Bordas(img, c, y, modulos);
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
                const auto [imagem, deitado] = Deitado(pagina, c);
                const QRect& k = deitado.Caixa;
                const QList<int> linhas = k.height() > 6 ? QList<int>{k.top() + 1, k.bottom() - 1} : QList<int>{k.center().y()};
                for (int y : linhas) {
                    const auto [esquerda, direita] = ZonasQuietas(imagem, deitado, y);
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

namespace {

// The document with `itens` copies of its first item, one line each.
void MultiplicarItens(TNFe& n, int itens)
{
    const TDetCollectionItem modelo = n.Det[0];
    for (int i = n.Det.Count(); i < itens; ++i) {
        TDetCollectionItem& d = n.Det.New();
        d = modelo;
        d.Prod.nItem = i + 1;
        d.Prod.xProd = QStringLiteral("PRODUTO %1").arg(i + 1);
        d.infAdProd.clear();
    }
}

QString Code128(const QString& texto) { return QStringLiteral("CODE-128:") + texto; }

// A printed form and the codes each of its pages carries.
struct FormaImpressa
{
    const char* nome;
    QString pdf;
    std::function<QStringList(int pagina, int paginas)> codigos;
    bool paginado = true; // false: one page as tall as the content, or a single page
};

} // namespace

// zbar, which has no part in drawing them, reads every code of every page of every form of a
// two-page note, at 150 dpi (a common scanning resolution), 200 and 300, rendered by poppler and
// by Ghostscript without anti-aliasing (bars snapped to whole pixels, as a plain printer does).
TEST(DANFeCodigoBarras, TodasAsFormasLidasPorOutroLeitor)
{
    std::vector<FormaImpressa> formas;
    const auto nota = [](int itens) {
        auto n = Documento();
        MultiplicarItens(*n, itens);
        return n;
    };
    const auto danfe = [&](const char* nome, int itens, const std::function<void(DANFeLigado&, TNFe&)>& preparar,
                           bool contingencia = false, bool paginado = true) {
        auto n = nota(itens);
        DANFeLigado d;
        preparar(d, *n);
        d.notas = {n.get()};
        QStringList codigos{Code128(SomenteDigitos(n->infNFe.ID))};
        if (contingencia)
            codigos << Code128(d.GerarChaveContingencia(*n));
        codigos.sort();
        formas.push_back({nome, Pdf(d, *n), [codigos](int, int) { return codigos; }, paginado});
    };
    danfe("retrato", 40, [](DANFeLigado&, TNFe&) {});
    danfe("retrato, canhoto com código", 40, [](DANFeLigado& d, TNFe&) { d.PosCanhotoLayout = prlBarra; });
    danfe("retrato FS-DA", 40, [](DANFeLigado&, TNFe& n) { n.Ide.tpEmis = teFSDA; }, true);
    danfe("retrato em formulário contínuo", 40, [](DANFeLigado& d, TNFe&) { d.FormularioContinuo = true; });
    danfe("retrato FS-DA em formulário contínuo", 40, [](DANFeLigado& d, TNFe& n) {
        d.FormularioContinuo = true;
        n.Ide.tpEmis = teFSDA;
    }, true);
    danfe("paisagem", 30, [](DANFeLigado& d, TNFe&) { d.SetTipoDANFE(tiPaisagem); });
    danfe("simplificado", 40, [](DANFeLigado& d, TNFe&) { d.SetTipoDANFE(tiSimplificado); }, false, false);
    danfe("etiqueta", 40, [](DANFeLigado& d, TNFe&) { d.Etiqueta = true; }, false, false);
    {
        auto n = nota(1);
        DANFeLigado d;
        d.notas = {n.get()};
        d.eventos = {EventoRegistrado(*n, teCancelamento)};
        d.SetPathPDF(NovaPastaTemporaria(QStringLiteral("evento")));
        d.ImprimirEVENTOPDF();
        const QStringList codigos{Code128(SomenteDigitos(n->infNFe.ID))};
        formas.push_back({"evento", d.ArquivoPDF(), [codigos](int, int) { return codigos; }, false});
    }
    {
        auto n = LerDocumentoGolden(QStringLiteral("nfce65_v400_cartao.xml"));
        n->procNFe.cStat = 100;
        n->procNFe.nProt = QStringLiteral("135240000054321");
        n->Dest.xNome = QStringLiteral("Maria Consumidora");
        MultiplicarItens(*n, 60);
        ComLista<TCrvNFeDANFCeFortesA4> d;
        d.notas = {n.get()};
        d.SetPathPDF(NovaPastaTemporaria(QStringLiteral("danfce")));
        d.ImprimirDANFEPDF(n.get());
        const QStringList qr{QStringLiteral("QR-Code:") + n->infNFeSupl.qrCode};
        // the QR code closes the document
        formas.push_back({"DANFCe A4", d.ArquivoPDF(), [qr](int p, int ultima) { return p == ultima ? qr : QStringList(); }});
    }
    const std::pair<Renderizador, int> vistas[] = {{Renderizador::Poppler, 150}, {Renderizador::Poppler, 200}, {Renderizador::Poppler, 300},
                                                   {Renderizador::Ghostscript, 150}, {Renderizador::Ghostscript, 200}};
    for (const FormaImpressa& f : formas) {
        const int paginas = PaginasPdf(f.pdf);
        if (f.paginado) {
            EXPECT_GE(paginas, 2) << f.nome;
        }
        for (int p = 1; p <= paginas; ++p)
            for (const auto& [r, dpi] : vistas)
                EXPECT_EQ(LerCodigosZbar(f.pdf, p, dpi, r).join(QLatin1Char('\n')).toStdString(),
                          f.codigos(p, paginas).join(QLatin1Char('\n')).toStdString())
                    << f.nome << ", page " << p << " of " << paginas << ", " << dpi << " dpi, "
                    << (r == Renderizador::Poppler ? "pdftoppm" : "gs without anti-aliasing");
    }
}

// Every bar and space of every form's Code 128 is a whole number of modules of a whole number of
// dots, its first bar on the module's grid from the page's left edge (top, for a code running
// down the page): measured on
// Ghostscript's render without anti-aliasing at 600 dpi, and at 150 where the bars are fewest dots.
// Every form takes 1/75 in (2 dots at 150 dpi): the A4 forms and the label across, the 90 mm
// simplified form down the page.
TEST(DANFeCodigoBarras, ModulosEmPontosInteiros)
{
    struct Caso
    {
        const char* nome;
        std::function<void(TCrvNFeDANFeRL&, TNFe&)> preparar;
        int pontos600; // dots of a module at 600 dpi
        int codigos = 1;
    };
    const Caso casos[] = {
        {"retrato", nullptr, 8},
        {"retrato, canhoto com código", [](TCrvNFeDANFeRL& d, TNFe&) { d.PosCanhotoLayout = prlBarra; }, 8, 2},
        {"retrato FS-DA", [](TCrvNFeDANFeRL&, TNFe& n) { n.Ide.tpEmis = teFSDA; }, 8, 2},
        {"retrato em formulário contínuo", [](TCrvNFeDANFeRL& d, TNFe&) { d.FormularioContinuo = true; }, 8},
        {"retrato FS-DA em formulário contínuo", [](TCrvNFeDANFeRL& d, TNFe& n) {
             d.FormularioContinuo = true;
             n.Ide.tpEmis = teFSDA;
         }, 8, 2},
        {"paisagem", [](TCrvNFeDANFeRL& d, TNFe&) { d.SetTipoDANFE(tiPaisagem); }, 8},
        {"simplificado", [](TCrvNFeDANFeRL& d, TNFe&) { d.SetTipoDANFE(tiSimplificado); }, 8},
        {"etiqueta", [](TCrvNFeDANFeRL& d, TNFe&) { d.Etiqueta = true; }, 8},
    };
    for (const Caso& k : casos) {
        auto n = Documento();
        TCrvNFeDANFeRL danfe;
        if (k.preparar)
            k.preparar(danfe, *n);
        const QString pdf = Pdf(danfe, *n);
        // found where poppler's smoothed render reads them, measured where Ghostscript snaps them;
        // read in strips lower than the gap between two codes, as the reader takes two codes of one
        // text on a page for one
        const QImage lida = RenderizarPagina(pdf, 1, 150);
        std::vector<CodigoLido> codigos;
        for (int topo = 0; topo < lida.height(); topo += 20)
            for (CodigoLido c : LerCodigos(lida.copy(0, topo, lida.width(), 40))) {
                c.Caixa.translate(0, topo);
                // one code seen from two strips: same text, same column, less than a bar's height apart
                const bool visto = std::any_of(codigos.begin(), codigos.end(), [&](const CodigoLido& v) {
                    return v.Texto == c.Texto && std::abs(v.Caixa.center().x() - c.Caixa.center().x()) < 10 &&
                           std::abs(v.Caixa.center().y() - c.Caixa.center().y()) < 60;
                });
                if (c.Formato == QLatin1String("Code128") && !visto)
                    codigos.push_back(c);
            }
        // a code running down the page is whole in no strip
        for (const CodigoLido& c : LerCodigos(lida))
            if (c.Formato == QLatin1String("Code128") && c.Caixa.height() > c.Caixa.width())
                codigos.push_back(c);
        EXPECT_EQ(int(codigos.size()), k.codigos) << k.nome;
        for (int dpi : {600, 150}) {
            const int pontos = k.pontos600 * dpi / 600;
            const QImage renderizada = RenderizarPagina(pdf, 1, dpi, Renderizador::Ghostscript);
            for (CodigoLido lido : codigos) {
                const double escala = dpi / 150.0;
                lido.Caixa = QRect(QPoint(int(lido.Caixa.left() * escala), int(lido.Caixa.top() * escala)),
                                   QPoint(int(lido.Caixa.right() * escala), int(lido.Caixa.bottom() * escala)));
                const auto [pagina, c] = Deitado(renderizada, lido);
                const std::string onde = std::string(k.nome) + ", " + std::to_string(dpi) + " dpi, " + c.Texto.toStdString();
                const int modulos = ModulosCode128C(c.Texto);
                const int y = c.Caixa.center().y();
                const auto [esquerda, direita] = Bordas(pagina, c, y, modulos);
                EXPECT_EQ(direita - esquerda + 1, modulos * pontos) << onde;
                EXPECT_EQ(esquerda % pontos, 0) << onde << ": first bar at dot " << esquerda;
                // runs of one colour from the first bar to the last
                QStringList torto;
                for (int x = esquerda; x <= direita;) {
                    const bool escuro = qGray(pagina.pixel(x, y)) < 128;
                    int fim = x;
                    while (fim <= direita && (qGray(pagina.pixel(fim, y)) < 128) == escuro)
                        ++fim;
                    if ((fim - x) % pontos != 0 || fim - x > 4 * pontos)
                        torto << QStringLiteral("%1@%2").arg(fim - x).arg(x);
                    x = fim;
                }
                EXPECT_TRUE(torto.isEmpty()) << onde << ": runs not whole modules of " << pontos << " dots: "
                                             << torto.join(QLatin1Char(' ')).toStdString();
            }
        }
    }
}

// No two words of any DANFE form overlap (as pdftotext places them), on a two-page note whose
// emitter has the longest name the layout allows, so every wrapped text (the stub's "RECEBEMOS
// DE ...") takes its most lines.
TEST(DANFeTextos, NenhumTextoSobreOutroEmNenhumaForma)
{
    const std::pair<const char*, std::function<void(DANFeLigado&, TNFe&)>> formas[] = {
        {"retrato", [](DANFeLigado&, TNFe&) {}},
        {"retrato, canhoto com código", [](DANFeLigado& d, TNFe&) { d.PosCanhotoLayout = prlBarra; }},
        {"retrato FS-DA", [](DANFeLigado&, TNFe& n) { n.Ide.tpEmis = teFSDA; }},
        {"retrato em formulário contínuo", [](DANFeLigado& d, TNFe&) { d.FormularioContinuo = true; }},
        {"retrato FS-DA em formulário contínuo", [](DANFeLigado& d, TNFe& n) {
             d.FormularioContinuo = true;
             n.Ide.tpEmis = teFSDA;
         }},
        {"paisagem", [](DANFeLigado& d, TNFe&) { d.SetTipoDANFE(tiPaisagem); }},
        {"paisagem, canhoto com código", [](DANFeLigado& d, TNFe&) {
             d.SetTipoDANFE(tiPaisagem);
             d.PosCanhotoLayout = prlBarra;
         }},
        {"simplificado", [](DANFeLigado& d, TNFe&) { d.SetTipoDANFE(tiSimplificado); }},
        {"etiqueta", [](DANFeLigado& d, TNFe&) { d.Etiqueta = true; }},
    };
    for (const auto& [nome, preparar] : formas) {
        auto n = Documento();
        MultiplicarItens(*n, 40);
        n->Emit.xNome = QStringLiteral("COMERCIO DE MATERIAIS DE CONSTRUCAO E FERRAGENS BOA VISTA LTDA");
        DANFeLigado d;
        preparar(d, *n);
        d.notas = {n.get()};
        const QString pdf = Pdf(d, *n);
        const std::vector<PalavraPdf> palavras = PalavrasPdf(pdf);
        ASSERT_GT(palavras.size(), 50u) << nome;
        QStringList sobrepostas;
        for (size_t i = 0; i < palavras.size(); ++i)
            for (size_t j = i + 1; j < palavras.size(); ++j) {
                const PalavraPdf& a = palavras[i];
                const PalavraPdf& b = palavras[j];
                if (a.Pagina != b.Pagina)
                    continue;
                const double largura = std::min(a.XMax, b.XMax) - std::max(a.XMin, b.XMin);
                const double altura = std::min(a.YMax, b.YMax) - std::max(a.YMin, b.YMin);
                // the glyph boxes of two lines set close may touch: a quarter of a line is overlap
                const double menor = std::min(a.YMax - a.YMin, b.YMax - b.YMin);
                if (largura > 0.5 && altura > menor / 4)
                    sobrepostas << QStringLiteral("p%1 \"%2\" (%3,%4) x \"%5\" (%6,%7)")
                                       .arg(a.Pagina)
                                       .arg(a.Texto)
                                       .arg(a.XMin, 0, 'f', 1)
                                       .arg(a.YMin, 0, 'f', 1)
                                       .arg(b.Texto)
                                       .arg(b.XMin, 0, 'f', 1)
                                       .arg(b.YMin, 0, 'f', 1);
            }
        EXPECT_TRUE(sobrepostas.isEmpty()) << nome << ": " << sobrepostas.mid(0, 10).join(QStringLiteral("; ")).toStdString();
    }
}

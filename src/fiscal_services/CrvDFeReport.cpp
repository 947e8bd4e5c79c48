/*
 * Formats numbers in the Brazilian style, settles the folder and name of the PDF, and builds the
 * texts and item values that a printed DANFE shows. Numbers become plain text first and then pass
 * through one mask routine, which does the grouping, trimming and sign. The DANFE class is linked
 * both ways with a fiscal component, from which it takes documents, folder rules and the line
 * break character. Its print entry points raise an exception until a concrete report overrides
 * them, while the builders work on the document passed in.
 */
#include "CrvDFeReport.h"

#include "CaravoRoot.h"
#include "CrvDFeException.h"
#include "CrvValidador.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "pcnNFe.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

#include <cmath>

// ---------------------------------------------------------------- number formats

namespace {

// Puts a dot wherever the count of digits still to come is a multiple of three: "1234567" gets one
// before the 2 and one before the 5, giving "1.234.567". Expects bare digits, as a minus sign
// would be counted as one; Aplicar takes it off first.
QString Agrupar(const QString& inteiros)
{
    QString r;
    const int n = int(inteiros.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            r += QLatin1Char('.');
        r += inteiros[i];
    }
    return r;
}

// What a mask asks for: grouping, decimals that are kept even when zero, and decimals that are
// dropped when they are trailing zeros.
struct Mascara
{
    bool milhar = false;
    int obrigatorias = 0; // '0' decimals
    int opcionais = 0;    // '#' decimals
};

// Only a comma before the point and the '0' and '#' after it count. "#,##0.00" gives grouping and
// two fixed decimals; "0.00##" gives no grouping, two fixed and two optional. Zeros before the
// point do not pad the integer part.
Mascara LerMascara(const QString& m)
{
    Mascara r;
    const QString mascara = m.isEmpty() ? QStringLiteral(",0.00") : m;
    const int ponto = int(mascara.indexOf(QLatin1Char('.')));
    r.milhar = mascara.left(ponto < 0 ? mascara.size() : ponto).contains(QLatin1Char(','));
    if (ponto >= 0)
        for (QChar c : mascara.mid(ponto + 1)) {
            if (c == QLatin1Char('0'))
                ++r.obrigatorias;
            else if (c == QLatin1Char('#'))
                ++r.opcionais;
        }
    return r;
}

// Example with grouping, two fixed and two optional decimals: "-1234.5000" splits into "1234" and
// "5000", the decimals shrink to "50", and the result is "-1.234,50".
QString Aplicar(QString texto, const Mascara& m)
{
    // texto: plain "-123.4500" with obrigatorias + opcionais decimals
    bool negativo = texto.startsWith(QLatin1Char('-'));
    if (negativo)
        texto.remove(0, 1);
    QString inteiros = texto.section(QLatin1Char('.'), 0, 0);
    QString decimais = texto.section(QLatin1Char('.'), 1);
    // Trimming stops at the fixed decimals, so only optional zeros go.
    while (decimais.size() > m.obrigatorias && decimais.endsWith(QLatin1Char('0')))
        decimais.chop(1);
    // A value that rounded to zero loses its sign: -0.004 with two decimals arrives as "-0.00" and
    // prints "0,00".
    if (negativo && inteiros.count(QLatin1Char('0')) == inteiros.size() && decimais.count(QLatin1Char('0')) == decimais.size())
        negativo = false;
    QString r = m.milhar ? Agrupar(inteiros) : inteiros;
    if (!decimais.isEmpty())
        r += QLatin1Char(',') + decimais;
    return negativo ? QLatin1Char('-') + r : r;
}

} // namespace

// Every decimal is fixed here, so Aplicar has none to trim.
QString FormatarNumeroBR(double valor, int casas, bool milhar)
{
    Mascara m;
    m.milhar = milhar;
    m.obrigatorias = casas;
    return Aplicar(QString::number(valor, 'f', casas), m);
}

QString FormatarMascaraBR(double valor, const QString& mascara)
{
    const Mascara m = LerMascara(mascara);
    // Rounds to fixed plus optional decimals before any trimming: under ",0.00##", 1.5 becomes
    // "1.5000" and prints "1,50", while 1.23456 becomes "1.2346" and prints "1,2346".
    return Aplicar(QString::number(valor, 'f', m.obrigatorias + m.opcionais), m);
}

QString FormatarMascaraBR(Currency valor, const QString& mascara)
{
    const Mascara m = LerMascara(mascara);
    // At most four decimals are asked of Currency; a longer mask is not padded with further zeros.
    const int casas = std::min(4, m.obrigatorias + m.opcionais);
    // Currency renders its own digits, never through a double.
    QString t = valor.ToBR(casas, false);
    // Aplicar splits at a point, so the decimal comma is turned back into one. Grouping is left to
    // Aplicar, since a thousands dot in this text would be taken for the decimal mark.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return Aplicar(t, m);
}

namespace {

// Three decimals give ",0.000". Zero gives "0", which has no comma and so no grouping: 1234 prints
// as "1234", but as "1.234,00" with two decimals.
QString MascaraDeCasas(int casas)
{
    return casas <= 0 ? QStringLiteral("0") : QStringLiteral(",0.") + QString(casas, QLatin1Char('0'));
}

} // namespace

// ---------------------------------------------------------------- report base

TCrvDFeReport::TCrvDFeReport() = default;
TCrvDFeReport::~TCrvDFeReport() = default;

// Worked out on each call and not stored, because MontarPathPDF can give another folder for each
// document being exported. The stored base folder stays unchanged, so subfolders do not pile up
// over repeated calls.
QString TCrvDFeReport::PathPDF()
{
    QString pasta = m_pathPDF.trimmed();
    if (pasta.isEmpty())
        pasta = PastaExecutavel() + QStringLiteral("pdf/");
    if (UsaSeparadorPathPDF) {
        pasta = MontarPathPDF(pasta);
        if (!pasta.endsWith(QLatin1Char('/')))
            pasta += QLatin1Char('/');
    }
    return pasta;
}

// Accepts a folder or a full file name. "C:\out\nota.pdf" sets the folder "C:/out/" and the
// document name "nota.pdf".
void TCrvDFeReport::SetPathPDF(const QString& valor)
{
    QString v = valor.trimmed();
    v.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString pasta = v;
    const QFileInfo info(v);
    // A last part with an extension counts as a file name; a trailing slash marks it as a folder
    // even when its name has a dot.
    if (!info.suffix().isEmpty() && !v.endsWith(QLatin1Char('/'))) {
        pasta = v.left(v.size() - info.fileName().size());
        SetNomeDocumento(info.fileName());
    }
    // A bare file name, or an empty value, leaves the folder set earlier in place.
    if (pasta.isEmpty())
        return;
    if (!pasta.endsWith(QLatin1Char('/')))
        pasta += QLatin1Char('/');
    m_pathPDF = pasta;
}

// A path in the name also moves the PDF folder: "/tmp/nota" sets the folder "/tmp/" and the name
// "nota.pdf". With "/tmp/" only the folder changes and the old name stays.
void TCrvDFeReport::SetNomeDocumento(const QString& valor)
{
    QString v = valor.trimmed();
    v.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int barra = int(v.lastIndexOf(QLatin1Char('/')));
    if (barra >= 0) {
        m_pathPDF = v.left(barra + 1);
        v = v.mid(barra + 1);
    }
    if (v.isEmpty())
        return;
    if (QFileInfo(v).suffix().isEmpty())
        v += QStringLiteral(".pdf");
    m_nomeDocumento = v;
}

// With the default two decimals, 12 prints "12,00" when decimals are forced and "12" when they are
// not, while 12.5 prints "12,50" either way.
QString TCrvDFeReport::FormatarQuantidade(double dValor, bool dForcarDecimais) const
{
    double inteira = 0;
    const double fracao = std::modf(dValor, &inteira);
    if (fracao > 0 || dForcarDecimais)
        return FormatarMascaraBR(dValor, CasasDecimais.Formato == tdetMascara ? CasasDecimais.MaskqCom : MascaraDeCasas(CasasDecimais.qCom()));
    // This branch uses no mask, so there is no grouping: 1500 prints as "1500".
    return QString::number(dValor, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString TCrvDFeReport::FormatarValorUnitario(double dValor) const
{
    return FormatarMascaraBR(dValor, CasasDecimais.Formato == tdetMascara ? CasasDecimais.MaskvUnCom : MascaraDeCasas(CasasDecimais.vUnCom()));
}

QString TCrvDFeReport::FormatarAliquota(double dValor) const
{
    return FormatarMascaraBR(dValor, CasasDecimais.Formato == tdetMascara ? CasasDecimais.MaskAliquota : MascaraDeCasas(CasasDecimais.Aliquota()));
}

// ---------------------------------------------------------------- DANFE interface

TCrvDFeDANFeReport::TCrvDFeDANFeReport() = default;

// Unlinks first, so that the component does not keep a pointer to a destroyed report.
TCrvDFeDANFeReport::~TCrvDFeDANFeReport()
{
    SetCrvNFe(nullptr);
}

// Leaves the old component before joining the new one. The field is changed before either
// component is called, so a call back with the same component ends at the first test instead of
// recursing.
void TCrvDFeDANFeReport::SetCrvNFe(TCrvNFe* componente)
{
    if (componente == CrvNFe)
        return;
    TCrvNFe* antigo = CrvNFe;
    CrvNFe = componente;
    // The old component may already be linked to another report; that link is left alone.
    if (antigo && antigo->DANFE() == this)
        antigo->SetDANFE(nullptr);
    if (componente)
        componente->SetDANFE(this);
}

// The pointers lead into the component's own documents, so they hold only while those documents
// stay in place.
std::vector<TNFe*> TCrvDFeDANFeReport::NotasDoComponente() const
{
    std::vector<TNFe*> r;
    if (CrvNFe)
        for (NotaFiscal& n : CrvNFe->NotasFiscais())
            r.push_back(&n.NFe());
    return r;
}

QString TCrvDFeDANFeReport::MontarPathPDF(const QString& aPath)
{
    if (!CrvNFe || CrvNFe->NotasFiscais().Count() == 0)
        return aPath;
    TNotasFiscais& notas = CrvNFe->NotasFiscais();
    // An index outside the list falls back to the nearest document. The clamp needs a list that is
    // not empty, which the return above ensures.
    const int indice = std::clamp(FIndexImpressaoIndividual, 0, notas.Count() - 1);
    const TNFe& n = notas.Items(indice).NFe();
    TConfiguracoesNFe& c = CrvNFe->Configuracoes();
    // The folder date is the issue date when the settings ask for it, otherwise the present
    // moment.
    const QDateTime data = c.Arquivos().EmissaoPathNFe ? DeTDateTime(n.Ide.dEmi.Valor) : QDateTime::currentDateTime();
    QString modelo;
    if (n.Ide.modelo == 55)
        modelo = QStringLiteral("NFe");
    else if (n.Ide.modelo == 65)
        modelo = QStringLiteral("NFCe");
    else if (n.Ide.modelo == 0)
        modelo = CrvNFe->GetNomeModeloDFe();
    // The model name becomes a folder literal only when the settings ask for it, but it is handed
    // to GetPath in both cases.
    const QString literal = c.Arquivos().AdicionarLiteral ? modelo : QString();
    return c.Arquivos().GetPath(aPath, literal, n.Emit.CNPJCPF, n.Emit.IE, data, modelo);
}

// ClassName is virtual, so the message names the concrete report when that class overrides it.
void TCrvDFeDANFeReport::NaoImplementado(const QString& operacao) const
{
    throw ECrvNFeException(operacao + QStringLiteral(" não implementado em: ") + ClassName());
}

// A document passed in wins and needs no linked component. A linked component without documents
// gives an empty list, not an exception.
std::vector<TNFe*> TCrvDFeDANFeReport::DocumentosParaImprimir(TNFe* ANFe) const
{
    if (ANFe)
        return {ANFe};
    if (!CrvNFe)
        throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
    return NotasDoComponente();
}

// Defaults for operations a concrete report does not offer: each raises an exception, so a call
// cannot pass for a finished print.
void TCrvDFeDANFeReport::ImprimirDANFE(TNFe*) { NaoImplementado(QStringLiteral("ImprimirDANFE")); }
void TCrvDFeDANFeReport::ImprimirDANFEResumido(TNFe*) { NaoImplementado(QStringLiteral("ImprimirDANFEResumido")); }
void TCrvDFeDANFeReport::ImprimirDANFEPDF(TNFe*) { NaoImplementado(QStringLiteral("ImprimirDANFEPDF")); }
void TCrvDFeDANFeReport::ImprimirDANFEPDF(QIODevice*, TNFe*) { NaoImplementado(QStringLiteral("ImprimirDANFEPDF")); }
void TCrvDFeDANFeReport::ImprimirDANFEResumidoPDF(TNFe*) { NaoImplementado(QStringLiteral("ImprimirDANFEResumidoPDF")); }
void TCrvDFeDANFeReport::ImprimirDANFEResumidoPDF(QIODevice*, TNFe*) { NaoImplementado(QStringLiteral("ImprimirDANFEResumidoPDF")); }
void TCrvDFeDANFeReport::ImprimirEVENTO(TNFe*) { NaoImplementado(QStringLiteral("ImprimirEVENTO")); }
void TCrvDFeDANFeReport::ImprimirEVENTOPDF(TNFe*) { NaoImplementado(QStringLiteral("ImprimirEVENTOPDF")); }
void TCrvDFeDANFeReport::ImprimirEVENTOPDF(QIODevice*, TNFe*) { NaoImplementado(QStringLiteral("ImprimirEVENTOPDF")); }
void TCrvDFeDANFeReport::ImprimirINUTILIZACAO(TNFe*) { NaoImplementado(QStringLiteral("ImprimirINUTILIZACAO")); }
void TCrvDFeDANFeReport::ImprimirINUTILIZACAOPDF(TNFe*) { NaoImplementado(QStringLiteral("ImprimirINUTILIZACAOPDF")); }
void TCrvDFeDANFeReport::ImprimirINUTILIZACAOPDF(QIODevice*, TNFe*) { NaoImplementado(QStringLiteral("ImprimirINUTILIZACAOPDF")); }

// The cancelled mark holds only during the print and is taken back on failure too. It ends as
// false whatever it was before the call.
void TCrvDFeDANFeReport::ImprimirDANFECancelado(TNFe* ANFe)
{
    Cancelada = true;
    try {
        ImprimirDANFE(ANFe);
    } catch (...) {
        Cancelada = false;
        throw;
    }
    Cancelada = false;
}

QString TCrvDFeDANFeReport::CaractereQuebraDeLinha() const
{
    return CrvNFe ? CrvNFe->Configuracoes().WebServices().QuebradeLinha : QStringLiteral("|");
}

QString TCrvDFeDANFeReport::SeparadorDetalhamentos() const
{
    return QuebraLinhaEmDetalhamentos ? QStringLiteral("\r\n") : QStringLiteral(" - ");
}

namespace {

// Trims blanks and control characters at both ends.
QString Aparar(const QString& s)
{
    int i = 0, f = int(s.size());
    while (i < f && s[i].unicode() <= ' ')
        ++i;
    while (f > i && s[f - 1].unicode() <= ' ')
        --f;
    return s.mid(i, f - i);
}

// Item indexes start at zero. The builders and calculations that use this test answer an index out
// of range with empty text or zero.
bool ItemValido(const TNFe& nfe, int item)
{
    return item >= 0 && item < int(nfe.Det.Count());
}

} // namespace

// "SEM GTIN" is the text for a product without a barcode, so it falls back to the product code
// just as an empty EAN does.
QString TCrvDFeDANFeReport::ManterCodigo(const QString& scEAN, const QString& scProd) const
{
    const QString ean = Aparar(scEAN);
    if (ImprimeCodigoEan && !ean.isEmpty() && ean != QLatin1String("SEM GTIN"))
        return ean;
    return Aparar(scProd);
}

QString TCrvDFeDANFeReport::ManterNomeImpresso(const QString& sXNome, const QString& sXFant) const
{
    return ImprimeNomeFantasia && !sXFant.isEmpty() ? sXFant : sXNome;
}

// The taxable unit takes a second line when it has text; quantities and unit values add theirs
// when the second number is above zero.
QString TCrvDFeDANFeReport::ManterUnidades(const QString& sUCom, const QString& sUTrib) const
{
    QString r = Aparar(sUCom);
    if (!Aparar(sUTrib).isEmpty())
        r += QStringLiteral("\r\n") + Aparar(sUTrib);
    return r;
}

QString TCrvDFeDANFeReport::ManterQuantidades(double dQCom, double dQTrib) const
{
    QString r = FormatarQuantidade(dQCom, true);
    if (dQTrib > 0)
        r += QStringLiteral("\r\n") + FormatarQuantidade(dQTrib, true);
    return r;
}

QString TCrvDFeDANFeReport::ManterValoresUnitarios(double dVCom, double dVTrib) const
{
    QString r = FormatarValorUnitario(dVCom);
    if (dVTrib > 0)
        r += QStringLiteral("\r\n") + FormatarValorUnitario(dVTrib);
    return r;
}

QString TCrvDFeDANFeReport::ManterVprod(Currency dVProd, Currency dvDesc) const
{
    return FormatarMascaraBR(ImprimeTotalLiquido ? dVProd - dvDesc : dVProd, QStringLiteral(",0.00"));
}

// When the option is off the text is "0,00", not empty.
QString TCrvDFeDANFeReport::ManterdvTotTrib(Currency dvTotTrib) const
{
    return FormatarMascaraBR(ExibeTotalTributosItem ? dvTotTrib : Currency(), QStringLiteral(",0.00"));
}

// Simples Nacional and MEI issuers print the CSOSN, except when the CST is 02, 15, 53 or 61: those
// codes print as CST under every regime.
QString TCrvDFeDANFeReport::ManterCst(TpcnCRT dCRT, TpcnCSOSNIcms dCSOSN, TpcnCSTIcms dCST) const
{
    const bool monofasico = dCST == cst02 || dCST == cst15 || dCST == cst53 || dCST == cst61;
    if ((dCRT == crtSimplesNacional || dCRT == crtMEI) && !monofasico)
        return CSOSNIcmsToStr(dCSOSN);
    return CSTIcmsToStr(dCST);
}

// The length decides the label, so the number must come without punctuation: a CPF written with
// dots and hyphen also has 14 characters and would be labelled CNPJ.
QString TCrvDFeDANFeReport::TrataDocumento(const QString& sCNPJCPF) const
{
    if (sCNPJCPF.isEmpty())
        return {};
    return (sCNPJCPF.size() == 14 ? QStringLiteral(" CNPJ: ") : QStringLiteral(" CPF: ")) + FormatarCNPJouCPF(sCNPJCPF);
}

// The result starts with a separator so that it can be joined straight to the product name. With
// line breaks off, "A|B" becomes " - A - B".
QString TCrvDFeDANFeReport::ManterinfAdProd(const TNFe& aNFE, int inItem) const
{
    if (ExibeInforAdicProduto != infDescricao || !ItemValido(aNFE, inItem))
        return {};
    QString r = Aparar(aNFE.Det[inItem].infAdProd);
    r.replace(CaractereQuebraDeLinha(), SeparadorDetalhamentos(), Qt::CaseInsensitive);
    return r.isEmpty() ? r : SeparadorDetalhamentos() + r;
}

QString TCrvDFeDANFeReport::ManterXPedNItemPed(const TNFe& aNFE, int inItem) const
{
    if (!ImprimeXPedNItemPed || !ItemValido(aNFE, inItem))
        return {};
    const TProd& p = aNFE.Det[inItem].Prod;
    if (p.xPed.isEmpty() && p.nItemPed.isEmpty())
        return {};
    QString r = QStringLiteral(";N.Pedido = ") + p.xPed + QStringLiteral("  N.Item = ") + p.nItemPed;
    // The leading ';' stands for the separator: order 77, item 1 gives " - N.Pedido = 77  N.Item =
    // 1" with breaks off. A ';' inside the order number is replaced as well.
    return r.replace(QLatin1Char(';'), SeparadorDetalhamentos());
}

// Plain joining is enough, since each added part brings its own leading separator or is empty.
QString TCrvDFeDANFeReport::ManterXProd(const TNFe& aNFE, int inItem) const
{
    if (!ItemValido(aNFE, inItem))
        return {};
    return aNFE.Det[inItem].Prod.xProd + ManterinfAdProd(aNFE, inItem) + ManterXPedNItemPed(aNFE, inItem);
}

QString TCrvDFeDANFeReport::ManterInfCompl(const TNFe& ANFe) const
{
    return ANFe.InfAdic.infCpl;
}

QString TCrvDFeDANFeReport::ManterInfAdFisco(const TNFe& ANFe) const
{
    QString r = ANFe.InfAdic.infAdFisco;
    if (r.endsWith(QLatin1String("\r\n")))
        r.chop(2);
    const TInfAdic& a = ANFe.InfAdic;
    // The break is added only when more information follows. The test looks at the lists
    // themselves, so obsCont counts even with ImprimeInfContr off.
    const bool outras = !a.infCpl.isEmpty() || a.obsFisco.Count() > 0 || a.procRef.Count() > 0 || a.obsCont.Count() > 0;
    if (!r.isEmpty() && outras && !r.endsWith(CaractereQuebraDeLinha()))
        r += CaractereQuebraDeLinha();
    return r;
}

namespace {

// Two entries give "A: x|B: y| " with "|" as the break; the closing break makes the next block
// start on its own line. The template serves any list with Count and items that have xCampo and
// xTexto.
template <class Lista>
QString Observacoes(const Lista& lista, const QString& ql)
{
    if (lista.Count() == 0)
        return {};
    QStringList partes;
    for (int i = 0; i < int(lista.Count()); ++i)
        partes << lista[i].xCampo + QStringLiteral(": ") + lista[i].xTexto;
    return partes.join(ql) + ql + QLatin1Char(' ');
}

} // namespace

QString TCrvDFeDANFeReport::ManterObsFisco(const TNFe& ANFe) const
{
    return Observacoes(ANFe.InfAdic.obsFisco, CaractereQuebraDeLinha());
}

QString TCrvDFeDANFeReport::ManterInfContr(const TNFe& ANFe) const
{
    return ImprimeInfContr ? Observacoes(ANFe.InfAdic.obsCont, CaractereQuebraDeLinha()) : QString();
}

QString TCrvDFeDANFeReport::ManterProcreferenciado(const TNFe& ANFe) const
{
    const auto& lista = ANFe.InfAdic.procRef;
    if (lista.Count() == 0)
        return {};
    QStringList partes;
    for (int i = 0; i < int(lista.Count()); ++i)
        partes << QStringLiteral("PROCESSO OU ATO CONCESSÓRIO Nº: ") + lista[i].nProc + QStringLiteral(" - ORIGEM: ") +
                      IndicadorProcessoToDescricao(lista[i].indProc);
    return partes.join(CaractereQuebraDeLinha()) + CaractereQuebraDeLinha() + QLatin1Char(' ');
}

// With all flags, a product of 100 with discount 10, other costs 2, freight 5 and insurance 1
// gives 100 - 10 + 2 + 6 = 98. Relieved ICMS joins the discount when
// ExibeICMSDesoneradoComoDesconto is on.
Currency TCrvDFeDANFeReport::CalcularValorLiquidoItem(const TNFe& ANFE, int ANItem, TValorLiquidoFlag tipo) const
{
    if (!ItemValido(ANFE, ANItem))
        return {};
    const TDetCollectionItem& d = ANFE.Det[ANItem];
    const Currency deson = ExibeICMSDesoneradoComoDesconto ? d.Imposto.ICMS.vICMSDeson : Currency();
    const Currency acrescimos = (tipo & (TVLFrete | TVLSeguros)) ? d.Prod.vFrete + d.Prod.vSeg : Currency();
    const Currency desconto = (tipo & TVLDesconto) ? d.Prod.vDesc + deson : Currency();
    const Currency outros = (tipo & TVLOutros) ? d.Prod.vOutro : Currency();
    return d.Prod.vProd - desconto + outros + acrescimos;
}

// Adds up the same parts as the discount inside CalcularValorLiquidoItem; change both together or
// the printed columns stop agreeing.
Currency TCrvDFeDANFeReport::CalcularValorDescontoItem(const TNFe& ANFE, int ANItem) const
{
    if (!ItemValido(ANFE, ANItem))
        return {};
    const TDetCollectionItem& d = ANFE.Det[ANItem];
    return d.Prod.vDesc + (ExibeICMSDesoneradoComoDesconto ? d.Imposto.ICMS.vICMSDeson : Currency());
}

// Uses the totals stored in the document, not a sum over its items.
Currency TCrvDFeDANFeReport::CalcularValorDescontoTotal(const TNFe& ANFE) const
{
    const TICMSTot& t = ANFE.Total.ICMSTot;
    return t.vDesc + (ExibeICMSDesoneradoComoDesconto ? t.vICMSDeson : Currency());
}

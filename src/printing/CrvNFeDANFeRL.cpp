/*
 * Chooses the DANFE form from the component's settings, turns the component's event and voiding
 * data into plain records, and drives printing and PDF export. Forms come from a registry keyed by
 * print type and label flag: ClasseFormulario fills it on first use and returns a factory, which
 * the static Imprimir and SalvarPDF call. A form gets its note and component right after creation,
 * because its layout is built from them when the report is prepared. Printing chains one form per
 * note into a single job, while export handles each note alone.
 */
#include "CrvNFeDANFeRL.h"

#include "CrvNFeDANFeRLRetrato.h"
#include "CrvNFeDANFeRLSimplificado.h"

#include "CrvDFeException.h"
#include "component/CrvNFe.h"
#include "messages/pcnEventoNFe.h"
#include "messages/pcnMensagensNFe.h"
#include "CrvUtil.h"
#include "pcnNFe.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>

#include <map>

namespace {


// A function-local static is built on the first call, so a registration made during another unit's
// static initialisation already finds a constructed map.
std::map<std::pair<int, bool>, TClasseDANFeRL>& Registro()
{
    static std::map<std::pair<int, bool>, TClasseDANFeRL> r;
    return r;
}


QString DigitosChave(const TNFe& n)
{
    return SomenteDigitos(n.infNFe.ID);
}

} // namespace


// Times New Roman leaves the switch and shares the last return with values outside the enum, so a
// family name always comes back.
QString TFonte::NomeFamilia() const
{
    switch (Nome) {
    case nfCourierNew: return QStringLiteral("Courier New");
    case nfArial: return QStringLiteral("Arial");
    case nfTimesNewRoman: break;
    }
    return QStringLiteral("Times New Roman");
}

// ---------------------------------------------------------------- component

TCrvNFeDANFeRL::TCrvNFeDANFeRL() = default;

// SetExibeEAN refuses the EAN column while the type is portrait; this covers the other order, when
// EAN was turned on first and the type changes to portrait afterwards. Going back to landscape
// does not turn it on again.
void TCrvNFeDANFeRL::SetTipoDANFE(TpcnTipoImpressao v)
{
    TCrvNFeDANFEClass::SetTipoDANFE(v);
    if (v == tiRetrato)
        m_exibeEAN = false;
}

// A second registration under the same pair replaces the first.
void TCrvNFeDANFeRL::RegistrarFormulario(TpcnTipoImpressao tipo, bool etiqueta, TClasseDANFeRL classe)
{
    Registro()[{int(tipo), etiqueta}] = std::move(classe);
}

TClasseDANFeRL TCrvNFeDANFeRL::ClasseFormulario() const
{
    // The initialiser of a local static runs once, so the built-in forms register on the first
    // call and replace what already stands under their keys.
    static const bool registrados = (RegistrarDANFeRetrato(), RegistrarDANFeReduzidos(), true);
    (void)registrados;
    // Landscape and simplified are tested before the label flag, so a simplified print with
    // Etiqueta set still looks up {tiSimplificado, false}. The name serves only the error text.
    std::pair<int, bool> chave{int(tiRetrato), false};
    QString nome = QStringLiteral("TfrlDANFeRLRetrato");
    if (TipoDANFE() == tiPaisagem) {
        chave = {int(tiPaisagem), false};
        nome = QStringLiteral("TfrlDANFeRLPaisagem");
    } else if (TipoDANFE() == tiSimplificado) {
        chave = {int(tiSimplificado), false};
        nome = QStringLiteral("TfrlDANFeRLSimplificado");
    } else if (Etiqueta) {
        chave = {int(tiRetrato), true};
        nome = QStringLiteral("TfrlDANFeRLEtiqueta");
    }
    const auto it = Registro().find(chave);
    if (it == Registro().end())
        throw ECrvNFeException(nome + QStringLiteral(" não implementado em: ") + ClassName());
    return it->second;
}

QString TCrvNFeDANFeRL::GerarChaveContingencia(const TNFe& n) const
{
    return TCrvNFe::GerarChaveContingencia(n);
}

std::vector<TDadosEventoDANFe> TCrvNFeDANFeRL::EventosDoComponente() const
{
    std::vector<TDadosEventoDANFe> r;
    if (!CrvNFe)
        return r;
    const TEventoNFe& lista = CrvNFe->EventoNFe();
    for (int i = 0; i < lista.Evento.Count(); ++i) {
        const TInfEventoCollectionItem& item = lista.Evento[i];
        const TInfEvento& ev = item.InfEvento;
        const TDetEvento& det = ev.detEvento;
        TDadosEventoDANFe e;
        e.Id = ev.id;
        e.chNFe = ev.chNFe;
        e.cOrgao = ev.cOrgao();
        e.tpAmb = ev.tpAmb;
        e.dhEvento = ev.dhEvento;
        e.tpEvento = ev.tpEvento;
        e.nSeqEvento = ev.nSeqEvento;
        // An empty version keeps the record's own default, "1.00".
        e.versaoEvento = ev.versaoEvento.isEmpty() ? e.versaoEvento : ev.versaoEvento;
        e.descEvento = det.descEvento.isEmpty() ? ev.DescEvento() : det.descEvento;
        // a letter filled without one carries the standard condition, as its request does
        e.xCondUso = det.xCondUso().isEmpty() && ev.tpEvento == teCCe ? CondicaoDeUsoCCe() : det.xCondUso();
        e.xCorrecao = det.xCorrecao;
        e.xJust = det.xJust;
        e.chNFeRef = det.chNFeRef;
        e.idPedidoCancelado = det.idPedidoCancelado;
        e.xJustMotivo = det.xJustMotivo;
        e.destCNPJCPF = det.dest.CNPJCPF.isEmpty() ? det.dest.idEstrangeiro : det.dest.CNPJCPF;
        e.vNF = det.vNF;
        e.vICMS = det.vICMS;
        e.vST = det.vST;
        e.xNome = det.xNome;
        e.nDoc = det.nDoc;
        // Zero means no delivery time; the field then stays a null QDateTime instead of showing
        // the epoch.
        if (det.dhEntrega != 0)
            e.dhEntrega = DeTDateTime(det.dhEntrega);
        for (int a = 0; a < det.autXML.Count(); ++a)
            e.autXML << det.autXML[a].CNPJCPF;
        const TRetInfEvento& ret = item.RetInfEvento;
        e.cStat = ret.cStat;
        e.xMotivo = ret.xMotivo;
        e.nProt = ret.nProt;
        e.dhRegEvento = ret.dhRegEvento;
        r.push_back(e);
    }
    return r;
}

std::vector<TDadosInutilizacaoDANFe> TCrvNFeDANFeRL::InutilizacaoDoComponente() const
{
    TRetInutNFe r;
    if (!CrvNFe || !CrvNFe->InutNFe().DadosParaImpressao(r))
        return {};
    // Filled by position, so the order must follow the fields of TDadosInutilizacaoDANFe. Several
    // neighbours are plain int, and swapping two of them would still compile.
    return {TDadosInutilizacaoDANFe{r.Id, r.cUF, r.tpAmb, r.ano, r.Modelo, r.Serie, r.nNFIni, r.nNFFin, r.cStat,
                                    r.xMotivo, r.nProt, r.dhRecbto, r.xJust}};
}

QString TCrvNFeDANFeRL::NomeArquivoPDF(const TNFe& ANFe)
{
    const QString nome = NomeDocumento().isEmpty() ? DigitosChave(ANFe) + QStringLiteral("-nfe.pdf") : NomeDocumento();
    return PathPDF() + nome;
}

void TCrvNFeDANFeRL::ImprimirDANFE(TNFe* ANFe)
{
    const std::vector<TNFe*> notas = DocumentosParaImprimir(ANFe);
    TfrlDANFeRL::Imprimir(ClasseFormulario(), this, notas);
}

void TCrvNFeDANFeRL::ImprimirDANFEPDF(TNFe* ANFe)
{
    const std::vector<TNFe*> notas = DocumentosParaImprimir(ANFe);
    const TClasseDANFeRL classe = ClasseFormulario();
    QStringList arquivos;
    for (size_t i = 0; i < notas.size(); ++i) {
        // Set before the name is built and the form runs, so code that reads the index during an
        // export sees this document's position. A single given note leaves the index as it was.
        FIndexImpressaoIndividual = ANFe ? FIndexImpressaoIndividual : int(i);
        const QString arquivo = NomeArquivoPDF(*notas[i]);
        TfrlDANFeRL::SalvarPDF(classe, this, notas[i], arquivo);
        arquivos << arquivo;
    }
    if (!ANFe)
        FIndexImpressaoIndividual = 0;
    DefinirArquivoPDF(arquivos.join(QStringLiteral("\r\n")));
}

void TCrvNFeDANFeRL::ImprimirDANFEPDF(QIODevice* AStream, TNFe* ANFe)
{
    if (!AStream)
        throw ECrvNFeException(QStringLiteral("AStream precisa estar definido"));
    const std::vector<TNFe*> notas = DocumentosParaImprimir(ANFe);
    const TClasseDANFeRL classe = ClasseFormulario();
    for (TNFe* n : notas) {
        // Emptied before each document, so two PDFs never stand one after the other; after a list
        // the stream holds the last one.
        TDFeReportFortes::EsvaziarStream(*AStream);
        TfrlDANFeRL::SalvarPDF(classe, this, n, *AStream);
    }
}

// ---------------------------------------------------------------- form base

TfrlDANFeRL::TfrlDANFeRL()
{
    RLNFe.PageSetup.A4();
    // Millimetres: 7 mm is about 26 px at 96 dpi, which leaves some 741 of the page's 794 px, the
    // width the portrait form draws in.
    RLNFe.Margins = {7, 7, 7, 7};
    RLNFe.Font.Name = QStringLiteral("Arial");
    RLNFe.PreviewCaption = QStringLiteral("DANFe");
    RLNFe.ShowProgress = false;
    RLPDFFilter1.DisplayName = QStringLiteral("Documento PDF");
    RLPDFFilter1.DocumentInfo.Author = QStringLiteral("Caravo");
    RLPDFFilter1.DocumentInfo.Creator = QStringLiteral("Caravo - relatórios");
}

TfrlDANFeRL::~TfrlDANFeRL() = default;

void TfrlDANFeRL::AplicarEscala()
{
    // The factor is relative to the screen's dpi: at 96, a NovaEscala of 120 enlarges by 1.25.
    // Equal values need no work, and zero or less is ignored.
    if (fpDANFe && fpDANFe->AlterarEscalaPadrao && fpDANFe->NovaEscala > 0 && fpDANFe->NovaEscala != DpiTelaRelatorio())
        for (TRLControl* c : RLNFe.Controles())
            c->Escalar(double(fpDANFe->NovaEscala) / DpiTelaRelatorio());
}

void TfrlDANFeRL::DefinirInformacoesPDF(const QString& prefixoTitulo)
{
    if (!fpNFe || !fpDANFe)
        return;
    const TNFe& n = *fpNFe;
    const QString numero = fpDANFe->FormatarNumeroNF(n.Ide.nNF);
    RLPDFFilter1.DocumentInfo.Title = prefixoTitulo + numero;
    RLPDFFilter1.DocumentInfo.Keywords =
        QStringLiteral("Número:") + numero + QStringLiteral("; Data de emissão: ") +
        DataDeTDateTime(n.Ide.dEmi).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("; Destinatário: ") + n.Dest.xNome +
        QStringLiteral("; CNPJ: ") + n.Dest.CNPJCPF + QStringLiteral("; Valor total: ") +
        FormatarMascaraBR(n.Total.ICMSTot.vNF, QStringLiteral(",0.00"));
}

void TfrlDANFeRL::Imprimir(const TClasseDANFeRL& classe, TCrvNFeDANFeRL* ADANFe, const std::vector<TNFe*>& ANotas)
{
    // Owns the forms until the job is done. The reports are chained by address, which stays the
    // same when the vector grows because the forms live on the heap.
    std::vector<std::unique_ptr<TfrlDANFeRL>> formularios;
    for (TNFe* n : ANotas) {
        auto f = classe();
        f->fpNFe = n;
        f->fpDANFe = ADANFe;
        f->fpAuxDiferencaPDF = 0;
        f->AplicarEscala();
        if (!formularios.empty())
            formularios.front()->RLNFe.Encadear(&f->RLNFe);
        formularios.push_back(std::move(f));
    }
    if (formularios.empty())
        return;
    // The first report stands for the whole chain: settings are applied to it and it starts the
    // job, with the PDF filter of the last form.
    TRLReport& primeiro = formularios.front()->RLNFe;
    TDFeReportFortes::AjustarReport(primeiro, *ADANFe);
    TDFeReportFortes::ImprimirOuVisualizar(primeiro, *ADANFe, formularios.back()->RLPDFFilter1);
}

void TfrlDANFeRL::SalvarPDF(const TClasseDANFeRL& classe, TCrvNFeDANFeRL* ADANFe, TNFe* ANFe, const QString& AFile)
{
    auto f = classe();
    f->fpNFe = ANFe;
    f->fpDANFe = ADANFe;
    f->AplicarEscala();
    TDFeReportFortes::AjustarReport(f->RLNFe, *ADANFe);
    TDFeReportFortes::AjustarFiltroPDF(f->RLPDFFilter1, *ADANFe, AFile);
    f->DefinirInformacoesPDF(QStringLiteral("DANFE - Nota fiscal nº "));
    // AplicarFontes takes these 10 px off the width of left-aligned value labels while the layout
    // is built, so it must be set before FilterPages prepares the report.
    f->fpAuxDiferencaPDF = 10;
    f->RLPDFFilter1.FilterPages(f->RLNFe);
}

void TfrlDANFeRL::SalvarPDF(const TClasseDANFeRL& classe, TCrvNFeDANFeRL* ADANFe, TNFe* ANFe, QIODevice& AStream)
{
    auto f = classe();
    f->fpNFe = ANFe;
    f->fpDANFe = ADANFe;
    f->AplicarEscala();
    TDFeReportFortes::AjustarReport(f->RLNFe, *ADANFe);
    TDFeReportFortes::AjustarFiltroStream(f->RLPDFFilter1, *ADANFe);
    f->DefinirInformacoesPDF(QStringLiteral("DANFE - Nota fiscal nº "));
    f->fpAuxDiferencaPDF = 10;
    f->RLPDFFilter1.FilterPages(f->RLNFe, AStream);
}

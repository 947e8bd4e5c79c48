/*
 * Lays out fiscal event receipts and number-voiding receipts as A4 reports and sends them to the
 * printer, to a PDF file or to a stream. The operations at the end fetch the component's events or
 * voidings and, for each one they output, have a factory make a fresh form. Its Preparar sets the
 * margins, calls the virtual Montar to build bands and boxes through TPagina, then applies fonts
 * and scale, in that order. The forms keep plain pointers to the component, the event or voiding
 * data and the optional document, so these must outlive the output call. Row heights are settled
 * late, in hooks that run as the bands print.
 */
#include "CrvNFeDANFeEventoRL.h"

#include "CrvDFeException.h"
#include "CrvUtil.h"
#include "CrvValidador.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"

#include <QFileInfo>

namespace {

double PxEvento(double pixels) { return pixels * 0.75; }

QString DataHoraEvento(TDateTime d)
{
    // Zero stands for a date that was not given and yields an empty text instead of a date from
    // 1899.
    return d == 0 ? QString() : DeTDateTime(d).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

QString Ambiente(TpcnTipoAmbiente a)
{
    // A value other than taProducao gets the text that denies fiscal value, so an unexpected
    // environment is not shown as production.
    return a == taProducao ? QStringLiteral("PRODUÇÃO") : QStringLiteral("HOMOLOGAÇÃO - SEM VALOR FISCAL");
}

const QString kCreditoInut = QStringLiteral("Caravo - relatórios fiscais - https://caravo.com.br");

// Stacks bands of boxed fields on an A4 page.
class TPagina
{
public:
    // The usable width is read once, here, so the report's margins must already be set when a
    // TPagina is made.
    explicit TPagina(TRLReport& r) : r(r) { largura = r.LarguraUtil(); }

    // The band starts with height 0. Secao, the page headers and the footers set a height of their
    // own, while bands that hold just texts leave it at 0. The order of the calls is the order in
    // which the bands are created.
    TRLBand* Banda(TRLBandType tipo = btTitle)
    {
        auto* b = new TRLBand(&r, tipo);
        b->Width = largura;
        b->Height = 0;
        return b;
    }

    // Takes the size in pixels and stores points. The box is created one unit high, so the final
    // height depends on the text, font and width. Tag 70 marks a value, as opposed to a caption,
    // and AplicarFonte uses it to decide what the bold setting touches.
    TRLMemo* Texto(TRLCustomSite* pai, int x, int y, int w, const QString& t, double px = 13, bool negrito = false,
                   TRLAlignment a = taLeftJustify, int tag = 0)
    {
        auto* m = new TRLMemo(pai);
        m->SetBounds(x, y, w, 1);
        m->SetLines(t);
        m->Font.Size = PxEvento(px);
        m->Font.Bold = negrito;
        m->Alignment = a;
        m->Tag = tag;
        return m;
    }

    // A section title and rows of boxed fields (caption above, value below). A value that wraps
    // makes its row taller when printed, in the font and scale the report ends up with, and the
    // rows below move down: no text crosses a box's border. `caixas` receives the boxes in order.
    TRLBand* Secao(const QString& titulo, const std::vector<std::pair<QString, QString>>& campos, TRLBandType tipo = btTitle,
                   std::vector<TRLPanel*>* caixas = nullptr)
    {
        TRLBand* b = Banda(tipo);
        int y = 0;
        if (!titulo.isEmpty()) {
            Texto(b, 0, 0, largura, titulo, 11, true);
            y = 16;
        }
        // One to four boxes to a row. The lower bound keeps the divisions below from dividing by
        // zero when `campos` is empty.
        const int porLinha = std::max<int>(1, std::min<int>(4, int(campos.size())));
        const int w = largura / porLinha;
        std::vector<std::vector<TRLPanel*>> linhas;
        for (size_t i = 0; i < campos.size(); ++i) {
            const int x = int(i % size_t(porLinha)) * w;
            const int yy = y + int(i / size_t(porLinha)) * 34;
            auto* caixa = new TRLPanel(b);
            // The fourth column takes what the integer division leaves over: with a width of 742,
            // three boxes of 185 are followed by one at 555 that is 187 wide. A last row that is
            // not full keeps normal widths and leaves its right side empty.
            const int wc = i % size_t(porLinha) == size_t(porLinha - 1) ? largura - x : w;
            caixa->SetBounds(x, yy, wc, 34);
            caixa->Borders.SetAll(true);
            // The caption must be added before the value, because the print hook below takes the
            // first control of the box as the caption.
            Texto(caixa, 3, 1, wc - 6, campos[i].first, 8);
            Texto(caixa, 3, 14, wc - 6, campos[i].second, 11, false, taLeftJustify, 70);
            // A new row opens at each multiple of `porLinha`, just before its first box goes in,
            // so no row in `linhas` is empty and front() is valid on each.
            if (i % size_t(porLinha) == 0)
                linhas.emplace_back();
            linhas.back().push_back(caixa);
            if (caixas)
                caixas->push_back(caixa);
        }
        // This is the height before any text wraps. Five fields under a title make two rows: 16 +
        // 2 * 34 + 4 = 88.
        b->Height = y + int(linhas.size()) * 34 + 4;
        // The hook runs after Secao has returned, so it holds its own copy of the row lists. The
        // boxes themselves are shared through their pointers.
        b->BandBeforePrint = [linhas](TRLBand& banda, bool&) {
            if (linhas.empty())
                return;
            // Starts from the first box's present Top, not from 16, so a change of scale made
            // after the layout is respected.
            int topo = linhas.front().front()->Top;
            for (const std::vector<TRLPanel*>& linha : linhas) {
                int altura = 0;
                for (TRLPanel* c : linha) {
                    c->Top = topo;
                    altura = std::max(altura, c->Height);
                    // the value's lines and a margin as wide as the caption's above it
                    for (TRLControl* t : c->Controles())
                        altura = std::max(altura, t->Top + t->AlturaImpressa() + 2 * c->Controles().front()->Top + 1);
                }
                // A second pass is needed because the tallest box is known only after the whole
                // row is measured. Boxes of one row share a height, so their borders line up.
                for (TRLPanel* c : linha)
                    c->Height = altura;
                topo += altura;
            }
            // The band can grow but not shrink here, so a section without wrapped values keeps the
            // height given at layout.
            banda.Height = std::max(banda.Height, topo + 4);
        };
        return b;
    }

    TRLReport& r;
    int largura = 742;
};

// Walks the controls that exist at the time of the call, so it has to run after Montar. The family
// replaces the one in place, Courier New is set one point smaller, and with `negritoTag70` the
// bold of the tagged values follows the font setting while titles keep theirs.
void AplicarFonte(TRLReport& r, const TFonte& fonte, bool negritoTag70)
{
    const QString familia = fonte.NomeFamilia();
    // Kept in a std::function so the lambda can call itself: bands and boxes are sites with
    // controls of their own, and the texts sit up to three levels below the report.
    std::function<void(TRLCustomSite*)> tratar = [&](TRLCustomSite* site) {
        for (TRLControl* c : site->Controles()) {
            if (auto* s = dynamic_cast<TRLCustomSite*>(c))
                tratar(s);
            c->Font.Name = familia;
            if (fonte.Nome == nfCourierNew)
                c->Font.Size -= 1;
            if (negritoTag70 && c->Tag == 70)
                c->Font.Bold = fonte.Negrito;
        }
    };
    tratar(&r);
}

} // namespace

// The portrait form uses this text twice, in the page header and as the title of the event's
// section. Types without a case get the generic title, so a new event type still prints.
QString TituloEventoDANFe(TpcnTpEvento tipo)
{
    switch (tipo) {
    case teCCe: return QStringLiteral("CARTA DE CORREÇÃO ELETRÔNICA");
    case teCancelamento: return QStringLiteral("CANCELAMENTO DE NF-E");
    case teManifDestConfirmacao: return QStringLiteral("CONFIRMAÇÃO DA OPERAÇÃO");
    case teManifDestCiencia: return QStringLiteral("CIÊNCIA DA EMISSÃO/OPERAÇÃO");
    case teManifDestDesconhecimento: return QStringLiteral("DESCONHECIMENTO DA OPERAÇÃO");
    case teManifDestOperNaoRealizada: return QStringLiteral("OPERAÇÃO NÃO REALIZADA");
    case teEPECNFe: return QStringLiteral("EVENTO PRÉVIO DE EMISSÃO EM CONTINGÊNCIA - EPEC");
    case tePedProrrog1:
    case tePedProrrog2: return QStringLiteral("EVENTO DE PEDIDO DE PRORROGAÇÃO");
    case teCanPedProrrog1:
    case teCanPedProrrog2: return QStringLiteral("EVENTO DE CANCELAMENTO DO PEDIDO DE PRORROGAÇÃO");
    case teCancSubst: return QStringLiteral("CANCELAMENTO DE NF-E POR SUBSTITUIÇÃO");
    case teComprEntregaNFe: return QStringLiteral("EVENTO DE COMPROVANTE DE ENTREGA");
    case teCancComprEntregaNFe: return QStringLiteral("EVENTO DE CANCELAMENTO DO COMPROVANTE DE ENTREGA");
    case teAtorInteressadoNFe: return QStringLiteral("EVENTO DE ATOR INTERESSADO");
    case teInsucessoEntregaNFe: return QStringLiteral("INSUCESSO DE ENTREGA DE NFE");
    case teCancInsucessoEntregaNFe: return QStringLiteral("CANCELAMENTO DE INSUCESSO DE ENTREGA DE NFE");
    case teConcFinanceira: return QStringLiteral("ECONF");
    case teCancConcFinanceira: return QStringLiteral("CANCELAMENTO DE ECONF");
    default: return QStringLiteral("NOME DO EVENTO");
    }
}

// ---------------------------------------------------------------- event form

TfrlDANFeEventoRL::TfrlDANFeEventoRL()
{
    RLEvento.PageSetup.A4();
    RLEvento.Font.Size = PxEvento(13);
    RLEvento.PreviewCaption = QStringLiteral("DANFe");
    RLPDFFilter1.DocumentInfo.Author = QStringLiteral("Caravo");
    RLPDFFilter1.DocumentInfo.Creator = QStringLiteral("Caravo - relatórios fiscais");
}

TfrlDANFeEventoRL::~TfrlDANFeEventoRL() = default;

void TfrlDANFeEventoRL::Preparar(TCrvNFeDANFeRL* ADANFe, const TDadosEventoDANFe& evento, TNFe* ANFe)
{
    // The event is kept by address, not copied, so the caller's object has to live until the form
    // has finished printing or saving.
    fpDANFe = ADANFe;
    fpEventoNFe = &evento;
    fpNFe = ANFe;
    // The margins come before Montar, which takes the page width from the report. The font and the
    // scale come after it, because both go through controls that Montar creates.
    TDFeReportFortes::AjustarMargem(RLEvento, *ADANFe);
    Montar();
    AplicarFonte(RLEvento, ADANFe->Fonte, true);
    // The scale is relative to the screen's resolution: if that is 96, a NovaEscala of 120
    // enlarges the bands by 1.25. Zero, negative or equal values leave the layout as built.
    if (ADANFe->AlterarEscalaPadrao && ADANFe->NovaEscala > 0 && ADANFe->NovaEscala != DpiTelaRelatorio())
        for (TRLControl* c : RLEvento.Controles())
            c->Escalar(double(ADANFe->NovaEscala) / DpiTelaRelatorio());
    TDFeReportFortes::AjustarReport(RLEvento, *ADANFe);
}

// The factory decides the layout, and the form lives until the end of this call. With a document,
// the report's title becomes the digits of its ID, without the letters in front of them.
void TfrlDANFeEventoRL::Imprimir(const Classe& classe, TCrvNFeDANFeRL* ADANFe, const TDadosEventoDANFe& FEventoNFe, TNFe* ANFe)
{
    auto f = classe();
    f->Preparar(ADANFe, FEventoNFe, ANFe);
    if (ANFe)
        f->RLEvento.Title = SomenteDigitos(ANFe->infNFe.ID);
    TDFeReportFortes::ImprimirOuVisualizar(f->RLEvento, *ADANFe, f->RLPDFFilter1);
}

namespace {

// Fills the PDF's title and keywords from the document. The callers skip it when there is no
// document, and the voiding passes false for `comValor` to leave the total out.
void InformacoesEvento(TRLPDFFilter& filtro, const TCrvNFeDANFeRL& c, const TNFe& n, const QString& prefixo, bool comValor)
{
    const QString numero = c.FormatarNumeroNF(n.Ide.nNF);
    filtro.DocumentInfo.Title = prefixo + numero;
    filtro.DocumentInfo.Keywords = QStringLiteral("Número:") + numero + QStringLiteral("; Data de emissão: ") +
                                   DataDeTDateTime(n.Ide.dEmi).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("; Destinatário: ") +
                                   n.Dest.xNome + QStringLiteral("; CNPJ: ") + n.Dest.CNPJCPF;
    if (comValor)
        filtro.DocumentInfo.Keywords += QStringLiteral("; Valor total: ") + FormatarMascaraBR(n.Total.ICMSTot.vNF, QStringLiteral(",0.00"));
}

} // namespace

// Follows the same path as Imprimir, but sets up the filter with the file name and writes the
// pages through it. The document's details go in before FilterPages, which produces the output.
void TfrlDANFeEventoRL::SalvarPDF(const Classe& classe, TCrvNFeDANFeRL* ADANFe, const TDadosEventoDANFe& FEventoNFe, const QString& AFile,
                                  TNFe* ANFe)
{
    auto f = classe();
    f->Preparar(ADANFe, FEventoNFe, ANFe);
    TDFeReportFortes::AjustarFiltroPDF(f->RLPDFFilter1, *ADANFe, AFile);
    if (ANFe)
        InformacoesEvento(f->RLPDFFilter1, *ADANFe, *ANFe, QStringLiteral("Evento - Nota fiscal nº "), true);
    f->RLPDFFilter1.FilterPages(f->RLEvento);
}

// The stream is written as received. The component operations empty it before calling here, so a
// new caller has to do the same if earlier content must not remain.
void TfrlDANFeEventoRL::SalvarPDF(const Classe& classe, TCrvNFeDANFeRL* ADANFe, const TDadosEventoDANFe& FEventoNFe, QIODevice& AStream,
                                  TNFe* ANFe)
{
    auto f = classe();
    f->Preparar(ADANFe, FEventoNFe, ANFe);
    TDFeReportFortes::AjustarFiltroStream(f->RLPDFFilter1, *ADANFe);
    if (ANFe)
        InformacoesEvento(f->RLPDFFilter1, *ADANFe, *ANFe, QStringLiteral("Evento - Nota fiscal nº "), true);
    f->RLPDFFilter1.FilterPages(f->RLEvento, AStream);
}

// Bands are created from top to bottom: page header, document, event, justification, parties,
// conditions, correction and footer. The event type decides which of the optional ones appear.
void TfrlDANFeEventoRLRetrato::Montar()
{
    const TCrvNFeDANFeRL& c = *fpDANFe;
    const TDadosEventoDANFe& e = *fpEventoNFe;
    TPagina p(RLEvento);
    const QString titulo = TituloEventoDANFe(e.tpEvento);

    // page header: logo, title and the two lines
    TRLBand* topo = p.Banda(btHeader);
    auto* logo = new TRLImage(topo);
    logo->SetBounds(0, 0, 80, 70);
    logo->Scaled = true;
    const bool temLogo = TDFeReportFortes::CarregarLogo(*logo, c.Logo);
    logo->Visible = temLogo;
    // Without a logo the texts start further left and are wider, but the right edge is the same in
    // both cases: 88 + 650 and 8 + 730 both give 738.
    const int x = temLogo ? 88 : 8, w = temLogo ? 650 : 730;
    p.Texto(topo, x, 0, w, titulo, 16, true, taCenter);
    p.Texto(topo, x, 26, w, QStringLiteral("Não possui valor fiscal. Simples representação do evento indicado abaixo."), 11, false, taCenter);
    p.Texto(topo, x, 42, w, QStringLiteral("CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA."), 11, false, taCenter);
    topo->Height = 76;
    // An empty path or one that names no existing file gives no watermark. The image belongs to
    // the page header yet is placed at 300, well below the header's 76, so it falls behind the
    // body of the page.
    if (QFileInfo(c.MarcadAgua).isFile()) {
        auto* fundo = new TRLImage(topo);
        fundo->CarregarArquivo(c.MarcadAgua);
        fundo->Behind = true;
        fundo->Scaled = true;
        fundo->Center = true;
        fundo->SetBounds(0, 300, p.largura, 400);
    }

    // the document, cut from the event's key
    const QString k = SomenteDigitos(e.chNFe);
    std::vector<TRLPanel*> caixas;
    TRLBand* nota = p.Secao(QStringLiteral("NOTA FISCAL ELETRÔNICA"),
                            {{QStringLiteral("MODELO"), k.mid(20, 2)},
                             {QStringLiteral("SÉRIE"), k.mid(22, 3)},
                             {QStringLiteral("NÚMERO"), k.mid(25, 3) + QLatin1Char('.') + k.mid(28, 3) + QLatin1Char('.') + k.mid(31, 3)},
                             {QStringLiteral("MÊS / ANO DA EMISSÃO"), k.mid(4, 2) + QLatin1Char('/') + k.mid(2, 2)},
                             {QStringLiteral("CHAVE DE ACESSO"), FormatarChaveAcesso(k)}},
                            btTitle, &caixas);
    auto* barras = new TRLBarcode(nota);
    // The key is the fifth field, so its box stands alone in the second row and the barcode takes
    // the three free columns beside it. With a width of 742 it starts at 195 and is 536 wide.
    barras->SetBounds(p.largura / 4 + 10, 16 + 34 + 2, p.largura * 3 / 4 - 20, 30);
    barras->Caption = k;
    // beside the key's box, wherever the rows above leave it
    TRLPanel* chave = caixas.back();
    // The distance is 2 as laid out: the barcode is at 52 and the key's box at 50. The hook adds
    // it to the box's Top at print time, so the barcode follows when a wrapped value in the first
    // row pushes the key down.
    const int acimaDaChave = barras->Top - chave->Top;
    barras->BeforePrint = [chave, acimaDaChave](TRLControl& c, bool&) { c.Top = chave->Top + acimaDaChave; };

    std::vector<std::pair<QString, QString>> campos = {
        {QStringLiteral("ORGAO"), QString::number(e.cOrgao)},
        {QStringLiteral("AMBIENTE"), Ambiente(e.tpAmb)},
        {QStringLiteral("DATA / HORA DO EVENTO"), DataHoraEvento(e.dhEvento)},
        {QStringLiteral("EVENTO"), TpEventoToStr(e.tpEvento)},
        {QStringLiteral("DESCRIÇÃO DO EVENTO"), e.descEvento},
        {QStringLiteral("SEQUÊNCIA DO EVENTO"), QString::number(e.nSeqEvento)},
        {QStringLiteral("VERSÃO DO EVENTO"), e.versaoEvento}};
    // A status of 0 means there is none to show, and the box is left out instead of printing "0 -
    // ". The boxes after it move up one place.
    if (e.cStat != 0)
        campos.push_back({QStringLiteral("STATUS"), QString::number(e.cStat) + QStringLiteral(" - ") + e.xMotivo});
    campos.push_back({QStringLiteral("PROTOCOLO"), e.nProt});
    // a registration date before 01/01/1900 (0 included) is not printed
    if (e.dhRegEvento > 1)
        campos.push_back({QStringLiteral("DATA / HORA DO REGISTRO"), DataHoraEvento(e.dhRegEvento)});
    p.Secao(titulo, campos);

    // justification, conditions and correction by type
    QString justificativa, cabecalho = QStringLiteral("CONDIÇÕES DE USO"), condicoes, correcao;
    // The switch only gathers texts and flags, and the bands are made further down. Types that set
    // no flag print just the common sections.
    bool mostraJust = false, mostraCondicoes = false, mostraCorrecao = false;
    switch (e.tpEvento) {
    case teCCe: {
        mostraCondicoes = mostraCorrecao = true;
        condicoes = e.xCondUso;
        // The component's line break mark becomes a real line break. A clause that starts with "I"
        // right after a colon is also moved to a new line, so "condition: I - text" prints in two
        // lines.
        condicoes.replace(c.CaractereQuebraDeLinha(), QStringLiteral("\n")).replace(QStringLiteral(": I"), QStringLiteral(":\nI"));
        correcao = QString(e.xCorrecao).replace(c.CaractereQuebraDeLinha(), QStringLiteral("\n"));
        break;
    }
    case teCancelamento:
    case teManifDestOperNaoRealizada:
        mostraJust = true;
        justificativa = e.xJust;
        break;
    // These three types print the justification heading with an empty text below it.
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento: mostraJust = true; break;
    case teEPECNFe:
        mostraCondicoes = true;
        cabecalho = QStringLiteral("DESCRIÇÃO");
        // The labels are padded to 16 characters, so the colons line up in a font of fixed width.
        condicoes = QStringLiteral("Destinatário    : ") + e.destCNPJCPF + QStringLiteral("\nValor da Nota   : ") +
                    FormatarMascaraBR(e.vNF, QStringLiteral(",0.00")) + QStringLiteral("\nValor do ICMS   : ") +
                    FormatarMascaraBR(e.vICMS, QStringLiteral(",0.00")) + QStringLiteral("\nValor do ICMS ST: ") +
                    FormatarMascaraBR(e.vST, QStringLiteral(",0.00"));
        break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
        mostraCondicoes = true;
        cabecalho = QStringLiteral("Identificação do Pedido Cancelado");
        condicoes = e.idPedidoCancelado;
        break;
    case teCancSubst:
        mostraJust = true;
        // The key of the document that replaces this one goes on a line of its own under the
        // reason.
        justificativa = e.xJust + QLatin1Char('\n') + e.chNFeRef;
        break;
    case teComprEntregaNFe:
        mostraCondicoes = true;
        cabecalho = QStringLiteral("DESCRIÇÃO");
        condicoes = QStringLiteral("Destinatário: ") + e.xNome + QStringLiteral("\nData/Hora   : ") +
                    e.dhEntrega.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("\nNum. Doc.   : ") + e.nDoc;
        break;
    case teAtorInteressadoNFe: {
        mostraCondicoes = true;
        cabecalho = QStringLiteral("ATOR");
        QStringList l;
        for (const QString& d : e.autXML)
            l << QStringLiteral("CNPJ/CPF: ") + d;
        condicoes = l.join(QLatin1Char('\n'));
        break;
    }
    case teInsucessoEntregaNFe:
    case teCancInsucessoEntregaNFe:
        mostraJust = true;
        justificativa = e.xJustMotivo;
        break;
    default: break;
    }
    if (mostraJust) {
        TRLBand* b = p.Banda();
        p.Texto(b, 0, 0, p.largura, QStringLiteral("JUSTIFICATIVA"), 11, true);
        p.Texto(b, 0, 16, p.largura, justificativa, 11, false, taLeftJustify, 70);
    }

    // Without a matching document the issuer and recipient sections are left out, and the receipt
    // relies on the event's data alone.
    if (fpNFe) {
        const TNFe& n = *fpNFe;
        const auto bloco = [&](const QString& titulo, const QString& nome, const QString& doc, const TEnderecoNFe& en, const QString& ie) {
            p.Secao(titulo, {{QStringLiteral("NOME / RAZÃO SOCIAL"), nome},
                             {QStringLiteral("CNPJ / CPF"), FormatarCNPJouCPF(doc)},
                             {QStringLiteral("ENDEREÇO"), en.xLgr + QStringLiteral(", ") + en.nro + (en.xCpl.isEmpty() ? QString() : QLatin1Char(' ') + en.xCpl)},
                             {QStringLiteral("BAIRRO / DISTRITO"), en.xBairro},
                             {QStringLiteral("CEP"), en.CEP > 0 ? FormatarCEP(QStringLiteral("%1").arg(en.CEP, 8, 10, QLatin1Char('0'))) : QString()},
                             {QStringLiteral("MUNICÍPIO"), en.xMun},
                             {QStringLiteral("FONE/FAX"), FormatarFone(en.fone)},
                             {QStringLiteral("ESTADO"), en.UF},
                             {QStringLiteral("INSCRIÇÃO ESTADUAL"), ie}});
        };
        bloco(QStringLiteral("EMITENTE"), n.Emit.xNome, n.Emit.CNPJCPF, n.Emit.EnderEmit, n.Emit.IE);
        bloco(QStringLiteral("DESTINATÁRIO / REMETENTE"), n.Dest.xNome, n.Dest.CNPJCPF, n.Dest.EnderDest, n.Dest.IE);
    }

    if (mostraCondicoes) {
        TRLBand* b = p.Banda();
        p.Texto(b, 0, 0, p.largura, cabecalho, 11, true);
        p.Texto(b, 0, 16, p.largura, condicoes, 11, false, taLeftJustify, 70);
        // Nested under the conditions, so a type that wants a correction must set both flags, as
        // teCCe does. The heading goes in a title band and the text in the summary band.
        if (mostraCorrecao) {
            TRLBand* rot = p.Banda();
            p.Texto(rot, 0, 0, p.largura, QStringLiteral("CORREÇÃO"), 11, true);
            TRLBand* corr = p.Banda(btSummary);
            p.Texto(corr, 0, 0, p.largura, correcao, 11, false, taLeftJustify, 70);
        }
    }

    TRLBand* rodape = p.Banda(btFooter);
    rodape->Height = 14;
    // The print time appears only together with a user name. It is the moment Montar runs, not the
    // moment the page leaves the printer.
    if (!c.Usuario.isEmpty())
        p.Texto(rodape, 0, 0, p.largura / 2, QStringLiteral("DATA / HORA DA IMPRESSÃO: ") +
                QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" - ") + c.Usuario, 8);
    if (!c.Sistema.isEmpty())
        p.Texto(rodape, p.largura / 2, 0, p.largura / 2, c.Sistema, 8, false, taRightJustify);
}

// ---------------------------------------------------------------- voiding form

TfrmNFeDAInutRL::TfrmNFeDAInutRL()
{
    RLNFeInut.PageSetup.A4();
    RLNFeInut.Font.Size = PxEvento(13);
    RLNFeInut.PreviewCaption = QStringLiteral("Inutilização");
    RLNFeInut.Title = QStringLiteral("Inutilização");
    RLPDFFilter1.DocumentInfo.Creator = QStringLiteral("Caravo - relatórios fiscais");
}

TfrmNFeDAInutRL::~TfrmNFeDAInutRL() = default;

void TfrmNFeDAInutRL::Preparar(TCrvNFeDANFeRL* aDANFe, const TDadosInutilizacaoDANFe& inut, TNFe* ANFe)
{
    fpDANFe = aDANFe;
    fpInutNFe = &inut;
    fpNFe = ANFe;
    TDFeReportFortes::AjustarMargem(RLNFeInut, *aDANFe);
    Montar();
    // False leaves the bold of the texts as Montar set it, whereas the event form lets the font
    // setting decide for its values.
    AplicarFonte(RLNFeInut, aDANFe->Fonte, false);
    if (aDANFe->AlterarEscalaPadrao && aDANFe->NovaEscala > 0 && aDANFe->NovaEscala != DpiTelaRelatorio())
        for (TRLControl* c : RLNFeInut.Controles())
            c->Escalar(double(aDANFe->NovaEscala) / DpiTelaRelatorio());
    TDFeReportFortes::AjustarReport(RLNFeInut, *aDANFe);
    // Set after AjustarReport, so both stay off whatever that call puts in place.
    RLNFeInut.PrintDialog = false;
    RLNFeInut.ShowProgress = false;
}

void TfrmNFeDAInutRL::DefinirInformacoesPDF()
{
    // Without a document the PDF keeps the creator set in the constructor and gets no keywords
    // from here.
    if (fpNFe)
        InformacoesEvento(RLPDFFilter1, *fpDANFe, *fpNFe, QStringLiteral("Inutilização - Nota fiscal nº "), false);
}

void TfrmNFeDAInutRL::Imprimir(const Classe& classe, TCrvNFeDANFeRL* aDANFe, const TDadosInutilizacaoDANFe& AInutNFe, TNFe* ANFe)
{
    auto f = classe();
    f->Preparar(aDANFe, AInutNFe, ANFe);
    TDFeReportFortes::ImprimirOuVisualizar(f->RLNFeInut, *aDANFe, f->RLPDFFilter1);
}

void TfrmNFeDAInutRL::SalvarPDF(const Classe& classe, TCrvNFeDANFeRL* aDANFe, const TDadosInutilizacaoDANFe& AInutNFe, TNFe* ANFe,
                                const QString& AFile)
{
    auto f = classe();
    f->Preparar(aDANFe, AInutNFe, ANFe);
    TDFeReportFortes::AjustarFiltroPDF(f->RLPDFFilter1, *aDANFe, AFile);
    f->DefinirInformacoesPDF();
    f->RLPDFFilter1.FilterPages(f->RLNFeInut);
}

void TfrmNFeDAInutRL::SalvarPDF(const Classe& classe, TCrvNFeDANFeRL* aDANFe, const TDadosInutilizacaoDANFe& AInutNFe, TNFe* ANFe,
                                QIODevice& AStream)
{
    auto f = classe();
    f->Preparar(aDANFe, AInutNFe, ANFe);
    f->RLPDFFilter1.ShowProgress = aDANFe->MostraStatus;
    f->DefinirInformacoesPDF();
    f->RLPDFFilter1.FilterPages(f->RLNFeInut, AStream);
}

// The layout uses only the voiding data. The document passed to Preparar serves the PDF's details
// and does not show on the page.
void TfrmNFeDAInutRLRetrato::Montar()
{
    const TCrvNFeDANFeRL& c = *fpDANFe;
    const TDadosInutilizacaoDANFe& i = *fpInutNFe;
    TPagina p(RLNFeInut);
    TRLBand* topo = p.Banda(btTitle);
    p.Texto(topo, 0, 0, p.largura, QStringLiteral("INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E"), 16, true, taCenter);
    p.Texto(topo, 0, 26, p.largura, QStringLiteral("Não possui valor fiscal, simples representação do fato indicado abaixo."), 11, false,
            taCenter);
    p.Texto(topo, 0, 42, p.largura, QStringLiteral("CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA."), 11, false, taCenter);
    topo->Height = 60;
    // Works on a copy because the voiding data is const, and turns the component's line break mark
    // into real line breaks.
    QString just = i.xJust;
    just.replace(c.CaractereQuebraDeLinha(), QStringLiteral("\n"));
    p.Secao(QStringLiteral("INUTILIZAÇÃO DE NUMERAÇÃO"),
            {{QStringLiteral("ORGÃO"), QString::number(i.cUF)},
             {QStringLiteral("AMBIENTE"), Ambiente(i.tpAmb)},
             {QStringLiteral("ANO"), QString::number(i.ano)},
             {QStringLiteral("MODELO"), QString::number(i.modelo)},
             {QStringLiteral("SÉRIE"), QString::number(i.serie)},
             {QStringLiteral("NÚMERAÇÃO INUTILIZADA"), QString::number(i.nNFIni) + QStringLiteral(" a ") + QString::number(i.nNFFin)},
             {QStringLiteral("STATUS"), QString::number(i.cStat) + QStringLiteral(" - ") + i.xMotivo},
             {QStringLiteral("Nº PROTOCOLO"), i.nProt + QLatin1Char(' ') + DataHoraEvento(i.dhRecbto)}});
    TRLBand* j = p.Banda();
    p.Texto(j, 0, 0, p.largura, QStringLiteral("JUSTIFICATIVA"), 11, true);
    p.Texto(j, 0, 16, p.largura, just, 11);

    TRLBand* rodape = p.Banda(btFooter);
    rodape->Height = 14;
    p.Texto(rodape, 0, 0, p.largura / 2,
            QStringLiteral("DATA E HORA DA IMPRESSÃO: ") + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), 8);
    // Trimmed so that a system name made only of blanks counts as missing. The line then shows
    // system and user, or the one that exists, or the default credit when both are empty.
    const QString sistema = c.Sistema.trimmed();
    QString linha;
    if (!sistema.isEmpty() && !c.Usuario.isEmpty())
        linha = sistema + QStringLiteral(" - ") + c.Usuario;
    else if (!c.Usuario.isEmpty())
        linha = c.Usuario;
    else if (!sistema.isEmpty())
        linha = sistema;
    else
        linha = kCreditoInut;
    p.Texto(rodape, p.largura / 2, 0, p.largura / 2, linha, 8, false, taRightJustify);
}

// ---------------------------------------------------------------- component operations

namespace {

// The single place that picks the event layout for the operations below. Each call of the returned
// function makes a new form, so nothing carries over from one event to the next.
TfrlDANFeEventoRL::Classe ClasseEvento()
{
    return [] { return std::make_unique<TfrlDANFeEventoRLRetrato>(); };
}

TfrmNFeDAInutRL::Classe ClasseInut()
{
    return [] { return std::make_unique<TfrmNFeDAInutRLRetrato>(); };
}

} // namespace

QString TCrvNFeDANFeRL::NomeArquivo(const QString& padrao)
{
    // A document name set on the component wins over the default. The two parts are joined as they
    // are, so PathPDF() must already end with a separator.
    return PathPDF() + (NomeDocumento().isEmpty() ? padrao : NomeDocumento());
}

namespace {

// The document an event prints with: the one passed, or the first of the list with its key.
TNFe* ParDoEvento(const TDadosEventoDANFe& e, TNFe* ANFe, const std::vector<TNFe*>& notas)
{
    // A document passed by the caller is used for each event without comparing keys.
    if (ANFe || notas.empty())
        return ANFe;
    // Both sides are reduced to digits, so an ID with letters in front still equals the bare key
    // of the event.
    const QString chave = SomenteDigitos(e.chNFe);
    for (TNFe* n : notas)
        if (SomenteDigitos(n->infNFe.ID) == chave)
            return n;
    // A null result is valid: the form then prints without the issuer and recipient sections.
    return nullptr;
}

} // namespace

void TCrvNFeDANFeRL::ImprimirEVENTO(TNFe* ANFe)
{
    if (!CrvNFe)
        throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
    const std::vector<TNFe*> notas = NotasDoComponente();
    // The list lives until the loop ends, which the forms need because they keep the address of
    // the event they print.
    for (const TDadosEventoDANFe& e : EventosDoComponente())
        TfrlDANFeEventoRL::Imprimir(ClasseEvento(), this, e, ParDoEvento(e, ANFe, notas));
}

void TCrvNFeDANFeRL::ImprimirEVENTOPDF(TNFe* ANFe)
{
    if (!CrvNFe)
        throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
    // Cleared before the work starts, so names from an earlier run do not remain if a save throws.
    DefinirArquivoPDF(QString());
    const std::vector<TNFe*> notas = NotasDoComponente();
    QStringList arquivos;
    const std::vector<TDadosEventoDANFe> eventos = EventosDoComponente();
    for (size_t i = 0; i < eventos.size(); ++i) {
        // The index is set before NomeArquivo asks for the document's name, and goes back to 0
        // after the loop.
        FIndexImpressaoEventosIndividual = int(i);
        const QString arquivo = NomeArquivo(SomenteDigitos(eventos[i].Id) + QStringLiteral("-procEventoNFe.pdf"));
        TfrlDANFeEventoRL::SalvarPDF(ClasseEvento(), this, eventos[i], arquivo, ParDoEvento(eventos[i], ANFe, notas));
        arquivos << arquivo;
    }
    FIndexImpressaoEventosIndividual = 0;
    // The names of the files saved are published as one text, one per line. With no events it is
    // empty.
    DefinirArquivoPDF(arquivos.join(QStringLiteral("\r\n")));
}

void TCrvNFeDANFeRL::ImprimirEVENTOPDF(QIODevice* AStream, TNFe* ANFe)
{
    if (!AStream)
        throw ECrvNFeException(QStringLiteral("AStream precisa estar definido"));
    if (!CrvNFe)
        throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
    const std::vector<TDadosEventoDANFe> eventos = EventosDoComponente();
    // Leaves before the stream is emptied, so without events its content is untouched.
    if (eventos.empty())
        return;
    // With a document, one event is written: the first whose key matches. If none does, the first
    // of the list is written without the document, so the data of another document is not printed
    // beside it.
    if (ANFe) {
        const QString chave = SomenteDigitos(ANFe->infNFe.ID);
        for (const TDadosEventoDANFe& e : eventos)
            if (SomenteDigitos(e.chNFe) == chave) {
                TDFeReportFortes::EsvaziarStream(*AStream);
                TfrlDANFeEventoRL::SalvarPDF(ClasseEvento(), this, e, *AStream, ANFe);
                return;
            }
        TDFeReportFortes::EsvaziarStream(*AStream);
        TfrlDANFeEventoRL::SalvarPDF(ClasseEvento(), this, eventos.front(), *AStream, nullptr);
        return;
    }
    // Each event empties the stream first, so it holds one valid PDF (the last event's).
    const std::vector<TNFe*> notas = NotasDoComponente();
    for (const TDadosEventoDANFe& e : eventos) {
        TDFeReportFortes::EsvaziarStream(*AStream);
        TfrlDANFeEventoRL::SalvarPDF(ClasseEvento(), this, e, *AStream, ParDoEvento(e, nullptr, notas));
    }
}

void TCrvNFeDANFeRL::ImprimirINUTILIZACAO(TNFe* ANFe)
{
    if (!CrvNFe)
        throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
    // The same document, or null, goes with each voiding, since a voiding covers a range of
    // numbers and has no key to match.
    for (const TDadosInutilizacaoDANFe& i : InutilizacaoDoComponente())
        TfrmNFeDAInutRL::Imprimir(ClasseInut(), this, i, ANFe);
}

void TCrvNFeDANFeRL::ImprimirINUTILIZACAOPDF(TNFe* ANFe)
{
    if (!CrvNFe)
        throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
    DefinirArquivoPDF(QString());
    for (const TDadosInutilizacaoDANFe& i : InutilizacaoDoComponente()) {
        const QString arquivo = NomeArquivo(SomenteDigitos(i.Id) + QStringLiteral("-procInutNFe.pdf"));
        TfrmNFeDAInutRL::SalvarPDF(ClasseInut(), this, i, ANFe, arquivo);
        // Replaces the name on each turn, so after several voidings only the last file's name
        // remains, unlike the events, whose names are joined.
        DefinirArquivoPDF(arquivo);
    }
}

void TCrvNFeDANFeRL::ImprimirINUTILIZACAOPDF(QIODevice* AStream, TNFe* ANFe)
{
    if (!AStream)
        throw ECrvNFeException(QStringLiteral("AStream precisa estar definido"));
    if (!CrvNFe)
        throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
    for (const TDadosInutilizacaoDANFe& i : InutilizacaoDoComponente()) {
        // Emptied before each voiding, so the stream ends with one whole PDF, that of the last
        // one. With no voidings it is left as it was.
        TDFeReportFortes::EsvaziarStream(*AStream);
        TfrmNFeDAInutRL::SalvarPDF(ClasseInut(), this, i, ANFe, *AStream);
    }
}

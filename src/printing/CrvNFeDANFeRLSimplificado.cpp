/*
 * Lays out two reduced DANFEs in code, one on a 90 mm roll and one on a 110 × 160 mm label, when
 * printing starts and not in the constructors. Montar first passes through IniciarMontagem, which
 * lets the layout be built once and sets the margins, then creates a TMontador that adds bands to
 * the report from top to bottom. Free functions shared by both forms fill the key, emitter,
 * general data and recipient parts from the note and the component. Item rows are the exception:
 * they are filled during printing, record by record. Finalizar has to come last, because it
 * records which bands belong to page 1 alone and whether they are visible.
 */
#include "CrvNFeDANFeRLSimplificado.h"

#include "CrvUtil.h"
#include "CrvValidador.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"

namespace {

// Sizes in this layout are given in pixels at 96 per inch while fonts take points at 72 per inch,
// hence 72/96: 8 px becomes 6 pt.
double PxSimplificado(double pixels) { return pixels * 0.75; }

// A zero date means "not set" and gives an empty text, so no 1899-style date gets printed.
QString DataHoraSimplificado(TDateTime d)
{
    return d == 0 ? QString() : DeTDateTime(d).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

QString Moeda(Currency v) { return FormatarMascaraBR(v, QStringLiteral(",0.00")); }

// street, number (not "0"), complement, district, city/ state
QString Endereco(const QString& xLgr, const QString& nro, const QString& xCpl, const QString& xBairro, const QString& xMun,
                 const QString& uf)
{
    QString r = xLgr;
    // Only the exact text "0" drops the number: "Rua A", "0", no complement, "Centro", "Recife",
    // "PE" gives "Rua A, Centro, Recife/ PE".
    if (nro != QLatin1String("0"))
        r += QStringLiteral(", ") + nro;
    if (!xCpl.isEmpty())
        r += QStringLiteral(", ") + xCpl;
    if (!xBairro.isEmpty())
        r += QStringLiteral(", ") + xBairro;
    return r + QStringLiteral(", ") + xMun + QStringLiteral("/ ") + uf;
}

// Stacks bands of text down a narrow page; page-1-only bands are hidden on later pages.
class TMontador
{
public:
    // The usable width is read once, here, so the paper size and margins must be final before a
    // TMontador is created; IniciarMontagem therefore runs first. The 300 in the field is replaced
    // at once.
    TMontador(TfrlDANFeRL& f) : f(f), r(f.RLNFe) { largura = r.LarguraUtil(); }

    // Starts the band at height 0: the caller either sets a height or, as Bloco does, leaves it to
    // the content. A page-1-only band is also noted in primeiraPagina, which has no effect until
    // Finalizar installs the page handler.
    TRLBand* Banda(TRLBandType tipo, bool soPrimeiraPagina = false)
    {
        auto* b = new TRLBand(&r, tipo);
        b->Width = largura;
        b->Height = 0;
        if (soPrimeiraPagina)
            primeiraPagina.push_back(b);
        return b;
    }

    // Takes the font size in px and converts it. The height of 1 is only a starting value; callers
    // that need the real one ask for AlturaImpressa after the text is set.
    TRLMemo* Texto(TRLCustomSite* pai, int x, int y, int w, const QString& t, double px = 8, bool negrito = true,
                   TRLAlignment a = taLeftJustify)
    {
        auto* m = new TRLMemo(pai);
        m->SetBounds(x, y, w, 1);
        m->SetLines(t);
        m->Font.Size = PxSimplificado(px);
        m->Font.Bold = negrito;
        m->Alignment = a;
        return m;
    }

    // A band of one text block.
    TRLMemo* Bloco(TRLBandType tipo, const QString& t, double px = 8, bool negrito = true, TRLAlignment a = taLeftJustify,
                   bool soPrimeiraPagina = false)
    {
        TRLBand* b = Banda(tipo, soPrimeiraPagina);
        TRLMemo* m = Texto(b, 0, 0, largura, t, px, negrito, a);
        // An empty text hides the whole band, which is how an absent status message takes up no
        // room.
        b->Visible = !t.isEmpty();
        // Banda has just pushed this band, so it is the last entry and pop_back removes exactly
        // that one. Adding another page-1 band in between would break this.
        if (soPrimeiraPagina && t.isEmpty())
            primeiraPagina.pop_back();
        return m;
    }

    // Puts a label at the left and its value, right-aligned, in the other half. The second width
    // is what remains after the halving, so an odd width loses no pixel: 301 splits into 150 and
    // 151. The row height is truncated, 16 px for the default 13 and 10 px for 8, and callers
    // space their rows by it.
    TRLLabel* Par(TRLCustomSite* pai, int y, const QString& rotulo, const QString& valor, double px = 13)
    {
        auto* l = new TRLLabel(pai);
        l->SetBounds(0, y, largura / 2, int(px * 1.3));
        l->Caption = rotulo;
        auto* v = new TRLLabel(pai);
        v->SetBounds(largura / 2, y, largura - largura / 2, int(px * 1.3));
        v->Caption = valor;
        v->Alignment = taRightJustify;
        for (TRLLabel* x : {l, v}) {
            x->Font.Size = PxSimplificado(px);
            x->Font.Bold = true;
        }
        return v;
    }

    void Regua(TRLBandType tipo)
    {
        TRLBand* b = Banda(tipo);
        b->Height = 4;
        auto* d = new TRLDraw(b);
        d->SetBounds(0, 0, largura, 4);
    }

    // Call it after the last band is made and its visibility decided: bands added or hidden later
    // are not in the snapshot.
    void Finalizar()
    {
        std::vector<TRLBand*> lista = primeiraPagina;
        std::vector<bool> visiveis;
        for (TRLBand* b : lista)
            visiveis.push_back(b->Visible);
        // The lists are captured by value because the TMontador is a local of Montar and is gone
        // when pages start. The saved visibility keeps a band that was hidden on purpose from
        // reappearing on page 1.
        r.OnPageStarting = [lista, visiveis](TRLReport&, int pagina) {
            for (size_t i = 0; i < lista.size(); ++i)
                lista[i]->Visible = visiveis[i] && pagina == 1;
        };
    }

    TfrlDANFeRL& f;
    TRLReport& r;
    int largura = 300;
    std::vector<TRLBand*> primeiraPagina;
};

QString TituloNumero(const TCrvNFeDANFeRL& c, const TNFe& n)
{
    return c.FormatarNumeroNF(n.Ide.nNF);
}

// Key band: bar code, caption, key, protocol heading and line.
void BandaChave(TMontador& m, const TCrvNFeDANFeRL& c, const TNFe& n, const QString& titulo, const QString& rotuloChave)
{
    TRLBand* b = m.Banda(btHeader, true);
    int y = 0;
    if (!titulo.isEmpty()) {
        m.Texto(b, 0, y, m.largura, titulo, 11, true, taCenter);
        y += 16;
    }
    // Keeps the digits of the identifier alone, since both the bar code and the formatted key are
    // made from them.
    const QString chave = SomenteDigitos(n.infNFe.ID);
    QStringList linhas{rotuloChave, FormatarChaveAcesso(chave)};
    // The protocol lines are added for these two emission kinds only; with others the text is just
    // caption and key. A protocol given to the component takes precedence over the number and date
    // held in the note.
    if (n.Ide.tpEmis == teNormal || n.Ide.tpEmis == teSCAN) {
        linhas << CabecalhoProtocoloDANFeReduzido(n)
               << (!c.Protocolo.isEmpty() ? c.Protocolo : n.procNFe.nProt + QLatin1Char(' ') + DataHoraSimplificado(n.procNFe.dhRecbto));
    }
    // 1/75 in modules (2, 4 and 8 dots at 150, 300 and 600 dpi) with their quiet zones: 297
    // modules, 380 px, and up to a module more to sit on the dot grid
    constexpr int comprimento = 386;
    auto* code = new TRLBarcode(b);
    code->Caption = chave;
    // Chooses the direction by paper width, not usable width. A 110 mm label is about 415 px, and
    // 407 is enough for 386, so the code lies across; a 90 mm roll is about 340 px, and 332 is
    // not.
    if (TRLReport::MmParaPx(m.r.PageSetup.PaperWidth) - 8 >= comprimento) {
        // the quiet zones may reach into the side margins (a 110 mm label with 7 mm margins)
        const int largura = std::max(m.largura - 4, comprimento);
        // The left edge may be negative. With 7 mm margins on 110 mm the usable width is about 362
        // px, so the code takes 386 px and starts at -12, centred over both margins.
        code->SetBounds((m.largura - largura) / 2, y, largura, 40);
        m.Texto(b, 0, y + 44, m.largura, linhas.join(QLatin1Char('\n')), 8, true, taCenter);
        // Allows 12 px per text line below the code: four lines without a title give 44 + 48 + 2 =
        // 94 px, two lines give 70.
        b->Height = y + 44 + 12 * int(linhas.size()) + 2;
        return;
    }
    // Across, a 90 mm roll holds 1/150 in at most, 1.33 dots at 200 dpi, which readers do not
    // take: the code runs down the form, the texts beside it.
    constexpr int barras = 56;
    code->Vertical = true;
    code->SetBounds(4, y, barras, comprimento);
    // The texts start at 4 + 56 + 6 = 66 px, to the right of the upright bars. The band height
    // then follows the length of the code and not the number of lines.
    const int x = 4 + barras + 6;
    m.Texto(b, x, y, m.largura - x, linhas.join(QLatin1Char('\n')), 8, true, taCenter);
    b->Height = y + comprimento + 2;
}

// Places the logo first, since the text position and the band height depend on its final bounds.
// The simplified form uses fixed logo boxes, the label the size configured in the component.
TRLBand* BandaEmitente(TMontador& m, const TCrvNFeDANFeRL& c, const TNFe& n, bool etiqueta, bool simplificado)
{
    TRLBand* b = m.Banda(btHeader, true);
    auto* logo = new TRLImage(b);
    const bool temLogo = TDFeReportFortes::CarregarLogo(*logo, c.Logo);
    logo->Scaled = true;
    int x = 0, y = 0;
    if (simplificado) {
        logo->SetBounds(2, 3, 100, 70);
        if (c.ExpandeLogoMarca) {
            logo->SetBounds(2, 13, 284, 108);
            TDFeReportFortes::AjustarLogo(*logo, c.ExpandeLogoMarcaConfig);
        }
    } else {
        logo->SetBounds(5, 3, c.TamanhoLogoWidth, c.TamanhoLogoHeight);
        TDFeReportFortes::AjustarLogo(*logo, c.ExpandeLogoMarcaConfig);
    }
    logo->Visible = temLogo;
    // An expanded logo on the simplified form pushes the text below it; otherwise the text goes to
    // its right and loses that width. Without a logo the text starts at 0 and uses the full width.
    if (temLogo) {
        if (simplificado && c.ExpandeLogoMarca)
            y = logo->Bottom() + 3;
        else
            x = logo->Right() + 4;
    }
    const TEmit& e = n.Emit;
    const TenderEmit& en = e.EnderEmit;
    const QString texto = c.ManterNomeImpresso(e.xNome, e.xFant) + QLatin1Char('\n') +
                          Endereco(en.xLgr, en.nro, en.xCpl, en.xBairro, en.xMun, en.UF) + QLatin1Char('\n') + QStringLiteral("CNPJ: ") +
                          FormatarCNPJouCPF(e.CNPJCPF) + QStringLiteral(" IE: ") + e.IE;
    TRLMemo* t = m.Texto(b, x, y, m.largura - x, texto, 11, true);
    // With a logo the band must hold the taller of text and image, so the printed height of the
    // text is measured after it is set. Without one a fixed 80 px is used.
    b->Height = temLogo ? std::max(t->Top + t->AlturaImpressa(), logo->Bottom()) + 2 : 80;
    (void)etiqueta;
    return b;
}

// General data: emission kind, operation box, number and series, emission date.
void DadosGerais(TMontador& m, TRLCustomSite* pai, int y0, const TCrvNFeDANFeRL& c, const TNFe& n)
{
    // Only these two kinds print the contingency heading; the remaining ones fall to the other
    // text.
    const bool fs = n.Ide.tpEmis == teContingencia || n.Ide.tpEmis == teFSDA;
    m.Texto(pai, 0, y0, m.largura, fs ? QStringLiteral("CONTINGENCIA FS-DA") : QStringLiteral("EMISSÃO NORMAL"), 16, true, taCenter);
    m.Texto(pai, 0, y0 + 24, m.largura - 30, QStringLiteral("0 - ENTRADA / 1 - SAÍDA"), 8);
    auto* caixa = new TRLPanel(pai);
    // The framed box is drawn by a panel and the operation digit by a separate memo laid over it,
    // so the two positions must be moved together.
    caixa->SetBounds(m.largura - 26, y0 + 22, 22, 16);
    caixa->Borders.SetAll(true);
    m.Texto(pai, m.largura - 26, y0 + 23, 22, TipoNFeToStr(n.Ide.tpNF), 11, true, taCenter);
    // The series is padded to three digits, so 1 prints as 001. The last line starts at y0 + 52,
    // which is why both callers give the band 66 px.
    m.Texto(pai, 0, y0 + 40, m.largura,
            QStringLiteral("Número: ") + TituloNumero(c, n) + QStringLiteral(" - Série: ") +
                QStringLiteral("%1").arg(n.Ide.serie, 3, 10, QLatin1Char('0')),
            8);
    m.Texto(pai, 0, y0 + 52, m.largura, QStringLiteral("Emissão: ") + DataHoraSimplificado(n.Ide.dEmi), 8);
}

QString TextoDestinatario(const TCrvNFeDANFeRL&, const TNFe& n)
{
    const TDest& d = n.Dest;
    const TEnderDest& e = d.EnderDest;
    return d.xNome + QLatin1Char('\n') + Endereco(e.xLgr, e.nro, e.xCpl, e.xBairro, e.xMun, e.UF) + QLatin1Char('\n') +
           QStringLiteral("CPF/CNPJ: ") + FormatarCNPJouCPF(d.CNPJCPF) + QStringLiteral(" IE: ") + d.IE;
}

} // namespace

// Selects the heading from the status of the note: 101, 151 and 155 share the cancellation text,
// and a status not listed, including 0, gets the default one.
QString CabecalhoProtocoloDANFeReduzido(const TNFe& n)
{
    switch (n.procNFe.cStat) {
    case 100: return QStringLiteral("Protocolo de Autorização");
    case 101:
    case 151:
    case 155: return QStringLiteral("Protocolo de Homologação de Cancelamento");
    case 110: return QStringLiteral("Protocolo de Denegação de Uso");
    default: return QStringLiteral("Protocolo de Autorização:");
    }
}

// Returns the single status message to print, or an empty text for an authorised production note
// in normal emission, in which case Bloco hides the band.
QString MensagemDANFeReduzido(const TNFe& n, bool cancelada)
{
    // each rule overwrites the one before
    QString m;
    const int cStat = n.procNFe.cStat;
    if (n.Ide.tpAmb == taHomologacao)
        m = QStringLiteral("HOMOLOGAÇÂO - SEM VALOR FISCAL");
    // Cancellation is looked at only once the note has a status: with cStat 0 the `cancelada` flag
    // has no effect. With status 100 and the flag set the result is the cancelled text, while 110
    // still ends as denied.
    if (cStat > 0) {
        if (cancelada || cStat == 101 || cStat == 151 || cStat == 155)
            m = QStringLiteral("NF-e CANCELADA");
        if (cStat == 110)
            m = QStringLiteral("NF-e DENEGADA");
        if (cStat != 100 && cStat != 101 && cStat != 110 && cStat != 151 && cStat != 155)
            m = n.procNFe.xMotivo;
    }
    // Comes last and so wins over the rest: a cancelled test note issued with teFSDA shows the
    // contingency text alone.
    if (n.Ide.tpEmis == teContingencia || n.Ide.tpEmis == teFSDA)
        m = QStringLiteral("DANFE em Contingencia - impresso em decorrencia de problemas tecnicos");
    return m;
}

// ---------------------------------------------------------------- simplified

TfrlDANFeRLSimplificado::TfrlDANFeRLSimplificado()
{
    RLNFe.PageSetup.PaperWidth = 90;
    // 19.7 in, a whole number of dots at 150, 200, 300 and 600 dpi: the dot grid of the bar code
    // running down the page is the same counted from the top or from the bottom
    RLNFe.PageSetup.PaperHeight = 500.38;
    RLNFe.Font.Size = PxSimplificado(8);
    RLNFe.Font.Bold = true;
    // Building waits for this event because the layout reads the note and the component through
    // fpNFe and fpDANFe, which must both be set before printing starts.
    RLNFe.ReportBeforePrint = [this](TRLReport&, bool&) { Montar(); };
}

// Stores the text in the component, not in the form, and BandaChave reads it from there while
// building. It therefore has to be called before Montar to appear.
void TfrlDANFeRLSimplificado::ProtocoloNFE(const QString& sProtocolo)
{
    fpDANFe->Protocolo = sProtocolo;
}

// Returns true on the first call only. A repeated before-print event would otherwise add a second
// set of bands to the same report. Margins are set here so that they are in force when TMontador
// reads the width.
bool TfrlDANFeRLSimplificado::IniciarMontagem()
{
    if (m_montado)
        return false;
    m_montado = true;
    TDFeReportFortes::AjustarMargem(RLNFe, *fpDANFe);
    RLNFe.Title = QStringLiteral("NF-e: ") + TituloNumero(*fpDANFe, *fpNFe);
    return true;
}

// Builds the roll form. When the component's Etiqueta is set, the item table, invoice, duplicates
// and tax estimate are left out and the note total gets a band of its own.
void TfrlDANFeRLSimplificado::Montar()
{
    if (!IniciarMontagem())
        return;
    TCrvNFeDANFeRL& c = *fpDANFe;
    TNFe& n = *fpNFe;
    TMontador m(*this);
    const bool etiqueta = c.Etiqueta;

    BandaChave(m, c, n, etiqueta ? QStringLiteral("DANFE Simplificado - Etiqueta") : QStringLiteral("DANFE Simplificado da NF-e"),
               QStringLiteral("CHAVE DE ACESSO"));
    BandaEmitente(m, c, n, etiqueta, true);
    // Unlike the key and emitter bands, this header and the recipient and message bands after it
    // are not limited to page 1, so they identify the later pages of a long item list.
    TRLBand* gerais = m.Banda(btHeader);
    DadosGerais(m, gerais, 0, c, n);
    gerais->Height = 66;
    m.Bloco(btHeader, QStringLiteral("DESTINATÁRIO"), 8, true);
    m.Bloco(btHeader, TextoDestinatario(c, n), 8, true);
    m.Bloco(btHeader, MensagemDANFeReduzido(n, c.Cancelada), 9, true, taCenter);

    // True for the regimes whose items print CST; the others print CSOSN. The column heading and
    // the row handler both use this flag and must stay in agreement.
    const bool simples = n.Emit.CRT == crtSimplesExcessoReceita || n.Emit.CRT == crtRegimeNormal;
    // Configured width of the code column. The description starts at 28 + L and gets what is left,
    // so L has to stay well below the usable width minus 28.
    const int L = c.LarguraCodProd;
    if (!etiqueta) {
        TRLBand* cab = m.Banda(btColumnHeader);
        cab->Height = 24;
        cab->Borders.DrawTop = cab->Borders.DrawBottom = true;
        m.Texto(cab, 0, 1, 24, QStringLiteral("Item"), 7);
        m.Texto(cab, 26, 1, L, QStringLiteral("Codigo"), 7);
        m.Texto(cab, 28 + L, 1, m.largura - 28 - L, QStringLiteral("Descrição do Produto"), 7);
        const QString segunda[6] = {QStringLiteral("Cfop"), simples ? QStringLiteral("Cst") : QStringLiteral("Csosn/Cst"),
                                    QStringLiteral("Und"), QStringLiteral("Qtd"), QStringLiteral("V.Unit. (R$)"),
                                    QStringLiteral("V.Item (R$)")};
        // Integer division leaves up to 5 px free at the right: 332 px gives six columns of 55 and
        // a rest of 2. Rows use the same `col`, which keeps them under their headings.
        const int col = m.largura / 6;
        for (int i = 0; i < 6; ++i)
            m.Texto(cab, i * col, 12, col, segunda[i], 7, true, i >= 3 ? taRightJustify : taLeftJustify);

        auto* sub = new TRLSubDetail(&RLNFe);
        // The number of rows is fixed here but the items are read during printing, so the item
        // list must not shrink in between.
        sub->RecordCount = n.Det.Count();
        auto* b = new TRLBand(sub, btDetail);
        b->Width = m.largura;
        b->Height = 24;
        TRLMemo* num = m.Texto(b, 0, 0, 24, QString(), 8, true);
        TRLMemo* cod = m.Texto(b, 26, 0, L, QString(), 8, true);
        TRLMemo* desc = m.Texto(b, 28 + L, 0, m.largura - 28 - L, QString(), 8, true);
        std::vector<TRLMemo*> linha2;
        for (int i = 0; i < 6; ++i)
            linha2.push_back(m.Texto(b, i * col, 12, col, QString(), 8, true, i >= 3 ? taRightJustify : taLeftJustify));
        // One set of memos serves all the items and is refilled per record. The pointers are
        // captured by value since Montar has returned by then; c and n are fetched again inside
        // because capturing the outer references by value would copy the whole objects.
        sub->OnDataRecord = [=, this](TRLSubDetail&, int i) {
            const TCrvNFeDANFeRL& c = *fpDANFe;
            const TNFe& n = *fpNFe;
            const TDetCollectionItem& d = n.Det[i];
            const TProd& p = d.Prod;
            num->SetLines(QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')));
            cod->SetLines(c.ManterCodigo(p.cEAN, p.cProd));
            const QString inf = c.ManterinfAdProd(n, i);
            desc->SetLines(p.xProd + (inf.isEmpty() ? QString() : QStringLiteral("\n\n InfAd: ") + inf));
            // Measured after the description is set. The second line sits at 12 px or below a
            // taller description: a printed height of 30 moves it to 30, one of 10 leaves it at
            // 12. It is computed for each record because the memos keep the position of the
            // previous one.
            const int topo2 = std::max(12, desc->AlturaImpressa());
            const QString orig = OrigemMercadoriaToStr(d.Imposto.ICMS.orig);
            const QString cst = simples ? orig + CSTIcmsToStr(d.Imposto.ICMS.CST) : orig + CSOSNIcmsToStr(d.Imposto.ICMS.CSOSN);
            const QString valores[6] = {p.CFOP, cst, p.uCom, c.FormatarQuantidade(p.qCom.ToDouble(), true),
                                        c.FormatarValorUnitario(p.vUnCom), Moeda(p.vProd)};
            for (int k = 0; k < 6; ++k) {
                linha2[size_t(k)]->SetLines(valores[k]);
                linha2[size_t(k)]->Top = topo2;
            }
        };

        TRLBand* tot = m.Banda(btSummary);
        tot->Borders.DrawTop = true;
        m.Par(tot, 2, QStringLiteral("Qtde Total de Itens"), QString::number(n.Det.Count()));
        m.Par(tot, 20, QStringLiteral("Desconto"), Moeda(n.Total.ICMSTot.vDesc));
        m.Par(tot, 38, QStringLiteral("Valor Total"), Moeda(n.Total.ICMSTot.vNF));
        tot->Height = 58;
    }

    // invoice
    const TFat& fat = n.Cobr.Fat;
    rlbFatura = m.Banda(btSummary);
    // From layout 4.0 on, the invoice shows only if it has a number. Before that, cash and term
    // payments show even without one, and other payment kinds again need it.
    bool mostraFatura = c.ExibeCampoFatura && !etiqueta;
    QString pagamento = QStringLiteral("Fatura");
    if (n.infNFe.Versao >= 4.0) {
        mostraFatura = mostraFatura && !fat.nFat.isEmpty();
    } else {
        switch (n.Ide.indPag) {
        case ipVista: pagamento = QStringLiteral("PAGAMENTO A VISTA"); break;
        case ipPrazo: pagamento = QStringLiteral("PAGAMENTO A PRAZO"); break;
        default:
            pagamento = QStringLiteral("OUTROS");
            mostraFatura = mostraFatura && !fat.nFat.isEmpty();
            break;
        }
    }
    m.Texto(rlbFatura, 0, 0, m.largura, QStringLiteral("FATURA"), 8, true, taCenter);
    m.Texto(rlbFatura, 0, 12, m.largura, pagamento, 8);
    if (!fat.nFat.isEmpty()) {
        m.Par(rlbFatura, 24, QStringLiteral("NÚMERO"), fat.nFat, 8);
        m.Par(rlbFatura, 36, QStringLiteral("Valor"), Moeda(fat.vOrig), 8);
        m.Par(rlbFatura, 48, QStringLiteral("Desconto"), Moeda(fat.vDesc), 8);
        m.Par(rlbFatura, 60, QStringLiteral("Valor Liquido"), Moeda(fat.vLiq), 8);
    }
    // Without a number only the two heading lines at 0 and 12 are there, hence 24 px; the four
    // value rows end at 60 + 10, hence 74.
    rlbFatura->Height = fat.nFat.isEmpty() ? 24 : 74;
    rlbFatura->Visible = mostraFatura;

    // duplicates: fifteen rows found by name, 22 px per duplicate written
    rlbDuplicatas = m.Banda(btSummary);
    // Fifteen rows exist whatever the note holds, so the band must not grow to fit its children;
    // its height is set below from the rows in use.
    rlbDuplicatas->AutoExpand = false;
    m.Texto(rlbDuplicatas, 0, 0, m.largura, QStringLiteral("DUPLICATAS"), 8, true, taCenter)->Name = QStringLiteral("rllDuplicatas");
    for (int i = 1; i <= 15; ++i) {
        const int y = 12 + (i - 1) * 22;
        const QString sufixo = QString::number(i);
        TRLMemo* a = m.Texto(rlbDuplicatas, 0, y, m.largura / 3, QString(), 8);
        a->Name = QStringLiteral("rllFatNum") + sufixo;
        TRLMemo* b = m.Texto(rlbDuplicatas, m.largura / 3, y, m.largura / 3, QString(), 8, true, taCenter);
        b->Name = QStringLiteral("rllFatData") + sufixo;
        TRLMemo* v = m.Texto(rlbDuplicatas, 2 * m.largura / 3, y, m.largura - 2 * m.largura / 3, QString(), 8, true, taRightJustify);
        v->Name = QStringLiteral("rllFatValor") + sufixo;
    }
    // Duplicates beyond the fifteenth are not written. The names looked up in the loop must match
    // those given above, as the result is cast and used directly.
    const int escritas = std::min(15, n.Cobr.Dup.Count());
    for (int i = 0; i < escritas; ++i) {
        const QString s = QString::number(i + 1);
        static_cast<TRLMemo*>(rlbDuplicatas->Controle(QStringLiteral("rllFatNum") + s))->SetLines(n.Cobr.Dup[i].nDup);
        static_cast<TRLMemo*>(rlbDuplicatas->Controle(QStringLiteral("rllFatData") + s))
            ->SetLines(DataDeTDateTime(n.Cobr.Dup[i].dVenc).toString(QStringLiteral("dd/MM/yyyy")));
        static_cast<TRLMemo*>(rlbDuplicatas->Controle(QStringLiteral("rllFatValor") + s))->SetLines(Moeda(n.Cobr.Dup[i].vDup));
    }
    // Row i starts at 12 + 22(i - 1), so two duplicates give 44 px: the second row starts at 34
    // and has 10 px for its text.
    rlbDuplicatas->Height = 22 * escritas;
    rlbDuplicatas->Visible = n.Cobr.Dup.Count() > 0 && !etiqueta && c.ExibeCampoDuplicata;

    if (!etiqueta) {
        const Currency trib = n.Total.ICMSTot.vTotTrib, vnf = n.Total.ICMSTot.vNF;
        // A zero note total gives 0 % instead of a division by zero. Taxes of 31.50 on a note of
        // 210.00 give 15 %.
        const double perc = vnf == Currency() ? 0 : trib.ToDouble() / vnf.ToDouble() * 100;
        m.Bloco(btSummary, QStringLiteral("Valor aprox. dos tributos: ") + Moeda(trib) + QLatin1Char('(') + FormatarNumeroBR(perc, 2) +
                               QStringLiteral("%)(Fonte: IBPT)"),
                8);
    } else {
        TRLBand* tot = m.Banda(btSummary);
        m.Par(tot, 2, QStringLiteral("VALOR TOTAL DA NOTA FISCAL:"), Moeda(n.Total.ICMSTot.vNF));
        tot->Height = 22;
    }
    // The heading is part of the text, so the block is never empty and prints even when the note
    // has no additional information.
    m.Bloco(btSummary, QStringLiteral("Informações Adicionais:\n") + n.InfAdic.infCpl, 8, false);
    if (!etiqueta) {
        TRLBand* fim = m.Banda(btFooter);
        fim->Height = 4;
        fim->Borders.DrawTop = true;
    }
    m.Finalizar();
}

// ---------------------------------------------------------------- label

TfrlDANFeRLEtiqueta::TfrlDANFeRLEtiqueta()
{
    // Replaces the roll size set by the base constructor. The 110 mm width is also what makes
    // BandaChave lay the code across the label.
    RLNFe.PageSetup.PaperWidth = 110;
    RLNFe.PageSetup.PaperHeight = 160;
}

// Builds the label: title, emitter, general data and key are limited to page 1, so additional
// information that runs on has later pages to itself apart from the footer rule. It creates no
// item table, and leaves rlbFatura and rlbDuplicatas unassigned.
void TfrlDANFeRLEtiqueta::Montar()
{
    if (!IniciarMontagem())
        return;
    TCrvNFeDANFeRL& c = *fpDANFe;
    TNFe& n = *fpNFe;
    TMontador m(*this);
    m.Bloco(btHeader, c.Etiqueta ? QStringLiteral("DANFE Etiqueta") : QStringLiteral("DANFE Simplificada"), 11, true, taCenter, true);
    BandaEmitente(m, c, n, true, false);
    TRLBand* gerais = m.Banda(btHeader, true);
    DadosGerais(m, gerais, 0, c, n);
    gerais->Height = 66;
    // The empty title makes the code start at the top of its band, as the form's title already has
    // a band of its own.
    BandaChave(m, c, n, QString(), QStringLiteral("Chave de Acesso para Consulta"));
    m.Bloco(btTitle, QStringLiteral("Destinatário"), 8, true);
    m.Bloco(btTitle, TextoDestinatario(c, n), 8, true);
    m.Bloco(btTitle, MensagemDANFeReduzido(n, c.Cancelada), 9, true, taCenter);
    m.Bloco(btSummary, QStringLiteral("Dados Adicionais"), 8, true);
    m.Bloco(btSummary, QStringLiteral("Informações Adicionais:\n") + n.InfAdic.infCpl, 8, false);
    TRLBand* fim = m.Banda(btFooter);
    fim->Height = 4;
    fim->Borders.DrawTop = true;
    m.Finalizar();
}

// Each factory call returns a new form, which matters because a form builds its layout only once.
// Register before a DANFE of either kind is requested.
void RegistrarDANFeReduzidos()
{
    TCrvNFeDANFeRL::RegistrarFormulario(tiSimplificado, false, [] { return std::make_unique<TfrlDANFeRLSimplificado>(); });
    TCrvNFeDANFeRL::RegistrarFormulario(tiRetrato, true, [] { return std::make_unique<TfrlDANFeRLEtiqueta>(); });
}

/*
 * Lays out and outputs the NFC-e slip for a paper roll, as a sale or as a cancelled document. The
 * first part derives texts from the note: addresses, QR text, consumer, remarks, taxes.
 * TFormularioBobina stacks them as bands, so the order of its calls is the order on paper. The
 * public print methods end in ExecutarRelatorio, which builds one form per run and sends it to the
 * printer, the preview, a PDF file or a stream.
 */
#include "CrvNFeDANFCeFortes.h"

#include "CrvDFeException.h"
#include "component/CrvNFe.h"
#include "CrvUtil.h"
#include "CrvValidador.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileDevice>

#include <cmath>

namespace {

QString Data(TDateTime d)
{
    return d == 0 ? QString() : DataDeTDateTime(d).toString(QStringLiteral("dd/MM/yyyy"));
}

QString DataHora(TDateTime d)
{
    // Zero stands for "not set" and prints as nothing instead of a date.
    return d == 0 ? QString() : DeTDateTime(d).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// The ID is the access key behind an "NFe" prefix; keeping only digits leaves the 44-digit key,
// which also serves as the base of file names and titles.
QString Digitos(const TNFe& n) { return SomenteDigitos(n.infNFe.ID); }


// "Arial 9 pixels" of the layouts, in points.
double Px(double pixels) { return pixels * 0.75; }

} // namespace

// ---------------------------------------------------------------- shared

QString TCrvNFeDANFCeRelatorio::URLQRCode(const TNFe& n) const
{
    // The QR text cannot be made without the component, so this raises. URLConsultaNFCe below
    // returns an empty text in the same case and lets the slip go on.
    if (!CrvNFe)
        throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
    return CrvNFe->GetURLQRCode(n);
}

QString TCrvNFeDANFCeRelatorio::URLConsultaNFCe(const TNFe& n) const
{
    return CrvNFe ? CrvNFe->GetURLConsultaNFCe(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.Versao) : QString();
}

QString TCrvNFeDANFCeRelatorio::TextoQRCode(const TNFe& n) const
{
    // The text stored in the note wins, so a note carrying its own QR code prints the same code
    // again and needs no component for it.
    const QString qr = n.infNFeSupl.qrCode.trimmed();
    return qr.isEmpty() ? URLQRCode(n) : qr;
}

QString TCrvNFeDANFCeRelatorio::EnderecoConsulta(const TNFe& n) const
{
    const QString url = n.infNFeSupl.urlChave.trimmed();
    return url.isEmpty() ? URLConsultaNFCe(n) : url;
}

TNFe& TCrvNFeDANFCeRelatorio::DefinirNFe(TNFe* ANFe) const
{
    // An explicit note wins, then the component's first one. The exception at the end covers both
    // a missing component and one with no notes loaded.
    if (ANFe)
        return *ANFe;
    if (CrvNFe) {
        const std::vector<TNFe*> notas = NotasDoComponente();
        if (!notas.empty())
            return *notas.front();
    }
    throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
}

QString TCrvNFeDANFCeRelatorio::NomeArquivoPDF(const TNFe& n)
{
    // A configured document name is used as it stands, with no extension added; otherwise the name
    // is the key's digits plus "-nfe.pdf". PathPDF() is joined directly, so it has to bring its
    // own separator.
    return PathPDF() + (NomeDocumento().isEmpty() ? Digitos(n) + QStringLiteral("-nfe.pdf") : NomeDocumento());
}

void TCrvNFeDANFCeRelatorio::ExportarPDF(TNFe* ANFe, const Executor& executar)
{
    // Cleared first and set only after a file has been produced, so a failed run does not leave an
    // earlier name behind. With a note given just that one is exported; with null, every note
    // DocumentosParaImprimir returns gets its own file.
    DefinirArquivoPDF(QString());
    if (ANFe) {
        const QString arquivo = NomeArquivoPDF(*ANFe);
        executar(*ANFe, nullptr, arquivo);
        DefinirArquivoPDF(arquivo);
        return;
    }
    const std::vector<TNFe*> notas = DocumentosParaImprimir(nullptr);
    for (size_t i = 0; i < notas.size(); ++i) {
        // The index of the running note is set before NomeArquivoPDF and the export are called. It
        // goes back to 0 on success and on exception, so a later single print does not see a stale
        // position.
        FIndexImpressaoIndividual = int(i);
        const QString arquivo = NomeArquivoPDF(*notas[i]);
        try {
            executar(*notas[i], nullptr, arquivo);
        } catch (...) {
            FIndexImpressaoIndividual = 0;
            throw;
        }
        DefinirArquivoPDF(arquivo);
    }
    FIndexImpressaoIndividual = 0;
}

QString TCrvNFeDANFCeRelatorio::Moeda(Currency v) const
{
    return FormatarMascaraBR(v, QStringLiteral(",0.00"));
}

QString TCrvNFeDANFCeRelatorio::NumeroNF(const TNFe& n) const
{
    // Padding to nine digits turns 123 into 000000123; a longer number is not cut.
    return FormatarNumeroDocumento ? QStringLiteral("%1").arg(n.Ide.nNF, 9, 10, QLatin1Char('0')) : QString::number(n.Ide.nNF);
}

QString TCrvNFeDANFCeRelatorio::Consumidor(const TNFe& n, const QString& prefixo)
{
    const TDest& d = n.Dest;
    // A foreign identity takes precedence over CNPJCPF. MontarCancelamento recognises two of these
    // results by their literal text, the "Id." start and "CONSUMIDOR NÃO IDENTIFICADO", so wording
    // changed here must change there too.
    if (!d.idEstrangeiro.trimmed().isEmpty())
        return prefixo + QStringLiteral("Id. Estrangeiro: ") + d.idEstrangeiro;
    const QString doc = d.CNPJCPF.trimmed();
    if (doc.isEmpty())
        return QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
    // A CPF has 11 digits and a CNPJ 14, so fewer than 12 means CPF.
    if (SomenteDigitos(doc).size() < 12)
        return prefixo + QStringLiteral("CPF: ") + FormatarCPF(doc);
    return prefixo + QStringLiteral("CNPJ: ") + FormatarCNPJ(doc);
}

QString TCrvNFeDANFCeRelatorio::EnderecoConsumidor(const TNFe& n)
{
    const TEnderDest& e = n.Dest.EnderDest;
    QStringList partes;
    // Blank parts are skipped, so a missing complement leaves no double space: "Rua A", "10", "",
    // "Centro" gives "Rua A 10 Centro".
    for (const QString& p : {e.xLgr, e.nro, e.xCpl, e.xBairro, e.xMun})
        if (!p.trimmed().isEmpty())
            partes << p.trimmed();
    return partes.join(QLatin1Char(' '));
}

QString TCrvNFeDANFCeRelatorio::Observacoes(const TNFe& n) const
{
    QStringList linhas;
    if (ImprimeInfContr)
        for (int i = 0; i < n.InfAdic.obsCont.Count(); ++i)
            linhas << n.InfAdic.obsCont[i].xCampo + QStringLiteral(": ") + n.InfAdic.obsCont[i].xTexto;
    if (!n.InfAdic.infCpl.trimmed().isEmpty())
        linhas << n.InfAdic.infCpl;
    // The street decides whether the delivery block is printed; without it the recipient's name is
    // left out as well.
    if (!n.Entrega.xLgr.trimmed().isEmpty()) {
        linhas << QStringLiteral("INFORMAÇÕES SOBRE A ENTREGA");
        if (!n.Entrega.xNome.trimmed().isEmpty())
            linhas << n.Entrega.xNome.trimmed();
        QStringList end;
        for (const QString& p : {n.Entrega.xLgr, n.Entrega.nro, n.Entrega.xCpl, n.Entrega.xBairro, n.Entrega.xMun})
            if (!p.trimmed().isEmpty())
                end << p.trimmed();
        if (!end.isEmpty())
            linhas << end.join(QLatin1Char(' '));
    }
    QString r = linhas.join(QLatin1Char('\n'));
    // Replaced after the join, so the configured break mark works in each of the collected texts.
    return r.replace(CaractereQuebraDeLinha(), QStringLiteral("\n"));
}

QString TCrvNFeDANFCeRelatorio::TextoTributos(const TNFe& n) const
{
    if (ImprimeTributos == trbNenhum)
        return {};
    // Split amounts are shown only when asked for and when their sum is above zero: 3,00 + 2,00 +
    // 0,00 gives a total of 5,00. Otherwise the note's own vTotTrib is used, and if that is zero
    // too the empty result makes Bloco hide the band.
    const Currency soma = vTribFed + vTribEst + vTribMun;
    if (ImprimeTributos == trbSeparadamente && soma > Currency())
        return QStringLiteral("Tributos Incidentes Lei Federal 12.741/12 - Total R$ %1 Federal R$ %2 Estadual R$ %3 Municipal R$ %4")
            .arg(Moeda(soma), Moeda(vTribFed), Moeda(vTribEst), Moeda(vTribMun));
    if (n.Total.ICMSTot.vTotTrib > Currency())
        return QStringLiteral("Tributos Totais Incidentes(Lei Federal 12.741/12): R$ %1").arg(Moeda(n.Total.ICMSTot.vTotTrib));
    return {};
}

// ---------------------------------------------------------------- roll report form

namespace {

const QString kCredito = QStringLiteral("Caravo - relatórios fiscais");

// Bands of one line or block each: the roll is text stacked down the page.
class TFormularioBobina
{
public:
    // Only references to the configuration and the note are kept, so both must outlive the form.
    TFormularioBobina(TCrvNFeDANFCeFortes& c, TNFe& n, bool resumido) : c(c), n(n), resumido(resumido) {}

    TRLReport rlVenda;
    TRLReport rlCancelamento;
    TRLPDFFilter filtro;

    void Configurar(TRLReport& r)
    {
        // Has to run before the first band is created: it ends by setting largura, from which
        // bands and controls take their width, and that usable width depends on the paper and
        // margins set here.
        r.PageSetup.PaperWidth = TCrvNFeDANFCeFortes::LarguraPapelMm(c.LarguraBobina, DpiTelaRelatorio());
        r.PageSetup.PaperHeight = 400;
        r.PageSetup.UnlimitedHeight = c.FormularioContinuo;
        TDFeReportFortes::AjustarMargem(r, c);
        r.Font.Name = QStringLiteral("Arial");
        // Px(9) is 9 * 0.75 = 6.75 points.
        r.Font.Size = Px(9);
        largura = r.LarguraUtil();
    }

    TRLBand* Banda(TRLCustomSite* pai, TRLBandType tipo = btDetail)
    {
        auto* b = new TRLBand(pai, tipo);
        b->Width = largura;
        // Bands of fixed content get their height from the caller; Bloco leaves it at 0 and relies
        // on its memo.
        b->Height = 0;
        return b;
    }

    // A band holding one wrapped memo.
    TRLMemo* Bloco(TRLCustomSite* pai, const QString& texto, TRLAlignment a = taCenter, double px = 9, bool negrito = false)
    {
        // An empty text hides the band, so callers can pass optional texts without testing them.
        // The memo is returned to let the caller change colour, wrapping or font size afterwards.
        TRLBand* b = Banda(pai);
        auto* m = new TRLMemo(b);
        m->SetBounds(0, 0, largura, 1);
        m->SetLines(texto);
        m->Alignment = a;
        m->Font.Size = Px(px);
        m->Font.Bold = negrito;
        b->Visible = !texto.isEmpty();
        return m;
    }

    void Regua(TRLCustomSite* pai)
    {
        TRLBand* b = Banda(pai);
        b->Height = 5;
        auto* d = new TRLDraw(b);
        d->SetBounds(0, 0, largura, 5);
        d->PenStyle = Qt::DashLine;
    }

    // Label and value on one line (value right-aligned).
    TRLBand* Par(TRLCustomSite* pai, const QString& rotulo, const QString& valor, bool negrito = false, const TRLFont* fonte = nullptr)
    {
        // The label is created before the value, and Itens and Totais find them again as
        // Controles()[0] and [1]; that order must be kept. The two areas overlap on purpose of
        // space: at width 300 the label spans 0 to 200 and the value 100 to 300, right-aligned.
        TRLBand* b = Banda(pai);
        b->Height = 12;
        auto* l = new TRLLabel(b);
        l->SetBounds(0, 0, largura * 2 / 3, 12);
        l->Caption = rotulo;
        auto* v = new TRLLabel(b);
        v->SetBounds(largura / 3, 0, largura - largura / 3, 12);
        v->Caption = valor;
        v->Alignment = taRightJustify;
        for (TRLLabel* x : {l, v}) {
            if (fonte)
                x->Font = *fonte;
            else
                x->Font.Size = Px(9);
            // Set after the font copy, which would otherwise overwrite the bold flag.
            x->Font.Bold = negrito;
        }
        return b;
    }

    void Cabecalho(TRLReport& r, bool cancelamento)
    {
        const TEmit& e = n.Emit;
        auto* logoBand = Banda(&r, btTitle);
        auto* logo = new TRLImage(logoBand);
        // The band is created in any case; without a usable logo it is hidden with height 0 and
        // takes no paper.
        const bool temLogo = TDFeReportFortes::CarregarLogo(*logo, c.Logo);
        logo->Scaled = true;
        logo->Center = !c.ImprimeLogoLateral;
        // At the side the logo starts at 0; otherwise it is centred, for example (300 - 100) / 2 =
        // 100 for a logo 100 wide.
        logo->SetBounds(c.ImprimeLogoLateral ? 0 : (largura - c.TamanhoLogoWidth) / 2, 0, c.TamanhoLogoWidth, c.TamanhoLogoHeight);
        if (c.ExpandeLogoMarca)
            logo->Stretch = false;
        logoBand->Height = temLogo ? c.TamanhoLogoHeight + 2 : 0;
        logoBand->Visible = temLogo;
        // Texts move to the left only when a side logo was really loaded; the setting alone keeps
        // them centred.
        const TRLAlignment a = c.ImprimeLogoLateral && temLogo ? taLeftJustify : taCenter;

        const TenderEmit& en = e.EnderEmit;
        // Each part brings its own separator and is skipped when blank, so the street is the only
        // one joined without a test.
        QString endereco = en.xLgr.trimmed();
        if (!en.nro.trimmed().isEmpty())
            endereco += QStringLiteral(", ") + en.nro.trimmed();
        if (!en.xCpl.trimmed().isEmpty())
            endereco += QLatin1Char(' ') + en.xCpl.trimmed();
        if (!en.xBairro.trimmed().isEmpty())
            endereco += QLatin1Char(' ') + en.xBairro.trimmed();
        if (!en.xMun.trimmed().isEmpty())
            endereco += QStringLiteral(" - ") + en.xMun.trimmed();
        if (!en.UF.trimmed().isEmpty())
            endereco += QStringLiteral(" - ") + en.UF.trimmed();
        // The CEP is held as a number and has lost its leading zeros: 1310100 is padded to
        // 01310100 before formatting.
        if (en.CEP > 0)
            endereco += QLatin1Char(' ') + FormatarCEP(QStringLiteral("%1").arg(en.CEP, 8, 10, QLatin1Char('0')));
        if (!en.fone.trimmed().isEmpty())
            endereco += QStringLiteral(" Fone: ") + FormatarFone(en.fone);
        if (!e.IE.trimmed().isEmpty())
            endereco += QStringLiteral(" I.E.: ") + FormatarIE(e.IE, en.UF);

        // The cancelled slip has a shorter header and returns here; MontarCancelamento prints its
        // own titles and environment notices.
        if (cancelamento) {
            Bloco(&r, e.xNome, a, 9, true);
            QString linha = QStringLiteral("CNPJ:") + e.CNPJCPF;
            if (!e.IE.isEmpty())
                linha += QStringLiteral(" IE:") + e.IE;
            if (!e.IM.isEmpty())
                linha += QStringLiteral(" IM:") + e.IM;
            Bloco(&r, linha, a);
            Bloco(&r, endereco, a, 8);
            Regua(&r);
            return;
        }
        if (c.ImprimeNomeFantasia)
            Bloco(&r, e.xFant, a, 12, true);
        Bloco(&r, QStringLiteral("CNPJ: ") + FormatarCNPJ(e.CNPJCPF) + QLatin1Char(' ') + e.xNome, a);
        Bloco(&r, endereco, a, 8);
        Bloco(&r, QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA"), taCenter, 7, true);
        QStringList msg;
        // Both notices may appear together. The contingency one goes away once the note has an
        // authorization protocol, and with neither the joined text is empty and the band hidden.
        if (n.Ide.tpAmb == taHomologacao)
            msg << QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO") << QStringLiteral("SEM VALOR FISCAL");
        if (n.Ide.tpEmis != teNormal && n.procNFe.nProt.isEmpty())
            msg << QStringLiteral("EMITIDA EM CONTINGÊNCIA") << QStringLiteral("Pendente de Autorização");
        Bloco(&r, msg.join(QLatin1Char('\n')), taCenter, 9, true);
        // The headings belong to the item list, which Itens leaves out of a summary. The font
        // built here repeats the size and weight given to Bloco, since the blanks are measured
        // with it.
        if (!resumido) {
            TRLFont f;
            f.Size = Px(9);
            f.Bold = true;
            Bloco(&r, TDFeReportFortes::EspacejarTextoGrafico(QStringLiteral("#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total"), largura - 10, f),
                  taRightJustify, 9, true);
        }
    }

    void Itens(TRLReport& r)
    {
        if (resumido)
            return;
        // The controls are created once; for each item the report calls OnDataRecord, which
        // refills them. A value left unset there would still show the previous item.
        auto* sub = new TRLSubDetail(&r);
        sub->RecordCount = n.Det.Count();
        // item band: first line(s) and the second line with the total at the right
        TRLBand* b = Banda(sub);
        auto* linha1 = new TRLMemo(b);
        linha1->SetBounds(0, 0, largura, 1);
        linha1->Font = c.FonteLinhaItem;
        auto* total = new TRLLabel(b);
        total->Font = c.FonteLinhaItem;
        total->Alignment = taRightJustify;
        // Room for the total is reserved by measuring a sample amount in the item font, rounded
        // up. The second line gets the rest of the width.
        const int larguraTotal = int(std::ceil(LarguraTextoRelatorio(QStringLiteral("999.999,99"), c.FonteLinhaItem)));
        auto* linha2 = new TRLMemo(b);
        linha2->Font = c.FonteLinhaItem;
        auto* desconto = Par(sub, QStringLiteral("Desconto"), QString(), false, &c.FonteLinhaItem);
        auto* descontoLiq = Par(sub, QStringLiteral("Valor Líquido"), QString(), false, &c.FonteLinhaItem);
        auto* frete = Par(sub, QStringLiteral("Frete"), QString());
        auto* freteLiq = Par(sub, QStringLiteral("Valor Líquido"), QString());
        auto* acrescimo = Par(sub, QStringLiteral("Acréscimo"), QString(), false, &c.FonteLinhaItem);
        auto* acrescimoLiq = Par(sub, QStringLiteral("Valor Líquido"), QString(), false, &c.FonteLinhaItem);
        // Index 1 is the value label, following the creation order in Par.
        const auto valor = [](TRLBand* banda) { return static_cast<TRLLabel*>(banda->Controles()[1]); };
        // The callback keeps this and copies of the control pointers, so the form must stay alive
        // until the report has been output.
        sub->OnDataRecord = [=, this](TRLSubDetail&, int i) {
            const TDetCollectionItem& d = n.Det[i];
            const TProd& p = d.Prod;
            // An item without its own number takes its position: index 2 prints as 003.
            const QString numero = QStringLiteral("%1").arg(p.nItem > 0 ? p.nItem : i + 1, 3, 10, QLatin1Char('0'));
            const QString codigo = c.ManterCodigo(p.cEAN, p.cProd);
            const QString qtd = c.FormatarQuantidade(p.qCom.ToDouble(), false);
            const QString unit = c.FormatarValorUnitario(p.vUnCom);
            const QString vtotal = Moeda(p.vProd);
            QString descricao = p.xProd.trimmed();
            const int larguraLinha2 = largura - larguraTotal;
            linha2->SetBounds(0, 0, larguraLinha2, 1);
            total->SetBounds(larguraLinha2, 0, larguraTotal, 12);
            total->Caption = vtotal;
            // On a single line, number, code, quantity and prices are kept whole and the
            // description is cut to the width they leave.
            if (c.ImprimeEmUmaLinha()) {
                const QString resto = QLatin1Char(' ') + qtd + QLatin1Char(' ') + p.uCom + QStringLiteral(" X ") + unit + QLatin1Char(' ') + vtotal;
                const QString inicio = numero + QLatin1Char(' ') + codigo + QLatin1Char(' ');
                linha1->SetLines(inicio + Ajustar(descricao, largura - int(LarguraTextoRelatorio(inicio + resto, c.FonteLinhaItem))) + resto);
                linha2->Visible = total->Visible = false;
            } else {
                // In two-line mode the description is shortened to fit beside number and code.
                // Otherwise it stays whole, gains the item's additional information and may wrap.
                if (c.ImprimeEmDuasLinhas())
                    descricao = Ajustar(descricao, largura - int(LarguraTextoRelatorio(numero + QLatin1Char(' ') + codigo + QLatin1Char(' '), c.FonteLinhaItem)));
                else
                    descricao += c.ManterinfAdProd(n, i);
                linha1->SetLines(numero + QLatin1Char(' ') + codigo + QLatin1Char(' ') + descricao);
                linha2->SetLines(TDFeReportFortes::EspacejarTextoGrafico(
                    QStringLiteral("| ") + qtd + QLatin1Char('|') + p.uCom + QStringLiteral(" X ") + unit + QLatin1Char('|'), larguraLinha2 - 10,
                    c.FonteLinhaItem));
                linha2->Visible = total->Visible = true;
                // Placed by the printed height of the first memo, so this has to come after its
                // text is set; a wrapped description pushes the second line down.
                linha2->Top = total->Top = int(std::ceil(linha1->AlturaImpressa()));
            }
            // The net value appears once, after the last adjustment the item has. With product
            // 100,00, discount 10,00, freight 5,00 and surcharge 2,00, the rows are -10,00, +5,00,
            // +2,00 and net 97,00. With the discount alone the net of 90,00 follows it directly.
            const Currency desc = c.CalcularValorDescontoItem(n, i);
            const Currency fr = p.vFrete;
            const Currency acr = p.vSeg + p.vOutro;
            const bool mostrar = c.ImprimeDescAcrescItem;
            desconto->Visible = mostrar && desc > Currency();
            valor(desconto)->Caption = QLatin1Char('-') + Moeda(desc);
            descontoLiq->Visible = desconto->Visible && fr == Currency() && acr == Currency();
            valor(descontoLiq)->Caption = Moeda(p.vProd - desc);
            frete->Visible = mostrar && fr > Currency();
            valor(frete)->Caption = QLatin1Char('+') + Moeda(fr);
            freteLiq->Visible = frete->Visible && acr == Currency();
            valor(freteLiq)->Caption = Moeda(p.vProd - desc + fr);
            acrescimo->Visible = mostrar && acr > Currency();
            valor(acrescimo)->Caption = QLatin1Char('+') + Moeda(acr);
            acrescimoLiq->Visible = acrescimo->Visible;
            valor(acrescimoLiq)->Caption = Moeda(p.vProd - desc + fr + acr);
        };
        TRLBand* fim = Banda(sub, btSummary);
        fim->Height = 2;
    }

    QString Ajustar(const QString& texto, int larguraPx) const
    {
        // Only the first line of the text is used. Characters are dropped from the end until it
        // fits, and a width of zero or less leaves an empty text.
        QString t = texto.section(QLatin1Char('\n'), 0, 0);
        while (!t.isEmpty() && LarguraTextoRelatorio(t, c.FonteLinhaItem) > larguraPx)
            t.chop(1);
        return t;
    }

    void Totais(TRLReport& r)
    {
        const TICMSTot& t = n.Total.ICMSTot;
        Par(&r, QStringLiteral("QTD. TOTAL DE ITENS"), QStringLiteral("%1").arg(n.Det.Count(), 3, 10, QLatin1Char('0')), true);
        // Products and services are added up, as the note keeps the service total apart in
        // ISSQNtot.
        Par(&r, QStringLiteral("VALOR TOTAL R$"), Moeda(t.vProd + n.Total.ISSQNtot.vServ), true);
        // Optional rows here and below are created regardless and then hidden when their amount is
        // not above zero.
        const Currency descontos = c.CalcularValorDescontoTotal(n);
        Par(&r, QStringLiteral("Descontos R$"), QLatin1Char('-') + Moeda(descontos))->Visible = descontos > Currency();
        Par(&r, QStringLiteral("Frete R$"), QLatin1Char('+') + Moeda(t.vFrete))->Visible = t.vFrete > Currency();
        const Currency acr = t.vSeg + t.vOutro;
        Par(&r, QStringLiteral("Acréscimos R$"), QLatin1Char('+') + Moeda(acr))->Visible = acr > Currency();
        // Printed only when freight, surcharge or discount is present; without them the total
        // above already tells what is due.
        Par(&r, QStringLiteral("VALOR A PAGAR R$"), Moeda(t.vNF), true)->Visible =
            (t.vFrete + acr) > Currency() || t.vDesc > Currency();
        Par(&r, QStringLiteral("FORMA DE PAGAMENTO"), QStringLiteral("Valor Pago"), true);
        // One row serves all payments: its two labels are refilled for each entry of n.pag.
        auto* sub = new TRLSubDetail(&r);
        sub->RecordCount = n.pag.Count();
        TRLBand* b = Par(sub, QString(), QString());
        auto* desc = static_cast<TRLLabel*>(b->Controles()[0]);
        auto* val = static_cast<TRLLabel*>(b->Controles()[1]);
        sub->OnDataRecord = [=, this](TRLSubDetail&, int i) {
            desc->Caption = c.ManterDescricaoPagamentos(n.pag[i]);
            val->Caption = Moeda(n.pag[i].vPag);
        };
        // The change recorded in the note wins; the configured vTroco is used only when the note
        // has none.
        const Currency troco = n.pag.vTroco > Currency() ? n.pag.vTroco : c.vTroco;
        Par(&r, QStringLiteral("Troco R$"), Moeda(troco))->Visible = troco > Currency();
    }

    void ConsultaChave(TRLReport& r)
    {
        Bloco(&r, QStringLiteral("Consulte pela Chave de Acesso em"), taCenter, 9, true);
        // Starts at 13 pixels (9.75 points) with wrapping off, so that a long address is made
        // smaller and stays on one line.
        TRLMemo* url = Bloco(&r, c.EnderecoConsulta(n), taCenter, 13);
        url->WordWrap = false;
        url->AutoSize = true;
        TDFeReportFortes::DiminuirFonteSeNecessario(*url, 5);
        // Only a normal emission without a status counts as not sent. A contingency note has no
        // status yet either, but still prints its access key.
        const bool naoEnviada = n.Ide.tpEmis == teNormal && n.procNFe.cStat <= 0;
        TRLMemo* chave = Bloco(&r, naoEnviada ? QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ") : FormatarChaveAcesso(Digitos(n)), taCenter, 9,
                               naoEnviada);
        if (naoEnviada)
            chave->Font.Color = Qt::red;
    }

    QStringList LinhasConsumidor() const
    {
        QStringList l;
        // This entry is present even for an unidentified consumer, so ConsumidorEQRCode may call
        // first() on the list.
        l << TCrvNFeDANFCeRelatorio::Consumidor(n, QStringLiteral("CONSUMIDOR "));
        const bool identificado = !n.Dest.CNPJCPF.trimmed().isEmpty() || !n.Dest.idEstrangeiro.trimmed().isEmpty();
        // A name without a document or foreign identity is not printed.
        if (identificado && !n.Dest.xNome.trimmed().isEmpty())
            l << n.Dest.xNome.trimmed();
        const QString end = TCrvNFeDANFCeRelatorio::EnderecoConsumidor(n);
        if (!end.isEmpty())
            l << end;
        return l;
    }

    QString Via() const
    {
        // The copy is named only while there is no protocol; an authorized note gets an empty
        // text. The leading blank separates it from the date in front.
        return n.procNFe.nProt.isEmpty() ? QStringLiteral(" Via ") + (c.ViaConsumidor ? QStringLiteral("Consumidor") : QStringLiteral("Empresa"))
                                         : QString();
    }

    QStringList LinhasProtocolo() const
    {
        QStringList l;
        if (!n.procNFe.nProt.isEmpty())
            l << QStringLiteral("Protocolo de Autorização: ") + n.procNFe.nProt;
        // The date needs the protocol as well, so a receipt time alone prints nothing.
        if (!n.procNFe.nProt.isEmpty() && n.procNFe.dhRecbto != 0)
            l << QStringLiteral("Data de Autorização ") + DataHora(n.procNFe.dhRecbto);
        return l;
    }

    QStringList LinhasContingencia() const
    {
        // Same test as in Cabecalho; the two should change together or header and consumer part
        // will disagree.
        if (n.Ide.tpEmis != teNormal && n.procNFe.nProt.isEmpty())
            return {QStringLiteral("EMITIDA EM CONTINGÊNCIA"), QStringLiteral("Pendente de Autorização")};
        return {};
    }

    QStringList LinhasMensagemFiscal() const
    {
        QStringList l;
        if (n.Ide.tpAmb == taHomologacao)
            l << QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO") << QStringLiteral("SEM VALOR FISCAL");
        if (!n.procNFe.xMsg.trimmed().isEmpty())
            l << n.procNFe.xMsg;
        return l;
    }

    void ConsumidorEQRCode(TRLReport& r)
    {
        const QString identificacao = QStringLiteral("NFC-e nº ") + c.NumeroNF(n) + QStringLiteral(" Série ") +
                                      QStringLiteral("%1").arg(n.Ide.serie, 3, 10, QLatin1Char('0')) + QLatin1Char(' ') +
                                      DataHora(n.Ide.dEmi) + Via();
        // Without the side layout, each group of texts is a band of its own and the QR code
        // follows below. The side layout skips these bands and gathers the same texts in one memo
        // further down.
        if (!c.ImprimeQRCodeLateral) {
            const QStringList cons = LinhasConsumidor();
            Bloco(&r, cons.first(), taCenter, 9, true);
            Bloco(&r, cons.mid(1).join(QLatin1Char('\n')));
            Bloco(&r, identificacao, taCenter, 9, true);
            Bloco(&r, LinhasProtocolo().join(QLatin1Char('\n')));
            Bloco(&r, LinhasContingencia().join(QLatin1Char('\n')), taCenter, 9, true);
        }
        // The cancelled mark is a full-width band in both layouts, above the QR code.
        if (c.Cancelada)
            Bloco(&r, QStringLiteral("NFC-e CANCELADA"), taCenter, 9, true);
        if (!c.ImprimeQRCodeLateral)
            Bloco(&r, LinhasMensagemFiscal().join(QLatin1Char('\n')));
        // This can raise when the note has no stored code and no component is set. Bands are built
        // before any output starts, so nothing has been printed by then.
        const QString qr = c.TextoQRCode(n);
        if (!c.ImprimeQRCodeLateral) {
            TRLBand* b = Banda(&r);
            b->Height = 137;
            auto* code = new TRLBarcode(b);
            code->BarcodeType = bcQRCode;
            code->SetBounds(0, 0, largura, 137);
            code->Caption = qr;
            return;
        }
        // lateral: the QR on the left, the texts on the right
        TRLBand* b = Banda(&r);
        // The code takes 120 and the memo starts at 124, leaving a gap of 4; with a width of 302
        // the texts get 178.
        b->Height = 120;
        auto* code = new TRLBarcode(b);
        code->BarcodeType = bcQRCode;
        code->SetBounds(0, 0, 120, 120);
        code->Caption = qr;
        QStringList textos = LinhasConsumidor();
        // Breaks are put inside the entry so that series, date and copy fall on their own lines in
        // the narrow column.
        textos << QStringLiteral("NFC-e nº ") + c.NumeroNF(n) + QStringLiteral(" \nSérie ") +
                      QStringLiteral("%1").arg(n.Ide.serie, 3, 10, QLatin1Char('0')) + QStringLiteral(" \n") + DataHora(n.Ide.dEmi) +
                      (Via().isEmpty() ? QString() : QLatin1Char('\n') + Via());
        textos << LinhasProtocolo() << LinhasContingencia() << LinhasMensagemFiscal();
        auto* m = new TRLMemo(b);
        m->SetBounds(124, 0, largura - 124, 1);
        m->Font.Size = Px(8);
        m->SetLines(textos.join(QLatin1Char('\n')));
    }

    void Rodape(TRLReport& r)
    {
        Bloco(&r, c.Observacoes(n), taLeftJustify, 8);
        Bloco(&r, c.TextoTributos(n), taCenter, 8);
        // The trailing blanks are part of the right-aligned credit line; the cancelled slip prints
        // it without them.
        TRLMemo* sistema = Bloco(&r, (c.Sistema.isEmpty() ? kCredito : c.Sistema) + QString(8, QLatin1Char(' ')), taRightJustify, 7, true);
        sistema->Font.Italic = true;
        TRLBand* fim = Banda(&r);
        // An empty band whose height leaves the configured space after the last line.
        fim->Height = c.EspacoFinal;
    }

    void MontarVenda()
    {
        // Configurar must come first because the other steps use its width; the rest follow in the
        // order they appear on paper.
        Configurar(rlVenda);
        Cabecalho(rlVenda, false);
        Itens(rlVenda);
        Totais(rlVenda);
        ConsultaChave(rlVenda);
        ConsumidorEQRCode(rlVenda);
        Rodape(rlVenda);
    }

    void MontarCancelamento()
    {
        TRLReport& r = rlCancelamento;
        // Shares the building blocks of the sale slip but prints no items, totals or payments.
        Configurar(r);
        Cabecalho(r, true);
        Bloco(&r, QStringLiteral("DANFE NFC-e - Documento Auxiliar"));
        Bloco(&r, QStringLiteral("da Nota Fiscal Eletrônica para Consumidor Final"));
        Bloco(&r, QStringLiteral("DOCUMENTO CANCELADO"), taCenter, 11, true);
        if (!resumido)
            Regua(&r);
        if (!n.InfAdic.infCpl.trimmed().isEmpty()) {
            Regua(&r);
            Bloco(&r, QStringLiteral("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"), taCenter, 9, true);
            // Works on a copy, as replace() changes the string in place and the note itself must
            // stay as it is.
            QString inf = n.InfAdic.infCpl;
            Bloco(&r, inf.replace(c.CaractereQuebraDeLinha(), QStringLiteral("\n")), taLeftJustify);
        }
        Regua(&r);
        Bloco(&r, QStringLiteral("CONSUMIDOR"), taCenter, 9, true);
        QString cons = TCrvNFeDANFCeRelatorio::Consumidor(n, QStringLiteral("CONSUMIDOR "));
        // Recognises the foreign consumer by the start of the text Consumidor returned, and
        // rewrites it with another label. The name is then appended unless the consumer is
        // unidentified.
        if (cons.startsWith(QLatin1String("CONSUMIDOR Id.")))
            cons = QStringLiteral("CONSUMIDOR ID Estrangeiro: ") + n.Dest.idEstrangeiro;
        if (cons != QLatin1String("CONSUMIDOR NÃO IDENTIFICADO"))
            cons += QLatin1Char(' ') + n.Dest.xNome;
        Bloco(&r, cons);
        Bloco(&r, TCrvNFeDANFCeRelatorio::EnderecoConsumidor(n));
        Regua(&r);
        // One notice at most: the test environment takes precedence over contingency. Unlike in
        // Cabecalho, an existing protocol does not remove the contingency notice.
        if (n.Ide.tpAmb == taHomologacao)
            Bloco(&r, QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"), taCenter, 9, true);
        else if (n.Ide.tpEmis != teNormal)
            Bloco(&r, QStringLiteral("EMITIDA EM CONTINGÊNCIA"), taCenter, 9, true);
        Bloco(&r, QStringLiteral("Número ") + c.NumeroNF(n) + QStringLiteral(" - Série ") +
                      QStringLiteral("%1").arg(n.Ide.serie, 3, 10, QLatin1Char('0')));
        Bloco(&r, QStringLiteral("Emissão ") + DataHora(n.Ide.dEmi) + QStringLiteral(" - Via ") +
                      (c.ViaConsumidor ? QStringLiteral("Consumidor") : QStringLiteral("Estabelecimento")));
        Regua(&r);
        TRLMemo* url = Bloco(&r, QStringLiteral("Consulte pela Chave de Acesso em ") + c.EnderecoConsulta(n));
        url->WordWrap = false;
        TDFeReportFortes::DiminuirFonteSeNecessario(*url, 5);
        Bloco(&r, QStringLiteral("CHAVE DE ACESSO"), taCenter, 9, true);
        // Here the status alone decides, whatever the emission type, so a contingency note without
        // status shows the "not sent" text in red instead of its key.
        TRLMemo* chave = Bloco(&r, n.procNFe.cStat == 0 ? QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ") : FormatarChaveAcesso(Digitos(n)));
        if (n.procNFe.cStat == 0)
            chave->Font.Color = Qt::red;
        if (c.Cancelada)
            Bloco(&r, QStringLiteral("NFC-e CANCELADA"), taCenter, 9, true);
        Bloco(&r, n.procNFe.xMsg);
        Regua(&r);
        Bloco(&r, QStringLiteral("Consulta via leitor de QR Code"));
        TRLBand* b = Banda(&r);
        b->Height = 137;
        auto* code = new TRLBarcode(b);
        code->BarcodeType = bcQRCode;
        code->SetBounds(0, 0, largura, 137);
        // As on the sale slip, the note's stored QR text is preferred over one made by the
        // component.
        code->Caption = c.TextoQRCode(n);
        Bloco(&r, QStringLiteral("Protocolo de Autorização: ") + n.procNFe.nProt + QLatin1Char(' ') + DataHora(n.procNFe.dhRecbto),
              taCenter, 8, true);
        TRLMemo* sistema = Bloco(&r, c.Sistema.isEmpty() ? kCredito : c.Sistema, taRightJustify, 7, true);
        sistema->Font.Italic = true;
        TRLBand* fim = Banda(&r);
        fim->Height = c.EspacoFinal;
    }

private:
    QString Moeda(Currency v) const { return c.Moeda(v); }

    TCrvNFeDANFCeFortes& c;
    TNFe& n;
    bool resumido;
    int largura = 302;
};

} // namespace

TCrvNFeDANFCeFortes::TCrvNFeDANFCeFortes()
{
    // A fixed-width face gives each character the same width, which suits columns spaced out with
    // blanks.
    FonteLinhaItem.Name = QStringLiteral("Lucida Console");
    FonteLinhaItem.Size = 7;
}

int TCrvNFeDANFCeFortes::LarguraPapelMm(int larguraBobina, int dpi)
{
    // Pixels divided by pixels per millimetre: 302 at 96 dpi is 302 / 3.78 = 79.9, rounded to 80
    // mm. The resolution must not be zero.
    return int(std::lround(larguraBobina / (dpi / 25.4)));
}

void TCrvNFeDANFCeFortes::ExecutarRelatorio(TNFe& n, bool cancelado, bool resumido, bool pdf, QIODevice* stream, const QString& arquivo)
{
    // Switching items off has the same effect as asking for the summary. The form is local and
    // owns both reports and the filter, so all output has to finish before this method returns.
    TFormularioBobina f(*this, n, resumido || !ImprimeItens);
    TRLReport& r = cancelado ? f.rlCancelamento : f.rlVenda;
    if (cancelado)
        f.MontarCancelamento();
    else
        f.MontarVenda();
    // Scales the controls already in the report, so it must follow the assembly above. A
    // NovaEscala of 120 on a 96 dpi screen gives a factor of 1.25.
    if (AlterarEscalaPadrao && NovaEscala > 0 && NovaEscala != DpiTelaRelatorio())
        for (TRLControl* ctl : r.Controles())
            ctl->Escalar(double(NovaEscala) / DpiTelaRelatorio());
    TDFeReportFortes::AjustarReport(r, *this);
    // The title falls back to the key's digits with "-nfe.xml", or "-cancelado-nfe.xml" for a
    // cancelled slip, and is reused as the PDF's title.
    r.Title = !NomeDocumento().isEmpty() ? NomeDocumento()
                                         : Digitos(n) + (cancelado ? QStringLiteral("-cancelado") : QString()) + QStringLiteral("-nfe.xml");
    f.filtro.DocumentInfo.Creator = QStringLiteral("Caravo - relatórios fiscais");
    f.filtro.DocumentInfo.Title = r.Title;
    // For printer and preview the stream and file arguments are not looked at; for PDF a stream
    // takes precedence over a file name.
    if (!pdf) {
        TDFeReportFortes::ImprimirOuVisualizar(r, *this, f.filtro);
        return;
    }
    if (stream) {
        TDFeReportFortes::AjustarFiltroStream(f.filtro, *this);
        f.filtro.FilterPages(r, *stream);
        return;
    }
    TDFeReportFortes::AjustarFiltroPDF(f.filtro, *this, arquivo);
    f.filtro.FilterPages(r);
}

// In these four a null note means the component's first one, not all of them.
void TCrvNFeDANFCeFortes::ImprimirDANFE(TNFe* NFE) { ExecutarRelatorio(DefinirNFe(NFE), false, false, false, nullptr, {}); }
void TCrvNFeDANFCeFortes::ImprimirDANFEResumido(TNFe* NFE) { ExecutarRelatorio(DefinirNFe(NFE), false, true, false, nullptr, {}); }
void TCrvNFeDANFCeFortes::ImprimirDANFECancelado(TNFe* NFE) { ExecutarRelatorio(DefinirNFe(NFE), true, false, false, nullptr, {}); }
// An event prints the same slip as a cancelled note.
void TCrvNFeDANFCeFortes::ImprimirEVENTO(TNFe* NFE) { ExecutarRelatorio(DefinirNFe(NFE), true, false, false, nullptr, {}); }

void TCrvNFeDANFCeFortes::ImprimirDANFEPDF(TNFe* NFE)
{
    // The file variants go through ExportarPDF, so a null note exports the whole set, one file
    // each. The callback's stream argument is unused, which makes ExecutarRelatorio write to the
    // named file.
    ExportarPDF(NFE, [this](TNFe& n, QIODevice*, const QString& a) { ExecutarRelatorio(n, false, false, true, nullptr, a); });
}

void TCrvNFeDANFCeFortes::ImprimirDANFEResumidoPDF(TNFe* NFE)
{
    ExportarPDF(NFE, [this](TNFe& n, QIODevice*, const QString& a) { ExecutarRelatorio(n, false, true, true, nullptr, a); });
}

void TCrvNFeDANFCeFortes::ImprimirEVENTOPDF(TNFe* NFE)
{
    ExportarPDF(NFE, [this](TNFe& n, QIODevice*, const QString& a) { ExecutarRelatorio(n, true, false, true, nullptr, a); });
}

void TCrvNFeDANFCeFortes::ImprimirDANFEPDF(QIODevice* AStream, TNFe* ANFe)
{
    // Checked before anything dereferences the pointer. The stream receives one document, so a
    // null ANFe selects only the first note, unlike the file variant.
    if (!AStream)
        throw ECrvNFeException(QStringLiteral("AStream precisa estar definido"));
    TDFeReportFortes::EsvaziarStream(*AStream);
    ExecutarRelatorio(DefinirNFe(ANFe), false, false, true, AStream, {});
}

void TCrvNFeDANFCeFortes::ImprimirDANFEResumidoPDF(QIODevice* AStream, TNFe* ANFe)
{
    if (!AStream)
        throw ECrvNFeException(QStringLiteral("AStream precisa estar definido"));
    // Emptied first so that the summary does not mix with bytes of an earlier document.
    TDFeReportFortes::EsvaziarStream(*AStream);
    ExecutarRelatorio(DefinirNFe(ANFe), false, true, true, AStream, {});
}

void TCrvNFeDANFCeFortes::ImprimirEVENTOPDF(QIODevice* AStream, TNFe* NFE)
{
    if (!AStream)
        throw ECrvNFeException(QStringLiteral("AStream precisa estar definido"));
    TDFeReportFortes::EsvaziarStream(*AStream);
    // Events use the cancelled layout here too, matching ImprimirEVENTO.
    ExecutarRelatorio(DefinirNFe(NFE), true, false, true, AStream, {});
}

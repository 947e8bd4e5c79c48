/*
 * Lays out a consumer invoice as bands on an A4 page and sends the result to the printer or
 * preview, to a PDF file or to a stream. Each print or export builds a fresh form on the stack,
 * fills it through Montar, rescales it if asked, then renders it. Fixed texts are set while the
 * bands are built; item rows, payment rows and the stub's visibility are set by callbacks during
 * rendering. Those callbacks read the form, the invoice and the component by pointer or reference,
 * so all three must outlive the rendering. Bands stack in creation order within their band type,
 * so the order of the section calls shapes the page.
 */
#include "CrvNFeDANFCeFortes.h"

#include "CrvDFeException.h"
#include "CrvUtil.h"
#include "CrvValidador.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"

#include <QBuffer>
#include <QFileDevice>
#include <QFileInfo>

namespace {

// A zero date counts as not set and gives an empty text, so an invoice without a receipt time
// prints no false date beside its protocol.
QString DataHoraA4(TDateTime d)
{
    return d == 0 ? QString() : DeTDateTime(d).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// Converts 96 dpi pixels to points (72 per inch), since font sizes here are thought of in pixels:
// 13 px becomes 9.75 pt.
double PxA4(double pixels) { return pixels * 0.75; }

// The A4 DANFCe: bands stacked down an A4 page, the stub on page 1 only.
class TFormularioA4
{
public:
    // The order matters: paper size first, then the margins from the component, and last the
    // usable width, which depends on both. Every band and column is measured from that width, so
    // nothing may be added before it is read.
    TFormularioA4(TCrvNFeDANFCeFortesA4& c, TNFe& n) : c(c), n(n)
    {
        rlReportA4.PageSetup.A4();
        TDFeReportFortes::AjustarMargem(rlReportA4, c);
        rlReportA4.Font.Size = PxA4(13);
        largura = rlReportA4.LarguraUtil();
    }

    TRLReport rlReportA4;
    TRLPDFFilter filtro;

    // Every band of the form is made here, so each one spans the full usable width. The default
    // height of 0 suits bands whose content decides the height.
    TRLBand* Banda(TRLCustomSite* pai, TRLBandType tipo = btDetail, int altura = 0)
    {
        auto* b = new TRLBand(pai, tipo);
        b->Width = largura;
        b->Height = altura;
        return b;
    }

    TRLMemo* Bloco(TRLCustomSite* pai, const QString& texto, TRLAlignment a = taLeftJustify, double px = 13, bool negrito = false,
                   TRLBandType tipo = btDetail)
    {
        // Band and memo start at heights 0 and 1, so the printed height has to come from the
        // report layer growing them to fit the text.
        TRLBand* b = Banda(pai, tipo);
        auto* m = new TRLMemo(b);
        m->SetBounds(2, 0, largura - 4, 1);
        m->SetLines(texto);
        m->Alignment = a;
        m->Font.Size = PxA4(px);
        m->Font.Bold = negrito;
        // Empty text hides the band, so callers can pass optional texts, such as the authority's
        // message or the consumer's address, without testing them first.
        b->Visible = !texto.isEmpty();
        return m;
    }

    // Label and value on one line; the value column starts at 60 % of the width.
    TRLBand* Par(TRLCustomSite* pai, const QString& rotulo, const QString& valor, bool negrito = false)
    {
        TRLBand* b = Banda(pai, btDetail, 18);
        // The label is created before the value, and Totais relies on that order when it fetches
        // the two controls by index 0 and 1.
        auto* l = new TRLLabel(b);
        // With a width of 700 the label covers 350 to 560 and the value 560 to 696, both
        // right-aligned, so amounts line up in one column near the right edge.
        l->SetBounds(largura / 2, 0, largura * 3 / 10, 18);
        l->Caption = rotulo;
        l->Alignment = taRightJustify;
        auto* v = new TRLLabel(b);
        v->SetBounds(largura * 8 / 10, 0, largura * 2 / 10 - 4, 18);
        v->Caption = valor;
        v->Alignment = taRightJustify;
        for (TRLLabel* x : {l, v}) {
            x->Font.Size = PxA4(13);
            x->Font.Bold = negrito;
        }
        return b;
    }

    QString R(Currency v) const
    {
        // The minus sign goes between the currency mark and the digits, so the amount is negated
        // before formatting to avoid a second sign.
        return v < Currency() ? QStringLiteral("R$ -") + c.Moeda(-v) : QStringLiteral("R$ ") + c.Moeda(v);
    }

    // The stub's bands are built even when it won't be shown; the page callback set at the end
    // decides their visibility.
    void Canhoto()
    {
        TRLReport& r = rlReportA4;
        // A recipient name that is blank or only spaces suppresses the stub and its dotted line on
        // every page.
        const bool mostra = !n.Dest.xNome.trimmed().isEmpty();
        TRLBand* b = Banda(&r, btHeader, 60);
        auto* moldura = new TRLPanel(b);
        moldura->SetBounds(0, 0, largura - 130, 60);
        moldura->Borders.SetAll(true);
        auto* recebemos = new TRLMemo(b);
        recebemos->SetBounds(4, 2, largura - 140, 12);
        recebemos->Font.Size = PxA4(10);
        QString texto = QStringLiteral("RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO");
        // Only the first mark is replaced, and by position, so a percent sign inside the issuer's
        // name stays plain text.
        texto.replace(texto.indexOf(QLatin1String("%s")), 2, n.Emit.xNome);
        recebemos->SetLines(texto);
        auto* resumo = new TRLLabel(b);
        resumo->SetBounds(4, 16, largura - 140, 12);
        resumo->Font.Size = PxA4(10);
        resumo->Caption = QStringLiteral("EMISSÃO: ") + DataDeTDateTime(n.Ide.dEmi).toString(QStringLiteral("dd/MM/yyyy")) +
                          QStringLiteral("  -  DEST. / REM.: ") + n.Dest.xNome + QStringLiteral("  -  VALOR TOTAL: R$ ") +
                          c.Moeda(n.Total.ICMSTot.vNF);
        // The two boxes sit side by side and end where the frame above them ends: at width 700 the
        // second runs from 150 for 420, to 570, which is 700 - 130. The number panel then starts
        // at 574, leaving a gap of 4.
        for (auto [x, w, t] : {std::tuple{0, 150, QStringLiteral("DATA DE RECEBIMENTO")},
                               std::tuple{150, largura - 280, QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR")}}) {
            auto* caixa = new TRLPanel(b);
            caixa->SetBounds(x, 30, w, 30);
            caixa->Borders.SetAll(true);
            auto* l = new TRLLabel(b);
            l->SetBounds(x + 3, 31, w - 6, 10);
            l->Font.Size = PxA4(9);
            l->Caption = t;
        }
        auto* nf = new TRLPanel(b);
        nf->SetBounds(largura - 126, 0, 126, 60);
        nf->Borders.SetAll(true);
        // The series is padded to three digits, so 1 prints as 001.
        const QString textos[3] = {QStringLiteral("NFC-e"), QStringLiteral("Nº ") + c.NumeroNF(n),
                                   QStringLiteral(" Série ") + QStringLiteral("%1").arg(n.Ide.serie, 3, 10, QLatin1Char('0'))};
        for (int i = 0; i < 3; ++i) {
            auto* l = new TRLLabel(b);
            // Tops of 4, 22 and 40 keep the last line, which ends at 56, inside the panel's 60.
            l->SetBounds(largura - 126, 4 + i * 18, 126, 16);
            l->Caption = textos[i];
            l->Alignment = taCenter;
            l->Font.Bold = i < 2;
            l->Font.Size = PxA4(13);
        }
        TRLBand* divisao = Banda(&r, btHeader, 14);
        auto* linha = new TRLDraw(divisao);
        linha->SetBounds(0, 0, largura, 14);
        linha->PenStyle = Qt::DotLine;
        // Runs at the start of each page, long after this method has returned, so the band
        // pointers and the flag are captured by value. Both bands are switched together; hiding
        // just one would leave a stray cut line or a stub without one.
        r.OnPageStarting = [b, divisao, mostra](TRLReport&, int pagina) {
            b->Visible = divisao->Visible = mostra && pagina == 1;
        };
    }

    void Empresa()
    {
        TRLReport& r = rlReportA4;
        const TEmit& e = n.Emit;
        TRLBand* b = Banda(&r, btTitle, 80);
        b->Borders.SetAll(true);
        auto* logo = new TRLImage(b);
        logo->SetBounds(4, 4, 90, 70);
        logo->Scaled = true;
        // The path is tested first, so no load is tried without a logo, and a load that fails
        // leaves the image hidden.
        logo->Visible = !c.Logo.isEmpty() && TDFeReportFortes::CarregarLogo(*logo, c.Logo);
        const TenderEmit& en = e.EnderEmit;
        // Builds one address line, where each part brings its own separator and an empty part is
        // skipped with it: street "Rua A", number "10", no complement and district "Centro" give
        // "Rua A, 10 - Centro".
        QString end = en.xLgr;
        if (!en.nro.isEmpty())
            end += QStringLiteral(", ") + en.nro;
        for (const QString& p : {en.xCpl, en.xBairro, en.xMun, en.UF})
            if (!p.isEmpty())
                end += QStringLiteral(" - ") + p;
        // The postal code is stored as a number and so loses leading zeros; padding to eight
        // digits restores them before formatting, 1001000 becoming 01001000. Zero means there is
        // none.
        if (en.CEP != 0)
            end += QStringLiteral(" - ") + FormatarCEP(QStringLiteral("%1").arg(en.CEP, 8, 10, QLatin1Char('0')));
        if (!en.fone.isEmpty())
            end += QStringLiteral(" - TEL: ") + FormatarFone(en.fone);
        QStringList linhas;
        if (c.ImprimeNomeFantasia)
            linhas << e.xFant;
        linhas << e.xNome << QStringLiteral("CNPJ: ") + FormatarCNPJ(e.CNPJCPF);
        if (!e.IM.isEmpty())
            linhas << QStringLiteral("Inscrição Municipal: ") + e.IM;
        if (!e.IE.isEmpty())
            linhas << QStringLiteral("Inscrição Estadual: ") + e.IE;
        linhas << end;
        auto* m = new TRLMemo(b);
        m->SetBounds(100, 4, largura - 104, 1);
        m->Font.Size = PxA4(12);
        m->SetLines(linhas.join(QLatin1Char('\n')));
        // These two notices are title bands like the issuer's box, so they follow it and stay
        // above the item table.
        Bloco(&r, QStringLiteral("DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"), taCenter, 13, true, btTitle);
        Bloco(&r, QStringLiteral("Não permite aproveitamento de crédito de ICMS"), taCenter, 11, false, btTitle);
    }

    // Builds the column headings once and a single row band that is refilled for each item.
    // Headings and cells share one placement helper, so they can't drift apart.
    void Itens()
    {
        TRLReport& r = rlReportA4;
        const bool da = c.ImprimeDescAcrescItem;
        // left edges on a 720-wide scale, the last entry the table's right edge; "Valor Total" is
        // the last column, so the optional ones take their room from the description
        const std::vector<int> xs = da ? std::vector<int>{0, 70, 330, 420, 500, 565, 640, 720}
                                       : std::vector<int>{0, 80, 460, 560, 640, 720};
        QStringList cab = {QStringLiteral("Produto"), QStringLiteral("Descrição do Produto"), QStringLiteral("Quantidade"),
                           QStringLiteral("Vlr.Unitário")};
        if (da)
            cab << QStringLiteral("Desconto") << QStringLiteral("Acrésc/Frete");
        cab << QStringLiteral("Valor Total");
        const int ncol = int(cab.size());
        // Edges are scaled and widths taken as differences of scaled edges, so rounding doesn't
        // add up across the row. At width 700 the edges 460 and 560 become 447 and 544, and the
        // column is 97 less the gap of 4.
        const auto escala = [this](int x) { return x * largura / 720; };
        const auto coluna = [&](TRLLabel* l, int i, int topo) {
            l->SetBounds(escala(xs[size_t(i)]), topo, escala(xs[size_t(i) + 1]) - escala(xs[size_t(i)]) - 4, 14);
            l->Font.Size = PxA4(11);
            // Columns from the third on hold quantities and amounts, hence the right alignment.
            if (i >= 2)
                l->Alignment = taRightJustify;
        };
        TRLBand* h = Banda(&r, btColumnHeader, 18);
        for (int i = 0; i < ncol; ++i) {
            auto* l = new TRLLabel(h);
            coluna(l, i, 2);
            l->Caption = cab[i];
            l->Font.Bold = true;
        }

        auto* sub = new TRLSubDetail(&r);
        sub->RecordCount = n.Det.Count();
        TRLBand* b = Banda(sub, btDetail, 16);
        std::vector<TRLLabel*> cel;
        for (int i = 0; i < ncol; ++i) {
            // The description is a memo because it can run over several lines; the other cells are
            // plain labels.
            TRLLabel* l = i == 1 ? new TRLMemo(b) : new TRLLabel(b);
            coluna(l, i, 1);
            cel.push_back(l);
        }
        // The total is the last cell, at index 4 or 6 depending on the optional columns, so it is
        // kept by pointer instead of by number.
        TRLLabel* total = cel.back();
        // The cell list and pointers are copied into the callback because the locals are gone when
        // rows are printed; the invoice and the component are reached through the form itself.
        sub->OnDataRecord = [=, this](TRLSubDetail&, int i) {
            const TDetCollectionItem& d = n.Det[i];
            const TProd& p = d.Prod;
            cel[0]->Caption = p.cProd;
            QString desc = p.xProd;
            // Additional item text joins the description, with the component's line break mark
            // turned into a real line break.
            if (!d.infAdProd.trimmed().isEmpty())
                desc += QStringLiteral(" - ") + QString(d.infAdProd).replace(c.CaractereQuebraDeLinha(), QStringLiteral("\n"));
            cel[1]->Caption = desc;
            cel[2]->Caption = c.FormatarQuantidade(p.qCom.ToDouble(), true) + QLatin1Char(' ') + p.uCom;
            cel[3]->Caption = QStringLiteral("R$ ") + c.FormatarValorUnitario(p.vUnCom);
            // Without the optional columns index 4 is the total and index 5 doesn't exist, so
            // these cells may be written only under this test.
            if (da) {
                cel[4]->Caption = c.Moeda(p.vDesc);
                cel[5]->Caption = c.Moeda(p.vFrete + p.vSeg + p.vOutro);
            }
            total->Caption = QStringLiteral("R$ ") + c.Moeda(p.vProd);
            // The same band serves every row, so the colour has to be set both ways; otherwise the
            // first grey row would leave all later ones grey.
            b->Color = i % 2 == 1 ? QColor(235, 235, 235) : QColor(Qt::transparent);
        };
    }

    // Amount rows that may not apply are still created, then hidden when zero, which keeps their
    // place in the order fixed.
    void Totais()
    {
        TRLReport& r = rlReportA4;
        const TICMSTot& t = n.Total.ICMSTot;
        Par(&r, QStringLiteral("Quantidade Total de Itens:"), QString::number(n.Det.Count()));
        Par(&r, QStringLiteral("Subtotal :"), R(t.vProd));
        Par(&r, QStringLiteral("Valor Desconto :"), R(t.vDesc))->Visible = t.vDesc > Currency();
        // shown whenever any extra exists: freight alone shows an addition of R$ 0,00 here
        Par(&r, QStringLiteral("Valor Acréscimo :"), R(t.vSeg + t.vOutro))->Visible = (t.vFrete + t.vSeg + t.vOutro) > Currency();
        Par(&r, QStringLiteral("Valor Frete :"), R(t.vFrete))->Visible = t.vFrete > Currency();
        Par(&r, QStringLiteral("VALOR TOTAL :"), R(t.vNF), true);
        Par(&r, QStringLiteral("Forma de Pagamento"), QStringLiteral("Valor Pago"), true);
        auto* sub = new TRLSubDetail(&r);
        sub->RecordCount = n.pag.Count();
        // This row belongs to the payment subdetail and is reused for each payment, so it starts
        // with empty texts that the callback fills.
        TRLBand* b = Par(sub, QString(), QString());
        auto* desc = static_cast<TRLLabel*>(b->Controles()[0]);
        auto* val = static_cast<TRLLabel*>(b->Controles()[1]);
        sub->OnDataRecord = [=, this](TRLSubDetail&, int i) {
            desc->Caption = FormaPagamentoToDescricao(n.pag[i].tPag, n.pag[i].xPag);
            val->Caption = R(n.pag[i].vPag);
        };
        // Change recorded in the invoice wins; the component's value is used when the invoice has
        // none. If neither is above zero the row is hidden.
        const Currency troco = n.pag.vTroco > Currency() ? n.pag.vTroco : c.vTroco;
        Par(&r, QStringLiteral("Troco :"), R(troco))->Visible = troco > Currency();
    }

    // Prints the tax share in the chosen form: one sentence, or a row per level of government. The
    // total line after it is decided separately and can appear in other modes too.
    void Tributos()
    {
        TRLReport& r = rlReportA4;
        const Currency fed = c.vTribFed, est = c.vTribEst, mun = c.vTribMun;
        if (c.ImprimeTributos == trbNormal) {
            QString linha;
            if (fed + est + mun > Currency()) {
                // Picks the joining words: with federal 10, state 5 and municipal 2, the federal
                // part ends in a comma and the state part in "e". With no municipal tax, "e"
                // follows the federal part instead.
                const bool tres = est > Currency() && mun > Currency();
                linha = QStringLiteral("Tributos aproxidamente R$:");
                if (fed > Currency())
                    linha += QLatin1Char(' ') + c.Moeda(fed) + (tres ? QStringLiteral(" Federal, ") : QStringLiteral(" Federal e "));
                if (est > Currency())
                    linha += QLatin1Char(' ') + c.Moeda(est) + (tres ? QStringLiteral(" Estadual e ") : QStringLiteral(" Estadual"));
                if (mun > Currency())
                    linha += QLatin1Char(' ') + c.Moeda(mun) + QStringLiteral(" municipal");
            }
            // When the three taxes add up to zero the line is still empty, and Bloco hides it.
            Bloco(&r, linha, taCenter, 11);
        } else if (c.ImprimeTributos == trbSeparadamente) {
            Bloco(&r, QStringLiteral("Você pagou aproximadamente : "), taLeftJustify, 11);
            Par(&r, QStringLiteral("Tributos Federais :"), R(fed));
            Par(&r, QStringLiteral("Tributos Estaduais :"), R(est));
            Par(&r, QStringLiteral("Tributos Municipais :"), R(mun));
            const TICMSTot& t = n.Total.ICMSTot;
            // State tax without municipal tax points to goods, municipal without state to
            // services, each along with a federal part. Any other mix keeps the combined wording.
            QString rot = QStringLiteral("pelos produtos/serviços :");
            if (fed > Currency() && est > Currency() && mun == Currency())
                rot = QStringLiteral("pelos produtos :");
            else if (fed > Currency() && mun > Currency() && est == Currency())
                rot = QStringLiteral("pelos serviços :");
            // What is left for the goods or services once taxes are taken out: products 100,
            // discount 10, other costs 0, freight 5 and taxes 20 give 75.
            Par(&r, rot, R(t.vProd - t.vDesc + t.vOutro + t.vFrete - (fed + est + mun)));
        }
        // In the separate mode a positive sum of the three levels is used, so the total agrees
        // with the rows above. Otherwise the invoice's own tax total applies, and if that isn't
        // positive either, no line is printed.
        Currency total;
        if (c.ImprimeTributos == trbSeparadamente && fed + est + mun > Currency())
            total = fed + est + mun;
        else if (n.Total.ICMSTot.vTotTrib > Currency())
            total = n.Total.ICMSTot.vTotTrib;
        if (total > Currency()) {
            QString linha = QStringLiteral("Informação dos Tributos Totais (Lei Federal 12.741/2012 ) ") + R(total);
            if (!c.FonteTributos.isEmpty())
                linha += QStringLiteral("\nFonte : ") + c.FonteTributos + QStringLiteral("  ") + c.ChaveTributos + QLatin1Char(' ');
            Bloco(&r, linha, taCenter, 11);
        }
    }

    void Mensagens()
    {
        TRLReport& r = rlReportA4;
        if (!n.InfAdic.infCpl.trimmed().isEmpty()) {
            Bloco(&r, QStringLiteral("ÁREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"), taCenter, 13, true);
            Bloco(&r, c.Observacoes(n), taLeftJustify, 11);
        }
        // Any emission type other than normal counts as contingency.
        const bool homolog = n.Ide.tpAmb == taHomologacao, cont = n.Ide.tpEmis != teNormal;
        QString titulo = QStringLiteral("ÁREA DE MENSAGEM FISCAL");
        // The combined case is tested first, since either of the later tests would also match it
        // and drop half of the warning.
        if (homolog && cont)
            titulo = QStringLiteral("EMITIDA EM CONTINGÊNCIA - AMBIENTE DE HOMOLOGAÇÃO -  SEM VALOR FISCAL");
        else if (homolog)
            titulo = QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
        else if (cont)
            titulo = QStringLiteral("EMITIDA EM CONTINGÊNCIA");
        Bloco(&r, titulo, taCenter, 13, true);
        Bloco(&r, QStringLiteral("Número ") + c.NumeroNF(n) + QStringLiteral(" Série ") +
                      QStringLiteral("%1").arg(n.Ide.serie, 3, 10, QLatin1Char('0')) + QStringLiteral(" Emissão ") + DataHoraA4(n.Ide.dEmi),
              taCenter);
        Bloco(&r, QStringLiteral("Consulte pela Chave de Acesso em ") + c.EnderecoConsulta(n), taCenter, 11);
        Bloco(&r, QStringLiteral("CHAVE DE ACESSO"), taCenter, 13, true);
        // Only a normal emission without a positive status counts as not sent. A contingency
        // invoice may lack a status yet still prints its access key.
        const bool naoEnviada = n.Ide.tpEmis == teNormal && n.procNFe.cStat <= 0;
        // The key is cut down to its digits before grouping, because the identifier carries a
        // letter prefix. The memo is kept so that the warning can be turned red.
        TRLMemo* chave = Bloco(&r, naoEnviada ? QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ") : FormatarChaveAcesso(SomenteDigitos(n.infNFe.ID)),
                               taCenter, 13, naoEnviada);
        if (naoEnviada)
            chave->Font.Color = Qt::red;
        if (c.Cancelada)
            Bloco(&r, QStringLiteral("NF-e CANCELADA"), taCenter, 13, true);
        Bloco(&r, n.procNFe.xMsg, taCenter, 11);
        Bloco(&r, QStringLiteral("CONSUMIDOR"), taCenter, 13, true);
        // Consumidor is asked here only whether the buyer is identified; its text is printed just
        // in the unidentified case. The comparison needs the exact wording that method returns, so
        // the two must change together.
        QString cons = TCrvNFeDANFCeRelatorio::Consumidor(n, QStringLiteral("CNPJ/CPF/ID Estrangeiro -"));
        if (cons != QLatin1String("CONSUMIDOR NÃO IDENTIFICADO")) {
            const TDest& d = n.Dest;
            // A foreign identifier takes precedence. Otherwise the digit count picks the format:
            // fewer than 12 digits, as in an 11-digit CPF, formats as CPF, and 14 as CNPJ.
            cons = QStringLiteral("CNPJ/CPF/ID Estrangeiro -") +
                   (!d.idEstrangeiro.trimmed().isEmpty()
                        ? d.idEstrangeiro
                        : (SomenteDigitos(d.CNPJCPF.trimmed()).size() < 12 ? FormatarCPF(d.CNPJCPF) : FormatarCNPJ(d.CNPJCPF))) +
                   QLatin1Char(' ') + d.xNome;
        }
        Bloco(&r, cons, taCenter);
        Bloco(&r, TCrvNFeDANFCeRelatorio::EnderecoConsumidor(n), taCenter, 11);
    }

    // These bands are of the summary type, so they belong to the end of the report, after the
    // items and messages.
    void Rodape()
    {
        TRLReport& r = rlReportA4;
        Bloco(&r, QStringLiteral("Consulta via leitor de QR Code"), taCenter, 13, true, btSummary);
        TRLBand* b = Banda(&r, btSummary, 150);
        auto* qr = new TRLBarcode(b);
        qr->BarcodeType = bcQRCode;
        qr->SetBounds(0, 4, largura, 140);
        // The barcode's caption is the text it encodes, taken from the invoice's own code or built
        // from its data.
        qr->Caption = c.TextoQRCode(n);
        Bloco(&r, QStringLiteral("Protocolo de Autorização: ") + n.procNFe.nProt + QLatin1Char(' ') + DataHoraA4(n.procNFe.dhRecbto), taCenter,
              11, true, btSummary);
        Bloco(&r, c.Sistema.trimmed().isEmpty() ? QStringLiteral("Caravo - relatórios fiscais") : c.Sistema, taRightJustify, 9, false,
              btSummary);
    }

    // Call once per form: each section appends new bands, so a second call would print everything
    // twice.
    void Montar()
    {
        Canhoto();
        Empresa();
        Itens();
        Totais();
        Tributos();
        Mensagens();
        Rodape();
    }

private:
    // Both are references to the caller's objects, read again while pages render, so neither may
    // be destroyed or altered before output ends.
    TCrvNFeDANFCeFortesA4& c;
    TNFe& n;
    // Holds only until the constructor puts the real usable width here.
    int largura = 700;
};


} // namespace

TCrvNFeDANFCeFortesA4::TCrvNFeDANFCeFortesA4() = default;

void TCrvNFeDANFCeFortesA4::ExecutarRelatorioA4(TNFe& n, bool resumido, bool pdf, QIODevice* stream, const QString& arquivo)
{
    (void)resumido; // the A4 layout prints the items either way
    // The form is local, so rendering must finish before this method returns; its callbacks point
    // into it.
    TFormularioA4 f(*this, n);
    f.Montar();
    TRLReport& r = f.rlReportA4;
    // Rescaling comes after Montar because it acts on controls that already exist. From a screen
    // resolution of 96, a new scale of 120 enlarges them by 1.25. A scale of zero or below, or
    // equal to the screen's, changes nothing.
    if (AlterarEscalaPadrao && NovaEscala > 0 && NovaEscala != DpiTelaRelatorio())
        for (TRLControl* ctl : r.Controles())
            ctl->Escalar(double(NovaEscala) / DpiTelaRelatorio());
    TDFeReportFortes::AjustarReport(r, *this);
    if (!pdf) {
        TDFeReportFortes::ImprimirOuVisualizar(r, *this, f.filtro);
        return;
    }
    // The title goes into the PDF's document information; the file name is worked out separately
    // in NomeArquivoPDF.
    r.Title = !NomeDocumento().isEmpty() ? NomeDocumento()
                                         : SomenteDigitos(n.infNFe.ID) + (Cancelada ? QStringLiteral("-cancelado") : QString()) +
                                               QStringLiteral("-nfe.xml");
    f.filtro.DocumentInfo.Title = r.Title;
    f.filtro.DocumentInfo.Creator = QStringLiteral("Caravo - relatórios fiscais");
    f.filtro.ShowProgress = MostraStatus;
    // A stream needs no file name, so this path leaves before the filter is given one.
    if (stream) {
        f.filtro.FilterPages(r, *stream);
        return;
    }
    TDFeReportFortes::AjustarFiltroPDF(f.filtro, *this, arquivo);
    f.filtro.FilterPages(r);
}

// DefinirNFe turns a null argument into the linked component's first invoice, or raises an error
// if there is none to use.
void TCrvNFeDANFCeFortesA4::ImprimirDANFE(TNFe* NFE) { ExecutarRelatorioA4(DefinirNFe(NFE), false, false, nullptr, {}); }
void TCrvNFeDANFCeFortesA4::ImprimirDANFEResumido(TNFe* NFE) { ExecutarRelatorioA4(DefinirNFe(NFE), true, false, nullptr, {}); }

void TCrvNFeDANFCeFortesA4::ImprimirDANFEPDF(TNFe* NFE)
{
    // the file form needs the fiscal component even with a document
    if (!CrvNFe)
        throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
    // ExportarPDF supplies the invoice and the file name; the device argument isn't used because
    // this form writes to a file.
    ExportarPDF(NFE, [this](TNFe& n, QIODevice*, const QString& a) { ExecutarRelatorioA4(n, false, true, nullptr, a); });
}

// The job title with its extension replaced by ".pdf".
QString TCrvNFeDANFCeFortesA4::NomeArquivoPDF(const TNFe& n)
{
    // The folder is joined as it stands, so it has to end with its separator.
    if (NomeDocumento().isEmpty())
        return PathPDF() + SomenteDigitos(n.infNFe.ID) + (Cancelada ? QStringLiteral("-cancelado") : QString())
               + QStringLiteral("-nfe.pdf");
    // Only the last extension is dropped, along with any folder in the name: "x/venda.01.xml"
    // becomes "venda.01.pdf" inside PathPDF.
    return PathPDF() + QFileInfo(NomeDocumento()).completeBaseName() + QStringLiteral(".pdf");
}

void TCrvNFeDANFCeFortesA4::ImprimirDANFEResumidoPDF(TNFe* NFE)
{
    if (!CrvNFe)
        throw ECrvNFeException(QStringLiteral("Componente CrvNFe não atribuído"));
    ExportarPDF(NFE, [this](TNFe& n, QIODevice*, const QString& a) { ExecutarRelatorioA4(n, true, true, nullptr, a); });
}

void TCrvNFeDANFCeFortesA4::ImprimirDANFEPDF(QIODevice* AStream, TNFe* ANFe)
{
    // The check comes first because the next step dereferences the stream.
    if (!AStream)
        throw ECrvNFeException(QStringLiteral("AStream precisa estar definido"));
    // The stream is prepared before the invoice is resolved, so an error raised for a missing
    // invoice comes after the stream has been touched.
    TDFeReportFortes::EsvaziarStream(*AStream);
    ExecutarRelatorioA4(DefinirNFe(ANFe), false, true, AStream, {});
}

void TCrvNFeDANFCeFortesA4::ImprimirDANFEResumidoPDF(QIODevice* AStream, TNFe* ANFe)
{
    if (!AStream)
        throw ECrvNFeException(QStringLiteral("AStream precisa estar definido"));
    // Clearing earlier content first keeps the new PDF from being mixed with old bytes.
    TDFeReportFortes::EsvaziarStream(*AStream);
    ExecutarRelatorioA4(DefinirNFe(ANFe), true, true, AStream, {});
}

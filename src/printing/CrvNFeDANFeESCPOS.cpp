/*
 * Turns an electronic invoice into tagged text for a receipt printer: the consumer receipt and its
 * summary, the event slip, the number-voiding slip and free text. A print method points m_nfe at a
 * document it does not own, the Montar methods lay out its sections through Add or as returned
 * strings, and Enviar encodes the collected m_linhas into the printer's buffer and prints them.
 * Data goes through DadoTexto before it meets layout tags or column bars, and
 * EntradaParaImpressora turns the marks back into printable characters at the very end. The
 * sections read m_nfe and PosPrinter without checking them, so the entry points must establish
 * both first.
 */
#include "CrvNFeDANFeESCPOS.h"

#include "CrvDFeException.h"
#include "component/CrvNFe.h"
#include "CrvUtil.h"
#include "CrvValidador.h"
#include "DadoDispositivo.h"
#include "TextCodec.h"
#include "pcnAuxiliar.h"
#include "messages/pcnEventoNFe.h"
#include "pcnNFe.h"
#include "posprinter/CrvPosPrinter.h"

namespace {

// Private-use code points, one character each, so a marked value keeps its length and the column
// arithmetic still holds.
const QChar kMenor(0xE000); // a data "<" while the receipt is laid out
const QChar kBarra(0xE001); // a data "|": never a column break of a justified line

QString Dinheiro(Currency v) { return v.ToBR(2); }

// A zero date means "not set" and gives an empty string, so callers can append the result without
// testing it.
QString DataHoraEscPos(TDateTime dt)
{
    return dt == 0 ? QString() : DeTDateTime(dt).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString SoDigitos(const QString& s) { return SomenteDigitos(s); }

// Cuts as well as pads, so the result has exactly n characters: a unit "CAIXAS12" at 6 becomes
// "CAIXAS". Meant for labels and text, not for figures.
QString AlinharEsquerda(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }
// figures: a wider one keeps every digit
QString AlinharDireitaN(const QString& s, int n) { return s.rightJustified(n, QLatin1Char(' ')); }
// Pads but never cuts: a figure longer than n pushes the rest of the line to the right instead of
// losing digits.
QString FiguraEsquerda(const QString& s, int n) { return s.leftJustified(n, QLatin1Char(' ')); }

// A value whose break string starts new lines (the fiscal component's break character, or the
// description's separators): each line made inert apart, joined by the layout's `nova`.
QString DadoEmLinhas(const QString& valor, const QString& quebra, const QString& nova)
{
    // An empty break string must bypass split, which would otherwise separate the value into
    // single characters. Matching ignores case, so "<BR>" also breaks at "<br>", and empty parts
    // are kept as blank lines.
    QStringList linhas = quebra.isEmpty() ? QStringList{valor} : valor.split(quebra, Qt::KeepEmptyParts, Qt::CaseInsensitive);
    // The marking comes after the split: a break string that contains "<" or "|" would no longer
    // be found in text already marked.
    for (QString& l : linhas)
        l = DadoTexto(l);
    return linhas.join(nova);
}

// The number is padded to the eight digits of a postal code before it is formatted, since an
// integer loses its leading zeros: 1310100 becomes "01310100". Zero or less gives an empty string.
QString Cep(int cep) { return cep > 0 ? FormatarCEP(QStringLiteral("%1").arg(cep, 8, 10, QLatin1Char('0'))) : QString(); }

} // namespace

// Makes a value inert for the layout: its "<" can no longer open a printer tag, nor its "|" act as
// a column break in Justificar. Apply it to the data alone, before joining tags or bars, or the
// layout's own marks would be neutralised too.
QString DadoTexto(const QString& valor)
{
    QString r = DadoSemControles(valor);
    r.replace(QLatin1Char('<'), kMenor);
    r.replace(QLatin1Char('|'), kBarra);
    return r;
}

// Last step for an entry, run by Enviar once all widths are settled. Doing it sooner would let the
// long escape sequence of a single "<" be counted as columns by QuebrarLinhas and Justificar.
QByteArray EntradaParaImpressora(const QString& entrada)
{
    QString t = entrada;
    t.replace(kBarra, QLatin1Char('|'));
    // kMenor has no Windows-1252 equivalent and would be lost in the conversion, so a control byte
    // carries its position across and is expanded in the encoded bytes below.
    const QByteArray bytes = ParaWin1252(t.replace(kMenor, QLatin1Char('\x01')));
    if (!bytes.contains('\x01'))
        return bytes;
    // Each marked position becomes a "<" enclosed in ignorar_tags, so "A<B" from the data reaches
    // the printer component as "A<ignorar_tags><</ignorar_tags>B".
    QByteArray r;
    r.reserve(bytes.size() + 32);
    for (char c : bytes)
        if (c == '\x01')
            r += "<ignorar_tags><</ignorar_tags>";
        else
            r += c;
    return r;
}

TCrvNFeDANFeESCPOS::TCrvNFeDANFeESCPOS()
{
    // This class lays out the consumer receipt, so the DANFE type is fixed at construction.
    SetTipoDANFE(tiNFCe);
}

// ---- layout helpers --------------------------------------------------------------

QString TCrvNFeDANFeESCPOS::QuebrarLinhas(const QString& texto, int colunas)
{
    // Wraps at blanks to at most colunas characters per line and keeps existing line breaks.
    // Length is plain string size, so tags inside the text count towards the width. A width of
    // zero or less returns the text untouched.
    if (colunas <= 0)
        return texto;
    QString t = texto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList saida;
    // Every source line is wrapped on its own; an empty one goes straight to the output, which
    // preserves blank lines.
    for (const QString& linha : t.split(QLatin1Char('\n'))) {
        QString resto = linha;
        bool continuacao = false;
        do {
            if (continuacao) {
                // Blanks at the cut belong to neither line. Leading blanks are dropped on
                // continuations only, so the indentation of an original line survives.
                int i = 0;
                while (i < resto.size() && resto[i] == QLatin1Char(' '))
                    ++i;
                resto = resto.mid(i);
            }
            if (resto.size() <= colunas) {
                saida << resto;
                break;
            }
            // The search starts at index colunas, one past the last column, so a part that fills
            // the line exactly is accepted. "ABC DEF GHI" at 7 finds the blank at index 7 and
            // gives "ABC DEF", then "GHI".
            int corte = resto.lastIndexOf(QLatin1Char(' '), colunas);
            // No blank gives -1 and a blank in first place gives 0; both would yield an empty part
            // and no progress. Cutting at colunas guarantees that resto shrinks on every pass.
            if (corte <= 0)
                corte = colunas; // a word longer than the line is split
            QString parte = resto.left(corte);
            while (parte.endsWith(QLatin1Char(' ')))
                parte.chop(1);
            saida << parte;
            // The blank at the cut is still at the front of resto; the next pass strips it because
            // continuacao is now set.
            resto = resto.mid(corte);
            continuacao = true;
        } while (!resto.isEmpty());
    }
    return saida.join(QLatin1Char('\n'));
}

// Spreads text over a full line by replacing each "|" with a run of blanks. Text without a bar is
// padded on the right. Bars that belong to data must already be hidden by DadoTexto, or they would
// open extra gaps.
QString TCrvNFeDANFeESCPOS::Justificar(const QString& texto, int colunas)
{
    // The cut comes first and counts the bars as characters. What remains therefore leaves at
    // least one blank for each bar, so neighbouring columns never touch.
    QString t = texto.left(colunas);
    const int separadores = int(t.count(QLatin1Char('|')));
    if (separadores == 0)
        return t.leftJustified(colunas, QLatin1Char(' '));
    t = t.trimmed();
    // partes is the number of visible characters. "A|B|C" at 10 has 3 of them, leaving 7 blanks
    // for 2 gaps: base 3 and extra 1.
    const int partes = int(t.size()) - int(t.count(QLatin1Char('|')));
    const int brancos = std::max(0, colunas - partes);
    const int k = int(t.count(QLatin1Char('|')));
    if (k == 0)
        return t.leftJustified(colunas, QLatin1Char(' '));
    const int base = brancos / k;
    const int extra = brancos % k;
    QString r;
    // gap numbers the bars from the left. With k 2 and extra 1, gap 0 gets 3 blanks and gap 1 gets
    // 4, so "A|B|C" fills 1 + 3 + 1 + 4 + 1 = 10 columns.
    int gap = 0;
    for (QChar c : t) {
        if (c == QLatin1Char('|')) {
            // the rightmost gaps take the blanks that do not divide evenly
            const int n = base + (gap >= k - extra ? 1 : 0);
            r += QString(n, QLatin1Char(' '));
            ++gap;
        } else {
            r += c;
        }
    }
    return r;
}

// Line width for the font that C() selects. Both depend on SuportaCondensado and must stay in
// step: a condensed width printed in the normal font would overflow the line.
int TCrvNFeDANFeESCPOS::ColunasTexto() const
{
    // Without a printer there is nothing to ask, so a width of 48 is assumed.
    if (!PosPrinter)
        return 48;
    return SuportaCondensado ? PosPrinter->ColunasFonteCondensada() : PosPrinter->ColunasFonteNormal;
}

// Prefix for lines measured with ColunasTexto(); it is empty when condensed type is unavailable,
// so callers can add it unconditionally.
QString TCrvNFeDANFeESCPOS::C() const
{
    return SuportaCondensado ? QStringLiteral("<c>") : QString();
}

// Side-by-side layout needs condensed type, at least 48 columns and a printer that accepts the
// <mp> tag. Despite the name, it also decides whether the logo may stand beside the header text.
bool TCrvNFeDANFeESCPOS::UsaQRCodeLateral() const
{
    return SuportaCondensado && PosPrinter && PosPrinter->Colunas() > 47
           && !PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<mp>"));
}

// Fallback for a document that carries no QR code text of its own; an empty string without a
// component.
QString TCrvNFeDANFeESCPOS::URLQRCodeComponente(const TNFe& nfe) const
{
    return CrvNFe ? CrvNFe->GetURLQRCode(nfe) : QString();
}

// Fallback for a document without urlChave. The address depends on state, environment and layout
// version, all taken from the document.
QString TCrvNFeDANFeESCPOS::URLConsultaComponente(const TNFe& nfe) const
{
    return CrvNFe ? CrvNFe->GetURLConsultaNFCe(nfe.Ide.cUF, nfe.Ide.tpAmb, nfe.infNFe.Versao) : QString();
}

// ---- entry points ----------------------------------------------------------------

void TCrvNFeDANFeESCPOS::VerificarPosPrinter()
{
    // Must run before any section is laid out, because they dereference PosPrinter freely.
    // Activating here also makes a printer failure surface before layout work begins.
    if (!PosPrinter)
        throw ECrvNFeException(QStringLiteral("Componente PosPrinter não associado"));
    PosPrinter->Ativar();
}

// Picks the single document to print: the first one that DocumentosParaImprimir returns for ANFe.
// The reference points at an object owned elsewhere, so it must not be kept after printing.
TNFe& TCrvNFeDANFeESCPOS::Documento(TNFe* ANFe) const
{
    const std::vector<TNFe*> docs = DocumentosParaImprimir(ANFe);
    // An empty list and a null first element are treated alike, so callers may use the result
    // without a check.
    if (docs.empty() || !docs.front())
        throw ECrvNFeException(QStringLiteral("XML da NFe não informado, obrigatório para o modelo ESCPOS"));
    return *docs.front();
}

void TCrvNFeDANFeESCPOS::ImprimirDANFE(TNFe* ANFe)
{
    // A cancelled document gets the event slip instead of the receipt. That path verifies the
    // printer itself, once it knows there is something to print.
    if (Cancelada) {
        ImprimirCancelamento(ANFe);
        return;
    }
    VerificarPosPrinter();
    MontarDANFCe(ANFe, false);
}

// Prints the receipt without its item list. The totals still show the number of items and the full
// amounts.
void TCrvNFeDANFeESCPOS::ImprimirDANFEResumido(TNFe* ANFe)
{
    VerificarPosPrinter();
    // ImprimeItens is a setting of the object, so the previous value is put back on both the
    // normal and the exception path; otherwise later full receipts would lose their items.
    const bool antes = ImprimeItens;
    ImprimeItens = false;
    try {
        MontarDANFCe(ANFe, true);
    } catch (...) {
        ImprimeItens = antes;
        throw;
    }
    ImprimeItens = antes;
}

// Hands the finished layout to the printer component. Requires PosPrinter to be set.
void TCrvNFeDANFeESCPOS::Enviar(int copias, bool pulaLinha)
{
    // The printer's buffer is emptied first so that leftovers from earlier use do not print ahead
    // of this receipt.
    PosPrinter->Buffer().Clear();
    for (const QString& e : std::as_const(m_linhas))
        PosPrinter->Buffer().Add(EntradaParaImpressora(e));
    m_linhas.clear();
    // The text is already in the buffer, hence the empty byte array. Copies are left to the
    // printer component, so the layout is built once however many are wanted.
    PosPrinter->Imprimir(QByteArray(), pulaLinha, true, true, copias);
}

// Lays out the receipt from top to bottom; the order of the calls is the order on paper. Nothing
// reaches the printer before Enviar, so an exception in a section prints no partial receipt.
void TCrvNFeDANFeESCPOS::MontarDANFCe(TNFe* ANFe, bool resumido)
{
    m_linhas.clear();
    m_nfe = &Documento(ANFe);
    // Clears the borrowed document pointer and the collected lines on every exit, exceptions
    // included, so a later print cannot see a stale document or half a layout.
    struct Limpar {
        TCrvNFeDANFeESCPOS* c;
        ~Limpar() { c->m_nfe = nullptr; c->m_linhas.clear(); }
    } limpar{this};
    MontarCabecalho();
    MontarTitulo();
    if (!resumido)
        MontarItens();
    MontarTotais();
    MontarPagamentos();
    MontarConsultaChave();
    const QString qr = TextoQRCode();
    // The printer must be capable and the option switched on. Both branches show the consumer,
    // identification and messages; beside the code they are wrapped to half the width.
    if (UsaQRCodeLateral() && ImprimeQRCodeLateral) {
        MontarLateral(qr);
    } else {
        Add(MontarConsumidor(false));
        Add(MontarIdentificacao(false));
        const QString fiscal = MontarMensagemFiscal();
        if (!fiscal.trimmed().isEmpty())
            Add(fiscal);
        // The environment notice prints a second time here, with blanks as filler instead of the
        // "=" used under the title.
        const QString ambiente = MontarMensagemAmbiente(QLatin1Char(' '), false);
        if (!ambiente.trimmed().isEmpty())
            Add(ambiente);
        Add(MontarQRCode(qr, false));
    }
    MontarObservacoes();
    MontarTributos();
    MontarRodape();
    Enviar(NumCopias());
}

// ---- sections --------------------------------------------------------------------------

void TCrvNFeDANFeESCPOS::MontarCabecalho()
{
    // Prints logo and issuer data, either side by side in page mode or stacked and centred. It
    // reads m_nfe, so the voiding slip may call it only when a document is at hand.
    const TNFe& n = *m_nfe;
    const int W = ColunasTexto();
    const TEmit& e = n.Emit;
    const TenderEmit& d = e.EnderEmit;
    // A logo that the printer component validates is sent by name in a <bmp> tag; otherwise the
    // </logo> tag is used.
    const QString logo = PosPrinter->ValidaLogoBmp(Logo) ? QStringLiteral("<bmp>") + Logo + QStringLiteral("</bmp>")
                                                         : QStringLiteral("</lf></logo>");
    const QString ie = DadoTexto(FormatarIE(e.IE, d.UF));
    const bool fantasia = ImprimeNomeFantasia && !e.xFant.trimmed().isEmpty();

    if (UsaQRCodeLateral() && ImprimeLogoLateral) {
        // The text gets half the line because the logo occupies the left region.
        const int meia = W / 2;
        QString texto = C();
        if (fantasia)
            texto += QuebrarLinhas(QStringLiteral("<n>") + DadoTexto(e.xFant.trimmed()) + QStringLiteral(" </n>"), meia);
        texto += QuebrarLinhas(QStringLiteral("<n>") + DadoTexto(e.xNome.trimmed()) + QStringLiteral("</n>")
                                   + QStringLiteral(" CNPJ:") + FormatarCNPJ(e.CNPJCPF) + QStringLiteral(" IE:") + ie,
                               meia);
        QString endereco = DadoTexto(d.xLgr.trimmed());
        // Optional address parts bring their own separators, so a missing number or complement
        // leaves no stray comma or double blank.
        if (!d.nro.trimmed().isEmpty())
            endereco += QStringLiteral(", ") + DadoTexto(d.nro.trimmed());
        endereco += QLatin1Char(' ');
        if (!d.xCpl.trimmed().isEmpty())
            endereco += DadoTexto(d.xCpl.trimmed()) + QLatin1Char(' ');
        if (!d.xBairro.trimmed().isEmpty())
            endereco += DadoTexto(d.xBairro.trimmed()) + QLatin1Char(' ');
        endereco += DadoTexto(d.xMun.trimmed()) + QLatin1Char('-') + DadoTexto(d.UF.trimmed()) + QLatin1Char(' ');
        if (!d.fone.trimmed().isEmpty())
            endereco += QStringLiteral("<n>") + DadoTexto(FormatarFone(d.fone)) + QStringLiteral("</n>");
        texto += QLatin1Char('\n') + QuebrarLinhas(endereco.trimmed(), meia);
        // Line breaks plus one gives the number of printed lines, from which the region's height
        // is computed. Text added after this point would not be counted.
        const int linhas = int(texto.count(QLatin1Char('\n'))) + 1;
        // Both regions share this height. The minimum of 250 keeps room for the logo when the text
        // is short.
        const int h = std::max(PosPrinter->CalcularAlturaTexto(linhas), 250);
        // Page mode opens here and closes with </mp> in the text entry. The three entries belong
        // together: anything added between them would land inside a region.
        Add(QStringLiteral("</zera><mp>") + QString::fromLatin1(PosPrinter->ConfigurarRegiaoModoPagina(0, 0, h, 270, 0)));
        Add(logo);
        // The text region starts at 270, the width given to the logo region, so the two meet
        // without overlapping.
        Add(QString::fromLatin1(PosPrinter->ConfigurarRegiaoModoPagina(270, 0, h, 325, 0)) + texto + QStringLiteral("</mp>"));
        return;
    }

    Add(QStringLiteral("</zera></ce>") + logo);
    if (fantasia)
        Add(QStringLiteral("</ce>") + C() + QStringLiteral("<n>") + DadoTexto(e.xFant.trimmed()) + QStringLiteral("</n>"));
    Add(QStringLiteral("</ce>") + C()
        + QuebrarLinhas(QStringLiteral("CNPJ: ") + FormatarCNPJ(e.CNPJCPF) + QStringLiteral(" <n>")
                            + DadoTexto(e.xNome.trimmed()) + QStringLiteral("</n>"),
                        W));
    // The address is joined first and marked once as a whole. That works because the separators
    // contain neither "<" nor "|".
    Add(C()
        + QuebrarLinhas(DadoTexto(d.xLgr.trimmed() + QStringLiteral(", ") + d.nro.trimmed() + QLatin1Char(' ')
                                  + d.xCpl.trimmed() + QLatin1Char(' ') + d.xBairro.trimmed() + QLatin1Char(' ')
                                  + d.xMun.trimmed() + QLatin1Char('-') + d.UF.trimmed() + QLatin1Char(' ') + Cep(d.CEP)),
                        W));
    // Without a phone number the state registration stands alone, so no empty "Fone:" label is
    // printed.
    if (d.fone.trimmed().isEmpty())
        Add(QStringLiteral("</ce></fn>") + C() + QStringLiteral("I.E.: ") + ie);
    else
        Add(QStringLiteral("</ce></fn>") + C()
            + QuebrarLinhas(QStringLiteral("Fone:<n>") + DadoTexto(FormatarFone(d.fone)) + QStringLiteral("</n> I.E.:") + ie, W));
}

void TCrvNFeDANFeESCPOS::MontarTitulo()
{
    const int W = ColunasTexto();
    Add(QStringLiteral("</ce>") + C() + QStringLiteral("<n>")
        + QuebrarLinhas(QStringLiteral("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"), W)
        + QStringLiteral("</n>"));
    // An empty message means an ordinary document in production, and then no line is added.
    const QString ambiente = MontarMensagemAmbiente(QLatin1Char('='), false);
    if (!ambiente.trimmed().isEmpty())
        Add(ambiente);
}

// Returns the notices for test environment and pending contingency, or an empty string if neither
// applies. A null preenchimento selects the narrow form used beside the QR code; any other
// character fills the line around the pending text.
QString TCrvNFeDANFeESCPOS::MontarMensagemAmbiente(QChar preenchimento, bool metade) const
{
    const TNFe& n = *m_nfe;
    const int W = ColunasTexto();
    const bool semPreenchimento = preenchimento.isNull();
    // a document pending authorisation says so in homologation too: the environment's line and
    // the contingency's both print
    QString r;
    if (n.Ide.tpAmb == taHomologacao) {
        r = QStringLiteral("</ce>") + C() + QStringLiteral("<n>")
            + QuebrarLinhas(QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"),
                            semPreenchimento || metade ? W / 2 : W)
            + QStringLiteral("</n>\n");
    }
    // Only the document's own protocol counts as authorisation here; the Protocolo property, which
    // other sections fall back to, is not consulted.
    if (n.Ide.tpEmis != teNormal && n.procNFe.nProt.trimmed().isEmpty()) {
        const QString texto = QStringLiteral("EMITIDA EM CONTINGÊNCIA");
        // This heading switches to the normal font with </fn>, so it is wrapped to that font's
        // columns, not to W. Expanded type is used from 46 columns up.
        const int normal = PosPrinter->ColunasFonteNormal;
        if (semPreenchimento)
            r += QStringLiteral("</ce></fn><n>") + QuebrarLinhas(texto, normal / 2) + QStringLiteral("</n>");
        else if (normal < 46)
            r += QStringLiteral("</ce></fn><n>") + QuebrarLinhas(texto, normal) + QStringLiteral("</n>");
        else
            r += QStringLiteral("</ce></fn><e><n>") + QuebrarLinhas(texto, PosPrinter->ColunasFonteExpandida())
                + QStringLiteral("</n></e>");
        r += QLatin1Char('\n');
        if (semPreenchimento) {
            r += QStringLiteral("</ce>") + C() + QStringLiteral("<n>Pendente de autorização</n>");
        } else {
            const QString meio = QStringLiteral(" Pendente de autorização ");
            // The filler is split around the text, and an odd column goes to the right. At W 48
            // the 25-character text leaves 23: 11 before and 12 after. A line narrower than the
            // text gets no filler.
            const int falta = std::max(0, W - int(meio.size()));
            r += C() + QStringLiteral("<n>") + QString(falta / 2, preenchimento) + meio
                 + QString(falta - falta / 2, preenchimento) + QStringLiteral("</n>");
        }
        r += QLatin1Char('\n');
    }
    return r;
}

void TCrvNFeDANFeESCPOS::MontarItens()
{
    // Second guard besides the resumido flag: the setting can suppress the items on a full receipt
    // as well.
    if (!ImprimeItens)
        return;
    const TNFe& n = *m_nfe;
    const int W = ColunasTexto();
    Add(QStringLiteral("</ae>") + C() + Justificar(QStringLiteral("#|Código|Descrição|Qtde|Un|Valor unit.|Valor total"), W));
    const QString sep = SeparadorDetalhamentos();
    for (int i = 0; i < n.Det.Count(); ++i) {
        const TDetCollectionItem& item = n.Det[i];
        const TProd& p = item.Prod;
        const QString numero = QStringLiteral("%1").arg(p.nItem, 3, 10, QLatin1Char('0'));
        // The code is data too, so a "<" or "|" in it must not disturb the layout.
        const QString codigo = DadoTexto(ManterCodigo(p.cEAN, p.cProd));
        // the parts of the description apart: their separators are the layout's line breaks
        QString descricao = DadoTexto(p.xProd)
                            + DadoEmLinhas(ManterinfAdProd(n, i) + ManterXPedNItemPed(n, i), sep, sep);
        // Reduced to a plain "\n" because the one-line format below looks for that character to
        // separate the first line from the rest.
        descricao.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // a fraction (a weighed 0,357 kg) prints whole, 3 decimals or 4 when it has them, so the
        // line multiplies out beside its unit price and total; a whole quantity prints as before
        QString qtde = FormatarQuantidade(p.qCom.ToDouble(), false);
        if (p.qCom.Raw() % Currency::Escala != 0)
            qtde = p.qCom.ToBR(qMax(p.qCom.Raw() % 10 != 0 ? 4 : 3, int(CasasDecimais.qCom())));
        const QString un = DadoTexto(p.uCom.trimmed());
        const QString vUnit = FormatarValorUnitario(p.vUnCom);
        const QString total = Dinheiro(p.vProd);

        // Two-line format: number, code and description first, then the figures on a line of their
        // own. The description is not shortened here.
        if (!ImprimeEmUmaLinha()) {
            Add(QStringLiteral("</ae>") + C() + numero + QLatin1Char(' ') + codigo + QLatin1Char(' ') + descricao);
            QString b;
            // A narrow line lets Justificar space the figures. From 48 columns on, fixed fields
            // align them between items: 15 + 1 + 6 + 3 + 13 = 38 columns before the bar, leaving
            // 10 for the gap and the total at W 48.
            if (W < 48)
                b = qtde + QLatin1Char('|') + un + QStringLiteral(" X ") + vUnit + QLatin1Char('|') + total;
            else
                b = FiguraEsquerda(qtde, 15) + QLatin1Char(' ') + AlinharEsquerda(un, 6) + QStringLiteral(" X ")
                    + FiguraEsquerda(vUnit, 13) + QLatin1Char('|') + total;
            Add(QStringLiteral("</ae>") + C() + Justificar(b, W));
        } else {
            QString primeira = descricao;
            QString resto;
            // Further description lines cannot stand between the code and the figures, so only the
            // first one shares the line and the others follow below it.
            const int quebra = int(descricao.indexOf(QLatin1Char('\n')));
            if (quebra >= 0) {
                primeira = descricao.left(quebra);
                resto = descricao.mid(quebra + 1);
            }
            const QString inicio = numero + QLatin1Char(' ') + codigo + QLatin1Char(' ');
            const QString fim = QLatin1Char(' ') + qtde + QLatin1Char(' ') + un + QStringLiteral(" X ") + vUnit
                                + QLatin1Char(' ') + total;
            // The description gets what the fixed parts leave: with W 64, 18 characters before and
            // 18 after give it 28. If nothing is left it is dropped, since the figures matter
            // more.
            const int espaco = W - int(inicio.size() + fim.size());
            QString linha = inicio + (espaco > 0 ? AlinharEsquerda(primeira, espaco) : QString()) + fim;
            if (!resto.isEmpty()) {
                // Indents the remaining lines by the length of inicio, so they start in the column
                // where the description began.
                const QString recuo(inicio.size(), QLatin1Char(' '));
                linha += QLatin1Char('\n') + recuo + QString(resto).replace(QLatin1Char('\n'), QLatin1Char('\n') + recuo);
            }
            Add(QStringLiteral("</ae>") + C() + linha);
        }

        if (ImprimeDescAcrescItem) {
            const Currency desconto = CalcularValorDescontoItem(n, i);
            const Currency acrescimo = p.vSeg + p.vOutro;
            // The net value prints once, on the last adjustment line that applies. With a product
            // of 10,00, discount 1,00 and freight 2,00, the discount line carries no net because
            // freight follows, and the freight line ends with 11,00.
            const Currency liquido = p.vProd - desconto + p.vOutro + p.vFrete + p.vSeg;
            if (desconto > Currency())
                Add(QStringLiteral("</ae>") + C()
                    + Justificar(QStringLiteral("Desconto ") + AlinharDireitaN(QLatin1Char('-') + Dinheiro(desconto), 15)
                                     + (acrescimo.IsZero() && p.vFrete.IsZero() ? QLatin1Char('|') + Dinheiro(liquido) : QString()),
                                 W));
            if (p.vFrete > Currency())
                Add(QStringLiteral("</ae>") + C()
                    + Justificar(QStringLiteral("Frete ") + AlinharDireitaN(QLatin1Char('+') + Dinheiro(p.vFrete), 15)
                                     + (acrescimo.IsZero() ? QLatin1Char('|') + Dinheiro(liquido) : QString()),
                                 W));
            if (acrescimo > Currency())
                Add(QStringLiteral("</ae>") + C()
                    + Justificar(QStringLiteral("Acréscimo ") + AlinharDireitaN(QLatin1Char('+') + Dinheiro(acrescimo), 15)
                                     + QLatin1Char('|') + Dinheiro(liquido),
                                 W));
        }
        // Printed apart only in this mode, and independently of ImprimeDescAcrescItem.
        if (ExibeInforAdicProduto == infSeparadamente && !item.infAdProd.trimmed().isEmpty())
            Add(C() + DadoTexto(item.infAdProd));
    }
}

void TCrvNFeDANFeESCPOS::MontarTotais()
{
    const TNFe& n = *m_nfe;
    const int W = ColunasTexto();
    // Expanded characters take two columns, so a line inside <e> is justified to half the width:
    // 24 at W 48. Narrower printers keep normal type and the full width.
    const bool expande = W >= 46;
    const int divisor = expande ? 2 : 1;
    const QString abre = expande ? QStringLiteral("<e>") : QString();
    const QString fecha = expande ? QStringLiteral("</e>") : QString();
    // Tells these sums apart from the adjustments already printed under the items.
    const QString sufixo = ImprimeDescAcrescItem ? QStringLiteral(" total") : QString();
    const TICMSTot& t = n.Total.ICMSTot;
    const Currency desconto = CalcularValorDescontoTotal(n);
    const Currency acrescimo = t.vOutro + t.vSeg;
    // Decides which line is the emphasised one. Without adjustments the total is also the amount
    // due and prints large; with them it prints small and "Valor a Pagar" closes the block.
    const bool ajustes = desconto > Currency() || (acrescimo + t.vFrete) > Currency();

    Add(C() + Justificar(QStringLiteral("Qtde. total de itens|") + QStringLiteral("%1").arg(n.Det.Count(), 3, 10, QLatin1Char('0')), W));
    // Goods and services are summed, because the service amount is kept in a separate total of the
    // document.
    const QString total = QStringLiteral("Valor total R$|") + Dinheiro(t.vProd + n.Total.ISSQNtot.vServ);
    if (ajustes)
        Add(C() + Justificar(total, W));
    else
        Add(QStringLiteral("</ae>") + C() + abre + Justificar(total, W / divisor) + fecha);
    if (desconto > Currency())
        Add(C() + Justificar(QStringLiteral("Desconto") + sufixo + QStringLiteral("|-") + Dinheiro(desconto), W));
    if (acrescimo > Currency())
        Add(C() + Justificar(QStringLiteral("Acréscimo") + sufixo + QStringLiteral("|+") + Dinheiro(acrescimo), W));
    if (t.vFrete > Currency())
        Add(C() + Justificar(QStringLiteral("Frete") + sufixo + QStringLiteral("|+") + Dinheiro(t.vFrete), W));
    if (ajustes)
        Add(QStringLiteral("</ae>") + C() + abre + Justificar(QStringLiteral("Valor a Pagar R$|") + Dinheiro(t.vNF), W / divisor)
            + fecha);
}

void TCrvNFeDANFeESCPOS::MontarPagamentos()
{
    const TNFe& n = *m_nfe;
    const int W = ColunasTexto();
    // Heading and rows share the same bar layout, so the amounts end at the same right edge.
    Add(C() + Justificar(QStringLiteral("FORMA DE PAGAMENTO | VALOR PAGO R$"), W));
    for (int i = 0; i < n.pag.Count(); ++i) {
        const TpagCollectionItem& p = n.pag[i];
        // The description is marked before the column bar is added, so the bar here is the only
        // break in the row.
        Add(C() + Justificar(DadoTexto(ManterDescricaoPagamentos(p)) + QLatin1Char('|') + Dinheiro(p.vPag), W));
    }
    // The document's own change takes precedence; the vTroco property fills in when it is zero. If
    // neither is positive, the line is omitted.
    const Currency troco = n.pag.vTroco > Currency() ? n.pag.vTroco : vTroco;
    if (troco > Currency())
        Add(C() + Justificar(QStringLiteral("Troco R$|") + Dinheiro(troco), W));
}

void TCrvNFeDANFeESCPOS::MontarConsultaChave()
{
    const TNFe& n = *m_nfe;
    const int W = ColunasTexto();
    Add(QStringLiteral("</ce>") + C() + QStringLiteral("<n>Consulte pela Chave de Acesso em</n>"));
    // An address carried by the document wins over the one derived by the component, so the
    // printed address matches the document's own data.
    const QString url = n.infNFeSupl.urlChave.trimmed().isEmpty() ? URLConsultaComponente(n) : n.infNFeSupl.urlChave.trimmed();
    Add(QStringLiteral("</ce>") + C() + QuebrarLinhas(DadoTexto(url), W));
    // infNFe.ID may carry a prefix before the key, so everything but digits is removed before the
    // key is grouped.
    Add(QStringLiteral("</ce>") + C() + QuebrarLinhas(FormatarChaveAcesso(SoDigitos(n.infNFe.ID)), W));
}

QString TCrvNFeDANFeESCPOS::TextoQRCode() const
{
    // The text stored in the document is preferred, so the printed code is the one issued with it.
    // The result can be empty if there is neither text nor component.
    const QString proprio = m_nfe->infNFeSupl.qrCode.trimmed();
    return proprio.isEmpty() ? URLQRCodeComponente(*m_nfe) : proprio;
}

// Returns the consumer block, ending in a line break so that MontarLateral can concatenate it with
// the next block and count lines. metade wraps it to half the width.
QString TCrvNFeDANFeESCPOS::MontarConsumidor(bool metade) const
{
    const TNFe& n = *m_nfe;
    const int w = metade ? ColunasTexto() / 2 : ColunasTexto();
    const TDest& d = n.Dest;
    QString texto;
    // A foreign identification has precedence over a tax number. Fewer than 12 characters means a
    // CPF: 11 digits print as CPF, 14 as CNPJ.
    if (!d.idEstrangeiro.trimmed().isEmpty())
        texto = QStringLiteral("CONSUMIDOR - Id. Estrangeiro ") + DadoTexto(d.idEstrangeiro.trimmed());
    else if (!d.CNPJCPF.trimmed().isEmpty())
        texto = d.CNPJCPF.trimmed().size() < 12 ? QStringLiteral("CONSUMIDOR - CPF ") + FormatarCPF(d.CNPJCPF)
                                                : QStringLiteral("CONSUMIDOR - CNPJ ") + FormatarCNPJ(d.CNPJCPF);
    // An anonymous sale ends here; name and address are printed only for an identified consumer.
    if (texto.isEmpty())
        return C() + QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO\n");
    QStringList linhas;
    linhas << QStringLiteral("</ce>") + C() + QStringLiteral("<n>") + QuebrarLinhas(texto, w) + QStringLiteral("</n> ");
    linhas << QuebrarLinhas(DadoTexto(d.xNome.trimmed()), w);
    const TEnderDest& e = d.EnderDest;
    QString endereco = e.xLgr.trimmed();
    // The house number is added only after a street, since on its own it would say nothing.
    if (!endereco.isEmpty())
        endereco += QLatin1Char(' ') + e.nro.trimmed();
    endereco = (endereco + QLatin1Char(' ') + e.xCpl.trimmed() + QLatin1Char(' ') + e.xBairro.trimmed() + QLatin1Char(' ')
                + e.xMun.trimmed() + QLatin1Char(' ') + e.UF.trimmed())
                   .trimmed();
    if (!endereco.isEmpty())
        linhas << C() + QuebrarLinhas(DadoTexto(endereco), w);
    return linhas.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TCrvNFeDANFeESCPOS::MontarIdentificacao(bool metade) const
{
    const TNFe& n = *m_nfe;
    const int w = metade ? ColunasTexto() / 2 : ColunasTexto();
    // In the half-width form labels and values go on separate lines; in the full form they share
    // one.
    const QString sep = metade ? QStringLiteral("\n") : QStringLiteral(" ");
    // Padding to nine digits is optional: 123 prints as "000000123" or as "123".
    const QString numero = FormatarNumeroDocumento ? QStringLiteral("%1").arg(n.Ide.nNF, 9, 10, QLatin1Char('0'))
                                                   : QString::number(n.Ide.nNF);
    // The Protocolo property stands in for a document that lacks its authorisation protocol.
    const QString protocolo = n.procNFe.nProt.trimmed().isEmpty() ? Protocolo.trimmed() : n.procNFe.nProt.trimmed();
    QString r = QStringLiteral("</ce>") + C() + QStringLiteral("<n>")
                + QuebrarLinhas(QStringLiteral("NFC-e nº ") + numero + QStringLiteral(" Série ")
                                    + QStringLiteral("%1").arg(n.Ide.serie, 3, 10, QLatin1Char('0')) + sep + DataHoraEscPos(n.Ide.dEmi),
                                w)
                + QStringLiteral("</n>");
    // While there is no protocol, the slip says whose copy it is.
    if (protocolo.isEmpty())
        r += sep + (ViaConsumidor ? QStringLiteral("Via Consumidor") : QStringLiteral("Via Empresa"));
    r += QLatin1Char('\n');
    // The authorisation lines are left out only for an offline document without a protocol, as it
    // has not been authorised yet. The date line also needs a receipt date other than zero.
    if (!(n.Ide.tpEmis == teOffLine && protocolo.isEmpty())) {
        r += C() + QuebrarLinhas(QStringLiteral("<n>Protocolo de Autorização:</n>") + sep + DadoTexto(protocolo), w)
             + QLatin1Char('\n');
        if (n.procNFe.dhRecbto != 0)
            r += C() + QuebrarLinhas(QStringLiteral("<n>Data de Autorização</n>") + sep + DataHoraEscPos(n.procNFe.dhRecbto), w)
                 + QLatin1Char('\n');
    }
    return r + QStringLiteral("</fn>\n");
}

QString TCrvNFeDANFeESCPOS::MontarMensagemFiscal() const
{
    const TNFe& n = *m_nfe;
    QStringList linhas;
    // infAdFisco may hold several lines separated by the component's break character, while xMsg
    // is taken as a single line. With neither, the result is empty and the caller adds no entry.
    const QString fisco = n.InfAdic.infAdFisco.trimmed();
    if (!fisco.isEmpty())
        linhas << C() + DadoEmLinhas(fisco, CaractereQuebraDeLinha(), QStringLiteral("\n"));
    const QString msg = n.procNFe.xMsg.trimmed();
    if (!msg.isEmpty())
        linhas << C() + DadoTexto(msg);
    return linhas.isEmpty() ? QString() : linhas.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TCrvNFeDANFeESCPOS::MontarQRCode(const QString& qr, bool legenda) const
{
    // A "|" in the code's text is hidden here and restored by EntradaParaImpressora, so the
    // encoded content keeps it.
    const QString linhaQR = QStringLiteral("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>")
                            + QString::number(PosPrinter->ConfigQRCode.LarguraModulo()) + QStringLiteral("</qrcode_largura>")
                            + QStringLiteral("<qrcode>") + DadoTexto(qr) + QStringLiteral("</qrcode>");
    // The receipt prints the bare code. The event slip asks for the legend, which adds the caption
    // and the protocol with its receipt date.
    if (!legenda)
        return linhaQR;
    const TNFe& n = *m_nfe;
    const QString protocolo = n.procNFe.nProt.trimmed().isEmpty() ? Protocolo.trimmed() : n.procNFe.nProt.trimmed();
    return QStringList{QStringLiteral("</fn></linha_simples>"), QStringLiteral("</ce>Consulta via leitor de QR Code"), linhaQR,
                       C() + QStringLiteral("Protocolo de Autorização"),
                       C() + DadoTexto(protocolo) + QLatin1Char(' ') + DataHoraEscPos(n.procNFe.dhRecbto) + QStringLiteral("</fn>"),
                       QStringLiteral("</linha_simples>")}
        .join(QLatin1Char('\n'));
}

void TCrvNFeDANFeESCPOS::MontarLateral(const QString& qr)
{
    Add(QStringLiteral(" "));
    // Everything for the right-hand region must be in this string before its lines are counted for
    // the height. The null filler selects the narrow form of the environment message.
    const QString texto = QLatin1Char('\n') + MontarConsumidor(true) + MontarIdentificacao(true) + MontarMensagemFiscal()
                          + MontarMensagemAmbiente(QChar(), true);
    const int linhas = int(texto.count(QLatin1Char('\n'))) + 1;
    // Measured on the plain text as it will be encoded; marked or escaped text would have a
    // different length and so a different height.
    const int q = PosPrinter->CalcularAlturaQRCodeAlfaNumM(ParaWin1252(qr));
    const int t = PosPrinter->CalcularAlturaTexto(linhas);
    // The taller of code and text sets the height of both regions, so neither is clipped.
    const int h = std::max(q, t);
    // Centres the code in the left 270, taking q / 2 as its width. With q 300 that is (270 - 150)
    // / 2 = 60, and the region is 210 wide, ending at 270. A larger code is held at the left edge.
    const int l = std::max(0, 270 - q / 2) / 2;
    // <mp> opens with this entry and closes with the next, so both must be added in a row.
    Add(QStringLiteral("<mp>") + QString::fromLatin1(PosPrinter->ConfigurarRegiaoModoPagina(l, 0, h, 270 - l, 0))
        + MontarQRCode(qr, false));
    Add(QString::fromLatin1(PosPrinter->ConfigurarRegiaoModoPagina(270, 0, h, 325, 0)) + texto + QStringLiteral("</mp>"));
}

void TCrvNFeDANFeESCPOS::MontarObservacoes()
{
    const TNFe& n = *m_nfe;
    const int W = ColunasTexto();
    const QString quebra = CaractereQuebraDeLinha();
    // The option covers just the obsCont list; infCpl below prints whenever it has text.
    if (ImprimeInfContr)
        for (int i = 0; i < n.InfAdic.obsCont.Count(); ++i) {
            const TobsContCollectionItem& o = n.InfAdic.obsCont[i];
            Add(C() + DadoTexto(o.xCampo.trimmed()) + QStringLiteral(": ") + DadoEmLinhas(o.xTexto.trimmed(), quebra, QStringLiteral("\n")));
        }
    if (!n.InfAdic.infCpl.trimmed().isEmpty())
        Add(C() + DadoEmLinhas(n.InfAdic.infCpl, quebra, QStringLiteral("\n")));
    const TEntrega& e = n.Entrega;
    // The street decides whether there is a separate delivery address at all; without it the name
    // is not printed either.
    if (!e.xLgr.trimmed().isEmpty()) {
        QStringList linhas{C() + QStringLiteral("INFORMAÇÕES SOBRE A ENTREGA")};
        if (!e.xNome.trimmed().isEmpty())
            linhas << QuebrarLinhas(DadoTexto(e.xNome.trimmed()), W);
        const QString endereco = (e.xLgr.trimmed() + QLatin1Char(' ') + e.nro.trimmed() + QLatin1Char(' ') + e.xCpl.trimmed()
                                  + QLatin1Char(' ') + e.xBairro.trimmed() + QLatin1Char(' ') + e.xMun.trimmed()
                                  + QLatin1Char(' ') + e.UF.trimmed())
                                     .trimmed();
        if (!endereco.isEmpty())
            linhas << C() + QuebrarLinhas(DadoTexto(endereco), W);
        Add(linhas.join(QLatin1Char('\n')));
    }
}

void TCrvNFeDANFeESCPOS::MontarTributos()
{
    if (ImprimeTributos == trbNenhum)
        return;
    const TNFe& n = *m_nfe;
    const int W = ColunasTexto();
    const Currency soma = vTribFed + vTribEst + vTribMun;
    // The split form uses the amounts set on this object. If they add up to zero, even this mode
    // falls through to the single total carried by the document.
    if (ImprimeTributos == trbSeparadamente && soma > Currency())
        Add(C() + QuebrarLinhas(QStringLiteral("Tributos Incidentes Lei Federal 12.741/12 - Total R$ %1 Federal R$ %2 "
                                               "Estadual R$ %3 Municipal R$ %4")
                                    .arg(Dinheiro(soma), Dinheiro(vTribFed), Dinheiro(vTribEst), Dinheiro(vTribMun)),
                                W));
    else if (n.Total.ICMSTot.vTotTrib > Currency())
        Add(C() + QuebrarLinhas(QStringLiteral("Tributos Totais Incidentes(Lei Federal 12.741/12): R$ %1")
                                    .arg(Dinheiro(n.Total.ICMSTot.vTotTrib)),
                                W));
}

void TCrvNFeDANFeESCPOS::MontarRodape()
{
    const int W = ColunasTexto();
    if (!Sistema.isEmpty())
        Add(QStringLiteral("</ce>") + C() + QuebrarLinhas(DadoTexto(Sistema), W));
    if (!Site.isEmpty())
        Add(QStringLiteral("</ce>") + C() + QuebrarLinhas(DadoTexto(Site), W));
    // Without a cutter the paper is fed instead, so the last lines clear the print head for
    // tearing.
    Add(PosPrinter->CortaPapel ? QStringLiteral("</corte>") : QStringLiteral("</pular_linhas>"));
}

// Joins what was sent for each event (InfEvento) with what came back (RetInfEvento) in one flat
// record. The order is kept, so the first record is the list's first event.
QList<TEventoImpressao> EventosParaImpressao(const TEventoNFe& lista)
{
    QList<TEventoImpressao> r;
    for (int i = 0; i < lista.Evento.Count(); ++i) {
        const TInfEventoCollectionItem& item = lista.Evento[i];
        const TInfEvento& ev = item.InfEvento;
        TEventoImpressao e;
        e.cOrgao = ev.cOrgao();
        e.dhEvento = ev.dhEvento;
        e.nSeqEvento = ev.nSeqEvento;
        e.versaoEvento = ev.versaoEvento;
        e.TipoEvento = ev.TipoEvento();
        e.DescEvento = ev.DescEvento();
        e.xJust = ev.detEvento.xJust;
        e.xCorrecao = ev.detEvento.xCorrecao;
        e.tpAmbRetorno = item.RetInfEvento.tpAmb;
        e.xMotivo = item.RetInfEvento.xMotivo;
        e.nProt = item.RetInfEvento.nProt;
        e.dhRegEvento = item.RetInfEvento.dhRegEvento;
        r << e;
    }
    return r;
}

// ---- events and voiding ---------------------------------------------------------------

bool TCrvNFeDANFeESCPOS::EventosDoComponente(QList<TEventoImpressao>& eventos) const
{
    // False means there is no component to ask. An existing component with no events still returns
    // true and yields an empty list, which the caller handles differently.
    if (!CrvNFe)
        return false;
    eventos = EventosParaImpressao(CrvNFe->EventoNFe());
    return true;
}

bool TCrvNFeDANFeESCPOS::InutilizacaoDoComponente(TInutilizacaoImpressao& inutilizacao) const
{
    TRetInutNFe r;
    // On failure the output argument is left as it was.
    if (!CrvNFe || !CrvNFe->InutNFe().DadosParaImpressao(r))
        return false;
    // The values are matched by position, so this list must follow the field order of
    // TInutilizacaoImpressao.
    inutilizacao = TInutilizacaoImpressao{r.cUF, r.tpAmb, r.ano, r.Modelo, r.Serie, r.nNFIni, r.nNFFin, r.cStat,
                                          r.xMotivo, r.nProt, r.dhRecbto, r.xJust};
    return true;
}

void TCrvNFeDANFeESCPOS::ImprimirEVENTO(TNFe* ANFe)
{
    // All events share one slip; MontarEvento and MontarJustificativa adapt it to the kind of
    // event.
    ImprimirCancelamento(ANFe);
}

void TCrvNFeDANFeESCPOS::ImprimirCancelamento(TNFe* ANFe)
{
    m_linhas.clear();
    TNFe& nfe = Documento(ANFe);
    QList<TEventoImpressao> eventos;
    // Document and event are checked before the printer is activated, so missing data is reported
    // without touching the device.
    if (!EventosDoComponente(eventos))
        throw ECrvNFeException(QStringLiteral("Arquivo de Evento não informado!"));
    VerificarPosPrinter();
    m_nfe = &nfe;
    // Same cleanup as for the receipt: the borrowed pointer and the lines are dropped on every
    // exit.
    struct Limpar {
        TCrvNFeDANFeESCPOS* c;
        ~Limpar() { c->m_nfe = nullptr; c->m_linhas.clear(); }
    } limpar{this};
    MontarCabecalho();
    // Just the first event is printed. With an empty list the slip still comes out, without event
    // data or justification.
    if (!eventos.isEmpty())
        MontarEvento(eventos.first());
    Add(MontarConsumidor(false));
    if (!eventos.isEmpty())
        MontarJustificativa(eventos.first());
    Add(MontarQRCode(TextoQRCode(), true));
    MontarRodape();
    Enviar(NumCopias());
}

void TCrvNFeDANFeESCPOS::MontarEvento(const TEventoImpressao& e)
{
    const TNFe& n = *m_nfe;
    const QString chave = SoDigitos(n.infNFe.ID);
    const QString numero = FormatarNumeroDocumento ? QStringLiteral("%1").arg(n.Ide.nNF, 9, 10, QLatin1Char('0'))
                                                   : QString::number(n.Ide.nNF);
    // Eleven columns leave at least one blank after the longest labels, such as "Protocolo:" with
    // 10 characters, and align the values.
    const auto rotulo = [](const QString& r) { return AlinharEsquerda(r, 11); };
    Add(QStringLiteral("</fn></ce><n>Nota Fiscal para Consumidor Final</n>"));
    Add(QStringLiteral("Número: ") + numero + QStringLiteral(" Série: ") + QStringLiteral("%1").arg(n.Ide.serie, 3, 10, QLatin1Char('0')));
    Add(QStringLiteral("Emissão: ") + DataHoraEscPos(n.Ide.dEmi) + QStringLiteral("</n>"));
    if (n.Total.ICMSTot.vNF > Currency())
        Add(QStringLiteral("Valor Documento: R$ ") + Dinheiro(n.Total.ICMSTot.vNF) + QStringLiteral("</n>"));
    Add(QStringLiteral(" "));
    Add(C() + QStringLiteral("CHAVE ACESSO"));
    Add(FormatarChaveAcesso(chave));
    Add(QStringLiteral("</linha_simples>"));
    Add(QStringLiteral("</fn><n>EVENTO</n>"));
    // An access key begins with the two-digit state code, so a key starting with 35 supplies 35
    // when the event names no body.
    const int orgao = e.cOrgao != 0 ? e.cOrgao : chave.left(2).toInt();
    Add(QStringLiteral("</fn></ae>") + rotulo(QStringLiteral("Evento:")) + DadoTexto(e.TipoEvento));
    Add(rotulo(QStringLiteral("Descrição:")) + DadoTexto(e.DescEvento));
    Add(rotulo(QStringLiteral("Orgão:")) + QString::number(orgao));
    Add(rotulo(QStringLiteral("Ambiente:"))
        + (e.tpAmbRetorno == taHomologacao ? QStringLiteral("HOMOLOGAÇÃO - SEM VALOR FISCAL") : QStringLiteral("PRODUCAO")));
    Add(rotulo(QStringLiteral("Emissão:")) + DataHoraEscPos(e.dhEvento));
    Add(rotulo(QStringLiteral("Sequencia:")) + QString::number(e.nSeqEvento));
    Add(rotulo(QStringLiteral("Versão:")) + DadoTexto(e.versaoEvento));
    Add(rotulo(QStringLiteral("Status:")) + DadoTexto(e.xMotivo));
    Add(rotulo(QStringLiteral("Protocolo:")) + DadoTexto(e.nProt));
    Add(rotulo(QStringLiteral("Registro:")) + DataHoraEscPos(e.dhRegEvento));
    Add(QStringLiteral("</linha_simples>"));
}

void TCrvNFeDANFeESCPOS::MontarJustificativa(const TEventoImpressao& e)
{
    // A justification has precedence over a correction text, so at most one of the two blocks
    // prints.
    if (!e.xJust.trimmed().isEmpty()) {
        Add(QStringLiteral("</linha_simples>"));
        Add(QStringLiteral("</fn></ce><n>JUSTIFICATIVA</n>"));
        Add(QStringLiteral("</fn></ae>") + DadoTexto(e.xJust));
    } else if (!e.xCorrecao.trimmed().isEmpty()) {
        Add(QStringLiteral("</linha_simples>"));
        Add(QStringLiteral("</fn></ce><n>CORREÇÃO</n>"));
        Add(QStringLiteral("</fn></ae>") + DadoTexto(e.xCorrecao));
    }
}

void TCrvNFeDANFeESCPOS::ImprimirINUTILIZACAO(TNFe* ANFe)
{
    m_linhas.clear();
    TNFe* nfe = ANFe;
    // The document is optional on this slip, as it merely supplies the issuer header. An empty
    // list leaves nfe null and the slip prints without that header.
    if (!nfe) {
        const std::vector<TNFe*> docs = DocumentosParaImprimir(nullptr); // no component: raises
        if (!docs.empty())
            nfe = docs.front();
    }
    TInutilizacaoImpressao inut;
    if (!InutilizacaoDoComponente(inut))
        throw ECrvNFeException(QStringLiteral("Objeto de inutilização não atribuído."));
    if (!PosPrinter)
        throw ECrvNFeException(QStringLiteral("Componente PosPrinter não associado"));
    m_nfe = nfe;
    struct Limpar {
        TCrvNFeDANFeESCPOS* c;
        ~Limpar() { c->m_nfe = nullptr; c->m_linhas.clear(); }
    } limpar{this};
    const int W = ColunasTexto();
    Add(QStringLiteral("</ce>") + C() + QStringLiteral("<n>")
        + QuebrarLinhas(QStringLiteral("INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E"), W) + QStringLiteral("</n>"));
    Add(QStringLiteral("</ae> Não possui valor fiscal, simples representação do fato indicado abaixo."));
    Add(QStringLiteral("CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA"));
    Add(QStringLiteral("</linha_simples>"));
    // MontarCabecalho dereferences m_nfe and is skipped without a document. The rest of the slip
    // uses inut and settings of the object, so it needs none.
    if (nfe) {
        MontarCabecalho();
        Add(QStringLiteral("</linha_simples>"));
    }
    // Wide enough for "NUM. INUTILIZADA:", 17 characters, plus one blank.
    const auto rotulo = [](const QString& r) { return AlinharEsquerda(r, 18); };
    Add(QStringLiteral("</fn></ce><n>INUTILIZAÇÃO</n>"));
    Add(QStringLiteral("</fn></ae>") + rotulo(QStringLiteral("ÓRGÃO:")) + QString::number(inut.cUF));
    Add(rotulo(QStringLiteral("AMBIENTE:"))
        + (inut.tpAmb == taHomologacao ? QStringLiteral("HOMOLOGAÇÃO - SEM VALOR FISCAL") : QStringLiteral("PRODUÇÃO")));
    Add(rotulo(QStringLiteral("ANO:")) + QString::number(inut.ano));
    Add(rotulo(QStringLiteral("MODELO:")) + QString::number(inut.Modelo));
    Add(rotulo(QStringLiteral("SERIE:")) + QString::number(inut.Serie));
    Add(rotulo(QStringLiteral("NUM. INUTILIZADA:")) + QString::number(inut.nNFIni) + QStringLiteral(" a ") + QString::number(inut.nNFFin));
    Add(rotulo(QStringLiteral("STATUS:")) + QString::number(inut.cStat) + QStringLiteral(" - ") + DadoTexto(inut.xMotivo));
    Add(rotulo(QStringLiteral("NÚM. PROTOCOLO:")) + DadoTexto(inut.nProt) + QLatin1Char(' ') + DataHoraEscPos(inut.dhRecbto));
    Add(QStringLiteral("</linha_simples>"));
    if (!inut.xJust.trimmed().isEmpty()) {
        Add(QStringLiteral("</fn></ce><n>JUSTIFICATIVA</n>"));
        Add(QStringLiteral("</fn></ae>") + DadoTexto(inut.xJust));
        Add(QStringLiteral("</linha_simples>"));
    }
    MontarRodape();
    Enviar(NumCopias());
}

// ---- free text --------------------------------------------------------------------

void TCrvNFeDANFeESCPOS::ImprimirRelatorio(const QStringList& texto, int vias, bool cortaPapel, bool logo)
{
    // Needs a printer but no document: m_nfe is neither set nor read here.
    if (!PosPrinter)
        throw ECrvNFeException(QStringLiteral("Componente PosPrinter não associado"));
    m_linhas.clear();
    Add(QStringLiteral("</zera>") + (logo ? QStringLiteral("</ce></logo>") : QString()) + QStringLiteral("</ae>"));
    // Every line is marked as data, so a "<" in the caller's text prints as a character and cannot
    // act as a tag.
    for (const QString& l : texto)
        Add(DadoTexto(l));
    // The cut follows the caller's argument, unlike MontarRodape, which follows the printer's
    // CortaPapel setting.
    Add(cortaPapel ? QStringLiteral("</corte>") : QStringLiteral("</pular_linhas>"));
    Enviar(vias, true);
}

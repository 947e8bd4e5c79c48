/*
 * Builds and fills the A4 portrait DANFE and reshapes the same sections into the landscape one.
 * Construction only installs a handler; when the report is prepared, Montar creates the bands,
 * adapts them for landscape, fills them from the note and installs the page handlers, in that
 * order. The Montar methods leave pointers to their controls in Impl and the Preencher methods
 * write through them, while item rows are filled again for each record during printing. Tags,
 * captions and some exact positions identify controls in later steps, so changing one in a builder
 * means checking the code that searches for it.
 */
#include "CrvNFeDANFeRLRetrato.h"

#include "CrvUtil.h"
#include "CrvValidador.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"
#include "webservices/ResultadoSefaz.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>

namespace {

// Portrait content width in pixels. The section rows use fixed box widths that add up to 742, and
// the landscape stretch and the pre-printed paper mapping divide by it, so it cannot change alone.
constexpr int kLargura = 742;

// The captions of the taxes' band, first row then second: a box for every amount the total adds and
// for the destination's share (MOC 7.0, Anexo II, Manual de Especificações Técnicas do DANFE; NT
// 2015.003 for the destination's share, NT 2016.002 for the FCP boxes; the import tax, vII, W11).
constexpr int kNumCaixasImposto = 17;
// The index is a box's identity: MontarImposto places boxes by index and PreencherTotais lists the
// amounts in the same order. A new caption goes at the end, as index 16 does although it prints in
// the middle of the second row. FinalizarPaisagem finds some of these boxes by their exact
// caption.
constexpr const char* kCaixasImposto[kNumCaixasImposto] = {
    "BASE DE CÁLCULO DO ICMS", "VALOR DO ICMS",  "BASE CÁLC. ICMS SUBST.", "VALOR DO ICMS SUBST.", "VALOR DO FCP SUBST.",
    "V. FCP UF DEST.",         "VALOR APROX. DOS TRIBUTOS", "VALOR TOTAL DOS PRODUTOS", "VALOR DO FRETE", "VALOR DO SEGURO",
    "DESCONTO",                "OUTRAS DESP. ACESS.", "VALOR DO IPI", "V. IPI DEVOL.", "V. ICMS UF DEST.", "VALOR TOTAL DA NOTA",
    "V. IMP. IMPORTAÇÃO"};
// The header's three boxes: the key box is as wide as a 44-digit Code 128 of 1/75 in modules
// with its quiet zones needs (297 modules, 380 px), the emitter's and DANFE's boxes give way.
constexpr int kEmitente = 238;                     // emitter box width
constexpr int kDanfe = kEmitente + 2;              // DANFE box left
constexpr int kLarguraDanfe = 112;
// 240 + 112 + 2 = 354, which leaves 388 px for the key box. The code is inset 2 px on both sides
// and so gets 384, the same as kLarguraCodigoChave.
constexpr int kChave = kDanfe + kLarguraDanfe + 2; // key box left
constexpr int kLarguraChave = kLargura - kChave;
// Where pre-printed paper has the DANFE and key boxes (the layout before the key box grew).
constexpr double kDanfePapel = 272, kLarguraDanfePapel = 116, kChavePapel = 390;
constexpr int kTitulo = 12; // height of a section title
// PreencherCanhoto and Montar rely on this line: the summary above it is shrunk until it ends 1 px
// before these captions.
constexpr int kRotulosCanhotoBarra = 50; // top of the writing lines' captions in the stub with the code
// A 44-digit key's Code 128 in 1/75 in modules (every form's) with its quiet zones: 297 modules.
constexpr int kLarguraCodigoChave = 384;

// Shrinks a wrapped text's font (to 4 pt at the least) until its lines fit `altura`.
void CaberNaAltura(TRLMemo& m, int altura)
{
    // Measured again after every quarter point, because a smaller font lowers the line height and
    // can also wrap the text into fewer lines. At 4 pt the loop ends even if the text is still too
    // tall.
    while (m.Font.Size > 4 && m.LinhasImpressas().size() * AlturaLinhaRelatorio(m.Font) > altura)
        m.Font.Size = std::max(4.0, m.Font.Size - 0.25);
}
constexpr int kAlturaContinuacao = 20; // least height of the additional data's continuation frame

// Tags: the role of each control, which the font rules go by.
enum : int { tagCanhoto = 1, tagRazao = 4, tagRotulo = 10, tagMemoAdic = 20, tagTitulo = 30, tagValor = 703,
             tagPortal = 704, tagItem = 705 };

// Zero stands for a date that was not given and prints as blank rather than as the epoch date.
QString DataRetrato(TDateTime d)
{
    return d == 0 ? QString() : DataDeTDateTime(d).toString(QStringLiteral("dd/MM/yyyy"));
}

QString DataHoraRetrato(TDateTime d)
{
    return d == 0 ? QString() : DeTDateTime(d).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// The code is kept as a number, so leading zeros are restored first: 1310100 becomes 01310100 and
// prints as 01310-100. Zero or less means not given and returns an empty string.
QString CepFormatado(int cep)
{
    if (cep <= 0)
        return {};
    const QString d = QStringLiteral("%1").arg(cep, 8, 10, QLatin1Char('0'));
    return d.left(5) + QLatin1Char('-') + d.mid(5);
}

QString Valor(Currency v) { return FormatarMascaraBR(v, QStringLiteral(",0.00")); }

// "0" counts as no number, like an empty one: "Rua A" with "12" gives "Rua A, 12", with "0" just
// "Rua A".
QString EnderecoComNumero(const QString& xLgr, const QString& nro)
{
    return xLgr.trimmed() + (nro == QLatin1String("0") || nro.isEmpty() ? QString() : QStringLiteral(", ") + nro);
}

} // namespace

// Fields of the form that the handlers fill.
struct TfrlDANFeRLRetrato::Impl
{
    // Refers back to the form that owns this Impl, so both end together.
    TfrlDANFeRLRetrato& f;
    explicit Impl(TfrlDANFeRLRetrato& form) : f(form) {}

    bool montado = false;
    bool paisagem = false;
    bool itensImpressos = false; // the item table's closing band has come: later pages need no item heading
    int altLinha = 30;
    QString FRecebemoDe;

    // stub
    TRLMemo* rlmRecebemoDe = nullptr;
    TRLLabel* rllResumo = nullptr;
    TRLLabel* rllNumNF0 = nullptr;
    TRLLabel* rllSerie0 = nullptr;
    // Filled by MontarCanhoto and read by index in PreencherCanhoto: 0 is the outer frame, 5 the
    // frame of the number box and 6 its "NF-e" caption. A control pushed between them would shift
    // these positions. FormularioContinuo hides the whole list.
    std::vector<TRLControl*> fixosCanhoto;
    TRLMemo* rlmRecebemoDeBarra = nullptr;
    TRLMemo* rlmResumoBarra = nullptr;
    TRLLabel* rllNumNFBarra = nullptr;
    TRLLabel* rllSerieBarra = nullptr;
    TRLBarcode* rlbCodigoBarrasBarra = nullptr;
    TRLDraw* linhaDivisao = nullptr;
    // emitter, DANFE and key boxes
    TRLImage* rliLogo = nullptr;
    TRLMemo* rlmEmitente = nullptr;
    TRLMemo* rlmEndereco = nullptr;
    // What pre-printed paper already carries or what must not be printed over it;
    // FormularioContinuo hides the whole list. Variable texts such as the number, the series and
    // the page count stay out of it.
    std::vector<TRLControl*> fixosEmitente;
    TRLLabel* rllNumNF1 = nullptr;
    TRLLabel* rllSerie1 = nullptr;
    TRLLabel* rllEntradaSaida = nullptr;
    TRLBarcode* rlbCodigoBarras = nullptr;
    TRLLabel* rllChave = nullptr;
    TRLPanel* caixaChave = nullptr;
    TRLLabel* rllStatus = nullptr;
    TRLLabel* rllPortal[3] = {};
    TRLBarcode* rlbCodigoBarrasFS = nullptr;
    TRLLabel* rllNatOp = nullptr;
    TRLLabel* rllDadosVariaveis1a = nullptr; // protocol caption
    TRLLabel* rllDadosVariaveis1b = nullptr; // protocol value
    TRLLabel* rllInscEstadual = nullptr;
    TRLLabel* rllInscEstSubst = nullptr;
    TRLLabel* rllCNPJ = nullptr;
    // recipient
    TRLLabel *rllDestNome, *rllDestCNPJ, *rllEmissao, *rllDestEndereco, *rllDestBairro, *rllDestCEP, *rllSaida,
        *rllDestCidade, *rllDestFone, *rllDestUF, *rllDestIE, *rllHoraSaida;
    // pickup / delivery: name, cnpj, ie, address, district, cep, city, uf, phone
    TRLLabel* retirada[9] = {};
    TRLLabel* entrega[9] = {};
    // invoice
    TRLLabel* rllFatura1 = nullptr;
    TRLLabel* rotulosFatura[4] = {};
    TRLLabel* valoresFatura[4] = {};
    // instalments and payments grids
    TRLLabel* dupNum[60] = {};
    // Sized for the 60 slots of portrait. Landscape creates 15 and the other pointers stay null,
    // so a loop over these arrays has to stop at SlotsGrade.
    TRLLabel* dupVenc[60] = {};
    TRLLabel* dupValor[60] = {};
    TRLPanel* molduraDup = nullptr;
    std::vector<TRLDraw*> divisoresDup;
    TRLLabel* pagDesc[16] = {};
    TRLLabel* pagValor[16] = {};
    TRLPanel* molduraPag = nullptr;
    std::vector<TRLDraw*> divisoresPag;
    // taxes
    // one per box of the "CÁLCULO DO IMPOSTO" band, in the order of kCaixasImposto (null: not printed)
    TRLLabel* impostos[kNumCaixasImposto] = {};
    // transport
    TRLLabel *rllTransModFrete, *rllTransNome, *rllTransCNPJ, *rllTransIE, *rllTransEndereco, *rllTransCidade,
        *rllTransUF, *rllTransCodigoANTT, *rllTransPlaca, *rllTransUFPlaca;
    TRLLabel* volumes[6] = {};
    TRLPanel* molduraVolumes = nullptr;
    // stamps
    TRLLabel* rllCanceladaDenegada = nullptr;
    TRLLabel* rllContingencia = nullptr;
    TRLLabel* rllDadosContingencia = nullptr;
    // item header
    TRLLabel* rllTituloItens = nullptr;
    TRLLabel *rllCodigo, *rllDescricao, *rllCST, *rllQuant, *rllUnitario, *rllTotal, *rllDesconto;
    // item row
    TRLLabel *txtCodigo, *txtNCM, *txtCST, *txtCFOP, *txtUnidade, *txtQuantidade, *txtValorUnitario, *txtValorTotal,
        *txtValorDesconto, *txtBaseICMS, *txtValorICMS, *txtValorIPI, *txtAliqICMS, *txtAliqIPI;
    TRLMemo* txtDescricao = nullptr;
    TRLMemo* rlmInfAdProd = nullptr;
    // continuation and additional data
    TRLMemo* rlmContinuacao = nullptr;
    TRLMemo* rlmDadosAdicionais = nullptr;
    TRLMemo* rlmReservado = nullptr;
    TRLLabel* rllHomologacao = nullptr;
    TRLLabel* rllSistema = nullptr;
    TRLLabel* rllUsuario = nullptr;
    TRLLabel* issqn[4] = {};
    TRLImage* rliMarcaDagua1 = nullptr;
    QString textoAdicional;
    QString textoContinuacao;

    // ---------------------------------------------------------------- builders

    int LarguraBanda() const { return paisagem ? 998 : kLargura; }

    // The font given here is only the design's starting point. AplicarFontes later goes through
    // the controls and changes family, size and weight by tag, so the tag decides how a text
    // follows the user's font settings.
    TRLLabel* Rotulo(TRLCustomSite* pai, int x, int y, int w, int h, const QString& texto, int tag = 0, double tamanho = 5.5,
                     bool negrito = false, TRLAlignment a = taLeftJustify)
    {
        auto* l = new TRLLabel(pai);
        l->SetBounds(x, y, w, h);
        l->Caption = texto;
        l->Tag = tag;
        l->Font.Name = QStringLiteral("Times New Roman");
        l->Font.Size = tamanho;
        l->Font.Bold = negrito;
        l->Alignment = a;
        return l;
    }

    // Frames do not grow by themselves; the steps that make room for more text set the height or
    // turn expansion on explicitly.
    TRLPanel* Moldura(TRLCustomSite* pai, int x, int y, int w, int h)
    {
        auto* p = new TRLPanel(pai);
        p->SetBounds(x, y, w, h);
        p->Borders.SetAll(true);
        p->AutoExpand = false;
        return p;
    }

    // A boxed field: frame, caption 1 px under the top, value ending at the row's bottom.
    TRLLabel* Campo(TRLCustomSite* pai, int x, int y, int w, const QString& rotulo, TRLAlignment a = taLeftJustify,
                    TRLPanel** moldura = nullptr, TRLLabel** caption = nullptr)
    {
        // Frame, caption and value are three siblings on the band, not children of the frame. With
        // a row of 30 px the value starts 15 px down and is 14 px high, so it ends 1 px above the
        // frame's bottom. Moving or growing a box later means handling all three.
        TRLPanel* m = Moldura(pai, x, y, w, altLinha);
        TRLLabel* c = Rotulo(pai, x + 2, y + 1, w - 4, 9, rotulo, tagRotulo, 5.5);
        TRLLabel* v = Rotulo(pai, x + 3, y + altLinha - 15, w - 6, 14, QString(), tagValor, 8, false, a);
        v->Layout = tlBottom;
        if (moldura)
            *moldura = m;
        if (caption)
            *caption = c;
        return v;
    }

    TRLLabel* TituloSecao(TRLCustomSite* pai, const QString& texto, int y = 0)
    {
        // The tag lets AdaptarPaisagem find the band's title, lift the rest of the band into its
        // place and rotate it. A band with a second control of this tag would have only the first
        // one treated as its title.
        return Rotulo(pai, 0, y, kLargura, kTitulo, texto, tagTitulo, 6.5, true);
    }

    // ---------------------------------------------------------------- bands

    void MontarCanhoto()
    {
        // Both stub layouts are always built, because PreencherCanhoto writes to both and the
        // landscape stub takes its text from the first. Montar and its page handler then show the
        // one that PosCanhotoLayout names.
        TRLReport& r = f.RLNFe;
        f.rlbReciboHeader = new TRLBand(&r, btHeader);
        TRLBand* b = f.rlbReciboHeader;
        b->Width = LarguraBanda();
        b->Height = 52;
        fixosCanhoto.push_back(Moldura(b, 0, 0, 620, 52));
        rlmRecebemoDe = new TRLMemo(b);
        rlmRecebemoDe->SetBounds(4, 2, 612, 10);
        rlmRecebemoDe->Tag = tagCanhoto;
        rlmRecebemoDe->Font.Size = 5.5;
        rllResumo = Rotulo(b, 4, 13, 612, 10, QString(), 0, 6);
        // The writing row has its frames at 25 and its captions at 26. PreencherCanhoto recognises
        // the row by exactly these tops when it moves it up, so no other control of this band
        // should start there.
        fixosCanhoto.push_back(Moldura(b, 0, 25, 130, 27));
        fixosCanhoto.push_back(Rotulo(b, 3, 26, 124, 9, QStringLiteral("DATA DE RECEBIMENTO"), tagRotulo));
        fixosCanhoto.push_back(Moldura(b, 130, 25, 490, 27));
        fixosCanhoto.push_back(Rotulo(b, 133, 26, 484, 9, QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), tagRotulo));
        fixosCanhoto.push_back(Moldura(b, 624, 0, 118, 52));
        fixosCanhoto.push_back(Rotulo(b, 624, 3, 118, 14, QStringLiteral("NF-e"), 0, 11, true, taCenter));
        rllNumNF0 = Rotulo(b, 624, 19, 118, 13, QString(), 0, 8, true, taCenter);
        rllSerie0 = Rotulo(b, 624, 33, 118, 13, QString(), 0, 8, true, taCenter);

        f.rlbReciboHeaderBarra = new TRLBand(&r, btHeader);
        TRLBand* bb = f.rlbReciboHeaderBarra;
        bb->Width = LarguraBanda();
        bb->Height = 85;
        Moldura(bb, 0, 0, kLargura, 85);
        rlmRecebemoDeBarra = new TRLMemo(bb);
        rlmRecebemoDeBarra->SetBounds(4, 2, 348, 20);
        rlmRecebemoDeBarra->Tag = tagMemoAdic;
        rlmRecebemoDeBarra->Font.Size = 5.5;
        rlmResumoBarra = new TRLMemo(bb);
        rlmResumoBarra->SetBounds(4, 24, 348, 20);
        rlmResumoBarra->Tag = tagMemoAdic;
        rlmResumoBarra->Font.Size = 6;
        Rotulo(bb, 4, kRotulosCanhotoBarra, 120, 9, QStringLiteral("DATA DE RECEBIMENTO"), tagRotulo);
        Rotulo(bb, 130, kRotulosCanhotoBarra, 222, 9, QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), tagRotulo);
        rlbCodigoBarrasBarra = new TRLBarcode(bb);
        rlbCodigoBarrasBarra->SetBounds(356, 30, 384, 30); // 1/75 in modules with their quiet zones
        Rotulo(bb, 450, 4, 40, 14, QStringLiteral("NF-e"), 0, 10, true);
        rllNumNFBarra = Rotulo(bb, 490, 4, 110, 14, QString(), 0, 9, true);
        rllSerieBarra = Rotulo(bb, 600, 4, 100, 14, QString(), 0, 9);

        // The cutting line has a band of its own, so it can move to the foot of the page together
        // with whichever stub is shown.
        f.rlbDivisaoRecibo = new TRLBand(&r, btHeader);
        f.rlbDivisaoRecibo->Width = LarguraBanda();
        f.rlbDivisaoRecibo->Height = 14;
        linhaDivisao = new TRLDraw(f.rlbDivisaoRecibo);
        linhaDivisao->SetBounds(0, 0, kLargura, 14);
        linhaDivisao->PenStyle = Qt::DotLine;
    }

    // Builds the header: three boxes of 120 px side by side, then two rows of fields across the
    // full width. With rows of 30 px the band is 120 + 30 + 30 + 2 = 182 high. The texts start
    // empty and come from PreencherIdentificacao, PreencherEmitente, PreencherStatus and
    // PreencherCanhoto.
    void MontarEmitente()
    {
        TRLBand* b = new TRLBand(&f.RLNFe, btHeader);
        f.rlbEmitente = b;
        b->Width = LarguraBanda();
        fixosEmitente.push_back(Moldura(b, 0, 0, kEmitente, 120));
        fixosEmitente.push_back(Rotulo(b, 4, 2, kEmitente - 8, 9, QStringLiteral("IDENTIFICAÇAO DO EMITENTE"), 0, 5.5));
        rliLogo = new TRLImage(b);
        rliLogo->SetBounds(4, 40, 80, 64);
        rliLogo->Scaled = true;
        rliLogo->Center = true;
        fixosEmitente.push_back(rliLogo);
        rlmEmitente = new TRLMemo(b);
        rlmEmitente->SetBounds(4, 13, kEmitente - 8, 26);
        rlmEmitente->Tag = tagRazao;
        rlmEmitente->Alignment = taCenter;
        rlmEmitente->Font.Bold = true;
        fixosEmitente.push_back(rlmEmitente);
        rlmEndereco = new TRLMemo(b);
        rlmEndereco->SetBounds(88, 40, kEmitente - 92, 65);
        rlmEndereco->Tag = tagValor;
        rlmEndereco->Alignment = taCenter;
        rlmEndereco->AutoSize = false;
        fixosEmitente.push_back(rlmEndereco);

        // DANFE box
        std::vector<TRLControl*>& fx = fixosEmitente;
        fx.push_back(Moldura(b, kDanfe, 0, kLarguraDanfe, 120));
        fx.push_back(Rotulo(b, kDanfe, 3, kLarguraDanfe, 16, QStringLiteral("DANFE"), 0, 12, true, taCenter));
        fx.push_back(Rotulo(b, kDanfe, 20, kLarguraDanfe, 9, QStringLiteral("DOCUMENTO AUXILIAR DA"), 0, 6, false, taCenter));
        fx.push_back(Rotulo(b, kDanfe, 28, kLarguraDanfe, 9, QStringLiteral("NOTA FISCAL ELETRÔNICA"), 0, 6, false, taCenter));
        fx.push_back(Rotulo(b, kDanfe + 6, 42, 62, 9, QStringLiteral("0 - ENTRADA"), 0, 6));
        fx.push_back(Rotulo(b, kDanfe + 6, 51, 62, 9, QStringLiteral("1 - SAÍDA"), 0, 6));
        fx.push_back(Moldura(b, kDanfe + 76, 42, 20, 18));
        rllEntradaSaida = Rotulo(b, kDanfe + 76, 43, 20, 16, QString(), 0, 10, true, taCenter);
        rllNumNF1 = Rotulo(b, kDanfe, 64, kLarguraDanfe, 14, QString(), 0, 9, true, taCenter);
        rllSerie1 = Rotulo(b, kDanfe, 79, kLarguraDanfe, 12, QString(), 0, 8, true, taCenter);
        // Not added to the fixed controls: the page number still has to be printed on pre-printed
        // paper, and FormularioContinuo also skips this control type when it hides labels.
        auto* folha = new TRLSystemInfo(b);
        folha->SetBounds(kDanfe, 93, kLarguraDanfe, 12);
        folha->Info = itPagePreview;
        folha->Text = QStringLiteral("fl. ");
        folha->Alignment = taCenter;
        folha->Font.Size = 8;
        folha->Font.Bold = true;

        // key box
        caixaChave = Moldura(b, kChave, 0, kLarguraChave, 120);
        rlbCodigoBarras = new TRLBarcode(b);
        rlbCodigoBarras->SetBounds(kChave + 2, 5, kLarguraChave - 4, 36); // the frame's inside
        fx.push_back(Moldura(b, kChave, 43, kLarguraChave, 28));
        fx.push_back(Rotulo(b, kChave + 3, 44, 200, 9, QStringLiteral("CHAVE DE ACESSO"), tagRotulo));
        rllChave = Rotulo(b, kChave + 3, 54, kLarguraChave - 6, 15, QString(), tagValor, 8, true, taCenter);
        const QString portal[3] = {QStringLiteral("Consulta de autenticidade no portal nacional da NF-e"),
                                   QStringLiteral("www.nfe.fazenda.gov.br/portal"),
                                   QStringLiteral("ou no site da Sefaz Autorizadora")};
        for (int i = 0; i < 3; ++i) {
            rllPortal[i] = Rotulo(b, kChave + 3, 73 + i * 10, kLarguraChave - 6, 10, portal[i], tagPortal, 7, i == 1, taCenter);
            // The portal lines start hidden; PreencherIdentificacao shows them according to the
            // emission type and the reply.
            rllPortal[i]->Visible = false;
        }
        rlbCodigoBarrasFS = new TRLBarcode(b);
        // Covers the same strip as the portal lines, 74 to 102 against 73 to 103. The two exclude
        // each other: the emission types that show this second code leave the portal lines hidden.
        rlbCodigoBarrasFS->SetBounds(kChave + 2, 74, kLarguraChave - 4, 28);
        rlbCodigoBarrasFS->Visible = false;
        rllStatus = Rotulo(b, kChave + 3, 103, kLarguraChave - 6, 16, QString(), 0, 11, true, taCenter);
        rllStatus->Font.Color = Qt::red;

        const int y1 = 120;
        TRLLabel* rot = nullptr;
        rllNatOp = Campo(b, 0, y1, 390, QStringLiteral("NATUREZA DA OPERAÇÃO"));
        // The caption is kept as well as the value, because the box changes its meaning: protocol,
        // contingency data of the note, or EPEC registration number.
        rllDadosVariaveis1b = Campo(b, 390, y1, 352, QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"), taCenter, nullptr, &rot);
        rllDadosVariaveis1a = rot;
        const int y2 = y1 + altLinha;
        rllInscEstadual = Campo(b, 0, y2, 247, QStringLiteral("INSCRIÇÃO ESTADUAL"));
        rllInscEstSubst = Campo(b, 247, y2, 247, QStringLiteral("INSCRIÇÃO ESTADUAL DO SUBST. TRIB."));
        rllCNPJ = Campo(b, 494, y2, 248, QStringLiteral("CNPJ / CPF"));
        b->Height = y2 + altLinha + 2;
    }

    // Three rows whose widths each add up to 742: 430 + 170 + 142, then 330 + 170 + 100 + 142,
    // then 300 + 130 + 40 + 130 + 142. A box can be widened only at the cost of another one in its
    // row. With rows of 30 px the band is 104 high.
    void MontarDestinatario()
    {
        TRLBand* b = new TRLBand(&f.RLNFe, btTitle);
        f.rlbDestinatario = b;
        b->Width = LarguraBanda();
        TituloSecao(b, QStringLiteral("DESTINATÁRIO / REMETENTE"));
        int y = kTitulo;
        rllDestNome = Campo(b, 0, y, 430, QStringLiteral("NOME / RAZÃO SOCIAL"));
        rllDestCNPJ = Campo(b, 430, y, 170, QStringLiteral("CNPJ / CPF"), taCenter);
        rllEmissao = Campo(b, 600, y, 142, QStringLiteral("DATA DA EMISSÃO"), taCenter);
        y += altLinha;
        rllDestEndereco = Campo(b, 0, y, 330, QStringLiteral("ENDEREÇO"));
        rllDestBairro = Campo(b, 330, y, 170, QStringLiteral("BAIRRO / DISTRITO"));
        rllDestCEP = Campo(b, 500, y, 100, QStringLiteral("CEP"), taCenter);
        rllSaida = Campo(b, 600, y, 142, QStringLiteral("DATA SAÍDA / ENTRADA"), taCenter);
        y += altLinha;
        rllDestCidade = Campo(b, 0, y, 300, QStringLiteral("MUNICÍPIO"));
        rllDestFone = Campo(b, 300, y, 130, QStringLiteral("FONE / FAX"));
        rllDestUF = Campo(b, 430, y, 40, QStringLiteral("UF"), taCenter);
        rllDestIE = Campo(b, 470, y, 130, QStringLiteral("INSCRIÇÃO ESTADUAL"));
        rllHoraSaida = Campo(b, 600, y, 142, QStringLiteral("HORA DA SAÍDA"), taCenter);
        b->Height = y + altLinha + 2;
    }

    // Shared by pickup and delivery. The caller's array is filled by reference, and PreencherLocal
    // writes to it by the same positions, so the two methods have to keep one order.
    TRLBand* MontarLocal(const QString& titulo, TRLLabel* (&campos)[9])
    {
        TRLBand* b = new TRLBand(&f.RLNFe, btTitle);
        b->Width = LarguraBanda();
        TituloSecao(b, titulo);
        int y = kTitulo;
        campos[0] = Campo(b, 0, y, 430, QStringLiteral("NOME / RAZÃO SOCIAL"));
        campos[1] = Campo(b, 430, y, 170, QStringLiteral("CNPJ / CPF"), taCenter);
        campos[2] = Campo(b, 600, y, 142, QStringLiteral("INSCRIÇÃO ESTADUAL"));
        y += altLinha;
        campos[3] = Campo(b, 0, y, 250, QStringLiteral("ENDEREÇO"));
        campos[4] = Campo(b, 250, y, 130, QStringLiteral("BAIRRO / DISTRITO"));
        campos[5] = Campo(b, 380, y, 80, QStringLiteral("CEP"), taCenter);
        campos[6] = Campo(b, 460, y, 150, QStringLiteral("MUNICÍPIO"));
        campos[7] = Campo(b, 610, y, 30, QStringLiteral("UF"), taCenter);
        campos[8] = Campo(b, 640, y, 102, QStringLiteral("TELEFONE / FAX"));
        b->Height = y + altLinha + 2;
        return b;
    }

    void MontarFatura()
    {
        TRLBand* b = new TRLBand(&f.RLNFe, btTitle);
        f.rlbFaturaReal = b;
        b->Width = LarguraBanda();
        TituloSecao(b, QStringLiteral("FATURA"));
        Moldura(b, 0, kTitulo, kLargura, altLinha);
        rllFatura1 = Rotulo(b, 4, kTitulo + 1, 250, altLinha - 2, QString(), tagValor, 8, true);
        rllFatura1->Layout = tlCenter;
        const int xs[4] = {264, 439, 541, 652};
        // Captions and values stay empty here. PreencherFaturaDuplicatasPagamentos writes them
        // only for a note with an invoice number, so without one the frame shows just the payment
        // text at its left.
        for (int i = 0; i < 4; ++i) {
            rotulosFatura[i] = Rotulo(b, xs[i], kTitulo + 1, 100, 9, QString(), tagRotulo);
            valoresFatura[i] = Rotulo(b, xs[i], kTitulo + altLinha - 15, 88, 14, QString(), tagValor, 8);
        }
        b->Height = kTitulo + altLinha + 2;
    }

    // Instalment and payment grids: 4 columns (60 and 16 slots) in portrait, 3 rows of 5 in landscape.
    int ColunasGrade() const { return paisagem ? 5 : 4; }
    // Height added by each row after the first. The frame's first 27 px hold the captions and one
    // row, so three portrait rows need 27 + 2 × 13 = 53.
    int PassoGrade() const { return paisagem ? 12 : 13; }
    // Landscape ignores the argument and has 5 columns by 3 rows for both grids; portrait gets 60
    // slots in 15 rows or 16 slots in 4 rows.
    int SlotsGrade(int retrato) const { return paisagem ? 15 : retrato; }

    // Column positions are fractions of a grid column, so 4 or 5 columns share the same design.
    void MontarGrade(TRLBand*& banda, const QString& titulo, const QStringList& rotulos, const std::vector<double>& xs, int linhas,
                     TRLPanel*& moldura, std::vector<TRLDraw*>& divisores, const std::function<void(int, int, int, int)>& slot)
    {
        // Assigned before any callback runs: the parameter refers to the form's own member, and
        // the callbacks create their labels on that member.
        banda = new TRLBand(&f.RLNFe, btTitle);
        banda->Width = LarguraBanda();
        banda->AutoExpand = false;
        TituloSecao(banda, titulo);
        moldura = Moldura(banda, 0, kTitulo, kLargura, 27 + PassoGrade() * (linhas - 1));
        const int colunas = ColunasGrade();
        // Whole pixels: 742 / 4 gives 185 and 742 / 5 gives 148, so 2 px stay free at the right
        // edge in both cases.
        const int coluna = kLargura / colunas;
        for (int c = 0; c < colunas; ++c) {
            for (int k = 0; k < rotulos.size(); ++k)
                Rotulo(banda, c * coluna + int(xs[size_t(k)] * coluna), kTitulo + 1, int(coluna * 0.4), 9, rotulos[k], tagRotulo);
            if (c > 0) {
                auto* d = new TRLDraw(banda);
                // Only as tall as a one-row grid; the dividers are kept in the list so that they
                // can take the frame's final height once the number of entries is known.
                d->SetBounds(c * coluna, kTitulo, 1, 27);
                d->Angle = 90;
                divisores.push_back(d);
            }
            // Slots are numbered along the rows: with 4 columns, row 1 and column 2 (both from 0)
            // make slot 6. Entries therefore fill from left to right and the unused rows end up at
            // the bottom, where the filling step cuts the frame off.
            for (int l = 0; l < linhas; ++l)
                slot(l * colunas + c, c * coluna, kTitulo + 11 + l * PassoGrade(), coluna);
        }
    }

    void MontarDuplicatasEPagamentos()
    {
        MontarGrade(f.rlbFatura, QStringLiteral("DUPLICATAS"),
                    {QStringLiteral("Nº DUPLICATA"), QStringLiteral("VENC."), QStringLiteral("VALOR")}, {0.02, 0.43, 0.68},
                    SlotsGrade(60) / ColunasGrade(), molduraDup, divisoresDup, [this](int i, int x, int y, int w) {
                        dupNum[i] = Rotulo(f.rlbFatura, x + 3, y, int(w * 0.4), 12, QString(), tagValor, 7);
                        dupVenc[i] = Rotulo(f.rlbFatura, x + int(w * 0.43), y, int(w * 0.27), 12, QString(), tagValor, 7);
                        dupValor[i] = Rotulo(f.rlbFatura, x + int(w * 0.68), y, int(w * 0.3), 12, QString(), tagValor, 7, false, taRightJustify);
                    });
        MontarGrade(f.rlbPagamentoReal, QStringLiteral("PAGAMENTO"), {QStringLiteral("DESCRIÇÃO"), QStringLiteral("VALOR")}, {0.02, 0.68},
                    SlotsGrade(16) / ColunasGrade(), molduraPag, divisoresPag, [this](int i, int x, int y, int w) {
                        pagDesc[i] = Rotulo(f.rlbPagamentoReal, x + 3, y, int(w * 0.62), 12, QString(), tagValor, 7);
                        pagValor[i] = Rotulo(f.rlbPagamentoReal, x + int(w * 0.65), y, int(w * 0.33), 12, QString(), tagValor, 7, false,
                                             taRightJustify);
                    });
    }

    // The boxes of the taxes' band. Every amount the note's total (vNF) adds or takes off has its
    // box, the FCP of the substitution, the IPI a return gives back and the destination's share
    // (EC 87/2015) among them, so the printed boxes add up to the printed total.
    void MontarImposto(bool comTributos)
    {
        TRLBand* b = new TRLBand(&f.RLNFe, btTitle);
        f.rlbImposto = b;
        b->Width = LarguraBanda();
        TituloSecao(b, QStringLiteral("CÁLCULO DO IMPOSTO"));
        int y = kTitulo;
        // each box's share of the row in tenths: the longest captions (the landscape's "OUTRAS
        // DESPESAS ACESSÓRIAS") take room from the shortest, so none runs into the next
        const auto peso = [](int c) { return c == 10 ? 7 : c == 13 ? 8 : c == 11 ? 14 : c == 16 ? 11 : 10; };
        // Lays out one row from box indices. The sum of the weights is taken first, so a row can
        // have any number of boxes and still fill the full width.
        const auto linha = [&](std::initializer_list<int> caixas) {
            int total = 0, antes = 0;
            for (const int c : caixas)
                total += peso(c);
            for (const int c : caixas) {
                // The right edge is computed like the next box's left edge, so rounding leaves
                // neither gap nor overlap and the last box ends at 742. In the second row the
                // weights add up to 90: "DESCONTO" comes after 20 and weighs 7, so it runs from 20
                // × 742 / 90 = 164 to 27 × 742 / 90 = 222.
                const int x = antes * kLargura / total, fim = (antes + peso(c)) * kLargura / total;
                impostos[c] = Campo(b, x, y, fim - x, QString::fromUtf8(kCaixasImposto[c]), taRightJustify);
                antes += peso(c);
            }
            y += altLinha;
        };
        // Without the approximate taxes box 6 is not created: its pointer stays null, which
        // PreencherTotais checks, and the other seven boxes share its room.
        if (comTributos)
            linha({0, 1, 2, 3, 4, 5, 6, 7});
        else
            linha({0, 1, 2, 3, 4, 5, 7});
        linha({8, 9, 10, 11, 16, 12, 13, 14, 15});
        b->Height = y + 2;
    }

    // Draws a single row for volumes. Further volumes are added by PreencherTransporte, which
    // copies the labels of this row and makes its frames taller.
    void MontarTransporte(int volumesExtras)
    {
        TRLBand* b = new TRLBand(&f.RLNFe, btTitle);
        f.rlbTransp = b;
        b->Width = LarguraBanda();
        TituloSecao(b, QStringLiteral("TRANSPORTADOR / VOLUMES TRANSPORTADOS"));
        int y = kTitulo;
        rllTransNome = Campo(b, 0, y, 240, QStringLiteral("RAZÃO SOCIAL"));
        rllTransModFrete = Campo(b, 240, y, 130, QStringLiteral("FRETE POR CONTA"));
        rllTransCodigoANTT = Campo(b, 370, y, 80, QStringLiteral("CÓDIGO ANTT"));
        rllTransPlaca = Campo(b, 450, y, 80, QStringLiteral("PLACA DO VEÍCULO"));
        rllTransUFPlaca = Campo(b, 530, y, 30, QStringLiteral("UF"), taCenter);
        rllTransCNPJ = Campo(b, 560, y, 182, QStringLiteral("CNPJ / CPF"));
        y += altLinha;
        rllTransEndereco = Campo(b, 0, y, 300, QStringLiteral("ENDEREÇO"));
        rllTransCidade = Campo(b, 300, y, 230, QStringLiteral("MUNICÍPIO"));
        rllTransUF = Campo(b, 530, y, 30, QStringLiteral("UF"), taCenter);
        rllTransIE = Campo(b, 560, y, 182, QStringLiteral("INSCRIÇÃO ESTADUAL"));
        y += altLinha;
        const QString rot[6] = {QStringLiteral("QUANTIDADE"), QStringLiteral("ESPÉCIE"), QStringLiteral("MARCA"),
                                QStringLiteral("NUMERAÇÃO"), QStringLiteral("PESO BRUTO (Kg)"), QStringLiteral("PESO LÍQUIDO (Kg)")};
        const int xs[7] = {0, 80, 210, 340, 490, 616, kLargura};
        for (int i = 0; i < 6; ++i) {
            // Quantity and the two weights are numbers and align right; the texts between them
            // align left.
            const TRLAlignment a = i == 0 || i >= 4 ? taRightJustify : taLeftJustify;
            // Only the first frame is kept. Its top is enough to recognise all six frames of the
            // row when they have to grow.
            volumes[i] = Campo(b, xs[i], y, xs[i + 1] - xs[i], rot[i], a, i == 0 ? &molduraVolumes : nullptr);
        }
        (void)volumesExtras;
        b->Height = y + altLinha + 2;
    }

    void MontarCarimbos()
    {
        TRLReport& r = f.RLNFe;
        // Both stamp bands start hidden. PreencherStatus shows this one for cancelled and denied
        // notes, and PreencherIdentificacao shows the next one for contingency.
        f.rlbCanceladaDenegada = new TRLBand(&r, btColumnHeader);
        f.rlbCanceladaDenegada->Width = LarguraBanda();
        f.rlbCanceladaDenegada->Height = 26;
        f.rlbCanceladaDenegada->Color = QColor(128, 128, 128);
        rllCanceladaDenegada = Rotulo(f.rlbCanceladaDenegada, 0, 3, kLargura, 20, QString(), 0, 14, true, taCenter);
        rllCanceladaDenegada->Font.Name = QStringLiteral("Arial");
        rllCanceladaDenegada->Font.Color = Qt::white;
        f.rlbCanceladaDenegada->Visible = false;

        f.rlbAvisoContingencia = new TRLBand(&r, btColumnHeader);
        f.rlbAvisoContingencia->Width = LarguraBanda();
        f.rlbAvisoContingencia->Height = 30;
        f.rlbAvisoContingencia->Color = QColor(128, 128, 128);
        rllContingencia = Rotulo(f.rlbAvisoContingencia, 0, 2, kLargura, 14, QString(), 0, 9, true, taCenter);
        rllContingencia->Font.Color = Qt::white;
        rllDadosContingencia = Rotulo(f.rlbAvisoContingencia, 0, 16, kLargura, 12, QString(), 0, 7, false, taCenter);
        rllDadosContingencia->Font.Color = Qt::white;
        f.rlbAvisoContingencia->Visible = false;
    }

    // Returns the 16 edges of the 15 item columns; column i lies between edge i and edge i + 1.
    // The header and the rows both use it, which keeps their lines together. The code column takes
    // LarguraCodProd and the description the rest up to 243, so a wider code narrows the
    // description.
    std::vector<int> Divisores(bool comDesconto) const
    {
        const int L = f.fpDANFe->LarguraCodProd;
        if (comDesconto)
            return {0, L, 243, 282, 307, 330, 359, 404, 455, 508, 554, 609, 650, 690, 714, 739};
        // Without a discount column its room goes to quantity, unit price and total: 554 - 359 -
        // 12 = 183, a third is 61, so the edges are 359, 420, 481 and 554. The total also keeps
        // the 12 px set aside. Column 9 stays in the list with no width (554 to 554), so the
        // columns after it keep their numbers.
        const int espaco = 554 - 359 - 12;
        const int terco = espaco / 3;
        return {0, L, 243, 282, 307, 330, 359, 359 + terco, 359 + 2 * terco, 554, 554, 609, 650, 690, 714, 739};
    }

    void MontarItens(bool comDesconto)
    {
        TRLReport& r = f.RLNFe;
        const std::vector<int> x = Divisores(comDesconto);
        f.rlbCabecalhoItens = new TRLBand(&r, btColumnHeader);
        TRLBand* h = f.rlbCabecalhoItens;
        h->Width = LarguraBanda();
        rllTituloItens = TituloSecao(h, QStringLiteral("DADOS DO PRODUTO / SERVIÇOS"));
        const int y = kTitulo;
        Moldura(h, 0, y, x.back(), 24);
        for (size_t i = 1; i + 1 < x.size(); ++i) {
            if (comDesconto == false && i == 9)
                continue; // no discount column
            auto* d = new TRLDraw(h);
            d->SetBounds(i == 1 ? x[i] + 2 : x[i], y, 1, 24);
            d->Angle = 90;
        }
        // Makes the caption of column i, 1 px inside its edges. Wrapping is on and the size fixed,
        // so a long caption breaks within its column instead of spreading over the next one.
        const auto cap = [&](int i, const QString& t) {
            TRLLabel* l = Rotulo(h, x[size_t(i)] + 1, y + 2, x[size_t(i) + 1] - x[size_t(i)] - 2, 20, t, tagRotulo, 5.5, false, taCenter);
            l->WordWrap = true;
            l->AutoSize = false;
            l->Layout = tlCenter;
            return l;
        };
        const int L = f.fpDANFe->LarguraCodProd;
        // With the default width of 54 the short caption is used; the long one needs at least 114
        // px.
        rllCodigo = cap(0, L < 114 ? QStringLiteral("CÓDIGO DO PROD. / SERV.") : QStringLiteral("CÓDIGO DO PRODUTO / SERVIÇO"));
        rllCodigo->Width = L;
        const int descricao = 243 - (L + 2);
        rllDescricao = cap(1, descricao < 73 ? QStringLiteral("DESCR. PROD. / SERV.") : QStringLiteral("DESCRIÇÃO DO PRODUTO / SERVIÇO"));
        rllDescricao->Left = L + 3;
        rllDescricao->Width = 243 - L - 4;
        cap(2, QStringLiteral("NCM / SH"));
        const TpcnCRT crt = f.fpNFe->Emit.CRT;
        rllCST = cap(3, crt == crtSimplesNacional || crt == crtMEI ? QStringLiteral("CSOSN\n/ CST") : QStringLiteral("CST"));
        cap(4, QStringLiteral("CFOP"));
        cap(5, QStringLiteral("UNID."));
        // The captions follow the widths. With a discount column the quantity has 404 - 359 = 45
        // px and is abbreviated, and the unit price has 51 and breaks in two lines. Without it
        // both have 61, enough for "QUANTIDADE" but 1 px short of the one-line unit price.
        const int wq = x[7] - x[6], wu = x[8] - x[7], wt = (comDesconto ? x[9] : 554) - x[8];
        rllQuant = cap(6, wq < 48 ? QStringLiteral("QUANT.") : QStringLiteral("QUANTIDADE"));
        rllUnitario = cap(7, wu < 62 ? QStringLiteral("VALOR\nUNITÁRIO") : QStringLiteral("VALOR UNITÁRIO"));
        rllTotal = cap(8, wt < 53 ? QStringLiteral("VALOR\nTOTAL") : QStringLiteral("VALOR TOTAL"));
        if (!comDesconto)
            rllTotal->Width = wt - 2;
        rllDesconto = comDesconto ? cap(9, QStringLiteral("DESCONTO")) : nullptr;
        cap(10, QStringLiteral("BASE\nCÁLC. ICMS"));
        cap(11, QStringLiteral("VALOR\nI.C.M.S."));
        cap(12, QStringLiteral("VALOR\nI.P.I."));
        // One caption over the last two columns, from edge 13 to edge 15; the lower half names
        // ICMS and IPI separately.
        TRLLabel* aliq = Rotulo(h, x[13] + 1, y + 1, x[15] - x[13] - 2, 9, QStringLiteral("ALÍQUOTAS"), tagRotulo, 5.5, false, taCenter);
        (void)aliq;
        Rotulo(h, x[13] + 1, y + 12, x[14] - x[13] - 2, 9, QStringLiteral("ICMS"), tagRotulo, 5.5, false, taCenter);
        Rotulo(h, x[14] + 1, y + 12, x[15] - x[14] - 2, 9, QStringLiteral("IPI"), tagRotulo, 5.5, false, taCenter);
        h->Height = y + 24;

        f.subItens = new TRLSubDetail(&r);
        TRLSubDetail* subItens = f.subItens;
        // Each record prints two detail bands: this row and, after it, the additional information
        // band, which PreencherItem hides for an item that has none to show.
        f.rlbItens = new TRLBand(subItens, btDetail);
        TRLBand* b = f.rlbItens;
        b->Width = LarguraBanda();
        // The 6 pt text needs 12 px, so the default spacing of 7 gives 12 and only larger settings
        // move the rows apart.
        b->Height = std::max(f.fpDANFe->EspacoEntreProdutos, 12);
        b->Borders.DrawLeft = b->Borders.DrawRight = true;
        for (size_t i = 1; i + 1 < x.size(); ++i) {
            if (!comDesconto && i == 9)
                continue;
            auto* d = new TRLDraw(b);
            d->SetBounds(x[i], 0, 1, b->Height);
            d->Angle = 90;
            // A description that wraps makes the row taller, and the column lines have to follow
            // the band's height to stay unbroken.
            d->AlturaDoPai = true;
        }
        const auto cel = [&](int i, TRLAlignment a) {
            auto* l = new TRLLabel(b);
            l->SetBounds(x[size_t(i)] + 1, 1, x[size_t(i) + 1] - x[size_t(i)] - 2, 10);
            l->Font.Size = 6;
            l->Tag = tagItem;
            l->Alignment = a;
            return l;
        };
        txtCodigo = cel(0, taLeftJustify);
        txtDescricao = new TRLMemo(b);
        // The width comes to 239 - L. With a code column of 54 the text starts at 56, is 185 wide
        // and ends at 241, 2 px before the column line at 243.
        txtDescricao->SetBounds(L + 2, 1, 243 - 24 - (L + 2) + 22, 10);
        txtDescricao->Font.Size = 6;
        txtDescricao->Tag = tagItem;
        txtNCM = cel(2, taCenter);
        txtCST = cel(3, taCenter);
        txtCFOP = cel(4, taCenter);
        txtUnidade = cel(5, taCenter);
        txtQuantidade = cel(6, taRightJustify);
        txtValorUnitario = cel(7, taRightJustify);
        txtValorTotal = cel(8, taRightJustify);
        if (!comDesconto)
            txtValorTotal->Width = wt - 2;
        txtValorDesconto = comDesconto ? cel(9, taRightJustify) : nullptr;
        txtBaseICMS = cel(10, taRightJustify);
        txtValorICMS = cel(11, taRightJustify);
        txtValorIPI = cel(12, taRightJustify);
        txtAliqICMS = cel(13, taRightJustify);
        txtAliqIPI = cel(14, taRightJustify);
        // These three cells can hold the commercial and the taxable figure together, so they may
        // wrap and grow.
        for (TRLLabel* l : {txtUnidade, txtQuantidade, txtValorUnitario}) {
            l->WordWrap = true;
            l->AutoSize = true;
        }

        f.RLBandInfAd = new TRLBand(subItens, btDetail);
        f.RLBandInfAd->Width = LarguraBanda();
        f.RLBandInfAd->Height = 10;
        f.RLBandInfAd->Borders.DrawLeft = f.RLBandInfAd->Borders.DrawRight = true;
        rlmInfAdProd = new TRLMemo(f.RLBandInfAd);
        rlmInfAdProd->SetBounds(L + 2, 0, 600, 10);
        rlmInfAdProd->Font.Size = 6;
        // Closes the table with its top border. Montar also recognises it by its type among the
        // bands of the sub-detail and uses its printing as the sign that the items are finished,
        // so it is needed even though it carries no text.
        auto* fim = new TRLBand(subItens, btSummary);
        fim->Width = LarguraBanda();
        fim->Height = 2;
        fim->Borders.DrawTop = true;
    }

    void MontarRodapes(bool comISSQN)
    {
        TRLReport& r = f.RLNFe;
        f.rlbContinuacaoInformacoesComplementares = new TRLBand(&r, btSummary);
        TRLBand* c = f.rlbContinuacaoInformacoesComplementares;
        c->Width = LarguraBanda();
        c->Height = 40;
        TituloSecao(c, QStringLiteral("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"), 4);
        auto* moldura = new TRLPanel(c);
        moldura->SetBounds(0, 18, kLargura, kAlturaContinuacao);
        moldura->Borders.SetAll(true);
        // A child of the frame, not of the band: AjustarContinuacao and PreencherDadosAdicionais
        // reach the frame through the memo's parent.
        rlmContinuacao = new TRLMemo(moldura);
        rlmContinuacao->SetBounds(4, 2, kLargura - 8, 16);
        rlmContinuacao->Tag = tagMemoAdic;

        f.rlbISSQN = new TRLBand(&r, btFooter);
        f.rlbISSQN->Width = LarguraBanda();
        TituloSecao(f.rlbISSQN, QStringLiteral("CÁLCULO DO ISSQN"));
        const QString rot[4] = {QStringLiteral("INSCRIÇÃO MUNICIPAL"), QStringLiteral("VALOR TOTAL DOS SERVIÇOS"),
                                QStringLiteral("BASE DE CÁLCULO DO ISSQN"), QStringLiteral("VALOR DO ISSQN")};
        // Three boxes of 185 px and a last one of 742 - 555 = 187, which takes up the rounding.
        for (int i = 0; i < 4; ++i)
            issqn[i] = Campo(f.rlbISSQN, i * 185, kTitulo, i == 3 ? kLargura - 555 : 185, rot[i], i == 0 ? taLeftJustify : taRightJustify);
        f.rlbISSQN->Height = kTitulo + altLinha + 2;
        f.rlbISSQN->Visible = comISSQN;

        f.rlbDadosAdicionais = new TRLBand(&r, btFooter);
        TRLBand* a = f.rlbDadosAdicionais;
        a->Width = LarguraBanda();
        TituloSecao(a, QStringLiteral("DADOS ADICIONAIS"));
        Moldura(a, 0, kTitulo, 490, 100);
        Rotulo(a, 3, kTitulo + 1, 200, 9, QStringLiteral("INFORMAÇÕES COMPLEMENTARES"), tagRotulo);
        rlmDadosAdicionais = new TRLMemo(a);
        rlmDadosAdicionais->SetBounds(3, kTitulo + 10, 484, 88);
        rlmDadosAdicionais->Tag = tagMemoAdic;
        // The size is fixed because PreencherDadosAdicionais measures the text against these 484 ×
        // 88 px and sends what does not fit to the continuation band. It turns automatic size on
        // only when the component lets the box expand.
        rlmDadosAdicionais->AutoSize = false;
        // Lies over the memo's area in light grey, so the notice and the complementary text can
        // share the box. PreencherStatus decides whether it shows and what it says.
        rllHomologacao = Rotulo(a, 3, kTitulo + 40, 484, 30, QString(), 0, 12, true, taCenter);
        rllHomologacao->Font.Color = QColor(160, 160, 160);
        rllHomologacao->WordWrap = true;
        rllHomologacao->Visible = false;
        Moldura(a, 490, kTitulo, 252, 100);
        Rotulo(a, 493, kTitulo + 1, 200, 9, QStringLiteral("RESERVADO AO FISCO"), tagRotulo);
        rlmReservado = new TRLMemo(a);
        rlmReservado->SetBounds(493, kTitulo + 10, 246, 88);
        rlmReservado->Tag = tagMemoAdic;
        rlmReservado->AutoSize = false;
        rllUsuario = Rotulo(a, 0, kTitulo + 101, 400, 9, QString(), 0, 5.5);
        rllSistema = Rotulo(a, 400, kTitulo + 101, 342, 9, QString(), 0, 5.5, false, taRightJustify);
        // The frames end at 112 and the credits line below them at 122; the band closes at 124.
        a->Height = kTitulo + 112;
        a->AutoExpand = false;
    }

    // ---------------------------------------------------------------- filling

    // ---------------------------------------------------------------- landscape

    int larguraPaisagem = 998; // content width on page 1 (less the stub when it stands at the right)
    TRLBand* rlbCanhotoPaisagem = nullptr;
    // Created only by MontarItensPaisagem, and the EAN cell only when that column was asked for.
    // PreencherItem therefore tests the EAN pointer and uses the other two in landscape alone.
    TRLLabel *txtCodigoEAN = nullptr, *txtBaseICMSST = nullptr, *txtValorICMSST = nullptr;
    bool totalLiquido = false; // this print's ImprimeTotalLiquido (the component keeps its own)
    void AdaptarPaisagem();
    void MontarCanhotoPaisagem();
    void MontarItensPaisagem(bool comDesconto);
    void FinalizarPaisagem();
    TRLLabel* TituloPaisagem(TRLBand* b) const;
    static void Esticar(TRLCustomSite* site, double fator, int deslocamento);

    void Montar();
    void PreencherCanhoto();
    void PreencherStatus();
    void PreencherIdentificacao();
    void PreencherEmitente();
    void PreencherDestinatario();
    void PreencherLocal(TRLBand* banda, TRLLabel* (&campos)[9], const TLocalNFe& l);
    void PreencherTotais();
    void PreencherTransporte();
    void PreencherFaturaDuplicatasPagamentos();
    void PreencherDadosAdicionais();
    void PreencherItem(int i);
    void AplicarFontes();
    void FormularioContinuo();
    void AjustarContinuacao();
};

// The handler captures this, so the form must stay at one address until the report is done; the
// factories create it on the heap.
TfrlDANFeRLRetrato::TfrlDANFeRLRetrato() : d(std::make_unique<Impl>(*this))
{
    // The layout depends on the component's settings: it is built when the report is prepared.
    RLNFe.ReportBeforePrint = [this](TRLReport&, bool&) { d->Montar(); };
}

TfrlDANFeRLRetrato::~TfrlDANFeRLRetrato() = default;

TfrlDANFeRLPaisagem::TfrlDANFeRLPaisagem()
{
    // The base constructor has only installed the handler, so the flag is still in time: Montar
    // and its builders read it later for band widths, grid columns and the choice of item table.
    d->paisagem = true;
    RLNFe.PageSetup.A4(poLandscape);
    RLNFe.Title = QStringLiteral("Danfe Paisagem");
}

QString TfrlDANFeRLRetrato::TextoDadosAdicionais() const { return d->textoAdicional; }
QString TfrlDANFeRLRetrato::TextoContinuacao() const { return d->textoContinuacao; }

// Splits a text into the part that fits a box and the rest. The fit is measured by really wrapping
// a prefix, and a binary search keeps the number of measurements low; it relies on a longer prefix
// never taking fewer lines. A text that fits whole comes back with an empty rest.
std::pair<QString, QString> TfrlDANFeRLRetrato::DividirTexto(const QString& texto, const TRLFont& fonte, int largura, int altura)
{
    const double linha = AlturaLinhaRelatorio(fonte);
    const auto cabe = [&](int n) {
        // The small tolerance keeps a text that fills the box exactly from being refused over a
        // rounding error: 8 lines of 11 px fit a box of 88 px.
        return QuebrarTextoRelatorio(texto.left(n), fonte, largura).size() * linha <= altura + 0.01;
    };
    if (cabe(int(texto.size())))
        return {texto, QString()};
    // Cut points: before each blank or line break; the longest prefix that fits wins.
    std::vector<int> cortes;
    for (int i = 0; i < texto.size(); ++i)
        if (texto[i] == QLatin1Char(' ') || texto[i] == QLatin1Char('\n') || texto[i] == QLatin1Char('\r'))
            cortes.push_back(i);
    // Returns the largest position in the ascending list whose prefix fits, or -1 when none does.
    const auto busca = [&](const std::vector<int>& pos) {
        int lo = 0, hi = int(pos.size()) - 1, melhor = -1;
        while (lo <= hi) {
            const int m = (lo + hi) / 2;
            if (cabe(pos[size_t(m)])) {
                melhor = pos[size_t(m)];
                lo = m + 1;
            } else {
                hi = m - 1;
            }
        }
        return melhor;
    };
    // In "one two three" the cut points are 3 and 7. If "one two" is the most that fits, the cut
    // is 7, and the parts become "one two" and "three" once the blank is dropped.
    int corte = busca(cortes);
    if (corte <= 0) {
        // No blank fits: the cut falls at a character, so the split always ends.
        std::vector<int> todos(size_t(texto.size()));
        for (int i = 0; i < texto.size(); ++i)
            todos[size_t(i)] = i;
        // At least one character goes into the first part even when the box cannot hold a single
        // line, so a caller that repeats the split always gets further.
        corte = std::max(1, busca(todos));
    }
    QString resto = texto.mid(corte);
    // Blanks and line breaks at the cut are dropped, so the continuation does not open with an
    // empty space or line. The two parts joined together can therefore be shorter than the
    // original text.
    while (!resto.isEmpty() && (resto[0] == QLatin1Char(' ') || resto[0] == QLatin1Char('\r') || resto[0] == QLatin1Char('\n')))
        resto.remove(0, 1);
    return {texto.left(corte), resto};
}

void TfrlDANFeRLRetrato::Impl::Montar()
{
    // The handler can run again when the same form is prepared again. A second pass would add
    // every band once more, so the layout and the texts of the first one are kept.
    if (montado)
        return;
    montado = true;
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    TNFe& n = *f.fpNFe;
    // Has to come before the builders, because Campo and the band heights take the row height from
    // it.
    altLinha = c.AltLinhaComun;
    TDFeReportFortes::AjustarMargem(f.RLNFe, c);

    // The optional parts are settled for the whole document from its totals, not item by item, so
    // the header and every row have the same columns.
    const bool comDesconto = c.ManterColunaDesconto(n.Total.ICMSTot.vDesc);
    const bool comTributos = n.Total.ICMSTot.vTotTrib > Currency() && c.ImprimeTributos == trbNormal;
    const TISSQNtot& iss = n.Total.ISSQNtot;
    // The service tax band appears when the component asks for it, or by itself when the note has
    // service totals and the emitter has a municipal registration.
    const bool comISSQN = c.ExibeDadosISSQN || ((iss.vServ + iss.vBC + iss.vISS) > Currency() && !n.Emit.IM.isEmpty());

    // The order of creation matters: bands of one type follow each other in the order they join
    // the report, which is why the stub has to be moved explicitly when it goes to another place.
    MontarCanhoto();
    MontarEmitente();
    MontarDestinatario();
    f.rlbRetirada = MontarLocal(QStringLiteral("INFORMAÇÕES DO LOCAL DE RETIRADA"), retirada);
    f.rlbEntrega = MontarLocal(QStringLiteral("INFORMAÇÕES DO LOCAL DE ENTREGA"), entrega);
    MontarFatura();
    MontarDuplicatasEPagamentos();
    MontarImposto(comTributos);
    MontarTransporte(std::max(0, n.Transp.Vol.Count() - 1));
    MontarCarimbos();
    // Must be known before the landscape table is built, as its captions depend on it. The net
    // value is the product's total less the discount, which only works with an amount, so a
    // landscape print that shows discounts as percentages turns it off.
    totalLiquido = c.ImprimeTotalLiquido && !(paisagem && c.ImprimeDescPorPercentual);
    if (paisagem)
        MontarItensPaisagem(comDesconto);
    else
        MontarItens(comDesconto);
    MontarRodapes(comISSQN);
    // The watermark is a band-less picture: a title band of height 0 carries it behind the page.
    auto* marca = new TRLBand(&f.RLNFe, btHeader);
    marca->Height = 0;
    marca->Width = LarguraBanda();
    rliMarcaDagua1 = new TRLImage(marca);
    rliMarcaDagua1->Behind = true;
    rliMarcaDagua1->Scaled = true;
    rliMarcaDagua1->Center = true;
    rliMarcaDagua1->SetBounds(0, 400, kLargura, 300);
    // Without a path, or with one that names no file, the picture is hidden.
    if (QFileInfo(c.MarcadAgua).isFile())
        rliMarcaDagua1->CarregarArquivo(c.MarcadAgua);
    else
        rliMarcaDagua1->Visible = false;

    // Done before the filling steps, because shrinking the key and splitting the additional data
    // measure texts against the final widths.
    if (paisagem)
        AdaptarPaisagem();

    // data of the single record
    f.subItens->RecordCount = n.Det.Count();
    // Called for each record with its index from 0; the same row controls are filled again every
    // time, so PreencherItem has to set each of them and leave nothing over from the previous
    // item.
    f.subItens->OnDataRecord = [this](TRLSubDetail&, int rec) { PreencherItem(rec); };
    f.fpQuantItens = n.Det.Count();

    PreencherCanhoto();
    PreencherStatus();
    // fonts first: the blocks after them fit their texts to the fonts (the key's shrink-to-fit)
    AplicarFontes();
    // the stub's texts stay inside their boxes whatever font was chosen: a long name or a larger
    // font wraps into more lines, which would run over the summary under them
    CaberNaAltura(*rlmRecebemoDe, rllResumo->Top - rlmRecebemoDe->Top);
    // The memo runs from 2 to the summary at 24, so it gets 22 px. The summary gets 50 - 1 - 24 =
    // 25 px and ends just above the captions of the writing lines.
    CaberNaAltura(*rlmRecebemoDeBarra, rlmResumoBarra->Top - rlmRecebemoDeBarra->Top);
    CaberNaAltura(*rlmResumoBarra, kRotulosCanhotoBarra - 1 - rlmResumoBarra->Top);
    PreencherIdentificacao();
    PreencherEmitente();
    PreencherDestinatario();
    PreencherLocal(f.rlbRetirada, retirada, n.Retirada);
    PreencherLocal(f.rlbEntrega, entrega, n.Entrega);
    PreencherTotais();
    PreencherTransporte();
    PreencherFaturaDuplicatasPagamentos();
    PreencherDadosAdicionais();
    if (c.FormularioContinuo)
        FormularioContinuo();

    // stub placement: at the foot of the page after the additional data
    if (c.PosCanhoto == prRodape) {
        // The cutting line is moved first, so at the foot of the page it stands between the
        // additional data and the stub.
        for (TRLBand* b : {f.rlbDivisaoRecibo, f.rlbReciboHeader, f.rlbReciboHeaderBarra}) {
            b->BandType = btFooter;
            f.RLNFe.MoverParaFim(b);
        }
    }
    f.rlbReciboHeader->Visible = c.PosCanhotoLayout == prlPadrao;
    f.rlbReciboHeaderBarra->Visible = c.PosCanhotoLayout == prlBarra;

    // Finds the closing band of the item table. Once it prints no items are left, and the page
    // handler below stops repeating the item heading.
    for (TRLControl* ctl : f.subItens->Controles())
        if (auto* b = dynamic_cast<TRLBand*>(ctl); b && b->BandType == btSummary)
            b->BandBeforePrint = [this](TRLBand&, bool&) { itensImpressos = true; };

    // later pages: no stub, ISSQN or additional data; the item header says it continues while
    // items remain
    f.RLNFe.OnPageStarting = [this, comISSQN](TRLReport&, int pagina) {
        // This handler sets visibility again for each page, so hiding one of these bands once
        // during the build is not enough: page 1 would show it again. The landscape form wraps the
        // handler for that reason.
        const bool primeira = pagina == 1;
        // The layout is built once but may be printed more than once; clearing the flag on page 1
        // gives each run its item headings back.
        if (primeira)
            itensImpressos = false;
        f.rlbDivisaoRecibo->Visible = primeira;
        f.rlbReciboHeader->Visible = primeira && f.fpDANFe->PosCanhotoLayout == prlPadrao;
        f.rlbReciboHeaderBarra->Visible = primeira && f.fpDANFe->PosCanhotoLayout == prlBarra;
        f.rlbISSQN->Visible = primeira && comISSQN;
        f.rlbDadosAdicionais->Visible = primeira;
        // A note without items has no heading at all. On later pages the heading comes back only
        // while rows are still to be printed.
        f.rlbCabecalhoItens->Visible = f.fpNFe->Det.Count() > 0 && (primeira || !itensImpressos);
        rllTituloItens->Caption =
            primeira ? QStringLiteral("DADOS DO PRODUTO / SERVIÇOS") : QStringLiteral("CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS");
        rliMarcaDagua1->Top = primeira ? 400 : 300;
    };
    f.rlbContinuacaoInformacoesComplementares->BandBeforePrint = [this](TRLBand&, bool&) {
        // When the items end on page 1 the continuation moves to a fresh page, unless the
        // component allows it there. The frame is sized only afterwards, just before the band is
        // printed.
        if (f.RLNFe.PaginaAtual() == 1 && !f.fpDANFe->ImprimeContinuacaoDadosAdicionaisPrimeiraPagina)
            f.RLNFe.NovaPagina();
        AjustarContinuacao();
    };
    // Runs last, since it copies the filled stub texts, rewrites captions the steps above have set
    // and wraps the page handler installed above.
    if (paisagem)
        FinalizarPaisagem();
    f.RLNFe.Title = SomenteDigitos(n.infNFe.ID);
}

void TfrlDANFeRLRetrato::Impl::PreencherCanhoto()
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    TNFe& n = *f.fpNFe;
    if (FRecebemoDe.isEmpty())
        FRecebemoDe = QStringLiteral("RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO");
    // "%s" replaced once by the name as plain text: a "%" in the name prints as it is.
    QString recebemos = FRecebemoDe;
    const int pos = int(recebemos.indexOf(QLatin1String("%s")));
    if (pos >= 0)
        recebemos.replace(pos, 2, n.Emit.xNome);
    rlmRecebemoDe->SetLines(recebemos);
    rlmRecebemoDeBarra->SetLines(recebemos);
    QString resumo;
    if (c.ExibeResumoCanhoto)
        resumo = !c.TextoResumoCanhoto.isEmpty()
                     ? c.TextoResumoCanhoto
                     : QStringLiteral("EMISSÃO: ") + DataRetrato(n.Ide.dEmi) + QStringLiteral("  -  DEST. / REM.: ") + n.Dest.xNome +
                           QStringLiteral("  -  VALOR TOTAL: R$ ") + Valor(n.Total.ICMSTot.vNF);
    // Filled even when hidden. The landscape stub looks at this label's visibility to decide
    // whether to take its text.
    rllResumo->Caption = resumo;
    rllResumo->Visible = c.ExibeResumoCanhoto;
    rlmResumoBarra->SetLines(resumo);
    rlmResumoBarra->Visible = c.ExibeResumoCanhoto;
    // the writing lines start lower with the summary
    const int topo = c.ExibeResumoCanhoto ? 25 : 15;
    // Finds the writing row by position. Without the summary the row moves up 10 px, frames from
    // 25 to 15 and captions from 26 to 16, and the stub shrinks from 52 to 42 px. With the summary
    // the shift is 0.
    for (TRLControl* ctl : f.rlbReciboHeader->Controles())
        if (ctl->Top >= 25 && ctl->Top <= 26)
            ctl->Top += topo - 25;
    f.rlbReciboHeader->Height = topo + 27;
    fixosCanhoto[0]->Height = topo + 27;
    fixosCanhoto[5]->Height = topo + 27;
    // the shorter stub closes its number box up, so "SÉRIE" stays inside the frame
    if (!c.ExibeResumoCanhoto) {
        fixosCanhoto[6]->Top = 1;
        // In the 42 px stub the series label then runs from 28 to 41, just inside the frame.
        rllNumNF0->Top = 15;
        rllSerie0->Top = 28;
    }
    f.rlbReciboHeaderBarra->Height = c.ExibeResumoCanhoto ? 85 : 65;
    const QString numero = QStringLiteral("Nº ") + c.FormatarNumeroNF(n.Ide.nNF);
    // Padded to three digits, so series 1 prints as 001. The landscape form later replaces this in
    // its header with the plain number.
    const QString serie = QStringLiteral("SÉRIE ") + QStringLiteral("%1").arg(n.Ide.serie, 3, 10, QLatin1Char('0'));
    rllNumNF0->Caption = rllNumNF1->Caption = numero;
    rllSerie0->Caption = rllSerie1->Caption = serie;
    rllNumNFBarra->Caption = numero;
    rllSerieBarra->Caption = serie;
    rlbCodigoBarrasBarra->Caption = SomenteDigitos(n.infNFe.ID);
}

// Turns the state of the note into the stamp, the red status text and the visibility of the
// protocol box. The tests go from strongest to weakest: the component's own cancelled flag, no
// reply yet, authorised, cancelled, denied, and any other reply. Everything that a branch may hide
// is made visible first.
void TfrlDANFeRLRetrato::Impl::PreencherStatus()
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    TNFe& n = *f.fpNFe;
    const int cStat = n.procNFe.cStat;
    rllStatus->Visible = true;
    rllDadosVariaveis1a->Visible = rllDadosVariaveis1b->Visible = true;
    rllHomologacao->Visible = n.Ide.tpAmb == taHomologacao;
    rllHomologacao->Caption = QStringLiteral("AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL");
    // A stamp always comes twice, as the grey band and as the red text in the key box, so both are
    // set in one place.
    const auto carimbo = [this](const QString& t) {
        f.rlbCanceladaDenegada->Visible = true;
        rllCanceladaDenegada->Caption = t;
        rllStatus->Caption = t;
    };
    if (c.Cancelada) {
        carimbo(QStringLiteral("NF-e CANCELADA"));
    } else if (cStat <= 0) {
        // No reply in these two types means the note was not sent. There is no protocol to show,
        // and portrait uses the grey notice to say so, in place of the test environment's text and
        // in production as well.
        if (n.Ide.tpEmis == teNormal || n.Ide.tpEmis == teSCAN) {
            rllStatus->Caption = QStringLiteral("NF-E NÃO ENVIADA PARA SEFAZ");
            rllDadosVariaveis1a->Visible = rllDadosVariaveis1b->Visible = false;
            if (!paisagem) {
                rllHomologacao->Visible = true;
                rllHomologacao->Caption = QStringLiteral("NF-e NÃO PROTOCOLADA NA SEFAZ - SEM VALOR FISCAL");
            }
        } else {
            // For the other emission types a missing reply is not reported as a note that was not
            // sent.
            rllStatus->Visible = false;
        }
    } else if (StatusAutorizado(cStat)) {
        rllStatus->Visible = false;
    } else if (StatusCancelado(cStat)) {
        carimbo(QStringLiteral("NF-e CANCELADA"));
        f.rlbCanceladaDenegada->Visible = !paisagem; // landscape: the red status text only
    } else if (StatusDenegado(cStat)) {
        carimbo(QStringLiteral("NF-e DENEGADA"));
    } else {
        // Any other code is treated as a refusal: the authority's own reason is printed and the
        // protocol box is hidden.
        rllStatus->Caption = n.procNFe.xMotivo;
        rllDadosVariaveis1a->Visible = rllDadosVariaveis1b->Visible = false;
    }
}

void TfrlDANFeRLRetrato::Impl::PreencherIdentificacao()
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    TNFe& n = *f.fpNFe;
    const QString chave = SomenteDigitos(n.infNFe.ID);
    rllChave->Caption = FormatarChaveAcesso(chave);
    // Takes off one point at a time until the formatted key fits the box with 16 px to spare,
    // which is 372 px in portrait. It stops at 4 pt. The box may be stretched for landscape, so
    // its current width is used.
    while (rllChave->Font.Size > 4 && LarguraTextoRelatorio(rllChave->Caption, rllChave->Font) > caixaChave->Width - 16)
        rllChave->Font.Size -= 1;
    rlbCodigoBarras->Caption = chave;
    rllEntradaSaida->Caption = TipoNFeToStr(n.Ide.tpNF);
    rllNatOp->Caption = n.Ide.natOp;
    rllEmissao->Caption = DataRetrato(n.Ide.dEmi);
    rllSaida->Caption = DataRetrato(n.Ide.dSaiEnt);
    // Layouts before 3.0 carry the time in a field of its own. Later ones have date and time in
    // one value, where midnight cannot be told from a time that was not given and so prints as
    // blank.
    if (n.infNFe.Versao < 3.0) {
        rllHoraSaida->Caption = n.Ide.hSaiEnt == 0 ? QString() : DeTDateTime(n.Ide.hSaiEnt).toString(QStringLiteral("hh:mm:ss"));
    } else {
        const QTime hora = DeTDateTime(n.Ide.dSaiEnt).time();
        rllHoraSaida->Caption = n.Ide.dSaiEnt == 0 || hora == QTime(0, 0) ? QString() : hora.toString(QStringLiteral("hh:mm:ss"));
    }
    rllDadosVariaveis1a->Caption = QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO");
    // These two types print a second bar code, in the place where other types have the portal
    // lines.
    const bool fs = n.Ide.tpEmis == teContingencia || n.Ide.tpEmis == teFSDA;
    rlbCodigoBarrasFS->Visible = fs;
    // Every type except the normal one starts with the contingency notice; the DPEC case below
    // turns it off again when a protocol exists.
    f.rlbAvisoContingencia->Visible = n.Ide.tpEmis != teNormal;
    rllContingencia->Caption = QStringLiteral("DANFE em Contingência - Impresso em decorrência de problemas técnicos");
    // A protocol text set on the component replaces the number and time taken from the note's
    // reply.
    const QString protocolo = c.Protocolo.isEmpty()
                                  ? n.procNFe.nProt + QLatin1Char(' ') + DataHoraRetrato(n.procNFe.dhRecbto)
                                  : c.Protocolo;
    switch (n.Ide.tpEmis) {
    case teContingencia:
    case teFSDA: {
        rllDadosVariaveis1a->Caption = QStringLiteral("DADOS DA NF-E");
        const QString chaveCont = c.GerarChaveContingencia(n);
        rlbCodigoBarrasFS->Caption = chaveCont;
        rllDadosVariaveis1b->Caption = FormatarChaveAcesso(chaveCont);
        break;
    }
    case teDPEC:
        rllPortal[0]->Visible = rllPortal[1]->Visible = true;
        // Without a protocol the box shows the registration number given on the component, under
        // its own caption. With one, the note prints like an authorised one and the contingency
        // notice goes.
        if (n.procNFe.nProt.isEmpty()) {
            f.rlbAvisoContingencia->Visible = true;
            rllContingencia->Caption = QStringLiteral("DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil");
            rllDadosVariaveis1a->Caption = QStringLiteral("NÚMERO DE REGISTRO DO EPEC");
            rllDadosVariaveis1b->Caption = c.Protocolo;
        } else {
            f.rlbAvisoContingencia->Visible = false;
            rllDadosVariaveis1b->Caption = n.procNFe.nProt + QLatin1Char(' ') + DataHoraRetrato(n.procNFe.dhRecbto);
        }
        break;
    case teNormal:
    case teSCAN:
    case teSVCAN:
    case teSVCRS:
    case teSVCSP:
        // The portal lines appear only after the authority has answered, as there is nothing to
        // look up before that.
        for (TRLLabel* l : rllPortal)
            l->Visible = n.procNFe.cStat > 0;
        rllDadosVariaveis1b->Caption = protocolo;
        break;
    case teOffLine:
        break;
    }
    // Printed only when both the start time and the reason are present; otherwise the line stays
    // empty.
    if (n.Ide.dhCont > 0 && !n.Ide.xJust.isEmpty())
        rllDadosContingencia->Caption = QStringLiteral("Data / Hora da entrada em contingência: ") + DataHoraRetrato(n.Ide.dhCont) +
                                        QStringLiteral(" Motivo contingência: ") + n.Ide.xJust;
}

// Two layouts share these controls. Without a configured logo size the positions of MontarEmitente
// mostly hold, and the address is written as several lines. With a size, everything is placed
// around the logo and the address becomes one running text. The end of the method shrinks a long
// name to the gap above the address, 40 - 13 = 27 px in the default layout.
void TfrlDANFeRLRetrato::Impl::PreencherEmitente()
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    TNFe& n = *f.fpNFe;
    const TEmit& e = n.Emit;
    rllInscEstadual->Caption = e.IE;
    rllInscEstSubst->Caption = e.IEST;
    rllCNPJ->Caption = FormatarCNPJouCPF(e.CNPJCPF);
    const bool temLogo = TDFeReportFortes::CarregarLogo(*rliLogo, c.Logo);
    // One of the two dimensions is enough to choose the fixed layout, which then applies both as
    // they are.
    const bool tamanhoFixo = c.TamanhoLogoHeight != 0 || c.TamanhoLogoWidth != 0;
    const TenderEmit& en = e.EnderEmit;
    if (!tamanhoFixo) {
        rlmEmitente->SetLines(c.ManterNomeImpresso(e.xNome, e.xFant));
        QStringList linhas;
        linhas << EnderecoComNumero(en.xLgr, en.nro) + QLatin1Char(' ') + en.xCpl.trimmed() + QStringLiteral(" - ") +
                      en.xBairro.trimmed() + QStringLiteral(" - CEP:") + CepFormatado(en.CEP) + QStringLiteral(" - ") + en.xMun +
                      QStringLiteral(" - ") + en.UF;
        linhas << QStringLiteral("TEL: ") + FormatarFone(en.fone);
        if (!c.Site.isEmpty())
            linhas << c.Site;
        if (!c.Email.isEmpty())
            linhas << c.Email;
        rlmEndereco->SetLines(linhas.join(QLatin1Char('\n')));
        // Without a picture the address starts at the name's left edge and takes its width instead
        // of keeping the logo's place free.
        if (!temLogo) {
            rlmEndereco->Left = rlmEmitente->Left;
            rlmEndereco->Width = rlmEmitente->Width;
        }
        if (c.LogoemCima) {
            rliLogo->SetBounds(8, 16, kEmitente - 12, 42);
            rlmEmitente->SetBounds(8, 58, kEmitente - 15, 28);
            rlmEndereco->SetBounds(8, 80, kEmitente - 15, 25);
        }
    } else {
        rlmEmitente->SetLines(e.xNome);
        rllCNPJ->Caption = FormatarCNPJ(e.CNPJCPF);
        rlmEndereco->SetLines(en.xLgr + QStringLiteral(", ") + en.nro + QLatin1Char(' ') + en.xCpl + QStringLiteral(" - ") + en.xBairro +
                              QStringLiteral(" - ") + en.xMun + QStringLiteral(" - ") + en.UF + QStringLiteral(" - ") + CepFormatado(en.CEP) +
                              QStringLiteral(" - ") + FormatarFone(en.fone) + QLatin1Char(' ') + c.Site + QLatin1Char(' ') + c.Email);
        rliLogo->Stretch = true;
        rliLogo->SetBounds(4, 3, c.TamanhoLogoWidth, c.TamanhoLogoHeight);
        if (c.LogoemCima) {
            rliLogo->Left = (kEmitente - c.TamanhoLogoWidth) / 2;
            rliLogo->Top += c.RecuoLogo;
            // Each block is placed from the bottom of the one before, so an offset given to the
            // logo or the name also moves what is below it. A logo from 3 to 63 puts the name at
            // 66 to 80 and the address at 85.
            rlmEmitente->SetBounds(4, rliLogo->Bottom() + 3 + c.RecuoEmpresa, kEmitente - 8, 14);
            rlmEndereco->SetBounds(4, rlmEmitente->Bottom() + 5 + c.RecuoEndereco, kEmitente - 8, 30);
            rlmEndereco->Alignment = taCenter;
        } else {
            rlmEmitente->SetBounds(4, 12 + c.RecuoEmpresa, kEmitente - 8, 14);
            // In this arrangement the name stands on top, with the logo under it at the left and
            // the address beside the logo.
            rliLogo->Top = rlmEmitente->Bottom() + 5 + c.RecuoLogo;
            rlmEndereco->SetBounds(rliLogo->Right() + 4, rlmEmitente->Bottom() + 5 + c.RecuoEndereco, kEmitente - 8 - rliLogo->Right(), 60);
        }
    }
    // The enlarged logo is meant to replace the texts, so both memos are hidden and the picture
    // takes nearly the whole box. A configured logo size rules this out.
    if (c.ExpandeLogoMarca && !tamanhoFixo) {
        rlmEmitente->Visible = false;
        rlmEndereco->Visible = false;
        rliLogo->SetBounds(2, 14, kEmitente - 2, 101);
        TDFeReportFortes::AjustarLogo(*rliLogo, c.ExpandeLogoMarcaConfig);
    }
    // a long name wraps into more lines than its box holds: it would run over the address
    if (rlmEndereco->Top > rlmEmitente->Top)
        CaberNaAltura(*rlmEmitente, rlmEndereco->Top - rlmEmitente->Top);
}

void TfrlDANFeRLRetrato::Impl::PreencherDestinatario()
{
    const TDest& d = f.fpNFe->Dest;
    rllDestNome->Caption = d.xNome;
    // A foreign identification takes precedence and is printed unformatted, since the CNPJ and CPF
    // masks do not apply to it.
    rllDestCNPJ->Caption = !d.idEstrangeiro.isEmpty() ? d.idEstrangeiro : FormatarCNPJouCPF(d.CNPJCPF);
    const TEnderDest& e = d.EnderDest;
    rllDestEndereco->Caption = EnderecoComNumero(e.xLgr, e.nro) + (e.xCpl.isEmpty() ? QString() : QLatin1Char(' ') + e.xCpl);
    rllDestBairro->Caption = e.xBairro;
    rllDestCEP->Caption = CepFormatado(e.CEP);
    rllDestCidade->Caption = e.xMun;
    rllDestFone->Caption = FormatarFone(e.fone);
    rllDestUF->Caption = e.UF;
    rllDestIE->Caption = d.IE;
}

void TfrlDANFeRLRetrato::Impl::PreencherLocal(TRLBand* banda, TRLLabel* (&campos)[9], const TLocalNFe& l)
{
    // The street decides whether the place was given at all. The fields are written in either
    // case, but a hidden band takes them with it.
    banda->Visible = !l.xLgr.isEmpty();
    campos[0]->Caption = l.xNome;
    campos[1]->Caption = FormatarCNPJouCPF(l.CNPJCPF);
    campos[2]->Caption = l.IE;
    campos[3]->Caption = EnderecoComNumero(l.xLgr, l.nro) + (l.xCpl.isEmpty() ? QString() : QStringLiteral(" - ") + l.xCpl);
    campos[4]->Caption = l.xBairro;
    campos[5]->Caption = CepFormatado(l.CEP);
    campos[6]->Caption = l.xMun;
    campos[7]->Caption = l.UF;
    campos[8]->Caption = FormatarFone(l.fone);
}

void TfrlDANFeRLRetrato::Impl::PreencherTotais()
{
    const TICMSTot& t = f.fpNFe->Total.ICMSTot;
    // in the order of kCaixasImposto
    const Currency v[kNumCaixasImposto] = {t.vBC,    t.vICMS, t.vBCST, t.vST,    t.vFCPST, t.vFCPUFDest, t.vTotTrib,   t.vProd,
                                           t.vFrete, t.vSeg,  t.vDesc, t.vOutro, t.vIPI,   t.vIPIDevol,  t.vICMSUFDest, t.vNF,
                                           t.vII};
    // The loop covers every box, and a null pointer marks one that this layout does not print.
    for (int i = 0; i < kNumCaixasImposto; ++i)
        if (impostos[i])
            impostos[i]->Caption = Valor(v[i]);
    const TISSQNtot& s = f.fpNFe->Total.ISSQNtot;
    issqn[0]->Caption = f.fpNFe->Emit.IM;
    issqn[1]->Caption = Valor(s.vServ);
    issqn[2]->Caption = Valor(s.vBC);
    issqn[3]->Caption = Valor(s.vISS);
}

void TfrlDANFeRLRetrato::Impl::PreencherTransporte()
{
    const TNFe& n = *f.fpNFe;
    const TTransp& t = n.Transp;
    bool ok = true;
    // The description of the freight mode depends on the layout version, so the number is
    // converted first; the success flag is not used further.
    const TpcnVersaoDF versao = DblToVersaoDF(ok, n.infNFe.Versao);
    rllTransModFrete->Caption = ModalidadeFreteToDescricao(t.modFrete, versao);
    rllTransNome->Caption = t.Transporta.xNome;
    rllTransCNPJ->Caption = FormatarCNPJouCPF(t.Transporta.CNPJCPF);
    rllTransIE->Caption = t.Transporta.IE;
    rllTransEndereco->Caption = t.Transporta.xEnder;
    rllTransCidade->Caption = t.Transporta.xMun;
    rllTransUF->Caption = t.Transporta.UF;
    rllTransCodigoANTT->Caption = t.veicTransp.RNTC;
    rllTransPlaca->Caption = t.veicTransp.placa;
    rllTransUFPlaca->Caption = t.veicTransp.UF;
    // Takes the six labels as an array, so the original row and its copies are filled by the same
    // code. Zero quantities and weights print as blank.
    const auto preencher = [](TRLLabel* const (&l)[6], const TVolCollectionItem& v) {
        l[0]->Caption = v.qVol > 0 ? QString::number(v.qVol) : QString();
        l[1]->Caption = v.esp;
        l[2]->Caption = v.marca;
        l[3]->Caption = v.nVol;
        l[4]->Caption = v.pesoB > Currency() ? FormatarMascaraBR(v.pesoB, QStringLiteral(",0.000")) : QString();
        l[5]->Caption = v.pesoL > Currency() ? FormatarMascaraBR(v.pesoL, QStringLiteral(",0.000")) : QString();
    };
    if (t.Vol.Count() == 0)
        return;
    preencher(volumes, t.Vol[0]);
    // each further volume: six labels copied from the first volume's, one label height lower
    const int altura = volumes[0]->Height;
    // The first label has Campo's height of 14 px, so the second volume stands 14 px lower and the
    // third 28.
    for (int k = 1; k < t.Vol.Count(); ++k) {
        TRLLabel* copias[6];
        for (int i = 0; i < 6; ++i) {
            TRLLabel* o = volumes[i];
            auto* l = new TRLLabel(o->Parent());
            l->SetBounds(o->Left, o->Top + k * altura, o->Width, o->Height);
            // AplicarFontes has already run and will not see these new labels, so they take the
            // finished font and the tag from the first row.
            l->Font = o->Font;
            l->Alignment = o->Alignment;
            l->Layout = o->Layout;
            l->Tag = o->Tag;
            l->Name = o->Name + QString::number(k);
            copias[i] = l;
        }
        preencher(copias, t.Vol[k]);
    }
    // Three volumes add 2 × 14 = 28 px. Only panels at the top of the volume row grow, so the
    // carrier's rows above keep their height, and the band grows by the same amount.
    const int extra = (t.Vol.Count() - 1) * altura;
    for (TRLControl* c : f.rlbTransp->Controles())
        if (auto* p = dynamic_cast<TRLPanel*>(c); p && p->Top == molduraVolumes->Top)
            p->Height += extra;
    f.rlbTransp->Height += extra;
}

void TfrlDANFeRLRetrato::Impl::PreencherFaturaDuplicatasPagamentos()
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    const TNFe& n = *f.fpNFe;
    const TFat& fat = n.Cobr.Fat;
    bool mostra = c.ExibeCampoFatura;
    // From layout 4.00 on the payment indicator is not consulted here, and the band needs an
    // invoice number. In older layouts cash and term payment show the band even without a number;
    // other values need one.
    if (n.infNFe.Versao >= 4.0) {
        rllFatura1->Caption = QStringLiteral("DADOS DA FATURA");
        mostra = mostra && !fat.nFat.isEmpty();
    } else {
        switch (n.Ide.indPag) {
        case ipVista: rllFatura1->Caption = QStringLiteral("PAGAMENTO A VISTA"); break;
        case ipPrazo: rllFatura1->Caption = QStringLiteral("PAGAMENTO A PRAZO"); break;
        default:
            rllFatura1->Caption = QStringLiteral("OUTROS");
            mostra = mostra && !fat.nFat.isEmpty();
            break;
        }
    }
    f.rlbFaturaReal->Visible = mostra;
    if (!fat.nFat.isEmpty()) {
        const QString rot[4] = {QStringLiteral("NÚMERO"), QStringLiteral("VALOR ORIGINAL"), QStringLiteral("VALOR DESCONTO"),
                                QStringLiteral("VALOR LÍQUIDO")};
        const QString val[4] = {fat.nFat, Valor(fat.vOrig), Valor(fat.vDesc), Valor(fat.vLiq)};
        for (int i = 0; i < 4; ++i) {
            rotulosFatura[i]->Caption = rot[i];
            valoresFatura[i]->Caption = val[i];
        }
    }

    const int nDup = n.Cobr.Dup.Count();
    f.rlbFatura->Visible = nDup > 0 && c.ExibeCampoDuplicata;
    // Bounded by the slots as well as by the entries, because label pointers beyond SlotsGrade are
    // null in landscape.
    for (int i = 0; i < SlotsGrade(60) && i < nDup; ++i) {
        dupNum[i]->Caption = n.Cobr.Dup[i].nDup;
        dupVenc[i]->Caption = DataRetrato(n.Cobr.Dup[i].dVenc);
        dupValor[i]->Caption = Valor(n.Cobr.Dup[i].vDup);
    }
    // Cuts a grid down to the rows in use; the entries must be capped at the slots, otherwise the
    // frame would grow past the last row of labels.
    const auto ajustar = [this](TRLBand* b, TRLPanel* m, std::vector<TRLDraw*>& div, int entradas, int max) {
        // Rounds up to whole rows: 6 entries in 4 columns give (6 + 3) / 4 = 2 rows, so the frame
        // is 27 + 13 = 40 px high. An empty grid still counts one row.
        const int linhas = std::max(1, (std::min(entradas, max) + ColunasGrade() - 1) / ColunasGrade());
        m->Height = 27 + PassoGrade() * (linhas - 1);
        for (TRLDraw* d : div)
            d->Height = m->Height;
        b->Height = m->Top + m->Height + (paisagem ? 1 : 5);
    };
    ajustar(f.rlbFatura, molduraDup, divisoresDup, nDup, SlotsGrade(60));
    // Up to 5 entries fill a single landscape row, which leaves the rotated title only 28 px, so a
    // shorter word is used.
    if (paisagem)
        TituloPaisagem(f.rlbFatura)->Caption = nDup < 6 ? QStringLiteral("DUPL") : QStringLiteral("DUPLICATA");

    const int nPag = n.pag.Count();
    f.rlbPagamentoReal->Visible = c.ExibeCampoDePagamento == eipQuadro && nPag > 0;
    for (int i = 0; i < SlotsGrade(16) && i < nPag; ++i) {
        pagDesc[i]->Caption = FormaPagamentoToDescricao(n.pag[i].tPag, n.pag[i].xPag);
        pagValor[i]->Caption = Valor(n.pag[i].vPag);
    }
    ajustar(f.rlbPagamentoReal, molduraPag, divisoresPag, nPag, SlotsGrade(16));
    if (paisagem)
        TituloPaisagem(f.rlbPagamentoReal)->Caption = nPag < 6 ? QStringLiteral("PAGT") : QStringLiteral("PAGAMENTO");
}

void TfrlDANFeRLRetrato::Impl::PreencherDadosAdicionais()
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    const TNFe& n = *f.fpNFe;
    const QString texto = c.ManterInformacoesDadosAdicionais(n);
    rlmReservado->SetLines(n.procNFe.xMsg);
    // Works only after AplicarFontes, because the split depends on the memo's final font, and in
    // landscape on its stretched width too.
    const auto [cabe, resto] = DividirTexto(texto, rlmDadosAdicionais->Font, rlmDadosAdicionais->Width, rlmDadosAdicionais->Height);
    // The whole text stays in the box when it fits or when the box may grow. Otherwise the
    // continuation band takes the rest, and the two stored texts are what the form's accessors
    // return.
    if (c.ExpandirDadosAdicionaisAuto || resto.isEmpty()) {
        textoAdicional = texto;
        textoContinuacao.clear();
        f.rlbContinuacaoInformacoesComplementares->Visible = false;
        if (c.ExpandirDadosAdicionaisAuto) {
            rlmDadosAdicionais->AutoSize = true;
            f.rlbDadosAdicionais->AutoExpand = true;
            // The frames have to follow the band's height, or the growing text would run out of
            // them.
            for (TRLControl* ctl : f.rlbDadosAdicionais->Controles())
                if (dynamic_cast<TRLPanel*>(ctl))
                    ctl->AlturaDoPai = true;
        }
    } else {
        textoAdicional = cabe;
        textoContinuacao = resto;
        f.rlbContinuacaoInformacoesComplementares->Visible = true;
    }
    rlmDadosAdicionais->SetLines(textoAdicional);
    rlmContinuacao->SetLines(textoContinuacao);
    // the continuation frame follows its memo
    auto* moldura = static_cast<TRLPanel*>(rlmContinuacao->Parent());
    moldura->AutoExpand = true;

    // credits
    rllSistema->Caption = c.Sistema;
    rllSistema->Visible = !c.Sistema.isEmpty();
    // Always composed, with the moment of printing, but shown only when a user name was given.
    rllUsuario->Caption = QStringLiteral("DATA / HORA DA IMPRESSÃO: ") +
                          QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" - ") + c.Usuario;
    rllUsuario->Visible = !c.Usuario.isEmpty();
}

// The continuation frame holds its text with a margin below, and in landscape the band is at
// least as tall as its rotated title (measured now, with the fonts of this print).
void TfrlDANFeRLRetrato::Impl::AjustarContinuacao()
{
    auto* moldura = static_cast<TRLPanel*>(rlmContinuacao->Parent());
    // Text height plus the memo's top of 2 and a margin of 2, but never under 20: a text of 60 px
    // gives a frame of 64.
    int altura = std::max(kAlturaContinuacao, rlmContinuacao->Top + rlmContinuacao->AlturaImpressa() + 2);
    TRLBand* banda = f.rlbContinuacaoInformacoesComplementares;
    if (paisagem) {
        const TRLLabel* titulo = TituloPaisagem(banda);
        double comprimento = 0;
        for (const QString& linha : titulo->LinhasImpressas())
            comprimento = std::max(comprimento, LarguraTextoRelatorio(linha, titulo->Font));
        // The rotated title's length becomes the height it needs. The frame's top is taken off
        // because the band is the frame's top plus this value: with the frame at 2 and a title of
        // 50 px, the frame gets at least 56 and the band 58.
        altura = std::max(altura, int(std::ceil(comprimento)) + 8 - moldura->Top);
        banda->Height = moldura->Top + altura;
    }
    moldura->Height = altura;
}

void TfrlDANFeRLRetrato::Impl::PreencherItem(int i)
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    const TNFe& n = *f.fpNFe;
    f.fpItemAtual = i;
    const TDetCollectionItem& d = n.Det[i];
    const TProd& p = d.Prod;
    // Landscape prints the product's own code, as it has a separate column for the EAN; portrait
    // lets the component choose or combine the two.
    txtCodigo->Caption = paisagem ? p.cProd : c.ManterCodigo(p.cEAN, p.cProd);
    if (txtCodigoEAN)
        txtCodigoEAN->Caption = p.cEAN;
    txtDescricao->SetLines(c.ManterXProd(n, i));
    QString inf = d.infAdProd.trimmed();
    // The component's line break character becomes a real line break, and only then is the text
    // wrapped by the memo.
    inf.replace(c.CaractereQuebraDeLinha(), QStringLiteral("\r\n"));
    rlmInfAdProd->SetLines(inf);
    // Set for every item, as the band is shared: an item without a text must hide what the
    // previous one showed.
    f.RLBandInfAd->Visible = !inf.isEmpty() && c.ExibeInforAdicProduto == infSeparadamente;
    txtNCM->Caption = p.NCM;
    // The origin comes before the situation code, so origin 0 with CST 00 prints as 000. In
    // portrait a service item, recognised by its service list code, leaves the cell blank.
    txtCST->Caption = paisagem || d.Imposto.ISSQN.cListServ.isEmpty()
                          ? OrigemMercadoriaToStr(d.Imposto.ICMS.orig) + c.ManterCst(n.Emit.CRT, d.Imposto.ICMS.CSOSN, d.Imposto.ICMS.CST)
                          : QString();
    txtCFOP->Caption = p.CFOP;
    // Three ways to print unit, quantity and price: the taxable ones, both, or the commercial
    // ones. Both are printed only when the units differ; with equal units the commercial figures
    // alone are enough.
    if (c.ImprimeValor == iuTributavel) {
        txtUnidade->Caption = p.uTrib;
        txtQuantidade->Caption = c.FormatarQuantidade(p.qTrib.ToDouble(), true);
        txtValorUnitario->Caption = c.FormatarValorUnitario(p.vUnTrib);
    } else if (c.ImprimeValor == iuComercialETributavel && p.uCom != p.uTrib) {
        txtUnidade->Caption = c.ManterUnidades(p.uCom, p.uTrib);
        txtQuantidade->Caption = c.ManterQuantidades(p.qCom.ToDouble(), p.qTrib.ToDouble());
        txtValorUnitario->Caption = c.ManterValoresUnitarios(p.vUnCom, p.vUnTrib);
    } else {
        txtUnidade->Caption = p.uCom;
        txtQuantidade->Caption = c.FormatarQuantidade(p.qCom.ToDouble(), true);
        txtValorUnitario->Caption = c.FormatarValorUnitario(p.vUnCom);
    }
    txtValorTotal->Caption = Valor(p.vProd);
    if (txtValorDesconto)
        txtValorDesconto->Caption = Valor(p.vDesc);
    if (paisagem) {
        const Currency desc = c.ManterVDesc(p.vDesc, p.vUnCom, p.qCom);
        // The two columns change their meaning along with their captions: for a product of 100
        // with a discount of 10, the total cell shows 10 and the discount cell 90.
        if (totalLiquido) {
            // "VALOR DESCONTO" then "VALOR LÍQUIDO"
            txtValorTotal->Caption = Valor(desc);
            if (txtValorDesconto)
                txtValorDesconto->Caption = Valor(p.vProd - desc);
        } else if (txtValorDesconto) {
            txtValorDesconto->Caption = Valor(desc);
        }
        txtBaseICMSST->Caption = Valor(d.Imposto.ICMS.vBCST);
        txtValorICMSST->Caption = Valor(d.Imposto.ICMS.vICMSST);
    }
    txtBaseICMS->Caption = Valor(d.Imposto.ICMS.vBC);
    txtValorICMS->Caption = Valor(d.Imposto.ICMS.vICMS);
    txtValorIPI->Caption = Valor(d.Imposto.IPI.vIPI);
    txtAliqICMS->Caption = Valor(d.Imposto.ICMS.pICMS);
    txtAliqIPI->Caption = Valor(d.Imposto.IPI.pIPI);
    // Indexes start at 0, so the second, fourth and following even rows are shaded. The other rows
    // must be reset to transparent, because the same band prints all of them.
    f.rlbItens->Color = c.AlternaCoresProdutos && i % 2 == 1 ? f.fpCorDestaqueProdutos : QColor(Qt::transparent);
}

// Walks through the bands and panels and applies the user's font settings by tag. It must run once
// only: Courier sizes and PDF widths are reduced relative to their current values, so a second
// pass would shrink them again.
void TfrlDANFeRLRetrato::Impl::AplicarFontes()
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    rlmEmitente->Font.Size = c.Fonte.TamanhoFonteRazaoSocial;
    const bool courier = c.Fonte.Nome == nfCourierNew;
    const QString familia = c.Fonte.NomeFamilia();
    std::function<void(TRLCustomSite*)> tratar = [&](TRLCustomSite* site) {
        for (TRLControl* ctl : site->Controles()) {
            if (dynamic_cast<TRLSubDetail*>(ctl))
                continue; // the item rows keep their designed font
            // A band is only a container here: its children are treated and the band itself is
            // left alone. Panels below are treated in both roles.
            if (auto* b = dynamic_cast<TRLBand*>(ctl)) {
                tratar(b);
                continue;
            }
            if (auto* p = dynamic_cast<TRLPanel*>(ctl))
                tratar(p);
            if (ctl->Tag == tagValor) {
                ctl->Font.Bold = c.Fonte.Negrito;
                // Landscape values are printed one point larger than the configured size.
                ctl->Font.Size = c.Fonte.TamanhoFonteDemaisCampos + (paisagem ? 1 : 0);
            } else if (ctl->Tag == tagMemoAdic) {
                ctl->Font.Size = c.Fonte.TamanhoFonteInformacoesComplementares;
            }
            // Courier is wider than the other families, so untagged texts, values and portal lines
            // lose a point. It also applies to the additional data memos, which keep their own
            // family under the other two choices.
            if (courier) {
                ctl->Font.Name = familia;
                if (ctl->Tag == 0 || ctl->Tag == tagValor || ctl->Tag == tagPortal)
                    ctl->Font.Size -= 1;
            } else if (ctl->Tag != tagMemoAdic) {
                ctl->Font.Name = familia;
            }
            if (ctl->Tag == tagValor)
                if (auto* l = dynamic_cast<TRLLabel*>(ctl); l && l->Alignment == taLeftJustify)
                    l->Width -= f.fpAuxDiferencaPDF;
        }
    };
    tratar(&f.RLNFe);
    if (courier) {
        // In addition to the point already taken from it as an untagged label, so the document
        // number falls from 9 to 5 pt in portrait and to 6 in landscape.
        rllNumNF1->Font.Size -= paisagem ? 2 : 3;
        rllNumNF1->Top += 1;
        if (!paisagem)
            rllChave->Font.Size -= 1;
    }
    // Set after the walk, because the address carries the value tag and would otherwise keep the
    // general size. Zero means no choice and gives 7 pt.
    rlmEndereco->Font.Size = c.Fonte.TamanhoFonteEndereco > 0 ? c.Fonte.TamanhoFonteEndereco : 7;
}

// Leaves only the variable data for paper that already has frames and captions, then moves the
// data to where the paper expects it. It comes after the filling, which sets visibility of its
// own, and after the landscape stretch, whose header width gives the scale.
void TfrlDANFeRLRetrato::Impl::FormularioContinuo()
{
    for (TRLControl* ctl : fixosCanhoto)
        ctl->Visible = false;
    for (TRLControl* ctl : fixosEmitente)
        ctl->Visible = false;
    rlmRecebemoDe->Visible = false;
    rllResumo->Visible = false;
    linhaDivisao->Visible = false;
    caixaChave->Visible = false;
    // the DANFE-box captions and the key caption are fixed texts of the paper
    for (TRLControl* ctl : f.rlbEmitente->Controles())
        if (auto* l = dynamic_cast<TRLLabel*>(ctl); l && l->Tag == 0 && !dynamic_cast<TRLSystemInfo*>(l) && l != rllNumNF1 &&
                                                    l != rllSerie1 && l != rllEntradaSaida && l != rllStatus)
            l->Visible = false;
    for (TRLControl* ctl : f.rlbReciboHeader->Controles())
        if (auto* l = dynamic_cast<TRLLabel*>(ctl); l && l != rllNumNF0 && l != rllSerie0)
            l->Visible = false;
    // The paper's DANFE and key boxes stand where they always stood (272-388 and 390-742): the
    // variable data goes back inside them from the wider key box the plain form draws.
    const double s = double(f.rlbEmitente->Width) / kLargura; // the landscape header is stretched
    // Maps a portrait position of the drawn layout to the paper's, box by box. The DANFE box, 240
    // to 352, goes to 272 to 388, and the key box, 354 to 742, goes to 390 to 742. The middle of
    // the key box, 548, becomes 390 + 194 × 352 / 388 = 566. The emitter's box stays as it is.
    auto papel = [](double x) {
        if (x >= kChave)
            return kChavePapel + (x - kChave) * (kLargura - kChavePapel) / kLarguraChave;
        if (x >= kDanfe)
            return kDanfePapel + (x - kDanfe) * kLarguraDanfePapel / kLarguraDanfe;
        return x;
    };
    for (TRLControl* ctl : f.rlbEmitente->Controles()) {
        // The scale is divided out for the mapping and multiplied back afterwards, so the same
        // portrait figures serve both orientations.
        if (ctl->Left / s < kDanfe)
            continue;
        const int esquerda = int(std::lround(papel(ctl->Left / s) * s));
        const int direita = int(std::lround(papel((ctl->Left + ctl->Width) / s) * s));
        ctl->Left = esquerda;
        ctl->Width = std::max(1, direita - esquerda);
    }
    // The key's code keeps every form's module (1/75 in). Its bars are about as wide as the
    // paper's key box, so the code is centred on that box and its quiet zones lie on the blank
    // paper beside it: the gap before the box and the page's right margin.
    for (TRLBarcode* codigo : {rlbCodigoBarras, rlbCodigoBarrasFS})
        if (codigo->Width < kLarguraCodigoChave) {
            // In portrait the paper's box has its centre at (390 + 742) / 2 = 566, so a code of
            // 384 px runs from 374 to 758, 16 px beyond the box on each side.
            const int centro = int(std::lround((kChavePapel + kLargura) / 2 * s));
            codigo->Left = centro - kLarguraCodigoChave / 2;
            codigo->Width = kLarguraCodigoChave;
        }
}

// ---------------------------------------------------------------- landscape

namespace {

// Section titles of the landscape form, rotated at the left of each section.
QString TituloRotacionado(const QString& retrato)
{
    // Looked up by the exact portrait title, so a title changed in a builder must be changed here
    // too; one that is missing from the table is returned as it came. The line breaks fit long
    // titles into the narrow column.
    static const std::pair<const char*, const char*> tabela[] = {
        {"DESTINATÁRIO / REMETENTE", "DESTINATÁRIO\n/ REMETENTE"},
        {"INFORMAÇÕES DO LOCAL DE RETIRADA", "INFORMAÇÕES\nDE RETIRADA"},
        {"INFORMAÇÕES DO LOCAL DE ENTREGA", "INFORMAÇÕES\nDE ENTREGA"},
        {"FATURA", "FATURA"},
        {"DUPLICATAS", "DUPLICATA"},
        {"PAGAMENTO", "PAGAMENTO"},
        {"CÁLCULO DO IMPOSTO", "CÁLCULO\nDO IMPOSTO"},
        {"TRANSPORTADOR / VOLUMES TRANSPORTADOS", "TRANSPORTADOR\nVOL. TRANSP."},
        {"CÁLCULO DO ISSQN", "ISSQN"},
        {"DADOS ADICIONAIS", "DADOS\nADICIONAIS"},
        {"CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES", "CONTINUAÇÃO"},
    };
    for (const auto& [r, p] : tabela)
        if (retrato == QString::fromUtf8(r))
            return QString::fromUtf8(p);
    return retrato;
}

constexpr int kTituloRotacionado = 24; // width of the rotated title column
constexpr int kInicioBandas = 99;      // bands start 99 px from the paper's left edge

} // namespace

// Scales horizontally only and leaves the site's own width to the caller. Both edges are rounded
// instead of the width, so neighbours stay joined: with the factor 974 / 742 and a shift of 24, a
// box from 430 to 600 becomes 588 to 812, and the next one starts at 812. Children of a panel are
// relative to it and get no shift.
void TfrlDANFeRLRetrato::Impl::Esticar(TRLCustomSite* site, double fator, int deslocamento)
{
    for (TRLControl* c : site->Controles()) {
        const int esquerda = deslocamento + int(std::lround(c->Left * fator));
        const int direita = deslocamento + int(std::lround((c->Left + c->Width) * fator));
        c->Left = esquerda;
        c->Width = std::max(1, direita - esquerda);
        if (auto* p = dynamic_cast<TRLPanel*>(c))
            Esticar(p, fator, 0);
    }
}

TRLLabel* TfrlDANFeRLRetrato::Impl::TituloPaisagem(TRLBand* b) const
{
    for (TRLControl* c : b->Controles())
        if (auto* l = dynamic_cast<TRLLabel*>(c); l && l->Tag == tagTitulo && l->Angle == 90)
            return l;
    // A stand-by label for a band without a rotated title, so callers can set its caption or
    // measure it without testing for null.
    static TRLLabel nenhum(nullptr);
    return &nenhum;
}

// The portrait sections, stretched over the landscape width with their titles rotated at the left.
void TfrlDANFeRLRetrato::Impl::AdaptarPaisagem()
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    f.RLNFe.PageSetup.A4(poLandscape);
    const double pxmm = 25.4 / 96.0;
    // In pixels the left margin is 99 and the right one 1123 - 99 - 998 = 26. The wide left margin
    // is the room of the rotated stub: 26 px of border, 57 of stub and 16 of cutting line.
    f.RLNFe.Margins.LeftMargin = kInicioBandas * pxmm;
    f.RLNFe.Margins.RightMargin = (1123 - kInicioBandas - 998) * pxmm;
    // A stub at the right takes 57 + 16 = 73 px from the content, which leaves 925.
    larguraPaisagem = c.PosCanhoto == prRodape ? 998 - 73 : 998;
    const int W = larguraPaisagem;
    // the emitter header spans the whole width (no rotated title)
    Esticar(f.rlbEmitente, double(W) / kLargura, 0);
    f.rlbEmitente->Width = W;
    for (TRLBand* b : {f.rlbDestinatario, f.rlbRetirada, f.rlbEntrega, f.rlbFaturaReal, f.rlbFatura, f.rlbPagamentoReal, f.rlbImposto,
                       f.rlbTransp, f.rlbContinuacaoInformacoesComplementares, f.rlbISSQN, f.rlbDadosAdicionais}) {
        TRLLabel* titulo = nullptr;
        for (TRLControl* ctl : b->Controles())
            if (auto* l = dynamic_cast<TRLLabel*>(ctl); l && l->Tag == tagTitulo && !titulo)
                titulo = l;
        // Zero for most sections, but the continuation's title stands 4 px down. Adding it to the
        // title's height lifts that section's frame from 18 to 2.
        const int topoTitulo = titulo ? titulo->Top : 0;
        // The section is squeezed into the width beside the title column and shifted past it. This
        // stretches the title too, which is why its bounds are set again below.
        Esticar(b, double(W - kTituloRotacionado) / kLargura, kTituloRotacionado);
        for (TRLControl* ctl : b->Controles())
            if (ctl != titulo)
                ctl->Top -= kTitulo + topoTitulo;
        if (titulo) {
            titulo->Caption = TituloRotacionado(titulo->Caption);
            titulo->Angle = 90;
            titulo->Alignment = taCenter;
            titulo->Layout = tlCenter;
            titulo->SetBounds(0, 0, kTituloRotacionado - 2, 10);
            // The title covers whatever height its band ends up with, also after the grids are cut
            // down or the additional data expand.
            titulo->AlturaDoPai = true;
            titulo->Font.Size = 5;
            titulo->Borders.SetAll(true);
        }
        // The line the title took is given back: the recipient's band goes from 104 to 92 px.
        b->Height = std::max(1, b->Height - kTitulo - topoTitulo);
        b->Width = W;
    }
    for (TRLBand* b : {f.rlbCanceladaDenegada, f.rlbAvisoContingencia}) {
        Esticar(b, double(W) / kLargura, 0);
        b->Width = W;
    }
    // with the stub at the right the item table keeps clear of it
    if (W < 998)
        for (TRLControl* ctl : f.subItens->Controles())
            if (auto* b = dynamic_cast<TRLBand*>(ctl)) {
                // The landscape item table is designed for 998 px, not 742, so it is scaled from
                // that width, here by 925 / 998.
                Esticar(b, double(W) / 998, 0);
                b->Width = W;
            }
    if (W < 998) {
        Esticar(f.rlbCabecalhoItens, double(W) / 998, 0);
        f.rlbCabecalhoItens->Width = W;
    }
    // the portrait stubs give way to the rotated panels
    for (TRLBand* b : {f.rlbReciboHeader, f.rlbReciboHeaderBarra, f.rlbDivisaoRecibo})
        b->Visible = false;
}

void TfrlDANFeRLRetrato::Impl::MontarCanhotoPaisagem()
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    // A band of no height placed before all others, from which two full-height panels hang over
    // the page. Expansion is off, otherwise the panels would stretch the band and push the whole
    // document down.
    rlbCanhotoPaisagem = new TRLBand(&f.RLNFe, btHeader);
    f.RLNFe.MoverParaInicio(rlbCanhotoPaisagem);
    rlbCanhotoPaisagem->Height = 0;
    rlbCanhotoPaisagem->AutoExpand = false;
    rlbCanhotoPaisagem->Width = larguraPaisagem;
    // x relative to the bands' start: at the left edge (x 26) or, with prRodape, at the right (x 1024)
    const bool direita = c.PosCanhoto == prRodape;
    // Positions count from the start of the bands at 99. At the left the stub begins at 26 - 99 =
    // -73 and the cutting line at -16, both inside the margin. At the right the line is at 925,
    // exactly where the narrowed content ends, and the stub at 941.
    const int xDivisao = direita ? 1024 - kInicioBandas : 26 + 57 - kInicioBandas;
    const int xCanhoto = direita ? xDivisao + 16 : 26 - kInicioBandas;
    auto* pnlCanhoto = new TRLPanel(rlbCanhotoPaisagem);
    pnlCanhoto->Name = QStringLiteral("pnlCanhoto");
    pnlCanhoto->SetBounds(xCanhoto, 0, 57, 742);
    pnlCanhoto->Borders.SetAll(true);
    pnlCanhoto->AutoExpand = false;
    auto* pnlDivisao = new TRLPanel(rlbCanhotoPaisagem);
    pnlDivisao->Name = QStringLiteral("pnlDivisao");
    pnlDivisao->SetBounds(xDivisao, 0, 16, 742);
    pnlDivisao->AutoExpand = false;
    auto* corte = new TRLDraw(pnlDivisao);
    corte->SetBounds(0, 0, 16, 742);
    corte->Angle = 90;
    corte->PenStyle = Qt::DotLine;
    // Creates a rotated label, whose text runs along its height. The long texts get the stretch
    // from 130 to 740 and the number box the first 124 px.
    const auto girado = [&](int x, int y, int w, int h, const QString& t, double tam, bool negrito) {
        auto* l = new TRLLabel(pnlCanhoto);
        l->SetBounds(x, y, w, h);
        l->Angle = 90;
        l->Caption = t;
        l->Font.Size = tam;
        l->Font.Bold = negrito;
        l->Tag = tagCanhoto;
        l->WordWrap = true;
        return l;
    };
    // Read by position below: 3 and 4 are the framed writing fields and 5 the "NF-e" caption. The
    // number and series are created apart from the list, so hiding it leaves them on the page.
    const std::vector<TRLControl*> fixos = {
        pnlDivisao,
        girado(2, 130, 14, 610, rlmRecebemoDe->Lines(), 5.5, false),
        girado(16, 130, 12, 610, rllResumo->Visible ? rllResumo->Caption : QString(), 5.5, false),
        girado(30, 560, 25, 180, QStringLiteral("DATA DE RECEBIMENTO"), 5.5, false),
        girado(30, 130, 25, 430, QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), 5.5, false),
        girado(2, 4, 16, 120, QStringLiteral("NF-e"), 10, true)};
    fixos[3]->Borders.SetAll(true);
    fixos[4]->Borders.SetAll(true);
    static_cast<TRLLabel*>(fixos[5])->Alignment = taCenter;
    // pre-printed paper has the stub's texts, frames and cutting line: only the number and series go on it
    if (c.FormularioContinuo) {
        for (TRLControl* ctl : fixos)
            ctl->Visible = false;
        pnlCanhoto->Borders.SetAll(false);
    }
    girado(20, 4, 16, 120, rllNumNF0->Caption, 8, true)->Alignment = taCenter;
    girado(36, 4, 16, 120, QStringLiteral("SÉRIE ") + QString::number(f.fpNFe->Ide.serie), 8, true)->Alignment = taCenter;
}

// Landscape has an item table of its own instead of a stretched one, because it adds the two tax
// substitution columns and, when asked for, the EAN. The left part, up to 363, holds codes and
// description; the other columns are placed relative to 364.
void TfrlDANFeRLRetrato::Impl::MontarItensPaisagem(bool comDesconto)
{
    TCrvNFeDANFeRL& c = *f.fpDANFe;
    TRLReport& r = f.RLNFe;
    const int L = c.LarguraCodProd;
    const bool ean = c.ExibeEAN();
    // right-panel columns: left edge and width
    struct Col
    {
        int x, w;
        QString cap;
    };
    std::vector<Col> cols = {{0, 42, QStringLiteral("NCM / SH")},
                             {48, 22, QString()},
                             {72, 22, QStringLiteral("CFOP")},
                             {97, 25, QStringLiteral("UNID.")},
                             {128, 51, QString()},
                             {182, 62, QString()},
                             {247, 43, QString()},
                             {295, 53, QString()},
                             {351, 56, QStringLiteral("BASE\nCÁLC. ICMS")},
                             {409, 38, QStringLiteral("VALOR\nI.C.M.S.")},
                             {449, 50, QStringLiteral("BASE CALC\nICMS S.T.")},
                             {501, 40, QStringLiteral("VALOR\nICMS S.T.")},
                             {543, 38, QStringLiteral("VALOR\nI.P.I.")},
                             {582, 24, QStringLiteral("ICMS")},
                             {608, 24, QStringLiteral("IPI")}};
    // The freed room is shared as in portrait: 295 + 53 - 128 - 12 = 208, a third is 69, so
    // quantity starts at 128, unit price at 197 and total at 266. The total takes the remainder,
    // 82 px, and ends at 348 where the discount did. Zero width stops the discount caption from
    // being drawn.
    if (!comDesconto) {
        const int espaco = cols[7].x + cols[7].w - cols[4].x - 12, terco = espaco / 3;
        cols[4] = {cols[4].x, terco, QString()};
        cols[5] = {cols[4].x + terco, terco, QString()};
        cols[6] = {cols[4].x + 2 * terco, espaco + 12 - 2 * terco, QString()};
        cols[7].w = 0;
    }
    const TpcnCRT crt = f.fpNFe->Emit.CRT;
    cols[1].cap = crt == crtSimplesNacional || crt == crtMEI ? QStringLiteral("CSOSN\n/ CST") : QStringLiteral("CST");
    cols[4].cap = cols[4].w < 48 ? QStringLiteral("QUANT.") : QStringLiteral("QUANTIDADE");
    cols[5].cap = cols[5].w < 62 ? QStringLiteral("VALOR\nUNITÁRIO") : QStringLiteral("VALOR UNITÁRIO");
    cols[6].cap = cols[6].w < 53 ? QStringLiteral("VALOR\nTOTAL") : QStringLiteral("VALOR TOTAL");
    cols[7].cap = c.ImprimeDescPorPercentual ? QStringLiteral("PERC.(%)\nDESCONTO") : QStringLiteral("VALOR\nDESCONTO");
    // Must agree with PreencherItem, which writes the discount and the net value into these two
    // columns when the flag is set.
    if (totalLiquido) {
        cols[6].cap = QStringLiteral("VALOR\nDESCONTO");
        cols[7].cap = QStringLiteral("VALOR\nLÍQUIDO");
    }
    const int direitaX = 363 + 1;

    f.rlbCabecalhoItens = new TRLBand(&r, btColumnHeader);
    TRLBand* h = f.rlbCabecalhoItens;
    h->Width = 998;
    rllTituloItens = Rotulo(h, 0, 0, 998, kTitulo, QStringLiteral("DADOS DO PRODUTO / SERVIÇOS"), tagTitulo, 6.5, true);
    const int y = kTitulo;
    const auto caixa = [&](int x, int w, const QString& t) {
        TRLLabel* l = Rotulo(h, x, y, w, 23, t, tagRotulo, 5, false, taCenter);
        l->WordWrap = true;
        l->Layout = tlCenter;
        l->Borders.SetAll(true);
        return l;
    };
    rllCodigo = caixa(0, L, L < 114 ? QStringLiteral("CÓDIGO DO PROD. / SERV.") : QStringLiteral("CÓDIGO DO PRODUTO / SERVIÇO"));
    int xDesc = L;
    // The EAN column takes its 70 px from the description, which then starts at 124 instead of 54
    // with the default code width.
    if (ean) {
        caixa(L, 70, QStringLiteral("EAN"));
        xDesc += 70;
    }
    rllDescricao = caixa(xDesc, 363 - xDesc, QStringLiteral("DESCRIÇÃO DO PRODUTO / SERVIÇO"));
    for (const Col& col : cols)
        if (col.w > 0)
            caixa(direitaX + col.x, col.w + (col.x == 582 ? 0 : 2), col.cap);
    h->Height = y + 24;

    f.subItens = new TRLSubDetail(&r);
    f.rlbItens = new TRLBand(f.subItens, btDetail);
    TRLBand* b = f.rlbItens;
    b->Width = 998;
    const int base = c.Fonte.Nome == nfCourierNew ? 10 : 11;
    // The setting counts only when it exceeds the base by more than 2: with a base of 11, settings
    // of 7 and 13 both give 11, while 14 gives 14.
    b->Height = c.EspacoEntreProdutos > base + 2 ? c.EspacoEntreProdutos : base;
    b->Borders.DrawLeft = b->Borders.DrawRight = true;
    // Creates the cell together with the line at its left edge, so a column that is not created
    // leaves no line behind.
    const auto cel = [&](int x, int w, TRLAlignment a) {
        auto* l = new TRLLabel(b);
        l->SetBounds(x + 1, 0, std::max(1, w - 2), 10);
        l->Font.Size = 6;
        l->Tag = tagItem;
        l->Alignment = a;
        auto* d = new TRLDraw(b);
        d->SetBounds(x, 0, 1, b->Height);
        d->Angle = 90;
        d->AlturaDoPai = true;
        return l;
    };
    txtCodigo = cel(0, L, taLeftJustify);
    txtCodigoEAN = ean ? cel(L, 70, taLeftJustify) : nullptr;
    txtDescricao = new TRLMemo(b);
    txtDescricao->SetBounds(xDesc + 2, 0, cols[0].x + direitaX - 24 - xDesc + 22, 10);
    txtDescricao->Width = 363 - xDesc - 4;
    txtDescricao->Font.Size = 6;
    txtDescricao->Tag = tagItem;
    // The description is a memo and not made by the helper above, so its line is added by hand.
    auto* divisor = new TRLDraw(b);
    divisor->SetBounds(xDesc, 0, 1, b->Height);
    divisor->Angle = 90;
    divisor->AlturaDoPai = true;
    txtNCM = cel(direitaX + cols[0].x, cols[0].w + 6, taCenter);
    txtCST = cel(direitaX + cols[1].x, cols[1].w + 2, taCenter);
    txtCFOP = cel(direitaX + cols[2].x, cols[2].w + 3, taCenter);
    txtUnidade = cel(direitaX + cols[3].x, cols[3].w + 6, taCenter);
    txtQuantidade = cel(direitaX + cols[4].x, cols[4].w + 3, taRightJustify);
    txtValorUnitario = cel(direitaX + cols[5].x, cols[5].w + 3, taRightJustify);
    txtValorTotal = cel(direitaX + cols[6].x, cols[6].w + 5, taRightJustify);
    txtValorDesconto = comDesconto ? cel(direitaX + cols[7].x, cols[7].w + 3, taRightJustify) : nullptr;
    txtBaseICMS = cel(direitaX + cols[8].x, cols[8].w + 2, taRightJustify);
    txtValorICMS = cel(direitaX + cols[9].x, cols[9].w + 2, taRightJustify);
    txtBaseICMSST = cel(direitaX + cols[10].x, cols[10].w + 2, taRightJustify);
    txtValorICMSST = cel(direitaX + cols[11].x, cols[11].w + 2, taRightJustify);
    txtValorIPI = cel(direitaX + cols[12].x, cols[12].w + 1, taRightJustify);
    txtAliqICMS = cel(direitaX + cols[13].x, cols[13].w + 2, taRightJustify);
    txtAliqIPI = cel(direitaX + cols[14].x, cols[14].w + 2, taRightJustify);
    for (TRLLabel* l : {txtUnidade, txtQuantidade, txtValorUnitario}) {
        l->WordWrap = true;
        l->AutoSize = true;
    }
    f.RLBandInfAd = new TRLBand(f.subItens, btDetail);
    f.RLBandInfAd->Width = 998;
    f.RLBandInfAd->Height = 10;
    f.RLBandInfAd->Borders.DrawLeft = f.RLBandInfAd->Borders.DrawRight = true;
    rlmInfAdProd = new TRLMemo(f.RLBandInfAd);
    rlmInfAdProd->SetBounds(L + 2, 0, 900, 10);
    rlmInfAdProd->Font.Size = 6;
    // Besides drawing the table's bottom line, this band tells Montar's handler that the items
    // have ended, as in the portrait table.
    auto* fim = new TRLBand(f.subItens, btSummary);
    fim->Width = 998;
    fim->Height = 2;
    fim->Borders.DrawTop = true;
}

void TfrlDANFeRLRetrato::Impl::FinalizarPaisagem()
{
    TNFe& n = *f.fpNFe;
    MontarCanhotoPaisagem(); // after the stub texts are filled
    // caption differences
    for (TRLControl* ctl : f.rlbEmitente->Controles()) {
        auto* l = dynamic_cast<TRLLabel*>(ctl);
        if (!l)
            continue;
        if (l->Caption == QLatin1String("CNPJ / CPF"))
            l->Caption = QStringLiteral("CNPJ");
        if (auto* info = dynamic_cast<TRLSystemInfo*>(l))
            info->Text = QStringLiteral("FL. ");
    }
    // The wider boxes have room for the full words. The left side must match the captions in
    // kCaixasImposto exactly, or the short text stays.
    const std::pair<const char*, const char*> impostosPaisagem[] = {
        {"BASE CÁLC. ICMS SUBST.", "BASE CÁLC. ICMS SUBSTITUIÇÃO"},
        {"VALOR DO ICMS SUBST.", "VALOR DO ICMS SUBSTITUIÇÃO"},
        {"OUTRAS DESP. ACESS.", "OUTRAS DESPESAS ACESSÓRIAS"},
        {"VALOR APROX. DOS TRIBUTOS", "VALOR APROXIMADO DOS TRIBUTOS"}};
    for (TRLControl* ctl : f.rlbImposto->Controles())
        if (auto* l = dynamic_cast<TRLLabel*>(ctl))
            for (const auto& [de, para] : impostosPaisagem)
                if (l->Caption == QString::fromUtf8(de))
                    l->Caption = QString::fromUtf8(para);
    // two portal lines, the second with the address and the authority
    rllPortal[1]->Caption = QStringLiteral("www.nfe.fazenda.gov.br/portal ou no site da Sefaz autorizadora");
    // The second line now contains this text, and PreencherIdentificacao may have made the label
    // visible.
    rllPortal[2]->Visible = false;
    rllSerie1->Caption = QStringLiteral("SÉRIE ") + QString::number(n.Ide.serie);
    const TenderEmit& en = n.Emit.EnderEmit;
    QStringList linhas = rlmEndereco->Lines().split(QLatin1Char('\n'));
    // Only the automatic layout has the address alone in the first line. With a configured logo
    // size the whole text, telephone and site included, is a single line and must not be replaced.
    if (!linhas.isEmpty() && f.fpDANFe->TamanhoLogoHeight == 0 && f.fpDANFe->TamanhoLogoWidth == 0) {
        linhas[0] = EnderecoComNumero(en.xLgr, en.nro) + QLatin1Char(' ') + en.xCpl.trimmed() + QStringLiteral(" - ") +
                    en.xBairro.trimmed() + QStringLiteral(" CEP:") + CepFormatado(en.CEP) + QStringLiteral(" - ") + en.xMun + QStringLiteral(" - ") +
                    en.UF;
        rlmEndereco->SetLines(linhas.join(QLatin1Char('\n')));
    }
    if (n.infNFe.Versao < 4.0 && n.Ide.indPag == ipVista)
        rllFatura1->Caption = QStringLiteral("PAGAMENTO À VISTA");
    // the stub prints on page 1 only; later pages widen the header frames over its place
    auto anterior = f.RLNFe.OnPageStarting;
    const int larguraTotal = 998;
    f.RLNFe.OnPageStarting = [this, anterior, larguraTotal](TRLReport& r, int pagina) {
        // The earlier handler goes first because it shows the portrait stubs on page 1; hiding
        // them has to come after it.
        if (anterior)
            anterior(r, pagina);
        for (TRLBand* b : {f.rlbReciboHeader, f.rlbReciboHeaderBarra, f.rlbDivisaoRecibo})
            b->Visible = false;
        rlbCanhotoPaisagem->Visible = pagina == 1;
        // From page 2 on there is no stub at the right, so the header grows from 925 to 998.
        // Stretching is relative to the current width, and the width test keeps it from being
        // applied again.
        if (pagina == 2 && f.rlbEmitente->Width < larguraTotal) {
            Esticar(f.rlbEmitente, double(larguraTotal) / f.rlbEmitente->Width, 0);
            f.rlbEmitente->Width = larguraTotal;
        }
    };
}

// Called by ClasseFormulario on first use. Each factory call makes a new form, as a form holds the
// layout and texts of a single note.
void RegistrarDANFeRetrato()
{
    TCrvNFeDANFeRL::RegistrarFormulario(tiRetrato, false, [] { return std::make_unique<TfrlDANFeRLRetrato>(); });
    TCrvNFeDANFeRL::RegistrarFormulario(tiPaisagem, false, [] { return std::make_unique<TfrlDANFeRLPaisagem>(); });
}

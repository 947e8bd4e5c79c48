/*
 * Drives a receipt printer: text with tags is buffered, converted to the printer's code page,
 * turned into commands by the current model object and sent to the device. Imprimir is the main
 * path; it empties the buffer, has tags decoded through ProcessarTag and ProcessarTagBloco, and
 * ends in EnviarStringDevice, which opens the port and adds the initialise command when needed.
 * Inicializada, FonteStatus and the Config members carry state from one tag or print to the next.
 * Status reads go through the model object, and cheque printing builds on those reads and on page
 * mode.
 */
#include "posprinter/CrvPosPrinter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <array>
#include <iconv.h>

#include "CrvCMC7.h"
#include "CrvExtenso.h"
#include "CrvImagem.h"
#include "CrvUtil.h"
#include "DadoDispositivo.h"
#include "TextCodec.h"
#include "posprinter/CrvPosCheques.h"
#include "posprinter/CrvPosPrinterModelos.h"
#include <QDate>
#include <QElapsedTimer>

namespace {

const QByteArray kLinha80(80, '-');

QByteArray Agora(const char* formato)
{
    return QDateTime::currentDateTime().toString(QLatin1String(formato)).toLatin1();
}

// On failure `valor` keeps what the caller put there, so a default is set first: "<abre_gaveta>"
// starts from 1, and the content "x" still means drawer 1. Blanks around the number are accepted.
bool LerInteiro(const QByteArray& texto, int& valor)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    if (ok)
        valor = v;
    return ok;
}

// Any text other than 1, 0, true or false, in whatever letter case, returns false and leaves
// `valor` alone, so the setting behind the tag keeps its value.
bool LerBooleano(const QByteArray& texto, bool& valor)
{
    const QByteArray t = texto.trimmed().toLower();
    if (t == "1" || t == "true") {
        valor = true;
        return true;
    }
    if (t == "0" || t == "false") {
        valor = false;
        return true;
    }
    return false;
}

// Runs its action when the scope ends, failures of the action swallowed.
struct TAoSair
{
    std::function<void()> acao;
    ~TAoSair()
    {
        // Destructors are noexcept by default: an exception leaving this one would end the
        // program, even while another failure is already unwinding the scope.
        try {
            acao();
        } catch (...) {
        }
    }
};

QByteArray SimNao(bool v) { return v ? "SIM" : "NAO"; }

// Judges by length and alphabet only. Up to two "=" at the end are set aside, while the whole
// length must be a multiple of 4: "QUI=" passes, "a.bmp" fails with its 5 characters, and a line
// break inside the data fails as well.
bool EhBase64(const QByteArray& s)
{
    if (s.isEmpty() || s.size() % 4 != 0)
        return false;
    qsizetype fim = s.size();
    int iguais = 0;
    while (fim > 0 && s[fim - 1] == '=' && iguais < 2) {
        --fim;
        ++iguais;
    }
    for (qsizetype i = 0; i < fim; ++i) {
        const char c = s[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return false;
    }
    return true;
}

// Used twice: CriarTags registers these with help texts matched by position, so both lists must
// keep the same order, and ProcessarTagBloco uses them to recognise a barcode tag. There
// "<qrcode>" is caught by an earlier branch and does not reach the barcode one.
const QList<QByteArray>& TagsCodBarras()
{
    static const QList<QByteArray> tags = {"<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>",
                                           "<code93>", "<code128>", "<upca>", "<upce>", "<codabar>", "<msi>",
                                           "<code128a>", "<code128b>", "<code128c>", "<qrcode>"};
    return tags;
}

// One conversion table per code page, built once from glibc iconv: each Windows-1252 byte
// becomes its bytes in the printer's page, '?' when the page lacks the character, and never a
// control byte.
using TTabelaPagina = std::array<QByteArray, 256>;

// Bytes below 128 map to themselves and the upper half starts as "?". If iconv does not know the
// page, the upper half simply stays that way and printing goes on.
TTabelaPagina CriarTabela(const char* destino)
{
    TTabelaPagina t;
    iconv_t cd = iconv_open(destino, "WINDOWS-1252");
    for (int b = 0; b < 256; ++b) {
        if (b < 128) {
            t[b] = QByteArray(1, char(b));
            continue;
        }
        t[b] = QByteArray("?");
        if (cd == iconv_t(-1))
            continue;
        char in = char(b);
        char out[8];
        char* pin = &in;
        char* pout = out;
        size_t nin = 1, nout = sizeof out;
        // Puts the converter back in its initial state, so a byte that failed to convert cannot
        // influence the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // a printable character never becomes a command in the printer's page
        if (iconv(cd, &pin, &nin, &pout, &nout) != size_t(-1) && nin == 0)
            t[b] = DadoSemControles(QByteArray(out, int(pout - out)));
    }
    if (cd != iconv_t(-1))
        iconv_close(cd);
    return t;
}

// Table for printers without a code page: each byte becomes exactly one plain ASCII byte. Upper
// bytes go through RemoverAcentos, and a result that is not a single byte becomes a blank. Of the
// control bytes only 8, 10 and 13 remain, so an ESC (27) in the text turns into a blank.
TTabelaPagina CriarTabelaSemPagina()
{
    TTabelaPagina t;
    for (int b = 0; b < 256; ++b) {
        char c = char(b);
        if (b >= 128) {
            const QString s = RemoverAcentos(DeWin1252(QByteArray(1, c)));
            const QByteArray w = ParaWin1252(s);
            c = w.size() == 1 ? w[0] : ' ';
        }
        const quint8 u = quint8(c);
        if (!(u == 8 || u == 10 || u == 13 || (u >= 32 && u <= 126)))
            c = ' ';
        t[b] = QByteArray(1, c);
    }
    return t;
}

// All the tables are built together on the first call, and C++ makes that initialisation
// thread-safe; later calls only choose one. The references stay valid until the program ends.
const TTabelaPagina& TabelaPagina(TCrvPosPaginaCodigo p)
{
    static const TTabelaPagina t437 = CriarTabela("IBM437");
    static const TTabelaPagina t850 = CriarTabela("IBM850");
    static const TTabelaPagina t852 = CriarTabela("IBM852");
    static const TTabelaPagina t860 = CriarTabela("IBM860");
    static const TTabelaPagina tUtf8 = CriarTabela("UTF-8");
    static const TTabelaPagina t1252 = CriarTabela("WINDOWS-1252");
    static const TTabelaPagina tNone = CriarTabelaSemPagina();
    switch (p) {
    case pc437: return t437;
    case pc850: return t850;
    case pc852: return t852;
    case pc860: return t860;
    case pcUTF8: return tUtf8;
    case pc1252: return t1252;
    case pcNone: break;
    }
    return tNone;
}

} // namespace

// Makes command bytes readable in the log: ESC followed by "@" is shown as "[ESC]@". The byte
// value is the index into the name list, so its 32 entries must stay in order. Bytes of 128 and
// above pass unchanged.
QByteArray TCrvPosPrinter::BytesLegiveis(const QByteArray& dados)
{
    static const char* nomes[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
                                  "VT", "FF", "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                  "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
    QByteArray r;
    r.reserve(dados.size() + 16);
    for (char c : dados) {
        const quint8 u = quint8(c);
        if (u < 32)
            r += '[' + QByteArray(nomes[u]) + ']';
        else if (u == 127)
            r += "[DEL]";
        else
            r += c;
    }
    return r;
}

// The callbacks capture `this`, so the object must stay at one address while they are in use. A
// plain base model is installed at once, which lets the other methods use m_modeloObj before
// SetModelo has been called.
TCrvPosPrinter::TCrvPosPrinter() : m_buffer([this] { EsvaziarBuffer(); }), m_cheques(std::make_unique<TCrvPosCheques>())
{
    m_device.TimeOut = 300;
    m_device.HardwareEsperado = htPOSPrinter;
    m_modeloObj = new TCrvPosPrinterClass(this);
    m_modeloObj->RazaoColunaFonte = {1.0, 1.0};
    Esperar = [](int ms) { QThread::msleep(ulong(ms)); };
    CriarTags();
    m_tags.OnTraduzirTag = [this](const QByteArray& tag, QByteArray& r) { ProcessarTag(tag, r); };
    m_tags.OnTraduzirTagBloco = [this](const QByteArray& tag, const QByteArray& c, QByteArray& r) {
        ProcessarTagBloco(tag, c, r);
    };
    m_tags.OnAdicionarBlocoResposta = [this](const QByteArray& pedaco) { m_modeloObj->AdicionarBlocoResposta(pedaco); };
}

TCrvPosPrinter::~TCrvPosPrinter()
{
    m_device.RemoverHook();
    // An external model belongs to whoever supplied it; any other model object was created here
    // and is deleted here.
    if (m_modeloObj != m_externo)
        delete m_modeloObj;
}

void TCrvPosPrinter::CriarTags()
{
    // Names and help texts pair up by position, so an addition to one list needs its partner in
    // the other. The last argument tells the two kinds apart: false for a tag that stands alone
    // and reaches ProcessarTag, true for one that encloses content and reaches ProcessarTagBloco.
    m_tags.AddTags({"<e>", "</e>", "<a>", "</a>", "<n>", "</n>", "<s>", "</s>", "<c>", "</c>", "<i>", "</i>",
                    "</fn>", "</fa>", "</fb>", "<in>", "</in>", "</ae>", "</ce>", "</ad>"},
                   {QStringLiteral("Liga Expandido"), QStringLiteral("Desliga Expandido"),
                    QStringLiteral("Liga Altura Dupla"), QStringLiteral("Desliga Altura Dupla"),
                    QStringLiteral("Liga Negrito"), QStringLiteral("Desliga Negrito"),
                    QStringLiteral("Liga Sublinhado"), QStringLiteral("Desliga Sublinhado"),
                    QStringLiteral("Liga Condensado"), QStringLiteral("Desliga Condensado"),
                    QStringLiteral("Liga Italico"), QStringLiteral("Desliga Italico"),
                    QStringLiteral("Fonte Normal"), QStringLiteral("Liga Fonte Tipo A (normal)"),
                    QStringLiteral("Liga Fonte Tipo B (condensada)"),
                    QStringLiteral("Liga Fonte Invertida (Fundo Preto)"), QStringLiteral("Desliga Fonte Invertida"),
                    QStringLiteral("Liga Alinhamento a Esquerda"), QStringLiteral("Liga Alinhamento ao Centro"),
                    QStringLiteral("Liga Alinhamento a Direita")},
                   false);
    m_tags.AddTags({"</linha_simples>", "</linha_dupla>", "</pular_linhas>", "</logo>", "</corte>",
                    "</corte_parcial>", "</corte_total>", "</abre_gaveta>", "</beep>", "</zera>", "</lf>", "</cr>",
                    "</reset>"},
                   {QStringLiteral("Imprime Linha Simples"), QStringLiteral("Imprime Linha Dupla"),
                    QStringLiteral("Pula N Linhas de acordo com propriedade do componente"),
                    QStringLiteral("Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)"),
                    QStringLiteral("Efetua Corte, conforme configuração de \"TipoCorte\""),
                    QStringLiteral("Efetua Corte Parcial no Papel (não disponivel em alguns modelos)"),
                    QStringLiteral("Efetua Corte Total no papel"),
                    QStringLiteral("Aciona a abertura da Gaveta de Dinheiro"),
                    QStringLiteral("Emite um Beep na Impressora (não disponivel em alguns modelos)"),
                    QStringLiteral("Reseta as configurações de Fonte Alinhamento.<LF>Ajusta Página de Código e Espaço entre Linhas"),
                    QStringLiteral("Pula para a própxima linha"), QStringLiteral("Retorna para o Inicio da Linha"),
                    QStringLiteral("Reseta as configurações de Fonte Alinhamento")},
                   false);
    m_tags.AddTags({"<ad>", "<ae>", "<ce>"},
                   {QStringLiteral("Texto Alinhado a Direita"), QStringLiteral("Texto Alinhado a Esquerda"),
                    QStringLiteral("Texto Centralizado")},
                   true);
    m_tags.AddTags(TagsCodBarras(),
                   {QStringLiteral("Cod.Barras EAN8 - 7 numeros e 1 dig.verificador"),
                    QStringLiteral("Cod.Barras EAN13 - 12 numeros e 1 dig.verificador"),
                    QStringLiteral("Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre"),
                    QStringLiteral("Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR"),
                    QStringLiteral("Cod.Barras Code11 - apenas números, tamanho livre"),
                    QStringLiteral("Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre"),
                    QStringLiteral("Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre"),
                    QStringLiteral("Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre"),
                    QStringLiteral("Cod.Barras UPCA - 11 numeros e 1 dig.verificador"),
                    QStringLiteral("Cod.Barras UPCE - 11 numeros e 1 dig.verificador"),
                    QStringLiteral("Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre"),
                    QStringLiteral("Cod.Barra MSI - Apenas números, 1 dígito verificador"),
                    QStringLiteral("Cod.Barras Code128 - Subtipo A"),
                    QStringLiteral("Cod.Barras Code128 - Subtipo B (padrão) = <code128>"),
                    QStringLiteral("Cod.Barras Code128 - Subtipo C (informar valores em BCD)"),
                    QStringLiteral("Cod.Barras QrCode")},
                   true);
    struct TEntrada { const char* nome; const char* ajuda; bool bloco; };
    static const TEntrada entradas[] = {
        {"<abre_gaveta>", "Abertura de Gaveta Específica (1 ou 2)", true},
        {"<barra_mostrar>", "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM", true},
        {"<barra_largura>", "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)", true},
        {"<barra_altura>", "Configura a Altura do Cod.Barras: 0 a 255. (0=default)", true},
        {"<qrcode>", "Imprime QRCode de acordo com \"ConfigQRCode\"", true},
        {"<qrcode_tipo>", "Configura o Tipo de QRCode: 1,2", true},
        {"<qrcode_largura>", "Configura a Largura do QRCode: 1 a 16", true},
        {"<qrcode_error>", "Configura o Error Level do QRCode: 0 a 3", true},
        {"<bmp>", "Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream em Base64 ou AscII Art (0 e 1)", true},
        {"<mp>", "Liga Modo de Impressão em Página (em memória)", false},
        {"</mp>", "Desliga Modo de Impressão Página (em memória)", false},
        {"</mp_imprimir>", "Comanda a Impressão da Página na memória", false},
        {"<mp_direcao>", "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, 3-Baixo/Topo", true},
        {"<mp_esquerda>", "Posição Inicial Horizontal Modo Página (Esquerda)", true},
        {"<mp_topo>", "Posição Inicial Vertical Modo Página (Topo)", true},
        {"<mp_largura>", "Largura da Região no Modo Página", true},
        {"<mp_altura>", "Altura da Região no Modo Página", true},
        {"<mp_espaco>", "Espaço entre Linhas na Região no Modo Página", true},
        {"</mp_configurar>", "Envia a configuração de Coordenadas da Região e direção do Modo Página", false},
        {"<mp_pos>", "Define Posição X,Y no Modo Página", true},
        {"<logo_imprimir>", "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)", true},
        {"<logo_kc1>", "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48", true},
        {"<logo_kc2>", "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49", true},
        {"<logo_fatorx>", "Configura o aumento Horizonal do Logo, de 1 a 4", true},
        {"<logo_fatory>", "Configura o aumento Vertical do Logo, de 1 a 4", true},
        {"<ignorar_tags>", "Ignora todas as Tags contidas no Bloco", true},
    };
    for (const TEntrada& e : entradas)
        m_tags.AddTags({QByteArray(e.nome)}, {QString::fromUtf8(e.ajuda)}, e.bloco);
}

// ---- model ------------------------------------------------------------------

void TCrvPosPrinter::TrocarModeloObj(TCrvPosPrinterClass* novo)
{
    // When an external model leaves, it is not deleted, but the send handler saved at its arrival
    // is put back. A model created here is deleted instead.
    if (m_modeloObj == m_externo) {
        OnEnviarStringDevice = m_enviarPadrao;
    } else {
        delete m_modeloObj;
    }
    m_modeloObj = novo;
}

void TCrvPosPrinter::SetModelo(TCrvPosPrinterModelo modelo)
{
    if (modelo == m_modelo)
        return;
    // An active printer is closed before the switch and the caller has to activate it again.
    // Ativar itself calls SetModelo while m_ativo is still false, so this step does not disturb a
    // detection in progress.
    if (m_ativo)
        Desativar();
    if (LogAtivo())
        GravarLog("SetModelo(" + NomeModeloPosPrinter(modelo).toLatin1() + ")");
    if (modelo == ppExterno && !m_externo)
        throw EPosPrinterException(QStringLiteral("Nenhum Modelo Externo atribuído"));
    // The new object is created before the old one is released, so an exception during creation
    // leaves the current model in place.
    TCrvPosPrinterClass* novo = modelo == ppExterno ? m_externo : CriarModeloPosPrinter(modelo, this);
    TrocarModeloObj(novo);
    m_modelo = modelo;
}

void TCrvPosPrinter::SetModeloExterno(TCrvPosPrinterClass* modelo)
{
    if (modelo == m_externo)
        return;
    if (LogAtivo())
        GravarLog("SetModeloExterno()");
    if (!modelo) {
        TCrvPosPrinterClass* antigo = m_externo;
        if (m_modeloObj == antigo) {
            // the external object is the caller's; put the plain model in its place
            OnEnviarStringDevice = m_enviarPadrao;
            m_modeloObj = CriarModeloPosPrinter(ppTexto, this);
            m_modelo = ppTexto;
        }
        m_externo = nullptr;
        // Has no effect when the block above already switched to ppTexto. Otherwise a built-in
        // model is current, and it gives way to the plain one too.
        SetModelo(ppTexto);
        return;
    }
    if (m_ativo)
        Desativar();
    // The outgoing model is deleted only if it was created here. When one external model replaces
    // another, the saved handler is restored first, so that the next line saves the caller's
    // handler and not one left by the previous external model.
    if (m_modeloObj != m_externo)
        delete m_modeloObj;
    else
        OnEnviarStringDevice = m_enviarPadrao;
    // Saved before Configurar runs on the new model, so a send handler installed there can later
    // be exchanged for this one.
    m_enviarPadrao = OnEnviarStringDevice;
    m_externo = modelo;
    m_modeloObj = modelo;
    m_modelo = ppExterno;
    modelo->PosPrinter = this;
    // Runs last, when PosPrinter, m_modeloObj and m_modelo already refer to the new model, so its
    // code can use the printer object.
    modelo->Configurar();
}

void TCrvPosPrinter::SetPorta(const QString& porta)
{
    if (porta == m_device.Porta())
        return;
    if (m_ativo)
        Desativar();
    m_device.SetPorta(porta);
}

int TCrvPosPrinter::ColunasFonteCondensada() const
{
    // The ratio is a width relative to the normal font, and the result is cut down to whole
    // columns: 48 columns at 0.75 give 64, and 42 at 0.8 give 52.
    return int(ColunasFonteNormal / m_modeloObj->RazaoColunaFonte.Condensada);
}

int TCrvPosPrinter::ColunasFonteExpandida() const
{
    return int(ColunasFonteNormal / m_modeloObj->RazaoColunaFonte.Expandida);
}

// Condensed is tested first, so it decides the width when both styles are on. Rules and aligned
// blocks take their length from here, which is why FonteStatus must follow the tags.
int TCrvPosPrinter::Colunas() const
{
    if (FonteStatus.contains(ftCondensado))
        return ColunasFonteCondensada();
    if (FonteStatus.contains(ftExpandido))
        return ColunasFonteExpandida();
    return ColunasFonteNormal;
}

// ---- tags -------------------------------------------------------------------

void TCrvPosPrinter::ProcessarTag(const QByteArray& tag, QByteArray& r)
{
    r.clear();
    TCrvPosPrinterClass* m = m_modeloObj;
    // An unsupported tag yields nothing and also skips AtualizarEstadoFonte, so Colunas does not
    // count on a style the printer was not told to use.
    if (m->TagsNaoSuportadas.contains(QString::fromLatin1(tag)))
        return;
    // The model gets the first say. If its TraduzirTag returns true, the general list is skipped,
    // but the font state below is still updated.
    if (!m->TraduzirTag(tag, r)) {
        const TCrvPosComandos& c = m->Cmd;
        if (tag == "<e>") r = m->ComandoFonte(ftExpandido, true);
        else if (tag == "</e>") r = m->ComandoFonte(ftExpandido, false);
        else if (tag == "<a>") r = m->ComandoFonte(ftAlturaDupla, true);
        else if (tag == "</a>") r = m->ComandoFonte(ftAlturaDupla, false);
        else if (tag == "<n>") r = m->ComandoFonte(ftNegrito, true);
        else if (tag == "</n>") r = m->ComandoFonte(ftNegrito, false);
        else if (tag == "<s>") r = m->ComandoFonte(ftSublinhado, true);
        else if (tag == "</s>") r = m->ComandoFonte(ftSublinhado, false);
        else if (tag == "<c>") r = m->ComandoFonte(ftCondensado, true);
        else if (tag == "</c>") r = m->ComandoFonte(ftCondensado, false);
        else if (tag == "<i>") r = m->ComandoFonte(ftItalico, true);
        else if (tag == "</i>") r = m->ComandoFonte(ftItalico, false);
        else if (tag == "</fn>") r = c.FonteNormal;
        else if (tag == "</fa>") r = m->ComandoFonte(ftFonteB, false);
        else if (tag == "</fb>") r = m->ComandoFonte(ftFonteB, true);
        else if (tag == "<in>") r = m->ComandoFonte(ftInvertido, true);
        else if (tag == "</in>") r = m->ComandoFonte(ftInvertido, false);
        else if (tag == "</ae>") r = c.AlinhadoEsquerda;
        else if (tag == "</ce>") r = c.AlinhadoCentro;
        else if (tag == "</ad>") r = c.AlinhadoDireita;
        else if (tag == "</linha_simples>") r = QByteArray(Colunas(), '-');
        else if (tag == "</linha_dupla>") r = QByteArray(Colunas(), '=');
        else if (tag == "</pular_linhas>") r = m->ComandoPuloLinhas(LinhasEntreCupons);
        else if (tag == "</logo>") r = ConfigLogo.IgnorarLogo ? QByteArray() : m->ComandoLogo();
        else if (tag == "</corte>" || tag == "</corte_parcial>" || tag == "</corte_total>") {
            // "</corte>" follows TipoCorte while the other two tags fix the kind themselves. The
            // feed of LinhasEntreCupons lines is produced even when CortaPapel is off, so receipts
            // stay apart on a printer without a cutter.
            const bool parcial = tag == "</corte_parcial>" || (tag == "</corte>" && TipoCorte == ctParcial);
            r = m->ComandoPuloLinhas(LinhasEntreCupons);
            if (CortaPapel)
                r += parcial ? c.CorteParcial : c.CorteTotal;
        }
        else if (tag == "</abre_gaveta>") r = m->ComandoGaveta(1);
        else if (tag == "</beep>") r = c.Beep;
        else if (tag == "</zera>") r = c.Zera + m->ComandoInicializa();
        else if (tag == "</lf>") r = m->ComandoPuloLinhas(1);
        else if (tag == "</cr>") r = QByteArray(1, '\r');
        else if (tag == "</reset>") r = c.Zera;
        else if (tag == "<mp>") r = c.LigaModoPagina;
        else if (tag == "</mp>") r = c.ImprimePagina + c.DesligaModoPagina;
        else if (tag == "</mp_imprimir>") r = c.ImprimePagina;
        else if (tag == "</mp_configurar>") r = m->ComandoConfiguraModoPagina();
    }
    // State changes as each tag is decoded, which makes later tags in the same text depend on it:
    // in "<c></linha_simples>" the rule is drawn with the condensed column count.
    AtualizarEstadoFonte(tag);
    if (LogAtivo())
        GravarLog("TraduzirTag(" + tag + ") -> " + r, true);
}

void TCrvPosPrinter::AtualizarEstadoFonte(const QByteArray& tag)
{
    static const struct { const char* liga; const char* desliga; TCrvPosTipoFonte tipo; } estilos[] = {
        {"<e>", "</e>", ftExpandido}, {"<a>", "</a>", ftAlturaDupla}, {"<n>", "</n>", ftNegrito},
        {"<s>", "</s>", ftSublinhado}, {"<c>", "</c>", ftCondensado}, {"<i>", "</i>", ftItalico},
        {"<in>", "</in>", ftInvertido}, {"</fb>", "</fa>", ftFonteB}};
    for (const auto& e : estilos) {
        if (tag == e.liga) {
            FonteStatus.insert(e.tipo);
            return;
        }
        if (tag == e.desliga) {
            FonteStatus.remove(e.tipo);
            return;
        }
    }
    if (tag == "</ae>") Alinhamento = alEsquerda;
    else if (tag == "</ad>") Alinhamento = alDireita;
    else if (tag == "</ce>") Alinhamento = alCentro;
    else if (tag == "<mp>") ModoPagina = true;
    else if (tag == "</mp>") ModoPagina = false;
    else if (tag == "</fn>") FonteStatus = {ftNormal};
    else if (tag == "</zera>" || tag == "</reset>") {
        // Font B is the one style remembered across these two tags; everything else in the set
        // falls back to normal.
        const bool fonteB = FonteStatus.contains(ftFonteB);
        FonteStatus = {ftNormal};
        if (fonteB)
            FonteStatus.insert(ftFonteB);
        // The command for "</zera>" already includes ComandoInicializa, so nothing more is due.
        // "</reset>" sends only the Zera command, and clearing the flag makes EnviarStringDevice
        // consider the initialise command again.
        Inicializada = tag == "</zera>";
    }
}

// Reduces the content to what the symbology can take before the model builds its command.
// Characters that do not fit are dropped without an error, so "12-34" under "<std>" becomes
// "1234".
QByteArray TCrvPosPrinter::AjustarCodBarras(const QByteArray& codigo, const QByteArray& tag) const
{
    const auto filtrar = [&](auto aceito) {
        QByteArray r;
        for (char c : codigo)
            if (aceito(c))
                r += c;
        return r;
    };
    const auto digito = [](char c) { return c >= '0' && c <= '9'; };
    const auto digitos = [&] { return filtrar(digito); };
    // Gives exactly n digits: "123" under "<ean8>" becomes "0000123", while 13 digits under
    // "<ean13>" keep the first 12, which drops a check digit typed at the end.
    const auto zeros = [&](int n) {
        QByteArray d = digitos();
        if (d.size() > n)
            return d.left(n);
        return QByteArray(n - d.size(), '0') + d;
    };
    QByteArray r;
    if (tag == "<upca>") r = zeros(11);
    else if (tag == "<ean13>") r = zeros(12);
    else if (tag == "<ean8>") r = zeros(7);
    else if (tag == "<upce>" || tag == "<code128c>" || tag == "<std>" || tag == "<code11>" || tag == "<msi>")
        r = digitos();
    else if (tag == "<code39>")
        r = filtrar([&](char c) { return digito(c) || (c >= 'A' && c <= 'Z') || QByteArray(" $%*+-./").contains(c); });
    else if (tag == "<code93>")
        r = filtrar([](char c) { return quint8(c) <= 127; });
    else if (tag == "<inter>") {
        r = digitos();
        // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a leading zero: "123"
        // becomes "0123".
        if (r.size() % 2)
            r.prepend('0');
    } else if (tag == "<codabar>")
        r = filtrar([&](char c) {
            return digito(c) || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd') || QByteArray("$+-./:").contains(c);
        });
    else
        r = codigo;
    // The limit also covers tags whose content is not filtered, such as "<code128>", and keeps the
    // length within one byte.
    return r.left(255);
}

QByteArray TCrvPosPrinter::ComandoBmp(const QByteArray& conteudo)
{
    const QByteArray c = conteudo.trimmed();
    if (c.isEmpty())
        return QByteArray();
    const QByteArray inicio = c.left(10);
    // The first ten characters decide on ASCII art. This test must come before the Base64 one,
    // because a row such as "01010101" is valid Base64 too. What matches neither is taken as the
    // path of an image file.
    bool arte = true;
    for (char ch : inicio)
        if (ch != '0' && ch != '1')
            arte = false;
    if (arte) {
        int w = 0, h = 0;
        QByteArray raster;
        AsciiArtToRasterStr(c, w, h, raster);
        if (!raster.isEmpty() && w > 0 && h > 0)
            return m_modeloObj->ComandoImprimirImagemRasterStr(raster, w, h);
        return QByteArray();
    }
    if (EhBase64(c))
        return m_modeloObj->ComandoImprimirImagemStream(QByteArray::fromBase64(c));
    return m_modeloObj->ComandoImprimirImagemArquivo(DeWin1252(c));
}

void TCrvPosPrinter::ProcessarTagBloco(const QByteArray& tag, const QByteArray& conteudo, QByteArray& r)
{
    // Starting from the content itself means that a block whose tag is unsupported, or which no
    // branch below handles, is printed as plain text without its tags.
    r = conteudo;
    TCrvPosPrinterClass* m = m_modeloObj;
    if (m->TagsNaoSuportadas.contains(QString::fromLatin1(tag)))
        return;
    if (m->TraduzirTagBloco(tag, conteudo, r))
        return;
    int n = 0;
    bool b = false;
    if (tag == "<ae>" || tag == "<ad>" || tag == "<ce>") {
        // The content is cut to one line and padded with blanks to the full width in force. With
        // 10 columns, a centred "abc" leaves 7 blanks to share: 3 go to the left and 4 to the
        // right.
        const int col = Colunas();
        const QByteArray t = conteudo.left(col);
        const int falta = col - int(t.size());
        if (tag == "<ae>")
            r = t + QByteArray(falta, ' ');
        else if (tag == "<ad>")
            r = QByteArray(falta, ' ') + t;
        else
            r = QByteArray(falta / 2, ' ') + t + QByteArray(falta - falta / 2, ' ');
    } else if (tag == "<abre_gaveta>") {
        n = 1;
        LerInteiro(conteudo, n);
        r = m->ComandoGaveta(n);
    } else if (tag == "<qrcode_tipo>") {
        // Setting tags print nothing, so the result is emptied even if the number cannot be read.
        // The value then serves the tags that follow, in this print and in later ones.
        r.clear();
        if (LerInteiro(conteudo, n))
            ConfigQRCode.SetTipo(n);
    } else if (tag == "<qrcode_largura>") {
        r.clear();
        if (LerInteiro(conteudo, n))
            ConfigQRCode.SetLarguraModulo(n);
    } else if (tag == "<qrcode_error>") {
        r.clear();
        if (LerInteiro(conteudo, n))
            ConfigQRCode.SetErrorLevel(n);
    } else if (tag == "<qrcode>") {
        r = m->ComandoQrCode(conteudo);
    } else if (tag == "<bmp>") {
        r = ComandoBmp(conteudo);
    } else if (tag == "<mp_direcao>") {
        r.clear();
        n = 0;
        LerInteiro(conteudo, n);
        // A value outside 0 to 3 falls back to left to right. Unreadable content gives the same,
        // since n was set to 0 just before.
        ConfigModoPagina.Direcao = (n >= 0 && n <= 3) ? TCrvPosDirecao(n) : dirEsquerdaParaDireita;
    } else if (tag == "<mp_esquerda>" || tag == "<mp_topo>" || tag == "<mp_largura>" || tag == "<mp_altura>"
               || tag == "<mp_espaco>") {
        r.clear();
        if (LerInteiro(conteudo, n)) {
            if (tag == "<mp_esquerda>") ConfigModoPagina.Esquerda = n;
            else if (tag == "<mp_topo>") ConfigModoPagina.Topo = n;
            else if (tag == "<mp_largura>") ConfigModoPagina.Largura = n;
            else if (tag == "<mp_altura>") ConfigModoPagina.Altura = n;
            else ConfigModoPagina.EspacoEntreLinhas = quint8(n);
        }
    } else if (tag == "<mp_pos>") {
        const qsizetype virgula = conteudo.indexOf(',');
        int x = 0, y = 0;
        // "40,120" gives the point (40, 120), and "40" alone gives (40, 0). A part that is not a
        // number stays 0.
        if (virgula < 0) {
            LerInteiro(conteudo, x);
        } else {
            LerInteiro(conteudo.left(virgula), x);
            LerInteiro(conteudo.mid(virgula + 1), y);
        }
        r = m->ComandoPosicionaModoPagina(QPoint(x, y));
    } else if (tag == "<barra_mostrar>") {
        r.clear();
        if (LerBooleano(conteudo, b))
            ConfigBarras.MostrarCodigo = b;
    } else if (tag == "<barra_largura>") {
        r.clear();
        if (LerInteiro(conteudo, n))
            ConfigBarras.LarguraLinha = n;
    } else if (tag == "<barra_altura>") {
        r.clear();
        if (LerInteiro(conteudo, n))
            ConfigBarras.Altura = n;
    } else if (tag == "<logo_imprimir>") {
        r.clear();
        // The tag says whether to print while the field says whether to skip, hence the negation:
        // content 1 clears IgnorarLogo.
        if (LerBooleano(conteudo, b))
            ConfigLogo.IgnorarLogo = !b;
    } else if (tag == "<logo_kc1>" || tag == "<logo_kc2>" || tag == "<logo_fatorx>" || tag == "<logo_fatory>") {
        r.clear();
        if (LerInteiro(conteudo, n)) {
            // The content is read as a decimal byte value, not as a character: "48" stores the
            // byte 48, which is the character "0".
            const quint8 v = quint8(n);
            if (tag == "<logo_kc1>") ConfigLogo.KeyCode1 = v;
            else if (tag == "<logo_kc2>") ConfigLogo.KeyCode2 = v;
            else if (tag == "<logo_fatorx>") ConfigLogo.FatorX = v;
            else ConfigLogo.FatorY = v;
        }
    } else if (TagsCodBarras().contains(tag)) {
        // The model receives the filtered digits or characters, so its own code need not repeat
        // the clean-up done by AjustarCodBarras.
        r = m->ComandoCodBarras(tag, AjustarCodBarras(conteudo, tag));
    }
    if (LogAtivo())
        GravarLog("TraduzirTagBloco(" + tag + ", " + conteudo + ") -> " + r, true);
}

// ---- activation and sending ----------------------------------------------------

void TCrvPosPrinter::ConfigurarHookUSB()
{
    if (m_device.DeviceType() != dtHook) {
        m_device.RemoverHook();
        return;
    }
    // No vendor library is installed on this system: the adapter registry is empty.
    throw EPosPrinterException(QStringLiteral("Nenhuma biblioteca de modo USB encontrada"));
}

void TCrvPosPrinter::Ativar()
{
    if (m_ativo)
        return;
    if (LogAtivo()) {
        QByteArray banner = "\n" + kLinha80 + "\nATIVAR - " + Agora("dd/MM/yy HH:mm:ss:zzz")
                            + "\n  - Modelo.: " + m_modeloObj->ModeloStr.toLatin1()
                            + "\n  - TimeOut: " + QByteArray::number(m_device.TimeOut) + " milissegundos"
                            + "\n  - Porta..: " + ParaWin1252(m_device.Porta())
                            + "\n  - Tipo...: " + NomeTipoDevice(m_device.DeviceType()).mid(2).toLatin1();
        if (m_device.IsSerialPort())
            banner += "\n  - Params.: " + m_device.ParamsString().toLatin1();
        banner += "\n" + kLinha80;
        GravarLog(banner, false, false);
    }
    // Comes before the device is touched, so a port of the hook type is refused while nothing is
    // open yet.
    ConfigurarHookUSB();
    if (m_device.DeviceType() == dtUSB || m_device.DeviceType() == dtHook) {
        TCrvUSBHardwareType tipo = htPOSPrinter;
        int protocolo = 0;
        m_device.DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
        // Refuses a USB device that reports itself as a label or fiscal printer, since it would
        // not understand the commands sent here.
        if (tipo == htLabelPrinter || tipo == htFiscalPrinter)
            throw EPosPrinterException(QStringLiteral("Porta: %1 não está conectada a uma Impressora").arg(m_device.Porta()));
        // A positive protocol number is used directly as the model's enumerator and replaces the
        // model chosen by the caller. Zero keeps that choice.
        if (protocolo > 0)
            SetModelo(TCrvPosPrinterModelo(protocolo));
    }
    m_device.Ativar();
    // Set only once the device has opened, so a failed opening leaves the printer inactive. It
    // precedes Configurar so that code reached from the model sees an active printer and a nested
    // Ativar returns at once.
    m_ativo = true;
    m_modeloObj->Configurar();
    Inicializada = false;
    // The value -2 means that the capability has not been asked yet; the Tem methods read it on
    // first use. A new activation may face another printer, so earlier answers are forgotten.
    m_temGuilhotina = m_temCheque = m_temAutenticacao = m_temMICR = -2;
}

TDesativarPosPrinter::~TDesativarPosPrinter()
{
    // This guard ends the activation when its scope closes. It often runs while another exception
    // is on its way, so a failure to close is swallowed instead of ending the program.
    try {
        m_impressora.Desativar();
    } catch (...) {
    }
}

void TCrvPosPrinter::Desativar()
{
    if (!m_ativo)
        return;
    if (LogAtivo())
        GravarLog("\n" + kLinha80 + "\nDESATIVAR - " + Agora("dd/MM/yy HH:mm:ss:zzz") + "\n" + kLinha80, false, false);
    // The flags are cleared before the device is closed, so even if closing throws, the object
    // counts as inactive and the next Ativar starts from the beginning.
    m_ativo = false;
    Inicializada = false;
    m_temGuilhotina = m_temCheque = m_temAutenticacao = m_temMICR = -2;
    m_device.Desativar();
}

void TCrvPosPrinter::AbrirPorta()
{
    // Called before every exchange with the device, because with ControlePorta the port is closed
    // again after a send while m_ativo stays true.
    if (m_device.Ativo())
        return;
    if (LogAtivo())
        GravarLog("Ativando a porta: " + ParaWin1252(m_device.Porta()));
    m_device.Ativar();
}

void TCrvPosPrinter::FecharPorta()
{
    if (LogAtivo())
        GravarLog("Desativando a porta: " + ParaWin1252(m_device.Porta()));
    m_device.Desativar();
    // After any port but a serial one has been closed, the next opening is treated as a fresh
    // session and gets the initialise command again. A serial port keeps its initialised state.
    if (!m_device.IsSerialPort())
        Inicializada = false;
}

void TCrvPosPrinter::EnviarStringDevice(QByteArray s, bool inicializar)
{
    // Commands that a model leaves empty end here, without opening the port or sending an
    // initialise command on its own.
    if (s.isEmpty())
        return;
    AbrirPorta();
    // Created after the port is open, so the port is closed again on every way out, a failed send
    // included. An error while closing is dropped so that it cannot replace the original one.
    struct Fechar {
        TCrvPosPrinter* p;
        ~Fechar() {
            if (p->ControlePorta) {
                try {
                    p->FecharPorta();
                } catch (...) {
                }
            }
        }
    } fechar{this};
    if (!Inicializada && inicializar) {
        const QByteArray ini = m_modeloObj->ComandoInicializa();
        // Data that already carries the initialise command, or a model that has none, counts as
        // initialised without a prefix. This prevents the command from going out twice.
        Inicializada = ini.isEmpty() || s.contains(ini);
        // A bare Zera is sent without the prefix, since the reset would undo it at once. The flag
        // then remains false, and the following data brings the initialise command.
        if (!Inicializada && s != m_modeloObj->Cmd.Zera) {
            if (LogAtivo())
                GravarLog("EnviarStringDevice - Inicializando: " + ini, true);
            s = ini + s;
            Inicializada = true;
        }
    }
    bool tratado = false;
    // A handler that sets `tratado` replaces the device completely: the bytes are then not written
    // to the port.
    if (OnEnviarStringDevice)
        OnEnviarStringDevice(s, tratado);
    if (tratado) {
        if (LogAtivo())
            GravarLog("OnEnviarStringDevice(" + s + ")", true);
    } else {
        if (LogAtivo())
            GravarLog("EnviarStringDevice(" + s + ")", true);
        m_device.EnviaString(s);
    }
}

void TCrvPosPrinter::EsvaziarBuffer()
{
    // Flushes only when the count goes past the limit: with LinhasBuffer at 10, the eleventh line
    // triggers it, and 0 or less turns it off. The flag stops a flush from starting while Imprimir
    // is clearing the buffer.
    if (m_imprimindoBuffer || LinhasBuffer <= 0 || m_buffer.Count() <= LinhasBuffer)
        return;
    if (LogAtivo())
        GravarLog("Esvaziando Buffer: " + QByteArray::number(m_buffer.Count()) + " linhas");
    Imprimir("", false, true, true, 1);
}

TCrvPosPaginaCodigo TCrvPosPrinter::PaginaEmUso() const
{
    // The model may answer with another page than PaginaDeCodigo. Conversion and table selection
    // both use this answer, so the bytes and the table active in the printer belong together.
    return m_modeloObj->PaginaSuportada(PaginaDeCodigo);
}

QByteArray TCrvPosPrinter::ConverterPaginaCodigo(const QByteArray& texto) const
{
    const TCrvPosPaginaCodigo pagina = PaginaEmUso();
    const TTabelaPagina& t = TabelaPagina(pagina);
    QByteArray r;
    r.reserve(texto.size() + texto.size() / 8);
    for (char c : texto) {
        const quint8 u = quint8(c);
        // Bytes below 128 pass unchanged, tags included. Without a code page they go through the
        // table as well, because there the table also removes control bytes that the caller wrote
        // into the text.
        if (u < 128 && pagina != pcNone)
            r += c;
        else
            r += t[u];
    }
    return r;
}

void TCrvPosPrinter::Imprimir(const QByteArray& texto, bool pulaLinha, bool decodificarTags, bool codificarPagina, int copias)
{
    // The buffer is emptied on every way through, failures included.
    const QList<QByteArray> linhas = m_buffer.Linhas();
    // Clearing the buffer can call EsvaziarBuffer, which would enter Imprimir again; the flag
    // makes that call return at once.
    m_imprimindoBuffer = true;
    m_buffer.Clear();
    m_imprimindoBuffer = false;

    // With ControlePorta on, the caller need not activate first. Without it, printing on an
    // inactive printer is an error, and the buffered lines are gone by then.
    if (!m_ativo) {
        if (!ControlePorta)
            throw EPosPrinterException(QStringLiteral("Não está Ativo"));
        Ativar();
    }
    if (VerificarImpressora) {
        // Only the first matching problem is reported, in the order cover, paper, offline, error.
        // A port that cannot be read answers just stApenasEscrita and therefore passes.
        const TCrvPosPrinterStatus st = LerStatusImpressora(1);
        QString erro;
        if (st.contains(stTampaAberta)) erro = QStringLiteral("com Tampa Aberta");
        else if (st.contains(stSemPapel)) erro = QStringLiteral("Sem Papel");
        else if (st.contains(stOffLine)) erro = QStringLiteral("Desligada");
        else if (st.contains(stErro)) erro = QStringLiteral("em Erro");
        if (!erro.isEmpty())
            throw EPosPrinterException(QStringLiteral("Impressora ") + erro);
    }
    const QByteArray& pulo = m_modeloObj->Cmd.PuloDeLinha;
    QByteArray s;
    // The feed goes between the lines and not after the last one, so `texto` continues that last
    // line: the lines "a" and "b" with the text "c" give "a", a feed, then "bc".
    for (int i = 0; i < linhas.size(); ++i) {
        s += linhas[i];
        if (i + 1 < linhas.size())
            s += pulo;
    }
    s += texto;
    if (LogAtivo()) {
        GravarLog("Imprimir, Copias:" + QByteArray::number(copias) + ", DecodificarTags:" + SimNao(decodificarTags)
                  + ", TraduzirTags:" + SimNao(m_tags.TraduzirTags));
        GravarLog(s, true);
    }
    // Conversion has to come before the tags are decoded. Afterwards the data contains command and
    // image bytes, and changing those would corrupt them.
    if (codificarPagina)
        s = ConverterPaginaCodigo(s);
    // The pair is replaced before its single bytes, so with a feed of "\n" the text "a\r\nb" keeps
    // one break instead of two. This also precedes decoding, which leaves bytes 10 and 13 inside
    // commands untouched.
    if (pulo != "\r\n")
        s.replace("\r\n", pulo);
    if (pulo != "\r")
        s.replace('\r', pulo);
    if (pulo != "\n")
        s.replace("\n", pulo);
    if (pulaLinha)
        s += pulo;
    if (decodificarTags) {
        // The model can adjust the whole text just before and just after the tags are replaced;
        // ComandoTextoCheque keeps the same order.
        m_modeloObj->AntesDecodificar(s);
        s = m_tags.DecodificarTagsFormatacao(s);
        m_modeloObj->DepoisDecodificar(s);
    }
    // Every print selects its table: another program, or a drawer kick from another terminal
    // object, may have left the printer in another one. Before the first send of an activation
    // the initialise command carries it.
    if (codificarPagina && Inicializada) {
        const QByteArray tabela = m_modeloObj->ComandoPaginaCodigo(PaginaEmUso());
        if (!tabela.isEmpty() && !s.contains(tabela))
            s.prepend(tabela);
    }
    // Decoding happens once and the same bytes are sent for each copy. Zero copies send nothing,
    // although the buffer has already been emptied.
    for (int i = 0; i < copias; ++i)
        EnviarStringDevice(s);
}

void TCrvPosPrinter::ImprimirCmd(const QByteArray& comando)
{
    // Buffered lines are printed first, so a direct command takes effect after the text that was
    // added before it.
    if (m_buffer.Count() > 0)
        Imprimir("", false, true, true, 1);
    EnviarStringDevice(comando);
}

void TCrvPosPrinter::Zerar()
{
    if (LogAtivo())
        GravarLog("Zerar");
    EnviarStringDevice(m_modeloObj->Cmd.Zera);
    // Unlike Reset, this forgets font B as well and sends the initialise command immediately, so
    // the printer is ready for use on return.
    Inicializada = false;
    FonteStatus = {ftNormal};
    Inicializar();
}

void TCrvPosPrinter::Inicializar()
{
    if (LogAtivo())
        GravarLog("Inicializar");
    Inicializada = true; // the command itself must not be prefixed again
    EnviarStringDevice(m_modeloObj->ComandoInicializa());
    // Set a second time because the send may have closed the port under ControlePorta, and
    // FecharPorta clears the flag for ports that are not serial.
    Inicializada = true;
}

void TCrvPosPrinter::Reset()
{
    if (LogAtivo())
        GravarLog("Reset");
    EnviarStringDevice(m_modeloObj->Cmd.Zera);
    // The initialise command is left to the next send. Font B stays in FonteStatus, as it does for
    // the "</reset>" tag, so both ways of resetting leave the same record.
    Inicializada = false;
    const bool fonteB = FonteStatus.contains(ftFonteB);
    FonteStatus = {ftNormal};
    if (fonteB)
        FonteStatus.insert(ftFonteB);
}

void TCrvPosPrinter::PularLinhas(int numLinhas)
{
    // Zero stands for the configured distance between receipts, not for no feed at all.
    if (numLinhas == 0)
        numLinhas = LinhasEntreCupons;
    if (LogAtivo())
        GravarLog("PularLinhas(" + QByteArray::number(numLinhas) + ")");
    EnviarStringDevice(m_modeloObj->ComandoPuloLinhas(numLinhas));
}

void TCrvPosPrinter::Pausa(int ms)
{
    // The wait goes through a replaceable function, by default a sleep of the calling thread. If
    // the function is empty, there is no pause.
    if (Esperar)
        Esperar(ms);
}

void TCrvPosPrinter::CortarPapel(bool parcial)
{
    if (LogAtivo())
        GravarLog(parcial ? "CortarPapel(Parcial)" : "CortarPapel(Total)");
    // Only the cut is sent: no lines are fed first, unlike the "</corte>" tags, and CortaPapel is
    // not consulted. The pause afterwards gives the mechanism time before more data arrives.
    EnviarStringDevice(parcial ? m_modeloObj->Cmd.CorteParcial : m_modeloObj->Cmd.CorteTotal);
    Pausa(500);
}

void TCrvPosPrinter::AbrirGaveta(int numGaveta)
{
    if (LogAtivo())
        GravarLog("AbrirGaveta");
    // the pulse alone: the drawer leaves the printer's table and fonts as it found them
    EnviarStringDevice(m_modeloObj->ComandoGaveta(numGaveta), false);
    Pausa(500);
}

void TCrvPosPrinter::ImprimirTags()
{
    if (LogAtivo())
        GravarLog("ImprimirTags");
    QStringList lista;
    m_tags.RetornarTags(lista, true);
    const int antes = LinhasBuffer;
    LinhasBuffer = 0; // the listing goes out whole
    try {
        // The listing contains the tags themselves, so it is wrapped in "<ignorar_tags>" to print
        // them as text. The cut is added after the closing tag, otherwise it would be printed as
        // text too.
        m_buffer.Add("</zera><c><ignorar_tags>");
        for (const QString& l : lista)
            m_buffer.Add(ParaWin1252(l));
        m_buffer.Add("</ignorar_tags>");
        m_buffer.Add("</corte_total>");
    } catch (...) {
        // The caller's limit is restored on failure as well as on success; left at 0, the
        // automatic flush would stay off.
        LinhasBuffer = antes;
        throw;
    }
    LinhasBuffer = antes;
    Imprimir();
}

// ---- status and identification ---------------------------------------------

bool TCrvPosPrinter::PodeLerDaPorta() const
{
    const TCrvDeviceType t = m_device.DeviceType();
    // These ports can only be written to, and so can any device type whose enumerator comes after
    // dtBlueTooth. A new type placed after it in the enumeration is therefore treated as
    // unreadable.
    return !(t == dtFile || t == dtParallel || t == dtRawPrinter || int(t) > int(dtBlueTooth));
}

TCrvPosPrinterStatus TCrvPosPrinter::LerStatusImpressora(int tentativas)
{
    if (tentativas < 1)
        tentativas = 1;
    if (LogAtivo())
        GravarLog("LerStatusImpressora( " + QByteArray::number(tentativas) + " )");
    TCrvPosPrinterStatus st;
    if (!PodeLerDaPorta()) {
        st = {stApenasEscrita};
    } else {
        // The activation state is captured before Ativar changes it, so a printer that was
        // inactive is inactive again after the read, even if the read throws.
        TAoSair restaurar{[this, eraAtivo = m_ativo] { RestaurarAposLeitura(eraAtivo); }};
        Ativar();
        AbrirPorta();
        // Stops at the first reading without stErroLeitura. The set is cleared each time, so bits
        // of a failed attempt do not mix with those of the next; if all attempts fail, the last
        // result is returned.
        for (int i = 0; i < tentativas; ++i) {
            st.clear();
            m_modeloObj->LerStatus(st);
            if (!st.contains(stErroLeitura))
                break;
        }
        // For drawers whose switch works the other way round: the bit reported by the printer is
        // turned into its opposite.
        if (ConfigGaveta.SinalInvertido) {
            if (st.contains(stGavetaAberta))
                st.remove(stGavetaAberta);
            else
                st.insert(stGavetaAberta);
        }
    }
    if (LogAtivo()) {
        QByteArray nomes;
        // Names are listed up to stBOF, so a status declared after it would not show up in the
        // log.
        for (int i = 0; i <= int(stBOF); ++i)
            if (st.contains(TCrvPosTipoStatus(i)))
                nomes += NomeTipoStatus(TCrvPosTipoStatus(i)).toLatin1() + ", ";
        GravarLog("   " + nomes);
    }
    return st;
}

// After a status or identification read: back to the activation state found, port closed
// when the driver controls it.
void TCrvPosPrinter::RestaurarAposLeitura(bool eraAtivo)
{
    if (!eraAtivo)
        Desativar();
    if (ControlePorta)
        FecharPorta();
}

QString TCrvPosPrinter::LerInfoImpressora()
{
    if (LogAtivo())
        GravarLog("LerInfoImpressora");
    if (!PodeLerDaPorta())
        throw EPosPrinterException(QStringLiteral("Leitura de Informações não disponível na porta: ")
                                   + NomeTipoDevice(m_device.DeviceType()));
    // Declared before Ativar for the same reason as in the status read: the state found on entry
    // is restored on success and on failure.
    TAoSair restaurar{[this, eraAtivo = m_ativo] { RestaurarAposLeitura(eraAtivo); }};
    Ativar();
    AbrirPorta();
    const QString info = m_modeloObj->LerInfo().join(QLatin1Char('\n'));
    if (LogAtivo())
        GravarLog("   " + ParaWin1252(info));
    return info;
}

void TCrvPosPrinter::LerCapacidades()
{
    if (!PodeLerDaPorta()) {
        // The value -1 means that the port cannot answer. It differs from 0, which says that the
        // feature is absent, and lets cheque printing go ahead on a write-only port.
        m_temGuilhotina = m_temCheque = m_temAutenticacao = m_temMICR = -1;
        return;
    }
    const QStringList linhas = LerInfoImpressora().split(QLatin1Char('\n'));
    // Looks for a line of the form "name=number": "Guilhotina=1" gives 1. A name that is not
    // listed, or a value that is not a number, gives 0.
    const auto valor = [&](const QString& nome) {
        for (const QString& l : linhas)
            if (l.startsWith(nome + QLatin1Char('=')))
                return l.mid(nome.size() + 1).trimmed().toInt();
        return 0;
    };
    // Stored only after LerInfoImpressora has returned. If the printer was inactive before, the
    // restoring step inside that call runs Desativar, which sets these fields to -2, so values
    // written earlier would be lost.
    m_temGuilhotina = valor(QStringLiteral("Guilhotina"));
    m_temCheque = valor(QStringLiteral("Cheque"));
    m_temAutenticacao = valor(QStringLiteral("Autenticacao"));
    m_temMICR = valor(QStringLiteral(" MICR"));
}

int TCrvPosPrinter::TemGuilhotina() { if (m_temGuilhotina == -2) LerCapacidades(); return m_temGuilhotina; }
int TCrvPosPrinter::TemCheque() { if (m_temCheque == -2) LerCapacidades(); return m_temCheque; }
int TCrvPosPrinter::TemAutenticacao() { if (m_temAutenticacao == -2) LerCapacidades(); return m_temAutenticacao; }
int TCrvPosPrinter::TemMICR() { if (m_temMICR == -2) LerCapacidades(); return m_temMICR; }

void TCrvPosPrinter::DefinirCapacidades(int guilhotina, int cheque, int autenticacao, int micr)
{
    // Lets the caller state the capabilities instead of having them read. The values last until
    // the next Ativar or Desativar that actually changes the state, since both set the fields back
    // to -2.
    m_temGuilhotina = guilhotina;
    m_temCheque = cheque;
    m_temAutenticacao = autenticacao;
    m_temMICR = micr;
}

QByteArray TCrvPosPrinter::TxRx(const QByteArray& cmd, int bytesToRead, int timeOutMs, bool waitForTerminator)
{
    AbrirPorta();
    // Drops input left from an earlier exchange, so it cannot be mistaken for the answer to this
    // command.
    m_device.Limpar();
    if (LogAtivo())
        GravarLog("TX -> " + cmd, true);
    // Zero asks for the device's own limit, raised to at least 1500 ms on a network port: the
    // default of 300 becomes 1500 there. A limit given by the caller is used as it is.
    if (timeOutMs == 0) {
        timeOutMs = m_device.TimeOut;
        if (m_device.IsTCPPort() && timeOutMs <= 1500)
            timeOutMs = 1500;
    }
    const int intervalo = m_device.IntervaloAposBytes;
    const int tempo = m_device.TimeOut;
    // Both device settings are changed for this exchange alone and return to their old values on
    // every way out, failures included.
    struct Restaurar {
        TCrvDevice& d;
        int intervalo, tempo;
        ~Restaurar() { d.IntervaloAposBytes = intervalo; d.TimeOut = tempo; }
    } restaurar{m_device, intervalo, tempo};
    m_device.TimeOut = timeOutMs;
    // With an empty command nothing is written and the call only reads, which allows a further
    // part of an answer to be fetched.
    if (!cmd.isEmpty()) {
        m_device.IntervaloAposBytes = 0;
        m_device.EnviaString(cmd);
        Pausa(10);
    }
    QByteArray r;
    // In terminator mode `bytesToRead` is not a count but the code of the byte that ends the
    // answer; otherwise it is the number of bytes expected.
    if (waitForTerminator)
        r = m_device.LeAteTerminador(char(bytesToRead), timeOutMs);
    else
        r = m_device.LeString(timeOutMs, bytesToRead);
    if (LogAtivo())
        GravarLog("RX <- " + r, true);
    return r;
}

// ---- images and logos ---------------------------------------------------------

void TCrvPosPrinter::ImprimirImagemStream(const QByteArray& bmp)
{
    if (LogAtivo())
        GravarLog("ImprimirImagemStream( " + QByteArray::number(bmp.size()) + " bytes )");
    ImprimirCmd(m_modeloObj->ComandoImprimirImagemStream(bmp));
}

void TCrvPosPrinter::ImprimirImagemArquivo(const QString& arquivoBMP)
{
    // A missing file or one that is not a BMP is logged and skipped without an exception, so the
    // caller is not told that nothing was printed.
    if (!ValidaLogoBmp(arquivoBMP)) {
        if (LogAtivo())
            GravarLog("ImprimirImagemArquivo( " + ParaWin1252(arquivoBMP) + " ) é inválido");
        return;
    }
    if (LogAtivo())
        GravarLog("ImprimirImagemArquivo( " + ParaWin1252(arquivoBMP) + " )");
    ImprimirCmd(m_modeloObj->ComandoImprimirImagemArquivo(arquivoBMP));
}

void TCrvPosPrinter::ImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura)
{
    if (LogAtivo())
        GravarLog("ImprimirImagemRasterStr( " + QByteArray::number(raster.size()) + " bytes, "
                  + QByteArray::number(largura) + ", " + QByteArray::number(altura) + " )");
    ImprimirCmd(m_modeloObj->ComandoImprimirImagemRasterStr(raster, largura, altura));
}

void TCrvPosPrinter::ImprimirLogo(int kc1, int kc2, int fatorX, int fatorY)
{
    if (LogAtivo())
        GravarLog("ImprimirLogo( " + QByteArray::number(kc1) + ", " + QByteArray::number(kc2) + ", "
                  + QByteArray::number(fatorX) + ", " + QByteArray::number(fatorY) + " )");
    // A negative argument keeps the configured value, whereas 0 is stored as a real one. What is
    // set here remains in ConfigLogo and applies to later "</logo>" tags. IgnorarLogo is not
    // consulted in this direct call.
    if (kc1 >= 0) ConfigLogo.KeyCode1 = quint8(kc1);
    if (kc2 >= 0) ConfigLogo.KeyCode2 = quint8(kc2);
    if (fatorX >= 0) ConfigLogo.FatorX = quint8(fatorX);
    if (fatorY >= 0) ConfigLogo.FatorY = quint8(fatorY);
    ImprimirCmd(m_modeloObj->ComandoLogo());
}

void TCrvPosPrinter::GravarLogoStream(const QByteArray& bmp, int kc1, int kc2)
{
    if (LogAtivo())
        GravarLog("GravarLogoStream( " + QByteArray::number(bmp.size()) + " bytes, " + QByteArray::number(kc1) + ", "
                  + QByteArray::number(kc2) + " )");
    // The key codes are stored before the command is requested, because the model method receives
    // only the image and has to take the position from ConfigLogo.
    if (kc1 >= 0) ConfigLogo.KeyCode1 = quint8(kc1);
    if (kc2 >= 0) ConfigLogo.KeyCode2 = quint8(kc2);
    ImprimirCmd(m_modeloObj->ComandoGravarLogoStream(bmp));
}

void TCrvPosPrinter::GravarLogoArquivo(const QString& arquivoBMP, int kc1, int kc2)
{
    if (LogAtivo())
        GravarLog("GravarLogoArquivo( " + ParaWin1252(arquivoBMP) + ", " + QByteArray::number(kc1) + ", "
                  + QByteArray::number(kc2) + " )");
    // As with the stream variant, the position stays selected afterwards, so an ImprimirLogo
    // without new key codes refers to the same one.
    if (kc1 >= 0) ConfigLogo.KeyCode1 = quint8(kc1);
    if (kc2 >= 0) ConfigLogo.KeyCode2 = quint8(kc2);
    ImprimirCmd(m_modeloObj->ComandoGravarLogoArquivo(arquivoBMP));
}

void TCrvPosPrinter::ApagarLogo(int kc1, int kc2)
{
    if (LogAtivo())
        GravarLog("ApagarLogo( " + QByteArray::number(kc1) + ", " + QByteArray::number(kc2) + " )");
    // Must precede the command, which takes no arguments: negative values erase the position
    // selected last.
    if (kc1 >= 0) ConfigLogo.KeyCode1 = quint8(kc1);
    if (kc2 >= 0) ConfigLogo.KeyCode2 = quint8(kc2);
    ImprimirCmd(m_modeloObj->ComandoApagarLogo());
}

bool TCrvPosPrinter::ValidaLogoBmp(const QString& pathLogo) const
{
    const QString p = pathLogo.trimmed();
    // The tests run from cheap to costly, and the file's type is examined only once a regular file
    // is known to exist.
    return !p.isEmpty() && QFileInfo(p).isFile() && EhArquivoBMP(p);
}

// ---- measures -----------------------------------------------------------------

int TCrvPosPrinter::CalcularAlturaTexto(int linhas) const
{
    // A spacing of 0 means the printer's default, counted here as 60. Three lines at that setting
    // give 3 * 62 = 186.
    const int altura = EspacoEntreLinhas == 0 ? 60 : EspacoEntreLinhas;
    return linhas * (altura + 2);
}

int TCrvPosPrinter::CalcularLinhasAltura(int altura) const
{
    // The division is done in floating point and then rounded, not cut off: with a spacing of 30,
    // a height of 112 is 3.5 lines and becomes 4, while 80 is 2.5 lines and becomes 2.
    const double q = double(altura) / double(EspacoEntreLinhas + 2);
    return int(std::nearbyint(q)); // half to even under the default rounding mode
}

int TCrvPosPrinter::CalcularAlturaQRCodeAlfaNumM(const QByteArray& dados) const
{
    // Entry v - 1 is the limit for QR version v, whose side has 17 + 4 * v modules. The comparison
    // is strict: 19 bytes fit version 1 and give (21 + 10) * 8 = 248, while 20 bytes need version
    // 2 and give 280. From 600 bytes on, the call throws.
    static const int capacidade[] = {20, 38, 61, 90, 122, 154, 178, 221, 262, 311, 366, 419, 483, 528, 600};
    const int n = int(dados.size());
    for (int v = 1; v <= 15; ++v)
        if (capacidade[v - 1] > n)
            return (17 + 4 * v + 10) * 8;
    throw EPosPrinterException(QStringLiteral("QRCode muito grande"));
}

QByteArray TCrvPosPrinter::ConfigurarRegiaoModoPagina(int esquerda, int topo, int altura, int largura, int direcao) const
{
    const auto tag = [](const char* nome, int valor) {
        return QByteArray("<") + nome + ">" + QByteArray::number(valor) + "</" + nome + ">";
    };
    // Returns tags, not printer commands, so the result has to pass through tag decoding to take
    // effect. "</mp_configurar>" must come last, because it sends the values that the tags before
    // it have stored.
    return tag("mp_direcao", direcao) + tag("mp_esquerda", esquerda) + tag("mp_topo", topo)
           + tag("mp_altura", altura) + tag("mp_largura", largura) + tag("mp_espaco", EspacoEntreLinhas)
           + "</mp_configurar>";
}

// ---- log ----------------------------------------------------------------------

void TCrvPosPrinter::GravarLog(const QByteArray& linha, bool traduz, bool adicionaTempo)
{
    if (!LogAtivo())
        return;
    const QByteArray texto = traduz ? BytesLegiveis(linha) : linha;
    bool tratado = false;
    if (OnGravarLog)
        OnGravarLog(texto, tratado);
    // The handler sees each entry first and can claim it, in which case the file is left alone. A
    // log file that cannot be opened is ignored so that logging does not stop a print.
    if (tratado || ArqLOG.isEmpty())
        return;
    QFile f(ArqLOG);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray l;
    if (adicionaTempo)
        l = "-- " + Agora("dd/MM HH:mm:ss:zzz") + " - ";
    l += texto + "\n";
    f.write(l);
}

// ---- cheques ------------------------------------------------------------------

TCrvPosCheques& TCrvPosPrinter::PosCheques()
{
    return *m_cheques;
}

QByteArray TCrvPosPrinter::IniciarModoPaginaCheque()
{
    // Page mode is switched on before its region is configured, and the order of the returned
    // bytes shows this. The cheque values replace those in ConfigModoPagina and stay there after
    // the cheque, so a later page mode print must set its own.
    QByteArray r = m_modeloObj->Cmd.LigaModoPagina;
    ConfigModoPagina.EspacoEntreLinhas = 0;
    ConfigModoPagina.Direcao = dirBaixoParaTopo;
    ConfigModoPagina.Esquerda = 0;
    ConfigModoPagina.Topo = 0;
    ConfigModoPagina.Largura = 540;
    ConfigModoPagina.Altura = 858;
    return r + m_modeloObj->ComandoConfiguraModoPagina();
}

QByteArray TCrvPosPrinter::ComandoTextoCheque(const QString& texto, const QPoint& pos, const QPoint& dimensao)
{
    // Positions are measured from the opposite edges because the cheque is printed turned, so the
    // distance left to the edge is what counts. A field past the edge is held at 1: x 165 on a
    // width of 154 gives -11, which becomes 1.
    int dx = dimensao.x() - pos.x();
    int dy = dimensao.y() - pos.y();
    if (dx < 2)
        dx = 1;
    if (dy < 2)
        dy = 1;
    // Scales the distances to printer units and cuts off the fraction. The position (145, 60) on
    // 154 by 93 leaves 9 and 33, which gives the point (50, 204).
    const QPoint p(int(dx * 5.65), int(dy * 6.2));
    // The texts are data (payee, city, complement): no tag may form from them.
    QByteArray t = ConverterPaginaCodigo(TagsComoTexto(ParaWin1252(texto)));
    m_modeloObj->AntesDecodificar(t);
    t = m_tags.DecodificarTagsFormatacao(t);
    m_modeloObj->DepoisDecodificar(t);
    return m_modeloObj->ComandoPosicionaModoPagina(p) + t + m_modeloObj->Cmd.PuloDeLinha;
}

bool TCrvPosPrinter::AguardarCheque(TCrvPosOperacaoCheque operacao, int segundosEspera)
{
    // Waiting needs a port that answers and a printer that reported cheque support, so the unknown
    // value -1 is refused here as well. A printer that is not waiting for a slip also returns
    // false at once.
    if (!PodeLerDaPorta() || TemCheque() != 1)
        return false;
    TCrvPosPrinterStatus st;
    m_modeloObj->LerStatus(st);
    if (!st.contains(stAguardandoSlip))
        return false;
    m_cancelarEsperaCheque = false;
    bool cancelar = false;
    // Bounded: a printer that never reports the top of form must not hold the caller for ever.
    QElapsedTimer relogio;
    relogio.start();
    const qint64 prazo = qint64(segundosEspera > 0 ? segundosEspera : EsperaChequePadrao) * 1000;
    const auto avisar = [&](TCrvPosOperacaoCheque op) {
        if (OnAguardarCheque)
            OnAguardarCheque(st, op, cancelar);
        // EjetarCheque sets this field, so a call to it from the handler, or from code the handler
        // runs, ends the wait at the next check.
        if (m_cancelarEsperaCheque)
            cancelar = true;
    };
    while (!cancelar && !st.contains(stTOF)) {
        // A failed read ends the wait just as the time limit does, and both are then handled as a
        // cancellation.
        if (st.contains(stErroLeitura) || relogio.elapsed() >= prazo) {
            cancelar = true;
            break;
        }
        // The printer is asked about twice a second. In between, the handler is called with
        // agcSleep around every 50 ms, so a caller can keep its window alive and cancel without
        // waiting for the next status read.
        const qint64 limite = relogio.elapsed() + 500;
        avisar(operacao);
        while (!cancelar && relogio.elapsed() < limite) {
            avisar(agcSleep);
            Pausa(50);
        }
        if (cancelar)
            break;
        st.clear(); // a stale bit must neither end nor prolong the wait
        m_modeloObj->LerStatus(st);
    }
    bool ignorar = false;
    if (cancelar) {
        // The handler is told before the cheque is ejected. Its last argument is a separate
        // variable, so whatever it sets at this stage no longer changes the result.
        if (OnAguardarCheque)
            OnAguardarCheque(st, agcCancelado, ignorar);
        try {
            EjetarCheque();
        } catch (const std::exception&) {
        }
    } else if (OnAguardarCheque) {
        OnAguardarCheque(st, agcConcluido, ignorar);
    }
    // The ejection above has set the field again, so it is cleared here for the next wait.
    m_cancelarEsperaCheque = false;
    return !cancelar;
}

void TCrvPosPrinter::ImprimirCheque(int codBanco, Currency valor, const QDate& dataEmissao, const QString& favorecido,
                                    const QString& cidade, const QString& complemento, bool lerCMC7, int segundosEspera)
{
    if (LogAtivo())
        GravarLog(ParaWin1252(QStringLiteral("ImprimirCheque( %1, %2, %3, %4, %5, %6, %7, %8 )")
                                  .arg(codBanco)
                                  .arg(valor.ToBR(2), dataEmissao.toString(QStringLiteral("dd/MM/yyyy")), favorecido,
                                       cidade, complemento, lerCMC7 ? QStringLiteral("LerCMC7") : QStringLiteral("NaoLerCMC7"))
                                  .arg(segundosEspera)));
    // Only a definite 0 stops the print. On a write-only port the answer is -1, and the cheque is
    // printed without that check.
    if (TemCheque() == 0)
        throw EPosPrinterException(QStringLiteral("Sem Impressora de Cheques"));
    const bool lerMICR = lerCMC7 && PodeLerDaPorta() && TemMICR() == 1;
    // Lines still waiting in the buffer are discarded, because ImprimirCmd would otherwise print
    // them before the cheque is loaded.
    m_buffer.Clear();
    ImprimirCmd(m_modeloObj->ComandoCarregaCheque(lerMICR, segundosEspera));
    if (lerMICR) {
        // A cancelled or expired wait ends the call without an exception and without printing;
        // AguardarCheque has already tried to eject the cheque if the wait had begun.
        if (!AguardarCheque(agcImpressao, segundosEspera))
            return;
        try {
            TCrvCMC7 cmc7;
            cmc7.Carregar(QString::fromLatin1(LeituraCheque()));
            // The bank read from the cheque itself takes precedence over the one passed in, so
            // that the layout suits the paper inserted. If the line cannot be read, the exception
            // is dropped and the caller's bank stays.
            if (cmc7.Banco() != codBanco) {
                if (LogAtivo())
                    GravarLog("   Usando CodBanco " + QByteArray::number(cmc7.Banco()) + ", lido do CMC7");
                codBanco = cmc7.Banco();
            }
        } catch (const std::exception&) {
        }
    }
    // The pointer leads into the list held by PosCheques, so nothing may reload that list until
    // the last field below has been built.
    const TCrvPosCheque* layout = PosCheques().FindPosCheque(codBanco, true);
    if (!layout)
        throw EPosPrinterException(QStringLiteral("Erro ao ler coordenadas do Banco: %1").arg(codBanco));
    if (layout->CodBanco != codBanco && LogAtivo())
        GravarLog("   Banco " + QByteArray::number(codBanco) + " nao encontrado, usando Banco: "
                  + QByteArray::number(layout->CodBanco));
    // Read after FindPosCheque on purpose: the first search loads the file, and only then does
    // Dimensao hold the size given there.
    const QPoint dim = PosCheques().Dimensao;
    QByteArray cmd = IniciarModoPaginaCheque();
    // The marks on both sides leave no free space next to the amount where digits could be added;
    // the amount in words is enclosed in the same way.
    cmd += ComandoTextoCheque(QLatin1Char('#') + valor.ToBR(2) + QLatin1Char('#'), layout->Valor, dim);
    cmd += ComandoTextoCheque(QLatin1Char('#') + ValorPorExtenso(valor) + QLatin1Char('#'), layout->Extenso, dim);
    cmd += ComandoTextoCheque(favorecido, layout->Favorecido, dim);
    cmd += ComandoTextoCheque(cidade, layout->Cidade, dim);
    cmd += ComandoTextoCheque(QStringLiteral("%1").arg(dataEmissao.day(), 2, 10, QLatin1Char('0')), layout->Dia, dim);
    cmd += ComandoTextoCheque(NomeMes(dataEmissao.month()), layout->Mes, dim);
    cmd += ComandoTextoCheque(QStringLiteral("%1").arg(dataEmissao.year(), 4, 10, QLatin1Char('0')), layout->Ano, dim);
    cmd += ComandoTextoCheque(complemento, layout->Complemento, dim);
    // The fields so far only fill the page in memory. These commands print it, leave page mode and
    // feed the cheque out, and everything goes to the printer in one send.
    cmd += m_modeloObj->Cmd.ImprimePagina + m_modeloObj->Cmd.DesligaModoPagina + m_modeloObj->Cmd.PuloDePagina;
    ImprimirCmd(cmd);
}

void TCrvPosPrinter::ImprimirTextoCheque(int x, int y, const QString& texto, bool aguardaCheque, int segundosEspera)
{
    if (LogAtivo())
        GravarLog(ParaWin1252(QStringLiteral("ImprimirTextoCheque( %1, %2, %3 )").arg(x).arg(y).arg(texto)));
    if (TemCheque() == 0)
        throw EPosPrinterException(QStringLiteral("Sem Impressora de Cheques"));
    m_buffer.Clear();
    ImprimirCmd(m_modeloObj->ComandoCarregaCheque(false, segundosEspera));
    // On a port that cannot be read the wait is skipped and printing follows at once. Where it can
    // be read, a wait that fails ends the call with nothing printed.
    if (aguardaCheque && PodeLerDaPorta() && !AguardarCheque(agcImpressao, segundosEspera))
        return;
    QByteArray cmd = IniciarModoPaginaCheque();
    cmd += ComandoTextoCheque(texto, QPoint(x, y), PosCheques().Dimensao);
    cmd += m_modeloObj->Cmd.ImprimePagina + m_modeloObj->Cmd.DesligaModoPagina + m_modeloObj->Cmd.PuloDePagina;
    ImprimirCmd(cmd);
}

void TCrvPosPrinter::EjetarCheque()
{
    if (LogAtivo())
        GravarLog("EjetarCheque");
    // Set before the command goes out, so a wait in progress stops even if the ejection itself
    // fails.
    m_cancelarEsperaCheque = true;
    ImprimirCmd(m_modeloObj->ComandoEjetarCheque());
}

void TCrvPosPrinter::LerCMC7(bool aguardaCheque, int segundosEspera)
{
    if (LogAtivo())
        GravarLog("LerCMC7");
    if (!PodeLerDaPorta())
        throw EPosPrinterException(QStringLiteral("Leitura de Informações não disponível na porta: ")
                                   + NomeTipoDevice(m_device.DeviceType()));
    if (TemMICR() == 0)
        throw EPosPrinterException(QStringLiteral("Sem leitor MICR"));
    // This only starts the reading. The characters are fetched afterwards with LeituraCheque, and
    // with `aguardaCheque` off the caller has to judge when they are ready.
    ImprimirCmd(m_modeloObj->ComandoLerCMC7(0));
    if (aguardaCheque)
        AguardarCheque(agcLerCMC7, segundosEspera);
}

QByteArray TCrvPosPrinter::LeituraCheque()
{
    if (LogAtivo())
        GravarLog("GetLeituraCheque");
    return m_modeloObj->LeituraCheque();
}

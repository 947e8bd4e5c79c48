/*
 * Defines the printer models whose commands depart from the common ones. Each constructor fills or
 * corrects the Cmd table and the list of unsupported tags, and the overrides replace what a table
 * entry can't express. TCrvEscEpsonP2, TCrvEscBematech and TCrvEscDaruma start from
 * TCrvPosPrinterClass, TCrvEscElgin builds on TCrvEscBematech, and the others inherit from
 * TCrvEscPosEpson whatever they don't change, so an edit in a base reaches them. Command methods
 * return bytes built from the settings in PosPrinter, while LerStatus, most LerInfo versions and
 * Configurar exchange data with the device.
 */
#include "posprinter/CrvEscPosModelos.h"

#include "posprinter/CrvPosPrinter.h"

namespace {

// Each int is cut to its low byte, so 300 would go out as 44; values with a wider range must be
// limited or split with LE16 before they get here.
QByteArray B(std::initializer_list<int> bytes)
{
    QByteArray r;
    for (int b : bytes)
        r += char(b);
    return r;
}

// Every bar code tag and the QR code, for a model that prints none of them.
const QStringList& TagsCodBarrasTodas()
{
    static const QStringList t = {"<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>",
                                  "<code128>", "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>",
                                  "<code128c>", "<qrcode>"};
    return t;
}

// Models that clear the page mode commands add these, so that the whole group is refused together
// and not just the opening tag.
const QStringList& TagsModoPagina()
{
    static const QStringList t = {"<mp>", "</mp>", "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>", "<mp_topo>",
                                  "<mp_largura>", "<mp_altura>", "<mp_espaco>", "</mp_configurar>"};
    return t;
}

// Bit b of byte i, as 0 or 1. The index must lie inside the reply, since at() doesn't accept one
// past the end.
int Bit(const QByteArray& r, int i, int b) { return (quint8(r.at(i)) >> b) & 1; }

// Levels 0 to 3 give L, M, Q, H; values outside are held at the nearest end, so 7 gives H.
char LetraNivel(int nivel) { return "LMQH"[std::clamp(nivel, 0, 3)]; }

// Key codes 1 and 0 are the only store position these models take.
void ExigirChaveUm(const TCrvPosPrinter& p, const QString& modelo)
{
    // The first key may be the number 1 or the character '1', but the second must be the number 0:
    // the character '0' is 48 and is refused.
    if (TCrvEscPosEpson::ValorKeyCode(p.ConfigLogo.KeyCode1) != 1 || p.ConfigLogo.KeyCode2 != 0)
        throw EPosPrinterException(modelo + QStringLiteral(" apenas aceitas KeyCode1=1, KeyCode2=0"));
}

} // namespace

// The two codes are read as text, so '2' followed by a space gives 2. Codes that are no digits,
// such as 'A' or the raw numbers 1 and 0, make the conversion fail and return `padrao`.
int NumeroKeyCodes(quint8 kc1, quint8 kc2, int padrao)
{
    bool ok = false;
    const int n = (QString(QChar(kc1)) + QChar(kc2)).trimmed().toInt(&ok);
    return ok ? n : padrao;
}

// ---- EpsonP2 --------------------------------------------------------------------

TCrvEscEpsonP2::TCrvEscEpsonP2(TCrvPosPrinter* owner) : TCrvPosPrinterClass(owner)
{
    ModeloStr = QStringLiteral("EscEpsonP2");
    RazaoColunaFonte = {0.75, 2.0};
    // The reset is followed at once by the condensed command, because normal text on this model is
    // condensed: FonteNormal and FonteB send the same byte and only FonteA turns it off.
    Cmd.Zera = B({0x1B, '@', 0x0F});
    Cmd.EspacoEntreLinhasPadrao = B({0x1B, '2'});
    Cmd.EspacoEntreLinhas = B({0x1B, '0'});
    Cmd.LigaNegrito = B({0x1B, 'G'});
    Cmd.DesligaNegrito = B({0x1B, 'H'});
    Cmd.LigaExpandido = B({0x1B, 'W', '1'});
    Cmd.DesligaExpandido = B({0x1B, 'W', '0'});
    Cmd.LigaSublinhado = B({0x1B, '-', 1});
    Cmd.DesligaSublinhado = B({0x1B, '-', 0});
    Cmd.LigaItalico = B({0x1B, '4'});
    Cmd.DesligaItalico = B({0x1B, '5'});
    Cmd.LigaCondensado = B({0x0F});
    Cmd.DesligaCondensado = B({0x12});
    Cmd.FonteNormal = B({0x0F});
    Cmd.FonteA = B({0x12});
    Cmd.FonteB = B({0x0F});
    // The list is replaced, not extended: bar codes, alignment, inverse, cut, logo, drawer, beep
    // and page mode are all refused, and Cmd has no entries for them in this constructor.
    TagsNaoSuportadas = TagsCodBarrasTodas();
    TagsNaoSuportadas << "<ad>" << "<ae>" << "<ce>" << "<in>" << "</in>" << "</corte_parcial>" << "</corte_total>"
                      << "<logo_imprimir>" << "</abre_gaveta>" << "<abre_gaveta>" << "</beep>" << "<mp>";
}

// ESC/P selects a character table with ESC t and assigns a code page to it with ESC ( t: the
// page goes into table 1, which ESC t 1 selects. Pages other than 437, 850 and 860 print as 850.
TCrvPosPaginaCodigo TCrvEscEpsonP2::PaginaSuportada(TCrvPosPaginaCodigo pedida) const
{
    if (pedida == pcNone || pedida == pc437 || pedida == pc850 || pedida == pc860)
        return pedida;
    return pc850;
}

// The 3, 0 is the length of the assignment's parameters: table, page and a zero. For 850 the bytes
// are 1B 28 74 03 00 01 03 00 followed by 1B 74 01. A page without a number here sends nothing.
QByteArray TCrvEscEpsonP2::ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina)
{
    int d2 = 0;
    switch (pagina) {
    case pc437: d2 = 1; break;
    case pc850: d2 = 3; break;
    case pc860: d2 = 7; break;
    default: return QByteArray();
    }
    return B({0x1B, '(', 't', 3, 0, 1, d2, 0, 0x1B, 't', 1});
}

// ---- Bematech -------------------------------------------------------------------

TCrvEscBematech::TCrvEscBematech(TCrvPosPrinter* owner) : TCrvPosPrinterClass(owner)
{
    ModeloStr = QStringLiteral("EscBematech");
    RazaoColunaFonte = {0.75, 2.0};
    Cmd.Zera = B({0x1B, '@'});
    Cmd.EspacoEntreLinhasPadrao = B({0x1B, '2'});
    Cmd.EspacoEntreLinhas = B({0x1B, '3'});
    Cmd.LigaNegrito = B({0x1B, 'E'});
    Cmd.DesligaNegrito = B({0x1B, 'F'});
    Cmd.LigaExpandido = B({0x1B, 'W', 1});
    Cmd.DesligaExpandido = B({0x1B, 'W', 0});
    Cmd.LigaAlturaDupla = B({0x1B, 'd', 1});
    Cmd.DesligaAlturaDupla = B({0x1B, 'd', 0});
    Cmd.LigaSublinhado = B({0x1B, '-', 1});
    Cmd.DesligaSublinhado = B({0x1B, '-', 0});
    Cmd.LigaItalico = B({0x1B, '4'});
    Cmd.DesligaItalico = B({0x1B, '5'});
    Cmd.LigaCondensado = B({0x1B, 0x0F});
    Cmd.DesligaCondensado = B({0x1B, 'H'});
    // ESC ! 0 alone is not relied on to end condensed and italic; their own off commands, the same
    // as DesligaCondensado and DesligaItalico, follow it.
    Cmd.FonteNormal = B({0x1B, '!', 0, 0x1B, 'H', 0x1B, '5'});
    Cmd.FonteA = B({0x1B, 'H'});
    Cmd.FonteB = B({0x1B, 0x0F});
    Cmd.AlinhadoEsquerda = B({0x1B, 'a', 0});
    Cmd.AlinhadoCentro = B({0x1B, 'a', 1});
    Cmd.AlinhadoDireita = B({0x1B, 'a', 2});
    Cmd.CorteTotal = B({0x1B, 'w'});
    Cmd.CorteParcial = B({0x1B, 'm'});
    Cmd.Beep = B({0x1B, '(', 'A', 4, 0, 1, 2, 1, 0});
    TagsNaoSuportadas << "<msi>" << "<code128c>" << "<mp>";
}

// Code 128 goes without the subset prefix, so the printer receives the code as it was given.
QByteArray TCrvEscBematech::ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo)
{
    const TCrvConfigBarras& c = PosPrinter->ConfigBarras;
    return TCrvEscPosEpson::ComandoCodBarrasGSSemSubtipo(tag, codigo, c.MostrarCodigo, c.LarguraLinha, c.Altura);
}

// One command carries settings and data. The module size is sent doubled, so 4 goes as 8, and the
// length counts the code alone, without the three extra bytes of the GS ( k form.
QByteArray TCrvEscBematech::ComandoQrCode(const QByteArray& codigo)
{
    const TCrvConfigQRCode& q = PosPrinter->ConfigQRCode;
    return B({0x1D, 'k', 'Q', q.ErrorLevel(), 2 * q.LarguraModulo(), 0, 1}) + LE16(int(codigo.size())) + codigo;
}

// ESC t offers 437, 850, 860 and UTF-8; Windows-1252 and 852 text prints in 850.
TCrvPosPaginaCodigo TCrvEscBematech::PaginaSuportada(TCrvPosPaginaCodigo pedida) const
{
    return pedida == pc1252 || pedida == pc852 ? pc850 : pedida;
}

QByteArray TCrvEscBematech::ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina)
{
    switch (pagina) {
    case pc437: return B({0x1B, 't', 3});
    case pc850: return B({0x1B, 't', 2});
    case pc860: return B({0x1B, 't', 4});
    case pcUTF8: return B({0x1B, 't', 8});
    default: return QByteArray();
    }
}

// The command has room for a single time, so the longer of the two settings is used. Numbers below
// 2 open the first drawer, all others the second.
QByteArray TCrvEscBematech::ComandoGaveta(int numGaveta)
{
    const int t = std::max(PosPrinter->ConfigGaveta.TempoON, PosPrinter->ConfigGaveta.TempoOFF);
    return numGaveta < 2 ? B({0x1B, 'v', t}) : B({0x1B, 0x80, t});
}

// The model's own prefix must stay ahead of the base sequence, so that everything the base class
// sends comes after it.
QByteArray TCrvEscBematech::ComandoInicializa()
{
    return B({0x1D, 0xF9, 0x20, 0}) + TCrvPosPrinterClass::ComandoInicializa();
}

// Asks for five bytes and uses the first two.
void TCrvEscBematech::LerStatus(TCrvPosPrinterStatus& st)
{
    try {
        const QByteArray r = PosPrinter->TxRx(B({0x1D, 0xF8, '1'}), 5);
        // This exception doesn't leave the method: the catch below turns it into stErroLeitura,
        // like any failure of the exchange itself.
        if (r.size() < 2)
            throw EPosPrinterException(QStringLiteral("Leitura Status, retorno inválido"));
        if (Bit(r, 0, 2)) st.insert(stImprimindo);
        if (Bit(r, 0, 3)) st.insert(stOffLine);
        if (Bit(r, 0, 4)) st.insert(stImprimindo);
        if (Bit(r, 1, 1)) st.insert(stPoucoPapel);
        if (Bit(r, 1, 2)) st.insert(stSemPapel);
        // Bits 4 and 7 of the second byte signal by being clear. With the first byte zero, 0x90
        // reports nothing and 0x80 reports an open drawer.
        if (!Bit(r, 1, 4)) st.insert(stGavetaAberta);
        if (Bit(r, 1, 5)) st.insert(stSemPapel);
        if (Bit(r, 1, 6)) st.insert(stErro);
        if (!Bit(r, 1, 7)) st.insert(stTampaAberta);
    } catch (...) {
        st.insert(stErroLeitura);
    }
}

// A failure in the first three questions reaches the caller; the status question after them is
// optional.
QStringList TCrvEscBematech::LerInfo()
{
    Info.clear();
    AdicionarInfo(QStringLiteral("Modelo"), QString::fromLatin1(PosPrinter->TxRx(B({0x1D, 0xF9, '\'', 0}), 10)));
    AdicionarInfo(QStringLiteral("Serial"), QString::fromLatin1(PosPrinter->TxRx(B({0x1D, 0xF9, '\'', 1}), 0)));
    AdicionarInfo(QStringLiteral("Firmware"), QString::fromLatin1(PosPrinter->TxRx(B({0x1D, 0xF9, '\'', 3}), 3)));
    QByteArray r;
    try {
        r = PosPrinter->TxRx(B({0x1D, 0xF8, '1'}), 5);
    } catch (const std::exception&) {
    }
    // Bit 2 of the third byte is clear when there is a cutter. With a shorter reply the entry is
    // left out rather than reported as false.
    if (r.size() > 2)
        AdicionarInfo(QStringLiteral("Guilhotina"), !Bit(r, 2, 2));
    return Info;
}

QByteArray TCrvEscBematech::ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura)
{
    // This class does not derive from TCrvEscPosEpson, so the name resolves to the free function.
    return ComandoImagemColunas(*this, raster, largura, altura, true);
}

QByteArray TCrvEscBematech::ComandoLogo()
{
    const TCrvConfigLogo& l = PosPrinter->ConfigLogo;
    // With a second code the two are read as one decimal number, '0' and '5' giving 5, or 1 when
    // they form none. With KeyCode2 at zero the first code alone is the key.
    const int chave = l.KeyCode2 != 0 ? NumeroKeyCodes(l.KeyCode1, l.KeyCode2, 1) : TCrvEscPosEpson::ValorKeyCode(l.KeyCode1);
    const int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
    return B({0x1C, 'p', chave, m});
}

// Storing and deleting both pass through here, because ComandoGravarLogoFSq is then called with
// key 1 fixed and the configured key would otherwise be ignored without notice.
void TCrvEscBematech::ChecarChaveLogo() const
{
    if (PosPrinter->ConfigLogo.KeyCode1 != 1 && TCrvEscPosEpson::ValorKeyCode(PosPrinter->ConfigLogo.KeyCode1) != 1)
        throw EPosPrinterException(QStringLiteral("Bematech apenas aceitas KeyCode1=1, KeyCode2=0"));
    if (PosPrinter->ConfigLogo.KeyCode2 != 0)
        throw EPosPrinterException(QStringLiteral("Bematech apenas aceitas KeyCode1=1, KeyCode2=0"));
}

QByteArray TCrvEscBematech::ComandoGravarLogoRasterStr(const QByteArray& raster, int largura, int altura)
{
    ChecarChaveLogo();
    return TCrvEscPosEpson::ComandoGravarLogoFSq(raster, largura, altura, 1);
}

QByteArray TCrvEscBematech::ComandoApagarLogo()
{
    ChecarChaveLogo();
    // Deleting means storing a blank image of 1 × 1 over the logo.
    return TCrvEscPosEpson::ComandoGravarLogoFSq(QByteArray(1, '\0'), 1, 1, 1);
}

// ---- Elgin ----------------------------------------------------------------------

TCrvEscElgin::TCrvEscElgin(TCrvPosPrinter* owner) : TCrvEscBematech(owner)
{
    ModeloStr = QStringLiteral("EscElgin");
}

// The first command sets module size and type, the second carries the level as a letter, "A," and
// the code. No length is sent: the final zero ends the data, so the code itself must not contain
// one.
QByteArray TCrvEscElgin::ComandoQrCode(const QByteArray& codigo)
{
    const TCrvConfigQRCode& q = PosPrinter->ConfigQRCode;
    return B({0x1D, 'o', 0, q.LarguraModulo(), 0, q.Tipo()}) + B({0x1D, 'k', 0x0B, LetraNivel(q.ErrorLevel())}) + "A,"
           + codigo + B({0});
}

// The drawer number plays no part here; the longer of the two times is sent.
QByteArray TCrvEscElgin::ComandoGaveta(int)
{
    return B({0x1B, 'v', 'n', std::max(PosPrinter->ConfigGaveta.TempoON, PosPrinter->ConfigGaveta.TempoOFF)});
}

// One byte holds everything. Bits 0 and 3 signal by being clear: 0x09 reports nothing, 0x01
// reports the cover open.
void TCrvEscElgin::LerStatus(TCrvPosPrinterStatus& st)
{
    try {
        const QByteArray r = PosPrinter->TxRx(B({0x05}), 1);
        if (!Bit(r, 0, 0)) st.insert(stOffLine);
        if (Bit(r, 0, 1)) st.insert(stSemPapel);
        if (Bit(r, 0, 2)) st.insert(stGavetaAberta);
        if (!Bit(r, 0, 3)) st.insert(stTampaAberta);
        if (Bit(r, 0, 4)) st.insert(stPoucoPapel);
    } catch (...) {
        st.insert(stErroLeitura);
    }
}

// ---- Daruma ---------------------------------------------------------------------

TCrvEscDaruma::TCrvEscDaruma(TCrvPosPrinter* owner) : TCrvPosPrinterClass(owner)
{
    ModeloStr = QStringLiteral("EscDaruma");
    RazaoColunaFonte = {0.8421, 2.0};
    Cmd.Zera = B({0x1B, '@'});
    Cmd.EspacoEntreLinhasPadrao = B({0x1B, '2'});
    Cmd.EspacoEntreLinhas = B({0x1B, '3'});
    Cmd.LigaNegrito = B({0x1B, 'E'});
    Cmd.DesligaNegrito = B({0x1B, 'F'});
    Cmd.LigaExpandido = B({0x1B, 'W', 1});
    Cmd.DesligaExpandido = B({0x1B, 'W', 0});
    Cmd.LigaAlturaDupla = B({0x1B, 'w', 1});
    Cmd.DesligaAlturaDupla = B({0x1B, 'w', 0});
    Cmd.LigaSublinhado = B({0x1B, '-', 1});
    Cmd.DesligaSublinhado = B({0x1B, '-', 0});
    Cmd.LigaItalico = B({0x1B, '4', 1});
    Cmd.DesligaItalico = B({0x1B, '4', 0});
    Cmd.LigaCondensado = B({0x1B, 0x0F});
    Cmd.DesligaCondensado = B({0x12});
    Cmd.FonteNormal = B({0x1B, '!', 0, 0x12});
    Cmd.FonteA = B({0x14});
    Cmd.FonteB = B({0x1B, 0x0F});
    Cmd.AlinhadoEsquerda = B({0x1B, 'j', 0});
    Cmd.AlinhadoCentro = B({0x1B, 'j', 1});
    Cmd.AlinhadoDireita = B({0x1B, 'j', 2});
    // Full and partial cut share one command on this model.
    Cmd.CorteTotal = B({0x1B, 'm'});
    Cmd.CorteParcial = B({0x1B, 'm'});
    Cmd.Beep = B({0x07});
    TagsNaoSuportadas << "<code128c>" << "<mp>";
}

// After the two command bytes come 40 positions, and the 31st is the only one that carries a
// value: "1" when condensado57 is true, "0" otherwise. The counts of 'X' keep it in place.
QByteArray TCrvEscDaruma::ComandoConfiguracao(bool condensado57)
{
    return B({0x1B, 0xC6}) + QByteArray(30, 'X') + (condensado57 ? "1" : "0") + QByteArray(9, 'X');
}

// Adapts columns, condensed ratio and printer configuration to the connected device. FConfigurado
// is cleared first and set only after the configuration was sent, so an exception on the way
// leaves ComandoInicializa sending its default.
void TCrvEscDaruma::Configurar()
{
    FConfigurado = false;
    TCrvDevice& d = PosPrinter->Device();
    // Goes on only with these port types, since the settings below are taken from the printer's
    // answers.
    if (!(d.IsSerialPort() || d.IsTCPPort() || d.IsDLLPort()))
        return;
    const QStringList info = LerInfo();
    // Looks up a "name=value" entry from LerInfo. A missing name gives an empty string, which then
    // fails the conversion to a number.
    const auto valor = [&](const QString& nome) {
        for (const QString& l : info)
            if (l.startsWith(nome + QLatin1Char('=')))
                return l.mid(nome.size() + 1);
        return QString();
    };
    bool ok = false;
    const int colunas = valor(QStringLiteral("Colunas")).toInt(&ok);
    if (ok)
        PosPrinter->ColunasFonteNormal = colunas;
    const int modelo = valor(QStringLiteral("Modelo")).trimmed().toInt(&ok);
    // A model that is not a number counts as an old one. Model 20000 keeps the ratio 0.8421 and
    // sends "1", while 20001 takes 0.75 and sends "0". Ratio and configuration must change
    // together.
    const bool antigo = !ok || modelo < 20001;
    RazaoColunaFonte.Condensada = antigo ? 0.8421 : 0.75;
    d.EnviaString(ComandoConfiguracao(antigo));
    FConfigurado = true;
}

QByteArray TCrvEscDaruma::ComandoInicializa()
{
    QByteArray r;
    // Until Configurar has succeeded, the configuration for the constructor's ratio of 0.8421 is
    // sent along, so printer and column calculation start out in agreement.
    if (!FConfigurado)
        r = ComandoConfiguracao(true);
    return r + TCrvPosPrinterClass::ComandoInicializa();
}

// No table command: the printer's own table is 850, so every text is converted to it.
TCrvPosPaginaCodigo TCrvEscDaruma::PaginaSuportada(TCrvPosPaginaCodigo pedida) const
{
    return pedida == pcNone ? pcNone : pc850;
}

// Bar code types have their own numbering here. An unknown tag returns the code as plain text;
// otherwise a zero byte ends the data in place of a length.
QByteArray TCrvEscDaruma::ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo)
{
    int tipo = 0;
    if (tag == "<ean13>") tipo = 1;
    else if (tag == "<ean8>") tipo = 2;
    else if (tag == "<std>") tipo = 3;
    else if (tag == "<inter>") tipo = 4;
    else if (tag == "<code128>" || tag == "<code128a>" || tag == "<code128b>" || tag == "<code128c>") tipo = 5;
    else if (tag == "<code39>") tipo = 6;
    else if (tag == "<code93>") tipo = 7;
    else if (tag == "<upca>") tipo = 8;
    else if (tag == "<codabar>") tipo = 9;
    else if (tag == "<msi>") tipo = 10;
    else if (tag == "<code11>") tipo = 11;
    else return codigo;
    const TCrvConfigBarras& c = PosPrinter->ConfigBarras;
    // Zero takes the default, other values are held between 2 and 5 for width and 50 and 200 for
    // height: a configured height of 20 prints as 50.
    const int largura = c.LarguraLinha == 0 ? 2 : std::clamp(c.LarguraLinha, 2, 5);
    const int altura = c.Altura == 0 ? 50 : std::clamp(c.Altura, 50, 200);
    return B({0x1B, 'b', tipo, largura, altura, c.MostrarCodigo ? 1 : 0}) + codigo + B({0});
}

QByteArray TCrvEscDaruma::ComandoQrCode(const QByteArray& codigo)
{
    TCrvConfigQRCode& q = PosPrinter->ConfigQRCode;
    const int largura = std::clamp(q.LarguraModulo(), 3, 7);
    // Level 0 is sent as a zero byte; 1, 2 and 3 become 'M', 'Q' and 'H'.
    int nivel = q.ErrorLevel() == 0 ? 0 : "MQH"[q.ErrorLevel() - 1];
    if (codigo.size() > 256) {
        if (q.LarguraModulo() < 4)
            q.SetLarguraModulo(4);
        // A code over 256 bytes doesn't go out with level zero: it is raised to 'M'.
        if (nivel == 0)
            nivel = 'M';
    }
    // The length also counts the width and level bytes, so 100 bytes of code announce 102.
    return B({0x1B, 0x81}) + LE16(int(codigo.size()) + 2) + B({largura, nivel}) + codigo;
}

QByteArray TCrvEscDaruma::ComandoGaveta(int)
{
    return B({0x1B, 'p'});
}

QByteArray TCrvEscDaruma::ComandoLogo()
{
    return B({0x16, 0x08, 0x16, 0x09});
}

// Two questions, one byte each. Bit 4 signals by being clear in both, offline in the first and
// cover open in the second: 0x10 twice reports nothing.
void TCrvEscDaruma::LerStatus(TCrvPosPrinterStatus& st)
{
    try {
        QByteArray r = PosPrinter->TxRx(B({0x05}), 1);
        if (Bit(r, 0, 0)) st.insert(stImprimindo);
        if (Bit(r, 0, 3)) st.insert(stErro);
        if (!Bit(r, 0, 4)) st.insert(stOffLine);
        if (Bit(r, 0, 5)) st.insert(stSemPapel);
        if (Bit(r, 0, 7)) st.insert(stTampaAberta);
        r = PosPrinter->TxRx(B({0x1D, 0x05}), 1);
        if (Bit(r, 0, 0)) st.insert(stPoucoPapel);
        if (Bit(r, 0, 1)) st.insert(stSemPapel);
        if (Bit(r, 0, 3)) st.insert(stOffLine);
        if (!Bit(r, 0, 4)) st.insert(stTampaAberta);
        if (Bit(r, 0, 6)) st.insert(stErro);
        if (Bit(r, 0, 7)) st.insert(stGavetaAberta);
    } catch (...) {
        st.insert(stErroLeitura);
    }
}

// Replies are read up to a carriage return (13). Configurar depends on the names "Colunas" and
// "Modelo" used here.
QStringList TCrvEscDaruma::LerInfo()
{
    Info.clear();
    AdicionarInfo(QStringLiteral("Fabricante"), QStringLiteral(":Daruma"));
    AdicionarInfo(QStringLiteral("Firmware"), QString::fromLatin1(PosPrinter->TxRx(B({0x1B, 0xC7}), 13, 0, true)));
    AdicionarInfo(QStringLiteral("Modelo"), QString::fromLatin1(PosPrinter->TxRx(B({0x1B, 0xC3}), 13, 0, true)));
    const QByteArray r = PosPrinter->TxRx(B({0x1B, 0xE5}), 13, 0, true);
    // Positions count from 1, so car(9) is r[8]. A position beyond the end of the reply gives an
    // empty string.
    const auto car = [&](int i) { return i <= r.size() ? QString(QLatin1Char(r[i - 1])) : QString(); };
    AdicionarInfo(QStringLiteral("Guilhotina"), car(9));
    const QString c12 = car(12);
    // Any other character, and a missing one, counts as 48 columns, so Configurar always finds a
    // number here.
    AdicionarInfo(QStringLiteral("Colunas"), c12 == QLatin1String("2") ? QStringLiteral("34")
                                             : c12 == QLatin1String("1") ? QStringLiteral("52")
                                                                         : QStringLiteral("48"));
    AdicionarInfo(QStringLiteral("CodPage"), car(40));
    return Info;
}

// ---- Diebold --------------------------------------------------------------------

TCrvEscDiebold::TCrvEscDiebold(TCrvPosPrinter* owner) : TCrvEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscDiebold");
    Cmd.DesligaExpandido = B({0x1B, '!', 0});
    Cmd.LigaItalico = B({0x1B, '4'});
    Cmd.DesligaItalico = B({0x1B, '5'});
    // Assigned afresh instead of extended: this drops the italic tags the base class refuses,
    // since this model has italic commands.
    TagsNaoSuportadas = QStringList{"<msi>", "<code128c>"};
}

QByteArray TCrvEscDiebold::ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo)
{
    const TCrvConfigBarras& c = PosPrinter->ConfigBarras;
    return ComandoCodBarrasGSSemSubtipo(tag, codigo, c.MostrarCodigo, c.LarguraLinha, c.Altura);
}

QByteArray TCrvEscDiebold::ComandoQrCode(const QByteArray& codigo)
{
    const TCrvConfigQRCode& q = PosPrinter->ConfigQRCode;
    // The first block tells whether the symbol is left aligned; centre and right both send '1'.
    // The other blocks follow the base class, with ESC in place of GS, and the store length again
    // counts "1P0".
    return B({0x1B, '(', 'k', 3, 0, '1', 'B', PosPrinter->Alinhamento != alEsquerda ? '1' : '0'})
           + B({0x1B, '(', 'k', 3, 0, '1', 'C', q.LarguraModulo()})
           + B({0x1B, '(', 'k', 3, 0, '1', 'E', '0' + q.ErrorLevel()})
           + B({0x1B, '(', 'k'}) + LE16(int(codigo.size()) + 3) + "1P0" + codigo
           + B({0x1B, '(', 'k', 3, 0, '1', 'Q', '0'});
}

// The printer is not asked anything; the fixed entry is the whole answer.
QStringList TCrvEscDiebold::LerInfo()
{
    Info.clear();
    AdicionarInfo(QStringLiteral("Fabricante"), QStringLiteral("Diebold"));
    return Info;
}

QByteArray TCrvEscDiebold::ComandoLogo()
{
    // Keys 0 to 8 go as they are and anything above becomes 9: '1' and '2' read as 12 and send 9.
    // Codes that form no number select 0.
    int chave = NumeroKeyCodes(PosPrinter->ConfigLogo.KeyCode1, PosPrinter->ConfigLogo.KeyCode2, 0);
    if (chave > 8)
        chave = 9;
    return B({0x1D, '0', '9', chave});
}

// ---- CustomPos ------------------------------------------------------------------

TCrvEscCustomPos::TCrvEscCustomPos(TCrvPosPrinter* owner) : TCrvEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscCustomPos");
    Cmd.CorteTotal = B({0x1B, 'i'});
    Cmd.CorteParcial = B({0x1B, 'm'});
    // An empty command sends nothing. Italic and condensed are cleared because ComandoFonte sets
    // them as bits of ESC !, not because they are missing.
    Cmd.Beep.clear();
    Cmd.ImprimePagina.clear();
    Cmd.LigaModoPagina.clear();
    Cmd.DesligaModoPagina.clear();
    Cmd.LigaItalico.clear();
    Cmd.DesligaItalico.clear();
    Cmd.LigaCondensado.clear();
    Cmd.DesligaCondensado.clear();
    // Replaces the inherited list, so the italic tags become available; page mode is refused as a
    // whole.
    TagsNaoSuportadas = QStringList{"<msi>", "</beep>"} + TagsModoPagina();
}

// Differs from the base in italic, which is bit 6 of the mode byte here: bold with italic gives 8
// + 64 = 72. Inverse still has no bit and is added behind it.
QByteArray TCrvEscCustomPos::ComandoFonte(TCrvPosTipoFonte tipo, bool ligar)
{
    switch (tipo) {
    case ftCondensado:
    case ftExpandido:
    case ftNegrito:
    case ftSublinhado:
    case ftItalico:
    case ftAlturaDupla: {
        TCrvPosFonte futuro = PosPrinter->FonteStatus;
        ligar ? futuro.insert(tipo) : futuro.remove(tipo);
        QByteArray r = ComandoModoImpressao(futuro, true, false);
        if (futuro.contains(ftInvertido))
            r += Cmd.LigaInvertido;
        return r;
    }
    default:
        return TCrvEscPosEpson::ComandoFonte(tipo, ligar);
    }
}

// Values go as plain numbers and not as digit characters. Type 2 sends 0 and any other type 1, and
// the module size is never below 2. The store length counts the three bytes "1P1".
QByteArray TCrvEscCustomPos::ComandoQrCode(const QByteArray& codigo)
{
    const TCrvConfigQRCode& q = PosPrinter->ConfigQRCode;
    return B({0x1D, '(', 'k', 3, 0, '1', 'A', q.Tipo() != 2 ? 1 : 0})
           + B({0x1D, '(', 'k', 3, 0, '1', 'B', std::max(q.LarguraModulo(), 2)})
           + B({0x1D, '(', 'k', 3, 0, '1', 'E', q.ErrorLevel()})
           + B({0x1D, '(', 'k'}) + LE16(int(codigo.size()) + 3) + "1P1" + codigo
           + B({0x1D, '(', 'k', 3, 0, '1', 'Q', '1'});
}

// Page mode has no commands on this model, so nothing may be sent for its settings either.
QByteArray TCrvEscCustomPos::ComandoConfiguraModoPagina() { return QByteArray(); }

QByteArray TCrvEscCustomPos::ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura)
{
    return ComandoImagemColunas(raster, largura, altura, true);
}

// Storing and deleting throw instead of returning nothing, so the caller learns that no logo was
// changed.
QByteArray TCrvEscCustomPos::ComandoGravarLogoRasterStr(const QByteArray&, int, int)
{
    throw EPosPrinterException(QStringLiteral("Comando GravarLogoRasterStr ainda não suportado na CustomPos"));
}

QByteArray TCrvEscCustomPos::ComandoApagarLogo()
{
    throw EPosPrinterException(QStringLiteral("Comando ApagarLogo ainda não suportado na CustomPos"));
}

// ComandoLogo makes this check only when KeyCode2 is set, and such a key is refused here. On this
// model that leaves the FS p form, with KeyCode2 at zero.
void TCrvEscCustomPos::ChecarKeyCodes()
{
    ExigirChaveUm(*PosPrinter, QStringLiteral("Custom"));
}

QStringList TCrvEscCustomPos::LerInfo()
{
    Info.clear();
    AdicionarInfo(QStringLiteral("Fabricante"), QStringLiteral("CUSTOM"));
    AdicionarInfo(QStringLiteral("Firmware"), QString::fromLatin1(PosPrinter->TxRx(B({0x1D, 'I', 3}), 4)));
    const QByteArray tipo = PosPrinter->TxRx(B({0x1D, 'I', 1}), 1);
    const quint8 t = quint8(tipo.at(0));
    QString modelo;
    // The first reply decides which second question tells the model: two bytes compared whole, or
    // one byte. An unknown second reply leaves the name empty, while an unknown first one is shown
    // in readable form.
    if (t == 0x8E || t == 0xFF) {
        const QByteArray r = PosPrinter->TxRx(B({0x1D, 'I', 0xFF}), 2);
        if (r == B({2, 0x0A})) modelo = QStringLiteral("K3");
        else if (r == B({2, 0x29})) modelo = QStringLiteral("Q3X");
        else if (r == B({2, 'O'})) modelo = QStringLiteral("Q3X ETH");
    } else if (t == '_' || t == 'e') {
        const QByteArray r = PosPrinter->TxRx(B({0x1D, 'I', 5}), 1);
        if (quint8(r.at(0)) == 0xBC) modelo = QStringLiteral("KUBE II");
        else if (quint8(r.at(0)) == 0xA6) modelo = QStringLiteral("KUBE II ETH");
    } else {
        modelo = QString::fromLatin1(TCrvPosPrinter::BytesLegiveis(tipo));
    }
    AdicionarInfo(QStringLiteral("Modelo"), modelo);
    const QByteArray g = PosPrinter->TxRx(B({0x1D, 'I', 2}), 1);
    AdicionarInfo(QStringLiteral("Guilhotina"), bool(Bit(g, 0, 1)));
    return Info;
}

// ---- Star -----------------------------------------------------------------------

TCrvEscPosStar::TCrvEscPosStar(TCrvPosPrinter* owner) : TCrvEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscPosStar");
    Cmd.Beep = B({0x1B, 0x1D, 0x07, 1, 2, 5});
}

QByteArray TCrvEscPosStar::ComandoQrCode(const QByteArray& codigo)
{
    return TCrvEscPosEpson::ComandoQrCode(codigo);
}

// FS . leaves the Kanji character mode, in which bytes above 127 could be taken in pairs instead
// of from the selected table. It goes out even for a page that has no table number.
QByteArray TCrvEscPosStar::ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina)
{
    return B({0x1C, '.'}) + TCrvEscPosEpson::ComandoPaginaCodigo(pagina);
}

// The drawer number is not used; SinalInvertido chooses the output. The time is a whole division
// by 31: 200 sends 6, and anything below 31 sends 0.
QByteArray TCrvEscPosStar::ComandoGaveta(int)
{
    const TCrvConfigGaveta& g = PosPrinter->ConfigGaveta;
    return B({0x10, 0x14, 1, g.SinalInvertido ? 1 : 0, g.TempoOFF / 31});
}

// Uses GS r instead of the real-time questions of the base class. For paper, either bit of a pair
// is enough, and for the drawer a set bit means open.
void TCrvEscPosStar::LerStatus(TCrvPosPrinterStatus& st)
{
    try {
        PosPrinter->SetAtivo(true);
        QByteArray r = PosPrinter->TxRx(B({0x1D, 'r', 1}), 1);
        if (Bit(r, 0, 0) || Bit(r, 0, 1)) st.insert(stPoucoPapel);
        if (Bit(r, 0, 2) || Bit(r, 0, 3)) st.insert(stSemPapel);
        r = PosPrinter->TxRx(B({0x1D, 'r', 2}), 1);
        if (Bit(r, 0, 0)) st.insert(stGavetaAberta);
    } catch (...) {
        st.insert(stErroLeitura);
    }
}

namespace {

// GS I A, B, C, D up to NUL; no reply to the first: nothing more is asked.
bool LerIdentificacaoGSI(TCrvPosPrinter& p, QStringList& valores)
{
    const auto ler = [&](char f) {
        // A failed question counts as an empty answer, so one missing item doesn't lose the
        // others.
        try {
            return QString::fromLatin1(p.TxRx(B({0x1D, 'I', f}), 0, 0, true));
        } catch (const std::exception&) {
            return QString();
        }
    };
    valores.clear();
    valores << ler('A');
    // On false the list holds a single entry; only true guarantees the four that callers index,
    // some of them possibly empty.
    if (valores.first().isEmpty())
        return false;
    valores << ler('B') << ler('C') << ler('D');
    return true;
}

} // namespace

QStringList TCrvEscPosStar::LerInfo()
{
    Info.clear();
    QStringList v;
    if (!LerIdentificacaoGSI(*PosPrinter, v))
        return Info;
    // The order follows the questions A, B, C, D and must change together with them.
    AdicionarInfo(QStringLiteral("Firmware"), v[0]);
    AdicionarInfo(QStringLiteral("Fabricante"), v[1]);
    AdicionarInfo(QStringLiteral("Modelo"), v[2]);
    AdicionarInfo(QStringLiteral("Serial"), v[3]);
    const QByteArray r = PosPrinter->TxRx(B({0x1D, 'I', '2'}), 1);
    AdicionarInfo(QStringLiteral("Guilhotina"), bool(Bit(r, 0, 1)));
    AdicionarInfo(QStringLiteral("Cheque"), bool(Bit(r, 0, 3)));
    AdicionarInfo(QStringLiteral(" MICR"), bool(Bit(r, 0, 3)));
    return Info;
}

QByteArray TCrvEscPosStar::ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura)
{
    // Passes false, so no line feed is added between the bands.
    return ComandoImagemColunas(raster, largura, altura, false);
}

// ---- ZJiang, GPrinter, Datecs ---------------------------------------------------------

TCrvEscZJiang::TCrvEscZJiang(TCrvPosPrinter* owner) : TCrvEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscZJiang");
    // Full cut sends the code that the base class uses for partial cut.
    Cmd.CorteTotal = B({0x1D, 'V', 1});
    Cmd.Beep = B({0x1B, 'B', 1, 3});
    Cmd.LigaModoPagina.clear();
    Cmd.DesligaModoPagina.clear();
    Cmd.ImprimePagina.clear();
    // Extends the inherited list, so the tags refused by the base class stay refused.
    TagsNaoSuportadas << TagsModoPagina();
}

// Level as a letter, module size held at 8 at most, then the length of the code alone. All of it
// goes in a single command.
QByteArray TCrvEscZJiang::ComandoQrCode(const QByteArray& codigo)
{
    const TCrvConfigQRCode& q = PosPrinter->ConfigQRCode;
    return B({0x1B, 'Z', 0, LetraNivel(q.ErrorLevel()), std::min(q.LarguraModulo(), 8)}) + LE16(int(codigo.size()))
           + codigo;
}

// As the base class checks keys only when KeyCode2 is set, the graphics logo commands always end
// in this exception; key 1 works through the older ones.
void TCrvEscZJiang::ChecarKeyCodes()
{
    ExigirChaveUm(*PosPrinter, ModeloStr);
}

// Only the beep differs; everything else is inherited.
TCrvEscGPrinter::TCrvEscGPrinter(TCrvPosPrinter* owner) : TCrvEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscGPrinter");
    Cmd.Beep = B({0x1B, 'B', 1, 3});
}

TCrvEscDatecs::TCrvEscDatecs(TCrvPosPrinter* owner) : TCrvEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscDatecs");
    Cmd.Beep = B({0x07});
}

QByteArray TCrvEscDatecs::ComandoQrCode(const QByteArray& codigo)
{
    const TCrvConfigQRCode& q = PosPrinter->ConfigQRCode;
    // The module size is held at 14 at most, and levels 0 to 3 are sent as 1 to 4. The length
    // counts the code alone.
    return B({0x1D, 'S', 0, 0x1D, 'Q', 6, std::min(q.LarguraModulo(), 14), q.ErrorLevel() + 1})
           + LE16(int(codigo.size())) + codigo;
}

QStringList TCrvEscDatecs::LerInfo()
{
    Info.clear();
    AdicionarInfo(QStringLiteral("Fabricante"), QStringLiteral("Datecs"));
    const QString r = QString::fromLatin1(PosPrinter->TxRx(B({0x1B, 'Z'}), 0));
    // The reply has fixed columns: 22 characters of model, then 3 of firmware. A shorter reply
    // gives shorter or empty values.
    AdicionarInfo(QStringLiteral("Modelo"), r.mid(0, 22).trimmed());
    AdicionarInfo(QStringLiteral("Firmware"), r.mid(22, 3).trimmed());
    // The serial is optional: when the question fails its entry is left out and the reading goes
    // on.
    try {
        AdicionarInfo(QStringLiteral("Serial"), QString::fromLatin1(PosPrinter->TxRx(B({0x1B, 'N'}), 0)).trimmed());
    } catch (const std::exception&) {
    }
    AdicionarInfo(QStringLiteral("Guilhotina"), QStringLiteral("0"));
    return Info;
}

void TCrvEscDatecs::ChecarKeyCodes()
{
    ExigirChaveUm(*PosPrinter, ModeloStr);
}

// ---- Sunmi ----------------------------------------------------------------------

TCrvEscSunmi::TCrvEscSunmi(TCrvPosPrinter* owner) : TCrvEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscSunmi");
    Cmd.FonteA = B({0x1B, 'M', 0});
    // The reset is followed by the selection of font A, so both always go out together.
    Cmd.Zera = B({0x1B, '@', 0x1B, 'M', 0});
    Cmd.Beep = B({0x1B, 0x1D, 0x07, '1', 2, 5});
    // Condensed goes as bit 0 of ESC !, set by ComandoFonte, so separate commands are not needed.
    Cmd.LigaCondensado.clear();
    Cmd.DesligaCondensado.clear();
    TagsNaoSuportadas << "</logo>" << "<logo_kc1>" << "<logo_kc2>" << "<logo_fatorx>" << "<logo_fatory>";
}

// Everything except normal and inverse goes by the mode byte, where font B and condensed share bit
// 0: with both active, ending condensed alone leaves the bit set. Italic with font B gives 64 + 1
// = 65.
QByteArray TCrvEscSunmi::ComandoFonte(TCrvPosTipoFonte tipo, bool ligar)
{
    if (tipo == ftNormal || tipo == ftInvertido)
        return TCrvEscPosEpson::ComandoFonte(tipo, ligar);
    TCrvPosFonte futuro = PosPrinter->FonteStatus;
    ligar ? futuro.insert(tipo) : futuro.remove(tipo);
    QByteArray r = ComandoModoImpressao(futuro, true, true);
    if (futuro.contains(ftInvertido))
        r += Cmd.LigaInvertido;
    return r;
}

QByteArray TCrvEscSunmi::ComandoQrCode(const QByteArray& codigo)
{
    const TCrvConfigQRCode& q = PosPrinter->ConfigQRCode;
    // The model is fixed at zero, so the configured type has no effect here; the remaining blocks
    // match the base class.
    return B({0x1D, '(', 'k', 4, 0, '1', 'A', 0, 0}) + B({0x1D, '(', 'k', 3, 0, '1', 'C', q.LarguraModulo()})
           + B({0x1D, '(', 'k', 3, 0, '1', 'E', '0' + q.ErrorLevel()})
           + B({0x1D, '(', 'k'}) + LE16(int(codigo.size()) + 3) + "1P0" + codigo
           + B({0x1D, '(', 'k', 3, 0, '1', 'Q', '0'});
}

QByteArray TCrvEscSunmi::ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina)
{
    return B({0x1C, '.'}) + TCrvEscPosEpson::ComandoPaginaCodigo(pagina);
}

QStringList TCrvEscSunmi::LerInfo()
{
    Info.clear();
    QStringList v;
    if (!LerIdentificacaoGSI(*PosPrinter, v))
        return Info;
    AdicionarInfo(QStringLiteral("Firmware"), v[0]);
    AdicionarInfo(QStringLiteral("Fabricante"), v[1]);
    AdicionarInfo(QStringLiteral("Modelo"), v[2]);
    AdicionarInfo(QStringLiteral("Serial"), v[3]);
    // The cutter is not asked for but derived from the names, ignoring case: the maker must
    // contain "sunmi" and the model "nt".
    AdicionarInfo(QStringLiteral("Guilhotina"),
                  v[1].toLower().contains(QLatin1String("sunmi")) && v[2].toLower().contains(QLatin1String("nt")));
    return Info;
}

QByteArray TCrvEscSunmi::ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura)
{
    return ComandoImagemColunas(raster, largura, altura, false);
}

// The logo commands return nothing, in line with the logo tags refused in the constructor; without
// these overrides the base class would send its own.
QByteArray TCrvEscSunmi::ComandoLogo() { return QByteArray(); }
QByteArray TCrvEscSunmi::ComandoGravarLogoRasterStr(const QByteArray&, int, int) { return QByteArray(); }
QByteArray TCrvEscSunmi::ComandoApagarLogo() { return QByteArray(); }

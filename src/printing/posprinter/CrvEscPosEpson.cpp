/*
 * Builds the byte sequences that drive an ESC/POS printer and decodes what it answers. The
 * constructor fills the Cmd table with the fixed commands; the other methods compose those that
 * depend on data or on the owner's settings, read through PosPrinter at the time of the call. Most
 * of them just return bytes for the caller to send, while LerStatus, LerInfo and LeituraCheque
 * talk to the device themselves through TxRx. Images and logos take one of two routes chosen by
 * ModoGrafico: the GS ( L graphics commands or the older column and FS commands.
 */
#include "posprinter/CrvEscPosEpson.h"

#include "CrvImagem.h"
#include "posprinter/CrvPosPrinter.h"

// Low byte first, as ESC/POS length and position fields expect: 300 gives 2C 01. Bits above the
// sixteenth are dropped, so 65536 would go out as 00 00.
QByteArray LE16(int n)
{
    QByteArray r(2, '\0');
    r[0] = char(n & 0xFF);
    r[1] = char((n >> 8) & 0xFF);
    return r;
}

// Same byte order over four bytes: 70000 gives 70 11 01 00. The 64-bit parameter takes a container
// size without narrowing it first.
QByteArray LE32(qint64 n)
{
    QByteArray r(4, '\0');
    for (int i = 0; i < 4; ++i)
        r[i] = char((n >> (8 * i)) & 0xFF);
    return r;
}

namespace {

// Takes ints so that characters, constants and computed values can share one list. Each is cut to
// its low byte, so a value that must not wrap has to be limited before it gets here; zeros are
// kept as data.
QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray r;
    for (int b : bytes)
        r += char(b);
    return r;
}

} // namespace

TCrvEscPosEpson::TCrvEscPosEpson(TCrvPosPrinter* owner) : TCrvPosPrinterClass(owner)
{
    ModeloStr = QStringLiteral("EscPosEpson");
    RazaoColunaFonte = {0.75, 2.0};
    Cmd.Zera = Bytes({0x1B, '@'});
    Cmd.PuloDeLinha = Bytes({0x0A});
    Cmd.PuloDePagina = Bytes({0x0C});
    Cmd.EspacoEntreLinhasPadrao = Bytes({0x1B, '2'});
    Cmd.EspacoEntreLinhas = Bytes({0x1B, '3'});
    // ESC ! 0 clears in one go the style bits that ComandoModoImpressao sets.
    Cmd.FonteNormal = Bytes({0x1B, '!', 0});
    Cmd.FonteA = Bytes({0x1B, 'M', 0});
    Cmd.FonteB = Bytes({0x1B, 'M', 1});
    Cmd.LigaNegrito = Bytes({0x1B, 'E', 1});
    Cmd.DesligaNegrito = Bytes({0x1B, 'E', 0});
    // GS ! holds width and height in the same byte, so each of these four commands also overwrites
    // the other dimension. ComandoFonte avoids that by sending the combined state with ESC !
    // instead.
    Cmd.LigaExpandido = Bytes({0x1D, '!', 0x10});
    Cmd.DesligaExpandido = Bytes({0x1D, '!', 0});
    Cmd.LigaAlturaDupla = Bytes({0x1D, '!', 0x01});
    Cmd.DesligaAlturaDupla = Bytes({0x1D, '!', 0});
    Cmd.LigaSublinhado = Bytes({0x1B, '-', 1});
    Cmd.DesligaSublinhado = Bytes({0x1B, '-', 0});
    Cmd.LigaInvertido = Bytes({0x1D, 'B', 1});
    Cmd.DesligaInvertido = Bytes({0x1D, 'B', 0});
    Cmd.LigaCondensado = Bytes({0x0F});
    Cmd.DesligaCondensado = Bytes({0x12});
    Cmd.AlinhadoEsquerda = Bytes({0x1B, 'a', 0});
    Cmd.AlinhadoCentro = Bytes({0x1B, 'a', 1});
    Cmd.AlinhadoDireita = Bytes({0x1B, 'a', 2});
    Cmd.CorteTotal = Bytes({0x1D, 'V', 0});
    Cmd.CorteParcial = Bytes({0x1D, 'V', 1});
    // The 5, 0 after 'A' is the length of the parameters that follow; change it together with
    // them.
    Cmd.Beep = Bytes({0x1B, '(', 'A', 5, 0, 'a', 'd', 1, '2', '2'});
    Cmd.LigaModoPagina = Bytes({0x1B, 'L'});
    Cmd.DesligaModoPagina = Bytes({0x1B, 'S'});
    Cmd.ImprimePagina = Bytes({0x1B, 0x0C});
    TagsNaoSuportadas << QStringLiteral("<msi>") << QStringLiteral("<i>") << QStringLiteral("</i>");
}

// ESC ! replaces the whole print mode, so a single style can't be switched alone: the state after
// the change is worked out on a copy of FonteStatus and sent complete. With bold already on,
// turning expanded on sends 8 + 32, ESC ! 40. FonteStatus itself is not changed here.
QByteArray TCrvEscPosEpson::ComandoFonte(TCrvPosTipoFonte tipo, bool ligar)
{
    TCrvPosFonte futuro = PosPrinter->FonteStatus;
    ligar ? futuro.insert(tipo) : futuro.remove(tipo);
    switch (tipo) {
    case ftCondensado:
    case ftExpandido:
    case ftNegrito:
    case ftSublinhado:
    case ftAlturaDupla: {
        QByteArray r = ComandoModoImpressao(futuro, false, false);
        // Inverse has no bit in the mode byte, and italic is not asked for in it, so both follow
        // as commands of their own when active. LigaItalico is not set by this constructor; a
        // derived model may fill it.
        if (futuro.contains(ftInvertido))
            r += Cmd.LigaInvertido;
        if (futuro.contains(ftItalico))
            r += Cmd.LigaItalico;
        return r;
    }
    default:
        return TCrvPosPrinterClass::ComandoFonte(tipo, ligar);
    }
}

// Styles absent from the set leave their bit at zero and are thereby switched off. Bold with
// underline gives 8 + 128 = 136.
QByteArray TCrvEscPosEpson::ComandoModoImpressao(const TCrvPosFonte& f, bool italicoNoBit6, bool fonteBCondensada)
{
    int n = 0;
    if (f.contains(ftCondensado) || (fonteBCondensada && f.contains(ftFonteB))) n |= 1;
    if (f.contains(ftNegrito)) n |= 8;
    if (f.contains(ftAlturaDupla)) n |= 16;
    if (f.contains(ftExpandido)) n |= 32;
    if (italicoNoBit6 && f.contains(ftItalico)) n |= 64;
    if (f.contains(ftSublinhado)) n |= 128;
    return Bytes({0x1B, '!', n});
}

// Emits width, height, text position and then GS k with type, length and data. A tag without a
// type here returns the code unwrapped, so it reaches the caller as plain text.
QByteArray TCrvEscPosEpson::ComandoCodBarrasGS(const QByteArray& tag, const QByteArray& codigo, bool mostrarCodigo,
                                               int largura, int altura)
{
    int m = 0;
    QByteArray prefixo;
    if (tag == "<upca>") m = 65;
    else if (tag == "<upce>") m = 66;
    else if (tag == "<ean13>") m = 67;
    else if (tag == "<ean8>") m = 68;
    else if (tag == "<code39>") m = 69;
    else if (tag == "<inter>") m = 70;
    else if (tag == "<codabar>") m = 71;
    else if (tag == "<code93>") m = 72;
    else if (tag == "<code128>" || tag == "<code128b>") { m = 73; prefixo = "{B"; }
    else if (tag == "<code128a>") { m = 73; prefixo = "{A"; }
    else if (tag == "<code128c>") { m = 73; prefixo = "{C"; }
    else if (tag == "<msi>") m = 82;
    else return codigo;

    QByteArray dados = codigo;
    // Subset C carries two digits per byte. Other characters are dropped and an odd count gets a
    // leading zero: "12345" becomes "012345" and then the bytes 1, 23, 45. These never exceed 99,
    // so they can't be mistaken for the '{' tested below.
    if (tag == "<code128c>") {
        QByteArray digitos;
        for (char c : codigo)
            if (c >= '0' && c <= '9')
                digitos += c;
        if (digitos.size() % 2)
            digitos.prepend('0');
        dados.clear();
        for (qsizetype i = 0; i + 1 < digitos.size(); i += 2)
            dados += char((digitos[i] - '0') * 10 + (digitos[i + 1] - '0'));
    }
    if (m == 73) {
        // The length travels in one byte: prefix and data together never pass 255.
        if (!dados.startsWith('{'))
            dados = prefixo + dados.left(255 - prefixo.size());
    }
    dados = dados.left(255);
    // Zero means not configured and takes the default, 2 for width and 50 for height; other values
    // are held within range, so a width of 9 becomes 4.
    const int w = largura == 0 ? 2 : std::clamp(largura, 1, 4);
    const int h = altura == 0 ? 50 : std::clamp(altura, 1, 255);
    const int pos = mostrarCodigo ? 2 : 0;
    // The type byte is the twelfth and the length byte the thirteenth.
    // ComandoCodBarrasGSSemSubtipo cuts the command at that point, so any change in this layout
    // must be made there too.
    return Bytes({0x1D, 'w', w, 0x1D, 'h', h, 0x1D, 'H', pos, 0x1D, 'k', m, int(dados.size())}) + dados;
}

// The Code 128 tags are all reduced to one, so no digit packing takes place. For "ABC" the shared
// routine yields length 5 with "{BABC"; the first twelve bytes are kept and length 3 with "ABC" is
// put after them.
QByteArray TCrvEscPosEpson::ComandoCodBarrasGSSemSubtipo(const QByteArray& tag, const QByteArray& codigo,
                                                         bool mostrarCodigo, int largura, int altura)
{
    const bool c128 = tag == "<code128>" || tag == "<code128a>" || tag == "<code128b>" || tag == "<code128c>";
    const QByteArray t = c128 ? QByteArray("<code128>") : tag;
    QByteArray cmd = ComandoCodBarrasGS(t, codigo, mostrarCodigo, largura, altura);
    if (c128) {
        // Code 128 without a subset prefix: the data as given, its own length in the length byte.
        const QByteArray dados = codigo.left(255);
        cmd = cmd.left(12) + char(dados.size()) + dados;
    }
    return cmd;
}

QByteArray TCrvEscPosEpson::ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo)
{
    const TCrvConfigBarras& c = PosPrinter->ConfigBarras;
    return ComandoCodBarrasGS(tag, codigo, c.MostrarCodigo, c.LarguraLinha, c.Altura);
}

// Model, module size and error correction are set first, then the data is stored and finally the
// stored symbol is printed. The store length also counts the three bytes "1P0": 100 bytes of data
// announce 103, sent as 67 00.
QByteArray TCrvEscPosEpson::ComandoQrCode(const QByteArray& codigo)
{
    const TCrvConfigQRCode& q = PosPrinter->ConfigQRCode;
    return Bytes({0x1D, '(', 'k', 4, 0, '1', 'A', '0' + q.Tipo(), 0})
           + Bytes({0x1D, '(', 'k', 3, 0, '1', 'C', q.LarguraModulo()})
           + Bytes({0x1D, '(', 'k', 3, 0, '1', 'E', '0' + q.ErrorLevel()})
           + Bytes({0x1D, '(', 'k'}) + LE16(int(codigo.size()) + 3) + "1P0" + codigo
           + Bytes({0x1D, '(', 'k', 3, 0, '1', 'Q', '0'});
}

QByteArray TCrvEscPosEpson::ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina)
{
    // Zero is a real table number, that of 437, so -1 marks the pages for which nothing is sent.
    int n = -1;
    switch (pagina) {
    case pc437: n = 0; break;
    case pc850: n = 2; break;
    case pc852: n = 18; break;
    case pc860: n = 3; break;
    case pc1252: n = 16; break;
    case pcNone:
    case pcUTF8: break;
    }
    return n < 0 ? QByteArray() : Bytes({0x1B, 't', n});
}

QByteArray TCrvEscPosEpson::ComandoGaveta(int numGaveta)
{
    const TCrvConfigGaveta& g = PosPrinter->ConfigGaveta;
    return Bytes({0x1B, 'p', numGaveta > 1 ? 1 : 0, g.TempoON, g.TempoOFF});
}

// Sets direction, line spacing and print area, in that order. The area goes as four 16-bit values:
// left, top, width, height. The direction numbers follow ESC T and not the order of the cases.
QByteArray TCrvEscPosEpson::ComandoConfiguraModoPagina()
{
    const TCrvConfigModoPagina& c = PosPrinter->ConfigModoPagina;
    int d = 0;
    switch (c.Direcao) {
    case dirEsquerdaParaDireita: d = 0; break;
    case dirTopoParaBaixo: d = 3; break;
    case dirDireitaParaEsquerda: d = 2; break;
    case dirBaixoParaTopo: d = 1; break;
    }
    return Bytes({0x1B, 'T', d}) + ComandoEspacoEntreLinhas(c.EspacoEntreLinhas) + Bytes({0x1B, 'W'}) + LE16(c.Esquerda)
           + LE16(c.Topo) + LE16(c.Largura) + LE16(c.Altura);
}

QByteArray TCrvEscPosEpson::ComandoPosicionaModoPagina(const QPoint& ponto)
{
    return Bytes({0x1B, '$'}) + LE16(ponto.x()) + Bytes({0x1D, '$'}) + LE16(ponto.y());
}

// A second key code selects the graphics commands, which address a logo by two characters; zero
// keeps the older commands with a single numeric key.
bool TCrvEscPosEpson::ModoGrafico() const
{
    return PosPrinter->ConfigLogo.KeyCode2 != 0;
}

// Free function taking the model, so classes not derived from TCrvEscPosEpson can use it too. Each
// band carries its own ESC * header with the width in dots; pulaLinha adds a line feed after every
// band.
QByteArray ComandoImagemColunas(TCrvPosPrinterClass& modelo, const QByteArray& raster, int largura, int altura,
                                bool pulaLinha)
{
    QByteArray r = modelo.ComandoEspacoEntreLinhas(16);
    for (const QByteArray& banda : RasterStrToColunas24(raster, largura, altura)) {
        r += Bytes({0x1B, '*', 33}) + LE16(largura) + banda;
        if (pulaLinha)
            r += Bytes({0x0A});
    }
    return r + modelo.ComandoEspacoEntreLinhas(modelo.PosPrinter->EspacoEntreLinhas);
}

QByteArray TCrvEscPosEpson::ComandoImagemColunas(const QByteArray& raster, int largura, int altura, bool pulaLinha)
{
    // The :: is needed because the member hides the free function of the same name.
    return ::ComandoImagemColunas(*this, raster, largura, altura, pulaLinha);
}

namespace {

// GS ( L has a two-byte length, so a block over 65535 bytes goes by GS 8 L with four. A block of
// 67200 bytes takes the second form.
QByteArray ComandoGraficos(const QByteArray& b)
{
    if (b.size() > 65535)
        return Bytes({0x1D, '8', 'L'}) + LE32(b.size()) + b;
    return Bytes({0x1D, '(', 'L'}) + LE16(int(b.size())) + b;
}

} // namespace

// In graphics mode the first block only stores the image in the print buffer; the short command
// after it prints what was stored, so both are needed and in this order.
QByteArray TCrvEscPosEpson::ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura)
{
    if (!ModoGrafico())
        return ComandoImagemColunas(raster, largura, altura, true);
    const QByteArray b = QByteArray("0p0") + Bytes({1, 1}) + "1" + LE16(largura) + LE16(altura) + raster;
    return ComandoGraficos(b) + Bytes({0x1D, '(', 'L', 2, 0, '0', '2'});
}

QByteArray TCrvEscPosEpson::ComandoLogo()
{
    const TCrvConfigLogo& l = PosPrinter->ConfigLogo;
    if (ModoGrafico()) {
        // Virtual call: a model can narrow the accepted key codes by overriding the check, which
        // throws before any command is built.
        ChecarKeyCodes();
        return Bytes({0x1D, '(', 'L', 6, 0, '0', 'E', l.KeyCode1, l.KeyCode2, l.FatorX, l.FatorY});
    }
    // The older command knows only normal or double size, bit 0 for width and bit 1 for height.
    // Factors 3 and 1 give m = 1, double width.
    const int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
    return Bytes({0x1C, 'p', ValorKeyCode(l.KeyCode1), m});
}

QByteArray TCrvEscPosEpson::ComandoGravarLogoRasterStr(const QByteArray& raster, int largura, int altura)
{
    const TCrvConfigLogo& l = PosPrinter->ConfigLogo;
    if (ModoGrafico()) {
        ChecarKeyCodes();
        const QByteArray b = QByteArray("0C0") + Bytes({l.KeyCode1, l.KeyCode2, 1}) + LE16(largura) + LE16(altura) + "1"
                             + raster + Bytes({1});
        return ComandoGraficos(b);
    }
    return ComandoGravarLogoFSq(raster, largura, altura, ValorKeyCode(l.KeyCode1));
}

// The older commands get no delete here: a blank image of 1 × 1 is stored over the logo.
QByteArray TCrvEscPosEpson::ComandoApagarLogo()
{
    const TCrvConfigLogo& l = PosPrinter->ConfigLogo;
    if (ModoGrafico()) {
        ChecarKeyCodes();
        return Bytes({0x1D, '(', 'L', 4, 0, '0', 'B', l.KeyCode1, l.KeyCode2});
    }
    return ComandoGravarLogoFSq(QByteArray(1, '\0'), 1, 1, ValorKeyCode(l.KeyCode1));
}

QByteArray TCrvEscPosEpson::ComandoGravarLogoFSq(const QByteArray& raster, int largura, int altura, int chave)
{
    if (chave != 1)
        throw EPosPrinterException(
            QStringLiteral("CrvPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\""));
    // Height goes in units of 8 dots, rounded up. The data is filled with zeros up to h8 × 8 ×
    // largura bytes: height 20 and width 10 give h8 = 3 and 240 bytes. With fewer, the printer
    // would take the commands that follow as image data.
    const int h8 = (altura + 7) / 8;
    QByteArray dados = RasterStrToColunas8(raster, largura, altura);
    const qsizetype total = qsizetype(h8) * 8 * largura;
    if (dados.size() < total)
        dados += QByteArray(total - dados.size(), '\0');
    return Bytes({0x1C, 'q', 1}) + LE16(largura) + LE16(h8) + dados;
}

// Accepts the key as a digit character or as the number itself: '1' (49) and 1 both give 1, while
// 65 stays 65.
int TCrvEscPosEpson::ValorKeyCode(int keyCode)
{
    return (keyCode >= '0' && keyCode <= '9') ? keyCode - '0' : keyCode;
}

void TCrvEscPosEpson::ValidarKeyCode(int keyCode, const QString& nome)
{
    if (keyCode < 32 || keyCode > 126)
        throw EPosPrinterException(nome + QStringLiteral(" deve estar entre 32 a 126"));
}

void TCrvEscPosEpson::ChecarKeyCodes()
{
    ValidarKeyCode(PosPrinter->ConfigLogo.KeyCode1, QStringLiteral("KeyCode1"));
    ValidarKeyCode(PosPrinter->ConfigLogo.KeyCode2, QStringLiteral("KeyCode2"));
}

// Asks the real-time status bytes one by one and adds to the set. An empty reply is skipped; an
// exception, also from opening the port, ends the reading with stErroLeitura and keeps what was
// already found.
void TCrvEscPosEpson::LerStatus(TCrvPosPrinterStatus& st)
{
    // Reads the first byte without a check, so the reply must be tested for emptiness first.
    const auto bit = [](const QByteArray& r, int b) { return (quint8(r[0]) >> b) & 1; };
    try {
        PosPrinter->SetAtivo(true);
        QByteArray r = PosPrinter->TxRx(Bytes({0x10, 0x04, 1}), 1);
        if (!r.isEmpty()) {
            // This bit is clear when the drawer is open: 0x12 reports an open drawer, 0x16 reports
            // nothing.
            if (!bit(r, 2)) st.insert(stGavetaAberta);
            if (bit(r, 3)) st.insert(stOffLine);
            if (bit(r, 5)) st.insert(stErro);
            if (bit(r, 6)) st.insert(stImprimindo);
        }
        r = PosPrinter->TxRx(Bytes({0x10, 0x04, 2}), 1);
        if (!r.isEmpty()) {
            if (bit(r, 2)) st.insert(stTampaAberta);
            if (bit(r, 3)) st.insert(stImprimindo);
            if (bit(r, 5)) st.insert(stSemPapel);
            if (bit(r, 6)) st.insert(stErro);
        }
        r = PosPrinter->TxRx(Bytes({0x10, 0x04, 4}), 1);
        if (!r.isEmpty()) {
            // Paper sensors answer in pairs of bits, and both must be set to count.
            if (bit(r, 2) && bit(r, 3)) st.insert(stPoucoPapel);
            if (bit(r, 5) && bit(r, 6)) st.insert(stSemPapel);
        }
        if (PosPrinter->TemCheque() == 1) {
            // Bits 2, 5 and 6 signal by being clear, bit 3 by being set. The micr flag only picks
            // which status bit 2 stands for.
            const auto cheque = [&](const QByteArray& r2, bool micr) {
                if (r2.isEmpty())
                    return;
                if (!bit(r2, 2)) st.insert(micr ? stMICR : stSlip);
                if (bit(r2, 3)) st.insert(stAguardandoSlip);
                if (!bit(r2, 5)) st.insert(stTOF);
                if (!bit(r2, 6)) st.insert(stBOF);
            };
            cheque(PosPrinter->TxRx(Bytes({0x10, 0x04, 5}), 1), false);
            cheque(PosPrinter->TxRx(Bytes({0x10, 0x04, 8, 1}), 1), true);
        }
    } catch (...) {
        st.insert(stErroLeitura);
    }
}

QStringList TCrvEscPosEpson::LerInfo()
{
    Info.clear();
    const auto ler = [&](char f) { return QString::fromLatin1(PosPrinter->TxRx(Bytes({0x1D, 'I', f}), 0, 0, true)); };
    AdicionarInfo(QStringLiteral("Fabricante"), ler('B'));
    AdicionarInfo(QStringLiteral("Firmware"), ler('A'));
    AdicionarInfo(QStringLiteral("Modelo"), ler('C'));
    QString serial;
    // A failed or blank serial is asked for once more, this time without reading up to NUL. An
    // exception in that second attempt leaves the method.
    try {
        serial = ler('D');
    } catch (const std::exception&) {
    }
    if (serial.trimmed().isEmpty())
        serial = QString::fromLatin1(PosPrinter->TxRx(Bytes({0x1D, 'I', 'D'}), 0));
    AdicionarInfo(QStringLiteral("Serial"), serial);
    const QByteArray r = PosPrinter->TxRx(Bytes({0x1D, 'I', '2'}), 1);
    // No reply counts as zero, so every feature is reported as absent.
    const quint8 b = r.isEmpty() ? 0 : quint8(r[0]);
    AdicionarInfo(QStringLiteral("Guilhotina"), bool(b & 0x02));
    AdicionarInfo(QStringLiteral("Cheque"), bool(b & 0x08));
    AdicionarInfo(QStringLiteral(" MICR"), bool(b & 0x08));
    AdicionarInfo(QStringLiteral("Autenticacao"), bool(b & 0x40));
    return Info;
}

// ---- cheque station ---------------------------------------------------------

QByteArray TCrvEscPosEpson::ComandoEsperaCheque(int segundos)
{
    // The wait travels in one byte: a long wait is held at 255 instead of wrapping around.
    const int s = std::clamp(segundos * 10, 0, 255);
    return Bytes({0x1B, '=', 1, 0x1B, 'f', 0, s, 0x1B, 'J', 0});
}

// With lerCMC7 the reading command brings its own wait, of zero, and segundosEspera is not used.
QByteArray TCrvEscPosEpson::ComandoCarregaCheque(bool lerCMC7, int segundosEspera)
{
    QByteArray r = lerCMC7 ? ComandoLerCMC7(0) : ComandoEsperaCheque(segundosEspera);
    return r + Bytes({0x1D, '(', 'G', 2, 0, '0', 4, 0x1D, '(', 'G', 2, 0, 'T', 1});
}

// Built partly from Cmd, so a model that clears DesligaModoPagina sends a shorter sequence.
QByteArray TCrvEscPosEpson::ComandoEjetarCheque()
{
    return Bytes({0x10, 0x05, 3, 0x18}) + Cmd.DesligaModoPagina + Bytes({0x1C, 'a', '2'}) + Cmd.PuloDePagina;
}

QByteArray TCrvEscPosEpson::ComandoLerCMC7(int segundosEspera)
{
    return ComandoEsperaCheque(segundosEspera)
           + Bytes({0x1C, '(', 'f', 8, 0, 0, 0xFF, 1, 1, 2, 1, 3, 0, 0x1C, 'a', '0', 1});
}

QByteArray TCrvEscPosEpson::LeituraCheque()
{
    // A short device timeout is raised to at least 2000 for this reading.
    const int tempo = std::max(PosPrinter->Device().TimeOut, 2000);
    const QByteArray r = PosPrinter->TxRx(Bytes({0x1C, 'b'}), 0, tempo, true);
    // The first characters tell how many header bytes precede the text: two after '_', three after
    // "7*", none when the reply starts with '='. Anything else yields an empty result.
    int cab = -1;
    if (r.startsWith('_')) cab = 2;
    else if (r.startsWith("7*")) cab = 3;
    else if (r.startsWith('=')) cab = 0;
    if (cab < 0)
        return QByteArray();
    QByteArray texto;
    if (cab > 0) {
        // The last header byte is a status, accepted only with its three upper bits clear; the
        // size test keeps the index valid.
        if (r.size() < cab || (quint8(r[cab - 1]) & 0xE0) != 0)
            return QByteArray();
        texto = r.mid(cab).trimmed();
    } else {
        texto = r.trimmed();
    }
    if (texto.isEmpty())
        return texto;
    // Spaces go and the text starts at the first '=': "12=34 5" becomes "=345". Without '=' it is
    // returned whole.
    texto.replace(" ", "");
    const qsizetype igual = texto.indexOf('=');
    return igual >= 0 ? texto.mid(igual) : texto;
}

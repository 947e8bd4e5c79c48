/*
 * Splits a printer byte stream into named items and derives text, QR data and descriptions from
 * them. Leitor walks the buffer once with a single cursor: Ler() dispatches on the leading control
 * byte, and esc(), gs(), fs() and dle() consume exactly the parameters and data their command has
 * in the chosen dialect. That exactness is what keeps the cursor aligned, since one byte too few
 * or too many makes what follows decode as something else. The public functions each decode the
 * whole stream afresh and filter the resulting list, so an undecodable stream throws from every
 * one of them.
 */
#include "support/EscPosDecoder.h"

#include <iconv.h>

namespace caravo::test {

QString EscPosItem::Descricao() const
{
    QString s = Nome;
    for (int p : Param)
        s += QLatin1Char(' ') + QString::number(p);
    if (!Dados.isEmpty()) {
        bool simples = true;
        // One byte outside 32..126 switches the whole data block to hex, so 41 0A shows as [0x41
        // 0a] and not as a mix of both forms.
        for (char c : Dados)
            if (quint8(c) < 32 || quint8(c) > 126)
                simples = false;
        s += QStringLiteral(" [") + (simples ? QString::fromLatin1(Dados) : QStringLiteral("0x") + QString::fromLatin1(Dados.toHex(' ')))
             + QLatin1Char(']');
    }
    return s;
}

namespace {

class Leitor
{
public:
    // Keeps a reference to the buffer, which must outlive the reader.
    Leitor(const QByteArray& b, EscPosDecoder::Dialeto d) : m_b(b), m_d(d) {}

    QList<EscPosItem> Ler()
    {
        while (m_p < m_b.size()) {
            const quint8 c = byte(m_p);
            // Bytes from 0x80 up count as text, because accented letters live there in the code
            // pages. DEL is excluded and ends up in the switch's default. A run stops at the first
            // control byte, so "AB" LF "C" gives TEXT, LF, TEXT.
            if (c >= 0x20 && c != 0x7F) {
                qsizetype fim = m_p;
                while (fim < m_b.size() && quint8(m_b[fim]) >= 0x20 && quint8(m_b[fim]) != 0x7F)
                    ++fim;
                m_itens.append({QStringLiteral("TEXT"), {}, m_b.mid(m_p, fim - m_p)});
                m_p = fim;
                continue;
            }
            // Step past the control byte before dispatching: the helpers expect the cursor on the
            // next unread byte, and falha() reports m_p - 1, which is then this byte.
            ++m_p;
            switch (c) {
            case 0x0A: add("LF"); break;
            case 0x0C: add("FF"); break;
            case 0x0D: add("CR"); break;
            case 0x09: add("HT"); break;
            case 0x0F: add("SI"); break;     // condensed on (the models' own use of it)
            case 0x12: add("DC2"); break;    // condensed off
            case 0x14: if (m_d == EscPosDecoder::Dialeto::Daruma) { add("DC4"); break; } falha(c); break;
            case 0x07: add("BEL"); break;
            case 0x18: add("CAN"); break;
            case 0x1B: esc(); break;
            case 0x1D: gs(); break;
            case 0x1C: fs(); break;
            case 0x10: dle(); break;
            // ENQ exists only in these two dialects; elsewhere it is rejected like other unknown
            // bytes.
            case 0x05:
                if (m_d == EscPosDecoder::Dialeto::Daruma || m_d == EscPosDecoder::Dialeto::Bematech) {
                    add("ENQ");
                    break;
                }
                falha(c);
                break;
            case 0x16:
                if (m_d == EscPosDecoder::Dialeto::Daruma) { // SYN 08 SYN 09: print the stored logo
                    add("SYN", {n()});
                    break;
                }
                falha(c);
                break;
            // Control bytes not listed above, NUL included, end the decoding with an exception.
            // Leftover parameter bytes from a misread command often surface here.
            default: falha(c);
            }
        }
        return m_itens;
    }

private:
    using D = EscPosDecoder::Dialeto;

    quint8 byte(qsizetype i) const { return quint8(m_b[i]); }
    // Reads one byte and advances, so calls must happen in stream order. Braced lists such as {m,
    // t1, n()} are evaluated left to right, but function arguments have no such guarantee; that is
    // why earlier bytes are usually put in locals first.
    int n()
    {
        if (m_p >= m_b.size())
            throw EEscPosDecoder("comando cortado na posição " + std::to_string(m_p));
        return byte(m_p++);
    }
    // Low byte first: 2C 01 is 44 + 256 * 1 = 300. The low byte is stored before the second read
    // because the operands of + may be evaluated in either order.
    int le16() { const int l = n(); return l + 256 * n(); }
    QByteArray bytes(qsizetype k)
    {
        // Checked before the cursor moves, so a block that is too long throws and is never
        // returned shortened. k may be 0, which gives empty data.
        if (k < 0 || m_p + k > m_b.size())
            throw EEscPosDecoder("dados além do fim: " + std::to_string(k) + " bytes na posição " + std::to_string(m_p));
        const QByteArray r = m_b.mid(m_p, k);
        m_p += k;
        return r;
    }
    void add(const char* nome, QList<int> p = {}, QByteArray dados = {})
    {
        m_itens.append({QString::fromLatin1(nome), std::move(p), std::move(dados)});
    }
    // Being noreturn, it lets callers end a case with falha() without falling into the next one.
    // The position reported is that of the last byte consumed, not of the ESC or GS that opened
    // the command.
    [[noreturn]] void falha(int c, const char* prefixo = "")
    {
        char buf[96];
        snprintf(buf, sizeof buf, "comando desconhecido %s%02X na posição %lld", prefixo, c, (long long)(m_p - 1));
        throw EEscPosDecoder(buf);
    }

    // Called with ESC already consumed. The same letter can take a different number of parameters
    // in each dialect, so the dialect tests decide how far the cursor moves. A case that breaks
    // means the command is not accepted in this dialect and reaches the falha() at the end.
    void esc()
    {
        const int c = n();
        switch (c) {
        case '@': add("ESC @"); return;
        case '!': add("ESC !", {n()}); return;
        case 'E':
            // Here the letter alone switches the mode on. For 1B 45 01, Epson gives "ESC E 1",
            // while these two dialects would leave the 01 behind and throw on it as an unknown
            // control byte.
            if (m_d == D::Bematech || m_d == D::Daruma) { add("ESC E"); return; }
            add("ESC E", {n()});
            return;
        case 'F': if (m_d == D::Bematech || m_d == D::Daruma) { add("ESC F"); return; } break;
        case 'G': if (m_d == D::EpsonP2) { add("ESC G"); return; } add("ESC G", {n()}); return;
        case 'H': if (m_d == D::EpsonP2 || m_d == D::Bematech) { add("ESC H"); return; } break;
        case '-': add("ESC -", {n()}); return;
        case 'M': add("ESC M", {n()}); return;
        case 'a': add("ESC a", {n()}); return;
        case 't': add("ESC t", {n()}); return;
        case '2': add("ESC 2"); return;
        case '3': add("ESC 3", {n()}); return;
        case '0': if (m_d == D::EpsonP2) { add("ESC 0"); return; } break;
        case '4':
            if (m_d == D::Daruma) { add("ESC 4", {n()}); return; }
            if (m_d == D::EpsonP2 || m_d == D::Bematech || m_d == D::Epson) { add("ESC 4"); return; }
            break;
        case '5': if (m_d == D::EpsonP2 || m_d == D::Bematech || m_d == D::Epson) { add("ESC 5"); return; } break;
        case 'J': add("ESC J", {n()}); return;
        case 'd':
            add("ESC d", {n()});
            return;
        case 'p':
            // Daruma's form has no parameters; the others carry three bytes: m and two times.
            if (m_d == D::Daruma) { add("ESC p"); return; }
            { const int m = n(); const int t1 = n(); add("ESC p", {m, t1, n()}); }
            return;
        case '*': {
            const int m = n();
            const int k = le16();
            // k counts columns, not bytes. Modes from 32 up are 24 dots high and need 3 bytes per
            // column: m = 33 with k = 2 takes 6 bytes, m = 1 with k = 2 takes 2.
            add("ESC *", {m, k}, bytes(m >= 32 ? 3 * k : k));
            return;
        }
        case '(': {
            const int f = n();
            // Both functions carry a 16-bit length, so their payload is kept whole as data without
            // being interpreted.
            if (f == 'A' || f == 'k') {
                const int len = le16();
                add(f == 'A' ? "ESC ( A" : "ESC ( k", {}, bytes(len));
                return;
            }
            if (f == 't' && m_d == D::EpsonP2) { // ESC ( t 3 0 d1 d2 d3: code page d2,d3 into table d1
                const int len = le16();
                if (len != 3) throw EEscPosDecoder("ESC ( t com tamanho diferente de 3");
                const int d1 = n(), d2 = n();
                add("ESC ( t", {d1, d2, n()});
                return;
            }
            falha(f, "ESC ( ");
        }
        case 'L': add("ESC L"); return;
        case 'S': add("ESC S"); return;
        case 'T': add("ESC T", {n()}); return;
        case 'W':
            // One parameter byte in these dialects; in the others the same letter is followed by
            // four 16-bit words, eight bytes in all.
            if (m_d == D::EpsonP2 || m_d == D::Bematech || m_d == D::Daruma) { add("ESC W", {n()}); return; }
            { const int a = le16(); const int b = le16(); const int cc = le16(); add("ESC W", {a, b, cc, le16()}); }
            return;
        case '$': add("ESC $", {le16()}); return;
        case 0x0C: add("ESC FF"); return;
        case 0x0F: if (m_d == D::Bematech || m_d == D::Daruma) { add("ESC SI"); return; } break;
        case '=': add("ESC =", {n()}); return;
        case 'f': { const int t = n(); add("ESC f", {t, n()}); return; }
        case 'w': if (m_d == D::Bematech) { add("ESC w"); return; } if (m_d == D::Daruma) { add("ESC w", {n()}); return; } break;
        case 'm': if (m_d == D::Bematech || m_d == D::Daruma) { add("ESC m"); return; } break;
        case 'i': if (m_d == D::Custom) { add("ESC i"); return; } break;
        case 'v':
            if (m_d == D::Bematech) {
                const int t = n();
                // 'n' is a sub-command with one more byte; any other value is itself the only
                // parameter.
                if (t == 'n') { add("ESC v n", {n()}); return; }
                add("ESC v", {t});
                return;
            }
            break;
        case 0x80: if (m_d == D::Bematech) { add("ESC 80", {n()}); return; } break;
        case 'j': if (m_d == D::Daruma) { add("ESC j", {n()}); return; } break;
        case 'b':
            if (m_d == D::Daruma) {
                const int tipo = n(), larg = n(), alt = n(), txt = n();
                // The data has no length and runs to the first NUL. The search starts after the
                // four parameters, so a zero among them doesn't end it.
                const qsizetype fim = m_b.indexOf('\0', m_p);
                if (fim < 0) throw EEscPosDecoder("ESC b sem NUL final");
                add("ESC b", {tipo, larg, alt, txt}, bytes(fim - m_p));
                // bytes() stopped on the terminator; skip it, or the main loop would reject it as
                // an unknown command.
                ++m_p;
                return;
            }
            break;
        case 0x81:
            if (m_d == D::Daruma) {
                const int len = le16();
                // The length includes the two parameter bytes that follow it, hence the minimum of
                // 2 and the len - 2 below: a length of 12 leaves 10 data bytes.
                if (len < 2) throw EEscPosDecoder("ESC 81 curto");
                const int larg = n(), nivel = n();
                add("ESC 81", {larg, nivel}, bytes(len - 2));
                return;
            }
            break;
        case 0xC6:
            // Fixed-size block with no length byte: fewer than 40 remaining bytes throws.
            if (m_d == D::Daruma) { add("ESC C6", {}, bytes(40)); return; }
            break;
        case 0x1D:
            if (m_d == D::Star) { // ESC GS BEL m t1 t2: buzzer
                const int b = n();
                if (b != 0x07) falha(b, "ESC GS ");
                const int m = n(), t1 = n();
                add("ESC GS BEL", {m, t1, n()});
                return;
            }
            break;
        case 'B':
            if (m_d == D::ZJiang || m_d == D::Epson) { const int a = n(); add("ESC B", {a, n()}); return; }
            break;
        case 'Z':
            if (m_d == D::ZJiang) {
                const int v = n(), nivel = n(), mod = n();
                const int len = le16();
                add("ESC Z", {v, nivel, mod}, bytes(len));
                return;
            }
            break;
        default: break;
        }
        // Reached by unknown letters and by known ones that this dialect lacks.
        falha(c, "ESC ");
    }

    void gs()
    {
        const int c = n();
        switch (c) {
        case '!': add("GS !", {n()}); return;
        case 'B': add("GS B", {n()}); return;
        case 'V': {
            const int m = n();
            // Modes 65 and 66 are followed by a feed amount; the others end at m. Reading n for a
            // plain cut would swallow the first byte of the next command.
            if (m == 65 || m == 66) { add("GS V", {m, n()}); return; }
            add("GS V", {m});
            return;
        }
        case 'w': add("GS w", {n()}); return;
        case 'h': add("GS h", {n()}); return;
        case 'H': add("GS H", {n()}); return;
        case 'f': add("GS f", {n()}); return;
        case 'k': {
            const int m = n();
            // Two encodings share this command: m from 0 to 6 has data ended by NUL, and larger
            // values have a length byte before the data. So 49 04 "{BAB" reads as m = 73 with four
            // data bytes.
            if (m <= 6) {
                const qsizetype fim = m_b.indexOf('\0', m_p);
                if (fim < 0) throw EEscPosDecoder("GS k sem NUL final");
                add("GS k", {m}, bytes(fim - m_p));
                ++m_p;
                return;
            }
            // This test and the next must precede the general length form, which would take the
            // byte after m as a length.
            if (m_d == D::Bematech && m == 'Q') { // GS k Q: QR code
                const int nivel = n(), modulo = n(), a = n(), b = n();
                const int len = le16();
                add("GS k Q", {nivel, modulo, a, b}, bytes(len));
                return;
            }
            if (m_d == D::Bematech && m == 0x0B) { // Elgin: GS k 0B level "A," data NUL
                const int nivel = n();
                const QByteArray ac = bytes(2);
                if (ac != "A,") throw EEscPosDecoder("GS k 0B sem A,");
                const qsizetype fim = m_b.indexOf('\0', m_p);
                if (fim < 0) throw EEscPosDecoder("GS k 0B sem NUL final");
                // The name shows the 0B selector in decimal, so look this item up as "GS k 11".
                add("GS k 11", {nivel}, bytes(fim - m_p));
                ++m_p;
                return;
            }
            const int len = n();
            add("GS k", {m}, bytes(len));
            return;
        }
        case '(': {
            const int f = n();
            const int len = le16();
            // The whole payload is taken before looking at the function, so the cursor is already
            // on the next command whatever the branches below do with it.
            const QByteArray dados = bytes(len);
            if (f == 'k') {
                if (dados.size() < 2) throw EEscPosDecoder("GS ( k curto");
                QList<int> p{quint8(dados[0]), quint8(dados[1])};
                QByteArray resto = dados.mid(2);
                const int fn = p[1];
                // Function 80 keeps its data bytes apart, which is where QRCodes() finds them.
                // Payload 31 50 30 41 42 becomes Param 49, 80, 48 and Dados "AB". Other functions,
                // and a store with nothing after fn, put every byte in Param.
                if (fn == 'P' && !resto.isEmpty()) { // store: m then data
                    p << quint8(resto[0]);
                    add("GS ( k", p, resto.mid(1));
                } else {
                    // The quint8 cast matters where char is signed: without it FF would become -1
                    // instead of 255.
                    for (char b : resto) p << quint8(b);
                    add("GS ( k", p);
                }
                return;
            }
            if (f == 'L') {
                if (dados.size() < 2) throw EEscPosDecoder("GS ( L curto");
                addGrafico("GS ( L", dados);
                return;
            }
            if (f == 'A' || f == 'G') {
                QList<int> p;
                for (char b : dados) p << quint8(b);
                add(f == 'A' ? "GS ( A" : "GS ( G", p);
                return;
            }
            falha(f, "GS ( ");
        }
        case '8': {
            const int f = n();
            if (f != 'L') falha(f, "GS 8 ");
            const qint64 len = qint64(le16()) + 65536LL * le16();
            addGrafico("GS 8 L", bytes(len));
            return;
        }
        case '$': add("GS $", {le16()}); return;
        case 'I': add("GS I", {n()}); return;
        case 'r': add("GS r", {n()}); return;
        case '0': if (m_d == D::EpsonP2 || m_d == D::Epson) { const int a = n(); add("GS 0", {a, n()}); return; } break;
        case 0xF8: if (m_d == D::Bematech) { add("GS F8", {n()}); return; } break;
        case 0xF9:
            if (m_d == D::Bematech) {
                const int a = n();
                if (a == ' ') { add("GS F9 20", {n()}); return; }
                if (a == '\'') { add("GS F9 27", {n()}); return; }
                add("GS F9", {a});
                return;
            }
            break;
        case 'o': if (m_d == D::Bematech) { const int a = n(), b = n(), cc = n(); add("GS o", {a, b, cc, n()}); return; } break;
        case 'S': if (m_d == D::Datecs) { add("GS S", {n()}); return; } break;
        case 'Q':
            if (m_d == D::Datecs) {
                const int v = n(), mod = n(), nivel = n();
                const int len = le16();
                add("GS Q", {v, mod, nivel}, bytes(len));
                return;
            }
            break;
        case 0x05: if (m_d == D::Daruma) { add("GS ENQ"); return; } break;
        default: break;
        }
        falha(c, "GS ");
    }

    // Graphics functions: m fn and the rest; raster store carries its picture as data.
    void addGrafico(const char* nome, const QByteArray& dados)
    {
        // Offsets below count from m, the first payload byte. GS 8 L does no size check of its own
        // and relies on this one.
        if (dados.size() < 2) throw EEscPosDecoder("gráfico curto");
        const int m = quint8(dados[0]), fn = quint8(dados[1]);
        if (fn == 'p' && dados.size() >= 10) { // a bx by c xL xH yL yH d...
            const int larg = quint8(dados[6]) + 256 * quint8(dados[7]);
            const int alt = quint8(dados[8]) + 256 * quint8(dados[9]);
            const QByteArray raster = dados.mid(10);
            // Each row is padded to whole bytes. A width of 100 dots takes (100 + 7) / 8 = 13
            // bytes, so 24 rows must be exactly 312 bytes.
            if (raster.size() != ((larg + 7) / 8) * alt)
                throw EEscPosDecoder("raster de tamanho errado");
            add(nome, {m, fn, quint8(dados[2]), quint8(dados[3]), quint8(dados[4]), quint8(dados[5]), larg, alt}, raster);
            return;
        }
        // Only the first colour's header is split into parameters. The data size is not compared
        // with the dimensions, since further colour blocks may follow in the same payload.
        if (fn == 'C' && dados.size() >= 10) { // a kc1 kc2 b xL xH yL yH c d... (then more colours)
            const int larg = quint8(dados[6]) + 256 * quint8(dados[7]);
            const int alt = quint8(dados[8]) + 256 * quint8(dados[9]);
            add(nome, {m, fn, quint8(dados[2]), quint8(dados[3]), quint8(dados[4]), quint8(dados[5]), larg, alt},
                dados.mid(10));
            return;
        }
        // Remaining functions are listed byte by byte in Param, including the two above when their
        // payload is under 10 bytes.
        QList<int> p;
        for (char b : dados) p << quint8(b);
        add(nome, p);
    }

    void fs()
    {
        const int c = n();
        switch (c) {
        case 'p': { const int a = n(); add("FS p", {a, n()}); return; }
        case 'q': {
            const int qtd = n();
            QList<int> p{qtd};
            QByteArray dados;
            for (int i = 0; i < qtd; ++i) {
                const int x = le16(), y = le16();
                p << x << y;
                // Sizes are in units of 8 dots both ways, so an image takes x * y * 8 bytes: x = 2
                // and y = 3 give 48. The product is made in 64 bits because two 16-bit sizes can
                // overflow an int. Images are joined in Dados, and the x, y pairs in Param tell
                // where each one ends.
                dados += bytes(qint64(x) * y * 8);
            }
            add("FS q", p, dados);
            return;
        }
        case '.': add("FS ."); return;
        case 'a': add("FS a", {n()}); return;
        case 'b': add("FS b"); return;
        case '(': {
            const int f = n();
            const int len = le16();
            // The function byte goes first in Param, ahead of the payload, because the item's name
            // is the same for all functions.
            QList<int> p{f};
            for (char b : bytes(len)) p << quint8(b);
            add("FS (", p);
            return;
        }
        default: break;
        }
        falha(c, "FS ");
    }

    void dle()
    {
        const int c = n();
        if (c == 0x04) {
            const int k = n();
            // Status requests 7 and 8 have a second parameter byte; the others end at k.
            if (k == 7 || k == 8) { add("DLE EOT", {k, n()}); return; }
            add("DLE EOT", {k});
            return;
        }
        if (c == 0x05) { add("DLE ENQ", {n()}); return; }
        if (c == 0x14) {
            const int fn = n();
            // Only function 1 is accepted, with two bytes after it; any other function throws.
            if (fn == 1) { const int m = n(); add("DLE DC4", {fn, m, n()}); return; }
            falha(fn, "DLE DC4 ");
        }
        falha(c, "DLE ");
    }

    const QByteArray& m_b;
    EscPosDecoder::Dialeto m_d;
    qsizetype m_p = 0;
    QList<EscPosItem> m_itens;
};

} // namespace

QList<EscPosItem> EscPosDecoder::Decodificar(const QByteArray& bytes, Dialeto dialeto)
{
    // The temporary reader lives until Ler() returns, and its items own their data, so the list
    // doesn't depend on the reader.
    return Leitor(bytes, dialeto).Ler();
}

QStringList EscPosDecoder::Descrever(const QByteArray& bytes, Dialeto dialeto)
{
    QStringList r;
    for (const EscPosItem& i : Decodificar(bytes, dialeto))
        r << i.Descricao();
    return r;
}

QByteArray EscPosDecoder::Texto(const QByteArray& bytes, Dialeto dialeto)
{
    QByteArray r;
    // Bytes come out undecoded, in whatever code page they were sent. Commands other than LF leave
    // no trace, so text on either side of them is joined.
    for (const EscPosItem& i : Decodificar(bytes, dialeto))
        if (i.Nome == QLatin1String("TEXT"))
            r += i.Dados;
        else if (i.Nome == QLatin1String("LF"))
            r += '\n';
    return r;
}

QList<QByteArray> EscPosDecoder::QRCodes(const QByteArray& bytes, Dialeto dialeto)
{
    QList<QByteArray> r;
    for (const EscPosItem& i : Decodificar(bytes, dialeto))
        if (i.Nome == QLatin1String("GS ( k") && i.Param.size() >= 2 && i.Param[1] == 'P')
            r << i.Dados;
    return r;
}

namespace {

// Bytes of one code page read as text (glibc iconv); a byte the page lacks reads as U+FFFD.
QString DecodificarPagina(const QByteArray& bytes, const char* pagina)
{
    // A null page means the table is unknown: ASCII is the same in all the pages used here, so it
    // is kept, and higher bytes become U+FFFD.
    if (!pagina) {
        QString r;
        for (char c : bytes)
            r += quint8(c) < 128 ? QChar(QLatin1Char(c)) : QChar(0xFFFD);
        return r;
    }
    iconv_t cd = iconv_open("UTF-8", pagina);
    // A page iconv doesn't know is an error of the environment, so it throws instead of passing as
    // unreadable text.
    if (cd == iconv_t(-1))
        throw EEscPosDecoder(std::string("página sem conversão: ") + pagina);
    // iconv() takes a non-const input pointer, so it works on a copy.
    QByteArray entrada = bytes;
    // A code page byte becomes at most 3 bytes of UTF-8, so four per input byte is enough room for
    // the whole run.
    QByteArray saida(entrada.size() * 4 + 4, '\0');
    char* pin = entrada.data();
    char* pout = saida.data();
    size_t nin = size_t(entrada.size()), nout = size_t(saida.size());
    QString r;
    while (nin > 0) {
        // On failure iconv() stops at the offending byte with the earlier ones converted. Those
        // are flushed, the bad byte becomes one U+FFFD, and conversion resumes after it with an
        // empty output buffer. Moving on by one byte also guarantees that the loop ends.
        if (iconv(cd, &pin, &nin, &pout, &nout) == size_t(-1)) {
            r += QString::fromUtf8(saida.data(), pout - saida.data()) + QChar(0xFFFD);
            pout = saida.data();
            nout = size_t(saida.size());
            ++pin;
            --nin;
        }
    }
    // Text converted since the last bad byte is still in the buffer, or the whole run if there was
    // none.
    r += QString::fromUtf8(saida.data(), pout - saida.data());
    iconv_close(cd);
    return r;
}

} // namespace

QString EscPosDecoder::TextoImpresso(const QByteArray& bytes, Dialeto dialeto)
{
    using D = Dialeto;
    const char* fixa = dialeto == D::Daruma ? "IBM850" : nullptr;
    // tabela is the page in force for the next text run; null means unknown.
    const char* tabela = fixa;
    const char* tabelaUm = "IBM437"; // ESC/P: the page table 1 holds until ESC ( t assigns another
    QString r;
    for (const EscPosItem& i : Decodificar(bytes, dialeto)) {
        if (i.Nome == QLatin1String("TEXT")) {
            r += DecodificarPagina(i.Dados, tabela);
        } else if (i.Nome == QLatin1String("LF")) {
            r += QLatin1Char('\n');
        } else if (i.Nome == QLatin1String("ESC @")) {
            // A reset drops the selected table and also the ESC/P assignment of table 1, so both
            // must be set again before accented text is readable.
            tabela = fixa;
            tabelaUm = "IBM437";
        } else if (i.Nome == QLatin1String("ESC ( t")) {
            const int d1 = i.Param.value(0), d2 = i.Param.value(1);
            const char* p = d2 == 1 ? "IBM437" : d2 == 3 ? "IBM850" : d2 == 7 ? "IBM860" : nullptr;
            // Only table 1 is tracked. The assignment doesn't touch tabela, so it shows only after
            // the next ESC t 1: with d1 = 1 and d2 = 3, that selection then reads as IBM850.
            if (d1 == 1)
                tabelaUm = p;
        } else if (i.Nome == QLatin1String("ESC t")) {
            const int n = i.Param.value(0);
            // The same number names different pages in each dialect: n = 3 is IBM437 for Bematech
            // but IBM860 in the last list. A number not listed gives null, so bytes above 127 show
            // as U+FFFD. Daruma matches no branch and keeps its fixed page.
            if (dialeto == D::EpsonP2)
                tabela = n == 1 ? tabelaUm : nullptr;
            else if (dialeto == D::Bematech)
                tabela = n == 2 ? "IBM850" : n == 3 ? "IBM437" : n == 4 ? "IBM860" : n == 8 ? "UTF-8" : nullptr;
            else if (dialeto != D::Daruma)
                tabela = n == 0 ? "IBM437" : n == 2 ? "IBM850" : n == 3 ? "IBM860" : n == 16 ? "WINDOWS-1252"
                         : n == 18 ? "IBM852" : nullptr;
        }
    }
    return r;
}

QList<EscPosItem> EscPosDecoder::Comandos(const QByteArray& bytes, const QString& nome, Dialeto dialeto)
{
    QList<EscPosItem> r;
    for (const EscPosItem& i : Decodificar(bytes, dialeto))
        if (i.Nome == nome)
            r << i;
    return r;
}

} // namespace caravo::test

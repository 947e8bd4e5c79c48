#include "CrvETQ.h"

#include <QHash>
#include <QStringList>

#include "CrvDevice.h"
#include "DadoDispositivo.h"
#include "TextCodec.h"

const QStringList& NomesModeloETQ()
{
    static const QStringList l{QStringLiteral("etqNenhum"), QStringLiteral("etqPpla"), QStringLiteral("etqPplb"),
                               QStringLiteral("etqZPLII"), QStringLiteral("etqEpl2"), QStringLiteral("etqEscLabel")};
    return l;
}
const QStringList& NomesDPIETQ()
{
    static const QStringList l{QStringLiteral("dpi203"), QStringLiteral("dpi300"), QStringLiteral("dpi600")};
    return l;
}
const QStringList& NomesBackFeedETQ()
{
    static const QStringList l{QStringLiteral("bfNone"), QStringLiteral("bfOn"), QStringLiteral("bfOff")};
    return l;
}
const QStringList& NomesOrigemETQ()
{
    static const QStringList l{QStringLiteral("ogNone"), QStringLiteral("ogTop"), QStringLiteral("ogBottom")};
    return l;
}
const QStringList& NomesPaginaCodigoETQ()
{
    static const QStringList l{QStringLiteral("pceNone"), QStringLiteral("pce437"), QStringLiteral("pce850"), QStringLiteral("pce852"),
                               QStringLiteral("pce860"), QStringLiteral("pce1250"), QStringLiteral("pce1252")};
    return l;
}

TCrvETQ::TCrvETQ() : m_device(std::make_unique<TCrvDevice>()) { }
TCrvETQ::~TCrvETQ() = default;

int TCrvETQ::DotsPorMm() const { return DPI == dpi203 ? 8 : DPI == dpi300 ? 12 : 24; }

void TCrvETQ::Exigir() const
{
    if (Modelo == etqEscLabel)
        throw ECrvETQ(QStringLiteral("Modelo de etiqueta não suportado: etqEscLabel"));
    if (Modelo == etqNenhum)
        throw ECrvETQ(QStringLiteral("Modelo de etiqueta não definido"));
}

namespace {

// ZPL field data: a "^" or "~" of the data would start a command, so such data goes with the
// field-hex indicator "_" (^FH) and those characters, and the indicator itself, travel as hex.
QByteArray CampoZPL(const QByteArray& dados)
{
    if (!dados.contains('^') && !dados.contains('~'))
        return "^FD" + dados;
    QByteArray r;
    r.reserve(dados.size() + 8);
    for (char c : dados) {
        if (c == '^' || c == '~' || c == '_')
            r += '_' + QByteArray(1, c).toHex().toUpper();
        else
            r += c;
    }
    return "^FH_^FD" + r;
}

// EPL2/PPLB quoted data: backslash and quote escaped.
QByteArray EntreAspas(QByteArray dados)
{
    dados.replace("\\", "\\\\").replace("\"", "\\\"");
    return "\"" + dados + "\"";
}

} // namespace

// Text in the printer's code page: the Portuguese letters of the DOS pages mapped, the
// Windows pages as they are, other characters '?'; then made data (control bytes blanked).
QByteArray TCrvETQ::Texto(const QString& t) const
{
    if (PaginaDeCodigo != pce437 && PaginaDeCodigo != pce850 && PaginaDeCodigo != pce860)
        return DadoSemControles(ParaWin1252(t));
    static const QHash<QChar, char> dos850 = {
        {u'á', char(0xA0)}, {u'à', char(0x85)}, {u'â', char(0x83)}, {u'ã', char(0xC6)}, {u'é', char(0x82)}, {u'ê', char(0x88)},
        {u'í', char(0xA1)}, {u'ó', char(0xA2)}, {u'ô', char(0x93)}, {u'õ', char(0xE4)}, {u'ú', char(0xA3)}, {u'ü', char(0x81)},
        {u'ç', char(0x87)}, {u'Á', char(0xB5)}, {u'À', char(0xB7)}, {u'Â', char(0xB6)}, {u'Ã', char(0xC7)}, {u'É', char(0x90)},
        {u'Ê', char(0xD2)}, {u'Í', char(0xD6)}, {u'Ó', char(0xE0)}, {u'Ô', char(0xE2)}, {u'Õ', char(0xE5)}, {u'Ú', char(0xE9)},
        {u'Ç', char(0x80)}};
    QByteArray r;
    for (QChar c : t) {
        if (c.unicode() < 128)
            r += char(c.unicode());
        else
            r += dos850.value(c, '?');
    }
    return DadoSemControles(r);
}

void TCrvETQ::Iniciar()
{
    const int temperatura = qBound(0, Temperatura, 30);
    switch (Modelo) {
    case etqZPLII:
        // ^XA starts the format; ^LH label home (left margin); ^MD darkness; ^PR print rate.
        m_buffer += "^XA^LH" + QByteArray::number(Dots(MargemEsquerda)) + ",0";
        m_buffer += "^MD" + QByteArray::number(temperatura);
        if (Velocidade > 0)
            m_buffer += "^PR" + QByteArray::number(Velocidade);
        if (PaginaDeCodigo == pce850)
            m_buffer += "^CI13";
        m_buffer += "\r\n";
        break;
    case etqEpl2:
    case etqPplb:
        // N clears the image buffer; D density; S speed; R reference point (left margin).
        m_buffer += "\r\nN\r\n";
        m_buffer += "D" + QByteArray::number(qBound(0, temperatura, 15)) + "\r\n";
        if (Velocidade > 0)
            m_buffer += "S" + QByteArray::number(Velocidade) + "\r\n";
        m_buffer += "R" + QByteArray::number(Dots(MargemEsquerda)) + ",0\r\n";
        break;
    case etqPpla:
        // <STX>L enters label formatting; D11 dot size; m metric (positions in 0.1 mm); H heat.
        m_buffer += "\x02L\r\nD11\r\nm\r\nH" + QByteArray::number(temperatura).rightJustified(2, '0') + "\r\n";
        break;
    default:
        break;
    }
}

void TCrvETQ::Ativar()
{
    if (m_ativo)
        return;
    Exigir();
    m_device->SetPorta(Porta);
    m_device->Ativar();
    m_ativo = true;
    m_buffer.clear();
    Iniciar();
}

void TCrvETQ::Desativar()
{
    if (m_ativo)
        m_device->Desativar();
    m_ativo = false;
    m_buffer.clear();
}

void TCrvETQ::ImprimirTexto(TCrvETQOrientacao orientacao, const QString& fonte, int multiplicadorH, int multiplicadorV, int vertical,
                            int horizontal, const QString& texto, int subFonte, bool imprimirReverso)
{
    if (!m_ativo)
        Ativar();
    const QByteArray x = QByteArray::number(Dots(horizontal));
    const QByteArray y = QByteArray::number(Dots(vertical));
    const QByteArray f = DadoSemControles(fonte.toLatin1());
    switch (Modelo) {
    case etqZPLII: {
        // ^FO field origin, ^A font (orientation N/R/I/B, height, width), ^FD data, ^FS end.
        static const char* rot = "NRIB";
        const int altura = 10 * DotsPorMm() / 8 * qMax(1, multiplicadorV) * 3;
        const int largura = 10 * DotsPorMm() / 8 * qMax(1, multiplicadorH) * 3;
        m_buffer += "^FO" + x + "," + y + "^A" + f + rot[orientacao] + "," + QByteArray::number(altura) + ","
                    + QByteArray::number(largura) + (imprimirReverso ? "^FR" : "") + CampoZPL(Texto(texto)) + "^FS\r\n";
        break;
    }
    case etqEpl2:
    case etqPplb: {
        // A x,y,rotation,font,h-mult,v-mult,N|R,"data"
        m_buffer += "A" + x + "," + y + "," + QByteArray::number(int(orientacao)) + "," + f + "," + QByteArray::number(qMax(1, multiplicadorH))
                    + "," + QByteArray::number(qMax(1, multiplicadorV)) + "," + (imprimirReverso ? "R" : "N") + "," + EntreAspas(Texto(texto))
                    + "\r\n";
        break;
    }
    case etqPpla: {
        // Rotation (1-4), font, width and height multipliers, sub-font (3), row (4), column (4), data;
        // row and column in 0.1 mm in metric mode.
        const QByteArray linha = QByteArray::number(vertical * 10).rightJustified(4, '0');
        const QByteArray coluna = QByteArray::number(horizontal * 10).rightJustified(4, '0');
        m_buffer += QByteArray::number(int(orientacao) + 1) + f.left(1) + QByteArray::number(qBound(1, multiplicadorH, 9))
                    + QByteArray::number(qBound(1, multiplicadorV, 9)) + QByteArray::number(subFonte).rightJustified(3, '0') + linha
                    + coluna + Texto(texto) + "\r\n";
        break;
    }
    default:
        Exigir();
    }
}

void TCrvETQ::ImprimirBarras(TCrvETQOrientacao orientacao, TCrvETQBarra, int larguraBarraLarga, int larguraBarraFina, int vertical,
                             int horizontal, const QString& codigo, int alturaCodBarras, TCrvETQBarraExibeCodigo exibeCodigo)
{
    if (!m_ativo)
        Ativar();
    const QByteArray x = QByteArray::number(Dots(horizontal));
    const QByteArray y = QByteArray::number(Dots(vertical));
    const QByteArray altura = QByteArray::number(Dots(alturaCodBarras));
    const bool legenda = exibeCodigo != becNAO;
    const QByteArray dados = DadoSemControles(codigo.toLatin1());
    switch (Modelo) {
    case etqZPLII: {
        static const char* rot = "NRIB";
        // ^BY module width, ratio, height; ^BE EAN-13 (orientation, height, line under, line above).
        m_buffer += "^FO" + x + "," + y + "^BY" + QByteArray::number(qMax(1, larguraBarraFina)) + ",3," + altura + "^BE"
                    + rot[orientacao] + "," + altura + "," + (legenda ? "Y" : "N") + ",N" + CampoZPL(dados) + "^FS\r\n";
        break;
    }
    case etqEpl2:
    case etqPplb:
        // B x,y,rotation,E30 (EAN-13),narrow,wide,height,B|N,"data"
        m_buffer += "B" + x + "," + y + "," + QByteArray::number(int(orientacao)) + ",E30," + QByteArray::number(qMax(1, larguraBarraFina))
                    + "," + QByteArray::number(qMax(1, larguraBarraLarga)) + "," + altura + "," + (legenda ? "B" : "N") + "," + EntreAspas(dados)
                    + "\r\n";
        break;
    case etqPpla: {
        // Rotation, 'F' (EAN-13; 'f' without the human-readable digits), wide, narrow, height (3), row, column, data.
        const QByteArray linha = QByteArray::number(vertical * 10).rightJustified(4, '0');
        const QByteArray coluna = QByteArray::number(horizontal * 10).rightJustified(4, '0');
        m_buffer += QByteArray::number(int(orientacao) + 1) + (legenda ? "F" : "f") + QByteArray::number(qBound(0, larguraBarraLarga, 9))
                    + QByteArray::number(qBound(0, larguraBarraFina, 9)) + QByteArray::number(alturaCodBarras * 10).rightJustified(3, '0')
                    + linha + coluna + dados + "\r\n";
        break;
    }
    default:
        Exigir();
    }
}

void TCrvETQ::Imprimir(int copias, int avancoEtiqueta)
{
    if (!m_ativo)
        Ativar();
    copias = qMax(1, copias);
    switch (Modelo) {
    case etqZPLII:
        // ^PQ quantity; ^XZ ends the format.
        m_buffer += "^PQ" + QByteArray::number(copias) + "^XZ\r\n";
        break;
    case etqEpl2:
    case etqPplb:
        m_buffer += "P" + QByteArray::number(copias) + "\r\n";
        break;
    case etqPpla:
        // Q quantity (4 digits), E ends the label.
        m_buffer += "Q" + QByteArray::number(copias).rightJustified(4, '0') + "\r\nE\r\n";
        break;
    default:
        Exigir();
    }
    Q_UNUSED(avancoEtiqueta);
    m_device->EnviaString(m_buffer);
    m_buffer.clear();
    Iniciar();
}

/*
 * Builds one-bit rasters from typed dot art, pictures or BMP bytes, and turns finished rasters
 * into the column layouts sent to a printer. The first step packs rows with the left dot in the
 * high bit; the column functions read those dots back through Ponto and pack them again top to
 * bottom. Width and height must be the ones returned with the raster, because the row stride is
 * worked out from the width and stored nowhere.
 */
#include "CrvImagem.h"

#include <QFile>

namespace {

// Rounds up to whole bytes: 8 dots take 1 byte, 9 take 2.
int BytesPorLinha(int largura) { return (largura + 7) / 8; }

bool Ponto(const QByteArray& raster, int largura, int x, int y)
{
    const int idx = y * BytesPorLinha(largura) + x / 8;
    // A raster shorter than its stated size reads as white instead of running past the buffer.
    if (idx >= raster.size())
        return false;
    return static_cast<quint8>(raster[idx]) & (0x80 >> (x % 8));
}

} // namespace

bool AsciiArtToRasterStr(const QByteArray& arte, int& largura, int& altura, QByteArray& raster)
{
    largura = altura = 0;
    raster.clear();
    QByteArray texto = arte;
    texto.replace("\r\n", "\n").replace('\r', '\n');
    QList<QByteArray> linhas = texto.split('\n');
    // Only blank lines at the end are dropped; a blank line in the middle stays as a white row.
    while (!linhas.isEmpty() && linhas.last().trimmed().isEmpty())
        linhas.removeLast();
    for (auto& l : linhas) {
        l = l.trimmed();
        largura = std::max(largura, int(l.size()));
    }
    altura = int(linhas.size());
    if (largura == 0 || altura == 0) {
        largura = altura = 0;
        return false;
    }
    const int bpl = BytesPorLinha(largura);
    raster = QByteArray(bpl * altura, '\0');
    for (int y = 0; y < altura; ++y)
        for (int x = 0; x < linhas[y].size(); ++x)
            if (linhas[y][x] == '1')
                raster[y * bpl + x / 8] = char(quint8(raster[y * bpl + x / 8]) | (0x80 >> (x % 8)));
    return true;
}

bool ImagemToRasterStr(const QImage& imagem, int& largura, int& altura, QByteArray& raster,
                       bool invertido, int limiar)
{
    largura = altura = 0;
    raster.clear();
    if (imagem.isNull())
        return false;
    const QImage img = imagem.convertToFormat(QImage::Format_RGB32);
    largura = img.width();
    altura = img.height();
    const int bpl = BytesPorLinha(largura);
    raster = QByteArray(bpl * altura, '\0');
    for (int y = 0; y < altura; ++y) {
        const QRgb* linha = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < largura; ++x) {
            const bool escuro = qGray(linha[x]) <= limiar;
            // The bit is set when both flags agree: by default dark pixels set it, and with
            // `invertido` false the light ones do.
            if (escuro == invertido)
                raster[y * bpl + x / 8] = char(quint8(raster[y * bpl + x / 8]) | (0x80 >> (x % 8)));
        }
    }
    return true;
}

bool EhBMP(const QByteArray& dados)
{
    if (!dados.startsWith("BM"))
        return false;
    return !QImage::fromData(dados, "BMP").isNull();
}

bool EhArquivoBMP(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return EhBMP(f.readAll());
}

bool BMPToRasterStr(const QByteArray& bmp, int& largura, int& altura, QByteArray& raster)
{
    if (!bmp.startsWith("BM")) {
        largura = altura = 0;
        raster.clear();
        return false;
    }
    return ImagemToRasterStr(QImage::fromData(bmp, "BMP"), largura, altura, raster);
}

QList<QByteArray> RasterStrToColunas24(const QByteArray& raster, int largura, int altura)
{
    QList<QByteArray> bandas;
    for (int topo = 0; topo < altura; topo += 24) {
        QByteArray banda(largura * 3, '\0');
        for (int x = 0; x < largura; ++x)
            for (int k = 0; k < 24; ++k) {
                const int y = topo + k;
                // Rows past the image are skipped, so with 30 rows the second band holds 6 rows of
                // dots and 18 white ones.
                if (y < altura && Ponto(raster, largura, x, y))
                    banda[x * 3 + k / 8] = char(quint8(banda[x * 3 + k / 8]) | (0x80 >> (k % 8)));
            }
        bandas << banda;
    }
    return bandas;
}

QByteArray RasterStrToColunas8(const QByteArray& raster, int largura, int altura)
{
    // Column x starts at x * h8. With 20 rows h8 is 3, so dot (2, 9) lands in byte 7, under mask
    // 0x40.
    const int h8 = (altura + 7) / 8;
    QByteArray dados(largura * h8, '\0');
    for (int x = 0; x < largura; ++x)
        for (int y = 0; y < altura; ++y)
            if (Ponto(raster, largura, x, y))
                dados[x * h8 + y / 8] = char(quint8(dados[x * h8 + y / 8]) | (0x80 >> (y % 8)));
    return dados;
}

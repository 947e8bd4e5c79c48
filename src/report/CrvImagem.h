#pragma once

// Monochrome rasters for receipt printers. A raster is the image as rows of dots, 8 dots per
// byte, the most significant bit leftmost, a set bit a black dot, each row a whole number of
// bytes; width and height are in dots.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// Lines of "0"/"1" (any line break); "1" is black. The width is the longest line.
// False (empty raster) when there is no dot.
bool AsciiArtToRasterStr(const QByteArray& arte, int& largura, int& altura, QByteArray& raster);

// A picture: a pixel with luminosity up to `limiar` is black (with `invertido`, the usual
// case for a BMP whose set bits mean white, as Qt reads them; without it, the other way).
bool ImagemToRasterStr(const QImage& imagem, int& largura, int& altura, QByteArray& raster,
                       bool invertido = true, int limiar = 127);
// A BMP held in memory; false when it is not a BMP picture.
bool BMPToRasterStr(const QByteArray& bmp, int& largura, int& altura, QByteArray& raster);

// True for bytes that start a BMP picture Qt can read.
bool EhBMP(const QByteArray& dados);
bool EhArquivoBMP(const QString& arquivo);

// Bands of `altura` rows cut into 24-dot columns: each band holds, per column, three bytes
// top to bottom (the top dot in the high bit). The last band is padded with white.
QList<QByteArray> RasterStrToColunas24(const QByteArray& raster, int largura, int altura);

// Column data of a stored logo: for each column, ceil(altura/8) bytes top to bottom.
QByteArray RasterStrToColunas8(const QByteArray& raster, int largura, int altura);

#pragma once

// Thermal label printers: a label is built element by element (texts, EAN-13 barcodes) in the
// printer's own command language, then printed with a number of copies and sent through the
// device port (serial, TCP, raw CUPS queue, file). Positions and sizes are millimetres, turned
// into dots by the resolution (203 dpi = 8 dots/mm, 300 = 12, 600 = 24).

#include <QByteArray>
#include <QString>
#include <memory>

#include "CrvException.h"

class TCrvDevice;

class ECrvETQ : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

enum TCrvETQModelo { etqNenhum, etqPpla, etqPplb, etqZPLII, etqEpl2, etqEscLabel };
enum TCrvETQDPI { dpi203, dpi300, dpi600 };
enum TCrvETQBackFeed { bfNone, bfOn, bfOff };
enum TCrvETQOrigem { ogNone, ogTop, ogBottom };
enum TCrvETQPaginaCodigo { pceNone, pce437, pce850, pce852, pce860, pce1250, pce1252 };
enum TCrvETQOrientacao { orNormal, or270, or180, or90 };
enum TCrvETQBarra { barEAN13 };
enum TCrvETQBarraExibeCodigo { becPadrao, becSIM, becNAO };

// The stored names of the enumerations ("etqZPLII", "dpi203", ...), in enumeration order.
const QStringList& NomesModeloETQ();
const QStringList& NomesDPIETQ();
const QStringList& NomesBackFeedETQ();
const QStringList& NomesOrigemETQ();
const QStringList& NomesPaginaCodigoETQ();

class TCrvETQ
{
public:
    TCrvETQ();
    ~TCrvETQ();

    TCrvETQModelo Modelo = etqZPLII;
    TCrvETQDPI DPI = dpi600;
    TCrvETQBackFeed BackFeed = bfOn;
    TCrvETQOrigem Origem = ogTop;
    TCrvETQPaginaCodigo PaginaDeCodigo = pceNone;
    QString Porta;
    bool LimparMemoria = true;
    int Temperatura = 10;
    int Velocidade = -1;
    int MargemEsquerda = 0; // mm

    void Ativar();
    void Desativar();
    bool Ativo() const { return m_ativo; }

    // `fonte` is the printer's font as text ("2", "A", "abc"); multipliers 1 = normal size.
    void ImprimirTexto(TCrvETQOrientacao orientacao, const QString& fonte, int multiplicadorH, int multiplicadorV, int vertical,
                       int horizontal, const QString& texto, int subFonte = 0, bool imprimirReverso = false);
    void ImprimirBarras(TCrvETQOrientacao orientacao, TCrvETQBarra tipo, int larguraBarraLarga, int larguraBarraFina, int vertical,
                        int horizontal, const QString& codigo, int alturaCodBarras, TCrvETQBarraExibeCodigo exibeCodigo);
    // Closes the label, sends it with its copies and starts a new one (an inactive printer is
    // activated first).
    void Imprimir(int copias = 1, int avancoEtiqueta = 0);

    // The bytes of the label being built (tests and the file port).
    QByteArray Buffer() const { return m_buffer; }
    int DotsPorMm() const;

private:
    int Dots(int mm) const { return mm * DotsPorMm(); }
    QByteArray Texto(const QString& t) const;
    void Iniciar();
    void Exigir() const;
    bool m_ativo = false;
    QByteArray m_buffer;
    std::unique_ptr<TCrvDevice> m_device;
};

#pragma once

// Printer models of the receipt-printer driver. A model holds its command table, the ratio of
// its font widths, the tags it cannot print and the operations that build commands with
// parameters or talk to the printer. The base class is the plain-text model: it knows no
// commands, so tagged text prints as text. Every command is a byte string.

#include <QByteArray>
#include <QPoint>
#include <QStringList>
#include <QList>
#include <algorithm>

#include "CrvException.h"

class TCrvPosPrinter;

class EPosPrinterException : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

enum TCrvPosPrinterModelo {
    ppTexto, ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscVox, ppEscDiebold, ppEscEpsonP2,
    ppCustomPos, ppEscPosStar, ppEscZJiang, ppEscGPrinter, ppEscDatecs, ppEscSunmi, ppExterno
};
QString NomeModeloPosPrinter(TCrvPosPrinterModelo modelo); // "ppEscPosEpson"

enum TCrvPosPaginaCodigo { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };

enum TCrvPosTipoFonte {
    ftNormal, ftCondensado, ftExpandido, ftNegrito, ftSublinhado, ftInvertido, ftItalico, ftFonteB,
    ftAlturaDupla
};

// A set of font styles, one bit per TCrvPosTipoFonte.
class TCrvPosFonte
{
public:
    TCrvPosFonte() = default;
    TCrvPosFonte(std::initializer_list<TCrvPosTipoFonte> l) { for (auto f : l) m_bits |= bit(f); }
    bool contains(TCrvPosTipoFonte f) const { return m_bits & bit(f); }
    void insert(TCrvPosTipoFonte f) { m_bits |= bit(f); }
    void remove(TCrvPosTipoFonte f) { m_bits &= ~bit(f); }
    bool operator==(const TCrvPosFonte&) const = default;

private:
    static unsigned bit(TCrvPosTipoFonte f) { return 1u << unsigned(f); }
    unsigned m_bits = 0;
};

enum TCrvPosAlinhamento { alEsquerda, alCentro, alDireita };
enum TCrvPosTipoCorte { ctTotal, ctParcial };
enum TCrvPosDirecao { dirEsquerdaParaDireita, dirTopoParaBaixo, dirDireitaParaEsquerda, dirBaixoParaTopo };

enum TCrvPosTipoStatus {
    stErro, stApenasEscrita, stPoucoPapel, stSemPapel, stGavetaAberta, stImprimindo, stOffLine,
    stTampaAberta, stErroLeitura, stSlip, stMICR, stAguardandoSlip, stTOF, stBOF
};
QString NomeTipoStatus(TCrvPosTipoStatus s); // "stSemPapel"

class TCrvPosPrinterStatus
{
public:
    TCrvPosPrinterStatus() = default;
    TCrvPosPrinterStatus(std::initializer_list<TCrvPosTipoStatus> l) { for (auto s : l) m_bits |= bit(s); }
    bool contains(TCrvPosTipoStatus s) const { return m_bits & bit(s); }
    void insert(TCrvPosTipoStatus s) { m_bits |= bit(s); }
    void remove(TCrvPosTipoStatus s) { m_bits &= ~bit(s); }
    void clear() { m_bits = 0; }
    bool isEmpty() const { return m_bits == 0; }
    bool operator==(const TCrvPosPrinterStatus&) const = default;

private:
    static unsigned bit(TCrvPosTipoStatus s) { return 1u << unsigned(s); }
    unsigned m_bits = 0;
};

// The command table. Clearing sets PuloDeLinha to LF, PuloDePagina to FF, all else empty.
struct TCrvPosComandos
{
    QByteArray Zera;
    QByteArray EspacoEntreLinhas;
    QByteArray EspacoEntreLinhasPadrao;
    QByteArray LigaNegrito, DesligaNegrito;
    QByteArray LigaExpandido, DesligaExpandido;
    QByteArray LigaAlturaDupla, DesligaAlturaDupla;
    QByteArray LigaSublinhado, DesligaSublinhado;
    QByteArray LigaItalico, DesligaItalico;
    QByteArray LigaCondensado, DesligaCondensado;
    QByteArray LigaInvertido, DesligaInvertido;
    QByteArray FonteNormal;
    QByteArray FonteA, FonteB;
    QByteArray AlinhadoEsquerda, AlinhadoDireita, AlinhadoCentro;
    QByteArray Beep;
    QByteArray CorteTotal, CorteParcial;
    QByteArray PuloDeLinha{"\n"};
    QByteArray PuloDePagina{"\x0C"};
    QByteArray LigaModoPagina, DesligaModoPagina;
    QByteArray ImprimePagina;

    void Clear() { *this = TCrvPosComandos(); }
};

struct TCrvPosRazaoColunaFonte
{
    double Condensada = 0.75;
    double Expandida = 2.0;
};

// Barcode settings of the driver (all 0/false after creation).
struct TCrvConfigBarras
{
    bool MostrarCodigo = false;
    int LarguraLinha = 0;
    int Altura = 0;
    int Margem = 0;
};

class TCrvConfigQRCode
{
public:
    int Tipo() const { return m_tipo; }
    int LarguraModulo() const { return m_largura; }
    int ErrorLevel() const { return m_error; }
    void SetTipo(int v) { m_tipo = std::clamp(v, 1, 2); }
    void SetLarguraModulo(int v) { m_largura = std::clamp(v, 1, 16); }
    void SetErrorLevel(int v) { m_error = std::clamp(v, 0, 3); }

private:
    int m_tipo = 2;
    int m_largura = 4;
    int m_error = 0;
};

struct TCrvConfigLogo
{
    bool IgnorarLogo = false;
    quint8 KeyCode1 = 32;
    quint8 KeyCode2 = 32;
    quint8 FatorX = 1;
    quint8 FatorY = 1;
};

struct TCrvConfigGaveta
{
    bool SinalInvertido = false;
    quint8 TempoON = 50;
    quint8 TempoOFF = 200;
};

struct TCrvConfigModoPagina
{
    int Largura = 0;
    int Altura = 0;
    int Esquerda = 0;
    int Topo = 0;
    TCrvPosDirecao Direcao = dirEsquerdaParaDireita;
    quint8 EspacoEntreLinhas = 0;
};

// Base of every printer model; on its own the plain-text model.
class TCrvPosPrinterClass
{
public:
    explicit TCrvPosPrinterClass(TCrvPosPrinter* owner);
    virtual ~TCrvPosPrinterClass();
    TCrvPosPrinterClass(const TCrvPosPrinterClass&) = delete;
    TCrvPosPrinterClass& operator=(const TCrvPosPrinterClass&) = delete;

    TCrvPosComandos Cmd;
    TCrvPosRazaoColunaFonte RazaoColunaFonte;
    QStringList TagsNaoSuportadas;
    QStringList Info;  // name=value lines filled by LerInfo
    QString ModeloStr = QStringLiteral("Texto");
    TCrvPosPrinter* PosPrinter;

    virtual void AntesDecodificar(QByteArray& texto);
    virtual void AdicionarBlocoResposta(const QByteArray& bloco);
    virtual void DepoisDecodificar(QByteArray& texto);
    virtual bool TraduzirTag(const QByteArray& tag, QByteArray& tagTraduzida);
    virtual bool TraduzirTagBloco(const QByteArray& tag, const QByteArray& conteudo, QByteArray& blocoTraduzido);
    virtual QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo);
    virtual QByteArray ComandoQrCode(const QByteArray& codigo);
    virtual QByteArray ComandoEspacoEntreLinhas(quint8 espacos);
    // The page this model prints `pedida` in: the page itself when the model selects it, else a
    // page it selects (or holds fixed) with the Portuguese letters, which the text is converted
    // to. The plain and external models print the page asked for.
    virtual TCrvPosPaginaCodigo PaginaSuportada(TCrvPosPaginaCodigo pedida) const;
    virtual QByteArray ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina);
    virtual QByteArray ComandoGaveta(int numGaveta = 1);
    virtual QByteArray ComandoInicializa();
    virtual QByteArray ComandoPuloLinhas(int linhas);
    virtual QByteArray ComandoFonte(TCrvPosTipoFonte tipo, bool ligar);
    virtual QByteArray ComandoConfiguraModoPagina();
    virtual QByteArray ComandoPosicionaModoPagina(const QPoint& ponto);
    virtual QByteArray ComandoCarregaCheque(bool lerCMC7, int segundosEspera);
    virtual QByteArray ComandoEjetarCheque();
    virtual void Configurar();
    virtual void LerStatus(TCrvPosPrinterStatus& status);
    virtual QStringList LerInfo();
    virtual QByteArray ComandoLerCMC7(int segundosEspera);
    virtual QByteArray LeituraCheque();
    virtual QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura);
    virtual QByteArray ComandoLogo();
    virtual QByteArray ComandoGravarLogoRasterStr(const QByteArray& raster, int largura, int altura);
    virtual QByteArray ComandoApagarLogo();

    QByteArray ComandoImprimirImagemArquivo(const QString& arquivoBMP);
    QByteArray ComandoGravarLogoArquivo(const QString& arquivoBMP);
    QByteArray ComandoImprimirImagemStream(const QByteArray& bmp);
    QByteArray ComandoGravarLogoStream(const QByteArray& bmp);
    // Raster of a BMP file; a blank name gives an empty raster, a missing file raises.
    static void ArquivoImagemToRasterStr(const QString& arquivo, int& largura, int& altura, QByteArray& raster);

protected:
    // Identification helpers: the value trimmed, one leading ':' or '_' removed; empty stores nothing.
    void AdicionarInfo(const QString& nome, const QString& valor);
    void AdicionarInfo(const QString& nome, bool valor);
};

/*
 * Supplies the behaviour printer models share: neutral defaults where a model has no command of
 * its own, and the few commands that can be built from its Cmd strings alone. An empty byte array
 * means there is nothing to send, so callers can concatenate results without testing them.
 * Settings such as line spacing and code page are read from the driver through PosPrinter. Images
 * go through two stages, first to raster bytes with a width and height, then to the model's raster
 * command.
 */
#include "posprinter/CrvPosPrinterClass.h"

#include <QFileInfo>
#include <QImage>

#include "CrvImagem.h"
#include "posprinter/CrvPosPrinter.h"

QString NomeModeloPosPrinter(TCrvPosPrinterModelo modelo)
{
    // Indexed by the enum's numeric value, so the order must match the enum: 0 gives "ppTexto", 13
    // gives "ppExterno". The index is not range-checked, so a new model needs its name at the same
    // position.
    static const char* nomes[] = {"ppTexto", "ppEscPosEpson", "ppEscBematech", "ppEscDaruma", "ppEscVox",
                                  "ppEscDiebold", "ppEscEpsonP2", "ppCustomPos", "ppEscPosStar", "ppEscZJiang",
                                  "ppEscGPrinter", "ppEscDatecs", "ppEscSunmi", "ppExterno"};
    return QString::fromLatin1(nomes[int(modelo)]);
}

QString NomeTipoStatus(TCrvPosTipoStatus s)
{
    // Same rule as the model names: position equals enum value, for example 4 gives
    // "stGavetaAberta".
    static const char* nomes[] = {"stErro", "stApenasEscrita", "stPoucoPapel", "stSemPapel", "stGavetaAberta",
                                  "stImprimindo", "stOffLine", "stTampaAberta", "stErroLeitura", "stSlip",
                                  "stMICR", "stAguardandoSlip", "stTOF", "stBOF"};
    return QString::fromLatin1(nomes[int(s)]);
}

TCrvPosPrinterClass::TCrvPosPrinterClass(TCrvPosPrinter* owner) : PosPrinter(owner) {}

TCrvPosPrinterClass::~TCrvPosPrinterClass() = default;

void TCrvPosPrinterClass::AntesDecodificar(QByteArray&) {}
void TCrvPosPrinterClass::AdicionarBlocoResposta(const QByteArray&) {}
void TCrvPosPrinterClass::DepoisDecodificar(QByteArray&) {}
// False reports the tag as not translated, and the output argument is left untouched.
bool TCrvPosPrinterClass::TraduzirTag(const QByteArray&, QByteArray&) { return false; }
bool TCrvPosPrinterClass::TraduzirTagBloco(const QByteArray&, const QByteArray&, QByteArray&) { return false; }
// Without a barcode command the code itself is returned, so its characters come out as plain text.
QByteArray TCrvPosPrinterClass::ComandoCodBarras(const QByteArray&, const QByteArray& codigo) { return codigo; }
QByteArray TCrvPosPrinterClass::ComandoQrCode(const QByteArray& codigo) { return codigo; }

QByteArray TCrvPosPrinterClass::ComandoEspacoEntreLinhas(quint8 espacos)
{
    if (espacos == 0)
        return Cmd.EspacoEntreLinhasPadrao;
    // Without a prefix, the spacing byte would go out alone and be taken as data.
    if (Cmd.EspacoEntreLinhas.isEmpty())
        return QByteArray();
    return Cmd.EspacoEntreLinhas + char(espacos);
}

// Accepts the requested page unchanged; a model lacking some pages returns a substitute here.
TCrvPosPaginaCodigo TCrvPosPrinterClass::PaginaSuportada(TCrvPosPaginaCodigo pedida) const { return pedida; }
QByteArray TCrvPosPrinterClass::ComandoPaginaCodigo(TCrvPosPaginaCodigo) { return QByteArray(); }
QByteArray TCrvPosPrinterClass::ComandoGaveta(int) { return QByteArray(); }

QByteArray TCrvPosPrinterClass::ComandoInicializa()
{
    // Selects the page in use, not the one requested, so the printer's table matches the one the
    // text is converted to. PosPrinter must be set by now.
    return ComandoEspacoEntreLinhas(PosPrinter->EspacoEntreLinhas) + ComandoPaginaCodigo(PosPrinter->PaginaEmUso());
}

QByteArray TCrvPosPrinterClass::ComandoPuloLinhas(int linhas)
{
    QByteArray r;
    // Each skipped line is a space plus the model's line feed: with "\n", 2 gives " \n \n". Zero
    // or a negative count gives nothing.
    for (int i = 0; i < linhas; ++i)
        r += ' ' + Cmd.PuloDeLinha;
    return r;
}

QByteArray TCrvPosPrinterClass::ComandoFonte(TCrvPosTipoFonte tipo, bool ligar)
{
    switch (tipo) {
    case ftCondensado: return ligar ? Cmd.LigaCondensado : Cmd.DesligaCondensado;
    case ftExpandido: return ligar ? Cmd.LigaExpandido : Cmd.DesligaExpandido;
    case ftNegrito: return ligar ? Cmd.LigaNegrito : Cmd.DesligaNegrito;
    case ftSublinhado: return ligar ? Cmd.LigaSublinhado : Cmd.DesligaSublinhado;
    case ftInvertido: return ligar ? Cmd.LigaInvertido : Cmd.DesligaInvertido;
    case ftItalico: return ligar ? Cmd.LigaItalico : Cmd.DesligaItalico;
    // This pair has no off command: switching font B off selects font A.
    case ftFonteB: return ligar ? Cmd.FonteB : Cmd.FonteA;
    case ftAlturaDupla: return ligar ? Cmd.LigaAlturaDupla : Cmd.DesligaAlturaDupla;
    case ftNormal: break;
    }
    return QByteArray();
}

QByteArray TCrvPosPrinterClass::ComandoConfiguraModoPagina() { return QByteArray(); }
QByteArray TCrvPosPrinterClass::ComandoPosicionaModoPagina(const QPoint&) { return QByteArray(); }
QByteArray TCrvPosPrinterClass::ComandoCarregaCheque(bool, int) { return QByteArray(); }
QByteArray TCrvPosPrinterClass::ComandoEjetarCheque() { return QByteArray(); }
void TCrvPosPrinterClass::Configurar() {}
// Leaves the caller's status exactly as it was passed in.
void TCrvPosPrinterClass::LerStatus(TCrvPosPrinterStatus&) {}
QStringList TCrvPosPrinterClass::LerInfo() { return QStringList(); }
QByteArray TCrvPosPrinterClass::ComandoLerCMC7(int) { return QByteArray(); }
QByteArray TCrvPosPrinterClass::LeituraCheque() { return QByteArray(); }
QByteArray TCrvPosPrinterClass::ComandoImprimirImagemRasterStr(const QByteArray&, int, int) { return QByteArray(); }
QByteArray TCrvPosPrinterClass::ComandoLogo() { return QByteArray(); }
QByteArray TCrvPosPrinterClass::ComandoGravarLogoRasterStr(const QByteArray&, int, int) { return QByteArray(); }
QByteArray TCrvPosPrinterClass::ComandoApagarLogo() { return QByteArray(); }

void TCrvPosPrinterClass::ArquivoImagemToRasterStr(const QString& arquivo, int& largura, int& altura, QByteArray& raster)
{
    // Outputs are cleared before any check, so a blank name returns 0 x 0 with no raster and no
    // error, while a name that isn't an existing file throws.
    largura = altura = 0;
    raster.clear();
    const QString nome = arquivo.trimmed();
    if (nome.isEmpty())
        return;
    if (!QFileInfo(nome).isFile())
        throw EPosPrinterException(QStringLiteral("Arquivo: %1 não encontrado").arg(nome));
    ImagemToRasterStr(QImage(nome), largura, altura, raster, true, 127);
}

QByteArray TCrvPosPrinterClass::ComandoImprimirImagemArquivo(const QString& arquivoBMP)
{
    int w = 0, h = 0;
    QByteArray r;
    ArquivoImagemToRasterStr(arquivoBMP, w, h, r);
    // For a blank name this still runs, with an empty raster and zero sizes, so a model's raster
    // command must accept them.
    return ComandoImprimirImagemRasterStr(r, w, h);
}

QByteArray TCrvPosPrinterClass::ComandoGravarLogoArquivo(const QString& arquivoBMP)
{
    int w = 0, h = 0;
    QByteArray r;
    ArquivoImagemToRasterStr(arquivoBMP, w, h, r);
    return ComandoGravarLogoRasterStr(r, w, h);
}

QByteArray TCrvPosPrinterClass::ComandoImprimirImagemStream(const QByteArray& bmp)
{
    int w = 0, h = 0;
    QByteArray r;
    BMPToRasterStr(bmp, w, h, r);
    return ComandoImprimirImagemRasterStr(r, w, h);
}

QByteArray TCrvPosPrinterClass::ComandoGravarLogoStream(const QByteArray& bmp)
{
    int w = 0, h = 0;
    QByteArray r;
    BMPToRasterStr(bmp, w, h, r);
    return ComandoGravarLogoRasterStr(r, w, h);
}

void TCrvPosPrinterClass::AdicionarInfo(const QString& nome, const QString& valor)
{
    QString v = valor.trimmed();
    // Drops one leading separator: "_ABC" is stored as "ABC", while a lone ":" becomes empty and
    // adds no entry.
    if (v.startsWith(QLatin1Char(':')) || v.startsWith(QLatin1Char('_')))
        v.remove(0, 1);
    if (v.isEmpty())
        return;
    Info << nome + QLatin1Char('=') + v;
}

// Unlike the text overload it adds an entry for either value. Pass text as a QString: a string
// literal converts to bool first and would land here as 1.
void TCrvPosPrinterClass::AdicionarInfo(const QString& nome, bool valor)
{
    Info << nome + QLatin1Char('=') + (valor ? QLatin1Char('1') : QLatin1Char('0'));
}

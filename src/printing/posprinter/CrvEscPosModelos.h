/*
 * Declares the command builders that TCrvPosPrinter calls through its current model object. While
 * a text is decoded, tags become calls to these virtual methods and the returned bytes join the
 * data to send; LerStatus and LerInfo serve the reads instead, filling a status set or returning
 * information lines. A class overrides what its own body declares and inherits the remainder, so a
 * change in a base class reaches the models below it. Each constructor takes the printer object
 * that owns the model.
 */
#pragma once

// The printer models besides Epson: three on the plain base (EpsonP2, Bematech, Daruma), Elgin on
// Bematech, and seven that speak the Epson dialect with changes.

#include "posprinter/CrvEscPosEpson.h"

class TCrvEscEpsonP2 : public TCrvPosPrinterClass
{
public:
    explicit TCrvEscEpsonP2(TCrvPosPrinter* owner);
    // The page returned here, not the one asked for, selects the text conversion table and is then
    // passed to ComandoPaginaCodigo, so the two methods must agree on the pages they cover.
    TCrvPosPaginaCodigo PaginaSuportada(TCrvPosPaginaCodigo pedida) const override;
    QByteArray ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina) override;
};

class TCrvEscBematech : public TCrvPosPrinterClass
{
public:
    explicit TCrvEscBematech(TCrvPosPrinter* owner);
    QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    TCrvPosPaginaCodigo PaginaSuportada(TCrvPosPaginaCodigo pedida) const override;
    QByteArray ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina) override;
    // C++ takes a default argument from the static type of the call, so the default is repeated to
    // keep ComandoGaveta() valid on this type too.
    QByteArray ComandoGaveta(int numGaveta = 1) override;
    // When the result is empty or already contained in the data to send, the printer counts as
    // initialised and nothing is put in front.
    QByteArray ComandoInicializa() override;
    // LerStatusImpressora passes an empty set on each attempt and tries again while stErroLeitura
    // is in it.
    void LerStatus(TCrvPosPrinterStatus& status) override;
    // The capability check searches these lines for "Guilhotina=", "Cheque=" and "Autenticacao="
    // and reads the number that follows; an absent line counts as 0.
    QStringList LerInfo() override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoGravarLogoRasterStr(const QByteArray& raster, int largura, int altura) override;
    QByteArray ComandoApagarLogo() override;

private:
    void ChecarChaveLogo() const;
};

// Barcodes, code pages, initialisation, information lines, images and logos come from
// TCrvEscBematech, so a change to those there alters this model too.
class TCrvEscElgin : public TCrvEscBematech
{
public:
    explicit TCrvEscElgin(TCrvPosPrinter* owner);
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoGaveta(int numGaveta = 1) override;
    void LerStatus(TCrvPosPrinterStatus& status) override;
};

class TCrvEscDaruma : public TCrvPosPrinterClass
{
public:
    explicit TCrvEscDaruma(TCrvPosPrinter* owner);
    QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoGaveta(int numGaveta = 1) override;
    QByteArray ComandoInicializa() override;
    TCrvPosPaginaCodigo PaginaSuportada(TCrvPosPaginaCodigo pedida) const override;
    // TCrvPosPrinter::Ativar calls this with the device already activated and m_ativo already
    // true.
    void Configurar() override;
    void LerStatus(TCrvPosPrinterStatus& status) override;
    QStringList LerInfo() override;
    QByteArray ComandoLogo() override;
    bool Configurado() const { return FConfigurado; }
    // Static, so the bytes can be built without a printer or model object.
    static QByteArray ComandoConfiguracao(bool condensado57);

private:
    bool FConfigurado = false;
};

class TCrvEscDiebold : public TCrvEscPosEpson
{
public:
    explicit TCrvEscDiebold(TCrvPosPrinter* owner);
    QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QStringList LerInfo() override;
    QByteArray ComandoLogo() override;
};

class TCrvEscCustomPos : public TCrvEscPosEpson
{
public:
    explicit TCrvEscCustomPos(TCrvPosPrinter* owner);
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoFonte(TCrvPosTipoFonte tipo, bool ligar) override;
    QByteArray ComandoConfiguraModoPagina() override;
    QStringList LerInfo() override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura) override;
    QByteArray ComandoGravarLogoRasterStr(const QByteArray& raster, int largura, int altura) override;
    QByteArray ComandoApagarLogo() override;
    void ChecarKeyCodes() override;
};

class TCrvEscPosStar : public TCrvEscPosEpson
{
public:
    explicit TCrvEscPosStar(TCrvPosPrinter* owner);
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina) override;
    QByteArray ComandoGaveta(int numGaveta = 1) override;
    void LerStatus(TCrvPosPrinterStatus& status) override;
    QStringList LerInfo() override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura) override;
};

class TCrvEscZJiang : public TCrvEscPosEpson
{
public:
    explicit TCrvEscZJiang(TCrvPosPrinter* owner);
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    void ChecarKeyCodes() override;
};

// Only a constructor is declared, so the command methods are the inherited ones and a difference
// can come only from what the constructor sets.
class TCrvEscGPrinter : public TCrvEscPosEpson
{
public:
    explicit TCrvEscGPrinter(TCrvPosPrinter* owner);
};

class TCrvEscDatecs : public TCrvEscPosEpson
{
public:
    explicit TCrvEscDatecs(TCrvPosPrinter* owner);
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QStringList LerInfo() override;
    void ChecarKeyCodes() override;
};

class TCrvEscSunmi : public TCrvEscPosEpson
{
public:
    explicit TCrvEscSunmi(TCrvPosPrinter* owner);
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina) override;
    QByteArray ComandoFonte(TCrvPosTipoFonte tipo, bool ligar) override;
    QStringList LerInfo() override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoGravarLogoRasterStr(const QByteArray& raster, int largura, int altura) override;
    QByteArray ComandoApagarLogo() override;
};

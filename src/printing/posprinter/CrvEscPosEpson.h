#pragma once

// The Epson ESC/POS model, and the base of the models that speak its dialect with changes.

#include "posprinter/CrvPosPrinterClass.h"

QByteArray LE16(int n);
QByteArray LE32(qint64 n);
// A raster as 24-dot column bands (ESC *), the line spacing set for them and restored after.
QByteArray ComandoImagemColunas(TCrvPosPrinterClass& modelo, const QByteArray& raster, int largura, int altura,
                                bool pulaLinha);
// The key that two key-code characters write as a number ("0","1" -> 1); `padrao` when none.
int NumeroKeyCodes(quint8 kc1, quint8 kc2, int padrao);

class TCrvEscPosEpson : public TCrvPosPrinterClass
{
public:
    explicit TCrvEscPosEpson(TCrvPosPrinter* owner);

    QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoPaginaCodigo(TCrvPosPaginaCodigo pagina) override;
    QByteArray ComandoGaveta(int numGaveta = 1) override;
    QByteArray ComandoFonte(TCrvPosTipoFonte tipo, bool ligar) override;
    QByteArray ComandoConfiguraModoPagina() override;
    QByteArray ComandoPosicionaModoPagina(const QPoint& ponto) override;
    QByteArray ComandoCarregaCheque(bool lerCMC7, int segundosEspera) override;
    QByteArray ComandoEjetarCheque() override;
    void LerStatus(TCrvPosPrinterStatus& status) override;
    QStringList LerInfo() override;
    QByteArray ComandoLerCMC7(int segundosEspera) override;
    QByteArray LeituraCheque() override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoGravarLogoRasterStr(const QByteArray& raster, int largura, int altura) override;
    QByteArray ComandoApagarLogo() override;
    virtual void ChecarKeyCodes();

    // Family routines shared by the models of the dialect.
    static QByteArray ComandoCodBarrasGS(const QByteArray& tag, const QByteArray& codigo, bool mostrarCodigo,
                                         int largura, int altura);
    static QByteArray ComandoCodBarrasGSSemSubtipo(const QByteArray& tag, const QByteArray& codigo,
                                                   bool mostrarCodigo, int largura, int altura);
    QByteArray ComandoImagemColunas(const QByteArray& raster, int largura, int altura, bool pulaLinha);
    static QByteArray ComandoGravarLogoFSq(const QByteArray& raster, int largura, int altura, int chave);
    // ESC ! n for a font state: bit 0 condensed (or font B when asked), 3 bold, 4 double height,
    // 5 expanded, 6 italic (when asked), 7 underline.
    static QByteArray ComandoModoImpressao(const TCrvPosFonte& estado, bool italicoNoBit6, bool fonteBCondensada);
    static int ValorKeyCode(int keyCode);
    static void ValidarKeyCode(int keyCode, const QString& nome);

protected:
    // The cheque station's wait: ESC = 1, ESC f 0 s*10, ESC J 0.
    static QByteArray ComandoEsperaCheque(int segundos);
    bool ModoGrafico() const;
};

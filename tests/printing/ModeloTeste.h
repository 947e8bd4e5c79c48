#pragma once

#include "posprinter/CrvPosPrinter.h"

// A printer model whose commands are readable text, so a test reads the translated output
// as it stands: "[N]" bold on, "[GAVETA 1]" drawer, "[CORTE]" full cut, "[QR:...]" a QR code.
class TModeloTeste : public TCrvPosPrinterClass
{
public:
    explicit TModeloTeste(TCrvPosPrinter* owner = nullptr) : TCrvPosPrinterClass(owner)
    {
        ModeloStr = QStringLiteral("Teste");
        RazaoColunaFonte = {0.75, 2.0};
        Cmd.Zera = "[ZERA]";
        Cmd.EspacoEntreLinhasPadrao = "[ESP]";
        Cmd.EspacoEntreLinhas = "[ESP=";
        Cmd.LigaNegrito = "[N]";
        Cmd.DesligaNegrito = "[/N]";
        Cmd.LigaExpandido = "[E]";
        Cmd.DesligaExpandido = "[/E]";
        Cmd.LigaCondensado = "[C]";
        Cmd.DesligaCondensado = "[/C]";
        Cmd.FonteNormal = "[FN]";
        Cmd.AlinhadoEsquerda = "[AE]";
        Cmd.AlinhadoCentro = "[CE]";
        Cmd.AlinhadoDireita = "[AD]";
        Cmd.CorteTotal = "[CORTE]";
        Cmd.CorteParcial = "[PARCIAL]";
        Cmd.Beep = "[BEEP]";
    }
    QByteArray ComandoGaveta(int n) override { return "[GAVETA " + QByteArray::number(n) + "]"; }
    QByteArray ComandoQrCode(const QByteArray& c) override { return "[QR:" + c + "]"; }
    QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& c) override
    {
        return "[BAR" + tag + c + "]";
    }
    QByteArray ComandoPosicionaModoPagina(const QPoint& p) override
    {
        return "[POS " + QByteArray::number(p.x()) + "," + QByteArray::number(p.y()) + "]";
    }
    // Status: "?S" answered by one byte (bit 0 cover open, 1 paper end, 2 off line, 3 error).
    void LerStatus(TCrvPosPrinterStatus& st) override
    {
        try {
            const QByteArray r = PosPrinter->TxRx("?S", 1);
            const quint8 b = quint8(r.at(0));
            if (b & 1) st.insert(stTampaAberta);
            if (b & 2) st.insert(stSemPapel);
            if (b & 4) st.insert(stOffLine);
            if (b & 8) st.insert(stErro);
        } catch (...) {
            st.insert(stErroLeitura);
        }
    }
    // Identification: "?I" answered by text up to a NUL.
    QStringList LerInfo() override
    {
        Info.clear();
        AdicionarInfo(QStringLiteral("Modelo"), QString::fromLatin1(PosPrinter->TxRx("?I", 0, 0, true)));
        return Info;
    }
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& r, int w, int h) override
    {
        return "[IMG " + QByteArray::number(w) + "x" + QByteArray::number(h) + ":" + r.toHex() + "]";
    }
};

#pragma once

// The receipt-printer driver. A caller sets the model and the port, activates it and prints
// tagged text with Imprimir: the text is converted to the printer's code page, its line breaks
// normalised, its tags translated into the model's commands, the model's initialise command put
// in front of the first send of an activation, the table of the page in use selected on every
// print, and the bytes written to the port. It also sends
// single commands (drawer, feed, cut, images, logos), reads status and identification, and
// computes the column counts and heights receipt layouts need. Everything runs on the caller's
// thread and blocks it.
//
//   TCrvPosPrinter p;
//   p.SetModelo(ppEscPosEpson);
//   p.SetPorta("/dev/ttyUSB0");           // or "TCP:10.0.0.5:9100", "RAW:queue", a file
//   p.Ativar();
//   p.Imprimir("</zera><n>Total</n></corte_total>");
//   p.Desativar();
//
// Data from registers, documents or users enters tagged text through TagsComoTexto, which blanks
// its control bytes and makes its "<" inert; the code-page tables never turn a printable byte
// into a control byte.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "CrvDevice.h"
#include "Currency.h"
#include "posprinter/CrvPosPrinterClass.h"
#include "posprinter/CrvTagProcessor.h"

class TCrvPosCheques;

enum TCrvPosOperacaoCheque { agcCancelado, agcConcluido, agcSleep, agcImpressao, agcLerCMC7 };

// The driver's line buffer: every change lets the driver flush it (LinhasBuffer).
class TCrvPosBuffer
{
public:
    explicit TCrvPosBuffer(std::function<void()> aoMudar) : m_aoMudar(std::move(aoMudar)) {}
    void Add(const QByteArray& linha) { m_linhas << linha; m_aoMudar(); }
    void Insert(int i, const QByteArray& linha) { m_linhas.insert(i, linha); m_aoMudar(); }
    void Clear() { if (!m_linhas.isEmpty()) { m_linhas.clear(); m_aoMudar(); } }
    int Count() const { return int(m_linhas.size()); }
    const QList<QByteArray>& Linhas() const { return m_linhas; }

private:
    QList<QByteArray> m_linhas;
    std::function<void()> m_aoMudar;
};

class TCrvPosPrinter
{
public:
    TCrvPosPrinter();
    ~TCrvPosPrinter();
    TCrvPosPrinter(const TCrvPosPrinter&) = delete;
    TCrvPosPrinter& operator=(const TCrvPosPrinter&) = delete;

    // ---- settings
    TCrvPosPrinterModelo Modelo() const { return m_modelo; }
    void SetModelo(TCrvPosPrinterModelo modelo);
    QString Porta() const { return m_device.Porta(); }
    void SetPorta(const QString& porta);
    TCrvDevice& Device() { return m_device; }

    TCrvPosPaginaCodigo PaginaDeCodigo = pc850;
    int ColunasFonteNormal = 48;
    quint8 EspacoEntreLinhas = 0;
    TCrvConfigBarras ConfigBarras;
    TCrvConfigQRCode ConfigQRCode;
    TCrvConfigLogo ConfigLogo;
    TCrvConfigGaveta ConfigGaveta;
    TCrvConfigModoPagina ConfigModoPagina;
    int LinhasEntreCupons = 21;
    bool CortaPapel = true;
    TCrvPosTipoCorte TipoCorte = ctTotal;
    bool TraduzirTags() const { return m_tags.TraduzirTags; }
    void SetTraduzirTags(bool v) { m_tags.TraduzirTags = v; }
    bool IgnorarTags() const { return m_tags.IgnorarTags; }
    void SetIgnorarTags(bool v) { m_tags.IgnorarTags = v; }
    int LinhasBuffer = 0;
    bool ControlePorta = false;
    bool VerificarImpressora = false;
    QString ArqLOG;

    // (line, handled): handled suppresses the log file.
    std::function<void(const QByteArray& linha, bool& tratado)> OnGravarLog;
    // (bytes, handled): handled means the handler delivered the bytes, the port is not written.
    std::function<void(const QByteArray& dados, bool& tratado)> OnEnviarStringDevice;
    // (status, operation, cancel) while waiting for a cheque.
    std::function<void(const TCrvPosPrinterStatus& status, TCrvPosOperacaoCheque operacao, bool& cancelar)> OnAguardarCheque;
    // The pauses after drawer and cut (500 ms) and inside TxRx (10 ms); tests replace it.
    std::function<void(int ms)> Esperar;

    // ---- run time
    bool Ativo() const { return m_ativo; }
    void SetAtivo(bool v) { v ? Ativar() : Desativar(); }
    TCrvPosPrinterClass* PosPrinter() const { return m_modeloObj; }
    TCrvPosPrinterClass* ModeloExterno() const { return m_externo; }
    // The caller keeps ownership of an external model.
    void SetModeloExterno(TCrvPosPrinterClass* modelo);
    TCrvTagProcessor& TagProcessor() { return m_tags; }
    const QStringList& TagsNaoSuportadas() const { return m_modeloObj->TagsNaoSuportadas; }
    TCrvPosBuffer& Buffer() { return m_buffer; }
    int Colunas() const;
    int ColunasFonteCondensada() const;
    int ColunasFonteExpandida() const;
    TCrvPosFonte FonteStatus = {ftNormal};
    TCrvPosAlinhamento Alinhamento = alEsquerda;
    bool ModoPagina = false;
    bool Inicializada = false;
    int TemGuilhotina();
    int TemCheque();
    int TemAutenticacao();
    int TemMICR();
    // Capability values as read (-2 not yet read); tests and models may set them.
    void DefinirCapacidades(int guilhotina, int cheque, int autenticacao, int micr);

    // ---- operations
    void Ativar();
    void Desativar();
    void Imprimir(const QByteArray& texto = QByteArray(), bool pulaLinha = false, bool decodificarTags = true,
                  bool codificarPagina = true, int copias = 1);
    void ImprimirLinha(const QByteArray& texto) { Imprimir(texto, true, true, true, 1); }
    void ImprimirCmd(const QByteArray& comando);
    void Zerar();
    void Inicializar();
    void Reset();
    void PularLinhas(int numLinhas = 0);
    void CortarPapel(bool parcial = false);
    void AbrirGaveta(int numGaveta = 1);
    void ImprimirTags();
    void RetornarTags(QStringList& lista, bool incluiAjuda = true) const { m_tags.RetornarTags(lista, incluiAjuda); }
    TCrvPosPrinterStatus LerStatusImpressora(int tentativas = 1);
    QString LerInfoImpressora();
    QByteArray TxRx(const QByteArray& cmd, int bytesToRead = 1, int timeOutMs = 0, bool waitForTerminator = false);
    void ImprimirImagemStream(const QByteArray& bmp);
    void ImprimirImagemArquivo(const QString& arquivoBMP);
    void ImprimirImagemRasterStr(const QByteArray& raster, int largura, int altura);
    void ImprimirLogo(int kc1 = -1, int kc2 = -1, int fatorX = -1, int fatorY = -1);
    void GravarLogoStream(const QByteArray& bmp, int kc1 = -1, int kc2 = -1);
    void GravarLogoArquivo(const QString& arquivoBMP, int kc1 = -1, int kc2 = -1);
    void ApagarLogo(int kc1 = -1, int kc2 = -1);
    bool ValidaLogoBmp(const QString& pathLogo) const;
    int CalcularAlturaTexto(int linhas) const;
    int CalcularLinhasAltura(int altura) const;
    int CalcularAlturaQRCodeAlfaNumM(const QByteArray& dados) const;
    QByteArray ConfigurarRegiaoModoPagina(int esquerda, int topo, int altura, int largura, int direcao) const;
    QByteArray AjustarCodBarras(const QByteArray& codigo, const QByteArray& tag) const;
    bool PodeLerDaPorta() const;
    void GravarLog(const QByteArray& linha, bool traduz = false, bool adicionaTempo = true);
    bool LogAtivo() const { return OnGravarLog || !ArqLOG.isEmpty(); }

    // The page the printer prints in: PaginaDeCodigo, or the page the model turns it into.
    TCrvPosPaginaCodigo PaginaEmUso() const;
    // Text conversion to the page in use (from Windows-1252 bytes).
    QByteArray ConverterPaginaCodigo(const QByteArray& texto) const;

    // ---- cheques (printers with a cheque station; see CrvPosCheques.h for the layouts)
    TCrvPosCheques& PosCheques();
    void ImprimirCheque(int codBanco, Currency valor, const QDate& dataEmissao, const QString& favorecido,
                        const QString& cidade, const QString& complemento, bool lerCMC7 = false, int segundosEspera = 0);
    void ImprimirTextoCheque(int x, int y, const QString& texto, bool aguardaCheque = false, int segundosEspera = 0);
    void EjetarCheque();
    void LerCMC7(bool aguardaCheque = false, int segundosEspera = 0);
    QByteArray LeituraCheque();
    // Longest wait for a cheque when the caller gives none (seconds).
    static constexpr int EsperaChequePadrao = 60;

    // Bytes with their control characters written as names ("[ESC]E[SOH]").
    static QByteArray BytesLegiveis(const QByteArray& dados);

private:
    void ProcessarTag(const QByteArray& tag, QByteArray& traduzida);
    void ProcessarTagBloco(const QByteArray& tag, const QByteArray& conteudo, QByteArray& traduzido);
    void AtualizarEstadoFonte(const QByteArray& tag);
    QByteArray ComandoBmp(const QByteArray& conteudo);
    void CriarTags();
    void TrocarModeloObj(TCrvPosPrinterClass* novo);
    void ConfigurarHookUSB();
    // `inicializar` false: the bytes go alone, the printer's state (font, table) left as found.
    void EnviarStringDevice(QByteArray dados, bool inicializar = true);
    void AbrirPorta();
    void FecharPorta();
    void EsvaziarBuffer();
    void LerCapacidades();
    void RestaurarAposLeitura(bool eraAtivo);
    bool AguardarCheque(TCrvPosOperacaoCheque operacao, int segundosEspera);
    QByteArray IniciarModoPaginaCheque();
    QByteArray ComandoTextoCheque(const QString& texto, const QPoint& pos, const QPoint& dimensao);
    void Pausa(int ms);

    TCrvDevice m_device;
    TCrvPosPrinterModelo m_modelo = ppTexto;
    TCrvPosPrinterClass* m_modeloObj = nullptr;
    TCrvPosPrinterClass* m_externo = nullptr;
    std::function<void(const QByteArray&, bool&)> m_enviarPadrao;
    TCrvTagProcessor m_tags;
    TCrvPosBuffer m_buffer;
    bool m_ativo = false;
    bool m_imprimindoBuffer = false;
    bool m_cancelarEsperaCheque = false;
    std::unique_ptr<TCrvPosCheques> m_cheques;
    int m_temGuilhotina = -2, m_temCheque = -2, m_temAutenticacao = -2, m_temMICR = -2;
};

// Switches the printer off when the scope ends, however it ends; a failure to switch off is
// dropped so the caller's own outcome is what counts.
class TDesativarPosPrinter
{
public:
    explicit TDesativarPosPrinter(TCrvPosPrinter& impressora) : m_impressora(impressora) {}
    ~TDesativarPosPrinter();
    TDesativarPosPrinter(const TDesativarPosPrinter&) = delete;
    TDesativarPosPrinter& operator=(const TDesativarPosPrinter&) = delete;

private:
    TCrvPosPrinter& m_impressora;
};

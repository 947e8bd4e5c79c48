#pragma once

// The NF-e/NFC-e fiscal component: NF-e settings, the layout's namespace and the look-ups of
// services and schemas by layout; it owns the document list, the event batch, the correction
// letters and the number-voiding message, and links a DANFE report and a mail component.
// It also builds the NFC-e QR-code text, the consultation address and the contingency key.

#include "component/CrvDFe.h"
#include "messages/pcnEventoNFe.h"
#include "messages/pcnMensagensNFe.h"
#include "pcnProcNFe.h"  // NAME_SPACE_NFE

#include <memory>

class TNFe;
class TNotasFiscais;
class TCrvDFeDANFeReport;
class TWebServices;

// The correction letters waiting to be sent.
class TCartaCorrecao
{
public:
    TEventoNFe& CCe() { return m_cce; }

private:
    TEventoNFe m_cce;
};

class TCrvNFe : public TCrvDFe
{
public:
    TCrvNFe();
    ~TCrvNFe() override;

    TConfiguracoesNFe& Configuracoes() { return static_cast<TConfiguracoesNFe&>(*m_configuracoes); }
    const TConfiguracoesNFe& Configuracoes() const { return static_cast<const TConfiguracoesNFe&>(*m_configuracoes); }

    TNotasFiscais& NotasFiscais() { return *m_notasFiscais; }
    TEventoNFe& EventoNFe() { return *m_eventoNFe; }
    TCartaCorrecao& CartaCorrecao() { return *m_cartaCorrecao; }
    TinutNFe& InutNFe() { return *m_inutNFe; }
    TWebServices& WebServices() { return *m_webServices; }

    // The linked report (not owned); linking sets the report's CrvNFe back to this component
    // and unlinks the previous one. A report going away unlinks itself.
    TCrvDFeDANFeReport* DANFE() const { return m_danfe; }
    void SetDANFE(TCrvDFeDANFeReport* report);

    QString GetNomeModeloDFe() override;
    QString GetNameSpaceURI() override { return QString::fromLatin1(NAME_SPACE_NFE); }
    QString ObterNomeSchemaServico(const QString& NomeServico) override;

    using TCrvDFe::LerServicoDeParams;
    using TCrvDFe::LerVersaoDeParams;
    // The service of a layout in the settings' state (or its contingency authorizer), environment
    // and layout version.
    void LerServicoDeParams(TLayOut LayOutServico, double& Versao, QString& URL, QString& Servico,
                            QString& SoapAction);
    QString LerVersaoDeParams(TLayOut LayOutServico);
    QString GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
    QString GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico);

    // What the component is doing; OnStatusChange fires only on a change.
    TStatusCrvNFe Status() const { return m_status; }
    void SetStatus(TStatusCrvNFe valor);

    static bool CstatConfirmada(int AValue) { return AValue == 100 || AValue == 150; }
    static bool CstatProcessado(int AValue) { return AValue == 100 || AValue == 150; }
    static bool CstatCancelada(int AValue) { return AValue == 101 || AValue == 135 || AValue == 151 || AValue == 155; }
    // Whether a document of this layout, model and state goes to the authorization service.
    static bool EhAutorizacao(TpcnVersaoDF AVersao, TpcnModeloDF AModelo, int AUFCodigo);

    // ---- NFC-e QR code, consultation address, contingency key
    // Below layout 4.00 version 0; from 4.00 at least version 1.
    static TpcnVersaoQrCode AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode, TpcnVersaoDF AVersaoXML);
    // The QR-code text of a signed NFC-e. Versions 1 and 2 need the CSC of the settings.
    QString GetURLQRCode(const TNFe& FNFe);
    // The same from parts (version 1 below 2, else the version-2 form with the version number).
    QString GetURLQRCode(int CUF, TpcnTipoAmbiente TipoAmbiente, const QString& AChaveNFe,
                         const QString& Destinatario, const TDataHoraFuso& DataHoraEmissao, Currency ValorTotalNF,
                         Currency ValorTotalICMS, const QString& DigestValue, double Versao);
    QString GetURLConsultaNFCe(int CUF, TpcnTipoAmbiente TipoAmbiente, double Versao);
    // The 36 digits printed on a contingency DANFE.
    static QString GerarChaveContingencia(const TNFe& FNFe);
    static TSchemaNFe IdentificaSchema(const QString& AXML);

    // ---- operations on the authority (each failure through GerarException)
    // Signs, validates and sends the listed documents as one batch; prints the confirmed ones
    // when asked and a report is linked.
    bool Enviar(const QString& ALote, bool Imprimir = true, bool Sincrono = false, bool Zipado = false);
    bool Enviar(qint64 ALote, bool Imprimir = true, bool Sincrono = false, bool Zipado = false);
    // The same for documents the caller has just signed and validated (or read signed from their
    // file): sent as they stand, without signing them again.
    bool EnviarAssinadas(const QString& ALote, bool Imprimir = true, bool Sincrono = false, bool Zipado = false);
    // The key's document (the list emptied first) or, without a key, every listed document.
    bool Consultar(const QString& AChave = QString(), bool AExtrairEventos = false);
    bool EnviarEvento(qint64 idLote);
    bool Cancelamento(const QString& AJustificativa, qint64 ALote = 0);
    bool EnviarCartaCorrecao(qint64 idLote);
    bool Inutilizar(const QString& ACNPJ, const QString& AJustificativa, int AAno, int ASerie, int ANumInicial,
                    int ANumFinal);
    bool DistribuicaoDFe(int AcUFAutor, const QString& ACNPJCPF, const QString& AultNSU, const QString& ANSU,
                         const QString& AchNFe = QString());
    bool DistribuicaoDFePorUltNSU(int AcUFAutor, const QString& ACNPJCPF, const QString& AultNSU);
    bool DistribuicaoDFePorNSU(int AcUFAutor, const QString& ACNPJCPF, const QString& ANSU);
    bool DistribuicaoDFePorChaveNFe(int AcUFAutor, const QString& ACNPJCPF, const QString& AchNFe);
    bool AdministrarCSC(const QString& ARaizCNPJ, TpcnIndOperacao AIndOP, int AIdCSC, const QString& ACodigoCSC);

    // ---- prints without a document (the report prints the component's events or voiding)
    void ImprimirEvento();
    void ImprimirEventoPDF();
    void ImprimirInutilizacao();
    void ImprimirInutilizacaoPDF();
    // The event batch's request XML (generated when empty).
    bool GravarStream(QIODevice& AStream);

    // Status stNFeEmail while sending, stIdle afterwards even on failure.
    void EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList& sMensagem,
                     const QStringList& sCC = {}, const QStringList& Anexos = {}, QIODevice* StreamNFe = nullptr,
                     const QString& NomeArq = QString(), const QStringList& sReplyTo = {},
                     const QStringList& sBCC = {}) override;
    void EnviarEmailEvento(const QString& sPara, const QString& sAssunto, const QStringList& sMensagem,
                           const QStringList& sCC = {}, const QStringList& Anexos = {},
                           const QStringList& sReplyTo = {});

private:
    bool EnviarLote(const QString& ALote, bool Imprimir, bool Sincrono, bool Zipado, bool assinar);
    // The linked report, or GerarException "Componente DANFE não associado.".
    TCrvDFeDANFeReport& ReportLigado();
    QString MontarQRCode(int cUF, TpcnTipoAmbiente tpAmb, const QString& chave, const QString& cDest,
                         const QString& tpIdDest, const TDataHoraFuso& dEmi, Currency vNF, Currency vICMS,
                         const QString& digVal, int forma, int numero);

    TStatusCrvNFe m_status = stIdle;
    TCrvDFeDANFeReport* m_danfe = nullptr;
    std::unique_ptr<TNotasFiscais> m_notasFiscais;
    std::unique_ptr<TCartaCorrecao> m_cartaCorrecao;
    std::unique_ptr<TEventoNFe> m_eventoNFe;
    std::unique_ptr<TinutNFe> m_inutNFe;
    std::unique_ptr<TWebServices> m_webServices;  // last: its services hold the members above
};

#pragma once

// Base of the fiscal component: owns the settings tree and the security front, answers which
// address, namespace and action serve a SEFAZ service (from the web-service address table),
// where the schema of a message lies, and how files are saved, log lines offered and errors
// raised.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "component/CrvIniMemoria.h"
#include "security/CrvDFeSSL.h"
#include "settings/CrvDFeConfiguracao.h"

class TCrvMail;

class TCrvDFe
{
public:
    using TCrvGravarLog = std::function<void(const QString& ALogLine, bool& Tratado)>;
    // Replaces the HTTPS send when set.
    using TCrvDFeOnTransmit = std::function<void(const QByteArray& Dados, const QString& URL, const QString& SoapAction,
                                                 const QString& MimeType, QByteArray& Resposta, int& HTTPResultCode,
                                                 int& InternalErrorCode)>;
    using TCrvDFeOnTransmitError =
        std::function<void(int HttpError, int InternalError, const QString& URL, const QByteArray& DadosEnviados,
                           const QString& SoapAction, bool& Retentar, bool& Tratado)>;
    using TFabricaConfiguracoes = std::function<std::unique_ptr<TConfiguracoes>(TCrvDFe*)>;

    TCrvDFe();
    virtual ~TCrvDFe();
    TCrvDFe(const TCrvDFe&) = delete;
    TCrvDFe& operator=(const TCrvDFe&) = delete;

    TConfiguracoes& Configuracoes() { return *m_configuracoes; }
    TDFeSSL& SSL() { return *m_ssl; }
    TDFeSSL* SSLPtr() const { return m_ssl.get(); }

    TCrvGravarLog OnGerarLog;
    TCrvDFeOnTransmit OnTransmit;
    TCrvDFeOnTransmitError OnTransmitError;
    std::function<void()> OnStatusChange;
    TDFeSSL::TAntesDeAssinar OnAntesDeAssinar() const { return m_ssl->AntesDeAssinar; }
    void SetOnAntesDeAssinar(TDFeSSL::TAntesDeAssinar evento) { m_ssl->AntesDeAssinar = std::move(evento); }

    // Not owned; the caller clears it before freeing the mail component.
    TCrvMail* MAIL() const { return m_mail; }
    void SetMAIL(TCrvMail* mail) { m_mail = mail; }

    // Saves UTF-8 content; `aPath` empty: the folder of the name, else the save folder.
    bool Gravar(const QString& NomeArquivo, const QByteArray& ConteudoXML, const QString& aPath = QString(),
                bool ConteudoEhUTF8 = true);
    virtual void EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList& sMensagem,
                             const QStringList& sCC = {}, const QStringList& Anexos = {},
                             QIODevice* StreamNFe = nullptr, const QString& NomeArq = QString(),
                             const QStringList& sReplyTo = {}, const QStringList& sBCC = {});
    void FazerLog(const QString& Msg, bool& Tratado);
    // Offers "ERRO: " + the text to the log; raises ECrvDFeException unless the log handled it.
    void GerarException(const QString& Msg, const std::exception* E = nullptr);

    // ---- address table
    void CarregarParamsIni(bool SomenteSeNaoCarregado = true);
    void LerServicoDeParams(const QString& ModeloDFe, const QString& UF, TpcnTipoAmbiente TipoAmbiente,
                            const QString& NomeServico, double& Versao, QString& URL, QString& Servico,
                            QString& SoapAction);
    void LerServicoDeParams(const QString& ModeloDFe, const QString& UF, TpcnTipoAmbiente TipoAmbiente,
                            const QString& NomeServico, double& Versao, QString& URL);
    virtual double LerVersaoDeParams(const QString& ModeloDFe, const QString& UF, TpcnTipoAmbiente TipoAmbiente,
                                     const QString& NomeServico, double VersaoBase);
    virtual QString LerURLDeParams(const QString& ModeloDFe, const QString& UF, TpcnTipoAmbiente TipoAmbiente,
                                   const QString& NomeServico, double VersaoBase);
    void LerServicoChaveDeParams(const QString& NomeSessao, const QString& NomeServico, double& Versao, QString& URL);
    void LerDeParams(const QString& NomeSessao, const QString& NomeServico, double& Versao, QString& Servico);
    const TIniMemoria& IniParams() const { return m_iniParams; }

    // ---- schema files
    virtual QString ObterNomeSchemaServico(const QString&) { return QString(); }
    virtual QString ExtrairVersaoDoNomeSchema(const QString& NomeArquivo) const;
    virtual QString FormatarVersaoSchema(double Versao) const;
    virtual double ConverterVersaoSchema(const QString& VersaoTexto) const;
    // Path of the newest schema file not above `Versao` (which takes its version); empty when none.
    virtual QString LocalizarArquivoSchema(const QString& NomeSchema, double& Versao);

    virtual QString GetNomeModeloDFe() { return QString(); }
    virtual QString GetNameSpaceURI() { return QString(); }

protected:
    explicit TCrvDFe(const TFabricaConfiguracoes& criarConfiguracoes);
    std::unique_ptr<TConfiguracoes> m_configuracoes;

private:
    void Iniciar(const TFabricaConfiguracoes& criarConfiguracoes);

    TCrvMail* m_mail = nullptr;
    std::unique_ptr<TDFeSSL> m_ssl;
    QStringList m_listaDeSchemas;
    QString m_pathSchemas;
    TIniMemoria m_iniParams;
    bool m_iniParamsCarregado = false;
};

// Version number of the layout written "0.00" with a point.
QString FormatarVersaoDFe(double versao);
// The text with the UTF-8 declaration in front: unchanged when its start declares UTF-8, else
// any other declaration goes and the UTF-8 one takes its place.
QByteArray ComDeclaracaoUTF8(const QByteArray& conteudo);
// Empties the stream (opening it when closed) and writes `dados`, leaving it at its start.
void SubstituirConteudo(QIODevice& stream, const QByteArray& dados);

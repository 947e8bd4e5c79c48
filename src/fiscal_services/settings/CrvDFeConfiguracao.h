/*
 * Holds the settings as a tree: a TConfiguracoes root owns five sections through base-class
 * pointers, and each section keeps a raw pointer back to the root. Through that pointer a section
 * can ask the root's SSL() for the security front, which may be null. The root builds its sections
 * with virtual factories, so the NFe variant can put its own types in the same slots and return
 * them through narrowed accessors. Values behind setters can have work attached to a change;
 * public fields are plain storage. The root and every section offer Assign, GravarIni and LerIni,
 * which the NFe sections override for their added fields.
 */
#pragma once

// Settings tree of the fiscal component: general choices, web-service settings, certificate
// source, folders and the technical-responsible code. Values that the security front needs are
// pushed into it as they are set.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "CrvTimeZone.h"
#include "pcnConversao.h"
#include "security/CrvDFeSSL.h"

class TIniFile;
class TCrvDFe;
// Still an incomplete type while the section classes are being defined, so their inline bodies can
// store m_conf but not dereference it. Code that calls into the tree has to come after the full
// definition of TConfiguracoes.
class TConfiguracoes;

// Presets of the three security back-ends.
enum TSSLLib : uint8_t { libNone, libOpenSSL, libCapicom, libCapicomDelphiSoap, libWinCrypt, libCustom };

// Both the starting value of m_formatoAlerta and the fallback of FormatoAlerta(), so this text
// must itself keep its placeholders. Being an inline variable, it is one object shared by all
// sources that include the header.
inline const QString FORMATO_ALERTA_PADRAO = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");

// ---- General ---------------------------------------------------------------------------------

class TGeralConf
{
public:
    explicit TGeralConf(TConfiguracoes* conf) : m_conf(conf) {}
    // Virtual because the root holds sections by base pointer. Without it, destroying a
    // TGeralConfNFe through unique_ptr<TGeralConf> would be undefined behaviour. The other section
    // bases need theirs for the same reason if they are derived from.
    virtual ~TGeralConf() = default;
    virtual void Assign(const TGeralConf& de);
    virtual void GravarIni(TIniFile& ini) const;
    virtual void LerIni(const TIniFile& ini);

    TSSLLib SSLLib() const { return m_sslLib; }
    void SetSSLLib(TSSLLib valor);
    TSSLCryptLib SSLCryptLib() const { return m_cryptLib; }
    void SetSSLCryptLib(TSSLCryptLib valor);
    TSSLHttpLib SSLHttpLib() const { return m_httpLib; }
    void SetSSLHttpLib(TSSLHttpLib valor);
    TSSLXmlSignLib SSLXmlSignLib() const { return m_xmlSignLib; }
    void SetSSLXmlSignLib(TSSLXmlSignLib valor);

    // A public field, so assigning it runs no code and nobody is told of the change. A reader
    // picks up the new value the next time it looks.
    TpcnTipoEmissao FormaEmissao = teNormal;
    // Goes through the enum's text form, not its ordinal, so reordering the enum does not change
    // the code as long as the text stays. QString::toInt gives 0 when the text is not a number.
    int FormaEmissaoCodigo() const { return TipoEmissaoToStr(FormaEmissao).toInt(); }
    bool Salvar = true;
    bool ExibirErroSchema = true;
    // The default format when the stored text holds none of the placeholders.
    QString FormatoAlerta() const;
    // Stores the text as given. The check for placeholders happens on reading, so a text without
    // any is accepted here but FormatoAlerta() answers with the default.
    void SetFormatoAlerta(const QString& valor) { m_formatoAlerta = valor; }
    bool RetirarAcentos = true;
    bool RetirarEspacos = true;
    bool IdentarXML = false;
    bool ValidarDigest = true;

protected:
    TConfiguracoes* m_conf;

private:
    void RecalcularPreset();

    // The preset and the three back-end choices are stored separately, and the defaults agree: no
    // preset, no back-end. Code that changes one of these fields directly must keep the others
    // consistent with it.
    TSSLLib m_sslLib = libNone;
    TSSLCryptLib m_cryptLib = cryNone;
    TSSLHttpLib m_httpLib = httpNone;
    TSSLXmlSignLib m_xmlSignLib = xsNone;
    QString m_formatoAlerta = FORMATO_ALERTA_PADRAO;
    bool m_recalcular = true;
};

// Adds the NFe-only choices to the general section. Assign still takes the base type, so an
// override must find out whether the source really is a TGeralConfNFe before it can read the
// fields added here.
class TGeralConfNFe : public TGeralConf
{
public:
    using TGeralConf::TGeralConf;
    void Assign(const TGeralConf& de) override;
    void GravarIni(TIniFile& ini) const override;
    void LerIni(const TIniFile& ini) override;

    TpcnModeloDF ModeloDF() const { return m_modeloDF; }
    void SetModeloDF(TpcnModeloDF valor);
    // Returns the stored number and does not compute it from the enum, so it is only as current as
    // the last write to m_modeloDFCodigo.
    int ModeloDFCodigo() const { return m_modeloDFCodigo; }
    TpcnVersaoDF VersaoDF = ve400;
    bool AtualizarXMLCancelado = false;
    const QString& IdCSC() const { return m_idCSC; }
    void SetIdCSC(const QString& valor);
    const QString& CSC() const { return m_csc; }
    void SetCSC(const QString& valor);
    TpcnVersaoQrCode VersaoQRCode = veqr200;
    bool CamposFatObrigatorios = true;
    TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;
    TForcarGeracaoTag ForcarGerarTagRejeicao906 = fgtNunca;

private:
    // These two describe the same model and start as a matching pair, moNFe with 55. Changing one
    // without the other would make ModeloDF() and ModeloDFCodigo() disagree.
    TpcnModeloDF m_modeloDF = moNFe;
    int m_modeloDFCodigo = 55;
    QString m_idCSC;
    QString m_csc;
};

// ---- Web services ------------------------------------------------------------------------------

class TWebServicesConf
{
public:
    explicit TWebServicesConf(TConfiguracoes* conf) : m_conf(conf) {}
    virtual ~TWebServicesConf() = default;
    // The two sources are separate virtual methods returning raw bytes, so a derived class can
    // replace one of them without rewriting LerParams.
    virtual QByteArray LerParamsDeArquivo();
    virtual QByteArray LerParamsDeResource();
    virtual void Assign(const TWebServicesConf& de);
    virtual void GravarIni(TIniFile& ini) const;
    virtual void LerIni(const TIniFile& ini);
    // Fills Params with the address table: the file beside the program, else the built-in one.
    virtual void LerParams();

    QString ResourceName = QStringLiteral("CrvServicos");

    TSSLType SSLType() const { return m_sslType; }
    void SetSSLType(TSSLType valor);
    int TimeOut() const { return m_timeOut; }
    void SetTimeOut(int valor);
    int TimeOutConexao() const { return m_timeOutConexao; }
    void SetTimeOutConexao(int valor); // TDFeSSL::TimeOutConexao
    bool TimeOutPorThread() const { return m_timeOutPorThread; }
    void SetTimeOutPorThread(bool valor);
    TTimeZoneConf TimeZoneConf;
    bool Visualizar = false;
    // Returns a reference to the live field, as the other text getters here do. A caller that
    // needs the old value after calling the setter must take a copy first.
    const QString& UF() const { return m_uf; }
    void SetUF(const QString& valor);
    int UFCodigo() const { return m_ufCodigo; }
    TpcnTipoAmbiente Ambiente = taHomologacao;
    // Only taProducao gives 1; any other value gives 2. The default, taHomologacao, therefore
    // reads as 2.
    int AmbienteCodigo() const { return Ambiente == taProducao ? 1 : 2; }
    const QString& ProxyHost() const { return m_proxyHost; }
    void SetProxyHost(const QString& valor);
    const QString& ProxyPort() const { return m_proxyPort; }
    void SetProxyPort(const QString& valor);
    const QString& ProxyUser() const { return m_proxyUser; }
    void SetProxyUser(const QString& valor);
    const QString& ProxyPass() const { return m_proxyPass; }
    void SetProxyPass(const QString& valor);
    uint32_t AguardarConsultaRet = 0;
    int Tentativas() const { return m_tentativas; }
    // Zero and negative counts fall back to 5, the field's initial value, and are not raised to
    // the nearest valid count: 0 and -3 both become 5, while 1 stays 1.
    void SetTentativas(int valor) { m_tentativas = valor <= 0 ? 5 : valor; }
    uint32_t IntervaloTentativas() const { return m_intervalo; }
    // Raises short intervals to a floor of 1000: 0 and 999 become 1000, and 1500 is kept. Together
    // with the initial value of 1000, this keeps the field from falling below the floor.
    void SetIntervaloTentativas(uint32_t valor) { m_intervalo = valor < 1000 ? 1000 : valor; }
    bool AjustaAguardaConsultaRet = false;
    bool Salvar = false;
    QStringList Params;
    QString QuebradeLinha = QStringLiteral("|");

protected:
    TConfiguracoes* m_conf;

private:
    TSSLType m_sslType = LT_TLSv1_2;
    int m_timeOut = 5000;
    int m_timeOutConexao = 0;
    bool m_timeOutPorThread = false;
    // The state and its numeric code are separate fields that start as a pair, SP with 35.
    // UFCodigo() does no lookup, so whatever changes m_uf must also update m_ufCodigo.
    QString m_uf = QStringLiteral("SP");
    int m_ufCodigo = 35;
    QString m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPass;
    int m_tentativas = 5;
    uint32_t m_intervalo = 1000;
};

// ---- Certificate ---------------------------------------------------------------------------------

class TCertificadosConf
{
public:
    explicit TCertificadosConf(TConfiguracoes* conf) : m_conf(conf) {}
    virtual ~TCertificadosConf() = default;
    virtual void Assign(const TCertificadosConf& de);
    virtual void GravarIni(TIniFile& ini) const;
    virtual void LerIni(const TIniFile& ini);

    const QString& URLPFX() const { return m_urlPFX; }
    void SetURLPFX(const QString& valor);
    const QString& ArquivoPFX() const { return m_arquivoPFX; }
    void SetArquivoPFX(const QString& valor);
    const QByteArray& DadosPFX() const { return m_dadosPFX; }
    void SetDadosPFX(const QByteArray& valor);
    const QString& NumeroSerie() const { return m_numeroSerie; }
    void SetNumeroSerie(const QString& valor);
    // The company's certificate as its settings hold it. There is no certificate store here: a
    // PFX file wins over a store serial, which is kept only without a file (and cannot be loaded).
    void DefinirPFXOuSerie(const QString& arquivoPFX, const QString& numeroSerie);
    // Rebuilds the password on each call by running the scrambling function over the stored bytes
    // with the stored key. It returns by value because the plain text is not held in a field.
    QByteArray Senha() const { return EmbaralharSenhaDFe(m_senha, m_chaveSenha); }
    void SetSenha(const QByteArray& valor);
    bool VerificarValidade = true;

protected:
    TConfiguracoes* m_conf;

private:
    QString m_urlPFX, m_arquivoPFX, m_numeroSerie;
    QByteArray m_dadosPFX;
    QByteArray m_senha;       // scrambled
    // Belongs to the bytes now in m_senha. Replacing one without the other would make Senha()
    // return something other than the password that was set.
    QByteArray m_chaveSenha;
};

// ---- Folders -----------------------------------------------------------------------------------

enum TTagOrdenacaoPath : uint8_t { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

class TOrdenacaoPathItem
{
public:
    TTagOrdenacaoPath Item = opNenhum;
    void Assign(const TOrdenacaoPathItem& de) { Item = de.Item; }
    QString GetDisplayName() const;
};

// An ordered list of folder levels that owns its items. The unique_ptr elements make it
// non-copyable, so copying it means adding items to the target and assigning each one.
class TOrdenacaoPath
{
public:
    // The pointer is owned by the list. Since items live on the heap, it stays valid when the
    // vector grows, but not after Clear().
    TOrdenacaoPathItem* Add();
    int Count() const { return int(m_itens.size()); }
    // at() checks the range: an index past the end throws std::out_of_range, and so does a
    // negative one, because the cast to size_t turns it into a huge number.
    TOrdenacaoPathItem& Items(int i) { return *m_itens.at(size_t(i)); }
    const TOrdenacaoPathItem& Items(int i) const { return *m_itens.at(size_t(i)); }
    void Clear() { m_itens.clear(); }

private:
    std::vector<std::unique_ptr<TOrdenacaoPathItem>> m_itens;
};

struct TDownloadConf {
    QString PathDownload;
    bool SepararPorNome = false;
};

class TArquivosConf
{
public:
    explicit TArquivosConf(TConfiguracoes* conf) : m_conf(conf) {}
    virtual ~TArquivosConf() = default;
    virtual void Assign(const TArquivosConf& de);
    virtual void GravarIni(TIniFile& ini) const;
    virtual void LerIni(const TIniFile& ini);
    // The folder for a file, created when missing.
    virtual QString GetPath(const QString& APath, const QString& ALiteral, const QString& CNPJ = QString(),
                            const QString& IE = QString(), const QDateTime& Data = QDateTime(),
                            const QString& ModeloDescr = QString());
    QString GetPathDownload(const QString& xNome, const QString& CNPJ, const QString& IE, const QDateTime& Data);
    QString GetPathDownloadEvento(TpcnTpEvento tipoEvento, const QString& xNome, const QString& CNPJ,
                                  const QString& IE, const QDateTime& Data);

    // Default folders fill themselves on first reading; every folder ends in "/".
    QString PathSalvar() const;
    // Keeps the folder exactly as given; the default and the closing "/" are the getter's work.
    // Code inside the class should therefore read PathSalvar() and not m_pathSalvar.
    void SetPathSalvar(const QString& valor) { m_pathSalvar = valor; }
    QString PathSchemas() const;
    void SetPathSchemas(const QString& valor) { m_pathSchemas = valor; }
    QString IniServicos() const;
    void SetIniServicos(const QString& valor) { m_iniServicos = valor; }
    bool Salvar = true;
    bool AdicionarLiteral = false;
    bool SepararPorCNPJ = false;
    bool SepararPorIE = false;
    bool SepararPorModelo = false;
    TOrdenacaoPath OrdenacaoPath;
    // The year level is a plain field, so setting it cannot touch the month or day levels. Those
    // two are private and change through setters.
    bool SepararPorAno = false;
    bool SepararPorMes() const { return m_porMes; }
    void SetSepararPorMes(bool valor);
    bool SepararPorDia() const { return m_porDia; }
    void SetSepararPorDia(bool valor);
    TDownloadConf DownloadDFe;

protected:
    // The download folder, with the name level when asked.
    QString BaseDownload(const QString& xNome);
    // `pasta` plus the event's literal level when AdicionarLiteral is on (created).
    QString ComLiteralDoEvento(const QString& pasta, TpcnTpEvento tipoEvento) const;

    TConfiguracoes* m_conf;

private:
    // Mutable so that the const getters can store a default on first reading. A const
    // TArquivosConf may therefore still change when it is read.
    mutable QString m_pathSalvar, m_pathSchemas, m_iniServicos;
    bool m_porMes = false;
    bool m_porDia = false;
};

// Adds separate folders and path builders for NFe documents, voided numbers and events on top of
// the shared folder rules.
class TArquivosConfNFe : public TArquivosConf
{
public:
    using TArquivosConf::TArquivosConf;
    void Assign(const TArquivosConf& de) override;
    void GravarIni(TIniFile& ini) const override;
    void LerIni(const TIniFile& ini) override;

    QString GetPathNFe(const QDateTime& Data = QDateTime(), const QString& CNPJ = QString(),
                       const QString& IE = QString(), int Modelo = 0);
    QString GetPathInu(const QString& CNPJ = QString(), const QString& IE = QString(),
                       const QString& AModelo = QString());
    QString GetPathEvento(TpcnTpEvento tipoEvento, const QString& CNPJ = QString(), const QString& IE = QString(),
                          const QDateTime& Data = QDateTime());

    bool EmissaoPathNFe = false;
    bool SalvarEvento = false;
    bool SalvarApenasNFeProcessadas = false;
    bool NormatizarMunicipios = false;
    // Unlike PathSalvar(), these folders are bare fields: reading one gives just what was stored,
    // with no default filled in and no "/" added.
    QString PathNFe;
    QString PathInu;
    QString PathEvento;
    QString PathArquivoMunicipios;
};

// ---- Technical responsible -----------------------------------------------------------------------

class TRespTecConf
{
public:
    explicit TRespTecConf(TConfiguracoes* conf) : m_conf(conf) {}
    virtual ~TRespTecConf() = default;
    virtual void Assign(const TRespTecConf& de);
    virtual void GravarIni(TIniFile& ini) const;
    virtual void LerIni(const TIniFile& ini);
    // Plain storage: neither value has a setter, so changing them triggers nothing.
    int IdCSRT = 0;
    QString CSRT;

protected:
    TConfiguracoes* m_conf;
};

// ---- Tree ----------------------------------------------------------------------------------------

class TConfiguracoes
{
public:
    // `owner` may be null: nothing is pushed then.
    explicit TConfiguracoes(TCrvDFe* owner);
    virtual ~TConfiguracoes() = default;
    // Copying is barred because the sections point back at the tree that built them, and a copied
    // pointer would lead to the old one. This also rules out moving. Use Assign to carry values
    // into another tree.
    TConfiguracoes(const TConfiguracoes&) = delete;
    TConfiguracoes& operator=(const TConfiguracoes&) = delete;

    // The caller owns the returned tree. The owner is held only as a raw pointer, so it must
    // outlive any use of the tree that reaches through it.
    static std::unique_ptr<TConfiguracoes> CreateNomearSessao(TCrvDFe* owner, const QString& sessaoIni);

    // The section accessors dereference without a null check, so they may be used only after
    // Criar() has filled the pointers.
    TGeralConf& Geral() { return *m_geral; }
    const TGeralConf& Geral() const { return *m_geral; }
    TWebServicesConf& WebServices() { return *m_webServices; }
    const TWebServicesConf& WebServices() const { return *m_webServices; }
    TCertificadosConf& Certificados() { return *m_certificados; }
    const TCertificadosConf& Certificados() const { return *m_certificados; }
    TArquivosConf& Arquivos() { return *m_arquivos; }
    const TArquivosConf& Arquivos() const { return *m_arquivos; }
    TRespTecConf& RespTec() { return *m_respTec; }
    const TRespTecConf& RespTec() const { return *m_respTec; }

    QString SessaoIni;
    QByteArray ChaveCryptINI;
    TCrvDFe* Owner() const { return m_owner; }
    // The owner's front, null without an owner or before the owner made it.
    TDFeSSL* SSL() const;

    virtual void Assign(const TConfiguracoes& de);
    virtual void GravarIni(TIniFile& ini) const;
    virtual void LerIni(const TIniFile& ini);
    // Params from the named file; a missing file raises.
    void LerParams(const QString& NomeArqParams);

protected:
    // Called by the constructors, in this order.
    void Criar();
    // The factories run while the tree is still under construction. A section's constructor may
    // store the pointer it receives, as those here do, but must not use it to reach sibling
    // sections, which may not exist yet.
    virtual std::unique_ptr<TGeralConf> CriarGeralConf() { return std::make_unique<TGeralConf>(this); }
    virtual std::unique_ptr<TWebServicesConf> CriarWebServicesConf() { return std::make_unique<TWebServicesConf>(this); }
    virtual std::unique_ptr<TCertificadosConf> CriarCertificadosConf() { return std::make_unique<TCertificadosConf>(this); }
    virtual std::unique_ptr<TArquivosConf> CriarArquivosConf() { return std::make_unique<TArquivosConf>(this); }
    virtual std::unique_ptr<TRespTecConf> CriarRespTecConf() { return std::make_unique<TRespTecConf>(this); }

    TCrvDFe* m_owner;
    std::unique_ptr<TGeralConf> m_geral;
    std::unique_ptr<TWebServicesConf> m_webServices;
    std::unique_ptr<TCertificadosConf> m_certificados;
    std::unique_ptr<TArquivosConf> m_arquivos;
    std::unique_ptr<TRespTecConf> m_respTec;
};

class TConfiguracoesNFe : public TConfiguracoes
{
public:
    // A virtual call made while the base constructor runs reaches only the base factories. This
    // constructor must therefore run Criar() itself, or the slots would hold plain TGeralConf and
    // TArquivosConf objects.
    explicit TConfiguracoesNFe(TCrvDFe* owner);

    // Hides the base accessor without overriding it: through a TConfiguracoes reference the same
    // object comes back as TGeralConf. The cast is unchecked and relies on CriarGeralConf() below
    // having made the section, so an override in a further class must return a TGeralConfNFe or a
    // type derived from it.
    TGeralConfNFe& Geral() { return static_cast<TGeralConfNFe&>(*m_geral); }
    const TGeralConfNFe& Geral() const { return static_cast<const TGeralConfNFe&>(*m_geral); }
    TArquivosConfNFe& Arquivos() { return static_cast<TArquivosConfNFe&>(*m_arquivos); }
    const TArquivosConfNFe& Arquivos() const { return static_cast<const TArquivosConfNFe&>(*m_arquivos); }

protected:
    std::unique_ptr<TGeralConf> CriarGeralConf() override { return std::make_unique<TGeralConfNFe>(this); }
    // Arquivos() casts on the strength of this type, so the two must change together. The sections
    // without an override here keep their base types.
    std::unique_ptr<TArquivosConf> CriarArquivosConf() override { return std::make_unique<TArquivosConfNFe>(this); }
};

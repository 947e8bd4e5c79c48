/*
 * Holds the settings of a fiscal document component in five groups owned by TConfiguracoes, copies
 * them between configurations and stores them in an INI file. Setters for connection, library and
 * certificate values keep a copy and also pass it to the owner's TDFeSSL; with no owner they just
 * store it. When reading an INI, the current value serves as default, so a missing key changes
 * nothing. SessaoIni and ChaveCryptINI must be set before reading or writing, because they pick
 * the section and unlock the passwords. The folder group also builds and creates the directories
 * where documents are saved.
 */
#include "settings/CrvDFeConfiguracao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "CaravoRoot.h"
#include "CrvUtil.h"
#include "IniFile.h"
#include "component/CrvDFe.h"

namespace {

// Section used whatever SessaoIni holds, so configurations with different session names share
// these values in one file.
const QString DFE = QStringLiteral("DFe");

// A folder with a trailing "/", the program's "C:\Caravo\..." form mapped under the root.
QString ComoPasta(const QString& valor)
{
    QString p = valor.trimmed();
    // Empty stays empty and does not become "/", so the callers can still tell that no folder was
    // given. Otherwise "/dados/Docs" gives "/dados/Docs/".
    if (p.isEmpty())
        return p;
    p = CaminhoCaravo(p);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

// A password in the INI: Base64 of it scrambled with `chave`; with no key nothing is written.
QString SenhaParaIni(const QByteArray& senha, const QByteArray& chave)
{
    if (chave.isEmpty())
        return QString();
    return QString::fromLatin1(EmbaralharSenhaDFe(senha, chave).toBase64());
}

// The same scrambling function serves both directions, so the password comes back right only with
// the key that was used for writing.
QByteArray SenhaDoIni(const QString& texto, const QByteArray& chave)
{
    return EmbaralharSenhaDFe(QByteArray::fromBase64(texto.toLatin1()), chave);
}

// Stores a changed value and hands it to the owner's front, when there is one.
template <typename T, typename F>
void Guardar(TConfiguracoes* conf, T& campo, const T& valor, F naFrente)
{
    // An equal value is not sent to the front again. For a change, the field is set first, so it
    // holds the new value even if the front throws.
    if (valor == campo)
        return;
    campo = valor;
    if (TDFeSSL* ssl = conf->SSL())
        naFrente(*ssl);
}

} // namespace

// ---- TGeralConf ----------------------------------------------------------------------------

QString TGeralConf::FormatoAlerta() const
{
    // A format with none of these markers would show no detail of the alert, so the default
    // replaces it: "Erro" is dropped, "Erro: %MSG%" is kept. The stored text itself is not
    // changed.
    static const char* const marcas[] = {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"};
    for (const char* m : marcas)
        if (m_formatoAlerta.contains(QLatin1String(m)))
            return m_formatoAlerta;
    return FORMATO_ALERTA_PADRAO;
}

void TGeralConf::SetSSLLib(TSSLLib valor)
{
    struct Preset {
        TSSLCryptLib c;
        TSSLHttpLib h;
        TSSLXmlSignLib x;
    };
    // The rows are indexed by the numeric value of TSSLLib, so their order must follow that enum.
    // RecalcularPreset holds the same combinations in reverse, and a new preset has to be added in
    // both.
    static const Preset presets[] = {{cryNone, httpNone, xsNone},         {cryOpenSSL, httpOpenSSL, xsLibXml2},
                                     {cryCapicom, httpWinINet, xsMsXmlCapicom}, {cryCapicom, httpIndy, xsMsXmlCapicom},
                                     {cryWinCrypt, httpWinHttp, xsLibXml2}};
    if (valor != libCustom) {
        // The three setters each recompute the preset. Without this switch the half-changed
        // combinations in between would be labelled, mostly as libCustom, while the change is
        // under way.
        m_recalcular = false;
        try {
            SetSSLCryptLib(presets[valor].c);
            SetSSLHttpLib(presets[valor].h);
            SetSSLXmlSignLib(presets[valor].x);
        } catch (...) {
            // Turned back on before the exception leaves, or later single changes would no longer
            // update the preset.
            m_recalcular = true;
            throw;
        }
        m_recalcular = true;
    }
    // Choosing libCustom changes just this label and leaves the three libraries as they are.
    m_sslLib = valor;
}

// Derives the preset from the three libraries in use. OpenSSL for crypto and HTTP with LibXml2
// gives libOpenSSL; changing just the HTTP library to WinHttp matches no row and gives libCustom.
void TGeralConf::RecalcularPreset()
{
    if (!m_recalcular)
        return;
    if (m_cryptLib == cryNone && m_httpLib == httpNone && m_xmlSignLib == xsNone)
        m_sslLib = libNone;
    else if (m_cryptLib == cryOpenSSL && m_httpLib == httpOpenSSL && m_xmlSignLib == xsLibXml2)
        m_sslLib = libOpenSSL;
    else if (m_cryptLib == cryCapicom && m_httpLib == httpWinINet && m_xmlSignLib == xsMsXmlCapicom)
        m_sslLib = libCapicom;
    else if (m_cryptLib == cryCapicom && m_httpLib == httpIndy && m_xmlSignLib == xsMsXmlCapicom)
        m_sslLib = libCapicomDelphiSoap;
    else if (m_cryptLib == cryWinCrypt && m_httpLib == httpWinHttp && m_xmlSignLib == xsLibXml2)
        m_sslLib = libWinCrypt;
    else
        m_sslLib = libCustom;
}

// The front is changed first: if it rejects the library by throwing, the field and the preset keep
// their old values. The two setters that follow work the same way.
void TGeralConf::SetSSLCryptLib(TSSLCryptLib valor)
{
    if (TDFeSSL* ssl = m_conf->SSL())
        ssl->SetSSLCryptLib(valor);
    m_cryptLib = valor;
    RecalcularPreset();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib valor)
{
    if (TDFeSSL* ssl = m_conf->SSL())
        ssl->SetSSLHttpLib(valor);
    m_httpLib = valor;
    RecalcularPreset();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib valor)
{
    if (TDFeSSL* ssl = m_conf->SSL())
        ssl->SetSSLXmlSignLib(valor);
    m_xmlSignLib = valor;
    RecalcularPreset();
}

// The libraries go through the setters so that this object's front follows them and the preset is
// derived again; the preset itself is not copied.
void TGeralConf::Assign(const TGeralConf& de)
{
    SetSSLCryptLib(de.SSLCryptLib());
    SetSSLHttpLib(de.SSLHttpLib());
    SetSSLXmlSignLib(de.SSLXmlSignLib());
    FormaEmissao = de.FormaEmissao;
    Salvar = de.Salvar;
    ExibirErroSchema = de.ExibirErroSchema;
    // The raw text is copied, so the check for markers is still made when FormatoAlerta reads it.
    m_formatoAlerta = de.m_formatoAlerta;
    RetirarAcentos = de.RetirarAcentos;
    RetirarEspacos = de.RetirarEspacos;
    IdentarXML = de.IdentarXML;
    ValidarDigest = de.ValidarDigest;
}

void TGeralConf::GravarIni(TIniFile& ini) const
{
    ini.WriteInteger(DFE, QStringLiteral("SSLCryptLib"), m_cryptLib);
    ini.WriteInteger(DFE, QStringLiteral("SSLHttpLib"), m_httpLib);
    ini.WriteInteger(DFE, QStringLiteral("SSLXmlSignLib"), m_xmlSignLib);
    // The library choice above goes to the shared section; the rest belongs to the session section
    // and is skipped while that has no name.
    const QString& s = m_conf->SessaoIni;
    if (s.isEmpty())
        return;
    ini.WriteInteger(s, QStringLiteral("FormaEmissao"), FormaEmissao);
    ini.WriteBool(s, QStringLiteral("SalvarGer"), Salvar);
    ini.WriteBool(s, QStringLiteral("ExibirErroSchema"), ExibirErroSchema);
    ini.WriteString(s, QStringLiteral("FormatoAlerta"), FormatoAlerta());
    ini.WriteBool(s, QStringLiteral("RetirarAcentos"), RetirarAcentos);
    ini.WriteBool(s, QStringLiteral("RetirarEspacos"), RetirarEspacos);
    ini.WriteBool(s, QStringLiteral("IdentarXML"), IdentarXML);
    ini.WriteBool(s, QStringLiteral("ValidarDigest"), ValidarDigest);
}

void TGeralConf::LerIni(const TIniFile& ini)
{
    // Read through the setters, so the owner's front switches libraries during loading and the
    // preset ends up matching the three values.
    SetSSLCryptLib(TSSLCryptLib(ini.ReadInteger(DFE, QStringLiteral("SSLCryptLib"), m_cryptLib)));
    SetSSLHttpLib(TSSLHttpLib(ini.ReadInteger(DFE, QStringLiteral("SSLHttpLib"), m_httpLib)));
    SetSSLXmlSignLib(TSSLXmlSignLib(ini.ReadInteger(DFE, QStringLiteral("SSLXmlSignLib"), m_xmlSignLib)));
    const QString& s = m_conf->SessaoIni;
    if (s.isEmpty())
        return;
    FormaEmissao = TpcnTipoEmissao(ini.ReadInteger(s, QStringLiteral("FormaEmissao"), FormaEmissao));
    Salvar = ini.ReadBool(s, QStringLiteral("SalvarGer"), Salvar);
    ExibirErroSchema = ini.ReadBool(s, QStringLiteral("ExibirErroSchema"), ExibirErroSchema);
    SetFormatoAlerta(ini.ReadString(s, QStringLiteral("FormatoAlerta"), FormatoAlerta()));
    RetirarAcentos = ini.ReadBool(s, QStringLiteral("RetirarAcentos"), RetirarAcentos);
    RetirarEspacos = ini.ReadBool(s, QStringLiteral("RetirarEspacos"), RetirarEspacos);
    IdentarXML = ini.ReadBool(s, QStringLiteral("IdentarXML"), IdentarXML);
    ValidarDigest = ini.ReadBool(s, QStringLiteral("ValidarDigest"), ValidarDigest);
}

// ---- TGeralConfNFe -------------------------------------------------------------------------

void TGeralConfNFe::SetModeloDF(TpcnModeloDF valor)
{
    m_modeloDF = valor;
    m_modeloDFCodigo = ModeloDFToStr(valor).toInt();
}

void TGeralConfNFe::SetIdCSC(const QString& valor)
{
    if (valor == m_idCSC)
        return;
    bool ok = false;
    const int n = valor.trimmed().toInt(&ok);
    // Padded to six digits: "1" becomes "000001", while empty or non-numeric text becomes
    // "000000". A longer number is not cut.
    m_idCSC = QStringLiteral("%1").arg(ok ? n : 0, 6, 10, QLatin1Char('0'));
}

void TGeralConfNFe::SetCSC(const QString& valor)
{
    if (valor != m_csc)
        m_csc = valor.trimmed();
}

void TGeralConfNFe::Assign(const TGeralConf& de)
{
    TGeralConf::Assign(de);
    // The source may be a plain TGeralConf. Then the common settings are copied and the NF-e ones
    // of this object stay.
    const auto* n = dynamic_cast<const TGeralConfNFe*>(&de);
    if (!n)
        return;
    SetModeloDF(n->ModeloDF());
    VersaoDF = n->VersaoDF;
    AtualizarXMLCancelado = n->AtualizarXMLCancelado;
    SetIdCSC(n->IdCSC());
    SetCSC(n->CSC());
    VersaoQRCode = n->VersaoQRCode;
    CamposFatObrigatorios = n->CamposFatObrigatorios;
    ForcarGerarTagRejeicao938 = n->ForcarGerarTagRejeicao938;
    ForcarGerarTagRejeicao906 = n->ForcarGerarTagRejeicao906;
}

void TGeralConfNFe::GravarIni(TIniFile& ini) const
{
    TGeralConf::GravarIni(ini);
    const QString& s = m_conf->SessaoIni;
    ini.WriteString(s, QStringLiteral("IdCSC"), m_idCSC);
    ini.WriteString(s, QStringLiteral("CSC"), m_csc);
    ini.WriteInteger(s, QStringLiteral("ModeloDF"), m_modeloDF);
    ini.WriteInteger(s, QStringLiteral("VersaoDF"), VersaoDF);
    ini.WriteBool(s, QStringLiteral("AtualizarXMLCancelado"), AtualizarXMLCancelado);
    ini.WriteInteger(s, QStringLiteral("VersaoQRCode"), VersaoQRCode);
    ini.WriteBool(s, QStringLiteral("CamposFatObrigatorios"), CamposFatObrigatorios);
    // The key name differs from the field name. LerIni uses the same key, so renaming it in one
    // place would lose the setting in existing files.
    ini.WriteInteger(s, QStringLiteral("TagNT2018005"), ForcarGerarTagRejeicao938);
    ini.WriteInteger(s, QStringLiteral("ForcarGerarTagRejeicao906"), ForcarGerarTagRejeicao906);
}

void TGeralConfNFe::LerIni(const TIniFile& ini)
{
    TGeralConf::LerIni(ini);
    const QString& s = m_conf->SessaoIni;
    // The setters pad the identifier and trim the code, so a file edited by hand ends up in the
    // same form as values set by the program.
    SetIdCSC(ini.ReadString(s, QStringLiteral("IdCSC"), m_idCSC));
    SetCSC(ini.ReadString(s, QStringLiteral("CSC"), m_csc));
    // Through the setter, because it also refreshes the numeric model code.
    SetModeloDF(TpcnModeloDF(ini.ReadInteger(s, QStringLiteral("ModeloDF"), m_modeloDF)));
    VersaoDF = TpcnVersaoDF(ini.ReadInteger(s, QStringLiteral("VersaoDF"), VersaoDF));
    AtualizarXMLCancelado = ini.ReadBool(s, QStringLiteral("AtualizarXMLCancelado"), AtualizarXMLCancelado);
    VersaoQRCode = TpcnVersaoQrCode(ini.ReadInteger(s, QStringLiteral("VersaoQRCode"), VersaoQRCode));
    CamposFatObrigatorios = ini.ReadBool(s, QStringLiteral("CamposFatObrigatorios"), CamposFatObrigatorios);
    ForcarGerarTagRejeicao938 =
        TForcarGeracaoTag(ini.ReadInteger(s, QStringLiteral("TagNT2018005"), ForcarGerarTagRejeicao938));
    ForcarGerarTagRejeicao906 =
        TForcarGeracaoTag(ini.ReadInteger(s, QStringLiteral("ForcarGerarTagRejeicao906"), ForcarGerarTagRejeicao906));
}

// ---- TWebServicesConf ----------------------------------------------------------------------

void TWebServicesConf::SetSSLType(TSSLType valor)
{
    Guardar(m_conf, m_sslType, valor, [&](TDFeSSL& ssl) { ssl.SSLType = valor; });
}

void TWebServicesConf::SetTimeOut(int valor)
{
    Guardar(m_conf, m_timeOut, valor, [&](TDFeSSL& ssl) { ssl.TimeOut = valor; });
}

void TWebServicesConf::SetTimeOutConexao(int valor)
{
    Guardar(m_conf, m_timeOutConexao, valor, [&](TDFeSSL& ssl) { ssl.TimeOutConexao = valor; });
}

void TWebServicesConf::SetTimeOutPorThread(bool valor)
{
    Guardar(m_conf, m_timeOutPorThread, valor, [&](TDFeSSL& ssl) { ssl.TimeOutPorThread = valor; });
}

void TWebServicesConf::SetUF(const QString& valor)
{
    const int codigo = UFToCodigoUF(valor);
    // A negative code marks an unknown state. The call is then ignored, so name and code stay a
    // matching pair.
    if (codigo < 0)
        return;
    m_uf = valor;
    m_ufCodigo = codigo;
}

void TWebServicesConf::SetProxyHost(const QString& valor)
{
    Guardar(m_conf, m_proxyHost, valor, [&](TDFeSSL& ssl) { ssl.ProxyHost = valor; });
}

void TWebServicesConf::SetProxyPort(const QString& valor)
{
    Guardar(m_conf, m_proxyPort, valor, [&](TDFeSSL& ssl) { ssl.ProxyPort = valor; });
}

void TWebServicesConf::SetProxyUser(const QString& valor)
{
    Guardar(m_conf, m_proxyUser, valor, [&](TDFeSSL& ssl) { ssl.ProxyUser = valor; });
}

void TWebServicesConf::SetProxyPass(const QString& valor)
{
    Guardar(m_conf, m_proxyPass, valor, [&](TDFeSSL& ssl) { ssl.ProxyPass = valor; });
}

QByteArray TWebServicesConf::LerParamsDeArquivo()
{
    const QString arquivo = m_conf->Arquivos().IniServicos().trimmed();
    QFile f(arquivo);
    // No name, no file and a failed open all give an empty result, which LerParams takes as a
    // request for the embedded list.
    if (arquivo.isEmpty() || !f.exists() || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Q_INIT_RESOURCE may not be used inside a namespace, hence this free function. It registers the
// resource explicitly, which is needed when the resource is linked from a static library.
static void IniciarRecursoServicos() { Q_INIT_RESOURCE(CrvNFeServicos); }

QByteArray TWebServicesConf::LerParamsDeResource()
{
    IniciarRecursoServicos();
    // With ResourceName "CrvNFeServicos" this opens ":/CrvNFeServicos.ini". There is nothing
    // further to fall back on, so a failure throws.
    QFile f(QStringLiteral(":/") + ResourceName + QStringLiteral(".ini"));
    if (!f.open(QIODevice::ReadOnly))
        throw ECrvException(QStringLiteral("Recurso não encontrado: ") + ResourceName);
    return f.readAll();
}

// A file on disk replaces the embedded list as a whole; the two are not merged. An existing but
// empty file counts as absent.
void TWebServicesConf::LerParams()
{
    QByteArray texto = LerParamsDeArquivo();
    if (texto.isEmpty())
        texto = LerParamsDeResource();
    // The pair \r\n stands first in the pattern so that a Windows line end counts once: "a\r\nb"
    // gives two lines, not three.
    Params = QString::fromUtf8(texto).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
}

// Values known to the front go through their setters and reach it at once. ResourceName is not
// copied, so this object keeps its own embedded list name.
void TWebServicesConf::Assign(const TWebServicesConf& de)
{
    SetSSLType(de.SSLType());
    SetTimeOut(de.TimeOut());
    SetTimeOutConexao(de.TimeOutConexao());
    SetTimeOutPorThread(de.TimeOutPorThread());
    TimeZoneConf = de.TimeZoneConf;
    Visualizar = de.Visualizar;
    SetUF(de.UF());
    Ambiente = de.Ambiente;
    SetProxyHost(de.ProxyHost());
    SetProxyPort(de.ProxyPort());
    SetProxyUser(de.ProxyUser());
    SetProxyPass(de.ProxyPass());
    AguardarConsultaRet = de.AguardarConsultaRet;
    SetTentativas(de.Tentativas());
    SetIntervaloTentativas(de.IntervaloTentativas());
    AjustaAguardaConsultaRet = de.AjustaAguardaConsultaRet;
    Salvar = de.Salvar;
    Params = de.Params;
    QuebradeLinha = de.QuebradeLinha;
}

void TWebServicesConf::GravarIni(TIniFile& ini) const
{
    ini.WriteString(DFE, QStringLiteral("UF"), m_uf);
    ini.WriteInteger(DFE, QStringLiteral("TimeZone.Modo"), TimeZoneConf.ModoDeteccao);
    ini.WriteString(DFE, QStringLiteral("TimeZone.Str"), TimeZoneConf.TimeZoneStr);
    const QString proxy = QStringLiteral("Proxy");
    ini.WriteString(proxy, QStringLiteral("Servidor"), m_proxyHost);
    ini.WriteString(proxy, QStringLiteral("Porta"), m_proxyPort);
    ini.WriteString(proxy, QStringLiteral("Usuario"), m_proxyUser);
    // The scrambling works on UTF-8 bytes, and LerIni decodes them as UTF-8 again, so accented
    // characters survive.
    ini.WriteString(proxy, QStringLiteral("Senha"), SenhaParaIni(m_proxyPass.toUtf8(), m_conf->ChaveCryptINI));
    const QString& s = m_conf->SessaoIni;
    if (s.isEmpty())
        return;
    ini.WriteInteger(s, QStringLiteral("Ambiente"), Ambiente);
    ini.WriteBool(s, QStringLiteral("SalvarWS"), Salvar);
    ini.WriteInteger(s, QStringLiteral("Timeout"), m_timeOut);
    ini.WriteBool(s, QStringLiteral("TimeoutPorThread"), m_timeOutPorThread);
    ini.WriteBool(s, QStringLiteral("Visualizar"), Visualizar);
    ini.WriteBool(s, QStringLiteral("AjustaAguardaConsultaRet"), AjustaAguardaConsultaRet);
    // Stored as a signed integer and cast back to uint32_t in LerIni, so the value survives the
    // round trip.
    ini.WriteInteger(s, QStringLiteral("AguardarConsultaRet"), int(AguardarConsultaRet));
    ini.WriteInteger(s, QStringLiteral("IntervaloTentativas"), int(m_intervalo));
    ini.WriteInteger(s, QStringLiteral("Tentativas"), m_tentativas);
    ini.WriteInteger(s, QStringLiteral("SSLType"), m_sslType);
    ini.WriteString(s, QStringLiteral("QuebradeLinha"), QuebradeLinha);
}

void TWebServicesConf::LerIni(const TIniFile& ini)
{
    // An unknown state in the file is ignored by SetUF, and the current one stays.
    SetUF(ini.ReadString(DFE, QStringLiteral("UF"), m_uf));
    TimeZoneConf.ModoDeteccao =
        TTimeZoneModoDeteccao(ini.ReadInteger(DFE, QStringLiteral("TimeZone.Modo"), TimeZoneConf.ModoDeteccao));
    TimeZoneConf.TimeZoneStr = ini.ReadString(DFE, QStringLiteral("TimeZone.Str"), TimeZoneConf.TimeZoneStr);
    const QString proxy = QStringLiteral("Proxy");
    SetProxyHost(ini.ReadString(proxy, QStringLiteral("Servidor"), m_proxyHost));
    SetProxyPort(ini.ReadString(proxy, QStringLiteral("Porta"), m_proxyPort));
    SetProxyUser(ini.ReadString(proxy, QStringLiteral("Usuario"), m_proxyUser));
    // Without a key or without the entry, the proxy password in memory is left alone.
    if (!m_conf->ChaveCryptINI.isEmpty() && ini.ValueExists(proxy, QStringLiteral("Senha")))
        SetProxyPass(QString::fromUtf8(
            SenhaDoIni(ini.ReadString(proxy, QStringLiteral("Senha")), m_conf->ChaveCryptINI)));
    const QString& s = m_conf->SessaoIni;
    if (s.isEmpty())
        return;
    Ambiente = TpcnTipoAmbiente(ini.ReadInteger(s, QStringLiteral("Ambiente"), Ambiente));
    Salvar = ini.ReadBool(s, QStringLiteral("SalvarWS"), Salvar);
    SetTimeOut(ini.ReadInteger(s, QStringLiteral("Timeout"), m_timeOut));
    SetTimeOutPorThread(ini.ReadBool(s, QStringLiteral("TimeoutPorThread"), m_timeOutPorThread));
    Visualizar = ini.ReadBool(s, QStringLiteral("Visualizar"), Visualizar);
    AjustaAguardaConsultaRet = ini.ReadBool(s, QStringLiteral("AjustaAguardaConsultaRet"), AjustaAguardaConsultaRet);
    AguardarConsultaRet = uint32_t(ini.ReadInteger(s, QStringLiteral("AguardarConsultaRet"), int(AguardarConsultaRet)));
    SetIntervaloTentativas(uint32_t(ini.ReadInteger(s, QStringLiteral("IntervaloTentativas"), int(m_intervalo))));
    SetTentativas(ini.ReadInteger(s, QStringLiteral("Tentativas"), m_tentativas));
    SetSSLType(TSSLType(ini.ReadInteger(s, QStringLiteral("SSLType"), m_sslType)));
    QuebradeLinha = ini.ReadString(s, QStringLiteral("QuebradeLinha"), QuebradeLinha);
}

// ---- TCertificadosConf ---------------------------------------------------------------------

void TCertificadosConf::SetURLPFX(const QString& valor)
{
    Guardar(m_conf, m_urlPFX, valor, [&](TDFeSSL& ssl) { ssl.SetURLPFX(valor); });
}

void TCertificadosConf::SetArquivoPFX(const QString& valor)
{
    Guardar(m_conf, m_arquivoPFX, valor, [&](TDFeSSL& ssl) { ssl.SetArquivoPFX(valor); });
}

void TCertificadosConf::SetDadosPFX(const QByteArray& valor)
{
    Guardar(m_conf, m_dadosPFX, valor, [&](TDFeSSL& ssl) { ssl.SetDadosPFX(valor); });
}

// Stores the normalised form and sends that same form to the front. The comparison uses the text
// as given, so the same number written differently is normalised and sent again.
void TCertificadosConf::SetNumeroSerie(const QString& valor)
{
    if (valor == m_numeroSerie)
        return;
    m_numeroSerie = NormalizarNumeroSerie(valor);
    if (TDFeSSL* ssl = m_conf->SSL())
        ssl->SetNumeroSerie(m_numeroSerie);
}

// Chooses the source of the certificate: a PFX file wins, and the serial number counts when no
// file is given.
void TCertificadosConf::DefinirPFXOuSerie(const QString& arquivoPFX, const QString& numeroSerie)
{
    if (arquivoPFX.isEmpty()) {
        SetNumeroSerie(numeroSerie);
        return;
    }
    // Cleared first, so that a serial number from an earlier choice does not stay beside the file.
    SetNumeroSerie(QString());
    SetArquivoPFX(arquivoPFX);
    // an unchanged path is not pushed again: the front gets it when it holds no source at all
    TDFeSSL* ssl = m_conf->SSL();
    if (ssl && ssl->ArquivoPFX().isEmpty() && ssl->DadosPFX().isEmpty() && ssl->URLPFX().isEmpty())
        ssl->SetArquivoPFX(arquivoPFX);
}

void TCertificadosConf::SetSenha(const QByteArray& valor)
{
    // The password is held scrambled, so the new one is scrambled with the current key to compare
    // the two. An empty key means that no password was set yet, and the comparison is skipped.
    if (!m_chaveSenha.isEmpty() && EmbaralharSenhaDFe(valor, m_chaveSenha) == m_senha)
        return;
    // Each change of password takes a new key, so key and scrambled text must be replaced
    // together. The front receives the plain value.
    m_chaveSenha = NovaChaveSenhaDFe();
    m_senha = EmbaralharSenhaDFe(valor, m_chaveSenha);
    if (TDFeSSL* ssl = m_conf->SSL())
        ssl->SetSenha(valor);
}

void TCertificadosConf::Assign(const TCertificadosConf& de)
{
    SetURLPFX(de.URLPFX());
    SetArquivoPFX(de.ArquivoPFX());
    SetDadosPFX(de.DadosPFX());
    SetNumeroSerie(de.NumeroSerie());
    // Taken through Senha() and not from the stored bytes, because each object scrambles with its
    // own key.
    SetSenha(de.Senha());
    VerificarValidade = de.VerificarValidade;
}

void TCertificadosConf::GravarIni(TIniFile& ini) const
{
    ini.WriteString(DFE, QStringLiteral("URLPFX"), m_urlPFX);
    ini.WriteString(DFE, QStringLiteral("ArquivoPFX"), m_arquivoPFX);
    // The certificate data is binary, so it is written as Base64 to fit on one line of text.
    ini.WriteString(DFE, QStringLiteral("DadosPFX"), QString::fromLatin1(m_dadosPFX.toBase64()));
    // Never in plain form: without a key the password is not written at all.
    ini.WriteString(DFE, QStringLiteral("Senha"), SenhaParaIni(Senha(), m_conf->ChaveCryptINI));
    ini.WriteString(DFE, QStringLiteral("NumeroSerie"), m_numeroSerie);
    ini.WriteBool(DFE, QStringLiteral("VerificarValidade"), VerificarValidade);
}

void TCertificadosConf::LerIni(const TIniFile& ini)
{
    SetURLPFX(ini.ReadString(DFE, QStringLiteral("URLPFX"), m_urlPFX));
    SetArquivoPFX(ini.ReadString(DFE, QStringLiteral("ArquivoPFX"), m_arquivoPFX));
    // The default is the current data in Base64, so a missing entry decodes to the same bytes and
    // the setter sees no change.
    SetDadosPFX(QByteArray::fromBase64(
        ini.ReadString(DFE, QStringLiteral("DadosPFX"), QString::fromLatin1(m_dadosPFX.toBase64())).toLatin1()));
    const QString senha = ini.ReadString(DFE, QStringLiteral("Senha"));
    if (!senha.isEmpty())  // old files hold plain Base64, read with an empty key
        SetSenha(SenhaDoIni(senha, m_conf->ChaveCryptINI));
    SetNumeroSerie(ini.ReadString(DFE, QStringLiteral("NumeroSerie"), m_numeroSerie));
    VerificarValidade = ini.ReadBool(DFE, QStringLiteral("VerificarValidade"), VerificarValidade);
}

// ---- Folders -------------------------------------------------------------------------------

QString TOrdenacaoPathItem::GetDisplayName() const
{
    switch (Item) {
    case opNenhum:
        return QStringLiteral("(nenhum)");
    case opCNPJ:
        return QStringLiteral("CNPJ");
    case opModelo:
        return QStringLiteral("Modelo");
    case opData:
        return QStringLiteral("Data");
    case opLiteral:
        return QStringLiteral("Literal");
    case opIE:
        break;
    }
    return QString();
}

// The list owns the item, and the returned pointer is for filling it in. Items are separate heap
// objects, so the pointer stays valid while others are added, until the list is cleared.
TOrdenacaoPathItem* TOrdenacaoPath::Add()
{
    m_itens.push_back(std::make_unique<TOrdenacaoPathItem>());
    return m_itens.back().get();
}

// A getter that also fills its field: an empty path becomes "Docs" under the program folder, and
// the result is kept with a trailing "/". Without an owner an empty path stays empty. PathSchemas
// works alike with "Schemas".
QString TArquivosConf::PathSalvar() const
{
    if (m_pathSalvar.trimmed().isEmpty() && m_conf->Owner())
        m_pathSalvar = PastaExecutavel() + QStringLiteral("Docs");
    m_pathSalvar = ComoPasta(m_pathSalvar);
    return m_pathSalvar;
}

QString TArquivosConf::PathSchemas() const
{
    if (m_pathSchemas.trimmed().isEmpty() && m_conf->Owner())
        m_pathSchemas = PastaExecutavel() + QStringLiteral("Schemas");
    m_pathSchemas = ComoPasta(m_pathSchemas);
    return m_pathSchemas;
}

QString TArquivosConf::IniServicos() const
{
    // The name is built on the first read and then kept, so ResourceName must be set before. With
    // "CrvNFeServicos" it is CrvNFeServicos.ini in the program folder.
    if (m_iniServicos.isEmpty() && m_conf->Owner())
        m_iniServicos = PastaExecutavel() + m_conf->WebServices().ResourceName + QStringLiteral(".ini");
    return m_iniServicos;
}

// Together with SetSepararPorDia this keeps one rule: splitting by day requires splitting by
// month. Switching months off therefore switches days off too.
void TArquivosConf::SetSepararPorMes(bool valor)
{
    m_porMes = valor;
    if (!valor)
        m_porDia = false;
}

// Switching days on brings months on; switching them off leaves months as they were.
void TArquivosConf::SetSepararPorDia(bool valor)
{
    m_porDia = valor;
    if (valor)
        m_porMes = true;
}

// Builds the folder for a document and creates it. Starting from APath, or PathSalvar when that is
// blank, it adds one level per item of OrdenacaoPath. Base "/d/Docs/" with the levels CNPJ, date
// by month and literal "NFe" gives "/d/Docs/12345678000195/202403/NFe". Levels whose value is
// empty are mostly left out.
QString TArquivosConf::GetPath(const QString& APath, const QString& ALiteral, const QString& CNPJ, const QString& IE,
                               const QDateTime& Data, const QString& ModeloDescr)
{
    QString dir = APath.trimmed().isEmpty() ? PathSalvar() : CaminhoCaravo(APath.trimmed());
    // An empty list is filled from the switches in a fixed order: CNPJ, IE, model, date, literal.
    // The list is then kept, so later changes to the switches that add levels take effect after it
    // is cleared.
    if (OrdenacaoPath.Count() == 0) {
        auto add = [&](bool ativo, TTagOrdenacaoPath tag) {
            if (ativo)
                OrdenacaoPath.Add()->Item = tag;
        };
        add(SepararPorCNPJ, opCNPJ);
        add(SepararPorIE, opIE);
        add(SepararPorModelo, opModelo);
        // One date item stands for year, month and day; which parts appear is decided from the
        // switches when the level is built.
        add(SepararPorAno || m_porMes || m_porDia, opData);
        add(AdicionarLiteral, opLiteral);
    }
    // Puts a "/" between levels if it is missing. Once a level has been added, the result ends
    // without "/", and callers that append to it must add one.
    auto nivel = [&dir](const QString& parte) {
        dir = dir.trimmed();
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        dir += parte;
    };
    for (int i = 0; i < OrdenacaoPath.Count(); ++i) {
        switch (OrdenacaoPath.Items(i).Item) {
        case opCNPJ: {
            // Punctuation is removed, so "12.345.678/0001-95" gives "12345678000195" and its slash
            // cannot open another level. With no digits, the CNPJ of the certificate is used, and
            // with neither the level is left out.
            QString digitos = SomenteDigitos(CNPJ);
            if (digitos.isEmpty() && m_conf->SSL())
                digitos = SomenteDigitos(m_conf->SSL()->CertCNPJ());
            if (!digitos.isEmpty())
                nivel(digitos);
            break;
        }
        case opIE: {
            const QString digitos = SomenteDigitos(IE);
            if (!digitos.isEmpty())
                nivel(digitos);
            break;
        }
        case opModelo:
            // The description passed in wins. When it is empty, the owner supplies the model name;
            // without an owner the empty text is used.
            nivel((!ModeloDescr.isEmpty() || !m_conf->Owner()) ? ModeloDescr : m_conf->Owner()->GetNomeModeloDFe());
            break;
        case opData: {
            // A missing or invalid date means today, which GetPathInu relies on.
            const QDate d = Data.isValid() ? Data.date() : QDate::currentDate();
            const QString ano = QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            const QString mes = QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
            if (SepararPorAno)
                nivel(ano);
            if (m_porMes) {
                // For 7 March 2024, year, month and day give "2024/03/07"; month and day without
                // the year switch give "202403/07", so that months of different years do not share
                // a folder.
                nivel(SepararPorAno ? mes : ano + mes);
                if (m_porDia)
                    nivel(QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')));
            }
            break;
        }
        case opLiteral:
            // Avoids a repeated last level: with model and literal both "NFe" and no date between
            // them the path ends in one "NFe", while with a date it becomes "NFe/202403/NFe".
            if (!ALiteral.isEmpty() && !dir.endsWith(ALiteral))
                nivel(ALiteral);
            break;
        case opNenhum:
            break;
        }
    }
    // Asking for a path therefore has an effect on disk: the folder and its missing parents are
    // created.
    QDir().mkpath(dir);
    return dir;
}

QString TArquivosConf::BaseDownload(const QString& xNome)
{
    // An unset download folder is fixed to PathSalvar on first use and stays so, even if
    // PathSalvar changes later.
    if (DownloadDFe.PathDownload.isEmpty())
        DownloadDFe.PathDownload = PathSalvar();
    QString base = DownloadDFe.PathDownload;
    if (DownloadDFe.SepararPorNome && !xNome.isEmpty()) {
        QString nome;
        // Keeping just letters and digits makes the name usable as one folder level: "Loja & Cia."
        // becomes "LojaCia".
        for (const QChar c : xNome)
            if (c.isLetterOrNumber())
                nome += c;
        base = ComoPasta(base) + nome;
    }
    return base;
}

// Adds a level named after the event type below the folder GetPath returned. It has to be created
// here, since GetPath made just its parent.
QString TArquivosConf::ComLiteralDoEvento(const QString& pasta, TpcnTpEvento tipoEvento) const
{
    if (!AdicionarLiteral)
        return pasta;
    const QString dir = ComoPasta(pasta) + TpEventoToLiteral(tipoEvento);
    QDir().mkpath(dir);
    return dir;
}

QString TArquivosConf::GetPathDownload(const QString& xNome, const QString& CNPJ, const QString& IE,
                                       const QDateTime& Data)
{
    const QString base = BaseDownload(xNome);
    // The empty description makes a model level, if there is one, take the name supplied by the
    // owner.
    return GetPath(base, QStringLiteral("Down"), CNPJ, IE, Data, QString());
}

// Works like GetPathDownload but with the literal "Evento", and may add one more level for the
// event type.
QString TArquivosConf::GetPathDownloadEvento(TpcnTpEvento tipoEvento, const QString& xNome, const QString& CNPJ,
                                             const QString& IE, const QDateTime& Data)
{
    const QString base = BaseDownload(xNome);
    const QString dir = GetPath(base, QStringLiteral("Evento"), CNPJ, IE, Data, QString());
    return ComLiteralDoEvento(dir, tipoEvento);
}

void TArquivosConf::Assign(const TArquivosConf& de)
{
    // The fields are copied and not the getters' results, so a path unset in the source stays
    // unset here and gets its default on first read.
    m_pathSalvar = de.m_pathSalvar;
    m_pathSchemas = de.m_pathSchemas;
    m_iniServicos = de.m_iniServicos;
    Salvar = de.Salvar;
    AdicionarLiteral = de.AdicionarLiteral;
    SepararPorCNPJ = de.SepararPorCNPJ;
    SepararPorIE = de.SepararPorIE;
    SepararPorModelo = de.SepararPorModelo;
    SepararPorAno = de.SepararPorAno;
    // Copied without the setters: the source already keeps the rule that days require months.
    m_porMes = de.m_porMes;
    m_porDia = de.m_porDia;
    // The items are copied one by one into new objects, so the two configurations do not share
    // their folder order.
    OrdenacaoPath.Clear();
    for (int i = 0; i < de.OrdenacaoPath.Count(); ++i)
        OrdenacaoPath.Add()->Assign(de.OrdenacaoPath.Items(i));
    DownloadDFe = de.DownloadDFe;
}

void TArquivosConf::GravarIni(TIniFile& ini) const
{
    const QString& s = m_conf->SessaoIni;
    if (s.isEmpty())
        return;
    // The getters are used, so with an owner a path that was left unset is written as its default
    // folder and comes back from the file as an explicit path.
    ini.WriteString(s, QStringLiteral("PathSalvar"), PathSalvar());
    ini.WriteString(s, QStringLiteral("PathSchemas"), PathSchemas());
    ini.WriteString(s, QStringLiteral("IniServicos"), IniServicos());
    ini.WriteBool(s, QStringLiteral("SalvarArq"), Salvar);
    ini.WriteBool(s, QStringLiteral("AdicionarLiteral"), AdicionarLiteral);
    ini.WriteBool(s, QStringLiteral("SepararPorCNPJ"), SepararPorCNPJ);
    ini.WriteBool(s, QStringLiteral("SepararPorIE"), SepararPorIE);
    ini.WriteBool(s, QStringLiteral("SepararPorModelo"), SepararPorModelo);
    ini.WriteBool(s, QStringLiteral("SepararPorAno"), SepararPorAno);
    ini.WriteBool(s, QStringLiteral("SepararPorMes"), m_porMes);
    ini.WriteBool(s, QStringLiteral("SepararPorDia"), m_porDia);
    ini.WriteString(s, QStringLiteral("Download.PathDownload"), DownloadDFe.PathDownload);
    ini.WriteBool(s, QStringLiteral("Download.SepararPorNome"), DownloadDFe.SepararPorNome);
}

void TArquivosConf::LerIni(const TIniFile& ini)
{
    const QString& s = m_conf->SessaoIni;
    if (s.isEmpty())
        return;
    SetPathSalvar(ini.ReadString(s, QStringLiteral("PathSalvar"), PathSalvar()));
    SetPathSchemas(ini.ReadString(s, QStringLiteral("PathSchemas"), PathSchemas()));
    SetIniServicos(ini.ReadString(s, QStringLiteral("IniServicos"), IniServicos()));
    Salvar = ini.ReadBool(s, QStringLiteral("SalvarArq"), Salvar);
    AdicionarLiteral = ini.ReadBool(s, QStringLiteral("AdicionarLiteral"), AdicionarLiteral);
    SepararPorCNPJ = ini.ReadBool(s, QStringLiteral("SepararPorCNPJ"), SepararPorCNPJ);
    SepararPorIE = ini.ReadBool(s, QStringLiteral("SepararPorIE"), SepararPorIE);
    SepararPorModelo = ini.ReadBool(s, QStringLiteral("SepararPorModelo"), SepararPorModelo);
    SepararPorAno = ini.ReadBool(s, QStringLiteral("SepararPorAno"), SepararPorAno);
    // Months are read before days. With month 0 and day 1 in the file, the first setter switches
    // both off and the second both on; in the opposite order both would end up off.
    SetSepararPorMes(ini.ReadBool(s, QStringLiteral("SepararPorMes"), m_porMes));
    SetSepararPorDia(ini.ReadBool(s, QStringLiteral("SepararPorDia"), m_porDia));
    DownloadDFe.PathDownload = ini.ReadString(s, QStringLiteral("Download.PathDownload"), DownloadDFe.PathDownload);
    DownloadDFe.SepararPorNome = ini.ReadBool(s, QStringLiteral("Download.SepararPorNome"), DownloadDFe.SepararPorNome);
}

// ---- TArquivosConfNFe ----------------------------------------------------------------------

QString TArquivosConfNFe::GetPathNFe(const QDateTime& Data, const QString& CNPJ, const QString& IE, int Modelo)
{
    QString modelo;
    if (Modelo == 0)
        modelo = m_conf->Owner() ? m_conf->Owner()->GetNomeModeloDFe() : QStringLiteral("NFe");
    else if (Modelo == 55)
        modelo = QStringLiteral("NFe");
    else if (Modelo == 65)
        modelo = QStringLiteral("NFCe");
    return GetPath(PathNFe, modelo, CNPJ, IE, Data, modelo);
}

QString TArquivosConfNFe::GetPathInu(const QString& CNPJ, const QString& IE, const QString& AModelo)
{
    // The invalid date makes GetPath use today for a date level.
    return GetPath(PathInu, QStringLiteral("Inu"), CNPJ, IE, QDateTime(), AModelo);
}

QString TArquivosConfNFe::GetPathEvento(TpcnTpEvento tipoEvento, const QString& CNPJ, const QString& IE,
                                        const QDateTime& Data)
{
    // The literal "Evento" groups the events, and the type of event may follow as a level below
    // it.
    const QString dir = GetPath(PathEvento, QStringLiteral("Evento"), CNPJ, IE, Data, QString());
    return ComLiteralDoEvento(dir, tipoEvento);
}

void TArquivosConfNFe::Assign(const TArquivosConf& de)
{
    TArquivosConf::Assign(de);
    // A plain TArquivosConf as source fills the common part, and the NF-e paths and switches of
    // this object stay as they are.
    const auto* n = dynamic_cast<const TArquivosConfNFe*>(&de);
    if (!n)
        return;
    EmissaoPathNFe = n->EmissaoPathNFe;
    SalvarEvento = n->SalvarEvento;
    SalvarApenasNFeProcessadas = n->SalvarApenasNFeProcessadas;
    NormatizarMunicipios = n->NormatizarMunicipios;
    PathNFe = n->PathNFe;
    PathInu = n->PathInu;
    PathEvento = n->PathEvento;
    PathArquivoMunicipios = n->PathArquivoMunicipios;
}

void TArquivosConfNFe::GravarIni(TIniFile& ini) const
{
    TArquivosConf::GravarIni(ini);
    const QString& s = m_conf->SessaoIni;
    ini.WriteBool(s, QStringLiteral("SalvarEvento"), SalvarEvento);
    ini.WriteBool(s, QStringLiteral("SalvarApenasNFeProcessadas"), SalvarApenasNFeProcessadas);
    ini.WriteBool(s, QStringLiteral("EmissaoPathNFe"), EmissaoPathNFe);
    ini.WriteBool(s, QStringLiteral("NormatizarMunicipios"), NormatizarMunicipios);
    // This path and the two after it are written as they stand, with no default filled in; when
    // empty, GetPath falls back to PathSalvar.
    ini.WriteString(s, QStringLiteral("PathNFe"), PathNFe);
    ini.WriteString(s, QStringLiteral("PathInu"), PathInu);
    ini.WriteString(s, QStringLiteral("PathEvento"), PathEvento);
    ini.WriteString(s, QStringLiteral("PathArquivoMunicipios"), PathArquivoMunicipios);
}

void TArquivosConfNFe::LerIni(const TIniFile& ini)
{
    TArquivosConf::LerIni(ini);
    const QString& s = m_conf->SessaoIni;
    SalvarEvento = ini.ReadBool(s, QStringLiteral("SalvarEvento"), SalvarEvento);
    SalvarApenasNFeProcessadas = ini.ReadBool(s, QStringLiteral("SalvarApenasNFeProcessadas"), SalvarApenasNFeProcessadas);
    EmissaoPathNFe = ini.ReadBool(s, QStringLiteral("EmissaoPathNFe"), EmissaoPathNFe);
    NormatizarMunicipios = ini.ReadBool(s, QStringLiteral("NormatizarMunicipios"), NormatizarMunicipios);
    PathNFe = ini.ReadString(s, QStringLiteral("PathNFe"), PathNFe);
    PathInu = ini.ReadString(s, QStringLiteral("PathInu"), PathInu);
    PathEvento = ini.ReadString(s, QStringLiteral("PathEvento"), PathEvento);
    PathArquivoMunicipios = ini.ReadString(s, QStringLiteral("PathArquivoMunicipios"), PathArquivoMunicipios);
}

// ---- TRespTecConf --------------------------------------------------------------------------

void TRespTecConf::Assign(const TRespTecConf& de)
{
    IdCSRT = de.IdCSRT;
    CSRT = de.CSRT;
}

void TRespTecConf::GravarIni(TIniFile& ini) const
{
    // Both values live in the session section, so nothing is saved while that has no name; LerIni
    // applies the same test.
    if (m_conf->SessaoIni.isEmpty())
        return;
    ini.WriteInteger(m_conf->SessaoIni, QStringLiteral("IdCSRT"), IdCSRT);
    ini.WriteString(m_conf->SessaoIni, QStringLiteral("CSRT"), CSRT);
}

void TRespTecConf::LerIni(const TIniFile& ini)
{
    if (m_conf->SessaoIni.isEmpty())
        return;
    IdCSRT = ini.ReadInteger(m_conf->SessaoIni, QStringLiteral("IdCSRT"), IdCSRT);
    CSRT = ini.ReadString(m_conf->SessaoIni, QStringLiteral("CSRT"), CSRT);
}

// ---- TConfiguracoes ------------------------------------------------------------------------

TConfiguracoes::TConfiguracoes(TCrvDFe* owner) : m_owner(owner)
{
    Criar();
}

// Makes the five groups through the Criar... methods, so a derived class decides their types. A
// second call replaces the groups, and values set in the earlier ones are lost.
void TConfiguracoes::Criar()
{
    m_geral = CriarGeralConf();
    m_webServices = CriarWebServicesConf();
    m_certificados = CriarCertificadosConf();
    m_arquivos = CriarArquivosConf();
    m_respTec = CriarRespTecConf();
}

// Makes a configuration with the base groups and a section name of the caller's choice, for use
// where the NF-e settings are not needed.
std::unique_ptr<TConfiguracoes> TConfiguracoes::CreateNomearSessao(TCrvDFe* owner, const QString& sessaoIni)
{
    auto c = std::make_unique<TConfiguracoes>(owner);
    c->SessaoIni = sessaoIni;
    return c;
}

// Asked again on each use and not kept. Null without an owner, which is why the groups test the
// result before passing a value on.
TDFeSSL* TConfiguracoes::SSL() const
{
    return m_owner ? m_owner->SSLPtr() : nullptr;
}

// Copies the contents group by group. Owner, SessaoIni and ChaveCryptINI stay those of this
// object, and the copied values reach its own front.
void TConfiguracoes::Assign(const TConfiguracoes& de)
{
    m_geral->Assign(*de.m_geral);
    m_webServices->Assign(*de.m_webServices);
    m_certificados->Assign(*de.m_certificados);
    m_arquivos->Assign(*de.m_arquivos);
    m_respTec->Assign(*de.m_respTec);
}

void TConfiguracoes::GravarIni(TIniFile& ini) const
{
    m_geral->GravarIni(ini);
    m_webServices->GravarIni(ini);
    m_certificados->GravarIni(ini);
    m_arquivos->GravarIni(ini);
    m_respTec->GravarIni(ini);
}

// Loading has effects at once: with an owner, libraries, connection data and certificate source
// are passed to the front as they are read.
void TConfiguracoes::LerIni(const TIniFile& ini)
{
    m_geral->LerIni(ini);
    m_webServices->LerIni(ini);
    m_certificados->LerIni(ini);
    m_arquivos->LerIni(ini);
    m_respTec->LerIni(ini);
}

// Loads the service list from a file named by the caller. Unlike TWebServicesConf::LerParams it
// has no embedded list to fall back on, so a missing or unreadable file throws.
void TConfiguracoes::LerParams(const QString& NomeArqParams)
{
    QFile f(NomeArqParams);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        throw ECrvDFeException(QStringLiteral("Arquivo de Parâmetro não encontrado: ") + NomeArqParams);
    m_webServices->Params = QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
}

// While the base constructor runs, virtual calls still reach the base versions, so the groups it
// makes are plain ones.
TConfiguracoesNFe::TConfiguracoesNFe(TCrvDFe* owner) : TConfiguracoes(owner)
{
    // The groups of the base were made by the base constructor: make them again as NF-e groups.
    Criar();
    SessaoIni = QStringLiteral("NFe");
    // Set after Criar, because the group that holds it has just been replaced. The name selects
    // both the embedded service list and the default file name in IniServicos.
    m_webServices->ResourceName = QStringLiteral("CrvNFeServicos");
}

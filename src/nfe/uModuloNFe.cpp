/*
 * Sets up the two fiscal components and the mail sender they share, then brings the first
 * component in line with the current company's settings before it is used. The constructor gives
 * both components fixed start-up values; SetCertificados later re-reads the settings and
 * overwrites certificate, web service, folder, SSL and mail values on CrvNFe1 alone. Settings come
 * from Parametros, or column by column from the company's row through CampoEmpresa. The reports
 * are owned by the module, while the components and m_danfe1 only point at them. Status changes
 * are turned into text that opens or closes the status window.
 */
#include "uModuloNFe.h"

#include <QFileInfo>

#include "DocumentosGuardados.h"
#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "CaravoRoot.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CrvException.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "CrvNFeDANFCeFortes.h"
#include "CrvNFeDANFeRL.h"
#include "uBaseDados.h"
#include "uPrincipal.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"

// Set by the first module constructed and cleared when that same module is destroyed, so it is
// null outside that lifetime.
TdmNFe* dmNFe = nullptr;

namespace {

// These folders are not used as written: each goes through CaminhoCaravo at the moment it is
// handed to a component or report.
const QString kPathNFe = QStringLiteral("C:\\Caravo\\NFE\\GERADAS");
const QString kPathInu = QStringLiteral("C:\\Caravo\\NFE\\INUTILIZADAS");
const QString kPathEvento = QStringLiteral("C:\\Caravo\\NFE\\EVENTOS");
const QString kPathSalvar = QStringLiteral("C:\\Caravo\\NFE\\SALVAR");
const QString kPathSchemas = QStringLiteral("C:\\Caravo\\Schemas\\NFe");
const QString kPathPDF = QStringLiteral("C:\\Caravo\\NFE\\PDF");
const QString kFormatoAlertaOperacao = QStringLiteral("[ %TAGNIVEL%%TAG% ] %DESCRICAO% - %MSG%");

// What both fiscal components carry before any SetCertificados.
void ConfigurarComponentePadrao(TCrvNFe& c)
{
    // Start-up values only. For CrvNFe1, SetCertificados later replaces the SSL choices, the alert
    // format, the UF, the environment and AguardarConsultaRet, so changing one of those here does
    // not change what it operates with after that call.
    TConfiguracoesNFe& conf = c.Configuracoes();
    conf.Geral().SetSSLLib(libOpenSSL);
    conf.Geral().SetSSLCryptLib(cryOpenSSL);
    conf.Geral().SetSSLHttpLib(httpOpenSSL);
    conf.Geral().SetSSLXmlSignLib(xsLibXml2);
    conf.Geral().SetFormatoAlerta(FORMATO_ALERTA_PADRAO);
    conf.Geral().ForcarGerarTagRejeicao938 = fgtSempre;
    conf.Arquivos().SepararPorCNPJ = true;
    conf.Arquivos().SepararPorAno = true;
    conf.Arquivos().SetSepararPorMes(true);
    conf.Arquivos().OrdenacaoPath.Clear();
    conf.WebServices().SetUF(QStringLiteral("MA"));
    conf.WebServices().Ambiente = taProducao;
    conf.WebServices().AguardarConsultaRet = 0;
    conf.WebServices().QuebradeLinha = QStringLiteral("|");
    conf.RespTec().IdCSRT = 0;
}

void CasasDecimaisPadrao(TCasasDecimais& c)
{
    c.Formato = tdetInteger;
    c.SetqCom(2);
    c.SetvUnCom(2);
    c.SetAliquota(2);
    c.MaskqCom = QStringLiteral(",0.00");
    c.MaskvUnCom = QStringLiteral(",0.00");
    c.MaskAliquota = QStringLiteral(",0.00");
}

// Margins in millimetres, the logo box empty and stretched.
void MargensELogo(TCrvDFeReport& r, double inferior, double superior, double esquerda, double direita)
{
    r.MargemInferior = inferior;
    r.MargemSuperior = superior;
    r.MargemEsquerda = esquerda;
    r.MargemDireita = direita;
    // Reset to the type's defaults before the two flags are set, so no earlier logo box setting
    // survives.
    r.ExpandeLogoMarcaConfig = TExpandeLogoMarcaConfig();
    r.ExpandeLogoMarcaConfig.Dimensionar = false;
    r.ExpandeLogoMarcaConfig.Esticar = true;
}

// A column of the current company's row, through the main data module's company query.
QVariant CampoEmpresa(const QString& campo)
{
    // Yields an invalid QVariant when there is no main data module or the company has no row;
    // callers then convert it to 0 or to an empty string, so a missing row looks to them like a
    // blank setting.
    TCrvQuery* q = BaseDados ? BaseDados->QryParametros : nullptr;
    if (!q)
        return {};
    // The company parameter is set only when the query has to be opened; an already open query is
    // read as it stands, on whatever row it shows.
    if (!q->Active()) {
        q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
        q->Open();
    }
    return q->IsEmpty() ? QVariant() : q->FieldByName(campo).Value();
}

// Tests shorten the web-service time-out through the environment; the program uses 18 s.
int TimeOutNFe()
{
    // An unset or non-numeric variable leaves ok false, and zero or a negative number is refused
    // as well. "500" gives 500 ms; "0" or "abc" gives 18000.
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("CARAVO_NFE_TIMEOUT_MS", &ok);
    return ok && ms > 0 ? ms : 18000;
}

} // namespace

// ---- SSL choices ---------------------------------------------------------------------------

void SetTipoSSL(TCrvNFe& componente, const QString& tipo)
{
    // The four choices are kept as one set, because each SSL type needs its matching encryption,
    // HTTP and XML signing parts.
    struct Escolha {
        TSSLLib lib;
        TSSLCryptLib crypt;
        TSSLHttpLib http;
        TSSLXmlSignLib xmlSign;
    };
    // Case and outer spaces do not matter, so " openssl " selects OpenSSL, and a blank setting
    // means WinCrypt. Any other text throws before the first setter runs, leaving the component
    // with its previous choices.
    const QString t = tipo.trimmed().toUpper();
    Escolha e;
    if (t == u"OPENSSL")
        e = {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2};
    else if (t == u"CAPICOM")
        e = {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom};
    else if (t.isEmpty() || t == u"WINCRYPT")
        e = {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2};
    else
        throw ECrvException(QStringLiteral("Tipo de SSL não reconhecido: %1").arg(tipo));
    TGeralConfNFe& g = componente.Configuracoes().Geral();
    g.SetSSLLib(e.lib);
    g.SetSSLCryptLib(e.crypt);
    g.SetSSLHttpLib(e.http);
    g.SetSSLXmlSignLib(e.xmlSign);
}

void ConfigurarTipoSSL(TCrvNFe& componente, const QString& tipo)
{
    componente.Configuracoes().WebServices().SetSSLType(TipoSSLConfigurado(tipo));
}

const QString kCertificadoSomenteSerie =
    QStringLiteral("Certificado digital informado apenas pelo número de série (A3): neste sistema o certificado é lido "
                   "do arquivo PFX.\rInforme o arquivo do certificado e a senha no sistema Caravo\r1. Menu "
                   "Configurações.\r2. Certificado e Email.\r--Certificado Digital--");

// The empty string is a signal: CrvNFe1StatusChange hides the status window on it. A status added
// to the component needs its own case here, or the window closes when that status arrives.
QString TextoStatusNFe(int status)
{
    switch (status) {
    case stNFeStatusServico: return QStringLiteral("Verificando Status do servico...");
    case stNFeRecepcao: return QStringLiteral("Enviando dados da NFe...");
    case stNFeRetRecepcao: return QStringLiteral("Recebendo dados da NFe...");
    case stNFeConsulta: return QStringLiteral("Consultando NFe...");
    case stNFeCancelamento: return QStringLiteral("Enviando cancelamento de NFe...");
    case stNFeInutilizacao: return QStringLiteral("Enviando pedido de inutilização...");
    case stNFeRecibo: return QStringLiteral("Consultando recibo de lote...");
    case stNFeCadastro: return QStringLiteral("Consultando cadastro...");
    case stNFeEmail: return QStringLiteral("Enviando nota eletrônica por e-mail...");
    case stNFeCCe: return QStringLiteral("Enviando carta de correção eletrônica...");
    case stNFeEvento: return QStringLiteral("Enviando evento...");
    default: return QString(); // idle and anything unlisted close the window
    }
}

// ---- Data module ---------------------------------------------------------------------------

TdmNFe::TdmNFe(QObject* parent)
    : QObject(parent), CrvNFe1(std::make_unique<TCrvNFe>()), CrvNFe2(std::make_unique<TCrvNFe>()),
      CrvNFeDANFeRL1(std::make_unique<TCrvNFeDANFeRL>()), CrvNFeDANFCeFortes1(std::make_unique<TCrvNFeDANFCeFortes>())
{
    setObjectName(QStringLiteral("dmNFe"));
    // Both components get the same mail object, so what SetEmailConfig writes later applies to
    // either of them.
    for (TCrvNFe* c : {CrvNFe1.get(), CrvNFe2.get()}) {
        ConfigurarComponentePadrao(*c);
        c->SetMAIL(&CrvMail1);
        c->OnStatusChange = [this] { CrvNFe1StatusChange(); };
    }

    TCrvNFeDANFeRL& rl = *CrvNFeDANFeRL1;
    MargensELogo(rl, 8, 8, 6, 6);
    CasasDecimaisPadrao(rl.CasasDecimais);
    rl.ExibeResumoCanhoto = false;
    rl.Sistema = QStringLiteral("Caravo");
    // m_danfe1 names the report that later settings go to, without owning it; ConfigurarDANFE may
    // point it at another one.
    m_danfe1 = &rl;
    CrvNFe1->SetDANFE(&rl);

    TCrvNFeDANFCeFortes& ce = *CrvNFeDANFCeFortes1;
    ce.MostraSetup = true;
    ce.UsaSeparadorPathPDF = true;
    ce.Sistema = QStringLiteral("Caravo - PDV | NFC-e 4.0");
    MargensELogo(ce, 0.8, 0.8, 0.6, 0.51);
    CasasDecimaisPadrao(ce.CasasDecimais);
    ce.SetTipoDANFE(tiNFCe);
    ce.ExibeTotalTributosItem = true;
    ce.ImprimeQRCodeLateral = true;
    ce.FormularioContinuo = true;
    ce.FonteLinhaItem = TRLFont();
    ce.FonteLinhaItem.Name = QStringLiteral("Lucida Console");
    ce.FonteLinhaItem.Size = 6.75; // 9 pixels at 96 dpi
    CrvNFe2->SetDANFE(&ce);

    // Host, port, SSL and TLS are placeholders until SetEmailConfig replaces them; the attempts
    // and both charsets are not touched there and stay as set here.
    CrvMail1.Host = QStringLiteral("127.0.0.1");
    CrvMail1.Port = QStringLiteral("25");
    CrvMail1.SetSSL = false;
    CrvMail1.SetTLS = false;
    CrvMail1.Attempts = 3;
    CrvMail1.DefaultCharset = TMailCharset::UTF_8;
    CrvMail1.IDECharset = TMailCharset::CP1252;
    CrvValidador1.IgnorarChar = QStringLiteral("./-");

    if (!dmNFe)
        dmNFe = this;
}

TdmNFe::~TdmNFe()
{
    // Another instance may hold the global, so it is cleared only when it points at this one.
    if (dmNFe == this)
        dmNFe = nullptr;
    // The status callbacks capture this module and the components hold the address of its mail
    // object, so both links are cut before the members are destroyed.
    for (TCrvNFe* c : {CrvNFe1.get(), CrvNFe2.get()}) {
        c->OnStatusChange = nullptr;
        c->SetMAIL(nullptr);
    }
}

void TdmNFe::ConfigurarPastas()
{
    TArquivosConfNFe& a = CrvNFe1->Configuracoes().Arquivos();
    a.PathNFe = CaminhoCaravo(kPathNFe);
    a.PathInu = CaminhoCaravo(kPathInu);
    a.PathEvento = CaminhoCaravo(kPathEvento);
    a.SetPathSalvar(CaminhoCaravo(kPathSalvar));
    a.SetPathSchemas(CaminhoCaravo(kPathSchemas));
}

void TdmNFe::SetCertificados()
{
    // Must come first: everything below reads Parametros or the company's row. Call the whole
    // method before loading documents, since it also empties the component's list of them.
    RelerConfiguracaoFiscal();
    const TParametrosNFE& nfe = Parametros->NFE;
    TConfiguracoesNFe& conf = CrvNFe1->Configuracoes();

    // Recomputed on every call, so a contingency caused by a lost connection does not outlast the
    // next call made with the connection back.
    FContigencia = nfe.FormaEmissao == u"2";

    // Unloaded so the next operation loads the certificate again with these settings.
    CrvNFe1->SSL().DescarregarCertificado();
    CrvNFe1->NotasFiscais().Clear();
    if (m_danfe1)
        m_danfe1->SetTipoDANFE(tiRetrato);

    conf.Geral().SetModeloDF(moNFe);
    conf.Geral().VersaoDF = TpcnVersaoDF(nfe.VersaoNFe);
    const int qrcode = CampoEmpresa(QStringLiteral("NFCE_QRCODE")).toInt();
    // The range check keeps the cast from producing a value beyond the enum's ends; a number
    // outside it leaves the QR code version as it was.
    if (qrcode >= veqr000 && qrcode <= veqr300)
        conf.Geral().VersaoQRCode = TpcnVersaoQrCode(qrcode);

    // A blank file setting is passed on blank instead of being resolved as a path, leaving the
    // serial number as the only identification given.
    conf.Certificados().DefinirPFXOuSerie(nfe.CertArquivo.isEmpty() ? QString() : CaminhoCaravo(nfe.CertArquivo),
                                          nfe.CertSerie);
    conf.Certificados().SetSenha(nfe.CertSenha.toUtf8());

    TWebServicesConf& ws = conf.WebServices();
    ws.SetUF(Parametros->Empresa.UF);
    ws.SetTimeOut(TimeOutNFe());
    ws.AguardarConsultaRet = 5000;
    ws.SetIntervaloTentativas(3000);
    ws.SetTentativas(10);
    ws.AjustaAguardaConsultaRet = true;
    ws.Visualizar = false;

    // a document refused by its schema is reported with the schema's complaint (the field)
    conf.Geral().ExibirErroSchema = true;
    conf.Geral().SetFormatoAlerta(kFormatoAlertaOperacao);
    conf.Geral().SetIdCSC(CampoEmpresa(QStringLiteral("NFCE_IDCSC")).toString());
    conf.Geral().SetCSC(CampoEmpresa(QStringLiteral("NFCE_CSC")).toString());

    ConfigurarPastas();

    // Only "0" is production: an unreadable setting never sends real documents.
    ws.Ambiente = nfe.Ambiente == 0 ? taProducao : taHomologacao;

    // Being offline can only switch contingency on, never off. With FormaEmissao "1", online gives
    // teNormal and offline gives teContingencia; with "2" both give teContingencia.
    if (!TemInternet())
        FContigencia = true;
    conf.Geral().FormaEmissao = FContigencia ? teContingencia : teNormal;
    conf.Geral().ForcarGerarTagRejeicao938 = fgtSempre;

    // An unrecognised type throws from here, after the certificate and folders are set but before
    // the SSL protocol and the mail settings are.
    SetTipoSSL(*CrvNFe1, CampoEmpresa(QStringLiteral("NFE_SSL_TIPO")).toString());
    ConfigurarTipoSSL(*CrvNFe1, CampoEmpresa(QStringLiteral("NFE_TSL_TIPO")).toString());

    SetEmailConfig();
}

void TdmNFe::SetEmailConfig()
{
    // The user name serves both as login and as sender address, and the single SSLTSL setting
    // drives both the SSL and the TLS flag.
    const TEmail& e = Parametros->Email;
    CrvMail1.Host = e.SMTPHost;
    CrvMail1.Port = QString::number(e.SMTPPorta);
    CrvMail1.Username = e.Usuario;
    CrvMail1.Password = e.Senha;
    CrvMail1.From = e.Usuario;
    CrvMail1.SetSSL = e.SSLTSL;
    CrvMail1.SetTLS = e.SSLTSL;
    CrvMail1.ReadingConfirmation = false;
    CrvMail1.UseThread = false;
    CrvMail1.FromName = e.Nome;
    // a mail server that stalls is given up within the time SEFAZ's services are given
    CrvMail1.TimeOut = TimeOutNFe();
}

void TdmNFe::prcDANFELogo()
{
    // With no report, a blank setting or a file that does not exist, the method returns without
    // touching the report's Logo.
    if (!m_danfe1)
        return;
    const QString logo = CampoEmpresa(QStringLiteral("NFE_IMG_LOGO")).toString();
    if (logo.trimmed().isEmpty())
        return;
    const QString caminho = CaminhoCaravo(logo);
    if (QFileInfo(caminho).isFile())
        m_danfe1->Logo = caminho;
}

void TdmNFe::ImprimirDANFEDoArquivo(QString arquivo, QString protocolo, QString recibo,
                                    QString chave)
{
    TCrvNFe& nfe = *CrvNFe1;
    nfe.SetDANFE(CrvNFeDANFeRL1.get());
    // Emptied first so that Imprimir, which works on the whole list, prints only the document
    // loaded here.
    nfe.NotasFiscais().Clear();
    // The stored path and the access key both go to ArquivoDoDocumento, which decides the file
    // actually loaded.
    nfe.NotasFiscais().LoadFromFile(ArquivoDoDocumento(arquivo.trimmed(), chave.trimmed()).trimmed());
    prcDANFELogo();
    if (CrvNFeDANFeRL1->Protocolo.isEmpty())
        CrvNFeDANFeRL1->Protocolo = protocolo;
    TNFeRetRecepcao& retorno = nfe.WebServices().Retorno();
    if (retorno.Recibo().isEmpty())
        retorno.SetRecibo(recibo);
    if (retorno.ChaveNFe.isEmpty())
        retorno.ChaveNFe = chave;
    nfe.NotasFiscais().Imprimir();
}

void TdmNFe::CrvNFe1StatusChange()
{
    const QString texto = TextoStatusNFe(CrvNFe1->Status());
    if (texto.isEmpty())
        MostrarStatus(QString(), QString(), false);
    else
        MostrarStatus(QStringLiteral("Enviando NF-e"), texto, true);
}

void TdmNFe::ConfigurarDANFE()
{
    // The report is built at most once; after that the method returns at once, without setting the
    // folders again. With another generator configured nothing is built, the constructor's report
    // stays in use and each call only sets the folders.
    if (DANFE_FortesReport)
        return;
    if (Parametros->NFE.GeradorDANFE == u"FORTESREPORT") {
        DANFE_FortesReport = std::make_unique<TCrvNFeDANFeRL>();
        TCrvNFeDANFeRL& d = *DANFE_FortesReport;
        // Moved together with the component's own pointer, so that SetCertificados and
        // prcDANFELogo act on the report that will print.
        m_danfe1 = &d;
        CrvNFe1->SetDANFE(&d);
        d.SetPathPDF(CaminhoCaravo(kPathPDF));
        d.PosCanhoto = prRodape;
        d.CasasDecimais.MaskqCom = QStringLiteral("###,###,###,##0.00");
        d.CasasDecimais.MaskvUnCom = QStringLiteral("###,###,###,##0.00");
    }
    ConfigurarPastas();
}

void RegistrarModuloNFe()
{
    // The module is made on request by name and handed its owner as QObject parent, which deletes
    // it; its constructor then fills dmNFe if that is still null.
    RegistrarModuloDados(QStringLiteral("TdmNFe"), [](QObject* dono) { return new TdmNFe(dono); });
}

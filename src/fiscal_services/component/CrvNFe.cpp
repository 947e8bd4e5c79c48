/*
 * Adapts the fiscal base component to the NF-e and NFC-e: it turns layouts and settings into table
 * lookups and schema names, builds the QR code address and the contingency key, and prints or
 * mails events. Table lookups take the model name, state and environment and end in the base
 * class. QR code requests first settle a version from the settings and the note's layout, then
 * meet in MontarQRCode. Printing needs a report attached through SetDANFE beforehand, and mailing
 * an event prints its PDF before the message goes out.
 */
#include "component/CrvNFe.h"

#include "CrvDFeReport.h"
#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "component/CrvNFeNotasFiscais.h"
#include "webservices/CrvWebServicesNFe.h"
#include "pcnNFe.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDate>

// The factory handed to the base makes the settings object a TConfiguracoesNFe, the type that the
// methods below read.
TCrvNFe::TCrvNFe()
    : TCrvDFe([](TCrvDFe* dono) { return std::make_unique<TConfiguracoesNFe>(dono); }),
      m_notasFiscais(std::make_unique<TNotasFiscais>(this)),
      m_cartaCorrecao(std::make_unique<TCartaCorrecao>()),
      m_eventoNFe(std::make_unique<TEventoNFe>()),
      m_inutNFe(std::make_unique<TinutNFe>()),
      m_webServices(std::make_unique<TWebServices>(this))
{
}

TCrvNFe::~TCrvNFe()
{
    // Unlinks the report while this object is still whole, so that it does not keep a pointer to a
    // destroyed component.
    SetDANFE(nullptr);
}

void TCrvNFe::SetDANFE(TCrvDFeDANFeReport* report)
{
    if (report == m_danfe)
        return;
    TCrvDFeDANFeReport* antigo = m_danfe;
    // The new value is stored before either report is told, so a call back into this setter with
    // the same report stops at the equality test.
    m_danfe = report;
    // A report that already belongs to another component keeps that link.
    if (antigo && antigo->CrvNFe == this)
        antigo->SetCrvNFe(nullptr);
    if (report)
        report->SetCrvNFe(this);
}

QString TCrvNFe::GetNomeModeloDFe()
{
    return ModeloDFToPrefixo(Configuracoes().Geral().ModeloDF());
}

QString TCrvNFe::ObterNomeSchemaServico(const QString& NomeServico)
{
    bool ok = false;
    const TLayOut layout = ServicoToLayOut(ok, NomeServico);
    // An unknown service gives an empty name, which GerarNomeArqSchema takes as having no schema.
    return ok ? SchemaNFeToStr(LayOutToSchema(layout)) : QString();
}

void TCrvNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, QString& URL, QString& Servico,
                                 QString& SoapAction)
{
    const TConfiguracoesNFe& c = Configuracoes();
    // Under the two SVC forms of issue the virtual authorizer's section stands in for the
    // configured state.
    QString uf = c.WebServices().UF();
    if (c.Geral().FormaEmissao == teSVCAN)
        uf = QStringLiteral("SVC-AN");
    else if (c.Geral().FormaEmissao == teSVCRS)
        uf = QStringLiteral("SVC-RS");
    // The configured layout version is the starting value; the base call receives it by reference
    // and can replace it.
    Versao = VersaoDFToDbl(c.Geral().VersaoDF);
    // Cleared first so that no address or action from an earlier call survives in the caller's
    // variables.
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    TCrvDFe::LerServicoDeParams(GetNomeModeloDFe(), uf, c.WebServices().Ambiente, LayOutToServico(LayOutServico),
                                Versao, URL, Servico, SoapAction);
}

QString TCrvNFe::LerVersaoDeParams(TLayOut LayOutServico)
{
    const TConfiguracoesNFe& c = Configuracoes();
    return FormatarVersaoDFe(TCrvDFe::LerVersaoDeParams(GetNomeModeloDFe(), c.WebServices().UF(),
                                                        c.WebServices().Ambiente, LayOutToServico(LayOutServico),
                                                        VersaoDFToDbl(c.Geral().VersaoDF)));
}

QString TCrvNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico)
{
    const QString nome = ObterNomeSchemaServico(LayOutToServico(ALayOut));
    if (nome.isEmpty())
        return QString();
    // VersaoServico is a copy, so the version of the file found, which the search writes back,
    // does not reach the caller.
    return LocalizarArquivoSchema(nome, VersaoServico);
}

QString TCrvNFe::GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico)
{
    if (VersaoServico == 0)
        return QString();
    const QString modelo = ASchemaEventoNFe == schEnvEPEC ? GetNomeModeloDFe() : QString();
    // Composes the exact name without looking for the file, unlike GerarNomeArqSchema: version 1
    // ends in "_v1.00.xsd". No separator is added after PathSchemas, so the folder has to bring
    // its own.
    return Configuracoes().Arquivos().PathSchemas() + SchemaEventoToStr(ASchemaEventoNFe) + modelo +
           QStringLiteral("_v") + FormatarVersaoDFe(VersaoServico) + QStringLiteral(".xsd");
}

void TCrvNFe::SetStatus(TStatusCrvNFe valor)
{
    // Setting the current status again raises no event, so listeners hear of changes alone.
    if (valor == m_status)
        return;
    m_status = valor;
    if (OnStatusChange)
        OnStatusChange();
}

bool TCrvNFe::EhAutorizacao(TpcnVersaoDF AVersao, TpcnModeloDF AModelo, int AUFCodigo)
{
    // For the NFC-e in layout 3.10 the state decides; in the other cases the layout version alone
    // does.
    if (AModelo == moNFCe && AVersao == ve310)
        return AUFCodigo != 13;
    return AVersao == ve310 || AVersao == ve400;
}

TSchemaNFe TCrvNFe::IdentificaSchema(const QString& AXML)
{
    // The first marker found wins, so the order of these tests matters for a text that holds more
    // than one. With no marker at all the answer is schNfe.
    if (AXML.contains(QStringLiteral("<infNFe")))
        return schNfe;
    if (AXML.contains(QStringLiteral("<infCanc")))
        return schcancNFe;
    if (AXML.contains(QStringLiteral("<infInut")))
        return schInutNFe;
    if (AXML.contains(QStringLiteral("<infEvento"))) {
        const qsizetype ini = AXML.indexOf(QStringLiteral("<tpEvento>"));
        const qsizetype fim = AXML.indexOf(QStringLiteral("</tpEvento>"));
        // 10 is the length of "<tpEvento>": with the tag at 0 and its closing tag at 16, mid(10,
        // 6) yields the six-digit code. Missing or reversed tags leave an empty code, which falls
        // through to schEnvCCe.
        const QString tp = ini >= 0 && fim > ini ? AXML.mid(ini + 10, fim - ini - 10).trimmed() : QString();
        if (tp == QLatin1String("110111"))
            return schEnvEventoCancNFe;
        if (tp == QLatin1String("210200") || tp == QLatin1String("210210") || tp == QLatin1String("210220") ||
            tp == QLatin1String("210240"))
            return schEnvConfRecebto;
        if (tp == QLatin1String("110140"))
            return schEnvEPEC;
        return schEnvCCe;
    }
    return schNfe;
}

// ---- NFC-e QR code ------------------------------------------------------------------------------

TpcnVersaoQrCode TCrvNFe::AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode, TpcnVersaoDF AVersaoXML)
{
    // Layouts before 4.00 get veqr000 whatever the settings ask for.
    if (AVersaoXML < ve400)
        return veqr000;
    // From 4.00 on, veqr100 is the floor: veqr000 rises to it and veqr300 stays. This relies on
    // the enum being declared in ascending order.
    return std::max(AVersaoQRCode, veqr100);
}

namespace {

TpcnVersaoDF VersaoDoLayout(double versao)
{
    bool ok = false;
    const TpcnVersaoDF v = DblToVersaoDF(ok, versao);
    // A version number the conversion does not know is treated as layout 4.00.
    return ok ? v : ve400;
}

// Each byte as two hexadecimal digits; lower case where the state's portal reads it so.
QString Hex(const QString& texto, bool minusculas)
{
    // "Az" becomes "417A", or "417a" in lower case.
    const QString h = QString::fromLatin1(texto.toUtf8().toHex().toUpper());
    return minusculas ? h.toLower() : h;
}

QString Sha1Hex(const QString& texto)
{
    // Upper case in every state; the lower-case choice in MontarQRCode does not reach the hash.
    return QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper());
}

QString DoisDigitos(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// `forma` selects how the text is laid out, while `numero` is the version used to look up the
// address and, in form 2, written in the text. They differ when version 3 is asked for without a
// recipient type: form 2 then carries the number 3.
QString TCrvNFe::MontarQRCode(int cUF, TpcnTipoAmbiente tpAmb, const QString& chave, const QString& cDest,
                              const QString& tpIdDest, const TDataHoraFuso& dEmi, Currency vNF, Currency vICMS,
                              const QString& digVal, int forma, int numero)
{
    const QString uf = CodigoUFToUF(cUF);
    const QString url = LerURLDeParams(QStringLiteral("NFCe"), uf, tpAmb, QStringLiteral("URL-QRCode"), numero);
    const QString amb = tpAmb == taProducao ? QStringLiteral("1") : QStringLiteral("2");
    const bool minusculas = cUF == 35 || cUF == 41 || cUF == 50;
    // The 35th digit of the access key holds the form of issue, and 9 marks offline contingency.
    // The size test keeps a short key from being read past its end.
    const bool contingencia = chave.size() >= 35 && chave.at(34) == QLatin1Char('9');
    const QString dia = DoisDigitos(DataDeTDateTime(dEmi.Valor).day());
    const QString csc = Configuracoes().Geral().CSC();
    const int idToken = Configuracoes().Geral().IdCSC().trimmed().toInt();

    // Forms 1 and 2 mix the CSC into their hash; form 3 does not use it.
    if (forma < 3 && csc.isEmpty())
        GerarException(QStringLiteral("CSC não informado para o QR-Code da NFC-e"));

    if (forma == 1) {
        QString p = QStringLiteral("chNFe=") + chave + QStringLiteral("&nVersao=100&tpAmb=") + amb;
        if (!cDest.isEmpty())
            p += QStringLiteral("&cDest=") + cDest;
        p += QStringLiteral("&dhEmi=") + Hex(DataHoraComFuso(dEmi, uf), minusculas) + QStringLiteral("&vNF=") +
             vNF.ToXml(2) + QStringLiteral("&vICMS=") + vICMS.ToXml(2) + QStringLiteral("&digVal=") +
             Hex(digVal, minusculas) + QStringLiteral("&cIdToken=");
        // Form 1 pads the token identifier to six digits, 1 becoming "000001", whereas form 2
        // writes it without leading zeros.
        const QString token = QStringLiteral("%1").arg(idToken, 6, 10, QLatin1Char('0'));
        // The CSC goes into the hash but not into the address. The hash covers the parameters
        // exactly as sent, so their order, case and formatting must be the same in both.
        const QString hash = Sha1Hex(p + token + csc);
        return url + (url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) + p + token +
               QStringLiteral("&cHashQRCode=") + hash;
    }
    // An address that already carries "?p=" is used as it stands, so the parameter is not added
    // twice.
    const QString base = url.contains(QStringLiteral("?p=")) ? url : url + QStringLiteral("?p=");
    if (forma == 2) {
        QString p = chave + QLatin1Char('|') + QString::number(numero) + QLatin1Char('|') + amb +
                    QLatin1Char('|');
        if (contingencia)
            p += dia + QLatin1Char('|') + vNF.ToXml(2) + QLatin1Char('|') + Hex(digVal, minusculas) + QLatin1Char('|');
        const QString token = QString::number(idToken);
        // Online, with environment 1 and token 1, the address carries "key|2|1|1|hash", and the
        // hash is taken over "key|2|1|1" followed directly by the CSC, with no bar between.
        return base + p + token + QLatin1Char('|') + Sha1Hex(p + token + csc);
    }
    QString p = chave + QStringLiteral("|3|") + amb;
    if (contingencia) {
        // The recipient fields keep their places even when empty: day 15 and value 100.00 without
        // a recipient give "key|3|1|15|100.00||", and the signature follows after one more bar.
        p += QLatin1Char('|') + dia + QLatin1Char('|') + vNF.ToXml(2) + QLatin1Char('|') + tpIdDest +
             QLatin1Char('|') + cDest;
        // The right side is evaluated before the append, so what gets signed is the text up to the
        // recipient, without the bar that precedes the signature.
        p += QLatin1Char('|') + QString::fromLatin1(SSL().CalcHash(p.toUtf8(), dgstSHA1, outBase64, true));
    }
    return base + p;
}

QString TCrvNFe::GetURLQRCode(const TNFe& FNFe)
{
    const TpcnVersaoQrCode versao =
        AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode, VersaoDoLayout(FNFe.infNFe.Versao));
    // veqr000 and veqr100 both count as version 1.
    const int numero = versao == veqr300 ? 3 : versao == veqr200 ? 2 : 1;
    const QString cnpjcpf = SomenteDigitos(FNFe.Dest.CNPJCPF);
    const QString cDest =
        (!FNFe.Dest.idEstrangeiro.isEmpty() ? FNFe.Dest.idEstrangeiro : cnpjcpf).trimmed();
    QString tpIdDest;
    // The type follows from the number of digits, 14 or 11; a foreign identifier counts when
    // neither length fits. With no document at all, type and recipient both stay empty.
    if (cnpjcpf.size() == 14)
        tpIdDest = QStringLiteral("1");
    else if (cnpjcpf.size() == 11)
        tpIdDest = QStringLiteral("2");
    else if (!FNFe.Dest.idEstrangeiro.isEmpty())
        tpIdDest = QStringLiteral("3");
    // Keeping just the digits strips the "NFe" prefix from the ID, which MontarQRCode needs
    // because it reads the key by position.
    return MontarQRCode(FNFe.Ide.cUF, FNFe.Ide.tpAmb, SomenteDigitos(FNFe.infNFe.ID), cDest, tpIdDest, FNFe.Ide.dEmi,
                        FNFe.Total.ICMSTot.vNF, FNFe.Total.ICMSTot.vICMS, FNFe.signature.DigestValue, numero, numero);
}

QString TCrvNFe::GetURLQRCode(int CUF, TpcnTipoAmbiente TipoAmbiente, const QString& AChaveNFe,
                              const QString& Destinatario, const TDataHoraFuso& DataHoraEmissao, Currency ValorTotalNF,
                              Currency ValorTotalICMS, const QString& DigestValue, double Versao)
{
    // The recipient shows up in the address for version 1 alone, since form 2 does not write it.
    const TpcnVersaoQrCode versao = AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode, VersaoDoLayout(Versao));
    const int numero = versao == veqr300 ? 3 : versao == veqr200 ? 2 : 1;
    // Versions 2 and 3 take the version-2 form here: the parts carry no recipient type.
    return MontarQRCode(CUF, TipoAmbiente, SomenteDigitos(AChaveNFe), Destinatario.trimmed(), QString(),
                        DataHoraEmissao, ValorTotalNF, ValorTotalICMS, DigestValue, numero < 2 ? 1 : 2, numero);
}

QString TCrvNFe::GetURLConsultaNFCe(int CUF, TpcnTipoAmbiente TipoAmbiente, double Versao)
{
    const TpcnVersaoQrCode v = AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode, VersaoDoLayout(Versao));
    // The table is asked by QR code version, not by layout version, so a 3.10 note looks up the
    // address under veqr000.
    return LerURLDeParams(QStringLiteral("NFCe"), CodigoUFToUF(CUF), TipoAmbiente, QStringLiteral("URL-ConsultaNFCe"),
                          VersaoQrCodeToDbl(v));
}

// Builds 36 digits: state (2), form of issue (1), document (14), value (14), ICMS flag, ST flag,
// day (2) and a check digit. The weights go by position, so each field has to keep its width.
QString TCrvNFe::GerarChaveContingencia(const TNFe& FNFe)
{
    const bool exterior = FNFe.Dest.EnderDest.UF.trimmed().toUpper() == QLatin1String("EX");
    QString chave;
    if (exterior)
        chave = QStringLiteral("99");
    else {
        // The state is that of the other end of the operation: the recipient's city on an outgoing
        // note, the issuer's on an incoming one. City 3550308 gives "35".
        const int cMun = FNFe.Ide.tpNF == tnSaida ? FNFe.Dest.EnderDest.cMun : FNFe.Emit.EnderEmit.cMun;
        chave = PadEsquerda(QString::number(cMun), 2, QLatin1Char('0')).left(2);
    }
    const TpcnTipoEmissao tp = FNFe.Ide.tpEmis;
    chave += (tp == teContingencia || tp == teFSDA || tp == teSVCAN || tp == teSVCRS) ? TipoEmissaoToStr(tp)
                                                                                      : QStringLiteral("0");
    // Only the digits: a formatted document ("111.444.777-35") would spoil the fixed width.
    chave += exterior ? QString(14, QLatin1Char('0')) : PadEsquerda(SomenteDigitos(FNFe.Dest.CNPJCPF), 14, QLatin1Char('0'));
    // The value goes in as cents: 1234.56 becomes "00000000123456".
    chave += PadEsquerda((FNFe.Total.ICMSTot.vNF * 100).ToXml(0), 14, QLatin1Char('0'));
    // 1 says that the tax is present, 2 that it is zero; the ST flag follows the same rule.
    chave += FNFe.Total.ICMSTot.vICMS.IsZero() ? QLatin1Char('2') : QLatin1Char('1');
    chave += FNFe.Total.ICMSTot.vST.IsZero() ? QLatin1Char('2') : QLatin1Char('1');
    chave += DoisDigitos(DataDeTDateTime(FNFe.Ide.dEmi.Valor).day());
    static const char pesos[] = "43298765432987654329876543298765432";
    int soma = 0;
    // Modulo 11 with one weight per digit from the left, the last being 2. The size test keeps
    // at() inside a key shorter than 35.
    for (int i = 0; i < 35 && i < chave.size(); ++i)
        soma += chave.at(i).digitValue() * (pesos[i] - '0');
    const int resto = soma % 11;
    // Remainders 0 and 1 give 0, as 11 minus them would not fit one digit; a remainder of 4 gives
    // 7.
    return chave + QString::number(resto < 2 ? 0 : 11 - resto);
}

// ---- prints and e-mail of events -----------------------------------------------------------------

TCrvDFeDANFeReport& TCrvNFe::ReportLigado()
{
    // The print methods pass through here, so they get a reference and need no null test of their
    // own.
    if (!m_danfe)
        GerarException(QStringLiteral("Componente DANFE não associado."));
    if (!m_danfe)  // the log handled the message: nothing to print with
        throw ECrvNFeException(QStringLiteral("Componente DANFE não associado."));
    return *m_danfe;
}

void TCrvNFe::ImprimirEvento()
{
    ReportLigado().ImprimirEVENTO(nullptr);
}

void TCrvNFe::ImprimirEventoPDF()
{
    // The cast fixes the argument type, so that overload resolution picks the form taking a TNFe
    // pointer.
    ReportLigado().ImprimirEVENTOPDF(static_cast<TNFe*>(nullptr));
}

void TCrvNFe::ImprimirInutilizacao()
{
    ReportLigado().ImprimirINUTILIZACAO(nullptr);
}

void TCrvNFe::ImprimirInutilizacaoPDF()
{
    ReportLigado().ImprimirINUTILIZACAOPDF(static_cast<TNFe*>(nullptr));
}

bool TCrvNFe::GravarStream(QIODevice& AStream)
{
    // Text already present in XmlEnvio goes out as it is; changes made to the events after it was
    // generated do not show.
    if (m_eventoNFe->XmlEnvio.isEmpty())
        m_eventoNFe->GerarXml();
    SubstituirConteudo(AStream, m_eventoNFe->XmlEnvio.toUtf8());
    return true;
}

void TCrvNFe::EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList& sMensagem,
                          const QStringList& sCC, const QStringList& Anexos, QIODevice* StreamNFe,
                          const QString& NomeArq, const QStringList& sReplyTo, const QStringList& sBCC)
{
    SetStatus(stNFeEmail);
    try {
        TCrvDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq, sReplyTo, sBCC);
    } catch (...) {
        // Goes back to idle before rethrowing, so a failed message does not leave the component in
        // the e-mail status.
        SetStatus(stIdle);
        throw;
    }
    SetStatus(stIdle);
}

void TCrvNFe::EnviarEmailEvento(const QString& sPara, const QString& sAssunto, const QStringList& sMensagem,
                                const QStringList& sCC, const QStringList& Anexos, const QStringList& sReplyTo)
{
    QStringList anexos = Anexos;
    // Must run before ArquivoPDF is read, because that path is what gets attached. Without a
    // report this throws and nothing is sent.
    ImprimirEventoPDF();
    anexos << ReportLigado().ArquivoPDF();
    // Lives until this method returns, so the sending must have finished reading it by then.
    QBuffer xml;
    GravarStream(xml);
    // With no event the id is empty and the attachment is named just "-procEventoNFe.xml".
    const QString id = m_eventoNFe->Evento.Count() > 0 ? m_eventoNFe->Evento.Items(0).InfEvento.id : QString();
    EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &xml,
                SomenteDigitos(id) + QStringLiteral("-procEventoNFe.xml"), sReplyTo);
}

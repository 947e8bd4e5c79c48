/*
 * Common ground of the fiscal components: sets up the settings and the SSL object, logs and raises
 * errors, saves XML files, sends mail, and finds service addresses and schema files. Addresses
 * come from an INI table read once and kept; a lookup goes from section to section until one has a
 * URL, then lets the schema files settle the version. Version arguments go in as the wanted
 * version and come back as the one found, with 0 meaning none. Errors in saving reach the log
 * handler first, which can mark them as handled and so stop the exception.
 */
#include "component/CrvDFe.h"

#include <QBuffer>
#include <QDir>
#include <QSaveFile>
#include <QFileDevice>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "CaravoRoot.h"
#include "CrvMail.h"
#include "RegraArquivos.h"

// Two decimals and a point in any locale, so 4 gives "4.00". Table keys and schema file names are
// built from this form, so changing it breaks both lookups.
QString FormatarVersaoDFe(double versao)
{
    return QString::number(versao, 'f', 2);
}

namespace {

// A version text with "," or "." as the decimal mark; 0 when it is not a number.
double LerVersao(const QString& texto)
{
    bool ok = false;
    const double v = QString(texto).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? v : 0;
}

QString Aspas(const QString& texto)
{
    return QLatin1Char('"') + texto + QLatin1Char('"');
}

} // namespace

// The settings object comes from a factory because a virtual call made in this constructor would
// not reach a derived class.
TCrvDFe::TCrvDFe()
{
    Iniciar([](TCrvDFe* dono) { return std::make_unique<TConfiguracoes>(dono); });
}

TCrvDFe::TCrvDFe(const TFabricaConfiguracoes& criarConfiguracoes)
{
    Iniciar(criarConfiguracoes);
}

// The settings must exist first, as the SSL object is filled from them. The factory therefore runs
// before m_ssl is created and must not count on it.
void TCrvDFe::Iniciar(const TFabricaConfiguracoes& criarConfiguracoes)
{
    m_configuracoes = criarConfiguracoes(this);
    m_ssl = std::make_unique<TDFeSSL>();
    TCertificadosConf& cert = m_configuracoes->Certificados();
    m_ssl->SetURLPFX(cert.URLPFX());
    m_ssl->SetArquivoPFX(cert.ArquivoPFX());
    m_ssl->SetDadosPFX(cert.DadosPFX());
    m_ssl->SetNumeroSerie(cert.NumeroSerie());
    m_ssl->SetSenha(cert.Senha());
    TWebServicesConf& ws = m_configuracoes->WebServices();
    m_ssl->ProxyHost = ws.ProxyHost();
    m_ssl->ProxyPass = ws.ProxyPass();
    m_ssl->ProxyPort = ws.ProxyPort();
    m_ssl->ProxyUser = ws.ProxyUser();
    m_ssl->TimeOut = ws.TimeOut();
    m_ssl->TimeOutConexao = ws.TimeOutConexao();
    m_ssl->TimeOutPorThread = ws.TimeOutPorThread();
    m_ssl->SetSSLCryptLib(m_configuracoes->Geral().SSLCryptLib());
    m_ssl->SetSSLHttpLib(m_configuracoes->Geral().SSLHttpLib());
    m_ssl->SetSSLXmlSignLib(m_configuracoes->Geral().SSLXmlSignLib());
}

TCrvDFe::~TCrvDFe()
{
    // The settings may still push into the front while they go.
    m_configuracoes.reset();
}

// Tratado is reset first, so with no handler or an empty message the error counts as not handled
// and GerarException throws.
void TCrvDFe::FazerLog(const QString& Msg, bool& Tratado)
{
    Tratado = false;
    if (!Msg.isEmpty() && OnGerarLog)
        OnGerarLog(Msg, Tratado);
}

// Returns normally when the log handler marks the error as handled, so callers need a path for
// that case, as Gravar has with its false.
void TCrvDFe::GerarException(const QString& Msg, const std::exception* E)
{
    QString texto = Msg;
    if (E) {
        // The library's own exceptions carry a QString message; the text of others is read as
        // UTF-8.
        const auto* crv = dynamic_cast<const ECrvException*>(E);
        const QString msgE = crv ? crv->Message() : QString::fromUtf8(E->what());
        texto = Msg.isEmpty() ? msgE : Msg + QStringLiteral("\r\n") + msgE;
    }
    bool tratado = false;
    FazerLog(QStringLiteral("ERRO: ") + texto, tratado);
    if (!tratado)
        throw ECrvDFeException(texto);
}

// Changes the declaration, not the bytes after it: content declared in another encoding is not
// converted, so it must already be UTF-8.
QByteArray ComDeclaracaoUTF8(const QByteArray& conteudo)
{
    // The usual declaration with UTF-8 is 38 bytes long, so the first 50 are enough to find it.
    const QByteArray inicio = conteudo.left(50).toLower();
    const qsizetype posEnc = inicio.indexOf("encoding");
    if (posEnc >= 0 && inicio.indexOf("utf-8", posEnc) > posEnc)
        return conteudo;
    // A declaration of another kind goes, so the text never holds two. It can only stand among the
    // instructions before the first element: the body is not searched (a signed document is long).
    QByteArray r = conteudo;
    qsizetype ini = -1, fim = -1;
    // Steps from one instruction to the next and stops at the first '<' that does not open one,
    // such as the root element.
    for (qsizetype i = r.indexOf('<'); i >= 0 && r.mid(i, 2) == "<?"; i = r.indexOf('<', fim + 2)) {
        fim = r.indexOf("?>", i);
        if (fim < 0)
            break;
        // The character after "<?xml" tells the declaration from instructions such as
        // "<?xml-stylesheet", which must stay.
        const char depois = fim > i + 5 ? r.at(i + 5) : ' ';
        if (r.mid(i, 5) == "<?xml" && (depois == ' ' || depois == '\t' || depois == '\r' || depois == '\n')) {
            ini = i;
            break;
        }
    }
    // The 2 takes in the closing "?>".
    if (ini >= 0 && fim > ini)
        r.remove(ini, fim + 2 - ini);
    return r.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

// Replaces all the content and leaves the stream open at its start, ready to be read.
void SubstituirConteudo(QIODevice& stream, const QByteArray& dados)
{
    // QBuffer ignores setData while it is open, so it is closed first and opened again below.
    if (auto* buffer = qobject_cast<QBuffer*>(&stream)) {
        buffer->close();
        buffer->setData(QByteArray());
    } else if (auto* arquivo = qobject_cast<QFileDevice*>(&stream)) {
        // Without this cut, content shorter than the old would leave the old tail in the file. A
        // closed file is emptied by Truncate when it is opened below.
        if (arquivo->isOpen())
            arquivo->resize(0);
    }
    if (!stream.isOpen())
        stream.open(QIODevice::ReadWrite | QIODevice::Truncate);
    stream.seek(0);
    stream.write(dados);
    stream.seek(0);
}

// Returns true once the file is in place, and false only when the log handler took the error;
// otherwise the failure leaves as an exception.
bool TCrvDFe::Gravar(const QString& NomeArquivo, const QByteArray& ConteudoXML, const QString& aPath,
                     bool ConteudoEhUTF8)
{
    try {
        const QString caminho = CaminhoCaravo(NomeArquivo);
        const QString nome = QFileInfo(caminho).fileName();
        if (nome.isEmpty())
            throw ECrvDFeException(QStringLiteral("Nome de arquivo não informado"));
        // A folder in the file name wins over aPath, and aPath wins over the default save folder.
        QString pasta = NomeArquivo.contains(QLatin1Char('/')) || NomeArquivo.contains(QLatin1Char('\\'))
                            ? QFileInfo(caminho).path()
                            : QString();
        if (pasta.isEmpty())
            pasta = aPath.isEmpty() ? m_configuracoes->Arquivos().PathSalvar() : CaminhoCaravo(aPath);
        pasta = pasta.trimmed();
        if (!pasta.endsWith(QLatin1Char('/')))
            pasta += QLatin1Char('/');

        QByteArray conteudo = ConteudoXML;
        conteudo.replace("<-><->", "");
        conteudo = ComDeclaracaoUTF8(conteudo);
        (void)ConteudoEhUTF8;  // the content is UTF-8 bytes either way

        QDir().mkpath(pasta);
        // whole or not at all: a new copy moved into place, so a process killed while it writes
        // leaves the file as it was (a document's fate may be read from it)
        QSaveFile f(pasta + nome);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error(f.errorString().toStdString());
        AjustarArquivoARegra(f);
        // A short write skips commit, and QSaveFile then discards the new copy when it goes out of
        // scope.
        if (f.write(conteudo) != conteudo.size() || !f.commit())
            throw std::runtime_error(f.errorString().toStdString());
        return true;
    } catch (const ECrvDFeException& e) {
        // This exception keeps its own text; other failures get "Erro ao salvar." in front through
        // GerarException.
        bool tratado = false;
        FazerLog(QStringLiteral("ERRO: ") + e.Message(), tratado);
        if (!tratado)
            throw;
        return false;
    } catch (const std::exception& e) {
        GerarException(QStringLiteral("Erro ao salvar."), &e);
        return false;
    }
}

void TCrvDFe::EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList& sMensagem,
                          const QStringList& sCC, const QStringList& Anexos, QIODevice* StreamNFe,
                          const QString& NomeArq, const QStringList& sReplyTo, const QStringList& sBCC)
{
    if (!m_mail)
        throw ECrvDFeException(QStringLiteral("Componente CrvMail não associado"));
    TCrvMail& mail = *m_mail;
    // The mail component is reused, so what an earlier message left is cleared first.
    mail.Clear();
    mail.AddAddress(sPara);
    mail.Subject = sAssunto;
    if (!sMensagem.isEmpty()) {
        // The plain text body is the message without its tags: "<b>Oi</b>" becomes "Oi". Each list
        // entry is handled alone, so a tag split over two entries stays. The list is copied
        // because replaceInStrings changes it in place.
        static const QRegularExpression marca(QStringLiteral("<[^>]*>"));
        mail.Body = sMensagem;
        mail.AltBody = QStringList(sMensagem).replaceInStrings(marca, QString());
    }
    mail.ClearAttachments();
    if (StreamNFe)
        mail.AddAttachment(StreamNFe, NomeArq);
    for (const QString& anexo : Anexos)
        mail.AddAttachment(anexo);
    for (const QString& cc : sCC)
        mail.AddCC(cc);
    for (const QString& bcc : sBCC)
        mail.AddBCC(bcc);
    for (const QString& r : sReplyTo)
        mail.AddReplyTo(r);
    mail.Send();
}

// ---- address table -------------------------------------------------------------------------

void TCrvDFe::CarregarParamsIni(bool SomenteSeNaoCarregado)
{
    // A table already read is kept, so later changes to Params count only after a call with
    // SomenteSeNaoCarregado false.
    if (SomenteSeNaoCarregado && m_iniParamsCarregado)
        return;
    TWebServicesConf& ws = m_configuracoes->WebServices();
    // Params filled in beforehand are used as they are; LerParams runs only when they are blank.
    if (ws.Params.join(QString()).trimmed().isEmpty())
        ws.LerParams();
    m_iniParams.Carregar(ws.Params);
    m_iniParamsCarregado = true;
}

void TCrvDFe::LerServicoChaveDeParams(const QString& NomeSessao, const QString& NomeServico, double& Versao,
                                      QString& URL)
{
    URL.clear();
    CarregarParamsIni();
    if (!m_iniParams.SectionExists(NomeSessao))
        return;
    const QString prefixo = NomeServico.toUpper() + QLatin1Char('_');
    const QString exata = m_iniParams.ReadString(NomeSessao, prefixo + FormatarVersaoDFe(Versao));
    QString chave;
    double achada = Versao;
    if (exata.isEmpty() || Versao == 0) {
        achada = 0;
        for (const QString& k : m_iniParams.ReadSection(NomeSessao)) {
            const QString maiuscula = k.toUpper();
            if (!maiuscula.startsWith(prefixo))
                continue;
            const double v = LerVersao(maiuscula.mid(prefixo.size()));
            // Versions above the wanted one are passed over. A wanted version of 0 matches nothing
            // here and so leads to the key without a version.
            if (v > 0 && v > achada && v <= Versao) {
                achada = v;
                chave = k;
            }
        }
    } else {
        chave = prefixo + FormatarVersaoDFe(Versao);
    }
    Versao = achada;
    // With no versioned key found, the service name alone is the key and Versao goes back as 0.
    URL = Versao > 0 ? m_iniParams.ReadString(NomeSessao, chave) : m_iniParams.ReadString(NomeSessao, NomeServico);
}

void TCrvDFe::LerDeParams(const QString& NomeSessao, const QString& NomeServico, double& Versao, QString& Servico)
{
    LerServicoChaveDeParams(NomeSessao, NomeServico, Versao, Servico);
}

void TCrvDFe::LerServicoDeParams(const QString& ModeloDFe, const QString& UF, TpcnTipoAmbiente TipoAmbiente,
                                 const QString& NomeServico, double& Versao, QString& URL, QString& Servico,
                                 QString& SoapAction)
{
    if (ModeloDFe.isEmpty())
        throw ECrvDFeException(QStringLiteral("ModeloDFe não pode ser vazio"));
    if (UF.isEmpty())
        throw ECrvDFeException(QStringLiteral("UF não pode ser vazia"));
    CarregarParamsIni();
    const QString recurso = Aspas(m_configuracoes->WebServices().ResourceName);
    // Model "NFe", state "SP" and production give "NFe_SP_P"; any other environment ends in "H".
    QString sessao = ModeloDFe + QLatin1Char('_') + UF + QLatin1Char('_') +
                     (TipoAmbiente == taProducao ? QLatin1Char('P') : QLatin1Char('H'));
    // A working copy: the lookups change it, while Versao keeps the wanted version for the next
    // section and the schema search.
    double v = Versao;

    // WSDL and SoapAction hold names of other sections, in which the same service is looked up.
    // The version found for the URL carries on into those lookups and can be lowered there. Both
    // texts are cleared first so that nothing stays from an earlier section.
    auto lerSessao = [&]() {
        LerServicoChaveDeParams(sessao, NomeServico, v, URL);
        Servico.clear();
        SoapAction.clear();
        const QString wsdl = m_iniParams.ReadString(sessao, QStringLiteral("WSDL"));
        if (!wsdl.isEmpty())
            LerDeParams(wsdl, NomeServico, v, Servico);
        const QString acao = m_iniParams.ReadString(sessao, QStringLiteral("SoapAction"));
        if (!acao.isEmpty())
            LerDeParams(acao, NomeServico, v, SoapAction);
    };
    lerSessao();

    QStringList visitadas;
    // Follows "Usar" from section to section until one gives a URL. If A points to B and B back to
    // A, the second arrival at A raises the exception instead of looping for ever.
    while (URL.isEmpty()) {
        if (visitadas.join(QLatin1Char(';')).contains(sessao))
            throw ECrvDFeException(QStringLiteral("Redirecionamento circular detectado: Sessão ") + Aspas(sessao) +
                                   QStringLiteral(" no arquivo ") + recurso);
        visitadas << sessao;
        // A missing section reads as an empty URL, so it is told apart only here.
        if (!m_iniParams.SectionExists(sessao))
            throw ECrvDFeException(QStringLiteral("Sessão ") + Aspas(sessao) +
                                   QStringLiteral(", não encontrada no arquivo ") + recurso);
        const QString usar = m_iniParams.ReadString(sessao, QStringLiteral("Usar"));
        if (usar.isEmpty())
            throw ECrvDFeException(QStringLiteral("URL para o serviço ") + Aspas(NomeServico) +
                                   QStringLiteral(" não encontrada na sessão ") + Aspas(sessao) +
                                   QStringLiteral(" no arquivo ") + recurso);
        sessao = usar;
        // Starts again from the wanted version, since the last section may have lowered it or set
        // it to 0.
        v = Versao;
        lerSessao();
    }

    // A schema file decides over the table: asked for 4.00 with a 3.10 address and a 4.00 schema,
    // Versao ends as 4.00. A schema folder without any .xsd file raises an exception here, even
    // though the URL was found.
    const QString schema = ObterNomeSchemaServico(NomeServico);
    if (!schema.isEmpty()) {
        double versaoSchema = Versao;
        LocalizarArquivoSchema(schema, versaoSchema);
        if (versaoSchema > 0)
            v = versaoSchema;
    }
    // When neither table nor schema gives a version, the wanted one stays.
    if (v > 0)
        Versao = v;
}

void TCrvDFe::LerServicoDeParams(const QString& ModeloDFe, const QString& UF, TpcnTipoAmbiente TipoAmbiente,
                                 const QString& NomeServico, double& Versao, QString& URL)
{
    QString servico, acao;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, acao);
}

// VersaoBase is passed by value and serves as the in and out argument, so the caller gets the
// version found. A service without a URL raises an exception here too.
double TCrvDFe::LerVersaoDeParams(const QString& ModeloDFe, const QString& UF, TpcnTipoAmbiente TipoAmbiente,
                                  const QString& NomeServico, double VersaoBase)
{
    QString url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
    return VersaoBase;
}

QString TCrvDFe::LerURLDeParams(const QString& ModeloDFe, const QString& UF, TpcnTipoAmbiente TipoAmbiente,
                                const QString& NomeServico, double VersaoBase)
{
    QString url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
    return url;
}

// ---- schema files --------------------------------------------------------------------------

QString TCrvDFe::ExtrairVersaoDoNomeSchema(const QString& NomeArquivo) const
{
    // "nfe_v4.00.xsd" gives "4.00". A name without "_v" gives empty text, which converts to
    // version 0 and is passed over in the search.
    const int p = NomeArquivo.indexOf(QStringLiteral("_v"));
    if (p < 0)
        return QString();
    const int inicio = p + 2;
    const int fim = NomeArquivo.indexOf(QStringLiteral(".xsd"), inicio, Qt::CaseInsensitive);
    return fim < 0 ? NomeArquivo.mid(inicio) : NomeArquivo.mid(inicio, fim - inicio);
}

QString TCrvDFe::FormatarVersaoSchema(double Versao) const
{
    return Versao > 0 ? FormatarVersaoDFe(Versao) : QString();
}

double TCrvDFe::ConverterVersaoSchema(const QString& VersaoTexto) const
{
    return LerVersao(VersaoTexto);
}

// Returns the full path of the exact version or of the highest lower one, and puts the version
// chosen in Versao. When nothing fits, the path is empty and Versao is 0.
QString TCrvDFe::LocalizarArquivoSchema(const QString& NomeSchema, double& Versao)
{
    if (NomeSchema.isEmpty())
        return QString();
    const QString pasta = m_configuracoes->Arquivos().PathSchemas();
    // The file list is kept per folder: files added later to the same folder are not seen until
    // the path changes.
    if (pasta != m_pathSchemas) {
        m_listaDeSchemas.clear();
        m_pathSchemas = pasta;
    }
    if (m_listaDeSchemas.isEmpty()) {
        m_listaDeSchemas = QDir(pasta).entryList({QStringLiteral("*.xsd")}, QDir::Files);
        if (m_listaDeSchemas.isEmpty())
            throw ECrvDFeException(QStringLiteral("Nenhum arquivo de Schema encontrado na pasta: \r\n") + pasta);
        // Gives the search a fixed order: between two names with the same version, the first one
        // wins.
        m_listaDeSchemas.sort();
    }
    const QString procurado = Versao != 0 ? NomeSchema + QStringLiteral("_v") + FormatarVersaoSchema(Versao) +
                                                QStringLiteral(".xsd")
                                          : NomeSchema + QStringLiteral(".xsd");
    QString achado;
    for (const QString& n : m_listaDeSchemas)
        if (n.compare(procurado, Qt::CaseInsensitive) == 0) {
            achado = n;
            break;
        }
    if (achado.isEmpty()) {
        double melhor = 0;
        // Asked for 4.00 with only _v2.00 and _v3.10 in the folder, this picks _v3.10. A request
        // without a version accepts the exact name alone.
        if (Versao > 0) {
            const QString prefixo = NomeSchema + QStringLiteral("_v");
            for (const QString& n : m_listaDeSchemas) {
                if (!n.startsWith(prefixo))
                    continue;
                const double v = ConverterVersaoSchema(ExtrairVersaoDoNomeSchema(n));
                if (v > 0 && v > melhor && v <= Versao) {
                    melhor = v;
                    achado = n;
                }
            }
        }
        Versao = melhor;
    }
    // Folder and name are joined as they are, so the schema path has to end with a separator.
    return achado.isEmpty() ? QString() : pasta + achado;
}

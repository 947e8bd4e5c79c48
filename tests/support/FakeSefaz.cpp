/*
 * Plays the tax authority's web services on a loopback TLS server. Atender names the service and
 * the message root of each request, records it, and takes the reply from the queue, else from a
 * handler, else answers HTTP 500. The static builders make the reply XML that tests and handlers
 * use. Submitted NF-es are also judged by JulgarNFe, and a refusal kept in m_rejeitadas rewrites
 * replies that would authorise the same key. m_mutex guards the shared state and is not recursive,
 * so handlers are called without it.
 */
#include "support/FakeSefaz.h"

#include <QFile>
#include <algorithm>
#include <QRegularExpression>

#include <zlib.h>

#include "support/CertificadosTeste.h"
#include "support/TestEnv.h"

namespace caravo::test {

namespace {

// Service names of the address table and the path of each at the peer.
const QList<std::pair<const char*, const char*>>& Servicos()
{
    // The first name is the key written to the address table; the second is the last part of the
    // path, which Atender compares with the request.
    static const QList<std::pair<const char*, const char*>> s = {
        {"NfeStatusServico_4.00", "NFeStatusServico4"},       {"NfeAutorizacao_4.00", "NFeAutorizacao4"},
        {"NfeRetAutorizacao_4.00", "NFeRetAutorizacao4"},     {"NfeConsultaProtocolo_4.00", "NFeConsultaProtocolo4"},
        {"NfeInutilizacao_4.00", "NFeInutilizacao4"},         {"RecepcaoEvento_4.00", "NFeRecepcaoEvento4"},
        {"NfeConsultaCadastro_4.00", "CadConsultaCadastro4"}, {"NFeDistribuicaoDFe_1.00", "NFeDistribuicaoDFe"},
        {"AdministrarCSCNFCe_1.00", "CscNFCe"},         {"EventoEPEC_4.00", "EventoEPEC"},
    };
    return s;
}

// The first element inside the body element of a SOAP envelope, and its text.
void LerMensagem(RequisicaoSefaz& r)
{
    // Only a prefixed tag without attributes, such as "<soap:Body>", is found. Otherwise mensagem
    // and raiz stay empty and the request is known by its path alone.
    const int body = r.envelope.indexOf(":Body>");
    if (body < 0)
        return;
    // 6 is the length of ":Body>", so the search starts right after the Body tag.
    const int abre = r.envelope.indexOf('>', r.envelope.indexOf('<', body + 6));  // the body element
    const int fimBody = r.envelope.lastIndexOf('<', r.envelope.lastIndexOf(":Body>"));  // "</...:Body>"
    const int fecha = r.envelope.lastIndexOf("</", fimBody - 1);                         // the body element's end
    // An element closed in itself, as in "<soap:Body><x/></soap:Body>", has no end tag after abre
    // and leaves the message empty.
    if (abre < 0 || fecha <= abre)
        return;
    r.mensagem = r.envelope.mid(abre + 1, fecha - abre - 1);
    // Skips an XML declaration and a prefix: "<nfe:enviNFe" gives "enviNFe". A compressed batch is
    // base64 text, matches nothing and leaves raiz empty.
    static const QRegularExpression raiz(QStringLiteral("^\\s*(?:<\\?xml[^>]*\\?>)?\\s*<(?:[\\w.-]+:)?([\\w.-]+)"));
    const auto m = raiz.match(QString::fromUtf8(r.mensagem));
    if (m.hasMatch())
        r.raiz = m.captured(1);
}

} // namespace

FakeSefaz::FakeSefaz()
{
    m_servidor = std::make_unique<LoopbackHttpServer>([this](const HttpRequisicao& req) { return Atender(req); });
    const CertificadoTeste& servidor = CertificadoServidorTeste();
    // The certificate, its key and the CA file are set before the server starts to listen.
    m_servidor->UsarTls(servidor.arquivoPem, servidor.arquivoChave, ArquivoCATeste());
    m_servidor->Iniciar();
}

FakeSefaz::~FakeSefaz()
{
    {
        std::lock_guard<std::mutex> trava(m_mutex);
        // Lets a request held in Atender leave its wait before the server is told to stop.
        m_fim = true;
    }
    m_cv.notify_all();
    m_servidor->Parar();
}

void FakeSefaz::ForaDoAr()
{
    m_servidor->Parar();
}

void FakeSefaz::NoAr()
{
    m_servidor->Iniciar();
}

QString FakeSefaz::Url(const QString& servico) const
{
    return m_servidor->Url() + QStringLiteral("/ws/") + servico;
}

void FakeSefaz::Programar(const QString& servico, const RespostaSefaz& resposta)
{
    std::lock_guard<std::mutex> trava(m_mutex);
    // Each queued reply serves one request, in order. The name may be the service or the message
    // root, such as "NFeAutorizacao4" or "enviNFe".
    m_fila[servico].append(resposta);
}

void FakeSefaz::LimparProgramacao()
{
    std::lock_guard<std::mutex> trava(m_mutex);
    m_fila.clear();
}

void FakeSefaz::DefinirTratador(const QString& servico, Tratador tratador)
{
    std::lock_guard<std::mutex> trava(m_mutex);
    // A handler stays for later requests and replaces the one before; it is used only when no
    // queued reply fits.
    m_tratadores[servico] = std::move(tratador);
}

QList<RequisicaoSefaz> FakeSefaz::Recebidas() const
{
    std::lock_guard<std::mutex> trava(m_mutex);
    return m_recebidas;
}

QList<RequisicaoSefaz> FakeSefaz::Recebidas(const QString& servico) const
{
    QList<RequisicaoSefaz> r;
    // The other overload returns a copy made under the lock, so the filtering runs without it.
    for (const RequisicaoSefaz& q : Recebidas())
        if (q.servico == servico || q.raiz == servico)
            r.append(q);
    return r;
}

void FakeSefaz::Segurar()
{
    std::lock_guard<std::mutex> trava(m_mutex);
    // From now on requests stop in Atender after being recorded, until Liberar or the destructor.
    m_segurar = true;
}

void FakeSefaz::Liberar()
{
    {
        std::lock_guard<std::mutex> trava(m_mutex);
        m_segurar = false;
    }
    m_cv.notify_all();
}

bool FakeSefaz::EsperarRequisicaoSegura(int ms)
{
    std::unique_lock<std::mutex> trava(m_mutex);
    // Returns true at once if a request is already held, and false when the time runs out.
    return m_cv.wait_for(trava, std::chrono::milliseconds(ms), [this] { return m_seguras > 0; });
}

void FakeSefaz::DefinirRelogio(std::function<QDateTime()> relogio)
{
    std::lock_guard<std::mutex> trava(m_mutex);
    m_relogio = std::move(relogio);
}

QDateTime FakeSefaz::Agora() const
{
    std::lock_guard<std::mutex> trava(m_mutex);
    // The clock function runs with m_mutex held, so it must not call a method of this object that
    // takes the lock.
    return m_relogio ? m_relogio() : QDateTime::currentDateTime();
}

// Reduces a 44-digit key to what identifies the numbered document, such as
// "55|001|000000123|11222333000181". Keys that differ only in the other digits, such as the month,
// give the same text.
static QString NumeroDaChave(const QString& chave)
{
    // model (21-22), series (23-25), number (26-34) and emitter (7-20)
    return chave.mid(20, 2) + QLatin1Char('|') + chave.mid(22, 3) + QLatin1Char('|') + chave.mid(25, 9) +
           QLatin1Char('|') + chave.mid(6, 14);
}

QString FakeSefaz::RegistrarChave(const QString& chave)
{
    std::lock_guard<std::mutex> trava(m_mutex);
    const QString numero = NumeroDaChave(chave);
    const QString atual = m_chaves.value(numero);
    // The same key may be registered again and gets 100 each time. A different key for a number
    // already taken gets 539, and the first key stays.
    if (!atual.isEmpty() && atual != chave)
        return QStringLiteral("539");
    m_chaves[numero] = chave;
    return QStringLiteral("100");
}

QString FakeSefaz::ChaveDoNumero(const QString& chave) const
{
    std::lock_guard<std::mutex> trava(m_mutex);
    // Empty when no key was registered for this number.
    return m_chaves.value(NumeroDaChave(chave));
}

void FakeSefaz::GravarTabelaServicos(const QString& arquivo) const
{
    static const char* const ufs[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS",
                                      "MG", "PA", "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC",
                                      "SP", "SE", "TO", "SVRS", "SVAN", "SVC-AN", "SVC-RS", "AN"};
    // Writes one section for each model, environment and authority: 2 x 2 x 32 = 128.
    QByteArray texto;
    for (const char* modelo : {"NFe", "NFCe"})
        for (const char* amb : {"P", "H"})
            for (const char* uf : ufs) {
                // The authority comes before the environment, as in "[NFCe_PR_H]".
                texto += QStringLiteral("[%1_%2_%3]\r\n").arg(QLatin1String(modelo), QLatin1String(uf), QLatin1String(amb)).toUtf8();
                // The "?uf=" ending tells Atender which section an address was read from, since
                // all of them lead to this one server.
                for (const auto& [chave, caminho] : Servicos())
                    texto += QByteArray(chave) + '=' + Url(QLatin1String(caminho)).toUtf8() + "?uf=" + uf + "\r\n";
                // a state's NFC-e states its own published addresses, which the rules check
                const auto publicado = EnderecoNFCePublicado(QLatin1String(uf), QByteArray(amb) == "P" ? QStringLiteral("1") : QStringLiteral("2"));
                // Each of the two addresses falls back to this server on its own when no published
                // one is given.
                const QString qr = publicado.first.isEmpty() ? Url(QStringLiteral("qrcode")) : publicado.first;
                const QString consulta = publicado.second.isEmpty() ? Url(QStringLiteral("consulta")) : publicado.second;
                texto += "URL-QRCode=" + qr.toUtf8() + "\r\n";
                texto += "URL-ConsultaNFCe=" + consulta.toUtf8() + "\r\n\r\n";
            }
    QFile f(arquivo);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(texto);
}

void FakeSefaz::GravarTabelaDoPrograma(const QString& arquivo) const
{
    // the file the program's resource is built from
    QFile programa(PastaFontes() + QStringLiteral("/data/CrvNFeServicos.ini"));
    programa.open(QIODevice::ReadOnly);
    QString texto = QString::fromUtf8(programa.readAll());
    // a service's address, not the NFC-e's own (URL-...) nor a comment
    static const QRegularExpression servico(QStringLiteral("^([A-Za-z][\\w.]*_\\d+\\.\\d+)=https?://[^/\r\n]+"),
                                            QRegularExpression::MultilineOption);
    texto.replace(servico, QStringLiteral("\\1=") + m_servidor->Url());
    QFile f(arquivo);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(texto.toUtf8());
}

QByteArray FakeSefaz::Envelope(const QByteArray& resultado, const QString& servico)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
           servico.toUtf8() + "\">" + resultado + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

RespostaSefaz FakeSefaz::ComPrefixoNoEnvelope(const QByteArray& resultado, const QString& servico)
{
    // Matches opening and closing tags but not "<?xml", since a letter or underscore must follow.
    // "</cStat>" becomes "</nfe:cStat>". The input's names must have no prefix yet, or they would
    // get a second one.
    static const QRegularExpression nome(QStringLiteral("<(/?)([A-Za-z_][\\w.-]*)"));
    QString texto = QString::fromUtf8(resultado);
    // With the prefix in use the default namespace has to go; it is matched as this exact text.
    texto.replace(QStringLiteral(" xmlns=\"http://www.portalfiscal.inf.br/nfe\""), QString());
    texto.replace(nome, QStringLiteral("<\\1nfe:\\2"));
    RespostaSefaz r;
    r.corpo = Envelope(texto.toUtf8(), servico);
    // Declared on the envelope, so it covers each prefixed name inside. As corpo is now complete,
    // Atender sends it without wrapping it again.
    r.corpo.replace("<soap:Envelope ", "<soap:Envelope xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\" ");
    return r;
}

QByteArray FakeSefaz::LoteDescompactado(const QByteArray& mensagem)
{
    // An uncompressed batch comes back unchanged, so passing a batch through here twice does no
    // harm; AutorizarLotes does so by way of NFesDoLote.
    if (mensagem.contains("<enviNFe"))
        return mensagem;
    const QByteArray gz = QByteArray::fromBase64(mensagem.trimmed());
    z_stream z{};
    // 15 is the largest window and the added 16 makes zlib expect a gzip header and trailer.
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return QByteArray();
    QByteArray saida;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = uInt(gz.size());
    int r = Z_OK;
    // Runs one buffer at a time until the stream ends. Empty, cut or damaged data ends the loop
    // with another code, and the partial output is dropped for an empty result.
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        saida.append(buf, int(sizeof buf - z.avail_out));
    }
    inflateEnd(&z);
    return r == Z_STREAM_END ? saida : QByteArray();
}

QList<FakeSefaz::NFeRecebida> FakeSefaz::NFesDoLote(const QByteArray& mensagem)
{
    QList<NFeRecebida> r;
    const QString lote = QString::fromUtf8(LoteDescompactado(mensagem));
    // The lazy match ends at the nearest "</NFe>", so two notes in a batch stay apart; the
    // character after the name keeps out longer names that start with "NFe".
    static const QRegularExpression nfe(QStringLiteral("<NFe[\\s>].*?</NFe>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression id(QStringLiteral("Id=\"NFe(\\d{44})\""));
    static const QRegularExpression digest(QStringLiteral("<DigestValue>([^<]*)</DigestValue>"));
    for (auto it = nfe.globalMatch(lote); it.hasNext();) {
        const QString texto = it.next().captured(0);
        // A note without a 44-digit Id or without a digest is still listed, with that field empty.
        r.append({id.match(texto).captured(1), digest.match(texto).captured(1), texto.toUtf8()});
    }
    return r;
}

QByteArray FakeSefaz::Motivo(int cStat, const QByteArray& padrao)
{
    // For these codes the fixed text wins over the caller's default.
    switch (cStat) {
    case 108: return "Servico Paralisado Momentaneamente (curto prazo)";
    case 109: return "Servico Paralisado sem Previsao";
    case 225: return "Rejeicao: Falha no Schema XML do lote de NFe";
    case 656: return "Rejeicao: Consumo Indevido";
    case 778: return "Rejeicao: Informado NCM inexistente [nItem:1]";
    default: return padrao;
    }
}

QByteArray FakeSefaz::RetInutNFe(int cStat, int modelo, int serie, int inicial, int final)
{
    // Only 102 counts as accepted here and carries a protocol number; another code gets a refusal
    // text and no nProt.
    return "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
           "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>" + QByteArray::number(cStat) + "</cStat><xMotivo>" +
           Motivo(cStat, cStat == 102 ? "Inutilizacao de numero homologado" : "Rejeicao: Faixa de numeracao utilizada") +
           "</xMotivo><cUF>41</cUF><ano>26</ano><CNPJ>" + QByteArray(CNPJ_TESTE) + "</CNPJ><mod>" +
           QByteArray::number(modelo) + "</mod><serie>" + QByteArray::number(serie) + "</serie><nNFIni>" +
           QByteArray::number(inicial) + "</nNFIni><nNFFin>" + QByteArray::number(final) +
           "</nNFFin><dhRecbto>2026-03-05T14:07:09-03:00</dhRecbto>" +
           (cStat == 102 ? QByteArray("<nProt>141260000000009</nProt>") : QByteArray()) + "</infInut></retInutNFe>";
}

QByteArray FakeSefaz::ProtNFe(const QString& chave, int cStat, const QString& digVal, const QString& nProt)
{
    // Decides whether the nProt element appears: authorised and denied notes have it, refused ones
    // do not. The Id attribute carries the number in each case.
    const bool autorizado = cStat == 100 || cStat == 150;
    const bool denegado = cStat == 110 || cStat == 205 || cStat == 301 || cStat == 302 || cStat == 303;  // with its protocol too
    // The six values go in through one arg call, which fills the places in a single pass, so a
    // "%1" inside a value is not replaced again.
    return QStringLiteral("<protNFe versao=\"4.00\"><infProt Id=\"ID%1\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4"
                          "</verAplic><chNFe>%2</chNFe><dhRecbto>2024-03-05T14:08:10-03:00</dhRecbto>%3%4<cStat>%5"
                          "</cStat><xMotivo>%6</xMotivo></infProt></protNFe>")
        .arg(nProt, chave, autorizado || denegado ? QStringLiteral("<nProt>%1</nProt>").arg(nProt) : QString(),
             digVal.isEmpty() ? QString() : QStringLiteral("<digVal>%1</digVal>").arg(digVal), QString::number(cStat),
             autorizado ? QStringLiteral("Autorizado o uso da NF-e")
             : denegado ? QStringLiteral("Uso Denegado: Irregularidade fiscal do destinatario")
                        : QString::fromUtf8(Motivo(cStat, "Rejeicao: Duplicidade de NF-e")))
        .toUtf8();
}

QByteArray FakeSefaz::RetEnviNFeSincrono(const QByteArray& protNFe, int cStat)
{
    // This cStat speaks for the batch; the result of the note itself is in protNFe. With 104 the
    // batch counts as processed even if the note was refused.
    return "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>"
           "SP_NFE_PL009_V4</verAplic><cStat>" + QByteArray::number(cStat) + "</cStat><xMotivo>" +
           (cStat == 104 ? QByteArray("Lote processado") : Motivo(cStat, "Rejeicao: Duplicidade de NF-e")) +
           "</xMotivo><cUF>35</cUF><dhRecbto>2024-03-05T14:08:10-03:00</dhRecbto>" + protNFe + "</retEnviNFe>";
}

QByteArray FakeSefaz::RetEnviNFeAssincrono(const QString& nRec, int cStat)
{
    // Only 103 yields a receipt number to ask with later; other codes leave infRec out.
    return "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>"
           "SP_NFE_PL009_V4</verAplic><cStat>" + QByteArray::number(cStat) + "</cStat><xMotivo>" +
           (cStat == 103 ? QByteArray("Lote recebido com sucesso") : QByteArray("Rejeicao: Lote recusado")) +
           "</xMotivo><cUF>35</cUF><dhRecbto>2024-03-05T14:08:10-03:00</dhRecbto>" +
           (cStat == 103 ? "<infRec><nRec>" + nRec.toUtf8() + "</nRec><tMed>1</tMed></infRec>" : QByteArray()) +
           "</retEnviNFe>";
}

QByteArray FakeSefaz::RetConsReciNFe(const QString& nRec, int cStat, const QList<QByteArray>& protocolos)
{
    const QByteArray motivo = cStat == 104   ? "Lote processado"
                              : cStat == 105 ? "Lote em processamento"
                                             : "Rejeicao: Recibo nao encontrado";
    QByteArray r = "<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                   "<verAplic>SP_NFE_PL009_V4</verAplic><nRec>" + nRec.toUtf8() + "</nRec><cStat>" +
                   QByteArray::number(cStat) + "</cStat><xMotivo>" + motivo + "</xMotivo><cUF>35</cUF>"
                   "<dhRecbto>2024-03-05T14:08:10-03:00</dhRecbto>";
    // Added whatever the status is, so the caller must pass none when the batch is still being
    // processed.
    for (const QByteArray& p : protocolos)
        r += p;
    return r + "</retConsReciNFe>";
}

void FakeSefaz::AutorizarLotes()
{
    // Answers a batch with its results at once or with a receipt that the second handler redeems.
    DefinirTratador(QStringLiteral("NFeAutorizacao4"), [this](const RequisicaoSefaz& r) {
        const QByteArray lote = LoteDescompactado(r.mensagem);
        QList<QByteArray> protocolos;
        for (const NFeRecebida& n : NFesDoLote(lote)) {
            // Judged before its number is registered, so a refused note does not use up the number
            // and a corrected one with another key can still take it.
            const RejeicaoSefaz rejeicao = Julgar(n.xml);
            protocolos << (rejeicao ? ProtNFeRejeitada(n.chave, rejeicao)
                                    : ProtNFe(n.chave, RegistrarChave(n.chave).toInt(), n.digest));
        }
        RespostaSefaz resposta;
        // The direct answer holds a single protocol, so it needs both the request for it and
        // exactly one note. Other batches, an empty one included, get a receipt.
        if (lote.contains("<indSinc>1</indSinc>") && protocolos.size() == 1) {
            resposta.resultado = RetEnviNFeSincrono(protocolos.first());
            return resposta;
        }
        // Locked only from here, because Julgar and RegistrarChave take the same mutex themselves.
        std::lock_guard<std::mutex> trava(m_mutex);
        // Eight fixed digits and the batch count padded to seven: the first receipt is
        // "351000000000001".
        const QString recibo = QStringLiteral("35100000%1").arg(m_lotes.size() + 1, 7, 10, QLatin1Char('0'));
        m_lotes[recibo] = protocolos;
        resposta.resultado = RetEnviNFeAssincrono(recibo);
        return resposta;
    });
    DefinirTratador(QStringLiteral("NFeRetAutorizacao4"), [this](const RequisicaoSefaz& r) {
        static const QRegularExpression nRec(QStringLiteral("<nRec>(\\d+)</nRec>"));
        const QString recibo = nRec.match(QString::fromUtf8(r.mensagem)).captured(1);
        std::lock_guard<std::mutex> trava(m_mutex);
        RespostaSefaz resposta;
        // The batch is not removed, so asking again gives the same protocols. An unknown receipt
        // gets 225.
        resposta.resultado = m_lotes.contains(recibo) ? RetConsReciNFe(recibo, 104, m_lotes.value(recibo))
                                                      : RetConsReciNFe(recibo, 225);
        return resposta;
    });
}

RejeicaoSefaz FakeSefaz::Julgar(const QByteArray& nfe) const
{
    QSet<int> desligadas;
    {
        std::lock_guard<std::mutex> trava(m_mutex);
        // Copied so that the rules run without the lock held.
        desligadas = m_regrasDesligadas;
    }
    return JulgarNFe(nfe, desligadas);
}

void FakeSefaz::DesligarRegra(int cStat)
{
    std::lock_guard<std::mutex> trava(m_mutex);
    m_regrasDesligadas.insert(cStat);
}

QByteArray FakeSefaz::ProtNFeRejeitada(const QString& chave, const RejeicaoSefaz& rejeicao)
{
    QByteArray p = ProtNFe(chave, rejeicao.cStat, QString());
    // 9 is the length of "<xMotivo>". The text between the tags is replaced by the reason the
    // rules gave, and the rest of the protocol stays.
    const int i = p.indexOf("<xMotivo>") + 9;
    return p.left(i) + rejeicao.xMotivo.toUtf8() + p.mid(p.indexOf("</xMotivo>"));
}

void FakeSefaz::SemAutorizarRejeitadas(QByteArray& corpo) const
{
    // The optional prefix lets it find protocols in replies made by ComPrefixoNoEnvelope as well.
    static const QRegularExpression prot(QStringLiteral("<(?:\\w+:)?protNFe[\\s>].*?</(?:\\w+:)?protNFe>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression chave(QStringLiteral("<(?:\\w+:)?chNFe>(\\d{44})<"));
    static const QRegularExpression cStat(QStringLiteral("<(?:\\w+:)?cStat>(\\d+)<"));
    QString texto = QString::fromUtf8(corpo);
    bool mudou = false;
    qsizetype de = 0;
    for (;;) {
        const auto m = prot.match(texto, de);
        if (!m.hasMatch())
            break;
        const QString p = m.captured(0);
        const QString k = chave.match(p).captured(1);
        const int c = cStat.match(p).captured(1).toInt();
        RejeicaoSefaz rejeicao;
        {
            std::lock_guard<std::mutex> trava(m_mutex);
            // A key that was not refused gives a default value, which counts as no refusal in the
            // test below.
            rejeicao = m_rejeitadas.value(k);
        }
        // Only protocols that authorise, 100 or 150, are replaced; one that already refuses or
        // denies keeps its scripted text.
        if (rejeicao && (c == 100 || c == 150)) {
            const QString novo = QString::fromUtf8(ProtNFeRejeitada(k, rejeicao));
            texto.replace(m.capturedStart(0), m.capturedLength(0), novo);
            // The search goes on after the new text, whose length may differ: a 400-character
            // protocol put in at 500 resumes at 900.
            de = m.capturedStart(0) + novo.size();
            mudou = true;
        } else {
            de = m.capturedEnd(0);
        }
    }
    // Without a replacement the body keeps its original bytes, with no trip through QString.
    if (mudou)
        corpo = texto.toUtf8();
}

QByteArray FakeSefaz::RetConsSitNFe(const QString& chave, int cStat, const QByteArray& protNFe, const QByteArray& outros)
{
    QByteArray motivo = "Autorizado o uso da NF-e";
    // The reason follows the status of the note: cancelled, known under another key (613, which
    // names the key passed in), authorised, or else a text from Motivo.
    if (cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155)
        motivo = "Cancelamento de NF-e homologado";
    else if (cStat == 613)
        motivo = "Rejeicao: Chave de Acesso difere da existente em BD [chNFe:" + chave.toUtf8() + "]";
    else if (cStat != 100 && cStat != 150)
        motivo = Motivo(cStat, "Rejeicao: NF-e inexistente");
    return "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>"
           "SP_NFE_PL009_V4</verAplic><cStat>" + QByteArray::number(cStat) + "</cStat><xMotivo>" + motivo +
           "</xMotivo><cUF>35</cUF><dhRecbto>2024-03-06T10:00:00-03:00</dhRecbto><chNFe>" + chave.toUtf8() +
           "</chNFe>" + protNFe + outros + "</retConsSitNFe>";
}

QByteArray FakeSefaz::ProcEventoNFe(const QString& chave, const QString& tpEvento, int nSeq, const QString& nProt,
                                    bool comNamespace, const QByteArray& xCorrecao)
{
    // The Id takes the sequence in two digits, "01" for 1, after the event type and the key, while
    // nSeqEvento carries the plain number.
    const QByteArray seq = QByteArray::number(nSeq).rightJustified(2, '0');
    // Type 110111 gets the cancellation details and ignores xCorrecao; other types are written as
    // a correction letter. xCorrecao goes in as it is, so it must already be escaped for XML.
    const QByteArray det = tpEvento == QLatin1String("110111")
                               ? "<descEvento>Cancelamento</descEvento><nProt>135240000012345</nProt><xJust>Venda "
                                 "cancelada pelo cliente</xJust>"
                               : "<descEvento>Carta de Correcao</descEvento><xCorrecao>" +
                                     (xCorrecao.isEmpty() ? QByteArray("Endereco do destinatario corrigido") : xCorrecao) +
                                     "</xCorrecao>";
    const QByteArray x = tpEvento == QLatin1String("110111") ? "Cancelamento registrado" : "CC-e registrada";
    return "<procEventoNFe versao=\"1.00\"" +
           (comNamespace ? QByteArray(" xmlns=\"http://www.portalfiscal.inf.br/nfe\"") : QByteArray()) +
           "><evento versao=\"1.00\"><infEvento Id=\"ID" + tpEvento.toUtf8() + chave.toUtf8() + seq +
           "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave.toUtf8() +
           "</chNFe><dhEvento>2024-03-06T09:00:00-03:00</dhEvento><tpEvento>" + tpEvento.toUtf8() +
           "</tpEvento><nSeqEvento>" + QByteArray::number(nSeq) + "</nSeqEvento><verEvento>1.00</verEvento>"
           "<detEvento versao=\"1.00\">" + det + "</detEvento></infEvento></evento><retEvento versao=\"1.00\">"
           "<infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
           "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + chave.toUtf8() + "</chNFe><tpEvento>" +
           tpEvento.toUtf8() + "</tpEvento><xEvento>" + x + "</xEvento><nSeqEvento>" + QByteArray::number(nSeq) +
           "</nSeqEvento><dhRegEvento>2024-03-06T09:00:05-03:00</dhRegEvento><nProt>" + nProt.toUtf8() +
           "</nProt></infEvento></retEvento></procEventoNFe>";
}

QByteArray FakeSefaz::RetEvento(const QString& chave, const QString& tpEvento, int nSeq, int cStat, const QString& nProt,
                                const QByteArray& motivo)
{
    // These codes mean the event was registered: they get an nProt element and, unless motivo is
    // given, the text for success.
    const bool registrado = cStat == 135 || cStat == 136 || cStat == 155;
    // No namespace is declared here; inside RetEnvEvento the element takes that of its parent.
    return "<retEvento versao=\"1.00\"><infEvento Id=\"ID" + nProt.toUtf8() + "\"><tpAmb>2</tpAmb><verAplic>"
           "SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" + QByteArray::number(cStat) + "</cStat><xMotivo>" +
           (!motivo.isEmpty() ? motivo
            : registrado  ? QByteArray("Evento registrado e vinculado a NF-e")
                          : QByteArray("Rejeicao: Duplicidade de evento")) +
           "</xMotivo><chNFe>" + chave.toUtf8() + "</chNFe><tpEvento>" + tpEvento.toUtf8() + "</tpEvento><xEvento>"
           "Evento</xEvento><nSeqEvento>" + QByteArray::number(nSeq) + "</nSeqEvento><dhRegEvento>"
           "2024-03-06T09:00:05-03:00</dhRegEvento>" + (registrado ? "<nProt>" + nProt.toUtf8() + "</nProt>" : QByteArray()) +
           "</infEvento></retEvento>";
}

QByteArray FakeSefaz::RetEnvEvento(int cStat, const QList<QByteArray>& retEventos)
{
    // 128 only says the batch was processed; the outcome of each event is in its own retEvento.
    QByteArray r = "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
                   "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
                   QByteArray::number(cStat) + "</cStat><xMotivo>" +
                   (cStat == 128 ? QByteArray("Lote de evento processado") : Motivo(cStat, "Rejeicao: Lote recusado")) +
                   "</xMotivo>";
    for (const QByteArray& e : retEventos)
        r += e;
    return r + "</retEnvEvento>";
}

void FakeSefaz::RegistrarEventos()
{
    // Accepts every event with 135, without checking the key or whether it was sent before.
    DefinirTratador(QStringLiteral("NFeRecepcaoEvento4"), [](const RequisicaoSefaz& r) {
        static const QRegularExpression inf(QStringLiteral("<infEvento[^>]*>.*?</infEvento>"),
                                            QRegularExpression::DotMatchesEverythingOption);
        auto campo = [](const QString& t, const QString& tag) {
            // Finds only tags without prefix or attributes; a missing field comes back empty, and
            // an empty sequence number turns into 0.
            const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(tag));
            return re.match(t).captured(1);
        };
        QList<QByteArray> resultados;
        // Counts within one request, so each request's first event gets protocol
        // "135240000070001".
        int n = 0;
        for (auto it = inf.globalMatch(QString::fromUtf8(r.mensagem)); it.hasNext();) {
            const QString t = it.next().captured(0);
            resultados << RetEvento(campo(t, QStringLiteral("chNFe")), campo(t, QStringLiteral("tpEvento")),
                                    campo(t, QStringLiteral("nSeqEvento")).toInt(), 135,
                                    QStringLiteral("13524000007%1").arg(++n, 4, 10, QLatin1Char('0')));
        }
        RespostaSefaz resposta;
        resposta.resultado = RetEnvEvento(128, resultados);
        return resposta;
    });
}

QByteArray FakeSefaz::RetDistDFeInt(int cStat, const QString& xMotivo, const QList<QByteArray>& docs,
                                     const QString& ultNSU, const QString& maxNSU)
{
    QByteArray r = "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
                   "<verAplic>1.4.0</verAplic><cStat>" + QByteArray::number(cStat) + "</cStat><xMotivo>" +
                   xMotivo.toUtf8() + "</xMotivo><dhResp>2024-03-06T10:00:00-03:00</dhResp><ultNSU>" + ultNSU.toUtf8() +
                   "</ultNSU><maxNSU>" + maxNSU.toUtf8() + "</maxNSU>";
    // With no documents the loteDistDFeInt element is left out altogether, not sent empty.
    if (!docs.isEmpty()) {
        r += "<loteDistDFeInt>";
        for (const QByteArray& d : docs)
            r += d;
        r += "</loteDistDFeInt>";
    }
    return r + "</retDistDFeInt>";
}

QByteArray FakeSefaz::DocZip(const QString& nsu, const QString& schema, const QByteArray& xml)
{
    z_stream z{};
    // Adding 16 to the window size makes gzip output, the same form LoteDescompactado reads.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can have, so the single deflate call with
    // Z_FINISH below has room to complete.
    QByteArray saida(int(deflateBound(&z, uLong(xml.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    z.avail_in = uInt(xml.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = uInt(saida.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes really written; without this, uninitialised ones would be
    // encoded too.
    saida.resize(int(z.total_out));
    deflateEnd(&z);
    return "<docZip NSU=\"" + nsu.toUtf8() + "\" schema=\"" + schema.toUtf8() + "\">" + saida.toBase64() + "</docZip>";
}

HttpResposta FakeSefaz::Atender(const HttpRequisicao& req)
{
    RequisicaoSefaz r;
    // "/ws/NFeAutorizacao4?uf=SP" gives the service "NFeAutorizacao4" and the section "SP".
    // Without "?uf=" the section is empty.
    r.servico = QString::fromUtf8(req.caminho).section(QLatin1Char('/'), -1).section(QLatin1Char('?'), 0, 0);
    r.secao = QString::fromUtf8(req.caminho).section(QStringLiteral("?uf="), 1);
    // The header's value may come in quotes, which would spoil comparisons.
    r.soapAction = QString::fromUtf8(req.cabecalhos.value("soapaction")).remove(QLatin1Char('"'));
    r.envelope = req.corpo;
    r.cabecalhos = req.cabecalhos;
    r.certificadoCliente = req.certificadoCliente;
    r.conexao = req.conexao;
    LerMensagem(r);
    // a path of the shipped table ("NFeAutorizacao4.asmx", "NfeConsulta4"): the service the
    // message's namespace names, as an authority routes it
    const bool conhecido = std::any_of(Servicos().begin(), Servicos().end(),
                                       [&](const auto& s) { return r.servico == QLatin1String(s.second); });
    if (!conhecido) {
        // The closing quote in the pattern makes it take the last part of a whole namespace. With
        // no match the name from the path stays.
        static const QRegularExpression wsdl(QStringLiteral("portalfiscal\\.inf\\.br/nfe/wsdl/([\\w.]+)\""));
        const auto m = wsdl.match(QString::fromUtf8(r.envelope));
        if (m.hasMatch())
            r.servico = m.captured(1);
    }
    // Either sign is enough: a compressed batch has no readable root, and a path may not name the
    // service.
    const bool autorizacao = r.servico == u"NFeAutorizacao4" || r.raiz == u"enviNFe";
    if (autorizacao)
        for (const NFeRecebida& n : NFesDoLote(r.mensagem)) {
            // Runs before the lock below, as Julgar takes the same mutex.
            const RejeicaoSefaz rejeicao = Julgar(n.xml);
            if (rejeicao)
                qWarning("SEFAZ rules: %s refused %d %s %s", qPrintable(n.chave), rejeicao.cStat,
                         qPrintable(rejeicao.xMotivo), qPrintable(rejeicao.detalhe));
            std::lock_guard<std::mutex> trava(m_mutex);
            // The last submission of a key decides: one that passes the rules clears an earlier
            // refusal, so later replies may authorise it.
            if (rejeicao)
                m_rejeitadas.insert(n.chave, rejeicao);
            else
                m_rejeitadas.remove(n.chave);
        }

    RespostaSefaz resposta;
    bool temResposta = false;
    Tratador tratador;
    {
        std::unique_lock<std::mutex> trava(m_mutex);
        m_recebidas.append(r);
        // A reply queued under the service name goes before one queued under the message root.
        for (const QString& chave : {r.servico, r.raiz}) {
            if (!m_fila.value(chave).isEmpty()) {
                // Taken while locked, so two requests at the same moment cannot get the same
                // reply.
                resposta = m_fila[chave].takeFirst();
                temResposta = true;
                break;
            }
        }
        // The service's handler is preferred and the root's is the fallback. It is copied here and
        // called after the lock is gone.
        if (!temResposta)
            tratador = m_tratadores.value(r.servico, m_tratadores.value(r.raiz));
        // By now the request is recorded and its queued reply or handler chosen, so changes made
        // during the hold do not affect that choice. A handler itself runs only after the release.
        if (m_segurar) {
            ++m_seguras;
            m_cv.notify_all();
            // The wait gives up the mutex, so the test can still read the requests and call
            // Liberar.
            m_cv.wait(trava, [this] { return !m_segurar || m_fim; });
            --m_seguras;
        }
    }
    if (!temResposta && tratador) {
        // Called without the lock, since the handlers set by AutorizarLotes take it themselves.
        resposta = tratador(r);
        temResposta = true;
    }
    HttpResposta http;
    // Names the service in the answer, so a test that forgot to script it can see which one was
    // called.
    if (!temResposta) {
        http.status = 500;
        http.corpo = "Servico nao programado: " + r.servico.toUtf8();
        http.contentType = "text/plain";
        return http;
    }
    http.status = resposta.http;
    // A bare result gets the SOAP envelope with the service's name; a body given in full goes out
    // as it is, even if a result was set too.
    http.corpo = resposta.corpo.isEmpty() && !resposta.resultado.isEmpty() ? Envelope(resposta.resultado, r.servico)
                                                                           : resposta.corpo;
    // Covers queued replies as well as handlers, so a scripted authorisation cannot pass a note
    // the rules refused.
    if (autorizacao || r.servico == u"NFeRetAutorizacao4" || r.raiz == u"consReciNFe")
        SemAutorizarRejeitadas(http.corpo);
    if (resposta.enchimento > 0) {
        const qsizetype marca = http.corpo.indexOf("@@");
        // Without the "@@" mark no padding is added.
        if (marca >= 0) {
            constexpr qint64 kBloco = 64 * 1024;
            // Splits the padding so it is not all held in memory: 150000 bytes are 2 blocks of
            // 65536 and 18928 in fim. The text after the mark must be copied before the truncate
            // below cuts it off.
            http.fim = QByteArray(qsizetype(resposta.enchimento % kBloco), 'a') + http.corpo.mid(marca + 2);
            http.corpo.truncate(marca);
            http.bloco = QByteArray(kBloco, 'a');
            http.vezes = resposta.enchimento / kBloco;
        }
    }
    http.semTamanho = resposta.semTamanho;
    http.contentType = resposta.contentType;
    http.atrasoMs = resposta.atrasoMs;
    http.semResposta = resposta.semResposta;
    return http;
}

} // namespace caravo::test

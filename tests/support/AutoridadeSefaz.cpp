/*
 * Plays the tax authority behind FakeSefaz, with a memory of what it took. The constructor
 * registers one handler per service; each reads the request, draws an outcome, updates the
 * documents in porNumero or the voided numbers in inutilizados, notes it and replies. Taking a
 * request and delivering its reply are separate, so a reply can be lost after the state has
 * changed, and a later request meets that state. m_falhou and m_consultas gather what went wrong
 * in a step until ConsultasDoPasso clears them. Between MatarNoEnvio and Reviver a send can also
 * end with its process killed.
 */
#include "support/AutoridadeSefaz.h"

#include <QRegularExpression>

namespace caravo::test {
namespace {

// Finds the first element of that name written without prefix or attributes. The text comes back
// as it stands in the XML, entities included, and a missing field gives an empty string, which
// toInt turns into 0.
QString Campo(const QByteArray& xml, const char* nome)
{
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(nome)));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

RespostaSefaz Resultado(const QByteArray& r)
{
    RespostaSefaz s;
    s.resultado = r;
    return s;
}

RespostaSefaz Mudo()
{
    RespostaSefaz s;
    s.semResposta = true;
    return s;
}

// The same number under another random code: another document of that number.
QString OutraChave(const QString& chave)
{
    // Changes only the digit at index 35, just past the part NumeroId reads, so the number stays
    // the same. A 9 becomes 1 and anything else becomes 9, so the result always differs from the
    // key given.
    return chave.left(35) + (chave.mid(35, 1) == u"9" ? QStringLiteral("1") : QStringLiteral("9")) + chave.mid(36);
}

// emitter, model, series and number of a key
QString NumeroId(const QString& chave) { return chave.mid(6, 28); }
// Builds the same 28 characters that the overload cuts out of a key: model 55, series 1, number
// 123 after the CNPJ give 55001000000123. The zero padding is what makes the two forms match.
QString NumeroId(const QString& cnpj, int modelo, int serie, int numero)
{
    return cnpj + QString::number(modelo) + QStringLiteral("%1").arg(serie, 3, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(numero, 9, 10, QLatin1Char('0'));
}

// The reply to a voiding request, naming what was asked (emitter, state, year, model, series, range).
QByteArray RetornoInutilizacao(const QByteArray& pedido, int cStat, int inicial = 0, int final = 0)
{
    QString campos;
    for (const char* c : {"cUF", "ano", "CNPJ", "mod", "serie", "nNFIni", "nNFFin"}) {
        QString v = Campo(pedido, c);
        // A bound above zero replaces the one requested, for a reply about part of the range; zero
        // repeats the request.
        if (inicial > 0 && QLatin1String(c) == QLatin1String("nNFIni"))
            v = QString::number(inicial);
        if (final > 0 && QLatin1String(c) == QLatin1String("nNFFin"))
            v = QString::number(final);
        campos += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(c), v);
    }
    // Only 102 and 563 carry a protocol number; the refusals 256 and 241 leave that place empty.
    return QStringLiteral("<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>%1"
                          "</tpAmb><verAplic>SP</verAplic><cStat>%2</cStat><xMotivo>%3</xMotivo>%4<dhRecbto>"
                          "2026-03-05T14:07:09-03:00</dhRecbto>%5</infInut></retInutNFe>")
        .arg(Campo(pedido, "tpAmb"))
        .arg(cStat)
        .arg(cStat == 102   ? QStringLiteral("Inutilizacao de numero homologado")
             : cStat == 563 ? QStringLiteral("Rejeicao: Ja existe pedido de inutilizacao com a mesma faixa de inutilizacao")
             : cStat == 256 ? QStringLiteral("Rejeicao: Uma NF-e da faixa ja esta inutilizada na Base de dados da SEFAZ")
                            : QStringLiteral("Rejeicao: Um numero da faixa ja foi utilizado"))
        .arg(campos, cStat == 102 || cStat == 563 ? QStringLiteral("<nProt>135260000000001</nProt>") : QString())
        .toUtf8();
}

} // namespace

AutoridadeSefaz::AutoridadeSefaz(FakeSefaz& sefaz, std::mt19937& rng, std::function<void(const QString&)> anotar)
    : m_rng(rng), m_anotar(std::move(anotar)), m_sefaz(sefaz)
{
    // The handlers capture this, so the object must stay in place for as long as sefaz may pass
    // requests to it.
    sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [this](const RequisicaoSefaz& r) { return Autorizacao(r); });
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [this](const RequisicaoSefaz& r) { return Consulta(r); });
    sefaz.DefinirTratador(QStringLiteral("NFeRecepcaoEvento4"), [this](const RequisicaoSefaz& r) { return Evento(r); });
    sefaz.DefinirTratador(QStringLiteral("NFeInutilizacao4"), [this](const RequisicaoSefaz& r) { return Inutilizacao(r); });
}

// Takes the document sent, as SEFAZ would: its cStat (100/150/302 taken, 539 another key holds
// the number, 206 the number is voided).
void AutoridadeSefaz::RespostasNovas(std::mt19937& rng) { m_novas = &rng; }

void AutoridadeSefaz::MatarNoEnvio(std::function<void(const QString&)> aoMorrer)
{
    // Arms the kill for the next send that passes Julgar. Clearing the other two flags forgets an
    // earlier death.
    m_aoMorrer = std::move(aoMorrer);
    m_matar = true;
    m_morto = m_tomado = false;
}

bool AutoridadeSefaz::Reviver()
{
    // Read before the flags are cleared. True means a send reached the authority after arming,
    // whatever cStat Processar gave it.
    const bool tomado = m_tomado;
    m_matar = m_morto = m_tomado = false;
    m_aoMorrer = nullptr;
    return tomado;
}

QString AutoridadeSefaz::IdDoNumero(const QString& cnpj, int modelo, int serie, int numero)
{
    return NumeroId(cnpj, modelo, serie, numero);
}

QMap<QString, QMap<int, AutoridadeSefaz::Carta>> AutoridadeSefaz::Cartas() const
{
    QMap<QString, QMap<int, Carta>> r;
    // Texts are stored only after RespostasNovas; without it the result is empty even when letters
    // were accepted.
    for (const Documento& d : porNumero)
        if (!d.textos.isEmpty())
            r.insert(d.chave, d.textos);
    return r;
}

QMap<QString, bool> AutoridadeSefaz::ConsultasDoPasso()
{
    QMap<QString, bool> r;
    // The swap hands over the queries and leaves the map empty, so each call covers only what came
    // after the previous one. True marks a key whose queries were all answered, false one with a
    // failed query.
    r.swap(m_consultas);
    m_falhou = false;
    return r;
}

RespostaSefaz AutoridadeSefaz::Responder(const QByteArray& resultado, const char* servico)
{
    // About 15 replies in 100 take this form, and only after RespostasNovas; otherwise nothing is
    // drawn here.
    if (m_novas && std::uniform_int_distribution<int>(0, 99)(*m_novas) < 15) {
        Anotar(QStringLiteral("  (written with the prefix declared on the envelope)"));
        return FakeSefaz::ComPrefixoNoEnvelope(resultado, QString::fromLatin1(servico));
    }
    return Resultado(resultado);
}

// Nothing reaches the process that is gone, nor does its request reach SEFAZ.
RespostaSefaz AutoridadeSefaz::Calado(const QString& o_que)
{
    // Callers come here before drawing or storing anything, so a dead process changes neither the
    // documents nor the sequence of draws.
    Anotar(QStringLiteral("SEFAZ %1: silence (the process that asked is gone)").arg(o_que));
    m_falhou = true;
    return Mudo();
}

// The cStat passed in is only a proposal, used when the number is free; callers must report the
// value returned. Voided numbers are checked first.
int AutoridadeSefaz::Processar(const QString& chave, const QString& digest, int cStat)
{
    const QString id = NumeroId(chave);
    if (inutilizados.contains(id))
        return 206;
    auto it = porNumero.find(id);
    // The first outcome stays. A document stored with 302 and sent again with 100 drawn still gets
    // 302, while a different key for that number gets 539 and stores nothing.
    if (it != porNumero.end())
        return it->chave == chave ? it->cStat : 539;
    porNumero.insert(id, Documento{chave, digest, cStat, false});
    return cStat;
}

QByteArray AutoridadeSefaz::Protocolo(const QString& chave, int cStat, const QString& digest)
{
    QByteArray p = FakeSefaz::ProtNFe(chave, cStat, digest);
    if (cStat == 539) {
        const QString outra = porNumero.value(NumeroId(chave)).chave;
        // A 539 names the key that holds the number. The new text goes in front of the reason
        // ProtNFe wrote, and the cut below drops everything from after the bracket to the closing
        // tag, leaving only the new reason.
        p.replace(QByteArray("<xMotivo>"),
                  "<xMotivo>Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso [chNFe:" + outra.toUtf8() +
                      "] ");
        const int i = p.indexOf("] ");
        const int f = p.indexOf("</xMotivo>");
        p = p.left(i + 1) + p.mid(f);
    }
    return p;
}

RespostaSefaz AutoridadeSefaz::Autorizacao(const RequisicaoSefaz& r)
{
    // Only the first document of the batch is looked at; an empty batch gives an empty key and
    // digest.
    const auto nfes = FakeSefaz::NFesDoLote(r.mensagem);
    const QString chave = nfes.value(0).chave, digest = nfes.value(0).digest;
    if (m_morto)
        return Calado(QStringLiteral("send"));
    // a document a real SEFAZ refuses by its rules is never taken, whatever else is drawn
    if (const RejeicaoSefaz rejeicao = m_sefaz.Julgar(nfes.value(0).xml)) {
        // Nothing is stored, so the number stays free, and a pending kill stays armed for a later
        // send.
        Anotar(QStringLiteral("SEFAZ send: %1 (%2)").arg(rejeicao.cStat).arg(rejeicao.xMotivo));
        return Responder(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFeRejeitada(chave, rejeicao)), "NFeAutorizacao4");
    }
    if (m_matar) {
        const int c = Processar(chave, digest, 100);
        Anotar(QStringLiteral("SEFAZ send: %1 taken, and the process that sent it is killed before the answer").arg(c));
        // Set before the callback, so a request made while it runs already meets silence.
        m_morto = m_tomado = true;
        if (m_aoMorrer)
            m_aoMorrer(chave);
        return Mudo();
    }
    // Drawn before the switch even when the outcome does not use it, so this draw does not depend
    // on the branch.
    const int autorizado = Chance(80) ? 100 : 150;
    switch (Sorteio(14)) {
    case 0:
    case 1:
    case 2: {
        const int c = Processar(chave, digest, autorizado);
        Anotar(QStringLiteral("SEFAZ send: %1").arg(c));
        return Responder(FakeSefaz::RetEnviNFeSincrono(Protocolo(chave, c, digest)), "NFeAutorizacao4");
    }
    case 3: {
        // Gives 103 or 105: the batch was received but there is no protocol yet. What Processar
        // decided is not in the reply and shows only in a later query.
        const int lote = 103 + 2 * Sorteio(2);
        Processar(chave, digest, autorizado);
        Anotar(QStringLiteral("SEFAZ send: %1 (taken)").arg(lote));
        return Responder(FakeSefaz::RetEnviNFeSincrono(QByteArray(), lote), "NFeAutorizacao4");
    }
    // 204 is given only when this very key is already stored; otherwise the reply is 225. Neither
    // stores anything.
    case 4:
        if (porNumero.value(NumeroId(chave)).chave == chave) {
            Anotar(QStringLiteral("SEFAZ send: 204"));
            return Responder(FakeSefaz::RetEnviNFeSincrono(QByteArray(), 204), "NFeAutorizacao4");
        }
        Anotar(QStringLiteral("SEFAZ send: 225"));
        return Responder(FakeSefaz::RetEnviNFeSincrono(QByteArray(), 225), "NFeAutorizacao4");
    case 5: {
        const int c = 108 + Sorteio(2);
        m_falhou = true;
        Anotar(QStringLiteral("SEFAZ send: %1").arg(c));
        return Responder(FakeSefaz::RetEnviNFeSincrono(QByteArray(), c), "NFeAutorizacao4");
    }
    // To the sender this looks just like the next case, but here the document was not taken and
    // there it was. Only a query can tell them apart.
    case 6:
        m_falhou = true;
        Anotar(QStringLiteral("SEFAZ send: silence, not received"));
        return Mudo();
    case 7: {
        const int c = Processar(chave, digest, autorizado);
        m_falhou = true;
        Anotar(QStringLiteral("SEFAZ send: reply lost (%1 taken)").arg(c));
        return Mudo();
    }
    // The document sent is taken, yet the reply authorises a key the sender never sent.
    case 8: {
        const int c = Processar(chave, digest, autorizado);
        m_falhou = true;
        Anotar(QStringLiteral("SEFAZ send: reply for another key (%1 taken)").arg(c));
        return Responder(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(OutraChave(chave), 100, QString())), "NFeAutorizacao4");
    }
    // A denied document is stored and holds its number, but Evento will accept no event for it.
    case 9: {
        const int c = Processar(chave, digest, 302);
        Anotar(QStringLiteral("SEFAZ send: %1").arg(c));
        return Responder(FakeSefaz::RetEnviNFeSincrono(Protocolo(chave, c, digest)), "NFeAutorizacao4");
    }
    // Refused without Processar, so the number stays free and the step does not count as failed.
    case 10:
        Anotar(QStringLiteral("SEFAZ send: 778"));
        return Responder(FakeSefaz::RetEnviNFeSincrono(Protocolo(chave, 778, digest)), "NFeAutorizacao4");
    default: {
        const int c = Processar(chave, digest, autorizado);
        Anotar(QStringLiteral("SEFAZ send: %1").arg(c));
        return Responder(FakeSefaz::RetEnviNFeSincrono(Protocolo(chave, c, digest)), "NFeAutorizacao4");
    }
    }
}

RespostaSefaz AutoridadeSefaz::Consulta(const RequisicaoSefaz& r)
{
    const QString chave = Campo(r.mensagem, "chNFe");
    if (m_morto)
        return Calado(QStringLiteral("query"));
    // Two outcomes in ten fail; the rest tell the stored state truthfully.
    switch (Sorteio(10)) {
    case 0:
        Anotar(QStringLiteral("SEFAZ query: silence"));
        m_falhou = true;
        m_consultas.insert(chave, false);
        return Mudo();
    case 1: {
        const int c = Chance(50) ? 108 : 656;
        Anotar(QStringLiteral("SEFAZ query: %1").arg(c));
        m_falhou = true;
        // Overwrites an earlier success, so one failure marks the key for the whole step.
        m_consultas.insert(chave, false);
        return Resultado(FakeSefaz::RetConsSitNFe(chave, c, QByteArray()));
    }
    default:
        break;
    }
    // Inserted only when absent, so that a success does not hide an earlier failure in the same
    // step.
    if (!m_consultas.contains(chave))
        m_consultas.insert(chave, true);
    // An unknown number yields an empty document, so it ends in 217 like a number held by another
    // key.
    const Documento d = porNumero.value(NumeroId(chave));
    if (d.chave != chave) {
        Anotar(QStringLiteral("SEFAZ query: 217"));
        return Responder(FakeSefaz::RetConsSitNFe(chave, 217, QByteArray()), "NFeConsultaProtocolo4");
    }
    // The reply as a whole says 101 for a cancelled document, while the protocol inside keeps the
    // original 100 or 150.
    const int c = d.cancelada ? 101 : d.cStat;
    Anotar(QStringLiteral("SEFAZ query: %1").arg(c));
    QByteArray eventos;
    if (d.cancelada)
        eventos = FakeSefaz::ProcEventoNFe(chave, QStringLiteral("110111"), 1,
                                          m_novas && !d.protocoloCancelamento.isEmpty() ? d.protocoloCancelamento
                                                                                       : QStringLiteral("135240000070001"));
    // Letters follow the cancellation, in order of sequence, since the map is sorted by it.
    for (auto l = d.textos.begin(); l != d.textos.end(); ++l)
        eventos += FakeSefaz::ProcEventoNFe(chave, QStringLiteral("110110"), l.key(), l->protocolo, false, l->texto.toUtf8());
    return Responder(FakeSefaz::RetConsSitNFe(chave, c, FakeSefaz::ProtNFe(chave, d.cStat, d.digest), eventos),
                     "NFeConsultaProtocolo4");
}

RespostaSefaz AutoridadeSefaz::Evento(const RequisicaoSefaz& r)
{
    const QString chave = Campo(r.mensagem, "chNFe"), tipo = Campo(r.mensagem, "tpEvento");
    if (m_morto)
        return Calado(QStringLiteral("event %1").arg(tipo));
    const QString id = NumeroId(chave);
    auto it = porNumero.find(id);
    // Events need this exact key stored with 100 or 150; a denied document or another key of the
    // same number gets 217.
    const bool valida = it != porNumero.end() && it->chave == chave && (it->cStat == 100 || it->cStat == 150);
    // One draw serves three purposes: 0 loses the request before it counts, 1 turns an accepted
    // cancellation into 155, and 2 loses the reply after the event was recorded.
    const int sorteio = Sorteio(8);
    if (sorteio == 0) {
        Anotar(QStringLiteral("SEFAZ event %1: silence").arg(tipo));
        m_falhou = true;
        return Mudo();
    }
    const bool carta = tipo == u"110110";
    const int sequencia = Campo(r.mensagem, "nSeqEvento").toInt();
    // The order matters: a cancelled document answers 573 even to a new letter. On a live one,
    // letter 1 gets 135 the first time and 573 when repeated, while letter 2 is still accepted.
    int c = !valida ? 217 : it->cancelada ? 573 : carta ? (it->cartas.contains(sequencia) ? 573 : 135) : sorteio == 1 ? 155 : 135;
    // with the new answers each event has a protocol of its own, told under the sequence asked
    const QString protocolo = m_novas ? NovoProtocolo() : QStringLiteral("135240000077777");
    if (valida && (c == 135 || c == 155) && (tipo == u"110111" || tipo == u"110112")) { // cancelled, or by substitution
        it->cancelada = true;
        it->protocoloCancelamento = protocolo;
    }
    if (valida && carta && c == 135) { // a letter's sequence is taken once
        it->cartas << sequencia;
        if (m_novas)
            it->textos.insert(sequencia, Carta{Campo(r.mensagem, "xCorrecao"), protocolo});
    }
    // The state has already changed, so repeating an accepted cancellation or letter after this
    // silence gets 573.
    if (sorteio == 2 && c != 217) {
        Anotar(QStringLiteral("SEFAZ event %1 (sequence %2): reply lost (%3)").arg(tipo).arg(sequencia).arg(c));
        m_falhou = true;
        return Mudo();
    }
    Anotar(QStringLiteral("SEFAZ event %1 (sequence %2): %3").arg(tipo).arg(sequencia).arg(c));
    return Responder(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(chave, tipo, m_novas ? sequencia : 1, c, protocolo)}),
                     "NFeRecepcaoEvento4");
}

RespostaSefaz AutoridadeSefaz::Inutilizacao(const RequisicaoSefaz& r)
{
    const int modelo = Campo(r.mensagem, "mod").toInt(), serie = Campo(r.mensagem, "serie").toInt();
    const int inicial = Campo(r.mensagem, "nNFIni").toInt(), final = Campo(r.mensagem, "nNFFin").toInt();
    const QString cnpj = Campo(r.mensagem, "CNPJ");
    if (m_morto)
        return Calado(QStringLiteral("voiding %1-%2").arg(inicial).arg(final));
    if (Chance(15)) {
        Anotar(QStringLiteral("SEFAZ voiding %1-%2: silence").arg(inicial).arg(final));
        m_falhou = true;
        return Mudo();
    }
    // The loop only reads. A single number held by a document refuses the whole range with 241,
    // before anything is voided.
    bool todos = true;
    int parteIni = 0, parteFin = 0; // the first run of numbers voided before
    for (int n = inicial; n <= final; ++n) {
        if (porNumero.contains(NumeroId(cnpj, modelo, serie, n))) {
            Anotar(QStringLiteral("SEFAZ voiding %1-%2: 241").arg(inicial).arg(final));
            return Responder(RetornoInutilizacao(r.mensagem, 241), "NFeInutilizacao4");
        }
        const bool feito = inutilizados.contains(NumeroId(cnpj, modelo, serie, n));
        todos = todos && feito;
        // Follows the first unbroken run only. If 5-10 is asked and 6, 7 and 9 were voided before,
        // the run is 6-7; 9 is left out because 8 breaks it.
        if (feito && (parteIni == 0 || parteFin == n - 1)) {
            parteIni = parteIni ? parteIni : n;
            parteFin = n;
        }
    }
    if (todos) { // asked again: an earlier request voided the range (563 or 256, as authorities answer)
        const int c = Chance(50) ? 563 : 256;
        Anotar(QStringLiteral("SEFAZ voiding %1-%2: %3").arg(inicial).arg(final).arg(c));
        return Responder(RetornoInutilizacao(r.mensagem, c), "NFeInutilizacao4");
    }
    // Half of the partly voided ranges get this answer once RespostasNovas is on, and nothing new
    // is voided. The others go on and are voided whole.
    if (m_novas && parteIni > 0 && std::uniform_int_distribution<int>(0, 1)(*m_novas) == 0) {
        // 256 about the part voided before: the rest is not voided by it
        Anotar(QStringLiteral("SEFAZ voiding %1-%2: 256 about %3-%4 only").arg(inicial).arg(final).arg(parteIni).arg(parteFin));
        return Responder(RetornoInutilizacao(r.mensagem, 256, parteIni, parteFin), "NFeInutilizacao4");
    }
    for (int n = inicial; n <= final; ++n)
        inutilizados << NumeroId(cnpj, modelo, serie, n);
    // The range is already voided at this point, so asking again after the silence gets 563 or
    // 256.
    if (Chance(15)) {
        Anotar(QStringLiteral("SEFAZ voiding %1-%2: reply lost (102 taken)").arg(inicial).arg(final));
        m_falhou = true;
        return Mudo();
    }
    Anotar(QStringLiteral("SEFAZ voiding %1-%2: 102").arg(inicial).arg(final));
    return Responder(RetornoInutilizacao(r.mensagem, 102), "NFeInutilizacao4");
}

QStringList AutoridadeSefaz::Guardadas() const
{
    QStringList r;
    // Includes denied and cancelled documents, since both still hold their number.
    for (const Documento& d : porNumero)
        r << d.chave;
    return r;
}

} // namespace caravo::test

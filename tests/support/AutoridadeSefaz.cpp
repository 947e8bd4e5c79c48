#include "support/AutoridadeSefaz.h"

#include <QRegularExpression>

namespace caravo::test {
namespace {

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
    return chave.left(35) + (chave.mid(35, 1) == u"9" ? QStringLiteral("1") : QStringLiteral("9")) + chave.mid(36);
}

// emitter, model, series and number of a key
QString NumeroId(const QString& chave) { return chave.mid(6, 28); }
QString NumeroId(const QString& cnpj, int modelo, int serie, int numero)
{
    return cnpj + QString::number(modelo) + QStringLiteral("%1").arg(serie, 3, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(numero, 9, 10, QLatin1Char('0'));
}

// The reply to a voiding request, naming what was asked (emitter, state, year, model, series, range).
QByteArray RetornoInutilizacao(const QByteArray& pedido, int cStat)
{
    QString campos;
    for (const char* c : {"cUF", "ano", "CNPJ", "mod", "serie", "nNFIni", "nNFFin"})
        campos += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(c), Campo(pedido, c));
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
    : m_rng(rng), m_anotar(std::move(anotar))
{
    sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [this](const RequisicaoSefaz& r) { return Autorizacao(r); });
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [this](const RequisicaoSefaz& r) { return Consulta(r); });
    sefaz.DefinirTratador(QStringLiteral("NFeRecepcaoEvento4"), [this](const RequisicaoSefaz& r) { return Evento(r); });
    sefaz.DefinirTratador(QStringLiteral("NFeInutilizacao4"), [this](const RequisicaoSefaz& r) { return Inutilizacao(r); });
}

// Takes the document sent, as SEFAZ would: its cStat (100/150/302 taken, 539 another key holds
// the number, 206 the number is voided).
int AutoridadeSefaz::Processar(const QString& chave, const QString& digest, int cStat)
{
    const QString id = NumeroId(chave);
    if (inutilizados.contains(id))
        return 206;
    auto it = porNumero.find(id);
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
    const auto nfes = FakeSefaz::NFesDoLote(r.mensagem);
    const QString chave = nfes.value(0).chave, digest = nfes.value(0).digest;
    const int autorizado = Chance(80) ? 100 : 150;
    switch (Sorteio(14)) {
    case 0:
    case 1:
    case 2: {
        const int c = Processar(chave, digest, autorizado);
        Anotar(QStringLiteral("SEFAZ send: %1").arg(c));
        return Resultado(FakeSefaz::RetEnviNFeSincrono(Protocolo(chave, c, digest)));
    }
    case 3: {
        const int lote = 103 + 2 * Sorteio(2);
        Processar(chave, digest, autorizado);
        Anotar(QStringLiteral("SEFAZ send: %1 (taken)").arg(lote));
        return Resultado(FakeSefaz::RetEnviNFeSincrono(QByteArray(), lote));
    }
    case 4:
        if (porNumero.value(NumeroId(chave)).chave == chave) {
            Anotar(QStringLiteral("SEFAZ send: 204"));
            return Resultado(FakeSefaz::RetEnviNFeSincrono(QByteArray(), 204));
        }
        Anotar(QStringLiteral("SEFAZ send: 225"));
        return Resultado(FakeSefaz::RetEnviNFeSincrono(QByteArray(), 225));
    case 5: {
        const int c = 108 + Sorteio(2);
        Anotar(QStringLiteral("SEFAZ send: %1").arg(c));
        return Resultado(FakeSefaz::RetEnviNFeSincrono(QByteArray(), c));
    }
    case 6:
        Anotar(QStringLiteral("SEFAZ send: silence, not received"));
        return Mudo();
    case 7: {
        const int c = Processar(chave, digest, autorizado);
        Anotar(QStringLiteral("SEFAZ send: reply lost (%1 taken)").arg(c));
        return Mudo();
    }
    case 8: {
        const int c = Processar(chave, digest, autorizado);
        Anotar(QStringLiteral("SEFAZ send: reply for another key (%1 taken)").arg(c));
        return Resultado(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(OutraChave(chave), 100, QString())));
    }
    case 9: {
        const int c = Processar(chave, digest, 302);
        Anotar(QStringLiteral("SEFAZ send: %1").arg(c));
        return Resultado(FakeSefaz::RetEnviNFeSincrono(Protocolo(chave, c, digest)));
    }
    case 10:
        Anotar(QStringLiteral("SEFAZ send: 778"));
        return Resultado(FakeSefaz::RetEnviNFeSincrono(Protocolo(chave, 778, digest)));
    default: {
        const int c = Processar(chave, digest, autorizado);
        Anotar(QStringLiteral("SEFAZ send: %1").arg(c));
        return Resultado(FakeSefaz::RetEnviNFeSincrono(Protocolo(chave, c, digest)));
    }
    }
}

RespostaSefaz AutoridadeSefaz::Consulta(const RequisicaoSefaz& r)
{
    const QString chave = Campo(r.mensagem, "chNFe");
    switch (Sorteio(10)) {
    case 0:
        Anotar(QStringLiteral("SEFAZ query: silence"));
        return Mudo();
    case 1: {
        const int c = Chance(50) ? 108 : 656;
        Anotar(QStringLiteral("SEFAZ query: %1").arg(c));
        return Resultado(FakeSefaz::RetConsSitNFe(chave, c, QByteArray()));
    }
    default:
        break;
    }
    const Documento d = porNumero.value(NumeroId(chave));
    if (d.chave != chave) {
        Anotar(QStringLiteral("SEFAZ query: 217"));
        return Resultado(FakeSefaz::RetConsSitNFe(chave, 217, QByteArray()));
    }
    const int c = d.cancelada ? 101 : d.cStat;
    Anotar(QStringLiteral("SEFAZ query: %1").arg(c));
    return Resultado(FakeSefaz::RetConsSitNFe(chave, c, FakeSefaz::ProtNFe(chave, d.cStat, d.digest),
                                              d.cancelada ? FakeSefaz::ProcEventoNFe(chave, QStringLiteral("110111"), 1,
                                                                                    QStringLiteral("135240000070001"))
                                                          : QByteArray()));
}

RespostaSefaz AutoridadeSefaz::Evento(const RequisicaoSefaz& r)
{
    const QString chave = Campo(r.mensagem, "chNFe"), tipo = Campo(r.mensagem, "tpEvento");
    const QString id = NumeroId(chave);
    auto it = porNumero.find(id);
    const bool valida = it != porNumero.end() && it->chave == chave && (it->cStat == 100 || it->cStat == 150);
    const int sorteio = Sorteio(8);
    if (sorteio == 0) {
        Anotar(QStringLiteral("SEFAZ event %1: silence").arg(tipo));
        return Mudo();
    }
    const bool carta = tipo == u"110110";
    const int sequencia = Campo(r.mensagem, "nSeqEvento").toInt();
    int c = !valida ? 217 : it->cancelada ? 573 : carta ? (it->cartas.contains(sequencia) ? 573 : 135) : sorteio == 1 ? 155 : 135;
    if (valida && (c == 135 || c == 155) && (tipo == u"110111" || tipo == u"110112")) // cancelled, or by substitution
        it->cancelada = true;
    if (valida && carta && c == 135) // a letter's sequence is taken once
        it->cartas << sequencia;
    if (sorteio == 2 && c != 217) {
        Anotar(QStringLiteral("SEFAZ event %1: reply lost (%2)").arg(tipo).arg(c));
        return Mudo();
    }
    Anotar(QStringLiteral("SEFAZ event %1: %2").arg(tipo).arg(c));
    return Resultado(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(chave, tipo, 1, c)}));
}

RespostaSefaz AutoridadeSefaz::Inutilizacao(const RequisicaoSefaz& r)
{
    const int modelo = Campo(r.mensagem, "mod").toInt(), serie = Campo(r.mensagem, "serie").toInt();
    const int inicial = Campo(r.mensagem, "nNFIni").toInt(), final = Campo(r.mensagem, "nNFFin").toInt();
    const QString cnpj = Campo(r.mensagem, "CNPJ");
    if (Chance(15)) {
        Anotar(QStringLiteral("SEFAZ voiding %1-%2: silence").arg(inicial).arg(final));
        return Mudo();
    }
    bool todos = true;
    for (int n = inicial; n <= final; ++n) {
        if (porNumero.contains(NumeroId(cnpj, modelo, serie, n))) {
            Anotar(QStringLiteral("SEFAZ voiding %1-%2: 241").arg(inicial).arg(final));
            return Resultado(RetornoInutilizacao(r.mensagem, 241));
        }
        todos = todos && inutilizados.contains(NumeroId(cnpj, modelo, serie, n));
    }
    if (todos) { // asked again: an earlier request voided the range (563 or 256, as authorities answer)
        const int c = Chance(50) ? 563 : 256;
        Anotar(QStringLiteral("SEFAZ voiding %1-%2: %3").arg(inicial).arg(final).arg(c));
        return Resultado(RetornoInutilizacao(r.mensagem, c));
    }
    for (int n = inicial; n <= final; ++n)
        inutilizados << NumeroId(cnpj, modelo, serie, n);
    if (Chance(15)) {
        Anotar(QStringLiteral("SEFAZ voiding %1-%2: reply lost (102 taken)").arg(inicial).arg(final));
        return Mudo();
    }
    Anotar(QStringLiteral("SEFAZ voiding %1-%2: 102").arg(inicial).arg(final));
    return Resultado(RetornoInutilizacao(r.mensagem, 102));
}

QStringList AutoridadeSefaz::Guardadas() const
{
    QStringList r;
    for (const Documento& d : porNumero)
        r << d.chave;
    return r;
}

} // namespace caravo::test

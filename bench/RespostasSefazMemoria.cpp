// Time and peak memory of a 60 MB SEFAZ reply through each service of the component, each in a
// process of its own (its peak is its own); the fake SEFAZ sends the reply without holding it.
//   bench_respostas_sefaz                 every service, one line each
//   bench_respostas_sefaz SERVICO [sem-tamanho]   one service ("status", "autorizacao", ...,
//                                         "leitor-recibo"), its reply without Content-Length if asked
// "leitor-autorizacao", "leitor-recibo" and "leitor-consulta" are a reply reader alone on a reply
// whose reason has 60,000,000 characters (its memory before the call is mostly that text).
// Also usable under `/usr/bin/time -v bench_respostas_sefaz SERVICO`.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <sys/resource.h>

#include <cstdio>

#include "ChamadasDosServicos.h"
#include "CrvException.h"
#include "TrechoTexto.h"
#include "messages/pcnMensagensNFe.h"
#include "support/TestEnv.h"

namespace {

constexpr qint64 kTamanho = 60'000'000;

double PicoMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

QString Resultado(const std::function<void()>& f)
{
    try {
        f();
        return QStringLiteral("aceita");
    } catch (const ECrvException& e) {
        return QStringLiteral("recusada: ") + TrechoDe(e.Message(), 90);
    } catch (const std::exception& e) {
        return QStringLiteral("recusada: ") + TrechoDe(QString::fromUtf8(e.what()), 90);
    }
}

int UmServico(const QString& nome, bool semTamanho)
{
    QElapsedTimer t;
    QString resultado;
    double antes = 0;
    if (nome.startsWith(QLatin1String("leitor-"))) {
        // in pieces of 1,000,000 characters between comments: no single text node over the parser's limit
        const QString raiz = nome == QLatin1String("leitor-autorizacao") ? QStringLiteral("retEnviNFe")
                             : nome == QLatin1String("leitor-recibo")    ? QStringLiteral("retConsReciNFe")
                                                                         : QStringLiteral("retConsSitNFe");
        QString xml = QStringLiteral("<%1 xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                                     "<cStat>999</cStat><xMotivo>").arg(raiz);
        xml.reserve(kTamanho + kTamanho / 100'000 + 100);
        const QString pedaco(1'000'000, QLatin1Char('a'));
        for (qint64 i = 0; i < kTamanho / 1'000'000; ++i)
            xml += pedaco + QStringLiteral("<!---->");
        xml += QStringLiteral("</xMotivo></%1>").arg(raiz);
        // the text reader takes bytes: converted before the clock starts
        TRetConsReciDFe recibo(QStringLiteral("NFe"));
        if (raiz == QLatin1String("retConsReciNFe")) {
            recibo.Leitor.Arquivo = xml.toUtf8();
            xml.clear();
            xml.squeeze();
        }
        antes = PicoMB();
        t.start();
        bool lido = false;
        qsizetype motivo = 0;
        if (raiz == QLatin1String("retEnviNFe")) {
            TretEnvDFe r;
            r.XmlRetorno = std::move(xml);
            lido = r.LerXml();
            motivo = r.xMotivo.size();
        } else if (raiz == QLatin1String("retConsReciNFe")) {
            lido = recibo.LerXML();
            motivo = recibo.xMotivo.size();
        } else {
            TRetConsSitNFe r;
            r.XmlRetorno = std::move(xml);
            lido = r.LerXml();
            motivo = r.xMotivo.size();
        }
        resultado = QStringLiteral("%1, motivo de %2 caracteres").arg(lido ? "lida" : "recusada").arg(motivo);
    } else {
        const auto chamadas = ChamadasDosServicos();
        const auto c = std::find_if(chamadas.begin(), chamadas.end(), [&](const ChamadaServico& c) { return nome == c.nome; });
        if (c == chamadas.end())
            return 2;
        caravo::test::FakeSefaz sefaz;
        TCrvNFe nfe;
        PrepararComponenteNaSefaz(nfe, sefaz);
        PrepararPastasDeArquivos(nfe);
        // a small reply first, so what the first call loads (schemas, certificate) is not counted
        sefaz.Programar(QString::fromLatin1(c->servico), RespostaEnorme(*c, 10));
        Resultado([&] { c->chamar(nfe); });
        sefaz.Programar(QString::fromLatin1(c->servico), RespostaEnorme(*c, kTamanho, semTamanho));
        antes = PicoMB();
        t.start();
        resultado = Resultado([&] { c->chamar(nfe); });
    }
    const double segundos = double(t.nsecsElapsed()) / 1e9;
    std::printf("%-19s %-6s %7.3f s  pico %7.1f MB (antes da chamada %6.1f MB)  %s\n", qPrintable(nome), nome.startsWith(QLatin1String("leitor-")) ? "" : semTamanho ? "sem CL" : "com CL", segundos, PicoMB(), antes,
                qPrintable(resultado));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (const char* nome : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(nome);
    QCoreApplication app(argc, argv);
    caravo::test::PrepararAmbienteTeste();
    const QStringList a = app.arguments();
    if (a.size() > 1)
        return UmServico(a[1], a.value(2) == QLatin1String("sem-tamanho"));
    QStringList nomes;
    for (const ChamadaServico& c : ChamadasDosServicos())
        nomes << QString::fromLatin1(c.nome);
    nomes << QStringLiteral("leitor-autorizacao") << QStringLiteral("leitor-recibo") << QStringLiteral("leitor-consulta");
    for (const QString& n : nomes)
        for (const char* modo : {"com-tamanho", "sem-tamanho"}) {
            if (n.startsWith(QLatin1String("leitor-")) && modo == std::string("sem-tamanho"))
                continue;
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(app.applicationFilePath(), {n, QString::fromLatin1(modo)});
            p.waitForFinished(-1);
        }
    return 0;
}

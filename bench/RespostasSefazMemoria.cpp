// Time and peak memory of a 60 MB SEFAZ reply through each service of the component, each in a
// process of its own (its peak is its own); the fake SEFAZ sends the reply without holding it.
//   bench_respostas_sefaz                 every service, one line each
//   bench_respostas_sefaz SERVICO         one service ("status", "autorizacao", ..., "leitor")
// "leitor" is the authorization reader alone on a reply whose reason has 60,000,000 characters.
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

int UmServico(const QString& nome)
{
    QElapsedTimer t;
    QString resultado;
    double antes = 0;
    if (nome == QLatin1String("leitor")) {
        TretEnvDFe r;
        r.XmlRetorno = QStringLiteral("<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                                      "<cStat>999</cStat><xMotivo>") +
                       QString(kTamanho, QLatin1Char('a')) + QStringLiteral("</xMotivo></retEnviNFe>");
        antes = PicoMB();
        t.start();
        const bool lido = r.LerXml();
        resultado = QStringLiteral("%1, motivo de %2 caracteres").arg(lido ? "lida" : "recusada").arg(r.xMotivo.size());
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
        sefaz.Programar(QString::fromLatin1(c->servico), RespostaEnorme(*c, kTamanho));
        antes = PicoMB();
        t.start();
        resultado = Resultado([&] { c->chamar(nfe); });
    }
    const double segundos = double(t.nsecsElapsed()) / 1e9;
    std::printf("%-13s %7.3f s  pico %7.1f MB (antes da chamada %6.1f MB)  %s\n", qPrintable(nome), segundos, PicoMB(), antes,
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
        return UmServico(a[1]);
    QStringList nomes;
    for (const ChamadaServico& c : ChamadasDosServicos())
        nomes << QString::fromLatin1(c.nome);
    nomes << QStringLiteral("leitor");
    for (const QString& n : nomes) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(app.applicationFilePath(), {n});
        p.waitForFinished(-1);
    }
    return 0;
}

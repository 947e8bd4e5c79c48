/*
 * Maps the program's Windows-style paths to a root folder on this machine. The root is settled on
 * first use, or set beforehand, and kept in one string guarded by a mutex. CaminhoCaravo swaps the
 * prefix for that root and resolves the rest one folder at a time against the disk; the fixed
 * locations at the end of the code are built on it.
 */
#include "CaravoRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {

QMutex g_mutex;
QString g_raiz;

// Called with g_mutex already held, so it must not call RaizCaravo.
QString raizPadrao()
{
    const QByteArray env = qgetenv("CARAVO_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromUtf8(env));
    return QDir::homePath() + QStringLiteral("/Caravo");
}

// Finds an entry of `pasta` named `nome` ignoring case; prefers an exact match.
QString componenteNoDisco(const QString& pasta, const QString& nome)
{
    QDir dir(pasta);
    if (!dir.exists() || nome.isEmpty() || nome == QLatin1String(".") || nome == QLatin1String(".."))
        return nome;
    if (QFileInfo::exists(pasta + QLatin1Char('/') + nome))
        return nome;
    const QStringList entradas = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entradas)
        if (e.compare(nome, Qt::CaseInsensitive) == 0)
            return e;
    return nome;
}

} // namespace

QString RaizCaravo()
{
    QMutexLocker lock(&g_mutex);
    if (g_raiz.isEmpty())
        g_raiz = raizPadrao();
    return g_raiz;
}

// An empty path leaves g_raiz empty, and the next RaizCaravo goes back to the default.
void DefinirRaizCaravo(const QString& raiz)
{
    QMutexLocker lock(&g_mutex);
    g_raiz = QDir::cleanPath(raiz);
}

QString CaminhoCaravo(const QString& caminho)
{
    QString p = caminho;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QString prefixo = QStringLiteral("c:/caravo");
    // The prefix must end the path or be followed by a slash, so "C:\Caravo2\x" is not taken as
    // inside the root.
    const bool temPrefixo = p.startsWith(prefixo, Qt::CaseInsensitive)
        && (p.size() == prefixo.size() || p.at(prefixo.size()) == QLatin1Char('/'));
    if (!temPrefixo)
        return p;

    // The split below drops empty parts and the final slash with them; CaminhoExecutavel needs it
    // back to append the name.
    const bool barraFinal = p.endsWith(QLatin1Char('/')) && p.size() > prefixo.size();
    QString resultado = RaizCaravo();
    const QStringList partes = p.mid(prefixo.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Each part is looked up in the folder resolved so far, so the order matters.
    for (const QString& parte : partes)
        resultado += QLatin1Char('/') + componenteNoDisco(resultado, parte);
    if (barraFinal)
        resultado += QLatin1Char('/');
    return resultado;
}

QString GarantirPastaCaravo(const QString& caminho)
{
    const QString p = CaminhoCaravo(caminho);
    QDir().mkpath(p);
    return p;
}

QString ArquivoINIPadrao()
{
    return QStringLiteral("C:\\Caravo\\Binarios\\Caravo.ini");
}

QString CaminhoBancoPadrao()
{
    return CaminhoCaravo(QStringLiteral("C:\\Caravo\\DB\\caravo.fdb"));
}

QString CaminhoArquivoINI()
{
    return CaminhoCaravo(ArquivoINIPadrao());
}

QString PastaExecutavel()
{
    return CaminhoCaravo(QStringLiteral("C:\\Caravo\\Binarios\\"));
}

QString NomeExecutavel()
{
    return QStringLiteral("Caravo");
}

QString CaminhoExecutavel()
{
    return PastaExecutavel() + NomeExecutavel();
}

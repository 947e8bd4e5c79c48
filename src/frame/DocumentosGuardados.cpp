/*
 * Fetches a fiscal document by its 44-digit key from NFE_CHAVES and gives the caller the path of a
 * file with the same bytes. The key comes from the argument or else from the file name, and a copy
 * is written only when neither the named file nor an earlier copy matches the record.
 */
#include "DocumentosGuardados.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "App.SQL.h"
#include "App.SQL.Interno.h"
#include "CaravoRoot.h"
#include "CrvQuery.h"

namespace {

// The key a document's file is named after ("<key>-nfe.xml"), when its name holds one.
QString ChaveDoArquivo(const QString& arquivo)
{
    // The look-arounds demand a run of exactly 44 digits: a run of 45 gives no match instead of
    // its first 44.
    static const QRegularExpression chave(QStringLiteral("(?<!\\d)\\d{44}(?!\\d)"));
    const QRegularExpressionMatch m = chave.match(QFileInfo(arquivo).fileName());
    return m.hasMatch() ? m.captured(0) : QString();
}

QByteArray LerArquivo(const QString& caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

bool Chave44(const QString& k)
{
    if (k.size() != 44)
        return false;
    for (QChar c : k)
        if (!c.isDigit())
            return false;
    return true;
}

QByteArray DocumentoGuardado(const QString& chave)
{
    // A malformed key, including the empty one of a file name without a key, ends here before the
    // database is asked.
    if (!Chave44(chave.trimmed()))
        return {};
    const TQueryPtr q = AbrirQuery(P("SELECT XML FROM NFE_CHAVES WHERE CHAVE = :K"), {{P("K"), chave.trimmed()}});
    return q->IsEmpty() || q->Fields(0).IsNull() ? QByteArray() : q->Fields(0).AsBytes();
}

QString ArquivoDoDocumento(const QString& arquivo, const QString& chave)
{
    const QString nome = arquivo.trimmed();
    const QString k = Chave44(chave.trimmed()) ? chave.trimmed() : ChaveDoArquivo(nome);
    const QByteArray xml = DocumentoGuardado(k);
    if (xml.isEmpty())
        return arquivo;
    const QString local = nome.isEmpty() ? QString() : CaminhoCaravo(nome);
    // An unreadable file reads as empty, and `xml` is not empty here, so a missing file cannot
    // pass for a match.
    if (!local.isEmpty() && LerArquivo(local) == xml)
        return arquivo;
    const QString base = nome.isEmpty() ? QString() : QFileInfo(local).fileName();
    const QString copia = GarantirPastaCaravo(P("C:\\Caravo\\Documentos")) + u'/' +
                          (base.isEmpty() ? k + P("-nfe.xml") : base);
    if (LerArquivo(copia) == xml)
        return copia;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // earlier copy whole.
    QSaveFile f(copia);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || !f.commit())
        return arquivo;
    return copia;
}

/*
 * Reads an ini file into a list of lines and serves sections and keys from that list. Each line
 * keeps its original text beside the parsed section, key and value, so comments and blanks survive
 * a rewrite. Lookups by key go through Localizar, and every change to the list ends in Gravar,
 * which writes the whole file again. Keys that look like passwords make the file fall under the
 * permissions rule, both on loading and on writing. Two free functions read one program parameter
 * and check whether a file looks like an ini at all.
 */
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include "CaravoRoot.h"
#include "CrvException.h"
#include "RegraArquivos.h"

#include "TextCodec.h"

namespace {

bool Igual(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Windows strips one pair of matching quotes around a value.
QString SemAspas(const QString& v)
{
    // The size test keeps a value that is a lone quote from being stripped as its own pair. Only
    // the outer pair goes, and a value whose two ends differ stays whole.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

} // namespace

TIniFile::TIniFile(const QString& arquivo) : m_arquivo(arquivo)
{
    QFile f(arquivo);
    if (!f.exists())
        return; // a missing file reads as empty; the first write creates it
    if (QFileInfo(arquivo).isDir() || !f.open(QIODevice::ReadOnly)) {
        m_erroLeitura = QFileInfo(arquivo).isDir() ? QStringLiteral("é uma pasta") : f.errorString();
        return;
    }
    QByteArray bruto = f.readAll();
    // After a read error the partial bytes are dropped: the list stays empty and ErroLeitura gives
    // the reason.
    if (f.error() != QFileDevice::NoError) {
        m_erroLeitura = f.errorString();
        return;
    }
    // an editor that saves with a byte-order mark saves UTF-8
    const bool utf8 = bruto.startsWith("\xEF\xBB\xBF");
    if (utf8)
        bruto.remove(0, 3);
    // Only the reading depends on the mark: Gravar writes Windows-1252 without it, whichever way
    // the text came in.
    const QString texto = utf8 ? QString::fromUtf8(bruto) : DeWin1252(bruto);
    QString secao;
    for (QString linha : texto.split(u'\n')) {
        if (linha.endsWith(u'\r'))
            linha.chop(1);
        Linha l;
        l.texto = linha;
        const QString t = linha.trimmed();
        if (t.startsWith(u'[')) {
            const int fim = t.indexOf(u']');
            // A length of -1 takes the rest of the line, so "[ABC" without its closing bracket
            // still opens section ABC. With "[ABC]" the bracket is at 4 and 3 characters are
            // taken.
            secao = t.mid(1, fim < 0 ? -1 : fim - 1).trimmed();
            l.cabecalho = true;
        } else if (!t.isEmpty() && !t.startsWith(u';') && !t.startsWith(u'#')) {
            const int igual = t.indexOf(u'=');
            // The first '=' splits the line, so "a=b=c" is key a with value "b=c". A line starting
            // with '=' has no key and is kept only as text.
            if (igual > 0) {
                l.chave = t.left(igual).trimmed();
                l.valor = SemAspas(t.mid(igual + 1).trimmed());
            }
        }
        // Comments and blanks get the section too, which lets EraseSection remove them with it.
        // Lines before the first header belong to the section with the empty name.
        l.secao = secao;
        m_linhas.append(l);
    }
    // Splitting "a\n" leaves an empty last piece; since Gravar ends every line with a newline,
    // keeping it would add a blank line to the file at each load and write.
    while (!m_linhas.isEmpty() && m_linhas.back().texto.isEmpty())
        m_linhas.removeLast();
    ProtegerSegredo(); // also a file written before this rule, or by hand
}

int TIniFile::Localizar(const QString& secao, const QString& chave) const
{
    // The first match wins when a key is repeated, for reading, writing and deleting alike. Lines
    // without a key are skipped.
    for (int i = 0; i < m_linhas.size(); ++i) {
        const Linha& l = m_linhas[i];
        if (!l.chave.isEmpty() && Igual(l.secao, secao) && Igual(l.chave, chave))
            return i;
    }
    return -1;
}

QString TIniFile::ReadString(const QString& secao, const QString& chave, const QString& padrao) const
{
    const int i = Localizar(secao, chave);
    return i < 0 ? padrao : m_linhas[i].valor;
}

int TIniFile::ReadInteger(const QString& secao, const QString& chave, int padrao) const
{
    const int i = Localizar(secao, chave);
    if (i < 0)
        return padrao;
    QString v = m_linhas[i].valor.trimmed();
    bool ok = false;
    int n = 0;
    // Hexadecimal is accepted in two spellings: "$1F" and "0x1F" both give 31. Text that is not a
    // number, or does not fit an int, leaves ok false and yields the default.
    if (v.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) || v.startsWith(u'$'))
        n = v.mid(v.startsWith(u'$') ? 1 : 2).toInt(&ok, 16);
    else
        n = v.toInt(&ok);
    return ok ? n : padrao;
}

bool TIniFile::ReadBool(const QString& secao, const QString& chave, bool padrao) const
{
    // Any non-zero number is true. A word such as "true" is not a number, so it gives the default.
    return ReadInteger(secao, chave, padrao ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& secao, const QString& chave, const QString& valor)
{
    const int i = Localizar(secao, chave);
    if (i >= 0) {
        m_linhas[i].valor = valor;
        // The key keeps the spelling it has in the file; spacing around '=' and quotes around the
        // old value are not kept.
        m_linhas[i].texto = m_linhas[i].chave + u'=' + valor;
    } else {
        Linha nova;
        nova.secao = secao;
        nova.chave = chave;
        nova.valor = valor;
        nova.texto = chave + u'=' + valor;
        // after the last line of the section, or a new section at the end
        int ultima = -1;
        // Blank lines do not count, so the new key lands above the blank lines that separate this
        // section from the next. If the section appears more than once, the last appearance
        // receives the key.
        for (int j = 0; j < m_linhas.size(); ++j)
            if (Igual(m_linhas[j].secao, secao) && (m_linhas[j].cabecalho || !m_linhas[j].texto.trimmed().isEmpty()))
                ultima = j;
        if (ultima < 0) {
            // The separating blank line belongs to the section before it, so erasing that section
            // later removes it as well.
            if (!m_linhas.isEmpty())
                m_linhas.append(Linha{QString(), m_linhas.back().secao, QString(), QString(), false});
            m_linhas.append(Linha{u'[' + secao + u']', secao, QString(), QString(), true});
            m_linhas.append(nova);
        } else {
            nova.secao = m_linhas[ultima].secao;
            m_linhas.insert(ultima + 1, nova);
        }
    }
    Gravar();
}

void TIniFile::WriteInteger(const QString& secao, const QString& chave, int valor)
{
    WriteString(secao, chave, QString::number(valor));
}

void TIniFile::WriteBool(const QString& secao, const QString& chave, bool valor)
{
    WriteString(secao, chave, valor ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& secao) const
{
    for (const Linha& l : m_linhas)
        if (Igual(l.secao, secao) && (l.cabecalho || !l.chave.isEmpty()))
            return true;
    return false;
}

bool TIniFile::ValueExists(const QString& secao, const QString& chave) const
{
    return Localizar(secao, chave) >= 0;
}

QStringList TIniFile::ReadSections() const
{
    QStringList r;
    for (const Linha& l : m_linhas)
        if (l.cabecalho && !r.contains(l.secao, Qt::CaseInsensitive))
            r.append(l.secao);
    return r;
}

QStringList TIniFile::ReadSection(const QString& secao) const
{
    QStringList r;
    for (const Linha& l : m_linhas)
        if (!l.chave.isEmpty() && Igual(l.secao, secao) && !r.contains(l.chave, Qt::CaseInsensitive))
            r.append(l.chave);
    return r;
}

void TIniFile::EraseSection(const QString& secao)
{
    const qsizetype antes = m_linhas.size();
    // Takes the header, keys, comments and blanks of every appearance of the section; the file is
    // rewritten only if something was removed.
    m_linhas.removeIf([&](const Linha& l) { return Igual(l.secao, secao); });
    if (m_linhas.size() != antes)
        Gravar();
}

void TIniFile::DeleteKey(const QString& secao, const QString& chave)
{
    const int i = Localizar(secao, chave);
    if (i >= 0) {
        m_linhas.removeAt(i);
        Gravar();
    }
}

bool TIniFile::TemSegredo() const
{
    // A password key with an empty value does not count as a secret.
    for (const Linha& l : m_linhas)
        if (!l.chave.isEmpty() && !l.valor.isEmpty()
            && (l.chave.contains(QLatin1String("password"), Qt::CaseInsensitive)
                || l.chave.contains(QLatin1String("senha"), Qt::CaseInsensitive)))
            return true;
    return false;
}

void TIniFile::ProtegerSegredo() const
{
    // The result is ignored, so a file whose mode cannot be changed still opens normally.
    if (TemSegredo())
        AjustarArquivoARegra(m_arquivo);
}

void TIniFile::Gravar() const
{
    QString texto;
    for (const Linha& l : m_linhas)
        texto += l.texto + u'\n';
    // QSaveFile writes to a temporary file and replaces the real one only in commit, so a failure
    // on the way leaves the old file as it was.
    QSaveFile f(m_arquivo);
    bool ok = f.open(QIODevice::WriteOnly);
    // the new copy keeps the old one's mode: under the rule before the secret is written into it
    if (ok && TemSegredo())
        ok = AjustarArquivoARegra(f);
    if (!ok || f.write(ParaWin1252(texto)) < 0 || !f.commit())
        throw ECrvException(
            QStringLiteral("Não foi possível gravar o arquivo de configuração \"%1\".").arg(m_arquivo));
}

QString LerParametroIni(const QString& chave)
{
    const QString arquivo = CaminhoArquivoINI();
    if (!QFile::exists(arquivo))
        return QString();
    // The file is read afresh at each call, so a change on disk is seen by the next one.
    return TIniFile(arquivo).ReadString(QStringLiteral("PARAMETROS"), chave).trimmed();
}

QString ProblemaArquivoIni(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("não pode ser lido: %1").arg(f.errorString());
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Bytes from 0x80 up pass, as accented letters use them in Windows-1252 and UTF-8.
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F)
            return QStringLiteral("não é um arquivo de texto");
    }
    if (bytes.trimmed().isEmpty())
        return {};
    // Stricter than the constructor: the name must be non-empty and the bracket closed. The
    // trailing \s* also absorbs the carriage return of Windows line ends.
    static const QRegularExpression secao(QStringLiteral("^\\s*\\[[^\\]\\r\\n]+\\]\\s*$"),
                                          QRegularExpression::MultilineOption);
    if (!secao.match(QString::fromLatin1(bytes)).hasMatch())
        return QStringLiteral("não tem nenhuma seção reconhecível");
    return {};
}

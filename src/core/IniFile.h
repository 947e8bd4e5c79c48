#pragma once

#include <QString>
#include <QStringList>

// Windows-style ini file: sections and keys are matched without regard to
// case, values are kept as written (no escaping), lines starting with ';' or
// '#' are comments. The file is read when the object is created and every
// write goes straight to disk, so an object may be short-lived (open, read or
// write, free) as the program uses it. Text is Windows-1252 on disk.
// A file holding a secret (a key named like a password, with a value) is kept
// readable by its owner only: on every write, and when such a file is opened.
class TIniFile
{
public:
    explicit TIniFile(const QString& arquivo);

    const QString& FileName() const { return m_arquivo; }
    // Why a file that exists could not be read (then it reads as empty);
    // empty when it was read or does not exist.
    const QString& ErroLeitura() const { return m_erroLeitura; }

    QString ReadString(const QString& secao, const QString& chave, const QString& padrao = QString()) const;
    // The integer value of the key; `padrao` when absent or not a number.
    int ReadInteger(const QString& secao, const QString& chave, int padrao) const;
    bool ReadBool(const QString& secao, const QString& chave, bool padrao) const;

    // Writes at once. A failing write raises ECrvException.
    void WriteString(const QString& secao, const QString& chave, const QString& valor);
    void WriteInteger(const QString& secao, const QString& chave, int valor);
    void WriteBool(const QString& secao, const QString& chave, bool valor);

    bool SectionExists(const QString& secao) const;
    bool ValueExists(const QString& secao, const QString& chave) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& secao) const; // key names in file order
    void EraseSection(const QString& secao);
    void DeleteKey(const QString& secao, const QString& chave);

private:
    struct Linha
    {
        QString texto;   // the line as read (kept for comments and blanks)
        QString secao;   // section it belongs to
        QString chave;   // empty for comments, blanks and headers
        QString valor;
        bool cabecalho = false;
    };
    int Localizar(const QString& secao, const QString& chave) const;
    void Gravar() const;
    bool TemSegredo() const;
    // an ini holding a password is put under the files rule (an older or hand-made copy)
    void ProtegerSegredo() const;

    QString m_arquivo;
    QString m_erroLeitura;
    QList<Linha> m_linhas;
};

// Why the file cannot be taken as settings: it holds bytes no text file has, or it has text but no
// "[section]" line. Empty when it reads as an ini file, is blank, or does not exist.
QString ProblemaArquivoIni(const QString& arquivo);

// PARAMETROS/<chave> of the program's ini, trimmed; empty when the file or the key is missing.
QString LerParametroIni(const QString& chave);

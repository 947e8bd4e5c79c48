#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

#include "pcnConversao.h"

// Reads values out of XML text without parsing it into a tree: cuts an element
// out by its start and end tags (rExtrai) and picks fields out of the current
// group by tag name (rCampo). Tolerant by design: a missing element or field
// gives an empty value. The text is UTF-8.
//
// Text loaded with CarregarXml is first parsed by libxml2 and replaced by one spelling
// of it, so every spelling of the same document reads alike; its elements are indexed,
// and groups cut from it are found without searching the text again.
//
// rCampo returns: QString for tcStr/tcEsp, int for tcInt, qint64 for tcInt64,
// double for the decimal types, and a TDateTime (double) for the date and time
// types.
class TLeitor
{
public:
    TLeitor();

    QByteArray Arquivo;
    QByteArray Grupo;
    QList<QByteArray> Nivel; // levels 0 to 10
    QList<QByteArray> Group;
    bool FloatIsIntString = false;

    // Loads a file (UTF-8, or Windows-1252 when it is not valid UTF-8) with its
    // lines joined by CR LF. A missing file raises ECrvException.
    bool CarregarArquivo(const QString& CaminhoArquivo);

    // Parses XML text under the safe rules (no network, no DTD, DOCTYPE refused; the encoding
    // the text declares is honoured) and keeps in Arquivo its canonical UTF-8 form: no comments
    // or processing instructions, CDATA as escaped text, element names without prefix (an
    // element in another namespace than its parent's declares it as default), attributes
    // double-quoted after one blank, empty elements as <x/>. Raises ECrvXmlException with the
    // parser's message when the text is not well-formed.
    void CarregarXml(const QByteArray& xml);

    // Trimmed text of the first TAG element of the group (ASCII case ignored), as written in
    // the text (references not decoded); empty when there is none.
    QByteArray rTexto(QByteArrayView TAG, QByteArrayView TAGparada = {});

    QByteArray rExtrai(int nivel, const QString& TagInicio, const QString& TagFim = QString(), int item = 1);
    // rExtrai of the item-th element named Tag (no attributes given, same start and end tag).
    QByteArray rGrupo(int nivel, QByteArrayView Tag, int item = 1);
    QVariant rCampo(TpcnTipoCampo Tipo, const QString& TAG, const QString& TAGparada = QString());
    QString rCampoCNPJCPF(const QString& TAGparada = QString());
    QString rAtributo(const QString& Atributo, const QString& Tag = QString());
    // 1-based position of the last occurrence, 0 when none.
    static int PosLast(const QByteArray& SubStr, const QByteArray& S);

    void GroupStore();
    void GroupRestore(bool ARemoveLast = true);

    struct Indice;

private:
    // Where a level's text lies in an indexed Arquivo; valid while that text is unchanged.
    // Holding the text keeps its buffer alive, so the same data pointer is the same text.
    struct Faixa {
        QByteArray texto;
        int ini = 0;
        int fim = 0;
    };
    std::shared_ptr<const Indice> m_indice;
    Faixa m_nivel[11];
    Faixa m_grupo;

    const Indice* indiceValido() const;
    bool faixaDe(const QByteArray& texto, const Faixa& f, int& ini, int& fim) const;
    QByteArray extrair(int nivel, QByteArrayView inicio, QByteArrayView fim, int item);
};

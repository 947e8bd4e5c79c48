#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include "pcnConversao.h"

// Reads values out of XML text without parsing it into a tree: cuts an element
// out by its start and end tags (rExtrai) and picks fields out of the current
// group by tag name (rCampo). Tolerant by design: a missing element or field
// gives an empty value. The text is UTF-8.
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

    QByteArray rExtrai(int nivel, const QString& TagInicio, const QString& TagFim = QString(), int item = 1);
    QVariant rCampo(TpcnTipoCampo Tipo, const QString& TAG, const QString& TAGparada = QString());
    QString rCampoCNPJCPF(const QString& TAGparada = QString());
    QString rAtributo(const QString& Atributo, const QString& Tag = QString());
    // 1-based position of the last occurrence, 0 when none.
    static int PosLast(const QByteArray& SubStr, const QByteArray& S);

    void GroupStore();
    void GroupRestore(bool ARemoveLast = true);
};

#pragma once

// Small readers over the XML tree shared by the reply readers: a child found by local name
// in any namespace, read by kind; a missing child gives empty text, 0 or no date.

#include <QString>

#include "CrvXmlBase.h"

// The longest text a reply reader keeps: the tree readers get no longer text node from the
// parser (its own limit), so a reader of the plain text refuses beyond it too.
inline constexpr qsizetype kMaxTextoResposta = 10'000'000;

inline const TCrvXmlNode* FilhoNo(const TCrvXmlNode* no, const QString& nome)
{
    return no ? no->Childrens().FindAnyNs(nome) : nullptr;
}

inline QString TextoNo(const TCrvXmlNode* no, const QString& nome)
{
    return ObterConteudoTag(FilhoNo(no, nome), TCrvTipoConteudo::tcStr).toString();
}

inline int InteiroNo(const TCrvXmlNode* no, const QString& nome)
{
    return ObterConteudoTag(FilhoNo(no, nome), TCrvTipoConteudo::tcInt).toInt();
}

inline qint64 Inteiro64No(const TCrvXmlNode* no, const QString& nome)
{
    return ObterConteudoTag(FilhoNo(no, nome), TCrvTipoConteudo::tcInt64).toLongLong();
}

inline TDateTime DataHoraNo(const TCrvXmlNode* no, const QString& nome)
{
    return ObterConteudoTag(FilhoNo(no, nome), TCrvTipoConteudo::tcDatHor).toDouble();
}

inline double DecimalNo(const TCrvXmlNode* no, const QString& nome, TCrvTipoConteudo tipo)
{
    return ObterConteudoTag(FilhoNo(no, nome), tipo).toDouble();
}

inline QString AtributoNo(const TCrvXmlNode* no, const QString& nome)
{
    return no ? ObterConteudoAtributo(no->Attributes().GetItem(nome)) : QString();
}

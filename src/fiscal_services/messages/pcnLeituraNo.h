#pragma once

// Small readers over the XML tree shared by the reply readers: a child found by local name
// in any namespace, read by kind; a missing child gives empty text, 0 or no date.

#include <QByteArray>
#include <QString>

#include <initializer_list>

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

// True when `no` is one of `nomes` (local names) in SEFAZ's NF-e namespace. A reply read by name
// alone takes a SOAP envelope, a fault or another authority's message for SEFAZ's own.
bool NoDaNFe(const TCrvXmlNode* no, std::initializer_list<const char*> nomes);
// The same for the root element of a text, found without reading the rest of it.
bool RaizDaNFe(const QByteArray& xml, std::initializer_list<const char*> nomes);
// The namespace of the root element of a text; empty when it has none or is no XML.
QString NamespaceDaRaiz(const QByteArray& xml);

#pragma once

// Small readers over the XML tree shared by the reply readers: a child found by local name
// in any namespace, read by kind; a missing child gives empty text, 0 or no date.

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>
#include <vector>

#include "CrvXmlBase.h"
#include "CrvXmlDocument.h"

// The longest SEFAZ reply taken: the transport refuses a longer one while it arrives, and every
// reply reader refuses a longer text before parsing it (the parser's own limit for one text node).
inline constexpr qsizetype kMaxTextoResposta = 10'000'000;
// The message of a reply refused by its size (the transport's or the service's); its start may
// follow on the next line.
QString RespostaMaiorQueOLimite();

inline const TCrvXmlNode* FilhoNo(const TCrvXmlNode* no, const QString& nome)
{
    return no ? no->Childrens().FindAnyNs(nome) : nullptr;
}

// The longest text field a reply reader keeps (the correction letter's); reasons are kept shorter
// still (`TextoSefaz`). A longer text is kept by its start, as reasons are.
inline constexpr qsizetype kMaxCampoResposta = 1000;

// `texto` when it has at most `maximo` characters, else its start with an ellipsis.
QString TextoLimitado(const QString& texto, qsizetype maximo = kMaxCampoResposta);
// The trimmed text of `no` (its text and that of its descendants) read only as far as `maximo`
// characters need: a huge text is never copied whole.
QString TextoDoNo(const TCrvXmlNode* no, qsizetype maximo = kMaxCampoResposta);

inline QString TextoNo(const TCrvXmlNode* no, const QString& nome, qsizetype maximo = kMaxCampoResposta)
{
    return TextoDoNo(FilhoNo(no, nome), maximo);
}

// CNPJ, else CPF, of a group.
inline QString CNPJCPFNo(const TCrvXmlNode* no)
{
    const QString cnpj = TextoNo(no, QStringLiteral("CNPJ"));
    return cnpj.isEmpty() ? TextoNo(no, QStringLiteral("CPF")) : cnpj;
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

QString AtributoNo(const TCrvXmlNode* no, const QString& nome, qsizetype maximo = kMaxCampoResposta);

// True when `no` is one of `nomes` (local names) in SEFAZ's NF-e namespace. A reply read by name
// alone takes a SOAP envelope, a fault or another authority's message for SEFAZ's own.
bool NoDaNFe(const TCrvXmlNode* no, std::initializer_list<const char*> nomes);
// The direct children of `no` named `nome` in SEFAZ's NF-e namespace, whatever prefix they are
// written with (a reply may declare one on its envelope).
std::vector<const TCrvXmlNode*> FilhosDaNFe(const TCrvXmlNode* no, const char* nome);
// `no` written as it stands inside a document whose default namespace is SEFAZ's: its names and
// those of its descendants in that namespace without prefix or declaration; `declarar` puts the
// default declaration on it, for a document of its own.
QByteArray XmlNaNFe(const TCrvXmlNode* no, bool declarar = false);
// The same for the root element of a text, found without reading the rest of it.
bool RaizDaNFe(const QByteArray& xml, std::initializer_list<const char*> nomes);
// The namespace of the root element of a text; empty when it has none or is no XML.
QString NamespaceDaRaiz(const QByteArray& xml);

// The parsed tree of a SEFAZ reply whose root is one of `nomes` in SEFAZ's namespace; none when
// the text is longer than a reply may be, empty, not well-formed or another root.
std::unique_ptr<TCrvXmlDocument> LerRespostaSefaz(const QString& xml, std::initializer_list<const char*> nomes);

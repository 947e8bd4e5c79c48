#pragma once

// Typed reading out of the XML tree: node content by field kind, attribute values,
// CNPJ/CPF, the environment code and the XML-DSig Signature element.

#include <QString>
#include <QVariant>

#include "CrvXmlDocument.h"

// Field kind shared by the node writer and the content helpers.
enum class TCrvTipoConteudo {
    tcStr,
    tcInt,
    tcInt64,
    tcDat,
    tcDatHor,
    tcEsp,
    tcDe2,
    tcDe3,
    tcDe4,
    tcDe5,
    tcDe6,
    tcDe7,
    tcDe8,
    tcDe10,
    tcHor,
    tcDatCFe,
    tcHorCFe,
    tcDatVcto,
    tcDatHorCFe,
    tcBoolStr,
    tcStrOrig,
    tcNumStr,
    tcDatMDA
};

// Number of decimals of a decimal kind, -1 for the other kinds.
int CasasDecimais(TCrvTipoConteudo tipo);

enum class TCrvTipoAmbiente { taProducao, taHomologacao };

QString TipoAmbienteDFeToStr(TCrvTipoAmbiente tipo);
TCrvTipoAmbiente StrToTipoAmbienteDFe(bool& ok, const QString& s);

// The node's trimmed content converted by `Tipo`: QString for the text kinds, int for
// tcInt, qlonglong for tcInt64, double for the decimals, TDateTime (double) for dates
// and times, bool for tcBoolStr. A missing node gives empty text, 0 or false.
QVariant ObterConteudoTag(const TCrvXmlNode* ANode, TCrvTipoConteudo Tipo);
// Trimmed value of the attribute; empty when none.
QString ObterConteudoAtributo(const TCrvXmlAttribute* AAttribute);
// The child `CNPJ`, or `CPF` when the CNPJ is empty.
QString ObterCNPJCPF(const TCrvXmlNode* ANode);

class TSignature;
// Fills URI, DigestValue, SignatureValue and X509Certificate from a `Signature`
// element (any prefix); what is missing reads as empty. Nothing for none.
void LerSignature(const TCrvXmlNode* ANode, TSignature& assinatura);

// Accents removed, runs of blanks collapsed, line breaks replaced by `QuebraLinha`
// (each step by its flag), then trimmed.
QString FiltrarTextoNo(bool RetirarEspacos, const QString& Texto, bool RetirarAcentos = true,
                       bool SubstituirQuebras = true, const QString& QuebraLinha = QStringLiteral(";"));

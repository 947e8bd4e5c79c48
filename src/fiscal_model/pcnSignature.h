#pragma once

#include <QString>

#include "pcnGerador.h"

// XML-DSig values of a document and the writer of its Signature element.
class TSignature
{
public:
    TSignature() = default;
    // Copies carry the values only; each object keeps its own generator.
    TSignature(const TSignature& o) { Assign(o); }
    TSignature& operator=(const TSignature& o)
    {
        if (this != &o)
            Assign(o);
        return *this;
    }

    TGerador Gerador;
    QString URI;
    QString DigestValue;
    QString SignatureValue;
    QString X509Certificate;
    // Namespace prefix the signature was read with ("ds"); empty writes the default namespace.
    QString Prefixo;

    void Clear();
    // Copies the values and the prefix; the generator is not copied.
    void Assign(const TSignature& Source);
    // Writes the element into Gerador.ArquivoFormatoXML; true when the alert list is empty.
    bool GerarXML();
};

// Namespace and algorithm identifiers of the signature.
inline constexpr const char* NAME_SPACE_DSIG = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char* ALG_C14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr const char* ALG_RSA_SHA1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr const char* ALG_ENVELOPED = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr const char* ALG_SHA1 = "http://www.w3.org/2000/09/xmldsig#sha1";

/*
 * Holds the values of an XML-DSig signature and writes them as a Signature element with fixed
 * algorithms. Digest, signature value and certificate are not computed here: they must be in the
 * fields before GerarXML runs. Clear and Assign work on those fields and the prefix, and leave the
 * generator with its settings and last output as it is.
 */
#include "pcnSignature.h"

#include "CrvUtil.h"

#include <limits>

void TSignature::Clear()
{
    URI.clear();
    DigestValue.clear();
    SignatureValue.clear();
    X509Certificate.clear();
    Prefixo.clear();
}

// The copy constructor and operator= both come through here, so a value field added to the class
// needs a line here and one in Clear.
void TSignature::Assign(const TSignature& Source)
{
    URI = Source.URI;
    DigestValue = Source.DigestValue;
    SignatureValue = Source.SignatureValue;
    X509Certificate = Source.X509Certificate;
    Prefixo = Source.Prefixo;
}

bool TSignature::GerarXML()
{
    const QString c14n = QString::fromLatin1(ALG_C14N);
    // The generator is a member and outlives a call, so it is reset before the settings and the
    // element go in.
    Gerador.Reiniciar();
    Gerador.Opcoes.TagVaziaNoFormatoResumido = false;
    Gerador.IgnorarTagIdentacao = QStringLiteral("|Reference URI=|SignatureMethod Algorithm=|Transform Algorithm=\"")
                                  + c14n + QStringLiteral("\"|/Transforms|/Reference|");

    auto valor = [](const QString& v) { return EscaparXml(v); };

    // A signature read with a prefix is written with it: its value covers that spelling.
    Gerador.Prefixo = Prefixo.isEmpty() ? QString() : Prefixo + QLatin1Char(':');
    // With "ds" this gives xmlns:ds, matching the "ds:" set on the generator; without a prefix it
    // gives plain xmlns.
    const QString xmlns = Prefixo.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + Prefixo;
    Gerador.wGrupo(QStringLiteral("Signature %1=\"%2\"").arg(xmlns, QString::fromLatin1(NAME_SPACE_DSIG)), QStringLiteral("XS01"));
    Gerador.wGrupo(QStringLiteral("SignedInfo"), QStringLiteral("XS02"));
    Gerador.wGrupo(QStringLiteral("CanonicalizationMethod Algorithm=\"%1\"/").arg(c14n), QStringLiteral("XS03"));
    Gerador.wGrupo(QStringLiteral("SignatureMethod Algorithm=\"%1\"/").arg(QString::fromLatin1(ALG_RSA_SHA1)),
                   QStringLiteral("XS05"));
    Gerador.wGrupo(QStringLiteral("Reference URI=\"%1\"").arg(EscaparXml(URI)), QStringLiteral("XS07"));
    Gerador.wGrupo(QStringLiteral("Transforms"), QStringLiteral("XS10"));
    // Transforms apply in the order listed: the signature is first taken out of the signed
    // content, then the rest is put in canonical form.
    Gerador.wGrupo(QStringLiteral("Transform Algorithm=\"%1\"/").arg(QString::fromLatin1(ALG_ENVELOPED)),
                   QStringLiteral("SX12"));
    Gerador.wGrupo(QStringLiteral("Transform Algorithm=\"%1\"/").arg(c14n), QStringLiteral("SX12"));
    Gerador.wGrupo(QStringLiteral("/Transforms"));
    Gerador.wGrupo(QStringLiteral("DigestMethod Algorithm=\"%1\"/").arg(QString::fromLatin1(ALG_SHA1)),
                   QStringLiteral("XS15"));
    Gerador.wCampo(tcStr, QStringLiteral("XS17"), QStringLiteral("DigestValue"), 0, 999, 1, valor(DigestValue),
                   QStringLiteral("Digest Value"), false);
    Gerador.wGrupo(QStringLiteral("/Reference"));
    Gerador.wGrupo(QStringLiteral("/SignedInfo"));
    Gerador.wCampo(tcStr, QStringLiteral("XS18"), QStringLiteral("SignatureValue"), 0, 999, 1, valor(SignatureValue),
                   QStringLiteral("Signature Value"), false);
    Gerador.wGrupo(QStringLiteral("KeyInfo"), QStringLiteral("XS19"));
    Gerador.wGrupo(QStringLiteral("X509Data"), QStringLiteral("XS20"));
    // base64Binary with no length limit in the signature schema: a real certificate has thousands
    Gerador.wCampo(tcStr, QStringLiteral("XS21"), QStringLiteral("X509Certificate"), 0, std::numeric_limits<int>::max(), 1,
                   valor(X509Certificate),
                   QStringLiteral("X509 Certificate"), false);
    Gerador.wGrupo(QStringLiteral("/X509Data"));
    Gerador.wGrupo(QStringLiteral("/KeyInfo"));
    Gerador.wGrupo(QStringLiteral("/Signature"));
    // False reports alerts and nothing more; the text written stays in the generator.
    return Gerador.ListaDeAlertas.isEmpty();
}

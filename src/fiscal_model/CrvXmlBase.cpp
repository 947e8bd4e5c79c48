/*
 * Turns the text of XML nodes and attributes into typed values, and cleans text meant for a node.
 * ObterConteudoTag is the centre: it picks the conversion by content type, and the readers of
 * CNPJ/CPF and of the signature go through it. Absent nodes read as empty content, so optional
 * elements need no test by the caller, while malformed times raise an exception that names the
 * node.
 */
#include "CrvXmlBase.h"
#include "TrechoTexto.h"

#include "CrvUtil.h"
#include "pcnConversao.h"
#include "pcnSignature.h"

#include <QTime>

#include <cmath>

// -1 marks a type that is not decimal; ObterConteudoTag relies on this to choose its branch.
int CasasDecimais(TCrvTipoConteudo tipo)
{
    switch (tipo) {
    case TCrvTipoConteudo::tcDe2: return 2;
    case TCrvTipoConteudo::tcDe3: return 3;
    case TCrvTipoConteudo::tcDe4: return 4;
    case TCrvTipoConteudo::tcDe5: return 5;
    case TCrvTipoConteudo::tcDe6: return 6;
    case TCrvTipoConteudo::tcDe7: return 7;
    case TCrvTipoConteudo::tcDe8: return 8;
    case TCrvTipoConteudo::tcDe10: return 10;
    default: return -1;
    }
}

namespace {
// The two lists are matched by position, so they must keep the same order and length.
const QStringList CodigosAmbiente{QStringLiteral("1"), QStringLiteral("2")};
const QList<TCrvTipoAmbiente> ValoresAmbiente{TCrvTipoAmbiente::taProducao, TCrvTipoAmbiente::taHomologacao};

// Hours, minutes and seconds at the given positions (1-based); seconds that do not
// convert count as 0.
TDateTime LerHora(const QString& t, int pH, int pM, int pS, const QString& nomeNo)
{
    bool okH = false, okM = false, okS = false;
    const int h = t.mid(pH - 1, 2).toInt(&okH);
    const int m = t.mid(pM - 1, 2).toInt(&okM);
    int s = t.mid(pS - 1, 2).toInt(&okS);
    if (!okS)
        s = 0;
    // The range check also refuses 24:00:00.
    if (!okH || !okM || !QTime::isValid(h, m, s))
        throw ECrvXmlConversaoException(QStringLiteral("Node <%1> com hora inválida: %2").arg(TrechoDe(nomeNo, 60), TrechoDe(t)));
    // Time as a fraction of a day: 14:30:00 is 52200 / 86400, about 0.604.
    return (h * 3600.0 + m * 60.0 + s) / 86400.0;
}
} // namespace

QString TipoAmbienteDFeToStr(TCrvTipoAmbiente tipo)
{
    return EnumeradoToStr(tipo, CodigosAmbiente, ValoresAmbiente);
}

TCrvTipoAmbiente StrToTipoAmbienteDFe(bool& ok, const QString& s)
{
    return StrToEnumerado(ok, s, CodigosAmbiente, ValoresAmbiente);
}

QVariant ObterConteudoTag(const TCrvXmlNode* ANode, TCrvTipoConteudo Tipo)
{
    const QString t = ANode ? ANode->Content().trimmed() : QString();
    using T = TCrvTipoConteudo;
    const int casas = CasasDecimais(Tipo);
    if (casas > 0) {
        // The node holds digits with an implied decimal point. With 2 places "1234" becomes 12.34,
        // and "5" is first padded to "05" and becomes .05.
        if (ANode && ANode->FloatIsIntString()) {
            const QString d = t.rightJustified(casas, QLatin1Char('0'));
            return LerNumero(d.left(d.size() - casas) + QLatin1Char('.') + d.right(casas));
        }
        return LerNumero(t);
    }
    switch (Tipo) {
    case T::tcStr:
    case T::tcEsp:
    case T::tcStrOrig:
    case T::tcNumStr:
        return t;
    case T::tcInt: {
        bool ok = false;
        // Only the digits count, so "1.234" reads as 1234; empty or overflowing text gives 0.
        const int v = SomenteDigitos(t).toInt(&ok);
        return ok ? v : 0;
    }
    case T::tcInt64: {
        bool ok = false;
        const qlonglong v = SomenteDigitos(t).toLongLong(&ok);
        return ok ? v : 0LL;
    }
    case T::tcHor:
        // A non-empty text implies a node, so ANode can be dereferenced in this branch. The
        // positions fit HH:MM:SS here and HHMMSS in the next case.
        return t.isEmpty() ? 0.0 : LerHora(t, 1, 4, 7, ANode->Name());
    case T::tcHorCFe:
        return t.isEmpty() ? 0.0 : LerHora(t, 1, 3, 5, ANode->Name());
    case T::tcDatVcto:
        return t.isEmpty() ? 0.0 : CrvTextoParaDataHora(t, QStringLiteral("DD/MM/YYYY"));
    case T::tcDatMDA:
        return t.isEmpty() ? 0.0 : CrvTextoParaDataHora(t, QStringLiteral("MM/DD/YYYY"));
    case T::tcBoolStr:
        // Only the word true counts, in any case; "1" reads as false.
        return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    case T::tcDat:
    case T::tcDatHor:
    case T::tcDatCFe:
    case T::tcDatHorCFe:
        return t.isEmpty() ? 0.0 : CrvTextoParaDataHora(t, QStringLiteral("YYYY/MM/DD"));
    default:
        break;
    }
    throw ECrvXmlException(QStringLiteral("Node <%1> com conteúdo inválido. %2").arg(ANode ? TrechoDe(ANode->Name(), 60) : QString(), TrechoDe(t)));
}

QString ObterConteudoAtributo(const TCrvXmlAttribute* AAttribute)
{
    return AAttribute ? AAttribute->Content().trimmed() : QString();
}

// The CPF is read only when the CNPJ is absent or blank; with neither, the result is empty.
QString ObterCNPJCPF(const TCrvXmlNode* ANode)
{
    if (!ANode)
        return {};
    QString r = ObterConteudoTag(ANode->Childrens().Find(QStringLiteral("CNPJ")), TCrvTipoConteudo::tcStr).toString();
    if (r.trimmed().isEmpty())
        r = ObterConteudoTag(ANode->Childrens().Find(QStringLiteral("CPF")), TCrvTipoConteudo::tcStr).toString();
    return r;
}

void LerSignature(const TCrvXmlNode* ANode, TSignature& assinatura)
{
    // Without a node the signature keeps its previous values; with one, all four fields are
    // overwritten, with empty text for parts not found.
    if (!ANode)
        return;
    // Passes a null parent on as null, so a chain of lookups can cross missing levels without
    // tests in between.
    auto filho = [](const TCrvXmlNode* n, const char* nome) -> const TCrvXmlNode* {
        return n ? n->Childrens().FindAnyNs(QString::fromLatin1(nome)) : nullptr;
    };
    auto texto = [](const TCrvXmlNode* n) { return ObterConteudoTag(n, TCrvTipoConteudo::tcStr).toString(); };
    const TCrvXmlNode* ref = filho(filho(ANode, "SignedInfo"), "Reference");
    const TCrvXmlNode* x509 = filho(filho(ANode, "KeyInfo"), "X509Data");
    assinatura.URI = ObterConteudoAtributo(ref ? ref->Attributes().GetItem(QStringLiteral("URI")) : nullptr);
    assinatura.DigestValue = texto(filho(ref, "DigestValue"));
    assinatura.SignatureValue = texto(filho(ANode, "SignatureValue"));
    assinatura.X509Certificate = texto(filho(x509, "X509Certificate"));
}

QString FiltrarTextoNo(bool RetirarEspacos, const QString& Texto, bool RetirarAcentos, bool SubstituirQuebras,
                       const QString& QuebraLinha)
{
    QString r = Texto;
    if (RetirarAcentos)
        r = RemoverAcentos(r);
    // One pass only halves a run of blanks: four become two, then one, hence the loop.
    if (RetirarEspacos)
        while (r.contains(QLatin1String("  ")))
            r.replace(QLatin1String("  "), QLatin1String(" "));
    if (SubstituirQuebras && !r.trimmed().isEmpty()) {
        // CRLF goes first; otherwise its '\r' would turn into a second line break. With ";" as
        // `QuebraLinha`, "a\r\nb" ends as "a;b".
        r.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        r.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (QuebraLinha != QLatin1String("\n"))
            r.replace(QLatin1Char('\n'), QuebraLinha);
    }
    // Trimming comes last, so blanks or breaks left at the ends by the steps above also go.
    return r.trimmed();
}

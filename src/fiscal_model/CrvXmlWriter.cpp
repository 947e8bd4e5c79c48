/*
 * Turns typed values into XML elements of a document that the writer owns. A value is first made
 * into text, then padded and measured against its limits; problems are added to the shared alert
 * list, and only then is an element created, left empty or omitted. CNPJ and CPF numbers go
 * through the same path after their digits pick the tag, with extra checks on the number itself.
 * The signature block is built directly in the document, without those checks. Options are read
 * through a lazily created object, so a derived class must supply them before the first element or
 * alert.
 */
#include "CrvXmlWriter.h"

#include "CrvUtil.h"
#include "CrvValidador.h"
#include "pcnSignature.h"

#include <QDateTime>

#include <cmath>

namespace {

// A date-time value as the writer gets it: a TDateTime number, a QDate or a QDateTime.
TDateTime ComoDataHora(const QVariant& v)
{
    // Invalid dates and values that do not convert to a number give 0, which DataZero takes as no
    // date. A time alone becomes a fraction of a day: 12:00 is 43200000 / 86400000 = 0.5.
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().isValid() ? ParaTDateTime(v.toDateTime()) : 0.0;
    case QMetaType::QDate: return v.toDate().isValid() ? ParaTDateTime(v.toDate()) : 0.0;
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0;
    }
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? d : 0.0;
    }
    }
}

// Only the day part counts, so a bare time such as 0.5 is also no date.
bool DataZero(TDateTime d) { return std::trunc(d) == 0; }

// The value as text, as the alert shows it.
QString ComoTexto(const QVariant& v)
{
    // Currency is tested first because QVariant has no built-in text conversion for a custom type.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().ToXml(-1);
    return v.toString();
}

} // namespace

TCrvXmlWriter::TCrvXmlWriter() : FDocument(std::make_unique<TCrvXmlDocument>())
{
    FDocument->SetSaveOptions({2, 4});
}

TCrvXmlWriter::~TCrvXmlWriter() = default;

TCrvXmlWriterOptions* TCrvXmlWriter::Opcoes()
{
    // The unique_ptr deletes what CreateOptions returns, so that must be a new heap object, and
    // never null because callers dereference it at once.
    if (!FOpcoes)
        FOpcoes.reset(CreateOptions());
    return FOpcoes.get();
}

TCrvXmlNode* TCrvXmlWriter::CreateElement(const QString& AName, const QString& ANamespace, const QString& APrefix)
{
    // The default prefix becomes part of the name itself, "ns" and "CPF" giving "ns:CPF", while
    // APrefix is still passed on separately.
    if (!PrefixoPadrao.isEmpty())
        return FDocument->CreateElement(PrefixoPadrao + QLatin1Char(':') + AName, ANamespace, APrefix);
    return FDocument->CreateElement(AName, ANamespace, APrefix);
}

TCrvXmlNode* TCrvXmlWriter::AddNode(TCrvTipoConteudo Tipo, const QString& IDOriginal, const QString& TAGOriginal,
                                    int min, int max, int ocorrencias, const QVariant& valor,
                                    const QString& Descricao, bool ParseTextoXML, const QString& AtributoOriginal)
{
    if (ocorrencias < 0)
        return nullptr;
    const QString ID = IDOriginal.trimmed(), TAG = TAGOriginal.trimmed(), Atributo = AtributoOriginal.trimmed();
    TCrvXmlWriterOptions* op = Opcoes();
    using T = TCrvTipoConteudo;

    QString texto;
    bool vazio = false;
    const int casas = CasasDecimais(Tipo);
    if (casas > 0) {
        double d = 0;
        bool ok = false;
        QString numero;
        // A Currency is formatted from its own value; the double serves the zero and whole-number
        // tests, and the formatting without decimals.
        if (valor.metaType() == QMetaType::fromType<Currency>()) {
            const Currency c = valor.value<Currency>();
            d = c.ToDouble();
            numero = FormatarNumeroPonto(c, casas);
        } else {
            d = valor.toDouble(&ok);
            if (!ok || !std::isfinite(d))
                d = 0;
            numero = FormatarNumeroPonto(d, casas);
        }
        // Only whole values lose their decimals: with two places 15.00 is formatted again with
        // none, while 15.50 stays as it is.
        if (op->SuprimirDecimais && d == std::trunc(d))
            numero = FormatarNumeroPonto(d, 0);
        if (op->DecimalChar != QLatin1Char('.'))
            numero.replace(QLatin1Char('.'), op->DecimalChar);
        texto = numero;
        // Zero counts as missing only when the element is optional; a required zero is a real
        // value and is written.
        vazio = d == 0 && ocorrencias == 0;
    } else {
        switch (Tipo) {
        case T::tcStr:
        case T::tcNumStr:
            texto = ComoTexto(valor).trimmed();
            vazio = texto.isEmpty();
            break;
        case T::tcStrOrig:
            texto = ComoTexto(valor);
            vazio = texto.isEmpty();
            break;
        case T::tcEsp:
            texto = ComoTexto(valor).trimmed();
            vazio = texto.isEmpty();
            // An absent optional value is not invalid content: only a given one is checked.
            if (!vazio && !SaoSoDigitos(texto))
                wAlerta(ID, TAG, Descricao, QStringLiteral("Conteúdo inválido"));
            break;
        case T::tcInt:
        case T::tcInt64: {
            bool ok = false;
            // Text that is not a whole number, such as "12.5", falls back to "0" and is then
            // treated like a given zero.
            const qlonglong n = ComoTexto(valor).trimmed().toLongLong(&ok);
            texto = ok ? QString::number(Tipo == T::tcInt ? static_cast<qlonglong>(static_cast<int>(n)) : n)
                       : QStringLiteral("0");
            vazio = texto == QLatin1String("0") && ocorrencias == 0;
            break;
        }
        case T::tcDat:
        case T::tcDatCFe:
        case T::tcDatHor:
        case T::tcDatVcto: {
            const TDateTime d = ComoDataHora(valor);
            // Unlike a number, a missing date is empty even when required, so it can raise the
            // alert below. The 1899 date only gives the length checks a text: the method returns
            // before an empty value's text is written.
            vazio = DataZero(d);
            const QDateTime dt = vazio ? QDateTime(QDate(1899, 12, 30), QTime(0, 0)) : DeTDateTime(d);
            if (Tipo == T::tcDatVcto)
                texto = dt.toString(QStringLiteral("dd/MM/yyyy"));
            else if (Tipo == T::tcDatHor)
                texto = dt.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            else
                texto = dt.toString(Tipo == T::tcDat ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyyMMdd"));
            break;
        }
        case T::tcHor:
        case T::tcHorCFe: {
            const TDateTime d = ComoDataHora(valor);
            // Drops the day and puts the fraction on day 1: 45000.75 becomes 1.75, which is
            // 18:00:00.
            const QTime t = DeTDateTime(d - std::trunc(d) + 1).time();
            texto = t.toString(Tipo == T::tcHor ? QStringLiteral("HH:mm:ss") : QStringLiteral("HHmmss"));
            vazio = t.hour() == 0 && t.minute() == 0 && t.second() == 0;
            break;
        }
        case T::tcBoolStr:
            // A boolean is never empty, so an optional false is still written.
            texto = valor.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            break;
        default: // tcDatHorCFe, tcDatMDA: an element without text
            break;
        }
    }

    // The limits count digits: with a maximum of 5, "123.45" has six characters and fits once the
    // limit is raised to 6.
    if (casas > 0 && !op->SuprimirDecimais) {
        ++min; // the separator counts
        ++max;
    }
    // Padding comes after the emptiness test, so an empty tcNumStr filled with zeros still counts
    // as empty. A decimal with minimum 4, now 5, turns "1.50" into "01.50".
    if ((Tipo == T::tcInt || Tipo == T::tcInt64 || Tipo == T::tcNumStr || casas > 0) && texto.size() < min)
        texto = texto.rightJustified(min, QLatin1Char('0'));

    QString msg;
    if (ocorrencias == 1 && vazio && min > 0)
        msg = QStringLiteral("Nenhum valor informado");
    if (texto.size() < min && msg.isEmpty() && texto.size() > 1)
        msg = QStringLiteral("Tamanho menor que o mínimo permitido");
    if (texto.size() > max)
        msg = QStringLiteral("Tamanho maior que o máximo permitido");
    // The alert quotes the value as the caller gave it, before formatting and padding.
    if (!msg.isEmpty() && !msg.contains(QLatin1String("Nenhum valor informado")) && !vazio)
        msg += QStringLiteral(" [") + ComoTexto(valor) + QLatin1Char(']');
    wAlerta(ID, TAG, Descricao, msg);

    // Stops only after the alerts, so a validating run reports the same problems as a writing one.
    if (op->SomenteValidar)
        return nullptr;
    // Callers must expect null for an optional empty value; a required one gives a bare element,
    // without the attribute.
    if (vazio)
        return ocorrencias == 1 ? CreateElement(TAG) : nullptr;

    TCrvXmlNode* no = CreateElement(TAG);
    // The limits were checked on the text before this filter, so a change of length made here is
    // not measured.
    no->SetContent(ParseTextoXML ? FiltrarTextoNo(op->RetirarEspacos, texto, op->RetirarAcentos, true, op->QuebraLinha)
                                 : texto);
    // A text without "=" names no attribute and is left out.
    const int igual = Atributo.indexOf(QLatin1Char('='));
    // The split is at the first "=", so "a=b=c" sets attribute a to "b=c".
    if (igual > 0)
        no->SetAttribute(Atributo.left(igual).trimmed(), Atributo.mid(igual + 1).trimmed());
    return no;
}

TCrvXmlNode* TCrvXmlWriter::AddNodeCNPJCPF(const QString& IDCNPJ, const QString& IDCPF, const QString& CNPJCPF,
                                           bool Obrigatorio, bool PreencheZeros)
{
    QString d = SomenteDigitos(CNPJCPF.trimmed());
    int n = d.size();
    const int ocorrencias = Obrigatorio ? 1 : 0;
    TCrvXmlNode* no = nullptr;
    // The digit count picks the tag: 1 to 11 is a CPF, while none or 12 and more goes to the CNPJ
    // branch. With filling, "191" becomes "00000000191" before it is validated.
    if (n >= 1 && n <= 11) {
        if (PreencheZeros && n < 11) {
            d = d.rightJustified(11, QLatin1Char('0'));
            n = 11;
        }
        no = AddNode(TCrvTipoConteudo::tcStr, IDCPF, QStringLiteral("CPF"), 0, 11, ocorrencias, d);
        if (!ValidarCPF(d))
            wAlerta(IDCPF, QStringLiteral("CPF"), QStringLiteral("CPF"), QStringLiteral("Conteúdo inválido"));
    } else {
        // Only zero filling lengthens the number: a short CNPJ given without it is
        // written as given and reported, never silently completed.
        if (PreencheZeros && n < 14) {
            d = d.rightJustified(14, QLatin1Char('0'));
            n = 14;
        }
        // The minimum of 0 keeps AddNode from reporting a short or missing number; the checks
        // after it do the judging.
        no = AddNode(TCrvTipoConteudo::tcStr, IDCNPJ, QStringLiteral("CNPJ"), 0, 14, ocorrencias, d);
        if (n > 0 && !ValidarCNPJ(d))
            wAlerta(IDCNPJ, QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), QStringLiteral("Conteúdo inválido"));
    }
    // Tests the length after filling, so with filling on only more than 14 digits gets here.
    if (n != 0 && n != 11 && n != 14)
        wAlerta(IDCNPJ + QLatin1Char('-') + IDCPF, QStringLiteral("CNPJ-CPF"), QStringLiteral("CNPJ/CPF"),
                QStringLiteral("Conteúdo inválido"));
    return no;
}

void TCrvXmlWriter::wAlerta(const QString& ID, const QString& TAG, const QString& Descricao, const QString& Msg)
{
    // AddNode calls this even when it found no problem, so a blank message must add no line.
    if (Msg.trimmed().isEmpty())
        return;
    QString linha = Opcoes()->FormatoAlerta;
    linha.replace(QLatin1String("%TAG%"), TAG);
    linha.replace(QLatin1String("%ID%"), ID);
    linha.replace(QLatin1String("%MSG%"), Msg);
    linha.replace(QLatin1String("%DESCRICAO%"), Descricao.trimmed());
    ListaDeAlertas << linha;
}

TCrvXmlNode* TCrvXmlWriter::GerarSignature(const TSignature& assinatura)
{
    auto algoritmo = [](TCrvXmlNode* pai, const char* nome, const char* alg) {
        TCrvXmlNode* n = pai->AddChild(QString::fromLatin1(nome));
        n->SetAttribute(QStringLiteral("Algorithm"), QString::fromLatin1(alg));
        return n;
    };
    // Bypasses the virtual CreateElement so that the default prefix does not reach the signature's
    // names.
    TCrvXmlNode* sig = FDocument->CreateElement(QStringLiteral("Signature"), QString::fromLatin1(NAME_SPACE_DSIG));
    TCrvXmlNode* info = sig->AddChild(QStringLiteral("SignedInfo"));
    // The algorithms are fixed, so the digest and signature values passed in must have been made
    // with these same ones or verification fails.
    algoritmo(info, "CanonicalizationMethod", ALG_C14N);
    algoritmo(info, "SignatureMethod", ALG_RSA_SHA1);
    TCrvXmlNode* ref = info->AddChild(QStringLiteral("Reference"));
    ref->SetAttribute(QStringLiteral("URI"), assinatura.URI);
    TCrvXmlNode* transforms = ref->AddChild(QStringLiteral("Transforms"));
    // Transforms are applied in the order listed: the signature is taken out first, then the rest
    // is canonicalized.
    algoritmo(transforms, "Transform", ALG_ENVELOPED);
    algoritmo(transforms, "Transform", ALG_C14N);
    algoritmo(ref, "DigestMethod", ALG_SHA1);
    ref->AddChild(QStringLiteral("DigestValue"))->SetContent(assinatura.DigestValue);
    sig->AddChild(QStringLiteral("SignatureValue"))->SetContent(assinatura.SignatureValue);
    sig->AddChild(QStringLiteral("KeyInfo"))
        ->AddChild(QStringLiteral("X509Data"))
        ->AddChild(QStringLiteral("X509Certificate"))
        ->SetContent(assinatura.X509Certificate);
    return sig;
}

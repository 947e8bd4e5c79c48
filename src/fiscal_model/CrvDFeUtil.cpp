/*
 * Builds, takes apart and checks the 44-digit access key of fiscal documents, and handles XML text
 * for the signing step. GerarChaveAcesso joins fixed-width parts, draws a numeric code when none
 * is given and appends the modulo-11 digit. The readers of the key rely on the same offsets, so a
 * change of layout has to reach both sides, and ValidarChaveAcesso combines them with the digit
 * check. Random codes come from one process-wide source, OpenSSL unless replaced. The XML
 * functions search the text directly and use no parser.
 */
#include "CrvDFeUtil.h"

#include <QCryptographicHash>
#include <cstring>
#include <openssl/rand.h>

#include "TextCodec.h"

// ---- Random source -------------------------------------------------------------------------

namespace {
// The source lives in a function-local static, so it exists by its first use whatever the
// initialisation order. Assigning it is not synchronised with draws: set it before other threads
// generate codes.
TFonteAleatoriaDFe& FonteAtual()
{
    static TFonteAleatoriaDFe fonte;
    return fonte;
}

bool BytesAleatorios(unsigned char* dados, int n)
{
    const TFonteAleatoriaDFe& f = FonteAtual();
    if (f)
        return f(dados, n);
    // RAND_bytes reports failure as 0 or -1, so only an exact 1 counts; a plain truth test would
    // take -1 for success.
    return RAND_bytes(dados, n) == 1;
}

// Uniform integer in 0..limite-1 (rejection sampling over 32 random bits).
uint32_t SortearAbaixoDe(uint32_t limite)
{
    // The largest multiple of `limite` that fits; values from there up are redrawn, because they
    // would make the low remainders more frequent. For 99999999 it is 42 * 99999999 = 4199999958.
    // `limite` must not be 0.
    const uint32_t teto = UINT32_MAX - (UINT32_MAX % limite);
    for (;;) {
        unsigned char b[4];
        if (!BytesAleatorios(b, 4))
            throw ECrvDFeException(QStringLiteral("Falha ao obter número aleatório para o código numérico."));
        const uint32_t v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
        if (v < teto)
            return v % limite;
    }
}

// Codes are compared as integers, so leading zeros vanish: 1234567 here stands for 01234567, and 0
// for eight zeros.
const int proibidos8[] = {0, 11111111, 22222222, 33333333, 44444444, 55555555, 66666666, 77777777, 88888888,
                          99999999, 12345678, 23456789, 34567890, 45678901, 56789012, 67890123, 78901234,
                          89012345, 90123456, 1234567};
const int proibidos7[] = {0, 1111111, 2222222, 3333333, 4444444, 5555555, 6666666, 7777777, 8888888, 9999999,
                          1234567, 2345678, 3456789, 4567890, 5678901, 6789012, 7890123, 8901234, 9012345, 123456};

// The result is an int, so `n` may go up to 9; 10^10 would overflow. The widest part of the key,
// the document number, uses exactly 9.
int Potencia10(int n)
{
    int r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Writes `valor` in `largura` digits; a value that does not fit is refused.
QString Parte(qint64 valor, int largura, const QString& nome)
{
    // Refusing instead of cutting keeps each later part at its offset: series 1000 in 3 digits
    // would shift the rest of the key. Series 7 becomes "007".
    if (valor < 0 || valor >= Potencia10(largura))
        throw ECrvDFeException(
            QStringLiteral("%1 inválido para a chave de acesso: %2 (máximo de %3 dígitos).").arg(nome).arg(valor).arg(largura));
    return QString::number(valor).rightJustified(largura, u'0');
}

// Empty, non-numeric or overflowing text gives 0, so the readers built on it answer 0 for a key
// that is too short.
int InteiroOuZero(const QString& s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}
} // namespace

void DefinirFonteAleatoriaDFe(TFonteAleatoriaDFe fonte)
{
    FonteAtual() = std::move(fonte);
}

// ---- Access key ----------------------------------------------------------------------------

bool ValidarCodigoNumerico(int codigo, int numeroDoc, int tamanho)
{
    // Another length is refused here, before the choice of list below, which would treat it as 7.
    if (tamanho != 7 && tamanho != 8)
        return false;
    if (codigo == numeroDoc)
        return false;
    for (int p : (tamanho == 8 ? proibidos8 : proibidos7))
        if (codigo == p)
            return false;
    return true;
}

int GerarCodigoNumerico(int numeroDoc, int tamanho)
{
    // This must throw before the loop: ValidarCodigoNumerico refuses every code of another length,
    // so the drawing would never end.
    if (tamanho != 7 && tamanho != 8)
        throw ECrvDFeException(QStringLiteral("Tamanho do código numérico inválido: %1 (use 7 ou 8).").arg(tamanho));
    // 0 .. 10^tamanho - 2
    const uint32_t quantidade = static_cast<uint32_t>(Potencia10(tamanho) - 1);
    // Redraws until a code passes. A replacement source has to vary its bytes: one that fills in
    // zeros yields code 0 each time, which is forbidden, and the loop would not finish.
    for (;;) {
        const int codigo = static_cast<int>(SortearAbaixoDe(quantidade));
        if (ValidarCodigoNumerico(codigo, numeroDoc, tamanho))
            return codigo;
    }
}

bool CalcularDigitoChaveAcesso(const QString& AChave, int& digito)
{
    digito = 0;
    const QString d = SomenteDigitos(AChave);
    if (d.size() != 43)
        return false;
    int soma = 0;
    int peso = 2;
    // Weights run 2 to 9 from the rightmost digit and start again, so the leftmost of the 43 gets
    // 4. With 43 ones the sum is 5 * 44 + 2 + 3 + 4 = 229, the remainder 9 and the digit 2.
    for (qsizetype i = d.size() - 1; i >= 0; --i) {
        soma += (d[i].unicode() - u'0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit.
    digito = resto < 2 ? 0 : 11 - resto;
    return true;
}

QString GerarChaveAcesso(int AUF, TDateTime ADataEmissao, const QString& ACNPJ, int ASerie, int ANumero,
                         int ATipoEmissao, int ACodigo, int AModelo, int ADigitoExtra)
{
    // The extra digit takes its place from the numeric code, 1 + 7 instead of 8, so the key keeps
    // its length.
    const bool comExtra = ADigitoExtra != -1;
    const int tamanhoCodigo = comExtra ? 7 : 8;
    int codigo = ACodigo;
    // A positive code is used as given, checked only for its width; the comparison with the
    // document number and the forbidden list applies to drawn codes.
    if (codigo == -1 || codigo == 0)
        codigo = GerarCodigoNumerico(ANumero, tamanhoCodigo);
    else if (codigo <= -2)
        codigo = 0;

    // The parts add up to 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43 digits. Counting from 0, the model
    // starts at 20, the series at 22, the number at 25, the emission type at 34 and the code at
    // 35.
    QString chave = Parte(AUF, 2, QStringLiteral("Código da UF"));
    chave += DataDeTDateTime(ADataEmissao).toString(QStringLiteral("yyMM"));
    // An 11-digit CPF gets three zeros in front and so starts at offset 9, where
    // ExtrairCNPJCPFChaveAcesso looks for it.
    chave += PadEsquerda(SomenteDigitos(ACNPJ), 14, u'0', TCorteTexto::ManterInicio);
    chave += Parte(AModelo, 2, QStringLiteral("Modelo"));
    chave += Parte(ASerie, 3, QStringLiteral("Série"));
    chave += Parte(ANumero, 9, QStringLiteral("Número do documento"));
    chave += Parte(ATipoEmissao, 1, QStringLiteral("Tipo de emissão"));
    if (comExtra)
        chave += Parte(ADigitoExtra, 1, QStringLiteral("Dígito extra"));
    chave += Parte(codigo, tamanhoCodigo, QStringLiteral("Código numérico"));
    int digito = 0;
    // Also guards the length: a part that came out short leaves fewer than 43 digits and ends in
    // the exception.
    if (!CalcularDigitoChaveAcesso(chave, digito))
        throw ECrvDFeException(QStringLiteral("Chave de acesso inválida: %1").arg(chave));
    return chave + QString::number(digito);
}

// Reads the text as it is, without dropping separators or a prefix, so the caller passes bare
// digits, as ValidarChaveAcesso does.
QString ExtrairModeloChaveAcesso(const QString& AChave)
{
    return AChave.mid(20, 2);
}

int ExtrairUFChaveAcesso(const QString& AChave)
{
    return InteiroOuZero(SomenteDigitos(AChave).left(2));
}

int ExtrairSerieChaveAcesso(const QString& AChave)
{
    const QString d = SomenteDigitos(AChave);
    // Model 59 has a nine-digit series where the other models have three, which moves the fields
    // after it.
    return InteiroOuZero(d.mid(20, 2) == u"59" ? d.mid(22, 9) : d.mid(22, 3));
}

int ExtrairCodigoChaveAcesso(const QString& AChave)
{
    const QString d = SomenteDigitos(AChave);
    const QString textoModelo = d.mid(20, 2);
    bool ok = false;
    const int modelo = textoModelo.toInt(&ok);
    // After the filter only digits remain, so this happens when the key has 20 digits or fewer and
    // the model is empty.
    if (!ok)
        throw ECrvException(QStringLiteral("'%1' não é um valor inteiro válido").arg(textoModelo));
    if (modelo == 59)
        return InteiroOuZero(d.mid(37, 6));
    // These models carry one digit at offset 35, so their code has 7 digits and starts at 36, the
    // layout GerarChaveAcesso writes with an extra digit.
    if (modelo == 62 || modelo == 66 || modelo == 99)
        return InteiroOuZero(d.mid(36, 7));
    return InteiroOuZero(d.mid(35, 8));
}

int ExtrairTipoEmissaoChaveAcesso(const QString& AChave)
{
    const QString d = SomenteDigitos(AChave);
    // In model 59 the series fills offsets 22 to 30 and the code starts at 37; offset 34 lies
    // between them and holds no emission type.
    if (d.mid(20, 2) == u"59")
        return 0;
    return InteiroOuZero(d.mid(34, 1));
}

int ExtrairDigitoChaveAcesso(const QString& AChave)
{
    const QString d = SomenteDigitos(AChave);
    return d.isEmpty() ? 0 : d.right(1).toInt();
}

// The model, with the series or emission type, decides whether the 14 positions hold a CNPJ or a
// zero-padded CPF. The length of the result, 14 or 11, tells the caller which. For model 55 with
// emission type 1, series 920 gives a CPF and series 1 a CNPJ.
QString ExtrairCNPJCPFChaveAcesso(const QString& AChave)
{
    const QString modelo = ExtrairModeloChaveAcesso(AChave);
    const int serie = InteiroOuZero(AChave.mid(22, 3));
    const int tpEmis = InteiroOuZero(AChave.mid(34, 1));
    bool cpf = false;
    if (modelo == u"55" || modelo == u"65")
        cpf = tpEmis == 3 ? AChave.mid(29, 1) == u"2" : (serie >= 910 && serie <= 969);
    else if (modelo == u"57")
        cpf = tpEmis == 3;
    else if (modelo == u"58")
        cpf = serie >= 920 && serie <= 969;
    else
        return SomenteDigitos(AChave).mid(6, 14);
    return cpf ? AChave.mid(9, 11) : AChave.mid(6, 14);
}

bool ValidarChaveAcesso(const QString& AChave)
{
    // From here on only the filtered digits are used, because the reader of the CNPJ or CPF works
    // on raw offsets.
    const QString d = SomenteDigitos(AChave);
    if (d.size() != 44)
        return false;
    int digito = 0;
    // The length test above makes index 43 valid and hands the calculation its exact 43 digits.
    if (!CalcularDigitoChaveAcesso(d.left(43), digito) || digito != d[43].unicode() - u'0')
        return false;
    if (!ValidarCodigoUF(d.left(2).toInt()) || !ValidarAAMM(d.mid(2, 4)))
        return false;
    const QString documento = ExtrairCNPJCPFChaveAcesso(d);
    return documento.size() == 11 ? ValidarCPF(documento) : ValidarCNPJ(documento);
}

// ---- Signing helpers -----------------------------------------------------------------------

bool XmlEstaAssinado(const QString& AXML)
{
    return AXML.toLower().contains(QLatin1StringView("<signature"));
}

bool XmlEstaAssinado(const QByteArray& xml)
{
    static constexpr char kAlvo[] = "<signature";
    constexpr qsizetype n = sizeof kAlvo - 1;
    const char* const fim = xml.constData() + xml.size();
    // Jumps from one '<' to the next with memchr and compares only there. The remaining length is
    // tested again after each jump, so the comparison stays inside the buffer.
    for (const char* p = xml.constData(); fim - p >= n; ++p) {
        p = static_cast<const char*>(std::memchr(p, '<', size_t(fim - p)));
        if (!p || fim - p < n)
            return false;
        if (qstrnicmp(p, kAlvo, n) == 0)
            return true;
    }
    return false;
}

// `identSignature` and `identSignatureValue` are pasted right after the tag names, so a non-empty
// one must bring its own leading blank and be a complete attribute.
QString MontarAssinaturaModelo(const QString& URI, bool incluirCertificado, const QString& identSignature,
                               TSSLDgst digest, const QString& identSignatureValue)
{
    QString metodoAssinatura, metodoDigest;
    switch (digest) {
    case dgstSHA256:
        metodoAssinatura = QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
        metodoDigest = QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha256");
        break;
    case dgstSHA512:
        metodoAssinatura = QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#rsa-sha512");
        metodoDigest = QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha512");
        break;
    // Every other digest choice, MD5 included, is declared as SHA-1.
    default:
        metodoAssinatura = QStringLiteral("http://www.w3.org/2000/09/xmldsig#rsa-sha1");
        metodoDigest = QStringLiteral("http://www.w3.org/2000/09/xmldsig#sha1");
        break;
    }
    const QString c14n = QStringLiteral("http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
    QString r = QStringLiteral("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"") + identSignature + u'>';
    r += QStringLiteral("<SignedInfo>");
    r += QStringLiteral("<CanonicalizationMethod Algorithm=\"%1\" />").arg(c14n);
    r += QStringLiteral("<SignatureMethod Algorithm=\"%1\" />").arg(metodoAssinatura);
    // An empty URI refers to the whole document; otherwise '#' is added here, so the caller passes
    // the bare identifier.
    r += URI.isEmpty() ? QStringLiteral("<Reference URI=\"\">") : QStringLiteral("<Reference URI=\"#%1\">").arg(URI);
    r += QStringLiteral("<Transforms>");
    // The signature sits inside the content it signs, so this transform takes it out before the
    // digest; canonicalization follows.
    r += QStringLiteral("<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />");
    r += QStringLiteral("<Transform Algorithm=\"%1\" />").arg(c14n);
    r += QStringLiteral("</Transforms>");
    r += QStringLiteral("<DigestMethod Algorithm=\"%1\" />").arg(metodoDigest);
    r += QStringLiteral("<DigestValue></DigestValue>");
    r += QStringLiteral("</Reference></SignedInfo>");
    r += QStringLiteral("<SignatureValue") + identSignatureValue + QStringLiteral("></SignatureValue>");
    r += QStringLiteral("<KeyInfo>");
    if (incluirCertificado)
        r += QStringLiteral("<X509Data><X509Certificate></X509Certificate></X509Data>");
    r += QStringLiteral("</KeyInfo>");
    r += QStringLiteral("</Signature>");
    return r;
}

QString ExtrairURI(const QString& AXML, const QString& elemento, const QString& atributo)
{
    const QString nomeAtributo = atributo.isEmpty() ? QStringLiteral("Id") : atributo;
    qsizetype inicio = 0;
    if (!elemento.isEmpty()) {
        inicio = AXML.indexOf(u'<' + elemento);
        if (inicio < 0)
            return QString();
    }
    const qsizetype p = AXML.indexOf(nomeAtributo + u'=', inicio);
    if (p < 0)
        return QString();
    // Only double quotes delimit the value: <a Id="X1"> gives X1.
    const qsizetype aspas1 = AXML.indexOf(u'"', p + 2);
    if (aspas1 < 0)
        throw ECrvDFeException(QStringLiteral("Não encontrei inicio do URI: aspas inicial"));
    const qsizetype aspas2 = AXML.indexOf(u'"', aspas1 + 1);
    if (aspas2 < 0)
        throw ECrvDFeException(QStringLiteral("Não encontrei inicio do URI: aspas final"));
    return AXML.mid(aspas1 + 1, aspas2 - aspas1 - 1);
}

// The result is the declaration plus the element alone; text before or after the element is
// dropped.
QString InserirNamespace(const QString& AXML, const QString& elemento, const QString& ns)
{
    QString declaracao;
    const qsizetype d1 = AXML.indexOf(QLatin1StringView("<?"));
    if (d1 >= 0) {
        const qsizetype d2 = AXML.indexOf(QLatin1StringView("?>"), d1);
        if (d2 >= 0)
            declaracao = AXML.mid(d1, d2 + 2 - d1);
    }
    const QString fechamento = QStringLiteral("</") + elemento + u'>';

    // Already declares a namespace: kept as it is.
    const QString comNs = u'<' + elemento + QStringLiteral(" xmlns");
    // This search respects case and needs xmlns right after the name. Without a closing tag after
    // it, the general search below takes over.
    const qsizetype n1 = AXML.indexOf(comNs);
    if (n1 >= 0) {
        const qsizetype n2 = AXML.indexOf(fechamento, n1);
        if (n2 >= 0)
            return declaracao + AXML.mid(n1, n2 + fechamento.size() - n1);
    }

    // First opening tag of the element, its name in any case, followed by a blank or '>'.
    const QString abertura = u'<' + elemento;
    qsizetype i = 0;
    for (;;) {
        i = AXML.indexOf(abertura, i, Qt::CaseInsensitive);
        if (i < 0)
            return QString();
        const qsizetype depois = i + abertura.size();
        // The next character rules out longer names: a search for NFe passes over <NFeProc> and
        // goes on after it.
        if (depois < AXML.size() && (AXML[depois] == u' ' || AXML[depois] == u'>'))
            break;
        i = depois;
    }
    const qsizetype fimTag = AXML.indexOf(u'>', i);
    if (fimTag < 0)
        return QString();
    const qsizetype fim = AXML.indexOf(fechamento, fimTag, Qt::CaseInsensitive);
    if (fim < 0)
        return QString();
    const QString interno = AXML.mid(fimTag + 1, fim - fimTag - 1);
    // Both tags are written with the case of `elemento`, whatever the case found in the text.
    return declaracao + u'<' + elemento + QStringLiteral(" xmlns=\"") + ns + QStringLiteral("\">") + interno + fechamento;
}

QString CalcularHashCSRT(const QString& CSRT, const QString& AChave)
{
    // The raw 20 bytes of the hash are encoded, not their hexadecimal text, so the result has 28
    // characters.
    return QString::fromLatin1(
        QCryptographicHash::hash(ParaWin1252(CSRT + AChave), QCryptographicHash::Sha1).toBase64());
}

/*
 * Fills a TNFe from the XML text of an NF-e held by a TLeitor. TNFeR::LerXml empties the target,
 * has the reader load the text and runs a Leitura, whose Ler calls one method per section of the
 * document. Those methods share the reader's current group: grupo selects one and the field
 * helpers read from whatever is selected, so the order of the grupo calls decides where each value
 * comes from. The layout version and the operation direction are read early because later sections
 * branch on them. A malformed number or date ends the read with an ECrvNFeException, and LerXml
 * puts the original text back in the reader on success and on failure.
 */
#include "pcnNFeR.h"
#include "TrechoTexto.h"

#include "CrvDFeException.h"
#include "CrvXmlDocument.h"
#include "CrvUtil.h"
#include "pcnNFe.h"

#include <QRegularExpression>

namespace {

// One pass over one document. It holds references only, so the reader and the note must outlive
// it; LerXml uses it as a temporary. Values go into the note as they are read, so an exception
// leaves the note partly filled.
class Leitura
{
public:
    Leitura(TLeitor& leitor, TNFe& nfe) : L(leitor), N(nfe) {}
    void Ler();

private:
    TLeitor& L;
    TNFe& N;
    // Set by identidade before any other section runs. At 0 both v3() and v4() are false, and the
    // sections would take the path of the oldest layouts.
    double versao = 0;
    QString item; // number of the item being read, for the messages

    // The 1e-9 margin absorbs the rounding of a decimal text turned into a double. A version of
    // 3.10 passes v3() but not v4(); 4.00 passes both.
    bool v3() const { return versao >= 3.0 - 1e-9; }
    bool v4() const { return versao >= 4.0 - 1e-9; }

    // ---- field access on the current group

    bool grupo(int nivel, const char* tag, int n = 1)
    {
        // Selects and tests in one call: on success the field helpers read from the group just
        // found. n counts occurrences from 1, so the loops of the form "for n = 1; grupo(...);
        // ++n" stop at the first occurrence that does not exist.
        return !L.rGrupo(nivel, tag, n).isEmpty();
    }
    QByteArray cru(const char* tag) { return L.rTexto(tag); }
    QString txt(const char* tag)
    {
        // The ampersand is looked for in the raw bytes, which is sound in UTF-8 because bytes of
        // multi-byte characters are never ASCII. Text without one skips the unescaping.
        const QByteArray b = cru(tag);
        const QString s = QString::fromUtf8(b);
        return b.contains('&') ? DesescaparXml(s) : s;
    }
    // Text as written, with no entity replaced. Used for keys and codes, for presence tests, and
    // to quote a bad value in a message exactly as it stood.
    QString bruto(const char* tag) { return QString::fromUtf8(cru(tag)); }

    [[noreturn]] void invalido(const QString& tag, const QString& valor)
    {
        // The item part appears only while itens has an item open; elsewhere the message names
        // just the tag and the value, the latter passed through TrechoDe.
        const QString onde = item.isEmpty() ? QString() : QStringLiteral(" do item %1").arg(item);
        throw ECrvNFeException(QStringLiteral("Valor inválido na tag <%1>%2: \"%3\"").arg(tag, onde, TrechoDe(valor)));
    }

    // Whole numbers: the digits of the text, as the text reader takes them, once the
    // text is known to be a number.
    int inteiroDe(const char* tag, const QByteArray& t)
    {
        // Empty text counts as zero, so a caller cannot tell a tag without content from one
        // holding 0. Where that matters the caller tests the text first, as transp does for
        // cMunFG.
        if (t.isEmpty())
            return 0;
        // A leading sign is stepped over and does not affect the result. A sign with nothing after
        // it is refused, because i then equals the size and ok starts out false.
        qsizetype i = t[0] == '+' || t[0] == '-' ? 1 : 0;
        bool ok = i < t.size();
        qint64 v = 0;
        for (; ok && i < t.size(); ++i) {
            ok = t[i] >= '0' && t[i] <= '9';
            // The limit is tested after each digit, so v never grows past ten times INT32_MAX plus
            // a digit and cannot overflow 64 bits. "2147483647" is accepted; "2147483648" fails on
            // its last digit.
            v = v * 10 + (t[i] - '0');
            ok = ok && v <= INT32_MAX;
        }
        // A non-digit has already altered v by the time ok turns false, so v must not be used
        // before this test.
        if (!ok)
            invalido(QString::fromLatin1(tag), QString::fromUtf8(t));
        return static_cast<int>(v);
    }
    int inteiro(const char* tag) { return inteiroDe(tag, cru(tag)); }

    // Decimal text with "." or "," as separator (earlier separators are thousands marks),
    // checked and brought to "1234.56"; false when it is not a number.
    static bool decimalNormalizado(const QByteArray& t, QByteArray& saida)
    {
        // The first pass validates and finds the last separator, the only one kept. "1.234,56" has
        // its last separator at index 5, so the point at index 1 is dropped and the result is
        // "1234.56". A single separator is therefore a decimal mark: "1.234" stays 1.234 and does
        // not become 1234.
        bool digito = false;
        qsizetype ultimoSep = -1;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (c >= '0' && c <= '9')
                digito = true;
            else if (c == '.' || c == ',')
                ultimoSep = i;
            else if (!(i == 0 && (c == '+' || c == '-')))
                return false;
        }
        // Without this test a lone sign or a lone separator would pass as a number, since each of
        // those characters is allowed by itself.
        if (!digito)
            return false;
        saida.clear();
        saida.reserve(t.size());
        for (qsizetype i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (c == '.' || c == ',') {
                // Comma or point, the kept separator is written as a point. Digits may be missing
                // on one side of it: ",5" gives ".5" and "5," gives "5.", which moedaExata also
                // accepts.
                if (i == ultimoSep)
                    saida.append('.');
            } else {
                saida.append(c);
            }
        }
        return true;
    }
    double decDouble(const char* tag)
    {
        // For values that need more than the four decimals a Currency keeps, such as unit prices.
        // Empty text gives 0, as in the other numeric helpers.
        const QByteArray t = cru(tag);
        if (t.isEmpty())
            return 0;
        QByteArray n;
        bool ok = decimalNormalizado(t, n);
        const double v = ok ? n.toDouble(&ok) : 0;
        // The finite test refuses a text with so many digits that its value lies beyond the range
        // of a double.
        if (!ok || !std::isfinite(v))
            invalido(QString::fromLatin1(tag), QString::fromUtf8(t));
        return v;
    }
    // Money and quantities straight from the text into the fixed-point value: exact, and an
    // amount the type cannot hold is refused like any other bad number.
    Currency dec(const char* tag)
    {
        const QByteArray t = cru(tag);
        if (t.isEmpty())
            return Currency();
        QByteArray n;
        Currency v;
        // The order matters: moedaExata does not check its characters and relies on
        // decimalNormalizado having left only an optional sign, digits and at most one point.
        if (!decimalNormalizado(t, n) || !moedaExata(n, v))
            invalido(QString::fromLatin1(tag), QString::fromUtf8(t));
        return v;
    }
    // "-1234.56789" to the fixed-point value: more than four decimals round half to even, as
    // the money type's own parser does; false beyond what the type holds.
    static bool moedaExata(const QByteArray& t, Currency& v)
    {
        // Builds the amount as an integer count of ten-thousandths, without passing through a
        // double. "-1234.56789" collects 12345678 from the first four decimals, keeps the 9 as
        // resto, rounds up to 12345679 and gets its sign back at the end.
        qsizetype i = 0;
        const bool negativo = !t.isEmpty() && t[0] == '-';
        if (!t.isEmpty() && (t[0] == '-' || t[0] == '+'))
            ++i;
        // 128 bits leave room for the arithmetic between checks: the loop stops once the value
        // exceeds 2^64, and one more digit or the padding by up to 10,000 still fits easily.
        __int128 bruto = 0;
        int casas = 0;
        bool ponto = false;
        int resto = 0;          // first digit past the fourth decimal
        bool restoMaior = false; // any non-zero digit after it
        for (; i < t.size(); ++i) {
            const char c = t[i];
            if (c == '.') {
                ponto = true;
                continue;
            }
            const int d = c - '0';
            // Digits before the point are taken without limit on their count; only decimals
            // advance casas. At four decimals the next digit goes to resto and casas becomes 5, so
            // whatever follows can only set restoMaior.
            if (!ponto || casas < 4) {
                bruto = bruto * 10 + d;
                if (ponto)
                    ++casas;
                // Stops early on very long input, before the next multiplication could wrap
                // around. The exact limit of the type is tested after rounding.
                if (bruto > (__int128(1) << 64))
                    return false;
            } else if (casas == 4) {
                resto = d;
                ++casas;
            } else if (d != 0) {
                restoMaior = true;
            }
        }
        // Pads to four decimals so the scale is the same for any input: "12.5" arrives as 125 with
        // one decimal and becomes 125000, and "7" becomes 70000.
        for (; casas < 4; ++casas)
            bruto *= 10;
        // Works on the magnitude, so both signs round alike. An exact half goes to the even
        // neighbour: "0.00005" stays 0 and "0.00015" becomes 0.0002, while "0.000051" is past the
        // half and becomes 0.0001.
        if (resto > 5 || (resto == 5 && (restoMaior || (bruto & 1))))
            ++bruto;
        // Tested after rounding, because the increment itself can take the value over the limit.
        if (bruto > INT64_MAX)
            return false;
        v = Currency::FromRaw(static_cast<int64_t>(negativo ? -bruto : bruto));
        return true;
    }
    TDateTime momento(TpcnTipoCampo tipo, const char* tag)
    {
        // Turns the reader's own conversion error into the same message as a bad number, with tag,
        // item and original text. Exceptions outside the ECrvException family pass through
        // unchanged. No return is needed after the catch because invalido does not return.
        try {
            return L.rCampo(tipo, QString::fromLatin1(tag)).toDouble();
        } catch (const ECrvException&) {
            invalido(QString::fromLatin1(tag), bruto(tag));
        }
    }
    TDateTime data(const char* tag) { return momento(tcDat, tag); }
    TDateTime dataHora(const char* tag) { return momento(tcDatHor, tag); }
    // A date-time with the offset it was written with, so writing it again keeps the instant.
    TDataHoraFuso dataHoraFuso(const char* tag)
    {
        // The tag is read twice, once as a moment and once as raw text, since the offset is taken
        // from the text.
        return DataHoraComFusoDoTexto(dataHora(tag), bruto(tag));
    }
    TDateTime hora(const char* tag) { return momento(tcHor, tag); }
    template <class E>
    E cod(const char* tag, E (*conv)(bool&, const QString&))
    {
        // The ok flag is not examined: a code the converter does not know does not stop the read,
        // unlike a malformed number, and the field takes whatever the converter returns for it.
        bool ok = false;
        return conv(ok, txt(tag));
    }
    // A code read as a number and converted from the number's text.
    template <class E>
    E codNumero(const char* tag, E (*conv)(bool&, const QString&))
    {
        // Passing through a number drops leading zeros, so "01" reaches the converter as "1". A
        // tag without text reaches it as "0", and text that is not a whole number raises the usual
        // error.
        bool ok = false;
        return conv(ok, QString::number(inteiro(tag)));
    }
    QString atributo(const char* nome, const char* tag)
    {
        // Adds the equals sign here, so callers give the bare attribute name.
        return L.rAtributo(QString::fromLatin1(nome) + QLatin1Char('='), QString::fromLatin1(tag));
    }

    // ---- groups

    void identidade();
    void ide();
    void emitente();
    void avulsa();
    void dest();
    template <class G>
    void local(const char* tag, G& g);
    void autXML();
    void itens();
    void lerItem(TDetCollectionItem& det);
    void icms(TICMS& icms);
    void total();
    void transp();
    void cobr();
    void pagamentos();
    void fechamento();
    void assinatura();
    void suplementos();
    void protocolo();
    template <class E>
    void endereco(E& end);
};

void Leitura::identidade()
{
    // No group has been selected yet, so the whole document is made the current one for the
    // attribute searches below.
    L.Grupo = L.Arquivo;
    N.infNFe.ID = L.rAtributo(QStringLiteral("Id="), QStringLiteral("infNFe"));
    // An Id without a single digit is refused along with an empty one, for which any_of is false.
    if (!std::any_of(N.infNFe.ID.begin(), N.infNFe.ID.end(), [](QChar c) { return c.isDigit(); }))
        throw ECrvNFeException(QStringLiteral("Não encontrei o atributo: Id"));
    const QString v = L.rAtributo(QStringLiteral("versao="), QStringLiteral("infNFe"));
    bool ok = false;
    versao = LerNumero(v, &ok);
    // The version must be settled here because the later sections choose their fields by it.
    // Absent text, text that is not a number and the value -1 are treated alike.
    if (v.isEmpty() || !ok || versao == -1)
        throw ECrvNFeException(QStringLiteral("Não encontrei o atributo: versao"));
    N.infNFe.Versao = versao;
}

void Leitura::ide()
{
    // A missing group is not an error, here or in the other sections: the fields keep the values
    // of the fresh TNFe that LerXml assigned.
    if (!grupo(1, "ide"))
        return;
    TIde& i = N.Ide;
    i.cUF = inteiro("cUF");
    i.cNF = inteiro("cNF");
    // A missing cNF also reads as 0 and therefore gets the same -2.
    if (i.cNF == 0)
        i.cNF = -2; // the key builder then keeps a numeric code of zero
    i.natOp = txt("natOp");
    i.indPag = cod("indPag", StrToIndicadorPagamento);
    i.modelo = inteiro("mod");
    i.serie = inteiro("serie");
    i.nNF = inteiro("nNF");
    // From layout 3 on, issue and exit are single date-times whose offset is kept; earlier layouts
    // have plain dates and a separate exit time, so hSaiEnt is filled only there.
    if (v3()) {
        i.dEmi = dataHoraFuso("dhEmi");
        i.dSaiEnt = dataHoraFuso("dhSaiEnt");
    } else {
        i.dEmi = data("dEmi");
        i.dSaiEnt = data("dSaiEnt");
        i.hSaiEnt = hora("hSaiEnt");
    }
    // lerItem depends on this value: it decides the default CST of an item's IPI.
    i.tpNF = cod("tpNF", StrToTipoNFe);
    if (v3())
        i.idDest = cod("idDest", StrToDestinoOperacao);
    i.cMunFG = inteiro("cMunFG");
    i.tpImp = cod("tpImp", StrToTipoImpressao);
    i.tpEmis = cod("tpEmis", StrToTipoEmissao);
    i.cDV = inteiro("cDV");
    i.tpAmb = cod("tpAmb", StrToTipoAmbiente);
    i.finNFe = cod("finNFe", StrToFinalidadeNFe);
    if (v3()) {
        i.indFinal = cod("indFinal", StrToConsumidorFinal);
        i.indPres = cod("indPres", StrToPresencaComprador);
    }
    if (v4())
        i.indIntermed = cod("indIntermed", StrToindIntermed);
    i.procEmi = cod("procEmi", StrToProcessoEmissao);
    i.verProc = txt("verProc");
    i.dhCont = dataHoraFuso("dhCont");
    i.xJust = txt("xJust");

    // The fields directly under ide have to be read above this loop, because each grupo call
    // replaces the current group with a NFref.
    i.NFref.Clear();
    for (int n = 1; grupo(2, "NFref", n); ++n) {
        TNFrefCollectionItem& r = i.NFref.New();
        r.refNFe = bruto("refNFe");
        r.refNFeSig = bruto("refNFeSig");
        // Only the text of refNF is tested; no deeper group is selected, so the fields are still
        // read from the current NFref. The kinds of reference share tags such as cUF, mod and
        // serie, and these tests decide which structure receives them.
        if (!bruto("refNF").isEmpty()) {
            r.RefNF.cUF = inteiro("cUF");
            r.RefNF.AAMM = bruto("AAMM");
            r.RefNF.CNPJ = bruto("CNPJ");
            r.RefNF.modelo = inteiro("mod");
            r.RefNF.serie = inteiro("serie");
            r.RefNF.nNF = inteiro("nNF");
        }
        if (!bruto("refNFP").isEmpty()) {
            r.RefNFP.cUF = inteiro("cUF");
            r.RefNFP.AAMM = bruto("AAMM");
            r.RefNFP.CNPJCPF = L.rCampoCNPJCPF();
            r.RefNFP.IE = bruto("IE");
            // The model is stored as text but goes through a number first, which checks it and
            // drops leading zeros: "04" is kept as "4".
            r.RefNFP.modelo = QString::number(inteiro("mod"));
            r.RefNFP.serie = inteiro("serie");
            r.RefNFP.nNF = inteiro("nNF");
        }
        r.refCTe = bruto("refCTe");
        r.RefECF.modelo = cod("mod", StrToECFModRef);
        r.RefECF.nECF = txt("nECF");
        r.RefECF.nCOO = txt("nCOO");
    }
}

template <class E>
void Leitura::endereco(E& e)
{
    // Shared by issuer and recipient, whose address types have the same field names. The caller
    // must have selected the address group first.
    e.xLgr = txt("xLgr");
    e.nro = txt("nro");
    e.xCpl = txt("xCpl");
    e.xBairro = txt("xBairro");
    e.cMun = inteiro("cMun");
    e.xMun = txt("xMun");
    e.UF = txt("UF");
    e.CEP = inteiro("CEP");
    e.cPais = inteiro("cPais");
    // An absent or zero country code becomes 1058, and an empty country name becomes BRASIL. The
    // two defaults are applied independently, so one may be filled in while the other comes from
    // the document.
    if (e.cPais == 0)
        e.cPais = 1058;
    e.xPais = txt("xPais");
    if (e.xPais.isEmpty())
        e.xPais = QStringLiteral("BRASIL");
    e.fone = txt("fone");
}

void Leitura::emitente()
{
    if (!grupo(1, "emit"))
        return;
    TEmit& e = N.Emit;
    e.CNPJCPF = L.rCampoCNPJCPF();
    e.xNome = txt("xNome");
    e.xFant = txt("xFant");
    e.IE = txt("IE");
    e.IEST = txt("IEST");
    e.IM = txt("IM");
    e.CNAE = txt("CNAE");
    e.CRT = cod("CRT", StrToCRT);
    // Selected last, since it takes the current group away from emit and the fields above could no
    // longer be read.
    if (grupo(2, "enderEmit"))
        endereco(e.EnderEmit);
}

void Leitura::avulsa()
{
    if (!grupo(1, "avulsa"))
        return;
    TAvulsa& a = N.Avulsa;
    a.CNPJ = txt("CNPJ");
    a.xOrgao = txt("xOrgao");
    a.matr = txt("matr");
    a.xAgente = txt("xAgente");
    a.fone = txt("fone");
    a.UF = txt("UF");
    a.nDAR = txt("nDAR");
    // Both dates of this group are plain dates in every layout version, unlike those of ide.
    a.dEmi = data("dEmi");
    a.vDAR = dec("vDAR");
    a.repEmi = txt("repEmi");
    a.dPag = data("dPag");
}

void Leitura::dest()
{
    TDest& d = N.Dest;
    // A note without a recipient is marked as going to a non-contributor explicitly, instead of
    // leaving indIEDest at its default.
    if (!grupo(1, "dest")) {
        d.indIEDest = inNaoContribuinte;
        return;
    }
    d.CNPJCPF = L.rCampoCNPJCPF();
    if (v3())
        d.idEstrangeiro = txt("idEstrangeiro");
    d.xNome = txt("xNome");
    // Below layout 3 the indicator is not read and stays at the default of the type, even when the
    // recipient has an IE.
    if (v3())
        d.indIEDest = cod("indIEDest", StrToindIEDest);
    d.IE = txt("IE");
    d.ISUF = txt("ISUF");
    if (v3())
        d.IM = txt("IM");
    d.Email = txt("email");
    if (grupo(2, "enderDest"))
        endereco(d.EnderDest);
}

template <class G>
void Leitura::local(const char* tag, G& g)
{
    // Serves both the pickup and the delivery place; the tag picks the group and G the matching
    // structure. Here identity and address lie in one group.
    if (!grupo(1, tag))
        return;
    g.CNPJCPF = L.rCampoCNPJCPF();
    g.xNome = txt("xNome");
    g.xLgr = txt("xLgr");
    g.nro = txt("nro");
    g.xCpl = txt("xCpl");
    g.xBairro = txt("xBairro");
    g.cMun = inteiro("cMun");
    g.xMun = txt("xMun");
    g.UF = txt("UF");
    g.CEP = inteiro("CEP");
    // Unlike endereco, no country is filled in: an absent code stays 0 and an absent name stays
    // empty.
    g.cPais = inteiro("cPais");
    g.xPais = txt("xPais");
    g.fone = txt("fone");
    g.Email = txt("email");
    g.IE = txt("IE");
}

void Leitura::autXML()
{
    N.autXML.Clear();
    // An entry is added only after its group was found, so the list ends up with exactly one entry
    // per autXML element, in document order.
    for (int n = 1; grupo(1, "autXML", n); ++n)
        N.autXML.New().CNPJCPF = L.rCampoCNPJCPF();
}

void Leitura::itens()
{
    N.Det.Clear();
    // Each item is the next det element of the indexed text: never searched for again from
    // the start, so long documents read in linear time.
    for (int k = 1; grupo(1, "det", k); ++k) {
        const QByteArray numero = L.rAtributo(QStringLiteral("nItem"), QStringLiteral("<det")).toUtf8();
        // At most nine digits, so toInt below cannot overflow: 999999999 is under the 32-bit
        // limit. Signs, blanks and an empty number are refused, because the number identifies the
        // item in later messages.
        bool ok = !numero.isEmpty() && numero.size() <= 9;
        for (char c : numero)
            ok = ok && c >= '0' && c <= '9';
        if (!ok) {
            // The start of the element shows the opening tag as it stood, which helps to find the
            // item when its number is unusable.
            const QString visto = QString::fromUtf8(L.Grupo.left(40));
            item.clear();
            throw ECrvNFeException(
                QStringLiteral("Número de item inválido no atributo nItem da tag <det>: %1").arg(visto));
        }
        // Set before the item is read so that an error inside it names it, as in "Valor inválido
        // na tag <vProd> do item 3", and cleared afterwards so that errors in total or transp are
        // not blamed on the last item.
        item = QString::fromLatin1(numero);
        TDetCollectionItem& det = N.Det.New();
        det.Prod.nItem = numero.toInt();
        lerItem(det);
        item.clear();
    }
}

void Leitura::lerItem(TDetCollectionItem& det)
{
    // Belongs to det itself, so it must be read before grupo selects prod.
    det.infAdProd = txt("infAdProd");

    TProd& p = det.Prod;
    if (grupo(2, "prod")) {
        p.cProd = txt("cProd");
        p.cEAN = txt("cEAN");
        p.cBarra = txt("cBarra");
        p.xProd = txt("xProd");
        p.NCM = txt("NCM");
        p.CEST = txt("CEST");
        if (v4()) {
            p.indEscala = cod("indEscala", StrToIndEscala);
            p.CNPJFab = txt("CNPJFab");
            p.cBenef = txt("cBenef");
            // Reading these groups moves the current group away from prod, which is why prod is
            // selected a second time below for its remaining fields.
            p.CredPresumido.Clear();
            for (int n = 1; grupo(2, "gCred", n); ++n) {
                TCredPresumidoCollectionItem& c = p.CredPresumido.New();
                c.cCredPresumido = txt("cCredPresumido");
                c.pCredPresumido = decDouble("pCredPresumido");
                c.vCredPresumido = decDouble("vCredPresumido");
            }
        }
    }
    // Selecting prod again is required, not redundant: after the gCred loop the reader no longer
    // stands on prod.
    if (grupo(2, "prod")) {
        p.EXTIPI = txt("EXTIPI");
        p.SetCFOP(bruto("CFOP"));
        p.uCom = txt("uCom");
        p.cEANTrib = txt("cEANTrib");
        p.cBarraTrib = txt("cBarraTrib");
        p.uTrib = txt("uTrib");
        p.xPed = txt("xPed");
        p.nItemPed = txt("nItemPed");
        p.nRECOPI = txt("nRECOPI");
        p.nFCI = txt("nFCI");
        p.qCom = dec("qCom");
        p.vProd = dec("vProd");
        p.qTrib = dec("qTrib");
        p.vFrete = dec("vFrete");
        p.vSeg = dec("vSeg");
        p.vDesc = dec("vDesc");
        p.vOutro = dec("vOutro");
        // Unit prices are read as doubles because a Currency would round them to four decimals;
        // 1.23456789 has to keep its digits.
        p.vUnCom = decDouble("vUnCom");
        p.vUnTrib = decDouble("vUnTrib");
        bool ok = false;
        // Going through a number gives the converter a plain digit: "1" and "01" both arrive as
        // "1", and a tag without text arrives as "0".
        p.IndTot = StrToIndicadorTotal(ok, QString::number(decDouble("indTot")));

        // From here on deeper groups replace prod as the current one, so a field lying directly in
        // prod has to be read above this line.
        p.NVE.Clear();
        for (int n = 1; grupo(3, "NVE", n); ++n)
            p.NVE.New().NVE = txt("NVE");

        p.DI.Clear();
        for (int n = 1; grupo(3, "DI", n); ++n) {
            TDICollectionItem& di = p.DI.New();
            di.nDi = txt("nDI");
            di.xLocDesemb = txt("xLocDesemb");
            di.UFDesemb = txt("UFDesemb");
            di.UFTerceiro = txt("UFTerceiro");
            di.cExportador = txt("cExportador");
            di.dDi = data("dDI");
            di.dDesemb = data("dDesemb");
            di.tpViaTransp = codNumero("tpViaTransp", StrToTipoViaTransp);
            di.tpIntermedio = codNumero("tpIntermedio", StrToTipoIntermedio);
            di.vAFRMM = dec("vAFRMM");
            di.CNPJ = L.rCampoCNPJCPF();
            // The declaration's own fields are read before this inner loop, which leaves the
            // reader on an addition. The next turn of the outer loop selects its DI anew by
            // number.
            di.adi.Clear();
            for (int k = 1; grupo(4, "adi", k); ++k) {
                TAdiCollectionItem& a = di.adi.New();
                a.nAdicao = inteiro("nAdicao");
                a.nSeqAdi = inteiro("nSeqAdic");
                a.cFabricante = txt("cFabricante");
                a.nDraw = txt("nDraw");
                a.vDescDI = dec("vDescDI");
            }
        }

        p.detExport.Clear();
        for (int n = 1; grupo(3, "detExport", n); ++n) {
            TdetExportCollectionItem& e = p.detExport.New();
            e.nDraw = txt("nDraw");
            // Optional inside detExport: without it the entry still exists, with only nDraw
            // filled.
            if (grupo(4, "exportInd")) {
                e.nRE = txt("nRE");
                e.chNFe = txt("chNFe");
                e.qExport = dec("qExport");
            }
        }

        p.rastro.Clear();
        for (int n = 1; grupo(3, "rastro", n); ++n) {
            TRastroCollectionItem& r = p.rastro.New();
            r.nLote = txt("nLote");
            r.cAgreg = txt("cAgreg");
            r.qLote = dec("qLote");
            r.dFab = data("dFab");
            r.dVal = data("dVal");
        }

        // A single structure, not a list, so one group is read and no counter is needed. The same
        // goes for comb below, while med and arma may repeat.
        if (grupo(3, "veicProd")) {
            TveicProd& v = p.veicProd;
            v.tpOP = cod("tpOp", StrToTipoOperacao);
            v.condVeic = cod("condVeic", StrToCondicaoVeiculo);
            v.chassi = txt("chassi");
            v.cCor = txt("cCor");
            v.xCor = txt("xCor");
            v.pot = txt("pot");
            v.Cilin = txt("cilin");
            v.pesoL = txt("pesoL");
            v.pesoB = txt("pesoB");
            v.nSerie = txt("nSerie");
            v.tpComb = txt("tpComb");
            v.nMotor = txt("nMotor");
            v.CMT = txt("CMT");
            v.dist = txt("dist");
            v.tpPint = txt("tpPint");
            v.VIN = txt("VIN");
            v.cMod = txt("cMod");
            v.cCorDENATRAN = txt("cCorDENATRAN");
            v.anoMod = inteiro("anoMod");
            v.anoFab = inteiro("anoFab");
            v.tpVeic = inteiro("tpVeic");
            v.espVeic = inteiro("espVeic");
            v.lota = inteiro("lota");
            v.tpRest = inteiro("tpRest");
        }

        p.med.Clear();
        for (int n = 1; grupo(3, "med", n); ++n) {
            TMedCollectionItem& m = p.med.New();
            m.cProdANVISA = txt("cProdANVISA");
            m.xMotivoIsencao = txt("xMotivoIsencao");
            m.nLote = txt("nLote");
            m.qLote = dec("qLote");
            m.vPMC = dec("vPMC");
            m.dFab = data("dFab");
            m.dVal = data("dVal");
        }

        p.arma.Clear();
        for (int n = 1; grupo(3, "arma", n); ++n) {
            TArmaCollectionItem& a = p.arma.New();
            a.tpArma = cod("tpArma", StrToTipoArma);
            a.nSerie = txt("nSerie");
            a.nCano = txt("nCano");
            a.descr = txt("descr");
        }

        if (grupo(3, "comb")) {
            TComb& c = p.comb;
            c.cProdANP = inteiro("cProdANP");
            c.pMixGN = dec("pMixGN");
            c.pGLP = dec("pGLP");
            c.pGNn = dec("pGNn");
            c.pGNi = dec("pGNi");
            c.vPart = dec("vPart");
            c.qTemp = dec("qTemp");
            c.pBio = dec("pBio");
            c.descANP = txt("descANP");
            c.UFcons = txt("UFCons");
            c.CODIF = bruto("CODIF");
            // The tag differs from UFCons above in the case of one letter. When an ICMSCons group
            // exists, its UFCons replaces this value further down.
            c.ICMSCons.UFcons = txt("UFcons");
            // The groups below comb are read after its direct fields for the usual reason: the
            // first grupo call at level 4 leaves comb.
            c.origComb.Clear();
            for (int n = 1; grupo(4, "origComb", n); ++n) {
                TorigCombCollectionItem& o = c.origComb.New();
                o.indImport = cod("indImport", StrToindImport);
                o.cUFOrig = inteiro("cUFOrig");
                o.pOrig = dec("pOrig");
            }
            if (grupo(4, "CIDE")) {
                c.CIDE.qBCProd = dec("qBCProd");
                c.CIDE.vAliqProd = dec("vAliqProd");
                c.CIDE.vCIDE = dec("vCIDE");
            }
            if (grupo(4, "encerrante")) {
                c.encerrante.nBico = inteiro("nBico");
                c.encerrante.nBomba = inteiro("nBomba");
                c.encerrante.nTanque = inteiro("nTanque");
                c.encerrante.vEncIni = dec("vEncIni");
                c.encerrante.vEncFin = dec("vEncFin");
            }
            if (grupo(4, "ICMSComb")) {
                c.ICMS.vBCICMS = dec("vBCICMS");
                c.ICMS.vICMS = dec("vICMS");
                c.ICMS.vBCICMSST = dec("vBCICMSST");
                c.ICMS.vICMSST = dec("vICMSST");
            }
            if (grupo(4, "ICMSInter")) {
                c.ICMSInter.vBCICMSSTDest = dec("vBCICMSSTDest");
                c.ICMSInter.vICMSSTDest = dec("vICMSSTDest");
            }
            if (grupo(4, "ICMSCons")) {
                c.ICMSCons.vBCICMSSTCons = dec("vBCICMSSTCons");
                c.ICMSCons.vICMSSTCons = dec("vICMSSTCons");
                c.ICMSCons.UFcons = txt("UFCons");
            }
        }
    }

    TImposto& imp = det.Imposto;
    // Each tax below is optional and is selected by its own grupo call at level 3, so their order
    // is free apart from vTotTrib, which lies directly in imposto and comes first.
    if (grupo(2, "imposto")) {
        imp.vTotTrib = dec("vTotTrib");
        if (grupo(3, "ICMS"))
            icms(imp.ICMS);
        if (grupo(3, "ICMSUFDest")) {
            TICMSUFDest& u = imp.ICMSUFDest;
            u.vBCUFDest = dec("vBCUFDest");
            u.vBCFCPUFDest = dec("vBCFCPUFDest");
            u.pFCPUFDest = dec("pFCPUFDest");
            u.pICMSUFDest = dec("pICMSUFDest");
            u.pICMSInter = dec("pICMSInter");
            u.pICMSInterPart = dec("pICMSInterPart");
            u.vFCPUFDest = dec("vFCPUFDest");
            u.vICMSUFDest = dec("vICMSUFDest");
            u.vICMSUFRemet = dec("vICMSUFRemet");
        }
        if (grupo(3, "IPI")) {
            TIPI& ipi = imp.IPI;
            ipi.clEnq = txt("clEnq");
            ipi.CNPJProd = txt("CNPJProd");
            ipi.cSelo = txt("cSelo");
            ipi.qSelo = inteiro("qSelo");
            ipi.cEnq = txt("cEnq");
            // A group without IPITrib or IPINT (never valid) gets the "not taxed" CST
            // of the document's direction.
            ipi.CST = N.Ide.tpNF == tnEntrada ? ipi03 : ipi53;
            // Replaces the default set above with the CST of the document. The fields of IPI
            // itself are read earlier, since this call moves the reader to IPITrib.
            if (grupo(3, "IPITrib")) {
                ipi.CST = cod("CST", StrToCstIpi);
                ipi.vBC = dec("vBC");
                ipi.qUnid = dec("qUnid");
                ipi.vUnid = dec("vUnid");
                ipi.pIPI = dec("pIPI");
                ipi.vIPI = dec("vIPI");
            }
            if (grupo(3, "IPINT"))
                ipi.CST = cod("CST", StrToCstIpi);
        }
        if (grupo(3, "II")) {
            imp.II.vBc = dec("vBC");
            imp.II.vDespAdu = dec("vDespAdu");
            imp.II.vII = dec("vII");
            imp.II.vIOF = dec("vIOF");
        }
        if (grupo(3, "PIS")) {
            // One set of reads serves every form of the tax: percentage and quantity fields are
            // both read, and those without text become zero. COFINS below works the same way.
            TPIS& s = imp.PIS;
            s.CST = cod("CST", StrToCstPis);
            s.vBC = dec("vBC");
            s.pPIS = dec("pPIS");
            s.vPIS = dec("vPIS");
            s.qBCProd = dec("qBCProd");
            s.vAliqProd = dec("vAliqProd");
        }
        if (grupo(3, "PISST")) {
            TPISST& s = imp.PISST;
            s.vBc = dec("vBC");
            s.pPis = dec("pPIS");
            s.qBCProd = dec("qBCProd");
            s.vAliqProd = dec("vAliqProd");
            s.vPIS = dec("vPIS");
            s.indSomaPISST = cod("indSomaPISST", StrToIndSomaPISST);
        }
        if (grupo(3, "COFINS")) {
            TCOFINS& s = imp.COFINS;
            s.CST = cod("CST", StrToCstCofins);
            s.vBC = dec("vBC");
            s.pCOFINS = dec("pCOFINS");
            s.qBCProd = dec("qBCProd");
            s.vAliqProd = dec("vAliqProd");
            s.vCOFINS = dec("vCOFINS");
        }
        if (grupo(3, "COFINSST")) {
            TCOFINSST& s = imp.COFINSST;
            s.vBC = dec("vBC");
            s.pCOFINS = dec("pCOFINS");
            s.qBCProd = dec("qBCProd");
            s.vAliqProd = dec("vAliqProd");
            s.vCOFINS = dec("vCOFINS");
            s.indSomaCOFINSST = cod("indSomaCOFINSST", StrToIndSomaCOFINSST);
        }
        if (grupo(3, "ISSQN")) {
            TISSQN& s = imp.ISSQN;
            s.vBC = dec("vBC");
            s.vAliq = dec("vAliq");
            s.vISSQN = dec("vISSQN");
            s.vDeducao = dec("vDeducao");
            s.vOutro = dec("vOutro");
            s.vDescIncond = dec("vDescIncond");
            s.vDescCond = dec("vDescCond");
            s.vISSRet = dec("vISSRet");
            s.cMunFG = inteiro("cMunFG");
            s.cMun = inteiro("cMun");
            s.cPais = inteiro("cPais");
            s.cListServ = txt("cListServ");
            s.cServico = txt("cServico");
            s.nProcesso = txt("nProcesso");
            s.cSitTrib = cod("cSitTrib", StrToISSQNcSitTrib);
            s.indISS = cod("indISS", StrToindISS);
            s.indIncentivo = cod("indIncentivo", StrToindIncentivo);
        }
    }

    if (grupo(2, "impostoDevol")) {
        det.pDevol = dec("pDevol");
        // The tag is the same as that of the IPI under imposto. Selecting impostoDevol first is
        // what makes this the returned amount and not the item's own tax.
        if (grupo(3, "IPI"))
            det.vIPIDevol = dec("vIPIDevol");
    }

    if (grupo(2, "obsItem")) {
        if (grupo(3, "obsCont")) {
            // The field name is an attribute of the element and the text a child tag, so they need
            // different helpers. fechamento reads the notes of the whole document in the same way.
            det.obsCont.xCampo = atributo("xCampo", "obsCont");
            det.obsCont.xTexto = txt("xTexto");
        }
        if (grupo(3, "obsFisco")) {
            det.obsFisco.xCampo = atributo("xCampo", "obsFisco");
            det.obsFisco.xTexto = txt("xTexto");
        }
    }
}

void Leitura::icms(TICMS& c)
{
    // Reads the fields of all ICMS forms in one go, without first asking which form the item uses;
    // amounts without text become zero. The form matters only at the end, where the CST is
    // refined, because those grupo calls change the current group.
    c.orig = cod("orig", StrToOrigemMercadoria);
    c.CST = cod("CST", StrToCSTIcms);
    // Read through a number, unlike CST, which is converted from its text as written.
    c.CSOSN = codNumero("CSOSN", StrToCSOSNIcms);
    c.modBC = cod("modBC", StrToDeterminacaoBaseIcms);
    c.pRedBC = dec("pRedBC");
    c.vBC = dec("vBC");
    c.pICMS = dec("pICMS");
    c.vICMSOp = dec("vICMSOp");
    c.pDif = dec("pDif");
    c.vICMSDif = dec("vICMSDif");
    c.vICMS = dec("vICMS");
    c.vBCFCP = dec("vBCFCP");
    c.pFCP = dec("pFCP");
    c.vFCP = dec("vFCP");
    c.modBCST = cod("modBCST", StrToDeterminacaoBaseIcmsST);
    c.pMVAST = dec("pMVAST");
    c.pRedBCST = dec("pRedBCST");
    c.vBCST = dec("vBCST");
    c.pICMSST = dec("pICMSST");
    c.vICMSST = dec("vICMSST");
    c.vBCFCPST = dec("vBCFCPST");
    c.pFCPST = dec("pFCPST");
    c.vFCPST = dec("vFCPST");
    c.UFST = txt("UFST");
    c.pBCOp = dec("pBCOp");
    c.vBCSTRet = dec("vBCSTRet");
    c.vICMSSTRet = dec("vICMSSTRet");
    c.vICMSDeson = dec("vICMSDeson");
    c.vBCFCPSTRet = dec("vBCFCPSTRet");
    c.pFCPSTRet = dec("pFCPSTRet");
    c.vFCPSTRet = dec("vFCPSTRet");
    c.pST = dec("pST");
    c.motDesICMS = cod("motDesICMS", StrToMotivoDesoneracaoICMS);
    c.pCredSN = dec("pCredSN");
    c.vCredICMSSN = dec("vCredICMSSN");
    c.vBCSTDest = dec("vBCSTDest");
    c.vICMSSTDest = dec("vICMSSTDest");
    c.pRedBCEfet = dec("pRedBCEfet");
    c.vBCEfet = dec("vBCEfet");
    c.pICMSEfet = dec("pICMSEfet");
    c.vICMSEfet = dec("vICMSEfet");
    c.vICMSSTDeson = dec("vICMSSTDeson");
    c.motDesICMSST = cod("motDesICMSST", StrToMotivoDesoneracaoICMS);
    c.pFCPDif = dec("pFCPDif");
    c.vFCPDif = dec("vFCPDif");
    c.vFCPEfet = dec("vFCPEfet");
    c.adRemICMS = dec("adRemICMS");
    c.vICMSMono = dec("vICMSMono");
    c.adRemICMSReten = dec("adRemICMSReten");
    c.vICMSMonoReten = dec("vICMSMonoReten");
    c.vICMSMonoDif = dec("vICMSMonoDif");
    c.adRemICMSRet = dec("adRemICMSRet");
    c.vICMSMonoRet = dec("vICMSMonoRet");
    c.qBCMono = dec("qBCMono");
    c.qBCMonoReten = dec("qBCMonoReten");
    c.pRedAdRem = dec("pRedAdRem");
    // The reason is converted only when there is a reduction; otherwise motRedAdRem keeps its
    // default instead of a result converted from empty text.
    if (!c.pRedAdRem.IsZero())
        c.motRedAdRem = cod("motRedAdRem", StrTomotRedAdRem);
    c.qBCMonoRet = dec("qBCMonoRet");
    c.vICMSMonoOp = dec("vICMSMonoOp");
    c.vICMSSubstituto = dec("vICMSSubstituto");
    // Three outcomes, so that a document that says nothing stays distinct from one that says no:
    // "1" gives tieSim, "0" gives tieNao, and other text or none gives tieNenhum.
    const QString deduz = txt("indDeduzDeson");
    c.indDeduzDeson = deduz == QLatin1String("1") ? tieSim : deduz == QLatin1String("0") ? tieNao : tieNenhum;
    c.cBenefRBC = txt("cBenefRBC");

    // The same CST text occurs in several groups, so the element name settles the meaning: a 10
    // inside ICMSPart becomes cstPart10, a 41 inside ICMSST becomes cstRep41. Other codes stay as
    // read. In the last branch, ICMS60 must be selected before L.Grupo is searched, since the
    // search covers only the current group.
    if (grupo(4, "ICMSPart")) {
        if (c.CST == cst10)
            c.CST = cstPart10;
        else if (c.CST == cst90)
            c.CST = cstPart90;
    } else if (grupo(4, "ICMSST")) {
        if (c.CST == cst41)
            c.CST = cstRep41;
        else if (c.CST == cst60)
            c.CST = cstRep60;
    } else if (!v4() && c.CST == cst60 && grupo(4, "ICMS60") && L.Grupo.contains("<vBCSTDest>")) {
        // Below 4.00 the hand-over is written as ICMS60 with the destination's ST values,
        // which a plain ICMS60 of those layouts never carries.
        c.CST = cstRep60;
    }
}

void Leitura::total()
{
    if (!grupo(1, "total"))
        return;
    // The three groups of totals are independent and optional; one that is missing leaves its
    // structure empty. No total is compared with the sum of the items here.
    if (grupo(2, "ICMSTot")) {
        TICMSTot& t = N.Total.ICMSTot;
        t.vBC = dec("vBC");
        t.vICMS = dec("vICMS");
        t.vICMSDeson = dec("vICMSDeson");
        t.vFCPUFDest = dec("vFCPUFDest");
        t.vICMSUFDest = dec("vICMSUFDest");
        t.vICMSUFRemet = dec("vICMSUFRemet");
        t.vFCP = dec("vFCP");
        t.vBCST = dec("vBCST");
        t.vST = dec("vST");
        t.vFCPST = dec("vFCPST");
        t.vFCPSTRet = dec("vFCPSTRet");
        t.qBCMono = dec("qBCMono");
        t.vICMSMono = dec("vICMSMono");
        t.qBCMonoReten = dec("qBCMonoReten");
        t.vICMSMonoReten = dec("vICMSMonoReten");
        t.qBCMonoRet = dec("qBCMonoRet");
        t.vICMSMonoRet = dec("vICMSMonoRet");
        t.vProd = dec("vProd");
        t.vFrete = dec("vFrete");
        t.vSeg = dec("vSeg");
        t.vDesc = dec("vDesc");
        t.vII = dec("vII");
        t.vIPI = dec("vIPI");
        t.vIPIDevol = dec("vIPIDevol");
        t.vPIS = dec("vPIS");
        t.vCOFINS = dec("vCOFINS");
        t.vOutro = dec("vOutro");
        t.vNF = dec("vNF");
        t.vTotTrib = dec("vTotTrib");
    }
    if (grupo(2, "ISSQNtot")) {
        TISSQNtot& t = N.Total.ISSQNtot;
        t.vServ = dec("vServ");
        t.vBC = dec("vBC");
        t.vISS = dec("vISS");
        t.vPIS = dec("vPIS");
        t.vCOFINS = dec("vCOFINS");
        if (v3()) {
            t.dCompet = data("dCompet");
            t.vDeducao = dec("vDeducao");
            t.vOutro = dec("vOutro");
            t.vDescIncond = dec("vDescIncond");
            t.vDescCond = dec("vDescCond");
            t.vISSRet = dec("vISSRet");
            // Converted only when text is present. Since the converter's ok flag is not examined,
            // empty text would otherwise yield whatever the converter returns for it instead of
            // RTISSNenhum.
            t.cRegTrib = RTISSNenhum;
            const QString reg = txt("cRegTrib");
            if (!reg.isEmpty()) {
                bool ok = false;
                t.cRegTrib = StrToRegTribISSQN(ok, reg);
            }
        }
    }
    if (grupo(2, "retTrib")) {
        TretTrib& t = N.Total.retTrib;
        t.vRetPIS = dec("vRetPIS");
        t.vRetCOFINS = dec("vRetCOFINS");
        t.vRetCSLL = dec("vRetCSLL");
        t.vBCIRRF = dec("vBCIRRF");
        t.vIRRF = dec("vIRRF");
        t.vBCRetPrev = dec("vBCRetPrev");
        t.vRetPrev = dec("vRetPrev");
    }
}

void Leitura::transp()
{
    if (!grupo(1, "transp"))
        return;
    TTransp& t = N.Transp;
    // modFrete, vagao and balsa lie directly in transp and are read before the first inner group
    // is selected.
    t.modFrete = cod("modFrete", StrToModalidadeFrete);
    t.vagao = txt("vagao");
    t.balsa = txt("balsa");
    if (grupo(2, "transporta")) {
        t.Transporta.CNPJCPF = L.rCampoCNPJCPF();
        t.Transporta.xNome = txt("xNome");
        t.Transporta.IE = txt("IE");
        t.Transporta.xEnder = txt("xEnder");
        t.Transporta.xMun = txt("xMun");
        t.Transporta.UF = txt("UF");
    }
    if (grupo(2, "retTransp")) {
        TretTransp& r = t.retTransp;
        r.vServ = dec("vServ");
        r.vBCRet = dec("vBCRet");
        r.pICMSRet = dec("pICMSRet");
        r.vICMSRet = dec("vICMSRet");
        r.CFOP = bruto("CFOP");
        // Read as text first because inteiro would turn an empty tag into 0. In this group a
        // missing municipality is an error; once known to be present, the text goes through the
        // same digit check as other whole numbers.
        const QString mun = txt("cMunFG");
        if (mun.isEmpty())
            throw ECrvNFeException(QStringLiteral("Valor não informado na tag <cMunFG> do grupo <retTransp>"));
        r.cMunFG = inteiroDe("cMunFG", mun.toUtf8());
    }
    if (grupo(2, "veicTransp")) {
        t.veicTransp.placa = txt("placa");
        t.veicTransp.UF = txt("UF");
        t.veicTransp.RNTC = txt("RNTC");
    }
    t.Reboque.Clear();
    for (int n = 1; grupo(2, "reboque", n); ++n) {
        TReboqueCollectionItem& r = t.Reboque.New();
        r.placa = txt("placa");
        r.UF = txt("UF");
        r.RNTC = txt("RNTC");
    }
    t.Vol.Clear();
    for (int n = 1; grupo(2, "vol", n); ++n) {
        TVolCollectionItem& v = t.Vol.New();
        v.qVol = inteiro("qVol");
        v.esp = txt("esp");
        v.marca = txt("marca");
        v.nVol = txt("nVol");
        v.pesoL = dec("pesoL");
        v.pesoB = dec("pesoB");
        // The volume was just created, so its seals need no Clear. Its own fields are read above,
        // before this loop leaves the vol group.
        for (int k = 1; grupo(3, "lacres", k); ++k)
            v.Lacres.New().nLacre = txt("nLacre");
    }
}

void Leitura::cobr()
{
    if (!grupo(1, "cobr"))
        return;
    // No field is read from cobr itself, only from fat and dup. Both are asked for at level 1,
    // like cobr, which acts here as a condition for looking at them.
    if (grupo(1, "fat")) {
        TFat& f = N.Cobr.Fat;
        f.nFat = txt("nFat");
        f.vOrig = dec("vOrig");
        f.vDesc = dec("vDesc");
        f.vLiq = dec("vLiq");
    }
    N.Cobr.Dup.Clear();
    for (int n = 1; grupo(1, "dup", n); ++n) {
        TDupCollectionItem& d = N.Cobr.Dup.New();
        d.nDup = txt("nDup");
        d.dVenc = data("dVenc");
        d.vDup = dec("vDup");
    }
}

void Leitura::pagamentos()
{
    // Below layout 3 the list is left alone; it is already empty from the Assign in LerXml.
    if (!v3())
        return;
    N.pag.Clear();
    // In layout 3 each pag element is one payment. From layout 4 a pag holds the change amount and
    // the payments are its detPag elements, so the loop runs over a different tag while the fields
    // stay the same.
    const char* tag = "pag";
    if (v4()) {
        if (grupo(1, "pag"))
            N.pag.vTroco = dec("vTroco");
        tag = "detPag";
    }
    for (int n = 1; grupo(1, tag, n); ++n) {
        TpagCollectionItem& p = N.pag.New();
        p.indPag = cod("indPag", StrToIndicadorPagamento);
        p.tPag = cod("tPag", StrToFormaPagamento);
        p.xPag = txt("xPag");
        p.vPag = dec("vPag");
        p.dPag = data("dPag");
        p.CNPJPag = txt("CNPJPag");
        p.UFPag = txt("UFPag");
        // The payment's own fields come first, because this call moves the reader to card. Without
        // a card group these fields keep the defaults of a new entry.
        if (grupo(2, "card")) {
            p.tpIntegra = cod("tpIntegra", StrTotpIntegra);
            p.CNPJ = txt("CNPJ");
            p.tBand = cod("tBand", StrToBandeiraCartao);
            p.cAut = txt("cAut");
            p.CNPJReceb = txt("CNPJReceb");
            p.idTermPag = txt("idTermPag");
        }
    }
}

void Leitura::fechamento()
{
    // This section gathers the smaller closing groups. Each is optional and selected from level 1,
    // so none depends on the one before it.
    if (grupo(1, "infIntermed")) {
        N.infIntermed.CNPJ = txt("CNPJ");
        N.infIntermed.idCadIntTran = txt("idCadIntTran");
    }
    if (grupo(1, "infAdic")) {
        TInfAdic& a = N.InfAdic;
        a.infAdFisco = txt("infAdFisco");
        a.infCpl = txt("infCpl");
        // infAdFisco and infCpl are read above because the three loops that follow move the
        // current group to their own elements.
        a.obsCont.Clear();
        for (int n = 1; grupo(2, "obsCont", n); ++n) {
            TobsContCollectionItem& o = a.obsCont.New();
            o.xCampo = atributo("xCampo", "obsCont");
            o.xTexto = txt("xTexto");
        }
        a.obsFisco.Clear();
        for (int n = 1; grupo(2, "obsFisco", n); ++n) {
            TobsFiscoCollectionItem& o = a.obsFisco.New();
            o.xCampo = atributo("xCampo", "obsFisco");
            o.xTexto = txt("xTexto");
        }
        a.procRef.Clear();
        for (int n = 1; grupo(2, "procRef", n); ++n) {
            TprocRefCollectionItem& r = a.procRef.New();
            r.nProc = txt("nProc");
            r.indProc = cod("indProc", StrToIndicadorProcesso);
            r.tpAto = cod("tpAto", StrTotpAto);
        }
    }
    if (grupo(1, "exporta")) {
        TExporta& e = N.exporta;
        e.UFembarq = txt("UFEmbarq");
        e.xLocEmbarq = txt("xLocEmbarq");
        e.UFSaidaPais = txt("UFSaidaPais");
        e.xLocExporta = txt("xLocExporta");
        e.xLocDespacho = txt("xLocDespacho");
    }
    if (grupo(1, "compra")) {
        N.compra.xNEmp = txt("xNEmp");
        N.compra.xPed = txt("xPed");
        N.compra.xCont = txt("xCont");
    }
    if (grupo(1, "cana")) {
        Tcana& c = N.cana;
        c.safra = txt("safra");
        c.ref = txt("ref");
        // These quantities are doubles and so escape the rounding to four decimals of a Currency;
        // the amounts below go through dec.
        c.qTotMes = decDouble("qTotMes");
        c.qTotAnt = decDouble("qTotAnt");
        c.qTotGer = decDouble("qTotGer");
        c.vFor = dec("vFor");
        c.vTotDed = dec("vTotDed");
        c.vLiqFor = dec("vLiqFor");
        c.fordia.Clear();
        for (int n = 1; grupo(2, "forDia", n); ++n) {
            TForDiaCollectionItem& f = c.fordia.New();
            // The day is an attribute, so it is fetched with atributo and checked by inteiroDe.
            // The name given as first argument serves only the error message; an empty day gives
            // 0.
            f.dia = inteiroDe("forDia dia", atributo("dia", "forDia").toUtf8());
            f.qtde = dec("qtde");
        }
        c.deduc.Clear();
        for (int n = 1; grupo(2, "deduc", n); ++n) {
            TDeducCollectionItem& d = c.deduc.New();
            d.xDed = txt("xDed");
            d.vDed = dec("vDed");
        }
    }
    if (grupo(1, "infRespTec")) {
        TinfRespTec& r = N.infRespTec;
        r.CNPJ = txt("CNPJ");
        r.xContato = txt("xContato");
        r.email = txt("email");
        r.fone = txt("fone");
        r.idCSRT = inteiro("idCSRT");
        r.hashCSRT = txt("hashCSRT");
    }
}

void Leitura::assinatura()
{
    // The sections before leave some inner group selected, so the whole text is made current again
    // before the signature fields are read.
    L.Grupo = L.Arquivo;
    const QByteArray marca = "Reference URI=";
    // The URI is found by a plain search in the text for its first occurrence. If it is absent or
    // its quotes do not match up, signature.URI stays empty and the read goes on.
    const qsizetype p = L.Arquivo.indexOf(marca);
    if (p >= 0) {
        const qsizetype q = p + marca.size();
        // Takes whichever quote opens the value, so the same character is sought as its end. When
        // the text stops right after the marker, the substitute avoids reading past the end, and
        // the search that follows finds nothing.
        const char aspa = q < L.Arquivo.size() ? L.Arquivo.at(q) : '"';
        const qsizetype fim = L.Arquivo.indexOf(aspa, q + 1);
        // q is the opening quote and fim the closing one: for URI="#NFe35" the text between them
        // is #NFe35. With URI="" fim is q + 1 and the length is 0, giving an empty value.
        if ((aspa == '"' || aspa == '\'') && fim > q)
            N.signature.URI = QString::fromUtf8(L.Arquivo.mid(q + 1, fim - q - 1));
    }
    N.signature.DigestValue = txt("DigestValue");
    N.signature.SignatureValue = txt("SignatureValue");
    N.signature.X509Certificate = txt("X509Certificate");
}

void Leitura::suplementos()
{
    if (grupo(1, "infNFeSupl")) {
        N.infNFeSupl.qrCode = txt("qrCode");
        N.infNFeSupl.urlChave = txt("urlChave");
    }
    if (grupo(1, "agropecuario")) {
        Tagropecuario& a = N.agropecuario;
        // A transit guide and the defensivo entries are alternatives: the entries are looked for
        // only when there is no guide.
        if (grupo(2, "guiaTransito")) {
            a.guiaTransito.UFGuia = txt("UFGuia");
            // This converter takes just the text and has no ok flag, so it does not fit cod.
            a.guiaTransito.tpGuia = StrTotpGuia(txt("tpGuia"));
            a.guiaTransito.serieGuia = txt("serieGuia");
            // Kept as text but read as a number, so "000123" becomes "123", an empty tag becomes
            // "0" and letters are refused.
            a.guiaTransito.nGuia = QString::number(inteiro("nGuia"));
        } else {
            a.defensivo.Clear();
            for (int n = 1; grupo(2, "defensivo", n); ++n) {
                TdefensivoCollectionItem& d = a.defensivo.New();
                d.nReceituario = txt("nReceituario");
                d.CPFRespTec = txt("CPFRespTec");
            }
        }
    }
}

void Leitura::protocolo()
{
    // A note without its authorization protocol is accepted; procNFe then stays empty.
    if (!grupo(1, "protNFe"))
        return;
    TProcNFe& p = N.procNFe;
    p.tpAmb = cod("tpAmb", StrToTipoAmbiente);
    p.verAplic = txt("verAplic");
    p.chNFe = txt("chNFe");
    // Kept with its offset, like the dates of ide, so that writing it again gives the same
    // instant.
    p.dhRecbto = dataHoraFuso("dhRecbto");
    p.nProt = txt("nProt");
    p.digVal = txt("digVal");
    p.cStat = inteiro("cStat");
    p.xMotivo = txt("xMotivo");
    p.cMsg = inteiro("cMsg");
    p.xMsg = txt("xMsg");
}

void Leitura::Ler()
{
    // Must stay first, since it sets the version the others test. ide must come before itens,
    // which needs tpNF. The remaining sections start from their own level 1 group or, in
    // assinatura, from the whole text, so they do not rely on where the previous one left the
    // reader.
    identidade();
    ide();
    emitente();
    avulsa();
    dest();
    local("retirada", N.Retirada);
    local("entrega", N.Entrega);
    autXML();
    itens();
    total();
    transp();
    cobr();
    pagamentos();
    fechamento();
    assinatura();
    suplementos();
    protocolo();
}

} // namespace

// The note belongs to the caller. LerXml dereferences the pointer without a test, so it must point
// to a live TNFe by then.
TNFeR::TNFeR(TNFe* AOwner) : NFe(AOwner) {}

namespace {
// The prefix a document gave its Signature element ("ds" in <ds:Signature>), so the signature
// is written back as it was signed; empty without one.
QString PrefixoAssinatura(const QByteArray& texto)
{
    // p is the position of the colon. Only the first occurrence in the text is examined.
    const qsizetype p = texto.indexOf(":Signature");
    if (p < 0)
        return QString();
    qsizetype i = p;
    // Walks back over the prefix to the character that ends it: for "<ds:Signature" it stops after
    // the "<" and leaves i at the "d". The cast keeps bytes above 127 from counting as negative,
    // which would end a prefix with accented letters too early.
    while (i > 0 && texto[i - 1] != '<' && texto[i - 1] != '/' && static_cast<unsigned char>(texto[i - 1]) > 32)
        --i;
    // Accepts the name only when it follows a "<" directly and is not empty. A closing tag stops
    // at its "/" and a match inside ordinary text at a blank, and both give no prefix.
    if (i == 0 || texto[i - 1] != '<' || i == p)
        return QString();
    return QString::fromUtf8(texto.mid(i, p - i));
}
} // namespace

// Expects the document in Leitor.Arquivo. It returns true or throws; false is not used. The note
// is emptied first, so a text refused on loading leaves it empty and an error during reading
// leaves it partly filled.
bool TNFeR::LerXml()
{
    // Nothing of an earlier document may survive in groups this one lacks.
    NFe->Assign(TNFe());
    // Kept because CarregarXml replaces the reader's text with its own form. The copy is needed to
    // restore Arquivo and to find the signature prefix; QByteArray shares its data, so it costs
    // little.
    const QByteArray texto = Leitor.Arquivo;
    // Text that is not well-formed (cut short, entities, a DTD) is refused before reading;
    // the reader then sees one spelling of the document whatever way it was written.
    try {
        Leitor.CarregarXml(texto);
    } catch (const ECrvXmlException& e) {
        // Restored before throwing, so the caller finds the text it supplied whatever the loading
        // had done to it.
        Leitor.Arquivo = texto;
        throw ECrvNFeException(QStringLiteral("XML da NF-e inválido: ") + e.Message());
    }
    try {
        Leitura(Leitor, *NFe).Ler();
    } catch (...) {
        // Catches every exception type only to restore the text; the bare throw passes the same
        // exception on with its type intact.
        Leitor.Arquivo = texto;
        throw;
    }
    // Looks in the original text, not in the reader's, whose single spelling need not show the
    // prefix. It runs after Ler, which fills the other signature fields.
    NFe->signature.Prefixo = PrefixoAssinatura(texto);
    Leitor.Arquivo = texto;
    return true;
}

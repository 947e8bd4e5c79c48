/*
 * Writes the NF-e service requests (status, document query, batch receipt, voiding of numbers,
 * registry query) and reads the replies to them. Most requests are joined as text from the
 * object's fields, while TConsReciDFe goes through Gerador. Most replies pass through LerRetorno,
 * which checks size, root and namespace before a lambda fills the fields; TRetConsReciDFe scans
 * its text with Leitor instead. The reply text must be in XmlRetorno, or in Leitor.Arquivo, before
 * the reading method is called, and its result tested before the fields are used. TinutNFe also
 * reads saved voidings back and joins request and reply for printing.
 */
#include "messages/pcnMensagensNFe.h"

#include <QDateTime>
#include <QFile>

#include "CrvUtil.h"
#include "CrvXmlDocument.h"
#include "messages/pcnLeituraNo.h"
#include "pcnProcNFe.h"
#include "webservices/ResultadoSefaz.h"

namespace {

// The value is escaped but the tag is not, so tags must be valid names already. An empty value
// still writes the element, so leaving out an optional one is up to the caller.
QString Elemento(const QString& tag, const QString& valor)
{
    return QLatin1Char('<') + tag + QLatin1Char('>') + EscaparXml(valor) + QStringLiteral("</") + tag + QLatin1Char('>');
}

QString AberturaComNamespace(const QString& tag, const QString& versao)
{
    return QStringLiteral("<%1 xmlns=\"%2\" versao=\"%3\">")
        .arg(tag, QString::fromLatin1(NAME_SPACE_NFE), EscaparXml(versao));
}

// The stamp goes down to the second, so two names made within the same second are equal.
QString AgoraParaNome() { return FormatarDataHora(QStringLiteral("yyyymmddhhnnss"), QDateTime::currentDateTime()); }

// The `ok` flag is dropped: a missing or unknown environment does not make the reading fail, and
// the field takes whatever the conversion returns.
TpcnTipoAmbiente Ambiente(const QString& s)
{
    bool ok = false;
    return StrToTipoAmbiente(ok, s);
}

// The same rule for the replies whose tpAmb field is of the other enumeration.
TCrvTipoAmbiente AmbienteDFe(const QString& s)
{
    bool ok = false;
    return StrToTipoAmbienteDFe(ok, s);
}

// Parses the reply and hands its root to `ler`; false when the text is longer than a reply may
// be, empty, does not parse, its root is not one of `raizes` in the NF-e namespace, or the
// reading raises.
template <class F>
bool LerRetorno(const QString& xml, std::initializer_list<const char*> raizes, F&& ler)
{
    const auto doc = LerRespostaSefaz(xml, raizes);
    if (!doc)
        return false;
    // The tree is freed on return, so `ler` must copy what it needs and keep no node pointers.
    // When it raises midway, the fields already assigned stay assigned, so false does not mean the
    // object is untouched.
    try {
        ler(doc->Root());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// ---- TConsStatServ ------------------------------------------------------------------------

TConsStatServ::TConsStatServ(const QString& AVersao, const QString& ANameSpace, const QString& AtagGrupoMsg,
                             bool AGerarcUF)
    : FVersao(AVersao), FNameSpace(ANameSpace), FtagGrupoMsg(AtagGrupoMsg), FGerarcUF(AGerarcUF)
{
}

QString TConsStatServ::GerarXML() const
{
    // FtagGrupoMsg is a suffix of the element name and has to be repeated in the closing tag.
    // FNameSpace goes in unescaped because it is a complete attribute (name, equals sign and
    // quoted URI), not just the URI.
    QString s = QStringLiteral("<consStatServ") + FtagGrupoMsg + QLatin1Char(' ') + FNameSpace
        + QStringLiteral(" versao=\"") + EscaparXml(FVersao) + QStringLiteral("\">");
    s += Elemento(QStringLiteral("tpAmb"), TipoAmbienteToStr(tpAmb));
    // cUF is optional and has its place between tpAmb and xServ; the element order is part of the
    // layout.
    if (FGerarcUF)
        s += Elemento(QStringLiteral("cUF"), QString::number(cUF));
    s += QStringLiteral("<xServ>STATUS</xServ></consStatServ") + FtagGrupoMsg + QLatin1Char('>');
    return s;
}

QString TConsStatServ::ObterNomeArquivo() const { return AgoraParaNome() + QStringLiteral("-ped-sta.xml"); }

// ---- TConsSitNFe --------------------------------------------------------------------------

QString TConsSitNFe::GerarXML() const
{
    return AberturaComNamespace(QStringLiteral("consSitNFe"), Versao)
        + Elemento(QStringLiteral("tpAmb"), TipoAmbienteToStr(tpAmb)) + QStringLiteral("<xServ>CONSULTAR</xServ>")
        + Elemento(QStringLiteral("chNFe"), chNFe) + QStringLiteral("</consSitNFe>");
}

// Only the digits are used, so separators or a prefix in the key do not reach the file name.
QString TConsSitNFe::ObterNomeArquivo() const { return SomenteDigitos(chNFe) + QStringLiteral("-ped-sit.xml"); }

// ---- TConsReciDFe -------------------------------------------------------------------------

TConsReciDFe::TConsReciDFe(const QString& AVersao, const QString& ANameSpace, const QString& AtagGrupoMsg)
    : FVersao(AVersao), FNameSpace(ANameSpace), FtagGrupoMsg(AtagGrupoMsg)
{
}

bool TConsReciDFe::GerarXML()
{
    // Both are emptied so that a second call does not append to the first request, and so that old
    // alerts do not decide the result below.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo(QStringLiteral("consReci") + FtagGrupoMsg + QLatin1Char(' ') + FNameSpace
                   + QStringLiteral(" versao=\"") + EscaparXml(FVersao) + QLatin1Char('"'));
    Gerador.wCampo(tcStr, QStringLiteral("BP03"), QStringLiteral("tpAmb"), 1, 1, 1, TipoAmbienteToStr(tpAmb),
                   QStringLiteral("Identificação do Ambiente"));
    Gerador.wCampo(tcEsp, QStringLiteral("BP04"), QStringLiteral("nRec"), 15, 15, 1, nRec,
                   QStringLiteral("Numero do recibo"));
    Gerador.wGrupo(QStringLiteral("/consReci") + FtagGrupoMsg);
    // False means alerts were raised; the text built so far stays in Gerador.ArquivoFormatoXML
    // either way.
    return Gerador.ListaDeAlertas.isEmpty();
}

QString TConsReciDFe::ObterNomeArquivo() const { return SomenteDigitos(nRec) + QStringLiteral("-ped-rec.xml"); }

// ---- TinutNFe -----------------------------------------------------------------------------

TinutNFe::TinutNFe() : FRetInutNFe(std::make_unique<TRetInutNFe>()) {}

// Defined here, where TRetInutNFe is a complete type, as the unique_ptr needs in order to delete
// it.
TinutNFe::~TinutNFe() = default;

QString TinutNFe::GerarXML()
{
    const QString emitente = SomenteDigitos(CNPJ);
    // The issuer is written as a CPF only when cUF is 51 and exactly 11 digits remain; otherwise
    // the element is CNPJ.
    const bool cpf = cUF == 51 && emitente.size() == 11;
    // Pads with zeros on the left and does not shorten: 7 in 3 places gives "007", while 1234 in 3
    // places stays "1234".
    auto num = [](int valor, int casas) { return QString::number(valor).rightJustified(casas, QLatin1Char('0')); };

    // With cUF 35, year 2024, a 14-digit CNPJ, model 55, series 1 and numbers 10 to 12, this gives
    // ID, 35, 24, the CNPJ, 55, 001, 000000010 and 000000012: 43 characters. The three zeros
    // before a CPF fill it to the 14 places of a CNPJ, which keeps that length.
    ID = QStringLiteral("ID") + num(cUF, 2) + num(ano, 4).right(2) + (cpf ? QStringLiteral("000") : QString())
        + emitente + num(modelo, 2) + num(serie, 3) + num(nNFIni, 9) + num(nNFFin, 9);
    // Changes the member itself: 2024 is 24 after the call. A repeated call still gives the same
    // Id, since 24 is padded to "0024" and its last two digits are taken.
    if (ano > 2000)
        ano -= 2000;

    QString s = AberturaComNamespace(QStringLiteral("inutNFe"), Versao);
    s += QStringLiteral("<infInut Id=\"") + EscaparXml(ID) + QStringLiteral("\">");
    s += Elemento(QStringLiteral("tpAmb"), TipoAmbienteToStr(tpAmb));
    s += QStringLiteral("<xServ>INUTILIZAR</xServ>");
    s += Elemento(QStringLiteral("cUF"), QString::number(cUF));
    // the layout's year is always two digits ("05" for 2005)
    s += Elemento(QStringLiteral("ano"), num(ano, 2));
    s += Elemento(cpf ? QStringLiteral("CPF") : QStringLiteral("CNPJ"), emitente);
    s += Elemento(QStringLiteral("mod"), QString::number(modelo));
    // Series and numbers are written without padding here, unlike in the Id: series 1 is "1" in
    // the element and "001" in the Id.
    s += Elemento(QStringLiteral("serie"), QString::number(serie));
    s += Elemento(QStringLiteral("nNFIni"), QString::number(nNFIni));
    s += Elemento(QStringLiteral("nNFFin"), QString::number(nNFFin));
    s += Elemento(QStringLiteral("xJust"), xJust);
    s += QStringLiteral("</infInut></inutNFe>");
    return s;
}

// ID has to be filled first, by GerarXML or by reading a file. Its letters are dropped, so a
// 43-character Id gives a name of 41 digits.
QString TinutNFe::ObterNomeArquivo() const { return SomenteDigitos(ID) + QStringLiteral("-ped-inu.xml"); }

bool TinutNFe::DadosParaImpressao(TRetInutNFe& dados) const
{
    const TRetInutNFe& ret = *FRetInutNFe;
    // Nothing to print: no status and no Id on either side. `dados` is left as the caller passed
    // it.
    if (ret.cStat == 0 && ID.isEmpty() && ret.Id.isEmpty())
        return false;
    dados = ret;
    // Status 0 means no answer from the authority is held, so the environment, year, model, series
    // and range come from the request.
    if (ret.cStat == 0) {
        dados.cUF = cUF;
        dados.tpAmb = tpAmb;
        dados.ano = ano;
        dados.Modelo = modelo;
        dados.Serie = serie;
        dados.nNFIni = nNFIni;
        dados.nNFFin = nNFFin;
    }
    // Done for any status, since an answer may come without the Id or the justification that was
    // sent.
    if (dados.Id.isEmpty())
        dados.Id = ID;
    if (dados.xJust.isEmpty())
        dados.xJust = xJust;
    return true;
}

bool TinutNFe::LerXML(const QString& CaminhoArquivo)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The bytes are decoded as UTF-8, whatever encoding the file declares.
    return LerXMLFromString(QString::fromUtf8(f.readAll()));
}

bool TinutNFe::LerXMLFromString(const QString& AXML)
{
    try {
        TCrvXmlDocument doc;
        doc.LoadFromXml(AXML);
        // Stored only after the parse, so a text that makes LoadFromXml raise leaves the object as
        // it was.
        XML = AXML;
        const TCrvXmlNode* raiz = doc.Root();
        if (!raiz)
            return false;
        const TCrvXmlNode* pedido = raiz;
        // Lowercased because the wrapper is met both as procInutNFe and as ProcInutNFe. Any other
        // root is taken as the request itself. Versao is read only from the wrapper.
        if (raiz->LocalName().toLower() == QLatin1String("procinutnfe")) {
            Versao = AtributoNo(raiz, QStringLiteral("versao"));
            pedido = FilhoNo(raiz, QStringLiteral("inutNFe"));
        }
        // the request's group reads as a reply's, without a status
        TRetInutNFe grupo;
        grupo.LerGrupo(pedido);
        ID = grupo.Id;
        tpAmb = grupo.tpAmb;
        cUF = grupo.cUF;
        ano = grupo.ano;
        CNPJ = grupo.CNPJ;
        modelo = grupo.Modelo;
        serie = grupo.Serie;
        nNFIni = grupo.nNFIni;
        nNFFin = grupo.nNFFin;
        xJust = grupo.xJust;
        // `pedido` is null when the wrapper holds no inutNFe. LerGrupo copes with that and gives
        // empty fields, but this direct call on the node would not.
        if (pedido)
            LerSignature(pedido->Childrens().Find(QStringLiteral("Signature")), signature);

        TRetInutNFe& ret = *FRetInutNFe;
        // Reset first so that nothing of an earlier reply remains; XmlRetorno is set next because
        // LerXml takes its text from there.
        ret = TRetInutNFe();
        ret.XmlRetorno = AXML;
        bool lido = ret.LerXml();
        if (!lido && pedido == raiz && NoDaNFe(raiz, {"inutNFe"})) {
            // a bare request: its reply part is its own group
            ret = grupo;
            // The assignment above replaced the whole object, XmlRetorno included, so the text is
            // set again. A request has no cStat, so it stays 0 and DadosParaImpressao treats the
            // voiding as unanswered.
            ret.XmlRetorno = AXML;
            lido = true;
        }
        // Request and reply complete each other: the reply lends its Id when the request had none
        // and its environment prevails, while the request lends the justification.
        if (lido) {
            if (ID.isEmpty())
                ID = ret.Id;
            tpAmb = ret.tpAmb;
            if (ret.xJust.isEmpty())
                ret.xJust = xJust;
        }
        // True says that the text was parsed and has a root, not that a voiding was found in it.
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- TConsCad -----------------------------------------------------------------------------

QString TConsCad::GerarXML() const
{
    QString s = AberturaComNamespace(QStringLiteral("ConsCad"), Versao);
    s += QStringLiteral("<infCons><xServ>CONS-CAD</xServ>") + Elemento(QStringLiteral("UF"), UF);
    // Exactly one identification is sent, in the order IE, CNPJ, CPF: with both IE and CNPJ
    // filled, only IE goes out. With all three empty, an empty CPF element is written.
    if (!IE.isEmpty())
        s += Elemento(QStringLiteral("IE"), IE);
    else if (!CNPJ.isEmpty())
        s += Elemento(QStringLiteral("CNPJ"), CNPJ);
    else
        s += Elemento(QStringLiteral("CPF"), CPF);
    s += QStringLiteral("</infCons></ConsCad>");
    return s;
}

// ---- Replies ------------------------------------------------------------------------------

bool TRetConsStatServ::LerXml()
{
    // Each field is assigned on every successful reading, so an element missing from the reply
    // clears its field instead of keeping an older value.
    return LerRetorno(XmlRetorno, {"retConsStatServ"}, [&](const TCrvXmlNode* r) {
        versao = AtributoNo(r, QStringLiteral("versao"));
        tpAmb = AmbienteDFe(TextoNo(r, QStringLiteral("tpAmb")));
        verAplic = TextoNo(r, QStringLiteral("verAplic"));
        cStat = InteiroNo(r, QStringLiteral("cStat"));
        // Free text from the authority goes through TextoSefaz, which keeps it shorter than the
        // other fields.
        xMotivo = TextoSefaz(TextoNo(r, QStringLiteral("xMotivo")));
        cUF = InteiroNo(r, QStringLiteral("cUF"));
        dhRecbto = DataHoraNo(r, QStringLiteral("dhRecbto"));
        tMed = InteiroNo(r, QStringLiteral("tMed"));
        dhRetorno = DataHoraNo(r, QStringLiteral("dhRetorno"));
        xObs = TextoSefaz(TextoNo(r, QStringLiteral("xObs")));
    });
}

bool TretEnvDFe::LerXml()
{
    return LerRetorno(XmlRetorno, {"retEnviNFe"}, [&](const TCrvXmlNode* r) {
        versao = AtributoNo(r, QStringLiteral("versao"));
        tpAmb = AmbienteDFe(TextoNo(r, QStringLiteral("tpAmb")));
        cUF = InteiroNo(r, QStringLiteral("cUF"));
        verAplic = TextoNo(r, QStringLiteral("verAplic"));
        cStat = InteiroNo(r, QStringLiteral("cStat"));
        xMotivo = TextoSefaz(TextoNo(r, QStringLiteral("xMotivo")));
        // When the reply has no infRec, `rec` is null and the three fields below become empty, no
        // date and 0.
        const TCrvXmlNode* rec = FilhoNo(r, QStringLiteral("infRec"));
        infRec.nRec = TextoNo(rec, QStringLiteral("nRec"));
        infRec.dhRecbto = DataHoraNo(rec, QStringLiteral("dhRecbto"));
        infRec.tMed = InteiroNo(rec, QStringLiteral("tMed"));
    });
}

bool TRetConsReciDFe::LerXML()
{
    try {
        // Checked before any scan, as this reader does not pass through LerRespostaSefaz, where
        // the tree readers have the same limit.
        if (Leitor.Arquivo.size() > kMaxTextoResposta)
            return false;
        // RaizDaNFe knows only the NF-e namespace, so it is applied to that group alone. For
        // another FtagGrupoMsg the extraction by name below is the only test of the root.
        if (FtagGrupoMsg == u"NFe" && !RaizDaNFe(Leitor.Arquivo, {"retConsReciNFe"}))
            return false;
        Leitor.CarregarXml(Leitor.Arquivo);
        Leitor.Grupo = Leitor.Arquivo;
        const QString raiz = QStringLiteral("retConsReci") + FtagGrupoMsg;
        if (Leitor.rExtrai(1, raiz).isEmpty())
            return false;
        // Leitor's values are cut after being read, to keep the same limits that the tree readers
        // apply.
        auto texto = [this](const char* tag) { return TextoLimitado(Leitor.rCampo(tcStr, QLatin1String(tag)).toString()); };
        auto motivo = [this](const char* tag) { return TextoSefaz(Leitor.rCampo(tcStr, QLatin1String(tag)).toString()); };
        versao = TextoLimitado(Leitor.rAtributo(QStringLiteral("versao="), raiz));
        tpAmb = Ambiente(texto("tpAmb"));
        verAplic = texto("verAplic");
        nRec = texto("nRec");
        cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
        xMotivo = motivo("xMotivo");
        cUF = Leitor.rCampo(tcInt, QStringLiteral("cUF")).toInt();
        cMsg = Leitor.rCampo(tcInt, QStringLiteral("cMsg")).toInt();
        xMsg = motivo("xMsg");

        // Only status 104 goes on to the protocols. Any other status is still a successful
        // reading, with the header fields filled and no protocol added.
        if (cStat != 104)
            return true;
        const QString prot = QStringLiteral("prot") + FtagGrupoMsg;
        // Occurrences are counted from 1 and the first empty extraction ends the loop: with two
        // protocols, i = 1 and 2 add items and i = 3 stops.
        for (int i = 1;; ++i) {
            const QByteArray grupo = Leitor.rExtrai(1, prot, QString(), i);
            if (grupo.isEmpty())
                break;
            TProtDFeCollectionItem& p = ProtDFe.New();
            p.XMLprotDFe = QString::fromUtf8(grupo);
            // Narrows the reading to infProt, because tpAmb, verAplic, cStat and xMotivo also
            // exist in the reply's header.
            Leitor.rExtrai(2, QStringLiteral("infProt"));
            p.Id = TextoLimitado(Leitor.rAtributo(QStringLiteral("Id="), QStringLiteral("infProt")));
            p.tpAmb = Ambiente(texto("tpAmb"));
            p.verAplic = texto("verAplic");
            // The key's tag depends on the document: chNFe when FtagGrupoMsg is NFe.
            p.chDFe = TextoLimitado(Leitor.rCampo(tcStr, QStringLiteral("ch") + FtagGrupoMsg).toString());
            p.dhRecbto = Leitor.rCampo(tcDatHor, QStringLiteral("dhRecbto")).toDouble();
            p.nProt = texto("nProt");
            p.digVal = texto("digVal");
            p.cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
            p.xMotivo = motivo("xMotivo");
            p.cMsg = Leitor.rCampo(tcInt, QStringLiteral("cMsg")).toInt();
            p.xMsg = motivo("xMsg");
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TRetConsSitNFe::TRetConsSitNFe(const QString& Versao)
    : protNFe(Versao, QStringLiteral("xmlns=\"%1\"").arg(QString::fromLatin1(NAME_SPACE_NFE)), QStringLiteral("nfeProc"),
              QStringLiteral("NFe"))
{
}

bool TRetConsSitNFe::LerXml()
{
    return LerRetorno(XmlRetorno, {"retConsSitNFe"}, [&](const TCrvXmlNode* r) {
        versao = AtributoNo(r, QStringLiteral("versao"));
        verAplic = TextoNo(r, QStringLiteral("verAplic"));
        tpAmb = Ambiente(TextoNo(r, QStringLiteral("tpAmb")));
        cUF = InteiroNo(r, QStringLiteral("cUF"));
        nRec = TextoNo(r, QStringLiteral("nRec"));
        // a send answered for later processing (103) gives its receipt inside infRec
        if (nRec.isEmpty())
            nRec = TextoNo(FilhoNo(r, QStringLiteral("infRec")), QStringLiteral("nRec"));
        cStat = InteiroNo(r, QStringLiteral("cStat"));
        xMotivo = TextoSefaz(TextoNo(r, QStringLiteral("xMotivo")));
        dhRecbto = DataHoraNo(r, QStringLiteral("dhRecbto"));
        chNfe = TextoNo(r, QStringLiteral("chNFe"));

        // a denial carries its protocol too
        const TCrvXmlNode* prot = FilhoNo(r, QStringLiteral("protNFe"));
        // This tests the status of the whole reply, read above; the protocol's own goes to
        // protNFe.cStat. With any status outside the list, such as 103, a protNFe element is not
        // read even if present.
        if (prot && (cStat == 100 || cStat == 101 || cStat == 104 || cStat == 150 || cStat == 151 || cStat == 155 ||
                     StatusDenegado(cStat))) {
            // The element's text is kept beside the parsed fields.
            XMLprotNFe = prot->OuterXml();
            const TCrvXmlNode* inf = FilhoNo(prot, QStringLiteral("infProt"));
            protNFe.tpAmb = AmbienteDFe(TextoNo(inf, QStringLiteral("tpAmb")));
            protNFe.verAplic = TextoNo(inf, QStringLiteral("verAplic"));
            protNFe.chDFe = TextoNo(inf, QStringLiteral("chNFe"));
            protNFe.dhRecbto = DataHoraNo(inf, QStringLiteral("dhRecbto"));
            protNFe.nProt = TextoNo(inf, QStringLiteral("nProt"));
            protNFe.digVal = TextoNo(inf, QStringLiteral("digVal"));
            protNFe.cStat = InteiroNo(inf, QStringLiteral("cStat"));
            protNFe.xMotivo = TextoSefaz(TextoNo(inf, QStringLiteral("xMotivo")));
            protNFe.cMsg = InteiroNo(inf, QStringLiteral("cMsg"));
            protNFe.xMsg = TextoSefaz(TextoNo(inf, QStringLiteral("xMsg")));
        }

        // Set to 0 before the test, so a reply without a cancellation does not show the status of
        // an earlier one.
        retCancNFe.cStat = 0;
        const TCrvXmlNode* canc = FilhoNo(r, QStringLiteral("infCanc"));
        // A narrower list than the protocol's: only 101, 151 and 155 lead to the cancellation
        // group.
        if (canc && (cStat == 101 || cStat == 151 || cStat == 155)) {
            retCancNFe.tpAmb = Ambiente(TextoNo(canc, QStringLiteral("tpAmb")));
            retCancNFe.verAplic = TextoNo(canc, QStringLiteral("verAplic"));
            retCancNFe.cStat = InteiroNo(canc, QStringLiteral("cStat"));
            retCancNFe.xMotivo = TextoSefaz(TextoNo(canc, QStringLiteral("xMotivo")));
            retCancNFe.cUF = InteiroNo(canc, QStringLiteral("cUF"));
            retCancNFe.chNFE = TextoNo(canc, QStringLiteral("chNFe"));
            retCancNFe.dhRecbto = DataHoraNo(canc, QStringLiteral("dhRecbto"));
            retCancNFe.nProt = TextoNo(canc, QStringLiteral("nProt"));
        }

        // whatever the status, every event that came with the reply
        procEventoNFe.Clear();
        // Only direct children of the root in the NF-e namespace count, so a procEventoNFe nested
        // deeper or from another namespace is not taken.
        for (const TCrvXmlNode* p : FilhosDaNFe(r, "procEventoNFe")) {
            TRetEventoNFe& e = procEventoNFe.New().RetEventoNFe;
            // a document of its own, whatever prefix the reply wrote it with
            e.XML = XmlNaNFe(p, true);
            e.XmlRetorno = QString::fromUtf8(e.XML);
            // Reads from the reply's tree, which LerRetorno keeps alive until this lambda ends;
            // the text just written is not parsed again.
            e.LerNo(p);
        }
    });
}

bool TRetInutNFe::LerXml()
{
    // SEFAZ's reply, or a voiding kept before: the procInutNFe holding it
    return LerRetorno(XmlRetorno, {"retInutNFe", "procInutNFe", "ProcInutNFe"}, [&](const TCrvXmlNode* r) {
        const TCrvXmlNode* ret = NoDaNFe(r, {"retInutNFe"}) ? r : FilhoNo(r, QStringLiteral("retInutNFe"));
        // FilhoNo matches a local name in any namespace, so the namespace is checked here, and a
        // missing child fails the same test. LerRetorno catches the exception and returns false.
        if (!NoDaNFe(ret, {"retInutNFe"}))
            throw ECrvException(QStringLiteral("retInutNFe ausente"));
        LerGrupo(ret);
        // Comes after LerGrupo, which sets versao from retInutNFe; for a kept voiding the version
        // of the outer procInutNFe replaces it.
        versao = AtributoNo(r, QStringLiteral("versao"));
    });
}

// Serves both the request and the reply, since both keep their data in an infInut with the same
// tags. On a request, cStat, nProt and the other reply-only fields become 0 or empty. A null
// `raiz` is accepted and clears every field read here; XmlRetorno is not touched.
void TRetInutNFe::LerGrupo(const TCrvXmlNode* raiz)
{
    versao = AtributoNo(raiz, QStringLiteral("versao"));
    const TCrvXmlNode* inf = FilhoNo(raiz, QStringLiteral("infInut"));
    Id = AtributoNo(inf, QStringLiteral("Id"));
    tpAmb = Ambiente(TextoNo(inf, QStringLiteral("tpAmb")));
    verAplic = TextoNo(inf, QStringLiteral("verAplic"));
    cStat = InteiroNo(inf, QStringLiteral("cStat"));
    xMotivo = TextoSefaz(TextoNo(inf, QStringLiteral("xMotivo")));
    cUF = InteiroNo(inf, QStringLiteral("cUF"));
    // Holds the year as the message writes it: "24" is read as 24, the form GerarXML leaves in the
    // request.
    ano = InteiroNo(inf, QStringLiteral("ano"));
    // A CPF is stored in this same field; TinutNFe::GerarXML later tells the two apart by cUF and
    // the number of digits.
    CNPJ = CNPJCPFNo(inf);
    Modelo = InteiroNo(inf, QStringLiteral("mod"));
    Serie = InteiroNo(inf, QStringLiteral("serie"));
    nNFIni = InteiroNo(inf, QStringLiteral("nNFIni"));
    nNFFin = InteiroNo(inf, QStringLiteral("nNFFin"));
    dhRecbto = DataHoraNo(inf, QStringLiteral("dhRecbto"));
    nProt = TextoNo(inf, QStringLiteral("nProt"));
    xJust = TextoNo(inf, QStringLiteral("xJust"));
}

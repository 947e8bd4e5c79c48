/*
 * Turns the NFe model into the XML text of the document, gathered in Gerador together with its
 * alerts. GerarXml derives the version, number formats and access key first, because the group
 * writers depend on them, then writes the groups in document order and closes with the supplement,
 * the signature and, if there is one, the protocol. A bad value raises an alert and writing goes
 * on, so text can exist even when the result is false. RefazerFimDaNFe rewrites just the
 * supplement and signature of text that GerarXml left, using the alert count it recorded.
 */
#include "pcnNFeW.h"

#include <cmath>

#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "CrvDFeUtil.h"
#include "pcnAuxiliar.h"

namespace {
const QString kNsNFe = QString::fromLatin1(NAME_SPACE_NFE);
}

TNFeW::TNFeW(TNFe* AOwner)
    : NFe(AOwner)
{
    Gerador.IgnorarTagNivel = QStringLiteral("|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|");
    Gerador.Opcoes.QuebraLinha = QStringLiteral("|");
}

void GerarObservacaoCampo(TGerador& G, const QString& tag, const QString& xCampo, const QString& xTexto,
                          const QString& idGrupo, const QString& idCampo, const QString& idTexto)
{
    // The field name goes in as an attribute of the group, so its length is checked by hand below
    // instead of by wCampo. The check measures the trimmed name, 20 characters passing and 21
    // raising an alert, while the attribute carries the name untrimmed.
    G.wGrupo(tag + QStringLiteral(" xCampo=\"") + EscaparAtributoXML(xCampo) + QLatin1Char('"'), idGrupo);
    const int tamanho = xCampo.trimmed().size();
    if (tamanho > 20)
        G.wAlerta(idCampo, QStringLiteral("xCampo"), QStringLiteral("Identificação do Campo"),
                  QStringLiteral("Tamanho maior que o máximo permitido"));
    else if (tamanho == 0)
        G.wAlerta(idCampo, QStringLiteral("xCampo"), QStringLiteral("Identificação do Campo"),
                  QStringLiteral("Nenhum valor informado"));
    G.wCampo(tcStr, idTexto, QStringLiteral("xTexto"), 1, 60, 1, xTexto, QStringLiteral("Conteúdo do Campo"));
    G.wGrupo(QLatin1Char('/') + tag);
}

QString TNFeW::MsgMaximo(int maximo)
{
    return QStringLiteral("Número de ocorrências maior que o máximo permitido - Máximo %1").arg(maximo);
}

void TNFeW::AlertaMaximo(int quantidade, int maximo, const QString& ID, const QString& TAG,
                         const QString& Descricao)
{
    // Reaching the maximum is still accepted: with a maximum of 10, the 11th occurrence raises the
    // alert. Nothing is cut from the list here.
    if (quantidade > maximo)
        Gerador.wAlerta(ID, TAG, Descricao, MsgMaximo(maximo));
}

QString TNFeW::DataHoraComFuso(const TDataHoraFuso& dataHora) const
{
    // The offset comes from the state in Ide.cUF, so that field must be filled before dates are
    // written. The leading :: is needed because the member of the same name hides the free
    // function.
    return ::DataHoraComFuso(dataHora, CodigoUFToUF(NFe->Ide.cUF));
}

namespace {
// Tells whether a forcing option applies in the given environment; an option value not listed
// counts as not forced.
bool forcaPorAmbiente(TForcarGeracaoTag opcao, TpcnTipoAmbiente amb)
{
    switch (opcao) {
    case fgtSomenteProducao: return amb == taProducao;
    case fgtSomenteHomologacao: return amb == taHomologacao;
    case fgtSempre: return true;
    default: return false;
    }
}
} // namespace

bool TNFeW::ForcarTag938() const { return forcaPorAmbiente(Opcoes.ForcarGerarTagRejeicao938, NFe->Ide.tpAmb); }

bool TNFeW::ForcarTag906() const
{
    return NFe->Ide.indFinal == cfConsumidorFinal
           && forcaPorAmbiente(Opcoes.ForcarGerarTagRejeicao906, NFe->Ide.tpAmb);
}

// Picks the ending of the ICMS group name for a tax code. Several codes can share a group, as 40,
// 41 and 50 do. An unlisted code leaves sufixo untouched, so the caller must give it a starting
// value.
void TNFeW::SufixoGrupoICMS(TpcnCSTIcms cst, int versao, QString& sufixo)
{
    switch (cst) {
    case cst00: sufixo = QStringLiteral("00"); break;
    case cst10: sufixo = QStringLiteral("10"); break;
    case cst20: sufixo = QStringLiteral("20"); break;
    case cst30: sufixo = QStringLiteral("30"); break;
    case cst40: case cst41: case cst50: sufixo = QStringLiteral("40"); break;
    case cst51: sufixo = QStringLiteral("51"); break;
    case cst60: sufixo = QStringLiteral("60"); break;
    case cst70: sufixo = QStringLiteral("70"); break;
    case cst80: sufixo = QStringLiteral("80"); break;
    case cst81: sufixo = QStringLiteral("81"); break;
    case cst90: sufixo = QStringLiteral("90"); break;
    case cstPart10: case cstPart90: sufixo = QStringLiteral("Part"); break;
    case cstRep41: sufixo = QStringLiteral("ST"); break;
    // versao is in hundredths: 400 selects ST, while 310 still selects 60.
    case cstRep60: sufixo = versao >= 400 ? QStringLiteral("ST") : QStringLiteral("60"); break;
    case cst02: sufixo = QStringLiteral("02"); break;
    case cst15: sufixo = QStringLiteral("15"); break;
    case cst53: sufixo = QStringLiteral("53"); break;
    case cst61: sufixo = QStringLiteral("61"); break;
    default: break;
    }
}

// Corrects an address in place. Any country code other than 1058 gets the foreign placeholders,
// even with NormatizarMunicipios off, so a domestic address must arrive with 1058.
void TNFeW::AjustarMunicipioUF(int& cMun, QString& xMun, QString& UF, int cPais)
{
    if (cPais != 1058) {
        cMun = 9999999;
        xMun = QStringLiteral("EXTERIOR");
        UF = QStringLiteral("EX");
    }
    if (!Opcoes.NormatizarMunicipios)
        return;
    // Fills whichever of code and name is missing from the other; when both are present nothing
    // changes. A foreign address carries both placeholders by now and so skips both lookups. The
    // lookup by code also replaces UF with the state it reports.
    if (cMun == 0 && xMun != QLatin1String("EXTERIOR")) {
        cMun = ObterCodigoMunicipio(xMun, UF, Opcoes.PathArquivoMunicipios);
    } else if (xMun.isEmpty() && cMun != 9999999) {
        QString uf;
        xMun = ObterNomeMunicipio(cMun, uf, Opcoes.PathArquivoMunicipios, false);
        UF = uf;
    }
}

QString TNFeW::ObterNomeArquivo() const
{
    // Keeping only the digits drops the NFe prefix of the ID. If the key could not be built, the
    // name is just -nfe.xml.
    return SomenteDigitos(NFe->infNFe.ID) + QStringLiteral("-nfe.xml");
}

bool TNFeW::GerarXml()
{
    Gerador.Reiniciar();
    // Stays at -1 until the body is complete, so RefazerFimDaNFe refuses to work on text whose
    // generation was interrupted.
    FAlertasAntesDoFim = -1;

    // Held in hundredths so version tests compare integers: 3.10 becomes 310. Rounding keeps a
    // product that lands just under the whole number from being truncated to 309.
    FVersaoNum = static_cast<int>(std::lround(NFe->infNFe.Versao * 100));
    FVersao = QString::number(FVersaoNum / 100) + QLatin1Char('.')
              + QString::number(FVersaoNum % 100).rightJustified(2, QLatin1Char('0'));
    const QString atribVersao = QStringLiteral("versao=\"%1\"").arg(FVersao);
    FUsar_tcDe4 = FVersaoNum >= 310;
    // Version 200 uses tcDe2 and tcDe10, version 310 uses tcDe4 and tcDe10, and anything below 200
    // uses tcDe2 and tcDe4.
    FormatoValor4ou2 = FVersaoNum >= 310 ? tcDe4 : tcDe2;
    FormatoValor10ou4 = FVersaoNum >= 200 ? tcDe10 : tcDe4;

    // When Avulsa has a CNPJ, that one enters the access key in place of the issuer's.
    const QString emitente = NFe->Avulsa.CNPJ.isEmpty() ? NFe->Emit.CNPJCPF : NFe->Avulsa.CNPJ;
    try {
        FChaveNFe = GerarChaveAcesso(NFe->Ide.cUF, NFe->Ide.dEmi, emitente, NFe->Ide.serie, NFe->Ide.nNF,
                                     TipoEmissaoToStr(NFe->Ide.tpEmis).toInt(), NFe->Ide.cNF, NFe->Ide.modelo, -1);
        // Read back from the finished key before any group is written, so the model and the key
        // agree.
        NFe->Ide.cDV = ExtrairDigitoChaveAcesso(FChaveNFe);
        NFe->Ide.cNF = ExtrairCodigoChaveAcesso(FChaveNFe);
    } catch (const ECrvException& e) {
        // a part that does not fit the key (a 10-digit number...) is an alert like any bad value
        FChaveNFe.clear();
        Gerador.wAlerta(QStringLiteral("A03"), QStringLiteral("Id"), QStringLiteral("Chave de acesso"), e.Message());
    }
    // Replaces whatever ID the model held. After a failed key it is the bare NFe prefix, and
    // generation continues.
    NFe->infNFe.ID = QStringLiteral("NFe") + FChaveNFe;

    Gerador.LayoutArquivoTXT.clear();
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ArquivoFormatoXML.reserve(4096 + NFe->Det.Count() * 1024);
    Gerador.ArquivoFormatoTXT.clear();

    const bool comProtocolo = !NFe->procNFe.nProt.isEmpty();
    if (comProtocolo)
        Gerador.wGrupo(QStringLiteral("nfeProc %1 xmlns=\"%2\"").arg(atribVersao, kNsNFe));
    Gerador.wGrupo(QStringLiteral("NFe xmlns=\"%1\"").arg(kNsNFe));
    Gerador.wGrupo(QStringLiteral("infNFe %1 Id=\"%2\"").arg(atribVersao, EscaparAtributoXML(NFe->infNFe.ID)));

    GerarIde();
    GerarEmit();
    if (!NFe->Avulsa.CNPJ.trimmed().isEmpty())
        GerarAvulsa();
    // Models other than 65 get the recipient group even when it is empty; model 65 needs an
    // identification or a foreign address.
    if (!NFe->Dest.CNPJCPF.isEmpty() || !NFe->Dest.idEstrangeiro.isEmpty()
        || NFe->Dest.EnderDest.UF == QLatin1String("EX") || NFe->Ide.modelo != 65)
        GerarDest();
    if (!NFe->Retirada.xLgr.trimmed().isEmpty())
        GerarRetirada();
    if (!NFe->Entrega.xLgr.trimmed().isEmpty())
        GerarEntrega();
    GerarautXML();
    GerarDet();
    GerarTotal();
    GerarTransp();
    {
        const TFat& fat = NFe->Cobr.Fat;
        if (!fat.nFat.trimmed().isEmpty() || fat.vOrig > Currency() || fat.vDesc > Currency()
            || fat.vLiq > Currency() || NFe->Cobr.Dup.Count() > 0)
            GerarCobr();
    }
    // From 4.00 on the payment group is written for any model; at 3.10 it is written for model 65
    // but not for 55.
    if (FVersaoNum >= 400 || (FVersaoNum >= 300 && NFe->Ide.modelo != 55))
        GerarPag();
    if (FVersaoNum >= 400
        && (!NFe->infIntermed.CNPJ.trimmed().isEmpty() || !NFe->infIntermed.idCadIntTran.trimmed().isEmpty()))
        GerarinfIntermed();
    {
        const TInfAdic& ia = NFe->InfAdic;
        if (!ia.infAdFisco.trimmed().isEmpty() || !ia.infCpl.trimmed().isEmpty() || ia.obsCont.Count() > 0
            || ia.obsFisco.Count() > 0 || ia.procRef.Count() > 0)
            GerarInfAdic();
    }
    GerarExporta();
    GerarCompra();
    GerarCana();
    if (FVersaoNum >= 400 && !NFe->infRespTec.CNPJ.isEmpty())
        GerarinfRespTec();
    GerarAgropecuario();
    Gerador.wGrupo(QStringLiteral("/infNFe"));

    // Separates the alerts of the body from those of the ending, which RefazerFimDaNFe discards
    // and raises anew.
    FAlertasAntesDoFim = Gerador.ListaDeAlertas.size();
    GerarFimDaNFe();
    Gerador.wGrupo(QStringLiteral("/NFe"));

    if (comProtocolo) {
        const TProcNFe& p = NFe->procNFe;
        const QDateTime recbto = DeTDateTime(p.dhRecbto);
        QString dh;
        if (recbto.isValid())
            dh = FVersaoNum >= 310 ? DataHoraComFuso(p.dhRecbto)
                                   : recbto.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
        // Assembled as raw text for wTexto, so the free-text fields have to be escaped here one by
        // one. An invalid receipt date leaves dhRecbto present but empty.
        QString t = QStringLiteral("<protNFe %1><infProt>").arg(atribVersao);
        t += QStringLiteral("<tpAmb>") + TipoAmbienteToStr(p.tpAmb) + QStringLiteral("</tpAmb>");
        t += QStringLiteral("<verAplic>") + EscaparXml(p.verAplic) + QStringLiteral("</verAplic>");
        t += QStringLiteral("<chNFe>") + EscaparXml(p.chNFe) + QStringLiteral("</chNFe>");
        t += QStringLiteral("<dhRecbto>") + dh + QStringLiteral("</dhRecbto>");
        t += QStringLiteral("<nProt>") + EscaparXml(p.nProt) + QStringLiteral("</nProt>");
        t += QStringLiteral("<digVal>") + EscaparXml(p.digVal) + QStringLiteral("</digVal>");
        t += QStringLiteral("<cStat>") + QString::number(p.cStat) + QStringLiteral("</cStat>");
        t += QStringLiteral("<xMotivo>") + EscaparXml(p.xMotivo) + QStringLiteral("</xMotivo>");
        // Either one being filled writes both, so cMsg can appear as 0 beside a text.
        if (p.cMsg > 0 || !p.xMsg.isEmpty()) {
            t += QStringLiteral("<cMsg>") + QString::number(p.cMsg) + QStringLiteral("</cMsg>");
            t += QStringLiteral("<xMsg>") + EscaparXml(p.xMsg) + QStringLiteral("</xMsg>");
        }
        t += QStringLiteral("</infProt></protNFe>");
        Gerador.wTexto(t);
        Gerador.wGrupo(QStringLiteral("/nfeProc"));
    }

    Gerador.gtAjustarRegistros(NFe->infNFe.ID);
    return Gerador.ListaDeAlertas.isEmpty();
}

// What follows the signed part inside NFe: the NFC-e's supplement and the signature.
void TNFeW::GerarFimDaNFe()
{
    // An empty qrCode leaves out the whole supplement, urlChave included.
    const QString& qrCode = NFe->infNFeSupl.qrCode;
    if (!qrCode.isEmpty()) {
        Gerador.wGrupo(QStringLiteral("infNFeSupl"));
        const QString descQr = QStringLiteral("Texto com o QR-Code impresso no DANFE NFC-e.");
        QString texto;
        if (qrCode.contains(QLatin1String("?p="))) {
            texto = EscaparXml(qrCode);
        } else if (qrCode.contains(QLatin1String("]]>"))) {
            // the text cannot live inside a CDATA section: refused, written escaped
            Gerador.wAlerta(QStringLiteral("ZX02"), QStringLiteral("qrCode"), descQr,
                            QStringLiteral("Conteúdo inválido"));
            texto = EscaparXml(qrCode);
        } else {
            texto = QStringLiteral("<![CDATA[") + qrCode + QStringLiteral("]]>");
        }
        // texto is already escaped or wrapped in CDATA at this point; escaping it again would
        // corrupt it.
        Gerador.wCampo(tcStr, QStringLiteral("ZX02"), QStringLiteral("qrCode"), 100, 600, 1, texto, descQr, false);
        if (FVersaoNum >= 400)
            Gerador.wCampo(tcStr, QStringLiteral("ZX03"), QStringLiteral("urlChave"), 21, 85, 1,
                           EscaparXml(NFe->infNFeSupl.urlChave),
                           QStringLiteral("URL de consulta por chave de acesso a ser impressa no DANFE NFC-e"), false);
        Gerador.wGrupo(QStringLiteral("/infNFeSupl"));
    }

    const TSignature& sig = NFe->signature;
    // These two are not opposites: with only some of the three parts filled both are false, and
    // neither conditional option writes a signature.
    const bool temTudo = !sig.DigestValue.isEmpty() && !sig.SignatureValue.isEmpty() && !sig.X509Certificate.isEmpty();
    const bool semNada = sig.DigestValue.isEmpty() && sig.SignatureValue.isEmpty() && sig.X509Certificate.isEmpty();
    bool assinar = false;
    switch (Opcoes.GerarTagAssinatura) {
    case taSempre: assinar = true; break;
    case taNunca: assinar = false; break;
    case taSomenteSeAssinada: assinar = temTudo; break;
    case taSomenteParaNaoAssinada: assinar = semNada; break;
    }
    if (assinar) {
        // Must match the Id attribute of infNFe, since this reference is what ties the signature
        // to the signed element.
        NFe->signature.URI = QStringLiteral("#NFe") + SomenteDigitos(NFe->infNFe.ID);
        NFe->signature.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
        NFe->signature.GerarXML();
        Gerador.wTexto(NFe->signature.Gerador.ArquivoFormatoXML);
    }
}

// Returns false with text and alerts untouched when the shortcut does not apply, and the caller
// then needs GerarXml. Changes made to the body of the model since the last GerarXml are not
// picked up.
bool TNFeW::RefazerFimDaNFe()
{
    // the text GerarXml left (and its alerts), of a document before its protocol, unindented: the
    // bytes between the end of infNFe and the end of NFe are the only ones written again
    const QByteArray anterior = Gerador.ArquivoFormatoXML;
    if (FAlertasAntesDoFim < 0 || Gerador.Opcoes.IdentarXML || !NFe->procNFe.nProt.isEmpty() || !Gerador.Prefixo.isEmpty())
        return false;
    const qsizetype fimInf = anterior.lastIndexOf("</infNFe>");
    const qsizetype fimNFe = anterior.lastIndexOf("</NFe>");
    // A missing end of NFe gives -1, which is below fimInf and so is caught by the same
    // comparison.
    if (fimInf < 0 || fimNFe < fimInf || anterior.indexOf("<nfeProc") >= 0)
        return false;
    const QStringList doCorpo = Gerador.ListaDeAlertas.mid(0, FAlertasAntesDoFim);
    Gerador.Reiniciar();
    // inside NFe, as in the whole document: the same level for the groups and their alerts
    Gerador.wGrupo(QStringLiteral("NFe xmlns=\"%1\"").arg(kNsNFe));
    // Restored after the scratch NFe group is opened, so new alerts from the ending are appended
    // to those of the body.
    Gerador.ListaDeAlertas = doCorpo;
    // Marks where the scratch opening tag ends, keeping it out of the spliced text.
    const qsizetype inicio = Gerador.ArquivoFormatoXML.size();
    GerarFimDaNFe();
    const QByteArray fim = Gerador.ArquivoFormatoXML.mid(inicio);
    // sizeof counts the terminating zero, hence the minus 1: 10 becomes the 9 characters of the
    // closing tag. The earlier supplement and signature between the two positions are dropped.
    Gerador.ArquivoFormatoXML = anterior.left(fimInf + qsizetype(sizeof("</infNFe>") - 1)) + fim + anterior.mid(fimNFe);
    // True means the text was replaced, not that it is free of alerts; ListaDeAlertas tells that.
    return true;
}

/*
 * Turns a batch of NF-e events into the envEvento XML text and supplies the descriptions and file
 * names that go with them. GerarXml walks the Evento list, gives each event its id, has infEvento
 * and detEvento build the element tree under that event, and leaves the serialized text in
 * XmlEnvio. Elements are created through the base generator's shared document and options, and
 * problems with the data are collected in ListaDeAlertas while the building goes on. The small
 * TInfEvento getters derive the issuing body, the type code and the description from the event's
 * own fields, so the key and the type have to be set before generation. Elements are appended in
 * the order the layout prescribes, which makes the order of the add calls part of the format.
 */
#include "messages/pcnEventoNFe.h"

#include "CrvDFeUtil.h"
#include "CrvTimeZone.h"
#include "CrvValidador.h"

namespace {

using T = TCrvTipoConteudo;

// Decodes the literal as UTF-8, which the accented texts below depend on; the source has to be
// compiled with UTF-8 literals.
QString S(const char* s) { return QString::fromUtf8(s); }

// Picks out the statements made by the recipient. The key carries the issuer's data, so its series
// says nothing about who signs one of these events, and infEvento uses this test to leave their
// document number uncut.
bool manifestacao(TpcnTpEvento t)
{
    return t == teManifDestConfirmacao || t == teManifDestCiencia || t == teManifDestDesconhecimento
           || t == teManifDestOperNaoRealizada;
}

// The state whose zone dates an event: 90 and 91 (national bodies) count as DF.
QString ufDoOrgao(int codigo)
{
    if (codigo == 90 || codigo == 91)
        return QStringLiteral("DF");
    return CodigoUFToUF(codigo);
}

} // namespace

QString CondicaoDeUsoCCe()
{
    // The adjacent literals join into one line of text; the blank that ends each piece keeps the
    // words apart and must survive any rewrapping.
    return QStringLiteral(
        "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de "
        "1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o "
        "erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de "
        "calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de "
        "dados cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.");
}

// An empty value selects the standard condition text instead of clearing the field, so a
// correction letter set up through this setter cannot end up with an empty xCondUso.
void TDetEvento::SetxCondUso(const QString& valor) { m_xCondUso = valor.isEmpty() ? CondicaoDeUsoCCe() : valor; }

// A code set explicitly wins, which is how an event is addressed to a national body such as 91.
// Otherwise the code comes from the first two digits of the key: a key starting with 3524 gives
// 35. The result is 0 when neither source yields a code.
int TInfEvento::cOrgao() const
{
    if (m_cOrgao != 0)
        return m_cOrgao;
    bool ok = false;
    const int v = chNFe.left(2).toInt(&ok);
    // toInt also accepts signs and spaces, so "-1" or " 5" would convert; the digit tests reject
    // them. The size test stands before the indexing so that a short key is never read past its
    // end.
    return ok && chNFe.size() >= 2 && chNFe[0].isDigit() && chNFe[1].isDigit() ? v : 0;
}

// A type that TpEventoToStr refuses with an exception becomes empty text. Generation then carries
// on: the id comes out six characters short and raises an alert, and the tpEvento element receives
// 0.
QString TInfEvento::TipoEvento() const
{
    try {
        return TpEventoToStr(tpEvento);
    } catch (const std::exception&) {
        return QString();
    }
}

// This text is written into the descEvento element, so changing a string here changes the XML that
// is sent, not just a label. Types that share a meaning share a text, and an unlisted type gives
// an empty string.
QString TInfEvento::DescEvento() const
{
    switch (tpEvento) {
    case teCCe: return S("Carta de Correcao");
    case teCancelamento: return S("Cancelamento");
    case teManifDestConfirmacao: return S("Confirmacao da Operacao");
    case teManifDestCiencia: return S("Ciencia da Operacao");
    case teManifDestDesconhecimento: return S("Desconhecimento da Operacao");
    case teManifDestOperNaoRealizada: return S("Operacao nao Realizada");
    case teEncerramento: return S("Encerramento");
    case teEPEC:
    case teEPECNFe: return S("EPEC");
    case teInclusaoCondutor: return S("Inclusao Condutor");
    case teMultiModal: return S("Registro Multimodal");
    case teRegistroPassagem: return S("Registro de Passagem");
    case teRegistroPassagemBRId: return S("Registro de Passagem BRId");
    case teRegistroPassagemNFe: return S("Registro de Passagem NF-e");
    case teRegistroCTe: return S("CT-e Autorizado para NF-e");
    case teRegistroPassagemNFeCancelado: return S("Registro de Passagem para NF-e Cancelado");
    case teRegistroPassagemNFeRFID: return S("Registro de Passagem para NF-e RFID");
    case teCTeCancelado: return S("CT-e Cancelado");
    case teMDFeCancelado:
    case teMDFeCancelado2: return S("MDF-e Cancelado");
    case teVistoriaSuframa: return S("Vistoria SUFRAMA");
    case tePedProrrog1:
    case tePedProrrog2: return S("Pedido de Prorrogacao");
    case teCanPedProrrog1:
    case teCanPedProrrog2: return S("Cancelamento de Pedido de Prorrogacao");
    case teEventoFiscoPP1:
    case teEventoFiscoPP2:
    case teEventoFiscoCPP1:
    case teEventoFiscoCPP2: return S("Evento Fisco");
    case teConfInternalizacao: return S("Confirmacao de Internalizacao da Mercadoria na SUFRAMA");
    case teCTeAutorizado: return S("CT-e Autorizado");
    case teMDFeAutorizado:
    case teMDFeAutorizado2: return S("MDF-e Autorizado");
    case teCancSubst: return S("Cancelamento por substituicao");
    case teComprEntrega: return S("Comprovante de Entrega do CT-e");
    case teComprEntregaNFe: return S("Comprovante de Entrega da NF-e");
    case teCancComprEntregaNFe: return S("Cancelamento Comprovante de Entrega da NF-e");
    case teAtorInteressadoNFe: return S("Ator interessado na NF-e");
    case teInsucessoEntregaNFe: return S("Insucesso na Entrega da NF-e");
    case teCancInsucessoEntregaNFe: return S("Cancelamento Insucesso na Entrega da NF-e");
    case teConcFinanceira: return S("ECONF");
    case teCancConcFinanceira: return S("Cancelamento Conciliação Financeira");
    default: return QString();
    }
}

// Gives the display text for the type passed in, not for this event's own tpEvento. Types without
// a text of their own here borrow the one from DescEvento: teCTeCancelado yields "CT-e Cancelado".
// A type unknown to both yields "Não Definido".
QString TInfEvento::DescricaoTipoEvento(TpcnTpEvento TipoEvento)
{
    switch (TipoEvento) {
    case teCCe: return S("CARTA DE CORREÇÃO ELETRÔNICA");
    case teCancelamento: return S("CANCELAMENTO DE NF-e");
    case teManifDestConfirmacao: return S("CONFIRMAÇÃO DA OPERAÇÃO");
    case teManifDestCiencia: return S("CIÊNCIA DA OPERAÇÃO");
    case teManifDestDesconhecimento: return S("DESCONHECIMENTO DA OPERAÇÃO");
    case teManifDestOperNaoRealizada: return S("OPERAÇÃO NÃO REALIZADA");
    case teEncerramento: return S("ENCERRAMENTO");
    case teEPEC:
    case teEPECNFe: return S("EPEC");
    case teInclusaoCondutor: return S("INCLUSAO CONDUTOR");
    case teMultiModal: return S("REGISTRO MULTIMODAL");
    case teRegistroPassagem: return S("REGISTRO DE PASSAGEM");
    case teRegistroPassagemBRId: return S("REGISTRO DE PASSAGEM BRId");
    case teRegistroPassagemNFe: return S("REGISTRO DE PASSAGEM NF-e");
    default: {
        // DescEvento reads the type from its object, so a temporary event carries the argument to
        // it.
        TInfEvento e;
        e.tpEvento = TipoEvento;
        const QString d = e.DescEvento();
        return d.isEmpty() ? S("Não Definido") : d;
    }
    }
}

// ---- writer

TEventoNFe::TEventoNFe() = default;

// AddNode may return null when a field produces no element; nothing is appended then and the
// following elements keep their order. The parent must not be null.
void TEventoNFe::add(TCrvXmlNode* pai, TCrvTipoConteudo tipo, const QString& id, const QString& tag, int min, int max,
                     int occ, const QVariant& valor, const QString& desc)
{
    if (TCrvXmlNode* n = AddNode(tipo, id, tag, min, max, occ, valor, desc))
        pai->AppendChild(n);
}

QString TEventoNFe::dataHora(const TDataHoraFuso& valor, const QString& uf) const
{
    return DataHoraComFuso(valor, uf);
}

// CNPJ (14 digits) or CPF element of a document, checked.
void TEventoNFe::documento(TCrvXmlNode* pai, const QString& idCNPJ, const QString& idCPF, const QString& doc)
{
    // The length alone decides: 14 characters make a CNPJ, any other length, an empty text
    // included, goes out as a CPF. Callers therefore strip punctuation first. A number that fails
    // its check raises an alert, yet the element is still added.
    if (doc.size() == 14) {
        add(pai, T::tcStr, idCNPJ, S("CNPJ"), 14, 14, 1, doc, S("CNPJ(MF)"));
        if (!ValidarCNPJ(doc))
            wAlerta(idCNPJ, S("CNPJ"), S("CNPJ(MF)"), S("Conteúdo inválido"));
    } else {
        add(pai, T::tcStr, idCPF, S("CPF"), 11, 11, 1, doc, S("CPF"));
        if (!ValidarCPF(doc))
            wAlerta(idCPF, S("CPF"), S("CPF"), S("Conteúdo inválido"));
    }
}

// Builds the whole batch and returns true even when alerts were raised, so the outcome has to be
// read from ListaDeAlertas. It also writes the computed id back into each event of the list.
// XmlEnvio is assigned only at the end; an exception on the way leaves its former text in place.
bool TEventoNFe::GerarXml()
{
    // Both are emptied first so that a second call on the same object does not add to the alerts
    // and elements of the previous one.
    ListaDeAlertas.clear();
    Document()->Clear();
    TCrvXmlNode* raiz = Document()->CreateElement(S("envEvento"), NAME_SPACE_NFE_EVENTO);
    raiz->SetAttribute(S("versao"), Versao);
    Document()->SetRoot(raiz);
    // A batch number may have 15 digits, far beyond 32 bits, hence the explicit 64-bit variant.
    add(raiz, T::tcInt64, S("#1"), S("idLote"), 1, 15, 1, QVariant::fromValue<qlonglong>(idLote), S("Numero do Lote"));

    std::vector<TCrvXmlNode*> eventos;
    for (int i = 0; i < Evento.Count(); ++i) {
        TInfEventoCollectionItem& item = Evento[i];
        TInfEvento& ev = item.InfEvento;
        // The id has to be ready before infEvento runs, as that method copies it into the Id
        // attribute. Its parts are "ID" (2), the type code (6), the key's digits (44) and the
        // sequence padded to two digits, 3 becoming "03": 2 + 6 + 44 + 2 = 54 characters.
        ev.id = S("ID") + ev.TipoEvento() + SomenteDigitos(ev.chNFe)
                + QStringLiteral("%1").arg(ev.nSeqEvento, 2, 10, QLatin1Char('0'));
        // A shorter id means that the type code or part of the key is absent. It is reported, and
        // the event stays in the batch.
        if (ev.id.size() < 54)
            wAlerta(S("HP07"), S("ID"), QString(), S("ID de Evento inválido"));
        TCrvXmlNode* evento = Document()->CreateElement(S("evento"), NAME_SPACE_NFE_EVENTO);
        evento->SetAttribute(S("versao"), Versao);
        evento->AppendChild(infEvento(item));
        // An event without a signature reference gets no signature element, so the same method
        // serves for producing the text before signing and again with the signature data filled
        // in.
        if (!item.signature.URI.isEmpty())
            evento->AppendChild(GerarSignature(item.signature));
        eventos.push_back(evento);
    }
    // Exceeding the limit only raises an alert: a batch of 21 events is still written with all 21,
    // in list order.
    if (Evento.Count() > 20)
        wAlerta(S("#1"), S("evento"), QString(), S("Número de ocorrências maior que o máximo permitido - Máximo 20"));
    for (TCrvXmlNode* e : eventos)
        raiz->AppendChild(e);

    // Line breaks are taken out of the finished text, so XmlEnvio is a single line.
    QString xml = Document()->Xml();
    xml.remove(QLatin1Char('\r'));
    xml.remove(QLatin1Char('\n'));
    XmlEnvio = xml;
    return true;
}

// Builds the infEvento element and returns it without a parent; GerarXml attaches it to its evento
// element. It reads ev.id, so the id must be computed beforehand.
TCrvXmlNode* TEventoNFe::infEvento(TInfEventoCollectionItem& item)
{
    const TInfEvento& ev = item.InfEvento;
    TCrvXmlNode* inf = Document()->CreateElement(S("infEvento"));
    inf->SetAttribute(S("Id"), ev.id);
    add(inf, T::tcInt, S("HP08"), S("cOrgao"), 1, 2, 1, ev.cOrgao());
    add(inf, T::tcStr, S("HP09"), S("tpAmb"), 1, 1, 1, TipoAmbienteToStr(ev.tpAmb), S("Identificação do Ambiente"));

    QString doc = SomenteDigitos(ev.CNPJ);
    // Without an author's document the issuer is assumed. In the key, the state code takes 2
    // digits and the year and month take 4, so the issuer's number starts at offset 6.
    if (doc.isEmpty())
        doc = SomenteDigitos(ev.chNFe).mid(6, 14); // the issuer's 14 positions of the key
    // A CPF fills the key's 14 positions with three leading zeros, so dropping 3 characters leaves
    // its 11 digits, and documento then writes a CPF element instead of a CNPJ. An author's number
    // already given with 11 digits skips this block.
    if (doc.size() == 14) {
        const int serie = ExtrairSerieChaveAcesso(ev.chNFe);
        // series 910-969 belong to people issuing with their CPF
        if (serie >= 910 && serie <= 969 && !manifestacao(ev.tpEvento))
            doc = doc.mid(3, 11);
    }
    documento(inf, S("HP10"), S("HP11"), doc);

    add(inf, T::tcStr, S("HP12"), S("chNFe"), 44, 44, 1, ev.chNFe, S("Chave do DFe"));
    if (!ValidarChaveAcesso(ev.chNFe))
        wAlerta(S("HP12"), S("chNFe"), QString(), S("Chave de NF-e inválida"));
    // The zone follows the body that receives the event: code 35 is dated in the zone of SP, code
    // 91 in that of DF.
    add(inf, T::tcStr, S("HP13"), S("dhEvento"), 1, 50, 1, dataHora(ev.dhEvento, ufDoOrgao(ev.cOrgao())));
    add(inf, T::tcInt, S("HP14"), S("tpEvento"), 6, 6, 1, ev.TipoEvento().toInt());
    add(inf, T::tcInt, S("HP15"), S("nSeqEvento"), 1, 2, 1, ev.nSeqEvento);
    add(inf, T::tcStr, S("HP16"), S("verEvento"), 1, 4, 1, Versao);

    // Both types send texts with accents, such as "Conciliação" in the description or
    // "destinatário" in the condition of use. The option must be switched off before detEvento
    // adds those nodes, or the accents would be stripped.
    if (ev.tpEvento == teAtorInteressadoNFe || ev.tpEvento == teCancConcFinanceira)
        Opcoes()->RetirarAcentos = false;
    detEvento(inf, ev);
    return inf;
}

// Appends the part that differs by event type. A first switch decides whether the type has a
// detEvento at all, and a second one writes its fields; a new type needs an entry in the first,
// and one in the second if it has fields beyond the description.
void TEventoNFe::detEvento(TCrvXmlNode* pai, const TInfEvento& ev)
{
    const TDetEvento& d = ev.detEvento;
    const bool conciliacao = ev.tpEvento == teConcFinanceira || ev.tpEvento == teCancConcFinanceira;
    // A type missing from this list returns before anything is created, leaving infEvento without
    // a detEvento instead of with an empty one.
    switch (ev.tpEvento) {
    case teCCe: case teCancelamento: case teCancSubst: case teManifDestConfirmacao: case teManifDestCiencia:
    case teManifDestDesconhecimento: case teManifDestOperNaoRealizada: case teEPECNFe: case tePedProrrog1:
    case tePedProrrog2: case teCanPedProrrog1: case teCanPedProrrog2: case teComprEntregaNFe:
    case teCancComprEntregaNFe: case teAtorInteressadoNFe: case teInsucessoEntregaNFe:
    case teCancInsucessoEntregaNFe: case teConcFinanceira: case teCancConcFinanceira:
        break;
    default:
        return;
    }
    TCrvXmlNode* det = Document()->CreateElement(S("detEvento"));
    det->SetAttribute(S("versao"), Versao);
    pai->AppendChild(det);
    add(det, T::tcStr, conciliacao ? S("P19") : S("HP19"), S("descEvento"), 4, 60, 1, ev.DescEvento());

    // Dates inside the detail use the zone of the author's body, which can differ from the one
    // used for dhEvento. With cOrgao 91 and cOrgaoAutor 13, dhEvento is dated for DF and dhEmi for
    // AM, an hour apart in offset.
    const QString ufAutor = ufDoOrgao(d.cOrgaoAutor);
    // Writes the author fields shared by the EPEC, the proof of delivery and its cancellation.
    // Only the field codes are passed in, since they vary with the layout; the element order is
    // fixed here.
    auto autor = [&](const char* idOrgao, const char* idTp, const char* idVer, bool comTipo = true) {
        add(det, T::tcInt, S(idOrgao), S("cOrgaoAutor"), 1, 2, 1, d.cOrgaoAutor);
        if (comTipo)
            add(det, T::tcStr, S(idTp), S("tpAutor"), 1, 1, 1, S("1"));
        add(det, T::tcStr, S(idVer), S("verAplic"), 1, 20, 1, d.verAplic);
    };
    // Reports a list that is too long without cutting it: two autXML entries against a limit of 1
    // raise the alert and both remain in the XML. An empty list passes silently.
    auto maximo = [&](int quantidade, int limite, const char* tag) {
        if (quantidade > limite)
            wAlerta(S("#1"), S(tag), QString(),
                    S("Número de ocorrências maior que o máximo permitido - Máximo ") + QString::number(limite));
    };

    // Confirmation, awareness and denial by the recipient have no case here, because the
    // description already written is their complete detail.
    switch (ev.tpEvento) {
    case teCCe:
        add(det, T::tcStr, S("HP20"), S("xCorrecao"), 15, 1000, 1, d.xCorrecao);
        add(det, T::tcStr, S("HP20a"), S("xCondUso"), 1, 5000, 1, d.xCondUso());
        break;
    case teCancelamento:
        add(det, T::tcStr, S("HP20"), S("nProt"), 15, 15, 1, d.nProt);
        add(det, T::tcStr, S("HP21"), S("xJust"), 15, 255, 1, d.xJust);
        break;
    case teCancSubst:
        add(det, T::tcInt, S("HP20"), S("cOrgaoAutor"), 1, 2, 1, d.cOrgaoAutor);
        add(det, T::tcStr, S("HP21"), S("tpAutor"), 1, 1, 1, S("1"));
        add(det, T::tcStr, S("HP22"), S("verAplic"), 1, 20, 1, d.verAplic);
        add(det, T::tcStr, S("HP23"), S("nProt"), 15, 15, 1, d.nProt);
        add(det, T::tcStr, S("HP24"), S("xJust"), 15, 255, 1, d.xJust);
        add(det, T::tcStr, S("HP25"), S("chNFeRef"), 44, 44, 1, d.chNFeRef, S("Chave do DFe"));
        break;
    case teManifDestOperNaoRealizada:
        add(det, T::tcStr, S("HP20"), S("xJust"), 15, 255, 1, d.xJust);
        break;
    case teEPECNFe: {
        autor("HP20", "HP21", "HP22");
        add(det, T::tcStr, S("HP23"), S("dhEmi"), 1, 50, 1, dataHora(d.dhEmi, ufAutor));
        add(det, T::tcStr, S("HP24"), S("tpNF"), 1, 1, 1, TipoNFeToStr(d.tpNF));
        add(det, T::tcStr, S("HP25"), S("IE"), 2, 14, 1, d.IE);
        const QString docDest = SomenteDigitos(d.dest.CNPJCPF);
        // The recipient is identified either by a foreign id or by CNPJ/CPF, never by both. UF
        // "EX" takes the foreign branch even when the id is empty, so a recipient abroad is not
        // checked as a CNPJ or CPF.
        auto destino = [&](TCrvXmlNode* g) {
            add(g, T::tcStr, S("HP27"), S("UF"), 2, 2, 1, d.dest.UF);
            if (!d.dest.idEstrangeiro.isEmpty() || d.dest.UF == QLatin1String("EX"))
                add(g, T::tcStr, S("HP30"), S("idEstrangeiro"), 5, 20, 1, d.dest.idEstrangeiro);
            else
                documento(g, S("HP28"), S("HP29"), docDest);
        };
        // Digits 20 and 21 of the key, counted from 0, hold the document model. For model 55 the
        // dest group is mandatory and the totals, vST included, go inside it. For another model
        // the totals are written directly under detEvento, after dest, and without vST.
        if (SomenteDigitos(ev.chNFe).mid(20, 2) == QLatin1String("55")) {
            TCrvXmlNode* g = Document()->CreateElement(S("dest"));
            det->AppendChild(g);
            destino(g);
            add(g, T::tcStr, S("HP31"), S("IE"), 2, 14, 0, d.dest.IE);
            add(g, T::tcDe2, S("HP32"), S("vNF"), 1, 15, 1, QVariant::fromValue(d.vNF), S("Valor Total do DF-e"));
            add(g, T::tcDe2, S("HP33"), S("vICMS"), 1, 15, 1, QVariant::fromValue(d.vICMS), S("Valor do ICMS"));
            add(g, T::tcDe2, S("HP34"), S("vST"), 1, 15, 1, QVariant::fromValue(d.vST),
                S("Valor TOTAL Icms substituição Tributária"));
        } else {
            // Outside model 55 the recipient is optional: the group appears only if there is a
            // state and some identification, so a sale to an unnamed consumer leaves it out.
            if (!d.dest.UF.isEmpty() && (!d.dest.CNPJCPF.isEmpty() || !d.dest.idEstrangeiro.isEmpty())) {
                TCrvXmlNode* g = Document()->CreateElement(S("dest"));
                det->AppendChild(g);
                destino(g);
            }
            add(det, T::tcDe2, S("HP32"), S("vNF"), 1, 15, 1, QVariant::fromValue(d.vNF), S("Valor Total do DF-e"));
            add(det, T::tcDe2, S("HP33"), S("vICMS"), 1, 15, 1, QVariant::fromValue(d.vICMS), S("Valor do ICMS"));
        }
        break;
    }
    case tePedProrrog1:
    case tePedProrrog2:
        add(det, T::tcStr, S("HP20"), S("nProt"), 15, 15, 1, d.nProt);
        // Each requested item carries its number as an attribute and its quantity as a child
        // element.
        for (int i = 0; i < d.itemPedido.Count(); ++i) {
            TCrvXmlNode* g = Document()->CreateElement(S("itemPedido"));
            g->SetAttribute(S("numItem"), QString::number(d.itemPedido[i].numItem));
            add(g, T::tcDe2, S("HP22"), S("qtdeItem"), 1, 15, 1, QVariant::fromValue(d.itemPedido[i].qtdeItem));
            det->AppendChild(g);
        }
        maximo(d.itemPedido.Count(), 990, "itemPedido");
        break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
        // The 54 characters match the id that GerarXml composes, "ID" included: the request being
        // cancelled is named by its whole event id, not by its key.
        add(det, T::tcStr, S("HP20"), S("idPedidoCancelado"), 54, 54, 1, d.idPedidoCancelado);
        add(det, T::tcStr, S("HP21"), S("nProt"), 15, 15, 1, d.nProt);
        break;
    case teComprEntregaNFe:
        autor("HP20", "HP21", "HP22");
        add(det, T::tcStr, S("HP23"), S("dhEntrega"), 25, 25, 1, dataHora(d.dhEntrega, ufAutor), S("Data de emissão"));
        add(det, T::tcStr, S("HP24"), S("nDoc"), 2, 20, 1, d.nDoc);
        add(det, T::tcStr, S("HP25"), S("xNome"), 2, 60, 1, d.xNome);
        // The limits count the sign, the point and six decimals: "-23.550520" has 10 characters,
        // and a longitude may need one more for a third whole digit.
        add(det, T::tcDe6, S("HP26"), S("latGPS"), 1, 10, 0, d.latGPS);
        add(det, T::tcDe6, S("HP27"), S("longGPS"), 1, 11, 0, d.longGPS);
        add(det, T::tcStr, S("HP28"), S("hashComprovante"), 28, 28, 1, d.hashComprovante);
        add(det, T::tcStr, S("HP29"), S("dhHashComprovante"), 25, 25, 1, dataHora(d.dhHashComprovante, ufAutor),
            S("Data de emissão"));
        break;
    case teCancComprEntregaNFe:
        autor("HP20", "HP21", "HP22");
        add(det, T::tcStr, S("HP23"), S("nProtEvento"), 15, 15, 1, d.nProtEvento);
        break;
    case teAtorInteressadoNFe:
        add(det, T::tcInt, S("HP20"), S("cOrgaoAutor"), 1, 2, 1, d.cOrgaoAutor);
        add(det, T::tcStr, S("HP21"), S("tpAutor"), 1, 1, 1, TipoAutorToStr(d.tpAutor));
        add(det, T::tcStr, S("HP22"), S("verAplic"), 1, 20, 1, d.verAplic);
        for (int i = 0; i < d.autXML.Count(); ++i) {
            TCrvXmlNode* g = Document()->CreateElement(S("autXML"));
            if (TCrvXmlNode* n = AddNodeCNPJCPF(S("HP24"), S("HP25"), d.autXML[i].CNPJCPF))
                g->AppendChild(n);
            det->AppendChild(g);
        }
        maximo(d.autXML.Count(), 1, "autXML");
        // Three states are kept apart: taNaoInformar writes no element, taPermite writes 1 and any
        // other value writes 0. The condition text below accompanies the permission only, and it
        // is this fixed sentence, not the xCondUso held by the event detail.
        if (d.tpAutorizacao != taNaoInformar)
            add(det, T::tcStr, S("HP27"), S("tpAutorizacao"), 1, 1, 0, d.tpAutorizacao == taPermite ? S("1") : S("0"));
        if (d.tpAutorizacao == taPermite)
            add(det, T::tcStr, S("HP28"), S("xCondUso"), 1, 255, 1,
                S("O emitente ou destinatário da NF-e, declara que permite o transportador declarado no campo "
                  "CNPJ/CPF deste evento a autorizar os transportadores subcontratados ou redespachados a terem "
                  "acesso ao download da NF-e"));
        break;
    case teInsucessoEntregaNFe:
        add(det, T::tcInt, S("P20"), S("cOrgaoAutor"), 1, 2, 1, d.cOrgaoAutor);
        add(det, T::tcStr, S("P21"), S("verAplic"), 1, 20, 1, d.verAplic);
        // Dates of a failed delivery take their zone from the detail's own UF field, unlike the
        // proof of delivery, which uses the author's body.
        add(det, T::tcStr, S("P30"), S("dhTentativaEntrega"), 1, 50, 1, dataHora(d.dhTentativaEntrega, d.UF));
        // Zero stands for an attempt number not given and omits the element; otherwise it is
        // padded to three digits, so 5 is written as "005".
        if (d.nTentativa > 0)
            add(det, T::tcStr, S("P31"), S("nTentativa"), 3, 3, 0,
                QStringLiteral("%1").arg(d.nTentativa, 3, 10, QLatin1Char('0')));
        // The code sent is the enum's position plus one, value 0 becoming "1". Reordering the enum
        // or inserting a value in it would change the codes in the XML.
        add(det, T::tcStr, S("P32"), S("tpMotivo"), 1, 1, 1, QString::number(static_cast<int>(d.tpMotivo) + 1));
        // The free justification goes out only with the "other" reason; text left in the field for
        // another reason is ignored.
        if (d.tpMotivo == tmOutro)
            add(det, T::tcStr, S("P33"), S("xJustMotivo"), 25, 250, 0, d.xJustMotivo);
        add(det, T::tcDe6, S("P34"), S("latGPS"), 1, 10, 0, d.latGPS);
        add(det, T::tcDe6, S("P35"), S("longGPS"), 1, 11, 0, d.longGPS);
        add(det, T::tcStr, S("P36"), S("hashTentativaEntrega"), 20, 20, 1, d.hashTentativaEntrega);
        add(det, T::tcStr, S("P37"), S("dhHashTentativaEntrega"), 25, 25, 0, dataHora(d.dhHashTentativaEntrega, d.UF));
        break;
    case teCancInsucessoEntregaNFe:
        add(det, T::tcInt, S("P20"), S("cOrgaoAutor"), 1, 2, 1, d.cOrgaoAutor);
        add(det, T::tcStr, S("P21"), S("verAplic"), 1, 20, 1, d.verAplic);
        add(det, T::tcStr, S("HP23"), S("nProtEvento"), 15, 15, 1, d.nProtEvento);
        break;
    case teConcFinanceira:
        add(det, T::tcStr, S("P20"), S("verAplic"), 1, 20, 1, d.verAplic);
        for (int i = 0; i < d.detPag.Count(); ++i) {
            const TdetPagEventoCollectionItem& p = d.detPag[i];
            TCrvXmlNode* g = Document()->CreateElement(S("detPag"));
            det->AppendChild(g);
            add(g, T::tcStr, S("P22"), S("indPag"), 1, 1, 0, IndicadorPagamentoToStr(p.indPag),
                    S("Indicador da forma de pagamento"));
            add(g, T::tcStr, S("P23"), S("tPag"), 2, 2, 1, FormaPagamentoToStr(p.tPag), S("Forma de Pagamento"));
            add(g, T::tcStr, S("P24"), S("xPag"), 2, 60, 0, p.xPag, S("Descrição da forma de Pagamento"));
            add(g, T::tcDe2, S("P25"), S("vPag"), 1, 15, 1, QVariant::fromValue(p.vPag), S("Valor do Pagamento"));
            add(g, T::tcDat, S("P26"), S("dPag"), 10, 10, 1, p.dPag,
                S("Data de pagamento do Documento de Arrecadação"));
            // One filled field of the pair opens the group, and then both CNPJPag and UFPag are
            // written as required. CNPJIF, tBand and cAut belong to this group too: an
            // authorization number given without CNPJPag or UFPag is not written.
            if (!p.CNPJPag.isEmpty() || !p.UFPag.isEmpty()) {
                add(g, T::tcStr, S("P28"), S("CNPJPag"), 14, 14, 1, p.CNPJPag, S("CNPJ Transacional do Pagamento"));
                add(g, T::tcStr, S("P29"), S("UFPag"), 2, 2, 1, p.UFPag,
                    S("UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido"));
                add(g, T::tcStr, S("P30"), S("CNPJIF"), 14, 14, 0, p.CNPJIF,
                    S("CNPJ da instituição financeira, de pagamento, adquirente ou subadquirente."));
                add(g, T::tcStr, S("P31"), S("tBand"), 2, 2, 0, BandeiraCartaoToStr(p.tBand),
                        S("Bandeira da Operadora de Cartão"));
                add(g, T::tcStr, S("P32"), S("cAut"), 1, 128, 0, p.cAut, S("Número da Autorização"));
            }
            // The beneficiary's pair works the same way and is independent of the payer's group,
            // so a payment may carry either, both or neither.
            if (!p.CNPJReceb.isEmpty() || !p.UFReceb.isEmpty()) {
                add(g, T::tcStr, S("P28"), S("CNPJReceb"), 14, 14, 1, p.CNPJReceb, S("CNPJ do beneficiário do pagamento"));
                add(g, T::tcStr, S("P29"), S("UFReceb"), 2, 2, 1, p.UFReceb,
                    S("UF do CNPJ do estabelecimento beneficiário do pagamento."));
            }
        }
        maximo(d.detPag.Count(), 100, "detPag");
        break;
    case teCancConcFinanceira:
        add(det, T::tcStr, S("P22"), S("verAplic"), 1, 20, 1, d.verAplic);
        add(det, T::tcStr, S("P23"), S("nProtEvento"), 15, 15, 1, d.nProtEvento);
        break;
    default:
        break;
    }
}

// Names the file by the type passed in, which is not compared with the events in the list.
// Batch-style types use the batch number, so batch 12 of correction letters gives "12-cce.xml";
// the others use the access key of the first event. A type with no name here raises
// EventoException.
QString TEventoNFe::ObterNomeArquivo(TpcnTpEvento tpEvento) const
{
    const QString lote = QString::number(idLote);
    // Kept as a lambda so that the first event is read only for names based on the key; those
    // types need at least one event in the list, while names based on the batch number work with
    // an empty one.
    auto chave = [&] { return Evento.Items(0).InfEvento.chNFe; };
    switch (tpEvento) {
    case teCCe: return lote + S("-cce.xml");
    case teCancelamento:
    case teCancSubst: return lote + S("-can-eve.xml");
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada: return lote + S("-man-des.xml");
    case teEPECNFe: return chave() + S("-ped-epec.xml");
    case tePedProrrog1:
    case tePedProrrog2: return chave() + S("-ped-prorr.xml");
    case teCanPedProrrog1:
    case teCanPedProrrog2: return chave() + S("-can-prorr.xml");
    case teComprEntregaNFe: return chave() + S("-comp-entr.xml");
    case teCancComprEntregaNFe: return chave() + S("-can-entr.xml");
    case teAtorInteressadoNFe: return chave() + S("-ator-inter.xml");
    default: throw EventoException(S("Obter nome do arquivo de Evento não Implementado!"));
    }
}

#pragma once

// Events recorded at the tax authority about an authorised document (cancellation, correction
// letter, manifestations, EPEC, delivery proofs, interested party, failed delivery, financial
// reconciliation...), their results, and the writer of the envEvento request.

#include <QByteArray>
#include <QString>

#include "CrvDFeException.h"
#include "CrvObjectList.h"
#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "CrvXmlWriter.h"
#include "Currency.h"
#include "pcnConversao.h"
#include "messages/pcnColecao.h"
#include "pcnSignature.h"

inline const QString NAME_SPACE_NFE_EVENTO = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

class EventoException : public ECrvDFeException
{
public:
    using ECrvDFeException::ECrvDFeException;
};

struct TDestinatario {
    QString UF;
    QString CNPJCPF;
    QString idEstrangeiro;
    QString IE;
};

struct TitemPedidoCollectionItem {
    int numItem = 0;
    Currency qtdeItem;
};

struct TautXMLEventoCollectionItem {
    QString CNPJCPF;
};

struct TdetPagEventoCollectionItem {
    TpcnIndicadorPagamento indPag = ipNenhum;
    TpcnFormaPagamento tPag{};
    QString xPag;
    Currency vPag;
    TDateTime dPag = 0;
    QString CNPJPag;
    QString UFPag;
    QString CNPJIF;
    TpcnBandeiraCartao tBand{};
    QString cAut;
    QString CNPJReceb;
    QString UFReceb;
};

class TDetEvento
{
public:
    QString versao;
    QString descEvento;
    QString xCorrecao;
    QString nProt;
    QString xJust;
    int cOrgaoAutor = 0;
    TpcnTipoAutor tpAutor = taEmpresaEmitente;
    QString verAplic;
    QString chNFeRef;
    TDateTime dhEmi = 0;
    TpcnTipoNFe tpNF{};
    QString IE;
    TDestinatario dest;
    Currency vNF;
    Currency vICMS;
    Currency vST;
    TColecaoMensagem<TitemPedidoCollectionItem> itemPedido;
    QString idPedidoCancelado;
    TDateTime dhEntrega = 0;
    QString nDoc;
    QString xNome;
    double latGPS = 0;
    double longGPS = 0;
    QString hashComprovante;
    TDateTime dhHashComprovante = 0;
    QString nProtEvento;
    TColecaoMensagem<TautXMLEventoCollectionItem> autXML;
    TAutorizacao tpAutorizacao = taNaoInformar;
    TDateTime dhTentativaEntrega = 0;
    int nTentativa = 0;
    TtpMotivo tpMotivo = tmNaoEncontrado;
    QString xJustMotivo;
    QString hashTentativaEntrega;
    TDateTime dhHashTentativaEntrega = 0;
    QString UF;
    TColecaoMensagem<TdetPagEventoCollectionItem> detPag;

    // Condition of use of a correction letter: setting it empty stores the standard text.
    const QString& xCondUso() const { return m_xCondUso; }
    void SetxCondUso(const QString& valor);

private:
    QString m_xCondUso;
};

// The standard condition-of-use text of a correction letter.
QString CondicaoDeUsoCCe();

class TInfEvento
{
public:
    QString id;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString CNPJ;
    QString chNFe;
    // with the offset of the clock it was taken on (the issuer's state's); a plain value is written
    // with the configured zone
    TDataHoraFuso dhEvento{};
    TpcnTpEvento tpEvento = teNaoMapeado;
    int nSeqEvento = 0;
    QString versaoEvento;
    TDetEvento detEvento;

    // The stored authority code, or the first two digits of the key when it is 0.
    int cOrgao() const;
    void SetcOrgao(int valor) { m_cOrgao = valor; }
    // Plain description by type ("Cancelamento"); empty for types without one.
    QString DescEvento() const;
    // The six-digit code of the type; empty when it has none.
    QString TipoEvento() const;
    // Title printed on event documents ("CANCELAMENTO DE NF-e"; "Não Definido" for the others).
    static QString DescricaoTipoEvento(TpcnTpEvento TipoEvento);

private:
    int m_cOrgao = 0;
};

struct TRetchNFePendCollectionItem {
    QString ChavePend;
};

class TRetInfEvento
{
public:
    QString Id;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cOrgao = 0;
    int cStat = 0;
    QString xMotivo;
    QString chNFe;
    TpcnTpEvento tpEvento = teNaoMapeado;
    QString xEvento;
    int nSeqEvento = 0;
    QString CNPJDest;
    QString emailDest;
    int cOrgaoAutor = 0;
    TDateTime dhRegEvento = 0;
    QString nProt;
    TColecaoMensagem<TRetchNFePendCollectionItem> chNFePend;
    QByteArray XML;
    QString NomeArquivo;
};

struct TRetInfEventoCollectionItem {
    TRetInfEvento RetInfEvento;
};
using TRetInfEventoCollection = TColecaoMensagem<TRetInfEventoCollectionItem>;

struct TInfEventoCollectionItem {
    TInfEvento InfEvento;
    TSignature signature;
    TRetInfEvento RetInfEvento;
    QString XML;
};

using TInfEventoCollection = TColecaoMensagem<TInfEventoCollectionItem>;

// The envEvento request of a batch of events.
class TEventoNFe : public TCrvXmlWriter
{
public:
    TEventoNFe();

    qint64 idLote = 0;
    TInfEventoCollection Evento;
    QString Versao = QStringLiteral("1.00");
    QString XmlEnvio;

    TCrvXmlWriterOptions* CreateOptions() override { return new TCrvXmlWriterOptions(); }
    // Builds the request into XmlEnvio; problems are lines of ListaDeAlertas.
    bool GerarXml() override;
    // A file name for the batch by event type; EventoException for a type without one.
    QString ObterNomeArquivo(TpcnTpEvento tpEvento) const;

private:
    TCrvXmlNode* infEvento(TInfEventoCollectionItem& item);
    void detEvento(TCrvXmlNode* pai, const TInfEvento& ev);
    void add(TCrvXmlNode* pai, TCrvTipoConteudo tipo, const QString& id, const QString& tag, int min, int max,
             int occ, const QVariant& valor, const QString& desc = {});
    void documento(TCrvXmlNode* pai, const QString& idCNPJ, const QString& idCPF, const QString& doc);
    QString dataHora(const TDataHoraFuso& valor, const QString& uf) const;
};

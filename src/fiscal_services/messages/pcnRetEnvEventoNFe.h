#pragma once

// Reader of the authority's answer to an event request (retEnvEvento) and of stored event
// documents (procEventoNFe, envEvento, a bare evento).

#include <QByteArray>
#include <QString>

#include "messages/pcnEventoNFe.h"

class TCrvXmlNode;

class TRetEventoNFe
{
public:
    qint64 idLote = 0;
    QString versao;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cOrgao = 0;
    int cStat = 0;
    QString xMotivo;
    TInfEvento InfEvento;
    TSignature signature;
    TRetInfEventoCollection retEvento;
    QByteArray XML;     // free for the caller
    QString XmlRetorno; // the document to read

    // Reads XmlRetorno; false when it is empty, anything in it could not be read, or its root is
    // not one of the four elements above in the NF-e namespace (never raises).
    bool LerXml();
    // Reads an element already parsed (procEventoNFe inside a protocol-query reply).
    bool LerNo(const TCrvXmlNode* raiz);

private:
    void lerEvento(const TCrvXmlNode* inf);
    void lerLote(const TCrvXmlNode* raiz);
};

struct TRetEventoNFeCollectionItem {
    TRetEventoNFe RetEventoNFe;
};
using TRetEventoNFeCollection = TColecaoMensagem<TRetEventoNFeCollectionItem>;

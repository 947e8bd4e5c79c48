#pragma once

#include <QByteArray>
#include <QString>

#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "pcnConversao.h"
#include "pcnGerador.h"

// The authorisation protocol of a document and the builder of its distribution
// form nfeProc (the signed NFe followed by its protNFe).
class TProcNFe
{
public:
    TProcNFe() = default;
    // Copies carry the fields only; each object keeps its own generator.
    TProcNFe(const TProcNFe& o) { Assign(o); }
    TProcNFe& operator=(const TProcNFe& o)
    {
        if (this != &o)
            Assign(o);
        return *this;
    }

    TGerador Gerador;
    QString PathNFe;
    QString PathRetConsReciNFe;
    QString PathRetConsSitNFe;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString chNFe;
    TDataHoraFuso dhRecbto = 0;
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    QString Versao;
    int cMsg = 0;
    QString xMsg;
    QByteArray XML_NFe;  // UTF-8 text holding the signed NFe
    QByteArray XML_prot; // UTF-8 text of the protNFe element

    // Copies every field but the generator.
    void Assign(const TProcNFe& Source);
    // Builds nfeProc into Gerador.ArquivoFormatoXML; true when the alert list is empty.
    bool GerarXML();

private:
    void montarDeArquivos();
    QByteArray protocoloDosCampos() const;
};

// NF-e layout namespace.
inline constexpr const char* NAME_SPACE_NFE = "http://www.portalfiscal.inf.br/nfe";

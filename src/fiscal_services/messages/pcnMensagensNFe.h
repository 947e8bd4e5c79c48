#pragma once

// Request and reply messages of the NF-e services: service status, receipt query,
// authorization reply, protocol query, number voiding and registry query. Requests are
// written as text in the layout's fixed order; replies are read through the XML tree
// (children by local name) or, for the receipt reply, through the text reader.

#include <QString>

#include <memory>

#include "CrvObjectList.h"
#include "CrvXmlBase.h"
#include "pcnConversao.h"
#include "pcnGerador.h"
#include "pcnLeitor.h"
#include "pcnSignature.h"
#include "messages/pcnRetEnvEventoNFe.h"

// ---- Requests ---------------------------------------------------------------------------

class TConsStatServ
{
public:
    // ANameSpace is a whole attribute (xmlns="..."); AtagGrupoMsg a suffix of the element name.
    TConsStatServ(const QString& AVersao, const QString& ANameSpace, const QString& AtagGrupoMsg, bool AGerarcUF);

    TpcnTipoAmbiente tpAmb = taProducao;
    int cUF = 0;

    QString GerarXML() const;
    QString ObterNomeArquivo() const;

private:
    QString FVersao;
    QString FNameSpace;
    QString FtagGrupoMsg;
    bool FGerarcUF;
};

class TConsSitNFe
{
public:
    TpcnTipoAmbiente tpAmb = taProducao;
    QString chNFe;
    QString Versao;

    QString GerarXML() const;
    QString ObterNomeArquivo() const;
};

class TConsReciDFe
{
public:
    TConsReciDFe(const QString& AVersao, const QString& ANameSpace, const QString& AtagGrupoMsg);

    TGerador Gerador;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString nRec;

    // The text is in Gerador.ArquivoFormatoXML; false when the generator reported alerts.
    bool GerarXML();
    QString ObterNomeArquivo() const;

private:
    QString FVersao;
    QString FNameSpace;
    QString FtagGrupoMsg;
};

class TRetInutNFe;

class TinutNFe
{
public:
    TinutNFe();
    ~TinutNFe();
    TinutNFe(const TinutNFe&) = delete;
    TinutNFe& operator=(const TinutNFe&) = delete;

    TpcnTipoAmbiente tpAmb = taProducao;
    int cUF = 0;
    int ano = 0;
    QString CNPJ;
    int modelo = 0;
    int serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    QString xJust;
    QString ID;
    QString Versao;
    TSignature signature;
    QString XML;

    TRetInutNFe& RetInutNFe() { return *FRetInutNFe; }
    const TRetInutNFe& RetInutNFe() const { return *FRetInutNFe; }
    // What a voiding print shows: the reply's values once there is a reply, else the request's;
    // false while neither holds anything.
    bool DadosParaImpressao(TRetInutNFe& dados) const;

    // Builds ID and reduces `ano` to two digits (the object keeps the reduced year).
    QString GerarXML();
    QString ObterNomeArquivo() const;
    bool LerXML(const QString& CaminhoArquivo);
    bool LerXMLFromString(const QString& AXML);

private:
    std::unique_ptr<TRetInutNFe> FRetInutNFe;
};

class TConsCad
{
public:
    QString UF;
    QString IE;
    QString CNPJ;
    QString CPF;
    QString Versao;

    QString GerarXML() const;
};

// ---- Replies ----------------------------------------------------------------------------

class TRetConsStatServ
{
public:
    explicit TRetConsStatServ(const QString& AtagGrupoMsg = {}) : FtagGrupoMsg(AtagGrupoMsg) {}

    QString versao;
    TCrvTipoAmbiente tpAmb = TCrvTipoAmbiente::taProducao;
    TDateTime dhRecbto = 0;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    QString verAplic;
    int tMed = 0;
    TDateTime dhRetorno = 0;
    QString xObs;
    QString XmlRetorno;

    bool LerXml();

private:
    QString FtagGrupoMsg;
};

class TInfRec
{
public:
    QString nRec;
    TDateTime dhRecbto = 0;
    int tMed = 0;
};

class TretEnvDFe
{
public:
    QString versao;
    TCrvTipoAmbiente tpAmb = TCrvTipoAmbiente::taProducao;
    int cStat = 0;
    int cUF = 0;
    QString verAplic;
    QString xMotivo;
    TInfRec infRec;
    QString XmlRetorno;

    bool LerXml();
};

class TProtDFeCollectionItem
{
public:
    QString Id;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString chDFe;
    TDateTime dhRecbto = 0;
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    QString XMLprotDFe; // the whole prot element
    int cMsg = 0;
    QString xMsg;
};

class TProtDFeCollection : public TCrvObjectList<TProtDFeCollectionItem>
{
public:
    TProtDFeCollectionItem& New() { return Append(std::make_unique<TProtDFeCollectionItem>()); }
};

class TRetConsReciDFe
{
public:
    explicit TRetConsReciDFe(const QString& AtagGrupoMsg) : FtagGrupoMsg(AtagGrupoMsg) {}

    TLeitor Leitor; // its Arquivo is the reply text
    QString versao;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString nRec;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    int cMsg = 0;
    QString xMsg;
    TProtDFeCollection ProtDFe; // assigning copies the list

    // False when the text does not parse or has no retConsReci element.
    bool LerXML();

private:
    QString FtagGrupoMsg;
};

// The protocol's data of a protocol-query reply.
class TProcDFe
{
public:
    TProcDFe(const QString& AVersao, const QString& ANameSpace, const QString& AtagGrupo, const QString& AtagDFe)
        : FpVersao(AVersao), FpNameSpace(ANameSpace), FptagGrupo(AtagGrupo), FptagDFe(AtagDFe) {}

    QString PathDFe;
    QString PathRetConsReciDFe;
    QString PathRetConsSitDFe;
    QString Id;
    TCrvTipoAmbiente tpAmb = TCrvTipoAmbiente::taProducao;
    QString verAplic;
    QString chDFe;
    TDateTime dhRecbto = 0;
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    int cMsg = 0;
    QString xMsg;
    QString XML_DFe;
    QString XML_prot;

private:
    QString FpVersao;
    QString FpNameSpace;
    QString FptagGrupo;
    QString FptagDFe;
};

class TRetCancNFe
{
public:
    QString versao;
    TpcnTipoAmbiente tpAmb = taProducao;
    TDateTime dhRecbto = 0;
    int cStat = 0;
    int cUF = 0;
    QString chNFE;
    QString verAplic;
    QString nProt;
    QString xMotivo;
};

class TRetConsSitNFe
{
public:
    explicit TRetConsSitNFe(const QString& Versao = {});

    QString versao;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    TDateTime dhRecbto = 0;
    QString chNfe;
    TProcDFe protNFe;
    TRetCancNFe retCancNFe;
    QString nRec;
    QString XMLprotNFe;
    TRetEventoNFeCollection procEventoNFe; // recreated by each read
    QString XmlRetorno;

    bool LerXml();
};

class TRetInutNFe
{
public:
    QString versao;
    QString Id;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    QString xJust;
    int cUF = 0;
    int ano = 0;
    QString CNPJ;
    int Modelo = 0;
    int Serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    TDateTime dhRecbto = 0;
    QString nProt;
    QString XmlRetorno;

    // False unless the root is SEFAZ's retInutNFe, or a procInutNFe holding one, in its namespace.
    bool LerXml();
    // The infInut group under `raiz` (a retInutNFe, or a request read back on its own).
    void LerGrupo(const TCrvXmlNode* raiz);
};

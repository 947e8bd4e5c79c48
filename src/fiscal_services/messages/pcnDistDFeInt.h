#pragma once

// The distribution service's request (distDFeInt: after the last NSU, one NSU, or one key)
// and reply (retDistDFeInt), whose compressed documents are unpacked into typed items.

#include <QByteArray>
#include <QString>

#include "CrvUtil.h"
#include "Currency.h"
#include "pcnConversao.h"
#include "pcnGerador.h"
#include "pcnLeitor.h"
#include "messages/pcnColecao.h"

class TDistDFeInt
{
public:
    TDistDFeInt(const QString& AVersao, const QString& ANameSpace, const QString& AtagGrupoMsg,
                const QString& AtagconsChDFe, const QString& AtagchDFe, bool AGerarcUFAutor);
    TGerador Gerador;
    TpcnTipoAmbiente tpAmb = taProducao;
    int cUFAutor = 0;
    QString CNPJCPF;
    QString ultNSU;
    QString NSU;
    QString Chave;
    // True when the generator reports no alert; the text is Gerador.ArquivoFormatoXML.
    bool GerarXML();
    QString ObterNomeArquivo() const;

private:
    QString FVersao, FNameSpace, FtagGrupoMsg, FtagconsChDFe, FtagchDFe;
    bool FGerarcUFAutor;
};

struct TresDFe {
    QString chDFe, CNPJCPF, xNome, IE;
    TDateTime dhEmi = 0;
    TpcnTipoNFe tpNF{};
    Currency vNF;
    QString digVal;
    TDateTime dhRecbto = 0;
    QString nProt;
    TSituacaoDFe cSitDFe = snAutorizado;
};

struct TresEvento {
    int cOrgao = 0;
    QString CNPJCPF, chDFe;
    TDateTime dhEvento = 0;
    TpcnTpEvento tpEvento = teNaoMapeado;
    QString codigoEvento; // tpEvento as read: the type's own code, also for a type the table lacks
    int8_t nSeqEvento = 0;
    QString xEvento;
    TDateTime dhRecbto = 0;
    QString nProt;
};

struct TDetEventoCTe {
    QString chCTe;
    TpcteModal modal{};
    TDateTime dhEmi = 0;
    QString nProt;
    TDateTime dhRecbto = 0;
};
struct TDetEventoEmit {
    QString CNPJ, IE, xNome;
};
struct TitensAverbadosCollectionItem {
    TDateTime dhEmbarque = 0, dhAverbacao = 0;
    QString nDue;
    int nItem = 0, nItemDue = 0, qItem = 0, motAlteracao = 0;
};
struct TprocEvento_DetEvento {
    QString versao, descEvento, nProt, xJust, xCorrecao;
    int tpAutor = 0;
    QString verAplic;
    TDetEventoCTe CTe;
    TDetEventoEmit Emit; // "emit" is a Qt keyword
    TColecaoMensagem<TitensAverbadosCollectionItem> itensAverbados;
};
struct TprocEvento_RetInfEvento {
    QString Id;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cOrgao = 0, cStat = 0;
    QString xMotivo, chDFe;
    TpcnTpEvento tpEvento = teNaoMapeado;
    QString xEvento;
    int nSeqEvento = 0;
    QString CNPJDest, emailDest;
    int cOrgaoAutor = 0;
    TDateTime dhRegEvento = 0;
    QString nProt;
};
struct TprocEvento {
    QString Id;
    int cOrgao = 0;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString CNPJ, chDFe;
    TDateTime dhEvento = 0;
    TpcnTpEvento tpEvento = teNaoMapeado;
    int nSeqEvento = 0;
    QString verEvento;
    TprocEvento_DetEvento detEvento;
    TprocEvento_RetInfEvento RetinfEvento;
};

struct TdocZipCollectionItem {
    QString NSU;
    TSchemaDFe schema = schresNFe;
    QString InfZip;
    TresDFe resDFe;
    TresEvento resEvento;
    TprocEvento procEvento;
    QString XML;
    QString NomeArq;
    // Why the document was skipped (names its NSU); empty for a document read whole.
    QString Erro;
};

// Largest document a docZip may unpack to, and all the documents of one reply together (fifty
// NF-e of the largest size SEFAZ authorizes, 500 KB, fit): a reply of compressed bombs never
// unpacks to more.
inline constexpr qsizetype kMaxDocZip = 10 * 1024 * 1024;
inline constexpr qsizetype kMaxDocZipResposta = 32 * 1024 * 1024;

// Base64 text (other characters skipped) unpacked from gzip (its CRC checked), zlib or the first
// entry of a ZIP archive; raises ECrvException on a corrupt stream or above `limite` bytes.
QByteArray DescompactarDocZip(const QString& base64, qsizetype limite = kMaxDocZip);

class TRetDistDFeInt
{
public:
    explicit TRetDistDFeInt(const QString& AtpDFe = QStringLiteral("NFe")) : FtpDFe(AtpDFe) {}
    TLeitor Leitor; // Leitor.Arquivo is the reply text
    QString versao;
    TpcnTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    TDateTime dhResp = 0;
    QString ultNSU;
    QString maxNSU;
    TColecaoMensagem<TdocZipCollectionItem> docZip;
    QByteArray XML;

    // False without retDistDFeInt. A docZip that cannot be read (corrupt, too large, unknown
    // schema, unreadable document) stays in the list without XML and with its Erro, so one bad
    // document never holds back the others nor the reply's NSU.
    bool LerXml();
    bool LerXMLFromFile(const QString& CaminhoArquivo);

private:
    QString FtpDFe;
    void lerDocumento(TdocZipCollectionItem& item, const QByteArray& xml);
};

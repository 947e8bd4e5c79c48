#pragma once

// The NF-e data module: the fiscal component every NF-e screen signs, sends and prints with
// (CrvNFe1), a second one for the roll-paper DANFCe (CrvNFe2), their report components and the
// GTIN validator. One instance, dmNFe, lives from start-up to the end of the process.
//
// Components keep the last settings applied, so a screen calls SetCertificados before it uses
// CrvNFe1: that turns the company's parameters into the component's settings and decides
// whether the next NF-e goes out in contingency (stored emission form "2", or no internet).

#include <QObject>
#include <QString>

#include <memory>

#include "CrvMail.h"
#include "CrvValidador.h"

class TCrvNFe;
class TCrvQuery;
class TCrvDFeDANFeReport;
class TCrvNFeDANFeRL;
class TCrvNFeDANFCeFortes;

class TdmNFe : public QObject
{
    Q_OBJECT
public:
    explicit TdmNFe(QObject* parent = nullptr);
    ~TdmNFe() override;

    // Declared first so it outlives the components that point at it.
    TCrvMail CrvMail1;
    std::unique_ptr<TCrvNFe> CrvNFe1;
    std::unique_ptr<TCrvNFe> CrvNFe2;
    std::unique_ptr<TCrvNFeDANFeRL> CrvNFeDANFeRL1;
    std::unique_ptr<TCrvNFeDANFCeFortes> CrvNFeDANFCeFortes1;
    TCrvValidador CrvValidador1;

    // Success output of the code conversions while a document is built; nothing reads it.
    bool LOKResp = false;
    // The next NF-e is issued in contingency; recomputed by every SetCertificados.
    bool FContigencia = false;
    // The A4 DANFE made by the first ConfigurarDANFE; null until then.
    std::unique_ptr<TCrvNFeDANFeRL> DANFE_FortesReport;

    // The report linked to CrvNFe1 (CrvNFeDANFeRL1 until ConfigurarDANFE replaces it).
    TCrvDFeDANFeReport* DANFE() const { return m_danfe1; }

    // Configures CrvNFe1 from the company parameters, runs the internet probe and ends with
    // SetEmailConfig. An unrecognised SSL choice raises; what was set before stays set.
    void SetCertificados();
    // The mail component from the company's mail parameters: TLS required (and the server
    // verified) when the company asks for SSL/TLS, plain SMTP otherwise.
    void SetEmailConfig();
    // The company's NF-e logo on CrvNFe1's DANFE when that file exists.
    void prcDANFELogo();
    // Prints on CrvNFe1 the DANFE of the note as its XML file holds it (what was signed), as
    // issued and as reprinted alike; the protocol, receipt and key given fill what is missing.
    // By value: callers pass fields of the note this clears.
    void ImprimirDANFEDoArquivo(QString arquivo, QString protocolo, QString recibo,
                                QString chave);
    // Shows what the fiscal components are doing in the status window.
    void CrvNFe1StatusChange();
    // First step of building a document: the run-time A4 DANFE (made once) and the folders.
    void ConfigurarDANFE();
    // Builds the NF-e numbered `numero` of the note open on the NF-e entry form into CrvNFe1's
    // document list (which then holds only it); the second form takes the note's two queries.
    void GerarNFe(int numero);
    void GerarNFe(int numero, TCrvQuery& qryVenda, TCrvQuery& qryVendaItem);

private:
    void ConfigurarPastas();

    TCrvDFeDANFeReport* m_danfe1 = nullptr;
};

extern TdmNFe* dmNFe;

// The component's four SSL library choices from a stored setting: "OPENSSL", "CAPICOM",
// "WINCRYPT" or empty (trimmed, any case). Anything else raises
// "Tipo de SSL não reconhecido: <text as given>".
void SetTipoSSL(TCrvNFe& componente, const QString& tipo);
// The component's TLS version: TLS 1.2 for exactly "LT_TLSV1_2", any version otherwise.
void ConfigurarTipoSSL(TCrvNFe& componente, const QString& tipo);

// The status text of a component status; empty for a status that closes the window.
QString TextoStatusNFe(int status);

// What a company whose settings hold only a store serial (no PFX file) is told: the certificate is
// read from a PFX file here.
extern const QString kCertificadoSomenteSerie;

// Registers TdmNFe with the main window's start-up.
void RegistrarModuloNFe();

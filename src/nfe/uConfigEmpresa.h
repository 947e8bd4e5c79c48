#pragma once

// The company settings window ("Configuração e padronização do sistema"): the company's row of
// CONFIG_EMPRESAS (identity and address as the first-company window edits them, certificate,
// e-mail, NF-e and NFC-e settings) and the terminal rows of the main data module's terminal
// query (NFC-e and receipt-printer settings of the selected terminal).
//
// Passwords (certificate, e-mail) are never shown: their edits start empty, and a post
// enciphers into the row only a password that was typed, so a save that never touched them
// keeps the stored ones.

#include <functional>
#include <memory>

#include <QStringList>

#include "Currency.h"

#include "uCadastroEmpresa.h"

class QCheckBox;
class QComboBox;
class QTabWidget;
class QTableView;
class QTableWidget;
class TCrvNFe;

class TFrmConfigEmpresa : public TFrmCadEmpresa
{
    Q_OBJECT
public:
    explicit TFrmConfigEmpresa(QWidget* parent = nullptr);
    ~TFrmConfigEmpresa() override;

    // Opens the company query on the current company and shows its row.
    void Abrir();
    void GravarESair() override;
    void CancelarESair() override;
    // "Verificar Data de Validade".
    void VerificarCertificado();
    // The A3 serial button "...".
    void LerNumeroSerie();
    // "Cadastrar Empresa": a copy of the current company.
    void CadastrarEmpresa();
    // Fills the printer model and port lists (done when the printer tab is shown).
    void CarregarListasImpressora();

    // The certificate file dialog ("Selecione o Certificado"); tests replace it.
    std::function<QString()> EscolherCertificado;

    TCrvQuery* QryParametros; // the company row (the base window's query)
    TCrvQuery* QryTerminal;   // the main data module's terminal query (may be null)
    QTabWidget* PageControl;
    QTabWidget* PageTerminal;
    // "Certificado | Email"
    QComboBox* CbxTSL;
    QComboBox* CbxSSL;
    QLineEdit* EditCertificadoLocal;
    QPushButton* btnCertificadoLocal;
    QLineEdit* EditSenhaCertificado;
    QLineEdit* EditNumSerie;
    QPushButton* btnNumSerie;
    QPushButton* btnVerificarCertificado;
    QLineEdit* EditContadorCNPJ;
    QLineEdit* EditPOP3Host;
    QLineEdit* EditPOP3Porta;
    QLineEdit* EditSMTPHost;
    QLineEdit* EditSMTPPorta;
    QLineEdit* EditEmailUsuario;
    QLineEdit* EditSenhaEmail;
    QCheckBox* ChkSSLTSL;
    QLineEdit* EditEmailNome;
    QCheckBox* ChkEnviaNFe;
    QCheckBox* ChkEnviaXML;
    QLineEdit* EditEnviaXMLEmail;
    // "Configurações NFe"
    QComboBox* CbxTipoDANFE;
    QComboBox* CbxAmbiente;
    QComboBox* CbxFrete;
    QComboBox* CbxFormaEmissao;
    TIDBEditDialog* EditCFOPDentro;
    TIDBEditDialog* EditCFOPFora;
    QLineEdit* EditModelo;
    QLineEdit* EditSerie;
    QLineEdit* EditSequencia;
    QLineEdit* EditLote;
    // "Configurações NFC-e" and the selected terminal
    QLineEdit* EditNFCeSequencia;
    QLineEdit* EditIdCSC;
    QLineEdit* EditCSC;
    QTableView* GradeTerminais;
    QComboBox* CbxQRCode;
    QComboBox* CbxTipoFiscal;
    QComboBox* CbxFormatoDANFCe;
    TIDBEditDialog* EditCFOPNFCe;
    QComboBox* CbxAbrirGaveta;
    QComboBox* CbxModeloImpressora;
    QComboBox* CbxPortaImpressora;
    // "PIX": the bank account credited by the counter's PIX payments and the key shown to the payer
    TIDBEditDialog* EditContaPIX;
    QLineEdit* EditChavePIX;
    // "Alíquotas": the company's simple-national credit rate and the states' internal ICMS and FCP
    // rates (ALIQUOTAS_UF, the same for every company), read when the window opens and written
    // by the save's act, only what changed
    QLineEdit* EditAliqCreditoSN;
    QTableWidget* GradeAliquotasUF;
    // the states whose law takes the DIFAL's double base (CONFIG_EMPRESAS.DIFAL_BASE_DUPLA)
    QLineEdit* EditDifalBaseDupla;
    QPushButton* btnCadastrarEmpresa;
    QWidget* AbaCertificado = nullptr;

private:
    // The mail password is never shown: a stored one appears as a mask; a field the person edited
    // stores what it then holds, an emptied one no password.
    void MostrarSenhaEmail();
    bool m_senhaEmailEditada = false;
    void CriarAbas();
    QWidget* CriarAbaCertificado();
    QWidget* CriarAbaNFe();
    QWidget* CriarAbaNFCe();
    QWidget* CriarAbaPIX();
    QWidget* CriarAbaAliquotas();
    void LerAliquotas();
    // False (with the reason, focus on the field) when a rate typed is not a percentage from 0 to
    // 99,99; else what changed, in m_aliquotasNovas and the company's row.
    bool AliquotasValidas();
    void GravarAliquotas();
    // False (with the reason, focus on the edit) when the PIX account is not one of the company's.
    bool ContaPIXDaEmpresa();
    void AntesDeGravar();
    // With the accountant's copy ticked, an address for it (else says so and focuses it).
    bool EnderecoDoContador();
    // False (with the reason, focus on the edit) when the sequence was lowered below a number
    // the company already used in that model and series.
    bool SequenciaPermitida(QLineEdit* edit, const char* campo, const QString& modelo, const QString& serie,
                            const QString& rotulo);
    QString SenhaGuardada(const char* campo) const;
    // False (after saying so) when the certificate or the mail server was changed by a user who
    // may not change them (the screen's Incluir, read now: the owner's right to the company's set-up).
    bool CertificadoEEmailPermitidos();

    struct TAliquotaUF
    {
        QString UF;
        Currency Interna, FCP;
    };
    QList<TAliquotaUF> m_aliquotas;      // as read when the window opened
    QList<TAliquotaUF> m_aliquotasNovas; // the states whose rates were changed, to be written
    QString m_creditoLido;              // the credit rate as shown when the window opened
    std::unique_ptr<TCrvNFe> m_nfe; // only to check a certificate
    // a company was made: the main window enters it once this window is gone
    std::shared_ptr<int> m_novaEmpresa;
};

// "Cadastrar Empresa": the new company's own name, CNPJ, registrations and address are typed in the
// first-company window, and below them what it signs and numbers its documents with (certificate
// file and password, CSC, NF-e series and both last numbers), never another company's; its other
// settings (e-mail, NF-e and NFC-e) are those of the company `atual` shows, and the person who
// makes it keeps there the rights he has in the current one.
class TFrmNovaEmpresa : public TFrmCadEmpresa
{
    Q_OBJECT
public:
    explicit TFrmNovaEmpresa(const TCrvQuery& atual, QWidget* parent = nullptr);
    ~TFrmNovaEmpresa() override;
    // The new row, with the numbering of a company that never issued.
    void NovaEmpresa();
    void GravarESair() override;

    // The certificate file dialog; tests replace it.
    std::function<QString()> EscolherCertificado;
    QLineEdit* EditCertificadoLocal;
    QPushButton* btnCertificadoLocal;
    QLineEdit* EditSenhaCertificado;
    QLineEdit* EditIdCSC;
    QLineEdit* EditCSC;
    QLineEdit* EditSerie;
    QLineEdit* EditSequencia;
    QLineEdit* EditNFCeSequencia;

    int Codigo = 0;       // the company made, once saved
    QStringList EmBranco; // what it was saved without ("o certificado digital", "o CSC")

private:
    using TFrmCadEmpresa::Gravar;
    void Gravar();
    // The certificate opens with its password and is in date, the CSC has both parts and the
    // numbering is in range; else says which (focus on the edit).
    bool DocumentosFiscaisValidos();
    const TCrvQuery& m_atual;
    std::unique_ptr<TCrvNFe> m_nfe; // only to check the certificate
};

// Registers the company settings window by name.
void RegistrarConfigEmpresa();

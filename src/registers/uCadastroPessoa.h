#pragma once

// What the people registers (customers, suppliers, employees, carriers) share: the address
// and contact pages, the digit-only document and postcode edits, CPF/CNPJ and state
// registration checks with the validator, the duplicate-document check in the screen's own
// table, the postcode, city and company-registry look-ups.

#include "uBaseCrud.h"

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TComboValor;
class TIDBEditDialog;

// The "Endereço" and "Contatos" pages of one page set.
struct TPaginasEndereco
{
    QTabWidget* Paginas = nullptr;
    QLineEdit* edtCEP = nullptr;
    QPushButton* btnCEP = nullptr;
    QLineEdit* edtEndereco = nullptr;
    QLineEdit* edtNumero = nullptr;
    QLineEdit* edtComplemento = nullptr;
    QLineEdit* edtBairro = nullptr;
    TIDBEditDialog* edtCidade = nullptr;
    QLineEdit* edtNomeCidade = nullptr;
    QLineEdit* edtReferencia = nullptr;
    QLineEdit* edtUF = nullptr;
    QLineEdit* edtFone = nullptr;
    QLineEdit* edtCelular = nullptr;
    QLineEdit* edtEmail = nullptr;
    QLineEdit* edtContato = nullptr;
};

class TFrmCadastroPessoa : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmCadastroPessoa(QWidget* parent = nullptr);

    QLineEdit* edtCodigo = nullptr;
    QLineEdit* edtNome = nullptr;
    TComboValor* RadioTipo = nullptr;
    TComboValor* cbAtivo = nullptr;

    // 'F' person, else company (the row on screen).
    bool PessoaFisica() const;

    // The checks and look-ups the screen's controls run.
    bool ValidarCPFCNPJ();
    void VerificarDocumentoDuplicado();
    void FormatarCEP();
    void PesquisarCEP();
    void ConsultarCNPJ(const QString& cnpj);
    bool ValidarInscricaoEstadual();

    // A company's state registration, then the name, then the base save.
    void btnSalvarClick() override;

protected:
    // The screen's document, postcode and city edits of the current type.
    virtual QLineEdit* EditDocumento() const = 0;
    virtual TPaginasEndereco& EnderecoAtual() = 0;
    // After the registry filled the company, before its postcode is looked up.
    virtual void PreencherDadosCNPJExtra(const class TCrvConsultaCNPJ&) { }
    // The CNPJ button: validate, look up, then the state registration edit.
    void BuscarCNPJ(QWidget* focoDepois);

    // The header every people register starts with: code, name, type and active.
    void CriarCabecalho();
    // The CNPJ edit (digits only, at most 14) with its registry button, added to `l`.
    QLineEdit* CriarEditCNPJ(QWidget* pai, class QFormLayout* l, QPushButton*& botao);
    // Builds the address and contact pages bound to the register's fields.
    void CriarEndereco(TPaginasEndereco& p, QWidget* pai, const QString& sufixo, int tamanhoCEP);
    // The document edit: digits only, at most `tamanho`, checked on leaving.
    void PrepararDocumento(QLineEdit* e, int tamanho);

    // Writes a field of the row on screen (edit mode first).
    void DefinirCampo(const QString& campo, const QVariant& valor);
    bool Editando() const;

    QString m_tabela;           // the table of the duplicate check
    QString m_colunaIE = QStringLiteral("INSC_ESTADUAL");
    QLineEdit* m_edtIE = nullptr; // focused when the state registration is refused (null: none)
    QWidget* m_focoCNPJ = nullptr; // focused after the registry look-up

    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void PreencherEndereco(const class TCrvCEP& cep);
    QList<QLineEdit*> m_documentos;
    QList<QLineEdit*> m_ceps;
};

#pragma once

// The first-company registration: on a database without company the start-up opens this
// window before the login. Registry data can be typed, or fetched by CNPJ and by postcode.

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TCrvQuery;
class TIDBEditDialog;

class TFrmCadEmpresa : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmCadEmpresa(QWidget* parent = nullptr);
    ~TFrmCadEmpresa() override;

    // Opens the query on no row and inserts the new company with its defaults.
    void NovaEmpresa();

    // "&Gravar e Sair" and "&Cancelar e Sair" (the company settings window does more on both).
    virtual void GravarESair();
    virtual void CancelarESair();
    // Checks run on leaving a field; false when the value was refused (focus put back).
    bool VerificarDocumento();
    bool VerificarInscricaoEstadual();
    // The document is valid and no other company holds it; otherwise says so (focus put back).
    bool DocumentoProprio();
    void SairCEP();
    // The look-up buttons.
    void BuscarCEP();
    void BuscarCNPJ();
    // "Logo na NF-e" with the file already chosen.
    void CarregarLogo(const QString& arquivo);

    // Addresses of the look-up services (empty: the components' own settings).
    QString URLCEP;
    QString URLCNPJ;

    TCrvQuery* QryEmpresa;
    // Every control of the company's data (all but the two exit buttons), for a window that
    // shows them on a page of its own.
    QWidget* PaginaDados;
    QLineEdit* EditEMPRESA;
    QRadioButton* rbJuridica;
    QRadioButton* rbFisica;
    QLabel* LblDocumento;
    QLineEdit* EditCNPJ;
    QPushButton* btnCNPJ;
    QLineEdit* EditRAZAO_SOCIAL;
    QLineEdit* EditNOME_FANTASIA;
    QLineEdit* EditINSC_ESTADUAL;
    QLineEdit* EditINSC_MUNICIPAL;
    QLineEdit* EditATIVIDADE_CNAE;
    QLineEdit* EditEND_CEP;
    QPushButton* btnCEP;
    QLineEdit* EditEND_ENDERECO;
    QLineEdit* EditEND_NUMERO;
    QLineEdit* EditEND_COMPLEMENTO;
    QLineEdit* EditEMD_BAIRRO;
    TIDBEditDialog* EditEND_IDCIDADE;
    QLineEdit* EditCidade;
    QLineEdit* EditEND_UF;
    QLineEdit* EditTELEFONE;
    QLineEdit* EditSITE;
    QLineEdit* EditEMAIL;
    QLabel* ImgLogo;
    QPushButton* btnLogo;
    QButtonGroup* GrpRegime;
    QPushButton* btnGravar;
    QPushButton* btnCancelar;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    QString Campo(const QString& nome) const;
    // Writes a field of the company row, putting it in edit first.
    void Gravar(const QString& nome, const QVariant& valor);
    bool Editando() const;
    // The logo picture from the row's IMG_LOGO.
    void MostrarLogo();

private:
    void CriarTela();
    void PreencherEndereco(const class TCrvCEP& cep);
    void ConsultarCEP(const QString& cep);
};

// The defaults of a new company row (also given to a copy of a company).
void AplicarPadroesEmpresa(TCrvQuery& q);

// The state's IBGE code from its abbreviation (0 when unknown), from the states table.
int CodigoUFBanco(const QString& uf);

#pragma once

// The two small dialogs of the NFC-e lists: the justification of a cancellation and the voiding
// of a range of numbers.

#include <QDialog>
#include <QString>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "NFC-e | Cancelar": the caller sets FIDVenda, FIDNF and FTipoNF, runs exec() and, on
// Accepted, sends Justificativa().
class TFrmNFCeCancelar : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmNFCeCancelar(QWidget* parent = nullptr);

    QString FIDVenda, FIDNF, FTipoNF;
    QString mTipo;
    QString FJustificativa;
    QPlainTextEdit* dbMemoJustificar;
    QLabel* painelCaracteres;
    QPushButton* btnOk;
    QPushButton* btnSair;

    // The memo's text trimmed, in the case it was typed.
    QString Justificativa() const;
    void Confirmar();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Contar(const QString& texto);
};

// "Inutilizar NFC-e": voids a range at SEFAZ through the back-office component and records it.
class TFrmInutilizarNFCe : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmInutilizarNFCe(QWidget* parent = nullptr);

    QLineEdit* edtAno;
    QLineEdit* edtSerie;
    QLineEdit* edtInicial;
    QLineEdit* edtFinal;
    QLineEdit* edtModelo;
    QLineEdit* edtJustificativa;
    QPushButton* BtnOk;
    QPushButton* BtnSair;

    void Inutilizar();
};

#pragma once

#include <QDate>
#include <QStringList>
#include <functional>

#include "uBaseHeranca.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;

// What one Sintegra file is made of.
struct TParametrosSintegra
{
    int Empresa = 1;
    QDate Inicio;
    QDate Fim;
    QString Convenio = QStringLiteral("3");
    QString Natureza = QStringLiteral("3");
    QString Finalidade = QStringLiteral("1");
    bool Inventario = false;
    QDate DataInventario;
};

// The lines of the file (records 10, 11, 50, 54, 61, 61R, 74, 75, 90, in that order), built
// from the company parameters and the database; raises on any failure.
QStringList GerarLinhasSintegra(const TParametrosSintegra& p);
// Writes the lines in Windows-1252 with CR LF through a temporary file renamed over `arquivo`.
void GravarArquivoSintegra(const QString& arquivo, const QStringList& linhas);

// The Sintegra export of the current company for a period.
class TFrmSintegra : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmSintegra(QWidget* parent = nullptr);

    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QComboBox* ComboBox3;
    QDateEdit* DateEditInicio;
    QDateEdit* DateEditFim;
    QCheckBox* CheckBox1;
    QDateEdit* DateEditInventario;
    QPushButton* Button1;

    // Today's date (tests fix it) and the save dialog (tests answer it; empty: cancelled).
    static std::function<QDate()> Hoje;
    static std::function<QString(QWidget*, const QString& proposto)> EscolherArquivo;

    void Button1Click();

protected:
    void FormShow() override;
};

#pragma once

// "Dashboard": the home page of the program, rebuilt by AtualizarGrafico (at creation and from
// the main window's home button).

#include <QDate>
#include <functional>

#include "uBaseDashboard.h"
#include "uBaseHeranca.h"

class TFrmDashboard : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmDashboard(QWidget* parent = nullptr);
    ~TFrmDashboard() override;

    QWidget* WebBrowser1;
    TDadosDashboard Dados;
    QString Pagina; // the last page built
    Currency vReceberHoje, vPagarHoje, vRestanteReceber, vRestantePagar, vRecebimentosAtraso, vPagamentosAtraso;
    // Today's date (tests move it).
    std::function<QDate()> Hoje = [] { return QDate::currentDate(); };

    Q_INVOKABLE void AtualizarGrafico();
    void GeraDados();
    void AtualizarValores();

protected:
    void FormCreate() override;
};

// Shows an HTML page in a browser control that loads local files only (a plain text view when
// the program is built without one).
QWidget* CriarNavegador(QWidget* pai);
void MostrarPagina(QWidget* navegador, const QString& html);

void RegistrarDashboard();

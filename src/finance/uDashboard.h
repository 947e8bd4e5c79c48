#pragma once

// "Dashboard": the home page of the program, rebuilt by AtualizarGrafico (at creation and from
// the main window's home button). It also follows the day by itself: each time it comes into view
// (its tab chosen), each time its window is activated again (a sale screen, a dialog or another
// program closed), and every minute while it is in view (sales of the other terminals), the figures
// are read again and the page is replaced when they changed. The receivables, payables and cash
// figures show only to a user who may see those screens.

#include <QDate>
#include <functional>

class QTimer;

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
    QTimer* TimerAtualizar; // runs while the page is in view
    static constexpr int kIntervaloAtualizacaoMs = 60000;
    Currency vReceberHoje, vPagarHoje, vRestanteReceber, vRestantePagar, vRecebimentosAtraso, vPagamentosAtraso;
    // Today's date (tests move it).
    std::function<QDate()> Hoje = [] { return QDate::currentDate(); };

    Q_INVOKABLE void AtualizarGrafico();
    void GeraDados();
    void AtualizarValores();
    // Reads the figures again; the page is shown again only when it changed.
    void AtualizarSeMudou();

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool m_atualizando = false;
};

// Shows an HTML page in a browser control that loads local files only (a plain text view when
// the program is built without one).
QWidget* CriarNavegador(QWidget* pai);
void MostrarPagina(QWidget* navegador, const QString& html);

void RegistrarDashboard();

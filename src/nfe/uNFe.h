#pragma once

// "Nota Fiscal Eletrônica - NFe": the back-office list of the company's NF-e (VENDAS rows of
// TIPO_NF 'NFE') by state tab, period, client and a search on the sort column, with the items of
// the selected note. From here a note is started or changed on the entry form, its DANFE printed,
// its XML mailed to the client, and it is cancelled, corrected or its numbers voided at SEFAZ.

#include <QString>
#include <functional>

#include "uBaseHeranca.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTableView;
class QTimer;
class TCrvQuery;
class TFrmCadNFe;

// The text of the last event dialog, trimmed and upper-cased when it was confirmed.
extern QString JustificativaNFe;
// 'OK' when the last event dialog accepted its text.
extern QString ConfirmacaoNFe;

class TFrmNotaFiscal : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmNotaFiscal(QWidget* parent = nullptr);
    ~TFrmNotaFiscal() override;

    int Idx = 0;
    QString vOrdem;
    QString vSql;
    int inNotaFiscal = 0;
    QString mLogRegistro;

    TCrvQuery* QryVenda;
    TCrvQuery* QryItem;
    TCrvQuery* QryCliente;

    QLabel* lblEmpresa;
    QTabBar* TabSet1;
    QTableView* DBGrid2;
    QTableView* DBGrid1;
    QGroupBox* grpLocalizar;
    QLineEdit* edtLoc;
    QLineEdit* maskInicio;
    QLineEdit* maskFim;
    QPushButton* btnFiltrar;
    QComboBox* cbCliente;
    QLabel* lblTotal;
    QLabel* lblChave;

    QPushButton* BtnNovo;
    QPushButton* BtnAlterar;
    QPushButton* BtnCancelar;
    QPushButton* BtnInutilizar;
    QPushButton* BtnImprimir;
    QPushButton* BtnCCe;
    QPushButton* BtnEmail;
    QPushButton* btnPendentes;
    QPushButton* BtnSair;

    // Shows the entry form modally (the program's modal show by default).
    std::function<void(TFrmCadNFe&)> ExibirCadastro;

    void Pesquisar();
    void AjustarBotoes();
    // Chooses the search and sort column as a click on its title does.
    void OrdenarPorColuna(int coluna);
    // The SQL Pesquisar gives the list (its values are bound as the list's parameters).
    QString SqlLista() const;

    void Novo();
    void Alterar();
    void Imprimir();
    void EnviarEmail();
    void Cancelar();
    void CartaCorrecao();
    void Inutilizar();
    // The keys and requests waiting at SEFAZ settled by hand ("Pendentes SEFAZ").
    void Pendentes();
    // The same road on its own, at the turn of TimerEnvioSefaz (ChavesPendentes.h:
    // TimerEnvioPendentes): what waits, the notes issued in contingency first, goes once SEFAZ
    // answers again; what happened goes to the log, the button and the list, never to a dialog.
    void EnviarPendentesSozinho();
    QTimer* TimerEnvioSefaz = nullptr;

    // False (after the warning) when the selected note's XML file is missing: the action ends.
    bool VerificarArquivoXML();
    // Queries SEFAZ for the selected note and shows the answer.
    void ConsultarSituacao();
    // False (after the message) when the user has no open cash register on this terminal.
    bool CaixaAberto();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void AbrirCadastro(bool novo);
    // False when the note was found cancelled already (another terminal): nothing is reversed.
    bool RegistrarCancelamento(int cStat, const QString& protocolo, const QString& motivo, const QByteArray& xml);
    int CodigoNota() const;
    QString CampoNota(const char* nome) const;
    // The note's document as a file this terminal reads (a copy from the database when needed).
    QString ArquivoDaNota() const;
    bool m_ordenou = false;
    bool m_enviandoSozinho = false;
};

// A cancellation SEFAZ registered (135, 155, or a query's 101/151/155) recorded with its reversal:
// stock and open receivables back, and each cash or PIX posting of the note taken back on register
// `caixa` by `usuario` at `terminal`, once (false when it was recorded already).
// `xml`, the processed event, is kept with the key's record in the same unit.
bool RegistrarCancelamentoComEstornoNFe(int codigo, int cStat, const QString& protocolo, const QString& motivo, int caixa,
                                        int usuario, const QString& terminal, const QByteArray& xml = {});
// The company's NF-e keys and requests (cancellations, voidings) still waiting at SEFAZ, settled
// through the NF-e module's component (ChavesPendentes.h: ResolverPendentesComAviso), the notes
// issued in contingency sent first; how many still wait.
// `avisar` false: what was settled goes to the log only.
int ResolverPendentesNFe(bool manual, bool sondar = true, bool avisar = true);
// After an exchange in which SEFAZ answered: what waits is asked again, quietly.
void ResolverNFeDepoisDaResposta();

// Registers the manager and its dialogs by class name (start-up).
void RegistrarFormulariosNotaFiscal();

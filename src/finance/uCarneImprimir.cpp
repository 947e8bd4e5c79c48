/*
 * Lists the instalments of one invoice in a read-only grid and prints them as a booklet. A single
 * query, QryBoletos, feeds both: Procurar gets an invoice number from EscolherNotaFiscal,
 * AbrirNotaFiscal reopens the query with it, and GerarCarnes hands that same open query to the
 * report. The shortcut keys click the buttons, so keyboard and mouse take the same path.
 */
#include "uCarneImprimir.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "RLReport.h"
#include "uAdministracao.h"
#include "uFinComum.h"
#include "uRelatorioCarne.h"

TFrmCarneImprimir::TFrmCarneImprimir(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Impressão de Carnês"));
    setWindowTitle(QStringLiteral("Carnês para Pagamento"));
    QryBoletos = new TCrvQuery(ConexaoPrincipal(), this);
    QryBoletos->setObjectName(QStringLiteral("QryBoletos"));
    QryBoletos->ReadOnly = true;
    // Kept to the current company.
    QryBoletos->SetSQL(QStringLiteral("SELECT *  FROM VIEW_BOLETOS\nWHERE\nNOTAFISCAL=:NOTAFISCAL AND EMPRESA=:EMPRESA\n"
                                      "ORDER BY DATA DESC,VENCIMENTO DESC, DOCUMENTO  ASC"));
    // Filled at every open, so a reopen follows the session's company of that moment and callers
    // only have to set NOTAFISCAL.
    QryBoletos->BeforeOpen = [](TCrvQuery& q) { q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa()); };
    DefinirColunas(QryBoletos, {{"NOME_CLIENTE", "Cliente"}, {"DATA", "Data"}, {"VENCIMENTO", "Vencimento"},
                                {"DOCUMENTO", "Documento"}, {"NOTAFISCAL", "Nota Fiscal"}, {"VALOR", "Valor"}});
    auto* corpo = new QWidget(this);
    auto* l = new QVBoxLayout(corpo);
    GridBoletos = GradeSomenteLeitura(corpo, "GridBoletos", QryBoletos);
    l->addWidget(GridBoletos, 1);
    auto* botoes = new QHBoxLayout;
    btnProcurar = BotaoFinanceiro(corpo, "btnProcurar", QStringLiteral("F8 - Procurar... "));
    btnGerar = BotaoFinanceiro(corpo, "btnGerar", QStringLiteral("F9 - Gerar Carnês.."));
    btnEmail = BotaoFinanceiro(corpo, "btnEmail", QStringLiteral("Enviar por e-Mail"));
    btnEmail->hide();
    btnEmail->setEnabled(false);
    btnFechar = BotaoFinanceiro(corpo, "btnFechar", QStringLiteral("Fechar"));
    for (QPushButton* b : {btnProcurar, btnGerar, btnEmail, btnFechar})
        botoes->addWidget(b);
    l->addLayout(botoes);
    LayoutPrincipal->addWidget(corpo, 1);
    // With the invoice number cleared the comparison is true for no row, so the screen starts with
    // an empty list on an active query.
    QryBoletos->ParamByName(QStringLiteral("NOTAFISCAL")).Clear();
    QryBoletos->Open();
    // Kept in a std::function member so the source of the number can be replaced without touching
    // Procurar, which only sees an integer.
    EscolherNotaFiscal = [this] {
        TIDBEditDialog busca(this);
        busca.SetConnection(ConexaoPrincipal());
        busca.DialogCaption = QStringLiteral("Pesquisa");
        busca.DialogWidth = 965;
        busca.SearchQuery = QStringList{QStringLiteral("SELECT *  FROM VIEW_BOLETOS WHERE %WHERE% ORDER BY DATA DESC,VENCIMENTO "
                                                       "DESC, NOME_CLIENTE ASC")};
        // the list is the current company's, so is what the search offers
        busca.AdditionalWhere = QStringLiteral("EMPRESA = %1").arg(Sistema->Empresa());
        using F = TFieldType;
        auto& c = busca.SearchDialogFieldList;
        // Holds the arguments that are the same for every search field, so each call below states
        // only what differs.
        auto campo = [&c](const char* nome, const char* rotulo, int largura, F tipo, bool pesquisa, TSearchComparison comp,
                          const QString& formato = QString()) {
            c.Add(QLatin1String(nome), QLatin1String(nome), QString::fromUtf8(rotulo), largura, formato, 0, tipo, pesquisa, comp,
                  scUpper);
        };
        campo("NOME_CLIENTE", "CLIENTE:", 40, F::ftString, true, scContains);
        campo("DOCUMENTO", "DOCUMENTO:", 15, F::ftString, true, scContains);
        campo("NOTAFISCAL", "NOTA FISCAL:", 10, F::ftInteger, true, scEqual);
        campo("NOSSONUMERO", "NOSSO NUMERO:", 15, F::ftString, true, scContains);
        campo("NOME_VENDEDOR", "VENDEDOR:", 30, F::ftString, true, scContains);
        campo("DATA", "DATA:", 10, F::ftDate, false, scEqual);
        campo("VENCIMENTO", "VENCIMENTO:", 10, F::ftDate, false, scEqual);
        campo("VALOR", "VALOR:", 12, F::ftFloat, false, scEqual, QStringLiteral("###,##0.00"));
        // A cancelled dialog gives 0. One instalment is picked but only its invoice number is
        // returned: choosing any instalment of invoice 1500 lists the instalments of 1500.
        return busca.Execute() ? busca.ResultFieldAsInteger(QStringLiteral("NOTAFISCAL")) : 0;
    };
    connect(btnProcurar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Procurar(); }); });
    connect(btnGerar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { GerarCarnes(); }); });
    connect(btnFechar, &QPushButton::clicked, this, [this] { close(); });
}

// Query and grid are destroyed later, as children, by the base destructor. Detaching the model
// first keeps the grid from reading a query that is already gone.
TFrmCarneImprimir::~TFrmCarneImprimir() { GridBoletos->setModel(nullptr); }

// Without a positive number nothing is reopened, so cancelling the search keeps the invoice
// already on screen.
void TFrmCarneImprimir::Procurar()
{
    const int nota = EscolherNotaFiscal ? EscolherNotaFiscal() : 0;
    if (nota > 0)
        AbrirNotaFiscal(nota);
}

// The open result belongs to the old number, hence the close before the parameter changes. The
// company is added by BeforeOpen during Open.
void TFrmCarneImprimir::AbrirNotaFiscal(int notaFiscal)
{
    QryBoletos->Close();
    QryBoletos->ParamByName(QStringLiteral("NOTAFISCAL")).SetAsInteger(notaFiscal);
    QryBoletos->Open();
}

void TFrmCarneImprimir::GerarCarnes()
{
    if (!QryBoletos->Active() || QryBoletos->IsEmpty()) { // a booklet of nothing is a blank page
        MsgInforma(QStringLiteral("Nenhuma parcela listada: procure a nota fiscal (F8)."));
        return;
    }
    // A local object is enough because the preview is modal: the report lives until the preview
    // returns.
    TFrmRelatorioCarne carne;
    carne.Preparar(*QryBoletos);
    carne.RLReport1->PreviewModal();
}

// QPushButton::click does nothing on a disabled button, so a key cannot do what its button would
// refuse. Returning false tells the caller the key was not used here.
bool TFrmCarneImprimir::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    switch (evento->key()) {
    case Qt::Key_F8: btnProcurar->click(); return true;
    case Qt::Key_F9: btnGerar->click(); return true;
    case Qt::Key_Escape: btnFechar->click(); return true;
    default: return false;
    }
}

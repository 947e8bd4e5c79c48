/*
 * Builds the statement of one bank account and its overall balance. The constructor prepares the
 * queries and widgets without running anything, FormCreate fills the two selectors, and FormShow
 * sets the current company and the first day of the month. From then on AtualizarExtrato does the
 * work: it takes account, company and date from the widgets, puts them into QrySaldo and
 * SP_SALDO_CONTA and reopens both. The grid reads the statement through a proxy model that adds
 * the colour, so it has to be detached before the queries go.
 */
#include "uControleBancario.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QBrush>
#include <QIdentityProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "FinTitulos.h"
#include "PintarGrade.h"
#include "uAdministracao.h"
#include "uFinComum.h"

namespace {

// The statement as the grid shows it: a debit above 0 in red (the grid painter keeps a colour
// the model gives).
class TModeloExtrato : public QIdentityProxyModel
{
public:
    // The same query serves as source model and, through m_q, as the way to find which field a
    // column shows. Both rest on the proxy keeping the source's column numbers.
    TModeloExtrato(TCrvQuery* q, QObject* pai) : QIdentityProxyModel(pai), m_q(q) { setSourceModel(q); }
    // Steps in for the foreground role of VLR_DEBITO cells and leaves other requests to the
    // source. It tests the edit value: a debit of 150.00 turns red, while null or 0 falls through
    // to whatever colour the source gives.
    QVariant data(const QModelIndex& i, int papel) const override
    {
        if (papel == Qt::ForegroundRole && i.isValid()) {
            const TCrvField* f = m_q->CampoDaColuna(i.column());
            if (f && f->FieldName() == u"VLR_DEBITO") {
                const QVariant v = QIdentityProxyModel::data(i, Qt::EditRole);
                if (!v.isNull() && Currency::ParseXml(v.toString()) > Currency(0))
                    return QBrush(Qt::red);
            }
        }
        return QIdentityProxyModel::data(i, papel);
    }

private:
    // Not owned: the form is the query's parent, and the query must outlive any use of this model.
    TCrvQuery* m_q;
};

} // namespace

TFrmControleBancario::TFrmControleBancario(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Controle Bancario"));
    // The form is the parent of these queries, so Qt frees them with it. They are left closed here
    // because their parameters have no values yet.
    auto consulta = [this](const char* nome, const QString& sql) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->SetSQL(sql);
        q->ReadOnly = true;
        return q;
    };
    QryFilial = consulta("QryFilial", SqlFiliais());
    QryBanco = consulta("QryBanco", SqlContasCorrentes(false));
    // There is no date condition, so this balance covers all the account's movements in the
    // company whatever DateEdit says. Credits of 500.00 and debits of 120.00 give 380.00; with no
    // movements the sums are null, not 0.
    QrySaldo = consulta("QrySaldo", QStringLiteral("SELECT SUM(VLR_DEBITO) AS VLR_DEBITO, SUM(VLR_CREDITO) AS VLR_CREDITO, "
                                                   "SUM(VLR_CREDITO) - SUM(VLR_DEBITO) AS VLR_SALDO FROM "
                                                   "CONTA_CORRENTE_MOVIMENTO WHERE EMPRESA=:EMPRESA AND "
                                                   "CTA_CORRENTE=:CTA_CORRENTE"));
    SP_SALDO_CONTA = consulta("SP_SALDO_CONTA", QStringLiteral("SELECT * FROM SP_MOVIMENTO_BANCO(:IDCONTA, :DATAINICIO)"));
    DefinirColunas(SP_SALDO_CONTA, {{"DATA", "Data Lanc."}, {"DOCUMENTO", "Documento"}, {"HISTORICO", "Histórico"},
                                    {"VLR_CREDITO", "Entrada"}, {"VLR_DEBITO", "Saída"}, {"SALDOATUAL", "Saldo"}});

    auto* corpo = new QWidget(this);
    auto* lc = new QVBoxLayout(corpo);
    auto* topo = new QHBoxLayout;
    cbEmpresa = new QComboBox(corpo);
    cbEmpresa->setObjectName(QStringLiteral("cbEmpresa"));
    cbConta = new QComboBox(corpo);
    cbConta->setObjectName(QStringLiteral("cbConta"));
    DateEdit = new QDateEdit(corpo);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateEdit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DateEdit->setCalendarPopup(true);
    topo->addWidget(new QLabel(QStringLiteral("Empresa"), corpo));
    topo->addWidget(cbEmpresa, 1);
    topo->addWidget(new QLabel(QStringLiteral("Conta Bancária"), corpo));
    topo->addWidget(cbConta, 2);
    topo->addWidget(DateEdit);
    lc->addLayout(topo);
    GridExtrato = GradeSomenteLeitura(corpo, "GridExtrato", SP_SALDO_CONTA);
    // Replaces the model the grid was set up with by the colouring one. A view does not take
    // ownership of its model, so the grid is passed as parent to have it freed.
    GridExtrato->setModel(new TModeloExtrato(SP_SALDO_CONTA, GridExtrato));
    lc->addWidget(GridExtrato, 1);
    auto* base = new QHBoxLayout;
    edtSaldo = new QLineEdit(corpo);
    edtSaldo->setObjectName(QStringLiteral("edtSaldo"));
    edtSaldo->setReadOnly(true);
    btnAtualizar = BotaoFinanceiro(corpo, "btnAtualizar", QStringLiteral("Atualizar"));
    btnSair = BotaoFinanceiro(corpo, "btnSair", QStringLiteral("Sair | Esc."));
    base->addWidget(new QLabel(QStringLiteral("Saldo"), corpo));
    base->addWidget(edtSaldo);
    base->addStretch(1);
    base->addWidget(btnAtualizar);
    base->addWidget(btnSair);
    lc->addLayout(base);
    LayoutPrincipal->addWidget(corpo, 1);

    // The activated signal comes from a choice by the user, not from setCurrentIndex, so filling
    // and resetting the selectors does not run the statement. A new company or date takes effect
    // at the next account choice or click on btnAtualizar.
    connect(cbConta, &QComboBox::activated, this, [this] { ExecutarAcao([this] { AtualizarExtrato(); }); });
    connect(btnAtualizar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { AtualizarExtrato(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
}

// Qt deletes the form's children, queries and grid alike, after this body. Detaching the model
// first keeps the grid from reading a query that is already gone.
TFrmControleBancario::~TFrmControleBancario() { GridExtrato->setModel(nullptr); }

void TFrmControleBancario::FormCreate()
{
    QryFilial->Open();
    CarregarEmpresasPermitidas(cbEmpresa, *QryFilial, NomeClasse());
    QryBanco->Open();
    CarregarEscolha(cbConta, *QryBanco, "DADOS", "ID");
    // Starts with no account chosen, which AtualizarExtrato takes as nothing to show.
    cbConta->setCurrentIndex(-1);
}

void TFrmControleBancario::FormShow()
{
    TFrmBaseHeranca::FormShow();
    // findData gives -1 when the current company is not in the list; the selector then stays empty
    // and AtualizarExtrato falls back on Sistema->Empresa().
    cbEmpresa->setCurrentIndex(cbEmpresa->findData(Sistema->Empresa()));
    const QDate hoje = QDate::currentDate();
    // Opened on 17/05, the statement starts at 01/05. The date is set again whenever FormShow
    // runs.
    DateEdit->setDate(QDate(hoje.year(), hoje.month(), 1));
}

// Leaves the figures as they are when no account is chosen or the company is refused; both tests
// come before the first query is closed.
void TFrmControleBancario::AtualizarExtrato()
{
    if (cbConta->currentText().isEmpty())
        return;
    const int conta = cbConta->currentData().toInt();
    const int empresa = cbEmpresa->currentIndex() >= 0 ? cbEmpresa->currentData().toInt() : Sistema->Empresa();
    // the company picked is read only by who may see this screen there
    if (!AberturaPermitida(NomeClasse(), empresa))
        return;
    // Closed before the parameters change, so that Open runs the query again with the new values.
    QrySaldo->Close();
    QrySaldo->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
    QrySaldo->ParamByName(QStringLiteral("CTA_CORRENTE")).SetAsInteger(conta);
    QrySaldo->Open();
    const TCrvField& saldo = QrySaldo->FieldByName(QStringLiteral("VLR_SALDO"));
    // A null balance empties the box, which tells an account without movements from one whose
    // balance is 0.
    edtSaldo->setText(saldo.IsNull() ? QString() : FormatarValorFinanceiro(saldo.AsCurrency()));
    SP_SALDO_CONTA->Close();
    SP_SALDO_CONTA->ParamByName(QStringLiteral("IDCONTA")).SetAsInteger(conta);
    SP_SALDO_CONTA->ParamByName(QStringLiteral("DATAINICIO")).SetAsDate(DateEdit->date());
    SP_SALDO_CONTA->Open();
}

bool TFrmControleBancario::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    if (evento->key() == Qt::Key_Escape) {
        // Goes through the button, so the key and the click share one way out; true reports the
        // key as handled.
        btnSair->click();
        return true;
    }
    return false;
}

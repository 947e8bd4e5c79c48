/*
 * Dialog that takes an amount out of one safe and credits it to a bank account or an open cash
 * register. Preparar stores the safe and the company that the queries and Salvar depend on, so it
 * must run before the window is shown. One combo serves both destinations: SelecionarDestino
 * refills it from the matching query, and Salvar reads its code together with the checked button.
 * A failed check in Salvar leaves the window open for correction, and the dialog is accepted only
 * after TransferirDoCofre has returned.
 */
#include "uFrmTransferenciaValores.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "LimitesDosNumeros.h"
#include "ValorDigitado.h"
#include "App.Mensagens.h"
#include "CatalogoAtos.h"
#include "uAdministracao.h"
#include "uBaseHeranca.h"
#include "App.SQL.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "FinCofre.h"
#include "uBaseDados.h"
#include "uFinComum.h"

TFrmTransferenciaValores::TFrmTransferenciaValores(QWidget* parent) : QDialog(parent)
{
    PrepararJanelaFinanceira(this, QStringLiteral("Transferência de Valores"));
    // Replaces only the window title; the heading label made by the call above keeps the longer
    // text.
    setWindowTitle(QStringLiteral("Transferência"));
    QryBanco = new TCrvQuery(ConexaoPrincipal(), this);
    QryBanco->ReadOnly = true;
    QryBanco->SetSQL(SqlContasCorrentes(true)); // the safe's company's accounts only
    // The opening time is cast to text before COALESCE: a timestamp cannot take '' as its default.
    QryCaixa = new TCrvQuery(ConexaoPrincipal(), this);
    QryCaixa->ReadOnly = true;
    // STATUS needs no COALESCE in the joined text, since the filter lets through only rows where
    // it is 'ABERTO'.
    QryCaixa->SetSQL(QStringLiteral(
        "SELECT COALESCE(ID, 1) AS ID,'CAIXA Nº ' ||CAST(ID AS  VARCHAR(3) ) || ' | ' || TRIM(COALESCE(CAST(DATA_ABRE_CAIXA AS VARCHAR(24)), '')) "
        "|| ' | ' || TRIM(COALESCE(USER_NOME,'') || ' | CAIXA: ' || STATUS) AS DADOS FROM VIEW_CAIXA WHERE EMPRESA=:EMPRESA "
        "AND STATUS='ABERTO'"));
    auto* painel = new QWidget(this);
    auto* f = new QFormLayout(painel);
    auto texto = [painel](const char* nome) {
        auto* e = new QLineEdit(painel);
        e->setObjectName(QLatin1String(nome));
        e->setReadOnly(true);
        return e;
    };
    edtData = texto("edtData");
    edtData->setEnabled(false);
    edtVencimento = texto("edtVencimento");
    edtVencimento->setEnabled(false);
    edtOrigem = texto("edtOrigem");
    edtHistorico = texto("edtHistorico");
    edtValor = new QLineEdit(painel);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    f->addRow(QStringLiteral("Data"), edtData);
    f->addRow(QStringLiteral("Vencimento"), edtVencimento);
    f->addRow(QStringLiteral("Origem do Credito"), edtOrigem);
    f->addRow(QStringLiteral("Histórico"), edtHistorico);
    f->addRow(QStringLiteral("Valor"), edtValor);
    rgCreditarEm = new QButtonGroup(this);
    auto* lr = new QHBoxLayout;
    auto* banco = new QRadioButton(QStringLiteral("Banco"), painel);
    auto* caixa = new QRadioButton(QStringLiteral("Caixa"), painel);
    // These ids are the indexes SelecionarDestino and Salvar compare with, so 0 must stay the bank
    // and 1 the register.
    rgCreditarEm->addButton(banco, 0);
    rgCreditarEm->addButton(caixa, 1);
    // Checking a button from code does not emit idClicked, so the combo stays empty until Preparar
    // loads the bank list itself.
    banco->setChecked(true);
    LbBancoCofre = new QComboBox(painel);
    LbBancoCofre->setObjectName(QStringLiteral("LbBancoCofre"));
    lr->addWidget(banco);
    lr->addWidget(caixa);
    lr->addWidget(LbBancoCofre, 1);
    f->addRow(QStringLiteral("Creditar em"), lr);
    layout()->addWidget(painel);
    auto* botoes = new QHBoxLayout;
    btnSalvar = BotaoFinanceiro(this, "btnSalvar", QStringLiteral("Salvar | F5"));
    btnCancelar = BotaoFinanceiro(this, "btnCancelar", QStringLiteral("Cancelar | F4"));
    botoes->addWidget(btnSalvar);
    botoes->addWidget(btnCancelar);
    // QLayout has no addLayout, hence the cast. It holds because PrepararJanelaFinanceira
    // installed a QVBoxLayout on this window.
    static_cast<QVBoxLayout*>(layout())->addLayout(botoes);
    connect(rgCreditarEm, &QButtonGroup::idClicked, this, [this](int id) { ExecutarAcao([this, id] { SelecionarDestino(id); }); });
    connect(btnSalvar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Salvar(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { reject(); });
}

// Both dates are today's and their edits are disabled. The history text built here is what Salvar
// later hands to the transfer.
void TFrmTransferenciaValores::Preparar(int cofre, int empresa)
{
    IDCofre = cofre;
    ID_Empresa = empresa;
    const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    edtData->setText(hoje);
    edtVencimento->setText(hoje);
    edtOrigem->setText(QStringLiteral("COFRE DE Nº: ") + QString::number(cofre));
    edtHistorico->setText(QStringLiteral("TRANSFERENCIA DO COFRE DE Nº: ") + QString::number(cofre));
    // Comes after ID_Empresa is stored, because the query takes its company from that member.
    SelecionarDestino(0);
}

// Index 1 lists the open registers and any other value lists the bank accounts. The code behind a
// combo row is therefore an account or a register depending on the last call.
void TFrmTransferenciaValores::SelecionarDestino(int indice)
{
    TCrvQuery* q = indice == 1 ? QryCaixa : QryBanco;
    // Closed before the parameter changes, so that Open runs the query again for the current
    // company and picks up registers opened or closed since the last load.
    q->Close();
    if (TCrvParam* p = q->FindParam(QStringLiteral("EMPRESA")))
        p->SetAsInteger(ID_Empresa);
    q->Open();
    CarregarEscolha(LbBancoCofre, *q, "DADOS", "ID");
}

void TFrmTransferenciaValores::Salvar()
{
    // asked at the act, in the safe's company: a right taken away while the window was open counts
    const TAtoEmCurso ato = IniciarAto(TAto::TransferenciaCofre, ID_Empresa);
    // `ato` stays in scope until the method ends, so it is still held while the transfer runs.
    if (!ato)
        return;
    const std::optional<Currency> digitado = LerValorDigitado(edtValor, QStringLiteral("Valor"));
    if (!digitado)
        return;
    const Currency valor = *digitado;
    // Zero and negative amounts stop here with the same message: 0 and -5 are both refused, while
    // 0,01 goes on to the limit check.
    if (valor <= Currency(0)) {
        MsgInformacao(QStringLiteral("Informe o campo Valor"));
        edtValor->setFocus();
        return;
    }
    // what leaves the safe is money to its cents: 0,0001 would move 0,00
    if (!LerValorNoLimite(edtValor, QStringLiteral("Valor"),
                          *LimiteDoCampo(QStringLiteral("COFRE_MOVIMENTO"), QStringLiteral("VL_DEBITO"))))
        return;
    // Tests the text rather than the index, which also covers a list that came back empty, for
    // instance when the company has no open register.
    if (LbBancoCofre->currentText().trimmed().isEmpty()) {
        MsgInformacao(QStringLiteral("selecione o BANCO ou COFRE."));
        LbBancoCofre->setFocus();
        return;
    }
    // The destination kind and the code must agree, since the same number can be an account in one
    // list and a register in the other. If this call throws, accept() is not reached and the typed
    // data stays on screen.
    TransferirDoCofre(ID_Empresa, IDCofre, valor,
                      rgCreditarEm->checkedId() == 1 ? TDestinoTransferencia::Caixa : TDestinoTransferencia::Banco,
                      LbBancoCofre->currentData().toInt(), edtHistorico->text(), Usuario->ID(), BaseDados->NomeTerminal);
    accept();
}

void TFrmTransferenciaValores::keyPressEvent(QKeyEvent* e)
{
    // Keys not taken here go on to QDialog, which keeps Esc closing the window.
    if (!TeclaConcluirSair(e, Qt::Key_F5, btnSalvar, btnCancelar))
        QDialog::keyPressEvent(e);
}

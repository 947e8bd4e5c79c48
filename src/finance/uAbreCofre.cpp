/*
 * Asks the operator for the password and an opening amount, then opens the safe of the company set
 * in Empresa. The caller sets Empresa and calls CarregarOperador before showing the dialog, since
 * Concluir compares the typed password using what was loaded there. After an accepted dialog the
 * new safe's code is in CofreAberto; after a cancelled one it is still 0.
 */
#include "uAbreCofre.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "ValorDigitado.h"
#include "App.Mensagens.h"
#include "CatalogoAtos.h"
#include "uAdministracao.h"
#include "uBaseHeranca.h"
#include "App.SQL.h"
#include "uLogin.h"
#include "CrvQuery.h"
#include "FinCofre.h"
#include "uBaseDados.h"
#include "uFinComum.h"

TFrmAbreCofre::TFrmAbreCofre(QWidget* parent) : QDialog(parent)
{
    PrepararJanelaFinanceira(this, QStringLiteral("Cofre"));
    auto* painel = new QWidget(this);
    auto* f = new QFormLayout(painel);
    auto* lo = new QHBoxLayout;
    edtIdOperador = new QLineEdit(painel);
    edtIdOperador->setObjectName(QStringLiteral("edtIdOperador"));
    // The operator is set by CarregarOperador and cannot be changed by hand, so the password asked
    // for is that user's.
    edtIdOperador->setEnabled(false);
    edtNomeOperador = new QLineEdit(painel);
    edtNomeOperador->setObjectName(QStringLiteral("edtNomeOperador"));
    edtNomeOperador->setEnabled(false);
    lo->addWidget(edtIdOperador);
    lo->addWidget(edtNomeOperador, 1);
    f->addRow(QStringLiteral("ID Operador(a)"), lo);
    edtSenha = new QLineEdit(painel);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    f->addRow(QStringLiteral("Senha"), edtSenha);
    edtValorAbertura = new QLineEdit(painel);
    edtValorAbertura->setObjectName(QStringLiteral("edtValorAbertura"));
    // This limits the characters and not the form: "1,2,3" can still be typed, and
    // LerValorDigitado decides whether the text is an amount.
    edtValorAbertura->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), edtValorAbertura));
    f->addRow(QStringLiteral("Valor Abertura R$"), edtValorAbertura);
    layout()->addWidget(painel);
    auto* botoes = new QHBoxLayout;
    btnConcluir = BotaoFinanceiro(this, "btnConcluir", QStringLiteral("F2 (Concluir)"));
    btnSair = BotaoFinanceiro(this, "btnSair", QStringLiteral("Esc (Sair)"));
    botoes->addWidget(btnConcluir);
    botoes->addWidget(btnSair);
    // The cast is unchecked: it relies on PrepararJanelaFinanceira giving the dialog a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(botoes);
    connect(btnConcluir, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Concluir(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { reject(); });
    EsvaziarComApagar(edtValorAbertura);
}

void TFrmAbreCofre::CarregarOperador(int idUsuario)
{
    edtIdOperador->setText(QString::number(idUsuario));
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT * FROM CAD_USUARIO WHERE CODIGO=:ID"));
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(idUsuario);
    q->Open();
    if (q->IsEmpty()) {
        MsgInforma(QStringLiteral("Usuário não encontrado."));
        return;
    }
    FSenha = q->FieldByName(QStringLiteral("SENHA")).AsString();
    edtNomeOperador->setText(q->FieldByName(QStringLiteral("USERNAME")).AsString());
}

void TFrmAbreCofre::Concluir()
{
    // asked at the act, in the safe's company: a right taken away while the window was open counts
    const TAtoEmCurso ato = IniciarAto(TAto::AberturaCofre, Empresa);
    if (!ato)
        return;
    // toInt gives 0 for empty or non-numeric text, so 0 stands for a missing operator.
    const int operador = edtIdOperador->text().trimmed().toInt();
    if (operador == 0) {
        MsgInforma(QStringLiteral("Informe o campo ID Operador(a)"));
        edtIdOperador->setFocus();
        return;
    }
    const QString senha = edtSenha->text().trimmed();
    if (senha.isEmpty()) {
        MsgInforma(QStringLiteral("Informe o campo Senha"));
        edtSenha->setFocus();
        return;
    }
    if (!SenhaDoUsuarioConfere(operador, senha, FSenha)) {
        MsgInforma(QStringLiteral("Senha incorreta."));
        edtSenha->setFocus();
        return;
    }
    // Without an amount the window stays open for another try. Zero is an amount: the safe is then
    // opened without an opening credit.
    const std::optional<Currency> digitado = LerValorDigitado(edtValorAbertura, QStringLiteral("Valor de Abertura"));
    if (!digitado)
        return;
    const Currency valor = *digitado;
    // Inside the class this name is the member, which hides the CofreAberto function of
    // FinCofre.h. If AbrirCofre throws, neither the assignment nor accept() is reached, so the
    // dialog stays open with the member at 0.
    CofreAberto = AbrirCofre(Empresa, operador, valor, BaseDados->NomeTerminal);
    accept();
}

void TFrmAbreCofre::keyPressEvent(QKeyEvent* e)
{
    // Keys not taken here go on to QDialog, which keeps its own handling of them.
    if (!TeclaConcluirSair(e, Qt::Key_F2, btnConcluir, btnSair))
        QDialog::keyPressEvent(e);
}

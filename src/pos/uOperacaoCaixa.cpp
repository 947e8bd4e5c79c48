/*
 * Runs the modal dialogs that open a cash register and move money between it and a bank account or
 * safe. The shared base builds the widgets, loads the operator and the list of origins on the
 * first show, and packs the fields into one movement record. Each Concluir override sets its own
 * order of checks, and a failed check returns with the window still open and no movement written.
 * Once the checks pass, the movement is written first, then the slip is printed, then the dialog
 * is accepted. FOperacao, fixed at construction, selects the captions, the act and the slip's
 * text.
 */
#include "uOperacaoCaixa.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractItemView>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "NumeroDigitado.h"
#include "ValorDigitado.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "uLogin.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "ControlesTela.h"
#include "CrvQuery.h"
#include "Geometria.h"
#include "RegistroClasses.h"
#include "uBaseDados.h"
#include "ConfiguracaoTerminal.h"
#include "TextosPDV.h"

namespace {

QString TituloOperador() { return QStringLiteral("Atenção: ") + Usuario->Nome(); }

} // namespace

// The two queries are only prepared here and first opened by EscolherOrigem, because the caller
// may still set Empresa, EditID or IdCaixa between construction and exec().
TFrmOperacaoCaixa::TFrmOperacaoCaixa(TOperacaoCaixa operacao, QWidget* parent) : QDialog(parent), FOperacao(operacao)
{
    const bool abertura = operacao == TOperacaoCaixa::Abertura;
    setModal(true);
    auto* l = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    l->addLayout(f);
    auto* lo = new QHBoxLayout;
    EditID = new QLineEdit(this);
    EditID->setObjectName(P("EditID"));
    EditID->setEnabled(false);
    // The minus sign is allowed because the master's code is -1. A validator limits typing only;
    // the setText calls of showEvent and of callers bypass it.
    EditID->setValidator(new QRegularExpressionValidator(QRegularExpression(P("-?[0-9]*")), EditID));
    EditNome = new QLineEdit(this);
    EditNome->setObjectName(P("EditNome"));
    EditNome->setEnabled(false);
    // Sized with the not-found text, which CarregarOperador writes into this field for withdrawals
    // and reinforcements.
    LarguraParaTexto(EditNome, QStringLiteral("Operador(a) de caixa não encontrado."));
    lo->addWidget(EditID);
    lo->addWidget(EditNome, 1);
    f->addRow(P("ID Operador(a)"), lo);
    // passwords are masked and may hold any character; the check trims and upper-cases them
    EditSenha = new QLineEdit(this);
    EditSenha->setObjectName(P("EditSenha"));
    EditSenha->setEchoMode(QLineEdit::Password);
    f->addRow(P("Senha"), EditSenha);
    lblValor = new QLabel(abertura ? P("Valor Abertura R$") : P("Valor"), this);
    lblValor->setObjectName(P("lblValor"));
    EditValor = new QLineEdit(this);
    EditValor->setObjectName(P("EditValor"));
    // Limits the characters, not their arrangement: "1,,2" can be typed and is left for
    // LerValorDigitado to judge when concluding. No minus sign can be typed.
    EditValor->setValidator(new QRegularExpressionValidator(QRegularExpression(P("[0-9.,]*")), EditValor));
    f->addRow(lblValor, EditValor);
    RadioGroup1 = new QGroupBox(abertura ? P("Origem Saldo Inicial") : P("Creditar em"), this);
    RadioGroup1->setObjectName(P("RadioGroup1"));
    auto* rl = new QHBoxLayout(RadioGroup1);
    rbBanco = new QRadioButton(P("Banco"), RadioGroup1);
    rbBanco->setObjectName(P("rbBanco"));
    rbCofre = new QRadioButton(P("Cofre"), RadioGroup1);
    rbCofre->setObjectName(P("rbCofre"));
    // Checked before the toggled handler is connected, so EscolherOrigem does not run while the
    // list and the queries do not exist yet.
    rbBanco->setChecked(true);
    rl->addWidget(rbBanco);
    rl->addWidget(rbCofre);
    l->addWidget(RadioGroup1);
    LbBancoCofre = new QComboBox(this);
    LbBancoCofre->setObjectName(P("LbBancoCofre"));
    l->addWidget(LbBancoCofre);
    auto* botoes = new QHBoxLayout;
    btnConcluir = BotaoNomeado(this, "btnConcluir", P("F2 (Concluir)"));
    btnSair = BotaoNomeado(this, "btnSair", P("Esc (Sair)"));
    botoes->addWidget(btnConcluir);
    botoes->addWidget(btnSair);
    l->addLayout(botoes);

    QryBanco = new TCrvQuery(ConexaoPrincipal(), this);
    // only the register's company's accounts and safes: another company's money is not this one's
    QryBanco->SetSQL(P("SELECT COALESCE(CODIGO, 1) AS ID, DADOS_CONTA AS DADOS FROM VIEW_CONTA_CORRENTE_DADOS "
                       "WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
    // Both queries return the same ID and DADOS aliases, so one combo box can be filled from
    // either.
    QryCofre = new TCrvQuery(ConexaoPrincipal(), this);
    QryCofre->SetSQL(QStringLiteral("SELECT COALESCE(CODIGO, 1) AS ID, 'COFRE Nº: '|| CODIGO || ' - DATA: ' || "
                                    "COALESCE(DATA_ABRE, '') AS DADOS FROM COFRE WHERE STATUS = 'ABERTO' "
                                    "AND ID_EMPRESA = :EMPRESA ORDER BY CODIGO"));
    // Bound at each opening rather than once, so a company set after construction still filters
    // the rows.
    for (TCrvQuery* q : {QryBanco, QryCofre})
        q->BeforeOpen = [this](TCrvQuery& q) { q.ParamByName(P("EMPRESA")).SetAsInteger(EmpresaCaixa()); };

    // an origin picked by the person with a single account or safe stands chosen: F2 concludes
    connect(rbBanco, &QRadioButton::toggled, this, [this] {
        // Two radio buttons in one group exclude each other, so rbBanco toggles on a change in
        // either direction and this single connection covers both. With one row the index goes
        // from -1 to 0; with two or more it stays at -1 until the person picks.
        ExecutarAcao([this] {
            EscolherOrigem();
            if (LbBancoCofre->count() == 1)
                LbBancoCofre->setCurrentIndex(0);
        });
    });
    // F2 with the list open takes the row it shows and concludes (the list would eat the key)
    LbBancoCofre->view()->installEventFilter(this);
    // The F2 handling in eventFilter clicks this button too, so a conclusion started there follows
    // the same path as the mouse.
    connect(btnConcluir, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Concluir(); }); });
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    if (abertura)
        EsvaziarComApagar(EditValor);
}

void TFrmOperacaoCaixa::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Qt delivers a show event each time the window is shown again; a second load would clear the
    // origin already chosen.
    if (FCarregado)
        return;
    // Set before loading, so a show event arriving while a message of the load is open does not
    // start it again.
    FCarregado = true;
    // the sale screen hands the operator over as properties
    if (EditID->text().isEmpty() && property("IdUsuario").isValid()) {
        // Reached only when EditID is empty: an operator the caller wrote directly wins over the
        // properties.
        EditID->setText(property("IdUsuario").toString());
        EditNome->setText(property("NomeUsuario").toString());
    }
    ExecutarAcao([this] {
        CarregarOperador();
        EscolherOrigem();
    });
}

int TFrmOperacaoCaixa::EmpresaCaixa() const { return Empresa > 0 ? Empresa : Sistema->Empresa(); }

void TFrmOperacaoCaixa::CarregarOperador()
{
    // Empty or non-numeric text converts to 0 and skips the lookup, while -1 is looked up like any
    // other code.
    const int id = EditID->text().toInt();
    if (id != 0) {
        TQueryPtr q = CriarQuery();
        q->SetSQL(P("SELECT * FROM CAD_USUARIO WHERE CODIGO=:ID"));
        q->ParamByName(P("ID")).SetAsInteger(id);
        q->Open();
        if (q->IsEmpty()) {
            if (FOperacao == TOperacaoCaixa::Abertura)
                MsgInforma(QStringLiteral("Operador(a) de caixa não encontrado."));
            else
                EditNome->setText(QStringLiteral("Operador(a) de caixa não encontrado."));
        } else {
            FSenha = q->FieldByName(P("SENHA")).AsString();
            // Only a reinforcement replaces the name with the table's; the other two keep what the
            // caller supplied.
            if (FOperacao == TOperacaoCaixa::Reforco)
                EditNome->setText(q->FieldByName(P("USERNAME")).AsString());
        }
    }
    if (FOperacao == TOperacaoCaixa::Abertura) {
        // Replaces the title given by the constructor. The cast works because this runs on
        // showing, when the derived object is complete.
        setWindowTitle(P("Abertura de Caixa"));
        if (auto* t = qobject_cast<TFrmAbreCaixa*>(this))
            t->FTitulo = P("ABERTURA DE CAIXA");
    }
    // the keyboard starts here whatever opened the window (the sale screen keeps its own focus
    // otherwise, and keys typed then go nowhere)
    activateWindow();
    EditSenha->setFocus();
}

void TFrmOperacaoCaixa::EscolherOrigem()
{
    // Closing and opening again reads the rows afresh, and the index of -1 set below makes the
    // person choose an origin deliberately.
    TCrvQuery* q = rbCofre->isChecked() ? QryCofre : QryBanco;
    q->Close();
    q->Open();
    CarregarEscolha(LbBancoCofre, *q, "DADOS", "ID");
    LbBancoCofre->setCurrentIndex(-1);
}

bool TFrmOperacaoCaixa::SenhaAceita() const
{
    // FSenha comes from CarregarOperador, so the operator must be loaded before this is asked.
    return SenhaDoUsuarioConfere(EditID->text().toInt(), EditSenha->text(), FSenha);
}

Currency TFrmOperacaoCaixa::Valor() const
{
    const TNumeroDigitado v = LerNumeroDigitado(EditValor->text());
    // Unreadable text counts as zero, which the opening takes as no initial amount and the other
    // two movements refuse.
    return v.Ok() ? v.Valor : Currency();
}

// Operador is the person in EditID, while NomeUsuario is the session's user; the two may differ.
// IdOrigem is 0 when no row is chosen, which an opening with a zero amount allows.
TMovimentoCaixaPDV TFrmOperacaoCaixa::Movimento(Currency valor) const
{
    TMovimentoCaixaPDV m;
    m.Operacao = FOperacao;
    m.Operador = EditID->text().toInt();
    m.NomeOperador = EditNome->text();
    m.Valor = valor;
    m.Origem = rbCofre->isChecked() ? TOrigemCaixa::Cofre : TOrigemCaixa::Banco;
    m.IdOrigem = LbBancoCofre->currentIndex() >= 0 ? LbBancoCofre->currentData().toInt() : 0;
    m.Terminal = BaseDados->NomeTerminal;
    m.NomeUsuario = Usuario->Nome();
    m.Empresa = EmpresaCaixa();
    return m;
}

bool TFrmOperacaoCaixa::OrigemEscolhida()
{
    if (LbBancoCofre->currentIndex() >= 0)
        return true;
    // a new shop has neither: say where each one is made
    auto vazia = [](TCrvQuery* q) {
        q->Close();
        q->Open();
        return q->IsEmpty();
    };
    // The safes are queried only when there is no bank account. This must be known before
    // EscolherOrigem reloads the list, since the longer message depends on both being empty.
    const bool nenhuma = vazia(QryBanco) && vazia(QryCofre);
    LbBancoCofre->hidePopup(); // an open list would cover the message
    EscolherOrigem();
    MsgInforma(nenhuma ? QStringLiteral("selecione o BANCO ou COFRE.\r\rNão há cofre aberto nem conta corrente cadastrada: "
                                        "abra o cofre em Financeiro > Movimentação > Cofre ou cadastre a conta em "
                                        "Pessoas > Outros > Conta Corrente.")
                       : P("selecione o BANCO ou COFRE."));
    LbBancoCofre->setFocus();
    return false;
}

void TFrmOperacaoCaixa::ImprimirSlip(int idCaixa, Currency valor, const QDateTime& momento)
{
    QDateTime data = momento;
    // The default argument is an invalid date, which is how the opening asks for the date stored
    // in its register's row.
    if (!data.isValid()) {
        TQueryPtr q = CriarQuery();
        q->SetSQL(P("SELECT DATA_ABRE_CAIXA FROM CAIXA WHERE ID=:ID"));
        q->ParamByName(P("ID")).SetAsInteger(idCaixa);
        q->Open();
        data = q->Fields(0).AsDateTime();
    }
    const bool pdv = ConfiguracaoTerminal("NFCE_DANFE") == u"PDV";
    const QString texto = TextoMovimentoCaixa(FOperacao, data, EditID->text(), EditNome->text(), valor, pdv);
    // the rows are committed: a printer failure is shown and the window still closes
    ExecutarAcao([&] { ImprimirComprovante(TituloMovimentoCaixa(FOperacao), texto); });
}

bool TFrmOperacaoCaixa::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == LbBancoCofre->view() && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F2) {
        // The highlighted row of an open list is not yet the combo's current index; copying it
        // over lets Concluir see the row the person is looking at.
        const QModelIndex linha = LbBancoCofre->view()->currentIndex();
        if (linha.isValid())
            LbBancoCofre->setCurrentIndex(linha.row());
        LbBancoCofre->hidePopup();
        btnConcluir->click();
        // Consumes the key, so the list does not handle it as well.
        return true;
    }
    return QDialog::eventFilter(obj, e);
}

void TFrmOperacaoCaixa::keyPressEvent(QKeyEvent* e)
{
    if (!TeclaConcluirSair(e, Qt::Key_F2, btnConcluir, btnSair))
        QDialog::keyPressEvent(e);
}

// --- opening ------------------------------------------------------------------------------------

TFrmAbreCaixa::TFrmAbreCaixa(QWidget* parent) : TFrmOperacaoCaixa(TOperacaoCaixa::Abertura, parent)
{
    setWindowTitle(P("Abertura de caixa"));
}

void TFrmAbreCaixa::Concluir()
{
    if (!LerValorDigitado(EditValor, P("Valor")))
        return;
    // the act, in the register's company, lasts until the register is written
    const TAtoEmCurso ato = IniciarAto(TAto::AberturaCaixa, EmpresaCaixa());
    // The act object lives until the method returns, so the register is written while it is still
    // held.
    if (!ato)
        return;
    // only 0 is nobody: the master opens under its own code (-1)
    if (EditID->text().toInt() == 0) {
        MsgInforma(P("Informe o campo ID Operador(a)"), TituloOperador());
        EditID->setFocus();
        return;
    }
    if (EditSenha->text().trimmed().isEmpty()) {
        MsgInforma(P("Informe o campo Senha"), TituloOperador());
        EditSenha->setFocus();
        return;
    }
    if (!SenhaAceita()) {
        MsgInforma(P("Senha INCORRETA."), TituloOperador());
        EditSenha->setFocus();
        return;
    }
    const Currency valor = Valor();
    // An opening with 0,00 needs no origin and skips this check; with 100,00 an account or safe
    // must be selected.
    if (valor > Currency() && !OrigemEscolhida())
        return;
    CaixaAberto = AbrirCaixaPDV(Movimento(valor));
    CaixaAbertoUsuario(); // the shared query finds the new register
    // No moment is passed, so the slip takes the opening date from the new register's row.
    ImprimirSlip(CaixaAberto, valor);
    accept();
}

// --- withdrawal and reinforcement -------------------------------------------------------------------

TFrmRetiradaPDV::TFrmRetiradaPDV(QWidget* parent) : TFrmMovimentoCaixa(TOperacaoCaixa::Sangria, parent)
{
    setWindowTitle(P("Retirada do Caixa"));
}

TFrmReforcoCaixaPDV::TFrmReforcoCaixaPDV(QWidget* parent) : TFrmMovimentoCaixa(TOperacaoCaixa::Reforco, parent)
{
    setWindowTitle(QStringLiteral("Reforço de Caixa"));
}

void TFrmMovimentoCaixa::Concluir()
{
    if (!LerValorDigitado(EditValor, P("Valor")))
        return;
    const TAtoEmCurso ato =
        IniciarAto(FOperacao == TOperacaoCaixa::Sangria ? TAto::RetiradaCaixa : TAto::ReforcoCaixa, EmpresaCaixa());
    if (!ato)
        return;
    const Currency valor = Valor();
    if (EditSenha->text().trimmed().isEmpty()) {
        MsgInforma(P("Informe o campo Senha"));
        EditSenha->setFocus();
        return;
    }
    // Unlike the opening, a movement of zero is refused, since there would be nothing to move.
    if (valor <= Currency()) {
        MsgInforma(P("Informe o campo Valor"));
        EditValor->setFocus();
        return;
    }
    if (!SenhaAceita()) {
        MsgInforma(P("Senha incorreta."));
        EditSenha->setFocus();
        return;
    }
    if (!OrigemEscolhida())
        return;
    // A register given by the caller wins; otherwise the user's open one is looked up, and 0 means
    // there is none. This precedes the write because MovimentarCaixaPDV needs the register's id.
    const int caixa = IdCaixa > 0 ? IdCaixa : CaixaAbertoUsuario();
    if (caixa == 0) {
        MsgInforma(QStringLiteral("Caixa está fechado: Abra o Caixa"), P("Status do Caixa"));
        return;
    }
    MovimentarCaixaPDV(caixa, Movimento(valor));
    // a withdrawal is dated when it is made, not when the register was opened
    ImprimirSlip(caixa, valor, QDateTime::currentDateTime());
    accept();
}

void RegistrarTelasCaixa()
{
    // The sale screen opens these windows by class name and silently does nothing when a name is
    // not registered, so a new window of this kind must be added here.
    RegistrarClasse<TFrmAbreCaixa>();
    RegistrarClasse<TFrmRetiradaPDV>();
    RegistrarClasse<TFrmReforcoCaixaPDV>();
}

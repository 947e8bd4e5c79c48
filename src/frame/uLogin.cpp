/*
 * Runs the login: a full-screen dialog takes company, user name and password, checks them against
 * the configured master account or the user table, and stores the result in the shared Usuario and
 * Sistema objects. The company list is loaded on construction, and the first show selects the
 * configured company. Confirming goes through a chain of refusals, and only an entry that passes
 * them reaches the common accepting step; leaving the dialog ends the application. A second,
 * smaller dialog asks the logged-in user for the password again, comparing it with the one kept in
 * Usuario at login.
 */
#include "uLogin.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Criptografia.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvCores.h"
#include "CrvQuery.h"
#include "IniFile.h"
#include "KeyPreview.h"
#include "uPrincipal.h"

// Set by the constructor and cleared by the destructor, so it is null while no login window
// exists.
TFrmAcesso* FrmAcesso = nullptr;

namespace {

// Looks in three places, and the first non-empty value wins: the environment variable, the key in
// the PARAMETROS section of the INI file, then the default. An INI value made only of blanks
// counts as empty because it is trimmed first; the environment value is returned exactly as it
// stands.
QString Configuracao(const char* variavel, const QString& chaveIni, const QString& padrao)
{
    const QString ambiente = qEnvironmentVariable(variavel);
    if (!ambiente.isEmpty())
        return ambiente;
    if (QFileInfo::exists(CaminhoArquivoINI())) {
        const QString ini = TIniFile(CaminhoArquivoINI()).ReadString(QStringLiteral("PARAMETROS"), chaveIni).trimmed();
        if (!ini.isEmpty())
            return ini;
    }
    return padrao;
}

// Upper-case typing, as the login edits force it.
void ForcarMaiusculas(QLineEdit* edit)
{
    // textEdited is emitted for the user's typing and not for setText, so the setText below does
    // not call this handler again. For the same reason text set by code is not converted here, and
    // FormShow upper-cases the name itself.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& t) {
        const QString maiusculo = t.toUpper();
        if (maiusculo != t) {
            // setText moves the cursor to the end, so the position is kept and put back. Typing x
            // between A and B gives "AxB" with the cursor at 2; the text becomes "AXB" and the
            // cursor returns to 2.
            const int pos = edit->cursorPosition();
            edit->setText(maiusculo);
            edit->setCursorPosition(pos);
        }
    });
}

QLabel* Rotulo(const QString& texto, QWidget* pai)
{
    auto* l = new QLabel(texto, pai);
    l->setStyleSheet(QStringLiteral("color: #444444; font-weight: bold;"));
    return l;
}

} // namespace

// Read again on each call, so a changed setting counts from the next check. The value comes back
// in the case it was written in; callers upper-case it before comparing.
QString UsuarioMaster()
{
    return Configuracao("CARAVO_MASTER_USUARIO", QStringLiteral("MasterUsuario"), QStringLiteral("MASTER"));
}

QString SenhaMaster()
{
    return Configuracao("CARAVO_MASTER_SENHA", QStringLiteral("MasterSenha"), QStringLiteral("TRAVE@5317"));
}

// The typed text is trimmed and upper-cased before either check. The master's code is compared
// with the configured password and ignores the stored one; other codes are verified against the
// stored hash. An empty typed password for the master, or an empty stored one for another user,
// gives false.
bool SenhaDoUsuarioConfere(int codigo, const QString& digitada, const QString& guardada)
{
    const QString senha = digitada.trimmed().toUpper();
    if (codigo == kCodigoUsuarioMaster)
        return !senha.isEmpty() && senha == SenhaMaster().toUpper();
    // stored passwords are salted hashes: checked, never compared as text
    return !guardada.isEmpty() && TCriptografia::VerificarSenha(senha, guardada);
}

// --- TFrmAcesso ------------------------------------------------------------------------

TFrmAcesso::TFrmAcesso(QWidget* parent) : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
{
    FrmAcesso = this;
    setObjectName(QStringLiteral("FrmAcesso"));
    setModal(true);
    setWindowState(Qt::WindowFullScreen);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, CorDeTColor(5723991));
    setPalette(p);

    Pnl_Principal = new QFrame(this);
    Pnl_Principal->setObjectName(QStringLiteral("Pnl_Principal"));
    // wider when a company's name needs it
    Pnl_Principal->setMinimumSize(640, 380);
    Pnl_Principal->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Pnl_Principal->setAutoFillBackground(true);
    QPalette pb = Pnl_Principal->palette();
    pb.setColor(QPalette::Window, Qt::white);
    Pnl_Principal->setPalette(pb);
    auto* linha = new QHBoxLayout(Pnl_Principal);
    linha->setContentsMargins(0, 0, 0, 0);

    auto* lateral = new QFrame(Pnl_Principal);
    lateral->setFixedWidth(240);
    lateral->setStyleSheet(QStringLiteral("background-color: #1762A1; color: white;"));
    auto* ll = new QVBoxLayout(lateral);
    auto* produto = new QLabel(QStringLiteral("Caravo ERP FISCAL"), lateral);
    produto->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    produto->setWordWrap(true);
    auto* boasVindas = new QLabel(QStringLiteral("Bem-vindo ao Caravo ERP Fiscal."), lateral);
    boasVindas->setWordWrap(true);
    ll->addStretch(1);
    ll->addWidget(produto);
    ll->addWidget(boasVindas);
    ll->addStretch(2);
    linha->addWidget(lateral);

    auto* form = new QVBoxLayout();
    form->setContentsMargins(24, 8, 24, 24);
    btnFechar = new QPushButton(QStringLiteral("✕"), Pnl_Principal);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnFechar->setFlat(true);
    // grows with a larger font, never below its usual square
    btnFechar->setMinimumSize(28, 28);
    btnFechar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Keeps the close button out of the Tab order and stops a click from taking the focus off the
    // fields.
    btnFechar->setFocusPolicy(Qt::NoFocus);
    auto* barra = new QHBoxLayout();
    barra->addStretch(1);
    barra->addWidget(btnFechar);
    form->addLayout(barra);
    LblMensagem = new QLabel(QStringLiteral("Digite seu Usuário e sua Senha:"), Pnl_Principal);
    LblMensagem->setStyleSheet(QStringLiteral("font-size: 16px;"));
    form->addWidget(LblMensagem);
    form->addSpacing(8);
    form->addWidget(Rotulo(QStringLiteral("EMPRESA"), Pnl_Principal));
    cbxEmpresa = new QComboBox(Pnl_Principal);
    cbxEmpresa->setObjectName(QStringLiteral("cbxEmpresa"));
    form->addWidget(cbxEmpresa);
    form->addWidget(Rotulo(QStringLiteral("LOGIN"), Pnl_Principal));
    EditUsuario = new QLineEdit(Pnl_Principal);
    EditUsuario->setObjectName(QStringLiteral("EditUsuario"));
    EditUsuario->setMaxLength(30);
    ForcarMaiusculas(EditUsuario);
    form->addWidget(EditUsuario);
    form->addWidget(Rotulo(QStringLiteral("SENHA"), Pnl_Principal));
    EditSenha = new QLineEdit(Pnl_Principal);
    EditSenha->setObjectName(QStringLiteral("EditSenha"));
    EditSenha->setEchoMode(QLineEdit::Password);
    EditSenha->setMaxLength(30);
    ForcarMaiusculas(EditSenha);
    form->addWidget(EditSenha);
    form->addStretch(1);
    auto* botoes = new QHBoxLayout();
    btnConfirma = new QPushButton(QStringLiteral("Confirma (Enter)"), Pnl_Principal);
    btnConfirma->setObjectName(QStringLiteral("btnConfirma"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then click
    // one of them. Enter is handled by TratarTecla instead, whichever field has the focus.
    btnConfirma->setAutoDefault(false);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), Pnl_Principal);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setAutoDefault(false);
    botoes->addWidget(btnConfirma);
    botoes->addWidget(btnCancelar);
    form->addLayout(botoes);
    linha->addLayout(form, 1);

    connect(btnConfirma, &QPushButton::clicked, this, [this] { Confirmar(); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
    connect(btnFechar, &QPushButton::clicked, this, [this] { Cancelar(); });
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* e, QWidget*) { return TratarTecla(e); });

    QryFilial = new TCrvQuery(ConexaoPrincipal(), this);
    // Builds the text shown in the list: company 3 named LOJA in RECIFE reads "(3) LOJA (RECIFE)".
    // A missing name or city becomes an empty text, since joining a null would make the whole
    // label null.
    QryFilial->SetSQL(QStringLiteral(
        "SELECT COALESCE(EMPRESA, 1) AS ID,  '(' ||CAST(EMPRESA AS  VARCHAR(3) ) || ') ' || "
        "TRIM(COALESCE(EMP_NOME, '')) || ' (' || TRIM(COALESCE(EMP_CIDADE,'')) || ')' AS DADOS FROM VIEW_EMPRESA"));
    QryFilial->Open();
    // Each item carries the company number as its data. Confirmar and Aceitar read that number,
    // not the position in the list or the text.
    for (QryFilial->First(); !QryFilial->Eof(); QryFilial->Next())
        cbxEmpresa->addItem(QryFilial->FieldByName(QStringLiteral("DADOS")).AsString(),
                            QryFilial->FieldByName(QStringLiteral("ID")).AsInteger());
}

TFrmAcesso::~TFrmAcesso()
{
    // The key handler holds a lambda that calls back into this dialog, so it is removed while the
    // dialog's own members still exist.
    delete m_teclas;
    // Another login window may have taken over the global pointer in the meantime; only its
    // current holder clears it.
    if (FrmAcesso == this)
        FrmAcesso = nullptr;
}

bool TFrmAcesso::TratarTecla(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Confirmar();
        return true;
    case Qt::Key_Escape:
        Cancelar();
        return true;
    default:
        return false;
    }
}

void TFrmAcesso::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    CentralizarPainel();
    // A window can be shown more than once. The panel is centred on each show, but the fields are
    // prepared only on the first, so typed text and the chosen company survive a hide and show.
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

void TFrmAcesso::FormShow()
{
    // Company 1 is the default when the INI names none.
    const int empresa = InfFile->LerItemINI(QStringLiteral("PARAMETROS"), QStringLiteral("Empresa"), 1);
    // The flag file fills in the master's name; the password is always typed.
    if (QFileInfo::exists(ArquivoSenhaMaster()))
        EditUsuario->setText(UsuarioMaster().toUpper());
    LoginEfetuado = false;
    QryFilial->First();
    // findData gives -1 when the company is not in the list, which leaves nothing selected. With 4
    // in the INI and only companies 1 and 2 listed, the user must choose one before Confirmar goes
    // on.
    cbxEmpresa->setCurrentIndex(cbxEmpresa->findData(empresa));
    if (cbxEmpresa->currentIndex() >= 0)
        QryFilial->Locate(QStringLiteral("ID"), {empresa});
    EditUsuario->setFocus();
}

void TFrmAcesso::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    CentralizarPainel();
}

void TFrmAcesso::CentralizarPainel()
{
    // the panel sits on no layout: it takes the size its controls need (a larger font, a long
    // company name), or it would cut them
    Pnl_Principal->resize(Pnl_Principal->sizeHint().expandedTo(Pnl_Principal->minimumSize()).boundedTo(size()));
    // Must follow the resize, because the position depends on the panel's final size. In a window
    // 1366 wide, a panel of 640 starts at 683 - 320 = 343.
    Pnl_Principal->move(qRound(width() / 2.0 - Pnl_Principal->width() / 2.0),
                        qRound(height() / 2.0 - Pnl_Principal->height() / 2.0));
}

// Checks in this order: company, blank name, blank password, master account, user row, active
// flag, rights in the company. Each refusal shows a message and returns with the dialog still
// open; an exception is reported and also leaves it open. Only Aceitar closes it as a success.
void TFrmAcesso::Confirmar()
{
    try {
        const int empresa = cbxEmpresa->currentIndex() >= 0 ? cbxEmpresa->currentData().toInt() : 0;
        if (cbxEmpresa->currentIndex() < 0 || empresa < 1) {
            MsgInforma(QStringLiteral("Informe a empresa que deseja trabalhar"), QString());
            return;
        }
        // The typed values go into Usuario before any check, and the checks use what it gives
        // back. The password kept there is also what TFrmAutenticarAcao compares with later.
        Usuario->SetNome(EditUsuario->text().toUpper());
        Usuario->SetSenha(EditSenha->text().toUpper());
        Usuario->SetMaster(false); // set again below only by the master account's branch
        const QString nome = Usuario->Nome();
        const QString senha = Usuario->Senha();
        if (EstaVazio(nome)) {
            LoginEfetuado = false;
            MsgInforma(QStringLiteral("Você esqueceu de informar o seu NOME de Login"), QString());
            EditUsuario->setFocus();
            return;
        }
        if (EstaVazio(senha)) {
            LoginEfetuado = false;
            MsgInforma(QStringLiteral("Você esqueceu de informar a sua SENHA Login"), QString());
            EditSenha->setFocus();
            return;
        }
        // The master account is settled from the configuration alone, without reading the user
        // table. Blank entries have already been refused above.
        if (nome == UsuarioMaster().toUpper() && senha == SenhaMaster().toUpper()) {
            Usuario->SetMaster(true);
            Aceitar(kCodigoUsuarioMaster);
            return;
        }
        // The user by name; the password is checked here, never compared in SQL.
        auto q = CriarQuery();
        // the master's own row has no password and is never a way in
        q->SetSQL(QStringLiteral("SELECT * FROM CAD_USUARIO WHERE UPPER(USERNAME)=:USERNAME AND CODIGO > 0 ORDER BY CODIGO"));
        q->ParamByName(QStringLiteral("USERNAME")).SetAsString(nome);
        q->Open();
        bool achou = false;
        // More than one row may hold the same name; the first in CODIGO order whose password
        // matches is taken. The break leaves the query on that row, and the code, active flag and
        // stored password read below come from it.
        for (q->First(); !q->Eof(); q->Next())
            if (TCriptografia::VerificarSenha(senha, q->FieldByName(QStringLiteral("SENHA")).AsString())) {
                achou = true;
                break;
            }
        if (!achou) {
            LoginEfetuado = false;
            MsgInforma(QStringLiteral("Usuário \"") + nome + QStringLiteral("\" não foi reconhecido pelo sistema."),
                       QStringLiteral("Acesso negado"));
            EditUsuario->setFocus();
            return;
        }
        const int codigo = q->FieldByName(QStringLiteral("CODIGO")).AsInteger();
        // a refused login writes nothing
        const TCrvField* ativo = q->FindField(QStringLiteral("ATIVO"));
        // Only the value NAO blocks the user, whatever its case or surrounding blanks. Other
        // values pass, and so does a table without this column.
        if (ativo && ativo->AsString().trimmed().toUpper() == QStringLiteral("NAO")) {
            ExibirAviso(QStringLiteral("ATENÇÃO"), QStringLiteral("Prezado(a): ") + nome,
                        QStringLiteral("Você está cadastrado no sistema, porém seu acesso não está autorizado.\r\n"
                                       "Por favor, informe ao administrador do sistema."),
                        QString(), QStringLiteral("OK"));
            LoginEfetuado = false;
            EditUsuario->setFocus();
            return;
        }
        // a user whose rights lie in other companies only (or whose rows here were all revoked) has
        // nothing to do in this one: said here, not screen by screen; a user with no rows anywhere is
        // a first access, given only in the company that created him (one made before that was
        // recorded: in any)
        {
            // Returns one row with three values: the user's permission rows in all companies, how
            // many of them grant something in the chosen company, and the company that created the
            // user. The sum is null when there are no rows, so it is looked at only when the first
            // count is above zero.
            TQueryPtr r = AbrirQuery(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN IDEMPRESA = :E AND 'SIM' IN "
                                                    "(PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, PERMISSAO_EDITAR, "
                                                    "PERMISSAO_EXCLUIR) THEN 1 ELSE 0 END), "
                                                    "(SELECT EMPRESA_CADASTRO FROM CAD_USUARIO WHERE CODIGO = :U) "
                                                    "FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U"),
                                     {{QStringLiteral("U"), codigo}, {QStringLiteral("E"), empresa}});
            const bool semLinhas = r->Fields(0).AsInteger() == 0;
            const bool deOutraEmpresa = !r->Fields(2).IsNull() && r->Fields(2).AsInteger() != empresa;
            // For company 2: five rows that all belong to company 1 give 5 and 0, so the login is
            // refused. No rows and a creating company of 1 is refused too; no rows and a creating
            // company of 2, or null, passes.
            if ((!semLinhas && r->Fields(1).AsInteger() == 0) || (semLinhas && deOutraEmpresa)) {
                LoginEfetuado = false;
                MsgInforma(QStringLiteral("O usuário %1 não tem permissões na empresa %2.\rEscolha uma empresa em que "
                                          "tenha permissões, ou peça ao administrador que as cadastre nesta.")
                               .arg(nome, cbxEmpresa->currentText().trimmed()),
                           QStringLiteral("Acesso negado"));
                // The focus goes to the company, since choosing another one is the way on.
                cbxEmpresa->setFocus();
                return;
            }
        }
        const QString guardada = q->FieldByName(QStringLiteral("SENHA")).AsString();
        // The plain password is at hand here and has just been verified, so a new hash can be made
        // from it. The user's code is passed explicitly because Usuario receives its ID only in
        // Aceitar. The mark is a named local so that it lasts until the UPDATE has run.
        if (TCriptografia::SenhaEmFormatoAntigo(guardada)) {
            // nobody is logged in yet: the login itself rewrites the password it just checked
            const TMarcaAto ato = MarcarAtoDoSistema(*ConexaoPrincipal(), "LoginUsuario", std::nullopt, codigo);
            ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE CAD_USUARIO SET SENHA = :SENHA WHERE CODIGO = :CODIGO"),
                                        {{QStringLiteral("SENHA"), TCriptografia::HashSenha(senha)},
                                         {QStringLiteral("CODIGO"), codigo}});
        }
        Aceitar(codigo);
    } catch (const std::exception& e) {
        TratarErroPadrao(e);
    }
}

// Common end of the master and ordinary logins. User, company and LoginEfetuado are set before
// accept(), so whoever waited for the dialog finds them filled in.
void TFrmAcesso::Aceitar(int codigo)
{
    Usuario->SetID(codigo);
    Sistema->SetEmpresa(cbxEmpresa->currentData().toInt());
    LoginEfetuado = true;
    accept();
}

void TFrmAcesso::Cancelar()
{
    // Ending the application may close this window again and come back here through reject(); the
    // flag makes that second call return at once.
    if (m_saindo)
        return;
    m_saindo = true;
    // The login can be open without a main window, in which case only the dialog is closed.
    if (FrmPrincipal)
        FrmPrincipal->TerminarAplicacao();
    // The base version is called by name: the dialog's own reject() leads back to Cancelar, which
    // would return at the flag and leave the window open.
    QDialog::reject();
}

// Closing the window through the system also arrives here, so it ends the application just as the
// Cancelar button does.
void TFrmAcesso::reject()
{
    Cancelar();
}

// --- TFrmAutenticarAcao ----------------------------------------------------------------

TFrmAutenticarAcao::TFrmAutenticarAcao(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAutenticarAcao"));
    setWindowTitle(QStringLiteral("Assinatura eletrônica"));
    setModal(true);
    auto* l = new QVBoxLayout(this);
    auto* aviso = new QLabel(QStringLiteral("Você estará se responsabilizando pelas informações"), this);
    aviso->setStyleSheet(QStringLiteral("font-weight: bold;"));
    l->addWidget(aviso);
    l->addWidget(new QLabel(QStringLiteral("Responsável:"), this));
    EditResponsavel = new QLineEdit(Usuario->Nome(), this);
    EditResponsavel->setObjectName(QStringLiteral("EditResponsavel"));
    // Shows who is signing; the name is that of the logged-in user and cannot be changed here.
    EditResponsavel->setReadOnly(true);
    EditResponsavel->setFocusPolicy(Qt::NoFocus);
    l->addWidget(EditResponsavel);
    l->addWidget(new QLabel(QStringLiteral("Digite sua Senha:"), this));
    EditSenha = new QLineEdit(this);
    EditSenha->setObjectName(QStringLiteral("EditSenha"));
    EditSenha->setEchoMode(QLineEdit::Password);
    l->addWidget(EditSenha);
    auto* botoes = new QHBoxLayout();
    btnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnConfirmar->setAutoDefault(false);
    btnCancelar->setAutoDefault(false);
    botoes->addWidget(btnConfirmar);
    botoes->addWidget(btnCancelar);
    l->addLayout(botoes);
    connect(btnConfirmar, &QPushButton::clicked, this, [this] { Confirmar(); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    // Enter and Escape click the buttons, so keyboard and mouse follow the same path.
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* e, QWidget*) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            btnConfirmar->click();
            return true;
        }
        if (e->key() == Qt::Key_Escape) {
            btnCancelar->click();
            return true;
        }
        return false;
    });
    setResult(QDialog::Rejected);
}

TFrmAutenticarAcao::~TFrmAutenticarAcao()
{
    delete m_teclas;
}

void TFrmAutenticarAcao::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    EditSenha->setFocus();
}

// Compares with the password kept in Usuario since the login, without reading the database. Both
// sides are upper-cased because this field, unlike the login's, accepts lower case. A wrong
// password leaves the dialog open for another try.
void TFrmAutenticarAcao::Confirmar()
{
    if (EditSenha->text().toUpper() != Usuario->Senha().toUpper()) {
        MsgInforma(QStringLiteral("Senha incorreta"), QStringLiteral("ATENÇÃO"));
        EditSenha->setFocus();
        return;
    }
    accept();
}

// Blocks until the dialog is answered. True means the password was confirmed; cancelling or
// closing the dialog gives false.
bool TUsuario::Autenticar()
{
    TFrmAutenticarAcao dialogo;
    return dialogo.exec() == QDialog::Accepted;
}

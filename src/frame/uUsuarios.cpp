/*
 * Maintains the system's users and, for each user and company, the rights over each screen.
 * QryCadastro holds the users and QryPermissoes the rights of the user being edited in the current
 * company, reloaded by ReabrirPermissoes. A save runs through ValidarUsuario, which leaves a
 * checked password in m_senhaNova, posts a pending rights row, and calls the base's save, whose
 * BeforePost stores the hash. One SQL rule on which users are within reach both filters the list
 * and refuses edits and deletions. Changes of rights are written inside an act obtained from
 * IniciarAto, and a refused act stops them.
 */
#include "uUsuarios.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QValidator>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Criptografia.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "ControlesTela.h"
#include "CrvException.h"
#include "DBControls.h"
#include "PintarGrade.h"
#include "uBaseDados.h"

namespace {

// Edits that force upper case as the user types.
class TMaiusculas : public QValidator
{
public:
    using QValidator::QValidator;
    // The text arrives by reference and is rewritten in place; nothing is ever refused. The
    // password edits use this validator too, so "abc" is compared and hashed as "ABC".
    State validate(QString& texto, int&) const override
    {
        texto = texto.toUpper();
        return Acceptable;
    }
};

// Decides which grid cells can be edited and which columns btnCadastrarPermissoesClick fills. The
// SELECT of QryPermissoes and the INSERT in DefinirTodas name the same four columns on their own,
// so a new right has to be added there as well.
const char* const kDireitos[] = {"PERMISSAO_INCLUIR", "PERMISSAO_EXCLUIR", "PERMISSAO_EDITAR", "PERMISSAO_VISUALIZAR"};

bool EhDireito(const QString& campo)
{
    for (const char* d : kDireitos)
        if (campo == QLatin1String(d))
            return true;
    return false;
}

// The rights grid: the four rights cells take what the user types; leaving the row posts it.
class TModeloPermissoes : public QIdentityProxyModel
{
public:
    // The dataset is both the source model and the object written through m_q. It is not owned
    // here and must exist for as long as a grid uses this model.
    TModeloPermissoes(TCrvQuery* q, QObject* pai) : QIdentityProxyModel(pai), m_q(q) { setSourceModel(q); }

    // The column is turned into its field by the dataset, because the columns are reordered and
    // partly hidden; a fixed column number would point at the wrong field.
    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        Qt::ItemFlags f = QIdentityProxyModel::flags(i);
        if (TCrvField* c = m_q->CampoDaColuna(i.column()); c && EhDireito(c->FieldName()))
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Writes one typed right. Each accepted cell is posted at once, so a row does not collect
    // several changes before it is saved; cells other than the four rights are refused.
    bool setData(const QModelIndex& i, const QVariant& v, int papel) override
    {
        TCrvField* c = m_q->CampoDaColuna(i.column());
        if (papel != Qt::EditRole || !c || !EhDireito(c->FieldName()))
            return false;
        // called from the grid's editor, also when the grid is left: a refusal is told, not thrown
        return GravarLinhaDaGrade(*m_q, [&] {
            // Model rows count from 0 and RecNo from 1: an edit in row 4 belongs to record 5. The
            // dataset must stand on that record before Edit, or the right would be written to
            // another screen.
            if (m_q->RecNo() != i.row() + 1)
                m_q->SetRecNo(i.row() + 1);
            // a right typed is an act on rights: asked as it is made, and written inside it
            const TAtoEmCurso ato = IniciarAto(TAto::AlteracaoPermissoes);
            // A refused act ends here, before Edit, so the dataset is left as it was.
            if (!ato)
                return false;
            if (m_q->State() == TDataSetState::dsBrowse)
                m_q->Edit();
            // What is typed is normalised, " sim " becoming "SIM", because the rights are compared
            // with the exact text 'SIM' in SQL.
            m_q->FieldByName(c->FieldName()).SetAsString(v.toString().trimmed().toUpper());
            m_q->Post();
            return true;
        });
    }

private:
    TCrvQuery* m_q;
};

// The validator is a child of the edit and is freed with it.
QLineEdit* EditMaiusculo(QWidget* pai, const char* nome)
{
    auto* e = new QLineEdit(pai);
    e->setObjectName(QLatin1String(nome));
    e->setValidator(new TMaiusculas(e));
    return e;
}

// Without a focus policy a click leaves the focus in the field or cell where the user was typing.
QPushButton* BotaoDeUsuarios(QWidget* pai, const char* nome, const QString& texto)
{
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The companies of `usuario` (an SQL expression) where the current user (:EU) does not hold the
// users screen (with the right `direito` there too, a column of PERMISSAO_USUARIO, when given):
// those he has rights in; with no rights yet, the company that created him (his first access gets
// every right there); with neither, 0: he belongs to no company, and only the master reaches him.
QString SqlEmpresasForaDoAlcance(const QString& usuario, const QString& direito = {})
{
    // The %1 stays open here and is filled twice further down, with P.IDEMPRESA and with
    // U.EMPRESA_CADASTRO. A right given as `direito` is added to the test for seeing the screen,
    // it does not replace it: with PERMISSAO_EDITAR both columns must be 'SIM' in that company.
    const QString semTela = QStringLiteral("NOT EXISTS (SELECT 1 FROM PERMISSAO_USUARIO M JOIN FORMULARIO F ON "
                                           "F.IDFORMULARIO = M.IDFORMULARIO WHERE M.IDUSUARIO = :EU AND M.IDEMPRESA = %1 AND "
                                           "UPPER(F.NOME_FORMULARIO) = 'TFRMUSUARIOS' AND M.PERMISSAO_VISUALIZAR = 'SIM'") +
                            (direito.isEmpty() ? QString() : QStringLiteral(" AND M.") + direito + QStringLiteral(" = 'SIM'")) +
                            QStringLiteral(")");
    // True only for a user without a single rights row in any company; it keeps the second and
    // third parts of the union away from users who have rows.
    const QString semDireitos = QStringLiteral("NOT EXISTS (SELECT 1 FROM PERMISSAO_USUARIO R WHERE R.IDUSUARIO = %1)").arg(usuario);
    // With the current user holding the screen in company 1 only: a user with rights in 1 and 2
    // yields 2; one without rights, created by 1, yields nothing and is within reach; one with
    // neither yields 0. Companies may repeat, since there is a rights row per screen, which does
    // not matter to NOT EXISTS or to FIRST 1. The four texts go into one arg call, so a % inside
    // an inserted text is not taken for a placeholder.
    return QStringLiteral("SELECT P.IDEMPRESA FROM PERMISSAO_USUARIO P WHERE P.IDUSUARIO = %1 AND %2 "
                          "UNION ALL SELECT U.EMPRESA_CADASTRO FROM CAD_USUARIO U WHERE U.CODIGO = %1 AND "
                          "U.EMPRESA_CADASTRO IS NOT NULL AND %4 AND %3 "
                          "UNION ALL SELECT 0 FROM CAD_USUARIO U WHERE U.CODIGO = %1 AND U.EMPRESA_CADASTRO IS NULL AND %4")
        .arg(usuario, semTela.arg(QStringLiteral("P.IDEMPRESA")), semTela.arg(QStringLiteral("U.EMPRESA_CADASTRO")), semDireitos);
}

// Refuses the change of a user with rights in a company where the current user does not hold
// the users screen, or may not edit (`excluir`: delete) users there: the database's guard reads
// the same (the master changes anyone).
void ExigirUsuarioAoAlcance(int usuario, const QString& nome, bool excluir = false)
{
    // The master passes, and so does a code of 0 or less, which stands for a user not saved yet.
    if (Usuario->Master() || usuario <= 0)
        return;
    // Gives the lowest company out of reach, or -1 when there is none. Zero is a real answer, the
    // user without any company, which is why "none" cannot be 0; with 2 and 5 out of reach the
    // answer is 2.
    auto fora = [usuario](const QString& direito) {
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT FIRST 1 X.IDEMPRESA FROM (") + SqlEmpresasForaDoAlcance(QStringLiteral(":U"), direito) +
                                     QStringLiteral(") X ORDER BY 1"),
                                 {{QStringLiteral("U"), usuario}, {QStringLiteral("EU"), Usuario->ID()}});
        return q->IsEmpty() ? -1 : q->Fields(0).AsInteger();
    };
    // Asked first without a particular right, so that the message can tell having no access to the
    // screen there from having access without the right to edit or delete.
    const int semTela = fora({});
    if (semTela == 0)
        throw ECrvException(QStringLiteral("O usuário %1 não tem permissões nem empresa de cadastro: só o administrador pode "
                                           "alterá-lo.")
                                .arg(nome));
    if (semTela > 0)
        throw ECrvException(QStringLiteral("O usuário %1 tem permissões na empresa %2, onde você não tem acesso ao cadastro de "
                                           "usuários: só quem o tem lá (ou o administrador) pode alterá-lo.")
                                .arg(nome)
                                .arg(semTela));
    // Only companies above 0 matter here: the 0 case does not depend on the right asked for, and
    // has already been thrown above.
    if (const int semDireito = fora(excluir ? QStringLiteral("PERMISSAO_EXCLUIR") : QStringLiteral("PERMISSAO_EDITAR"));
        semDireito > 0)
        throw ECrvException(QStringLiteral("O usuário %1 tem permissões na empresa %2, onde você não pode %3 usuários: só quem "
                                           "pode lá (ou o administrador) pode %4.")
                                .arg(nome)
                                .arg(semDireito)
                                .arg(excluir ? QStringLiteral("excluir") : QStringLiteral("alterar"),
                                     excluir ? QStringLiteral("excluí-lo") : QStringLiteral("alterá-lo")));
}

} // namespace

// Sets up both queries first, then builds the edit page on them, and connects the events last,
// when the widgets they use exist.
TFrmUsuarios::TFrmUsuarios(QWidget* parent) : TFrmBaseCrud(parent)
{
    Titulo(QStringLiteral("Cadastro de Usuário"));
    EditPesq->setPlaceholderText(QStringLiteral("Digite aqui o nome do Usuário..."));
    // the master account's own row is not one of the shop's users
    // users belong to the companies they have rights in: only those whose rights all lie where
    // the user holds this screen are listed (the master sees everyone)
    QryCadastro->SetSQL(QStringLiteral("SELECT * FROM CAD_USUARIO\nWHERE\nUPPER(NOME) LIKE UPPER(:Procurar) AND CODIGO > 0\n"
                                       "AND (:MASTER = 'S' OR NOT EXISTS (") +
                        SqlEmpresasForaDoAlcance(QStringLiteral("CAD_USUARIO.CODIGO")) + QStringLiteral("))\n/*where*/"));
    // Filled at each opening, not once: 'S' in MASTER switches the whole reach test off, and EU is
    // the user whose access to the screen is compared.
    QryCadastro->BeforeOpen = [](TCrvQuery& q) {
        q.ParamByName(QStringLiteral("MASTER")).SetAsString(Usuario->Master() ? QStringLiteral("S") : QStringLiteral("N"));
        q.ParamByName(QStringLiteral("EU")).SetAsInteger(Usuario->ID());
    };
    QryCadastro->Campo(QStringLiteral("CODIGO")).SetDisplayLabel(QStringLiteral("Código"));
    QryCadastro->Campo(QStringLiteral("CODIGO")).SetDisplayWidth(70);
    QryCadastro->Campo(QStringLiteral("NOME")).SetDisplayLabel(QStringLiteral("Nome"));
    // The search grid shows code and name only (never the stored password).
    QryCadastro->AfterOpen = [](TCrvQuery& q) {
        for (int i = 0; i < q.FieldCount(); ++i) {
            TCrvField& f = q.Fields(i);
            f.SetVisible(f.FieldName() == QLatin1String("CODIGO") || f.FieldName() == QLatin1String("NOME"));
        }
    };
    // A new user starts active; MostrarAtivo turns this value into the marked radio button.
    QryCadastro->OnNewRecord = [](TCrvQuery& q) { q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM")); };

    QryPermissoes = new TCrvQuery(ConexaoPrincipal(), this);
    QryPermissoes->setObjectName(QStringLiteral("QryPermissoes"));
    // The LEFT JOIN only adds the screen's name and title: a rights row whose screen is not found
    // in FORMULARIO is still listed, with both empty.
    QryPermissoes->SetSQL(QStringLiteral(
        "SELECT PERMISSAO_USUARIO.IDPERMISSAO_USUARIO, PERMISSAO_USUARIO.IDFORMULARIO, PERMISSAO_USUARIO.IDUSUARIO,\n"
        "PERMISSAO_USUARIO.IDEMPRESA, PERMISSAO_USUARIO.PERMISSAO_INCLUIR, PERMISSAO_USUARIO.PERMISSAO_EXCLUIR,\n"
        "PERMISSAO_USUARIO.PERMISSAO_EDITAR, PERMISSAO_USUARIO.PERMISSAO_VISUALIZAR,\n"
        "FORMULARIO.NOME_FORMULARIO, FORMULARIO.TITULO_FORMULARIO\n"
        "FROM PERMISSAO_USUARIO\n"
        "LEFT JOIN FORMULARIO ON FORMULARIO.IDFORMULARIO = PERMISSAO_USUARIO.IDFORMULARIO\n"
        "WHERE PERMISSAO_USUARIO.IDUSUARIO = :IDUSUARIO\n"
        "AND PERMISSAO_USUARIO.IDEMPRESA = :IDEMPRESA\n"
        "ORDER BY FORMULARIO.TITULO_FORMULARIO"));
    // The SELECT joins two tables, so the one that receives the changes has to be named.
    QryPermissoes->UpdateTableName = QStringLiteral("PERMISSAO_USUARIO");
    // The title comes last in the SELECT but heads the grid, so it is moved to the first position
    // after each open.
    QryPermissoes->AfterOpen = [](TCrvQuery& q) { q.MoverCampo(q.FieldByName(QStringLiteral("TITULO_FORMULARIO")), 0); };
    // Hidden from the grid only. The fields stay in the dataset, where IDFORMULARIO serves to
    // locate a screen and the three codes are filled in for new rows.
    for (const char* oculto : {"IDPERMISSAO_USUARIO", "IDFORMULARIO", "IDUSUARIO", "IDEMPRESA", "NOME_FORMULARIO"})
        QryPermissoes->Campo(QLatin1String(oculto)).SetVisible(false);
    TCrvField& titulo = QryPermissoes->Campo(QStringLiteral("TITULO_FORMULARIO"));
    titulo.SetDisplayLabel(QStringLiteral("Formulário"));
    // The title and the name belong to FORMULARIO, not to the table being updated, so they must
    // not be changed through this query.
    titulo.ReadOnly = true;
    QryPermissoes->Campo(QStringLiteral("NOME_FORMULARIO")).ReadOnly = true;
    QryPermissoes->Campo(QStringLiteral("PERMISSAO_INCLUIR")).SetDisplayLabel(QStringLiteral("Incluir"));
    QryPermissoes->Campo(QStringLiteral("PERMISSAO_EXCLUIR")).SetDisplayLabel(QStringLiteral("Excluir"));
    QryPermissoes->Campo(QStringLiteral("PERMISSAO_EDITAR")).SetDisplayLabel(QStringLiteral("Editar"));
    QryPermissoes->Campo(QStringLiteral("PERMISSAO_VISUALIZAR")).SetDisplayLabel(QStringLiteral("Visualizar"));

    // Edit page.
    AreaCadastro->setAutoFillBackground(true);
    QPalette p = AreaCadastro->palette();
    p.setColor(QPalette::Window, Qt::white);
    AreaCadastro->setPalette(p);
    EditNome = EditMaiusculo(AreaCadastro, "EditNome");
    TDBVinculo::Ligar(EditNome, dsCadastro, QStringLiteral("NOME"));
    LayoutCadastro->addRow(QStringLiteral("Nome do Usuário"), EditNome);
    EditUsuario = EditMaiusculo(AreaCadastro, "EditUsuario");
    TDBVinculo::Ligar(EditUsuario, dsCadastro, QStringLiteral("USERNAME"));
    LayoutCadastro->addRow(QStringLiteral("Usuário"), EditUsuario);
    // Neither password edit is linked to the dataset, unlike the name and the user name: the typed
    // text reaches SENHA only through ValidarUsuario and BeforePost, as a hash.
    EditSenha = EditMaiusculo(AreaCadastro, "EditSenha");
    EditSenha->setEchoMode(QLineEdit::Password);
    EditConfirma = EditMaiusculo(AreaCadastro, "EditConfirma");
    EditConfirma->setEchoMode(QLineEdit::Password);
    btnExibir = BotaoDeUsuarios(AreaCadastro, "btnExibir", QStringLiteral("Exibir"));
    auto* linhaSenha = new QHBoxLayout;
    linhaSenha->addWidget(EditSenha, 1);
    linhaSenha->addWidget(btnExibir);
    LayoutCadastro->addRow(QStringLiteral("Senha"), linhaSenha);
    LayoutCadastro->addRow(QStringLiteral("Confirma Senha"), EditConfirma);
    RadioAtivo = new QGroupBox(QStringLiteral("Usuário Ativo"), AreaCadastro);
    RadioAtivo->setObjectName(QStringLiteral("RadioAtivo"));
    auto* lr = new QHBoxLayout(RadioAtivo);
    rbAtivoSim = new QRadioButton(QStringLiteral("Sim"), RadioAtivo);
    rbAtivoSim->setObjectName(QStringLiteral("rbAtivoSim"));
    rbAtivoNao = new QRadioButton(QStringLiteral("Não"), RadioAtivo);
    rbAtivoNao->setObjectName(QStringLiteral("rbAtivoNao"));
    lr->addWidget(rbAtivoSim);
    lr->addWidget(rbAtivoNao);
    LayoutCadastro->addRow(QString(), RadioAtivo);

    auto* permissoes = new QWidget(AreaCadastro);
    auto* lp = new QHBoxLayout(permissoes);
    auto* botoes = new QVBoxLayout;
    btnCadastrarPermissoes = BotaoDeUsuarios(permissoes, "btnCadastrarPermissoes", QStringLiteral("Cadastrar Permissões"));
    btnLiberarTudo = BotaoDeUsuarios(permissoes, "btnLiberarTudo", QStringLiteral("Liberar Tudo"));
    btnBloquearTudo = BotaoDeUsuarios(permissoes, "btnBloquearTudo", QStringLiteral("Bloquear Tudo"));
    botoes->addWidget(btnCadastrarPermissoes);
    botoes->addWidget(btnLiberarTudo);
    botoes->addWidget(btnBloquearTudo);
    botoes->addStretch(1);
    lp->addLayout(botoes);
    GroupPermissoes = new QGroupBox(QStringLiteral("Controle de Permissões"), permissoes);
    GroupPermissoes->setObjectName(QStringLiteral("GroupPermissoes"));
    auto* lg = new QVBoxLayout(GroupPermissoes);
    GridPermissoes = new QTableView(GroupPermissoes);
    GridPermissoes->setObjectName(QStringLiteral("GridPermissoes"));
    // The grid sees the proxy, not the query, so that typing goes through setData and its act.
    m_modeloPermissoes = new TModeloPermissoes(QryPermissoes, this);
    GridPermissoes->setModel(m_modeloPermissoes);
    GridPermissoes->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Every trigger opens an editor, a single click included; flags() limits this to the four
    // rights.
    GridPermissoes->setEditTriggers(QAbstractItemView::AllEditTriggers);
    AplicarPintarGrade(GridPermissoes);
    lblSemPermissoes = new QLabel(GroupPermissoes);
    lblSemPermissoes->setObjectName(QStringLiteral("lblSemPermissoes"));
    lblSemPermissoes->setWordWrap(true);
    // Both notices start hidden; ReabrirPermissoes alone decides when they appear.
    lblSemPermissoes->setVisible(false);
    lg->addWidget(lblSemPermissoes);
    lblTelasSemPermissao = new QLabel(GroupPermissoes);
    lblTelasSemPermissao->setObjectName(QStringLiteral("lblTelasSemPermissao"));
    lblTelasSemPermissao->setWordWrap(true);
    lblTelasSemPermissao->setVisible(false);
    lg->addWidget(lblTelasSemPermissao);
    lg->addWidget(GridPermissoes);
    lp->addWidget(GroupPermissoes, 1);
    LayoutCadastro->addRow(permissoes);

    // Rows of the user being edited; password edits start empty.
    QryCadastro->AfterInsert = [this](TCrvQuery&) {
        // A new user has no code yet. The code -1 matches no saved user, so the grid is empty, and
        // not being above 0 it also keeps both notices hidden.
        ReabrirPermissoes(-1);
        EditSenha->clear();
        EditConfirma->clear();
        m_senhaNova.clear();
    };
    QryCadastro->AfterEdit = [this](TCrvQuery&) {
        ReabrirPermissoes(CodigoUsuario());
        EditSenha->clear();
        EditConfirma->clear();
        m_senhaNova.clear();
    };
    QryCadastro->BeforePost = [this](TCrvQuery& q) {
        // read at the save: rights given elsewhere since the list was read count
        if (q.State() == TDataSetState::dsEdit)
            ExigirUsuarioAoAlcance(q.FieldByName(QStringLiteral("CODIGO")).AsInteger(),
                                   q.FieldByName(QStringLiteral("NOME")).AsString().trimmed());
        // the company where the creating user holds this screen: the new user's first access
        // gets his rights there only
        if (q.State() == TDataSetState::dsInsert)
            q.FieldByName(QStringLiteral("EMPRESA_CADASTRO")).SetAsInteger(Sistema->Empresa());
        // With no new password an edit leaves SENHA as it is stored, while an insert is refused.
        // This also stops a new user posted by a path that did not pass through ValidarUsuario.
        if (!m_senhaNova.isEmpty())
            q.FieldByName(QStringLiteral("SENHA")).SetAsString(TCriptografia::HashSenha(m_senhaNova));
        else if (q.State() == TDataSetState::dsInsert)
            throw ECrvException(QStringLiteral("Digite a senha!"));
    };
    // The typed password is dropped once stored, so that a later save of the same or another user
    // does not write it again.
    QryCadastro->AfterPost = [this](TCrvQuery&) {
        m_senhaNova.clear();
        EditSenha->clear();
        EditConfirma->clear();
    };
    // The radio buttons are not linked to the field, so they are refreshed on a change of record,
    // of state, and of ATIVO itself.
    connect(QryCadastro, &TCrvQuery::RegistroMudou, this, [this] { MostrarAtivo(); });
    connect(QryCadastro, &TCrvQuery::EstadoMudou, this, [this] { MostrarAtivo(); });
    connect(QryCadastro, &TCrvQuery::CampoMudou, this, [this](TCrvField* f) {
        if (f && f->FieldName() == QLatin1String("ATIVO"))
            MostrarAtivo();
    });
    // Outside an edit or insert the click changes nothing in the dataset. An equal value is not
    // written again, which avoids marking an untouched record as changed.
    auto marcarAtivo = [this](const QString& valor) {
        if (QryCadastro->State() != TDataSetState::dsEdit && QryCadastro->State() != TDataSetState::dsInsert)
            return;
        if (QryCadastro->FieldByName(QStringLiteral("ATIVO")).AsString() != valor)
            QryCadastro->FieldByName(QStringLiteral("ATIVO")).SetAsString(valor);
    };
    // One click makes both buttons emit toggled; only the one being switched on writes its value.
    connect(rbAtivoSim, &QRadioButton::toggled, this, [marcarAtivo](bool on) {
        if (on)
            marcarAtivo(QStringLiteral("SIM"));
    });
    connect(rbAtivoNao, &QRadioButton::toggled, this, [marcarAtivo](bool on) {
        if (on)
            marcarAtivo(QStringLiteral("NAO"));
    });

    // Turns a method of the form into a slot that catches its exceptions, since Qt does not
    // support exceptions leaving a slot.
    auto acao = [this](void (TFrmUsuarios::*f)()) {
        return [this, f] {
            try {
                (this->*f)();
            } catch (const std::exception& e) {
                TratarExcecaoPadrao(e);
            }
        };
    };
    // Salvar checks the user first, then the base saves.
    disconnect(btnSalvar, &QPushButton::clicked, this, nullptr);
    // This handler calls the base's save itself. With the base's own connection left in place, a
    // click would also save without the checks.
    connect(btnSalvar, &QPushButton::clicked, this, acao(&TFrmUsuarios::btnSalvarUsuarioClick));
    // Adds to the button's existing connections, which are not removed here: a rights row still
    // being edited is cancelled and the typed password forgotten.
    connect(btnCancelar, &QPushButton::clicked, this, [this] {
        if (QryPermissoes->State() == TDataSetState::dsEdit || QryPermissoes->State() == TDataSetState::dsInsert)
            QryPermissoes->Cancel();
        EditSenha->clear();
        EditConfirma->clear();
        m_senhaNova.clear();
    });
    connect(btnExibir, &QPushButton::clicked, this, acao(&TFrmUsuarios::btnExibirClick));
    connect(btnCadastrarPermissoes, &QPushButton::clicked, this, acao(&TFrmUsuarios::btnCadastrarPermissoesClick));
    connect(btnLiberarTudo, &QPushButton::clicked, this, acao(&TFrmUsuarios::btnLiberarTudoClick));
    connect(btnBloquearTudo, &QPushButton::clicked, this, acao(&TFrmUsuarios::btnBloquearTudoClick));
}

// The grid lets go of the proxy before the child objects are destroyed, in whatever order that
// happens.
TFrmUsuarios::~TFrmUsuarios() { GridPermissoes->setModel(nullptr); }

void TFrmUsuarios::MostrarAtivo()
{
    // A dataset in insertion may hold no saved row yet, so the insert state counts as open even
    // when it is empty.
    const bool aberto = (QryCadastro->Active() && !QryCadastro->IsEmpty())
                        || QryCadastro->State() == TDataSetState::dsInsert;
    const QString ativo = aberto ? QryCadastro->FieldByName(QStringLiteral("ATIVO")).AsString() : QString();
    // Blocking the signals keeps this display from running marcarAtivo and writing back to the
    // dataset.
    const QSignalBlocker b1(rbAtivoSim);
    const QSignalBlocker b2(rbAtivoNao);
    // An exclusive group does not let its marked button be unmarked. It is suspended so that both
    // can end up clear, as happens when ATIVO is neither SIM nor NAO or there is no record.
    rbAtivoSim->setAutoExclusive(false);
    rbAtivoNao->setAutoExclusive(false);
    rbAtivoSim->setChecked(ativo == QLatin1String("SIM"));
    rbAtivoNao->setChecked(ativo == QLatin1String("NAO"));
    rbAtivoSim->setAutoExclusive(true);
    rbAtivoNao->setAutoExclusive(true);
}

// Gives 0 when the query is closed, the field is missing or the code is null; callers take 0 or
// less as "no saved user".
int TFrmUsuarios::CodigoUsuario() const
{
    const TCrvField* f = QryCadastro->Active() ? QryCadastro->FindField(QStringLiteral("CODIGO")) : nullptr;
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

// Reloads the grid for one user, always in the current company, and decides the two notices. They
// exclude each other: of 10 screens, no rows at all shows the first one, and 8 rows show the
// second with the 2 missing screens named.
void TFrmUsuarios::ReabrirPermissoes(int idUsuario)
{
    QryPermissoes->Close();
    QryPermissoes->ParamByName(QStringLiteral("IDUSUARIO")).SetAsInteger(idUsuario);
    QryPermissoes->ParamByName(QStringLiteral("IDEMPRESA")).SetAsInteger(Sistema->Empresa());
    QryPermissoes->Open();
    // no row here: nothing is allowed here, and the screen says so
    const bool sem = QryPermissoes->IsEmpty() && idUsuario > 0;
    if (sem)
        lblSemPermissoes->setText(
            QStringLiteral("Este usuário não tem permissões cadastradas na empresa %1: nela ele não pode abrir nenhuma "
                           "tela nem fazer nenhuma operação (as permissões de outras empresas não valem aqui). Use "
                           "\"Cadastrar Permissões\" para definir as desta empresa.")
                .arg(Sistema->Empresa()));
    lblSemPermissoes->setVisible(sem);
    // a user who has rows here gets none for a screen added later: the screen names them
    QStringList faltam;
    // Skipped when there are no rows at all, as the first notice already covers every screen.
    if (!sem && idUsuario > 0) {
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT TRIM(F.TITULO_FORMULARIO), F.NOME_FORMULARIO FROM FORMULARIO F "
                                                "WHERE NOT EXISTS (SELECT 1 FROM PERMISSAO_USUARIO P WHERE P.IDUSUARIO = :U "
                                                "AND P.IDEMPRESA = :E AND P.IDFORMULARIO = F.IDFORMULARIO) ORDER BY 1"),
                                 {{QStringLiteral("U"), idUsuario}, {QStringLiteral("E"), Sistema->Empresa()}});
        // A screen without a title is listed by its form name, so that no blank item appears
        // between the commas.
        for (q->First(); !q->Eof(); q->Next())
            faltam << (q->Fields(0).AsString().isEmpty() ? q->Fields(1).AsString().trimmed() : q->Fields(0).AsString());
    }
    if (!faltam.isEmpty())
        lblTelasSemPermissao->setText(QStringLiteral("Telas sem permissões cadastradas para este usuário na empresa %1 (nelas "
                                                     "ele não pode fazer nada): %2. Use \"Cadastrar Permissões\" para "
                                                     "incluí-las.")
                                          .arg(Sistema->Empresa())
                                          .arg(faltam.join(QStringLiteral(", "))));
    lblTelasSemPermissao->setVisible(!faltam.isEmpty());
}

// Asks whether the notice would show within its group, not whether it is on screen: isVisible()
// would be false while the edit page is hidden.
bool TFrmUsuarios::SemPermissoesNaEmpresa() const { return lblSemPermissoes->isVisibleTo(GroupPermissoes); }

// Tells the user what is wrong and returns false, or returns true with m_senhaNova ready for
// BeforePost. It is emptied first and filled only after the last check, so a refused save leaves
// no old password behind.
bool TFrmUsuarios::ValidarUsuario()
{
    const QString usuario = QryCadastro->FieldByName(QStringLiteral("USERNAME")).AsString();
    const bool novo = QryCadastro->State() == TDataSetState::dsInsert;
    m_senhaNova.clear();
    if (usuario.trimmed().isEmpty()) {
        MsgInforma(QStringLiteral("Digite o usuário!"));
        return false;
    }
    // the login finds a user by his name alone: a second one of that name could never log in
    TQueryPtr mesmoNome = AbrirQuery(QStringLiteral("SELECT COUNT(*) FROM CAD_USUARIO WHERE UPPER(TRIM(USERNAME)) = :U "
                                                    "AND CODIGO <> :C"),
                                     {{QStringLiteral("U"), usuario.trimmed().toUpper()},
                                      {QStringLiteral("C"), novo ? -1 : CodigoUsuario()}});
    // Both sides are compared trimmed and in upper case, so " ana" clashes with "ANA". The user's
    // own row is left out by its code; a new user passes -1, which leaves no row out.
    if (mesmoNome->Fields(0).AsInteger() > 0) {
        MsgInforma(QStringLiteral("Já existe um usuário %1: cada usuário entra com um nome só dele.").arg(usuario.trimmed().toUpper()));
        EditUsuario->setFocus();
        return false;
    }
    // Editing with both password edits empty keeps the stored password.
    if (!novo && EditSenha->text().isEmpty() && EditConfirma->text().isEmpty())
        return true;
    // Reached by every new user, and in an edit as soon as one of the two password edits has text.
    // Spaces alone count as empty.
    if (EditSenha->text().trimmed().isEmpty()) {
        MsgInforma(QStringLiteral("Digite a senha!"));
        return false;
    }
    if (EditConfirma->text().trimmed().isEmpty()) {
        MsgInforma(QStringLiteral("confirme a senha!"));
        return false;
    }
    // The comparison is made on the untrimmed texts, and the password is kept untrimmed too: "A"
    // and "A " are different.
    if (EditConfirma->text() != EditSenha->text()) {
        MsgInforma(QStringLiteral("Senhas são diferentes!\r\nSenhas devem ser iguais!"));
        EditUsuario->setFocus();
        return false;
    }
    m_senhaNova = EditSenha->text();
    return true;
}

void TFrmUsuarios::btnSalvarUsuarioClick()
{
    if (!ValidarUsuario())
        return;
    // A right still being edited is posted before the user is saved, inside its own act. If the
    // act is refused the whole save stops, and the user stays in editing.
    if (QryPermissoes->State() == TDataSetState::dsEdit || QryPermissoes->State() == TDataSetState::dsInsert) {
        const TAtoEmCurso ato = IniciarAto(TAto::AlteracaoPermissoes);
        if (!ato)
            return;
        QryPermissoes->Post();
    }
    btnSalvarClick();
    // Only a dataset back in browse has been saved; while it is still in edit or insert there is
    // nothing to tell about the rights.
    if (QryCadastro->State() == TDataSetState::dsBrowse && CodigoUsuario() > 0)
        AvisarSemPermissoes(CodigoUsuario());
}

void TFrmUsuarios::AvisarSemPermissoes(int usuario)
{
    // what applies to a user saved without rows of this company, said at the save
    const QVariantHash p = {{QStringLiteral("U"), usuario}, {QStringLiteral("E"), Sistema->Empresa()}};
    // RDB$DATABASE has exactly one row in Firebird, so both counts come in a single row: the
    // user's rights in this company and in all of them.
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT (SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U AND IDEMPRESA = :E), "
                                            "(SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U) FROM RDB$DATABASE"),
                             p);
    if (q->Fields(0).AsInteger() > 0)
        return;
    const QString nome = QryCadastro->FieldByName(QStringLiteral("NOME")).AsString().trimmed();
    // Counts of 0 and 0 mean a user who will still get everything at his first access; 0 and 3
    // mean rights elsewhere only, so here he can do nothing.
    if (q->Fields(1).AsInteger() == 0)
        MsgInforma(QStringLiteral("O usuário %1 ainda não tem permissões cadastradas.\r\nNo primeiro acesso ao sistema ele "
                                  "receberá todas as permissões na empresa em que entrar; nas outras empresas, nenhuma.\r\n"
                                  "Use \"Cadastrar Permissões\" ou \"Bloquear Tudo\" para defini-las agora.")
                       .arg(nome),
                   QStringLiteral("Permissões"));
    else
        MsgInforma(QStringLiteral("O usuário %1 não tem permissões cadastradas na empresa %2: nela ele não poderá abrir "
                                  "nenhuma tela nem fazer nenhuma operação.\r\nUse \"Cadastrar Permissões\" para definir "
                                  "as permissões desta empresa.")
                       .arg(nome)
                       .arg(Sistema->Empresa()),
                   QStringLiteral("Permissões"));
}

// The connection is a parameter so that ExcluirRegistro can read inside the transaction that
// deletes, while ExclusaoPermitida asks on the main connection. An empty list means nothing holds
// the user back.
QStringList TFrmUsuarios::MotivosEmUso(int usuario, TCrvConexao& conexao) const
{
    // in every company and on every terminal: what the user still holds
    TCrvQuery q(&conexao);
    // ONLINE = 'SIM' is not enough by itself: a live database session must also carry the user's
    // code in its context variable. A flag left over from a session that ended abruptly therefore
    // does not count.
    q.SetSQL(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM CAD_USUARIO U WHERE U.CODIGO = :U AND U.ONLINE = 'SIM' AND EXISTS "
                       "(SELECT 1 FROM MON$CONTEXT_VARIABLES V WHERE V.MON$VARIABLE_NAME = '%1' "
                       "AND V.MON$VARIABLE_VALUE = CAST(U.CODIGO AS VARCHAR(20)))), "
                       "(SELECT COUNT(*) FROM CAIXA WHERE ID_USUARIO = :U AND STATUS = 'ABERTO'), "
                       "(SELECT COUNT(*) FROM VENDAS WHERE ID_USUARIO = :U AND STATUS = 'ABERTO') FROM RDB$DATABASE")
            .arg(QLatin1String(kVariavelUsuarioOnline)));
    q.ParamByName(QStringLiteral("U")).SetAsInteger(usuario);
    q.Open();
    QStringList motivos;
    if (q.Fields(0).AsInteger() > 0)
        motivos << QStringLiteral("está conectado ao sistema");
    if (q.Fields(1).AsInteger() > 0)
        motivos << QStringLiteral("tem caixa aberto");
    if (q.Fields(2).AsInteger() > 0)
        motivos << QStringLiteral("tem venda em aberto");
    return motivos;
}

// Joins the reasons into a Portuguese phrase: "A", "A e B", "A, B e C". The list must not be
// empty, since last() needs an element; both callers check this before.
QString TFrmUsuarios::Motivos(const QStringList& motivos)
{
    return motivos.size() == 1 ? motivos.first()
                               : motivos.mid(0, motivos.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" e ")
                                     + motivos.last();
}

// Deletes the current user in one transaction, together with the checks that allow it. If the
// caller already has a transaction, it is used and left open, and only the exception tells of a
// failure.
void TFrmUsuarios::ExcluirRegistro()
{
    const int usuario = CodigoUsuario();
    TCrvConexao& c = QryCadastro->Connection() ? *QryCadastro->Connection() : *ConexaoPrincipal();
    const bool propria = !c.InTransaction();
    if (propria)
        c.StartTransaction();
    try {
        if (usuario > 0) {
            ExigirUsuarioAoAlcance(usuario, QryCadastro->FieldByName(QStringLiteral("NOME")).AsString().trimmed(), true);
            // his row locked first: a login or an edit of him on another terminal waits for this
            // deletion, and what he holds is read after the lock, in the transaction that deletes
            TCrvQuery trava(&c);
            trava.SetSQL(QStringLiteral("SELECT CODIGO FROM CAD_USUARIO WHERE CODIGO = :U WITH LOCK"));
            trava.ParamByName(QStringLiteral("U")).SetAsInteger(usuario);
            trava.Open();
            // The lock belongs to the transaction, not to this query: closing the query keeps it
            // until the commit or the rollback.
            trava.Close();
            // Read through the same connection, hence inside the locking transaction.
            // ExclusaoPermitida may have asked earlier, but a sale or a cash register may have
            // been opened since.
            const QStringList motivos = MotivosEmUso(usuario, c);
            // Thrown inside the try on purpose: the catch rolls back, which also releases the
            // lock, and passes the message on.
            if (!motivos.isEmpty())
                throw ECrvException(QStringLiteral("O usuário %1 não foi excluído: ele %2.")
                                        .arg(QryCadastro->FieldByName(QStringLiteral("NOME")).AsString().trimmed(),
                                             Motivos(motivos)));
        }
        QryCadastro->Delete();
        if (propria)
            c.Commit();
    } catch (...) {
        if (propria && c.InTransaction())
            c.Rollback();
        throw;
    }
}

// True lets the deletion go ahead. As soon as there is a reason against it the answer is false on
// every path, even after the user has been made inactive, because the deletion itself must not
// follow.
bool TFrmUsuarios::ExclusaoPermitida()
{
    const int usuario = CodigoUsuario();
    if (usuario <= 0)
        return true;
    const QStringList motivos = MotivosEmUso(usuario, *ConexaoPrincipal());
    if (motivos.isEmpty())
        return true;
    const QString nome = QryCadastro->FieldByName(QStringLiteral("NOME")).AsString().trimmed();
    const QString porque = Motivos(motivos);
    if (!ExibirPergunta(QStringLiteral("CONFIRMAÇÃO - ") + Usuario->Nome(), QStringLiteral("Exclusão de Usuário"),
                        QStringLiteral("O usuário %1 não pode ser excluído: ele %2.\r\nDeseja torná-lo inativo? Um usuário "
                                       "inativo não entra no sistema nem faz nenhuma operação.")
                            .arg(nome, porque),
                        QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
        return false;
    // making him inactive is an edit of the user: its right and its act, after the question
    if (!AcaoNaHora(TDireito::Editar))
        return false;
    // The reach is tested for editing, not deleting, as the row is only updated from here on. Out
    // of reach, it throws before anything is written.
    ExigirUsuarioAoAlcance(usuario, nome);
    {
        // The block keeps the mark alive for this UPDATE alone; it has ended when the log entry is
        // written.
        const TMarcaAto ato = MarcaDaTela(*ConexaoPrincipal(), NomeClasse(), TDireito::Editar);
        ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = :U"),
                                    {{QStringLiteral("U"), usuario}});
    }
    Usuario->LogUsuario(windowTitle(), QStringLiteral("Tornou inativo o usuário %1 (%2)").arg(usuario).arg(nome), windowTitle());
    // The row was changed by direct SQL, behind the dataset's back, so the list is read again.
    Pesquisar();
    MsgInforma(QStringLiteral("O usuário %1 agora está inativo.").arg(nome));
    return false;
}

// The button's text is the only record of the current mode: "Exibir" means the passwords are
// hidden. The constructor must therefore start with that text and with both edits in password
// mode.
void TFrmUsuarios::btnExibirClick()
{
    const bool exibir = btnExibir->text() == QLatin1String("Exibir");
    const QLineEdit::EchoMode modo = exibir ? QLineEdit::Normal : QLineEdit::Password;
    EditSenha->setEchoMode(modo);
    EditConfirma->setEchoMode(modo);
    btnExibir->setText(exibir ? QStringLiteral("Ocultar") : QStringLiteral("Exibir"));
}

// Rights rows need the user's code, which a user not saved yet does not have.
bool TFrmUsuarios::UsuarioGravado()
{
    if (CodigoUsuario() > 0)
        return true;
    MsgInforma(QStringLiteral("Salve o usuário antes de definir as permissões!"));
    return false;
}

// Adds to the current company a row with all four rights 'SIM' for each screen the user has none
// for. Existing rows keep their values: with 8 of 10 screens present 2 are added, and a second
// click adds nothing.
void TFrmUsuarios::btnCadastrarPermissoesClick()
{
    if (!UsuarioGravado())
        return;
    const TAtoEmCurso ato = IniciarAto(TAto::CadastroPermissoes);
    if (!ato)
        return;
    const int usuario = CodigoUsuario();
    // Read again before the loop, so that Locate searches the user's present rows and does not add
    // a screen twice.
    ReabrirPermissoes(usuario);
    // This dataset belongs to BaseDados and is not the form's own. The loop moves its current row,
    // so its controls are disabled meanwhile and enabled again on both ways out.
    TCrvQuery& formularios = *BaseDados->QryFormularios;
    if (!formularios.Active())
        formularios.Open();
    TCrvConexao* c = QryPermissoes->Connection();
    formularios.DisableControls();
    const bool propria = !c->InTransaction();
    try {
        if (propria)
            c->StartTransaction();
        for (formularios.First(); !formularios.Eof(); formularios.Next()) {
            const int id = formularios.FieldByName(QStringLiteral("IDFORMULARIO")).AsInteger();
            // A screen that already has its row is skipped, whatever rights that row holds.
            if (QryPermissoes->Locate(QStringLiteral("IDFORMULARIO"), {id}))
                continue;
            QryPermissoes->Append();
            QryPermissoes->FieldByName(QStringLiteral("IDUSUARIO")).SetAsInteger(usuario);
            QryPermissoes->FieldByName(QStringLiteral("IDEMPRESA")).SetAsInteger(Sistema->Empresa());
            QryPermissoes->FieldByName(QStringLiteral("IDFORMULARIO")).SetAsInteger(id);
            for (const char* d : kDireitos)
                QryPermissoes->FieldByName(QLatin1String(d)).SetAsString(QStringLiteral("SIM"));
            QryPermissoes->Post();
        }
        if (propria)
            c->Commit();
    } catch (...) {
        if (propria && c->InTransaction())
            c->Rollback();
        formularios.EnableControls();
        // The dataset still holds the rows appended before the failure, which the rollback has
        // undone; the reload removes them from the grid.
        ReabrirPermissoes(usuario);
        throw;
    }
    formularios.EnableControls();
    ReabrirPermissoes(usuario);
}

// Gives or takes all rights of the user in every company where he has rows, plus the current one.
// It runs in a single transaction, so that a refusal or failure in one company undoes the others
// when the transaction was started here.
void TFrmUsuarios::DefinirTodas(const QString& simNao)
{
    if (!UsuarioGravado() || !ExigirDireitoAto(TAto::AlteracaoPermissoes))
        return;
    // one's own rows blocked take away, with the first of them, the right the rest are written
    // under (the database refuses them): said before anything is written
    if (simNao == u"NAO" && CodigoUsuario() == Usuario->ID()) {
        MsgAtencao(QStringLiteral("Você não pode bloquear todas as suas próprias permissões: perderia o acesso ao cadastro "
                                  "de usuários. Bloqueie as telas uma a uma, ou peça a outro usuário com acesso a este "
                                  "cadastro."));
        return;
    }
    // the rows of every company change, not only the ones the grid shows: the question says so
    const QString nome = QryCadastro->FieldByName(QStringLiteral("NOME")).AsString().trimmed();
    if (!ExibirConfirmacao(simNao == u"SIM" ? QStringLiteral("Liberar tudo em todas as empresas?")
                                            : QStringLiteral("Bloquear tudo em todas as empresas?"),
                           QStringLiteral("Todas as permissões de %1 serão %2 em TODAS as empresas, não só na empresa "
                                          "atual (%3) mostrada na grade.\r\nDeseja continuar?")
                               .arg(nome, simNao == u"SIM" ? QStringLiteral("liberadas") : QStringLiteral("bloqueadas"))
                               .arg(Sistema->Empresa()),
                           this))
        return;
    // A row still being edited is abandoned: its value is about to be overwritten by direct SQL.
    if (QryPermissoes->State() == TDataSetState::dsEdit || QryPermissoes->State() == TDataSetState::dsInsert)
        QryPermissoes->Cancel();
    // the screens this company has no row for get one first, so the block (or the release) is
    // written and not left to what a missing row means
    const int usuario = CodigoUsuario();
    TCrvConexao* c = ConexaoPrincipal();
    // each company's rows are an act in that company: its right is asked there, and a refusal in
    // any of them leaves every company as it was
    QList<int> empresas = {Sistema->Empresa()};
    {
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT DISTINCT IDEMPRESA FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U "
                                                "ORDER BY IDEMPRESA"),
                                 {{QStringLiteral("U"), usuario}});
        // The current company leads the list even without any rows; the query may return it again,
        // hence the test. With 2 current and rows in 1, 2 and 3 the order is 2, 1, 3.
        for (q->First(); !q->Eof(); q->Next())
            if (!empresas.contains(q->Fields(0).AsInteger()))
                empresas << q->Fields(0).AsInteger();
    }
    const bool propria = !c->InTransaction();
    try {
        if (propria)
            c->StartTransaction();
        for (const int empresa : std::as_const(empresas)) {
            // Declared inside the loop, so each company has an act of its own, which ends before
            // the next one begins.
            const TAtoEmCurso ato = IniciarAto(TAto::AlteracaoPermissoes, empresa);
            // A refusal leaves without an exception: what this transaction had written for earlier
            // companies is rolled back and the grid reloaded.
            if (!ato) {
                if (propria && c->InTransaction())
                    c->Rollback();
                ReabrirPermissoes(usuario);
                return;
            }
            // Missing rows are created only in the current company, with simNao in all four
            // columns. In the other companies only the rows already there are changed, and a
            // screen without a row stays without one.
            if (empresa == Sistema->Empresa())
                c->ExecSQL(QStringLiteral("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, "
                                          "PERMISSAO_EXCLUIR, PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) "
                                          "SELECT F.IDFORMULARIO, :U, :E, :V, :V, :V, :V FROM FORMULARIO F WHERE NOT EXISTS "
                                          "(SELECT 1 FROM PERMISSAO_USUARIO P WHERE P.IDUSUARIO = :U AND P.IDEMPRESA = :E "
                                          "AND P.IDFORMULARIO = F.IDFORMULARIO)"),
                           {{QStringLiteral("U"), usuario}, {QStringLiteral("E"), empresa}, {QStringLiteral("V"), simNao}});
            // Runs for each company, the current one included, since the INSERT skipped the
            // screens that already had a row.
            DefinirPermissoesUsuario(usuario, simNao, empresa);
        }
        if (propria)
            c->Commit();
    } catch (...) {
        if (propria && c->InTransaction())
            c->Rollback();
        ReabrirPermissoes(usuario);
        throw;
    }
    // The changes were made by SQL outside QryPermissoes, so the grid shows them only after this
    // reload.
    ReabrirPermissoes(usuario);
}

void TFrmUsuarios::btnLiberarTudoClick() { DefinirTodas(QStringLiteral("SIM")); }

void TFrmUsuarios::btnBloquearTudoClick() { DefinirTodas(QStringLiteral("NAO")); }

#include "uBaseCrud.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "DBControls.h"
#include "EstSearchDialog.h"
#include "FirebirdDatabase.h"
#include "IDBEdit.h"
#include "PintarGrade.h"
#include "RegistroClasses.h"
#include "uAdministracao.h"
#include "uBaseDados.h"

namespace {

TServicosJanelaPrincipal& Servicos()
{
    static TServicosJanelaPrincipal s;
    return s;
}

QPushButton* BotaoDoCadastro(QWidget* pai, const char* nome, const QString& texto)
{
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    b->setFixedWidth(150);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void Toast(const QString& texto, int duracao, int cor)
{
    TPopupNotification::ShowPopup(texto, ppTopRight, duracao, cor);
}

} // namespace

void DefinirServicosJanelaPrincipal(TServicosJanelaPrincipal servicos) { Servicos() = std::move(servicos); }

const TServicosJanelaPrincipal& ServicosJanelaPrincipal() { return Servicos(); }

TFrmBaseCrud::TFrmBaseCrud(QWidget* parent) : TFrmBaseHeranca(parent)
{
    QryCadastro = new TCrvQuery(ConexaoPrincipal(), this);
    QryCadastro->setObjectName(QStringLiteral("QryCadastro"));
    // the grid reads a screenful at a time as it scrolls, not the whole table per keystroke
    QryCadastro->PacketRecords = 100;
    dsCadastro = QryCadastro;

    PagePrincipal = new QStackedWidget(this);
    PagePrincipal->setObjectName(QStringLiteral("PagePrincipal"));
    LayoutPrincipal->addWidget(PagePrincipal, 1);

    // Search page.
    TabPesquisa = new QWidget(PagePrincipal);
    TabPesquisa->setObjectName(QStringLiteral("TabPesquisa"));
    auto* lp = new QVBoxLayout(TabPesquisa);
    GroupBox1 = new QGroupBox(QStringLiteral("F6 | Localizar "), TabPesquisa);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* lg = new QHBoxLayout(GroupBox1);
    EditPesq = new QLineEdit(GroupBox1);
    EditPesq->setObjectName(QStringLiteral("EditPesq"));
    EditPesq->setAlignment(Qt::AlignCenter);
    EditPesq->setFrame(false);
    QFont fp(QStringLiteral("Segoe UI"));
    fp.setPixelSize(15);
    EditPesq->setFont(fp);
    EditPesq->setPlaceholderText(QStringLiteral("Digite aqui o que deseja pesquisar..."));
    lg->addWidget(EditPesq);
    lp->addWidget(GroupBox1);
    JvDBGrid1 = new QTableView(TabPesquisa);
    JvDBGrid1->setObjectName(QStringLiteral("JvDBGrid1"));
    JvDBGrid1->setModel(QryCadastro);
    JvDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    JvDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    JvDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JvDBGrid1->verticalHeader()->setDefaultSectionSize(19);
    JvDBGrid1->horizontalHeader()->setFixedHeight(19);
    JvDBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    JvDBGrid1->setFocusPolicy(Qt::NoFocus);
    AplicarPintarGrade(JvDBGrid1);
    lp->addWidget(JvDBGrid1, 1);
    TabSet1 = new QTabBar(TabPesquisa);
    TabSet1->setObjectName(QStringLiteral("TabSet1"));
    TabSet1->setShape(QTabBar::RoundedSouth);
    TabSet1->addTab(QStringLiteral("Ativos"));
    TabSet1->addTab(QStringLiteral("Inativos"));
    TabSet1->addTab(QStringLiteral("Todos"));
    lp->addWidget(TabSet1);
    Panel1 = new QWidget(TabPesquisa);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(45);
    auto* lb = new QHBoxLayout(Panel1);
    btnNovo = BotaoDoCadastro(Panel1, "btnNovo", QStringLiteral("F2 | Novo"));
    btnEditar = BotaoDoCadastro(Panel1, "btnEditar", QStringLiteral("F3 | Editar"));
    btnExcluir = BotaoDoCadastro(Panel1, "btnExcluir", QStringLiteral("Del | Excluir"));
    btnImprimir = BotaoDoCadastro(Panel1, "btnImprimir", QStringLiteral("F4 | Imprimir"));
    btnHistorico = BotaoDoCadastro(Panel1, "btnHistorico", QStringLiteral("F7 | Historico"));
    btnSair = BotaoDoCadastro(Panel1, "btnSair", QStringLiteral("Esc | Sair"));
    btnImprimir->hide();
    btnHistorico->hide();
    for (QPushButton* b : { btnNovo, btnEditar, btnExcluir, btnImprimir, btnHistorico })
        lb->addWidget(b);
    lb->addStretch(1);
    lb->addWidget(btnSair);
    lp->addWidget(Panel1);
    PagePrincipal->addWidget(TabPesquisa);

    // Edit page.
    TabCadastro = new QWidget(PagePrincipal);
    TabCadastro->setObjectName(QStringLiteral("TabCadastro"));
    auto* lc = new QVBoxLayout(TabCadastro);
    ScrollBoxPrincipal = new QScrollArea(TabCadastro);
    ScrollBoxPrincipal->setObjectName(QStringLiteral("ScrollBoxPrincipal"));
    ScrollBoxPrincipal->setFrameShape(QFrame::NoFrame);
    ScrollBoxPrincipal->setWidgetResizable(true);
    // its layout's minimum is the form's: a longer form scrolls instead of squashing its fields
    AreaCadastro = new QWidget;
    LayoutCadastro = new QFormLayout(AreaCadastro);
    ScrollBoxPrincipal->setWidget(AreaCadastro);
    lc->addWidget(ScrollBoxPrincipal, 1);
    Panel2 = new QWidget(TabCadastro);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(45);
    auto* l2 = new QHBoxLayout(Panel2);
    btnSalvar = BotaoDoCadastro(Panel2, "btnSalvar", QStringLiteral("F5 | Salvar"));
    btnCancelar = BotaoDoCadastro(Panel2, "btnCancelar", QStringLiteral("F4 | Cancelar"));
    l2->addWidget(btnSalvar);
    l2->addWidget(btnCancelar);
    l2->addStretch(1);
    lc->addWidget(Panel2);
    PagePrincipal->addWidget(TabCadastro);
    PagePrincipal->setCurrentWidget(TabPesquisa);

    connect(btnNovo, &QPushButton::clicked, this, [this] { Acao([this] { btnNovoClick(); }); });
    connect(btnEditar, &QPushButton::clicked, this, [this] { Acao([this] { btnEditarClick(); }); });
    connect(btnExcluir, &QPushButton::clicked, this, [this] { Acao([this] { btnExcluirClick(); }); });
    connect(btnSalvar, &QPushButton::clicked, this, [this] { Acao([this] { btnSalvarClick(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { Acao([this] { btnCancelarClick(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { Acao([this] { btnSairClick(); }); });
    connect(EditPesq, &QLineEdit::textChanged, this, [this] { Acao([this] { Pesquisar(); }); });
    connect(TabSet1, &QTabBar::tabBarClicked, this, [this](int i) {
        TabSet1->setCurrentIndex(i);
        Acao([this] { Pesquisar(); });
    });
    connect(JvDBGrid1, &QTableView::doubleClicked, this, [this] { Acao([this] { btnEditarClick(); }); });
    connect(JvDBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& i) {
            if (i.isValid() && QryCadastro->Active() && QryCadastro->State() == TDataSetState::dsBrowse
                && QryCadastro->RecNo() != i.row() + 1)
                QryCadastro->SetRecNo(i.row() + 1);
        });
    connect(QryCadastro, &TCrvQuery::RegistroMudou, this, [this] {
        const int r = QryCadastro->RecNo() - 1;
        if (r >= 0 && JvDBGrid1->currentIndex().row() != r)
            JvDBGrid1->selectRow(r);
    });
}

TFrmBaseCrud::~TFrmBaseCrud()
{
    JvDBGrid1->setModel(nullptr);
}

void TFrmBaseCrud::Acao(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
}

void TFrmBaseCrud::Titulo(const QString& texto)
{
    setWindowTitle(texto);
    FrmFrameBarraTop1->LblBarraTitulo->setText(texto);
}

QLineEdit* TFrmBaseCrud::CampoTexto(const QString& rotulo, const QString& campo, int largura)
{
    auto* e = new QLineEdit(AreaCadastro);
    e->setObjectName(QStringLiteral("edt") + campo);
    if (largura > 0)
        e->setFixedWidth(largura);
    LayoutCadastro->addRow(rotulo, e);
    TDBVinculo::Ligar(e, dsCadastro, campo);
    return e;
}

QCheckBox* TFrmBaseCrud::CampoCheck(const QString& rotulo, const QString& campo)
{
    auto* c = new QCheckBox(rotulo, AreaCadastro);
    c->setObjectName(QStringLiteral("chk") + campo);
    LayoutCadastro->addRow(QString(), c);
    TDBVinculo::Ligar(c, dsCadastro, campo);
    return c;
}

TIDBEditDialog* TFrmBaseCrud::CampoLookup(const QString& rotulo, const QString& campo, const QString& nome)
{
    auto* e = new TIDBEditDialog(AreaCadastro);
    e->setObjectName(nome);
    e->SetConnection(ConexaoPrincipal());
    e->SetConnectionDialog(ConexaoPrincipal());
    e->ButtonKeyClickBtn = 119; // F8
    e->SetDataSource(dsCadastro);
    e->SetDataField(campo);
    LayoutCadastro->addRow(rotulo, e);
    return e;
}

bool TFrmBaseCrud::DataSetAtivo(TCrvQuery* ds) const { return ds && ds->Active(); }

void TFrmBaseCrud::FormCreate()
{
    try {
        TabSet1->setCurrentIndex(0);
        m_dataSetCadastro = QryCadastro;
        PagePrincipal->setCurrentWidget(TabPesquisa);
        // The list opens as the first tab shows it ("Ativos", empty search): every active row, so
        // F3 edits the selected one and a refresh after a save keeps the rows.
        if (!QryCadastro->Active()) {
            vSql1 = QryCadastro->SQL();
            if (QryCadastro->FindParam(QStringLiteral("PROCURAR")))
                Pesquisar();
            else
                QryCadastro->Open();
        }
    } catch (const std::exception& e) {
        GetLogError().LogException(QStringLiteral("Erro na criação do formulário:"), e, lsError);
    }
}

void TFrmBaseCrud::FormShow()
{
    TFrmBaseHeranca::FormShow();
    AplicarPermissoes();
    if (vSql1.isEmpty()) // the register's own SQL, not the last search's
        vSql1 = QryCadastro->SQL();
    if (PagePrincipal->currentWidget() == TabPesquisa)
        EditPesq->setFocus();
}

bool TFrmBaseCrud::AcaoNaHora(TDireito direito)
{
    // the rights of this moment, not of the showing: a right taken away on another terminal
    // counts on a screen left open; the buttons follow what was read
    const bool permitida = AcaoPermitida(NomeClasse(), direito);
    bool& guardado = direito == TDireito::Incluir ? m_podeIncluir : direito == TDireito::Editar ? m_podeEditar : m_podeExcluir;
    guardado = permitida;
    btnNovo->setEnabled(m_podeIncluir);
    btnEditar->setEnabled(m_podeEditar);
    btnExcluir->setEnabled(m_podeExcluir);
    return permitida;
}

void TFrmBaseCrud::AplicarPermissoes()
{
    m_dataSetPermissao = BaseDados ? BaseDados->QryConfiguraPermissao : nullptr;
    const TDireitosTela d = DireitosTela(NomeClasse());
    m_podeIncluir = d.Incluir;
    m_podeEditar = d.Editar;
    m_podeExcluir = d.Excluir;
    btnNovo->setEnabled(m_podeIncluir);
    btnEditar->setEnabled(m_podeEditar);
    btnExcluir->setEnabled(m_podeExcluir);
}

// ---------------------------------------------------------------- keys

bool TFrmBaseCrud::FormKeyDown(QKeyEvent* k, QWidget* alvo)
{
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    if (PagePrincipal->currentWidget() == TabPesquisa) {
        if (TeclasPesquisa(k))
            return true;
        if (alvo == EditPesq && QryCadastro->Active()) {
            if (k->key() == Qt::Key_Up)
                QryCadastro->Prior();
            else if (k->key() == Qt::Key_Down)
                QryCadastro->Next();
        }
        return false;
    }
    return TeclasCadastro(k);
}

bool TFrmBaseCrud::TeclasPesquisa(QKeyEvent* k)
{
    auto clicar = [](QPushButton* b) {
        if (b->isEnabled())
            b->click();
        return true;
    };
    switch (k->key()) {
    case Qt::Key_F2: return clicar(btnNovo);
    case Qt::Key_F3: return clicar(btnEditar);
    case Qt::Key_F4: return clicar(btnImprimir);
    case Qt::Key_F6: EditPesq->setFocus(); return true;
    case Qt::Key_F7: return clicar(btnHistorico);
    case Qt::Key_Escape: return clicar(btnSair);
    case Qt::Key_Delete: return clicar(btnExcluir);
    default: return false;
    }
}

bool TFrmBaseCrud::TeclasCadastro(QKeyEvent* k)
{
    if (!Panel2->isVisible())
        return false;
    QPushButton* b = k->key() == Qt::Key_F4 ? btnCancelar : k->key() == Qt::Key_F5 ? btnSalvar : nullptr;
    if (!b)
        return false;
    if (b->isEnabled())
        b->click();
    return true;
}

// ---------------------------------------------------------------- search

void TFrmBaseCrud::Pesquisar()
{
    if (vSql1.isEmpty())
        vSql1 = QryCadastro->SQL();
    AbrirPesquisa(vSql1, {{QStringLiteral("PROCURAR"), QStringLiteral("%") + EditPesq->text().trimmed() + QStringLiteral("%")}});
}

void TFrmBaseCrud::AbrirPesquisa(const QString& sql, const QVariantHash& parametros)
{
    vSql = sql;
    Filtro.clear();
    if (TabSet1->currentIndex() == 0)
        Filtro = QStringLiteral(" and ATIVO='SIM' ");
    else if (TabSet1->currentIndex() == 1)
        Filtro = QStringLiteral(" and ATIVO='NAO' ");
    // The grid hears of the new rows once: the closed query's empty model and the column moves
    // of the open hooks would each lay its header out again (most of a search's time).
    QryCadastro->DisableControls();
    try {
        QryCadastro->Close();
        QryCadastro->ClearSQL();
        QryCadastro->SetSQL(vSql);
        QryCadastro->SetSQL(QString(vSql).replace(QStringLiteral("/*where*/"), Filtro));
        for (auto p = parametros.cbegin(); p != parametros.cend(); ++p)
            QryCadastro->ParamByName(p.key()).SetAsString(p.value().toString());
        QryCadastro->Open();
    } catch (...) {
        QryCadastro->EnableControls();
        throw;
    }
    QryCadastro->EnableControls();
}

// ---------------------------------------------------------------- actions

void TFrmBaseCrud::Aviso(const QString& mensagem)
{
    ExibirAviso(QStringLiteral("AVISO"), QString(), mensagem, QStringLiteral("ATENÇÃO"), QStringLiteral("OK"));
}

TMarcaAto TFrmBaseCrud::MarcaDoCadastro(TDireito direito)
{
    // the right was read just before (AcaoNaHora): the screen's save or deletion is its act
    TCrvConexao* conexao = QryCadastro->Connection() ? QryCadastro->Connection() : &BaseDados->DBConexao;
    return MarcaDaTela(*conexao, NomeClasse(), direito);
}

bool TFrmBaseCrud::GravarComoCadastro()
{
    const TDataSetState estado = QryCadastro->State();
    if (estado != TDataSetState::dsInsert && estado != TDataSetState::dsEdit)
        return true;
    // as the save itself: a field that refused what was typed saves nothing (its last good value
    // would be written while the screen shows the refused one)
    if (!TDBVinculo::ConfirmarDigitados(TabCadastro))
        return false;
    const TDireito direito = estado == TDataSetState::dsInsert ? TDireito::Incluir : TDireito::Editar;
    if (!AcaoNaHora(direito))
        return false;
    const TMarcaAto ato = MarcaDoCadastro(direito);
    QryCadastro->Post();
    return true;
}

void TFrmBaseCrud::Log(const QString& acao)
{
    // the screen's own title: inside the main window the active window's is the program's caption
    Usuario->LogUsuario(windowTitle(), acao, windowTitle());
}

void TFrmBaseCrud::btnNovoClick()
{
    if (!AcaoNaHora(TDireito::Incluir))
        return;
    try {
        if (!QryCadastro->Active())
            QryCadastro->Open();
        if (DataSetAtivo(m_dataSetCadastro)) {
            QryCadastro->Insert();
            PagePrincipal->setCurrentWidget(TabCadastro);
            // a new record starts at the form's top, not where the last one was left scrolled
            ScrollBoxPrincipal->verticalScrollBar()->setValue(0);
            ScrollBoxPrincipal->horizontalScrollBar()->setValue(0);
            Log(QStringLiteral("Usuário iniciou o cadastro de um novo registro"));
            Toast(QStringLiteral("Iniciando novo cadastro"), 1500, CorToastInformacao);
        } else {
            Aviso(QStringLiteral("Não foi possível iniciar um novo cadastro neste momento. \r"
                                 "A fonte de dados pode não estar disponível."));
        }
    } catch (const EDatabaseError& e) {
        GetLogError().LogException(QStringLiteral("Erro de banco de dados ao iniciar novo cadastro:"), e, lsError);
        Aviso(QStringLiteral("Não foi possível conectar ao banco de dados para\riniciar um novo cadastro. \r"
                             "Verifique sua conexão de rede ou contate o suporte."));
    } catch (const std::exception& e) {
        GetLogError().LogException(QStringLiteral("Erro ao iniciar novo cadastro:"), e, lsError);
        Aviso(QStringLiteral("Não foi possível iniciar um novo cadastro. \rVerifique se você tem permissão para "
                             "esta operação ou \rse o sistema está funcionando corretamente."));
    }
}

void TFrmBaseCrud::btnEditarClick()
{
    if (!AcaoNaHora(TDireito::Editar))
        return;
    if (!DataSetAtivo(m_dataSetCadastro) || QryCadastro->IsEmpty()) {
        MsgInformacao(QStringLiteral("Nenhum registro disponível para edição."));
        return;
    }
    try {
        QryCadastro->Edit();
        PagePrincipal->setCurrentWidget(TabCadastro);
        Log(QStringLiteral("Usuário iniciou a edição do registro: ")
            + QString::number(QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsLargeInt()));
    } catch (const EDatabaseError& e) {
        GetLogError().LogException(QStringLiteral("Erro de banco de dados ao editar:"), e, lsError);
        Aviso(QStringLiteral("Este registro pode estar sendo editado por outro usuário. \r"
                             "Por favor, tente novamente mais tarde."));
    } catch (const std::exception& e) {
        GetLogError().LogException(QStringLiteral("Erro ao iniciar edição:"), e, lsError);
        Aviso(QStringLiteral("Não foi possível editar este registro no momento. \r"
                             "Por favor, tente novamente ou contate o suporte."));
    }
}

void TFrmBaseCrud::btnExcluirClick()
{
    if (!AcaoNaHora(TDireito::Excluir))
        return;
    if (!DataSetAtivo(m_dataSetCadastro)) {
        MsgInformacao(QStringLiteral("Dataset inválido ou não ativo."));
        return;
    }
    if (QryCadastro->IsEmpty()) {
        MsgInformacao(QStringLiteral("Nenhum registro disponível para exclusão."));
        return;
    }
    try {
        if (!ExibirPergunta(QStringLiteral("CONFIRMAÇÃO - ") + Usuario->Nome(), QStringLiteral("Exclusão de Registro"),
                QStringLiteral("Tem certeza que deseja excluir este registro?"), QStringLiteral("EXCLUIR"),
                QStringLiteral("PERGUNTA")))
            return;
        // the act begins after its question: the right and the user's standing of that moment
        if (!AcaoNaHora(TDireito::Excluir) || !ExclusaoPermitida())
            return;
        {
            const TMarcaAto ato = MarcaDoCadastro(TDireito::Excluir);
            ExcluirRegistro();
        }
        Log(QStringLiteral("Usuário excluiu o registro"));
        Toast(QStringLiteral("Registro excluído com sucesso"), 2000, CorToastInformacao);
    } catch (const EDatabaseError& e) {
        GetLogError().LogException(QStringLiteral("Erro de banco de dados ao excluir registro:"), e, lsError);
        // only a row other rows still reference is "in use"; any other refusal (the guard's, another
        // company's row, a lost connection) reaches the person in its own words
        if (ReferenciasPresentes(e))
            Aviso(QStringLiteral("Não é possível excluir este registro pois ele está sendo utilizado\r"
                                 "em outras partes do sistema. \rVerifique se existem registros relacionados "
                                 "antes de tentar excluí-lo."));
        else
            Aviso(e.Mensagem());
    } catch (const ECrvException& e) {
        // a refusal of the screen's own, with its reason
        Aviso(e.Message());
    } catch (const std::exception& e) {
        GetLogError().LogException(QStringLiteral("Erro ao excluir registro:"), e, lsError);
        Aviso(QStringLiteral("Não foi possível excluir este registro. Verifique se você tem permissão para esta "
                             "operação ou se o registro não está sendo utilizado por outro usuário."));
    }
}

void TFrmBaseCrud::btnSalvarClick()
{
    if (!DataSetAtivo(m_dataSetCadastro))
        return;
    try {
        Gravar();
    } catch (const std::exception& e) {
        GetLogError().LogException(QStringLiteral("Erro ao salvar:"), e, lsError);
        Toast(QStringLiteral("Erro ao salvar: ") + TextoDaExcecao(e), 3000, CorToastErro);
        throw;
    }
}

bool TFrmBaseCrud::ValidarCampos()
{
    for (int i = 0; i < QryCadastro->FieldCount(); ++i) {
        const TCrvField& f = QryCadastro->Fields(i);
        if (f.Required && f.IsNull()) {
            Toast(QStringLiteral("O campo é obrigatório"), 3000, CorToastErro);
            return false;
        }
    }
    return true;
}

void TFrmBaseCrud::Gravar()
{
    // a field that refused what was typed saves nothing until it is corrected
    if (!TDBVinculo::ConfirmarDigitados(TabCadastro))
        return;
    if (!ValidarCampos())
        return;
    // The success toast and the log line only once the row is really saved.
    const TDataSetState estado = QryCadastro->State();
    // a row put in insert or edit by another screen (purchase entry's "Cadastrar") is saved
    // only under the same rights as the buttons
    if ((estado == TDataSetState::dsInsert && !AcaoNaHora(TDireito::Incluir))
        || (estado == TDataSetState::dsEdit && !AcaoNaHora(TDireito::Editar)))
        return;
    {
        const TMarcaAto ato = MarcaDoCadastro(estado == TDataSetState::dsInsert ? TDireito::Incluir : TDireito::Editar);
        QryCadastro->Post();
    }
    if (estado == TDataSetState::dsInsert) {
        Toast(QStringLiteral("Inserção salva com sucesso"), 2000, CorToastInformacao);
        Log(QStringLiteral("Usuário Inserio um Novo Registro"));
    } else if (estado == TDataSetState::dsEdit) {
        Toast(QStringLiteral("Edição salva com sucesso"), 2000, CorToastInformacao);
        Log(QStringLiteral("Usuário Editor um Registro"));
    }
    PagePrincipal->setCurrentWidget(TabPesquisa);
}

void TFrmBaseCrud::btnCancelarClick()
{
    if (!DataSetAtivo(m_dataSetCadastro))
        return;
    if (QryCadastro->State() == TDataSetState::dsEdit || QryCadastro->State() == TDataSetState::dsInsert)
        QryCadastro->Cancel();
    PagePrincipal->setCurrentWidget(TabPesquisa);
    Toast(QStringLiteral("Operação Cancelada"), 1500, CorToastInformacao);
    Pesquisar();
}

void TFrmBaseCrud::btnSairClick()
{
    if (!Servicos().PodeAbrirFormulario || Servicos().PodeAbrirFormulario(NomeClasse()) || !Servicos().FecharAbaAtiva)
        close();
    else
        Servicos().FecharAbaAtiva();
}

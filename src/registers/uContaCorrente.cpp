/*
 * Maintains bank accounts together with the boleto settings of the current account, which live in
 * a second table under the same CODIGO. Keyboard focus drives the settings: entering the group box
 * runs EntrarBoleto, which saves a pending account and copies its bank data into the settings, and
 * leaving it runs SairBoleto, which posts them. m_codigoConta holds the code of the saved account,
 * or 0, and the settings refuse to post while it is 0. btnSalvarClick posts settings and account
 * in one transaction.
 */
#include "uContaCorrente.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "CrvException.h"
#include "DBControls.h"
#include "EstSearchDialog.h"
#include "IDBEdit.h"
#include "uCadastroComum.h"

namespace {

// Serves the settings query as well as the account query.
bool EditandoConta(const TCrvQuery* q)
{
    return q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert;
}

// Adds a bound edit to the settings form. The object name is built from the column, so AGENCIA
// gives edtBolAGENCIA, which differs in case from the member's name. Read-only is used for columns
// that EntrarBoleto fills from the account.
QLineEdit* EditBoleto(QWidget* pai, QFormLayout* l, TCrvQuery* ds, const QString& rotulo, const QString& campo,
                      bool somenteLeitura = false)
{
    auto* e = new QLineEdit(pai);
    e->setObjectName(QStringLiteral("edtBol") + campo);
    e->setReadOnly(somenteLeitura);
    TDBVinculo::Ligar(e, ds, campo);
    l->addRow(rotulo, e);
    return e;
}

} // namespace

TFrmContaCorrente::TFrmContaCorrente(QWidget* parent) : TFrmBaseCrud(parent)
{
    Titulo(QStringLiteral("Cadastro de Conta Corrente"));
    // The brackets around the two LIKE tests keep the company filter in force for both; without
    // them a match on the account holder would bring in other companies.
    QryCadastro->SetSQL(QStringLiteral(
        "SELECT * FROM CONTA_CORRENTE WHERE EMPRESA = :EMPRESA AND (UPPER(NOME_AGENCIA) LIKE UPPER(:Procurar) OR "
        "UPPER(NOME_CORRENTISTA) LIKE UPPER(:Procurar)) /*where*/ ORDER BY CODIGO, BANCO, AGENCIA, CTA_CORRENTE"));
    DefinirColunasGrade(QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                      {QStringLiteral("BANCO"), QStringLiteral("Cod. Banco")},
                                      {QStringLiteral("AGENCIA"), QStringLiteral("Agência")},
                                      {QStringLiteral("CTA_CORRENTE"), QStringLiteral("Conta Corrente")},
                                      {QStringLiteral("NOME_CORRENTISTA"), QStringLiteral("Correntisa")},
                                      {QStringLiteral("NOME_AGENCIA"), QStringLiteral("Nome da Agência")},
                                      {QStringLiteral("SALDOINICIAL"), QStringLiteral("Saldo Inicial")}});
    QryCadastro->Campo(QStringLiteral("SALDOINICIAL")).SetDisplayFormat(QStringLiteral("#,##0.00"));
    // The search filters on EMPRESA, so an account saved without the current company would not
    // appear in the list.
    QryCadastro->OnNewRecord = [](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
        q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM"));
    };
    // Values made of blanks count as empty. The exception stops the post, so the record stays
    // unsaved.
    QryCadastro->BeforePost = [](TCrvQuery& q) {
        if (q.FieldByName(QStringLiteral("NOME_CORRENTISTA")).AsString().trimmed().isEmpty())
            throw ECrvException(QStringLiteral("O nome do correntista não pode estar vazio."));
        if (q.FieldByName(QStringLiteral("BANCO")).AsString().trimmed().isEmpty())
            throw ECrvException(QStringLiteral("O código do banco não pode estar vazio."));
    };
    // The settings take the account's code as soon as the account is saved.
    QryCadastro->AfterPost = [this](TCrvQuery&) { LembrarConta(); };
    connect(QryCadastro, &TCrvQuery::RegistroMudou, this, [this] { LembrarConta(); });

    // Bank: code with the bank's name beside it, F8 searches.
    edtNomeBanco = new QLineEdit(AreaCadastro);
    edtNomeBanco->setObjectName(QStringLiteral("edtNomeBanco"));
    edtNomeBanco->setReadOnly(true);
    // The name is for display and is skipped by the Tab key. EntrarBoleto reads it from this edit
    // to fill BANCONOME.
    edtNomeBanco->setFocusPolicy(Qt::NoFocus);
    edtBanco = new TIDBEditDialog(AreaCadastro);
    edtBanco->setObjectName(QStringLiteral("edtBanco"));
    edtBanco->SetConnection(ConexaoPrincipal());
    edtBanco->SetConnectionDialog(ConexaoPrincipal());
    edtBanco->SQLdbFazBusca = true;
    edtBanco->SQLdbFocusControl = edtNomeBanco;
    edtBanco->SQLdbSQL = QStringList{QStringLiteral("SELECT CODIGO, NOME FROM CAD_BANCOS"), QStringLiteral("WHERE"),
                                     QStringLiteral("CODIGO=:CODIGO")};
    edtBanco->SQLdbCampoParametro = QStringLiteral("CODIGO");
    edtBanco->SQLdbCampoRetorno = QStringLiteral("NOME");
    // 119 is the virtual key code of F8.
    edtBanco->ButtonKeyClickBtn = 119;
    edtBanco->SearchQuery = QStringList{QStringLiteral("SELECT CODIGO, NOME FROM CAD_BANCOS"), QStringLiteral("WHERE"),
                                        QStringLiteral("%WHERE%")};
    edtBanco->SearchDialogFieldList.Add(QStringLiteral("CODIGO"), QStringLiteral("CODIGO"), QStringLiteral("Código"), 8,
                                        QString(), 0, TFieldType::ftInteger, true, scEqual, scUpper);
    edtBanco->SearchDialogFieldList.Add(QStringLiteral("NOME"), QStringLiteral("NOME"), QStringLiteral("Descrição"), 30,
                                        QString(), 0, TFieldType::ftString, true, scBeginsWith, scUpper);
    edtBanco->SetDataSource(QryCadastro);
    edtBanco->SetDataField(QStringLiteral("BANCO"));
    auto* banco = new QHBoxLayout;
    banco->addWidget(edtBanco);
    banco->addWidget(edtNomeBanco, 1);
    LayoutCadastro->addRow(QStringLiteral("Banco"), banco);
    edtAgencia = CampoMaiusculo(this, QStringLiteral("Agência"), QStringLiteral("AGENCIA"), 120);
    edtAgenciaDig = CampoMaiusculo(this, QStringLiteral("Digito"), QStringLiteral("AGENCIA_DIG"), 40);
    edtContaCorrente = CampoMaiusculo(this, QStringLiteral("Conta Corrente"), QStringLiteral("CTA_CORRENTE"), 160);
    edtContaCorrenteDig = CampoMaiusculo(this, QStringLiteral("Digito"), QStringLiteral("CTA_CORRENTE_DIG"), 40);
    edtCorrentista = CampoMaiusculo(this, QStringLiteral("Correntista da Conta (Seu nome ou nome da empresa)"),
                                    QStringLiteral("NOME_CORRENTISTA"), 400);
    edtNomeAgencia = CampoMaiusculo(this, QStringLiteral("Nome da Agência"), QStringLiteral("NOME_AGENCIA"), 400);
    edtContato = CampoMaiusculo(this, QStringLiteral("Gerente da Conta"), QStringLiteral("CONTATO"), 300);
    edtFone = CampoMaiusculo(this, QStringLiteral("Fone da Agência"), QStringLiteral("FONE"), 160);
    edtSaldoInicial = CampoTexto(QStringLiteral("Saldo Inicial:"), QStringLiteral("SALDOINICIAL"), 140);
    cbAtivo = CampoAtivo(this);

    // Boleto settings, a detail of the account.
    QryBoleto = new TCrvQuery(ConexaoPrincipal(), this);
    QryBoleto->setObjectName(QStringLiteral("QryBoleto"));
    QryBoleto->SetSQL(QStringLiteral("SELECT * FROM CONTA_CORRENTE_BOLETO WHERE CODIGO=:CODIGO"));
    QryBoleto->SetMasterSource(QryCadastro);
    // Refuses settings that have no saved account behind them: m_codigoConta is 0 while a new
    // account is still being inserted.
    QryBoleto->BeforePost = [this](TCrvQuery& q) {
        if (m_codigoConta <= 0)
            throw ECrvException(QStringLiteral("Erro ao gravar configurações de boleto"));
        // Written on every post, so new settings get the link to their account without a control
        // for it.
        q.FieldByName(QStringLiteral("CODIGO")).SetValue(QryCadastro->FieldByName(QStringLiteral("CODIGO")).Value());
    };
    gbBoleto = new QGroupBox(QStringLiteral("Configurar Boleto Bancário"), AreaCadastro);
    gbBoleto->setObjectName(QStringLiteral("gbBoleto"));
    auto* lb = new QFormLayout(gbBoleto);
    edtBolBanco = EditBoleto(gbBoleto, lb, QryBoleto, QStringLiteral("Banco"), QStringLiteral("BANCO"));
    edtBolBancoNome = EditBoleto(gbBoleto, lb, QryBoleto, QString(), QStringLiteral("BANCONOME"), true);
    edtBolAgencia = EditBoleto(gbBoleto, lb, QryBoleto, QStringLiteral("Agência"), QStringLiteral("AGENCIA"), true);
    edtBolAgenciaDigito = EditBoleto(gbBoleto, lb, QryBoleto, QStringLiteral("Dígito"), QStringLiteral("AGENCIADIGITO"), true);
    edtBolCedenteCodigo =
        EditBoleto(gbBoleto, lb, QryBoleto, QStringLiteral("Código Cedente (C/C)"), QStringLiteral("CEDENTECODIGO"), true);
    edtBolDigito = EditBoleto(gbBoleto, lb, QryBoleto, QStringLiteral("Dígito"), QStringLiteral("DIGITO"), true);
    edtBolNomeCedente = EditBoleto(gbBoleto, lb, QryBoleto, QStringLiteral("Nome do Cedente"), QStringLiteral("NOME_CEDENTE"));
    edtBolNomeCedente->setToolTip(QStringLiteral("Nome de sua empresa (sairá no topo do boleto)"));
    edtBolNossoNumero = EditBoleto(gbBoleto, lb, QryBoleto, QStringLiteral("Nosso número"), QStringLiteral("PROXIMONOSSONUMERO"));
    edtBolNossoNumero->setToolTip(QStringLiteral("Nosso número (seqüência) - Campo modificado automaticamente pelo sistema. "
                                                 "Informe um numero inicial ou atual"));
    edtBolConvenio = EditBoleto(gbBoleto, lb, QryBoleto, QStringLiteral("Convênio"), QStringLiteral("CONVENIO"));
    edtBolCarteira = EditBoleto(gbBoleto, lb, QryBoleto, QStringLiteral("Carteira"), QStringLiteral("CARTEIRA"));
    edtBolCarteira->setToolTip(QStringLiteral("Carteira de convêncio com o banco para emissão de boletos"));
    // Shows the first text and stores the second, so Jurídica is saved as J.
    cbBolTipoInscricao = new TComboValor(gbBoleto);
    cbBolTipoInscricao->setObjectName(QStringLiteral("cbBolTipoInscricao"));
    cbBolTipoInscricao->Adicionar(QStringLiteral("Jurídica"), QStringLiteral("J"));
    cbBolTipoInscricao->Adicionar(QStringLiteral("Física"), QStringLiteral("F"));
    cbBolTipoInscricao->Ligar(QryBoleto, QStringLiteral("TIPOINSCRICAO"));
    lb->addRow(QStringLiteral("Sua Inscrição:"), cbBolTipoInscricao);
    cbBolExportar = new TComboValor(gbBoleto);
    cbBolExportar->setObjectName(QStringLiteral("cbBolExportar"));
    cbBolExportar->Adicionar(QStringLiteral("&PDF - Adobe Reader"), QStringLiteral("pdf"));
    cbBolExportar->Adicionar(QStringLiteral("&RTF - Microsoft Word"), QStringLiteral("rtf"));
    cbBolExportar->Adicionar(QStringLiteral("&HTML - Formato internet"), QStringLiteral("htm"));
    cbBolExportar->Ligar(QryBoleto, QStringLiteral("EXPORTAR"));
    lb->addRow(QStringLiteral("Ao exportar boletos gerar arquivo:"), cbBolExportar);
    memBolInstrucoes = new QPlainTextEdit(gbBoleto);
    memBolInstrucoes->setObjectName(QStringLiteral("memBolInstrucoes"));
    memBolInstrucoes->setToolTip(QStringLiteral("Instruções que sairá no corpo do Boleto"));
    TDBVinculo::Ligar(memBolInstrucoes, QryBoleto, QStringLiteral("INSTRUCOES"));
    lb->addRow(QStringLiteral("Instruções"), memBolInstrucoes);
    LayoutCadastro->addRow(gbBoleto);

    // The signal covers the whole application, so both widgets are tested against the group box.
    // Moving between two settings fields does nothing; moving from the account's fields into the
    // box enters it. A null widget, as when another program takes the focus, counts as outside and
    // so leaves the box.
    m_foco = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* antes, QWidget* agora) {
        auto dentro = [this](QWidget* w) { return w && gbBoleto->isAncestorOf(w); };
        // Exceptions are handled here because they must not travel through Qt's signal delivery.
        try {
            if (!dentro(antes) && dentro(agora))
                EntrarBoleto();
            else if (dentro(antes) && !dentro(agora))
                SairBoleto();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    });
}

// Destroying a child that has the focus changes the focus, and the handler would then run on a
// form that is already partly gone.
TFrmContaCorrente::~TFrmContaCorrente() { disconnect(m_foco); }

void TFrmContaCorrente::FormCreate()
{
    TFrmBaseCrud::FormCreate();
    if (!QryBoleto->Active())
        QryBoleto->Open();
}

// Gives 0 when the query is closed, empty or inserting, since there is no saved code to refer to.
// An account being edited keeps its code. It runs after each account post and on each
// RegistroMudou signal.
void TFrmContaCorrente::LembrarConta()
{
    m_codigoConta = QryCadastro->Active() && QryCadastro->State() != TDataSetState::dsInsert && !QryCadastro->IsEmpty()
                        ? QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger()
                        : 0;
}

// Runs the query again, so the settings shown are those stored for the account that is current
// now.
void TFrmContaCorrente::ReabrirBoleto()
{
    QryBoleto->Close();
    QryBoleto->Open();
}

void TFrmContaCorrente::btnNovoClick()
{
    TFrmBaseCrud::btnNovoClick();
    // Needed because btnEditarClick disables this same edit, and it would stay disabled for the
    // next new account.
    edtSaldoInicial->setEnabled(true);
}

void TFrmContaCorrente::btnEditarClick()
{
    TFrmBaseCrud::btnEditarClick();
    // The initial balance can be entered for a new account but not changed on an existing one.
    edtSaldoInicial->setEnabled(false);
}

// Prepares the settings when the focus enters the box: save the account if needed, find or create
// its settings record, copy the bank data over and post.
void TFrmContaCorrente::EntrarBoleto()
{
    // Its destructor rereads the settings on every way out, including the early returns and an
    // exception.
    struct Reler
    {
        TFrmContaCorrente* t;
        ~Reler()
        {
            // Nothing may escape: a destructor that throws, above all while another exception is
            // in flight, ends the program.
            try {
                t->ReabrirBoleto();
            } catch (...) {
            }
        }
    } reler{this};
    if (EditandoConta(QryCadastro)) {
        // the account is saved before its boleto settings: the screen's own save, its right read now
        const TDireito direito = QryCadastro->State() == TDataSetState::dsInsert ? TDireito::Incluir : TDireito::Editar;
        // Without the right, the account stays in edit and the settings are not touched beyond
        // being reread.
        if (!AcaoNaHora(direito))
            return;
        // Created before the post and alive until this block ends, so it spans the save although
        // its name is not used again.
        const TMarcaAto ato = MarcaDaTela(*QryCadastro->Connection(), NomeClasse(), direito);
        // This triggers AfterPost, which sets m_codigoConta. The settings post at the end depends
        // on that value.
        QryCadastro->Post();
    }
    if (QryCadastro->IsEmpty())
        return;
    // A new account has just received its code, so the settings must be read again before IsEmpty
    // can answer for this account.
    ReabrirBoleto();
    // Keeps one settings record per account: the first visit inserts it, later visits edit it.
    if (QryBoleto->IsEmpty())
        QryBoleto->Insert();
    else
        QryBoleto->Edit();
    auto conta = [this](const char* c) { return QryCadastro->FieldByName(QLatin1String(c)).AsString(); };
    auto definir = [this](const char* c, const QVariant& v) { QryBoleto->FieldByName(QLatin1String(c)).SetValue(v); };
    const QString banco = conta("BANCO").trimmed();
    // An empty code is stored as null and not as 0. A code such as 001 becomes the number 1.
    definir("BANCO", banco.isEmpty() ? QVariant() : QVariant(banco.toInt()));
    // The bank's name is cut to its first 30 characters.
    definir("BANCONOME", edtNomeBanco->text().left(30));
    definir("AGENCIA", conta("AGENCIA"));
    definir("AGENCIADIGITO", conta("AGENCIA_DIG"));
    definir("CEDENTECODIGO", conta("CTA_CORRENTE"));
    definir("DIGITO", conta("CTA_CORRENTE_DIG"));
    // NOME_CEDENTE can be typed in the box, but each entry replaces it with the account holder's
    // name, just as BANCO is replaced by the account's bank.
    definir("NOME_CEDENTE", conta("NOME_CORRENTISTA"));
    // Posted at once, so the copied data is stored even if the user changes nothing in the box.
    QryBoleto->Post();
}

// Posts pending changes if there are any, then rereads in either case.
void TFrmContaCorrente::SairBoleto()
{
    if (EditandoConta(QryBoleto))
        QryBoleto->Post();
    ReabrirBoleto();
}

void TFrmContaCorrente::btnSalvarClick()
{
    // The settings and the account are saved together or not at all.
    TCrvConexao* c = ConexaoPrincipal();
    // If a transaction is already open, its owner decides on commit or rollback, and this method
    // does neither.
    const bool propria = !c->InTransaction();
    try {
        if (propria)
            c->StartTransaction();
        // The settings can be posted before the account because EntrarBoleto has already saved a
        // new account and so made its code known.
        if (EditandoConta(QryBoleto))
            QryBoleto->Post();
        TFrmBaseCrud::btnSalvarClick();
        if (EditandoConta(QryCadastro)) { // refused by the required-field check: nothing is kept
            if (propria)
                c->Rollback();
            ReabrirBoleto();
            return;
        }
        if (propria)
            c->Commit();
    } catch (const std::exception& e) {
        // Asked again because StartTransaction itself may have failed, or the transaction may
        // already have ended.
        if (propria && c->InTransaction())
            c->Rollback();
        // A failure while rereading is swallowed so that the first error still gets logged and
        // shown.
        try {
            ReabrirBoleto();
        } catch (...) {
        }
        GetLogError().LogException(QStringLiteral("Erro ao salvar configurações de boleto"), e, lsError);
        MsgErro(QStringLiteral("Erro ao salvar: ") + TextoDaExcecao(e));
    }
    // Also reached after a caught error. An account still in edit keeps the entry page open, so
    // what was typed can be corrected and saved again.
    if (!EditandoConta(QryCadastro))
        PagePrincipal->setCurrentWidget(TabPesquisa);
}

void TFrmContaCorrente::Pesquisar()
{
    // The statement is kept from the first search, so later searches start from the same text and
    // not from one already changed.
    if (vSql1.isEmpty())
        vSql1 = QryCadastro->SQL();
    // Blanks around the typed text are dropped: " silva " searches for %silva%. An empty box gives
    // %%, which matches any name that is not null.
    AbrirPesquisa(vSql1, {{QStringLiteral("PROCURAR"), QStringLiteral("%") + EditPesq->text().trimmed() + QStringLiteral("%")},
                          {QStringLiteral("EMPRESA"), QString::number(Sistema->Empresa())}});
}

/*
 * Shows a cash register's movements, totals and sales, and lets its operator open it, add or
 * withdraw money and close it. The company picked filters the register list, and the two
 * selections are bound into the queries each time they open, so a change of selection takes effect
 * only when they are reopened. AtualizarValoresCaixa is the common refresh after a selection or an
 * act. TipoCaixa decides whether open or closed registers are listed. Movements and closing ask
 * for the right, then for an open register, then for its ownership, and the closing window writes
 * through FecharCaixaPDV.
 */
#include "uCaixa.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CaixaPDV.h"
#include "CatalogoAtos.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "uAdministracao.h"
#include "ControlesTela.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "RegistroClasses.h"
#include "uBaseDados.h"
#include "uOperacaoCaixa.h"
#include "uPrincipal.h"
#include "VendaQueConta.h"
#include "TextosPDV.h"

namespace {

// Makes a read-only amount box, which AtualizarValoresCaixa later fills. The parent widget owns
// it.
QLineEdit* Caixa(QWidget* pai, const char* nome)
{
    auto* e = new QLineEdit(QStringLiteral("0,00"), pai);
    e->setObjectName(P(nome));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// Shows a window modally; `depois` runs afterwards (also after an error), then it is freed.
void Mostrar(QWidget* janela, const std::function<void()>& depois)
{
    // Takes ownership of the window for the length of the call. `depois` runs before the window is
    // freed, which FechaCaixa relies on to read the dialog's result inside its callback.
    std::unique_ptr<QWidget> dono(janela);
    try {
        ExibirModal(janela);
    } catch (...) {
        // The refresh is done on this path too, since part of the work may have been stored before
        // the error; the error then goes on to the caller.
        depois();
        throw;
    }
    depois();
}

// A register's state as the database has it at the moment of asking. The acts read it again
// instead of trusting the list on screen, which another terminal may have made out of date.
struct TSituacaoCaixa
{
    QString Status; // empty when there is no such register
    int Dono = 0;
    QString NomeDono, Terminal;
    QString Abertura;
};

// The LEFT JOIN still returns the register when its user has no row, with a blank name. The
// columns must keep the order of the struct's fields, because the result is filled by position.
TSituacaoCaixa SituacaoCaixa(int caixa)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(P("SELECT C.STATUS, C.ID_USUARIO, U.NOME, C.NOME_TERMINAL, C.DATA_ABRE_CAIXA FROM CAIXA C "
                "LEFT JOIN CAD_USUARIO U ON U.CODIGO = C.ID_USUARIO WHERE C.ID=:ID"));
    q->ParamByName(P("ID")).SetAsInteger(caixa);
    q->Open();
    if (q->IsEmpty())
        return {};
    return {q->Fields(0).AsString().trimmed(), q->Fields(1).AsInteger(), q->Fields(2).AsString().trimmed(),
            q->Fields(3).AsString().trimmed(), q->Fields(4).AsString()};
}

} // namespace

// CaixaUsuarioAberto reopens QryCaixaUsuario and leaves it on the user's newest open register,
// which is the row the second message reads.
QString TFrmCaixa::OndeEstaCaixaDoUsuario()
{
    if (!CaixaUsuarioAberto())
        return QStringLiteral("Você não tem caixa aberto nesta empresa: abra um em \"Abre Caixa\".");
    return QStringLiteral("O seu caixa aberto é o Nº %1 (terminal %2): escolha-o na lista \"CAIXA\".")
        .arg(QryCaixaUsuario->FieldByName(P("ID")).AsInteger())
        .arg(QryCaixaUsuario->FieldByName(P("NOME_TERMINAL")).AsString().trimmed());
}

// An empty result means the register belongs to the current user. Otherwise the text ends with
// where the user's own register is. `acao` is a verb phrase fitted into both sentences, such as
// "fazer RETIRADA". With nothing picked, register 0 finds no row and the person is asked to choose
// one.
QString TFrmCaixa::CaixaDeOutro(int caixa, const QString& acao)
{
    const TSituacaoCaixa s = SituacaoCaixa(caixa);
    if (s.Status.isEmpty())
        return QStringLiteral("Selecione na lista \"CAIXA\" o caixa em que deseja %1.\r").arg(acao) + OndeEstaCaixaDoUsuario();
    if (s.Dono == Usuario->ID())
        return {};
    // The three texts go in through a single arg call, so a percent sign followed by a digit
    // inside a name is not taken for another placeholder.
    return QStringLiteral("O caixa Nº %1 é do(a) operador(a) %2 (aberto no terminal %3): só quem o abriu pode %4.\r")
               .arg(caixa)
               .arg(s.NomeDono, s.Terminal, acao) +
           OndeEstaCaixaDoUsuario();
}

TFrmCaixa::TFrmCaixa(QWidget* parent) : TFrmBaseHeranca(parent)
{
    setWindowTitle(P("Caixa"));
    // Creates a query owned by the form without opening it. The parameters are read from the combo
    // boxes in BeforeOpen, so the queries can be defined here although those boxes are created
    // further down.
    auto consulta = [this](const char* nome, const QString& sql) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(P(nome));
        q->SetSQL(sql);
        return q;
    };
    QryFilial = consulta("QryFilial", SqlFiliais());
    // Its SQL is supplied by AbrirListaCaixas each time the list is loaded.
    QryCaixa = consulta("QryCaixa", QString());
    // the user's open register in the company, on whichever terminal it was opened
    QryCaixaUsuario = consulta("QryCaixaUsuario",
                               P("SELECT * FROM CAIXA WHERE STATUS = 'ABERTO' AND ID_USUARIO=:ID_USUARIO AND EMPRESA=:EMPRESA "
                                 "ORDER BY ID DESC"));
    // Bound at each opening, so closing and reopening the query is enough to follow a change of
    // company.
    QryCaixaUsuario->BeforeOpen = [this](TCrvQuery& q) {
        q.ParamByName(P("ID_USUARIO")).SetAsInteger(Usuario->ID());
        q.ParamByName(P("EMPRESA")).SetAsInteger(EmpresaSelecionada());
    };
    // The grid lists movements of these four kinds only. The PIX and term figures of the closing
    // window come from TotaisCaixa, so they have no rows here.
    QryValoresCaixa = consulta("QryValoresCaixa",
                               P("SELECT * FROM CAIXA_MOVIMENTO WHERE ID_CAIXA=:ID_CAIXA AND EMPRESA=:EMPRESA AND ESPECIE IN "
                                 "('DINHEIRO','CHEQUE', 'C-CREDITO','C-DEBITO') ORDER BY CODIGO"));
    QryVendasRealizadas = consulta("QryVendasRealizadas", P("SELECT * FROM VIEW_VENDAS WHERE IDCAIXA=:IDCAIXA AND EMPRESA=:EMPRESA AND ") +
                                                            CondicaoVendaQueConta({}, P("TIPONF")) + P(" ORDER BY CODIGO ASC"));
    QryItensVendasRealizadas = consulta("QryItensVendasRealizadas", P("SELECT * FROM VENDAS_ITENS where CODIGO = :CODIGO"));
    // Common binding of the movement and sales queries, whose register parameter has a different
    // name in each. Without a company it raises, which stops the opening; with no register picked
    // it binds 0.
    auto semEmpresa = [this](TCrvQuery& q, const char* parametro) {
        if (EmpresaSelecionada() == 0)
            throw ECrvException(QStringLiteral("É necessário selecionar uma Empresa."));
        q.ParamByName(P(parametro)).SetAsInteger(CaixaSelecionado());
        q.ParamByName(P("EMPRESA")).SetAsInteger(EmpresaSelecionada());
    };
    QryValoresCaixa->BeforeOpen = [semEmpresa](TCrvQuery& q) { semEmpresa(q, "ID_CAIXA"); };
    QryVendasRealizadas->BeforeOpen = [semEmpresa](TCrvQuery& q) { semEmpresa(q, "IDCAIXA"); };
    // The items follow the current row of the sales query. When that query is closed or empty, 0
    // is bound instead of reading a field from a row that is not there.
    QryItensVendasRealizadas->BeforeOpen = [this](TCrvQuery& q) {
        q.ParamByName(P("CODIGO")).SetAsInteger(QryVendasRealizadas->Active() && !QryVendasRealizadas->IsEmpty()
                                                     ? QryVendasRealizadas->FieldByName(P("CODIGO")).AsInteger()
                                                     : 0);
    };
    DefinirColunas(QryValoresCaixa, {{"CODIGO", "Operação Nº"}, {"DATA", "Data"}, {"HISTORICO", "Histórico"},
                                     {"VLR_CREDITO", "Receita"}, {"VLR_DEBITO", "Despesas"}});
    DefinirColunas(QryVendasRealizadas, {{"CODIGO", "Venda Nº"}, {"EMISSAO", "Data"}, {"CLIENTE_NOME", "Cliente"},
                                         {"VENDEDOR_NOME", "Vendedor"}, {"TOTAL_NF", "Valor Total"}});
    DefinirColunas(QryItensVendasRealizadas, {{"ID_PRODUTO", "Código"}, {"DESCRICAO", "Produto"}, {"QUANTIDADE", "Qtde"},
                                              {"VLR_UNIT", "Valor Bruto"}, {"VLR_DESCONTO", "Desconto"},
                                              {"VLR_TOTAL", "Valor Liquido"}});

    auto* corpo = new QWidget(this);
    LayoutPrincipal->addWidget(corpo, 1);
    auto* raiz = new QHBoxLayout(corpo);
    auto* lateral = new QVBoxLayout;
    btnValoresCaixa = BotaoNomeado(corpo, "btnValoresCaixa", P("Valores\nCaixa"));
    btnVendasRealizadas = BotaoNomeado(corpo, "btnVendasRealizadas", P("Vendas\nRealizadas"));
    btnSair = BotaoNomeado(corpo, "btnSair", P("Sair | Esc."));
    lateral->addWidget(btnValoresCaixa);
    lateral->addWidget(btnVendasRealizadas);
    lateral->addStretch(1);
    lateral->addWidget(btnSair);
    raiz->addLayout(lateral);

    auto* direita = new QVBoxLayout;
    raiz->addLayout(direita, 1);
    auto* topo = new QGridLayout;
    LbEmpresa = new QComboBox(corpo);
    LbEmpresa->setObjectName(P("LbEmpresa"));
    LbCaixa = new QComboBox(corpo);
    LbCaixa->setObjectName(P("LbCaixa"));
    topo->addWidget(new QLabel(P("EMPRESA:"), corpo), 0, 0);
    topo->addWidget(LbEmpresa, 0, 1);
    topo->addWidget(new QLabel(P("CAIXA:"), corpo), 1, 0);
    topo->addWidget(LbCaixa, 1, 1);
    direita->addLayout(topo);
    auto* acoes = new QHBoxLayout;
    btnSuprimento = BotaoNomeado(corpo, "btnSuprimento", P("Suprimento"));
    btnSangria = BotaoNomeado(corpo, "btnSangria", P("Sangria"));
    btnCaixaAbreFecha = BotaoNomeado(corpo, "btnCaixaAbreFecha", P("Mostrar Caixa Fechados"));
    btnFechaCaixa = BotaoNomeado(corpo, "pnlBtnFecharCaixa", P("Fecha Caixa"));
    btnAbreCaixa = BotaoNomeado(corpo, "pnlBtnAbreCaixa", P("Abre Caixa"));
    // The buttons are laid out in this order. Opening and closing are both added, but
    // CaixaAbertoFechado shows just one of them at a time.
    for (QPushButton* b : {btnSuprimento, btnSangria, btnCaixaAbreFecha, btnFechaCaixa, btnAbreCaixa})
        acoes->addWidget(b);
    acoes->addStretch(1);
    direita->addLayout(acoes);

    // Pages are switched by widget and not by index, so the order in which they are added can
    // change without touching the button handlers.
    PageControl = new QStackedWidget(corpo);
    PageControl->setObjectName(P("PageControl"));
    direita->addWidget(PageControl, 1);
    TabValores = new QWidget(PageControl);
    TabValores->setObjectName(P("TabValores"));
    auto* lv = new QVBoxLayout(TabValores);
    GridValores = GradeSomenteLeitura(TabValores, "GridValores", QryValoresCaixa);
    lv->addWidget(GridValores, 1);
    auto* caixas = new QFormLayout;
    EditValorCartao = Caixa(TabValores, "EditValorCartao");
    EditValorCheque = Caixa(TabValores, "EditValorCheque");
    EditValorDinheiro = Caixa(TabValores, "EditValorDinheiro");
    EditValorCredito = Caixa(TabValores, "EditValorCredito");
    EditValorDebito = Caixa(TabValores, "EditValorDebito");
    EditValorSaldo = Caixa(TabValores, "EditValorSaldo");
    caixas->addRow(QStringLiteral("Cartão"), EditValorCartao);
    caixas->addRow(P("Cheque"), EditValorCheque);
    caixas->addRow(P("Dinheiro"), EditValorDinheiro);
    caixas->addRow(QStringLiteral("Crédito"), EditValorCredito);
    caixas->addRow(QStringLiteral("Débito"), EditValorDebito);
    caixas->addRow(P("Saldo"), EditValorSaldo);
    lv->addLayout(caixas);
    auto* bv = new QHBoxLayout;
    btnImprimir = BotaoNomeado(TabValores, "btnImprimir", P("Imprimir"));
    btnAtualizar = BotaoNomeado(TabValores, "btnAtualizar", P("Atualizar"));
    bv->addStretch(1);
    bv->addWidget(btnImprimir);
    bv->addWidget(btnAtualizar);
    lv->addLayout(bv);
    PageControl->addWidget(TabValores);

    TabVendas = new QWidget(PageControl);
    TabVendas->setObjectName(P("TabVendas"));
    auto* lvd = new QVBoxLayout(TabVendas);
    GridVendas = GradeSomenteLeitura(TabVendas, "GridVendas", QryVendasRealizadas);
    GridItens = GradeSomenteLeitura(TabVendas, "GridItens", QryItensVendasRealizadas);
    lvd->addWidget(GridVendas, 2);
    lvd->addWidget(GridItens, 1);
    auto* bvd = new QHBoxLayout;
    chkVisualizarProdutos = new QCheckBox(P("Visualizar Produtos"), TabVendas);
    chkVisualizarProdutos->setObjectName(P("chkVisualizarProdutos"));
    // Set before the signal is connected, and it agrees with the items grid being visible at the
    // start.
    chkVisualizarProdutos->setChecked(true);
    btnAtualizarVendas = BotaoNomeado(TabVendas, "btnAtualizarVendas", P("Atualizar"));
    bvd->addWidget(chkVisualizarProdutos);
    bvd->addStretch(1);
    bvd->addWidget(btnAtualizarVendas);
    lvd->addLayout(bvd);
    PageControl->addWidget(TabVendas);

    // Moving to another sale reopens the items query, whose BeforeOpen then binds the new sale's
    // code.
    connect(QryVendasRealizadas, &TCrvQuery::RegistroMudou, this, [this] {
        ExecutarAcao([this] {
            QryItensVendasRealizadas->Close();
            QryItensVendasRealizadas->Open();
        });
    });
    // The box only shows or hides the grid; the items are still queried as the sales row changes.
    connect(chkVisualizarProdutos, &QCheckBox::toggled, GridItens, &QWidget::setVisible);
    // Connects a button to a method of the form and runs it through ExecutarAcao, so the buttons
    // listed below share one path for errors.
    auto botao = [this](QPushButton* b, void (TFrmCaixa::*f)()) {
        connect(b, &QPushButton::clicked, this, [this, f] { ExecutarAcao([this, f] { (this->*f)(); }); });
    };
    botao(btnAtualizar, &TFrmCaixa::AtualizarValoresCaixa);
    botao(btnAtualizarVendas, &TFrmCaixa::AtualizarValoresCaixa);
    botao(btnCaixaAbreFecha, &TFrmCaixa::AlternarLista);
    botao(btnAbreCaixa, &TFrmCaixa::AbreCaixa);
    botao(btnFechaCaixa, &TFrmCaixa::FechaCaixa);
    botao(btnSangria, &TFrmCaixa::Sangria);
    botao(btnSuprimento, &TFrmCaixa::Suprimento);
    botao(btnImprimir, &TFrmCaixa::Imprimir);
    connect(btnValoresCaixa, &QPushButton::clicked, this, [this] {
        PageControl->setCurrentWidget(TabValores);
        AtualizarValoresCaixa();
    });
    connect(btnVendasRealizadas, &QPushButton::clicked, this, [this] {
        // The page is shown before its data is loaded, so a failure in the query leaves the person
        // on the page asked for.
        PageControl->setCurrentWidget(TabVendas);
        ExecutarAcao([this] { AtualizarVendasRealizada(); });
    });
    connect(btnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
    // the register picked is shown at once
    connect(LbCaixa, &QComboBox::activated, this, [this] { AtualizarValoresCaixa(); });
    // another company: only its registers, totals and sales, and its rights on the buttons
    connect(LbEmpresa, &QComboBox::activated, this, [this] {
        ExecutarAcao([this] {
            // The selection is dropped first because AbrirListaCaixas tries to restore the
            // register picked before, which belonged to the previous company.
            LbCaixa->setCurrentIndex(-1);
            // Called for its effect, not its result: it reopens QryCaixaUsuario for the new
            // company, and SelecionarCaixaUsuario below reads that query.
            CaixaUsuarioAberto();
            AbrirListaCaixas();
            if (TipoCaixa)
                SelecionarCaixaUsuario();
            AtualizarValoresCaixa();
        });
    });
}

TFrmCaixa::~TFrmCaixa() = default;

// 0 stands for no company picked. AtoNaEmpresa and the BeforeOpen handlers test for it before
// going on.
int TFrmCaixa::EmpresaSelecionada() const
{
    return LbEmpresa->currentIndex() >= 0 ? LbEmpresa->currentData().toInt() : 0;
}

// 0 stands for no register picked. SituacaoCaixa finds no row for it, and that leads CaixaDeOutro
// to ask for a choice.
int TFrmCaixa::CaixaSelecionado() const
{
    return LbCaixa->currentIndex() >= 0 ? LbCaixa->currentData().toInt() : 0;
}

// First gate of the four register acts. Without a company it tells the person and stops, since
// there would be nowhere to look up the right.
bool TFrmCaixa::AtoNaEmpresa(TAto ato)
{
    // the register's company is the one picked: the act asks the rights there
    if (EmpresaSelecionada() == 0) {
        MsgInforma(QStringLiteral("É necessário selecionar uma Empresa."), TituloUsuario());
        return false;
    }
    return ExigirDireitoAto(ato, EmpresaSelecionada());
}

QString TFrmCaixa::TituloUsuario() const
{
    return QStringLiteral("ATENÇÃO - ") + Usuario->Nome();
}

// The order matters: the companies are loaded first because the two register queries bind the
// company picked. The user's register is opened before the list so that it can be selected at the
// end. A failure is only logged, and the window still opens with what had been loaded.
void TFrmCaixa::FormCreate()
{
    PageControl->setCurrentWidget(TabValores);
    try {
        QryFilial->Open();
        CarregarEmpresasPermitidas(LbEmpresa, *QryFilial, NomeClasse());
        QryCaixaUsuario->Open();
        AbrirListaCaixas();
        SelecionarCaixaUsuario();
    } catch (const std::exception& e) {
        TLogError::GetInstance().LogException(QStringLiteral("Erro na criação do formulário"), e, lsError);
    }
}

void TFrmCaixa::FormShow()
{
    TFrmBaseHeranca::FormShow();
    AtualizarValoresCaixa();
    TipoCaixa = true;
}

// Esc counts only without modifier keys, and it goes through the button so that key and click
// leave by the same path. Other keys are handed to the base form.
bool TFrmCaixa::FormKeyDown(QKeyEvent* evento, QWidget* alvo)
{
    if (evento->key() == Qt::Key_Escape && evento->modifiers() == Qt::NoModifier) {
        btnSair->click();
        return true;
    }
    return TFrmBaseHeranca::FormKeyDown(evento, alvo);
}

// Reloads the registers for the company, the state in TipoCaixa and the user's rights, then tries
// to keep the one that was selected. Set those before calling it.
void TFrmCaixa::AbrirListaCaixas()
{
    QryCaixa->Close();
    // The label joins number, opening time, user and state. Joining a null in SQL makes the whole
    // text null, so COALESCE keeps a register without a user name from appearing with a blank
    // label.
    QryCaixa->SetSQL(QStringLiteral(
        "SELECT COALESCE(ID, 1) AS ID, STATUS, DATA_ABRE_CAIXA, ID_USUARIO, 'Nº ' || ID || ' | ' || "
        "TRIM(COALESCE(CAST(DATA_ABRE_CAIXA AS VARCHAR(30)), '')) || ' | ' || TRIM(COALESCE(USER_NOME, '')) || "
        "' | CAIXA: ' || COALESCE(STATUS, '') AS DADOS FROM VIEW_CAIXA WHERE EMPRESA=:EMPRESA AND STATUS=:STATUS "
        "AND (ID_USUARIO = :USUARIO OR :TODOS = 1) ORDER BY ID"));
    QryCaixa->ParamByName(P("EMPRESA")).SetAsInteger(EmpresaSelecionada());
    // an operator works and reads her own registers (the screen's Visualizar, Incluir, Editar);
    // the other operators' are read with the screen's Excluir, which no register act uses: the
    // supervisor's right on this screen
    QryCaixa->ParamByName(P("USUARIO")).SetAsInteger(Usuario->ID());
    // With 1 the second half of the OR is true for each row and the user filter has no effect;
    // with 0 only the user's own registers remain.
    QryCaixa->ParamByName(P("TODOS")).SetAsInteger(DireitosTela(NomeClasse(), EmpresaSelecionada()).Excluir ? 1 : 0);
    QryCaixa->ParamByName(P("STATUS")).SetAsString(TipoCaixa ? P("ABERTO") : P("FECHADO"));
    QryCaixa->Open();
    // Read before the combo box is refilled, which would lose it. If register 7 was picked and is
    // no longer in the list, findData gives -1 and nothing stays selected.
    const int escolhido = CaixaSelecionado();
    CarregarEscolha(LbCaixa, *QryCaixa, "DADOS", "ID");
    // Setting the index from code does not emit `activated`, so this does not start another
    // refresh.
    LbCaixa->setCurrentIndex(LbCaixa->findData(escolhido));
}

// Uses QryCaixaUsuario as it was last opened, so call CaixaUsuarioAberto first when the register
// may have changed. If the user has no open register, the selection is left as it is.
void TFrmCaixa::SelecionarCaixaUsuario()
{
    if (QryCaixaUsuario->Active() && !QryCaixaUsuario->IsEmpty())
        LbCaixa->setCurrentIndex(LbCaixa->findData(QryCaixaUsuario->FieldByName(P("ID")).AsInteger()));
}

// Closing first forces a new read with the current company. The query stays open on the newest
// register, and callers read its number and terminal from there.
bool TFrmCaixa::CaixaUsuarioAberto()
{
    QryCaixaUsuario->Close();
    QryCaixaUsuario->Open();
    return !QryCaixaUsuario->IsEmpty();
}

// Refreshes list, buttons, movements, totals and sales in that order. Errors are logged and shown
// here and do not propagate, so it can be called directly from signals and from the callbacks
// given to Mostrar.
void TFrmCaixa::AtualizarValoresCaixa()
{
    try {
        // the list and buttons first (the register picked stays picked), then its figures
        CaixaAbertoFechado();
        QryValoresCaixa->Close();
        QryValoresCaixa->Open();
        // The boxes are zeroed before the totals are computed, so that a failure in TotaisCaixa
        // does not leave another register's figures beside the new selection.
        for (QLineEdit* e : {EditValorCartao, EditValorCheque, EditValorDinheiro, EditValorCredito, EditValorDebito, EditValorSaldo})
            e->setText(QStringLiteral("0,00"));
        const TTotaisCaixa t = TotaisCaixa(CaixaSelecionado());
        EditValorCartao->setText(ValorSlip(t.Cartao));
        EditValorCheque->setText(ValorSlip(t.Cheque));
        EditValorDinheiro->setText(ValorSlip(t.Dinheiro));
        EditValorCredito->setText(ValorSlip(t.Credito));
        EditValorDebito->setText(ValorSlip(t.Debito));
        // The balance is derived from the two totals: credits of 500 and debits of 120 show 380.
        // It is negative when more went out than came in.
        EditValorSaldo->setText(ValorSlip(t.Credito - t.Debito));
        AtualizarVendasRealizada();
    } catch (const std::exception& e) {
        TLogError::GetInstance().LogException(QStringLiteral("Erro ao atualizar valores do caixa"), e, lsError);
        MsgErro(QStringLiteral("Erro ao atualizar valores do caixa. Por favor, tente novamente."));
    }
}

// Sales are reopened before the items, because the items query takes its code from the current
// sale row.
void TFrmCaixa::AtualizarVendasRealizada()
{
    QryVendasRealizadas->Close();
    QryVendasRealizadas->Open();
    QryItensVendasRealizadas->Close();
    QryItensVendasRealizadas->Open();
}

// Reloads the list and sets the action buttons. Which of the open and close buttons appears
// depends on whether the user has an open register in the company, not on the one selected in the
// list.
void TFrmCaixa::CaixaAbertoFechado()
{
    AbrirListaCaixas();
    const bool aberto = CaixaUsuarioAberto();
    btnFechaCaixa->setVisible(aberto);
    btnAbreCaixa->setVisible(!aberto);
    // The user's register is chosen only if nothing is selected and the open ones are listed, so
    // that a refresh does not override a register picked by hand.
    if (aberto && TipoCaixa && CaixaSelecionado() == 0)
        SelecionarCaixaUsuario();
    // the buttons reflect the rights in the company picked; each act asks again
    const int empresa = EmpresaSelecionada();
    // a button greyed for want of the right says why when pointed at
    const std::pair<QPushButton*, TAto> botoes[] = {{btnAbreCaixa, TAto::AberturaCaixa},
                                                    {btnFechaCaixa, TAto::FechamentoCaixa},
                                                    {btnSangria, TAto::RetiradaCaixa},
                                                    {btnSuprimento, TAto::ReforcoCaixa}};
    for (const auto& [botao, ato] : botoes) {
        // The reason serves both purposes: empty enables the button and clears the old tooltip,
        // any text disables it and becomes the explanation.
        const QString motivo = MotivoSemDireitoAto(ato, empresa);
        botao->setEnabled(motivo.isEmpty());
        botao->setToolTip(motivo);
    }
}

// The button names the list it will lead to, not the one shown. TipoCaixa must change before
// AbrirListaCaixas, which takes the state to list from it.
void TFrmCaixa::AlternarLista()
{
    if (TipoCaixa) {
        btnCaixaAbreFecha->setText(P("Mostrar Caixa Aberto"));
        TipoCaixa = false;
        AbrirListaCaixas();
        // No closed register is chosen for the person. CaixaAbertoFechado leaves it so, since its
        // automatic choice requires TipoCaixa to be true.
        LbCaixa->setCurrentIndex(-1);
    } else {
        btnCaixaAbreFecha->setText(P("Mostrar Caixa Fechados"));
        TipoCaixa = true;
        AbrirListaCaixas();
        SelecionarCaixaUsuario();
    }
    AtualizarValoresCaixa();
}

// A user may hold one open register per company, on whichever terminal, so an existing one stops
// the opening and is named in the message.
void TFrmCaixa::AbreCaixa()
{
    if (!AtoNaEmpresa(TAto::AberturaCaixa))
        return;
    // Read from the database again, because a register may have been opened on another terminal
    // since the last refresh. It also leaves the query on the row the message quotes.
    if (CaixaUsuarioAberto()) {
        MsgInforma(QStringLiteral("Já tem um caixa aberto para o usuário %1: o Nº %2, no terminal %3.\rFeche-o (\"Fecha Caixa\") "
                                  "antes de abrir outro.")
                       .arg(Usuario->Nome())
                       .arg(QryCaixaUsuario->FieldByName(P("ID")).AsInteger())
                       .arg(QryCaixaUsuario->FieldByName(P("NOME_TERMINAL")).AsString().trimmed()),
                   TituloUsuario());
        return;
    }
    auto* d = new TFrmAbreCaixa(this);
    d->Empresa = EmpresaSelecionada();
    d->EditID->setText(QString::number(Usuario->ID()));
    d->EditNome->setText(Usuario->Nome());
    Mostrar(d, [this] {
        // Comes first because the selection two lines below reads this query. If the dialog was
        // cancelled the query stays empty and the earlier choice is kept where possible.
        CaixaUsuarioAberto();
        AbrirListaCaixas();
        SelecionarCaixaUsuario();
        AtualizarValoresCaixa();
    });
}

// Common path of withdrawal and supply; the flag changes the texts and the dialog. The caller must
// already have checked the right, which differs between the two.
void TFrmCaixa::MovimentarCaixa(bool sangria)
{
    const QString nome = Usuario->Nome();
    const QString acao = sangria ? P("fazer RETIRADA") : P("fazer SUPRIMENTO");
    const int caixa = CaixaSelecionado();
    // Tested before ownership so that a closed register gets its own message. A register that does
    // not exist has an empty state, passes this test and is stopped by CaixaDeOutro.
    if (SituacaoCaixa(caixa).Status == u"FECHADO") {
        MsgInforma(QStringLiteral("CAIXA FECHADO\rNão e possivel fazer ") + (sangria ? P("sangria") : P("suprimento")) +
                       P(" no caixa selecionado"),
                   TituloUsuario());
        return;
    }
    if (const QString outro = CaixaDeOutro(caixa, acao); !outro.isEmpty()) {
        MsgInforma(outro, TituloUsuario());
        return;
    }
    // The casts give both branches one pointer type. The two dialogs are different classes, and
    // the conditional operator would find no common type between them.
    TFrmMovimentoCaixa* d = sangria ? static_cast<TFrmMovimentoCaixa*>(new TFrmRetiradaPDV(this))
                                    : static_cast<TFrmMovimentoCaixa*>(new TFrmReforcoCaixaPDV(this));
    d->Empresa = EmpresaSelecionada();
    // The register is fixed here from the value already checked, so the dialog does not depend on
    // the selection in the list.
    d->IdCaixa = caixa;
    d->EditID->setText(QString::number(Usuario->ID()));
    d->EditNome->setText(nome);
    d->lblValor->setText(sangria ? P("Valor Sangria R$") : QStringLiteral("Valor Reforço R$"));
    Mostrar(d, [this] { AtualizarValoresCaixa(); });
}

// Asks for the withdrawal right in the company picked before entering the path shared with
// Suprimento, which asks for its own.
void TFrmCaixa::Sangria()
{
    if (!AtoNaEmpresa(TAto::RetiradaCaixa))
        return;
    MovimentarCaixa(true);
}

void TFrmCaixa::Suprimento()
{
    if (!AtoNaEmpresa(TAto::ReforcoCaixa))
        return;
    MovimentarCaixa(false);
}

// Checks the right, the state, the owner and sales still open, in that order, and the first
// failure ends the act with its message. Only then are the figures collected for the closing
// window. Nothing is written here; the window's Salvar does the closing.
void TFrmCaixa::FechaCaixa()
{
    if (!AtoNaEmpresa(TAto::FechamentoCaixa))
        return;
    const QString nome = Usuario->Nome();
    const int caixa = CaixaSelecionado();
    // Read once and used twice: for the state test and for the opening time shown in the window.
    const TSituacaoCaixa situacao = SituacaoCaixa(caixa);
    if (situacao.Status == u"FECHADO") {
        MsgInforma(QStringLiteral("Caixa já esta FECHADO"), TituloUsuario());
        return;
    }
    // the owner closes the register on any terminal, not only where it was opened
    if (const QString outro = CaixaDeOutro(caixa, QStringLiteral("fechá-lo")); !outro.isEmpty()) {
        MsgInforma(outro, TituloUsuario());
        return;
    }
    // a sale left open in it is said before the figures are shown; the close asks again
    if (const QString aberta = VendaAbertaNoCaixa(*ConexaoPrincipal(), caixa); !aberta.isEmpty()) {
        MsgInforma(aberta, TituloUsuario());
        return;
    }
    const TTotaisCaixa t = TotaisCaixa(caixa);
    auto* d = new TFrmFecharCaixa(this);
    d->Empresa = EmpresaSelecionada();
    {
        // The block ends the query's life before the modal window opens, so it is not held while
        // the person decides.
        TQueryPtr e = CriarQuery();
        e->SetSQL(P("SELECT EMP_NOME FROM VIEW_EMPRESA WHERE EMPRESA=:EMPRESA"));
        e->ParamByName(P("EMPRESA")).SetAsInteger(EmpresaSelecionada());
        e->Open();
        d->EditEmpresa->setText(e->IsEmpty() ? QString() : e->Fields(0).AsString());
    }
    d->EditUsuario->setText(nome);
    d->EditData->setText(situacao.Abertura);
    // More than a display: Salvar converts this text back to the number of the register to close,
    // so it must remain plain digits.
    d->EditNumeroCaixa->setText(QString::number(caixa));
    d->EditValorSaldo->setText(EditValorSaldo->text());
    d->EditDinheiro->setText(ValorSlip(t.Dinheiro));
    d->EditCheque->setText(ValorSlip(t.Cheque));
    d->EditCartao->setText(ValorSlip(t.Cartao));
    d->EditPrazo->setText(ValorSlip(t.Prazo));
    d->EditPIX->setText(ValorSlip(t.Pix));
    Mostrar(d, [this, d] {
        // After a closing the selection is cleared, so that the refresh does not look for a
        // register that has left the open list. On cancel it is kept. The dialog still exists at
        // this point, because Mostrar frees it after the callback.
        if (d->Resultado)
            LbCaixa->setCurrentIndex(-1);
        AtualizarValoresCaixa();
    });
}

// Cash, card and cheque are passed as the texts on screen, so for them the slip repeats the
// figures of the last refresh.
void TFrmCaixa::Imprimir()
{
    ImprimirComprovante(P(">> RESUMO FINANCEIRO <<"),
                        ResumoFinanceiroCaixa(EmpresaSelecionada(), CaixaSelecionado(), EditValorDinheiro->text(),
                                              EditValorCartao->text(), EditValorCheque->text())
                            .join(P("\r\n")));
}

// --- closing --------------------------------------------------------------------------------------

TFrmFecharCaixa::TFrmFecharCaixa(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(P("Fechar Caixa"));
    setModal(true);
    auto* l = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    l->addLayout(f);
    // The boxes are read-only and FechaCaixa fills them before the window is shown; the person can
    // only confirm or give up.
    auto caixa = [this, f](const char* nome, const QString& rotulo) {
        auto* e = new QLineEdit(this);
        e->setObjectName(P(nome));
        e->setReadOnly(true);
        f->addRow(rotulo, e);
        return e;
    };
    EditEmpresa = caixa("EditEmpresa", P("EMPRESA"));
    EditUsuario = caixa("EditUsuario", QStringLiteral("USUÁRIO"));
    EditData = caixa("EditData", P("ABERTURA"));
    EditNumeroCaixa = caixa("EditNumeroCaixa", QStringLiteral("NÚMERO"));
    EditDinheiro = caixa("EditDinheiro", P("DINHEIRO"));
    EditCheque = caixa("EditCheque", P("CHEQUE"));
    EditCartao = caixa("EditCartao", QStringLiteral("CARTÃO"));
    EditPrazo = caixa("EditPrazo", P("PRAZO"));
    EditPIX = caixa("EditPIX", P("PIX"));
    EditValorSaldo = caixa("EditValorSaldo", P("SALDO"));
    auto* b = new QHBoxLayout;
    btnSalvar = BotaoNomeado(this, "btnSalvar", P("Salvar | F5"));
    btnCancelar = BotaoNomeado(this, "btnCancelar", P("Cancelar | F4"));
    b->addWidget(btnSalvar);
    b->addWidget(btnCancelar);
    l->addLayout(b);
    // Saving runs through ExecutarAcao because it reaches the database and may raise; cancelling
    // only closes the window.
    connect(btnSalvar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Salvar(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
}

// Closes the register and then prints its slip. A refusal is kept in `recusa` instead of being
// shown on the spot, so that no message box waits for the person while the act is in progress.
void TFrmFecharCaixa::Salvar()
{
    const int caixa = EditNumeroCaixa->text().toInt();
    QString recusa;
    {
        // The act is booked in the company given by the caller, or in the session's company when
        // Empresa is 0. The inner block sets where the act ends.
        const TAtoEmCurso ato = IniciarAto(TAto::FechamentoCaixa, Empresa > 0 ? Empresa : Sistema->Empresa(), nullptr, caixa);
        if (!ato)
            return;
        // the closing writes the register it names, no other; the amounts stored are computed
        // from the movements when the register closes, not read back from the boxes
        try {
            // False means that the register was closed in the meantime, for instance on another
            // terminal while this window was open. An ECrvException is treated as a refusal too,
            // and other errors propagate.
            if (!FecharCaixaPDV(caixa, Usuario->ID(), Empresa))
                recusa = QStringLiteral("Caixa já esta FECHADO");
        } catch (const ECrvException& e) {
            recusa = MensagemDaExcecao(e);
        }
    }
    // the notice and the slip come after the act has ended
    if (!recusa.isEmpty()) {
        MsgInforma(recusa, QStringLiteral("ATENÇÃO - ") + Usuario->Nome());
        // Leaves the window open with Resultado unchanged, so the person can read the refusal and
        // then cancel.
        return;
    }
    // Set before printing, because the register is already closed whatever becomes of the slip,
    // and FechaCaixa must clear its selection.
    Resultado = true;
    ExecutarAcao([&] {
        ImprimirComprovante(P("FECHAMENTO DE CAIXA"), TextoFechamentoCaixa(caixa, Usuario->ID(), Usuario->Nome()));
    });
    accept();
}

// Resultado stays false, which tells the callback in FechaCaixa to keep the register selected.
void TFrmFecharCaixa::Cancelar()
{
    Resultado = false;
    reject();
}

// Keys that TeclaConcluirSair does not take are passed on, so the dialog keeps its normal keyboard
// handling.
void TFrmFecharCaixa::keyPressEvent(QKeyEvent* e)
{
    if (!TeclaConcluirSair(e, Qt::Key_F5, btnSalvar, btnCancelar))
        QDialog::keyPressEvent(e);
}

void RegistrarTelaCaixa()
{
    RegistrarClasse<TFrmCaixa>();
}

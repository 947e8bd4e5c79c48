/*
 * Runs the safe of one company: opens and closes it, counts closed registers into it and shows its
 * cash movements with their balance. The company picked in LbEmpresa governs the screen, as
 * queries, rights and acts read it when they are used. A conference goes from ConferirCaixa
 * through the values typed in GridConferencia to Confirmar or Voltar. IDCaixaConferencia and
 * CodigosConferencia hold its register and rows until EncerrarConferencia clears them. Other
 * terminals may work on the same safe, so the results of each step can send the screen back to
 * re-read its data.
 */
#include "uCofre.h"

#include "GravacaoNoAto.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "FinCofre.h"
#include "ModeloEditavel.h"
#include "FinTitulos.h"
#include "uAbreCofre.h"
#include "CatalogoAtos.h"
#include "GravacaoNoAto.h"
#include "uAdministracao.h"
#include "uBaseDados.h"
#include "uFinComum.h"
#include "uFrmTransferenciaValores.h"
#include "Classe.LogError.h"

namespace {

// Read-only rather than disabled, so the total can still be selected and copied.
QLineEdit* CaixaValor(QWidget* pai, const char* nome)
{
    auto* e = new QLineEdit(pai);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

TFrmCofre::TFrmCofre(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Cofre"));
    // Queries are read-only unless told otherwise. Only QryConfereCofre passes false, because
    // counted values are typed into its rows.
    auto consulta = [this](const char* nome, const QString& sql, bool leitura = true) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->SetSQL(sql);
        q->ReadOnly = leitura;
        return q;
    };
    QryFilial = consulta("QryFilial", SqlFiliais());
    // Reads only a safe with status ABERTO, so an empty result means the company has none open.
    // CodigoCofre and VerificarCofreAberto both rely on this.
    QryCofre = consulta("QryCofre", QStringLiteral("SELECT * FROM COFRE WHERE ID_EMPRESA=:ID_EMPRESA AND STATUS = 'ABERTO'"));
    // A register leaves this list at the first reopen after its CONFERIDO_COFRE stops being NAO.
    QryCaixaFechado = consulta("QryCaixaFechado", QStringLiteral("SELECT * FROM CAIXA WHERE EMPRESA=:EMPRESA AND "
                                                                 "STATUS='FECHADO' AND CONFERIDO_COFRE = 'NAO'"));
    // Only the rows of the register under conference (other terminals' conferences stay theirs).
    QryConfereCofre = consulta("QryConfereCofre",
                               QStringLiteral("SELECT * FROM COFRE_MOVIMENTO WHERE CONFERIDO = 'NAO' AND ID_CAIXA = :ID_CAIXA "
                                              "AND ID_EMPRESA = :ID_EMPRESA ORDER BY CODIGO"),
                               false);
    // Only conferred cash counts as the content of the safe: card or cheque rows stay out, and so
    // do rows prepared for a conference that is not yet confirmed.
    QryValoresCofre = consulta("QryValoresCofre", QStringLiteral("SELECT * FROM COFRE_MOVIMENTO WHERE ID_COFRE=:ID_COFRE AND "
                                                                 "CONFERIDO = 'SIM' AND ESPECIE = 'DINHEIRO' ORDER BY CODIGO"));
    QryCofre->BeforeOpen = [this](TCrvQuery& q) { q.ParamByName(QStringLiteral("ID_EMPRESA")).SetAsInteger(EmpresaSelecionada()); };
    QryCaixaFechado->BeforeOpen = [this](TCrvQuery& q) { q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(EmpresaSelecionada()); };
    // The register comes from the member and not from the caller, so IDCaixaConferencia must be
    // set before the query is opened.
    QryConfereCofre->BeforeOpen = [this](TCrvQuery& q) {
        q.ParamByName(QStringLiteral("ID_CAIXA")).SetAsInteger(IDCaixaConferencia);
        q.ParamByName(QStringLiteral("ID_EMPRESA")).SetAsInteger(EmpresaSelecionada());
    };
    // The id comes from QryCofre as last read. After a change of company or safe, QryCofre has to
    // be reopened before this query, or the movements of the previous safe would be listed.
    QryValoresCofre->BeforeOpen = [this](TCrvQuery& q) { q.ParamByName(QStringLiteral("ID_COFRE")).SetAsInteger(CodigoCofre()); };
    DefinirColunas(QryCaixaFechado,
                   {{"ID", "Caixa"}, {"DATA_ABRE_CAIXA", "Data Abertura"}, {"DATA_FECHA_CAIXA", "Data Fechamento"},
                    {"VLR_ABRE_CAIXA", "Vlr. Abertura"}, {"STATUS", "Status"}, {"VLR_CAIXA_DINHEIRO", "Vlr. Dinheiro"},
                    {"VLR_CAIXA_CARTAO", "Vlr. Cartão"}, {"VLR_CAIXA_CHEQUE", "Vlr. Cheque"}, {"VLR_CAIXA_PRAZO", "Vlr. Prazo"},
                    {"VLR_VENDA_BRUTA", "Vlr. Total Caixa"}, {"CONFERIDO_COFRE", "Conferido"}});
    DefinirColunas(QryConfereCofre, {{"ID_CAIXA", "Caixa"}, {"CODIGO", "Operação Nº"}, {"DATA_LANCAMENTO", "Data"},
                                     {"HISTORICO", "Histórico"}, {"ESPECIE", "Tipo"}, {"VALOR_CAIXA", "Valor Caixa"},
                                     {"VL_CREDITO", "Valor Conferido"}, {"DIFERENCA", "Diferença"}});
    DefinirColunas(QryValoresCofre, {{"CODIGO", "Operação Nº"}, {"DATA_LANCAMENTO", "Data"}, {"HISTORICO", "Histórico"},
                                     {"VL_CREDITO", "Credito"}, {"VL_DEBITO", "Debito"}});
    // Counted value minus register value: with VALOR_CAIXA 200,00 and 195,00 typed, DIFERENCA
    // becomes -5,00, so a shortage is negative. The test on the field name also stops the write to
    // DIFERENCA from starting the calculation again.
    connect(QryConfereCofre, &TCrvQuery::CampoMudou, this, [this](TCrvField* f) {
        if (f && f->FieldName() == u"VL_CREDITO")
            QryConfereCofre->FieldByName(QStringLiteral("DIFERENCA"))
                .SetAsCurrency(f->AsCurrency() - QryConfereCofre->FieldByName(QStringLiteral("VALOR_CAIXA")).AsCurrency());
    });
    // The rows shown, as read: confirming or going back acts on these only.
    // (after the columns' own step, which DefinirColunas put there)
    QryConfereCofre->AfterOpen = [this, colunas = QryConfereCofre->AfterOpen](TCrvQuery& q) {
        // The capture copied the earlier handler before this assignment replaced it. Calling the
        // member here instead would call this same function without end.
        if (colunas)
            colunas(q);
        // Runs at each open, so a reload also renews the codes that Confirmar and
        // DesfazerConferencia pass on.
        CodigosConferencia = MovimentosNaoConferidos(EmpresaSelecionada(), IDCaixaConferencia);
    };
    // The grid saves a row when the cursor leaves it.
    QryConfereCofre->BeforeScroll = [](TCrvQuery& q) { q.CheckBrowseMode(); };
    // A counted value saved is part of the conference: its write is the act, in the company
    // picked; refused or failed, the row stays in edition and no mark is left.
    QryConfereCofre->AoGravar = GravacaoNoAto([] { return TAto::ConferenciaCaixaCofre; },
                                              QStringLiteral("O valor conferido não foi gravado."),
                                              [this] { return EmpresaSelecionada(); });

    auto* corpo = new QWidget(this);
    auto* lc = new QVBoxLayout(corpo);
    auto* topo = new QHBoxLayout;
    LbEmpresa = new QComboBox(corpo);
    LbEmpresa->setObjectName(QStringLiteral("LbEmpresa"));
    btnAbreCofre = BotaoFinanceiro(corpo, "btnAbreCofre", QStringLiteral("Abre\r\nCofre"));
    btnFechaCofre = BotaoFinanceiro(corpo, "btnFechaCofre", QStringLiteral("Fecha \r\nCofre"));
    topo->addWidget(new QLabel(QStringLiteral("Empresa"), corpo));
    topo->addWidget(LbEmpresa, 1);
    topo->addWidget(btnAbreCofre);
    topo->addWidget(btnFechaCofre);
    lc->addLayout(topo);
    auto* meio = new QHBoxLayout;
    auto* lateral = new QVBoxLayout;
    btnConsultar = BotaoFinanceiro(corpo, "btnConsultar", QStringLiteral("Consultar"));
    btnConferir = BotaoFinanceiro(corpo, "btnConferir", QStringLiteral("Conferir"));
    btnSair = BotaoFinanceiro(corpo, "btnSair", QStringLiteral("Sair | Esc."));
    lateral->addWidget(btnConsultar);
    lateral->addWidget(btnConferir);
    lateral->addStretch(1);
    lateral->addWidget(btnSair);
    meio->addLayout(lateral);
    PageControl = new QStackedWidget(corpo);
    TabConfereCofre = new QWidget(PageControl);
    TabConfereCofre->setObjectName(QStringLiteral("TabConfereCofre"));
    auto* lconf = new QVBoxLayout(TabConfereCofre);
    PageConferencia = new QStackedWidget(TabConfereCofre);
    TabCaixa = PaginaGrade(PageConferencia, "TabCaixa", GridCaixas, "GridCaixas", QryCaixaFechado);
    btnConferirCaixa = BotaoFinanceiro(TabCaixa, "btnConferirCaixa", QStringLiteral("Conferir Caixa"));
    TabCaixa->layout()->addWidget(btnConferirCaixa);
    TabConferencia = PaginaGrade(PageConferencia, "TabConferencia", GridConferencia, "GridConferencia", QryConfereCofre);
    // Only "Valor Conferido" can be typed; a new value recomputes the difference.
    GridConferencia->setModel(new TModeloEditavel(QryConfereCofre, {QStringLiteral("VL_CREDITO")}, false, GridConferencia));
    // Moving onto a cell is enough to start typing, which suits counting down a column. The model
    // still decides which column accepts it.
    GridConferencia->setEditTriggers(QAbstractItemView::AllEditTriggers);
    auto* lbc = new QHBoxLayout;
    btnVoltar = BotaoFinanceiro(TabConferencia, "btnVoltar", QStringLiteral("Voltar"));
    btnConfirmar = BotaoFinanceiro(TabConferencia, "btnConfirmar", QStringLiteral("Confirmar"));
    lbc->addWidget(btnVoltar);
    lbc->addWidget(btnConfirmar);
    // QWidget::layout returns a plain QLayout, which has no addLayout. The cast holds only as long
    // as PaginaGrade gives its page a QVBoxLayout.
    static_cast<QVBoxLayout*>(TabConferencia->layout())->addLayout(lbc);
    lconf->addWidget(PageConferencia);
    PageControl->addWidget(TabConfereCofre);
    TabValoresCofre = new QWidget(PageControl);
    TabValoresCofre->setObjectName(QStringLiteral("TabValoresCofre"));
    auto* lv = new QVBoxLayout(TabValoresCofre);
    GridValores = GradeSomenteLeitura(TabValoresCofre, "GridValores", QryValoresCofre);
    lv->addWidget(GridValores, 1);
    auto* totais = new QHBoxLayout;
    edtCredito = CaixaValor(TabValoresCofre, "edtCredito");
    edtDebito = CaixaValor(TabValoresCofre, "edtDebito");
    edtSaldo = CaixaValor(TabValoresCofre, "edtSaldo");
    btnTransferencia = BotaoFinanceiro(TabValoresCofre, "btnTransferencia", QStringLiteral("Transferência de Valores"));
    totais->addWidget(btnTransferencia);
    totais->addStretch(1);
    for (auto [rotulo, e] : {std::pair{"Crédito", edtCredito}, std::pair{"Débito", edtDebito}, std::pair{"Saldo", edtSaldo}}) {
        totais->addWidget(new QLabel(QString::fromUtf8(rotulo), TabValoresCofre));
        totais->addWidget(e);
    }
    lv->addLayout(totais);
    PageControl->addWidget(TabValoresCofre);
    meio->addWidget(PageControl, 1);
    lc->addLayout(meio, 1);
    LayoutPrincipal->addWidget(corpo, 1);

    connect(btnAbreCofre, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { AbrirCofre(); }); });
    connect(btnFechaCofre, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { FecharCofre(); }); });
    // The page is changed before the read, so it is already in front if a query then fails.
    connect(btnConsultar, &QPushButton::clicked, this, [this] {
        PageControl->setCurrentWidget(TabValoresCofre);
        ExecutarAcao([this] { AtualizarConsultas(); });
    });
    connect(btnConferir, &QPushButton::clicked, this, [this] {
        PageControl->setCurrentWidget(TabConfereCofre);
        ExecutarAcao([this] { AtualizarConsultas(); });
    });
    connect(btnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
    connect(btnConferirCaixa, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { ConferirCaixa(); }); });
    connect(btnConfirmar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Confirmar(); }); });
    connect(btnVoltar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Voltar(); }); });
    connect(btnTransferencia, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Transferir(); }); });
    // The activated signal comes only from a choice by the user, so filling the list in code does
    // not trigger these reads. The safe is read first because the movements are selected by its
    // id.
    connect(LbEmpresa, &QComboBox::activated, this, [this] {
        ExecutarAcao([this] {
            VerificarCofreAberto();
            AtualizarConsultas();
        });
    });
}

// The queries are children of the screen and were created before the grids. Taking the models off
// first keeps a grid from reaching a deleted query while the children are destroyed.
TFrmCofre::~TFrmCofre()
{
    for (QTableView* g : {GridCaixas, GridConferencia, GridValores})
        g->setModel(nullptr);
}

// The order matters: the list of companies is filled from the open QryFilial, and QryCofre takes
// its company from that list. Opened earlier, it would fall back to the session's company.
void TFrmCofre::FormCreate()
{
    PageControl->setCurrentWidget(TabConfereCofre);
    QryFilial->Open();
    CarregarEmpresasPermitidas(LbEmpresa, *QryFilial, NomeClasse());
    QryCofre->Open();
    btnConsultar->setText(QStringLiteral("Consultar\rValores"));
    btnConferir->setText(QStringLiteral("Conferir\rValores Caixa"));
}

// The first read relies on FormCreate having opened QryCofre, from which CodigoCofre takes the id.
// The last step reads the safe again and settles which of the open and close buttons is shown.
void TFrmCofre::FormShow()
{
    TFrmBaseHeranca::FormShow();
    AtualizarConsultas();
    PageControl->setCurrentWidget(TabValoresCofre);
    PageConferencia->setCurrentWidget(TabCaixa);
    VerificarCofreAberto();
}

// An empty list has index -1, and the session's company is used then. It is evaluated at each
// call, so its users must not keep the value across a change in the list.
int TFrmCofre::EmpresaSelecionada() const
{
    return LbEmpresa->currentIndex() >= 0 ? LbEmpresa->currentData().toInt() : Sistema->Empresa();
}

bool TFrmCofre::PermitidoNaEmpresa(TDireito direito) const
{
    // the safe is the company's picked in the list: its rights there, not the session's
    return AcaoPermitida(NomeClasse(), direito, EmpresaSelecionada());
}

// Gives 0 when no safe is open, which ConferirCaixa tests for. The answer is only as fresh as the
// last opening of QryCofre.
int TFrmCofre::CodigoCofre() const
{
    return QryCofre->Active() && !QryCofre->IsEmpty() ? QryCofre->FieldByName(QStringLiteral("CODIGO")).AsInteger() : 0;
}

// Exactly one of the two buttons is visible afterwards. Whether the close button is enabled is
// kept apart, in AtualizarBotoesCofre, so this re-read does not release it during a conference.
void TFrmCofre::VerificarCofreAberto()
{
    QryCofre->Close();
    QryCofre->Open();
    btnAbreCofre->setVisible(QryCofre->IsEmpty());
    btnFechaCofre->setVisible(!QryCofre->IsEmpty());
}

// QryCofre is not reopened here: when the safe itself may have changed, the caller runs
// VerificarCofreAberto first.
void TFrmCofre::AtualizarConsultas()
{
    // the closed registers too: another terminal may have closed one since the screen opened
    for (TCrvQuery* q : {QryValoresCofre, QryConfereCofre, QryCaixaFechado}) {
        q->Close();
        q->Open();
    }
    AtualizarTotais();
}

// Adds up the rows of the open query instead of asking the database again, so the totals match the
// grid. Credits of 500,00 and 120,00 with a debit of 70,00 show 620,00, 70,00 and a balance of
// 550,00.
void TFrmCofre::AtualizarTotais()
{
    Currency credito(0), debito(0);
    for (QryValoresCofre->First(); !QryValoresCofre->Eof(); QryValoresCofre->Next()) {
        const TCrvField& c = QryValoresCofre->FieldByName(QStringLiteral("VL_CREDITO"));
        const TCrvField& d = QryValoresCofre->FieldByName(QStringLiteral("VL_DEBITO"));
        // A null amount counts as zero, so a row with only one side filled still adds correctly.
        credito += c.IsNull() ? Currency(0) : c.AsCurrency();
        debito += d.IsNull() ? Currency(0) : d.AsCurrency();
    }
    // The sum left the cursor past the last row. It goes back to the first one, so a selection
    // made before is not kept.
    QryValoresCofre->First();
    edtCredito->setText(FormatarValorFinanceiro(credito));
    edtDebito->setText(FormatarValorFinanceiro(debito));
    edtSaldo->setText(FormatarValorFinanceiro(credito - debito));
}

bool TFrmCofre::event(QEvent* e)
{
    // The base class handles the event first and its answer is returned unchanged, since the
    // re-read is only a side effect of the activation.
    const bool r = TFrmBaseHeranca::event(e);
    // its window active again (a sale screen, a dialog or another program closed over it); the
    // window's activation reaches a screen in a tab of the main window too
    if (e->type() == QEvent::WindowActivate && isVisible())
        ReleituraSaldo();
    return r;
}

void TFrmCofre::showEvent(QShowEvent* e)
{
    TFrmBaseHeranca::showEvent(e);
    // its tab chosen again
    ReleituraSaldo();
}

// Does nothing while a re-read is already running or before the values query was first opened, as
// can happen on an early show event. Only the movements and totals are read again: the conference
// rows may be in edition and are left alone.
void TFrmCofre::ReleituraSaldo()
{
    if (m_relendo || !QryValoresCofre->Active())
        return;
    m_relendo = true;
    // The destructor clears the flag on every way out, including an exception the handler below
    // does not catch. A flag left set would stop all later re-reads.
    struct Fim { bool& f; ~Fim() { f = false; } } fim{m_relendo};
    // a failure is logged, not shown: a message closing would activate the window and read again
    try {
        QryValoresCofre->Close();
        QryValoresCofre->Open();
        AtualizarTotais();
    } catch (const std::exception& x) {
        GetLogError().LogException(QStringLiteral("Cofre: releitura do saldo"), x, lsError);
    }
}

// The first callback captures the local janela by reference, so it is valid only while this method
// runs. The second captures just the screen and re-reads the safe before the movements, because a
// new safe has a new id.
void TFrmCofre::AbrirCofre()
{
    if (!PermitidoNaEmpresa(TDireito::Incluir))
        return;
    auto* janela = new TFrmAbreCofre(this);
    janela->Empresa = EmpresaSelecionada();
    MostrarEDescartar(
        janela, [&] { janela->CarregarOperador(Usuario->ID()); },
        [this] {
            VerificarCofreAberto();
            AtualizarConsultas();
        });
}

// The right is checked before the question, and the act starts only after the answer, so it is not
// held while the user decides. It then lasts until the method returns.
void TFrmCofre::FecharCofre()
{
    if (!PermitidoNaEmpresa(TDireito::Editar))
        return;
    if (!ExibirPergunta(QStringLiteral("Cofre"), QStringLiteral("ATENÇÂO: ") + Usuario->Nome(),
                        QStringLiteral("Deseja realmente encerra esse COFRE?\rCaso tenha saldo, será aberto um novo COFRE "
                                       "transportando\ro saldo anterior."),
                        QStringLiteral("PERGUNTA"), QString()))
        return;
    const TAtoEmCurso ato = IniciarAto(TAto::FechamentoCofre, EmpresaSelecionada());
    if (!ato)
        return;
    int novo = 0;
    try {
        // The leading :: picks the free function. Without it the name would resolve to this
        // method, which takes no arguments.
        novo = ::FecharCofre(EmpresaSelecionada(), CodigoCofre(), Usuario->ID(), BaseDados->NomeTerminal);
    } catch (...) {
        VerificarCofreAberto(); // closed elsewhere meanwhile: show the safe as it is now
        AtualizarConsultas();
        // The screen is refreshed first and the error then passed on, so the failure still reaches
        // the caller.
        throw;
    }
    // A number above zero means that a new safe was opened with the previous balance. With 0 there
    // is nothing to announce, and the refresh below shows the closed state.
    if (novo > 0)
        MsgInforma(QStringLiteral("COFRE foi aberto novamente com saldo anterior"));
    VerificarCofreAberto();
    AtualizarConsultas();
}

void TFrmCofre::ConferirCaixa()
{
    if (!PermitidoNaEmpresa(TDireito::Editar))
        return;
    if (!QryCaixaFechado->Active() || QryCaixaFechado->IsEmpty())
        return;
    // Reads the safe again before testing it, because another terminal may have closed it since
    // the last read.
    VerificarCofreAberto();
    if (CodigoCofre() == 0) {
        MsgInforma(QStringLiteral("Cofre está fechado: Abra o Cofre"), QStringLiteral("Status do Cofre"));
        return;
    }
    // Copied before anything is reopened: the refused cases reload the list of registers and still
    // need this number for their message.
    const int caixa = QryCaixaFechado->FieldByName(QStringLiteral("ID")).AsInteger();
    const TAtoEmCurso ato = IniciarAto(TAto::ConferenciaCaixaCofre, EmpresaSelecionada());
    if (!ato)
        return;
    // The preparation can still find the register conferred or the safe closed, despite the checks
    // above, as either may change in between. Both cases return before IDCaixaConferencia is set,
    // so no conference is left half started.
    switch (PrepararConferenciaCaixa(EmpresaSelecionada(), CodigoCofre(), caixa, Usuario->ID(), Usuario->Nome(),
                                     BaseDados->NomeTerminal)) {
    case TResultadoConferencia::JaConferido:
        CaixaConferidoEmOutroTerminal(caixa);
        return;
    case TResultadoConferencia::CofreFechado:
        CofreFechadoEmOutroTerminal(caixa);
        return;
    default:
        break;
    }
    // Set before the reopen, since BeforeOpen passes it as ID_CAIXA. From here on the screen
    // counts as holding a conference, and AtualizarBotoesCofre blocks the closing of the safe.
    IDCaixaConferencia = caixa;
    QryConfereCofre->Close();
    QryConfereCofre->Open();
    PageConferencia->setCurrentWidget(TabConferencia);
    AtualizarBotoesCofre();
}

void TFrmCofre::AtualizarBotoesCofre()
{
    // no closing while this screen holds a register's conference: its cash is not in the safe yet
    btnFechaCofre->setEnabled(IDCaixaConferencia == 0);
}

// Only resets the screen and writes nothing. The id goes to 0 before the queries reopen, so the
// rows of the finished register are not fetched again, and the list of registers is reloaded to
// drop one already conferred.
void TFrmCofre::EncerrarConferencia()
{
    IDCaixaConferencia = 0;
    CodigosConferencia.clear();
    for (TCrvQuery* q : {QryCaixaFechado, QryConfereCofre}) {
        q->Close();
        q->Open();
    }
    PageConferencia->setCurrentWidget(TabCaixa);
    AtualizarBotoesCofre();
}

// The number must be taken by value. Confirmar passes IDCaixaConferencia itself, which
// EncerrarConferencia sets to 0: for register 37 the copy still says 37, while a reference would
// make the message name register 0.
void TFrmCofre::CaixaConferidoEmOutroTerminal(int caixa)
{
    EncerrarConferencia();
    MsgInforma(QStringLiteral("O caixa %1 já foi conferido em outro terminal.\rA lista de caixas foi atualizada.").arg(caixa),
               QStringLiteral("Status do Caixa"));
}

// Called both from ConferirCaixa, where no conference has begun and there is nothing to undo, and
// from Confirmar, where the prepared rows must go before EncerrarConferencia clears the id and
// codes that identify them. As above, the by-value number survives for the message.
void TFrmCofre::CofreFechadoEmOutroTerminal(int caixa)
{
    // the rows prepared for the closed safe go; the register waits to be conferred again
    if (IDCaixaConferencia > 0)
        DesfazerConferencia();
    EncerrarConferencia();
    // The safe comes first: AtualizarConsultas lists the movements of whatever id this read finds.
    VerificarCofreAberto();
    AtualizarConsultas();
    MsgInforma(QStringLiteral("O cofre foi fechado em outro terminal.\rA conferência do caixa %1 não foi gravada: "
                              "confira-o novamente no cofre aberto.")
                   .arg(caixa),
               QStringLiteral("Status do Cofre"));
}

// Without a register under conference this does nothing. The question precedes the act, and of the
// handled results only Alterada keeps the conference open.
void TFrmCofre::Confirmar()
{
    if (IDCaixaConferencia == 0 || !PermitidoNaEmpresa(TDireito::Editar))
        return;
    if (!ExibirPergunta(QStringLiteral("Cofre"), QStringLiteral("CONFIRMAÇÃO"),
                        QStringLiteral("Atenção ") + Usuario->Nome() + QStringLiteral("\rEstá correto os valores conferido?") +
                            QStringLiteral("\rTem certeza que deseja confirmar essa operação?"),
                        QStringLiteral("PERGUNTA"), QString()))
        return;
    const TAtoEmCurso ato = IniciarAto(TAto::ConferenciaCaixaCofre, EmpresaSelecionada());
    if (!ato)
        return;
    // a value still being typed is written by the confirmation itself, which may run again
    QHash<int, Currency> contados;
    // At most one row can be in edition, so the map holds one entry or none. With 195,00 typed in
    // row 812 it becomes 812 -> 195,00. The value has to be copied before Cancel, which discards
    // it.
    if (QryConfereCofre->State() != TDataSetState::dsBrowse) {
        contados.insert(QryConfereCofre->FieldByName(QStringLiteral("CODIGO")).AsInteger(),
                        QryConfereCofre->FieldByName(QStringLiteral("VL_CREDITO")).AsCurrency());
        QryConfereCofre->Cancel();
    }
    // The codes of the rows shown go along, so the confirmation is about what the user saw and not
    // about whatever rows the register has now.
    switch (ConfirmarConferenciaCaixa(EmpresaSelecionada(), IDCaixaConferencia, CodigosConferencia, contados)) {
    case TResultadoConferencia::JaConferido:
        CaixaConferidoEmOutroTerminal(IDCaixaConferencia);
        return;
    case TResultadoConferencia::CofreFechado:
        CofreFechadoEmOutroTerminal(IDCaixaConferencia);
        return;
    case TResultadoConferencia::Alterada:
        // Prepared again elsewhere: show the rows as they are now, to be counted again.
        QryConfereCofre->Close();
        // IDCaixaConferencia stays set and AfterOpen renews CodigosConferencia, so the next
        // Confirmar works on the reloaded rows.
        QryConfereCofre->Open();
        MsgInforma(QStringLiteral("A conferência do caixa %1 foi preparada novamente em outro terminal.\rOs valores foram "
                                  "recarregados: confira-os antes de confirmar.")
                       .arg(IDCaixaConferencia),
                   QStringLiteral("Status do Caixa"));
        return;
    case TResultadoConferencia::Confirmada:
        break;
    }
    // Reached after a confirmation, since the other cases have returned. The second call is needed
    // for the balance, as EncerrarConferencia does not reopen the movements of the safe.
    EncerrarConferencia();
    AtualizarConsultas();
}

// A value still being typed is dropped, not saved, because the whole conference is being undone.
// The rows are then removed and the screen reset, in that order.
void TFrmCofre::Voltar()
{
    if (QryConfereCofre->Active() && QryConfereCofre->State() != TDataSetState::dsBrowse)
        QryConfereCofre->Cancel();
    // Only the rows this screen prepared and still unconferred: another terminal may have
    // confirmed the register meanwhile, and its counted cash stays.
    DesfazerConferencia();
    EncerrarConferencia();
}

// Needs IDCaixaConferencia and CodigosConferencia still filled, so callers run it before
// EncerrarConferencia. It leaves both untouched, along with the page on display.
void TFrmCofre::DesfazerConferencia()
{
    // only this screen's own unconfirmed rows go: no right of its own, the conference's was asked
    const TAtoEmCurso ato = IniciarAtoSemDireito("DesfazerConferenciaCofre", EmpresaSelecionada(), nullptr, IDCaixaConferencia);
    if (ato)
        DesfazerConferenciaCaixa(EmpresaSelecionada(), IDCaixaConferencia, CodigosConferencia);
}

// Moving values adds to the safe's movements, so the right asked is Incluir. The safe and company
// are read when the first callback runs, and the movements and totals are reloaded by the second.
void TFrmCofre::Transferir()
{
    if (!PermitidoNaEmpresa(TDireito::Incluir))
        return;
    auto* janela = new TFrmTransferenciaValores(this);
    MostrarEDescartar(janela, [&] { janela->Preparar(CodigoCofre(), EmpresaSelecionada()); }, [this] { AtualizarConsultas(); });
}

// Escape goes through the button, so it leaves the screen the same way as a click. Other keys are
// reported as not handled.
bool TFrmCofre::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    if (evento->key() == Qt::Key_Escape) {
        btnSair->click();
        return true;
    }
    return false;
}

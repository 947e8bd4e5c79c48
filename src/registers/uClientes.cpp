/*
 * Runs the customer register, where one CAD_CLIENTES row is edited through either a person page or
 * a company page. The constructor builds both pages over the same QryCadastro fields, and the
 * row's type, read through PessoaFisica, decides which page, document edit and address set are in
 * use. New and edit run the base action first, then AjustarTipoCadastro brings the matching page
 * forward. Order and receivable history hangs on QryCadastro as master and is fetched when a
 * history tab is opened. A separate panel on the search page sums up credit, overdue titles and
 * purchases. Showing the form also creates a default customer when the table is empty.
 */
#include "uClientes.h"

#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.ClienteFinanceiro.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CrvConsultaCNPJ.h"
#include "DBControls.h"
#include "EstSearchDialog.h"
#include "PintarGrade.h"
#include "VendaQueConta.h"
#include "uBaseDados.h"
#include "uCadastroComum.h"

namespace {

// Shared by the history totals and the financial panel, so both write amounts with the same prefix
// and two decimals.
QString Dinheiro(Currency v) { return QStringLiteral("R$ ") + v.ToBR(2); }

// Made once for each page over the same column, so the person and company pages offer identical
// choices. The second argument of Adicionar is the stored code; the '9' used for new rows and for
// the default customer has to stay one of these codes.
TComboValor* ComboContribuinte(QWidget* pai, TCrvQuery* ds, const QString& nome)
{
    auto* c = new TComboValor(pai);
    c->setObjectName(nome);
    c->Adicionar(QStringLiteral("Contribuinte ICMS"), QStringLiteral("1"));
    c->Adicionar(QStringLiteral("Contribuinte isento de Inscrição"), QStringLiteral("2"));
    c->Adicionar(QStringLiteral("Não Contribuinte (Com ou Sem Inscrição)"), QStringLiteral("9"));
    c->Ligar(ds, QStringLiteral("CONTRIBUINTE_ICMS"));
    return c;
}

} // namespace

TFrmClientes::TFrmClientes(QWidget* parent) : TFrmCadastroPessoa(parent)
{
    m_tabela = QStringLiteral("CAD_CLIENTES");
    Titulo(QStringLiteral("Cadastro de Clientes"));
    // One search text is matched against name or phone, ignoring case. The parentheses hold the OR
    // together, so a condition joined with AND at the marker would apply to both halves. To the
    // database the marker itself is only a comment.
    QryCadastro->SetSQL(QStringLiteral("SELECT * FROM CAD_CLIENTES where (UPPER(NOME) LIKE UPPER(:Procurar) or UPPER(FONE) LIKE "
                                       "UPPER(:Procurar)) /*where*/"));
    DefinirColunasGrade(QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                      {QStringLiteral("NOME"), QStringLiteral("Nome | Razão Social")},
                                      {QStringLiteral("CPF_CNPJ"), QStringLiteral("CPF | CNPJ")},
                                      {QStringLiteral("CELULAR"), QStringLiteral("Celular")},
                                      {QStringLiteral("END_ENDERECO"), QStringLiteral("Endereço")},
                                      {QStringLiteral("END_CIDADE"), QStringLiteral("Município")},
                                      {QStringLiteral("END_UF"), QStringLiteral("UF")}});
    for (const char* c : {"CREDITO_LIMITE", "CREDITO_UTILIZADO", "CREDITO_DISPONIVEL"})
        QryCadastro->Campo(QLatin1String(c)).SetDisplayFormat(QStringLiteral("#,##0.00"));
    // Defaults for a new row. TIPO is not among them: btnNovoClick sets it afterwards, because the
    // page shown has to change along with it.
    QryCadastro->OnNewRecord = [](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("DATACADASTRO")).SetAsDate(QDate::currentDate());
        q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM"));
        q.FieldByName(QStringLiteral("BLOQUEADO")).SetAsString(QStringLiteral("NAO"));
        q.FieldByName(QStringLiteral("CONTRIBUINTE_ICMS")).SetAsString(QStringLiteral("9"));
    };

    // Must come first: it creates RadioTipo, which the next line takes over as RadioTipoCliente.
    CriarCabecalho();
    RadioTipoCliente = RadioTipo;
    RadioTipoCliente->setObjectName(QStringLiteral("RadioTipoCliente"));
    // QComboBox emits activated only when the user picks an item, not when code changes the
    // selection. That is why btnNovoClick and btnEditarClick call AjustarTipoCadastro themselves.
    connect(RadioTipoCliente, &QComboBox::activated, this, [this] { AjustarTipoCadastro(); });

    // Holds the person and company pages, of which one is visible at a time. Both bind edits to
    // the same columns, such as CPF_CNPJ and INSC_ESTADUAL, so a value typed on one page belongs
    // to the same row the other page shows.
    PageTipo = new QStackedWidget(AreaCadastro);
    PageTipo->setObjectName(QStringLiteral("PageTipo"));
    // Person.
    PagePF = new QTabWidget(PageTipo);
    PagePF->setObjectName(QStringLiteral("PagePF"));
    auto* dadosPF = new QWidget(PagePF);
    auto* lpf = new QFormLayout(dadosPF);
    EditCPF = EditLigado(dadosPF, QryCadastro, QStringLiteral("CPF_CNPJ"), QStringLiteral("EditCPF"));
    // A CPF has 11 digits; the company page's CNPJ edit allows 14.
    PrepararDocumento(EditCPF, 11);
    lpf->addRow(QStringLiteral("CPF"), EditCPF);
    edtRG = EditLigado(dadosPF, QryCadastro, QStringLiteral("RG_IE"), QStringLiteral("edtRG"));
    lpf->addRow(QStringLiteral("R.G."), edtRG);
    edtOrgao = EditLigado(dadosPF, QryCadastro, QStringLiteral("RG_SSP"), QStringLiteral("edtOrgao"));
    lpf->addRow(QStringLiteral("Orgão Emissor"), edtOrgao);
    edtIEPF = EditLigado(dadosPF, QryCadastro, QStringLiteral("INSC_ESTADUAL"), QStringLiteral("edtIEPF"));
    lpf->addRow(QStringLiteral("Incrição Estadual"), edtIEPF);
    cbContribuintePF = ComboContribuinte(dadosPF, QryCadastro, QStringLiteral("cbContribuintePF"));
    lpf->addRow(QStringLiteral("Contribuinte ICMS"), cbContribuintePF);
    // The suffix tells this page's address controls from those of the company page, and 8 is the
    // length of a postcode in digits only.
    CriarEndereco(EnderecoPF, dadosPF, QStringLiteral("PF"), 8);
    lpf->addRow(EnderecoPF.Paginas);
    PagePF->addTab(dadosPF, QStringLiteral("Dados Cadastrais"));
    PagePF->addTab(PaginaCobranca(PagePF, QStringLiteral("PF")), QStringLiteral("Dados de Cobrança"));
    // This first call also creates the labels for the totals; the later call for the company page
    // finds them already set and skips that part.
    TabHistoricoPF = PaginaHistorico(PagePF);
    PagePF->addTab(TabHistoricoPF, QStringLiteral("Históricos"));
    PageTipo->addWidget(PagePF);
    // Company.
    PagePJ = new QTabWidget(PageTipo);
    PagePJ->setObjectName(QStringLiteral("PagePJ"));
    auto* dadosPJ = new QWidget(PagePJ);
    auto* lpj = new QFormLayout(dadosPJ);
    // SpeedButton3 is filled by this call through a reference parameter.
    EditCNPJ = CriarEditCNPJ(dadosPJ, lpj, SpeedButton3);
    edtIEPJ = EditLigado(dadosPJ, QryCadastro, QStringLiteral("INSC_ESTADUAL"), QStringLiteral("edtIEPJ"));
    // Tells the base where the cursor goes after the registry look-up: the state registration, the
    // next edit on this page.
    m_focoCNPJ = edtIEPJ;
    lpj->addRow(QStringLiteral("Incrição Estadual"), edtIEPJ);
    edtFantasia = EditLigado(dadosPJ, QryCadastro, QStringLiteral("NOME_FANTASIA"), QStringLiteral("edtFantasia"));
    lpj->addRow(QStringLiteral("Nome Fantasia"), edtFantasia);
    cbContribuintePJ = ComboContribuinte(dadosPJ, QryCadastro, QStringLiteral("cbContribuintePJ"));
    lpj->addRow(QStringLiteral("Contribuinte ICMS"), cbContribuintePJ);
    CriarEndereco(EnderecoPJ, dadosPJ, QStringLiteral("PJ"), 8);
    lpj->addRow(EnderecoPJ.Paginas);
    PagePJ->addTab(dadosPJ, QStringLiteral("Dados Cadastrais"));
    PagePJ->addTab(PaginaCobranca(PagePJ, QStringLiteral("PJ")), QStringLiteral("Dados de Cobrança"));
    TabHistoricoPJ = PaginaHistorico(PagePJ);
    PagePJ->addTab(TabHistoricoPJ, QStringLiteral("Históricos"));
    PagePJ->addTab(new QWidget(PagePJ), QStringLiteral("Observações"));
    PageTipo->addWidget(PagePJ);
    LayoutCadastro->addRow(PageTipo);
    // History is loaded only when its tab becomes current, so browsing customers or editing their
    // data does not run the four history queries.
    for (QTabWidget* t : {PagePF, PagePJ})
        connect(t, &QTabWidget::currentChanged, this, [this, t] {
            if (t->currentWidget() == TabHistoricoPF || t->currentWidget() == TabHistoricoPJ)
                CarregarHistorico();
        });

    // History queries: details of the customer, limited to the current company.
    auto historico = [this](const char* nome, const QString& sql) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->SetSQL(sql);
        q->ReadOnly = true;
        // Makes the customer on screen the master row, from which the :CODIGO parameter of each
        // history query gets its value.
        q->SetMasterSource(QryCadastro);
        // The company is read at each opening and not when the form is built, so a change of
        // company counts from the next load.
        q->BeforeOpen = [](TCrvQuery& d) { d.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa()); };
        return q;
    };
    QryPedido = historico("QryPedido", QStringLiteral("SELECT * FROM VIEW_PEDIDOSVENDAS WHERE EMPRESA=:EMPRESA AND CLIENTE=:CODIGO"));
    QryCtaReceber =
        historico("QryCtaReceber", QStringLiteral("SELECT * FROM VIEW_FIN_CTARECEBER WHERE EMPRESA=:EMPRESA AND CLIENTE=:CODIGO"));
    // The totals come from the database and not from adding up grid rows. A SUM without GROUP BY
    // returns one row even for a customer with no orders, with NULL in both columns.
    QryPedidoSum = historico("QryPedidoSum", QStringLiteral("SELECT SUM(QTDE_TOTAL) AS QTDE_TOTAL, SUM(VLR_TOTAL) AS VLR_TOTAL FROM "
                                                            "VIEW_PEDIDOSVENDAS WHERE EMPRESA=:EMPRESA AND CLIENTE=:CODIGO"));
    // COALESCE works on each title before the sum, so an unpaid one with an empty VALOR_PAGO still
    // counts in full. Titles of 100 with 40 paid and of 50 with nothing paid give 150, 40 and 110.
    // CarregarHistorico reads these aliases by name, SALSOFINAL included, so the spelling must
    // match there.
    QryCtaReceberSum = historico("QryCtaReceberSum",
                                 QStringLiteral("SELECT SUM(COALESCE(VALOR, 0)) AS TOTALRECEBER, SUM(COALESCE(VALOR_PAGO, 0)) AS "
                                                "TOTALPAGO, SUM(COALESCE(VALOR, 0) - COALESCE(VALOR_PAGO, 0)) AS SALSOFINAL FROM "
                                                "VIEW_FIN_CTARECEBER WHERE EMPRESA=:EMPRESA AND CLIENTE=:CODIGO"));
    DefinirColunasGrade(QryPedido, {{QStringLiteral("CODIGO"), QStringLiteral("PEDIDO:")},
                                    {QStringLiteral("DATA"), QStringLiteral("DATA DO PEDIDO:")},
                                    {QStringLiteral("DATA_ENTREGA"), QStringLiteral("DATA ENTREGA:")},
                                    {QStringLiteral("QTDE_TOTAL"), QStringLiteral("QTDE TOTAL:")},
                                    {QStringLiteral("VLR_TOTAL"), QStringLiteral("VALOR VENDA:")},
                                    {QStringLiteral("FORMA_PAGTO_NOME"), QStringLiteral("FORMA PAGAMENTO:")},
                                    {QStringLiteral("STATUS"), QStringLiteral("FATURADO:")},
                                    {QStringLiteral("VENDEDOR_NOME"), QStringLiteral("REPRESENTANTE:")}});
    DefinirColunasGrade(QryCtaReceber, {{QStringLiteral("DATA"), QStringLiteral("DATA DO DOCUMENTO:")},
                                        {QStringLiteral("DOCUMENTO"), QStringLiteral("DOCUMENTO:")},
                                        {QStringLiteral("NOTAFISCAL"), QStringLiteral("NOTA FISCAL:")},
                                        {QStringLiteral("VENCIMENTO"), QStringLiteral("VENCIMENTO:")},
                                        {QStringLiteral("DATA_PAGTO"), QStringLiteral("DATA PAGAMENTO:")},
                                        {QStringLiteral("FORMAPAGAMENTO"), QStringLiteral("FORMA DE PAGAMENTO:")},
                                        {QStringLiteral("VALOR"), QStringLiteral("VALOR DO TITULO:")},
                                        {QStringLiteral("VALOR_PAGO"), QStringLiteral("VALOR PAGO:")},
                                        {QStringLiteral("QUITADO"), QStringLiteral("QUITADO:")}});
    // Formats are chosen by field type after opening, which covers every date and decimal column
    // of the views without naming them.
    for (TCrvQuery* q : {QryPedido, QryCtaReceber}) {
        // Keeps whatever handler the query already had and runs it first; assigning AfterOpen
        // directly would drop it. It may be empty, hence the test before the call.
        auto anterior = q->AfterOpen;
        q->AfterOpen = [anterior](TCrvQuery& d) {
            if (anterior)
                anterior(d);
            for (int i = 0; i < d.FieldCount(); ++i) {
                TCrvField& f = d.Fields(i);
                // Date-time fields get the date-only format too, so the grids show no time of day.
                if (f.DataType() == TFieldType::ftDate || f.DataType() == TFieldType::ftDateTime)
                    f.SetDisplayFormat(QStringLiteral("dd/mm/yyyy"));
                else if (f.DataType() == TFieldType::ftFloat || f.DataType() == TFieldType::ftBCD)
                    f.SetDisplayFormat(QStringLiteral("#,##0.00"));
            }
        };
    }
    // The grids of both history pages show the same queries.
    for (QWidget* pagina : {TabHistoricoPF, TabHistoricoPJ}) {
        // The cast relies on PaginaHistorico giving the page a QVBoxLayout; a different layout
        // there would break it.
        auto* l = static_cast<QVBoxLayout*>(pagina->layout());
        auto* gp = new QGroupBox(QStringLiteral("Histórico de Pedidos"), pagina);
        (new QVBoxLayout(gp))->addWidget(GradeLeitura(gp, QryPedido, QStringLiteral("GridPedido")));
        auto* gf = new QGroupBox(QStringLiteral("Histórico Financeiro"), pagina);
        (new QVBoxLayout(gf))->addWidget(GradeLeitura(gf, QryCtaReceber, QStringLiteral("GridCtaReceber")));
        // Positions 0 and 1 put the two grids above the totals row, which PaginaHistorico had
        // already added to the layout.
        l->insertWidget(0, gp);
        l->insertWidget(1, gf);
    }

    // Financial panel over the search page.
    btnHistorico->show();
    pnFinanceiro = new QGroupBox(QStringLiteral("Informações Financeiras"), TabPesquisa);
    pnFinanceiro->setObjectName(QStringLiteral("pnFinanceiro"));
    auto* lf = new QVBoxLayout(pnFinanceiro);
    // One label for each line of text that ExibirInformacoesFinanceiras writes, in the same order.
    // That method indexes this list without checking its size, so adding a line there needs a
    // higher count here.
    for (int i = 0; i < 9; ++i) {
        auto* l = new QLabel(pnFinanceiro);
        l->setObjectName(QStringLiteral("lblFinanceiro%1").arg(i + 1));
        lf->addWidget(l);
        LinhasFinanceiro << l;
    }
    btnPanelSair = new QPushButton(QStringLiteral("Sair"), pnFinanceiro);
    btnPanelSair->setObjectName(QStringLiteral("btnPanelSair"));
    lf->addWidget(btnPanelSair);
    // Position 2 places the panel after the first two items of the search page. The cast needs
    // that page to have a QVBoxLayout.
    static_cast<QVBoxLayout*>(TabPesquisa->layout())->insertWidget(2, pnFinanceiro);
    pnFinanceiro->hide();
    connect(btnPanelSair, &QPushButton::clicked, pnFinanceiro, &QWidget::hide);
    // The panel's queries may throw, and an exception must not travel out of a slot into Qt's
    // event handling, so it is caught and reported here.
    connect(btnHistorico, &QPushButton::clicked, this, [this] {
        try {
            ExibirInformacoesFinanceiras();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    });
}

// Builds the billing page and is called once per customer type. Both copies edit the same credit
// fields of the row; the suffix, as in edtLimitePF and edtLimitePJ, keeps their object names
// apart.
QWidget* TFrmClientes::PaginaCobranca(QWidget* pai, const QString& sufixo)
{
    auto* w = new QWidget(pai);
    auto* l = new QFormLayout(w);
    auto edit = [&](const char* campo, const QString& rotulo, const char* nome) {
        QLineEdit* e = EditLigado(w, QryCadastro, QLatin1String(campo), QLatin1String(nome) + sufixo);
        l->addRow(rotulo, e);
    };
    edit("PROTESTO_DATA", QStringLiteral("Data da Inclusão"), "edtDataInclusao");
    edit("CREDITO_LIMITE", QStringLiteral("Limite de Crédito"), "edtLimite");
    edit("CREDITO_UTILIZADO", QStringLiteral("Crédito Utilizado"), "edtUtilizado");
    edit("CREDITO_DISPONIVEL", QStringLiteral("Crédito Disponível"), "edtDisponivel");
    // The text shown and the value stored differ: the stored ones have no accents, so NÃO is kept
    // as NAO and CARTÓRIO as CARTORIO.
    auto* protesto = new TComboValor(w);
    protesto->setObjectName(QStringLiteral("cbProtesto") + sufixo);
    for (const auto& [t, v] : QList<QPair<QString, QString>>{{QStringLiteral("NÃO"), QStringLiteral("NAO")},
                                                              {QStringLiteral("SERASA"), QStringLiteral("SERASA")},
                                                              {QStringLiteral("SPC"), QStringLiteral("SPC")},
                                                              {QStringLiteral("CARTÓRIO"), QStringLiteral("CARTORIO")},
                                                              {QStringLiteral("OUTROS"), QStringLiteral("OUTROS")}})
        protesto->Adicionar(t, v);
    protesto->Ligar(QryCadastro, QStringLiteral("PROTESTO"));
    l->addRow(QStringLiteral("Inclusão no Serviço de Proteção ao Crédito"), protesto);
    auto* bloqueado = new TComboValor(w);
    bloqueado->setObjectName(QStringLiteral("cbBloqueado") + sufixo);
    bloqueado->Adicionar(QStringLiteral("Sim"), QStringLiteral("SIM"));
    bloqueado->Adicionar(QStringLiteral("Não"), QStringLiteral("NAO"));
    bloqueado->Ligar(QryCadastro, QStringLiteral("BLOQUEADO"));
    l->addRow(QStringLiteral("Bloquear crédito"), bloqueado);
    return w;
}

// Returns a page holding only the totals row. The grids are added later by the constructor,
// because the queries they show do not exist yet when this runs. lblQtdeVendida doubles as the
// mark that the labels were made, so it has to start as null.
QWidget* TFrmClientes::PaginaHistorico(QWidget* pai)
{
    auto* w = new QWidget(pai);
    auto* l = new QVBoxLayout(w);
    auto* rodape = new QHBoxLayout;
    l->addLayout(rodape);
    // Both pages show the same five totals: the labels are made once, on the first page.
    if (!lblQtdeVendida) {
        auto rotulo = [&](const char* nome) {
            auto* r = new QLabel(w);
            r->setObjectName(QLatin1String(nome));
            rodape->addWidget(r);
            return r;
        };
        lblQtdeVendida = rotulo("lblQtdeVendida");
        lblTotalVendas = rotulo("lblTotalVendas");
        lblAReceber = rotulo("lblAReceber");
        lblRecebidos = rotulo("lblRecebidos");
        lblSaldoReceber = rotulo("lblSaldoReceber");
    }
    return w;
}

// After the base set-up, starts on the person page with both address sets on their first tab,
// until a new or edited row picks the page by its type.
void TFrmClientes::FormCreate()
{
    TFrmCadastroPessoa::FormCreate();
    PageTipo->setCurrentWidget(PagePF);
    EnderecoPF.Paginas->setCurrentIndex(0);
    EnderecoPJ.Paginas->setCurrentIndex(0);
}

// The check for an empty table runs on each showing of the form, after the base has done its part.
// Its result is ignored here, since the method reports its own errors.
void TFrmClientes::FormShow()
{
    TFrmCadastroPessoa::FormShow();
    CriarConsumidorFinal();
}

// The base's document checks ask for the edit through this method, so they work on the CPF or the
// CNPJ according to the type of the row on screen.
QLineEdit* TFrmClientes::EditDocumento() const { return PessoaFisica() ? EditCPF : EditCNPJ; }

// Returns a reference to the member itself, so the base works on the real controls of the page in
// use.
TPaginasEndereco& TFrmClientes::EnderecoAtual() { return PessoaFisica() ? EnderecoPF : EnderecoPJ; }

// For a company, DATA_NASCIMENTO holds the opening date from the registry. An invalid date writes
// NULL, which clears a date left from before.
void TFrmClientes::PreencherDadosCNPJExtra(const TCrvConsultaCNPJ& c)
{
    DefinirCampo(QStringLiteral("DATA_NASCIMENTO"), c.Abertura.isValid() ? QVariant(c.Abertura) : QVariant());
}

// Creates the CONSUMIDOR FINAL customer when CAD_CLIENTES has no rows at all, and returns true
// only if it did. Existing customers, a failed count and a failed insert all give false; the two
// failures also show a message. The count covers the whole table, whatever the company.
bool TFrmClientes::CriarConsumidorFinal()
{
    int total = 0;
    try {
        TQueryPtr q = CriarQuery();
        q->SetSQL(QStringLiteral("SELECT COUNT(*) AS TOTAL FROM CAD_CLIENTES"));
        q->Open();
        total = q->FieldByName(QStringLiteral("TOTAL")).AsInteger();
    } catch (const std::exception& e) {
        CaixaErro(QStringLiteral("Erro ao verificar existência de clientes: ") + TextoDaExcecao(e));
        return false;
    }
    if (total > 0)
        return false;
    try {
        // The row goes in through the form's own query, which has to be open before Insert.
        if (!QryCadastro->Active())
            QryCadastro->Open();
        QryCadastro->Insert();
        const TParametrosEmpresa& emp = Parametros->Empresa;
        auto campo = [this](const char* c) -> TCrvField& { return QryCadastro->FieldByName(QLatin1String(c)); };
        campo("TIPO").SetAsString(QStringLiteral("F"));
        campo("NOME").SetAsString(QStringLiteral("CONSUMIDOR FINAL"));
        campo("NOME_FANTASIA").SetAsString(QStringLiteral("CONSUMIDOR FINAL"));
        campo("ATIVO").SetAsString(QStringLiteral("SIM"));
        campo("DATACADASTRO").SetAsDate(QDate::currentDate());
        // The city and state come from the company's parameters. An id of zero or less means none
        // is set there and is written as NULL, not as 0.
        campo("END_IDCIDADE").SetValue(emp.IDCidade > 0 ? QVariant(emp.IDCidade) : QVariant());
        campo("END_CIDADE").SetAsString(emp.Cidade);
        campo("END_IDUF").SetValue(emp.IDUF > 0 ? QVariant(emp.IDUF) : QVariant());
        campo("END_UF").SetAsString(emp.UF);
        campo("BLOQUEADO").SetAsString(QStringLiteral("NAO"));
        campo("CONTRIBUINTE_ICMS").SetAsString(QStringLiteral("9"));
        // Posts straight to the query without passing through btnSalvarClick, so the checks made
        // when the user saves do not run for this row.
        QryCadastro->Post();
        PagePrincipal->setCurrentWidget(TabPesquisa);
        return true;
    } catch (const std::exception& e) {
        // A failure after Insert leaves the half-filled row pending; cancelling it returns the
        // query to browsing. If the failure came earlier, there is nothing to cancel.
        if (Editando())
            QryCadastro->Cancel();
        CaixaErro(QStringLiteral("Erro ao criar cliente Consumidor Final: ") + TextoDaExcecao(e));
        return false;
    }
}

// Brings the screen in line with the type of the current row: page, address tab and title. It
// reads the type but does not set it, so TIPO must be written before the call. Going back to the
// first tab also means that opening the history tab again counts as a change and reloads it.
void TFrmClientes::AjustarTipoCadastro()
{
    const bool fisica = PessoaFisica();
    QTabWidget* paginas = fisica ? PagePF : PagePJ;
    PageTipo->setCurrentWidget(paginas);
    paginas->setCurrentIndex(0);
    (fisica ? EnderecoPF : EnderecoPJ).Paginas->setCurrentIndex(0);
    FrmFrameBarraTop1->LblBarraTitulo->setText(fisica ? QStringLiteral("Cadastro de Clientes - Pessoa Fisica")
                                                      : QStringLiteral("Cadastro de Clientes - Pessoa Juridica"));
}

void TFrmClientes::btnNovoClick()
{
    TFrmCadastroPessoa::btnNovoClick();
    // The base may return without starting an insert; then there is no new row to set a type on.
    if (QryCadastro->State() != TDataSetState::dsInsert)
        return;
    // btnEditarClick may have locked the type for an earlier row. A new customer can choose it,
    // starting as a person.
    RadioTipoCliente->setEnabled(true);
    DefinirCampo(QStringLiteral("TIPO"), QStringLiteral("F"));
    AjustarTipoCadastro();
}

void TFrmClientes::btnEditarClick()
{
    TFrmCadastroPessoa::btnEditarClick();
    if (QryCadastro->State() != TDataSetState::dsEdit)
        return;
    // The type is fixed once the customer exists, so the combo is locked while editing; the page
    // then follows the stored type.
    RadioTipoCliente->setEnabled(false);
    AjustarTipoCadastro();
}

// Reloads the grids and totals for the customer and company of the moment. It reads the sums
// straight after opening, relying on the aggregate queries returning one row each.
void TFrmClientes::CarregarHistorico()
{
    for (TCrvQuery* q : {QryPedido, QryCtaReceber, QryPedidoSum, QryCtaReceberSum}) {
        // Closing first makes Open run the query again with the current customer and company,
        // instead of keeping the rows of an earlier load.
        q->Close();
        q->Open();
    }
    auto valor = [](TCrvQuery* q, const char* c) { return q->FieldByName(QLatin1String(c)).AsCurrency(); };
    // The quantity is shown with no decimals and no currency prefix, unlike the four amounts
    // below.
    lblQtdeVendida->setText(QStringLiteral("Quantidade Vendida: ") + valor(QryPedidoSum, "QTDE_TOTAL").ToBR(0));
    lblTotalVendas->setText(QStringLiteral("Total Vendas: ") + Dinheiro(valor(QryPedidoSum, "VLR_TOTAL")));
    lblAReceber->setText(QStringLiteral("A Receber: ") + Dinheiro(valor(QryCtaReceberSum, "TOTALRECEBER")));
    lblRecebidos->setText(QStringLiteral("Recebidos: ") + Dinheiro(valor(QryCtaReceberSum, "TOTALPAGO")));
    lblSaldoReceber->setText(QStringLiteral("Saldo a Receber: ") + Dinheiro(valor(QryCtaReceberSum, "SALSOFINAL")));
}

// Fills the panel for the customer selected in the search grid. Exceptions are left to the
// button's handler, and the panel is shown only at the end, so a failed query does not open it
// with partly loaded figures.
void TFrmClientes::ExibirInformacoesFinanceiras()
{
    // A closed or empty query gives 0, which the test below treats as no customer selected.
    const int codigo = QryCadastro->Active() && !QryCadastro->IsEmpty()
                           ? QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger()
                           : 0;
    if (codigo <= 0) {
        CaixaInformacao(QStringLiteral("Selecione um cliente para visualizar as informações financeiras."));
        pnFinanceiro->hide();
        return;
    }
    // Declared outside the block so the figures outlive the TClienteFinanceiro object, which is
    // destroyed before the next queries run.
    Currency limite, usado, disponivel;
    bool atraso = false;
    {
        TClienteFinanceiro f(ConexaoPrincipal(), codigo);
        limite = f.ObterLimiteCredito();
        usado = f.ObterTotalEmAberto();
        disponivel = f.CalcularLimiteDisponivel();
        atraso = f.ClienteEmAtraso();
    }
    TQueryPtr q = CriarQuery();
    // Counts open titles due before today; one due today is not yet overdue. COALESCE turns the
    // sum into 0 when there are none. The condition names the customer but no company, unlike the
    // purchases query below.
    q->SetSQL(QStringLiteral("SELECT COUNT(*) AS QTD_VENCIDOS, COALESCE(SUM(VALOR_SALDO), 0) AS TOTAL_VENCIDO FROM FIN_CTARECEBER "
                             "WHERE CLIENTE = :CLIENTE AND QUITADO = 'NAO' AND VENCIMENTO < CURRENT_DATE"));
    q->ParamByName(QStringLiteral("CLIENTE")).SetAsInteger(codigo);
    q->Open();
    const int vencidos = q->FieldByName(QStringLiteral("QTD_VENCIDOS")).AsInteger();
    const Currency totalVencido = q->FieldByName(QStringLiteral("TOTAL_VENCIDO")).AsCurrency();
    q->Close();
    // the customer's purchases in the session's company: the sales that count, by their value (a
    // counter sale leaves VLR_RECEBIDO empty)
    const QString compra = QStringLiteral("ID_CLIENTE = :CLIENTE AND EMPRESA = :EMPRESA AND %1 AND %2 = 1")
                               .arg(CondicaoVendaQueConta(), SinalVendaQueConta());
    // The single arg call puts the same condition in both places marked %1, so the last purchase
    // and the average cover the same sales. CODIGO breaks ties between sales of the same EMISSAO.
    // Averaging at four decimals keeps the fraction of a cent until the outer cast: 10.00 and
    // 10.01 average 10.0050 before it is cut to two decimals. With no sales there is still one
    // row, with a NULL date and zeros.
    q->SetSQL(QStringLiteral("SELECT MAX(EMISSAO) AS ULTIMA_COMPRA, COALESCE((SELECT FIRST 1 TOTAL_NF FROM VENDAS WHERE %1 "
                             "ORDER BY EMISSAO DESC, CODIGO DESC), 0) AS VALOR_ULTIMA, "
                             "CAST(COALESCE(AVG(CAST(TOTAL_NF AS NUMERIC(18, 4))), 0) AS NUMERIC(18, 2)) AS MEDIA_COMPRAS "
                             "FROM VENDAS WHERE %1")
                  .arg(compra));
    q->ParamByName(QStringLiteral("CLIENTE")).SetAsInteger(codigo);
    q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->Open();
    // NULL here means no purchase counted, shown below as Nenhuma. The reference belongs to q,
    // which has to stay open until the lines are built.
    const TCrvField& ultima = q->FieldByName(QStringLiteral("ULTIMA_COMPRA"));
    const QStringList linhas = {
        QStringLiteral("Limite Total: ") + Dinheiro(limite),
        QStringLiteral("Limite Usado: ") + Dinheiro(usado),
        QStringLiteral("Limite Disponível: ") + Dinheiro(disponivel),
        atraso ? QStringLiteral("Situação: EM ATRASO") : QStringLiteral("Situação: REGULAR"),
        QStringLiteral("Títulos Vencidos: ") + QString::number(vencidos),
        QStringLiteral("Total Vencido: ") + Dinheiro(totalVencido),
        ultima.IsNull() ? QStringLiteral("Última Compra: Nenhuma")
                        : QStringLiteral("Última Compra: ") + ultima.AsDate().toString(QStringLiteral("dd/MM/yyyy")),
        QStringLiteral("Valor: ") + Dinheiro(q->FieldByName(QStringLiteral("VALOR_ULTIMA")).AsCurrency()),
        QStringLiteral("Média de Compras: ") + Dinheiro(q->FieldByName(QStringLiteral("MEDIA_COMPRAS")).AsCurrency()),
    };
    for (int i = 0; i < linhas.size(); ++i)
        LinhasFinanceiro[i]->setText(linhas[i]);
    // Index 3 is the Situação line; moving it in the list above means changing this index as well.
    LinhasFinanceiro[3]->setStyleSheet(atraso ? QStringLiteral("color: red;") : QStringLiteral("color: green;"));
    pnFinanceiro->show();
}

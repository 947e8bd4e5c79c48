/*
 * Lists the company's NF-e by situation tab, period, client and search text, and runs the actions
 * on the selected one. A filter, tab or column click ends in Pesquisar, which has SqlLista rebuild
 * the SQL from the controls and reopens QryVenda; QryItem follows its current row, and AfterOpen
 * refreshes headers and footer. Actions read the note from that row, so they take its fields
 * before the list is reopened. Printing, mailing and the SEFAZ query pass through
 * VerificarArquivoXML first; new and edited notes open through AbrirCadastro. A timer sends
 * pending documents while the window is visible.
 */
#include "uNFe.h"

#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "NumeroDigitado.h"
#include "Geometria.h"
#include "App.SQL.h"
#include "ChavesPendentes.h"
#include "Classe.LogError.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "ControlesTela.h"
#include "CrvException.h"
#include "CrvNFeDANFeRL.h"
#include "CrvQuery.h"
#include "DocumentosGuardados.h"
#include "EnviarXMLEmail.h"
#include "RegistroClasses.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "uAdministracao.h"
#include "uBaseDados.h"
#include "CatalogoAtos.h"
#include "uCadNFe.h"
#include "uModuloNFe.h"
#include "uNFeDialogos.h"
#include "uNotaFiscalSituacaoSEFAZ.h"
#include "uPrincipal.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"

QString JustificativaNFe;
QString ConfirmacaoNFe;

namespace {

const QString kModuloProcessamento = QStringLiteral("Processamento de Nota Fiscal Eletrônica");

// Both arrays are indexed by Idx, the clicked grid column, so their order must match the QryVenda
// columns set in the constructor and the cases and ordens of SqlLista. Column 3 is Cliente in all
// of them: NOME here, pes.NOME there.
const char* const kTitulos[] = {"Número", "Dt.Emissão", "Dt.Saída", "Cliente", "Chave", "Protocolo", "Total"};
const char* const kCampos[] = {"NUMERO_NOTAFISCAL", "EMISSAO", "DATA_ENTRADASAIDA", "NOME",
                               "NFE_CHAVEACESSO", "NFE_PROTOCOLOUSO", "TOTAL_NF"};

// A situation tab. Its position in kAbas is also its index in TabSet1, which SqlLista and
// AjustarBotoes use to find the entry again, so the tabs must be added in table order.
struct TAba
{
    const char* titulo;
    const char* condicao;
    // Alterar, Cancelar, Inutilizar, Imprimir, CCe, Email
    bool botoes[6];
};
const TAba kAbas[] = {
    {"Aberta", " and nfe.NFE_SITUACAOCODIGO='1'", {true, false, false, false, false, false}},
    // 150 is an authorisation out of time: a transmitted note all the same.
    {"Transmitida", " and nfe.NFE_SITUACAOCODIGO in ('100','150')", {false, true, true, true, true, true}},
    {"Cancelada", " and nfe.NFE_SITUACAOCODIGO='3'", {false, false, true, true, false, false}},
    {"Duplicidade", " and nfe.NFE_SITUACAOCODIGO='4'", {false, false, false, false, false, false}},
    {"Inutilizada", " and nfe.NFE_SITUACAOCODIGO='5'", {false, false, false, false, false, false}},
    // every denial SEFAZ gives is stored with its own code
    {"Denegada", " and nfe.NFE_SITUACAOCODIGO in ('110','205','301','302','303')", {false, false, false, false, false, false}},
    {"Contingência", " and nfe.NFE_SITUACAOCODIGO='7'", {false, false, true, true, false, false}},
    {"Sem Valor Fiscal", " and nfe.NFE_SITUACAOCODIGO='0'", {true, true, true, true, true, true}},
};

// The literals hold UTF-8 bytes: an accented title such as "Número" would come out garbled through
// QLatin1String, which is used here for plain ASCII names and SQL.
QString Utf8(const char* t) { return QString::fromUtf8(t); }

// A period box's date; the conversion error of a text that is no date.
QDate DataDoCampo(const QLineEdit* e)
{
    // text() of a masked box drops the unfilled blanks but keeps the slashes, so an empty period
    // box gives "//" and raises, as does a 31st of February, which fits the mask but is no day of
    // the calendar.
    const QDate d = QDate::fromString(e->text(), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        throw ECrvException(QStringLiteral("'%1' não é uma data válida").arg(e->text()));
    return d;
}

// Turns the entry form to its last page when it is shown.
class TPaginaFinalAoMostrar : public QObject
{
public:
    explicit TPaginaFinalAoMostrar(TFrmCadNFe* form) : QObject(form), m_form(form) { }
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (objeto == m_form && evento->type() == QEvent::Show)
            m_form->PageControl->setCurrentWidget(m_form->TabFinalizar);
        return false;
    }

private:
    TFrmCadNFe* m_form;
};

} // namespace

TFrmNotaFiscal::TFrmNotaFiscal(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Nota Fiscal Eletrônica - NFe"));
    vOrdem = QStringLiteral(" ASC");
    // The LEFT JOIN keeps a note whose client is not found. SqlLista puts the further conditions
    // and the ORDER BY in place of the mark at the end, so the mark must stay last and after a
    // WHERE already begun.
    vSql = QStringLiteral(" select NFE.*, PES.NOME, PES.EMAIL from VENDAS NFE   LEFT JOIN CAD_CLIENTES PES ON "
                          "PES.CODIGO=NFE.id_cliente  where  nfe.nfe_situacaocodigo in "
                          "('0','1','100','150','3','4','5','110','205','301','302','303','7')  AND TIPO_NF='NFE'  /*where*/");

    QryVenda = new TCrvQuery(ConexaoPrincipal(), this);
    QryVenda->setObjectName(QStringLiteral("QryVenda"));
    // The SELECT joins two tables, so the query is told which one an Edit and Post writes to and
    // by which key; Imprimir relies on this to mark the note as printed.
    QryVenda->UpdateTableName = QStringLiteral("VENDAS");
    QryVenda->KeyFields = QStringLiteral("CODIGO");
    QryItem = new TCrvQuery(ConexaoPrincipal(), this);
    QryItem->setObjectName(QStringLiteral("QryItem"));
    QryItem->ReadOnly = true;
    QryItem->SetSQL(QStringLiteral("SELECT I.CODIGO, I.ITEM, I.ID_PRODUTO, I.CODIGOBARRA, P.DESCRICAO, I.UND, I.VLR_UNIT, "
                                   "I.QUANTIDADE, I.VLR_TOTAL FROM VENDAS_ITENS I LEFT JOIN CAD_PRODUTOS P ON "
                                   "P.CODIGO = I.ID_PRODUTO WHERE I.CODIGO = :CODIGO ORDER BY I.ITEM"));
    QryCliente = new TCrvQuery(ConexaoPrincipal(), this);
    QryCliente->ReadOnly = true;
    // RDB$DATABASE has one row, which yields the entry for all clients with code 0, the value
    // SqlLista takes as no client filter. The COALESCEs matter because a null CPF_CNPJ would turn
    // the whole DADOS text null, and a client with a null ATIVO would fail the comparison and
    // vanish from the box.
    QryCliente->SetSQL(QStringLiteral("SELECT 0 AS CODIGO, '<todas os clientes' AS DADOS, '' AS NOME FROM RDB$DATABASE "
                                      "UNION ALL SELECT CODIGO, TRIM(NOME) || ' | ' || COALESCE(CPF_CNPJ, ''), NOME "
                                      "FROM CAD_CLIENTES WHERE COALESCE(ATIVO, 'SIM') = 'SIM' ORDER BY 3"));

    DefinirColunas(QryVenda, {{"NUMERO_NOTAFISCAL", ">> Número"}, {"EMISSAO", "Dt. Emissão"},
                              {"DATA_ENTRADASAIDA", "Dt. Saída"}, {"NOME", "Cliente"}, {"NFE_CHAVEACESSO", "Chave"},
                              {"NFE_PROTOCOLOUSO", "Protocolo"}, {"TOTAL_NF", "Total"}});
    DefinirColunas(QryItem, {{"ITEM", "Item"}, {"CODIGOBARRA", "Código de Barras"}, {"DESCRICAO", "Descrição"},
                             {"QUANTIDADE", "Qtd"}, {"UND", "Und."}, {"VLR_UNIT", "Preço"}, {"VLR_TOTAL", "Valor Total"}});
    QryItem->SetMasterSource(QryVenda, QStringLiteral("CODIGO"));

    auto* topo = new QHBoxLayout;
    auto botao = [&](QPushButton*& b, const char* nome, const char* texto) {
        b = BotaoNomeado(this, nome, Utf8(texto));
        topo->addWidget(b);
    };
    botao(BtnNovo, "BtnNovo", "F2 | Novo");
    botao(BtnAlterar, "BtnAlterar", "F3 | Alterar");
    botao(BtnCancelar, "BtnCancelar", "F4 | Cancelar");
    botao(BtnInutilizar, "BtnInutilizar", "F5 | Inutilizar");
    botao(BtnImprimir, "BtnImprimir", "F7 | Imprimir");
    botao(BtnCCe, "BtnCCe", "F8 | CCe");
    botao(BtnEmail, "BtnEmail", "F9 | Email");
    botao(btnPendentes, "btnPendentes", "Pendentes SEFAZ");
    topo->addStretch(1);
    botao(BtnSair, "BtnSair", "Sair | Esc.");
    LayoutPrincipal->addLayout(topo);

    lblEmpresa = new QLabel(this);
    lblEmpresa->setObjectName(QStringLiteral("lblEmpresa"));
    LayoutPrincipal->addWidget(lblEmpresa);

    auto* filtros = new QHBoxLayout;
    grpLocalizar = new QGroupBox(QStringLiteral("F8 | Localizar "), this);
    auto* gl = new QHBoxLayout(grpLocalizar);
    edtLoc = new QLineEdit(grpLocalizar);
    edtLoc->setObjectName(QStringLiteral("edtLoc"));
    edtLoc->setMaxLength(35);
    gl->addWidget(edtLoc);
    filtros->addWidget(grpLocalizar, 1);
    auto data = [this, filtros](QLineEdit*& e, const char* nome) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(nome));
        e->setInputMask(QStringLiteral("99/99/9999;_"));
        filtros->addWidget(e);
    };
    filtros->addWidget(new QLabel(QStringLiteral("Período:"), this));
    data(maskInicio, "maskInicio");
    data(maskFim, "maskFim");
    btnFiltrar = BotaoNomeado(this, "btnFiltrar", QStringLiteral("Filtrar"));
    filtros->addWidget(btnFiltrar);
    cbCliente = new QComboBox(this);
    cbCliente->setObjectName(QStringLiteral("cbCliente"));
    filtros->addWidget(cbCliente, 1);
    LayoutPrincipal->addLayout(filtros);

    TabSet1 = new QTabBar(this);
    TabSet1->setObjectName(QStringLiteral("TabSet1"));
    for (const TAba& a : kAbas)
        TabSet1->addTab(Utf8(a.titulo));
    LayoutPrincipal->addWidget(TabSet1);

    auto* paginas = new QTabWidget(this);
    DBGrid2 = GradeSomenteLeitura(paginas, "DBGrid2", QryVenda);
    DBGrid1 = GradeSomenteLeitura(paginas, "DBGrid1", QryItem);
    paginas->addTab(DBGrid2, QStringLiteral("Vendas"));
    paginas->addTab(DBGrid1, QStringLiteral("Itens"));
    LayoutPrincipal->addWidget(paginas, 1);

    auto* rodape = new QHBoxLayout;
    lblChave = new QLabel(this);
    lblChave->setObjectName(QStringLiteral("lblChave"));
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    rodape->addWidget(lblChave, 1);
    rodape->addWidget(lblTotal);
    LayoutPrincipal->addLayout(rodape);

    // Runs after every opening, when the rows and so the total may have changed. Moving to another
    // row changes only the key, which the RegistroMudou handler below updates without walking the
    // list again.
    auto atualizarRodape = [this] {
        const bool linha = QryVenda->Active() && !QryVenda->IsEmpty();
        lblChave->setText(QStringLiteral("CHAVE NF-e: ") + (linha ? CampoNota("NFE_CHAVEACESSO") : QString()));
        Currency total;
        if (QryVenda->Active()) {
            // The list's aggregate: the sum of TOTAL_NF over the rows shown.
            const int atual = QryVenda->RecNo();
            // The sum walks the cursor through all rows, so the controls are cut off meanwhile and
            // the row is put back afterwards; otherwise the grids would scroll along and the
            // selection would not stay on its note. Rows of 100,00, null and 50,00 add up to
            // 150,00.
            QryVenda->DisableControls();
            for (QryVenda->First(); !QryVenda->Eof(); QryVenda->Next()) {
                const TCrvField& f = QryVenda->FieldByName(QStringLiteral("TOTAL_NF"));
                if (!f.IsNull())
                    total += f.AsCurrency();
            }
            if (atual > 0)
                QryVenda->SetRecNo(atual);
            QryVenda->EnableControls();
        }
        lblTotal->setText(QStringLiteral("TOTAL DE NF-E  | ") + total.ToBR(2, true));
    };
    connect(QryVenda, &TCrvQuery::RegistroMudou, this, [this] {
        lblChave->setText(QStringLiteral("CHAVE NF-e: ") +
                          (QryVenda->Active() && !QryVenda->IsEmpty() ? CampoNota("NFE_CHAVEACESSO") : QString()));
    });
    // The handler already installed is captured and still called first; replacing it outright
    // would lose what it does on opening.
    QryVenda->AfterOpen = [this, previo = QryVenda->AfterOpen, atualizarRodape](TCrvQuery& q) {
        if (previo)
            previo(q);
        if (m_ordenou)
            for (int i = 0; i < 7; ++i)
                if (TCrvField* f = q.FindField(QLatin1String(kCampos[i])))
                    f->SetDisplayLabel(i == Idx ? QStringLiteral(">> ") + Utf8(kTitulos[i]) : Utf8(kTitulos[i]));
        atualizarRodape();
    };

    connect(BtnNovo, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Novo(); }); });
    connect(BtnAlterar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Alterar(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Cancelar(); }); });
    connect(BtnInutilizar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Inutilizar(); }); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Imprimir(); }); });
    connect(BtnCCe, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { CartaCorrecao(); }); });
    connect(BtnEmail, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { EnviarEmail(); }); });
    connect(btnPendentes, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Pendentes(); }); });
    // what waits at SEFAZ goes once it answers again, with no one pressing a button
    TimerEnvioSefaz = TimerEnvioPendentes(this, {}, [this] { EnviarPendentesSozinho(); });
    connect(BtnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
    connect(btnFiltrar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Pesquisar(); }); });
    // setText with the upper-case text fires textChanged again, and that nested call does the
    // search; the return keeps the outer one from searching a second time. Typing "m" thus turns
    // into "M" with one search.
    connect(edtLoc, &QLineEdit::textChanged, this, [this] {
        const QString maiusculo = edtLoc->text().toUpper();
        if (maiusculo != edtLoc->text()) {
            edtLoc->setText(maiusculo);
            return;
        }
        ExecutarAcao([this] { Pesquisar(); });
    });
    connect(cbCliente, &QComboBox::activated, this, [this] { ExecutarAcao([this] { Pesquisar(); }); });
    // tabBarClicked gives -1 for a click beside the tabs, and comes before the bar has moved to
    // the clicked tab. The index is therefore set by hand first, since AjustarBotoes and SqlLista
    // read currentIndex.
    connect(TabSet1, &QTabBar::tabBarClicked, this, [this](int aba) {
        if (aba < 0)
            return;
        TabSet1->setCurrentIndex(aba);
        AjustarBotoes();
        ExecutarAcao([this] { Pesquisar(); });
    });
    connect(DBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int coluna) { ExecutarAcao([this, coluna] { OrdenarPorColuna(coluna); }); });

    ExibirCadastro = [](TFrmCadNFe& f) { ExibirModal(&f); };
}

TFrmNotaFiscal::~TFrmNotaFiscal()
{
    // Grids and queries all descend from this window and Qt deletes them one after another, so the
    // links between them are cut while all still exist; a grid or QryItem could otherwise reach
    // into an object already gone.
    DBGrid1->setModel(nullptr);
    DBGrid2->setModel(nullptr);
    QryItem->SetMasterSource(nullptr);
}

void TFrmNotaFiscal::FormCreate()
{
    // The period runs from the first of the current month to today: opened on the 17th, it covers
    // days 1 to 17. FormShow sets it again, so a window shown on a later day does not keep the old
    // period.
    const QDate hoje = QDate::currentDate();
    maskInicio->setText(QDate(hoje.year(), hoje.month(), 1).toString(QStringLiteral("dd/MM/yyyy")));
    maskFim->setText(hoje.toString(QStringLiteral("dd/MM/yyyy")));
    CaixaAbertoUsuario();
    if (dmNFe)
        dmNFe->SetCertificados();
}

void TFrmNotaFiscal::FormShow()
{
    TFrmBaseHeranca::FormShow();
    if (BaseDados->QryParametros->Active() && !BaseDados->QryParametros->IsEmpty())
        if (const TCrvField* r = BaseDados->QryParametros->FindField(QStringLiteral("RAZAO_SOCIAL")))
            lblEmpresa->setText(r->AsString());
    QryCliente->Close();
    QryCliente->Open();
    CarregarEscolha(cbCliente, *QryCliente, "DADOS", "CODIGO");
    if (cbCliente->count() > 0)
        cbCliente->setCurrentIndex(0);
    BaseDados->QryTerminal->Close();
    BaseDados->QryTerminal->Open();
    if (!BaseDados->QryTerminal->Locate(QStringLiteral("NOME"), {BaseDados->NomeTerminal}))
        MostrarMensagem(QStringLiteral("Terminal não cadastrado!"));
    const QDate hoje = QDate::currentDate();
    maskInicio->setText(QDate(hoje.year(), hoje.month(), 1).toString(QStringLiteral("dd/MM/yyyy")));
    maskFim->setText(hoje.toString(QStringLiteral("dd/MM/yyyy")));
    // keys and requests waiting at SEFAZ are asked about on opening; the button says how many wait
    ExecutarAcao([] { ResolverPendentesNFe(false); });
    ExecutarAcao([this] { btnPendentes->setText(TextoBotaoPendentes(QStringLiteral("55"))); });
    ExecutarAcao([this] { Pesquisar(); });
    if (QryVenda->Active())
        QryVenda->Last();
    edtLoc->setFocus();
    AjustarBotoes();
}

// Run by TimerEnvioSefaz with nobody at the button, so errors go to the log instead of the screen
// and a hidden window does nothing.
void TFrmNotaFiscal::EnviarPendentesSozinho()
{
    if (m_enviandoSozinho || !isVisible())
        return;
    m_enviandoSozinho = true;
    // Clears the flag however the function is left: by the early return, at the end or through an
    // exception. Cleared by hand on the last line, it would stay true after the early return and
    // stop every later turn.
    struct Fim { bool& b; ~Fim() { b = false; } } fim{m_enviandoSozinho};
    try {
        if (!TemChavesAResolver(Sistema->Empresa(), QStringLiteral("55")))
            return;
        const int antes = QuantasAResolver(Sistema->Empresa(), QStringLiteral("55"));
        const int depois = ResolverPendentesNFe(false, true, false);
        btnPendentes->setText(TextoBotaoPendentes(QStringLiteral("55")));
        // The list is reopened just when the count has changed, so otherwise the user keeps the
        // selected row. With 3 waiting before and 3 after nothing moves; with 1 after, the list is
        // read again.
        if (depois != antes)
            Pesquisar();
    } catch (const std::exception& e) {
        // tried again at the next turn
        GetLogError().Log(MensagemDaExcecao(e), lsError);
    }
}

void TFrmNotaFiscal::Pendentes()
{
    ResolverPendentesNFe(true);
    btnPendentes->setText(TextoBotaoPendentes(QStringLiteral("55")));
    Pesquisar();
}

// Builds the list's SQL from the controls: client, company, period, search on the sorted column,
// tab, order. Values stay parameters, which Pesquisar fills. With Idx 3, a search text and the
// Transmitida tab, the inserted part ends in: and PES.NOME like :TEXTO and nfe.NFE_SITUACAOCODIGO
// in ('100','150') order by pes.NOME ASC.
QString TFrmNotaFiscal::SqlLista() const
{
    QString filtro;
    const QVariant cliente = cbCliente->currentData();
    if (cliente.isValid() && !cliente.toString().isEmpty() && cliente.toInt() != 0)
        filtro += QStringLiteral(" AND NFE.id_cliente=:ID_CLIENTE");
    filtro += QStringLiteral(" and NFE.EMPRESA=:EMPRESA");
    filtro += QStringLiteral(" and NFE.EMISSAO>=:INICIO and NFE.EMISSAO<=:FIM");
    const QString texto = edtLoc->text().trimmed();
    // The text is searched in the column Idx points to. Pesquisar adds % at its end, so "12" finds
    // numbers 12 and 1234 but not 312. Column 1 needs no case, since the issue date is already
    // limited by the period; column 2 ignores the text and applies the period to the exit date as
    // well.
    switch (Idx) {
    case 0: if (!texto.isEmpty()) filtro += QStringLiteral(" and nfe.NUMERO_NOTAFISCAL like :TEXTO"); break;
    case 2: filtro += QStringLiteral(" and nfe.DATA_ENTRADASAIDA>=:INICIO and nfe.DATA_ENTRADASAIDA<=:FIM_SAIDA"); break;
    case 3: if (!texto.isEmpty()) filtro += QStringLiteral(" and PES.NOME like :TEXTO"); break;
    case 4: if (!texto.isEmpty()) filtro += QStringLiteral(" and nfe.NFE_CHAVEACESSO like :TEXTO"); break;
    case 5: if (!texto.isEmpty()) filtro += QStringLiteral(" and nfe.NFE_PROTOCOLOUSO like :TEXTO"); break;
    // A total is a lower limit, not a prefix: 100 lists the notes of 100 and more.
    case 6: {
        // A search text that is no number adds no condition.
        if (LerNumeroDigitado(texto).Ok())
            filtro += QStringLiteral(" and nfe.TOTAL_NF >= :TOTAL");
        break;
    }
    default: break;
    }
    const int aba = TabSet1->currentIndex();
    if (aba >= 0 && aba < int(std::size(kAbas)))
        filtro += QLatin1String(kAbas[aba].condicao);
    static const char* const ordens[] = {" order by nfe.NUMERO_NOTAFISCAL", " order by nfe.EMISSAO ",
                                         " order by nfe.DATA_ENTRADASAIDA ", " order by pes.NOME ",
                                         " order by nfe.NFE_CHAVEACESSO ", " order by nfe.NFE_PROTOCOLOUSO",
                                         " order by nfe.TOTAL_NF "};
    filtro += QLatin1String(ordens[qBound(0, Idx, 6)]) + vOrdem;
    return QString(vSql).replace(QStringLiteral("/*where*/"), filtro);
}

void TFrmNotaFiscal::Pesquisar()
{
    // Both dates are read before the list is closed, so an invalid one raises with the old rows
    // still on screen.
    const QDate inicio = DataDoCampo(maskInicio);
    const QDate fim = DataDoCampo(maskFim);
    const QString sql = SqlLista();
    QryVenda->Close();
    QryVenda->SetSQL(sql);
    // Which parameters exist depends on the SQL just built: ID_CLIENTE needs a chosen client,
    // FIM_SAIDA column 2, TEXTO a filled search box on column 0, 3, 4 or 5. Those the SQL lacks
    // are skipped here.
    auto param = [this](const char* nome, const QVariant& v) {
        if (TCrvParam* p = QryVenda->FindParam(QLatin1String(nome)))
            p->SetValue(v);
    };
    param("ID_CLIENTE", cbCliente->currentData().toInt());
    param("EMPRESA", Sistema->Empresa());
    param("INICIO", inicio);
    param("FIM", fim);
    // The exit date is a moment: the whole last day counts.
    param("FIM_SAIDA", QDateTime(fim, QTime(23, 59, 59, 999)));
    const QString texto = edtLoc->text().trimmed();
    param("TEXTO", texto + QLatin1Char('%'));
    if (QryVenda->FindParam(QStringLiteral("TOTAL")))
        QryVenda->ParamByName(QStringLiteral("TOTAL")).SetAsCurrency(LerNumeroDigitado(texto).Valor);
    QryVenda->Open();
}

void TFrmNotaFiscal::AjustarBotoes()
{
    const int aba = TabSet1->currentIndex();
    if (aba < 0 || aba >= int(std::size(kAbas)))
        return;
    // Must keep the order of TAba::botoes, whose flags are matched by position; swapping two
    // entries would show the wrong action on a tab.
    QPushButton* botoes[] = {BtnAlterar, BtnCancelar, BtnInutilizar, BtnImprimir, BtnCCe, BtnEmail};
    for (int i = 0; i < 6; ++i)
        botoes[i]->setVisible(kAbas[aba].botoes[i]);
    BtnNovo->setVisible(true);
}

void TFrmNotaFiscal::OrdenarPorColuna(int coluna)
{
    if (coluna < 0 || coluna > 6)
        return;
    // Must run before Idx changes, as it compares the clicked column with the present one. A click
    // on the sorted column flips the direction and another column starts ascending: from column 0,
    // clicks on 3, 3 and 4 give ASC, DESC and ASC.
    vOrdem = (coluna == Idx && vOrdem == u" ASC") ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    Idx = coluna;
    m_ordenou = true;
    grpLocalizar->setTitle(QStringLiteral("F5 | Localizar <<") + Utf8(kTitulos[coluna]) + QStringLiteral(">> "));
    edtLoc->setMinimumWidth(LarguraDaBusca(edtLoc, DBGrid2->columnWidth(coluna)));
    Pesquisar();
    if (coluna == 1 || coluna == 2)
        maskInicio->setFocus();
    else
        edtLoc->setFocus();
}

int TFrmNotaFiscal::CodigoNota() const
{
    // 0 stands for no selected note; Alterar and VerificarArquivoXML test for it before reading
    // any field.
    return QryVenda->Active() && !QryVenda->IsEmpty() ? QryVenda->FieldByName(QStringLiteral("CODIGO")).AsInteger() : 0;
}

QString TFrmNotaFiscal::CampoNota(const char* nome) const
{
    return QryVenda->FieldByName(QLatin1String(nome)).AsString();
}

QString TFrmNotaFiscal::ArquivoDaNota() const
{
    return ArquivoDoDocumento(CampoNota("NFE_ARQUIVO").trimmed(), CampoNota("NFE_CHAVEACESSO").trimmed()).trimmed();
}

bool TFrmNotaFiscal::CaixaAberto()
{
    TCrvQuery* q = BaseDados->QryCaixaUsuario;
    q->Close();
    q->Open();
    if (q->IsEmpty()) {
        MsgInformacao(QStringLiteral("Usuario não e operador de caixa ou nao possui um caixa aberto\r"
                                     "Para poder fazer uma venda abra o Caixa primeiro"));
        return false;
    }
    // The database compares names ignoring trailing blanks; the register must be this very terminal's.
    if (q->FieldByName(QStringLiteral("NOME_TERMINAL")).AsString() != BaseDados->NomeTerminal) {
        MsgInformacao(QStringLiteral("Usuario com CAIXA aberto em outro terminal, imposivel venda"));
        return false;
    }
    return true;
}

// Opens the entry form for a new note or for the selected one and refreshes the list afterwards.
// For an edit the caller must have checked that a note is selected and editable, since its code
// and situation are taken from the current row without a test here.
void TFrmNotaFiscal::AbrirCadastro(bool novo)
{
    QPushButton* botao = novo ? BtnNovo : BtnAlterar;
    const int codigo = CodigoNota();
    const QString situacao = novo ? QString() : CampoNota("NFE_SITUACAOCODIGO").trimmed();
    // Disabled while the form is up: FormKeyDown skips a disabled button, so neither a click nor
    // the shortcut opens a second form from it.
    botao->setEnabled(false);
    auto* form = new TFrmCadNFe(nullptr);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // WA_DeleteOnClose may free the form while this method still holds its address; the QPointer
    // then turns null and liberar leaves it alone.
    const QPointer<TFrmCadNFe> guarda(form);
    // The entry form frees itself when closed; one left open by an error goes too.
    auto liberar = [&guarda] {
        if (guarda && !guarda->isVisible())
            guarda->deleteLater();
    };
    try {
        if (novo) {
            form->NovaNota();
        } else {
            form->EditarNota(codigo);
            // An open note (1) starts with saving, leaving and the whole header enabled, but not
            // transmission. A contingency note (7) is the reverse: transmission is enabled, while
            // saving, the leave button and the header are locked. A duplicate (4) can be saved,
            // with header and items page locked.
            const bool aberta = situacao == u"1", contingencia = situacao == u"7";
            form->btnGravar->setEnabled(!contingencia);
            form->btnTransmitir->setEnabled(contingencia);
            form->btnSair->setEnabled(!contingencia);
            // a note no longer open keeps its header as it is, but the way through the pages stays
            for (QWidget* w : form->TabCabecalho->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w != form->btnProximoCabecalho)
                    w->setEnabled(aberta);
            // Comes after the loop, which could otherwise leave the number locked along with the
            // rest of the header.
            form->edtNumeroNF->setEnabled(true);
            form->PageItens->setEnabled(situacao != u"4");
            // The header is locked for a contingency note: its road starts on the last page, once
            // the form has opened on its first one.
            if (contingencia)
                form->installEventFilter(new TPaginaFinalAoMostrar(form));
        }
        ExibirCadastro(*form);
    } catch (...) {
        liberar();
        botao->setEnabled(true);
        ExecutarAcao([this] { Pesquisar(); });
        throw;
    }
    liberar();
    botao->setEnabled(true);
    Pesquisar();
}

void TFrmNotaFiscal::Novo()
{
    if (!Permitido(TDireito::Incluir))
        return;
    // no register is asked to compose a note: a return or a note on instalments moves no cash; the
    // transmission asks for it where money is received (cash, card, cheque, a down payment)
    AbrirCadastro(true);
}

void TFrmNotaFiscal::Alterar()
{
    if (!Permitido(TDireito::Editar))
        return;
    if (CodigoNota() == 0)
        return;
    const QString situacao = CampoNota("NFE_SITUACAOCODIGO").trimmed();
    // Open (1), duplicate (4) and contingency (7) notes go on to the form, whose set-up in
    // AbrirCadastro tells these three apart; a note in 100, for instance, stops here with the
    // message.
    if (situacao != u"1" && situacao != u"4" && situacao != u"7") {
        MsgInformacao(QStringLiteral("Não é possivel alterar NFe Transmitida!"));
        return;
    }
    AbrirCadastro(false);
}

// Gate of the actions that need the XML. True also proves that a row is selected, since without
// one the placeholder text is no file, so callers may read the note's fields afterwards. It also
// leaves the note's number in inNotaFiscal, 0 with no row, for the log entry of ConsultarSituacao.
bool TFrmNotaFiscal::VerificarArquivoXML()
{
    const bool linha = CodigoNota() != 0;
    inNotaFiscal = linha ? QryVenda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger() : 0;
    QString arquivo = linha ? ArquivoDaNota() : QString();
    if (arquivo.isEmpty())
        arquivo = QStringLiteral("<não encontrado>");
    if (!QFileInfo(arquivo.trimmed()).isFile()) {
        ExibirAviso(QStringLiteral("ATENÇÃO"), QString(),
                    QStringLiteral("Arquivo XML não foi encontrado.\r\nArquivo: ") + arquivo, QStringLiteral("OK"),
                    QStringLiteral("OK"));
        return false;
    }
    return true;
}

void TFrmNotaFiscal::Imprimir()
{
    if (!VerificarArquivoXML())
        return;
    dmNFe->ImprimirDANFEDoArquivo(ArquivoDaNota(), CampoNota("NFE_PROTOCOLOUSO"),
                                  CampoNota("NFE_RECIBO"), CampoNota("NFE_CHAVEACESSO"));
    // Kept before Pesquisar reopens the list, after which the current row may be another note.
    const QString numero = CampoNota("NUMERO_NOTAFISCAL");
    {
        // printing needs no right of its own: the note only records that it was printed
        const TAtoEmCurso ato = IniciarAtoSemDireito("ImpressaoDANFeNFe", Sistema->Empresa(), nullptr,
                                                     QryVenda->FieldByName(QStringLiteral("CODIGO")).AsInteger());
        if (!ato)
            return;
        QryVenda->Edit();
        QryVenda->FieldByName(QStringLiteral("NFE_DANFEIMPRESSA")).SetAsString(QStringLiteral("SIM"));
        QryVenda->Post();
    }
    Pesquisar();
    mLogRegistro = QStringLiteral("Imprimiu DANFE da Nota Fiscal Eletrônica ") + numero;
    Usuario->LogUsuario(kModuloProcessamento, mLogRegistro);
}

void TFrmNotaFiscal::EnviarEmail()
{
    // Done at each mailing because another screen may have left its own settings in CrvNFe1, and
    // because this call also prepares the mail component.
    dmNFe->SetCertificados();
    if (!VerificarArquivoXML())
        return;
    EnviarXMLCliente(CodigoNota(), *dmNFe->CrvNFe1, true, true);
}

void TFrmNotaFiscal::ConsultarSituacao()
{
    if (!VerificarArquivoXML())
        return;
    TCrvNFe& nfe = *dmNFe->CrvNFe1;
    // The list may still hold a note loaded by another action; emptied first, the query covers
    // just the selected one.
    nfe.NotasFiscais().Clear();
    nfe.NotasFiscais().LoadFromFile(ArquivoDaNota());
    nfe.Consultar();
    const TNFeConsulta& c = nfe.WebServices().Consulta();
    auto* janela = new TFrmNotaFiscalSituacaoSEFAZ(this);
    janela->MemoDados->setPlainText(QStringList{QString(), QStringLiteral("SITUAÇÃO DA NOTA FICAL NA SEFAZ:"),
                                                QStringLiteral("Chave............: ") + c.NFeChave(),
                                                QStringLiteral("Protocolo........: ") + c.Protocolo(),
                                                QStringLiteral("Código Retorno...: ") + QString::number(c.cStat()),
                                                QStringLiteral("Situação.........: ") + c.XMotivo()}
                                        .join(u'\n'));
    janela->exec();
    mLogRegistro = QStringLiteral("Verificou na SEFAZ situação da Nota Fiscal Eletrônica ") +
                   QString::number(inNotaFiscal);
    Usuario->LogUsuario(kModuloProcessamento, mLogRegistro);
}

bool TFrmNotaFiscal::FormKeyDown(QKeyEvent* evento, QWidget* alvo)
{
    // In the search box the arrows walk the list, so a note can be picked while typing without
    // moving the focus.
    if (alvo == edtLoc && (evento->key() == Qt::Key_Up || evento->key() == Qt::Key_Down)) {
        if (QryVenda->Active())
            evento->key() == Qt::Key_Up ? QryVenda->Prior() : QryVenda->Next();
        return true;
    }
    QPushButton* botao = nullptr;
    switch (evento->key()) {
    case Qt::Key_F2: botao = BtnNovo; break;
    case Qt::Key_F3: botao = BtnAlterar; break;
    case Qt::Key_F4: botao = BtnCancelar; break;
    case Qt::Key_F5: botao = BtnInutilizar; break;
    case Qt::Key_F7: botao = BtnImprimir; break;
    case Qt::Key_F8: botao = BtnCCe; break;
    case Qt::Key_F9: botao = BtnEmail; break;
    case Qt::Key_Escape: botao = BtnSair; break;
    default: return false;
    }
    // A hidden button's key still runs its handler, which checks the note itself.
    if (botao->isEnabled())
        botao->click();
    return true;
}

void RegistrarFormulariosNotaFiscal()
{
    RegistrarClasse<TFrmNotaFiscal>();
    RegistrarClasse<TFrmNotaFiscalSituacaoSEFAZ>();
}

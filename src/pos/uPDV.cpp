#include "uPDV.h"
#include "FalhaMostrada.h"
#include "NFCeAcoes.h"
#include "NFCeManutencao.h"
#include "uNFCe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CaixaPDV.h"
#include "CaravoRoot.h"
#include "CatalogoAtos.h"
#include "ChavesPendentes.h"
#include "Classe.Parametros.h"
#include "CrvTimeZone.h"
#include "Classe.Sistema.h"
#include "LinhaDoAto.h"
#include "Classe.Usuario.h"
#include "CrvBAL.h"
#include "CrvException.h"
#include "NFCeDaVenda.h"
#include "CrvUtil.h"
#include "DestinoDocumento.h"
#include "DialogService.h"
#include "FirebirdDatabase.h"
#include "FormatSettings.h"
#include "IDBEdit.h"
#include "PintarGrade.h"
#include "RegistroClasses.h"
#include "uAdministracao.h"
#include "uBaseDados.h"
#include "ConfiguracaoTerminal.h"
#include "component/CrvNFe.h"
#include "CrvException.h"
#include "webservices/CrvNFeInutilizacao.h"
#include "webservices/CrvWebServicesNFe.h"
#include "webservices/ResultadoSefaz.h"
#include "uCaixa.h"
#include "uOperacaoCaixa.h"
#include "uPDVDialogos.h"
#include "uPgtoPDV.h"
#include "uModuloNFe.h"
#include "uPrincipal.h"
#include "RepetirEmConflito.h"
#include "TextosPDV.h"

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

std::function<bool(TFrmPDV&, TRetornoNFCe&)> TFrmPDV::AoEmitirNFCe;
std::function<void(TFrmPDV&, int)> TFrmPDV::AoVendaConcluida;
std::function<void(TFrmPDV&)> TFrmPDV::AoEncerrarVenda;
std::function<void(int)> TFrmPDV::AoNumerarVenda;
std::function<void(TFrmPDV&)> TFrmPDV::AoPrepararFiscal;
std::function<QDate(const QString&, const QString&)> TFrmPDV::ValidadeCertificado;

namespace {

[[noreturn]] void Abortar() { throw EAbortSilencioso(); }


QString DataHoraCurta(const QDateTime& d)
{
    return FormatarDataHora(FormatSettings().ShortDateFormat + QStringLiteral(" ") + FormatSettings().ShortTimeFormat, d);
}

// Expiry of a PFX file read with OpenSSL (the fiscal services replace it).
QDate ValidadePFX(const QString& arquivo, const QString& senha)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray dados = f.readAll();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(dados.constData());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, dados.size());
    if (!p12)
        return {};
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;
    QDate validade;
    const QByteArray s = senha.toUtf8();
    if (PKCS12_parse(p12, s.constData(), &chave, &cert, nullptr) == 1 && cert) {
        struct tm t{};
        if (ASN1_TIME_to_tm(X509_get0_notAfter(cert), &t) == 1)
            validade = QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    }
    X509_free(cert);
    EVP_PKEY_free(chave);
    PKCS12_free(p12);
    return validade;
}

// Only these fields show, in this order, with these captions.
void MostrarColunas(TCrvQuery& q, std::initializer_list<std::pair<const char*, const char*>> colunas)
{
    for (int i = 0; i < q.FieldCount(); ++i)
        q.Fields(i).SetVisible(false);
    int pos = 0;
    for (const auto& c : colunas) {
        TCrvField& f = q.FieldByName(P(c.first));
        f.SetVisible(true);
        f.SetDisplayLabel(QString::fromUtf8(c.second));
        q.MoverCampo(f, pos++);
    }
}

QLabel* Rotulo(const QString& nome, const QString& texto, QWidget* pai)
{
    auto* l = new QLabel(texto, pai);
    l->setObjectName(nome);
    return l;
}

} // namespace

// --- creation --------------------------------------------------------------------------------

TFrmPDV::TFrmPDV(QWidget* parent) : TFrmBaseHeranca(parent)
{
    setWindowTitle(QStringLiteral("PDV"));
    auto query = [this](const char* nome) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(P(nome));
        return q;
    };
    QryVenda = query("QryVenda");
    QryVendaItem = query("QryVendaItem");
    QryMovimento = query("QryMovimento");
    QryPesqProd = query("QryPesqProd");
    QryFBProduto = query("QryFBProduto");
    QryPedidoVenda = query("QryPedidoVenda");
    QryPedidoVendaItens = query("QryPedidoVendaItens");
    QryTerminalPDV = query("QryTerminalPDV");

    // The operator's own open sale: with two operators on one terminal, another one's sale is
    // never shown, sold into or concluded here (its money is its register's).
    // The terminal's index finds its open sale; the company's index (company, date) would add a
    // bitmap of every sale the company ever made to each reading, read again at every step of a
    // conclusion ("+0" keeps the engine off it).
    // Only the columns the screen and its document read (the totals an item refreshes among them): the
    // row is read again at every step of a conclusion, and the engine's cost of a fetch grows with the
    // row's width. A column read and not listed fails loudly (FieldByName, RefreshRecord).
    QryVenda->SetSQL(QStringLiteral(
        "SELECT CODIGO, NUMERO_NOTAFISCAL, SERIE, CFOP, NFE_CHAVEACESSO, ID_CLIENTE, CLIENTE_CPFCNPJ, ID_VENDEDOR, "
        "QTDE_PRODUTOS, QTDITENSCANCELADOS, QTDITENSBALANCA, VALOR_PRODUTOS, VLR_DESCONTO, ALIQ_DESCONTO, VALORACRESCIMO, "
        "TOTAL_NF, VLR_CUSTO_PRODUTO, VLR_PIS, VLR_COFINS, ICMS_VALOR, VALORRECEBIDO, VALORDINHEIRO, VLR_PIX, TROCO "
        "FROM VENDAS WHERE NOME_TERMINAL=:NOME_TERMINAL AND STATUS='ABERTO' AND EMPRESA+0=:EMPRESA AND "
        "ID_USUARIO=:ID_USUARIO"));
    QryVenda->UpdateTableName = QStringLiteral("VENDAS");
    QryVenda->BeforeOpen = [this](TCrvQuery& q) {
        q.ParamByName(P("NOME_TERMINAL")).SetAsString(TerminalNome());
        q.ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
        q.ParamByName(P("ID_USUARIO")).SetAsInteger(Usuario->ID());
    };
    QryVendaItem->SetSQL(QStringLiteral("SELECT * FROM VENDAS_ITENS WHERE CODIGO=:ID ORDER BY ITEM, STATUS"));
    QryMovimento->SetSQL(QStringLiteral(
        "SELECT COALESCE(ID, 1) AS ID, STATUS, DATA_ABRE_CAIXA, ID_USUARIO, 'CAIXA Nº ' || CAST(ID AS VARCHAR(3)) || "
        "' | Status: ' || STATUS AS DADOS FROM VIEW_CAIXA WHERE EMPRESA=:EMPRESA AND STATUS='ABERTO' AND "
        "ID_USUARIO=:ID AND NOME_TERMINAL = :NOME_TERMINAL"));
    QryFBProduto->SetSQL(QStringLiteral("SELECT *  FROM CAD_PRODUTOS WHERE REFERENCIA=:CBARRA AND EMPRESA=:EMPRESA"));
    m_qryProduto = query("QryProdutoLido");
    m_qryProduto->SetSQL(QStringLiteral(
        "SELECT FIRST 1 P.*, CASE WHEN EXISTS (SELECT 1 FROM CAD_NCM NCM WHERE NCM.CODIGO = P.ID_NCM) THEN 0 ELSE 1 END "
        "AS SEM_NCM FROM (SELECT PRO.*, 0 AS ORDEM FROM CAD_PRODUTOS PRO WHERE PRO.EMPRESA=:EMP AND PRO.REFERENCIA=:TEXTO "
        "UNION ALL SELECT PRO.*, 1 FROM CAD_PRODUTOS_CODBARRAS CB JOIN CAD_PRODUTOS PRO ON PRO.CODIGO = CB.ID_PRODUTO "
        "WHERE CB.COD_BARRAS=:TEXTO AND PRO.EMPRESA=:EMP UNION ALL SELECT PRO.*, 2 FROM CAD_PRODUTOS PRO WHERE "
        "PRO.EMPRESA=:EMP AND PRO.CODIGO=:CODIGO) P ORDER BY P.ORDEM"));
    QryPedidoVenda->SetSQL(QStringLiteral("SELECT * FROM VIEW_PEDIDOSVENDAS WHERE CODIGO=:CODIGO AND STATUS IN ('NAO','N')"));
    QryPedidoVendaItens->SetSQL(QStringLiteral(
        "SELECT REFERENCIA, DESCRICAO, VALOR_UNIT, QUANTIDADE, DESCONTO FROM VIEW_PEDIDOSITENS WHERE CODIGO=:CODIGO"));
    QryTerminalPDV->SetSQL(QStringLiteral("SELECT * FROM CONFIG_TERMINAIS WHERE NOME=:NOME"));
    // what is read at every item, outside its unit, costs the server no transaction of its own
    for (TCrvQuery* q : {QryVenda, QryVendaItem, QryPesqProd, m_qryProduto})
        q->SetTransacaoDeLeitura(true);
    // the sale's row is read again at the steps of every conclusion, each sale's first reading
    // outside the scope whose statements the connection keeps: the dataset keeps its own
    QryVenda->SetManterPreparados(kPreparadosOciososMs);

    PedidoProcurar = new TIDBEditDialog(this);
    PedidoProcurar->setObjectName(QStringLiteral("PedidoProcurar"));
    PedidoProcurar->hide();
    PedidoProcurar->SetConnection(ConexaoPrincipal());
    PedidoProcurar->SetConnectionDialog(ConexaoPrincipal());
    PedidoProcurar->DialogCaption = QStringLiteral("Pesquisa");
    PedidoProcurar->DialogWidth = 965;
    // the current company's orders only (the number is ours, not typed)
    PedidoProcurar->SearchQuery = QStringList{
        QStringLiteral("SELECT * FROM VIEW_PEDIDOSVENDAS WHERE EMPRESA = %1 AND SITUACAO = 'ABERTO' AND ").arg(Sistema->Empresa())
        + QStringLiteral("%WHERE% ORDER BY DATA DESC")};
    {
        using F = TFieldType;
        auto& c = PedidoProcurar->SearchDialogFieldList;
        c.Add(P("CODIGO"), P("CODIGO"), QStringLiteral("PEDIDO:"), 8, QString(), 0, F::ftInteger, true, scEqual, scUpper);
        c.Add(P("CLIENTE_NOME"), P("CLIENTE_NOME"), QStringLiteral("CLIENTE:"), 40, QString(), 0, F::ftString, true, scContains,
              scUpper);
        c.Add(P("DATA"), P("DATA"), QStringLiteral("DATA:"), 10, QString(), 0, F::ftDate, true, scEqual, scUpper);
        c.Add(P("DATA_ENTREGA"), P("DATA_ENTREGA"), QStringLiteral("DATA ENTREGA:"), 10, QString(), 0, F::ftDate, true, scEqual,
              scUpper);
        c.Add(P("QTDE_TOTAL"), P("QTDE_TOTAL"), QStringLiteral("QTDE TOTAL:"), 10, QStringLiteral("###,##0.####"), 0, F::ftFloat,
              false, scEqual, scUpper);
        c.Add(P("VLR_TOTAL"), P("VLR_TOTAL"), QStringLiteral("VALOR TOTAL:"), 12, QStringLiteral("###,##0.00"), 0, F::ftFloat,
              false, scEqual, scUpper);
        c.Add(P("STATUS"), P("STATUS"), QStringLiteral("FATURADO:"), 5, QString(), 0, F::ftString, false, scEqual, scUpper);
    }

    // the grids show these columns only
    QryVendaItem->AfterOpen = [](TCrvQuery& q) {
        MostrarColunas(q, {{"ITEM", "ITEM"}, {"CODIGOBARRA", "CÓDIGO"}, {"DESCRICAO", "DESCRIÇÃO"}, {"QUANTIDADE", "QTD"},
                           {"UND", "UND"}, {"VLR_UNIT", "VL. UNIT"}, {"VLR_TOTAL", "VL. TOTAL"}});
        q.FieldByName(P("VLR_UNIT")).SetDisplayFormat(QStringLiteral("#,##0.00"));
        q.FieldByName(P("VLR_TOTAL")).SetDisplayFormat(QStringLiteral("#,##0.00"));
    };
    QryPesqProd->AfterOpen = [](TCrvQuery& q) {
        MostrarColunas(q, {{"REFERENCIA", "Referencia"}, {"DESCRICAO", "DESCRIÇÃO"}, {"ESTOQUESALDO", "Estoque"},
                           {"PRC_VENDA", "Preço de Venda"}});
        q.FieldByName(P("PRC_VENDA")).SetDisplayFormat(QStringLiteral("#,##0.00"));
    };

    CrvBAL1 = new TCrvBAL(this);
    MontarTela();
}

TFrmPDV::~TFrmPDV()
{
    if (AoEncerrarVenda)
        AoEncerrarVenda(*this);
}

void TFrmPDV::MontarTela()
{
    auto* corpo = new QWidget(this);
    LayoutPrincipal->addWidget(corpo, 1);
    auto* h = new QHBoxLayout(corpo);

    // side menu with its three group panels
    PnlMenuLateral = new QFrame(corpo);
    PnlMenuLateral->setObjectName(QStringLiteral("PnlMenuLateral"));
    auto* menu = new QVBoxLayout(PnlMenuLateral);
    h->addWidget(PnlMenuLateral);
    auto botao = [this](QLayout* l, const QString& nome, const QString& texto, const std::function<void()>& f) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(nome);
        b->setFocusPolicy(Qt::NoFocus);
        l->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, f] { Acao(f); });
        return b;
    };
    botao(menu, P("btnNovaVenda"), QStringLiteral("F3 - Nova Venda"), [this] { NovaVenda(); });
    botao(menu, P("btnVendedor"), QStringLiteral("F2 - Vendedor"), [this] { SelecionarVendedor(); });
    botao(menu, P("btnBuscaAvancada"), QStringLiteral("F8 - Busca Avançada"), [this] { PesquisaAvancada(); });
    botao(menu, P("btnImportar"), QStringLiteral("F12 - Importar"), [this] { ImportarPedido(); });
    botao(menu, P("btnCancelarVenda"), QStringLiteral("F6 - Cancelar Venda"), [this] { CancelarVenda(); });
    botao(menu, P("btnConcluirVenda"), QStringLiteral("F5 - Concluir Venda"), [this] { ConcluirVenda(); });

    auto painel = [this, menu](const char* nome) {
        auto* p = new QFrame(this);
        p->setObjectName(P(nome));
        new QVBoxLayout(p);
        p->setVisible(false);
        return p;
    };
    PnlCaixa = painel("PnlCaixa");
    PnlClientes = painel("PnlClientes");
    PnlProdutos = painel("PnlProdutos");
    botao(menu, P("btnCaixa"), QStringLiteral("Caixa"), [this] { MostrarSubPainel(PnlCaixa); });
    menu->addWidget(PnlCaixa);
    botao(menu, P("btnClientes"), QStringLiteral("Clientes"), [this] { MostrarSubPainel(PnlClientes); });
    menu->addWidget(PnlClientes);
    botao(menu, P("btnProdutos"), QStringLiteral("Produtos"), [this] { MostrarSubPainel(PnlProdutos); });
    menu->addWidget(PnlProdutos);
    botao(menu, P("btnSair"), QStringLiteral("Sair"), [this] { SairPDV(); });
    menu->addStretch();

    // every action of a sub-panel hides it first
    auto sub = [this, botao](QFrame* p, const char* nome, const QString& texto, const std::function<void()>& f) {
        return botao(p->layout(), P(nome), texto, [p, f] { p->setVisible(false); f(); });
    };
    sub(PnlCaixa, "btnAbreCaixa", QStringLiteral("Abrir | Fechar | Shift+A"), [this] { btnAbreCaixaClick(); });
    sub(PnlCaixa, "btnResumoCaixa", QStringLiteral("Resumo Caixa | F7"), [this] { ImprimirResumoCaixa(); });
    sub(PnlCaixa, "btnSangria", QStringLiteral("Sangria"), [this] { AbrirRetirada(); });
    sub(PnlCaixa, "btnSuprimento", QStringLiteral("Suprimento | F10"), [this] { AbrirReforco(); });
    btnAbrirGaveta = sub(PnlCaixa, "btnAbrirGaveta", QStringLiteral("Abrir Gaveta | Shift+G"), [this] {
        if (btnAbrirGaveta->isVisible() || !PnlCaixa->isVisible())
            AbrirGavetaPedida();
    });
    sub(PnlCaixa, "btnReimprimir", QStringLiteral("Reimprimir NFCe | Shift+I"),
        [this] { AbrirTela(QStringLiteral("TFrmManutencaoNFCePDV")); });
    sub(PnlClientes, "btnInformarCPF", QStringLiteral("Informar CPF | F9"), [this] { InformarCPF(); });
    sub(PnlClientes, "btnCadClientes", QStringLiteral("Cad. Clientes | Shift+C"), [this] { AbrirTela(QStringLiteral("TFrmClientes")); });
    sub(PnlClientes, "btnReceberConta", QStringLiteral("Receber Conta | Shift+R"),
        [this] { AbrirTela(QStringLiteral("TFrmContaReceber")); });
    sub(PnlProdutos, "btnDeletaItem", QStringLiteral("Deleta Item | F4"), [this] { CancelarItem(); });
    sub(PnlProdutos, "btnDeletaLeitor", QStringLiteral("Deleta P/ Leitor | F11"), [this] { RemoverPorCodigoBarras(); });
    sub(PnlProdutos, "btnDescItem", QStringLiteral("Desc. Item | Shift+D"), [this] { DescontoItem(); });
    sub(PnlProdutos, "btnBuscaPreco", QStringLiteral("Busca Preço | Shift+L"), [this] {
        TFrmBuscaPreco d(this);
        d.exec();
    });

    // centre: top labels, product field, lists, totals
    auto* centro = new QVBoxLayout();
    h->addLayout(centro, 1);
    auto* topo = new QHBoxLayout();
    lblEmpresa = Rotulo(P("lblEmpresa"), QString(), this);
    lblDocumento = Rotulo(P("lblDocumento"), QStringLiteral("VENDA"), this);
    topo->addWidget(lblEmpresa, 1);
    topo->addWidget(lblDocumento);
    auto* minimizar = new QPushButton(QStringLiteral("_"), this);
    minimizar->setObjectName(QStringLiteral("btnMinimizar"));
    minimizar->setFocusPolicy(Qt::NoFocus);
    connect(minimizar, &QPushButton::clicked, this, [this] { window()->showMinimized(); });
    auto* fechar = new QPushButton(QStringLiteral("X"), this);
    fechar->setObjectName(QStringLiteral("btnFechar"));
    fechar->setToolTip(QStringLiteral("Encerrar o sistema"));
    fechar->setFocusPolicy(Qt::NoFocus);
    connect(fechar, &QPushButton::clicked, this, [this] { Acao([this] { SairPDV(); }); });
    topo->addWidget(minimizar);
    topo->addWidget(fechar);
    centro->addLayout(topo);

    centro->addWidget(new QLabel(QStringLiteral(" Código | Código de Barras | Descrição | Referência "), this));
    EdtProdutoP = new QLineEdit(this);
    EdtProdutoP->setObjectName(QStringLiteral("EdtProdutoP"));
    EdtProdutoP->setMaxLength(40);
    centro->addWidget(EdtProdutoP);
    EditQtde = new QLineEdit(QStringLiteral("1"), this);
    EditQtde->setObjectName(QStringLiteral("EditQtde"));
    EditQtde->setVisible(false);
    EditValorVenda = new QLineEdit(this);
    EditValorVenda->setObjectName(QStringLiteral("EditValorVenda"));
    EditValorVenda->setVisible(false);

    DBGridBuscaP = new QTableView(this);
    DBGridBuscaP->setObjectName(QStringLiteral("DBGridBuscaP"));
    DBGridBuscaP->setModel(QryPesqProd);
    DBGridBuscaP->setVisible(false);
    JvDBGrid1 = new QTableView(this);
    JvDBGrid1->setObjectName(QStringLiteral("JvDBGrid1"));
    JvDBGrid1->setModel(QryVendaItem);
    for (QTableView* g : {DBGridBuscaP, JvDBGrid1}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setFocusPolicy(Qt::NoFocus);
        AplicarPintarGrade(g);
    }
    LigarGradeDataSet(DBGridBuscaP, QryPesqProd);
    LigarGradeDataSet(JvDBGrid1, QryVendaItem);
    {
        // the sale's lines, the current one selected, readable from the counter
        QFont f = JvDBGrid1->font();
        f.setPixelSize(16);
        JvDBGrid1->setFont(f);
        JvDBGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 10);
    }
    centro->addWidget(DBGridBuscaP, 1);
    centro->addWidget(JvDBGrid1, 2);

    auto* totais = new QGridLayout();
    totais->addWidget(new QLabel(QStringLiteral("Preço"), this), 0, 0);
    totais->addWidget(new QLabel(QStringLiteral("Qtd"), this), 0, 1);
    totais->addWidget(new QLabel(QStringLiteral("Total do Item"), this), 0, 2);
    totais->addWidget(new QLabel(QStringLiteral("Total "), this), 0, 3);
    lblPrecoUnit = Rotulo(P("lblPrecoUnit"), QStringLiteral("0,00"), this);
    lblQtde = Rotulo(P("lblQtde"), QStringLiteral("0"), this);
    lblTotalItem = Rotulo(P("lblTotalItem"), QStringLiteral("0,00"), this);
    lblValorTotal = Rotulo(P("lblValorTotal"), QStringLiteral("0,00"), this);
    // read at arm's length: the current item's figures large, the sale's total larger
    auto destaque = [](QLabel* l, int pixels) {
        QFont f = l->font();
        f.setPixelSize(pixels);
        f.setBold(true);
        l->setFont(f);
    };
    for (QLabel* l : {lblPrecoUnit, lblQtde, lblTotalItem})
        destaque(l, 28);
    destaque(lblValorTotal, 44);
    totais->addWidget(lblPrecoUnit, 1, 0);
    totais->addWidget(lblQtde, 1, 1);
    totais->addWidget(lblTotalItem, 1, 2);
    totais->addWidget(lblValorTotal, 1, 3);
    centro->addLayout(totais);

    auto* status = new QHBoxLayout();
    status->setContentsMargins(8, 2, 8, 2);
    status->setSpacing(24);
    lbDataHora = Rotulo(P("lbDataHora"), QString(), this);
    lbCaixa = Rotulo(P("lbCaixa"), QString(), this);
    lbUsuario = Rotulo(P("lbUsuario"), QString(), this);
    lbVendedor = Rotulo(P("lbVendedor"), QString(), this);
    lbStatus = Rotulo(P("lbStatus"), QString(), this);
    for (QLabel* l : {lbDataHora, lbCaixa, lbUsuario, lbVendedor})
        status->addWidget(l);
    // a long notice wraps inside the line instead of widening the screen past the monitor
    lbStatus->setWordWrap(true);
    lbStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(lbStatus, 1);
    lbOffline = Rotulo(P("lbOffline"), QString(), this);
    lbOffline->setWordWrap(true);
    lbOffline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(lbOffline, 1);
    LayoutPrincipal->addLayout(status);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        lbDataHora->setText(QStringLiteral("Data/Hora: ") + DataHoraCurta(QDateTime::currentDateTime()));
    });
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, [this] {
        Timer2->stop();
        Acao([this] { AvisarVencimentoCertificado(QDate::currentDate()); });
    });
    TimerEnvioSefaz = TimerEnvioPendentes(
        this,
        // a cashier at work is not interrupted: the turn comes once the screen has been still
        [this] { return m_acoesEmCurso == 0 && (!m_semAcao.isValid() || m_semAcao.elapsed() >= TimerEnvioSefaz->interval() / 2); },
        [this] { EnviarPendentesSozinho(); });
    TimerEnvioSefaz->stop(); // started once the screen is prepared
    TimerPesquisa = new QTimer(this);
    TimerPesquisa->setSingleShot(true);
    TimerPesquisa->setInterval(100);
    connect(TimerPesquisa, &QTimer::timeout, this, [this] { Acao([this] { PesquisarProdutos(); }); });
    connect(EdtProdutoP, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) { // the field keeps upper case
            const int pos = EdtProdutoP->cursorPosition();
            EdtProdutoP->setText(t.toUpper());
            EdtProdutoP->setCursorPosition(pos);
        }
    });
    connect(EdtProdutoP, &QLineEdit::textChanged, this, [this](const QString& t) { Acao([&] { AoMudarTextoProduto(t); }); });
}

void TFrmPDV::MostrarSubPainel(QFrame* painel)
{
    const bool mostrar = !painel->isVisible();
    for (QFrame* p : {PnlCaixa, PnlClientes, PnlProdutos})
        p->setVisible(false);
    painel->setVisible(mostrar);
}

void TFrmPDV::Acao(const std::function<void()>& f)
{
    struct EmAcao
    {
        TFrmPDV* t;
        explicit EmAcao(TFrmPDV* f) : t(f) { ++t->m_acoesEmCurso; }
        ~EmAcao()
        {
            --t->m_acoesEmCurso;
            t->m_semAcao.start();
        }
    } emAcao(this);
    try {
        f();
    } catch (const EAbortSilencioso&) {
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
    RetomarTeclado();
}

void TFrmPDV::RetomarTeclado()
{
    // a dialog the action showed may leave no window with the keyboard: the screen takes it back
    // (never over a dialog still open), on the product field while a sale takes items
    QWidget* modal = QApplication::activeModalWidget();
    if (!isVisible() || (modal && modal != window()))
        return;
    if (QApplication::activeWindow() != window())
        activateWindow();
    if (EdtProdutoP->isEnabled() && focusWidget() != EdtProdutoP)
        EdtProdutoP->setFocus(Qt::ActiveWindowFocusReason);
}

void TFrmPDV::FormCreate()
{
    if (QScreen* tela = QApplication::primaryScreen())
        setGeometry(tela->geometry());
    lblEmpresa->setText(Parametros->Empresa.NomeFantasia);
    PrepararPesquisaProduto();
    HabilitarEntrada(false);
    FContigencia = false;
    FVendaIniciada = false;
    FPagamentoIniciado = false;
    for (TCrvQuery* q : {QryVenda, QryVendaItem, QryMovimento, QryPesqProd})
        q->Close();
}

void TFrmPDV::FormShow()
{
    TFrmBaseHeranca::FormShow();
    CriarPastas();
    CheckTblMovimento();
    GetInformacoes();
    PrepararFiscal();
    if (AoPrepararFiscal)
        AoPrepararFiscal(*this);
    ResolverPendentesNaSefaz(false);
    Timer2->start();
    TimerEnvioSefaz->start();
}

void TFrmPDV::CriarPastas()
{
    CriarPastasNFCe();
}

// --- terminal, register and user --------------------------------------------------------------

QString TFrmPDV::TerminalNome() const
{
    return BaseDados ? BaseDados->NomeTerminal : QString();
}

void TFrmPDV::AbrirTerminal()
{
    QryTerminalPDV->Close();
    QryTerminalPDV->ParamByName(P("NOME")).SetAsString(TerminalNome());
    QryTerminalPDV->Open();
}

QString TFrmPDV::CampoTerminal(const char* nome) const
{
    // read at each use: the office may have changed this terminal's row meanwhile
    return ConfiguracaoTerminal(nome);
}

int TFrmPDV::CampoTerminalInt(const char* nome) const
{
    return CampoTerminal(nome).toInt();
}

bool TFrmPDV::TerminalFiscal() const
{
    return CampoTerminal("PDVTIPOFISCAL") == u"FISCAL";
}

void TFrmPDV::AtualizarTipoFiscal()
{
    const bool antes = FTipoVendaFiscal;
    FTipoVendaFiscal = TerminalFiscal();
    if (antes != FTipoVendaFiscal && !FNaturezaFiscal.isEmpty())
        MostrarDocumento();
}

void TFrmPDV::GetInformacoes()
{
    ConfigurarBalanca();
    AbrirTerminal();
    AtualizarTipoFiscal();
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT SATNFCE FROM CONFIG_EMPRESAS WHERE EMPRESA=:EMPRESA"));
    q->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->Open();
    FNaturezaFiscal = q->IsEmpty() ? QString() : q->FieldByName(P("SATNFCE")).AsString().trimmed();
    if (FNaturezaFiscal.isEmpty())
        FNaturezaFiscal = QStringLiteral("NFCE");
    MostrarDocumento();
}

void TFrmPDV::MostrarDocumento()
{
    QString rotulo = QStringLiteral("VENDA");
    if (FTipoVendaFiscal && FNaturezaFiscal == u"NFCE")
        rotulo = QStringLiteral("NFC-e");
    else if (!FTipoVendaFiscal)
        rotulo = QStringLiteral("PDV");
    if (rotulo != u"VENDA")
        lbUsuario->setText(QStringLiteral("Usuário: ") + Usuario->Nome());
    MostrarCaixa();
    lblDocumento->setText(rotulo);
    setWindowTitle(rotulo);
    DefinirTituloAplicacao(rotulo);
}

void TFrmPDV::MostrarCaixa()
{
    // only the "NFC-e" and "PDV" terminals show it, and only once the terminal is known
    if (FNaturezaFiscal.isEmpty() || (FTipoVendaFiscal && FNaturezaFiscal != u"NFCE"))
        return;
    lbCaixa->setText(QStringLiteral("Caixa: ") +
                     (QryMovimento->Active() && !QryMovimento->IsEmpty() ? QryMovimento->FieldByName(P("DADOS")).AsString()
                                                                         : QString()));
}

void TFrmPDV::CheckTblMovimento()
{
    QryMovimento->Close();
    QryMovimento->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryMovimento->ParamByName(P("ID")).SetAsInteger(Usuario->ID());
    QryMovimento->ParamByName(P("NOME_TERMINAL")).SetAsString(TerminalNome());
    QryMovimento->Open();
    MostrarCaixa(); // opened or closed from this screen, the status bar follows
}

void TFrmPDV::CheckCaixaFechado()
{
    CheckTblMovimento();
    if (QryMovimento->IsEmpty() || QryMovimento->FieldByName(P("STATUS")).AsString() != u"ABERTO") {
        // the operator's register open on another terminal is said, with what to do here
        TQueryPtr q = AbrirQuery(P("SELECT FIRST 1 ID, NOME_TERMINAL FROM CAIXA WHERE STATUS='ABERTO' AND ID_USUARIO=:U AND "
                                   "EMPRESA=:E ORDER BY ID DESC"),
                                 {{P("U"), Usuario->ID()}, {P("E"), Sistema->Empresa()}});
        const QString onde = q->IsEmpty() ? QString()
                                          : QStringLiteral("\rO seu caixa Nº %1 está aberto no terminal %2: venda por lá, "
                                                           "ou abra um caixa neste terminal (Caixa > \"Abrir | Fechar\").")
                                                .arg(q->Fields(0).AsInteger())
                                                .arg(q->Fields(1).AsString().trimmed());
        MsgInforma(QStringLiteral("Caixa está fechado: Abra o Caixa") + onde, QStringLiteral("Status do Caixa"));
        FSituacaoCaixa = QStringLiteral("FECHADO");
        Abortar();
    }
}

void TFrmPDV::CheckOperador()
{
    if (Usuario->ID() == 0) {
        MsgInforma(QStringLiteral("Caixa sem operador(a)... Informe operador(a) de caixa."), QStringLiteral("Status do Caixa"));
        Abortar();
    }
}

void TFrmPDV::CheckCaixaAberto()
{
    if (!QryMovimento->IsEmpty() && QryMovimento->FieldByName(P("STATUS")).AsString() == u"ABERTO") {
        MsgInforma(QStringLiteral("Ultimo movimento: ") +
                       DataHoraCurta(QryMovimento->FieldByName(P("DATA_ABRE_CAIXA")).AsDateTime()) +
                       QStringLiteral("\r\nStatus: ") + QryMovimento->FieldByName(P("STATUS")).AsString() +
                       QStringLiteral("\r\nCaixa já está Aberto."),
                   QStringLiteral("Caixa"));
        FSituacaoCaixa = QStringLiteral("ABERTO");
        Abortar();
    }
    FSituacaoCaixa = QStringLiteral("FECHADO");
}

bool TFrmPDV::VerificarCertificado()
{
    if (FTipoVendaFiscal && FNaturezaFiscal == u"NFCE" && Parametros->NFE.CertArquivo.trimmed().isEmpty() &&
        !Parametros->NFE.CertSerie.trimmed().isEmpty()) {
        MsgInforma(kCertificadoSomenteSerie, QStringLiteral("Certificado Digital"));
        return false;
    }
    if (FTipoVendaFiscal && FNaturezaFiscal == u"NFCE" && Parametros->NFE.CertArquivo.trimmed().isEmpty() &&
        Parametros->NFE.CertSerie.trimmed().isEmpty()) {
        MsgInforma(QStringLiteral("Não há Certificado Digital configurado no Caravo (retaguarda).\rNão será possivel "
                                  "concluir a NFC-e. "),
                   QStringLiteral("Certificado Digital"));
        return false;
    }
    return true;
}

void TFrmPDV::AvisarVencimentoCertificado(const QDate& hoje)
{
    const QString arquivo = Parametros->NFE.CertArquivo.trimmed();
    if (!FTipoVendaFiscal || arquivo.isEmpty())
        return;
    const QString caminho = CaminhoCaravo(arquivo);
    if (!QFile::exists(caminho))
        return;
    const auto ler = ValidadeCertificado ? ValidadeCertificado : ValidadePFX;
    const QDate validade = ler(caminho, Parametros->NFE.CertSenha);
    if (!validade.isValid() || validade > hoje.addDays(30))
        return;
    const qint64 dias = hoje.daysTo(validade);
    MsgInforma(QStringLiteral("O certificado digital vencerá em: ") + QString::number(dias).rightJustified(2, u'0') +
                   QStringLiteral(" dias.") + QStringLiteral("\r") +
                   QStringLiteral("Pro Favor, programe-se para atualizálo até a tada de ") +
                   validade.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("\r") +
                   QStringLiteral("para não prejudicar o processo de emissão de notas fiscais."),
               QStringLiteral("Vncimento do certificado digital"));
}

void TFrmPDV::HabilitarEntrada(bool habilitar)
{
    EdtProdutoP->setEnabled(habilitar);
    QPalette p = EdtProdutoP->palette();
    p.setColor(QPalette::Base, habilitar ? palette().color(QPalette::Base) : QColor(128, 128, 128));
    EdtProdutoP->setPalette(p);
    if (habilitar)
        EdtProdutoP->setFocus();
}

// --- sale rows --------------------------------------------------------------------------------

int TFrmPDV::CodigoVenda() const
{
    if (!QryVenda->Active() || QryVenda->IsEmpty())
        return -1;
    return QryVenda->FieldByName(P("CODIGO")).AsInteger();
}

void TFrmPDV::ReabrirTabela()
{
    const int codigo = CodigoVenda();
    QryVenda->Close();
    QryVenda->Open();
    if (codigo > 0)
        QryVenda->Locate(P("CODIGO"), {codigo});
    QryVendaItem->Close();
    QryVendaItem->ParamByName(P("ID")).SetAsInteger(codigo);
    QryVendaItem->Open();
}

void TFrmPDV::RelerVenda()
{
    const int codigo = CodigoVenda();
    if (codigo <= 0) {
        ReabrirTabela();
        return;
    }
    // the lines stay as they were read: a conclusion reads its row again at each step of its
    // document, and every statement prepared and freed costs the engine more than reading it
    QryVenda->Close();
    QryVenda->Open();
    QryVenda->Locate(P("CODIGO"), {codigo});
}

void TFrmPDV::AbrirItens()
{
    QryVendaItem->Close();
    QryVendaItem->ParamByName(P("ID")).SetAsInteger(CodigoVenda());
    QryVendaItem->Open();
    QryVendaItem->Last();
    FItemID = QryVendaItem->IsEmpty() ? 0 : QryVendaItem->FieldByName(P("ITEM")).AsInteger();
}

void TFrmPDV::EncerrarVenda()
{
    struct Final
    {
        TFrmPDV* f;
        ~Final()
        {
            f->FVendaIniciada = false;
            f->FPagamentoIniciado = false;
            f->FItemID = 0;
        }
    } final{this};
    delete FrmPgtoPDV;
    FrmPgtoPDV = nullptr;
    LimparCartoesPagamento();
    if (AoEncerrarVenda)
        AoEncerrarVenda(*this);
    QryVenda->Close();
    QryVendaItem->Close();
    HabilitarEntrada(false);
    AtualizarTotais();
    mCliente.Limpar();
    lbStatus->clear();
    lbVendedor->clear();
}

bool TFrmPDV::ExisteVendaAberta(int& codigo)
{
    TQueryPtr q = CriarQuery();
    // the session's company only: another company's open sale is that company's to take up (found
    // by the terminal's open sales, never through the company's index of every sale it made)
    q->SetSQL(QStringLiteral("SELECT CODIGO, NUMERO_NOTAFISCAL FROM VENDAS WHERE STATUS=:STATUS AND  ID_USUARIO=:USUARIO AND  "
                             "NOME_TERMINAL=:TERMINAL AND EMPRESA + 0 = :EMPRESA"));
    q->ParamByName(P("STATUS")).SetAsString(QStringLiteral("ABERTO"));
    q->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->ParamByName(P("USUARIO")).SetAsInteger(Usuario->ID());
    q->ParamByName(P("TERMINAL")).SetAsString(TerminalNome());
    q->Open();
    codigo = q->IsEmpty() ? 0 : q->FieldByName(P("CODIGO")).AsInteger();
    return !q->IsEmpty();
}

bool TFrmPDV::DescartarVenda(int codigo, int numero)
{
    Q_UNUSED(numero); // the owner reads the number from the row under its lock
    const TEstadoDocumento estado = LerEstadoDocumento(codigo);
    if (!estado.Existe)
        return true;
    ExigirVendaDaEmpresa(estado);
    if (!Alteravel(estado))
        throw EDestinoRecusado(MotivoInalteravel(estado));
    // a key SEFAZ refused was seen with the number: it never goes back to the sequence
    const bool recusada = Fiscal(estado) && Chave44(estado.Chave);
    // a number that cannot go back to the sequence is voided at SEFAZ: that is the voiding's act,
    // whose right is asked before anything changes (without it the sale stays as it is); otherwise
    // giving the open sale up is the counter's own act
    const bool direito = Fiscal(estado) && estado.Numero > 0 && (recusada || !UltimoNumeroDaSequencia(estado));
    const TAtoEmCurso ato = direito ? IniciarAto(TAto::InutilizacaoNFCe)
                                    : IniciarAtoSemDireito("CancelamentoItemVenda", Sistema->Empresa(), nullptr, codigo);
    if (!ato)
        return false;
    // stock, lines, receivables, cards, the row and the number's fate go together, run again when
    // another terminal met one of its products; SEFAZ is asked after, the number already listed
    const TDestinoNumero destino = DescartarDocumento(codigo, false, [&](TCrvConexao& c) {
        EstornarEstoqueVenda(codigo, QStringLiteral("+"));
        const QVariantHash id{{P("ID"), codigo}};
        c.ExecSQL(QStringLiteral("DELETE FROM VENDAS_ITENS WHERE CODIGO=:ID"), id);
        c.ExecSQL(QStringLiteral("DELETE FROM FIN_CTARECEBER WHERE IDVENDA=:ID"), id);
        c.ExecSQL(QStringLiteral("DELETE FROM FIN_CARTAO WHERE IDVENDA=:ID"), id);
    });
    if (destino == TDestinoNumero::Listado)
        InutilizarNumeroLivre(estado.Numero, estado.Serie,
                              recusada ? 2000 + estado.Chave.mid(2, 2).toInt() : QDate::currentDate().year(),
                              recusada ? P("NFC-E RECUSADA PELA SEFAZ E CANCELADA NO PDV")
                                       : P("NUMERO DE NFC-E DE VENDA CANCELADA NO PDV"),
                              direito);
    return true;
}

void ExigirVendaDaEmpresa(const TEstadoDocumento& estado)
{
    if (estado.Existe && estado.Empresa != Sistema->Empresa())
        throw EDestinoRecusado(QStringLiteral("A venda %1 é da empresa %2 e não é alterada na empresa %3.")
                                   .arg(estado.Codigo)
                                   .arg(estado.Empresa)
                                   .arg(Sistema->Empresa()));
}

bool TFrmPDV::UltimoNumeroDaSequencia(const TEstadoDocumento& estado)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(estado.Modelo == u"55" ? QStringLiteral("SELECT NFE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA=:E")
                                     : QStringLiteral("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA=:E"));
    q->ParamByName(P("E")).SetAsInteger(estado.Empresa);
    q->Open();
    return !q->IsEmpty() && q->Fields(0).AsInteger() == estado.Numero;
}

void TFrmPDV::InutilizarNumeroLivre(int numero, const QString& serie, int ano, const QString& justificativa, bool direito)
{
    const QString listada = QStringLiteral("A numeração %1 da NFC-e não foi inutilizada na SEFAZ e ficou listada para "
                                           "inutilização (aba \"Gravados\")")
                                .arg(numero);
    // another terminal took a number between the question and the giving up: the voiding's act
    // starts here (inside the giving up's, when it was already asked)
    const TAtoEmCurso ato = direito ? TAtoEmCurso() : IniciarAto(TAto::InutilizacaoNFCe);
    if (!direito && !ato) {
        MsgInforma(listada + QLatin1Char('.'), P("NFC-e"));
        return;
    }
    if (FContigencia || !TemInternet()) {
        MsgInforma(listada + QStringLiteral(":\rSem conexão com a internet."), P("NFC-e"));
        return;
    }
    TRespostaInutilizacao r;
    try {
        SetCertificado();
        // recorded as asked before it leaves: SEFAZ may void it although its answer is lost
        TInutilizacaoPedida pedido;
        pedido.Empresa = Sistema->Empresa();
        pedido.Modelo = P("65");
        pedido.Serie = QString::number(qMax(1, serie.toInt()));
        pedido.Ano = ano;
        pedido.Inicial = pedido.Final = numero;
        pedido.Justificativa = justificativa;
        pedido.Usuario = Usuario->Nome();
        pedido.Terminal = TerminalNome();
        r = PedirEEnviarInutilizacao(ComponenteNFCe(), Parametros->Empresa.CNPJ, pedido);
    } catch (const std::exception& e) {
        MostrarFalha(listada + QStringLiteral(":\r") + MensagemDaExcecao(e), e,
                     [](const QString& t) { MsgInforma(t, P("NFC-e")); });
        return;
    }
    // SEFAZ may have just answered: the keys and requests waiting are asked again, as after any
    // other exchange
    ResolverPendentesNaSefaz(false, true);
    if (InutilizacaoNaSefaz(r.cStat))
        return;
    if (!r.Respondeu || StatusIndisponivel(r.cStat)) {
        MsgInforma(MensagemInutilizacaoSemResposta(P("NFC-e"), numero, numero), P("NFC-e"));
        return;
    }
    MsgInforma(listada + QStringLiteral(":\rA SEFAZ recusou a inutilização: %1 - %2").arg(r.cStat).arg(r.Motivo), P("NFC-e"));
}

void TFrmPDV::CarregarCliente(int idCliente)
{
    mCliente.Limpar();
    mCliente.GetByID(idCliente);
}

void TFrmPDV::CarregarClienteDaVenda()
{
    const int cliente = QryVenda->FieldByName(P("ID_CLIENTE")).AsInteger();
    const QString documento = QryVenda->FieldByName(P("CLIENTE_CPFCNPJ")).AsString().trimmed();
    if (cliente > 0)
        CarregarCliente(cliente);
    else
        mCliente.Limpar();
    // a CPF given with F9 that the sale's client does not hold (or that no customer holds)
    if (!documento.isEmpty() && SomenteNumeros(documento) != SomenteNumeros(mCliente.Documento))
        mCliente.GetCliente(documento);
}

// --- starting, restoring, cancelling ---------------------------------------------------------

void TFrmPDV::NovaVenda()
{
    // the company's certificate and environment as they are now: another computer may have changed them
    RelerConfiguracaoFiscal();
    VerificarCertificado();
    CheckCaixaFechado();
    CheckOperador();
    if (FVendaIniciada)
        return;
    if (FPagamentoIniciado) {
        MsgInforma(QStringLiteral("Pagamento já foi iniciado.\rConclua essa venda primeiro e depois faça outra."));
        return;
    }
    // the terminal's fiscal kind as it is now: another computer may have changed it
    AtualizarTipoFiscal();
    IniciarVenda(false);
}

void TFrmPDV::IniciarVenda(bool importando)
{
    struct Final
    {
        TFrmPDV* f;
        ~Final()
        {
            f->EdtProdutoP->clear();
            f->EditValorVenda->clear();
            f->EditQtde->setText(QStringLiteral("1"));
        }
    } final{this};
    // the new sale, the restore of the pending one and the giving up of it are the counter's acts,
    // begun after the question about the pending sale; held to the sale restored, or to the new
    // one once inserted
    std::optional<TAtoEmCurso> ato;
    const auto iniciarAto = [&ato](std::optional<qint64> venda) {
        if (!ato && !ato.emplace(IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, venda)))
            Abortar();
    };
    FItemID = 0;
    int pendente = 0;
    if (ExisteVendaAberta(pendente)) {
        const TEstadoDocumento estado = LerEstadoDocumento(pendente);
        const int numero = estado.Numero;
        const bool restaurar = !importando && ExibirPergunta(QStringLiteral("PDV"), QStringLiteral("Venda Pendente"),
                                                             QStringLiteral("Há uma venda pendente... Deseja restaurar?"),
                                                             QStringLiteral("PERGUNTA"), QString());
        iniciarAto(restaurar ? std::optional<qint64>(pendente) : std::nullopt);
        if (restaurar) {
            FVendaIniciada = true;
            RestaurarVenda(pendente);
            HabilitarEntrada(true);
            CalcularVenda();
            QryVendaItem->Last();
            VerificarItemPesado();
            return;
        }
        if (!Alteravel(estado)) {
            // its NFC-e may be authorized: the sale is concluded, never thrown away
            MsgInforma(MotivoInalteravel(estado), QStringLiteral("PDV"));
            Abortar();
        }
        if (!DescartarVenda(pendente, FTipoVendaFiscal ? numero : 0))
            return;
        EncerrarVenda();
    }
    iniciarAto(std::nullopt);
    CarregarCliente(1);
    mNumeroNFCe = 0;

    // the shop's state's day and time, as its NFC-e states them, whatever zone the terminal keeps
    const QDateTime agora = DeTDateTime(DataHoraNaUF(Parametros->Empresa.UF).Valor);
    QVariantHash p;
    p[P("EMPRESA")] = Sistema->Empresa();
    p[P("PLANO")] = Parametros->PlanoContas.VendasPadrao;
    p[P("CFOP")] = Parametros->CFOP.VendaUFInterno > 0 ? QVariant(Parametros->CFOP.VendaUFInterno) : QVariant();
    p[P("EMISSAO")] = agora.date();
    p[P("HORA")] = agora.time();
    p[P("TERMINAL")] = TerminalNome();
    p[P("USUARIO")] = Usuario->ID();
    p[P("HDD")] = SerialVolume(QStringLiteral("C"));
    const int caixa = QryMovimento->Active() && !QryMovimento->IsEmpty() ? QryMovimento->FieldByName(P("ID")).AsInteger() : 0;
    QVariant tipo, modelo, serie;
    if (FTipoVendaFiscal && FNaturezaFiscal == u"NFCE") {
        tipo = QStringLiteral("NFCE");
        modelo = QStringLiteral("65");
        serie = SerieNFCe();
    } else if (!FTipoVendaFiscal) {
        tipo = modelo = serie = QStringLiteral("PDV");
    }
    p[P("TIPO")] = tipo;
    p[P("MODELO")] = modelo;
    p[P("SERIE")] = serie;
    // The NFC-e number and the row that holds it are written in one transaction by the number's
    // owner: a terminal that dies between the two leaves neither, so no number is lost unrecorded.
    const TDocumentoAberto aberto = AbrirDocumento(modelo.toString() == u"65" ? 65 : 0, [&](TCrvConexao& c, int numero) {
        mNumeroNFCe = numero;
        p[P("NUMERO")] = numero;
        // the register locked with the row: a close on another computer waits for this sale, then sees it
        p[P("CAIXA")] = TravarCaixaDoOperador(c, caixa, Usuario->ID(), Sistema->Empresa(), TerminalNome());
        if (p[P("CAIXA")].toInt() == 0)
            throw ECrvException(QStringLiteral("Caixa está fechado: Abra o Caixa"));
        if (AoNumerarVenda)
            AoNumerarVenda(numero);
        auto ins = std::make_unique<TCrvQuery>(&c);
        ins->SetSQL(QStringLiteral(
            "INSERT INTO VENDAS (NFE_SITUACAOCODIGO, ID_PLANO_CONTAS, EMPRESA, CFOP, EMISSAO, DATA_ENTRADASAIDA, HORA, "
            "NOME_TERMINAL, ID_USUARIO, HDDSERIE, OPERACAO, CUPOM, STATUS, ID_CAIXA, NUMERO_NOTAFISCAL, TIPO_NF, MODELO, SERIE) "
            "VALUES ('A', :PLANO, :EMPRESA, :CFOP, :EMISSAO, :EMISSAO, :HORA, :TERMINAL, :USUARIO, :HDD, 'SIM', 'SIM', "
            "'ABERTO', :CAIXA, :NUMERO, :TIPO, :MODELO, :SERIE) RETURNING CODIGO"));
        for (auto it = p.cbegin(); it != p.cend(); ++it)
            ins->ParamByName(it.key()).SetValue(it.value());
        ins->Open();
        const int codigo = ins->Fields(0).AsInteger();
        NomearLinhaDoAto(c, codigo);
        return codigo;
    });
    const int codigo = aberto.Codigo;
    mNumeroNFCe = aberto.Numero;
    QryVenda->Close();
    QryVenda->Open();
    QryVenda->Locate(P("CODIGO"), {codigo});
    AbrirItens();
    FVendaIniciada = true;
    HabilitarEntrada(true);
    FPagamentoIniciado = false;
    AtualizarTotais();
}

void TFrmPDV::RestaurarVenda(int codigo)
{
    // the sale the question named, not whichever open row comes first
    QryVenda->Close();
    QryVenda->Open();
    if (!QryVenda->Locate(P("CODIGO"), {codigo}))
        throw ECrvException(QStringLiteral("A venda %1 não está mais em aberto para este operador.").arg(codigo));
    TQueryPtr linha = AbrirQuery(P("SELECT ID_CAIXA, TIPO_NF FROM VENDAS WHERE CODIGO=:V"), {{P("V"), codigo}});
    LevarAoCaixaAberto(codigo, linha->Fields(0).AsInteger());
    ReabrirTabela();
    // the sale goes on as the kind it was begun as, whatever the terminal became since
    const QString tipo = linha->Fields(1).AsString().trimmed();
    if (!tipo.isEmpty() && (tipo == u"PDV") == FTipoVendaFiscal) {
        FTipoVendaFiscal = tipo != u"PDV";
        MostrarDocumento();
    }
    FPagamentoIniciado = QryVenda->FieldByName(P("VALORRECEBIDO")).AsCurrency() > Currency();
    AbrirItens();
    CarregarClienteDaVenda();
    QryVendaItem->Last();
    if (VendaAssinada()) {
        FPagamentoIniciado = true;
        return;
    }
    LimparPagamentos();
}

int TFrmPDV::LevarAoCaixaAberto(int codigo, int caixaDaVenda)
{
    // the register the sale was begun in may be closed by now: it goes into the operator's open one,
    // locked with the row, so that one's closing sees it from then on
    const int caixa = QryMovimento->Active() && !QryMovimento->IsEmpty() ? QryMovimento->FieldByName(P("ID")).AsInteger() : 0;
    if (caixa <= 0 || caixaDaVenda == caixa)
        return caixa;
    int aberto = 0;
    TransicaoDocumento(codigo, [&](const TEstadoDocumento&, TCrvConexao& c) {
        aberto = TravarCaixaDoOperador(c, caixa, Usuario->ID(), Sistema->Empresa(), TerminalNome());
        if (aberto > 0)
            c.ExecSQL(P("UPDATE VENDAS SET ID_CAIXA=:C WHERE CODIGO=:V AND STATUS='ABERTO'"), {{P("C"), aberto}, {P("V"), codigo}});
    });
    return aberto;
}

void TFrmPDV::LimparPagamentos()
{
    const int codigo = CodigoVenda();
    if (codigo > 0) {
        LimparPagamentosVenda(codigo); // receivables, cards and payment columns together
        ReabrirTabela();
    }
    LimparCartoesPagamento();
    FPagamentoIniciado = false;
}

bool TFrmPDV::RecusarVendaAssinada()
{
    if (!QryVenda->Active() || QryVenda->IsEmpty())
        return false;
    const TEstadoDocumento estado = LerEstadoDocumento(CodigoVenda());
    if (!estado.Existe || Alteravel(estado))
        return false;
    MsgInforma(MotivoInalteravel(estado), QStringLiteral("PDV"));
    return true;
}

void TFrmPDV::CancelarVenda()
{
    if (!FVendaIniciada || CodigoVenda() < 1)
        return;
    if (RecusarVendaAssinada())
        return;
    if (!ExibirPergunta(QStringLiteral("PDV"), QStringLiteral("Cancelar Venda"), QStringLiteral("Deseja cancelar venda atual?"),
                        QStringLiteral("PERGUNTA"), QString()))
        return;
    const int codigo = CodigoVenda();
    const int numero = QryVenda->FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger();
    if (!DescartarVenda(codigo, FTipoVendaFiscal ? numero : 0))
        return;
    EncerrarVenda();
}

void TFrmPDV::ConcluirVenda()
{
    if (!FVendaIniciada || CodigoVenda() < 1)
        return;
    // only into an open register of the operator's, asked before anything is sent
    CheckCaixaFechado();
    // and into it before anything is sent or paid: a sale whose document may be at SEFAZ holds the
    // register it will be concluded into open
    {
        const int codigo = CodigoVenda();
        const int caixaDaVenda = AbrirQuery(P("SELECT ID_CAIXA FROM VENDAS WHERE CODIGO=:V"), {{P("V"), codigo}})->Fields(0).AsInteger();
        if (caixaDaVenda != QryMovimento->FieldByName(P("ID")).AsInteger()) {
            const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, codigo);
            if (!ato)
                return;
            if (LevarAoCaixaAberto(codigo, caixaDaVenda) == 0) {
                MsgInforma(QStringLiteral("Caixa está fechado: Abra o Caixa"), QStringLiteral("Status do Caixa"));
                return;
            }
        }
    }
    // the PIX account the payment offers, as it is now
    RelerConfiguracaoFiscal();
    ReabrirTabela();
    if (QryVenda->FieldByName(P("TOTAL_NF")).AsCurrency() <= Currency()) {
        MsgInforma(QStringLiteral("Não há valor a receber."));
        return;
    }
    if (!VerificarItemPesado())
        return;
    // a line owing substitution without its margin or rate has no document: refused before payment
    if (FTipoVendaFiscal && FNaturezaFiscal == u"NFCE" && !VendaAssinada()) {
        const QString falta = FaltaParaNFCe(CodigoVenda());
        if (!falta.isEmpty()) {
            MsgInforma(falta, QStringLiteral("NFC-e não emitida"));
            return;
        }
        // the total asked for is the document's: its substitution from the products as they are now
        {
            const int codigo = CodigoVenda();
            const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, codigo);
            if (!ato)
                return;
            AlterarDocumento(codigo, [codigo](TCrvConexao&) { GravarTotaisVenda(codigo, true); });
        }
        ReabrirTabela();
    }
    // the payment screen is where the person answers: no act runs while it is open; each of its
    // writes, the payments written once it is confirmed, and the conclusion are acts of their own
    if (!VendaAssinada() && !ReceberPagamentoVenda(*this))
        return;
    FinalizarVenda();
}

// --- order import ----------------------------------------------------------------------------------

void TFrmPDV::ImportarPedido()
{
    VerificarCertificado();
    CheckCaixaFechado();
    CheckOperador();
    const QString titulo = QStringLiteral("Importação de Pedido");
    if (!FVendaIniciada && !FPagamentoIniciado)
        AtualizarTipoFiscal();
    if (FVendaIniciada) {
        MsgInforma(QStringLiteral("Venda já foi iniciada. Conclua ou cancele a venda atual antes de\rimportar um novo "
                                  "Pedido de Venda."),
                   titulo);
        return;
    }
    if (FPagamentoIniciado) {
        MsgInforma(QStringLiteral("Pagamento já foi iniciado. Conclua ou cancele a venda atual antes\rde importar um "
                                  "novo Pedido de Venda."),
                   titulo);
        return;
    }
    if (!PedidoProcurar->Execute())
        return;
    const int pedido = PedidoProcurar->ResultFieldAsInteger(QStringLiteral("CODIGO"), 0);
    if (pedido <= 0)
        return;
    QryPedidoVenda->Close();
    QryPedidoVenda->ParamByName(P("CODIGO")).SetAsInteger(pedido);
    QryPedidoVenda->Open();
    // invoiced or cancelled since the list was read (another terminal): its stock went already
    if (QryPedidoVenda->IsEmpty() || QryPedidoVenda->FieldByName(P("SITUACAO")).AsString().trimmed() != u"ABERTO") {
        MsgInforma(QStringLiteral("Pedido %1 não está em aberto e não pode ser importado.").arg(pedido), titulo);
        return;
    }
    if (PedidoEmOutraVenda(pedido, 0)) {
        MsgInforma(QStringLiteral("Pedido %1 já foi importado em outro terminal.").arg(pedido), titulo);
        return;
    }
    auto campo = [this](const char* n) -> const TCrvField& { return QryPedidoVenda->FieldByName(P(n)); };
    const QString texto = QStringList{QStringLiteral("PEDIDO.......: ") + campo("CODIGO").AsString(),
                                      QStringLiteral("DATA.........: ") + campo("DATA").DisplayText(),
                                      QStringLiteral("DATA ENTREGA.: ") + campo("DATA_ENTREGA").DisplayText(),
                                      QStringLiteral("CLIENTE......: ") + campo("CLIENTE_NOME").AsString(),
                                      QStringLiteral("VALOR TOTAL..: ") + campo("VLR_TOTAL").AsCurrency().ToBR(2)}
                              .join(QStringLiteral("\r\n"));
    if (!ExibirPergunta(QStringLiteral("PDV"), QStringLiteral("Importar Pedido de Venda"), texto, QStringLiteral("PERGUNTA"),
                        QString()))
        return;
    const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao");
    if (!ato)
        return;
    if (!ImportarItensPedido(pedido))
        return;
    ImportarDadosPedido();
    QryVendaItem->Last();
    MsgInforma(QStringLiteral("Pedido importado com sucesso. \r\nConclua o pagamento da venda."), titulo);
}

bool TFrmPDV::ImportarItensPedido(int pedido)
{
    const QString titulo = QStringLiteral("Importação de Pedido [%1]").arg(pedido);
    QryPedidoVendaItens->Close();
    QryPedidoVendaItens->ParamByName(P("CODIGO")).SetAsInteger(pedido);
    QryPedidoVendaItens->Open();
    if (QryPedidoVendaItens->IsEmpty()) {
        MsgInforma(QStringLiteral("Não há itens no pedido de venda."), titulo);
        return false;
    }
    IniciarVenda(true);
    const int venda = CodigoVenda();
    // the import's act goes on with the sale just begun
    NomearLinhaDoAto(*ConexaoPrincipal(), venda);
    const bool exigirSaldo = Parametros->Alerta.EstoqueNegativo == u"NAO";
    enum class Fim { Importado, Fechado, Tomado, SemProduto, SemSaldo };
    QString referencia;
    const Fim fim = RepetirEmConflito(*ConexaoPrincipal(), [&] {
        FItemID = 0;
        // The order is held until its lines and its mark (the sale's ID_PEDIDO) are written: another
        // terminal importing it waits here, then finds it taken.
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = :P WITH LOCK"), {{P("P"), pedido}});
        if (q->IsEmpty() || q->Fields(0).AsString().trimmed() != u"ABERTO")
            return Fim::Fechado;
        if (PedidoEmOutraVenda(pedido, venda))
            return Fim::Tomado;
        for (QryPedidoVendaItens->First(); !QryPedidoVendaItens->Eof(); QryPedidoVendaItens->Next()) {
            referencia = QryPedidoVendaItens->FieldByName(P("REFERENCIA")).AsString();
            QryFBProduto->Close();
            QryFBProduto->ParamByName(P("CBARRA")).SetAsString(referencia);
            QryFBProduto->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
            QryFBProduto->Open();
            // the lines before it stay, as a sale of their own; the order is not taken
            if (QryFBProduto->IsEmpty())
                return Fim::SemProduto;
            // an order's lines take their stock too, so a cancelled sale gives back only what it took
            if (!InserirItemVenda(Sistema->Empresa(), venda, FItemID + 1,
                                  QryPedidoVendaItens->FieldByName(P("QUANTIDADE")).AsCurrency(), *QryFBProduto,
                                  QryPedidoVendaItens->FieldByName(P("VALOR_UNIT")).AsCurrency(),
                                  QryPedidoVendaItens->FieldByName(P("DESCONTO")).AsCurrency(), true, exigirSaldo))
                return Fim::SemSaldo;
            ++FItemID;
        }
        ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE VENDAS SET ID_PEDIDO=:P WHERE CODIGO=:V"),
                                    {{P("P"), pedido}, {P("V"), venda}});
        return Fim::Importado;
    });
    QryFBProduto->Close();
    if (fim == Fim::Fechado || fim == Fim::Tomado) {
        // nothing of it was written: the sale just started goes with its number
        if (!DescartarVenda(venda, FTipoVendaFiscal ? QryVenda->FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger() : 0))
            return false;
        EncerrarVenda();
        MsgInforma(fim == Fim::Fechado ? QStringLiteral("Pedido %1 não está em aberto e não pode ser importado.").arg(pedido)
                                       : QStringLiteral("Pedido %1 já foi importado em outro terminal.").arg(pedido),
                   QStringLiteral("Importação de Pedido"));
        return false;
    }
    AbrirItens();
    CalcularVenda();
    if (fim == Fim::SemProduto)
        MsgInforma(QStringLiteral("Produto \"") + referencia + QStringLiteral("\" informado não existe."), titulo);
    else if (fim == Fim::SemSaldo)
        MsgInforma(QStringLiteral("Qtd Maior que o saldo em estoque: Produto \"") + referencia + QStringLiteral("\"."), titulo);
    return fim == Fim::Importado;
}

bool TFrmPDV::PedidoEmOutraVenda(int pedido, int venda)
{
    return !AbrirQuery(QStringLiteral("SELECT FIRST 1 1 FROM VENDAS WHERE ID_PEDIDO = :P AND CODIGO <> :V AND STATUS = 'ABERTO'"),
                       {{P("P"), pedido}, {P("V"), venda}})
                ->IsEmpty();
}

void TFrmPDV::ImportarDadosPedido()
{
    const int venda = CodigoVenda();
    auto valor = [this](const char* n) { return QryPedidoVenda->FieldByName(P(n)).AsInteger(); };
    TCrvConexao* c = ConexaoPrincipal();
    c->ExecSQL(QStringLiteral("UPDATE VENDAS SET ID_PEDIDO=:P WHERE CODIGO=:V"), {{P("P"), valor("CODIGO")}, {P("V"), venda}});
    if (valor("CLIENTE") > 0) {
        c->ExecSQL(QStringLiteral("UPDATE VENDAS SET ID_CLIENTE=:C, CLIENTE_CPFCNPJ=:D WHERE CODIGO=:V"),
                   {{P("C"), valor("CLIENTE")}, {P("D"), QryPedidoVenda->FieldByName(P("CNPJ")).AsString()}, {P("V"), venda}});
        // the sale's consumer, as F9 would make it: the NFC-e and the receipts name the order's customer
        CarregarCliente(valor("CLIENTE"));
        if (!mCliente.Nome.isEmpty())
            lbStatus->setText(QStringLiteral("CLIENTE: ") + mCliente.Nome);
    }
    if (valor("VENDEDOR") > 0)
        c->ExecSQL(QStringLiteral("UPDATE VENDAS SET ID_VENDEDOR=:X WHERE CODIGO=:V"), {{P("X"), valor("VENDEDOR")}, {P("V"), venda}});
    if (valor("FORMA_PAGTO") > 0)
        c->ExecSQL(QStringLiteral("UPDATE VENDAS SET ID_FORMAPAGTO=:X WHERE CODIGO=:V"),
                   {{P("X"), valor("FORMA_PAGTO")}, {P("V"), venda}});
    ReabrirTabela();
}

// --- leaving -------------------------------------------------------------------------------------

void TFrmPDV::SairPDV()
{
    // a sale with lines stays open in the register and is taken up by F3
    const bool guardada = CodigoVenda() > 0 && QryVendaItem->Active() && !QryVendaItem->IsEmpty();
    const QString pergunta =
        guardada ? QStringLiteral("Sair do PDV?\r\rA venda %1 fica aberta e guardada: no próximo F3 neste terminal ela é "
                                  "oferecida para restaurar. O caixa não fecha enquanto ela estiver aberta.")
                       .arg(CodigoVenda())
                 : QStringLiteral("Sair do PDV?");
    if (CodigoVenda() > 0 &&
        !ExibirPergunta(QStringLiteral("PDV"), QString(), pergunta, QStringLiteral("PERGUNTA"), QString()))
        return;
    close();
}

void TFrmPDV::closeEvent(QCloseEvent* e)
{
    TimerEnvioSefaz->stop();
    try {
        LimparCartoesPagamento();
        if (FVendaIniciada && QryVendaItem->Active() && QryVendaItem->IsEmpty())
            EncerrarVenda(); // the empty row stays for the next F3
        else if (AoEncerrarVenda)
            AoEncerrarVenda(*this);
        for (TCrvQuery* q : {QryVenda, QryVendaItem, QryFBProduto})
            q->Close();
    } catch (const std::exception& ex) {
        TratarExcecaoPadrao(ex);
    }
    TFrmBaseHeranca::closeEvent(e);
}

// --- cash register actions ---------------------------------------------------------------------------

void TFrmPDV::btnAbreCaixaClick()
{
    for (QFrame* p : {PnlCaixa, PnlClientes, PnlProdutos})
        p->setVisible(false);
    FSituacaoCaixa.clear();
    CheckOperador();
    CheckTblMovimento();
    // "Abrir | Fechar": with the register open the same key leads to its closing, which is done on
    // the cash-register screen
    if (!QryMovimento->IsEmpty() && QryMovimento->FieldByName(P("STATUS")).AsString() == u"ABERTO") {
        FSituacaoCaixa = QStringLiteral("ABERTO");
        if (ExibirPergunta(QStringLiteral("Caixa"), QString(),
                           QStringLiteral("Ultimo movimento: ") +
                               DataHoraCurta(QryMovimento->FieldByName(P("DATA_ABRE_CAIXA")).AsDateTime()) +
                               QStringLiteral("\r\nStatus: ABERTO\r\nCaixa já está Aberto.\r\n\r\nDeseja fechar o caixa agora?"),
                           QStringLiteral("PERGUNTA"), QStringLiteral("SIMNAO")))
            AbrirTela(QStringLiteral("TFrmCaixa"));
        CheckTblMovimento();
        return;
    }
    CheckCaixaAberto();
    if (ObterClasse(QStringLiteral("TFrmAbreCaixa"))) {
        AbrirTela(QStringLiteral("TFrmAbreCaixa"), true);
        FSituacaoCaixa = QStringLiteral("ABERTO");
    }
    CheckTblMovimento();
}

void TFrmPDV::AbrirGavetaPedida()
{
    // asked by the cashier: a drawer that stays shut says why and where that is set
    if (!TerminalFiscal()) {
        MsgInforma(QStringLiteral("A gaveta não foi aberta: este terminal emite vendas não fiscais, e a gaveta é aberta "
                                  "pela impressora de um terminal fiscal.\r\nO tipo de emissão do terminal fica em "
                                  "Configurações > Empresa, aba \"Configurações NFC-e\"."),
                   QStringLiteral("Gaveta"));
        return;
    }
    if (CampoTerminal("ABRIRGAVETA") == u"NAO") {
        MsgInforma(QStringLiteral("A gaveta não foi aberta: a abertura da gaveta está desligada neste terminal.\r\n"
                                  "Para ligá-la, escolha \"Sim\" em \"Abre a gaveta automaticamente ao concluir venda?\" "
                                  "(Configurações > Empresa, aba \"Configurações NFC-e\")."),
                   QStringLiteral("Gaveta"));
        return;
    }
    AbrirGaveta();
}

void TFrmPDV::AbrirTela(const QString& classe, bool comUsuario)
{
    const TClasseRegistrada* c = ObterClasse(classe);
    if (!c || !AberturaPermitida(classe))
        return;
    QPointer<QWidget> f = c->Criar(this);
    if (!f->isWindow())
        f->setWindowFlags(Qt::Dialog);
    if (comUsuario) { // the register screens start with the operator filled in
        f->setProperty("IdUsuario", Usuario->ID());
        f->setProperty("NomeUsuario", Usuario->Nome());
    }
    ExibirModal(f);
    delete f.data();
}

void TFrmPDV::AbrirMovimentoCaixa(const QString& classe)
{
    CheckTblMovimento();
    if (QryMovimento->IsEmpty() || QryMovimento->FieldByName(P("STATUS")).AsString() != u"ABERTO")
        return;
    AbrirTela(classe, true);
    CheckTblMovimento();
}

void TFrmPDV::AbrirRetirada()
{
    AbrirMovimentoCaixa(QStringLiteral("TFrmRetiradaPDV"));
}

void TFrmPDV::AbrirReforco()
{
    AbrirMovimentoCaixa(QStringLiteral("TFrmReforcoCaixaPDV"));
}


// --- keys ------------------------------------------------------------------------------------------------

bool TFrmPDV::FormKeyDown(QKeyEvent* k, QWidget* alvo)
{
    const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    bool tratada = true;
    auto abrirTela = [this](const char* classe) { AbrirTela(P(classe)); };
    // The Shift+letters printed on the side menu act from any control, and in the product field
    // while it is empty; once something is typed there, a capital is text (a reference typed in
    // capitals goes in with Caps Lock or after its first letter).
    const bool digitando = alvo == EdtProdutoP && EdtProdutoP->isEnabled() && !EdtProdutoP->text().isEmpty();
    if (mods == Qt::ShiftModifier && k->key() >= Qt::Key_A && k->key() <= Qt::Key_Z && !digitando) {
        switch (k->key()) {
        case Qt::Key_A: Acao([this] { btnAbreCaixaClick(); }); break;
        case Qt::Key_C: Acao([&] { abrirTela("TFrmClientes"); }); break;
        case Qt::Key_D: Acao([this] { DescontoItem(); }); break;
        case Qt::Key_G: Acao([this] { AbrirGavetaPedida(); }); break;
        case Qt::Key_I: Acao([&] { abrirTela("TFrmManutencaoNFCePDV"); }); break;
        case Qt::Key_L: Acao([this] { TFrmBuscaPreco d(this); d.exec(); }); break;
        case Qt::Key_R: Acao([&] { abrirTela("TFrmContaReceber"); }); break;
        default: tratada = false;
        }
        if (tratada)
            return true;
    }
    switch (k->key()) {
    case Qt::Key_Escape: Acao([this] { SairPDV(); }); return true;
    case Qt::Key_Delete: Acao([this] { LimparEntrada(); }); return true;
    case Qt::Key_F2: Acao([this] { SelecionarVendedor(); }); return true;
    case Qt::Key_F3: Acao([this] { NovaVenda(); }); return true;
    case Qt::Key_F4:
        if (mods & Qt::AltModifier)
            return false;
        Acao([this] { CancelarItem(); });
        return true;
    case Qt::Key_F5: Acao([this] { ConcluirVenda(); }); return true;
    case Qt::Key_F6: Acao([this] { CancelarVenda(); }); return true;
    case Qt::Key_F7: Acao([this] { ImprimirResumoCaixa(); }); return true;
    case Qt::Key_F8: Acao([this] { PesquisaAvancada(); }); return true;
    case Qt::Key_F9: Acao([this] { InformarCPF(); }); return true;
    case Qt::Key_F10: Acao([this] { AbrirReforco(); }); return true;
    case Qt::Key_F11: Acao([this] { RemoverPorCodigoBarras(); }); return true;
    case Qt::Key_F12: Acao([this] { ImportarPedido(); }); return true;
    default: break;
    }
    if (alvo != EdtProdutoP)
        return false;
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!EdtProdutoP->text().isEmpty())
            Acao([this] { AdicionarItem(); });
        return true;
    case Qt::Key_Asterisk: Acao([this] { InformarQuantidade(); }); return true;
    case Qt::Key_Plus: Acao([this] { InformarPreco(); }); return true;
    case Qt::Key_Minus:
        // a reference such as CAM-M takes its dash; on the empty field it clears quantity and price
        if (!EdtProdutoP->text().isEmpty())
            return false;
        Acao([this] { LimparEntrada(); });
        return true;
    case Qt::Key_Slash: Acao([this] { PesarItem(); }); return true;
    case Qt::Key_Up: Acao([this] { MoverLista(-1); }); return true;
    case Qt::Key_Down: Acao([this] { MoverLista(1); }); return true;
    default: return false;
    }
}

// Registers the screens of the point of sale.
void RegistrarFormulariosPDV()
{
    RegistrarClasse<TFrmPDV>();
    RegistrarTelasCaixa();
    RegistrarTelaCaixa();
    RegistrarTelasNFCe();
}

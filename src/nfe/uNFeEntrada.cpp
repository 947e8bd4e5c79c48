#include "uNFeEntrada.h"

#include <QDate>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "uAdministracao.h"
#include "Classe.RegistrosNFe.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "DialogService.h"
#include "ControlesTela.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "NFeEntrada.h"
#include "RegistroClasses.h"
#include "component/CrvNFe.h"
#include "pcnNFe.h"
#include "uBaseDados.h"
#include "uNFeDistribuicao.h"

namespace {

const QString kJaImportada = QStringLiteral("Nota Fiscal ja foi importada.");

QDate DataDoCampo(const QLineEdit* e)
{
    const QDate d = QDate::fromString(e->text(), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        throw ECrvException(QStringLiteral("'%1' não é uma data válida").arg(e->text()));
    return d;
}

} // namespace

std::function<QString(QWidget*)> TFrmNfeEntrada::EscolherArquivoXML = [](QWidget* dono) {
    return QFileDialog::getOpenFileName(dono, QStringLiteral("Abrir"), QString(), QStringLiteral("XML (*.xml);;Todos (*.*)"));
};

TFrmNfeEntrada::TFrmNfeEntrada(QWidget* parent) : TFrmBaseHeranca(parent), CrvNFe1(std::make_unique<TCrvNFe>())
{
    PrepararJanela(this, QStringLiteral("Compra - Nota de Entrada [XML]"));

    QryEntrada = new TCrvQuery(ConexaoPrincipal(), this);
    QryEntrada->setObjectName(QStringLiteral("QryEntrada"));
    QryEntrada->ReadOnly = true;
    QryEntrada->SetSQL(QStringLiteral("SELECT * FROM COMPRAS WHERE CODIGO=:IDCOMPRA AND EMPRESA=:EMPRESA"));
    QryEntradaItem = new TCrvQuery(ConexaoPrincipal(), this);
    QryEntradaItem->setObjectName(QStringLiteral("QryEntradaItem"));
    QryEntradaItem->ReadOnly = true;
    QryEntradaItem->SetSQL(QStringLiteral("SELECT * FROM COMPRAS_ITENS WHERE CODIGO=:IDCOMPRA ORDER BY ID"));
    QryConsultaEntrada = new TCrvQuery(ConexaoPrincipal(), this);
    QryConsultaEntrada->setObjectName(QStringLiteral("QryConsultaEntrada"));
    QryConsultaEntrada->ReadOnly = true;
    QryConsultaEntrada->SetSQL(QStringLiteral("SELECT * FROM VIEW_COMPRAS WHERE EMPRESA=:EMPRESA AND ENTRADA >= :DataInicio "
                                              "AND ENTRADA <= :DataFim"));
    // The freight payable belongs to the carrier, so both lists go by the purchase alone.
    auto pagar = [this](const char* nome, const char* origem) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->ReadOnly = true;
        q->SetSQL(QStringLiteral("SELECT * FROM FIN_CTAPAGAR WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA AND ORIGEM='%1' "
                                 "ORDER BY VENCIMENTO, CODIGO").arg(QLatin1String(origem)));
        return q;
    };
    QryCtaPagar = pagar("QryCtaPagar", "COMPRA");
    QryFretePagar = pagar("QryFretePagar", "FRETE");
    DefinirColunas(QryCtaPagar, {{"DOCUMENTO", "Documento/Parcela"}, {"VENCIMENTO", "Vencimento"}, {"VALOR", "Valor"}});
    DefinirColunas(QryFretePagar, {{"DOCUMENTO", "Nota Fiscal"}, {"VENCIMENTO", "Vencimento"}, {"VALOR", "Valor"}});
    DefinirColunas(QryConsultaEntrada, {{"BAIXADO", "Baixado"}, {"CODIGO", "Código"}, {"DATA", "Data Lanç."},
                                        {"NOTAFISCAL", "Nº NFe"}, {"ENTRADA", "Data Nota"},
                                        {"FORNECEDOR_NOME", "Fornecedor"}, {"CHAVE_NFE", "Chave de Acesso"},
                                        {"VLR_TOTAL", "Vl. Compra"}});
    DefinirColunas(QryEntradaItem, {{"ASSOCIAR_AUTO", "Aut."}, {"PRODUTO", "Produto"}, {"DESCRICAO", "Descrição"},
                                    {"UND", "Und"}, {"QUANTIDADE", "Qtde"}, {"QTDE_FRACIONADO", "Frac. Qtde"},
                                    {"VLR_FRACIONADO", "Frac. Qtde"}, {"VL_UNITARIO", "Val. Unit."},
                                    {"DESCONTO_VLR", "Val. Desc."}, {"ICMS_BASECALCULO", "Base ICMS"},
                                    {"ICMS", "ICMS %"}, {"ICMS_VALOR", "ICMS/Valor"}, {"IPI_BASECALCULO", "Base IPI"},
                                    {"IPI", "IPI %"}, {"IPI_VALOR", "IPI/Valor"}, {"VL_TOTAL", "Val. Total"},
                                    {"MG_LUCRO", "Lucro %"}, {"PRC_VENDA", "Pre. Venda"}});

    auto* corpo = new QHBoxLayout;
    PaginaPrincipal = new QStackedWidget(this);
    PaginaPrincipal->setObjectName(QStringLiteral("PaginaPrincipal"));
    corpo->addWidget(PaginaPrincipal, 1);
    auto* coluna = new QVBoxLayout;
    BtnLancaCompra = BotaoNomeado(this, "BtnLancaCompra", QStringLiteral("Lançar\nENTRADAS"));
    BtnConsultarCompra = BotaoNomeado(this, "BtnConsultarCompra", QStringLiteral("Consulta\nENTRADAS"));
    BtnSair = BotaoNomeado(this, "BtnSair", QStringLiteral("Sair | Esc."));
    coluna->addWidget(BtnLancaCompra);
    coluna->addWidget(BtnConsultarCompra);
    coluna->addStretch(1);
    coluna->addWidget(BtnSair);
    corpo->addLayout(coluna);
    LayoutPrincipal->addLayout(corpo, 1);

    // The list page.
    TabConsulta = new QWidget(PaginaPrincipal);
    TabConsulta->setObjectName(QStringLiteral("TabConsulta"));
    auto* lc = new QVBoxLayout(TabConsulta);
    JvDBGrid1 = GradeSomenteLeitura(TabConsulta, "JvDBGrid1", QryConsultaEntrada);
    lc->addWidget(JvDBGrid1, 1);
    auto* filtros = new QHBoxLayout;
    auto data = [this, filtros](QLineEdit*& e, const char* nome) {
        e = new QLineEdit(TabConsulta);
        e->setObjectName(QLatin1String(nome));
        e->setInputMask(QStringLiteral("99/99/9999;_"));
        filtros->addWidget(e);
    };
    filtros->addWidget(new QLabel(QStringLiteral("Período:"), TabConsulta));
    data(maskInicio, "maskInicio");
    data(maskFim, "maskFim");
    btnFiltrar = BotaoNomeado(TabConsulta, "btnFiltrar", QStringLiteral("Filtrar"));
    SpeedButton6 = BotaoNomeado(TabConsulta, "SpeedButton6", QStringLiteral("Visualizar"));
    filtros->addWidget(btnFiltrar);
    filtros->addWidget(SpeedButton6);
    filtros->addStretch(1);
    lc->addLayout(filtros);
    painelDistribuicao = new TPainelDistribuicaoNFe(*CrvNFe1, TabConsulta);
    painelDistribuicao->Distribuicao.Importar = [this](const QString& nome) { return ImportarXMLBaixado(nome); };
    painelDistribuicao->Distribuicao.AtualizarLista = [this] { FiltrarCompras(); };
    lc->addWidget(painelDistribuicao);
    PaginaPrincipal->addWidget(TabConsulta);

    // The entry page: the items (with their buttons) and the payables step.
    TabCadastro = new QWidget(PaginaPrincipal);
    TabCadastro->setObjectName(QStringLiteral("TabCadastro"));
    auto* lcad = new QVBoxLayout(TabCadastro);
    PaginaEntrada = new QStackedWidget(TabCadastro);
    PaginaEntrada->setObjectName(QStringLiteral("PaginaEntrada"));
    lcad->addWidget(PaginaEntrada);
    TabGravarEntrada = new QWidget(PaginaEntrada);
    TabGravarEntrada->setObjectName(QStringLiteral("TabGravarEntrada"));
    auto* le = new QVBoxLayout(TabGravarEntrada);
    auto* grupo = new QGroupBox(QStringLiteral("[Produtos]"), TabGravarEntrada);
    auto* lg = new QHBoxLayout(grupo);
    GridProduto = GradeSomenteLeitura(grupo, "GridProduto", QryEntradaItem);
    lg->addWidget(GridProduto, 1);
    auto* botoesItem = new QVBoxLayout;
    btnDesvincular = BotaoNomeado(grupo, "btnDesvincular", QStringLiteral("Desvincular"));
    btnDesvincularTodos = BotaoNomeado(grupo, "btnDesvincularTodos", QStringLiteral("Desv.Todos"));
    botoesItem->addWidget(btnDesvincular);
    botoesItem->addWidget(btnDesvincularTodos);
    botoesItem->addStretch(1);
    lg->addLayout(botoesItem);
    le->addWidget(grupo, 1);
    auto* rodape = new QHBoxLayout;
    BtnNovo = BotaoNomeado(TabGravarEntrada, "BtnNovo", QStringLiteral("Importa XML"));
    SpeedButton3 = BotaoNomeado(TabGravarEntrada, "SpeedButton3", QStringLiteral("Excluir"));
    SpeedButton4 = BotaoNomeado(TabGravarEntrada, "SpeedButton4", QStringLiteral("Estornar"));
    SpeedButton5 = BotaoNomeado(TabGravarEntrada, "SpeedButton5", QStringLiteral("Gravar"));
    rodape->addWidget(BtnNovo);
    rodape->addStretch(1);
    rodape->addWidget(SpeedButton3);
    rodape->addWidget(SpeedButton4);
    rodape->addWidget(SpeedButton5);
    le->addLayout(rodape);
    PaginaEntrada->addWidget(TabGravarEntrada);
    TabFaturaEntrada = new QWidget(PaginaEntrada);
    TabFaturaEntrada->setObjectName(QStringLiteral("TabFaturaEntrada"));
    auto* lf = new QVBoxLayout(TabFaturaEntrada);
    auto* contas = new QGroupBox(QStringLiteral("Contas a Pagar"), TabFaturaEntrada);
    auto* lcontas = new QHBoxLayout(contas);
    auto lista = [contas, lcontas](QTableView*& grade, const char* nome, const char* titulo, TCrvQuery* q) {
        auto* g = new QGroupBox(QLatin1String(titulo), contas);
        auto* l = new QVBoxLayout(g);
        grade = GradeSomenteLeitura(g, nome, q);
        l->addWidget(grade);
        lcontas->addWidget(g);
    };
    lista(GridFaturas, "GridFaturas", "Faturas a Pagar", QryCtaPagar);
    lista(GridFrete, "GridFrete", "Frete a Pagar", QryFretePagar);
    lf->addWidget(contas, 1);
    auto* rodapeFatura = new QHBoxLayout;
    SpeedButton12 = BotaoNomeado(TabFaturaEntrada, "SpeedButton12", QStringLiteral("Voltar"));
    SpeedButton8 = BotaoNomeado(TabFaturaEntrada, "SpeedButton8", QStringLiteral("Confirmar Comprar"));
    rodapeFatura->addWidget(SpeedButton12);
    rodapeFatura->addStretch(1);
    rodapeFatura->addWidget(SpeedButton8);
    lf->addLayout(rodapeFatura);
    PaginaEntrada->addWidget(TabFaturaEntrada);
    PaginaEntrada->setCurrentWidget(TabGravarEntrada);
    PaginaPrincipal->addWidget(TabCadastro);
    PaginaPrincipal->setCurrentWidget(TabCadastro);

    connect(btnDesvincular, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Desvincular(); }); });
    connect(btnDesvincularTodos, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { DesvincularTodosItens(); }); });
    connect(SpeedButton5, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Gravar(); }); });
    connect(SpeedButton8, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { ConfirmarCompra(); }); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Excluir(); }); });
    connect(SpeedButton4, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Estornar(); }); });
    connect(SpeedButton12, &QPushButton::clicked, this, [this] { PaginaEntrada->setCurrentWidget(TabGravarEntrada); });
    connect(BtnLancaCompra, &QPushButton::clicked, this, [this] { PaginaPrincipal->setCurrentWidget(TabCadastro); });
    connect(BtnConsultarCompra, &QPushButton::clicked, this, [this] {
        PaginaPrincipal->setCurrentWidget(TabConsulta);
        ExecutarAcao([this] { FiltrarCompras(); });
    });
    connect(btnFiltrar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { FiltrarCompras(); }); });
    connect(SpeedButton6, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Visualizar(); }); });
    connect(BtnNovo, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { ImportarXML(); }); });
    connect(BtnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
}

TFrmNfeEntrada::~TFrmNfeEntrada()
{
    JvDBGrid1->setModel(nullptr);
    GridProduto->setModel(nullptr);
    GridFaturas->setModel(nullptr);
    GridFrete->setModel(nullptr);
    // The panel unhooks the component's log before the component goes.
    delete painelDistribuicao;
}

void TFrmNfeEntrada::FormCreate()
{
    const QDate hoje = QDate::currentDate();
    maskInicio->setText(QDate(hoje.year(), hoje.month(), 1).toString(QStringLiteral("dd/MM/yyyy")));
    maskFim->setText(hoje.toString(QStringLiteral("dd/MM/yyyy")));
}

void TFrmNfeEntrada::FormShow()
{
    TFrmBaseHeranca::FormShow();
    painelDistribuicao->AjustarPorUsuario();
}

bool TFrmNfeEntrada::FormKeyDown(QKeyEvent* evento, QWidget* alvo)
{
    if (evento->key() == Qt::Key_Escape) {
        BtnSair->click();
        return true;
    }
    return TFrmBaseHeranca::FormKeyDown(evento, alvo);
}

void TFrmNfeEntrada::Log(const QString& linha) { painelDistribuicao->memoLog->appendPlainText(linha); }

void TFrmNfeEntrada::FiltrarCompras()
{
    const QDate inicio = DataDoCampo(maskInicio);
    const QDate fim = DataDoCampo(maskFim);
    QryConsultaEntrada->Close();
    QryConsultaEntrada->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryConsultaEntrada->ParamByName(QStringLiteral("DataInicio")).SetAsDate(inicio);
    QryConsultaEntrada->ParamByName(QStringLiteral("DataFim")).SetAsDate(fim);
    QryConsultaEntrada->Open();
}

void TFrmNfeEntrada::AbrirCompra(int codigo)
{
    QryEntrada->Close();
    QryEntrada->ParamByName(QStringLiteral("IDCOMPRA")).SetAsInteger(codigo);
    QryEntrada->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryEntrada->Open();
    QryEntradaItem->Close();
    QryEntradaItem->ParamByName(QStringLiteral("IDCOMPRA")).SetAsInteger(QryEntrada->IsEmpty() ? 0 : codigo);
    QryEntradaItem->Open();
    for (TCrvQuery* q : {QryCtaPagar, QryFretePagar}) {
        q->Close();
        q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
        q->ParamByName(QStringLiteral("IDVENDA")).SetAsInteger(QryEntrada->IsEmpty() ? 0 : codigo);
        q->Open();
    }
    PaginaEntrada->setCurrentWidget(TabGravarEntrada);
    PaginaPrincipal->setCurrentWidget(TabCadastro);
}

bool TFrmNfeEntrada::CompraCarregada() const { return QryEntrada->Active() && !QryEntrada->IsEmpty(); }
int TFrmNfeEntrada::CodigoCompra() const { return QryEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger(); }
QString TFrmNfeEntrada::NumeroNota() const { return QryEntrada->FieldByName(QStringLiteral("NOTAFISCAL")).AsString(); }

bool TFrmNfeEntrada::AvisarSeBaixada(int compra) const
{
    if (!CompraBaixada(compra))
        return false;
    MsgInforma(QStringLiteral("Nota Fiscal de Nº: ") + NumeroNota() + QStringLiteral(" já foi importada e baixada."),
               QStringLiteral("Nota Fiscal"));
    return true;
}

void TFrmNfeEntrada::ReabrirItens(int id)
{
    QryEntradaItem->Close();
    QryEntradaItem->Open();
    QryEntradaItem->Locate(QStringLiteral("ID"), {id});
}

void TFrmNfeEntrada::Desvincular()
{
    // A purchase typed by hand has no items of a supplier's note to unlink.
    if (!CompraCarregada() || QryEntradaItem->IsEmpty() ||
        QryEntrada->FieldByName(QStringLiteral("ORIGEM")).AsString() == QLatin1String("MANUAL"))
        return;
    if (!ExibirPergunta(QStringLiteral("Entrada NFe"), QStringLiteral("Cadastro de Prduto"),
                        QStringLiteral("Tem certeza de que deseja desvincular.\r\nO produto desta nota"),
                        QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
        return;
    const int id = QryEntradaItem->FieldByName(QStringLiteral("ID")).AsInteger();
    btnDesvincular->setEnabled(false);
    try {
        DesvincularItem(id);
    } catch (...) {
        btnDesvincular->setEnabled(true);
        throw;
    }
    btnDesvincular->setEnabled(true);
    ReabrirItens(id);
}

void TFrmNfeEntrada::DesvincularTodosItens()
{
    if (!CompraCarregada() || QryEntrada->FieldByName(QStringLiteral("ORIGEM")).AsString() == QLatin1String("MANUAL"))
        return;
    if (!TDialogService::Perguntar(QStringLiteral("Confirmação"),
                                   QStringLiteral("Tem certeza de que deseja desvincular os produtos desta nota"), this))
        return;
    DesvincularTodos(CodigoCompra());
    ReabrirItens(0);
}

void TFrmNfeEntrada::Gravar()
{
    if (!CompraCarregada())
        return;
    const int compra = CodigoCompra();
    if (AvisarSeBaixada(compra))
        return;
    if (const int item = PrimeiroItemNaoVinculado(compra)) {
        ReabrirItens(item);
        MsgInforma(QStringLiteral("Este Produto não esta Vinculado ao seu cadastro!\r\nCodigo: ") +
                       QryEntradaItem->FieldByName(QStringLiteral("PRODUTO")).AsString() +
                       QStringLiteral("\r\nProduto: ") + QryEntradaItem->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                   QStringLiteral("Cadastro de Produto"));
        return;
    }
    CalcularQtdSaldo(compra);
    ReabrirItens(0);
    PaginaEntrada->setCurrentWidget(TabFaturaEntrada);
}

void TFrmNfeEntrada::ConfirmarCompra()
{
    if (!CompraCarregada())
        return;
    const int compra = CodigoCompra();
    if (AvisarSeBaixada(compra))
        return;
    if (!ExibirPergunta(QStringLiteral("Baixar Nfe de Entrada"),
                        QStringLiteral("ATENÇÂO: ") + (Usuario ? Usuario->Nome() : QString()),
                        QStringLiteral("Confirma o a baixa da compra?"), QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
        return;
    MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR"));
    MsgMensagem(QStringLiteral("Compra foi baixada."));
    QryEntradaItem->Close();
    QryEntrada->Close();
    PaginaEntrada->setCurrentWidget(TabGravarEntrada);
}

void TFrmNfeEntrada::Estornar()
{
    if (!CompraCarregada())
        return;
    const int compra = CodigoCompra();
    if (!CompraBaixada(compra)) {
        MsgMensagem(QStringLiteral("Nota Fiscal ") + NumeroNota() +
                    QStringLiteral(" não foi baixada.\r\nNão é possivel fazer estorno."));
        return;
    }
    if (!ExibirPergunta(QStringLiteral("Compra | Entrada"), QStringLiteral("Estorna Entrada"),
                        QStringLiteral("Confirma o estorno da compra?"), QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
        return;
    MovimentarEstoqueCompra(compra, QStringLiteral("ESTORNAR"));
    MsgMensagem(QStringLiteral("Compra foi estornada."));
}

void TFrmNfeEntrada::Visualizar()
{
    if (!QryConsultaEntrada->Active() || QryConsultaEntrada->IsEmpty())
        return;
    AbrirCompra(QryConsultaEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger());
}

void TFrmNfeEntrada::ImportarXML()
{
    const QString arquivo = EscolherArquivoXML ? EscolherArquivoXML(this) : QString();
    if (arquivo.isEmpty())
        return;
    if (const int codigo = ImportarArquivo(arquivo))
        AbrirCompra(codigo);
}

int TFrmNfeEntrada::ImportarArquivo(const QString& arquivo)
{
    TNFe nota;
    LerNFeEntrada(nota, arquivo, QStringLiteral("Arquivo XML Inválido"));
    TFornecedorRecord fornecedor;
    LocalizarFornecedor(nota, fornecedor);
    try {
        return ImportarNFeCompra(nota, fornecedor, QStringLiteral(" Clique no botão \"Procurar\""));
    } catch (const ECrvException& e) {
        if (!e.Message().startsWith(kJaImportada))
            throw;
        MsgInformacao(e.Message());
        return 0;
    }
}

bool TFrmNfeEntrada::ImportarXMLBaixado(const QString& nome)
{
    return ImportarNFeBaixada(nome, [this](const QString& linha) { Log(linha); });
}

void TFrmNfeEntrada::Excluir()
{
    if (!CompraCarregada())
        return;
    const int compra = CodigoCompra();
    if (CompraBaixada(compra)) {
        MsgInforma(QStringLiteral("Nota Fiscal de Nº: ") + NumeroNota() +
                       QStringLiteral(" já foi importada e baixada.\r\nNão e possível Excluir este Registro."),
                   QStringLiteral("Excluir Registro"));
        return;
    }
    if (!ExibirPergunta(QStringLiteral("Compra | Entrada"), QString(), QStringLiteral("Excluir este registro?"),
                        QStringLiteral("EXCLUIR"), QStringLiteral("EXCLUIR")))
        return;
    try {
        ExcluirCompra(compra);
    } catch (const ECrvException& e) {
        throw ECrvException(QStringLiteral("Erro ao excluir: ") + e.Message());
    }
    QryEntradaItem->Close();
    QryEntrada->Close();
}

void RegistrarFormulariosNFeEntrada()
{
    RegistrarClasse<TFrmNfeEntrada>();
}

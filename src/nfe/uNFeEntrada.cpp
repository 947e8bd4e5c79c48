/*
 * Screen that brings a supplier's invoice in as a purchase, links its items to products, and
 * applies it to stock or reverses it. A purchase enters from an XML file, the downloads panel, the
 * list or the search; CarregarCompra then fills the header, item and payable queries that the
 * other methods work on. Gravar checks that every item is linked and leads to the payables page,
 * where ConfirmarCompra applies the purchase. Actions check the user's right and the loaded
 * purchase first, change data through outside routines, then reopen the affected queries, because
 * those still hold the old rows.
 */
#include "uNFeEntrada.h"

#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "CatalogoAtos.h"
#include "GravacaoNoAto.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "DialogoArquivo.h"
#include "uAdministracao.h"
#include "Classe.RegistrosNFe.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "DialogService.h"
#include "ControlesTela.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "IDBEdit.h"
#include "ModeloEditavel.h"
#include "NFeEntrada.h"
#include "RegistroClasses.h"
#include "component/CrvNFe.h"
#include "pcnNFe.h"
#include "uBaseDados.h"
#include "uNFeDistribuicao.h"
#include "uPesquisaProduto.h"
#include "uPrincipal.h"
#include "uProdutos.h"

namespace {

// Turns a masked date box into a date. A half-filled mask or an impossible day such as 31/02
// raises an error that quotes the text, so callers never go on with an invalid date.
QDate DataDoCampoEntrada(const QLineEdit* e)
{
    const QDate d = QDate::fromString(e->text(), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        throw ECrvException(QStringLiteral("'%1' não é uma data válida").arg(e->text()));
    return d;
}

} // namespace

// The three static functions below can be replaced, so the flows around them run without the real
// window. Pesquisar relies on the returned code and on the dialog's product query afterwards.
std::function<int(TFrmPesquisaProduto&)> TFrmNfeEntrada::ExecutarPesquisaProduto = [](TFrmPesquisaProduto& d) {
    return d.exec();
};
std::function<void(TFrmProdutos&)> TFrmNfeEntrada::ExibirCadastroProduto = [](TFrmProdutos& f) { ExibirModal(&f); };

// An empty result means that no file was chosen, and ImportarXML then ends.
std::function<QString(QWidget*)> TFrmNfeEntrada::EscolherArquivoXML = [](QWidget* dono) {
    return AbrirArquivo(dono, QStringLiteral("Abrir"), QStringLiteral("XML (*.xml);;Todos (*.*)"));
};

// The component is created in the initializer list because the download panel takes a reference to
// it further down. The queries come before the pages, since grids and bound fields receive their
// pointers, and the signals come last.
TFrmNfeEntrada::TFrmNfeEntrada(QWidget* parent) : TFrmBaseHeranca(parent), CrvNFe1(std::make_unique<TCrvNFe>())
{
    PrepararJanela(this, QStringLiteral("Compra - Nota de Entrada [XML]"));

    QryEntrada = new TCrvQuery(ConexaoPrincipal(), this);
    QryEntrada->setObjectName(QStringLiteral("QryEntrada"));
    QryEntrada->ReadOnly = true;
    // The company is part of the condition, so a code that belongs to another company returns no
    // row; CarregarCompra builds on that.
    QryEntrada->SetSQL(QStringLiteral("SELECT * FROM COMPRAS WHERE CODIGO=:IDCOMPRA AND EMPRESA=:EMPRESA"));
    QryEntradaItem = new TCrvQuery(ConexaoPrincipal(), this);
    QryEntradaItem->setObjectName(QStringLiteral("QryEntradaItem"));
    QryEntradaItem->SetSQL(QStringLiteral("SELECT * FROM COMPRAS_ITENS WHERE CODIGO=:IDCOMPRA ORDER BY ID"));
    QryEntradaItem->UpdateTableName = QStringLiteral("COMPRAS_ITENS");
    QryEntradaItem->KeyFields = QStringLiteral("ID");
    // Another terminal may have applied the purchase since it was opened here.
    QryEntradaItem->BeforeEdit = [this](TCrvQuery&) {
        // Asked at each edit and not only at loading, with the code and number of the header on
        // screen.
        if (CompraBaixada(CodigoCompra()))
            throw ECrvException(QStringLiteral("Nota Fiscal de Nº: ") + NumeroNota() + QStringLiteral(" já foi importada e baixada."));
    };
    // fraction, margin, price and entry CFOP typed in the grid: the act that changes this
    // purchase's items, its right read at the write
    QryEntradaItem->AoGravar = [this](TCrvQuery& q, const std::function<void()>& gravar) {
        // The act is obtained first and the write runs inside the transaction. A refused act
        // raises before gravar is called, and an exception from gravar skips the Commit. Both
        // objects must live until the end of the handler.
        const TAtoEmCurso ato = IniciarAto(TAto::AlteracaoCompra, Sistema->Empresa(), q.Connection(), CodigoCompra());
        if (!ato)
            throw ECrvException(QStringLiteral("O item da compra não foi gravado."));
        TTransacaoRotina transacao(q.Connection());
        gravar();
        transacao.Commit();
    };
    QryConsultaEntrada = new TCrvQuery(ConexaoPrincipal(), this);
    QryConsultaEntrada->setObjectName(QStringLiteral("QryConsultaEntrada"));
    QryConsultaEntrada->ReadOnly = true;
    // Both bounds are inclusive, so the first and the last day typed are part of the list.
    QryConsultaEntrada->SetSQL(QStringLiteral("SELECT * FROM VIEW_COMPRAS WHERE EMPRESA=:EMPRESA AND ENTRADA >= :DataInicio "
                                              "AND ENTRADA <= :DataFim"));
    // The freight payable belongs to the carrier, so both lists go by the purchase alone.
    auto pagar = [this](const char* nome, const char* origem) {
        // Builds the two payable lists, which differ only in ORIGEM. IDVENDA carries the purchase
        // code here, as CarregarCompra binds it.
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->SetSQL(QStringLiteral("SELECT * FROM FIN_CTAPAGAR WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA AND ORIGEM='%1' "
                                 "ORDER BY VENCIMENTO, CODIGO").arg(QLatin1String(origem)));
        q->UpdateTableName = QStringLiteral("FIN_CTAPAGAR");
        q->KeyFields = QStringLiteral("CODIGO");
        // A settled payable belongs to the finance screens now.
        q->BeforeEdit = [](TCrvQuery& c) {
            // Either sign is enough: an account with part of its value paid is refused even while
            // QUITADO is not yet 'SIM'.
            if (c.FieldByName(QStringLiteral("QUITADO")).AsString() == QLatin1String("SIM")
                || c.FieldByName(QStringLiteral("VALOR_PAGO")).AsCurrency() > Currency(0))
                throw ECrvException(QStringLiteral("Esta conta já foi quitada.\r\nNão e possível alterar este Registro."));
        };
        // a payable typed in the grid is the act of the purchase's payables, at its write
        q->AoGravar = GravacaoNoAto([] { return TAto::ContasCompra; }, QStringLiteral("A conta a pagar não foi gravada."));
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
                                    {"VLR_FRACIONADO", "Frac. Valor"}, {"VL_UNITARIO", "Val. Unit."},
                                    {"DESCONTO_VLR", "Val. Desc."}, {"ICMS_BASECALCULO", "Base ICMS"},
                                    {"ICMS", "ICMS %"}, {"ICMS_VALOR", "ICMS/Valor"}, {"IPI_BASECALCULO", "Base IPI"},
                                    {"IPI", "IPI %"}, {"IPI_VALOR", "IPI/Valor"}, {"VL_TOTAL", "Val. Total"},
                                    {"CFOP_ENTRADA", "CFOP Entrada"}, {"MG_LUCRO", "Lucro %"}, {"PRC_VENDA", "Pre. Venda"}});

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
    // Creates a date box in the filter row and stores it in the member passed by reference. The
    // mask fixes the dd/MM/yyyy shape that DataDoCampoEntrada reads.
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
    // The panel knows nothing of purchases: it hands over a document's name to be imported, and
    // the list is refreshed through the second hook.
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
    auto* cabecalho = new QGroupBox(QStringLiteral("Nota Fiscal de Entrada"), TabGravarEntrada);
    auto* lcab = new QGridLayout(cabecalho);
    // Creates a read-only box bound to a header column, stores it in its member and also returns
    // it, so the list below can pair each box with its caption as it is built.
    auto campo = [this, cabecalho](QLineEdit*& e, const char* nome, const char* coluna) {
        e = new QLineEdit(cabecalho);
        e->setObjectName(QLatin1String(nome));
        e->setReadOnly(true);
        TDBVinculo::Ligar(e, QryEntrada, QLatin1String(coluna));
        return e;
    };
    int posicao = 0;
    for (auto [rotulo, e] : {std::pair{"Nota Fiscal:", campo(edtNotaFiscal, "edtNotaFiscal", "NOTAFISCAL")},
                             std::pair{"Série", campo(edtSerie, "edtSerie", "SERIE")},
                             std::pair{"Modelo", campo(edtModelo, "edtModelo", "MODELO")},
                             std::pair{"Data NF:", campo(edtDataNF, "edtDataNF", "DATA")},
                             std::pair{"Data Entrada", campo(edtDataEntrada, "edtDataEntrada", "DATAENTRADA")}}) {
        // Caption in row 0 and box in row 1 of the same column; the column advances only after
        // both are placed.
        lcab->addWidget(new QLabel(QString::fromUtf8(rotulo), cabecalho), 0, posicao);
        lcab->addWidget(e, 1, posicao++);
    }
    // Builds a lookup that shows a header code with its name beside it. `busca` finds the record
    // by code and `pesquisa` is the text for the search, with %WHERE% as the place of its
    // condition. The box is disabled, so it only displays.
    auto consulta = [this, cabecalho, lcab](const char* nome, const char* coluna, const char* rotulo, const QString& busca,
                                            const char* retorno, const QString& pesquisa, int linha) {
        TIDBEditDialog* e = LookupCampo(cabecalho, nome, QryEntrada, coluna, busca, "CODIGO", retorno, pesquisa);
        e->setEnabled(false);
        lcab->addWidget(new QLabel(QString::fromUtf8(rotulo), cabecalho), linha, 0);
        lcab->addWidget(e, linha, 1);
        lcab->addWidget(e->SQLdbFocusControl, linha, 2, 1, 3);
        return e;
    };
    edtFornecedor = consulta("edtFornecedor", "FORNECEDOR", "Fornecedor:",
                             QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORNECEDOR WHERE CODIGO=:CODIGO"), "NOME",
                             QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORNECEDOR WHERE %WHERE%"), 2);
    // Both texts keep OPERACAO='E', so the lookup by code and the search offer the same set of
    // codes.
    edtCFOP = consulta("edtCFOP", "CFOP", "CFOP",
                       QStringLiteral("SELECT CODIGO, DESCRICAO FROM CAD_CFOP WHERE CODIGO=:CODIGO AND OPERACAO='E'"),
                       "DESCRICAO", QStringLiteral("SELECT CODIGO, DESCRICAO FROM CAD_CFOP WHERE OPERACAO='E' AND %WHERE%"), 3);
    edtTransportadora = consulta("edtTransportadora", "TRANSPORTADORA", "Transportadora:",
                                 QStringLiteral("SELECT CODIGO, NOME FROM CAD_TRANSPORTADORA WHERE CODIGO=:CODIGO"), "NOME",
                                 QStringLiteral("SELECT CODIGO, NOME FROM CAD_TRANSPORTADORA WHERE %WHERE%"), 4);
    edtPlanoContas = consulta("edtPlanoContas", "ID_PLANO_CONTAS", "Plano de Contas",
                              QStringLiteral("SELECT CODIGO, NOME FROM PLANO_CONTAS_DETALHES WHERE CODIGO=:CODIGO"), "NOME",
                              QStringLiteral("SELECT CODIGO, NOME FROM PLANO_CONTAS_DETALHES WHERE %WHERE%"), 5);
    le->addWidget(cabecalho);
    auto* grupo = new QGroupBox(QStringLiteral("[Produtos]"), TabGravarEntrada);
    auto* lg = new QHBoxLayout(grupo);
    // Only these four columns can be typed in. They are also the ones RegraPrecoItem handles, so
    // another editable column would need its own case there.
    GridProduto = GradeEditavel(grupo, "GridProduto", QryEntradaItem,
                                {QStringLiteral("QTDE_FRACIONADO"), QStringLiteral("MG_LUCRO"), QStringLiteral("PRC_VENDA"),
                                 QStringLiteral("CFOP_ENTRADA")});
    // The cast depends on GradeEditavel giving the grid a TModeloEditavel; with another model
    // class it would be undefined behaviour.
    static_cast<TModeloEditavel*>(GridProduto->model())->AposDigitar = [this](TCrvField& c) { RegraPrecoItem(c); };
    lg->addWidget(GridProduto, 1);
    auto* botoesItem = new QVBoxLayout;
    btnCadastrar = BotaoNomeado(grupo, "btnCadastrar", QStringLiteral("Cadastrar"));
    btnLoc = BotaoNomeado(grupo, "btnLoc", QStringLiteral("Pesquisar"));
    btnGrupo = BotaoNomeado(grupo, "btnGrupo", QStringLiteral("Grupo"));
    btnGrupo->hide();
    botoesItem->addWidget(btnCadastrar);
    botoesItem->addWidget(btnLoc);
    botoesItem->addWidget(btnGrupo);
    btnDesvincular = BotaoNomeado(grupo, "btnDesvincular", QStringLiteral("Desvincular"));
    btnDesvincularTodos = BotaoNomeado(grupo, "btnDesvincularTodos", QStringLiteral("Desv.Todos"));
    botoesItem->addWidget(btnDesvincular);
    botoesItem->addWidget(btnDesvincularTodos);
    botoesItem->addStretch(1);
    lg->addLayout(botoesItem);
    le->addWidget(grupo, 1);
    auto* rodape = new QHBoxLayout;
    BtnNovo = BotaoNomeado(TabGravarEntrada, "BtnNovo", QStringLiteral("Importa XML"));
    SpeedButton2 = BotaoNomeado(TabGravarEntrada, "SpeedButton2", QStringLiteral("Procurar"));
    SpeedButton3 = BotaoNomeado(TabGravarEntrada, "SpeedButton3", QStringLiteral("Excluir"));
    SpeedButton4 = BotaoNomeado(TabGravarEntrada, "SpeedButton4", QStringLiteral("Estornar"));
    SpeedButton5 = BotaoNomeado(TabGravarEntrada, "SpeedButton5", QStringLiteral("Gravar"));
    rodape->addWidget(BtnNovo);
    rodape->addWidget(SpeedButton2);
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
    // Builds one payable group, and the grid and buttons go back through the reference parameters.
    // The typing handler copies `q`, because it goes on running long after this lambda has
    // returned.
    auto lista = [contas, lcontas](QTableView*& grade, const char* nome, const char* titulo, TCrvQuery* q,
                                   QPushButton*& incluir, const char* nomeIncluir, QPushButton*& remover,
                                   const char* nomeRemover) {
        auto* g = new QGroupBox(QLatin1String(titulo), contas);
        auto* l = new QVBoxLayout(g);
        grade = GradeEditavel(g, nome, q, {QStringLiteral("DOCUMENTO"), QStringLiteral("VENCIMENTO"), QStringLiteral("VALOR")});
        // The balance of an open payable follows its value.
        static_cast<TModeloEditavel*>(grade->model())->AposDigitar = [q](TCrvField& c) {
            // Only a change of VALOR touches the balance: typing 150,00 there also sets
            // VALOR_SALDO to 150,00, while a new due date or document leaves it alone.
            if (c.FieldName().compare(QLatin1String("VALOR"), Qt::CaseInsensitive) == 0)
                q->FieldByName(QStringLiteral("VALOR_SALDO")).SetAsCurrency(c.AsCurrency());
        };
        l->addWidget(grade);
        auto* botoes = new QHBoxLayout;
        incluir = BotaoNomeado(g, nomeIncluir, QStringLiteral("Incluir"));
        remover = BotaoNomeado(g, nomeRemover, QStringLiteral("Excluir"));
        botoes->addWidget(incluir);
        botoes->addWidget(remover);
        botoes->addStretch(1);
        l->addLayout(botoes);
        lcontas->addWidget(g);
    };
    lista(GridFaturas, "GridFaturas", "Faturas a Pagar", QryCtaPagar, SpeedButton1, "SpeedButton1", SpeedButton7,
          "SpeedButton7");
    lista(GridFrete, "GridFrete", "Frete a Pagar", QryFretePagar, SpeedButton9, "SpeedButton9", SpeedButton10,
          "SpeedButton10");
    lf->addWidget(contas, 1);
    auto* rodapeFatura = new QHBoxLayout;
    SpeedButton12 = BotaoNomeado(TabFaturaEntrada, "SpeedButton12", QStringLiteral("Voltar"));
    SpeedButton8 = BotaoNomeado(TabFaturaEntrada, "SpeedButton8", QStringLiteral("Confirmar Compra"));
    rodapeFatura->addWidget(SpeedButton12);
    rodapeFatura->addStretch(1);
    rodapeFatura->addWidget(SpeedButton8);
    lf->addLayout(rodapeFatura);
    PaginaEntrada->addWidget(TabFaturaEntrada);
    // The screen opens on the entry page with the items in front, so a purchase can be imported or
    // searched for at once.
    PaginaEntrada->setCurrentWidget(TabGravarEntrada);
    PaginaPrincipal->addWidget(TabCadastro);
    PaginaPrincipal->setCurrentWidget(TabCadastro);

    // Never shown. It exists for its search dialog, which Procurar runs with Execute and whose
    // result it reads.
    dbProcurarCompra = new TIDBEditDialog(this);
    dbProcurarCompra->setObjectName(QStringLiteral("dbProcurarCompra"));
    dbProcurarCompra->hide();
    dbProcurarCompra->SetConnection(ConexaoPrincipal());
    dbProcurarCompra->SetConnectionDialog(ConexaoPrincipal());
    dbProcurarCompra->DialogCaption = QStringLiteral("Pesquisa");
    dbProcurarCompra->DialogWidth = 965;
    {
        using F = TFieldType;
        auto& c = dbProcurarCompra->SearchDialogFieldList;
        c.Add(QStringLiteral("CODIGO"), QStringLiteral("CODIGO"), QStringLiteral("CÓDIGO:"), 8, QString(), 0, F::ftInteger, true,
              scEqual, scUpper);
        c.Add(QStringLiteral("NOTAFISCAL"), QStringLiteral("NOTAFISCAL"), QStringLiteral("NOTA FISCAL:"), 10, QString(), 0,
              F::ftString, true, scEqual, scUpper);
        c.Add(QStringLiteral("PEDIDOCOMPRA"), QStringLiteral("PEDIDOCOMPRA"), QStringLiteral("PEDIDO COMPRA:"), 10, QString(), 0,
              F::ftInteger, true, scEqual, scUpper);
        c.Add(QStringLiteral("FORNECEDOR"), QStringLiteral("FORNECEDOR"), QStringLiteral("FORNECEDOR:"), 8, QString(), 0,
              F::ftInteger, true, scEqual, scUpper);
        // The name is matched by its beginning, unlike the other columns here, which look for an
        // equal value.
        c.Add(QStringLiteral("FORNECEDOR_NOME"), QStringLiteral("FORNECEDOR_NOME"), QStringLiteral("FORNECEDOR NOME:"), 40,
              QString(), 0, F::ftString, true, scBeginsWith, scUpper);
        c.Add(QStringLiteral("DATA"), QStringLiteral("DATA"), QStringLiteral("DATA:"), 10, QString(), 0, F::ftDate, false,
              scEqual, scUpper);
        c.Add(QStringLiteral("ENTRADA"), QStringLiteral("ENTRADA"), QStringLiteral("ENTRADA:"), 10, QString(), 0, F::ftDate,
              false, scEqual, scUpper);
        c.Add(QStringLiteral("QTDE_TOTAL"), QStringLiteral("QTDE_TOTAL"), QStringLiteral("QTDE TOTAL:"), 10,
              QStringLiteral("###,##0"), 0, F::ftFloat, false, scEqual, scUpper);
        c.Add(QStringLiteral("VLR_TOTAL"), QStringLiteral("VLR_TOTAL"), QStringLiteral("VLR TOTAL:"), 12,
              QStringLiteral("###,##0.00"), 0, F::ftFloat, false, scEqual, scUpper);
        c.Add(QStringLiteral("BAIXADO"), QStringLiteral("BAIXADO"), QStringLiteral("BAIXADO:"), 5, QString(), 0, F::ftString,
              false, scEqual, scUpper);
    }

    connect(btnCadastrar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Cadastrar(); }); });
    connect(btnLoc, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Pesquisar(); }); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Procurar(); }); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { AdicionarFatura(); }); });
    connect(SpeedButton9, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { AdicionarFrete(); }); });
    // Both delete buttons share RemoverConta; the query passed decides which list loses its
    // current row.
    connect(SpeedButton7, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { RemoverConta(QryCtaPagar); }); });
    connect(SpeedButton10, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { RemoverConta(QryFretePagar); }); });
    connect(btnDesvincular, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Desvincular(); }); });
    connect(btnDesvincularTodos, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { DesvincularTodosItens(); }); });
    connect(SpeedButton5, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Gravar(); }); });
    connect(SpeedButton8, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { ConfirmarCompra(); }); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Excluir(); }); });
    connect(SpeedButton4, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Estornar(); }); });
    // Going back only turns the page. The payables already added stay, and Gravar has to run again
    // to return to them.
    connect(SpeedButton12, &QPushButton::clicked, this, [this] { PaginaEntrada->setCurrentWidget(TabGravarEntrada); });
    connect(BtnLancaCompra, &QPushButton::clicked, this, [this] { PaginaPrincipal->setCurrentWidget(TabCadastro); });
    // The page turns before the filter runs, so if a date is refused the user is already looking
    // at the date boxes.
    connect(BtnConsultarCompra, &QPushButton::clicked, this, [this] {
        PaginaPrincipal->setCurrentWidget(TabConsulta);
        ExecutarAcao([this] { FiltrarCompras(); });
    });
    connect(btnFiltrar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { FiltrarCompras(); }); });
    connect(SpeedButton6, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Visualizar(); }); });
    connect(BtnNovo, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { ImportarXML(); }); });
    connect(BtnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
}

// The grids let go of their models before the queries, which are children of the form, are
// destroyed. The panel is deleted by hand because members such as CrvNFe1 die before the form's
// remaining children; left to the form, the panel's destructor would touch a component that is
// already gone.
TFrmNfeEntrada::~TFrmNfeEntrada()
{
    JvDBGrid1->setModel(nullptr);
    GridProduto->setModel(nullptr);
    GridFaturas->setModel(nullptr);
    GridFrete->setModel(nullptr);
    // The panel unhooks the component's log before the component goes.
    delete painelDistribuicao;
}

// The list starts with the current month up to today: opened on 15 August, the period runs from
// 01/08 to 15/08.
void TFrmNfeEntrada::FormCreate()
{
    const QDate hoje = QDate::currentDate();
    maskInicio->setText(QDate(hoje.year(), hoje.month(), 1).toString(QStringLiteral("dd/MM/yyyy")));
    maskFim->setText(hoje.toString(QStringLiteral("dd/MM/yyyy")));
}

// Runs at each show, so the master user's controls follow whoever is logged in at that moment.
void TFrmNfeEntrada::FormShow()
{
    TFrmBaseHeranca::FormShow();
    painelDistribuicao->AjustarPorUsuario();
}

// Esc presses the exit button instead of closing directly, so both take the same road and a
// disabled button also blocks the key. Returning true tells the caller that the key was used.
bool TFrmNfeEntrada::FormKeyDown(QKeyEvent* evento, QWidget* alvo)
{
    if (evento->key() == Qt::Key_Escape) {
        BtnSair->click();
        return true;
    }
    return TFrmBaseHeranca::FormKeyDown(evento, alvo);
}

// Writes to the panel's log memo even while that memo is hidden from the user.
void TFrmNfeEntrada::Log(const QString& linha) { painelDistribuicao->memoLog->appendPlainText(linha); }

void TFrmNfeEntrada::FiltrarCompras()
{
    // Both dates are read before the list is closed, so an invalid one raises with the current
    // rows still on screen.
    const QDate inicio = DataDoCampoEntrada(maskInicio);
    const QDate fim = DataDoCampoEntrada(maskFim);
    QryConsultaEntrada->Close();
    QryConsultaEntrada->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryConsultaEntrada->ParamByName(QStringLiteral("DataInicio")).SetAsDate(inicio);
    QryConsultaEntrada->ParamByName(QStringLiteral("DataFim")).SetAsDate(fim);
    QryConsultaEntrada->Open();
}

// Loads first and turns the pages afterwards, so a failure in loading leaves the user where they
// were.
void TFrmNfeEntrada::AbrirCompra(int codigo)
{
    CarregarCompra(codigo, true);
    PaginaEntrada->setCurrentWidget(TabGravarEntrada);
    PaginaPrincipal->setCurrentWidget(TabCadastro);
}

// Points all four queries at one purchase; Visualizar, ImportarXML and Procurar come through here.
// The header goes first, because whether it was found decides what the others load.
void TFrmNfeEntrada::CarregarCompra(int codigo, bool modoGrade)
{
    QryEntrada->Close();
    QryEntrada->ParamByName(QStringLiteral("IDCOMPRA")).SetAsInteger(codigo);
    QryEntrada->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryEntrada->Open();
    // A code not found for this company becomes 0 for the other queries. The item query has no
    // company condition, so passing the original code on could show another company's items under
    // an empty header.
    const int compra = QryEntrada->IsEmpty() ? 0 : codigo;
    QryEntradaItem->Close();
    QryEntradaItem->ParamByName(QStringLiteral("IDCOMPRA")).SetAsInteger(compra);
    QryEntradaItem->Open();
    // Items and payables are bound to the same `compra`, so the lists can't show different
    // purchases.
    for (TCrvQuery* q : {QryCtaPagar, QryFretePagar}) {
        q->Close();
        q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
        q->ParamByName(QStringLiteral("IDVENDA")).SetAsInteger(compra);
        q->Open();
    }
    // A purchase typed by hand has no supplier's items to link.
    const bool manual = compra && QryEntrada->FieldByName(QStringLiteral("ORIGEM")).AsString() == QLatin1String("MANUAL");
    // Set both ways, because the same form may load an imported purchase after one typed by hand
    // and the buttons have to come back.
    for (QPushButton* b : {btnCadastrar, btnLoc, btnDesvincular, btnDesvincularTodos})
        b->setVisible(!manual);
    // The grid is editable only for a purchase that was found and is not yet applied. With
    // modoGrade false it keeps the state it had, and the item query's BeforeEdit still refuses an
    // applied purchase.
    if (modoGrade)
        DefinirGradeEditavel(GridProduto, compra && !CompraBaixada(compra));
}

// The precondition of the actions on a purchase. It becomes false when ConfirmarCompra or Excluir
// closes the header, so a second click does nothing.
bool TFrmNfeEntrada::CompraCarregada() const { return QryEntrada->Active() && !QryEntrada->IsEmpty(); }
// True when there is a current item from an imported invoice. The product methods check it
// themselves, since hiding the buttons for 'MANUAL' purchases only affects the screen.
bool TFrmNfeEntrada::ItemDaNota() const
{
    return CompraCarregada() && QryEntradaItem->Active() && !QryEntradaItem->IsEmpty()
           && QryEntrada->FieldByName(QStringLiteral("ORIGEM")).AsString() != QLatin1String("MANUAL");
}
int TFrmNfeEntrada::ItemAtual() const { return QryEntradaItem->FieldByName(QStringLiteral("ID")).AsInteger(); }
int TFrmNfeEntrada::CodigoCompra() const { return QryEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger(); }
QString TFrmNfeEntrada::NumeroNota() const { return QryEntrada->FieldByName(QStringLiteral("NOTAFISCAL")).AsString(); }

// The number in the message comes from the loaded header, so `compra` has to be the purchase on
// screen. True means that the caller must stop.
bool TFrmNfeEntrada::AvisarSeBaixada(int compra) const
{
    if (!CompraBaixada(compra))
        return false;
    MsgInforma(QStringLiteral("Nota Fiscal de Nº: ") + NumeroNota() + QStringLiteral(" já foi importada e baixada."),
               QStringLiteral("Nota Fiscal"));
    return true;
}

// Rereads the rows that outside routines changed and returns to the item `id`. Callers pass 0 when
// there is no item to come back to.
void TFrmNfeEntrada::ReabrirItens(int id)
{
    QryEntradaItem->Close();
    QryEntradaItem->Open();
    QryEntradaItem->Locate(QStringLiteral("ID"), {id});
}

// Moves to the item after the one just linked, so a long invoice can be worked through from top to
// bottom. On the last item the cursor stays there.
void TFrmNfeEntrada::ProximoItem(int id)
{
    ReabrirItens(id);
    QryEntradaItem->Next();
}

// Runs after a value is typed in the item grid and brings fraction, margin and sale price into
// line with each other. The new values go into the row being edited and are saved along with it.
void TFrmNfeEntrada::RegraPrecoItem(TCrvField& campo)
{
    TCrvQuery& q = *QryEntradaItem;
    auto v = [&q](const char* c) { return q.FieldByName(QLatin1String(c)).AsCurrency(); };
    const QString nome = campo.FieldName().toUpper();
    // The entry CFOP has no part in the price, so it is only checked and the calculation below is
    // skipped.
    if (nome == QLatin1String("CFOP_ENTRADA")) {
        VerificarCFOPEntrada(campo.AsInteger());
        return;
    }
    // Filled by position, so this order has to match the members of TPrecoItem.
    TPrecoItem i{v("VL_UNITARIO"), v("DESCONTO_VLR"), v("QUANTIDADE"), v("QTDE_FRACIONADO"),
                 v("VLR_FRACIONADO"), v("MG_LUCRO"),    v("PRC_VENDA"), v("CUSTO_ACRESCIMO")};
    if (nome == QLatin1String("MG_LUCRO"))
        AplicarMargem(i);
    else if (nome == QLatin1String("PRC_VENDA"))
        AplicarPreco(i);
    else if (nome == QLatin1String("QTDE_FRACIONADO")) {
        AplicarFracao(i);
        // Without a positive fraction there is no price per fraction, and the field is cleared to
        // null instead of holding a stale or zero value.
        if (i.QTDE_FRACIONADO > Currency(0))
            q.FieldByName(QStringLiteral("VLR_FRACIONADO")).SetAsCurrency(i.VLR_FRACIONADO);
        else
            q.FieldByName(QStringLiteral("VLR_FRACIONADO")).SetValue(QVariant());
    }
    // The typed column is never written back, so the person's own figure stands. Typing the margin
    // rewrites the price, typing the price rewrites the margin, and typing the fraction rewrites
    // both.
    if (nome != QLatin1String("MG_LUCRO"))
        q.FieldByName(QStringLiteral("MG_LUCRO")).SetAsCurrency(i.MG_LUCRO);
    if (nome != QLatin1String("PRC_VENDA"))
        q.FieldByName(QStringLiteral("PRC_VENDA")).SetAsCurrency(i.PRC_VENDA);
}

// Links the current item to a product chosen in the search window. An item already linked has to
// be unlinked first. A cancelled search or a "no" to the question changes nothing in the purchase.
void TFrmNfeEntrada::Pesquisar()
{
    if (!ItemDaNota())
        return;
    if (QryEntradaItem->FieldByName(QStringLiteral("ASSOCIAR_AUTO")).AsString() == QLatin1String("SIM")) {
        MsgInforma(QStringLiteral("Produto já vinculado!"), QStringLiteral("Pesquisa de Prduto"));
        return;
    }
    // Taken before the window opens, so the link goes to the item that was current at the click.
    const int id = ItemAtual();
    // Disabled while the search is open. Both ends of the method enable it again, the failing one
    // before it passes the exception on.
    btnLoc->setEnabled(false);
    // Cleared so that a cancelled search can't link the product of the previous one: a value other
    // than 0 below is the only sign of a confirmed choice.
    vIdProduto = 0;
    vCodProduto.clear();
    try {
        TFrmPesquisaProduto pesquisa(this);
        // An item without a barcode ("SEM GTIN") is looked for by description, from an empty text.
        const QString cean = QryEntradaItem->FieldByName(QStringLiteral("CEAN")).AsString().trimmed();
        const bool semGtin = cean.isEmpty() || cean.compare(QLatin1String("SEM GTIN"), Qt::CaseInsensitive) == 0;
        // The index chooses what the window searches by: 2, the description, when there is no
        // barcode, and 1 with the item's CEAN otherwise. "SEM GTIN" therefore opens with 2 and an
        // empty box.
        pesquisa.idx = semGtin ? 2 : 1;
        pesquisa.edtLoc->setText(semGtin ? QString() : cean.left(40));
        // The order matters: the question reads the product row, so it is asked only after the
        // window was accepted and its query is known to be open and to have a row.
        if (ExecutarPesquisaProduto(pesquisa) == QDialog::Accepted && pesquisa.QryProduto->Active()
            && !pesquisa.QryProduto->IsEmpty() && ConfirmarVinculo(*pesquisa.QryProduto)) {
            // The product's values are copied while the window exists; its query goes away with it
            // at the end of the try block.
            TCrvQuery& p = *pesquisa.QryProduto;
            vCodProduto = p.FieldByName(QStringLiteral("REFERENCIA")).AsString();
            vIdProduto = p.FieldByName(QStringLiteral("CODIGO")).AsInteger();
            vMgLucro = p.FieldByName(QStringLiteral("MG_LUCRO")).AsCurrency();
            vPrcVenda = p.FieldByName(QStringLiteral("PRC_VENDA")).AsCurrency();
            if (p.FieldByName(QStringLiteral("QTD_FRACAO")).AsCurrency() > Currency(0))
                QtdFracaoPro = p.FieldByName(QStringLiteral("QTD_FRACAO")).AsCurrency();
        }
        if (vIdProduto != 0) {
            VincularItem(id, vIdProduto);
            ProximoItem(id);
        }
    } catch (...) {
        btnLoc->setEnabled(true);
        throw;
    }
    btnLoc->setEnabled(true);
}

// Shows item and product side by side before they are linked, with the barcode in brackets only
// when the product has one. Only "Sim" returns true.
bool TFrmNfeEntrada::ConfirmarVinculo(const TCrvQuery& produto)
{
    auto item = [this](const char* c) { return QryEntradaItem->FieldByName(QLatin1String(c)).AsString(); };
    auto prod = [&produto](const char* c) { return produto.FieldByName(QLatin1String(c)).AsString(); };
    const QString barras = prod("CODIGO_BARRA").trimmed();
    TDialogo d;
    d.Tipo = TTipoDialogo::Pergunta;
    d.Titulo = QStringLiteral("Pesquisa de Produtos");
    d.Cabecalho = QStringLiteral("Vincular produto");
    // One arg() call with all the texts replaces them in a single pass, so a "%1" inside a product
    // description is not taken for a placeholder, as it could be in chained calls.
    d.Texto = QStringLiteral("Vincular o item da nota\r\n%1 - %2\r\nao produto\r\n%3 - %4%5?")
                  .arg(item("CODPRODFOR"), item("DESCRICAO"), prod("REFERENCIA"), prod("DESCRICAO"),
                       barras.isEmpty() ? QString() : QStringLiteral(" (") + barras + QLatin1Char(')'));
    d.Icone = TIconeDialogo::Pergunta;
    d.Botoes = {TBotaoDialogo::Sim, TBotaoDialogo::Nao};
    return TDialogService::CaixaMensagem(d, this).Botao == TBotaoDialogo::Sim;
}

// Looks for a product already known for this supplier's code before opening the registration form,
// which avoids a duplicate. The form opens when there is none or when the user declines it.
void TFrmNfeEntrada::Cadastrar()
{
    if (!ItemDaNota())
        return;
    if (QryEntradaItem->FieldByName(QStringLiteral("ASSOCIAR_AUTO")).AsString() == QLatin1String("SIM")) {
        TDialogo d;
        d.Texto = QStringLiteral("Este produto já está cadastrado e vinculado.");
        TDialogService::CaixaMensagem(d, this);
        return;
    }
    if (!ProdutoJaCadastrado())
        AbrirCadastroProduto();
}

// True only when the product was found and linked. "Not found" and "declined" both give false, and
// in both cases Cadastrar goes on to a new registration.
bool TFrmNfeEntrada::ProdutoJaCadastrado()
{
    const int produto = ProdutoDoFornecedor(QryEntrada->FieldByName(QStringLiteral("FORNECEDOR")).AsInteger(),
                                            QryEntradaItem->FieldByName(QStringLiteral("PRODUTO")).AsString());
    // 0 is the answer for no product under this supplier and code, and then no question is asked.
    if (produto == 0)
        return false;
    TDialogo d;
    d.Tipo = TTipoDialogo::Pergunta;
    d.Titulo = QStringLiteral("Entrada NFe");
    d.Cabecalho = QStringLiteral("Confirmação");
    d.Texto = QStringLiteral("Já existe produtos com estas informações. Deseja vinculá-lo?");
    d.Icone = TIconeDialogo::Pergunta;
    d.Botoes = {TBotaoDialogo::Sim, TBotaoDialogo::Nao};
    if (TDialogService::CaixaMensagem(d, this).Botao != TBotaoDialogo::Sim)
        return false;
    VincularProdutoCadastrado(produto);
    return true;
}

// Links the existing product with the third argument false, where the search and the registration
// keep its default, and then moves on to the next item.
void TFrmNfeEntrada::VincularProdutoCadastrado(int produto)
{
    const int id = ItemAtual();
    VincularItem(id, produto, false);
    ProximoItem(id);
}

// Opens the product form on a new record filled from the item, and links the item to the product
// once it is saved. A call made while a form is still open returns at once.
void TFrmNfeEntrada::AbrirCadastroProduto()
{
    if (m_cadastroProduto)
        return;
    const int id = ItemAtual();
    auto* cadastro = new TFrmProdutos(this);
    m_cadastroProduto = cadastro;
    // This pointer owns the form, so deletion on close is switched off below. Otherwise the form
    // could be gone when ModalResult is read, and would then be deleted twice.
    std::unique_ptr<TFrmProdutos> dono(cadastro);
    cadastro->setWindowFlag(Qt::Dialog);
    cadastro->setAttribute(Qt::WA_DeleteOnClose, false);
    cadastro->pnBotoesImportar->show();
    cadastro->Panel2->hide();
    cadastro->PagePrincipal->setCurrentWidget(cadastro->TabCadastro);
    cadastro->QryCadastro->Open();
    // The new record must be open before CadastrarProduto, which only sets fields and neither
    // inserts nor posts.
    cadastro->QryCadastro->Insert();
    CadastrarProduto(*cadastro);
    // Reset right before the form is shown, so that a code left by an earlier registration isn't
    // linked to this item.
    ProdutoImpCodigo = 0;
    ExibirCadastroProduto(*cadastro);
    // Both signs are needed: the form was accepted and a product code was handed back. Closing the
    // form leaves the item unlinked.
    if (cadastro->ModalResult == QDialog::Accepted && ProdutoImpCodigo > 0) {
        VincularItem(id, ProdutoImpCodigo);
        ProximoItem(id);
    }
}

// Fills the new product from the current item and the purchase's supplier. Nothing is saved here:
// the user may still change the values in the form before confirming.
void TFrmNfeEntrada::CadastrarProduto(TFrmProdutos& cadastro)
{
    TCrvQuery& p = *cadastro.QryCadastro;
    TCrvQuery& i = *QryEntradaItem;
    auto item = [&i](const char* c) -> TCrvField& { return i.FieldByName(QLatin1String(c)); };
    auto produto = [&p](const char* c) -> TCrvField& { return p.FieldByName(QLatin1String(c)); };
    produto("EMPRESA").SetAsInteger(Sistema->Empresa());
    produto("REFERENCIA").SetAsString(item("PRODUTO").AsString());
    produto("DESCRICAO").SetAsString(item("DESCRICAO").AsString());
    // Bought in boxes (a fraction), the product is sold by its own unit: the box is the supplier's.
    if (item("QTDE_FRACIONADO").AsCurrency() <= Currency(0))
        produto("UNIDADE").SetAsString(item("UND").AsString());
    produto("CODIGO_BARRA").SetAsString(item("CEAN").AsString());
    produto("BALANCA").SetAsString(QStringLiteral("NAO"));
    produto("ATIVO").SetAsString(QStringLiteral("SIM"));
    produto("CODIGO_FABRICANTE").SetAsString(item("PRODUTO").AsString());
    // The NCM comes as text and is stored as a number, so "01012100" becomes 1012100. Text that is
    // empty or not numeric gives null, not 0, which would look like a real code.
    bool ncmNumero = false;
    const int ncm = item("IDNCM").AsString().toInt(&ncmNumero);
    produto("ID_NCM").SetValue(ncmNumero ? QVariant(ncm) : QVariant());
    produto("ID_CEST").SetValue(item("IDCEST").Value());
    // Each pair names the product's column and the item's column. The raw value is copied, so a
    // tax code missing in the item stays missing in the product.
    for (auto [destino, origem] : {std::pair{"ID_CST_ORIGEM", "IDCSTORIGEM"}, std::pair{"ID_CST_ICMS", "IDCSTICMS"},
                                   std::pair{"ID_CSOSN_ICMS", "IDCSOSNICMS"}, std::pair{"ID_CST_IPI", "IDCSTIPI"},
                                   std::pair{"ID_CST_PIS", "IDCSTPIS"}, std::pair{"ID_CST_COFINS", "IDCSTCOFINS"}})
        produto(destino).SetValue(item(origem).Value());
    produto("FORNECEDOR").SetAsInteger(QryEntrada->FieldByName(QStringLiteral("FORNECEDOR")).AsInteger());
    const Currency fracionado = item("VLR_FRACIONADO").AsCurrency();
    // The cost is per unit sold: with VLR_FRACIONADO 2,00 and VL_UNITARIO 24,00, both purchase and
    // cost price become 2,00. When the fractioned value is 0 they become 24,00.
    const Currency custo = fracionado > Currency(0) ? fracionado : item("VL_UNITARIO").AsCurrency();
    produto("PRC_COMPRAS").SetAsCurrency(custo);
    produto("PRC_CUSTO").SetAsCurrency(custo);
    produto("CFOP_DENTRO_ESTADO").SetValue(item("CFOP").Value());
    produto("MG_CUSTO").SetAsCurrency(Currency(0));
    produto("MG_LUCRO").SetAsCurrency(item("MG_LUCRO").AsCurrency());
    produto("PRC_VENDA").SetAsCurrency(item("PRC_VENDA").AsCurrency());
    produto("QTD_FRACAO").SetAsCurrency(item("QTDE_FRACIONADO").AsCurrency());
    // goods whose ST was retained before go to another state under 6.404 (6.403 is the substitute's)
    produto("CFOP_FORA_ESTADO").SetAsInteger(item("CFOP").AsInteger() == 5405 ? 6404 : 6102);
}

// Takes the product off the current item after a question. The right to edit is checked first, so
// a user without it never sees the question.
void TFrmNfeEntrada::Desvincular()
{
    if (!Permitido(TDireito::Editar))
        return;
    if (!ItemDaNota())
        return;
    if (!ExibirPergunta(QStringLiteral("Entrada NFe"), QStringLiteral("Cadastro de Prduto"),
                        QStringLiteral("Tem certeza de que deseja desvincular.\r\nO produto desta nota"),
                        QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
        return;
    const int id = QryEntradaItem->FieldByName(QStringLiteral("ID")).AsInteger();
    // Disabled during the write and enabled again whether it works or throws; the exception still
    // reaches the caller.
    btnDesvincular->setEnabled(false);
    try {
        DesvincularItem(id);
    } catch (...) {
        btnDesvincular->setEnabled(true);
        throw;
    }
    btnDesvincular->setEnabled(true);
    // Stays on the same item, unlike linking, so that another product can be chosen for it
    // straight away.
    ReabrirItens(id);
}

// Does the same for the whole purchase after a single question. It needs a current item only as
// proof that an imported invoice with items is loaded.
void TFrmNfeEntrada::DesvincularTodosItens()
{
    if (!Permitido(TDireito::Editar))
        return;
    if (!ItemDaNota())
        return;
    if (!TDialogService::Perguntar(QStringLiteral("Confirmação"),
                                   QStringLiteral("Tem certeza de que deseja desvincular os produtos desta nota"), this))
        return;
    DesvincularTodos(CodigoCompra());
    ReabrirItens(0);
}

// Checks the purchase and moves on to the payables; the stock is not touched until
// ConfirmarCompra. The steps stop at the first refusal, with the items page still in front.
void TFrmNfeEntrada::Gravar()
{
    if (!Permitido(TDireito::Editar))
        return;
    if (!CompraCarregada())
        return;
    const int compra = CodigoCompra();
    if (AvisarSeBaixada(compra))
        return;
    // 0 means that every item is linked. Otherwise the cursor has to go to the item found before
    // the message is built, because the message reads the code and description from the current
    // row.
    if (const int item = PrimeiroItemNaoVinculado(compra)) {
        ReabrirItens(item);
        MsgInforma(QStringLiteral("Este Produto não esta Vinculado ao seu cadastro!\r\nCodigo: ") +
                       QryEntradaItem->FieldByName(QStringLiteral("PRODUTO")).AsString() +
                       QStringLiteral("\r\nProduto: ") + QryEntradaItem->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                   QStringLiteral("Cadastro de Produto"));
        return;
    }
    // Only a purchase typed by hand has its totals worked out here. The header is then refreshed,
    // because the open query still holds the old figures.
    if (QryEntrada->FieldByName(QStringLiteral("ORIGEM")).AsString() == QLatin1String("MANUAL")) {
        TotalizarCompraManual(compra);
        QryEntrada->Refresh();
    }
    // A false answer keeps the user on the items; the payables page opens only after the
    // quantities are calculated.
    if (!CalcularQtdSaldo(compra))
        return;
    ReabrirItens(0);
    PaginaEntrada->setCurrentWidget(TabFaturaEntrada);
}

// Applies the purchase to stock. Nothing is changed until every check and question is passed, and
// the check for an applied purchase is repeated because another terminal may have done it since
// Gravar.
void TFrmNfeEntrada::ConfirmarCompra()
{
    if (!Permitido(TDireito::Editar))
        return;
    if (!CompraCarregada())
        return;
    const int compra = CodigoCompra();
    if (AvisarSeBaixada(compra))
        return;
    // A text coming back is the reason for refusal and is shown as it is; an empty one lets the
    // purchase go on.
    if (const QString gas = GasForaDoQuilo(*ConexaoPrincipal(), compra); !gas.isEmpty()) {
        MsgInforma(gas);
        return;
    }
    if (!ExibirPergunta(QStringLiteral("Baixar Nfe de Entrada"),
                        QStringLiteral("ATENÇÂO: ") + (Usuario ? Usuario->Nome() : QString()),
                        QStringLiteral("Confirma a baixa da compra?"), QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
        return;
    // Settled before the stock movement, while the choice to keep the current sale prices can
    // still take effect or the whole step can be given up.
    if (!ConfirmarPrecosDeVenda(compra))
        return;
    if (!MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR")))
        return;
    MsgMensagem(QStringLiteral("Compra foi baixada."));
    // Closing both queries makes CompraCarregada false, so the same purchase can't be confirmed
    // again from this screen without being loaded once more.
    QryEntradaItem->Close();
    QryEntrada->Close();
    PaginaEntrada->setCurrentWidget(TabGravarEntrada);
}

// Lists the products whose sale price this purchase would change and asks what to do. True lets
// the caller apply the purchase, false stops it. Without changes there is no question.
bool TFrmNfeEntrada::ConfirmarPrecosDeVenda(int compra)
{
    const QList<TPrecoAlterado> precos = PrecosAlteradosPelaCompra(compra);
    if (precos.isEmpty())
        return true;
    QString lista;
    // One line for each product, with the current price before the new one: a change from 10,00 to
    // 12,50 ends in "de 10,00 para 12,50".
    for (const TPrecoAlterado& p : precos)
        lista += QStringLiteral("\r\n%1 - %2: de %3 para %4")
                     .arg(p.referencia, p.descricao, p.atual.ToBR(2), p.novo.ToBR(2));
    TDialogo d;
    d.Tipo = TTipoDialogo::Pergunta;
    d.Titulo = QStringLiteral("Baixar Nfe de Entrada");
    d.Cabecalho = QStringLiteral("Preço de Venda");
    d.Texto = QStringLiteral("Esta compra altera o preço de venda de:") + lista
              + QStringLiteral("\r\n\r\nAtualizar os preços de venda? (Não mantém os preços atuais)");
    d.Icone = TIconeDialogo::Pergunta;
    d.Botoes = {TBotaoDialogo::Sim, TBotaoDialogo::Nao, TBotaoDialogo::Cancelar};
    const TBotaoDialogo b = TDialogService::CaixaMensagem(d, this).Botao;
    if (b == TBotaoDialogo::Cancelar)
        return false;
    // "Não" still goes on with the purchase, but only if keeping the current prices succeeded; a
    // failure there stops it as "Cancelar" does.
    if (b == TBotaoDialogo::Nao)
        return ManterPrecosDosProdutos(compra);
    return true;
}

// Takes an applied purchase back out of stock. It asks for the right to delete, not the right to
// edit, and refuses a purchase that was never applied, which has no movement to reverse. The
// purchase stays loaded afterwards.
void TFrmNfeEntrada::Estornar()
{
    if (!Permitido(TDireito::Excluir))
        return;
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
    if (!MovimentarEstoqueCompra(compra, QStringLiteral("ESTORNAR")))
        return;
    MsgMensagem(QStringLiteral("Compra foi estornada."));
}

// Opens the purchase selected in the list; with a closed or empty list there is no row to read and
// nothing happens.
void TFrmNfeEntrada::Visualizar()
{
    if (!QryConsultaEntrada->Active() || QryConsultaEntrada->IsEmpty())
        return;
    AbrirCompra(QryConsultaEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger());
}

void TFrmNfeEntrada::Procurar()
{
    // The company is fixed in the text ahead of %WHERE%, where the dialog puts the condition typed
    // by the user, so the search can't leave the current company.
    dbProcurarCompra->SearchQuery = QStringList{
        QStringLiteral("SELECT * FROM VIEW_COMPRAS WHERE EMPRESA = %1 AND").arg(Sistema->Empresa()), QStringLiteral("%WHERE%")};
    if (!dbProcurarCompra->Execute())
        return;
    // The search starts from the items page, so no page is turned here. Passing false leaves the
    // grid's editing state as it was.
    CarregarCompra(dbProcurarCompra->ResultFieldAsInteger(QStringLiteral("CODIGO")), false);
}

// Rereads a payable list after a row was added or removed and goes to the account `conta`; 0 is
// passed when there is none to select.
void TFrmNfeEntrada::ReabrirContas(TCrvQuery* contas, int conta)
{
    contas->Close();
    contas->Open();
    contas->Locate(QStringLiteral("CODIGO"), {conta});
}

// The routine adds the account first and returns its code, which then selects the new row in the
// reopened list, ready for its value and due date.
void TFrmNfeEntrada::AdicionarFatura()
{
    if (!Permitido(TDireito::Editar))
        return;
    if (CompraCarregada())
        ReabrirContas(QryCtaPagar, AdicionarFaturaCompra(CodigoCompra()));
}

// Works as AdicionarFatura does, for the freight list.
void TFrmNfeEntrada::AdicionarFrete()
{
    if (!Permitido(TDireito::Editar))
        return;
    if (CompraCarregada())
        ReabrirContas(QryFretePagar, AdicionarFreteCompra(CodigoCompra()));
}

// Serves both lists and deletes the current row of the one it is given. If the deletion is
// declined or fails with false, the list isn't reread and the cursor stays where it was.
void TFrmNfeEntrada::RemoverConta(TCrvQuery* contas)
{
    if (!Permitido(TDireito::Editar))
        return;
    if (!CompraCarregada() || !contas->Active() || contas->IsEmpty())
        return;
    if (!ExcluirContaCompra(contas->FieldByName(QStringLiteral("CODIGO")).AsInteger()))
        return;
    ReabrirContas(contas, 0);
}

void TFrmNfeEntrada::ImportarXML()
{
    if (!Permitido(TDireito::Incluir))
        return;
    // An unset function counts as no file chosen, since calling an empty std::function would
    // throw.
    const QString arquivo = EscolherArquivoXML ? EscolherArquivoXML(this) : QString();
    if (arquivo.isEmpty())
        return;
    // 0 means that nothing new was imported, so the purchase on screen stays as it is.
    if (const int codigo = ImportarArquivo(arquivo))
        AbrirCompra(codigo);
}

// Reads the XML, finds its supplier and records the purchase, in that order because each step
// needs the result of the one before. Returns the new purchase's code, or 0 when the note was
// already imported.
int TFrmNfeEntrada::ImportarArquivo(const QString& arquivo)
{
    TNFe nota;
    LerNFeEntrada(nota, arquivo, QStringLiteral("Arquivo XML Inválido"));
    TFornecedorRecord fornecedor;
    LocalizarFornecedor(nota, fornecedor);
    try {
        return ImportarNFeCompra(nota, fornecedor, QStringLiteral(" Clique no botão \"Procurar\""));
    } catch (const ECrvException& e) {
        // This case is recognised only by how the message begins, so the routine that raises it
        // has to keep kNotaJaImportada at the start. It is shown as information, and other errors
        // go on to the caller.
        if (!e.Message().startsWith(kNotaJaImportada))
            throw;
        MsgInformacao(e.Message());
        return 0;
    }
}

// The panel's way in: progress goes to the log memo and the purchase is not opened, so several
// downloaded notes can be imported one after another.
bool TFrmNfeEntrada::ImportarXMLBaixado(const QString& nome)
{
    return ImportarNFeBaixada(nome, [this](const QString& linha) { Log(linha); });
}

// Deletes a purchase that is not applied. An applied one has to be reversed with Estornar first,
// or its stock movement would be left without a purchase.
void TFrmNfeEntrada::Excluir()
{
    if (!Permitido(TDireito::Excluir))
        return;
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
    // Puts the failed action in front of the message and raises the same exception type, so
    // callers that catch ECrvException still work. A false result leaves the purchase loaded.
    try {
        if (!ExcluirCompra(compra))
            return;
    } catch (const ECrvException& e) {
        throw ECrvException(QStringLiteral("Erro ao excluir: ") + e.Message());
    }
    // Reached only after the deletion, so the screen no longer offers a purchase that doesn't
    // exist.
    QryEntradaItem->Close();
    QryEntrada->Close();
}

void RegistrarFormulariosNFeEntrada()
{
    RegistrarClasse<TFrmNfeEntrada>();
}

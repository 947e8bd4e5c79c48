/*
 * Edits one NF-e as a VENDAS header row with its VENDAS_ITENS lines, over three stacked pages:
 * header, items with payment, and taxes with transmission. Many of the rules live in dataset
 * events: posting a line fills it from the product register and the tax calculation, and the event
 * after it sums the lines into the header and posts that too. The header must be saved before a
 * line is added, since the lines carry its CODIGO. A sales order can be copied into a new note in
 * one transaction; while it runs, m_copia holds what was read once and the totals wait for the
 * last line. Changes to the lines are checked against the note's state in the database, so an
 * issued note keeps its figures.
 */
#include "uCadNFe.h"

#include <QRegularExpression>
#include "uConfigEmpresa.h"
#include "uTransmitirNFe.h"

#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "GravacaoNoAto.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "DestinoDocumentoNFe.h"
#include "DBControls.h"
#include "IDBEdit.h"
#include "ControlesTela.h"
#include "NFeCalculos.h"
#include "NFeDaVenda.h"
#include "NFeDevolucao.h"
#include "ModeloEditavel.h"
#include "PesquisaProdutos.h"
#include "PintarGrade.h"
#include "RegistroClasses.h"
#include "RepetirEmConflito.h"
#include "uAdministracao.h"
#include "uBaseDados.h"

// Points at the form constructed last. The destructor clears it only while it still names the form
// being destroyed, so closing an older form does not wipe out the pointer to a newer one.
TFrmCadNFe* FrmCadNFe = nullptr;

namespace {

// The lookups of this form find their rows by CODIGO.
TIDBEditDialog* Lookup(QWidget* pai, const char* nome, TCrvQuery* ds, const char* campo, const QString& sqlBusca,
                       const char* retorno, const QString& sqlPesquisa)
{
    return LookupCampo(pai, nome, ds, campo, sqlBusca, "CODIGO", retorno, sqlPesquisa);
}

// Labels carry accents in UTF-8; read as Latin-1, each accented letter would come out as two wrong
// characters. Column and object names are plain ASCII and go through QLatin1String instead.
QString S(const char* t) { return QString::fromUtf8(t); }


// Leaves the work to the query's AfterOpen, because the fields can be hidden, labelled and moved
// once the result is open. It takes over that event, so a query configured here cannot have a
// second AfterOpen handler beside it.
void Colunas(TCrvQuery* q, std::initializer_list<std::pair<const char*, const char*>> colunas)
{
    // The pairs are copied into a list the handler owns: the storage behind an initializer_list
    // ends with the call, long before the query is opened.
    QList<std::pair<QString, QString>> lista;
    for (const auto& [c, t] : colunas)
        lista.append({S(c), S(t)});
    q->AfterOpen = [lista](TCrvQuery& ds) {
        for (int i = 0; i < ds.FieldCount(); ++i)
            ds.Fields(i).SetVisible(false);
        // The position advances for columns that were found, so one missing from the result leaves
        // no gap: if the second of three is absent, the third is moved to position 1.
        int pos = 0;
        for (const auto& [c, t] : lista)
            if (TCrvField* f = ds.FindField(c)) {
                f->SetVisible(true);
                f->SetDisplayLabel(t);
                // Decimal columns show two places as money. Quantity and stock are left out
                // because they may carry more decimals, and 1.2345 would read as 1.23.
                if (f->DataType() == TFieldType::ftBCD && c != u"QUANTIDADE" && c != u"ESTOQUESALDO")
                    f->SetDisplayFormat(QStringLiteral("#,##0.00"));
                ds.MoverCampo(*f, pos++);
            }
    };
}


// Puts the code edit and the description control that belongs to it on one row; the stretch of 1
// gives the spare width to the description.
QHBoxLayout* Linha(TIDBEditDialog* e)
{
    auto* l = new QHBoxLayout;
    l->addWidget(e);
    l->addWidget(e->SQLdbFocusControl, 1);
    return l;
}

// Whether the code of a lookup edit names a row of its table (the description box may not have
// been refreshed when the code was set by the program).
bool Encontrado(const char* tabela, const TCrvField& campo)
{
    // Null, zero and negative codes are turned away before a query is spent on them, so an empty
    // field counts as not found.
    if (campo.IsNull() || campo.AsInteger() <= 0)
        return false;
    TQueryPtr q = CriarQuery();
    // A table name cannot be a bound parameter, so it goes into the text. It must therefore stay a
    // constant of the program, as it is in the list of checks in ProximoCabecalho; the code itself
    // is bound.
    q->SetSQL(QStringLiteral("SELECT 1 FROM %1 WHERE CODIGO = :CODIGO").arg(QLatin1String(tabela)));
    q->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(campo.AsInteger());
    q->Open();
    return !q->IsEmpty();
}



// What the signed document states of its header: a note SEFAZ may hold keeps them.
const char* const kCabecalhoDoDocumento[] = {
    "NUMERO_NOTAFISCAL", "SERIE", "MODELO", "ID_CLIENTE", "CLIENTE_CPFCNPJ", "ID_FORMAPAGTO", "CFOP", "FINALIDADE",
    "OPERACAO", "FRETE", "VLR_FRETE", "VLR_SEGURO", "VLR_DESPESAS_ASSESSORIAS", "ID_TRANSPORTADORA",
    "CHAVE_NFE_REFERENCIADA", "TOTAL_NF", "VALOR_PRODUTOS", "VLR_DESCONTO", "CARTAO_TPBANDEIRA", "CARTAO_CNPJ",
    "CARTAO_NUMERO_AUTORIZACAO", "CARTAO_TPINTEGRA", "CONSUMIDOR_FINAL"};

// A note SEFAZ may hold (or issued in contingency) keeps the header, recipient, payment and totals
// it was signed with: a save that changes any of them is refused; any other save goes through.
void RecusarMudancaDeDocumentoEmitido(TCrvQuery& q)
{
    const int codigo = q.FieldByName(QStringLiteral("CODIGO")).AsInteger();
    // The state comes from the database and not from the record being posted, which already holds
    // the user's changes. A note that has no row, or that may still be altered, goes through
    // without a comparison.
    const TEstadoDocumento d = LerEstadoDocumento(codigo);
    if (!d.Existe || AlteravelNFe(d))
        return;
    QStringList colunas;
    for (const char* c : kCabecalhoDoDocumento)
        colunas << QLatin1String(c);
    // The stored row is read again in full because q has the new values by now. Both sides are
    // then compared column by column under the same names.
    TQueryPtr gravada = AbrirQuery(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = :C").arg(colunas.join(u',')),
                                   {{QStringLiteral("C"), codigo}});
    // a value the form computed as nothing (0 for an empty total) is no change
    auto valor = [](const TCrvField& f) {
        // Decimals are compared as text of one fixed precision, so 10.5 and 10.50 are equal and a
        // null equals zero. Other types are compared trimmed, which keeps the padding of
        // fixed-width columns from counting as a change.
        if (f.DataType() == TFieldType::ftBCD || f.DataType() == TFieldType::ftFloat)
            return (f.IsNull() ? Currency() : f.AsCurrency()).ToXml(4);
        return f.AsString().trimmed();
    };
    // The state was already found not alterable above, so reaching this call on the first
    // differing column is what refuses the save.
    for (const QString& c : colunas)
        if (valor(gravada->FieldByName(c)) != valor(q.FieldByName(c)))
            ExigirAlteravelNFe(d);
}

// Active is tested first, so a closed dataset answers false. Callers use this to decide between
// posting or cancelling pending work and leaving the dataset alone.
bool Editando(TCrvQuery* q)
{
    return q->Active() && (q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert);
}

} // namespace

// An order's copy reads once what each of its lines would read again: the new note's state (no
// other transaction sees the note before the copy commits), the products of all its lines, the
// recipient's state and tax operation (the note's client does not change meanwhile).
struct TFrmCadNFe::TCopiaDoPedido
{
    TEstadoDocumento estado;
    TProdutosDasLinhas produtos;
    TOperacaoTributos operacao;
    // Keeps an unregistered client apart from a registered one whose state is blank. A blank state
    // differs from the company's and so takes the out-of-state CFOP, while no client at all leaves
    // the product's CFOP at 0.
    std::optional<QString> ufCliente; // none: the client is not registered
    // each line's tax inputs as its check built them and the line keeps them, for the note's
    // totals at the copy's end; `entradasValidas` off: a line was read as a typed one
    QList<TItemTributos> entradas;
    // AntesDeGravarItem turns this off when a line's product was not among those read for the
    // copy. CalcularTotais then rebuilds the tax inputs from the lines instead of using the
    // collected ones.
    bool entradasValidas = true;
    // the line's product as the register finds its reference; none: read as a typed line's
    const TCrvQuery* Produto(const QString& referencia)
    {
        // A product with a blank description counts as not found. The line then goes through the
        // same search and the same refusal as a typed one. The pointer belongs to `produtos` and
        // must not be used after the copy ends.
        const TCrvQuery* p = produtos.Referencia(referencia);
        return p && !p->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed().isEmpty() ? p : nullptr;
    }
};

TFrmCadNFe::TFrmCadNFe(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Emissao de NFe"));
    // The queries come before the pages because the three Montar methods bind their controls to
    // QryVenda and hand the other datasets to the grids.
    ConfigurarConsultas();
    auto* topo = new QHBoxLayout;
    btnGravar = BotaoNomeado(this, "btnGravar", QStringLiteral("F5 | Gravar"));
    btnImportar = BotaoNomeado(this, "btnImportar", QStringLiteral("F6 | Importar"));
    btnSair = BotaoNomeado(this, "btnSair", QStringLiteral("Esc | Sair"));
    topo->addWidget(btnGravar);
    topo->addWidget(btnImportar);
    topo->addStretch(1);
    topo->addWidget(btnSair);
    LayoutPrincipal->addLayout(topo);
    PageControl = new QStackedWidget(this);
    LayoutPrincipal->addWidget(PageControl, 1);
    MontarCabecalho();
    MontarItens();
    MontarFinalizar();
    connect(btnGravar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Gravar(); }); });
    connect(btnImportar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Importar(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { close(); });
    FrmCadNFe = this;
    // Transmission and order choice are callables held by the form, and their users test that they
    // are set before calling. Either can be replaced without touching the code that uses it.
    Transmitir = TransmitirNFe;
    // Gives the CODIGO of the chosen order, or 0 when the dialog is left without a choice;
    // Importar takes 0 as nothing to import.
    EscolherPedido = [this] {
        TIDBEditDialog busca(this);
        busca.SetConnection(ConexaoPrincipal());
        // the current company's orders only (the number is ours, not typed)
        busca.SearchQuery = QStringList{QStringLiteral("SELECT * FROM VIEW_PEDIDOSVENDAS WHERE EMPRESA = %1 AND SITUACAO='ABERTO' AND ")
                                            .arg(Sistema->Empresa()) + QStringLiteral("%WHERE% ORDER BY DATA DESC")};
        busca.DialogCaption = QStringLiteral("Pesquisa");
        using F = TFieldType;
        auto campo = [&busca](const char* nome, const char* rotulo, int largura, F tipo, bool pesquisa, TSearchComparison comp,
                              const QString& formato = QString()) {
            busca.SearchDialogFieldList.Add(QLatin1String(nome), QLatin1String(nome), QString::fromUtf8(rotulo), largura, formato,
                                            0, tipo, pesquisa, comp, scUpper);
        };
        // The first five columns can be searched on, codes and dates by equality and names by a
        // contained text. The other five are passed with the search flag off and are there to be
        // looked at.
        campo("CODIGO", "Pedido", 8, F::ftInteger, true, scEqual);
        campo("DATA", "Data", 10, F::ftDate, true, scEqual);
        campo("DATA_ENTREGA", "Entrega", 10, F::ftDate, true, scEqual);
        campo("CLIENTE_NOME", "Cliente", 40, F::ftString, true, scContains);
        campo("VENDEDOR_NOME", "Vendedor", 30, F::ftString, true, scContains);
        campo("QTDE_TOTAL", "Qtde Total", 10, F::ftFloat, false, scEqual, QStringLiteral("###,##0.####"));
        campo("VLR_TOTAL", "Valor Total", 12, F::ftFloat, false, scEqual, QStringLiteral("###,##0.00"));
        campo("APROVADO", "Aprovado", 5, F::ftString, false, scEqual);
        campo("STATUS", "Importado", 5, F::ftString, false, scEqual);
        campo("PRODUZINDO", "Produzindo", 5, F::ftString, false, scEqual);
        return busca.Execute() ? busca.ResultFieldAsInteger(QStringLiteral("CODIGO")) : 0;
    };
}

TFrmCadNFe::~TFrmCadNFe()
{
    // Qt deletes the child objects after this body has run, datasets and grids alike. The grids
    // let go of their models here so that none is left looking at a dataset that went first.
    for (QTableView* g : {GridItens, GridPesquisa, GridParcelas})
        g->setModel(nullptr);
    // The lines follow the header as their master; the link is cut while both still exist, so the
    // order in which the two are deleted does not matter.
    QryVendaItem->SetMasterSource(nullptr);
    if (FrmCadNFe == this)
        FrmCadNFe = nullptr;
}

void TFrmCadNFe::ConfigurarConsultas()
{
    // Builds a query owned by the form on the main connection. The last argument decides whether
    // it may be written through: the header and the lines are the two opened for writing, the rest
    // are for reading.
    auto consulta = [this](const char* nome, const QString& sql, bool leitura) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->SetSQL(sql);
        q->ReadOnly = leitura;
        return q;
    };
    // The company is part of the key, so the code of another company's note opens an empty result
    // instead of showing that note.
    QryVenda = consulta("QryVenda", QStringLiteral("SELECT * FROM VENDAS WHERE EMPRESA=:EMPRESA AND CODIGO=:CODIGO"), false);
    QryVendaItem = consulta("QryVendaItem", QStringLiteral("SELECT * FROM VENDAS_ITENS WHERE CODIGO=:CODIGO ORDER BY ITEM"), false);
    // The COALESCE around each sum gives zeros for a note without lines, so the totals need no
    // null tests. Unit price times quantity is summed unrounded here, and CalcularTotais rounds
    // that sum to two places.
    QrySomaProduto = consulta(
        "QrySomaProduto",
        QStringLiteral("SELECT COALESCE(SUM(QUANTIDADE), 0) AS TOT_QTDE, COALESCE(SUM(VLR_UNIT), 0) AS TOT_VUNIT, "
                       "COALESCE(SUM(VLR_UNIT * QUANTIDADE), 0) AS TOT_VUNIT_QTDE, COALESCE(SUM(VLR_DESCONTO), 0) AS TOT_VDESC, "
                       "COALESCE(SUM(VLR_TOTAL), 0) AS TOT_VTOTAL, COALESCE(SUM(BASE_ICMS), 0) AS TOT_BCICMS, "
                       "COALESCE(SUM(VLR_ICMS), 0) AS TOT_VICMS, COALESCE(SUM(VLR_IPI), 0) AS TOT_VIPI, "
                       "COALESCE(SUM(VPIS), 0) AS TOT_VPIS, COALESCE(SUM(VCOFINS), 0) AS TOT_VCOFINS, "
                       "COALESCE(SUM(VLR_OUTROS), 0) AS TOT_OUTROS, "
                       "COALESCE(SUM(VLR_UNIT * QUANTIDADE - COALESCE(VLR_DESCONTO, 0)), 0) AS T_BC, "
                       "COALESCE(SUM(VLR_CUSTO_PRODUTO * QUANTIDADE), 0) AS TOT_CUSTO_PRODUTO "
                       "FROM VENDAS_ITENS WHERE CODIGO=:IDVENDA"),
        true);
    QryCtaReceber = consulta("QryCtaReceber", QStringLiteral("SELECT * FROM FIN_CTARECEBER WHERE EMPRESA = :EMPRESA AND IDVENDA = "
                                                             ":IDVENDA AND ESPECIE IN ('CREDITOLOJA', 'FBOLETO') ORDER BY PARCELA"),
                             true);
    // The left join keeps one row, with DIAS null, for a payment form that has no terms;
    // GerarParcelas needs that row to recognise cash. Ordering by DIAS hands the terms over from
    // the shortest to the longest.
    QryFormaPagto = consulta("QryFormaPagto", QStringLiteral("SELECT A.*, B.* FROM CAD_FORMAPAGTO A LEFT JOIN CAD_FORMAPAGTODIAS B ON "
                                                             "B.CODIGO=A.CODIGO WHERE A.CODIGO=:FORMAPAGTO ORDER BY A.CODIGO, B.DIAS"),
                             true);
    QryPesqProdutos = consulta("QryPesqProdutos", QString(), true);
    QryPedidoVenda = consulta("QryPedidoVenda", QStringLiteral("SELECT * FROM VIEW_PEDIDOSVENDAS WHERE CODIGO=:CODIGO"), true);
    QryPedidoVendaItens = consulta("QryPedidoVendaItens", QStringLiteral("select REFERENCIA, DESCRICAO, VALOR_UNIT, QUANTIDADE From "
                                                                         "VIEW_PEDIDOSITENS WHERE CODIGO=:CODIGO"),
                                   true);
    QryProduto = consulta("QryProduto", QStringLiteral("SELECT * FROM CAD_PRODUTOS WHERE CODIGO=:CODIGO"), true);
    // The lines take :CODIGO from the header and open and move along with it, which is why
    // QryVendaItem is not opened explicitly in this form. CopiarPedido cuts this link for a moment
    // and restores it.
    QryVendaItem->SetMasterSource(QryVenda, QStringLiteral("CODIGO"));
    Colunas(QryVendaItem, {{"ITEM", "Item"}, {"REFERENCIA_PRODUTO", "Referencia"}, {"DESCRICAO", "Produto"}, {"CFOP", "CFOP"},
                           {"UND", "Und"}, {"QUANTIDADE", "Qtd"}, {"VLR_UNIT", "Vl Unit."}, {"DESCONTO", "Desc. %"},
                           {"VLR_DESCONTO", "Desconto"}, {"VLR_TOTAL", "Valor Total"}});
    Colunas(QryPesqProdutos, {{"REFERENCIA", "Código Produto"}, {"DESCRICAO", "Descrição"}, {"UNIDADE", "Und."},
                              {"ESTOQUESALDO", "Estoque"}, {"PRC_VENDA", "Preço Venda"}});
    Colunas(QryCtaReceber, {{"IDVENDA", "Venda"}, {"VENCIMENTO", "Vencimento"}, {"VALOR", "Valor"}});

    QryVenda->BeforePost = [this](TCrvQuery& q) {
        // A header being inserted has no stored row to compare with, so the refusal applies to
        // edits alone.
        if (q.State() == TDataSetState::dsEdit)
            RecusarMudancaDeDocumentoEmitido(q);
        TCrvField& cfop = q.FieldByName(QStringLiteral("CFOP"));
        if (cfop.IsNull() || cfop.AsInteger() <= 0) {
            // The default is asked for with client 0, that is, without a particular client. When
            // there is none the field is cleared, so a missing CFOP is stored as null and not as
            // 0.
            const int padrao = BuscarCFOPCliente(0);
            padrao > 0 ? cfop.SetAsInteger(padrao) : cfop.Clear();
        }
    };
    QryVenda->OnNewRecord = [](TCrvQuery& q) {
        auto c = [&q](const char* n) -> TCrvField& { return q.FieldByName(QLatin1String(n)); };
        const QDate hoje = QDate::currentDate();
        // the series and the default CFOPs as the company has them now, before the default client
        // takes its CFOP from them
        RelerConfiguracaoFiscal();
        c("EMPRESA").SetAsInteger(Sistema->Empresa());
        // Zero marks a note that has not been numbered yet. DescartarRascunhoVazio relies on it:
        // it deletes an empty draft only while the number is still zero or null.
        c("NUMERO_NOTAFISCAL").SetAsInteger(0);
        if (Parametros->Venda.Cliente > 0)
            c("ID_CLIENTE").SetAsInteger(Parametros->Venda.Cliente);
        if (Parametros->Venda.IDPagto > 0)
            c("ID_FORMAPAGTO").SetAsInteger(Parametros->Venda.IDPagto);
        if (Parametros->Venda.Vendedor > 0)
            c("ID_VENDEDOR").SetAsInteger(Parametros->Venda.Vendedor);
        c("FRETE").SetAsString(QString::number(Parametros->Frete.Padrao));
        c("FRETE_ESPECIE").SetAsString(QStringLiteral("CAIXA"));
        c("EMISSAO").SetAsDate(hoje);
        c("DATA_ENTRADASAIDA").SetAsDateTime(QDateTime(hoje, QTime(0, 0)));
        c("HORA").SetValue(QTime::currentTime());
        c("OPERACAO").SetAsString(QStringLiteral("SAIDA"));
        c("MODELO").SetAsString(Parametros->NFE.Modelo);
        c("SERIE").SetAsString(Parametros->NFE.Serie);
        c("TIPO_NF").SetAsString(QStringLiteral("NFE"));
        for (const char* n : {"CUPOM", "STATUS", "NFE_ASSINADO", "NFE_VALIDADO", "NFE_TRANSMITIDO", "QUITADO"})
            c(n).SetAsString(QStringLiteral("NAO"));
        c("NFE_SITUACAOCODIGO").SetAsString(QStringLiteral("1"));
        c("FINALIDADE").SetAsString(QStringLiteral("0"));
        c("CONSUMIDOR_FINAL").SetAsString(QStringLiteral("0"));
        c("ID_USUARIO").SetAsInteger(Usuario->ID());
        c("NOME_TERMINAL").SetAsString(BaseDados->NomeTerminal);
        c("HDDSERIE").SetAsString(SerialVolume(QStringLiteral("C")));
        // Reopened so that the row is read as it is now and not as it was when last used. Without
        // a row ID_CAIXA stays unset, and Gravar looks for it once more before saving.
        BaseDados->QryCaixaUsuario->Close();
        BaseDados->QryCaixaUsuario->Open();
        if (!BaseDados->QryCaixaUsuario->IsEmpty())
            c("ID_CAIXA").SetAsInteger(BaseDados->QryCaixaUsuario->FieldByName(QStringLiteral("ID")).AsInteger());
        c("ID_PLANO_CONTAS").SetAsInteger(Parametros->PlanoContas.VendasPadrao);
    };
    // the note's totals show as money ("#,##0.00"), as the item grid does
    QryVenda->AfterOpen = [](TCrvQuery& q) {
        for (const char* c : {"TOTAL_NF", "VALOR_PRODUTOS", "VLR_DESCONTO", "VLR_FRETE", "VLR_SEGURO", "VLR_DESPESAS_ASSESSORIAS",
                              "IPI_VALOR", "ICMS_BASECALCULO", "ICMS_BASECALCULO_SUBSTITUICAO_V", "VLR_ICMS",
                              "ICMS_BASECALCULO_SUBSTITUICAO"})
            if (TCrvField* f = q.FindField(QLatin1String(c)))
                f->SetDisplayFormat(QStringLiteral("#,##0.00"));
    };
    QryVendaItem->BeforePost = [this](TCrvQuery& item) {
        // A typed line reads the state again at every post, since the note may have changed after
        // the form opened it. During an order's copy the state read at its start serves all the
        // lines, because the new note is not committed yet.
        ExigirAlteravelNFe(m_copia ? m_copia->estado : LerEstadoDocumento(CodigoNota()));
        // a CFOP is kept as its four digits, "5.102" as typed becomes 5102
        TCrvField& cfop = item.FieldByName(QStringLiteral("CFOP"));
        // Matches one digit, a point and three digits, nothing else: "5.102" gives the parts 5 and
        // 102, joined as 5102. Text in another shape, such as "5102", is left as typed. The
        // expression is static, so it is compiled once.
        static const QRegularExpression comPonto(QStringLiteral("^(\\d)\\.(\\d{3})$"));
        if (const QRegularExpressionMatch m = comPonto.match(cfop.AsString().trimmed()); m.hasMatch())
            cfop.SetAsString(m.captured(1) + m.captured(2));
        // Comes after the CFOP has been normalised, so the line's checks and the tax calculation
        // work with the four digits.
        AntesDeGravarItem(item);
    };
    QryVendaItem->BeforeDelete = [this](TCrvQuery&) { ExigirAlteravelNFe(LerEstadoDocumento(CodigoNota())); };
    // the totals written after an item's change belong to the same act
    for (TCrvQuery* q : {QryVenda, QryVendaItem})
        q->AoGravar = GravacaoNoAto([this] { return AtoDaNota(); }, QStringLiteral("A NF-e não foi gravada."), {},
                                    [this] { return NotaDoAto(); });
    QryVendaItem->AfterPost = [this](TCrvQuery&) { CalcularTotais(); };
    QryVendaItem->AfterDelete = [this](TCrvQuery&) {
        // The renumbering is given the note's code and not the dataset, so the open lines have to
        // be refreshed before they show the new ITEM numbers. The totals come last, over the lines
        // as they now stand.
        RenumerarItensVenda(CodigoNota());
        QryVendaItem->Refresh();
        CalcularTotais();
    };
}

TAto TFrmCadNFe::AtoDaNota() const
{
    // a header being inserted is a new note whatever the form was opened for (a note another company
    // or terminal holds shows an empty header, and what is typed there is saved as a new one)
    if (m_novo || QryVenda->State() == TDataSetState::dsInsert)
        return TAto::InclusaoNFe;
    return TAto::AlteracaoNFe;
}

std::optional<qint64> TFrmCadNFe::NotaDoAto() const
{
    // An inclusion has no note to name yet, and neither has a form without an open header; both
    // give no value. An alteration names the CODIGO it changes.
    if (AtoDaNota() != TAto::AlteracaoNFe || CodigoNota() <= 0)
        return std::nullopt;
    return CodigoNota();
}

TAtoEmCurso TFrmCadNFe::IniciarAtoDaNota() const
{
    return IniciarAto(AtoDaNota(), Sistema->Empresa(), nullptr, NotaDoAto());
}

void TFrmCadNFe::MontarCabecalho()
{
    TabCabecalho = new QWidget(PageControl);
    TabCabecalho->setObjectName(QStringLiteral("TabCabecalho"));
    auto* f = new QFormLayout(TabCabecalho);
    edtNumeroNF = new QLineEdit(TabCabecalho);
    edtNumeroNF->setObjectName(QStringLiteral("edtNumeroNF"));
    edtNumeroNF->setReadOnly(true);
    TDBVinculo::Ligar(edtNumeroNF, QryVenda, QStringLiteral("NUMERO_NOTAFISCAL"));
    f->addRow(QStringLiteral("Nota Fiscal"), edtNumeroNF);
    edtEmpresa = new QLineEdit(TabCabecalho);
    edtEmpresa->setObjectName(QStringLiteral("edtEmpresa"));
    edtEmpresa->setReadOnly(true);
    f->addRow(QStringLiteral("Empresa"), edtEmpresa);
    // The query by code does not look at ATIVO, so an older note still shows the name of a client
    // made inactive since. The search does filter, which keeps inactive clients out of new
    // choices; a null ATIVO counts as active.
    edtCliente = Lookup(TabCabecalho, "edtCliente", QryVenda, "ID_CLIENTE",
                        QStringLiteral("SELECT * FROM CAD_CLIENTES WHERE CODIGO=:CODIGO"), "NOME",
                        QStringLiteral("SELECT * FROM CAD_CLIENTES WHERE COALESCE(ATIVO,'SIM')<>'NAO' AND %WHERE%"));
    f->addRow(QStringLiteral("Cliente | Fornecedor"), Linha(edtCliente));
    edtCPFCNPJ = new QLineEdit(TabCabecalho);
    edtCPFCNPJ->setObjectName(QStringLiteral("edtCPFCNPJ"));
    edtCPFCNPJ->setReadOnly(true);
    TDBVinculo::Ligar(edtCPFCNPJ, QryVenda, QStringLiteral("CLIENTE_CPFCNPJ"));
    f->addRow(QStringLiteral("CPF | CNPJ"), edtCPFCNPJ);
    edtPedido = new QLineEdit(TabCabecalho);
    edtPedido->setObjectName(QStringLiteral("edtPedido"));
    edtPedido->setReadOnly(true);
    TDBVinculo::Ligar(edtPedido, QryVenda, QStringLiteral("ID_PEDIDO"));
    f->addRow(QStringLiteral("Pedido"), edtPedido);
    edtFormaPagto = Lookup(TabCabecalho, "edtFormaPagto", QryVenda, "ID_FORMAPAGTO",
                           QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORMAPAGTO WHERE CODIGO=:CODIGO"), "NOME",
                           QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORMAPAGTO WHERE %WHERE%"));
    f->addRow(QStringLiteral("Forma de Pagamento"), Linha(edtFormaPagto));
    edtVendedor = Lookup(TabCabecalho, "edtVendedor", QryVenda, "ID_VENDEDOR",
                         QStringLiteral("SELECT * FROM CAD_COLABORADOR WHERE CODIGO=:CODIGO"), "NOME",
                         QStringLiteral("SELECT * FROM CAD_COLABORADOR WHERE %WHERE%"));
    f->addRow(QStringLiteral("Vendedor"), Linha(edtVendedor));
    cbFinalidade = new QComboBox(TabCabecalho);
    cbFinalidade->setObjectName(QStringLiteral("cbFinalidade"));
    // The second argument is what FINALIDADE holds: codes "0" to "3", not the words shown. A new
    // note starts with "0", and FinalidadeDevolucao is given the stored code.
    cbFinalidade->addItem(QStringLiteral("NORMAL"), QStringLiteral("0"));
    cbFinalidade->addItem(QStringLiteral("COMPLEMENTAR"), QStringLiteral("1"));
    cbFinalidade->addItem(QStringLiteral("AJUSTE"), QStringLiteral("2"));
    cbFinalidade->addItem(QStringLiteral("DEVOLUÇÃO"), QStringLiteral("3"));
    f->addRow(QStringLiteral("Finalidade"), cbFinalidade);
    cbOperacao = new QComboBox(TabCabecalho);
    cbOperacao->setObjectName(QStringLiteral("cbOperacao"));
    // These entries have no separate value: OPERACAO holds the words themselves.
    // DevolucaoAoFornecedor compares with "SAIDA" exactly, so changing the text here would change
    // that test.
    cbOperacao->addItems({QStringLiteral("ENTRADA"), QStringLiteral("SAIDA")});
    f->addRow(QStringLiteral("Operação"), cbOperacao);
    edtCFOP = Lookup(TabCabecalho, "edtCFOP", QryVenda, "CFOP", QStringLiteral("SELECT * FROM CAD_CFOP WHERE CODIGO = :CODIGO"),
                     "DESCRICAO", QStringLiteral("SELECT * FROM CAD_CFOP WHERE %WHERE% ORDER BY CODIGO"));
    f->addRow(QStringLiteral("CFOP (Natureza da Operação)"), Linha(edtCFOP));
    // a contributor buying for its own use is a final consumer: IPI in the base, no ST
    chkConsumidorFinal = new QCheckBox(QStringLiteral("Consumidor final (uso e consumo do destinatário)"), TabCabecalho);
    chkConsumidorFinal->setObjectName(QStringLiteral("chkConsumidorFinal"));
    TDBVinculo::Ligar(chkConsumidorFinal, QryVenda, QStringLiteral("CONSUMIDOR_FINAL"), QStringLiteral("1"), QStringLiteral("0"));
    f->addRow(QString(), chkConsumidorFinal);
    btnProximoCabecalho = BotaoNomeado(TabCabecalho, "btnProximoCabecalho", QStringLiteral("Proximo"));
    f->addRow(btnProximoCabecalho);
    PageControl->addWidget(TabCabecalho);

    // the choices show the note's fields as it is opened or moved, and write what is chosen
    TDBVinculo::Ligar(cbFinalidade, QryVenda, QStringLiteral("FINALIDADE"));
    TDBVinculo::Ligar(cbOperacao, QryVenda, QStringLiteral("OPERACAO"));
    connect(QryVenda, &TCrvQuery::CampoMudou, this, [this](TCrvField* c) {
        if (!c)
            return;
        // Also runs when the program sets the client, as for the default client of a new note or
        // the client of an imported order. The fields written below have other names, so a signal
        // raised by them falls through this test and does not loop.
        if (c->FieldName() == u"ID_CLIENTE" && !c->IsNull()) {
            // The client's document and CFOP follow the client.
            const int cliente = c->AsInteger();
            QryVenda->FieldByName(QStringLiteral("CLIENTE_CPFCNPJ")).SetAsString(BuscarCampoCliente(cliente, QStringLiteral("CPF_CNPJ")));
            // A client that yields no CFOP leaves the field as it was, so the previous client's
            // CFOP may remain until ProximoCabecalho checks it or the user picks another.
            const int cfop = BuscarCFOPCliente(cliente);
            if (cfop > 0)
                QryVenda->FieldByName(QStringLiteral("CFOP")).SetAsInteger(cfop);
        }
    });
    connect(btnProximoCabecalho, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { ProximoCabecalho(); }); });
}

void TFrmCadNFe::MontarItens()
{
    TabItens = new QWidget(PageControl);
    TabItens->setObjectName(QStringLiteral("TabItens"));
    auto* l = new QVBoxLayout(TabItens);
    PageItens = new QTabWidget(TabItens);
    PageItens->setObjectName(QStringLiteral("PageItens"));
    auto* abaItens = new QWidget(PageItens);
    auto* li = new QVBoxLayout(abaItens);
    // These are the columns that can be typed in for an ordinary note. AtualizarColunasEditaveis
    // replaces the list when the header turns the note into a return to a supplier, and back
    // again.
    GridItens = GradeEditavel(abaItens, "GridItens", QryVendaItem,
                              {QStringLiteral("CFOP"), QStringLiteral("QUANTIDADE"), QStringLiteral("DESCONTO")});
    li->addWidget(GridItens, 2);
    if (auto* modelo = dynamic_cast<TModeloEditavel*>(GridItens->model()))
        // a discount typed as a value is the line's discount: the percentage no longer applies
        modelo->AposDigitar = [this](TCrvField& campo) {
            if (campo.FieldName() == u"VLR_DESCONTO")
                QryVendaItem->FieldByName(QStringLiteral("DESCONTO")).SetAsCurrency(Currency(0));
        };
    GridItens->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GridItens, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const QModelIndex i = GridItens->indexAt(p);
        // A click below the last row hits no line, and then no menu is offered.
        if (!i.isValid())
            return;
        // ExcluirItem works on the grid's current row, and a right click need not have moved it.
        // Without this the menu could delete a line other than the one clicked.
        GridItens->setCurrentIndex(i);
        QMenu menu(GridItens);
        QAction* excluir = menu.addAction(QStringLiteral("Excluir Item"));
        excluir->setObjectName(QStringLiteral("actExcluirItem"));
        connect(excluir, &QAction::triggered, this, [this] { ExecutarAcao([this] { ExcluirItem(); }); });
        // For a scrolling view the signal gives the point in the viewport's coordinates, so it is
        // the viewport that maps it to the screen; mapping from the grid would shift the menu by
        // its headers.
        menu.exec(GridItens->viewport()->mapToGlobal(p));
    });
    edtPesquisa = new QLineEdit(abaItens);
    edtPesquisa->setObjectName(QStringLiteral("edtPesquisa"));
    edtPesquisa->setPlaceholderText(QStringLiteral("Pesquise o Produto"));
    li->addWidget(edtPesquisa);
    // Shows the search result and stays hidden until there is text in the search box;
    // PesquisarProduto shows and hides it.
    GridPesquisa = GradeSomenteLeitura(abaItens, "GridPesquisa", QryPesqProdutos);
    GridPesquisa->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridPesquisa->hide();
    li->addWidget(GridPesquisa, 1);
    auto* totais = new QGroupBox(QStringLiteral("Totais da Nota Fiscal"), abaItens);
    auto* lt = new QHBoxLayout(totais);
    auto total = [&](QLineEdit*& e, const char* nome, const char* campo, const char* rotulo) {
        e = new QLineEdit(totais);
        e->setObjectName(QLatin1String(nome));
        e->setReadOnly(true);
        TDBVinculo::Ligar(e, QryVenda, QLatin1String(campo));
        lt->addWidget(new QLabel(S(rotulo), totais));
        lt->addWidget(e);
    };
    total(edtTotalNF, "edtTotalNF", "TOTAL_NF", "Total");
    total(edtValorProdutos, "edtValorProdutos", "VALOR_PRODUTOS", "Produtos");
    total(edtDesconto, "edtDesconto", "VLR_DESCONTO", "Desconto");
    li->addWidget(totais);
    PageItens->addTab(abaItens, QStringLiteral("Itens"));

    auto* abaPagto = new QWidget(PageItens);
    auto* lp = new QVBoxLayout(abaPagto);
    GridParcelas = GradeSomenteLeitura(abaPagto, "GridParcelas", QryCtaReceber);
    GridParcelas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lp->addWidget(GridParcelas, 1);
    auto* lb = new QHBoxLayout;
    edtTotalParcelas = new QLineEdit(abaPagto);
    edtTotalParcelas->setObjectName(QStringLiteral("edtTotalParcelas"));
    edtTotalParcelas->setReadOnly(true);
    TDBVinculo::Ligar(edtTotalParcelas, QryVenda, QStringLiteral("TOTAL_NF"));
    btnGerar = BotaoNomeado(abaPagto, "btnGerar", QStringLiteral("Gerar"));
    btnExcluirParcelas = BotaoNomeado(abaPagto, "btnExcluirParcelas", QStringLiteral("Excluir"));
    lb->addWidget(new QLabel(QStringLiteral("Total"), abaPagto));
    lb->addWidget(edtTotalParcelas);
    lb->addStretch(1);
    lb->addWidget(btnGerar);
    lb->addWidget(btnExcluirParcelas);
    lp->addLayout(lb);
    grpCartao = new QGroupBox(QStringLiteral("Cartão de Débito | Crédito "), abaPagto);
    grpCartao->setObjectName(QStringLiteral("grpCartao"));
    auto* lc = new QFormLayout(grpCartao);
    cbBandeira = new QComboBox(grpCartao);
    cbBandeira->setObjectName(QStringLiteral("cbBandeira"));
    // the brands by their fiscal code, as the sale screen's card payments keep them (VISA is 0)
    cbBandeira->addItem(QStringLiteral("Selecione a Bandeira do Cartão"), QString());
    {
        // The brands are read once, when the form is built, so one registered later appears in the
        // next form opened. The list is filled before the combo is bound below, so a stored code
        // finds its entry.
        TQueryPtr b = CriarQuery();
        b->SetSQL(QStringLiteral("SELECT BANDEIRA, IDFISCAL FROM CAD_BANDEIRACARTAO ORDER BY IDFISCAL"));
        b->Open();
        for (b->First(); !b->Eof(); b->Next())
            cbBandeira->addItem(b->Fields(0).AsString(), b->Fields(1).AsString());
    }
    edtNSU = new QLineEdit(grpCartao);
    edtNSU->setObjectName(QStringLiteral("edtNSU"));
    TDBVinculo::Ligar(cbBandeira, QryVenda, QStringLiteral("CARTAO_TPBANDEIRA"));
    TDBVinculo::Ligar(edtNSU, QryVenda, QStringLiteral("CARTAO_NUMERO_AUTORIZACAO"));
    lc->addRow(QStringLiteral("Bandeira"), cbBandeira);
    lc->addRow(QStringLiteral("NSU"), edtNSU);
    grpCartao->hide();
    lp->addWidget(grpCartao);
    PageItens->addTab(abaPagto, QStringLiteral("Pagamento"));
    l->addWidget(PageItens, 1);
    auto* nav = new QHBoxLayout;
    btnVoltarItens = BotaoNomeado(TabItens, "btnVoltarItens", QStringLiteral("Voltar"));
    btnProximoItens = BotaoNomeado(TabItens, "btnProximoItens", QStringLiteral("Proximo"));
    nav->addWidget(btnVoltarItens);
    nav->addStretch(1);
    nav->addWidget(btnProximoItens);
    l->addLayout(nav);
    PageControl->addWidget(TabItens);

    // Fires for changes made by the program too: when AdicionarProduto clears the box after adding
    // a line, this closes the search and hides its grid.
    connect(edtPesquisa, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!edtPesquisa->isReadOnly())
            ExecutarAcao([&] { PesquisarProduto(t); });
    });
    connect(edtPesquisa, &QLineEdit::returnPressed, this, [this] { ExecutarAcao([this] { AdicionarProduto(); }); });
    connect(GridPesquisa, &QTableView::doubleClicked, this, [this] { ExecutarAcao([this] { AdicionarProduto(); }); });
    // The instalments are read when the payment tab, index 1, comes to the front, so they are the
    // current note's and reflect what was stored last.
    connect(PageItens, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1)
            ExecutarAcao([this] { AbrirParcelas(); });
    });
    connect(btnGerar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { GerarParcelas(); }); });
    connect(btnExcluirParcelas, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { ExcluirParcelas(); }); });
    connect(btnVoltarItens, &QPushButton::clicked, this, [this] { MostrarPagina(TabCabecalho, 410); });
    connect(btnProximoItens, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { ProximoItens(); }); });
}

void TFrmCadNFe::MontarFinalizar()
{
    TabFinalizar = new QWidget(PageControl);
    TabFinalizar->setObjectName(QStringLiteral("TabFinalizar"));
    auto* l = new QVBoxLayout(TabFinalizar);
    PageImpostos = new QTabWidget(TabFinalizar);
    PageImpostos->setObjectName(QStringLiteral("PageImpostos"));
    auto* calculo = new QWidget(PageImpostos);
    auto* fc = new QFormLayout(calculo);
    const std::pair<const char*, const char*> totais[] = {
        {"VLR_FRETE", "Valor do Frete"},
        {"VLR_SEGURO", "Valor do Seguro"},
        {"VLR_DESCONTO", "Valor do Desconto"},
        {"VLR_DESPESAS_ASSESSORIAS", "Outras Despesas Acessórias"},
        {"IPI_VALOR", "Valor do IPI"},
        {"TOTAL_NF", "Valor Total da Nota"},
        {"ICMS_BASECALCULO", "Base de Cálculo do ICMS"},
        {"ICMS_BASECALCULO_SUBSTITUICAO_V", "Valor do ICMS Substituição"},
        {"VLR_ICMS", "Valor do ICMS"},
        {"ICMS_BASECALCULO_SUBSTITUICAO", "Base de Cálculo do ICMS Substituição"},
        {"VALOR_PRODUTOS", "Valor Total dos Produtos"},
    };
    for (const auto& [c, rotulo] : totais) {
        auto* e = new QLineEdit(calculo);
        // ProximoItens and the loop below find these edits by this name, prefix plus column.
        // Changing either part makes findChild return null, and both places use the result without
        // testing it.
        e->setObjectName(QStringLiteral("edtImposto_") + QLatin1String(c));
        e->setReadOnly(true);
        TDBVinculo::Ligar(e, QryVenda, QLatin1String(c));
        fc->addRow(QString::fromUtf8(rotulo), e);
    }
    // freight, insurance and other charges are typed for the note; the lines take their shares and
    // the totals follow
    for (QLineEdit* e : {findChild<QLineEdit*>(QStringLiteral("edtImposto_VLR_FRETE")),
                         findChild<QLineEdit*>(QStringLiteral("edtImposto_VLR_SEGURO")),
                         findChild<QLineEdit*>(QStringLiteral("edtImposto_VLR_DESPESAS_ASSESSORIAS"))})
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            // editingFinished also comes when the focus merely leaves the edit. ProximoItens makes
            // these edits read-only for returns and issued notes, and the test keeps such notes
            // from being calculated again just by passing through.
            if (!e->isReadOnly())
                ExecutarAcao([this, e] { EncargoDigitado(e); });
        });
    PageImpostos->addTab(calculo, QStringLiteral("Calculo do Imposto"));
    auto memo = [this](const char* campo, const char* aba) {
        auto* m = new QPlainTextEdit(PageImpostos);
        m->setObjectName(QStringLiteral("memo") + QLatin1String(campo));
        TDBVinculo::Ligar(m, QryVenda, QLatin1String(campo));
        PageImpostos->addTab(m, S(aba));
    };
    memo("OBS2", "Informações do Fisco");
    memo("OBS1", "Informações do Contribuinte");
    TabChaveReferencia = new QWidget(PageImpostos);
    auto* lk = new QVBoxLayout(TabChaveReferencia);
    edtChaveReferenciada = new QLineEdit(TabChaveReferencia);
    edtChaveReferenciada->setObjectName(QStringLiteral("edtChaveReferenciada"));
    // The mask holds the 44 digits of an access key in its groups: 2 for the state, 4 for year and
    // month, 14 for the CNPJ, 2 for the model, 3 for the series, 9 for the number, 9 that follow
    // it and the check digit. In a Qt mask a 0 accepts a digit without demanding one, so a partly
    // typed key is possible.
    edtChaveReferenciada->setInputMask(QStringLiteral("00-00/00-00.000.000/0000-00-00-000-000.000.000-000.000.000-0;_"));
    TDBVinculo::Ligar(edtChaveReferenciada, QryVenda, QStringLiteral("CHAVE_NFE_REFERENCIADA"));
    connect(edtChaveReferenciada, &QLineEdit::editingFinished, this, [this] {
        if (!edtChaveReferenciada->isReadOnly())
            ExecutarAcao([this] { PrecosDaCompra(); });
    });
    lk->addWidget(edtChaveReferenciada);
    lk->addStretch(1);
    PageImpostos->addTab(TabChaveReferencia, QStringLiteral("Chave Nota de Referencia"));
    l->addWidget(PageImpostos, 1);

    auto* transp = new QGroupBox(QStringLiteral("Transportadora | Volumes"), TabFinalizar);
    auto* ft = new QFormLayout(transp);
    edtTransportadora = Lookup(transp, "edtTransportadora", QryVenda, "ID_TRANSPORTADORA",
                               QStringLiteral("SELECT * FROM CAD_TRANSPORTADORA WHERE CODIGO=:CODIGO"), "NOME",
                               QStringLiteral("SELECT * FROM CAD_TRANSPORTADORA WHERE %WHERE%"));
    ft->addRow(QStringLiteral("Transportadora"), Linha(edtTransportadora));
    cbFrete = new QComboBox(transp);
    cbFrete->setObjectName(QStringLiteral("cbFrete"));
    const std::pair<const char*, const char*> fretes[] = {
        {"0 - Por conta do emitente", "0"}, {"1 - Por conta do destinatário", "1"}, {"2 - Por conta de terceiros", "2"},
        {"3 - Próprio por conta do remetente", "3"}, {"4 - Próprio por conta do destinatário", "4"}, {"9 - Sem frete", "9"}};
    for (const auto& [t, v] : fretes)
        cbFrete->addItem(S(t), QLatin1String(v));
    TDBVinculo::Ligar(cbFrete, QryVenda, QStringLiteral("FRETE"));
    ft->addRow(QStringLiteral("Frete"), cbFrete);
    for (const auto& [c, r] : {std::pair{"FRETE_ESPECIE", "Espécie"}, std::pair{"FRETE_MARCA", "Marca"},
                               std::pair{"FRETE_NUMERO", "Número"}, std::pair{"FRETE_QUANTIDADE", "Quantidade"},
                               std::pair{"FRETE_PBRUTO", "Peso Bruto"}, std::pair{"FRETE_PLIQUIDO", "Peso Líquido"}}) {
        auto* e = new QLineEdit(transp);
        e->setObjectName(QStringLiteral("edt") + QLatin1String(c));
        TDBVinculo::Ligar(e, QryVenda, QLatin1String(c));
        ft->addRow(S(r), e);
    }
    l->addWidget(transp);
    auto* nav = new QHBoxLayout;
    btnVoltarFinalizar = BotaoNomeado(TabFinalizar, "btnVoltarFinalizar", QStringLiteral("Voltar"));
    btnTransmitir = BotaoNomeado(TabFinalizar, "btnTransmitir", QStringLiteral("F3 | Transmitir"));
    nav->addWidget(btnVoltarFinalizar);
    nav->addStretch(1);
    nav->addWidget(btnTransmitir);
    l->addLayout(nav);
    PageControl->addWidget(TabFinalizar);
    connect(btnVoltarFinalizar, &QPushButton::clicked, this, [this] { MostrarPagina(TabItens, 600); });
    connect(btnTransmitir, &QPushButton::clicked, this, [this] {
        if (Transmitir)
            ExecutarAcao([this] { Transmitir(*this); });
    });
}

void TFrmCadNFe::FormCreate()
{
    MostrarPagina(TabCabecalho, 410);
    edtEmpresa->setText(Parametros->Empresa.Nome);
}

void TFrmCadNFe::MostrarPagina(QWidget* pagina, int altura)
{
    // Each page comes with its own window height; the width the user chose is kept.
    PageControl->setCurrentWidget(pagina);
    resize(width(), altura);
}

int TFrmCadNFe::CodigoNota() const
{
    // Zero means that no note is open, and callers test for it before using the code. Checking the
    // dataset first avoids asking a closed or empty one for a field.
    return QryVenda->Active() && !QryVenda->IsEmpty() ? QryVenda->FieldByName(QStringLiteral("CODIGO")).AsInteger() : 0;
}

void TFrmCadNFe::NovaNota()
{
    const TLeiturasDosDados leituras(*ConexaoPrincipal());
    QryVenda->Close();
    QryVenda->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    // No note is looked for with code -1: the query opens empty, which gives the dataset its
    // columns so that Insert can start a record.
    QryVenda->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(-1);
    QryVenda->Open();
    m_novo = true;
    // An empty text tells RecalcularLinhasSeAOperacaoMudou that no line was computed yet, so the
    // first pass from the header to the items only records the operation.
    m_operacaoDasLinhas.clear();
    QryVenda->Insert();
    // Transmission stays off until Gravar has gone through, the one place that enables it.
    btnTransmitir->setEnabled(false);
    btnGravar->setEnabled(true);
    btnImportar->setEnabled(true);
    AtualizarColunasEditaveis();
}

void TFrmCadNFe::EditarNota(int codigo)
{
    QryVenda->Close();
    QryVenda->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryVenda->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    QryVenda->Open();
    m_novo = false;
    // The code may belong to another company or no longer exist. The form then stays on an empty
    // header; AtoDaNota treats whatever is inserted there as a new note although m_novo is off.
    if (QryVenda->IsEmpty())
        return;
    // Recorded from the stored header before the user can change it, since this is what the saved
    // lines were computed for. ProximoCabecalho compares against it.
    m_operacaoDasLinhas = OperacaoDasLinhas();
    QryVenda->Edit();
    // only a note not signed yet takes the company's series; a key keeps the series it encodes
    const TEstadoDocumento d = LerEstadoDocumento(codigo);
    // Both conditions are needed: a note may still be alterable and yet have a 44-digit key, and a
    // new series would then contradict the one inside that key.
    if (AlteravelNFe(d) && !Chave44(d.Chave)) {
        RelerConfiguracaoFiscal(); // the series as the company has it now
        QryVenda->FieldByName(QStringLiteral("SERIE")).SetAsString(Parametros->NFE.Serie);
    }
    btnTransmitir->setEnabled(false);
    // Importing builds a new note in this same form, so it is not offered while an existing one is
    // being edited.
    btnImportar->setEnabled(false);
    btnGravar->setEnabled(true);
    AtualizarColunasEditaveis();
}

void TFrmCadNFe::GravarNota() { GravarCabecalho(*QryVenda, *QryVendaItem); }

void TFrmCadNFe::ProximoCabecalho()
{
    const TLeiturasDosDados leituras(*ConexaoPrincipal());
    struct Checagem
    {
        TIDBEditDialog* edit;
        const char* tabela;
        const char* campo;
        const char* mensagem;
    };
    const Checagem checagens[] = {{edtCliente, "CAD_CLIENTES", "ID_CLIENTE", "Cliente não localizado!"},
                                  {edtFormaPagto, "CAD_FORMAPAGTO", "ID_FORMAPAGTO", "Forma de Pagamento não localizado!"},
                                  {edtCFOP, "CAD_CFOP", "CFOP", "CFOP não localizado!"}};
    // The checks run in the order of the list and stop at the first failure, with a message and
    // the focus on that edit. Nothing has been saved by then, so a header with a missing client,
    // payment form or CFOP does not reach the lines.
    for (const auto& [edit, tabela, campo, mensagem] : checagens)
        if (!Encontrado(tabela, QryVenda->FieldByName(QLatin1String(campo)))) {
            MsgInformacao(S(mensagem));
            edit->setFocus();
            return;
        }
    // Saved before the lines are touched: recalculating posts them, and each post takes the
    // header's CODIGO and reads the note's state from the database.
    GravarNota();
    RecalcularLinhasSeAOperacaoMudou();
    MostrarPagina(TabItens, 600);
    PageItens->setCurrentIndex(0);
    AtualizarColunasEditaveis();
    AtualizarChaveReferencia();
    CalcularTotais();
}

QString TFrmCadNFe::OperacaoDasLinhas() const
{
    // Joins the two things that decide the lines' tax treatment, the client and the final consumer
    // mark, into one comparable text; client 12 gives "12|" followed by the mark. The bar keeps
    // the two numbers from running together.
    return QryVenda->FieldByName(QStringLiteral("ID_CLIENTE")).AsString() + u'|'
        + QString::number(ConsumidorFinalDaNota(QryVenda->FieldByName(QStringLiteral("CONSUMIDOR_FINAL")).AsString()));
}

// The lines' figures were computed for the recipient and use the header had then; a header changed
// afterwards computes them again (a return's lines keep what the referenced document charged).
void TFrmCadNFe::RecalcularLinhasSeAOperacaoMudou()
{
    const QString agora = OperacaoDasLinhas();
    // The new value is stored even when nothing is recalculated, so it is compared with the next
    // change and not with an older one. Going back and forth without changing the header costs no
    // recalculation.
    const QString antes = std::exchange(m_operacaoDasLinhas, agora);
    if (antes.isEmpty() || antes == agora || QryVendaItem->IsEmpty()
        || FinalidadeDevolucao(QryVenda->FieldByName(QStringLiteral("FINALIDADE")).AsString()))
        return;
    // by item number: a saved line moves the cursor (the totals walk the lines)
    QList<int> itens;
    for (QryVendaItem->First(); !QryVendaItem->Eof(); QryVendaItem->Next())
        itens.append(QryVendaItem->FieldByName(QStringLiteral("ITEM")).AsInteger());
    for (const int item : itens)
        if (QryVendaItem->Locate(QStringLiteral("ITEM"), {item})) {
            // Edit followed by Post changes nothing by itself, but it runs the line's BeforePost,
            // which computes the figures again. As the line is not an insert, its CFOP, price and
            // unit stay as they are.
            QryVendaItem->Edit();
            QryVendaItem->Post();
        }
}

void TFrmCadNFe::AtualizarChaveReferencia()
{
    // The tab for the referenced key is hidden for a normal note, "0", and shown for the other
    // purposes. The code is trimmed before comparing because a fixed-width column pads it.
    const bool mostrar = QryVenda->FieldByName(QStringLiteral("FINALIDADE")).AsString().trimmed() != u"0";
    PageImpostos->setTabVisible(PageImpostos->indexOf(TabChaveReferencia), mostrar);
}

void TFrmCadNFe::PesquisarProduto(const QString& texto)
{
    GridPesquisa->setVisible(!texto.isEmpty());
    // Closed before the test for empty text, so clearing the box also drops the last result.
    // AdicionarProduto then finds the query inactive and does not add a product that is no longer
    // on screen.
    QryPesqProdutos->Close();
    if (texto.isEmpty())
        return;
    PesquisarProdutos(*QryPesqProdutos, texto, Sistema->Empresa(),
                      Parametros->Alerta.EstoqueNegativo.trimmed().toUpper() == u"NAO");
}

void TFrmCadNFe::AdicionarProduto(const QString& referenciaDada)
{
    // its many short reads (the product, the client, the settings, the rights) share one reading
    // transaction and keep their statements prepared for the next line
    const TLeiturasDosDados leituras(*ConexaoPrincipal());
    QString referencia = referenciaDada;
    int codigo = 0;
    QString descricao;
    if (referencia.isEmpty()) {
        // Called without a reference, as by Enter or a double click, the product is the current
        // row of the search. With no search open or no match there is nothing to add.
        if (!QryPesqProdutos->Active() || QryPesqProdutos->IsEmpty())
            return;
        referencia = QryPesqProdutos->FieldByName(QStringLiteral("REFERENCIA")).AsString().trimmed();
        codigo = QryPesqProdutos->FieldByName(QStringLiteral("CODIGO")).AsInteger();
        descricao = QryPesqProdutos->FieldByName(QStringLiteral("DESCRICAO")).AsString();
    } else {
        codigo = BuscarCodigoProduto(referencia);
        descricao = BuscarDescricaoProduto(referencia);
    }
    if (referencia.isEmpty())
        return;
    // Checked before the header is saved and a line started, so a product turned away here leaves
    // no trace on the note.
    if (ProdutoSemNCM(referencia)) {
        MsgInforma(QStringLiteral("Produto: \"") + descricao + QStringLiteral("\"\r\nCorrija no cadastro do produto."),
                   QStringLiteral("Código NCM do produto Inválido!"));
        return;
    }
    // A product goes on the note once. Its quantity is raised on the line it already has and not
    // through a second line.
    if (QryVendaItem->Lookup(QStringLiteral("REFERENCIA_PRODUTO"), {referencia}, QStringLiteral("ITEM")).isValid()) {
        MsgInforma(QStringLiteral("protudo ja lancado"));
        return;
    }
    GravarNota();
    int ultimo = 0;
    for (QryVendaItem->First(); !QryVendaItem->Eof(); QryVendaItem->Next())
        ultimo = std::max(ultimo, QryVendaItem->FieldByName(QStringLiteral("ITEM")).AsInteger());
    QryVendaItem->Append();
    QryVendaItem->FieldByName(QStringLiteral("ITEM")).SetAsInteger(ultimo + 1);
    QryVendaItem->FieldByName(QStringLiteral("ID_PRODUTO")).SetAsInteger(codigo);
    QryVendaItem->FieldByName(QStringLiteral("REFERENCIA_PRODUTO")).SetAsString(referencia);
    // The three fields above are enough, because BeforePost brings the description, price, unit,
    // rates and taxes, and AfterPost the note's totals. If BeforePost refuses the line, the search
    // text below is not cleared.
    QryVendaItem->Post();
    edtPesquisa->clear();
    edtPesquisa->setFocus();
}

void TFrmCadNFe::CarregarProduto(TCrvQuery& item, bool novo, const TCrvQuery* produto)
{
    const QString referencia = item.FieldByName(QStringLiteral("REFERENCIA_PRODUTO")).AsString().trimmed();
    // A blank reference or "0" names no product, and the line keeps what it has.
    if (referencia.isEmpty() || referencia == u"0")
        return;
    int codigo = item.FieldByName(QStringLiteral("ID_PRODUTO")).AsInteger();
    if (produto) {
        codigo = produto->FieldByName(QStringLiteral("CODIGO")).AsInteger();
        item.FieldByName(QStringLiteral("ID_PRODUTO")).SetAsInteger(codigo);
    } else {
        // A line that has no product code yet gets it through its reference, and the code is
        // written back to the line because the totals later look the product up by it.
        if (codigo < 1) {
            codigo = BuscarCodigoProduto(referencia);
            item.FieldByName(QStringLiteral("ID_PRODUTO")).SetAsInteger(codigo);
        }
        QryProduto->Close();
        QryProduto->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
        QryProduto->Open();
        // Leaving here keeps the line's description, rates and price untouched. The defaults for
        // quantity and unit further down are skipped as well.
        if (QryProduto->IsEmpty())
            return;
        produto = QryProduto;
    }
    auto p = [produto](const char* n) -> const TCrvField& { return produto->FieldByName(QLatin1String(n)); };
    auto i = [&item](const char* n) -> TCrvField& { return item.FieldByName(QLatin1String(n)); };
    auto valor = [&p](const char* n) { return p(n).IsNull() ? Currency(0) : p(n).AsCurrency(); };
    i("DESCRICAO").SetAsString(p("DESCRICAO").AsString());
    i("NCM").SetAsString(p("ID_NCM").AsString());
    i("CEST").SetAsString(p("ID_CEST").AsString());
    // The rates are taken from the register at every post, not just the first, so editing a line
    // brings in a rate changed since. The tax calculation may then replace the ICMS rate with the
    // one it applied.
    i("ICMS").SetAsCurrency(valor("ALIQ_ICMS"));
    i("IPI").SetAsCurrency(valor("ALIQ_IPI"));
    i("PPIS").SetAsCurrency(valor("ALIQ_PIS"));
    i("PCOFINS").SetAsCurrency(valor("ALIQ_COFINS"));
    // CFOP, price, unit and cost are set for a new line alone. On an edit they stay, since the
    // user may have typed them or they came from the purchase being returned.
    if (novo) {
        // a return's items take the note's CFOP (1202, 5202...): the product's is the one it is sold with
        const int cfopNota = QryVenda->FieldByName(QStringLiteral("CFOP")).AsInteger();
        const bool devolucao = FinalidadeDevolucao(QryVenda->FieldByName(QStringLiteral("FINALIDADE")).AsString());
        int cfopProduto = 0;
        // Outside a copy the CFOP is looked up for the client and product. In a copy it is read
        // from the product row already in memory, by comparing the client's state with the
        // company's.
        if (!m_copia)
            cfopProduto = BuscarCFOPProduto(QryVenda->FieldByName(QStringLiteral("ID_CLIENTE")).AsInteger(), codigo);
        else if (m_copia->ufCliente)
            cfopProduto = p(*m_copia->ufCliente != Parametros->Empresa.UF ? "CFOP_FORA_ESTADO" : "CFOP_DENTRO_ESTADO").AsInteger();
        // On a return whose header has CFOP 1202, a product sold with 5102 gets 1202. A return
        // without a CFOP in its header, like an ordinary note, gets the product's 5102.
        i("CFOP").SetAsString(QString::number(devolucao && cfopNota > 0 ? cfopNota : cfopProduto));
        // An item from a sales order keeps the order's price; a return to a supplier takes what
        // the referenced purchase paid (the sale price until its key is typed); others the product's.
        if (i("VLR_UNIT").IsNull() || i("VLR_UNIT").AsCurrency() <= Currency(0)) {
            // A product missing from the purchase, or a purchase not found, gives zero from the
            // map, and zero falls back to the sale price. The referenced key is often typed later;
            // PrecosDaCompra then corrects the prices.
            const QMap<int, Currency> compra = DevolucaoAoFornecedor() ? PrecosDaCompraReferenciada(CodigoNota()) : QMap<int, Currency>();
            i("VLR_UNIT").SetAsCurrency(compra.value(codigo) > Currency(0) ? compra.value(codigo) : valor("PRC_VENDA"));
        }
        i("UND").SetAsString(p("UNIDADE").AsString());
        i("VLR_CUSTO_PRODUTO").SetAsCurrency(valor("PRC_CUSTO"));
    }
    // A missing, zero or negative quantity becomes 1, so a line is not stored with nothing on it.
    if (i("QUANTIDADE").IsNull() || i("QUANTIDADE").AsCurrency() <= Currency(0))
        i("QUANTIDADE").SetAsCurrency(Currency(1));
    if (i("UND").AsString().trimmed().isEmpty()) {
        // Reached when the line has no unit, on edits as well. The register's unit is tried first,
        // and "PC" stands in when that is blank too, so the line does not stay without one.
        const QString und = p("UNIDADE").AsString().trimmed();
        i("UND").SetAsString(und.isEmpty() ? QStringLiteral("PC") : und);
    }
}

void TFrmCadNFe::AntesDeGravarItem(TCrvQuery& item)
{
    const TLeiturasDosDados leituras(*ConexaoPrincipal());
    const QString referencia = item.FieldByName(QStringLiteral("REFERENCIA_PRODUTO")).AsString().trimmed();
    // During a copy the product row is already in memory, and Produto has tested its description,
    // so the search that follows is skipped. A null sends the line through the ordinary path,
    // where an unknown reference stops the post.
    const TCrvQuery* produto = m_copia ? m_copia->Produto(referencia) : nullptr;
    if (!produto && BuscarDescricaoProduto(referencia).isEmpty())
        throw ECrvException(QStringLiteral("Produto informado \"") + referencia + QStringLiteral("\" não existe"));
    auto i = [&item](const char* n) -> TCrvField& { return item.FieldByName(QLatin1String(n)); };
    auto v = [this](const char* n) -> const TCrvField& { return QryVenda->FieldByName(QLatin1String(n)); };
    i("CODIGO").SetAsInteger(CodigoNota());
    i("EMPRESA").SetValue(v("EMPRESA").Value());
    // Header values repeated on the line are copied at every post, so a line saved again picks up
    // a header changed meanwhile. FindField lets a column that the table does not have be passed
    // over.
    for (const auto& [coluna, origem] :
         {std::pair{"NUMERO_NOTAFISCAL", "NUMERO_NOTAFISCAL"}, std::pair{"MODELO", "MODELO"}, std::pair{"SERIE", "SERIE"},
          std::pair{"TIPONF", "TIPO_NF"}, std::pair{"DATA_EMISSAO", "EMISSAO"}, std::pair{"OPERACAO", "OPERACAO"},
          std::pair{"ID_CLIENTE", "ID_CLIENTE"}, std::pair{"ID_VENDEDOR", "ID_VENDEDOR"}, std::pair{"TABELA", "TABELA"},
          std::pair{"FORMAPAGTO", "ID_FORMAPAGTO"}, std::pair{"TRANSPORTADORA", "ID_TRANSPORTADORA"}})
        if (TCrvField* f = item.FindField(QLatin1String(coluna)))
            f->SetValue(v(origem).Value());
    // The state decides what may be overwritten: an insert counts as new and takes price, unit and
    // CFOP from the register, an edit keeps them.
    CarregarProduto(item, item.State() == TDataSetState::dsInsert, produto);
    // the line's figures from the one calculation, for this note's recipient
    if (i("QUANTIDADE").IsNull() || i("QUANTIDADE").AsCurrency() <= Currency(0))
        i("QUANTIDADE").SetAsCurrency(Currency(1));
    // the form's discount is the percentage typed on the line; a return to a supplier may state it
    // as a value instead
    const bool devolucaoAoFornecedor = DevolucaoAoFornecedor();
    // Without a percentage the value is set to zero, so a discount computed for an earlier
    // percentage does not outlive it. On a return to a supplier the value may have been typed by
    // itself and is kept.
    if ((i("DESCONTO").IsNull() || i("DESCONTO").AsCurrency() <= Currency(0)) && !devolucaoAoFornecedor)
        i("VLR_DESCONTO").SetAsCurrency(Currency(0));
    if (devolucaoAoFornecedor) {
        const Currency unitario = i("VLR_UNIT").IsNull() ? Currency(0) : i("VLR_UNIT").AsCurrency();
        const Currency desconto = i("VLR_DESCONTO").IsNull() ? Currency(0) : i("VLR_DESCONTO").AsCurrency();
        if (unitario <= Currency(0))
            throw ECrvException(QStringLiteral("Vl Unit. do item %1: informe o valor pago ao fornecedor, maior que zero.")
                                    .arg(i("ITEM").AsInteger()));
        // The limit is the line's value rounded to cents, as the discount is: 3 units at 10.005
        // make 30.015, which rounds to 30.02, so a discount of 30.02 passes and 30.03 is refused.
        const Currency bruto = RoundABNT(unitario * i("QUANTIDADE").AsCurrency(), 2);
        if (desconto < Currency(0) || desconto > bruto)
            throw ECrvException(QStringLiteral("Desconto do item %1: de 0,00 a %2 (o valor do item).")
                                    .arg(i("ITEM").AsInteger())
                                    .arg(bruto.ToBR(2, true)));
    }
    TItemTributos entrada = produto ? ItemDaLinha(item, produto) : ItemDaLinha(item);
    // For a typed line the client's tax operation is read each time, as the header may have
    // changed since the last one. In a copy the client is fixed, and the operation read at the
    // start is used again.
    const TTributosItem t = CalcularTributosItem(
        entrada, m_copia ? m_copia->operacao
                         : OperacaoDaNota(v("ID_CLIENTE").AsInteger(), ConsumidorFinalDaNota(v("CONSUMIDOR_FINAL").AsString())));
    // Written after the calculation, which worked with the quantity as typed; 1.23456 is stored as
    // 1.2346. The copy's totals must use the stored figure, hence the correction of `entrada`
    // further down.
    i("QUANTIDADE").SetAsCurrency(i("QUANTIDADE").AsCurrency().Arredondar(4));
    i("VLR_DESCONTO").SetAsCurrency(t.vDesc);
    // The line's total is its products less the discount, with no tax added: 100.00 with a
    // discount of 5.00 gives 95.00. IPI, freight and the other charges enter in the note's total.
    i("VLR_TOTAL").SetAsCurrency(t.vProd - t.vDesc);
    // Stores the rate the calculation applied, which need not be the register's rate that
    // CarregarProduto put there a moment ago.
    i("ICMS").SetAsCurrency(t.pICMS);
    i("BASE_ICMS").SetAsCurrency(t.vBC);
    i("VLR_ICMS").SetAsCurrency(t.vICMS);
    i("BICMS_ST").SetAsCurrency(t.vBCST);
    i("BASE_PIS_ICMS").SetAsCurrency(t.vBCPIS);
    i("VPIS").SetAsCurrency(t.vPIS);
    i("BASE_COFINS_ICMS").SetAsCurrency(t.vBCCOFINS);
    i("VCOFINS").SetAsCurrency(t.vCOFINS);
    i("BASE_IPI").SetAsCurrency(t.vBCIPI);
    i("VLR_IPI").SetAsCurrency(t.vIPI);
    i("SN_ALIQCREDITO").SetAsCurrency(t.pCredSN);
    i("SN_VCREDITO").SetAsCurrency(t.vCredICMSSN);
    if (m_copia) {
        // as the totals would read them of the line now: its quantity rounded, its discount's value
        if (!produto)
            m_copia->entradasValidas = false;
        // Brings the kept inputs to what ItemDaLinha would find on the stored line, so that totals
        // made from them agree with totals made by reading the lines again.
        entrada.Quantidade = i("QUANTIDADE").AsCurrency() > Currency() ? i("QUANTIDADE").AsCurrency() : Currency(1);
        if (entrada.PercentualDesconto <= Currency())
            entrada.ValorDesconto = t.vDesc;
        // Appended once per line and in posting order. CalcularTotais compares the number of
        // entries with the number of lines before it trusts them.
        m_copia->entradas.append(entrada);
    }
}

void TFrmCadNFe::CalcularTotais()
{
    const TLeiturasDosDados leituras(*ConexaoPrincipal());
    // Runs from several events, some of which may come with no note open or none saved yet; there
    // is nothing to sum then.
    if (!QryVenda->Active() || QryVenda->IsEmpty() || CodigoNota() == 0)
        return;
    // an issued note's totals are its document's: shown as they are, never computed again
    if (QryVenda->State() != TDataSetState::dsInsert && !AlteravelNFe(LerEstadoDocumento(CodigoNota())))
        return;
    // the note's figures are the sums of its lines' (freight and insurance split over them); a
    // return's lines hold what the referenced document charged
    const bool devolucao = FinalidadeDevolucao(QryVenda->FieldByName(QStringLiteral("FINALIDADE")).AsString());
    auto nota = [this](const char* n) {
        const TCrvField& f = QryVenda->FieldByName(QLatin1String(n));
        return f.IsNull() ? Currency(0) : f.AsCurrency();
    };
    QList<TItemTributos> entradas;
    Currency baseDevolucao(0);
    // The loops below walk the line dataset itself and so move the cursor the user sees; it is put
    // back once they are done.
    const int atual = QryVendaItem->RecNo();
    // an order's copy has each line's inputs from its check (every line written, none typed)
    const bool daCopia =
        m_copia && m_copia->entradasValidas && m_copia->entradas.size() == QryVendaItem->RecordCount();
    // The tax inputs are taken over ready, but the ICMS base of a return still has to be gathered
    // from the stored lines.
    if (daCopia) {
        entradas = m_copia->entradas;
        for (QryVendaItem->First(); !QryVendaItem->Eof(); QryVendaItem->Next()) {
            const TCrvField& b = QryVendaItem->FieldByName(QLatin1String("BASE_ICMS"));
            const TCrvField& icmsLinha = QryVendaItem->FieldByName(QLatin1String("VLR_ICMS"));
            // A base counts only together with a positive ICMS value. A line with base 100.00 and
            // ICMS 0.00 adds nothing, while one with base 200.00 and ICMS 36.00 adds its 200.00.
            if (!b.IsNull() && b.AsCurrency() > Currency(0) && !icmsLinha.IsNull() && icmsLinha.AsCurrency() > Currency(0))
                baseDevolucao += b.AsCurrency();
        }
    }
    // the lines' products in one read, not one a line (an order's copy has them already)
    TProdutosDasLinhas lidos;
    // The product codes are collected in a first walk so that one read can bring all the rows; the
    // loop after it takes each from memory. A copy uses the products it already holds.
    if (!m_copia) {
        QList<int> codigos;
        for (QryVendaItem->First(); !QryVendaItem->Eof(); QryVendaItem->Next())
            codigos.append(QryVendaItem->FieldByName(QStringLiteral("ID_PRODUTO")).AsInteger());
        lidos = TProdutosDasLinhas::PorCodigos(codigos);
    }
    TProdutosDasLinhas& registros = m_copia ? m_copia->produtos : lidos;
    for (QryVendaItem->First(); !daCopia && !QryVendaItem->Eof(); QryVendaItem->Next()) {
        const TCrvField& b = QryVendaItem->FieldByName(QStringLiteral("BASE_ICMS"));
        if (!b.IsNull() && b.AsCurrency() > Currency(0) && !QryVendaItem->FieldByName(QStringLiteral("VLR_ICMS")).IsNull()
            && QryVendaItem->FieldByName(QStringLiteral("VLR_ICMS")).AsCurrency() > Currency(0))
            baseDevolucao += b.AsCurrency();
        // A line whose product is not among those read still counts: its inputs are then built by
        // the form of ItemDaLinha that takes no product row.
        const TCrvQuery* produto = registros.Codigo(QryVendaItem->FieldByName(QStringLiteral("ID_PRODUTO")).AsInteger());
        entradas.append(produto ? ItemDaLinha(*QryVendaItem, produto) : ItemDaLinha(*QryVendaItem));
    }
    Currency base(0), icms(0), baseST(0), valorST(0), ipi(0), pis(0), cofins(0), total(0), produtos(0);
    // A return skips the calculation, so these sums stay zero. Its figures come from what the
    // lines already store, through baseDevolucao and QrySomaProduto.
    if (!devolucao) {
        for (const TTributosItem& t :
             TributosDaNota(entradas,
                            OperacaoDaNota(QryVenda->FieldByName(QStringLiteral("ID_CLIENTE")).AsInteger(),
                                           ConsumidorFinalDaNota(QryVenda->FieldByName(QStringLiteral("CONSUMIDOR_FINAL")).AsString())),
                            nota("VLR_FRETE"), nota("VLR_SEGURO"), nota("VLR_DESPESAS_ASSESSORIAS"))) {
            base += t.vBC;
            icms += t.vICMS;
            baseST += t.vBCST;
            // The header keeps one figure for tax substitution, so the FCP part is added to the
            // ICMS part: 18.00 and 2.00 are stored as 20.00.
            valorST += t.vICMSST + t.vFCPST;
            ipi += t.vIPI;
            pis += t.vPIS;
            cofins += t.vCOFINS;
            total += t.ValorTotal();
            produtos += t.vProd;
        }
    }
    // The record number is 0 when the note has no lines, and then there is no position to return
    // to.
    if (atual > 0)
        QryVendaItem->SetRecNo(atual);
    QrySomaProduto->Close();
    QrySomaProduto->ParamByName(QStringLiteral("IDVENDA")).SetAsInteger(CodigoNota());
    QrySomaProduto->Open();
    auto s = [this](const char* n) { return QrySomaProduto->FieldByName(QLatin1String(n)).AsCurrency(); };
    // An insert or an edit in progress is carried on, so pending header changes are kept and
    // posted together with the totals.
    if (QryVenda->State() == TDataSetState::dsBrowse)
        QryVenda->Edit();
    auto c = [this](const char* n) -> TCrvField& { return QryVenda->FieldByName(QLatin1String(n)); };
    // Reads the header as it is at the moment of the call, including values written a few lines
    // earlier. The total of a return depends on that for IPI and other charges.
    auto v = [&c](const char* n) { return c(n).IsNull() ? Currency(0) : c(n).AsCurrency(); };
    c("ICMS_BASECALCULO").SetAsCurrency(devolucao ? baseDevolucao : base);
    c("ICMS_BASECALCULO_SUBSTITUICAO").SetAsCurrency(baseST);
    c("ICMS_BASECALCULO_SUBSTITUICAO_V").SetAsCurrency(valorST);
    // The note's discount is the sum of its lines' and is overwritten each time; it is not a
    // figure typed for the note.
    c("VLR_DESCONTO").SetAsCurrency(s("TOT_VDESC"));
    c("QTDE_PRODUTOS").SetAsCurrency(s("TOT_QTDE"));
    // the sum of the lines' product values, as the document states it
    c("VALOR_PRODUTOS").SetAsCurrency(devolucao ? RoundABNT(s("TOT_VUNIT_QTDE"), 2) : produtos);
    c("ICMS_VALOR").SetAsCurrency(devolucao ? s("TOT_VICMS") : icms);
    c("VLR_ICMS").SetAsCurrency(devolucao ? s("TOT_VICMS") : icms);
    c("IPI_VALOR").SetAsCurrency(devolucao ? s("TOT_VIPI") : ipi);
    c("VLR_PIS").SetAsCurrency(devolucao ? s("TOT_VPIS") : pis);
    c("VLR_COFINS").SetAsCurrency(devolucao ? s("TOT_VCOFINS") : cofins);
    // a sale's other charges are the note's, typed (never less than its lines hold); a return's the
    // sum of its lines' shares
    if (devolucao || v("VLR_DESPESAS_ASSESSORIAS") < s("TOT_OUTROS"))
        c("VLR_DESPESAS_ASSESSORIAS").SetAsCurrency(s("TOT_OUTROS"));
    c("VLR_CUSTO_PRODUTO").SetAsCurrency(RoundABNT(s("TOT_CUSTO_PRODUTO"), 2));
    c("TOTAL_NF").SetAsCurrency(devolucao ? s("TOT_VTOTAL") + v("VLR_FRETE") + v("VLR_SEGURO") + v("IPI_VALOR")
                                                + v("VLR_DESPESAS_ASSESSORIAS")
                                          : total);
    try {
        QryVenda->Post();
    } catch (...) {
        // Takes the dataset out of editing so that totals which were not saved do not stay on
        // screen as if they were. Header changes still pending go with them; the error travels on
        // to the caller.
        QryVenda->Cancel();
        throw;
    }
}

void TFrmCadNFe::ProximoItens()
{
    const TLeiturasDosDados leituras(*ConexaoPrincipal());
    CalcularTotais();
    ExecutarAcao([this] { Gravar(); });
    // a return's freight, insurance and other charges are its share of the referenced document's, not typed
    const bool devolucao = FinalidadeDevolucao(QryVenda->FieldByName(QStringLiteral("FINALIDADE")).AsString());
    for (const char* c : {"edtImposto_VLR_FRETE", "edtImposto_VLR_SEGURO", "edtImposto_VLR_DESPESAS_ASSESSORIAS"})
        findChild<QLineEdit*>(QLatin1String(c))->setReadOnly(devolucao || !AlteravelNFe(LerEstadoDocumento(CodigoNota())));
    MostrarPagina(TabFinalizar, 510);
}

void TFrmCadNFe::EncargoDigitado(QLineEdit* e)
{
    TDBVinculo* v = TDBVinculo::De(e);
    if (!v || !v->Field())
        return;
    // A text that the binding refused has not reached the field, so calculating would use the old
    // value while the edit shows something else. The user is told and nothing is summed.
    if (v->TemRecusado()) {
        v->AvisarRecusado();
        return;
    }
    TCrvField& f = *v->Field();
    // The negative value is already in the field by now. It is replaced by zero and the edit
    // refreshed before the error is raised, so a later save cannot carry it.
    if (!f.IsNull() && f.AsCurrency() < Currency(0)) {
        if (QryVenda->State() == TDataSetState::dsBrowse)
            QryVenda->Edit();
        f.SetAsCurrency(Currency(0));
        v->Atualizar();
        throw ECrvException(QStringLiteral("%1: o valor não pode ser negativo.").arg(v->Rotulo()));
    }
    // Spreads the charge over the lines in the calculation and posts the header, so the amount
    // typed is stored at once and not just at the next Gravar.
    CalcularTotais();
    // An earlier Gravar switched this button off; the note has changed, so saving is offered
    // again.
    btnGravar->setEnabled(true);
}

void TFrmCadNFe::Gravar()
{
    PageImpostos->setCurrentIndex(0);
    if (!QryVendaItem->Active() || QryVendaItem->IsEmpty()) {
        MsgInforma(QStringLiteral("Informe os itens da NF-e"));
        return;
    }
    // A note created while QryCaixaUsuario had no row gets a second chance here. If there is still
    // none, the save goes on and the field stays as it is.
    if (QryVenda->FieldByName(QStringLiteral("ID_CAIXA")).AsInteger() < 1) {
        BaseDados->QryCaixaUsuario->Close();
        BaseDados->QryCaixaUsuario->Open();
        if (!BaseDados->QryCaixaUsuario->IsEmpty()) {
            if (QryVenda->State() == TDataSetState::dsBrowse)
                QryVenda->Edit();
            QryVenda->FieldByName(QStringLiteral("ID_CAIXA")).SetAsInteger(BaseDados->QryCaixaUsuario->FieldByName(QStringLiteral("ID")).AsInteger());
        }
    }
    // A line still being typed is posted before the header. Its events check it and recalculate
    // the totals, so the header saved next already includes it.
    if (Editando(QryVendaItem))
        QryVendaItem->Post();
    GravarNota();
    // From here until the next change the note offers transmission instead of saving. Both lines
    // run after the save, so a failure leaves the buttons as they were.
    btnGravar->setEnabled(false);
    btnTransmitir->setEnabled(true);
}

void TFrmCadNFe::AbrirParcelas()
{
    // Closed and opened again even for the same note, since instalments are inserted and deleted
    // by statements that go past this dataset.
    QryCtaReceber->Close();
    QryCtaReceber->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryCtaReceber->ParamByName(QStringLiteral("IDVENDA")).SetAsInteger(CodigoNota());
    QryCtaReceber->Open();
}

void TFrmCadNFe::GerarParcelas()
{
    const QString titulo = QStringLiteral("Contas a Receber");
    auto c = [this](const char* n) -> const TCrvField& { return QryVenda->FieldByName(QLatin1String(n)); };
    const int forma = c("ID_FORMAPAGTO").AsInteger();
    QryFormaPagto->Close();
    QryFormaPagto->ParamByName(QStringLiteral("FORMAPAGTO")).SetAsInteger(forma);
    QryFormaPagto->Open();
    // A null or negative total is treated as zero, and zero ends the routine below with a message,
    // so no instalment of nothing or less is created.
    Currency total = c("TOTAL_NF").IsNull() ? Currency(0) : c("TOTAL_NF").AsCurrency();
    if (total < Currency(0))
        total = Currency(0);
    AbrirParcelas();
    if (total == Currency(0)) {
        MsgInforma(QStringLiteral("Não há saldo disponivel para gerar faturas."));
        return;
    }
    // Instalments are not added to existing ones; they have to be deleted first, which keeps a
    // second click from doubling the debt.
    if (!QryCtaReceber->IsEmpty()) {
        MsgInforma(QStringLiteral("Fatura já existe"));
        return;
    }
    if (forma <= 0) {
        MsgInforma(QStringLiteral("É necessário informar a forma de pagamento"), titulo);
        return;
    }
    if (c("ID_CLIENTE").AsInteger() <= 0) {
        MsgInforma(QStringLiteral("É necessário informar um cliente"), titulo);
        return;
    }
    QList<int> dias;
    // Each term of the payment form becomes one instalment. A form without terms still yields one
    // row through the left join, with DIAS null, and that row must not count as a term.
    for (QryFormaPagto->First(); !QryFormaPagto->Eof(); QryFormaPagto->Next())
        if (!QryFormaPagto->FieldByName(QStringLiteral("DIAS")).IsNull())
            dias.append(QryFormaPagto->FieldByName(QStringLiteral("DIAS")).AsInteger());
    // cash has no terms: one instalment, at sight
    if (dias.isEmpty() && !QryFormaPagto->IsEmpty()
        && QryFormaPagto->FieldByName(QStringLiteral("TIPO_PAGAMENTO")).AsString().trimmed() == u"FPDINHEIRO")
        dias.append(0);
    if (dias.isEmpty()) {
        MsgInforma(QStringLiteral(" Quantidades de parcelas abaixo de 1. Não é possivel prosseguir.\r\n\r\nVerifique o cadastro da "
                                  "forma de pagamento, no campo \"PRAZOS\" "),
                   titulo);
        return;
    }
    // The loop above left the cursor past the last row. The payment form's own columns are the
    // same on every row of the join, so the first one serves for reading them.
    QryFormaPagto->First();
    auto f = [this](const char* n) { const TCrvField& x = QryFormaPagto->FieldByName(QLatin1String(n)); return x.IsNull() ? Currency(0) : x.AsCurrency(); };
    const QDate emissao = c("EMISSAO").AsDate();
    const QList<TParcelaNFe> parcelas = CalcularParcelasNFe(total, f("ACRESCIMO"), f("DESCONTO"), dias, emissao,
                                                            QryFormaPagto->FieldByName(QStringLiteral("VENCIMENTO_DIA")).AsInteger(),
                                                            RestoNaPrimeiraParcela(QryFormaPagto->FieldByName(QStringLiteral("ARREDONDAR")).AsString()));
    const Currency minima = f("PARCELAMINIMA");
    // The minimum is compared with the first instalment. A minimum of zero or null means there is
    // none; with a minimum of 50.00 and instalments of 33.34 nothing is created.
    if (minima > Currency(0) && minima > parcelas.first().Valor) {
        MsgInforma(QStringLiteral("Não atingiu parcela minima exigida pelo sistema. \r\n\r\nParcela minima exigida...: R$ ") +
                       minima.ToBR(2, true) + QStringLiteral("\r\nParcela do cliente.......: R$ ") + parcelas.first().Valor.ToBR(2, true),
                   titulo);
        return;
    }
    const int codigo = CodigoNota();
    {
        // The act is asked for before the first insert, and a refusal leaves the tables as they
        // were. The inner block ends both the transaction and the act before the list is read
        // again.
        const TAtoEmCurso ato = IniciarAtoDaNota();
        if (!ato)
            return;
        TTransacaoRotina t;
        // The instalments stand or fall together: the commit comes after the last insert, so an
        // error in the third also drops the first two. NOTAFISCAL receives the sale's code, like
        // IDVENDA, and DOCUMENTO joins it to the instalment padded to three digits, so instalment
        // 2 of sale 1234 is 1234/002.
        for (const TParcelaNFe& p : parcelas)
            ConexaoPrincipal()->ExecSQL(
                QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, NOTAFISCAL, IDOPERADOR, CLIENTE, DATA, HISTORICO, "
                               "VALOR, VALOR_PAGO, FORMA_PAGTO, VENDEDOR, PARCELA, DOCUMENTO, VENCIMENTO, QUITADO, ESPECIE) VALUES "
                               "(:E, :V, :V, :O, :C, :D, :H, :VAL, :PAGO, :F, :VEND, :P, :DOC, :VENC, :Q, :ESP)"),
                {{QStringLiteral("E"), Sistema->Empresa()},
                 {QStringLiteral("V"), codigo},
                 {QStringLiteral("O"), Usuario->ID()},
                 {QStringLiteral("C"), c("ID_CLIENTE").AsInteger()},
                 {QStringLiteral("D"), emissao},
                 {QStringLiteral("H"), QStringLiteral("ORIGEM: NF-e | CÓDIGO DA VENDA: ") + QString::number(codigo)},
                 {QStringLiteral("VAL"), ValorParametro(p.Valor)},
                 {QStringLiteral("F"), forma},
                 {QStringLiteral("VEND"), c("ID_VENDEDOR").IsNull() ? QVariant() : QVariant(c("ID_VENDEDOR").AsInteger())},
                 {QStringLiteral("P"), p.Numero},
                 {QStringLiteral("DOC"), QString::number(codigo) + u'/' + QStringLiteral("%1").arg(p.Numero, 3, 10, QLatin1Char('0'))},
                 {QStringLiteral("VENC"), p.Vencimento},
                 // an instalment due on the day of issue is received with the note
                 {QStringLiteral("PAGO"), ValorParametro(p.Vencimento == emissao ? p.Valor : Currency(0))},
                 {QStringLiteral("Q"), p.Vencimento == emissao ? QStringLiteral("SIM") : QStringLiteral("NAO")},
                 {QStringLiteral("ESP"), EspecieParcelaNFe(BuscarTipoPagamento(forma))}});
        t.Commit();
    }
    // Summed from the instalments and not taken from TOTAL_NF, because the payment form's
    // surcharge and discount also enter their calculation and the two amounts may differ.
    FValorParcelas = Currency(0);
    for (const TParcelaNFe& p : parcelas)
        FValorParcelas += p.Valor;
    FGerouParcelas = FValorParcelas > Currency(0);
    AbrirParcelas();
}

void TFrmCadNFe::ExcluirParcelas()
{
    AbrirParcelas();
    if (QryCtaReceber->IsEmpty()) {
        MsgInforma(QStringLiteral("não há dados para excluir"));
        return;
    }
    // an issued note's instalments are its document's: only its cancellation takes them back
    const TEstadoDocumento d = LerEstadoDocumento(CodigoNota());
    if (!AlteravelNFe(d)) {
        MsgInforma(QStringLiteral("A NF-e %1 foi emitida: suas faturas só mudam pelo cancelamento da nota.").arg(d.Numero),
                   QStringLiteral("Excluir Fatura"));
        return;
    }
    if (!ExibirPergunta(QStringLiteral("Excluir Fatura"), QString(), QStringLiteral("Deseja Excluir as faturas?"),
                        QStringLiteral("EXCLUIR"), QString()))
        return;
    const TAtoEmCurso ato = IniciarAtoDaNota();
    if (!ato)
        return;
    // Runs after the state check, the question and the act, so a refusal at one of those points
    // leaves the instalments in place. The list is then read again to show what remains.
    ExcluirContasReceberVenda(CodigoNota());
    AbrirParcelas();
}

void TFrmCadNFe::Importar()
{
    if (Editando(QryVenda)) {
        QryVenda->Cancel();
        QryVenda->Close();
    }
    const int pedido = EscolherPedido ? EscolherPedido() : 0;
    if (pedido > 0)
        ImportarPedido(pedido);
}

void TFrmCadNFe::ImportarPedido(int pedido)
{
    // the order, the client's standing and the rights are read as a new note's are
    const TLeiturasDosDados leituras(*ConexaoPrincipal());
    QryPedidoVenda->Close();
    QryPedidoVenda->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(pedido);
    QryPedidoVenda->Open();
    if (QryPedidoVenda->IsEmpty())
        return;
    // an order is invoiced on one document: open, and held by no other sale or note (the database
    // keeps its holder too, for two terminals importing it at once)
    {
        // read under the order's lock: a change of it not yet committed on another terminal (its
        // cancellation) is waited for and then seen
        TCrvConexao& c = *ConexaoPrincipal();
        QString recusa;
        // The block may run more than once, so it must not carry anything over: the refusal is
        // cleared at its start, and it does nothing that the user would notice twice.
        RepetirEmConflito(c, [&] {
            recusa.clear();
            TCrvQuery q(&c);
            // The order is locked before its holder is looked up; asked in the other order, a
            // change made between the two reads could be missed.
            q.SetSQL(QStringLiteral("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = :P WITH LOCK"));
            q.ParamByName(QStringLiteral("P")).SetAsInteger(pedido);
            q.Open();
            TCrvQuery d(&c);
            d.SetSQL(QStringLiteral("SELECT ID_VENDA FROM PEDIDOS_DOCUMENTO WHERE ID_PEDIDO = :P"));
            d.ParamByName(QStringLiteral("P")).SetAsInteger(pedido);
            d.Open();
            // An order that has disappeared is refused like one that is not open. The check for a
            // document already holding it comes second, so an order that is closed and imported
            // reports the first reason.
            if (q.IsEmpty() || q.Fields(0).AsString().trimmed() != u"ABERTO")
                recusa = QStringLiteral("Pedido %1 não está em aberto e não pode ser importado.").arg(pedido);
            else if (!d.IsEmpty())
                recusa = QStringLiteral("Pedido %1 já foi importado na venda %2 e não pode ser importado novamente.")
                             .arg(pedido)
                             .arg(d.Fields(0).AsInteger());
        });
        // The message waits until the reads are over, so a repetition after a conflict cannot show
        // it twice.
        if (!recusa.isEmpty()) {
            MsgInforma(recusa, QStringLiteral("Importação de Pedido"));
            return;
        }
    }
    auto p = [this](const char* n) -> const TCrvField& { return QryPedidoVenda->FieldByName(QLatin1String(n)); };
    if (!ExibirPergunta(QStringLiteral("IMPORTAR PEDIDO "), QString(),
                        QStringLiteral("PEDIDO......: ") + p("CODIGO").AsString() + QStringLiteral("\r\nDATA........: ") +
                            p("DATA").AsDate().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("\r\nCLIENTE.....: ") +
                            p("CLIENTE_NOME").AsString() + QStringLiteral("\r\nVALOR TOTAL.: ") +
                            (p("VLR_TOTAL").IsNull() ? Currency(0) : p("VLR_TOTAL").AsCurrency()).ToBR(2, true),
                        QStringLiteral("PERGUNTA"), QString()))
        return;
    const int cliente = p("CLIENTE").AsInteger();
    // Checked before the act and the transaction begin, so a blocked client costs nothing to undo,
    // and the note the form may be showing is not replaced.
    if (ClienteBloqueado(cliente)) {
        MsgInforma(QStringLiteral("Venda não autorizada!\r\nO cliente que você selecionou está com crédito bloqueado"),
                   QStringLiteral("ATENÇÃO"));
        return;
    }
    // the header and every line are one act and one transaction: a failure or a kill in between
    // leaves no short note holding the order
    const TAtoEmCurso ato = IniciarAto(TAto::InclusaoNFe);
    if (!ato)
        return;
    // The saves made inside CopiarPedido belong to this transaction and become final with the
    // commit below it. Should one of them fail, the header and the lines written before it are not
    // kept.
    TTransacaoRotina transacao(ConexaoPrincipal());
    try {
        CopiarPedido(pedido, cliente);
        transacao.Commit();
    } catch (...) {
        // what the datasets hold was never committed: the form starts a new note again
        QryVendaItem->Cancel();
        // The pending line was cancelled before its header, and both before NovaNota, so neither
        // dataset tries to post records that the failed transaction took away. The error is raised
        // again once the form is usable.
        QryVenda->Cancel();
        NovaNota();
        throw;
    }
    edtCFOP->setFocus();
}

void TFrmCadNFe::CopiarPedido(int pedido, int cliente)
{
    auto p = [this](const char* n) -> const TCrvField& { return QryPedidoVenda->FieldByName(QLatin1String(n)); };
    NovaNota();
    auto c = [this](const char* n) -> TCrvField& { return QryVenda->FieldByName(QLatin1String(n)); };
    c("ID_PEDIDO").SetAsInteger(pedido);
    c("CONFERENCIA").SetAsInteger(0);
    // Setting the client also fills in its CPF or CNPJ through the header's field event, which is
    // why that field is not copied here.
    c("ID_CLIENTE").SetAsInteger(cliente);
    const int cfop = BuscarCFOPCliente(cliente);
    // Here a client without a CFOP clears the field, so the default client's CFOP from NovaNota
    // does not pass to the order's client. The header's BeforePost may then fill in the general
    // default.
    cfop > 0 ? c("CFOP").SetAsInteger(cfop) : c("CFOP").Clear();
    c("ID_VENDEDOR").SetValue(p("VENDEDOR").Value());
    c("ID_FORMAPAGTO").SetValue(p("FORMA_PAGTO").Value());
    // The carrier is copied when the order's view has such a column; without it the note simply
    // keeps none.
    if (const TCrvField* t = QryPedidoVenda->FindField(QStringLiteral("TRANSPORTADORA")))
        c("ID_TRANSPORTADORA").SetValue(t->Value());
    c("FRETE_QUANTIDADE").SetAsInteger(0);
    c("FRETE_ESPECIE").SetAsString(QString());
    c("FRETE_MARCA").SetAsString(QString());
    // A provisional text for the first save. It is replaced after the lines are in, when the text
    // of the CFOP is put here.
    c("OBS1").SetAsString(QStringLiteral("."));
    // The header has to be stored now: the lines need its CODIGO, and the state read for the copy
    // a few lines below is that of the saved note.
    GravarNota();
    QryPedidoVendaItens->Close();
    QryPedidoVendaItens->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(pedido);
    QryPedidoVendaItens->Open();
    {
        // what each line would read again, read once (the lines' guard checks stay each line's)
        auto copia = std::make_unique<TCopiaDoPedido>();
        copia->estado = LerEstadoDocumento(CodigoNota());
        copia->produtos = TProdutosDasLinhas::DoPedido(pedido, Sistema->Empresa());
        const int destinatario = c("ID_CLIENTE").AsInteger();
        copia->operacao = OperacaoDaNota(destinatario, ConsumidorFinalDaNota(c("CONSUMIDOR_FINAL").AsString()));
        TQueryPtr uf = AbrirQuery(QStringLiteral("SELECT END_UF FROM CAD_CLIENTES WHERE CODIGO = :C"),
                                  {{QStringLiteral("C"), destinatario}});
        if (!uf->IsEmpty())
            copia->ufCliente = uf->Fields(0).AsString();
        // the note's totals once, after its last line: each line's own would read every line
        // again; the grid hears of the lines once, at the end
        struct TDuranteACopia
        {
            // Puts the form in copying mode and takes it out again by its scope. When a line
            // fails, the destructor still gives back the AfterPost handler, the controls and an
            // empty m_copia; otherwise lines typed later would go without totals.
            TFrmCadNFe& f;
            TCrvQuery::Evento depois;
            TDuranteACopia(TFrmCadNFe& form, std::unique_ptr<TCopiaDoPedido> c)
                : f(form), depois(std::exchange(form.QryVendaItem->AfterPost, nullptr))
            {
                f.m_copia = std::move(c);
                f.QryVendaItem->DisableControls();
            }
            ~TDuranteACopia()
            {
                // At this point the grid refreshes once for all the lines. It is the last step of
                // the copy, since this object was created before the one that cuts the master link
                // and is therefore destroyed after it.
                f.QryVendaItem->EnableControls();
                f.QryVendaItem->AfterPost = std::move(depois);
                f.m_copia.reset();
            }
        } durante(*this, std::move(copia));
        int n = 0;
        for (QryPedidoVendaItens->First(); !QryPedidoVendaItens->Eof(); QryPedidoVendaItens->Next()) {
            auto i = [this](const char* x) -> const TCrvField& { return QryPedidoVendaItens->FieldByName(QLatin1String(x)); };
            const QString referencia = i("REFERENCIA").AsString().trimmed();
            const TCrvQuery* produto = m_copia->Produto(referencia);
            QryVendaItem->Append();
            auto item = [this](const char* x) -> TCrvField& { return QryVendaItem->FieldByName(QLatin1String(x)); };
            // Lines are numbered 1, 2, 3 in the order in which the query returns them. The count
            // starts at zero for every copy, as the note is new and has no lines yet.
            item("ITEM").SetAsInteger(++n);
            item("REFERENCIA_PRODUTO").SetAsString(referencia);
            item("DESCRICAO").SetAsString(i("DESCRICAO").AsString());
            item("QUANTIDADE").SetValue(i("QUANTIDADE").Value());
            // Given before the post because CarregarProduto keeps a price above zero. An order
            // line with a null or zero price takes the product's sale price instead.
            item("VLR_UNIT").SetValue(i("VALOR_UNIT").Value());
            // A product missing from the rows read for the copy is looked up by its reference, as
            // for a typed line. If it does not exist, the post below raises the error and the
            // whole import is undone.
            item("ID_PRODUTO").SetAsInteger(produto ? produto->FieldByName(QStringLiteral("CODIGO")).AsInteger()
                                                    : BuscarCodigoProduto(referencia));
            QryVendaItem->Post();
        }
        // the lines stay as written (each read back as it was inserted): the note's writes below,
        // which change no line, need not read them again, nor the note's controls at their end
        struct TSemReler
        {
            TCrvQuery& nota;
            TCrvQuery& itens;
            TSemReler(TCrvQuery& q, TCrvQuery& i) : nota(q), itens(i)
            {
                // The link goes before any write of the header, because a header write would
                // otherwise make its detail lines be read again.
                itens.SetMasterSource(nullptr);
                nota.DisableControls();
            }
            ~TSemReler()
            {
                nota.EnableControls();
                itens.SetMasterSource(&nota, QStringLiteral("CODIGO"));
            }
        } semReler(*QryVenda, *QryVendaItem);
        if (QryVenda->State() == TDataSetState::dsBrowse)
            QryVenda->Edit();
        const Currency simples = c("SIMPLESNACIONAL_VALOR").IsNull() ? Currency(0) : c("SIMPLESNACIONAL_VALOR").AsCurrency();
        // Put in capitals before the replacement, so the marker is found even where it was written
        // as %vsimples%. The amount is then put in its place in Brazilian notation, for instance
        // 1.234,50.
        QString obs = BuscarDetalheCFOP(c("CFOP").AsInteger()).toUpper();
        obs.replace(QStringLiteral("%VSIMPLES%"), simples.ToBR(2, true));
        c("OBS1").SetAsString(obs.toUpper());
        // the totals (which change neither the CFOP nor the simples' value) are written with it: one
        // write of the header
        CalcularTotais();
        // CalcularTotais posts the header itself unless it returns early; in that case the text
        // written above is still pending and is saved here.
        if (QryVenda->State() != TDataSetState::dsBrowse)
            QryVenda->Post();
    }
}

bool TFrmCadNFe::FormKeyDown(QKeyEvent* evento, QWidget* alvo)
{
    // Delete (Ctrl+Delete too) on the item grid removes the item; in an edit it stays the edit's
    if (evento->key() == Qt::Key_Delete && (alvo == GridItens || alvo == GridItens->viewport()) &&
        (evento->modifiers() & ~Qt::ControlModifier) == Qt::NoModifier) {
        // Any modifier other than Ctrl keeps the key from getting here, and that includes the one
        // Qt sets for keys of the numeric keypad. ExcluirItem still asks before it deletes.
        ExecutarAcao([this] { ExcluirItem(); });
        return true;
    }
    // The function keys and Escape answer true even when their button is disabled or on another
    // page, so the key goes no further. Other keys answer false and keep their normal effect.
    switch (evento->key()) {
    case Qt::Key_F2:
        if (btnGravar->isEnabled())
            btnGravar->click();
        return true;
    case Qt::Key_F3:
        // Transmission by key is bound to the last page and to an enabled button, the same
        // conditions under which the user could click it.
        if (PageControl->currentWidget() == TabFinalizar && btnTransmitir->isEnabled())
            btnTransmitir->click();
        return true;
    case Qt::Key_Escape:
        btnSair->click();
        return true;
    default:
        return false;
    }
}

void RegistrarFormulariosNFe()
{
    RegistrarClasse<TFrmCadNFe>();
    RegistrarConfigEmpresa();
}

bool TFrmCadNFe::DevolucaoAoFornecedor() const
{
    // Both conditions are needed: a return whose operation is ENTRADA has the goods coming in and
    // keeps the ordinary rules for price and discount. Without an open note the answer is false.
    return QryVenda->Active() && !QryVenda->IsEmpty() &&
           FinalidadeDevolucao(QryVenda->FieldByName(QStringLiteral("FINALIDADE")).AsString()) &&
           QryVenda->FieldByName(QStringLiteral("OPERACAO")).AsString().trimmed() == u"SAIDA";
}

void TFrmCadNFe::AtualizarColunasEditaveis()
{
    // The list is built anew each time, so a header changed from a return back to a normal sale
    // closes the price and discount value columns again.
    QStringList campos{QStringLiteral("CFOP"), QStringLiteral("QUANTIDADE"), QStringLiteral("DESCONTO")};
    if (DevolucaoAoFornecedor())
        campos << QStringLiteral("VLR_UNIT") << QStringLiteral("VLR_DESCONTO");
    if (auto* modelo = dynamic_cast<TModeloEditavel*>(GridItens->model()))
        modelo->SetCampos(campos);
}

void TFrmCadNFe::ExcluirItem()
{
    if (!QryVendaItem->Active() || QryVendaItem->IsEmpty() || CodigoNota() == 0)
        return;
    if (!AlteravelNFe(LerEstadoDocumento(CodigoNota()))) {
        MsgInforma(QStringLiteral("A NF-e já foi enviada à SEFAZ: seus itens não são mais excluídos."));
        return;
    }
    // The line shown as selected is the one to delete. Grid rows count from 0 and records from 1,
    // so row 2 is record 3.
    if (const QModelIndex i = GridItens->currentIndex(); i.isValid())
        QryVendaItem->SetRecNo(i.row() + 1);
    // An edit left open would be in the way of the deletion and of the text shown in the question;
    // it is dropped and the stored line is used.
    if (Editando(QryVendaItem))
        QryVendaItem->Cancel();
    const QString item = QStringLiteral("%1 - %2").arg(QryVendaItem->FieldByName(QStringLiteral("ITEM")).AsInteger())
                             .arg(QryVendaItem->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed());
    if (!ExibirPergunta(QStringLiteral("Excluir Item"), QString(), QStringLiteral("Excluir o item ") + item + QStringLiteral(" da NF-e?"),
                        QStringLiteral("EXCLUIR"), QString()))
        return;
    // The state is checked once more in BeforeDelete, because the note may have been sent while
    // the question was open. AfterDelete renumbers the remaining lines and recalculates the
    // totals.
    QryVendaItem->Delete();
    btnGravar->setEnabled(true);
}

void TFrmCadNFe::PrecosDaCompra()
{
    // Sales, returns that come in and notes without lines keep their prices, although the key may
    // be typed for them as well.
    if (!DevolucaoAoFornecedor() || !QryVendaItem->Active() || QryVendaItem->IsEmpty())
        return;
    if (!AlteravelNFe(LerEstadoDocumento(CodigoNota())))
        return;
    // the key must be the note's row for the purchase to be found by it
    GravarNota();
    const QMap<int, Currency> precos = PrecosDaCompraReferenciada(CodigoNota());
    // A key that is incomplete or leads to no known purchase gives no prices, and the lines keep
    // those they have.
    if (precos.isEmpty())
        return;
    const int atual = QryVendaItem->RecNo();
    for (QryVendaItem->First(); !QryVendaItem->Eof(); QryVendaItem->Next()) {
        const Currency preco = precos.value(QryVendaItem->FieldByName(QStringLiteral("ID_PRODUTO")).AsInteger());
        // A product that is not in the purchase gives zero and keeps its price. Lines already at
        // the purchase price are passed over, so leaving the key's edit a second time does not
        // rewrite them.
        if (preco <= Currency(0) || preco == QryVendaItem->FieldByName(QStringLiteral("VLR_UNIT")).AsCurrency())
            continue;
        QryVendaItem->Edit();
        QryVendaItem->FieldByName(QStringLiteral("VLR_UNIT")).SetAsCurrency(preco);
        QryVendaItem->Post();
    }
    // The former position is limited to the number of lines there are now, so a shorter list does
    // not send the cursor past its end.
    if (atual > 0)
        QryVendaItem->SetRecNo(std::min(atual, QryVendaItem->RecordCount()));
}

void TFrmCadNFe::DescartarRascunhoVazio()
{
    const int codigo = CodigoNota();
    // A header that was never posted has no row to delete and is left as it is; the rest of the
    // method concerns drafts saved on the way to the items page.
    if (codigo == 0 || QryVenda->State() == TDataSetState::dsInsert)
        return;
    const TEstadoDocumento d = LerEstadoDocumento(codigo);
    // A number above zero or a 44-digit key shows that the note has gone beyond a draft, and then
    // it stays even without lines.
    if (!d.Existe || !AlteravelNFe(d) || d.Numero > 0 || Chave44(d.Chave))
        return;
    // Lines are counted in the table and not in the dataset, which may be closed or may not show a
    // line added from another terminal.
    TQueryPtr itens = CriarQuery();
    itens->SetSQL(QStringLiteral("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO = :C"));
    itens->ParamByName(QStringLiteral("C")).SetAsInteger(codigo);
    itens->Open();
    if (itens->Fields(0).AsInteger() > 0)
        return;
    if (Editando(QryVenda))
        QryVenda->Cancel();
    const TAtoEmCurso ato = IniciarAtoDaNota();
    if (!ato)
        return;
    TTransacaoRotina t;
    // Instalments go before the header they belong to, and paid ones are spared. A null QUITADO
    // counts as unpaid.
    ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM FIN_CTARECEBER WHERE IDVENDA = :C AND COALESCE(QUITADO, 'NAO') <> 'SIM'"),
                                {{QStringLiteral("C"), codigo}});
    // The number is tested again inside the statement, so a note numbered after the state was read
    // is not deleted.
    ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM VENDAS WHERE CODIGO = :C AND COALESCE(NUMERO_NOTAFISCAL, 0) = 0"),
                                {{QStringLiteral("C"), codigo}});
    t.Commit();
    QryVenda->Close();
}

void TFrmCadNFe::closeEvent(QCloseEvent* evento)
{
    // Runs before the base class handles the closing, while the datasets still hold the note. The
    // discard has its own ExecutarAcao, apart from the closing itself.
    ExecutarAcao([this] { DescartarRascunhoVazio(); });
    TFrmBaseHeranca::closeEvent(evento);
}

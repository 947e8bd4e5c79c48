/*
 * Shows a company's sales summary for a period, with two charts of its last twelve months. The
 * constructor prepares the queries unopened and ties the read-only edits to QryVendas; FormCreate
 * loads the company list, and FormShow sets the company and the period. AbrirConsultas then checks
 * the choice, fills the parameters and opens the queries, and GerarGraficos builds the page from
 * the two monthly ones, so it must run second. Whether those two are open is how it learns that a
 * company was refused.
 */
#include "uDemonstrativos.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "uAdministracao.h"
#include "uDashboard.h"
#include "uDashboardPagina.h"
#include "uFinComum.h"
#include "VendaQueConta.h"

namespace {

QString MesAno(int mes, int ano)
{
    static const char* const meses[] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                                        "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
    // The clamp keeps the index inside the table: month 0 reads as JANEIRO and 13 as DEZEMBRO. The
    // names are UTF-8 bytes, hence fromUtf8 for the Ç of MARÇO.
    return QString::fromUtf8(meses[std::clamp(mes, 1, 12) - 1]) + u'/' + QString::number(ano);
}

} // namespace

TFrmDemonstrativos::TFrmDemonstrativos(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Demonstrativos"));
    // The query is left closed here; the ones with parameters get their values in AbrirConsultas.
    auto consulta = [this](const char* nome, const QString& sql) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->SetSQL(sql);
        q->ReadOnly = true;
        return q;
    };
    QryFilial = consulta("QryFilial", SqlFiliais());
    // net of customers' returns, a return serves no one; the ticket is the sales' average, the
    // customers served are the customers known once each and every sale to nobody known. The
    // gross profit is over the goods' value: the IPI and the substitution (with its FCP) a note or
    // the counter charges on top are collected for the state, no revenue of ours. Each as the
    // sale's lines state it; a sale whose lines were kept before they held it, as its header does.
    const QString total = QStringLiteral("COALESCE(SUM(") + ValorVendaQueConta(QStringLiteral("TOTAL_NF")) + QStringLiteral("),0)");
    // A return adds nothing to this count though `total` nets its value: two sales of 100 and a
    // return of 50 give 150 over 2, a ticket of 75.
    const QString vendas = QStringLiteral("SUM(CASE WHEN ") + SinalVendaQueConta() + QStringLiteral(" > 0 THEN 1 ELSE 0 END)");
    // Sales to customers 7, 7 and 9 plus two without a customer make 2 distinct and 2 more, so 4.
    // The inner COALESCE puts a null customer with the zero and negative ones.
    const QString clientes =
        QStringLiteral("COUNT(DISTINCT CASE WHEN %1 > 0 AND ID_CLIENTE > 0 THEN ID_CLIENTE END) + "
                       "COALESCE(SUM(CASE WHEN %1 > 0 AND COALESCE(ID_CLIENTE, 0) <= 0 THEN 1 ELSE 0 END),0)")
            .arg(SinalVendaQueConta());
    // There is no GROUP BY, so a period without sales still gives one row, which the COALESCEs
    // turn into zeros. NULLIF makes a count of 0 null, so the ticket becomes 0 instead of a
    // division error. Days include both ends: the 1st to the 10th is 9 + 1 = 10, and 3000 sold
    // gives 300 a day. Markers %1 to %4 are sales count, net total, cost and taxes: 1000 - 50 of
    // taxes - 600 of cost leaves 350. A null STATUS is read as empty, because comparing null with
    // 'C' would drop the line.
    QryVendas = consulta("QryVendas",
                         QStringLiteral("SELECT ") + clientes + QStringLiteral(" AS QTDCLIENTES, %2 AS TOTAL_NF, "
                                        "COALESCE(%2/NULLIF(%1,0),0) AS TICKT, "
                                        "COALESCE(%2/(DATEDIFF(DAY, CAST(:DataInicio AS DATE), CAST(:DataFim AS DATE))+1),0) "
                                        "AS MEDIADIAS, DATEDIFF(DAY, CAST(:DataInicio AS DATE), CAST(:DataFim AS DATE))+1 AS DIAS, "
                                        "%2 - COALESCE(SUM(%4),0) - COALESCE(SUM(%3),0) AS LUCRO_BRUTO FROM VENDAS "
                                        "WHERE EMPRESA = :EMPRESA AND ")
                                 .arg(vendas, total, ValorVendaQueConta(QStringLiteral("VLR_CUSTO_PRODUTO")),
                                      ValorVendaQueConta(QStringLiteral(
                                          "COALESCE((SELECT SUM(I.VLR_IPI) FROM VENDAS_ITENS I WHERE I.CODIGO = VENDAS.CODIGO "
                                          "AND COALESCE(I.STATUS, '') <> 'C'), IPI_VALOR, 0) + "
                                          "COALESCE((SELECT SUM(I.VLR_ICMSST) FROM VENDAS_ITENS I WHERE I.CODIGO = VENDAS.CODIGO "
                                          "AND COALESCE(I.STATUS, '') <> 'C'), ICMS_BASECALCULO_SUBSTITUICAO_V, 0)"))) +
                             CondicaoVendaQueConta() + QStringLiteral(" AND EMISSAO BETWEEN :DataInicio AND :DataFim"));
    // Month totals of the twelve-month window; sales and purchases are summed apart and joined by month.
    QryVendasUtimos12Meses = consulta("QryVendasUtimos12Meses",
                                      QStringLiteral("SELECT EXTRACT(YEAR FROM EMISSAO) AS ANO, EXTRACT(MONTH FROM EMISSAO) AS MES, "
                                                     "COALESCE(SUM(") + ValorVendaQueConta(QStringLiteral("TOTAL_NF")) + QStringLiteral("),0) AS TOTAL FROM VENDAS WHERE EMPRESA = :EMPRESA AND CAST(EMISSAO AS DATE) "
                                                     "BETWEEN dateadd(MONTH,-11,CAST(:HOJE AS DATE)) AND dateadd(MONTH,+1,CAST(:HOJE AS "
                                                     "DATE)) AND ") + CondicaoVendaQueConta() + QStringLiteral(" GROUP BY 1, 2 ORDER BY 1, 2"));
    // Purchases use the same window and the same year and month columns as the sales, so
    // GerarGraficos can join them. A month without rows is absent from the result, not zero.
    QryComprasVendas = consulta("QryComprasVendas",
                                QStringLiteral("SELECT EXTRACT(YEAR FROM DATA) AS ANO, EXTRACT(MONTH FROM DATA) AS MES, "
                                               "COALESCE(SUM(TOTAL_NF),0) AS TOTAL FROM COMPRAS WHERE EMPRESA = :EMPRESA AND CAST(DATA AS DATE) BETWEEN "
                                               "dateadd(MONTH,-11,CAST(:HOJE AS DATE)) AND dateadd(MONTH,+1,CAST(:HOJE AS DATE)) "
                                               "GROUP BY 1, 2 ORDER BY 1, 2"));
    // QTDCLIENTES is left out: it is a count and takes no decimals.
    for (const char* c : {"TOTAL_NF", "LUCRO_BRUTO", "MEDIADIAS", "TICKT"})
        QryVendas->Campo(QLatin1String(c)).SetDisplayFormat(QStringLiteral("#,##0.00"));
    auto* corpo = new QWidget(this);
    auto* lc = new QHBoxLayout(corpo);
    auto* lateral = new QVBoxLayout;
    btnAnalise = BotaoFinanceiro(corpo, "btnAnalise", QStringLiteral("Análise \nFinanceiro"));
    btnSair = BotaoFinanceiro(corpo, "btnSair", QStringLiteral("Sair | Esc."));
    lateral->addWidget(btnAnalise);
    lateral->addStretch(1);
    lateral->addWidget(btnSair);
    lc->addLayout(lateral);
    auto* direita = new QVBoxLayout;
    auto* topo = new QHBoxLayout;
    cbEmpresa = new QComboBox(corpo);
    cbEmpresa->setObjectName(QStringLiteral("cbEmpresa"));
    DataInicio = new QDateEdit(corpo);
    DataInicio->setObjectName(QStringLiteral("DataInicio"));
    DataInicio->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DataFim = new QDateEdit(corpo);
    DataFim->setObjectName(QStringLiteral("DataFim"));
    DataFim->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    btnAtualizar = BotaoFinanceiro(corpo, "btnAtualizar", QStringLiteral("Atualizar"));
    topo->addWidget(new QLabel(QStringLiteral("EMPRESA"), corpo));
    topo->addWidget(cbEmpresa, 1);
    topo->addWidget(new QLabel(QStringLiteral("DATA INICIAL"), corpo));
    topo->addWidget(DataInicio);
    topo->addWidget(new QLabel(QStringLiteral("DATA FINAL"), corpo));
    topo->addWidget(DataFim);
    topo->addWidget(btnAtualizar);
    direita->addLayout(topo);
    direita->addWidget(new QLabel(QStringLiteral("Resumo do Periodo"), corpo));
    auto* figuras = new QHBoxLayout;
    // `e` is a reference to the member pointer, so the call both creates the edit and stores it.
    // The edit follows its field in QryVendas; nothing in this class writes its text.
    auto figura = [&](QLineEdit*& e, const char* nome, const char* rotulo, const char* campo) {
        e = new QLineEdit(corpo);
        e->setObjectName(QLatin1String(nome));
        e->setReadOnly(true);
        TDBVinculo::Ligar(e, QryVendas, QLatin1String(campo));
        auto* f = new QVBoxLayout;
        f->addWidget(new QLabel(QString::fromUtf8(rotulo), corpo));
        f->addWidget(e);
        figuras->addLayout(f);
    };
    figura(edtVendasLiquidas, "edtVendasLiquidas", "Vendas Líquidas", "TOTAL_NF");
    figura(edtLucroBruto, "edtLucroBruto", "Lucro Bruto", "LUCRO_BRUTO");
    figura(edtMediaDiaria, "edtMediaDiaria", "Média Diária de Vendas", "MEDIADIAS");
    figura(edtClientes, "edtClientes", "Clientes Atendidos", "QTDCLIENTES");
    figura(edtTicket, "edtTicket", "Ticket Médio", "TICKT");
    direita->addLayout(figuras);
    // Depending on the build this is a browser or a plain text view, so it is held as a QWidget
    // and filled through MostrarPagina. The text view runs no scripts and so draws no charts.
    WebBrowser1 = CriarNavegador(corpo);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    direita->addWidget(WebBrowser1, 1);
    lc->addLayout(direita, 1);
    LayoutPrincipal->addWidget(corpo, 1);
    connect(btnAnalise, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { AbrirConsultas(); }); });
    connect(btnAtualizar, &QPushButton::clicked, this, [this] {
        cbEmpresa->setFocus();
        ExecutarAcao([this] {
            AbrirConsultas();
            GerarGraficos();
        });
    });
    connect(btnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
}

TFrmDemonstrativos::~TFrmDemonstrativos() = default;

void TFrmDemonstrativos::FormCreate()
{
    QryFilial->Open();
    CarregarEmpresasPermitidas(cbEmpresa, *QryFilial, NomeClasse());
}

void TFrmDemonstrativos::FormShow()
{
    TFrmBaseHeranca::FormShow();
    btnAnalise->setText(QStringLiteral("Análise de\nvendas"));
    // If the current company is not in the list, findData gives -1, nothing is selected, and
    // AbrirConsultas falls back to Sistema->Empresa().
    cbEmpresa->setCurrentIndex(cbEmpresa->findData(Sistema->Empresa()));
    const QDate hoje = QDate::currentDate();
    // On the first of the month both dates are equal, which is a valid period of one day.
    DataInicio->setDate(QDate(hoje.year(), hoje.month(), 1));
    DataFim->setDate(hoje);
    AbrirConsultas();
    GerarGraficos();
}

void TFrmDemonstrativos::AbrirConsultas()
{
    // the chosen company's figures, the twelve months' charts as the period's summary
    const int empresa = cbEmpresa->currentIndex() >= 0 ? cbEmpresa->currentData().toInt() : Sistema->Empresa();
    // the company picked is read only by who may see this screen there
    if (!AberturaPermitida(NomeClasse(), empresa)) {
        // With the three closed, no rows of the company read before are left, and GerarGraficos
        // takes the closed state as its sign to blank the page.
        for (TCrvQuery* q : {QryVendas, QryVendasUtimos12Meses, QryComprasVendas})
            q->Close();
        return;
    }
    // Closed before the period is checked, so a refused period does not leave the former summary
    // open.
    QryVendas->Close();
    // a period that ends before it starts has no days to average over
    if (DataFim->date() < DataInicio->date()) {
        // An end one day before the start would make the day count -1 + 1 = 0 and QryVendas would
        // divide by it. Equal dates pass.
        MsgAtencao(QStringLiteral("O período informado termina antes de começar: a data final (%1) é anterior à data "
                                  "inicial (%2). Informe uma data final igual ou posterior à inicial.")
                       .arg(DataFim->date().toString(QStringLiteral("dd/MM/yyyy")),
                            DataInicio->date().toString(QStringLiteral("dd/MM/yyyy"))));
        DataFim->setFocus();
        return;
    }
    QryVendas->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
    QryVendas->ParamByName(QStringLiteral("DataInicio")).SetAsDate(DataInicio->date());
    QryVendas->ParamByName(QStringLiteral("DataFim")).SetAsDate(DataFim->date());
    QryVendas->Open();
    // These two depend on today and not on the chosen period. The date is set again at each
    // opening, so a screen left open overnight moves its window at the next refresh.
    for (TCrvQuery* q : {QryVendasUtimos12Meses, QryComprasVendas}) {
        q->Close();
        q->ParamByName(QStringLiteral("HOJE")).SetAsDate(QDate::currentDate());
        q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
        q->Open();
    }
}

void TFrmDemonstrativos::GerarGraficos()
{
    if (!QryVendasUtimos12Meses->Active() || !QryComprasVendas->Active()) { // refused: no other company's charts stay
        Pagina.clear();
        MostrarPagina(WebBrowser1, Pagina);
        return;
    }
    // Takes the sales rows as they come, so the first chart relies on the query's order by year
    // and month, and a month without sales has no point in it.
    QList<QPair<QString, QString>> faturamento;
    // The map keeps its keys sorted, so 202312 comes before 202401 and the months stay in order
    // across a new year. An entry is made at first use, so a month with sales alone or purchases
    // alone still gets its pair.
    QMap<int, std::pair<Currency, Currency>> meses; // year*100+month -> sales, purchases
    for (QryVendasUtimos12Meses->First(); !QryVendasUtimos12Meses->Eof(); QryVendasUtimos12Meses->Next()) {
        const int ano = QryVendasUtimos12Meses->FieldByName(QStringLiteral("ANO")).AsInteger();
        const int mes = QryVendasUtimos12Meses->FieldByName(QStringLiteral("MES")).AsInteger();
        const Currency v = QryVendasUtimos12Meses->FieldByName(QStringLiteral("TOTAL")).AsCurrency();
        faturamento.append({MesAno(mes, ano), v.ToXml(2)});
        meses[ano * 100 + mes].first = v;
    }
    for (QryComprasVendas->First(); !QryComprasVendas->Eof(); QryComprasVendas->Next())
        meses[QryComprasVendas->FieldByName(QStringLiteral("ANO")).AsInteger() * 100 +
              QryComprasVendas->FieldByName(QStringLiteral("MES")).AsInteger()]
            .second = QryComprasVendas->FieldByName(QStringLiteral("TOTAL")).AsCurrency();
    TSerieGrafico vendas{QStringLiteral("Vendas"), {}, QStringLiteral("75,192,92")};
    TSerieGrafico compras{QStringLiteral("Compras"), {}, QStringLiteral("255,99,132")};
    // Key 202403 splits into month 3 (% 100) and year 2024 (/ 100). Both series get a point for
    // each month in the map, so their labels match and the bars stand side by side.
    for (auto it = meses.cbegin(); it != meses.cend(); ++it) {
        const QString r = MesAno(it.key() % 100, it.key() / 100);
        vendas.Pontos.append({r, it.value().first.ToXml(2)});
        compras.Pontos.append({r, it.value().second.ToXml(2)});
    }
    // The names g1 and g2 must differ, since a chart's script finds its canvas by that id.
    TGrafico g1{QStringLiteral("line"), QStringLiteral("g1"), 60, {}, false, true,
                QStringLiteral("Faturamento dos Últimos 12 Meses"), QStringLiteral("#a6a7aa"), 25,
                {TSerieGrafico{QStringLiteral("Faturamento"), faturamento, QStringLiteral("82,115,233")}}};
    TGrafico g2{QStringLiteral("bar"), QStringLiteral("g2"), 60, {}, false, true,
                QStringLiteral("Compra e Venda dos Últimos 12 Meses"), QStringLiteral("#a6a7aa"), 25, {vendas, compras}};
    // GerarGrafico returns finished markup, so it is joined in as it is. The page is shown without
    // being compared to the last one, unlike the dashboard's timed refresh.
    Pagina = PaginaComCabecalho(QStringLiteral("<div class=\"row\"><div class=\"col-12\">") + GerarGrafico(g1) +
                                    QStringLiteral("</div></div><br><div class=\"row\"><div class=\"col-12\">") + GerarGrafico(g2) +
                                    QStringLiteral("</div></div>"),
                                QStringLiteral("#FFFFFF"), QStringLiteral("#585858"));
    MostrarPagina(WebBrowser1, Pagina);
}

bool TFrmDemonstrativos::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    // Esc goes through the button's click, so key and mouse share one way out. The result is true
    // just for the key handled here.
    if (evento->key() == Qt::Key_Escape) {
        btnSair->click();
        return true;
    }
    return false;
}

/*
 * Builds HTML pages as plain strings: small helpers wrap text into cells, rows and cards,
 * GerarGrafico turns a TGrafico into a canvas with its script, and PaginaComCabecalho puts the
 * head around the finished body. GerarPaginaDashboard runs that path for one set of figures and
 * keeps no state between calls. What passes between the helpers is mostly finished markup and must
 * not be escaped a second time. The chart scripts need a head that loads Chart.js before them, as
 * the one made here does.
 */
#include "uDashboardPagina.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString Html(const QString& t) { return t.toHtmlEscaped(); }

// JSON for a script: "</" cannot end the script element.
QString Json(const QJsonValue& v)
{
    // QJsonDocument takes an object or an array at its top, so the value travels in an array of
    // one element and the brackets are cut off again: g1 becomes ["g1"] and then "g1", quotes
    // included.
    QString t = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    t = t.mid(1, t.size() - 2);
    // In JSON text this pair can occur only inside a string, where the escaped slash reads as a
    // plain one, so the script still sees the same value.
    return t.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
}

QString Celula(int span, const QString& conteudo)
{
    return QStringLiteral("<div class=\"col-%1\">").arg(span) + conteudo + QStringLiteral("</div>");
}

QString Linha(const QStringList& celulas) { return QStringLiteral("<div class=\"row\">") + celulas.join(QString()) + QStringLiteral("</div>"); }

QString EmReais(Currency v) { return QStringLiteral("R$ ") + v.ToBR(2, true); }

// `cabeca` must leave two divs open, the box and the count inside it; the first closing tag here
// ends the count, the last one the box. `rodape` is not escaped because it brings an icon as
// markup.
QString Cartao(const QString& cabeca, const QString& valor, const QString& rodape)
{
    return cabeca + Html(valor) + QStringLiteral("</div>") + QStringLiteral("<span class=\"count_bottom\"> ") + rodape +
           QStringLiteral("</span> ") + QStringLiteral("</div>");
}

// `casas`: 2 for money, 4 for quantities (a weighed 0,735 kg stays as it is)
TSerieGrafico Serie(const QString& rotulo, const QList<QPair<QString, Currency>>& pontos, const QString& cor, int casas = 2)
{
    TSerieGrafico s{rotulo, {}, cor};
    for (const auto& [l, v] : pontos)
        s.Pontos.append({l, v.ToXml(casas)});
    return s;
}

} // namespace

void GerarCSS(QString& texto)
{
    const QString caixa = QStringLiteral("background-color: #FFFFFF;box-shadow: 0 2px 2px 0 rgba(0, 0, 0, 0.1), 0 2px 20px 0 "
                                         "rgba(0, 0, 0, 0.1);border-radius: 2px;width: 100%;margin: auto;padding: 0.75rem;");
    texto += QStringLiteral("<style>");
    texto += QStringLiteral(".box {") + caixa + QStringLiteral("text-align: center;}");
    texto += QStringLiteral(".box2 {") + caixa + QStringLiteral("text-align: center;}");
    texto += QStringLiteral(".box3 {") + caixa + QStringLiteral("}");
    // Must come after the box rules: they weigh the same, so the later one wins and "box primary"
    // gets this background instead of white.
    texto += QStringLiteral(".primary {background-color: #005a92;color: #FFFFFF;}");
    texto += QStringLiteral(".secundary {background-color: #09b7d3;color: #FFFFFF;}");
    texto += QStringLiteral(".count {font-size: 20px;}");
    texto += QStringLiteral(".boxoffpadding {padding: 0rem;height: 100%;}");
    texto += QStringLiteral(".list-group {") + caixa + QStringLiteral("text-align: center;height: 100%;}");
    texto += QStringLiteral(".list-group-item {padding: 5%;}");
    texto += QStringLiteral("</style>");
}

// The labels of the series are gathered into one list first, because Chart.js pairs data with
// labels by position. Series {A 1, B 2} and {B 3, C 4} give the labels A, B, C and the data 1, 2,
// null and null, 3, 4. Labels keep the order in which they first appear.
QString GerarGrafico(const TGrafico& g)
{
    // Chart.js 3: a horizontal bar is a bar with the index on the y axis.
    const bool horizontal = g.Tipo == u"horizontalBar";
    QJsonArray rotulos;
    QJsonArray series;
    QStringList vistos;
    for (const TSerieGrafico& s : g.Series)
        for (const auto& p : s.Pontos)
            if (!vistos.contains(p.first)) {
                vistos << p.first;
                rotulos.append(p.first);
            }
    for (const TSerieGrafico& s : g.Series) {
        QJsonArray dados;
        // A label this series lacks keeps the default QJsonValue, null, which is a gap and not a
        // zero. If a label occurs twice in one series, the last value stands.
        for (const QString& r : vistos) {
            QJsonValue v;
            for (const auto& p : s.Pontos)
                if (p.first == r)
                    v = p.second.toDouble();
            dados.append(v);
        }
        QJsonObject o{{QStringLiteral("label"), s.Rotulo}, {QStringLiteral("data"), dados}};
        if (s.Cor.isEmpty()) {
            // The chart's own palette, one colour per point.
            static const char* const paleta[] = {"54,162,235", "255,99,132", "255,159,64", "255,205,86", "75,192,192",
                                                 "153,102,255", "201,203,207", "82,115,233", "54,194,207", "240,92,81"};
            // The palette starts again after ten: the eleventh point has index 10 and takes the
            // first colour. `dados` is as long as `vistos`, so a label has the same colour in each
            // series that uses the palette.
            QJsonArray fundos;
            for (int i = 0; i < dados.size(); ++i)
                fundos.append(QStringLiteral("rgb(%1)").arg(QLatin1String(paleta[i % 10])));
            o.insert(QStringLiteral("backgroundColor"), fundos);
        } else {
            o.insert(QStringLiteral("backgroundColor"), QStringLiteral("rgba(%1,0.5)").arg(s.Cor));
            o.insert(QStringLiteral("borderColor"), QStringLiteral("rgb(%1)").arg(s.Cor));
        }
        series.append(o);
    }
    QJsonObject titulo{{QStringLiteral("display"), !g.Titulo.isEmpty()},
                       {QStringLiteral("text"), g.Titulo},
                       {QStringLiteral("position"), QStringLiteral("top")},
                       {QStringLiteral("padding"), 10},
                       {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), g.TamanhoTitulo}}}};
    if (!g.CorTitulo.isEmpty())
        titulo.insert(QStringLiteral("color"), g.CorTitulo);
    QJsonObject opcoes{{QStringLiteral("plugins"),
                        QJsonObject{{QStringLiteral("title"), titulo},
                                    {QStringLiteral("legend"), QJsonObject{{QStringLiteral("display"), g.Legenda},
                                                                           {QStringLiteral("position"), QStringLiteral("top")}}}}}};
    if (horizontal)
        opcoes.insert(QStringLiteral("indexAxis"), QStringLiteral("y"));
    // Chart.js 3 counts degrees from the top, so starting at -90, the left, and running 180 draws
    // the upper half of the circle.
    if (g.Semicirculo) {
        opcoes.insert(QStringLiteral("circumference"), 180);
        opcoes.insert(QStringLiteral("rotation"), -90);
    }
    // Labels and titles are still raw text here; Json escapes them together when it writes the
    // whole object.
    const QJsonObject config{{QStringLiteral("type"), horizontal ? QStringLiteral("bar") : g.Tipo},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("labels"), rotulos}, {QStringLiteral("datasets"), series}}},
                             {QStringLiteral("options"), opcoes}};
    QString estilo = g.Fundo.isEmpty() ? QString() : QStringLiteral(" style=\"background-color:%1\"").arg(Html(g.Fundo));
    // One arg call fills the three markers, so a percent marker inside the name is not replaced by
    // the next value. A height of 0 leaves the attribute out.
    QString canvas = QStringLiteral("<canvas id=\"%1\"%2%3></canvas>")
                         .arg(Html(g.Nome), g.Altura > 0 ? QStringLiteral(" height=\"%1\"").arg(g.Altura) : QString(), estilo);
    // The canvas comes first because the script looks it up as soon as it runs. `Nome` must be
    // unique in its page, or a second chart would look up the first one's canvas.
    return canvas + QStringLiteral("<script>new Chart(document.getElementById(") + Json(g.Nome) + QStringLiteral("), ") +
           Json(config) + QStringLiteral(");</script>");
}

QString PaginaComCabecalho(const QString& corpo, const QString& fundo, const QString& corFonte)
{
    QString css;
    GerarCSS(css);
    // Each arg works on its own literal: the style sheet and `corpo` are joined in afterwards, so
    // their percent signs are not read as markers.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                          "<link rel=\"stylesheet\" href=\"file:///usr/share/fonts-font-awesome/css/font-awesome.min.css\">"
                          "<script src=\"file:///usr/share/javascript/chart.js/chart.min.js\"></script>"
                          // a box's padding stays within its column's width (no sideways scrolling)
                          "<style>.row{display:flex;flex-wrap:wrap;margin:0 -8px}"
                          ".box,.box2,.box3,.list-group{box-sizing:border-box}") +
           QStringLiteral("%1</style>").arg([] {
               QString c;
               // Each class is i twelfths wide: col-2 gets 16.6667%, col-6 50.0000% and col-12
               // 100.0000%.
               for (int i = 1; i <= 12; ++i)
                   c += QStringLiteral(".col-%1{flex:0 0 %2%;max-width:%2%;padding:0 8px;box-sizing:border-box}")
                            .arg(i)
                            .arg(QString::number(i * 100.0 / 12, 'f', 4));
               return c;
           }()) +
           css + QStringLiteral("</head><body style=\"background-color:%1;color:%2;font-family:'Segoe UI',sans-serif\">"
                                "<div class=\"container-fluid\">")
                     .arg(fundo, corFonte) +
           corpo + QStringLiteral("</div></body></html>");
}

// Equal figures must give equal text: TFrmDashboard compares the new page with the last one and
// reloads on a difference, so a clock time or a random id in here would reload the browser at each
// check.
QString GerarPaginaDashboard(const TDadosDashboard& d)
{
    // The arrows are fixed marks; no figures are compared to choose them.
    const QString sobe = QStringLiteral("  <i class=\"green\"><i class=\"fa fa-angle-up\"></i></i> ");
    const QString desce = QStringLiteral("  <i class=\"green\"><i class=\"fa fa-angle-down\"></i></i> ");
    const QString compras = QStringLiteral("<div class=\"%1\"> <span class=\"count_top\">  <i class=\"fa fa-shopping-cart\"></i> "
                                           "Total de Compras </span><div class=\"count\" >");
    const QString vendas = QStringLiteral("<div class=\"%1\"> <span class=\"count_top\">  <i class=\"fa fa-barcode\"></i> Total de "
                                          "Vendas </span><div class=\"count\">");
    const QString itens = QStringLiteral("<div class=\"%1\">  <span class=\"count_top\">  <i class=\"fa %2\"></i> %3 </span><div "
                                         "class=\"count\">");
    const QString p = QStringLiteral("box primary"), s = QStringLiteral("box secundary");
    QString corpo = QStringLiteral("<br>");
    corpo += Linha({Celula(2, Cartao(compras.arg(p), d.CompraAtual, sobe + QStringLiteral("Mês Atual"))),
                    Celula(2, Cartao(compras.arg(s), d.CompraAnterior, desce + QStringLiteral("Mês Anterior"))),
                    Celula(2, Cartao(vendas.arg(p), d.VendaAtual, sobe + QStringLiteral("Mês Atual"))),
                    Celula(2, Cartao(vendas.arg(s), d.VendaAnterior, desce + QStringLiteral("Mês Anterior"))),
                    Celula(2, Cartao(itens.arg(p, QStringLiteral("fa-archive"), QStringLiteral("Itens Cadastrados")),
                                     QString::number(d.ItensCad) + QStringLiteral(" Produto(s)"), sobe + QStringLiteral("Ativos"))),
                    Celula(2, Cartao(itens.arg(s, QStringLiteral("fa-exclamation-triangle"), QStringLiteral("Erros de Estoque")),
                                     QString::number(d.ItensNegativo) + QStringLiteral(" Produto(s)"),
                                     desce + QStringLiteral("Estoque Negativo")))});
    const QString restante = QStringLiteral("<div class=\"count\" style=\"font-size:12px\">Restante do mês: ");
    // a card for a screen the user may not see is left out; the others share its width
    auto emLinha = [](const QStringList& cartoes) {
        // Two cards get 6 columns each, a single one 12. With an empty list the loop does not run,
        // so there is no division by zero.
        QStringList celulas;
        for (const QString& c : cartoes)
            celulas << Celula(12 / int(cartoes.size()), c);
        return cartoes.isEmpty() ? QString() : Linha(celulas);
    };
    QStringList hoje, atraso;
    // The amounts of a screen the user may not see are not written into the page at all, rather
    // than hidden by style. Both lists grow together, so testing `hoje` below covers `atraso` too.
    if (d.VerReceber) {
        hoje << QStringLiteral("<div class=\"box3 primary\">A Receber Hoje<div class=\"count\">") + EmReais(d.vReceberHoje) +
                    QStringLiteral("</div>") + restante + EmReais(d.vRestanteReceber) + QStringLiteral("</div><br></div>");
        atraso << QStringLiteral("<div class=\"box3 primary\">Recebimentos em Atraso<div class=\"count\"  "
                                 "style=\"color:#48f032\">") +
                      EmReais(d.vRecebimentosAtraso) + QStringLiteral("</div><br></div>");
    }
    if (d.VerPagar) {
        hoje << QStringLiteral("<div class=\"box3 primary\">A Pagar Hoje<div class=\"count\">") + EmReais(d.vPagarHoje) +
                    QStringLiteral("</div>") + restante + EmReais(d.vRestantePagar) + QStringLiteral("</div><br></div>");
        atraso << QStringLiteral("<div class=\"box3 primary\">Pagamentos em Atraso<div class=\"count\" "
                                 "style=\"color:#f05c51\">") +
                      EmReais(d.vPagamentosAtraso) + QStringLiteral("</div><br></div>");
    }
    const QString financas = hoje.isEmpty() ? QString() : emLinha(hoje) + QStringLiteral("<br>") + emLinha(atraso);
    // Spreads the sales over 31 fixed days, so both months share one set of labels. A day without
    // an entry gets 0, as does day 31 of a shorter month: a lone entry (3, 150) gives 150 on "3"
    // and zeros on the other thirty.
    auto dias = [](const QList<QPair<int, Currency>>& pontos) {
        QList<QPair<QString, Currency>> r;
        for (int dia = 1; dia <= 31; ++dia) {
            Currency v(0);
            for (const auto& [dd, vv] : pontos)
                if (dd == dia)
                    v = vv;
            r.append({QString::number(dia), v});
        }
        return r;
    };
    // These lists follow the order of the fields in TGrafico: type, name, height, background, half
    // circle, legend, title, title colour, title size, series. A field inserted in the struct
    // shifts them.
    TGrafico linha{QStringLiteral("line"), QStringLiteral("GraficoLine"), 105, {}, false, true, {}, {}, 16,
                   {Serie(QStringLiteral("Vendas - Mês Atual"), dias(d.VendasDiaAtual), QStringLiteral("82,115,233")),
                    Serie(QStringLiteral("Vendas - Mês Anterior"), dias(d.VendasDiaAnterior), QStringLiteral("54,194,207"))}};
    corpo += QStringLiteral("<br><br>") +
             Linha(financas.isEmpty()
                       ? QStringList{Celula(12, QStringLiteral("<div class=\"box graphic\" \">") + GerarGrafico(linha) + QStringLiteral("</div>"))}
                       : QStringList{Celula(6, QStringLiteral("<div>") + financas + QStringLiteral("</div>")),
                                     Celula(6, QStringLiteral("<div class=\"box graphic\" \">") + GerarGrafico(linha) +
                                                   QStringLiteral("</div>"))});
    TGrafico caixa{QStringLiteral("pie"), QStringLiteral("GraficoPie"), 0, QStringLiteral("#111111"), true, false,
                   QStringLiteral("Caixa em Aberto - Entrada/Saída"), QStringLiteral("#a6a7aa"), 16,
                   {Serie(QStringLiteral("ENTRADA"), d.CaixaEntrada, QStringLiteral("82,115,233")),
                    Serie(QStringLiteral("SAIDA"), d.CaixaSaida, QStringLiteral("54,194,207"))}};
    TGrafico formas{QStringLiteral("pie"), QStringLiteral("FormaPagamento"), 0, {}, false, true,
                    QStringLiteral("Vendas por Forma de Pagamento"), {}, 16,
                    {Serie(QStringLiteral("ENTRADA"), d.FormasPagamento, QString())}};
    TGrafico barras{QStringLiteral("horizontalBar"), QStringLiteral("ProdutosMaisVendidos"), 0, {}, false, false,
                    QStringLiteral("10 Produto mais Vendidos"), {}, 16,
                    {Serie(QStringLiteral("10 Produto mais Vendidos"), d.MaisVendidos, QString(), 4)}};
    QStringList graficos;
    if (d.VerCaixa)
        graficos << QStringLiteral("<div class=\"box\">") + GerarGrafico(caixa) + QStringLiteral("</div>")
                 << QStringLiteral("<div class=\"box\" >") + GerarGrafico(formas) + QStringLiteral("</div>");
    graficos << QStringLiteral("<div class=\"box\" >") + GerarGrafico(barras) + QStringLiteral("</div>");
    QStringList celulas;
    // Three charts get 4 columns each, a lone one 12. The products chart is added without a
    // condition, so the divisor is at least 1.
    for (const QString& g : graficos)
        celulas << Celula(12 / int(graficos.size()), g);
    corpo += QStringLiteral("<br><br>") + Linha(celulas);
    return PaginaComCabecalho(corpo, QStringLiteral("#F8F8FA"), QStringLiteral("#585858"));
}

#pragma once

// The dashboard and sales-analysis pages as HTML text: a 12-column grid of rows and cells, the
// cards, the style sheet and Chart.js charts loaded from local files. Text that comes from the
// database is escaped (HTML in markup, JSON in scripts), so a product name never becomes markup.

#include <QList>
#include <QPair>
#include <QString>

#include "Currency.h"
#include "uBaseDashboard.h"

// Appends the program's style sheet to `texto`.
void GerarCSS(QString& texto);

struct TSerieGrafico
{
    QString Rotulo;
    QList<QPair<QString, QString>> Pontos; // label, value written with "."
    QString Cor;                           // "r,g,b"; empty: the chart's default colours
};

struct TGrafico
{
    QString Tipo; // "line", "pie", "bar", "horizontalBar"
    QString Nome;
    int Altura = 0;
    QString Fundo;
    bool Semicirculo = false;
    bool Legenda = true;
    QString Titulo, CorTitulo;
    int TamanhoTitulo = 16;
    QList<TSerieGrafico> Series;
};

// A chart as a canvas and its script.
QString GerarGrafico(const TGrafico& g);

// The whole dashboard page.
QString GerarPaginaDashboard(const TDadosDashboard& d);

// A page with the program's head (style sheet, local scripts) around `corpo`.
QString PaginaComCabecalho(const QString& corpo, const QString& fundo, const QString& corFonte);

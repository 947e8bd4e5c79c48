#pragma once

#include <QString>

// A sale that counts as sold, for every list, summary, dashboard figure and report: concluded, not
// cancelled, and unless it is a non-fiscal terminal's sale ('PDV') its fiscal document authorised
// (100 or 150) or issued offline and still waiting for its send. A denied or rejected document, a
// cancelled one and a sale still open never count. Of the notes, a sale goes out (not a return to a
// supplier) and a customer's return comes in (an entry note whose purpose is a return): other entry
// notes and returns to suppliers are no sale at all.
// `alias` prefixes the columns ("V" gives "V.STATUS"); `colunaTipo` names the document kind's
// column, which VIEW_VENDAS calls TIPONF.
QString CondicaoVendaQueConta(const QString& alias = {}, const QString& colunaTipo = QStringLiteral("TIPO_NF"));

// How a row of CondicaoVendaQueConta counts in a figure: 1 for a sale, -1 for a customer's
// return, which takes back what it returns (its value and its quantities).
QString SinalVendaQueConta(const QString& alias = {});

// `expressao` (a value or a quantity of the row) as it counts: negative on a return.
QString ValorVendaQueConta(const QString& expressao, const QString& alias = {});

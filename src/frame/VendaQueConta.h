#pragma once

#include <QString>

// A sale that counts as sold, for every list, summary, dashboard figure and report: concluded, not
// cancelled, and unless it is a non-fiscal terminal's sale ('PDV') its fiscal document authorised
// (100 or 150) or issued offline and still waiting for its send. A denied or rejected document, a
// cancelled one and a sale still open never count.
// `alias` prefixes the columns ("V" gives "V.STATUS"); `colunaTipo` names the document kind's
// column, which VIEW_VENDAS calls TIPONF.
QString CondicaoVendaQueConta(const QString& alias = {}, const QString& colunaTipo = QStringLiteral("TIPO_NF"));

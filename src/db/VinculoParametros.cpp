#include "VinculoParametros.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QSqlQuery>
#include <QSqlResult>
#include <ibase.h>

#include "TextCodec.h"

QVariant ValorParaGravar(const QVariant& valor, bool parametroDeTexto)
{
    if (valor.typeId() != QMetaType::QString)
        return valor;
    const QString texto = valor.toString();
    if (!parametroDeTexto && texto.isEmpty())
        return QVariant();
    const QString limitado = LimitarAWin1252(texto);
    return limitado.isNull() ? QStringLiteral("") : limitado; // a null QString would bind as NULL
}

namespace {

// Which parameters of the prepared statement take text (CHAR, VARCHAR, text BLOB); all of them
// when the statement cannot be described.
QVector<bool> ParametrosDeTexto(const QSqlQuery& q, int quantos)
{
    QVector<bool> texto(quantos, true);
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    if (quantos == 0 || !h.isValid() || h.metaType().sizeOf() != static_cast<int>(sizeof(isc_stmt_handle)))
        return texto;
    isc_stmt_handle stmt = 0;
    std::memcpy(&stmt, h.constData(), sizeof stmt);
    std::vector<char> memoria(XSQLDA_LENGTH(quantos));
    auto* da = reinterpret_cast<XSQLDA*>(memoria.data());
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<ISC_SHORT>(quantos);
    ISC_STATUS_ARRAY st{};
    if (!stmt || isc_dsql_describe_bind(st, &stmt, SQL_DIALECT_V6, da) || da->sqld > quantos)
        return texto;
    for (int i = 0; i < da->sqld; ++i) {
        const int tipo = da->sqlvar[i].sqltype & ~1;
        texto[i] = tipo == SQL_TEXT || tipo == SQL_VARYING || (tipo == SQL_BLOB && da->sqlvar[i].sqlsubtype == 1);
    }
    return texto;
}

} // namespace

void VincularValores(QSqlQuery& q, const QVariantList& valores)
{
    // only an empty text needs the parameter's kind
    const bool precisaTipo = std::any_of(valores.begin(), valores.end(), [](const QVariant& v) {
        return v.typeId() == QMetaType::QString && v.toString().isEmpty();
    });
    const QVector<bool> texto = precisaTipo ? ParametrosDeTexto(q, static_cast<int>(valores.size()))
                                            : QVector<bool>(valores.size(), true);
    for (int i = 0; i < valores.size(); ++i)
        q.addBindValue(ValorParaGravar(valores[i], texto[i]));
}

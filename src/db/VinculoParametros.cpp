#include "VinculoParametros.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QSqlQuery>
#include <QSqlResult>
#include <ibase.h>

#include "Currency.h"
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

using TParametro = TParametroDescrito;

// The kind of each parameter of the prepared statement; all text when it cannot be described.
QVector<TParametro> DescreverParametros(const QSqlQuery& q, int quantos)
{
    QVector<TParametro> tipos(quantos);
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    if (quantos == 0 || !h.isValid() || h.metaType().sizeOf() != static_cast<int>(sizeof(isc_stmt_handle)))
        return tipos;
    isc_stmt_handle stmt = 0;
    std::memcpy(&stmt, h.constData(), sizeof stmt);
    std::vector<char> memoria(XSQLDA_LENGTH(quantos));
    auto* da = reinterpret_cast<XSQLDA*>(memoria.data());
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<ISC_SHORT>(quantos);
    ISC_STATUS_ARRAY st{};
    if (!stmt || isc_dsql_describe_bind(st, &stmt, SQL_DIALECT_V6, da) || da->sqld > quantos)
        return tipos;
    for (int i = 0; i < da->sqld; ++i) {
        const XSQLVAR& v = da->sqlvar[i];
        const int tipo = v.sqltype & ~1;
        tipos[i].Texto = tipo == SQL_TEXT || tipo == SQL_VARYING || (tipo == SQL_BLOB && v.sqlsubtype == 1);
        if ((tipo == SQL_SHORT || tipo == SQL_LONG || tipo == SQL_INT64) && v.sqlscale < 0)
            tipos[i].Escala = -v.sqlscale;
    }
    return tipos;
}

// Where the '?' of the statement are, quotes and comments skipped.
QVector<int> Marcas(const QString& t)
{
    QVector<int> r;
    const int n = static_cast<int>(t.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = t[i];
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < n && !(t[j] == c && (j + 1 >= n || t[j + 1] != c)))
                j += t[j] == c ? 2 : 1;
            i = j;
        } else if (c == u'-' && i + 1 < n && t[i + 1] == u'-') {
            const int j = static_cast<int>(t.indexOf(u'\n', i));
            i = j < 0 ? n : j;
        } else if (c == u'/' && i + 1 < n && t[i + 1] == u'*') {
            const int j = static_cast<int>(t.indexOf(QLatin1String("*/"), i + 2));
            i = j < 0 ? n : j + 1;
        } else if (c == u'?') {
            r.append(i);
        }
    }
    return r;
}

// A value for a scaled number parameter, as decimal text at its scale (NULL for no value).
QVariant TextoEscalado(const QVariant& v, int escala)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return QVariant();
        Currency c;
        // at the parameter's own scale: "9999999.9900" overflows a NUMERIC(9,2) read through 32 bits
        if (escala <= 4 && Currency::TryParseXml(t, c))
            return c.ToXml(escala);
        return t;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'f', escala);
    case QMetaType::Bool:
        return QString::number(v.toBool() ? 1 : 0);
    default:
        return v.toString();
    }
}

// The values a statement holds for its parameters. Binding through the driver's API names every
// position anew (a text built and hashed per value); a statement run again with as many values as it
// was bound with before takes them in place.
struct TValoresLigados : QSqlResult
{
    static QVariantList* De(const QSqlQuery& q, qsizetype quantos)
    {
        const QSqlResult* r = q.result();
        if (!r || quantos == 0)
            return nullptr;
        QVariantList& valores = (r->*(&TValoresLigados::boundValues))();
        return valores.size() == quantos ? &valores : nullptr;
    }
};

} // namespace

void VincularValores(QSqlQuery& q, const QVariantList& valores)
{
    TParametrosDescritos tipos;
    VincularValores(q, valores, tipos);
}

void VincularValores(QSqlQuery& q, const QVariantList& valores, TParametrosDescritos& tipos)
{
    // only an empty text needs the parameter's kind
    if (tipos.size() != valores.size()
        && std::any_of(valores.begin(), valores.end(),
                       [](const QVariant& v) { return v.typeId() == QMetaType::QString && v.toString().isEmpty(); })) {
        tipos = DescreverParametros(q, static_cast<int>(valores.size()));
        for (TParametro& t : tipos)
            t.Escala = 0; // bound as given: the dataset's writes send scaled numbers as text themselves
    }
    if (QVariantList* ligados = TValoresLigados::De(q, valores.size())) {
        for (int i = 0; i < valores.size(); ++i)
            (*ligados)[i] = ValorParaGravar(valores[i], i < tipos.size() ? tipos[i].Texto : true);
        return;
    }
    for (int i = 0; i < valores.size(); ++i)
        q.addBindValue(ValorParaGravar(valores[i], i < tipos.size() ? tipos[i].Texto : true));
}

bool PrepararEVincular(QSqlQuery& q, const QString& texto, const QVariantList& valores, TParametrosDescritos* descritos)
{
    if (descritos)
        descritos->clear();
    if (!q.prepare(texto))
        return false;
    if (valores.isEmpty())
        return true;
    QVector<TParametro> tipos = DescreverParametros(q, static_cast<int>(valores.size()));
    const bool escalado = std::any_of(tipos.begin(), tipos.end(), [](const TParametro& p) { return p.Escala > 0; });
    if (escalado) {
        const QVector<int> marcas = Marcas(texto);
        if (marcas.size() != tipos.size()) {
            VincularValores(q, valores); // as the driver takes them
            if (descritos) {
                for (TParametro& t : tipos)
                    t.Escala = 0;
                *descritos = tipos;
            }
            return true;
        }
        QString novo = texto;
        for (int i = static_cast<int>(marcas.size()) - 1; i >= 0; --i)
            if (tipos[i].Escala > 0)
                novo.replace(marcas[i], 1, QStringLiteral("CAST(CAST(? AS VARCHAR(48)) AS NUMERIC(18,%1))").arg(tipos[i].Escala));
        if (!q.prepare(novo))
            return false;
    }
    VincularDescritos(q, tipos, valores);
    if (descritos)
        *descritos = std::move(tipos);
    return true;
}

void VincularDescritos(QSqlQuery& q, const TParametrosDescritos& descritos, const QVariantList& valores)
{
    QVariantList* ligados = TValoresLigados::De(q, valores.size());
    for (int i = 0; i < valores.size(); ++i) {
        const TParametro t = i < descritos.size() ? descritos[i] : TParametro();
        QVariant v = t.Escala > 0 ? TextoEscalado(valores[i], t.Escala) : ValorParaGravar(valores[i], t.Texto);
        if (ligados)
            (*ligados)[i] = std::move(v);
        else
            q.addBindValue(v);
    }
}

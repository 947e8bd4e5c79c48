/*
 * Reads the rows of a QSqlQuery so that scaled numbers (NUMERIC, DECIMAL) arrive as exact decimal
 * text instead of rounded doubles. The constructor describes the columns and picks one of two
 * paths. With scaled columns, a cursor and no blobs, rows are fetched directly from the driver's
 * statement, the engine itself writing those numbers as text. Otherwise the driver reads, and
 * Valor rebuilds the decimals from its doubles. Both paths advance the same cursor, so rows must
 * be taken through Proxima alone, never mixed with the query's own next().
 */
#include "LeituraExata.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlResult>
#include <cmath>
#include <cstring>
#include <ibase.h>
#include <vector>

#include "FirebirdDatabase.h"
#include "FirebirdStatus.h"

namespace {

// Columns of this character set hold raw bytes, and Texto returns them without decoding.
constexpr int kCharsetOctets = 1;
constexpr int kTamanhoTextoNumero = 48; // sign, 18 digits, point: room to spare

bool NumeroComEscala(const XSQLVAR& v)
{
    // The lowest bit of sqltype only says that the column may be null, so it is masked off. A
    // NUMERIC(9,2) has sqlscale -2.
    const int t = v.sqltype & ~1;
    return (t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64) && v.sqlscale < 0;
}

template<typename T>
T Ler(const char* p)
{
    // Copied rather than cast, because the row buffers are plain char arrays with no promise of
    // alignment for T.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// "48.0000" as "48", "0.2900" as "0.29": the shortest plain text of the value, as callers that
// take a whole number from the value (toInt) always got it; never an exponent.
QString SemZerosAoFim(QString t)
{
    // Without a point the zeros are significant: "100" must not become "1".
    if (!t.contains(u'.'))
        return t;
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.'))
        t.chop(1);
    // "-0.00" has shrunk to "-0" and ".00" to nothing; both are zero.
    if (t == QLatin1String("-0") || t.isEmpty() || t == QLatin1String("-"))
        return QStringLiteral("0");
    return t;
}

QString Decimal(qint64 escalado, int escala)
{
    const bool negativo = escalado < 0;
    // Negated as unsigned, so that the lowest qint64 does not overflow.
    QString digitos = QString::number(negativo ? -static_cast<quint64>(escalado) : static_cast<quint64>(escalado));
    if (escala > 0) {
        // Pads until one digit stands before the point: -5 with scale 2 goes from "5" to "005",
        // then "0.05", and returns "-0.05".
        if (digitos.size() <= escala)
            digitos = QString(escala - digitos.size() + 1, u'0') + digitos;
        digitos.insert(digitos.size() - escala, u'.');
    }
    return SemZerosAoFim(negativo ? u'-' + digitos : digitos);
}

// Borrows the driver's native statement handle, or returns 0 when there is none or its size
// differs from what the API expects. The driver still owns it, so it must not be freed here.
isc_stmt_handle ComandoDaConsulta(const QSqlQuery& q)
{
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    isc_stmt_handle stmt = 0;
    if (h.isValid() && h.metaType().sizeOf() == int(sizeof stmt))
        std::memcpy(&stmt, h.constData(), sizeof stmt);
    return stmt;
}

// Whether the statement has a cursor to fetch from (a SELECT), asked of the engine.
bool TemCursor(isc_stmt_handle stmt)
{
    ISC_STATUS_ARRAY st{};
    const char item[] = {isc_info_sql_stmt_type};
    char resposta[16] = {};
    // A failed question counts as no cursor, which sends the reading through the driver.
    if (isc_dsql_sql_info(st, &stmt, sizeof item, item, sizeof resposta, resposta) || resposta[0] != isc_info_sql_stmt_type)
        return false;
    const short n = static_cast<short>(isc_vax_integer(resposta + 1, 2));
    const long tipo = isc_vax_integer(resposta + 3, n);
    return tipo == isc_info_sql_stmt_select || tipo == isc_info_sql_stmt_select_for_upd;
}

QSqlError ErroNativo(const ISC_STATUS* st, const QString& acao)
{
    return QSqlError(acao, TextoStatusFirebird(st), QSqlError::StatementError);
}

} // namespace

// State of the direct fetch: a descriptor whose column pointers lead into dados and indicadores.
// Those two vectors must not be resized once the pointers are set, or the engine would write to
// freed memory.
struct TLeituraExata::Nativa_
{
    isc_stmt_handle stmt = 0;
    std::vector<char> memoria;
    std::vector<std::vector<char>> dados;
    std::vector<short> indicadores;
    std::vector<int> tipos;    // the column's own type (the engine writes scaled numbers as text)
    std::vector<int> charsets; // text columns
    std::vector<bool> escalados;
    QVector<QVariant> linha;

    XSQLDA* da() { return reinterpret_cast<XSQLDA*>(memoria.data()); }

    QVariant Texto(const char* p, int tamanho, int coluna) const
    {
        if (charsets[coluna] == kCharsetOctets)
            return QByteArray(p, tamanho);
        return QString::fromUtf8(p, tamanho);
    }

    // Turns column i of the row just fetched into a QVariant in linha. It copies the value out,
    // because the next fetch overwrites the buffers.
    void Converter(int i)
    {
        XSQLVAR& v = da()->sqlvar[i];
        if (indicadores[i] < 0) {
            linha[i] = QVariant();
            return;
        }
        const char* p = v.sqldata;
        // Day zero of Firebird dates: a stored 15020 is 1 January 1900.
        static const QDate base(1858, 11, 17);
        // Must come before the switch: tipos still holds the original integer type, while the
        // buffer now holds text behind a two-byte length.
        if (escalados[i]) {
            linha[i] = SemZerosAoFim(QString::fromLatin1(p + 2, Ler<short>(p)).trimmed());
            return;
        }
        switch (tipos[i]) {
        // CHAR has no length prefix, so the full declared length is taken, padding blanks
        // included.
        case SQL_TEXT: linha[i] = Texto(p, v.sqllen, i); break;
        case SQL_VARYING: linha[i] = Texto(p + 2, Ler<short>(p), i); break;
        case SQL_SHORT: linha[i] = int(Ler<short>(p)); break;
        case SQL_LONG: linha[i] = int(Ler<ISC_LONG>(p)); break;
        case SQL_INT64: linha[i] = qlonglong(Ler<ISC_INT64>(p)); break;
        case SQL_FLOAT: linha[i] = double(Ler<float>(p)); break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT: linha[i] = Ler<double>(p); break;
        case SQL_BOOLEAN: linha[i] = Ler<FB_BOOLEAN>(p) != 0; break;
        case SQL_TYPE_DATE: linha[i] = base.addDays(Ler<ISC_DATE>(p)); break;
        // Times count ten-thousandths of a second: 36,005,000 / 10 is 3,600,500 ms, or
        // 01:00:00.500.
        case SQL_TYPE_TIME: linha[i] = QTime(0, 0).addMSecs(static_cast<int>(Ler<ISC_TIME>(p) / 10)); break;
        case SQL_TIMESTAMP: {
            const auto ts = Ler<ISC_TIMESTAMP>(p);
            linha[i] = QDateTime(base.addDays(ts.timestamp_date),
                                 QTime(0, 0).addMSecs(static_cast<int>(ts.timestamp_time / 10)));
            break;
        }
        default: linha[i] = QVariant(); break;
        }
    }
};

TLeituraExata::TLeituraExata(QSqlQuery& q, TColunasGuardadas* guardadas) : m_q(q)
{
    // A description already kept by the caller is reused without being compared with q, so it must
    // come from the same statement. If describing fails, everything is read through the driver,
    // with no decimals rebuilt.
    TColunasGuardadas d = guardadas ? *guardadas : nullptr;
    if (!d) {
        d = std::make_shared<TDescricaoColunas>();
        if (!DescreverColunas(q, d->xsqlda))
            return;
        const auto* da = reinterpret_cast<const XSQLDA*>(d->xsqlda.data());
        d->escalas.fill(0, da->sqld);
        for (int i = 0; i < da->sqld; ++i) {
            const XSQLVAR& v = da->sqlvar[i];
            d->algumBlob = d->algumBlob || (v.sqltype & ~1) == SQL_BLOB || (v.sqltype & ~1) == SQL_ARRAY;
            if (NumeroComEscala(v)) {
                d->algumEscalado = true;
                d->escalas[i] = -v.sqlscale;
            }
        }
        if (guardadas)
            *guardadas = d;
    }
    m_descricao = d;
    // Set before the early returns below, because the driver path needs the scales in Valor.
    m_escalaDriver = d->escalas;
    // A blob is read by the driver in the statement's own transaction, which only it holds: such a
    // statement, like one without a cursor, is read through the driver (its numbers rebuilt, see Valor).
    if (!d->algumEscalado || d->algumBlob)
        return;
    const isc_stmt_handle stmt = ComandoDaConsulta(q);
    // Negative means not asked yet. The answer is stored in the shared description, so later
    // readers skip the question.
    if (d->cursor < 0)
        d->cursor = TemCursor(stmt) ? 1 : 0;
    if (!d->cursor)
        return;
    auto n = std::make_unique<Nativa_>();
    // A copy, since the loop below changes types and scales that the shared description must keep.
    n->memoria = d->xsqlda; // the rows' buffers are laid over this copy
    n->stmt = stmt;
    const int colunas = n->da()->sqld;
    m_escalaDriver.fill(0);
    n->dados.resize(colunas);
    n->indicadores.assign(colunas, 0);
    n->tipos.resize(colunas);
    n->charsets.resize(colunas);
    n->escalados.resize(colunas);
    n->linha.resize(colunas);
    for (int i = 0; i < colunas; ++i) {
        XSQLVAR& v = n->da()->sqlvar[i];
        n->tipos[i] = v.sqltype & ~1;
        n->charsets[i] = v.sqlsubtype & 0xFF;
        n->escalados[i] = NumeroComEscala(v);
        if (n->escalados[i]) {
            // the engine writes the number as its exact decimal text
            v.sqltype = SQL_VARYING;
            v.sqllen = kTamanhoTextoNumero;
            v.sqlscale = 0;
            v.sqlsubtype = 0;
        }
        // Marks every column as nullable, so that the engine reports nulls through sqlind.
        v.sqltype |= 1;
        // Two extra bytes for the length that precedes a VARYING: a scaled number gets 48 + 2.
        n->dados[i].assign(static_cast<size_t>(v.sqllen) + 2, 0);
        v.sqldata = n->dados[i].data();
        v.sqlind = &n->indicadores[i];
    }
    m_nativa = std::move(n);
}

TLeituraExata::~TLeituraExata() = default;

const std::vector<char>& TLeituraExata::Descricao() const
{
    // Static, so that the returned reference stays valid when there is no description.
    static const std::vector<char> nenhuma;
    return m_descricao ? m_descricao->xsqlda : nenhuma;
}

bool TLeituraExata::Proxima()
{
    if (!m_nativa)
        return m_q.next();
    // After a failed fetch the reader stays stopped. False means either end or failure, and Erro
    // tells them apart.
    if (m_erro.isValid())
        return false;
    ISC_STATUS_ARRAY st{};
    const ISC_STATUS r = isc_dsql_fetch(st, &m_nativa->stmt, SQLDA_VERSION1, m_nativa->da());
    // 100 is the API's code for no more rows.
    if (r == 100)
        return false;
    if (r) {
        m_erro = ErroNativo(st, QStringLiteral("Não foi possível ler a linha."));
        return false;
    }
    for (int i = 0; i < m_nativa->linha.size(); ++i)
        m_nativa->Converter(i);
    return true;
}

bool TLeituraExata::Nulo(int i) const
{
    if (!m_nativa)
        return m_q.isNull(i);
    // An index out of range counts as null, matching the empty QVariant that Valor gives for it.
    return i < 0 || i >= m_nativa->linha.size() || m_nativa->linha[i].isNull();
}

QVariant TLeituraExata::Valor(int i) const
{
    if (m_nativa)
        return m_nativa->linha.value(i);
    // Tested first, so that a null is not converted to a number and returned as "0".
    if (m_q.isNull(i))
        return QVariant();
    const QVariant v = m_q.value(i);
    const int escala = m_escalaDriver.value(i);
    return escala > 0 ? QVariant(DecimalExatoDoDriver(v, escala)) : v;
}

QSqlError TLeituraExata::Erro() const
{
    // An error of the direct fetch is unknown to the driver, so it takes precedence.
    return m_erro.isValid() ? m_erro : m_q.lastError();
}

// Recovers the stored integer by scaling and rounding: 0.29 with scale 2 gives about
// 28.999999999999996, rounds to 29 and returns "0.29". Values that are not numbers, or are too
// large for this to be certain, raise an error instead of coming back slightly wrong.
QString DecimalExatoDoDriver(const QVariant& valor, int escala)
{
    bool ok = false;
    const double d = valor.typeId() == QMetaType::QString ? valor.toString().trimmed().toDouble(&ok) : valor.toDouble(&ok);
    // below 2^49 scaled units a double is closer to the stored integer than half a unit
    const double escalado = d * std::pow(10.0, escala);
    if (!ok || !std::isfinite(escalado) || std::fabs(escalado) >= 562949953421312.0)
        throw EDatabaseError(QStringLiteral("O valor \"%1\" não pôde ser lido do banco de dados com exatidão.")
                                 .arg(valor.toString()));
    return Decimal(std::llround(escalado), escala);
}

// Fills memoria with an XSQLDA describing the result columns; false when there is no statement or
// the engine refuses. A statement without result columns succeeds with sqld 0.
bool DescreverColunas(const QSqlQuery& q, std::vector<char>& memoria)
{
    isc_stmt_handle stmt = ComandoDaConsulta(q);
    if (!stmt)
        return false;
    ISC_STATUS_ARRAY st{};
    // wide enough for most statements at the first call
    int n = 64;
    for (;;) {
        memoria.assign(XSQLDA_LENGTH(n), 0);
        auto* da = reinterpret_cast<XSQLDA*>(memoria.data());
        da->version = SQLDA_VERSION1;
        da->sqln = static_cast<ISC_SHORT>(n);
        if (isc_dsql_describe(st, &stmt, SQLDA_VERSION1, da))
            return false;
        if (da->sqld <= da->sqln)
            return true;
        // The engine reports the real count even when it did not fit: with 80 columns the first
        // call says 80 against 64, and the second has room for all.
        n = da->sqld;
    }
}

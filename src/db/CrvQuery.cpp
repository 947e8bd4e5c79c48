/*
 * Runs an SQL text and keeps its rows in memory as an editable dataset that Qt views show as a
 * table model. SetSQL analyses the text and makes the parameters; Open goes through Carregar,
 * which picks a prepared statement, ties the result columns to TCrvField objects and reads the
 * rows. m_linhas holds the rows, m_visiveis the places the filter accepts, m_atual the position
 * among those. Fields hold no value: they read and write the current row, or its buffer between
 * Edit or Insert and Post or Cancel. A change of row reopens the active details unless that is
 * held back.
 */
#include "CrvQuery.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTimer>
#include <ibase.h>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "LeituraExata.h"
#include "TextCodec.h"
#include "VinculoParametros.h"

namespace {

bool Igual(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Firebird matches a quoted name exactly, so the name is put in upper case first, the form in
// which it keeps names created without quotes. Quoting also lets a column named like a reserved
// word be used.
QString Ident(const QString& nome)
{
    return u'"' + nome.toUpper() + u'"';
}

// data() aligns these types to the right, and FormatarValorExibicao applies number patterns to
// them alone.
bool EhNumero(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
        return true;
    default:
        return false;
    }
}

// Decimal text with ',' and no trailing zeros, as the program shows a number by default.
QString TextoDecimal(const QString& ponto)
{
    QString s = ponto;
    // Zeros are dropped only after a decimal point: "12.50" becomes "12,5" and "10.00" becomes
    // "10", while "100" keeps its zeros.
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    s.replace(u'.', u',');
    return s;
}

// The padding to four places and the sum with Currency::Escala agree only while one unit is 10000
// raw; a change of scale must change LerDecimalDoBanco too.
static_assert(Currency::Escala == 10000, "the decimal reader below writes four places");

// The engine's exact text of a number ("-123.4500"): up to 14 integer digits and 4 decimals, read
// without building strings; anything else (more places, spaces, a comma, an exponent) is false.
bool LerDecimalDoBanco(QStringView t, Currency& out)
{
    qsizetype i = 0;
    const bool negativo = i < t.size() && t[i] == u'-';
    if (negativo)
        ++i;
    int64_t inteiro = 0, fracao = 0;
    int casasInteiras = 0, casas = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++casasInteiras)
        inteiro = inteiro * 10 + (t[i].unicode() - u'0');
    // Fourteen digits times 10000 stay below 10 to the 18th, which fits 64 bits with the fraction
    // added. A text with no integer digit, such as ".5", is refused and left to the general reader
    // in ParaCurrency.
    if (casasInteiras == 0 || casasInteiras > 14)
        return false;
    if (i < t.size() && t[i] == u'.')
        for (++i; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
            // A fifth decimal is refused even when it is a zero; ParaCurrency then hands the text
            // to Currency's own parser.
            if (++casas > 4)
                return false;
            fracao = fracao * 10 + (t[i].unicode() - u'0');
        }
    if (i != t.size())
        return false;
    // The decimals read are brought to four places: "12.5" gives fracao 5, then 5000, and the raw
    // value 12 * 10000 + 5000 = 125000.
    for (int k = casas; k < 4; ++k)
        fracao *= 10;
    const int64_t bruto = inteiro * Currency::Escala + fracao;
    out = Currency::FromRaw(negativo ? -bruto : bruto);
    return true;
}

// Turns what a field or a caller holds into Currency: NULL and blank text are zero, text is read
// as decimal digits, integers count as whole units and the remaining types go through double. Text
// that is no number raises EDatabaseError, which ValoresIguais catches to mean "not equal".
Currency ParaCurrency(const QVariant& v)
{
    if (v.isNull())
        return Currency();
    switch (v.typeId()) {
    case QMetaType::QString: {
        // The quick reader is tried first, on the string in place, because exact numbers come from
        // the database as plain dotted text.
        if (Currency c; LerDecimalDoBanco(*static_cast<const QString*>(v.constData()), c))
            return c;
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return Currency();
        bool ok = false;
        // A comma marks Brazilian notation, where a dot groups thousands ("1.234,50"). Without a
        // comma the dot is the decimal mark, so "1.234" is a little over one, not a thousand.
        Currency c = s.contains(u',') ? Currency::ParseBR(s, &ok) : Currency::ParseXml(s, &ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("O valor \"%1\" não é um número que o programa possa guardar.").arg(s));
        return c;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return Currency(static_cast<long long>(v.toLongLong()));
    case QMetaType::Bool:
        return Currency(v.toBool() ? 1 : 0);
    default:
        return Currency::FromDouble(v.toDouble());
    }
}

// The program's date pattern ("dd/mm/yyyy hh:nn:ss": "nn" is minutes, and so is "mm"
// right after the hours) to Qt's.
QString FormatoDataQt(const QString& f)
{
    QString r;
    bool depoisHora = false;
    for (int i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        const QChar l = c.toLower();
        // A run of "m" is translated as a whole, and means minutes only when an hour came before
        // it with no day or year since. "dd/mm/yyyy hh:mm" thus gives "dd/MM/yyyy hh:mm". The flag
        // falls after one run, so a later "m" is a month again.
        if (l == u'm') {
            int n = 1;
            while (i + n < f.size() && f[i + n].toLower() == u'm')
                ++n;
            r += QString(n, depoisHora ? u'm' : u'M');
            i += n - 1;
            depoisHora = false;
        } else if (l == u'n') {
            r += u'm';
        } else if (l == u'h') {
            r += u'h';
            depoisHora = true;
        } else if (l == u'd' || l == u'y' || l == u's' || l == u'z') {
            r += l;
            if (l != u'h')
                depoisHora = depoisHora && l != u'd' && l != u'y';
        } else {
            r += c;
        }
    }
    return r;
}

// Splits the pattern into prefix, digit part and suffix, formats the value by the digit part and
// puts the rest back around it. In "R$ #,##0.00" the prefix is "R$ ", the comma asks for thousands
// groups and the two zeros for two fixed decimals. Only the section before the first ";" is used.
QString FormatarNumero(const QVariant& valor, const QString& formato)
{
    QString f = formato.section(u';', 0, 0);
    // the first digit place of the pattern (a grid paints every money cell through here)
    int inicio = -1;
    for (int i = 0; i < f.size() && inicio < 0; ++i)
        if (f[i] == u'#' || f[i] == u'0')
            inicio = i;
    // A pattern with no digit place is literal text, shown as it stands whatever the value.
    if (inicio < 0)
        return f;
    int fim = inicio;
    while (fim < f.size() && QStringLiteral("#0,.").contains(f[fim]))
        ++fim;
    const QString padrao = f.mid(inicio, fim - inicio);
    const int ponto = padrao.indexOf(u'.');
    int casas = 0;
    int casasMin = 0;
    if (ponto >= 0) {
        const QString dec = padrao.mid(ponto + 1);
        casas = dec.size();
        casasMin = dec.count(u'0');
    }
    const bool milhar = padrao.left(ponto < 0 ? padrao.size() : ponto).contains(u',');
    // Currency carries four decimals, so a pattern with more places is served with four.
    QString texto = ParaCurrency(valor).ToBR(casas > 4 ? 4 : casas, milhar);
    // Places marked "#" are optional: under "0.##" the value 12.5 is first written "12,50" and
    // then loses one zero. The zeros in the pattern limit the trimming, so "0.0#" shows 12 as
    // "12,0".
    if (casas > casasMin && texto.contains(u',')) {
        int remover = casas - casasMin;
        while (remover-- > 0 && texto.endsWith(u'0'))
            texto.chop(1);
        if (texto.endsWith(u','))
            texto.chop(1);
    }
    return f.left(inicio) + texto + f.mid(fim);
}

} // namespace

// Serves both the grid cells and DisplayText. NULL shows as empty text in every type, and
// `formato` counts for dates, times and numbers only. Without a pattern an exact number shows its
// column's decimals, four at most, and a floating one up to six with the trailing zeros cut.
QString FormatarValorExibicao(const QVariant& valor, TFieldType tipo, const QString& formato, int escala)
{
    if (valor.isNull())
        return QString();
    switch (tipo) {
    case TFieldType::ftDate:
        return valor.toDate().toString(formato.isEmpty() ? QStringLiteral("dd/MM/yyyy") : FormatoDataQt(formato));
    case TFieldType::ftTime:
        return valor.toTime().toString(formato.isEmpty() ? QStringLiteral("hh:mm:ss") : FormatoDataQt(formato));
    case TFieldType::ftDateTime:
        return valor.toDateTime().toString(formato.isEmpty() ? QStringLiteral("dd/MM/yyyy hh:mm:ss")
                                                             : FormatoDataQt(formato));
    case TFieldType::ftBoolean:
        return valor.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftBlob:
        return QStringLiteral("(BLOB)");
    default:
        break;
    }
    if (EhNumero(tipo)) {
        if (!formato.isEmpty())
            return FormatarNumero(valor, formato);
        if (tipo == TFieldType::ftBCD)
            return ParaCurrency(valor).ToBR(qBound(0, escala, 4), false);
        if (tipo == TFieldType::ftFloat)
            return TextoDecimal(QString::number(valor.toDouble(), 'f', 6));
        return QString::number(valor.toLongLong());
    }
    return valor.toString();
}

// ---------------------------------------------------------------------------
// TCrvField

int TCrvField::Index() const
{
    // The place among all fields of the open result, hidden ones included; ColunaDoCampo gives the
    // grid column instead. It is -1 for a field without a dataset or one this result does not
    // bring.
    return m_ds ? static_cast<int>(m_ds->m_ordem.indexOf(const_cast<TCrvField*>(this))) : -1;
}

void TCrvField::SetDisplayLabel(const QString& v)
{
    m_rotulo = v;
    // Views ask for a header again only when told. A hidden field has no model column, hence the
    // test on `c`. With the controls disabled Notificar only leaves a mark, and EnableControls
    // makes up for it with a reset.
    if (m_ds)
        m_ds->Notificar([this] {
            const int c = m_ds->ColunaDoCampo(*this);
            if (c >= 0)
                emit m_ds->headerDataChanged(Qt::Horizontal, c, c);
        });
}

void TCrvField::SetDisplayFormat(const QString& v)
{
    m_formato = v;
    // Only the painted text changes, so this column's cells are announced instead of resetting the
    // model, which would cost the views their selection. An empty result has no last row to name
    // in the range.
    if (m_ds && m_ds->Active())
        m_ds->Notificar([this] {
            const int c = m_ds->ColunaDoCampo(*this);
            if (c >= 0 && m_ds->rowCount() > 0)
                emit m_ds->dataChanged(m_ds->index(0, c), m_ds->index(m_ds->rowCount() - 1, c));
        });
}

void TCrvField::SetVisible(bool v)
{
    if (m_visivel == v)
        return;
    m_visivel = v;
    // The model's columns are the visible fields, so showing or hiding one means building that
    // list again.
    if (m_ds)
        m_ds->AtualizarColunas();
}

// The answer depends on the dataset's state at the time of the call (see ValorAtual), so a form
// may keep a pointer to the field and it follows the current row.
QVariant TCrvField::Value() const
{
    return m_ds ? m_ds->ValorAtual(*this) : QVariant();
}

void TCrvField::SetValue(const QVariant& v)
{
    if (m_ds)
        m_ds->DefinirValor(*this, v);
}

bool TCrvField::IsNull() const
{
    return Value().isNull();
}

// Numbers and dates come out in a form SetAsString reads back: decimal comma, no thousands groups,
// day first. The display format plays no part, so a form that changes it does not change what code
// gets here.
QString TCrvField::AsString() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QString();
    switch (m_tipo) {
    case TFieldType::ftBCD:
        return TextoDecimal(ParaCurrency(v).ToXml(4));
    case TFieldType::ftFloat:
        return TextoDecimal(QString::number(v.toDouble(), 'f', 10));
    case TFieldType::ftDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case TFieldType::ftTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case TFieldType::ftDateTime: {
        const QDateTime dt = v.toDateTime();
        // A timestamp at exactly midnight is written as a plain date; SetAsString turns such a
        // text back into midnight.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    case TFieldType::ftBoolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftBlob:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

void TCrvField::SetAsString(const QString& v)
{
    const QString t = v.trimmed();
    auto invalido = [&](const char* tipo) {
        return EDatabaseError(QStringLiteral("'%1' não é %2 válido para o campo %3.")
                                  .arg(v, QString::fromUtf8(tipo), DisplayLabel()));
    };
    // Clearing a field that is not text means NULL. In text fields an empty text is stored as an
    // empty text, which is not the same as NULL.
    if (m_tipo != TFieldType::ftString && m_tipo != TFieldType::ftMemo && m_tipo != TFieldType::ftUnknown
        && t.isEmpty()) {
        SetValue(QVariant());
        return;
    }
    switch (m_tipo) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (!ok)
            throw invalido("um número inteiro");
        // The number is stored in the width of the column: ValorGuardado recognises an Int in the
        // smaller integer columns as already being in its stored form.
        SetValue(m_tipo == TFieldType::ftLargeint ? QVariant(n) : QVariant(static_cast<int>(n)));
        return;
    }
    case TFieldType::ftBCD:
    case TFieldType::ftFloat: {
        bool ok = false;
        // For a column of two decimals "12,345" is refused further down, while "12,340" passes,
        // since rounding it to two places changes nothing.
        const Currency c = t.contains(u',') ? Currency::ParseBR(t, &ok) : Currency::ParseXml(t, &ok);
        if (!ok)
            throw invalido("um número");
        // a decimal the column cannot keep is refused, never rounded away behind the person's back
        if (m_tipo == TFieldType::ftBCD && m_escala >= 0 && m_escala < 4 && c.Arredondar(m_escala) != c)
            throw EDatabaseError(QStringLiteral("'%1' tem mais casas decimais do que as %2 que cabem no campo %3.")
                                     .arg(t)
                                     .arg(m_escala)
                                     .arg(DisplayLabel()));
        // An exact column goes on through SetAsCurrency; only a floating one takes the value as a
        // double.
        if (m_tipo == TFieldType::ftBCD)
            SetAsCurrency(c);
        else
            SetValue(c.ToDouble());
        return;
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
        // Three readings are tried in order: day first with a time, day first alone, taken as
        // midnight, and then ISO. A date column keeps only the date of what was read.
        QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
        if (!dt.isValid())
            dt = QDateTime::fromString(t, Qt::ISODate);
        if (!dt.isValid())
            throw invalido("uma data");
        SetValue(m_tipo == TFieldType::ftDate ? QVariant(dt.date()) : QVariant(dt));
        return;
    }
    case TFieldType::ftTime: {
        // Seconds are optional: "14:30" is read as 14:30:00.
        QTime tm = QTime::fromString(t, QStringLiteral("hh:mm:ss"));
        if (!tm.isValid())
            tm = QTime::fromString(t, QStringLiteral("hh:mm"));
        if (!tm.isValid())
            throw invalido("uma hora");
        SetValue(tm);
        return;
    }
    default:
        SetValue(v);
    }
}

int TCrvField::AsInteger() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    // An exact number loses its decimals here instead of being rounded: 7.90 gives 7.
    if (m_tipo == TFieldType::ftBCD)
        return static_cast<int>(ParaCurrency(v).Trunc());
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok)
        return n;
    return static_cast<int>(v.toString().trimmed().toLongLong());
}

qint64 TCrvField::AsLargeInt() const
{
    const QVariant v = Value();
    if (m_tipo == TFieldType::ftBCD)
        return ParaCurrency(v).Trunc();
    return v.toLongLong();
}

double TCrvField::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    // Exact numbers are held as text, and a text column may carry a comma, so both go through
    // ParaCurrency. Text that is no number raises there instead of reading as zero.
    if (v.typeId() == QMetaType::QString)
        return ParaCurrency(v).ToDouble();
    return v.toDouble();
}

Currency TCrvField::AsCurrency() const
{
    return ParaCurrency(Value());
}

void TCrvField::SetAsCurrency(Currency v)
{
    // Only a floating column receives a double. An integer column keeps just the whole part, so
    // 3.75 is stored as 3.
    if (m_tipo == TFieldType::ftBCD || m_tipo == TFieldType::ftString || m_tipo == TFieldType::ftUnknown)
        SetValue(ValorParametro(v));
    else if (m_tipo == TFieldType::ftFloat)
        SetValue(v.ToDouble());
    else
        SetValue(static_cast<qint64>(v.Trunc()));
}

// A timestamp gives its date here and a plain date gives midnight in AsDateTime, so callers need
// not know which of the two types the column has.
QDate TCrvField::AsDate() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return v.toDate();
}

QDateTime TCrvField::AsDateTime() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

QTime TCrvField::AsTime() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time();
    return v.toTime();
}

bool TCrvField::AsBoolean() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toUpper();
        // Flags kept in text columns: these five spellings are true in upper or lower case and
        // with blanks around them; any other text, the empty one included, is false.
        return s == u"S" || s == u"SIM" || s == u"T" || s == u"TRUE" || s == u"1";
    }
    return v.toBool();
}

QByteArray TCrvField::AsBytes() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

QString TCrvField::DisplayText() const
{
    if (m_tipo == TFieldType::ftMemo)
        return AsString();
    return FormatarValorExibicao(Value(), m_tipo, m_formato, m_escala);
}

// ---------------------------------------------------------------------------
// TCrvQuery

TCrvQuery::TCrvQuery(TCrvConexao* conexao, QObject* parent) : QAbstractTableModel(parent), m_conexao(conexao)
{
}

TCrvQuery::~TCrvQuery()
{
    // Kept statements go while the connection is still at hand, and then the connection's
    // registration of this dataset is undone, since it would outlive the object. The links between
    // master and details are cut on both sides because each side holds a plain pointer to the
    // other.
    LiberarPreparados();
    if (m_preparadosRegistrados)
        m_conexao->RegistrarPreparados(this, false);
    if (m_mestre)
        m_mestre->m_detalhes.removeAll(this);
    for (TCrvQuery* d : std::as_const(m_detalhes))
        d->m_mestre = nullptr;
}

void TCrvQuery::SetConnection(TCrvConexao* c)
{
    if (c == m_conexao)
        return;
    // What belongs to the old connection goes first: the open rows, the statements prepared on it
    // and the registration made with it. The pointer changes only after that.
    Close();
    LiberarPreparados();
    if (m_preparadosRegistrados)
        m_conexao->RegistrarPreparados(this, false);
    m_preparadosRegistrados = false;
    m_conexao = c;
}

void TCrvQuery::SetManterPreparados(int ociosoMs)
{
    // Zero or less turns the keeping off. Carregar takes the mere existence of the timer as leave
    // to keep statements, so the timer is deleted here and not just stopped.
    if (ociosoMs <= 0) {
        LiberarPreparados();
        delete std::exchange(m_ociosoPreparados, nullptr);
        return;
    }
    if (!m_ociosoPreparados) {
        m_ociosoPreparados = new QTimer(this);
        m_ociosoPreparados->setSingleShot(true);
        // Each load that keeps a statement starts the timer over, so the statements are released
        // once `ociosoMs` have passed without such a load.
        connect(m_ociosoPreparados, &QTimer::timeout, this, &TCrvQuery::LiberarPreparados);
    }
    m_ociosoPreparados->setInterval(ociosoMs);
}

void TCrvQuery::LiberarPreparados()
{
    if (m_ociosoPreparados)
        m_ociosoPreparados->stop();
    m_preparados.clear();
}

// The caller builds the message even when the condition holds. DefinirValor, called for field
// after field, tests by hand to avoid that cost.
void TCrvQuery::Exigir(bool condicao, const QString& mensagem) const
{
    if (!condicao)
        throw EDatabaseError(mensagem);
}

void TCrvQuery::SetSQL(const QString& sql)
{
    // A new text makes the open rows meaningless. The parameters are worked out at once, so
    // ParamByName can be used right after this call, before any Open.
    if (Active())
        Close();
    m_sql = sql;
    PrepararParametros();
}

void TCrvQuery::AddSQL(const QString& linha)
{
    // Each line added closes the dataset and analyses the whole text again, so a long statement
    // costs less when it is given to SetSQL in one piece.
    SetSQL(m_sql.isEmpty() ? linha : m_sql + u'\n' + linha);
}

void TCrvQuery::PrepararParametros()
{
    const TAnaliseSql analise = AnalisarSql(m_sql, ParamCheck);
    m_nomesParametros = analise.nomes;
    m_sqlPreparado = analise.texto;
    m_sqlConsulta = analise.consulta;
    m_sqlEscreveNaLeitura = analise.escreveNaLeitura;
    m_sqlDados = analise.dados;
    m_sqlProcedimento = analise.procedimento;
    // m_nomesParametros has one entry for each marker in the text, m_params one for each different
    // name: a text using ID, LOJA and ID again has three entries and two parameters. Reexecutar
    // goes by the first list to bind a value to each marker.
    std::vector<std::unique_ptr<TCrvParam>> novos;
    for (const QString& n : std::as_const(m_nomesParametros)) {
        bool existe = false;
        for (const auto& p : novos)
            existe = existe || p->Name() == n;
        if (existe)
            continue;
        auto p = std::make_unique<TCrvParam>(n);
        for (const auto& antigo : m_params)
            if (antigo->Name() == n)
                p->SetValue(antigo->Value()); // a reworded text keeps the values already set
        novos.push_back(std::move(p));
    }
    // The old parameter objects end here, so a pointer taken from Params or ParamByName before a
    // SetSQL must not be used after it.
    m_params = std::move(novos);
    // FROM table (the table written by Post when none is named)
    m_tabelaFrom = analise.tabelaFrom;
}

QList<TCrvParam*> TCrvQuery::Params() const
{
    QList<TCrvParam*> r;
    for (const auto& p : m_params)
        r.append(p.get());
    return r;
}

TCrvParam* TCrvQuery::FindParam(const QString& nome)
{
    for (const auto& p : m_params)
        if (Igual(p->Name(), nome))
            return p.get();
    return nullptr;
}

// For a parameter the text must have: a missing one raises, where FindParam answers null.
TCrvParam& TCrvQuery::ParamByName(const QString& nome)
{
    TCrvParam* p = FindParam(nome);
    if (!p)
        throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(nome));
    return *p;
}

void TCrvQuery::Notificar(const std::function<void()>& f)
{
    // Notices held back are not queued one by one. A single mark is left, and EnableControls
    // answers it with one full reset.
    if (!ControlsDisabled())
        f();
    else
        m_avisoPerdido = true;
}

namespace {
// The dataset whose AfterOpen is running on this thread: a form's hook that hides, shows, names
// and orders its columns one by one would lay out the views' headers again at each change (text
// measured per section), so its resets wait for the hook's end and come as one.
struct TAberturaEmCurso
{
    const TCrvQuery* ds = nullptr;
    bool resetAdiado = false;
};
// A hook may open another dataset in its turn. Open saves the outer value and puts it back
// afterwards, so each level tracks its own postponed reset.
thread_local TAberturaEmCurso t_abertura;
} // namespace

void TCrvQuery::ResetarModelo()
{
    // Two things put the reset off: disabled controls, made good in EnableControls, and this
    // dataset's own AfterOpen, made good at the end of Open. Until then m_colunasModelo keeps the
    // former columns, and the views stay consistent with it.
    if (ControlsDisabled()) {
        m_avisoPerdido = true;
        return;
    }
    if (t_abertura.ds == this) {
        t_abertura.resetAdiado = true;
        return;
    }
    beginResetModel();
    // Qt allows the columns to change only between beginResetModel and endResetModel, so the list
    // is rebuilt exactly there.
    m_colunasModelo.clear();
    for (TCrvField* f : std::as_const(m_ordem))
        if (f->m_visivel)
            m_colunasModelo.append(f);
    endResetModel();
}

void TCrvQuery::AtualizarColunas()
{
    ResetarModelo();
}

void TCrvQuery::EnableControls()
{
    // Calls nest, and only the last one speaks. A missed notice brings a full reset. Otherwise the
    // row is announced only if m_atual differs from where it stood when the controls went off, so
    // a loop that comes back to its row costs the views nothing.
    if (m_controlesDesligados > 0 && --m_controlesDesligados == 0) {
        const bool tudo = m_avisoPerdido, linha = m_atual != m_linhaAoDesligar;
        m_avisoPerdido = false;
        if (tudo) {
            ResetarModelo();
            emit EstadoMudou();
        }
        if (tudo || linha) {
            emit RegistroMudou();
            AtualizarDetalhes();
        }
    }
}

namespace {
// How the parameters of the statement Reexecutar is given were bound when it was prepared (a
// statement kept by a unit: a scaled parameter rewrote the text it was prepared from), set around
// one call by TDescritosDaVez; none: bound as the statement describes them.
thread_local TParametrosDescritos* t_descritos = nullptr;
// Puts the former pointer back on leaving, also when the call it surrounds throws.
struct TDescritosDaVez
{
    TParametrosDescritos* anterior;
    explicit TDescritosDaVez(TParametrosDescritos& d) : anterior(std::exchange(t_descritos, &d)) {}
    ~TDescritosDaVez() { t_descritos = anterior; }
};
} // namespace

// Binds one value to each marker and runs `q`. With `preparada` the statement is bound and run as
// it was left; without it the text is prepared first. Values are gathered at each run, so a
// reopened query takes whatever the parameters and the master's row hold by then.
void TCrvQuery::Reexecutar(QSqlQuery& q, bool preparada)
{
    // Taken out at once, so that another query run on this thread before this one ends does not
    // pick up descriptors meant for this statement.
    TParametrosDescritos* const descritos = std::exchange(t_descritos, nullptr);
    Exigir(m_conexao && m_conexao->Connected(), QStringLiteral("Conexão com o banco de dados não está aberta."));
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // parameters named after a master field take its current value
    QStringList unicos;
    for (const auto& p : m_params)
        unicos.append(p->Name());
    QVariantList valores;
    for (const QString& n : std::as_const(m_nomesParametros)) {
        QVariant v = FindParam(n)->Value();
        // In a detail the value comes from the master. Field names given to SetMasterSource are
        // matched by position to the different parameter names, the second field to the second
        // parameter. Without them each parameter looks for a master field of its own name. A
        // parameter with no such field keeps its own value, and a closed master gives NULL.
        if (m_mestre) {
            QString campo = n;
            const int pos = static_cast<int>(unicos.indexOf(n));
            if (!m_camposMestre.isEmpty())
                campo = pos < m_camposMestre.size() ? m_camposMestre[pos] : QString();
            if (TCrvField* f = campo.isEmpty() ? nullptr : m_mestre->FindField(campo))
                v = m_mestre->Active() ? f->Value() : QVariant();
        }
        valores.append(v);
    }
    if (preparada && descritos)
        VincularDescritos(q, *descritos, valores);
    else if (preparada)
        VincularValores(q, valores);
    else if (!PrepararEVincular(q, m_sqlPreparado, valores, descritos))
        throw m_conexao->Erro(q.lastError(), m_sql);
    // A kept statement runs through the connection, a fresh one directly. Either failure becomes
    // the connection's exception, with the text as the caller wrote it and not the rewritten one.
    if (!(preparada ? m_conexao->ExecutarGuardado(q) : q.exec()))
        throw m_conexao->Erro(q.lastError(), m_sql);
}

// An executed statement and its rows, read exactly (see TLeituraExata).
struct TCrvQuery::TCursor
{
    // After the rows are read this may be moved to the connection's store; `leitura` must be reset
    // by then, as it reads from this very object.
    QSqlQuery q;
    std::unique_ptr<TLeituraExata> leitura; // after q: gone before it
    bool guardar = false; // prepared in a scope of reads: kept by the connection once read
    bool daUnidade = false; // prepared in the connection's unit: kept for the rest of it
    TParametrosDescritos descritos; // how its parameters were bound when it was prepared
    TColunasGuardadas colunas;      // its columns, as described at its first run
    explicit TCursor(const QSqlDatabase& db) : q(db) {}
    explicit TCursor(QSqlQuery&& preparada) : q(std::move(preparada)) {}
};

namespace {
// Gives a column in the form the dataset stores: NULL as an invalid QVariant and the bytes of a
// text blob decoded from UTF-8. Rows read whole, by packets, by key or after a write all pass
// here, so their values have the same form whichever way they came.
QVariant ValorLido(const TLeituraExata& l, int i, TFieldType tipo)
{
    if (l.Nulo(i))
        return QVariant();
    const QVariant v = l.Valor(i);
    if (tipo == TFieldType::ftMemo && v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v;
}
} // namespace

namespace {

// What the dataset needs of a result column.
struct TColunaResultado
{
    QString nome;
    QString tabela;
    QString coluna; // the table's own name of it (the name given may be an alias)
    int tipo = QMetaType::UnknownType;
    int tamanho = 0;
    int escala = 0;
    bool fixo = true; // CHAR (or not known)
};

// The columns of an executed statement, read from the statement's own description. The Qt
// driver's record() runs a catalogue query per NUMERIC column for figures the dataset does not
// use (the scale is in the description), which made opening a wide table cost milliseconds.
bool ColunasDoComando(const TLeituraExata& leitura, QVector<TColunaResultado>& colunas)
{
    // An empty description means the columns cannot be learnt this way; Carregar then falls back
    // on the driver's record().
    const std::vector<char>& memoria = leitura.Descricao();
    if (memoria.empty())
        return false;
    // XSQLDA is the Firebird client's description of a result, with one XSQLVAR per column. The
    // memory belongs to `leitura`, so the names are copied into QStrings and nothing points into
    // it afterwards.
    const auto* da = reinterpret_cast<const XSQLDA*>(memoria.data());
    colunas.resize(da->sqld);
    for (int i = 0; i < da->sqld; ++i) {
        const XSQLVAR& v = da->sqlvar[i];
        TColunaResultado& c = colunas[i];
        c.nome = QString::fromLatin1(v.aliasname, v.aliasname_length).simplified();
        c.tabela = QString::fromLatin1(v.relname, v.relname_length);
        c.coluna = QString::fromLatin1(v.sqlname, v.sqlname_length).trimmed().toUpper();
        // This length is in bytes: Carregar divides it by four for text, and tells SMALLINT from
        // INTEGER by it.
        c.tamanho = v.sqllen;
        c.escala = qAbs(v.sqlscale);
        // The lowest bit of sqltype only says whether the column may be NULL, so it is masked off
        // before any comparison.
        c.fixo = (v.sqltype & ~1) == SQL_TEXT;
        // The scale is a negative power of ten: a NUMERIC(9,2) arrives as a 32-bit integer with
        // scale -2. Double serves here merely as a sign; seeing escala 2 beside it, Carregar makes
        // the field ftBCD, the exact type.
        const bool escala = v.sqlscale < 0;
        switch (v.sqltype & ~1) {
        case SQL_VARYING:
        case SQL_TEXT: c.tipo = QMetaType::QString; break;
        case SQL_LONG:
        case SQL_SHORT: c.tipo = escala ? QMetaType::Double : QMetaType::Int; break;
        case SQL_INT64: c.tipo = escala ? QMetaType::Double : QMetaType::LongLong; break;
        case SQL_FLOAT:
        case SQL_DOUBLE: c.tipo = QMetaType::Double; break;
        case SQL_TIMESTAMP: c.tipo = QMetaType::QDateTime; break;
        case SQL_TYPE_TIME: c.tipo = QMetaType::QTime; break;
        case SQL_TYPE_DATE: c.tipo = QMetaType::QDate; break;
        case SQL_BLOB: c.tipo = QMetaType::QByteArray; break;
        case SQL_BOOLEAN: c.tipo = QMetaType::Bool; break;
        case SQL_ARRAY: c.tipo = QMetaType::QVariantList; break;
        default: c.tipo = QMetaType::UnknownType; break;
        }
    }
    return true;
}

} // namespace

// Runs the query and fills fields and rows. The statement is looked for among those kept by this
// dataset, by the scope of reads and by the unit, and is prepared when none has it. The columns
// are then tied to fields and the rows read, whole or by packets. State, position and the notice
// to the views are left to the callers, Open and Refresh.
void TCrvQuery::Carregar(bool manterPosicao)
{
    m_cursor.reset();
    // may open a lost connection again first, which lets go of the statements kept
    const QSqlDatabase db = m_conexao ? m_conexao->Database() : QSqlDatabase();
    std::unique_ptr<TCursor> cursor;
    bool manter = false;
    {
        // a scope of reads leaves out a read that locks or draws a number: it needs a writing transaction
        std::optional<TLeituraNaConexao> leitura;
        // Only a query read whole goes into a reading transaction, on this dataset's own wish or
        // under a scope covering the connection. The scope object ends with this block, once the
        // statement has run, while a packet cursor would go on being read long after.
        if (m_conexao && PacketRecords <= 0 && m_sqlConsulta
            && (m_transacaoDeLeitura || (TLeiturasDosDados::Cobre(*m_conexao) && !m_sqlEscreveNaLeitura)))
            leitura.emplace(*m_conexao);
        const bool naLeitura = leitura && leitura->Ativa();
        // a statement this dataset keeps runs in the reading transaction it was prepared in, never in a unit
        manter = naLeitura && m_transacaoDeLeitura && m_ociosoPreparados && !m_conexao->InTransaction();
        // The statement leaves the list while it runs and returns to its end once read. If the run
        // fails it is simply gone, so the list never holds one in use.
        if (manter) {
            const auto kept = std::find_if(m_preparados.begin(), m_preparados.end(),
                                           [this](const auto& p) { return p.first == m_sqlPreparado; });
            if (kept != m_preparados.end()) {
                cursor = std::move(kept->second);
                m_preparados.erase(kept);
            }
        }
        // or one kept by the scope of reads
        bool jaGuardado = false;
        if (!cursor && naLeitura)
            if (TColunasGuardadas colunas; std::optional<QSqlQuery> preparada = m_conexao->TomarPreparado(m_sqlPreparado, &colunas)) {
                cursor = std::make_unique<TCursor>(std::move(*preparada));
                cursor->colunas = std::move(colunas);
                jaGuardado = true;
            }
        // A kept statement runs again as it was prepared; one that no longer runs (its objects
        // changed meanwhile) is prepared anew.
        if (cursor)
            try {
                // A failure here does not reach the caller: the cursor is dropped and the same
                // text is prepared afresh below, which raises the error if it still stands.
                Reexecutar(cursor->q, true);
            } catch (const EDatabaseError&) {
                cursor.reset();
            }
        // or one run before in the same unit: its transaction is the one it was prepared in, and
        // a failure there is the statement's own (a lock waited out is not waited twice)
        const bool naUnidade = m_conexao && !naLeitura && m_conexao->InTransaction();
        // (kept with how its parameters were bound: a scaled one rewrote the text it was prepared from)
        TParametrosDescritos descritos;
        TColunasGuardadas colunas;
        if (!cursor && naUnidade)
            if (std::optional<QSqlQuery> preparada = m_conexao->TomarDaUnidade(m_sqlPreparado, &descritos, &colunas)) {
                cursor = std::make_unique<TCursor>(std::move(*preparada));
                cursor->descritos = std::move(descritos);
                cursor->colunas = std::move(colunas);
                const TDescritosDaVez daVez(cursor->descritos);
                Reexecutar(cursor->q, true);
            }
        if (!cursor) {
            // The cursor's own descriptors, still empty, are put within reach of this run, so what
            // is recorded while preparing stays with the statement if the unit keeps it.
            cursor = std::make_unique<TCursor>(db);
            const TDescritosDaVez daVez(cursor->descritos);
            Reexecutar(cursor->q);
        }
        // kept within a scope of reads, and only as prepared from this very text (a scaled
        // parameter rewrites it); one a scope kept goes back after a read outside any, for the
        // next scope that asks it
        cursor->guardar = !manter && naLeitura && (TLeiturasDosDados::Cobre(*m_conexao) || jaGuardado)
                          && cursor->q.lastQuery() == m_sqlPreparado;
        // Set for a fresh statement as well as for one taken from the unit, so both are handed to
        // the unit after the read.
        cursor->daUnidade = naUnidade;
    }
    QSqlQuery& q = cursor->q;
    Exigir(q.isSelect(), QStringLiteral("O comando não retorna registros; use ExecSQL."));
    cursor->leitura = std::make_unique<TLeituraExata>(q, &cursor->colunas);
    TLeituraExata& leitura = *cursor->leitura;
    Q_UNUSED(manterPosicao);
    QVector<TColunaResultado> colunas;
    if (!ColunasDoComando(leitura, colunas)) {
        const QSqlRecord rec = q.record();
        colunas.resize(rec.count());
        for (int i = 0; i < rec.count(); ++i) {
            const QSqlField sf = rec.field(i);
            colunas[i] = {sf.name(), sf.tableName(), QString(), sf.metaType().id(), int(sf.length()), int(sf.precision()), true};
        }
    }

    // Field objects outlive the result, because forms hold pointers to them and set their labels
    // and formats. They are only unmarked here, and the loop below gives each column to an
    // existing field of its name before making a new one. A field left at -1 is not in this result
    // and reads as NULL.
    for (auto& f : m_campos)
        f->m_coluna_resultado = -1;
    m_ordem.clear();
    m_textosInsercao.clear(); // built from the fields of this result
    size_t tomados = 0; // m_campos before this are all columns of this result
    // the fields by name (case folded, in order), built the first time a column is not where it was
    std::optional<QHash<QString, QVector<TCrvField*>>> porNome;
    for (int i = 0; i < colunas.size(); ++i) {
        const TColunaResultado& sf = colunas[i];
        TCrvField* campo = nullptr;
        // a query opened again finds its fields where they were: looked for by name only otherwise
        // (the first free one of that name: every one before it is taken)
        while (tomados < m_campos.size() && m_campos[tomados]->m_coluna_resultado >= 0)
            ++tomados;
        if (tomados == static_cast<size_t>(i) && i < static_cast<int>(m_campos.size()) && Igual(m_campos[i]->m_nome, sf.nome))
            campo = m_campos[i].get();
        // Two columns may carry one name. For ID, NOME, ID the first ID takes the first field so
        // named and the second takes the next free one, or a new field when there is none.
        if (!campo && !m_campos.empty()) {
            if (!porNome) {
                porNome.emplace();
                for (auto& f : m_campos)
                    (*porNome)[f->m_nome.toCaseFolded()].append(f.get());
            }
            if (const auto it = porNome->constFind(sf.nome.toCaseFolded()); it != porNome->cend())
                for (TCrvField* f : it.value())
                    if (f->m_coluna_resultado < 0) {
                        campo = f;
                        break;
                    }
        }
        if (!campo) {
            // A field made here need not enter porNome: this column takes it at once, so no later
            // column could use it.
            m_campos.push_back(std::make_unique<TCrvField>());
            campo = m_campos.back().get();
            campo->m_nome = sf.nome;
        }
        campo->m_ds = this;
        campo->m_coluna_resultado = i;
        campo->m_tabela = sf.tabela.trimmed().toUpper();
        // This is the name in the result. A column under an alias that the table does not have is
        // left out of inserts and updates, which test TemColuna with this name.
        campo->m_coluna = sf.nome.toUpper();
        const TCrvInfoTabela* info = nullptr;
        if (!campo->m_tabela.isEmpty() && m_conexao) {
            info = &m_conexao->InfoTabela(campo->m_tabela);
            // (by the table's own name of the column: an alias is no sign of a change)
            if (info->existe && !info->TemColuna(sf.coluna.isEmpty() ? campo->m_coluna : sf.coluna))
                info = &m_conexao->InfoTabela(campo->m_tabela, true); // schema changed since
        }
        campo->m_escala = sf.escala > 0 ? sf.escala : 0;
        campo->m_textoFixo = sf.fixo;
        switch (sf.tipo) {
        case QMetaType::Int:
            campo->m_tipo = sf.tamanho == 2 ? TFieldType::ftSmallint : TFieldType::ftInteger;
            break;
        case QMetaType::LongLong:
            campo->m_tipo = TFieldType::ftLargeint;
            break;
        case QMetaType::Double:
            // A scale above zero marks an exact number. Writes then send it as text (see
            // MarcaGravada), and AsString shows it by way of Currency.
            campo->m_tipo = sf.escala > 0 ? TFieldType::ftBCD : TFieldType::ftFloat;
            break;
        case QMetaType::QDate:
            campo->m_tipo = TFieldType::ftDate;
            break;
        case QMetaType::QTime:
            campo->m_tipo = TFieldType::ftTime;
            break;
        case QMetaType::QDateTime:
            campo->m_tipo = TFieldType::ftDateTime;
            break;
        case QMetaType::Bool:
            campo->m_tipo = TFieldType::ftBoolean;
            break;
        case QMetaType::QByteArray:
            // The result says only that this is a blob; that it holds text is known from the
            // table's description. A blob made by an expression has no table and is therefore
            // taken as binary.
            campo->m_tipo = info && info->textoBlob.contains(campo->m_coluna) ? TFieldType::ftMemo : TFieldType::ftBlob;
            break;
        default:
            campo->m_tipo = TFieldType::ftString;
            // A VARCHAR(40) is described with 160 bytes and so gets a size of 40.
            campo->m_tamanho = sf.tamanho > 0 ? sf.tamanho / 4 : 0; // UTF8 client: 4 bytes per character
            break;
        }
        // Decided once for each field, so a form's own choice of Required survives a reopening. A
        // column is required when the table refuses NULL and nothing in the database would fill
        // it: no default, no identity, no computed value. Columns of a view are not required.
        if (!campo->m_requiredPadrao) {
            campo->m_requiredPadrao = true;
            const QString c = campo->m_coluna;
            campo->Required = info && info->existe && !info->visao && info->naoNulo.contains(c)
                && !info->identidade.contains(c) && !info->comPadrao.contains(c) && !info->calculado.contains(c);
        }
        // m_ordem is rebuilt in the order of the result, so m_ordem[i] is column i at this point;
        // the reading loop below counts on that.
        m_ordem.append(campo);
    }
    m_porNomeValido = false; // after the columns, should a hook have looked one up meanwhile

    // a RETURNING clause or EXECUTE PROCEDURE gives one row (the driver would repeat it)
    const bool umaLinha = m_sqlDados;
    // A change that touched no row still hands back one row of NULLs. The
    // affected-row count alone cannot tell: after waiting for another
    // terminal's lock it may read 0 for a row that was changed, so a row with
    // any value is always kept.
    const bool mudanca = umaLinha && !m_sqlProcedimento;
    // Inside a unit PacketRecords is ignored and every row is read now. Otherwise the lists start
    // empty and grow in BuscarLinhas, reached by the views through fetchMore and by navigation
    // through GarantirLinhas.
    if (!umaLinha && PacketRecords > 0 && !m_conexao->InTransaction()) {
        // by packets: the statement stays open for the rows still to come
        m_linhas.clear();
        m_visiveis.clear();
        m_cursor = std::move(cursor);
        // the caller resets the grid; a filter may pass over whole packets before the first row
        do
            BuscarLinhas(PacketRecords, false);
        while (m_visiveis.isEmpty() && m_cursor);
        return;
    }
    // Rows gather in a local list, and m_linhas is replaced only after the last fetch proved good.
    QList<Linha> linhas;
    while ((!umaLinha || linhas.isEmpty()) && leitura.Proxima()) {
        Linha l;
        l.valores.resize(colunas.size());
        bool algumValor = false;
        for (int i = 0; i < colunas.size(); ++i) {
            l.valores[i] = ValorLido(leitura, i, m_ordem[i]->m_tipo);
            algumValor = algumValor || !l.valores[i].isNull();
        }
        // An UPDATE with RETURNING that matched nothing ends here without a row, so IsEmpty tells
        // the caller so. Both signs are needed: all values NULL and an affected count of zero.
        if (mudanca && !algumValor && q.numRowsAffected() <= 0)
            break;
        linhas.append(std::move(l));
    }
    // a failed fetch also ends the loop: never take it for the end of the rows
    if (leitura.Erro().isValid())
        throw m_conexao->Erro(leitura.Erro(), m_sql);
    // The reader works on the statement, so it goes before the statement is finished and moved
    // away.
    cursor->leitura.reset();
    q.finish();
    // kept only as prepared from the text itself (scaled parameters rewrite it)
    if (manter && q.lastQuery() == m_sqlPreparado) {
        // At most four statements stay, the newest at the back. One used again was taken out and
        // comes back at the end, so the one erased is the least recently used.
        constexpr size_t kMaximo = 4;
        if (m_preparados.size() >= kMaximo)
            m_preparados.erase(m_preparados.begin());
        m_preparados.emplace_back(m_sqlPreparado, std::move(cursor));
        // The connection learns of this dataset at the first statement kept, so that it can have
        // those statements released. SetConnection and the destructor undo the registration.
        if (!m_preparadosRegistrados)
            m_conexao->RegistrarPreparados(this, true);
        m_preparadosRegistrados = true;
        m_ociosoPreparados->start();
    } else if (cursor->guardar)
        m_conexao->GuardarPreparado(m_sqlPreparado, std::move(cursor->q), std::move(cursor->colunas));
    else if (cursor->daUnidade && m_conexao->InTransaction())
        m_conexao->GuardarDaUnidade(m_sqlPreparado, std::move(cursor->q), std::move(cursor->descritos),
                                    std::move(cursor->colunas));
    m_linhas = std::move(linhas);
    AplicarFiltro();
}

// Asks the filter hook about one row. While the hook runs, m_linhaFiltro makes ValorAtual answer
// from that row, so the hook reads the fields as if it were the current one. The mark is cleared
// on an exception too, or every later read would stay on that row.
bool TCrvQuery::AceitaNoFiltro(int linha)
{
    if (!m_filtrado || !OnFilterRecord)
        return true;
    m_linhaFiltro = linha;
    bool aceita = true;
    try {
        aceita = OnFilterRecord(*this);
    } catch (...) {
        m_linhaFiltro = -1;
        throw;
    }
    m_linhaFiltro = -1;
    return aceita;
}

// m_visiveis holds places in m_linhas: if rows 1 and 3 of four pass, it is [1, 3], and position 1
// of the grid is row 3. Refused rows stay in memory, so switching the filter needs no new query.
void TCrvQuery::AplicarFiltro()
{
    m_visiveis.clear();
    for (int i = 0; i < m_linhas.size(); ++i)
        if (AceitaNoFiltro(i))
            m_visiveis.append(i);
}

// Fetches up to `n` rows from the open cursor, or all that are left when `n` is negative, and
// returns how many of them the filter accepted. Zero does not mean the end of the rows; the end is
// m_cursor having become null.
int TCrvQuery::BuscarLinhas(int n, bool avisarGrade)
{
    if (!m_cursor)
        return 0;
    TLeituraExata& leitura = *m_cursor->leitura;
    const int colunas = static_cast<int>(m_ordem.size());
    QList<Linha> novas;
    bool acabou = false;
    while (n < 0 || novas.size() < n) {
        if (!leitura.Proxima()) {
            acabou = true;
            break;
        }
        Linha l;
        l.valores.resize(colunas);
        for (int i = 0; i < colunas; ++i)
            l.valores[i] = ValorLido(leitura, i, m_ordem[i]->m_tipo);
        novas.append(std::move(l));
    }
    if (acabou) {
        // a failed fetch also ends the rows: never take it for their end
        const QSqlError erro = leitura.Erro();
        // The error was copied first because the reader goes with the cursor. Raising here leaves
        // the rows of this batch out of m_linhas.
        m_cursor.reset();
        if (erro.isValid())
            throw m_conexao->Erro(erro, m_sql);
    }
    const int antes = static_cast<int>(m_visiveis.size());
    QVector<int> aceitas;
    for (int i = 0; i < novas.size(); ++i) {
        m_linhas.append(std::move(novas[i]));
        const int linha = static_cast<int>(m_linhas.size()) - 1;
        if (AceitaNoFiltro(linha))
            aceitas.append(linha);
    }
    if (aceitas.isEmpty())
        return 0;
    // a grid learns of rows added below the ones it has (only once the query is open)
    const bool avisar = avisarGrade && m_estado != TDataSetState::dsInactive && !ControlsDisabled();
    // Rows that arrive while the controls are off are left to the reset in EnableControls.
    if (avisarGrade && m_estado != TDataSetState::dsInactive && ControlsDisabled())
        m_avisoPerdido = true;
    // Qt wants the range named before rowCount changes, and rowCount counts m_visiveis, so only
    // the line that adds to it stands between the two calls.
    if (avisar)
        beginInsertRows(QModelIndex(), antes, antes + static_cast<int>(aceitas.size()) - 1);
    m_visiveis += aceitas;
    if (avisar)
        endInsertRows();
    return static_cast<int>(aceitas.size());
}

void TCrvQuery::GarantirLinhas(int visiveis)
{
    // Repeated because the filter may refuse part of what comes. With packets of 50, 50 rows
    // visible and 120 wanted, the first call asks for 70.
    while (m_cursor && m_visiveis.size() < visiveis)
        BuscarLinhas(std::max(PacketRecords, visiveis - static_cast<int>(m_visiveis.size())));
}

void TCrvQuery::SetFiltered(bool f)
{
    if (m_filtrado == f)
        return;
    // A pending edit is posted before the list changes, since its row may not be in the new one.
    CheckBrowseMode();
    m_filtrado = f;
    if (Active()) {
        // Only rows already fetched are sifted here; later packets are tested by BuscarLinhas as
        // they arrive. The position goes back to the first row, since the old one counted in the
        // former list.
        AplicarFiltro();
        ResetarModelo();
        m_atual = m_visiveis.isEmpty() ? -1 : 0;
        m_bof = true;
        m_eof = m_visiveis.isEmpty();
        MudouPosicao();
    }
}

// The state becomes dsBrowse only after Carregar succeeded, so a failed query leaves the dataset
// closed. The model is reset before AfterOpen, and that hook finds fields and rows in place. The
// position is announced last, which also brings the active details to the first row.
void TCrvQuery::Open()
{
    if (Active())
        return;
    Exigir(m_conexao != nullptr, QStringLiteral("A consulta não tem conexão com o banco de dados."));
    Disparar(BeforeOpen);
    m_detalheAtrasado = false; // opened on the master's row of now
    Carregar(false);
    m_estado = TDataSetState::dsBrowse;
    m_atual = m_visiveis.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_visiveis.isEmpty();
    m_modificado = false;
    ResetarModelo();
    Notificar([this] { emit EstadoMudou(); });
    {
        const TAberturaEmCurso antes = std::exchange(t_abertura, TAberturaEmCurso{this, false});
        bool adiado = false;
        try {
            Disparar(AfterOpen);
        } catch (...) {
            // The dataset stays open even when the hook fails, so a postponed reset is still
            // carried out. t_abertura is restored before it; otherwise ResetarModelo would only
            // postpone it again.
            adiado = t_abertura.resetAdiado;
            t_abertura = antes;
            if (adiado)
                ResetarModelo();
            throw;
        }
        adiado = t_abertura.resetAdiado;
        t_abertura = antes;
        if (adiado)
            ResetarModelo();
    }
    MudouPosicao();
}

// Drops rows, cursor and buffer; an edit not posted by then is lost with them. Field objects and
// kept statements stay, so the next Open finds the same fields with their labels and may run
// without preparing.
void TCrvQuery::Close()
{
    if (!Active())
        return;
    Disparar(BeforeClose);
    m_estado = TDataSetState::dsInactive;
    m_cursor.reset();
    m_linhas.clear();
    m_visiveis.clear();
    m_buffer.clear();
    m_atual = -1;
    m_eof = m_bof = true;
    m_modificado = false;
    m_ordem.clear();
    m_porNomeValido = false;
    for (auto& f : m_campos)
        f->m_coluna_resultado = -1;
    ResetarModelo();
    Notificar([this] { emit EstadoMudou(); });
    Disparar(AfterClose);
}

// KeyFields, as in "LOJA;NUMERO", goes before the table's primary key. The list is empty for a
// table without a key, and callers have to deal with that.
QStringList TCrvQuery::CamposChave(const TCrvInfoTabela& info) const
{
    QStringList chave;
    if (!KeyFields.trimmed().isEmpty()) {
        for (const QString& k : KeyFields.split(u';', Qt::SkipEmptyParts))
            chave.append(k.trimmed().toUpper());
    } else {
        chave = info.chavePrimaria;
    }
    return chave;
}

// Runs the query again and returns to the same row by its key, or to the same position when the
// fields lack part of the key or the row is gone. A pending edit is posted first. The hooks of
// opening and closing do not run, only those of refreshing and scrolling.
void TCrvQuery::Refresh()
{
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    CheckBrowseMode();
    Disparar(BeforeRefresh);
    // remember the row by its key (or by position)
    QVariantList valoresChave;
    QStringList chave;
    const int linha = LinhaAtual();
    const QString tabela = TabelaDeGravacao();
    if (linha >= 0 && !tabela.isEmpty() && m_conexao) {
        chave = CamposChave(m_conexao->InfoTabela(tabela));
        for (const QString& k : std::as_const(chave)) {
            TCrvField* f = FindField(k);
            if (!f) {
                chave.clear();
                break;
            }
            valoresChave.append(f->Value());
        }
    }
    const int posAnterior = m_atual;
    Carregar(true);
    ResetarModelo();
    // With packets, enough rows are fetched for the old position to exist again; if fewer are
    // left, the last one is taken.
    GarantirLinhas(posAnterior + 1);
    m_atual = m_visiveis.isEmpty() ? -1 : qBound(0, posAnterior, static_cast<int>(m_visiveis.size()) - 1);
    m_bof = m_atual <= 0;
    m_eof = m_visiveis.isEmpty();
    if (!chave.isEmpty()) {
        // The controls are off so that the move made by Locate stays silent in the views. The
        // counter is lowered directly and not by EnableControls, because MudouPosicao at the end
        // gives the notice once.
        DisableControls();
        const int achou = m_atual;
        if (!Locate(chave.join(u';'), valoresChave))
            m_atual = achou;
        --m_controlesDesligados;
    }
    Disparar(AfterRefresh);
    MudouPosicao();
}

// Reads one row of the write table by its key into `valores`, which must already have a place for
// every result column. Columns joined from other tables keep what they had. False means no row has
// that key; true also comes back, without a query, when the table has none of the fields asked
// for.
bool TCrvQuery::LerLinhaDaTabela(const QVariantList& chave, const QStringList& campos, QVector<QVariant>& valores)
{
    const QString tabela = TabelaDeGravacao();
    Exigir(!tabela.isEmpty() && m_conexao, QStringLiteral("A consulta não indica a tabela a ler."));
    const TCrvInfoTabela& info = m_conexao->InfoTabela(tabela);
    const QStringList nomesChave = CamposChave(info);
    Exigir(!nomesChave.isEmpty() && nomesChave.size() == chave.size(),
           QStringLiteral("A tabela %1 não tem a chave informada.").arg(tabela));
    QStringList colunas;
    QVector<TCrvField*> lidos;
    for (TCrvField* f : std::as_const(m_ordem)) {
        if (f->m_tabela != tabela || !info.TemColuna(f->m_coluna))
            continue;
        if (!campos.isEmpty() && !campos.contains(f->m_nome, Qt::CaseInsensitive))
            continue;
        colunas.append(Ident(f->m_coluna));
        lidos.append(f);
    }
    if (lidos.isEmpty())
        return true;
    QStringList onde;
    for (const QString& k : nomesChave)
        onde.append(Ident(k) + QStringLiteral("=?"));
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(colunas.join(u','), Ident(tabela), onde.join(QStringLiteral(" AND ")));
    QSqlQuery q(m_conexao->Database());
    q.setForwardOnly(true);
    {
        const TLeituraNaConexao leitura(*m_conexao, m_transacaoDeLeitura);
        ExecutarGravacao(q, sql, chave);
    }
    TLeituraExata leitura(q);
    if (!leitura.Proxima()) {
        if (leitura.Erro().isValid())
            throw m_conexao->Erro(leitura.Erro(), sql);
        return false;
    }
    for (int i = 0; i < lidos.size(); ++i)
        valores[lidos[i]->m_coluna_resultado] = ValorLido(leitura, i, lidos[i]->m_tipo);
    return true;
}

// Reads the current row again by the key it was read with: all the table's columns, or only those
// in `campos`. The query itself is not run, so the row keeps its place even if its new values
// would sort or filter it elsewhere.
void TCrvQuery::RefreshRecord(const QStringList& campos)
{
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    CheckBrowseMode();
    // a field the query does not carry is its caller's fault, never a value silently left as read
    for (const QString& nome : campos)
        FieldByName(nome);
    const int linha = LinhaAtual();
    if (linha < 0)
        return;
    const QString tabela = TabelaDeGravacao();
    Exigir(!tabela.isEmpty() && m_conexao, QStringLiteral("A consulta não indica a tabela a ler."));
    QVariantList chave;
    for (const QString& k : CamposChave(m_conexao->InfoTabela(tabela))) {
        TCrvField* f = FindField(k);
        Exigir(f && f->m_tabela == tabela, QStringLiteral("A consulta não traz a chave de %1.").arg(tabela));
        chave.append(m_linhas[linha].valores[f->m_coluna_resultado]);
    }
    // A copy is filled, and it replaces the row only once the read succeeded.
    QVector<QVariant> valores = m_linhas[linha].valores;
    if (!LerLinhaDaTabela(chave, campos, valores))
        return; // gone meanwhile: the row stays as it was read
    m_linhas[linha].valores = valores;
    Notificar([this] {
        if (columnCount() > 0)
            emit dataChanged(index(m_atual, 0), index(m_atual, columnCount() - 1));
        emit RegistroMudou(); // controls bound to the row show its new values
    });
    AtualizarDetalhes();
}

// Adds a row known by its key after the last one, without running the query again. False means the
// table has no such row. True may also mean that the filter refused it: the row is then in memory
// but not visible, and the position stays.
bool TCrvQuery::AcrescentarRegistro(const QVariantList& chave)
{
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    CheckBrowseMode();
    BuscarTudo(); // after every row of the query
    Linha l;
    l.valores.resize(m_ordem.size());
    if (!LerLinhaDaTabela(chave, {}, l.valores))
        return false;
    Disparar(BeforeScroll);
    m_linhas.append(std::move(l));
    const int linha = static_cast<int>(m_linhas.size()) - 1;
    if (!AceitaNoFiltro(linha))
        return true;
    const int pos = static_cast<int>(m_visiveis.size());
    const bool avisar = !ControlsDisabled();
    m_avisoPerdido = m_avisoPerdido || !avisar;
    if (avisar)
        beginInsertRows(QModelIndex(), pos, pos);
    m_visiveis.append(linha);
    if (avisar)
        endInsertRows();
    m_atual = pos;
    m_bof = false;
    m_eof = false;
    MudouPosicao();
    return true;
}

int TCrvQuery::ExecSQL()
{
    Exigir(m_conexao != nullptr, QStringLiteral("A consulta não tem conexão com o banco de dados."));
    // Within a unit a data statement run before runs again as it was prepared, as the connection's
    // own ExecSQL does: a routine writing each line of a document through one text prepares it once.
    const bool naUnidade = m_conexao->InTransaction() && m_sqlDados;
    TParametrosDescritos descritos;
    std::optional<QSqlQuery> guardada = naUnidade ? m_conexao->TomarDaUnidade(m_sqlPreparado, &descritos) : std::nullopt;
    // The optional still reports a value after its content was moved out, which is how the run
    // below knows that the statement is already prepared.
    QSqlQuery q = guardada ? std::move(*guardada) : QSqlQuery(m_conexao->Database());
    {
        const TDescritosDaVez daVez(descritos);
        Reexecutar(q, guardada.has_value());
    }
    const int n = q.numRowsAffected();
    q.finish();
    // A run that raises does not get this far, so a statement that failed is not given back to the
    // unit.
    if (naUnidade)
        m_conexao->GuardarDaUnidade(m_sqlPreparado, std::move(q), std::move(descritos));
    return n;
}

// --- navigation -------------------------------------------------------------

int TCrvQuery::LinhaAtual() const
{
    // Turns the position among the visible rows into a place in m_linhas, or -1 when there is no
    // current row.
    return m_atual >= 0 && m_atual < m_visiveis.size() ? m_visiveis[m_atual] : -1;
}

int TCrvQuery::RecordCount() const
{
    // An exact count needs every row, so this reads the query to its end. IsEmpty is the cheaper
    // question, as it stops at the first visible row.
    const_cast<TCrvQuery*>(this)->BuscarTudo();
    return static_cast<int>(m_visiveis.size());
}

bool TCrvQuery::IsEmpty() const
{
    const_cast<TCrvQuery*>(this)->GarantirLinhas(1);
    return m_visiveis.isEmpty();
}

int TCrvQuery::RecNo() const
{
    return m_atual < 0 ? 0 : m_atual + 1;
}

// To be called once m_atual, m_bof and m_eof are final, since AfterScroll and the listeners read
// them. The hook runs even with the controls off; the signal and the details wait for
// EnableControls.
void TCrvQuery::MudouPosicao()
{
    Disparar(AfterScroll);
    if (!ControlsDisabled()) // else told at EnableControls, if it ends on another row
        emit RegistroMudou();
    AtualizarDetalhes();
}

void TCrvQuery::AtualizarDetalhes()
{
    if (ControlsDisabled())
        return;
    // Each open detail runs again with the master's new values. One that is postponed is only
    // marked, and catches up in SetDetalheAdiado(false).
    for (TCrvQuery* d : std::as_const(m_detalhes)) {
        if (!d->Active())
            continue;
        if (d->m_detalheAdiado)
            d->m_detalheAtrasado = true;
        else
            d->ReabrirDetalhe();
    }
}

void TCrvQuery::ReabrirDetalhe()
{
    m_detalheAtrasado = false;
    // its grid hears of the new rows once, not of an empty model in between
    DisableControls();
    // Every DisableControls needs its EnableControls, also on failure; otherwise the counter would
    // stay up and the detail's grid would hear of nothing more.
    try {
        Close();
        Open();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TCrvQuery::SetDetalheAdiado(bool adiado)
{
    m_detalheAdiado = adiado;
    if (!adiado && m_detalheAtrasado && Active() && m_mestre)
        ReabrirDetalhe();
}

void TCrvQuery::MoveBy(int n)
{
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    CheckBrowseMode();
    // A forward move fetches as far as its target first: from position 49, a step of 1 needs 51
    // visible rows.
    if (n > 0)
        GarantirLinhas(m_atual + n + 1);
    const int total = RecordCountFetched();
    if (total == 0) {
        m_bof = m_eof = true;
        return;
    }
    const int destino = m_atual + n;
    // Eof comes from trying to pass the end, not from reaching the last row. With five rows and
    // m_atual 4, a step of 1 gives destino 5, sets m_eof and stays where it is. A loop of Next
    // until Eof therefore handles the last row too. Bof works the same way at the start.
    m_eof = n > 0 && destino >= total;
    m_bof = n < 0 && destino < 0;
    const int novo = qBound(0, destino, total - 1);
    if (novo == m_atual)
        return;
    Disparar(BeforeScroll);
    m_atual = novo;
    MudouPosicao();
}

void TCrvQuery::First()
{
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    CheckBrowseMode();
    // Bof is set at once here, unlike a MoveBy that lands on the first row. AfterScroll and the
    // notices run only when the position changes.
    const int anterior = m_atual;
    if (anterior > 0)
        Disparar(BeforeScroll);
    m_atual = m_visiveis.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_visiveis.isEmpty();
    if (anterior != m_atual)
        MudouPosicao();
}

void TCrvQuery::Last()
{
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    CheckBrowseMode();
    // The last row is known only once all were read, so with packets this fetches the whole
    // result.
    BuscarTudo();
    const int anterior = m_atual;
    const int ultimo = static_cast<int>(m_visiveis.size()) - 1;
    if (anterior != ultimo)
        Disparar(BeforeScroll);
    m_atual = ultimo;
    m_eof = true;
    m_bof = m_visiveis.isEmpty();
    if (anterior != m_atual)
        MudouPosicao();
}

void TCrvQuery::Next()
{
    MoveBy(1);
}

void TCrvQuery::Prior()
{
    MoveBy(-1);
}

void TCrvQuery::SetRecNo(int n)
{
    // Record numbers start at 1: from m_atual 0, SetRecNo(3) moves by 2 to position 2. MoveBy
    // stops a number out of range at the first or last row.
    MoveBy(n - 1 - m_atual);
}

namespace {
// `a` is the row's value and `b` the one sought, which matters for loPartialKey: the row's text
// must begin with the sought one. NULL equals only NULL, and the options act on the comparison of
// texts alone.
bool ValoresIguais(const QVariant& a, const QVariant& b, int opcoes)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const bool texto = a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString;
    const bool numA = a.typeId() != QMetaType::QString && a.canConvert<double>() && a.typeId() != QMetaType::QDate
        && a.typeId() != QMetaType::QDateTime;
    const bool numB = b.typeId() != QMetaType::QString && b.canConvert<double>() && b.typeId() != QMetaType::QDate
        && b.typeId() != QMetaType::QDateTime;
    if (!texto && numA && numB)
        return a.toDouble() == b.toDouble();
    // The text "12.50" thus equals the number 12.5. Two texts are compared as text further down,
    // and there "12.50" and "12.5" differ.
    if ((numA || numB) && texto) {
        // a NUMERIC value (kept as text) against a number; text that is no number equals none
        try {
            return ParaCurrency(a) == ParaCurrency(b);
        } catch (const EDatabaseError&) {
            return false;
        }
    }
    if (!texto)
        return a == b;
    const QString x = a.toString();
    const QString y = b.toString();
    const Qt::CaseSensitivity cs = (opcoes & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (opcoes & loPartialKey)
        return x.startsWith(y, cs);
    return x.compare(y, cs) == 0;
}
} // namespace

// Searches from the first row, whatever the current one, and moves to the first match. Without a
// match the position stays, though with packets every row has been fetched by then. A pending edit
// is posted first.
bool TCrvQuery::Locate(const QString& campos, const QVariantList& valores, int opcoes)
{
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    CheckBrowseMode();
    QVector<TCrvField*> fs;
    for (const QString& n : campos.split(u';', Qt::SkipEmptyParts))
        fs.append(&FieldByName(n.trimmed()));
    Exigir(fs.size() == valores.size(), QStringLiteral("Número de valores diferente do número de campos."));
    for (int p = 0;; ++p) {
        // Fetches until position `p` exists or the rows end, repeating because the filter may
        // refuse a whole packet. The reference to the row is taken only afterwards, as growing
        // m_linhas may move its elements.
        while (p >= m_visiveis.size() && m_cursor)
            BuscarLinhas(std::max(PacketRecords, 1));
        if (p >= m_visiveis.size())
            break;
        const Linha& l = m_linhas[m_visiveis[p]];
        bool ok = true;
        for (int k = 0; k < fs.size() && ok; ++k)
            ok = ValoresIguais(l.valores[fs[k]->m_coluna_resultado], valores[k], opcoes);
        if (ok) {
            // A match on the current row only clears Bof and Eof; no scroll hook runs and no
            // detail is reopened.
            if (p != m_atual) {
                Disparar(BeforeScroll);
                m_atual = p;
                m_bof = m_eof = false;
                MudouPosicao();
            } else {
                m_bof = m_eof = false;
            }
            return true;
        }
    }
    return false;
}

// Finds a value without moving, running scroll hooks or posting. It looks at the stored rows, so a
// value still in the edit buffer is not seen. NULL comes back for no match, for a match holding
// NULL, and when the numbers of fields and values differ.
QVariant TCrvQuery::Lookup(const QString& campos, const QVariantList& valores, const QString& resultado)
{
    QVector<TCrvField*> fs;
    for (const QString& n : campos.split(u';', Qt::SkipEmptyParts))
        fs.append(&FieldByName(n.trimmed()));
    const TCrvField& r = FieldByName(resultado);
    BuscarTudo();
    for (int p = 0; p < m_visiveis.size(); ++p) {
        const Linha& l = m_linhas[m_visiveis[p]];
        bool ok = fs.size() == valores.size();
        for (int k = 0; k < fs.size() && ok; ++k)
            ok = ValoresIguais(l.valores[fs[k]->m_coluna_resultado], valores[k], 0);
        if (ok)
            return l.valores[r.m_coluna_resultado];
    }
    return QVariant();
}

// --- fields -----------------------------------------------------------------

TCrvField& TCrvQuery::Fields(int i) const
{
    Exigir(i >= 0 && i < m_ordem.size(), QStringLiteral("Índice de campo inválido: %1.").arg(i));
    return *m_ordem[i];
}

namespace {
template<typename Nome>
size_t HashNome(Nome nome)
{
    // Each character enters by its unicode() value, so a Latin-1 literal and a QString with the
    // same spelling give the same hash and can share one table.
    size_t h = 14695981039346656037ull;
    for (qsizetype i = 0; i < nome.size(); ++i)
        h = (h ^ nome[i].unicode()) * 1099511628211ull;
    return h;
}
} // namespace

template<typename Nome>
TCrvField* TCrvQuery::ProcurarCampo(Nome nome) const
{
    // a form's controls and checks look their fields up at every move and every line: by name,
    // not along every column
    if (!m_porNomeValido) {
        // The size is a power of two, so a mask is enough to find a place, and at least twice the
        // number of fields: ten fields get 32 places. As half the places or more are free, a
        // search meets an empty one and ends.
        size_t lugares = 8;
        while (lugares < static_cast<size_t>(m_ordem.size()) * 2)
            lugares *= 2;
        m_porNome.assign(lugares, TLugarNome());
        for (TCrvField* f : std::as_const(m_ordem)) {
            const QString chave = f->m_nome.toUpper();
            const size_t h = HashNome(QStringView(chave));
            size_t i = h & (lugares - 1);
            // A place taken by another name sends this one to the next. When two fields share a
            // name only the first in m_ordem is entered, and that is the one a lookup gives.
            while (m_porNome[i].campo && m_porNome[i].nome != chave)
                i = (i + 1) & (lugares - 1);
            if (!m_porNome[i].campo)
                m_porNome[i] = {chave, h, f};
        }
        m_porNomeValido = true;
    }
    // `nome` is compared as it comes, against names in upper case; turning it into that form is
    // left to FindField.
    const size_t h = HashNome(nome);
    const size_t mascara = m_porNome.size() - 1;
    for (size_t i = h & mascara; m_porNome[i].campo; i = (i + 1) & mascara)
        if (m_porNome[i].hash == h && QStringView(m_porNome[i].nome) == nome)
            return m_porNome[i].campo;
    return nullptr;
}

TCrvField* TCrvQuery::FindField(const QString& nome) const
{
    // The name is tried as given. Only a miss pays for the trimmed upper-case copy, and a second
    // search follows only if that copy differs.
    if (TCrvField* f = ProcurarCampo(QStringView(nome)))
        return f;
    const QString normal = nome.trimmed().toUpper();
    return normal == nome ? nullptr : ProcurarCampo(QStringView(normal));
}

TCrvField* TCrvQuery::FindField(QLatin1StringView nome) const
{
    if (TCrvField* f = ProcurarCampo(nome))
        return f;
    // a name already in the table's spelling was looked for as it is: a field the dataset lacks
    // (asked for often, by checks that take it when there) builds no text to be missed again
    const bool normal = !nome.isEmpty() && nome.front() != QLatin1Char(' ') && nome.back() != QLatin1Char(' ')
                        && std::all_of(nome.begin(), nome.end(), [](char c) {
                               // A character beyond ASCII may have an upper case this test cannot
                               // judge, so such a name goes on to toUpper below.
                               return static_cast<unsigned char>(c) < 0x80 && !(c >= 'a' && c <= 'z');
                           });
    if (normal)
        return nullptr;
    const QString normalizado = QString(nome).trimmed().toUpper();
    return ProcurarCampo(QStringView(normalizado));
}

TCrvField& TCrvQuery::FieldByName(const QString& nome) const
{
    TCrvField* f = FindField(nome);
    if (!f)
        throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado.").arg(nome));
    return *f;
}

TCrvField& TCrvQuery::FieldByName(QLatin1StringView nome) const
{
    TCrvField* f = FindField(nome);
    if (!f)
        throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado.").arg(nome));
    return *f;
}

// Gives the field of that name, making it when needed, so that a form can set it up before the
// first Open; Carregar later finds it by name and ties it to its column. The reference stays good
// when more fields are added, since each field is an allocation of its own.
TCrvField& TCrvQuery::Campo(const QString& nome)
{
    for (auto& f : m_campos)
        if (Igual(f->m_nome, nome))
            return *f;
    m_campos.push_back(std::make_unique<TCrvField>());
    TCrvField& f = *m_campos.back();
    f.m_ds = this;
    f.m_nome = nome.trimmed().toUpper();
    f.m_requiredPadrao = true; // the form decides
    return f;
}

void TCrvQuery::MoverCampo(TCrvField& campo, int posicao)
{
    // Only the order of the fields changes. The rows are not touched, as each field finds its
    // value by m_coluna_resultado. Hidden fields count in `posicao`.
    const int de = static_cast<int>(m_ordem.indexOf(&campo));
    const int para = qBound(0, posicao, static_cast<int>(m_ordem.size()) - 1);
    if (de < 0 || de == para)
        return;
    m_ordem.move(de, para);
    m_porNomeValido = false;
    ResetarModelo();
}

QStringList TCrvQuery::FieldNames() const
{
    QStringList r;
    for (TCrvField* f : m_ordem)
        r.append(f->m_nome);
    return r;
}

// The order of the tests matters. The row under the filter comes first, so a filter hook called
// during an edit does not read the buffer; then the buffer of the row being edited; then the
// stored row. NULL stands for a field outside the result and for no current row.
QVariant TCrvQuery::ValorAtual(const TCrvField& f) const
{
    const int c = f.m_coluna_resultado;
    if (c < 0)
        return QVariant();
    if (m_linhaFiltro >= 0)
        return m_linhas[m_linhaFiltro].valores.value(c);
    if (m_estado == TDataSetState::dsEdit || m_estado == TDataSetState::dsInsert)
        return m_buffer.value(c);
    const int l = LinhaAtual();
    return l < 0 ? QVariant() : m_linhas[l].valores.value(c);
}

// The value goes into the edit buffer only. The row in m_linhas stays as it was read until Post,
// which needs it to see what changed and to find the row in the table.
void TCrvQuery::DefinirValor(TCrvField& f, const QVariant& v)
{
    // the messages are built only for a failure: a line's fields are set many times a document
    if (m_estado != TDataSetState::dsEdit && m_estado != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("O registro não está em edição (campo %1).").arg(f.m_nome));
    if (f.m_coluna_resultado < 0)
        throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado.").arg(f.m_nome));
    if (f.ReadOnly)
        throw EDatabaseError(QStringLiteral("O campo %1 não pode ser alterado.").arg(f.DisplayLabel()));
    QVariant valor = v;
    // A character outside Windows-1252 becomes "?" already here, so the screen shows the text that
    // will be sent and not one the database cannot hold.
    if (valor.typeId() == QMetaType::QString && f.m_tipo == TFieldType::ftString)
        valor = LimitarAWin1252(valor.toString());
    if (valor.typeId() == QMetaType::QDateTime && f.m_tipo == TFieldType::ftDate)
        valor = valor.toDateTime().date();
    if (valor.typeId() == QMetaType::QDate && f.m_tipo == TFieldType::ftDateTime)
        valor = QDateTime(valor.toDate(), QTime(0, 0));
    const int c = f.m_coluna_resultado;
    m_buffer[c] = std::move(valor);
    // Marked even when the value is the same or NULL: in an insert the mark tells a NULL that was
    // assigned from a column left to its default.
    m_alterados[c] = true;
    m_modificado = true;
    // With the controls off neither signal goes out, CampoMudou included; the listeners get the
    // general notices of EnableControls instead.
    if (ControlsDisabled()) {
        m_avisoPerdido = true;
        return;
    }
    const int col = ColunaDoCampo(f);
    if (col >= 0 && m_atual >= 0)
        emit dataChanged(index(m_atual, col), index(m_atual, col));
    emit CampoMudou(&f);
}

// --- editing ----------------------------------------------------------------

void TCrvQuery::CheckBrowseMode()
{
    // Moving, refreshing, filtering and searching come through here first. If Post raises, the
    // caller stops before it has left the row, and the edit stays open.
    if (m_estado == TDataSetState::dsEdit || m_estado == TDataSetState::dsInsert)
        Post();
}

void TCrvQuery::Insert()
{
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    CheckBrowseMode();
    Exigir(!ReadOnly, QStringLiteral("A consulta é somente leitura."));
    Disparar(BeforeInsert);
    // The blank row goes before the current one. In m_linhas it is added at the end and only its
    // place is inserted in m_visiveis, so the indices of the other rows stay right.
    const int pos = m_atual < 0 ? 0 : m_atual;
    m_linhas.append(Linha{QVector<QVariant>(m_ordem.size())});
    m_visiveis.insert(pos, static_cast<int>(m_linhas.size()) - 1);
    m_atual = pos;
    m_eof = m_bof = false;
    m_buffer = QVector<QVariant>(m_ordem.size());
    m_alterados = QVector<bool>(m_ordem.size(), false);
    m_estado = TDataSetState::dsInsert;
    ResetarModelo();
    // OnNewRecord sets the initial values. That marks their columns as assigned, so they will be
    // written, but m_modificado is cleared afterwards: a row with only initial values does not
    // count as modified. If the hook fails, Cancel takes the blank row away again.
    try {
        Disparar(OnNewRecord);
    } catch (...) {
        Cancel();
        throw;
    }
    m_modificado = false;
    Notificar([this] {
        emit EstadoMudou();
        emit RegistroMudou();
    });
    Disparar(AfterInsert);
    AtualizarDetalhes();
}

void TCrvQuery::Append()
{
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    CheckBrowseMode();
    BuscarTudo();
    // One past the last row, so that Insert puts the blank row at the end.
    m_atual = static_cast<int>(m_visiveis.size()); // after the last row
    Insert();
}

void TCrvQuery::Edit()
{
    if (m_estado == TDataSetState::dsEdit || m_estado == TDataSetState::dsInsert)
        return;
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    // Editing an empty result starts a new row.
    if (IsEmpty()) {
        Append();
        return;
    }
    Exigir(!ReadOnly, QStringLiteral("A consulta é somente leitura."));
    Disparar(BeforeEdit);
    // The buffer starts as a copy. The row in m_linhas remains the original, with which
    // GravarAlteracao compares and by which it finds the record.
    m_buffer = m_linhas[LinhaAtual()].valores;
    m_alterados = QVector<bool>(m_ordem.size(), false);
    m_modificado = false;
    m_estado = TDataSetState::dsEdit;
    Notificar([this] { emit EstadoMudou(); });
    Disparar(AfterEdit);
}

QString TCrvQuery::TabelaDeGravacao() const
{
    // A name set by hand wins over what the query shows. In a join only the columns of the one
    // table given here are written; those of the other tables are left out.
    if (!UpdateTableName.trimmed().isEmpty())
        return UpdateTableName.trimmed().toUpper();
    for (TCrvField* f : m_ordem)
        if (f->m_tabela == m_tabelaFrom)
            return m_tabelaFrom;
    for (TCrvField* f : m_ordem)
        if (!f->m_tabela.isEmpty())
            return f->m_tabela;
    return QString();
}

namespace {
struct Gravacao
{
    QString tabela;
    const TCrvInfoTabela* info = nullptr;
    QVector<TCrvField*> colunas; // fields of the dataset that are columns of the table
};
} // namespace

// Writes the buffer and then makes it the row. Required fields are checked after BeforePost, so
// that hook may still fill them, and before anything reaches the database. If the write raises,
// the dataset stays in edition with its buffer, and the values can be corrected and posted again.
void TCrvQuery::Post()
{
    if (m_estado != TDataSetState::dsEdit && m_estado != TDataSetState::dsInsert)
        return;
    Disparar(BeforePost);
    for (TCrvField* f : std::as_const(m_ordem))
        if (f->Required && m_buffer.value(f->m_coluna_resultado).isNull())
            throw EDatabaseError(QStringLiteral("O campo %1 é obrigatório.").arg(f->DisplayLabel()));
    // Kept for the case in which `gravar` finishes and AoGravar fails afterwards, as when its
    // transaction cannot be committed: memory then shows the row as written and has to be put
    // back.
    const TDataSetState estado = m_estado;
    const QVector<QVariant> buffer = m_buffer;
    const QVector<QVariant> antes = m_linhas[LinhaAtual()].valores;
    const auto gravar = [this] {
        if (m_estado == TDataSetState::dsInsert)
            GravarInsercao();
        else
            GravarAlteracao();
        // By now the write method has completed the buffer with what it read back from the
        // database, such as an identity or a value set by a trigger, so the stored row gets those
        // too.
        m_linhas[LinhaAtual()].valores = m_buffer;
        m_estado = TDataSetState::dsBrowse;
        m_modificado = false;
        m_buffer.clear();
        Notificar([this] {
            if (m_atual >= 0 && columnCount() > 0)
                emit dataChanged(index(m_atual, 0), index(m_atual, columnCount() - 1));
            emit EstadoMudou();
        });
        Disparar(AfterPost);
    };
    // AoGravar receives the write as a function, so it can run it in one transaction with work of
    // its own. Without it the write runs directly.
    if (!AoGravar) {
        gravar();
    } else {
        try {
            AoGravar(*this, gravar);
        } catch (...) {
            // the wrapper's transaction went back: so does the row, still in edition
            m_linhas[LinhaAtual()].valores = antes;
            m_buffer = buffer;
            m_estado = estado;
            m_modificado = true;
            Notificar([this] { emit EstadoMudou(); });
            throw;
        }
    }
    // The details run again after the write, since the key of a new row may have been given only
    // by the database.
    AtualizarDetalhes();
}

namespace {
// A scaled number travels as text both ways: the driver would pass it through a double.
QString ColunaLida(const TCrvField& f, const QString& coluna)
{
    return f.DataType() == TFieldType::ftBCD ? QStringLiteral("CAST(%1 AS VARCHAR(48))").arg(coluna) : coluna;
}

// The marker is text and the engine converts it to the column's number, so it must be bound to the
// text that ValorGravado makes.
QString MarcaGravada(const TCrvField& f)
{
    return f.DataType() == TFieldType::ftBCD ? QStringLiteral("CAST(? AS VARCHAR(48))") : QStringLiteral("?");
}

// Plain decimal text ("12.3400") at `escala` places when only zeros go or come ("12.34"): what
// Currency would write for it, without parsing it; a null QString for any other text.
QString NaEscala(const QString& t, int escala)
{
    const qsizetype n = t.size();
    qsizetype i = t.startsWith(u'-') ? 1 : 0;
    const qsizetype inicio = i;
    while (i < n && t[i] >= u'0' && t[i] <= u'9')
        ++i;
    if (i == inicio || escala < 0 || escala > 4)
        return QString();
    if (i == n)
        return escala == 0 ? t : t + u'.' + QString(escala, u'0');
    if (t[i] != u'.')
        return QString();
    const qsizetype ponto = i++;
    while (i < n && t[i] >= u'0' && t[i] <= u'9')
        ++i;
    const qsizetype casas = n - ponto - 1;
    if (i != n || casas == 0)
        return QString();
    // At scale 2, "12.5" gets the missing zero and becomes "12.50"; a number without a point was
    // handled above, "7" giving "7.00".
    if (casas < escala)
        return t + QString(escala - casas, u'0');
    // At scale 2, "12.3400" has only zeros past the second place and is cut to "12.34". "12.3450"
    // has a 5 there, so the result is a null text and ValorGravado leaves the rounding to
    // Currency.
    for (qsizetype k = ponto + 1 + escala; k < n; ++k)
        if (t[k] != u'0')
            return QString(); // rounded by Currency
    return t.left(escala == 0 ? ponto : ponto + 1 + escala);
}

// Only exact numbers are changed on their way to the database. They become plain text at the
// column's scale, so "1.5" for a NUMERIC(9,2) is sent as "1.50". Blank text is sent as NULL, and
// text that cannot be read as a number goes on as it is, for the engine to judge.
QVariant ValorGravado(const TCrvField& f, const QVariant& v)
{
    if (f.DataType() != TFieldType::ftBCD || v.isNull())
        return v;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return QVariant();
        if (const QString exato = NaEscala(t, f.Scale()); !exato.isNull())
            return exato;
        // at the column's own scale: the engine reads "9999999.9900" into a NUMERIC(9,2) through
        // 32 bits and would overflow on the extra zeros
        Currency c;
        if (f.Scale() <= 4 && Currency::TryParseXml(t, c))
            return c.ToXml(f.Scale());
        return t;
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'f', qBound(0, f.Scale(), 18));
    return v.toString();
}

// A written value as the database keeps it and a reading of the row would give it (as the dataset's
// own reads type them), when that is certain from the value alone; none otherwise.
std::optional<QVariant> ValorGuardado(const TCrvField& f, const QVariant& gravado, bool textoFixo)
{
    // A result holding NULL and no result at all say different things: this return says the column
    // will be NULL, while std::nullopt says the value has to be read back.
    if (!gravado.isValid() || gravado.isNull())
        return QVariant();
    const int tipo = gravado.typeId();
    switch (f.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
        // A value of another type would be converted on the way in, so its stored form is not
        // assumed but read back.
        return tipo == QMetaType::Int ? std::optional<QVariant>(gravado) : std::nullopt;
    case TFieldType::ftLargeint:
        if (tipo == QMetaType::Int || tipo == QMetaType::LongLong)
            return QVariant(gravado.toLongLong());
        return std::nullopt;
    case TFieldType::ftBCD: {
        // plain decimal text at the column's scale, as the engine writes the number back
        if (tipo != QMetaType::QString || f.Scale() > 4)
            return std::nullopt;
        // (no leading zero, no negative zero), checked by hand: a document's lines write dozens a line
        const QString t = gravado.toString();
        const qsizetype n = t.size();
        const qsizetype inicio = n > 0 && t[0] == u'-' ? 1 : 0;
        qsizetype i = inicio;
        bool zero = true;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            zero = zero && t[i] == u'0';
            ++i;
        }
        const qsizetype inteiros = i - inicio;
        // Spellings the engine would not write back are refused: "07.50" for its leading zero, and
        // below "12.5" in a column of two decimals and "-0.00" for its sign. A refusal costs only
        // a read back; accepting one would leave the buffer unlike the stored row.
        if (inteiros == 0 || (inteiros > 1 && t[inicio] == u'0'))
            return std::nullopt;
        qsizetype casas = 0;
        if (i < n && t[i] == u'.') {
            for (++i; i < n && t[i].isDigit() && t[i].unicode() < 128; ++i, ++casas)
                zero = zero && t[i] == u'0';
            if (casas == 0)
                return std::nullopt;
        }
        if (i != n || casas != f.Scale() || (zero && inicio == 1))
            return std::nullopt;
        return gravado;
    }
    case TFieldType::ftString:
        // a VARCHAR keeps the text bound, limited as the binding limits it
        if (tipo != QMetaType::QString || textoFixo)
            return std::nullopt;
        return ValorParaGravar(gravado, true);
    case TFieldType::ftDate:
        return tipo == QMetaType::QDate ? std::optional<QVariant>(gravado) : std::nullopt;
    case TFieldType::ftBoolean:
        return tipo == QMetaType::Bool ? std::optional<QVariant>(gravado) : std::nullopt;
    default:
        // floats (single precision rounds), times, timestamps, blobs: read back
        return std::nullopt;
    }
}
} // namespace

bool TCrvQuery::ChaveCompleta(const QString& tabela, const TCrvInfoTabela& info) const
{
    // True only when every key column is among the fields and comes from this very table. A column
    // of the same name joined from another table does not identify the row.
    const QStringList chave = CamposChave(info);
    bool completa = !chave.isEmpty();
    for (const QString& k : chave)
        completa = completa && FindField(k) && FindField(k)->m_tabela == tabela;
    return completa;
}

// Builds the WHERE terms and appends their values to `valores`, one for each marker and in the
// same order. Both come from `original`, the row as it was read, so a key changed in the edit is
// still looked for under its old value.
QStringList TCrvQuery::CondicaoDaLinha(const QString& tabela, const TCrvInfoTabela& info,
                                       const QVector<QVariant>& original, QVariantList& valores) const
{
    // rows are found by key; without a known key, by every original value
    const QStringList chave = CamposChave(info);
    const bool chaveCompleta = ChaveCompleta(tabela, info);
    QStringList onde;
    for (TCrvField* f : m_ordem) {
        if (f->m_tabela != tabela || !info.TemColuna(f->m_coluna))
            continue;
        // Without a complete key every column has to match except blobs and computed ones. A row
        // changed by someone else in the meantime is then not found, and the write raises.
        if (chaveCompleta ? !chave.contains(f->m_coluna)
                          : (f->m_tipo == TFieldType::ftBlob || f->m_tipo == TFieldType::ftMemo
                             || info.calculado.contains(f->m_coluna)))
            continue;
        const QVariant& v = original[f->m_coluna_resultado];
        // In SQL a comparison with NULL is never true, so NULL needs a test of its own, which
        // takes no value.
        if (v.isNull()) {
            onde.append(Ident(f->m_coluna) + QStringLiteral(" IS NULL"));
        } else {
            onde.append(Ident(f->m_coluna) + u'=' + MarcaGravada(*f));
            valores.append(ValorGravado(*f, v));
        }
    }
    Exigir(!onde.isEmpty(), QStringLiteral("A tabela %1 não tem chave para gravação.").arg(tabela));
    return onde;
}

// Prepares, binds and runs once, keeping nothing. Delete and the read in LerLinhaDaTabela use it;
// inserts and updates go through GravarNaUnidade.
void TCrvQuery::ExecutarGravacao(QSqlQuery& q, const QString& sql, const QVariantList& valores) const
{
    q.setForwardOnly(true); // one row at most: no cache of rows to lay out and free at every run
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        throw m_conexao->Erro(q.lastError(), sql);
    VincularValores(q, valores);
    if (!q.exec())
        throw m_conexao->Erro(q.lastError(), sql);
}

// Within a unit a write's statement stays prepared, by its text, with how its parameters were
// bound and its columns described (the lines of a document are inserted by one statement, its
// header updated by a few): preparing a statement on a guarded table costs the engine more than
// running it. `ler` reads what it returned; a failure drops the statement.
void TCrvQuery::GravarNaUnidade(const QString& sql, const QVariantList& valores,
                                const std::function<void(QSqlQuery&, TLeituraExata&)>& ler)
{
    TParametrosDescritos tipos;
    TColunasGuardadas colunas;
    std::optional<QSqlQuery> guardada = m_conexao->TomarDaUnidade(sql, &tipos, &colunas);
    QSqlQuery q = guardada ? std::move(*guardada) : QSqlQuery(m_conexao->Database());
    if (!guardada) {
        q.setForwardOnly(true); // one row at most: no cache of rows to lay out and free at every run
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.prepare(sql))
            throw m_conexao->Erro(q.lastError(), sql);
    }
    VincularValores(q, valores, tipos);
    if (!(guardada ? m_conexao->ExecutarGuardado(q) : q.exec()))
        throw m_conexao->Erro(q.lastError(), sql);
    {
        TLeituraExata leitura(q, &colunas);
        ler(q, leitura);
    }
    // The reader ended with the block above, as it must before the statement is finished and
    // moved.
    q.finish();
    m_conexao->GuardarDaUnidade(sql, std::move(q), std::move(tipos), std::move(colunas));
}

// Inserts the buffer as a new row and completes the buffer with what the database decided. Take a
// table ITEM without triggers, its identity ID left alone, a VARCHAR NOME assigned and a computed
// TOTAL: the choice is "ITEM|130", and the text names only NOME and ends in RETURNING "ID".
void TCrvQuery::GravarInsercao()
{
    const QString tabela = TabelaDeGravacao();
    Exigir(!tabela.isEmpty() && m_conexao, QStringLiteral("A consulta não indica a tabela a gravar."));
    const TCrvInfoTabela& info = m_conexao->InfoTabela(tabela);
    Exigir(info.existe && !info.visao, QStringLiteral("A tabela %1 não pode ser gravada.").arg(tabela));
    // each field is left out ('0'), read back ('1'), written and read back ('2') or written as the
    // database keeps it ('3'); the text is built once per such choice of this result's fields, not
    // once per row. Only what the database may make of the row is read back: a default, an
    // identity, what a BEFORE trigger may set, a value it stores otherwise than sent (CHAR pads).
    QString escolha = tabela + u'|';
    QVariantList valores;
    QVector<TCrvField*> retornados;
    QVector<std::pair<TCrvField*, QVariant>> guardados;
    for (TCrvField* f : std::as_const(m_ordem)) {
        if (f->m_tabela != tabela || !info.TemColuna(f->m_coluna) || info.calculado.contains(f->m_coluna)) {
            escolha += u'0';
            continue;
        }
        // Where a trigger may set the column, or its source is not known, what is sent may differ
        // from what is stored, so ValorGuardado is not asked.
        const bool doGatilho = info.gatilhoSemFonte || info.doGatilho.contains(f->m_coluna);
        const QVariant& v = m_buffer[f->m_coluna_resultado];
        // unassigned columns take the table's default; identities are never supplied empty
        if (!m_alterados[f->m_coluna_resultado] || (v.isNull() && info.identidade.contains(f->m_coluna))) {
            // none of those: it is kept NULL, as the buffer holds it
            if (doGatilho || info.comPadrao.contains(f->m_coluna) || info.identidade.contains(f->m_coluna)) {
                escolha += u'1';
                retornados.append(f);
            } else {
                escolha += u'0';
            }
            continue;
        }
        QVariant gravado = ValorGravado(*f, v);
        std::optional<QVariant> guardado = doGatilho ? std::nullopt : ValorGuardado(*f, gravado, f->m_textoFixo);
        // Values are added in the order of the fields, the same order in which the text built
        // below places its markers.
        valores.append(std::move(gravado));
        if (guardado) {
            escolha += u'3';
            guardados.append({f, std::move(*guardado)});
        } else {
            escolha += u'2';
            retornados.append(f);
        }
    }
    QString& sql = m_textosInsercao[escolha];
    if (sql.isEmpty()) {
        QStringList cols, marcas, retorno;
        const int inicio = static_cast<int>(tabela.size()) + 1;
        for (int i = 0; i < m_ordem.size(); ++i) {
            const TCrvField& f = *m_ordem[i];
            const QChar e = escolha[inicio + i];
            if (e == u'0')
                continue;
            if (e != u'3')
                retorno.append(ColunaLida(f, Ident(f.m_coluna)));
            if (e == u'2' || e == u'3') {
                cols.append(Ident(f.m_coluna));
                marcas.append(MarcaGravada(f));
            }
        }
        // With no column assigned the row is made of defaults alone, which Firebird writes without
        // a column list.
        sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Ident(tabela))
                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(Ident(tabela), cols.join(u','), marcas.join(u','));
        if (!retorno.isEmpty())
            sql += QStringLiteral(" RETURNING ") + retorno.join(u',');
    }
    const QString texto = sql; // the cache may be cleared by a hook's reopening meanwhile
    GravarNaUnidade(texto, valores, [&](QSqlQuery&, TLeituraExata& leitura) {
        if (!retornados.isEmpty() && leitura.Proxima())
            for (int i = 0; i < retornados.size(); ++i)
                m_buffer[retornados[i]->m_coluna_resultado] = ValorLido(leitura, i, retornados[i]->m_tipo);
    });
    // Values known beforehand reach the buffer only now that the insert succeeded; after a failure
    // it still holds what was entered.
    for (auto& [f, v] : guardados)
        m_buffer[f->m_coluna_resultado] = std::move(v);
}

// Sets only the columns that were assigned and really differ, but reads back every column the
// dataset has of the table, computed ones included. What triggers did, and what others changed in
// the same row, thus reaches the buffer.
void TCrvQuery::GravarAlteracao()
{
    const int linha = LinhaAtual();
    const QVector<QVariant>& original = m_linhas[linha].valores;
    const QString tabela = TabelaDeGravacao();
    Exigir(!tabela.isEmpty() && m_conexao, QStringLiteral("A consulta não indica a tabela a gravar."));
    const TCrvInfoTabela& info = m_conexao->InfoTabela(tabela);
    Exigir(info.existe && !info.visao, QStringLiteral("A tabela %1 não pode ser gravada.").arg(tabela));
    QStringList sets, retorno;
    QVariantList valores;
    QVector<TCrvField*> retornados;
    for (TCrvField* f : std::as_const(m_ordem)) {
        if (f->m_tabela != tabela || !info.TemColuna(f->m_coluna))
            continue;
        retorno.append(ColunaLida(*f, Ident(f->m_coluna)));
        retornados.append(f);
        const int c = f->m_coluna_resultado;
        if (info.calculado.contains(f->m_coluna) || !m_alterados[c])
            continue;
        // The second test keeps a change between NULL and an empty value from passing as no
        // change.
        if (m_buffer[c] == original[c] && m_buffer[c].isNull() == original[c].isNull())
            continue;
        sets.append(Ident(f->m_coluna) + u'=' + MarcaGravada(*f));
        valores.append(ValorGravado(*f, m_buffer[c]));
    }
    if (sets.isEmpty()) {
        // nothing to write, but a row another terminal deleted is told as an edit of it is; looked
        // for by its key only (by every value, one read back unlike it was stored would be missed)
        if (!ChaveCompleta(tabela, info))
            return;
        QVariantList chave;
        const QStringList onde = CondicaoDaLinha(tabela, info, original, chave);
        GravarNaUnidade(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(Ident(tabela), onde.join(QStringLiteral(" AND "))), chave,
                        [](QSqlQuery&, TLeituraExata& leitura) {
                            if (!leitura.Proxima())
                                throw EDatabaseError(QStringLiteral("O registro não foi encontrado para gravação; ele pode ter "
                                                                    "sido alterado ou excluído por outro usuário."));
                        });
        return;
    }
    // The WHERE values are appended after those of SET, following the markers: for SET "NOME"=?
    // WHERE "ID"=? the list is the new name, then the ID as read.
    const QStringList onde = CondicaoDaLinha(tabela, info, original, valores);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                            .arg(Ident(tabela), sets.join(u','), onde.join(QStringLiteral(" AND ")), retorno.join(u','));
    GravarNaUnidade(sql, valores, [&](QSqlQuery& q, TLeituraExata& leitura) {
        // No row means that it was deleted or, in a table without a complete key, that one of its
        // values is no longer the one read. The exception leaves the edit open in Post.
        if (q.numRowsAffected() == 0 || !leitura.Proxima())
            throw EDatabaseError(QStringLiteral("O registro não foi encontrado para gravação; ele pode ter sido alterado "
                                                "ou excluído por outro usuário."));
        for (int i = 0; i < retornados.size(); ++i)
            m_buffer[retornados[i]->m_coluna_resultado] = ValorLido(leitura, i, retornados[i]->m_tipo);
    });
}

void TCrvQuery::Cancel()
{
    if (m_estado != TDataSetState::dsEdit && m_estado != TDataSetState::dsInsert)
        return;
    Disparar(BeforeCancel);
    // Undoing an insert removes the blank row. Rows a view fetched meanwhile stand behind it in
    // m_linhas, so every index above its place goes down by one.
    if (m_estado == TDataSetState::dsInsert) {
        const int linha = LinhaAtual();
        m_visiveis.removeAt(m_atual);
        m_linhas.removeAt(linha);
        for (int& v : m_visiveis)
            if (v > linha)
                --v;
        // The row that the insert had pushed down is current again. After an Append there is none
        // at that position, and the last row is taken, or -1 when the result is empty.
        if (m_atual >= m_visiveis.size())
            m_atual = static_cast<int>(m_visiveis.size()) - 1;
        m_eof = m_bof = m_visiveis.isEmpty();
    }
    m_estado = TDataSetState::dsBrowse;
    m_buffer.clear();
    m_modificado = false;
    ResetarModelo();
    Notificar([this] {
        emit EstadoMudou();
        emit RegistroMudou();
    });
    Disparar(AfterCancel);
    AtualizarDetalhes();
}

void TCrvQuery::Delete()
{
    // A row not yet written has nothing to delete in the database, so it is only cancelled.
    if (m_estado == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Exigir(Active(), QStringLiteral("A consulta não está aberta."));
    Exigir(!IsEmpty(), QStringLiteral("Não há registro para excluir."));
    Exigir(!ReadOnly, QStringLiteral("A consulta é somente leitura."));
    // Pending changes are dropped rather than posted, as the row is about to go; the WHERE below
    // is built from the values as read.
    if (m_estado == TDataSetState::dsEdit)
        Cancel();
    Disparar(BeforeDelete);
    const QString tabela = TabelaDeGravacao();
    Exigir(!tabela.isEmpty() && m_conexao, QStringLiteral("A consulta não indica a tabela a gravar."));
    const TCrvInfoTabela& info = m_conexao->InfoTabela(tabela);
    Exigir(info.existe && !info.visao, QStringLiteral("A tabela %1 não pode ser gravada.").arg(tabela));
    const int linha = LinhaAtual();
    const QVector<QVariant>& original = m_linhas[linha].valores;
    QVariantList valores;
    const QStringList onde = CondicaoDaLinha(tabela, info, original, valores);
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(Ident(tabela), onde.join(QStringLiteral(" AND ")));
    // The row leaves memory only after the database reported one deleted, and the indices above
    // its place then shift down as in Cancel. The row after it takes over its position, or the one
    // before it when it was the last.
    const auto excluir = [&] {
        QSqlQuery q(m_conexao->Database());
        ExecutarGravacao(q, sql, valores);
        if (q.numRowsAffected() == 0)
            throw EDatabaseError(QStringLiteral("O registro não foi encontrado para exclusão; ele pode ter sido alterado "
                                                "ou excluído por outro usuário."));
        q.finish();
        m_visiveis.removeAt(m_atual);
        m_linhas.removeAt(linha);
        for (int& v : m_visiveis)
            if (v > linha)
                --v;
        if (m_atual >= m_visiveis.size())
            m_atual = static_cast<int>(m_visiveis.size()) - 1;
        m_eof = m_visiveis.isEmpty();
        m_bof = m_atual <= 0;
        ResetarModelo();
        Disparar(AfterDelete);
    };
    if (!AoGravar) {
        excluir();
    } else {
        // Qt's lists share their data until one is changed, so these copies cost little. They are
        // needed because AoGravar may still fail after `excluir` has taken the row out.
        const auto linhas = m_linhas;
        const auto visiveis = m_visiveis;
        const int atual = m_atual;
        try {
            AoGravar(*this, excluir);
        } catch (...) {
            // the wrapper's transaction went back: the row is shown again
            if (m_linhas.size() != linhas.size()) {
                m_linhas = linhas;
                m_visiveis = visiveis;
                m_atual = atual;
                m_eof = m_visiveis.isEmpty();
                m_bof = m_atual <= 0;
                ResetarModelo();
            }
            throw;
        }
    }
    MudouPosicao();
}

// --- master-detail ----------------------------------------------------------

void TCrvQuery::SetMasterSource(TCrvQuery* mestre, const QString& camposMestre)
{
    // The old master's list is left before the new one is joined; a null master just detaches.
    // Nothing is reopened here: the new master's values count from the next opening or the next
    // time it updates its details.
    if (m_mestre)
        m_mestre->m_detalhes.removeAll(this);
    m_mestre = mestre;
    m_camposMestre.clear();
    for (const QString& c : camposMestre.split(u';', Qt::SkipEmptyParts))
        m_camposMestre.append(c.trimmed());
    if (m_mestre)
        m_mestre->m_detalhes.append(this);
}

// --- Qt model ---------------------------------------------------------------

int TCrvQuery::rowCount(const QModelIndex& parent) const
{
    // Counts the rows fetched so far that the filter accepted, which may be fewer than the query
    // has. The table is flat, so no row has children.
    return parent.isValid() ? 0 : static_cast<int>(m_visiveis.size());
}

bool TCrvQuery::canFetchMore(const QModelIndex& parent) const
{
    // An open cursor means there may be more rows; a view then calls fetchMore as it is scrolled.
    return !parent.isValid() && m_cursor != nullptr;
}

void TCrvQuery::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_cursor)
        return;
    // asked for by a view: a failure ends the rows instead of escaping into the event loop
    try {
        BuscarLinhas(std::max(PacketRecords, 1));
    } catch (const std::exception&) {
        // Without the cursor canFetchMore answers false, so the view does not go on asking.
        m_cursor.reset();
    }
}

int TCrvQuery::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_colunasModelo.size());
}

TCrvField* TCrvQuery::CampoDaColuna(int coluna) const
{
    // Model columns count the visible fields only, unlike Fields(i), which counts them all.
    return coluna >= 0 && coluna < m_colunasModelo.size() ? m_colunasModelo[coluna] : nullptr;
}

int TCrvQuery::ColunaDoCampo(const TCrvField& campo) const
{
    return static_cast<int>(m_colunasModelo.indexOf(const_cast<TCrvField*>(&campo)));
}

QVariant TCrvQuery::data(const QModelIndex& idx, int role) const
{
    TCrvField* f = CampoDaColuna(idx.column());
    if (!f || idx.row() < 0 || idx.row() >= m_visiveis.size())
        return QVariant();
    const int c = f->m_coluna_resultado;
    // The row being edited is painted from the buffer, so values show as they are entered although
    // m_linhas changes only at Post.
    const bool editando = idx.row() == m_atual
        && (m_estado == TDataSetState::dsEdit || m_estado == TDataSetState::dsInsert);
    const QVariant v = editando ? m_buffer.value(c) : m_linhas[m_visiveis[idx.row()]].valores.value(c);
    switch (role) {
    case Qt::DisplayRole:
        if (f->m_tipo == TFieldType::ftMemo)
            return v.toString();
        return FormatarValorExibicao(v, f->m_tipo, f->m_formato, f->m_escala);
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        return EhNumero(f->m_tipo) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant TCrvQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        if (TCrvField* f = CampoDaColuna(section))
            return f->DisplayLabel();
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return QVariant();
}

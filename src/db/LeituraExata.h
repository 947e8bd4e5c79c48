#pragma once

#include <QSqlError>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

class QSqlQuery;

// What the client library tells of an executed statement's columns, kept with a statement kept
// prepared (TCrvConexao::GuardarDaUnidade, GuardarPreparado): a statement runs again with the
// columns it was prepared with, so describing them at every run (a call that formats every column
// of a wide row) is paid once per preparation.
struct TDescricaoColunas
{
    std::vector<char> xsqlda;  // every column described
    QVector<int> escalas;      // scale of each scaled number column, 0 for the others
    bool algumEscalado = false;
    bool algumBlob = false;
    signed char cursor = -1;   // whether it has a cursor to fetch from; -1 not asked yet
};
using TColunasGuardadas = std::shared_ptr<TDescricaoColunas>;

// The rows of a statement the Qt driver executed, every scaled number (NUMERIC, DECIMAL) as the
// engine's own exact decimal text ("100000.0000", "-0.0005").
//
// The driver turns such a column into a double and then into its shortest text ("1e+05",
// "99.99000000000001", 17 digits at most), so a statement that has one is read here through the
// client library, on the driver's own cursor, with an output description of our own that asks
// the engine for the number as text. Its other columns come as the driver gives them (text,
// int, qlonglong, double, QDate, QTime, QDateTime, bool). A statement without a scaled number is
// read through the driver as before.
//
// Two kinds of statement hand their rows over only through the driver: one without a cursor
// (RETURNING, EXECUTE PROCEDURE) and one with a BLOB column (a blob is read in the statement's
// transaction, which only the driver holds). Their scaled numbers are rebuilt from the driver's
// double at the column's scale when the double still tells the value exactly (below 2^49 units
// of the scale), and are an error otherwise. Never a wrong number. The dataset's own writes ask
// for their RETURNING numbers as text.
class TLeituraExata
{
public:
    // `q` executed (a SELECT or a statement that returns one row). With `guardadas`, the
    // description it holds is taken as `q`'s (the statement's own, from an earlier run of that
    // very prepared statement), or the one read now is left there for the next run.
    explicit TLeituraExata(QSqlQuery& q, TColunasGuardadas* guardadas = nullptr);
    ~TLeituraExata();
    TLeituraExata(const TLeituraExata&) = delete;
    TLeituraExata& operator=(const TLeituraExata&) = delete;

    // Moves to the next row; false at the end or on a failure (then Erro() is valid).
    bool Proxima();
    // The current row's column `i` (null QVariant for NULL). Raises EDatabaseError for a scaled
    // number the driver could not hand over exactly.
    QVariant Valor(int i) const;
    bool Nulo(int i) const;
    QSqlError Erro() const;
    // True when the rows are read through the client library (the statement has scaled numbers).
    bool Nativa() const { return m_nativa != nullptr; }
    // The statement's columns as the client library describes them (an XSQLDA; empty when it
    // could not be described): read once here, for the dataset too.
    const std::vector<char>& Descricao() const;

private:
    struct Nativa_;
    QSqlQuery& m_q;
    std::unique_ptr<Nativa_> m_nativa;
    TColunasGuardadas m_descricao;
    QVector<int> m_escalaDriver; // scale of each column the driver reads (0: not a scaled number)
    QSqlError m_erro;
};

// The exact decimal text of a scaled number the driver handed over as a double or its shortest
// text: rounded to `escala` places, and only when the double still tells the stored value
// (fewer than 16 significant digits); otherwise, or for text that is not a number, raises
// EDatabaseError.
QString DecimalExatoDoDriver(const QVariant& valor, int escala);

// The output description of an executed statement, as the client library's XSQLDA in `memoria`
// (every column described); false when the statement has none to give.
bool DescreverColunas(const QSqlQuery& q, std::vector<char>& memoria);

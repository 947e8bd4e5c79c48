#pragma once

// How values are bound to the parameters of a statement. Text is limited to Windows-1252. Bound
// to a text parameter it stays text, and an empty or null text is the empty string, never NULL;
// bound to a number or date parameter an empty text means no value (NULL). NULL is bound only for
// a value the code left empty: a cleared parameter, a NULL field, an invalid QVariant.

#include <QVariant>
#include <QVector>

class QSqlQuery;

// What PrepararEVincular read of each parameter of the statement it prepared: enough to bind new
// values to that very statement (VincularDescritos) without preparing or describing it again.
struct TParametroDescrito
{
    bool Texto = true;
    int Escala = 0; // above 0: a scaled number, bound as decimal text
};
using TParametrosDescritos = QVector<TParametroDescrito>;

QVariant ValorParaGravar(const QVariant& valor, bool parametroDeTexto);

// Binds `valores` in order to the prepared statement `q`; the kind of each parameter is read
// from the statement when a value needs it.
void VincularValores(QSqlQuery& q, const QVariantList& valores);

// As VincularValores, for a statement kept prepared and run again: the kinds read of it are kept in
// `tipos` for its next runs (empty: not read yet), never read twice.
void VincularValores(QSqlQuery& q, const QVariantList& valores, TParametrosDescritos& tipos);

// Prepares `texto` (its parameters as '?') on `q` and binds `valores` in order. A scaled number
// parameter (NUMERIC, DECIMAL) goes as its decimal text, converted by the engine: the driver
// would pass it through a double, which holds 15 or 16 digits and truncates what it scales.
// False when the statement does not prepare (q.lastError() says why).
// `descritos`, when given, receives the parameters as bound.
bool PrepararEVincular(QSqlQuery& q, const QString& texto, const QVariantList& valores,
                       TParametrosDescritos* descritos = nullptr);

// Binds `valores` in order to a statement PrepararEVincular prepared, as it bound its first ones.
void VincularDescritos(QSqlQuery& q, const TParametrosDescritos& descritos, const QVariantList& valores);

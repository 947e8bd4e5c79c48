/*
 * Hangs two hooks on the connections' life: the opening one sets a session variable, the closing
 * one reads the rows held in the census tables and appends them to a text file. Both look the
 * environment variable up afresh and do nothing while it is empty, so installing the hooks alone
 * records nothing.
 */
#include "CensoAtos.h"

#include "FirebirdDatabase.h"

#include <QFile>
#include <QSqlQuery>
#include <QStringList>

QString ArquivoCensoAtos() { return qEnvironmentVariable("CARAVO_CENSO_ATOS"); }

void InstalarCensoAtos() { DefinirGanchosConexao({&IniciarCensoAtos, &GuardarCensoAtos, kPapelDeTeste}); }

void IniciarCensoAtos(QSqlDatabase& db)
{
    if (ArquivoCensoAtos().isEmpty())
        return;
    QSqlQuery q(db);
    // The function runs as its row is produced, so the fetch is what makes sure the variable is
    // set.
    if (q.exec(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'CARAVO_CENSO', '1') FROM RDB$DATABASE")))
        q.next();
}

void GuardarCensoAtos(QSqlDatabase& db)
{
    const QString arquivo = ArquivoCensoAtos();
    if (arquivo.isEmpty())
        return;
    QStringList linhas;
    {
        // a database without the census table (older than its step) has nothing to give
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT TRIM(ATO), TRIM(TABELA), TRIM(OPERACAO) FROM ATO_CENSO")))
            return;
        while (q.next())
            linhas << q.value(0).toString() + u';' + q.value(1).toString() + u';' + q.value(2).toString();
    }
    {
        // Rows here carry a fourth field, and should this query fail the lines already gathered
        // are still written.
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT TRIM(ATO), TRIM(TABELA), TRIM(OPERACAO), TRIM(COLUNA) FROM ATO_CENSO_COLUNAS")))
            while (q.next())
                linhas << q.value(0).toString() + u';' + q.value(1).toString() + u';' + q.value(2).toString() + u';' +
                              q.value(3).toString();
    }
    if (linhas.isEmpty())
        return;
    QFile f(arquivo);
    // one write per connection, appended: suites running side by side share the file
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write((linhas.join(u'\n') + u'\n').toUtf8());
}

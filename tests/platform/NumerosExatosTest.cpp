#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "CrvQuery.h"
#include "support/TempDatabase.h"

using caravo::test::TempDatabase;

namespace {

// Every kind of scaled number the schema uses (and the driver's three storages: 64, 32 and 16 bits).
class NumerosExatos : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        banco = new TempDatabase(true);
        banco->Conexao().ExecSQL("CREATE TABLE VALORES (ID INTEGER NOT NULL PRIMARY KEY, V182 NUMERIC(18,2), "
                                 "V184 NUMERIC(18,4), V186 NUMERIC(18,6), V152 NUMERIC(15,2), V92 NUMERIC(9,2), "
                                 "V42 NUMERIC(4,2), NOME VARCHAR(20), QUANDO TIMESTAMP, FOTO BLOB SUB_TYPE 0)");
    }
    static void TearDownTestSuite()
    {
        delete banco;
        banco = nullptr;
    }
    static TempDatabase* banco;
    static TCrvConexao& Con() { return banco->Conexao(); }

    // What the database holds, read apart from the dataset: the engine's own decimal text.
    static QString Guardado(const QString& coluna, int id)
    {
        QSqlQuery q(Con().Database());
        q.prepare(QStringLiteral("SELECT CAST(%1 AS VARCHAR(48)) FROM VALORES WHERE ID = ?").arg(coluna));
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return QStringLiteral("<erro: %1>").arg(q.lastError().text());
        return q.value(0).toString();
    }
};
TempDatabase* NumerosExatos::banco = nullptr;

Currency X(const char* s)
{
    bool ok = false;
    const Currency c = Currency::ParseXml(QString::fromLatin1(s), &ok);
    EXPECT_TRUE(ok) << s;
    return c;
}

TEST_F(NumerosExatos, TableOfValuesWrittenAndReadBackThroughTheDataset)
{
    struct Caso { const char* coluna; const char* valor; };
    const Caso casos[] = {
        {"V184", "0"}, {"V184", "0.0001"}, {"V184", "0.0005"}, {"V184", "1"}, {"V184", "99999"},
        {"V184", "100000"}, {"V184", "120000"}, {"V184", "1000000"}, {"V184", "-100000"}, {"V184", "-0.0005"},
        {"V184", "0.29"}, {"V184", "99999999999999.9999"}, {"V184", "-99999999999999.9999"},
        {"V182", "0"}, {"V182", "1"}, {"V182", "99999"}, {"V182", "100000"}, {"V182", "120000"},
        {"V182", "200000"}, {"V182", "1000000"}, {"V182", "-100000"}, {"V182", "0.29"},
        // the largest the program's money type holds at two places
        {"V182", "922337203685477.58"}, {"V182", "-922337203685477.58"},
        {"V186", "0.0001"}, {"V186", "100000"}, {"V186", "999999999999.9999"}, {"V186", "-1.5"},
        {"V152", "100000"}, {"V152", "9999999999999.99"}, {"V152", "-9999999999999.99"},
        {"V92", "100000"}, {"V92", "9999999.99"}, {"V92", "-9999999.99"},
        {"V42", "10"}, {"V42", "99.99"}, {"V42", "-99.99"},
    };
    int id = 0;
    for (const Caso& c : casos) {
        ++id;
        const QString coluna = QString::fromLatin1(c.coluna);
        const Currency valor = X(c.valor);
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(coluna, QString::fromLatin1(c.valor)).toStdString());
        // the columns without the blob: a statement with one is read through the driver alone
        const QString linha = QStringLiteral("SELECT ID, V182, V184, V186, V152, V92, V42, NOME FROM VALORES WHERE ID = :ID");
        {
            TCrvQuery q(&Con());
            q.SetSQL(linha);
            q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            q.Open();
            q.Insert();
            q.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            q.FieldByName(coluna).SetAsCurrency(valor);
            q.Post();
            EXPECT_EQ(q.FieldByName(coluna).AsCurrency(), valor) << "after the insert";
        }
        EXPECT_EQ(Currency::ParseXml(Guardado(coluna, id)), valor) << Guardado(coluna, id).toStdString();

        // read back: the whole row, the column alone, and by packets
        for (const QString& sql : {linha, QStringLiteral("SELECT %1 FROM VALORES WHERE ID = :ID").arg(coluna)}) {
            TCrvQuery q(&Con());
            q.PacketRecords = 1;
            q.SetSQL(sql);
            q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            q.Open();
            ASSERT_FALSE(q.IsEmpty());
            EXPECT_EQ(q.FieldByName(coluna).AsCurrency(), valor) << sql.toStdString();
            EXPECT_EQ(q.FieldByName(coluna).IsNull(), false);
        }

        // edited to its negative and back through the dataset
        TCrvQuery q(&Con());
        q.SetSQL(linha);
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        q.Open();
        q.Edit();
        q.FieldByName(coluna).SetAsCurrency(-valor);
        q.Post();
        EXPECT_EQ(Currency::ParseXml(Guardado(coluna, id)), -valor) << "after the edit";
        q.Refresh();
        EXPECT_EQ(q.FieldByName(coluna).AsCurrency(), -valor) << "after the refresh";
    }
}

// The other columns of a row come as before when the numbers are read exactly.
TEST_F(NumerosExatos, OtherColumnsOfTheRowKeepTheirValues)
{
    Con().ExecSQL(QStringLiteral("INSERT INTO VALORES (ID, V184, NOME, QUANDO) VALUES (900, 100000, 'Preço', "
                                 "'2024-05-06 07:08:09.123')"));
    TCrvQuery q(&Con());
    q.SetSQL(QStringLiteral("SELECT ID, V184, V182, NOME, QUANDO FROM VALORES WHERE ID = 900"));
    q.Open();
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 900);
    EXPECT_EQ(q.FieldByName("V184").AsCurrency(), Currency(100000));
    EXPECT_TRUE(q.FieldByName("V182").IsNull());
    EXPECT_EQ(q.FieldByName("V182").AsCurrency(), Currency(0));
    EXPECT_EQ(q.FieldByName("NOME").AsString(), QStringLiteral("Preço"));
    EXPECT_EQ(q.FieldByName("QUANDO").AsDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123)));
    EXPECT_EQ(q.FieldByName("V184").DataType(), TFieldType::ftBCD);
    EXPECT_EQ(q.FieldByName("V184").DisplayText(), QStringLiteral("100000,0000"));
}

// A value the program's money type cannot hold is an error, never zero; a statement the driver
// alone reads (a blob column, RETURNING) gives exact values or an error.
TEST_F(NumerosExatos, ValuesThatCannotBeReadAreErrors)
{
    Con().ExecSQL(QStringLiteral("INSERT INTO VALORES (ID, V182, V184) VALUES (901, 9999999999999999.99, 100000)"));
    Con().ExecSQL(QStringLiteral("INSERT INTO VALORES (ID, V184) VALUES (902, 99999999999999.9999)"));
    {
        TCrvQuery q(&Con());
        q.SetSQL(QStringLiteral("SELECT V182, V184 FROM VALORES WHERE ID = 901"));
        q.Open();
        EXPECT_THROW(q.FieldByName("V182").AsCurrency(), EDatabaseError);
        EXPECT_EQ(q.FieldByName("V184").AsCurrency(), Currency(100000));
    }
    {
        TCrvQuery q(&Con());
        q.SetSQL(QStringLiteral("SELECT V184, FOTO FROM VALORES WHERE ID = 901"));
        q.Open();
        EXPECT_EQ(q.FieldByName("V184").AsCurrency(), Currency(100000));
    }
    {
        TCrvQuery q(&Con());
        q.SetSQL(QStringLiteral("UPDATE VALORES SET NOME = 'x' WHERE ID = 901 RETURNING V184"));
        q.Open();
        EXPECT_EQ(q.FieldByName("V184").AsCurrency(), Currency(100000));
    }
    {
        // 18 digits: beyond what the driver's double tells
        TCrvQuery q(&Con());
        q.SetSQL(QStringLiteral("SELECT V184, FOTO FROM VALORES WHERE ID = 902"));
        EXPECT_THROW(q.Open(), EDatabaseError);
    }
}

// A value bound to a parameter reaches a scaled column exactly, through the connection's
// statements and the dataset's parameters alike, whatever the value's kind (text, money, double,
// integer); the driver would pass it through a double and store 16 significant digits one unit low.
TEST_F(NumerosExatos, ParametersWriteScaledNumbersExactly)
{
    struct Caso { const char* coluna; QVariant valor; const char* guardado; };
    const Caso casos[] = {
        {"V184", QStringLiteral("99999999999999.98"), "99999999999999.9800"},
        {"V184", ValorParametro(X("99999999999999.98")), "99999999999999.9800"},
        {"V184", ValorParametro(X("-99999999999999.9999")), "-99999999999999.9999"},
        {"V184", ValorParametro(X("0.29")), "0.2900"},
        {"V182", QStringLiteral("9999999999999999.99"), "9999999999999999.99"},
        {"V182", QStringLiteral("0.29"), "0.29"},
        {"V182", 0.29, "0.29"},
        {"V182", 1.005, "1.00"}, // the double is 1.00499999...
        {"V184", qlonglong(1234567890123), "1234567890123.0000"},
        {"V92", QStringLiteral("9999999.99"), "9999999.99"},
        {"V92", ValorParametro(X("-9999999.99")), "-9999999.99"},
        {"V42", ValorParametro(X("99.99")), "99.99"},
        {"V186", QStringLiteral("999999999999.999999"), "999999999999.999999"},
        {"V184", QVariant(), ""},
        {"V184", QStringLiteral(""), ""}, // an empty text is no number
    };
    int id = 1000;
    for (const Caso& c : casos) {
        const QString coluna = QString::fromLatin1(c.coluna);
        SCOPED_TRACE((coluna + QStringLiteral(" = ") + c.valor.toString()).toStdString());
        ++id;
        // a literal '?' and ':X' in text and comments are not parameters
        Con().ExecSQL(QStringLiteral("INSERT INTO VALORES (ID, %1, NOME) VALUES (:ID, :V, 'a?:X') -- ?").arg(coluna),
                      {{QStringLiteral("ID"), id}, {QStringLiteral("V"), c.valor}});
        EXPECT_EQ(Guardado(coluna, id).toStdString(), c.guardado) << "insert";
        // in an expression and a condition
        Con().ExecSQL(QStringLiteral("UPDATE VALORES SET %1 = :V + 0 WHERE ID = :ID AND (%1 = :V OR %1 IS NULL)").arg(coluna),
                      {{QStringLiteral("ID"), id}, {QStringLiteral("V"), c.valor}});
        EXPECT_EQ(Guardado(coluna, id).toStdString(), c.guardado) << "update";
        TCrvQuery q(&Con());
        q.SetSQL(QStringLiteral("UPDATE VALORES SET %1 = :V WHERE ID = :ID").arg(coluna));
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(id + 5000);
        q.ParamByName(QStringLiteral("V")).SetValue(c.valor);
        Con().ExecSQL(QStringLiteral("INSERT INTO VALORES (ID) VALUES (:ID)"), {{QStringLiteral("ID"), id + 5000}});
        q.ExecSQL();
        EXPECT_EQ(Guardado(coluna, id + 5000).toStdString(), c.guardado) << "dataset parameter";
        // and a condition of a dataset's SELECT finds the row by its exact value
        if (c.valor.isValid() && !c.valor.toString().isEmpty()) {
            TCrvQuery s(&Con());
            s.SetSQL(QStringLiteral("SELECT ID FROM VALORES WHERE ID = :ID AND %1 = :V").arg(coluna));
            s.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            s.ParamByName(QStringLiteral("V")).SetValue(c.valor);
            s.Open();
            EXPECT_FALSE(s.IsEmpty()) << "select";
        }
    }
}

} // namespace

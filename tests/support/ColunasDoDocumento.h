#pragma once

// Which columns of a sale row and its lines the document states, found by the writer itself: each
// column of the table is changed in turn on a fresh copy of the sale and the document is built
// again; a column whose change changes the document (or makes the writer refuse the sale) is one
// the document states. A column added to the writer is found the same way, with no list to keep.
// Then each of them is changed by a plain connection on a signed copy: the database has to refuse it.

#include <QRegularExpression>
#include <QStringList>
#include <functional>

#include "App.SQL.h"
#include "CrvDFeUtil.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "MarcaAto.h"
#include "support/TempDatabase.h"

namespace caravo::test {

struct TColunaDoDocumento
{
    QString Tabela, Coluna, Mudanca; // the SQL expression that changed it
};

namespace colunas_documento {

inline QString P(const char* t) { return QString::fromLatin1(t); }

inline QStringList Colunas(const QString& tabela)
{
    QStringList r;
    TQueryPtr q = AbrirQuery(P("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                               "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :T AND "
                               "F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_POSITION"),
                             {{P("T"), tabela}});
    for (q->First(); !q->Eof(); q->Next())
        r.append(q->Fields(0).AsString());
    return r;
}

// The changes tried on a column, by its type.
inline QStringList Mudancas(const QString& tabela, const QString& coluna)
{
    TQueryPtr q = AbrirQuery(P("SELECT F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SCALE, 0) FROM RDB$RELATION_FIELDS RF JOIN "
                               "RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :T AND "
                               "RF.RDB$FIELD_NAME = :C"),
                             {{P("T"), tabela}, {P("C"), coluna}});
    const int tipo = q->Fields(0).AsInteger();
    const QString c = coluna;
    switch (tipo) {
    case 7: case 8: case 16: case 10: case 27:
        return {QStringLiteral("COALESCE(%1, 0) + 1").arg(c), QStringLiteral("COALESCE(%1, 0) + 7").arg(c)};
    case 12: return {QStringLiteral("COALESCE(%1, DATE '2026-01-01') + 1").arg(c)};
    case 35: return {QStringLiteral("COALESCE(%1, TIMESTAMP '2026-01-01 10:00:00') + 1").arg(c)};
    case 14: case 37: case 261:
        return {P("'9'"), P("'X'"), P("'ENTRADA'"), P("'1'")};
    default: return {};
    }
}

} // namespace colunas_documento

// Copies sale `origem` and its lines to sale `destino` (replacing it), as a set-up.
inline void CopiarVenda(int origem, int destino)
{
    using colunas_documento::P;
    ExecComoDono(P("DELETE FROM VENDAS_ITENS WHERE CODIGO = :D"), {{P("D"), destino}});
    ExecComoDono(P("DELETE FROM VENDAS WHERE CODIGO = :D"), {{P("D"), destino}});
    for (const char* t : {"VENDAS", "VENDAS_ITENS"}) {
        QStringList cols = colunas_documento::Colunas(P(t));
        QStringList origemCols = cols;
        origemCols.replaceInStrings(QRegularExpression(QStringLiteral("^CODIGO$")), QStringLiteral("CAST(:D AS INTEGER)"));
        ExecComoDono(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE CODIGO = :O")
                         .arg(P(t), cols.join(u','), origemCols.join(u',')),
                     {{P("D"), destino}, {P("O"), origem}});
    }
}

// The document as built now, with what changes from one build to the next (the clock's time of
// day) taken out; the numeric code is drawn from a fixed source.
inline QByteArray DocumentoComparavel(const std::function<QByteArray()>& gerar)
{
    DefinirFonteAleatoriaDFe([](unsigned char* b, int n) {
        for (int i = 0; i < n; ++i)
            b[i] = static_cast<unsigned char>(i + 1);
        return true;
    });
    QByteArray xml;
    try {
        xml = gerar();
    } catch (...) {
        DefinirFonteAleatoriaDFe({});
        throw;
    }
    DefinirFonteAleatoriaDFe({});
    static const QRegularExpression hora(QStringLiteral("T\\d\\d:\\d\\d:\\d\\d([-+]\\d\\d:\\d\\d)?"));
    return QString::fromUtf8(xml).replace(hora, QString()).toUtf8();
}

// The columns of `tabela` (VENDAS or VENDAS_ITENS) the document of sale `modelo` states: `gerar(codigo)`
// builds the document of a sale and returns its XML; each change is made on a fresh copy `copia`.
inline QList<TColunaDoDocumento> ColunasQueODocumentoDiz(const QString& tabela, int modelo, int copia,
                                                         const std::function<QByteArray(int codigo)>& gerar)
{
    using colunas_documento::P;
    CopiarVenda(modelo, copia);
    const QByteArray base = DocumentoComparavel([&] { return gerar(copia); });
    QList<TColunaDoDocumento> r;
    for (const QString& coluna : colunas_documento::Colunas(tabela)) {
        if (coluna == u"CODIGO" || (tabela == u"VENDAS_ITENS" && coluna == u"ITEM"))
            continue; // the key: what names the sale and its lines
        for (const QString& m : colunas_documento::Mudancas(tabela, coluna)) {
            CopiarVenda(modelo, copia);
            try {
                ExecComoDono(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE CODIGO = :C").arg(tabela, coluna, m), {{P("C"), copia}});
            } catch (const EDatabaseError&) {
                continue; // not a value this column takes
            }
            bool diz = false;
            try {
                diz = DocumentoComparavel([&] { return gerar(copia); }) != base;
            } catch (const std::exception&) {
                diz = true; // the writer read it and refused the sale
            }
            if (diz) {
                r.append({tabela, coluna, m});
                break;
            }
        }
    }
    ExecComoDono(P("DELETE FROM VENDAS_ITENS WHERE CODIGO = :D"), {{P("D"), copia}});
    ExecComoDono(P("DELETE FROM VENDAS WHERE CODIGO = :D"), {{P("D"), copia}});
    return r;
}

// The columns among `colunas` a plain connection still changes on signed sale `assinada`
// (each change undone by a rollback, the database's own answer read).
inline QStringList ColunasNaoGuardadas(const QList<TColunaDoDocumento>& colunas, int assinada)
{
    using colunas_documento::P;
    QStringList r;
    TCrvConexao& c = *ConexaoPrincipal();
    // a writer inside an act of the sale's company, as any of the program's: only the owner's
    // guard is left to refuse it
    const int empresa = ValorSql(P("SELECT EMPRESA FROM VENDAS WHERE CODIGO = :C"), {{P("C"), assinada}}).toInt();
    const TMarcaAto ato(c, P("ConferenciaColunasDoDocumento"), 0, empresa);
    for (const TColunaDoDocumento& k : colunas) {
        c.StartTransaction();
        try {
            c.ExecSQL(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE CODIGO = :C").arg(k.Tabela, k.Coluna, k.Mudanca),
                      {{P("C"), assinada}});
            r.append(k.Tabela + u'.' + k.Coluna);
        } catch (const EDatabaseError& e) {
            if (!e.Message().contains(QStringLiteral("tem documento fiscal emitido")) &&
                !e.Message().contains(QStringLiteral("já movimentou o estoque")))
                r.append(k.Tabela + u'.' + k.Coluna + QStringLiteral(" (") + e.Message() + u')');
        }
        c.Rollback();
    }
    return r;
}

} // namespace caravo::test

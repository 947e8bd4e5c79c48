/*
 * Builds and opens the product lookup on the caller's query. The typed text is cut down to its
 * term, the term's characters choose which columns are compared, and the query is left open,
 * ordered by description. A separate helper escapes a text for LIKE and touches no query.
 */
#include "PesquisaProdutos.h"

#include "CrvQuery.h"

void PesquisarProdutos(TCrvQuery& q, const QString& texto, int empresa, bool somenteComEstoque)
{
    q.Close();
    const int estrela = texto.indexOf(u'*');
    // In "2* cabo" the star is at 1, so " cabo" is trimmed and bound as "cabo%"; with no star the
    // whole text is the term.
    const QString termo = (estrela >= 0 ? texto.mid(estrela + 1) : texto).trimmed();
    // An empty term skips the loop and stays true, so it takes the digits branch.
    bool numeros = true;
    for (QChar c : termo)
        numeros = numeros && c.isDigit();
    QString sql = QStringLiteral("SELECT PRO.CODIGO, PRO.DESCRICAO, PRO.CFOP_DENTRO_ESTADO, PRO.ID_NCM, PRO.CODIGO_BARRA, "
                                 "PRO.REFERENCIA, PRO.PRC_VENDA, PRO.ESTOQUESALDO, PRO.UNIDADE, PRO.LOCAL_ESTOQUE FROM "
                                 "CAD_PRODUTOS PRO LEFT JOIN CAD_PRODUTOS_CODBARRAS CB ON CB.ID_PRODUTO = PRO.CODIGO WHERE "
                                 "(PRO.EMPRESA=:EMP)");
    if (somenteComEstoque)
        sql += QStringLiteral(" and (PRO.ESTOQUESALDO>0)");
    sql += numeros ? QStringLiteral(" AND (PRO.ATIVO='SIM')  AND ((PRO.REFERENCIA LIKE :TERMO) OR (CB.COD_BARRAS LIKE :TERMO))")
                   : QStringLiteral(" AND (PRO.ATIVO='SIM')  AND ((PRO.DESCRICAO LIKE :TERMO) OR (PRO.REFERENCIA LIKE :TERMO))");
    sql += QStringLiteral(" order by PRO.DESCRICAO");
    q.SetSQL(sql);
    q.ParamByName(QStringLiteral("EMP")).SetAsInteger(empresa);
    q.ParamByName(QStringLiteral("TERMO")).SetAsString(termo + QStringLiteral("%"));
    q.Open();
}

QString LiteralLike(const QString& texto)
{
    QString r;
    for (QChar c : texto) {
        // The backslash goes in before the character, in a single pass, so an added one is not
        // escaped again: 5%_a becomes 5\%\_a.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            r += QLatin1Char('\\');
        r += c;
    }
    return r;
}

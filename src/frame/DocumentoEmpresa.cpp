/*
 * Finds out whether two companies in CONFIG_EMPRESAS hold the same document, comparing digits only
 * so that punctuation makes no difference. The rows are read anew at each check through the
 * caller's connection, and ExigirDocumentoProprio turns a match into an exception.
 */
#include "DocumentoEmpresa.h"

#include "CrvException.h"
#include "CrvQuery.h"

QString DigitosDocumento(const QString& documento)
{
    QString d;
    for (QChar c : documento)
        if (c.isDigit())
            d += c;
    return d;
}

namespace {

struct TEmpresaDocumento
{
    int Codigo = 0;
    QString Nome;
    QString Documento;
};

QList<TEmpresaDocumento> Empresas(TCrvConexao* conexao)
{
    TCrvQuery q(conexao);
    q.SetSQL(QStringLiteral("SELECT EMPRESA, RAZAO_SOCIAL, CNPJ FROM CONFIG_EMPRESAS ORDER BY EMPRESA"));
    q.Open();
    QList<TEmpresaDocumento> r;
    for (q.First(); !q.Eof(); q.Next())
        r.append({q.Fields(0).AsInteger(), q.Fields(1).AsString().trimmed(), q.Fields(2).AsString().trimmed()});
    return r;
}

} // namespace

QString EmpresaComMesmoDocumento(TCrvConexao* conexao, const QString& documento, int exceto)
{
    const QString digitos = DigitosDocumento(documento);
    // Without this, two companies that have no document would match as equal empty strings.
    if (digitos.isEmpty())
        return QString();
    // Rows come in order of company code, so with several matches the lowest code is the one
    // named.
    for (const TEmpresaDocumento& e : Empresas(conexao))
        if (e.Codigo != exceto && DigitosDocumento(e.Documento) == digitos)
            return QStringLiteral("%1 - %2").arg(e.Codigo).arg(e.Nome);
    return QString();
}

void ExigirDocumentoProprio(TCrvConexao* conexao, int empresa)
{
    // Looks for the company's own row first, to learn its document; a company without a row raises
    // nothing.
    for (const TEmpresaDocumento& e : Empresas(conexao)) {
        if (e.Codigo != empresa)
            continue;
        const QString outra = EmpresaComMesmoDocumento(conexao, e.Documento, empresa);
        if (!outra.isEmpty())
            throw ECrvException(QStringLiteral("O CNPJ desta empresa (%1) é o mesmo da empresa %2.\r\n"
                                               "Nenhum documento fiscal é emitido enquanto duas empresas têm o mesmo CNPJ: "
                                               "informe o CNPJ correto de cada uma em Configurações > Empresa.")
                                    .arg(e.Documento, outra));
        return;
    }
}

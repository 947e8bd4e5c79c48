/*
 * Loads the consumer of a sale from the customer register. Both look-ups clear the record, open
 * their own query and hand the row to one shared filler, then add what the filler leaves out: by
 * code the document comes from the row, by document it is the caller's text and the trade name and
 * e-mail are read too.
 */
#include "Classe.ClienteRecord.h"

#include "App.SQL.h"
#include "CrvUtil.h"

namespace {

// Fills the fields both look-ups share from the current row.
void Preencher(TClienteRecord& c, const TCrvQuery& q)
{
    auto txt = [&](const char* n) { return q.FieldByName(QString::fromLatin1(n)).AsString().trimmed(); };
    c.IDCliente = q.FieldByName(QStringLiteral("CODIGO")).AsInteger();
    c.Nome = txt("NOME");
    c.Endereco = txt("END_ENDERECO");
    c.Numero = txt("END_NUMERO");
    c.Complemento = txt("END_COMPLEMENTO");
    c.Referencia = txt("END_REFERENCIA");
    c.Bairro = txt("END_BAIRRO");
    c.IDCidade = q.FieldByName(QStringLiteral("END_IDCIDADE")).AsInteger();
    c.Cidade = txt("END_CIDADE");
    c.Fone = SomenteDigitos(txt("DDD_FONE") + txt("FONE"));
    c.IDUF = q.FieldByName(QStringLiteral("END_IDUF")).AsInteger();
    c.UF = txt("END_UF");
    // A CEP with no usable digits becomes 0. As an integer it drops leading zeros: "01310-100" is
    // kept as 1310100.
    bool ok = false;
    const int cep = SomenteDigitos(txt("END_CEP")).toInt(&ok);
    c.CEP = ok ? cep : 0;
}

} // namespace

void TClienteRecord::Limpar()
{
    NomeFantasia.clear();
    Email.clear();
    Documento.clear();
    Nome.clear();
    Endereco.clear();
    Numero.clear();
    Complemento.clear();
    Referencia.clear();
    Bairro.clear();
    Cidade.clear();
    Fone.clear();
    UF.clear();
    IDCliente = 0;
    IDCidade = 0;
    CEP = 0;
    IDPais = 1058;
    Pais = QStringLiteral("BRASIL");
}

void TClienteRecord::GetByID(int aCliente)
{
    Limpar();
    // Code 0 is looked up like any other.
    if (aCliente < 0)
        return;
    TQueryPtr q = AbrirClientePorCodigo(aCliente);
    if (q->IsEmpty())
        return;
    // NomeFantasia and Email stay empty on this path, even for a customer found.
    Preencher(*this, *q);
    Documento = q->FieldByName(QStringLiteral("CPF_CNPJ")).AsString().trimmed();
}

void TClienteRecord::GetCliente(const QString& aDocumento)
{
    Limpar();
    if (aDocumento.isEmpty())
        return;
    Documento = aDocumento;
    TQueryPtr q = AbrirClientePorDocumento(aDocumento);
    if (q->IsEmpty())
        return;
    q->First();
    Preencher(*this, *q);
    NomeFantasia = q->FieldByName(QStringLiteral("NOME_FANTASIA")).AsString().trimmed();
    Email = q->FieldByName(QStringLiteral("EMAIL")).AsString().trimmed();
}

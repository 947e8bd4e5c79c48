#pragma once

// The records of the Sintegra magnetic file, each 126 characters: pure functions from the
// record's values to its text. A value that does not fit its field (a zero-filled value longer
// than its width, negative money) raises ESintegra naming the record and the field, so no
// record of another length and no value without its sign is ever written.

#include <QDate>
#include <QString>

#include "CrvException.h"
#include "Currency.h"

class TNFe;

class ESintegra : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

namespace GeraSintegra {

QString Registro10(const QString& CNPJ, const QString& IE, const QString& Nome, const QString& UF, const QString& Municipio,
                   const QString& Fax, const QString& Convenio, const QString& Natureza, const QString& Finalidade,
                   const QDate& DataInicial, const QDate& DataFinal);
QString Registro11(const QString& Logradouro, const QString& Numero, const QString& Complemento, const QString& Bairro,
                   const QString& CEP, const QString& Contato, const QString& Telefone);
QString Registro50(const QString& CNPJ, const QString& IE, const QDate& Data, const QString& UF, const QString& Modelo,
                   const QString& Serie, const QString& Numero, const QString& CFOP, const QString& Emitente, Currency ValorTotal,
                   Currency BaseICMS, Currency ValorICMS, Currency Isenta, Currency Outras, Currency Aliquota,
                   const QString& Situacao);
// Substitution of a note and CFOP: its base, the ICMS retained and the charges.
QString Registro53(const QString& CNPJ, const QString& IE, const QDate& Data, const QString& UF, const QString& Modelo,
                   const QString& Serie, const QString& Numero, const QString& CFOP, const QString& Emitente, Currency BaseST,
                   Currency ICMSRetido, Currency Despesas, const QString& Situacao);
QString Registro54(const QString& CNPJ, const QString& Modelo, const QString& Serie, const QString& Numero, const QString& CFOP,
                   const QString& CST, const QString& NumeroItem, const QString& CodigoProduto, Currency Quantidade,
                   Currency ValorProduto, Currency Desconto, Currency BaseICMS, Currency BaseST, Currency ValorIPI,
                   Currency Aliquota);
QString Registro61(const QString& Modelo, const QString& Serie, const QString& Subserie, const QDate& Data,
                   const QString& NumeroInicial, const QString& NumeroFinal, Currency ValorTotal, Currency BaseICMS,
                   Currency ValorICMS, Currency Isenta, Currency Outras, Currency Aliquota);
QString Registro61R(const QString& MesAno, const QString& CodigoProduto, Currency Quantidade, Currency ValorBruto,
                    Currency BaseICMS, Currency Aliquota);
QString Registro74(int CodigoProduto, const QString& CodigoPosse, const QString& CNPJPossuidor, const QDate& DataInventario,
                   Currency Quantidade, Currency Valor, const QString& IEPossuidor, const QString& UF);
QString Registro75(const QString& CodigoProduto, const QString& NCM, const QString& Descricao, const QDate& DataInicial,
                   const QDate& DataFinal, const QString& Unidade, Currency AliquotaIPI, Currency AliquotaICMS,
                   Currency ReducaoBase, Currency BaseST);
// One record, or two joined by "##".
QString Registro90(const QString& CNPJ, const QString& IE, int Total50, int Total51, int Total53, int Total54, int Total61,
                   int Total61R, int Total74, int Total75);

// Field rules shared by the records.
QString Digitos(const QString& t);
QString ZerosEsquerda(const QString& t, int n, const QString& campo);
QString Brancos(const QString& t, int n);
QString Dinheiro(Currency v, int n, const QString& campo);
QString Quantidade(Currency v, int n, const QString& campo);


// What record 54 takes of a document's item: its tax situation as the document states it (origin
// and CST, or the CSOSN under the simple regime) and the substitution base of this operation. An
// item whose tax was withheld before (CST 60, CSOSN 500) states a retained base, which is the
// earlier operation's: this one has none.
struct TTributacaoItem
{
    QString CST;
    Currency BaseST;
};
TTributacaoItem TributacaoDoItem(const TNFe& nfe, int indice);

} // namespace GeraSintegra

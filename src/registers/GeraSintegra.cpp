/*
 * Builds the records of the SINTEGRA file as fixed-width text, one function per record type,
 * returned without a line end. The fields are made by a few helpers: text is cut or padded with
 * blanks, while a number too wide for its field raises `ESintegra`, because losing digits would
 * change its value. The widths in each function add up to 126 positions, so changing one shifts
 * the fields after it. `Registro90` closes the file from the counts its caller gathered, and
 * `TributacaoDoItem` takes the tax code and substitution base from an invoice item.
 */
#include "GeraSintegra.h"

#include "pcnConversao.h"
#include "pcnNFe.h"

namespace GeraSintegra {

// Removes the listed punctuation and blanks rather than keeping digits only: "12.345-6" becomes
// "123456", and "ISENTO" passes unchanged.
QString Digitos(const QString& t)
{
    QString r;
    for (QChar c : t)
        if (!QStringLiteral(" (),-./").contains(c))
            r += c;
    return r;
}

// "123" in 5 positions gives "00123", and an empty text gives all zeros. `campo` only names the
// field in the error.
QString ZerosEsquerda(const QString& t, int n, const QString& campo)
{
    if (t.size() > n)
        throw ESintegra(QStringLiteral("%1: \"%2\" não cabe em %3 posições").arg(campo, t).arg(n));
    return QString(n - t.size(), QLatin1Char('0')) + t;
}

// Cuts before padding, so the result has exactly `n` characters for short, long and empty text.
QString Brancos(const QString& t, int n) { return t.left(n).leftJustified(n, QLatin1Char(' ')); }

namespace {

QString Data(const QDate& d, const QString& campo)
{
    // An invalid date would format as an empty string and shift the rest of the record, so it
    // raises instead.
    if (!d.isValid())
        throw ESintegra(QStringLiteral("%1: data inválida").arg(campo));
    return d.toString(QStringLiteral("yyyyMMdd"));
}

QString Numero(Currency v, int casas, int n, const QString& campo)
{
    // `Digitos` drops the minus sign, so a negative amount would otherwise be written as a
    // positive one.
    if (v < Currency())
        throw ESintegra(QStringLiteral("%1: valor negativo (%2)").arg(campo, v.ToBR(casas)));
    // Rounded as "#,##0.00" does (halves away from zero), then the digits alone.
    return ZerosEsquerda(Digitos(v.ToXml(casas, Currency::Arredondamento::MeioLongeDoZero)), n, campo);
}

// "registro 54, quantidade"
QString C(const char* registro, const char* campo) { return QStringLiteral("registro %1, %2").arg(QLatin1String(registro), QString::fromUtf8(campo)); }

} // namespace

QString Dinheiro(Currency v, int n, const QString& campo) { return Numero(v, 2, n, campo); }
// Quantities carry three implied decimals: 1.5 in 11 positions is "00000001500".
QString Quantidade(Currency v, int n, const QString& campo) { return Numero(v, 3, n, campo); }

QString Registro10(const QString& CNPJ, const QString& IE, const QString& Nome, const QString& UF, const QString& Municipio,
                   const QString& Fax, const QString& Convenio, const QString& Natureza, const QString& Finalidade,
                   const QDate& DataInicial, const QDate& DataFinal)
{
    const QString fax = Digitos(Fax);
    // A fax of more than 10 digits bypasses `ZerosEsquerda`, which would raise, and is cut to its
    // first 10; a shorter one gets zeros on the left.
    return QStringLiteral("10") + ZerosEsquerda(Digitos(CNPJ), 14, C("10", "CNPJ")) + Brancos(Digitos(IE).trimmed(), 14)
           + Brancos(Nome, 35) + Brancos(Municipio, 30) + Brancos(UF, 2)
           + Brancos(fax.size() > 10 ? fax : ZerosEsquerda(fax, 10, C("10", "fax")), 10) + Data(DataInicial, C("10", "data inicial"))
           + Data(DataFinal, C("10", "data final")) + Brancos(Convenio, 1) + Brancos(Natureza, 1) + Brancos(Finalidade, 1);
}

QString Registro11(const QString& Logradouro, const QString& Numero, const QString& Complemento, const QString& Bairro,
                   const QString& CEP, const QString& Contato, const QString& Telefone)
{
    return QStringLiteral("11") + Brancos(Logradouro, 34) + ZerosEsquerda(Digitos(Numero), 5, C("11", "número"))
           + Brancos(Complemento, 22) + Brancos(Bairro, 15) + ZerosEsquerda(Digitos(CEP), 8, C("11", "CEP")) + Brancos(Contato, 28)
           + ZerosEsquerda(Digitos(Telefone), 12, C("11", "telefone"));
}

QString Registro50(const QString& CNPJ, const QString& IE, const QDate& Data_, const QString& UF, const QString& Modelo,
                   const QString& Serie, const QString& Numero_, const QString& CFOP, const QString& Emitente, Currency ValorTotal,
                   Currency BaseICMS, Currency ValorICMS, Currency Isenta, Currency Outras, Currency Aliquota,
                   const QString& Situacao)
{
    // The document number keeps its last six characters, "1234567" giving "234567", so its length
    // never raises. `Modelo` goes in without punctuation being removed and must fit in 2
    // positions. The rate has 4 positions with two decimals: 18% is "1800".
    return QStringLiteral("50") + ZerosEsquerda(Digitos(CNPJ), 14, C("50", "CNPJ/CPF")) + Brancos(Digitos(IE), 14)
           + Data(Data_, C("50", "data")) + Brancos(UF, 2) + ZerosEsquerda(Modelo, 2, C("50", "modelo")) + Brancos(Serie, 3)
           + ZerosEsquerda(Numero_.right(6), 6, C("50", "número")) + Brancos(Digitos(CFOP), 4) + Brancos(Emitente, 1)
           + Dinheiro(ValorTotal, 13, C("50", "valor total")) + Dinheiro(BaseICMS, 13, C("50", "base do ICMS"))
           + Dinheiro(ValorICMS, 13, C("50", "valor do ICMS")) + Dinheiro(Isenta, 13, C("50", "isenta"))
           + Dinheiro(Outras, 13, C("50", "outras")) + Dinheiro(Aliquota, 4, C("50", "alíquota")) + Brancos(Situacao, 1);
}

QString Registro54(const QString& CNPJ, const QString& Modelo, const QString& Serie, const QString& Numero_, const QString& CFOP,
                   const QString& CST, const QString& NumeroItem, const QString& CodigoProduto, Currency Quantidade_,
                   Currency ValorProduto, Currency Desconto, Currency BaseICMS, Currency BaseST, Currency ValorIPI,
                   Currency Aliquota)
{
    bool ok = false;
    // The item number arrives as text and is converted first, so "7" and "007" both come out as
    // "007"; text that is not an integer raises.
    const int item = NumeroItem.trimmed().toInt(&ok);
    if (!ok)
        throw ESintegra(QStringLiteral("%1: \"%2\" não é um número inteiro").arg(C("54", "número do item"), NumeroItem));
    return QStringLiteral("54") + ZerosEsquerda(Digitos(CNPJ), 14, C("54", "CNPJ/CPF")) + ZerosEsquerda(Modelo, 2, C("54", "modelo"))
           + Brancos(Serie, 3) + ZerosEsquerda(Numero_.right(6), 6, C("54", "número")) + Brancos(Digitos(CFOP), 4) + Brancos(CST, 3)
           + QString::number(item).rightJustified(3, QLatin1Char('0')).left(3)
           + (item > 990 ? QString(14, QLatin1Char(' ')) : Brancos(CodigoProduto, 14))
           + Quantidade(Quantidade_, 11, C("54", "quantidade")) + Dinheiro(ValorProduto, 12, C("54", "valor do produto"))
           + Dinheiro(Desconto, 12, C("54", "desconto")) + Dinheiro(BaseICMS, 12, C("54", "base do ICMS"))
           + Dinheiro(BaseST, 12, C("54", "base da substituição")) + Dinheiro(ValorIPI, 12, C("54", "valor do IPI"))
           + Dinheiro(Aliquota, 4, C("54", "alíquota"));
}

QString Registro61(const QString& Modelo, const QString& Serie, const QString& Subserie, const QDate& Data_,
                   const QString& NumeroInicial, const QString& NumeroFinal, Currency ValorTotal, Currency BaseICMS,
                   Currency ValorICMS, Currency Isenta, Currency Outras, Currency Aliquota)
{
    // Takes the last six characters or fills with zeros, so neither a long nor a short number
    // raises.
    auto numero = [](const QString& n) { return (n.size() >= 6 ? n : QString(6 - n.size(), QLatin1Char('0')) + n).right(6); };
    // The 28 blanks fill the width that the CNPJ and IE, 14 each, take in record 50. The ICMS
    // value has 12 positions here, against 13 for its neighbours.
    return QStringLiteral("61") + QString(28, QLatin1Char(' ')) + Data(Data_, C("61", "data"))
           + ZerosEsquerda(Modelo, 2, C("61", "modelo")) + Brancos(Serie, 3) + Brancos(Subserie, 2) + numero(NumeroInicial)
           + numero(NumeroFinal) + Dinheiro(ValorTotal, 13, C("61", "valor total")) + Dinheiro(BaseICMS, 13, C("61", "base do ICMS"))
           + Dinheiro(ValorICMS, 12, C("61", "valor do ICMS")) + Dinheiro(Isenta, 13, C("61", "isenta"))
           + Dinheiro(Outras, 13, C("61", "outras")) + Dinheiro(Aliquota, 4, C("61", "alíquota")) + QLatin1Char(' ');
}

QString Registro61R(const QString& MesAno, const QString& CodigoProduto, Currency Quantidade_, Currency ValorBruto,
                    Currency BaseICMS, Currency Aliquota)
{
    // A month lost its leading zero when the text is short: "32024" becomes "032024". Longer text
    // keeps its first six characters.
    const QString mes = MesAno.size() >= 6 ? MesAno.left(6) : QString(6 - MesAno.size(), QLatin1Char('0')) + MesAno;
    return QStringLiteral("61R") + mes + Brancos(CodigoProduto, 14) + Quantidade(Quantidade_, 13, C("61R", "quantidade"))
           + Dinheiro(ValorBruto, 16, C("61R", "valor bruto")) + Dinheiro(BaseICMS, 16, C("61R", "base do ICMS"))
           + Dinheiro(Aliquota, 4, C("61R", "alíquota")) + QString(54, QLatin1Char(' '));
}

QString Registro53(const QString& CNPJ, const QString& IE, const QDate& Data_, const QString& UF, const QString& Modelo,
                   const QString& Serie, const QString& Numero_, const QString& CFOP, const QString& Emitente, Currency BaseST,
                   Currency ICMSRetido, Currency Despesas, const QString& Situacao)
{
    // Same layout as record 50 up to the issuer, then three amounts, the situation and 30 blanks
    // to complete the width.
    return QStringLiteral("53") + ZerosEsquerda(Digitos(CNPJ), 14, C("53", "CNPJ/CPF")) + Brancos(Digitos(IE), 14)
           + Data(Data_, C("53", "data")) + Brancos(UF, 2) + ZerosEsquerda(Modelo, 2, C("53", "modelo")) + Brancos(Serie, 3)
           + ZerosEsquerda(Numero_.right(6), 6, C("53", "número")) + Brancos(Digitos(CFOP), 4) + Brancos(Emitente, 1)
           + Dinheiro(BaseST, 13, C("53", "base da substituição")) + Dinheiro(ICMSRetido, 13, C("53", "ICMS retido"))
           + Dinheiro(Despesas, 13, C("53", "despesas acessórias")) + Brancos(Situacao, 1) + QStringLiteral(" ")
           + QString(29, QLatin1Char(' '));
}

QString Registro74(int CodigoProduto, const QString& CodigoPosse, const QString& CNPJPossuidor, const QDate& DataInventario,
                   Currency Quantidade_, Currency Valor, const QString& IEPossuidor, const QString& UF)
{
    // The product code is written as text, aligned left without zeros. The holder's CNPJ does not
    // pass through `Digitos`, so one with punctuation has 18 characters and raises: it must come
    // as plain digits.
    return QStringLiteral("74") + Data(DataInventario, C("74", "data do inventário")) + Brancos(QString::number(CodigoProduto), 14)
           + Quantidade(Quantidade_, 13, C("74", "quantidade")) + Dinheiro(Valor, 13, C("74", "valor"))
           + Brancos(CodigoPosse, 1) + ZerosEsquerda(CNPJPossuidor, 14, C("74", "CNPJ do possuidor")) + Brancos(Digitos(IEPossuidor), 14)
           + Brancos(UF, 2) + QString(45, QLatin1Char(' '));
}

QString Registro75(const QString& CodigoProduto, const QString& NCM, const QString& Descricao, const QDate& DataInicial,
                   const QDate& DataFinal, const QString& Unidade, Currency AliquotaIPI, Currency AliquotaICMS,
                   Currency ReducaoBase, Currency BaseST)
{
    // IPI rate and base reduction have 5 positions, up to 999.99, while the ICMS rate has 4, up to
    // 99.99.
    return QStringLiteral("75") + Data(DataInicial, C("75", "data inicial")) + Data(DataFinal, C("75", "data final"))
           + Brancos(CodigoProduto, 14) + Brancos(NCM, 8) + Brancos(Descricao.trimmed(), 53) + Brancos(Unidade, 6)
           + Dinheiro(AliquotaIPI, 5, C("75", "alíquota do IPI")) + Dinheiro(AliquotaICMS, 4, C("75", "alíquota do ICMS"))
           + Dinheiro(ReducaoBase, 5, C("75", "redução da base")) + Dinheiro(BaseST, 13, C("75", "base da substituição"));
}

// Gives one record when there are no totals, otherwise two: the first lists the count per type,
// the second the grand total. Both begin with the same 30 characters and end, at position 126,
// with the number of records 90.
QString Registro90(const QString& CNPJ, const QString& IE, int Total50, int Total51, int Total53, int Total54, int Total61,
                   int Total61R, int Total74, int Total75)
{
    const QString inicio =
        QStringLiteral("90") + ZerosEsquerda(Digitos(CNPJ), 14, C("90", "CNPJ")) + Brancos(Digitos(IE), 14);
    QString primeiro = inicio;
    int soma = 0;
    // Records 61 and 61R are counted together under type 61.
    const QList<QPair<QString, int>> totais = {{QStringLiteral("50"), Total50}, {QStringLiteral("51"), Total51},
                                               {QStringLiteral("53"), Total53}, {QStringLiteral("54"), Total54},
                                               {QStringLiteral("61"), Total61 + Total61R}, {QStringLiteral("74"), Total74},
                                               {QStringLiteral("75"), Total75}};
    // Types without records are left out, and their absence decides below whether the first record
    // exists at all.
    for (const auto& [tipo, n] : totais)
        if (n > 0) {
            primeiro += tipo + ZerosEsquerda(QString::number(n), 8, C("90", "totalizador"));
            soma += n;
        }
    int registros90 = 1;
    const bool comTotais = primeiro.size() > inicio.size();
    if (comTotais) {
        // Each total takes 10 positions after the 30 of the start, so the seven types listed reach
        // 100 at most; the test matters if the list grows.
        if (primeiro.size() > 125)
            throw ESintegra(QStringLiteral("registro 90: totalizadores demais para um registro"));
        primeiro = primeiro.leftJustified(125, QLatin1Char(' ')) + QLatin1Char('2');
        registros90 = 2;
    }
    // With 3 records of type 50 and 5 of type 54, `soma` is 8 and `registros90` is 2, so the total
    // is 8 + 2 + 2 = 12, written "00000012".
    const QString total = inicio + QStringLiteral("99")
                          + ZerosEsquerda(QString::number(soma + 2 + registros90), 8, C("90", "total geral"));
    const QString segundo = total.leftJustified(125, QLatin1Char(' ')) + QString::number(registros90);
    // The "##" stands between the two records in the returned text, which is then longer than a
    // single 126-position line.
    return comTotais ? primeiro + QStringLiteral("##") + segundo : segundo;
}


TTributacaoItem TributacaoDoItem(const TNFe& nfe, int indice)
{
    const TICMS& icms = nfe.Det.Items(indice).Imposto.ICMS;
    TTributacaoItem t;
    // Issuers under Simples Nacional or MEI are described by the CSOSN code; the others by the
    // goods' origin followed by the CST. With an empty CST the code keeps its initial value, while
    // the substitution base is filled in all cases.
    if (nfe.Emit.CRT == crtSimplesNacional || nfe.Emit.CRT == crtMEI)
        t.CST = CSOSNIcmsToStr(icms.CSOSN);
    else if (icms.CST != cstVazio)
        t.CST = OrigemMercadoriaToStr(icms.orig) + CSTIcmsToStr(icms.CST);
    t.BaseST = icms.vBCST;
    return t;
}

} // namespace GeraSintegra

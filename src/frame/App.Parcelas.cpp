/*
 * Reads a payment form from the database and splits an amount into dated instalments by it. The
 * number of entries in Dias is the number of instalments, which ties the reader to the splitter.
 * DividirParcelas shows nothing itself: a refusal comes back in Erro, and the two message
 * functions supply the wording.
 */
#include "App.Parcelas.h"

#include "App.Funcoes.h"
#include "App.SQL.h"

#include <algorithm>

namespace {

// The 128-bit product cannot overflow before the division, and the scale of the rate cancels out.
// A base of 200 gives 220 at rate 10 and 180 at rate -10.
Currency PorCento(Currency base, Currency taxa)
{
    // base × (1 ± taxa/100) at four decimals, rounded to nearest
    return Currency::DeFracao(static_cast<__int128>(base.Raw()) * (Currency(100) + taxa).Raw(),
                              static_cast<__int128>(Currency(100).Raw()),
                              Currency::Arredondamento::MeioLongeDoZero);
}

QString Formatar(Currency v)
{
    return v.ToBR(2);
}

} // namespace

TDivisaoParcelas DividirParcelas(Currency valor, const TFormaPagtoParcelas& forma, const QDate& emissao)
{
    TDivisaoParcelas r;
    const int qt = int(forma.Dias.size());
    if (qt < 1) {
        r.Erro = TErroParcelas::SemPrazos;
        return r;
    }
    // A negative amount is treated as zero.
    Currency total = valor < Currency() ? Currency() : valor;
    total = PorCento(total, forma.Acrescimo);
    // The discount applies to the amount already surcharged: 100 with 10% and 10% goes to 110 and
    // then 99, not back to 100.
    total = PorCento(total, -forma.Desconto);
    const Currency parcela = RoundABNT(total / qt, 2);
    r.Total = total;
    r.ValorParcela = parcela;
    // Total and ValorParcela are already filled, so the refusal message can quote them, while
    // Parcelas stays empty. A minimum of zero switches the test off.
    if (forma.ParcelaMinima > Currency() && parcela < forma.ParcelaMinima) {
        r.Erro = TErroParcelas::AbaixoMinima;
        return r;
    }
    QList<int> dias = forma.Dias;
    // Sorting pairs the shortest term with instalment 1, whatever order the caller's list had.
    std::sort(dias.begin(), dias.end());
    // the shared split and due-date rules
    const QList<Currency> valores = DividirEmParcelas(total, qt, forma.RestoNaPrimeira);
    for (int i = 0; i < qt; ++i)
        r.Parcelas.append({i + 1, VencimentoParcela(emissao, dias[i], forma.VencimentoDia), valores[i]});
    return r;
}

TFormaPagtoParcelas LerFormaPagtoParcelas(int codigo, const QStringList& tipos)
{
    TFormaPagtoParcelas f;
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT A.CODIGO, A.NOME, A.TIPO_PAGAMENTO, A.ACRESCIMO, A.DESCONTO, A.PARCELAMINIMA, "
                             "A.VENCIMENTO_DIA, A.ARREDONDAR, B.DIAS FROM CAD_FORMAPAGTO A, CAD_FORMAPAGTODIAS B WHERE B.CODIGO=A.CODIGO "
                             "AND A.CODIGO=:FORMAPAGTO ORDER BY A.CODIGO, B.DIAS"));
    q->ParamByName(QStringLiteral("FORMAPAGTO")).SetAsInteger(codigo);
    q->Open();
    // The join gives one row per term: the form's own fields are rewritten on each row and only
    // Dias accumulates.
    for (q->First(); !q->Eof(); q->Next()) {
        // A form of another kind leaves Dias empty, which DividirParcelas then reports as
        // SemPrazos.
        if (!tipos.contains(q->FieldByName(QStringLiteral("TIPO_PAGAMENTO")).AsString().trimmed()))
            continue;
        f.Codigo = codigo;
        f.Nome = q->FieldByName(QStringLiteral("NOME")).AsString();
        f.TipoPagamento = q->FieldByName(QStringLiteral("TIPO_PAGAMENTO")).AsString().trimmed();
        f.Acrescimo = q->FieldByName(QStringLiteral("ACRESCIMO")).AsCurrency();
        f.Desconto = q->FieldByName(QStringLiteral("DESCONTO")).AsCurrency();
        f.ParcelaMinima = q->FieldByName(QStringLiteral("PARCELAMINIMA")).AsCurrency();
        f.VencimentoDia = q->FieldByName(QStringLiteral("VENCIMENTO_DIA")).AsInteger();
        f.RestoNaPrimeira = RestoNaPrimeiraParcela(q->FieldByName(QStringLiteral("ARREDONDAR")).AsString());
        f.Dias.append(q->FieldByName(QStringLiteral("DIAS")).AsInteger());
    }
    return f;
}

QString MensagemSemPrazos()
{
    return QStringLiteral(" Quantidades de parcelas abaixo de 1. Não é possivel prosseguir.\r\n\r\nVerifique o cadastro da "
                          "forma de pagamento, no campo \"PRAZOS\" ");
}

QString MensagemParcelaMinima(Currency minima, Currency parcela)
{
    return QStringLiteral("Não atingiu parcela minima exigida pelo sistema. \r\n\r\nParcela minima exigida...: R$ ") +
           Formatar(minima) + QStringLiteral("\r\nParcela do cliente.......: R$ ") + Formatar(parcela);
}

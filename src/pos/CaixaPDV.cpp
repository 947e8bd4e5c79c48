/*
 * Opens, supplies, empties and closes a cash register, and renders its slips and summaries as
 * fixed-width text. A movement is written twice: in the register and, with debit and credit
 * swapped, in the safe or bank account at the other end. Opening, movements and closing each hand
 * their work to RepetirEmConflito as one block on the main connection. Closing stores the
 * movements' totals in the register's row and the closing slip prints them from there, so the slip
 * comes after the closing. The summaries join figures of the sales with those of the register's
 * movements and lay both out through shared column helpers.
 */
#include "CaixaPDV.h"

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "FormatSettings.h"
#include "LinhaDoAto.h"
#include "RepetirEmConflito.h"
#include "VendaQueConta.h"
#include "TextosPDV.h"

namespace {

QDateTime AberturaCaixa(int idCaixa)
{
    return AbrirQuery(P("SELECT DATA_ABRE_CAIXA FROM CAIXA WHERE ID=:ID"), {{P("ID"), idCaixa}})->Fields(0).AsDateTime();
}

// History of the bank or safe row: "R" for money leaving the source, "S" for money arriving.
QString HistoricoOrigem(bool sangria, int idCaixa, const QString& nomeOperador)
{
    // An opening is worded as a reinforcement here, since the caller only tells withdrawals apart.
    // For the source both are the same thing: money that left it for the register. The date is the
    // day the register was opened, not the day of the movement.
    return (sangria ? QStringLiteral("SANGRIA DE CAIXA Nº: ") : QStringLiteral("REFORÇO DE CAIXA Nº: ")) + QString::number(idCaixa) +
           P(" | ") + AberturaCaixa(idCaixa).date().toString(P("dd/MM/yyyy")) + P(" | ") + nomeOperador;
}

// The register's row and the source's mirror of one movement.
void GravarMovimento(int idCaixa, const TMovimentoCaixaPDV& m)
{
    // Zero or less means the company of the session. It is resolved again here because both
    // callers pass the movement on as they received it.
    const int empresa = m.Empresa > 0 ? m.Empresa : Sistema->Empresa();
    // the dialog listed the safe a while ago: another terminal may have closed it since
    if (m.Origem == TOrigemCaixa::Cofre && !TravarCofreAberto(empresa, m.IdOrigem))
        throw ECrvException(QStringLiteral("O cofre %1 está fechado: escolha um cofre aberto ou uma conta corrente.")
                                .arg(m.IdOrigem));
    // Only a withdrawal takes money out of the register; an opening balance and a reinforcement
    // both put money in. This one flag therefore decides the side of both rows written below.
    const bool sangria = m.Operacao == TOperacaoCaixa::Sangria;
    QString tipo, historico;
    switch (m.Operacao) {
    case TOperacaoCaixa::Abertura:
        tipo = P("SALDO INICIAL");
        historico = P("SALDO INICIAL - ") + m.NomeUsuario;
        break;
    case TOperacaoCaixa::Sangria:
        tipo = P("SANGRIA");
        historico = P("SANGRIA DE CAIXA - ") + m.NomeOperador;
        break;
    case TOperacaoCaixa::Reforco:
        tipo = P("REFOCO"); // the stored spelling every summary counts
        historico = QStringLiteral("REFOÇO DE CAIXA - ") + m.NomeOperador;
        break;
    }
    const Currency zero;
    // The debit amount goes before the credit amount. A withdrawal of 50 is written as 50 and 0
    // with 'DEBITO', a reinforcement of 50 as 0 and 50 with 'CREDITO'. The kind is 'DINHEIRO' in
    // every case, so these rows count in the cash figure of TotaisCaixa.
    GravarMovimentoCaixa(0, 0, 0, m.Terminal, m.Operador, sangria ? m.Valor : zero, sangria ? zero : m.Valor,
                         P("DINHEIRO"), P("SIM"), tipo, sangria ? P("DEBITO") : P("CREDITO"), historico, 0, idCaixa, 0,
                         empresa);
    // The source gets the opposite side, so the two rows balance: the withdrawal of 50 that debits
    // the register credits the safe or the account with 50.
    const QString dc = sangria ? P("CREDITO") : P("DEBITO");
    const QString hist = HistoricoOrigem(sangria, idCaixa, m.NomeOperador);
    // Any origin other than the safe is booked in a current account, with IdOrigem as the
    // account's code. The two calls take their arguments in slightly different orders, so a change
    // in one can't simply be copied to the other.
    if (m.Origem == TOrigemCaixa::Cofre)
        GravarMovimentoCofre(P("SIM"), P("0"), dc, sangria ? zero : m.Valor, sangria ? m.Valor : zero, hist, P("DINHEIRO"),
                             m.Terminal, m.IdOrigem, m.Operador, empresa);
    else
        GravarMovimentoContaCorrente(P("SIM"), 0, dc, sangria ? zero : m.Valor, sangria ? m.Valor : zero, hist, QString(),
                                     m.Terminal, m.IdOrigem, m.Operador, empresa);
}

QString Cortar(const QString& t, int n) { return t.left(n); }

int EmpresaDo(int empresa) { return empresa > 0 ? empresa : Sistema->Empresa(); }

} // namespace

// Returns the id of the register it opened. The row, the search for its id and the opening
// movement belong to one block, so the id is looked up afresh whenever the block runs.
int AbrirCaixaPDV(const TMovimentoCaixaPDV& m)
{
    return RepetirEmConflito(*ConexaoPrincipal(), [&] {
        GravarAberturaCaixa(m.Operador, 0, m.Terminal, m.Valor, EmpresaDo(m.Empresa));
        // GravarAberturaCaixa hands back no id here, so the register is found as the highest open
        // one of this operator, company and terminal. The three conditions must match the values
        // just written, which is why the company goes through EmpresaDo in both places.
        const int id = AbrirQuery(P("SELECT MAX(ID) FROM CAIXA WHERE STATUS='ABERTO' AND ID_USUARIO=:U AND EMPRESA=:E "
                               "AND NOME_TERMINAL=:T"),
                             {{P("U"), m.Operador}, {P("E"), EmpresaDo(m.Empresa)}, {P("T"), m.Terminal}})
                           ->Fields(0)
                           .AsInteger();
        // the opening's movement goes to the register it opened, and to no other
        NomearLinhaDoAto(*ConexaoPrincipal(), id);
        // An opening without money leaves no 'SALDO INICIAL' row and doesn't touch the source, so
        // the check for an open safe isn't made either.
        if (m.Valor > Currency())
            GravarMovimento(id, m);
        return id;
    });
}

void MovimentarCaixaPDV(int idCaixa, const TMovimentoCaixaPDV& m)
{
    // The register is known beforehand, so it is named before the block starts; AbrirCaixaPDV can
    // only do so inside, once the id exists.
    NomearLinhaDoAto(*ConexaoPrincipal(), idCaixa);
    RepetirEmConflito(*ConexaoPrincipal(), [&] { GravarMovimento(idCaixa, m); });
}

// Nets credits against debits for each kind of payment: 100 received in cash and 30 withdrawn give
// Dinheiro 70. Credito and Debito are gross sums instead. Credito takes in only cash, cheques and
// cards, while Debito takes the debits of every kind, so their difference isn't the sum of the net
// figures. A register without movements gives zeros, because the aggregates still return one row
// and COALESCE replaces their nulls.
TTotaisCaixa TotaisCaixa(int idCaixa)
{
    TQueryPtr q = AbrirQuery(
        P("SELECT COALESCE(SUM(CASE WHEN ESPECIE='DINHEIRO' THEN COALESCE(VLR_CREDITO,0)-COALESCE(VLR_DEBITO,0) END),0), "
          "COALESCE(SUM(CASE WHEN ESPECIE='CHEQUE' THEN COALESCE(VLR_CREDITO,0)-COALESCE(VLR_DEBITO,0) END),0), "
          "COALESCE(SUM(CASE WHEN ESPECIE IN ('C-DEBITO','C-CREDITO') THEN COALESCE(VLR_CREDITO,0)-COALESCE(VLR_DEBITO,0) END),0), "
          "COALESCE(SUM(CASE WHEN ESPECIE='PRAZO' THEN COALESCE(VLR_CREDITO,0)-COALESCE(VLR_DEBITO,0) END),0), "
          "COALESCE(SUM(CASE WHEN ESPECIE IN ('C-DEBITO','C-CREDITO','DINHEIRO','CHEQUE') THEN VLR_CREDITO END),0), "
          "COALESCE(SUM(VLR_DEBITO),0), "
          "COALESCE(SUM(CASE WHEN ESPECIE='PIX' THEN COALESCE(VLR_CREDITO,0)-COALESCE(VLR_DEBITO,0) END),0) "
          "FROM CAIXA_MOVIMENTO WHERE ID_CAIXA=:ID"),
        {{P("ID"), idCaixa}});
    TTotaisCaixa t;
    // The order follows the columns of the SELECT, with Pix last. A column added or moved there
    // must be moved here too, and the loop's bound kept equal to the array's size.
    Currency* campos[] = {&t.Dinheiro, &t.Cheque, &t.Cartao, &t.Prazo, &t.Credito, &t.Debito, &t.Pix};
    for (int i = 0; i < 7; ++i)
        *campos[i] = q->Fields(i).AsCurrency();
    return t;
}

// Returns the message for the operator, or an empty string when nothing holds the register open.
// It queries through the connection it is given, so FecharCaixaPDV gets its answer within the
// transaction that has just updated the register.
QString VendaAbertaNoCaixa(TCrvConexao& c, int idCaixa)
{
    // an empty sale left on a screen takes nothing into the register; one with lines would
    auto q = std::make_unique<TCrvQuery>(&c);
    // Only the open sale with the lowest code is reported. When several are open, the next attempt
    // to close names the next one.
    q->SetSQL(P("SELECT FIRST 1 V.CODIGO, V.NOME_TERMINAL FROM VENDAS V WHERE V.ID_CAIXA=:ID AND V.STATUS='ABERTO' "
                "AND EXISTS (SELECT 1 FROM VENDAS_ITENS I WHERE I.CODIGO=V.CODIGO) ORDER BY V.CODIGO"));
    q->ParamByName(P("ID")).SetAsInteger(idCaixa);
    q->Open();
    if (q->IsEmpty())
        return {};
    // One arg() call fills both places marked %3. The terminal's name goes in last, so a percent
    // sign in it can't be taken for a place still to be filled.
    return QStringLiteral("O caixa %1 não foi fechado: a venda %2 está aberta no terminal %3.\r"
                          "Conclua (F5) ou cancele (F6) essa venda no PDV do terminal %3 (F3 a restaura) e feche o caixa "
                          "depois.")
        .arg(idCaixa)
        .arg(q->Fields(0).AsInteger())
        .arg(q->Fields(1).AsString().trimmed());
}

// Returns 0 when the operator has no register that fits. The lock lasts until the caller's
// transaction ends, so the sale must be written in that same transaction for the lock to protect
// it.
int TravarCaixaDoOperador(TCrvConexao& c, int idCaixa, int operador, int empresa, const QString& terminal)
{
    // the register named, when it is still open and the operator's; else the operator's open one
    // on this terminal. Locked, so its closing waits for the sale that goes into it.
    auto q = std::make_unique<TCrvQuery>(&c);
    // The named register ranks 0 and the others 1, newest first, and only the first row is used.
    // With register 8 named and register 9 open on this terminal, 8 is taken even if it was opened
    // on another terminal; once 8 is closed, 9 is taken. In both cases the operator and the
    // company must match.
    q->SetSQL(P("SELECT ID FROM CAIXA WHERE STATUS='ABERTO' AND ID_USUARIO=:U AND EMPRESA=:E AND "
                "(ID=:ID OR NOME_TERMINAL=:T) ORDER BY CASE WHEN ID=:ID THEN 0 ELSE 1 END, ID DESC WITH LOCK"));
    q->ParamByName(P("U")).SetAsInteger(operador);
    q->ParamByName(P("E")).SetAsInteger(EmpresaDo(empresa));
    q->ParamByName(P("ID")).SetAsInteger(idCaixa);
    q->ParamByName(P("T")).SetAsString(terminal);
    q->Open();
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}

// Returns false when no register was closed, and throws when an open sale with items prevents it.
// Callers have to tell the two apart: the first changes nothing, the second undoes the update
// already made.
bool FecharCaixaPDV(int idCaixa, int operador, int empresa)
{
    return RepetirEmConflito(*ConexaoPrincipal(), [&] {
        // These net figures are saved in the register's row, and their sum goes into
        // VLR_VENDA_BRUTA. That sum follows the movements and not the sales: a reinforcement of
        // 100 and a withdrawal of 30 alone add 70 to it.
        const TTotaisCaixa t = TotaisCaixa(idCaixa);
        // its owner closes it on any terminal; the row is locked by the update before its sales
        // are looked at, so a sale begun meanwhile into it waits or is seen
        const int linhas = ConexaoPrincipal()->ExecSQL(
            P("UPDATE CAIXA SET DATA_FECHA_CAIXA=:HOJE, STATUS='FECHADO', CONFERIDO_COFRE='NAO', "
              "VLR_CAIXA_DINHEIRO=:DINHEIRO, VLR_CAIXA_CARTAO=:CARTAO, VLR_CAIXA_CHEQUE=:CHEQUE, "
              "VLR_CAIXA_PRAZO=:PRAZO, VLR_CAIXA_PIX=:PIX, VLR_VENDA_BRUTA=:BRUTA WHERE ID=:ID AND STATUS='ABERTO' "
              "AND ID_USUARIO=:USUARIO AND EMPRESA=:EMPRESA"),
            {{P("HOJE"), QDateTime::currentDateTime()},
             {P("DINHEIRO"), ValorParametro(t.Dinheiro)},
             {P("CARTAO"), ValorParametro(t.Cartao)},
             {P("CHEQUE"), ValorParametro(t.Cheque)},
             {P("PRAZO"), ValorParametro(t.Prazo)},
             {P("PIX"), ValorParametro(t.Pix)},
             {P("BRUTA"), ValorParametro(t.Dinheiro + t.Cartao + t.Cheque + t.Prazo + t.Pix)},
             {P("ID"), idCaixa},
             {P("USUARIO"), operador},
             {P("EMPRESA"), EmpresaDo(empresa)}});
        // No row matched: the register is already closed, or belongs to another operator or
        // company. The conditions in the UPDATE do the checking, so of two closings of the same
        // register only one can succeed.
        if (linhas == 0)
            return false;
        const QString aberta = VendaAbertaNoCaixa(*ConexaoPrincipal(), idCaixa);
        if (!aberta.isEmpty())
            throw ECrvException(aberta); // the update goes back with the transaction
        return true;
    });
}

// --- slips -------------------------------------------------------------------------------------

QString HistoricoReceberVenda(int venda, int numero)
{
    // The sale is looked up by `venda`, but the text shows `numero`; the two are separate
    // arguments and shouldn't be swapped.
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT TIPO_NF FROM VENDAS WHERE CODIGO = :V"));
    q->ParamByName(QStringLiteral("V")).SetAsInteger(venda);
    q->Open();
    // Only a sale found with type 'PDV' is named as such. Any other type, and a sale that isn't
    // found, is worded as NFC-e.
    const bool naoFiscal = !q->IsEmpty() && q->Fields(0).AsString().trimmed() == u"PDV";
    return QStringLiteral("ORIGEM: %1 | CÓDIGO DA VENDA: %2").arg(naoFiscal ? QStringLiteral("PDV") : QStringLiteral("NFC-e")).arg(numero);
}

QString ValorSlip(Currency valor)
{
    return valor.ToBR(2, true);
}

// A value wider than its column takes the extra room from the label, so the line keeps its width
// and the amount keeps all its digits. With columns of 54 and 8, the value 12.345,67 has 9
// characters and leaves 53 for the label.
QString LinhaValor(const QString& rotulo, int nRotulo, const QString& valor, int nValor)
{
    const int largura = std::max<int>(nValor, valor.size());
    return AlinharEsquerda(rotulo, nRotulo + nValor - largura) + AlinharDireita(valor, largura);
}

// Pads on the left but doesn't cut: a text longer than `n` comes back whole, and LinhasItemRecibo
// then measures the resulting line.
QString DireitaInteira(const QString& texto, int n) { return texto.rightJustified(n, QLatin1Char(' ')); }

// Returns one line, or two when the figures are too wide. The text part takes 39 characters with a
// description of 16, and the figures take 25, which fills the 64 exactly.
QStringList LinhasItemRecibo(int item, const QString& codigo, const QString& descricao, const QString& und,
                             const QString& quantidade, const QString& unitario, const QString& total)
{
    constexpr int kLargura = 64, kDescricao = 16, kDescricaoMinima = 6;
    // a figure that fills its column keeps a blank before it, so two never run together
    auto coluna = [](const QString& t, int n) { return t.size() < n ? t.rightJustified(n, QLatin1Char(' ')) : P(" ") + t; };
    const QString figuras = DireitaInteira(quantidade, 5) + P(" ") + DireitaInteira(unitario, 9) + coluna(total, 10);
    // Padded to four digits at least, so item 7 prints as 0007. Item 10000 takes five, and the
    // extra one is counted in the excess below.
    const QString numero = QStringLiteral("%1").arg(item, 4, 10, QLatin1Char('0'));
    auto texto = [&](int larguraDescricao) {
        return numero + P(" ") + AlinharEsquerda(codigo, 13) + P(" ") + AlinharEsquerda(descricao, larguraDescricao) + P(" ") +
               AlinharEsquerda(und, 2) + P(" ");
    };
    // the usual line is 65 wide with its trailing blank, trimmed to 64
    const int excesso = int((texto(kDescricao) + figuras).trimmed().size()) - kLargura;
    if (excesso <= 0)
        return {Centralizar((texto(kDescricao) + figuras + P(" ")).trimmed(), kLargura, QLatin1Char(' '))};
    // The description gives up what the figures need, down to 6 characters. A quantity of 7
    // characters is 2 over its column, so the description shrinks from 16 to 14. An excess of 10
    // still fits on one line; 11 would leave 5 and goes to two lines.
    if (kDescricao - excesso >= kDescricaoMinima)
        return {(texto(kDescricao - excesso) + figuras).trimmed()};
    // The description gets its full width back on the first line, and the figures stand alone on
    // the second, flush with the right edge.
    return {texto(kDescricao).trimmed(), DireitaInteira(figuras.trimmed(), kLargura)};
}

// A text as long as `n` or longer is cut to `n`. When the space left is odd, the extra character
// goes to the right: a title of 15 in 64 leaves 49, which makes 24 before it and 25 after it.
QString Centralizar(const QString& texto, int n, QChar c)
{
    if (texto.size() >= n)
        return texto.left(n);
    return (QString((n - texto.size()) / 2, c) + texto).leftJustified(n, c);
}

QString TituloMovimentoCaixa(TOperacaoCaixa operacao)
{
    switch (operacao) {
    case TOperacaoCaixa::Abertura: return P("ABERTURA DE CAIXA");
    case TOperacaoCaixa::Sangria: return P("RETIRADA DO CAIXA");
    case TOperacaoCaixa::Reforco: return QStringLiteral("REFORÇO DE CAIXA");
    }
    return {};
}

// `pdv` selects the layout for the receipt printer: a signature rule of 40 characters instead of
// 64, and the rule's small indent for withdrawals and reinforcements.
QString TextoMovimentoCaixa(TOperacaoCaixa operacao, const QDateTime& abertura, const QString& idOperador,
                            const QString& nomeOperador, Currency valor, bool pdv)
{
    QString data = FormatarDataHora(FormatSettings().ShortDateFormat, abertura);
    // A value that holds only a date reads as midnight, so that time is left out instead of being
    // printed as if it were the hour of opening.
    if (abertura.time() != QTime(0, 0))
        data += P(" ") + FormatarDataHora(FormatSettings().ShortTimeFormat, abertura);
    QString linhaValor, prefixo;
    switch (operacao) {
    case TOperacaoCaixa::Abertura:
        linhaValor = P("Valor da Abertura de Caixa: R$ ");
        break;
    case TOperacaoCaixa::Sangria:
        linhaValor = P("Valor da Retirada do Caixa: R$ ");
        prefixo = pdv ? P("  ") : QString();
        break;
    case TOperacaoCaixa::Reforco:
        // the receipt printer's code page lacks the cedilla in this line of the old slips
        linhaValor = pdv ? P("Valor do Reforco de Caixa: R$ ") : QStringLiteral("Valor do Reforço de Caixa: R$ ");
        prefixo = pdv ? P(" ") : QString();
        break;
    }
    const QString regua(pdv ? 40 : 64, QLatin1Char('_'));
    const QStringList linhas{P("Movimento do dia: ") + data,
                             P(" "),
                             P("Operador(a): ") + idOperador + P(" - ") + nomeOperador,
                             linhaValor + ValorSlip(valor) + P(" "),
                             P(" "),
                             P(" "),
                             prefixo + regua,
                             P("Assinatura"),
                             P(" ")};
    return linhas.join(P("\r\n"));
}

// Reads the totals FecharCaixaPDV stored and doesn't add up the movements again, so for a register
// still open the slip wouldn't show its current figures.
QString TextoFechamentoCaixa(int idCaixa, int idUsuario, const QString& nomeUsuario)
{
    TQueryPtr q = AbrirQuery(P("SELECT * FROM CAIXA WHERE ID=:ID"), {{P("ID"), idCaixa}});
    auto v = [&](const char* c) { return ValorSlip(q->FieldByName(P(c)).AsCurrency()); };
    const QString traco(64, QLatin1Char('-'));
    QStringList l{P("Movimento do dia: ") + FormatarDataHora(FormatSettings().ShortDateFormat, QDateTime::currentDateTime()),
                  P(" "),
                  P("Operador(a) ID: ") + QString::number(idUsuario),
                  P("Operador(a) NOME: ") + nomeUsuario,
                  P("Valor da Abertura do Caixa: R$ ") + v("VLR_ABRE_CAIXA") + P(" "),
                  traco,
                  AlinharEsquerda(P(" TIPO RECEBIMENTO:"), 20) + AlinharDireita(P("VALORES RECEBIDOS:"), 43),
                  LinhaValor(P(" Dinheiro"), 54, v("VLR_CAIXA_DINHEIRO"), 8),
                  LinhaValor(QStringLiteral(" Cartão"), 54, v("VLR_CAIXA_CARTAO"), 8),
                  LinhaValor(P(" Cheque"), 54, v("VLR_CAIXA_CHEQUE"), 8),
                  LinhaValor(P(" Prazo R$:"), 54, v("VLR_CAIXA_PRAZO"), 8),
                  LinhaValor(P(" PIX"), 54, v("VLR_CAIXA_PIX"), 8),
                  traco,
                  LinhaValor(P(" Total R$:"), 54, v("VLR_VENDA_BRUTA"), 8),
                  traco,
                  P(" "),
                  P(" "),
                  P(" "),
                  QString(40, QLatin1Char('_')),
                  P("Assinatura"),
                  P(" ")};
    return l.join(P("\r\n"));
}

// --- summaries -----------------------------------------------------------------------------------

namespace {

QString Titulo(const QString& t) { return Centralizar(t, 64, QLatin1Char('-')); }

QString Linha50(const QString& rotulo, Currency valor) { return LinhaValor(rotulo + P(" "), 51, ValorSlip(valor), 10); }

QString Cabecalho()
{
    const QDateTime agora = QDateTime::currentDateTime();
    return P("MOVIMENTO DO DIA: ") + FormatarDataHora(FormatSettings().ShortDateFormat, agora) + P(" ") +
           FormatarDataHora(FormatSettings().ShortTimeFormat, agora);
}

struct TVendasResumo
{
    // Credito and Debito are the amounts paid by credit card and by debit card. The fields of the
    // same names in TTotaisCaixa are the register's credits and debits.
    Currency Total, Desconto, Cancelado, Credito, Debito;
    Currency Dinheiro, Prazo, Cheque, Pix; // the other kinds the sales took (cash net of change)
};

// Sales of the company and register; `filtro` adds conditions bound through `p`. The counter's
// documents state what each kind took; an NF-e takes its whole total in its payment form's kind
// (as its conclusion books it in the register), store credit and boletos as instalments. An NF-e
// that moves no money (an adjustment, a return) is not a sale here.
TVendasResumo VendasResumo(const QString& filtro, const QVariantHash& p)
{
    // A subquery run for each sale, which is null when the sale has no payment form or the form
    // doesn't exist.
    const QString tipo = P("(SELECT F.TIPO_PAGAMENTO FROM CAD_FORMAPAGTO F WHERE F.CODIGO = VENDAS.ID_FORMAPAGTO)");
    // Builds the sum for one kind. A null `tipos` stands for instalments, which take whatever the
    // five listed types leave over. COALESCE matters there: a null type would fail NOT IN and the
    // note would fall in no kind. So an NF-e of 200 without a payment form counts 200 in
    // instalments and 0 elsewhere. A type given a column of its own must also be added to this NOT
    // IN list, or its notes would count twice.
    auto soma = [&](const char* coluna, const char* tipos) {
        const QString daNota = tipos ? P("%1 IN (%2)").arg(tipo, QLatin1String(tipos))
                                     : P("COALESCE(%1, '') NOT IN ('FPDINHEIRO','FPCARTAODEBITO','FPCARTAOCREDITO',"
                                         "'FPCHEQUE','FPINSTANTANEO')").arg(tipo);
        return P("COALESCE(SUM(IIF(TIPO_NF='NFE', IIF(%1, TOTAL_NF, 0), COALESCE(%2,0))),0)").arg(daNota, QLatin1String(coluna));
    };
    // The text ends inside the WHERE, so `filtro` has to be empty or begin with " AND ", and `p`
    // must bind EMPRESA and every parameter the filter names.
    const QString base = P("SELECT COALESCE(SUM(TOTAL_NF),0), COALESCE(SUM(VLR_DESCONTO),0), ") +
                         QStringList{soma("VALORCARTAOCREDITO", "'FPCARTAOCREDITO'"), soma("VALORCARTAODEBITO", "'FPCARTAODEBITO'"),
                                     soma("VALORDINHEIRO", "'FPDINHEIRO'"), soma("VALORPRAZO", nullptr),
                                     soma("VALORCHEQUE", "'FPCHEQUE'"), soma("VLR_PIX", "'FPINSTANTANEO'")}
                             .join(P(", ")) +
                         P(" FROM VENDAS WHERE (CUPOM='SIM' OR (TIPO_NF='NFE' AND COALESCE(OPERACAO,'')<>'ENTRADA' AND "
                           "COALESCE(FINALIDADE,'') NOT IN ('2','3'))) AND EMPRESA=:EMPRESA") +
                         filtro;
    TVendasResumo r;
    // The array below follows the order of the SELECT: total, discount, credit card, debit card,
    // cash, instalments, cheque and PIX.
    TQueryPtr q = AbrirQuery(base + P(" AND ") + CondicaoVendaQueConta(), p);
    Currency* campos[] = {&r.Total, &r.Desconto, &r.Credito, &r.Debito, &r.Dinheiro, &r.Prazo, &r.Cheque, &r.Pix};
    for (int i = 0; i < 8; ++i)
        *campos[i] = q->Fields(i).AsCurrency();
    // Runs the same query over the cancelled sales and uses only its first column. Totalizadores
    // adds this to Total, so a sale must not fit both this condition and the one above.
    r.Cancelado = AbrirQuery(base + P(" AND OPERACAO='CANCELADA'"), p)->Fields(0).AsCurrency();
    return r;
}

// The totals, then every kind the sales were paid in: store credit and PIX as much as cash, so
// the kinds add up to the sales' total and nothing sold is missing from the figures.
void Totalizadores(QStringList& l, const TVendasResumo& v)
{
    // The gross figure is worked back from the net one, so the block closes by itself: a net of
    // 900 with 50 cancelled and 30 of discount shows 980, then 30 and 50 taken off, then 900.
    l << Titulo(P(" TOTALIZADORES ")) << Linha50(P("=Venda Bruta"), v.Total + v.Cancelado + v.Desconto)
      << Linha50(P("-Descontos"), v.Desconto) << Linha50(P("-Cancelamentos"), v.Cancelado)
      << Linha50(P("=Venda Liquida"), v.Total) << P(" ");
    l << Titulo(P(" FORMAS DE PAGAMENTO ")) << Linha50(P("Dinheiro"), v.Dinheiro)
      << Linha50(QStringLiteral("Cartão Débito"), v.Debito) << Linha50(QStringLiteral("Cartão Crédito"), v.Credito)
      << Linha50(QStringLiteral("Crediário"), v.Prazo) << Linha50(P("Cheque"), v.Cheque) << Linha50(P("PIX"), v.Pix)
      << AlinharDireita(QString(12, u'-'), 61)
      << Linha50(P("TOTAL DAS VENDAS"), v.Dinheiro + v.Debito + v.Credito + v.Prazo + v.Cheque + v.Pix) << P(" ");
}

// Adds one line for each tax rate found in the items, then the totals. The query joins two tables,
// so the columns in `filtro` must carry the VENDAS prefix. Besides that filter it is limited to
// the sales issued on `data`, a limit VendasResumo doesn't have.
void Icms(QStringList& l, const QString& filtro, QVariantHash p, const QDate& data)
{
    l << Titulo(P(" I C M S "))
      << AlinharEsquerda(P("TOTALIZADOR"), 30) + AlinharEsquerda(P("   Imposto"), 15) + QString(5, u' ') +
             AlinharEsquerda(P("Base Calculo"), 12);
    // `p` is taken by value, so the day is added to a copy and the caller's parameters stay as
    // they were.
    p[P("DTHOJE")] = data;
    TQueryPtr q = AbrirQuery(P("SELECT SUM(VENDAS_ITENS.VLR_TOTAL), SUM(VENDAS_ITENS.VLR_ICMS), VENDAS_ITENS.ICMS "
                          "FROM VENDAS_ITENS INNER JOIN VENDAS ON VENDAS.CODIGO = VENDAS_ITENS.CODIGO "
                          "WHERE CAST(VENDAS.EMISSAO AS DATE)=:DTHOJE AND VENDAS.EMPRESA=:EMPRESA AND ") + CondicaoVendaQueConta(P("VENDAS")) +
                            filtro + P(" GROUP BY VENDAS_ITENS.ICMS ORDER BY VENDAS_ITENS.ICMS"),
                        p);
    Currency imposto, base;
    for (q->First(); !q->Eof(); q->Next()) {
        const Currency b = q->Fields(0).AsCurrency(), i = q->Fields(1).AsCurrency();
        // The printed order differs from the query's: rate, tax, then base. The widths 30, 10, 9
        // and 12 add up to 61, and the dashes and the total below repeat them.
        l << AlinharEsquerda(Cortar(ValorSlip(q->Fields(2).AsCurrency()), 6), 30) + LinhaValor(QString(), 0, ValorSlip(i), 10) +
                 QString(9, u' ') + LinhaValor(QString(), 0, ValorSlip(b), 12);
        imposto += i;
        base += b;
    }
    l << QString(30, u' ') + QString(10, u'-') + QString(9, u' ') + QString(12, u'-');
    l << LinhaValor(P("TOTAL"), 30, ValorSlip(imposto), 10) + QString(9, u' ') + LinhaValor(QString(), 0, ValorSlip(base), 12);
    l << P(" ");
}

QString LinhaRegistrador(const QString& rotulo, int quantidade, Currency valor)
{
    // The widths 25, 11, 15 and 10 add up to the 61 of the other amount lines. The count has four
    // digits at least, so 3 prints as 0003.
    return AlinharEsquerda(rotulo, 25) + AlinharDireita(QStringLiteral("%1").arg(quantidade, 4, 10, QLatin1Char('0')), 11) +
           QString(15, u' ') + LinhaValor(QString(), 0, ValorSlip(valor), 10);
}

// Count and credits minus debits of a register's movements of one type.
std::pair<int, Currency> Movimentos(int idCaixa, const QString& tipo)
{
    // A withdrawal is stored as a debit, so its sum comes out negative: one of 30 gives a count of
    // 1 and -30. The callers rely on that sign when they add the types together.
    TQueryPtr q = AbrirQuery(P("SELECT COUNT(*), COALESCE(SUM(COALESCE(VLR_CREDITO,0)-COALESCE(VLR_DEBITO,0)),0) "
                          "FROM CAIXA_MOVIMENTO WHERE ID_CAIXA=:ID_CAIXA AND TIPO_MOVIMENTO=:TIPO"),
                        {{P("ID_CAIXA"), idCaixa}, {P("TIPO"), tipo}});
    return {q->Fields(0).AsInteger(), q->Fields(1).AsCurrency()};
}

// A customer's credit given back in cash leaves the drawer as a debit: the slip lists it apart,
// or the drawer's cash would be short of what the lines above it add up to.
std::pair<int, Currency> Devolucoes(int idCaixa)
{
    TQueryPtr q = AbrirQuery(P("SELECT COUNT(*), COALESCE(SUM(COALESCE(VLR_CREDITO,0)-COALESCE(VLR_DEBITO,0)),0) "
                          "FROM CAIXA_MOVIMENTO WHERE ID_CAIXA=:ID_CAIXA AND TIPO_MOVIMENTO='DEVOLUCAO-RE' "
                          "AND ESPECIE='DINHEIRO'"),
                        {{P("ID_CAIXA"), idCaixa}});
    return {q->Fields(0).AsInteger(), q->Fields(1).AsCurrency()};
}

void Assinatura(QStringList& l)
{
    l << P(" ") << P(" ") << P(" ") << QString(41, u'_') << P("Assinatura") << P(" ") << P(" ") << P(" ");
}

} // namespace

QStringList ResumoFinanceiroCaixa(int empresa, int idCaixa, const QString& dinheiro, const QString& cartao,
                                  const QString& cheque)
{
    const QString filtro = P(" AND ID_CAIXA=:ID_CAIXA");
    const QVariantHash p{{P("EMPRESA"), empresa}, {P("ID_CAIXA"), idCaixa}};
    QStringList l{P("RESUMO FINANCEIRO"), Cabecalho(), QString()};
    Totalizadores(l, VendasResumo(filtro, p));
    // The filter is written out again with its prefix, as the plain ID_CAIXA of `filtro` is meant
    // for the query on VENDAS alone.
    Icms(l, P(" AND VENDAS.ID_CAIXA=:ID_CAIXA"), p, QDate::currentDate());

    l << Titulo(P(" REGISTRADORES NAO FISCAIS "));
    // The type has to be spelled exactly as GravarMovimento stores it; the correct spelling would
    // find no rows.
    const auto reforco = Movimentos(idCaixa, P("REFOCO"));
    const auto sangria = Movimentos(idCaixa, P("SANGRIA"));
    TQueryPtr r = AbrirQuery(P("SELECT COUNT(CODIGO), COALESCE(SUM(VLR_CREDITO),0) FROM CAIXA_MOVIMENTO WHERE ESPECIE='DINHEIRO' "
                          "AND EFETIVADO='SIM' AND TIPO_MOVIMENTO='DUPLICATA-RE' AND ID_CAIXA=:ID_CAIXA"),
                        {{P("ID_CAIXA"), idCaixa}});
    const int qtdRecebido = r->Fields(0).AsInteger();
    const Currency recebido = r->Fields(1).AsCurrency();
    const auto devolucao = Devolucoes(idCaixa);
    // Amounts are printed with their signs and the total is a plain sum: a reinforcement of 100, a
    // withdrawal of -30, receipts of 50 and a refund of -10 give 110.
    l << LinhaRegistrador(QStringLiteral("Reforço"), reforco.first, reforco.second)
      << LinhaRegistrador(P("Sangria"), sangria.first, sangria.second)
      << LinhaRegistrador(P("Recebimento"), qtdRecebido, recebido)
      << LinhaRegistrador(QStringLiteral("Devolução ao cliente"), devolucao.first, devolucao.second)
      << AlinharDireita(QString(12, u'-'), 61)
      << LinhaValor(P("TOTAL"), 51, ValorSlip(reforco.second + sangria.second + recebido + devolucao.second), 10) << P(" ");

    l << Titulo(P(" REGISTRADORES DE PAGAMENTO "));
    // the drawer holds the cash and the cheques; card amounts are with the card companies
    Currency gaveta;
    // The flag tells whether the amount is physically in the drawer. The three amounts arrive as
    // text in Brazilian format, are printed as received and parsed only for the total: 100,00 in
    // cash, 80,00 on cards and 20,00 in cheques give a drawer of 120,00.
    const std::tuple<QString, QString, bool> caixas[] = {
        {P("Dinheiro"), dinheiro, true}, {QStringLiteral("Cartão"), cartao, false}, {P("Cheque"), cheque, true}};
    for (const auto& [rotulo, texto, naGaveta] : caixas) {
        l << LinhaValor(rotulo + P(" "), 51, texto, 10);
        if (naGaveta)
            gaveta += Currency::ParseBR(texto);
    }
    l << AlinharDireita(QString(12, u'-'), 61) << Linha50(P("TOTAL DA GAVETA"), gaveta);
    Assinatura(l);
    return l;
}

// Zero for the user or the register drops that condition. `data` limits only the ICMS section,
// while the sales totals follow the user and the register.
QStringList ResumoCaixaPDV(int empresa, int idUsuario, int idCaixa, const QDate& data)
{
    // every sale of the register counts, the non-fiscal ones ('PDV') as well as the NFC-e, and
    // the NF-e whose money the register took
    QString filtro = idCaixa > 0 ? P(" AND TIPO_NF IN ('NFCE','PDV','NFE')") : P(" AND TIPO_NF IN ('NFCE','PDV')");
    QVariantHash p{{P("EMPRESA"), empresa}};
    if (idUsuario != 0) { // the master's code is -1: a user like any other
        filtro += P(" AND ID_USUARIO=:ID_USUARIO");
        p[P("ID_USUARIO")] = idUsuario;
    }
    if (idCaixa > 0) {
        filtro += P(" AND ID_CAIXA=:ID_CAIXA");
        p[P("ID_CAIXA")] = idCaixa;
    }
    const TVendasResumo v = VendasResumo(filtro, p);
    QStringList l{P("RESUMO FINANCEIRO"), Cabecalho(), QString()};
    Totalizadores(l, v);
    QString filtroItens = filtro;
    // Prefixes every column for the join in Icms: " AND ID_CAIXA=:ID_CAIXA" becomes " AND
    // VENDAS.ID_CAIXA=:ID_CAIXA". This works because each condition above starts with " AND "
    // followed directly by a column. A BETWEEN with its own AND, or a condition opening with a
    // parenthesis, would turn into invalid SQL.
    filtroItens.replace(P(" AND "), P(" AND VENDAS."));
    Icms(l, filtroItens, p, data);

    l << Titulo(P(" REGISTRADORES NAO FISCAIS "));
    const auto reforco = Movimentos(idCaixa, P("REFOCO"));
    const auto sangria = Movimentos(idCaixa, P("SANGRIA"));
    const auto devolucao = Devolucoes(idCaixa);
    // Withdrawals and refunds are shown with the sign turned, so a movement of -30 prints as 30.
    // The total still adds the stored signs, and the printed lines must be read as amounts to
    // subtract.
    l << LinhaRegistrador(P("REFORCO"), reforco.first, reforco.second)
      << LinhaRegistrador(P("SANGRIA"), sangria.first, -sangria.second)
      << LinhaRegistrador(P("DEVOLUCAO AO CLIENTE"), devolucao.first, -devolucao.second)
      << AlinharDireita(QString(12, u'-'), 61)
      << LinhaValor(P("TOTAL"), 51, ValorSlip(reforco.second + sangria.second + devolucao.second), 10) << P(" ");

    // the drawer's cash is what the register's cash movements hold, as the register screen shows it
    const Currency dinheiro = idCaixa > 0 ? TotaisCaixa(idCaixa).Dinheiro : Currency();
    // The card lines come from the sales and are there for information; the drawer's total repeats
    // the cash alone. Without a register the cash is zero, since there are no movements to read it
    // from.
    l << Titulo(P(" REGISTRADORES DE PAGAMENTO ")) << Linha50(P("Dinheiro"), dinheiro)
      << Linha50(P("TEFPos-Credito"), v.Credito) << Linha50(P("TEFPos-Debito"), v.Debito)
      << AlinharDireita(QString(12, u'-'), 61) << Linha50(P("TOTAL DA GAVETA"), dinheiro) << P(" ");
    Assinatura(l);
    return l;
}

// The sale screen's slips: the sale receipt of a non-fiscal terminal and the cash summary (F7).
#include "uPDV.h"

#include <QDateTime>

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "CaixaPDV.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "DestinoDocumento.h"
#include "FormatSettings.h"
#include "RepetirEmConflito.h"
#include "uBaseDados.h"
#include "uPDVPrint.h"
#include "TextosPDV.h"

namespace {

// Instalment or cheque rows of the sale.
void ListarRecebimentos(QStringList& l, int venda, const char* especie)
{
    // One receivable per line under the caller's heading. For the instalment heading the leading
    // blank, 12 columns and 4 blanks add up to 17, where VENCIMENTO: begins.
    TQueryPtr q = CriarQuery();
    // The due date gives the order a customer pays in, and DOCUMENTO settles rows falling due on
    // the same day.
    q->SetSQL(P("SELECT DOCUMENTO, VENCIMENTO, VALOR FROM FIN_CTARECEBER WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA "
                "AND ESPECIE=:ESPECIE ORDER BY VENCIMENTO, DOCUMENTO"));
    q->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->ParamByName(P("IDVENDA")).SetAsInteger(venda);
    q->ParamByName(P("ESPECIE")).SetAsString(P(especie));
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        l << P(" ") + AlinharEsquerda(q->Fields(0).AsString(), 12) + QString(4, u' ') +
                 AlinharEsquerda(q->Fields(1).AsDateTime().date().toString(P("dd/MM/yyyy")), 10) + QString(6, u' ') +
                 DireitaInteira(ValorSlip(q->Fields(2).AsCurrency()), 10);
}

} // namespace

// Builds the slip as text and prints nothing. Everything about the sale is read back from the
// database, so its items, totals and payment columns must be stored before the call. It may also
// load mCliente as a side effect.
QStringList TFrmPDV::LinhasCupomNaoFiscal(int aNumeroNota)
{
    TQueryPtr v = CriarQuery();
    v->SetSQL(P("SELECT * FROM VENDAS WHERE CODIGO=:CODIGO"));
    v->ParamByName(P("CODIGO")).SetAsInteger(aNumeroNota);
    v->Open();
    auto valor = [&](const char* c) { return v->FieldByName(P(c)).AsCurrency(); };
    auto linha = [](const QString& rotulo, Currency x) { return LinhaValor(rotulo, 54, ValorSlip(x), 8); };

    bool ok = false;
    // A document without digits fails the conversion and one of zeros gives 0. Both count as no
    // document, and the client stored with the sale is loaded instead. Fourteen digits still fit a
    // qint64.
    const qint64 documento = SomenteNumeros(mCliente.Documento).toLongLong(&ok);
    if ((!ok || documento == 0) && v->FieldByName(P("ID_CLIENTE")).AsInteger() > 0)
        mCliente.GetByID(v->FieldByName(P("ID_CLIENTE")).AsInteger());
    QString consumidor;
    // The line depends on a client record, not on the document: with IDCliente at 0 consumidor
    // stays empty and the heading goes without it.
    if (mCliente.IDCliente > 0) {
        consumidor = P("CNPJ/CPF: ") + mCliente.Documento;
        if (!mCliente.Nome.isEmpty())
            consumidor += P(" - Nome: ") + mCliente.Nome;
    }

    const TParametrosEmpresa& e = Parametros->Empresa;
    const QString traco(64, u'-'), igual(64, u'=');
    // The moment of printing, not of the sale, so a second copy carries a later time. Read once,
    // so date and hour cannot fall on two sides of midnight.
    const QDateTime agora = QDateTime::currentDateTime();
    // The number is filled with zeros to six digits, 42 giving 000042; a longer one is kept whole.
    QStringList l{traco,
                  e.Nome,
                  P("CNPJ: ") + e.CNPJ + P(" - IE: ") + e.IE,
                  e.Endereco + P(" - ") + e.Bairro + P(" - ") + e.Cidade + P(" - ") + e.UF,
                  traco,
                  P("COMPROVANTE DE VENDA: ") + QStringLiteral("%1").arg(aNumeroNota, 6, 10, QLatin1Char('0')),
                  P(" Data: ") + FormatarDataHora(FormatSettings().ShortDateFormat, agora) + P(" - Hora: ") +
                      FormatarDataHora(FormatSettings().ShortTimeFormat, agora)};
    if (!consumidor.isEmpty())
        l << Centralizar(consumidor, 64, u' ');
    l << igual << Centralizar(P("ITEM CODIGO        DESCRICAO        UN  QTDE   VL UNIT  VL TOTAL"), 64, u' ') << traco;

    TQueryPtr i = CriarQuery();
    i->SetSQL(P("SELECT * FROM VENDAS_ITENS WHERE CODIGO=:CODIGO ORDER BY ITEM"));
    i->ParamByName(P("CODIGO")).SetAsInteger(aNumeroNota);
    i->Open();
    for (i->First(); !i->Eof(); i->Next()) {
        // Goods sold by weight show three decimals, to the gram; the rest are printed as whole
        // units.
        const bool peso = i->FieldByName(P("BALANCA")).AsString().trimmed() == u"SIM";
        l << LinhasItemRecibo(i->FieldByName(P("ITEM")).AsInteger(), i->FieldByName(P("CODIGOBARRA")).AsString(),
                              i->FieldByName(P("DESCRICAO")).AsString(), i->FieldByName(P("UND")).AsString(),
                              i->FieldByName(P("QUANTIDADE")).AsCurrency().ToBR(peso ? 3 : 0, true),
                              ValorSlip(i->FieldByName(P("VLR_UNIT")).AsCurrency()),
                              ValorSlip(i->FieldByName(P("VLR_TOTAL")).AsCurrency()));
    }
    l << traco;
    l << LinhaValor(P(" QTDE. TOTAL DE ITENS:"), 54, valor("QTDE_PRODUTOS").ToBR(0, true), 8)
      << linha(P(" VALOR TOTAL R$:"), valor("VALOR_PRODUTOS"));
    // Surcharge and discount are printed only when positive. The surcharge's nature is free text,
    // so it is cut at 40 characters.
    if (valor("VALORACRESCIMO") > Currency())
        l << linha(QStringLiteral(" ACRÉSCIMOS (") + v->FieldByName(P("NATUREZAACRESCIMO")).AsString().left(40) + P("): "),
                   valor("VALORACRESCIMO"));
    if (valor("VLR_DESCONTO") > Currency())
        l << linha(P(" DESCONTOS:"), valor("VLR_DESCONTO"));
    l << linha(P(" VALOR A PAGAR R$:"), valor("TOTAL_NF"));

    // The order here is the order on the slip. The same table decides whether the block exists and
    // fills it, so a new payment column needs only a row here.
    const std::pair<QString, const char*> pagamentos[] = {{P(" Dinheiro"), "VALORDINHEIRO"},
                                                          {P(" PIX"), "VLR_PIX"},
                                                          {QStringLiteral(" Cartão Débito"), "VALORCARTAODEBITO"},
                                                          {QStringLiteral(" Cartão Crédito"), "VALORCARTAOCREDITO"},
                                                          {P(" Troco R$:"), "TROCO"}};
    bool algum = false;
    for (const auto& [rotulo, coluna] : pagamentos)
        algum = algum || valor(coluna) > Currency();
    // A sale with nothing in these columns, such as one wholly on store credit, gets no heading
    // over an empty list.
    if (algum) {
        l << traco << AlinharEsquerda(P(" FORMA PAGAMENTO:"), 20) + AlinharDireita(P("VALOR PAGO:"), 43);
        for (const auto& [rotulo, coluna] : pagamentos)
            if (valor(coluna) > Currency())
                l << linha(rotulo, valor(coluna));
    }

    // These two come from the receivables, under the same ESPECIE codes that ListarRecebimentos
    // filters by; a code changed in one place would leave a total without its rows.
    const Currency crediario = SomarRecebimentosVenda(aNumeroNota, P("CREDITOLOJA"));
    const Currency cheques = SomarRecebimentosVenda(aNumeroNota, P("CHEQUE"));
    if (crediario > Currency() || cheques > Currency()) {
        l << traco << AlinharEsquerda(P(" PARCELAMENTO:"), 23) + AlinharDireita(P("VALOR A PAGAR:"), 40);
        if (crediario > Currency())
            l << LinhaValor(BuscarNomeFormaPagto(v->FieldByName(P("ID_FORMAPAGTO")).AsInteger()), 53, ValorSlip(crediario), 8) +
                     P("  ");
        if (cheques > Currency())
            l << LinhaValor(P("Cheque"), 53, ValorSlip(cheques), 8) + P("  ");
        if (crediario > Currency()) {
            l << traco << AlinharEsquerda(P(" PARCELA:        VENCIMENTO:          VALOR:"), 64);
            ListarRecebimentos(l, aNumeroNota, "CREDITOLOJA");
        }
        if (cheques > Currency()) {
            l << P(" ") << AlinharEsquerda(QStringLiteral(" Nº Cheque:        VENCIMENTO:          VALOR:"), 64);
            ListarRecebimentos(l, aNumeroNota, "CHEQUE");
        }
        // The signature space comes only with instalments or cheques, where the customer still
        // owes; the blank lines leave room to sign.
        l << P(" ") << P(" ") << P(" ") << QString(50, u'-') << AlinharEsquerda(P(" ASSINATURA DO CLIENTE:"), 50) << P(" ");
    }
    // The register stored with the sale comes first; the one open on the screen only stands in
    // when the sale has none. With neither, the slip shows 000.
    int caixa = v->FieldByName(P("ID_CAIXA")).AsInteger();
    if (caixa <= 0 && QryMovimento->Active() && !QryMovimento->IsEmpty())
        caixa = QryMovimento->FieldByName(P("ID")).AsInteger();
    l << traco
      << P(" LOJA: ") + QStringLiteral("%1").arg(Sistema->Empresa(), 3, 10, QLatin1Char('0')) + P(" - CAIXA: ") +
             QStringLiteral("%1").arg(caixa, 3, 10, QLatin1Char('0')) + P(" - OPERADOR(A): ") + Usuario->Nome()
      << igual << P(" Caravo ") << QString() << igual << P(" ") << P(" ") << P(" ");
    return l;
}

void TFrmPDV::CupomNaoFiscal(int aNumeroNota)
{
    // Printing comes first here, the reverse of FinalizarVenda: an exception from it skips
    // everything below.
    ImprimirRelatorioPDV(LinhasCupomNaoFiscal(aNumeroNota));
    // printed: the sale is concluded (a printing error has left it open)
    const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, aNumeroNota);
    if (!ato)
        return;
    // No write-back is passed, unlike ConcluirVendaNoCaixa, so the movements which that function
    // writes are not written from here.
    ConcluirDocumento(aNumeroNota, TConclusaoDocumento());
    if (QryVenda->Active())
        ReabrirTabela();
}

QStringList TFrmPDV::GerarResumoCaixa(const QString& tipo, const QDate& data)
{
    Q_UNUSED(tipo); // "RESUMO" is the only kind
    // Has to run before QryMovimento is read on the next line.
    CheckTblMovimento();
    const int caixa = QryMovimento->IsEmpty() ? 0 : QryMovimento->FieldByName(P("ID")).AsInteger();
    // An invalid date stands for today, which is how ImprimirResumoCaixa asks for it. Register 0
    // is passed on when the operator has no movement row.
    return ResumoCaixaPDV(Sistema->Empresa(), Usuario->ID(), caixa, data.isValid() ? data : QDate::currentDate());
}

void TFrmPDV::ImprimirResumoCaixa()
{
    ImprimirComprovante(P(">> RESUMO FINANCEIRO <<"), GerarResumoCaixa(P("RESUMO"), QDate()).join(P("\r\n")));
}

/*
 * Prepares the printed sales order from an order row that the caller supplies. Preparar opens the
 * items of that order and its company, writes the header texts at once, sets up a callback for the
 * item lines, and then walks the items to add up the totals for the summary. At print time only
 * QryPeditoItnes is read again, so it must stay open, while the order row is no longer needed once
 * Preparar returns.
 */
#include "uRelatorioPedidoVenda.h"

#include <QDate>

#include "App.SQL.h"
#include "CrvQuery.h"
#include "RLReport.h"
#include "uRelatorioComum.h"

namespace {

// Turns a null amount into zero, so one empty column does not upset a product or a sum.
Currency V(const TCrvField& f) { return f.IsNull() ? Currency(0) : f.AsCurrency(); }

} // namespace

TFrmRelatorioPedido::TFrmRelatorioPedido()
    : QryPeditoItnes(std::make_unique<TCrvQuery>(ConexaoPrincipal())), RLReport(std::make_unique<TRLReport>())
{
    QryPeditoItnes->ReadOnly = true;
    QryPeditoItnes->SetSQL(QStringLiteral("SELECT * FROM PEDIDOS_ITENS WHERE CODIGO = :CODIGO"));
}

TFrmRelatorioPedido::~TFrmRelatorioPedido() = default;

void TFrmRelatorioPedido::Preparar(const TCrvQuery& p)
{
    // A column absent from the order row gives an empty text instead of stopping the report.
    // CODIGO and EMPRESA below are read through FieldByName instead, since the two queries depend
    // on them.
    auto c = [&p](const char* n) { const TCrvField* f = p.FindField(QLatin1String(n)); return f ? f->AsString().trimmed() : QString(); };
    auto data = [&p](const char* n) {
        const TCrvField* f = p.FindField(QLatin1String(n));
        return f && !f->IsNull() ? f->AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    };
    // The query is closed before its parameter changes and opened again, so that it holds the
    // items of this order.
    QryPeditoItnes->Close();
    QryPeditoItnes->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(p.FieldByName(QStringLiteral("CODIGO")).AsInteger());
    QryPeditoItnes->Open();
    TQueryPtr empresa = CriarQuery();
    empresa->SetSQL(QStringLiteral("SELECT * FROM VIEW_EMPRESA WHERE EMPRESA = :E"));
    // The company comes from the order itself, not from the one the user is logged in to.
    empresa->ParamByName(QStringLiteral("E")).SetAsInteger(p.FieldByName(QStringLiteral("EMPRESA")).AsInteger());
    empresa->Open();
    auto e = [&empresa](const char* n) {
        // The emptiness test comes first: with no company row the header keeps its captions and
        // leaves the values blank.
        const TCrvField* f = empresa->IsEmpty() ? nullptr : empresa->FindField(QLatin1String(n));
        return f ? f->AsString().trimmed() : QString();
    };

    TRLReport& r = *RLReport;
    r.Title = QStringLiteral("PEDIDO DE VENDAS");
    r.PageSetup.A4();
    const int largura = TRLReport::MmParaPx(190);
    auto* cab = new TRLBand(&r, btHeader);
    cab->SetBounds(0, 0, largura, 200);
    RotuloRelatorio(cab, 0, 0, 400, e("EMP_NOME"), true, 11);
    RotuloRelatorio(cab, 0, 18, 300, QStringLiteral("Telefone: ") + e("EMP_FONE"));
    RotuloRelatorio(cab, 300, 18, 300, e("EMP_SITE"));
    RotuloRelatorio(cab, 0, 36, largura, QStringLiteral("PEDIDO DE VENDAS"), true, 12, taCenter);
    RotuloRelatorio(cab, 0, 56, 200, QStringLiteral("Emissão: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    auto* pagina = new TRLSystemInfo(cab);
    pagina->SetBounds(largura - 160, 56, 160, 14);
    pagina->Info = itPageNumber;
    pagina->Text = QStringLiteral("Página: ");
    // The page number and the page count are two fields side by side: the first starts 160 from
    // the right edge, the second 60 from it.
    auto* total = new TRLSystemInfo(cab);
    total->SetBounds(largura - 60, 56, 60, 14);
    total->Info = itLastPageNumber;
    total->Text = QStringLiteral("de ");
    RotuloRelatorio(cab, 0, 76, 180, QStringLiteral("PEDIDO: ") + c("CODIGO"), true);
    RotuloRelatorio(cab, 180, 76, 180, QStringLiteral("NUMERO: ") + c("DOCUMENTO"));
    RotuloRelatorio(cab, 360, 76, 180, QStringLiteral("DATA DO PEDIDO: ") + data("DATA"));
    RotuloRelatorio(cab, 540, 76, 180, QStringLiteral("PREV. ENTREGA: ") + data("DATA_ENTREGA"));
    RotuloRelatorio(cab, 0, 94, 360, QStringLiteral("NME/RAZAO SOCIAL: ") + c("CLIENTE_NOME"));
    RotuloRelatorio(cab, 360, 94, 180, QStringLiteral("CNPJ/CPF: ") + c("CNPJ"));
    RotuloRelatorio(cab, 540, 94, 180, QStringLiteral("I.E./RG ") + c("IE"));
    RotuloRelatorio(cab, 0, 112, 300, QStringLiteral("ENDEREÇO: ") + c("ENDERECO"));
    RotuloRelatorio(cab, 300, 112, 100, QStringLiteral("NUMERO: ") + c("NUMERO"));
    RotuloRelatorio(cab, 400, 112, 180, QStringLiteral("BAIRRO: ") + c("BAIRRO"));
    RotuloRelatorio(cab, 580, 112, 140, QStringLiteral("CEP: ") + c("CEP"));
    RotuloRelatorio(cab, 0, 130, 240, QStringLiteral("MUNICIPIO: ") + c("NOMECIDADE"));
    RotuloRelatorio(cab, 240, 130, 160, QStringLiteral("CELULAR: ") + c("CELULAR"));
    RotuloRelatorio(cab, 400, 130, 160, QStringLiteral("CONTATO: ") + c("CONTATO"));
    RotuloRelatorio(cab, 560, 130, 120, QStringLiteral("FONE: ") + c("FONE"));
    RotuloRelatorio(cab, 680, 130, 40, QStringLiteral("UF: ") + c("UF"));
    RotuloRelatorio(cab, 0, 148, 400, QStringLiteral("EMAIL DO CLIENTE: ") + c("EMAIL"));
    RotuloRelatorio(cab, 0, 166, 360, QStringLiteral("REPRESENTANTE: ") + c("VENDEDOR_NOME"));
    RotuloRelatorio(cab, 360, 166, 360, QStringLiteral("TRANSPORTADORA: ") + c("TRANSPORTADORA_NOME"));

    auto* colunas = new TRLBand(&r, btColumnHeader);
    colunas->SetBounds(0, 0, largura, 18);
    // Left edges only; a column's width is the distance to the next edge, so the description takes
    // 400 - 110 = 290. The last column runs to the right edge of the page. Titles and cells use
    // the same array and stay in line.
    const int xs[] = {0, 110, 400, 470, 560, 640};
    const char* titulos[] = {"REFERÊNCIA:", "DESCRIÇÃO:", "QTDE:", "DESCONTO", "VL. UNITÁRIO", "VALOR TOTAL"};
    for (int i = 0; i < 6; ++i)
        RotuloRelatorio(colunas, xs[i], 0, (i < 5 ? xs[i + 1] : largura) - xs[i], QString::fromUtf8(titulos[i]), true);

    // One detail line per item, filled record by record.
    auto* itens = new TRLSubDetail(&r);
    itens->RecordCount = QryPeditoItnes->RecordCount();
    auto* linha = new TRLBand(itens, btDetail);
    linha->SetBounds(0, 0, largura, 16);
    QList<TRLLabel*> celulas;
    for (int i = 0; i < 6; ++i)
        celulas.append(RotuloRelatorio(linha, xs[i], 0, (i < 5 ? xs[i + 1] : largura) - xs[i], QString(), false, 8,
                              i >= 2 ? taRightJustify : taLeftJustify));
    TCrvQuery* q = QryPeditoItnes.get();
    // The pointer and the list of labels are captured by value, because both locals end with
    // Preparar while the callback runs during printing. The labels are reused, so each record has
    // to write all six.
    itens->OnDataRecord = [q, celulas](TRLSubDetail&, int recNo) {
        // Moves from the report's count, which starts at 0, to the query's, which starts at 1.
        q->SetRecNo(recNo + 1);
        auto s = [q](const char* n) { return q->FieldByName(QLatin1String(n)).AsString().trimmed(); };
        auto m = [q](const char* n) { return V(q->FieldByName(QLatin1String(n))).ToBR(2, true); };
        celulas[0]->Caption = s("REFERENCIA");
        celulas[1]->Caption = s("DESCRICAO");
        celulas[2]->Caption = V(q->FieldByName(QStringLiteral("QTDE"))).ToBR(0, false);
        celulas[3]->Caption = m("VLR_DESCONTO");
        celulas[4]->Caption = m("VLR_UNIT");
        celulas[5]->Caption = m("VLR_TOTAL");
    };
    // The totals are members and stay readable after the report is built; they are cleared here
    // because the loop only adds. An order without items leaves them at zero.
    ValorBruto = Desconto = Quantidade = Total = Currency(0);
    for (q->First(); !q->Eof(); q->Next()) {
        // Gross is quantity times unit price (gross less discount is the order's total).
        ValorBruto += RoundABNT(V(q->FieldByName(QStringLiteral("QTDE"))) * V(q->FieldByName(QStringLiteral("VLR_UNIT"))), 2);
        Desconto += V(q->FieldByName(QStringLiteral("VLR_DESCONTO")));
        Quantidade += V(q->FieldByName(QStringLiteral("QTDE")));
        // The total adds up the stored line totals and is not worked out from gross and discount.
        Total += V(q->FieldByName(QStringLiteral("VLR_TOTAL")));
    }
    auto* resumo = new TRLBand(&r, btSummary);
    resumo->SetBounds(0, 0, largura, 60);
    RotuloRelatorio(resumo, 0, 4, 200, QStringLiteral("VALOR BRUTO: ") + ValorBruto.ToBR(2, true), true);
    RotuloRelatorio(resumo, 200, 4, 160, QStringLiteral("DESCONTO: ") + Desconto.ToBR(2, true), true);
    RotuloRelatorio(resumo, 360, 4, 160, QStringLiteral("QUANTIDADE: ") + Quantidade.ToBR(0, false), true);
    RotuloRelatorio(resumo, 520, 4, 200, QStringLiteral("TOTAL DO PEDIDO: ") + Total.ToBR(2, true), true);
    // The captions take their text from the order row now, which is why that row may go away
    // before printing.
    RotuloRelatorio(resumo, 0, 24, 400, QStringLiteral("FORMA DE PAGAMENTO: ") + c("FORMA_PAGTO_NOME"));
    auto* rodape = new TRLBand(&r, btFooter);
    rodape->SetBounds(0, 0, largura, 40);
    RotuloRelatorio(rodape, 0, 0, 200, QStringLiteral("OBSERVAÇÕES"), true);
    auto* obs = new TRLMemo(rodape);
    obs->SetBounds(0, 16, largura, 14);
    obs->SetLines(c("OBSERVACAO"));
}

/*
 * Builds the receivables statement: the constructor opens the query for the filter, places header,
 * detail lines, summary and footer on the report, and sums the money columns. Previsualizar just
 * shows what is already built, but the detail lines read Qry again as they print, so the query has
 * to stay open while the report is in use. The header function also serves the other receivables
 * report.
 */
#include "uRelReceb_Extrato.h"

#include <QDateTime>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "RLReport.h"
#include "uRelatorioComum.h"

TRLBand* CabecalhoRelatorioReceber(TRLReport& r, const QString& titulo, int largura)
{
    auto* cab = new TRLBand(&r, btHeader);
    cab->SetBounds(0, 0, largura, 40);
    cab->Borders = TRLBorders{true, true, true, true};
    RotuloRelatorio(cab, 0, 2, largura, titulo, true, 12, taCenter);
    // Date and time are read when the band is built, so the printed issue time is that of the
    // report's creation, not of the preview.
    RotuloRelatorio(cab, 4, 22, 300, QStringLiteral("Emissão: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) +
                                         QStringLiteral(" - ") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    auto* pagina = new TRLSystemInfo(cab);
    pagina->SetBounds(largura - 120, 22, 116, 14);
    pagina->Info = itPageNumber;
    pagina->Text = QStringLiteral("Pagina: ");
    return cab;
}

TFrmRelReceb_Extrato::TFrmRelReceb_Extrato(const TFiltroReceber& filtro)
    : Qry(std::make_unique<TCrvQuery>(ConexaoPrincipal())), RLReport1(std::make_unique<TRLReport>())
{
    Qry->ReadOnly = true;
    // The query must be open before LinhasRelatorio runs, which takes the number of detail lines
    // from it.
    AbrirConsultaReceber(*Qry, filtro, false, Sistema->Empresa());
    TRLReport& r = *RLReport1;
    r.Title = QStringLiteral("Extrato de Contas a Receber");
    r.PageSetup.A4();
    const int largura = TRLReport::MmParaPx(190);
    CabecalhoRelatorioReceber(r, QStringLiteral("Extrato de Contas a Receber"), largura);
    // the money headers in bold take more than their figures: their columns are as wide as them
    const QList<TColunaRelatorio> colunas = {
        {"Dt. Emissão", "DATA", 0, 66, false},        {"Duplicata", "DOCUMENTO", 66, 66, false},
        {"Cliente", "NOME_CLIENTE", 132, 150, false}, {"Dt. Vencto", "VENCIMENTO", 282, 66, false},
        {"Vlr Parcela", "VALOR", 348, 76, true},      {"Vlr. Despsa", "DESPESAS_TOTAL", 424, 76, true},
        {"Vlr Recebido", "VALOR_PAGO", 500, 76, true}, {"Vlr Restante", "VALOR_DIFERENCA", 576, 76, true},
        {"Situação", "", 652, largura - 652, false}};
    TCrvQuery* q = Qry.get();
    // The situation: settled in black, still to receive in red.
    LinhasRelatorio(r, *q, colunas, largura, {}, [q](const QList<TRLLabel*>& celulas) {
        const bool pago = q->FieldByName(QStringLiteral("QUITADO")).AsString().trimmed() == u"SIM";
        celulas.last()->Caption = pago ? QStringLiteral("PAGO") : QStringLiteral("RECEBER");
        // The same label serves one record after another, so the colour is set in both cases;
        // otherwise red would carry over to the next settled line.
        celulas.last()->Font.Color = pago ? QColor(Qt::black) : QColor(Qt::red);
    });
    AReceber = SomaColuna(*q, "VALOR");
    ValorPago = SomaColuna(*q, "VALOR_PAGO");
    // The balance is VALOR less VALOR_PAGO, without DESPESAS_TOTAL: 1.000,00 less 400,00 gives
    // 600,00.
    Saldo = AReceber - ValorPago;
    auto* resumo = new TRLBand(&r, btSummary);
    resumo->SetBounds(0, 0, largura, 20);
    RotuloRelatorio(resumo, 200, 2, 160, QStringLiteral("A Receber ") + AReceber.ToBR(2, true), true);
    RotuloRelatorio(resumo, 360, 2, 160, QStringLiteral("Valor Pago: ") + ValorPago.ToBR(2, true), true);
    RotuloRelatorio(resumo, 520, 2, largura - 520, QStringLiteral("Saldo a Receber: ") + Saldo.ToBR(2, true), true);
    auto* rodape = new TRLBand(&r, btFooter);
    rodape->SetBounds(0, 0, largura, 6);
    auto* regua = new TRLDraw(rodape);
    regua->SetBounds(0, 0, largura, 6);
}

TFrmRelReceb_Extrato::~TFrmRelReceb_Extrato() = default;

void TFrmRelReceb_Extrato::Previsualizar() { RLReport1->PreviewModal(); }

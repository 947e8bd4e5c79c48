/*
 * Builds the plain list of receivables with one total and the company's name at the foot. The
 * constructor does the work in order: open the query, share the header band with the statement
 * report, lay out the lines, sum VALOR and read the company name. Previsualizar then shows the
 * result, with Qry still supplying the records.
 */
#include "uRelReceb_Receber.h"

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "RLReport.h"
#include "uRelReceb_Extrato.h"
#include "uRelatorioComum.h"

TFrmRelReceb_Receber::TFrmRelReceb_Receber(const TFiltroReceber& filtro)
    : Qry(std::make_unique<TCrvQuery>(ConexaoPrincipal())), RLReport1(std::make_unique<TRLReport>())
{
    Qry->ReadOnly = true;
    AbrirConsultaReceber(*Qry, filtro, true, Sistema->Empresa());
    TRLReport& r = *RLReport1;
    r.Title = QStringLiteral("Contas a Receber");
    r.PageSetup.A4();
    const int largura = TRLReport::MmParaPx(190);
    CabecalhoRelatorioReceber(r, QStringLiteral("Contas a Receber"), largura);
    // Each column names a field, so neither callback is needed. The value column runs from 600 to
    // the right edge, where the total below is aligned as well.
    LinhasRelatorio(r, *Qry,
                    {{"DOC", "DOCUMENTO", 0, 80, false},
                     {"Cliente", "NOME_CLIENTE", 80, 200, false},
                     {"Histórico", "HISTORICO", 280, 200, false},
                     {"Vencimento", "VENCIMENTO", 480, 70, false},
                     {"Borderô", "DESCONTADO", 550, 50, false},
                     {"Valor", "VALOR", 600, largura - 600, true}},
                    largura, {}, {});
    // The sum leaves the cursor at the end of the query; the detail lines are not affected, as
    // they set the record number themselves.
    Total = SomaColuna(*Qry, "VALOR");
    auto* resumo = new TRLBand(&r, btSummary);
    resumo->SetBounds(0, 0, largura, 20);
    RotuloRelatorio(resumo, 400, 2, largura - 400, QStringLiteral("Totais => ") + Total.ToBR(2, true), true, 8, taRightJustify);
    TQueryPtr empresa = CriarQuery();
    empresa->SetSQL(QStringLiteral("SELECT RAZAO_SOCIAL FROM CONFIG_EMPRESAS WHERE EMPRESA = :E"));
    empresa->ParamByName(QStringLiteral("E")).SetAsInteger(Sistema->Empresa());
    empresa->Open();
    auto* rodape = new TRLBand(&r, btFooter);
    rodape->SetBounds(0, 0, largura, 16);
    // Without a row for the company the footer band stays, with a blank label.
    RotuloRelatorio(rodape, 0, 0, largura, empresa->IsEmpty() ? QString() : empresa->Fields(0).AsString());
}

TFrmRelReceb_Receber::~TFrmRelReceb_Receber() = default;

void TFrmRelReceb_Receber::Previsualizar() { RLReport1->PreviewModal(); }

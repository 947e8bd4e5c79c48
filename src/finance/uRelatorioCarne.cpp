/*
 * Lays out an instalment booklet over a query that the caller has already opened. Preparar creates
 * one detail band with three panels of seven labels each, and a callback that moves the query to
 * the record being printed and writes the same seven texts into each panel. The query is borrowed,
 * not copied, so it must stay alive and open until the preview or print is over.
 */
#include "uRelatorioCarne.h"

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "RLReport.h"
#include "uRelatorioComum.h"

TFrmRelatorioCarne::TFrmRelatorioCarne() : RLReport1(std::make_unique<TRLReport>()) {}
TFrmRelatorioCarne::~TFrmRelatorioCarne() = default;

void TFrmRelatorioCarne::Preparar(TCrvQuery& q)
{
    TQueryPtr empresa = CriarQuery();
    empresa->SetSQL(QStringLiteral("SELECT RAZAO_SOCIAL FROM CONFIG_EMPRESAS WHERE EMPRESA = :E"));
    empresa->ParamByName(QStringLiteral("E")).SetAsInteger(Sistema->Empresa());
    empresa->Open();
    // The company name is read once here and kept by the callback as a copy; with no company row
    // the first line is blank.
    const QString razao = empresa->IsEmpty() ? QString() : empresa->Fields(0).AsString().trimmed();
    TRLReport& r = *RLReport1;
    r.Title = QStringLiteral("Carnê");
    r.PageSetup.A4();
    const int largura = TRLReport::MmParaPx(190);
    auto* parcelas = new TRLSubDetail(&r);
    parcelas->RecordCount = q.RecordCount();
    // One detail per instalment, three framed parts in it; two do not fit on a page, so each
    // instalment has its own.
    auto* banda = new TRLBand(parcelas, btDetail);
    // The height is the sum of the three parts, 627, and has to change together with the table
    // below.
    banda->SetBounds(0, 0, largura, 155 + 336 + 136);
    struct Parte
    {
        int topo, altura;
        const char* titulo;
    };
    // Each part starts where the one before it ends: 0 + 155 = 155 and 155 + 336 = 491.
    const Parte partes[] = {{0, 155, "VIA DA LOJA"}, {155, 336, "VIA DO CLIENTE"}, {491, 136, "RECIBO"}};
    QList<QList<TRLLabel*>> textos;
    for (const Parte& p : partes) {
        auto* painel = new TRLPanel(banda);
        // The frame is set 4 in from the top and bottom of its part, which leaves 8 between
        // neighbours: the first ends at 151 and the second starts at 159.
        painel->SetBounds(0, p.topo + 4, largura, p.altura - 8);
        painel->Borders = TRLBorders{true, true, true, true};
        QList<TRLLabel*> linhas;
        RotuloRelatorio(painel, 8, 4, largura - 16, QString::fromUtf8(p.titulo), true);
        // Seven labels, matching the seven texts built in the callback, which pairs them by index.
        // A new line needs both places changed.
        for (int i = 0; i < 7; ++i)
            linhas.append(RotuloRelatorio(painel, 8, 22 + 16 * i, largura - 16, QString()));
        textos.append(linhas);
    }
    // One page per instalment: the three parts are the record's header, detail and footer.
    parcelas->OnDataRecord = [&q, textos, razao](TRLSubDetail&, int recNo) {
        // Report records count from 0 and query records from 1.
        q.SetRecNo(recNo + 1);
        auto s = [&q](const char* n) { return q.FieldByName(QLatin1String(n)).AsString().trimmed(); };
        auto d = [&q](const char* n) {
            const TCrvField& f = q.FieldByName(QLatin1String(n));
            return f.IsNull() ? QString() : f.AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
        };
        const TCrvField& v = q.FieldByName(QStringLiteral("VALOR"));
        const QString valor = (v.IsNull() ? Currency(0) : v.AsCurrency()).ToBR(2, true);
        const QStringList linhas = {razao,
                                    QStringLiteral("Cliente: ") + s("NOME_CLIENTE"),
                                    QStringLiteral("Documento: ") + s("DOCUMENTO"),
                                    QStringLiteral("Nota Fiscal: ") + s("NOTAFISCAL"),
                                    QStringLiteral("Nosso Número: ") + s("NOSSONUMERO"),
                                    QStringLiteral("Vencimento: ") + d("VENCIMENTO"),
                                    QStringLiteral("Valor: R$ ") + valor};
        for (const auto& parte : textos)
            for (int i = 0; i < parte.size(); ++i)
                parte[i]->Caption = linhas[i];
    };
}

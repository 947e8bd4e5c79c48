/*
 * Supplies the shared building blocks of the finance reports. LinhasRelatorio creates the labels
 * once and hangs a callback on the detail band that moves the query and refills those labels per
 * record; SomaColuna walks the same query while the report is being built. Both move the query's
 * cursor, so neither keeps the caller's position.
 */
#include "uRelatorioComum.h"

#include "CrvQuery.h"

TRLLabel* RotuloRelatorio(TRLCustomSite* pai, int x, int y, int largura, const QString& texto, bool negrito, double tamanho,
                          TRLAlignment alinhamento)
{
    auto* l = new TRLLabel(pai);
    l->SetBounds(x, y, largura, 14);
    l->Caption = texto;
    l->Font.Size = tamanho;
    l->Font.Bold = negrito;
    l->Alignment = alinhamento;
    return l;
}

void LinhasRelatorio(TRLReport& r, TCrvQuery& q, const QList<TColunaRelatorio>& colunas, int largura,
                     const std::function<void(TRLBand&, const QList<TRLLabel*>&)>& montar,
                     const std::function<void(const QList<TRLLabel*>&)>& preencher)
{
    auto* titulos = new TRLBand(&r, btColumnHeader);
    titulos->SetBounds(0, 0, largura, 16);
    for (const auto& c : colunas)
        RotuloRelatorio(titulos, c.X, 0, c.Largura, QString::fromUtf8(c.Titulo), true, 8, c.Valor ? taRightJustify : taLeftJustify);
    auto* itens = new TRLSubDetail(&r);
    // The count is taken now, so the query must already be open and keep its rows until printing
    // ends.
    itens->RecordCount = q.RecordCount();
    auto* linha = new TRLBand(itens, btDetail);
    linha->SetBounds(0, 0, largura, 14);
    QList<TRLLabel*> celulas;
    for (const auto& c : colunas)
        celulas.append(RotuloRelatorio(linha, c.X, 0, c.Largura, QString(), false, 8, c.Valor ? taRightJustify : taLeftJustify));
    if (montar)
        montar(*linha, celulas);
    TCrvQuery* ds = &q;
    // Printing happens after this function returns, so columns, cells and callback are copied. The
    // column's field name is still a bare pointer and must outlive the report, as a string literal
    // does.
    itens->OnDataRecord = [ds, colunas, celulas, preencher](TRLSubDetail&, int recNo) {
        ds->SetRecNo(recNo + 1);
        for (int i = 0; i < colunas.size(); ++i) {
            // An empty field name is skipped, leaving that cell to preencher.
            if (!*colunas[i].Campo)
                continue;
            const TCrvField& f = ds->FieldByName(QLatin1String(colunas[i].Campo));
            // A null amount prints as 0,00, whereas a null date prints blank.
            if (colunas[i].Valor)
                celulas[i]->Caption = f.IsNull() ? QStringLiteral("0,00") : f.AsCurrency().ToBR(2, true);
            else if (f.DataType() == TFieldType::ftDate || f.DataType() == TFieldType::ftDateTime)
                celulas[i]->Caption = f.IsNull() ? QString() : f.AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
            else
                celulas[i]->Caption = f.AsString().trimmed();
        }
        // Runs last, with the query on the current record, so it can overwrite cells already
        // filled.
        if (preencher)
            preencher(celulas);
    };
}

Currency SomaColuna(TCrvQuery& q, const char* campo)
{
    Currency s(0);
    for (q.First(); !q.Eof(); q.Next()) {
        const TCrvField& f = q.FieldByName(QLatin1String(campo));
        s += f.IsNull() ? Currency(0) : f.AsCurrency();
    }
    return s;
}

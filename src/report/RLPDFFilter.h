#pragma once

// Output of prepared reports: the PDF filter (file or stream), the printer and the preview.
// Printer, print dialog and preview go through hooks (GanchosRelatorio) so tests can replace
// them with a QPrinter writing PDF and never block.

#include "RLReport.h"

#include <QPrinter>

#include <functional>
#include <memory>

class QIODevice;
class QPagedPaintDevice;

struct TRLDocumentInfo
{
    QString Title;
    QString Subject;
    QString Author;
    QString Creator;
    QString Keywords;
};

class TRLPDFFilter
{
public:
    QString DisplayName = QStringLiteral("Documento PDF");
    QString FileName;
    bool ShowProgress = false;
    TRLDocumentInfo DocumentInfo;

    // Prepares the report (and its chain) and writes it to FileName, or into `destino`.
    // Failures raise ECrvException.
    void FilterPages(TRLReport& relatorio);
    void FilterPages(TRLReport& relatorio, QIODevice& destino);

    // Writes pages already prepared.
    static void Gravar(const std::vector<TRLPagina>& paginas, QIODevice& destino, const TRLDocumentInfo& info);

private:
    static void Escrever(const std::vector<TRLPagina>& paginas, QIODevice& destino, const TRLDocumentInfo& info);
};

// The filter that "save" in the preview writes through (not owned; may be null).
// The message of a print that could not start: names the printer (or says none is installed)
// and what to do.
QString ImpressoraIndisponivel(const QString& impressora);

void DefinirFiltroSelecionado(TRLPDFFilter* filtro);
TRLPDFFilter* FiltroSelecionado();

// Draws prepared pages on a paged device (PDF writer or printer), one device page each.
void DesenharPaginas(const std::vector<TRLPagina>& paginas, QPagedPaintDevice& dispositivo);

struct TRLGanchos
{
    // The printer a job goes to, from the engine's printer settings.
    std::function<std::unique_ptr<QPrinter>(const TRLPrinterSettings&)> CriarImpressora;
    // The print dialog; false when the user cancels.
    std::function<bool(QPrinter&)> DialogoImpressao;
    // Shows the pages modally; `salvar` writes them through the selected PDF filter.
    std::function<void(TRLReport&, const std::vector<TRLPagina>&)> Previsualizar;
    // Told of every job sent, after the last page, with the number of pages.
    std::function<void(QPrinter&, int paginas)> ImpressaoEnviada;
};

// The hooks in use; Restaurar puts the real dialogs and printers back.
TRLGanchos& GanchosRelatorio();
void RestaurarGanchosRelatorio();

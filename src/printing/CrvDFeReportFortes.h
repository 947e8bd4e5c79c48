#pragma once

// Steps every fiscal-document form on the report layer repeats: printer and margin settings,
// the PDF filter, the logo, shrinking a memo's font until its text fits, and spacing columns
// of a text out to a width.

#include "CrvDFeReport.h"
#include "RLPDFFilter.h"
#include "RLReport.h"

class TDFeReportFortes
{
public:
    static void AjustarReport(TRLReport& FReport, const TCrvDFeReport& AConfig);
    static void AjustarMargem(TRLReport& FReport, const TCrvDFeReport& AConfig);
    // Raises ECrvException "Erro ao gerar PDF. Arquivo não informado" or
    // "Erro ao gerar PDF. Diretório: <folder> não pode ser criado".
    static void AjustarFiltroPDF(TRLPDFFilter& PDFFilter, const TCrvDFeReport& AConfig, const QString& AFile);
    static void AjustarFiltroStream(TRLPDFFilter& PDFFilter, const TCrvDFeReport& AConfig);
    static bool CarregarLogo(TRLImage& ALogoImage, const QString& ALogo);
    static void AjustarLogo(TRLImage& ALogoImage, const TExpandeLogoMarcaConfig& AConfig);
    static void DiminuirFonteSeNecessario(TRLMemo& ARLMemo, int TamanhoMinimo);
    static QString EspacejarTextoGrafico(const QString& AText, int AWidth, const TRLFont& AFonte);
    // The modal preview (saving through `filtro`) when MostraPreview is on, else the printer.
    static void ImprimirOuVisualizar(TRLReport& FReport, const TCrvDFeReport& AConfig, TRLPDFFilter& filtro);
    // Empties a PDF target before a document is written into it.
    static void EsvaziarStream(QIODevice& AStream);
};

// The screen's pixels per inch the forms are scaled from (96 unless a test says otherwise).
void DefinirDpiTelaRelatorio(int dpi);
int DpiTelaRelatorio();

/*
 * Declares two parallel report bases, one for an event record and one for a voiding record, each
 * with a portrait class that supplies the layout. The static Imprimir and SalvarPDF take a factory
 * instead of a form, so the caller decides which concrete class is created. Each form starts with
 * null pointers to the note, the component and the record, and Preparar receives the same three
 * values.
 */
#pragma once

// Reports of an NF-e event (cancellation, correction letter, manifestations, EPEC, delivery
// proof, …) and of a number voiding, on A4. They say they carry no fiscal value.

#include "CrvNFeDANFeRL.h"


// The event and voiding titles by type.
QString TituloEventoDANFe(TpcnTpEvento tipo);

class TfrlDANFeEventoRL
{
public:
    TfrlDANFeEventoRL();
    virtual ~TfrlDANFeEventoRL();

    TRLReport RLEvento;
    TRLPDFFilter RLPDFFilter1;
    TNFe* fpNFe = nullptr;
    TCrvNFeDANFeRL* fpDANFe = nullptr;
    // A plain pointer without ownership: the record has to outlive the form's use of it.
    const TDadosEventoDANFe* fpEventoNFe = nullptr;

    using Classe = std::function<std::unique_ptr<TfrlDANFeEventoRL>()>;
    static void Imprimir(const Classe& classe, TCrvNFeDANFeRL* ADANFe, const TDadosEventoDANFe& FEventoNFe, TNFe* ANFe);
    static void SalvarPDF(const Classe& classe, TCrvNFeDANFeRL* ADANFe, const TDadosEventoDANFe& FEventoNFe, const QString& AFile,
                          TNFe* ANFe);
    static void SalvarPDF(const Classe& classe, TCrvNFeDANFeRL* ADANFe, const TDadosEventoDANFe& FEventoNFe, QIODevice& AStream,
                          TNFe* ANFe);

protected:
    // The one step a form class must supply; printing and export are declared once, here in the
    // base.
    virtual void Montar() = 0;
    void Preparar(TCrvNFeDANFeRL* ADANFe, const TDadosEventoDANFe& evento, TNFe* ANFe);
};

class TfrlDANFeEventoRLRetrato : public TfrlDANFeEventoRL
{
protected:
    void Montar() override;
};

class TfrmNFeDAInutRL
{
public:
    TfrmNFeDAInutRL();
    virtual ~TfrmNFeDAInutRL();

    TRLReport RLNFeInut;
    TRLPDFFilter RLPDFFilter1;
    TNFe* fpNFe = nullptr;
    TCrvNFeDANFeRL* fpDANFe = nullptr;
    const TDadosInutilizacaoDANFe* fpInutNFe = nullptr;

    using Classe = std::function<std::unique_ptr<TfrmNFeDAInutRL>()>;
    static void Imprimir(const Classe& classe, TCrvNFeDANFeRL* aDANFe, const TDadosInutilizacaoDANFe& AInutNFe, TNFe* ANFe);
    // Here the note comes before the target, while the event overloads take the file or stream
    // before the note.
    static void SalvarPDF(const Classe& classe, TCrvNFeDANFeRL* aDANFe, const TDadosInutilizacaoDANFe& AInutNFe, TNFe* ANFe,
                          const QString& AFile);
    static void SalvarPDF(const Classe& classe, TCrvNFeDANFeRL* aDANFe, const TDadosInutilizacaoDANFe& AInutNFe, TNFe* ANFe,
                          QIODevice& AStream);

protected:
    virtual void Montar() = 0;
    void Preparar(TCrvNFeDANFeRL* aDANFe, const TDadosInutilizacaoDANFe& inut, TNFe* ANFe);
    void DefinirInformacoesPDF();
};

class TfrmNFeDAInutRLRetrato : public TfrmNFeDAInutRL
{
protected:
    void Montar() override;
};

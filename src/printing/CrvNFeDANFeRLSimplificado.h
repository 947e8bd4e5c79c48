#pragma once

// Reduced DANFE forms: the simplified DANFE on narrow paper (90 × 500 mm; with Etiqueta, its
// label mode without items) and the label-size DANFE (110 × 160 mm).

#include "CrvNFeDANFeRL.h"

class TfrlDANFeRLSimplificado : public TfrlDANFeRL
{
public:
    TfrlDANFeRLSimplificado();
    // Stores the text in the component's Protocolo, which then replaces the protocol line.
    void ProtocoloNFE(const QString& sProtocolo);

    // Duplicate slots, found by name as rllFatNum1 … rllFatValor15.
    TRLBand* rlbFatura = nullptr;
    TRLBand* rlbDuplicatas = nullptr;

protected:
    virtual void Montar();
    // Margins and title, once; false when the layout is already built.
    bool IniciarMontagem();
    bool m_montado = false;
};

class TfrlDANFeRLEtiqueta : public TfrlDANFeRLSimplificado
{
public:
    TfrlDANFeRLEtiqueta();

protected:
    void Montar() override;
};

// Texts both forms print, by the document's state.
QString CabecalhoProtocoloDANFeReduzido(const TNFe& n);
QString MensagemDANFeReduzido(const TNFe& n, bool cancelada);

void RegistrarDANFeReduzidos();

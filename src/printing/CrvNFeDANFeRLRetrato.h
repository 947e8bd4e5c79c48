#pragma once

// The A4 portrait DANFE: stub (top or foot of page 1), emitter, DANFE and key boxes on every
// page, recipient, pickup, delivery, invoice, instalments, payments, taxes and transport on
// page 1, status stamps, the item table (continued on later pages), the continuation of
// additional data, ISSQN and additional data at the foot of page 1.

#include "CrvNFeDANFeRL.h"

class TfrlDANFeRLRetrato : public TfrlDANFeRL
{
public:
    TfrlDANFeRLRetrato();
    ~TfrlDANFeRLRetrato() override;

    // Bands in print order.
    TRLBand* rlbReciboHeader = nullptr;
    TRLBand* rlbReciboHeaderBarra = nullptr;
    TRLBand* rlbDivisaoRecibo = nullptr;
    TRLBand* rlbEmitente = nullptr;
    TRLBand* rlbDestinatario = nullptr;
    TRLBand* rlbRetirada = nullptr;
    TRLBand* rlbEntrega = nullptr;
    TRLBand* rlbFaturaReal = nullptr;
    TRLBand* rlbFatura = nullptr;
    TRLBand* rlbPagamentoReal = nullptr;
    TRLBand* rlbImposto = nullptr;
    TRLBand* rlbTransp = nullptr;
    TRLBand* rlbCanceladaDenegada = nullptr;
    TRLBand* rlbAvisoContingencia = nullptr;
    TRLBand* rlbCabecalhoItens = nullptr;
    TRLSubDetail* subItens = nullptr;
    TRLBand* rlbItens = nullptr;
    TRLBand* RLBandInfAd = nullptr;
    TRLBand* rlbContinuacaoInformacoesComplementares = nullptr;
    TRLBand* rlbISSQN = nullptr;
    TRLBand* rlbDadosAdicionais = nullptr;

    // Texts of the additional-data box and of its continuation after the split.
    QString TextoDadosAdicionais() const;
    QString TextoContinuacao() const;

    // Splits `texto` so that the first part fits a memo of `largura` × `altura` in `fonte`: the cut
    // falls at the last blank or line break that makes it fit, or at a character when none does.
    static std::pair<QString, QString> DividirTexto(const QString& texto, const TRLFont& fonte, int largura, int altura);

protected:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The A4 landscape DANFE: the portrait form's sections stretched over 998 px from x 99, titles
// rotated at the left, the stub as rotated panels at the left or right edge of page 1, and its own
// item table (EAN and ICMS ST columns).
class TfrlDANFeRLPaisagem : public TfrlDANFeRLRetrato
{
public:
    TfrlDANFeRLPaisagem();
};

// Registers the portrait form with the A4 DANFE component (done once by the printing library).
void RegistrarDANFeRetrato();

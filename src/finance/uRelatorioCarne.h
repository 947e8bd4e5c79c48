#pragma once

// The instalment booklet: one page per instalment in three framed parts (the shop's stub, the
// customer's stub and the payment slip), each with the company, client, document, invoice,
// "nosso número", due date and value.

#include <memory>

class TCrvQuery;
class TRLReport;

class TFrmRelatorioCarne
{
public:
    TFrmRelatorioCarne();
    ~TFrmRelatorioCarne();
    std::unique_ptr<TRLReport> RLReport1;
    // Builds the booklet over the open list of instalments.
    void Preparar(TCrvQuery& parcelas);
};

#pragma once

// A seeded generated walk of documents, each built through the program's own roads and its taxes
// recomputed apart (CalculadoraFiscal): NF-e sales typed in the entry form (products of every CST
// and CSOSN, every origin 0 to 8, with and without the base and the ST base reduced, FCP, MVA and
// IPI; 4-decimal quantities, line discounts, surcharges, freight and insurance; clients in the
// shop's state and in states of every region, contributors and consumers; the company in the normal
// regime, the simple national or over its sublimit; the shop in SP or in any other state, each
// contributor with a registration valid for its state), counter sales where a customer of any
// state gives the document, customers'
// returns of what those sales sold and returns to suppliers of what the shop bought (partial and
// repeated, typed in the same form), each transmitted to the fake SEFAZ. After each document: the
// document authorised, its XML valid under both schema packages, its signature verified against
// the test CA (the XML security library, in this process), every figure of every item and the
// totals as the calculator has them.
// The program's database must be set and the application object made; the walk writes its shop
// into it.

#include <QStringList>
#include <memory>

namespace caravo::test {

class FakeSefaz;

class PasseioDocumentos
{
public:
    // The shop in `ufDaLoja`, or (empty) in a state drawn from the seed.
    explicit PasseioDocumentos(unsigned semente, const QString& ufDaLoja = {});
    ~PasseioDocumentos();
    PasseioDocumentos(const PasseioDocumentos&) = delete;
    PasseioDocumentos& operator=(const PasseioDocumentos&) = delete;

    // One document drawn, built, sent and checked; its differences (empty when every figure held).
    QStringList Passo();

    // One document of a kind taken on purpose (a month of the accountant's books), the company in
    // the regime given; built, sent and checked as a drawn one.
    enum class Tipo { VendaNoEstado, VendaForaDoEstado, Balcao, DevolucaoDoCliente, DevolucaoAoFornecedor };
    QStringList Documento(Tipo tipo, bool simplesNacional);
    // The walk's products (their codes), in the order it made them.
    QList<int> Produtos() const;
    // The fake SEFAZ the walk's documents go to.
    FakeSefaz& Sefaz();
    int PassosDados() const;
    int Documentos() const;       // documents checked
    int FigurasConferidas() const; // figures compared over all of them
    QStringList Diario() const;
    // How many documents of each kind this process built (a long walk prints it).
    static QString Sorteadas();
    // A difference naming a fault of the tax calculation still being mended (listed in
    // PasseioDocumentos.cpp): the walks print it and go on.
    static bool FalhaConhecida(const QString& diferenca);

private:
    struct Estado;
    std::unique_ptr<Estado> m;
};

} // namespace caravo::test

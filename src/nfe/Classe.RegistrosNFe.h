#pragma once

// Register data the purchase entry carries into and out of a supplier's NF-e: a supplier with
// its carrier, a carrier, a product with its tax codes and CFOPs, and the IBPT rates of an NCM.
// Address fields carry the NF-e layout's names so they map one to one onto the document model.
//
// Each lookup reads one row through the main connection with every value bound. A lookup that
// finds nothing leaves the record as its comment says; database errors propagate.

#include <QString>

#include "Currency.h"

// The party block suppliers and carriers share, named as in the NF-e layout.
struct TParteNFe
{
    QString CNPJCPF;
    QString idEstrangeiro;
    QString xNome, xLgr, nro, xCpl, xBairro;
    int cMun = 0;
    QString xMun;
    int cUF = 0;
    QString UF;
    int CEP = 0;
    int cPais = 1058;
    QString xPais = QStringLiteral("BRASIL");
    QString fone;
    int indIEDest = 0;
    QString IE, ISUF, IM, email;
};

// A carrier from CAD_TRANSPORTADORA.
struct TTransporta : TParteNFe
{
    int IDTransp = 0;
    int qVol = 0;
    Currency pesoL;

    void Limpar() { *this = TTransporta(); }
    // By CNPJ/CPF, stored with or without punctuation. Nothing for an empty text; cleared only
    // when a row is found, CNPJCPF then the given digits masked.
    void GetByCNPJ(const QString& sCNPJ);
    // By code; nothing for 0; cleared only when found, CNPJCPF as stored.
    void GetByID(int aIDCliente);
};

// A supplier from CAD_FORNECEDOR, with its carrier.
struct TFornecedorRecord : TParteNFe
{
    int IDFornec = 0;
    TTransporta Transporta;

    void Limpar() { *this = TFornecedorRecord(); }
    // Nothing for an empty text; otherwise cleared, then filled from the row whose CPF_CNPJ
    // (punctuation ignored) has the same digits; CNPJCPF is the given digits masked.
    void GetByCNPJ(const QString& sCNPJ);
    // Nothing for 0; otherwise cleared, then filled; CNPJCPF is the stored value masked.
    void GetByID(int aIDFornecedor);
};

// IBPT tax-estimate rates (percent) of an NCM and EX-TIPI.
struct TIBPT
{
    QString NCM, EXTIPI;
    Currency ALiquotaFederal, AliquotaEstadual, AliquotaMunicipal;

    void Limpar() { *this = TIBPT(); }
    // The federal rate is the national one for origins 0, 3, 4 and 5, the imported one
    // otherwise. No row: the record is left as it was.
    void GetIBPT(const QString& aNCM, const QString& aExTipi, int aOrigem);
};

// A product of the current company from CAD_PRODUTOS.
struct TProduto
{
    int IDProduto = 0;
    QString CodProprio;
    QString CodPropFornec;
    int IDFornec = 0;
    QString CNPJFabForn, Descricao, Unidade, GTIN, cBenef, EXTIPI;
    Currency VlrCusto, VlrVenda;
    QString NCM, CEST;
    int Origem = 0, CST_ICSM = 0, CSOSN = 0;
    QString ANP, IndEscala;
    int CST_IPI = 0, CST_PIS = 0, CST_COFINS = 0;
    Currency ALIQ_ICMS, ALIQ_IPI, ALIQ_PIS, ALIQ_COFINS;
    QString xPed;
    int nItemPed = 0;
    TIBPT IBPT;
    int CFOPEntInt = 0, CFOPEntExt = 0, CFOPSaiInt = 0, CFOPSaiExt = 0, CFOPExterior = 0, CFOPSaiIntNaoContr = 0,
        CFOPSaiExtNaoContr = 0;
    Currency MG_LUCRO, PRC_VENDA, QtdFracao;

    void Limpar() { *this = TProduto(); }
    // The product a supplier knows by its own code. False (record untouched) for supplier 0 or
    // no such product of this company.
    bool GetByCodFornecedor(int aIDFornecedor, const QString& aCodPropFornec);
    // By code within this company; False (record untouched) for 0 or no row.
    bool GetIDProduto(int aIDProduto);
};

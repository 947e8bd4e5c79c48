/*
 * Declares the registry query, its parsed reply and the record of one registration. A caller sets
 * UF and one search key, runs the service, then reads the header getters or the whole
 * RetConsCad(), whose InfCad lists the registrations found.
 */
#pragma once

// Taxpayer registry query (ConsCad) and its reply (retConsCad, read as the authorities publish it).

#include <QDateTime>
#include <QList>

#include "webservices/CrvNFeWebServices.h"

// One infCad of the reply. Values are kept as text without conversion, so leading zeros in codes
// and document numbers survive.
struct TInfCadCollectionItem {
    QString IE, CNPJ, CPF, UF, cSit, indCredNFe, indCredCTe, xNome, xFant, xRegApur, CNAE;
    QString dIniAtiv, dUltSit, dBaixa, IEUnica, IEAtual;  // dates as written ("yyyy-mm-dd")
    QString xLgr, nro, xCpl, xBairro, cMun, xMun, CEP;
};

class TRetConsCad
{
public:
    QString versao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    // Read from infCons itself, apart from the fields of the same name in each InfCad item.
    QString UF, IE, CNPJ, CPF;
    QDateTime dhCons;
    int cUF = 0;
    QList<TInfCadCollectionItem> InfCad;
    // False when the text holds no retConsCad.
    bool LerXml(const QByteArray& xml);
};

class TNFeConsultaCadastro : public TNFeWebService
{
public:
    explicit TNFeConsultaCadastro(TCrvNFe* AOwner);

    QString ClassName() const override { return QStringLiteral("TNFeConsultaCadastro"); }
    void Clear() override;

    // Setting one of IE, CNPJ and CPF clears the other two.
    QString UF;
    const QString& IE() const { return FIE; }
    void SetIE(const QString& valor);
    const QString& CNPJ() const { return FCNPJ; }
    void SetCNPJ(const QString& valor);
    const QString& CPF() const { return FCPF; }
    void SetCPF(const QString& valor);

    const QString& versao() const { return Fversao; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    const QString& xMotivo() const { return FxMotivo; }
    const QDateTime& DhCons() const { return FdhCons; }
    int cUF() const { return FcUF; }
    const TRetConsCad& RetConsCad() const { return FRetConsCad; }

protected:
    void InicializarServico() override;
    void FinalizarServico() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    QString GerarUFSoap() override;
    bool TratarResposta() override;
    QString GerarMsgLog() override;

private:
    bool MT400() const;

    // Holds BodyElement between InicializarServico and FinalizarServico.
    QString FOldBodyElement;
    QString Fversao, FverAplic, FxMotivo;
    int FcStat = 0;
    // The setters keep at most one of these non-empty.
    QString FIE, FCNPJ, FCPF;
    int FcUF = 0;
    QDateTime FdhCons;
    // Source of the header copies above; Clear and each parsed reply replace it whole.
    TRetConsCad FRetConsCad;
};

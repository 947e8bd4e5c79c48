#pragma once

// Postcode (CEP) look-up over a public JSON web service.
//
// `BuscarPorCEP` asks the service for one postcode, fills `Enderecos` and emits
// `BuscaEfetuada` (also when the postcode is unknown: the list is then empty). Any failure
// (no connection, time-out, an error answer, an unreadable answer, a malformed postcode)
// raises `ECrvCEPException` with a Portuguese message and emits nothing.

#include <QList>
#include <QObject>
#include <QString>

#include "CrvException.h"

class ECrvCEPException : public ECrvException {
public:
    using ECrvException::ECrvException;
};

enum TCrvCEPWebService {
    wsNenhum,
    wsOpenCep  // the OpenCEP JSON API: <base>/<8 digits>
};

struct TCrvCEPEndereco {
    QString CEP;              // "01001-000"
    QString Tipo_Logradouro;  // "Praça" (split off the street name when it starts with one)
    QString Logradouro;       // "da Sé"
    QString Complemento;
    QString Bairro;
    QString Municipio;
    QString UF;
    QString CodigoIBGE;       // 7 digits; empty unless `PesquisarIBGE`
};

class TCrvCEP : public QObject {
    Q_OBJECT
public:
    explicit TCrvCEP(QObject* parent = nullptr);

    TCrvCEPWebService WebService = wsOpenCep;
    bool PesquisarIBGE = true;
    // Service address; starts from the setting `[CONSULTAS] URLCEP` of the ini file.
    QString URLBase;
    int TimeOut = 15000;  // milliseconds, connection and answer together
    QString ArquivoCA;    // extra trusted certificates (PEM); empty: the system's

    QList<TCrvCEPEndereco> Enderecos;

    // Returns the number of addresses found.
    int BuscarPorCEP(const QString& cep);

    static QString URLPadrao();

signals:
    void BuscaEfetuada();
};

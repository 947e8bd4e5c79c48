#pragma once

// Company-registry look-up by CNPJ over a public JSON web service.
//
// `Consulta` checks the CNPJ, asks the service and fills the result fields. It returns true
// when the registry answered with the company, false when it answered without one; every
// failure (invalid CNPJ, unknown CNPJ, no connection, time-out, an error answer, an
// unreadable answer) raises `ECrvConsultaCNPJException` with a Portuguese message.

#include <QDate>
#include <QString>

#include "CrvException.h"

class ECrvConsultaCNPJException : public ECrvException {
public:
    using ECrvException::ECrvException;
};

enum TCrvConsultaCNPJProvedor {
    cwsNenhum,
    cwsCNPJWS  // the CNPJ.ws public API: <base>/<14 digits>
};

class TCrvConsultaCNPJ {
public:
    TCrvConsultaCNPJ();

    TCrvConsultaCNPJProvedor Provedor = cwsCNPJWS;
    bool PesquisarIBGE = false;
    // Service address; starts from the setting `[CONSULTAS] URLCNPJ` of the ini file.
    QString URLBase;
    int TimeOut = 15000;  // milliseconds, connection and answer together
    QString ArquivoCA;    // extra trusted certificates (PEM); empty: the system's

    bool Consulta(const QString& cnpj);

    // Results of the last look-up (cleared at the start of each).
    QString CNPJ;           // formatted
    QString RazaoSocial;
    QString Fantasia;
    QString Endereco;       // street type and street ("RUA LOPES QUINTAS")
    QString Numero;
    QString Complemento;
    QString Cidade;
    QString CEP;            // "22460-901"
    QString Bairro;
    QString UF;
    QString Telefone;       // "(21)2540-2623"
    QString EndEletronico;  // e-mail
    QDate Abertura;         // opening date
    QString CodigoIBGE;     // city code, only with `PesquisarIBGE`

    static QString URLPadrao();

private:
    void Limpar();
};

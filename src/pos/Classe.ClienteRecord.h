#pragma once

#include <QString>

// The consumer of a sale, read from the customer register. Every load clears
// it first; a failed look-up leaves it empty (GetCliente keeps the document,
// so it still reaches the sale and its NFC-e).
struct TClienteRecord
{
    int IDCliente = 0;
    QString Documento;
    QString Nome;
    QString NomeFantasia;
    QString Endereco;
    QString Numero;
    QString Complemento;
    QString Referencia;
    QString Bairro;
    int IDCidade = 0;
    QString Cidade;
    QString Fone;
    int IDUF = 0;
    QString UF;
    int CEP = 0;
    int IDPais = 1058;
    QString Pais = QStringLiteral("BRASIL");
    QString Email;

    void Limpar();
    // The customer of that code (none for a negative code).
    void GetByID(int aCliente);
    // The customer whose CPF/CNPJ is stored as the bare digits or masked.
    void GetCliente(const QString& aDocumento);
};

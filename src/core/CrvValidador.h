#pragma once

// Validation and formatting of Brazilian documents: CPF, CNPJ, state registration (IE) of
// each of the 27 states, CEP and GTIN (with its GS1 prefix).
//
// Two ways in:
// - the component `TCrvValidador`, driven the way the screens use it: set `IgnorarChar`,
//   `TipoDocto`, `Documento` (and `Complemento`, the state abbreviation, for an IE), then
//   `Validar()` / `MsgErro` and `Formatar()`;
// - the free functions below, for code that only needs a yes/no or a mask.
//
// The free checks ignore blanks around the text and the characters ".", "/" and "-" inside
// it (so "123.456.789-09" and "12345678909" are the same CPF); any other character makes
// the document invalid.

#include <QString>

enum TCrvValidadorDocto {
    docCPF,
    docCNPJ,
    docInscEst,     // state registration; `Complemento` holds the state ("SP")
    docCEP,
    docGTIN,        // GTIN-8/12/13/14: length, check digit and GS1 prefix
    docPrefixoGTIN  // only the GS1 prefix of a GTIN
};

class TCrvValidador {
public:
    // Characters removed from `Documento` before checking and formatting.
    QString IgnorarChar = QStringLiteral("./-");
    TCrvValidadorDocto TipoDocto = docCPF;
    QString Documento;
    QString Complemento;

    // True when `Documento` is a valid document of `TipoDocto`; otherwise `MsgErro` says why.
    bool Validar();
    // Empty after a successful `Validar()`.
    QString MsgErro;

    // `Documento` written with the mask of its kind ("000.000.000-00", "00.000.000/0000-00",
    // "00000-000", the IE mask of the state in `Complemento`). A text that does not fit the
    // mask (wrong number of digits, foreign characters) comes back as it was given.
    QString Formatar() const;
};

// ---- Checks (true when valid) -------------------------------------------------------

// 11 digits, both check digits right, not all digits equal.
bool ValidarCPF(const QString& cpf);
// 14 digits, both check digits right, not all digits equal.
bool ValidarCNPJ(const QString& cnpj);
// State registration of the state `uf` (abbreviation, any case). "ISENTO" (any case, blanks
// around) is valid for every state.
bool ValidarIE(const QString& ie, const QString& uf);
// 8 digits, not all zeros.
bool ValidarCEP(const QString& cep);
// GTIN-8, 12, 13 or 14 with a right check digit and a GS1 prefix open for trade items
// (restricted-circulation numbers such as in-store "2..." codes and coupons are refused).
bool ValidarGTIN(const QString& gtin);
// Only the GS1 prefix of a GTIN of a known length.
bool ValidarPrefixoGTIN(const QString& gtin);

// Empty when `documento` is valid as `tipo`, else the reason, in Portuguese, without a
// final period ("CPF inválido: dígito verificador não confere").
QString ErroDocumento(TCrvValidadorDocto tipo, const QString& documento,
                      const QString& complemento = QString());

// ---- Masks (a text that does not fit comes back unchanged) --------------------------

QString FormatarCPF(const QString& cpf);    // 000.000.000-00
QString FormatarCNPJ(const QString& cnpj);  // 00.000.000/0000-00
// CNPJ for 14 digits, CPF for 11; any other text unchanged.
QString FormatarCNPJouCPF(const QString& documento);
QString FormatarCEP(const QString& cep);    // 00000-000
// The state's own mask ("110.042.490.114" for SP, "224/3658792" for RS ...); "ISENTO" stays.
QString FormatarIE(const QString& ie, const QString& uf);
// (00)0000-0000, (00)00000-0000, 0000-0000, 00000-0000, 0800-000-0000.
QString FormatarFone(const QString& fone);

// ---- Check digits, for code that builds numbers --------------------------------------

// Check digit of the GTIN body (every digit but the last): weights 3,1,3,... from the right.
int DigitoGTIN(const QString& corpo);

#pragma once

// Access key of the electronic fiscal documents, numeric code, and the XML helpers of the
// signing step. The code checks and lookups are in pcnAuxiliar.h.

#include <QString>
#include <functional>

#include "CrvDFeException.h"
#include "CrvUtil.h"
#include "pcnAuxiliar.h"

// Digest choice of the signer.
enum TSSLDgst : uint8_t { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };

// ---- Random source -------------------------------------------------------------------------

// Fills `n` bytes with random data; true on success. The default is OpenSSL's RAND_bytes; an
// empty function restores it.
using TFonteAleatoriaDFe = std::function<bool(unsigned char* dados, int n)>;
void DefinirFonteAleatoriaDFe(TFonteAleatoriaDFe fonte);

// ---- Access key ----------------------------------------------------------------------------

// The 44-digit key. cNF: -1 or 0 draws a code (GerarCodigoNumerico), -2 or below gives zeros.
// digitoExtra: -1 for none, else 0..9 before a 7-digit code. Parts that do not fit their width
// (number >= 10^9, series >= 1000, ...) throw ECrvDFeException.
QString GerarChaveAcesso(int AUF, TDateTime ADataEmissao, const QString& ACNPJ, int ASerie, int ANumero,
                         int ATipoEmissao, int ACodigo, int AModelo = 55, int ADigitoExtra = -1);
// A random code of `tamanho` digits (7 or 8) that ValidarCodigoNumerico accepts. Draws from a
// cryptographic source; throws ECrvDFeException for another length or when the source fails.
int GerarCodigoNumerico(int numeroDoc, int tamanho = 8);
// False when the code equals the document number or a forbidden code of its length (7 or 8).
bool ValidarCodigoNumerico(int codigo, int numeroDoc, int tamanho = 8);
// Modulo-11 digit of the first 43 digits (0 for remainders 0 and 1); false unless exactly 43
// digits.
bool CalcularDigitoChaveAcesso(const QString& AChave, int& digito);
bool ValidarChaveAcesso(const QString& AChave);

QString ExtrairModeloChaveAcesso(const QString& AChave);
int ExtrairUFChaveAcesso(const QString& AChave);
QString ExtrairCNPJCPFChaveAcesso(const QString& AChave);
int ExtrairSerieChaveAcesso(const QString& AChave);
// Throws ECrvException when the model of the key is not a number.
int ExtrairCodigoChaveAcesso(const QString& AChave);
int ExtrairTipoEmissaoChaveAcesso(const QString& AChave);
int ExtrairDigitoChaveAcesso(const QString& AChave);

// ---- Signing helpers -----------------------------------------------------------------------

// The text contains "<signature" (any case).
bool XmlEstaAssinado(const QString& AXML);
// The same for an XML in UTF-8, read as it is (no copy of a whole document as text).
bool XmlEstaAssinado(const QByteArray& xml);
// Empty Signature element for the signer to fill.
QString MontarAssinaturaModelo(const QString& URI, bool incluirCertificado, const QString& identSignature,
                               TSSLDgst digest, const QString& identSignatureValue);
// Value of the identifier attribute of the first `elemento` ("Id" by default); empty when
// there is none. Throws ECrvDFeException when its quotes are missing.
QString ExtrairURI(const QString& AXML, const QString& elemento = QString(), const QString& atributo = QStringLiteral("Id"));
// The first `elemento` with `ns` as its only attribute (declaration kept); unchanged when it
// already declares a namespace; empty when the element is not there.
QString InserirNamespace(const QString& AXML, const QString& elemento, const QString& ns);
// Base64 of SHA-1 over CSRT + key in Windows-1252.
QString CalcularHashCSRT(const QString& CSRT, const QString& AChave);

#pragma once

// Code checks, formatting and lookups shared by the fiscal writer, reader and services.
// The checks never throw: a malformed value gives false (or -1).

#include <QDateTime>
#include <QString>
#include <functional>

#include "CrvIBGE.h"
#include "CrvTimeZone.h"
#include "CrvValidador.h" // ValidarCNPJ, ValidarCPF, ValidarIE, ValidarGTIN, ValidarPrefixoGTIN
#include "pcnConversao.h"

// ---- Injectable clock ----------------------------------------------------------------------

// The clock of the fiscal utilities (current year of the export checks, time-zone clock). The
// returned QDateTime carries the computer's UTC offset. An empty function restores the system
// clock.
using TRelogioDFe = std::function<QDateTime()>;
void DefinirRelogioDFe(TRelogioDFe relogio);
QDateTime AgoraDFe();

// ---- Code checks ---------------------------------------------------------------------------

// "YYMM": four digits, month 01..12.
bool ValidarAAMM(const QString& AAMM);
// One of the 27 state codes, 90 or 91.
bool ValidarCodigoUF(int codigo);
// One of the 27 abbreviations or "EX" (case-sensitive).
bool ValidarUF(const QString& UF);
// IBGE municipality code with its check digit; 9999999 (abroad) and the IBGE's exception codes.
bool ValidarCodigoMunicipio(int codigo);
// 1: a listed country; 0: not listed but its check digit is right; -1: invalid.
int ValidarCodigoPais(int codigo);
// CNPJ when more than 11 digits, else CPF.
bool ValidarCNPJouCPF(const QString& documento);
// Export registration: empty or twelve zeros, or 12 digits of a year near the current one.
bool ValidarNumeroRE(const QString& numero);
// Drawback act (9 digits, or 11 with a 2-digit prefix) with its modulo-11 digit.
bool ValidarDrawback(const QString& numero);
// RECOPI number: 20 digits with two check digits.
bool ValidarRECOPI(const QString& numero);
// NVE: two letters and four digits.
bool ValidarNVE(const QString& nve);
// Item of the national service list written without its point (101 for 1.01).
bool ValidarCListServ(int codigo);
// Model of a referenced paper invoice: 1 before layout 4.00, 1 or 2 from 4.00.
bool ValidarModeloNFReferenciada(int modelo, TpcnVersaoDF versao);
// SUFRAMA registration: at least nine digits (separators ignored), the ninth being the
// modulo-11 digit of the first eight.
bool ValidarISUF(const QString& isuf);

// ---- Formatting ----------------------------------------------------------------------------

// Digits of the key in groups of four separated by a blank.
QString FormatarChaveAcesso(const QString& chave);
// "000.000.123": trimmed, zero-padded to nine (a longer text keeps its first nine).
QString FormatarNumeroDocumentoFiscal(const QString& numero);
// Zero-padded to `tamanho`; a longer text keeps its last `tamanho` characters.
QString PreencherZerosEsquerda(qint64 valor, int tamanho);

// ---- Time zone -----------------------------------------------------------------------------

// Wall-clock time now in the configured zone: the computer's own (tzSistema), the state's
// (tzPCN) or TimeZoneStr (tzManual). The setting also becomes the process-wide one.
QDateTime DataHoraNoFusoConfigurado(const TTimeZoneConf& conf, const QString& uf);

// ---- Municipality table --------------------------------------------------------------------

// The process's table object; its cache file is `pasta` (the executable's folder when empty)
// + "CrvIBGE.txt".
TCrvIBGE& ObterIBGE(const QString& pasta = QString());
// Name of the municipality (and its state in xUF); both empty when the code is not found or
// its first two digits are not a state code. A failing table throws ECrvDFeException when
// `lancarExcecao`, else gives empty texts.
QString ObterNomeMunicipio(int codigo, QString& xUF, const QString& pasta = QString(), bool lancarExcecao = true);
// Code of the first municipality of that name (case and accents ignored) in the state; 0 when none.
int ObterCodigoMunicipio(const QString& xMun, const QString& xUF, const QString& pasta = QString());

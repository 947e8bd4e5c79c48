#pragma once

// Plain routines shared by the screens: text and value helpers, batch numbers, the internet
// probe, printed-line alignment. They keep no state (the probe's destination is a setting).

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>

#include "CrvTipoSSL.h"
#include "Currency.h"
#include "IniFile.h" // LerParametroIni

class QLineEdit;

// ---- Text and value helpers ------------------------------------------------

// True when every character is '0'..'9'; true for an empty text.
bool ApenasDigitos(const QString& texto);
// Every occurrence of `busca` replaced, left to right, without overlaps; an empty `busca`
// changes nothing.
QString SubstituirTexto(const QString& texto, const QString& busca, const QString& troca);
// "0" in front until the text has `tamanho` characters; a longer text comes back unchanged.
QString ZerosEsquerda(const QString& texto, int tamanho);
// Digits of the text masked as CPF (11) or CNPJ (14); more than 15 digits give "0", any other
// count an empty text.
QString FormatarCPFCNPJ(const QString& texto);
// The text read as a date ("dd/mm/yyyy", "d/m/yy", "d/m"), today when it is not one, written
// back as "dd/mm/yyyy".
QString ValidarData(const QString& texto);
// valor - valor x percentual / 100 (and +), exact, rounded to 4 decimals halves to even.
// A percentage of 0 or less leaves the value unchanged.
Currency DescontarPercentual(Currency valor, Currency percentual);
Currency AcrescentarPercentual(Currency valor, Currency percentual);
// First character upper case, the others lower case.
QString PrimeiraMaiuscula(const QString& texto);
// File name without folder (either slash) and without its last extension.
QString NomeArquivoSemExtensao(const QString& caminho);
// Null/invalid; int, float or Currency equal to 0; the date 30/12/1899 (or an invalid date);
// a text of nothing but blanks. Anything else (bool, 64-bit integer, ...) is never empty.
bool EstaVazio(const QVariant& valor);

// Names of the classes registered by name (RegistroClasses.h), in registration order.
class TClassesEnum
{
public:
    void EnumClasses(QStringList* lista) const;
};
void ListarClasses(QStringList& lista);

// ---- General helpers ------------------------------------------------------------

inline QString IIf(bool condicao, const QString& seVerdadeiro, const QString& seFalso)
{
    return condicao ? seVerdadeiro : seFalso;
}
// The edit's text as a number with "," as decimal separator; 0 when it does not convert.
double TextoParaValor(const QLineEdit* edit);
double TextoParaValor(const QString& texto);
class TCrvQuery;
// Display formats of an open query's fields: integers "#,##", floats and money "#,##0.00",
// dates "dd/mm/yyyy". Other fields are left alone.
void FormatarCamposGrade(TCrvQuery& query);
// Version "major.minor.release.build" of a program file: the running executable reports the
// program's version; files without version information give an empty text.
QString VersaoArquivo(const QString& arquivo);
// True when `valor` equals one of the numbers, compared as money (4 decimals).
bool ValorNaLista(std::initializer_list<double> lista, Currency valor);
// Serial of the volume of a drive letter as 8 upper-case hex digits: drive "C" is this
// machine's identity (the first 8 hex digits of /etc/machine-id); otherwise "00000000".
QString SerialVolume(const QString& letra);
// Same, reading the identity from a given file (tests).
QString SerialVolume(const QString& letra, const QString& arquivoMachineId);
// Now as "yyyymmddhhnnss" (batch numbers of NF-e and NFC-e requests).
QString GerarLote();
QString GerarLoteNFCe();
// Now as the number yymmddhhnn (fits 64 bits for any date).
qint64 GerarIdLote();
qint64 GerarIdLote(const QDateTime& momento);

// True when a TCP connection to the probe host opens within 1000 ms. Host and port: the
// environment variables CARAVO_INTERNET_HOST / CARAVO_INTERNET_PORTA, else the ini's
// PARAMETROS/InternetHost and InternetPorta, else "www.google.com":80.
bool TemInternet();


// LT_TLSv1_2 for exactly "LT_TLSV1_2", LT_all for anything else (the fiscal component sets
// its transport's type from it).
TSSLType TipoSSLConfigurado(const QString& tipo);

// Receipt-printer model index of a model name (case-insensitive): "ppTexto" 0, "ppEscPosEpson" 1,
// "ppEscBematech" 2, "ppEscDaruma" 3, "ppEscVox" 4, "ppEscDiebold" 5, "ppEscEpsonP2" 6,
// "ppCustomPos" 7; anything else 0.
int ModeloPosPrinter(const QString& modelo);

// Last n characters of (n blanks + text), first n of (text + n blanks).
QString AlinharDireita(const QString& texto, int n);
QString AlinharEsquerda(const QString& texto, int n);

int MesData(const QDate& data);
int AnoData(const QDate& data);

// valor x percentual / 100 rounded to 4 decimals by the ABNT rule, on the exact value.
Currency CalcularPercentual(Currency valor, Currency percentual);

// The characters 0 to 9 of the text, in order.
QString SomenteNumeros(const QString& texto);

// A total split into n instalments of the same value to 2 places; the last one (the first with
// `restoNaPrimeira`, as a payment form may ask) takes what the rounding left over, so the
// instalments always add up to the total. n below 1 gives none.
QList<Currency> DividirEmParcelas(Currency total, int n, bool restoNaPrimeira = false);

// A payment form's "Centavos" (ARREDONDAR): 'P' puts the rounding's cents on the first instalment.
inline bool RestoNaPrimeiraParcela(const QString& arredondar) { return arredondar.trimmed().toUpper() == u"P"; }

// The due date of an instalment `dias` days after `base`; with `diaVencimento` above 0 the date
// moves to that day of its month, or to the month's last day when the month is shorter.
QDate VencimentoParcela(const QDate& base, int dias, int diaVencimento = 0);

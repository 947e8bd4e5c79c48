#pragma once

// What the NFC-e lists do to a stored sale, apart from their windows: the back-office list's
// SQL, the checks and the single write unit of a cancellation, the write-back of a resend, the
// recovery of a document's status, and the recording of voided numbers. The windows
// (uNFCe.h, uManutencaoNFCePDV.h) only choose the row and show the messages.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantHash>
#include <functional>

#include "DestinoDocumento.h"

class TCrvNFe;
class NotaFiscal;

// The columns of a sale row the lists act on.
struct TVendaNFCe
{
    int Codigo = 0, Numero = 0, Empresa = 0, Caixa = 0, Usuario = 0, Cliente = 0;
    QString Serie, TipoNF, Arquivo, Chave, Protocolo, Recibo, Transmitido, Operacao, Situacao, Terminal;
    QDate Emissao;
    bool Cancelada() const { return Operacao == u"CANCELADA"; }
    // The row of CODIGO `codigo` (Codigo 0 when there is none).
    static TVendaNFCe Ler(int codigo);
};

// The back-office list: company, period, client (0: all), search column and text, state tab.
struct TFiltroNFCe
{
    int Empresa = 0;
    int Cliente = 0;
    QDate Inicio, Fim;
    int Coluna = 0;      // 0 number, 1 issue date, 2 exit date, 3 client, 4 key, 5 protocol, 6 total
    QString Texto;       // the search box
    int Aba = 0;         // 0 Transmitidos .. 6 Denegado
    bool Decrescente = false;
};
// The list's SQL with every typed value bound; false (nothing built) when the "Total" text is
// not a number.
bool MontarListaNFCe(const TFiltroNFCe& filtro, QString& sql, QVariantHash& parametros);
// The state code each tab selects ('100', 'D', 'I', 'G', '0', '3', '301'); the list's "Denegado"
// tab takes every code of denial ('110', '205', '301', '302', '303').
QString SituacaoDaAba(int aba);

// ---- cancellation

// Why the sale cannot be cancelled locally (one of its titles is settled, or no open register
// can take the reversal), or empty. `caixa` gets the register the reversal goes to: the sale's
// own when open, else the user's open register on this terminal.
QString RecusaCancelamento(const TVendaNFCe& venda, int idUsuario, const QString& terminal, int& caixa);

// What SEFAZ answered to a cancellation event.
struct TRetornoCancelamento
{
    QDateTime Momento;
    int Status = 0;
    QString Motivo, Protocolo;
    QByteArray Xml; // the processed event, when SEFAZ registered it
};

// A cancellation event SEFAZ registered: 135, or 155 (registered out of time).
bool CancelamentoRegistrado(int cStat);

// Sends the cancellation event of the document in `arquivo` through `nfe` (lists cleared, the
// file loaded) and returns the first reply (its reason bounded as every SEFAZ text); refusals of
// the batch and transport failures raise. A registered event is kept as its procEventoNFe file.
TRetornoCancelamento EnviarCancelamentoNFCe(TCrvNFe& nfe, const QString& arquivo, const QString& justificativa,
                                            const QString& cnpj, qint64 lote);

// The cancellation in one transaction: the row (with the event's reply when there is one, else
// as a non-fiscal sale's), the stock returned, receivables and card rows deleted and one
// opposite movement per kind the sale credited on its register, booked on `caixa`. Recorded through
// the owner (RegistrarCancelamento), which reads the row again under lock first: false, with nothing
// changed, when it is already cancelled (by another terminal meanwhile), so the reversal happens once.
bool GravarCancelamentoVenda(const TVendaNFCe& venda, const TRetornoCancelamento* evento, int caixa, int idUsuario,
                             const QString& terminal);

// ---- resend and recovery

// A resend SEFAZ authorised (100/150), recorded through the owner (AutorizarDocumento) under the
// row's lock: refused when the protocol's key is not the row's signed one or the row was
// cancelled or voided meanwhile. The row is then transmitted ('SIM').
TEstadoDocumento GravarRetornoEnvio(int codigo, NotaFiscal& nota);
// A resend SEFAZ denied (DenegarDocumento): its code, protocol and reason; the sale is released as
// not authorised ('NAO') and listed on the denied tab. Refused for another key, a cancelled row.
TEstadoDocumento GravarDenegacao(int codigo, const QString& chave, int status, const QString& protocolo,
                                 const QString& motivo);

// Queries the row's document at SEFAZ. Authorised (100, or 150 out of time): the XML is saved and
// the row gets protocol, file and that code (AutorizarDocumento; the text returned is empty). Any
// other status returns "Status:\r<code>-<reason>"; on 613 the row takes the key SEFAZ names with
// its file only when that file exists (AdotarChaveDaSefaz), otherwise the text also names both
// keys. What the owner refuses (another terminal cancelled it meanwhile...) is added to the text.
QString RecuperarSituacaoNFCe(TCrvNFe& nfe, const TVendaNFCe& venda);

// The row's DANFC-e was printed again from a list: its mark, in an act of its own (no right: the
// print was the person's; the row is the session's company's).
void MarcarDANFCeImpressa(int codigo);

// The status window's text of the row's document after a query.
QString TextoSituacaoNFCe(TCrvNFe& nfe, const QString& arquivo);

// ---- voiding

// A number no document will take that SEFAZ could not be asked to void: a row in 'G'
// ("Gravados") so it is voided from the list later (voiding it turns the row to 'I'); the owner's
// ListarNumeroParaInutilizar.
void ListarParaInutilizar(int empresa, const QString& modelo, const QString& serie, int numero);

// Why numbers `inicial`..`final` of model `modelo` and series `serie` cannot be voided, or empty:
// the owner's check (VerificarInutilizacao) of open sales and documents SEFAZ holds or may hold.
QString RecusaInutilizacao(int empresa, const QString& modelo, const QString& serie, int inicial, int final);

// Records numbers `inicial`..`final` of model `modelo` and series `serie` as voided for the
// company through the owner (RegistrarInutilizacao: 'I' rows with the key "CHAVE NÃO GERADA", in
// one transaction, each row checked again under lock). Raises, writing nothing, when the range is
// refused. Nothing when `final` is below `inicial`.
void MarcarInutilizadas(int empresa, const QString& modelo, const QString& serie, int inicial, int final);

// The back-office component (the NF-e data module's CrvNFe1) configured from the company and
// set to NFC-e; every back-office NFC-e action takes it from here (tests put their own).
extern std::function<TCrvNFe&()> ComponenteNFCeRetaguarda;

// Once the sale's own document is authorised (100/150), the first attempt it kept pending takes
// the road of every key waiting at SEFAZ (ResolverChavesPendentes, with the company's other keys):
// authorised there it is cancelled by substitution with the sale's key, unknown (217) its number
// voided, cancelled already recorded; no answer leaves it pending. Returns what the operator must
// read (empty when nothing was pending).
QString ResolverNFCePendente(TCrvNFe& nfe, int codigo);

#pragma once

// The NF-e road's transitions of the owner of a number's fate (DestinoDocumento.h): VENDAS rows
// of TIPO_NF 'NFE', model 55, for the entry form's transmission and the NF-e manager. Each is a
// TransicaoDocumento: one unit that locks the note's row, reads its state afresh and refuses what
// the rules forbid with EDestinoRecusado; the screens never write these columns themselves.
//
// A number has one key at SEFAZ: a second key for the number of a note only comes when SEFAZ
// received nothing of the first (it is then given up), or once the first is kept pending on the
// row (NFCE_CHAVE_PENDENTE / NFCE_ARQUIVO_PENDENTE, as for the counter) and the note moved to the
// next number.

#include <QString>
#include <functional>

#include "DestinoDocumento.h"

// What the note's state means on the NF-e road (its rows may carry no MODELO; '7' is contingency,
// '5' voided). SEFAZ may hold the note's document: answered 100/150/103/105/204 or denied,
// cancelled, transmitted, or signed with a key recorded before a send (sent, or sent without an
// answer).
bool SefazPodeTerNFe(const TEstadoDocumento& d);
bool ContingenciaNFe(const TEstadoDocumento& d);  // '7'
bool CanceladaNFe(const TEstadoDocumento& d);
bool InutilizadaNFe(const TEstadoDocumento& d);

// Items, totals and the recipient of the note may still change: no document of it that SEFAZ may
// hold, none issued in contingency, not closed, cancelled or voided.
bool AlteravelNFe(const TEstadoDocumento& d);
// Refuses such a change otherwise, saying why.
void ExigirAlteravelNFe(const TEstadoDocumento& d);

// The note takes the next number of the sequence, unless it has one; the number it holds.
int NumerarNFe(int codigo);

// The signed document's key and file, recorded before anything goes to SEFAZ; `junto` runs in the
// same unit. Refused when the note holds another key that SEFAZ may hold, unless `naoRecebida`:
// SEFAZ's direct answer to the send said it received nothing (108/109, no connection), so the
// first key is given up and the same number goes into contingency.
void AssinarNFe(int codigo, const QString& chave, const QString& arquivo, bool naoRecebida,
                const std::function<void(TCrvConexao&)>& junto = {});

// The send of the note's key is about to leave: from here SEFAZ may hold it whatever stops the
// road (an answer lost, the terminal killed), so its record goes from signed to sent and the road
// of what waits at SEFAZ asks about it until an answer fixes its fate. The unit (attachment) that
// sends is recorded with it, also over another unit's earlier send. Nothing when the row holds
// another key or SEFAZ's answer about it is recorded already.
void EnvioNFe(int codigo, const QString& chave);
// SEFAZ does not know the key recorded as sent (217): it is signed and not at SEFAZ, and goes out
// when the note is transmitted again. Only the unit (attachment) that recorded the send, or any
// once that unit is gone, returns it: a send still on its way may yet reach SEFAZ. False when the
// key stays sent.
bool EnvioNFeNaoConsta(int codigo, const QString& chave);

// Why the note's number may not be signed or sent: a voiding of it asked of SEFAZ (answered or
// not) or registered there; empty when none. Read on `c` inside a unit, else on the shared
// connection.
QString NumeroEmInutilizacaoNFe(const TEstadoDocumento& d, TCrvConexao* c = nullptr);

// SEFAZ refused the note's key (a rejection of the send): it holds nothing under it. The note keeps
// number and key to be corrected and sent again, or its number voided.
void RejeitarNFe(int codigo, const QString& chave, int cStat, const QString& motivo);

// The fate of the note's key is unknown (SEFAZ may hold it): the key stays pending on the row with
// its file and the note takes the next number, in one unit. Returns that number. Refused when
// another key is pending already, or the row no longer holds `chave`. `chaveNaSefaz`: SEFAZ holds
// the note's number under that other key (539) and it is the one kept pending, without a file.
int PendenteNFeComProximoNumero(int codigo, const QString& chave, const QString& chaveNaSefaz = {});

// The note's pending first key settled at SEFAZ, in one unit: cancelled there (`cancelada`, with
// the cancellation's status, protocol and processed event, kept with the key's record), or unknown
// to SEFAZ and its number voided. Its number keeps a row saying so and the note's pending columns
// are cleared. Refused without a pending key.
void PendenteNFeResolvida(int codigo, bool cancelada, int cStat, const QString& protocolo, const QByteArray& xml = {});

// What the transmission writes back. Denied: its own code and protocol, nothing posted.
struct TRetornoNFe
{
    QString Chave, Arquivo, Protocolo, Motivo, Codigo, Certificado;
    bool Transmitida = false;  // SEFAZ confirmed it (authorised or denied)
    bool Fechar = false;       // issued (authorised or contingency): closed and posted
};
// Writes the note's answer; `junto` runs in the same unit, told whether this closes the note for
// the first time (the postings go only then: a note closed already is never posted again).
// Refused when the note was cancelled or voided meanwhile, or holds another key.
void RegistrarRetornoNFe(int codigo, const TRetornoNFe& r, const std::function<void(TCrvConexao&, bool primeira)>& junto);

// A cancellation SEFAZ registered (135, 155, or a query showing 101/151/155). `reverter` (stock,
// cash, PIX) runs in the same unit only when the note was not cancelled yet: false when another
// terminal had recorded it (nothing is reversed again).
// `xml`, the processed event, is kept with the key's record in the same unit.
bool RegistrarCancelamentoNFe(int codigo, int cStat, const QString& protocolo, const QString& motivo,
                              const std::function<void(TCrvConexao&)>& reverter, const QByteArray& xml = {});

// A correction letter SEFAZ registered under `sequencia`: the note's sequence goes to it (never
// back) and its mark is appended to the SEFAZ text for the lists, on the locked row.
void RegistrarCartaCorrecaoNFe(int codigo, int sequencia, const QString& marca,
                               const std::function<void(TCrvConexao&)>& junto = {});

// The note's transmission begins (STATUS 'NAO' while it is not issued): refused once the note is
// issued (a closed note never reopens) or cancelled or voided. The row's state, to correct a
// screen's copy.
TEstadoDocumento IniciarEmissaoNFe(int codigo);

// Refuses voiding NF-e numbers `inicial`..`final` of the series when one of them belongs to a note
// SEFAZ may hold, issued in contingency, authorised, cancelled, or open and not signed yet, or to
// a first key kept pending; checked before SEFAZ is asked. A note SEFAZ refused may be voided.
void VerificarInutilizacaoNFe(int empresa, const QString& serie, int inicial, int final);
// SEFAZ voided the numbers: each gets its voided row (a note SEFAZ refused turns voided and loses
// its open instalments, a number without a note gets one), in one unit, checked again.
void RegistrarInutilizacaoNFe(int empresa, const QString& serie, int inicial, int final, int cStat,
                              const QString& protocolo);

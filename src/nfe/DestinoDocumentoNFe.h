#pragma once

// What becomes of an NF-e's number (VENDAS rows of TIPO_NF 'NFE', model 55), for the entry form's
// transmission and the NF-e manager. Each transition is one unit (RepetirEmConflito, so it joins a
// caller's unit already open) that locks the note's row, reads its state afresh and refuses what
// the rules forbid with a message; the screens never write these columns themselves.
//
// A number has one key at SEFAZ: a second key for the number of a note only comes when SEFAZ
// received nothing of the first (it is then given up), or once the first is kept pending on the
// row (NFCE_CHAVE_PENDENTE / NFCE_ARQUIVO_PENDENTE, as for the counter) and the note moved to the
// next number.

#include <QString>
#include <functional>

class TCrvConexao;

// The fiscal columns of a note as read under its lock.
struct TEstadoNFe
{
    bool Existe = false;
    int Numero = 0;
    QString Status;     // STATUS: 'SIM' once closed (issued and posted)
    QString Operacao;   // 'CANCELADA', 'I'
    QString Situacao;   // NFE_SITUACAOCODIGO: '1' open, '7' contingency, SEFAZ's code, '3', '5'
    QString Chave;      // NFE_CHAVEACESSO
    QString Arquivo;    // NFE_ARQUIVO
    QString Transmitido;
    QString ChavePendente;
};

// SEFAZ may hold the note's document: answered 100/150/103/105/204 or denied, cancelled, or signed
// with a key recorded before a send (sent, or sent without an answer).
bool SefazPodeTerNFe(const TEstadoNFe& e);
bool ContingenciaNFe(const TEstadoNFe& e);  // '7'
bool CanceladaNFe(const TEstadoNFe& e);

// Locks and reads the note's row inside the caller's transaction (the main connection).
TEstadoNFe TravarNFe(int codigo);

// The note takes the next number of the sequence, unless it has one; the number it holds.
int NumerarNFe(int codigo);

// The signed document's key and file, recorded before anything goes to SEFAZ; `junto` runs in the
// same unit. Refused when the note holds another key that SEFAZ may hold, unless `naoRecebida`:
// SEFAZ's direct answer to the send said it received nothing (108/109, no connection), so the
// first key is given up and the same number goes into contingency.
void AssinarNFe(int codigo, const QString& chave, const QString& arquivo, bool naoRecebida,
                const std::function<void(TCrvConexao&)>& junto = {});

// The fate of the note's key is unknown (SEFAZ may hold it): the key stays pending on the row with
// its file and the note takes the next number, in one unit. Returns that number. Refused when
// another key is pending already, or the row no longer holds `chave`. `chaveNaSefaz`: SEFAZ holds
// the note's number under that other key (539) and it is the one kept pending, without a file.
int PendenteNFeComProximoNumero(int codigo, const QString& chave, const QString& chaveNaSefaz = {});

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
bool RegistrarCancelamentoNFe(int codigo, int cStat, const QString& protocolo, const QString& motivo,
                              const std::function<void(TCrvConexao&)>& reverter);

// Refuses voiding NF-e numbers `inicial`..`final` of the series when one of them belongs to a note
// SEFAZ may hold, issued in contingency, authorised, or still open; checked before SEFAZ is asked.
void VerificarInutilizacaoNFe(int empresa, const QString& serie, int inicial, int final);
// SEFAZ voided the numbers: each gets its voided row (a note given up turns voided, a number
// without a note gets one), in one unit, checked again under the locks.
void RegistrarInutilizacaoNFe(int empresa, const QString& serie, int inicial, int final, int cStat,
                              const QString& protocolo);

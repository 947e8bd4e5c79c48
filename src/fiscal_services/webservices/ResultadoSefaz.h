#pragma once

// What a SEFAZ answer means for one document, in one place for the counter, its maintenance, the
// NF-e road and the NF-e manager. Five outcomes, decided from the document's own protocol (the
// protNFe whose chNFe is this key), never from the batch's status alone:
//   Autorizada   100/150 in this key's protocol;
//   Recebida     103/105, 204 (duplicate), or an answer that is not about this document (a
//                protocol for another key, another environment): settled by a query of the key;
//   Indisponivel 108/109, or no answer at all (time-out, transport, unreadable reply): the
//                document goes offline/contingency as when the internet is down;
//   Denegada     110, 205, 301, 302, 303 with this key's protocol: the number is used;
//   Rejeitada    anything else: the document keeps its number and key for correction and resend,
//                or its number is voided.
// A query answered 217 (unknown key) is a rejection here; the caller sends the same XML again.

#include <QString>

#include "pcnConversao.h"

class NotaFiscal;
class TCrvNFe;
class TNFeRecepcao;

// A reason text of a SEFAZ reply as a person or a column gets it: at most the layout's 255
// characters (a reply of any size is quoted by its start, as other outside text is).
QString TextoSefaz(const QString& texto);
class TNFeRetRecepcao;
class TNFeConsulta;

enum class TResultadoSefaz { Autorizada, Recebida, Indisponivel, Denegada, Rejeitada };

bool StatusAutorizado(int cStat);   // 100, 150
bool StatusDenegado(int cStat);     // 110, 205, 301, 302, 303
bool StatusRecebido(int cStat);     // 103, 105, 204
bool StatusIndisponivel(int cStat); // 108, 109
bool StatusCancelado(int cStat);    // 101, 135, 151, 155
constexpr int kStatusNaoConsta = 217; // query: the key is unknown to SEFAZ
constexpr int kStatusDuplicidadeOutraChave = 539; // the number is held under another key, named in the reason

// One answer as read: its own status and environment, and the one protocol it carries (if any).
struct TRespostaSefaz
{
    bool Respondeu = false; // false: time-out, transport failure, unreadable reply
    bool NadaEnviado = false; // the request never left (no connection): SEFAZ received nothing
    int cStat = 0;          // the reply's own status (batch or query)
    TpcnTipoAmbiente tpAmb = taHomologacao;
    QString chNFe;          // key of the protocol it carries; empty when none
    int cStatProtocolo = 0; // that protocol's status
    QString nProt;
    QString xMotivo;        // the protocol's reason, else the reply's
};

TResultadoSefaz ClassificarResultado(const QString& chave, TpcnTipoAmbiente ambiente, const TRespostaSefaz& r);
// The same for a loaded document (its key and environment); an authorisation whose protocol did
// not go into the document (a digest that differs...) settles nothing: received.
TResultadoSefaz ResultadoDoDocumento(const NotaFiscal& nota, const TRespostaSefaz& r);
// The status to show for the document: its own protocol's, else the reply's.
int StatusDaResposta(const QString& chave, const TRespostaSefaz& r);

// The answers of the component's services, for the document of `chave`. A service that holds no
// answer (its status 0) gives Respondeu false.
TRespostaSefaz RespostaDoEnvio(const TNFeRecepcao& envio);
TRespostaSefaz RespostaDoRetorno(TNFeRetRecepcao& retorno, const QString& chave);
TRespostaSefaz RespostaDaConsulta(TNFeConsulta& consulta);
// The answer to the last send of `nfe` (its batch query when SEFAZ took the batch asynchronously).
TRespostaSefaz RespostaDoUltimoEnvio(TCrvNFe& nfe, const QString& chave);

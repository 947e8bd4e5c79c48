#pragma once

// Correction letters of an NF-e whose fate SEFAZ may hold: each is recorded as asked before its
// request leaves (NFE_CARTAS_CORRECAO), so one SEFAZ registered whose answer was lost is settled by
// sending it again: registered (135, 136, or 573 with the key's query listing this very letter) -> the note's letter
// sequence moves and its mark is written, with the record, in one transition; refused -> the record
// is closed; no answer -> left asked and sent again at the next exchange with SEFAZ.

#include <QByteArray>
#include <QList>
#include <QString>

class TCrvNFe;

// The mark a registered letter leaves on the note's SEFAZ text.
extern const QString kMarcaCartaCorrecao;

struct TCartaPedida
{
    int Id = 0;
    int Empresa = 0;
    int Venda = 0;
    QString Chave;
    int Sequencia = 0;
    QString Correcao;
};

struct TRespostaCarta
{
    bool Respondeu = false; // SEFAZ's answer about this letter was read
    bool Registrada = false;
    bool DuplicidadeConfirmada = false; // 573: SEFAZ held this very letter already, as its query showed
    int Sequencia = 0; // the sequence it went under last (another letter's sequence moves it on)
    int cStat = 0;
    QString Protocolo, Motivo;
    QByteArray ProcEvento; // the processed event of a registered letter
};

// SEFAZ takes at most this many letters of a note.
inline constexpr int kMaxCartasPorNota = 20;

// Records the letter as asked under the note's next sequence, taken under the note's lock (its id
// and sequence back in `c`).
void PedirCartaCorrecao(TCartaPedida& c, const QString& usuario);
// The letters still asked: of the company (model 55), or of one note.
QList<TCartaPedida> CartasPedidas(int empresa);
QList<TCartaPedida> CartasPedidasDaNota(int venda);
// How many letters of the company wait.
int CartasAResolver(int empresa);
// Whether one of them was last sent before SEFAZ's last answer about an NF-e key, voiding or letter
// of the company: the exchange that just ended is the next one it waited for.
bool CartasEsperamResposta(int empresa);

// Sends the letter and settles it by SEFAZ's answer: registered (recorded on the note), refused
// (closed), or left asked (no answer, 108/109, a 573 the query could not tell). A 573 confirms it
// only when the key's query lists this letter (its sequence and text); a query listing another
// letter under that sequence moves this one to the next sequence, recorded before it is sent again.
// Never throws for SEFAZ's or the transport's failures.
TRespostaCarta EnviarCartaPedida(TCrvNFe& nfe, const QString& cnpj, const TCartaPedida& c);

#pragma once

// "F3 | Transmitir" of the NF-e entry form: checks the note's payment data, numbers it, builds,
// signs and validates its NF-e, sends it to SEFAZ (or issues it in contingency), writes the
// result back with the note's postings and closing in one transaction, then mails, prints and
// logs. A note SEFAZ may already hold (it has a key) is queried before anything is sent again.
// What SEFAZ answered is taken by the five outcomes of ResultadoSefaz: authorised (written back
// and closed), received (settled by a query of the key), unavailable (contingency), denied
// (written back with its own code, nothing posted) and rejected (number and key kept).

#include <functional>

#include <QString>

#include "webservices/ResultadoSefaz.h"

class TFrmCadNFe;
class TdmNFe;

class TTransmissaoNFe
{
public:
    TTransmissaoNFe(TFrmCadNFe& form, TdmNFe& dm);

    // The button's whole road; the form closes at its end. False when it stopped before the end.
    bool Executar();

    // The pause before the write-back (500 ms); tests replace it.
    std::function<void(int ms)> Esperar;
    // Runs inside the write-back transaction after the postings (tests inject a failure here).
    std::function<void()> AntesDeConfirmar;

    bool Contingencia() const { return FContigencia; }

private:
    bool TransmitirNFe();
    bool ConferirPagamento(const QString& tipo);
    bool FinalizarVenda();
    void GerarNumeroNFe();
    void ReabrirNota();
    void MontarEAssinar();
    bool ValidarRegras();
    bool ConsultarChave(const QString& chave);
    void EmitirEmContingencia();
    void GravarChave();
    TResultadoSefaz Enviar();
    TResultadoSefaz Consultar(const QString& chave);
    void EnviarEAcompanhar(bool emContingencia);
    [[noreturn]] void Denegar();
    [[noreturn]] void Pendente(const QString& chave);
    void GravarRetorno(bool denegada);
    void LancarFinanceiro();
    void DepoisDoRetorno();
    QString Campo(const char* nome) const;

    TFrmCadNFe& m_form;
    TdmNFe& m_dm;
    int inVenda = 0;
    bool FContigencia = false;
    bool m_jaFechada = false;  // STATUS 'SIM' before this transmission: already posted
    bool m_autorizada = false;
    QString m_chaveSemResposta;  // a key sent or asked for without an answer from SEFAZ
    TRespostaSefaz m_resposta;   // the last answer about this document (send or query)
};

// The entry form's transmit action through dmNFe.
void TransmitirNFe(TFrmCadNFe& form);

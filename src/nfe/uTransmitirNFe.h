#pragma once

// "F3 | Transmitir" of the NF-e entry form: checks the note's payment data, numbers it, builds,
// signs and validates its NF-e, sends it to SEFAZ (or issues it in contingency), writes the
// result back with the note's postings and closing in one transaction, then mails, prints and
// logs. A note SEFAZ may already hold (it has a key) is queried before anything is sent again.
// What SEFAZ answered is taken by the five outcomes of ResultadoSefaz: authorised (written back
// and closed), received (settled by a query of the key), unavailable (contingency), denied
// (written back with its own code, nothing posted) and rejected (number and key kept). SEFAZ
// unavailable as the direct answer to the send (nothing received) issues the same number in
// contingency; once SEFAZ may hold the key, a fate still unknown keeps that key pending on the
// note and the contingency document takes the next number. Every write goes through the note's
// transitions (DestinoDocumentoNFe.h).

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
    bool PagamentoPronto(const QString& tipo);
    bool ConferirPagamento(const QString& tipo);
    bool SemPagamento() const;
    bool FinalizarVenda();
    // "Finalizar Nota Fiscal e baixar estoque?", asked before the act begins; false when refused
    bool ConfirmarFinalizacao();
    bool m_finalizacaoConfirmada = false;
    bool TomarEstadoDaNota();
    bool NumeroLivreDeInutilizacao();
    void GerarNumeroNFe();
    void ReabrirNota();
    void MontarEAssinar();
    bool ValidarRegras();
    bool ConsultarChave(const QString& chave);
    [[noreturn]] void DuplicidadeComOutraChave(const QString& chave);
    void NaoRecebida();
    void Desconhecida();
    void EmitirEmContingencia();
    void GravarChave();
    TResultadoSefaz Enviar();
    TResultadoSefaz Consultar(const QString& chave);
    void EnviarEAcompanhar(bool emContingencia);
    [[noreturn]] void Denegar();
    [[noreturn]] void Pendente(const QString& chave);
    void GravarRetorno(bool denegada);
    void DepoisDoRetorno();
    void AvisarContingencia();
    QString ResolverPendente();
    QString Campo(const char* nome) const;

    TFrmCadNFe& m_form;
    TdmNFe& m_dm;
    int inVenda = 0;
    bool FContigencia = false;
    bool m_autorizada = false;
    bool m_naoRecebida = false;    // SEFAZ received nothing of the key: the same number goes into contingency
    bool m_proximoNumero = false;  // the key's fate is unknown: kept pending, contingency under the next number
    TRespostaSefaz m_resposta;     // the last answer about this document (send or query)
};

// The entry form's transmit action through dmNFe.
void TransmitirNFe(TFrmCadNFe& form);

// The conclusion of a note SEFAZ authorised, in the unit that records its answer (`c`): the cash,
// card or PIX posting when this closes it the first time (`primeira`), its stock and open
// receivables (SPNFE_PROCESSAR 'FECHAR'), its order invoiced and the client's last sale. Every road
// that finds it authorised concludes it so: its transmission and the settlement of keys. The money
// goes under `usuario` into register `caixa` (the transmitting session's); without them (the
// settlement, whoever runs it) into the note's own register under its user, that register closed
// into the same user's open one, and with neither open it is refused.
class TCrvConexao;
void ConcluirNFe(TCrvConexao& c, int venda, bool primeira, int caixa = 0, int usuario = 0);
// The money of notes concluded by the settlement when no register was open (in no register,
// EFETIVADO 'NAO'): how many of the company's (of `venda` only, when given) wait.
int DinheiroNFeSemCaixa(int empresa, int venda = 0);
// Puts that money into the settling user's open register; what happened, or why it still waits
// (empty when nothing waits).
QString LancarDinheiroNFeSemCaixa(bool manual);

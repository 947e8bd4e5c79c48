#pragma once

// The actions both NFC-e lists run on a listed sale (back office and sale screen), with their
// messages and the status window; they differ only in a few texts, told by the list kind.

#include <QString>
#include <functional>

#include "NFCeManutencao.h"

class QWidget;
class TCrvNFe;
class TCrvDFeDANFeReport;

// Ends an action quietly (its message, if any, was shown).
struct EAbortNFCe
{
};

// Runs an action: a quiet end stays quiet, any other failure reaches the default handler.
void ExecutarAcaoNFCe(const std::function<void()>& f);

class TAcoesNFCe
{
public:
    enum TLista { Retaguarda, PDV };
    TAcoesNFCe(QWidget* dono, const TVendaNFCe& venda, TLista lista) : m_dono(dono), m_venda(venda), m_lista(lista) { }

    // False, with its message, for a row already sent or cancelled.
    bool PodeReenviar() const;
    // Sends the row's document again through `nfe` and records an authorisation or a denial
    // through the number's owner, then mails the XML to the accountant.
    void ReenviarNFCe(TCrvNFe& nfe);
    // The cancellation at SEFAZ with its checks, justification and local write; true when recorded.
    bool CancelarNFCe(TCrvNFe& nfe, const QString& naturezaFiscal);
    // The cancellation of a non-fiscal sale; true when recorded.
    bool CancelarVendaPDV();

private:
    QString Numero() const;
    // The register the reversal goes to, or 0 after the refusal's message.
    int CaixaDoEstorno() const;

    QWidget* m_dono;
    TVendaNFCe m_venda;
    TLista m_lista;
};

// An offline NFC-e's document sent from its file through `nfe` (asked about by its key when SEFAZ
// received it without a result): an authorisation or a denial recorded through the number's
// owner; otherwise the row stays to be sent again, `Aviso` saying why. No message is shown.
struct TEnvioNFCeOffline
{
    enum { Pendente, Autorizada, Denegada } Desfecho = Pendente;
    bool Respondeu = false;
    QString Aviso;
};
TEnvioNFCeOffline EnviarNFCeOffline(TCrvNFe& nfe, int codigo, const QString& arquivo);

// The company's NFC-e keys still to settle asked about through `nfe` (ChavesPendentes.h). By hand
// (`manual`) the person reads what happened to each and which still wait; without anyone asking
// (screens opening, after an exchange) it runs only when SEFAZ can be reached and says only what
// was settled (`sondar` false: after SEFAZ answered, without probing the internet). Returns how
// many keys still wait.
// At the cashier's own screen (`avisar` false) nothing settled on its own is shown: it is logged;
// the send of the sale it holds (`emTela`) waits for that sale's F5, which prints and opens the drawer.
// The lists (`concluirAbertas`) also conclude a sale recorded authorised whose conclusion was never
// written; the counter leaves it to the F5 of the sale it restores, which prints its receipt.
int ResolverPendentesNFCe(TCrvNFe& nfe, bool manual, bool sondar = true, bool avisar = true, int emTela = 0,
                          bool concluirAbertas = false);
// After an exchange in which SEFAZ answered: the keys last tried before that answer are asked
// about (quietly when nothing is settled; failures leave them for the next exchange).
void ResolverDepoisDaResposta(TCrvNFe& nfe);
// The caption of the maintenance screens' button, with how many keys wait.
QString TextoBotaoPendentes();

// The company's fiscal kind ('NFCE' or 'SAT').
QString NaturezaFiscalEmpresa();
// The NF-e, NFC-e, SAT and integrator folder sets under the Caravo root.
void CriarPastasNFCe();

// The roll-paper DANFCe report the back office prints and saves with (the NF-e data module's).
extern std::function<TCrvDFeDANFeReport*()> DANFCeRetaguarda;
// Prints the row's DANFCe through that report (list cleared, file loaded); the component's own
// report is restored afterwards, also after an error.
void ImprimirDANFCeRetaguarda(TCrvNFe& nfe, const TVendaNFCe& venda);
// Saves the PDF of the component's first document through that report (nothing without one).
void SalvarPDFNFCe(TCrvNFe& nfe);

// The text sale receipt of a non-fiscal sale (64 columns) and its printing on the terminal's printer.
QStringList LinhasReciboVenda(int codigo);
void ImprimirReciboVenda(int codigo);

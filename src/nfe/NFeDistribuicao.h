#pragma once

// Documents addressed to the company, fetched from the national distribution service and handed
// to the purchase import: one note by its access key, or the next batch after the last NSU the
// company keeps.
//
// Every full note is written as "<root>/ENTRADA/<issuer CNPJ>/<20yy>/<mm>/<key>-nfe.xml", the year
// and month of its own key, which is where the import looks. Keys and NSUs from the typist or the
// service are checked before they name a file or are stored, and nothing is written outside the
// entry folder and the temporary folder. The last NSU moves only after every full note of the
// batch was imported (or found already imported): a failing import fetches the batch again.

#include <QString>

#include <functional>

class TCrvNFe;

// "<root>/ENTRADA", created when missing.
QString PastaEntradaNFe();
// "<root>/Binarios/Temp", created when missing: where a download by key leaves the component's
// request and reply files.
QString PastaTemporariaNFe();
// Deletes the request and reply files of the component ("*-dist-dfe.xml", "*-con-dist-dfe.xml")
// from `pasta`, ignoring every error.
void LimparArquivosDistribuicao(const QString& pasta);

// Exactly 44 digits (no other character) with a valid check digit, state, month and issuer.
bool ChaveNFeValida(const QString& chave);
// 1 to 15 digits.
bool NSUValido(const QString& nsu);
// Where the full note of a valid key is kept; empty for any other text.
QString CaminhoNotaBaixada(const QString& chave);

// Settings of a purchase screen's own component for the distribution service, from the company
// parameters, taken before every call. A certificate file that does not exist is announced (a
// certificate chosen by serial number needs none) and the configuration goes on.
void ConfigurarNFeDistribuicao(TCrvNFe& nfe);

class TDistribuicaoNFe
{
public:
    explicit TDistribuicaoNFe(TCrvNFe& nfe) : m_nfe(nfe) {}

    // One line of progress (the screen's log memo).
    std::function<void(const QString&)> Log;
    // The reply of the last distribution call (the screen's data page).
    std::function<void(const QString&)> Dados;
    // Imports the saved note named "<key>-nfe.xml": true when imported, false when refused as
    // already imported (the import told the user); raises when the import failed.
    std::function<bool(const QString& nome)> Importar;
    // Refreshes the purchase list after an import.
    std::function<void()> AtualizarLista;

    // "Baixar Nota pela Chave": asks the key, downloads it and imports its full note. Every
    // outcome is told to the user; nothing raises.
    void BaixarNotaPelaChave();
    // The same for a key already typed.
    void BaixarPelaChave(const QString& chaveDigitada);

    // The next batch after the company's last NSU: logs the reply, saves and imports every full
    // note, then stores the reply's last NSU. A rejection, a reply that cannot be trusted or an
    // import failure raises and leaves the stored NSU as it was.
    void DistrDFePorUltNSU();

    // "Atualizar Último NSU": asks the value and stores it; true when stored.
    static bool AtualizarUltimoNSU();
    // Stores a typed NSU of 1 to 15 digits; anything else is refused with a message.
    static bool GravarNSUDigitado(const QString& texto);

private:
    // Stores the NSU inside the distribution's act; false when the user may not act now.
    static bool GravarNSU(const QString& nsu);
    void Registrar(const QString& linha) const;
    // Writes the full note under its key's folder; returns the file name given to the import.
    QString SalvarNotaCompleta(const QString& chave, const QString& xml) const;

    TCrvNFe& m_nfe;
};

// The master user's controls (the last NSU by hand and the reply pages): the user named "MASTER"
// who logged in through the master account.
bool UsuarioMasterNFe();

#pragma once

// A seeded random walk of every screen, headless, on a fresh database of its own: the main
// window's menu entries opened, and in each screen (and each window it opens) actions drawn from
// its own controls: buttons, keys (F1-F12, Insert, Delete, Enter, Esc), values typed into its
// fields (numbers both ways: "1.234,56", "1234,56", "12.5"; dates, codes, text), combo and tab
// choices, grid rows chosen, double-clicked and their cells typed into. The program's questions
// and messages are answered by the seed. The shop's roads that no test took are among the draws
// (a payable paid from a bank account and reversed after a partial payment, a receivable settled
// to a bank, an order's items typed in its grid, "Recalcular" with a price table, one terminal's
// settings edited and another clicked, then the first again; the users' screen saved under
// company 2; a payment form's surcharge and discount saved).
//
// After every step it checks, by kind and not by words: no refusal raised by the schema (the act
// guard's or any other of its exceptions), no right or failure of the database the program has no
// message for, no "Erro de programação", no exception escaping a slot or an event (the
// application's delivery reports those), nothing of those in the error log; every row a register
// screen posted is read back apart (by SQL) and holds what its controls showed, and was posted
// with the user's right to. The steps are logged so a seed replays.

#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace caravo::test {

class PasseioTelas
{
public:
    // The shop the walk stands on. As shops have it: users with partial rights (drawn from the
    // seed: some screens not seen, some seen only, some with a button denied; the second terminal's
    // user his own), two terminals each on its own connection the walk goes between, and SEFAZ
    // answering through the loopback peer. The shop's roads walk as one all-rights user alone.
    struct Loja
    {
        bool direitosParciais = true;
        bool doisTerminais = true;
        bool sefazResponde = true;
    };
    static constexpr Loja kSoUmUsuario{false, false, false};

    explicit PasseioTelas(unsigned semente);
    PasseioTelas(unsigned semente, Loja loja);
    ~PasseioTelas();
    PasseioTelas(const PasseioTelas&) = delete;
    PasseioTelas& operator=(const PasseioTelas&) = delete;

    // One step (drawn, or the one named: "menu", "tela", "aba", "pagar-banco", "receber-banco",
    // "estorno-parcial", "pedido-grade", "recalcular", "terminais", "usuarios-empresa-2",
    // "forma-pagamento", "terminal", "nfe", "pdv-pagamento", "sintegra"), then the check; the violations
    // it found (empty when everything held).
    QStringList Passo(const QString& acao = {});
    // The named steps in order (a found failure as a table row), stopping at the first violation.
    QStringList Percorrer(const QStringList& acoes);
    // Up to `passos` steps, stopping at the first with violations; those violations.
    QStringList Andar(int passos);

    // A violation naming a fault still being mended elsewhere: the walks print it and go on.
    static bool FalhaConhecida(const QString& violacao);

    // The next window of class `classe` a step (or a test's own action) opens is handled by
    // `acao` instead of drawn actions, then closed if still open: a found fault's exact actions.
    void Roteiro(const QString& classe, std::function<void(QWidget*)> acao);
    // Checks what happened since the last step as a step's end does (the violations).
    QStringList Conferir();

    int PassosDados() const;
    // Every action taken, the ones inside windows a step opened included.
    long AcoesDadas() const;
    // The rows register screens posted that the walk read back.
    long SalvosConferidos() const;
    // Refusals that are no violation: a right the screen refused (its message), input the
    // database refused and the program told in Portuguese (a key, a missing value, a lock).
    long RecusasDaTela() const;
    long RecusasDoBanco() const;
    // A control a test's own action typed into or chose, read back as the walk's own are when its
    // register screen posts.
    void Tocou(QWidget* controle);
    // The screens (classes) actions were taken on in this process, with their counts.
    static QString TelasVistas();
    // How many times each kind of step was drawn in this process.
    static QString Sorteadas();
    // "seed N" and every action taken so far.
    QStringList Diario() const;
    // The text of every message and question the program showed.
    QStringList Mensagens() const;
    // What the roads that save a row typed into it, by "TABLE:row" (a terminal's name, a user's
    // login): column and value as the row should hold them ("SENHA" the password typed).
    QMap<QString, QMap<QString, QString>> Digitados() const;

private:
    struct Estado;
    std::unique_ptr<Estado> m;
};

} // namespace caravo::test

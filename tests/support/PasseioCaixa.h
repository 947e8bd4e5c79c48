#pragma once

// A seeded random walk of the counter: the sale screen driven through its keys (items, quantities,
// weighing, discount, consumer, payment, giving up, restart, a kill between the pending step and the
// offline signing), the NFC-e lists' actions (cancel, a second terminal cancelling with its stale
// copy, resend, voiding a number, keys pending at SEFAZ settled on opening and by hand), a company
// switching to SAT, the cashier moving to a second company with a sale open, a right taken away
// in the middle of an act, a second operator taking the terminal over with a sale open, the
// cashier made inactive while SEFAZ answers, printer failures, and
// a fake SEFAZ that keeps what an authority holds and draws, at every exchange, one of the answers
// it may give (authorised, out of time, received, duplicate, unavailable, silence or a lost reply,
// a reply for another key, a different key on the number, rejections, denials). The fiscal
// invariants are checked after every step; the steps are logged so a seed replays.
//
// The program's database must be set (UsarComoBancoDoPrograma or a suite's fixture) and the
// application object made; the walk writes its shop into it.

#include <QStringList>
#include <memory>

namespace caravo::test {

class PasseioCaixa
{
public:
    // `segundaEmpresa` false: the second company is never drawn, so a seed found before it
    // existed replays the steps it drew then; `direitos` false: the same for the rights taken
    // away in the middle of an act (drawn only with the second company); `operadores` false: the
    // same for the second operator's shift and the cashier made inactive at SEFAZ's answer (drawn
    // only with both); `usuarios` false: the same for the owner deleting the cashier at an act's
    // question (drawn only with the second operator); `ajustes` false: the same for the register
    // closed with a sale open, the office changing the settings between sales, PIX payments and a
    // manager of one company editing users (drawn only with the owner deleting the cashier);
    // `acessos` false: the same for a user created by that manager and his first login (drawn only
    // with the settings changed between sales).
    explicit PasseioCaixa(unsigned semente, bool segundaEmpresa = true, bool direitos = true, bool operadores = true,
                          bool usuarios = true, bool ajustes = true, bool acessos = true);
    ~PasseioCaixa();
    PasseioCaixa(const PasseioCaixa&) = delete;
    PasseioCaixa& operator=(const PasseioCaixa&) = delete;

    // One action (drawn, or the one named: "F3", "sell", "weigh", "discount", "F9", "F5", "F6",
    // "restart", "printer", "internet", "cancel", "resend", "void", "barcode", "pending" (keys waiting
    // at SEFAZ settled by hand from the list), "maintenance" (Shift+I opened, maybe its pending
    // button), "kill-pending" (killed between the pending step and the offline signing), "sat" (the
    // company's fiscal kind switched), "company" (a second company's counter visited with the sale
    // open), "revoke" (a cancellation, a voiding or F6 begun, the right taken away or the cashier
    // made inactive before the act's button: refused, nothing written), "shift" (a second operator
    // takes the terminal over with the first one's sale open, sells and pays), "inactive-F5" (F5,
    // the cashier made inactive while SEFAZ answers), "delete-user" (an act's question open, the
    // owner deletes the cashier from the users screen: refused, made inactive instead; the act
    // refused), "close" (the cashier's register closed from its window: refused while a sale with
    // lines is open in it), "office" (the environment, CSC, PIX account or the terminal's fiscal
    // kind changed on another computer), "pix" (F5 paid by PIX), "manager" (a manager of the first
    // company edits users), "first-access" (that manager creates a user, whose first login picks
    // either company)), then the check (and, read apart, every sale's operator kept, its
    // register kept unless that one was closed and it moved to an open one of its operator, its
    // money in an open register of its operator, no open register or sale without its user, each
    // new document stating the settings set last, no user out of the manager's reach changed,
    // a new user's first login granting rights only in the company that created him);
    // the violations it found (empty when everything held).
    QStringList Passo(const QString& acao = {});
    // The named actions in order (a found failure as a table row), stopping at the first violation.
    QStringList Percorrer(const QStringList& acoes);
    // Runs up to `passos` steps and stops at the first with violations; those violations.
    QStringList Andar(int passos);

    // A violation naming a fault of another road still being fixed (listed in PasseioCaixa.cpp,
    // each line going with its fix): the walks print it and go on.
    static bool FalhaConhecida(const QString& violacao);

    int PassosDados() const;
    // How many times each of the operators' roads was drawn in this process.
    static QString Sorteadas();
    // "seed N" and every step taken so far with what SEFAZ and the screen answered.
    QStringList Diario() const;

private:
    struct Estado;
    std::unique_ptr<Estado> m;
};

} // namespace caravo::test

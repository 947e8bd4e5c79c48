#pragma once

// A seeded random walk of the NF-e road: notes transmitted from the entry form (with the
// internet probe going down and up), cancelled from the manager (also by two terminals holding
// the same stale list) and numbers voided from it, answers lost settled on the list's opening and
// by its "Pendentes SEFAZ", against the same authority as the counter's
// walk (AutoridadeSefaz). Two companies, the session switched between them (also with an entry
// form open on the other's note); customers' returns sent from the entry form (within or past what
// was sold, two of one sale, of a cancelled note, another company's or no sale); sales orders
// imported into two entry forms or again after their note was cancelled; returns of returns and of
// NFC-e sales, a return sent while the sale's cancellation is typed, letters from two terminals, a
// range voided past numbers voided before, a process killed between a send and its answer. The
// fiscal invariants after every step, and, read apart, what SEFAZ holds against what was recorded
// (voided ranges, letters and their protocols, keys left unsettled after a settling); the steps
// logged for a replay.
// The program's database must be set and the application object made.

#include <QStringList>
#include <memory>

namespace caravo::test {

class PasseioNFe
{
public:
    // `estradasNovas` false: the walk as it was before the roads of two companies, returns and
    // orders, so that the seeds found then draw the same steps; `referencias` false: the same for
    // the roads of what a document references (returns of returns, NFC-e returns, a return racing
    // a cancellation, letters from two terminals, partial voidings, kills after a send) and the
    // authority's new answers (prefixes declared on the envelope, 256 about part of a range, an
    // event's own protocol), drawn only with the others.
    explicit PasseioNFe(unsigned semente, bool estradasNovas = true, bool referencias = true);
    ~PasseioNFe();
    PasseioNFe(const PasseioNFe&) = delete;
    PasseioNFe& operator=(const PasseioNFe&) = delete;

    // One action drawn, then the check; the violations (empty when everything held).
    QStringList Passo();
    QStringList Andar(int passos);
    // A violation naming a fault of another road still being fixed (listed in PasseioNFe.cpp, each
    // line going with its fix): the long walks print it and go on.
    static bool FalhaConhecida(const QString& violacao);
    int PassosDados() const;
    // How many times each of the newer roads was drawn in this process.
    static QString Sorteadas();
    QStringList Diario() const;

private:
    struct Estado;
    std::unique_ptr<Estado> m;
};

} // namespace caravo::test

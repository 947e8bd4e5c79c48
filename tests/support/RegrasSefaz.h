#pragma once

// What an authority checks in an NF-e or NFC-e before authorising it, beyond the schema: the
// contributor's manual's validation rules for the fields this program writes (the recipient's
// kind against the final-consumer mark, the destination against the states and the CFOPs, the
// destination state's share, the totals, returns and their references). A rule that fails gives
// the authority's own rejection code and text; the first one found is the answer, as SEFAZ
// answers one rejection per document.
//
// Every authorisation of the loopback SEFAZ goes through here (FakeSefaz and the walks'
// AutoridadeSefaz), so a document a test gets authorised is one a real SEFAZ would take.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <utility>

namespace caravo::test {

struct RejeicaoSefaz {
    int cStat = 0;  // 0: every rule holds
    QString xMotivo;
    QString detalhe;  // the figures behind a failed sum, for the test's log (SEFAZ does not say them)
    explicit operator bool() const { return cStat != 0; }
};

// Judges one NFe element (the document as signed, with or without the enviNFe around it).
// `desligadas`: codes of rules a test has turned off (each such test says why).
RejeicaoSefaz JulgarNFe(const QByteArray& nfe, const QSet<int>& desligadas = {});

// The QR code's base and the consultation address a state publishes for its NFC-e in an
// environment ("1" production, "2" homologation): what the authority expects (rules 395, 878).
std::pair<QString, QString> EnderecoNFCePublicado(const QString& uf, const QString& tpAmb);

} // namespace caravo::test

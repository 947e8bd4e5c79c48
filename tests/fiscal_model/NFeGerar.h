#pragma once

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

#include "support/NFeFixture.h"
#include "pcnNFeW.h"
#include "support/EsquemaNFe.h"

namespace nfe_teste {

// While one of these lives, Gerar does not demand schema validity: the case writes what the
// layout rules ask although the schema refuses it.
struct RecusaDoEsquemaEsperada {
    static bool& Ativa() { static bool a = false; return a; }
    RecusaDoEsquemaEsperada() { Ativa() = true; }
    ~RecusaDoEsquemaEsperada() { Ativa() = false; }
};

// What one generation gave: the text and the alert lines.
struct Saida {
    QString xml;
    QStringList alertas;
    bool tem(const QString& trecho) const { return xml.contains(trecho); }
    bool alerta(const QString& trecho) const { return alertas.join(QLatin1Char('\n')).contains(trecho); }
    QString imposto() const
    {
        const qsizetype i = xml.indexOf(QStringLiteral("<imposto>"));
        return xml.mid(i, xml.indexOf(QStringLiteral("</imposto>")) - i + 10);
    }
};

// Writes the basic document of `modelo`/`versao` after `montar` changed it; `fora` keeps the
// model for the caller to look at.
inline Saida Gerar(int modelo, double versao, const std::function<void(TNFe&)>& montar,
                   const std::function<void(TNFeW&)>& opcoes = nullptr, TNFe* fora = nullptr)
{
    TNFe local;
    TNFe& n = fora ? *fora : local;
    PreencherBasico(n, modelo, versao);
    AssinaturaFicticia(n);
    montar(n);
    TNFeW w(&n);
    if (opcoes)
        opcoes(w);
    w.GerarXml();
    // a 4.00 document written without alerts must satisfy the official schema
    if (versao >= 4.0 && w.Gerador.ListaDeAlertas.isEmpty() && n.procNFe.nProt.isEmpty()
        && !RecusaDoEsquemaEsperada::Ativa()) {
        EXPECT_EQ(caravo::test::ErrosDeEsquema(w.Gerador.ArquivoFormatoXML, caravo::test::EsquemaNFe400()).toStdString(),
                  std::string());
    }
    return {QString::fromUtf8(w.Gerador.ArquivoFormatoXML), w.Gerador.ListaDeAlertas};
}

} // namespace nfe_teste

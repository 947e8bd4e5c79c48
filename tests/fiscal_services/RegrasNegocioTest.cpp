#include <gtest/gtest.h>

#include <QDateTime>
#include <functional>

#include "component/CrvNFeRegrasNegocio.h"
#include "CrvDFeUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFeW.h"
#include "settings/CrvDFeConfiguracao.h"
#include "support/NFeFixture.h"

using namespace nfe_teste;

namespace {

// The fixture's documents are issued at this moment, so "now" is their issue time.
const QDateTime kAgora(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, -3 * 3600);

using Mudanca = std::function<void(TNFe&)>;

struct Caso
{
    const char* nome;
    Mudanca mudar;
    QStringList linhas;  // expected lines, in order
};

// The key again after a change of the fields it is made of.
void Rechavear(TNFe& n)
{
    const TIde& i = n.Ide;
    n.infNFe.ID = QStringLiteral("NFe") + GerarChaveAcesso(i.cUF, i.dEmi, n.Emit.CNPJCPF, i.serie, i.nNF,
                                                           TipoEmissaoToStr(i.tpEmis).toInt(), i.cNF, i.modelo);
}

QString Item(const QString& mensagem, int nItem = 1) { return mensagem + QString::number(nItem) + u']'; }

class RegrasNegocio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DefinirRelogioDFe([] { return kAgora; });
        conf.WebServices().SetUF(QStringLiteral("SP"));
        conf.WebServices().TimeZoneConf.ModoDeteccao = tzManual;
        conf.WebServices().TimeZoneConf.TimeZoneStr = QStringLiteral("-03:00");
        conf.WebServices().Ambiente = taProducao;
        conf.Geral().FormaEmissao = teNormal;
    }
    void TearDown() override { DefinirRelogioDFe({}); }

    // The writer's basic document, written so its key matches its fields, with what it lacks
    // for the rules (the GTIN markers, an NFC-e buyer who is no ICMS payer).
    static TNFe Limpa(int modelo, double versao = 4.0)
    {
        TNFe n;
        PreencherBasico(n, modelo, versao);
        n.Ide.cNF = 31415926;  // the fixture's 12345678 is a forbidden sequence
        n.Det[0].Prod.cEAN = QStringLiteral("SEM GTIN");
        n.Det[0].Prod.cEANTrib = QStringLiteral("SEM GTIN");
        if (modelo == 65)
            n.Dest.indIEDest = inNaoContribuinte;
        if (versao < 4.0)
            n.pag.Clear();
        TNFeW w(&n);
        w.GerarXml();
        if (versao < 4.0 && modelo == 65) {
            TpagCollectionItem& pg = n.pag.New();
            pg.tPag = fpDinheiro;
            pg.vPag = M("5");
        }
        return n;
    }

    QString Validar(const TNFe& n) const { return ValidarRegrasdeNegociosNFe(n, conf); }

    static QString Esperado(const TNFe& n, const QStringList& linhas)
    {
        if (linhas.isEmpty())
            return QString();
        return QStringLiteral("Erro(s) nas Regras de negócios da nota: ") + QString::number(n.Ide.nNF) + QStringLiteral("\r\n")
               + linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }

    void Conferir(int modelo, const std::vector<Caso>& casos, double versao = 4.0)
    {
        for (const Caso& c : casos) {
            TNFe n = Limpa(modelo, versao);
            c.mudar(n);
            EXPECT_EQ(Validar(n), Esperado(n, c.linhas)) << c.nome;
        }
    }

    TConfiguracoesNFe conf{nullptr};
};

TEST_F(RegrasNegocio, CleanDocumentsGiveNoText)
{
    EXPECT_EQ(Validar(Limpa(55)), QString());
    EXPECT_EQ(Validar(Limpa(65)), QString());
}

// The 300-second allowance after now and the NFC-e's 5 minutes before it.
TEST_F(RegrasNegocio, IssueTimeAroundNow)
{
    const QString m703 = QStringLiteral("703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento");
    const QString m704 = QStringLiteral("704-Rejeição: NFC-e com Data-Hora de emissão atrasada");
    const auto emitidaEm = [](int segundos, TpcnTipoEmissao tipo = teNormal) {
        return [=](TNFe& n) {
            n.Ide.dEmi = ParaTDateTime(DeTDateTime(n.Ide.dEmi).addSecs(segundos));
            n.Ide.tpEmis = tipo;
            Rechavear(n);
        };
    };
    Conferir(65, {
        {"six minutes late", emitidaEm(-360), {m704}},
        {"four minutes late", emitidaEm(-240), {}},
        {"six minutes late, off-line", [&](TNFe& n) {
             emitidaEm(-360, teOffLine)(n);
             n.Ide.xJust = QStringLiteral("Sem conexão com a internet desde cedo");
         }, {}},
        {"four minutes ahead", emitidaEm(240), {}},
        {"six minutes ahead", emitidaEm(360), {m703}},
    });
    Conferir(55, {
        {"NF-e six minutes late", emitidaEm(-360), {}},
        {"NF-e 31 days late", emitidaEm(-31 * 86400), {QStringLiteral("228-Rejeição: Data de Emissão muito atrasada")}},
    });
}

} // namespace

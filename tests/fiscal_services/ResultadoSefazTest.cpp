/*
 * Checks how a reply from SEFAZ becomes one outcome for a document: authorised, received,
 * unavailable, denied or rejected. The first test hands built replies straight to
 * ClassificarResultado. The second drives the component against a scripted FakeSefaz and
 * classifies what RespostaDoEnvio and RespostaDaConsulta read from the services afterwards. There
 * a reply is queued with Programar before the call that consumes it, and the readers work from the
 * state that call leaves behind, even when it throws.
 */
#include <gtest/gtest.h>

#include "ComponenteNaSefaz.h"
#include "support/GTestQt.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"
#include "webservices/ResultadoSefaz.h"

using namespace caravo::test;

namespace {

// The document under test. kOutra has the same issuer and state but number 43 instead of 42, while
// kOutraEmpresa keeps number 42 under another issuer and state, so comparing just part of the key
// would not pass both cases.
const QString kChave = QStringLiteral("35240311222333000181650010000000421000000421");
const QString kOutra = QStringLiteral("35240311222333000181650010000000431000000431");
const QString kOutraEmpresa = QStringLiteral("41240399888777000166650010000000421000000421");

// Turns the outcome into text so that a failed comparison prints names instead of enum numbers.
const char* Nome(TResultadoSefaz r)
{
    switch (r) {
    case TResultadoSefaz::Autorizada: return "Autorizada";
    case TResultadoSefaz::Recebida: return "Recebida";
    case TResultadoSefaz::Indisponivel: return "Indisponivel";
    case TResultadoSefaz::Denegada: return "Denegada";
    case TResultadoSefaz::Rejeitada: return "Rejeitada";
    }
    return "?";
}

// Builds a reply that did arrive. Left at the defaults, the key is empty and the protocol status
// is 0, which is how the cases below express a reply without a protocol.
TRespostaSefaz Resposta(int cStat, const QString& chave = {}, int cStatProt = 0,
                        TpcnTipoAmbiente ambiente = taHomologacao)
{
    TRespostaSefaz r;
    r.Respondeu = true;
    r.cStat = cStat;
    r.tpAmb = ambiente;
    r.chNFe = chave;
    r.cStatProtocolo = cStatProt;
    return r;
}

} // namespace

TEST(ResultadoSefazTest, CadaRespostaTemUmSoDestino)
{
    using R = TResultadoSefaz;
    struct Caso {
        const char* nome;
        TRespostaSefaz resposta;
        R esperado;
    };
    // Left as constructed, without the Respondeu = true that Resposta sets, so it stands for a
    // service that never answered.
    const TRespostaSefaz semResposta;
    // The protocol decides the outcome when its key and environment match the document: 104 with
    // kChave and 100 is authorised, but the same 100 for kOutra or in taProducao says nothing
    // about this document and counts as received. A bare 100 or 302 without a protocol is not
    // enough either, whereas a bare 215, 217 or 656 is a rejection.
    const Caso casos[] = {
        {"autorizada", Resposta(104, kChave, 100), R::Autorizada},
        {"fora de prazo", Resposta(104, kChave, 150), R::Autorizada},
        {"consulta autorizada", Resposta(100, kChave, 100), R::Autorizada},
        {"consulta cancelada: o protocolo é de autorização", Resposta(101, kChave, 100), R::Autorizada},
        {"lote recebido", Resposta(103), R::Recebida},
        {"lote em processamento", Resposta(105), R::Recebida},
        {"duplicidade", Resposta(204), R::Recebida},
        {"protocolo de outra chave", Resposta(104, kOutra, 100), R::Recebida},
        {"protocolo de outra empresa e UF", Resposta(104, kOutraEmpresa, 100), R::Recebida},
        {"negada de outra chave", Resposta(104, kOutra, 302), R::Recebida},
        {"rejeição de outra chave", Resposta(104, kOutra, 225), R::Recebida},
        {"outro ambiente", Resposta(104, kChave, 100, taProducao), R::Recebida},
        {"100 sem protocolo", Resposta(100), R::Recebida},
        {"302 sem protocolo", Resposta(302), R::Recebida},
        {"104 sem protocolo", Resposta(104), R::Recebida},
        {"paralisado momentaneamente", Resposta(108), R::Indisponivel},
        {"paralisado sem previsão", Resposta(109), R::Indisponivel},
        {"sem resposta", semResposta, R::Indisponivel},
        {"110", Resposta(104, kChave, 110), R::Denegada},
        {"205", Resposta(104, kChave, 205), R::Denegada},
        {"301", Resposta(104, kChave, 301), R::Denegada},
        {"302", Resposta(104, kChave, 302), R::Denegada},
        {"303", Resposta(104, kChave, 303), R::Denegada},
        {"rejeição do documento", Resposta(104, kChave, 225), R::Rejeitada},
        {"539 número de outra chave", Resposta(104, kChave, 539), R::Rejeitada},
        {"rejeição do lote", Resposta(215), R::Rejeitada},
        {"consulta: não consta", Resposta(217), R::Rejeitada},
        {"consumo indevido", Resposta(656), R::Rejeitada},
    };
    for (const Caso& c : casos)
        EXPECT_STREQ(Nome(ClassificarResultado(kChave, taHomologacao, c.resposta)), Nome(c.esperado)) << c.nome;
}

// The readers hand over the protocol the reply carries, so a reply about another key is seen as such.
TEST(ResultadoSefazTest, LeitoresEntreganOProtocoloDaResposta)
{
    FakeSefaz sefaz;
    TCrvNFe nfe;
    PrepararComponenteNaSefaz(nfe, sefaz);
    nfe.Configuracoes().Arquivos().PathNFe = NovaPastaTemporaria(QStringLiteral("nfe"));
    nfe.Configuracoes().Geral().SetIdCSC(QStringLiteral("1"));
    nfe.Configuracoes().Geral().SetCSC(QStringLiteral("0123456789"));
    NotaFiscal& n = NotaDeReferencia(nfe, 42, QStringLiteral("nfe55_v400_homologacao.xml"));
    nfe.NotasFiscais().Assinar();
    // Key and environment are taken from the loaded document, because the replies below have to be
    // compared with what was really sent.
    const QString chave = n.NumID();
    const TpcnTipoAmbiente ambiente = n.NFe().Ide.tpAmb;

    // synchronous 104 whose protocol is another key's: not authorised
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"),
                    Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(kOutra, 100, QString()))));
    // The send throws although a reply arrived. The reader must still find that reply in the
    // service, since the outcome is decided from it.
    EXPECT_ANY_THROW(nfe.Enviar(QStringLiteral("1"), false, true, false));
    TRespostaSefaz r = RespostaDoEnvio(nfe.WebServices().Enviar());
    EXPECT_EQ(r.cStat, 104);
    EXPECT_EQ(r.chNFe, kOutra);
    EXPECT_EQ(ClassificarResultado(chave, ambiente, r), TResultadoSefaz::Recebida);
    EXPECT_FALSE(n.Confirmada());

    // synchronous 103 without a receipt, and 108
    for (const int cStat : {103, 108}) {
        // The empty protocol leaves the batch status as the sole information in the reply.
        sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Ok(FakeSefaz::RetEnviNFeSincrono(QByteArray(), cStat)));
        EXPECT_ANY_THROW(nfe.Enviar(QStringLiteral("2"), false, true, false));
        r = RespostaDoEnvio(nfe.WebServices().Enviar());
        EXPECT_EQ(r.cStat, cStat);
        // With 103 the batch was taken in, so the document may still be processed; with 108 the
        // service is paralysed.
        EXPECT_EQ(ClassificarResultado(chave, ambiente, r),
                  cStat == 103 ? TResultadoSefaz::Recebida : TResultadoSefaz::Indisponivel);
    }

    // no answer at all
    RespostaSefaz fechada;
    // Makes the fake give no reply, so the reader has no status to report.
    fechada.semResposta = true;
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), fechada);
    EXPECT_ANY_THROW(nfe.Enviar(QStringLiteral("3"), false, true, false));
    EXPECT_EQ(ClassificarResultado(chave, ambiente, RespostaDoEnvio(nfe.WebServices().Enviar())),
              TResultadoSefaz::Indisponivel);

    // this key's denial, by the send and by the query
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"),
                    Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(chave, 303, QString()))));
    EXPECT_ANY_THROW(nfe.Enviar(QStringLiteral("4"), false, true, false));
    r = RespostaDoEnvio(nfe.WebServices().Enviar());
    EXPECT_EQ(ClassificarResultado(chave, ambiente, r), TResultadoSefaz::Denegada);
    // A denial carries a protocol number too, and the reader must not drop it.
    EXPECT_EQ(r.nProt, "135240000012345");

    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(chave, 110, FakeSefaz::ProtNFe(chave, 110, QString()))));
    // Whether the query throws on a denial is not what is checked here; the reader is used either
    // way.
    try {
        nfe.Consultar(chave);
    } catch (...) {
    }
    r = RespostaDaConsulta(nfe.WebServices().Consulta());
    EXPECT_EQ(ClassificarResultado(chave, ambiente, r), TResultadoSefaz::Denegada);
}

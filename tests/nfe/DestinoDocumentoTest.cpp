#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "ChavesPendentes.h"
#include "CrvQuery.h"
#include "Classe.Parametros.h"
#include "Classe.Usuario.h"
#include "DestinoDocumento.h"
#include "LinhaDoAto.h"
#include "RepetirEmConflito.h"
#include "support/TempDatabase.h"

using caravo::test::TesteComBaseDados;
using caravo::test::ValorSql;

namespace {

// An act's mark by its name alone, in company 1 (holding `venda`, where its list holds it to one):
// what is tried is the guard's reach, not the right.
TAtoEmCurso MarcarAto(const char* nome, std::optional<qint64> venda = std::nullopt)
{
    return TAtoEmCurso(TMarcaAto(*ConexaoPrincipal(), QString::fromLatin1(nome), Usuario->ID(), 1, venda));
}

QString P(const char* t) { return QString::fromLatin1(t); }
void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

// A key of NFC-e `numero`, series 1, issued normally ('1') or offline ('9').
QString Chave(int numero, QChar emissao = u'1', QChar codigo = u'1')
{
    return P("4126121122233300018165001") + QStringLiteral("%1").arg(numero, 9, 10, QLatin1Char('0')) + emissao +
           QString(8, codigo) + P("0");
}

// The rules read from a row's state alone.
// A key left pending is told in one sentence, whether its reason is a phrase of ours or a refusal's
// own text, which ends with its full stop.
TEST(DestinoDocumentoRegras, KeyStillPendingIsOneSentence)
{
    const QString fim = QStringLiteral(". Ela será consultada de novo na próxima comunicação com a SEFAZ.");
    for (const char* porque : {"a SEFAZ não respondeu", "Gravação recusada: a operação X só lança o PIX da venda 7. Nada foi feito.",
                               "Nada foi feito. "}) {
        const QString t = TextoDaChaveQueContinuaPendente(QStringLiteral("A chave 35 da NF-e 9,"), QString::fromUtf8(porque));
        EXPECT_TRUE(t.startsWith(QStringLiteral("A chave 35 da NF-e 9, continua pendente: "))) << t.toStdString();
        EXPECT_TRUE(t.endsWith(fim)) << t.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral(".."))) << t.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral(". ."))) << t.toStdString();
    }
}

TEST(DestinoDocumentoRegras, WhatAStateAllows)
{
    struct Caso
    {
        const char* nome;
        const char *status, *assinado, *transmitido, *situacao;
        QChar emissao; // of the row's key; none: no key
        bool sefazPodeTer, offline, alteravel;
    };
    const Caso casos[] = {
        {"open, nothing signed", "ABERTO", "NAO", "", "A", QChar(), false, false, true},
        {"signed, sent or about to be", "ABERTO", "SIM", "", "A", u'1', true, false, false},
        {"signed offline", "ABERTO", "SIM", "", "A", u'9', false, true, false},
        {"authorised, left open", "ABERTO", "SIM", "SIM", "100", u'1', true, false, false},
        {"150, left open", "ABERTO", "SIM", "SIM", "150", u'1', true, false, false},
        {"receipt 103 recorded", "ABERTO", "NAO", "", "103", u'1', true, false, false},
        {"refused: SEFAZ holds nothing", "ABERTO", "NAO", "", "778", u'1', false, false, true},
        {"denied", "NAO", "SIM", "NAO", "302", u'1', true, false, false},
        {"concluded offline", "SIM", "SIM", "OFFLINE", "0", u'9', false, true, false},
        {"voided", "SIM", "NAO", "", "I", QChar(), false, false, false},
        {"listed for voiding", "SIM", "NAO", "", "G", QChar(), false, false, false},
        {"cancelled", "SIM", "SIM", "SIM", "3", u'1', true, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TEstadoDocumento d;
        d.Codigo = 1;
        d.Existe = true;
        d.Modelo = P("65");
        d.Numero = 41;
        d.Status = P(c.status);
        d.Assinado = P(c.assinado);
        d.Transmitido = P(c.transmitido);
        d.Situacao = P(c.situacao);
        if (!c.emissao.isNull())
            d.Chave = Chave(41, c.emissao);
        EXPECT_EQ(SefazPodeTer(d), c.sefazPodeTer);
        EXPECT_EQ(EmitidaOffline(d), c.offline);
        EXPECT_EQ(Alteravel(d), c.alteravel);
    }
}

class DestinoDocumentoTest : public TesteComBaseDados
{
protected:
    void SetUp() override
    {
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, NFCE_SEQUENCIA) VALUES (1, 40) MATCHING (EMPRESA)");
        // the owner's transitions run inside the act that issues the document, as at the counter
        m_ato.emplace(IniciarAtoSemDireito("EmissaoNFCe", 1));
        ASSERT_TRUE(*m_ato);
    }
    void TearDown() override { m_ato.reset(); }
    std::optional<TAtoEmCurso> m_ato;
    // An open NFC-e sale holding `numero`, its number taken from the sequence as the counter does;
    // the issuing act holds it from then on (Segurar: another one).
    static int Venda(int numero, const char* status = "ABERTO")
    {
        const int v = RepetirEmConflito(*ConexaoPrincipal(), [&] {
            TQueryPtr q = AbrirQuery(P("INSERT INTO VENDAS (EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, STATUS, TIPO_NF, "
                                       "NFE_SITUACAOCODIGO, EMISSAO) VALUES (1, '65', '1', :N, :S, 'NFCE', 'A', CURRENT_DATE) "
                                       "RETURNING CODIGO"),
                                     {{P("N"), numero}, {P("S"), P(status)}});
            return q->Fields(0).AsInteger();
        });
        Segurar(v);
        return v;
    }
    static void Segurar(int venda) { NomearLinhaDoAto(*ConexaoPrincipal(), venda); }
    static int Reservar()
    {
        return RepetirEmConflito(*ConexaoPrincipal(), [] { return ReservarNumeroDocumento(*ConexaoPrincipal(), 65); });
    }
    static int Sequencia()
    {
        return AbrirQuery(P("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1"))->Fields(0).AsInteger();
    }
    static QString Situacoes(int numero)
    {
        return AbrirQuery(P("SELECT LIST(TRIM(NFE_SITUACAOCODIGO)) FROM VENDAS WHERE NUMERO_NOTAFISCAL = :N AND MODELO = '65'"),
                          {{P("N"), numero}})
            ->Fields(0)
            .AsString();
    }
    template <class F>
    static QString Recusa(F&& f)
    {
        try {
            f();
        } catch (const EDestinoRecusado& e) {
            return e.Message();
        }
        return {};
    }
};

// A number gets one key: signing again with the same key is taken, another key is refused, and so
// is any change of the signed sale.
TEST_F(DestinoDocumentoTest, ANumberGetsOneKey)
{
    const int v = Venda(41);
    EXPECT_TRUE(Assinada(AssinarDocumento(v, Chave(41), P("a.xml"))));
    EXPECT_TRUE(Recusa([&] { AssinarDocumento(v, Chave(41), P("a.xml")); }).isEmpty());
    EXPECT_EQ(Recusa([&] { AssinarDocumento(v, Chave(41, u'9', u'2'), P("b.xml")); }),
              QStringLiteral("A numeração 41 da NFC-e já tem a chave %1: outra chave não é gerada para ela.").arg(Chave(41)));
    EXPECT_TRUE(Recusa([&] { AssinarDocumento(v, Chave(42), P("c.xml")); }).startsWith(P("A chave ")));
    bool alterou = false;
    EXPECT_EQ(Recusa([&] { AlterarDocumento(v, [&](TCrvConexao&) { alterou = true; }); }),
              QStringLiteral("Venda com NFC-e assinada e não resolvida.\rConclua a venda com F5."));
    EXPECT_FALSE(alterou);
    EXPECT_EQ(LerEstadoDocumento(v).Chave, Chave(41));

    // SEFAZ's direct "received nothing" frees the number for the offline document; a 100 does not
    EnvioNaoRecebido(v);
    EXPECT_TRUE(Assinada(AssinarDocumento(v, Chave(41, u'9', u'2'), P("b.xml"))));
    AutorizarDocumento(v, {Chave(41, u'9', u'2'), 100, P("141000000000001"), P("Autorizado"), QString()});
    EXPECT_FALSE(Recusa([&] { EnvioNaoRecebido(v); }).isEmpty());
    EXPECT_FALSE(Recusa([&] { RejeitarDocumento(v, 778, P("x")); }).isEmpty());
}

// A new sale's row and its number come in one unit: a row that cannot be written takes no number;
// a non-fiscal sale is numbered by its code.
TEST_F(DestinoDocumentoTest, ANewSaleAndItsNumberTogether)
{
    auto inserir = [](const char* modelo) {
        return [modelo](TCrvConexao& c, int numero) {
            auto q = std::make_unique<TCrvQuery>(&c);
            q->SetSQL(P("INSERT INTO VENDAS (EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, STATUS, TIPO_NF, NFE_SITUACAOCODIGO, "
                        "EMISSAO) VALUES (1, :M, '1', :N, 'ABERTO', 'NFCE', 'A', CURRENT_DATE) RETURNING CODIGO"));
            q->ParamByName(P("M")).SetAsString(P(modelo));
            q->ParamByName(P("N")).SetAsInteger(numero);
            q->Open();
            NomearLinhaDoAto(c, q->Fields(0).AsInteger()); // as the counter's act names the sale it began
            return q->Fields(0).AsInteger();
        };
    };
    const TDocumentoAberto a = AbrirDocumento(65, inserir("65"));
    EXPECT_EQ(a.Numero, 41);
    EXPECT_EQ(LerEstadoDocumento(a.Codigo).Numero, 41);
    EXPECT_THROW(AbrirDocumento(65, [](TCrvConexao&, int) -> int { throw ECrvException(P("falha")); }), ECrvException);
    EXPECT_EQ(Sequencia(), 41);
    const TDocumentoAberto b = AbrirDocumento(0, inserir("PDV"));
    EXPECT_EQ(b.Numero, b.Codigo);
    EXPECT_EQ(LerEstadoDocumento(b.Codigo).Numero, b.Codigo);
    EXPECT_EQ(Sequencia(), 41);

    // another terminal is taking number 42 right now: this one waits for it at the server and
    // takes 43 with its row, in one transaction
    QSemaphore tomou(0);
    QThread* outro = QThread::create([&] {
        std::unique_ptr<TCrvConexao> c = Banco().NovaConexao();
        const TMarcaAto ato(*c, QStringLiteral("EmissaoNFCe"), 1, 1); // that terminal's issuing act
        c->StartTransaction();
        c->ExecSQL(P("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = NFCE_SEQUENCIA + 1 WHERE EMPRESA = 1"));
        c->ExecSQL(P("INSERT INTO VENDAS (EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, STATUS, TIPO_NF, NFE_SITUACAOCODIGO, "
                     "EMISSAO) VALUES (1, '65', '1', 42, 'ABERTO', 'NFCE', 'A', CURRENT_DATE)"));
        tomou.release();
        QThread::msleep(300);
        c->Commit();
        c->Close(); // the act's end leaves with the session, in no transaction of its own
    });
    outro->start();
    tomou.acquire();
    const quint64 transacoes = TransacoesIniciadas();
    const TDocumentoAberto d = AbrirDocumento(65, inserir("65"));
    EXPECT_EQ(TransacoesIniciadas() - transacoes, 1u);
    outro->wait();
    delete outro;
    EXPECT_EQ(d.Numero, 43);
    EXPECT_EQ(LerEstadoDocumento(d.Codigo).Numero, 43);
    EXPECT_EQ(Sequencia(), 43);
}

// A 613 names another key of the row's number whose file is ours: the row takes it, unless the key
// is of another number, the row's own key was answered, or the row was cancelled meanwhile.
TEST_F(DestinoDocumentoTest, AKeySefazHoldsIsTakenOnlyForAnOpenQuestion)
{
    const int v = Venda(41);
    AssinarDocumento(v, Chave(41, u'9'), P("a.xml"));
    TConclusaoDocumento offline;
    offline.Fiscal = offline.Offline = true;
    offline.Sefaz = {Chave(41, u'9'), 0, QString(), QString(), P("a.xml")};
    ASSERT_TRUE(ConcluirDocumento(v, offline));
    EXPECT_TRUE(Recusa([&] { AdotarChaveDaSefaz(v, Chave(42, u'1', u'3'), P("c.xml")); }).startsWith(P("A chave ")));
    EXPECT_EQ(AdotarChaveDaSefaz(v, Chave(41, u'1', u'2'), P("b.xml")).Chave, Chave(41, u'1', u'2'));
    EXPECT_EQ(LerEstadoDocumento(v).Arquivo, P("b.xml"));
    AutorizarDocumento(v, {Chave(41, u'1', u'2'), 100, P("141000000000001"), P("Autorizado"), QString()});
    EXPECT_FALSE(Recusa([&] { AdotarChaveDaSefaz(v, Chave(41, u'1', u'4'), P("d.xml")); }).isEmpty());
    RegistrarCancelamento(v, {135, P("141000000000002"), P("Cancelado"), P("u"), QDateTime::currentDateTime(), 0}, {});
    EXPECT_EQ(Recusa([&] { AdotarChaveDaSefaz(v, Chave(41, u'1', u'4'), P("d.xml")); }), QStringLiteral("A NFC-e 41 já foi cancelada."));
    EXPECT_EQ(LerEstadoDocumento(v).Chave, Chave(41, u'1', u'2'));
}

// A given-up sale leaves with its number's fate in the same transaction: back while it is the
// last number, listed otherwise, voided when SEFAZ voided it first; nothing of a sale SEFAZ may
// hold or one issued offline goes.
TEST_F(DestinoDocumentoTest, AGivenUpNumberKeepsAFate)
{
    int apagadas = 0;
    auto apagar = [&](TCrvConexao&) { ++apagadas; };
    {
        const int a = Venda(Reservar());
        EXPECT_EQ(DescartarDocumento(a, false, apagar), TDestinoNumero::Devolvido);
        EXPECT_EQ(Sequencia(), 40);
        EXPECT_TRUE(Situacoes(41).isEmpty());
    }
    const int a = Venda(Reservar());
    Venda(Reservar()); // 42, another terminal
    Segurar(a);
    EXPECT_EQ(DescartarDocumento(a, false, apagar), TDestinoNumero::Listado);
    EXPECT_EQ(Situacoes(41), "G");
    {
        const TAtoEmCurso inutilizacao = MarcarAto("InutilizacaoNFCe"); // the voiding is its own act
        RegistrarInutilizacao(1, P("65"), P("1"), 41, 41);
    }
    EXPECT_EQ(Situacoes(41), "I");
    EXPECT_EQ(Sequencia(), 42);

    const int assinada = Venda(43);
    AssinarDocumento(assinada, Chave(43), P("x.xml"));
    const int offline = Venda(44);
    AssinarDocumento(offline, Chave(44, u'9'), P("y.xml"));
    for (const int v : {assinada, offline}) {
        Segurar(v);
        EXPECT_FALSE(Recusa([&] { DescartarDocumento(v, false, apagar); }).isEmpty());
        EXPECT_TRUE(LerEstadoDocumento(v).Existe);
    }
    EXPECT_EQ(apagadas, 2);

    // nor are their numbers voided, nor an open sale's
    const TAtoEmCurso inutilizacao = MarcarAto("InutilizacaoNFCe");
    for (const int n : {42, 43, 44})
        EXPECT_FALSE(Recusa([&] { RegistrarInutilizacao(1, P("65"), P("1"), n, n); }).isEmpty()) << n;
    EXPECT_FALSE(Recusa([&] { VerificarInutilizacao(1, P("65"), P("1"), 40, 45); }).isEmpty());
    EXPECT_TRUE(Recusa([&] { VerificarInutilizacao(1, P("65"), P("1"), 45, 50); }).isEmpty());
}

// A cancellation is recorded once: the second (another terminal, a repeated event) reverses nothing.
TEST_F(DestinoDocumentoTest, ACancellationReversesOnce)
{
    const int v = Venda(41);
    EXPECT_FALSE(Recusa([&] { RegistrarCancelamento(v, {135, P("1"), P("ok"), P("U"), {}, 0}, {}); }).isEmpty())
        << "an open sale";
    AssinarDocumento(v, Chave(41), P("a.xml"));
    AutorizarDocumento(v, {Chave(41), 100, P("141000000000001"), P("Autorizado"), QString()});
    ConcluirDocumento(v, {true, false, {Chave(41), 100, P("141000000000001"), P("Autorizado"), P("a.xml")}});
    int estornos = 0;
    const TCancelamentoDocumento k{155, P("141000000000002"), QString(2000, u'x'), P("CAIXA"), {}, 0};
    EXPECT_TRUE(RegistrarCancelamento(v, k, [&](TCrvConexao&) { ++estornos; }));
    EXPECT_FALSE(RegistrarCancelamento(v, k, [&](TCrvConexao&) { ++estornos; }));
    EXPECT_EQ(estornos, 1);
    const TEstadoDocumento d = LerEstadoDocumento(v);
    EXPECT_TRUE(Cancelada(d));
    EXPECT_LE(AbrirQuery(P("SELECT CANCELAMENTO_MOTIVO FROM VENDAS WHERE CODIGO=:V"), {{P("V"), v}})->Fields(0).AsString().size(), 255);
}

// The cancellation's processed event is kept with the key's record in the unit that records the
// cancellation, once: a second recording (another terminal's) leaves it, and no writer changes it
// afterwards, the owner's own transaction included.
TEST_F(DestinoDocumentoTest, ACancellationKeepsItsEventWithTheKeyOnce)
{
    const int v = Venda(43);
    AssinarDocumento(v, Chave(43), P("a.xml"));
    AutorizarDocumento(v, {Chave(43), 100, P("141000000000003"), P("Autorizado"), QString()});
    ConcluirDocumento(v, {true, false, {Chave(43), 100, P("141000000000003"), P("Autorizado"), P("a.xml")}});
    TCancelamentoDocumento k{135, P("141000000000004"), P("ok"), P("CAIXA"), {}, 0};
    k.Xml = "<procEventoNFe><tpEvento>110111</tpEvento></procEventoNFe>";
    const TAtoEmCurso cancelamento = MarcarAto("CancelamentoNFCe", v); // the cancellation is its own act, on its sale
    EXPECT_TRUE(RegistrarCancelamento(v, k, {}));
    const QString guardado = P("SELECT XML_CANCELAMENTO FROM NFE_CHAVES WHERE CHAVE = :K");
    EXPECT_EQ(ValorSql(guardado, {{P("K"), Chave(43)}}).toByteArray(), k.Xml);
    TCancelamentoDocumento outro = k;
    outro.Xml = "<procEventoNFe>outro</procEventoNFe>";
    EXPECT_FALSE(RegistrarCancelamento(v, outro, {}));
    EXPECT_EQ(ValorSql(guardado, {{P("K"), Chave(43)}}).toByteArray(), k.Xml);

    const auto escrever = [&](bool comoDono) -> QString {
        try {
            RepetirEmConflito(*ConexaoPrincipal(), [&] {
                if (comoDono)
                    MarcarChaveDoDono(*ConexaoPrincipal(), Chave(43));
                ConexaoPrincipal()->ExecSQL(P("UPDATE NFE_CHAVES SET XML_CANCELAMENTO = 'x' WHERE CHAVE = :K"), {{P("K"), Chave(43)}});
            });
        } catch (const EDatabaseError& e) {
            return e.Mensagem();
        }
        return {};
    };
    EXPECT_FALSE(escrever(false).isEmpty()) << "outside the owner's unit";
    const QString m = escrever(true);
    EXPECT_TRUE(m.contains(QStringLiteral("o cancelamento guardado da chave %1 não é alterado").arg(Chave(43)))) << m.toStdString();
    EXPECT_EQ(ValorSql(guardado, {{P("K"), Chave(43)}}).toByteArray(), k.Xml);
}

// Once a sale's document is signed (or the sale is closed), the database refuses every writer of
// its owned columns and items but the owner's transaction, on any connection; an open sale that
// signed nothing takes them from anyone.
TEST_F(DestinoDocumentoTest, TheDatabaseRefusesEveryOtherWriterOfASignedRow)
{
    const int v = Venda(41);
    RepetirEmConflito(*ConexaoPrincipal(), [&] {
        MarcarTransacaoDoDono(*ConexaoPrincipal());
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE, VLR_UNIT, VLR_TOTAL, DESCRICAO, CODIGOBARRA) "
             "VALUES (:V, 1, 1, 2, 5, 10, 'X', 'X')",
             {{P("V"), v}});
    });
    AssinarDocumento(v, Chave(41), P("a.xml"));
    auto recusado = [&](const QString& nome, const std::function<void()>& escrever) {
        try {
            escrever();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("A venda %1 tem documento fiscal emitido").arg(v)))
                << nome.toStdString() << ": " << e.Message().toStdString() << " / " << e.Detalhe().toStdString();
            return;
        }
        ADD_FAILURE() << nome.toStdString() << " was written on a signed row";
    };
    auto sql = [](const QString& s, const QVariantHash& p) { return [s, p] { ConexaoPrincipal()->ExecSQL(s, p); }; };
    const std::pair<const char*, const char*> colunas[] = {
        {"NUMERO_NOTAFISCAL", "42"}, {"SERIE", "2"}, {"MODELO", "55"}, {"EMPRESA", "2"}, {"TIPO_NF", "NFE"},
        {"NFE_CHAVEACESSO", "x"}, {"NFE_ARQUIVO", "b.xml"}, {"NFCE_CHAVE_PENDENTE", "y"}, {"NFCE_ARQUIVO_PENDENTE", "c.xml"},
        {"STATUS", "SIM"}, {"OPERACAO", "CANCELADA"}, {"NFE_ASSINADO", "NAO"}, {"NFE_TRANSMITIDO", "SIM"},
        {"NFE_SITUACAOCODIGO", "100"}, {"NFE_SITUACAOSEFAZ", "x"}, {"NFE_PROTOCOLOUSO", "1"}, {"NFE_RECIBO", "1"},
        {"NFE_CCE_SEQUENCIA", "3"}, {"CANCELAMENTO_PROTOCOLO", "1"}, {"ID_CLIENTE", "7"}, {"CLIENTE_CPFCNPJ", "1"},
        {"CFOP", "5405"}, {"FINALIDADE", "1"}, {"FRETE", "1"}, {"ID_TRANSPORTADORA", "3"}, {"TOTAL_NF", "100000"},
        {"VALOR_PRODUTOS", "1"}, {"QTDE_PRODUTOS", "1"}, {"VLR_DESCONTO", "1"}, {"VLR_FRETE", "1"}, {"ID_FORMAPAGTO", "2"},
        {"VALORRECEBIDO", "1"}, {"VALORDINHEIRO", "1"}, {"TROCO", "1"}, {"VALORCARTAODEBITO", "1"},
        {"VALORCARTAOCREDITO", "1"}, {"VALORPRAZO", "1"}, {"VLR_PIX", "1"}, {"CARTAO_TPBANDEIRA", "1"},
        {"CARTAO_NUMERO_AUTORIZACAO", "1"}};
    for (const auto& [coluna, valor] : colunas)
        recusado(P(coluna), sql(QStringLiteral("UPDATE VENDAS SET %1 = :X WHERE CODIGO = :V").arg(P(coluna)),
                                {{P("X"), P(valor)}, {P("V"), v}}));
    // the shared routines that write a sale or its lines
    recusado(P("AtualizarStatusVenda"), [&] { AtualizarStatusVenda(v, P("NAO")); });
    recusado(P("AtualizarClienteVenda"), [&] { AtualizarClienteVenda(v, 0, P("123")); });
    recusado(P("ExcluirVenda"), [&] { ExcluirVenda(v); });
    recusado(P("ExcluirItemVenda"), [&] { ExcluirItemVenda(v, 1, P("X"), false, true); });
    recusado(P("item quantity"), sql(P("UPDATE VENDAS_ITENS SET QUANTIDADE = 3 WHERE CODIGO = :V"), {{P("V"), v}}));
    recusado(P("item given up"), sql(P("UPDATE VENDAS_ITENS SET STATUS = 'C' WHERE CODIGO = :V"), {{P("V"), v}}));
    recusado(P("new item"), sql(P("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (:V, 2, 1, 1)"),
                                {{P("V"), v}}));
    // another terminal is refused the same
    {
        auto outro = Banco().NovaConexao();
        recusado(P("another terminal"), [&] {
            outro->ExecSQL(P("UPDATE VENDAS SET TOTAL_NF = 1 WHERE CODIGO = :V"), {{P("V"), v}});
        });
    }
    const TEstadoDocumento d = LerEstadoDocumento(v);
    EXPECT_EQ(d.Chave, Chave(41));
    EXPECT_EQ(d.Numero, 41);
    EXPECT_EQ(AbrirQuery(P("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO=:V AND QUANTIDADE = 2 AND STATUS IS NULL"),
                         {{P("V"), v}})
                  ->Fields(0)
                  .AsInteger(),
              1);
    // what is not the document's goes on (printing marks, the chart of accounts), and the owner passes
    EXPECT_NO_THROW(ConexaoPrincipal()->ExecSQL(P("UPDATE VENDAS SET NFE_DANFEIMPRESSA = 'SIM' WHERE CODIGO = :V"), {{P("V"), v}}));
    EXPECT_NO_THROW(TransicaoDocumento(v, [&](const TEstadoDocumento&, TCrvConexao& c) {
        c.ExecSQL(P("UPDATE VENDAS SET TOTAL_NF = 10 WHERE CODIGO = :V"), {{P("V"), v}});
    }));
    // an open sale with nothing signed takes them from anyone
    const int aberta = Venda(43);
    EXPECT_NO_THROW(ConexaoPrincipal()->ExecSQL(P("UPDATE VENDAS SET TOTAL_NF = 5, ID_FORMAPAGTO = 2 WHERE CODIGO = :V"),
                                                {{P("V"), aberta}}));
    EXPECT_NO_THROW(ExcluirVenda(aberta));
}

// The owner's mark names the rows its transaction locked: a unit that locked an open sale (an item
// typed, a change of the sale) writes that sale, never another one that is signed; the record of
// keys and of voidings asked takes no writer but the owner's transaction.
TEST_F(DestinoDocumentoTest, TheOwnersMarkPassesOnlyTheRowsItLocked)
{
    const int assinada = Venda(41);
    AssinarDocumento(assinada, Chave(41), P("a.xml"));
    const int aberta = Venda(42);
    // the act holds the signed sale too: what is tried is the owner's mark, not the act's row
    Segurar(assinada);
    auto recusa = [](const std::function<void()>& f) -> QString {
        try {
            f();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return {};
    };
    TCrvConexao& c = *ConexaoPrincipal();
    const QVariantHash alvo{{P("V"), assinada}};
    const QString renumerar = P("UPDATE VENDAS SET NUMERO_NOTAFISCAL = 99, NFE_CHAVEACESSO = NULL WHERE CODIGO = :V");
    const QString linha = P("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (:V, 1, 1, 1)");
    const QString dono = QStringLiteral("A venda %1 tem documento fiscal emitido").arg(assinada);
    for (const QString& sql : {renumerar, linha, P("DELETE FROM VENDAS WHERE CODIGO = :V")}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_TRUE(recusa([&] { AlterarDocumento(aberta, [&](TCrvConexao& t) { t.ExecSQL(sql, alvo); }); }).startsWith(dono));
        EXPECT_TRUE(recusa([&] {
                        RepetirEmConflito(c, [&] {
                            TravarDocumento(c, aberta);
                            c.ExecSQL(sql, alvo);
                        });
                    }).startsWith(dono));
    }
    EXPECT_EQ(caravo::test::ValorSql(P("SELECT NUMERO_NOTAFISCAL || '/' || NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO = :V"),
                                     alvo)
                  .toString(),
              QStringLiteral("41/") + Chave(41));
    EXPECT_EQ(caravo::test::ValorSql(P("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO = :V"), alvo).toInt(), 0);
    // the sale it locked is its own to change
    Segurar(aberta);
    EXPECT_NO_THROW(AlterarDocumento(aberta, [&](TCrvConexao& t) {
        t.ExecSQL(P("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (:V, 1, 1, 1)"), {{P("V"), aberta}});
    }));

    // the record of keys and of voidings asked
    const QVariantHash k{{P("K"), Chave(41)}};
    for (const auto& [sql, p] : std::initializer_list<std::pair<QString, QVariantHash>>{
             {P("UPDATE NFE_CHAVES SET ESTADO = 'CANCELADA' WHERE CHAVE = :K"), k},
             {P("DELETE FROM NFE_CHAVES WHERE CHAVE = :K"), k},
             {P("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ESTADO) VALUES (:K, 1, '65', 1, 7, 'INUTILIZADA')"),
              {{P("K"), Chave(7)}}},
             {P("INSERT INTO NFE_INUTILIZACOES (EMPRESA, MODELO, SERIE, ANO, INICIAL, FINAL, JUSTIFICATIVA, ESTADO) "
                "VALUES (1, '65', '1', 26, 7, 7, 'numeros pulados pelo sistema', 'INUTILIZADA')"),
              {}}}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_FALSE(recusa([&] { RepetirEmConflito(c, [&] { c.ExecSQL(sql, p); }); }).isEmpty());
    }
    EXPECT_EQ(caravo::test::ValorSql(P("SELECT TRIM(ESTADO) FROM NFE_CHAVES WHERE CHAVE = :K"), k).toString(), P("ASSINADA"));
    EXPECT_EQ(caravo::test::ValorSql(P("SELECT COUNT(*) FROM NFE_INUTILIZACOES")).toInt(), 0);
}

// What a signed NFC-e states of its payments (its card's value, brand and NSU, its store credit) and
// its key's record are the owner's: a unit that locked another sale, or an act of another kind,
// changes none of them; settling a card or a title goes on, and the owner's unit that locked the
// sale itself writes them.
TEST_F(DestinoDocumentoTest, PaymentsAndKeyRecordOfASignedSaleAreTheOwners)
{
    const int assinada = Venda(41);
    const int aberta = Venda(42);
    caravo::test::ExecComoDono(P("INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, VALOR, ESPECIE, CARTAO_BANDEIRA, CARTAO_NSU, QUITADO) "
                   "VALUES (1, :V, 20, 'CARTAO CREDITO', 1, '123456', 'NAO')"),
                 {{P("V"), assinada}});
    caravo::test::ExecComoDono(P("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, PARCELA, VALOR, ESPECIE, QUITADO) "
                   "VALUES (1, :V, 1, 5, 'CREDITOLOJA', 'NAO')"),
                 {{P("V"), assinada}});
    Segurar(assinada);
    AssinarDocumento(assinada, Chave(41), P("a.xml"));
    auto recusa = [](const std::function<void()>& f) -> QString {
        try {
            f();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return {};
    };
    TCrvConexao& c = *ConexaoPrincipal();
    const QVariantHash alvo{{P("V"), assinada}};
    const QVariantHash chave{{P("K"), Chave(41)}};
    struct Caso {
        const char* ato;
        const char* sql;
        const char* recusa;
    };
    const Caso casos[] = {
        {"EmissaoNFCe", "DELETE FROM FIN_CARTAO WHERE IDVENDA = :V", "seus cartões só mudam"},
        {"EmissaoNFCe", "INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, VALOR, ESPECIE) VALUES (1, :V, 1, 'CARTAO DEBITO')",
         "seus cartões só mudam"},
        {"BaixaCartao", "UPDATE FIN_CARTAO SET CARTAO_NSU = '999999' WHERE IDVENDA = :V", "seus cartões só mudam"},
        {"BaixaCartao", "UPDATE FIN_CARTAO SET VALOR = 25, CARTAO_BANDEIRA = 2 WHERE IDVENDA = :V", "seus cartões só mudam"},
        {"EmissaoNFCe", "DELETE FROM FIN_CTARECEBER WHERE IDVENDA = :V", "suas faturas só mudam"},
        {"EmissaoNFCe", "UPDATE FIN_CTARECEBER SET VALOR = 1 WHERE IDVENDA = :V", "suas faturas só mudam"},
        {"EmissaoNFCe", "UPDATE NFE_CHAVES SET ESTADO = 'CANCELADA' WHERE CHAVE = :K", "só é alterado pela emissão"},
    };
    m_ato.reset();
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.sql);
        const TAtoEmCurso ato = MarcarAto(k.ato, assinada); // the act's row is not what is tried
        ASSERT_TRUE(ato);
        // a unit that locked another sale (and so set the transaction-wide owner's mark)
        const QString erro = recusa([&] {
            RepetirEmConflito(c, [&] {
                TravarDocumento(c, aberta);
                c.ExecSQL(P(k.sql), P(k.sql).contains(u":K") ? chave : alvo);
            });
        });
        EXPECT_TRUE(erro.contains(QString::fromUtf8(k.recusa))) << erro.toStdString();
    }
    EXPECT_EQ(caravo::test::ValorSql(P("SELECT COUNT(*) || '/' || SUM(VALOR) || '/' || MAX(CARTAO_NSU) || '/' || "
                                       "MAX(CARTAO_BANDEIRA) FROM FIN_CARTAO WHERE IDVENDA = :V"),
                                     alvo)
                  .toString(),
              P("1/20.00/123456/1"));
    EXPECT_EQ(caravo::test::ValorSql(P("SELECT COUNT(*) || '/' || SUM(VALOR) FROM FIN_CTARECEBER WHERE IDVENDA = :V"), alvo)
                  .toString(),
              P("1/5.00"));
    EXPECT_EQ(caravo::test::ValorSql(P("SELECT TRIM(ESTADO) FROM NFE_CHAVES WHERE CHAVE = :K"), chave).toString(), P("ASSINADA"));
    {
        // settling is no change of what the document states
        const TAtoEmCurso ato = MarcarAto("BaixaCartao");
        EXPECT_NO_THROW(RepetirEmConflito(
            c, [&] { c.ExecSQL(P("UPDATE FIN_CARTAO SET QUITADO = 'SIM', VALOR_PAGO = VALOR WHERE IDVENDA = :V"), alvo); }));
    }
    {
        // the owner's own unit, on the sale it locked
        const TAtoEmCurso ato = IniciarAtoSemDireito("EmissaoNFCe", 1, nullptr, assinada);
        EXPECT_NO_THROW(RepetirEmConflito(c, [&] {
            TravarDocumento(c, assinada);
            c.ExecSQL(P("DELETE FROM FIN_CTARECEBER WHERE IDVENDA = :V"), alvo);
            c.ExecSQL(P("UPDATE NFE_CHAVES SET TENTATIVA = CURRENT_TIMESTAMP WHERE CHAVE = :K"), chave);
        }));
    }
    EXPECT_EQ(caravo::test::ValorSql(P("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = :V"), alvo).toInt(), 0);
}

// The sequence passes over a voiding asked or registered of its own model and series only: one in
// another series of the same model voids none of this series' numbers ("001" is series 1).
TEST_F(DestinoDocumentoTest, InutilizacaoDeOutraSerieNaoPulaNumeros)
{
    const QString serie = Parametros->NFE.NFCeSerie;
    Parametros->NFE.NFCeSerie = P("1");
    const auto inutilizacao = [](const char* s, int inicial, int final) {
        Exec("INSERT INTO NFE_INUTILIZACOES (EMPRESA, MODELO, SERIE, ANO, INICIAL, FINAL, JUSTIFICATIVA, ESTADO) VALUES "
             "(1, '65', :S, 26, :I, :F, 'numeros pulados pelo sistema', 'PEDIDA')",
             {{P("S"), P(s)}, {P("I"), inicial}, {P("F"), final}});
    };
    inutilizacao("2", 41, 45);
    inutilizacao("1", 43, 44);
    inutilizacao("001", 46, 46);
    EXPECT_EQ(Reservar(), 41);
    EXPECT_EQ(Reservar(), 42);
    EXPECT_EQ(Reservar(), 45);
    EXPECT_EQ(Reservar(), 47);
    Exec("DELETE FROM NFE_INUTILIZACOES");
    Parametros->NFE.NFCeSerie = serie;
}

// Rows recording a number voided ('I', an NF-e's '5') or listed for voiding ('G') keep it: no other
// writer deletes them, renumbers them or sets them back; the owner still turns a listed one voided.
TEST_F(DestinoDocumentoTest, VoidedAndListedNumbersKeepTheirRows)
{
    const TAtoEmCurso inutilizacao = MarcarAto("InutilizacaoNFCe"); // the voiding's act, whose list writes any sale row
    RegistrarInutilizacao(1, P("65"), P("1"), 50, 50);
    ListarNumeroParaInutilizar(1, P("65"), P("1"), 51);
    Exec("INSERT INTO VENDAS (EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, TIPO_NF, OPERACAO, NFE_SITUACAOCODIGO, EMISSAO) "
         "VALUES (1, '55', '1', 52, 'NFE', 'I', '5', CURRENT_DATE)");
    auto codigo = [](int n) {
        return caravo::test::ValorSql(P("SELECT CODIGO FROM VENDAS WHERE NUMERO_NOTAFISCAL = :N"), {{P("N"), n}}).toInt();
    };
    for (const int n : {50, 51, 52}) {
        SCOPED_TRACE(n);
        for (const char* sql : {"DELETE FROM VENDAS WHERE CODIGO = :C", "UPDATE VENDAS SET NUMERO_NOTAFISCAL = 60 WHERE CODIGO = :C",
                                "UPDATE VENDAS SET NFE_SITUACAOCODIGO = 'A', OPERACAO = NULL WHERE CODIGO = :C"}) {
            try {
                ConexaoPrincipal()->ExecSQL(P(sql), {{P("C"), codigo(n)}});
                ADD_FAILURE() << sql << " was written";
            } catch (const EDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(P("tem documento fiscal emitido"))) << e.Message().toStdString();
            }
        }
    }
    EXPECT_EQ(Situacoes(50), "I");
    EXPECT_EQ(Situacoes(51), "G");
    EXPECT_EQ(caravo::test::ValorSql(P("SELECT TRIM(NFE_SITUACAOCODIGO) FROM VENDAS WHERE NUMERO_NOTAFISCAL = 52")).toString(),
              P("5"));
    RegistrarInutilizacao(1, P("65"), P("1"), 51, 51);
    EXPECT_EQ(Situacoes(51), "I");
}

// What the owner refuses or bounds whatever road asks: a cancellation without an event of a
// document SEFAZ holds or issued offline; a protocol longer than its column (its start is kept,
// the authorisation recorded); an NFC-e number for a row that is no NFC-e.
TEST_F(DestinoDocumentoTest, OwnerRefusalsAndBounds)
{
    const QString longo = P("1352400000999990000000000000000000000001"); // 40 digits
    const int autorizada = Venda(41, "ABERTO");
    AssinarDocumento(autorizada, Chave(41), P("a.xml"));
    EXPECT_TRUE(Recusa([&] { AutorizarDocumento(autorizada, {Chave(41), 100, longo, P("Autorizado"), QString()}); }).isEmpty());
    EXPECT_TRUE(Autorizada(LerEstadoDocumento(autorizada)));
    EXPECT_EQ(LerEstadoDocumento(autorizada).Protocolo, longo.left(30));
    EXPECT_TRUE(ConcluirDocumento(autorizada, {true, false, {Chave(41), 100, longo, P("Autorizado"), P("a.xml")}}));

    const int offline = Venda(42, "ABERTO");
    AssinarDocumento(offline, Chave(42, u'9'), P("b.xml"));
    ConcluirDocumento(offline, {true, true, {Chave(42, u'9'), 0, QString(), QString(), P("b.xml")}});
    int estornos = 0;
    for (const int v : {autorizada, offline}) {
        Segurar(v);
        EXPECT_FALSE(Recusa([&] { RegistrarCancelamento(v, {0, {}, {}, P("U"), {}, 0}, [&](TCrvConexao&) { ++estornos; }); })
                         .isEmpty())
            << v;
        EXPECT_FALSE(Cancelada(LerEstadoDocumento(v)));
    }
    EXPECT_EQ(estornos, 0);
    // a sale without a fiscal document is cancelled without an event
    const int pdv = RepetirEmConflito(*ConexaoPrincipal(), [] {
        return AbrirQuery(P("INSERT INTO VENDAS (EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, STATUS, TIPO_NF, EMISSAO) "
                            "VALUES (1, 'PDV', 'PDV', 900, 'SIM', 'PDV', CURRENT_DATE) RETURNING CODIGO"))
            ->Fields(0)
            .AsInteger();
    });
    Segurar(pdv);
    EXPECT_TRUE(RegistrarCancelamento(pdv, {0, {}, {}, P("U"), {}, 0}, [&](TCrvConexao&) { ++estornos; }));
    EXPECT_EQ(estornos, 1);

    // an NFC-e number goes only to a row of model 65: nothing of it is left when refused
    const int antes = Sequencia();
    EXPECT_FALSE(Recusa([&] {
                     AbrirDocumento(65, [](TCrvConexao& c, int n) {
                         auto q = std::make_unique<TCrvQuery>(&c);
                         q->SetSQL(P("INSERT INTO VENDAS (EMPRESA, NUMERO_NOTAFISCAL, STATUS, EMISSAO) VALUES (1, :N, 'ABERTO', "
                                     "CURRENT_DATE) RETURNING CODIGO"));
                         q->ParamByName(P("N")).SetAsInteger(n);
                         q->Open();
                         return q->Fields(0).AsInteger();
                     });
                 }).isEmpty());
    EXPECT_EQ(Sequencia(), antes);
}

// The record of keys follows every transition in its transaction, and a pending key outlives its
// sale: given up by F6, it keeps its record until its fate is settled.
TEST_F(DestinoDocumentoTest, TheRecordOfKeysFollowsTheTransitions)
{
    auto estado = [](const QString& k) {
        TQueryPtr q = AbrirQuery(P("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE=:K"), {{P("K"), k}});
        return q->IsEmpty() ? QString() : q->Fields(0).AsString().trimmed();
    };
    const int v = Venda(Reservar());
    AssinarDocumento(v, Chave(41), P("a.xml"));
    EXPECT_EQ(estado(Chave(41)), "ASSINADA");
    const TEstadoDocumento d = PendenteComProximoNumero(v);
    EXPECT_EQ(d.Numero, 42);
    EXPECT_EQ(estado(Chave(41)), "DESCONHECIDA");
    // refused before a restart: the same number, signed again after SEFAZ refused the key
    AssinarDocumento(v, Chave(42), P("b.xml"));
    RejeitarDocumento(v, 778, P("Rejeicao"));
    EXPECT_EQ(estado(Chave(42)), "REJEITADA");
    // the sale is given up: its number voided (SEFAZ saw its refused key), the pending key waits on
    EXPECT_EQ(DescartarDocumento(v, true, {}), TDestinoNumero::Inutilizado);
    EXPECT_FALSE(LerEstadoDocumento(v).Existe);
    EXPECT_EQ(estado(Chave(41)), "DESCONHECIDA");
    EXPECT_EQ(estado(Chave(42)), "INUTILIZADA");
    ASSERT_EQ(ChavesAResolver(1, P("65")).size(), 1);
    const TAtoEmCurso acerto = MarcarAto("PendentesSefaz", v); // the settling road, under its key's sale
    ChaveResolvida(Chave(41), TFimChave::Inutilizada);
    EXPECT_EQ(estado(Chave(41)), "INUTILIZADA");
    EXPECT_EQ(Situacoes(41), "I");
    EXPECT_TRUE(ChavesAResolver(1, P("65")).isEmpty());
    EXPECT_FALSE(Recusa([] { ChaveResolvida(Chave(41), TFimChave::Cancelada); }).isEmpty()) << "settled already";
}

// What waits for SEFAZ is asked at every sale's conclusion, at the screens' openings and by a timer:
// answering reads the few keys waiting, never every sale and key the company has. The pages the
// program's attachment reads for the questions stay the same whether 2,000 or 20,000 concluded sales
// with authorised keys came before; among them only a key whose fate is unknown and an authorised one
// whose cancellation was asked wait.
TEST_F(DestinoDocumentoTest, WhatWaitsIsFoundWithoutReadingTheHistory)
{
    // sales de..ate-1 concluded with their keys authorised and answered
    auto historico = [](int de, int ate) {
        const QString numeros = caravo::test::NumerosDe(de, ate);
        Exec(P("INSERT INTO VENDAS (EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, STATUS, TIPO_NF, NFE_SITUACAOCODIGO, "
               "NFE_ASSINADO, NFE_CHAVEACESSO, EMISSAO) SELECT 1, '65', '1', 1000 + N, 'SIM', 'NFCE', '100', 'SIM', "
               "'9' || LPAD(N, 43, '0'), CURRENT_DATE FROM ") +
             numeros);
        Exec(P("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ESTADO, PROTOCOLO, RESPOSTA) "
               "SELECT '9' || LPAD(N, 43, '0'), 1, '65', 1, 1000 + N, 'AUTORIZADA', '1', CURRENT_TIMESTAMP FROM ") +
             numeros);
    };
    // (asked about yesterday: whether SEFAZ answered anything since is asked too)
    Exec(P("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ESTADO, TENTATIVA) "
           "VALUES (:K, 1, '65', 1, 41, 'DESCONHECIDA', DATEADD(-1 DAY TO CURRENT_TIMESTAMP))"),
         {{P("K"), Chave(41)}});
    Exec(P("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ESTADO, PROTOCOLO, PEDIDO) "
           "VALUES (:K, 1, '65', 1, 42, 'AUTORIZADA', '2', 'CANCELAR')"),
         {{P("K"), Chave(42)}});
    // the program's attachment, watched from another one (each read a snapshot of its own)
    const qint64 id = ValorSql(P("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
    const std::unique_ptr<TCrvConexao> monitor = Banco().NovaConexao();
    auto paginas = [&] {
        QSqlQuery q(monitor->Database());
        q.exec(P("SELECT I.MON$PAGE_FETCHES FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I ON I.MON$STAT_ID = A.MON$STAT_ID "
                 "WHERE A.MON$ATTACHMENT_ID = %1").arg(id));
        EXPECT_TRUE(q.next()) << q.lastError().text().toStdString();
        const qint64 n = q.value(0).toLongLong();
        monitor->Database().commit();
        return n;
    };
    QStringList esperam;
    auto umaRodada = [&] {
        const qint64 antes = paginas();
        EXPECT_TRUE(ChavesEsperamResposta(1, P("65")));
        EXPECT_TRUE(TemChavesAResolver(1, P("65")));
        EXPECT_EQ(OfflineAEnviar(1, P("65")).Quantas, 0);
        // and of the notes, of which nothing waits: every question asked to its end
        EXPECT_FALSE(ChavesEsperamResposta(1, P("55")));
        EXPECT_FALSE(TemChavesAResolver(1, P("55")));
        esperam.clear();
        for (const TChaveRegistrada& k : ChavesAResolver(1, P("65")))
            esperam << k.Chave.trimmed();
        return paginas() - antes;
    };
    // the pages of one round of every question, the fewest of three: what else the attachment
    // reads meanwhile (the versions the set-up's deletions left, collected by whoever reads them
    // first) only adds to a round
    auto perguntar = [&] {
        ValorSql(P("SELECT COUNT(*) FROM VENDAS"));
        ValorSql(P("SELECT COUNT(*) FROM NFE_CHAVES"));
        qint64 menor = -1;
        for (int vez = 0; vez < 3; ++vez) {
            const qint64 n = umaRodada();
            menor = menor < 0 ? n : std::min(menor, n);
        }
        return menor;
    };
    historico(0, 2000);
    const qint64 com2000 = perguntar();
    EXPECT_EQ(esperam, (QStringList{Chave(42), Chave(41)})); // the one never tried first
    historico(2000, 20000);
    const qint64 com20000 = perguntar();
    EXPECT_EQ(esperam, (QStringList{Chave(42), Chave(41)})); // the one never tried first
    EXPECT_LT(com20000, com2000 + 40) << com2000 << " pages with 2,000 keys, " << com20000 << " with 20,000";
}

} // namespace

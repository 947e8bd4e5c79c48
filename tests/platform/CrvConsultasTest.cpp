/*
 * Runs the postcode and company look-ups against a local HTTP server that plays the remote
 * service. The look-up tests give LoopbackHttpServer a handler, start it, put its address in
 * URLBase, call the component, and then read the component's fields, the events fired and the
 * requests the server recorded. Iniciar comes before Url or Porta is read, and TLS is switched on
 * before Iniciar. Both components walk the same table of bad replies, so their failure messages
 * have to share the same fragments. The last test uses no server: it writes addresses to the ini
 * file and checks what newly built components pick up.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <functional>

#include "CaravoRoot.h"
#include "CrvCEP.h"
#include "CrvConsultaCNPJ.h"
#include "IniFile.h"
#include "support/LoopbackHttpServer.h"
#include "support/RespostasConsultas.h"

using caravo::test::HttpRequisicao;
using caravo::test::HttpResposta;
using caravo::test::LoopbackHttpServer;
using caravo::test::kRespostaCEP;
using caravo::test::kRespostaCNPJ;

namespace {

// Runs `chamada` and returns the message of the exception it raised ("" when none).
template <class Excecao>
QString MensagemDe(const std::function<void()>& chamada)
{
    // Only Excecao and classes derived from it are caught. Anything else escapes and fails the
    // running test, so the template argument also pins the exception class.
    try {
        chamada();
    } catch (const Excecao& e) {
        return e.Message();
    }
    return {};
}

// One bad reply and the text it must lead to. Only a fragment is kept because the rest of the
// message may differ between the two components that share the table.
struct Falha {
    const char* caso;
    HttpResposta resposta;
    const char* mensagem;  // part of the expected message
};

// No row uses 404, because the components disagree on it: the postcode search treats it as an
// empty answer, the company look-up raises its own message. The 3000 in the time-out row is far
// above the TimeOut of 400 set by the tests that walk the table, so the client has to give up
// before the reply comes.
const Falha kFalhas[] = {
    {"erro do servidor", {500, R"({"status":500,"titulo":"Erro interno"})"}, "HTTP 500"},
    {"corpo malformado", {200, "<html>manutenção</html>", "text/html"}, "Resposta inválida"},
    {"JSON que não é objeto", {200, "[1,2]"}, "Resposta inválida"},
    {"tempo esgotado", {200, "{}", "application/json", 3000}, "Tempo esgotado"},
    {"conexão fechada", {200, "", "", 0, true}, "Não foi possível acessar"},
};

} // namespace

TEST(CrvCEP, FoundAddressFillsListAndFiresEvent)
{
    // The handler ignores the request and gives the same reply to any path, so a wrong URL shows
    // up only in the recorded requests checked further down.
    LoopbackHttpServer servidor([](const HttpRequisicao&) { return HttpResposta{200, kRespostaCEP}; });
    servidor.Iniciar();
    TCrvCEP cep;
    // The base has no trailing slash, yet the path expected below is /v1/01001000: the component
    // has to add the separator itself.
    cep.URLBase = servidor.Url() + QStringLiteral("/v1");
    int eventos = 0;
    QObject::connect(&cep, &TCrvCEP::BuscaEfetuada, [&] { ++eventos; });

    // The return value is the number of addresses found, and the event must fire once for the
    // whole search.
    EXPECT_EQ(cep.BuscarPorCEP(QStringLiteral("01001-000")), 1);
    EXPECT_EQ(eventos, 1);
    ASSERT_EQ(cep.Enderecos.size(), 1);
    const TCrvCEPEndereco& e = cep.Enderecos[0];
    EXPECT_EQ(e.CEP, QStringLiteral("01001-000"));
    // The kind of street is split from its name: "Praça" goes to Tipo_Logradouro and "da Sé" stays
    // in Logradouro, so joining them with a blank must restore the full name.
    EXPECT_EQ(e.Tipo_Logradouro + QLatin1Char(' ') + e.Logradouro, QStringLiteral("Praça da Sé"));
    EXPECT_EQ(e.Tipo_Logradouro, QStringLiteral("Praça"));
    EXPECT_EQ(e.Complemento, QStringLiteral("lado ímpar"));
    EXPECT_EQ(e.Bairro, QStringLiteral("Sé"));
    EXPECT_EQ(e.Municipio, QStringLiteral("São Paulo"));
    EXPECT_EQ(e.UF, QStringLiteral("SP"));
    EXPECT_EQ(e.CodigoIBGE, QStringLiteral("3550308"));

    const QList<HttpRequisicao> reqs = servidor.Requisicoes();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].metodo, "GET");
    // The hyphen typed in 01001-000 is dropped before the number goes into the path.
    EXPECT_EQ(reqs[0].caminho, "/v1/01001000");

    // The flag was not touched before the first search, which did fill the code, so it is on by
    // default. The server repeats the same reply here, so only the flag can make the code
    // disappear.
    cep.PesquisarIBGE = false;
    cep.BuscarPorCEP(QStringLiteral("01001000"));
    EXPECT_TRUE(cep.Enderecos.value(0).CodigoIBGE.isEmpty());
}

// A 404 means that the postcode does not exist, which is a valid result and not a failure: the
// count is 0, the list is empty and the event still fires, so listeners learn that the search
// ended.
TEST(CrvCEP, UnknownPostcodeGivesAnEmptyAnswer)
{
    LoopbackHttpServer servidor([](const HttpRequisicao&) { return HttpResposta{404, R"({"error":"CEP not found"})"}; });
    servidor.Iniciar();
    TCrvCEP cep;
    cep.URLBase = servidor.Url();
    int eventos = 0;
    QObject::connect(&cep, &TCrvCEP::BuscaEfetuada, [&] { ++eventos; });
    // 99999999 has the right eight digits, so it passes the format check and really gets to the
    // server.
    EXPECT_EQ(cep.BuscarPorCEP(QStringLiteral("99999999")), 0);
    EXPECT_TRUE(cep.Enderecos.isEmpty());
    EXPECT_EQ(eventos, 1);
}

// On a failure the caller gets an exception and the event stays silent, so a listener never takes
// a failed search for an empty one.
TEST(CrvCEP, FailuresRaiseWithoutEvent)
{
    for (const Falha& f : kFalhas) {
        // Capturing by reference is fine here because f refers to an element of the static table,
        // which outlives the server.
        LoopbackHttpServer servidor([&](const HttpRequisicao&) { return f.resposta; });
        servidor.Iniciar();
        TCrvCEP cep;
        cep.URLBase = servidor.Url();
        cep.TimeOut = 400;
        int eventos = 0;
        QObject::connect(&cep, &TCrvCEP::BuscaEfetuada, [&] { ++eventos; });
        QElapsedTimer relogio;
        relogio.start();
        const QString msg = MensagemDe<ECrvCEPException>([&] { cep.BuscarPorCEP(QStringLiteral("01001000")); });
        EXPECT_TRUE(msg.contains(QString::fromUtf8(f.mensagem))) << f.caso << ": " << msg.toStdString();
        // 2500 lies between the client's limit of 400 and the server's delay of 3000. Passing
        // shows that the wait was cut short, with room left for a slow machine.
        EXPECT_LT(relogio.elapsed(), 2500) << f.caso;
        EXPECT_EQ(eventos, 0) << f.caso;
    }
}

TEST(CrvCEP, MalformedPostcodeIsNotSent)
{
    LoopbackHttpServer servidor([](const HttpRequisicao&) { return HttpResposta{200, kRespostaCEP}; });
    servidor.Iniciar();
    TCrvCEP cep;
    cep.URLBase = servidor.Url();
    // Seven digits, eight digits followed by a path, letters and nothing at all. The second one
    // shows that taking the leading digits is not enough: the whole text has to be a postcode, or
    // the rest could alter the request path.
    for (const char* ruim : {"0100100", "01001000/../x", "abc", ""}) {
        const QString msg = MensagemDe<ECrvCEPException>([&] { cep.BuscarPorCEP(QString::fromUtf8(ruim)); });
        EXPECT_TRUE(msg.startsWith(QStringLiteral("CEP inválido"))) << ruim;
    }
    // The server would have answered with a good address, so the empty list is the proof that the
    // check runs before any network access.
    EXPECT_TRUE(servidor.Requisicoes().isEmpty());
}

TEST(CrvCEP, HttpsPeerMustBeTrusted)
{
    LoopbackHttpServer servidor([](const HttpRequisicao&) { return HttpResposta{200, kRespostaCEP}; });
    servidor.UsarTls();
    servidor.Iniciar();
    TCrvCEP cep;
    cep.URLBase = servidor.Url();

    // Not in the trusted store: refused.
    const QString msg = MensagemDe<ECrvCEPException>([&] { cep.BuscarPorCEP(QStringLiteral("01001000")); });
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Não foi possível acessar"))) << msg.toStdString();

    // Nothing else changes between the two calls, so the success that follows comes from trusting
    // the server's own certificate through this file.
    cep.ArquivoCA = servidor.ArquivoCertificado();
    EXPECT_EQ(cep.BuscarPorCEP(QStringLiteral("01001000")), 1);
}

TEST(CrvConsultaCNPJ, FoundCompanyFillsFields)
{
    LoopbackHttpServer servidor([](const HttpRequisicao&) { return HttpResposta{200, kRespostaCNPJ}; });
    servidor.Iniciar();
    TCrvConsultaCNPJ c;
    // Here the base does end in a slash, and the path must still come out without a doubled one.
    c.URLBase = servidor.Url() + QStringLiteral("/cnpj/");
    c.Provedor = cwsCNPJWS;

    // The punctuation is removed for the request path, while the CNPJ field checked below holds
    // the formatted number.
    ASSERT_TRUE(c.Consulta(QStringLiteral("11.222.333/0001-81")));
    EXPECT_EQ(servidor.Requisicoes().value(0).caminho, "/cnpj/11222333000181");
    EXPECT_EQ(c.CNPJ, QStringLiteral("11.222.333/0001-81"));
    EXPECT_EQ(c.RazaoSocial, QStringLiteral("PADARIA BOM PAO LTDA"));
    EXPECT_EQ(c.Fantasia, QStringLiteral("BOM PAO"));
    EXPECT_EQ(c.Endereco, QStringLiteral("RUA DAS FLORES"));
    EXPECT_EQ(c.Numero, QStringLiteral("120"));
    EXPECT_EQ(c.Complemento, QString());
    EXPECT_EQ(c.Bairro, QStringLiteral("CENTRO"));
    EXPECT_EQ(c.Cidade, QStringLiteral("São Paulo"));
    EXPECT_EQ(c.CEP, QStringLiteral("01001-000"));
    EXPECT_EQ(c.UF, QStringLiteral("SP"));
    EXPECT_EQ(c.Telefone, QStringLiteral("(11)3322-4455"));
    EXPECT_EQ(c.EndEletronico, QStringLiteral("contato@bompao.com.br"));
    EXPECT_EQ(c.Abertura, QDate(2010, 3, 15));
    // The opposite default from the postcode search: the IBGE code stays empty until PesquisarIBGE
    // is switched on.
    EXPECT_TRUE(c.CodigoIBGE.isEmpty());

    c.PesquisarIBGE = true;
    ASSERT_TRUE(c.Consulta(QStringLiteral("11222333000181")));
    EXPECT_EQ(c.CodigoIBGE, QStringLiteral("3550308"));
}

TEST(CrvConsultaCNPJ, AnswersWithoutCompanyAndErrors)
{
    QByteArray corpo;
    int status = 200;
    // Status and body are captured by reference, so each assignment below changes the next reply
    // of this same server.
    LoopbackHttpServer servidor([&](const HttpRequisicao&) { return HttpResposta{status, corpo}; });
    servidor.Iniciar();
    TCrvConsultaCNPJ c;
    c.URLBase = servidor.Url();

    // Answered, but without a company: false, and nothing left from a previous look-up.
    corpo = kRespostaCNPJ;
    // This first success fills the fields; without it, finding them empty after the next call
    // would prove nothing.
    ASSERT_TRUE(c.Consulta(QStringLiteral("11222333000181")));
    corpo = "{}";
    EXPECT_FALSE(c.Consulta(QStringLiteral("11222333000181")));
    EXPECT_TRUE(c.RazaoSocial.isEmpty());
    EXPECT_TRUE(c.Cidade.isEmpty());

    // Unlike the postcode search, a 404 raises here, and the service's "detalhes" text is appended
    // to the message.
    status = 404;
    corpo = R"({"status":404,"titulo":"Não Encontrado","detalhes":"CNPJ não encontrado na base"})";
    EXPECT_EQ(MensagemDe<ECrvConsultaCNPJException>([&] { c.Consulta(QStringLiteral("11222333000181")); }),
              QStringLiteral("CNPJ não encontrado: CNPJ não encontrado na base"));
    // Other error statuses share a general message that carries the HTTP code as well as the
    // service's own explanation.
    status = 429;
    corpo = R"({"status":429,"titulo":"Muitas requisições","detalhes":"Excedido o limite de consultas por minuto"})";
    EXPECT_EQ(MensagemDe<ECrvConsultaCNPJException>([&] { c.Consulta(QStringLiteral("11222333000181")); }),
              QStringLiteral("O serviço de consulta de CNPJ respondeu com erro (HTTP 429): Excedido o limite de consultas por minuto"));

    // An invalid CNPJ never reaches the service.
    const qsizetype antes = servidor.Requisicoes().size();
    // Only the last digit differs from the valid number used above, 82 for 81, so length and
    // format pass and the check digit alone causes the refusal.
    EXPECT_EQ(MensagemDe<ECrvConsultaCNPJException>([&] { c.Consulta(QStringLiteral("11.222.333/0001-82")); }),
              QStringLiteral("CNPJ inválido: dígito verificador não confere"));
    EXPECT_EQ(servidor.Requisicoes().size(), antes);
}

TEST(CrvConsultaCNPJ, TransportFailuresRaise)
{
    for (const Falha& f : kFalhas) {
        LoopbackHttpServer servidor([&](const HttpRequisicao&) { return f.resposta; });
        servidor.Iniciar();
        TCrvConsultaCNPJ c;
        c.URLBase = servidor.Url();
        c.TimeOut = 400;
        const QString msg = MensagemDe<ECrvConsultaCNPJException>([&] { c.Consulta(QStringLiteral("11222333000181")); });
        EXPECT_TRUE(msg.contains(QString::fromUtf8(f.mensagem))) << f.caso << ": " << msg.toStdString();
    }

    // Nobody listening.
    quint16 porta;
    {
        // Starting a server and destroying it at the end of the block yields a port that was just
        // free and has no listener any more.
        LoopbackHttpServer s([](const HttpRequisicao&) { return HttpResposta{}; });
        s.Iniciar();
        porta = s.Porta();
    }
    TCrvConsultaCNPJ c;
    c.URLBase = QStringLiteral("http://127.0.0.1:%1/").arg(porta);
    EXPECT_TRUE(MensagemDe<ECrvConsultaCNPJException>([&] { c.Consulta(QStringLiteral("11222333000181")); })
                    .startsWith(QStringLiteral("Não foi possível acessar")));
}

TEST(CrvConsultas, ServiceAddressesComeFromTheIniFile)
{
    // Relies on the ini file holding no CONSULTAS section at this point, so that the built-in
    // addresses apply.
    EXPECT_EQ(TCrvCEP().URLBase, TCrvCEP::URLPadrao());
    EXPECT_EQ(TCrvConsultaCNPJ().URLBase, TCrvConsultaCNPJ::URLPadrao());

    GarantirPastaCaravo(QStringLiteral("C:\\Caravo\\Binarios"));
    TIniFile ini(PastaExecutavel() + QStringLiteral("Caravo.ini"));
    ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("URLCEP"), QStringLiteral("https://cep.exemplo/v1/"));
    // Section and key are written in another letter case and the value has blanks around it: the
    // look-up must ignore case and trim the address. A trailing slash, as in the postcode address
    // above, is kept.
    ini.WriteString(QStringLiteral("Consultas"), QStringLiteral("urlcnpj"), QStringLiteral(" https://cnpj.exemplo/cnpj "));
    // A new object is built for each check, after the values were written, because URLBase already
    // has to hold the configured address once construction ends.
    EXPECT_EQ(TCrvCEP().URLBase, QStringLiteral("https://cep.exemplo/v1/"));
    EXPECT_EQ(TCrvConsultaCNPJ().URLBase, QStringLiteral("https://cnpj.exemplo/cnpj"));
    // Puts the default addresses back for components built later in the same run. The checks above
    // use EXPECT, not ASSERT, so this line is reached even when one of them fails.
    ini.EraseSection(QStringLiteral("CONSULTAS"));
}

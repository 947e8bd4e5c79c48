/*
 * Sends mail through TCrvMail to an SMTP sink inside the test and compares what arrived with what
 * was set. The sink's mode, credentials and certificate are chosen before Iniciar; Apontar then
 * copies its port into the component, and each test overrides what it needs before Send. Failures
 * come back as ECrvMailException, which ErroDe turns into text. Accepted mail is read from
 * Mensagens, and the commands the client issued from Comandos, which shows how far a refused
 * dialogue got.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <functional>

#include "CrvMail.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSmtp.h"
#include "support/TestEnv.h"

using caravo::test::FakeSmtp;
using caravo::test::MensagemSmtp;
using caravo::test::ModoSmtp;

namespace {

// An empty result stands for success. Exceptions of any class but ECrvMailException or its
// descendants are not caught and fail the test.
QString ErroDe(const std::function<void()>& chamada)
{
    try {
        chamada();
    } catch (const ECrvMailException& e) {
        return e.Message();
    }
    return {};
}

// A mail component aimed at the sink, trusting the test CA.
void Apontar(TCrvMail& mail, const FakeSmtp& smtp)
{
    mail.Host = QStringLiteral("127.0.0.1");
    // The sink has to be running already, since its port is known only then; Port itself is text,
    // as a user would type it.
    mail.Port = QString::number(smtp.Porta());
    mail.From = QStringLiteral("loja@caravo.test");
    mail.FromName = QStringLiteral("Loja São João");
    mail.ArquivoCA = caravo::test::ArquivoCATeste();
    // One try only, so that tests expecting a failure do not repeat the whole dialogue.
    mail.Attempts = 1;
    mail.TimeOut = 30000; // a TLS handshake on a loaded, sanitized machine takes seconds
    // Drops recipients left by earlier use of the same component. The header test depends on this:
    // it adds an address first and later expects a single recipient.
    mail.Clear();
    mail.AddAddress(QStringLiteral("cliente@exemplo.test"));
    mail.Subject = QStringLiteral("Teste");
    mail.Body = {QStringLiteral("corpo")};
}

// Only the command is upper-cased, so verbo must be given in capitals. It is matched as a prefix:
// "AUTH" also finds "AUTH PLAIN" with its arguments.
bool AlgumComando(const FakeSmtp& smtp, const QByteArray& verbo)
{
    for (const QByteArray& c : smtp.Comandos())
        if (c.toUpper().startsWith(verbo))
            return true;
    return false;
}

} // namespace

TEST(CrvMail, PlainMessageCarriesTextsAttachmentsAndAllRecipients)
{
    FakeSmtp smtp;
    smtp.Iniciar();
    TCrvMail mail;
    Apontar(mail, smtp);
    // Removes the unnamed recipient that Apontar added, so the To header holds only the named one
    // added next.
    mail.Clear();
    mail.AddAddress(QStringLiteral("cliente@exemplo.test"), QStringLiteral("José da Silva"));
    mail.AddCC(QStringLiteral("copia@exemplo.test"));
    mail.AddBCC(QStringLiteral("oculto@exemplo.test"));
    mail.AddReplyTo(QStringLiteral("vendas@caravo.test"));
    // Long and accented on purpose: the header has to be encoded and folded, yet decode to exactly
    // this text.
    mail.Subject = QStringLiteral("Nota Fiscal Nº: 000042 de Açougue Ômega — ação promocional com um assunto bem comprido");
    mail.Body = {QStringLiteral("<p>Olá, <b>José</b>!</p>"), QStringLiteral("<p>Segue a nota.</p>")};
    // AltBody becomes the text/plain part and Body the text/html part; in both, the list items are
    // joined with CRLF.
    mail.AltBody = {QStringLiteral("Olá, José!"), QStringLiteral("Segue a nota.")};
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe>ção</NFe>");
    QBuffer stream(&xml);
    // The buffer is handed over without being opened and its content must still arrive whole. It
    // and the byte array behind it stay alive until Send has returned.
    mail.AddAttachment(&stream, QStringLiteral("35200111222333000181550010000000421000000420-nfe.xml"));
    const QString pdf = caravo::test::NovaPastaTemporaria() + QStringLiteral("/relatório.pdf");
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Content that a careless transfer would damage: 3000 bytes of 0xAB that are not valid text,
    // bare LF mixed with CRLF, and lines starting with a dot, which SMTP uses to mark the end of
    // the data.
    const QByteArray bytesPdf = QByteArray("%PDF-1.4\n") + QByteArray(3000, '\xAB') + QByteArray("\n.\n..\r\n.");
    f.write(bytesPdf);
    f.close();
    mail.AddAttachment(pdf);
    mail.Send();

    const QList<MensagemSmtp> msgs = smtp.Mensagens();
    ASSERT_EQ(msgs.size(), 1);
    const MensagemSmtp& m = msgs[0];
    EXPECT_FALSE(m.tls);
    EXPECT_EQ(m.remetente, "loja@caravo.test");
    // The hidden recipient belongs in the SMTP envelope, or the server would not deliver to it.
    EXPECT_EQ(m.destinatarios,
              (QList<QByteArray>{"cliente@exemplo.test", "copia@exemplo.test", "oculto@exemplo.test"}));
    EXPECT_EQ(m.Cabecalho("Subject"), mail.Subject);
    EXPECT_EQ(m.Cabecalho("From"), QStringLiteral("Loja São João <loja@caravo.test>"));
    EXPECT_EQ(m.Cabecalho("To"), QStringLiteral("José da Silva <cliente@exemplo.test>"));
    EXPECT_EQ(m.Cabecalho("Cc"), QStringLiteral("copia@exemplo.test"));
    EXPECT_EQ(m.Cabecalho("Reply-To"), QStringLiteral("vendas@caravo.test"));
    // It must not show in the headers or anywhere else in the data, since the other recipients
    // receive those same bytes.
    EXPECT_TRUE(m.Cabecalho("Bcc").isEmpty());
    EXPECT_FALSE(m.dados.contains("oculto@"));
    EXPECT_EQ(m.Texto("text/plain"), QStringLiteral("Olá, José!\r\nSegue a nota."));
    EXPECT_EQ(m.Texto("text/html"), QStringLiteral("<p>Olá, <b>José</b>!</p>\r\n<p>Segue a nota.</p>"));
    const auto anexos = m.Anexos();
    ASSERT_EQ(anexos.size(), 2);
    EXPECT_EQ(anexos[0].nomeArquivo, QStringLiteral("35200111222333000181550010000000421000000420-nfe.xml"));
    // No content type was passed with either attachment, so the component has to work it out
    // itself.
    EXPECT_EQ(anexos[0].tipo, "application/xml");
    EXPECT_EQ(anexos[0].conteudo, xml);
    EXPECT_EQ(anexos[1].nomeArquivo, QStringLiteral("relatório.pdf"));
    EXPECT_EQ(anexos[1].tipo, "application/pdf");
    EXPECT_EQ(anexos[1].conteudo, bytesPdf);
    // every header line stays within the line limit of the format
    for (const QByteArray& linha : m.Cabecalhos().split('\n'))
        EXPECT_LE(linha.size(), 78) << linha.constData();
}

// Runs each combination of server mode, component flags and trust, and checks that either the mail
// goes through TLS or nothing confidential leaves the component.
TEST(CrvMail, SecureModesNeverSpeakInClear)
{
    struct Caso {
        const char* nome;
        ModoSmtp modo;
        bool naoConfiavel;   // sink certificate from no trusted CA
        // Copied to SetSSL and SetTLS of the component.
        bool ssl, tls;
        bool porta465;       // the component is told port 465 (reaching the sink through ConectarVia)
        bool confiarCA;      // the component trusts the test CA
        // The mechanisms the sink offers, in order; a delivery is expected to use the first one.
        QList<QByteArray> mecanismos;
        // Whether the message should arrive. When false, Send must raise before the login starts.
        bool entrega;
    };
    // The port, not the flags alone, selects TLS from the first byte: the LOGIN row sets only SSL
    // but, away from port 465, still succeeds through STARTTLS. The two certificate rows differ in
    // who is at fault: in one the sink shows a certificate from an unknown CA, in the other the
    // component was not told about the test CA.
    const Caso casos[] = {
        {"STARTTLS com AUTH PLAIN", ModoSmtp::StartTls, false, false, true, false, true, {"PLAIN"}, true},
        {"STARTTLS com AUTH LOGIN", ModoSmtp::StartTls, false, true, false, false, true, {"LOGIN"}, true},
        {"TLS implícito na 465", ModoSmtp::TlsImplicito, false, true, true, true, true, {"PLAIN", "LOGIN"}, true},
        {"servidor sem STARTTLS", ModoSmtp::Simples, false, false, true, false, true, {"PLAIN"}, false},
        {"certificado não confiável", ModoSmtp::StartTls, true, true, true, false, true, {"PLAIN"}, false},
        {"CA de teste fora do repositório", ModoSmtp::StartTls, false, false, true, false, false, {"PLAIN"}, false},
        {"465 com servidor sem TLS", ModoSmtp::Simples, false, true, false, true, true, {"PLAIN"}, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        FakeSmtp smtp(c.modo);
        smtp.ExigirAutenticacao(QStringLiteral("loja"), QStringLiteral("s3nh@-secreta"), c.mecanismos);
        if (c.naoConfiavel)
            smtp.UsarCertificadoNaoConfiavel();
        smtp.Iniciar();
        TCrvMail mail;
        Apontar(mail, smtp);
        mail.SetSSL = c.ssl;
        mail.SetTLS = c.tls;
        mail.Username = QStringLiteral("loja");
        mail.Password = QStringLiteral("s3nh@-secreta");
        // Apontar has just set the test CA, so it is taken away again for the row that must not
        // trust it.
        if (!c.confiarCA)
            mail.ArquivoCA.clear();
        if (c.porta465) {
            // Apontar put the sink's real port in Port. That number moves to ConectarVia, so Port
            // can say 465 and trigger the behaviour tied to it.
            mail.Port = QStringLiteral("465");
            mail.ConectarVia = QStringLiteral("127.0.0.1:%1").arg(smtp.Porta());
        }
        const QString erro = ErroDe([&] { mail.Send(); });
        if (c.entrega) {
            EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
            // ASSERT stops the test here when nothing arrived, because the next lines index the
            // list.
            ASSERT_EQ(smtp.Mensagens().size(), 1);
            EXPECT_TRUE(smtp.Mensagens()[0].tls);
            EXPECT_EQ(smtp.Mensagens()[0].usuario, QStringLiteral("loja"));
            EXPECT_EQ(smtp.Mensagens()[0].mecanismo, c.mecanismos.first());
        } else {
            EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro ao enviar o e-mail: "))) << erro.toStdString();
            // Error texts end up on screen or in logs, so no part of the password may appear in
            // them.
            EXPECT_FALSE(erro.contains(QStringLiteral("s3nh@")));
            EXPECT_TRUE(smtp.Mensagens().isEmpty());
            // The absence of AUTH and MAIL shows that the refusal comes before credentials or
            // addresses are sent, not merely that the message was lost later.
            EXPECT_FALSE(AlgumComando(smtp, "AUTH"));
            EXPECT_FALSE(AlgumComando(smtp, "MAIL"));
        }
    }
}

// Neither SSL nor TLS chosen: STARTTLS when the server offers it, and never a password in clear.
TEST(CrvMail, WithoutSslOrTlsAPasswordNeedsStartTls)
{
    for (const ModoSmtp modo : {ModoSmtp::StartTls, ModoSmtp::Simples}) {
        const bool oferece = modo == ModoSmtp::StartTls;
        SCOPED_TRACE(oferece ? "STARTTLS oferecido" : "sem STARTTLS");
        FakeSmtp smtp(modo);
        smtp.ExigirAutenticacao(QStringLiteral("loja"), QStringLiteral("s3nh@-secreta"), {"PLAIN"});
        smtp.Iniciar();
        TCrvMail mail;
        Apontar(mail, smtp);
        // Both flags are cleared explicitly, so the test does not depend on the component's
        // defaults.
        mail.SetSSL = mail.SetTLS = false;
        mail.Username = QStringLiteral("loja");
        mail.Password = QStringLiteral("s3nh@-secreta");
        const QString erro = ErroDe([&] { mail.Send(); });
        if (oferece) {
            EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
            ASSERT_EQ(smtp.Mensagens().size(), 1);
            EXPECT_TRUE(smtp.Mensagens()[0].tls);
        } else {
            // The user is told why the send stopped, instead of the login being tried over an open
            // connection.
            EXPECT_TRUE(erro.contains(QStringLiteral("não oferece conexão segura (STARTTLS)"))) << erro.toStdString();
            EXPECT_FALSE(AlgumComando(smtp, "AUTH"));
            EXPECT_TRUE(smtp.Mensagens().isEmpty());
        }
    }
    // without a password a server that offers STARTTLS is still spoken to in TLS
    FakeSmtp smtp(ModoSmtp::StartTls);
    // This sink asks for no login and the component gets no user name, so STARTTLS is used simply
    // because it is offered.
    smtp.Iniciar();
    TCrvMail mail;
    Apontar(mail, smtp);
    EXPECT_TRUE(ErroDe([&] { mail.Send(); }).isEmpty());
    ASSERT_EQ(smtp.Mensagens().size(), 1);
    EXPECT_TRUE(smtp.Mensagens()[0].tls);
}

TEST(CrvMail, RefusalsOfTheServerAreErrors)
{
    FakeSmtp smtp(ModoSmtp::StartTls);
    smtp.ExigirAutenticacao(QStringLiteral("loja"), QStringLiteral("certa"));
    // One address is refused while others are accepted, which the second half of the test needs.
    smtp.RecusarDestinatario("sumiu@exemplo.test");
    smtp.Iniciar();
    TCrvMail mail;
    Apontar(mail, smtp);
    mail.SetTLS = true;
    mail.Username = QStringLiteral("loja");
    mail.Password = QStringLiteral("errada-123");
    const QString erro = ErroDe([&] { mail.Send(); });
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro ao enviar o e-mail: "))) << erro.toStdString();
    // The rejected password must not be echoed in the error.
    EXPECT_FALSE(erro.contains(QStringLiteral("errada-123")));
    // the person reads the server's own reason, not only the step that failed
    EXPECT_TRUE(erro.contains(QStringLiteral("535 5.7.8 Authentication credentials invalid"))) << erro.toStdString();

    // The same component and sink are used again: a failed Send leaves the component usable once
    // the password is corrected.
    mail.Password = QStringLiteral("certa");
    // The list now holds one good recipient and one refused. The whole send must fail with the
    // server's 550 and no message is recorded, not even for the good address.
    mail.AddAddress(QStringLiteral("sumiu@exemplo.test"));
    const QString recusado = ErroDe([&] { mail.Send(); });
    EXPECT_TRUE(recusado.contains(QStringLiteral("o servidor respondeu: 550"))) << recusado.toStdString();
    EXPECT_TRUE(smtp.Mensagens().isEmpty());
}

TEST(CrvMail, TypedTextCannotAddHeadersOrCommands)
{
    TCrvMail mail;
    // Line breaks that would start a new command or header, a name typed together with the
    // address, an inner blank, a missing @ and an empty text. All of them are refused when the
    // address is added, well before any connection.
    for (const char* ruim : {"a@b.test\r\nRCPT TO:<x@y.test>", "a@b.test>\nBcc: x@y.test", "Fulano <a@b.test>",
                             "a b@c.test", "sem-arroba", ""}) {
        SCOPED_TRACE(ruim);
        EXPECT_TRUE(ErroDe([&] { mail.AddAddress(QString::fromUtf8(ruim)); })
                        .startsWith(QStringLiteral("Endereço de e-mail inválido")));
        EXPECT_FALSE(ErroDe([&] { mail.AddBCC(QString::fromUtf8(ruim)); }).isEmpty());
    }
    // From is a plain field that takes whatever is assigned, so its check can only happen when the
    // message is built.
    mail.From = QStringLiteral("loja@caravo.test\r\nBcc: x@y.test");
    // Blanks around an address are not an error. The call is not wrapped in ErroDe, so an
    // exception here would fail the test.
    mail.AddAddress(QStringLiteral("  cliente@exemplo.test "));
    EXPECT_FALSE(ErroDe([&] { mail.MontarMensagem(); }).isEmpty());

    FakeSmtp smtp;
    smtp.Iniciar();
    // Also replaces the bad From and clears the recipient added above, so the rest starts from
    // valid addresses.
    Apontar(mail, smtp);
    // Free text is cleaned instead of refused: each CR and each LF becomes one blank. Thus
    // "12\r\nBcc" turns into "12", two blanks and "Bcc", while the single \n before "X-Outro"
    // leaves one blank, and the whole text stays within one header.
    mail.Subject = QStringLiteral("Pedido 12\r\nBcc: intruso@x.test\nX-Outro: 1");
    mail.FromName = QStringLiteral("Loja\r\nBcc: intruso@x.test");
    mail.AddReplyTo(QStringLiteral("r@caravo.test"), QStringLiteral("Nome\nReply-To: intruso@x.test"));
    mail.Send();
    ASSERT_EQ(smtp.Mensagens().size(), 1);
    const MensagemSmtp m = smtp.Mensagens()[0];
    EXPECT_EQ(m.destinatarios, QList<QByteArray>{"cliente@exemplo.test"});
    EXPECT_TRUE(m.Cabecalho("Bcc").isEmpty());
    EXPECT_TRUE(m.Cabecalho("X-Outro").isEmpty());
    EXPECT_EQ(m.Cabecalho("From"), QStringLiteral("Loja  Bcc: intruso@x.test <loja@caravo.test>"));
    EXPECT_EQ(m.Cabecalho("Reply-To"), QStringLiteral("Nome Reply-To: intruso@x.test <r@caravo.test>"));
    EXPECT_EQ(m.Cabecalho("Subject"), QStringLiteral("Pedido 12  Bcc: intruso@x.test X-Outro: 1"));
}

TEST(CrvMail, UnreachableServerIsTriedAttemptsTimes)
{
    FakeSmtp smtp;
    smtp.Iniciar();
    TCrvMail mail;
    Apontar(mail, smtp);
    // Stopped only after Apontar, which needs the port number of the running sink.
    smtp.Parar();  // the port is closed now
    mail.Attempts = 2;
    EXPECT_TRUE(ErroDe([&] { mail.Send(); }).startsWith(QStringLiteral("Erro ao enviar o e-mail: ")));
    // A malformed host or port gets its own message, without the "Erro ao enviar" prefix, which
    // separates a wrong setting from a failed delivery.
    mail.Host = QStringLiteral("127.0.0.1/x");
    EXPECT_TRUE(ErroDe([&] { mail.Send(); }).startsWith(QStringLiteral("Servidor SMTP inválido")));
    // The good host is restored so that the next error can come only from the port.
    mail.Host = QStringLiteral("127.0.0.1");
    mail.Port = QStringLiteral("porta");
    EXPECT_TRUE(ErroDe([&] { mail.Send(); }).startsWith(QStringLiteral("Porta SMTP inválida")));
}

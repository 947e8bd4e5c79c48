/*
 * Follows NF-e and NFC-e documents through the component's list: creation from the settings,
 * signing, validation, saving, reloading, printing and e-mail. The fixture prepares a new
 * component for each test, NovaNota adds a filled note to it, and the steps then work on that
 * note, whose model and XML text have to agree. Reloading is done in a second component, so that
 * nothing but the file or text can carry data over. Many checks concern what is left after a
 * failure: files, list contents, error texts and status.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <functional>

#include "CrvDFeException.h"
#include "CrvMail.h"
#include "support/FakeSmtp.h"
#include "CrvDFeReport.h"
#include "support/ComponenteNFeTeste.h"
#include "pcnNFe.h"
#include "support/TestEnv.h"

using namespace caravo::test;
using namespace componente_teste;

namespace {

// A file that does not open reads as an empty array, so a comparison with the expected content
// fails without a separate existence check.
QByteArray LerArquivo(const QString& caminho)
{
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void GravarArquivo(const QString& caminho, const QByteArray& dados)
{
    // Creates the missing folders first. Any earlier content is cut off, and the file is closed
    // and flushed when f goes out of scope.
    QDir().mkpath(QFileInfo(caminho).path());
    QFile f(caminho);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(dados);
}

// The signed text of a document wrapped as the authorization reply leaves it.
QByteArray ComoNfeProc(const QByteArray& assinado, const QString& chave)
{
    // Starts at the <NFe tag to drop the XML declaration, which may not stand inside another
    // element. The key is repeated in chNFe so that the protocol belongs to this note.
    QByteArray nfe = assinado.mid(assinado.indexOf("<NFe"));
    return "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + nfe +
           "<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><verAplic>SP_NFE</verAplic><chNFe>" + chave.toLatin1() +
           "</chNFe><dhRecbto>2024-03-05T14:10:00-03:00</dhRecbto><nProt>135240000000001</nProt>"
           "<digVal>AAAA</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>"
           "</nfeProc>";
}

class NotasFiscaisTest : public ::testing::Test
{
protected:
    void SetUp() override { Preparar(nfe); }
    TCrvNFe nfe;
};

} // namespace

TEST_F(NotasFiscaisTest, NovoDocumentoSegueAsConfiguracoes)
{
    // Settings and report are in place before Add, because the new document takes its model,
    // emission type and print type at that moment.
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    nfe.Configuracoes().Geral().FormaEmissao = teOffLine;
    TCrvDFeDANFeReport danfe;
    danfe.SetTipoDANFE(tiNFCe);
    nfe.SetDANFE(&danfe);
    const TNFe& n = nfe.NotasFiscais().Add().NFe();
    EXPECT_EQ(n.Ide.modelo, 65);
    EXPECT_DOUBLE_EQ(n.infNFe.Versao, 4.0);
    EXPECT_EQ(n.Ide.tpAmb, taProducao);
    EXPECT_EQ(n.Ide.tpEmis, teOffLine);
    EXPECT_EQ(n.Ide.tpImp, tiNFCe);
    EXPECT_EQ(n.Ide.verProc, "CrvNFe");
    EXPECT_EQ(n.Emit.EnderEmit.nro, "SEM NUMERO");
    EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
    // Linking from the component's side also sets the link back from the report.
    EXPECT_EQ(danfe.CrvNFe, &nfe);

    // The list wants the NF-e component as its owner; a plain TCrvDFe is refused with a message.
    TCrvDFe outro;
    EXPECT_EQ(MensagemDeErro([&] { TNotasFiscais lista(&outro); }), "AOwner deve ser do tipo TCrvNFe");
}

TEST_F(NotasFiscaisTest, AssinaValidaGravaECarregaNFeENFCe)
{
    for (const int modelo : {55, 65}) {
        SCOPED_TRACE(modelo);
        // Leaves a single note in the list in each round, so the second model starts from the same
        // state as the first.
        nfe.NotasFiscais().Clear();
        NotaFiscal& n = NovaNota(nfe, modelo);
        n.Assinar();
        EXPECT_NO_THROW(n.Validar()) << n.ErroValidacaoCompleto().toStdString();
        EXPECT_TRUE(n.VerificarAssinatura()) << n.ErroValidacao().toStdString();
        EXPECT_EQ(n.NumID().size(), 44);
        // Signing replaces the original text, so both accessors return the same bytes from here
        // on.
        EXPECT_EQ(n.XMLAssinado(), n.XMLOriginal());
        EXPECT_TRUE(n.XMLOriginal().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        EXPECT_FALSE(n.NFe().signature.DigestValue.isEmpty());
        EXPECT_EQ(n.NFe().signature.URI, "#NFe" + n.NumID());
        // The comparison demands the tag for model 65 and its absence for model 55, as does the
        // next one for urlChave.
        EXPECT_EQ(n.XMLOriginal().contains("<qrCode>"), modelo == 65);
        EXPECT_EQ(n.XMLOriginal().contains("<urlChave>https://consulta.sp.teste/v2</urlChave>"), modelo == 65);

        ASSERT_TRUE(n.GravarXML());
        // The name is made of the 44-digit key and "-nfe.xml", inside the folder configured for
        // notes.
        EXPECT_TRUE(n.NomeArq().endsWith("/" + n.NumID() + "-nfe.xml")) << n.NomeArq().toStdString();
        EXPECT_TRUE(n.NomeArq().startsWith(nfe.Configuracoes().Arquivos().PathNFe));
        EXPECT_EQ(LerArquivo(n.NomeArq()), n.XMLOriginal());

        // A second component, so what is read back can come only from the file.
        TCrvNFe outro;
        Preparar(outro);
        ASSERT_TRUE(outro.NotasFiscais().LoadFromFile(n.NomeArq()));
        ASSERT_EQ(outro.NotasFiscais().Count(), 1);
        NotaFiscal& lida = outro.NotasFiscais().Items(0);
        EXPECT_EQ(lida.NomeArq(), n.NomeArq());
        EXPECT_EQ(lida.NumID(), n.NumID());
        EXPECT_EQ(lida.XMLAssinado(), n.XMLOriginal()) << "a loaded signed text counts as signed";
        EXPECT_TRUE(lida.VerificarAssinatura()) << lida.ErroValidacao().toStdString();
        // Holds for both models: for 55 there is no QR code on either side.
        EXPECT_EQ(lida.NFe().infNFeSupl.qrCode, n.NFe().infNFeSupl.qrCode);
        // generated again from the model read back, the text still carries a good signature
        lida.GerarXML();
        EXPECT_TRUE(lida.VerificarAssinatura()) << lida.ErroValidacao().toStdString();
        EXPECT_TRUE(lida.XMLOriginal().contains(n.NFe().signature.SignatureValue.toUtf8()));
    }
}

TEST_F(NotasFiscaisTest, NFCe310TemSoQrCode)
{
    nfe.Configuracoes().Geral().VersaoDF = ve310;
    // The layout is given twice, in the settings and for the note itself, and the two have to
    // agree.
    NotaFiscal& n = NovaNota(nfe, 65, 3.10);
    n.Assinar();
    EXPECT_TRUE(n.XMLOriginal().contains("<qrCode>"));
    // Layout 3.10 has the QR code but no urlChave, so the tag must be missing and the model's
    // field empty.
    EXPECT_FALSE(n.XMLOriginal().contains("<urlChave>"));
    EXPECT_TRUE(n.NFe().infNFeSupl.urlChave.isEmpty());
    EXPECT_TRUE(n.NFe().infNFeSupl.qrCode.contains("nVersao=100")) << "3.10 always takes version 1";
    EXPECT_TRUE(n.VerificarAssinatura()) << n.ErroValidacao().toStdString();
}

// An NFC-e's text after signing (its supplement and signature put after infNFe) is the text the
// writer gives the signed model from scratch, signed once or again, in each layout.
TEST_F(NotasFiscaisTest, NFCeAssinadaEhOTextoDoModeloAssinado)
{
    for (const double versao : {4.0, 3.10}) {
        nfe.Configuracoes().Geral().VersaoDF = versao >= 4.0 ? ve400 : ve310;
        NotaFiscal& n = NovaNota(nfe, 65, versao);
        // The second signing starts from a model that already holds a supplement and a signature.
        // They have to be replaced, not added again.
        for (int vez = 1; vez <= 2; ++vez) {
            SCOPED_TRACE(testing::Message() << "versao " << versao << ", assinatura " << vez);
            n.Assinar();
            // Kept aside because GerarXML, called below, writes XMLOriginal anew.
            const QByteArray assinado = n.XMLOriginal();
            const QString alertas = n.Alertas();
            ASSERT_TRUE(assinado.contains("<infNFeSupl>"));
            EXPECT_TRUE(n.VerificarAssinatura()) << n.ErroValidacao().toStdString();
            n.GerarXML();
            EXPECT_EQ(n.XMLOriginal(), assinado);
            EXPECT_EQ(n.Alertas(), alertas);
        }
    }
}

TEST_F(NotasFiscaisTest, AssinarGravaQuandoAsConfiguracoesPedem)
{
    nfe.Configuracoes().Arquivos().Salvar = true;
    NotaFiscal& n = NovaNota(nfe);
    // Assinar is not called here: asking for the signed text does the signing, and the signing
    // saves the file because Salvar is on.
    const QByteArray assinado = n.XMLAssinado();  // reading signs
    const QString esperado = n.CalcularNomeArquivoCompleto();
    EXPECT_EQ(LerArquivo(esperado), assinado);

    // This note has no authorization protocol, so with this switch on signing must not leave a
    // file even though Salvar is still on.
    nfe.Configuracoes().Arquivos().SalvarApenasNFeProcessadas = true;
    NotaFiscal& outra = NovaNota(nfe);
    // Another number means another key and another file name; otherwise the file of the first note
    // would be found below.
    outra.NFe().Ide.nNF = 124;
    outra.Assinar();
    EXPECT_FALSE(QFile::exists(outra.CalcularNomeArquivoCompleto()));
}

// Saving the signed document right after signing leaves the file the signing wrote; a file
// replaced, changed or removed meanwhile is written again with what the document holds.
TEST_F(NotasFiscaisTest, GravarXMLDepoisDeAssinarSoReescreveOQueMudou)
{
    nfe.Configuracoes().Arquivos().Salvar = true;
    NotaFiscal& n = NovaNota(nfe);
    n.Assinar();
    const QString arquivo = n.CalcularNomeArquivoCompleto();
    const QByteArray assinado = LerArquivo(arquivo);
    ASSERT_FALSE(assinado.isEmpty());
    // every save puts a new file in place (a new inode): the same one means nothing was written
    auto inode = [&] {
        // Zero stands for a file that is not there, which differs from the inode of an existing
        // one.
        struct stat st{};
        return ::stat(QFile::encodeName(arquivo).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t escrito = inode();
    EXPECT_TRUE(n.GravarXML());
    EXPECT_EQ(inode(), escrito) << "the same bytes were written again";

    // The changes run in order, and each meets the file as restored by the save before it. The
    // second keeps both the inode and the size, so a check resting on those two alone would miss
    // it.
    const std::function<void()> mudancas[] = {
        [&] {
            QSaveFile f(arquivo); // another writer replaces the file
            f.open(QIODevice::WriteOnly);
            f.write("<outro/>");
            f.commit();
        },
        [&] {
            QFile f(arquivo); // or changes it in place, keeping its size
            f.open(QIODevice::ReadWrite);
            f.write(QByteArray(assinado.size(), ' '));
        },
        [&] { QFile::remove(arquivo); },
    };
    for (const auto& mudar : mudancas) {
        mudar();
        EXPECT_TRUE(n.GravarXML());
        // Whatever happened to the file, the save must put back the signed bytes the document
        // holds.
        EXPECT_EQ(LerArquivo(arquivo), assinado);
    }
}

TEST_F(NotasFiscaisTest, CarregaVariosDocumentosDeUmTexto)
{
    // The reference a is still used after b has been added, so the list must not move its notes
    // when it grows.
    NotaFiscal& a = NovaNota(nfe);
    a.Assinar();
    NotaFiscal& b = NovaNota(nfe);
    // A different number gives the two documents different keys, by which they are told apart
    // after loading.
    b.NFe().Ide.nNF = 124;
    b.Assinar();
    const QByteArray procA = ComoNfeProc(a.XMLOriginal(), a.NumID());
    const QByteArray procB = ComoNfeProc(b.XMLOriginal(), b.NumID());
    const QByteArray nfeA = a.XMLOriginal().mid(a.XMLOriginal().indexOf("<NFe"));

    struct Caso {
        const char* nome;
        QByteArray texto;
        QStringList chaves;
    };
    // The first text starts with a UTF-8 byte order mark and a declaration and has a line break
    // between its documents; the third has neither mark nor declaration. The expected keys are in
    // the order in which the documents appear.
    const Caso casos[] = {
        {"dois nfeProc", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + procA + "\r\n" + procB,
         {a.NumID(), b.NumID()}},
        // the NFe ends at its own closing tag, not at the end of the nfeProc after it
        {"NFe e nfeProc", nfeA + procB, {a.NumID(), b.NumID()}},
        {"sem declaração", procB, {b.NumID()}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TCrvNFe outro;
        Preparar(outro);
        ASSERT_TRUE(outro.NotasFiscais().LoadFromString(c.texto));
        QStringList lidas;
        for (NotaFiscal& n : outro.NotasFiscais())
            lidas << n.NumID();
        EXPECT_EQ(lidas, c.chaves);
    }

    TCrvNFe outro;
    Preparar(outro);
    ASSERT_TRUE(outro.NotasFiscais().LoadFromString(procA));
    NotaFiscal& autorizada = outro.NotasFiscais().Items(0);
    // The status and message come from the protocol in the loaded text: 100 makes the note
    // confirmed and not cancelled, with no web service involved.
    EXPECT_EQ(autorizada.cStat(), 100);
    EXPECT_TRUE(autorizada.Confirmada());
    EXPECT_FALSE(autorizada.Cancelada());
    EXPECT_EQ(autorizada.Msg(), "Autorizado o uso da NF-e");

    // a broken document leaves nothing half-loaded behind
    QByteArray quebrado = procB;
    // The closing tag no longer matches its opening one, so the text is not well-formed. Loading
    // throws, and the count stays at the one note loaded before.
    quebrado.replace("</emit>", "</emitente>");
    EXPECT_THROW(outro.NotasFiscais().LoadFromString(quebrado), ECrvException);
    EXPECT_EQ(outro.NotasFiscais().Count(), 1);
    TCrvNFe vazio;
    // Well-formed text without any note is not an error but a false result.
    EXPECT_FALSE(vazio.NotasFiscais().LoadFromString("<nada/>"));
}

TEST_F(NotasFiscaisTest, ArquivoSemDeclaracaoLidoComoUTF8)
{
    NotaFiscal& n = NovaNota(nfe);
    n.NFe().Emit.xNome = QStringLiteral("Açougue São João");
    // With the removal of accents on, the name would lose the very characters this test is about.
    nfe.Configuracoes().Geral().RetirarAcentos = false;
    n.Assinar();
    const QString caminho = NovaPastaTemporaria("lidos") + "/semdeclaracao.xml";
    QByteArray texto = n.XMLOriginal();
    // Cuts everything up to and including the "?>" of the declaration, so the file gives no hint
    // of its encoding.
    texto.remove(0, texto.indexOf("?>") + 2);
    GravarArquivo(caminho, texto);
    TCrvNFe outro;
    Preparar(outro);
    ASSERT_TRUE(outro.NotasFiscais().LoadFromFile(caminho, true));
    EXPECT_EQ(outro.NotasFiscais().Items(0).NFe().Emit.xNome, QStringLiteral("Açougue São João"));
}

TEST(DeclaracaoXml, OnlyTheDeclarationBeforeTheRootIsReplaced)
{
    // A declaration that already says UTF-8 is left alone, one with another encoding or none is
    // replaced, and the line break after it survives. The stylesheet instruction also begins with
    // "<?xml", so matching on that prefix alone would replace it by mistake.
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const struct {
        QByteArray entrada, saida;
    } casos[] = {
        {"<NFe/>", utf8 + "<NFe/>"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe/>"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe/>", utf8 + "<NFe/>"},
        {"<?xml version=\"1.0\"?>\n<NFe/>", utf8 + "\n<NFe/>"},
        // another instruction before the root stays; the declaration after it is still found
        {"<?xml-stylesheet href=\"a.xsl\"?><NFe/>", utf8 + "<?xml-stylesheet href=\"a.xsl\"?><NFe/>"},
        // text inside the document is never taken for a declaration
        {"<NFe><obs>&lt;?xml version=\"1.0\"?&gt;</obs><![CDATA[<?xml x?>]]></NFe>",
         utf8 + "<NFe><obs>&lt;?xml version=\"1.0\"?&gt;</obs><![CDATA[<?xml x?>]]></NFe>"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ComDeclaracaoUTF8(c.entrada), c.saida) << c.entrada.constData();
}

TEST_F(NotasFiscaisTest, NomeArqSegueAChave)
{
    NotaFiscal& n = NovaNota(nfe);
    n.GerarXML();
    const QString pasta = NovaPastaTemporaria("nomes");
    // The name is set by hand after the first generation, when the note already has a key to
    // compare with.
    n.SetNomeArq(pasta + "/qualquer-nome.xml");
    n.GerarXML();
    EXPECT_EQ(n.NomeArq(), pasta + "/qualquer-nome.xml") << "same key: the name stays";
    n.NFe().Ide.nNF = 999;
    n.GerarXML();
    // The new number changes the key, so the hand-given name is dropped in favour of the one made
    // from the key, while its folder is kept.
    EXPECT_EQ(n.NomeArq(), pasta + "/" + n.NumID() + "-nfe.xml");

    // a name with a folder ignores the path argument; a bare name goes into the given folder
    EXPECT_EQ(n.CalcularNomeArquivoCompleto(pasta + "/x.xml", "/outro"), pasta + "/x.xml");
    // The spaces around the folder are trimmed, and a slash is put between folder and name.
    EXPECT_EQ(n.CalcularNomeArquivoCompleto("x.xml", " /outra/pasta "), "/outra/pasta/x.xml");

    // A note that has not been filled has no key, so no file name can be made and the call throws.
    NotaFiscal& vazia = nfe.NotasFiscais().Add();
    EXPECT_EQ(MensagemDeErro([&] { vazia.CalcularNomeArquivoCompleto(); }), "ID Inválido. Impossível Salvar XML");
}

// The file the signing saves goes again when the schema refuses the document, and the message
// names the refused element; an IE "ISENTO" passes as the schema allows it.
TEST_F(NotasFiscaisTest, RecusaDoEsquemaNaoDeixaArquivo)
{
    nfe.Configuracoes().Arquivos().Salvar = true;
    nfe.Configuracoes().Geral().ExibirErroSchema = true;
    NotaFiscal& ruim = NovaNota(nfe);
    ruim.NFe().Emit.IE.clear(); // written as <IE/>, which the pattern refuses
    ruim.Assinar();
    const QString arquivo = ruim.CalcularNomeArquivoCompleto();
    // The file has to exist at this point, or its absence after Validar would prove nothing.
    ASSERT_TRUE(QFile::exists(arquivo));
    const QString msg = MensagemDeErro([&] { ruim.Validar(); });
    // The quote after IE pins down the end of the element's name in the message.
    EXPECT_TRUE(msg.contains(QStringLiteral("IE'"))) << msg.toStdString();
    EXPECT_FALSE(QFile::exists(arquivo));

    NotaFiscal& isento = NovaNota(nfe);
    isento.NFe().Emit.IE = QStringLiteral("ISENTO");
    isento.Assinar();
    EXPECT_NO_THROW(isento.Validar()) << isento.ErroValidacaoCompleto().toStdString();
    EXPECT_TRUE(isento.XMLOriginal().contains("<IE>ISENTO</IE>"));
    // The counterpart of the refused note: a document that passes validation keeps the file that
    // signing saved.
    EXPECT_TRUE(QFile::exists(isento.CalcularNomeArquivoCompleto()));
}

TEST_F(NotasFiscaisTest, FalhasDeEsquemaEAssinatura)
{
    NotaFiscal& n = NovaNota(nfe);
    // Signing does not test this value, so the note gets a signature and the refusal comes from
    // Validar.
    n.NFe().Emit.IE = QStringLiteral("ISENTA-X");  // not a valid IE for the schema
    n.Assinar();
    // The setting decides only which text the exception carries. Both versions are stored either
    // way: the short one names the note, and the full one is the short one, a line break and the
    // schema's detail.
    for (const bool completo : {true, false}) {
        nfe.Configuracoes().Geral().ExibirErroSchema = completo;
        const QString msg = MensagemDeErro([&] { n.Validar(); });
        EXPECT_TRUE(n.ErroValidacao().startsWith("Falha na validação dos dados da nota: 123\r\n"))
            << n.ErroValidacao().toStdString();
        EXPECT_TRUE(n.ErroValidacaoCompleto().startsWith(n.ErroValidacao() + "\r\n"));
        // The 2 is the line break between the two parts, so there must be real detail after it.
        EXPECT_GT(n.ErroValidacaoCompleto().size(), n.ErroValidacao().size() + 2);
        EXPECT_EQ(msg, completo ? n.ErroValidacaoCompleto() : n.ErroValidacao());
    }

    nfe.Configuracoes().Geral().ExibirErroSchema = true;
    NotaFiscal& sem = NovaNota(nfe);
    // The text is replaced while the model stays, which is why the message can still name note 123
    // although the XML holds no note.
    sem.SetXMLOriginal("<outro/>");
    EXPECT_TRUE(MensagemDeErro([&] { sem.Validar(); }).endsWith("\r\nNFe não encontrada no XML"));
    EXPECT_FALSE(sem.VerificarAssinatura());
    EXPECT_EQ(sem.ErroValidacao(), "Falha na validação da assinatura da nota: 123\r\nNFe não encontrada no XML");

    NotaFiscal& alterada = NovaNota(nfe);
    alterada.Assinar();
    QByteArray texto = alterada.XMLOriginal();
    // Changes the total after signing, so the digest of the signed part no longer matches. The
    // text stays well-formed, and the refusal comes from the signature alone.
    texto.replace("<vNF>5.00</vNF>", "<vNF>6.00</vNF>");
    alterada.SetXMLOriginal(texto);
    EXPECT_FALSE(alterada.VerificarAssinatura());
    EXPECT_TRUE(alterada.ErroValidacao().startsWith("Falha na validação da assinatura da nota: 123\r\n"));
    EXPECT_GT(alterada.ErroValidacao().size(), 45);

    QString erros;
    // The list goes on to collect the errors of its notes, each followed by a line break, so the
    // last note's text is found among them.
    EXPECT_FALSE(nfe.NotasFiscais().VerificarAssinatura(erros));
    EXPECT_TRUE(erros.contains(alterada.ErroValidacao() + "\r\n"));
    nfe.NotasFiscais().Clear();
    // An empty list does not count as verified. The message follows the configured model and
    // replaces the errors gathered before.
    for (const auto& [modelo, texto] : {std::pair{moNFe, "Nenhuma NFe carregada"}, std::pair{moNFCe, "Nenhuma NFCe carregada"}}) {
        nfe.Configuracoes().Geral().SetModeloDF(modelo);
        EXPECT_FALSE(nfe.NotasFiscais().VerificarAssinatura(erros));
        EXPECT_EQ(erros, texto);
    }
}

TEST_F(NotasFiscaisTest, ListaParaNaPrimeiraFalha)
{
    NovaNota(nfe);
    NotaFiscal& ruim = NovaNota(nfe);
    // The tax number is not that of the certificate, which makes signing throw.
    ruim.NFe().Emit.CNPJCPF = QStringLiteral("11.444.777/0001-61");  // not the certificate's company
    NotaFiscal& depois = NovaNota(nfe);
    EXPECT_THROW(nfe.NotasFiscais().Assinar(), ECrvException);
    EXPECT_FALSE(nfe.NotasFiscais().Items(0).XMLOriginal().isEmpty());
    // The first note was processed before the failure, but the one after it has not even been
    // generated.
    EXPECT_TRUE(depois.XMLOriginal().isEmpty());

    // the list saves every document under its own name
    nfe.NotasFiscais().Delete(1);
    // After the deletion index 1 is the former third note. It gets another number so that the two
    // files do not share a name.
    nfe.NotasFiscais().Items(1).NFe().Ide.nNF = 124;
    nfe.NotasFiscais().GerarNFe();
    ASSERT_TRUE(nfe.NotasFiscais().GravarXML());
    for (NotaFiscal& n : nfe.NotasFiscais())
        EXPECT_EQ(LerArquivo(n.NomeArq()), n.XMLOriginal());
}

TEST_F(NotasFiscaisTest, ImpressaoSemRelatorio)
{
    NotaFiscal& n = NovaNota(nfe);
    // The wording depends on the configured model and on where the call comes from: a single note
    // says DANFe or DANFCe, the list has its own text.
    EXPECT_EQ(MensagemDeErro([&] { n.Imprimir(); }), "Componente DANFe não associado.");
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    EXPECT_EQ(MensagemDeErro([&] { n.ImprimirPDF(); }), "Componente DANFCe não associado.");
    EXPECT_EQ(MensagemDeErro([&] { nfe.NotasFiscais().Imprimir(); }), "Componente DANFE não associado.");
    EXPECT_EQ(MensagemDeErro([&] { n.EnviarEmail("a@b.c", "x"); }), "Componente CrvMail não associado");

    {
        TCrvDFeDANFeReport danfe;
        // Links from the report's side this time; the component must then return the same report.
        danfe.SetCrvNFe(&nfe);
        EXPECT_EQ(nfe.DANFE(), &danfe);
        // The base report has no summary printing, and its message names the class it was called
        // on.
        EXPECT_EQ(MensagemDeErro([&] { nfe.NotasFiscais().ImprimirResumido(); }),
                  "ImprimirDANFEResumido não implementado em: TCrvDFeDANFeReport");
        // The report gets pointers to the models held by the component, not copies.
        EXPECT_EQ(danfe.NotasDoComponente(), std::vector<TNFe*>{&n.NFe()});
    }
    EXPECT_EQ(nfe.DANFE(), nullptr) << "a report going away unlinks itself";
}

TEST_F(NotasFiscaisTest, RegrasDeNegocioDaListaSemRepetir)
{
    // Starts with old text to show that a successful run clears it. A list without notes passes
    // the rules.
    QString erros = "antigo";
    EXPECT_TRUE(nfe.NotasFiscais().ValidarRegrasdeNegocios(erros));
    EXPECT_TRUE(erros.isEmpty());
    // two documents failing alike (environment differs from the component's) report once
    NovaNota(nfe).NFe().Ide.tpAmb = taHomologacao;
    NovaNota(nfe).NFe().Ide.tpAmb = taHomologacao;
    nfe.NotasFiscais().GerarNFe();
    EXPECT_FALSE(nfe.NotasFiscais().ValidarRegrasdeNegocios(erros));
    // Both notes carry number 123 and break the same rule, so their texts are equal. The list's
    // result is then this text once, with a line break, and not twice.
    const QString texto = nfe.NotasFiscais().Items(0).ErroRegrasdeNegocios();
    EXPECT_TRUE(texto.startsWith("Erro(s) nas Regras de negócios da nota: 123\r\n"));
    EXPECT_TRUE(texto.contains("252-Rejeição"));
    EXPECT_EQ(erros, texto + "\r\n");
}

namespace {

// A report whose PDF export writes a small file and names it, as the real ones do.
class RelatorioPDF : public TCrvDFeDANFeReport
{
public:
    // The folder is given by the test, so it knows beforehand where the exported files will be.
    explicit RelatorioPDF(const QString& pasta) : m_pasta(pasta) {}
    // Taking only the digits removes the letters in front of the key, which gives the name
    // KEY-nfe.pdf. The using lines below keep the base class's other overloads visible, as these
    // overrides would otherwise hide them.
    void ImprimirDANFEPDF(TNFe* ANFe = nullptr) override { Exportar(SomenteDigitos(ANFe->infNFe.ID) + "-nfe.pdf"); }
    void ImprimirEVENTOPDF(TNFe* = nullptr) override { Exportar("evento.pdf"); }
    using TCrvDFeDANFeReport::ImprimirDANFEPDF;
    using TCrvDFeDANFeReport::ImprimirEVENTOPDF;

private:
    void Exportar(const QString& nome)
    {
        // The file is written before its path is announced, so the path refers to an existing file
        // when the component picks it up as an attachment.
        GravarArquivo(m_pasta + "/" + nome, "%PDF-1.4 " + nome.toLatin1());
        DefinirArquivoPDF(m_pasta + "/" + nome);
    }
    QString m_pasta;
};

} // namespace

TEST_F(NotasFiscaisTest, EmailDoDocumentoEDoEvento)
{
    FakeSmtp smtp;
    smtp.RecusarDestinatario("ninguem@exemplo.test");
    smtp.Iniciar();
    TCrvMail mail;
    // The port is known only once the server is running, so this comes after Iniciar.
    mail.Port = QString::number(smtp.Porta());
    mail.From = "loja@caravo.test";
    // One attempt is enough, and the refused recipient further down fails without being tried
    // again.
    mail.Attempts = 1;
    nfe.SetMAIL(&mail);
    const QString pasta = NovaPastaTemporaria("email");
    RelatorioPDF danfe(pasta);
    nfe.SetDANFE(&danfe);
    GravarArquivo(pasta + "/boleto.pdf", "boleto");
    GravarArquivo(pasta + "/contrato.txt", "contrato");
    std::vector<TStatusCrvNFe> status;
    nfe.OnStatusChange = [&] { status.push_back(nfe.Status()); };

    NotaFiscal& n = NovaNota(nfe);
    n.Assinar();
    n.EnviarEmail("cliente@exemplo.test", "Sua NF-e", {"Segue a nota fiscal."}, true, {"cc@exemplo.test"},
                  {pasta + "/boleto.pdf", pasta + "/contrato.txt"}, {"resp@caravo.test"});
    ASSERT_EQ(smtp.Mensagens().size(), 1);
    const MensagemSmtp m = smtp.Mensagens()[0];
    // The recipients come from the SMTP dialogue, so the copy address has to be delivered to and
    // not just named in a header.
    EXPECT_EQ(m.destinatarios, (QList<QByteArray>{"cliente@exemplo.test", "cc@exemplo.test"}));
    EXPECT_EQ(m.Cabecalho("Subject"), "Sua NF-e");
    EXPECT_EQ(m.Cabecalho("Reply-To"), "resp@caravo.test");
    EXPECT_EQ(m.Texto(), "Segue a nota fiscal.");
    QStringList nomes;
    for (const ParteMime& a : m.Anexos())
        nomes << a.nomeArquivo;
    // The order is fixed: the note's XML first, then the caller's files as listed, and the
    // generated PDF last.
    EXPECT_EQ(nomes, QStringList({n.NumID() + "-nfe.xml", "boleto.pdf", "contrato.txt", n.NumID() + "-nfe.pdf"}));
    EXPECT_EQ(m.Anexos()[0].conteudo, n.XMLOriginal());
    EXPECT_EQ(m.Anexos()[1].conteudo, "boleto");
    EXPECT_EQ(status, (std::vector<TStatusCrvNFe>{stNFeEmail, stIdle}));

    // the event batch: its request XML under the event's digits, its PDF
    TInfEventoCollectionItem& ev = nfe.EventoNFe().Evento.New();
    // The id is "ID", the event type 110111, a 44-digit key and the sequence 01. The attachment's
    // name uses the digits without the letters.
    ev.InfEvento.id = "ID1101113524031122233300018155001000000123112345678801";
    ev.InfEvento.CNPJ = "11222333000181";
    ev.InfEvento.chNFe = n.NumID();
    ev.InfEvento.tpEvento = teCancelamento;
    ev.InfEvento.nSeqEvento = 1;
    ev.InfEvento.versaoEvento = "1.00";
    ev.InfEvento.detEvento.nProt = "135240000012345";
    ev.InfEvento.detEvento.xJust = "Cliente desistiu da compra";
    // No attachment is passed in, yet the message must have two: the event's XML and the PDF that
    // the report exports for it.
    nfe.EnviarEmailEvento("cliente@exemplo.test", "Cancelamento", {"Nota cancelada."});
    ASSERT_EQ(smtp.Mensagens().size(), 2);
    const QList<ParteMime> anexos = smtp.Mensagens()[1].Anexos();
    ASSERT_EQ(anexos.size(), 2);
    EXPECT_EQ(anexos[0].nomeArquivo, "1101113524031122233300018155001000000123112345678801-procEventoNFe.xml");
    EXPECT_TRUE(anexos[0].conteudo.contains("<xJust>Cliente desistiu da compra</xJust>"));
    EXPECT_EQ(anexos[1].nomeArquivo, "evento.pdf");

    // a refused recipient: the error reaches the caller and the status goes back to idle
    status.clear();
    EXPECT_THROW(n.EnviarEmail("ninguem@exemplo.test", "x", {"y"}, false), ECrvException);
    // The change back to idle is announced although the sending was left by an exception.
    EXPECT_EQ(status, (std::vector<TStatusCrvNFe>{stNFeEmail, stIdle}));
    // The mail object is local and goes away before the fixture's component, so the link is
    // removed by hand; the report removes its own.
    nfe.SetMAIL(nullptr);
}

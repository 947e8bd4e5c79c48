/*
 * Exercises the download of NF-e documents addressed to the company, both for one typed access key
 * and for whatever follows the last stored NSU. A test queues the SEFAZ reply and the user's
 * dialog answers first, then makes the call, because the call consumes them as it runs. It then
 * compares the request sent, the files under ENTRADA, the log lines, the names handed to the
 * import callback and the stored NSU. That NSU lives both in the company's row and in Parametros,
 * so tests that depend on a starting value set the two together. The last test swaps the callback
 * for the real import and counts purchases.
 */
#include <QRegularExpression>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "Classe.Usuario.h"
#include "CrvDFeUtil.h"
#include "CrvException.h"
#include "NFeDistribuicao.h"
#include "NFeEntrada.h"
#include "pcnNFe.h"
#include "uNFeDistribuicao.h"
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include "DistribuicaoNaSefaz.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/DialogAnswerer.h"
#include "support/EsquemaNFe.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "uBaseDados.h"

using namespace caravo::test;

namespace {

void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }
// the company's last NSU as a set-up (the program stores it inside the distribution's act)
void NSUInicial(const QString& nsu)
{
    // The row and the copy in memory are written together so that a test starts with the two in
    // agreement. The refused batches later compare both with this starting value.
    Exec("UPDATE CONFIG_EMPRESAS SET NFE_ULTNSU = :N WHERE EMPRESA = 1", {{"N", nsu}});
    Parametros->NFE.ultNSU = nsu;
}
QString UltimoNSUGravado()
{
    // Reads the row through a query of its own instead of trusting Parametros, so a value changed
    // in memory but not stored would show up as a difference.
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT NFE_ULTNSU FROM CONFIG_EMPRESAS WHERE EMPRESA = 1"));
    q->Open();
    return q->Fields(0).AsString();
}

// `aamm` is the two-digit year and the month: a key made with "2403" is expected in the folder
// 2024/03, and one made with "2311" in 2023/11.
QString Chave(const QString& aamm, int numero) { return ChaveEmitenteTeste(aamm, numero); }
QByteArray NotaCompleta(const QString& chave) { return NotaCompletaTeste(chave); }

// A summary carries the key, issuer and total but no items, which is why the program has nothing
// to import from it. The dates are fixed in March 2024 whatever key is passed.
QByteArray ResumoNota(const QString& chave)
{
    return "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + chave.toUtf8() +
           "</chNFe><CNPJ>11222333000181</CNPJ><xNome>Fornecedor Exemplo</xNome><IE>110042490114</IE>"
           "<dhEmi>2024-03-05T14:07:09-03:00</dhEmi><tpNF>1</tpNF><vNF>10.00</vNF><digVal>abc=</digVal>"
           "<dhRecbto>2024-03-05T14:08:10-03:00</dhRecbto><nProt>135240000012345</nProt><cSitNFe>1</cSitNFe></resNFe>";
}

// The event type and its description are literal text that the unknown-event test swaps by exact
// match. If they are reworded here, that replacement silently finds nothing and the test runs on
// an ordinary cancellation.
QByteArray ResumoEvento(const QString& chave)
{
    return "<resEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><cOrgao>35</cOrgao>"
           "<CNPJ>11222333000181</CNPJ><chNFe>" + chave.toUtf8() + "</chNFe><dhEvento>2024-03-06T09:00:00-03:00"
           "</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento>"
           "<dhRecbto>2024-03-06T09:00:05-03:00</dhRecbto><nProt>135240000066666</nProt></resEvento>";
}

// Pads with zeros to 15 digits: Nsu(7) is "000000000000007". Appending one more character
// therefore gives a 16-digit value, which the tests use as an NSU that is too long.
QString Nsu(int n) { return QStringLiteral("%1").arg(n, 15, 10, QLatin1Char('0')); }

// Every file under a folder, relative to it, sorted.
QStringList Arquivos(const QString& pasta)
{
    // A folder that does not exist gives an empty list, the same as an empty one. Paths are
    // relative and sorted, so two listings can be compared and a filter on a file name works
    // whatever subfolder it is in.
    QStringList r;
    for (QDirIterator it(pasta, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        r << QDir(pasta).relativeFilePath(it.next());
    r.sort();
    return r;
}

class DistribuicaoNFeTest : public TesteComBaseDados
{
protected:
    void SetUp() override
    {
        PrepararDistribuicaoNaSefaz(nfe, sefaz);
        dist.Log = [this](const QString& l) { log << l; };
        // Plays the import with three outcomes: it throws for the name in `falhar`, reports and
        // returns false for a name already accepted, and returns true the first time. The name is
        // recorded before any of this is decided, so `importados` counts attempts, including
        // refused and failed ones.
        dist.Importar = [this](const QString& nome) {
            importados << nome;
            // The first 44 characters of the file name are the access key. Checking the file here,
            // inside the callback, proves the order of steps: the note is already on disk when its
            // import begins.
            EXPECT_TRUE(QFile::exists(CaminhoNotaBaixada(nome.left(44)))) << nome.toStdString();
            if (nome == falhar)
                throw ECrvException(QStringLiteral("Erro ao importar XML: sem fornecedor"));
            // Returning false is not the same as throwing. A repeated note is an ordinary outcome
            // that shows its own message, while an exception makes the NSU query fail.
            if (jaImportadas.contains(nome)) {
                MsgInformacao(QStringLiteral("Nota Fiscal ja foi importada."));
                return false;
            }
            jaImportadas.insert(nome);
            return true;
        };
    }

    void Programar(const QByteArray& resposta) { sefaz.Programar(QStringLiteral("NFeDistribuicaoDFe"), Ok(resposta)); }
    // Counts the requests that reached the fake service, so zero shows that an input was refused
    // before anything was sent.
    int Pedidos() const { return int(sefaz.Recebidas(QStringLiteral("NFeDistribuicaoDFe")).size()); }
    // Cuts the request out of the message that wraps it, because the schema it is validated
    // against describes distDFeInt alone. The 13 is the length of the closing tag, which has to
    // stay in the result. At least one request must have been received before this is called.
    QByteArray UltimoPedido() const
    {
        const QByteArray m = sefaz.Recebidas(QStringLiteral("NFeDistribuicaoDFe")).last().mensagem;
        const int ini = int(m.indexOf("<distDFeInt"));
        return m.mid(ini, m.indexOf("</distDFeInt>") + 13 - ini);
    }
    // The texts the user was shown (the certificate notice is not among them: the file exists).
    QStringList Mensagens() const
    {
        // The texts come in the order shown and include the input box, so after a typed key the
        // first entry is the prompt and the program's own messages start at index 1.
        QStringList r;
        for (const TDialogo& d : dialogos.Dialogos())
            r << d.Texto;
        return r;
    }

    FakeSefaz sefaz;
    TCrvNFe nfe;
    DialogAnswerer dialogos;
    // Built from `nfe`, so it has to stay declared after it: members are constructed in
    // declaration order and destroyed in reverse.
    TDistribuicaoNFe dist{nfe};
    QStringList log, importados;
    // Lasts for the whole test, which is how a second download of the same key meets a note that
    // is already imported.
    QSet<QString> jaImportadas;
    QString falhar;
};

// Malformed keys are refused with one and the same message, and the request count stays at zero
// throughout, so the check happens before SEFAZ is contacted.
TEST_F(DistribuicaoNFeTest, ChaveDigitadaConferidaAntesDoPedido)
{
    const QString chave = Chave(QStringLiteral("2403"), 123);
    // Two cases have the right length and still must fail. One has 44 digits with the check digit
    // moved on by one (9 becomes 0), and the other is six path characters plus 38 digits, which
    // also makes 44. The rest are 43 or 45 characters long.
    const QString casos[] = {chave.left(43), chave + QStringLiteral("a"), QStringLiteral("a") + chave.left(43) + "b",
                             chave.left(43) + QString::number((chave.right(1).toInt() + 1) % 10),
                             QStringLiteral("../../") + chave.left(38)};
    for (const QString& c : casos) {
        SCOPED_TRACE(c.toStdString());
        dialogos.Responder(TBotaoDialogo::Ok, c);
        dist.BaixarNotaPelaChave();
        EXPECT_EQ(dialogos.Ultimo().Texto, "Chave de acesso deve ter exatamente 44 dígitos!");
    }
    EXPECT_EQ(Pedidos(), 0);
    // The input box itself, and a cancelled one does nothing.
    dialogos.Limpar();
    dialogos.Responder(TBotaoDialogo::Cancelar);
    dist.BaixarNotaPelaChave();
    // A count of exactly one shows that cancelling ends quietly: the input box was shown and no
    // complaint about the key followed it.
    ASSERT_EQ(dialogos.Quantidade(), 1);
    EXPECT_EQ(dialogos.Ultimo().Tipo, TTipoDialogo::Entrada);
    EXPECT_EQ(dialogos.Ultimo().Titulo, "Download XML Completo");
    EXPECT_EQ(dialogos.Ultimo().Texto, "Chave da NF-e");
    EXPECT_EQ(Pedidos(), 0);
}

TEST_F(DistribuicaoNFeTest, NotaCompletaPelaChaveSalvaEImportada)
{
    const QString chave = Chave(QStringLiteral("2403"), 123);
    const QByteArray xml = NotaCompleta(chave);
    const QByteArray resposta = FakeSefaz::RetDistDFeInt(138, QStringLiteral("Documento localizado"),
                                                         {FakeSefaz::DocZip(Nsu(7), "procNFe_v4.00.xsd", xml)});
    Programar(resposta);
    // The blanks around the key are deliberate. The request checked below holds the bare key, so
    // the typed text must be trimmed before it is validated and sent.
    dialogos.Responder(TBotaoDialogo::Ok, QStringLiteral("  ") + chave + QStringLiteral(" "));
    dist.BaixarNotaPelaChave();

    EXPECT_EQ(ErrosDeEsquema(UltimoPedido(), EsquemaOficial(QStringLiteral("distDFeInt_v1.01.xsd"))), "");
    EXPECT_TRUE(UltimoPedido().contains("<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><consChNFe><chNFe>" +
                                        chave.toUtf8()));
    // The path is made of the CNPJ, the year, the month and the key, so notes of different months
    // do not share a folder.
    const QString arquivo = RaizCaravo() + QStringLiteral("/ENTRADA/11222333000181/2024/03/") + chave + QStringLiteral("-nfe.xml");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Decoded to text because the message below states a size in characters, not bytes. An
    // accented letter takes two bytes in UTF-8 but counts as one here.
    const QString salvo = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(salvo.contains(QStringLiteral("Id=\"NFe") + chave + u'"'));
    EXPECT_TRUE(caravo::test::SoDoDono(arquivo));
    const QStringList m = Mensagens();
    // The three texts are the input box, the question and the success notice. Only the input box
    // was given an answer, so the question counts as accepted unless a test queues a refusal.
    ASSERT_EQ(m.size(), 3) << m.join(u'|').toStdString();
    EXPECT_EQ(m[1], QStringLiteral("XML completo localizado!\r\nChave: ") + chave + QStringLiteral("\r\nTamanho: ") +
                        QString::number(salvo.size()) +
                        QStringLiteral(" caracteres\r\n\r\nDeseja importar este XML para o sistema?"));
    EXPECT_EQ(m[2], "XML importado com sucesso!");
    EXPECT_EQ(importados, QStringList{chave + QStringLiteral("-nfe.xml")});
    EXPECT_TRUE(log.contains(QStringLiteral("XML salvo em: ") + arquivo));
    EXPECT_TRUE(log.contains(QStringLiteral("Documento encontrado - NSU: ") + Nsu(7)));
    EXPECT_TRUE(log.contains(QStringLiteral("XML completo (nfeProc) encontrado!")));
    // A successful download must leave nothing behind in the temporary folder used along the way.
    EXPECT_TRUE(Arquivos(PastaExecutavel() + QStringLiteral("Temp")).isEmpty());
    // Request and reply went to the temporary folder, and the save folder is the entry one again.
    EXPECT_EQ(QDir(nfe.Configuracoes().Arquivos().PathSalvar()).canonicalPath(),
              QDir(RaizCaravo() + QStringLiteral("/ENTRADA")).canonicalPath());
    EXPECT_TRUE(Arquivos(RaizCaravo() + QStringLiteral("/ENTRADA")).filter(QStringLiteral("dist-dfe")).isEmpty());

    // The same key again: saved again, the import refuses it and no success is claimed.
    dialogos.Limpar();
    Programar(resposta);
    dialogos.Responder(TBotaoDialogo::Ok, chave);
    dist.BaixarNotaPelaChave();
    // Two attempts but one success: the callback records the name before it refuses the repeated
    // note, so the count rises although nothing new was imported.
    EXPECT_EQ(importados.size(), 2);
    EXPECT_FALSE(Mensagens().contains(QStringLiteral("XML importado com sucesso!")));
    EXPECT_TRUE(Mensagens().last().endsWith(QStringLiteral("Nota Fiscal ja foi importada.")));
}

// Walks through the replies by key that must end without an import, and checks that each tells the
// user why and leaves the temporary folder empty. `importados` is not cleared between cases, so an
// import in an earlier case would also fail the later ones.
TEST_F(DistribuicaoNFeTest, RespostasPelaChaveSemImportacao)
{
    const QString chave = Chave(QStringLiteral("2403"), 124);
    const QString nenhumCompleto = QStringLiteral("Nenhum XML completo encontrado para importação.\r\n"
                                                  "Aguarde a liberação do XML completo pela SEFAZ.");
    // `mensagens` lists what is shown after the input box and, where the user says no, after the
    // question. An empty `linha` means the case makes no demand on the log.
    struct Caso {
        const char* nome;
        QByteArray resposta;
        bool recusar;  // "No" to the question
        QStringList mensagens;
        QString linha;  // expected in the log
    } casos[] = {
        {"recusada", FakeSefaz::RetDistDFeInt(138, "Documento localizado", {FakeSefaz::DocZip(Nsu(1), "procNFe_v4.00.xsd", NotaCompleta(chave))}),
         true, {QStringLiteral("Importação cancelada.")}, QStringLiteral("Importação cancelada pelo usuário")},
        {"resumo", FakeSefaz::RetDistDFeInt(138, "Documento localizado", {FakeSefaz::DocZip(Nsu(2), "resNFe_v1.01.xsd", ResumoNota(chave))}),
         false,
         {QStringLiteral("Apenas resumo da NFe localizado!\r\nO resumo não contém dados suficientes para importação.\r\n"
                         "É necessário aguardar a liberação do XML completo."),
          nenhumCompleto},
         QStringLiteral("Apenas resumo (resNFe) encontrado - não será importado")},
        {"desconhecido", FakeSefaz::RetDistDFeInt(138, "Documento localizado", {FakeSefaz::DocZip(Nsu(3), "resEvento_v1.01.xsd", ResumoEvento(chave))}),
         false,
         {QStringLiteral("Documento de tipo desconhecido localizado!\r\nNão é possível importar este tipo de documento."),
          nenhumCompleto},
         QStringLiteral("Tipo de documento desconhecido")},
        {"nenhum", FakeSefaz::RetDistDFeInt(137, "Nenhum documento localizado"), false,
         {QStringLiteral("Nenhum documento encontrado para esta chave.")}, QString()},
        {"rejeicao", FakeSefaz::RetDistDFeInt(656, "Rejeicao: Consumo Indevido"), false,
         {QStringLiteral("Erro: Rejeicao: Consumo Indevido")}, QString()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogos.Limpar();
        log.clear();
        Programar(c.resposta);
        dialogos.Responder(TBotaoDialogo::Ok, chave);
        // Answers are taken in the order the dialogs appear, so the refusal has to be queued after
        // the key. Queued first, it would be used up by the input box.
        if (c.recusar)
            dialogos.Responder(false);
        dist.BaixarNotaPelaChave();
        QStringList m = Mensagens();
        // The prompt and the question are dropped so that the remaining texts can be compared
        // whole. An unexpected extra message then fails the case instead of passing unnoticed.
        m.removeFirst();  // the input box
        if (c.recusar)
            m.removeFirst();  // the question
        EXPECT_EQ(m, c.mensagens);
        if (!c.linha.isEmpty())
            EXPECT_TRUE(log.contains(c.linha)) << log.join(u'|').toStdString();
        EXPECT_TRUE(importados.isEmpty());
        EXPECT_TRUE(Arquivos(PastaExecutavel() + QStringLiteral("Temp")).isEmpty());
    }
}

// The schema folder the distribution reads its answers against empty (the counter's start makes it
// so when the installation left it out): each road says so, naming the folder, and the program goes
// on; once the schemas are back the same key is downloaded.
TEST_F(DistribuicaoNFeTest, PastaDeSchemasVaziaEhUmaMensagem)
{
    const QString pasta = RaizCaravo() + QStringLiteral("/Schemas/NFCom");
    // Only the files are removed and the folder itself stays, which is the state under test: a
    // schema folder that exists but has nothing in it.
    for (const QString& f : QDir(pasta).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(pasta + QLatin1Char('/') + f));
    const QString chave = Chave(QStringLiteral("2403"), 125);
    const QByteArray resposta = FakeSefaz::RetDistDFeInt(138, QStringLiteral("Documento localizado"),
                                                         {FakeSefaz::DocZip(Nsu(8), "procNFe_v4.00.xsd", NotaCompleta(chave))});
    Programar(resposta);
    dialogos.Responder(TBotaoDialogo::Ok, chave);
    dist.BaixarNotaPelaChave();
    ASSERT_FALSE(Mensagens().isEmpty());
    EXPECT_TRUE(Mensagens().last().contains(QStringLiteral("Nenhum arquivo de Schema encontrado na pasta"))) << Mensagens().last().toStdString();
    EXPECT_TRUE(importados.isEmpty());

    Programar(FakeSefaz::RetDistDFeInt(138, QStringLiteral("Motivo"), {}, Nsu(5), Nsu(5)));
    // This road may report the problem by throwing. What matters then is that the text names the
    // missing schema, so the user learns what to put back.
    try {
        dist.DistrDFePorUltNSU();
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Nenhum arquivo de Schema"))) << e.what();
    }

    InstalarSchemasNFe(QStringLiteral("C:\\Caravo\\Schemas\\NFCom"));
    dialogos.Limpar();
    Programar(resposta);
    dialogos.Responder(TBotaoDialogo::Ok, chave);
    dist.BaixarNotaPelaChave();
    // Exactly one name in the list shows two things: the attempts without schemas imported
    // nothing, and they left nothing behind that blocks the same key once the schemas are there.
    EXPECT_EQ(importados, QStringList{chave + QStringLiteral("-nfe.xml")}) << Mensagens().join(u'|').toStdString();
}

// The cases depend on their order, since each query sends what the one before it stored. The first
// sends 0 and stores 0, the second sends 0 and stores 50, and the third sends 50 and stores 90.
TEST_F(DistribuicaoNFeTest, UltimoNSUGravadoPelaResposta)
{
    // The warning depends on the status and on how the two NSUs compare. Status 137 means nothing
    // is left, 138 with 90 of 90 is the last batch, and 138 with 50 of 90 gives no warning because
    // more can be fetched at once.
    struct Caso {
        const char* nome;
        int cStat;
        QString ult, max;
        QString aviso;  // first warning line, empty for none
    } casos[] = {
        {"nenhum", 137, Nsu(0), Nsu(0), QStringLiteral("Atenção...: Não existem mais registros disponíveis.")},
        {"mais", 138, Nsu(50), Nsu(90), QString()},
        {"ultimo", 138, Nsu(90), Nsu(90),
         QStringLiteral("Atenção...: Este é o último lote de registros disponíveis para distribuição.")},
    };
    QString enviado = Nsu(0);  // an empty stored NSU goes as "000"
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The log is compared as a whole at the end of each case, so lines left by the previous
        // query would make it fail.
        log.clear();
        Programar(FakeSefaz::RetDistDFeInt(c.cStat, QStringLiteral("Motivo"), {}, c.ult, c.max));
        dist.DistrDFePorUltNSU();
        EXPECT_EQ(ErrosDeEsquema(UltimoPedido(), EsquemaOficial(QStringLiteral("distDFeInt_v1.01.xsd"))), "");
        EXPECT_TRUE(UltimoPedido().contains("<distNSU><ultNSU>" + enviado.toUtf8() + "</ultNSU></distNSU>"))
            << UltimoPedido().toStdString();
        EXPECT_EQ(UltimoNSUGravado(), c.ult);
        EXPECT_EQ(Parametros->NFE.ultNSU, c.ult);
        // A warning comes before the summary as three lines: the notice, the one-hour wait and a
        // blank line. Without a warning the log starts directly at the document count.
        QStringList esperado;
        if (!c.aviso.isEmpty())
            esperado << c.aviso << QStringLiteral("Atenção...: Aguarde 1 hora para a próxima consulta.") << QString();
        esperado << QStringLiteral("Qtde Documentos Retornados: 0") << QStringLiteral("Status....: ") + QString::number(c.cStat)
                 << QStringLiteral("Motivo....: Motivo") << QStringLiteral("Último NSU: ") + c.ult
                 << QStringLiteral("Máximo NSU: ") + c.max << QString() << QStringLiteral("Documentos Retornados:");
        EXPECT_EQ(log, esperado);
        enviado = c.ult;
    }
}

// Mixes summaries, an event and full notes in a single reply. Just the two full notes reach the
// import, in the order of the reply, and each is filed under its own year and month.
TEST_F(DistribuicaoNFeTest, LoteComNotasDeMesesDiferentes)
{
    const QString resumida = Chave(QStringLiteral("2403"), 200);
    const QString marco = Chave(QStringLiteral("2403"), 201);
    const QString novembro = Chave(QStringLiteral("2311"), 202);
    Programar(FakeSefaz::RetDistDFeInt(
        138, QStringLiteral("Documento localizado"),
        {FakeSefaz::DocZip(Nsu(11), "resNFe_v1.01.xsd", ResumoNota(resumida)),
         FakeSefaz::DocZip(Nsu(12), "resEvento_v1.01.xsd", ResumoEvento(resumida)),
         FakeSefaz::DocZip(Nsu(13), "procNFe_v4.00.xsd", NotaCompleta(marco)),
         FakeSefaz::DocZip(Nsu(14), "procEventoNFe_v1.00.xsd", FakeSefaz::ProcEventoNFe(resumida, "110111", 1, "135240000066666", true)),
         FakeSefaz::DocZip(Nsu(15), "procNFe_v4.00.xsd", NotaCompleta(novembro))},
        Nsu(15), Nsu(40)));
    dist.DistrDFePorUltNSU();

    EXPECT_EQ(importados, (QStringList{marco + "-nfe.xml", novembro + "-nfe.xml"}));
    const QStringList arquivos = Arquivos(RaizCaravo() + QStringLiteral("/ENTRADA")).filter(QStringLiteral("-nfe.xml"));
    EXPECT_TRUE(arquivos.contains(QStringLiteral("11222333000181/2023/11/") + novembro + "-nfe.xml")) << arquivos.join(u' ').toStdString();
    EXPECT_TRUE(arquivos.contains(QStringLiteral("11222333000181/2024/03/") + marco + "-nfe.xml"));
    // The search starts after this heading because the summary lines above it, such as "Último
    // NSU: ", also contain " NSU: " and would be picked up by the filter.
    const int inicio = int(log.indexOf(QStringLiteral("Documentos Retornados:")));
    ASSERT_GE(inicio, 0);
    const QStringList docs = log.mid(inicio + 1).filter(QStringLiteral(" NSU: "));
    // The leading number is the position in the reply, counting documents that are not imported as
    // well. A full event is shown by its identifier: "ID", the type 110111, the key and the
    // sequence in two digits, here "01".
    EXPECT_EQ(docs, (QStringList{QStringLiteral("1 NSU: ") + Nsu(11) + " (Resumo Nota) Chave: " + resumida,
                                 QStringLiteral("2 NSU: ") + Nsu(12) + " (Resumo Evento) Chave: " + resumida,
                                 QStringLiteral("3 NSU: ") + Nsu(13) + " (Nota Completa) Chave: " + marco,
                                 QStringLiteral("4 NSU: ") + Nsu(14) + " (Evento Completo) ID: ID110111" + resumida + "01",
                                 QStringLiteral("5 NSU: ") + Nsu(15) + " (Nota Completa) Chave: " + novembro}));
    // What is stored is the last NSU of this reply, 15, and not the highest one available, 40.
    // Storing 40 would skip documents 16 to 40 for good.
    EXPECT_EQ(UltimoNSUGravado(), Nsu(15));
}

// An event whose type the program's table lacks (here 211110, from a later technical note) is
// kept like any other, under its type code, key and sequence as SEFAZ sent them, never dropped as
// an invalid identifier.
TEST_F(DistribuicaoNFeTest, EventoDeTipoDesconhecidoGuardadoPeloSeuCodigo)
{
    const QString chave = Chave(QStringLiteral("2403"), 210);
    QByteArray evento = ResumoEvento(chave);
    evento.replace("<tpEvento>110111</tpEvento>", "<tpEvento>211110</tpEvento>")
        .replace("<xEvento>Cancelamento</xEvento>", "<xEvento>Solicitacao de Apropriacao de Credito Presumido</xEvento>");
    // Switched on before the query because the test goes on to look for the event's own file under
    // ENTRADA.
    nfe.Configuracoes().Arquivos().SalvarEvento = true;
    Programar(FakeSefaz::RetDistDFeInt(138, QStringLiteral("Documento localizado"),
                                       {FakeSefaz::DocZip(Nsu(21), "resEvento_v1.01.xsd", evento)}, Nsu(21), Nsu(21)));
    dist.DistrDFePorUltNSU();

    // Anchoring on a number at the start of the line separates document lines from "Último NSU: "
    // and "Máximo NSU: ", which hold the same words further along.
    const QStringList docs = log.filter(QRegularExpression(QStringLiteral("^\\d+ NSU: ")));
    EXPECT_EQ(docs, QStringList{QStringLiteral("1 NSU: ") + Nsu(21) + " (Resumo Evento) Chave: " + chave})
        << log.join(u'|').toStdString();
    // The name is the type code, the key and the sequence in two digits. Using the code as
    // received keeps an event identifiable even when the program has no name for its type.
    const QString nome = QStringLiteral("211110") + chave + QStringLiteral("01-resEventoNFe.xml");
    const QStringList guardados = Arquivos(RaizCaravo() + QStringLiteral("/ENTRADA")).filter(nome);
    ASSERT_EQ(guardados.size(), 1) << Arquivos(RaizCaravo() + QStringLiteral("/ENTRADA")).join(u' ').toStdString();
    QFile f(RaizCaravo() + QStringLiteral("/ENTRADA/") + guardados.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<tpEvento>211110</tpEvento>"));
    EXPECT_EQ(UltimoNSUGravado(), Nsu(21));
}

// The NSU marks what has been dealt with, so it must not move when a reply is refused or a note
// fails to import. Had it moved, the next query would start after the lost documents and they
// would not be offered again.
TEST_F(DistribuicaoNFeTest, LoteNaoConfiavelOuImportacaoFalhaMantemONSU)
{
    NSUInicial(Nsu(5));
    const QString boa = Chave(QStringLiteral("2403"), 301);
    const QString ruim = Chave(QStringLiteral("2403"), 302);

    // Taken before the first query so that each case can tell the files it added from those the
    // set-up had already put there.
    const QStringList antes = Arquivos(RaizCaravo());

    // The rejection carries a plausible NSU of 20 on purpose: the status must be looked at before
    // the number is. The next two are accepted by status but hold an NSU that is not numeric, or
    // has 16 digits instead of at most 15.
    struct Caso {
        const char* nome;
        QByteArray resposta;
    } casos[] = {
        {"rejeição", FakeSefaz::RetDistDFeInt(656, "Rejeicao: Consumo Indevido", {}, Nsu(20), Nsu(30))},
        {"NSU que não é número", FakeSefaz::RetDistDFeInt(137, "Nenhum documento localizado", {}, "../1", "../1")},
        {"NSU longo demais", FakeSefaz::RetDistDFeInt(137, "Nenhum documento localizado", {}, Nsu(1) + "0", Nsu(1) + "0")},
        {"importação falha",
         FakeSefaz::RetDistDFeInt(138, "Documento localizado",
                                  {FakeSefaz::DocZip(Nsu(8), "procNFe_v4.00.xsd", NotaCompleta(boa)),
                                   FakeSefaz::DocZip(Nsu(9), "procNFe_v4.00.xsd", NotaCompleta(ruim))},
                                  Nsu(9), Nsu(9))},
    };
    // The first note of the last batch imports normally and the second throws. One failure is
    // enough to hold the NSU for the whole batch.
    falhar = ruim + QStringLiteral("-nfe.xml");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Programar(c.resposta);
        EXPECT_THROW(dist.DistrDFePorUltNSU(), std::exception);
        EXPECT_EQ(UltimoNSUGravado(), Nsu(5));
        EXPECT_EQ(Parametros->NFE.ultNSU, Nsu(5));
        // Comparing with a std::string compares the text; two plain char pointers would be
        // compared by address.
        if (c.nome != std::string("importação falha")) {
            // A reply not to be trusted writes nothing and imports nothing.
            QStringList novos;
            // Files ending in "-dist-dfe.xml" are left out of the comparison, as a refused reply
            // may still leave such a file. Any other new file counts as something written from it.
            for (const QString& a : Arquivos(RaizCaravo()))
                if (!antes.contains(a) && !a.endsWith(QStringLiteral("-dist-dfe.xml")))
                    novos << a;
            EXPECT_TRUE(novos.isEmpty()) << novos.join(u' ').toStdString();
        }
    }
    // The list covers all the cases, so it also proves that the three refused replies imported
    // nothing. The good note was imported once although its batch failed, and it comes again with
    // the next query, where the import recognises it.
    EXPECT_EQ(importados, (QStringList{boa + "-nfe.xml", ruim + "-nfe.xml"}));
}

// A document with a malformed key is skipped and logged with its NSU; the others are saved and the
// reply's NSU is kept, so the next query does not stop on the same document forever.
TEST_F(DistribuicaoNFeTest, DocumentoMalFormadoIgnoradoEONSUAvanca)
{
    NSUInicial(Nsu(5));
    const QString boa = Chave(QStringLiteral("2403"), 311);
    // The first bad key holds path characters and the second is one digit short. Both would
    // otherwise become part of a file name.
    Programar(FakeSefaz::RetDistDFeInt(138, "Documento localizado",
                                       {FakeSefaz::DocZip(Nsu(8), "procNFe_v4.00.xsd", NotaCompleta("../../x")),
                                        FakeSefaz::DocZip(Nsu(9), "procNFe_v4.00.xsd", NotaCompleta(boa.left(43))),
                                        FakeSefaz::DocZip(Nsu(10), "procNFe_v4.00.xsd", NotaCompleta(boa))},
                                       Nsu(10), Nsu(10)));
    dist.DistrDFePorUltNSU();
    EXPECT_EQ(importados, QStringList{boa + "-nfe.xml"});
    // Moves past the skipped documents, unlike a failed import, which holds the NSU. Asking again
    // would bring the same malformed key each time, so waiting gains nothing.
    EXPECT_EQ(UltimoNSUGravado(), Nsu(10));
    const QStringList ignorados = log.filter(QStringLiteral(" (Ignorado) Documento de NSU "));
    ASSERT_EQ(ignorados.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_TRUE(ignorados[0].startsWith(QStringLiteral("1 NSU: ") + Nsu(8)));
    EXPECT_TRUE(ignorados[1].startsWith(QStringLiteral("2 NSU: ") + Nsu(9)));
    // A file named after the short key would have its hyphen right after the 43 digits, where the
    // whole key still has its last digit. The search therefore does not match the good note's
    // file.
    for (const QString& a : Arquivos(RaizCaravo()))
        EXPECT_FALSE(a.contains(boa.left(43) + QStringLiteral("-")) && !a.contains(boa)) << a.toStdString();
}

TEST_F(DistribuicaoNFeTest, UltimoNSUDigitado)
{
    NSUInicial(Nsu(5));
    // An empty second value marks an input that must be refused. Blanks are trimmed, and an
    // accepted number is stored as typed: " 42 " becomes "42", without padding to 15 digits.
    const std::pair<QString, QString> casos[] = {
        {QStringLiteral(" 42 "), QStringLiteral("42")},
        {Nsu(123), Nsu(123)},
        {Nsu(1) + "0", QString()},
        {QStringLiteral("12a"), QString()},
        {QStringLiteral("-1"), QString()},
        {QString(), QString()},
    };
    // Carries the expected value from case to case. After a refusal the NSU accepted last must
    // still be there, so the refused inputs are checked against Nsu(123) and not against the
    // starting value.
    QString gravado = Nsu(5);
    for (const auto& [texto, esperado] : casos) {
        SCOPED_TRACE(texto.toStdString());
        dialogos.Limpar();
        dialogos.Responder(TBotaoDialogo::Ok, texto);
        EXPECT_EQ(TDistribuicaoNFe::AtualizarUltimoNSU(), !esperado.isEmpty());
        // The first dialog is the input box in every case. The last one is the error when the
        // number is refused, so the two checks look at opposite ends of the list.
        EXPECT_EQ(dialogos.Dialogos().first().Titulo, "Atualizar último NSU");
        EXPECT_EQ(dialogos.Dialogos().first().Texto, "Último NSU");
        if (!esperado.isEmpty())
            gravado = esperado;
        else
            EXPECT_EQ(dialogos.Ultimo().Texto, "Último NSU deve ter de 1 a 15 dígitos!");
        EXPECT_EQ(UltimoNSUGravado(), gravado);
    }
}

TEST_F(DistribuicaoNFeTest, AvisoDeCertificadoAusente)
{
    Exec("UPDATE CONFIG_EMPRESAS SET NFE_CERTIFICADO_LOCAL = 'C:\\Caravo\\Certificados\\outro.pfx'");
    // The query is closed before the parameters are loaded again, so that the certificate path
    // just changed in the row is the one the distribution sees.
    BaseDados->QryParametros->Close();
    CarregarParametros();
    Programar(FakeSefaz::RetDistDFeInt(137, QStringLiteral("Nenhum documento localizado")));
    try {
        dist.DistrDFePorUltNSU();
    } catch (const std::exception&) {
        // without its file the certificate may not load; the notice came first
    }
    ASSERT_GE(dialogos.Quantidade(), 1);
    EXPECT_EQ(dialogos.Dialogos().first().Cabecalho, "Certificado digital");
    EXPECT_EQ(dialogos.Dialogos().first().Texto,
              "Atenção: Certificado digital não encontrado. \r\nInforme Certificado e senha no sistema Caravo\r\n"
              "1. Menu Configurações.\r\n2. Certificado e Email.\r\n--Certificado Digital--");
}

TEST_F(DistribuicaoNFeTest, UsuarioMaster)
{
    // Usuario is shared with the other tests, so its name and flag are saved here and put back at
    // the end. The checks in between do not stop the test on failure, so the restoring lines still
    // run.
    const QString nome = Usuario->Nome();
    const bool contaMaster = Usuario->Master();
    // Both conditions are needed: the name must be MASTER, ignoring case and surrounding blanks,
    // and the session must come from the master account. An ordinary user called MASTER gets no
    // privilege, nor does the flag alone with the name MASTERS.
    struct Caso {
        QString nome;
        bool pelaContaMaster, master;
    } casos[] = {{QStringLiteral("master"), true, true},
                 {QStringLiteral("MASTER "), true, true},
                 {QStringLiteral("MASTER"), false, false},  // a user row named so
                 {QStringLiteral("MASTERS"), true, false},
                 {QStringLiteral("JOAO"), false, false}};
    for (const Caso& c : casos) {
        Usuario->SetNome(c.nome);
        Usuario->SetMaster(c.pelaContaMaster);
        EXPECT_EQ(UsuarioMasterNFe(), c.master) << c.nome.toStdString() << c.pelaContaMaster;
    }
    Usuario->SetNome(nome);
    Usuario->SetMaster(contaMaster);
}

} // namespace

namespace {

TEST_F(DistribuicaoNFeTest, PainelDaListaDeCompras)
{
    TPainelDistribuicaoNFe painel(nfe);
    // The panel has a distribution object of its own. Handing it the fixture's callback makes its
    // imports land in the same `importados` list.
    painel.Distribuicao.Importar = dist.Importar;
    int atualizacoes = 0;
    painel.Distribuicao.AtualizarLista = [&] { ++atualizacoes; };
    EXPECT_EQ(painel.pgRespostas->currentWidget(), painel.memoLog);

    const QString chave = Chave(QStringLiteral("2403"), 401);
    Programar(FakeSefaz::RetDistDFeInt(138, QStringLiteral("Documento localizado"),
                                       {FakeSefaz::DocZip(Nsu(1), "procNFe_v4.00.xsd", NotaCompleta(chave))}));
    dialogos.Responder(TBotaoDialogo::Ok, chave);
    painel.btnDistrDFePorChave->click();
    EXPECT_EQ(importados, QStringList{chave + QStringLiteral("-nfe.xml")});
    EXPECT_EQ(dialogos.Ultimo().Texto, "XML importado com sucesso!");
    EXPECT_TRUE(painel.memoLog->toPlainText().contains(QStringLiteral("Tentando baixar XML via Distribuição DFe...")));
    // One refresh for one imported note. The counter guards against a purchase list left stale and
    // against needless repeated reloads.
    EXPECT_EQ(atualizacoes, 1);

    Programar(FakeSefaz::RetDistDFeInt(137, QStringLiteral("Nenhum documento localizado"), {}, Nsu(3), Nsu(3)));
    painel.btnDistrDFePorUltNSU->click();
    // A query by NSU brings the raw reply to the front, while the summary still goes to the log
    // tab behind it.
    EXPECT_EQ(painel.pgRespostas->currentWidget(), painel.MemoDados);
    EXPECT_TRUE(painel.MemoDados->toPlainText().contains(QStringLiteral("<ultNSU>") + Nsu(3)));
    EXPECT_TRUE(painel.memoLog->toPlainText().contains(QStringLiteral("Status....: 137")));
    EXPECT_EQ(UltimoNSUGravado(), Nsu(3));

    // A rejection reaches the user and stores nothing.
    Programar(FakeSefaz::RetDistDFeInt(656, QStringLiteral("Rejeicao: Consumo Indevido")));
    // Called directly, the NSU query throws on a rejection. Behind the button the same failure has
    // to end as a dialog, since an exception must not leave a click handler.
    painel.btnDistrDFePorUltNSU->click();
    EXPECT_TRUE(dialogos.Ultimo().Texto.contains(QStringLiteral("Rejeicao: Consumo Indevido")));
    EXPECT_EQ(UltimoNSUGravado(), Nsu(3));

    dialogos.Responder(TBotaoDialogo::Ok, QStringLiteral("77"));
    painel.btnAtlUltNSU->click();
    EXPECT_EQ(UltimoNSUGravado(), QStringLiteral("77"));

    const QString nome = Usuario->Nome();
    const bool contaMaster = Usuario->Master();
    for (const auto& [n, master] : {std::pair{QStringLiteral("MASTER"), true}, {QStringLiteral("JOAO"), false}}) {
        Usuario->SetNome(n);
        Usuario->SetMaster(master);
        painel.AjustarPorUsuario();
        // isHidden reads what was set on the widget itself. The panel is not shown in this test,
        // so isVisible would be false for every child and tell the two users apart in nothing.
        EXPECT_EQ(painel.pgRespostas->isHidden(), !master) << n.toStdString();
        EXPECT_EQ(painel.btnAtlUltNSU->isHidden(), !master);
        EXPECT_FALSE(painel.btnDistrDFePorChave->isHidden());
        EXPECT_FALSE(painel.btnDistrDFePorUltNSU->isHidden());
    }
    Usuario->SetNome(nome);
    Usuario->SetMaster(contaMaster);
}

} // namespace

namespace {

// Counts instead of testing for presence, so that a note imported twice shows up as 2.
int Compras(const QString& chave)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT COUNT(*) FROM COMPRAS WHERE CHAVE_NFE = :CHAVE"));
    q->ParamByName(QStringLiteral("CHAVE")).SetAsString(chave);
    q->Open();
    return q->Fields(0).AsInteger();
}

TEST_F(DistribuicaoNFeTest, NotasBaixadasViramCompras)
{
    // Replaces the recording callback with the program's import, so `importados`, `jaImportadas`
    // and `falhar` play no part here and the results are read from COMPRAS.
    dist.Importar = [](const QString& nome) { return ImportarNFeBaixada(nome); };
    const QString chave = Chave(QStringLiteral("2403"), 501);
    const QByteArray resposta = FakeSefaz::RetDistDFeInt(138, QStringLiteral("Documento localizado"),
                                                         {FakeSefaz::DocZip(Nsu(1), "procNFe_v4.00.xsd", NotaCompleta(chave))});
    // The second pass downloads the same note again. The message changes to the refusal and the
    // count stays at 1, so the import itself recognises the key.
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        dialogos.Limpar();
        Programar(resposta);
        dialogos.Responder(TBotaoDialogo::Ok, chave);
        dist.BaixarNotaPelaChave();
        EXPECT_TRUE(dialogos.Ultimo().Texto.endsWith(vez == 0 ? QStringLiteral("XML importado com sucesso!")
                                                              : QStringLiteral("Nota Fiscal ja foi importada.")))
            << dialogos.Ultimo().Texto.toStdString();
        EXPECT_EQ(Compras(chave), 1);
    }

    // A batch whose notes are of March and of the November before: both become purchases.
    const QString marco = Chave(QStringLiteral("2403"), 502);
    const QString novembro = Chave(QStringLiteral("2311"), 503);
    // The last document is the note already bought above. A duplicate inside a batch is passed
    // over without failing it, so the two new notes become purchases and the NSU still reaches 4.
    Programar(FakeSefaz::RetDistDFeInt(138, QStringLiteral("Documento localizado"),
                                       {FakeSefaz::DocZip(Nsu(2), "procNFe_v4.00.xsd", NotaCompleta(marco)),
                                        FakeSefaz::DocZip(Nsu(3), "procNFe_v4.00.xsd", NotaCompleta(novembro)),
                                        FakeSefaz::DocZip(Nsu(4), "procNFe_v4.00.xsd", NotaCompleta(chave))},
                                       Nsu(4), Nsu(4)));
    dist.DistrDFePorUltNSU();
    EXPECT_EQ(Compras(marco), 1);
    EXPECT_EQ(Compras(novembro), 1);
    EXPECT_EQ(Compras(chave), 1);
    EXPECT_EQ(UltimoNSUGravado(), Nsu(4));
}

} // namespace

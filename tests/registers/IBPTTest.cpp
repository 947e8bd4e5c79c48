#include <QRegularExpression>
#include "CadastroFixture.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "CrvConsultaWeb.h"
#include "CrvIBPTax.h"
#include "TextCodec.h"
#include "support/DialogAnswerer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"
#include "uAtualizarIBPT.h"
#include "uTabelaNCM.h"

using caravo::test::DialogAnswerer;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
// Expected values are written with a dot as decimal separator, while the table writes a comma: the
// field 13,45 is compared with M("13.45").
Currency M(const char* s) { return Currency::ParseXml(QString::fromLatin1(s)); }

// Thirteen names, the column count the reader demands of a data line.
const char* kCabecalho = "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio;vigenciafim;chave;versao;fonte";
// Covers the awkward parts of a valid line: the description is quoted and doubles its inner
// quotes, the rates use a decimal comma, and the second and eleventh fields (ex and chave) are
// empty.
const char* kAmostra = "01012100;;0;\"Cavalos \"\"puro sangue\"\" e \"\"mestiços\"\"\";4,20;13,45;18,00;0,00;01/01/2025;31/03/2025;;25.1.A;IBPT";

// A quoted description holding "Ex" and a ';': read whole once the quotes around Ex go.
const char* kComEx = "01012400;01;0;\"Cavalos \"Ex\"; de raça\";1;2;3;4;01/01/2025;31/03/2025;;v;IBPT";

// Reads a list of lines on construction and keeps the table, the messages and the result together
// for the checks. The handler stores into this object through the captured pointer, so a Lido has
// to stay where it was built and must not be copied or moved.
struct Lido
{
    TCrvIBPTax t;
    QStringList erros;
    bool ok = false;
    explicit Lido(const QStringList& linhas)
    {
        // Set before the reading, since the messages are sent during it; a later assignment would
        // leave erros empty for bad lines too.
        t.OnErroImportacao = [this](const QString&, const QString& e) { erros << e; };
        ok = t.AbrirTabelaLinhas(linhas);
    }
};

TEST(IBPTLeitor, LinhaDeAmostraECabecalhoDoArquivo)
{
    Lido l({kCabecalho, U(kAmostra)});
    // The ASSERTs end the test here when nothing was read, because Items(0) throws when there is
    // no such item.
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.t.Itens.Count(), 1);
    const TCrvIBPTaxRegistro& r = l.t.Itens.Items(0);
    EXPECT_EQ(r.NCM, "01012100");
    EXPECT_EQ(r.Excecao, "");
    EXPECT_EQ(r.Tabela, tabNCM);
    EXPECT_EQ(r.Descricao, U("Cavalos \"puro sangue\" e \"mestiços\""));
    EXPECT_EQ(r.FederalNacional, M("4.2"));
    EXPECT_EQ(r.FederalImportado, M("13.45"));
    EXPECT_EQ(r.Estadual, M("18"));
    EXPECT_EQ(r.Municipal, M("0"));
    EXPECT_EQ(l.t.VigenciaInicio, QDate(2025, 1, 1));
    EXPECT_EQ(l.t.VigenciaFim, QDate(2025, 3, 31));
    EXPECT_EQ(l.t.ChaveArquivo, "");
    EXPECT_EQ(l.t.VersaoArquivo, "25.1.A");
    EXPECT_EQ(l.t.Fonte, "IBPT");
    EXPECT_TRUE(l.erros.isEmpty());
    // With one item the last valid index is 0, so index 1 has to raise the reader's own exception.
    EXPECT_THROW(l.t.Itens.Items(1), ECrvIBPTax);
}

// Table of broken or short inputs. A line with a wrong column count is dropped, one with a bad
// type is reported yet kept, and a blank line ends the table, with a message only if items came
// before it and lines follow.
TEST(IBPTLeitor, LinhasRuinsEFimDaLeitura)
{
    struct Caso { const char* nome; QStringList linhas; int itens; QStringList erros; };
    // Ends at the version, without the fonte field, so it splits into 12 columns.
    const QString doze = "01012200;;0;Doze;1;2;3;4;01/01/2025;31/03/2025;;25.1.A";
    // Has all 13 columns; only the type is not a number. The item is added before the type is
    // converted, which is why this case expects two items and one message.
    const QString tipoX = "01012300;;X;Tipo ruim;1;2;3;4;01/01/2025;31/03/2025;;25.1.A;IBPT";
    const Caso casos[] = {
        {"12 colunas na terceira linha", {kCabecalho, U(kAmostra), doze}, 1,
         {U("Linha 3: Registro inválido, quantidade de colunas \"12\" diferente do esperado \"13\"!")}},
        {"tipo X na terceira linha", {kCabecalho, U(kAmostra), tipoX}, 2, {U("Linha 3: 'X' não é um valor inteiro válido")}},
        {"linha em branco encerra", {kCabecalho, U(kAmostra), "", U(kAmostra)}, 1,
         {U("Linha 3: Registro em branco, fim da tabela; linhas seguintes não lidas: 1!")}},
        {"cabeçalho e linha em branco", {kCabecalho, ""}, 0, {}},
        {"só o cabeçalho", {kCabecalho}, 0, {}},
        {"\"Ex\" entre aspas na descrição", {kCabecalho, U(kComEx)}, 1, {}},
    };
    for (const Caso& c : casos) {
        Lido l(c.linhas);
        EXPECT_EQ(l.t.Itens.Count(), c.itens) << c.nome;
        // The result tells whether items were read, not whether the file had errors: the 12-column
        // case has a message and still returns true, while the header alone has none and returns
        // false.
        EXPECT_EQ(l.ok, c.itens > 0) << c.nome;
        EXPECT_EQ(l.erros, c.erros) << c.nome;
    }
    Lido x({kCabecalho, U(kAmostra), tipoX});
    EXPECT_EQ(x.t.Itens.Items(1).NCM, "01012300"); // kept with what was read before the failure
    // The type that could not be converted leaves the item with tabNCM.
    EXPECT_EQ(x.t.Itens.Items(1).Tabela, tabNCM);
    Lido ex({kCabecalho, U(kComEx)});
    EXPECT_EQ(ex.t.Itens.Items(0).Descricao, U("Cavalos Ex; de raça"));

    // When both separators occur, the last one is the decimal mark: "1.234,5" and "1,234.50" both
    // lose the first separator and give 1234.5. A single dot, as in "13.45", is decimal too, and
    // text without a number gives zero instead of an error.
    for (const auto& [texto, valor] : QList<QPair<QString, Currency>>{{"1.234,5", M("1234.5")}, {"abc", M("0")}, {"", M("0")},
                                                                       {"13.45", M("13.45")}, {"1,234.50", M("1234.5")}})
        EXPECT_EQ(TCrvIBPTax::LerAliquota(texto), valor) << texto.toStdString();
}

TEST(IBPTLeitor, MesmoTextoEmWindows1252EUTF8)
{
    const QString texto = QString(kCabecalho) + "\r\n" + U(kAmostra) + "\r\n";
    // Three byte forms of one text: Windows-1252, plain UTF-8, and UTF-8 behind its byte order
    // mark. The reader gets no hint of the encoding and has to find it from the bytes; the "ç" in
    // the description shows a wrong choice.
    for (const QByteArray& bytes : {ParaWin1252(texto), texto.toUtf8(), QByteArray("\xEF\xBB\xBF") + texto.toUtf8()}) {
        TCrvIBPTax t;
        ASSERT_TRUE(t.AbrirTabelaConteudo(bytes));
        EXPECT_EQ(t.Itens.Items(0).Descricao, U("Cavalos \"puro sangue\" e \"mestiços\""));
    }
    TCrvIBPTax t;
    // A path that cannot be opened raises an exception, unlike a file without items, which only
    // returns false.
    EXPECT_THROW(t.AbrirTabela(QStringLiteral("/nao/existe.csv")), ECrvIBPTax);
    EXPECT_THROW(t.LerItens(), ECrvIBPTax); // nothing loaded
}

// Lines end in CR LF, CR or LF, also where the reader's 64 KiB blocks split them or split a
// UTF-8 character; the last line may have no end.
TEST(IBPTLeitor, FinsDeLinhaEntreBlocosDeLeitura)
{
    // The header is ASCII, so its length in characters is also its length in bytes. With 65535 the
    // CR is the last byte of the first 64 KiB block and the LF the first of the next; with 65534
    // both just fit; with 65536 the header alone fills the block; with 65533 the first data byte
    // is the last of the block.
    for (int tamanho : {65533, 65534, 65535, 65536}) {
        const QString cabecalho = QString(kCabecalho) + QString(tamanho - int(strlen(kCabecalho)), u'x');
        // Uses each kind of line end once and none after the last line. If a split CR LF counted
        // as two ends, a blank line would follow the header and end the table with no items.
        const QString texto = cabecalho + "\r\n" + U(kAmostra) + "\r" + U(kAmostra) + "\n" + U(kAmostra);
        for (const QByteArray& bytes : {texto.toUtf8(), ParaWin1252(texto)}) {
            TCrvIBPTax t;
            QStringList erros;
            t.OnErroImportacao = [&erros](const QString&, const QString& e) { erros << e; };
            ASSERT_TRUE(t.AbrirTabelaConteudo(bytes)) << tamanho;
            EXPECT_TRUE(erros.isEmpty()) << tamanho << " " << erros.join(" | ").toStdString();
            ASSERT_EQ(t.Itens.Count(), 3) << tamanho;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(t.Itens.Items(i).Descricao, U("Cavalos \"puro sangue\" e \"mestiços\"")) << tamanho << " " << i;
        }
    }
}

// Outside bytes the reader meets: lines of both encodings in one file, a line that is not UTF-8
// in a file that says it is, control bytes, and a line without end. Each bad line is reported by
// its start and skipped; the good ones around it are read.
TEST(IBPTLeitor, LinhasForaDaCodificacaoDeControleOuSemFim)
{
    // Works as Lido does, but from raw bytes, and also keeps the line text handed to the handler,
    // so that its cutting can be checked.
    struct Lidos
    {
        TCrvIBPTax t;
        QStringList linhas, erros;
        explicit Lidos(const QByteArray& bytes)
        {
            t.OnErroImportacao = [this](const QString& l, const QString& e) {
                linhas << l;
                erros << e;
            };
            // The result is dropped on purpose: one of the inputs has no good line at all, and the
            // checks look at items and messages instead.
            t.AbrirTabelaConteudo(bytes);
        }
        QString Descricao(int i) const { return t.Itens.Items(i).Descricao; }
    };
    const QByteArray cab = QByteArray(kCabecalho) + "\r\n";
    auto linha = [](const QByteArray& descricao) {
        return "01012100;;0;" + descricao + ";1;2;3;4;01/01/2025;31/03/2025;;v;IBPT\r\n";
    };
    const QByteArray cafe1252 = ParaWin1252(U("CAFÉ")), acucarUtf8 = U("AÇÚCAR").toUtf8();

    // Without a byte order mark each line is decoded by itself. The É of the first is the single
    // byte C9, which in UTF-8 must be followed by a continuation byte; a ';' follows, so the line
    // can only be Windows-1252. The second is valid UTF-8.
    Lidos misto(cab + linha(cafe1252) + linha(acucarUtf8));
    ASSERT_EQ(misto.t.Itens.Count(), 2);
    EXPECT_EQ(misto.Descricao(0), U("CAFÉ"));
    EXPECT_EQ(misto.Descricao(1), U("AÇÚCAR"));
    EXPECT_TRUE(misto.erros.isEmpty());

    // The byte order mark declares the whole file UTF-8, so the line that was accepted above as
    // Windows-1252 is now an error and is skipped.
    Lidos bom("\xEF\xBB\xBF" + cab + linha(acucarUtf8) + linha(cafe1252));
    ASSERT_EQ(bom.t.Itens.Count(), 1);
    EXPECT_EQ(bom.Descricao(0), U("AÇÚCAR"));
    ASSERT_EQ(bom.erros.size(), 1);
    EXPECT_EQ(bom.erros[0], U("Linha 3: Registro inválido, texto fora da codificação UTF-8 do arquivo!"));

    // The length 5 is needed: built from the pointer alone, the array would end at the zero byte
    // and hold just "CA".
    Lidos nul(cab + linha(QByteArray("CA\0FE", 5)) + linha("BOM"));
    ASSERT_EQ(nul.t.Itens.Count(), 1);
    EXPECT_EQ(nul.Descricao(0), "BOM");
    ASSERT_EQ(nul.erros.size(), 1);
    EXPECT_EQ(nul.erros[0], U("Linha 2: Registro inválido, caractere de controle (código 0) na linha!"));

    // The first size passes the limit of 65536 by the description alone, the second runs over many
    // blocks. Either way one message is expected for the line, not one per block, and reading has
    // to pick up again at the next line.
    for (const int tamanho : {64 * 1024 + 1, 3 * 1024 * 1024}) {
        Lidos longa(cab + linha(QByteArray(tamanho, 'x')) + linha("DEPOIS"));
        ASSERT_EQ(longa.t.Itens.Count(), 1) << tamanho;
        EXPECT_EQ(longa.Descricao(0), "DEPOIS");
        ASSERT_EQ(longa.erros.size(), 1);
        EXPECT_EQ(longa.erros[0], U("Linha 2: Registro inválido, linha com mais de 65536 caracteres!"));
        // The handler gets only the start of an overlong line, so a line of 3 MiB does not end up
        // in the error list.
        EXPECT_LE(longa.linhas[0].size(), 200);
        EXPECT_TRUE(longa.linhas[0].startsWith("01012100;;0;xxx"));
    }
    // an endless last line, with no break at all
    Lidos semFim(cab + QByteArray(300 * 1024, 'y'));
    EXPECT_EQ(semFim.t.Itens.Count(), 0);
    EXPECT_EQ(semFim.erros.size(), 1);
}

TEST(IBPTLeitor, DownloadPeloEnderecoConfigurado)
{
    const QByteArray corpo = (QString(kCabecalho) + "\n" + U(kAmostra) + "\n").toUtf8();
    // Answers each request with the same body whatever its path. It captures corpo by reference,
    // which works because corpo is declared first and so outlives the server.
    caravo::test::LoopbackHttpServer s([&](const caravo::test::HttpRequisicao&) {
        return caravo::test::HttpResposta{200, corpo, "text/csv"};
    });
    s.Iniciar();
    TCrvIBPTax t;
    // No address has been set yet, so the download has to fail with the reader's exception.
    EXPECT_THROW(t.DownloadTabela(), ECrvIBPTax);
    t.URLDownload = s.Url() + "/tabela.csv";
    // An empty path makes AbrirTabela fetch the table from URLDownload instead of opening a file.
    EXPECT_TRUE(t.AbrirTabela(QString()));
    EXPECT_EQ(t.Itens.Count(), 1);
}

TEST(IBPTLeitor, DownloadDeUmEstadoInteiroComLimite)
{
    // a state's table is a few megabytes: more than a look-up answer may be
    QByteArray corpo = (QString(kCabecalho) + "\n").toUtf8();
    const QByteArray linha = (U(kAmostra) + "\n").toUtf8();
    // Adds whole lines until 3 MiB are reached, so the body never ends in half a line and the item
    // count can be worked out from its size.
    while (corpo.size() < 3 * 1024 * 1024)
        corpo += linha;
    caravo::test::LoopbackHttpServer s([&](const caravo::test::HttpRequisicao&) {
        return caravo::test::HttpResposta{200, corpo, "text/csv"};
    });
    s.Iniciar();
    TCrvIBPTax t;
    t.URLDownload = s.Url() + "/tabela.csv";
    ASSERT_TRUE(t.DownloadTabela());
    // The expected count is the body less the header and its line feed, divided by the bytes of
    // one line. Sizes are taken from the UTF-8 bytes, since the "ç" counts twice there.
    EXPECT_EQ(t.Itens.Count(), (corpo.size() - QByteArray(kCabecalho).size() - 1) / linha.size());

    // over the limit the transfer stops and the destination is left as it was
    const QString destino = caravo::test::NovaPastaTemporaria("ibptlimite") + "/t.csv";
    // The body has at least 3 MiB against a limit of 1 MiB. The refusal is reported as a failed
    // transfer, with the limit named in Erro.
    const TRespostaWeb r = BaixarArquivoWeb(t.URLDownload, 10000, destino, 1024 * 1024);
    EXPECT_FALSE(r.Conectou);
    EXPECT_EQ(r.Erro, QStringLiteral("arquivo maior que o limite de 1 MB"));
    EXPECT_FALSE(QFile::exists(destino));
}

// Builds table files for the import window on top of the register fixture, which supplies the
// database and the helpers for forms and keys.
class IBPTImportacao : public caravo::test::TesteCadastro
{
protected:
    static QString Arquivo(const QStringList& linhas)
    {
        static int n = 0;
        // The counter gives each call its own file name, so one test can import several files in
        // turn.
        const QString caminho = caravo::test::NovaPastaTemporaria("ibpt") + QString("/tabela%1.csv").arg(++n);
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Written as Windows-1252 with a line end after the last line as well; that end is not
        // taken for a blank line. The data is flushed when f goes out of scope on return, before
        // the caller uses the path.
        f.write(ParaWin1252(linhas.join("\r\n") + "\r\n"));
        return caminho;
    }
    static QString Linha(const QString& codigo, const QString& ex, int tipo, const QString& descricao)
    {
        // The later arg calls search the text already filled in, so codigo and ex must not hold a
        // place marker such as "%1". A ';' in descricao would add a column, as nothing is quoted
        // here.
        return QString("%1;%2;%3;%4;4,20;13,45;18,00;0,00;01/01/2025;31/03/2025;CHAVE1;25.1.A;IBPT").arg(codigo, ex).arg(tipo).arg(descricao);
    }
};

TEST_F(IBPTImportacao, SubstituiATabelaComDiversosEOPrimeiroDeCadaCodigo)
{
    QStringList linhas{kCabecalho};
    for (int i = 0; i < 10000; ++i)
        linhas << Linha(QString("%1").arg(10000000 + i), "", 0, QString("NCM %1").arg(i));
    // Index 2 is right after the header and the first code's own row. The row with the empty EX
    // therefore comes first and is the one that stays.
    linhas.insert(2, Linha("10000000", "01", 0, "SEGUNDO EX")); // a second EX of the first code
    for (int i = 0; i < 500; ++i)
        linhas << Linha(QString("1.%1").arg(1000 + i), "", 1, "NBS");
    DialogAnswerer r;
    auto f = std::make_unique<TFrmAtualizarIBPT>();
    MostrarAtiva(f.get());
    f->edtArquivo->setText(Arquivo(linhas));
    f->btnAtualizar->click();
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    // 10000 codes plus the DIVERSOS row that the import adds itself.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_IBPT"), 10001);
    EXPECT_EQ(f->lblQuantidade->text(), "Quantidade de itens: 10001"); // DIVERSOS included
    // the NBS rows and the second EX are skipped on purpose, not errors
    EXPECT_EQ(f->memErros->toPlainText().trimmed(), QString());
    EXPECT_EQ(f->lblVersao->text(), U("Versão: 25.1.A"));
    EXPECT_EQ(f->lblVigencia->text(), U("Vigência: 01/01/2025 a 31/03/2025"));
    // In SQL a NULL makes the whole concatenation NULL, so this also shows that the empty EX is
    // stored as an empty text and not as NULL.
    EXPECT_EQ(Valor("SELECT DESCRICAO || '|' || EXTIPI || '|' || ALIQ_NACIONAL || '|' || ALIQ_ESTADUAL FROM CAD_IBPT WHERE ID = '10000000'")
                  .toString(),
              "NCM 0||4.20|18.00");
    EXPECT_EQ(Valor("SELECT DESCRICAO FROM CAD_IBPT WHERE ID = '00000000'").toString(), "DIVERSOS");
    // the grid reads its rows in pages, not the whole table
    EXPECT_LE(f->QryIBPT->rowCount(), 200);

    Digitar(f->edtPesquisa, "10008471");
    EXPECT_EQ(f->QryIBPT->RecordCount(), 1);
    Digitar(f->edtPesquisa, "1000847");
    EXPECT_EQ(f->QryIBPT->RecordCount(), 10); // 10008470 to 10008479

    // A file with no item, and a failure half-way, leave the table as it was.
    f->edtArquivo->setText(Arquivo({kCabecalho, ""}));
    f->btnAtualizar->click();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_IBPT"), 10001);
    Exec("CREATE EXCEPTION E_IBPT_TESTE 'codigo recusado'");
    // Refuses the sixth of the ten new rows, so the import breaks after it has already inserted
    // 20000000 to 20000004.
    Exec("CREATE TRIGGER T_IBPT_TESTE FOR CAD_IBPT BEFORE INSERT AS BEGIN IF (NEW.ID = '20000005') THEN EXCEPTION E_IBPT_TESTE; END");
    QStringList nova{kCabecalho};
    for (int i = 0; i < 10; ++i)
        nova << Linha(QString("%1").arg(20000000 + i), "", 0, "NOVO");
    f->edtArquivo->setText(Arquivo(nova));
    f->btnAtualizar->click();
    EXPECT_TRUE(r.Ultimo().Texto.contains("codigo recusado")) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_IBPT"), 10001);
    // The five rows inserted before the failure have to be gone too: the old table is replaced in
    // full or not at all.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_IBPT WHERE ID STARTING WITH '2'"), 0);
    EXPECT_TRUE(f->btnAtualizar->isEnabled());
    // The trigger goes first, because Firebird does not drop an exception that a trigger still
    // uses.
    Exec("DROP TRIGGER T_IBPT_TESTE");
    Exec("DROP EXCEPTION E_IBPT_TESTE");
}

// A line with a field longer than its column (an EX of 40 characters) is reported by its number;
// the lines around it are stored.
TEST_F(IBPTImportacao, CampoMaiorQueAColunaRecusaSoALinha)
{
    DialogAnswerer r;
    auto f = std::make_unique<TFrmAtualizarIBPT>();
    MostrarAtiva(f.get());
    f->edtArquivo->setText(Arquivo({kCabecalho, Linha("40000001", "", 0, "ANTES"), Linha("40000002", QString(40, u'9'), 0, "LONGO"),
                                    Linha("40000003", "01", 0, "DEPOIS")}));
    f->btnAtualizar->click();
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_IBPT WHERE ID IN ('40000001', '40000003')"), 2);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_IBPT WHERE ID = '40000002'"), 0);
    EXPECT_EQ(f->lblQuantidade->text(), "Quantidade de itens: 3");
    const QString erros = f->memErros->toPlainText();
    EXPECT_TRUE(erros.contains(U("Linha 3: Registro inválido, EX com 40 caracteres, mais que os 30 aceitos"))) << erros.toStdString();
    EXPECT_TRUE(erros.contains("40000002;" + QString(40, u'9'))) << erros.toStdString();
}

// Every line of the file is stored, skipped as the import means to (service rows, a code's other
// EX rows) or listed under "Erros" with its own number (the header is line 1) and the reason; the
// count is of the rows stored, "DIVERSOS" included.
TEST_F(IBPTImportacao, TodaLinhaGravadaPuladaOuListadaComSeuNumero)
{
    DialogAnswerer r;
    auto f = std::make_unique<TFrmAtualizarIBPT>();
    MostrarAtiva(f.get());
    f->edtArquivo->setText(Arquivo({kCabecalho, Linha("50000001", "", 0, "PRIMEIRO"), Linha("1.0101", "", 1, "NBS"),
                                    Linha("50000001", "01", 0, "SEGUNDO EX"), Linha("5000000", "", 0, "SETE"),
                                    "50000009;;0;Doze;1;2;3;4;01/01/2025;31/03/2025;;25.1.A", Linha("0107", "", 2, "LISTA"),
                                    Linha("50000002", "", 0, "SEGUNDO"), "", Linha("50000003", "", 0, "DEPOIS DO FIM")}));
    f->btnAtualizar->click();
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_IBPT WHERE ID IN ('50000001', '50000002')"), 2);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_IBPT"), 3); // with DIVERSOS
    EXPECT_EQ(Valor("SELECT DESCRICAO FROM CAD_IBPT WHERE ID = '50000001'").toString(), "PRIMEIRO");
    EXPECT_EQ(f->lblQuantidade->text(), "Quantidade de itens: 3");
    const QString erros = f->memErros->toPlainText();
    for (const char* esperado : {"Linha 5: Registro não gravado, código \"5000000\" com 7 caracteres",
                                 "Linha 6: Registro inválido, quantidade de colunas \"12\" diferente do esperado \"13\"!",
                                 "Linha 9: Registro em branco, fim da tabela; linhas seguintes não lidas: 1!"})
        EXPECT_TRUE(erros.contains(U(esperado))) << esperado << "\n" << erros.toStdString();
    EXPECT_EQ(erros.count(QRegularExpression(QStringLiteral("^Linha \\d+: "), QRegularExpression::MultilineOption)), 3)
        << erros.toStdString();
}

// A file of bad lines: the first ones are listed with their start only, the rest counted.
TEST_F(IBPTImportacao, ErrosListadosComLimite)
{
    QStringList linhas{kCabecalho};
    // Tied to the constant, so 500 errors stay over for the closing count even if the limit
    // changes.
    const int ruins = TFrmAtualizarIBPT::kErrosListados + 500;
    for (int i = 0; i < ruins; ++i)
        linhas << QString("%1;%2").arg(i).arg(QString(1000, u'z'));
    // Comes after all the bad lines: reaching the list's limit must stop the listing but not the
    // import.
    linhas << Linha("30000000", "", 0, "BOA");
    DialogAnswerer r;
    auto f = std::make_unique<TFrmAtualizarIBPT>();
    MostrarAtiva(f.get());
    f->edtArquivo->setText(Arquivo(linhas));
    f->btnAtualizar->click();
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_IBPT WHERE ID = '30000000'"), 1);
    const QString erros = f->memErros->toPlainText();
    EXPECT_EQ(erros.count(U("Registro inválido")), TFrmAtualizarIBPT::kErrosListados);
    EXPECT_TRUE(erros.endsWith("... e mais 500 linhas com erro.")) << erros.right(100).toStdString();
    // Each bad line has over 1000 characters, so an average below 400 per entry is possible only
    // when the lines are cut.
    EXPECT_LT(erros.size(), TFrmAtualizarIBPT::kErrosListados * 400);
}

// A new shop's road to an item's tax estimate: the published table (EX empty) imported through
// its window, the NCM register filled from it (F7 there), and a product saved without EX (NULL)
// is accepted and finds its rates.
TEST_F(IBPTImportacao, ProdutoSemEXAchaAsAliquotasDaTabelaImportada)
{
    DialogAnswerer r;
    auto f = std::make_unique<TFrmAtualizarIBPT>();
    MostrarAtiva(f.get());
    f->edtArquivo->setText(Arquivo({kCabecalho, Linha("22021000", "", 0, "AGUAS MINERAIS")}));
    f->btnAtualizar->click();
    auto ncm = Abrir<TFrmTabelaNCM>();
    Tecla(ncm.get(), Qt::Key_F7);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_NCM WHERE CODIGO = '22021000'"), 1);
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();

    Exec("DELETE FROM CAD_PRODUTOS WHERE REFERENCIA = 'AGUA-IBPT'");
    // EXTIPI is not named in the insert and so stays NULL, which the ASSERT below confirms before
    // the look-up relies on it.
    Exec("INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, ID_NCM, ATIVO) VALUES (1, 'AGUA-IBPT', 'AGUA', '22021000', 'SIM')");
    EXPECT_FALSE(ProdutoSemNCM("AGUA-IBPT"));
    TCrvQuery produto(&Con());
    produto.SetSQL("SELECT ID_NCM, EXTIPI FROM CAD_PRODUTOS WHERE REFERENCIA = 'AGUA-IBPT'");
    produto.Open();
    ASSERT_TRUE(produto.FieldByName("EXTIPI").IsNull());
    TIBPTRecord ibpt;
    // The table row holds an empty EX while the product holds NULL; read through AsString, the
    // product's value has to match that row.
    ibpt.GetIBPT(produto.FieldByName("ID_NCM").AsString(), produto.FieldByName("EXTIPI").AsString(), 0);
    EXPECT_EQ(ibpt.ALiquotaFederal, Currency::ParseXml(u"4.20"));
    EXPECT_EQ(ibpt.AliquotaEstadual, Currency::ParseXml(u"18.00"));
}

} // namespace

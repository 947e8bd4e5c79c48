#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "CaixaPDV.h"
#include "CaravoRoot.h"
#include "CatalogoAtos.h"
#include "Classe.LogError.h"
#include "CrvDFeUtil.h"
#include "Classe.Criptografia.h"
#include "PDVFixture.h"
#include "RegistroClasses.h"
#include "support/EnquantoPergunta.h"
#include "support/CalculadoraFiscal.h"
#include "support/EscPosDecoder.h"
#include "support/FakeBalanca.h"
#include "support/GTestQt.h"
#include "support/TcpRelay.h"
#include "support/TestEnv.h"
#include "uCaixa.h"
#include "uConfigEmpresa.h"
#include "IDBEdit.h"
#include "uOperacaoCaixa.h"
#include "uPDVPrint.h"
#include "uPgtoPDV.h"
#include "uGeraCartaoCredito.h"
#include "uPDVDialogos.h"
#include "IniFile.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/EsquemaNFe.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSmtp.h"
#include "support/PdfCheck.h"
#include "RLPDFFilter.h"
#include "uFrameBarraTop.h"
#include "uStatus.h"
#include "uLogin.h"
#include "uModuloNFe.h"
#include "NFCeAcoes.h"
#include "uManutencaoNFCePDV.h"
#include "uNFCe.h"
#include "uNFCeDialogos.h"
#include "DestinoDocumento.h"
#include "EnviarXMLEmail.h"
#include "ChavesPendentes.h"
#include "NFCeManutencao.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include <QBuffer>
#include <QProcess>
#include <QDirIterator>
#include <cstdlib>
#include <QElapsedTimer>
#include <QTcpServer>
#include <set>
#include <QSet>

namespace caravo::test {
namespace {

// Printed slips compare as one text, so a failure shows the lines.
std::string Texto(const QStringList& l) { return l.join(u'\n').toStdString(); }

// The receipt printer's code page 850, upper half.
QString De850(const QByteArray& b)
{
    static const QString alto = QStringLiteral(
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"
        "ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0");
    QString t;
    for (char c : b) {
        const auto u = static_cast<unsigned char>(c);
        t += u < 0x80 ? QChar(u) : alto.at(u - 0x80);
    }
    return t;
}

// Summary lines: label in 51 + amount in 10; register label in 25 + count in 11 + 15 blanks + amount in 10.
QString Linha51(const char* r, const char* x) { return QString::fromUtf8(r).leftJustified(51) + QString::fromUtf8(x).rightJustified(10); }
QString Registrador(const char* r, const char* n, const char* x)
{
    return QString::fromUtf8(r).leftJustified(25) + QString::fromLatin1(n).rightJustified(11) + QString(15, u' ') +
           QString::fromLatin1(x).rightJustified(10);
}

const QString kRegua40(40, u'_'), kRegua64(64, u'_'), kTraco(64, u'-');

// The register screens' shop: users 1 (password "abc1") and 2, one bank account, one open safe;
// the terminal prints its vouchers on a file port through the slip window, which is answered
// with Ctrl+P and Esc whenever it opens.
class CaixaTest : public PDVTest
{
protected:
    // F5 on the sale screen: true when it opened the payment screen (which is closed at once).
    static bool F5AbrePagamento(TFrmPDV& t)
    {
        VigiaModal vigia;
        bool pagamento = false;
        vigia.QuandoAbrir<TFrmPgtoPDV>([&](TFrmPgtoPDV* p) {
            pagamento = true;
            p->reject();
        });
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
        return pagamento;
    }
    void SetUp() override
    {
        PDVTest::SetUp();
        for (const char* t : {"CAIXA_MOVIMENTO", "CAIXA", "COFRE_MOVIMENTO", "COFRE", "CONTA_CORRENTE_MOVIMENTO",
                              "CONTA_CORRENTE", "CAD_USUARIO"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        Exec("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO) VALUES (1, 'CAIXA UM', 'CAIXA1', :S, 'SIM')",
             {{"S", TCriptografia::HashSenha(QStringLiteral("ABC1"))}});
        Exec("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO) VALUES (2, 'CAIXA DOIS', 'CAIXA2', :S, 'SIM')",
             {{"S", TCriptografia::HashSenha(QStringLiteral("XYZ"))}});
        Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, AGENCIA, CTA_CORRENTE, CTA_CORRENTE_DIG, NOME_CORRENTISTA) "
             "VALUES (7, 1, '001', '1234', '5678', '9', 'LOJA')");
        Exec("INSERT INTO COFRE (CODIGO, ID_EMPRESA, DATA_ABRE, STATUS) VALUES (3, 1, CURRENT_DATE, 'ABERTO')");
        // also undoes what PrepararNFCe sets, so the heading of a voucher is the same in any order
        Exec("UPDATE CONFIG_EMPRESAS SET CNPJ='12345678000190', INSC_ESTADUAL='9012', END_ENDERECO='RUA A', "
             "EMD_BAIRRO='CENTRO', END_UF='PR', SATNFCE='NFCE', END_NUMERO=NULL, END_IDCIDADE=NULL, END_CIDADE=NULL, "
             "END_CEP=NULL, TELEFONE=NULL, REGIME_TRIB=NULL, NFE_AMBIENTE=NULL, NFCE_IDCSC=NULL, NFCE_CSC=NULL, "
             "NFE_SSL_TIPO=NULL");
        Exec("UPDATE CONFIG_TERMINAIS SET ABRIRGAVETA='NAO'");
        porta = NovaPastaTemporaria() + QStringLiteral("/pdv.prn");
        DefinirDanfe(QStringLiteral("PDV"));
        CarregarParametros();
        CertificadoEmArquivo();
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("CAIXA UM"));
        DefinirImpressoraComprovante([](const QStringList& l) { ImprimirRelatorioPDV(l); });
        // a terminal without a receipt printer offers the system's printers: the person cancels
        GanchosPDVPrint().EscolherImpressora = [](QPrinter&, QWidget*) { return false; };
        impressora.setInterval(5);
        QObject::connect(&impressora, &QTimer::timeout, [] {
            if (auto* f = qobject_cast<TFrmPDVPrint*>(QApplication::activeModalWidget())) {
                if (f->property("impresso").toBool())
                    return;
                f->setProperty("impresso", true);
                QTest::keyClick(f->RichEditPreview, Qt::Key_P, Qt::ControlModifier);
                QTest::keyClick(f->RichEditPreview, Qt::Key_Escape);
            }
        });
        impressora.start();
    }
    void TearDown() override
    {
        // also when an assertion ended the test early
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
        TFrmPDV::AoConfigurarNFCe = nullptr;
        TFrmPDV::AoEmitirNFCe = nullptr;
        impressora.stop();
        DefinirImpressoraComprovante(nullptr);
        PDVTest::TearDown();
    }

    void DefinirDanfe(const QString& danfe)
    {
        Exec("UPDATE CONFIG_TERMINAIS SET NFCE_DANFE=:D, MODELOESCPOS='ppEscPosEpson', PORTAESCPOS=:P",
             {{"D", danfe}, {"P", porta}});
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
    }

    // What reached the printer since the last call, as text lines.
    QStringList Impresso()
    {
        QFile f(porta);
        QByteArray bytes;
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        f.close();
        QFile::remove(porta);
        // read as the printer reads it: in the table selected after its last reset
        QString t = EscPosDecoder::TextoImpresso(bytes);
        if (t.endsWith(u'\n'))
            t.chop(1);
        return t.isEmpty() ? QStringList() : t.split(u'\n');
    }

    // The company heading ImprimirComprovante puts above a voucher's text.
    static QStringList Cabecalho(const QString& titulo)
    {
        return {QString(), QStringLiteral("Loja 1"), QStringLiteral("CNPJ: 12345678000190 - IE: 9012"),
                QStringLiteral("RUA A - CENTRO -  - PR"), QString(), titulo, QString(), QString()};
    }

    // A voucher as printed: heading, the text's lines, two blank lines.
    static QStringList Slip(const QString& titulo, const QStringList& texto)
    {
        return Cabecalho(titulo) + texto + QStringList{QStringLiteral(" "), QStringLiteral(" ")};
    }

    static int Contar(const char* tabela)
    {
        return Abrir(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(tabela)))->Fields(0).AsInteger();
    }
    static int Registros() { return Contar("CAIXA") + Contar("CAIXA_MOVIMENTO") + Contar("COFRE_MOVIMENTO") + Contar("CONTA_CORRENTE_MOVIMENTO"); }

    static int AbrirCaixa(int usuario, const char* valor = "0", const QString& terminal = QStringLiteral("PDV01"))
    {
        TMovimentoCaixaPDV m;
        m.Operador = usuario;
        m.Valor = M(valor);
        m.Terminal = terminal;
        m.Origem = TOrigemCaixa::Cofre;
        m.IdOrigem = 3;
        const TAtoEmCurso ato = IniciarAto(TAto::AberturaCaixa, 1); // as the opening dialog's act
        return AbrirCaixaPDV(m);
    }
    // A reinforcement and a withdrawal of the safe's cash on the register.
    static void ReforcoESangria(int caixa, const char* reforco, const char* sangria)
    {
        TMovimentoCaixaPDV m;
        m.Operador = 1;
        m.NomeOperador = QStringLiteral("CAIXA UM");
        m.Terminal = QStringLiteral("PDV01");
        m.Origem = TOrigemCaixa::Cofre;
        m.IdOrigem = 3;
        m.Operacao = TOperacaoCaixa::Reforco;
        m.Valor = M(reforco);
        {
            const TAtoEmCurso ato = IniciarAto(TAto::ReforcoCaixa, 1);
            MovimentarCaixaPDV(caixa, m);
        }
        m.Operacao = TOperacaoCaixa::Sangria;
        m.Valor = M(sangria);
        const TAtoEmCurso ato = IniciarAto(TAto::RetiradaCaixa, 1);
        MovimentarCaixaPDV(caixa, m);
    }
    static QString DataAbertura(int caixa)
    {
        const QDateTime d = Abrir("SELECT DATA_ABRE_CAIXA FROM CAIXA WHERE ID=:I", {{"I", caixa}})->Fields(0).AsDateTime();
        return d.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }

    // Fills a dialog and presses F2 (one step per entry: password, amount, source).
    static void Preencher(TFrmOperacaoCaixa* d, const QString& senha, const QString& valor, const QString& origem)
    {
        d->EditSenha->setText(senha);
        d->EditValor->setText(valor);
        if (origem == u"Cofre")
            d->rbCofre->setChecked(true);
        else
            d->rbBanco->setChecked(true);
        if (!origem.isEmpty())
            d->LbBancoCofre->setCurrentIndex(0);
        QTest::keyClick(d, Qt::Key_F2);
    }

    // A company that issues NFC-e through the screen's component aimed at `sefaz`.
    static void PrepararNFCe(caravo::test::FakeSefaz& sefaz)
    {
        TFrmPDV::AoConfigurarNFCe = [&sefaz](TCrvNFe& c) {
            PrepararComponenteNaSefaz(c, sefaz);
            PrepararPastasDeArquivos(c);
        };
        Exec("UPDATE CONFIG_EMPRESAS SET CNPJ=:C, INSC_ESTADUAL='9012345678', END_NUMERO='10', END_IDCIDADE=4106902, "
             "END_CIDADE='CURITIBA', END_CEP='80000-000', TELEFONE='4133334444', REGIME_TRIB=1, NFE_AMBIENTE='1', "
             "NFCE_IDCSC='000001', NFCE_CSC='CSCTESTE0123456789', NFE_SSL_TIPO='OPENSSL'",
             {{"C", caravo::test::CNPJ_TESTE}});
        Exec("UPDATE CAD_PRODUTOS SET ID_CSOSN_ICMS=102, ID_CST_PIS=49, ID_CST_COFINS=49, CODIGO_BARRA=''");
        Exec("UPDATE CONFIG_TERMINAIS SET ABRIRGAVETA='SIM'");
        CarregarParametros();
        CertificadoEmArquivo();
    }

    // F3 and one item of 12,90 on the screen; the open sale's code.
    int VendaDeUmItem(TFrmPDV& t)
    {
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("7891000100103");
        return VendaAberta();
    }

    // "/" on the current line with no scale: the weight typed in its dialog, should it open.
    void PesarManual(const char* peso)
    {
        TIniFile(CaminhoArquivoINI()).WriteString(QStringLiteral("BALANCA"), QStringLiteral("Modelo"), QStringLiteral("balNenhum"));
        VigiaModal m;
        m.QuandoAbrir<TFrmInformarPesoManual>([peso](TFrmInformarPesoManual* d) {
            d->EditPeso->setFocus();
            QTest::keyClicks(d->EditPeso, QString::fromLatin1(peso));
            QTest::keyClick(d->EditPeso, Qt::Key_Return);
        });
        Digitar("/");
    }

    // F5 on the sale screen, then F1 with `valor` in cash and F5 on the payment screen.
    static void PagarEmDinheiro(TFrmPDV& t, const QString& valor)
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmPgtoPDV>([valor](TFrmPgtoPDV* p) {
            VigiaModal* dentro = new VigiaModal();
            dentro->QuandoAbrir<TFrmRecebimento>([valor](TFrmRecebimento* d) {
                d->EditValor->setFocus();
                d->EditValor->selectAll();
                QTest::keyClicks(d->EditValor, valor);
                QTest::keyClick(d->EditValor, Qt::Key_Return);
            });
            QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F1);
            delete dentro;
            QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F5);
        });
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
    }

    // F5 on the sale screen with its payments recorded: the payment screen only concludes.
    static void ConcluirComPagamentoGravado(TFrmPDV& t)
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmPgtoPDV>([](TFrmPgtoPDV* p) { QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F5); });
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
    }
    // A fresh company numbering from 41 (no sale holds a number), an open register and the probe
    // up; the screen anew.
    void PrepararVendaNFCe(caravo::test::FakeSefaz& sefaz)
    {
        PrepararNFCe(sefaz);
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        Exec("DELETE FROM NFE_INUTILIZACOES");
        Exec("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 40");
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM CAIXA");
        AbrirCaixa(1);
        if (!internet.isListening())
            LigarInternet();
        if (tela) {
            tela->hide();
            tela.reset();
        }
    }
    // A sale paid in cash whose NFC-e was signed (offline by the emission itself, or online and never
    // sent) and the terminal gone before the sale was concluded: its key; the sale stays open and
    // the screen is closed.
    QString VendaAssinadaSemConclusao(bool offline)
    {
        QString chave;
        TFrmPDV::AoEmitirNFCe = [&](TFrmPDV& t, TRetornoNFCe& r) {
            if (offline) {
                t.EmitirNFCe(r);
            } else {
                t.SetCertificado();
                t.GerarNFCe(t.QryVenda->FieldByName("NUMERO_NOTAFISCAL").AsInteger());
                t.ComponenteNFCe().NotasFiscais().Assinar();
                t.ComponenteNFCe().NotasFiscais().GravarXML();
                NotaFiscal& n = t.ComponenteNFCe().NotasFiscais().Items(0);
                t.MarcarNFCeAssinada(n.CalcularNomeArquivoCompleto(), n.NumID());
            }
            chave = t.ComponenteNFCe().NotasFiscais().Items(0).NumID();
            return false;
        };
        TFrmPDV& t = Tela();
        VendaDeUmItem(t);
        PagarEmDinheiro(t, QStringLiteral("20"));
        TFrmPDV::AoEmitirNFCe = nullptr;
        tela->hide();
        tela.reset();
        return chave;
    }
    // SEFAZ answers every send with `cStat` in the document's protocol.
    static void ResponderEnviosCom(caravo::test::FakeSefaz& sefaz, int cStat)
    {
        sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [cStat](const caravo::test::RequisicaoSefaz& r) {
            const auto nfes = caravo::test::FakeSefaz::NFesDoLote(r.mensagem);
            return Ok(caravo::test::FakeSefaz::RetEnviNFeSincrono(
                caravo::test::FakeSefaz::ProtNFe(nfes.value(0).chave, cStat, nfes.value(0).digest)));
        });
    }
    static TQueryPtr LinhaVenda(int v)
    {
        return Abrir("SELECT STATUS, NFE_TRANSMITIDO, NUMERO_NOTAFISCAL, NFE_CHAVEACESSO, NFE_ASSINADO, NFE_SITUACAOCODIGO, "
                     "NFCE_CHAVE_PENDENTE, NFE_PROTOCOLOUSO FROM VENDAS WHERE CODIGO=:V",
                     {{"V", v}});
    }

    // What a child terminal (ChildTerminal) needs: this database, the address table of `sefaz`, the
    // company's certificate and the CA; its folders (left behind when it is killed) go under ours.
    QProcessEnvironment AmbienteDoTerminal(const caravo::test::FakeSefaz& sefaz)
    {
        const QString pasta = NovaPastaTemporaria(QStringLiteral("terminal"));
        sefaz.GravarTabelaServicos(pasta + QStringLiteral("/CrvNFeServicos.ini"));
        QFile pfx(pasta + QStringLiteral("/empresa.pfx"));
        pfx.open(QIODevice::WriteOnly);
        pfx.write(CertificadoEmpresaTeste().pfx);
        pfx.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CARAVO_PDV_BANCO"), Banco().Arquivo());
        env.insert(QStringLiteral("CARAVO_PDV_SERVICOS"), pasta + QStringLiteral("/CrvNFeServicos.ini"));
        env.insert(QStringLiteral("CARAVO_PDV_PFX"), pasta + QStringLiteral("/empresa.pfx"));
        env.insert(QStringLiteral("CARAVO_PDV_CA"), ArquivoCATeste());
        env.insert(QStringLiteral("CARAVO_NFE_TIMEOUT_MS"), QStringLiteral("120000"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), pasta);
        return env;
    }
    // The probe of the connection finds something listening (until the end of the test).
    void LigarInternet()
    {
        internet.listen(QHostAddress::LocalHost);
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    }
    // The program's connection and the suite's own let go of the file, and take it back.
    static void FecharBanco()
    {
        BaseDados->DBConexao.Close();
        Banco().Fechar();
    }
    static void ReabrirBanco()
    {
        Banco().Conexao().Open();
        BaseDados->DBConexao.Open();
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
        CarregarParametros();
        CertificadoEmArquivo();
    }

    QString porta;
    QTimer impressora;
    QTcpServer internet;
};

// Opening, withdrawal and reinforcement from the dialogs: rows, mirrors and slips; refusals
// write nothing.
TEST_F(CaixaTest, DialogsBookTheRegisterAndItsSource)
{
    struct Caso
    {
        const char* nome;
        TOperacaoCaixa operacao;
        const char* senha;
        const char* valor;
        const char* origem;
        const char* mensagem; // empty: accepted
    };
    const Caso casos[] = {
        {"opening without password", TOperacaoCaixa::Abertura, " ", "10", "Cofre", "Informe o campo Senha"},
        {"opening wrong password", TOperacaoCaixa::Abertura, "abc2", "10", "Cofre", "Senha INCORRETA."},
        {"opening without source", TOperacaoCaixa::Abertura, "abc1", "10", "", "selecione o BANCO ou COFRE."},
        {"opening 150,00 from the safe, lower case", TOperacaoCaixa::Abertura, " abc1 ", "150,00", "Cofre", ""},
        {"withdrawal without amount", TOperacaoCaixa::Sangria, "abc1", "", "Banco", "Informe o campo Valor"},
        {"withdrawal wrong password", TOperacaoCaixa::Sangria, "ABC", "80", "Banco", "Senha incorreta."},
        {"withdrawal 80,00 to the bank", TOperacaoCaixa::Sangria, "ABC1", "80,00", "Banco", ""},
        {"reinforcement without source", TOperacaoCaixa::Reforco, "ABC1", "100", "", "selecione o BANCO ou COFRE."},
        {"reinforcement 100,00 from the safe", TOperacaoCaixa::Reforco, "ABC1", "100", "Cofre", ""},
    };
    int caixa = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::unique_ptr<TFrmOperacaoCaixa> d;
        if (c.operacao == TOperacaoCaixa::Abertura)
            d = std::make_unique<TFrmAbreCaixa>();
        else if (c.operacao == TOperacaoCaixa::Sangria)
            d = std::make_unique<TFrmRetiradaPDV>();
        else
            d = std::make_unique<TFrmReforcoCaixaPDV>();
        d->setProperty("IdUsuario", 1);
        d->setProperty("NomeUsuario", QStringLiteral("CAIXA UM"));
        d->show();
        respostas->Limpar();
        const int antes = Registros();
        const QDateTime inicio = QDateTime::currentDateTime();
        Preencher(d.get(), QString::fromLatin1(c.senha), QString::fromLatin1(c.valor), QString::fromLatin1(c.origem));
        const QDateTime fim = QDateTime::currentDateTime();
        // a withdrawal or reinforcement is dated when it was made: some second of the dialog's F2
        auto momento = [&inicio, &fim](const std::string& impresso) {
            for (QDateTime t = inicio; t <= fim.addSecs(1); t = t.addSecs(1))
                if (QString::fromStdString(impresso).contains(QStringLiteral("Movimento do dia: ") + t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))))
                    return t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
            return QStringLiteral("(outra data)");
        };
        if (*c.mensagem) {
            EXPECT_EQ(respostas->Ultimo().Texto, QString::fromUtf8(c.mensagem));
            EXPECT_EQ(Registros(), antes);
            EXPECT_NE(d->result(), QDialog::Accepted);
            EXPECT_TRUE(Impresso().isEmpty());
            continue;
        }
        EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(d->result(), QDialog::Accepted);
        if (c.operacao == TOperacaoCaixa::Abertura)
            caixa = static_cast<TFrmAbreCaixa*>(d.get())->CaixaAberto;
        ASSERT_GT(caixa, 0);
        const QString data = DataAbertura(caixa);
        const QString dia = data.left(10);
        TQueryPtr m = Abrir("SELECT DC, VLR_CREDITO, VLR_DEBITO, TIPO_MOVIMENTO, HISTORICO, ESPECIE, ID_USUARIO, DOCUMENTO, "
                            "NOME_TERMINAL FROM CAIXA_MOVIMENTO WHERE ID_CAIXA=:C ORDER BY CODIGO DESC",
                            {{"C", caixa}});
        if (c.operacao == TOperacaoCaixa::Abertura) {
            EXPECT_EQ(Abrir("SELECT VLR_ABRE_CAIXA FROM CAIXA WHERE ID=:C", {{"C", caixa}})->Fields(0).AsCurrency(), M("150"));
            EXPECT_EQ(m->Fields(0).AsString(), "CREDITO");
            EXPECT_EQ(m->Fields(1).AsCurrency(), M("150"));
            EXPECT_EQ(m->Fields(3).AsString(), "SALDO INICIAL");
            EXPECT_EQ(m->Fields(4).AsString(), "SALDO INICIAL - CAIXA UM");
            TQueryPtr s = Abrir("SELECT DC, VL_DEBITO, VL_CREDITO, HISTORICO, ID_COFRE, CONFERIDO FROM COFRE_MOVIMENTO");
            EXPECT_EQ(s->Fields(0).AsString(), "DEBITO");
            EXPECT_EQ(s->Fields(1).AsCurrency(), M("150"));
            EXPECT_EQ(s->Fields(3).AsString(), QStringLiteral("REFORÇO DE CAIXA Nº: %1 | %2 | CAIXA UM").arg(caixa).arg(dia));
            EXPECT_EQ(s->Fields(4).AsInteger(), 3);
            EXPECT_EQ(Texto(Impresso()), Texto(Slip(QStringLiteral("ABERTURA DE CAIXA"), {QStringLiteral("Movimento do dia: ") + data, " ", "Operador(a): 1 - CAIXA UM",
                                                  "Valor da Abertura de Caixa: R$ 150,00 ", " ", " ", kRegua40,
                                                  "Assinatura", " "})));
            // the register stays open overnight: the later movements are not of its opening's day
            Exec("UPDATE CAIXA SET DATA_ABRE_CAIXA = DATA_ABRE_CAIXA - 1 WHERE ID = :C", {{"C", caixa}});
        } else if (c.operacao == TOperacaoCaixa::Sangria) {
            EXPECT_EQ(m->Fields(0).AsString(), "DEBITO");
            EXPECT_EQ(m->Fields(2).AsCurrency(), M("80"));
            EXPECT_EQ(m->Fields(3).AsString(), "SANGRIA");
            EXPECT_EQ(m->Fields(4).AsString(), "SANGRIA DE CAIXA - CAIXA UM");
            TQueryPtr b = Abrir("SELECT DC, VLR_CREDITO, CTA_CORRENTE, HISTORICO FROM CONTA_CORRENTE_MOVIMENTO");
            EXPECT_EQ(b->Fields(0).AsString(), "CREDITO");
            EXPECT_EQ(b->Fields(1).AsCurrency(), M("80"));
            EXPECT_EQ(b->Fields(2).AsInteger(), 7);
            EXPECT_EQ(b->Fields(3).AsString(), QStringLiteral("SANGRIA DE CAIXA Nº: %1 | %2 | CAIXA UM").arg(caixa).arg(dia));
            const std::string impresso = Texto(Impresso());
            EXPECT_EQ(impresso, Texto(Slip(QStringLiteral("RETIRADA DO CAIXA"), {QStringLiteral("Movimento do dia: ") + momento(impresso), " ", "Operador(a): 1 - CAIXA UM",
                                                  "Valor da Retirada do Caixa: R$ 80,00 ", " ", " ", "  " + kRegua40,
                                                  "Assinatura", " "})));
        } else {
            EXPECT_EQ(m->Fields(0).AsString(), "CREDITO");
            EXPECT_EQ(m->Fields(1).AsCurrency(), M("100"));
            EXPECT_EQ(m->Fields(3).AsString(), "REFOCO");
            // the reinforcement shows the user's login name
            EXPECT_EQ(m->Fields(4).AsString(), QStringLiteral("REFOÇO DE CAIXA - CAIXA1"));
            EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE DC='DEBITO' AND VL_DEBITO=100")->Fields(0).AsInteger(), 1);
            const std::string impresso = Texto(Impresso());
            EXPECT_EQ(impresso, Texto(Slip(QStringLiteral("REFORÇO DE CAIXA"), {QStringLiteral("Movimento do dia: ") + momento(impresso), " ", "Operador(a): 1 - CAIXA1",
                                                  "Valor do Reforco de Caixa: R$ 100,00 ", " ", " ", " " + kRegua40,
                                                  "Assinatura", " "})));
        }
        for (const char* col : {"ESPECIE", "ID_USUARIO", "DOCUMENTO", "NOME_TERMINAL"})
            EXPECT_FALSE(m->FieldByName(QString::fromLatin1(col)).AsString().isEmpty()) << col;
        EXPECT_EQ(m->FieldByName("ESPECIE").AsString(), "DINHEIRO");
    }
}

// An opening of 0 writes no movement and needs no source; a screen-printing terminal rules 64.
TEST_F(CaixaTest, OpeningZeroOnAScreenTerminal)
{
    DefinirDanfe(QStringLiteral("TELA"));
    TFrmAbreCaixa d;
    d.setProperty("IdUsuario", 1);
    d.setProperty("NomeUsuario", QStringLiteral("CAIXA UM"));
    d.show();
    Preencher(&d, QStringLiteral("abc1"), QString(), QString());
    ASSERT_GT(d.CaixaAberto, 0);
    EXPECT_EQ(Contar("CAIXA_MOVIMENTO") + Contar("COFRE_MOVIMENTO") + Contar("CONTA_CORRENTE_MOVIMENTO"), 0);
    TQueryPtr c = Abrir("SELECT STATUS, VLR_ABRE_CAIXA, NOME_TERMINAL, ID_USUARIO, CONFERIDO_COFRE FROM CAIXA");
    EXPECT_EQ(c->Fields(0).AsString(), "ABERTO");
    EXPECT_EQ(c->Fields(1).AsCurrency(), Currency());
    EXPECT_EQ(c->Fields(2).AsString(), "PDV01");
    EXPECT_EQ(CaixaAbertoUsuario(), d.CaixaAberto);
    const QStringList l = Impresso();
    EXPECT_TRUE(l.contains(QStringLiteral("Valor da Abertura de Caixa: R$ 0,00 ")));
    EXPECT_TRUE(l.contains(kRegua64));

    // the box takes digits and the separators only (the keypad's point among them); Backspace empties it
    TFrmAbreCaixa d2;
    d2.show();
    d2.EditValor->setFocus();
    QTest::keyClicks(d2.EditValor, QStringLiteral("1a2.5x0"));
    EXPECT_EQ(d2.EditValor->text(), "12.50");
    QTest::keyClick(d2.EditValor, Qt::Key_Backspace);
    EXPECT_EQ(d2.EditValor->text(), "");
}

// The register opened from the sale screen (Shift+A) shows in its status bar at once.
TEST_F(CaixaTest, StatusBarShowsTheRegisterOpenedFromTheSaleScreen)
{
    TGuardaRegistroClasses registro;
    RegistrarClasse<TFrmAbreCaixa>();
    TFrmPDV& t = Tela();
    EXPECT_EQ(t.lbCaixa->text(), "Caixa: ");
    VigiaModal vigia;
    vigia.QuandoAbrir<TFrmAbreCaixa>(
        [](TFrmAbreCaixa* d) { Preencher(d, QStringLiteral("abc1"), QStringLiteral("10"), QStringLiteral("Cofre")); });
    TeclaAtiva(Qt::Key_A, Qt::ShiftModifier);
    const int caixa = CaixaAbertoUsuario();
    ASSERT_GT(caixa, 0);
    EXPECT_EQ(t.lbCaixa->text(), QStringLiteral("Caixa: CAIXA Nº %1 | Status: ABERTO").arg(caixa));
}

// A register opened from the safe with the keyboard only: the source follows the arrow keys, the
// list holds the open safe and F2 concludes from wherever the focus is.
TEST_F(CaixaTest, OpeningFromTheSafeWithTheKeyboard)
{
    TGuardaRegistroClasses registro;
    RegistrarClasse<TFrmAbreCaixa>();
    Tela();
    // each step as a person's key on whatever has the focus, from the sale screen's Shift+A
    QStringList passos;
    VigiaModal vigia;
    vigia.QuandoAbrir<TFrmAbreCaixa>([&passos](TFrmAbreCaixa* d) {
        auto foco = [d] { return QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(d); };
        auto tecla = [&](int k) {
            QTest::keyClick(foco(), Qt::Key(k));
            QApplication::processEvents();
        };
        // a person types once the window shows
        QTest::qWaitFor([d] { return QApplication::activeWindow() == d; }, 2000);
        passos << foco()->objectName();
        QTest::keyClicks(foco(), QStringLiteral("abc1"));
        tecla(Qt::Key_Tab);
        passos << foco()->objectName();
        QTest::keyClicks(foco(), QStringLiteral("10"));
        tecla(Qt::Key_Tab);
        passos << foco()->objectName();
        tecla(Qt::Key_Right);
        passos << (d->rbCofre->isChecked() ? QStringLiteral("cofre") : QStringLiteral("banco"))
               << QString::number(d->LbBancoCofre->count());
        tecla(Qt::Key_Tab);
        passos << foco()->objectName();
        tecla(Qt::Key_Down);
        passos << QString::number(d->LbBancoCofre->currentIndex());
        tecla(Qt::Key_F2);
        if (QApplication::activeModalWidget() == d) { // F2 did nothing: leave so the test ends
            passos << QStringLiteral("aberto");
            d->reject();
        }
    });
    TeclaAtiva(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(passos.join(u' ').toStdString(), "EditSenha EditValor rbBanco cofre 1 LbBancoCofre 0");
    ASSERT_GT(CaixaAbertoUsuario(), 0);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE VL_DEBITO = 10")->Fields(0).AsInteger(), 1);
    Impresso();
}

// The roads people took with the keys alone: "Cofre" picked with an arrow and F2 at once (the one
// open safe stands chosen), and a bank account picked in the open list with F2 pressed on it.
TEST_F(CaixaTest, OpeningFromTheOriginPickedWithKeysOnly)
{
    Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, AGENCIA, CTA_CORRENTE, CTA_CORRENTE_DIG, NOME_CORRENTISTA) "
         "VALUES (8, 1, '237', '4321', '8765', '1', 'LOJA')");
    TGuardaRegistroClasses registro;
    RegistrarClasse<TFrmAbreCaixa>();
    struct Caso
    {
        const char* nome;
        QList<int> teclas; // after password, Tab, amount, Tab (on "Banco")
        const char* tabela;
        const char* coluna;
        int origem;
        const char* debito;
    };
    const Caso casos[] = {
        {"Cofre, F2", {Qt::Key_Right, Qt::Key_F2}, "COFRE_MOVIMENTO", "ID_COFRE", 3, "VL_DEBITO"},
        {"list open, F2", {Qt::Key_Tab, Qt::Key_F4, Qt::Key_Down, Qt::Key_Down, Qt::Key_F2}, "CONTA_CORRENTE_MOVIMENTO",
         "CTA_CORRENTE", 8, "VLR_DEBITO"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM CAIXA");
        if (tela) {
            tela->hide();
            tela.reset();
        }
        Tela();
        respostas->Limpar();
        bool ficouAberta = false;
        VigiaModal vigia;
        vigia.QuandoAbrir<TFrmAbreCaixa>([&](TFrmAbreCaixa* d) {
            auto foco = [d] { return QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(d); };
            QTest::qWaitFor([d] { return QApplication::activeWindow() == d; }, 2000);
            QTest::keyClicks(foco(), QStringLiteral("abc1"));
            QTest::keyClick(foco(), Qt::Key_Tab);
            QTest::keyClicks(foco(), QStringLiteral("10"));
            QTest::keyClick(foco(), Qt::Key_Tab);
            for (int k : c.teclas) {
                QTest::keyClick(foco(), Qt::Key(k));
                QApplication::processEvents();
            }
            if (d->isVisible()) { // F2 opened nothing: leave so the test ends
                ficouAberta = true;
                d->LbBancoCofre->hidePopup();
                d->reject();
            }
        });
        TeclaAtiva(Qt::Key_A, Qt::ShiftModifier);
        EXPECT_FALSE(ficouAberta) << respostas->Ultimo().Texto.toStdString();
        EXPECT_GT(CaixaAbertoUsuario(), 0);
        EXPECT_EQ(Abrir(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :O AND %3 = 10")
                            .arg(QString::fromLatin1(c.tabela), QString::fromLatin1(c.coluna), QString::fromLatin1(c.debito)),
                        {{"O", c.origem}})
                      ->Fields(0)
                      .AsInteger(),
                  1);
        Impresso();
    }
}

// Opening lists only the register's company's safes and accounts: another company's open safe or
// account is not offered, and the one open safe of this company stands chosen by itself.
TEST_F(CaixaTest, OpeningListsOnlyTheCompanysSafesAndAccounts)
{
    Exec("INSERT INTO COFRE (CODIGO, ID_EMPRESA, DATA_ABRE, STATUS) VALUES (4, 2, CURRENT_DATE, 'ABERTO')");
    Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, AGENCIA, CTA_CORRENTE, CTA_CORRENTE_DIG, NOME_CORRENTISTA) "
         "VALUES (9, 2, '237', '4321', '8765', '1', 'OUTRA LOJA')");
    TFrmAbreCaixa d;
    d.setProperty("IdUsuario", 1);
    d.setProperty("NomeUsuario", QStringLiteral("CAIXA UM"));
    d.show();
    QStringList listas;
    for (QRadioButton* origem : {d.rbCofre, d.rbBanco}) {
        origem->click();
        QStringList l;
        for (int i = 0; i < d.LbBancoCofre->count(); ++i)
            l << d.LbBancoCofre->itemData(i).toString();
        listas << origem->text() + u':' + l.join(u',') + u'>' + d.LbBancoCofre->currentData().toString();
    }
    EXPECT_EQ(listas, QStringList({"Cofre:3>3", "Banco:7>7"}));
    // the person picks "Cofre" and concludes: the company's own safe pays it
    d.rbCofre->click();
    d.EditSenha->setText(QStringLiteral("abc1"));
    d.EditValor->setText(QStringLiteral("20"));
    respostas->Limpar();
    QTest::keyClick(&d, Qt::Key_F2);
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
    EXPECT_GT(d.CaixaAberto, 0);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE ID_COFRE = 3 AND VL_DEBITO = 20")->Fields(0).AsInteger(), 1);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE ID_COFRE = 4")->Fields(0).AsInteger(), 0);
    Impresso();
}

// The master opens a register under its own code (-1) and its own password, from the register screen.
TEST_F(CaixaTest, MasterOpensARegister)
{
    Exec("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (-1, 'MASTER', 'MASTER', 'SIM') "
         "MATCHING (CODIGO)");
    Usuario->SetID(kCodigoUsuarioMaster);
    Usuario->SetMaster(true);
    Usuario->SetNome(QStringLiteral("MASTER"));
    struct Volta
    {
        ~Volta()
        {
            Usuario->SetMaster(false);
            Usuario->SetID(1);
            Usuario->SetNome(QStringLiteral("CAIXA UM"));
        }
    } volta;
    auto tela = std::make_unique<TFrmCaixa>();
    tela->show();
    QApplication::processEvents();
    ASSERT_TRUE(tela->btnAbreCaixa->isVisible());
    QString operador;
    VigiaModal vigia;
    vigia.QuandoAbrir<TFrmAbreCaixa>([&operador](TFrmAbreCaixa* d) {
        operador = d->EditID->text();
        Preencher(d, SenhaMaster(), QStringLiteral("20"), QStringLiteral("Cofre"));
        if (d->isVisible())
            d->reject();
    });
    respostas->Limpar();
    tela->btnAbreCaixa->click();
    EXPECT_EQ(operador, "-1");
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA WHERE ID_USUARIO = -1 AND STATUS = 'ABERTO' AND EMPRESA = 1")->Fields(0).AsInteger(), 1);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE ID_COFRE = 3 AND VL_DEBITO = 20")->Fields(0).AsInteger(), 1);
    EXPECT_TRUE(tela->btnFechaCaixa->isVisible());
    Impresso();
}

// The register screen lists the companies: another company picked shows only its registers and
// totals, and the buttons follow the user's rights there; each act asks them again, there.
TEST_F(CaixaTest, RegisterScreenFollowsTheCompanyPicked)
{
    struct Limpa
    {
        ~Limpa()
        {
            // user 1 holds every screen again, as the suite's fixture left him
            Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 1");
            caravo::test::CatalogarTelasEConcederAosUsuarios({1});
            Exec("DELETE FROM CONFIG_EMPRESAS WHERE EMPRESA = 2");
        }
    } limpa;
    Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA) VALUES (2, 'LOJA DOIS', 'LOJA DOIS') "
         "MATCHING (EMPRESA)");
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 1");
    // everything in company 1; in company 2 only seeing the screen
    Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
         "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 1, 1, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO");
    Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
         "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 1, 2, 'SIM', 'NAO', 'NAO', 'NAO' FROM FORMULARIO");
    const int caixa = AbrirCaixa(1, "100");
    auto tela = std::make_unique<TFrmCaixa>();
    tela->show();
    QApplication::processEvents();
    const auto escolher = [&](int empresa) {
        const int i = tela->LbEmpresa->findData(empresa);
        ASSERT_GE(i, 0);
        tela->LbEmpresa->setCurrentIndex(i);
        emit tela->LbEmpresa->activated(i);
    };
    // what the screen shows: register, its cash, its movements; the buttons' state
    const auto estado = [&] {
        QStringList b;
        for (QPushButton* x : {tela->btnAbreCaixa, tela->btnFechaCaixa, tela->btnSangria, tela->btnSuprimento})
            b << (x->isVisible() ? (x->isEnabled() ? "on" : "off") : "-");
        return QStringLiteral("%1 %2 %3 %4")
            .arg(tela->CaixaSelecionado())
            .arg(tela->EditValorDinheiro->text())
            .arg(tela->QryValoresCaixa->RecordCount())
            .arg(b.join(u','));
    };
    ASSERT_EQ(estado(), QStringLiteral("%1 100,00 1 -,on,on,on").arg(caixa));
    escolher(2);
    EXPECT_EQ(estado(), "0 0,00 0 off,-,off,off");
    // the act itself asks in company 2, whatever the button showed
    respostas->Limpar();
    tela->AbreCaixa();
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Você não tem permissão para abrir o caixa (\"Incluir\" em \"Caixa\").\r\n"
                                                        "Peça a liberação ao administrador do sistema."));
    EXPECT_EQ(Contar("CAIXA"), 1);
    // a greyed button says why when pointed at, in the act's own words; one that may act says nothing
    EXPECT_EQ(tela->btnAbreCaixa->toolTip(), respostas->Ultimo().Texto);
    for (QPushButton* b : {tela->btnSangria, tela->btnSuprimento})
        EXPECT_TRUE(b->toolTip().startsWith(QStringLiteral("Você não tem permissão para"))) << b->toolTip().toStdString();
    escolher(1);
    EXPECT_EQ(estado(), QStringLiteral("%1 100,00 1 -,on,on,on").arg(caixa));
    EXPECT_TRUE(tela->btnFechaCaixa->toolTip().isEmpty()) << tela->btnFechaCaixa->toolTip().toStdString();
}

// The register picked is the one shown: its line, its cash, its movements, also after "Atualizar".
TEST_F(CaixaTest, RegisterScreenShowsTheRegisterPicked)
{
    const int meu = AbrirCaixa(1, "100");
    const int outro = AbrirCaixa(2, "30", QStringLiteral("PDV02"));
    auto tela = std::make_unique<TFrmCaixa>();
    tela->show();
    QApplication::processEvents();
    const auto estado = [&] {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(tela->CaixaSelecionado())
            .arg(tela->LbCaixa->currentText().section(u'|', 0, 0).trimmed())
            .arg(tela->EditValorDinheiro->text())
            .arg(tela->QryValoresCaixa->RecordCount());
    };
    ASSERT_EQ(estado(), QStringLiteral("%1 Nº %1 100,00 1").arg(meu));
    const int i = tela->LbCaixa->findData(outro);
    ASSERT_GE(i, 0);
    tela->LbCaixa->setCurrentIndex(i);
    emit tela->LbCaixa->activated(i);
    const QString doOutro = QStringLiteral("%1 Nº %1 30,00 1").arg(outro);
    EXPECT_EQ(estado(), doOutro);
    tela->btnAtualizar->click();
    EXPECT_EQ(estado(), doOutro);
}

// A new shop has no open safe and no bank account: the refusal says where to make one.
TEST_F(CaixaTest, OpeningWithoutAnySourceSaysWhereToMakeOne)
{
    Exec("DELETE FROM CONTA_CORRENTE");
    Exec("DELETE FROM COFRE");
    TFrmAbreCaixa d;
    d.setProperty("IdUsuario", 1);
    d.setProperty("NomeUsuario", QStringLiteral("CAIXA UM"));
    d.show();
    respostas->Limpar();
    Preencher(&d, QStringLiteral("abc1"), QStringLiteral("10"), QString());
    ASSERT_EQ(respostas->Quantidade(), 1);
    EXPECT_EQ(respostas->Ultimo().Texto,
              QStringLiteral("selecione o BANCO ou COFRE.\r\rNão há cofre aberto nem conta corrente cadastrada: abra o cofre em "
                             "Financeiro > Movimentação > Cofre ou cadastre a conta em Pessoas > Outros > Conta Corrente."));
    EXPECT_EQ(d.CaixaAberto, 0);
    EXPECT_EQ(Contar("CAIXA"), 0);
}

// The safe chosen in the dialog is closed on another terminal before F2: the opening, withdrawal or
// reinforcement is refused with its reason and books nothing, neither in the register nor in the safe.
TEST_F(CaixaTest, CashIntoASafeClosedMeanwhileIsRefused)
{
    const int caixa = AbrirCaixa(1);
    struct Caso
    {
        const char* nome;
        TOperacaoCaixa operacao;
    };
    const Caso casos[] = {{"opening", TOperacaoCaixa::Abertura},
                          {"withdrawal", TOperacaoCaixa::Sangria},
                          {"reinforcement", TOperacaoCaixa::Reforco}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Exec("UPDATE COFRE SET STATUS='ABERTO' WHERE CODIGO=3");
        std::unique_ptr<TFrmOperacaoCaixa> d;
        if (c.operacao == TOperacaoCaixa::Abertura) {
            Exec("UPDATE CAIXA SET STATUS='FECHADO' WHERE ID=:C", {{"C", caixa}});
            d = std::make_unique<TFrmAbreCaixa>();
        } else {
            Exec("UPDATE CAIXA SET STATUS='ABERTO' WHERE ID=:C", {{"C", caixa}});
            d = c.operacao == TOperacaoCaixa::Sangria ? std::unique_ptr<TFrmOperacaoCaixa>(std::make_unique<TFrmRetiradaPDV>())
                                                      : std::make_unique<TFrmReforcoCaixaPDV>();
        }
        d->setProperty("IdUsuario", 1);
        d->setProperty("NomeUsuario", QStringLiteral("CAIXA UM"));
        d->show();
        d->EditSenha->setText(QStringLiteral("abc1"));
        d->EditValor->setText(QStringLiteral("80,00"));
        d->rbCofre->setChecked(true);
        d->LbBancoCofre->setCurrentIndex(0);
        ASSERT_EQ(d->LbBancoCofre->currentData().toInt(), 3);
        Exec("UPDATE COFRE SET STATUS='FECHADO' WHERE CODIGO=3"); // the other terminal's closing
        const int caixas = Contar("CAIXA");
        const int antes = Registros();
        respostas->Limpar();
        QTest::keyClick(d.get(), Qt::Key_F2);
        EXPECT_EQ(respostas->Ultimo().Texto,
                  "O cofre 3 está fechado: escolha um cofre aberto ou uma conta corrente.");
        EXPECT_NE(d->result(), QDialog::Accepted);
        EXPECT_EQ(Contar("CAIXA"), caixas);
        EXPECT_EQ(Registros(), antes);
        EXPECT_EQ(Contar("COFRE_MOVIMENTO"), 0);
        EXPECT_TRUE(Impresso().isEmpty());
    }
}

// The register screen through its buttons: states, refusals, a withdrawal, the closing and its slip.
// Financeiro > Caixa: an operator reads her own registers; another operator's is read with the
// screen's Excluir (the supervisor's right there, which no register act uses).
TEST_F(CaixaTest, OtherOperatorsRegistersNeedTheSupervisorsRight)
{
    const int meu = AbrirCaixa(1);
    const int outro = AbrirCaixa(2);
    const QString direitos = QStringLiteral(
        "UPDATE PERMISSAO_USUARIO SET PERMISSAO_EXCLUIR = :X WHERE IDUSUARIO = 1 AND IDEMPRESA = 1 AND IDFORMULARIO = "
        "(SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmCaixa')");
    const auto restaura = qScopeGuard([&] { Exec(direitos, {{"X", "SIM"}}); });
    struct Caso { const char* excluir; bool outroListado; };
    for (const Caso& c : {Caso{"SIM", true}, Caso{"NAO", false}}) {
        SCOPED_TRACE(c.excluir);
        Exec(direitos, {{"X", c.excluir}});
        auto tela = std::make_unique<TFrmCaixa>();
        tela->show();
        QApplication::processEvents();
        EXPECT_EQ(tela->LbEmpresa->currentData().toInt(), 1);
        EXPECT_GE(tela->LbCaixa->findData(meu), 0);
        EXPECT_EQ(tela->LbCaixa->findData(outro) >= 0, c.outroListado);
    }
}

TEST_F(CaixaTest, RegisterScreenButtonsAndClosing)
{
    auto tela = std::make_unique<TFrmCaixa>();
    tela->show();
    QApplication::processEvents();
    // no register yet: only "Abre Caixa", and every action but opening is refused
    EXPECT_TRUE(tela->btnAbreCaixa->isVisible());
    EXPECT_FALSE(tela->btnFechaCaixa->isVisible());
    respostas->Limpar();
    tela->btnSangria->click();
    EXPECT_EQ(respostas->Ultimo().Texto,
              QStringLiteral("Selecione na lista \"CAIXA\" o caixa em que deseja fazer RETIRADA.\rVocê não tem caixa aberto "
                             "nesta empresa: abra um em \"Abre Caixa\"."));
    EXPECT_EQ(respostas->Ultimo().Cabecalho, QStringLiteral("ATENÇÃO - CAIXA UM"));
    tela->btnSuprimento->click();
    EXPECT_EQ(respostas->Ultimo().Texto,
              QStringLiteral("Selecione na lista \"CAIXA\" o caixa em que deseja fazer SUPRIMENTO.\rVocê não tem caixa aberto "
                             "nesta empresa: abra um em \"Abre Caixa\"."));

    // opening through its window: 1.000,00 from the safe
    VigiaModal vigia;
    vigia.QuandoAbrir<TFrmAbreCaixa>([](TFrmAbreCaixa* d) {
        EXPECT_EQ(d->EditID->text(), "1");
        Preencher(d, QStringLiteral("abc1"), QStringLiteral("1000"), QStringLiteral("Cofre"));
    });
    tela->btnAbreCaixa->click();
    const int caixa = CaixaAbertoUsuario();
    ASSERT_GT(caixa, 0);
    EXPECT_FALSE(tela->btnAbreCaixa->isVisible());
    EXPECT_TRUE(tela->btnFechaCaixa->isVisible());
    EXPECT_EQ(tela->CaixaSelecionado(), caixa);
    EXPECT_EQ(tela->EditValorDinheiro->text(), "1.000,00");
    Impresso();
    respostas->Limpar();
    tela->btnAbreCaixa->click();
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Já tem um caixa aberto para o usuário CAIXA UM: o Nº %1, no terminal "
                                                        "PDV01.\rFeche-o (\"Fecha Caixa\") antes de abrir outro.")
                                             .arg(caixa));

    // withdrawal of 50,00 to the bank, then reinforcement of 300,00: the boxes follow
    vigia.QuandoAbrir<TFrmRetiradaPDV>([](TFrmRetiradaPDV* d) {
        EXPECT_EQ(d->lblValor->text(), "Valor Sangria R$");
        Preencher(d, QStringLiteral("abc1"), QStringLiteral("50"), QStringLiteral("Banco"));
    });
    tela->btnSangria->click();
    EXPECT_EQ(tela->EditValorDinheiro->text(), "950,00");
    EXPECT_EQ(tela->EditValorDebito->text(), "50,00");
    EXPECT_EQ(tela->QryValoresCaixa->RecordCount(), 2);
    vigia.QuandoAbrir<TFrmReforcoCaixaPDV>([](TFrmReforcoCaixaPDV* d) {
        Preencher(d, QStringLiteral("abc1"), QStringLiteral("300"), QStringLiteral("Cofre"));
    });
    tela->btnSuprimento->click();
    EXPECT_EQ(tela->EditValorDinheiro->text(), "1.250,00");
    EXPECT_EQ(tela->EditValorSaldo->text(), "1.250,00");
    Impresso();

    // another user's open register, chosen: refused for withdrawal and closing
    const int outro = AbrirCaixa(2, "0", QStringLiteral("PDV02"));
    tela->btnAtualizar->click();
    tela->LbCaixa->setCurrentIndex(tela->LbCaixa->findData(outro));
    respostas->Limpar();
    tela->btnSangria->click();
    const QString deOutro = QStringLiteral("O caixa Nº %1 é do(a) operador(a) CAIXA DOIS (aberto no terminal PDV02): só quem "
                                           "o abriu pode %2.\rO seu caixa aberto é o Nº %3 (terminal PDV01): escolha-o na "
                                           "lista \"CAIXA\".");
    EXPECT_EQ(respostas->Ultimo().Texto, deOutro.arg(outro).arg(QStringLiteral("fazer RETIRADA")).arg(caixa));
    tela->btnFechaCaixa->click();
    EXPECT_EQ(respostas->Ultimo().Texto, deOutro.arg(outro).arg(QStringLiteral("fechá-lo")).arg(caixa));
    EXPECT_EQ(Abrir("SELECT STATUS FROM CAIXA WHERE ID=:I", {{"I", outro}})->Fields(0).AsString(), "ABERTO");

    // closing the user's own: totals computed from the movements, stored, and the slip read back
    tela->LbCaixa->setCurrentIndex(tela->LbCaixa->findData(caixa));
    vigia.QuandoAbrir<TFrmFecharCaixa>([](TFrmFecharCaixa* d) {
        EXPECT_EQ(d->EditDinheiro->text(), "1.250,00");
        EXPECT_EQ(d->EditUsuario->text(), "CAIXA UM");
        QTest::keyClick(d, Qt::Key_F5);
    });
    respostas->Limpar();
    tela->btnFechaCaixa->click();
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
    TQueryPtr c = Abrir("SELECT STATUS, CONFERIDO_COFRE, VLR_CAIXA_DINHEIRO, VLR_VENDA_BRUTA, VLR_CAIXA_CARTAO, "
                        "DATA_FECHA_CAIXA FROM CAIXA WHERE ID=:I", {{"I", caixa}});
    EXPECT_EQ(c->Fields(0).AsString(), "FECHADO");
    EXPECT_EQ(c->Fields(1).AsString(), "NAO");
    EXPECT_EQ(c->Fields(2).AsCurrency(), M("1250"));
    EXPECT_EQ(c->Fields(3).AsCurrency(), M("1250"));
    // the moment of the closing, not midnight
    EXPECT_LE(qAbs(c->Fields(5).AsDateTime().secsTo(QDateTime::currentDateTime())), 120);
    const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(Texto(Impresso()),
              Texto(Slip(QStringLiteral("FECHAMENTO DE CAIXA"),
                   {QStringLiteral("Movimento do dia: ") + hoje, " ", "Operador(a) ID: 1", "Operador(a) NOME: CAIXA UM",
                    "Valor da Abertura do Caixa: R$ 1.000,00 ", kTraco,
                    QStringLiteral(" TIPO RECEBIMENTO:").leftJustified(20) + QStringLiteral("VALORES RECEBIDOS:").rightJustified(43),
                    QStringLiteral(" Dinheiro").leftJustified(54) + "1.250,00",
                    QStringLiteral(" Cartão").leftJustified(54) + "    0,00",
                    QStringLiteral(" Cheque").leftJustified(54) + "    0,00",
                    QStringLiteral(" Prazo R$:").leftJustified(54) + "    0,00",
                    QStringLiteral(" PIX").leftJustified(54) + "    0,00", kTraco,
                    QStringLiteral(" Total R$:").leftJustified(54) + "1.250,00", kTraco, " ", " ", " ", kRegua40,
                    "Assinatura", " "})));
    EXPECT_FALSE(tela->btnFechaCaixa->isVisible());
    EXPECT_EQ(tela->CaixaSelecionado(), 0);

    // the toggle lists the closed registers; closing one of them again is refused
    AbrirCaixa(1);
    tela->btnCaixaAbreFecha->click();
    EXPECT_EQ(tela->btnCaixaAbreFecha->text(), "Mostrar Caixa Aberto");
    EXPECT_EQ(tela->CaixaSelecionado(), 0);
    tela->LbCaixa->setCurrentIndex(tela->LbCaixa->findData(caixa));
    respostas->Limpar();
    tela->btnFechaCaixa->click();
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Caixa já esta FECHADO"));
    tela->btnSangria->click();
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("CAIXA FECHADO\rNão e possivel fazer sangria no caixa selecionado"));
    tela->btnCaixaAbreFecha->click();
    EXPECT_EQ(tela->btnCaixaAbreFecha->text(), "Mostrar Caixa Fechados");
    EXPECT_EQ(tela->CaixaSelecionado(), CaixaAbertoUsuario());

    // no company chosen: the refresh reports its error box
    tela->LbEmpresa->setCurrentIndex(-1);
    respostas->Limpar();
    tela->btnAtualizar->click();
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Erro ao atualizar valores do caixa. Por favor, tente novamente."));
    EXPECT_EQ(respostas->Ultimo().Tipo, TTipoDialogo::Erro);

    // Esc leaves
    QPointer<TFrmCaixa> janela = tela.release();
    QTest::keyClick(janela->focusWidget() ? janela->focusWidget() : janela.data(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(janela.isNull() || !janela->isVisible());
    delete janela.data();
}

// The register screen's summary: reinforcements and withdrawals by count and amount.
TEST_F(CaixaTest, RegisterSummaryPrint)
{
    const int caixa = AbrirCaixa(1);
    ReforcoESangria(caixa, "100", "30");
    auto tela = std::make_unique<TFrmCaixa>();
    tela->show();
    QApplication::processEvents();
    ASSERT_EQ(tela->CaixaSelecionado(), caixa);
    tela->btnImprimir->click();
    QStringList l = Impresso();
    ASSERT_GT(l.size(), 10);
    l[9] = QStringLiteral("MOVIMENTO DO DIA: *");
    const QString b10 = QString(10, u'-'), b12 = QString(12, u'-');
    const auto v = Linha51;
    const auto reg = Registrador;
    EXPECT_EQ(Texto(l), Texto(Slip(QStringLiteral(">> RESUMO FINANCEIRO <<"),
                      {"RESUMO FINANCEIRO", "MOVIMENTO DO DIA: *", "", Centralizar(" TOTALIZADORES ", 64, u'-'),
                       v("=Venda Bruta", "0,00"), v("-Descontos", "0,00"), v("-Cancelamentos", "0,00"),
                       v("=Venda Liquida", "0,00"), " ", Centralizar(" FORMAS DE PAGAMENTO ", 64, u'-'),
                       v("Dinheiro", "0,00"), v("Cartão Débito", "0,00"), v("Cartão Crédito", "0,00"),
                       v("Crediário", "0,00"), v("Cheque", "0,00"), v("PIX", "0,00"), b12.rightJustified(61),
                       v("TOTAL DAS VENDAS", "0,00"), " ", Centralizar(" I C M S ", 64, u'-'),
                       QStringLiteral("TOTALIZADOR").leftJustified(30) + QStringLiteral("   Imposto").leftJustified(15) +
                           "     Base Calculo",
                       QString(30, u' ') + b10 + QString(9, u' ') + b12,
                       QStringLiteral("TOTAL").leftJustified(30) + QStringLiteral("0,00").rightJustified(10) +
                           QString(9, u' ') + QStringLiteral("0,00").rightJustified(12),
                       " ", Centralizar(" REGISTRADORES NAO FISCAIS ", 64, u'-'), reg("Reforço", "0001", "100,00"),
                       reg("Sangria", "0001", "-30,00"), reg("Recebimento", "0000", "0,00"),
                       reg("Devolução ao cliente", "0000", "0,00"), b12.rightJustified(61),
                       v("TOTAL", "70,00"), " ", Centralizar(" REGISTRADORES DE PAGAMENTO ", 64, u'-'),
                       v("Dinheiro", "70,00"), v("Cartão", "0,00"), v("Cheque", "0,00"), b12.rightJustified(61),
                       v("TOTAL DA GAVETA", "70,00"), " ", " ", " ", QString(41, u'_'), "Assinatura", " ", " ", " "})));
}

// A concluded sale row of this terminal with its lines (description, barcode, quantity, unit, weighed).
struct LinhaTeste
{
    const char* descricao;
    const char* barras;
    const char* quantidade;
    const char* unitario;
    bool peso;
    const char* icms;
};
int GravarVenda(const QVariantHash& colunas, const QList<LinhaTeste>& linhas)
{
    QVariantHash c{{"EMPRESA", 1}, {"NOME_TERMINAL", "PDV01"}, {"ID_USUARIO", 1}, {"OPERACAO", "SIM"}, {"CUPOM", "SIM"},
                   {"STATUS", "SIM"}, {"TIPO_NF", "NFCE"}, {"EMISSAO", QDate::currentDate()}};
    for (auto it = colunas.begin(); it != colunas.end(); ++it)
        c[it.key()] = it.value();
    QStringList nomes;
    for (auto it = c.begin(); it != c.end(); ++it)
        nomes << it.key();
    Exec(QStringLiteral("INSERT INTO VENDAS (%1) VALUES (:%2)").arg(nomes.join(", "), nomes.join(", :")), c);
    const int venda = Abrir("SELECT MAX(CODIGO) FROM VENDAS")->Fields(0).AsInteger();
    int item = 0;
    for (const LinhaTeste& l : linhas) {
        const Currency total = (M(l.quantidade) * M(l.unitario)).Arredondar(2);
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, DESCRICAO, CODIGOBARRA, UND, QUANTIDADE, VLR_UNIT, VLR_TOTAL, "
             "BALANCA, ICMS, VLR_ICMS) VALUES (:V, :I, 1, :D, :B, 'UN', :Q, :U, :T, :P, :ICMS, :VI)",
             {{"V", venda}, {"I", ++item}, {"D", l.descricao}, {"B", l.barras}, {"Q", l.quantidade}, {"U", l.unitario},
              {"T", total.ToXml(2)}, {"P", l.peso ? "SIM" : "NAO"}, {"ICMS", l.icms},
              {"VI", (total * M(l.icms) / 100).Arredondar(2).ToXml(2)}});
    }
    return venda;
}

// F7: the summary of the user's register: its sales, non-fiscal and NFC-e (sold, cancelled; not the
// open one, nor an NF-e never issued, nor other registers'), their ICMS, reinforcements and withdrawals, and the
// drawer's cash from the register.
TEST_F(CaixaTest, SaleScreenCashSummary)
{
    const int caixa = AbrirCaixa(1, "200");
    ReforcoESangria(caixa, "100", "30");
    const int vendida = GravarVenda({{"ID_CAIXA", caixa}, {"TOTAL_NF", "95"}, {"VLR_DESCONTO", "5"}, {"VALORCARTAOCREDITO", "30"},
                                     {"VALORCARTAODEBITO", "20"}, {"VALORDINHEIRO", "45"}, {"TIPO_NF", "PDV"}},
                                    {{"CAFE", "", "2", "25", false, "18"}, {"AGUA", "", "5", "10", false, "12"}});
    GravarVenda({{"ID_CAIXA", caixa}, {"TOTAL_NF", "99"}, {"TIPO_NF", "NFE"}, {"VALORCARTAOCREDITO", "99"}},
                {{"X", "", "1", "99", false, "18"}});
    // cancelled: its value under "-Cancelamentos", its lines out of the ICMS base
    GravarVenda({{"ID_CAIXA", caixa}, {"TOTAL_NF", "10"}, {"OPERACAO", "CANCELADA"}}, {{"Y", "", "1", "10", false, "18"}});
    GravarVenda({{"ID_CAIXA", caixa}, {"TOTAL_NF", "99"}, {"STATUS", "ABERTO"}}, {{"X", "", "1", "99", false, "18"}});
    GravarVenda({{"ID_CAIXA", caixa + 100}, {"TOTAL_NF", "99"}}, {{"X", "", "1", "99", false, "18"}});
    {
        // a sale's cash, as its conclusion books it: under a mark naming the sale
        const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", 1, nullptr, vendida);
        GravarMovimentoCaixa(vendida, 1, 0, "PDV01", 1, Currency(), M("45"), "DINHEIRO", "SIM", "VENDA", "CREDITO", "VENDA", 0,
                             caixa, 0);
    }

    Tela();
    Tecla(Qt::Key_F7);
    QStringList l = Impresso();
    ASSERT_GT(l.size(), 10);
    l[9] = QStringLiteral("MOVIMENTO DO DIA: *");
    const QString b12 = QString(12, u'-');
    const auto v = Linha51;
    const auto reg = Registrador;
    auto icms = [](const char* a, const char* i, const char* b) {
        return QString::fromLatin1(a).leftJustified(30) + QString::fromLatin1(i).rightJustified(10) + QString(9, u' ') +
               QString::fromLatin1(b).rightJustified(12);
    };
    EXPECT_EQ(Texto(l), Texto(Slip(QStringLiteral(">> RESUMO FINANCEIRO <<"),
                      {"RESUMO FINANCEIRO", "MOVIMENTO DO DIA: *", "", Centralizar(" TOTALIZADORES ", 64, u'-'),
                       v("=Venda Bruta", "110,00"), v("-Descontos", "5,00"), v("-Cancelamentos", "10,00"),
                       v("=Venda Liquida", "95,00"), " ", Centralizar(" FORMAS DE PAGAMENTO ", 64, u'-'),
                       v("Dinheiro", "45,00"), v("Cartão Débito", "20,00"), v("Cartão Crédito", "30,00"),
                       v("Crediário", "0,00"), v("Cheque", "0,00"), v("PIX", "0,00"), b12.rightJustified(61),
                       v("TOTAL DAS VENDAS", "95,00"), " ", Centralizar(" I C M S ", 64, u'-'),
                       QStringLiteral("TOTALIZADOR").leftJustified(30) + QStringLiteral("   Imposto").leftJustified(15) +
                           "     Base Calculo",
                       icms("12,00", "6,00", "50,00"), icms("18,00", "9,00", "50,00"),
                       QString(30, u' ') + QString(10, u'-') + QString(9, u' ') + b12, icms("TOTAL", "15,00", "100,00"), " ",
                       Centralizar(" REGISTRADORES NAO FISCAIS ", 64, u'-'), reg("REFORCO", "0001", "100,00"),
                       reg("SANGRIA", "0001", "30,00"), reg("DEVOLUCAO AO CLIENTE", "0000", "0,00"), b12.rightJustified(61),
                       v("TOTAL", "70,00"), " ",
                       Centralizar(" REGISTRADORES DE PAGAMENTO ", 64, u'-'), v("Dinheiro", "315,00"),
                       v("TEFPos-Credito", "30,00"), v("TEFPos-Debito", "20,00"), b12.rightJustified(61),
                       v("TOTAL DA GAVETA", "315,00"), " ", " ", " ", " ", QString(41, u'_'), "Assinatura", " ", " ", " "})));
}

// A register whose sales took every kind: the F7 summary and the register screen's print list the
// kinds the sales took, store credit and PIX included, adding up to the gross sales; the drawer's
// total stays the drawer's.
TEST_F(CaixaTest, RegisterFiguresShowEveryPaymentKind)
{
    const int caixa = AbrirCaixa(1, "50");
    GravarConfiguracaoEmpresa({{QStringLiteral("PIX_IDBANCO"), 7}});
    const int um = GravarVenda({{"ID_CAIXA", caixa}, {"STATUS", "ABERTO"}, {"TIPO_NF", "PDV"}, {"NUMERO_NOTAFISCAL", 1},
                                {"TOTAL_NF", "92.91"}, {"VALORDINHEIRO", "72.91"}, {"VALORCARTAODEBITO", "20"}},
                               {});
    const int dois = GravarVenda({{"ID_CAIXA", caixa}, {"STATUS", "ABERTO"}, {"TIPO_NF", "PDV"}, {"NUMERO_NOTAFISCAL", 2},
                                  {"TOTAL_NF", "265.61"}, {"VALORPRAZO", "207.61"}, {"VLR_PIX", "58"}},
                                 {});
    TFrmPDV& t = Tela();
    ASSERT_TRUE(t.GravarConclusaoVenda(um, nullptr));
    ASSERT_TRUE(t.GravarConclusaoVenda(dois, nullptr));
    const auto v = Linha51;
    const QStringList formas{Centralizar(" FORMAS DE PAGAMENTO ", 64, u'-'), v("Dinheiro", "72,91"),
                             v("Cartão Débito", "20,00"), v("Cartão Crédito", "0,00"), v("Crediário", "207,61"),
                             v("Cheque", "0,00"), v("PIX", "58,00"), QString(12, u'-').rightJustified(61),
                             v("TOTAL DAS VENDAS", "358,52"), " "};
    const QString bloco = formas.join(u'\n');
    Impresso();
    Tecla(Qt::Key_F7);
    QString resumo = Impresso().join(u'\n');
    EXPECT_TRUE(resumo.contains(v("=Venda Bruta", "358,52"))) << resumo.toStdString();
    EXPECT_TRUE(resumo.contains(bloco)) << resumo.toStdString();
    // the drawer: the opening's 50,00 and the cash sale; the debit is the card company's
    EXPECT_TRUE(resumo.contains(v("TOTAL DA GAVETA", "122,91"))) << resumo.toStdString();

    auto registro = std::make_unique<TFrmCaixa>();
    registro->show();
    QApplication::processEvents();
    ASSERT_EQ(registro->CaixaSelecionado(), caixa);
    registro->btnImprimir->click();
    resumo = Impresso().join(u'\n');
    EXPECT_TRUE(resumo.contains(v("=Venda Bruta", "358,52"))) << resumo.toStdString();
    EXPECT_TRUE(resumo.contains(bloco)) << resumo.toStdString();

    // the close shows and keeps the PIX beside store credit, in its total
    QString pixNaTela;
    {
        VigiaModal vigia;
        vigia.QuandoAbrir<TFrmFecharCaixa>([&pixNaTela](TFrmFecharCaixa* d) {
            if (auto* pix = d->findChild<QLineEdit*>(QStringLiteral("EditPIX")))
                pixNaTela = pix->text();
            QTest::keyClick(d, Qt::Key_F5);
        });
        registro->btnFechaCaixa->click();
    }
    EXPECT_EQ(pixNaTela, "58,00");
    const QString fechamento = Impresso().join(u'\n');
    for (const QString& linha : {QStringLiteral(" Prazo R$:").leftJustified(54) + "  207,61",
                                 QStringLiteral(" PIX").leftJustified(54) + "   58,00",
                                 QStringLiteral(" Total R$:").leftJustified(54) + "  408,52"})
        EXPECT_TRUE(fechamento.contains(linha)) << fechamento.toStdString();
    EXPECT_EQ(Abrir("SELECT VLR_VENDA_BRUTA FROM CAIXA WHERE ID=:I", {{"I", caixa}})->Fields(0).AsCurrency(), M("408.52"));
}

// The slip agrees with itself: an NF-e paid in cash in the register is a sale as much as an NFC-e
// (its cash is in "Dinheiro" and in the drawer), so the kinds add up to the sales; the drawer's
// total is the cash it holds, not what the card companies will pay.
TEST_F(CaixaTest, SlipCountsTheRegistersNFeAndTheDrawerOnlyItsCash)
{
    const int caixa = AbrirCaixa(1, "100");
    Exec("UPDATE OR INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (31, 'DINHEIRO NF-E', 'FPDINHEIRO') "
         "MATCHING (CODIGO)");
    const int cupom = GravarVenda({{"ID_CAIXA", caixa}, {"TOTAL_NF", "50"}, {"VALORDINHEIRO", "50"}, {"NFE_SITUACAOCODIGO", "100"}},
                                  {{"CAFE", "", "1", "50", false, "18"}});
    const int cartao = GravarVenda({{"ID_CAIXA", caixa}, {"TOTAL_NF", "30"}, {"VALORCARTAODEBITO", "30"},
                                    {"NFE_SITUACAOCODIGO", "100"}},
                                   {{"AGUA", "", "1", "30", false, "18"}});
    const int nfe = GravarVenda({{"ID_CAIXA", caixa}, {"TOTAL_NF", "80"}, {"TIPO_NF", "NFE"}, {"CUPOM", "NAO"}, {"OPERACAO", "SAIDA"},
                                 {"FINALIDADE", "0"}, {"NFE_SITUACAOCODIGO", "100"}, {"ID_FORMAPAGTO", 31}},
                                {{"MESA", "", "1", "80", false, "18"}});
    // an NF-e drafted in the register but never issued is no sale
    GravarVenda({{"ID_CAIXA", caixa}, {"TOTAL_NF", "999"}, {"TIPO_NF", "NFE"}, {"CUPOM", "NAO"}, {"STATUS", "NAO"},
                 {"OPERACAO", "SAIDA"}, {"NFE_SITUACAOCODIGO", "1"}, {"ID_FORMAPAGTO", 31}},
                {{"X", "", "1", "999", false, "18"}});
    auto movimento = [&](int venda, const char* valor, const char* especie) {
        Exec("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, ID_VENDA, ID_USUARIO, NOME_TERMINAL, DATA, VLR_CREDITO, VLR_DEBITO, "
             "ESPECIE, EFETIVADO, TIPO_MOVIMENTO) VALUES (1, :C, :V, 1, 'PDV01', CURRENT_DATE, :X, 0, :E, 'SIM', 'VENDA')",
             {{"C", caixa}, {"V", venda}, {"X", valor}, {"E", especie}});
    };
    movimento(cupom, "50", "DINHEIRO");
    movimento(cartao, "30", "C-DEBITO");
    movimento(nfe, "80", "DINHEIRO");

    Tela();
    Tecla(Qt::Key_F7);
    const QString resumo = Impresso().join(u'\n');
    const auto v = Linha51;
    for (const QString& linha : {v("=Venda Liquida", "160,00"), v("Dinheiro", "130,00"), v("Cartão Débito", "30,00"),
                                 v("TOTAL DAS VENDAS", "160,00"), v("Dinheiro", "230,00"), v("TEFPos-Debito", "30,00"),
                                 v("TOTAL DA GAVETA", "230,00")})
        EXPECT_TRUE(resumo.contains(linha)) << linha.toStdString() << "\n" << resumo.toStdString();
}

// A customer's credit given back in cash (the settlement of a negative receivable) leaves the
// drawer: both summaries list it on its own line, so the opening, the cash sales and the
// non-fiscal lines add up to the drawer's cash. A refund given from the bank, or another
// register's, is not this drawer's.
TEST_F(CaixaTest, SlipListsTheRefundsThatLeftTheDrawer)
{
    const int caixa = AbrirCaixa(1, "100");
    ReforcoESangria(caixa, "40", "10");
    const int venda = GravarVenda({{"ID_CAIXA", caixa}, {"TOTAL_NF", "50"}, {"VALORDINHEIRO", "50"}, {"TIPO_NF", "PDV"}},
                                  {{"CAFE", "", "1", "50", false, "18"}});
    {
        const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", 1, nullptr, venda);
        GravarMovimentoCaixa(venda, 1, 0, "PDV01", 1, Currency(), M("50"), "DINHEIRO", "SIM", "VENDA", "CREDITO", "VENDA", 0,
                             caixa, 0);
    }
    // two credits given back here in cash, one from the bank, one in another register
    const int outro = AbrirCaixa(2, "0", QStringLiteral("PDV02"));
    struct Devolucao { const char* doc; const char* valor; int banco; int caixa; };
    for (const Devolucao& d : {Devolucao{"DEV-1", "-15", 0, caixa}, Devolucao{"DEV-2", "-2.50", 0, caixa},
                               Devolucao{"DEV-3", "-7", 1, caixa}, Devolucao{"DEV-4", "-9", 0, outro}}) {
        // the whole credit given back, as the settlement window writes it before the procedure books it
        Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, DATA, VENCIMENTO, DOCUMENTO, TIPO, ESPECIE, VALOR, VALOR_PAGO, "
             "QUITADO, CONTA_CREDITO) VALUES (1, 1, CURRENT_DATE, CURRENT_DATE, :D, 'CREDITO', 'CREDITOLOJA', :V, :V, 'NAO', 7)",
             {{"D", d.doc}, {"V", d.valor}});
        const int titulo = Abrir("SELECT CODIGO FROM FIN_CTARECEBER WHERE DOCUMENTO=:D", {{"D", d.doc}})->Fields(0).AsInteger();
        Exec("EXECUTE PROCEDURE SPFIN_CTARECEBER_BAIXAR(1, :T, 1, 'BAIXAR', :C, :B, 'PDV01', 1, NULL)",
             {{"T", titulo}, {"C", d.caixa}, {"B", d.banco}});
    }
    // the drawer, counted apart: opening 100 + reinforcement 40 - withdrawal 10 + sale 50 - refunds 17,50
    const Currency gaveta = M("162.50");
    ASSERT_EQ(TotaisCaixa(caixa).Dinheiro, gaveta);
    const auto v = Linha51;
    const auto reg = Registrador;

    Tela();
    Tecla(Qt::Key_F7);
    QString resumo = Impresso().join(u'\n');
    const QString b12 = QString(12, u'-').rightJustified(61);
    const QString pdv = QStringList{reg("REFORCO", "0001", "40,00"), reg("SANGRIA", "0001", "10,00"),
                                    reg("DEVOLUCAO AO CLIENTE", "0002", "17,50"), b12, v("TOTAL", "12,50")}
                            .join(u'\n');
    EXPECT_TRUE(resumo.contains(pdv)) << resumo.toStdString();
    EXPECT_TRUE(resumo.contains(v("Dinheiro", "50,00"))) << resumo.toStdString();
    EXPECT_TRUE(resumo.contains(v("TOTAL DA GAVETA", "162,50"))) << resumo.toStdString();
    // opening + cash sales + the non-fiscal total = the drawer
    EXPECT_EQ(M("100") + M("50") + M("12.50"), gaveta);

    auto registro = std::make_unique<TFrmCaixa>();
    registro->show();
    QApplication::processEvents();
    registro->LbCaixa->setCurrentIndex(registro->LbCaixa->findData(caixa));
    ASSERT_EQ(registro->CaixaSelecionado(), caixa);
    registro->btnImprimir->click();
    resumo = Impresso().join(u'\n');
    const QString tela = QStringList{reg("Reforço", "0001", "40,00"), reg("Sangria", "0001", "-10,00"),
                                     reg("Recebimento", "0000", "0,00"), reg("Devolução ao cliente", "0002", "-17,50"), b12,
                                     v("TOTAL", "12,50")}
                             .join(u'\n');
    EXPECT_TRUE(resumo.contains(tela)) << resumo.toStdString();
    EXPECT_TRUE(resumo.contains(v("TOTAL DA GAVETA", "162,50"))) << resumo.toStdString();
}

// F7 of the master (code -1) with no register of its own: its own sales, not every operator's.
TEST_F(CaixaTest, MasterCashSummaryIsTheMastersOwn)
{
    Exec("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME) VALUES (-1, 'MASTER', 'MASTER') MATCHING (CODIGO)");
    GravarVenda({{"ID_USUARIO", 8}, {"TOTAL_NF", "50"}, {"TIPO_NF", "PDV"}}, {{"CAFE", "", "1", "50", false, "18"}});
    GravarVenda({{"ID_USUARIO", kCodigoUsuarioMaster}, {"TOTAL_NF", "7"}, {"TIPO_NF", "PDV"}}, {{"AGUA", "", "1", "7", false, "18"}});
    Usuario->SetID(kCodigoUsuarioMaster);
    Usuario->SetMaster(true);
    Usuario->SetNome(QStringLiteral("MASTER"));
    struct Volta { ~Volta() { Usuario->SetMaster(false); } } volta;
    Tela();
    Tecla(Qt::Key_F7);
    const QString resumo = Impresso().join(u'\n');
    EXPECT_TRUE(resumo.contains(Linha51("=Venda Bruta", "7,00"))) << resumo.toStdString();
    EXPECT_FALSE(resumo.contains(QStringLiteral("50,00"))) << resumo.toStdString();
}

// "Vendas Realizadas" lists the register's sales that count: concluded non-fiscal sales and NFC-e
// authorised (100, 150) or issued offline; not a cancelled, denied, only received or open one.
TEST_F(CaixaTest, RegisterSalesListOnlySalesThatCount)
{
    const int caixa = AbrirCaixa(1);
    auto venda = [caixa](const QVariantHash& c) {
        QVariantHash t{{"ID_CAIXA", caixa}, {"TOTAL_NF", "10"}};
        for (auto it = c.begin(); it != c.end(); ++it)
            t[it.key()] = it.value();
        return GravarVenda(t, {{"X", "", "1", "10", false, "18"}});
    };
    const QList<int> contam{venda({{"TIPO_NF", "PDV"}}), venda({{"NFE_SITUACAOCODIGO", "100"}}),
                            venda({{"NFE_SITUACAOCODIGO", "150"}}),
                            venda({{"NFE_SITUACAOCODIGO", "0"}, {"NFE_TRANSMITIDO", "OFFLINE"}})};
    venda({{"NFE_SITUACAOCODIGO", "3"}, {"OPERACAO", "CANCELADA"}});
    venda({{"TIPO_NF", "PDV"}, {"OPERACAO", "CANCELADA"}});
    venda({{"NFE_SITUACAOCODIGO", "110"}, {"STATUS", "NAO"}});
    venda({{"NFE_SITUACAOCODIGO", "204"}});
    venda({{"STATUS", "ABERTO"}});
    auto tela = std::make_unique<TFrmCaixa>();
    tela->show();
    QApplication::processEvents();
    ASSERT_EQ(tela->CaixaSelecionado(), caixa);
    tela->btnVendasRealizadas->click();
    QList<int> listadas;
    for (tela->QryVendasRealizadas->First(); !tela->QryVendasRealizadas->Eof(); tela->QryVendasRealizadas->Next())
        listadas << tela->QryVendasRealizadas->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    EXPECT_EQ(listadas, contam);
}

// The receipt of a non-fiscal terminal: printed through the slip window, then the sale is concluded.
TEST_F(CaixaTest, NonFiscalReceipt)
{
    const int caixa = AbrirCaixa(1);
    DefinirTerminalFiscal(false);
    Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME) VALUES (4, 'CREDIARIO 2X')");
    Tela();
    const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QString traco(64, u'-'), igual(64, u'=');
    auto cab = [&](int venda) {
        return QStringList{traco, "Loja 1", "CNPJ: 12345678000190 - IE: 9012", "RUA A - CENTRO -  - PR", traco,
                           QStringLiteral("COMPROVANTE DE VENDA: %1").arg(venda, 6, 10, QLatin1Char('0')), " Data: *"};
    };
    auto v = [](const char* r, const char* x) { return QString::fromUtf8(r).leftJustified(54) + QString::fromUtf8(x).rightJustified(8); };
    const QString titulos = Centralizar("ITEM CODIGO        DESCRICAO        UN  QTDE   VL UNIT  VL TOTAL", 64, u' ');
    auto rodape = [&] {
        return QStringList{traco, QStringLiteral(" LOJA: 001 - CAIXA: %1 - OPERADOR(A): CAIXA UM").arg(caixa, 3, 10, QLatin1Char('0')),
                           igual, " Caravo ", "", igual, " ", " ", " "};
    };
    auto impresso = [&] {
        QStringList l = Impresso();
        for (QString& s : l)
            if (s.startsWith(" Data: "))
                s = " Data: *";
        return l;
    };

    // no consumer, PIX only
    const int pix = GravarVenda({{"ID_CAIXA", caixa}, {"STATUS", "ABERTO"}, {"TIPO_NF", "PDV"}, {"QTDE_PRODUTOS", "2"},
                                 {"VALOR_PRODUTOS", "25.8"}, {"TOTAL_NF", "25.8"}, {"VLR_PIX", "25.8"}},
                                {{"CAFE TORRADO", "7891000100103", "2", "12.9", false, "0"}});
    Tela().CupomNaoFiscal(pix);
    EXPECT_EQ(Texto(impresso()), Texto(cab(pix) + QStringList{igual, titulos, traco,
                                                 Centralizar("0001 7891000100103 CAFE TORRADO     UN     2     12,90     25,80", 64, u' '),
                                                 traco, v(" QTDE. TOTAL DE ITENS:", "2"), v(" VALOR TOTAL R$:", "25,80"),
                                                 v(" VALOR A PAGAR R$:", "25,80"), traco,
                                                 QStringLiteral(" FORMA PAGAMENTO:").leftJustified(20) +
                                                     QStringLiteral("VALOR PAGO:").rightJustified(43),
                                                 v(" PIX", "25,80")} + rodape()));
    TQueryPtr s = Abrir("SELECT STATUS, NFE_TRANSMITIDO FROM VENDAS WHERE CODIGO=:V", {{"V", pix}});
    EXPECT_EQ(s->Fields(0).AsString(), "SIM");
    EXPECT_EQ(s->Fields(1).AsString(), "NAO");

    // a registered consumer, two store-credit instalments and a cheque, a long description, a weighed line
    const int prazo = GravarVenda({{"ID_CAIXA", caixa}, {"STATUS", "ABERTO"}, {"TIPO_NF", "PDV"}, {"ID_CLIENTE", 2},
                                   {"ID_FORMAPAGTO", 4}, {"QTDE_PRODUTOS", "2"}, {"VALOR_PRODUTOS", "129.4"},
                                   {"VLR_DESCONTO", "4.4"}, {"TOTAL_NF", "125"}},
                                  {{"BISCOITO RECHEADO DE CHOCOLATE", "789", "1", "100", false, "0"},
                                   {"QUEIJO MINAS", "", "0.735", "40", true, "0"}});
    for (const auto& [doc, venc, valor, especie] :
         {std::tuple{"1/2", QDate(2026, 2, 4), "50", "CREDITOLOJA"}, std::tuple{"2/2", QDate(2026, 3, 6), "50", "CREDITOLOJA"},
          std::tuple{"000123", QDate(2026, 1, 30), "25", "CHEQUE"}})
        Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, NOTAFISCAL, DOCUMENTO, VENCIMENTO, VALOR, ESPECIE) "
             "VALUES (1, :V, :V, :D, :VE, :VA, :E)",
             {{"V", prazo}, {"D", doc}, {"VE", venc}, {"VA", valor}, {"E", especie}});
    Tela().mCliente.Limpar();
    Tela().CupomNaoFiscal(prazo);
    EXPECT_EQ(Texto(impresso()),
              Texto(cab(prazo) +
                  QStringList{Centralizar(QStringLiteral("CNPJ/CPF: 529.982.247-25 - Nome: MARIA"), 64, u' '), igual, titulos, traco,
                              Centralizar("0001 789           BISCOITO RECHEAD UN     1    100,00    100,00", 64, u' '),
                              Centralizar("0002               QUEIJO MINAS     UN 0,735     40,00     29,40", 64, u' '),
                              traco, v(" QTDE. TOTAL DE ITENS:", "2"), v(" VALOR TOTAL R$:", "129,40"),
                              v(" DESCONTOS:", "4,40"), v(" VALOR A PAGAR R$:", "125,00"), traco,
                              QStringLiteral(" PARCELAMENTO:").leftJustified(23) + QStringLiteral("VALOR A PAGAR:").rightJustified(40),
                              QStringLiteral("CREDIARIO 2X").leftJustified(53) + "  100,00  ",
                              QStringLiteral("Cheque").leftJustified(53) + "   25,00  ", traco,
                              QStringLiteral(" PARCELA:        VENCIMENTO:          VALOR:").leftJustified(64),
                              QStringLiteral(" 1/2             04/02/2026           50,00"),
                              QStringLiteral(" 2/2             06/03/2026           50,00"), " ",
                              QStringLiteral(" Nº Cheque:        VENCIMENTO:          VALOR:").leftJustified(64),
                              QStringLiteral(" 000123          30/01/2026           25,00"), " ", " ", " ", QString(50, u'-'),
                              QStringLiteral(" ASSINATURA DO CLIENTE:").leftJustified(50), " "} +
                  rodape()));
}

// Two operators on one terminal, the shift changed with the first one's sale open: the second
// operator's F3 takes up only her own sale, the one "Deseja restaurar?" asks about, and its money
// goes to her register; the first one's sale is never shown or moved, and waits for him.
TEST_F(CaixaTest, ShiftChangeTakesUpOnlyTheOperatorsOwnSale)
{
    DefinirTerminalFiscal(false);
    const int caixaUm = AbrirCaixa(1);
    const auto abertaDe = [](int usuario) {
        TQueryPtr q = Abrir("SELECT CODIGO FROM VENDAS WHERE STATUS='ABERTO' AND ID_USUARIO=:U", {{"U", usuario}});
        return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
    };
    const auto trocarOperador = [this](int usuario, const char* nome) {
        tela->hide();
        tela.reset();
        Usuario->SetID(usuario);
        Usuario->SetNome(QString::fromLatin1(nome));
    };
    const auto restaurar = [this] {
        respostas->Responder(true); // "Há uma venda pendente... Deseja restaurar?"
        QTest::keyClick(Tela().EdtProdutoP, Qt::Key_F3);
        return Tela().CodigoVenda();
    };
    QTest::keyClick(Tela().EdtProdutoP, Qt::Key_F3);
    Vender("7891000100103");
    const int doUm = abertaDe(1);
    ASSERT_GT(doUm, 0);

    trocarOperador(2, "CAIXA DOIS");
    const int caixaDois = AbrirCaixa(2);
    QTest::keyClick(Tela().EdtProdutoP, Qt::Key_F3);
    const int doDois = abertaDe(2);
    ASSERT_GT(doDois, 0);
    EXPECT_EQ(Tela().CodigoVenda(), doDois);
    Vender("7891000100103");
    trocarOperador(2, "CAIXA DOIS"); // the screen closed and opened again

    EXPECT_EQ(restaurar(), doDois);
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Há uma venda pendente... Deseja restaurar?"));
    Vender("7891000100103");
    EXPECT_EQ(Linhas(doDois), 2);
    EXPECT_EQ(Linhas(doUm), 1);
    PagarEmDinheiro(Tela(), QStringLiteral("30"));
    EXPECT_EQ(Abrir("SELECT STATUS FROM VENDAS WHERE CODIGO=:V", {{"V", doDois}})->Fields(0).AsString(), "SIM")
        << respostas->Ultimo().Texto.toStdString();
    TQueryPtr m = Abrir("SELECT COUNT(*), MIN(ID_CAIXA), MAX(ID_CAIXA), SUM(VLR_CREDITO) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V",
                        {{"V", doDois}});
    EXPECT_EQ(m->Fields(0).AsInteger(), 1);
    EXPECT_EQ(m->Fields(1).AsInteger(), caixaDois);
    EXPECT_EQ(m->Fields(2).AsInteger(), caixaDois);
    EXPECT_EQ(m->Fields(3).AsCurrency(), M("25.80"));
    TQueryPtr um = Abrir("SELECT STATUS, ID_USUARIO, ID_CAIXA FROM VENDAS WHERE CODIGO=:V", {{"V", doUm}});
    EXPECT_EQ(um->Fields(0).AsString(), "ABERTO");
    EXPECT_EQ(um->Fields(1).AsInteger(), 1);
    EXPECT_EQ(um->Fields(2).AsInteger(), caixaUm);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_CAIXA=:C AND ID_VENDA > 0", {{"C", caixaUm}})->Fields(0).AsInteger(), 0);

    // with no sale of her own, a new one: the other operator's is not offered
    respostas->Limpar();
    QTest::keyClick(Tela().EdtProdutoP, Qt::Key_F3);
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
    const int nova = Tela().CodigoVenda();
    EXPECT_NE(nova, doUm);
    EXPECT_EQ(abertaDe(2), nova);
    QTest::keyClick(Tela().EdtProdutoP, Qt::Key_F6);
    respostas->Limpar();

    trocarOperador(1, "CAIXA UM");
    EXPECT_EQ(restaurar(), doUm);
    EXPECT_EQ(Linhas(doUm), 1);
}

// A register is not closed while a sale with lines is open in it (the message names the sale and
// the terminal), on whichever terminal its owner closes it; another operator's says whose it is
// and where it is open.
TEST_F(CaixaTest, RegisterClosedByItsOwnerAnywhereOnceItsSalesAreDone)
{
    DefinirTerminalFiscal(false);
    const int caixa = AbrirCaixa(1);
    const int venda = VendaDeUmItem(Tela());
    ASSERT_GT(venda, 0);
    const int outro = AbrirCaixa(2, "0", QStringLiteral("PDV02"));
    const QString terminal = BaseDados->NomeTerminal;
    BaseDados->NomeTerminal = QStringLiteral("RETAGUARDA"); // the office's computer
    struct Volta
    {
        QString t;
        ~Volta() { BaseDados->NomeTerminal = t; }
    } volta{terminal};
    auto caixaTela = std::make_unique<TFrmCaixa>();
    caixaTela->show();
    QApplication::processEvents();
    VigiaModal vigia;
    bool fechamento = false;
    vigia.QuandoAbrir<TFrmFecharCaixa>([&](TFrmFecharCaixa* d) {
        fechamento = true;
        QTest::keyClick(d, Qt::Key_F5);
    });
    const auto fechar = [&](int qual) {
        caixaTela->btnAtualizar->click();
        caixaTela->LbCaixa->setCurrentIndex(caixaTela->LbCaixa->findData(qual));
        respostas->Limpar();
        fechamento = false;
        caixaTela->btnFechaCaixa->click();
        return respostas->Quantidade() ? respostas->Ultimo().Texto : QString();
    };
    const auto status = [](int qual) {
        return Abrir("SELECT STATUS FROM CAIXA WHERE ID=:I", {{"I", qual}})->Fields(0).AsString().trimmed();
    };
    // the user's own register, opened on PDV01, is found here
    EXPECT_TRUE(caixaTela->btnFechaCaixa->isVisible());
    EXPECT_EQ(fechar(caixa), QStringLiteral("O caixa %1 não foi fechado: a venda %2 está aberta no terminal PDV01.\r"
                                            "Conclua (F5) ou cancele (F6) essa venda no PDV do terminal PDV01 (F3 a "
                                            "restaura) e feche o caixa depois.")
                                 .arg(caixa)
                                 .arg(venda));
    EXPECT_FALSE(fechamento);
    EXPECT_EQ(status(caixa), "ABERTO");
    EXPECT_EQ(fechar(outro), QStringLiteral("O caixa Nº %1 é do(a) operador(a) CAIXA DOIS (aberto no terminal PDV02): só "
                                            "quem o abriu pode fechá-lo.\rO seu caixa aberto é o Nº %2 (terminal PDV01): "
                                            "escolha-o na lista \"CAIXA\".")
                                 .arg(outro)
                                 .arg(caixa));
    EXPECT_EQ(status(outro), "ABERTO");

    // the sale concluded on its terminal, the owner closes the register from the office
    BaseDados->NomeTerminal = terminal;
    PagarEmDinheiro(Tela(), QStringLiteral("20"));
    ASSERT_EQ(Abrir("SELECT STATUS FROM VENDAS WHERE CODIGO=:V", {{"V", venda}})->Fields(0).AsString(), "SIM")
        << respostas->Ultimo().Texto.toStdString();
    BaseDados->NomeTerminal = QStringLiteral("RETAGUARDA");
    // the office's computer has no receipt printer: only that is said
    const QString depois = fechar(caixa);
    EXPECT_TRUE(depois.isEmpty() || depois.startsWith(QStringLiteral("A impressão não saiu"))) << depois.toStdString();
    EXPECT_TRUE(fechamento);
    EXPECT_EQ(status(caixa), "FECHADO");
    EXPECT_EQ(Abrir("SELECT VLR_CAIXA_DINHEIRO FROM CAIXA WHERE ID=:I", {{"I", caixa}})->Fields(0).AsCurrency(), M("12.90"));
    Impresso();
    caixaTela.reset();
}

// A sale left open in a register closed since (by a road that did not ask, or a crash) is taken
// up into the operator's open register, by F3 or at F5 with the screen still open; with no
// register of the operator's open, F5 concludes nothing.
TEST_F(CaixaTest, SaleOfAClosedRegisterGoesToTheOperatorsOpenOne)
{
    DefinirTerminalFiscal(false);
    for (const bool restaurada : {true, false}) {
        SCOPED_TRACE(restaurada ? "F3" : "F5");
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM CAIXA");
        const int ontem = AbrirCaixa(1);
        const int venda = VendaDeUmItem(Tela());
        ASSERT_GT(venda, 0);
        Exec("UPDATE CAIXA SET STATUS='FECHADO' WHERE ID=:I", {{"I", ontem}});
        if (restaurada) {
            tela->hide();
            tela.reset();
        }
        // no register open: F5 says so and nothing is booked
        respostas->Limpar();
        QTest::keyClick(Tela().EdtProdutoP, restaurada ? Qt::Key_F3 : Qt::Key_F5);
        EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QStringLiteral("Caixa está fechado: Abra o Caixa")))
            << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(Abrir("SELECT STATUS FROM VENDAS WHERE CODIGO=:V", {{"V", venda}})->Fields(0).AsString(), "ABERTO");

        const int hoje = AbrirCaixa(1);
        if (restaurada) {
            respostas->Responder(true); // "Há uma venda pendente... Deseja restaurar?"
            QTest::keyClick(Tela().EdtProdutoP, Qt::Key_F3);
            ASSERT_EQ(Tela().CodigoVenda(), venda);
            EXPECT_EQ(Abrir("SELECT ID_CAIXA FROM VENDAS WHERE CODIGO=:V", {{"V", venda}})->Fields(0).AsInteger(), hoje);
        }
        PagarEmDinheiro(Tela(), QStringLiteral("20"));
        TQueryPtr v = Abrir("SELECT STATUS, ID_CAIXA FROM VENDAS WHERE CODIGO=:V", {{"V", venda}});
        EXPECT_EQ(v->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(v->Fields(1).AsInteger(), hoje);
        TQueryPtr m = Abrir("SELECT COUNT(*), MIN(ID_CAIXA), CAST(SUM(VLR_CREDITO) AS VARCHAR(20)) FROM CAIXA_MOVIMENTO "
                            "WHERE ID_VENDA=:V", {{"V", venda}});
        EXPECT_EQ(m->Fields(0).AsInteger(), 1);
        EXPECT_EQ(m->Fields(1).AsInteger(), hoje);
        EXPECT_EQ(m->Fields(2).AsString(), "12.90");
        tela->hide();
        tela.reset();
    }
}

// A sale begun in a register closed since, its lines typed afterwards: F5 takes it into the
// operator's open register before its NFC-e goes to SEFAZ, so while the document is unresolved
// there that register is not closed from its window; once SEFAZ authorises it, F5 books the cash
// into it.
TEST_F(CaixaTest, SaleAtSefazHoldsTheRegisterItIsConcludedInto)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    ResponderEnviosCom(sefaz, 778);
    const int ontem = Abrir("SELECT MAX(ID) FROM CAIXA")->Fields(0).AsInteger();
    const auto fechar = [&](int caixa) {
        respostas->Limpar();
        TFrmFecharCaixa d;
        d.EditNumeroCaixa->setText(QString::number(caixa));
        d.show();
        QTest::keyClick(&d, Qt::Key_F5);
        return Abrir("SELECT STATUS FROM CAIXA WHERE ID=:I", {{"I", caixa}})->Fields(0).AsString().trimmed();
    };
    TFrmPDV& t = Tela();
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    const int venda = VendaAberta();
    ASSERT_GT(venda, 0);
    ASSERT_EQ(fechar(ontem), "FECHADO"); // nothing typed yet
    const int hoje = AbrirCaixa(1);
    Vender("7891000100103");
    PagarEmDinheiro(t, QStringLiteral("20"));
    ASSERT_EQ(LinhaVenda(venda)->Fields(0).AsString(), "ABERTO");
    ASSERT_FALSE(LinhaVenda(venda)->Fields(3).AsString().isEmpty()); // its key went to SEFAZ, unresolved
    EXPECT_EQ(Abrir("SELECT ID_CAIXA FROM VENDAS WHERE CODIGO=:V", {{"V", venda}})->Fields(0).AsInteger(), hoje);

    EXPECT_EQ(fechar(hoje), "ABERTO");
    EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(
        QStringLiteral("O caixa %1 não foi fechado: a venda %2 está aberta no terminal PDV01.").arg(hoje).arg(venda)))
        << respostas->Ultimo().Texto.toStdString();

    sefaz.AutorizarLotes();
    ConcluirComPagamentoGravado(t);
    EXPECT_EQ(LinhaVenda(venda)->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
    TQueryPtr m = Abrir("SELECT COUNT(*), MIN(ID_CAIXA), CAST(SUM(VLR_CREDITO) AS VARCHAR(20)) FROM CAIXA_MOVIMENTO "
                        "WHERE ID_VENDA=:V", {{"V", venda}});
    EXPECT_EQ(m->Fields(0).AsInteger(), 1);
    EXPECT_EQ(m->Fields(1).AsInteger(), hoje);
    EXPECT_EQ(m->Fields(2).AsString(), "12.90");
    Impresso();
}

// The sale's row and lines keep the taxes its NFC-e states, not the counter's provisional ones:
// goods withheld before (CST 60) carry no own ICMS, PIS and COFINS are on the net value less ICMS.
TEST_F(CaixaTest, NFCeRowKeepsTheTaxesItsDocumentStates)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararVendaNFCe(sefaz);
    Exec("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = 3");
    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 60, ALIQ_ICMS = 18, ID_CST_PIS = 1, ID_CST_COFINS = 1, ALIQ_PIS = 1.65, "
         "ALIQ_COFINS = 7.6, ID_CEST = '0300100' WHERE CODIGO = 3");
    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 0, ALIQ_ICMS = 18, ID_CST_PIS = 1, ID_CST_COFINS = 1, ALIQ_PIS = 1.65, "
         "ALIQ_COFINS = 7.6 WHERE CODIGO = 2");
    CarregarParametros();
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t); // 12,90 of CST 60
    ASSERT_GT(v, 0);
    Vender("10");                   // 2,00 of CST 00
    PagarEmDinheiro(t, QStringLiteral("20"));
    const auto texto = [&](const char* sql) {
        return Abrir(QString::fromLatin1(sql), {{"V", v}})->Fields(0).AsString().trimmed();
    };
    ASSERT_EQ(texto("SELECT STATUS FROM VENDAS WHERE CODIGO = :V"), "SIM") << respostas->Ultimo().Texto.toStdString();
    const QString xml = QString::fromUtf8(LerArquivoTeste(texto("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = :V")));
    const auto total = [&](const char* tag) {
        const QRegularExpression r(QStringLiteral("<ICMSTot>.*<%1>([^<]*)</%1>").arg(QLatin1String(tag)),
                                   QRegularExpression::DotMatchesEverythingOption);
        return r.match(xml).captured(1);
    };
    EXPECT_EQ(total("vICMS"), "0.36");
    EXPECT_EQ(total("vPIS"), "0.24");    // 0,21 + 0,03 (1,64)
    EXPECT_EQ(total("vCOFINS"), "1.10"); // 0,98 + 0,12
    const struct
    {
        const char* sql;
        const char* tag;
    } colunas[] = {
        {"SELECT CAST(CAST(ICMS_VALOR AS NUMERIC(18,2)) AS VARCHAR(20)) FROM VENDAS WHERE CODIGO = :V", "vICMS"},
        {"SELECT CAST(CAST(VLR_PIS AS NUMERIC(18,2)) AS VARCHAR(20)) FROM VENDAS WHERE CODIGO = :V", "vPIS"},
        {"SELECT CAST(CAST(VLR_COFINS AS NUMERIC(18,2)) AS VARCHAR(20)) FROM VENDAS WHERE CODIGO = :V", "vCOFINS"},
        {"SELECT CAST(CAST(SUM(VLR_ICMS) AS NUMERIC(18,2)) AS VARCHAR(20)) FROM VENDAS_ITENS WHERE CODIGO = :V", "vICMS"},
        {"SELECT CAST(CAST(SUM(VPIS) AS NUMERIC(18,2)) AS VARCHAR(20)) FROM VENDAS_ITENS WHERE CODIGO = :V", "vPIS"},
        {"SELECT CAST(CAST(SUM(VCOFINS) AS NUMERIC(18,2)) AS VARCHAR(20)) FROM VENDAS_ITENS WHERE CODIGO = :V", "vCOFINS"},
    };
    for (const auto& c : colunas)
        EXPECT_EQ(texto(c.sql), total(c.tag)) << c.sql;
}

// A fractional quantity (weighed goods): the line, the sale's total and the cash taken are what
// the signed document states, each line the exact quantity times price rounded once to the cent by
// ABNT NBR 5891 (a discarded 5 followed by zeros keeps the even cent; SEFAZ's rule 629 accepts R$ 0,01
// either way); rounding it twice charges a cent apart from the document.
TEST_F(CaixaTest, NFCeFractionalQuantityChargesWhatTheDocumentStates)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararVendaNFCe(sefaz);
    const struct
    {
        const char *quantidade, *preco, *valor;
    } casos[] = {
        {"0,500", "12.97", "6.48"},  // 6,485
        {"0,501", "19.99", "10.01"}, // 10,01499, not 10,0150 first
        {"1,5", "0.99", "1.48"},     // 1,485
        {"0,125", "1.00", "0.12"},   // 0,125
        {"0,250", "4.98", "1.24"},   // 1,245
        {"0,350", "16.90", "5.92"},  // 5,915: the even cent above
        {"0,333", "10.00", "3.33"},  // 3,33 exactly
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(testing::Message() << k.quantidade << " x " << k.preco);
        // sold by weight, as fractions are
        Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = :P, BALANCA = 'SIM' WHERE CODIGO = 3", {{"P", k.preco}});
        TFrmPDV& t = Tela();
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender(QString::fromLatin1(k.quantidade) + QStringLiteral("*CAFE"));
        const int v = VendaAberta();
        ASSERT_GT(v, 0);
        PagarEmDinheiro(t, QStringLiteral("20"));
        Impresso();
        TQueryPtr r = Abrir("SELECT STATUS, NFE_ARQUIVO, TOTAL_NF, VALOR_PRODUTOS FROM VENDAS WHERE CODIGO = :V", {{"V", v}});
        ASSERT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
        // the signed file's text, read apart from the program's reader
        const QString xml = QString::fromUtf8(LerArquivoTeste(r->Fields(1).AsString()));
        const auto tag = [&](const char* padrao) {
            return QRegularExpression(QString::fromLatin1(padrao), QRegularExpression::DotMatchesEverythingOption)
                .match(xml)
                .captured(1)
                .toStdString();
        };
        const auto valor = [](Currency c) { return c.ToXml(2).toStdString(); };
        EXPECT_EQ(tag("<det nItem=\"1\">.*?<vProd>([^<]*)</vProd>"), k.valor);
        EXPECT_EQ(tag("<ICMSTot>.*?<vNF>([^<]*)</vNF>"), k.valor);
        EXPECT_EQ(tag("<vTroco>([^<]*)</vTroco>"), valor(Currency(20) - M(k.valor)));
        EXPECT_EQ(valor(r->Fields(2).AsCurrency()), k.valor);
        EXPECT_EQ(valor(r->Fields(3).AsCurrency()), k.valor);
        EXPECT_EQ(valor(Abrir("SELECT VLR_TOTAL FROM VENDAS_ITENS WHERE CODIGO = :V", {{"V", v}})->Fields(0).AsCurrency()), k.valor);
        // the cash the register took
        EXPECT_EQ(valor(Abrir("SELECT SUM(VLR_CREDITO) FROM CAIXA_MOVIMENTO WHERE ID_VENDA = :V AND ESPECIE = 'DINHEIRO'",
                              {{"V", v}})->Fields(0).AsCurrency()),
                  k.valor);
    }
}

// The counter's customer is a final consumer, who resells nothing: goods under substitution (CST 10,
// CSOSN 202) bear no ST and no FCP-ST there (ST is the tax of the buyer's resale: LC 87/1996 art. 6º,
// 8º II). The line, the sale, the payment screen and the NFC-e's vNF are the goods' price, checked by
// the independent calculator. (An earlier reading charged ST on these lines; a consumer paid it.)
TEST_F(CaixaTest, CounterChargesNoSubstitutionToItsConsumer)
{
    struct Caso
    {
        int regime;
        const char* situacao; // the product's CST or CSOSN column and value
        const char* fcp;
        const char* total;    // 12,90: the goods' price
        const char* vST;
        const char* vFCPST;
    };
    const Caso casos[] = {
        {3, "ID_CST_ICMS = 10", "0", "12.90", "0.00", "0.00"},
        {1, "ID_CSOSN_ICMS = 202", "2", "12.90", "0.00", "0.00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.situacao);
        caravo::test::FakeSefaz sefaz;
        sefaz.AutorizarLotes();
        PrepararVendaNFCe(sefaz);
        Exec("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = :R", {{"R", c.regime}});
        Exec(QStringLiteral("UPDATE CAD_PRODUTOS SET %1, ALIQ_ICMS = 18, ALIQ_ICMS1 = 40, ALIQ_ICMS_FCP = :F, "
                            "ID_CEST = '0300100' WHERE CODIGO = 3").arg(QLatin1String(c.situacao)),
             {{"F", QString::fromLatin1(c.fcp)}});
        CarregarParametros();
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        const Currency total = M(c.total);
        EXPECT_EQ(t.lblTotalItem->text(), total.ToBR(2));
        EXPECT_EQ(t.lblValorTotal->text(), QStringLiteral("R$ ") + total.ToBR(2));
        // the payment screen asks for the document's total
        QString aPagar;
        {
            VigiaModal m;
            m.QuandoAbrir<TFrmPgtoPDV>([&](TFrmPgtoPDV* p) {
                aPagar = p->lblPagar->text();
                p->reject();
            });
            QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
        }
        EXPECT_TRUE(aPagar.contains(total.ToBR(2))) << aPagar.toStdString();
        PagarEmDinheiro(t, QStringLiteral("20"));
        TQueryPtr r = Abrir("SELECT STATUS, TOTAL_NF, VALORDINHEIRO, TROCO, VALORRECEBIDO, NFE_ARQUIVO FROM VENDAS WHERE CODIGO = :V",
                            {{"V", v}});
        ASSERT_EQ(r->FieldByName("STATUS").AsString().trimmed(), "SIM") << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(r->FieldByName("TOTAL_NF").AsCurrency(), total);
        EXPECT_EQ(r->FieldByName("VALORDINHEIRO").AsCurrency(), total) << "cash kept net of change";
        EXPECT_EQ(r->FieldByName("TROCO").AsCurrency(), Currency(20) - total);
        const QByteArray xml = LerArquivoTeste(r->FieldByName("NFE_ARQUIVO").AsString());
        const auto tag = [&](const char* grupo, const char* nome) {
            const QRegularExpression e(QStringLiteral("<%1>.*<%2>([^<]*)</%2>").arg(QLatin1String(grupo), QLatin1String(nome)),
                                       QRegularExpression::DotMatchesEverythingOption);
            return e.match(QString::fromUtf8(xml)).captured(1);
        };
        EXPECT_EQ(tag("ICMSTot", "vNF"), total.ToXml(2));
        EXPECT_EQ(tag("ICMSTot", "vST"), QLatin1String(c.vST));
        EXPECT_EQ(tag("ICMSTot", "vFCPST"), QLatin1String(c.vFCPST));
        // what was handed over less the change is what the document states
        EXPECT_EQ(M(tag("detPag", "vPag").toLatin1().constData()) - M(tag("pag", "vTroco").toLatin1().constData()), total);
        OperacaoFiscal op;
        op.ufEmitente = op.ufDestinatario = QStringLiteral("PR");
        op.contribuinte = false;
        op.simplesNacional = c.regime == 1;
        op.sublimite = c.regime == 2;
        ProdutoFiscal f;
        f.cst = c.regime == 1 ? -1 : 10;
        f.csosn = c.regime == 1 ? 202 : -1;
        f.aliquota = Currency(18);
        f.mva = Currency(40);
        f.fcp = M(c.fcp);
        f.cstPis = f.cstCofins = 49;
        const ResultadoCalculadora calc = ConferirImpostos(xml, op, {ItemFiscal{f, false, {}, false, {}}});
        EXPECT_TRUE(calc.diferencas.isEmpty()) << calc.diferencas.join(u'\n').toStdString();
    }
}

// A receipt terminal issues no document, so nothing states a substitution: the customer pays the
// price, and the line and the register see no tax added to it.
TEST_F(CaixaTest, NonFiscalSaleChargesNoSubstitution)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    DefinirTerminalFiscal(false);
    Exec("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = 3");
    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 10, ALIQ_ICMS = 18, ALIQ_ICMS1 = 40, ID_CEST = '0300100' WHERE CODIGO = 3");
    CarregarParametros();
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t);
    ASSERT_GT(v, 0);
    EXPECT_EQ(t.lblTotalItem->text(), QStringLiteral("12,90"));
    EXPECT_EQ(t.lblValorTotal->text(), QStringLiteral("R$ 12,90"));
    PagarEmDinheiro(t, QStringLiteral("12,90"));
    TQueryPtr r = Abrir("SELECT STATUS, TIPO_NF, TOTAL_NF, VALORDINHEIRO, TROCO FROM VENDAS WHERE CODIGO = :V", {{"V", v}});
    ASSERT_EQ(r->FieldByName("STATUS").AsString().trimmed(), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(r->FieldByName("TIPO_NF").AsString().trimmed(), "PDV");
    EXPECT_EQ(r->FieldByName("TOTAL_NF").AsCurrency(), M("12.90"));
    EXPECT_EQ(r->FieldByName("VALORDINHEIRO").AsCurrency(), M("12.90"));
    EXPECT_EQ(r->FieldByName("TROCO").AsCurrency(), Currency());
    EXPECT_EQ(Abrir("SELECT VLR_ICMSST FROM VENDAS_ITENS WHERE CODIGO = :V", {{"V", v}})->Fields(0).AsCurrency(), Currency());
}

// A card form's surcharge on goods under substitution adds no ST at the counter (a consumer bears
// none: LC 87/1996 art. 6º, 8º II): the card pays the goods and the surcharge, and the line's figures
// add up to what the document states.
TEST_F(CaixaTest, CardSurchargeOnSubstitutionGoodsAddsNoSubstitution)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararVendaNFCe(sefaz);
    Exec("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = 3");
    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 10, ALIQ_ICMS = 18, ALIQ_ICMS1 = 40, ID_CEST = '0300100' WHERE CODIGO = 3");
    Exec("DELETE FROM CAD_FORMAPAGTODIAS");
    Exec("DELETE FROM CAD_FORMAPAGTO");
    Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO, ACRESCIMO, DESCONTO, PARCELAMINIMA) "
         "VALUES (12, 'CREDITO 3X JUROS', 'FPCARTAOCREDITO', 10, 0, 0)");
    for (int d : {30, 60, 90})
        Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (12, :D)", {{"D", d}});
    Exec("UPDATE CAD_BANDEIRACARTAO SET CNPJ='01425787000104' WHERE IDFISCAL=0");
    CarregarParametros();
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t); // 12,90, no ST
    ASSERT_GT(v, 0);
    Currency acrescimo, restante;
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmPgtoPDV>([&](TFrmPgtoPDV* p) {
            {
                VigiaModal d;
                d.QuandoAbrir<TFrmRecebimento>([](TFrmRecebimento* r) {
                    r->EditValor->setFocus();
                    r->EditValor->selectAll();
                    QTest::keyClicks(r->EditValor, QStringLiteral("12,90"));
                    QTest::keyClick(r->EditValor, Qt::Key_Return);
                });
                d.QuandoAbrir<TFrmGerarParcelaCartao>([](TFrmGerarParcelaCartao* c) {
                    c->LbFormaPagamento->setCurrentIndex(c->LbFormaPagamento->findData(12));
                    c->EditNSU->setText(QStringLiteral("778899"));
                    QTest::keyClick(c->focusWidget() ? c->focusWidget() : c, Qt::Key_F3);
                    QTest::keyClick(c->focusWidget() ? c->focusWidget() : c, Qt::Key_F5);
                    if (c->isVisible())
                        c->reject();
                });
                QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F3);
            }
            acrescimo = p->FAcrescimo;
            restante = p->mReceber;
            QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F5);
            if (p->isVisible())
                p->reject();
        });
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
    }
    ASSERT_EQ(acrescimo, M("1.29")) << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(restante, Currency());
    TQueryPtr r = Abrir("SELECT STATUS, TOTAL_NF, VALORACRESCIMO, VALORCARTAOCREDITO, VALORDINHEIRO, VALORRECEBIDO, NFE_ARQUIVO "
                        "FROM VENDAS WHERE CODIGO = :V",
                        {{"V", v}});
    ASSERT_EQ(r->FieldByName("STATUS").AsString().trimmed(), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(r->FieldByName("TOTAL_NF").AsCurrency(), M("14.19"));
    EXPECT_EQ(r->FieldByName("VALORACRESCIMO").AsCurrency(), M("1.29"));
    EXPECT_EQ(r->FieldByName("VALORCARTAOCREDITO").AsCurrency(), M("14.19"));
    EXPECT_EQ(r->FieldByName("VALORDINHEIRO").AsCurrency(), Currency());
    EXPECT_EQ(r->FieldByName("VALORRECEBIDO").AsCurrency(), M("14.19"));
    const QByteArray xml = LerArquivoTeste(r->FieldByName("NFE_ARQUIVO").AsString());
    EXPECT_TRUE(xml.contains("<vNF>14.19</vNF>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<vST>0.00</vST>")) << xml.toStdString();
    // both of the line's substitution columns hold what the document states: none
    TQueryPtr i = Abrir("SELECT VLR_TOTAL, VLR_ICMSST, VICMS_ST FROM VENDAS_ITENS WHERE CODIGO = :V", {{"V", v}});
    EXPECT_EQ(i->FieldByName("VLR_ICMSST").AsCurrency(), Currency());
    EXPECT_EQ(i->FieldByName("VICMS_ST").AsCurrency(), Currency());
    EXPECT_EQ(i->FieldByName("VLR_TOTAL").AsCurrency() + M("1.29"), M("14.19"));
}

// Goods under substitution whose product lacks its margin or its rate still sell at the counter:
// a consumer bears no ST (LC 87/1996 art. 6º, 8º II), so nothing of it is missing; the NFC-e goes
// with no question about the margin. (An earlier reading asked for the margin here.)
TEST_F(CaixaTest, SubstitutionGoodsWithoutMarginSellToAConsumer)
{
    struct Caso
    {
        const char* aliquota;
        const char* mva;
    };
    const Caso casos[] = {
        {"18", "0"},
        {"0", "40"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.aliquota) + "/" + c.mva);
        caravo::test::FakeSefaz sefaz;
        sefaz.AutorizarLotes();
        PrepararVendaNFCe(sefaz);
        Exec("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = 3");
        Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 10, ALIQ_ICMS = :A, ALIQ_ICMS1 = :M WHERE CODIGO = 3",
             {{"A", QString::fromLatin1(c.aliquota)}, {"M", QString::fromLatin1(c.mva)}});
        CarregarParametros();
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        respostas->Limpar();
        PagarEmDinheiro(t, QStringLiteral("20"));
        EXPECT_EQ(Abrir("SELECT STATUS FROM VENDAS WHERE CODIGO = :V", {{"V", v}})->Fields(0).AsString().trimmed(), "SIM")
            << respostas->Ultimo().Texto.toStdString();
        EXPECT_FALSE(respostas->Ultimo().Texto.contains(QStringLiteral("substituição"))) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(Abrir("SELECT TOTAL_NF FROM VENDAS WHERE CODIGO = :V", {{"V", v}})->Fields(0).AsCurrency(), M("12.90"));
    }
}

// The figures an open sale's line keeps are the ones its NFC-e then states for it (the same
// calculation), whatever the product's situation: base net of the discount and reduced where the
// CST says so, none where it states no own ICMS, PIS and COFINS on the net value less the ICMS.
TEST_F(CaixaTest, OpenLinesKeepTheTaxesTheirDocumentStates)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararVendaNFCe(sefaz);
    Exec("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = 3");
    Exec("UPDATE CAD_PRODUTOS SET ALIQ_ICMS = 18, ID_CST_PIS = 1, ID_CST_COFINS = 1, ALIQ_PIS = 1.65, ALIQ_COFINS = 7.6, "
         "ALIQ_IPI = 10, ID_CEST = '0300100'");
    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 20, REDBC_ICMS = 33.33 WHERE CODIGO = 3");
    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 60 WHERE CODIGO = 2");
    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 70, REDBC_ICMS = 10, ALIQ_ICMS1 = 35 WHERE CODIGO = 1");
    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 40 WHERE CODIGO = 8");
    CarregarParametros();
    TFrmPDV& t = Tela();
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    Vender("ULTIMO"); // 5,00
    Vender("3*10");   // 6,00
    Vender("1");      // 3,50
    Vender("CAFE");   // 12,90, with R$ 1,00 off below
    const int v = VendaAberta();
    ASSERT_GT(v, 0);
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmDescontoVenda>([](TFrmDescontoVenda* d) {
            d->EditDescontoValor->setFocus();
            QTest::keyClicks(d->EditDescontoValor, "1,00");
            QTest::keyClick(d->EditDescontoValor, Qt::Key_F5);
        });
        t.findChild<QPushButton*>("btnDescItem")->click();
    }
    const char* const colunas[] = {"BASE_ICMS", "VLR_ICMS", "VPIS", "VCOFINS", "VLR_IPI", "BICMS_ST", "VLR_ICMSST", "VLR_DESCONTO"};
    QList<QMap<QString, Currency>> abertas;
    {
        TQueryPtr i = Abrir("SELECT * FROM VENDAS_ITENS WHERE CODIGO = :V ORDER BY ITEM", {{"V", v}});
        for (; !i->Eof(); i->Next()) {
            QMap<QString, Currency> l;
            for (const char* c : colunas)
                l.insert(QLatin1String(c), i->FieldByName(QLatin1String(c)).AsCurrency());
            abertas << l;
        }
    }
    ASSERT_EQ(abertas.size(), 4);
    EXPECT_EQ(abertas.at(3).value("VLR_DESCONTO"), Currency(1));
    PagarEmDinheiro(t, QStringLiteral("50"));
    TQueryPtr r = Abrir("SELECT STATUS, NFE_ARQUIVO FROM VENDAS WHERE CODIGO = :V", {{"V", v}});
    ASSERT_EQ(r->FieldByName("STATUS").AsString().trimmed(), "SIM") << respostas->Ultimo().Texto.toStdString();
    const QByteArray xml = LerArquivoTeste(r->FieldByName("NFE_ARQUIVO").AsString());
    const QMap<QString, QString> noXml = {{"BASE_ICMS", "ICMS.vBC"}, {"VLR_ICMS", "ICMS.vICMS"}, {"VPIS", "PIS.vPIS"},
                                          {"VCOFINS", "COFINS.vCOFINS"}, {"VLR_IPI", "IPI.vIPI"}, {"BICMS_ST", "ICMS.vBCST"},
                                          {"VLR_ICMSST", "ICMS.vICMSST"}, {"VLR_DESCONTO", "prod.vDesc"}};
    for (int n = 0; n < abertas.size(); ++n) {
        const QMap<QString, QString> item = FigurasDoItem(xml, n + 1);
        for (auto c = noXml.begin(); c != noXml.end(); ++c) {
            const QString x = item.value(c.value());
            EXPECT_EQ(abertas.at(n).value(c.key()), x.isEmpty() ? Currency() : M(x.toLatin1().constData()))
                << "item " << n + 1 << " " << c.key().toStdString();
        }
    }
    // and the calculator agrees with the document
    OperacaoFiscal op;
    op.ufEmitente = op.ufDestinatario = QStringLiteral("PR");
    op.contribuinte = false;
    const auto produto = [](int cst, const char* reducao, const char* mva) {
        ProdutoFiscal f;
        f.cst = cst;
        f.aliquota = Currency(18);
        f.reducaoBC = M(reducao);
        f.mva = M(mva);
        f.cstPis = f.cstCofins = 1;
        f.aliquotaPis = M("1.65");
        f.aliquotaCofins = M("7.6");
        return f;
    };
    const ResultadoCalculadora calc = ConferirImpostos(
        xml, op,
        {ItemFiscal{produto(40, "0", "0"), false, {}, false, {}}, ItemFiscal{produto(60, "0", "0"), false, {}, false, {}},
         ItemFiscal{produto(70, "10", "35"), false, {}, false, {}}, ItemFiscal{produto(20, "33.33", "0"), false, {}, false, {}}});
    EXPECT_TRUE(calc.diferencas.isEmpty()) << calc.diferencas.join(u'\n').toStdString();
}

// The print question comes after the conclusion's reading of the terminal: a printer moved on
// another computer while the cashier reads it is the one the DANFC-e goes to.
TEST_F(CaixaTest, PrintQuestionOutsideTheConclusionsReading)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararVendaNFCe(sefaz);
    const QString outra = NovaPastaTemporaria() + QStringLiteral("/outra.prn");
    caravo::test::EnquantoPergunta mover(QStringLiteral("Deseja Imprimir a NFCe?"), [&] {
        Exec("UPDATE CONFIG_TERMINAIS SET PORTAESCPOS=:P WHERE NOME='PDV01'", {{"P", outra}});
    });
    TFrmPDV& t = Tela();
    ASSERT_GT(VendaDeUmItem(t), 0);
    Impresso();
    PagarEmDinheiro(t, QStringLiteral("20"));
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Deseja Imprimir a NFCe?"));
    QFile f(outra);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    EXPECT_EQ(EscPosDecoder::QRCodes(bytes).size(), 1);
    EXPECT_TRUE(Impresso().isEmpty());
    Exec("UPDATE CONFIG_TERMINAIS SET PORTAESCPOS=:P WHERE NOME='PDV01'", {{"P", porta}});
}

// Leaving the sale screen with a sale that has lines says the sale is kept for F3 (and keeps the
// register open); "no" stays on the screen.
TEST_F(CaixaTest, LeavingWithASaleOpenSaysItIsKeptForF3)
{
    DefinirTerminalFiscal(false);
    AbrirCaixa(1);
    const int venda = VendaDeUmItem(Tela());
    ASSERT_GT(venda, 0);
    respostas->Limpar();
    respostas->Responder(false);
    Tecla(Qt::Key_Escape);
    EXPECT_EQ(respostas->Ultimo().Texto.toStdString(),
              QStringLiteral("Sair do PDV?\r\rA venda %1 fica aberta e guardada: no próximo F3 neste terminal ela é "
                             "oferecida para restaurar. O caixa não fecha enquanto ela estiver aberta.")
                  .arg(venda)
                  .toStdString());
    EXPECT_TRUE(Tela().isVisible());
}

// The terminal's fiscal kind changed on another computer while the sale screen is open counts at
// the next sale, both ways; a sale begun before goes on as its own kind.
TEST_F(CaixaTest, FiscalKindChangedElsewhereCountsAtTheNextSale)
{
    AbrirCaixa(1);
    for (const bool fiscalAntes : {true, false}) {
        SCOPED_TRACE(fiscalAntes ? "FISCAL -> NAOFISCAL" : "NAOFISCAL -> FISCAL");
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        Exec("DELETE FROM NFE_INUTILIZACOES");
        Exec("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 40");
        DefinirTerminalFiscal(fiscalAntes);
        TFrmPDV& t = Tela();
        EXPECT_EQ(t.lblDocumento->text(), fiscalAntes ? "NFC-e" : "PDV");
        DefinirTerminalFiscal(!fiscalAntes); // from the office
        const int venda = VendaDeUmItem(t);
        ASSERT_GT(venda, 0);
        TQueryPtr v = Abrir("SELECT TIPO_NF, MODELO FROM VENDAS WHERE CODIGO=:V", {{"V", venda}});
        EXPECT_EQ(v->Fields(0).AsString().trimmed(), fiscalAntes ? "PDV" : "NFCE");
        EXPECT_EQ(v->Fields(1).AsString().trimmed(), fiscalAntes ? "PDV" : "65");
        EXPECT_EQ(t.lblDocumento->text(), fiscalAntes ? "PDV" : "NFC-e");
        tela->hide();
        tela.reset();
    }
}

// The company's environment and PIX account changed from another computer while the counter runs
// count at the next sale: its NFC-e states the environment and its PIX goes to the account set then.
TEST_F(CaixaTest, CompanySettingsChangedElsewhereCountAtTheNextSale)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, AGENCIA, CTA_CORRENTE, NOME_CORRENTISTA) "
         "VALUES (9, 1, '237', '1', '2', 'LOJA NOVA CONTA')");
    GravarConfiguracaoEmpresa({{QStringLiteral("PIX_IDBANCO"), 7}, {QStringLiteral("PIX_CHAVE"), QStringLiteral("pix@loja.com.br")}});
    LigarInternet();
    AbrirCaixa(1);
    TFrmPDV& t = Tela();
    struct Caso { const char* ambiente; int conta; const char* tpAmb; };
    for (const Caso& c : {Caso{"1", 9, "2"}, Caso{"0", 7, "1"}}) {
        SCOPED_TRACE(c.ambiente);
        {
            // from the office, between two sales
            std::unique_ptr<TCrvConexao> outra = Banco().NovaConexao();
            ExecComoDono(*outra, QStringLiteral("UPDATE CONFIG_EMPRESAS SET NFE_AMBIENTE = :A, PIX_IDBANCO = :B WHERE EMPRESA = 1"),
                         {{QStringLiteral("A"), QString::fromLatin1(c.ambiente)}, {QStringLiteral("B"), c.conta}});
        }
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        {
            VigiaModal m;
            m.QuandoAbrir<TFrmPgtoPDV>([](TFrmPgtoPDV* p) {
                VigiaModal* dentro = new VigiaModal();
                dentro->QuandoAbrir<TFrmRecebimento>([](TFrmRecebimento* d) {
                    d->EditValor->setFocus();
                    d->EditValor->selectAll();
                    QTest::keyClicks(d->EditValor, QStringLiteral("12,90"));
                    QTest::keyClick(d->EditValor, Qt::Key_Return);
                });
                QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F7);
                delete dentro;
                QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F5);
            });
            QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
        }
        TQueryPtr r = Abrir("SELECT STATUS, NFE_ARQUIVO FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
        ASSERT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
        QFile xml(r->Fields(1).AsString().trimmed());
        ASSERT_TRUE(xml.open(QIODevice::ReadOnly)) << xml.fileName().toStdString();
        const QByteArray nota = xml.readAll();
        const qsizetype ide = nota.indexOf("<ide>");
        ASSERT_GE(ide, 0);
        EXPECT_EQ(nota.mid(nota.indexOf("<tpAmb>", ide) + 7, 1), QByteArray(c.tpAmb));
        EXPECT_EQ(ValorSql(QStringLiteral("SELECT LIST(CTA_CORRENTE) FROM CONTA_CORRENTE_MOVIMENTO WHERE DOCUMENTO = :D"),
                           {{QStringLiteral("D"), QStringLiteral("NFCE: %1").arg(v)}})
                      .toString(),
                  QString::number(c.conta));
        Impresso();
        respostas->Limpar();
    }
}

// Settings of this terminal changed from another computer while the program runs count at the
// next act: the drawer switched on and the printer's port moved, then a non-fiscal receipt.
TEST_F(CaixaTest, TerminalSettingsChangedElsewhereCountAtTheNextAct)
{
    const int caixa = AbrirCaixa(1);
    TFrmPDV& t = Tela();
    const QString outra = NovaPastaTemporaria() + QStringLiteral("/outra.prn");
    auto bytes = [](const QString& arquivo) {
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // from the office: the drawer on, the printer on another port
    Exec("UPDATE CONFIG_TERMINAIS SET ABRIRGAVETA='SIM', PORTAESCPOS=:P WHERE NOME='PDV01'", {{"P", outra}});
    respostas->Limpar();
    TeclaAtiva(Qt::Key_G, Qt::ShiftModifier);
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
    EXPECT_TRUE(bytes(outra).contains("\x1Bp")) << "the drawer opens on the port set elsewhere";
    QFile::remove(outra);

    Exec("UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL='NAOFISCAL' WHERE NOME='PDV01'");
    const int v = GravarVenda({{"ID_CAIXA", caixa}, {"STATUS", "ABERTO"}, {"TIPO_NF", "PDV"}, {"QTDE_PRODUTOS", "1"},
                               {"VALOR_PRODUTOS", "12.9"}, {"TOTAL_NF", "12.9"}, {"VALORDINHEIRO", "12.9"}},
                              {{"CAFE TORRADO", "7891000100103", "1", "12.9", false, "0"}});
    t.CupomNaoFiscal(v);
    EXPECT_TRUE(QString::fromLatin1(EscPosDecoder::Texto(bytes(outra))).contains(QStringLiteral("COMPROVANTE DE VENDA")))
        << respostas->Ultimo().Texto.toStdString();
    EXPECT_TRUE(Impresso().isEmpty()) << "nothing on the port set at the start";
}

// A figure printed for the customer is never cut, however wide: on the sale screen's receipt and on
// its reprint from the list of a non-fiscal terminal, each line's quantity, price and total and the
// receipt's totals print whole, as the printer receives them.
TEST_F(CaixaTest, ReceiptsPrintEveryFigureWhole)
{
    const int caixa = AbrirCaixa(1);
    TFrmPDV& t = Tela();
    Exec("UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL='NAOFISCAL' WHERE NOME='PDV01'");
    struct Caso
    {
        const char* nome;
        const char* quantidade;
        const char* unitario;
        bool peso;
        QStringList figuras; // as the sale screen prints them
    };
    const Caso casos[] = {
        {"usual", "2", "4.5", false, {"4,50", "9,00"}},
        {"total of five digits", "1", "12345.67", false, {"12.345,67"}},
        {"weighed, three decimals", "12.345", "10", true, {"12,345", "10,00", "123,45"}},
        {"price of six digits", "1", "123456.78", false, {"123.456,78"}},
        {"wider than the description gives", "1000", "99999999.99", false, {"1.000", "99.999.999,99", "99.999.999.990,00"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const Currency total = (M(c.quantidade) * M(c.unitario)).Arredondar(2);
        const QString t2 = total.ToXml(2);
        const int v = GravarVenda({{"ID_CAIXA", caixa}, {"STATUS", "ABERTO"}, {"TIPO_NF", "PDV"}, {"QTDE_PRODUTOS", "1"},
                                   {"VALOR_PRODUTOS", t2}, {"TOTAL_NF", t2}, {"VALORDINHEIRO", t2}},
                                  {{"CAFE TORRADO", "7891000100103", c.quantidade, c.unitario, c.peso, "0"}});
        const QString totalBR = total.ToBR(2, true);
        for (int reimpressao = 0; reimpressao < 2; ++reimpressao) {
            Impresso();
            if (reimpressao)
                ImprimirReciboVenda(v);
            else
                t.CupomNaoFiscal(v);
            const QStringList l = Impresso();
            const QString texto = l.join(u'\n');
            ASSERT_TRUE(texto.contains(QStringLiteral("COMPROVANTE DE VENDA"))) << respostas->Ultimo().Texto.toStdString();
            QStringList figuras = c.figuras;
            if (reimpressao) // the reprint writes a count without thousands' separators
                figuras.replaceInStrings(QStringLiteral("1.000"), QStringLiteral("1000"));
            // the item's figures on its line (or on the line of its own that follows it)
            const qsizetype i = l.indexOf(QRegularExpression(QStringLiteral("\\s*0001 .*")));
            ASSERT_GE(i, 0) << texto.toStdString();
            const QString item = (l.value(i) + u' ' + l.value(i + 1)).simplified();
            for (const QString& f : figuras)
                EXPECT_TRUE(QStringLiteral(" %1 ").arg(item).contains(u' ' + f + u' ')) << reimpressao << " " << f.toStdString()
                                                                                       << "\n" << texto.toStdString();
            for (const char* rotulo : {" VALOR TOTAL R$:", " VALOR A PAGAR R$:", " Dinheiro"})
                EXPECT_TRUE(texto.contains(QRegularExpression(QStringLiteral("^%1 +%2$").arg(QRegularExpression::escape(
                                                                                     QString::fromLatin1(rotulo)),
                                                                                 QRegularExpression::escape(totalBR)),
                                                              QRegularExpression::MultilineOption)))
                    << reimpressao << rotulo << "\n" << texto.toStdString();
            for (const QString& linha : l)
                EXPECT_LE(linha.size(), 64) << linha.toStdString();
        }
    }
}

// A receipt printer that is not there: the person reads in Portuguese what failed, that the sale is
// saved and that "Imprimir" tries again.
TEST_F(CaixaTest, MissingPrinterSaysTheSaleIsSavedAndImprimirTriesAgain)
{
    const int caixa = AbrirCaixa(1);
    DefinirTerminalFiscal(false);
    const QString ausente = NovaPastaTemporaria() + QStringLiteral("/desligada/pdv.prn");
    Exec("UPDATE CONFIG_TERMINAIS SET PORTAESCPOS=:P", {{"P", ausente}});
    BaseDados->QryTerminal->Close();
    BaseDados->QryTerminal->Open();
    const int v = GravarVenda({{"ID_CAIXA", caixa}, {"STATUS", "ABERTO"}, {"TIPO_NF", "PDV"}, {"QTDE_PRODUTOS", "1"},
                               {"VALOR_PRODUTOS", "12.9"}, {"TOTAL_NF", "12.9"}, {"VALORDINHEIRO", "12.9"}},
                              {{"CAFE TORRADO", "7891000100103", "1", "12.9", false, "0"}});
    respostas->Limpar();
    Tela().CupomNaoFiscal(v);
    ASSERT_GE(respostas->Quantidade(), 1);
    const QString texto = respostas->Ultimo().Texto;
    EXPECT_TRUE(texto.contains(ausente)) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("não existe"))) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("No such file"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("já está gravad"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("\"Imprimir\""))) << texto.toStdString();
    EXPECT_EQ(Abrir("SELECT STATUS FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), "SIM");
}

// F5 to the end of a sale: one sale paid with 30,00 cash for 25,80, per terminal kind and issuing
// outcome (the NFC-e step stands in through the screen's hook here).
TEST_F(CaixaTest, SaleConclusionRoad)
{
    struct Caso
    {
        const char* nome;
        bool fiscal;
        int emitido;      // -1: the issuing stops; otherwise the SEFAZ status
        bool contingencia;
        const char* status;
        const char* transmitido;
        bool gaveta;
    };
    const Caso casos[] = {
        {"non-fiscal terminal: text receipt, drawer shut", false, 0, false, "SIM", "NAO", false},
        {"authorized", true, 100, false, "SIM", "SIM", true},
        {"offline", true, 0, true, "SIM", "OFFLINE", true},
        {"issuing stopped: the sale stays open", true, -1, false, "ABERTO", "", false},
        {"kind SAT: stops after the payment columns", true, -2, false, "ABERTO", "", false},
    };
    Exec("UPDATE CONFIG_TERMINAIS SET ABRIRGAVETA='SIM'");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM CAIXA");
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        const int caixa = AbrirCaixa(1);
        DefinirTerminalFiscal(c.fiscal);
        Exec("UPDATE CONFIG_EMPRESAS SET SATNFCE=:K", {{"K", c.emitido == -2 ? "SAT" : "NFCE"}});
        bool emitiu = false;
        TFrmPDV::AoEmitirNFCe = [&c, &emitiu](TFrmPDV&, TRetornoNFCe& r) {
            emitiu = true;
            if (c.emitido < 0)
                return false;
            r = TRetornoNFCe{"/nfce/41-nfe.xml", "41000000000000000000000000000000000000000042", "141000000000001", "Autorizado",
                             c.emitido, c.contingencia};
            return true;
        };
        if (tela) {
            tela->hide();
            tela.reset();
        }
        TFrmPDV& t = Tela();
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("2*CAFE"); // 25,80
        const int v = VendaAberta();
        ASSERT_GT(v, 0);
        Impresso();
        PagarEmDinheiro(t, QStringLiteral("30"));
        TQueryPtr r = Abrir("SELECT STATUS, NFE_TRANSMITIDO, NFE_CHAVEACESSO, NFE_PROTOCOLOUSO, NFE_SITUACAOCODIGO, "
                            "VALORDINHEIRO, TROCO FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
        EXPECT_EQ(r->Fields(0).AsString(), c.status);
        EXPECT_EQ(r->Fields(5).AsCurrency(), M("25.80"));
        EXPECT_EQ(r->Fields(6).AsCurrency(), M("4.20"));
        const QByteArray bytes = [&] {
            QFile f(porta);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        EXPECT_EQ(EscPosDecoder::Comandos(bytes, "ESC p").size(), c.gaveta ? 1 : 0);
        TQueryPtr mov = Abrir("SELECT ESPECIE, VLR_CREDITO, TIPO_MOVIMENTO, HISTORICO, ID_CAIXA, DOCUMENTO, ID_VENDA "
                              "FROM CAIXA_MOVIMENTO");
        EXPECT_EQ(emitiu, c.fiscal && c.emitido != -2);
        if (c.emitido < 0) {
            EXPECT_TRUE(mov->IsEmpty());
            EXPECT_EQ(VendaAberta(), v);
            EXPECT_TRUE(t.FPagamentoIniciado);
            Impresso();
            continue;
        }
        EXPECT_EQ(r->Fields(1).AsString(), c.transmitido);
        EXPECT_EQ(VendaAberta(), 0);
        EXPECT_FALSE(t.FVendaIniciada);
        ASSERT_EQ(mov->RecordCount(), 1);
        EXPECT_EQ(mov->Fields(0).AsString(), "DINHEIRO");
        EXPECT_EQ(mov->Fields(1).AsCurrency(), M("25.80"));
        EXPECT_EQ(mov->Fields(2).AsString(), "A VISTA");
        EXPECT_EQ(mov->Fields(3).AsString(), QStringLiteral("ORIGEM: %1 | CÓDIGO DA VENDA: %2 | TIPO DE MOVIMENTAÇÃO: A VISTA")
                                                 .arg(c.fiscal ? "NFCE" : "PDV")
                                                 .arg(v));
        EXPECT_EQ(mov->Fields(4).AsInteger(), caixa);
        EXPECT_EQ(mov->Fields(6).AsInteger(), v);
        const QString texto = De850(EscPosDecoder::Texto(bytes));
        if (c.fiscal) {
            EXPECT_EQ(r->Fields(2).AsString(), "41000000000000000000000000000000000000000042");
            EXPECT_EQ(r->Fields(3).AsString(), "141000000000001");
            EXPECT_EQ(r->Fields(4).AsString(), QString::number(c.emitido));
            EXPECT_FALSE(texto.contains(QStringLiteral("COMPROVANTE DE VENDA")));
        } else {
            EXPECT_TRUE(texto.contains(QStringLiteral("COMPROVANTE DE VENDA: %1").arg(v, 6, 10, QLatin1Char('0'))));
            EXPECT_TRUE(r->Fields(2).AsString().isEmpty());
        }
        Impresso();
    }
    TFrmPDV::AoEmitirNFCe = nullptr;
}

// A conclusion that fails (the row taken to another company meanwhile) or finds the sale concluded
// already (another F5 did it) prints nothing, opens no drawer, mails nothing and says why.
TEST_F(CaixaTest, FailedConclusionPrintsNothing)
{
    struct Caso
    {
        const char* nome;
        bool outraEmpresa; // else: concluded meanwhile
        const char* mensagem;
        const char* status;
    };
    const Caso casos[] = {
        {"the row went to another company", true, "A venda não foi concluída", "ABERTO"},
        {"another F5 concluded it", false, "já estava concluída", "SIM"},
    };
    Exec("UPDATE CONFIG_TERMINAIS SET ABRIRGAVETA='SIM'");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM CAIXA");
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        Exec("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 41");
        AbrirCaixa(1);
        QFile::remove(porta);
        if (tela) {
            tela->hide();
            tela.reset();
        }
        TFrmPDV& t = Tela();
        const TRetornoNFCe autorizada{"/nfce/41-nfe.xml", "41000000000000000000000000000000000000000042", "141000000000001",
                                      "Autorizado", 100, false};
        TFrmPDV::AoEmitirNFCe = [&](TFrmPDV& pdv, TRetornoNFCe& r) {
            r = autorizada;
            const int v = pdv.CodigoVenda();
            if (c.outraEmpresa)
                Exec("UPDATE VENDAS SET EMPRESA = 2 WHERE CODIGO = :V", {{"V", v}});
            else
                pdv.GravarConclusaoVenda(v, &r);
            return true;
        };
        int mails = 0;
        TFrmPDV::AoVendaConcluida = [&mails](TFrmPDV&, int) { ++mails; };
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("2*CAFE");
        const int v = VendaAberta();
        ASSERT_GT(v, 0);
        respostas->Limpar();
        PagarEmDinheiro(t, QStringLiteral("30"));
        TFrmPDV::AoEmitirNFCe = nullptr;
        TFrmPDV::AoVendaConcluida = nullptr;
        EXPECT_TRUE(respostas->Ultimo().Texto.contains(QString::fromUtf8(c.mensagem))) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(mails, 0);
        QFile f(porta);
        EXPECT_FALSE(f.open(QIODevice::ReadOnly) && !EscPosDecoder::Comandos(f.readAll(), "ESC p").isEmpty()) << "drawer opened";
        EXPECT_EQ(Abrir("SELECT STATUS FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), c.status);
        // booked once by the conclusion that took place, never by the one that failed
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsInteger(),
                  c.outraEmpresa ? 0 : 1);
        if (c.outraEmpresa) {
            EXPECT_TRUE(t.EdtProdutoP->isEnabled()) << "the sale stays open for another F5";
            Exec("UPDATE VENDAS SET EMPRESA = 1 WHERE CODIGO = :V", {{"V", v}});
        } else {
            EXPECT_FALSE(t.FVendaIniciada);
        }
        Impresso();
    }
    // the stand-in key names no real document: the rows go with the test
    for (const char* tabela : {"CAIXA_MOVIMENTO", "VENDAS_ITENS", "VENDAS", "NFE_CHAVES"})
        Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(tabela)));
    Exec("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 41");
}

// The write-back of a sale paid in every kind: one movement per kind in order, PIX to the bank
// and the register, the consumer and the imported order; a second run writes nothing.
TEST_F(CaixaTest, ConclusionBooksEveryKindOnce)
{
    const int caixa = AbrirCaixa(1);
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO) VALUES (9, 1, 'ABERTO')");
    GravarConfiguracaoEmpresa({{QStringLiteral("PIX_IDBANCO"), 7}});
    const int v = GravarVenda({{"ID_CAIXA", caixa}, {"STATUS", "ABERTO"}, {"NUMERO_NOTAFISCAL", 77}, {"ID_PEDIDO", 9},
                               {"ID_FORMAPAGTO", 4}, {"TOTAL_NF", "150"}, {"VALORDINHEIRO", "10"}, {"VALORCARTAODEBITO", "20"},
                               {"VALORCARTAOCREDITO", "30"}, {"VALORPRAZO", "40"}, {"VALORCHEQUE", "25"}, {"VLR_PIX", "25"}},
                              {});
    TFrmPDV& t = Tela();
    t.mCliente.GetByID(2);
    TRetornoNFCe r;
    r.Status = 100;
    ASSERT_TRUE(t.GravarConclusaoVenda(v, &r));
    EXPECT_FALSE(t.GravarConclusaoVenda(v, &r));
    TQueryPtr m = Abrir("SELECT ESPECIE, VLR_CREDITO, TIPO_MOVIMENTO, FORMA_PAGTO, NOTAFISCAL, HISTORICO FROM CAIXA_MOVIMENTO "
                        "WHERE ID_VENDA=:V ORDER BY CODIGO", {{"V", v}});
    const QStringList esperadas{"DINHEIRO 10 A VISTA", "C-DEBITO 20 CARTÃO DÉBITO", "C-CREDITO 30 CARTÃO CRÉDITO",
                                "PRAZO 40 A PRAZO", "CHEQUE 25 CHEQUE", "PIX 25 PIX"};
    QStringList lidas;
    for (m->First(); !m->Eof(); m->Next()) {
        lidas << m->Fields(0).AsString() + " " + m->Fields(1).AsCurrency().ToBR(0, false) + " " + m->Fields(2).AsString();
        EXPECT_EQ(m->Fields(3).AsInteger(), 4);
        EXPECT_EQ(m->Fields(4).AsString(), "77");
    }
    EXPECT_EQ(lidas, esperadas);
    m->Last();
    EXPECT_EQ(m->Fields(5).AsString(), "RECEBIMENTO PIX ORIGEM: NFCE | NOTA FISCAL: 77");
    TQueryPtr b = Abrir("SELECT CTA_CORRENTE, VLR_CREDITO, DC, DOCUMENTO, HISTORICO FROM CONTA_CORRENTE_MOVIMENTO");
    ASSERT_EQ(b->RecordCount(), 1);
    EXPECT_EQ(b->Fields(0).AsInteger(), 7);
    EXPECT_EQ(b->Fields(1).AsCurrency(), M("25"));
    EXPECT_EQ(b->Fields(3).AsString(), QStringLiteral("NFCE: %1").arg(v));
    EXPECT_EQ(b->Fields(4).AsString(), "RECEBIMENTO PIX ORIGEM: NFCE | NOTA FISCAL: 77");
    EXPECT_EQ(Abrir("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO=9")->Fields(0).AsString(), "FATURADO");
    TQueryPtr s = Abrir("SELECT ID_CLIENTE, CLIENTE_CPFCNPJ, STATUS FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
    EXPECT_EQ(s->Fields(0).AsInteger(), 2);
    EXPECT_EQ(s->Fields(1).AsString(), "529.982.247-25");
    EXPECT_EQ(s->Fields(2).AsString(), "SIM");
}

// PIX from the windows: the settings window names the account that receives it (another company's
// account is refused) and the key; at the counter F7 asks the amount beside the key, and the
// concluded sale is credited to that account.
TEST_F(CaixaTest, PixSetUpInTheSettingsAndTakenAtTheCounter)
{
    Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, AGENCIA, CTA_CORRENTE, NOME_CORRENTISTA) "
         "VALUES (8, 2, '237', '1', '2', 'OUTRA LOJA')");
    Exec("UPDATE CONFIG_EMPRESAS SET PIX_IDBANCO=NULL, PIX_CHAVE=NULL, CNPJ=:C, INSC_ESTADUAL=NULL",
         {{"C", caravo::test::CNPJ_TESTE}});
    CarregarParametros();
    CertificadoEmArquivo();
    {
        Usuario->SetMaster(true);
        const auto comum = qScopeGuard([] { Usuario->SetMaster(false); });
        TFrmConfigEmpresa f;
        f.show();
        auto* conta = f.findChild<TIDBEditDialog*>(QStringLiteral("EditContaPIX"));
        auto* chave = f.findChild<QLineEdit*>(QStringLiteral("EditChavePIX"));
        ASSERT_TRUE(conta && chave) << "the settings window sets no PIX account";
        for (int i = 0; i < f.PageControl->count(); ++i)
            if (f.PageControl->widget(i)->isAncestorOf(conta))
                f.PageControl->setCurrentIndex(i);
        conta->Edit->setFocus();
        QTest::keyClicks(conta->Edit, QStringLiteral("8"));
        QTest::keyClick(conta->Edit, Qt::Key_Tab);
        respostas->Limpar();
        QTest::mouseClick(f.btnGravar, Qt::LeftButton);
        ASSERT_EQ(respostas->Quantidade(), 1);
        EXPECT_TRUE(respostas->Ultimo().Texto.endsWith(QStringLiteral("A conta corrente 8 não é uma conta desta empresa.")))
            << respostas->Ultimo().Texto.toStdString();
        EXPECT_TRUE(f.isVisible());
        conta->Edit->setFocus();
        conta->Edit->selectAll();
        QTest::keyClicks(conta->Edit, QStringLiteral("7"));
        QTest::keyClick(conta->Edit, Qt::Key_Tab);
        EXPECT_TRUE(qobject_cast<QLineEdit*>(conta->SQLdbFocusControl.data())->text().startsWith("BANCO: 001"));
        chave->setFocus();
        QTest::keyClicks(chave, QStringLiteral("pix@loja.com.br"));
        QTest::mouseClick(f.btnGravar, Qt::LeftButton);
        EXPECT_FALSE(f.isVisible()) << respostas->Ultimo().Texto.toStdString();
    }
    TQueryPtr cfg = Abrir("SELECT PIX_IDBANCO, PIX_CHAVE FROM CONFIG_EMPRESAS WHERE EMPRESA=1");
    EXPECT_EQ(cfg->Fields(0).AsInteger(), 7);
    EXPECT_EQ(cfg->Fields(1).AsString(), "pix@loja.com.br");

    DefinirTerminalFiscal(false);
    AbrirCaixa(1);
    TFrmPDV& t = Tela();
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    Vender("2*CAFE"); // 25,80
    const int v = VendaAberta();
    ASSERT_GT(v, 0);
    QString rotulo;
    bool botao = false;
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmPgtoPDV>([&](TFrmPgtoPDV* p) {
            botao = p->btnPIX->isVisible();
            VigiaModal* dentro = new VigiaModal();
            dentro->QuandoAbrir<TFrmRecebimento>([&rotulo](TFrmRecebimento* d) {
                rotulo = d->lblTipoPagamento->text();
                d->EditValor->setFocus();
                d->EditValor->selectAll();
                QTest::keyClicks(d->EditValor, QStringLiteral("25,80"));
                QTest::keyClick(d->EditValor, Qt::Key_Return);
            });
            QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F7);
            delete dentro;
            QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F5);
        });
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
    }
    EXPECT_TRUE(botao);
    EXPECT_TRUE(rotulo.contains(QStringLiteral("pix@loja.com.br"))) << rotulo.toStdString();
    TQueryPtr r = Abrir("SELECT STATUS, VLR_PIX, VALORRECEBIDO, VALORDINHEIRO FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
    EXPECT_EQ(r->Fields(0).AsString(), "SIM");
    EXPECT_EQ(r->Fields(1).AsCurrency(), M("25.80"));
    EXPECT_EQ(r->Fields(2).AsCurrency(), M("25.80"));
    EXPECT_EQ(r->Fields(3).AsCurrency(), Currency());
    TQueryPtr b = Abrir("SELECT CTA_CORRENTE, VLR_CREDITO FROM CONTA_CORRENTE_MOVIMENTO WHERE DOCUMENTO=:D",
                        {{"D", QStringLiteral("PDV: %1").arg(v)}});
    ASSERT_EQ(b->RecordCount(), 1);
    EXPECT_EQ(b->Fields(0).AsInteger(), 7);
    EXPECT_EQ(b->Fields(1).AsCurrency(), M("25.80"));
}

// The accountant's mail refused by its server: a server without STARTTLS for a password that is
// never sent in clear, or a server that refuses the login. The sale is concluded; the cashier reads
// that the XML was not mailed and the server's own reason, well within the bound the SEFAZ
// exchanges have.
TEST_F(CaixaTest, EmailRecusadoDitoAoCaixa)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    TdmNFe dm;
    dm.CrvMail1.ArquivoCA = caravo::test::ArquivoCATeste();
    QTcpServer internet;
    internet.listen(QHostAddress::LocalHost);
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    AbrirCaixa(1);
    struct Caso
    {
        const char* nome;
        caravo::test::ModoSmtp modo;
        const char* senha;
        const char* motivo;
    };
    const Caso casos[] = {
        {"no STARTTLS offered", caravo::test::ModoSmtp::Simples, "s3nh@-certa", "não oferece conexão segura (STARTTLS)"},
        {"login refused", caravo::test::ModoSmtp::StartTls, "s3nh@-errada", "535 5.7.8 Authentication credentials invalid"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        caravo::test::FakeSmtp smtp(c.modo);
        smtp.ExigirAutenticacao(QStringLiteral("loja@exemplo.test"), QStringLiteral("s3nh@-certa"));
        smtp.Iniciar();
        Parametros->Email.SMTPHost = QStringLiteral("127.0.0.1");
        Parametros->Email.SMTPPorta = smtp.Porta();
        Parametros->Email.Usuario = QStringLiteral("loja@exemplo.test");
        Parametros->Email.Senha = QString::fromLatin1(c.senha);
        Parametros->Email.SSLTSL = false;
        Parametros->NFE.EnviarEmailContador = QStringLiteral("SIM");
        Parametros->NFE.EmailContador = QStringLiteral("contador@exemplo.test");
        TFrmPDV& t = Tela();
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("7891000100103");
        const int v = VendaAberta();
        ASSERT_GT(v, 0);
        respostas->Limpar();
        QElapsedTimer relogio;
        relogio.start();
        PagarEmDinheiro(t, QStringLiteral("20"));
        const qint64 ms = relogio.elapsed();
        EXPECT_EQ(Abrir("SELECT STATUS FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), "SIM");
        QString aviso;
        QStringList todos;
        for (const auto& d : respostas->Dialogos()) {
            todos << d.Texto;
            if (d.Texto.contains(QStringLiteral("não foi enviado por e-mail")))
                aviso = d.Texto;
        }
        EXPECT_EQ(Abrir("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), "100");
        EXPECT_TRUE(aviso.startsWith(QStringLiteral("A venda foi concluída, mas o XML da NFC-e não foi enviado por e-mail:")))
            << todos.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(aviso.contains(QString::fromUtf8(c.motivo))) << aviso.toStdString();
        EXPECT_FALSE(aviso.contains(QStringLiteral("s3nh@")));
        EXPECT_TRUE(smtp.Mensagens().isEmpty());
        EXPECT_LT(ms, dm.CrvNFe1->Configuracoes().WebServices().TimeOut()) << ms;
        Impresso();
    }
}

// The fiscal road: F3, items, F5 with cash; the screen's own component builds, signs and sends
// the NFC-e to the fake SEFAZ (authorized) or, with the probe down, issues it offline; the
// receipt prints on the terminal's printer and the sale row gets the result.
TEST_F(CaixaTest, NFCeIssuedFromTheSale)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    // the accountant gets the XML of an authorized NFC-e, not of an offline one
    caravo::test::FakeSmtp smtp;
    smtp.Iniciar();
    TdmNFe dm;
    Parametros->Email.SMTPHost = QStringLiteral("127.0.0.1");
    Parametros->Email.SMTPPorta = smtp.Porta();
    Parametros->Email.Usuario = QStringLiteral("loja@exemplo.test");
    Parametros->NFE.EnviarEmailContador = QStringLiteral("SIM");
    Parametros->NFE.EmailContador = QStringLiteral("contador@exemplo.test");
    QTcpServer internet;
    internet.listen(QHostAddress::LocalHost);
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    AbrirCaixa(1);

    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        if (offline) {
            internet.close(); // the probe finds nothing listening
            tela->hide();
            tela.reset();
        }
        TFrmPDV& t = Tela();
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("7891000100103"); // 12,90
        Vender("2*1");           // 7,00
        const int v = VendaAberta();
        ASSERT_GT(v, 0);
        Impresso();
        PagarEmDinheiro(t, QStringLiteral("50"));
        // offline, the cashier is told once after the receipt's question
        const auto& dialogos = respostas->Dialogos();
        ASSERT_GE(dialogos.size(), offline ? 2 : 1);
        EXPECT_EQ(dialogos[dialogos.size() - (offline ? 2 : 1)].Texto, QStringLiteral("Deseja Imprimir a NFCe?"));
        if (offline)
            EXPECT_TRUE(respostas->Ultimo().Texto.contains(QStringLiteral("a venda foi emitida offline")))
                << respostas->Ultimo().Texto.toStdString();
        TQueryPtr r = Abrir("SELECT STATUS, NFE_TRANSMITIDO, NFE_CHAVEACESSO, NFE_PROTOCOLOUSO, NFE_SITUACAOCODIGO, "
                            "NFE_ARQUIVO, TOTAL_NF FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
        ASSERT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(r->Fields(1).AsString(), offline ? "OFFLINE" : "SIM");
        const QString chave = r->Fields(2).AsString();
        EXPECT_EQ(chave.size(), 44);
        EXPECT_EQ(chave.mid(34, 1), offline ? "9" : "1"); // tpEmis
        EXPECT_EQ(r->Fields(3).AsString(), offline ? "" : "135240000012345");
        EXPECT_EQ(r->Fields(4).AsString(), offline ? "0" : "100");
        const QByteArray xml = LerArquivoTeste(r->Fields(5).AsString());
        EXPECT_TRUE(xml.contains(offline ? "<NFe" : "<nfeProc")) << r->Fields(5).AsString().toStdString();
        EXPECT_TRUE(xml.contains("<vNF>19.90</vNF>"));
        EXPECT_TRUE(xml.contains("<tPag>01</tPag><vPag>50.00</vPag>"));
        EXPECT_TRUE(xml.contains("<vTroco>30.10</vTroco>"));
        if (!offline)
            EXPECT_EQ(caravo::test::ErrosDeEsquema(xml, caravo::test::EsquemaProcNFe400()), QString());
        EXPECT_TRUE(AssinaturaConfere(xml, QStringLiteral("infNFe")));
        // each line keeps the tax situation its document states
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO=:V AND COALESCE(IDCSTCSOSN, '') = ''", {{"V", v}})
                      ->Fields(0).AsInteger(), 0);
        const QString cst = Abrir("SELECT MIN(IDCSTCSOSN) FROM VENDAS_ITENS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString();
        EXPECT_TRUE(xml.contains(("<CSOSN>" + cst + "</CSOSN>").toLatin1()) || xml.contains(("<CST>" + cst.mid(1) + "</CST>").toLatin1()))
            << cst.toStdString();
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1); // none sent offline
        const QByteArray bytes = [&] {
            QFile f(porta);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        EXPECT_EQ(EscPosDecoder::QRCodes(bytes).size(), offline ? 2 : 1);
        EXPECT_EQ(EscPosDecoder::Comandos(bytes, "ESC p").size(), 1);
        EXPECT_TRUE(QString::fromLatin1(EscPosDecoder::Texto(bytes)).contains(chave.left(4)));
        ASSERT_EQ(smtp.Mensagens().size(), 1);
        EXPECT_EQ(smtp.Mensagens().last().destinatarios, QList<QByteArray>{"contador@exemplo.test"});
        if (!offline)
            EXPECT_TRUE(smtp.Mensagens().last().dados.contains(chave.toLatin1()));
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V AND ESPECIE='DINHEIRO' AND VLR_CREDITO=19.90",
                        {{"V", v}})->Fields(0).AsInteger(), 1);
        Impresso();
    }
}

// The issuer's IE and address corrected on another computer while this screen stays open are what
// the next NFC-e states: the act reads the company's row, not the login's copy.
TEST_F(CaixaTest, NFCeIssuerCorrectedElsewhereIsTheNextDocuments)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    sefaz.AutorizarLotes();
    TFrmPDV& t = Tela();
    auto emitente = [&] {
        const int v = VendaDeUmItem(t);
        PagarEmDinheiro(t, QStringLiteral("20"));
        Impresso();
        const QByteArray xml =
            LerArquivoTeste(Abrir("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString().trimmed());
        const qsizetype i = xml.indexOf("<emit>");
        return i < 0 ? QByteArray() : xml.mid(i, xml.indexOf("</emit>") - i);
    };
    const QByteArray antes = emitente();
    EXPECT_TRUE(antes.contains("<IE>9012345678</IE>")) << antes.toStdString();
    Exec("UPDATE CONFIG_EMPRESAS SET INSC_ESTADUAL = '1234567850', END_ENDERECO = 'RUA DAS PALMEIRAS', "
         "END_NUMERO = '250' WHERE EMPRESA = 1");
    const QByteArray depois = emitente();
    EXPECT_TRUE(depois.contains("<IE>1234567850</IE>")) << depois.toStdString();
    EXPECT_TRUE(depois.contains("<xLgr>RUA DAS PALMEIRAS</xLgr>")) << depois.toStdString();
    EXPECT_TRUE(depois.contains("<nro>250</nro>")) << depois.toStdString();
}

// The company's default CFOP changed on another computer (its settings saved there) while this
// screen stays open is what the next NFC-e states for goods that bring none of their own: the act
// reads the company's row, not the login's copy.
TEST_F(CaixaTest, NFCeDefaultCfopChangedElsewhereIsTheNextDocuments)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    sefaz.AutorizarLotes();
    const auto voltar = qScopeGuard([] { Exec("UPDATE CONFIG_EMPRESAS SET NFE_CFOP_DENTRO_ET = 5102 WHERE EMPRESA = 1"); });
    TFrmPDV& t = Tela();
    // the sale's CFOP, its line's and every CFOP its signed document states
    auto cfops = [&] {
        const int v = VendaDeUmItem(t);
        PagarEmDinheiro(t, QStringLiteral("20"));
        Impresso();
        QStringList r{Abrir("SELECT CFOP FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString().trimmed(),
                      Abrir("SELECT LIST(CFOP) FROM VENDAS_ITENS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString().trimmed()};
        const QByteArray xml =
            LerArquivoTeste(Abrir("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString().trimmed());
        const QRegularExpression cfop(QStringLiteral("<CFOP>(\\d+)</CFOP>"));
        for (const QRegularExpressionMatch& m : cfop.globalMatch(QString::fromUtf8(xml)))
            r << m.captured(1);
        return r;
    };
    EXPECT_EQ(cfops(), (QStringList{"5102", "5102", "5102"}));
    // another terminal saves the company's settings with own production's CFOP (5.101)
    TCrvConexao outro;
    caravo::test::AbrirComoOutroTerminal(outro, Banco().Arquivo());
    outro.ExecSQL(QStringLiteral("UPDATE CONFIG_EMPRESAS SET NFE_CFOP_DENTRO_ET = 5101 WHERE EMPRESA = 1"));
    outro.Commit();
    EXPECT_EQ(Parametros->CFOP.VendaUFInterno, 5102); // the login's copy, not what the act uses
    EXPECT_EQ(cfops(), (QStringList{"5101", "5101", "5101"})) << respostas->Ultimo().Texto.toStdString();
}

// F5 of a paid sale with its NFC-e authorised: the conclusion's reads (terminal and company
// settings, rights, the document's state, the sale row at each step) go to the connection's
// reading transaction, so the server counts only its writes' transactions, and each step reads
// the row as the one before left it.
TEST_F(CaixaTest, NFCeConclusionStartsATransactionPerWriteOnly)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    QTcpServer internet;
    internet.listen(QHostAddress::LocalHost);
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    Exec("UPDATE CONFIG_TERMINAIS SET ABRIRGAVETA='SIM'");
    AbrirCaixa(1);
    TFrmPDV& t = Tela();
    for (int venda = 0; venda < 2; ++venda) {
        SCOPED_TRACE(venda);
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("7891000100103");
        Vender("2*1");
        const int v = VendaAberta();
        ASSERT_GT(v, 0);
        Exec("UPDATE VENDAS SET VALORDINHEIRO=TOTAL_NF, VALORRECEBIDO=TOTAL_NF WHERE CODIGO=:V", {{"V", v}});
        t.ReabrirTabela();
        t.FPagamentoIniciado = true;
        int leituras = 0;
        t.QryVenda->AfterOpen = [&](TCrvQuery&) { ++leituras; };
        const quint64 antes = TransacoesIniciadas();
        t.FinalizarVenda();
        const quint64 transacoes = TransacoesIniciadas() - antes;
        t.QryVenda->AfterOpen = nullptr;
        // the screen's row read once numbered and once authorised, not again between them
        EXPECT_EQ(leituras, 2);
        TQueryPtr r = Abrir("SELECT STATUS, NFE_SITUACAOCODIGO, NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
        ASSERT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(r->Fields(1).AsString(), "100");
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V AND ESPECIE='DINHEIRO' AND VLR_CREDITO=19.90",
                        {{"V", v}})->Fields(0).AsInteger(), 1);
        // signed with its key recorded as sent, authorised and concluded: one transaction each,
        // besides the reading one and what the first conclusion of the screen reads once (the
        // tables' descriptions); the number the row holds already takes none
        EXPECT_LE(transacoes, venda == 0 ? 10u : 4u);
        Impresso();
    }
}

// A company whose IE is "ISENTO" issues its NFC-e with that word; an IE the schema refuses stops the
// sale with a message naming the field, and no XML of the attempt stays in the folders.
TEST_F(CaixaTest, NFCeOfACompanyExemptFromIE)
{
    caravo::test::FakeSefaz sefaz;
    PrepararNFCe(sefaz);
    QString pasta;
    TFrmPDV::AoConfigurarNFCe = [&](TCrvNFe& c) {
        PrepararComponenteNaSefaz(c, sefaz);
        pasta = PrepararPastasDeArquivos(c);
    };
    {
        QTcpServer fechado; // the probe finds nothing listening: offline issue
        fechado.listen(QHostAddress::LocalHost);
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(fechado.serverPort()));
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    }
    AbrirCaixa(1);
    auto xmls = [&] {
        QStringList l;
        for (QDirIterator it(pasta, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            l << it.next();
        return l;
    };
    struct Caso { const char* ie; bool emitida; };
    for (const Caso& c : {Caso{"isento", true}, Caso{"ISENTA", false}}) {
        SCOPED_TRACE(c.ie);
        Exec("UPDATE CONFIG_EMPRESAS SET INSC_ESTADUAL=:I", {{"I", c.ie}});
        CarregarParametros();
        GravarCertificadoEmpresa({}, {}, QStringLiteral("0A1B"));
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        respostas->Limpar();
        PagarEmDinheiro(t, QStringLiteral("20"));
        TQueryPtr r = Abrir("SELECT STATUS, NFE_ARQUIVO FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
        if (c.emitida) {
            ASSERT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
            EXPECT_TRUE(LerArquivoTeste(r->Fields(1).AsString()).contains("<IE>ISENTO</IE>"));
        } else {
            EXPECT_EQ(r->Fields(0).AsString(), "ABERTO");
            bool nomeada = false;
            for (const auto& d : respostas->Dialogos())
                nomeada |= d.Texto.contains(QStringLiteral("Falha na validação dos dados da nota")) && d.Texto.contains(QStringLiteral("IE'"));
            EXPECT_TRUE(nomeada) << respostas->Ultimo().Texto.toStdString();
            EXPECT_EQ(xmls(), QStringList());
        }
        tela->hide();
        tela.reset();
        Impresso();
    }
}

// A terminal without a receipt printer prints one consumer copy of the roll DANFCe on its page
// printer (here a PDF), online and offline alike; only the drawer goes to the receipt port.
// Models that keep their logo at key 1 only take the receipt's logo with the sale screen's own
// printer settings: the NFC-e receipt prints on them too.
TEST_F(CaixaTest, NFCeReceiptOnModelsWithOneLogoKey)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    LigarInternet();
    AbrirCaixa(1);
    for (const char* modelo : {"ppCustomPos", "ppEscZJiang", "ppEscDatecs"}) {
        SCOPED_TRACE(modelo);
        Exec("UPDATE CONFIG_TERMINAIS SET MODELOESCPOS=:M", {{"M", modelo}});
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
        if (tela) {
            tela->hide();
            tela.reset();
        }
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        QFile::remove(porta); // the test decoder reads the Epson family only: these bytes are looked at raw
        PagarEmDinheiro(t, QStringLiteral("20"));
        EXPECT_EQ(Abrir("SELECT STATUS FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), "SIM");
        for (const TDialogo& d : respostas->Dialogos())
            EXPECT_FALSE(d.Texto.contains(QStringLiteral("KeyCode"))) << d.Texto.toStdString();
        const QByteArray bytes = [&] {
            QFile f(porta);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QString chave = Abrir("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString();
        ASSERT_EQ(chave.size(), 44);
        EXPECT_TRUE(bytes.contains(chave.left(4).toLatin1())) << modelo; // the receipt reached the printer
        EXPECT_TRUE(bytes.contains("Caravo - PDV | NFC-e 4.0")) << modelo; // the footer names the program
        EXPECT_FALSE(bytes.contains("Tamix")) << modelo;
        QFile::remove(porta);
        respostas->Limpar();
    }
}

TEST_F(CaixaTest, NFCeOnThePagePrinter)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    DefinirDanfe(QStringLiteral("TELA"));
    const QString pasta = NovaPastaTemporaria(QStringLiteral("impressora"));
    int trabalhos = 0;
    QString saida;
    GanchosRelatorio().CriarImpressora = [&](const TRLPrinterSettings&) {
        auto p = std::make_unique<QPrinter>();
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(saida);
        return p;
    };
    GanchosRelatorio().ImpressaoEnviada = [&](QPrinter&, int) { ++trabalhos; };
    LigarInternet();
    AbrirCaixa(1);

    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        saida = pasta + (offline ? QStringLiteral("/offline.pdf") : QStringLiteral("/online.pdf"));
        trabalhos = 0;
        if (offline) {
            internet.close();
            tela->hide();
            tela.reset();
        }
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        Impresso();
        PagarEmDinheiro(t, QStringLiteral("20"));
        TQueryPtr r = Abrir("SELECT STATUS, NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
        ASSERT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
        const QString chave = r->Fields(1).AsString();
        EXPECT_EQ(trabalhos, 1) << "one copy, even offline";
        const QString texto = TextoPdf(saida).simplified();
        EXPECT_TRUE(texto.contains(QStringLiteral("Caravo - PDV | NFC-e 4.0")) && !texto.contains(QStringLiteral("Tamix"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(chave.right(4))) << texto.toStdString();
        EXPECT_FALSE(texto.contains(QStringLiteral("NÃO ENVIADA")));
        if (offline)
            EXPECT_TRUE(texto.contains(QStringLiteral("Via Consumidor")));
        else
            EXPECT_TRUE(texto.contains(QStringLiteral("Protocolo de Autorização: 135240000012345")));
        const QImage pagina = RenderizarPagina(saida, 1);
        bool qr = false;
        for (const CodigoLido& c : LerCodigos(pagina))
            qr = qr || (c.Formato == u"QRCode" && c.Texto.contains(chave));
        EXPECT_TRUE(qr);
        const QByteArray bytes = [&] {
            QFile f(porta);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        EXPECT_TRUE(EscPosDecoder::QRCodes(bytes).empty());
        EXPECT_EQ(EscPosDecoder::Comandos(bytes, "ESC p").size(), 1);
        Impresso();
    }
    RestaurarGanchosRelatorio();
}

// "Reimprimir Venda..." in the NFC-e list prints the row's document again through the terminal's
// DANFCe: on the receipt printer the bytes the sale printed, with that sale's taxes (not those of
// the sale since); on the page printer and in the back office (no sale screen) the report, shown
// in its preview.
TEST_F(CaixaTest, NFCeReprintedFromTheList)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    TdmNFe dm;
    LigarInternet();
    AbrirCaixa(1);
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t);
    ASSERT_GT(v, 0);
    Impresso();
    PagarEmDinheiro(t, QStringLiteral("20"));
    const QString chave = Abrir("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString();
    ASSERT_EQ(chave.size(), 44) << respostas->Ultimo().Texto.toStdString();
    const QStringList original = Impresso();
    ASSERT_FALSE(original.isEmpty());
    // another sale with other taxes in between
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    Vender("3*1");
    PagarEmDinheiro(t, QStringLiteral("50"));
    Impresso();

    auto reimprimir = [&](QWidget* pai) {
        respostas->Limpar();
        VigiaModal vigia;
        vigia.QuandoAbrir<TFrmManutencaoNFCePDV>([&](TFrmManutencaoNFCePDV* l) {
            EXPECT_TRUE(l->QryNFe->Locate(QStringLiteral("CODIGO"), {v}));
            l->btnReimprimir->click();
            l->reject();
        });
        // the list of the sale screen (its terminal's rows), or the back office's
        TFrmManutencaoNFCePDV l(pai);
        if (!pai) {
            l.FTipoVendaFiscal = true;
            l.FNaturezaFiscal = QStringLiteral("NFCE");
            l.FIDTerminal = Abrir("SELECT ID_CAIXA FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsInteger();
        }
        l.exec();
        EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Deseja reimprimir a NFC-e?"));
    };
    reimprimir(&t);
    // Every line as the sale printed it (taxes of that sale, key, payment), but the item's: the
    // document's own (a homologation document names its first item so); trailing feed aside.
    auto comparavel = [](QStringList l) {
        while (!l.isEmpty() && l.last().trimmed().isEmpty())
            l.removeLast();
        l.removeIf([](const QString& x) { return x.startsWith(QStringLiteral("001 3 ")); });
        return l;
    };
    const QStringList reimpresso = Impresso();
    EXPECT_EQ(Texto(comparavel(reimpresso)), Texto(comparavel(original)));
    EXPECT_EQ(reimpresso.filter(QStringLiteral("Federal R$")), original.filter(QStringLiteral("Federal R$")));
    EXPECT_FALSE(original.filter(QStringLiteral("Federal R$")).isEmpty());

    // The report: previewed, the document's key on it.
    int previas = 0;
    QString texto;
    GanchosRelatorio().Previsualizar = [&](TRLReport&, const std::vector<TRLPagina>& paginas) {
        ++previas;
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        TRLPDFFilter::Gravar(paginas, b, {});
        const QString arquivo = NovaPastaTemporaria(QStringLiteral("previa")) + QStringLiteral("/p.pdf");
        QFile f(arquivo);
        f.open(QIODevice::WriteOnly);
        f.write(b.data());
        f.close();
        texto = TextoPdf(arquivo).simplified();
    };
    GanchosRelatorio().ImpressaoEnviada = [&](QPrinter&, int) { ADD_FAILURE() << "printed without preview"; };
    DefinirDanfe(QStringLiteral("TELA"));
    tela->hide();
    tela.reset();
    TFrmPDV& pagina = Tela(); // the terminal's choice is read when the screen starts
    for (QWidget* pai : {static_cast<QWidget*>(&pagina), static_cast<QWidget*>(nullptr)}) {
        SCOPED_TRACE(pai ? "sale screen" : "back office");
        previas = 0;
        texto.clear();
        reimprimir(pai);
        EXPECT_EQ(previas, 1);
        EXPECT_TRUE(texto.contains(chave.right(4))) << texto.toStdString();
        EXPECT_TRUE(Impresso().isEmpty());
    }
    RestaurarGanchosRelatorio();
}

// Showing the screen sets its component up for NFC-e (a missing certificate file is told then), and
// every status of the component shows in the status window while it works.
TEST_F(CaixaTest, NFCeComponentOnShowAndItsStatus)
{
    caravo::test::FakeSefaz sefaz;
    PrepararNFCe(sefaz);
    int configurado = 0;
    const auto anterior = TFrmPDV::AoConfigurarNFCe;
    TFrmPDV::AoConfigurarNFCe = [&](TCrvNFe& c) {
        ++configurado;
        anterior(c);
    };
    GravarConfiguracaoEmpresa({{QStringLiteral("NFE_CERTIFICADO_LOCAL"), QStringLiteral("nao-existe.pfx")}});
    TFrmPDV& t = Tela();
    EXPECT_EQ(configurado, 1);
    EXPECT_TRUE(respostas->Ultimo().Texto.contains(QStringLiteral("Certificado digital não encontrado"))) << respostas->Ultimo().Texto.toStdString();
    TCrvNFe& c = t.ComponenteNFCe();
    EXPECT_EQ(c.Configuracoes().Geral().ModeloDF(), moNFCe);
    const std::pair<TStatusCrvNFe, const char*> textos[] = {
        {stNFeStatusServico, "Verificando status do serviço..."},
        {stNFeRecepcao, "Enviando dados da NFC-e..."},
        {stNFeRetRecepcao, "Recebendo dados da NFC-e..."},
        {stNFeConsulta, "Consultando NFe..."},
        {stNFeCancelamento, "Enviando cancelamento de NFC-e..."},
        {stNFeInutilizacao, "Enviando pedido de inutilização..."},
        {stNFeRecibo, "Consultando recibo de lote..."},
        {stNFeCadastro, "Consultando cadastro..."},
        {stNFeEmail, "Enviando nota eletrônica por e-mail..."},
        {stNFeCCe, "Enviando carta de correção eletrônica..."},
        {stNFeEvento, "Enviando evento..."},
    };
    for (const auto& [status, texto] : textos) {
        c.SetStatus(status);
        ASSERT_TRUE(FrmStatus && FrmStatus->isVisible()) << texto;
        EXPECT_EQ(FrmStatus->FrmFrameBarraTop1->LblBarraTitulo->text(), "Enviando NFC-e");
        EXPECT_EQ(FrmStatus->lblStatus->text(), QString::fromUtf8(texto));
    }
    for (TStatusCrvNFe fecha : {stIdle, stDistDFeInt}) {
        c.SetStatus(stNFeConsulta);
        c.SetStatus(fecha);
        EXPECT_FALSE(FrmStatus->isVisible()) << int(fecha);
    }
    GravarConfiguracaoEmpresa({{QStringLiteral("NFE_CERTIFICADO_LOCAL"), QString()}});
}

// What SEFAZ answers decides: a duplicate or a lost reply is resolved by the protocol query;
// silence everywhere issues the sale offline under the next number and keeps the first key.
TEST_F(CaixaTest, NFCeUnansweredSendOrDuplicate)
{
    struct Caso
    {
        const char* nome;
        bool autorizacaoResponde; // false: the connection closes without a reply
        bool consultaResponde;
        const char* status, *transmitido;
        int numero; // of the sale afterwards (41 taken first)
    };
    const Caso casos[] = {
        {"204: the query gives the protocol", true, true, "SIM", "SIM", 42},
        {"no reply, the query finds it authorized", false, true, "SIM", "SIM", 42},
        {"no reply at all: next number offline", false, false, "SIM", "OFFLINE", 43},
    };
    QTcpServer internet;
    internet.listen(QHostAddress::LocalHost);
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        caravo::test::FakeSefaz sefaz;
        PrepararNFCe(sefaz);
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        Exec("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 41");
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM CAIXA");
        AbrirCaixa(1);
        QString chave, digest;
        sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [&](const caravo::test::RequisicaoSefaz& r) {
            const auto nfes = caravo::test::FakeSefaz::NFesDoLote(r.mensagem);
            chave = nfes.value(0).chave;
            digest = nfes.value(0).digest;
            caravo::test::RespostaSefaz resposta;
            if (!c.autorizacaoResponde)
                resposta.semResposta = true;
            else
                resposta.resultado = caravo::test::FakeSefaz::RetEnviNFeSincrono({}, 204);
            return resposta;
        });
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&](const caravo::test::RequisicaoSefaz&) {
            caravo::test::RespostaSefaz resposta;
            if (!c.consultaResponde)
                resposta.semResposta = true;
            else
                resposta.resultado = caravo::test::FakeSefaz::RetConsSitNFe(
                    chave, 100, caravo::test::FakeSefaz::ProtNFe(chave, 100, digest, QStringLiteral("141000000000777")));
            return resposta;
        });
        if (tela) {
            tela->hide();
            tela.reset();
        }
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        PagarEmDinheiro(t, QStringLiteral("20"));
        TQueryPtr r = Abrir("SELECT STATUS, NFE_TRANSMITIDO, NFE_CHAVEACESSO, NFE_PROTOCOLOUSO, NUMERO_NOTAFISCAL, "
                            "NFCE_CHAVE_PENDENTE, NFCE_ARQUIVO_PENDENTE, NFE_ASSINADO FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
        ASSERT_EQ(r->Fields(0).AsString(), c.status) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(r->Fields(1).AsString(), c.transmitido);
        EXPECT_EQ(r->Fields(4).AsInteger(), c.numero);
        EXPECT_EQ(r->Fields(7).AsString(), "SIM");
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1);
        if (c.numero == 42) {
            EXPECT_EQ(r->Fields(2).AsString(), chave);
            EXPECT_EQ(r->Fields(3).AsString(), "141000000000777");
            EXPECT_TRUE(r->Fields(5).AsString().isEmpty());
        } else {
            // the first key waits with its file; the sale's own key is the offline one
            EXPECT_EQ(r->Fields(5).AsString(), chave);
            EXPECT_TRUE(LerArquivoTeste(r->Fields(6).AsString()).contains(chave.toLatin1()));
            EXPECT_NE(r->Fields(2).AsString(), chave);
            EXPECT_EQ(r->Fields(2).AsString().mid(34, 1), "9");
            EXPECT_EQ(r->Fields(2).AsString().mid(25, 9), "000000043");
        }
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsInteger(), 1);
        // the cashier reads on the screen that the sale went offline under another number
        if (c.numero == 42)
            EXPECT_TRUE(t.lbStatus->text().isEmpty()) << t.lbStatus->text().toStdString();
        else
            EXPECT_EQ(t.lbStatus->text(), QStringLiteral("NFC-e 43 emitida offline (contingência): será enviada à SEFAZ depois. "
                                                         "O número 42 ficou pendente na SEFAZ; a venda saiu como NFC-e 43."));
        Impresso();
        TFrmPDV::AoConfigurarNFCe = nullptr;
    }
    qunsetenv("CARAVO_INTERNET_HOST");
    qunsetenv("CARAVO_INTERNET_PORTA");
}

// One outage sends the screen offline; each later sale asks SEFAZ's status first and goes back to
// sending, saying so, once SEFAZ answers it is in operation. The long notice stays inside the screen.
// The cashier reads once that sales go out offline; the status line says how many wait to be sent
// and since when, and the exchange that finds SEFAZ back sends them by itself.
TEST_F(CaixaTest, NFCeOfflineTriesSefazAgainAtTheNextSale)
{
    QTcpServer internet;
    internet.listen(QHostAddress::LocalHost);
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    caravo::test::FakeSefaz sefaz;
    PrepararNFCe(sefaz);
    sefaz.AutorizarLotes();
    bool emOperacao = false;
    sefaz.DefinirTratador(QStringLiteral("NFeStatusServico4"), [&](const caravo::test::RequisicaoSefaz&) {
        caravo::test::RespostaSefaz r;
        if (!emOperacao)
            r.semResposta = true;
        else
            r.resultado = "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                          "<verAplic>PR_1</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>41</cUF>"
                          "</retConsStatServ>";
        return r;
    });
    AbrirCaixa(1);
    if (tela) {
        tela->hide();
        tela.reset();
    }
    TFrmPDV& t = Tela();
    const int larguraTela = QApplication::primaryScreen()->geometry().width();
    // the outage: the send and its query unanswered
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), caravo::test::ConexaoFechadaSemResposta());
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), caravo::test::ConexaoFechadaSemResposta());
    struct Venda
    {
        bool sefazNoAr;
        const char* transmitido;
        int autorizacoes; // sends SEFAZ received so far
        const char* aviso;
        const char* aguardando; // the status line's count of offline NFC-e waiting
    };
    respostas->Limpar();
    QList<int> vendas;
    for (const Venda& venda : {Venda{false, "OFFLINE", 1, "emitida offline", "1 NFC-e emitida offline aguarda envio à SEFAZ desde "},
                               Venda{false, "OFFLINE", 1, "emitida offline", "2 NFC-e emitidas offline aguardam envio à SEFAZ desde "},
                               Venda{true, "SIM", 4, "A SEFAZ voltou a responder", ""}, Venda{true, "SIM", 5, "", ""}}) {
        emOperacao = venda.sefazNoAr;
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        vendas << v;
        PagarEmDinheiro(t, QStringLiteral("20"));
        EXPECT_EQ(Abrir("SELECT NFE_TRANSMITIDO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(),
                  venda.transmitido) << v << " " << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), venda.autorizacoes) << v;
        EXPECT_TRUE(*venda.aguardando ? t.lbOffline->text().startsWith(QString::fromUtf8(venda.aguardando))
                                      : t.lbOffline->text().isEmpty())
            << t.lbOffline->text().toStdString();
        if (*venda.aviso)
            EXPECT_TRUE(t.lbStatus->text().contains(QString::fromUtf8(venda.aviso))) << t.lbStatus->text().toStdString();
        else
            EXPECT_FALSE(t.lbStatus->text().contains(QStringLiteral("SEFAZ"))) << t.lbStatus->text().toStdString();
        QApplication::processEvents();
        EXPECT_LE(t.width(), larguraTela) << t.lbStatus->text().toStdString();
        Impresso();
    }
    // the status was asked by the later sales only, not by the one that went offline
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeStatusServico4")).size(), 2);
    // the offline ones went to SEFAZ at the first exchange that reached it, without anyone asking
    for (int v : vendas)
        EXPECT_EQ(Abrir("SELECT NFE_TRANSMITIDO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), "SIM") << v;
    // one notice for the outage, in front of the cashier; nothing of the settling road
    int avisos = 0;
    for (const auto& d : respostas->Dialogos()) {
        avisos += d.Texto.contains(QStringLiteral("a venda foi emitida offline"));
        EXPECT_FALSE(d.Texto.contains(QRegularExpression(QStringLiteral("\\d{44}")))) << d.Texto.toStdString();
    }
    EXPECT_EQ(avisos, 1);
    TFrmPDV::AoConfigurarNFCe = nullptr;
    qunsetenv("CARAVO_INTERNET_HOST");
    qunsetenv("CARAVO_INTERNET_PORTA");
}

// An offline NFC-e lives in the database with its key: with the issuing terminal's computer down
// (its home and files gone with it), the settling road of another terminal, with a home of its own,
// sends it and SEFAZ authorises it; a third terminal reprints it from its maintenance list and mails
// its XML to the accountant, each from what the database keeps.
TEST_F(CaixaTest, NFCeOfflineIsSentAndReprintedFromAnotherTerminal)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    sefaz.AutorizarLotes();
    // each terminal keeps its documents under its own home, as the program does
    TFrmPDV::AoConfigurarNFCe = [&sefaz](TCrvNFe& c) { PrepararComponenteNaSefaz(c, sefaz); };
    const QString raizA = RaizCaravo();
    const QString nfceA = raizA + QStringLiteral("/NFCe");
    const auto voltar = qScopeGuard([&] {
        DefinirRaizCaravo(raizA);
        QDir().rename(nfceA + QStringLiteral("-desligado"), nfceA);
    });
    auto outraCasa = [](const char* nome) {
        const QString raiz = NovaPastaTemporaria(QString::fromLatin1(nome)) + QStringLiteral("/Caravo");
        QDir().mkpath(raiz + QStringLiteral("/Binarios"));
        QFile::copy(CaminhoArquivoINI(), raiz + QStringLiteral("/Binarios/Caravo.ini"));
        DefinirRaizCaravo(raiz);
        return raiz;
    };
    auto linha = [](int v) {
        return Abrir("SELECT STATUS, NFE_TRANSMITIDO, NFE_SITUACAOCODIGO, NFE_CHAVEACESSO, NFE_ARQUIVO, NFE_PROTOCOLOUSO "
                     "FROM VENDAS WHERE CODIGO=:V",
                     {{"V", v}});
    };
    auto guardado = [](const QString& chave) {
        return Abrir("SELECT XML FROM NFE_CHAVES WHERE CHAVE=:K", {{"K", chave}})->Fields(0).AsBytes();
    };

    // terminal A, without internet: the sale goes out offline
    internet.close();
    TFrmPDV& a = Tela();
    const int v = VendaDeUmItem(a);
    ASSERT_GT(v, 0);
    PagarEmDinheiro(a, QStringLiteral("20"));
    Impresso();
    TQueryPtr r = linha(v);
    ASSERT_EQ(r->Fields(1).AsString(), "OFFLINE") << respostas->Ultimo().Texto.toStdString();
    const QString chave = r->Fields(3).AsString().trimmed();
    const QString arquivoA = r->Fields(4).AsString().trimmed();
    ASSERT_TRUE(arquivoA.startsWith(raizA)) << arquivoA.toStdString();
    // the signed document itself is kept with its key, in the act that signed it
    EXPECT_EQ(guardado(chave), LerArquivoTeste(arquivoA));
    tela->hide();
    tela.reset();
    ASSERT_TRUE(QDir().rename(nfceA, nfceA + QStringLiteral("-desligado")));

    // terminal B, another home, SEFAZ back: its sale screen's settling road sends the document
    const QString raizB = outraCasa("terminalB");
    LigarInternet();
    respostas->Limpar();
    Tela();
    r = linha(v);
    EXPECT_EQ(r->Fields(0).AsString(), "SIM");
    EXPECT_EQ(r->Fields(1).AsString(), "SIM");
    EXPECT_EQ(r->Fields(2).AsString(), "100");
    EXPECT_EQ(r->Fields(3).AsString().trimmed(), chave);
    const QString protocolo = r->Fields(5).AsString().trimmed();
    EXPECT_FALSE(protocolo.isEmpty());
    ASSERT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1);
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4"))[0].mensagem.contains(chave.toLatin1()));
    // the authorised document, protocol in it, is what the database keeps now; B holds a copy
    const QByteArray autorizado = guardado(chave);
    EXPECT_TRUE(autorizado.contains("<nfeProc")) << autorizado.left(200).toStdString();
    EXPECT_TRUE(autorizado.contains(protocolo.toLatin1()));
    EXPECT_TRUE(r->Fields(4).AsString().startsWith(raizB)) << r->Fields(4).AsString().toStdString();
    EXPECT_EQ(LerArquivoTeste(r->Fields(4).AsString().trimmed()), autorizado);
    EXPECT_TRUE(tela->lbOffline->text().isEmpty()) << tela->lbOffline->text().toStdString();
    tela->hide();
    tela.reset();
    ASSERT_TRUE(QDir().rename(raizB, raizB + QStringLiteral("-desligado")));

    // terminal C: the reprint from its list of sales and the accountant's XML, from the database
    outraCasa("terminalC");
    TFrmPDV& c = Tela();
    {
        TFrmManutencaoNFCePDV lista(&c);
        lista.show();
        QApplication::processEvents();
        ASSERT_GT(lista.QryNFe->RecordCount(), 0);
        ASSERT_EQ(lista.QryNFe->FieldByName(QStringLiteral("CODIGO")).AsInteger(), v);
        respostas->Limpar();
        lista.btnReimprimir->click();
        EXPECT_FALSE(respostas->Ultimo().Texto.contains(QStringLiteral("não foi encontrado")))
            << respostas->Ultimo().Texto.toStdString();
    }
    const QString recibo = Impresso().join(u'\n');
    EXPECT_TRUE(recibo.contains(protocolo)) << recibo.toStdString();
    caravo::test::FakeSmtp smtp;
    smtp.Iniciar();
    TdmNFe dm;
    Parametros->Email.SMTPHost = QStringLiteral("127.0.0.1");
    Parametros->Email.SMTPPorta = smtp.Porta();
    Parametros->Email.Usuario = QStringLiteral("loja@exemplo.test");
    Parametros->Email.SSLTSL = false;
    Parametros->NFE.EnviarEmailContador = QStringLiteral("SIM");
    Parametros->NFE.EmailContador = QStringLiteral("contador@exemplo.test");
    EnviarXMLContador(v, c.ComponenteNFCe());
    ASSERT_EQ(smtp.Mensagens().size(), 1) << respostas->Ultimo().Texto.toStdString();
    ASSERT_EQ(smtp.Mensagens()[0].Anexos().size(), 1);
    EXPECT_TRUE(smtp.Mensagens()[0].Anexos()[0].conteudo.contains("<nfeProc"));
    EXPECT_TRUE(smtp.Mensagens()[0].Anexos()[0].conteudo.contains(protocolo.toLatin1()));
}

// An offline NFC-e another terminal issued, that terminal's computer down: this terminal's status
// line says what waits and why (issued offline, not yet sent to SEFAZ) and since when, as long as
// it cannot reach SEFAZ; once it can, its own settling road (the screen's turn) sends the
// document the database keeps, SEFAZ authorises it and the line clears.
TEST_F(CaixaTest, NFCeOfflineOfAnotherTerminalIsShownAndSentHere)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    sefaz.AutorizarLotes();
    TFrmPDV::AoConfigurarNFCe = [&sefaz](TCrvNFe& c) { PrepararComponenteNaSefaz(c, sefaz); };
    const QString raizA = RaizCaravo();
    const QString nfceA = raizA + QStringLiteral("/NFCe");
    const auto voltar = qScopeGuard([&] {
        DefinirRaizCaravo(raizA);
        QDir().rename(nfceA + QStringLiteral("-desligado"), nfceA);
    });

    // terminal A, without internet: the sale goes out offline, then A is gone with its files
    internet.close();
    const int v = VendaDeUmItem(Tela());
    ASSERT_GT(v, 0);
    PagarEmDinheiro(Tela(), QStringLiteral("20"));
    Impresso();
    ASSERT_EQ(Abrir("SELECT NFE_TRANSMITIDO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), "OFFLINE")
        << respostas->Ultimo().Texto.toStdString();
    const QString chave = Abrir("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString().trimmed();
    const QDateTime emitida = Abrir("SELECT EMITIDA FROM NFE_CHAVES WHERE CHAVE=:K", {{"K", chave}})->Fields(0).AsDateTime();
    ASSERT_TRUE(emitida.isValid());
    tela->hide();
    tela.reset();
    ASSERT_TRUE(QDir().rename(nfceA, nfceA + QStringLiteral("-desligado")));

    // terminal B, a home of its own, still without internet: its line tells what waits, and why
    const QString raizB = NovaPastaTemporaria(QStringLiteral("terminalB")) + QStringLiteral("/Caravo");
    QDir().mkpath(raizB + QStringLiteral("/Binarios"));
    QFile::copy(CaminhoArquivoINI(), raizB + QStringLiteral("/Binarios/Caravo.ini"));
    DefinirRaizCaravo(raizB);
    respostas->Limpar();
    TFrmPDV& b = Tela();
    EXPECT_EQ(b.lbOffline->text(), QStringLiteral("1 NFC-e emitida offline aguarda envio à SEFAZ desde ") +
                                       emitida.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 0);
    EXPECT_EQ(Abrir("SELECT NFE_TRANSMITIDO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), "OFFLINE");

    // the internet back: B's own turn sends it, without anyone asking
    LigarInternet();
    b.EnviarPendentesSozinho();
    ASSERT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1);
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4"))[0].mensagem.contains(chave.toLatin1()));
    TQueryPtr r = Abrir("SELECT STATUS, NFE_TRANSMITIDO, NFE_SITUACAOCODIGO FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
    EXPECT_EQ(r->Fields(0).AsString(), "SIM");
    EXPECT_EQ(r->Fields(1).AsString(), "SIM");
    EXPECT_EQ(r->Fields(2).AsString(), "100");
    EXPECT_TRUE(b.lbOffline->text().isEmpty()) << b.lbOffline->text().toStdString();
    // nothing of the settling road in front of B's cashier
    for (const auto& d : respostas->Dialogos())
        EXPECT_FALSE(d.Texto.contains(QStringLiteral("SEFAZ"))) << d.Texto.toStdString();
    TFrmPDV::AoConfigurarNFCe = nullptr;
}

// NFC-e issued offline go to SEFAZ by themselves once it answers again, with no sale after them
// (a shop's last sales of the day): the screen's timer runs the settling road, never inside an act
// nor over an open question, and says nothing in front of the cashier. The status line dates them
// from their issue, not from the opening of their sale.
TEST_F(CaixaTest, NFCeOfflineSentByTheScreenOnceSefazAnswersAgain)
{
    QTcpServer internet;
    internet.listen(QHostAddress::LocalHost);
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    caravo::test::FakeSefaz sefaz;
    PrepararNFCe(sefaz);
    sefaz.AutorizarLotes();
    bool emOperacao = false;
    sefaz.DefinirTratador(QStringLiteral("NFeStatusServico4"), [&](const caravo::test::RequisicaoSefaz&) {
        caravo::test::RespostaSefaz r;
        if (!emOperacao)
            r.semResposta = true;
        else
            r.resultado = "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                          "<verAplic>PR_1</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>41</cUF>"
                          "</retConsStatServ>";
        return r;
    });
    AbrirCaixa(1);
    if (tela) {
        tela->hide();
        tela.reset();
    }
    TFrmPDV& t = Tela();
    // the timer runs while the screen shows, every minute unless the ini says otherwise
    EXPECT_TRUE(t.TimerEnvioSefaz->isActive());
    EXPECT_EQ(t.TimerEnvioSefaz->interval(), 60000);
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), caravo::test::ConexaoFechadaSemResposta());
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), caravo::test::ConexaoFechadaSemResposta());
    const QDateTime antes = QDateTime::currentDateTime();
    QList<int> vendas;
    for (int i = 0; i < 2; ++i) {
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        vendas << v;
        PagarEmDinheiro(t, QStringLiteral("20"));
        ASSERT_EQ(Abrir("SELECT NFE_TRANSMITIDO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), "OFFLINE")
            << respostas->Ultimo().Texto.toStdString();
        Impresso();
    }
    const QDateTime depois = QDateTime::currentDateTime();
    ASSERT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1);

    // both sales were opened at 00:01 and issued now: the wait is dated from the issue
    for (int v : vendas)
        Exec("UPDATE VENDAS SET HORA = '00:01:00' WHERE CODIGO = :V", {{"V", v}});
    const QString aguardando = TextoOfflineAEnviar(1, QStringLiteral("65"));
    const QRegularExpressionMatch desde =
        QRegularExpression(QStringLiteral("^2 NFC-e emitidas offline aguardam envio à SEFAZ desde (.+)$")).match(aguardando);
    ASSERT_TRUE(desde.hasMatch()) << aguardando.toStdString();
    const QDateTime emitidas = QDateTime::fromString(desde.captured(1), QStringLiteral("dd/MM/yyyy HH:mm"));
    EXPECT_GE(emitidas.secsTo(antes), -1) << aguardando.toStdString(); // not after the first issue's minute
    EXPECT_LE(emitidas.secsTo(antes), 60) << aguardando.toStdString();
    EXPECT_LE(emitidas, depois);

    // SEFAZ still silent: the turn asks its status and sends nothing
    t.EnviarPendentesSozinho();
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1);
    emOperacao = true;
    const qsizetype status = sefaz.Recebidas(QStringLiteral("NFeStatusServico4")).size();
    // inside an act, or with a question open, the turn does nothing
    {
        const TAtoEmCurso ato = IniciarAtoSemDireito("PendentesSefaz");
        ASSERT_TRUE(ato);
        t.EnviarPendentesSozinho();
    }
    {
        QDialog pergunta(&t);
        pergunta.setWindowModality(Qt::ApplicationModal);
        pergunta.show();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeModalWidget(), &pergunta);
        t.EnviarPendentesSozinho();
    }
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeStatusServico4")).size(), status);
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1);

    // the next turn, on the idle screen: both sent, without a word in front of the cashier
    respostas->Limpar();
    t.EnviarPendentesSozinho();
    for (int v : vendas)
        EXPECT_EQ(Abrir("SELECT NFE_TRANSMITIDO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), "SIM") << v;
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 3);
    EXPECT_TRUE(t.lbOffline->text().isEmpty()) << t.lbOffline->text().toStdString();
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();

    // its interval is the ini's, in seconds
    TIniFile(CaminhoArquivoINI()).WriteInteger(QStringLiteral("SEFAZ"), QStringLiteral("IntervaloEnvioPendentes"), 30);
    auto volta = qScopeGuard([] {
        TIniFile(CaminhoArquivoINI()).WriteInteger(QStringLiteral("SEFAZ"), QStringLiteral("IntervaloEnvioPendentes"), 60);
    });
    tela->hide();
    tela.reset();
    EXPECT_EQ(Tela().TimerEnvioSefaz->interval(), 30000);
    TFrmPDV::AoConfigurarNFCe = nullptr;
    qunsetenv("CARAVO_INTERNET_HOST");
    qunsetenv("CARAVO_INTERNET_PORTA");
}

// Left alone, the sale screen sends what it issued offline on its own timer, at the ini's
// interval, once SEFAZ answers again; its status line follows what still waits, also after
// another screen sent it; a sale with items in course is never held up by it.
TEST_F(CaixaTest, IdleSaleScreenSendsOfflineNFCeOnItsTimer)
{
    QTcpServer internet;
    internet.listen(QHostAddress::LocalHost);
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    auto limpar = qScopeGuard([] {
        TIniFile(CaminhoArquivoINI()).WriteInteger(QStringLiteral("SEFAZ"), QStringLiteral("IntervaloEnvioPendentes"), 60);
        TFrmPDV::AoConfigurarNFCe = nullptr;
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
    });
    caravo::test::FakeSefaz sefaz;
    PrepararNFCe(sefaz);
    sefaz.AutorizarLotes();
    bool emOperacao = false;
    sefaz.DefinirTratador(QStringLiteral("NFeStatusServico4"), [&](const caravo::test::RequisicaoSefaz&) {
        caravo::test::RespostaSefaz r;
        if (!emOperacao)
            r.semResposta = true;
        else
            r.resultado = "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                          "<verAplic>PR_1</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>41</cUF>"
                          "</retConsStatServ>";
        return r;
    });
    // the shortest interval the ini may set
    TIniFile(CaminhoArquivoINI()).WriteInteger(QStringLiteral("SEFAZ"), QStringLiteral("IntervaloEnvioPendentes"), 10);
    AbrirCaixa(1);
    if (tela) {
        tela->hide();
        tela.reset();
    }
    TFrmPDV& t = Tela();
    ASSERT_EQ(t.TimerEnvioSefaz->interval(), 10000);
    auto transmitido = [this](int v) {
        return Abrir("SELECT NFE_TRANSMITIDO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString();
    };
    // a sale while SEFAZ is silent: issued offline
    auto vendaOffline = [&] {
        emOperacao = false;
        sefaz.Programar(QStringLiteral("NFeAutorizacao4"), caravo::test::ConexaoFechadaSemResposta());
        sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), caravo::test::ConexaoFechadaSemResposta());
        const int v = VendaDeUmItem(t);
        PagarEmDinheiro(t, QStringLiteral("20"));
        Impresso();
        return v;
    };
    // the event loop runs, nobody touches the screen, for at most three turns
    auto aoTimer = [&](const std::function<bool()>& pronto) {
        QElapsedTimer relogio;
        relogio.start();
        while (!pronto() && relogio.elapsed() < 3 * t.TimerEnvioSefaz->interval())
            QTest::qWait(200);
        return pronto();
    };

    const int primeira = vendaOffline();
    ASSERT_EQ(transmitido(primeira), "OFFLINE") << respostas->Ultimo().Texto.toStdString();
    EXPECT_TRUE(t.lbOffline->text().startsWith(QStringLiteral("1 NFC-e emitida offline"))) << t.lbOffline->text().toStdString();
    // SEFAZ back: the screen's own turn sends it, and its line no longer counts it
    emOperacao = true;
    respostas->Limpar();
    EXPECT_TRUE(aoTimer([&] { return transmitido(primeira) == u"SIM" && t.lbOffline->text().isEmpty(); }))
        << transmitido(primeira).toStdString() << " / " << t.lbOffline->text().toStdString();
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();

    // sent from the list of sales: the screen's next turn drops it from its line
    const int segunda = vendaOffline();
    ASSERT_EQ(transmitido(segunda), "OFFLINE") << respostas->Ultimo().Texto.toStdString();
    emOperacao = true;
    {
        TFrmManutencaoNFCePDV lista(&t);
        lista.show();
        QApplication::processEvents();
    }
    ASSERT_EQ(transmitido(segunda), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_TRUE(aoTimer([&] { return t.lbOffline->text().isEmpty(); })) << t.lbOffline->text().toStdString();

    // a customer at the counter: the turn leaves SEFAZ alone until the sale is over
    const int terceira = vendaOffline();
    ASSERT_EQ(transmitido(terceira), "OFFLINE") << respostas->Ultimo().Texto.toStdString();
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    Vender("7891000100103");
    ASSERT_EQ(Linhas(VendaAberta()), 1);
    emOperacao = true;
    const qsizetype status = sefaz.Recebidas(QStringLiteral("NFeStatusServico4")).size();
    t.EnviarPendentesSozinho();
    EXPECT_EQ(transmitido(terceira), "OFFLINE");
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeStatusServico4")).size(), status);
}

// An outage that swallows the attempt to reach SEFAZ (its address takes the TCP connection and
// never answers TLS): nothing has left, so the first sale does not wait the answer's whole bound
// before going offline, and the next one, already offline, only its short status question.
TEST_F(CaixaTest, NFCeSefazInalcancavelNaoEsperaOPrazoDaResposta)
{
    QTcpServer internet;
    internet.listen(QHostAddress::LocalHost);
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    caravo::test::FakeSefaz sefaz;
    PrepararNFCe(sefaz);
    sefaz.AutorizarLotes();
    AbrirCaixa(1);
    if (tela) {
        tela->hide();
        tela.reset();
    }
    TFrmPDV& t = Tela();
    sefaz.ForaDoAr();
    // its port listens and is never served: connections wait in the queue
    QTcpServer buraco;
    ASSERT_TRUE(buraco.listen(QHostAddress::LocalHost, sefaz.Porta()));
    const int prazoResposta = t.ComponenteNFCe().Configuracoes().WebServices().TimeOut();
    ASSERT_GE(prazoResposta, 30000);
    for (int venda = 1; venda <= 2; ++venda) {
        SCOPED_TRACE(venda);
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        QElapsedTimer relogio;
        relogio.start();
        PagarEmDinheiro(t, QStringLiteral("20"));
        const qint64 ms = relogio.elapsed();
        EXPECT_EQ(Abrir("SELECT NFE_TRANSMITIDO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString(), "OFFLINE");
        // a send, a query and the status question bounded by the connection's few seconds each
        EXPECT_LT(ms, prazoResposta / 2) << ms;
        Impresso();
    }
    buraco.close();
    sefaz.NoAr();
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).isEmpty());
    TFrmPDV::AoConfigurarNFCe = nullptr;
    qunsetenv("CARAVO_INTERNET_HOST");
    qunsetenv("CARAVO_INTERNET_PORTA");
}

// SEFAZ answering a send with a status that is not authorisation (a rejection of the batch, of
// the document, or of the same XML sent again after the key was unknown): the operator reads the
// code and text, the sale stays open with its number and key, nothing is printed or booked and no
// offline document is made; corrected and sent again it goes under the same number and key.
TEST_F(CaixaTest, NFCeRefusedKeepsItsNumberAndKey)
{
    struct Caso
    {
        const char* nome;
        bool primeiraSemResposta; // the first send gets no answer, the query says 217, the XML goes again
        int cStat;
        bool doLote; // a status of the batch, without a protocol
        int envios;
    };
    const Caso casos[] = {
        {"225 for the batch", false, 225, true, 1},
        {"778 for the document", false, 778, false, 1},
        {"no reply, 217, 539 on the same XML", true, 539, false, 2},
    };
    // 539 names no other key here: nothing says SEFAZ holds nothing, so the sale stays signed
    // (never voided on it) and F5 takes it up by its key
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        caravo::test::FakeSefaz sefaz;
        PrepararVendaNFCe(sefaz);
        QString chave;
        int envios = 0;
        sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [&](const caravo::test::RequisicaoSefaz& r) {
            const auto nfes = caravo::test::FakeSefaz::NFesDoLote(r.mensagem);
            chave = nfes.value(0).chave;
            caravo::test::RespostaSefaz resposta;
            if (++envios == 1 && c.primeiraSemResposta)
                resposta.semResposta = true;
            else if (c.doLote)
                resposta.resultado = caravo::test::FakeSefaz::RetEnviNFeSincrono({}, c.cStat);
            else
                resposta.resultado = caravo::test::FakeSefaz::RetEnviNFeSincrono(
                    caravo::test::FakeSefaz::ProtNFe(chave, c.cStat, nfes.value(0).digest));
            return resposta;
        });
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&](const caravo::test::RequisicaoSefaz&) {
            return Ok(caravo::test::FakeSefaz::RetConsSitNFe(chave, 217, {}));
        });
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        Impresso();
        PagarEmDinheiro(t, QStringLiteral("20"));
        const bool duplicidade = c.cStat == 539;
        EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(
            QStringLiteral("%1 - %2").arg(c.cStat).arg(QString::fromLatin1(
                caravo::test::FakeSefaz::Motivo(c.cStat, "Rejeicao: Duplicidade de NF-e")))))
            << respostas->Ultimo().Texto.toStdString();
        TQueryPtr r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(0).AsString(), "ABERTO");
        EXPECT_EQ(r->Fields(2).AsInteger(), 41);
        EXPECT_EQ(r->Fields(3).AsString(), chave);
        EXPECT_EQ(r->Fields(4).AsString(), duplicidade ? "SIM" : "NAO");
        EXPECT_EQ(r->Fields(5).AsString().trimmed(), duplicidade ? QStringLiteral("A") : QString::number(c.cStat));
        EXPECT_TRUE(r->Fields(6).AsString().isEmpty()) << "no offline document";
        EXPECT_EQ(envios, c.envios);
        EXPECT_EQ(VendaAberta(), v);
        EXPECT_TRUE(Impresso().isEmpty());
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsInteger(), 0);

        // corrected and sent again: the same number and key, authorised
        const QString primeira = chave;
        sefaz.AutorizarLotes();
        ConcluirComPagamentoGravado(t);
        r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(r->Fields(1).AsString(), "SIM");
        EXPECT_EQ(r->Fields(2).AsInteger(), 41);
        EXPECT_EQ(r->Fields(3).AsString(), primeira);
        EXPECT_EQ(chave, primeira);
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsInteger(), 1);
        Impresso();
    }
}

// A refused sale cancelled with F6: its number never goes back to the sequence; the sale goes, 41
// listed, and its voiding is recorded as asked before it leaves. Its answer lost, the cashier reads
// so in the program's words and the screen's next opening sends it again: 41 voided. The next sale
// is 42.
TEST_F(CaixaTest, NFCeRefusedAndCancelledVoidsItsNumber)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    ResponderEnviosCom(sefaz, 778);
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t);
    ASSERT_GT(v, 0);
    PagarEmDinheiro(t, QStringLiteral("20"));
    ASSERT_EQ(LinhaVenda(v)->Fields(5).AsString(), "778");

    sefaz.Programar(QStringLiteral("NFeInutilizacao4"), caravo::test::ConexaoFechadaSemResposta());
    respostas->Responder(true); // "Deseja cancelar venda atual?"
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F6);
    EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(
        QStringLiteral("A inutilização dos números 41 a 41 da NFC-e foi pedida à SEFAZ e ficou sem resposta.")))
        << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(VendaAberta(), 0);
    EXPECT_EQ(Abrir("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE NUMERO_NOTAFISCAL=41")->Fields(0).AsString().trimmed(), "G");
    EXPECT_EQ(Abrir("SELECT ESTADO FROM NFE_INUTILIZACOES WHERE INICIAL=41")->Fields(0).AsString().trimmed(), "PEDIDA");
    ConferirInvariantesFiscais();

    sefaz.Programar(QStringLiteral("NFeInutilizacao4"), Ok(caravo::test::FakeSefaz::RetInutNFe(102, 65, 1, 41, 41)));
    tela->hide();
    tela.reset();
    TFrmPDV& t2 = Tela();
    const auto pedidos = sefaz.Recebidas(QStringLiteral("NFeInutilizacao4"));
    ASSERT_EQ(pedidos.size(), 2);
    EXPECT_TRUE(pedidos.last().mensagem.contains("<mod>65</mod>"));
    EXPECT_TRUE(pedidos.last().mensagem.contains("<nNFIni>41</nNFIni><nNFFin>41</nNFFin>"));
    TQueryPtr i = Abrir("SELECT NFE_SITUACAOCODIGO, MODELO FROM VENDAS WHERE NUMERO_NOTAFISCAL=41");
    ASSERT_EQ(i->RecordCount(), 1);
    EXPECT_EQ(i->Fields(0).AsString().trimmed(), "I");
    EXPECT_EQ(i->Fields(1).AsString(), "65");
    EXPECT_EQ(Abrir("SELECT ESTADO FROM NFE_INUTILIZACOES WHERE INICIAL=41")->Fields(0).AsString().trimmed(), "INUTILIZADA");
    QTest::keyClick(t2.EdtProdutoP, Qt::Key_F3);
    EXPECT_EQ(Abrir("SELECT NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO=:V", {{"V", VendaAberta()}})->Fields(0).AsInteger(), 42);
}

// Giving up a fiscal sale whose number cannot go back to the sequence voids it at SEFAZ: the act
// asks the voiding right first. Without it nothing is voided and the sale stays as it was, both at
// F6 and at F3's "no" to the pending sale; a number that goes back needs no voiding and no right.
TEST_F(CaixaTest, NFCeGivingUpAsksTheVoidingRight)
{
    struct Caso
    {
        const char* nome;
        bool recusada;      // SEFAZ refused the sale's NFC-e (778)
        bool outroTerminal; // 42 taken meanwhile
        bool pendente;      // given up by F3's "no" to the pending sale, not F6
        bool direito;
        bool desistiu;      // the sale is gone afterwards
    };
    const Caso casos[] = {
        {"refused NFC-e, F6, no right", true, false, false, false, false},
        {"another number taken, F6, no right", false, true, false, false, false},
        {"another number taken, the pending sale, no right", false, true, true, false, false},
        {"still the last number, F6, no right: back to the sequence", false, false, false, false, true},
        {"refused NFC-e, F6, with the right", true, false, false, true, true},
    };
    // the NFC-e manager's catalogued row: user 1's right to void it in company 1 changes per case
    const int idTela = Abrir("SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmConsultaNFCe'")->Fields(0).AsInteger();
    ASSERT_GT(idTela, 0);
    struct Volta
    {
        int idTela;
        ~Volta()
        {
            Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_EXCLUIR = 'SIM' WHERE IDFORMULARIO = :F AND IDUSUARIO = 1",
                 {{"F", idTela}});
        }
    } volta{idTela};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        caravo::test::FakeSefaz sefaz;
        Exec("DELETE FROM NFE_INUTILIZACOES");
        PrepararVendaNFCe(sefaz);
        Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDFORMULARIO = :F AND IDUSUARIO = 1 AND IDEMPRESA = 1", {{"F", idTela}});
        Exec("INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
             "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) VALUES (1, :F, 1, 'SIM', 'SIM', 'SIM', :X)",
             {{"F", idTela}, {"X", c.direito ? "SIM" : "NAO"}});
        ResponderEnviosCom(sefaz, c.recusada ? 778 : 100);
        sefaz.DefinirTratador(QStringLiteral("NFeInutilizacao4"), [](const caravo::test::RequisicaoSefaz&) {
            return Ok(caravo::test::FakeSefaz::RetInutNFe(102, 65, 1, 41, 41));
        });
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        if (c.recusada) {
            PagarEmDinheiro(t, QStringLiteral("20"));
            ASSERT_EQ(LinhaVenda(v)->Fields(5).AsString(), "778");
        }
        if (c.outroTerminal) {
            {
                const TAtoEmCurso ato = IniciarAtoSemDireito("EmissaoNFCe", 1); // the other terminal's issuing
                ProximaSequenciaNFCe(ConexaoPrincipal());
            }
            Exec("INSERT INTO VENDAS (NUMERO_NOTAFISCAL, MODELO, SERIE, EMISSAO, DATA_ENTRADASAIDA, EMPRESA, ID_CLIENTE, "
                 "ID_USUARIO, ID_CAIXA, ID_VENDEDOR, TOTAL_NF, NFE_SITUACAOCODIGO, TIPO_NF, STATUS, NOME_TERMINAL) VALUES "
                 "(42, '65', '1', CURRENT_DATE, CURRENT_DATE, 1, 1, 2, 0, 0, 0, 'A', 'NFCE', 'ABERTO', 'PDV02')");
        }
        const int sequencia = Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA=1")->Fields(0).AsInteger();
        respostas->Limpar();
        if (c.pendente) {
            tela->hide();
            tela.reset();
            TFrmPDV& outra = Tela();
            respostas->Responder(false); // "Há uma venda pendente... Deseja restaurar?"
            QTest::keyClick(outra.EdtProdutoP, Qt::Key_F3);
        } else {
            respostas->Responder(true); // "Deseja cancelar venda atual?"
            QTest::keyClick(t.EdtProdutoP, Qt::Key_F6);
        }
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsInteger(), c.desistiu ? 0 : 1);
        if (!c.desistiu) {
            EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QStringLiteral("Você não tem permissão para inutilizar numeração de NFC-e")))
                << respostas->Ultimo().Texto.toStdString();
            EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsInteger(), 1);
            EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA=1")->Fields(0).AsInteger(), sequencia);
            if (c.pendente) // no new sale beside it
                EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE STATUS='ABERTO' AND NOME_TERMINAL='PDV01'")->Fields(0).AsInteger(), 1);
        }
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size(), c.desistiu && c.recusada ? 1 : 0);
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM NFE_INUTILIZACOES")->Fields(0).AsInteger(), c.desistiu && c.recusada ? 1 : 0);
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE NFE_SITUACAOCODIGO IN ('I', 'G')")->Fields(0).AsInteger(),
                  c.desistiu && c.recusada ? 1 : 0);
        ConferirInvariantesFiscais();
        Impresso();
        TFrmPDV::AoConfigurarNFCe = nullptr;
        if (tela) {
            tela->hide();
            tela.reset();
        }
    }
}

// The send got no answer and the query itself was refused: nothing says whether SEFAZ holds the
// document, so the sale stays signed under its number (no offline document, no second send) and F6
// does not throw it away. (A query answered 108/109 is no answer: the sale goes offline under the
// next number, see NFCeEveryAnswerAtEveryStep.)
TEST_F(CaixaTest, NFCeQueryWithoutOutcomeKeepsTheSaleSigned)
{
    for (const int cStat : {656}) {
        SCOPED_TRACE(cStat);
        caravo::test::FakeSefaz sefaz;
        PrepararVendaNFCe(sefaz);
        QString chave;
        sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [&](const caravo::test::RequisicaoSefaz& r) {
            chave = caravo::test::FakeSefaz::NFesDoLote(r.mensagem).value(0).chave;
            caravo::test::RespostaSefaz resposta;
            resposta.semResposta = true;
            return resposta;
        });
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&](const caravo::test::RequisicaoSefaz&) {
            return Ok(caravo::test::FakeSefaz::RetConsSitNFe(chave, cStat, {}));
        });
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        PagarEmDinheiro(t, QStringLiteral("20"));
        EXPECT_EQ(respostas->Ultimo().Texto,
                  QStringLiteral("%1 - %2").arg(cStat).arg(QString::fromLatin1(caravo::test::FakeSefaz::Motivo(cStat, ""))));
        TQueryPtr r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(0).AsString(), "ABERTO");
        EXPECT_NE(r->Fields(1).AsString(), "OFFLINE");
        EXPECT_EQ(r->Fields(2).AsInteger(), 41);
        EXPECT_EQ(r->Fields(3).AsString(), chave);
        EXPECT_EQ(r->Fields(4).AsString(), "SIM");
        EXPECT_TRUE(r->Fields(6).AsString().isEmpty());
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1);
        respostas->Limpar();
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F6);
        EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Venda com NFC-e assinada e não resolvida.\rConclua a venda com F5."));
        EXPECT_EQ(VendaAberta(), v);
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
    }
}

// A denial is SEFAZ's last word on the number: the sale is released as not authorised (STATUS
// 'NAO') with its cash movement, its status and protocol written back, and the drawer opens.
TEST_F(CaixaTest, NFCeDeniedIsReleasedAsNotAuthorised)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    ResponderEnviosCom(sefaz, 302);
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t);
    ASSERT_GT(v, 0);
    Impresso();
    PagarEmDinheiro(t, QStringLiteral("20"));
    TQueryPtr r = LinhaVenda(v);
    EXPECT_EQ(r->Fields(0).AsString(), "NAO") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(r->Fields(1).AsString(), "NAO");
    EXPECT_EQ(r->Fields(2).AsInteger(), 41);
    EXPECT_EQ(r->Fields(5).AsString(), "302");
    EXPECT_EQ(r->Fields(7).AsString(), "135240000012345");
    EXPECT_EQ(VendaAberta(), 0);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V AND VLR_CREDITO=12.90", {{"V", v}})->Fields(0).AsInteger(),
              1);
    const QByteArray bytes = [&] {
        QFile f(porta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_EQ(EscPosDecoder::Comandos(bytes, "ESC p").size(), 1);
    EXPECT_TRUE(EscPosDecoder::QRCodes(bytes).empty());
}

// SEFAZ authorises, then the conclusion fails (the row went to another company once the
// authorisation was recorded): the receipt of the document waits for the conclusion, so nothing is
// printed, nothing is asked about printing and no drawer opens.
TEST_F(CaixaTest, NFCeAuthorisedButNotConcludedPrintsNothing)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [](const caravo::test::RequisicaoSefaz& r) {
        const auto nfes = caravo::test::FakeSefaz::NFesDoLote(r.mensagem);
        return Ok(caravo::test::FakeSefaz::RetEnviNFeSincrono(
            caravo::test::FakeSefaz::ProtNFe(nfes.value(0).chave, 100, nfes.value(0).digest)));
    });
    int codigo = 0;
    TFrmPDV::AoEmitirNFCe = [&codigo](TFrmPDV& t, TRetornoNFCe& r) {
        const bool emitida = t.EmitirNFCe(r);
        Exec("UPDATE VENDAS SET EMPRESA = 2 WHERE CODIGO = :V", {{"V", codigo}});
        return emitida;
    };
    const auto desfazer = qScopeGuard([&codigo] {
        TFrmPDV::AoEmitirNFCe = nullptr;
        Exec("UPDATE VENDAS SET EMPRESA = 1 WHERE CODIGO = :V", {{"V", codigo}});
    });
    TFrmPDV& t = Tela();
    codigo = VendaDeUmItem(t);
    ASSERT_GT(codigo, 0);
    Impresso();
    QFile::remove(porta);
    PagarEmDinheiro(t, QStringLiteral("20"));
    EXPECT_TRUE(respostas->Ultimo().Texto.contains(QStringLiteral("A venda não foi concluída")))
        << respostas->Ultimo().Texto.toStdString();
    QFile f(porta);
    EXPECT_FALSE(f.open(QIODevice::ReadOnly) && !f.readAll().isEmpty()) << "receipt or drawer for a sale not concluded";
    TQueryPtr r = LinhaVenda(codigo);
    EXPECT_EQ(r->Fields(0).AsString(), "ABERTO");
    EXPECT_EQ(r->Fields(5).AsString(), "100");
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", codigo}})->Fields(0).AsInteger(), 0);
    for (const auto& d : respostas->Dialogos())
        EXPECT_NE(d.Texto, QStringLiteral("Deseja Imprimir a NFCe?"));
}

// ---- Every answer SEFAZ can give to the counter's NFC-e ------------------------------------------

// One scripted answer of SEFAZ: this key's protocol with `cStat` (a processed batch, or the
// query's protocol), another key's protocol, the status alone, or no answer at all.
// Recibo: the batch taken asynchronously (103 with a receipt; its query answers from its own list).
// Duplicidade: 539 in this key's protocol, naming another key of the number in its reason.
struct RespostaRoteiro
{
    enum Tipo { Protocolo, OutraChave, Status, Mudo, Recibo, Duplicidade } tipo = Mudo;
    int cStat = 0;
};
RespostaRoteiro Prot(int c) { return {RespostaRoteiro::Protocolo, c}; }
RespostaRoteiro Outra(int c) { return {RespostaRoteiro::OutraChave, c}; }
RespostaRoteiro Lote(int c) { return {RespostaRoteiro::Status, c}; }
const RespostaRoteiro kMudo{};
const RespostaRoteiro kRecibo{RespostaRoteiro::Recibo, 103};
const RespostaRoteiro kDuplicidade{RespostaRoteiro::Duplicidade, 539};

// The same key with other digits in its random code (and its check digit): another document of
// the same number.
QString OutraChaveDe(const QString& chave)
{
    const QString base = chave.left(35) + (chave.mid(35, 1) == u"9" ? QStringLiteral("1") : QStringLiteral("9")) + chave.mid(36, 7);
    int digito = 0;
    CalcularDigitoChaveAcesso(base, digito);
    return base + QString::number(digito);
}

class RoteiroSefaz
{
public:
    RoteiroSefaz(caravo::test::FakeSefaz& sefaz, QList<RespostaRoteiro> envios, QList<RespostaRoteiro> consultas,
                 QList<RespostaRoteiro> recibos = {})
        : m_envios(std::move(envios)), m_consultas(std::move(consultas)), m_recibos(std::move(recibos))
    {
        using caravo::test::FakeSefaz;
        sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [this](const caravo::test::RequisicaoSefaz& r) {
            const auto nfes = FakeSefaz::NFesDoLote(r.mensagem);
            chave = nfes.value(0).chave;
            digest = nfes.value(0).digest;
            enviadas << chave;
            m_naSefaz[chave] = true; // until its answer says otherwise
            return Responder(m_envios, true);
        });
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [this](const caravo::test::RequisicaoSefaz&) {
            ++consultasFeitas;
            return Responder(m_consultas, false);
        });
        sefaz.DefinirTratador(QStringLiteral("NFeRetAutorizacao4"), [this](const caravo::test::RequisicaoSefaz&) {
            using caravo::test::FakeSefaz;
            caravo::test::RespostaSefaz resposta;
            if (m_recibos.isEmpty()) {
                ADD_FAILURE() << "an unexpected receipt query";
                resposta.semResposta = true;
                return resposta;
            }
            // the component may ask again: the last answer stands
            const RespostaRoteiro r = m_recibos.size() > 1 ? m_recibos.takeFirst() : m_recibos.first();
            if (r.tipo == RespostaRoteiro::Mudo)
                resposta.semResposta = true;
            else if (r.tipo == RespostaRoteiro::Protocolo) {
                m_naSefaz[chave] = r.cStat == 100 || r.cStat == 150 || (r.cStat >= 301 && r.cStat <= 303) ||
                                   r.cStat == 110 || r.cStat == 205;
                resposta.resultado = FakeSefaz::RetConsReciNFe(kRecibo, 104, {FakeSefaz::ProtNFe(chave, r.cStat, digest)});
            }
            else
                resposta.resultado = FakeSefaz::RetConsReciNFe(kRecibo, r.cStat);
            return resposta;
        });
    }
    static inline const QString kRecibo = QStringLiteral("411000000012345");
    QString chave, digest;
    QStringList enviadas;
    int consultasFeitas = 0;
    // Keys SEFAZ may hold after the answers given so far.
    QStringList NaSefaz() const
    {
        QStringList r;
        for (auto it = m_naSefaz.begin(); it != m_naSefaz.end(); ++it)
            if (it.value())
                r << it.key();
        return r;
    }

private:
    caravo::test::RespostaSefaz Responder(QList<RespostaRoteiro>& fila, bool envio)
    {
        using caravo::test::FakeSefaz;
        caravo::test::RespostaSefaz resposta;
        if (fila.isEmpty()) {
            ADD_FAILURE() << (envio ? "an unexpected send" : "an unexpected query");
            resposta.semResposta = true;
            return resposta;
        }
        const RespostaRoteiro r = fila.takeFirst();
        const QString outra = OutraChaveDe(chave);
        // what the answer tells of this key: authorised or denied, it is there; a rejection, an
        // unavailable service at the send or "not found" at the query, it is not
        const bool guardada = r.cStat == 100 || r.cStat == 150 || (r.cStat >= 301 && r.cStat <= 303) || r.cStat == 110 ||
                              r.cStat == 205;
        if (r.tipo == RespostaRoteiro::Protocolo)
            m_naSefaz[chave] = guardada;
        else if (r.tipo == RespostaRoteiro::Duplicidade)
            m_naSefaz[chave] = false; // another key holds the number
        else if (r.tipo == RespostaRoteiro::OutraChave && !envio && guardada)
            m_naSefaz[outra] = true; // the query of the key SEFAZ named
        else if (r.tipo == RespostaRoteiro::Status && (envio ? r.cStat != 103 && r.cStat != 105 && r.cStat != 204 : r.cStat == 217))
            m_naSefaz[chave] = false;
        QByteArray prot;
        switch (r.tipo) {
        case RespostaRoteiro::Mudo: resposta.semResposta = true; return resposta;
        case RespostaRoteiro::Recibo: resposta.resultado = FakeSefaz::RetEnviNFeAssincrono(kRecibo, r.cStat); return resposta;
        case RespostaRoteiro::Protocolo: prot = FakeSefaz::ProtNFe(chave, r.cStat, digest); break;
        case RespostaRoteiro::Duplicidade:
            prot = QString::fromUtf8(FakeSefaz::ProtNFe(chave, r.cStat, digest))
                       .replace(QRegularExpression(QStringLiteral("<xMotivo>[^<]*</xMotivo>")),
                                QStringLiteral("<xMotivo>Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso "
                                               "[chNFe:%1][nRec:411000000099999]</xMotivo>")
                                    .arg(outra))
                       .toUtf8();
            break;
        case RespostaRoteiro::OutraChave: prot = FakeSefaz::ProtNFe(outra, r.cStat, QString()); break;
        case RespostaRoteiro::Status: break;
        }
        if (envio)
            resposta.resultado = FakeSefaz::RetEnviNFeSincrono(prot, prot.isEmpty() ? r.cStat : 104);
        else
            resposta.resultado = FakeSefaz::RetConsSitNFe(r.tipo == RespostaRoteiro::OutraChave ? outra : chave, r.cStat, prot);
        return resposta;
    }
    QList<RespostaRoteiro> m_envios, m_consultas, m_recibos;
    QMap<QString, bool> m_naSefaz;
};

QByteArray BytesDaPorta(const QString& porta)
{
    QFile f(porta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each class of answer (authorised, received then the query's answers, unavailable, no answer,
// each denial, rejections) at the send, the query and the resend; for each: the sale's state, its
// number, what the screen said, what was printed, and what F6 does with a sale left open.
TEST_F(CaixaTest, NFCeEveryAnswerAtEveryStep)
{
    struct Caso
    {
        const char* nome;
        QList<RespostaRoteiro> envios, consultas;
        const char* status;      // of the sale afterwards
        const char* transmitido; // NFE_TRANSMITIDO
        int numero;              // 41 taken first
        const char* codigo;      // NFE_SITUACAOCODIGO
        int vias;                // receipts printed (QR codes)
        const char* mensagem;    // start of the last message
        const char* f6;          // an open sale: "assinada" (F6 refused) or "inutiliza" (its number voided)
        QList<RespostaRoteiro> recibos = {}; // answers to the receipt's query
    };
    const char* imprimir = "Deseja Imprimir a NFCe?";
    const char* assinada = "Venda com NFC-e assinada e não resolvida.";
    const Caso casos[] = {
        {"100 on send", {Prot(100)}, {}, "SIM", "SIM", 41, "100", 1, imprimir, nullptr},
        {"150 on send", {Prot(150)}, {}, "SIM", "SIM", 41, "150", 1, imprimir, nullptr},
        {"103, query 100", {Lote(103)}, {Prot(100)}, "SIM", "SIM", 41, "100", 1, imprimir, nullptr},
        {"105, query 150", {Lote(105)}, {Prot(150)}, "SIM", "SIM", 41, "150", 1, imprimir, nullptr},
        {"204, query 100", {Lote(204)}, {Prot(100)}, "SIM", "SIM", 41, "100", 1, imprimir, nullptr},
        {"103, query 217, resent 100", {Lote(103), Prot(100)}, {Lote(217)}, "SIM", "SIM", 41, "100", 1, imprimir, nullptr},
        {"103, query 217, resent 778", {Lote(103), Prot(778)}, {Lote(217)}, "ABERTO", "", 41, "778", 0, "778 - ", "inutiliza"},
        {"103, query 302", {Lote(103)}, {Prot(302)}, "NAO", "NAO", 41, "302", 0, "302 - ", nullptr},
        {"103, query unanswered", {Lote(103)}, {kMudo}, "SIM", "OFFLINE", 42, "0", 2, imprimir, nullptr},
        {"103, query refused (656)", {Lote(103)}, {Lote(656)}, "ABERTO", "", 41, "A", 0, "656 - ", "assinada"},
        {"104 for another key, query 100", {Outra(100)}, {Prot(100)}, "SIM", "SIM", 41, "100", 1, imprimir, nullptr},
        {"104 for another key, query unanswered", {Outra(100)}, {kMudo}, "SIM", "OFFLINE", 42, "0", 2, imprimir, nullptr},
        {"108 on send", {Lote(108)}, {}, "SIM", "OFFLINE", 41, "0", 2, imprimir, nullptr},
        {"109 on send", {Lote(109)}, {}, "SIM", "OFFLINE", 41, "0", 2, imprimir, nullptr},
        {"no answer, query 100", {kMudo}, {Prot(100)}, "SIM", "SIM", 41, "100", 1, imprimir, nullptr},
        {"no answer, query 108", {kMudo}, {Lote(108)}, "SIM", "OFFLINE", 42, "0", 2, imprimir, nullptr},
        {"no answer, query 109", {kMudo}, {Lote(109)}, "SIM", "OFFLINE", 42, "0", 2, imprimir, nullptr},
        {"no answer, query unanswered", {kMudo}, {kMudo}, "SIM", "OFFLINE", 42, "0", 2, imprimir, nullptr},
        {"no answer, query 110", {kMudo}, {Prot(110)}, "NAO", "NAO", 41, "110", 0, "110 - ", nullptr},
        {"no answer, query 217, resent 303", {kMudo, Prot(303)}, {Lote(217)}, "NAO", "NAO", 41, "303", 0, "303 - ", nullptr},
        {"no answer, query 217, resent unanswered", {kMudo, kMudo}, {Lote(217)}, "SIM", "OFFLINE", 42, "0", 2, imprimir, nullptr},
        {"no answer, query 217, resent 108", {kMudo, Lote(108)}, {Lote(217)}, "SIM", "OFFLINE", 41, "0", 2, imprimir, nullptr},
        {"110 on send", {Prot(110)}, {}, "NAO", "NAO", 41, "110", 0, "110 - ", nullptr},
        {"205 on send", {Prot(205)}, {}, "NAO", "NAO", 41, "205", 0, "205 - ", nullptr},
        {"301 on send", {Prot(301)}, {}, "NAO", "NAO", 41, "301", 0, "301 - ", nullptr},
        {"302 on send", {Prot(302)}, {}, "NAO", "NAO", 41, "302", 0, "302 - ", nullptr},
        {"303 on send", {Prot(303)}, {}, "NAO", "NAO", 41, "303", 0, "303 - ", nullptr},
        {"225 for the batch", {Lote(225)}, {}, "ABERTO", "", 41, "225", 0, "225 - ", "inutiliza"},
        {"778 for the document", {Prot(778)}, {}, "ABERTO", "", 41, "778", 0, "778 - ", "inutiliza"},
        // 539: the key SEFAZ names is queried; the number is never voided on the 539 alone
        {"539 naming no key", {Prot(539)}, {}, "ABERTO", "", 41, "A", 0, "539 - ", "assinada"},
        {"539 naming a key SEFAZ holds", {kDuplicidade}, {Outra(100)}, "ABERTO", "", 42, "A", 0, "539 - ", nullptr},
        {"539 naming a key SEFAZ does not know", {kDuplicidade}, {Outra(217)}, "ABERTO", "", 41, "A", 0, "539 - ", "assinada"},
        // a receipt given: SEFAZ may hold the document, so 108/109 or silence after it is no answer
        {"103 receipt, 100 on its query", {kRecibo}, {}, "SIM", "SIM", 41, "100", 1, imprimir, nullptr, {Prot(100)}},
        {"103 receipt, 108 on its query, query unanswered", {kRecibo}, {kMudo}, "SIM", "OFFLINE", 42, "0", 2, imprimir, nullptr,
         {Lote(108)}},
        {"103 receipt, 109 on its query, query 100", {kRecibo}, {Prot(100)}, "SIM", "SIM", 41, "100", 1, imprimir, nullptr,
         {Lote(109)}},
        {"103 receipt, its query unanswered, query 108", {kRecibo}, {Lote(108)}, "SIM", "OFFLINE", 42, "0", 2, imprimir, nullptr,
         {kMudo}},
    };
    QStringList falhas;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int antes = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        caravo::test::FakeSefaz sefaz;
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        PrepararVendaNFCe(sefaz);
        RoteiroSefaz roteiro(sefaz, c.envios, c.consultas, c.recibos);
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        Impresso();
        respostas->Limpar();
        PagarEmDinheiro(t, QStringLiteral("20"));
        // a sale issued offline ends with the outage's one notice to the cashier, after what the row is about
        const auto& dialogos = respostas->Dialogos();
        const bool avisoOffline =
            !dialogos.isEmpty() && respostas->Ultimo().Texto.contains(QStringLiteral("a venda foi emitida offline"));
        const QString mensagem = avisoOffline && dialogos.size() > 1 ? dialogos[dialogos.size() - 2].Texto : respostas->Ultimo().Texto;
        EXPECT_TRUE(mensagem.startsWith(QString::fromUtf8(c.mensagem))) << mensagem.toStdString();
        TQueryPtr r = LinhaVenda(v);
        EXPECT_EQ(avisoOffline, r->Fields(1).AsString() == u"OFFLINE");
        EXPECT_EQ(r->Fields(0).AsString(), c.status);
        if (*c.transmitido)
            EXPECT_EQ(r->Fields(1).AsString(), c.transmitido);
        EXPECT_EQ(r->Fields(2).AsInteger(), c.numero);
        EXPECT_EQ(r->Fields(5).AsString().trimmed(), c.codigo);
        EXPECT_EQ(EscPosDecoder::QRCodes(BytesDaPorta(porta)).size(), c.vias);
        if (QString::fromLatin1(c.status) == u"SIM" && QString::fromLatin1(c.transmitido) == u"SIM")
            EXPECT_EQ(r->Fields(3).AsString(), roteiro.chave) << "authorised under the key sent";
        ConferirInvariantesFiscais({roteiro.NaSefaz(), {}});
        if (c.f6) {
            sefaz.Programar(QStringLiteral("NFeInutilizacao4"), Ok(caravo::test::FakeSefaz::RetInutNFe(102, 65, 1, 41, 41)));
            respostas->Limpar();
            respostas->Responder(true); // "Deseja cancelar venda atual?"
            QTest::keyClick(t.EdtProdutoP, Qt::Key_F6);
            if (QString::fromLatin1(c.f6) == u"assinada") {
                EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QString::fromUtf8(assinada))) << respostas->Ultimo().Texto.toStdString();
                EXPECT_EQ(VendaAberta(), v);
                EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).isEmpty()) << "a number SEFAZ may hold voided";
            } else {
                EXPECT_EQ(VendaAberta(), 0) << respostas->Ultimo().Texto.toStdString();
                EXPECT_EQ(Abrir("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE NUMERO_NOTAFISCAL=41")->Fields(0).AsString(), "I");
            }
            ConferirInvariantesFiscais({roteiro.NaSefaz(), {}});
        }
        Impresso();
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != antes)
            falhas << QString::fromUtf8(c.nome);
        if (tela) {
            tela->hide();
            tela.reset();
        }
    }
    EXPECT_TRUE(falhas.isEmpty()) << "rows that failed: " << falhas.join(QStringLiteral("; ")).toStdString();
}

// ---- A key SEFAZ may hold reaches its fate -------------------------------------------------------

// What SEFAZ answers about a key waiting for its fate: its query (0: no answer), its cancellation
// event (0: no answer), the voiding of its number (0: no answer) and the query right after an event
// (-1: as any other).
struct DestinoNaSefaz
{
    int consulta = 0;
    int evento = 135;
    int inutilizacao = 102;
    int consultaAposEvento = -1;
};

// SEFAZ's side of the settlement of `chave`: the query and the event answer by `d` (read when asked,
// so a test changes it between roads), the voiding of its number 102. Events received are kept.
void ResponderChave(caravo::test::FakeSefaz& sefaz, const QString& chave, const DestinoNaSefaz& d, QStringList& eventos)
{
    using caravo::test::FakeSefaz;
    auto eventoVisto = std::make_shared<bool>(false);
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&d, chave, eventoVisto](const caravo::test::RequisicaoSefaz& r) {
        caravo::test::RespostaSefaz resposta;
        EXPECT_TRUE(r.mensagem.contains(chave.toLatin1())) << "a query of another key";
        const int consulta = *eventoVisto && d.consultaAposEvento >= 0 ? d.consultaAposEvento : d.consulta;
        *eventoVisto = false;
        if (consulta == 0)
            resposta.semResposta = true;
        else if (consulta == 100)
            resposta.resultado =
                FakeSefaz::RetConsSitNFe(chave, 100, FakeSefaz::ProtNFe(chave, 100, QString(), QStringLiteral("141000000000555")));
        else if (consulta == 101) // cancelled there: the event's protocol comes with the answer
            resposta.resultado = FakeSefaz::RetConsSitNFe(
                chave, 101, FakeSefaz::ProtNFe(chave, 100, QString(), QStringLiteral("141000000000555")),
                FakeSefaz::ProcEventoNFe(chave, QStringLiteral("110111"), 1, QStringLiteral("135240000070055")));
        else
            resposta.resultado = FakeSefaz::RetConsSitNFe(chave, consulta, QByteArray());
        return resposta;
    });
    sefaz.DefinirTratador(QStringLiteral("NFeRecepcaoEvento4"), [&d, &eventos, chave, eventoVisto](const caravo::test::RequisicaoSefaz& r) {
        const QString m = QString::fromUtf8(r.mensagem);
        eventos << m;
        *eventoVisto = true;
        caravo::test::RespostaSefaz resposta;
        if (d.evento == 0) {
            resposta.semResposta = true;
            return resposta;
        }
        const QString tipo = m.contains(QStringLiteral("<tpEvento>110112</tpEvento>")) ? QStringLiteral("110112")
                                                                                       : QStringLiteral("110111");
        resposta.resultado =
            FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(chave, tipo, 1, d.evento, QStringLiteral("135240000088888"))});
        return resposta;
    });
    sefaz.DefinirTratador(QStringLiteral("NFeInutilizacao4"), [&d, chave](const caravo::test::RequisicaoSefaz&) {
        if (d.inutilizacao == 0)
            return caravo::test::ConexaoFechadaSemResposta();
        return Ok(FakeSefaz::RetInutNFe(d.inutilizacao, 65, chave.mid(22, 3).toInt(), chave.mid(25, 9).toInt(),
                                        chave.mid(25, 9).toInt()));
    });
}

QString EstadoDaChave(const QString& chave)
{
    TQueryPtr q = Abrir("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE=:K", {{"K", chave}});
    return q->IsEmpty() ? QStringLiteral("(none)") : q->Fields(0).AsString().trimmed();
}

// After a 539 the key SEFAZ holds for the sale's first number waits, and the sale goes on under the
// next number. That key is asked about by every road, without anyone asking and by hand, and what
// SEFAZ answers fixes its fate: authorised -> cancelled by its event (by substitution once the sale's
// own NFC-e is authorised), cancelled already (101) or registered out of time (155) -> recorded,
// unknown (217) -> its number voided (the voiding recorded before it leaves), no answer -> still
// waiting, asked again later, where a voiding SEFAZ registered from a lost try answers 256.
TEST_F(CaixaTest, NFCePendingKeyReachesItsFateByEveryRoad)
{
    enum Caminho { ProximoEnvio, AberturaDaTela, AberturaDaManutencao, BotaoDaManutencao, F6EAbertura };
    struct Caso
    {
        const char* nome;
        Caminho caminho;
        DestinoNaSefaz sefaz;
        const char* estado;   // of the pending key afterwards
        const char* evento;   // the cancellation event sent, or ""
        const char* mensagem; // part of the last message, or ""
    };
    const Caso casos[] = {
        {"next send, authorised: substitution", ProximoEnvio, {100, 135}, "CANCELADA", "110112", "cancelada por substituição"},
        {"next send, authorised, event 155", ProximoEnvio, {100, 155}, "CANCELADA", "110112", "cancelada por substituição"},
        {"next send, cancelled already (101)", ProximoEnvio, {101}, "CANCELADA", "", "já estava cancelada"},
        {"next send, unknown (217): voided", ProximoEnvio, {217}, "INUTILIZADA", "", "o número 41 foi inutilizado"},
        {"next send, unknown (217), the voiding's answer lost: still waiting, the voiding asked", ProximoEnvio, {217, 135, 0},
         "DESCONHECIDA", "", ""},
        {"next send, no answer: still waiting", ProximoEnvio, {0}, "DESCONHECIDA", "", ""},
        {"next send, event unanswered: still waiting", ProximoEnvio, {100, 0}, "DESCONHECIDA", "110112", ""},
        {"sale screen opening", AberturaDaTela, {100, 135}, "CANCELADA", "110111", "foi cancelada"},
        {"maintenance opening (Shift+I)", AberturaDaManutencao, {100, 135}, "CANCELADA", "110111", "foi cancelada"},
        {"maintenance button, after an unanswered opening", BotaoDaManutencao, {100, 135}, "CANCELADA", "110111", "foi cancelada"},
        {"F6 gives the sale up, the screen opening voids the number", F6EAbertura, {217}, "INUTILIZADA", "",
         "o número 41 foi inutilizado"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        caravo::test::FakeSefaz sefaz;
        PrepararVendaNFCe(sefaz);
        QString pendente;
        {
            RoteiroSefaz roteiro(sefaz, {kDuplicidade}, {Outra(100)});
            TFrmPDV& t = Tela();
            ASSERT_GT(VendaDeUmItem(t), 0);
            PagarEmDinheiro(t, QStringLiteral("20"));
            pendente = OutraChaveDe(roteiro.chave);
        }
        const int v = VendaAberta();
        ASSERT_EQ(LinhaVenda(v)->Fields(6).AsString().trimmed(), pendente) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(EstadoDaChave(pendente), "DESCONHECIDA");
        EXPECT_TRUE(respostas->Ultimo().Texto.contains(QStringLiteral("próxima comunicação com a SEFAZ")))
            << respostas->Ultimo().Texto.toStdString();
        ConferirInvariantesFiscais();
        DestinoNaSefaz destino = c.sefaz;
        QStringList eventos;
        ResponderChave(sefaz, pendente, destino, eventos);
        ResponderEnviosCom(sefaz, 100);
        Impresso();
        respostas->Limpar();
        const qint64 logAntes = QFileInfo(GetLogError().LogFile()).size();
        TFrmPDV& t = Tela();
        switch (c.caminho) {
        case ProximoEnvio:
            ConcluirComPagamentoGravado(t);
            EXPECT_EQ(LinhaVenda(v)->Fields(0).AsString(), "SIM");
            break;
        case F6EAbertura:
            respostas->Responder(true); // "Deseja cancelar venda atual?"
            QTest::keyClick(t.EdtProdutoP, Qt::Key_F6);
            EXPECT_EQ(VendaAberta(), 0) << respostas->Ultimo().Texto.toStdString();
            EXPECT_EQ(EstadoDaChave(pendente), "DESCONHECIDA") << "the key keeps its record without the sale";
            ConferirInvariantesFiscais();
            [[fallthrough]];
        case AberturaDaTela:
            tela->hide();
            tela.reset();
            Tela();
            break;
        case AberturaDaManutencao:
        case BotaoDaManutencao: {
            const bool botao = c.caminho == BotaoDaManutencao;
            if (botao)
                destino.consulta = 0; // the opening finds SEFAZ silent
            VigiaModal vigia;
            vigia.QuandoAbrir<TFrmManutencaoNFCePDV>([&](TFrmManutencaoNFCePDV* l) {
                if (botao) {
                    EXPECT_EQ(EstadoDaChave(pendente), "DESCONHECIDA");
                    EXPECT_EQ(l->btnPendentes->text(), QStringLiteral("Pendentes SEFAZ (1)"));
                    destino.consulta = c.sefaz.consulta;
                    l->btnPendentes->click();
                }
                l->reject();
            });
            TFrmManutencaoNFCePDV l(&t);
            l.exec();
            break;
        }
        }
        EXPECT_EQ(EstadoDaChave(pendente), c.estado);
        const QString tipo = eventos.isEmpty() ? QString() : eventos.last().contains(QStringLiteral("110112")) ? QStringLiteral("110112")
                                                                                                                : QStringLiteral("110111");
        EXPECT_EQ(tipo, QString::fromLatin1(c.evento));
        if (!eventos.isEmpty()) {
            // the key and its protocol are all the event needs: no file of the document
            EXPECT_TRUE(eventos.last().contains(QStringLiteral("<chNFe>%1</chNFe>").arg(pendente)));
            EXPECT_TRUE(eventos.last().contains(QStringLiteral("<nProt>141000000000555</nProt>")));
            if (tipo == u"110112")
                EXPECT_TRUE(eventos.last().contains(QStringLiteral("<chNFeRef>%1</chNFeRef>").arg(LinhaVenda(v)->Fields(3).AsString())));
        }
        QStringList textos;
        for (const auto& r : respostas->Dialogos())
            textos << r.Texto;
        // at the cashier's next sale what the road settled goes to the error log, not in front of her
        QString log;
        {
            QFile f(GetLogError().LogFile());
            if (f.open(QIODevice::ReadOnly) && f.seek(qMax<qint64>(0, logAntes)))
                log = QString::fromUtf8(f.readAll());
        }
        if (*c.mensagem && c.caminho == ProximoEnvio) {
            EXPECT_FALSE(textos.join(u'|').contains(QString::fromUtf8(c.mensagem))) << textos.join(u'|').toStdString();
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.mensagem))) << log.toStdString();
        } else if (*c.mensagem) {
            EXPECT_TRUE((textos.join(u'|') + log).contains(QString::fromUtf8(c.mensagem))) << textos.join(u'|').toStdString();
        }
        const bool resolvida = QString::fromLatin1(c.estado) != u"DESCONHECIDA";
        if (VendaAberta() == v || LinhaVenda(v)->Fields(0).AsString() == u"SIM")
            EXPECT_EQ(LinhaVenda(v)->Fields(6).AsString().trimmed().isEmpty(), resolvida);
        if (QString::fromLatin1(c.estado) == u"CANCELADA")
            EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE NUMERO_NOTAFISCAL=41 AND NFE_CHAVEACESSO=:K AND OPERACAO='CANCELADA'",
                            {{"K", pendente}})->Fields(0).AsInteger(), 1);
        if (QString::fromLatin1(c.estado) == u"INUTILIZADA")
            EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE NUMERO_NOTAFISCAL=41 AND NFE_SITUACAOCODIGO='I'")->Fields(0).AsInteger(), 1);
        ConferirInvariantesFiscais();
        // a voiding of its number was asked (and recorded) only after a 217
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM NFE_INUTILIZACOES WHERE CHAVE=:K AND ESTADO='PEDIDA'", {{"K", pendente}})
                      ->Fields(0)
                      .AsInteger(),
                  !resolvida && c.sefaz.consulta == 217 ? 1 : 0);
        if (!resolvida) {
            // asked again later: the next opening of the screen, SEFAZ answering now (a voiding it
            // registered from a lost try: 256)
            destino = {217, 135, 256};
            tela->hide();
            tela.reset();
            Tela();
            EXPECT_EQ(EstadoDaChave(pendente), "INUTILIZADA");
            ConferirInvariantesFiscais();
        }
        Impresso();
        TFrmPDV::AoConfigurarNFCe = nullptr;
        if (tela) {
            tela->hide();
            tela.reset();
        }
    }
}

// The terminal dies after its NFC-e went to SEFAZ and before the answer was recorded: the sale is
// left open with its key signed. The key is asked about when the sale screen opens or the NFC-e
// list opens, like a pending one: SEFAZ holding it authorised concludes the sale there and then
// (its cash in the cashier's register, the sale closed, the key recorded); SEFAZ not having it
// (217) leaves the sale open and signed, and its F5 sends the same document again.
TEST_F(CaixaTest, NFCeSentBeforeAKillIsSettledWhenTheSaleScreenOrTheListOpens)
{
    enum Caminho { AberturaDaTela, AberturaDaLista };
    struct Caso
    {
        const char* nome;
        Caminho caminho;
        int consulta; // SEFAZ's answer to the query of the key
    };
    const Caso casos[] = {
        {"sale screen opening, authorised", AberturaDaTela, 100},
        {"NFC-e list opening (Shift+I), authorised", AberturaDaLista, 100},
        {"sale screen opening, not at SEFAZ: F5 sends it again", AberturaDaTela, 217},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        caravo::test::FakeSefaz sefaz;
        PrepararVendaNFCe(sefaz);
        ResponderEnviosCom(sefaz, 100);
        QString chave;
        int enviadas = 0;
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        {
            // signed and sent; the terminal goes down before SEFAZ's answer is read
            TFrmPDV::AoEmitirNFCe = [&](TFrmPDV& f, TRetornoNFCe&) -> bool {
                f.SetCertificado();
                f.GerarNFCe(f.QryVenda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger());
                NotaFiscal& n = f.ComponenteNFCe().NotasFiscais().Items(0);
                f.ComponenteNFCe().NotasFiscais().Assinar();
                f.ComponenteNFCe().NotasFiscais().GravarXML();
                chave = n.NumID();
                f.MarcarNFCeAssinada(n.CalcularNomeArquivoCompleto(), chave);
                f.MarcarNFCeEnviada(chave);
                try {
                    f.ComponenteNFCe().EnviarAssinadas(GerarLoteNFCe(), false, true, false);
                    ++enviadas;
                } catch (const std::exception&) {
                }
                throw std::runtime_error("terminal desligado");
            };
            const auto sem = qScopeGuard([] { TFrmPDV::AoEmitirNFCe = nullptr; });
            PagarEmDinheiro(t, QStringLiteral("20"));
        }
        ASSERT_EQ(enviadas, 1);
        ASSERT_EQ(LinhaVenda(v)->Fields(0).AsString(), "ABERTO");
        ASSERT_EQ(EstadoDaChave(chave), "ENVIADA");
        if (c.caminho == AberturaDaTela) { // the terminal restarts; the list is opened on the screen left as it was
            tela->hide();
            tela.reset();
        }
        // SEFAZ holds what it answered to the send, or never got it
        sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&c, &chave](const caravo::test::RequisicaoSefaz& r) {
            EXPECT_TRUE(r.mensagem.contains(chave.toLatin1())) << "a query of another key";
            return Ok(c.consulta == 100
                          ? caravo::test::FakeSefaz::RetConsSitNFe(
                                chave, 100, caravo::test::FakeSefaz::ProtNFe(chave, 100, QString(), QStringLiteral("141000000000777")))
                          : caravo::test::FakeSefaz::RetConsSitNFe(chave, c.consulta, {}));
        });
        respostas->Limpar();
        if (c.caminho == AberturaDaTela) {
            Tela();
        } else {
            VigiaModal vigia;
            vigia.QuandoAbrir<TFrmManutencaoNFCePDV>([](TFrmManutencaoNFCePDV* l) { l->reject(); });
            TFrmManutencaoNFCePDV l(tela.get());
            l.exec();
        }
        const Currency total = Coluna(v, "TOTAL_NF");
        const auto caixaDaVenda = [v] {
            return Abrir("SELECT COALESCE(SUM(M.VLR_CREDITO), 0), COUNT(DISTINCT M.ID_CAIXA), MAX(C.STATUS), MAX(C.ID_USUARIO) FROM "
                         "CAIXA_MOVIMENTO M JOIN CAIXA C ON C.ID = M.ID_CAIXA WHERE M.ID_VENDA = :V",
                         {{"V", v}});
        };
        if (c.consulta == 100) {
            TQueryPtr l = LinhaVenda(v);
            EXPECT_EQ(l->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
            EXPECT_EQ(l->Fields(1).AsString().trimmed(), "SIM");
            EXPECT_EQ(l->Fields(3).AsString().trimmed(), chave);
            EXPECT_EQ(l->Fields(5).AsString().trimmed(), "100");
            EXPECT_EQ(l->Fields(7).AsString().trimmed(), "141000000000777");
            EXPECT_EQ(EstadoDaChave(chave), "AUTORIZADA");
            TQueryPtr m = caixaDaVenda();
            EXPECT_EQ(m->Fields(0).AsCurrency(), total) << "the sale's cash, once";
            EXPECT_EQ(m->Fields(1).AsInteger(), 1);
            EXPECT_EQ(m->Fields(2).AsString().trimmed(), "ABERTO");
            EXPECT_EQ(m->Fields(3).AsInteger(), 1);
            if (c.caminho == AberturaDaTela) {
                // nothing is left to restore
                QTest::keyClick(tela->EdtProdutoP, Qt::Key_F3);
                EXPECT_FALSE(tela->FVendaIniciada && tela->CodigoVenda() == v);
            }
        } else {
            EXPECT_EQ(LinhaVenda(v)->Fields(0).AsString(), "ABERTO");
            EXPECT_EQ(EstadoDaChave(chave), "ENVIADA");
            EXPECT_EQ(caixaDaVenda()->Fields(0).AsCurrency(), Currency());
            // F3 takes it up and F5 sends the same document: authorised and concluded once
            respostas->Responder(true); // "Deseja restaurar?"
            QTest::keyClick(tela->EdtProdutoP, Qt::Key_F3);
            sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&chave](const caravo::test::RequisicaoSefaz&) {
                return Ok(caravo::test::FakeSefaz::RetConsSitNFe(chave, 217, {}));
            });
            ConcluirComPagamentoGravado(*tela);
            EXPECT_EQ(LinhaVenda(v)->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
            EXPECT_EQ(LinhaVenda(v)->Fields(3).AsString().trimmed(), chave);
            EXPECT_EQ(caixaDaVenda()->Fields(0).AsCurrency(), total);
        }
        ConferirInvariantesFiscais();
        Impresso();
        if (tela) {
            tela->hide();
            tela.reset();
        }
    }
}

// A sale's NFC-e whose send another terminal still holds (its attachment alive, waiting for SEFAZ)
// is that terminal's: this terminal's settling leaves it alone, so its own F5 concludes it with the
// receipt and the drawer. Once that terminal is gone, the key is asked about and the sale concluded.
TEST_F(CaixaTest, NFCeBeingSentByAnotherTerminalIsLeftToIt)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    ResponderEnviosCom(sefaz, 100);
    QString chave;
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t);
    ASSERT_GT(v, 0);
    {
        TFrmPDV::AoEmitirNFCe = [&](TFrmPDV& f, TRetornoNFCe&) -> bool {
            f.SetCertificado();
            f.GerarNFCe(f.QryVenda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger());
            NotaFiscal& n = f.ComponenteNFCe().NotasFiscais().Items(0);
            f.ComponenteNFCe().NotasFiscais().Assinar();
            f.ComponenteNFCe().NotasFiscais().GravarXML();
            chave = n.NumID();
            f.MarcarNFCeAssinada(n.CalcularNomeArquivoCompleto(), chave);
            f.MarcarNFCeEnviada(chave);
            try {
                f.ComponenteNFCe().EnviarAssinadas(GerarLoteNFCe(), false, true, false);
            } catch (const std::exception&) {
            }
            throw std::runtime_error("resposta ainda a caminho");
        };
        const auto sem = qScopeGuard([] { TFrmPDV::AoEmitirNFCe = nullptr; });
        PagarEmDinheiro(t, QStringLiteral("20"));
    }
    ASSERT_EQ(EstadoDaChave(chave), "ENVIADA");
    // the send is now another terminal's, still attached and waiting for its answer
    TCrvConexao outro;
    caravo::test::AbrirComoOutroTerminal(outro, Banco().Arquivo());
    {
        TCrvQuery marca(&outro);
        marca.SetSQL(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_CHAVE_' || CAST(:K AS VARCHAR(60)), "
                                    "'1') FROM RDB$DATABASE"));
        marca.ParamByName(QStringLiteral("K")).SetAsString(chave);
        marca.Open();
    }
    outro.ExecSQL(QStringLiteral("UPDATE NFE_CHAVES SET ENVIO_CONEXAO = CURRENT_CONNECTION WHERE CHAVE = :K"),
                  {{QStringLiteral("K"), chave}});
    outro.Commit();
    int consultas = 0;
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&](const caravo::test::RequisicaoSefaz&) {
        ++consultas;
        return Ok(caravo::test::FakeSefaz::RetConsSitNFe(
            chave, 100, caravo::test::FakeSefaz::ProtNFe(chave, 100, QString(), QStringLiteral("141000000000777"))));
    });
    // this terminal's sale screen opens again: its settling runs and leaves the key to its sender
    tela->hide();
    tela.reset();
    Tela();
    EXPECT_EQ(consultas, 0);
    EXPECT_EQ(LinhaVenda(v)->Fields(0).AsString(), "ABERTO");
    EXPECT_EQ(EstadoDaChave(chave), "ENVIADA");
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsInteger(), 0);
    // the sending terminal dies: the next opening settles its key
    outro.Close();
    tela->hide();
    tela.reset();
    Tela();
    EXPECT_EQ(consultas, 1);
    EXPECT_EQ(LinhaVenda(v)->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(EstadoDaChave(chave), "AUTORIZADA");
    EXPECT_EQ(Abrir("SELECT SUM(VLR_CREDITO) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsCurrency(),
              Coluna(v, "TOTAL_NF"));
    ConferirInvariantesFiscais();
    Impresso();
    tela->hide();
    tela.reset();
}

// An F5 that ends with SEFAZ still processing the NFC-e leaves the sale on the screen; the query of
// the keys run right after it (another terminal's key was answered meanwhile) leaves that sale to
// its F5. The cashier's next F5 asks SEFAZ, finds it authorised and concludes it as F5 does: the
// receipt and the drawer, the cash once.
TEST_F(CaixaTest, NFCeLeftUnresolvedByF5IsConcludedByTheNextF5)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    Exec("UPDATE CONFIG_TERMINAIS SET ABRIRGAVETA='SIM'");
    RoteiroSefaz roteiro(sefaz, {Lote(103)}, {Lote(105), Prot(100)});
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t);
    ASSERT_GT(v, 0);
    QString outraChave;
    TFrmPDV::AoEmitirNFCe = [&](TFrmPDV& f, TRetornoNFCe& r) {
        const bool emitida = f.EmitirNFCe(r);
        // another terminal's NFC-e 39, answered by SEFAZ after this send
        const QString base = roteiro.chave.left(25) + QStringLiteral("000000039") + roteiro.chave.mid(34, 9);
        int digito = 0;
        CalcularDigitoChaveAcesso(base, digito);
        outraChave = base + QString::number(digito);
        ExecComoDono(QStringLiteral("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ESTADO, PROTOCOLO, RESPOSTA, "
                                    "TENTATIVA) VALUES (:K, 1, '65', 1, 39, 'AUTORIZADA', '141000000000039', "
                                    "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"),
                     {{QStringLiteral("K"), outraChave}});
        return emitida;
    };
    const auto sem = qScopeGuard([] { TFrmPDV::AoEmitirNFCe = nullptr; });
    Impresso();
    PagarEmDinheiro(t, QStringLiteral("20"));
    TFrmPDV::AoEmitirNFCe = nullptr;
    EXPECT_EQ(roteiro.consultasFeitas, 1) << "the sale on the screen asked about by the query of the keys";
    EXPECT_EQ(LinhaVenda(v)->Fields(0).AsString(), "ABERTO");
    EXPECT_TRUE(t.FVendaIniciada && t.CodigoVenda() == v);
    EXPECT_TRUE(Impresso().isEmpty());
    respostas->Limpar();
    ConcluirComPagamentoGravado(t);
    EXPECT_EQ(roteiro.consultasFeitas, 2);
    EXPECT_EQ(LinhaVenda(v)->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(LinhaVenda(v)->Fields(1).AsString(), "SIM");
    EXPECT_TRUE(std::any_of(respostas->Dialogos().cbegin(), respostas->Dialogos().cend(),
                            [](const auto& d) { return d.Texto == QStringLiteral("Deseja Imprimir a NFCe?"); }));
    const QByteArray bytes = BytesDaPorta(porta);
    EXPECT_EQ(EscPosDecoder::QRCodes(bytes).size(), 1) << "the receipt";
    EXPECT_EQ(EscPosDecoder::Comandos(bytes, "ESC p").size(), 1) << "the drawer";
    EXPECT_EQ(Abrir("SELECT SUM(VLR_CREDITO) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsCurrency(),
              Coluna(v, "TOTAL_NF"));
    ExecComoDono(QStringLiteral("DELETE FROM NFE_CHAVES WHERE CHAVE = :K"), {{QStringLiteral("K"), outraChave}});
    ConferirInvariantesFiscais({roteiro.NaSefaz(), {}});
    Impresso();
}

// A restart between the step that keeps the first key pending and the signing of the offline
// document: the next F5 issues the sale offline under its new number, as it would have, and the
// first key keeps waiting for its fate instead of a second document going online beside it.
TEST_F(CaixaTest, NFCeRestartBetweenThePendingStepAndTheOfflineSigning)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    QString primeira;
    {
        // signed, sent without an answer, its key made pending: where a killed terminal leaves it
        TFrmPDV::AoEmitirNFCe = [&](TFrmPDV& t, TRetornoNFCe&) {
            t.SetCertificado();
            t.GerarNFCe(t.QryVenda->FieldByName("NUMERO_NOTAFISCAL").AsInteger());
            NotaFiscal& n = t.ComponenteNFCe().NotasFiscais().Items(0);
            t.ComponenteNFCe().NotasFiscais().Assinar();
            t.ComponenteNFCe().NotasFiscais().GravarXML();
            primeira = n.NumID();
            t.MarcarNFCeAssinada(n.CalcularNomeArquivoCompleto(), primeira);
            PendenteComProximoNumero(t.CodigoVenda());
            return false;
        };
        TFrmPDV& t = Tela();
        ASSERT_GT(VendaDeUmItem(t), 0);
        PagarEmDinheiro(t, QStringLiteral("20"));
        TFrmPDV::AoEmitirNFCe = nullptr;
        tela->hide();
        tela.reset();
    }
    const int v = VendaAberta();
    ASSERT_GT(v, 0);
    ASSERT_EQ(LinhaVenda(v)->Fields(2).AsInteger(), 42);
    // SEFAZ is silent about the first key; nothing may be sent online
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [](const caravo::test::RequisicaoSefaz&) {
        caravo::test::RespostaSefaz r;
        r.semResposta = true;
        return r;
    });
    ResponderEnviosCom(sefaz, 100);
    TFrmPDV& t = Tela();
    respostas->Responder(true); // "Há uma venda pendente... Deseja restaurar?"
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    PagarEmDinheiro(t, QStringLiteral("20"));
    TQueryPtr r = LinhaVenda(v);
    EXPECT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(r->Fields(1).AsString(), "OFFLINE");
    EXPECT_EQ(r->Fields(2).AsInteger(), 42);
    EXPECT_EQ(r->Fields(3).AsString().mid(34, 1), "9");
    EXPECT_EQ(r->Fields(6).AsString().trimmed(), primeira);
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).isEmpty()) << "a second document online beside the first";
    EXPECT_EQ(EstadoDaChave(primeira), "DESCONHECIDA");
    Impresso();
    TFrmPDV::AoConfigurarNFCe = nullptr;
}

// A cancellation whose answer is lost (the event's reply never comes, or a 573 says an earlier try
// was registered and the query of the key is silent): the cashier reads what happens in the
// program's words, the request stays recorded, and the query of the key settles it when the list
// opens again: registered at SEFAZ -> the sale cancelled and reversed once; not registered -> the
// event sent again; still no answer (a 573 with a silent query included) -> still asked.
TEST_F(CaixaTest, NFCeCancellationWithALostAnswerIsSettledByTheQuery)
{
    struct Caso
    {
        const char* nome;
        DestinoNaSefaz depois; // what SEFAZ answers when the list's button asks
        bool cancelada;
        int eventos; // events received in all
        DestinoNaSefaz caixa = {100, 0}; // what the cashier's own event meets
    };
    const Caso casos[] = {
        {"registered at SEFAZ (101)", {101}, true, 1},
        {"not registered: sent again, 135", {100, 135}, true, 2},
        {"not registered, the second answer lost too", {100, 0}, false, 2},
        {"573 to the cashier, the query silent; then registered (101)", {101}, true, 1, {100, 573, 102, 0}},
        {"573 to the cashier, the query silent; 573 again, silent again", {100, 573, 102, 0}, false, 2, {100, 573, 102, 0}},
        {"573 to the cashier, the query silent; 573 again, the query shows it cancelled", {100, 573, 102, 101}, true, 2,
         {100, 573, 102, 0}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        caravo::test::FakeSefaz sefaz;
        PrepararVendaNFCe(sefaz);
        ResponderEnviosCom(sefaz, 100);
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        PagarEmDinheiro(t, QStringLiteral("20"));
        ASSERT_EQ(LinhaVenda(v)->Fields(5).AsString().trimmed(), "100");
        const QString chave = LinhaVenda(v)->Fields(3).AsString();
        DestinoNaSefaz destino = c.caixa; // the cashier's event: its answer lost
        QStringList eventos;
        ResponderChave(sefaz, chave, destino, eventos);
        // the query of the key answers with the document's protocol number
        Impresso();
        respostas->Limpar();
        VigiaModal vigia;
        vigia.QuandoAbrir<TFrmNFCeCancelar>([](TFrmNFCeCancelar* d) {
            d->dbMemoJustificar->setPlainText(QStringLiteral("CLIENTE DESISTIU DA COMPRA NO CAIXA"));
            d->btnOk->click();
        });
        vigia.QuandoAbrir<TFrmManutencaoNFCePDV>([&](TFrmManutencaoNFCePDV* l) {
            EXPECT_TRUE(l->QryNFe->Locate(QStringLiteral("CODIGO"), {v}));
            l->BtnCancelarNFe->click();
            l->reject();
        });
        {
            TFrmManutencaoNFCePDV l(&t);
            l.exec();
        }
        auto cancelada = [v] {
            return Abrir("SELECT OPERACAO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString().trimmed() == u"CANCELADA";
        };
        const QString texto = respostas->Ultimo().Texto;
        EXPECT_TRUE(texto.contains(QStringLiteral("a resposta não chegou"))) << texto.toStdString();
        EXPECT_FALSE(texto.contains(QStringLiteral("HTTP")) || texto.contains(QStringLiteral("Erro Interno"))) << texto.toStdString();
        EXPECT_EQ(Abrir("SELECT PEDIDO FROM NFE_CHAVES WHERE CHAVE=:K", {{"K", chave}})->Fields(0).AsString().trimmed(), "CANCELAR");
        EXPECT_FALSE(cancelada());
        ConferirInvariantesFiscais();
        {
            // the list opened again: its opening asks about the key
            destino = c.depois;
            VigiaModal fechar;
            fechar.QuandoAbrir<TFrmManutencaoNFCePDV>([](TFrmManutencaoNFCePDV* l) { l->reject(); });
            TFrmManutencaoNFCePDV l(&t);
            l.exec();
        }
        EXPECT_EQ(eventos.size(), c.eventos);
        EXPECT_EQ(cancelada(), c.cancelada);
        // the sale's cash goes out once: the kind nets to nothing, one reversal
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V AND VLR_DEBITO > 0", {{"V", v}})->Fields(0).AsInteger(),
                  c.cancelada ? 1 : 0);
        EXPECT_EQ(Abrir("SELECT PEDIDO FROM NFE_CHAVES WHERE CHAVE=:K", {{"K", chave}})->Fields(0).AsString().trimmed(),
                  c.cancelada ? "" : "CANCELAR");
        // the settling keeps the registered event with the key, as the cashier's own answer would have
        const QByteArray evento = Abrir("SELECT XML_CANCELAMENTO FROM NFE_CHAVES WHERE CHAVE=:K", {{"K", chave}})->Fields(0).AsBytes();
        EXPECT_EQ(evento.contains(chave.toUtf8()) && evento.contains("110111"), c.cancelada) << evento.left(300).toStdString();
        ConferirInvariantesFiscais();
        Impresso();
        TFrmPDV::AoConfigurarNFCe = nullptr;
        if (tela) {
            tela->hide();
            tela.reset();
        }
    }
}

// An NFC-e paid by PIX and cancelled from the list takes its PIX back out of the bank account it
// went to, once, as its cash goes out of the drawer; so does a cancellation whose answer was lost,
// when the list's query finds it registered at SEFAZ.
TEST_F(CaixaTest, CancelledPixSaleLeavesNothingInTheBank)
{
    for (const bool perdida : {false, true}) {
        SCOPED_TRACE(perdida ? "the answer lost, found by the query" : "answered");
        caravo::test::FakeSefaz sefaz;
        PrepararVendaNFCe(sefaz);
        ResponderEnviosCom(sefaz, 100);
        Exec("DELETE FROM CONTA_CORRENTE_MOVIMENTO");
        GravarConfiguracaoEmpresa({{QStringLiteral("PIX_IDBANCO"), 7}, {QStringLiteral("PIX_CHAVE"), QStringLiteral("pix@loja.com.br")}});
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        {
            VigiaModal m;
            m.QuandoAbrir<TFrmPgtoPDV>([](TFrmPgtoPDV* p) {
                VigiaModal* dentro = new VigiaModal();
                dentro->QuandoAbrir<TFrmRecebimento>([](TFrmRecebimento* d) {
                    d->EditValor->setFocus();
                    d->EditValor->selectAll();
                    QTest::keyClicks(d->EditValor, QStringLiteral("12,90"));
                    QTest::keyClick(d->EditValor, Qt::Key_Return);
                });
                QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F7);
                delete dentro;
                QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F5);
            });
            QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
        }
        ASSERT_EQ(LinhaVenda(v)->Fields(5).AsString().trimmed(), "100") << respostas->Ultimo().Texto.toStdString();
        const QString documento = QStringLiteral("NFCE: %1").arg(v);
        auto banco = [&documento](const char* dc) {
            return ValorSql(QStringLiteral("SELECT COALESCE(LIST(CTA_CORRENTE || ':' || CAST(COALESCE(VLR_CREDITO, 0) + COALESCE(VLR_DEBITO, 0) "
                                           "AS NUMERIC(15,2)), ' '), '') FROM CONTA_CORRENTE_MOVIMENTO WHERE DOCUMENTO = :D AND DC = :C"),
                            {{QStringLiteral("D"), documento}, {QStringLiteral("C"), QString::fromLatin1(dc)}})
                .toString();
        };
        ASSERT_EQ(banco("CREDITO"), "7:12.90");
        QStringList eventos;
        DestinoNaSefaz destino = perdida ? DestinoNaSefaz{100, 0} : DestinoNaSefaz{100, 135};
        ResponderChave(sefaz, LinhaVenda(v)->Fields(3).AsString(), destino, eventos);
        Impresso();
        respostas->Limpar();
        VigiaModal vigia;
        vigia.QuandoAbrir<TFrmNFCeCancelar>([](TFrmNFCeCancelar* d) {
            d->dbMemoJustificar->setPlainText(QStringLiteral("CLIENTE DESISTIU DA COMPRA NO CAIXA"));
            d->btnOk->click();
        });
        vigia.QuandoAbrir<TFrmInformacaoNFCe>([](TFrmInformacaoNFCe* d) { d->BitBtn1->click(); }); // what SEFAZ holds now
        vigia.QuandoAbrir<TFrmManutencaoNFCePDV>([&](TFrmManutencaoNFCePDV* l) {
            EXPECT_TRUE(l->QryNFe->Locate(QStringLiteral("CODIGO"), {v}));
            l->BtnCancelarNFe->click();
            l->reject();
        });
        {
            TFrmManutencaoNFCePDV l(&t);
            l.exec();
        }
        if (perdida) {
            ASSERT_TRUE(respostas->Ultimo().Texto.contains(QStringLiteral("a resposta não chegou")))
                << respostas->Ultimo().Texto.toStdString();
            EXPECT_EQ(banco("DEBITO"), "");
            // the list opened again: its opening asks about the key
            destino = {101};
            VigiaModal fechar;
            fechar.QuandoAbrir<TFrmManutencaoNFCePDV>([](TFrmManutencaoNFCePDV* l) { l->reject(); });
            TFrmManutencaoNFCePDV l(&t);
            l.exec();
        }
        ASSERT_EQ(Abrir("SELECT OPERACAO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString().trimmed(), "CANCELADA")
            << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(eventos.size(), 1);
        // the same account, the same sum, one reversal; the drawer's PIX line nets to nothing as well
        EXPECT_EQ(banco("DEBITO"), "7:12.90");
        EXPECT_EQ(ValorSql(QStringLiteral("SELECT CAST(CAST(SUM(COALESCE(VLR_CREDITO, 0) - COALESCE(VLR_DEBITO, 0)) AS NUMERIC(15,2)) "
                                          "AS VARCHAR(20)) FROM CAIXA_MOVIMENTO WHERE ID_VENDA = :V AND ESPECIE = 'PIX'"),
                           {{QStringLiteral("V"), v}})
                      .toString(),
                  "0.00");
        ConferirInvariantesFiscais();
        Impresso();
        TFrmPDV::AoConfigurarNFCe = nullptr;
        if (tela) {
            tela->hide();
            tela.reset();
        }
    }
}

// A company whose fiscal kind is 'SAT' issues no NFC-e at the counter: its fiscal terminal's F3
// reserves no NFC-e number, and F6 gives the sale up leaving no number behind.
TEST_F(CaixaTest, SatCompanyReservesNoNFCeNumber)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    Exec("UPDATE CONFIG_EMPRESAS SET SATNFCE='SAT'");
    auto sequencia = [] { return Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA=1")->Fields(0).AsInteger(); };
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t);
    ASSERT_GT(v, 0);
    EXPECT_EQ(sequencia(), 40);
    EXPECT_NE(Abrir("SELECT COALESCE(MODELO, '') FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString().trimmed(), "65");
    respostas->Responder(true); // "Deseja cancelar venda atual?"
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F6);
    EXPECT_EQ(VendaAberta(), 0);
    EXPECT_EQ(sequencia(), 40);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE NFE_SITUACAOCODIGO IN ('G', 'I')")->Fields(0).AsInteger(), 0);
    ConferirInvariantesFiscais();
    Exec("UPDATE CONFIG_EMPRESAS SET SATNFCE='NFCE'");
    TFrmPDV::AoConfigurarNFCe = nullptr;
}

// A sale begun while the company issued SAT, taken up once it issues NFC-e again, goes out as an
// NFC-e of the sequence with its model and series, never under its code: a denied one keeps its
// key on its row (SEFAZ holds it).
TEST_F(CaixaTest, SaleBegunUnderSatTakesAnNFCeNumberOfTheSequence)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    ResponderEnviosCom(sefaz, 302);
    Exec("UPDATE CONFIG_EMPRESAS SET SATNFCE='SAT'");
    const int v = VendaDeUmItem(Tela());
    ASSERT_GT(v, 0);
    tela->hide();
    tela.reset();
    Exec("UPDATE CONFIG_EMPRESAS SET SATNFCE='NFCE'");
    TFrmPDV& t = Tela();
    respostas->Responder(true); // "Há uma venda pendente... Deseja restaurar?"
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    ASSERT_EQ(t.CodigoVenda(), v);
    PagarEmDinheiro(t, QStringLiteral("20"));
    const TQueryPtr q = Abrir("SELECT TRIM(V.STATUS), TRIM(V.MODELO), TRIM(V.SERIE), TRIM(V.TIPO_NF), V.NUMERO_NOTAFISCAL, "
                              "V.NFE_CHAVEACESSO, K.ESTADO, C.NFCE_SEQUENCIA FROM VENDAS V LEFT JOIN NFE_CHAVES K ON "
                              "K.CHAVE = V.NFE_CHAVEACESSO JOIN CONFIG_EMPRESAS C ON C.EMPRESA = V.EMPRESA WHERE V.CODIGO=:V",
                              {{"V", v}});
    EXPECT_EQ(q->Fields(0).AsString(), "NAO") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(q->Fields(1).AsString(), "65");
    EXPECT_EQ(q->Fields(2).AsString(), "1");
    EXPECT_EQ(q->Fields(3).AsString(), "NFCE");
    EXPECT_EQ(q->Fields(4).AsInteger(), 41);
    EXPECT_EQ(q->Fields(5).AsString().mid(25, 9).toInt(), 41);
    EXPECT_EQ(q->Fields(6).AsString().trimmed(), "DENEGADA");
    EXPECT_EQ(q->Fields(7).AsInteger(), 41);
    ConferirInvariantesFiscais();
    TFrmPDV::AoConfigurarNFCe = nullptr;
}

// A reason text of any size reaches the cashier by its start only.
TEST_F(CaixaTest, NFCeHugeReasonQuotedByItsStart)
{
    caravo::test::FakeSefaz sefaz;
    Exec("DELETE FROM VENDAS_ITENS");
    Exec("DELETE FROM VENDAS");
    Exec("DELETE FROM NFE_CHAVES");
    PrepararVendaNFCe(sefaz);
    sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [](const caravo::test::RequisicaoSefaz& r) {
        using caravo::test::FakeSefaz;
        const auto nfes = FakeSefaz::NFesDoLote(r.mensagem);
        QString prot = QString::fromUtf8(FakeSefaz::ProtNFe(nfes.value(0).chave, 778, nfes.value(0).digest));
        prot.replace(QRegularExpression(QStringLiteral("<xMotivo>[^<]*</xMotivo>")),
                     QStringLiteral("<xMotivo>Rejeicao: ") + QString(1024 * 1024, u'x') + QStringLiteral("</xMotivo>"));
        caravo::test::RespostaSefaz resposta;
        resposta.resultado = FakeSefaz::RetEnviNFeSincrono(prot.toUtf8(), 104);
        return resposta;
    });
    TFrmPDV& t = Tela();
    ASSERT_GT(VendaDeUmItem(t), 0);
    Impresso();
    respostas->Limpar();
    PagarEmDinheiro(t, QStringLiteral("20"));
    const QString mensagem = respostas->Ultimo().Texto;
    EXPECT_TRUE(mensagem.startsWith(QStringLiteral("778 - Rejeicao: xxx"))) << mensagem.left(100).toStdString();
    EXPECT_LE(mensagem.size(), 300);
    if (tela) {
        tela->hide();
        tela.reset();
    }
}

// A terminal that went down after signing takes the sale up as it was signed: no item, discount or
// payment changes it, and the number stays. Online: the query settles it; offline: the offline
// document is concluded under its own number even with SEFAZ off the air.
TEST_F(CaixaTest, NFCeSignedSaleTakenUpAsSigned)
{
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "signed offline" : "signed online");
        caravo::test::FakeSefaz sefaz;
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        PrepararVendaNFCe(sefaz);
        RoteiroSefaz roteiro(sefaz, {kMudo}, {});
        if (offline)
            internet.close(); // the probe finds nothing: the document is signed offline
        QString chave;
        {
            // signed (and, offline, printed), then the terminal dies before the conclusion's write
            TFrmPDV::AoEmitirNFCe = [&](TFrmPDV& t, TRetornoNFCe& r) {
                if (offline) {
                    t.EmitirNFCe(r);
                } else {
                    t.SetCertificado();
                    t.GerarNFCe(t.QryVenda->FieldByName("NUMERO_NOTAFISCAL").AsInteger());
                    t.ComponenteNFCe().NotasFiscais().Assinar();
                    t.ComponenteNFCe().NotasFiscais().GravarXML();
                    NotaFiscal& n = t.ComponenteNFCe().NotasFiscais().Items(0);
                    roteiro.digest = n.NFe().signature.DigestValue;
                    t.MarcarNFCeAssinada(n.CalcularNomeArquivoCompleto(), n.NumID());
                }
                chave = t.ComponenteNFCe().NotasFiscais().Items(0).NumID();
                return false;
            };
            TFrmPDV& t = Tela();
            VendaDeUmItem(t);
            Vender("QUEIJO");
            PesarManual("0,5"); // 32,90 in two lines
            PagarEmDinheiro(t, QStringLiteral("40"));
            TFrmPDV::AoEmitirNFCe = nullptr;
            tela->hide();
            tela.reset();
        }
        const int v = VendaAberta();
        ASSERT_GT(v, 0);
        ASSERT_EQ(chave.size(), 44);
        EXPECT_EQ(EscPosDecoder::QRCodes(BytesDaPorta(porta)).size(), offline ? 2u : 0u);
        Impresso();
        if (offline)
            LigarInternet();
        sefaz.ForaDoAr();
        if (!offline) {
            sefaz.NoAr();
            sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&](const caravo::test::RequisicaoSefaz&) {
                return Ok(caravo::test::FakeSefaz::RetConsSitNFe(
                    chave, 100, caravo::test::FakeSefaz::ProtNFe(chave, 100, roteiro.digest)));
            });
        }

        TFrmPDV& t = Tela();
        respostas->Responder(true); // "Deseja restaurar?"
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        ASSERT_EQ(t.QryVenda->FieldByName("CODIGO").AsInteger(), v);
        auto estoqueDoItem = [v] {
            return Abrir("SELECT SUM(P.ESTOQUESALDO) FROM CAD_PRODUTOS P JOIN VENDAS_ITENS I ON I.ID_PRODUTO=P.CODIGO WHERE I.CODIGO=:V",
                         {{"V", v}})->Fields(0).AsCurrency();
        };
        const Currency estoque = estoqueDoItem();
        respostas->Limpar();
        Vender("7891000100103");
        EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QStringLiteral("Venda com NFC-e assinada"))) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(Linhas(v), 2);
        EXPECT_EQ(estoqueDoItem(), estoque);
        respostas->Limpar();
        t.EdtProdutoP->clear();
        t.findChild<QPushButton*>("btnDescItem")->click(); // the discount dialog does not open
        EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QStringLiteral("Venda com NFC-e assinada"))) << respostas->Ultimo().Texto.toStdString();
        respostas->Limpar();
        PesarManual("2"); // the weighed line is not weighed again
        EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QStringLiteral("Venda com NFC-e assinada"))) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(Linhas(v), 2);

        EXPECT_FALSE(F5AbrePagamento(t));
        TQueryPtr r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(r->Fields(1).AsString(), offline ? "OFFLINE" : "SIM");
        EXPECT_EQ(r->Fields(2).AsInteger(), 41);
        EXPECT_EQ(r->Fields(3).AsString(), chave);
        EXPECT_TRUE(r->Fields(6).AsString().isEmpty()) << "no other attempt";
        EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).isEmpty());
        EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA=1")->Fields(0).AsInteger(), 41);
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V AND VLR_CREDITO=32.90", {{"V", v}})->Fields(0).AsInteger(), 1);
        ConferirInvariantesFiscais({roteiro.NaSefaz(), {}}); // 32,90 in two lines, as its XML
        Impresso();
        tela->hide();
        tela.reset();
    }
}

// F3 takes 41, another terminal takes 42, F6 on the first: 41 cannot go back to the sequence, so it
// is voided at SEFAZ, its voiding recorded as asked before it leaves. Its answer lost (the terminal
// killed while SEFAZ is asked leaves the sale gone, 41 listed and the voiding asked), the cashier
// reads so in the program's words, and the next opening of the screen sends it again: SEFAZ
// registered it from the lost try (256) or voids it now (102), and 41 is voided. A number given up
// while it is still the last one goes back to the sequence.
TEST_F(CaixaTest, NFCeNumberGivenUpIsVoidedOrListed)
{
    struct Caso
    {
        const char* nome;
        bool outroTerminal; // 42 taken meanwhile
        int resposta;         // SEFAZ's answer to F6's voiding (0: lost)
        int depois;           // to the one sent again at the screen's opening (0: lost, -1: none sent)
        const char* situacao; // of number 41 afterwards ("" no row)
        int sequencia;
    };
    const Caso casos[] = {
        {"voided at SEFAZ", true, 102, -1, "I", 42},
        {"answer lost, registered from the lost try (256)", true, 0, 256, "I", 42},
        {"answer lost, voided when sent again (102)", true, 0, 102, "I", 42},
        {"answer lost, lost again: still listed and asked", true, 0, 0, "G", 42},
        {"still the last number: back to the sequence", false, 102, -1, "", 40},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        caravo::test::FakeSefaz sefaz;
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        Exec("DELETE FROM NFE_INUTILIZACOES");
        PrepararVendaNFCe(sefaz);
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_EQ(LinhaVenda(v)->Fields(2).AsInteger(), 41);
        // What a terminal killed while SEFAZ is asked leaves: the sale gone, 41 listed, its voiding asked.
        QString aoPedir;
        int resposta = c.resposta;
        sefaz.DefinirTratador(QStringLiteral("NFeInutilizacao4"), [&](const caravo::test::RequisicaoSefaz&) {
            std::unique_ptr<TCrvConexao> outra = Banco().NovaConexao();
            TCrvQuery q(outra.get());
            q.SetSQL(QStringLiteral("SELECT (SELECT COUNT(*) FROM VENDAS WHERE CODIGO=:V), (SELECT LIST(NFE_SITUACAOCODIGO) "
                                    "FROM VENDAS WHERE NUMERO_NOTAFISCAL=41 AND MODELO='65'), (SELECT LIST(ESTADO) FROM "
                                    "NFE_INUTILIZACOES WHERE MODELO='65' AND INICIAL=41 AND FINAL=41) FROM RDB$DATABASE"));
            q.ParamByName(QStringLiteral("V")).SetAsInteger(v);
            q.Open();
            aoPedir = q.Fields(0).AsString() + QStringLiteral("/") + q.Fields(1).AsString().trimmed() + QStringLiteral("/") +
                      q.Fields(2).AsString().trimmed();
            q.Close();
            if (resposta == 0)
                return caravo::test::ConexaoFechadaSemResposta();
            caravo::test::RespostaSefaz r;
            r.resultado = caravo::test::FakeSefaz::RetInutNFe(resposta, 65, 1, 41, 41);
            return r;
        });
        if (c.outroTerminal) {
            {
                const TAtoEmCurso ato = IniciarAtoSemDireito("EmissaoNFCe", 1); // the other terminal's issuing
                ProximaSequenciaNFCe(ConexaoPrincipal());
            }
            Exec("INSERT INTO VENDAS (NUMERO_NOTAFISCAL, MODELO, SERIE, EMISSAO, DATA_ENTRADASAIDA, EMPRESA, ID_CLIENTE, "
                 "ID_USUARIO, ID_CAIXA, ID_VENDEDOR, TOTAL_NF, NFE_SITUACAOCODIGO, TIPO_NF, STATUS, NOME_TERMINAL) VALUES "
                 "(42, '65', '1', CURRENT_DATE, CURRENT_DATE, 1, 1, 2, 0, 0, 0, 'A', 'NFCE', 'ABERTO', 'PDV02')");
        }
        respostas->Limpar();
        respostas->Responder(true); // "Deseja cancelar venda atual?"
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F6);
        EXPECT_EQ(VendaAberta(), 0) << respostas->Ultimo().Texto.toStdString();
        const auto pedidos = sefaz.Recebidas(QStringLiteral("NFeInutilizacao4"));
        ASSERT_EQ(pedidos.size(), c.outroTerminal ? 1 : 0);
        if (c.outroTerminal) {
            EXPECT_TRUE(pedidos.last().mensagem.contains("<mod>65</mod><serie>1</serie><nNFIni>41</nNFIni><nNFFin>41</nNFFin>"));
            EXPECT_EQ(aoPedir, "0/G/PEDIDA") << "no sale / fate of 41 / its voiding when SEFAZ was asked";
        }
        if (c.resposta == 0) {
            const QString texto = respostas->Ultimo().Texto;
            EXPECT_TRUE(texto.startsWith(QStringLiteral("A inutilização dos números 41 a 41 da NFC-e foi pedida à SEFAZ e ficou "
                                                        "sem resposta.")))
                << texto.toStdString();
            EXPECT_FALSE(texto.contains(QStringLiteral("HTTP")) || texto.contains(QStringLiteral("Erro Interno"))) << texto.toStdString();
            ConferirInvariantesFiscais();
            // the screen opened again: what waits at SEFAZ is sent again
            resposta = c.depois;
            tela->hide();
            tela.reset();
            Tela();
            EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size(), 2);
        }
        TQueryPtr r = Abrir("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE NUMERO_NOTAFISCAL=41 AND MODELO='65'");
        EXPECT_EQ(r->IsEmpty() ? QString() : r->Fields(0).AsString().trimmed(), c.situacao);
        EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA=1")->Fields(0).AsInteger(), c.sequencia);
        if (c.outroTerminal)
            EXPECT_EQ(Abrir("SELECT ESTADO FROM NFE_INUTILIZACOES WHERE INICIAL=41")->Fields(0).AsString().trimmed(),
                      QByteArray(c.situacao) == "I" ? "INUTILIZADA" : "PEDIDA");
        ConferirInvariantesFiscais();
        tela->hide();
        tela.reset();
    }
}

// A number a voiding asked of SEFAZ names is never handed out, answered or not: 41 to 45 asked
// from the voiding dialog before the sequence reached them, the answer lost; the next sale passes
// over the range and is 46, and SEFAZ's answer when it comes voids 41 to 45 without meeting a sale.
TEST_F(CaixaTest, NFCeNumberInsideAVoidingAskedIsNeverIssued)
{
    struct Caso
    {
        const char* nome;
        int depois; // SEFAZ's answer to the voiding sent again when the screen opens (0: lost)
        const char* estado;
        int inutilizados;
    };
    const Caso casos[] = {
        {"answer lost, lost again", 0, "PEDIDA", 0},
        {"answer lost, registered from the lost try (256) at the screen's opening", 256, "INUTILIZADA", 5},
        {"answer lost, voided at the screen's opening (102)", 102, "INUTILIZADA", 5},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        caravo::test::FakeSefaz sefaz;
        Exec("DELETE FROM NFE_INUTILIZACOES");
        PrepararVendaNFCe(sefaz);
        int resposta = 0;
        sefaz.DefinirTratador(QStringLiteral("NFeInutilizacao4"), [&resposta](const caravo::test::RequisicaoSefaz&) {
            if (resposta == 0)
                return caravo::test::ConexaoFechadaSemResposta();
            return Ok(caravo::test::FakeSefaz::RetInutNFe(resposta, 65, 1, 41, 45));
        });
        {
            // the back office's voiding dialog, on a component of its own
            TCrvNFe nfe;
            PrepararComponenteNaSefaz(nfe, sefaz);
            PrepararPastasDeArquivos(nfe);
            nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
            const auto anterior = ComponenteNFCeRetaguarda;
            ComponenteNFCeRetaguarda = [&nfe]() -> TCrvNFe& { return nfe; };
            TFrmInutilizarNFCe d;
            d.edtAno->setText(QString::number(QDate::currentDate().year()));
            d.edtModelo->setText(QStringLiteral("65"));
            d.edtSerie->setText(QStringLiteral("1"));
            d.edtJustificativa->setText(QStringLiteral("QUEBRA DE SEQUENCIA"));
            d.edtInicial->setText(QStringLiteral("41"));
            d.edtFinal->setText(QStringLiteral("45"));
            respostas->Limpar();
            d.BtnOk->click();
            ComponenteNFCeRetaguarda = anterior;
        }
        ASSERT_TRUE(respostas->Ultimo().Texto.contains(QStringLiteral("ficou sem resposta"))) << respostas->Ultimo().Texto.toStdString();
        ASSERT_EQ(Abrir("SELECT COUNT(*) FROM NFE_INUTILIZACOES WHERE ESTADO='PEDIDA' AND INICIAL=41 AND FINAL=45")->Fields(0).AsInteger(), 1);
        resposta = c.depois;
        ResponderEnviosCom(sefaz, 100);
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        EXPECT_EQ(LinhaVenda(v)->Fields(2).AsInteger(), 46);
        PagarEmDinheiro(t, QStringLiteral("20"));
        TQueryPtr r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(r->Fields(2).AsInteger(), 46);
        EXPECT_EQ(r->Fields(3).AsString().mid(25, 9), "000000046");
        EXPECT_EQ(Abrir("SELECT ESTADO FROM NFE_INUTILIZACOES")->Fields(0).AsString().trimmed(), c.estado);
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE NFE_SITUACAOCODIGO='I' AND NUMERO_NOTAFISCAL BETWEEN 41 AND 45")
                      ->Fields(0)
                      .AsInteger(),
                  c.inutilizados);
        ConferirInvariantesFiscais();
        Impresso();
        TFrmPDV::AoConfigurarNFCe = nullptr;
        tela->hide();
        tela.reset();
    }
}

// SEFAZ's 100 is the sale's at once, before anything that can fail after it. A receipt printer
// that is off does not keep the authorised sale open; a sale left open after the 100 (the terminal
// stopped before its conclusion) takes no item, weight, CPF, discount or F6, keeps its number,
// and F5 concludes it equal to its XML without sending it again.
TEST_F(CaixaTest, NFCeAuthorisedIsTheSalesWhateverFailsAfter)
{
    caravo::test::FakeSefaz sefaz;
    Exec("DELETE FROM VENDAS_ITENS");
    Exec("DELETE FROM VENDAS");
    Exec("DELETE FROM NFE_CHAVES");
    PrepararVendaNFCe(sefaz);
    auto sequencia = [] { return Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA=1")->Fields(0).AsInteger(); };
    {
        SCOPED_TRACE("printer off");
        RoteiroSefaz roteiro(sefaz, {Prot(100)}, {});
        Exec("UPDATE CONFIG_TERMINAIS SET PORTAESCPOS='/caravo-sem-impressora/pdv.prn'");
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        PagarEmDinheiro(t, QStringLiteral("20"));
        TQueryPtr r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(r->Fields(1).AsString(), "SIM");
        EXPECT_EQ(r->Fields(5).AsString().trimmed(), "100");
        EXPECT_EQ(VendaAberta(), 0);
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsInteger(), 1);
        EXPECT_EQ(sequencia(), 41);
        ConferirInvariantesFiscais({roteiro.NaSefaz(), {}});
        DefinirDanfe(QStringLiteral("PDV"));
        tela->hide();
        tela.reset();
    }
    SCOPED_TRACE("stopped between the 100 and the conclusion");
    RoteiroSefaz roteiro(sefaz, {Prot(100)}, {});
    TFrmPDV::AoEmitirNFCe = [](TFrmPDV& t, TRetornoNFCe& r) {
        t.EmitirNFCe(r);
        return false;
    };
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t);
    Vender("QUEIJO");
    PesarManual("0,5");
    ASSERT_EQ(Coluna(v, "TOTAL_NF"), M("32.90"));
    PagarEmDinheiro(t, QStringLiteral("40"));
    TFrmPDV::AoEmitirNFCe = nullptr;
    ASSERT_EQ(VendaAberta(), v);
    ASSERT_EQ(LinhaVenda(v)->Fields(5).AsString().trimmed(), "100");
    const Currency queijo = Estoque("QUEIJO");
    auto recusado = [this] {
        return respostas->Ultimo().Texto.startsWith(QStringLiteral("Venda com NFC-e autorizada pela SEFAZ"));
    };
    respostas->Limpar();
    Vender("7891000100103");
    EXPECT_TRUE(recusado()) << "item: " << respostas->Ultimo().Texto.toStdString();
    respostas->Limpar();
    PesarManual("2");
    EXPECT_TRUE(recusado()) << "weighing: " << respostas->Ultimo().Texto.toStdString();
    respostas->Limpar();
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmCPFCNPJ>([](TFrmCPFCNPJ* d) {
            d->EditDocumento->setText(QStringLiteral("11144477735"));
            d->Confirmar();
        });
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F9);
    }
    EXPECT_TRUE(recusado()) << "F9: " << respostas->Ultimo().Texto.toStdString();
    respostas->Limpar();
    t.EdtProdutoP->clear();
    t.findChild<QPushButton*>("btnDescItem")->click();
    EXPECT_TRUE(recusado()) << "discount: " << respostas->Ultimo().Texto.toStdString();
    respostas->Limpar();
    respostas->Responder(true); // "Deseja cancelar venda atual?", should it be asked
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F6);
    EXPECT_TRUE(recusado()) << "F6: " << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(VendaAberta(), v);
    EXPECT_EQ(Linhas(v), 2);
    EXPECT_EQ(Estoque("QUEIJO"), queijo);
    EXPECT_TRUE(Abrir("SELECT CLIENTE_CPFCNPJ FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString().isEmpty());
    EXPECT_EQ(sequencia(), 42);

    EXPECT_FALSE(F5AbrePagamento(t));
    TQueryPtr r = LinhaVenda(v);
    EXPECT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(r->Fields(1).AsString(), "SIM");
    EXPECT_EQ(r->Fields(2).AsInteger(), 42);
    EXPECT_EQ(roteiro.enviadas.size(), 1) << "sent once";
    ConferirInvariantesFiscais({roteiro.NaSefaz(), {}});
}

// What SEFAZ answers follows from the F5 that sent the document: the cashier made inactive while
// SEFAZ answered leaves no authorised document without its sale and its cash, and a denial or a
// refusal is recorded as SEFAZ gave it.
TEST_F(CaixaTest, NFCeAnswerRecordedWhateverTheCashierBecameMeanwhile)
{
    caravo::test::FakeSefaz sefaz;
    const auto ativo = [](bool sim) {
        Exec("UPDATE CAD_USUARIO SET ATIVO=:A WHERE CODIGO=1", {{"A", sim ? QStringLiteral("SIM") : QStringLiteral("NAO")}});
    };
    const auto desfazer = qScopeGuard([&] {
        TFrmPDV::AoEmitirNFCe = nullptr;
        ativo(true);
    });
    struct Caso
    {
        int cStat;
        const char* status;  // the sale's STATUS after F5
        int creditos;        // its register credits
    };
    for (const Caso& c : {Caso{100, "SIM", 1}, Caso{302, "NAO", 1}, Caso{778, "ABERTO", 0}}) {
        SCOPED_TRACE(c.cStat);
        ativo(true);
        PrepararVendaNFCe(sefaz);
        ResponderEnviosCom(sefaz, c.cStat);
        TFrmPDV::AoEmitirNFCe = [&](TFrmPDV& t, TRetornoNFCe& r) {
            const bool emitida = t.EmitirNFCe(r);
            ativo(false); // the owner's screen, while SEFAZ answered
            return emitida;
        };
        TFrmPDV& t = Tela();
        const int v = VendaDeUmItem(t);
        ASSERT_GT(v, 0);
        respostas->Limpar();
        PagarEmDinheiro(t, QStringLiteral("20"));
        TQueryPtr r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(5).AsString().trimmed(), QString::number(c.cStat));
        EXPECT_EQ(r->Fields(0).AsString(), QString::fromLatin1(c.status)) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V AND VLR_CREDITO > 0", {{"V", v}})->Fields(0).AsInteger(),
                  c.creditos);
        for (const auto& m : respostas->Dialogos())
            EXPECT_FALSE(m.Texto.contains(QStringLiteral("não pode concluir"))) << m.Texto.toStdString();
        TFrmPDV::AoEmitirNFCe = nullptr;
    }

    // inactive before F5: nothing is sent and the sale waits as it was
    ativo(true);
    PrepararVendaNFCe(sefaz);
    ResponderEnviosCom(sefaz, 100);
    TFrmPDV& t = Tela();
    const int w = VendaDeUmItem(t);
    ASSERT_GT(w, 0);
    const int enviados = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
    ativo(false);
    PagarEmDinheiro(t, QStringLiteral("20"));
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), enviados);
    EXPECT_EQ(LinhaVenda(w)->Fields(0).AsString(), "ABERTO");
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", w}})->Fields(0).AsInteger(), 0);
}

// A signed sale whose XML file is gone when the terminal comes back is never signed again: a new
// signature would give its number a second key. It stays signed and pending, and F5 says why.
TEST_F(CaixaTest, NFCeSignedSaleWithoutItsFileIsNotSignedAgain)
{
    for (const bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "signed offline" : "signed online");
        caravo::test::FakeSefaz sefaz;
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        PrepararVendaNFCe(sefaz);
        RoteiroSefaz roteiro(sefaz, {}, {});
        if (offline)
            internet.close();
        const QString chave = VendaAssinadaSemConclusao(offline);
        const int v = VendaAberta();
        ASSERT_GT(v, 0);
        ASSERT_EQ(chave.size(), 44);
        const QString arquivo = Abrir("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString();
        // a document signed before the database kept documents: its file was its only copy
        Exec("UPDATE NFE_CHAVES SET XML = NULL WHERE CHAVE = :K", {{"K", chave}});
        ASSERT_TRUE(QFile::remove(arquivo));
        Impresso();
        if (offline)
            LigarInternet();

        TFrmPDV& t = Tela();
        respostas->Responder(true); // "Deseja restaurar?"
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        respostas->Limpar();
        EXPECT_FALSE(F5AbrePagamento(t));
        EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QStringLiteral("O arquivo XML da NFC-e 41 (chave %1) não foi encontrado").arg(chave)))
            << respostas->Ultimo().Texto.toStdString();
        TQueryPtr r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(0).AsString(), "ABERTO");
        EXPECT_EQ(r->Fields(2).AsInteger(), 41);
        EXPECT_EQ(r->Fields(3).AsString(), chave);
        EXPECT_EQ(r->Fields(4).AsString(), "SIM");
        EXPECT_FALSE(QFile::exists(arquivo));
        EXPECT_TRUE(Impresso().isEmpty());
        EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).isEmpty());
        respostas->Limpar();
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F6);
        EXPECT_EQ(VendaAberta(), v) << "a signed sale is never thrown away";
        tela->hide();
        tela.reset();
    }
}

// A signed sale whose XML file was emptied (a kill while it was written, or a file holding another
// document) never blocks its terminal: F5 keeps the key pending for the query of the keys and
// issues the sale offline under the next number, as any document whose fate is unknown.
TEST_F(CaixaTest, NFCeSignedSaleWithAnUnreadableFileGoesOnUnderTheNextNumber)
{
    for (const char* conteudo : {"", "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe"}) {
        SCOPED_TRACE(*conteudo ? "cut short" : "emptied");
        caravo::test::FakeSefaz sefaz;
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        PrepararVendaNFCe(sefaz);
        ResponderEnviosCom(sefaz, 100);
        const QString chave = VendaAssinadaSemConclusao(false);
        const int v = VendaAberta();
        ASSERT_GT(v, 0);
        ASSERT_EQ(chave.size(), 44);
        const QString arquivo = Abrir("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString();
        // a document signed before the database kept documents: its file was its only copy
        Exec("UPDATE NFE_CHAVES SET XML = NULL WHERE CHAVE = :K", {{"K", chave}});
        {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(conteudo);
        }
        Impresso();

        TFrmPDV& t = Tela();
        respostas->Responder(true); // "Deseja restaurar?"
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        respostas->Limpar();
        respostas->Responder(true);
        ConcluirComPagamentoGravado(t);
        for (const auto& d : respostas->Dialogos())
            EXPECT_FALSE(d.Texto.contains(QStringLiteral("fora da faixa"))) << d.Texto.toStdString();
        TQueryPtr r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(0).AsString().trimmed(), "SIM");
        EXPECT_EQ(r->Fields(2).AsInteger(), 42);
        EXPECT_NE(r->Fields(3).AsString(), chave);
        EXPECT_EQ(r->Fields(6).AsString().trimmed(), chave);
        EXPECT_EQ(Abrir("SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE=:K", {{"K", chave}})->Fields(0).AsString().trimmed(),
                  "DESCONHECIDA");
        EXPECT_FALSE(Impresso().isEmpty());
        tela->hide();
        tela.reset();
    }
}

// A sale whose NFC-e SEFAZ authorised before its conclusion was written never blocks its terminal,
// whatever became of its file: F5 concludes it from the record of its key (its money once), with
// its receipt from the document the database keeps; a document kept only in a file that cannot be
// read any more (signed before the database kept documents) concludes without a receipt, the status
// line saying so, and the next sale goes on.
TEST_F(CaixaTest, NFCeAuthorisedWithAnUnreadableFileIsConcludedByF5)
{
    struct Caso
    {
        const char* nome;
        bool guardado;   // the database keeps the document
        bool apagado;    // the file is gone (else emptied)
    };
    for (const Caso& c : {Caso{"kept, file emptied", true, false}, Caso{"kept, file gone", true, true},
                          Caso{"file only, emptied", false, false}, Caso{"file only, gone", false, true}}) {
        SCOPED_TRACE(c.nome);
        caravo::test::FakeSefaz sefaz;
        PrepararVendaNFCe(sefaz);
        ResponderEnviosCom(sefaz, 100);
        // SEFAZ authorises; the terminal goes down before the conclusion is written
        TFrmPDV::AoEmitirNFCe = [](TFrmPDV& t, TRetornoNFCe& r) {
            t.EmitirNFCe(r);
            return false;
        };
        {
            TFrmPDV& t = Tela();
            VendaDeUmItem(t);
            PagarEmDinheiro(t, QStringLiteral("20"));
        }
        TFrmPDV::AoEmitirNFCe = nullptr;
        tela->hide();
        tela.reset();
        const int v = VendaAberta();
        ASSERT_GT(v, 0);
        TQueryPtr r = LinhaVenda(v);
        ASSERT_EQ(r->Fields(5).AsString(), "100");
        const QString chave = r->Fields(3).AsString().trimmed();
        const QString arquivo =
            Abrir("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsString().trimmed();
        if (!c.guardado)
            Exec("UPDATE NFE_CHAVES SET XML = NULL WHERE CHAVE = :K", {{"K", chave}});
        if (c.apagado) {
            ASSERT_TRUE(QFile::remove(arquivo));
        } else {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << arquivo.toStdString();
        }
        Impresso();

        TFrmPDV& t = Tela();
        respostas->Responder(true); // "Deseja restaurar?"
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        respostas->Limpar();
        respostas->Responder(true);
        ConcluirComPagamentoGravado(t);
        for (const auto& d : respostas->Dialogos()) {
            EXPECT_FALSE(d.Texto.contains(QStringLiteral("fora da faixa"))) << d.Texto.toStdString();
            EXPECT_FALSE(d.Texto.contains(QStringLiteral("não foi concluída"))) << d.Texto.toStdString();
        }
        r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(0).AsString().trimmed(), "SIM");
        EXPECT_EQ(r->Fields(3).AsString().trimmed(), chave);
        EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsInteger(), 1);
        EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1) << "sent once";
        const QString recibo = Impresso().join(u'\n');
        if (c.guardado) {
            EXPECT_TRUE(recibo.contains(r->Fields(7).AsString().trimmed())) << recibo.toStdString();
        } else {
            EXPECT_TRUE(recibo.isEmpty() || !recibo.contains(QStringLiteral("Protocolo"))) << recibo.toStdString();
            EXPECT_TRUE(t.lbStatus->text().contains(QStringLiteral("concluída pelo registro da chave")))
                << t.lbStatus->text().toStdString();
        }
        // the terminal goes on: the next sale takes items
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("7891000100103");
        const int proxima = VendaAberta();
        EXPECT_GT(proxima, v);
        EXPECT_EQ(Linhas(proxima), 1);
        tela->hide();
        tela.reset();
    }
}

// A sale whose NFC-e SEFAZ authorised, recorded, while its conclusion was never written (the
// terminal went down right after) waits in the list of issued sales: "Pendentes SEFAZ" concludes it
// from the record of its key under the conclusion's act, its money in the register once, however
// often the list is opened or the button pressed; the next sale of the terminal goes on as usual.
TEST_F(CaixaTest, NFCeAuthorisedButNotConcludedIsConcludedOnceByTheList)
{
    caravo::test::FakeSefaz sefaz;
    PrepararVendaNFCe(sefaz);
    ResponderEnviosCom(sefaz, 100);
    TFrmPDV::AoEmitirNFCe = [](TFrmPDV& t, TRetornoNFCe& r) {
        t.EmitirNFCe(r);
        return false;
    };
    {
        TFrmPDV& t = Tela();
        VendaDeUmItem(t);
        PagarEmDinheiro(t, QStringLiteral("20"));
    }
    TFrmPDV::AoEmitirNFCe = nullptr;
    tela->hide();
    tela.reset();
    const int v = VendaAberta();
    ASSERT_GT(v, 0);
    TQueryPtr r = LinhaVenda(v);
    ASSERT_EQ(r->Fields(5).AsString(), "100");
    ASSERT_EQ(r->Fields(0).AsString().trimmed(), "ABERTO");
    const QString protocolo = r->Fields(7).AsString().trimmed();
    auto movimentos = [v] {
        return Abrir("SELECT COUNT(*), COALESCE(SUM(VLR_CREDITO), 0) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}});
    };
    ASSERT_EQ(movimentos()->Fields(0).AsInteger(), 0);
    Impresso();

    // the terminal back up: its list of issued sales, before any sale is taken up
    TFrmPDV& t = Tela();
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        TFrmManutencaoNFCePDV lista(&t);
        lista.show();
        QApplication::processEvents();
        respostas->Limpar();
        lista.btnPendentes->click();
        for (const auto& d : respostas->Dialogos())
            EXPECT_FALSE(d.Texto.contains(QStringLiteral("segue aberta"))) << d.Texto.toStdString();
        r = LinhaVenda(v);
        EXPECT_EQ(r->Fields(0).AsString().trimmed(), "SIM");
        EXPECT_EQ(r->Fields(5).AsString(), "100");
        EXPECT_EQ(r->Fields(7).AsString().trimmed(), protocolo);
        TQueryPtr m = movimentos();
        EXPECT_EQ(m->Fields(0).AsInteger(), 1);
        EXPECT_EQ(m->Fields(1).AsCurrency(),
                  Abrir("SELECT TOTAL_NF FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsCurrency());
        EXPECT_TRUE(lista.QryNFe->Locate(QStringLiteral("CODIGO"), {v}));
        EXPECT_FALSE(lista.btnPendentes->text().contains(QStringLiteral("(1)"))) << lista.btnPendentes->text().toStdString();
    }
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1) << "sent once";

    // the terminal goes on: nothing to restore, the next sale takes items
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    Vender("7891000100103");
    const int proxima = VendaAberta();
    EXPECT_GT(proxima, v);
    EXPECT_EQ(Linhas(proxima), 1);
}

// A card with a surcharge left with Esc is gone on the next F5: paid in cash, the sale's totals
// and its NFC-e carry no surcharge.
TEST_F(CaixaTest, CardSurchargeLeftWithEscIsNotChargedAgain)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararVendaNFCe(sefaz);
    Exec("DELETE FROM CAD_FORMAPAGTODIAS");
    Exec("DELETE FROM CAD_FORMAPAGTO");
    Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO, ACRESCIMO, DESCONTO, PARCELAMINIMA) "
         "VALUES (12, 'CREDITO 3X JUROS', 'FPCARTAOCREDITO', 10, 0, 0)");
    for (int d : {30, 60, 90})
        Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (12, :D)", {{"D", d}});
    Exec("UPDATE CAD_BANDEIRACARTAO SET CNPJ='01425787000104' WHERE IDFISCAL=0");
    TFrmPDV& t = Tela();
    const int v = VendaDeUmItem(t); // 12,90
    ASSERT_GT(v, 0);
    Currency acrescimo;
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmPgtoPDV>([&acrescimo](TFrmPgtoPDV* p) {
            {
                VigiaModal d;
                d.QuandoAbrir<TFrmRecebimento>([](TFrmRecebimento* r) {
                    r->EditValor->setFocus();
                    r->EditValor->selectAll();
                    QTest::keyClicks(r->EditValor, QStringLiteral("12,90"));
                    QTest::keyClick(r->EditValor, Qt::Key_Return);
                });
                d.QuandoAbrir<TFrmGerarParcelaCartao>([](TFrmGerarParcelaCartao* c) {
                    c->LbFormaPagamento->setCurrentIndex(c->LbFormaPagamento->findData(12));
                    c->EditNSU->setText(QStringLiteral("778899"));
                    QTest::keyClick(c->focusWidget() ? c->focusWidget() : c, Qt::Key_F3);
                    QTest::keyClick(c->focusWidget() ? c->focusWidget() : c, Qt::Key_F5);
                    if (c->isVisible())
                        c->reject();
                });
                QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F3);
            }
            acrescimo = p->FAcrescimo;
            QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_Escape);
        });
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
    }
    ASSERT_EQ(acrescimo, M("1.29")) << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(VendaAberta(), v);
    EXPECT_EQ(Coluna(v, "TOTAL_NF"), M("12.90"));

    PagarEmDinheiro(t, QStringLiteral("20"));
    TQueryPtr r = Abrir("SELECT STATUS, TOTAL_NF, VALORACRESCIMO, VALORDINHEIRO, TROCO, NFE_ARQUIVO, VALORCARTAOCREDITO "
                        "FROM VENDAS WHERE CODIGO=:V",
                        {{"V", v}});
    ASSERT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(r->Fields(1).AsCurrency(), M("12.90"));
    EXPECT_EQ(r->Fields(2).AsCurrency(), Currency());
    EXPECT_EQ(r->Fields(3).AsCurrency(), M("12.90"));
    EXPECT_EQ(r->Fields(4).AsCurrency(), M("7.10"));
    EXPECT_EQ(r->Fields(6).AsCurrency(), Currency());
    const QByteArray xml = LerArquivoTeste(r->Fields(5).AsString());
    EXPECT_TRUE(xml.contains("<vOutro>0.00</vOutro><vNF>12.90</vNF>")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("1.29")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("<tPag>03</tPag>"));
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM FIN_CARTAO WHERE IDVENDA=:V", {{"V", v}})->Fields(0).AsInteger(), 0);
}

// A sale whose signed NFC-e was recorded but never resolved (the terminal went down while
// sending): restored with its payments, never discarded or cancelled, and F5 takes it up by its
// key without the payment screen and without sending it again.
TEST_F(CaixaTest, SignedSaleTakenUpAfterARestart)
{
    caravo::test::FakeSefaz sefaz;
    PrepararNFCe(sefaz);
    QTcpServer internet;
    internet.listen(QHostAddress::LocalHost);
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    AbrirCaixa(1);
    QString chave, digest;
    {
        // paid, then signed and recorded: where a killed terminal leaves it
        TFrmPDV::AoEmitirNFCe = [&](TFrmPDV& t, TRetornoNFCe&) {
            t.SetCertificado();
            t.GerarNFCe(t.QryVenda->FieldByName("NUMERO_NOTAFISCAL").AsInteger());
            NotaFiscal& n = t.ComponenteNFCe().NotasFiscais().Items(0);
            t.ComponenteNFCe().NotasFiscais().Assinar();
            t.ComponenteNFCe().NotasFiscais().GravarXML();
            chave = n.NumID();
            digest = n.NFe().signature.DigestValue;
            t.MarcarNFCeAssinada(n.CalcularNomeArquivoCompleto(), chave);
            return false;
        };
        TFrmPDV& t = Tela();
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("7891000100103");
        PagarEmDinheiro(t, QStringLiteral("20"));
        TFrmPDV::AoEmitirNFCe = nullptr;
        tela->hide();
        tela.reset();
    }
    const int v = VendaAberta();
    ASSERT_GT(v, 0);
    ASSERT_EQ(chave.size(), 44);

    TFrmPDV& t = Tela();
    respostas->Responder(false); // "restore?" No: the signed sale is not thrown away
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Venda com NFC-e assinada e não resolvida.\rConclua a venda com F5."));
    EXPECT_EQ(VendaAberta(), v);
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3); // restored, payments kept
    EXPECT_TRUE(t.FPagamentoIniciado);
    EXPECT_EQ(Coluna(v, "VALORRECEBIDO"), M("20"));
    respostas->Limpar();
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F6);
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Venda com NFC-e assinada e não resolvida.\rConclua a venda com F5."));
    EXPECT_EQ(VendaAberta(), v);

    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&](const caravo::test::RequisicaoSefaz&) {
        return Ok(caravo::test::FakeSefaz::RetConsSitNFe(
            chave, 100, caravo::test::FakeSefaz::ProtNFe(chave, 100, digest, QStringLiteral("141000000000888"))));
    });
    EXPECT_FALSE(F5AbrePagamento(t));
    TQueryPtr r = Abrir("SELECT STATUS, NFE_TRANSMITIDO, NFE_CHAVEACESSO, NFE_PROTOCOLOUSO FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
    EXPECT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(r->Fields(1).AsString(), "SIM");
    EXPECT_EQ(r->Fields(2).AsString(), chave);
    EXPECT_EQ(r->Fields(3).AsString(), "141000000000888");
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).isEmpty());
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsInteger(), 1);
}

// A shop's day through the sale screen's keys: Shift+A opens the register from the safe, F3,
// two barcodes, "2*" on a reference, a weighed line read from the scale, Shift+D, F9 with a
// registered CPF, F5 with a debit card and cash with change; the NFC-e authorized by the fake
// SEFAZ, its receipt and drawer on the printer, every row the sale leaves behind.
TEST_F(CaixaTest, AShopsDayThroughTheKeys)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    LigarInternet();
    Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (2, '7891000100202')");
    Exec("DELETE FROM CAD_FORMAPAGTODIAS");
    Exec("DELETE FROM CAD_FORMAPAGTO");
    Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO, ACRESCIMO, DESCONTO, PARCELAMINIMA) "
         "VALUES (10, 'DEBITO', 'FPCARTAODEBITO', 0, 0, 0)");
    Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (10, 1)");
    Exec("UPDATE CAD_BANDEIRACARTAO SET CNPJ='01425787000104' WHERE IDFISCAL=0");
    FakeBalanca balanca;
    {
        TIniFile ini(CaminhoArquivoINI());
        ini.WriteString(QStringLiteral("BALANCA"), QStringLiteral("Modelo"), QStringLiteral("balPadrao"));
        ini.WriteString(QStringLiteral("BALANCA"), QStringLiteral("Porta"), balanca.PortaEscrava());
        ini.WriteInteger(QStringLiteral("BALANCA"), QStringLiteral("Baudrate"), 9600);
    }
    TFrmPDV::TempoLeituraPeso = 10000; // a reading ends at the scale's answer
    RegistrarFormulariosPDV(); // Shift+A opens the opening dialog by its class name

    TFrmPDV& t = Tela();
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmAbreCaixa>([](TFrmAbreCaixa* d) { Preencher(d, QStringLiteral("abc1"), QStringLiteral("100,00"), QStringLiteral("Cofre")); });
        Tecla(Qt::Key_A, Qt::ShiftModifier);
    }
    TQueryPtr cx = Abrir("SELECT ID, VLR_ABRE_CAIXA FROM CAIXA WHERE STATUS='ABERTO'");
    ASSERT_EQ(cx->RecordCount(), 1) << respostas->Ultimo().Texto.toStdString();
    const int caixa = cx->Fields(0).AsInteger();
    EXPECT_EQ(cx->Fields(1).AsCurrency(), M("100"));
    Impresso();

    Tecla(Qt::Key_F3);
    const int v = VendaAberta();
    ASSERT_GT(v, 0);
    Vender("7891000100103"); // CAFE 12,90
    Vender("7891000100202"); // AGUA 2,00
    Vender("2*1");           // BISCOITO 2 x 3,50
    Vender("QUEIJO");
    balanca.Pesar(735);      // 0,735 x 40,00 = 29,40
    Digitar("/");
    ASSERT_EQ(Linhas(v), 4);
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmDescontoVenda>([](TFrmDescontoVenda* d) {
            d->EditDesconto->setFocus();
            d->EditDesconto->selectAll();
            QTest::keyClicks(d->EditDesconto, "10");
            QTest::keyClick(d->EditDesconto, Qt::Key_Return);
            QTest::keyClick(d->EditDescontoValor, Qt::Key_F5);
        });
        t.findChild<QPushButton*>("btnDescItem")->click();
    }
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmCPFCNPJ>([](TFrmCPFCNPJ* d) {
            QTest::keyClicks(d->EditDocumento, "52998224725");
            QTest::keyClick(d->EditDocumento, Qt::Key_Return);
        });
        Tecla(Qt::Key_F9);
    }
    EXPECT_EQ(Coluna(v, "TOTAL_NF"), M("48.36")); // 51,30 less 10 % of the cheese line
    respostas->Limpar();

    // F2: 6,06 on a debit card; F1: 50,00 handed over for the rest of 42,30
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmPgtoPDV>([](TFrmPgtoPDV* p) {
            auto tecla = [p](int k) { QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key(k)); };
            auto valor = [](VigiaModal& d, const char* x) {
                d.QuandoAbrir<TFrmRecebimento>([x](TFrmRecebimento* r) {
                    r->EditValor->setFocus();
                    r->EditValor->selectAll();
                    QTest::keyClicks(r->EditValor, QString::fromLatin1(x));
                    QTest::keyClick(r->EditValor, Qt::Key_Return);
                });
            };
            {
                VigiaModal d;
                valor(d, "6,06");
                d.QuandoAbrir<TFrmGerarParcelaCartao>([](TFrmGerarParcelaCartao* c) {
                    c->LbFormaPagamento->setCurrentIndex(c->LbFormaPagamento->findData(10));
                    c->EditNSU->setText(QStringLiteral("445566"));
                    QTest::keyClick(c->focusWidget() ? c->focusWidget() : c, Qt::Key_F3);
                    QTest::keyClick(c->focusWidget() ? c->focusWidget() : c, Qt::Key_F5);
                    if (c->isVisible())
                        c->reject();
                });
                tecla(Qt::Key_F2);
            }
            EXPECT_EQ(p->mReceber, M("42.30"));
            {
                VigiaModal d;
                valor(d, "50");
                tecla(Qt::Key_F1);
            }
            EXPECT_EQ(p->FTroco, M("7.70"));
            tecla(Qt::Key_F5);
            if (p->isVisible())
                p->reject();
        });
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
    }

    TQueryPtr r = Abrir("SELECT STATUS, NFE_TRANSMITIDO, NFE_CHAVEACESSO, NFE_PROTOCOLOUSO, NFE_SITUACAOCODIGO, NFE_ARQUIVO, "
                        "TOTAL_NF, VALORDINHEIRO, VALORCARTAODEBITO, TROCO, VALORRECEBIDO, ID_CLIENTE, CLIENTE_CPFCNPJ, "
                        "ID_CAIXA, NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO=:V",
                        {{"V", v}});
    ASSERT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(r->Fields(1).AsString(), "SIM");
    const QString chave = r->Fields(2).AsString();
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(chave.mid(20, 2), "65");
    EXPECT_EQ(r->Fields(3).AsString(), "135240000012345");
    EXPECT_EQ(r->Fields(4).AsString(), "100");
    EXPECT_EQ(r->Fields(6).AsCurrency(), M("48.36"));
    EXPECT_EQ(r->Fields(7).AsCurrency(), M("42.30"));
    EXPECT_EQ(r->Fields(8).AsCurrency(), M("6.06"));
    EXPECT_EQ(r->Fields(9).AsCurrency(), M("7.70"));
    EXPECT_EQ(r->Fields(10).AsCurrency(), M("56.06"));
    EXPECT_EQ(r->Fields(11).AsInteger(), 2);
    EXPECT_EQ(r->Fields(13).AsInteger(), caixa);
    EXPECT_EQ(r->Fields(14).AsInteger(), 42); // the company's sequence stood at 41
    EXPECT_EQ(chave.mid(25, 9), "000000042");
    EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS")->Fields(0).AsInteger(), 42);
    EXPECT_EQ(VendaAberta(), 0);

    // the authorized document: schema, signature, amounts, the consumer, payments
    const QByteArray xml = LerArquivoTeste(r->Fields(5).AsString());
    ASSERT_TRUE(xml.contains("<nfeProc")) << r->Fields(5).AsString().toStdString();
    EXPECT_EQ(caravo::test::ErrosDeEsquema(xml, caravo::test::EsquemaProcNFe400()), QString());
    EXPECT_TRUE(AssinaturaConfere(xml, QStringLiteral("infNFe")));
    EXPECT_TRUE(xml.contains("<cStat>100</cStat>"));
    EXPECT_TRUE(xml.contains("<nProt>135240000012345</nProt>"));
    EXPECT_TRUE(xml.contains("<vNF>48.36</vNF>"));
    EXPECT_TRUE(xml.contains("<vDesc>2.94</vDesc>"));
    EXPECT_TRUE(xml.contains("<CPF>52998224725</CPF>"));
    EXPECT_TRUE(xml.contains("<qCom>0.7350</qCom>"));
    EXPECT_TRUE(xml.contains("<nNF>42</nNF>"));
    EXPECT_TRUE(xml.contains("<tPag>01</tPag><vPag>50.00</vPag>"));
    EXPECT_TRUE(xml.contains("<tPag>04</tPag><vPag>6.06</vPag>"));
    EXPECT_TRUE(xml.contains("<vTroco>7.70</vTroco>"));
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1);
    const int ini = xml.indexOf("<qrCode>"), fim = xml.indexOf("</qrCode>");
    ASSERT_GT(ini, 0);
    QByteArray qr = xml.mid(ini + 8, fim - ini - 8).trimmed();
    if (qr.startsWith("<![CDATA["))
        qr = qr.mid(9, qr.size() - 12);
    qr.replace("&amp;", "&");

    // the receipt: items, totals, payments, change, key, protocol, the QR code, then the drawer
    const QByteArray bytes = [&] {
        QFile f(porta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString texto = QString::fromLatin1(EscPosDecoder::Texto(bytes));
    for (const char* s : {"CAFE TORRADO", "AGUA", "BISCOITO", "QUEIJO MINAS", "48,36", "50,00", "6,06", "7,70", "135240000012345"})
        EXPECT_TRUE(texto.contains(QString::fromLatin1(s))) << s << "\n" << texto.toStdString();
    QString chaveImpressa = texto;
    chaveImpressa.remove(u' ');
    EXPECT_TRUE(chaveImpressa.contains(chave)) << texto.toStdString();
    EXPECT_EQ(EscPosDecoder::QRCodes(bytes), QList<QByteArray>{qr});
    const auto gaveta = EscPosDecoder::Comandos(bytes, "ESC p");
    ASSERT_EQ(gaveta.size(), 1);
    EXPECT_GT(bytes.lastIndexOf("\x1bp"), bytes.lastIndexOf(qr.left(20)));

    // items and stock
    TQueryPtr i = Abrir("SELECT CODIGOBARRA, QUANTIDADE, VLR_TOTAL, VLR_DESCONTO FROM VENDAS_ITENS WHERE CODIGO=:V ORDER BY ITEM",
                        {{"V", v}});
    QStringList itens;
    for (i->First(); !i->Eof(); i->Next())
        itens << i->Fields(0).AsString() + " " + i->Fields(1).AsCurrency().ToBR(3, false) + " " +
                     i->Fields(2).AsCurrency().ToBR(2, false) + " " + i->Fields(3).AsCurrency().ToBR(2, false);
    EXPECT_EQ(itens, (QStringList{"CAFE 1,000 12,90 0,00", "10 1,000 2,00 0,00", "1 2,000 7,00 0,00", "QUEIJO 0,735 26,46 2,94"}));
    EXPECT_EQ(Estoque("CAFE"), M("49"));
    EXPECT_EQ(Estoque("10"), M("99"));
    EXPECT_EQ(Estoque("1"), M("98"));
    EXPECT_EQ(Estoque("QUEIJO"), M("19.265"));

    // the card row, no instalments, and one register row per kind
    TQueryPtr c = Abrir("SELECT ESPECIE, VALOR, CARTAO_NSU, NOTAFISCAL FROM FIN_CARTAO WHERE IDVENDA=:V", {{"V", v}});
    ASSERT_EQ(c->RecordCount(), 1);
    EXPECT_EQ(c->Fields(0).AsString(), "CARTAO DEBITO");
    EXPECT_EQ(c->Fields(1).AsCurrency(), M("6.06"));
    EXPECT_EQ(c->Fields(2).AsString(), "445566");
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM FIN_CTARECEBER")->Fields(0).AsInteger(), 0);
    TQueryPtr mov = Abrir("SELECT ESPECIE, VLR_CREDITO, ID_CAIXA FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V ORDER BY CODIGO", {{"V", v}});
    QStringList movs;
    for (mov->First(); !mov->Eof(); mov->Next()) {
        movs << mov->Fields(0).AsString() + " " + mov->Fields(1).AsCurrency().ToBR(2, false);
        EXPECT_EQ(mov->Fields(2).AsInteger(), caixa);
    }
    EXPECT_EQ(movs, (QStringList{"DINHEIRO 42,30", "C-DEBITO 6,06"}));
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_CAIXA=:C", {{"C", caixa}})->Fields(0).AsInteger(), 3);

    TFrmPDV::AoConfigurarNFCe = nullptr;
    TIniFile(CaminhoArquivoINI()).WriteString(QStringLiteral("BALANCA"), QStringLiteral("Modelo"), QStringLiteral("balNenhum"));
}

// One terminal as a child process: this program run again on the parent's database file
// (embedded, or through the server named by CARAVO_PDV_SERVIDOR), as the terminal and user the
// parent names. Without CARAVO_PDV_VENDAS it sells one barcode for 20,00 in cash until its NFC-e
// send hangs on the held reply (KilledWhileSending); with it, it sells that many sales of a barcode
// and "2*1" for 30,00 and prints every message a cashier saw, then its sales.
TEST_F(CaixaTest, ChildTerminal)
{
    const QString banco = qEnvironmentVariable("CARAVO_PDV_BANCO");
    if (banco.isEmpty())
        GTEST_SKIP() << "a child process of KilledWhileSending and SeveralTerminalsThroughTheServer";
    const QString servidor = qEnvironmentVariable("CARAVO_PDV_SERVIDOR");
    const QString terminal = qEnvironmentVariable("CARAVO_PDV_TERMINAL", QStringLiteral("PDV01"));
    BaseDados->DBConexao.Close();
    if (servidor.isEmpty())
        BaseDados->DBConexao.Params.Database = banco;
    else
        BaseDados->DBConexao.Params.Definir(servidor, banco, QStringLiteral("SYSDBA"),
                                            qEnvironmentVariable("CARAVO_PDV_SENHA"), 3050);
    BaseDados->DBConexao.Open();
    BaseDados->NomeTerminal = terminal;
    BaseDados->QryTerminal->Close();
    BaseDados->QryTerminal->Open();
    ASSERT_TRUE(BaseDados->QryTerminal->Locate(QStringLiteral("NOME"), {terminal}));
    Usuario->SetID(qEnvironmentVariableIntValue("CARAVO_PDV_USUARIO") > 0 ? qEnvironmentVariableIntValue("CARAVO_PDV_USUARIO") : 1);
    // the company's settings as the parent wrote them (its certificate among them): a terminal
    // writes none of the company's row, and another terminal reads them at each act
    CarregarParametros();
    TFrmPDV::AoConfigurarNFCe = [](TCrvNFe& c) {
        TConfiguracoesNFe& conf = c.Configuracoes();
        conf.Arquivos().SetIniServicos(qEnvironmentVariable("CARAVO_PDV_SERVICOS"));
        conf.Arquivos().SetPathSchemas(PastaFontes() + QStringLiteral("/data/schemas/NFe"));
        conf.Geral().SetSSLLib(libOpenSSL);
        QFile pfx(qEnvironmentVariable("CARAVO_PDV_PFX"));
        pfx.open(QIODevice::ReadOnly);
        conf.Certificados().SetDadosPFX(pfx.readAll());
        conf.Certificados().SetSenha(SENHA_PFX_TESTE);
        c.SSL().ArquivoCA = qEnvironmentVariable("CARAVO_PDV_CA");
        PrepararPastasDeArquivos(c);
    };
    if (qEnvironmentVariableIsSet("CARAVO_PDV_MORRER_NUMERADA"))
        TFrmPDV::AoNumerarVenda = [](int numero) {
            std::printf("NUMERADA %d\n", numero);
            std::fflush(stdout);
            std::_Exit(9); // the terminal dies with its number taken and its row not written
        };
    TFrmPDV& t = Tela();
    if (qEnvironmentVariable("CARAVO_PDV_VENDAS").isEmpty()) {
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("7891000100103");
        PagarEmDinheiro(t, QStringLiteral("20"));
        ADD_FAILURE() << "the send came back: " << respostas->Ultimo().Texto.toStdString();
        return;
    }
    for (int i = qEnvironmentVariableIntValue("CARAVO_PDV_VENDAS"); i > 0; --i) {
        respostas->Limpar();
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("7891000100103");
        Vender("2*1");
        PagarEmDinheiro(t, QStringLiteral("30"));
        for (const auto& d : respostas->Dialogos())
            if (d.Texto != u"Deseja Imprimir a NFCe?")
                std::printf("MSG %s\n", qPrintable(QString(d.Texto).replace(u'\r', u' ').replace(u'\n', u' ')));
    }
    TQueryPtr v = Abrir("SELECT NUMERO_NOTAFISCAL, STATUS, NFE_TRANSMITIDO FROM VENDAS WHERE NOME_TERMINAL=:T", {{"T", terminal}});
    for (v->First(); !v->Eof(); v->Next())
        std::printf("VENDA %d %s %s\n", v->Fields(0).AsInteger(), qPrintable(v->Fields(1).AsString()),
                    qPrintable(v->Fields(2).AsString()));
    std::fflush(stdout);
}

// A terminal that dies between taking a sale's NFC-e number and writing the sale's row leaves
// neither: the next sale takes that same number, so no number goes missing.
TEST_F(CaixaTest, KilledBetweenNumberAndRowLeavesNoGap)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    LigarInternet();
    AbrirCaixa(1);
    QProcessEnvironment env = AmbienteDoTerminal(sefaz);
    env.insert(QStringLiteral("CARAVO_PDV_MORRER_NUMERADA"), QStringLiteral("1"));
    const int antes = Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS")->Fields(0).AsInteger();
    const int vendas = Abrir("SELECT COUNT(*) FROM VENDAS")->Fields(0).AsInteger();

    FecharBanco();
    QProcess filho;
    filho.setProcessEnvironment(env);
    filho.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CaixaTest.ChildTerminal")});
    ASSERT_TRUE(filho.waitForFinished(120000));
    ReabrirBanco();
    const QByteArray saida = filho.readAllStandardOutput();
    ASSERT_TRUE(saida.contains("NUMERADA " + QByteArray::number(antes + 1))) << saida.constData() << filho.readAllStandardError().constData();

    EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS")->Fields(0).AsInteger(), antes);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS")->Fields(0).AsInteger(), vendas);
    TFrmPDV& t = Tela();
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    const int v = VendaAberta();
    ASSERT_GT(v, 0);
    EXPECT_EQ(Abrir("SELECT NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO=:V", {{"V", v}})->Fields(0).AsInteger(), antes + 1);
}

// A terminal killed while SEFAZ holds the reply of an authorization it already gave: the sale
// stays open with its key recorded as sent; restarted, the sale screen's opening asks SEFAZ about
// that key and concludes the sale: one authorization for the number, its protocol written back,
// the register booked once, nothing left for F3 to restore.
TEST_F(CaixaTest, KilledWhileSending)
{
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    LigarInternet();
    AbrirCaixa(1);
    const QProcessEnvironment env = AmbienteDoTerminal(sefaz);
    sefaz.Segurar();

    // an embedded attachment holds the file: the child's while it runs
    FecharBanco();
    QProcess filho;
    filho.setProcessEnvironment(env);
    filho.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CaixaTest.ChildTerminal")});
    const bool seguro = sefaz.EsperarRequisicaoSegura(120000);
    filho.kill();
    filho.waitForFinished(30000);
    sefaz.Liberar();
    ReabrirBanco();
    ASSERT_TRUE(seguro) << filho.readAllStandardOutput().toStdString() << filho.readAllStandardError().toStdString();

    const auto enviadas = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4"));
    ASSERT_EQ(enviadas.size(), 1);
    const auto nfe = caravo::test::FakeSefaz::NFesDoLote(enviadas.first().mensagem).value(0);
    EXPECT_EQ(sefaz.ChaveDoNumero(nfe.chave), nfe.chave); // the authority gave the number to this key
    const int v = VendaAberta();
    ASSERT_GT(v, 0);
    TQueryPtr r = Abrir("SELECT NFE_ASSINADO, NFE_CHAVEACESSO, NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO=:V", {{"V", v}});
    EXPECT_EQ(r->Fields(0).AsString(), "SIM");
    EXPECT_EQ(r->Fields(1).AsString(), nfe.chave);
    EXPECT_EQ(r->Fields(2).AsInteger(), 42);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}})->Fields(0).AsInteger(), 0);

    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&](const caravo::test::RequisicaoSefaz&) {
        return Ok(caravo::test::FakeSefaz::RetConsSitNFe(nfe.chave, 100,
                                                        caravo::test::FakeSefaz::ProtNFe(nfe.chave, 100, nfe.digest)));
    });
    EXPECT_EQ(EstadoDaChave(nfe.chave), "ENVIADA");
    respostas->Limpar();
    TFrmPDV& t = Tela();
    r = Abrir("SELECT STATUS, NFE_TRANSMITIDO, NFE_CHAVEACESSO, NFE_PROTOCOLOUSO, NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO=:V",
              {{"V", v}});
    EXPECT_EQ(r->Fields(0).AsString(), "SIM") << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(r->Fields(1).AsString(), "SIM");
    EXPECT_EQ(r->Fields(2).AsString(), nfe.chave);
    EXPECT_EQ(r->Fields(3).AsString(), "135240000012345");
    EXPECT_EQ(r->Fields(4).AsInteger(), 42);
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), 1);
    EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS")->Fields(0).AsInteger(), 42);
    TQueryPtr m = Abrir("SELECT ESPECIE, VLR_CREDITO FROM CAIXA_MOVIMENTO WHERE ID_VENDA=:V", {{"V", v}});
    ASSERT_EQ(m->RecordCount(), 1);
    EXPECT_EQ(m->Fields(0).AsString(), "DINHEIRO");
    EXPECT_EQ(m->Fields(1).AsCurrency(), M("12.90"));
    EXPECT_EQ(EstadoDaChave(nfe.chave), "AUTORIZADA");
    // nothing is left to restore
    QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
    EXPECT_FALSE(t.FVendaIniciada && t.CodigoVenda() == v);
}

// Terminals as separate processes through the Firebird server, each with its own name, user,
// register and root, selling the same products against one SEFAZ that refuses a second key for a
// number: numbers distinct, the company's sequence at the highest, stock less what was sold, and
// no message reaches a cashier.
TEST_F(CaixaTest, SeveralTerminalsThroughTheServer)
{
    QString servidor, senha;
    if (!ServidorFirebirdDisponivel(&servidor, &senha)) {
        if (qEnvironmentVariable("CI") == u"true") // under CI the server is part of the set-up
            ADD_FAILURE() << "Servidor Firebird ausente em 127.0.0.1:3050.";
        GTEST_SKIP() << "sem servidor Firebird";
    }
    caravo::test::FakeSefaz sefaz;
    sefaz.AutorizarLotes();
    PrepararNFCe(sefaz);
    LigarInternet();
    constexpr int kTerminais = 4, kVendas = 3;
    const QString pasta = NovaPastaTemporaria(QStringLiteral("impressoras"));
    for (int k = 1; k <= kTerminais; ++k) {
        const QString nome = QStringLiteral("CX%1").arg(k);
        Exec("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO) VALUES (:C, :N, :N, 'x', 'SIM')", {{"C", 10 + k}, {"N", nome}});
        caravo::test::CatalogarTelasEConcederAosUsuarios({10 + k}); // each cashier holds his screens
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA, NFCE_DANFE, MODELOESCPOS, PORTAESCPOS) "
             "VALUES (:N, 1, 'FISCAL', 'SIM', 'PDV', 'ppEscPosEpson', :P)",
             {{"N", nome}, {"P", pasta + QStringLiteral("/") + nome + QStringLiteral(".prn")}});
        AbrirCaixa(10 + k, "0", nome);
    }
    const Currency cafe = Estoque("CAFE"), biscoito = Estoque("1");

    FecharBanco();
    std::vector<std::unique_ptr<QProcess>> filhos;
    for (int k = 1; k <= kTerminais; ++k) {
        QProcessEnvironment env = AmbienteDoTerminal(sefaz);
        env.insert(QStringLiteral("CARAVO_PDV_SERVIDOR"), servidor);
        env.insert(QStringLiteral("CARAVO_PDV_SENHA"), senha);
        env.insert(QStringLiteral("CARAVO_PDV_TERMINAL"), QStringLiteral("CX%1").arg(k));
        env.insert(QStringLiteral("CARAVO_PDV_USUARIO"), QString::number(10 + k));
        env.insert(QStringLiteral("CARAVO_PDV_VENDAS"), QString::number(kVendas));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CaixaTest.ChildTerminal")});
        filhos.push_back(std::move(p));
    }
    QStringList mensagens;
    std::set<int> numeros;
    int vendas = 0;
    for (auto& p : filhos) {
        EXPECT_TRUE(p->waitForFinished(600000));
        const QString saida = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_EQ(p->exitCode(), 0) << saida.toStdString() << p->readAllStandardError().toStdString();
        for (const QString& linha : saida.split(u'\n')) {
            if (linha.startsWith(u"MSG "))
                mensagens << linha;
            else if (linha.startsWith(u"VENDA ")) {
                const QStringList c = linha.split(u' ');
                EXPECT_EQ(c.mid(2), (QStringList{"SIM", "SIM"})) << linha.toStdString();
                numeros.insert(c.value(1).toInt());
                ++vendas;
            }
        }
    }
    ReabrirBanco();
    EXPECT_EQ(mensagens, QStringList());
    ASSERT_EQ(vendas, kTerminais * kVendas); // the numbers below are read from these
    EXPECT_EQ(numeros.size(), static_cast<size_t>(vendas)); // distinct
    EXPECT_EQ(*numeros.begin(), 42);
    EXPECT_EQ(*numeros.rbegin(), 41 + vendas);
    EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS")->Fields(0).AsInteger(), *numeros.rbegin());
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), vendas);
    const Currency vendidoCafe = Abrir("SELECT SUM(QUANTIDADE) FROM VENDAS_ITENS WHERE ID_PRODUTO=3")->Fields(0).AsCurrency();
    const Currency vendidoBiscoito = Abrir("SELECT SUM(QUANTIDADE) FROM VENDAS_ITENS WHERE ID_PRODUTO=1")->Fields(0).AsCurrency();
    EXPECT_EQ(vendidoCafe, Currency(vendas));
    EXPECT_EQ(vendidoBiscoito, Currency(2 * vendas));
    EXPECT_EQ(Estoque("CAFE"), cafe - vendidoCafe);
    EXPECT_EQ(Estoque("1"), biscoito - vendidoBiscoito);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA IS NOT NULL AND ESPECIE='DINHEIRO'")->Fields(0).AsInteger(),
              vendas);
    Exec("DELETE FROM CONFIG_TERMINAIS WHERE NOME STARTING WITH 'CX'");
    BaseDados->QryTerminal->Close();
    BaseDados->QryTerminal->Open();
}

// The terminal's link to the server dies while the cashier scans an item: Enter tells the cashier
// the connection was lost (nothing of the line is written), and once the server answers again
// the same Enter adds the item to the same sale.
TEST_F(CaixaTest, OutageAtEnterIsToldAndTheSaleGoesOnWhenTheServerIsBack)
{
    QString servidor, senha;
    if (!ServidorFirebirdDisponivel(&servidor, &senha)) {
        if (qEnvironmentVariable("CI") == u"true")
            ADD_FAILURE() << "Servidor Firebird ausente em 127.0.0.1:3050.";
        GTEST_SKIP() << "sem servidor Firebird";
    }
    AbrirCaixa(1);
    const TCrvParametrosConexao embutido = BaseDados->DBConexao.Params;
    FecharBanco();
    caravo::test::TcpRelay relay(servidor, 3050);
    BaseDados->DBConexao.Params.Definir(QStringLiteral("127.0.0.1"), Banco().Arquivo(), QStringLiteral("SYSDBA"), senha,
                                        relay.Porta());
    BaseDados->DBConexao.Open();
    BaseDados->DBConexao.ManterAnexo(2000); // as the program's start-up keeps a server connection
    auto volta = qScopeGuard([&] {
        if (tela) {
            tela->hide();
            tela.reset();
        }
        relay.Restaurar();
        BaseDados->DBConexao.ManterAnexo(0);
        BaseDados->DBConexao.Close();
        BaseDados->DBConexao.Params = embutido;
        ReabrirBanco();
    });
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    ASSERT_GT(venda, 0);
    Vender("CAFE");
    ASSERT_EQ(Linhas(venda), 1) << respostas->Ultimo().Texto.toStdString();
    const Currency estoque = Estoque("CAFE");

    relay.Cortar();
    QTest::qWait(2500); // the terminal idle a moment, as a server stops between two scans
    respostas->Limpar();
    Vender("CAFE");
    ASSERT_EQ(respostas->Quantidade(), 1);
    EXPECT_TRUE(respostas->Ultimo().Texto.startsWith(QStringLiteral("A conexão com o servidor de banco de dados foi perdida.")))
        << respostas->Ultimo().Texto.toStdString();
    // the scan stays in the field for the cashier's next Enter
    EXPECT_EQ(t.EdtProdutoP->text(), "CAFE");

    relay.Restaurar();
    respostas->Limpar();
    QTest::keyClick(t.EdtProdutoP, Qt::Key_Return);
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(VendaAberta(), venda);
    EXPECT_EQ(Linhas(venda), 2);
    EXPECT_EQ(Estoque("CAFE"), estoque - Currency(1));
    EXPECT_EQ(t.QryVendaItem->RecordCount(), 2);
    EXPECT_TRUE(t.EdtProdutoP->text().isEmpty());
}

// Slip columns: an amount wider than its column keeps every digit.
TEST(CaixaSlipTest, WideAmountsStayWhole)
{
    EXPECT_EQ(LinhaValor(QStringLiteral(" Dinheiro"), 54, QStringLiteral("1.250,00"), 8),
              QStringLiteral(" Dinheiro").leftJustified(54) + "1.250,00");
    EXPECT_EQ(LinhaValor(QStringLiteral(" Dinheiro"), 54, QStringLiteral("10.000,00"), 8),
              QStringLiteral(" Dinheiro").leftJustified(53) + "10.000,00");
    EXPECT_EQ(Centralizar(QStringLiteral(" I C M S "), 64, u'-'), QString(27, u'-') + " I C M S " + QString(28, u'-'));
}

} // namespace
} // namespace caravo::test

namespace caravo::test {
namespace {

// The register's slips print as the NFC-e receipt prints on the same printer: in its table
// (Windows-1252, ESC t 16), so the company's accents read right; the operator's code stands apart
// from the name.
TEST_F(CaixaTest, SlipsPrintAccentsAndTheOperatorApart)
{
    Exec("UPDATE CONFIG_EMPRESAS SET END_CIDADE = 'Florianópolis'");
    CarregarParametros();
    QFile::remove(porta);
    TFrmAbreCaixa d;
    d.setProperty("IdUsuario", 1);
    d.setProperty("NomeUsuario", QStringLiteral("CAIXA UM"));
    d.show();
    Preencher(&d, QStringLiteral("abc1"), QStringLiteral("10"), QStringLiteral("Cofre"));
    ASSERT_GT(d.CaixaAberto, 0) << respostas->Ultimo().Texto.toStdString();
    QFile f(porta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    const QList<EscPosItem> tabelas = EscPosDecoder::Comandos(bytes, "ESC t");
    ASSERT_FALSE(tabelas.isEmpty());
    for (const EscPosItem& t : tabelas)
        EXPECT_EQ(t.Param, QList<int>{16}) << t.Descricao().toStdString();
    const QStringList l = Impresso();
    EXPECT_TRUE(l.contains(QStringLiteral("RUA A - CENTRO - Florianópolis - PR"))) << Texto(l);
    EXPECT_TRUE(l.contains(QStringLiteral("Operador(a): 1 - CAIXA UM"))) << Texto(l);
}

} // namespace
} // namespace caravo::test

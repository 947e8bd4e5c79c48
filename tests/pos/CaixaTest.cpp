#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CaixaPDV.h"
#include "Classe.Criptografia.h"
#include "PDVFixture.h"
#include "support/EscPosDecoder.h"
#include "support/TestEnv.h"
#include "uCaixa.h"
#include "uOperacaoCaixa.h"
#include "uPDVPrint.h"

namespace caravo::test {
namespace {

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

const QString kRegua40(40, u'_'), kRegua64(64, u'_'), kTraco(64, u'-');

// The register screens' shop: users 1 (password "abc1") and 2, one bank account, one open safe;
// the terminal prints its vouchers on a file port through the slip window, which is answered
// with Ctrl+P and Esc whenever it opens.
class CaixaTest : public PDVTest
{
protected:
    void SetUp() override
    {
        PDVTest::SetUp();
        for (const char* t : {"CAIXA_MOVIMENTO", "CAIXA", "COFRE_MOVIMENTO", "COFRE", "CONTA_CORRENTE_MOVIMENTO",
                              "CONTA_CORRENTE", "CAD_USUARIO"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        Exec("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA) VALUES (1, 'CAIXA UM', 'CAIXA1', :S)",
             {{"S", TCriptografia::HashSenha(QStringLiteral("ABC1"))}});
        Exec("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA) VALUES (2, 'CAIXA DOIS', 'CAIXA2', :S)",
             {{"S", TCriptografia::HashSenha(QStringLiteral("XYZ"))}});
        Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, AGENCIA, CTA_CORRENTE, CTA_CORRENTE_DIG, NOME_CORRENTISTA) "
             "VALUES (7, 1, '001', '1234', '5678', '9', 'LOJA')");
        Exec("INSERT INTO COFRE (CODIGO, ID_EMPRESA, DATA_ABRE, STATUS) VALUES (3, 1, CURRENT_DATE, 'ABERTO')");
        Exec("UPDATE CONFIG_EMPRESAS SET CNPJ='12345678000190', INSC_ESTADUAL='9012', END_ENDERECO='RUA A', "
             "EMD_BAIRRO='CENTRO', END_UF='PR'");
        porta = NovaPastaTemporaria() + QStringLiteral("/pdv.prn");
        DefinirDanfe(QStringLiteral("PDV"));
        CarregarParametros();
        Parametros->NFE.CertSerie = QStringLiteral("0A1B");
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("CAIXA UM"));
        DefinirImpressoraComprovante([](const QStringList& l) { ImprimirRelatorioPDV(l); });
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
        QString t = De850(EscPosDecoder::Texto(bytes));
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
        return AbrirCaixaPDV(m);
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

    QString porta;
    QTimer impressora;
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
        Preencher(d.get(), QString::fromLatin1(c.senha), QString::fromLatin1(c.valor), QString::fromLatin1(c.origem));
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
            EXPECT_EQ(Impresso(), Slip(QStringLiteral("ABERTURA DE CAIXA"), {QStringLiteral("Movimento do dia: ") + data, " ", "Operador(a)1 CAIXA UM",
                                                  "Valor da Abertura de Caixa: R$ 150,00 ", " ", " ", kRegua40,
                                                  "Assinatura", " "}));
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
            EXPECT_EQ(Impresso(), Slip(QStringLiteral("RETIRADA DO CAIXA"), {QStringLiteral("Movimento do dia: ") + data, " ", "Operador(a)1 CAIXA UM",
                                                  "Valor da Retirada do Caixa: R$ 80,00 ", " ", " ", "  " + kRegua40,
                                                  "Assinatura", " "}));
        } else {
            EXPECT_EQ(m->Fields(0).AsString(), "CREDITO");
            EXPECT_EQ(m->Fields(1).AsCurrency(), M("100"));
            EXPECT_EQ(m->Fields(3).AsString(), "REFOCO");
            // the reinforcement shows the user's login name
            EXPECT_EQ(m->Fields(4).AsString(), QStringLiteral("REFOÇO DE CAIXA - CAIXA1"));
            EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE DC='DEBITO' AND VL_DEBITO=100")->Fields(0).AsInteger(), 1);
            EXPECT_EQ(Impresso(), Slip(QStringLiteral("REFORÇO DE CAIXA"), {QStringLiteral("Movimento do dia: ") + data, " ", "Operador(a)1 CAIXA1",
                                                  "Valor do Reforco de Caixa: R$ 100,00 ", " ", " ", " " + kRegua40,
                                                  "Assinatura", " "}));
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

    // the box takes digits and a comma only; Backspace empties it
    TFrmAbreCaixa d2;
    d2.show();
    d2.EditValor->setFocus();
    QTest::keyClicks(d2.EditValor, QStringLiteral("1a2.,5x0"));
    EXPECT_EQ(d2.EditValor->text(), "12,50");
    QTest::keyClick(d2.EditValor, Qt::Key_Backspace);
    EXPECT_EQ(d2.EditValor->text(), "");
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

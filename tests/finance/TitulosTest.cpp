/*
 * Creates, settles and reverses receivables, payables and card titles through their windows, then
 * checks the books in the database: settled flags, complementary titles, register and bank
 * movements. A test opens a list screen, installs a JanelaRespondida whose callback plays the user
 * in the next window, and then clicks the button that opens it, while a DialogAnswerer records the
 * message boxes. SetUp empties the finance tables and opens one register, and several loops over
 * cases call it again to start a case from the same books. Two tests skip the windows and call
 * BaixarTitulo directly, for a settlement that fails and for two at the same time.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "FinTitulos.h"
#include "IDBEdit.h"
#include "support/DialogAnswerer.h"
#include "support/GTestQt.h"
#include "support/TempDatabase.h"
#include "uBaixarCartao.h"
#include "uBaseDados.h"
#include "uContaPagar.h"
#include "uContaReceber.h"
#include "uControleCartao.h"
#include "uCtaPagarBaixas.h"
#include "uCtaReceberBaixas.h"
#include "uFinComum.h"
#include "uIncluirCtaPagar.h"
#include "uIncluirCtaReceber.h"
#include "uTituloBaixas.h"

using caravo::test::DialogAnswerer;
using caravo::test::TesteComBaseDados;

namespace {

// Takes the form with a decimal point ("35.50"). Amounts typed into windows use the comma
// ("35,50") and go through Currency::ParseBR where they have to be compared.
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// Gives the first column of the first row, or an invalid QVariant when there is no row. That reads
// as 0 through toInt and as empty text through toString, so a missing row can pass for a zero but
// not for 'NAO' or 'SIM'.
QVariant Valor(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q->IsEmpty() ? QVariant() : q->Fields(0).Value();
}

// A SUM over no rows yields one row holding null, which becomes 0 here. A result of 0 can
// therefore mean a zero amount, a null or no row at all.
Currency Dinheiro(const QString& sql, const QVariantHash& p = {})
{
    const QVariant v = Valor(sql, p);
    return v.isNull() ? Currency(0) : Currency::ParseXml(v.toString());
}

int Contar(const QString& sql, const QVariantHash& p = {}) { return Valor(sql, p).toInt(); }

void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

// Runs `acao` on the next finance window instead of showing it.
struct JanelaRespondida
{
    // The hook keeps a pointer to this object and a copy of the action. It has to be installed
    // before the click that opens the window. There is one hook, so a second instance alive at the
    // same time would replace the first, and the first destroyed would clear it for both.
    explicit JanelaRespondida(std::function<void(QDialog*)> acao)
    {
        DefinirExecutarJanela([this, acao](QDialog* d) {
            // Counted before the action runs, so the window counts as opened even if an ASSERT
            // leaves the callback early.
            ++vezes;
            acao(d);
            // 0 is also the value of QDialog::Rejected; the tests expect the screens to refresh
            // their lists after it all the same.
            return 0;
        });
    }
    ~JanelaRespondida() { DefinirExecutarJanela(nullptr); }
    int vezes = 0;
};

// Calling setText emits neither textEdited nor editingFinished, so both are emitted by hand, in
// the order a user typing and leaving the field would cause. Without them, code that listens for
// edits would not react to the new text.
void Digitar(QLineEdit* e, const QString& texto)
{
    e->setText(texto);
    emit e->textEdited(texto);
    emit e->editingFinished();
}

class Titulos : public TesteComBaseDados
{
protected:
    // Client 7, supplier 9 and bank account 3 are inserted once. SetUp does not delete from their
    // tables, so tests can rely on these codes throughout.
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (7, 'ANA', '11144477735')");
        Exec("INSERT INTO CAD_FORNECEDOR (CODIGO, NOME, CPF_CNPJ) VALUES (9, 'DISTRIBUIDORA', '11222333000181')");
        Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, CTA_CORRENTE) VALUES (3, 1, '001', '1234')");
    }
    void SetUp() override
    {
        // Company, user and terminal are set again for every test because they are objects shared
        // by the whole process.
        Sistema->SetEmpresa(1);
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("MARIA"));
        BaseDados->NomeTerminal = QStringLiteral("CAIXA01");
        for (const char* t : {"FIN_CTARECEBER", "FIN_CTAPAGAR", "FIN_CARTAO", "CAIXA_MOVIMENTO", "CONTA_CORRENTE_MOVIMENTO",
                              "CAIXA"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // The act object has to live until the opening is written, so it is held in a named
        // variable and not used as a temporary. An opening balance of 0 keeps the expected
        // register balances equal to what the test itself moves.
        const TAtoEmCurso ato = IniciarAto(TAto::AberturaCaixa);
        ASSERT_TRUE(ato);
        GravarAberturaCaixa(1, 0, QStringLiteral("CAIXA01"), Currency(0));
    }
    // Inserts an open title of client 7, due in 30 days, and returns its code. The code is read
    // back as the highest in the table, which holds as long as codes rise and nothing else inserts
    // in between.
    static int Receber(const QString& doc, Currency valor, const QString& especie = QStringLiteral("CREDITOLOJA"))
    {
        Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, DATA, VENCIMENTO, DOCUMENTO, VALOR, ESPECIE, QUITADO) "
             "VALUES (1, 7, CURRENT_DATE, CURRENT_DATE + 30, :D, :V, :E, 'NAO')",
             {{"D", doc}, {"V", ValorParametro(valor)}, {"E", especie}});
        return Valor("SELECT MAX(CODIGO) FROM FIN_CTARECEBER").toInt();
    }
    // Credits less debits over the whole movement table. SetUp leaves a single register, so this
    // is its balance, and with no movements it is 0.
    static Currency Caixa() { return Dinheiro("SELECT SUM(VLR_CREDITO) - SUM(VLR_DEBITO) FROM CAIXA_MOVIMENTO"); }

    // The receivables screen on client 7, its open list on the title `codigo`.
    std::unique_ptr<TFrmContaReceber> TelaReceber()
    {
        auto f = std::make_unique<TFrmContaReceber>();
        f->show();
        // Choosing the client is what fills the lists; a screen with no client leaves its query
        // closed. The title must already be inserted by then, or the list would not hold it.
        f->cbClientes->setCurrentIndex(f->cbClientes->findData(7));
        return f;
    }
};

// Settling with a discount typed on the window: the discount counts as paid for receivables;
// interest and a fine typed are charged (the complement is what is left of value and charges),
// and "Despesa Total" follows each of them as it is typed.
TEST_F(Titulos, ReceberValorPagoEParcelaComplementar)
{
    // Blank charges mean the field is not touched at all. In saldo, nullptr goes with the cases
    // where nothing is left to pay.
    struct Caso
    {
        const char* valor;
        const char* desconto;
        const char* pago;
        bool pergunta;
        const char* saldo;
        const char* juros = "";
        const char* multa = "";
        const char* despesas = "0,00";
    };
    // 100,00 less 10 % is 90,00: paying 90,00 closes the title, paying 80,00 leaves 10,00. In the
    // last two, 2 % of 21,46 is 0,4292, kept as 0,43; with the fine of 0,43 the charges are 0,86
    // and the debt 22,32, so paying 15,00 leaves 7,32 and paying 22,32 leaves nothing.
    const Caso casos[] = {
        {"100.00", "10", "90,00", false, nullptr},
        {"100.00", "10", "80,00", true, "10,00"},
        {"100.00", "0", "99,99", true, "0,01"},
        {"21.46", "", "15,00", true, "7,32", "2", "0,43", "0,86"},
        {"21.46", "", "22,32", false, nullptr, "2", "0,43", "0,86"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pago);
        SetUp();
        Receber(QStringLiteral("123"), M(c.valor));
        auto tela = TelaReceber();
        ASSERT_EQ(tela->QryCtaReceber->RecordCount(), 1);
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmCtaReceberBaixas*>(d);
            if (*c.desconto)
                Digitar(w->edtDesconto, QString::fromLatin1(c.desconto));
            if (*c.juros)
                Digitar(w->edtJuros, QString::fromLatin1(c.juros));
            if (*c.multa)
                Digitar(w->edtMulta, QString::fromLatin1(c.multa));
            // Read after the charges are typed and before the payment, so it shows that the total
            // follows the charge fields by themselves.
            EXPECT_EQ(w->edtDespesaTotal->text(), QLatin1String(c.despesas));
            // The paid amount comes last. On the payables window a typed discount sets the paid
            // amount itself, so the order of typing matters when a case needs its own figure.
            Digitar(w->edtValorPago, QString::fromLatin1(c.pago));
            w->btnBaixar->click();
        });
        tela->plBaixar->click();
        // If the screen refused to open the window, the callback would not have run and the checks
        // below would judge untouched books.
        ASSERT_EQ(j.vezes, 1);
        // a partial payment leaves the complementary title open
        EXPECT_EQ(tela->QryCtaReceber->RecordCount(), c.pergunta ? 1 : 0);
        EXPECT_EQ(tela->QryCtaHistorico->RecordCount(), 1);
        // The register receives the money paid, without the discount: 90,00 in the first case, not
        // 100,00.
        EXPECT_EQ(Caixa(), Currency::ParseBR(QString::fromLatin1(c.pago)));
        // A plain settlement shows the success message alone. A second dialog means the question
        // about the remaining balance came before it.
        const bool perguntou = r.Dialogos().size() > 1;
        EXPECT_EQ(perguntou, c.pergunta);
        if (c.pergunta) {
            EXPECT_TRUE(r.Dialogos()[0].Texto.contains(QStringLiteral("Saldo Complementar.: ") + QLatin1String(c.saldo)))
                << r.Dialogos()[0].Texto.toStdString();
            // The complement takes the document plus "-(P)", keeps the due date of the original
            // and is marked 'S'. Payables differ on two of these: "-[P]" and 'SIM'.
            EXPECT_EQ(Dinheiro("SELECT VALOR FROM FIN_CTARECEBER WHERE DOCUMENTO = '123-(P)' AND QUITADO = 'NAO' "
                               "AND VENCIMENTO = CURRENT_DATE + 30 AND COMPLEMENTAR = 'S'"),
                      Currency::ParseBR(QString::fromLatin1(c.saldo)));
        } else {
            EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE DOCUMENTO LIKE '123-%'"), 0);
        }
        EXPECT_EQ(r.Ultimo().Texto.contains(QStringLiteral("Baixa realizada com sucesso!")), true);
    }
}

// A percentage past its range is refused by the settlement window, naming the field and the range:
// "Juros %" 150 once settled a title of 100,00 for 250,00, and "Desconto %" 120 ended in "Informe
// o valor pago". Nothing is settled and nothing reaches the register.
TEST_F(Titulos, PercentuaisDaBaixaDentroDaFaixa)
{
    struct Caso { const char* campo; const char* texto; };
    // One value above the range for each field and one below it; the message has to state the
    // whole range even when the lower end is the one broken.
    const Caso casos[] = {{"Juros %", "150"}, {"Desconto %", "120"}, {"Juros %", "-1"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        SetUp();
        const int codigo = Receber(QStringLiteral("77"), M("100.00"));
        auto tela = TelaReceber();
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmCtaReceberBaixas*>(d);
            Digitar(QLatin1String(c.campo) == u"Juros %" ? w->edtJuros : w->edtDesconto, QString::fromLatin1(c.texto));
            // 250,00 is what 100,00 plus 150 % interest would come to. With a paid amount present,
            // a refusal for lack of one cannot stand in for the refusal under test.
            Digitar(w->edtValorPago, QStringLiteral("250,00"));
            w->btnBaixar->click();
        });
        tela->plBaixar->click();
        ASSERT_EQ(j.vezes, 1);
        // The texts are joined because the refusal need not be the last message: it may come while
        // typing, with others following the click.
        QStringList textos;
        for (const TDialogo& d : r.Dialogos())
            textos << d.Texto;
        const QString todos = textos.join(u'|');
        EXPECT_TRUE(todos.contains(QStringLiteral("O campo \"%1\" não aceita").arg(QLatin1String(c.campo))) &&
                    todos.contains(QStringLiteral("aceita valores de 0 a 100")))
            << todos.toStdString();
        EXPECT_EQ(Valor("SELECT QUITADO FROM FIN_CTARECEBER WHERE CODIGO = :C", {{"C", codigo}}).toString(), "NAO");
        // The title flag alone would not show money booked by mistake, so the register balance is
        // checked as well.
        EXPECT_EQ(Caixa(), Currency());
    }
}

// F4 settles as its button says wherever the focus is: on a combo box it once opened the list.
TEST_F(Titulos, ReceberF4BaixaComOFocoNumaLista)
{
    Receber(QStringLiteral("124"), M("50.00"));
    auto tela = TelaReceber();
    DialogAnswerer r;
    JanelaRespondida j([&](QDialog* d) {
        auto* w = static_cast<TFrmCtaReceberBaixas*>(d);
        Digitar(w->edtValorPago, QStringLiteral("50,00"));
        // The other callbacks leave the window unshown. Here it is shown, activated and given time
        // to process events, because keyboard focus on the combo box needs a visible window.
        w->show();
        w->activateWindow();
        w->cbDestino->setFocus();
        QApplication::processEvents();
        // Sent to the combo box itself, which by default opens its list on F4. The settlement has
        // to win over that.
        QTest::keyClick(w->cbDestino, Qt::Key_F4);
        EXPECT_FALSE(w->cbDestino->view()->isVisible());
    });
    tela->plBaixar->click();
    ASSERT_EQ(j.vezes, 1);
    EXPECT_EQ(tela->QryCtaReceber->RecordCount(), 0);
    EXPECT_EQ(Caixa(), M("50.00"));
    EXPECT_TRUE(r.Ultimo().Texto.contains(QStringLiteral("Baixa realizada com sucesso!"))) << r.Ultimo().Texto.toStdString();
}

// The complementary title of a complementary title, and the reversal rules for it.
TEST_F(Titulos, ReceberComplementarDeComplementarEEstorno)
{
    // The chain of amounts: 100,00 with 60,00 paid leaves 123-(P) of 40,00; with 30,00 paid on
    // that, 123-(P)-(P) of 10,00 is left.
    Receber(QStringLiteral("123"), M("100.00"));
    auto tela = TelaReceber();
    // Settles whichever title the open list stands on, so the caller must place the list first.
    // Reusing one screen also shows that its list picks up the complement just created.
    auto baixar = [&](const char* pago) {
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmCtaReceberBaixas*>(d);
            Digitar(w->edtValorPago, QString::fromLatin1(pago));
            w->btnBaixar->click();
        });
        tela->plBaixar->click();
    };
    baixar("60,00");
    ASSERT_TRUE(tela->QryCtaReceber->Locate("DOCUMENTO", {"123-(P)"}));
    baixar("30,00");
    EXPECT_EQ(Dinheiro("SELECT VALOR FROM FIN_CTARECEBER WHERE DOCUMENTO = '123-(P)-(P)'"), M("10.00"));
    EXPECT_EQ(Valor("SELECT HISTORICO FROM FIN_CTARECEBER WHERE DOCUMENTO = '123-(P)-(P)'").toString(),
              "(PARCELA COMPLEMENTAR) 123-(P)");

    // Reversing 123 while 123-(P) is settled would orphan its movement: refused, nothing changes.
    tela->btnHistoricoBaixa->click();
    // Reversal works from the page of settled titles and acts on its current row, hence the page
    // change before and the search for the document here.
    ASSERT_TRUE(tela->QryCtaHistorico->Locate("DOCUMENTO", {"123"}));
    // 60,00 + 30,00 = 90,00 at this point.
    const Currency antes = Caixa();
    {
        DialogAnswerer r;
        JanelaRespondida j([](QDialog* d) { static_cast<TFrmCtaReceberBaixas*>(d)->btnEstornar->click(); });
        tela->plEstornar->click();
        EXPECT_TRUE(r.Ultimo().Texto.contains("Estorne primeiro o documento 123-(P).")) << r.Ultimo().Texto.toStdString();
    }
    // A refusal must leave both the money and the flag alone, so both are compared and not the
    // message alone.
    EXPECT_EQ(Caixa(), antes);
    EXPECT_EQ(Valor("SELECT QUITADO FROM FIN_CTARECEBER WHERE DOCUMENTO = '123'").toString(), "SIM");

    // Reversing 123-(P) deletes its open 123-(P)-(P) and books the opposite movement.
    ASSERT_TRUE(tela->QryCtaHistorico->Locate("DOCUMENTO", {"123-(P)"}));
    {
        DialogAnswerer r;
        JanelaRespondida j([](QDialog* d) { static_cast<TFrmCtaReceberBaixas*>(d)->btnEstornar->click(); });
        tela->plEstornar->click();
        EXPECT_TRUE(r.Ultimo().Texto.contains("Documento 123-(P) foi reaberto."));
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE DOCUMENTO = '123-(P)-(P)'"), 0);
    EXPECT_EQ(Valor("SELECT QUITADO FROM FIN_CTARECEBER WHERE DOCUMENTO = '123-(P)'").toString(), "NAO");
    // 90,00 less the 30,00 given back leaves 60,00, the payment of 123 itself.
    EXPECT_EQ(Caixa(), antes - M("30.00"));
}

// Goes through the refusals of the settlement window, the actions that need an open register, the
// buttons enabled on each page, and the screen with no client chosen.
TEST_F(Titulos, ReceberRecusasEAcoesPorPagina)
{
    const int codigo = Receber(QStringLiteral("55"), M("50.00"));
    Receber(QStringLiteral("C1"), M("20.00"), QStringLiteral("CARTAO"));
    auto tela = TelaReceber();
    EXPECT_EQ(tela->QryCtaReceber->RecordCount(), 1); // the card title is not listed here

    // Window checks, in order, on the row as typed.
    struct Caso
    {
        // An empty date stands for one not typed. Destination 0 is the register and 1 a bank
        // account, for which no account is given here.
        QString data;
        const char* pago;
        int destino;
        const char* mensagem;
    };
    // The title is dated today, so yesterday is the nearest date that has to be refused.
    const QString ontem = QDate::currentDate().addDays(-1).toString("dd/MM/yyyy");
    const QString hoje = QDate::currentDate().toString("dd/MM/yyyy");
    const Caso casos[] = {
        {QString(), "50,00", 0, "Informe a data de pagamento do Documento"},
        {ontem, "50,00", 0, "Data de pagamento não pode ser menor que a data do documento"},
        {hoje, "0,00", 0, "Informe o valor pago"},
        {hoje, "50,00", 1, "Informe um conta BANCO"},
    };
    // A later case satisfies the checks the earlier ones fail, so the message also proves the
    // order of checking. The title is reused without SetUp, since a refused settlement has to
    // leave it open, as the end of the pass confirms.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmCtaReceberBaixas*>(d);
            Digitar(w->edtDataPagto, c.data);
            Digitar(w->edtValorPago, QString::fromLatin1(c.pago));
            w->cbDestino->setCurrentIndex(c.destino);
            w->btnBaixar->click();
        });
        tela->plBaixar->click();
        EXPECT_EQ(r.Ultimo().Texto, QString::fromUtf8(c.mensagem));
        EXPECT_EQ(Valor("SELECT QUITADO FROM FIN_CTARECEBER WHERE CODIGO = :C", {{"C", codigo}}).toString(), "NAO");
    }
    // Counts rows and not amounts, so a movement of 0,00 would show up too. The register opened
    // with 0 in SetUp must leave no row either.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO"), 0);

    // "Visualizar" needs no register and changes nothing; the others need one.
    Exec("UPDATE CAIXA SET STATUS = 'FECHADO'");
    {
        DialogAnswerer r;
        JanelaRespondida j([](QDialog* d) {
            auto* w = static_cast<TFrmCtaReceberBaixas*>(d);
            EXPECT_FALSE(w->btnBaixar->isEnabled());
            EXPECT_FALSE(w->pnlDados->isEnabled());
        });
        tela->plVisualizar->click();
        EXPECT_EQ(j.vezes, 1);
        tela->plBaixar->click();
        // Still 1: without an open register the click is refused on the list screen, before the
        // settlement window is opened.
        EXPECT_EQ(j.vezes, 1);
        EXPECT_TRUE(r.Ultimo().Texto.endsWith(QStringLiteral("Usuário não esta com caixa aberto")));
    }

    // Actions per page; the card title, once settled, shows in the settled list.
    tela->btnHistoricoBaixa->click();
    EXPECT_FALSE(tela->plBaixar->isEnabled());
    EXPECT_TRUE(tela->plEstornar->isEnabled());
    tela->btnHistoricoProdutos->click();
    EXPECT_FALSE(tela->plVisualizar->isEnabled());
    tela->btnCarteira->click();
    EXPECT_TRUE(tela->plIncluir->isEnabled());
    EXPECT_FALSE(tela->plEstornar->isEnabled());
    Exec("UPDATE FIN_CTARECEBER SET QUITADO = 'SIM' WHERE DOCUMENTO = 'C1'");
    // The title was changed directly in the database, so the screen has to query again before its
    // settled list can show it.
    tela->Pesquisar();
    EXPECT_EQ(tela->QryCtaHistorico->RecordCount(), 1);

    // No client chosen: nothing listed, "Incluir" refused.
    auto outra = std::make_unique<TFrmContaReceber>();
    outra->show();
    // The query is not even open, which differs from an open query with no rows.
    EXPECT_FALSE(outra->QryCtaReceber->Active());
    DialogAnswerer r;
    outra->plIncluir->click();
    EXPECT_TRUE(r.Ultimo().Texto.endsWith("Selecione um cliente primeiro!"));
}

// "Histórico de Produtos" lists what the customer bought: the lines of a cancelled NFC-e, of an
// NF-e never issued or denied, and of the customer's own return are not purchases.
TEST_F(Titulos, HistoricoDeProdutosSoDoQueOClienteComprou)
{
    // SetUp does not touch the sales tables, so they are emptied here, the items before the sales
    // they belong to.
    Exec("DELETE FROM VENDAS_ITENS");
    Exec("DELETE FROM VENDAS");
    struct Doc
    {
        const char* descricao;
        const char* tipo;
        const char* status;
        const char* operacao;
        const char* situacao;
        const char* finalidade;
        bool comprou;
    };
    // The refused rows differ from the authorised ones in a few columns: the cancelled one by
    // operation and code 135, the one not issued by status 'NAO' and code 1, the denied one by
    // code 302, the return by operation 'ENTRADA' and purpose 3. A filter on a single column would
    // let some of them through.
    const Doc docs[] = {
        {"CUPOM PDV", "PDV", "SIM", "SIM", "", "", true},
        {"NFCE AUTORIZADA", "NFCE", "SIM", "SIM", "100", "", true},
        {"NFE AUTORIZADA", "NFE", "SIM", "SAIDA", "100", "1", true},
        {"NFCE CANCELADA", "NFCE", "SIM", "CANCELADA", "135", "", false},
        {"NFE NAO EMITIDA", "NFE", "NAO", "SAIDA", "1", "1", false},
        {"NFE DENEGADA", "NFE", "SIM", "SAIDA", "302", "1", false},
        {"DEVOLUCAO DO CLIENTE", "NFE", "SIM", "ENTRADA", "100", "3", false},
    };
    QStringList esperados;
    for (const Doc& d : docs) {
        Exec("INSERT INTO VENDAS (EMPRESA, ID_CLIENTE, EMISSAO, TIPO_NF, STATUS, OPERACAO, NFE_SITUACAOCODIGO, FINALIDADE, "
             "TOTAL_NF) VALUES (1, 7, CURRENT_DATE, :T, :S, :O, :N, :F, 10)",
             {{"T", d.tipo}, {"S", d.status}, {"O", d.operacao}, {"N", d.situacao}, {"F", d.finalidade}});
        // The line is tied to the sale inserted just before it through the highest code, so the
        // two inserts have to stay together.
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, DESCRICAO, QUANTIDADE, VLR_UNIT, VLR_TOTAL) VALUES "
             "((SELECT MAX(CODIGO) FROM VENDAS), 1, 1, :D, 1, 10, 10)",
             {{"D", d.descricao}});
        if (d.comprou)
            esperados << QString::fromLatin1(d.descricao);
    }
    auto tela = TelaReceber();
    tela->btnHistoricoProdutos->click();
    QStringList listados;
    TCrvQuery* q = tela->QryHistoricoProduto;
    ASSERT_TRUE(q->Active());
    for (q->First(); !q->Eof(); q->Next())
        listados << q->FieldByName("DESCRICAO").AsString().trimmed();
    // Comparing lists also compares order: the three purchases must come out in the order they
    // were inserted.
    EXPECT_EQ(listados, esperados);
}

// A receivable's value below zero is refused by its window as the counter refuses a negative
// price: a message, the focus on the value, nothing written; then a good value saves.
TEST_F(Titulos, ReceberValorNegativoRecusado)
{
    auto tela = TelaReceber();
    // Filled inside the callback and checked after it, so that the checks see the state right
    // after the refusal and not after the second save.
    QString aviso;
    bool focoNoValor = false;
    int antes = -1;
    {
        // Declared before the callback, which reads the message while the window is still being
        // handled.
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmIncluirCtaReceber*>(d);
            Digitar(w->edtDocumento, "R1");
            Digitar(w->edtValor, "-100000");
            // Counted before the first save, so the comparison shows that the refused attempt
            // wrote no row.
            antes = Valor("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt();
            w->btnSalvar->click();
            aviso = r.Ultimo().Texto;
            // focusWidget gives the child that would hold the focus, so it works on a window that
            // was not shown.
            focoNoValor = w->focusWidget() == w->edtValor;
            EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), antes);
            // The same window is used again: a refusal has to leave it open to correction, without
            // losing the document number already typed.
            Digitar(w->edtValor, "35,50");
            w->btnSalvar->click();
        });
        tela->plIncluir->click();
    }
    EXPECT_TRUE(aviso.endsWith("O valor do título não pode ser negativo.")) << aviso.toStdString();
    EXPECT_TRUE(focoNoValor);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE VALOR < 0").toInt(), 0);
    EXPECT_EQ(Dinheiro("SELECT VALOR FROM FIN_CTARECEBER WHERE DOCUMENTO = 'R1'"), M("35.50"));
}

// A receivable saved with its value blank or 0 is refused as a payable is, and nothing is saved
// (both were once stored silently, one with no value, the other as 0,00).
TEST_F(Titulos, ReceberSemValorRecusado)
{
    auto tela = TelaReceber();
    QStringList avisos;
    int antes = -1;
    {
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmIncluirCtaReceber*>(d);
            Digitar(w->edtDocumento, "R0");
            antes = Valor("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt();
            // Three ways to give no value: nothing, a bare zero and a formatted zero. All must
            // meet the same message.
            for (const char* valor : {"", "0", "0,00"}) {
                Digitar(w->edtValor, valor);
                // Emptied before each attempt; otherwise an attempt that showed no message would
                // pass on the text of the one before.
                r.Limpar();
                w->btnSalvar->click();
                avisos << r.Ultimo().Texto;
                EXPECT_EQ(w->focusWidget(), w->edtValor) << valor;
                EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), antes) << valor;
            }
            w->btnCancelar->click();
        });
        tela->plIncluir->click();
    }
    // If the window had not opened, the list would be empty and the loop below would check
    // nothing.
    ASSERT_EQ(avisos.size(), 3);
    for (const QString& a : avisos)
        EXPECT_TRUE(a.endsWith("É Obrigatorio inserir o valor!")) << a.toStdString();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE DOCUMENTO = 'R0'").toInt(), 0);
}

// A value the title's field cannot hold is refused with that field's own reason, and nothing is
// saved: "0,0001" once saved a receivable with no value, and a payable of -100000 or 0,0001 was
// refused as if no value had been typed.
TEST_F(Titulos, ValorQueOCampoNaoGuardaRecusadoPeloSeuMotivo)
{
    // receber chooses the screen and the table; the typing and the checks are shared by both kinds
    // of title.
    struct Caso { bool receber; const char* valor; const char* motivo; };
    const Caso casos[] = {
        {true, "0,0001", "'0,0001' tem mais casas decimais do que as 2 que cabem no campo Valor."},
        {false, "0,0001", "'0,0001' tem mais casas decimais do que as 2 que cabem no campo Valor."},
        {false, "-100000", "O valor do título não pode ser negativo."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.receber ? "receber " : "pagar ") + c.valor);
        SetUp();
        // Held as a QWidget so that either screen fits. The button pointer is taken before the
        // screen is moved in; moving the unique_ptr leaves the widget where it is, so the pointer
        // stays valid.
        std::unique_ptr<QWidget> tela;
        QPushButton* incluir = nullptr;
        if (c.receber) {
            auto t = TelaReceber();
            incluir = t->plIncluir;
            tela = std::move(t);
        } else {
            auto t = std::make_unique<TFrmContaPagar>();
            t->show();
            incluir = t->plIncluir;
            tela = std::move(t);
        }
        DialogAnswerer r;
        QStringList avisos;
        JanelaRespondida j([&](QDialog* d) {
            // Both inclusion windows are handled through this common type, which has the fields
            // and the save button used here.
            auto* w = static_cast<TFrmIncluirTitulo*>(d);
            Digitar(w->edtDocumento, "V1");
            Digitar(w->edtValor, c.valor);
            r.Limpar();
            w->btnSalvar->click();
            // The messages are copied now, since the second save adds its own to the same
            // recorder.
            for (const TDialogo& x : r.Dialogos())
                avisos << x.Texto;
            Digitar(w->edtValor, "12,34");
            w->btnSalvar->click();
        });
        incluir->click();
        ASSERT_EQ(j.vezes, 1);
        ASSERT_FALSE(avisos.isEmpty());
        EXPECT_TRUE(avisos.last().endsWith(QString::fromUtf8(c.motivo))) << avisos.join('|').toStdString();
        EXPECT_FALSE(avisos.join('|').contains("É Obrigatorio inserir o valor!")) << avisos.join('|').toStdString();
        // the title was saved once, with the value typed after the refusal
        const char* tabela = c.receber ? "FIN_CTARECEBER" : "FIN_CTAPAGAR";
        // LIST joins the values of all rows, so "12.34" alone proves one row with the right
        // amount; a second row would add a comma and its value. Aggregates skip nulls, so COALESCE
        // turns one into visible text.
        EXPECT_EQ(Valor(QStringLiteral("SELECT LIST(COALESCE(CAST(VALOR AS VARCHAR(30)), 'NULL')) FROM %1")
                            .arg(QLatin1String(tabela)))
                      .toString(),
                  QStringLiteral("12.34"));
    }
}

// A negative discount or charge at a settlement is refused by its name, never settled as zero.
TEST_F(Titulos, BaixaComDescontoOuDespesaNegativaRecusada)
{
    // A pointer to member lets the table name the field to type into, and one callback serves the
    // four cases.
    struct Caso { QLineEdit* TFrmTituloBaixas::*campo; const char* motivo; };
    const Caso casos[] = {
        {&TFrmTituloBaixas::edtDesconto, "O campo \"Desconto %\" não aceita valor negativo"},
        {&TFrmTituloBaixas::edtJuros, "O campo \"Juros %\" não aceita valor negativo"},
        {&TFrmTituloBaixas::edtMulta, "O campo \"Valor Multa\" não aceita valor negativo"},
        {&TFrmTituloBaixas::edtOutras, "O campo \"Outras Despesas\" não aceita valor negativo"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.motivo);
        SetUp();
        Receber(QStringLiteral("N1"), M("100.00"));
        auto tela = TelaReceber();
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmCtaReceberBaixas*>(d);
            Digitar(w->*c.campo, "-10");
            w->btnBaixar->click();
        });
        tela->plBaixar->click();
        ASSERT_EQ(j.vezes, 1);
        QStringList avisos;
        for (const TDialogo& x : r.Dialogos())
            avisos << x.Texto;
        // The recorded texts are searched together, so the refusal counts whether it came on
        // leaving the field or on the click.
        EXPECT_TRUE(avisos.join('|').contains(QString::fromUtf8(c.motivo))) << avisos.join('|').toStdString();
        EXPECT_FALSE(avisos.join('|').contains("sucesso")) << avisos.join('|').toStdString();
        EXPECT_EQ(Valor("SELECT QUITADO FROM FIN_CTARECEBER WHERE DOCUMENTO = 'N1'").toString(), QStringLiteral("NAO"));
        // The condition on the credit looks for money received; rows without a credit do not
        // count.
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE VLR_CREDITO > 0"), 0);
    }
}

// Follows one payable from inclusion through two partial settlements to a refused reversal. The
// steps depend on one another: NF77 leaves NF77-[P], which leaves NF77-[P]-[P], and the settled
// NF77-[P] is what blocks the reversal of NF77.
TEST_F(Titulos, PagarDescontoNaoContaEValorZeroAposDuasPerguntas)
{
    auto tela = std::make_unique<TFrmContaPagar>();
    tela->show();
    // A new payable while every supplier is listed gets supplier 0; the document is checked first.
    {
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmIncluirCtaPagar*>(d);
            // Saving the empty form first shows the order of checks: the document is asked for
            // before the value, though both are missing.
            w->btnSalvar->click();
            EXPECT_TRUE(r.Ultimo().Texto.endsWith("É Obrigatorio o numero do Documento!"));
            Digitar(w->edtDocumento, "NF77");
            w->btnSalvar->click();
            EXPECT_TRUE(r.Ultimo().Texto.endsWith("É Obrigatorio inserir o valor!"));
            Digitar(w->edtValor, "100,00");
            w->btnSalvar->click();
        });
        tela->plIncluir->click();
    }
    ASSERT_EQ(tela->QryCtaPagar->RecordCount(), 1);
    EXPECT_EQ(Valor("SELECT COALESCE(FORNECEDOR, 0) FROM FIN_CTAPAGAR").toInt(), 0);

    // 10 % discount, 90,00 paid: the question offers 10,00 (the discount does not count).
    {
        DialogAnswerer r;
        JanelaRespondida j([](QDialog* d) {
            auto* w = static_cast<TFrmCtaPagarBaixas*>(d);
            // a payable is paid: no caption of the window speaks of receiving
            QStringList rotulos;
            for (QLabel* l : w->findChildren<QLabel*>())
                rotulos << l->text();
            EXPECT_FALSE(rotulos.join('|').contains("Receb")) << rotulos.join('|').toStdString();
            for (const char* r : {"Data Pagamento", "Valor Pago", "Conta Para Pagamento"})
                EXPECT_TRUE(rotulos.contains(r)) << r;
            Digitar(w->edtDesconto, "10");
            // Typing the discount fills in the paid amount: 100,00 less 10 % is 90,00. Nothing
            // else is typed before settling, so that figure is what gets booked.
            EXPECT_EQ(w->Titulo->FieldByName("VALOR_PAGO").AsCurrency(), M("90.00"));
            w->btnBaixar->click();
        });
        tela->plBaixar->click();
        // The question about the balance is the second dialog here, while a receivable shows it
        // first; index 1 below depends on there being at least two.
        ASSERT_GE(r.Quantidade(), 2);
        EXPECT_TRUE(r.Dialogos()[1].Texto.contains("Saldo Complementar.: 10,00")) << r.Dialogos()[1].Texto.toStdString();
    }
    EXPECT_EQ(Dinheiro("SELECT VALOR FROM FIN_CTAPAGAR WHERE DOCUMENTO = 'NF77-[P]' AND COMPLEMENTAR = 'SIM'"), M("10.00"));
    // The register pays out 90,00. The 10,00 discount stays owed in the complement and is not
    // booked as a movement.
    EXPECT_EQ(Dinheiro("SELECT SUM(VLR_DEBITO) FROM CAIXA_MOVIMENTO"), M("90.00"));

    // 0,00 is accepted after the second question; the whole value is offered as complementary.
    ASSERT_TRUE(tela->QryCtaPagar->Locate("DOCUMENTO", {"NF77-[P]"}));
    {
        DialogAnswerer r;
        JanelaRespondida j([](QDialog* d) {
            auto* w = static_cast<TFrmCtaPagarBaixas*>(d);
            Digitar(w->edtValorPago, "0,00");
            w->btnBaixar->click();
        });
        tela->plBaixar->click();
        // The exact count fixes the positions: index 1 warns that no value was given, index 2
        // offers the balance of 10,00 - 0,00 = 10,00.
        ASSERT_EQ(r.Quantidade(), 4);
        EXPECT_TRUE(r.Dialogos()[1].Texto.contains("Campo Valor Pago está sem valor"));
        EXPECT_TRUE(r.Dialogos()[2].Texto.contains("Saldo Complementar.: 10,00"));
    }
    // Paying nothing still settles NF77-[P] and carries its full 10,00 into a new title, with a
    // second suffix added to the document.
    EXPECT_EQ(Dinheiro("SELECT VALOR FROM FIN_CTAPAGAR WHERE DOCUMENTO = 'NF77-[P]-[P]'"), M("10.00"));

    // Reversing NF77 takes its open "-[P]"... which is settled now: refused.
    tela->btnHistoricoBaixa->click();
    ASSERT_TRUE(tela->QryCtaHistorico->Locate("DOCUMENTO", {"NF77"}));
    DialogAnswerer r;
    JanelaRespondida j([](QDialog* d) { static_cast<TFrmCtaPagarBaixas*>(d)->btnEstornar->click(); });
    tela->plEstornar->click();
    EXPECT_EQ(r.Ultimo().Texto, "Estorne primeiro o documento NF77-[P].");
}

// Takes a card title through fee, refusals, settlement into a bank account and reversal. The
// balance of the account is compared at the end, so the reversal has to take back exactly what the
// settlement brought in.
TEST_F(Titulos, CartaoTarifaChecagensEEstorno)
{
    Exec("INSERT INTO FIN_CARTAO (CODIGO, EMPRESA, CLIENTE, DATA, VENCIMENTO, DOCUMENTO, ESPECIE, VALOR, QUITADO, CARTAO_NSU, "
         "CARTAO_BANDEIRA) VALUES (40, 1, 7, CURRENT_DATE, CURRENT_DATE + 30, '900', 'CARTAO CREDITO', 100, 'NAO', 'NSU1', 0)");
    // The same kind of title for company 2, there to prove that the list leaves out other
    // companies.
    Exec("INSERT INTO FIN_CARTAO (CODIGO, EMPRESA, CLIENTE, DATA, VENCIMENTO, DOCUMENTO, ESPECIE, VALOR, QUITADO) "
         "VALUES (41, 2, 7, CURRENT_DATE, CURRENT_DATE + 30, '901', 'CARTAO CREDITO', 100, 'NAO')");
    // Works whether or not company 5 exists already. The user gets no rights there, so it must be
    // missing from the destinations.
    Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL) VALUES (5, 'SEM DIREITOS') MATCHING (EMPRESA)");
    auto tela = std::make_unique<TFrmControleCartao>();
    tela->show();
    EXPECT_EQ(tela->QryCartaoBaixar->RecordCount(), 1); // only the current company's
    // the brand kept by its fiscal code is listed by name (VISA's code is 0)
    EXPECT_EQ(tela->QryCartaoBaixar->FieldByName("CARTAO_BANDEIRA").AsString(), "VISA");

    const QString ontem = QDate::currentDate().addDays(-1).toString("dd/MM/yyyy");
    {
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmBaixarCartao*>(d);
            // "Empresa Destino" offers only where the user holds the card screen
            EXPECT_LT(w->cbFilial->findData(5), 0);
            Digitar(w->edtTarifa, "3,50");
            // 100,00 less the fee of 3,50 is 96,50, worked out as soon as the fee is typed.
            EXPECT_EQ(w->QryCartaoBaixar->FieldByName("VALOR_PAGO").AsCurrency(), M("96.50"));
            w->btnBaixar->click();
            EXPECT_EQ(r.Ultimo().Texto, "Selecione uma conta banco para baixa");
            // The bank account is still missing on this second try, yet the message is about the
            // date: the date is checked before the account.
            Digitar(w->edtDataPagto, ontem);
            w->btnBaixar->click();
            EXPECT_EQ(r.Ultimo().Texto, "Data de pagamento não pode ser menor que a data do documento");
            Digitar(w->edtDataPagto, QDate::currentDate().toString("dd/MM/yyyy"));
            // Chosen by the account's code and not by its position in the list, so further
            // accounts would not upset it.
            w->cbBanco->setCurrentIndex(w->cbBanco->findData(3));
            w->btnBaixar->click();
        });
        tela->btnBaixar->click();
    }
    EXPECT_EQ(tela->QryCartaoBaixar->RecordCount(), 0);
    EXPECT_EQ(tela->QryCartaoBaixados->RecordCount(), 1);
    // The account receives the net amount, with the fee already taken off.
    EXPECT_EQ(Dinheiro("SELECT SUM(VLR_CREDITO) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = 3"), M("96.50"));

    DialogAnswerer r;
    JanelaRespondida j([](QDialog* d) { static_cast<TFrmBaixarCartao*>(d)->btnEstornar->click(); });
    tela->btnEstornar->click();
    EXPECT_TRUE(r.Ultimo().Texto.endsWith("Documento 900 foi reaberto."));
    EXPECT_EQ(tela->QryCartaoBaixar->RecordCount(), 1);
    EXPECT_EQ(tela->QryCartaoBaixados->RecordCount(), 0);
    // Measured as credits less debits, so an opposite movement brings it to 0 just as removing the
    // credit would.
    EXPECT_EQ(Dinheiro("SELECT SUM(VLR_CREDITO) - SUM(VLR_DEBITO) FROM CONTA_CORRENTE_MOVIMENTO"), Currency(0));
}

// The shop's roads through a bank account, from the windows: a receivable settled into account 3
// and reversed, a payable paid partly from it (its complement left open) and reversed, which takes
// the open complement away and gives the account its money back. Each is its act's own writing.
TEST_F(Titulos, PeloBancoBaixaEEstornoDeReceberEPagar)
{
    // Balance of account 3 alone. SetUp empties the bank movements, so it starts at 0 and shows
    // just what this test moves.
    auto banco = [] { return Dinheiro("SELECT SUM(VLR_CREDITO) - SUM(VLR_DEBITO) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = 3"); };
    // Fails the test if a recorded message speaks of a refusal, and returns the joined texts so
    // that the caller can look for the message it expects.
    auto semRecusa = [](const DialogAnswerer& r) {
        QStringList textos;
        for (const TDialogo& d : r.Dialogos())
            textos << d.Texto;
        EXPECT_FALSE(textos.join('|').contains(QStringLiteral("recusada"))) << textos.join('|').toStdString();
        return textos.join('|');
    };
    // The destination is switched to the bank before the account is typed. It takes the common
    // window type, so receivables and payables share it.
    auto peloBanco = [](TFrmTituloBaixas* w, const char* pago) {
        w->cbDestino->setCurrentIndex(1);
        Digitar(w->edtContaCredito->Edit, QStringLiteral("3"));
        Digitar(w->edtValorPago, QString::fromLatin1(pago));
        w->btnBaixar->click();
    };
    auto estornar = [](QDialog* d) { static_cast<TFrmTituloBaixas*>(d)->btnEstornar->click(); };

    Receber(QStringLiteral("B1"), M("50.00"));
    auto receber = TelaReceber();
    {
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) { peloBanco(static_cast<TFrmCtaReceberBaixas*>(d), "50,00"); });
        receber->plBaixar->click();
        ASSERT_EQ(j.vezes, 1);
        EXPECT_TRUE(semRecusa(r).contains(QStringLiteral("Baixa realizada com sucesso!")));
    }
    EXPECT_EQ(Valor("SELECT QUITADO FROM FIN_CTARECEBER WHERE DOCUMENTO = 'B1'").toString(), "SIM");
    // The whole 50,00 went into the account; the last check of the test shows that none of it
    // passed through the register.
    EXPECT_EQ(banco(), M("50.00"));
    receber->btnHistoricoBaixa->click();
    ASSERT_TRUE(receber->QryCtaHistorico->Locate("DOCUMENTO", {"B1"}));
    {
        DialogAnswerer r;
        JanelaRespondida j(estornar);
        receber->plEstornar->click();
        EXPECT_TRUE(semRecusa(r).contains(QStringLiteral("Documento B1 foi reaberto.")));
    }
    EXPECT_EQ(Valor("SELECT QUITADO FROM FIN_CTARECEBER WHERE DOCUMENTO = 'B1'").toString(), "NAO");
    EXPECT_EQ(banco(), Currency(0));

    Exec("INSERT INTO FIN_CTAPAGAR (EMPRESA, FORNECEDOR, DATA, VENCIMENTO, DOCUMENTO, VALOR, QUITADO) "
         "VALUES (1, 9, CURRENT_DATE, CURRENT_DATE + 30, 'NF88', 100, 'NAO')");
    auto pagar = std::make_unique<TFrmContaPagar>();
    pagar->show();
    // The screen lists all suppliers, so the title is looked up by document before the settlement
    // acts on the current row.
    ASSERT_TRUE(pagar->QryCtaPagar->Locate("DOCUMENTO", {"NF88"}));
    {
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) { peloBanco(static_cast<TFrmCtaPagarBaixas*>(d), "60,00"); });
        pagar->plBaixar->click();
        ASSERT_EQ(j.vezes, 1);
        // 100,00 less 60,00 paid leaves 40,00.
        EXPECT_TRUE(semRecusa(r).contains(QStringLiteral("Saldo Complementar.: 40,00")));
    }
    // A payment is a debit, so the account that stood at 0 goes to -60,00.
    EXPECT_EQ(banco(), M("-60.00"));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTAPAGAR WHERE DOCUMENTO = 'NF88-[P]' AND QUITADO = 'NAO'"), 1);
    pagar->btnHistoricoBaixa->click();
    ASSERT_TRUE(pagar->QryCtaHistorico->Locate("DOCUMENTO", {"NF88"}));
    {
        DialogAnswerer r;
        JanelaRespondida j(estornar);
        pagar->plEstornar->click();
        EXPECT_TRUE(semRecusa(r).contains(QStringLiteral("Documento NF88 foi reaberto.")));
    }
    EXPECT_EQ(Valor("SELECT QUITADO FROM FIN_CTAPAGAR WHERE DOCUMENTO = 'NF88'").toString(), "NAO");
    // The complement was still open, so the reversal may delete it. Had it been settled, the
    // reversal would be refused, as the test on payables above shows.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTAPAGAR WHERE DOCUMENTO = 'NF88-[P]'"), 0);
    EXPECT_EQ(banco(), Currency(0));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO"), 0);
}

// A customer's credit (the open title of -10,00 a return of what was paid leaves) is given back:
// the window says so, takes the amount typed ("10,00", never "-10,00") up to the credit, and the money
// leaves the register (a debit), never enters it; a part given back leaves the rest as a credit; the
// reversal puts the money back and reopens the credit. Nothing else in the books takes the credit.
TEST_F(Titulos, CreditoDoClienteDevolvidoComoSaida)
{
    struct Caso
    {
        const char* digitado;
        const char* aviso;    // the last message
        const char* caixa;    // the register's balance after
        const char* restante; // the credit left open (nullptr: none)
    };
    // The credit is 10,00. Nothing and 10,01 mark the two limits and are refused, 10,00 uses it
    // up, and 4,00 leaves a credit of -10,00 + 4,00 = -6,00. The 4,00 case has to stay last,
    // because the reversal after the loop works on the books it leaves.
    const Caso casos[] = {
        {"0,00", "Informe o valor devolvido ao cliente (até R$ 10,00).", "0", nullptr},
        {"10,01", "O valor devolvido (R$ 10,01) passa do crédito do cliente (R$ 10,00).", "0", nullptr},
        {"10,00", "Crédito devolvido ao cliente: R$ 10,00 saiu do caixa.", "-10.00", nullptr},
        // the amount given back is typed as it is counted, never negative
        {"-10,00", "O campo \"Valor Devolvido ao Cliente\" não aceita valor negativo (aceita valores a partir de 0).", "0", nullptr},
        {"4,00", "Crédito devolvido ao cliente: R$ 4,00 saiu do caixa.", "-4.00", "-6.00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitado);
        SetUp();
        Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, NOTAFISCAL, DATA, VENCIMENTO, DOCUMENTO, TIPO, ESPECIE, HISTORICO, "
             "VALOR, VALOR_PAGO, QUITADO) VALUES (1, 7, 15, CURRENT_DATE, CURRENT_DATE, 'DEV-15', 'CREDITO', 'CREDITOLOJA', "
             "'CRÉDITO DO CLIENTE: DEVOLUÇÃO NF-E 15', -10, 0, 'NAO')");
        auto tela = TelaReceber();
        ASSERT_TRUE(tela->QryCtaReceber->Locate("DOCUMENTO", {"DEV-15"}));
        DialogAnswerer r;
        JanelaRespondida j([&](QDialog* d) {
            auto* w = static_cast<TFrmCtaReceberBaixas*>(d);
            // The form layout knows which label stands beside the edit, so the caption is found
            // without a member of its own. The cast relies on the panel being laid out by a
            // QFormLayout.
            auto* rotulo = qobject_cast<QLabel*>(
                static_cast<QFormLayout*>(w->pnlDados->layout())->labelForField(w->edtValorPago));
            ASSERT_TRUE(rotulo);
            EXPECT_EQ(rotulo->text(), "Valor Devolvido ao Cliente");
            // The window is not shown here, so isVisible would be false in any case; isHidden
            // tells whether the label itself was hidden.
            EXPECT_FALSE(w->lblCredito->isHidden());
            EXPECT_TRUE(w->lblCredito->text().startsWith("Crédito do cliente de R$ 10,00")) << w->lblCredito->text().toStdString();
            EXPECT_FALSE(w->edtDesconto->isEnabled());
            Digitar(w->edtValorPago, QString::fromUtf8(c.digitado));
            w->btnBaixar->click();
        });
        tela->plBaixar->click();
        ASSERT_EQ(j.vezes, 1);
        EXPECT_TRUE(r.Ultimo().Texto.endsWith(QString::fromUtf8(c.aviso))) << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(Caixa(), M(c.caixa));
        // The cases that leave the register at 0 are the refused ones, so the balance also says
        // whether the title must be settled.
        const bool devolvido = QByteArray(c.caixa) != "0";
        EXPECT_EQ(Valor("SELECT QUITADO FROM FIN_CTARECEBER WHERE DOCUMENTO = 'DEV-15'").toString(), devolvido ? "SIM" : "NAO");
        if (devolvido) {
            // a debit of what was given back, none of it a receipt
            EXPECT_EQ(Valor("SELECT LIST(TRIM(DC) || ' ' || TRIM(TIPO_MOVIMENTO)) FROM CAIXA_MOVIMENTO WHERE VLR_DEBITO > 0 OR "
                            "VLR_CREDITO > 0").toString(),
                      "DEBITO DEVOLUCAO-RE");
            // The paid amount carries the sign of the credit: giving back 4,00 stores -4.00, the
            // same figure as the register balance.
            EXPECT_EQ(Dinheiro("SELECT VALOR_PAGO FROM FIN_CTARECEBER WHERE DOCUMENTO = 'DEV-15'"), Currency(0) + M(c.caixa));
        }
        // The sum over no rows reads as 0, so the cases without a remaining credit need no
        // separate check.
        EXPECT_EQ(Dinheiro("SELECT SUM(VALOR) FROM FIN_CTARECEBER WHERE DOCUMENTO = 'DEV-15-(P)' AND QUITADO = 'NAO'"),
                  c.restante ? M(c.restante) : Currency(0));
    }
    // the part given back reversed: the money back in the register, the rest's title gone, the
    // whole credit open again
    auto tela = TelaReceber();
    tela->btnHistoricoBaixa->click();
    ASSERT_TRUE(tela->QryCtaHistorico->Locate("DOCUMENTO", {"DEV-15"}));
    {
        DialogAnswerer r;
        JanelaRespondida j([](QDialog* d) { static_cast<TFrmTituloBaixas*>(d)->btnEstornar->click(); });
        tela->plEstornar->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("Documento DEV-15 foi reaberto.")) << r.Ultimo().Texto.toStdString();
    }
    // The register stood at -4,00 and the reversal brings 4,00 back.
    EXPECT_EQ(Caixa(), Currency(0));
    EXPECT_EQ(Valor("SELECT QUITADO || ' ' || CAST(VALOR AS VARCHAR(20)) FROM FIN_CTARECEBER WHERE DOCUMENTO = 'DEV-15'").toString(),
              "NAO -10.00");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE DOCUMENTO = 'DEV-15-(P)'"), 0);
}

// A failing procedure (bank destination without an account) leaves the title, movements and
// complementary titles as they were.
TEST_F(Titulos, BaixaQueFalhaNaoDeixaNada)
{
    const int codigo = Receber(QStringLiteral("77"), M("100.00"));
    // Filled by hand and not through the window, whose own check would refuse the missing account
    // before the procedure was reached.
    TBaixaTitulo b;
    b.Codigo = codigo;
    b.Pessoa = 7;
    b.Caixa = Valor("SELECT ID FROM CAIXA").toInt();
    // 1 sends the settlement to a bank, and no account is set, which is what makes it fail.
    b.CaixaBanco = 1;
    b.Colunas = {{"VALOR_PAGO", ValorParametro(M("50.00"))}, {"DATA_PAGTO", QDateTime::currentDateTime()}};
    // A complement is asked for as well, so the test also covers the new title that must not
    // survive the failure.
    b.Complementar.Valor = M("50.00");
    b.Complementar.Data = QDate::currentDate();
    b.Complementar.Documento = QStringLiteral("77");
    // Kept as text to compare the stored value before and after exactly as the database returns
    // it.
    const QString pagoAntes = Valor("SELECT VALOR_PAGO FROM FIN_CTARECEBER WHERE CODIGO = :C", {{"C", codigo}}).toString();
    EXPECT_EQ(Currency::ParseXml(pagoAntes), Currency()); // nothing paid yet: 0, never empty
    {
        // inside its act: what refuses is the procedure, not the guard
        const TAtoEmCurso ato = IniciarAto(TAto::BaixaContaReceber);
        ASSERT_TRUE(ato);
        EXPECT_THROW(BaixarTitulo(b), std::exception);
    }
    EXPECT_EQ(Valor("SELECT VALOR_PAGO FROM FIN_CTARECEBER WHERE CODIGO = :C", {{"C", codigo}}).toString(), pagoAntes);
    // Just the original title: the complement of 50,00 was not left behind.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER"), 1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO") + Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO"), 0);
}

// Two terminals settling the same title at once: one movement, settled once.
TEST_F(Titulos, DuasBaixasAoMesmoTempo)
{
    // A receivable goes to the register and a card title to bank account 3, so the two rounds
    // leave their movements in different tables and can be counted apart.
    const int codigo = Receber(QStringLiteral("88"), M("40.00"));
    Exec("INSERT INTO FIN_CARTAO (CODIGO, EMPRESA, CLIENTE, DATA, DOCUMENTO, ESPECIE, VALOR, QUITADO, BANCO_CAIXA) "
         "VALUES (50, 1, 7, CURRENT_DATE, '950', 'CARTAO DEBITO', 30, 'NAO', 3)");
    const int caixa = Valor("SELECT ID FROM CAIXA").toInt();
    // The threads open their own connections to the same database file, as two terminals would,
    // and do not share the main one.
    const QString arquivo = ConexaoPrincipal()->Params.Database;
    for (TTipoTitulo tipo : {TTipoTitulo::Receber, TTipoTitulo::Cartao}) {
        // Counted from both threads, hence atomic.
        std::atomic<int> ok{0};
        std::vector<QThread*> threads;
        for (int t = 0; t < 2; ++t)
            threads.push_back(QThread::create([&] {
                // The losing settlement is expected to throw. The exception has to be caught here,
                // since one that left the thread's function would end the program; not reaching
                // the increment is what marks the loss.
                try {
                    TCrvConexao c;
                    c.Params.Database = arquivo;
                    c.Open();
                    // each terminal's settlement in its act, on its own connection
                    const TMarcaAto ato(c, NomeDoAto(tipo == TTipoTitulo::Cartao ? TAto::BaixaCartao : TAto::BaixaContaReceber),
                                        1, 1);
                    TBaixaTitulo b;
                    b.Tipo = tipo;
                    b.Codigo = tipo == TTipoTitulo::Cartao ? 50 : codigo;
                    b.Pessoa = 7;
                    b.Caixa = caixa;
                    b.CaixaBanco = tipo == TTipoTitulo::Cartao ? 1 : 0;
                    // The full value of the title, 40,00 here and 30,00 for the card, so no
                    // complement is involved.
                    b.Colunas = {{"VALOR_PAGO", ValorParametro(M("40.00"))}};
                    if (tipo == TTipoTitulo::Cartao)
                        b.Colunas = {{"VALOR_PAGO", ValorParametro(M("30.00"))}};
                    // The connection is passed on so that the settlement runs on the one this
                    // thread opened and marked with the act.
                    BaixarTitulo(b, &c);
                    ++ok;
                } catch (const std::exception&) {
                }
            }));
        // Started after both threads exist, so that they begin as close together as possible.
        for (QThread* th : threads)
            th->start();
        for (QThread* th : threads) {
            // The threads use locals of this loop by reference and must have finished before they
            // are deleted and before the count is read.
            th->wait();
            delete th;
        }
        // Exactly one: 2 would be a title settled twice, 0 would mean that each blocked the other.
        EXPECT_EQ(ok.load(), 1);
    }
    // One movement for the receivable in the register and one for the card in the bank, so the
    // losing settlement left no trace in either table.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAIXA_MOVIMENTO"), 1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO"), 1);
}

} // namespace

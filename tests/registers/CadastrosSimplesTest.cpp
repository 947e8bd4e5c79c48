/*
 * Drives the small register screens (banks, payment forms, current accounts, chart of accounts,
 * groups, NCM table) with keys and typed text, then checks what reached the database. A test opens
 * its screen with Abrir, presses F2 to insert, fills the edits and saves by button or F5. NaEdicao
 * tells a refused save, which leaves the record in edit, from an accepted one. Dialogs land in a
 * DialogAnswerer, whose last text is compared or printed when a check fails. Contar and Valor read
 * the tables directly, so a right-looking screen is not enough to pass.
 */
#include "CadastroFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <memory>

#include "Classe.LogError.h"
#include "IDBEdit.h"
#include "support/DialogAnswerer.h"
#include "uBancos.h"
#include "uCadGrupo.h"
#include "uCadastroComum.h"
#include "uContaCorrente.h"
#include "App.Parcelas.h"
#include "uFormaPagto.h"
#include "uPlanoContas.h"
#include "uTabelaNCM.h"

using caravo::test::DialogAnswerer;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Adds nothing to the shared fixture; it names the suite and is the base that ContaCorrente
// extends.
class CadastrosSimples : public caravo::test::TesteCadastro
{
};

TEST_F(CadastrosSimples, BancoPrecisaDoNumeroQueViraOCodigo)
{
    // Declared before the screen, so it is destroyed after it and still stands while the screen is
    // torn down.
    DialogAnswerer r;
    auto f = Abrir<TFrmBancos>();
    Tecla(f.get(), Qt::Key_F2);
    ASSERT_TRUE(NaEdicao(f.get()));
    // These values are set by the insert itself, before anything is typed.
    EXPECT_EQ(Campo(f.get(), "ATIVO"), "SIM");
    EXPECT_TRUE(f->chkAtivo->isChecked());
    EXPECT_EQ(f->QryCadastro->FieldByName("DATA").AsDate(), QDate::currentDate());
    // The edit turns the text to upper case while typing, which is why the queries below look for
    // 'BANCO TESTE'.
    Digitar(f->edtNome, "banco teste");
    EXPECT_EQ(f->edtNome->text(), "BANCO TESTE");
    // Empty and zero are refused alike. The record stays in insert with its name, so the same one
    // is corrected to 341 and saved further down.
    for (const char* numero : {"", "0"}) {
        Digitar(f->edtCodigo, numero);
        f->btnSalvar->click();
        EXPECT_TRUE(NaEdicao(f.get())) << numero;
        EXPECT_EQ(r.Ultimo().Texto, U("Necessário informar o Nº do Banco.")) << numero;
    }
    // Neither refused save may leave a row behind.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_BANCOS WHERE NOME = 'BANCO TESTE'"), 0);
    Digitar(f->edtCodigo, "341");
    f->btnSalvar->click();
    EXPECT_FALSE(NaEdicao(f.get()));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_BANCOS WHERE CODIGO = 341 AND NOME = 'BANCO TESTE' AND ATIVO = 'SIM'"), 1);

    // The help text is compared whole, with its outer spaces and CR LF breaks, so a change of
    // layout in the message fails here too.
    f->btnAjuda->click();
    EXPECT_EQ(r.Ultimo().Titulo, "INFORMA");
    EXPECT_EQ(r.Ultimo().Texto, U(" Nº do Banco se refere a identificação do banco. \r\n\r\nExemplos: \r\n"
                                  "001 - BANCO DO BRASIL  \r\n341 - ITAU   \r\ne assim por diante...  "));
}

TEST_F(CadastrosSimples, FormaDePagamentoGuardaOsPrazosOrdenados)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmFormaPagto>();
    Tecla(f.get(), Qt::Key_F2);
    ASSERT_TRUE(NaEdicao(f.get()));
    // The table holds short codes while the combos show words: "P" appears as "Primeira Parcela"
    // and "SIM" as "Ativado".
    EXPECT_EQ(Campo(f.get(), "ARREDONDAR"), "P");
    EXPECT_EQ(Campo(f.get(), "ARRED_SN"), "N");
    EXPECT_EQ(Campo(f.get(), "ATIVO"), "SIM");
    EXPECT_EQ(f->cbArredondar->currentText(), "Primeira Parcela");
    EXPECT_EQ(f->cbAtivo->currentText(), "Ativado");
    Digitar(f->edtNome, "boleto 3x");
    // SelecionarValor takes the stored value, not the text shown in the list.
    f->cbTipoPagamento->SelecionarValor("FBOLETO");
    // Typed with a decimal comma; the query after the save finds it as 2.5.
    Digitar(f->edtAcrescimo, "2,5");

    // Entering the terms grid saves the payment form, so each term gets its code.
    Focar(f->GridDias);
    const int codigo = f->QryCadastro->FieldByName("CODIGO").AsInteger();
    ASSERT_GT(codigo, 0);
    // Given out of order on purpose, so that 30, 60, 90 at the end cannot be mere typing order.
    // Insert begins a row and setData fills its current cell, in place of a cell editor.
    for (const char* dias : {"90", "30", "60"}) {
        QTest::keyClick(f->GridDias, Qt::Key_Insert);
        ASSERT_TRUE(f->GridDias->model()->setData(f->GridDias->currentIndex(), dias, Qt::EditRole));
    }
    f->btnSalvar->click();
    EXPECT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_FORMAPAGTO WHERE CODIGO = :C AND NOME = 'BOLETO 3X' AND "
                     "TIPO_PAGAMENTO = 'FBOLETO' AND ACRESCIMO = 2.5",
                     {{"C", codigo}}),
              1);

    // Closing and searching again makes the check read stored rows instead of what the grid still
    // held. Locate then puts the form on this record, whose terms QryDias lists.
    f->QryCadastro->Close();
    f->Pesquisar();
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {codigo}));
    QStringList lidos;
    for (f->QryDias->First(); !f->QryDias->Eof(); f->QryDias->Next())
        lidos << f->QryDias->FieldByName("DIAS").AsString();
    EXPECT_EQ(lidos, QStringList({"30", "60", "90"}));
}

// Terms typed in the grid of a new payment form before the form was saved (the keys reached the
// grid before its focus event, which saves the form): the grid's Insert saves the form first, so
// each term is written with its code, and no exception leaves the key (found by the screens'
// walk, seed 142024: "O campo CODIGO é obrigatório." escaped the grid's Insert).
TEST_F(CadastrosSimples, PrazoDeFormaNovaGravaAFormaAntes)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmFormaPagto>();
    Tecla(f.get(), Qt::Key_F2);
    ASSERT_TRUE(NaEdicao(f.get()));
    Digitar(f->edtNome, "prazo na grade");
    // With no active window, setFocus delivers no focus event to the grid. The save that normally
    // hangs on that event does not run, so the Insert key has to do it.
    QApplication::setActiveWindow(nullptr);
    f->GridDias->setFocus();
    for (const char* dias : {"30", "60"}) {
        QTest::keyClick(f->GridDias, Qt::Key_Insert);
        ASSERT_TRUE(f->GridDias->model()->setData(f->GridDias->currentIndex(), dias, Qt::EditRole));
    }
    QTest::keyClick(f->GridDias, Qt::Key_Down); // the last term written, a new row begun
    // Leaves the grid while the row begun by Down is still blank.
    Focar(f->btnSalvar);
    f->btnSalvar->click();
    EXPECT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_FORMAPAGTODIAS D JOIN CAD_FORMAPAGTO F ON F.CODIGO = D.CODIGO "
                     "WHERE F.NOME = 'PRAZO NA GRADE' AND D.DIAS IN (30, 60)"),
              2);
    // The blank row must not have been stored; the whole table is searched, as such a row might
    // carry no code to find it by.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_FORMAPAGTODIAS WHERE CODIGO IS NULL OR DIAS IS NULL"), 0);
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

// A new shop makes its cash and card payment forms in this register.
TEST_F(CadastrosSimples, FormasDeDinheiroECartaoDeUmaLojaNova)
{
    DialogAnswerer r;
    // Terms go before forms, because the subquery finds their codes through the form names that
    // the next statement deletes.
    Exec("DELETE FROM CAD_FORMAPAGTODIAS WHERE CODIGO IN (SELECT CODIGO FROM CAD_FORMAPAGTO WHERE NOME IN ('DINHEIRO', "
         "'CARTAO DE DEBITO', 'CARTAO DE CREDITO', 'CARTAO 2X'))");
    Exec("DELETE FROM CAD_FORMAPAGTO WHERE NOME IN ('DINHEIRO', 'CARTAO DE DEBITO', 'CARTAO DE CREDITO', 'CARTAO 2X')");
    auto f = Abrir<TFrmFormaPagto>();
    // `digitados`: days typed in the terms grid, as the README says (Enter, then Down for the next)
    const struct { const char* nome; const char* tipo; const char* valor; const char* digitados; const char* dias; } formas[] = {
        {"dinheiro", "Dinheiro", "FPDINHEIRO", "", ""},
        {"cartao de debito", "Cartão de Debito", "FPCARTAODEBITO", "", "1"},
        {"cartao de credito", "Cartão de Credito", "FPCARTAOCREDITO", "", "30"},
        {"cartao 2x", "Cartão de Credito", "FPCARTAOCREDITO", "60 30", "60,30"}, // Insert, the days
    };
    for (const auto& fp : formas) {
        Tecla(f.get(), Qt::Key_F2);
        ASSERT_TRUE(NaEdicao(f.get()));
        Digitar(f->edtNome, QString::fromUtf8(fp.nome));
        Focar(f->cbTipoPagamento); // chosen with the arrow keys
        // Eight presses at most, so a text absent from the list ends the loop instead of hanging
        // it; the check on TIPO_PAGAMENTO then fails.
        for (int i = 0; i < 8 && f->cbTipoPagamento->currentText() != QString::fromUtf8(fp.tipo); ++i)
            QTest::keyClick(f->cbTipoPagamento, Qt::Key_Down);
        // Skipping empty parts turns "" into an empty list rather than a list with one empty term,
        // so those forms are saved without entering the grid.
        const QStringList digitados = QString::fromLatin1(fp.digitados).split(' ', Qt::SkipEmptyParts);
        if (!digitados.isEmpty()) {
            Focar(f->GridDias);
            // what the grid takes is written under it
            EXPECT_TRUE(f->lblPrazos->isVisible());
            EXPECT_TRUE(f->lblPrazos->text().contains(QStringLiteral("Insert"))) << f->lblPrazos->text().toStdString();
        }
        for (const QString& d : digitados) {
            QTest::keyClick(f->GridDias, Qt::Key_Insert);
            ASSERT_TRUE(f->GridDias->model()->setData(f->GridDias->currentIndex(), d, Qt::EditRole));
        }
        Tecla(f.get(), Qt::Key_F5);
        EXPECT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_FORMAPAGTO WHERE NOME = :N AND TIPO_PAGAMENTO = :T AND ATIVO = 'SIM'",
                         {{"N", QString::fromUtf8(fp.nome).toUpper()}, {"T", fp.valor}}),
                  1)
            << fp.nome;
        // saved without terms, a card form gets the one its acquirer pays in (the counter splits
        // a card by the terms and refuses a form without any); cash has none
        QStringList dias;
        // Gives "" for cash, "1" for the debit card and "30" for the credit card, although no term
        // was typed for any of them.
        for (f->QryDias->First(); !f->QryDias->Eof(); f->QryDias->Next())
            dias << f->QryDias->FieldByName("DIAS").AsString();
        EXPECT_EQ(dias.join(','), QString::fromLatin1(fp.dias)) << fp.nome;
        const TFormaPagtoParcelas forma = LerFormaPagtoParcelas(f->QryCadastro->FieldByName("CODIGO").AsInteger(),
                                                                {QStringLiteral("FPCARTAODEBITO"), QStringLiteral("FPCARTAOCREDITO")});
        // Tests the first character: it is the terminator for cash, which has no terms, so the
        // split of 50 is tried on the card forms alone.
        if (*fp.dias)
            EXPECT_EQ(DividirParcelas(Currency(50), forma, QDate::currentDate()).Erro, TErroParcelas::Nenhum) << fp.nome;
    }
    // One answerer serves all four forms, so a dialog raised by any of them fails here.
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

class ContaCorrente : public CadastrosSimples
{
protected:
    // This static method hides the base one and gtest calls just this one, so the base set-up has
    // to be called by hand. Bank 341 must exist for the accounts below to find the name ITAU.
    static void SetUpTestSuite()
    {
        CadastrosSimples::SetUpTestSuite();
        Exec("INSERT INTO CAD_BANCOS (CODIGO, NOME, ATIVO) VALUES (341, 'ITAU', 'SIM')");
        Exec("INSERT INTO CAD_BANCOS (CODIGO, NOME, ATIVO) VALUES (1, 'BANCO DO BRASIL', 'SIM')");
    }
    QString Boleto(int conta, const char* coluna)
    {
        // A column name cannot be a bound parameter, so it is put into the SQL text; pass literals
        // from the tests only. The account code is bound.
        return Valor(QString("SELECT %1 FROM CONTA_CORRENTE_BOLETO WHERE CODIGO = :C").arg(coluna), {{"C", conta}}).toString();
    }
    // A new account typed in, up to the holder.
    void NovaConta(TFrmContaCorrente* f)
    {
        // Leaves the account in insert, not yet saved; entering the boleto box or pressing save is
        // up to the caller.
        Tecla(f, Qt::Key_F2);
        Digitar(f->edtBanco->Edit, "341");
        Digitar(f->edtAgencia, "1234");
        Digitar(f->edtAgenciaDig, "5");
        Digitar(f->edtContaCorrente, "98765");
        Digitar(f->edtContaCorrenteDig, "0");
        Digitar(f->edtCorrentista, "loja x");
    }
};

TEST_F(ContaCorrente, NovaContaValidaECopiaParaOBoletoACadaEntrada)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmContaCorrente>();
    Tecla(f.get(), Qt::Key_F2);
    EXPECT_EQ(Campo(f.get(), "EMPRESA"), "1");
    EXPECT_EQ(Campo(f.get(), "ATIVO"), "SIM");
    EXPECT_TRUE(f->edtSaldoInicial->isEnabled());
    // Validation stops at the first failure and looks at the holder before the bank. With both
    // empty the holder is named; once it is filled, the bank is.
    f->btnSalvar->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Erro ao salvar: O nome do correntista não pode estar vazio."));
    Digitar(f->edtCorrentista, "a");
    f->btnSalvar->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Erro ao salvar: O código do banco não pode estar vazio."));
    f->btnCancelar->click();

    // The cancelled record is gone, so this starts from a fresh insert.
    NovaConta(f.get());
    EXPECT_EQ(f->edtNomeBanco->text(), "ITAU");
    // The dot groups thousands and the comma marks decimals: this must be stored as 1500.75.
    Digitar(f->edtSaldoInicial, "1.500,75");
    // Entering the box right after inserting: the account is saved and its data copied.
    Focar(f->edtBolNomeCedente);
    const int conta = f->QryCadastro->FieldByName("CODIGO").AsInteger();
    ASSERT_GT(conta, 0) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(f->CodigoContaAtual(), conta);
    // None of these boleto columns was typed; they come from the account's edits, and BANCONOME
    // from the name looked up for 341.
    EXPECT_EQ(Boleto(conta, "BANCO"), "341");
    EXPECT_EQ(Boleto(conta, "BANCONOME"), "ITAU");
    EXPECT_EQ(Boleto(conta, "AGENCIA"), "1234");
    EXPECT_EQ(Boleto(conta, "AGENCIADIGITO"), "5");
    EXPECT_EQ(Boleto(conta, "CEDENTECODIGO"), "98765");
    EXPECT_EQ(Boleto(conta, "DIGITO"), "0");
    EXPECT_EQ(Boleto(conta, "NOME_CEDENTE"), "LOJA X");
    EXPECT_EQ(f->edtBolNomeCedente->text(), "LOJA X");

    // A changed beneficiary is kept on leaving and replaced on the next entry.
    Digitar(f->edtBolNomeCedente, "OUTRO NOME");
    // Going from one edit to another inside the box is not a new entry: the changed name survives
    // it and is still there after leaving for edtAgencia.
    Focar(f->edtBolConvenio);
    Focar(f->edtAgencia);
    EXPECT_EQ(Boleto(conta, "NOME_CEDENTE"), "OUTRO NOME");
    Focar(f->edtBolCarteira);
    EXPECT_EQ(Boleto(conta, "NOME_CEDENTE"), "LOJA X");
    Focar(f->edtAgencia);

    f->btnSalvar->click();
    EXPECT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT SALDOINICIAL FROM CONTA_CORRENTE WHERE CODIGO = :C", {{"C", conta}}).toString(), "1500.75");
    // Three entries into the box and a save still leave a single boleto row for the account.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CONTA_CORRENTE_BOLETO WHERE CODIGO = :C", {{"C", conta}}), 1);
    // The opening balance is set only when the account is created.
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {conta}));
    // F3 edits the existing row, where F2 would begin a new one.
    Tecla(f.get(), Qt::Key_F3);
    EXPECT_FALSE(f->edtSaldoInicial->isEnabled());
    f->btnCancelar->click();
}

// Account and boleto are saved together or not at all. The boleto gets a valid change and the
// account an invalid one, and afterwards both tables must hold their old values.
TEST_F(ContaCorrente, FalhaAoSalvarNaoGravaNemContaNemBoleto)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmContaCorrente>();
    NovaConta(f.get());
    // Entering and leaving the box gets the account and its boleto row stored, so there is
    // something to edit and a code to query by.
    Focar(f->edtBolNomeCedente);
    Focar(f->edtAgencia);
    const int conta = f->QryCadastro->FieldByName("CODIGO").AsInteger();
    ASSERT_GT(conta, 0);

    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {conta}));
    Tecla(f.get(), Qt::Key_F3);
    // Changed through the dataset, not an edit. The value is acceptable by itself, so finding it
    // stored would mean the boleto was written without its account.
    f->QryBoleto->Edit();
    f->QryBoleto->FieldByName("CONVENIO").SetAsString("999");
    Digitar(f->edtAgencia, QString(40, QChar('7'))); // longer than the column: the account fails
    // Drops earlier dialogs, so that the count below covers the save alone.
    r.Limpar();
    f->btnSalvar->click();
    EXPECT_TRUE(NaEdicao(f.get()));
    ASSERT_GE(r.Quantidade(), 1);
    EXPECT_TRUE(r.Ultimo().Texto.startsWith("Erro ao salvar: ")) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Boleto(conta, "CONVENIO"), "");
    EXPECT_EQ(Valor("SELECT AGENCIA FROM CONTA_CORRENTE WHERE CODIGO = :C", {{"C", conta}}).toString(), "1234");
    // The failure is logged as well as shown, and the log has its own wording, different from the
    // dialog's "Erro ao salvar: ".
    QFile log(GetLogError().LogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(U("Erro ao salvar configurações de boleto")));
    f->btnCancelar->click();
}

// The DRE column is never set by the test: it must follow from whether a group was chosen in
// cbIdDre, SIM with one and NAO without.
TEST_F(CadastrosSimples, PlanoDeContasMarcaDREPeloGrupo)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmPlanoContas>();
    EXPECT_EQ(f->windowTitle(), "Plano de Contas");
    // itemData(0) is used below, so both lists need at least one item.
    ASSERT_GT(f->cbIdDre->count(), 0);
    ASSERT_GT(f->cbIdPai->count(), 0);
    struct Caso { const char* nome; bool comDre; const char* dre; };
    for (const Caso& c : {Caso{"SEM DRE", false, "NAO"}, Caso{"COM DRE", true, "SIM"}}) {
        Tecla(f.get(), Qt::Key_F2);
        EXPECT_EQ(Campo(f.get(), "ATIVO"), "SIM");
        Digitar(f->edtNome, c.nome);
        Digitar(f->edtCodigoPlano, "9.9");
        f->cbTipo->SelecionarValor("ANALITICA");
        // Takes whatever item comes first, so the test does not depend on particular codes. Both
        // cases get a parent; the DRE group is what differs.
        f->cbIdPai->SelecionarValor(f->cbIdPai->itemData(0));
        if (c.comDre)
            f->cbIdDre->SelecionarValor(f->cbIdDre->itemData(0));
        f->btnSalvar->click();
        EXPECT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(Valor("SELECT DRE FROM PLANO_CONTAS_DETALHES WHERE NOME = :N", {{"N", c.nome}}).toString(), c.dre) << c.nome;
    }
}

TEST_F(CadastrosSimples, GruposComecamAtivos)
{
    DialogAnswerer r;
    auto g = Abrir<TFrmCadGrupos>();
    auto s = Abrir<TFrmCadSubGrupo>();
    // The two screens are different types, so they are cast to their common base to share one
    // loop.
    for (TFrmBaseCrud* f : {static_cast<TFrmBaseCrud*>(g.get()), static_cast<TFrmBaseCrud*>(s.get())}) {
        // Both windows are open at once; the one about to receive keys is brought forward first.
        MostrarAtiva(f);
        Tecla(f, Qt::Key_F2);
        EXPECT_EQ(Campo(f, "ATIVO"), "SIM");
        // edtDescricao is reached through the concrete screen, so the pointer is compared to pick
        // the right one.
        QLineEdit* descricao = f == g.get() ? g->edtDescricao : s->edtDescricao;
        Digitar(descricao, "bebidas");
        f->btnSalvar->click();
        EXPECT_FALSE(NaEdicao(f)) << r.Ultimo().Texto.toStdString();
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_GRUPO WHERE DESCRICAO = 'BEBIDAS' AND ATIVO = 'SIM'"), 1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_SUBGRUPO WHERE DESCRICAO = 'BEBIDAS' AND ATIVO = 'SIM'"), 1);
}

TEST_F(CadastrosSimples, AtualizarNCMPelaTabelaIBPT)
{
    DialogAnswerer r;
    // Empty tables give the first F7 its case, nothing imported yet, and make the later counts
    // exact.
    Exec("DELETE FROM CAD_IBPT");
    Exec("DELETE FROM CAD_NCM");
    auto f = Abrir<TFrmTabelaNCM>();
    EXPECT_EQ(f->btnHistorico->text(), "F7 | Atualizar NCM");
    Tecla(f.get(), Qt::Key_F7);
    EXPECT_EQ(r.Ultimo().Cabecalho, "Atenção Maria");
    EXPECT_EQ(r.Ultimo().Texto, "Primeiro Importe a tabela IBPT\rPara poder Atualizar os NCM");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_NCM"), 0);

    const QString ibpt = "INSERT INTO CAD_IBPT (ID, EXTIPI, TIPO, DESCRICAO) VALUES (:I, :E, :T, :D)";
    // The first two rows share code 01012100, one with an EXTIPI and one without. The description
    // expected below, "Cavalo", is that of the row without it.
    Exec(ibpt, {{"I", "01012100"}, {"E", "01"}, {"T", 0}, {"D", "Cavalo ex 01"}});
    Exec(ibpt, {{"I", "01012100"}, {"E", ""}, {"T", 0}, {"D", "Cavalo"}});
    Exec(ibpt, {{"I", "02011000"}, {"E", ""}, {"T", 0}, {"D", "Carne"}});
    Exec(ibpt, {{"I", "0101"}, {"E", ""}, {"T", 1}, {"D", "Servico"}});
    // Already registered, with a description and flags opposite to those a new NCM gets, so any
    // overwriting by the update would show.
    Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO, ATIVO, INDESCALA) VALUES ('02011000', 'MINHA', 'NAO', 'SIM')");
    // The table starts with one row, the first run brings it to 3 and the second must leave it at
    // 3.
    for (int vez = 0; vez < 2; ++vez) {
        Tecla(f.get(), Qt::Key_F7);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_NCM"), 3) << vez;
    }
    // Joining the columns checks three values in one comparison. A new NCM takes its description
    // from the IBPT row and starts as ATIVO SIM, INDESCALA NAO.
    EXPECT_EQ(Valor("SELECT DESCRICAO || '|' || ATIVO || '|' || INDESCALA FROM CAD_NCM WHERE CODIGO = '01012100'").toString(),
              "Cavalo|SIM|NAO");
    EXPECT_EQ(Valor("SELECT DESCRICAO || '|' || ATIVO || '|' || INDESCALA FROM CAD_NCM WHERE CODIGO = '02011000'").toString(),
              "MINHA|NAO|SIM");
    // The screen's own query must show the new rows without the test searching again.
    EXPECT_EQ(f->QryCadastro->RecordCount(), 3);
}

} // namespace

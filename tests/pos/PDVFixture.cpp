/*
 * Sets up a small shop in the test database and drives the counter screen the way a cashier would.
 * Company, customers, sellers, terminal and open register are written once per suite, while sales,
 * orders, products and parameters are rebuilt before each test. The key helpers need the screen,
 * so Tela() has to run before Tecla(), Digitar() or Vender(). The reading helpers query the
 * database rather than the screen, so a test checks what was really stored.
 */
#include "PDVFixture.h"

#include <QComboBox>
#include <QFile>
#include <QTimer>

#include "EstSearchDialog.h"
#include "IDBEdit.h"
#include "support/CertificadosTeste.h"
#include "support/TestEnv.h"

namespace caravo::test {

// Runs `abrir`, which is expected to open a search dialog, with the dialog's modal loop replaced
// by a scripted search. `escolher` receives the result set, moves it to the wanted row and returns
// true to accept or false to cancel.
void Pesquisar(const QString& criterio, const QString& valor, const std::function<bool(TCrvQuery&)>& escolher,
               const std::function<void()>& abrir)
{
    TIDBEdit::DefinirExecutarModal([&](TFrmEstSearchDialog& d) {
        d.show();
        d.cbxField(1)->setCurrentIndex(d.cbxField(1)->findText(criterio));
        // Qt emits activated() only for a user's choice, not for setCurrentIndex(), so it is
        // emitted by hand for the slots that listen to it.
        emit d.cbxField(1)->activated(d.cbxField(1)->currentIndex());
        d.edtValue(1)->setText(valor);
        d.RunSearch();
        if (escolher(*d.SearchDataSet))
            d.DoOK();
        else
            d.DoCancel();
        return d.result();
    });
    abrir();
    // The lambda holds references to this call's arguments, so it must not stay installed after
    // the return.
    TIDBEdit::DefinirExecutarModal({});
}

// Rows written here outlive each test: SetUp() does not restore them, apart from the two company
// settings and the terminal's fiscal type.
void PDVTest::SetUpTestSuite()
{
    TesteComBaseDados::SetUpTestSuite();
    Exec("DELETE FROM CONFIG_EMPRESAS");
    Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, END_UF, NFCE_SEQUENCIA, "
         "NFE_CFOP_DENTRO_ET) VALUES (1, 'Loja 1', 'LOJA UM', 'PR', 41, 5102)");
    Exec("DELETE FROM CAD_IBPT");
    Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
         "VALUES ('22021000', '', 10, 20, 18, 2)");
    Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
         "VALUES ('04061010', '', 5, 5, 7, 0)");
    Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'Bebidas')");
    Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('04061010', 'Queijos')");
    // This code gets no row in CAD_IBPT, which gives the product SEMIBPT an NCM without tax rates.
    Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('99999999', 'Fora do IBPT')");
    Exec("DELETE FROM CONFIG_TERMINAIS");
    Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA) VALUES ('PDV01', 1, 'FISCAL', 'NAO')");
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (1, 'CONSUMIDOR', '')");
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (2, 'MARIA', '529.982.247-25')");
    Exec("INSERT INTO CAD_COLABORADOR (CODIGO, NOME, CLASSIFICACAO) VALUES (1, 'ANA', 'VENDEDOR')");
    Exec("INSERT INTO CAD_COLABORADOR (CODIGO, NOME, CLASSIFICACAO) VALUES (2, 'BRUNO', 'VENDEDOR')");
    BaseDados->NomeTerminal = QStringLiteral("PDV01");
    Usuario->SetID(1);
    Usuario->SetNome(QStringLiteral("CAIXA UM"));
    Sistema->SetEmpresa(1);
    AbrirCaixa();
}

void PDVTest::AbrirCaixa()
{
    // a set-up: the opening's own act is the register screens' to test
    TCrvConexao& c = *ConexaoPrincipal();
    // The flag below lives in Firebird's USER_TRANSACTION context and vanishes when the
    // transaction ends, so it must be set in the same transaction that records the opening.
    c.StartTransaction();
    try {
        c.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                 "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
        GravarAberturaCaixa(1, 0, QStringLiteral("PDV01"), Currency());
        c.Commit();
    } catch (...) {
        c.Rollback();
        // Rethrown so that a suite without an open register fails here and not later in some sale.
        throw;
    }
}

void PDVTest::SetUp()
{
    // Item rows go before their headers, and sales and barcodes before the products, so references
    // between them do not block the deletes.
    for (const char* t : {"FIN_CARTAO", "FIN_CTARECEBER", "VENDAS_ITENS", "VENDAS", "NFE_CHAVES", "NFE_INUTILIZACOES", "CAD_PRODUTOS_CODBARRAS",
                          "CAD_PRODUTOS", "PEDIDOS_ITENS", "PEDIDOS"})
        Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    // Written before CarregarParametros() runs below, so that the load reads these values.
    Exec("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 41, CONF_ESTOQUENEGATIVO = 'SIM'");
    struct Prod { int codigo; const char* ref; const char* desc; const char* preco; const char* estoque; const char* ncm;
                  const char* balanca; };
    // Each row is a case of its own: CAFE starts at 50, QUEIJO is the one marked for the scale,
    // ZERO has no stock, ULTIMO has a single unit, and SEMNCM has an empty NCM. Product 2 has
    // reference "10", so code and reference are not interchangeable.
    const Prod prods[] = {
        {1, "1", "BISCOITO", "3.50", "100", "22021000", "NAO"},
        {2, "10", "AGUA", "2.00", "100", "22021000", "NAO"},
        {3, "CAFE", "CAFE TORRADO", "12.90", "50", "22021000", "NAO"},
        {4, "QUEIJO", "QUEIJO MINAS", "40.00", "20", "04061010", "SIM"},
        {5, "ZERO", "ZERADO", "1.00", "0", "22021000", "NAO"},
        {6, "SEMNCM", "SEM NCM", "1.00", "10", "", "NAO"},
        {7, "SEMIBPT", "FORA IBPT", "1.00", "10", "99999999", "NAO"},
        {8, "ULTIMO", "ULTIMA UNIDADE", "5.00", "1", "22021000", "NAO"},
    };
    for (const Prod& p : prods)
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
             "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO) VALUES (:C, 1, :R, :D, 'UN', :P, 1, :E, :N, '', 0, :B, 'SIM')",
             {{"C", p.codigo}, {"R", p.ref}, {"D", p.desc}, {"P", p.preco}, {"E", p.estoque}, {"N", p.ncm}, {"B", p.balanca}});
    Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (3, '7891000100103')");
    DefinirTerminalFiscal(true);
    CarregarParametros();
    CertificadoEmArquivo(); // no warning at every F3
    // The new answerer is built before the old one is destroyed, so a test that calls SetUp()
    // again must reset `respostas` first to keep one at a time.
    respostas = std::make_unique<DialogAnswerer>();
}

void PDVTest::TearDown()
{
    // The screen goes first, while the answerer still exists for a dialog raised on closing.
    if (tela) {
        tela->hide();
        tela.reset();
    }
    respostas.reset();
    // A static member, so a value left by one test would reach the next.
    TFrmPDV::ValidadeCertificado = nullptr;
    TesteComInvariantesFiscais::TearDown();
}

TFrmPDV& PDVTest::Tela()
{
    // Created on first use, so a test can change settings or data before the screen exists.
    if (!tela) {
        tela = std::make_unique<TFrmPDV>();
        tela->show();
        tela->activateWindow();
        QApplication::processEvents();
    }
    return *tela;
}

void PDVTest::Tecla(int tecla, Qt::KeyboardModifiers mods)
{
    // The form's own focus widget is used, which works even when the window is not active. With
    // none, or a disabled one that would not handle the key, the form itself gets it.
    QWidget* alvo = tela->focusWidget();
    if (!alvo || !alvo->isEnabled())
        alvo = tela.get();
    QTest::keyClick(alvo, Qt::Key(tecla), mods);
}

// Adds to whatever the field already holds and presses no Enter; Vender() does that.
void PDVTest::Digitar(const QString& texto)
{
    tela->EdtProdutoP->setFocus();
    QTest::keyClicks(tela->EdtProdutoP, texto);
}

namespace {

// Looks across the whole application, so an open dialog is found too; null when no window is
// active.
QWidget* Teclado()
{
    QApplication::processEvents(); // what the window system reported before the key arrives
    QWidget* w = QApplication::focusWidget();
    return w ? w : QApplication::activeWindow();
}

} // namespace

void PDVTest::TeclaAtiva(int tecla, Qt::KeyboardModifiers mods)
{
    QWidget* w = Teclado();
    if (!w) {
        ADD_FAILURE() << "no window has the keyboard";
        return;
    }
    QTest::keyClick(w, Qt::Key(tecla), mods);
}

void PDVTest::DigitarAtivo(const QString& texto)
{
    // The target is looked up again for each character, because one key may open a window or move
    // the focus that the next key must follow.
    for (const QChar c : texto) {
        QWidget* w = Teclado();
        if (!w) {
            ADD_FAILURE() << "no window has the keyboard";
            return;
        }
        // toLatin1() gives 0 for a character outside Latin-1, so the text must stay within it.
        QTest::keyClick(w, c.toLatin1(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
    }
}

// Capitals arrive without Shift, as they do with Caps Lock on; DigitarAtivo() sends them with it.
void PDVTest::DigitarAtivoCapsLock(const QString& texto)
{
    for (const QChar c : texto) {
        QWidget* w = Teclado();
        if (!w) {
            ADD_FAILURE() << "no window has the keyboard";
            return;
        }
        QTest::keyClick(w, c.toLatin1(), Qt::NoModifier);
    }
}

// The text may carry a quantity, as in "3*AREIA", which takes 3 from the stock.
void PDVTest::Vender(const QString& texto)
{
    Digitar(texto);
    QTest::keyClick(tela->EdtProdutoP, Qt::Key_Return);
}

int PDVTest::VendaDeDoisCafes()
{
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("CAFE");
    Vender("CAFE");
    // SetUp() stocks 50, and two sales of one leave 48.
    EXPECT_EQ(Estoque("CAFE"), Currency(48));
    return venda;
}

Currency PDVTest::Estoque(const QString& referencia)
{
    return Abrir("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE REFERENCIA = :R", {{"R", referencia}})->Fields(0).AsCurrency();
}

// Returns 0 when terminal PDV01 has no open sale.
int PDVTest::VendaAberta()
{
    TQueryPtr q = Abrir("SELECT CODIGO FROM VENDAS WHERE NOME_TERMINAL='PDV01' AND STATUS='ABERTO'");
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}

int PDVTest::Linhas(int venda)
{
    // CODIGO in VENDAS_ITENS is the sale's code, not the line's number.
    return Abrir("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO = :V", {{"V", venda}})->Fields(0).AsInteger();
}

Currency PDVTest::Coluna(int venda, const char* coluna)
{
    // A column name cannot be a bound parameter, so it is placed in the SQL text; pass only fixed
    // names.
    return Abrir(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = :V").arg(QString::fromLatin1(coluna)), {{"V", venda}})
        ->Fields(0)
        .AsCurrency();
}

void PDVTest::DefinirTerminalFiscal(bool fiscal)
{
    Exec("UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = :T WHERE NOME = 'PDV01'",
         {{"T", fiscal ? QStringLiteral("FISCAL") : QStringLiteral("NAOFISCAL")}});
}

void PDVTest::CertificadoEmArquivo()
{
    const QString arquivo = NovaPastaTemporaria(QStringLiteral("certificado")) + QStringLiteral("/empresa.pfx");
    QFile f(arquivo);
    if (f.open(QIODevice::WriteOnly))
        f.write(CertificadoEmpresaTeste().pfx);
    GravarCertificadoEmpresa(arquivo, QString::fromUtf8(SENHA_PFX_TESTE));
}

// Follows the same order as SetUp(): the setting is stored, the parameters are loaded again, then
// the certificate is recorded.
void PDVTest::DefinirEstoqueNegativo(const QString& simNao)
{
    Exec("UPDATE CONFIG_EMPRESAS SET CONF_ESTOQUENEGATIVO = :S", {{"S", simNao}});
    CarregarParametros();
    CertificadoEmArquivo();
}

} // namespace caravo::test

// The shop's first day, as a person lives it: the program started as the executable starts it
// on a new database made by the installation tool, and every step taken through the windows
// with keys and clicks. Only the checks at the end read the database.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

#include "CaravoRoot.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "IDBEdit.h"
#include "IniFile.h"
#include "Programa.h"
#include "support/Condutor.h"
#include "support/EscPosDecoder.h"
#include "support/GTestQt.h"
#include "support/NotaFornecedor.h"
#include "support/TelaTeste.h"
#include "support/TestEnv.h"
#include "uAtualizarIBPT.h"
#include "uCadGrupo.h"
#include "uCadastroComum.h"
#include "uCaixa.h"
#include "uControleCartao.h"
#include "uFormaPagto.h"
#include "uProdutos.h"
#include "uTabelaNCM.h"
#include "uCadastroEmpresa.h"
#include "uClientes.h"
#include "uLogin.h"
#include "uPrincipal.h"
#include "uStatus.h"
#include "uUsuarios.h"
#include "uAbreCofre.h"
#include "uCofre.h"
#include "uConfigEmpresa.h"
#include "uNFeEntrada.h"
#include "uOperacaoCaixa.h"
#include "uPesquisaProduto.h"
#include "uPDV.h"
#include "uPDVPrint.h"
#include "uPDVDialogos.h"
#include "uPgtoPDV.h"
#include "uGeraCartaoCredito.h"

using namespace caravo::test;

namespace {

// A loopback port nobody listens on: "unreachable".
quint16 PortaFechada()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

void CopiarPasta(const QString& de, const QString& para)
{
    QDirIterator it(de, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString arquivo = it.next();
        const QString destino = para + arquivo.mid(de.size());
        QDir().mkpath(QFileInfo(destino).path());
        QFile::copy(arquivo, destino);
    }
}

class Estrada
{
public:
    Estrada(Condutor& c, RoteiroDialogos& d) : c(c), d(d) {}

    void Percorrer()
    {
        relogio.start();
        Etapa("primeira empresa", [&] { PrimeiraEmpresa(); });
        Etapa("login master", [&] {
            EntrarComo(QStringLiteral("MASTER"), QStringLiteral("TRAVE@5317"));
            Principal();
            // the update check runs once, a second after the first login, in a window of its
            // own that takes the keyboard: a person waits for it
            c.Esperar([this] { return !p->Timer1->isActive() && !Condutor::JanelaAtiva<TFrmStatus>(); },
                      "verificação de atualização");
        });
        Etapa("usuário", [&] { CriarUsuario(); });
        Etapa("login usuário", [&] { TrocarUsuario(); });
        Etapa("IBPT", [&] { ImportarIBPT(); });
        Etapa("NCM", [&] { AtualizarNCM(); });
        Etapa("formas de pagamento", [&] { FormasPagamento(); });
        Etapa("grupo", [&] { Grupo(); });
        Etapa("produtos", [&] {
            Produto("Agua Mineral 500ml", "AGUA500", "22011000", "3,50", "50", "7894900530001");
            Produto("Refrigerante Cola 2L", "COLA2L", "22021000", "9,90", "30", "7894900011517");
        });
        Etapa("cliente", [&] { Cliente(); });
        Etapa("configurações", [&] { Configuracoes(); });
        Etapa("cofre", [&] { AbrirCofre(); });
        Etapa("caixa", [&] { AbrirCaixa(); });
        Etapa("venda", [&] { Venda(); });
        Etapa("fechar PDV", [&] { FecharPDV(); });
        Etapa("compra", [&] { Compra(); });
        Etapa("fechar caixa", [&] { FecharCaixa(); });
        Etapa("cartões", [&] { VendasCartao(); });
        Etapa("sair", [&] { Sair(); });
    }

private:
    template <class F>
    void Etapa(const char* nome, F f)
    {
        const qint64 inicio = relogio.elapsed();
        f();
        std::fprintf(stderr, "[%6.1f s] %s (%.1f s)\n", relogio.elapsed() / 1000.0, nome,
                     (relogio.elapsed() - inicio) / 1000.0);
    }

    // --- the main window -----------------------------------------------------------------
    TFrmPrincipal* Principal() { return p = c.Tela<TFrmPrincipal>(); }

    // A side-menu group, then one of its entries.
    void Menu(const char* grupo, const char* painel, const QString& entrada)
    {
        c.Clicar(c.Filho<QPushButton>(p, QString::fromLatin1(grupo)));
        c.Clicar(c.Filho<QWidget>(p, QString::fromLatin1(painel)), entrada);
    }

    // --- step 1: first company, master, a user ---------------------------------------------
    void PrimeiraEmpresa()
    {
        auto* cad = c.Janela<TFrmCadEmpresa>(60000);
        c.Preencher(c.Filho<QLineEdit>(cad, "EditCNPJ"), "11222333000181");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditRAZAO_SOCIAL"), "Mercado Primeiro Dia Ltda");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditNOME_FANTASIA"), "Mercado Primeiro Dia");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditEND_CEP"), "13010000");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditEND_ENDERECO"), "Rua Barao de Jaguara");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditEND_NUMERO"), "100");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditEMD_BAIRRO"), "Centro");
        // Campinas by its IBGE code; leaving the box fills the city and the state
        auto* cidade = c.Ler([cad] { return cad->EditEND_IDCIDADE->Edit; });
        c.Preencher(cidade, "3509502");
        c.Tecla(Qt::Key_Tab);
        c.Esperar([cad] { return cad->EditEND_UF->text() == QLatin1String("SP"); }, "UF da cidade");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditTELEFONE"), "1932320000");
        c.Clicar(cad, "1 - Simples Nacional");
        c.Clicar(cad, "Gravar e Sair");
    }

    void EntrarComo(const QString& usuario, const QString& senha)
    {
        auto* login = c.Janela<TFrmAcesso>(60000);
        c.Preencher(login->EditUsuario, usuario);
        c.Tecla(Qt::Key_Tab);
        c.Digitar(senha);
        c.Tecla(Qt::Key_Return);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmAcesso>() == nullptr; }, "login aceito");
    }

    void CriarUsuario()
    {
        Menu("btnConfig", "pnlMenuConfig", "Usuário");
        auto* u = c.Tela<TFrmUsuarios>();
        c.Clicar(c.Ler([u] { return u->btnNovo; }));
        c.Preencher(c.Filho<QLineEdit>(u, "EditNome"), "Maria da Silva");
        c.Preencher(c.Filho<QLineEdit>(u, "EditUsuario"), "maria");
        c.Preencher(c.Filho<QLineEdit>(u, "EditSenha"), "Caixa#1");
        c.Preencher(c.Filho<QLineEdit>(u, "EditConfirma"), "Caixa#1");
        c.Clicar(c.Ler([u] { return u->btnSalvar; }));
        // back to the list: open her again and give her every right
        c.Esperar([u] { return u->PagePrincipal->currentWidget() == u->TabPesquisa; }, "lista de usuários");
        c.Clicar(c.Ler([u] { return u->btnEditar; }));
        c.Clicar(c.Filho<QPushButton>(u, "btnCadastrarPermissoes"));
        c.Clicar(c.Filho<QPushButton>(u, "btnLiberarTudo"));
        c.Clicar(c.Ler([u] { return u->btnSalvar; }));
        c.Esperar([u] { return u->PagePrincipal->currentWidget() == u->TabPesquisa; }, "usuário gravado");
    }

    void TrocarUsuario(const QString& usuario = QStringLiteral("maria"), const QString& senha = QStringLiteral("Caixa#1"),
                       const QString& noTopo = QStringLiteral("MARIA"))
    {
        c.Clicar(c.Filho<QPushButton>(p, "btnRelogin"));
        EntrarComo(usuario, senha);
        c.Esperar([this, noTopo] { return p->LblUsuario->text().contains(noTopo, Qt::CaseInsensitive); },
                  QStringLiteral("usuário no topo: ") + noTopo);
    }

    // --- step 2: registers -------------------------------------------------------------------
    // A register screen's new row: F2, the fields, F5; back on its list when saved.
    template <class T>
    void Salvar(T* tela)
    {
        c.Tecla(Qt::Key_F5);
        c.Esperar([tela] { return tela->PagePrincipal->currentWidget() == tela->TabPesquisa; },
                  QStringLiteral("gravar ") + QString::fromLatin1(T::staticMetaObject.className()));
    }

    void ImportarIBPT()
    {
        Menu("btnEstoque", "pnlMenuEstoque", "Atualizar IBPT");
        auto* t = c.Tela<TFrmAtualizarIBPT>();
        c.Preencher(c.Ler([t] { return t->edtArquivo; }), arquivoIBPT);
        c.Clicar(c.Ler([t] { return t->btnAtualizar; }));
        // the "DIVERSOS" row and the table's two codes
        c.Esperar([t] { return t->lblQuantidade->text().endsWith(QLatin1String(": 3")); }, "tabela IBPT importada");
    }

    void AtualizarNCM()
    {
        Menu("btnEstoque", "pnlMenuEstoque", "NCM | CST");
        auto* n = c.Tela<TFrmTabelaNCM>();
        c.Tecla(c.Ler([n] { return n->EditPesq; }), Qt::Key_F7);
        c.Esperar([n] { return n->QryCadastro->Active() && n->QryCadastro->RecordCount() >= 2; }, "NCM da tabela IBPT");
    }

    void FormasPagamento()
    {
        Menu("btnPessoas", "pnlMenuPessoas", "Forma Pagamento");
        auto* f = c.Tela<TFrmFormaPagto>();
        // cards are paid by the operator in one instalment: debit the next day, credit in 30 days
        const QList<std::tuple<const char*, QString, const char*>> formas = {
            {"Dinheiro", QStringLiteral("Dinheiro"), nullptr},
            {"Cartao Debito", QStringLiteral("Cartão de Debito"), "1"},
            {"Cartao Credito", QStringLiteral("Cartão de Credito"), "30"}};
        for (const auto& [nome, tipo, dias] : formas) {
            c.Tecla(c.Ler([f] { return f->EditPesq; }), Qt::Key_F2);
            c.Preencher(c.Ler([f] { return f->edtNome; }), nome);
            c.Escolher(c.Ler([f] { return static_cast<QComboBox*>(f->cbTipoPagamento); }), tipo);
            if (dias) {
                auto* prazos = c.Ler([f] { return static_cast<QWidget*>(f->GridDias); });
                c.Clicar(prazos);
                c.Tecla(prazos, Qt::Key_Insert);
                c.Digitar(dias);
                c.Tecla(Qt::Key_Return);
            }
            Salvar(f);
        }
    }

    void Produto(const char* descricao, const char* referencia, const char* ncm, const char* preco,
                 const char* estoque, const char* barras)
    {
        Menu("btnEstoque", "pnlMenuEstoque", "Produtos");
        auto* pr = c.Tela<TFrmProdutos>();
        c.Tecla(c.Ler([pr] { return pr->EditPesq; }), Qt::Key_F2);
        c.Preencher(c.Ler([pr] { return pr->edtDescricao; }), descricao);
        c.Preencher(c.Ler([pr] { return pr->edtUnidade; }), "UN");
        c.Preencher(c.Ler([pr] { return pr->edtReferencia; }), referencia);
        c.Preencher(c.Ler([pr] { return pr->edtGrupo->Edit; }), "1");
        c.Preencher(c.Ler([pr] { return pr->edtPrecoVenda; }), preco);
        c.Preencher(c.Ler([pr] { return pr->edtEstoque; }), estoque);
        c.Aba(c.Ler([pr] { return pr->PageDetalhes; }), c.Ler([pr] { return pr->PageDetalhes->tabText(0); }));
        c.Preencher(c.Ler([pr] { return pr->edtNCM->Edit; }), ncm);
        c.Tecla(Qt::Key_Tab);
        // the barcode goes into the barcode grid, which opens from the GTIN box
        c.Clicar(c.Ler([pr] { return pr->edtGTIN; }));
        auto* grade = c.Ler([pr] { return static_cast<QWidget*>(pr->DBGrid2); });
        c.Clicar(grade);
        c.Digitar(barras);
        c.Tecla(Qt::Key_Return);
        c.Clicar(c.Ler([pr] { return pr->edtDescricao; }));
        Salvar(pr);
    }

    void Grupo()
    {
        Menu("btnEstoque", "pnlMenuEstoque", "Grupo");
        auto* g = c.Tela<TFrmCadGrupos>();
        c.Tecla(c.Ler([g] { return g->EditPesq; }), Qt::Key_F2);
        c.Preencher(c.Ler([g] { return g->edtDescricao; }), "Bebidas");
        Salvar(g);
    }

    void Cliente()
    {
        Menu("btnPessoas", "pnlMenuPessoas", "Clientes");
        auto* cl = c.Tela<TFrmClientes>();
        c.Tecla(c.Ler([cl] { return cl->EditPesq; }), Qt::Key_F2);
        c.Preencher(c.Ler([cl] { return cl->edtNome; }), "Joao Pereira");
        c.Preencher(c.Ler([cl] { return cl->EditCPF; }), "52998224725");
        const TPaginasEndereco e = c.Ler([cl] { return cl->EnderecoPF; });
        c.Preencher(e.edtCEP, "13015000");
        c.Preencher(e.edtEndereco, "Rua Conceicao");
        c.Preencher(e.edtNumero, "25");
        c.Preencher(e.edtBairro, "Centro");
        c.Preencher(c.Ler([e] { return e.edtCidade->Edit; }), "3509502");
        c.Tecla(Qt::Key_Tab);
        c.Esperar([e] { return e.edtUF->text() == QLatin1String("SP"); }, "UF do cliente");
        Salvar(cl);
    }

    // --- step 3: the terminal, the safe, the register ---------------------------------------
    // The company's and the terminal's settings are the owner's: through the master login.
    void Configuracoes()
    {
        TrocarUsuario(QStringLiteral("MASTER"), QStringLiteral("TRAVE@5317"), QStringLiteral("Master"));
        Menu("btnConfig", "pnlMenuConfig", "Empresa");
        auto* cfg = c.Janela<TFrmConfigEmpresa>();
        c.Preencher(c.Ler([cfg] { return cfg->EditINSC_ESTADUAL; }), "ISENTO");
        c.Aba(c.Ler([cfg] { return cfg->PageControl; }), "Configurações NFC-e");
        c.Escolher(c.Ler([cfg] { return cfg->CbxTipoFiscal; }), QStringLiteral("Não Fiscal"));
        c.Aba(c.Ler([cfg] { return cfg->PageTerminal; }), "Impresora");
        c.Escolher(c.Ler([cfg] { return cfg->CbxModeloImpressora; }), QStringLiteral("ppEscPosEpson"));
        c.Preencher(c.Ler([cfg] { return static_cast<QWidget*>(cfg->CbxPortaImpressora->lineEdit()); }), portaImpressora);
        c.Clicar(cfg, "Gravar e Sair");
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmConfigEmpresa>() == nullptr; }, "configurações gravadas");
        TrocarUsuario();
    }

    void AbrirCofre()
    {
        Menu("btnFinanceiro", "pnlMenuFinanceiro", "Cofre");
        auto* cofre = c.Tela<TFrmCofre>();
        c.Clicar(c.Filho<QPushButton>(cofre, "btnAbreCofre"));
        auto* abre = c.Janela<TFrmAbreCofre>();
        c.Preencher(c.Ler([abre] { return abre->edtSenha; }), "Caixa#1");
        c.Preencher(c.Ler([abre] { return abre->edtValorAbertura; }), "500,00");
        c.Tecla(Qt::Key_F2);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmAbreCofre>() == nullptr; }, "cofre aberto");
    }

    TFrmPDV* AbrirPDV()
    {
        Menu("btnVendas", "pnlMenuVendas", "PDV");
        return pdv = c.Janela<TFrmPDV>();
    }

    void AbrirCaixa()
    {
        AbrirPDV();
        c.Tecla(c.Ler([this] { return pdv->EdtProdutoP; }), Qt::Key_A, Qt::ShiftModifier);
        auto* abre = c.Janela<TFrmAbreCaixa>();
        c.Clicar(c.Ler([abre] { return abre->rbCofre; }));
        // the safe opened above is the one in the list
        auto* origem = c.Ler([abre] { return abre->LbBancoCofre; });
        c.Esperar([origem] { return origem->count() == 1; }, "o cofre na lista");
        c.Escolher(origem, c.Ler([origem] { return origem->itemText(0); }));
        c.Preencher(c.Ler([abre] { return abre->EditValor; }), "100,00");
        c.Preencher(c.Ler([abre] { return abre->EditSenha; }), "Caixa#1");
        c.Tecla(Qt::Key_F2);
        Imprimir(); // the opening slip
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmAbreCaixa>() == nullptr; }, "caixa aberto");
    }

    // --- step 4: a sale by keys -----------------------------------------------------------------
    // Lines of the open sale (GUI thread).
    int Itens() const { return pdv->QryVendaItem->Active() ? pdv->QryVendaItem->RecordCount() : 0; }

    void Venda()
    {
        auto* produto = c.Ler([this] { return pdv->EdtProdutoP; });
        c.Tecla(produto, Qt::Key_F3);
        c.Esperar([this] { return pdv->FVendaIniciada; }, "venda iniciada");
        // the water by its barcode
        c.Digitar("7894900530001");
        c.Tecla(Qt::Key_Return);
        c.Esperar([this] { return Itens() == 1; }, "água na venda");
        // two colas, found by typing part of the description; Shift+letter on the empty box is a
        // shortcut, so the search starts in lower case and goes on as people type
        c.Digitar("2*");
        c.Digitar("cola 2L");
        c.Esperar([this] { return pdv->DBGridBuscaP->isVisible() && pdv->QryPesqProd->Active()
                                  && pdv->QryPesqProd->RecordCount() == 1; }, "refrigerante na lista");
        c.Tecla(Qt::Key_Return);
        c.Esperar([this] { return Itens() == 2; }, "refrigerante na venda");
        // 0,80 off the colas
        c.Tecla(produto, Qt::Key_D, Qt::ShiftModifier);
        auto* desconto = c.Janela<TFrmDescontoVenda>();
        c.Preencher(c.Ler([desconto] { return desconto->EditDescontoValor; }), "0,80");
        c.Tecla(Qt::Key_Return);
        c.Tecla(Qt::Key_F5);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmDescontoVenda>() == nullptr; }, "desconto dado");
        // 22,50: 10,00 by credit card, the rest in cash with 20,00 handed over
        c.Tecla(produto, Qt::Key_F5);
        auto* pgto = c.Janela<TFrmPgtoPDV>();
        c.Tecla(Qt::Key_F3);
        auto* valor = c.Janela<TFrmRecebimento>();
        c.Preencher(c.Ler([valor] { return valor->EditValor; }), "10,00");
        c.Tecla(Qt::Key_Return);
        auto* cartao = c.Janela<TFrmGerarParcelaCartao>();
        c.Escolher(c.Ler([cartao] { return cartao->LbFormaPagamento; }), QStringLiteral("CARTAO CREDITO"));
        c.Escolher(c.Ler([cartao] { return cartao->LbBandeira; }), QStringLiteral("VISA"));
        c.Preencher(c.Ler([cartao] { return cartao->EditNSU; }), "123456");
        c.Tecla(Qt::Key_F3);
        c.Tecla(Qt::Key_F5);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmGerarParcelaCartao>() == nullptr; }, "cartão lançado");
        c.Tecla(Qt::Key_F1);
        valor = c.Janela<TFrmRecebimento>();
        c.Preencher(c.Ler([valor] { return valor->EditValor; }), "20,00");
        c.Tecla(Qt::Key_Return);
        c.Esperar([pgto] { return pgto->FTroco == Currency::ParseBR(QStringLiteral("7,50")); }, "troco de 7,50");
        c.Tecla(Qt::Key_F5);
        Imprimir(); // the sale's receipt
        c.Esperar([this] { return !pdv->FVendaIniciada; }, "venda concluída");
        // F7: the register's summary so far
        c.Tecla(produto, Qt::Key_F7);
        Imprimir();
    }

    void FecharPDV()
    {
        c.Tecla(c.Ler([this] { return pdv->EdtProdutoP; }), Qt::Key_Escape);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmPDV>() == nullptr; }, "PDV fechado");
        pdv = nullptr;
    }

    // --- step 7: a supplier's note into stock -----------------------------------------------
    void Compra()
    {
        Menu("btnCompras", "pnlMenuCompras", "Entrada XML");
        auto* e = c.Tela<TFrmNfeEntrada>();
        c.Clicar(c.Ler([e] { return e->BtnNovo; }));
        c.EscolherArquivo(notaFornecedor);
        c.Esperar([e] { return e->PaginaPrincipal->currentWidget() == e->TabCadastro && e->GridProduto->model()
                               && e->GridProduto->model()->rowCount() == 1; }, "compra importada");
        // the item is the water: found by its description in the product search
        c.Clicar(c.Ler([e] { return e->btnLoc; }));
        auto* pesquisa = c.Janela<TFrmPesquisaProduto>();
        c.ClicarTitulo(c.Ler([pesquisa] { return pesquisa->DBGrid1; }), 2);
        c.Preencher(c.Ler([pesquisa] { return pesquisa->edtLoc; }), "AGUA");
        c.Esperar([pesquisa] { return pesquisa->QryProduto->RecordCount() == 1; }, "água na pesquisa");
        c.Tecla(Qt::Key_F2);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmPesquisaProduto>() == nullptr; }, "item vinculado");
        c.Clicar(c.Ler([e] { return e->SpeedButton5; })); // Gravar
        c.Esperar([e] { return e->PaginaEntrada->currentWidget() == e->TabFaturaEntrada; }, "contas da compra");
        d.Esperar(QStringLiteral("Confirma o a baixa da compra?"), TBotaoDialogo::Sim);
        d.Esperar(QStringLiteral("Compra foi baixada."));
        c.Clicar(c.Ler([e] { return e->SpeedButton8; })); // Confirmar Comprar
        c.Esperar([this] { return d.Cumprido(); }, "compra baixada");
    }

    // --- step 8: the end of the day --------------------------------------------------------
    void FecharCaixa()
    {
        Menu("btnFinanceiro", "pnlMenuFinanceiro", "Caixa");
        auto* cx = c.Tela<TFrmCaixa>();
        // her open register is the one shown
        c.Esperar([cx] { return cx->LbCaixa->currentIndex() >= 0; }, "caixa aberto na lista");
        c.Clicar(c.Filho<QPushButton>(cx, "pnlBtnFecharCaixa"));
        auto* f = c.Janela<TFrmFecharCaixa>();
        resumoFechamento = c.Ler([f] {
            return QStringList{f->EditDinheiro->text(), f->EditCartao->text(), f->EditPrazo->text(), f->EditValorSaldo->text()};
        });
        c.Tecla(Qt::Key_F5);
        Imprimir(); // the closing slip
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmFecharCaixa>() == nullptr; }, "caixa fechado");
    }

    // The card receivables: the day's card sale, with its brand.
    void VendasCartao()
    {
        Menu("btnFinanceiro", "pnlMenuFinanceiro", "Vendas Cartão");
        auto* cartoes = c.Tela<TFrmControleCartao>();
        c.Esperar([cartoes] {
            const QAbstractItemModel* m = cartoes->GridCarteira->model();
            if (!m || m->rowCount() != 1)
                return false;
            QStringList linha;
            for (int col = 0; col < m->columnCount(); ++col)
                linha << m->index(0, col).data().toString();
            return linha.contains(QStringLiteral("10,00")) && linha.join(QLatin1Char('|')).contains(QLatin1String("VISA"));
        }, "a venda no cartão, VISA, 10,00");
    }

    // The text print window of slips and receipts: printed on the terminal's printer, closed.
    void Imprimir()
    {
        auto* janela = c.Janela<TFrmPDVPrint>();
        c.Clicar(c.Ler([janela] { return janela->btnImprimir; }));
        c.Clicar(c.Ler([janela] { return janela->btnSair; }));
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmPDVPrint>() == nullptr; }, "janela de impressão fechada");
    }

    // --- the end of the day ----------------------------------------------------------------
    void Sair()
    {
        d.Esperar(QStringLiteral("Deseja sair do sistema?"), TBotaoDialogo::Sim);
        c.Clicar(c.Filho<QPushButton>(p, "btnSair"));
    }

    Condutor& c;
    RoteiroDialogos& d;
    TFrmPrincipal* p = nullptr;
    TFrmPDV* pdv = nullptr;
    QElapsedTimer relogio;

public:
    QString portaImpressora;
    QString arquivoIBPT;
    QString notaFornecedor;
    QStringList resumoFechamento; // cash, card, credit, balance of the closing window
};

class PrimeiroDia : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A machine of its own each time: the installation refuses a database that exists, and a
        // repeated run must find no trace of the one before.
        raizAnterior = RaizCaravo();
        raiz = NovaPastaTemporaria(QStringLiteral("primeiro-dia")) + QStringLiteral("/Caravo");
        qputenv("CARAVO_HOME", raiz.toUtf8());
        DefinirRaizCaravo(raiz);
        // as the installation script prepares a machine
        for (const char* pasta : {"Binarios", "DB", "Schemas/NFe", "Schemas/NFCom"})
            QDir(raiz).mkpath(QString::fromLatin1(pasta));
        for (const char* pasta : {"Schemas/NFe", "Schemas/NFCom"})
            CopiarPasta(PastaFontes() + QStringLiteral("/data/schemas/NFe"), raiz + QLatin1Char('/') + QLatin1String(pasta));
        banco = raiz + QStringLiteral("/DB/caravo.fdb");
        QProcess criar;
        criar.start(QStringLiteral(CARAVO_DB_TOOL), {QStringLiteral("create"), banco});
        ASSERT_TRUE(criar.waitForFinished(120000));
        ASSERT_EQ(criar.exitCode(), 0) << criar.readAllStandardError().toStdString();
        // every outside address is a loopback one
        const QString fechada = QStringLiteral("https://127.0.0.1:%1/").arg(PortaFechada());
        TIniFile ini(raiz + QStringLiteral("/Binarios/Caravo.ini"));
        ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("URLCEP"), fechada);
        ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("URLCNPJ"), fechada);
        ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("Atualizacao"), fechada + QStringLiteral("versao.txt"));
        // the IBPT table as it is published: Windows-1252, ';', EX empty
        arquivoIBPT = raiz + QStringLiteral("/TabelaIBPTaxSP25.1.A.csv");
        QFile tabela(arquivoIBPT);
        ASSERT_TRUE(tabela.open(QIODevice::WriteOnly));
        tabela.write(QStringLiteral(
            "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio;vigenciafim;chave;versao;fonte\r\n"
            "22011000;;0;Águas minerais e águas gaseificadas;7,85;12,56;18,00;0,00;01/01/2025;30/06/2025;A1B2C3;25.1.A;IBPT/empresometro.com.br\r\n"
            "22021000;;0;Águas, incluindo as águas minerais, adicionadas de açúcar;10,30;15,01;18,00;0,00;01/01/2025;30/06/2025;A1B2C3;25.1.A;IBPT/empresometro.com.br\r\n")
                          .toLatin1());
        tabela.close();
        // a supplier's note of 24 waters, as it comes by e-mail
        notaFornecedor = raiz + QStringLiteral("/nota-fornecedor.xml");
        QFile nota(notaFornecedor);
        ASSERT_TRUE(nota.open(QIODevice::WriteOnly));
        nota.write(NfeProcFornecedor(4711, QStringLiteral(R"(
      <dest><CNPJ>11222333000181</CNPJ><xNome>MERCADO PRIMEIRO DIA LTDA</xNome>
        <enderDest><xLgr>RUA BARAO DE JAGUARA</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><cMun>3509502</cMun>
          <xMun>CAMPINAS</xMun><UF>SP</UF><CEP>13010000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderDest>
        <indIEDest>9</indIEDest></dest>
      <det nItem="1"><prod><cProd>A500</cProd><cEAN>7894900530001</cEAN><xProd>AGUA MINERAL 500ML</xProd><NCM>22011000</NCM>
        <CFOP>6102</CFOP><uCom>UN</uCom><qCom>24.0000</qCom><vUnCom>1.2000000000</vUnCom><vProd>28.80</vProd>
        <cEANTrib>7894900530001</cEANTrib><uTrib>UN</uTrib><qTrib>24.0000</qTrib><vUnTrib>1.2000000000</vUnTrib><indTot>1</indTot></prod>
        <imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>28.80</vBC><pICMS>12.00</pICMS><vICMS>3.46</vICMS></ICMS00></ICMS>
          <PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto></det>
      <total><ICMSTot><vBC>28.80</vBC><vICMS>3.46</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP><vBCST>0.00</vBCST>
        <vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>28.80</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg>
        <vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>
        <vOutro>0.00</vOutro><vNF>28.80</vNF></ICMSTot></total>
      <transp><modFrete>9</modFrete></transp>
      <pag><detPag><tPag>01</tPag><vPag>28.80</vPag></detPag></pag>)")));
        nota.close();
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(PortaFechada()));
    }

    void TearDown() override
    {
        qputenv("CARAVO_HOME", raizAnterior.toUtf8());
        DefinirRaizCaravo(raizAnterior);
    }

    QString raizAnterior;
    QString raiz;
    QString banco;
    QString arquivoIBPT;
    QString notaFornecedor;
};

} // namespace

TEST_F(PrimeiroDia, DaPrimeiraEmpresaAoFechamentoDoCaixa)
{
    RoteiroDialogos dialogos;
    // the update check runs once after a login; this machine has no way out
    dialogos.Permitir(QStringLiteral("Erro ao verificar atualizações"));
    Condutor condutor;
    std::atomic<bool> terminou = false;
    QStringList resumo;
    std::thread estrada([&] {
        try {
            Estrada e(condutor, dialogos);
            e.portaImpressora = raiz + QStringLiteral("/impressora.prn");
            e.arquivoIBPT = arquivoIBPT;
            e.notaFornecedor = notaFornecedor;
            e.Percorrer();
            resumo = e.resumoFechamento;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "a estrada parou: " << e.what() << "\ncaixas vistas: "
                          << dialogos.Vistos().join(QStringLiteral(" / ")).toStdString();
            condutor.Fazer([] {
                if (FrmPrincipal)
                    FrmPrincipal->EncerrarImediatamente();
                else
                    QCoreApplication::exit(1);
            });
        }
        terminou = true;
    });
    const int codigo = ExecutarPrograma(*qApp);
    // the road's last touches may still wait for the loop that just ended
    while (!terminou)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    estrada.join();
    EXPECT_EQ(codigo, 0);
    EXPECT_TRUE(dialogos.Cumprido()) << dialogos.Pendentes().join(QStringLiteral(" / ")).toStdString();

    // what the day left in the database
    TCrvConexao conexao;
    conexao.Params.Database = banco;
    conexao.Params.User_Name = QStringLiteral("SYSDBA");
    conexao.Open();
    EXPECT_EQ(ValorConsulta(conexao, "SELECT END_UF FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString(), "SP");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'MARIA'").toInt(), 1);
    EXPECT_GT(ValorConsulta(conexao, "SELECT COUNT(*) FROM PERMISSAO_USUARIO p JOIN CAD_USUARIO u ON u.CODIGO = p.IDUSUARIO "
                                     "WHERE u.USERNAME = 'MARIA' AND p.PERMISSAO_INCLUIR = 'SIM'").toInt(), 10);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT SALDO_INICIAL FROM COFRE WHERE STATUS = 'ABERTO'").toString(), "500");
    // the register, opened with 100,00 and closed at the end of the day
    EXPECT_EQ(ValorConsulta(conexao, "SELECT STATUS || '/' || VLR_ABRE_CAIXA || '/' || VLR_CAIXA_DINHEIRO || '/' || "
                                     "VLR_CAIXA_CARTAO || '/' || VLR_VENDA_BRUTA FROM CAIXA").toString(),
              "FECHADO/100.00/112.50/10.00/122.50");
    // the closing window showed the day: cash, card, credit and the register's balance
    EXPECT_EQ(resumo.join(QLatin1Char('|')), "112,50|10,00|0,00|122,50");
    // what the receipt printer got
    QFile porta(raiz + QStringLiteral("/impressora.prn"));
    ASSERT_TRUE(porta.open(QIODevice::ReadOnly));
    const QString impresso = QString::fromLatin1(EscPosDecoder::Texto(porta.readAll()));
    EXPECT_TRUE(impresso.contains(QStringLiteral("ABERTURA DE CAIXA"))) << impresso.toStdString();
    EXPECT_TRUE(impresso.contains(QStringLiteral("FECHAMENTO DE CAIXA"))) << impresso.toStdString();
    // the sale's receipt: both items, the totals, the payments and the change; then F7's summary
    const QString texto = impresso.simplified();
    for (const char* linha : {"COMPROVANTE DE VENDA: 000001", "0001 AGUA500 AGUA MINERAL 500 UN 1 3,50 3,50",
                              "0002 COLA2L REFRIGERANTE COL UN 2 9,90 19,00", "VALOR TOTAL R$: 23,30", "DESCONTOS: 0,80",
                              "VALOR A PAGAR R$: 22,50", "Dinheiro 12,50", "Troco R$: 7,50", "=Venda Bruta 23,30",
                              "=Venda Liquida 22,50", "TEFPos-Credito 10,00", "TOTAL DA GAVETA 122,50"})
        EXPECT_TRUE(texto.contains(QLatin1String(linha))) << linha << "\n" << impresso.toStdString();
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM CAD_NCM WHERE CODIGO IN ('22011000', '22021000')").toInt(), 2);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(TIPO_PAGAMENTO, ',') FROM (SELECT TIPO_PAGAMENTO FROM CAD_FORMAPAGTO ORDER BY CODIGO)").toString(),
              "FPDINHEIRO,FPCARTAODEBITO,FPCARTAOCREDITO");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(ID_NCM || '/' || PRC_VENDA, ',') FROM "
                                     "(SELECT ID_NCM, PRC_VENDA FROM CAD_PRODUTOS ORDER BY CODIGO)").toString(),
              "22011000/3.50,22021000/9.90");
    // the sale: number 1, 22,50 after the discount, 12,50 net in cash and 10,00 by card
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(NUMERO_NOTAFISCAL || '/' || TOTAL_NF || '/' || VLR_DESCONTO || '/' || TROCO, ',') "
                                     "FROM VENDAS WHERE ID_CAIXA IS NOT NULL").toString(),
              "1/22.50/0.80/7.50");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(VALOR || '/' || QUITADO || '/' || CARTAO_NSU, ',') FROM FIN_CARTAO").toString(),
              "10.00/NAO/123456");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT SUM(VLR_CREDITO) - SUM(VLR_DEBITO) FROM CAIXA_MOVIMENTO").toString(), "122.5"); // opening, cash net of change, card
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(COD_BARRAS, ',') FROM (SELECT COD_BARRAS FROM CAD_PRODUTOS_CODBARRAS ORDER BY ID)").toString(),
              "7894900530001,7894900011517");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT INSC_ESTADUAL FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString(), "ISENTO");
    // stock: as registered, less the sale (a water, two colas), the purchase's 24 waters in
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(ESTOQUESALDO, ',') FROM (SELECT ESTOQUESALDO FROM CAD_PRODUTOS ORDER BY CODIGO)").toString(),
              "73.0000,28.0000");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(f.TIPO_PAGAMENTO || ':' || d.DIAS, ',') FROM CAD_FORMAPAGTODIAS d "
                                     "JOIN CAD_FORMAPAGTO f ON f.CODIGO = d.CODIGO").toString(),
              "FPCARTAODEBITO:1,FPCARTAOCREDITO:30");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM CAD_GRUPO WHERE UPPER(DESCRICAO) = 'BEBIDAS'").toInt(), 1);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT END_UF FROM CAD_CLIENTES WHERE UPPER(NOME) = 'JOAO PEREIRA'").toString(), "SP");
}

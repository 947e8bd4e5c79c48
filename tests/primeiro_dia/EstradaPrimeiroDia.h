#pragma once

// The shop's first day as a road through the windows, shared by the tests that start from it.

#include <QCryptographicHash>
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
#include <QTableView>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTextBrowser>
#include <QPrintPreviewDialog>
#include <QToolBar>
#include <QGroupBox>
#include <QTabBar>
#ifdef CARAVO_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif
#include <QTimer>
#include <algorithm>
#include <functional>
#include <atomic>
#include <memory>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

#include "CaravoRoot.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "IDBEdit.h"
#include "IniFile.h"
#include "Programa.h"
#include "support/CertificadosTeste.h"
#include "support/Condutor.h"
#include "support/EscPosDecoder.h"
#include "support/FakeSefaz.h"
#include "support/GTestQt.h"
#include "support/NotaFornecedor.h"
#include "support/TelaTeste.h"
#include "support/TestEnv.h"
#include "uAtualizarIBPT.h"
#include "uCadGrupo.h"
#include "uCadastroComum.h"
#include "uCaixa.h"
#include "uControleCartao.h"
#include "uContaReceber.h"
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
#include "uNFe.h"
#include "uCadNFe.h"
#include "uOperacaoCaixa.h"
#include "uPesquisaProduto.h"
#include "uPDV.h"
#include "uPDVPrint.h"
#include "uPDVDialogos.h"
#include "uPgtoPDV.h"
#include "uGeraCartaoCredito.h"
#include "uManutencaoNFCePDV.h"
#include "support/EsquemaNFe.h"
#include "support/PdfCheck.h"

namespace caravo::test {


// A loopback port nobody listens on: "unreachable".
inline quint16 PortaFechada()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

inline void CopiarPasta(const QString& de, const QString& para)
{
    QDirIterator it(de, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString arquivo = it.next();
        const QString destino = para + arquivo.mid(de.size());
        QDir().mkpath(QFileInfo(destino).path());
        QFile::copy(arquivo, destino);
    }
}

// The customer in the receivables window: his open titles and his bought products, as the grids
// show them ("cell|cell|...").
struct Recebiveis
{
    QStringList emAberto, comprados;
};

// What the road saw of the day's NF-e.
struct NFeDoDia
{
    QByteArray xmlContingencia;         // the document issued in contingency, as saved then
    QString operacaoReaberta;           // its operation as the reopened form showed it
    QString danfeContingencia, danfeAutorizada; // the DANFE PDFs saved from the preview
};

class Estrada
{
public:
    Estrada(Condutor& c, RoteiroDialogos& d) : c(c), d(d) {}

    virtual ~Estrada() = default;

    // Every step of the day, the program left open at the home page.
    void PercorrerDia()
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
        Etapa("configurações fiscais", [&] { ConfiguracoesFiscais(); });
        Etapa("NFC-e offline", [&] { NFCeOffline(); });
        Etapa("NFC-e online", [&] { NFCeOnline(); });
        Etapa("configurações da NF-e", [&] { ConfiguracoesNFe(); });
        Etapa("NF-e em contingência", [&] { NFeContingencia(); });
        Etapa("NF-e enviada", [&] { NFeEnviada(); });
        Etapa("compra", [&] { Compra(); });
        Etapa("fechar caixa", [&] { FecharCaixa(); });
        Etapa("cartões", [&] { VendasCartao(); });
        Etapa("contas a receber", [&] { ContasReceber(); });
        Etapa("painel", [&] { Painel(); });
    }

    void Percorrer()
    {
        PercorrerDia();
        Etapa("sair", [&] { Sair(); });
    }

protected:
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
        EscolherCidade(cad);
        c.Preencher(c.Filho<QLineEdit>(cad, "EditTELEFONE"), "1932320000");
        c.Clicar(cad, "1 - Simples Nacional");
        c.Clicar(cad, "Gravar e Sair");
    }

    // Campinas picked with the city search (F8 in the code box): by name, then the row of SP among
    // the towns of that name; the code, the city and the state follow the pick.
    void EscolherCidade(TFrmCadEmpresa* cad)
    {
        EscolherNaPesquisa(c.Ler([cad] { return cad->EditEND_IDCIDADE->Edit; }), QStringLiteral("Municipio"),
                           QStringLiteral("campinas"), {QStringLiteral("Campinas"), QStringLiteral("SP")}, 2);
        c.Esperar([cad] {
            return cad->EditEND_IDCIDADE->Text() == QLatin1String("3509502") && cad->EditCidade->text() == QLatin1String("Campinas")
                && cad->EditEND_UF->text() == QLatin1String("SP");
        }, "código, cidade e UF da cidade escolhida");
    }

    // The search window of a lookup box (F8 in it): the field chosen by its caption, the value
    // typed, Enter; then the arrows down to the row that shows every text of `linha` in any case (at least
    // `achadas` rows found), and Enter picks it.
    void EscolherNaPesquisa(QWidget* codigo, const QString& campo, const QString& valor, const QStringList& linha,
                            int achadas = 1)
    {
        c.Tecla(codigo, Qt::Key_F8);
        auto* busca = c.Janela<TFrmEstSearchDialog>();
        c.Escolher(c.Filho<QComboBox>(busca, "cbxField01"), campo);
        c.Preencher(c.Filho<QLineEdit>(busca, "edtValue01"), valor);
        c.Tecla(Qt::Key_Return);
        // the rows as the list shows them
        QList<QStringList> linhas;
        int escolhida = -1;
        try {
            c.Esperar([&] {
                linhas.clear();
                const QAbstractItemModel* m = busca->grdResult->model();
                for (int r = 0; m && r < m->rowCount(); ++r) {
                    QStringList celulas;
                    for (int col = 0; col < m->columnCount(); ++col)
                        celulas << m->index(r, col).data().toString().trimmed();
                    linhas << celulas;
                }
                escolhida = -1;
                for (int r = 0; r < linhas.size() && escolhida < 0; ++r)
                    if (std::all_of(linha.begin(), linha.end(), [&](const QString& t) { return linhas[r].contains(t, Qt::CaseInsensitive); }))
                        escolhida = r;
                return escolhida >= 0 && linhas.size() >= achadas;
            }, QStringLiteral("na pesquisa: ") + linha.join(QLatin1Char('|')));
        } catch (const FalhaRoteiro& f) {
            QStringList vistas;
            for (const QStringList& l : linhas)
                vistas << l.join(QLatin1Char('|'));
            throw FalhaRoteiro(f.what() + ("; achadas: " + vistas.join(QStringLiteral(" / "))).toStdString());
        }
        for (int i = 0; i < escolhida; ++i)
            c.Tecla(Qt::Key_Down);
        c.Tecla(Qt::Key_Return);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmEstSearchDialog>() == nullptr; }, QStringLiteral("escolhido: ") + valor);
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
        // saved without rights: the screen says what applies to a user with none
        d.Esperar(QStringLiteral("ainda não tem permissões cadastradas"));
        c.Clicar(c.Ler([u] { return u->btnSalvar; }));
        // back to the list: open her again and give her every right
        c.Esperar([u] { return u->PagePrincipal->currentWidget() == u->TabPesquisa; }, "lista de usuários");
        c.Clicar(c.Ler([u] { return u->btnEditar; }));
        c.Clicar(c.Filho<QPushButton>(u, "btnCadastrarPermissoes"));
        d.Esperar(QStringLiteral("Liberar tudo em todas as empresas?"));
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
        // the file's two codes and the program's own "DIVERSOS" row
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

    // --- step 5: the terminal made fiscal -------------------------------------------------
    // The company's certificate (the PFX file its accountant sent) and the NFC-e token, for
    // testing at SEFAZ; the terminal issues NFC-e on its receipt printer. Through the master login.
    void ConfiguracoesFiscais()
    {
        TrocarUsuario(QStringLiteral("MASTER"), QStringLiteral("TRAVE@5317"), QStringLiteral("Master"));
        Menu("btnConfig", "pnlMenuConfig", "Empresa");
        auto* cfg = c.Janela<TFrmConfigEmpresa>();
        c.Aba(c.Ler([cfg] { return cfg->PageControl; }), "Certificado | Email");
        c.Clicar(c.Ler([cfg] { return cfg->btnCertificadoLocal; }));
        c.EscolherArquivo(certificado);
        c.Preencher(c.Ler([cfg] { return cfg->EditSenhaCertificado; }), QString::fromLatin1(SENHA_PFX_TESTE));
        // the owner checks it loads: its holder and validity
        d.Esperar(QStringLiteral("EMPRESA TESTE LTDA"));
        c.Clicar(c.Ler([cfg] { return cfg->btnVerificarCertificado; }));
        c.Esperar([this] { return d.Cumprido(); }, "certificado verificado");
        c.Aba(c.Ler([cfg] { return cfg->PageControl; }), "Configurações NFe");
        c.Escolher(c.Ler([cfg] { return cfg->CbxAmbiente; }), QStringLiteral("Homologação (Teste)"));
        c.Aba(c.Ler([cfg] { return cfg->PageControl; }), "Configurações NFC-e");
        c.Preencher(c.Ler([cfg] { return cfg->EditIdCSC; }), "000001");
        c.Preencher(c.Ler([cfg] { return cfg->EditCSC; }), csc);
        c.Aba(c.Ler([cfg] { return cfg->PageTerminal; }), "NFC-e");
        c.Escolher(c.Ler([cfg] { return cfg->CbxTipoFiscal; }), QStringLiteral("Fiscal"));
        c.Escolher(c.Ler([cfg] { return cfg->CbxFormatoDANFCe; }), QStringLiteral("Bobina (40 Colunas)"));
        c.Clicar(cfg, "Gravar e Sair");
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmConfigEmpresa>() == nullptr; }, "configurações fiscais gravadas");
        TrocarUsuario();
    }

    // The printer port's bytes from `inicio` on.
    QByteArray Impresso(qint64 inicio) const
    {
        QFile porta(portaImpressora);
        if (!porta.open(QIODevice::ReadOnly))
            return {};
        porta.seek(inicio);
        return porta.readAll();
    }
    qint64 TamanhoImpresso() const { return QFileInfo(portaImpressora).size(); }

    // The NFC-e documents the terminal saved so far.
    QStringList XMLsNFCe() const
    {
        QStringList r;
        QDirIterator it(CaminhoCaravo(QStringLiteral("C:\\Caravo\\NFCe")), {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            r << it.next();
        r.sort();
        return r;
    }

    // A fiscal sale of one item by barcode, paid in cash with the exact amount; the NFC-e printed.
    void VendaFiscal(const char* barras, const char* valor)
    {
        auto* produto = c.Ler([this] { return pdv->EdtProdutoP; });
        c.Tecla(produto, Qt::Key_F3);
        c.Esperar([this] { return pdv->FVendaIniciada; }, "venda fiscal iniciada");
        c.Digitar(QString::fromLatin1(barras));
        c.Tecla(Qt::Key_Return);
        c.Esperar([this] { return Itens() == 1; }, "item da venda fiscal");
        TeclaNoCaixa(Qt::Key_F5);
        c.Janela<TFrmPgtoPDV>();
        c.Tecla(Qt::Key_F1);
        auto* recebido = c.Janela<TFrmRecebimento>();
        c.Preencher(c.Ler([recebido] { return recebido->EditValor; }), QString::fromLatin1(valor));
        c.Tecla(Qt::Key_Return);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmRecebimento>() == nullptr; }, "dinheiro recebido");
        d.Esperar(QStringLiteral("Deseja Imprimir a NFCe?"), TBotaoDialogo::Sim);
        c.Tecla(Qt::Key_F5);
        c.Esperar([this] { return !pdv->FVendaIniciada && d.Cumprido(); }, "venda fiscal concluída");
    }

    // SEFAZ off the air: the water's NFC-e is issued offline, saved and printed in two copies; the
    // cashier is told so once.
    void NFCeOffline()
    {
        AbrirPDV();
        const qint64 antes = TamanhoImpresso();
        d.Permitir(QStringLiteral("a venda foi emitida offline"));
        VendaFiscal("7894900530001", "3,50");
        c.Esperar([this] { return d.Vistos().filter(QStringLiteral("a venda foi emitida offline")).size() == 1; },
                  "aviso de venda offline ao caixa");
        const QStringList xmls = XMLsNFCe();
        if (xmls.size() != 1)
            throw FalhaRoteiro(("NFC-e offline: arquivos " + xmls.join(QLatin1Char(' '))).toStdString());
        QFile f(xmls.first());
        f.open(QIODevice::ReadOnly);
        xmlOffline = f.readAll();
        cupomOffline = Impresso(antes);
        FecharPDV();
    }

    // SEFAZ back: the screen opened again sends the offline one by itself and issues online; the
    // cola's NFC-e is authorised, and the screen's list of issued sales shows both sent.
    void NFCeOnline()
    {
        sefaz->NoAr();
        // the offline one is of today: opening the sale screen warns only of earlier days'
        AbrirPDV();
        const qint64 antes = TamanhoImpresso();
        VendaFiscal("7894900011517", "9,90");
        cupomOnline = Impresso(antes);
        c.Tecla(c.Ler([this] { return pdv->EdtProdutoP; }), Qt::Key_I, Qt::ShiftModifier);
        auto* emitidas = c.Janela<TFrmManutencaoNFCePDV>();
        auto* grade = c.Ler([emitidas] { return emitidas->JvDBGrid1; });
        c.Esperar([grade] { return grade->model() && grade->model()->rowCount() == 2; }, "as duas NFC-e na lista");
        // newest first: the offline one is the second row, sent without anyone asking
        c.Clicar(grade);
        c.Tecla(grade, Qt::Key_Down);
        c.Esperar([emitidas] { return emitidas->QryNFe->RecNo() == 2; }, "NFC-e offline escolhida");
        c.Esperar([emitidas] { return emitidas->QryNFe->FieldByName(QStringLiteral("NFE_TRANSMITIDO")).AsString() == u"SIM"; },
                  "NFC-e offline enviada sozinha");
        c.Esperar([emitidas] { return emitidas->lblOffline->text().isEmpty(); }, "nenhuma NFC-e offline aguardando");
        c.Tecla(grade, Qt::Key_Escape);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmManutencaoNFCePDV>() == nullptr; }, "lista fechada");
        // F7: the register's summary counts the receipt and both NFC-e
        const qint64 resumo = TamanhoImpresso();
        TeclaNoCaixa(Qt::Key_F7);
        Imprimir();
        resumoComNFCe = Impresso(resumo);
        FecharPDV();
    }

    // --- step 6: an NF-e for the customer -------------------------------------------------
    // The owner gives the company's NF-e its model and series (the settings window's NF-e tab).
    void ConfiguracoesNFe()
    {
        TrocarUsuario(QStringLiteral("MASTER"), QStringLiteral("TRAVE@5317"), QStringLiteral("Master"));
        Menu("btnConfig", "pnlMenuConfig", "Empresa");
        auto* cfg = c.Janela<TFrmConfigEmpresa>();
        c.Aba(c.Ler([cfg] { return cfg->PageControl; }), "Configurações NFe");
        c.Preencher(c.Ler([cfg] { return cfg->EditModelo; }), "55");
        c.Preencher(c.Ler([cfg] { return cfg->EditSerie; }), "1");
        c.Clicar(cfg, "Gravar e Sair");
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmConfigEmpresa>() == nullptr; }, "configurações da NF-e gravadas");
        TrocarUsuario();
    }

    // From the NF-e list (F2), with SEFAZ off the air again: the customer and the credit card
    // picked with their searches, the water and the cola found by name, the card's brand and
    // authorisation asked for at F3; issued in contingency, its DANFE saved from the preview.
    void NFeContingencia()
    {
        sefaz->ForaDoAr();
        Menu("btnVendas", "pnlMenuVendas", "Emissão de NFe");
        auto* lista = nfes = c.Tela<TFrmNotaFiscal>();
        c.Tecla(c.Ler([lista] { return lista->edtLoc; }), Qt::Key_F2);
        auto* nf = c.Janela<TFrmCadNFe>();
        EscolherNaPesquisa(c.Ler([nf] { return nf->edtCliente->Edit; }), QStringLiteral("Nome"), QStringLiteral("joao"),
                           {QStringLiteral("Joao Pereira")});
        EscolherNaPesquisa(c.Ler([nf] { return nf->edtFormaPagto->Edit; }), QStringLiteral("Nome"), QStringLiteral("credito"),
                           {QStringLiteral("Cartao Credito")});
        // the shop has no default CFOP yet: a sale inside the state, picked by its code
        EscolherNaPesquisa(c.Ler([nf] { return nf->edtCFOP->Edit; }), QStringLiteral("Código"), QStringLiteral("5102"),
                           {QStringLiteral("5102")});
        c.Esperar([nf] { return nf->cbOperacao->currentText() == QLatin1String("SAIDA"); }, "operação de saída");
        c.Clicar(c.Ler([nf] { return nf->btnProximoCabecalho; }));
        c.Esperar([nf] { return nf->PageControl->currentWidget() == nf->TabItens; }, "itens da NF-e");
        auto item = [this, nf](const char* busca, int itens) {
            c.Preencher(c.Ler([nf] { return nf->edtPesquisa; }), QString::fromLatin1(busca));
            c.Esperar([nf] { return nf->QryPesqProdutos->Active() && nf->QryPesqProdutos->RecordCount() == 1; },
                      QStringLiteral("produto achado: ") + QLatin1String(busca));
            c.Tecla(Qt::Key_Return);
            c.Esperar([nf, itens] { return nf->QryVendaItem->Active() && nf->QryVendaItem->RecordCount() == itens; },
                      QStringLiteral("item na NF-e: ") + QLatin1String(busca));
        };
        item("agua", 1);
        item("cola", 2);
        c.Esperar([nf] { return nf->edtTotalNF->text() == QLatin1String("13,40"); },
                  QStringLiteral("total da NF-e 13,40: ") + c.Texto(c.Ler([nf] { return static_cast<QWidget*>(nf->edtTotalNF); })));
        c.Clicar(c.Ler([nf] { return nf->btnProximoItens; }));
        c.Esperar([nf] { return nf->PageControl->currentWidget() == nf->TabFinalizar; }, "última página");
        // the card: asked for at F3, given on the payment tab
        d.Esperar(QStringLiteral("Lancar tados do cartão"));
        c.Tecla(Qt::Key_F3);
        c.Esperar([nf] { return nf->grpCartao->isVisible(); }, "dados do cartão");
        c.Escolher(c.Ler([nf] { return nf->cbBandeira; }), QStringLiteral("VISA"));
        c.Preencher(c.Ler([nf] { return nf->edtNSU; }), "654321");
        c.Clicar(c.Ler([nf] { return nf->btnProximoItens; }));
        c.Esperar([nf] { return nf->PageControl->currentWidget() == nf->TabFinalizar; }, "última página de novo");
        d.Esperar(QStringLiteral("Finalizar Nota Fiscal e baixar estoque?"), TBotaoDialogo::Sim);
        // the person is told the note is not authorised yet
        d.Esperar(QStringLiteral("foi emitida em contingência"));
        c.Tecla(Qt::Key_F3);
        nfe.danfeContingencia = SalvarDANFE(raiz + QStringLiteral("/danfe-contingencia.pdf"));
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmCadNFe>() == nullptr; }, "NF-e emitida em contingência");
        // the document as issued, before SEFAZ saw it
        QDirIterator xmls(CaminhoCaravo(QStringLiteral("C:\\Caravo\\NFE\\GERADAS")), {QStringLiteral("*-nfe.xml")}, QDir::Files,
                          QDirIterator::Subdirectories);
        QStringList arquivos;
        while (xmls.hasNext())
            arquivos << xmls.next();
        if (arquivos.size() != 1)
            throw FalhaRoteiro(("NF-e em contingência: arquivos " + arquivos.join(QLatin1Char(' '))).toStdString());
        QFile f(arquivos.first());
        f.open(QIODevice::ReadOnly);
        nfe.xmlContingencia = f.readAll();
    }

    // SEFAZ back: the note, on the list's contingency tab, reopened with F3 still shows its
    // operation; F3 on its last page sends it; the DANFE saved again, now with the protocol.
    void NFeEnviada()
    {
        sefaz->NoAr();
        auto* lista = nfes;
        c.Aba(c.Ler([lista] { return lista->TabSet1; }), QStringLiteral("Contingência"));
        c.Esperar([lista] { return lista->QryVenda->Active() && lista->QryVenda->RecordCount() == 1; },
                  "a NF-e na aba Contingência");
        c.Tecla(c.Ler([lista] { return lista->edtLoc; }), Qt::Key_F3);
        auto* nf = c.Janela<TFrmCadNFe>();
        c.Esperar([nf] { return nf->PageControl->currentWidget() == nf->TabFinalizar; }, "NF-e reaberta na última página");
        // back to its header, as a person checks what the note is
        c.Clicar(c.Ler([nf] { return nf->btnVoltarFinalizar; }));
        c.Clicar(c.Ler([nf] { return nf->btnVoltarItens; }));
        c.Esperar([nf] { return nf->PageControl->currentWidget() == nf->TabCabecalho; }, "cabeçalho da NF-e");
        nfe.operacaoReaberta = c.Texto(c.Ler([nf] { return static_cast<QWidget*>(nf->cbOperacao); }));
        c.Clicar(c.Ler([nf] { return nf->btnProximoCabecalho; }));
        c.Clicar(c.Ler([nf] { return nf->btnProximoItens; }));
        c.Esperar([nf] { return nf->PageControl->currentWidget() == nf->TabFinalizar; }, "última página");
        c.Tecla(Qt::Key_F3);
        nfe.danfeAutorizada = SalvarDANFE(raiz + QStringLiteral("/danfe-autorizada.pdf"));
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmCadNFe>() == nullptr; }, "NF-e enviada");
        c.Tecla(c.Ler([lista] { return lista->edtLoc; }), Qt::Key_Escape);
    }

    // The DANFE's preview: "Salvar", the file's name, then the preview closed. The file's path.
    QString SalvarDANFE(const QString& arquivo)
    {
        auto* previa = c.Janela<QPrintPreviewDialog>(30000);
        auto* salvar = c.Ler([previa]() -> QWidget* {
            for (QToolBar* barra : previa->findChildren<QToolBar*>())
                for (QAction* a : barra->actions())
                    if (a->text() == QLatin1String("Salvar"))
                        return barra->widgetForAction(a);
            return nullptr;
        });
        if (!salvar)
            throw FalhaRoteiro("prévia do DANFE sem \"Salvar\"");
        c.Clicar(salvar);
        c.EscolherArquivo(arquivo);
        c.Tecla(previa, Qt::Key_Escape);
        c.Esperar([] { return Condutor::JanelaAtiva<QPrintPreviewDialog>() == nullptr; }, "prévia do DANFE fechada");
        return arquivo;
    }

    // By the user logged in, who types his own password.
    void AbrirCofre(const QString& senha = QStringLiteral("Caixa#1"))
    {
        Menu("btnFinanceiro", "pnlMenuFinanceiro", "Cofre");
        auto* cofre = c.Tela<TFrmCofre>();
        c.Clicar(c.Filho<QPushButton>(cofre, "btnAbreCofre"));
        auto* abre = c.Janela<TFrmAbreCofre>();
        c.Preencher(c.Ler([abre] { return abre->edtSenha; }), senha);
        c.Preencher(c.Ler([abre] { return abre->edtValorAbertura; }), "500,00");
        c.Tecla(Qt::Key_F2);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmAbreCofre>() == nullptr; }, "cofre aberto");
    }

    TFrmPDV* AbrirPDV()
    {
        Menu("btnVendas", "pnlMenuVendas", "PDV");
        return pdv = c.Janela<TFrmPDV>();
    }

    void AbrirCaixa(const QString& senha = QStringLiteral("Caixa#1"))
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
        c.Preencher(c.Ler([abre] { return abre->EditSenha; }), senha);
        c.Tecla(Qt::Key_F2);
        Imprimir(); // the opening slip
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmAbreCaixa>() == nullptr; }, "caixa aberto");
    }

    // A key at the counter as the cashier presses it: once what was over the sale screen has
    // closed and the screen has the keyboard again (its product field, while that takes input).
    void TeclaNoCaixa(int tecla, Qt::KeyboardModifiers mod = Qt::NoModifier)
    {
        c.EsperarTeclado(pdv, c.Ler([this] { return pdv->EdtProdutoP; }));
        c.Tecla(tecla, mod);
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
        // two colas, found by part of the description and chosen in the list (the field shows
        // capitals; a Shift+letter on the empty field would be one of the screen's shortcuts)
        c.Digitar("2*");
        c.Digitar("cola 2L");
        c.Esperar([this] { return pdv->DBGridBuscaP->isVisible() && pdv->QryPesqProd->Active()
                                  && pdv->QryPesqProd->RecordCount() == 1; }, "refrigerante na lista");
        c.Tecla(Qt::Key_Down);
        c.Tecla(Qt::Key_Return);
        c.Esperar([this] { return Itens() == 2; }, "refrigerante na venda");
        // 0,80 off the colas, from the side menu
        c.Clicar(c.Filho<QPushButton>(pdv, "btnProdutos"));
        c.Clicar(c.Filho<QPushButton>(pdv, "btnDescItem"));
        auto* desconto = c.Janela<TFrmDescontoVenda>();
        c.Preencher(c.Ler([desconto] { return desconto->EditDescontoValor; }), "0,80");
        c.Tecla(Qt::Key_Return);
        c.Tecla(Qt::Key_F5);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmDescontoVenda>() == nullptr; }, "desconto dado");
        // 22,50: 10,00 by credit card, the rest in cash with 20,00 handed over
        TeclaNoCaixa(Qt::Key_F5);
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
        TeclaNoCaixa(Qt::Key_F7);
        Imprimir();
    }

    void FecharPDV()
    {
        TeclaNoCaixa(Qt::Key_Escape);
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
        VincularItem(e, QStringLiteral("AGUA"));
        c.Clicar(c.Ler([e] { return e->SpeedButton5; })); // Gravar
        c.Esperar([e] { return e->PaginaEntrada->currentWidget() == e->TabFaturaEntrada; }, "contas da compra");
        d.Esperar(QStringLiteral("Confirma a baixa da compra?"), TBotaoDialogo::Sim);
        d.Esperar(QStringLiteral("Compra foi baixada."));
        c.Clicar(c.Ler([e] { return e->SpeedButton8; })); // Confirmar Compra
        c.Esperar([this] { return d.Cumprido(); }, "compra baixada");
    }

    // The purchase's current item linked to the product found by `descricao` in the product search.
    void VincularItem(TFrmNfeEntrada* e, const QString& descricao)
    {
        c.Clicar(c.Ler([e] { return e->btnLoc; }));
        auto* pesquisa = c.Janela<TFrmPesquisaProduto>();
        c.ClicarTitulo(c.Ler([pesquisa] { return pesquisa->DBGrid1; }), 2);
        c.Preencher(c.Ler([pesquisa] { return pesquisa->edtLoc; }), descricao);
        c.Esperar([pesquisa] { return pesquisa->QryProduto->RecordCount() == 1; }, descricao + QStringLiteral(" na pesquisa"));
        // the link is shown before it is made
        d.Esperar(QStringLiteral("ao produto"), TBotaoDialogo::Sim);
        c.Tecla(Qt::Key_F2);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmPesquisaProduto>() == nullptr; }, "item vinculado");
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

    // The receivables of the customer: nothing left to receive from him (his NF-e was paid by
    // card); what he bought today, in his history of products. The grids' rows as shown.
    void ContasReceber()
    {
        Menu("btnFinanceiro", "pnlMenuFinanceiro", "Baixar"); // "A Receber"
        auto* cr = c.Tela<TFrmContaReceber>();
        auto* clientes = c.Ler([cr] { return cr->cbClientes; });
        const QString joao = c.Ler([clientes] {
            for (int i = 0; i < clientes->count(); ++i)
                if (clientes->itemText(i).startsWith(QLatin1String("JOAO PEREIRA")))
                    return clientes->itemText(i);
            return QString();
        });
        if (joao.isEmpty())
            throw FalhaRoteiro("o cliente não está na lista do contas a receber");
        c.Escolher(clientes, joao);
        c.Esperar([cr] { return cr->ClienteSelecionado() > 0 && cr->QryHistoricoProduto->Active(); }, "títulos do cliente");
        auto linhas = [](QTableView* grade) {
            QStringList l;
            const QAbstractItemModel* m = grade->model();
            for (int r = 0; m && r < m->rowCount(); ++r) {
                QStringList celulas;
                for (int col = 0; col < m->columnCount(); ++col)
                    if (!grade->isColumnHidden(col))
                        celulas << m->index(r, col).data(Qt::DisplayRole).toString().trimmed();
                l << celulas.join(QLatin1Char('|'));
            }
            return l;
        };
        recebiveis.emAberto = c.Ler([cr, linhas] { return linhas(cr->GridCarteira); });
        c.Clicar(c.Ler([cr] { return cr->btnHistoricoProdutos; }));
        c.Esperar([cr] { return cr->GridProdutos->isVisible() && cr->GridProdutos->model()
                                && cr->GridProdutos->model()->rowCount() == 2; }, "produtos comprados pelo cliente");
        recebiveis.comprados = c.Ler([cr, linhas] { return linhas(cr->GridProdutos); });
    }

    // The home page ("Ínicio"): a web page rebuilt from the day's figures; its text as the
    // browser shows it.
    void Painel()
    {
        c.Clicar(c.Filho<QPushButton>(p, "btnInicio"));
        auto* navegador = c.Ler([this] { return p->findChild<QWidget*>(QStringLiteral("WebBrowser1")); });
        if (!navegador)
            throw FalhaRoteiro("painel sem navegador");
        // the month's sales card filled (it is empty until the page is rebuilt with the day)
        const QRegularExpression cartao(QStringLiteral("Total de Vendas (R\\$ [0-9.,]+)"));
        auto texto = std::make_shared<QString>();
        // the card as the wait saw it: an answer to an earlier request may still come in after
        // the match and put an older text (an empty page) into `texto`
        QString achado;
        try {
            c.Esperar([navegador, texto, &cartao, &achado] {
                PedirTextoPagina(navegador, texto);
                const QRegularExpressionMatch m = cartao.match(texto->simplified());
                if (m.hasMatch())
                    achado = m.captured(1);
                return m.hasMatch();
            }, QStringLiteral("as vendas do mês no painel"), 30000);
        } catch (const FalhaRoteiro& f) {
            throw FalhaRoteiro(f.what() + ("; o painel mostra: " + c.Ler([texto] { return texto->simplified(); })).toStdString());
        }
        vendasNoPainel = achado;
    }

    // Asks the page's text of the browser (it comes later, into `destino`). GUI thread.
    static void PedirTextoPagina(QWidget* navegador, const std::shared_ptr<QString>& destino)
    {
#ifdef CARAVO_WEBENGINE
        if (auto* v = qobject_cast<QWebEngineView*>(navegador)) {
            v->page()->toPlainText([destino](const QString& t) { *destino = t; });
            return;
        }
#endif
        if (auto* t = qobject_cast<QTextBrowser*>(navegador))
            *destino = t->toPlainText();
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
    QString certificado; // the company's PFX file
    QString csc;         // the NFC-e token SEFAZ gave the company
    QString raiz;
    QByteArray xmlOffline;   // the offline NFC-e as saved
    QByteArray cupomOffline; // its receipt's bytes
    QByteArray cupomOnline;  // the authorised one's receipt
    QByteArray resumoComNFCe; // F7's summary after them
    FakeSefaz* sefaz = nullptr;
    TFrmNotaFiscal* nfes = nullptr;  // the NF-e list
    NFeDoDia nfe;
    Recebiveis recebiveis;
    QStringList resumoFechamento; // cash, card, credit, balance of the closing window
    QString vendasNoPainel; // the month's sales card of the home page ("R$ 35,90")
};

// A new machine as the installation leaves it: the database made by the installation tool,
// every outside address on loopback, the day's files (IBPT table, supplier's note, certificate).
class MaquinaNova : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // a new machine every time (a second day in one process gets its own)
        raiz = NovaPastaTemporaria(QStringLiteral("maquina")) + QStringLiteral("/Caravo");
        DefinirRaizCaravo(raiz);
        qputenv("CARAVO_HOME", raiz.toUtf8());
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
        // SEFAZ: the program's address table and the chain it trusts next to the executable, as
        // the installation leaves them; the connection probe looks at SEFAZ too, so the day's
        // "no connection" is SEFAZ off the air (its port closed) until the road brings it back
        sefaz = std::make_unique<FakeSefaz>();
        sefaz->GravarTabelaServicos(raiz + QStringLiteral("/Binarios/CrvNFeServicos.ini"));
        QFile::remove(raiz + QStringLiteral("/Binarios/CadeiaSefaz.pem"));
        ASSERT_TRUE(QFile::copy(ArquivoCATeste(), raiz + QStringLiteral("/Binarios/CadeiaSefaz.pem")));
        sefaz->AutorizarLotes();
        sefaz->ForaDoAr();
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(sefaz->Porta()));
        // the company's certificate, as its accountant sends it
        certificado = raiz + QStringLiteral("/certificado-empresa.pfx");
        QFile pfx(certificado);
        ASSERT_TRUE(pfx.open(QIODevice::WriteOnly));
        pfx.write(CertificadoEmpresaTeste().pfx);
    }

    // The road's files and peers on this machine.
    void Equipar(Estrada& e) const
    {
        e.portaImpressora = raiz + QStringLiteral("/impressora.prn");
        e.arquivoIBPT = arquivoIBPT;
        e.notaFornecedor = notaFornecedor;
        e.certificado = certificado;
        e.csc = QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123");
        e.sefaz = sefaz.get();
        e.raiz = raiz;
    }

    QString raiz;
    QString banco;
    QString arquivoIBPT;
    QString notaFornecedor;
    QString certificado;
    std::unique_ptr<FakeSefaz> sefaz;
};

// Runs the program as the executable does while `estrada` drives it from a second thread; a
// road that stops fails the test with the boxes it saw and ends the program. The program's exit
// code.
inline int PercorrerNoPrograma(Condutor& condutor, RoteiroDialogos& dialogos, const std::function<void()>& estrada)
{
    std::atomic<bool> terminou = false;
    std::thread t([&] {
        try {
            estrada();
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
    t.join();
    return codigo;
}

} // namespace caravo::test

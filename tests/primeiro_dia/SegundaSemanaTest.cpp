// The shop's second week, after a first day made the same way: the back office through the
// program's windows. Only the checks at the end read the database.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "CrvTimeZone.h"
#include "EstradaPrimeiroDia.h"
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "uBalancoEstoque.h"
#include "uBancos.h"
#include "CaravoRoot.h"
#include "uBackup.h"
#include "uConfigEtiqueta.h"
#include "uCtaPagarBaixas.h"
#include "uEtiquetas.h"
#include "uCtaReceberBaixas.h"
#include "uContaPagar.h"
#include "uIncluirCtaReceber.h"
#include "uCadPadidoVenda.h"
#include "uContaCorrente.h"
#include "uFrmTransferenciaValores.h"
#include "uPedidoVenda.h"
#include "uSintegra.h"
#include "uUsuarios.h"
#include "uUsuariosOnLine.h"

using namespace caravo::test;

namespace {

// The rows of a grid as shown ("cell|cell|..."), hidden columns left out. GUI thread.
QStringList LinhasDaGrade(const QTableView* grade)
{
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
}

// The column of a grid with that title, or -1. GUI thread.
int ColunaDoTitulo(const QTableView* grade, const QString& titulo)
{
    const QAbstractItemModel* m = grade->model();
    for (int col = 0; m && col < m->columnCount(); ++col)
        if (m->headerData(col, Qt::Horizontal).toString() == titulo)
            return col;
    return -1;
}

class Semana : public Estrada
{
public:
    using Estrada::Estrada;

    void PercorrerSemana()
    {
        PercorrerDia();
        Etapa("nova semana", [&] { FecharAbas(); });
        Etapa("direitos", [&] { Direitos(); });
        Etapa("pedido de venda", [&] { PedidoDeVenda(); });
        Etapa("pedido no balcão", [&] { PedidoNoBalcao(); });
        Etapa("compra em caixas", [&] { CompraEmCaixas(); });
        Etapa("etiquetas", [&] { Etiquetas(); });
        Etapa("contas", [&] { Contas(); });
        Etapa("balanço", [&] { Balanco(); });
        Etapa("fechar caixa", [&] { FecharCaixa(); });
        Etapa("conferência do caixa", [&] { ConferirCaixa(); });
        Etapa("conta no banco", [&] { ContaNoBanco(); });
        Etapa("cofre para o banco", [&] { CofreParaBanco(); });
        Etapa("sintegra", [&] { Sintegra(); });
        Etapa("cópia de segurança", [&] { CopiaDeSeguranca(); });
        Etapa("segunda empresa", [&] { SegundaEmpresa(); });
        Etapa("venda na segunda empresa", [&] { VendaNaSegundaEmpresa(); });
        Etapa("sair", [&] { Sair(); });
    }

    QString certificadoCafe; // the café's own PFX file, as its accountant sent it
    QString cscCafe = QStringLiteral("FEDCBA9876543210FEDCBA9876543210FEDC"); // the token SEFAZ gave the café
    QString notaCaixas;      // the supplier's note of colas in boxes
    QString arquivoSintegra; // where the Sintegra file was saved
    int pedido = 0;          // the sales order's number as its list showed it
    QStringList pagarEmAberto; // the payables' list before paying
    QStringList emLinha;       // "Usuários On-Line" as Pedro saw it
    bool recusadas = false;    // no refused screen was left open
    QStringList balancoFechado; // the count's items as the finalised count showed them
    QString portaEtiquetas;  // the label printer's file port
    QString copia;           // the backup file the window made
    QString restaurado;      // where the copy was restored for a look
    QStringList conferencia; // the register's rows as conferred ("tipo|valor caixa|conferido")

private:
    // The day's screens closed from the tabs' menu (a right click on the tabs, "Fechar Todas").
    void FecharAbas()
    {
        auto* abas = c.Ler([this] { return p->PageControl->tabBar(); });
        c.Fazer([abas] {
            const QPoint onde = abas->tabRect(0).center();
            QContextMenuEvent e(QContextMenuEvent::Mouse, onde, abas->mapToGlobal(onde));
            QCoreApplication::sendEvent(abas, &e);
        });
        auto* menu = c.Janela<QMenu>();
        const QRect item = c.Ler([menu] {
            for (QAction* a : menu->actions())
                if (a->text() == QLatin1String("Fechar Todas"))
                    return menu->actionGeometry(a);
            return QRect();
        });
        c.Fazer([menu, item] { QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, item.center()); });
        c.Esperar([this] { return p->PageControl->count() <= 1; }, "abas fechadas");
    }

    // The owner (the master login) gives a second cashier, Pedro, every right but seeing the safe,
    // the cash register and the payables; logged in as Pedro, those screens refuse to open, and
    // the list of who is on line shows him; then back to Maria.
    void Direitos()
    {
        TrocarUsuario(QStringLiteral("MASTER"), QStringLiteral("TRAVE@5317"), QStringLiteral("Master"));
        Menu("btnConfig", "pnlMenuConfig", "Usuário");
        auto* u = c.Tela<TFrmUsuarios>();
        c.Clicar(c.Ler([u] { return u->btnNovo; }));
        c.Preencher(c.Filho<QLineEdit>(u, "EditNome"), "Pedro Souza");
        c.Preencher(c.Filho<QLineEdit>(u, "EditUsuario"), "pedro");
        c.Preencher(c.Filho<QLineEdit>(u, "EditSenha"), "Caixa#2");
        c.Preencher(c.Filho<QLineEdit>(u, "EditConfirma"), "Caixa#2");
        // saved without rights: the screen says what applies to a user with none
        d.Esperar(QStringLiteral("ainda não tem permissões cadastradas"));
        c.Clicar(c.Ler([u] { return u->btnSalvar; }));
        c.Esperar([u] { return u->PagePrincipal->currentWidget() == u->TabPesquisa; }, "lista de usuários");
        // his row in the list, then his rights
        const int linha = c.Ler([u] {
            int r = 0;
            for (u->QryCadastro->First(); !u->QryCadastro->Eof(); u->QryCadastro->Next(), ++r)
                if (u->QryCadastro->FieldByName(QStringLiteral("USERNAME")).AsString().trimmed() == u"PEDRO")
                    return r;
            return -1;
        });
        if (linha < 0)
            throw FalhaRoteiro("Pedro não está na lista de usuários");
        c.ClicarCelula(c.Ler([u] { return u->JvDBGrid1; }), linha, 0);
        c.Clicar(c.Ler([u] { return u->btnEditar; }));
        c.Clicar(c.Filho<QPushButton>(u, "btnCadastrarPermissoes"));
        auto* grade = c.Ler([u] { return u->GridPermissoes; });
        c.Esperar([u] { return u->QryPermissoes->Active() && u->QryPermissoes->RecordCount() > 10; }, "permissões de Pedro");
        const int visualizar = c.Ler([grade] { return ColunaDoTitulo(grade, QStringLiteral("Visualizar")); });
        for (const char* tela : {"TFrmCofre", "TFrmCaixa", "TFrmContaPagar"}) {
            const int r = c.Ler([u, tela] {
                int n = 0;
                for (u->QryPermissoes->First(); !u->QryPermissoes->Eof(); u->QryPermissoes->Next(), ++n)
                    if (u->QryPermissoes->FieldByName(QStringLiteral("NOME_FORMULARIO")).AsString().trimmed() == QLatin1String(tela))
                        return n;
                return -1;
            });
            if (r < 0)
                throw FalhaRoteiro(std::string("sem linha de permissão: ") + tela);
            c.ClicarCelula(grade, r, visualizar);
            c.Digitar(QStringLiteral("NAO"));
            c.Tecla(Qt::Key_Return);
        }
        c.Clicar(c.Ler([u] { return u->btnSalvar; }));
        c.Esperar([u] { return u->PagePrincipal->currentWidget() == u->TabPesquisa; }, "direitos de Pedro gravados");

        TrocarUsuario(QStringLiteral("pedro"), QStringLiteral("Caixa#2"), QStringLiteral("PEDRO"));
        Menu("btnConfig", "pnlMenuConfig", "Usuários On-Line");
        auto* online = c.Janela<TFrmUsuariosOnLine>();
        c.Esperar([online, this] {
            QStringList nomes = LinhasDaGrade(online->GridUsuarios);
            emLinha = nomes;
            return nomes.contains(QStringLiteral("PEDRO SOUZA"));
        }, "Pedro na lista de quem está on-line");
        c.Clicar(c.Ler([online] { return online->btnSair; }));
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmUsuariosOnLine>() == nullptr; }, "lista fechada");
        for (const auto& [grupo, painel, entrada, ordem] :
             {std::tuple{"btnFinanceiro", "pnlMenuFinanceiro", "Cofre", 0}, std::tuple{"btnFinanceiro", "pnlMenuFinanceiro", "Caixa", 0},
              std::tuple{"btnFinanceiro", "pnlMenuFinanceiro", "Baixar", 1}}) {
            d.Esperar(QStringLiteral("permiss"));
            MenuN(grupo, painel, QLatin1String(entrada), ordem);
            c.Esperar([this] { return d.Cumprido(); }, QStringLiteral("recusado: ") + QLatin1String(entrada));
        }
        recusadas = c.Ler([this] {
            return Condutor::JanelaAtiva<TFrmCofre>() == nullptr && Condutor::JanelaAtiva<TFrmCaixa>() == nullptr
                   && Condutor::JanelaAtiva<TFrmContaPagar>() == nullptr && p->PageControl->count() <= 1;
        });
        TrocarUsuario();
    }

    // The owner opens a café beside the market, with a CNPJ of its own: the new company's window
    // asks what the café signs and numbers its notes with (its own certificate and password, the
    // CSC SEFAZ gave it, its NF-e series and both last numbers), and once the settings window is
    // left the program is in the café.
    void SegundaEmpresa()
    {
        TrocarUsuario(QStringLiteral("MASTER"), QStringLiteral("TRAVE@5317"), QStringLiteral("Master"));
        Menu("btnConfig", "pnlMenuConfig", "Empresa");
        auto* cfg = c.Janela<TFrmConfigEmpresa>();
        d.Esperar(QStringLiteral("cadastrar outra empresa?"), TBotaoDialogo::Sim);
        c.Clicar(c.Ler([cfg] { return cfg->btnCadastrarEmpresa; }));
        auto* nova = c.Janela<TFrmNovaEmpresa>();
        c.Preencher(c.Filho<QLineEdit>(nova, "EditCNPJ"), "11444777000161");
        c.Preencher(c.Filho<QLineEdit>(nova, "EditRAZAO_SOCIAL"), "Cafe da Praca Ltda");
        c.Preencher(c.Filho<QLineEdit>(nova, "EditNOME_FANTASIA"), "Cafe da Praca");
        c.Preencher(c.Filho<QLineEdit>(nova, "EditINSC_ESTADUAL"), "ISENTO");
        c.Preencher(c.Filho<QLineEdit>(nova, "EditEND_CEP"), "13010000");
        c.Preencher(c.Filho<QLineEdit>(nova, "EditEND_ENDERECO"), "Rua Barao de Jaguara");
        c.Preencher(c.Filho<QLineEdit>(nova, "EditEND_NUMERO"), "102");
        c.Preencher(c.Filho<QLineEdit>(nova, "EditEMD_BAIRRO"), "Centro");
        EscolherCidade(nova);
        c.Clicar(nova, "1 - Simples Nacional");
        // nothing of the market's is offered: the owner gives the café's own
        for (QLineEdit* e : c.Ler([nova] { return QList<QLineEdit*>{nova->EditCertificadoLocal, nova->EditIdCSC, nova->EditCSC}; }))
            if (!c.Texto(e).isEmpty())
                throw FalhaRoteiro(("a nova empresa veio com " + c.Texto(e)).toStdString());
        c.Clicar(c.Ler([nova] { return nova->btnCertificadoLocal; }));
        c.EscolherArquivo(certificadoCafe);
        c.Preencher(c.Ler([nova] { return nova->EditSenhaCertificado; }), QString::fromLatin1(SENHA_PFX_TESTE));
        c.Preencher(c.Ler([nova] { return nova->EditIdCSC; }), "000002");
        c.Preencher(c.Ler([nova] { return nova->EditCSC; }), cscCafe);
        c.Preencher(c.Ler([nova] { return nova->EditSerie; }), "1");
        c.Preencher(c.Ler([nova] { return nova->EditSequencia; }), "0");
        c.Preencher(c.Ler([nova] { return nova->EditNFCeSequencia; }), "0");
        d.Esperar(QStringLiteral("Cadastro foi realizado com sucesso."));
        c.Clicar(nova, "Gravar e Sair");
        c.Esperar([this] { return d.Cumprido() && Condutor::JanelaAtiva<TFrmNovaEmpresa>() == nullptr; }, "café cadastrado");
        c.Clicar(cfg, "Cancelar e Sair");
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmConfigEmpresa>() == nullptr; }, "configurações fechadas");
        c.Esperar([this] { return p->LblEmpresa->text().contains(QStringLiteral("CAFE"), Qt::CaseInsensitive); },
                  QStringLiteral("no café: ") + c.Ler([this] { return p->LblEmpresa->text(); }));
    }

    // In the café, by the owner: its product, its safe and register, and a fiscal sale whose NFC-e
    // is the café's first, signed with its certificate.
    void VendaNaSegundaEmpresa()
    {
        Produto("Cafe Expresso Garrafa 300ml", "CAFE300", "22021000", "6,00", "20", "7891000000014");
        AbrirCofre(QStringLiteral("TRAVE@5317"));
        AbrirCaixa(QStringLiteral("TRAVE@5317"));
        VendaFiscal("7891000000014", "6,00");
        FecharPDV();
    }

    // The `ordem`-th entry (from 0) of a side-menu group with that text.
    void MenuN(const char* grupo, const char* painel, const QString& entrada, int ordem)
    {
        c.Clicar(c.Filho<QPushButton>(p, QString::fromLatin1(grupo)));
        auto* pn = c.Filho<QWidget>(p, QString::fromLatin1(painel));
        QWidget* b = c.Ler([pn, entrada, ordem]() -> QWidget* {
            QList<QAbstractButton*> achados;
            for (QAbstractButton* b : pn->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->text() == entrada)
                    achados << b;
            return achados.value(ordem);
        });
        if (!b)
            throw FalhaRoteiro(("menu sem " + entrada).toStdString());
        c.Clicar(b);
    }

    // A sales order for the customer (two waters, cash), made in the orders' window.
    void PedidoDeVenda()
    {
        Menu("btnVendas", "pnlMenuVendas", "Pedido de Vendas");
        auto* lista = c.Tela<TFrmPedidoVendas>();
        c.Clicar(c.Ler([lista] { return lista->btnNovo; }));
        auto* ped = c.Janela<TFrmCadPedidoVenda>();
        EscolherNaPesquisa(c.Ler([ped] { return ped->EditCliente->Edit; }), QStringLiteral("Nome"), QStringLiteral("joao"),
                           {QStringLiteral("Joao Pereira")});
        EscolherNaPesquisa(c.Ler([ped] { return ped->EditPagamento->Edit; }), QStringLiteral("Nome"), QStringLiteral("dinheiro"),
                           {QStringLiteral("Dinheiro")});
        auto* produto = c.Ler([ped] { return ped->EdtProduto; });
        for (int n = 1; n <= 2; ++n) {
            c.Preencher(produto, QStringLiteral("AGUA"));
            c.Esperar([ped] { return ped->QryPesqProd->Active() && ped->QryPesqProd->RecordCount() == 1; }, "água no pedido");
            c.Tecla(produto, Qt::Key_Return);
            c.Esperar([ped, n] {
                return ped->QryPedidoItens->Active() && ped->QryPedidoItens->RecordCount() == 1 &&
                       ped->QryPedidoItens->FieldByName(QStringLiteral("QTDE")).AsCurrency() == Currency(n);
            }, QStringLiteral("águas no pedido: %1").arg(n));
        }
        c.Esperar([ped] { return ped->lblLiquido->text().endsWith(QLatin1String("7,00")); }, "pedido de 7,00");
        pedido = c.Ler([ped] { return ped->CodigoPedido(); });
        c.Tecla(produto, Qt::Key_F3);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmCadPedidoVenda>() == nullptr; }, "pedido gravado");
    }

    // At the counter, the register opened again for the week: the order imported with F12 and
    // paid in cash; a second F12 no longer finds it.
    void PedidoNoBalcao()
    {
        AbrirCaixa();
        d.Esperar(QStringLiteral("Importar Pedido de Venda"), TBotaoDialogo::Sim);
        d.Esperar(QStringLiteral("Pedido importado com sucesso"));
        TeclaNoCaixa(Qt::Key_F12);
        ProcurarPedido(1);
        c.Esperar([this] { return Itens() == 1 && d.Cumprido(); }, "pedido importado");
        // F5 once the box has gone and the sale screen has the keyboard again, as the cashier sees it
        TeclaNoCaixa(Qt::Key_F5);
        c.Janela<TFrmPgtoPDV>();
        c.Tecla(Qt::Key_F1);
        auto* recebido = c.Janela<TFrmRecebimento>();
        c.Preencher(c.Ler([recebido] { return recebido->EditValor; }), QStringLiteral("7,00"));
        c.Tecla(Qt::Key_Return);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmRecebimento>() == nullptr; }, "dinheiro do pedido");
        d.Esperar(QStringLiteral("Deseja Imprimir a NFCe?"), TBotaoDialogo::Nao);
        c.Tecla(Qt::Key_F5);
        c.Esperar([this] { return !pdv->FVendaIniciada && d.Cumprido(); }, "venda do pedido concluída");
        // invoiced: the order is no longer there to import
        TeclaNoCaixa(Qt::Key_F12);
        ProcurarPedido(0);
        c.Esperar([this] { return Itens() == 0 && !pdv->FVendaIniciada; }, "nada importado");
        FecharPDV();
    }

    // The supplier's note of two boxes of colas: the box holds 12 (typed in the item's fraction),
    // the product stays sold by the unit; the payable of its invoice is made.
    void CompraEmCaixas()
    {
        Menu("btnCompras", "pnlMenuCompras", "Entrada XML");
        auto* e = c.Tela<TFrmNfeEntrada>();
        c.Clicar(c.Ler([e] { return e->BtnNovo; }));
        c.EscolherArquivo(notaCaixas);
        c.Esperar([e] { return e->PaginaPrincipal->currentWidget() == e->TabCadastro && e->GridProduto->model()
                               && e->GridProduto->model()->rowCount() == 1; }, "compra em caixas importada");
        VincularItem(e, QStringLiteral("COLA"));
        auto* grade = c.Ler([e] { return e->GridProduto; });
        const int coluna = c.Ler([e] { return e->QryEntradaItem->ColunaDoCampo(e->QryEntradaItem->FieldByName(QStringLiteral("QTDE_FRACIONADO"))); });
        c.ClicarCelula(grade, 0, coluna);
        c.Digitar(QStringLiteral("12"));
        c.Tecla(Qt::Key_Return);
        c.Esperar([e] { return e->QryEntradaItem->FieldByName(QStringLiteral("VLR_FRACIONADO")).AsCurrency() == Currency::ParseBR(QStringLiteral("2,00")); },
                  QStringLiteral("custo da unidade 2,00: ") + c.Ler([e, grade] {
                      return LinhasDaGrade(grade).join(" / ") + QStringLiteral(" foco ")
                             + (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "-");
                  }));
        c.Clicar(c.Ler([e] { return e->SpeedButton5; })); // Gravar
        c.Esperar([e] { return e->PaginaEntrada->currentWidget() == e->TabFaturaEntrada; }, "contas da compra em caixas");
        d.Esperar(QStringLiteral("Confirma a baixa da compra?"), TBotaoDialogo::Sim);
        // a sale price the box's cost would change is shown first: the shop keeps its own
        d.Esperar(QStringLiteral("altera o preço de venda"), TBotaoDialogo::Nao);
        d.Esperar(QStringLiteral("Compra foi baixada."));
        c.Clicar(c.Ler([e] { return e->SpeedButton8; })); // Confirmar Compra
        c.Esperar([this] { return d.Cumprido(); }, "compra em caixas baixada");
    }

    // The colas the purchase flagged for labels: a shelf layout made in the labels' configuration
    // (one column, description and price, a file as its port), the flagged queued with
    // "F6 | Adicionar" and printed.
    void Etiquetas()
    {
        Menu("btnEstoque", "pnlMenuEstoque", "Impressão Etiquetas");
        auto* e = c.Tela<TFrmEtiquetas>();
        c.Clicar(c.Ler([e] { return e->btnConfiguracoes; }));
        auto* cfg = c.Janela<TFrmConfigEtiqueta>();
        c.Clicar(c.Ler([cfg] { return cfg->btnNovo; }));
        c.Preencher(c.Ler([cfg] { return cfg->edtDescricao; }), QStringLiteral("Gondola"));
        c.Escolher(c.Ler([cfg] { return cfg->cbColunas; }), QStringLiteral("1"));
        for (const auto& [campo, valor] : {std::pair{&TFrmConfigEtiqueta::edtLargura, "40"}, std::pair{&TFrmConfigEtiqueta::edtAltura, "30"},
                                           std::pair{&TFrmConfigEtiqueta::edtEsquerda, "2"}, std::pair{&TFrmConfigEtiqueta::edtTopo, "2"},
                                           std::pair{&TFrmConfigEtiqueta::edtBarraAltura, "8"},
                                           std::pair{&TFrmConfigEtiqueta::edtBarraLargura, "3"},
                                           std::pair{&TFrmConfigEtiqueta::edtBarraFina, "2"}})
            c.Preencher(c.Ler([cfg, m = campo] { return cfg->*m; }), QLatin1String(valor));
        c.Escolher(c.Ler([cfg] { return cfg->cbModelo; }), QStringLiteral("etqZPLII"));
        portaEtiquetas = raiz + QStringLiteral("/etiquetas.prn");
        c.Preencher(c.Ler([cfg] { return cfg->cbPorta->lineEdit(); }), portaEtiquetas);
        c.Clicar(c.Ler([cfg] { return cfg->btnGravar; }));
        c.Esperar([cfg] { return cfg->PageControl->currentWidget() == cfg->TabLista; }, "etiqueta gravada");
        c.Clicar(c.Ler([cfg] { return cfg->btnAlterar; }));
        auto* campos = c.Ler([cfg] { return static_cast<QTableView*>(cfg->GridCampos); });
        int linha = 0;
        for (const auto& [tipo, vertical] : {std::pair{"DESCRI", "2"}, std::pair{"PRE", "6"}}) {
            c.Clicar(campos);
            c.Tecla(campos, Qt::Key_Insert);
            c.Esperar([cfg, linha] { return cfg->QryCampos->RecordCount() == linha + 1; }, "campo novo");
            c.ClicarCelula(campos, linha, 0);
            c.Digitar(QLatin1String(tipo));
            c.Tecla(Qt::Key_Return);
            for (const auto& [coluna, valor] : {std::pair{1, "5"}, std::pair{2, vertical}, std::pair{3, "1"}, std::pair{4, "30"}}) {
                c.ClicarCelula(campos, linha, coluna);
                c.Digitar(QLatin1String(valor));
                c.Tecla(Qt::Key_Return);
            }
            ++linha;
        }
        c.Clicar(c.Ler([cfg] { return cfg->btnGravar; }));
        c.Esperar([cfg] { return cfg->PageControl->currentWidget() == cfg->TabLista; },
                  QStringLiteral("campos gravados: ") + c.Ler([campos] { return LinhasDaGrade(campos).join(" / "); }));
        c.Clicar(c.Ler([cfg] { return cfg->btnSair; }));
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmConfigEtiqueta>() == nullptr; }, "configuração fechada");

        c.Tecla(c.Ler([e] { return e->edtLocalizarImpressao; }), Qt::Key_F2);
        c.Esperar([e] { return e->PageControl->currentWidget() == e->TabProdutos; }, "produtos das etiquetas");
        c.Preencher(c.Ler([e] { return e->edtQuantidade; }), QStringLiteral("1"));
        c.Tecla(Qt::Key_F6);
        c.Esperar([e] { return e->PageControl->currentWidget() == e->TabImpressao && e->QryImpressao->Active()
                               && e->QryImpressao->RecordCount() > 0; }, "etiquetas na fila");
        c.Tecla(c.Ler([e] { return e->edtLocalizarImpressao; }), Qt::Key_F4);
        c.Esperar([e] { return e->pnSelecao->isVisible() && e->cbEtiqueta->count() == 1; }, "escolha da etiqueta");
        c.Clicar(c.Ler([e] { return e->btnConfirmar; }));
        c.Esperar([e, this] { return !e->pnSelecao->isVisible() && QFileInfo(portaEtiquetas).size() > 0; }, "etiquetas impressas");
        QPointer<TFrmEtiquetas> aba(e);
        c.Clicar(c.Ler([e] { return e->btnSair; }));
        c.Esperar([aba] { return aba.isNull() || !aba->isVisible(); }, "etiquetas fechadas");
    }

    // The first day's purchase paid from the register; a receivable of the customer's made and
    // received.
    void Contas()
    {
        // "A Pagar": the second "Baixar" of the finance menu ("A Receber" has the first)
        MenuN("btnFinanceiro", "pnlMenuFinanceiro", QStringLiteral("Baixar"), 1);
        auto* cp = c.Tela<TFrmContaPagar>();
        c.Clicar(c.Ler([cp] { return cp->btnCarteira; }));
        c.Esperar([cp] { return cp->QryCtaPagar->Active() && cp->QryCtaPagar->RecordCount() == 1; },
                  QStringLiteral("a conta da compra: ") + c.Ler([cp] { return LinhasDaGrade(cp->GridCarteira).join(" / "); }));
        pagarEmAberto = c.Ler([cp] { return LinhasDaGrade(cp->GridCarteira); });
        c.Clicar(c.Ler([cp] { return cp->plBaixar; }));
        auto* baixa = c.Janela<TFrmCtaPagarBaixas>();
        c.Preencher(c.Ler([baixa] { return baixa->edtValorPago; }), QStringLiteral("48,00"));
        d.Esperar(QStringLiteral("Deseja realmente BAIXAR essa parcela?"), TBotaoDialogo::Sim);
        d.Esperar(QStringLiteral("Baixa realizada com sucesso!"));
        c.Clicar(c.Ler([baixa] { return baixa->btnBaixar; }));
        c.Esperar([this] { return d.Cumprido() && Condutor::JanelaAtiva<TFrmCtaPagarBaixas>() == nullptr; }, "conta paga");
        c.Esperar([cp] { return cp->QryCtaPagar->Active() && cp->QryCtaPagar->RecordCount() == 0; }, "nada a pagar");

        // "A Receber": 50,00 the customer owes, received the same day
        Menu("btnFinanceiro", "pnlMenuFinanceiro", "Baixar");
        auto* cr = c.Tela<TFrmContaReceber>();
        auto* clientes = c.Ler([cr] { return cr->cbClientes; });
        c.Escolher(clientes, c.Ler([clientes] {
            for (int i = 0; i < clientes->count(); ++i)
                if (clientes->itemText(i).startsWith(QLatin1String("JOAO PEREIRA")))
                    return clientes->itemText(i);
            return QString();
        }));
        c.Esperar([cr] { return cr->ClienteSelecionado() > 0 && cr->QryCtaReceber->Active(); }, "títulos do cliente");
        c.Clicar(c.Ler([cr] { return cr->plIncluir; }));
        auto* titulo = c.Janela<TFrmIncluirCtaReceber>();
        c.Preencher(c.Ler([titulo] { return titulo->edtDocumento; }), "VALE-7");
        c.Preencher(c.Ler([titulo] { return titulo->edtValor; }), "50,00");
        c.Tecla(Qt::Key_F5);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmIncluirCtaReceber>() == nullptr; }, "título incluído");
        c.Esperar([cr] { return cr->QryCtaReceber->RecordCount() == 1; }, "o título na carteira");
        c.Clicar(c.Ler([cr] { return cr->plBaixar; }));
        auto* recebe = c.Janela<TFrmCtaReceberBaixas>();
        c.Preencher(c.Ler([recebe] { return recebe->edtValorPago; }), QStringLiteral("50,00"));
        d.Esperar(QStringLiteral("Baixa realizada com sucesso!"));
        c.Clicar(c.Ler([recebe] { return recebe->btnBaixar; }));
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmCtaReceberBaixas>() == nullptr; }, "título recebido");
        c.Esperar([cr] { return cr->QryCtaReceber->RecordCount() == 0; }, "nada a receber");
    }

    // A complete count (the window's default: what is not counted becomes zero), so both
    // products are counted: a water is missing. Finalised, then reversed.
    void Balanco()
    {
        Menu("btnEstoque", "pnlMenuEstoque", "Balanço Estoque");
        auto* b = c.Tela<TFrmBalancoEstoque>();
        auto* status = c.Ler([b] { return b->edtStatus; });
        d.Esperar(QStringLiteral("Deseja iniciar um novo balanço"), TBotaoDialogo::Sim);
        c.Clicar(c.Ler([b] { return b->btnNovo; }));
        auto* tipo = c.Janela<TFrmNovoBalanco>();
        if (!c.Ler([tipo] { return tipo->rbCompleto->isChecked(); }))
            throw FalhaRoteiro("o balanço não começa completo");
        c.Tecla(Qt::Key_Return);
        c.Esperar([status] { return status->text() == QLatin1String("ABERTO"); }, "balanço aberto");
        for (const auto& [barras, qtde] : {std::pair{"7894900530001", "68"}, std::pair{"7894900011517", "50"}}) {
            c.Preencher(c.Ler([b] { return b->edtPesquisa; }), QString::fromLatin1(barras));
            c.Esperar([b] { return b->QryPesqProd->Active() && b->QryPesqProd->RecordCount() == 1; }, QLatin1String(barras));
            c.Tecla(Qt::Key_Return);
            auto* q = c.Janela<TFrmQtdBalancoEstoque>();
            c.Preencher(c.Ler([q] { return q->edtQtd; }), QString::fromLatin1(qtde));
            c.Tecla(Qt::Key_Return);
            c.Esperar([] { return Condutor::JanelaAtiva<TFrmQtdBalancoEstoque>() == nullptr; }, "quantidade contada");
        }
        c.Esperar([b] { return b->QryBalancoIten->Active() && b->QryBalancoIten->RecordCount() == 2; }, "dois produtos contados");
        d.Esperar(QStringLiteral("Finalizar Balanço?"), TBotaoDialogo::Sim);
        // what it did, product by product: the missing water
        d.Esperar(QStringLiteral("AGUA MINERAL 500ML: contado 68, diferença -1, estoque agora 68"), TBotaoDialogo::Ok);
        c.Tecla(c.Ler([b] { return b->edtPesquisa; }), Qt::Key_F5);
        c.Esperar([status, this] { return d.Cumprido() && status->text() == QLatin1String("FECHADO"); }, "balanço finalizado");
        balancoFechado = c.Ler([b] {
            return LinhasDaGrade(b->PageControl->currentWidget() == b->TabConsulta ? b->GridConsulta : b->GridItens);
        });
        d.Esperar(QStringLiteral("Estornar Balanço?"), TBotaoDialogo::Sim);
        c.Clicar(c.Ler([b] { return b->btnEstornar; }));
        c.Esperar([status, this] { return d.Cumprido() && status->text() == QLatin1String("ABERTO"); }, "balanço estornado");
    }

    // F12's search: the order by its number; picked when found (`achados` 1), else the search left
    // with Esc.
    void ProcurarPedido(int achados)
    {
        auto* busca = c.Janela<TFrmEstSearchDialog>();
        c.Escolher(c.Filho<QComboBox>(busca, "cbxField01"), QStringLiteral("PEDIDO:"));
        c.Preencher(c.Filho<QLineEdit>(busca, "edtValue01"), QString::number(pedido));
        c.Tecla(Qt::Key_Return);
        c.Esperar([busca, achados] { return busca->grdResult->model() && busca->grdResult->model()->rowCount() == achados; },
                  QStringLiteral("pedidos achados: %1").arg(achados));
        c.Tecla(achados ? Qt::Key_Return : Qt::Key_Escape);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmEstSearchDialog>() == nullptr; }, "pesquisa de pedidos fechada");
    }

    // The safe's owner confers the closed registers, the cash counted as the register says.
    void ConferirCaixa()
    {
        Menu("btnFinanceiro", "pnlMenuFinanceiro", "Cofre");
        auto* cofre = c.Tela<TFrmCofre>();
        c.Clicar(c.Ler([cofre] { return cofre->btnConferir; }));
        for (int caixa = 0; caixa < 2; ++caixa) {
            auto* caixas = c.Ler([cofre] { return cofre->GridCaixas; });
            c.Esperar([caixas, caixa] { return caixas->model() && caixas->model()->rowCount() == 2 - caixa; },
                      QStringLiteral("caixas a conferir: %1").arg(2 - caixa));
            c.Clicar(caixas);
            c.Clicar(c.Ler([cofre] { return cofre->btnConferirCaixa; }));
            auto* grade = c.Ler([cofre] { return cofre->GridConferencia; });
            c.Esperar([cofre] { return cofre->PageConferencia->currentWidget() == cofre->TabConferencia; }, "conferência do caixa");
            const int linhas = c.Ler([grade] { return grade->model()->rowCount(); });
            const int colCaixa = c.Ler([grade] { return ColunaDoTitulo(grade, QStringLiteral("Valor Caixa")); });
            const int colConferido = c.Ler([grade] { return ColunaDoTitulo(grade, QStringLiteral("Valor Conferido")); });
            for (int r = 0; r < linhas; ++r) {
                const QString valor = c.Ler([grade, r, colCaixa] { return grade->model()->index(r, colCaixa).data().toString(); });
                c.ClicarCelula(grade, r, colConferido);
                c.Digitar(valor);
                c.Tecla(Qt::Key_Return);
            }
            c.Tecla(grade, Qt::Key_Up);
            conferencia += c.Ler([grade] { return LinhasDaGrade(grade); });
            d.Esperar(QStringLiteral("Está correto os valores conferido?"), TBotaoDialogo::Sim);
            c.Clicar(c.Ler([cofre] { return cofre->btnConfirmar; }));
            c.Esperar([cofre, this] { return d.Cumprido() && cofre->PageConferencia->currentWidget() == cofre->TabCaixa; },
                      "caixa conferido");
        }
    }

    // The shop's bank and its account, in their register windows.
    void ContaNoBanco()
    {
        Menu("btnPessoas", "pnlMenuPessoas", "Bancos");
        auto* b = c.Tela<TFrmBancos>();
        c.Tecla(c.Ler([b] { return b->EditPesq; }), Qt::Key_F2);
        c.Preencher(c.Ler([b] { return b->edtCodigo; }), "001");
        c.Preencher(c.Ler([b] { return b->edtNome; }), "Banco do Brasil");
        Salvar(b);
        Menu("btnPessoas", "pnlMenuPessoas", "Conta Corrente");
        auto* cc = c.Tela<TFrmContaCorrente>();
        c.Tecla(c.Ler([cc] { return cc->EditPesq; }), Qt::Key_F2);
        c.Preencher(c.Ler([cc] { return cc->edtBanco->Edit; }), "001");
        c.Tecla(Qt::Key_Tab);
        c.Preencher(c.Ler([cc] { return cc->edtAgencia; }), "1234");
        c.Preencher(c.Ler([cc] { return cc->edtContaCorrente; }), "56789");
        c.Preencher(c.Ler([cc] { return cc->edtCorrentista; }), "Mercado Primeiro Dia");
        Salvar(cc);
    }

    // The month's Sintegra file, from the first of the month to today, saved where the owner says.
    void Sintegra()
    {
        Menu("btnFiscal", "pnlMenuFiscal", "Sintegra");
        auto* s = c.Janela<TFrmSintegra>();
        // the owner types the day of the shop, in SP, the day its sales were dated with
        const QDate hoje = HojeNaUF(QStringLiteral("SP"));
        c.Preencher(c.Ler([s] { return s->DateEditInicio; }), QDate(hoje.year(), hoje.month(), 1).toString(QStringLiteral("ddMMyyyy")));
        c.Preencher(c.Ler([s] { return s->DateEditFim; }), hoje.toString(QStringLiteral("ddMMyyyy")));
        c.Esperar([s, hoje] { return s->DateEditInicio->date() == QDate(hoje.year(), hoje.month(), 1) && s->DateEditFim->date() == hoje; },
                  QStringLiteral("período do mês: ") + c.Ler([s] { return s->DateEditInicio->text() + QStringLiteral(" a ") + s->DateEditFim->text(); }));
        arquivoSintegra = raiz + QStringLiteral("/sintegra-do-mes.txt");
        d.Esperar(QStringLiteral("Geração concluída"));
        c.Clicar(c.Ler([s] { return s->Button1; }));
        c.EscolherArquivo(arquivoSintegra);
        c.Esperar([this] { return d.Cumprido(); }, "sintegra gerado");
        c.Fazer([s] { s->window()->close(); }); // the window's X
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmSintegra>() == nullptr; }, "sintegra fechado");
    }

    // The week's backup; restoring it over the database in use is asked first (the shop says no:
    // the week's work stays), then it is restored into a database of its own.
    void CopiaDeSeguranca()
    {
        Menu("btnConfig", "pnlMenuConfig", "Backup");
        auto* b = c.Janela<TFrmBackup>();
        copia = c.Ler([b] { return CaminhoCaravo(b->NomeArquivoBackup()); });
        d.Esperar(QStringLiteral("Backup realizado com sucesso !"));
        c.Clicar(c.Ler([b] { return b->btnIniciarCopia; }));
        // a backup and a restore take their time on a sanitized build on a busy machine
        c.Esperar([this] { return d.Cumprido(); }, "backup feito", 180000);
        c.Clicar(c.Ler([b] { return b->btnArquivo; }));
        c.EscolherArquivo(copia);
        c.Esperar([b, this] { return CaminhoCaravo(b->EditArqBackup->text()) == copia; }, "cópia escolhida");
        d.Esperar(QStringLiteral("Substituir o banco de dados pela cópia?"), TBotaoDialogo::Nao);
        c.Clicar(c.Ler([b] { return b->btnRestaurarCopia; }));
        c.Esperar([this] { return d.Cumprido(); }, "restauração recusada");
        restaurado = raiz + QStringLiteral("/restaurado.fdb");
        c.Preencher(c.Ler([b] { return b->EditBaseDados; }), restaurado);
        d.Esperar(QStringLiteral("Restauração realizada com sucesso !"));
        c.Clicar(c.Ler([b] { return b->btnRestaurarCopia; }));
        c.Esperar([this] { return d.Cumprido(); }, "cópia restaurada", 180000);
        c.Clicar(c.Ler([b] { return b->btnSair; }));
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmBackup>() == nullptr; }, "backup fechado");
    }

    // 100,00 of the safe deposited in the bank account.
    void CofreParaBanco()
    {
        Menu("btnFinanceiro", "pnlMenuFinanceiro", "Cofre");
        auto* cofre = c.Tela<TFrmCofre>();
        c.Clicar(c.Ler([cofre] { return cofre->btnConsultar; }));
        c.Clicar(c.Ler([cofre] { return cofre->btnTransferencia; }));
        auto* t = c.Janela<TFrmTransferenciaValores>();
        auto* conta = c.Ler([t] { return t->LbBancoCofre; });
        c.Esperar([conta] { return conta->count() == 1; }, "a conta na lista");
        c.Escolher(conta, c.Ler([conta] { return conta->itemText(0); }));
        c.Preencher(c.Ler([t] { return t->edtValor; }), "100,00");
        c.Clicar(c.Ler([t] { return t->btnSalvar; }));
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmTransferenciaValores>() == nullptr; }, "transferência feita");
    }
};

class SegundaSemana : public MaquinaNova
{
protected:
    void SetUp() override
    {
        MaquinaNova::SetUp();
        // the café's certificate, issued to its own CNPJ
        certificadoCafe = raiz + QStringLiteral("/certificado-cafe.pfx");
        QFile pfxCafe(certificadoCafe);
        ASSERT_TRUE(pfxCafe.open(QIODevice::WriteOnly));
        pfxCafe.write(CertificadoOutraEmpresaTeste().pfx);
        pfxCafe.close();
        // two boxes of 12 colas at 24,00 the box, to be paid in 28 days; the supplier's own PIS,
        // COFINS and IPI codes
        notaCaixas = raiz + QStringLiteral("/nota-caixas.xml");
        QFile nota(notaCaixas);
        ASSERT_TRUE(nota.open(QIODevice::WriteOnly));
        nota.write(NfeProcFornecedor(4790, QStringLiteral(R"(
      <dest><CNPJ>11222333000181</CNPJ><xNome>MERCADO PRIMEIRO DIA LTDA</xNome>
        <enderDest><xLgr>RUA BARAO DE JAGUARA</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><cMun>3509502</cMun>
          <xMun>CAMPINAS</xMun><UF>SP</UF><CEP>13010000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderDest>
        <indIEDest>9</indIEDest></dest>
      <det nItem="1"><prod><cProd>CX-COLA2L</cProd><cEAN>SEM GTIN</cEAN><xProd>REFRIGERANTE COLA 2L CX 12</xProd><NCM>22021000</NCM>
        <CFOP>6102</CFOP><uCom>CX</uCom><qCom>2.0000</qCom><vUnCom>24.0000000000</vUnCom><vProd>48.00</vProd>
        <cEANTrib>SEM GTIN</cEANTrib><uTrib>CX</uTrib><qTrib>2.0000</qTrib><vUnTrib>24.0000000000</vUnTrib><indTot>1</indTot></prod>
        <imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>48.00</vBC><pICMS>12.00</pICMS><vICMS>5.76</vICMS></ICMS00></ICMS>
          <IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>48.00</vBC><pIPI>0.00</pIPI><vIPI>0.00</vIPI></IPITrib></IPI>
          <PIS><PISAliq><CST>01</CST><vBC>48.00</vBC><pPIS>1.65</pPIS><vPIS>0.79</vPIS></PISAliq></PIS>
          <COFINS><COFINSAliq><CST>01</CST><vBC>48.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>3.65</vCOFINS></COFINSAliq></COFINS></imposto></det>
      <total><ICMSTot><vBC>48.00</vBC><vICMS>5.76</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP><vBCST>0.00</vBCST>
        <vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>48.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg>
        <vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.79</vPIS><vCOFINS>3.65</vCOFINS>
        <vOutro>0.00</vOutro><vNF>48.00</vNF></ICMSTot></total>
      <transp><modFrete>9</modFrete></transp>
      <cobr><fat><nFat>4790</nFat><vOrig>48.00</vOrig><vDesc>0.00</vDesc><vLiq>48.00</vLiq></fat>
        <dup><nDup>001</nDup><dVenc>2024-06-17</dVenc><vDup>48.00</vDup></dup></cobr>
      <pag><detPag><tPag>15</tPag><vPag>48.00</vPag></detPag></pag>)")));
    }

    QString notaCaixas;
    QString certificadoCafe;
};

// A number as the database gives it, in the file's fixed form: `casas` decimals, no point,
// zeros to the left up to `largura`.
QString Fixo(const Currency& v, int casas, int largura)
{
    return v.ToXml(casas).remove(QLatin1Char('.')).rightJustified(largura, QLatin1Char('0'));
}
QString Fixo(const QString& v, int casas, int largura) { return Fixo(Currency::ParseXml(v), casas, largura); }

// The month's Sintegra file against the database, record by record: the shop and the period
// (10), the NF-e and its items (50, 54), the NFC-e of the day and per product (61, 61R), every
// product as registered (75), the totals (90).
void ConferirSintegra(TCrvConexao& conexao, const QString& arquivo)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
    const QStringList linhas = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(linhas.size(), 3);
    QMap<QString, QStringList> tipo;
    for (const QString& l : linhas) {
        EXPECT_EQ(l.size(), 126) << l.toStdString();
        tipo[l.startsWith(QLatin1String("61R")) ? QStringLiteral("61R") : l.left(2)] << l;
    }
    const QDate hoje = HojeNaUF(QStringLiteral("SP"));
    const QString periodo = QDate(hoje.year(), hoje.month(), 1).toString(QStringLiteral("yyyyMMdd")) + hoje.toString(QStringLiteral("yyyyMMdd"));
    ASSERT_EQ(tipo.value("10").size(), 1);
    EXPECT_EQ(tipo["10"][0].mid(2, 14), "11222333000181");
    EXPECT_EQ(tipo["10"][0].mid(107, 16), periodo);
    EXPECT_EQ(tipo.value("11").size(), 1);
    // the customer's NF-e, the only note of the month with a document of its own
    const QString nfe = ValorConsulta(conexao, "SELECT LPAD(c.CPF_CNPJ, 14, '0') || '|' || LPAD(v.NUMERO_NOTAFISCAL, 6, '0') || '|' || "
                                               "v.CFOP || '|' || v.TOTAL_NF FROM VENDAS v JOIN CAD_CLIENTES c ON c.CODIGO = v.ID_CLIENTE "
                                               "WHERE v.TIPO_NF = 'NFE'").toString();
    ASSERT_EQ(tipo.value("50").size(), 1);
    const QString r50 = tipo["50"][0];
    const QStringList n = nfe.split(QLatin1Char('|'));
    ASSERT_EQ(n.size(), 4) << nfe.toStdString();
    EXPECT_EQ(QStringList({r50.mid(2, 14), r50.mid(45, 6), r50.mid(51, 4), r50.mid(55, 1), r50.mid(56, 13)}),
              QStringList({QString(n[0]).remove(QRegularExpression("\\D")).rightJustified(14, QLatin1Char('0')), n[1], n[2], "P",
                           Fixo(n[3], 2, 13)}))
        << r50.toStdString();
    QStringList itens;
    for (const QString& l : tipo.value("54"))
        itens << l.mid(37, 14).trimmed() + '|' + l.mid(51, 11) + '|' + l.mid(62, 12);
    QStringList itensBanco;
    TCrvQuery q(&conexao);
    q.SetSQL(QStringLiteral("SELECT i.ID_PRODUTO, i.QUANTIDADE, i.VLR_TOTAL FROM VENDAS_ITENS i JOIN VENDAS v ON v.CODIGO = i.CODIGO "
                            "WHERE v.TIPO_NF = 'NFE' ORDER BY i.ITEM"));
    q.Open();
    for (; !q.Eof(); q.Next())
        itensBanco << q.Fields(0).AsString() + '|' + Fixo(q.Fields(1).AsCurrency(), 3, 11) + '|' + Fixo(q.Fields(2).AsCurrency(), 2, 12);
    EXPECT_EQ(itens, itensBanco);
    // the NFC-e: numbers and total of the day, then each product's month
    const QStringList nfce = ValorConsulta(conexao, "SELECT LPAD(MIN(NUMERO_NOTAFISCAL), 6, '0') || '|' || LPAD(MAX(NUMERO_NOTAFISCAL), 6, '0') "
                                                    "|| '|' || SUM(TOTAL_NF) FROM VENDAS WHERE TIPO_NF = 'NFCE' AND EMPRESA = "
                                                    "(SELECT MIN(EMPRESA) FROM CONFIG_EMPRESAS)").toString().split(QLatin1Char('|'));
    ASSERT_EQ(tipo.value("61").size(), 1);
    ASSERT_EQ(nfce.size(), 3);
    EXPECT_EQ(tipo["61"][0].mid(45, 25), nfce[0] + nfce[1] + Fixo(nfce[2], 2, 13)) << tipo["61"][0].toStdString();
    QStringList porProduto, porProdutoBanco;
    for (const QString& l : tipo.value("61R"))
        porProduto << l.mid(9, 14).trimmed() + '|' + l.mid(23, 13) + '|' + l.mid(36, 16);
    q.Close();
    q.SetSQL(QStringLiteral("SELECT i.ID_PRODUTO, SUM(i.QUANTIDADE), SUM(i.VLR_TOTAL) FROM VENDAS_ITENS i JOIN VENDAS v ON "
                            "v.CODIGO = i.CODIGO WHERE v.TIPO_NF = 'NFCE' AND v.EMPRESA = (SELECT MIN(EMPRESA) FROM CONFIG_EMPRESAS) "
                            "GROUP BY i.ID_PRODUTO ORDER BY i.ID_PRODUTO"));
    q.Open();
    for (; !q.Eof(); q.Next())
        porProdutoBanco << q.Fields(0).AsString() + '|' + Fixo(q.Fields(1).AsCurrency(), 3, 13) + '|' + Fixo(q.Fields(2).AsCurrency(), 2, 16);
    EXPECT_EQ(porProduto, porProdutoBanco);
    // every product as registered: its own unit (a purchase in boxes does not make it a box)
    QStringList produtos, produtosBanco;
    for (const QString& l : tipo.value("75"))
        produtos << l.mid(18, 14).trimmed() + '|' + l.mid(32, 8) + '|' + l.mid(40, 53).trimmed() + '|' + l.mid(93, 6).trimmed();
    q.Close();
    q.SetSQL(QStringLiteral("SELECT CODIGO, ID_NCM, DESCRICAO, UNIDADE FROM CAD_PRODUTOS WHERE EMPRESA = (SELECT MIN(EMPRESA) "
                            "FROM CONFIG_EMPRESAS) ORDER BY CODIGO"));
    q.Open();
    for (; !q.Eof(); q.Next())
        produtosBanco << q.Fields(0).AsString() + '|' + q.Fields(1).AsString() + '|' + q.Fields(2).AsString().trimmed() + '|'
                             + q.Fields(3).AsString().trimmed();
    EXPECT_EQ(produtos, produtosBanco);
    // the totals: each kind's count, then every line
    QString totais;
    for (const QString& l : tipo.value("90"))
        totais += l.mid(30, 95);
    for (const char* t : {"50", "54", "75"})
        EXPECT_TRUE(totais.contains(QLatin1String(t) + QString::number(tipo.value(QLatin1String(t)).size()).rightJustified(8, QLatin1Char('0'))))
            << t << " " << totais.toStdString();
    EXPECT_TRUE(totais.contains(QStringLiteral("61") + QString::number(tipo.value("61").size() + tipo.value("61R").size()).rightJustified(8, QLatin1Char('0'))))
        << totais.toStdString();
    EXPECT_TRUE(totais.contains(QStringLiteral("99") + QString::number(linhas.size()).rightJustified(8, QLatin1Char('0')))) << totais.toStdString();
}

} // namespace

TEST_F(SegundaSemana, DoPedidoAoBackup)
{
    RoteiroDialogos dialogos;
    dialogos.Permitir(QStringLiteral("Erro ao verificar atualizações"));
    Condutor condutor;
    int pedido = 0;
    QStringList conferencia, pagarEmAberto, balancoFechado, emLinha;
    QString restaurado, portaEtiquetas;
    bool recusadas = false;
    const int codigo = PercorrerNoPrograma(condutor, dialogos, [&] {
        Semana s(condutor, dialogos);
        Equipar(s);
        s.notaCaixas = notaCaixas;
        s.certificadoCafe = certificadoCafe;
        try {
            s.PercorrerSemana();
        } catch (...) {
            pedido = s.pedido;
            conferencia = s.conferencia;
            pagarEmAberto = s.pagarEmAberto;
            balancoFechado = s.balancoFechado;
            emLinha = s.emLinha;
            recusadas = s.recusadas;
            restaurado = s.restaurado;
            portaEtiquetas = s.portaEtiquetas;
            throw;
        }
        pedido = s.pedido;
        conferencia = s.conferencia;
        pagarEmAberto = s.pagarEmAberto;
        balancoFechado = s.balancoFechado;
        emLinha = s.emLinha;
        recusadas = s.recusadas;
        restaurado = s.restaurado;
        portaEtiquetas = s.portaEtiquetas;
    });
    EXPECT_EQ(codigo, 0);
    EXPECT_TRUE(dialogos.Cumprido()) << dialogos.Pendentes().join(QStringLiteral(" / ")).toStdString();

    // Pedro saw himself on line, and no screen he may not see stayed open
    EXPECT_TRUE(emLinha.contains(QStringLiteral("PEDRO SOUZA"))) << emLinha.join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(recusadas);

    TCrvConexao conexao;
    conexao.Params.Database = banco;
    conexao.Params.User_Name = QStringLiteral("SYSDBA");
    conexao.Open();
    // the order: invoiced by the counter's sale, which took its customer
    EXPECT_EQ(ValorConsulta(conexao, "SELECT p.SITUACAO || '/' || v.TOTAL_NF || '/' || v.ID_CLIENTE FROM PEDIDOS p JOIN VENDAS v "
                                     "ON v.ID_PEDIDO = p.CODIGO WHERE p.CODIGO = :P", {{"P", pedido}}).toString(),
              ValorConsulta(conexao, "SELECT 'FATURADO/7.00/' || CODIGO FROM CAD_CLIENTES WHERE NOME = 'JOAO PEREIRA'").toString());
    // and its NFC-e names him
    {
        const QString chave = ValorConsulta(conexao, "SELECT NFE_CHAVEACESSO FROM VENDAS WHERE ID_PEDIDO = :P", {{"P", pedido}})
                                  .toString().trimmed();
        ASSERT_EQ(chave.size(), 44);
        QByteArray xml;
        for (QDirIterator it(raiz, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext() && xml.isEmpty();) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                if (const QByteArray x = f.readAll(); x.contains("Id=\"NFe" + chave.toLatin1() + "\""))
                    xml = x;
        }
        ASSERT_FALSE(xml.isEmpty()) << chave.toStdString();
        const QString dest = QRegularExpression(QStringLiteral("<dest>.*</dest>")).match(QString::fromUtf8(xml)).captured(0);
        EXPECT_TRUE(dest.contains(QStringLiteral("<CPF>52998224725</CPF>"))) << xml.toStdString();
    }
    // stock: the first day's, less the order's two waters, the two boxes of 12 colas in; the count
    // reversed gave back the water it had taken; both still sold by the unit
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(UNIDADE || ':' || ESTOQUESALDO, ',') FROM (SELECT UNIDADE, ESTOQUESALDO FROM "
                                     "CAD_PRODUTOS WHERE EMPRESA = (SELECT MIN(EMPRESA) FROM CONFIG_EMPRESAS) ORDER BY CODIGO)").toString(),
              "UN:69.0000,UN:50.0000");
    EXPECT_EQ(balancoFechado.join(QLatin1Char('\n')).count(QStringLiteral("|68,0000|")), 1) << balancoFechado.join(QLatin1Char('\n')).toStdString();
    // the purchase changed neither the cola's price nor its taxes (the water's, made the same way)
    EXPECT_EQ(ValorConsulta(conexao, "SELECT PRC_VENDA || '|' || COALESCE(ID_CST_PIS, '') || '|' || COALESCE(ID_CST_COFINS, '') || '|' || "
                                     "COALESCE(ID_CST_IPI, '') FROM CAD_PRODUTOS WHERE REFERENCIA = 'COLA2L'").toString(),
              ValorConsulta(conexao, "SELECT '9.90|' || COALESCE(ID_CST_PIS, '') || '|' || COALESCE(ID_CST_COFINS, '') || '|' || "
                                     "COALESCE(ID_CST_IPI, '') FROM CAD_PRODUTOS WHERE REFERENCIA = 'AGUA500'").toString());
    // titles: the purchase's payable paid from the register, the customer's receivable received
    EXPECT_EQ(pagarEmAberto.size(), 1);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(VALOR || '/' || QUITADO || '/' || VALOR_PAGO, ',') FROM FIN_CTAPAGAR").toString(),
              "48.00/SIM/48.00");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(DOCUMENTO || '/' || VALOR || '/' || QUITADO || '/' || VALOR_PAGO, ',') FROM FIN_CTARECEBER "
                                     "WHERE DOCUMENTO STARTING WITH 'VALE'").toString(),
              "VALE-7/50.00/SIM/50.00");
    // cash: the week's register opened with 100,00, the order's 7,00 and the receivable's 50,00
    // in, the payable's 48,00 out; both registers closed and conferred into the safe to the cent
    EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(STATUS || '/' || VLR_CAIXA_DINHEIRO || '/' || CONFERIDO_COFRE, ',') FROM "
                                     "(SELECT * FROM CAIXA WHERE EMPRESA = (SELECT MIN(EMPRESA) FROM CONFIG_EMPRESAS) ORDER BY ID)").toString(),
              "FECHADO/125.90/SIM,FECHADO/109.00/SIM")
        << conferencia.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE ID_CAIXA IS NOT NULL AND DIFERENCA <> 0").toInt(), 0);
    // the deposit: out of the safe, into the account
    EXPECT_EQ(ValorConsulta(conexao, "SELECT SUM(VL_DEBITO) FROM COFRE_MOVIMENTO WHERE HISTORICO STARTING WITH 'TRANSFERENCIA'").toString(), "100");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT SUM(VLR_CREDITO) FROM CONTA_CORRENTE_MOVIMENTO").toString(), "100");
    // what the owner did as the master is logged under the master, and every entry names a user
    EXPECT_GT(ValorConsulta(conexao, "SELECT COUNT(*) FROM USUARIOLOG L JOIN CAD_USUARIO U ON U.CODIGO = L.ID_USUARIO "
                                     "WHERE U.USERNAME = 'MASTER'").toInt(), 0);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM USUARIOLOG WHERE ID_USUARIO NOT IN (SELECT CODIGO FROM CAD_USUARIO)").toInt(), 0);
    // the labels as the printer reads them: the purchase's colas, with the shop's price
    {
        QFile etiquetas(portaEtiquetas);
        ASSERT_TRUE(etiquetas.open(QIODevice::ReadOnly)) << portaEtiquetas.toStdString();
        const QString zpl = QString::fromLatin1(etiquetas.readAll());
        QStringList textos;
        for (auto it = QRegularExpression(QStringLiteral(R"(\^FO\d+,\d+\^A[^\^]*(?:\^FH_)?\^FD(.*?)\^FS)")).globalMatch(zpl); it.hasNext();)
            textos << it.next().captured(1);
        // one label per product queued, in the queue's order: both purchases flagged theirs
        const QStringList fila = ValorConsulta(conexao, "SELECT LIST(D, '|') FROM (SELECT TRIM(P.DESCRICAO) || '|R$ ' || "
                                                        "REPLACE(CAST(P.PRC_VENDA AS NUMERIC(18, 2)), '.', ',') AS D FROM ETIQUETA_IMPRESSAO E "
                                                        "JOIN CAD_PRODUTOS P ON P.CODIGO = E.FK_PRODUTO ORDER BY E.CODIGO)").toString().split(QLatin1Char('|'));
        EXPECT_EQ(textos, fila) << zpl.toStdString();
        EXPECT_TRUE(textos.join(QLatin1Char('|')).contains(QStringLiteral("REFRIGERANTE COLA 2L|R$ 9,90"))) << zpl.toStdString();
        EXPECT_EQ(ValorConsulta(conexao, "SELECT LIST(REFERENCIA || ':' || ETQ) FROM CAD_PRODUTOS WHERE ETQ = 'SIM'").toString(), "");
    }
    // the restored copy holds the week as it was when copied (the market's: the café came after),
    // and the café changed nothing of the market's: its documents, its keys and its numbering,
    // certificate and CSC are as they were before the café was made
    {
        TCrvConexao copia;
        copia.Params.Database = restaurado;
        copia.Params.User_Name = QStringLiteral("SYSDBA");
        copia.Open();
        const char* semana = "SELECT (SELECT LIST(ESTOQUESALDO, ',') FROM CAD_PRODUTOS WHERE EMPRESA = E.EMPRESA) || '|' || "
                             "(SELECT COUNT(*) FROM VENDAS WHERE EMPRESA = E.EMPRESA) || '|' || "
                             "(SELECT SUM(VL_DEBITO) FROM COFRE_MOVIMENTO WHERE ID_EMPRESA = E.EMPRESA) || '|' || "
                             "(SELECT COUNT(*) FROM FIN_CTAPAGAR WHERE QUITADO = 'SIM') FROM CONFIG_EMPRESAS E "
                             "WHERE E.EMPRESA = (SELECT MIN(EMPRESA) FROM CONFIG_EMPRESAS)";
        EXPECT_EQ(ValorConsulta(copia, semana).toString(), ValorConsulta(conexao, semana).toString());
        EXPECT_EQ(ValorConsulta(copia, "SELECT COUNT(*) FROM CONFIG_EMPRESAS").toInt(), 1);
        const char* documentos =
            "SELECT (SELECT LIST(D, ',') FROM (SELECT V.CODIGO || '/' || COALESCE(V.MODELO, '') || '/' || COALESCE(V.SERIE, '') || '/' || "
            "COALESCE(V.NUMERO_NOTAFISCAL, '') || '/' || COALESCE(V.NFE_CHAVEACESSO, '') || '/' || COALESCE(V.NFE_SITUACAOCODIGO, '') "
            "|| '/' || COALESCE(V.NFE_PROTOCOLOUSO, '') || '/' || V.TOTAL_NF AS D FROM VENDAS V WHERE V.EMPRESA = E.EMPRESA "
            "ORDER BY V.CODIGO)) || '|' || (SELECT LIST(K, ',') FROM (SELECT CHAVE || '/' || ESTADO || '/' || NUMERO AS K FROM "
            "NFE_CHAVES WHERE EMPRESA = E.EMPRESA ORDER BY CHAVE)) || '|' || E.NFCE_SEQUENCIA || '|' || E.NFE_SEQUENCIA || '|' || "
            "E.NFE_SERIE || '|' || E.NFE_CERTIFICADO_LOCAL || '|' || E.NFE_CERTIFICADO_SENHA || '|' || E.NFCE_IDCSC || '|' || "
            "E.NFCE_CSC FROM CONFIG_EMPRESAS E WHERE E.EMPRESA = (SELECT MIN(EMPRESA) FROM CONFIG_EMPRESAS)";
        const QString antes = ValorConsulta(copia, documentos).toString();
        EXPECT_FALSE(antes.isEmpty());
        EXPECT_TRUE(antes.contains(QStringLiteral("certificado-empresa.pfx"))) << antes.toStdString();
        EXPECT_EQ(ValorConsulta(conexao, documentos).toString(), antes);
    }
    // the café: its own certificate, CSC and numbering, as its owner gave them; its first NFC-e is
    // number 1 of its series 1, authorised, under its CNPJ and signed with its certificate
    {
        const QString cafe = "SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = (SELECT MAX(EMPRESA) FROM CONFIG_EMPRESAS)";
        EXPECT_EQ(ValorConsulta(conexao, cafe.arg("CNPJ || '|' || NFE_CERTIFICADO_LOCAL || '|' || NFCE_IDCSC || '|' || NFCE_CSC || '|' "
                                                  "|| NFE_SERIE || '|' || NFE_SEQUENCIA || '|' || NFCE_SEQUENCIA")).toString(),
                  "11.444.777/0001-61|" + raiz + "/certificado-cafe.pfx|000002|FEDCBA9876543210FEDCBA9876543210FEDC|1|0|1");
        const QString venda = ValorConsulta(conexao, "SELECT LIST(TRIM(MODELO) || '/' || TRIM(SERIE) || '/' || NUMERO_NOTAFISCAL || '/' "
                                                     "|| TRIM(NFE_SITUACAOCODIGO) || '/' || NFE_CHAVEACESSO) FROM VENDAS WHERE EMPRESA = "
                                                     "(SELECT MAX(EMPRESA) FROM CONFIG_EMPRESAS)").toString();
        const QStringList v = venda.split(QLatin1Char('/'));
        ASSERT_EQ(v.size(), 5) << venda.toStdString();
        EXPECT_EQ(QStringList(v.mid(0, 3)), QStringList({"65", "1", "1"})) << venda.toStdString();
        const QString chave = v[4];
        ASSERT_EQ(chave.size(), 44) << venda.toStdString();
        EXPECT_EQ(chave.mid(6, 14), "11444777000161");
        EXPECT_EQ(ValorConsulta(conexao, "SELECT ESTADO FROM NFE_CHAVES WHERE CHAVE = :C", {{"C", chave}}).toString().trimmed(),
                  "AUTORIZADA");
        QByteArray xml;
        for (QDirIterator it(raiz, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext() && xml.isEmpty();) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                if (const QByteArray x = f.readAll(); x.contains("Id=\"NFe" + chave.toLatin1() + "\""))
                    xml = x;
        }
        ASSERT_FALSE(xml.isEmpty()) << chave.toStdString();
        EXPECT_TRUE(xml.contains("<emit><CNPJ>11444777000161</CNPJ>")) << xml.toStdString();
        QFile pem(CertificadoOutraEmpresaTeste().arquivoPem);
        ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
        QByteArray der;
        for (const QByteArray& l : pem.readAll().split('\n'))
            if (!l.startsWith("-----"))
                der += l.trimmed();
        const QString assinante = QRegularExpression(QStringLiteral("<X509Certificate>([^<]*)</X509Certificate>"))
                                      .match(QString::fromLatin1(xml)).captured(1).remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_EQ(assinante, QString::fromLatin1(der)) << "the café's NFC-e is signed with another certificate";
    }
    ConferirSintegra(conexao, raiz + QStringLiteral("/sintegra-do-mes.txt"));
}

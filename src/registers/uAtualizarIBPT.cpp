#include "uAtualizarIBPT.h"

#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CrvIBPTax.h"
#include "VinculoParametros.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "TextCodec.h"
#include "PintarGrade.h"
#include "uBaseCrud.h"
#include "uCadastroComum.h"

std::function<QString(QWidget*)> TFrmAtualizarIBPT::EscolherArquivo = [](QWidget* dono) {
    return QFileDialog::getOpenFileName(dono, QStringLiteral("Abrir arquivo"), QString(), QStringLiteral("Tabela IBPTax (*.csv)"));
};

int GravarTabelaIBPT(const TCrvIBPTax& tabela)
{
    TCrvConexao* c = ConexaoPrincipal();
    TTransacaoRotina transacao(c);
    QSqlQuery q(c->Database());
    auto executar = [&q](const QString& sql) {
        if (!q.exec(sql))
            throw EDatabaseError(MensagemErroBanco(q.lastError()), q.lastError().text());
    };
    executar(QStringLiteral("DELETE FROM CAD_IBPT"));
    if (!q.prepare(QStringLiteral("INSERT INTO CAD_IBPT (ID, EXTIPI, TIPO, DESCRICAO, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, "
                                  "ALIQ_MUNICIPAL, VIGENCIAINICIO, VIGENCIAFIM, CHAVE, VERSAO, FONTE) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        throw EDatabaseError(MensagemErroBanco(q.lastError()), q.lastError().text());
    auto gravar = [&](const QString& id, const QString& ex, int tipo, const QString& descricao, Currency nacional,
                      Currency importado, Currency estadual, Currency municipal) {
        const QVariantList valores = {id, ex, tipo, descricao, ValorParametro(nacional), ValorParametro(importado),
                                      ValorParametro(estadual), ValorParametro(municipal),
                                      tabela.VigenciaInicio.isValid() ? QVariant(tabela.VigenciaInicio) : QVariant(),
                                      tabela.VigenciaFim.isValid() ? QVariant(tabela.VigenciaFim) : QVariant(), tabela.ChaveArquivo,
                                      tabela.VersaoArquivo, tabela.Fonte};
        VincularValores(q, valores);
        if (!q.exec())
            throw EDatabaseError(MensagemErroBanco(q.lastError()), q.lastError().text());
    };
    gravar(QStringLiteral("00000000"), QString(), 0, QStringLiteral("DIVERSOS"), Currency(), Currency(), Currency(), Currency());
    int gravados = 1;
    QSet<QString> vistos{QStringLiteral("00000000")};
    for (int i = 0; i < tabela.Itens.Count(); ++i) {
        const TCrvIBPTaxRegistro& r = tabela.Itens.Items(i);
        if (r.NCM.size() != 8 || vistos.contains(r.NCM))
            continue;
        vistos.insert(r.NCM);
        gravar(r.NCM, r.Excecao, r.Tabela, r.Descricao, r.FederalNacional, r.FederalImportado, r.Estadual, r.Municipal);
        ++gravados;
    }
    transacao.Commit();
    return gravados;
}

TFrmAtualizarIBPT::TFrmAtualizarIBPT(QWidget* parent) : TFrmBaseHeranca(parent)
{
    setWindowTitle(QStringLiteral("Atualizar IBPT"));
    FrmFrameBarraTop1->LblBarraTitulo->setText(QStringLiteral("Atualizar IBPT"));
    auto* topo = new QWidget(this);
    auto* lt = new QFormLayout(topo);
    edtArquivo = new QLineEdit(topo);
    edtArquivo->setObjectName(QStringLiteral("edtArquivo"));
    btnAbrir = new QPushButton(QStringLiteral("..."), topo);
    btnAbrir->setObjectName(QStringLiteral("btnAbrir"));
    btnAtualizar = new QPushButton(QStringLiteral("Atualizar"), topo);
    btnAtualizar->setObjectName(QStringLiteral("btnAtualizar"));
    auto* la = new QHBoxLayout;
    la->addWidget(edtArquivo, 1);
    la->addWidget(btnAbrir);
    la->addWidget(btnAtualizar);
    lt->addRow(QStringLiteral("Caminho do Arquivo"), la);
    auto rotulo = [&](const char* nome, const QString& texto) {
        auto* l = new QLabel(texto, topo);
        l->setObjectName(QLatin1String(nome));
        lt->addRow(l);
        return l;
    };
    lblVersao = rotulo("lblVersao", QStringLiteral("Versão:"));
    lblQuantidade = rotulo("lblQuantidade", QStringLiteral("Quantidade de itens: "));
    lblVigencia = rotulo("lblVigencia", QStringLiteral("Vigência: "));
    lblChave = rotulo("lblChave", QStringLiteral("Chave: "));
    lblFonte = rotulo("lblFonte", QStringLiteral("Fonte:"));
    LayoutPrincipal->addWidget(topo);

    PageControl1 = new QTabWidget(this);
    auto* dados = new QWidget(PageControl1);
    auto* ld = new QVBoxLayout(dados);
    edtPesquisa = new QLineEdit(dados);
    edtPesquisa->setObjectName(QStringLiteral("edtPesquisa"));
    edtPesquisa->setPlaceholderText(QStringLiteral("Digite aqui o NCM"));
    ld->addWidget(edtPesquisa);
    QryIBPT = new TCrvQuery(ConexaoPrincipal(), this);
    QryIBPT->ReadOnly = true;
    QryIBPT->SetSQL(QStringLiteral("SELECT ID, EXTIPI, TIPO, DESCRICAO, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL "
                                   "FROM CAD_IBPT WHERE ID LIKE :ID ORDER BY ID"));
    DefinirColunasGrade(QryIBPT, {{QStringLiteral("ID"), QStringLiteral("NCM")},
                                  {QStringLiteral("EXTIPI"), QStringLiteral("EX")},
                                  {QStringLiteral("TIPO"), QStringLiteral("Tipo")},
                                  {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                                  {QStringLiteral("ALIQ_NACIONAL"), QStringLiteral("Nacional")},
                                  {QStringLiteral("ALIQ_IMPORTADO"), QStringLiteral("Importado")},
                                  {QStringLiteral("ALIQ_ESTADUAL"), QStringLiteral("Estadual")},
                                  {QStringLiteral("ALIQ_MUNICIPAL"), QStringLiteral("Municipal")}});
    DBGrid1 = GradeLeitura(dados, QryIBPT, QStringLiteral("DBGrid1"));
    ld->addWidget(DBGrid1, 1);
    PageControl1->addTab(dados, QStringLiteral("Dados importados"));
    memErros = new QPlainTextEdit(PageControl1);
    memErros->setObjectName(QStringLiteral("memErros"));
    memErros->setReadOnly(true);
    PageControl1->addTab(memErros, QStringLiteral("Erros"));
    PageControl1->setCurrentIndex(0);
    LayoutPrincipal->addWidget(PageControl1, 1);
    btnSair = new QPushButton(QStringLiteral("Esc | Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    LayoutPrincipal->addWidget(btnSair);

    auto acao = [this](const std::function<void()>& f) {
        return [f] {
            try {
                f();
            } catch (const std::exception& e) {
                TratarExcecaoPadrao(e);
            }
        };
    };
    connect(btnAbrir, &QPushButton::clicked, this, acao([this] {
        const QString a = EscolherArquivo ? EscolherArquivo(this) : QString();
        if (a.isEmpty())
            MsgInformacao(QStringLiteral("Arquivo Inválido!"));
        else
            edtArquivo->setText(a);
    }));
    connect(btnAtualizar, &QPushButton::clicked, this, acao([this] { Atualizar(); }));
    connect(edtPesquisa, &QLineEdit::textChanged, this, acao([this] { Pesquisar(); }));
    connect(edtPesquisa, &QLineEdit::returnPressed, this, acao([this] { Pesquisar(); }));
    connect(btnSair, &QPushButton::clicked, this, [this] { FecharTela(this); });
}

TFrmAtualizarIBPT::~TFrmAtualizarIBPT() { DBGrid1->setModel(nullptr); }

bool TFrmAtualizarIBPT::FormKeyDown(QKeyEvent* k, QWidget* alvo)
{
    if (k->key() == Qt::Key_Escape) {
        btnSair->click();
        return true;
    }
    return TFrmBaseHeranca::FormKeyDown(k, alvo);
}

void TFrmAtualizarIBPT::Pesquisar()
{
    QryIBPT->Close();
    QryIBPT->ParamByName(QStringLiteral("ID")).SetAsString(QLatin1Char('%') + edtPesquisa->text().trimmed() + QLatin1Char('%'));
    QryIBPT->Open();
}

void TFrmAtualizarIBPT::Atualizar()
{
    if (!QFile::exists(edtArquivo->text())) {
        MsgInformacao(QStringLiteral("Arquivo não existe!"));
        return;
    }
    memErros->clear();
    memErros->setUpdatesEnabled(false);
    btnAtualizar->setEnabled(false);
    struct Depois
    {
        TFrmAtualizarIBPT* t;
        ~Depois()
        {
            t->btnAtualizar->setEnabled(true);
            t->memErros->setUpdatesEnabled(true);
        }
    } depois{this};
    TCrvIBPTax tabela;
    tabela.OnErroImportacao = [this](const QString& linha, const QString& erro) {
        memErros->appendPlainText(linha);
        memErros->appendPlainText(erro);
        memErros->appendPlainText(QString());
    };
    if (!tabela.AbrirTabela(edtArquivo->text()))
        return;
    lblVersao->setText(QStringLiteral("Versão: ") + tabela.VersaoArquivo);
    lblVigencia->setText(QStringLiteral("Vigência: ") + tabela.VigenciaInicio.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" a ")
                         + tabela.VigenciaFim.toString(QStringLiteral("dd/MM/yyyy")));
    lblChave->setText(QStringLiteral("Chave: ") + tabela.ChaveArquivo);
    lblFonte->setText(QStringLiteral("Fonte: ") + tabela.Fonte);
    const int gravados = GravarTabelaIBPT(tabela);
    lblQuantidade->setText(QStringLiteral("Quantidade de itens: ") + QString::number(gravados));
    Pesquisar();
}

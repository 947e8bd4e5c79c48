/*
 * Replaces the stored CAD_IBPT tax table with the NCM rows of an IBPT file, and provides the
 * screen that starts the import and browses the result. Both import functions hand records one at
 * a time to a writer, which opens its transaction only at the first row worth storing and commits
 * once, at the end. The writer raises ECrvIBPTax for a row it refuses, so that row can be reported
 * and the others still go in. After an import that stored rows, the screen fills its labels from
 * the table object and runs the NCM search again.
 */
#include "uAtualizarIBPT.h"

#include <QFile>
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
#include <memory>
#include <tuple>
#include <unordered_map>

#include "App.Mensagens.h"
#include "CatalogoAtos.h"
#include "App.SQL.h"
#include "DialogoArquivo.h"
#include "CrvIBPTax.h"
#include "VinculoParametros.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "TextCodec.h"
#include "PintarGrade.h"
#include "uBaseCrud.h"
#include "uCadastroComum.h"

// An empty result counts as no choice: the button's handler then shows "Arquivo Inválido!" and
// leaves the path field as it was.
std::function<QString(QWidget*)> TFrmAtualizarIBPT::EscolherArquivo = [](QWidget* dono) {
    return AbrirArquivo(dono, QStringLiteral("Abrir arquivo"), QStringLiteral("Tabela IBPTax (*.csv)"));
};

namespace {

// Writes CAD_IBPT from items as they are read: the transaction, the emptying and the "DIVERSOS"
// row begin with the first item (the file's dates and version are known by then), so a table
// without items changes nothing.
class TGravacaoIBPT
{
public:
    // Keeps a reference, so the table must outlive this object. Its dates, version, key and source
    // are read again for each row written; they may be filled after construction, but must be
    // there before the first item is stored.
    explicit TGravacaoIBPT(const TCrvIBPTax& tabela) : m_tabela(tabela) {}

    // The order of the checks matters. A row claims its code only after passing the length checks,
    // so if the first row of 01012100 is refused for a long description, the next row of that code
    // is the one stored.
    void Item(const TCrvIBPTaxRegistro& r)
    {
        // services (NBS, the municipal list) have no place in an NCM table: skipped, not errors
        if (r.Tabela != tabNCM)
            return;
        // The rule is eight characters, not eight digits: a code with letters passes and is
        // tracked in the text map.
        if (r.NCM.size() != 8)
            throw ECrvIBPTax(QStringLiteral("Registro não gravado, código \"%1\" com %2 caracteres: só códigos NCM de 8 "
                                            "caracteres são gravados")
                                 .arg(r.NCM)
                                 .arg(r.NCM.size()));
        // a field longer than its column is this line's fault: refused alone, the others go on
        const QHash<QString, int>& tamanhos = TamanhosColunasTexto(QStringLiteral("CAD_IBPT"));
        // Pointers to the two texts avoid copying them for each row. The display name holds UTF-8
        // bytes and is decoded as such, while the column name is plain ASCII.
        for (const auto& [coluna, nome, texto] : {std::tuple{"EXTIPI", "EX", &r.Excecao}, {"DESCRICAO", "descrição", &r.Descricao}}) {
            // A column whose size is not known gives -1, which turns the check off for it.
            const int maximo = tamanhos.value(QLatin1String(coluna), -1);
            if (maximo >= 0 && texto->size() > maximo)
                throw ECrvIBPTax(QStringLiteral("Registro inválido, %1 com %2 caracteres, mais que os %3 aceitos")
                                     .arg(QString::fromUtf8(nome))
                                     .arg(texto->size())
                                     .arg(maximo));
        }
        // the first row of a code is the one looked up; its other EX rows are skipped on purpose
        if (PrimeiraLinha(r.NCM, r.Linha) != r.Linha)
            return;
        // Reached only by a row that passed every check, so a file made up of refused or skipped
        // rows never empties the table.
        if (!m_transacao)
            Iniciar();
        Gravar(r.NCM, r.Excecao, r.Tabela, r.Descricao, r.FederalNacional, r.FederalImportado, r.Estadual, r.Municipal);
        ++m_itens;
    }

    // The only commit is here; if an exception keeps the caller from reaching it, nothing is
    // committed. Three items give 4 with the "DIVERSOS" row. With mesmoSemItens and no item
    // stored, the table is still emptied, keeps just "DIVERSOS", and the result is 1.
    int Concluir(bool mesmoSemItens = false)
    {
        if (!m_transacao && mesmoSemItens)
            Iniciar();
        if (!m_transacao)
            return 0;
        m_transacao->Commit();
        return m_itens + 1; // with "DIVERSOS"
    }

private:
    // QSqlQuery reports failure through its return value; this turns it into an exception so that
    // the import stops.
    void Executar(const QString& sql)
    {
        if (!m_q->exec(sql))
            throw EDatabaseError(MensagemErroBanco(m_q->lastError()), m_q->lastError().text());
    }

    // The transaction must exist before the DELETE, so that the emptying and the new rows become
    // visible together. The INSERT is prepared once here and Gravar runs it again for each row,
    // which saves preparing it thousands of times.
    void Iniciar()
    {
        TCrvConexao* c = ConexaoPrincipal();
        m_transacao = std::make_unique<TTransacaoRotina>(c);
        m_q = std::make_unique<QSqlQuery>(c->Database());
        Executar(QStringLiteral("DELETE FROM CAD_IBPT"));
        if (!m_q->prepare(QStringLiteral("INSERT INTO CAD_IBPT (ID, EXTIPI, TIPO, DESCRICAO, ALIQ_NACIONAL, ALIQ_IMPORTADO, "
                                         "ALIQ_ESTADUAL, ALIQ_MUNICIPAL, VIGENCIAINICIO, VIGENCIAFIM, CHAVE, VERSAO, FONTE) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
            throw EDatabaseError(MensagemErroBanco(m_q->lastError()), m_q->lastError().text());
        PrimeiraLinha(QStringLiteral("00000000"), 0);
        Gravar(QStringLiteral("00000000"), QString(), 0, QStringLiteral("DIVERSOS"), Currency(), Currency(), Currency(), Currency());
    }

    // The line where an 8-character code was first seen (`linha` when now); codes of digits are
    // kept as numbers (a few bytes each).
    int PrimeiraLinha(const QString& ncm, int linha)
    {
        bool numero = false;
        // A number identifies the code because the codes here all have eight characters, so
        // leading zeros lose nothing. toUInt also accepts a sign: "+1012100" would share the key
        // 1012100 with "01012100", and the test for a leading digit sends it to the text map
        // instead.
        const uint n = ncm.toUInt(&numero);
        if (numero && ncm.front().isDigit())
            return m_numeros.try_emplace(n, linha).first->second;
        return m_textos.try_emplace(ncm, linha).first->second;
    }

    void Gravar(const QString& id, const QString& ex, int tipo, const QString& descricao, Currency nacional, Currency importado,
                Currency estadual, Currency municipal)
    {
        const TCrvIBPTax& t = m_tabela;
        // The placeholders are positional, so this list must keep the column order of the INSERT
        // in Iniciar. A date that is not valid is stored as NULL.
        const QVariantList valores = {id, ex, tipo, descricao, ValorParametro(nacional), ValorParametro(importado),
                                      ValorParametro(estadual), ValorParametro(municipal),
                                      t.VigenciaInicio.isValid() ? QVariant(t.VigenciaInicio) : QVariant(),
                                      t.VigenciaFim.isValid() ? QVariant(t.VigenciaFim) : QVariant(), t.ChaveArquivo,
                                      t.VersaoArquivo, t.Fonte};
        VincularValores(*m_q, valores);
        if (!m_q->exec())
            throw EDatabaseError(MensagemErroBanco(m_q->lastError()), m_q->lastError().text());
    }

    const TCrvIBPTax& m_tabela;
    // Declared before the query, so the query is destroyed first and the transaction after it.
    std::unique_ptr<TTransacaoRotina> m_transacao;
    std::unique_ptr<QSqlQuery> m_q;
    std::unordered_map<uint, int> m_numeros;
    std::unordered_map<QString, int> m_textos;
    int m_itens = 0; // the file's items stored
};

} // namespace

int GravarTabelaIBPT(const TCrvIBPTax& tabela)
{
    TGravacaoIBPT g(tabela);
    for (int i = 0; i < tabela.Itens.Count(); ++i) {
        // The try is inside the loop, so a refused item is reported with its line and the next
        // ones go on. Only ECrvIBPTax is caught; other exceptions leave the function before the
        // commit.
        try {
            g.Item(tabela.Itens.Items(i));
        } catch (const ECrvIBPTax& e) {
            if (tabela.OnErroImportacao)
                tabela.OnErroImportacao(tabela.Itens.Items(i).NCM,
                                        QStringLiteral("Linha %1: %2").arg(tabela.Itens.Items(i).Linha).arg(e.Message()));
        }
    }
    // With true the table is replaced even when no item could be stored, unlike the import from a
    // file.
    return g.Concluir(true);
}

int ImportarArquivoIBPT(const QString& arquivo, TCrvIBPTax& tabela)
{
    TGravacaoIBPT g(tabela);
    // The lambda refers to the local writer, so it is valid only during this call. An exception
    // out of the read skips Concluir, and with it the commit.
    tabela.LerArquivo(arquivo, [&g](const TCrvIBPTaxRegistro& r) { g.Item(r); });
    return g.Concluir();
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
    QryIBPT->PacketRecords = 100; // a state's table has tens of thousands of rows
    // Only set up here; Pesquisar gives :ID its value and opens the query.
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

    // Wraps a handler so that its exceptions are shown to the user instead of escaping into Qt's
    // event loop. The returned lambda holds its own copy of f, because it runs long after this
    // constructor has ended.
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

// Detaches the grid from its model while both exist; the child objects are deleted only after this
// body.
TFrmAtualizarIBPT::~TFrmAtualizarIBPT() { DBGrid1->setModel(nullptr); }

bool TFrmAtualizarIBPT::FormKeyDown(QKeyEvent* k, QWidget* alvo)
{
    if (k->key() == Qt::Key_Escape) {
        btnSair->click();
        return true;
    }
    return TFrmBaseHeranca::FormKeyDown(k, alvo);
}

// Finds the typed text anywhere in the code: "0101" becomes "%0101%". An empty field gives "%%",
// which matches all codes.
void TFrmAtualizarIBPT::Pesquisar()
{
    QryIBPT->Close();
    QryIBPT->ParamByName(QStringLiteral("ID")).SetAsString(QLatin1Char('%') + edtPesquisa->text().trimmed() + QLatin1Char('%'));
    QryIBPT->Open();
}

void TFrmAtualizarIBPT::Atualizar()
{
    // Held until the function returns, so it covers the whole import and the reload of the grid.
    const TAtoEmCurso ato = IniciarAto(TAto::ImportacaoIBPT);
    if (!ato)
        return;
    if (!QFile::exists(edtArquivo->text())) {
        MsgInformacao(QStringLiteral("Arquivo não existe!"));
        return;
    }
    memErros->clear();
    // Stops the repainting for each appended line; the guard below turns it on again.
    memErros->setUpdatesEnabled(false);
    btnAtualizar->setEnabled(false);
    // Restores the button and the painting on each way out, whether by an early return or an
    // exception.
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
    // a file of bad lines lists the first ones and counts the rest
    int erros = 0;
    // With 1200 bad lines, the first 1000 are listed and the other 200 only raise the counter.
    tabela.OnErroImportacao = [this, &erros](const QString& linha, const QString& erro) {
        if (++erros > kErrosListados)
            return;
        memErros->appendPlainText(linha);
        memErros->appendPlainText(erro);
        memErros->appendPlainText(QString());
    };
    // Destroyed before the guard above, so the closing line is added while painting is still off.
    // It holds a reference to the counter and so sees the final number, also when the import
    // throws.
    struct Resumo
    {
        QPlainTextEdit* m;
        const int& erros;
        ~Resumo()
        {
            if (erros > kErrosListados)
                m->appendPlainText(QStringLiteral("... e mais %1 linhas com erro.").arg(erros - kErrosListados));
        }
    } resumo{memErros, erros};
    const int gravados = ImportarArquivoIBPT(edtArquivo->text(), tabela);
    // Nothing was stored, so the labels go on describing the table that is still in the database.
    if (gravados == 0)
        return;
    lblVersao->setText(QStringLiteral("Versão: ") + tabela.VersaoArquivo);
    lblVigencia->setText(QStringLiteral("Vigência: ") + tabela.VigenciaInicio.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" a ")
                         + tabela.VigenciaFim.toString(QStringLiteral("dd/MM/yyyy")));
    lblChave->setText(QStringLiteral("Chave: ") + tabela.ChaveArquivo);
    lblFonte->setText(QStringLiteral("Fonte: ") + tabela.Fonte);
    lblQuantidade->setText(QStringLiteral("Quantidade de itens: ") + QString::number(gravados));
    Pesquisar();
}

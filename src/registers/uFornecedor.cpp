/*
 * Builds the registration screens of suppliers, carriers and staff on one shared page. The common
 * constructor receives the table, title, query and person type, and creates the header, document,
 * address and notes controls bound to QryCadastro. Each derived constructor then adds any rows of
 * its own and places the address pages last, so they end up below the other fields. The new and
 * edit buttons extend the base behaviour by deciding when the person type may be changed.
 */
#include "uFornecedor.h"

#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "App.Mensagens.h"
#include "DBControls.h"
#include "uCadastroComum.h"
#include "uColaborador.h"
#include "uTransportadora.h"

TFrmPessoaPaginaUnica::TFrmPessoaPaginaUnica(QWidget* parent, const QString& tabela, const QString& titulo, const QString& sql,
                                             const QString& tipoNovo)
    : TFrmCadastroPessoa(parent), m_tipoNovo(tipoNovo)
{
    m_tabela = tabela;
    // The same column that edtIE is bound to below; the two must change together.
    m_colunaIE = QStringLiteral("RG_IE");
    Titulo(titulo);
    QryCadastro->SetSQL(sql);
    DefinirColunasGrade(QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                      {QStringLiteral("NOME"), QStringLiteral("Nome | Razão Social")},
                                      {QStringLiteral("CPF_CNPJ"), QStringLiteral("CPF | CNPJ")},
                                      {QStringLiteral("CELULAR"), QStringLiteral("Celular")},
                                      {QStringLiteral("END_CIDADE"), QStringLiteral("Município")},
                                      {QStringLiteral("END_UF"), QStringLiteral("UF")}});
    // The type is copied into the handler because it runs long after the constructor's parameter
    // is gone. An empty type falls back to J.
    QryCadastro->OnNewRecord = [tipo = tipoNovo.isEmpty() ? QStringLiteral("J") : tipoNovo](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("DATA_CADASTRO")).SetAsDate(QDate::currentDate());
        q.FieldByName(QStringLiteral("TIPO")).SetAsString(tipo);
        q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM"));
    };

    CriarCabecalho();
    // The activated signal comes from a choice made by the user, not from code setting the index,
    // so showing another record does not move the focus. EditCNPJ is read when the signal fires,
    // which is why it may be created on the next line.
    connect(RadioTipo, &QComboBox::activated, this, [this] { EditCNPJ->setFocus(); });
    EditCNPJ = CriarEditCNPJ(AreaCadastro, LayoutCadastro, SpeedButton3);
    edtIE = CampoMaiusculo(this, QStringLiteral("Inscrição Estadual"), QStringLiteral("RG_IE"), 200);
    m_edtIE = edtIE;
    m_focoCNPJ = edtIE;
    edtFantasia = CampoMaiusculo(this, QStringLiteral("Nome Fantasia"), QStringLiteral("NOME_FANTASIA"), 500);
    // Derived constructors add their rows through this pointer, which here is the page's main
    // layout.
    LayoutDados = LayoutCadastro;
    // Creates the tab widget that receives the notes tab below, so it has to come first. The tabs
    // are not placed in the layout here; that is left to the derived constructors.
    CriarEndereco(Endereco, AreaCadastro, QString(), 8);
    memObs = new QPlainTextEdit(AreaCadastro);
    memObs->setObjectName(QStringLiteral("memObs"));
    TDBVinculo::Ligar(memObs, QryCadastro, QStringLiteral("OBS"));
    Endereco.Paginas->addTab(memObs, QStringLiteral("Detalhes"));
}

void TFrmPessoaPaginaUnica::btnNovoClick()
{
    TFrmCadastroPessoa::btnNovoClick();
    // If the base did not start an insertion, the record shown is an existing one and its type
    // must stay as it is.
    if (QryCadastro->State() != TDataSetState::dsInsert)
        return;
    // Undoes the lock left by an earlier edit.
    RadioTipo->setEnabled(true);
    // An empty type means the screen chooses its own in OnNewRecord, as the staff one does with F,
    // so it is not overwritten.
    if (!m_tipoNovo.isEmpty())
        DefinirCampo(QStringLiteral("TIPO"), m_tipoNovo);
}

// The person type is fixed once a record exists: the selector is locked as soon as editing has
// begun, and btnNovoClick unlocks it.
void TFrmPessoaPaginaUnica::btnEditarClick()
{
    TFrmCadastroPessoa::btnEditarClick();
    if (QryCadastro->State() == TDataSetState::dsEdit)
        RadioTipo->setEnabled(false);
}

TFrmFornecedor::TFrmFornecedor(QWidget* parent)
    : TFrmPessoaPaginaUnica(parent, QStringLiteral("CAD_FORNECEDOR"), QStringLiteral("Cadastro de Fornecedores"),
                            QStringLiteral("SELECT * FROM CAD_FORNECEDOR WHERE UPPER(NOME) LIKE UPPER(:Procurar) /*where*/"),
                            QStringLiteral("J"))
{
    LayoutDados->addRow(Endereco.Paginas);
}

// Differs from the supplier screen only in its table, title and query.
TFrmTransportadora::TFrmTransportadora(QWidget* parent)
    : TFrmPessoaPaginaUnica(parent, QStringLiteral("CAD_TRANSPORTADORA"), QStringLiteral("Cadastro de Transportadoras"),
                            QStringLiteral("SELECT * FROM CAD_TRANSPORTADORA WHERE UPPER(NOME) LIKE UPPER(:Procurar) /*where*/"),
                            QStringLiteral("J"))
{
    LayoutDados->addRow(Endereco.Paginas);
}

// Passes an empty type, so btnNovoClick leaves alone the one set by the handler below.
TFrmColaborador::TFrmColaborador(QWidget* parent)
    : TFrmPessoaPaginaUnica(parent, QStringLiteral("CAD_COLABORADOR"), QStringLiteral("Cadastro de Colaborador"),
                            QStringLiteral("SELECT * FROM CAD_COLABORADOR WHERE NOME like :procurar /*where*/"), QString())
{
    // Replaces the handler set by the common constructor instead of adding to it, so the
    // registration date and active flag are repeated here. New staff start as a natural person (F)
    // and a salesperson.
    QryCadastro->OnNewRecord = [](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("DATA_CADASTRO")).SetAsDate(QDate::currentDate());
        q.FieldByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("F"));
        q.FieldByName(QStringLiteral("CLASSIFICACAO")).SetAsString(QStringLiteral("VENDEDOR"));
        q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM"));
    };
    QryCadastro->Campo(QStringLiteral("COMISSAO")).SetDisplayFormat(QStringLiteral("#,##0.00"));
    // The stored classification is the second text; VENDEDOR must match the default given to new
    // records above.
    cbClassificacao = CampoCombo(this, QStringLiteral("Classificação"), QStringLiteral("CLASSIFICACAO"),
                                 {{QStringLiteral("Vendedor(a)"), QStringLiteral("VENDEDOR")},
                                  {QStringLiteral("Representante"), QStringLiteral("REPRESENTANTE")},
                                  {QStringLiteral("Operador(a) de Caixa"), QStringLiteral("OPERADORCAIXA")},
                                  {QStringLiteral("Gerente/Adm"), QStringLiteral("GERENTE")}});
    edtSalario = CampoTexto(QStringLiteral("Salário"), QStringLiteral("SALARIO"), 140);
    edtComissao = CampoTexto(QStringLiteral("Comissão (%)"), QStringLiteral("COMISSAO"), 100);
    // Added after the staff fields so that the address and notes tabs stay at the bottom.
    LayoutDados->addRow(Endereco.Paginas);
}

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
    m_colunaIE = QStringLiteral("RG_IE");
    Titulo(titulo);
    QryCadastro->SetSQL(sql);
    DefinirColunasGrade(QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                      {QStringLiteral("NOME"), QStringLiteral("Nome | Razão Social")},
                                      {QStringLiteral("CPF_CNPJ"), QStringLiteral("CPF | CNPJ")},
                                      {QStringLiteral("CELULAR"), QStringLiteral("Celular")},
                                      {QStringLiteral("END_CIDADE"), QStringLiteral("Município")},
                                      {QStringLiteral("END_UF"), QStringLiteral("UF")}});
    QryCadastro->OnNewRecord = [tipo = tipoNovo.isEmpty() ? QStringLiteral("J") : tipoNovo](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("DATA_CADASTRO")).SetAsDate(QDate::currentDate());
        q.FieldByName(QStringLiteral("TIPO")).SetAsString(tipo);
        q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM"));
    };

    edtCodigo = CampoTexto(QStringLiteral("Código"), QStringLiteral("CODIGO"), 80);
    edtCodigo->setReadOnly(true);
    edtCodigo->setFocusPolicy(Qt::NoFocus);
    edtNome = CampoMaiusculo(this, QStringLiteral("Nome | Razão Social"), QStringLiteral("NOME"), 500);
    RadioTipo = CampoCombo(this, QStringLiteral("Tipo de Cadastro"), QStringLiteral("TIPO"),
                           {{QStringLiteral("Juridica"), QStringLiteral("J")}, {QStringLiteral("Física"), QStringLiteral("F")}});
    RadioTipo->setObjectName(QStringLiteral("RadioTipo"));
    connect(RadioTipo, &QComboBox::activated, this, [this] { EditCNPJ->setFocus(); });
    cbAtivo = CampoCombo(this, QStringLiteral("Cadastro Ativo"), QStringLiteral("ATIVO"),
                         {{QStringLiteral("Sim"), QStringLiteral("SIM")}, {QStringLiteral("Não"), QStringLiteral("NAO")}});
    EditCNPJ = EditLigado(AreaCadastro, QryCadastro, QStringLiteral("CPF_CNPJ"), QStringLiteral("EditCNPJ"));
    PrepararDocumento(EditCNPJ, 14);
    SpeedButton3 = new QPushButton(QStringLiteral("Consultar"), AreaCadastro);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setFocusPolicy(Qt::NoFocus);
    auto* cnpj = new QHBoxLayout;
    cnpj->addWidget(EditCNPJ);
    cnpj->addWidget(SpeedButton3);
    LayoutCadastro->addRow(QStringLiteral("CNPJ"), cnpj);
    edtIE = CampoMaiusculo(this, QStringLiteral("Inscrição Estadual"), QStringLiteral("RG_IE"), 200);
    m_edtIE = edtIE;
    edtFantasia = CampoMaiusculo(this, QStringLiteral("Nome Fantasia"), QStringLiteral("NOME_FANTASIA"), 500);
    LayoutDados = LayoutCadastro;
    CriarEndereco(Endereco, AreaCadastro, QString(), 8);
    memObs = new QPlainTextEdit(AreaCadastro);
    memObs->setObjectName(QStringLiteral("memObs"));
    TDBVinculo::Ligar(memObs, QryCadastro, QStringLiteral("OBS"));
    Endereco.Paginas->addTab(memObs, QStringLiteral("Detalhes"));
    connect(SpeedButton3, &QPushButton::clicked, this, [this] {
        try {
            BuscarCNPJ(edtIE);
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    });
}

void TFrmPessoaPaginaUnica::btnNovoClick()
{
    TFrmCadastroPessoa::btnNovoClick();
    if (QryCadastro->State() != TDataSetState::dsInsert)
        return;
    RadioTipo->setEnabled(true);
    if (!m_tipoNovo.isEmpty())
        DefinirCampo(QStringLiteral("TIPO"), m_tipoNovo);
}

void TFrmPessoaPaginaUnica::btnEditarClick()
{
    TFrmCadastroPessoa::btnEditarClick();
    if (QryCadastro->State() == TDataSetState::dsEdit)
        RadioTipo->setEnabled(false);
}

void TFrmPessoaPaginaUnica::btnSalvarClick()
{
    if (!PessoaFisica() && !ValidarInscricaoEstadual())
        return;
    if (edtNome->text().trimmed().isEmpty()) {
        MsgInformacao(QStringLiteral("Nome do Cliente Obrigatorio!"));
        edtNome->setFocus();
        return;
    }
    TFrmCadastroPessoa::btnSalvarClick();
}

TFrmFornecedor::TFrmFornecedor(QWidget* parent)
    : TFrmPessoaPaginaUnica(parent, QStringLiteral("CAD_FORNECEDOR"), QStringLiteral("Cadastro de Fornecedores"),
                            QStringLiteral("SELECT * FROM CAD_FORNECEDOR WHERE UPPER(NOME) LIKE UPPER(:Procurar) /*where*/"),
                            QStringLiteral("J"))
{
    LayoutDados->addRow(Endereco.Paginas);
}

TFrmTransportadora::TFrmTransportadora(QWidget* parent)
    : TFrmPessoaPaginaUnica(parent, QStringLiteral("CAD_TRANSPORTADORA"), QStringLiteral("Cadastro de Transportadoras"),
                            QStringLiteral("SELECT * FROM CAD_TRANSPORTADORA WHERE UPPER(NOME) LIKE UPPER(:Procurar) /*where*/"),
                            QStringLiteral("J"))
{
    LayoutDados->addRow(Endereco.Paginas);
}

TFrmColaborador::TFrmColaborador(QWidget* parent)
    : TFrmPessoaPaginaUnica(parent, QStringLiteral("CAD_COLABORADOR"), QStringLiteral("Cadastro de Colaborador"),
                            QStringLiteral("SELECT * FROM CAD_COLABORADOR WHERE NOME like :procurar /*where*/"), QString())
{
    QryCadastro->OnNewRecord = [](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("DATA_CADASTRO")).SetAsDate(QDate::currentDate());
        q.FieldByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("F"));
        q.FieldByName(QStringLiteral("CLASSIFICACAO")).SetAsString(QStringLiteral("VENDEDOR"));
        q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM"));
    };
    QryCadastro->Campo(QStringLiteral("COMISSAO")).SetDisplayFormat(QStringLiteral("#,##0.00"));
    cbClassificacao = CampoCombo(this, QStringLiteral("Classificação"), QStringLiteral("CLASSIFICACAO"),
                                 {{QStringLiteral("Vendedor(a)"), QStringLiteral("VENDEDOR")},
                                  {QStringLiteral("Representante"), QStringLiteral("REPRESENTANTE")},
                                  {QStringLiteral("Operador(a) de Caixa"), QStringLiteral("OPERADORCAIXA")},
                                  {QStringLiteral("Gerente/Adm"), QStringLiteral("GERENTE")}});
    edtSalario = CampoTexto(QStringLiteral("Salário"), QStringLiteral("SALARIO"), 140);
    edtComissao = CampoTexto(QStringLiteral("Comissão (%)"), QStringLiteral("COMISSAO"), 100);
    LayoutDados->addRow(Endereco.Paginas);
}

/*
 * Shows and saves one row of CONFIG_EMPRESAS in a modal dialog, either a new company started by
 * NovaEmpresa or one already open in the query. The edits are bound to the query's columns, while
 * choices, lookups and formatted values go through Gravar, which puts the row in edit when needed.
 * The CNPJ lookup fills the company's data and goes on to the CEP lookup for the address and the
 * city code. Saving checks the document, its use by another company and the state registration, in
 * that order, before the row is posted.
 */
#include "uCadastroEmpresa.h"

#include <QButtonGroup>
#include <QFile>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "CidadeEndereco.h"
#include "DialogoArquivo.h"
#include "CrvCEP.h"
#include "CrvConsultaCNPJ.h"
#include "FalhaMostrada.h"
#include "Geometria.h"
#include "CrvQuery.h"
#include "CrvValidador.h"
#include "DBControls.h"
#include "DocumentoEmpresa.h"
#include "IDBEdit.h"
#include "uPrincipal.h"

namespace {

// A column and its starting value; a QVariant because texts and numbers share the list.
struct TPadraoEmpresa
{
    const char* Campo;
    QVariant Valor;
};

// Defaults of a new company row (the chart-of-accounts links point at the seeded chart).
const QList<TPadraoEmpresa>& PadroesEmpresa()
{
    // Built on the first call and kept, so a reference to it stays valid until the program ends.
    static const QList<TPadraoEmpresa> p = {
        {"CONF_ESTOQUENEGATIVO", QStringLiteral("SIM")},
        {"END_IDPAIS", 1058},
        {"END_NOMEPAIS", QStringLiteral("BRASIL")},
        {"NFCE_QRCODE", 2},
        {"NFE_AMBIENTE", QStringLiteral("1")},  // homologation until the shop chooses production
        {"PLA_CONTAS_COMISSAO", 283},
        {"PLA_CONTAS_VENDASPADRAO", 205},
        {"PLA_CONTAS_FORNECEDOR", 229},
        {"PLA_CONTAS_VENDACANCELADA", 212},
        {"PLA_CONTAS_RECEBJUROS", 335},
        {"PLA_CONTAS_RECEBEMULTA", 333},
        {"PLA_CONTAS_PGTOJUROS", 330},
        {"PLA_CONTAS_PGTOMULTA", 377},
        {"PLA_CONTAS_DESC_RECEBIDO", 334},
        {"PLA_CONTAS_DESC_CONCEDIDO", 331},
    };
    return p;
}

// The edit belongs to pai, which deletes it. The query must already exist, since the binding is
// made here.
QLineEdit* NovoEdit(QWidget* pai, const QString& nome, TCrvQuery* ds, const QString& campo)
{
    auto* e = new QLineEdit(pai);
    e->setObjectName(nome);
    TDBVinculo::Ligar(e, ds, campo);
    return e;
}

} // namespace

// Needs a row in insert or edit, and a query whose select includes the listed columns. As the
// dialog's OnNewRecord it runs before the user types, so it overwrites nothing he entered.
void AplicarPadroesEmpresa(TCrvQuery& q)
{
    for (const TPadraoEmpresa& p : PadroesEmpresa())
        q.FieldByName(QString::fromLatin1(p.Campo)).SetValue(p.Valor);
}

// Turns a state's letters into its code in CAD_ESTADOS, whatever the case and outer spaces: " sp "
// is sought as "SP". Gives 0 both for a blank state, without a query, and for one the table lacks.
int CodigoUFBanco(const QString& uf)
{
    if (uf.trimmed().isEmpty())
        return 0;
    auto q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT COD_UF FROM CAD_ESTADOS WHERE UF = :UF"));
    q->ParamByName(QStringLiteral("UF")).SetAsString(uf.trimmed().toUpper());
    q->Open();
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}

TFrmCadEmpresa::TFrmCadEmpresa(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmCadEmpresa"));
    setWindowTitle(QStringLiteral("Cadastro Empresa Nova"));
    setModal(true);
    // The query comes before CriarTela because the controls bind to it as they are made.
    QryEmpresa = new TCrvQuery(ConexaoPrincipal(), this);
    QryEmpresa->SetSQL(QStringLiteral("SELECT * FROM CONFIG_EMPRESAS WHERE EMPRESA=:EMPRESA"));
    QryEmpresa->OnNewRecord = [](TCrvQuery& q) { AplicarPadroesEmpresa(q); };
    CriarTela();
    // Taken after the controls are in the layout; earlier the hint would not count them.
    setFixedSize(sizeHint());
}

TFrmCadEmpresa::~TFrmCadEmpresa() = default;

// Lays the fields out on a four-column grid, label and edit twice per line, with linha moving down
// after each line; wide fields span columns 1 to 3. The signals are connected at the end, once the
// controls they use exist.
void TFrmCadEmpresa::CriarTela()
{
    auto* raiz = new QVBoxLayout(this);
    PaginaDados = new QWidget(this);
    PaginaDados->setObjectName(QStringLiteral("PaginaDados"));
    auto* dados = new QVBoxLayout(PaginaDados);
    auto* g = new QGridLayout();
    int linha = 0;
    auto rotulo = [this](const QString& t) { return new QLabel(t, this); };

    EditEMPRESA = NovoEdit(this, QStringLiteral("EditEMPRESA"), QryEmpresa, QStringLiteral("EMPRESA"));
    // Shown but not typed: the code identifies the row, and DocumentoProprio uses it to tell this
    // company from the others.
    EditEMPRESA->setReadOnly(true);
    EditEMPRESA->setToolTip(QStringLiteral("Código da empresa ou filial (código 1 sempre será empresa matriz)"));
    auto* grpTipo = new QGroupBox(QStringLiteral("Tipo de Cadastro"), this);
    auto* lt = new QHBoxLayout(grpTipo);
    rbJuridica = new QRadioButton(QStringLiteral("Juridica"), grpTipo);
    rbFisica = new QRadioButton(QStringLiteral("Física"), grpTipo);
    lt->addWidget(rbJuridica);
    lt->addWidget(rbFisica);
    g->addWidget(rotulo(QStringLiteral("Código")), linha, 0);
    g->addWidget(EditEMPRESA, linha, 1);
    g->addWidget(grpTipo, linha, 2, 1, 2);
    ++linha;

    LblDocumento = rotulo(QStringLiteral("CNPJ"));
    EditCNPJ = NovoEdit(this, QStringLiteral("EditCNPJ"), QryEmpresa, QStringLiteral("CNPJ"));
    // Wide enough for a formatted CNPJ, 18 characters with its punctuation.
    LarguraParaTexto(EditCNPJ, QStringLiteral("00.000.000/0000-00"));
    btnCNPJ = new QPushButton(QStringLiteral("Consultar"), this);
    auto* doc = new QHBoxLayout();
    doc->addWidget(EditCNPJ, 1);
    doc->addWidget(btnCNPJ);
    g->addWidget(LblDocumento, linha, 0);
    g->addLayout(doc, linha, 1);
    EditINSC_ESTADUAL = NovoEdit(this, QStringLiteral("EditINSC_ESTADUAL"), QryEmpresa, QStringLiteral("INSC_ESTADUAL"));
    g->addWidget(rotulo(QStringLiteral("I.E.")), linha, 2);
    g->addWidget(EditINSC_ESTADUAL, linha, 3);
    ++linha;

    EditRAZAO_SOCIAL = NovoEdit(this, QStringLiteral("EditRAZAO_SOCIAL"), QryEmpresa, QStringLiteral("RAZAO_SOCIAL"));
    g->addWidget(rotulo(QStringLiteral("Razão Social")), linha, 0);
    g->addWidget(EditRAZAO_SOCIAL, linha, 1, 1, 3);
    ++linha;
    EditNOME_FANTASIA = NovoEdit(this, QStringLiteral("EditNOME_FANTASIA"), QryEmpresa, QStringLiteral("NOME_FANTASIA"));
    g->addWidget(rotulo(QStringLiteral("Nome fantasia:")), linha, 0);
    g->addWidget(EditNOME_FANTASIA, linha, 1, 1, 3);
    ++linha;

    EditINSC_MUNICIPAL = NovoEdit(this, QStringLiteral("EditINSC_MUNICIPAL"), QryEmpresa, QStringLiteral("INSC_MUNICIPAL"));
    EditATIVIDADE_CNAE = NovoEdit(this, QStringLiteral("EditATIVIDADE_CNAE"), QryEmpresa, QStringLiteral("ATIVIDADE_CNAE"));
    g->addWidget(rotulo(QStringLiteral("I.M.")), linha, 0);
    g->addWidget(EditINSC_MUNICIPAL, linha, 1);
    g->addWidget(rotulo(QStringLiteral("CNAE")), linha, 2);
    g->addWidget(EditATIVIDADE_CNAE, linha, 3);
    ++linha;

    EditEND_CEP = NovoEdit(this, QStringLiteral("EditEND_CEP"), QryEmpresa, QStringLiteral("END_CEP"));
    btnCEP = new QPushButton(QStringLiteral("Consultar"), this);
    auto* cep = new QHBoxLayout();
    cep->addWidget(EditEND_CEP, 1);
    cep->addWidget(btnCEP);
    g->addWidget(rotulo(QStringLiteral("CEP")), linha, 0);
    g->addLayout(cep, linha, 1);
    ++linha;
    EditEND_ENDERECO = NovoEdit(this, QStringLiteral("EditEND_ENDERECO"), QryEmpresa, QStringLiteral("END_ENDERECO"));
    EditEND_NUMERO = NovoEdit(this, QStringLiteral("EditEND_NUMERO"), QryEmpresa, QStringLiteral("END_NUMERO"));
    g->addWidget(rotulo(QStringLiteral("Endereço")), linha, 0);
    g->addWidget(EditEND_ENDERECO, linha, 1);
    g->addWidget(rotulo(QStringLiteral("Número")), linha, 2);
    g->addWidget(EditEND_NUMERO, linha, 3);
    ++linha;
    EditEND_COMPLEMENTO = NovoEdit(this, QStringLiteral("EditEND_COMPLEMENTO"), QryEmpresa, QStringLiteral("END_COMPLEMENTO"));
    EditEMD_BAIRRO = NovoEdit(this, QStringLiteral("EditEMD_BAIRRO"), QryEmpresa, QStringLiteral("EMD_BAIRRO"));
    g->addWidget(rotulo(QStringLiteral("Complemento")), linha, 0);
    g->addWidget(EditEND_COMPLEMENTO, linha, 1);
    g->addWidget(rotulo(QStringLiteral("Bairro")), linha, 2);
    g->addWidget(EditEMD_BAIRRO, linha, 3);
    ++linha;

    // Not bound to the query: it shows the name belonging to the city code beside it, and being
    // read-only and outside the tab order it can't drift from that code.
    EditCidade = new QLineEdit(this);
    EditCidade->setObjectName(QStringLiteral("EditCidade"));
    EditCidade->setReadOnly(true);
    EditCidade->setFocusPolicy(Qt::NoFocus);
    // Holds the city's code, not its name. The code is looked up in the view by COD_MUNIC and
    // NOME_MUNIC is the column asked back, with "***" as the text for no result.
    EditEND_IDCIDADE = new TIDBEditDialog(this);
    EditEND_IDCIDADE->setObjectName(QStringLiteral("EditEND_IDCIDADE"));
    EditEND_IDCIDADE->SetConnection(ConexaoPrincipal());
    EditEND_IDCIDADE->SetConnectionDialog(ConexaoPrincipal());
    EditEND_IDCIDADE->SQLdbFazBusca = true;
    EditEND_IDCIDADE->SQLdbFocusControl = EditCidade;
    EditEND_IDCIDADE->SQLdbSQL = QStringList{QStringLiteral("SELECT * FROM VIEW_MUNICIPIO_ESTADO"), QStringLiteral("WHERE"),
                                             QStringLiteral("COD_MUNIC=:COD_MUNIC")};
    EditEND_IDCIDADE->SQLdbCampoParametro = QStringLiteral("COD_MUNIC");
    EditEND_IDCIDADE->SQLdbCampoRetorno = QStringLiteral("NOME_MUNIC");
    EditEND_IDCIDADE->SQLdbRetornoVazio = QStringLiteral("***");
    EditEND_IDCIDADE->ButtonKeyClickBtn = 119;
    EditEND_IDCIDADE->SearchQuery = QStringList{QStringLiteral("SELECT * FROM VIEW_MUNICIPIO_ESTADO"),
                                                QStringLiteral("WHERE"), QStringLiteral("%WHERE%")};
    // The columns offered in the search dialog. Code and state are compared whole, the name by
    // containing, so a part of the name is enough to find a city.
    EditEND_IDCIDADE->SearchDialogFieldList.Add(QStringLiteral("COD_MUNIC"), QStringLiteral("COD_MUNIC"),
                                                QStringLiteral("Código"), 8, QString(), 0, TFieldType::ftInteger,
                                                true, scEqual, scUpper);
    EditEND_IDCIDADE->SearchDialogFieldList.Add(QStringLiteral("NOME_MUNIC"), QStringLiteral("NOME_MUNIC"),
                                                QStringLiteral("Municipio"), 30, QString(), 0, TFieldType::ftString,
                                                true, scContains, scUpper);
    EditEND_IDCIDADE->SearchDialogFieldList.Add(QStringLiteral("UF"), QStringLiteral("UF"), QStringLiteral("UF"), 2,
                                                QString(), 0, TFieldType::ftString, true, scEqual, scUpper);
    EditEND_IDCIDADE->SetDataSource(QryEmpresa);
    EditEND_IDCIDADE->SetDataField(QStringLiteral("END_IDCIDADE"));
    EditEND_UF = NovoEdit(this, QStringLiteral("EditEND_UF"), QryEmpresa, QStringLiteral("END_UF"));
    // Not typed, because the state has to agree with the city; the CEP and CNPJ lookups write it
    // too, and the state registration is checked against it.
    EditEND_UF->setReadOnly(true);
    EditEND_UF->setMaxLength(2);
    auto* cidade = new QHBoxLayout();
    cidade->addWidget(EditEND_IDCIDADE);
    cidade->addWidget(EditCidade, 1);
    cidade->addWidget(EditEND_UF);
    g->addWidget(rotulo(QStringLiteral("Cód. Cidade [IBGE] | Cidade")), linha, 0);
    g->addLayout(cidade, linha, 1, 1, 3);
    ++linha;

    EditTELEFONE = NovoEdit(this, QStringLiteral("EditTELEFONE"), QryEmpresa, QStringLiteral("TELEFONE"));
    EditSITE = NovoEdit(this, QStringLiteral("EditSITE"), QryEmpresa, QStringLiteral("SITE"));
    EditEMAIL = NovoEdit(this, QStringLiteral("EditEMAIL"), QryEmpresa, QStringLiteral("EMAIL"));
    g->addWidget(rotulo(QStringLiteral("Telefone")), linha, 0);
    g->addWidget(EditTELEFONE, linha, 1);
    g->addWidget(rotulo(QStringLiteral("Site")), linha, 2);
    g->addWidget(EditSITE, linha, 3);
    ++linha;
    g->addWidget(rotulo(QStringLiteral("E-mail")), linha, 0);
    g->addWidget(EditEMAIL, linha, 1, 1, 3);
    ++linha;
    dados->addLayout(g);

    auto* baixo = new QHBoxLayout();
    auto* grpRegime = new QGroupBox(QStringLiteral("Regime Tributário"), this);
    auto* lr = new QVBoxLayout(grpRegime);
    GrpRegime = new QButtonGroup(this);
    const QStringList regimes = {QStringLiteral("1 - Simples Nacional"),
                                 QStringLiteral("2 - Simples Nacional - excesso de sublimite da receita bruta"),
                                 QStringLiteral("3 - Regime Normal")};
    // The button's id is the number stored in REGIME_TRIB and the one its label begins with: the
    // third option has i = 2 and id 3. Changing the order of the list would change the meaning of
    // saved rows.
    for (int i = 0; i < regimes.size(); ++i) {
        auto* rb = new QRadioButton(regimes[i], grpRegime);
        GrpRegime->addButton(rb, i + 1);
        lr->addWidget(rb);
    }
    baixo->addWidget(grpRegime, 1);
    auto* logo = new QVBoxLayout();
    ImgLogo = new QLabel(this);
    ImgLogo->setFixedSize(120, 80);
    ImgLogo->setFrameShape(QFrame::Box);
    // The picture is stretched to the fixed 120 by 80 box, so its proportions on screen may differ
    // from the file's.
    ImgLogo->setScaledContents(true);
    btnLogo = new QPushButton(QStringLiteral("Logo na NF-e"), this);
    logo->addWidget(ImgLogo);
    logo->addWidget(btnLogo);
    baixo->addLayout(logo);
    dados->addLayout(baixo);
    raiz->addWidget(PaginaDados);

    auto* botoes = new QHBoxLayout();
    botoes->addStretch(1);
    btnGravar = new QPushButton(QStringLiteral("&Gravar e Sair"), this);
    btnCancelar = new QPushButton(QStringLiteral("&Cancelar e Sair"), this);
    // Qt makes the buttons of a dialog auto-default; without this, Enter in a field could save or
    // cancel the whole form.
    btnGravar->setAutoDefault(false);
    btnCancelar->setAutoDefault(false);
    botoes->addWidget(btnGravar);
    botoes->addWidget(btnCancelar);
    raiz->addLayout(botoes);

    // Toggled also fires for the button being switched off, which is ignored. TIPO is written just
    // when it differs, so marking the button to match a row already stored does not put that row
    // in edit.
    connect(rbJuridica, &QRadioButton::toggled, this, [this](bool marcado) {
        if (!marcado)
            return;
        LblDocumento->setText(QStringLiteral("CNPJ"));
        if (QryEmpresa->Active() && Campo(QStringLiteral("TIPO")) != QStringLiteral("JURIDICA"))
            Gravar(QStringLiteral("TIPO"), QStringLiteral("JURIDICA"));
    });
    connect(rbFisica, &QRadioButton::toggled, this, [this](bool marcado) {
        if (!marcado)
            return;
        LblDocumento->setText(QStringLiteral("CPF"));
        if (QryEmpresa->Active() && Campo(QStringLiteral("TIPO")) != QStringLiteral("FISICA"))
            Gravar(QStringLiteral("TIPO"), QStringLiteral("FISICA"));
    });
    // idClicked comes from the user's clicks and not from setChecked, so marking the option from
    // code leaves the row untouched.
    connect(GrpRegime, &QButtonGroup::idClicked, this, [this](int id) {
        if (QryEmpresa->Active())
            Gravar(QStringLiteral("REGIME_TRIB"), id);
    });
    connect(btnCNPJ, &QPushButton::clicked, this, [this] { BuscarCNPJ(); });
    connect(btnCEP, &QPushButton::clicked, this, [this] { BuscarCEP(); });
    connect(btnGravar, &QPushButton::clicked, this, [this] { GravarESair(); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { CancelarESair(); });
    connect(btnLogo, &QPushButton::clicked, this, [this] {
        const QString arquivo = AbrirArquivo(this, QStringLiteral("Logo na NF-e"),
                                             QStringLiteral("Imagens (*.gif *.jpg *.jpeg *.bmp *.ico *.emf *.wmf *.png)"));
        // Empty when the user closes the file dialog without choosing; the present logo then
        // stays.
        if (!arquivo.isEmpty())
            CarregarLogo(arquivo);
    });
    // These two edits are checked or formatted when the focus leaves them; eventFilter does it.
    for (QWidget* w : {static_cast<QWidget*>(EditCNPJ), static_cast<QWidget*>(EditEND_CEP)})
        w->installEventFilter(this);
    SeguirCidade(QryEmpresa);
}

// Sees the event before the edit does, and passes it on in either case so that the edit still ends
// its own focus handling.
bool TFrmCadEmpresa::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::FocusOut) {
        // Leaving the field for another control of this window (not for a message box).
        const auto motivo = static_cast<QFocusEvent*>(ev)->reason();
        // VerificarDocumento opens a message box, which itself takes the focus from the window.
        // Without this test that loss, or switching to another program, would start the check
        // again.
        if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason) {
            if (obj == EditCNPJ)
                VerificarDocumento();
            else if (obj == EditEND_CEP)
                SairCEP();
        }
    }
    return QDialog::eventFilter(obj, ev);
}

// Trimmed, so that the padding of a fixed-width column doesn't make equal values look different in
// the comparisons that decide whether to write.
QString TFrmCadEmpresa::Campo(const QString& nome) const
{
    return QryEmpresa->FieldByName(nome).AsString().trimmed();
}

bool TFrmCadEmpresa::Editando() const
{
    return QryEmpresa->State() == TDataSetState::dsInsert || QryEmpresa->State() == TDataSetState::dsEdit;
}

// The way values that the user did not type into a bound edit reach the row. A new row is already
// in insert and must not be switched to edit; a row being browsed is switched at the first write.
// The query must be open.
void TFrmCadEmpresa::Gravar(const QString& nome, const QVariant& valor)
{
    if (!Editando())
        QryEmpresa->Edit();
    QryEmpresa->FieldByName(nome).SetValue(valor);
}

void TFrmCadEmpresa::NovaEmpresa()
{
    QryEmpresa->Close();
    // A code meant to match no company: the query opens empty but with its columns known, which
    // Insert and the defaults need.
    QryEmpresa->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(-1);
    QryEmpresa->Open();
    QryEmpresa->Insert();
    rbJuridica->setChecked(true);
    // Written directly because setChecked emits nothing when the button is already marked, and
    // TIPO would then stay blank.
    Gravar(QStringLiteral("TIPO"), QStringLiteral("JURIDICA"));
    EditRAZAO_SOCIAL->setFocus();
}

// Checks the document as CPF or CNPJ according to the marked type, and writes it back formatted,
// valid or not, so the row holds one spelling: 11222333000181 is kept as 11.222.333/0001-81. On
// failure it warns, returns the focus to the field and gives false, and callers stop there.
bool TFrmCadEmpresa::VerificarDocumento()
{
    TCrvValidador v;
    v.IgnorarChar = QStringLiteral("./-");
    v.TipoDocto = rbFisica->isChecked() ? docCPF : docCNPJ;
    v.Documento = EditCNPJ->text();
    const bool valido = v.Validar();
    // Compared first, so passing through the field with nothing changed doesn't put the row in
    // edit.
    if (QryEmpresa->Active() && v.Formatar() != Campo(QStringLiteral("CNPJ")))
        Gravar(QStringLiteral("CNPJ"), v.Formatar());
    if (!valido) {
        MsgAtencao(QStringLiteral("CNPJ inválido ou não informado!"));
        EditCNPJ->setFocus();
        return false;
    }
    return true;
}

bool TFrmCadEmpresa::VerificarInscricaoEstadual()
{
    const QString ie = EditINSC_ESTADUAL->text().trimmed();
    // The registration is optional: a blank one passes and nothing is written.
    if (ie.isEmpty())
        return true;
    TCrvValidador v;
    v.IgnorarChar = QStringLiteral("./-");
    v.TipoDocto = docInscEst;
    v.Documento = ie;
    // Each state has its own rule for check digits, so the number can be judged only together with
    // the state shown in the form.
    v.Complemento = EditEND_UF->text().trimmed();
    const bool valido = v.Validar();
    // only a change puts the row in edit: a save that changed nothing writes nothing
    if (v.Formatar() != Campo(QStringLiteral("INSC_ESTADUAL")))
        Gravar(QStringLiteral("INSC_ESTADUAL"), v.Formatar());
    if (!valido) {
        MsgErro(QStringLiteral("Inscrição Estadual Inválida!"));
        EditINSC_ESTADUAL->setFocus();
        return false;
    }
    return true;
}

// Formats without judging: no message is given here, and BuscarCEP does its own test. A typed
// 01001000 becomes 01001-000; leaving the field again finds the text already formatted and writes
// nothing.
void TFrmCadEmpresa::SairCEP()
{
    TCrvValidador v;
    v.TipoDocto = docCEP;
    v.Documento = EditEND_CEP->text();
    const QString formatado = v.Formatar();
    if (QryEmpresa->Active() && formatado != EditEND_CEP->text())
        Gravar(QStringLiteral("END_CEP"), formatado);
}

// Copies the found address into the row, leaving the house number alone since a CEP doesn't give
// it. With several addresses they are written one after another, so the last one remains.
void TFrmCadEmpresa::PreencherEndereco(const TCrvCEP& cep)
{
    if (cep.Enderecos.isEmpty()) {
        MsgErro(QStringLiteral("Nenhum Endereço encontrado!"));
        return;
    }
    for (const TCrvCEPEndereco& e : cep.Enderecos) {
        // The street type goes in front, "Rua" and "Augusta" giving "Rua Augusta"; trimming
        // removes the space left when the type is empty.
        Gravar(QStringLiteral("END_ENDERECO"), (e.Tipo_Logradouro + QLatin1Char(' ') + e.Logradouro).trimmed());
        Gravar(QStringLiteral("EMD_BAIRRO"), e.Bairro);
        // Without a city code the column is emptied, not set to 0, so the code of an earlier city
        // does not stay beside the new address.
        Gravar(QStringLiteral("END_IDCIDADE"), e.CodigoIBGE.isEmpty() ? QVariant() : QVariant(e.CodigoIBGE.toInt()));
        Gravar(QStringLiteral("END_CIDADE"), e.Municipio);
        Gravar(QStringLiteral("END_COMPLEMENTO"), e.Complemento);
        Gravar(QStringLiteral("END_UF"), e.UF);
        // The state is kept twice, as letters and as code, and both have to be written together.
        Gravar(QStringLiteral("END_IDUF"), CodigoUFBanco(e.UF));
    }
}

// Fetches the address over the network and fills the row. Errors are shown here and go no further,
// so BuscarCNPJ keeps the data it has already written when this second lookup fails.
void TFrmCadEmpresa::ConsultarCEP(const QString& cep)
{
    try {
        TCrvCEP consulta;
        consulta.WebService = wsOpenCep;
        // Asks for the city code as well, which PreencherEndereco stores as the link to the city.
        consulta.PesquisarIBGE = true;
        // A filled URLCEP takes the place of the service's usual address.
        if (!URLCEP.isEmpty())
            consulta.URLBase = URLCEP;
        consulta.BuscarPorCEP(cep);
        PreencherEndereco(consulta);
        // When nothing was found PreencherEndereco has already said so and the focus stays put;
        // otherwise the house number is what is left to type.
        if (!consulta.Enderecos.isEmpty()) {
            SairCEP();
            EditEND_NUMERO->setFocus();
        }
    } catch (const std::exception& e) {
        MostrarFalha(QStringLiteral("Erro ao Consultar CEP: ") + MensagemDaExcecao(e), e);
    }
}

void TFrmCadEmpresa::BuscarCEP()
{
    const QString cep = EditEND_CEP->text().trimmed();
    // Tests length alone: 8 characters without the hyphen or 9 with it both pass, and whether the
    // CEP exists is for the service to say.
    if (cep.isEmpty() || cep.size() < 8) {
        MsgAtencao(QStringLiteral("CEP inválido ou não informado!"));
        EditEND_CEP->setFocus();
        return;
    }
    ConsultarCEP(cep);
}

// Checks the document first, so no request goes out for an invalid number. A CPF stops after the
// check, because the service looks up companies.
void TFrmCadEmpresa::BuscarCNPJ()
{
    if (!VerificarDocumento())
        return;
    if (rbFisica->isChecked())
        return;
    try {
        TCrvConsultaCNPJ consulta;
        consulta.Provedor = cwsCNPJWS;
        if (!URLCNPJ.isEmpty())
            consulta.URLBase = URLCNPJ;
        // When the answer is false nothing is written and what the user typed stays.
        if (consulta.Consulta(EditCNPJ->text().trimmed())) {
            Gravar(QStringLiteral("RAZAO_SOCIAL"), consulta.RazaoSocial);
            Gravar(QStringLiteral("NOME_FANTASIA"), consulta.Fantasia);
            Gravar(QStringLiteral("END_ENDERECO"), consulta.Endereco);
            Gravar(QStringLiteral("END_NUMERO"), consulta.Numero);
            Gravar(QStringLiteral("END_COMPLEMENTO"), consulta.Complemento);
            Gravar(QStringLiteral("END_CIDADE"), consulta.Cidade);
            Gravar(QStringLiteral("END_CEP"), consulta.CEP);
            Gravar(QStringLiteral("EMD_BAIRRO"), consulta.Bairro);
            Gravar(QStringLiteral("END_UF"), consulta.UF);
            Gravar(QStringLiteral("TELEFONE"), consulta.Telefone);
            Gravar(QStringLiteral("END_IDUF"), CodigoUFBanco(consulta.UF));
            Gravar(QStringLiteral("EMAIL"), consulta.EndEletronico);
            // Turned into the start of that day, since the column receives a date with time; a
            // missing date empties the column.
            Gravar(QStringLiteral("DATA_ABERTURA"),
                   consulta.Abertura.isValid() ? QVariant(consulta.Abertura.startOfDay()) : QVariant());
            // Runs after the company's fields are written, so street, complement, district, city
            // and state from the CEP replace them, while the house number from the CNPJ stays. It
            // also brings the city code, which this lookup doesn't write.
            if (consulta.CEP.size() > 7)
                ConsultarCEP(consulta.CEP);
        }
    } catch (const std::exception& e) {
        MostrarFalha(QStringLiteral("Erro ao Consultar CNPJ: ") + MensagemDaExcecao(e), e);
    }
    // Set last, overriding the focus ConsultarCEP gave to the house number: the state registration
    // is not among the data filled in. It is reached after a failed lookup too.
    EditINSC_ESTADUAL->setFocus();
}

// Stores the file's bytes unchanged, in their own image format, and shows them at once; they reach
// the database with the Post. A file that can't be opened leaves the row as it was.
void TFrmCadEmpresa::CarregarLogo(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return;
    Gravar(QStringLiteral("IMG_LOGO"), f.readAll());
    MostrarLogo();
}

void TFrmCadEmpresa::MostrarLogo()
{
    QPixmap imagem;
    // Read from the row, not from the file, so the label shows what would be saved. The format is
    // recognised from the bytes; an empty or unreadable picture clears the label.
    if (QryEmpresa->Active() && imagem.loadFromData(QryEmpresa->FieldByName(QStringLiteral("IMG_LOGO")).Value().toByteArray()))
        ImgLogo->setPixmap(imagem);
    else
        ImgLogo->clear();
}

// Makes sure no other company has this CNPJ or CPF. The validity check comes first because it also
// leaves the formatted document in the row, and that is the value compared.
bool TFrmCadEmpresa::DocumentoProprio()
{
    if (!VerificarDocumento())
        return false;
    const int codigo = QryEmpresa->FieldByName(QStringLiteral("EMPRESA")).AsInteger();
    // The row's own code is left out of the search, or a saved company would collide with itself:
    // company 3 passes 3. A new row has no saved self to leave out and passes -1.
    const QString outra = EmpresaComMesmoDocumento(QryEmpresa->Connection(), Campo(QStringLiteral("CNPJ")),
                                                   QryEmpresa->State() == TDataSetState::dsInsert ? -1 : codigo);
    if (outra.isEmpty())
        return true;
    // %1 is the label, CNPJ or CPF as the type has it, used twice. The three texts go in with one
    // arg call, so a "%" in a company's name is not taken for a place to fill.
    MsgAtencao(QStringLiteral("O %1 %2 já é da empresa %3.\r\nCada empresa tem o seu próprio %1.")
                   .arg(LblDocumento->text(), Campo(QStringLiteral("CNPJ")), outra));
    EditCNPJ->setFocus();
    return false;
}

void TFrmCadEmpresa::GravarESair()
{
    // Both checks may write formatted values and so put the row in edit, which is why Editando is
    // asked after them. The first failure ends the save with its message shown and the dialog
    // open.
    if (!DocumentoProprio() || !VerificarInscricaoEstadual())
        return;
    if (Editando()) {
        // the start-up's first company is written before anyone logs in: a row of the system's
        // own; a company that exists changes only by the settings' act, in its company
        std::optional<TMarcaAto> inicio;
        // Declared outside the branches so that whichever one is filled lives until after the
        // Post.
        std::optional<TAtoEmCurso> ato;
        if (QryEmpresa->State() == TDataSetState::dsInsert)
            inicio.emplace(MarcarAtoDoSistema(*QryEmpresa->Connection(), "InicioSistema"));
        else if (ato.emplace(IniciarAto(TAto::AlteracaoConfigEmpresa, QryEmpresa->FieldByName(QStringLiteral("EMPRESA")).AsInteger(),
                                        QryEmpresa->Connection()));
                 !*ato)
            return;
        // If it throws, accept is not reached and the dialog does not report success.
        QryEmpresa->Post();
    }
    // Also reached when nothing was changed: the dialog closes as accepted without writing.
    accept();
}

void TFrmCadEmpresa::CancelarESair()
{
    // Drops the unsaved values, those filled in by the lookups included, so the query isn't left
    // in the middle of an edit.
    if (Editando())
        QryEmpresa->Cancel();
    reject();
}

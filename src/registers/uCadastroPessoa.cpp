/*
 * Common part of the registers for persons and companies: header fields, address and contact
 * pages, document checks, and look-ups by postal code and CNPJ. The builder methods bind their
 * edits to QryCadastro and list document and postal code edits in m_documentos and m_ceps, which
 * eventFilter consults when an edit loses focus. Look-ups and formatting write through
 * DefinirCampo, so they change the record in edit and nothing is saved until btnSalvarClick.
 * PessoaFisica chooses between CPF and CNPJ rules. m_tabela and m_colunaIE must be set before the
 * duplicate check and the state registration check use them.
 */
#include "uCadastroPessoa.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CrvCEP.h"
#include "CrvConsultaCNPJ.h"
#include "CidadeEndereco.h"
#include "CrvValidador.h"
#include "EstSearchDialog.h"
#include "IDBEdit.h"
#include "pcnConversao.h"
#include "DocumentoEmpresa.h"
#include "uCadastroComum.h"

namespace {


// IBGE code of a state; none for an unknown abbreviation.
QVariant CodigoUF(const QString& uf)
{
    // Trimmed and upper-cased first, so " sp" is looked up as "SP". An invalid QVariant, not 0,
    // stands for an unknown state and leaves the field null.
    const int c = UFToCodigoUF(uf.trimmed().toUpper());
    return c > 0 ? QVariant(c) : QVariant();
}

// The wait cursor while a look-up runs, given back in every case.
struct TCursorEspera
{
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore; the
    // destructor gives it on early returns and exceptions as well.
    TCursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorEspera() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TFrmCadastroPessoa::TFrmCadastroPessoa(QWidget* parent) : TFrmBaseCrud(parent) { SeguirCidade(QryCadastro); }

bool TFrmCadastroPessoa::Editando() const
{
    return QryCadastro->State() == TDataSetState::dsEdit || QryCadastro->State() == TDataSetState::dsInsert;
}

bool TFrmCadastroPessoa::PessoaFisica() const
{
    // A closed dataset, a missing TIPO field or an empty value all give false, so callers then
    // apply the company rules.
    const TCrvField* f = QryCadastro->Active() ? QryCadastro->FindField(QStringLiteral("TIPO")) : nullptr;
    return f && f->AsString() == QStringLiteral("F");
}

// Writes a field of the current record, entering edit state first if it is browsing. An empty
// string is stored as null, so a look-up that returns no district clears END_BAIRRO instead of
// leaving ''. The type test limits this to strings: an integer 0 is stored as 0.
void TFrmCadastroPessoa::DefinirCampo(const QString& campo, const QVariant& valor)
{
    if (QryCadastro->State() == TDataSetState::dsBrowse)
        QryCadastro->Edit();
    QryCadastro->FieldByName(campo).SetValue(valor.isValid() && valor.toString().isEmpty() && valor.typeId() == QMetaType::QString
                                                 ? QVariant()
                                                 : valor);
}

void TFrmCadastroPessoa::CriarCabecalho()
{
    edtCodigo = CampoTexto(QStringLiteral("Código"), QStringLiteral("CODIGO"), 80);
    edtCodigo->setReadOnly(true);
    edtCodigo->setFocusPolicy(Qt::NoFocus);
    edtNome = CampoMaiusculo(this, QStringLiteral("Nome | Razão Social"), QStringLiteral("NOME"), 500);
    RadioTipo = CampoCombo(this, QStringLiteral("Tipo de Cadastro"), QStringLiteral("TIPO"),
                           {{QStringLiteral("Juridica"), QStringLiteral("J")}, {QStringLiteral("Física"), QStringLiteral("F")}});
    // CampoCombo has just named it "cbTIPO"; this replaces that name, so code that finds the
    // control by name must use RadioTipo.
    RadioTipo->setObjectName(QStringLiteral("RadioTipo"));
    cbAtivo = CampoCombo(this, QStringLiteral("Cadastro Ativo"), QStringLiteral("ATIVO"),
                         {{QStringLiteral("Sim"), QStringLiteral("SIM")}, {QStringLiteral("Não"), QStringLiteral("NAO")}});
}

// Creates the CNPJ edit with its look-up button on one row of `l`. The button is also returned
// through `botao`, which is the caller's own pointer.
QLineEdit* TFrmCadastroPessoa::CriarEditCNPJ(QWidget* pai, QFormLayout* l, QPushButton*& botao)
{
    QLineEdit* e = EditLigado(pai, QryCadastro, QStringLiteral("CPF_CNPJ"), QStringLiteral("EditCNPJ"));
    // A CNPJ has 14 digits, and the limit applies to typing only; the punctuated form later
    // written by the program is longer.
    PrepararDocumento(e, 14);
    botao = new QPushButton(QStringLiteral("Consultar"), pai);
    botao->setObjectName(QStringLiteral("SpeedButton3"));
    // A click does not take the focus from the edit, so the focus-out check in eventFilter does
    // not run ahead of the look-up and show its messages twice.
    botao->setFocusPolicy(Qt::NoFocus);
    auto* linha = new QHBoxLayout;
    linha->addWidget(e);
    linha->addWidget(botao);
    l->addRow(QStringLiteral("CNPJ"), linha);
    connect(botao, &QPushButton::clicked, this, [this] {
        try {
            // m_focoCNPJ is read at the click, so it may be assigned after this button is created.
            // Exceptions are handled here because they must not pass through Qt's event loop.
            BuscarCNPJ(m_focoCNPJ);
        } catch (const std::exception& x) {
            TratarExcecaoPadrao(x);
        }
    });
    return e;
}

// The order of the two filters matters little, as one looks at key presses and the other at focus.
// Adding the edit to m_documentos is what makes eventFilter treat it as a document.
void TFrmCadastroPessoa::PrepararDocumento(QLineEdit* e, int tamanho)
{
    FiltrarDigitos(e, tamanho);
    e->installEventFilter(this);
    m_documentos << e;
}

// Builds one set of address and contact tabs into `p`. Several sets can be bound to the same
// fields of QryCadastro, and `sufixo` keeps their object names apart: "F" would give edtCEPF and
// btnCEPF.
void TFrmCadastroPessoa::CriarEndereco(TPaginasEndereco& p, QWidget* pai, const QString& sufixo, int tamanhoCEP)
{
    TCrvQuery* ds = QryCadastro;
    p.Paginas = new QTabWidget(pai);
    p.Paginas->setObjectName(QStringLiteral("pgEndereco") + sufixo);
    auto* endereco = new QWidget(p.Paginas);
    auto* le = new QFormLayout(endereco);
    p.edtCEP = EditLigado(endereco, ds, QStringLiteral("END_CEP"), QStringLiteral("edtCEP") + sufixo);
    FiltrarDigitos(p.edtCEP, tamanhoCEP);
    p.edtCEP->installEventFilter(this);
    m_ceps << p.edtCEP;
    p.btnCEP = new QPushButton(QStringLiteral("Buscar"), endereco);
    p.btnCEP->setObjectName(QStringLiteral("btnCEP") + sufixo);
    p.btnCEP->setFocusPolicy(Qt::NoFocus);
    auto* cep = new QHBoxLayout;
    cep->addWidget(p.edtCEP);
    cep->addWidget(p.btnCEP);
    cep->addStretch(1);
    le->addRow(QStringLiteral("CEP"), cep);
    p.edtEndereco = EditLigado(endereco, ds, QStringLiteral("END_ENDERECO"), QStringLiteral("edtEndereco") + sufixo);
    le->addRow(QStringLiteral("Endereço"), p.edtEndereco);
    p.edtNumero = EditLigado(endereco, ds, QStringLiteral("END_NUMERO"), QStringLiteral("edtNumero") + sufixo);
    le->addRow(QStringLiteral("Número"), p.edtNumero);
    p.edtComplemento = EditLigado(endereco, ds, QStringLiteral("END_COMPLEMENTO"), QStringLiteral("edtComplemento") + sufixo);
    le->addRow(QStringLiteral("Complemento"), p.edtComplemento);
    p.edtBairro = EditLigado(endereco, ds, QStringLiteral("END_BAIRRO"), QStringLiteral("edtBairro") + sufixo);
    le->addRow(QStringLiteral("Bairro"), p.edtBairro);

    p.edtNomeCidade = new QLineEdit(endereco);
    p.edtNomeCidade->setObjectName(QStringLiteral("edtNomeCidade") + sufixo);
    p.edtNomeCidade->setReadOnly(true);
    p.edtNomeCidade->setFocusPolicy(Qt::NoFocus);
    p.edtCidade = new TIDBEditDialog(endereco);
    p.edtCidade->setObjectName(QStringLiteral("edtCidade") + sufixo);
    p.edtCidade->SetConnection(ConexaoPrincipal());
    p.edtCidade->SetConnectionDialog(ConexaoPrincipal());
    p.edtCidade->SQLdbFazBusca = true;
    p.edtCidade->SQLdbFocusControl = p.edtNomeCidade;
    // The parameter in this SQL and SQLdbCampoParametro carry the same name, so they have to be
    // renamed together.
    p.edtCidade->SQLdbSQL = QStringList{QStringLiteral("SELECT * FROM VIEW_MUNICIPIO_ESTADO"), QStringLiteral("WHERE"),
                                        QStringLiteral("COD_MUNIC=:COD_MUNIC")};
    p.edtCidade->SQLdbCampoParametro = QStringLiteral("COD_MUNIC");
    p.edtCidade->SQLdbCampoRetorno = QStringLiteral("NOME_MUNIC");
    p.edtCidade->SQLdbRetornoVazio = QStringLiteral("***");
    p.edtCidade->ButtonKeyClickBtn = 119;
    p.edtCidade->DialogCaption = QStringLiteral("Pesquisa");
    p.edtCidade->SearchQuery = QStringList{QStringLiteral("SELECT * FROM VIEW_MUNICIPIO_ESTADO"), QStringLiteral("WHERE"),
                                           QStringLiteral("%WHERE%")};
    p.edtCidade->SearchDialogFieldList.Add(QStringLiteral("COD_MUNIC"), QStringLiteral("COD_MUNIC"), QStringLiteral("Código"), 8,
                                           QString(), 0, TFieldType::ftInteger, true, scEqual, scUpper);
    p.edtCidade->SearchDialogFieldList.Add(QStringLiteral("NOME_MUNIC"), QStringLiteral("NOME_MUNIC"),
                                           QStringLiteral("Municipio"), 30, QString(), 0, TFieldType::ftString, true,
                                           scBeginsWith, scUpper);
    p.edtCidade->SearchDialogFieldList.Add(QStringLiteral("UF"), QStringLiteral("UF"), QStringLiteral("UF"), 2, QString(), 0,
                                           TFieldType::ftString, true, scBeginsWith, scUpper);
    p.edtCidade->SetDataSource(ds);
    // The record stores the city's code, not its name; the read-only edit beside it is only for
    // display.
    p.edtCidade->SetDataField(QStringLiteral("END_IDCIDADE"));
    auto* cidade = new QHBoxLayout;
    cidade->addWidget(p.edtCidade);
    cidade->addWidget(p.edtNomeCidade, 1);
    le->addRow(QStringLiteral("Cód. Cidade [IBGE] | Cidade"), cidade);
    p.edtReferencia = EditLigado(endereco, ds, QStringLiteral("END_REFERENCIA"), QStringLiteral("edtReferencia") + sufixo);
    le->addRow(QStringLiteral("Ponto de Referência:"), p.edtReferencia);
    p.edtUF = EditLigado(endereco, ds, QStringLiteral("END_UF"), QStringLiteral("edtUF") + sufixo);
    // Not typed by hand: the postal code and CNPJ look-ups write END_UF, which the state
    // registration check later reads.
    p.edtUF->setReadOnly(true);
    p.edtUF->setFocusPolicy(Qt::NoFocus);
    le->addRow(QStringLiteral("UF"), p.edtUF);
    p.Paginas->addTab(endereco, QStringLiteral("Endereço"));

    auto* contatos = new QWidget(p.Paginas);
    auto* lc = new QFormLayout(contatos);
    p.edtFone = EditLigado(contatos, ds, QStringLiteral("FONE"), QStringLiteral("edtFone") + sufixo);
    lc->addRow(QStringLiteral("Fone"), p.edtFone);
    p.edtCelular = EditLigado(contatos, ds, QStringLiteral("CELULAR"), QStringLiteral("edtCelular") + sufixo);
    lc->addRow(QStringLiteral("Celular"), p.edtCelular);
    // The final false forces lower case, so "ABC" typed here becomes "abc", unlike the other edits
    // on these pages.
    p.edtEmail = EditLigado(contatos, ds, QStringLiteral("EMAIL"), QStringLiteral("edtEmail") + sufixo, false);
    lc->addRow(QStringLiteral("E-mail"), p.edtEmail);
    p.edtContato = EditLigado(contatos, ds, QStringLiteral("CONTATO"), QStringLiteral("edtContato") + sufixo);
    lc->addRow(QStringLiteral("Contato"), p.edtContato);
    p.Paginas->addTab(contatos, QStringLiteral("Contatos"));

    // Only `this` is captured, not the reference `p`. PesquisarCEP asks EnderecoAtual for the
    // address set at the time of the click.
    connect(p.btnCEP, &QPushButton::clicked, this, [this] {
        try {
            PesquisarCEP();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    });
}

bool TFrmCadastroPessoa::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::FocusOut) {
        try {
            auto* e = qobject_cast<QLineEdit*>(obj);
            // Only the document edit in use is checked, so one belonging to the other person type
            // stays quiet. An empty document may be left without a warning, which lets the user
            // move around a new record.
            if (e && m_documentos.contains(e) && e == EditDocumento() && !e->text().trimmed().isEmpty()) {
                if (ValidarCPFCNPJ())
                    VerificarDocumentoDuplicado();
            } else if (e && m_ceps.contains(e)) {
                FormatarCEP();
            }
        } catch (const std::exception& x) {
            TratarExcecaoPadrao(x);
        }
    }
    // The event is passed on in every case, so the edit still completes its own focus handling.
    return TFrmBaseCrud::eventFilter(obj, ev);
}

// Checks the current document, formats it into the record and returns whether it is valid. On
// failure it warns and puts the focus back on the edit, so callers only need to stop.
bool TFrmCadastroPessoa::ValidarCPFCNPJ()
{
    const bool fisica = PessoaFisica();
    const QString rotulo = fisica ? QStringLiteral("CPF") : QStringLiteral("CNPJ");
    QLineEdit* e = EditDocumento();
    const QString texto = e->text().trimmed();
    if (texto.isEmpty()) {
        CaixaAviso(rotulo + QStringLiteral(" não informado!"));
        e->setFocus();
        return false;
    }
    TCrvValidador v;
    v.TipoDocto = fisica ? docCPF : docCNPJ;
    v.Documento = texto;
    // Stored in the validator's punctuated form.
    DefinirCampo(QStringLiteral("CPF_CNPJ"), v.Formatar());
    // Checked after the field was written, so a document reported as invalid stays in the record
    // for the user to correct.
    if (!v.Validar()) {
        CaixaAviso(rotulo + QStringLiteral(" inválido!"));
        e->setFocus();
        return false;
    }
    return true;
}

void TFrmCadastroPessoa::VerificarDocumentoDuplicado()
{
    const QString rotulo = PessoaFisica() ? QStringLiteral("CPF") : QStringLiteral("CNPJ");
    QLineEdit* e = EditDocumento();
    // Text with punctuation but no digits ends here; otherwise an empty string would be searched
    // for and could match rows whose document is blank.
    const QString digitos = DigitosDocumento(e->text());
    if (e->text().trimmed().isEmpty() || digitos.isEmpty())
        return;
    try {
        // Digits compared, so a row another screen wrote with other punctuation is found too.
        TQueryPtr q = CriarQuery();
        // The nested REPLACE calls strip dots, hyphens, slashes and spaces, so a stored "12.3-4/5"
        // compares as "12345". The table name is put in as text because SQL cannot bind it as a
        // parameter.
        q->SetSQL(QStringLiteral("SELECT FIRST 1 CODIGO, NOME FROM %1 WHERE REPLACE(REPLACE(REPLACE(REPLACE(CPF_CNPJ, '.', ''), "
                                 "'-', ''), '/', ''), ' ', '') = :DOCUMENTO AND CODIGO IS DISTINCT FROM :CODIGO")
                      .arg(m_tabela));
        q->ParamByName(QStringLiteral("DOCUMENTO")).SetAsString(digitos);
        // A new record may have no code yet. IS DISTINCT FROM treats null as a value, so null
        // differs from every stored code and all rows are compared; with <> the result would be
        // unknown and no duplicate would be found. For a saved record it excludes the record
        // itself.
        const TCrvField& codigo = QryCadastro->FieldByName(QStringLiteral("CODIGO"));
        q->ParamByName(QStringLiteral("CODIGO")).SetValue(codigo.IsNull() ? QVariant() : QVariant(codigo.AsInteger()));
        q->Open();
        if (q->IsEmpty())
            return;
        MsgInforma(rotulo + QStringLiteral(" informado já está cadastrado.\r\rCódigo: ") + q->FieldByName(QStringLiteral("CODIGO")).AsString()
                       + QStringLiteral("\rNome: ") + q->FieldByName(QStringLiteral("NOME")).AsString(),
                   QStringLiteral("Cadastro de Cliente"));
        // The field is emptied as well as the edit, so the duplicate number cannot be saved from
        // the record.
        DefinirCampo(QStringLiteral("CPF_CNPJ"), QVariant());
        e->clear();
        e->setFocus();
    } catch (const std::exception& x) {
        CaixaErro(QStringLiteral("Erro ao verificar ") + rotulo + QStringLiteral(": ") + TextoDaExcecao(x));
    }
}

void TFrmCadastroPessoa::FormatarCEP()
{
    try {
        const QString texto = EnderecoAtual().edtCEP->text();
        // Exactly eight characters means plain digits still to be formatted. An already punctuated
        // "12345-678" has nine and is left alone, so leaving the edit again does not put the
        // record in edit for nothing.
        if (texto.length() != 8)
            return;
        TCrvValidador v;
        v.TipoDocto = docCEP;
        v.Documento = texto;
        DefinirCampo(QStringLiteral("END_CEP"), v.Formatar());
    } catch (const std::exception& x) {
        CaixaErro(QStringLiteral("Erro ao formatar CEP: ") + TextoDaExcecao(x));
    }
}

// Copies the result of a postal code search into the address fields; with no result it reports
// that and leaves them as they were.
void TFrmCadastroPessoa::PreencherEndereco(const TCrvCEP& cep)
{
    if (cep.Enderecos.isEmpty()) {
        CaixaErro(QStringLiteral("Nenhum Endereço encontrado!"));
        return;
    }
    for (const TCrvCEPEndereco& e : cep.Enderecos) {
        // Joins "Rua" and "das Flores" as "Rua das Flores"; trimming removes the stray space when
        // either part is empty.
        DefinirCampo(QStringLiteral("END_ENDERECO"), (e.Tipo_Logradouro + QLatin1Char(' ') + e.Logradouro).trimmed());
        DefinirCampo(QStringLiteral("END_BAIRRO"), e.Bairro);
        // A blank code becomes null, since toInt would turn it into city 0.
        DefinirCampo(QStringLiteral("END_IDCIDADE"), e.CodigoIBGE.isEmpty() ? QVariant() : QVariant(e.CodigoIBGE.toInt()));
        DefinirCampo(QStringLiteral("END_CIDADE"), e.Municipio);
        DefinirCampo(QStringLiteral("END_COMPLEMENTO"), e.Complemento);
        DefinirCampo(QStringLiteral("END_UF"), e.UF);
        DefinirCampo(QStringLiteral("END_IDUF"), CodigoUF(e.UF));
    }
}

void TFrmCadastroPessoa::PesquisarCEP()
{
    TPaginasEndereco& p = EnderecoAtual();
    const QString texto = p.edtCEP->text().trimmed();
    // Eight is the length without the hyphen, so both "12345678" and "12345-678" pass.
    if (texto.length() < 8) {
        CaixaAviso(QStringLiteral("CEP inválido ou não informado!"));
        p.edtCEP->setFocus();
        return;
    }
    try {
        TCrvCEP cep;
        cep.WebService = wsOpenCep;
        cep.PesquisarIBGE = true;
        // `cep` is captured by reference, which holds because it is also the sender: Qt drops the
        // connection when this local object is destroyed. The handler must be connected before
        // BuscarPorCEP, or the result would be missed.
        connect(&cep, &TCrvCEP::BuscaEfetuada, this, [this, &cep] { PreencherEndereco(cep); });
        cep.BuscarPorCEP(p.edtCEP->text());
        FormatarCEP();
        // For a person the house number is the next thing to type; for a company the focus is left
        // where it is.
        if (PessoaFisica())
            p.edtNumero->setFocus();
    } catch (const std::exception&) {
        CaixaErro(QStringLiteral("CEP Invalido! "));
        p.edtCEP->setFocus();
    }
}

void TFrmCadastroPessoa::BuscarCNPJ(QWidget* focoDepois)
{
    // Companies only: for a natural person the look-up ends silently.
    if (PessoaFisica())
        return;
    if (!ValidarCPFCNPJ())
        return;
    // The edit is read after ValidarCPFCNPJ, which has already formatted the number and shown the
    // warning if it was wrong.
    ConsultarCNPJ(EditDocumento()->text().trimmed());
    if (focoDepois)
        focoDepois->setFocus();
}

void TFrmCadastroPessoa::ConsultarCNPJ(const QString& cnpj)
{
    if (cnpj.trimmed().isEmpty()) {
        CaixaAviso(QStringLiteral("CNPJ não informado!"));
        return;
    }
    // The number is validated again because this method takes it as an argument and does not
    // depend on the caller having checked it.
    TCrvValidador v;
    v.TipoDocto = docCNPJ;
    v.Documento = cnpj.trimmed();
    if (!v.Validar()) {
        CaixaErro(QStringLiteral("CNPJ inválido!"));
        return;
    }
    // Started only after the argument checks, so their messages appear with the normal cursor.
    TCursorEspera espera;
    TCrvConsultaCNPJ c;
    try {
        c.PesquisarIBGE = false;
        c.Provedor = cwsCNPJWS;
        // No field is written until the query has succeeded, so a failed or refused look-up leaves
        // the record's data as it was.
        if (!c.Consulta(v.Formatar())) {
            CaixaAviso(QStringLiteral("Não foi possível obter os dados do CNPJ. Verifique sua conexão com a internet."));
            return;
        }
    } catch (const std::exception& x) {
        CaixaErro(QStringLiteral("Erro ao Consultar CNPJ: ") + TextoDaExcecao(x));
        return;
    }
    DefinirCampo(QStringLiteral("NOME"), c.RazaoSocial);
    DefinirCampo(QStringLiteral("NOME_FANTASIA"), c.Fantasia);
    DefinirCampo(QStringLiteral("END_ENDERECO"), c.Endereco);
    DefinirCampo(QStringLiteral("END_NUMERO"), c.Numero);
    DefinirCampo(QStringLiteral("END_COMPLEMENTO"), c.Complemento);
    DefinirCampo(QStringLiteral("END_CIDADE"), c.Cidade);
    DefinirCampo(QStringLiteral("END_CEP"), c.CEP);
    DefinirCampo(QStringLiteral("END_BAIRRO"), c.Bairro);
    // The company data brings only the state's abbreviation, so END_IDUF is derived from it. The
    // city code is not among the fields set here; the postal code search below supplies it through
    // PreencherEndereco.
    DefinirCampo(QStringLiteral("END_IDUF"), CodigoUF(c.UF));
    DefinirCampo(QStringLiteral("END_UF"), c.UF);
    DefinirCampo(QStringLiteral("FONE"), c.Telefone);
    DefinirCampo(QStringLiteral("EMAIL"), c.EndEletronico);
    PreencherDadosCNPJExtra(c);
    // More than 7 means at least the eight digits of a full postal code; anything shorter skips
    // the second look-up.
    if (c.CEP.trimmed().length() > 7) {
        // A try of its own, so a failure in the postal code search is reported while the company
        // data already filled in stays.
        try {
            TCrvCEP cep;
            cep.WebService = wsOpenCep;
            cep.PesquisarIBGE = true;
            connect(&cep, &TCrvCEP::BuscaEfetuada, this, [this, &cep] { PreencherEndereco(cep); });
            cep.BuscarPorCEP(c.CEP.trimmed());
            TCrvValidador f;
            f.TipoDocto = docCEP;
            // Reduced to digits first, so the formatter gets the same input whether or not the
            // service punctuated the code.
            f.Documento = DigitosDocumento(c.CEP);
            DefinirCampo(QStringLiteral("END_CEP"), f.Formatar());
        } catch (const std::exception& x) {
            CaixaErro(QStringLiteral("Erro ao Consultar CEP: ") + TextoDaExcecao(x));
        }
    }
}

// Checks the state registration in the column m_colunaIE. An empty one is accepted, so the field
// is optional; a filled one is formatted into the record and must then pass validation.
bool TFrmCadastroPessoa::ValidarInscricaoEstadual()
{
    const QString ie = QryCadastro->FieldByName(m_colunaIE).AsString().trimmed();
    if (ie.isEmpty())
        return true;
    TCrvValidador v;
    v.TipoDocto = docInscEst;
    v.Documento = ie;
    // The rules for this number differ by state, so the validator needs END_UF; the address state
    // has to be filled before the check.
    v.Complemento = QryCadastro->FieldByName(QStringLiteral("END_UF")).AsString().trimmed();
    DefinirCampo(m_colunaIE, v.Formatar());
    if (!v.Validar()) {
        CaixaErro(QStringLiteral("Inscrição Estadual Inválida!"));
        // m_edtIE may be null when no edit was assigned; the refusal still stands and only the
        // focus move is skipped.
        if (m_edtIE)
            m_edtIE->setFocus();
        return false;
    }
    return true;
}

void TFrmCadastroPessoa::btnSalvarClick()
{
    // Natural persons skip the state registration check. Each check shows its own message and
    // returns, so the base class saves only when all of them pass.
    if (!PessoaFisica() && !ValidarInscricaoEstadual())
        return;
    if (edtNome->text().trimmed().isEmpty()) {
        MsgInformacao(QStringLiteral("Nome do Cliente Obrigatorio!"));
        edtNome->setFocus();
        return;
    }
    TFrmBaseCrud::btnSalvarClick();
}

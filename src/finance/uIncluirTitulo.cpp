/*
 * Form for one payable or receivable title, edited directly in a dataset that holds a single row
 * chosen by company and code. The constructor builds the fields for the given type; Incluir or
 * Editar must then open the dataset and put it in insert or edit state. The bound controls write
 * into that pending record, and Salvar checks it, asks for the act and posts it. Both accept() and
 * reject() end in done(), which drops whatever is still pending and closes the dataset.
 */
#include "uIncluirTitulo.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "IDBEdit.h"
#include "uFinComum.h"

// The type decides the table, the person field and the extra controls. edtVendedor and rgProtesto
// are created only for a receivable, so code that uses them must be limited to that type.
TFrmIncluirTitulo::TFrmIncluirTitulo(TTipoTitulo tipo, QWidget* parent) : QDialog(parent), m_tipo(tipo)
{
    const bool receber = tipo == TTipoTitulo::Receber;
    PrepararJanelaFinanceira(this, receber ? QStringLiteral("Lançar Contas a Receber") : QStringLiteral("Lançar Contas a Pagar"));
    QryTitulo = new TCrvQuery(ConexaoPrincipal(), this);
    QryTitulo->setObjectName(receber ? QStringLiteral("QryCtaReceber") : QStringLiteral("QryCtaPagar"));
    // The code is always paired with the company; Abrir fills both parameters before each opening.
    QryTitulo->SetSQL(receber ? QStringLiteral("SELECT * FROM FIN_CTARECEBER WHERE EMPRESA=:EMPRESA AND CODIGO=:CODIGO")
                              : QStringLiteral("SELECT * FROM FIN_CTAPAGAR WHERE CODIGO=:CODIGO AND EMPRESA=:EMPRESA"));

    auto* painel = new QWidget(this);
    auto* f = new QFormLayout(painel);
    f->addRow(QStringLiteral("Data"), EditCampo(painel, QryTitulo, "DATA", true));
    edtVencimento = EditCampo(painel, QryTitulo, "VENCIMENTO");
    f->addRow(QStringLiteral("Vencimento"), edtVencimento);
    f->addRow(QStringLiteral("Nota Fiscal"), EditCampo(painel, QryTitulo, "NOTAFISCAL"));
    edtDocumento = EditCampo(painel, QryTitulo, "DOCUMENTO");
    f->addRow(QStringLiteral("Documento"), edtDocumento);
    f->addRow(QStringLiteral("Nosso Número"), EditCampo(painel, QryTitulo, "NOSSONUMERO"));
    edtValor = EditCampo(painel, QryTitulo, "VALOR");
    f->addRow(QStringLiteral("Valor:"), edtValor);
    // A lookup edit brings a second control, SQLdbFocusControl. Both go on one form row, and the
    // stretch gives the spare width to the second.
    auto linha = [f](const QString& rotulo, TIDBEditDialog* e) {
        auto* l = new QHBoxLayout;
        l->addWidget(e);
        l->addWidget(e->SQLdbFocusControl, 1);
        f->addRow(rotulo, l);
    };
    if (receber) {
        // A client whose ATIVO is NULL counts as active. Without the COALESCE, comparing NULL with
        // 'NAO' would not be true and that client would be missing from the search.
        edtPessoa = LookupCampo(painel, "edtCliente", QryTitulo, "CLIENTE",
                                QStringLiteral("SELECT NOME FROM CAD_CLIENTES WHERE CODIGO=:CODIGO"), "CODIGO", "NOME",
                                QStringLiteral("SELECT CODIGO, NOME FROM CAD_CLIENTES WHERE COALESCE(ATIVO,'SIM')<>'NAO' AND %WHERE%"));
        // The person comes from Incluir's argument or from the stored title, so it is shown here
        // but cannot be changed.
        edtPessoa->setEnabled(false);
        linha(QStringLiteral("Cliente"), edtPessoa);
        edtVendedor = LookupCampo(painel, "edtVendedor", QryTitulo, "VENDEDOR",
                                  QStringLiteral("SELECT NOME FROM CAD_COLABORADOR WHERE CODIGO=:CODIGO"), "CODIGO", "NOME",
                                  QStringLiteral("SELECT CODIGO, NOME FROM CAD_COLABORADOR WHERE %WHERE%"));
        linha(QStringLiteral("Vendedor"), edtVendedor);
    } else {
        edtPessoa = LookupCampo(painel, "edtFornecedor", QryTitulo, "FORNECEDOR",
                                QStringLiteral("SELECT NOME FROM CAD_FORNECEDOR WHERE CODIGO=:CODIGO"), "CODIGO", "NOME",
                                QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORNECEDOR WHERE %WHERE%"));
        edtPessoa->setEnabled(false);
        linha(QStringLiteral("Fornecedor"), edtPessoa);
    }
    edtPlanoContas = LookupCampo(painel, "edtPlanoContas", QryTitulo, "ID_PLANO_CONTA",
                                 QStringLiteral("SELECT NOME FROM PLANO_CONTAS_DETALHES WHERE CODIGO=:CODIGO"), "CODIGO", "NOME",
                                 QStringLiteral("SELECT CODIGO, CODIGO_PLANO, NOME FROM PLANO_CONTAS_DETALHES WHERE %WHERE%"));
    linha(QStringLiteral("Plano de Contas"), edtPlanoContas);
    f->addRow(QStringLiteral("Histórico [aparece nos relatórios]:"), EditCampo(painel, QryTitulo, "HISTORICO"));
    if (receber) {
        rgProtesto = new QButtonGroup(this);
        auto* lr = new QHBoxLayout;
        // Each pair is the label shown and the value stored, which differ in accents: "CARTÓRIO"
        // on screen is "CARTORIO" in the field.
        const QList<std::pair<QString, QString>> itens = {{QStringLiteral("NÃO"), QStringLiteral("NAO")},
                                                          {QStringLiteral("SERASA"), QStringLiteral("SERASA")},
                                                          {QStringLiteral("SPC"), QStringLiteral("SPC")},
                                                          {QStringLiteral("CARTÓRIO"), QStringLiteral("CARTORIO")},
                                                          {QStringLiteral("OUTROS"), QStringLiteral("OUTROS")}};
        for (int i = 0; i < itens.size(); ++i) {
            auto* r = new QRadioButton(itens[i].first, painel);
            // The stored value travels with the button, so the group id is only a position and the
            // list can be reordered without changing what is saved.
            r->setProperty("valor", itens[i].second);
            rgProtesto->addButton(r, i);
            lr->addWidget(r);
        }
        f->addRow(QStringLiteral("Inclusão no Serviço de Proteção ao Crédito"), lr);
        connect(rgProtesto, &QButtonGroup::idClicked, this, [this](int id) {
            // A dataset in browse state has to enter edit before a field is written. During an
            // insert or an edit it is already writable and is left as it is.
            if (QryTitulo->State() == TDataSetState::dsBrowse)
                QryTitulo->Edit();
            QryTitulo->FieldByName(QStringLiteral("PROTESTOSTATUS")).SetAsString(rgProtesto->button(id)->property("valor").toString());
        });
        // The way back, from field to buttons. setChecked does not emit idClicked, so this cannot
        // loop into the handler above. A value that matches no button leaves the current choice as
        // it was.
        connect(QryTitulo, &TCrvQuery::CampoMudou, this, [this](TCrvField* c) {
            if (c && c->FieldName() == u"PROTESTOSTATUS")
                for (QAbstractButton* b : rgProtesto->buttons())
                    if (b->property("valor").toString() == c->AsString().trimmed())
                        b->setChecked(true);
        });
    }
    auto* obs = new QPlainTextEdit(painel);
    obs->setObjectName(QStringLiteral("memoObservacao"));
    TDBVinculo::Ligar(obs, QryTitulo, QStringLiteral("OBSERVACAO"));
    f->addRow(QStringLiteral("Observação:"), obs);
    layout()->addWidget(painel);

    auto* botoes = new QHBoxLayout;
    btnSalvar = new QPushButton(QStringLiteral("Salvar | F5"), this);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar | F4"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    for (QPushButton* b : {btnSalvar, btnCancelar}) {
        // Buttons in a QDialog are auto-default unless told otherwise; turned off so that Enter in
        // an edit does not press Salvar or Cancelar.
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    // The cast relies on the QVBoxLayout installed by PrepararJanelaFinanceira at the top of this
    // constructor.
    static_cast<QVBoxLayout*>(layout())->addLayout(botoes);
    connect(btnSalvar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Salvar(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
}

// Closes first so the new parameters take effect on Open. A code that does not exist in the
// current company leaves the dataset open but empty, a case Editar tests for.
void TFrmIncluirTitulo::Abrir(int codigo)
{
    QryTitulo->Close();
    QryTitulo->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryTitulo->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    QryTitulo->Open();
}

// `codigoAtual` only serves to open the dataset, which Insert needs; the new record does not take
// its values from that row. `pessoa` is the client or the supplier, depending on the type.
void TFrmIncluirTitulo::Incluir(int codigoAtual, int pessoa)
{
    Abrir(codigoAtual);
    QryTitulo->Insert();
    auto campo = [this](const char* n) -> TCrvField& { return QryTitulo->FieldByName(QLatin1String(n)); };
    const QDate hoje = QDate::currentDate();
    campo("DATA").SetAsDate(hoje);
    // Thirty days, not one month: from the 10th of a 31-day month the due date falls on the 9th of
    // the next.
    campo("VENCIMENTO").SetAsDate(hoje.addDays(30));
    campo("QUITADO").SetAsString(QStringLiteral("NAO"));
    campo("PROTESTOSTATUS").SetAsString(QStringLiteral("NAO"));
    campo("EMPRESA").SetAsInteger(Sistema->Empresa());
    if (m_tipo == TTipoTitulo::Receber) {
        campo("ESPECIE").SetAsString(QStringLiteral("CREDITOLOJA"));
        campo("CLIENTE").SetAsInteger(pessoa);
    } else {
        campo("FORNECEDOR").SetAsInteger(pessoa);
    }
}

void TFrmIncluirTitulo::Editar(int codigo)
{
    Abrir(codigo);
    // With no row found the dataset stays in browse state, since there is no record to edit.
    if (!QryTitulo->IsEmpty())
        QryTitulo->Edit();
}

// The order matters: typed text is confirmed into the fields first, because the checks below read
// the dataset and not the edits. Each refusal returns with the record still pending, so the user
// can correct it and save again.
void TFrmIncluirTitulo::Salvar()
{
    // a value the field refused ("0,0001" in a field of cents) is told by its own reason, never
    // saved as no value
    if (!TDBVinculo::ConfirmarDigitados(this))
        return;
    // Only a payable must carry a document number. The text is trimmed, so blanks alone count as
    // missing.
    if (m_tipo == TTipoTitulo::Pagar) {
        if (QryTitulo->FieldByName(QStringLiteral("DOCUMENTO")).AsString().trimmed().isEmpty()) {
            MsgMensagem(QStringLiteral("É Obrigatorio o numero do Documento!"));
            edtDocumento->setFocus();
            return;
        }
    }
    // a title of no value is none, a receivable as a payable
    if (const TCrvField& valor = QryTitulo->FieldByName(QStringLiteral("VALOR")); valor.IsNull() || valor.AsCurrency().IsZero()) {
        // Reached for a NULL value as well as for zero; NULL is tested first, before the field is
        // read as an amount.
        MsgMensagem(QStringLiteral("É Obrigatorio inserir o valor!"));
        edtValor->setFocus();
        return;
    }
    // Zero has already been turned away, so this stops only amounts such as -5, which pass the
    // test above.
    if (!AceitaNaoNegativo(QryTitulo->FieldByName(QStringLiteral("VALOR")).AsCurrency(),
                           QStringLiteral("O valor do título não pode ser negativo."), edtValor))
        return;
    // A dataset left in browse state has nothing to post, and the window simply closes as
    // accepted.
    if (QryTitulo->State() == TDataSetState::dsEdit || QryTitulo->State() == TDataSetState::dsInsert) {
        // Read before Post, which ends the insert state. It matters for payables: a new one asks
        // for InclusaoContaPagar, one in edit for AlteracaoContaPagar.
        const bool novo = QryTitulo->State() == TDataSetState::dsInsert;
        // the receivables screen only adds titles; its settlement window changes them
        const TAtoEmCurso ato = IniciarAto(m_tipo == TTipoTitulo::Receber ? TAto::InclusaoContaReceber
                                           : novo                         ? TAto::InclusaoContaPagar
                                                                          : TAto::AlteracaoContaPagar);
        if (!ato)
            return;
        // Must come before accept(): that call leads to done(), which would cancel a record still
        // pending.
        QryTitulo->Post();
    }
    accept();
}

void TFrmIncluirTitulo::Cancelar()
{
    // Once cancelled, the record is no longer in edit or insert, so the same test in done() finds
    // nothing left to undo.
    if (QryTitulo->State() == TDataSetState::dsEdit || QryTitulo->State() == TDataSetState::dsInsert)
        QryTitulo->Cancel();
    reject();
}

void TFrmIncluirTitulo::keyPressEvent(QKeyEvent* e)
{
    // Only the bare key counts; Ctrl+F5 goes on to QDialog. click() follows the same path as the
    // mouse and does nothing while the button is disabled.
    if (e->modifiers() == Qt::NoModifier && e->key() == Qt::Key_F5) {
        btnSalvar->click();
        return;
    }
    if (e->modifiers() == Qt::NoModifier && e->key() == Qt::Key_F4) {
        btnCancelar->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Catches the exits that bypass Cancelar, such as Esc, so no pending record outlives the window.
// After a successful Salvar there is nothing to cancel and only the closing remains.
void TFrmIncluirTitulo::done(int r)
{
    if (QryTitulo->State() == TDataSetState::dsEdit || QryTitulo->State() == TDataSetState::dsInsert)
        QryTitulo->Cancel();
    QryTitulo->Close();
    // Called last, so the dataset is already closed when exec() returns; a caller cannot read the
    // saved title from QryTitulo at that point.
    QDialog::done(r);
}

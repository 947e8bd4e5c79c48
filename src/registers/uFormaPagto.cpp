/*
 * Runs the payment form screen: the form's own row in QryCadastro and its instalment terms in
 * QryDias, a detail set keyed by the form's CODIGO. A term cannot exist without that code, so
 * entering the terms grid, starting a row in it and pressing save all store the form first. Writes
 * to the terms pass through handlers set in the constructor, which check the right, open a
 * transaction and fill in the key. After a successful save, a form whose type is paid in
 * instalments and has no term receives a default one.
 */
#include "uFormaPagto.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "CrvException.h"
#include "uCadastroComum.h"

namespace {
// Insertion counts as editing too: both states mean a row with unsaved values. It is asked of the
// form and of the terms alike.
bool EditandoForma(const TCrvQuery* q)
{
    return q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert;
}
} // namespace

TFrmFormaPagto::TFrmFormaPagto(QWidget* parent) : TFrmBaseCrud(parent)
{
    Titulo(QStringLiteral("Forma de Pagamento"));
    // UPPER on both sides makes the search ignore case, so "pix" matches a form named "PIX".
    QryCadastro->SetSQL(
        QStringLiteral("select *  from  CAD_FORMAPAGTO WHERE UPPER(NOME) LIKE UPPER(:Procurar) /*where*/ ORDER BY  NOME"));
    DefinirColunasGrade(QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                      {QStringLiteral("NOME"), QStringLiteral("Descrição")}});
    // Affects how the values are shown, with grouped thousands and two decimals; the stored
    // numbers are unchanged.
    for (const char* c : {"ACRESCIMO", "DESCONTO", "PARCELAMINIMA"})
        QryCadastro->Campo(QLatin1String(c)).SetDisplayFormat(QStringLiteral("#,##0.00"));
    // Starting values for a new form: remaining cents go to the first instalment (P, as in the
    // cbArredondar list) and the form is active.
    QryCadastro->OnNewRecord = [](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("ARREDONDAR")).SetAsString(QStringLiteral("P"));
        q.FieldByName(QStringLiteral("ARRED_SN")).SetAsString(QStringLiteral("N"));
        q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM"));
    };

    edtNome = CampoMaiusculo(this, QStringLiteral("Nome:"), QStringLiteral("NOME"), 400);
    cbAtivo = CampoAtivo(this);
    // The second text of each pair is what TIPO_PAGAMENTO stores. PrazoPadrao compares against
    // these exact codes, so changing one here without changing it there would leave new forms of
    // that type without their default term.
    cbTipoPagamento = CampoCombo(this, QStringLiteral("Tipo de pagamento"), QStringLiteral("TIPO_PAGAMENTO"),
                                 {{QStringLiteral("Dinheiro"), QStringLiteral("FPDINHEIRO")},
                                  {QStringLiteral("Cartão de Debito"), QStringLiteral("FPCARTAODEBITO")},
                                  {QStringLiteral("Cartão de Credito"), QStringLiteral("FPCARTAOCREDITO")},
                                  {QStringLiteral("Crédito Loja"), QStringLiteral("FPCREDITOLOJA")},
                                  {QStringLiteral("Boleto Bancário"), QStringLiteral("FBOLETO")},
                                  {QStringLiteral("Cheque"), QStringLiteral("FPCHEQUE")},
                                  {QStringLiteral("PIX"), QStringLiteral("FPINSTANTANEO")}});
    cbArredondar = CampoCombo(this, QStringLiteral("Centavos"), QStringLiteral("ARREDONDAR"),
                              {{QStringLiteral("Primeira Parcela"), QStringLiteral("P")},
                               {QStringLiteral("Última Parcela"), QStringLiteral("U")}});
    edtAcrescimo = CampoTexto(QStringLiteral("Acréscimo %:"), QStringLiteral("ACRESCIMO"), 120);
    edtDesconto = CampoTexto(QStringLiteral("Desconto %:"), QStringLiteral("DESCONTO"), 120);
    edtParcelaMinima = CampoTexto(QStringLiteral("Parcela Minima"), QStringLiteral("PARCELAMINIMA"), 120);
    edtVencimentoDia = CampoTexto(QStringLiteral("Dia fixo"), QStringLiteral("VENCIMENTO_DIA"), 60);
    // Limits the day to whole numbers from 0 to 31. The line edit does not take ownership of a
    // validator, so it is given the edit as parent to be freed with it.
    edtVencimentoDia->setValidator(new QIntValidator(0, 31, edtVencimentoDia));

    QryDias = new TCrvQuery(ConexaoPrincipal(), this);
    QryDias->setObjectName(QStringLiteral("QryDias"));
    // Reads the terms of one form, shortest first; :CODIGO bears the name of the key in
    // QryCadastro, set as master below.
    QryDias->SetSQL(QStringLiteral("select * FROM CAD_FORMAPAGTODIAS where CODIGO= :CODIGO ORDER BY DIAS"));
    QryDias->UpdateTableName = QStringLiteral("CAD_FORMAPAGTODIAS");
    QryDias->SetMasterSource(QryCadastro);
    DefinirColunasGrade(QryDias, {{QStringLiteral("DIAS"), QStringLiteral("Dias")}});
    // the terms decide the instalments' due dates: a new one is the form's inclusion, a change or
    // removal its edit, the right read at that moment, in one transaction
    QryDias->AoGravar = [this](TCrvQuery& q, const std::function<void()>& gravar) {
        // The state is read before writing, while it still tells a new row from a changed one.
        const TDireito direito = q.State() == TDataSetState::dsInsert ? TDireito::Incluir : TDireito::Editar;
        // Throwing here leaves before gravar is called, so a refused term never reaches the table.
        if (!AcaoNaHora(direito))
            throw ECrvException(QStringLiteral("O prazo não foi gravado."));
        const TMarcaAto ato = MarcaDaTela(*q.Connection(), NomeClasse(), direito);
        // Commit comes after gravar; if the write raises, the exception leaves the handler and the
        // commit is not reached.
        TTransacaoRotina transacao(q.Connection());
        gravar();
        transacao.Commit();
    };
    // Links the term to its form on each post. The grid and PrazoPadrao therefore fill in DIAS
    // alone, and a form that has no code yet is refused with a message.
    QryDias->BeforePost = [this](TCrvQuery& q) {
        if (QryCadastro->FieldByName(QStringLiteral("CODIGO")).IsNull())
            throw ECrvException(QStringLiteral("Salve a forma de pagamento antes de informar os prazos."));
        q.FieldByName(QStringLiteral("CODIGO")).SetValue(QryCadastro->FieldByName(QStringLiteral("CODIGO")).Value());
    };
    auto* prazos = new QGroupBox(QStringLiteral("Prazos"), AreaCadastro);
    prazos->setObjectName(QStringLiteral("gbPrazos"));
    auto* lp = new QVBoxLayout(prazos);
    GridDias = new TGradeDetalhe(QryDias, prazos);
    GridDias->setObjectName(QStringLiteral("GridDias"));
    GridDias->setFixedSize(200, 180);
    // Lets eventFilter see the grid receive focus; without it the form would not be saved on
    // entry.
    GridDias->installEventFilter(this);
    // a term needs the form's code: a new one saves the form first, as entering the grid does
    GridDias->AntesDaLinha = [this] { return GravarComoCadastro(); };
    lp->addWidget(GridDias);
    lblPrazos = new QLabel(QStringLiteral("Dias de cada parcela.\n"
                                          "Insert (ou ↓ na última linha): nova parcela"),
                           prazos);
    lblPrazos->setObjectName(QStringLiteral("lblPrazos"));
    lp->addWidget(lblPrazos);
    LayoutCadastro->addRow(prazos);
}

// Opens the terms after the base has done its own creation; the Active test avoids opening a set
// that is already open.
void TFrmFormaPagto::FormCreate()
{
    TFrmBaseCrud::FormCreate();
    if (!QryDias->Active())
        QryDias->Open();
}

bool TFrmFormaPagto::eventFilter(QObject* obj, QEvent* ev)
{
    // The terms need the payment form's code: entering the grid saves the form first.
    if (obj == GridDias && ev->type() == QEvent::FocusIn && EditandoForma(QryCadastro)) {
        // Exceptions must not escape into Qt's event loop, so a failed save is reported here. On
        // each path the event still goes on to the base, so focus is not blocked.
        try {
            // the form's own inclusion or edit, as its "Salvar"
            if (!GravarComoCadastro())
                return TFrmBaseCrud::eventFilter(obj, ev);
            if (!QryDias->Active())
                QryDias->Open();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    }
    return TFrmBaseCrud::eventFilter(obj, ev);
}

// The order matters: the form is saved first so that its code exists, then a pending term is
// posted, and last the default term is considered, when it can see whether the user typed one.
void TFrmFormaPagto::btnSalvarClick()
{
    TFrmBaseCrud::btnSalvarClick();
    // a row begun and left blank is no term
    if (QryDias->State() == TDataSetState::dsInsert && QryDias->FieldByName(QStringLiteral("DIAS")).IsNull())
        QryDias->Cancel();
    if (EditandoForma(QryDias))
        QryDias->Post();
    // A form still in edit or insert was not saved, so it gets no default term.
    if (!EditandoForma(QryCadastro))
        PrazoPadrao();
}

// Adds at most one term, and only to a form that has none: one with terms of 30 and 60 days keeps
// just those. A debit card form saved without terms gets a single row with DIAS = 1, a boleto one
// with DIAS = 30.
void TFrmFormaPagto::PrazoPadrao()
{
    // Cards, store credit and boletos are split by the terms, and the counter refuses a form
    // without any; a card is paid by its acquirer in a day (debit) or a month (credit).
    const QString tipo = QryCadastro->FieldByName(QStringLiteral("TIPO_PAGAMENTO")).AsString().trimmed();
    // Zero means the type needs no default: cash, cheque and PIX stay without a term.
    int dias = 0;
    if (tipo == u"FPCARTAODEBITO")
        dias = 1;
    else if (tipo == u"FPCARTAOCREDITO" || tipo == u"FPCREDITOLOJA" || tipo == u"FBOLETO")
        dias = 30;
    if (dias == 0 || QryCadastro->IsEmpty())
        return;
    // The set must be open before IsEmpty can tell whether the form has terms.
    if (!QryDias->Active())
        QryDias->Open();
    if (!QryDias->IsEmpty())
        return;
    // Posting goes through the same handlers as a typed row, so the key is filled in and the right
    // to include is checked.
    QryDias->Append();
    QryDias->FieldByName(QStringLiteral("DIAS")).SetAsInteger(dias);
    QryDias->Post();
}

// The pending term is dropped before its form; otherwise it would stay open for editing after the
// form's own changes were cancelled.
void TFrmFormaPagto::btnCancelarClick()
{
    if (EditandoForma(QryDias))
        QryDias->Cancel();
    TFrmBaseCrud::btnCancelarClick();
}

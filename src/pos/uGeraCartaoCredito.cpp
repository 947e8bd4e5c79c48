/*
 * Splits the card amount of a sale into instalments stored in FIN_CARTAO, for debit or credit as
 * chosen at construction. The caller sets FIDVenda and FValorReceber before showing the dialog,
 * because the title, the preselected payment form and both grids are worked out from them on show.
 * One grid lists the sale's unpaid card rows grouped by NSU, and moving in it reloads the other
 * with that group's instalments. Generating and deleting write to the database at once; saving
 * only checks that instalments exist, totals them and accepts. FGerouParcelas links the actions:
 * once set, it blocks a second generation and a plain exit until the user saves or deletes that
 * group.
 */
#include "uGeraCartaoCredito.h"

#include "CaixaPDV.h"
#include "ControlesTela.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.Parcelas.h"
#include "App.SQL.h"
#include "GravacaoNoAto.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "KeyPreview.h"
#include "PintarGrade.h"
#include "uBaseHeranca.h"
#include "uPDVDialogos.h"
#include "TextosPDV.h"

namespace {

const QString kTitulo = QStringLiteral("Cartão de Credito ou Debito");

} // namespace

TFrmGerarParcelaCartao::TFrmGerarParcelaCartao(bool debito, QWidget* parent) : QDialog(parent), m_debito(debito)
{
    setWindowTitle(QStringLiteral("Cartão de Crédito ou Debito | Parcelas"));
    auto* raiz = new QHBoxLayout(this);
    auto* esquerda = new QVBoxLayout();
    raiz->addLayout(esquerda);
    esquerda->addWidget(new QLabel(QStringLiteral("Tipo de Pagamento"), this));
    LbFormaPagamento = new QComboBox(this);
    LbFormaPagamento->setObjectName(QStringLiteral("LbFormaPagamento"));
    esquerda->addWidget(LbFormaPagamento);
    esquerda->addWidget(new QLabel(QStringLiteral("Selecione a Bandeira do Cartão"), this));
    LbBandeira = new QComboBox(this);
    LbBandeira->setObjectName(QStringLiteral("LbBandeira"));
    esquerda->addWidget(LbBandeira);
    esquerda->addWidget(new QLabel(QStringLiteral("NSU"), this));
    EditNSU = new QLineEdit(this);
    EditNSU->setObjectName(QStringLiteral("EditNSU"));
    esquerda->addWidget(EditNSU);

    // The list holds only payment forms of the dialog's kind, so a sale whose stored form is of
    // the other kind will not be found in it when the dialog is shown.
    TQueryPtr formas = CriarQuery();
    formas->SetSQL(debito ? QStringLiteral("SELECT * FROM CAD_FORMAPAGTO WHERE TIPO_PAGAMENTO = 'FPCARTAODEBITO'")
                          : QStringLiteral("SELECT * FROM CAD_FORMAPAGTO WHERE TIPO_PAGAMENTO = 'FPCARTAOCREDITO' order by nome asc"));
    formas->Open();
    // The blank entry carries code 0 and must stay at index 0: showEvent falls back to that index,
    // and Parcelar refuses any code that is not above zero.
    LbFormaPagamento->addItem(QString(), 0);
    for (formas->First(); !formas->Eof(); formas->Next())
        LbFormaPagamento->addItem(formas->FieldByName(P("NOME")).AsString(), formas->FieldByName(P("CODIGO")).AsInteger());
    TQueryPtr bandeiras = CriarQuery();
    bandeiras->SetSQL(QStringLiteral("SELECT * FROM CAD_BANDEIRACARTAO order by idfiscal"));
    bandeiras->Open();
    // Each brand carries a two-item list, fiscal code first and CNPJ second. Parcelar reads them
    // by position, so the order here must match the one there.
    for (bandeiras->First(); !bandeiras->Eof(); bandeiras->Next())
        LbBandeira->addItem(bandeiras->FieldByName(P("BANDEIRA")).AsString(),
                            QVariantList{bandeiras->FieldByName(P("IDFISCAL")).AsInteger(),
                                         bandeiras->FieldByName(P("CNPJ")).AsString()});

    auto* direita = new QVBoxLayout();
    raiz->addLayout(direita, 1);
    // One row per NSU, brand and payment form: a card split into 3 instalments of 100.00 shows as
    // QTD 3 and VALOR 300.00. FIRST 1 keeps the brand lookup to a single row, since a subquery
    // used as a column fails when it returns several.
    QryFatura = new TCrvQuery(ConexaoPrincipal(), this);
    QryFatura->SetSQL(QStringLiteral(
        // the brand by its name (the row keeps its fiscal code, 0 for VISA)
        "SELECT F.CARTAO_NSU, COUNT(F.CARTAO_NSU) AS QTD, F.CARTAO_BANDEIRA, (SELECT FIRST 1 B.BANDEIRA FROM "
        "CAD_BANDEIRACARTAO B WHERE B.IDFISCAL = F.CARTAO_BANDEIRA ORDER BY B.CODIGO) AS BANDEIRA, F.FORMA_PAGTO, "
        "SUM(F.VALOR) AS VALOR FROM FIN_CARTAO F WHERE F.EMPRESA=:EMPRESA AND F.IDVENDA=:IDVENDA AND F.ESPECIE IN "
        "('CARTAO DEBITO', 'CARTAO CREDITO') AND F.QUITADO<>'SIM' GROUP BY F.CARTAO_NSU, F.CARTAO_BANDEIRA, F.FORMA_PAGTO"));
    // COALESCE on both sides makes a null NSU and an empty one match, where a plain equality with
    // null would select nothing. The CAST gives the parameter a definite type inside COALESCE.
    QryCartao = new TCrvQuery(ConexaoPrincipal(), this);
    QryCartao->SetSQL(QStringLiteral(
        "SELECT DOCUMENTO, VENCIMENTO, VALOR, CARTAO_NSU FROM FIN_CARTAO WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA AND "
        "ESPECIE IN ('CARTAO DEBITO', 'CARTAO CREDITO') AND QUITADO<>'SIM' AND COALESCE(CARTAO_NSU,'')=COALESCE(CAST(:CARTAO_NSU AS VARCHAR(30)),'') "
        "ORDER BY PARCELA"));
    direita->addWidget(new QLabel(QStringLiteral("Fatura"), this));
    DefinirColunas(QryFatura, {{"QTD", "Qtd Par."}, {"FORMA_PAGTO", "Tipo"}, {"BANDEIRA", "Bandeira"},
                               {"CARTAO_NSU", "NSU"}, {"VALOR", "Valor"}});
    DefinirColunas(QryCartao, {{"DOCUMENTO", "Parcela"}, {"VENCIMENTO", "Data do Crédito"}, {"VALOR", "Valor Parcela"}});
    grdFatura = new QTableView(this);
    grdFatura->setObjectName(QStringLiteral("grdFatura"));
    grdFatura->setModel(QryFatura);
    direita->addWidget(grdFatura);
    direita->addWidget(new QLabel(QStringLiteral("Parcelas"), this));
    grdParcelas = new QTableView(this);
    grdParcelas->setObjectName(QStringLiteral("grdParcelas"));
    grdParcelas->setModel(QryCartao);
    direita->addWidget(grdParcelas);
    // The grids are for reading and picking a row only. Without focus they also stay out of the
    // chain that Enter walks through with focusNextChild.
    for (QTableView* g : {grdFatura, grdParcelas}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setFocusPolicy(Qt::NoFocus);
        AplicarPintarGrade(g);
    }
    LigarGradeDataSet(grdFatura, QryFatura);
    // Keeps the instalments in step with the current group. The sale and company are read each
    // time the signal fires, not when it is connected, as FIDVenda is not yet set during
    // construction. With no group the NSU goes in as null, which the query treats as empty.
    connect(QryFatura, &TCrvQuery::RegistroMudou, this, [this] {
        QryCartao->Close();
        QryCartao->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
        QryCartao->ParamByName(P("IDVENDA")).SetAsInteger(FIDVenda);
        QryCartao->ParamByName(P("CARTAO_NSU")).SetValue(
            QryFatura->Active() && !QryFatura->IsEmpty() ? QryFatura->FieldByName(P("CARTAO_NSU")).Value() : QVariant());
        QryCartao->Open();
    });

    auto* botoes = new QHBoxLayout();
    direita->addLayout(botoes);
    auto botao = [this, botoes](const char* nome, const QString& texto, const std::function<void()>& f) {
        BotaoAcao(botoes, this, nome, texto, f);
    };
    botao("btnGravar", QStringLiteral("Gravar (F5)"), [this] { Gravar(); });
    botao("btnParcelar", QStringLiteral("Parcelar (F3)"), [this] { Parcelar(); });
    botao("btnExcluir", QStringLiteral("Excluir Parcelas (F11)"), [this] { ExcluirParcelas(); });
    botao("btnSair", QStringLiteral("Sair (Esc)"), [this] { Sair(); });

    // The shortcuts run the same methods as the buttons. Enter is taken over to move to the next
    // field, so it does not press a button as it normally would in a QDialog.
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget*) {
        switch (k->key()) {
        case Qt::Key_Escape: Acao([this] { Sair(); }); return true;
        case Qt::Key_F3: Acao([this] { Parcelar(); }); return true;
        case Qt::Key_F5: Acao([this] { Gravar(); }); return true;
        case Qt::Key_F11: Acao([this] { ExcluirParcelas(); }); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: focusNextChild(); return true;
        default: return false;
        }
    });
}

// The key handler is deleted in the destructor body, while the members its lambda reaches through
// the captured dialog still exist.
TFrmGerarParcelaCartao::~TFrmGerarParcelaCartao()
{
    delete m_teclas;
}

void TFrmGerarParcelaCartao::Acao(const std::function<void()>& f)
{
    ExecutarAcaoPDV(f);
}

// Runs on each showing, so the title, the payment form and the grids follow the sale and amount
// set at that moment.
void TFrmGerarParcelaCartao::showEvent(QShowEvent* e)
{
    setWindowTitle((m_debito ? QStringLiteral("Gerar Parcelas Cartão de Débito (R$ ") : QStringLiteral("Gerar Parcelas Cartão de Crédito (R$ "))
                   + FValorReceber.ToBR(2) + QStringLiteral(")"));
    TQueryPtr v = CriarQuery();
    v->SetSQL(QStringLiteral("SELECT ID_FORMAPAGTO FROM VENDAS WHERE CODIGO=:ID"));
    v->ParamByName(P("ID")).SetAsInteger(FIDVenda);
    v->Open();
    const int forma = v->IsEmpty() ? 0 : v->Fields(0).AsInteger();
    // findData gives -1 for a form that is not in this list, and a sale without a form yields 0,
    // the blank entry. Both cases end at index 0.
    const int i = LbFormaPagamento->findData(forma);
    LbFormaPagamento->setCurrentIndex(i > 0 ? i : 0);
    Reabrir();
    QDialog::showEvent(e);
}

// Reloads the groups and then their instalments; called on show and after each generation or
// deletion.
void TFrmGerarParcelaCartao::Reabrir()
{
    ReabrirDaVenda(*QryFatura, FIDVenda);
    QryFatura->Last(); // the newest group first in view
    // Emitted by hand so the instalments are read again whatever Last() did to the cursor, for
    // example when there is one group or none.
    emit QryFatura->RegistroMudou();
}

// Generates the instalments of one card. All the checks, including those on the division, come
// before the first write, so a refused request leaves the database untouched.
void TFrmGerarParcelaCartao::Parcelar()
{
    if (FGerouParcelas) {
        MsgInforma(QStringLiteral("Já foi gerado a parcela para esse cartão\rClique em Gravar para Sair (F5)."), kTitulo);
        return;
    }
    const int codigoForma = LbFormaPagamento->currentData().toInt();
    if (codigoForma <= 0) {
        MsgInforma(QStringLiteral("É necessário informar a forma de pagamento"), kTitulo);
        LbFormaPagamento->setFocus();
        return;
    }
    // A negative amount counts as nothing to receive: -5.00 becomes zero and stops at the message
    // below.
    const Currency valor = FValorReceber < Currency() ? Currency() : FValorReceber;
    if (valor.IsZero()) {
        MsgInforma(QStringLiteral("Não há saldo disponivel para gerar faturas."));
        return;
    }
    const TFormaPagtoParcelas forma =
        LerFormaPagtoParcelas(codigoForma, {QStringLiteral("FPCARTAODEBITO"), QStringLiteral("FPCARTAOCREDITO")});
    // The sale is read once, before writing: its issue date is the base for the division, and its
    // seller, customer and invoice number are copied to each instalment.
    TQueryPtr v = CriarQuery();
    v->SetSQL(QStringLiteral(
        "SELECT CODIGO, ID_VENDEDOR, ID_CLIENTE, NUMERO_NOTAFISCAL, EMISSAO, TIPO_NF FROM VENDAS WHERE CODIGO=:ID"));
    v->ParamByName(P("ID")).SetAsInteger(FIDVenda);
    v->Open();
    const TDivisaoParcelas div = DividirParcelas(valor, forma, v->FieldByName(P("EMISSAO")).AsDate());
    if (div.Erro == TErroParcelas::SemPrazos) {
        MsgInforma(MensagemSemPrazos(), kTitulo);
        return;
    }
    if (div.Erro == TErroParcelas::AbaixoMinima) {
        MsgInforma(MensagemParcelaMinima(forma.ParcelaMinima, div.ValorParcela), kTitulo);
        return;
    }
    // With no brand selected this list is empty, and value(0) and value(1) then give null variants
    // instead of reading out of range.
    const QVariantList bandeira = LbBandeira->currentData().toList();
    const int numero = v->FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger();
    // Codes that are zero or negative are stored as NULL, so an instalment does not point to a
    // seller or customer numbered 0.
    auto nulo = [](int n) { return n > 0 ? QVariant(n) : QVariant(); };
    EscreverNoAtoSemDireito("VendaBalcao", FIDVenda, [&] {
        // every instalment of one card in one transaction
        TTransacaoRotina t;
        // DOCUMENTO joins the sale and the instalment number padded to three digits: instalment 2
        // of sale 1234 becomes 1234/002. QUITADO starts as 'NAO', which the queries of this dialog
        // need, since their <>'SIM' test would also drop a NULL.
        for (const TParcelaGerada& p : div.Parcelas) {
            ConexaoPrincipal()->ExecSQL(
                QStringLiteral("INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, IDOPERADOR, VALOR, FORMA_PAGTO, PARCELA, VENCIMENTO, "
                               "QUITADO, ESPECIE, CARTAO_NSU, CARTAO_BANDEIRA, CARTAO_CNPJ, DOCUMENTO, VENDEDOR, CLIENTE, "
                               "NOTAFISCAL, DATA, HISTORICO) VALUES (:EMPRESA, :IDVENDA, :OPERADOR, :VALOR, :FORMA, :PARCELA, "
                               ":VENCIMENTO, 'NAO', :ESPECIE, :NSU, :BANDEIRA, :CNPJ, :DOCUMENTO, :VENDEDOR, :CLIENTE, :NF, "
                               ":DATA, :HISTORICO)"),
                {{P("EMPRESA"), Sistema->Empresa()},
                 {P("IDVENDA"), FIDVenda},
                 {P("OPERADOR"), Usuario->ID()},
                 {P("VALOR"), ValorParametro(p.Valor)},
                 {P("FORMA"), codigoForma},
                 {P("PARCELA"), p.Numero},
                 {P("VENCIMENTO"), QDateTime(p.Vencimento, QTime(0, 0))},
                 {P("ESPECIE"), m_debito ? QStringLiteral("CARTAO DEBITO") : QStringLiteral("CARTAO CREDITO")},
                 {P("NSU"), EditNSU->text()},
                 {P("BANDEIRA"), bandeira.value(0)},
                 {P("CNPJ"), bandeira.value(1)},
                 {P("DOCUMENTO"), QStringLiteral("%1/%2").arg(FIDVenda).arg(p.Numero, 3, 10, QLatin1Char('0'))},
                 {P("VENDEDOR"), nulo(v->FieldByName(P("ID_VENDEDOR")).AsInteger())},
                 {P("CLIENTE"), nulo(v->FieldByName(P("ID_CLIENTE")).AsInteger())},
                 {P("NF"), numero},
                 {P("DATA"), QDateTime(v->FieldByName(P("EMISSAO")).AsDate(), QTime(0, 0))},
                 {P("HISTORICO"), HistoricoReceberVenda(FIDVenda, numero)}});
        }
        // The chosen form is stored on the sale in the same transaction as the instalments.
        // showEvent reads it back to preselect the list, and Sair clears it.
        ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE VENDAS SET ID_FORMAPAGTO=:F WHERE CODIGO=:ID"),
                                    {{P("F"), codigoForma}, {P("ID"), FIDVenda}});
        // Must stay last: an exception in any insert or in the update above skips the commit.
        t.Commit();
    });
    FValorParcelas = div.Total;
    FValorGerado = div.Total;
    // Remembers which group this showing generated, so ExcluirParcelas can tell it from groups of
    // earlier showings.
    FNsuGerado = EditNSU->text();
    FGerouParcelas = FValorParcelas > Currency();
    Reabrir();
    // Reabrir leaves the cursor on the last group, which need not be the one just generated; this
    // moves it there by NSU.
    QryFatura->Locate(P("CARTAO_NSU"), {EditNSU->text()});
}

// Totals the sale's unpaid card rows by kind, including those of earlier showings. One debit row
// of 50.00 and three credit rows of 100.00 give FValorDebito 50.00 and FValorCredito 300.00.
void TFrmGerarParcelaCartao::Somar()
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT ESPECIE, SUM(VALOR) AS VALOR FROM FIN_CARTAO WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA "
                             "AND ESPECIE IN ('CARTAO DEBITO', 'CARTAO CREDITO') AND QUITADO<>'SIM' GROUP BY ESPECIE"));
    q->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->ParamByName(P("IDVENDA")).SetAsInteger(FIDVenda);
    q->Open();
    // Both start from zero because GROUP BY returns no row for a kind without instalments, which
    // would otherwise keep its previous total.
    FValorDebito = FValorCredito = Currency();
    for (q->First(); !q->Eof(); q->Next())
        (q->FieldByName(P("ESPECIE")).AsString() == u"CARTAO DEBITO" ? FValorDebito : FValorCredito) =
            q->FieldByName(P("VALOR")).AsCurrency();
}

// Writes nothing, as Parcelar has already stored the rows. Instalments left from an earlier
// showing are enough to accept.
void TFrmGerarParcelaCartao::Gravar()
{
    if (!QryCartao->Active() || QryCartao->IsEmpty()) {
        MsgInforma(QStringLiteral("Não há parcelas geradas."), kTitulo);
        return;
    }
    Somar();
    accept();
}

// Leaves without accepting. Refused after a generation in this showing, so stored instalments are
// either confirmed with Gravar or deleted first; otherwise the sale's payment form and card fields
// are cleared.
void TFrmGerarParcelaCartao::Sair()
{
    if (FGerouParcelas) {
        MsgInforma(QStringLiteral("Clique em Gravar para Sair (F5)."), kTitulo);
        return;
    }
    EscreverNoAtoSemDireito("VendaBalcao", FIDVenda, [this] {
        ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE VENDAS SET CARTAO_TPBANDEIRA=NULL, CARTAO_NUMERO_AUTORIZACAO=NULL, "
                                                   "ID_FORMAPAGTO=NULL WHERE CODIGO=:ID"),
                                    {{P("ID"), FIDVenda}});
    });
    // The totals are refreshed on this way out too, since groups may have been deleted before
    // leaving.
    Somar();
    reject();
}

// Deletes the group selected in the upper grid, after confirmation, identifying it by NSU within
// the sale.
void TFrmGerarParcelaCartao::ExcluirParcelas()
{
    if (!QryCartao->Active() || QryCartao->IsEmpty()) {
        MsgInforma(QStringLiteral("não há dados para excluir"));
        return;
    }
    if (!ExibirPergunta(QStringLiteral("Confirmação"), QString(), QStringLiteral("Tem certeza de que deseja excluir parcelas?"),
                        QStringLiteral("EXCLUIR"), QStringLiteral("PERGUNTA")))
        return;
    // Copied before the deletion, because the name is still needed afterwards and Reabrir moves
    // the cursor.
    const QString nsu = QryFatura->FieldByName(P("CARTAO_NSU")).AsString();
    // When the write does not go through, the list of deleted NSUs and the generation flags stay
    // as they were.
    if (!EscreverNoAtoSemDireito("VendaBalcao", FIDVenda, [&] { ExcluirCartaoVendaNSU(FIDVenda, nsu); }))
        return;
    FNsusExcluidos << nsu;
    // a group of an earlier showing leaves this showing's generation as it is
    if (nsu == FNsuGerado) {
        // With this showing's own group gone, Parcelar can generate again and Sair can leave.
        FGerouParcelas = false;
        FValorGerado = Currency();
    }
    Reabrir();
}

/*
 * Collects the filters for the receivables reports and turns such filters into a query. The
 * window's controls are read by Filtro into a TFiltroReceber, a plain copy that Imprimir hands to
 * the chosen report, so the report does not depend on the controls. AbrirConsultaReceber stands
 * apart from the window: it needs just the struct, a query and a company number. The parts are
 * tied together by numbers: the radio button ids are the codes that the struct and the SQL use,
 * and 0 in a code field means no restriction.
 */
#include "uRelCtaReceber.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "uFinComum.h"
#include "uRelReceb_Extrato.h"
#include "uRelReceb_Receber.h"

// Goes through the filters twice, first to write the conditions and then, once the SQL is set, to
// bind the values. Both passes must use the same tests, or a parameter would be left without a
// value or be bound without existing.
void AbrirConsultaReceber(TCrvQuery& q, const TFiltroReceber& f, bool somenteAbertos, int empresa)
{
    // The chosen column decides both the sort order and the date the period applies to. With 2,
    // the period is compared with DATA_PAGTO, and a title with no payment date drops out, since a
    // comparison with null is not true in SQL. The clamp keeps the index inside the table: -1,
    // which a button group gives when nothing is checked, becomes 0.
    static const char* const colunas[] = {"VENCIMENTO", "DATA", "DATA_PAGTO"};
    const QString coluna = QLatin1String(colunas[std::clamp(f.Ordem, 0, 2)]);
    QString sql = QStringLiteral(" SELECT * FROM VIEW_FIN_CTARECEBER  WHERE   EMPRESA=:EMPRESA  ");
    if (somenteAbertos)
        sql += QStringLiteral(" AND QUITADO='NAO'");
    if (!f.Restricao.isEmpty())
        sql += QStringLiteral(" AND RESTRICAO=:RESTRICAO");
    sql += QStringLiteral("  AND (%1>=:data1 AND %1<:data2) ").arg(coluna);
    // The name is both the column and its parameter: Cliente = 42 adds "AND CLIENTE=:CLIENTE" and
    // binds 42, while 0 adds nothing. A new entry must not reuse EMPRESA, RESTRICAO, data1 or
    // data2, which are already parameter names.
    const std::pair<const char*, int> codigos[] = {{"CLIENTE", f.Cliente},       {"VENDEDOR", f.Vendedor},
                                                   {"CONTACAIXA", f.ContaCaixa}, {"CARTEIRA", f.Carteira},
                                                   {"CONTACORRENTE", f.ContaCorrente}, {"FORMA_PAGTO", f.FormaPagto}};
    for (const auto& [c, v] : codigos)
        if (v != 0)
            sql += QStringLiteral("  AND %1=:%1").arg(QLatin1String(c));
    // Titles with the same date are ordered by client name.
    sql += QStringLiteral(" ORDER BY   %1, NOME_CLIENTE ").arg(coluna);
    q.Close();
    q.SetSQL(sql);
    q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
    if (!f.Restricao.isEmpty())
        q.ParamByName(QStringLiteral("RESTRICAO")).SetAsString(f.Restricao);
    // The lower bound includes its day, while the upper one is the day after Fim: 31/12/2024 is
    // bound as 01/01/2025 and compared with "<".
    q.ParamByName(QStringLiteral("data1")).SetAsDate(f.Inicio);
    // The payment date carries a time: the end day is included whole.
    q.ParamByName(QStringLiteral("data2")).SetAsDate(f.Fim.addDays(1));
    for (const auto& [c, v] : codigos)
        if (v != 0)
            q.ParamByName(QLatin1String(c)).SetAsInteger(v);
    q.Open();
}

namespace {

// Ids count from 0 in the order of the texts, and the rest of the code relies on them:
// "Pagamento", third in its list, is 2 and so picks DATA_PAGTO. Changing the order of the texts
// changes what they select. The list needs at least one text, because button 0 is checked at the
// end.
QButtonGroup* Radios(QWidget* pai, QLayout* l, std::initializer_list<const char*> itens)
{
    auto* g = new QButtonGroup(pai);
    int i = 0;
    for (const char* t : itens) {
        auto* r = new QRadioButton(QString::fromUtf8(t), pai);
        g->addButton(r, i++);
        l->addWidget(r);
    }
    g->button(0)->setChecked(true);
    return g;
}

} // namespace

TFrmRelCtaReceber::TFrmRelCtaReceber(QWidget* parent) : QDialog(parent)
{
    PrepararJanelaFinanceira(this, QStringLiteral("Relatório de Contas a Receber"));
    auto* painel = new QWidget(this);
    auto* f = new QFormLayout(painel);
    // Makes a date field preset to today plus `dias`. Opened on 01/04/2024, the window offers
    // 02/01/2024 (-90) to 30/06/2024 (+90).
    auto data = [painel](const char* nome, int dias) {
        auto* e = new QLineEdit(painel);
        e->setObjectName(QLatin1String(nome));
        e->setInputMask(QStringLiteral("99/99/9999;_"));
        e->setText(QDate::currentDate().addDays(dias).toString(QStringLiteral("dd/MM/yyyy")));
        // A text that is not a date becomes today.
        QObject::connect(e, &QLineEdit::editingFinished, e, [e] {
            if (!QDate::fromString(e->text(), QStringLiteral("dd/MM/yyyy")).isValid())
                e->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        });
        return e;
    };
    edtDe = data("edtDe", -90);
    edtAte = data("edtAte", 90);
    auto* periodo = new QHBoxLayout;
    periodo->addWidget(edtDe);
    periodo->addWidget(edtAte);
    f->addRow(QStringLiteral("Período"), periodo);
    auto* lo = new QHBoxLayout;
    rgOrdem = Radios(painel, lo, {"Vencimento", "Emissão", "Pagamento"});
    f->addRow(QStringLiteral("Ordem:"), lo);
    auto* lr = new QHBoxLayout;
    rgRestricao = Radios(painel, lr, {"Todos", "Bloqueados", "Não Bloqueado"});
    f->addRow(QStringLiteral("Restrições de Crédito:"), lr);
    auto* lt = new QHBoxLayout;
    rgTipo = Radios(painel, lt, {"Extrato de Contas a Receber", "Contas a Receber"});
    f->addRow(QStringLiteral("Tipo de Relatório:"), lt);
    // Builds one filter row and stores its two controls in the members passed by reference. The
    // row starts ticked, with code 0 and the field disabled, which means no restriction. `busca`
    // finds one record by :CODIGO, while `pesquisa` has the %WHERE% marker where the search
    // condition goes.
    auto selecao = [&](const char* rotulo, const char* todos, QCheckBox*& chk, TIDBEditDialog*& edit, const char* nome,
                       const QString& busca, const char* retorno, const QString& pesquisa) {
        chk = new QCheckBox(QString::fromUtf8(todos), painel);
        chk->setChecked(true);
        edit = LookupCampo(painel, nome, nullptr, "", busca, "CODIGO", retorno, pesquisa);
        edit->Edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit->Edit));
        edit->SetText(QStringLiteral("0"));
        edit->setEnabled(false);
        auto* l = new QHBoxLayout;
        l->addWidget(chk);
        l->addWidget(edit);
        l->addWidget(edit->SQLdbFocusControl, 1);
        f->addRow(QString::fromUtf8(rotulo), l);
        // The slot runs long after this lambda has returned, so it captures a copy of the pointer
        // and not the reference parameter.
        TIDBEditDialog* e = edit;
        QObject::connect(chk, &QCheckBox::toggled, e, [e](bool marcado) {
            // Enabled before the focus is set, since a disabled field cannot take it. Ticking the
            // box again leaves the typed code in place; Filtro ignores it while the box is ticked.
            e->setEnabled(!marcado);
            if (!marcado)
                e->Edit->setFocus();
        });
    };
    selecao("Seleção de Cliente", "Todos os Clientes", chkClientes, edtCliente, "edtCliente",
            QStringLiteral("SELECT NOME FROM CAD_CLIENTES WHERE CODIGO=:CODIGO"), "NOME",
            QStringLiteral("SELECT CODIGO, NOME FROM CAD_CLIENTES WHERE %WHERE%"));
    selecao("Seleção de Representantes", "Todos os Representantes", chkVendedores, edtVendedor, "edtVendedor",
            QStringLiteral("SELECT NOME FROM CAD_COLABORADOR WHERE CODIGO=:CODIGO"), "NOME",
            QStringLiteral("SELECT CODIGO, NOME FROM CAD_COLABORADOR WHERE %WHERE%"));
    selecao("Forma de Pagamento", "Todos", chkFormas, edtFormaPagto, "edtFormaPagto",
            QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORMAPAGTO WHERE CODIGO=:CODIGO"), "NOME",
            QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORMAPAGTO WHERE %WHERE%"));
    selecao("Carteira de Cobrança", "Todos", chkCarteiras, edtCarteira, "edtCarteira",
            QStringLiteral("SELECT * FROM CAD_CARTEIRA WHERE CODIGO=:CODIGO"), "NOME",
            QStringLiteral("SELECT * FROM CAD_CARTEIRA WHERE %WHERE%"));
    // The register's key is ID, but the row searches by CODIGO, hence the alias. The company
    // number is written into the SQL when the window is built.
    selecao("Conta Caixa", "Todos", chkContasCaixa, edtContaCaixa, "edtContaCaixa",
            QStringLiteral("SELECT ID AS CODIGO, STATUS FROM CAIXA WHERE ID=:CODIGO AND EMPRESA=%1").arg(Sistema->Empresa()),
            "STATUS",
            // the register's ID searched under the name the lookup gives its code
            QStringLiteral("SELECT * FROM (SELECT ID AS CODIGO, STATUS FROM CAIXA WHERE EMPRESA=%1) WHERE %WHERE%")
                .arg(Sistema->Empresa()));
    // The parentheses around %WHERE% matter: AND binds tighter than OR, so a search condition
    // containing OR would otherwise bring in accounts of other companies.
    selecao("Conta Corrente [creditada nas baixas]", "Todas", chkContasCorrentes, edtContaCorrente, "edtContaCorrente",
            QStringLiteral("SELECT DADOS_CONTA FROM VIEW_CONTA_CORRENTE_DADOS WHERE CODIGO=:CODIGO AND EMPRESA=%1")
                .arg(Sistema->Empresa()),
            "DADOS_CONTA",
            QStringLiteral("SELECT CODIGO, DADOS_CONTA FROM VIEW_CONTA_CORRENTE_DADOS WHERE EMPRESA=%1 AND (%WHERE%)")
                .arg(Sistema->Empresa()));
    layout()->addWidget(painel);
    auto* botoes = new QHBoxLayout;
    btnImprimir = BotaoFinanceiro(this, "btnImprimir", QStringLiteral("&Imprimir..."));
    btnImprimir->setToolTip(QStringLiteral("Imprimir relatório selecionado..."));
    btnSair = BotaoFinanceiro(this, "btnSair", QStringLiteral("Sai&r"));
    btnSair->setToolTip(QStringLiteral("Sair"));
    botoes->addWidget(btnImprimir);
    botoes->addWidget(btnSair);
    // The cast is unchecked: the layout that PrepararJanelaFinanceira leaves on the window has to
    // be a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(botoes);
    connect(btnImprimir, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Imprimir(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { reject(); });
}

// Reads the controls as they stand at the moment of the call and changes none of them.
TFiltroReceber TFrmRelCtaReceber::Filtro() const
{
    TFiltroReceber f;
    f.Inicio = QDate::fromString(edtDe->text(), QStringLiteral("dd/MM/yyyy"));
    f.Fim = QDate::fromString(edtAte->text(), QStringLiteral("dd/MM/yyyy"));
    // Repeats the check made in the fields, because editingFinished may not come for a half-typed
    // date that does not fill the mask. Such a date counts as today.
    if (!f.Inicio.isValid())
        f.Inicio = QDate::currentDate();
    if (!f.Fim.isValid())
        f.Fim = QDate::currentDate();
    f.Ordem = rgOrdem->checkedId();
    f.Restricao = rgRestricao->checkedId() == 1 ? QStringLiteral("SIM") : rgRestricao->checkedId() == 2 ? QStringLiteral("NAO")
                                                                                                        : QString();
    // A ticked box gives 0 whatever the field holds. With the box clear, an empty field or a
    // number too large for an int also gives 0, so that filter again lets everything through.
    auto codigo = [](const QCheckBox* todos, const TIDBEditDialog* e) { return todos->isChecked() ? 0 : e->Text().trimmed().toInt(); };
    f.Cliente = codigo(chkClientes, edtCliente);
    f.Vendedor = codigo(chkVendedores, edtVendedor);
    f.FormaPagto = codigo(chkFormas, edtFormaPagto);
    f.Carteira = codigo(chkCarteiras, edtCarteira);
    f.ContaCaixa = codigo(chkContasCaixa, edtContaCaixa);
    f.ContaCorrente = codigo(chkContasCorrentes, edtContaCorrente);
    return f;
}

void TFrmRelCtaReceber::Imprimir()
{
    // Id 0 is the statement, the first text given to Radios. The report is a local object, so its
    // preview has to finish before Previsualizar returns.
    if (rgTipo->checkedId() == 0) {
        TFrmRelReceb_Extrato relatorio(Filtro());
        relatorio.Previsualizar();
    } else {
        TFrmRelReceb_Receber relatorio(Filtro());
        relatorio.Previsualizar();
    }
}

void TFrmRelCtaReceber::keyPressEvent(QKeyEvent* e)
{
    // Escape closes the window as the exit button does; other keys keep the usual QDialog
    // handling, such as Enter pressing the default button.
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

/*
 * Builds the register screen for the chart of accounts on top of the generic register, which
 * supplies the query, the list and the buttons. The constructor sets the search statement and the
 * grid columns, then binds the controls of two tabs to fields of QryCadastro. Saving passes
 * through btnSalvarClick, which derives one field from another before the base class takes over.
 */
#include "uPlanoContas.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>

#include "App.SQL.h"
#include "DBControls.h"
#include "uCadastroComum.h"

namespace {
// Creates a combo bound to a field, adds it to the form under the label and names it "cb" plus the
// field, as in cbTIPO. The caller still has to fill its list.
TComboValor* Combo(QWidget* pai, QFormLayout* l, TCrvQuery* ds, const QString& rotulo, const QString& campo)
{
    auto* c = new TComboValor(pai);
    c->setObjectName(QStringLiteral("cb") + campo);
    c->Ligar(ds, campo);
    l->addRow(rotulo, c);
    return c;
}
} // namespace

TFrmPlanoContas::TFrmPlanoContas(QWidget* parent) : TFrmBaseCrud(parent)
{
    Titulo(QStringLiteral("Plano de Contas"));
    // One :Procurar parameter is compared with both the name and the classification, upper-cased
    // on both sides so that case does not matter.
    QryCadastro->SetSQL(QStringLiteral("SELECT * FROM  PLANO_CONTAS_DETALHES WHERE (UPPER(NOME) LIKE UPPER(:Procurar)or "
                                       "UPPER(codigo_plano) LIKE UPPER(:Procurar)) /*where*/ ORDER BY CODIGO_PLANO"));
    DefinirColunasGrade(QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                      {QStringLiteral("CODIGO_PLANO"), QStringLiteral("Claseficação")},
                                      {QStringLiteral("NOME"), QStringLiteral("Descrição")}});
    QryCadastro->OnNewRecord = [](TCrvQuery& q) { q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM")); };

    PageDetalhes = new QTabWidget(AreaCadastro);
    PageDetalhes->setObjectName(QStringLiteral("PageDetalhes"));
    auto* principal = new QWidget(PageDetalhes);
    auto* lp = new QFormLayout(principal);
    cbIdPai = Combo(principal, lp, dsCadastro, QStringLiteral("Grupo:"), QStringLiteral("ID_PAI"));
    // Offers active accounts of type SINTETICA as the parent, so an ANALITICA account cannot be
    // picked as a group. The list shows classification and name, and ID_PAI receives the account's
    // CODIGO.
    cbIdPai->Carregar(ConexaoPrincipal(),
                      QStringLiteral("select p.codigo, p.codigo_plano||' | '||p.nome as plano  from plano_contas_detalhes  p "
                                     "WHERE ativo='SIM' AND TIPO='SINTETICA'"),
                      QStringLiteral("PLANO"), QStringLiteral("CODIGO"));
    edtCodigoPlano = new QLineEdit(principal);
    edtCodigoPlano->setObjectName(QStringLiteral("edtCodigoPlano"));
    TDBVinculo::Ligar(edtCodigoPlano, dsCadastro, QStringLiteral("CODIGO_PLANO"));
    lp->addRow(QStringLiteral("Claseficação:"), edtCodigoPlano);
    edtNome = new QLineEdit(principal);
    edtNome->setObjectName(QStringLiteral("edtNome"));
    TDBVinculo::Ligar(edtNome, dsCadastro, QStringLiteral("NOME"));
    lp->addRow(QStringLiteral("Descrição"), edtNome);
    cbTipo = Combo(principal, lp, dsCadastro, QStringLiteral("Tipo"), QStringLiteral("TIPO"));
    cbTipo->Adicionar(QStringLiteral("SINTETICA"), QStringLiteral("SINTETICA"));
    cbTipo->Adicionar(QStringLiteral("ANALITICA"), QStringLiteral("ANALITICA"));
    cbAtivo = Combo(principal, lp, dsCadastro, QStringLiteral("Situação"), QStringLiteral("ATIVO"));
    cbAtivo->Adicionar(QStringLiteral("SIM"), QStringLiteral("SIM"));
    cbAtivo->Adicionar(QStringLiteral("NAO"), QStringLiteral("NAO"));
    PageDetalhes->addTab(principal, QStringLiteral("Plano de Contas"));
    auto* demonstrativos = new QWidget(PageDetalhes);
    auto* ld = new QFormLayout(demonstrativos);
    cbIdDre = Combo(demonstrativos, ld, dsCadastro, QStringLiteral("Grupo DRE:"), QStringLiteral("ID_DRE"));
    // Lines whose OPERACAO is TOTALIZADOR are left out, so an account cannot be tied to a total.
    cbIdDre->Carregar(ConexaoPrincipal(),
                      QStringLiteral("SELECT * FROM  ESTRUTURA_DRE WHERE OPERACAO <> 'TOTALIZADOR' ORDER BY CODIGO"),
                      QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO"));
    PageDetalhes->addTab(demonstrativos, QStringLiteral("Demonstrativos"));
    LayoutCadastro->addRow(PageDetalhes);
}

void TFrmPlanoContas::btnSalvarClick()
{
    TCrvQuery* q = QryCadastro;
    // DRE is a SIM/NAO flag that follows ID_DRE: 7 gives SIM, 0 gives NAO. It has to be set before
    // the base class saves, while the row is still open for writing; outside an edit or an insert
    // it is left alone.
    if (q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert)
        q->FieldByName(QStringLiteral("DRE"))
            .SetAsString(q->FieldByName(QStringLiteral("ID_DRE")).AsInteger() != 0 ? QStringLiteral("SIM") : QStringLiteral("NAO"));
    TFrmBaseCrud::btnSalvarClick();
}

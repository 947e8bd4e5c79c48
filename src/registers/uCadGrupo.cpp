/*
 * Builds the product group and sub-group registers, which differ only in title and table. Both
 * constructors hand their form to MontarGrupo, which sets the query, the grid columns, the
 * new-record default and the bound edit controls.
 */
#include "uCadGrupo.h"

#include <QLineEdit>

#include "uCadastroComum.h"

namespace {

// Groups and sub-groups: code (read-only), description in upper case, status.
template <class T>
void MontarGrupo(T* tela, const QString& titulo, const QString& sql)
{
    // Being a template, this works on both forms without a common type between them: T needs only
    // edtCodigo, edtDescricao and cbAtivo besides the base form's members, so renaming one of
    // those breaks the build here.
    tela->Titulo(titulo);
    tela->QryCadastro->SetSQL(sql);
    DefinirColunasGrade(tela->QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                            {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")}});
    tela->QryCadastro->OnNewRecord = [](TCrvQuery& q) { q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM")); };
    tela->edtCodigo = tela->CampoTexto(QStringLiteral("Código"), QStringLiteral("CODIGO"), 80);
    // Read-only and out of the tab order: the user never types the code here, unlike the bank
    // register.
    tela->edtCodigo->setReadOnly(true);
    tela->edtCodigo->setFocusPolicy(Qt::NoFocus);
    tela->edtDescricao = CampoMaiusculo(tela, QStringLiteral("Descrição"), QStringLiteral("DESCRICAO"), 400);
    tela->cbAtivo = CampoAtivo(tela);
}

} // namespace

TFrmCadGrupos::TFrmCadGrupos(QWidget* parent) : TFrmBaseCrud(parent)
{
    MontarGrupo(this, QStringLiteral("Grupo de Produtos"),
                QStringLiteral("SELECT * FROM CAD_GRUPO WHERE UPPER(DESCRICAO) LIKE UPPER(:Procurar) /*where*/"));
}

TFrmCadSubGrupo::TFrmCadSubGrupo(QWidget* parent) : TFrmBaseCrud(parent)
{
    MontarGrupo(this, QStringLiteral("Sub-Grupo de Produtos"),
                QStringLiteral("SELECT * FROM CAD_SUBGRUPO WHERE UPPER(DESCRICAO) LIKE UPPER(:PROCURAR) /*where*/"));
}

#include "ModeloEditavel.h"

#include "CrvQuery.h"

TModeloEditavel::TModeloEditavel(TCrvQuery* q, const QStringList& campos, bool postar, QObject* pai)
    : QIdentityProxyModel(pai), m_q(q), m_campos(campos), m_postar(postar)
{
    setSourceModel(q);
}

Qt::ItemFlags TModeloEditavel::flags(const QModelIndex& i) const
{
    const Qt::ItemFlags f = QIdentityProxyModel::flags(i);
    return Editavel(i) ? f | Qt::ItemIsEditable : f;
}

bool TModeloEditavel::setData(const QModelIndex& i, const QVariant& valor, int papel)
{
    if (!Editavel(i) || papel != Qt::EditRole)
        return false;
    m_q->SetRecNo(i.row() + 1);
    if (m_q->State() == TDataSetState::dsBrowse)
        m_q->Edit();
    m_q->CampoDaColuna(i.column())->SetAsString(valor.toString());
    if (m_postar)
        m_q->Post();
    return true;
}

bool TModeloEditavel::Editavel(const QModelIndex& i) const
{
    const TCrvField* f = i.isValid() ? m_q->CampoDaColuna(i.column()) : nullptr;
    return f && m_campos.contains(f->FieldName(), Qt::CaseInsensitive);
}

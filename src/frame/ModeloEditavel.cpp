#include "ModeloEditavel.h"

#include "LimitesDosNumeros.h"
#include "NumeroDigitado.h"

#include "ControlesTela.h"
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
    // Called from the grid's editor: nothing may leave here as an exception.
    const auto digitar = [&] {
        m_q->SetRecNo(i.row() + 1);
        if (m_q->State() == TDataSetState::dsBrowse)
            m_q->Edit();
        TCrvField* campo = m_q->CampoDaColuna(i.column());
        const QString texto = valor.toString();
        const TLimiteNumero* limite = LimiteDoCampo(campo->Origin(), campo->FieldName());
        if ((limite || campo->DataType() == TFieldType::ftBCD || campo->DataType() == TFieldType::ftFloat)
            && !texto.trimmed().isEmpty())
            // typed in the cell by a person: the one rule for typed numbers, held to the column's bound
            campo->SetAsString(TextoNumericoDigitado(texto, campo->DisplayLabel(), limite));
        else
            campo->SetAsString(texto);
        if (AposDigitar)
            AposDigitar(*campo);
        if (m_postar)
            m_q->Post();
        return true;
    };
    // A posting grid drops the refused edit; otherwise the row keeps what was typed before.
    if (m_postar)
        return GravarLinhaDaGrade(*m_q, digitar);
    bool gravado = false;
    ExecutarAcao([&] { gravado = digitar(); });
    return gravado;
}

bool TModeloEditavel::Editavel(const QModelIndex& i) const
{
    const TCrvField* f = m_editavel && i.isValid() ? m_q->CampoDaColuna(i.column()) : nullptr;
    return f && m_campos.contains(f->FieldName(), Qt::CaseInsensitive);
}

#pragma once

// A grid model over a dataset where only some fields can be typed: a typed value goes into the
// dataset's row (edit mode first) and, with `postar`, the row is posted at once. A value the
// row refuses is shown as the program shows errors (a posting grid cancels the edit).

#include <QIdentityProxyModel>
#include <QStringList>
#include <functional>

class TCrvField;
class TCrvQuery;

class TModeloEditavel : public QIdentityProxyModel
{
public:
    TModeloEditavel(TCrvQuery* q, const QStringList& campos, bool postar, QObject* pai);
    Qt::ItemFlags flags(const QModelIndex& i) const override;
    bool setData(const QModelIndex& i, const QVariant& valor, int papel) override;

    // Runs after the typed value went into the row and before the post (rules filling other
    // fields from the one typed).
    std::function<void(TCrvField&)> AposDigitar;
    // Off: nothing can be typed (a closed document).
    void SetEditavel(bool editavel) { m_editavel = editavel; }
    bool Editavel() const { return m_editavel; }
    // The fields that can be typed, when they follow the row's document (a return to a supplier
    // takes its prices typed).
    void SetCampos(const QStringList& campos) { m_campos = campos; }

private:
    bool Editavel(const QModelIndex& i) const;
    TCrvQuery* m_q;
    QStringList m_campos;
    bool m_postar;
    bool m_editavel = true;
};

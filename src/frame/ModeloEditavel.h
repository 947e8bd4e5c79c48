#pragma once

// A grid model over a dataset where only some fields can be typed: a typed value goes into the
// dataset's row (edit mode first) and, with `postar`, the row is posted at once.

#include <QIdentityProxyModel>
#include <QStringList>

class TCrvQuery;

class TModeloEditavel : public QIdentityProxyModel
{
public:
    TModeloEditavel(TCrvQuery* q, const QStringList& campos, bool postar, QObject* pai);
    Qt::ItemFlags flags(const QModelIndex& i) const override;
    bool setData(const QModelIndex& i, const QVariant& valor, int papel) override;

private:
    bool Editavel(const QModelIndex& i) const;
    TCrvQuery* m_q;
    QStringList m_campos;
    bool m_postar;
};

#pragma once

// INI text held in memory: sections and keys matched without regard to case, values as written.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TIniMemoria
{
public:
    void Carregar(const QStringList& linhas);
    void Clear()
    {
        m_secoes.clear();
        m_indice.clear();
    }
    bool SectionExists(const QString& secao) const { return Secao(secao) != nullptr; }
    QString ReadString(const QString& secao, const QString& chave, const QString& padrao = QString()) const;
    // Key names of the section in text order.
    QStringList ReadSection(const QString& secao) const;

private:
    struct TSecao {
        QString nome;
        QList<QPair<QString, QString>> chaves;
    };
    const TSecao* Secao(const QString& nome) const;
    QList<TSecao> m_secoes;
    // each section's place by its case-folded name: a table of every state's services is asked
    // many times per document sent
    QHash<QString, qsizetype> m_indice;
};

/*
 * Turns INI lines into a list of sections in text order plus a hash from case-folded name to list
 * position. The readers go through Secao, which gives null for an unknown name.
 */
#include "component/CrvIniMemoria.h"

void TIniMemoria::Carregar(const QStringList& linhas)
{
    Clear();
    TSecao* atual = nullptr;
    for (const QString& bruta : linhas) {
        const QString linha = bruta.trimmed();
        if (linha.isEmpty() || linha.startsWith(QLatin1Char(';')) || linha.startsWith(QLatin1Char('#')))
            continue;
        if (linha.startsWith(QLatin1Char('[')) && linha.endsWith(QLatin1Char(']'))) {
            const QString nome = linha.mid(1, linha.size() - 2).trimmed();
            // A repeated header resumes the stored section, so its later keys join the earlier
            // ones.
            atual = const_cast<TSecao*>(Secao(nome));
            if (!atual) {
                m_indice.insert(nome.toCaseFolded(), m_secoes.size());
                m_secoes.append({nome, {}});
                atual = &m_secoes.last();
            }
            continue;
        }
        const int igual = linha.indexOf(QLatin1Char('='));
        // Drops keys that come before the first header and lines with nothing before the "=".
        if (!atual || igual <= 0)
            continue;
        // The first "=" splits the line: "A=b=c" gives key "A" and value "b=c".
        atual->chaves.append({linha.left(igual).trimmed(), linha.mid(igual + 1).trimmed()});
    }
}

const TIniMemoria::TSecao* TIniMemoria::Secao(const QString& nome) const
{
    const auto i = m_indice.constFind(nome.toCaseFolded());
    return i == m_indice.cend() ? nullptr : &m_secoes[*i];
}

QString TIniMemoria::ReadString(const QString& secao, const QString& chave, const QString& padrao) const
{
    // Of duplicate keys the first wins, and a key written with an empty value returns that, not
    // the default.
    if (const TSecao* s = Secao(secao))
        for (const auto& [k, v] : s->chaves)
            if (k.compare(chave, Qt::CaseInsensitive) == 0)
                return v;
    return padrao;
}

QStringList TIniMemoria::ReadSection(const QString& secao) const
{
    QStringList r;
    if (const TSecao* s = Secao(secao))
        for (const auto& par : s->chaves)
            r << par.first;
    return r;
}

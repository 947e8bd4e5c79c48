#pragma once

// Positions of the fields of a bank cheque, by bank, read from "CrvPosCheque.ini" in
// <root>/Binarios when present, else from the built-in table.

#include <QList>
#include <QPoint>
#include <QString>

struct TCrvPosCheque
{
    int CodBanco = 0;
    QString Nome;
    QPoint Valor, Extenso, Favorecido, Cidade, Dia, Mes, Ano, Complemento;
};

class TCrvPosCheques
{
public:
    // Empty arguments: the default file and the built-in table.
    explicit TCrvPosCheques(const QString& arquivoIni = QString(), const QString& recurso = QString());

    QString FileName() const { return m_arquivo; }
    // A non-empty name of a missing file raises "Arquivo: %s não encontrado".
    void SetFileName(const QString& nome);
    QString ResourceName = QStringLiteral("CrvPosCheque");
    QPoint Dimensao{154, 93};
    int BancoPadrao = 0;
    bool Loaded() const { return m_carregado; }

    void Load();
    // The layout of a bank; of BancoPadrao when that bank has none and `usaPadrao`; else null.
    const TCrvPosCheque* FindPosCheque(int codBanco, bool usaPadraoSeNaoAchar = true);
    const QList<TCrvPosCheque>& Itens() const { return m_itens; }

    // "x,y": split at the first ","; a missing or non-numeric part is 0.
    static QPoint LerPonto(const QString& texto);

private:
    void Limpar();
    QString m_arquivo;
    bool m_carregado = false;
    QList<TCrvPosCheque> m_itens;
};

#pragma once

// The scanner of the receipt tag language: finds tags such as "<n>", "</corte_total>" or a
// block "<qrcode>...</qrcode>" in a byte string and hands each one to the translating handlers.
// Tags are compared in lower case; a tag the table does not know is printed as text, lower-cased.
// Blocks do not nest: the first closing tag ends a block.

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TCrvTag
{
public:
    QByteArray Nome() const { return m_nome; }
    // Trimmed, lower-cased and always between "<" and ">".
    void SetNome(const QByteArray& nome);
    QString Ajuda;
    bool EhBloco = false;
    int Sequencia = 0;
    int Tamanho() const { return int(m_nome.size()); }

private:
    QByteArray m_nome;
};

class TCrvTags
{
public:
    TCrvTag* New();
    void Add(std::unique_ptr<TCrvTag> tag);
    // First entry of that name (lower-cased), or null.
    TCrvTag* AcharTag(const QByteArray& nomeTag) const;
    int Count() const { return int(m_itens.size()); }
    TCrvTag* operator[](int i) const { return m_itens[size_t(i)].get(); }

private:
    std::vector<std::unique_ptr<TCrvTag>> m_itens;
};

class TCrvTagProcessor
{
public:
    TCrvTags Tags;
    bool IgnorarTags = false;
    bool TraduzirTags = true;

    std::function<void(const QByteArray& tag, QByteArray& traduzida)> OnTraduzirTag;
    std::function<void(const QByteArray& tag, const QByteArray& conteudo, QByteArray& traduzida)> OnTraduzirTagBloco;
    std::function<void(const QByteArray& pedaco)> OnAdicionarBlocoResposta;

    QByteArray DecodificarTagsFormatacao(const QByteArray& texto);
    QByteArray TraduzirTag(const QByteArray& tag);
    QByteArray TraduzirTagBloco(const QByteArray& tag, const QByteArray& conteudo);
    void RetornarTags(QStringList& lista, bool incluiAjuda) const;
    void AddTags(const QList<QByteArray>& tags, const QStringList& ajudas, bool tagEhBloco);

    int Chamada() const { return m_chamada; }

private:
    int m_chamada = 0;
};

// Makes a value (a name, a description, a reply, in Windows-1252 bytes) print as itself inside
// tagged text: its control bytes become blanks (DadoSemControles), and each "<" becomes a
// one-character "<ignorar_tags>" block, so neither a printer command nor a tag, nor the closing
// tag of an enclosing block, can form from data. The driver's code-page tables never turn a
// printable byte into a control byte, so the value stays free of them after conversion too.
// A value holding several lines is passed line by line: its line breaks would be blanks.
QByteArray TagsComoTexto(const QByteArray& valor);

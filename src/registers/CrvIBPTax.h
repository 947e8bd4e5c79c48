#pragma once

// Reader of the IBPT tax-estimate table: the semicolon-separated file the IBPT publishes per
// state with the approximate tax burden of each NCM, NBS and service-list code. Line 1 is a
// header; every other line is one row of 13 columns. Bad lines (wrong columns, control bytes,
// longer than 64 KB, not UTF-8 in a file with a BOM) are reported through `OnErroImportacao`
// with the start of the line and skipped; a blank line ends the reading. Files are read line by
// line in linear time, holding one bounded line at a time besides what the caller keeps.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "CrvException.h"

class QIODevice;
#include "Currency.h"

class ECrvIBPTax : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

enum TCrvIBPTaxTabela : unsigned char { tabNCM = 0, tabNBS = 1, tabLST = 2 };

struct TCrvIBPTaxRegistro
{
    TCrvIBPTaxTabela Tabela = tabNCM;
    QString Excecao;
    QString NCM;
    QString Descricao;
    // Rates in percent, read exactly ("1.234,5" is 1234.5).
    Currency Estadual;
    Currency FederalNacional;
    Currency FederalImportado;
    Currency Municipal;
    // Its line in the file (the header is line 1), for the messages about it.
    int Linha = 0;
};

class TCrvIBPTaxRegistros
{
public:
    TCrvIBPTaxRegistro& New();
    int Count() const { return static_cast<int>(m_itens.size()); }
    // Raises ECrvIBPTax for an index outside 0..Count-1.
    TCrvIBPTaxRegistro& Items(int i) const;
    void Clear() { m_itens.clear(); }

private:
    std::vector<std::unique_ptr<TCrvIBPTaxRegistro>> m_itens;
};

class TCrvIBPTax
{
public:
    QStringList Arquivo;
    TCrvIBPTaxRegistros Itens;
    QDate VigenciaInicio;
    QDate VigenciaFim;
    QString ChaveArquivo;
    QString VersaoArquivo;
    QString Fonte;
    QString URLDownload;
    // Largest table the download takes (a state's table is about 2 MB).
    static constexpr qint64 kLimiteDownload = 64LL * 1024 * 1024;
    int TimeOut = 30000; // milliseconds
    std::function<void(const QString& linha, const QString& erro)> OnErroImportacao;

    // A file by name (it must exist) into Itens; a blank name downloads from URLDownload when no
    // lines are loaded yet. True when at least one item was read.
    bool AbrirTabela(const QString& AFileName);
    // The file's bytes: with a BOM, UTF-8; else each line UTF-8 when it decodes cleanly, else Windows-1252.
    bool AbrirTabelaConteudo(const QByteArray& conteudo);
    // Reads an open, seekable device (file or buffer) line by line by the rules above, handing
    // each item to `aoLer` instead of keeping it; the file's dates, key, version and source are
    // set before the first item. `aoLer` may refuse an item by raising ECrvIBPTax: the line is
    // reported with that reason and reading goes on. Returns the items taken.
    int LerTabela(QIODevice& origem, const std::function<void(const TCrvIBPTaxRegistro&)>& aoLer);
    // A file by name (it must exist), read as LerTabela does.
    int LerArquivo(const QString& arquivo, const std::function<void(const TCrvIBPTaxRegistro&)>& aoLer);
    bool AbrirTabelaLinhas(const QStringList& linhas);
    bool DownloadTabela();
    int LerItens();

    // One line split into columns (quoted columns with doubled quotes).
    static QStringList Dividir(const QString& linha);
    // A rate: "." or "," as decimal separator (all but the last separator dropped); 0 when unreadable.
    static Currency LerAliquota(const QString& texto);

private:
    enum class TLinhaLida { Item, Ignorada, Fim };
    void NotificarErro(const QString& linha, const QString& erro);
    void LimparCabecalho();
    // Line `numero` of the file (0 is the header, which messages call line 1) into `r`.
    TLinhaLida LerLinha(int numero, const QString& linha, TCrvIBPTaxRegistro& r);
    void AvisarLinhasNaoLidas(int numero, int depois);
};

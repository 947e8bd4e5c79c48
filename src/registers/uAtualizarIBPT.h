#pragma once

#include <functional>

#include "uBaseHeranca.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TCrvQuery;
class TCrvIBPTax;

// Replaces CAD_IBPT with a new IBPT table file and browses the stored table by NCM.
class TFrmAtualizarIBPT : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmAtualizarIBPT(QWidget* parent = nullptr);
    ~TFrmAtualizarIBPT() override;

    QLineEdit* edtArquivo;
    QPushButton* btnAbrir;
    QPushButton* btnAtualizar;
    QLabel* lblVersao;
    QLabel* lblQuantidade;
    QLabel* lblVigencia;
    QLabel* lblChave;
    QLabel* lblFonte;
    QTabWidget* PageControl1;
    QLineEdit* edtPesquisa;
    QTableView* DBGrid1;
    QPlainTextEdit* memErros;
    QPushButton* btnSair;
    TCrvQuery* QryIBPT;
    // Bad lines listed in "Erros"; the rest are only counted.
    static constexpr int kErrosListados = 1000;

    // The file the "..." button asks for (tests give their own).
    static std::function<QString(QWidget*)> EscolherArquivo;

    void Atualizar();
    void Pesquisar();

protected:
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
};

// Replaces CAD_IBPT with the NCM items of a read table in one transaction: the "DIVERSOS" row
// first, then the first item of each 8-character code. Service rows (NBS, the municipal list) and
// a code's later rows (its other EX) are skipped; an NCM row whose code is not of 8 characters is
// reported through OnErroImportacao with its line and reason. Returns the rows written, the
// "DIVERSOS" row included.
int GravarTabelaIBPT(const TCrvIBPTax& tabela);
// The same from a table file read line by line, each item written as it is read (the whole
// table is never held); `tabela` takes the file's dates, version and source and reports bad
// lines through its OnErroImportacao ("Linha N: ...", the header being line 1). A file without
// items to store changes nothing and returns 0.
int ImportarArquivoIBPT(const QString& arquivo, TCrvIBPTax& tabela);

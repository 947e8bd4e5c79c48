#pragma once

// The download controls of the purchase list page: "Baixar Nota pela Chave", the distribution
// after the last NSU (offered to every user), "Atualizar Último NSU" and the reply pages "Dados"
// and "Log". The purchase screen places the panel on its list page and gives the download its
// import and list refresh; the master user alone sees the NSU by hand and the reply pages (the
// log is written for everyone).

#include <QWidget>

#include "NFeDistribuicao.h"

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TCrvNFe;

class TPainelDistribuicaoNFe : public QWidget
{
    Q_OBJECT
public:
    // `nfe` is the screen's own component; its log lines go to the log memo.
    explicit TPainelDistribuicaoNFe(TCrvNFe& nfe, QWidget* parent = nullptr);
    ~TPainelDistribuicaoNFe() override;

    QPushButton* btnDistrDFePorChave;   // "Baixar Nota pela Chave"
    QPushButton* btnDistrDFePorUltNSU;  // "Consulta último NSU"
    QPushButton* btnAtlUltNSU;          // "Atualizar Último NSU"
    QTabWidget* pgRespostas;            // "Dados", "Log"
    QPlainTextEdit* MemoDados;
    QPlainTextEdit* memoLog;

    // Set Importar and AtualizarLista here.
    TDistribuicaoNFe Distribuicao;

    // The form's show: the master user's controls shown or hidden.
    void AjustarPorUsuario();

private:
    TCrvNFe& m_nfe;
};

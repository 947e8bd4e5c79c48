/*
 * Panel that starts the download of fiscal notes and shows what comes back. The buttons call the
 * Distribuicao member, whose log lines and XML return through callbacks into two read-only memos,
 * and the log of the shared component goes to the same memo. The owner sets Importar and
 * AtualizarLista on Distribuicao, and must destroy the panel before the component.
 */
#include "uNFeDistribuicao.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ControlesTela.h"
#include "component/CrvNFe.h"

TPainelDistribuicaoNFe::TPainelDistribuicaoNFe(TCrvNFe& nfe, QWidget* parent) : QWidget(parent), Distribuicao(nfe), m_nfe(nfe)
{
    setObjectName(QStringLiteral("PainelDistribuicao"));
    btnDistrDFePorChave = BotaoNomeado(this, "btnDistrDFePorChave", QStringLiteral("Baixar Nota pela Chave"));
    btnDistrDFePorUltNSU = BotaoNomeado(this, "btnDistrDFePorUltNSU", QStringLiteral("Consulta último NSU"));
    btnAtlUltNSU = BotaoNomeado(this, "btnAtlUltNSU", QStringLiteral("Atualizar Último NSU"));
    pgRespostas = new QTabWidget(this);
    pgRespostas->setObjectName(QStringLiteral("pgRespostas"));
    MemoDados = new QPlainTextEdit(pgRespostas);
    MemoDados->setObjectName(QStringLiteral("MemoDados"));
    MemoDados->setReadOnly(true);
    memoLog = new QPlainTextEdit(pgRespostas);
    memoLog->setObjectName(QStringLiteral("memoLog"));
    memoLog->setReadOnly(true);
    pgRespostas->addTab(MemoDados, QStringLiteral("Dados"));
    pgRespostas->addTab(memoLog, QStringLiteral("Log"));
    pgRespostas->setCurrentWidget(memoLog);

    auto* botoes = new QHBoxLayout;
    botoes->addWidget(btnDistrDFePorChave);
    botoes->addWidget(btnDistrDFePorUltNSU);
    botoes->addWidget(btnAtlUltNSU);
    botoes->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(botoes);
    layout->addWidget(pgRespostas);

    Distribuicao.Log = [this](const QString& linha) { memoLog->appendPlainText(linha); };
    Distribuicao.Dados = [this](const QString& xml) { MemoDados->setPlainText(xml); };
    // This hook sits in an object that the panel doesn't own and it captures the panel, so the
    // destructor has to take it off.
    nfe.OnGerarLog = [this](const QString& linha, bool&) { memoLog->appendPlainText(linha); };

    connect(btnDistrDFePorChave, &QPushButton::clicked, this,
            [this] { ExecutarAcao([this] { Distribuicao.BaixarNotaPelaChave(); }); });
    // The page changes only after the call returns; if it throws, the page in front stays as it
    // was.
    connect(btnDistrDFePorUltNSU, &QPushButton::clicked, this, [this] {
        ExecutarAcao([this] {
            Distribuicao.DistrDFePorUltNSU();
            pgRespostas->setCurrentWidget(MemoDados);
        });
    });
    connect(btnAtlUltNSU, &QPushButton::clicked, this,
            [this] { ExecutarAcao([] { TDistribuicaoNFe::AtualizarUltimoNSU(); }); });
}

// Touches the component, which must therefore still exist. Without this, its next log line would
// write to a destroyed memo.
TPainelDistribuicaoNFe::~TPainelDistribuicaoNFe()
{
    m_nfe.OnGerarLog = nullptr;
}

// Only visibility changes. The callbacks don't look at it, so both memos go on filling while
// hidden.
void TPainelDistribuicaoNFe::AjustarPorUsuario()
{
    const bool master = UsuarioMasterNFe();
    pgRespostas->setVisible(master);
    btnAtlUltNSU->setVisible(master);
}

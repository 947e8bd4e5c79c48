/*
 * Keeps the register of NCM codes and fills it in bulk from the imported IBPT table. The
 * constructor ties each editor to a field of the current CAD_NCM row, so ordinary searching and
 * editing run through the base form. The bulk update works on the database instead: one statement
 * inserts the codes still absent, and the search is then run again. Codes already registered are
 * left untouched, which makes a repeated update harmless to descriptions or CEST values edited by
 * hand.
 */
#include "uTabelaNCM.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Usuario.h"
#include "DBControls.h"
#include "IDBEdit.h"
#include "uCadastroComum.h"
#include "uStatus.h"

TFrmTabelaNCM::TFrmTabelaNCM(QWidget* parent) : TFrmBaseCrud(parent)
{
    Titulo(QStringLiteral("Cadastro NCM"));
    // The parentheses keep the two LIKE tests as one condition, so anything added after them with
    // AND applies to both.
    QryCadastro->SetSQL(QStringLiteral("SELECT * FROM CAD_NCM WHERE (UPPER(CODIGO) LIKE UPPER(:Procurar) OR UPPER(DESCRICAO) "
                                       "LIKE UPPER(:Procurar)) /*where*/"));
    DefinirColunasGrade(QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("NCM/SH")},
                                      {QStringLiteral("CEST"), QStringLiteral("CEST")},
                                      {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")}});
    QryCadastro->OnNewRecord = [](TCrvQuery& q) { q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM")); };

    edtCodigo = CampoTexto(QStringLiteral("NCM/SH"), QStringLiteral("CODIGO"), 120);
    memDescricao = new QPlainTextEdit(AreaCadastro);
    memDescricao->setObjectName(QStringLiteral("memDescricao"));
    memDescricao->setFixedHeight(80);
    TDBVinculo::Ligar(memDescricao, dsCadastro, QStringLiteral("DESCRICAO"));
    LayoutCadastro->addRow(QStringLiteral("Nome:"), memDescricao);
    edtCest = CampoLookup(QStringLiteral("CEST"), QStringLiteral("CEST"), QStringLiteral("edtCest"));
    edtCest->SearchQuery = QStringList{QStringLiteral("SELECT * FROM CAD_CEST"), QStringLiteral("WHERE"), QStringLiteral("%WHERE%")};
    edtCest->SearchDialogFieldList.Add(QStringLiteral("CODIGO"), QStringLiteral("CODIGO"), QStringLiteral("Código"), 10,
                                       QString(), 0, TFieldType::ftString, true, scBeginsWith, scUpper);
    edtCest->SearchDialogFieldList.Add(QStringLiteral("CESTDES"), QStringLiteral("CESTDES"), QStringLiteral("Descrição"), 40,
                                       QString(), 0, TFieldType::ftString, true, scBeginsWith, scUpper);
    cbAtivo = CampoAtivo(this);
    cbIndEscala = CampoCombo(this, QStringLiteral("Indicador de Escala Relevante [conforme Cláusula 23 do Convenio ICMS 52/2017]"),
                             QStringLiteral("INDESCALA"),
                             {{QStringLiteral("Produzido em Escala Relevante"), QStringLiteral("SIM")},
                              {QStringLiteral("Produzido em Escala NÃO Relevante"), QStringLiteral("NAO")}});

    btnHistorico->setText(QStringLiteral("F7 | Atualizar NCM"));
    btnHistorico->show();
    // AtualizarNCM shows the progress panel before its first query, so a throw from any later step
    // has to hide it here before the error is shown. Qt does not support exceptions leaving a
    // slot, hence the catch around the whole call.
    connect(btnHistorico, &QPushButton::clicked, this, [this] {
        try {
            AtualizarNCM();
        } catch (const std::exception& e) {
            MostrarProgresso(QString(), QString(), false);
            TratarExcecaoPadrao(e);
        }
    });
}

void TFrmTabelaNCM::AtualizarNCM()
{
    MostrarProgresso(QStringLiteral("Processo em andamento..."), QStringLiteral("Cadastrando NCM, Aguarde finalizar"), true);
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT COUNT(*) AS TOTAL FROM CAD_IBPT"));
    q->Open();
    const int total = q->FieldByName(QStringLiteral("TOTAL")).AsInteger();
    q->Close();
    if (total == 0) {
        MsgInforma(QStringLiteral("Primeiro Importe a tabela IBPT\rPara poder Atualizar os NCM"),
                   QStringLiteral("Atenção ") + Usuario->Nome());
        return;
    }
    // A single statement does the insertion, so the bar has no steps between: it stands at 0 here
    // and jumps to total after the commit. total counts IBPT rows, not codes inserted; a code with
    // three EXTIPI rows counts three but adds one row at most.
    if (FrmStatus)
        FrmStatus->SetStatusBar(0, total, 0);
    // One row per IBPT code (the first by EXTIPI), only codes not registered yet, in one
    // transaction: a failure leaves the table as it was.
    TTransacaoRotina transacao(ConexaoPrincipal());
    // For a code with one row whose EXTIPI is null and another with '01', NULLS FIRST gives the
    // null row N = 1 and its description is the one kept. Descriptions are cut at 1000 characters.
    // CEST is not filled, so it remains to be entered by hand.
    q->SetSQL(QStringLiteral(
        "INSERT INTO CAD_NCM (CODIGO, DESCRICAO, ATIVO, INDESCALA) "
        "SELECT X.ID, X.DESCRICAO, 'SIM', 'NAO' FROM ("
        "  SELECT I.ID, CAST(SUBSTRING(I.DESCRICAO FROM 1 FOR 1000) AS VARCHAR(1000)) AS DESCRICAO, "
        "  ROW_NUMBER() OVER (PARTITION BY I.ID ORDER BY I.EXTIPI NULLS FIRST) AS N FROM CAD_IBPT I) X "
        "WHERE X.N = 1 AND X.ID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM CAD_NCM C WHERE C.CODIGO = X.ID)"));
    q->ExecSQL();
    transacao.Commit();
    if (FrmStatus)
        FrmStatus->SetStatusBar(0, total, total);
    MostrarProgresso(QString(), QString(), false);
    Pesquisar();
}

/*
 * Lists the sales issued by the logged-in operator at the current terminal and runs actions on the
 * selected one: resend, cancel, query its situation, reprint or print the DANFE. showEvent takes
 * the fiscal mode from the parent sale screen, and that mode settles the visible buttons, the
 * columns and the query in Abrir. An action reloads the sale by its code and passes it to
 * TAcoesNFCe or a printing routine, using the sale screen's NFC-e component, or the back office's
 * when the parent is no TFrmPDV. Throwing EAbortNFCe ends an action early.
 */
#include "uManutencaoNFCePDV.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "ControlesTela.h"
#include "CrvDFeReport.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "NFCeAcoes.h"
#include "ChavesPendentes.h"
#include "NFCeManutencao.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "uNFCe.h"
#include "uPDV.h"
#include "TextosPDV.h"

namespace {

} // namespace

// Kept in a std::function so that another source of the component can be put in its place. The
// certificate is set at every request, before the component is handed out.
std::function<TCrvNFe&(TFrmPDV&)> TFrmManutencaoNFCePDV::ComponentePDV = [](TFrmPDV& pdv) -> TCrvNFe& {
    pdv.SetCertificado();
    return pdv.ComponenteNFCe();
};

// Only builds the controls; the query gets its SQL and columns in showEvent, once the fiscal mode
// is known.
TFrmManutencaoNFCePDV::TFrmManutencaoNFCePDV(QWidget* parent) : QDialog(parent)
{
    setObjectName(P("FrmManutencaoNFCePDV"));
    setWindowTitle(P("Vendas Emitidas"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(900, 500);
    QryNFe = new TCrvQuery(ConexaoPrincipal(), this);
    QryNFe->setObjectName(P("QryNFe"));
    auto* l = new QVBoxLayout(this);
    JvDBGrid1 = GradeSomenteLeitura(this, "JvDBGrid1", QryNFe);
    l->addWidget(JvDBGrid1, 1);
    auto* botoes = new QHBoxLayout;
    btnReenviar = BotaoNomeado(this, "btnReenviar", P("Reenviar NFCe"));
    BtnCancelarNFe = BotaoNomeado(this, "BtnCancelarNFe", P("Cancelar Venda"));
    BtnSituacaoSEFAZ = BotaoNomeado(this, "BtnSituacaoSEFAZ", P("Situação NFC-e"));
    btnReimprimir = BotaoNomeado(this, "btnReimprimir", P("Reimprimir Venda..."));
    BtnDANFE = BotaoNomeado(this, "BtnDANFE", P("DANFE NF..."));
    BtnSair = BotaoNomeado(this, "BtnSair", P("Sair (Esc)"));
    btnPendentes = BotaoNomeado(this, "btnPendentes", P("Pendentes SEFAZ"));
    // This list, not the order of creation, gives the buttons their place in the row.
    for (QPushButton* b : {btnReenviar, BtnCancelarNFe, BtnSituacaoSEFAZ, btnPendentes, btnReimprimir, BtnDANFE, BtnSair})
        botoes->addWidget(b);
    l->addLayout(botoes);
    lblOffline = new QLabel(this);
    lblOffline->setObjectName(P("lblOffline"));
    l->addWidget(lblOffline);
    // Routes the buttons through ExecutarAcaoNFCe, because the actions leave by throwing and Qt
    // does not support exceptions passing through its signal delivery.
    auto acao = [this](QPushButton* b, void (TFrmManutencaoNFCePDV::*f)()) {
        connect(b, &QPushButton::clicked, this, [this, f] { ExecutarAcaoNFCe([this, f] { (this->*f)(); }); });
    };
    acao(btnReenviar, &TFrmManutencaoNFCePDV::Reenviar);
    acao(btnPendentes, &TFrmManutencaoNFCePDV::Pendentes);
    acao(BtnCancelarNFe, &TFrmManutencaoNFCePDV::Cancelar);
    acao(BtnSituacaoSEFAZ, &TFrmManutencaoNFCePDV::Situacao);
    acao(btnReimprimir, &TFrmManutencaoNFCePDV::Reimprimir);
    acao(BtnDANFE, &TFrmManutencaoNFCePDV::DANFE);
    connect(BtnSair, &QPushButton::clicked, this, &QDialog::reject);
}

// Gives null when the parent is missing or is another kind of window, so callers must test it
// before use.
TFrmPDV* TFrmManutencaoNFCePDV::Pdv() const
{
    return qobject_cast<TFrmPDV*>(parentWidget());
}

// Without a sale screen as parent, the mode, nature and terminal keep the values they already had.
// With one but no open movement, the terminal becomes 0 and the list is filtered by that.
void TFrmManutencaoNFCePDV::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (TFrmPDV* pdv = Pdv()) {
        FTipoVendaFiscal = pdv->FTipoVendaFiscal;
        FNaturezaFiscal = pdv->FNaturezaFiscal;
        FIDTerminal = pdv->QryMovimento->Active() && !pdv->QryMovimento->IsEmpty()
                          ? pdv->QryMovimento->FieldByName(P("ID")).AsInteger()
                          : 0;
    }
    FIDOperador = Usuario->ID();
    // A non-fiscal screen uses PDV whatever the nature says; Abrir picks its filter from this
    // value.
    FTipoNF = FTipoVendaFiscal ? FNaturezaFiscal : P("PDV");
    for (QPushButton* b : {BtnSituacaoSEFAZ, BtnDANFE, btnReenviar})
        b->setVisible(FTipoVendaFiscal);
    btnPendentes->setVisible(FTipoVendaFiscal && FNaturezaFiscal == u"NFCE");
    if (FTipoVendaFiscal && FNaturezaFiscal == u"NFCE")
        setWindowTitle(P("Vendas Emitidas (NFC-e)"));
    else if (!FTipoVendaFiscal)
        setWindowTitle(P("Vendas Emitidas (PDV)"));
    // Fiscal sales are identified by their invoice number and access key, the others by the sale's
    // own CODIGO.
    if (FTipoVendaFiscal)
        DefinirColunas(QryNFe, {{"EMISSAO", "Data"}, {"NUMERO_NOTAFISCAL", "Nota Fiscal"}, {"MODELO", "Modelo"},
                                {"TIPO_NF", "Tipo"}, {"QTDE_PRODUTOS", "Qtd Produtos"}, {"TOTAL_NF", "Valor Total"},
                                {"NFE_TRANSMITIDO", "Enviado"}, {"NFE_CHAVEACESSO", "Chave de Acesso"},
                                {"NFE_SITUACAOSEFAZ", "Situação"}});
    else
        DefinirColunas(QryNFe, {{"EMISSAO", "Data"}, {"CODIGO", "Venda"}, {"TIPO_NF", "Tipo"},
                                {"QTDE_PRODUTOS", "Qtd Produtos"}, {"TOTAL_NF", "Valor Total"}});
    // The list is loaded in a call of its own, ahead of the pending keys, so it is already on
    // screen while those are being settled.
    ExecutarAcaoNFCe([this] { Abrir(); });
    // keys waiting at SEFAZ are asked about on opening, as at the sale screen
    if (FTipoVendaFiscal && FNaturezaFiscal == u"NFCE") {
        ExecutarAcaoNFCe([this] {
            TFrmPDV* pdv = Pdv();
            // the cashier's own list: what is settled on its own is logged, not put in front of the customer
            if (ResolverPendentesNFCe(pdv ? ComponentePDV(*pdv) : ComponenteNFCeRetaguarda(), false, true, false, 0, true) >= 0)
                Abrir();
        });
        // Both texts are fetched after the pending keys were handled, so that they show what is
        // still left.
        btnPendentes->setText(TextoBotaoPendentes());
        lblOffline->setText(TextoOfflineAEnviar(Sistema->Empresa(), P("65")));
    }
}

// Runs the same routine as the opening, with other flags, and then reloads the list whatever the
// result was.
void TFrmManutencaoNFCePDV::Pendentes()
{
    TFrmPDV* pdv = Pdv();
    ResolverPendentesNFCe(pdv ? ComponentePDV(*pdv) : ComponenteNFCeRetaguarda(), true, true, true, 0, true);
    btnPendentes->setText(TextoBotaoPendentes());
    lblOffline->setText(TextoOfflineAEnviar(Sistema->Empresa(), P("65")));
    Abrir();
}

// Closed before its SQL is replaced, and the parameters are set afterwards because they belong to
// the new text. In fiscal mode the list holds SAT sales as well as NFC-e, which the actions below
// have to allow for.
void TFrmManutencaoNFCePDV::Abrir()
{
    QryNFe->Close();
    QryNFe->SetSQL(P("SELECT * FROM VENDAS WHERE ") +
                   (FTipoNF == u"PDV" ? P("TIPO_NF='PDV' ") : P("TIPO_NF IN ('NFCE','SAT') ")) +
                   P("AND NFE_TRANSMITIDO <> '' AND ID_CAIXA = :IDTERMINAL AND ID_USUARIO = :IDOPERADOR "
                     "ORDER BY CODIGO DESC, EMISSAO DESC, NUMERO_NOTAFISCAL DESC"));
    QryNFe->ParamByName(P("IDTERMINAL")).SetAsInteger(FIDTerminal);
    QryNFe->ParamByName(P("IDOPERADOR")).SetAsInteger(FIDOperador);
    QryNFe->Open();
}

void TFrmManutencaoNFCePDV::keyPressEvent(QKeyEvent* e)
{
    // Escape goes through the button's click, so key and button share one way out.
    if (e->key() == Qt::Key_Escape) {
        BtnSair->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Never returns false: a blank path, a missing file or a folder is reported and then thrown as
// EAbortNFCe. Callers can therefore ignore the result and carry on in the next line.
bool TFrmManutencaoNFCePDV::VerificarArquivoXML(const QString& arquivo)
{
    if (arquivo.trimmed().isEmpty() || !QFileInfo(arquivo.trimmed()).isFile()) {
        MsgInforma(P("Arquivo XML não foi encontrado.\r\n") + arquivo, P("Documento Fiscal"));
        throw EAbortNFCe();
    }
    return true;
}

namespace {

// Uses the grid only for the code and reads the sale again, so the action does not depend on
// columns loaded earlier. With no row to act on it aborts without a message of its own.
TVendaNFCe LinhaAtual(TCrvQuery* q)
{
    if (!q->Active() || q->IsEmpty())
        throw EAbortNFCe();
    return TVendaNFCe::Ler(q->FieldByName(P("CODIGO")).AsInteger());
}

} // namespace

// The XML must exist before the resend rules are even asked. If they refuse, it returns silently
// and the grid is not refreshed.
void TFrmManutencaoNFCePDV::Reenviar()
{
    const TVendaNFCe v = LinhaAtual(QryNFe);
    VerificarArquivoXML(v.Arquivo);
    TAcoesNFCe acoes(this, v, TAcoesNFCe::PDV);
    if (!acoes.PodeReenviar() || !FTipoVendaFiscal || FNaturezaFiscal != u"NFCE")
        return;
    TFrmPDV* pdv = Pdv();
    TCrvNFe& nfe = pdv ? ComponentePDV(*pdv) : ComponenteNFCeRetaguarda();
    acoes.ReenviarNFCe(nfe);
    QryNFe->Refresh();
}

// Branches on the type stored in the sale, not on the screen's mode. An NFC-e needs its XML and
// goes through the component, while a PDV sale is cancelled without either. Another type, such as
// a listed SAT sale, is left alone and only the grid is refreshed.
void TFrmManutencaoNFCePDV::Cancelar()
{
    const TVendaNFCe v = LinhaAtual(QryNFe);
    TAcoesNFCe acoes(this, v, TAcoesNFCe::PDV);
    bool feito = false;
    if (v.TipoNF == u"NFCE") {
        VerificarArquivoXML(v.Arquivo);
        TFrmPDV* pdv = Pdv();
        feito = acoes.CancelarNFCe(pdv ? ComponentePDV(*pdv) : ComponenteNFCeRetaguarda(), FNaturezaFiscal);
        // Leaves before the success message and the refresh.
        if (!feito)
            throw EAbortNFCe();
    } else if (v.TipoNF == u"PDV") {
        feito = acoes.CancelarVendaPDV();
    }
    if (feito)
        MsgInforma(P("Venda cancelada com sucesso."), P("Cancelamento"));
    QryNFe->Refresh();
}

void TFrmManutencaoNFCePDV::Situacao()
{
    const TVendaNFCe v = LinhaAtual(QryNFe);
    VerificarArquivoXML(v.Arquivo);
    TFrmPDV* pdv = Pdv();
    MostrarSituacaoNFCe(this, pdv ? ComponentePDV(*pdv) : ComponenteNFCeRetaguarda(), v.Arquivo, QString());
}

// Takes one of three routes: the plain receipt for a non-fiscal screen, the sale screen's own
// reprint for an NFC-e, or a preview when opened from the back office. The plain receipt needs the
// sale screen; without it nothing is printed.
void TFrmManutencaoNFCePDV::Reimprimir()
{
    const TVendaNFCe v = LinhaAtual(QryNFe);
    TFrmPDV* pdv = Pdv();
    if (!FTipoVendaFiscal) {
        if (pdv)
            pdv->CupomNaoFiscal(v.Codigo);
        return;
    }
    if (FNaturezaFiscal != u"NFCE")
        return;
    VerificarArquivoXML(v.Arquivo);
    if (!ExibirPergunta(P("PDV"), P("PDV"), P("Deseja reimprimir a NFC-e?"), P("PERGUNTA"), P("PERGUNTA")))
        return;
    if (pdv) {
        pdv->ReimprimirNFCe(v.Arquivo, v.Codigo);
        return;
    }
    // the back office's DANFCe, shown in its preview
    TCrvDFeDANFeReport* danfe = DANFCeRetaguarda ? DANFCeRetaguarda() : nullptr;
    // Reached with null both when no provider is set and when the provider returns none.
    if (!danfe)
        throw ECrvException(P("Componente DANFE não associado."));
    TCrvNFe& nfe = ComponenteNFCeRetaguarda();
    // Undoes the changes to the shared report and component in its destructor, so they are also
    // undone if printing throws. The old preview setting is copied before line-by-line changes
    // begin; setting it to true first would lose it.
    struct Restaurar {
        TCrvNFe& n;
        TCrvDFeDANFeReport& d;
        bool p;
        ~Restaurar()
        {
            d.MostraPreview = p;
            n.NotasFiscais().Clear();
        }
    } restaurar{nfe, *danfe, danfe->MostraPreview};
    danfe->MostraPreview = true;
    ImprimirDANFCeRetaguarda(nfe, v);
}

// Prints through the back office routine even when the component comes from the sale screen.
void TFrmManutencaoNFCePDV::DANFE()
{
    const TVendaNFCe v = LinhaAtual(QryNFe);
    VerificarArquivoXML(v.Arquivo);
    if (!FTipoVendaFiscal || FNaturezaFiscal != u"NFCE")
        return;
    TFrmPDV* pdv = Pdv();
    TCrvNFe& nfe = pdv ? ComponentePDV(*pdv) : ComponenteNFCeRetaguarda();
    ImprimirDANFCeRetaguarda(nfe, v);
    nfe.NotasFiscais().Clear();
    // Marked only after the printing call has returned, so an exception there leaves the sale
    // unmarked; the refresh then brings the new state into the grid.
    MarcarDANFCeImpressa(v.Codigo);
    QryNFe->Refresh();
}

/*
 * Lets the back office find counter sales and act on them, and shows the SEFAZ status of one
 * document. Tab, period, client, sort column and search text meet in Pesquisar, which rebuilds and
 * reopens the sales query; a change of current row then reloads that sale's items. An action
 * rereads the selected sale through Linha, does its fiscal work on the shared back-office
 * component and usually lists again, so the grid shows the new state. FormShow must come first,
 * because it sets the terminal's fiscal mode and company nature that the actions test. User
 * actions run inside Acao, which ends an abandoned one silently and reports other errors.
 */
#include "uNFCe.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Parametros.h"
#include "CrvTimeZone.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "ControlesTela.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "DialogService.h"
#include "EnviarXMLEmail.h"
#include "NFCeAcoes.h"
#include "ChavesPendentes.h"
#include "NFCeManutencao.h"
#include "NumeroDigitado.h"
#include "RegistroClasses.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "uBaseDados.h"
#include "uManutencaoNFCePDV.h"
#include "uNFCeDialogos.h"
#include "uPrincipal.h"
#include "Geometria.h"
#include "TextosPDV.h"

namespace {

// The position here is the column number used everywhere on this screen: kCampos, Idx, the grid
// section clicked and TFiltroNFCe::Coluna. Code also tests 1 and 2 for the dates and 6 for the
// total, so a reordered or added column means changing all of them together.
const char* const kTitulos[] = {"Número", "Dt.Emissão", "Dt.Saída", "Cliente", "Chave", "Protocolo", "Total"};
// The SQL that MontarListaNFCe builds has to return each of these fields, since AplicarTitulos
// looks them up by name after each opening.
const char* const kCampos[] = {"NOTAFISCAL",     "EMISSAO",          "DATA_ENTRADASAIDA", "NOME",
                               "NFE_CHAVEACESSO", "NFE_PROTOCOLOUSO", "TOTAL_NF"};

// A half-filled mask or an impossible day such as 31/02/2024 throws instead of giving a null date,
// so no search runs with an open-ended period by accident.
QDate LerData(QLineEdit* e)
{
    const QDate d = QDate::fromString(e->text(), P("dd/MM/yyyy"));
    if (!d.isValid())
        throw ECrvException(QStringLiteral("'%1' não é uma data válida").arg(e->text()));
    return d;
}

} // namespace

TFrmConsultaNFCe::TFrmConsultaNFCe(QWidget* parent) : TFrmBaseHeranca(parent)
{
    setWindowTitle(P("Nota Fiscal de Consumidor Eletrônica - NFCe"));
    QryVenda = new TCrvQuery(ConexaoPrincipal(), this);
    QryVenda->setObjectName(P("QryVenda"));
    QryItem = new TCrvQuery(ConexaoPrincipal(), this);
    QryItem->setObjectName(P("QryItem"));
    QryItem->SetSQL(P("SELECT I.CODIGO, I.ITEM, I.ID_PRODUTO, I.CODIGOBARRA, P.DESCRICAO, I.UND, I.VLR_UNIT, I.QUANTIDADE, "
                      "I.VLR_TOTAL, I.BALANCA FROM VENDAS_ITENS I LEFT JOIN CAD_PRODUTOS P ON P.CODIGO=I.ID_PRODUTO "
                      "WHERE I.CODIGO=:CODIGO ORDER BY I.ITEM"));
    // The parameter is bound at each opening, so closing and reopening QryItem is enough to follow
    // the current sale. With no sale to follow it asks for code 0.
    QryItem->BeforeOpen = [this](TCrvQuery& q) {
        q.ParamByName(P("CODIGO")).SetAsInteger(
            QryVenda->Active() && !QryVenda->IsEmpty() ? QryVenda->FieldByName(P("CODIGO")).AsInteger() : 0);
    };
    QryCliente = new TCrvQuery(ConexaoPrincipal(), this);
    // ORDER BY 1 sorts on the code, which puts the made-up row 0 ahead of the positive client
    // codes. FormShow selects index 0 for that reason, and Pesquisar passes its 0 on as the client
    // filter.
    QryCliente->SetSQL(P("SELECT 0 AS CODIGO, '<todas os clientes>' AS NOME FROM RDB$DATABASE UNION ALL "
                         "SELECT CODIGO, NOME || ' | ' || COALESCE(CPF_CNPJ, '') FROM CAD_CLIENTES WHERE ATIVO='SIM' "
                         "ORDER BY 1"));
    // Each opening sets up the columns again, because the SQL may have changed and the marked
    // title follows Idx.
    QryVenda->AfterOpen = [this](TCrvQuery&) { AplicarTitulos(); };
    DefinirColunas(QryItem, {{"ITEM", "Item"}, {"CODIGOBARRA", "Código de Barras"}, {"DESCRICAO", "Descrição"},
                             {"QUANTIDADE", "Qtd"}, {"UND", "Und"}, {"VLR_UNIT", "Preço"}, {"VLR_TOTAL", "Valor Total"}});

    auto* corpo = new QWidget(this);
    LayoutPrincipal->addWidget(corpo, 1);
    auto* raiz = new QVBoxLayout(corpo);
    auto* empresa = new QLabel(Parametros->Empresa.Nome, corpo);
    raiz->addWidget(empresa);
    auto* filtros = new QGridLayout;
    maskInicio = new QLineEdit(corpo);
    maskInicio->setObjectName(P("maskInicio"));
    maskFim = new QLineEdit(corpo);
    maskFim->setObjectName(P("maskFim"));
    for (QLineEdit* e : {maskInicio, maskFim})
        e->setInputMask(P("99/99/9999;_"));
    btnFiltrar = BotaoNomeado(corpo, "btnFiltrar", P("Filtrar"));
    cbCliente = new QComboBox(corpo);
    cbCliente->setObjectName(P("cbCliente"));
    lblLocalizar = new QLabel(P("F8 | Localizar "), corpo);
    edtLoc = new QLineEdit(corpo);
    edtLoc->setObjectName(P("edtLoc"));
    edtLoc->setMaxLength(35);
    filtros->addWidget(new QLabel(P("Informe o Período"), corpo), 0, 0);
    filtros->addWidget(maskInicio, 1, 0);
    filtros->addWidget(maskFim, 1, 1);
    filtros->addWidget(btnFiltrar, 1, 2);
    filtros->addWidget(cbCliente, 1, 3);
    filtros->addWidget(lblLocalizar, 0, 4);
    filtros->addWidget(edtLoc, 1, 4);
    raiz->addLayout(filtros);
    TabSet1 = new QTabBar(corpo);
    TabSet1->setObjectName(P("TabSet1"));
    // The order matters: the tab's index goes to MontarListaNFCe as Aba, and FormShow picks 4 for
    // offline notes and 0 otherwise.
    for (const char* t : {"Transmitidos", "Duplicidade", "Inutilizados", "Gravados", "OFF Line", "Cancelados", "Denegado"})
        TabSet1->addTab(QString::fromUtf8(t));
    raiz->addWidget(TabSet1);
    JvDBGrid2 = GradeSomenteLeitura(corpo, "JvDBGrid2", QryVenda);
    raiz->addWidget(JvDBGrid2, 2);
    lblChave = new QLabel(P("CHAVE NF-e:"), corpo);
    lblTotal = new QLabel(P("TOTAL DE NF-E  |"), corpo);
    raiz->addWidget(lblChave);
    raiz->addWidget(lblTotal);
    JvDBGrid1 = GradeSomenteLeitura(corpo, "JvDBGrid1", QryItem);
    raiz->addWidget(JvDBGrid1, 1);
    auto* botoes = new QHBoxLayout;
    BtnCancelar = BotaoNomeado(corpo, "BtnCancelar", P("F2 | Cancelar"));
    BtnInutilizar = BotaoNomeado(corpo, "BtnInutilizar", P("F3 | Inutilizar"));
    BtnRecuperar = BotaoNomeado(corpo, "BtnRecuperar", P("F4 | Recuperar"));
    BtnTransmitir = BotaoNomeado(corpo, "BtnTransmitir", P("F5 | Transmitir"));
    BtnImprimir = BotaoNomeado(corpo, "BtnImprimir", P("F6 | Imprimir"));
    BtnEmail = BotaoNomeado(corpo, "BtnEmail", P("F7 | Email"));
    BtnSair = BotaoNomeado(corpo, "BtnSair", P("Sair | Esc."));
    btnPendentes = BotaoNomeado(corpo, "btnPendentes", P("Pendentes SEFAZ"));
    for (QPushButton* b : {BtnCancelar, BtnInutilizar, BtnRecuperar, BtnTransmitir, BtnImprimir, BtnEmail, btnPendentes, BtnSair})
        botoes->addWidget(b);
    raiz->addLayout(botoes);
    lblOffline = new QLabel(corpo);
    lblOffline->setObjectName(P("lblOffline"));
    raiz->addWidget(lblOffline);

    // The period runs from the first day of the month of Primeiro up to Ultimo. If both are
    // 17/05/2024, the fields show 01/05/2024 and 17/05/2024. The dates follow the company's state,
    // and FormShow computes them again at each showing.
    const THojeDaLoja hoje = HojeDaLoja(Parametros->Empresa.UF);
    maskInicio->setText(QDate(hoje.Primeiro.year(), hoje.Primeiro.month(), 1).toString(P("dd/MM/yyyy")));
    maskFim->setText(hoje.Ultimo.toString(P("dd/MM/yyyy")));

    connect(btnFiltrar, &QPushButton::clicked, this, [this] { Acao([this] { Pesquisar(); }); });
    // textEdited fires on typing and not on setText, so putting the upper-case text back does not
    // call this handler again. setText sends the cursor to the end, hence the saved position:
    // without it, a letter typed in the middle would throw the cursor out of place.
    connect(edtLoc, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            const int pos = edtLoc->cursorPosition();
            edtLoc->setText(t.toUpper());
            edtLoc->setCursorPosition(pos);
        }
        // a total is searched on Enter: on the way to "1.250,50" the text is 1,25 or no number yet
        if (Idx != 6 || t.trimmed().isEmpty())
            Acao([this] { Pesquisar(); });
    });
    connect(edtLoc, &QLineEdit::returnPressed, this, [this] { Acao([this] { Pesquisar(); }); });
    // activated answers a choice by the user, so filling the box and selecting index 0 in FormShow
    // does not start a search.
    connect(cbCliente, &QComboBox::activated, this, [this] { Acao([this] { Pesquisar(); }); });
    // The signal arrives before the bar itself changes tab, so the index is set here first;
    // otherwise Pesquisar would read the previous tab. A click on the tab already selected
    // searches again, while the setCurrentIndex calls in FormShow do not.
    connect(TabSet1, &QTabBar::tabBarClicked, this, [this](int i) {
        TabSet1->setCurrentIndex(i);
        Acao([this] { Pesquisar(); });
    });
    connect(JvDBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int secao) { Acao([this, secao] { TituloClicado(secao); }); });
    // Without a current sale the key is blanked and the items reopen for code 0, so nothing from
    // the previous sale stays on screen. Close has to precede Open for the new code to be bound.
    connect(QryVenda, &TCrvQuery::RegistroMudou, this, [this] {
        const bool linha = QryVenda->Active() && !QryVenda->IsEmpty();
        lblChave->setText(P("CHAVE NF-e: ") + (linha ? QryVenda->FieldByName(P("NFE_CHAVEACESSO")).AsString() : QString()));
        QryItem->Close();
        QryItem->Open();
    });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { Acao([this] { Cancelar(); }); });
    connect(BtnInutilizar, &QPushButton::clicked, this, [this] { Acao([this] { Inutilizar(); }); });
    connect(BtnRecuperar, &QPushButton::clicked, this, [this] { Acao([this] { Recuperar(); }); });
    connect(BtnTransmitir, &QPushButton::clicked, this, [this] { Acao([this] { Transmitir(); }); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { Acao([this] { Imprimir(); }); });
    connect(BtnEmail, &QPushButton::clicked, this, [this] { Acao([this] { Email(); }); });
    connect(btnPendentes, &QPushButton::clicked, this, [this] { Acao([this] { Pendentes(); }); });
    connect(BtnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
}

TFrmConsultaNFCe::~TFrmConsultaNFCe() = default;

// EAbortNFCe means the user has already been told why, as in VerificarArquivoXML, so it ends the
// action without a second message. Its handler stands first to keep it away from the general one.
// Qt does not support exceptions leaving a slot, which is why the connections go through here.
void TFrmConsultaNFCe::Acao(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EAbortNFCe&) {
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
}

void TFrmConsultaNFCe::FormShow()
{
    TFrmBaseHeranca::FormShow();
    QryCliente->Close();
    QryCliente->Open();
    CarregarEscolha(cbCliente, *QryCliente, "NOME", "CODIGO");
    cbCliente->setCurrentIndex(0);
    TQueryPtr t = CriarQuery();
    t->SetSQL(P("SELECT PDVTIPOFISCAL FROM CONFIG_TERMINAIS WHERE NOME=:NOME"));
    t->ParamByName(P("NOME")).SetAsString(BaseDados->NomeTerminal);
    t->Open();
    if (t->IsEmpty())
        MostrarMensagem(P("Terminal não cadastrado!"));
    FNaturezaFiscal = NaturezaFiscalEmpresa();
    const THojeDaLoja hoje = HojeDaLoja(Parametros->Empresa.UF);
    maskInicio->setText(QDate(hoje.Primeiro.year(), hoje.Primeiro.month(), 1).toString(P("dd/MM/yyyy")));
    maskFim->setText(hoje.Ultimo.toString(P("dd/MM/yyyy")));
    // A terminal that is not registered counts as non-fiscal: Imprimir then gives the plain
    // receipt and Transmitir sends nothing.
    FTipoVendaFiscal = !t->IsEmpty() && t->Fields(0).AsString().trimmed() == u"FISCAL";
    CriarPastasNFCe();
    TQueryPtr off = CriarQuery();
    // MIN over no rows still returns one row holding null, so the test below is IsNull and not
    // IsEmpty. Both ends of BETWEEN count: with ATE at 17/05/2024 the search starts at 17/04/2024,
    // and older offline notes do not influence which tab opens.
    off->SetSQL(P("SELECT MIN(EMISSAO) FROM VENDAS WHERE NFE_SITUACAOCODIGO='0' AND "
                  "EMISSAO BETWEEN CAST(:ATE AS DATE) - 30 AND :ATE AND EMPRESA=:EMPRESA"));
    off->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    off->ParamByName(P("ATE")).SetAsDate(hoje.Ultimo);
    off->Open();
    const QDate maisAntiga = off->Fields(0).IsNull() ? QDate() : off->Fields(0).AsDate();
    if (maisAntiga.isValid()) {
        // today's offline notes are within their 24 hours: the list opens on them without a warning
        if (maisAntiga < hoje.Primeiro)
            MsgInforma(P("Existem NFC-e OFFline emitidos em data anterior!\r\nSegundo normativa: É necessário transmiti-los\r\n"
                         "em no máximo 24 horas após emissão."),
                       P("NFC-e OFFline"));
        TabSet1->setCurrentIndex(4);
    } else {
        TabSet1->setCurrentIndex(0);
    }
    // keys waiting at SEFAZ are asked about on opening; the button says how many still wait
    btnPendentes->setVisible(FNaturezaFiscal == u"NFCE");
    if (FNaturezaFiscal == u"NFCE") {
        // The settlement runs before the search so that the list already shows what it changed. It
        // has its own Acao so that a failure is reported and the screen still finishes opening.
        Acao([] { ResolverPendentesNFCe(ComponenteNFCeRetaguarda(), false, true, true, 0, true); });
        btnPendentes->setText(TextoBotaoPendentes());
    }
    lblOffline->setText(TextoOfflineAEnviar(Sistema->Empresa(), P("65")));
    Acao([this] { Pesquisar(); });
    // Pesquisar can stop on a bad date or a refused total before opening the query, so the cursor
    // is moved to the end of the list only if there is one.
    if (QryVenda->Active())
        QryVenda->Last();
    edtLoc->setFocus();
}

// Settling keys can change the state of sales, so the button's count, the offline label and the
// list are all refreshed afterwards. An exception skips these refreshes and is reported by Acao.
void TFrmConsultaNFCe::Pendentes()
{
    ResolverPendentesNFCe(ComponenteNFCeRetaguarda(), true, true, true, 0, true);
    btnPendentes->setText(TextoBotaoPendentes());
    lblOffline->setText(TextoOfflineAEnviar(Sistema->Empresa(), P("65")));
    Pesquisar();
}

// Returns true when the key has been used up. Combinations with Ctrl, Alt or Shift are left to the
// normal handling.
bool TFrmConsultaNFCe::FormKeyDown(QKeyEvent* e, QWidget*)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
        return false;
    QPushButton* b = nullptr;
    switch (e->key()) {
    case Qt::Key_F2: b = BtnCancelar; break;
    case Qt::Key_F3: b = BtnInutilizar; break;
    case Qt::Key_F4: b = BtnRecuperar; break;
    case Qt::Key_F5: b = BtnTransmitir; break;
    case Qt::Key_F6: b = BtnImprimir; break;
    case Qt::Key_F7: b = BtnEmail; break;
    case Qt::Key_Escape: b = BtnSair; break;
    default: return false;
    }
    // Going through click keeps the keyboard and the mouse on the same path. A disabled button
    // ignores it, so F4 does nothing while Recuperar is running, though the key is still consumed.
    b->click();
    return true;
}

void TFrmConsultaNFCe::Pesquisar()
{
    TFiltroNFCe f;
    f.Empresa = Sistema->Empresa();
    f.Cliente = cbCliente->currentData().toInt();
    // Both dates are read before QryVenda is closed, so an invalid one throws with the previous
    // list still on screen.
    f.Inicio = LerData(maskInicio);
    f.Fim = LerData(maskFim);
    f.Coluna = Idx;
    f.Texto = edtLoc->text();
    f.Aba = TabSet1->currentIndex();
    // Any value of vOrdem other than " ASC", leading space included, sorts in descending order.
    f.Decrescente = vOrdem != u" ASC";
    QString sql;
    QVariantHash p;
    const bool valido = MontarListaNFCe(f, sql, p);
    // Closed even when the filter was refused, so old rows never stand beside a search text that
    // did not produce them.
    QryVenda->Close();
    if (!valido) {
        lblTotal->setText(P("TOTAL DE NF-E  |"));
        // The text is read again just to choose the message: one for a number that can be
        // understood in two ways, another for text that is no number.
        const TNumeroDigitado n = LerNumeroDigitado(f.Texto);
        MsgInforma(n.Leitura == TLeituraNumero::Ambiguo ? MensagemNumeroDigitado(n, f.Texto, P("Total"))
                                                        : P("Informe um valor numérico para pesquisar pelo Total."),
                   P("NFCe"));
        return;
    }
    QryVenda->SetSQL(sql);
    // The parameters belong to the SQL just set, so they are bound after SetSQL and before Open.
    // Their names and number vary with the filter.
    for (auto it = p.begin(); it != p.end(); ++it)
        QryVenda->ParamByName(it.key()).SetValue(it.value());
    QryVenda->Open();
    Currency total;
    // The sum walks the whole result, so it covers rows outside the visible part of the grid; two
    // sales of 10,50 and 20,00 show 30,50. The walk ends past the last row, hence the return to
    // the first one below.
    for (QryVenda->First(); !QryVenda->Eof(); QryVenda->Next())
        total += QryVenda->FieldByName(P("TOTAL_NF")).AsCurrency();
    QryVenda->First();
    lblTotal->setText(P("TOTAL DE NF-E  | ") + total.ToBR(2));
}

void TFrmConsultaNFCe::TituloClicado(int coluna)
{
    if (coluna < 0 || coluna > 6)
        return;
    // Must be decided before Idx changes. Starting at column 0 ascending, a click on 0 gives
    // descending, another click on 0 gives ascending again, and a click on 6 starts ascending
    // whatever the previous order was.
    vOrdem = coluna != Idx || vOrdem != u" ASC" ? P(" ASC") : P(" DESC");
    Idx = coluna;
    lblLocalizar->setText(P("F5 | Localizar <<") + QString::fromUtf8(kTitulos[coluna]) + P(">> "));
    edtLoc->setFixedWidth(LarguraDaBusca(edtLoc, JvDBGrid2->columnWidth(coluna)));
    // The text already in edtLoc is kept and now searched in the new column, so choosing the total
    // with a name still typed brings up the numeric warning.
    Pesquisar();
    if (coluna == 1 || coluna == 2)
        maskInicio->setFocus();
    else
        edtLoc->setFocus();
}

void TFrmConsultaNFCe::AplicarTitulos()
{
    // Only the seven columns, the search column's title marked.
    for (int i = 0; i < QryVenda->FieldCount(); ++i)
        QryVenda->Fields(i).SetVisible(false);
    for (int i = 0; i < 7; ++i) {
        // Looked up by name because MoverCampo shifts positions during the loop. Placing field i
        // at position i leaves those already placed alone, so the grid section clicked matches the
        // index in kCampos.
        TCrvField& f = QryVenda->FieldByName(P(kCampos[i]));
        f.SetVisible(true);
        const QString titulo = QString::fromUtf8(kTitulos[i]);
        f.SetDisplayLabel(i == Idx ? P(">> ") + titulo : titulo);
        if (i == 6)
            f.SetDisplayFormat(P("#,##0.00"));
        else if (i == 1 || i == 2)
            f.SetDisplayFormat(P("dd/mm/yyyy"));
        QryVenda->MoverCampo(f, i);
    }
}

// Only the code comes from the grid; the rest is read from the database now, so an action sees
// changes made since the list was opened. Callers treat Codigo 0 as nothing selected.
TVendaNFCe TFrmConsultaNFCe::Linha() const
{
    if (!QryVenda->Active() || QryVenda->IsEmpty())
        return {};
    return TVendaNFCe::Ler(QryVenda->FieldByName(P("CODIGO")).AsInteger());
}

// Either returns true or warns and throws EAbortNFCe, so callers need not test the result: the
// lines after the call run only when the file exists. A folder with that name does not count.
bool TFrmConsultaNFCe::VerificarArquivoXML(const TVendaNFCe& v)
{
    inNotaFiscal = v.Numero;
    const QString nome = v.Arquivo.isEmpty() ? P("<não encontrado>") : v.Arquivo;
    if (!QFileInfo(nome.trimmed()).isFile()) {
        ExibirAviso(P("ATENÇÃO"), P("ATENÇÃO"), P("Arquivo XML não foi encontrado.\r\nArquivo: \r\n") + nome, P("OK"), P("OK"));
        throw EAbortNFCe();
    }
    return true;
}

void TFrmConsultaNFCe::Cancelar()
{
    const TVendaNFCe v = Linha();
    if (v.Codigo == 0 || !ExigirDireitoAto(TAto::CancelamentoNFCe)) // asked again by the act
        return;
    TAcoesNFCe acoes(this, v, TAcoesNFCe::Retaguarda);
    bool feito = false;
    // An NFCE sale needs its XML file before it can be cancelled, while a PDV sale takes the path
    // without one. Any other type leaves feito false, and the list is merely refreshed.
    if (v.TipoNF == u"NFCE") {
        VerificarArquivoXML(v);
        feito = acoes.CancelarNFCe(ComponenteNFCeRetaguarda(), FNaturezaFiscal);
    } else if (v.TipoNF == u"PDV") {
        feito = acoes.CancelarVendaPDV();
    }
    if (feito) {
        if (v.TipoNF == u"NFCE")
            EnviarXMLContador(v.Codigo, ComponenteNFCeRetaguarda());
        MsgInforma(P("Venda cancelada com sucesso."), P("Cancelamento"));
    }
    Pesquisar();
}

void TFrmConsultaNFCe::Inutilizar()
{
    if (!ExigirDireitoAto(TAto::InutilizacaoNFCe)) // asked again when the range is sent
        return;
    // With an empty list this is a default sale, so the dialog opens without a series from a row
    // and the operator has to supply it.
    const TVendaNFCe v = Linha();
    auto dialogo = std::make_unique<TFrmInutilizarNFCe>(this);
    dialogo->edtModelo->setText(P("65"));
    dialogo->edtSerie->setText(v.Serie);
    dialogo->edtAno->setText(QString::number(QDate::currentDate().year()));
    dialogo->edtJustificativa->setText(P("QUEBRA DE SEQUÊNCIA DE NUMERAÇÃO"));
    // The result is ignored because the dialog does the voiding itself. The list is refreshed
    // whether the operator voided a range or gave up.
    dialogo->exec();
    dialogo.reset();
    Pesquisar();
}

void TFrmConsultaNFCe::Recuperar()
{
    if (!QryVenda->Active() || QryVenda->IsEmpty())
        return;
    // Disabled for the whole run, since the question and the messages below keep processing events
    // and could otherwise start a second recovery.
    BtnRecuperar->setEnabled(false);
    QList<int> codigos;
    const bool todas = TDialogService::Perguntar(P("Confirmação"), P("Deseja recuperar todas?"), this);
    if (todas) {
        // The codes are gathered first, so the recovery loop does not depend on the query's
        // cursor. Answering no leaves just the current row's code.
        for (QryVenda->First(); !QryVenda->Eof(); QryVenda->Next())
            codigos << QryVenda->FieldByName(P("CODIGO")).AsInteger();
    } else {
        codigos << QryVenda->FieldByName(P("CODIGO")).AsInteger();
    }
    // The destructor runs on each way out from here, exceptions included. It refreshes through
    // btnFiltrar rather than calling Pesquisar directly because that click passes through Acao: an
    // exception leaving a destructor would end the program.
    struct Fim {
        TFrmConsultaNFCe* t;
        ~Fim()
        {
            t->btnFiltrar->click();
            t->BtnRecuperar->setEnabled(true);
        }
    } fim{this};
    // what SEFAZ holds is written into the rows: the settlement's act, in the session's company
    const TAtoEmCurso ato = IniciarAtoSemDireito("PendentesSefaz", Sistema->Empresa(), ConexaoPrincipal());
    // Leaving here still runs fim. As ato is created after fim it is destroyed first, so the act
    // is over when the list is refreshed.
    if (!ato)
        return;
    TCrvNFe& nfe = ComponenteNFCeRetaguarda();
    for (int codigo : codigos) {
        // An empty text means there is nothing to report, and the PDF is saved from what this call
        // left in the component. A text is shown and the loop goes on; an exception ends it,
        // leaving the remaining sales unasked.
        const QString texto = RecuperarSituacaoNFCe(nfe, TVendaNFCe::Ler(codigo));
        if (!texto.isEmpty())
            MostrarMensagem(texto);
        else
            SalvarPDFNFCe(nfe);
    }
    ResolverDepoisDaResposta(nfe);
}

void TFrmConsultaNFCe::Transmitir()
{
    const TVendaNFCe v = Linha();
    if (v.Codigo == 0)
        return;
    VerificarArquivoXML(v);
    if (!TemInternet()) {
        MsgInforma(P("Não a conexão de internet"), P("Documento Fiscal"));
        return;
    }
    TAcoesNFCe acoes(this, v, TAcoesNFCe::Retaguarda);
    // These early exits change nothing, so they skip the refresh. The file and connection checks
    // come first, before the sale's own conditions are examined.
    if (!acoes.PodeReenviar())
        return;
    if (FTipoVendaFiscal)
        acoes.ReenviarNFCe(ComponenteNFCeRetaguarda());
    Pesquisar();
}

void TFrmConsultaNFCe::Imprimir()
{
    const TVendaNFCe v = Linha();
    if (v.Codigo == 0)
        return;
    if (FTipoVendaFiscal) {
        VerificarArquivoXML(v);
        // The sale is marked and logged after the print call returns, so an exception while
        // printing leaves it unmarked.
        ImprimirDANFCeRetaguarda(ComponenteNFCeRetaguarda(), v);
        MarcarDANFCeImpressa(v.Codigo);
        Usuario->LogUsuario(P("Processamento de Nota Fiscal Eletrônica"),
                            P("Imprimiu DANFE da Nota Fiscal Eletrônica ") + QString::number(v.Numero));
        Pesquisar();
    } else {
        ImprimirReciboVenda(v.Codigo);
    }
}

void TFrmConsultaNFCe::Email()
{
    const TVendaNFCe v = Linha();
    if (v.Codigo == 0)
        return;
    TCrvNFe& nfe = ComponenteNFCeRetaguarda();
    VerificarArquivoXML(v);
    EnviarXMLCliente(v.Codigo, nfe, true, true);
}

// ---- status window

TFrmInformacaoNFCe::TFrmInformacaoNFCe(QWidget* parent) : QDialog(parent)
{
    setObjectName(P("FrmInformacaoNFCe"));
    setWindowTitle(P("Informações Gerais"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(800, 400);
    auto* l = new QVBoxLayout(this);
    MemoDados = new QPlainTextEdit(this);
    MemoDados->setObjectName(P("MemoDados"));
    MemoDados->setReadOnly(true);
    MemoDados->setLineWrapMode(QPlainTextEdit::NoWrap);
    l->addWidget(MemoDados, 1);
    BitBtn1 = BotaoNomeado(this, "BitBtn1", P("Sair (Esc)"));
    l->addWidget(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmInformacaoNFCe::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The caller has to fill FTipo, CrvNFe1 and Arquivo before showing the window, because the
    // query runs here, at each showing.
    if (FTipo != u"STATUSNF" || !CrvNFe1)
        return;
    MemoDados->clear();
    ExecutarAcao([this] { MemoDados->setPlainText(TextoSituacaoNFCe(*CrvNFe1, Arquivo.trimmed())); });
}

void TFrmInformacaoNFCe::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The component is borrowed: the window keeps a bare pointer to it, so it must live until exec
// returns.
void MostrarSituacaoNFCe(QWidget* dono, TCrvNFe& nfe, const QString& arquivo, const QString& origem)
{
    auto janela = std::make_unique<TFrmInformacaoNFCe>(dono);
    janela->FTipo = P("STATUSNF");
    janela->FOrigem = origem;
    janela->CrvNFe1 = &nfe;
    janela->Arquivo = arquivo;
    janela->exec();
    // The component is shared, so the document loaded for the query is dropped; a later operation
    // would otherwise find it still in the list.
    nfe.NotasFiscais().Clear();
}

void RegistrarTelasNFCe()
{
    RegistrarClasse<TFrmConsultaNFCe>();
    RegistrarClasse<TFrmManutencaoNFCePDV>();
}

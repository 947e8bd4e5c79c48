/*
 * Finds one issued NF-e and previews address labels for its boxes. Procurar takes a number and
 * series from the search dialog to AbrirNotas, which fills the grid and the copies field. Imprimir
 * then reads the grid's current note again with all its columns, reopens the company row and hands
 * both to Preparar, which builds the report. The two note queries share one WHERE text and one
 * function that binds its parameters, so the grid and the label pick the same note.
 */
#include "uEtiquetaCaixa.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "ControlesTela.h"
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "RLPDFFilter.h"
#include "RLReport.h"
#include "uBaseDados.h"
#include "uCadastroComum.h"

// ---------------------------------------------------------------- the label

TFrmImpressaoEtiquetaCaixa::TFrmImpressaoEtiquetaCaixa() : RLReport(std::make_unique<TRLReport>()) { }

// Defaulted here and not in the header, where TRLReport is only forward-declared: unique_ptr needs
// the complete type to delete the report.
TFrmImpressaoEtiquetaCaixa::~TFrmImpressaoEtiquetaCaixa() = default;

// Call it once per object, because every call creates new bands in the same report. The texts are
// copied into captions, so the queries are needed only while this runs.
void TFrmImpressaoEtiquetaCaixa::Preparar(const TCrvQuery& clientes, const TCrvQuery& empresa, int copias)
{
    // A closed or empty query, or a column it lacks, gives an empty text, so the label still
    // prints with that line blank.
    auto texto = [](const TCrvQuery& q, const char* campo) {
        const TCrvField* f = q.Active() && !q.IsEmpty() ? q.FindField(QLatin1String(campo)) : nullptr;
        return f ? f->AsString().trimmed() : QString();
    };
    auto c = [&](const char* campo) { return texto(clientes, campo); };
    auto e = [&](const char* campo) { return texto(empresa, campo); };

    TRLReport& r = *RLReport;
    r.Title = QStringLiteral("Etiqueta de Volumes");
    r.PageSetup.PaperWidth = 100;
    r.PageSetup.PaperHeight = 150;
    r.Margins = TRLMargins{5, 5, 5, 5};
    // The 100 mm paper less a 5 mm margin on each side leaves 90 mm.
    const int largura = TRLReport::MmParaPx(90);
    // Height 18 is a starting size: with WordWrap and AutoSize a long text may need more, so the y
    // steps leave room. The addressee's name at 26, for example, has 44 units before the phone at
    // 70.
    auto rotulo = [largura](TRLBand* b, int y, const QString& t, bool negrito = false, double tamanho = 10) {
        auto* l = new TRLLabel(b);
        l->SetBounds(0, y, largura, 18);
        l->Caption = t;
        l->Font.Size = tamanho;
        l->Font.Bold = negrito;
        l->WordWrap = true;
        l->AutoSize = true;
        return l;
    };
    auto local = [](const QString& cidade, const QString& uf) {
        return uf.isEmpty() ? cidade : cidade + QStringLiteral(" - ") + uf;
    };

    // The addressee and the sender are both header bands, so each new page repeats them in full; y
    // starts again at 0 within each band.
    auto* destinatario = new TRLBand(&r, btHeader);
    destinatario->SetBounds(0, 0, largura, 250);
    destinatario->Borders.SetAll(true);
    rotulo(destinatario, 4, QStringLiteral("  DESTINATÁRIO:  "), true, 11);
    rotulo(destinatario, 26, c("CLIENTE_NOME"), true, 13);
    // The area code gets its parentheses only when there is one: 11 and 5550100 give "(11)
    // 5550100", and without the code just "5550100".
    const QString fone = (c("CLIENTE_DDD").isEmpty() ? QString() : QStringLiteral("(") + c("CLIENTE_DDD") + QStringLiteral(") "))
                         + c("CLIENTE_FONE");
    rotulo(destinatario, 70, fone);
    rotulo(destinatario, 90, c("CLIENTE_ENDERECO"));
    rotulo(destinatario, 110, c("CLIENTE_BAIRRO"));
    rotulo(destinatario, 130, local(c("CLIENTE_NOMECIDADE"), c("CLIENTE_UF")));
    rotulo(destinatario, 150, QStringLiteral("CEP: ") + c("CLIENTE_CEP"));
    rotulo(destinatario, 184, QStringLiteral("Nota Fiscal: ") + c("NUMERO_NOTAFISCAL"), true, 12);
    rotulo(destinatario, 212, QStringLiteral("QTDE VOLUMES: ") + c("TRANSPORTADORA_VOLUME"), true, 12);

    auto* remetente = new TRLBand(&r, btHeader);
    remetente->SetBounds(0, 0, largura, 160);
    rotulo(remetente, 12, QStringLiteral("REMETENTE:"), true, 10);
    rotulo(remetente, 32, e("EMP_NOME"), true, 10);
    rotulo(remetente, 52, e("EMP_ENDERECO"), false, 9);
    rotulo(remetente, 70, e("EMP_BAIRRO"), false, 9);
    rotulo(remetente, 88, local(e("EMP_CIDADE"), e("EMP_UF")), false, 9);
    rotulo(remetente, 106, QStringLiteral("CEP: ") + e("EMP_CEP"), false, 9);
    rotulo(remetente, 124, QStringLiteral("Fone: ") + e("EMP_FONE"), false, 9);

    // One label per page: every copy after the first starts a new page, whose header bands are
    // the label.
    r.RecordCount = qMax(1, copias);
    // A zero-height band that serves to turn the pages. With copias = 3, record 0 stays on the
    // page already begun and records 1 and 2 each open another, which makes three labels.
    auto* copia = new TRLBand(&r, btDetail);
    copia->SetBounds(0, 0, largura, 0);
    copia->BandBeforePrint = [&r](TRLBand&, bool&) {
        if (r.RecNo > 0)
            r.NovaPagina();
    };
}

// ---------------------------------------------------------------- the screen

namespace {
// One NF-e: an NFC-e or a note of another series may carry the same number.
const QString kNotaDaEtiqueta = QStringLiteral(
    "EMPRESA = :EMPRESA AND TIPO_NF = 'NFE' AND COALESCE(SERIE, '') = :SERIE AND NUMERO_NOTAFISCAL = :NUMERO");

// Fills the parameters named in kNotaDaEtiqueta for either query; a parameter added to that text
// has to be bound here too.
void ParametrosDaNota(TCrvQuery& q, qint64 numero, const QString& serie)
{
    q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q.ParamByName(QStringLiteral("SERIE")).SetAsString(serie.trimmed());
    q.ParamByName(QStringLiteral("NUMERO")).SetAsLargeInt(numero);
}
} // namespace

// Sets up the queries, the grid and the search dialog but opens nothing: the first Open comes from
// FormShow.
TFrmEtiquetaCaixa::TFrmEtiquetaCaixa(QWidget* parent) : TFrmBaseHeranca(parent)
{
    setWindowTitle(QStringLiteral("Etiqueta de Volumes"));
    FrmFrameBarraTop1->LblBarraTitulo->setText(QStringLiteral("Etiqueta de Volumes"));
    QryNotasFiscais = new TCrvQuery(ConexaoPrincipal(), this);
    QryNotasFiscais->setObjectName(QStringLiteral("QryNotasFiscais"));
    QryNotasFiscais->ReadOnly = true;
    // DISTINCT folds view rows that are equal in every listed column. NUMERO_NOTAFISCAL and SERIE
    // have to stay in the list because Imprimir reads them from the current row, and
    // TRANSPORTADORA_VOLUME because it sets the copies.
    QryNotasFiscais->SetSQL(QStringLiteral(
        "SELECT DISTINCT EMPRESA, NUMERO_NOTAFISCAL, CLIENTE, CLIENTE_NOME, DATA, TRANSPORTADORA_NOME, TRANSPORTADORA_VOLUME, "
        "TRIM(IIF(TRIM(COALESCE(CLIENTE_DDD, '')) = '', '', '(' || TRIM(CLIENTE_DDD) || ') ') || COALESCE(TRIM(CLIENTE_FONE), '')) "
        "AS CLIENTE_FONE, VLR_TOTAL, "
        "SERIE FROM VIEW_ROMANEIO WHERE ") + kNotaDaEtiqueta + QStringLiteral(" ORDER BY NUMERO_NOTAFISCAL, CLIENTE_NOME"));
    DefinirColunasGrade(QryNotasFiscais, {{QStringLiteral("NUMERO_NOTAFISCAL"), QStringLiteral("Nota Fiscal")},
                                          {QStringLiteral("DATA"), QStringLiteral("Data")},
                                          {QStringLiteral("CLIENTE_NOME"), QStringLiteral("Cliente")},
                                          {QStringLiteral("VLR_TOTAL"), QStringLiteral("Valor da NFe")},
                                          {QStringLiteral("TRANSPORTADORA_VOLUME"), QStringLiteral("Volume")},
                                          {QStringLiteral("TRANSPORTADORA_NOME"), QStringLiteral("Transportadora")}});
    QryNotasFiscais->Campo(QStringLiteral("VLR_TOTAL")).SetDisplayFormat(QStringLiteral("###,##0.00"));
    QryNotasFiscais->Campo(QStringLiteral("TRANSPORTADORA_VOLUME")).SetDisplayFormat(QStringLiteral("###,##0"));
    QryClientes = new TCrvQuery(ConexaoPrincipal(), this);
    QryClientes->setObjectName(QStringLiteral("QryClientes"));
    QryClientes->ReadOnly = true;
    // All columns here, since the label needs address fields that the grid query leaves out.
    QryClientes->SetSQL(QStringLiteral("SELECT DISTINCT * FROM VIEW_ROMANEIO WHERE ") + kNotaDaEtiqueta);

    GridNotas = GradeSomenteLeitura(this, "GridNotas", QryNotasFiscais);
    LayoutPrincipal->addWidget(GridNotas, 1);
    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Cópias:"), this));
    edtCopias = new QLineEdit(QStringLiteral("1"), this);
    edtCopias->setObjectName(QStringLiteral("edtCopias"));
    edtCopias->setMaximumWidth(80);
    FiltrarDigitos(edtCopias);
    linha->addWidget(edtCopias);
    linha->addStretch(1);
    btnImprimir = BotaoNomeado(this, "btnImprimir", QStringLiteral("Imprimir..."));
    btnProcurar = BotaoNomeado(this, "btnProcurar", QStringLiteral("&Procurar - F8"));
    btnSair = BotaoNomeado(this, "btnSair", QStringLiteral("Sair"));
    linha->addWidget(btnImprimir);
    linha->addWidget(btnProcurar);
    linha->addWidget(btnSair);
    LayoutPrincipal->addLayout(linha);

    // The control stays hidden; it is kept for its search dialog, which Procurar runs.
    edtPesquisa = new TIDBEditDialog(this);
    edtPesquisa->hide();
    edtPesquisa->SetConnection(ConexaoPrincipal());
    edtPesquisa->SetConnectionDialog(ConexaoPrincipal());
    edtPesquisa->DialogCaption = QStringLiteral("Pesquisa");
    // Limited to NF-e, in line with the TIPO_NF condition of kNotaDaEtiqueta. Procurar also reads
    // SERIE from the result, which is not among the fields listed below, so the select has to keep
    // returning it.
    edtPesquisa->SearchQuery = QStringList{QStringLiteral("SELECT * FROM VIEW_NOTAFISCAL WHERE TIPONF = 'NFE' AND %WHERE%")};
    // Captions go through fromUtf8 because some have accents, such as OPERAÇÃO; the column names
    // are plain ASCII, so Latin-1 is enough for them.
    auto campo = [this](const char* nome, const char* rotulo, TFieldType tipo, bool busca, TSearchComparison comparacao,
                        const char* formato = "") {
        edtPesquisa->SearchDialogFieldList.Add(QLatin1String(nome), QLatin1String(nome), QString::fromUtf8(rotulo), 10,
                                               QLatin1String(formato), 0, tipo, busca, comparacao, scUpper);
    };
    campo("PEDIDO", "PEDIDO:", TFieldType::ftInteger, true, scEqual);
    campo("NOTAFISCAL", "NOTA FISCAL:", TFieldType::ftInteger, true, scEqual);
    campo("CFOP", "CFOP:", TFieldType::ftInteger, true, scEqual);
    campo("IMPRESSO", "IMPRESSO:", TFieldType::ftString, true, scBeginsWith);
    campo("OPERACAO", "OPERAÇÃO:", TFieldType::ftString, true, scBeginsWith);
    campo("CLIENTE_NOME", "CLIENTE:", TFieldType::ftString, true, scBeginsWith);
    campo("EMISSAO", "EMISSÃO:", TFieldType::ftDateTime, false, scEqual);
    campo("NF_QTDE_PRODUTOS", "QTDE PRODUTOS:", TFieldType::ftFloat, false, scEqual, "###,##0");
    campo("NF_VALOR_PRODUTOS", "VALOR PRODUTOS:", TFieldType::ftFloat, false, scEqual, "###,##0.00");
    campo("NF_VALOR_TOTAL", "VALOR NF:", TFieldType::ftFloat, false, scEqual, "###,##0.00");

    connect(btnImprimir, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Imprimir(); }); });
    connect(btnProcurar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Procurar(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { FecharTela(this); });
    // Each note's volumes become the number of copies.
    connect(QryNotasFiscais, &TCrvQuery::RegistroMudou, this, [this] {
        // With no current note the copies field keeps what it had.
        if (QryNotasFiscais->Active() && !QryNotasFiscais->IsEmpty())
            edtCopias->setText(QryNotasFiscais->FieldByName(QStringLiteral("TRANSPORTADORA_VOLUME")).AsString());
    });
}

TFrmEtiquetaCaixa::~TFrmEtiquetaCaixa()
{
    // The grid lets go of its model before the form's children, the queries among them, are
    // destroyed.
    GridNotas->setModel(nullptr);
}

void TFrmEtiquetaCaixa::FormShow()
{
    TFrmBaseHeranca::FormShow();
    // No note is expected under number -1, so the screen starts with an empty grid on an open
    // query.
    ExecutarAcao([this] { AbrirNotas(-1); });
}

// The keys go through click(), so they follow the same path as the buttons and do nothing while a
// button is disabled. Returning true ends the handling of the key.
bool TFrmEtiquetaCaixa::FormKeyDown(QKeyEvent* k, QWidget* alvo)
{
    if (k->key() == Qt::Key_F8) {
        btnProcurar->click();
        return true;
    }
    if (k->key() == Qt::Key_Escape) {
        btnSair->click();
        return true;
    }
    return TFrmBaseHeranca::FormKeyDown(k, alvo);
}

void TFrmEtiquetaCaixa::AbrirNotas(qint64 numero, const QString& serie)
{
    // The parameters change between Close and Open, so the rows come from the new note. When
    // nothing is found the grid is empty and edtCopias keeps its previous text.
    QryNotasFiscais->Close();
    ParametrosDaNota(*QryNotasFiscais, numero, serie);
    QryNotasFiscais->Open();
    if (!QryNotasFiscais->IsEmpty())
        edtCopias->setText(QryNotasFiscais->FieldByName(QStringLiteral("TRANSPORTADORA_VOLUME")).AsString());
}

// A cancelled dialog leaves the current note in place. The series goes along with the number
// because the number alone may fit notes of several series.
void TFrmEtiquetaCaixa::Procurar()
{
    if (edtPesquisa->Execute())
        AbrirNotas(edtPesquisa->ResultFieldAsInteger(QStringLiteral("NOTAFISCAL")), edtPesquisa->ResultFieldAsString(QStringLiteral("SERIE")));
}

// Text that is not a positive whole number gives one label: "0", "2,5" and a number too large for
// int all end as 1, while " 4 " gives 4.
int TFrmEtiquetaCaixa::Copias() const
{
    bool ok = false;
    const int n = edtCopias->text().trimmed().toInt(&ok);
    return ok && n > 0 ? n : 1;
}

void TFrmEtiquetaCaixa::Imprimir()
{
    if (!QryNotasFiscais->Active() || QryNotasFiscais->IsEmpty())
        return;
    QryClientes->Close();
    ParametrosDaNota(*QryClientes, QryNotasFiscais->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger(),
                     QryNotasFiscais->FieldByName(QStringLiteral("SERIE")).AsString());
    QryClientes->Open();
    // Closes QryClientes on every way out from here, an exception included.
    struct Fechar
    {
        TCrvQuery* q;
        ~Fechar() { q->Close(); }
    } fechar{QryClientes};
    TCrvQuery* empresa = BaseDados->QryEmpresa;
    // Reopened so that the sender shows the company data as stored now.
    empresa->Close();
    empresa->Open();
    // A local object is enough because PreviewModal returns only once the preview is closed. A new
    // one per print also gives Preparar the empty report it needs.
    TFrmImpressaoEtiquetaCaixa relatorio;
    relatorio.Preparar(*QryClientes, *empresa, Copias());
    relatorio.RLReport->PreviewModal();
}

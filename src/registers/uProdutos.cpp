/*
 * Runs the product register: searching, editing, pricing, barcodes, photo and the confirmation of
 * a product that comes from an imported invoice. The form edits QryCadastro, while QryCodBarras
 * follows it as a detail and may hold rows written before the product has a code. Leaving a price
 * box recalculates the related prices through TCadeiaPreco. Both save roads validate first, then
 * write product and barcodes in one transaction, and the ids in m_barrasSemProduto are attached on
 * success or deleted on cancel. A search is answered in two steps, exact matches first and the
 * rest after a short pause.
 */
#include "uProdutos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "CatalogoAtos.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "DialogoArquivo.h"
#include "CrvException.h"
#include "DBControls.h"
#include "IDBEdit.h"
#include "uCadGrupo.h"
#include "uCadastroComum.h"
#include "uPrincipal.h"

// These carry the result of an import out of the screen. btnImpConfirmarClick sets the first three
// as soon as validation passes, and ProdutoImpCodigo only after the insert is committed.
// Cancelling leaves the earlier values in place, so read them only after an accepted result.
QString ProdutoImpReferencia;
Currency ProdutoImpMargemLucro;
Currency ProdutoImpPrecoVenda;
int ProdutoImpCodigo = 0;

// Held in a replaceable function so that the file choice can be swapped without touching
// ColocarFoto. An empty function or an empty path counts as no choice. The filter lists emf and
// wmf, which ColocarFoto then turns down with a message.
std::function<QString(QWidget*)> TFrmProdutos::EscolherArquivoFoto = [](QWidget* dono) {
    return AbrirArquivo(
        dono, QStringLiteral("Foto do produto"),
        QStringLiteral("Todas as imagens (*.gif *.jpg *.jpeg *.bmp *.ico *.emf *.wmf);;Imagem GIF (*.gif);;Imagem JPEG (*.jpg *.jpeg);;"
                       "Bitmaps (*.bmp);;Ícones (*.ico);;Metarquivos avançados (*.emf);;Metarquivos (*.wmf)"));
};

// ---------------------------------------------------------------- price chain

namespace {

// Kept as a 128-bit integer so that the products of two raw money values below are computed in 128
// bits, where 64 bits could overflow.
constexpr __int128 E = Currency::Escala;

// num / den ten-thousandths, rounded once to cents, halves away from zero.
Currency Centavos(__int128 num, __int128 den)
{
    // The sign is moved to the numerator so that the division gets a positive denominator. Zero is
    // not handled here: callers pass either a constant or a value they have just tested to be
    // above zero.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Dividing by a further 100 makes the one rounding happen at the cent, and multiplying by 100
    // returns to ten-thousandths. For 12.345 the raw value 123450 becomes 1234.5, rounds to 1235
    // and comes back as 123500, which is 12.35.
    return Currency::FromRaw(Currency::DeFracao(num, den * 100, Currency::Arredondamento::MeioLongeDoZero).Raw() * 100);
}

// x + x × m / 100
Currency ComMargem(Currency x, Currency m) { return Centavos(__int128(x.Raw()) * (m.Raw() + 100 * E), 100 * E); }

// Used for margins as well as prices: a sale below cost would give a negative margin, and the
// chain keeps 0 in its place.
Currency NaoNegativo(Currency v) { return v < Currency() ? Currency() : v; }

} // namespace

// Runs when a price box gains the focus, so the calculation made on leaving it starts from values
// of zero or more.
void TCadeiaPreco::ZerarNegativos()
{
    for (Currency* v : {&C, &P, &Mc, &V, &Ml})
        *v = NaoNegativo(*v);
}

// P is the purchase price, Mc the margin on it, C the cost, Ml the profit margin and V the sale
// price. Here just the cost follows: P 100 with Mc 10 gives C 110, and V stays as it was.
void TCadeiaPreco::SairPrecoCompra() { C = ComMargem(P, Mc); }

// The cost is worked out first because the sale price is built on it. With P 100, Mc 10 and Ml 50,
// C becomes 110 and V becomes 165.
void TCadeiaPreco::SairMargemCusto()
{
    C = ComMargem(P, Mc);
    V = ComMargem(C, Ml);
}

void TCadeiaPreco::SairPrecoCusto()
{
    // A typed cost is turned back into a margin over the purchase price. With P 80 and C 100 the
    // raw sum is 10000 × 100 × 200000 / 800000 = 250000, which is 25 %. Without a purchase price
    // there is nothing to divide by, so Mc keeps its value.
    if (P > Currency())
        Mc = NaoNegativo(Centavos(E * 100 * (__int128(C.Raw()) - P.Raw()), P.Raw()));
    V = ComMargem(C, Ml);
}

void TCadeiaPreco::SairMargemLucro()
{
    // A product without a cost is priced from its purchase price, which also becomes its cost: P
    // 50, C 0 and Ml 20 end as C 50 and V 60.
    if (C <= Currency())
        C = P;
    V = ComMargem(C, Ml);
}

void TCadeiaPreco::SairPrecoVenda()
{
    // The reverse of SairMargemLucro: the typed price stands and the margin is derived from it. C
    // 110 and V 165 give 50 %, while V 100 over C 110 would give a loss and is held at 0. Without
    // a cost the margin is left alone.
    if (C > Currency())
        Ml = NaoNegativo(Centavos(E * 100 * (__int128(V.Raw()) - C.Raw()), C.Raw()));
}

// ---------------------------------------------------------------- screen

namespace {

// Builds a code box tied to a field, with a search dialog over the given table. When a description
// box is passed, the control is also given a statement that fetches the description for a code;
// with nullptr that part is left out. Table, column and condition names go into the SQL as they
// stand, so they must be constants from this code and not typed text.
TIDBEditDialog* Lookup(QWidget* pai, TCrvQuery* ds, const QString& campo, const QString& nome, const QString& tabela,
                       const QString& colunaCodigo, const QString& colunaDescricao, QLineEdit* descricao,
                       const QString& condicao = QString())
{
    auto* e = new TIDBEditDialog(pai);
    e->setObjectName(nome);
    e->SetConnection(ConexaoPrincipal());
    e->SetConnectionDialog(ConexaoPrincipal());
    const QString base = QStringLiteral("SELECT %1, %2 FROM %3").arg(colunaCodigo, colunaDescricao, tabela);
    if (descricao) {
        e->SQLdbFazBusca = true;
        e->SQLdbFocusControl = descricao;
        e->SQLdbSQL = QStringList{base, QStringLiteral("WHERE"), colunaCodigo + QStringLiteral("=:CODIGO")};
        e->SQLdbCampoParametro = QStringLiteral("CODIGO");
        e->SQLdbCampoRetorno = colunaDescricao;
        e->SQLdbRetornoVazio = QStringLiteral("***");
    }
    e->ButtonKeyClickBtn = 119;
    // %WHERE% marks where the dialog's own condition goes. A fixed condition is put in front of
    // it, as in "OPERACAO = 'S' AND %WHERE%", so the user's search can narrow it but not lift it.
    e->SearchQuery = QStringList{base, QStringLiteral("WHERE"),
                                 condicao.isEmpty() ? QStringLiteral("%WHERE%") : condicao + QStringLiteral(" AND %WHERE%")};
    // Codes in CAD_CEST and CAD_NCM are searched as text, those of the other tables as integers.
    // CEST is matched by its beginning, so part of a code is enough; the others need the whole
    // code.
    e->SearchDialogFieldList.Add(colunaCodigo, colunaCodigo, QStringLiteral("Código"), 10, QString(), 0,
                                 tabela == QLatin1String("CAD_CEST") || tabela == QLatin1String("CAD_NCM") ? TFieldType::ftString
                                                                                                        : TFieldType::ftInteger,
                                 true, tabela == QLatin1String("CAD_CEST") ? scBeginsWith : scEqual, scUpper);
    e->SearchDialogFieldList.Add(colunaDescricao, colunaDescricao, QStringLiteral("Descrição"), 40, QString(), 0,
                                 TFieldType::ftString, true, scBeginsWith, scUpper);
    e->SetDataSource(ds);
    e->SetDataField(campo);
    return e;
}

// A display box that Tab and the mouse pass over, since its text belongs to the code box beside
// it.
QLineEdit* Descricao(QWidget* pai, const QString& nome)
{
    auto* d = new QLineEdit(pai);
    d->setObjectName(nome);
    d->setReadOnly(true);
    d->setFocusPolicy(Qt::NoFocus);
    return d;
}

// The second widget takes the spare width, so descriptions grow with the window while the code box
// and the button keep their size.
QHBoxLayout* Linha(QWidget* a, QWidget* b, QWidget* c = nullptr)
{
    auto* l = new QHBoxLayout;
    l->addWidget(a);
    l->addWidget(b, 1);
    if (c)
        l->addWidget(c);
    return l;
}

// Fills a combo with lines such as "102 | name" and stores the ID alone in the field. The
// condition is pasted straight after the table name, so it must bring its own WHERE or be empty.
TComboValor* ListaTributaria(QWidget* pai, TCrvQuery* ds, const QString& campo, const QString& tabela, const QString& condicao)
{
    auto* c = new TComboValor(pai);
    c->setObjectName(QStringLiteral("cb") + campo);
    c->Carregar(ConexaoPrincipal(),
                QStringLiteral("SELECT ID, ID || ' | ' || NOME AS TEXTO FROM %1 %2 ORDER BY ID").arg(tabela, condicao),
                QStringLiteral("TEXTO"), QStringLiteral("ID"));
    c->Ligar(ds, campo);
    return c;
}

// The register's search: description, reference or barcode containing the text. The pattern is
// cast to a size of its own: compared with a code column, it would be taken at that column's 30
// characters, and a longer text (a description) would fail the statement.
const QString kPesquisaContem = QStringLiteral(
    "SELECT PRO.* FROM CAD_PRODUTOS PRO LEFT JOIN CAD_PRODUTOS_CODBARRAS CB ON CB.ID_PRODUTO = PRO.CODIGO "
    "WHERE PRO.EMPRESA=:EMPRESA AND (PRO.DESCRICAO LIKE %1 OR PRO.REFERENCIA LIKE %1) /*where*/ "
    "UNION ALL "
    "SELECT PRO.* FROM (SELECT FIRST 1000000 ID_PRODUTO FROM CAD_PRODUTOS_CODBARRAS WHERE COD_BARRAS LIKE %1) CB "
    "JOIN CAD_PRODUTOS PRO ON PRO.CODIGO = CB.ID_PRODUTO "
    "WHERE PRO.EMPRESA=:EMPRESA AND NOT (PRO.DESCRICAO LIKE %1 OR PRO.REFERENCIA LIKE %1) /*where*/")
                                    .arg(QStringLiteral("CAST(:PROCURAR AS VARCHAR(1000))"));

// The products whose reference or one of whose barcodes is the text, through their indexes: the
// rows of the search above that the text names exactly (a product found by a barcode with that
// barcode's row alone).
const QString kPesquisaExata = QStringLiteral(
    "SELECT PRO.* FROM CAD_PRODUTOS PRO LEFT JOIN CAD_PRODUTOS_CODBARRAS CB ON CB.ID_PRODUTO = PRO.CODIGO "
    "WHERE PRO.EMPRESA=:EMPRESA AND PRO.REFERENCIA = :TEXTO /*where*/ "
    "UNION ALL "
    "SELECT PRO.* FROM CAD_PRODUTOS_CODBARRAS CB JOIN CAD_PRODUTOS PRO ON PRO.CODIGO = CB.ID_PRODUTO "
    "WHERE CB.COD_BARRAS = :TEXTO AND PRO.EMPRESA=:EMPRESA AND PRO.REFERENCIA IS DISTINCT FROM :TEXTO /*where*/");

// Every row of the "contains" search, those the text names exactly first.
const QString kPesquisaExataEDemais = kPesquisaExata + QStringLiteral(
    " UNION ALL "
    "SELECT PRO.* FROM CAD_PRODUTOS PRO LEFT JOIN CAD_PRODUTOS_CODBARRAS CB ON CB.ID_PRODUTO = PRO.CODIGO "
    "WHERE PRO.EMPRESA=:EMPRESA AND (PRO.DESCRICAO LIKE %1 OR PRO.REFERENCIA LIKE %1) "
    "AND PRO.REFERENCIA IS DISTINCT FROM :TEXTO AND CB.COD_BARRAS IS DISTINCT FROM :TEXTO /*where*/ "
    "UNION ALL "
    "SELECT PRO.* FROM (SELECT FIRST 1000000 ID_PRODUTO FROM CAD_PRODUTOS_CODBARRAS WHERE COD_BARRAS LIKE %1 "
    "AND COD_BARRAS IS DISTINCT FROM :TEXTO) CB JOIN CAD_PRODUTOS PRO ON PRO.CODIGO = CB.ID_PRODUTO "
    "WHERE PRO.EMPRESA=:EMPRESA AND NOT (PRO.DESCRICAO LIKE %1 OR PRO.REFERENCIA LIKE %1) /*where*/")
                                                .arg(QStringLiteral("CAST(:PROCURAR AS VARCHAR(1000))"));

// Longest reference or barcode (their columns' size): a longer text names neither.
constexpr int kTamanhoCodigo = 30;

// The exact search's statement stays prepared this long after the last search: it holds the
// products' tables against another terminal's schema update meanwhile.
constexpr int kPreparadoOciosoMs = 5000;

} // namespace

// Builds the whole screen in code. The order matters in places: the queries exist before the
// controls and signals that use them, and the barcode grid exists before the focus handler that
// refers to it. Controls that belong to a field are bound to QryCadastro; the GTIN box and the
// photo are not, and have their own load and save methods.
TFrmProdutos::TFrmProdutos(QWidget* parent) : TFrmBaseCrud(parent)
{
    Titulo(QStringLiteral("Cadastro de Produtos"));
    // The search text matches description, reference or any barcode; a product is listed once
    // per barcode (once without one). Written in two parts so only the matching products are
    // joined to their barcodes: those matching by description or reference with all their
    // barcodes, then those matching by a barcode alone with that barcode's row. The database's
    // collation already compares without case and accents, so no UPPER per row.
    QryCadastro->SetSQL(kPesquisaContem);
    // The statement is a UNION over joined tables, so the table that receives the writes has to be
    // named.
    QryCadastro->UpdateTableName = QStringLiteral("CAD_PRODUTOS");
    QryCadastro->BeforeOpen = [](TCrvQuery& q) { q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa()); };
    DefinirColunasGrade(QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                      {QStringLiteral("REFERENCIA"), QStringLiteral("Referência")},
                                      {QStringLiteral("CODIGO_BARRA"), QStringLiteral("Cód. Barras")},
                                      {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                                      {QStringLiteral("PRC_VENDA"), QStringLiteral("Preço Venda")},
                                      {QStringLiteral("ESTOQUESALDO"), QStringLiteral("Estoque")},
                                      {QStringLiteral("LOCAL_ESTOQUE"), QStringLiteral("Localização")}});
    for (const char* c : {"PRC_VENDA", "ALIQ_ICMS", "ALIQ_ICMS_FCP", "ALIQ_ICMS1", "REDBC_ICMS", "REDBC_ICMSST", "PDIF_ICMS",
                          "ALIQ_IPI", "ALIQ_PIS", "ALIQ_COFINS"})
        QryCadastro->Campo(QLatin1String(c)).SetDisplayFormat(QStringLiteral("#,##0.00"));
    // Fills a new row with values that let it be saved with little typing. The tax defaults are
    // also constrained by the combos below: 99 for IPI passes that list's ID > 40, and 49 for PIS
    // and COFINS passes their ID <= 49. A default outside its filter would have no line to show.
    QryCadastro->OnNewRecord = [](TCrvQuery& q) {
        auto f = [&q](const char* c) -> TCrvField& { return q.FieldByName(QLatin1String(c)); };
        // A marker, not a reference: SemReferenciaPropria recognises this exact text and
        // btnSalvarClick replaces it with the product's code. The two spellings must stay the
        // same.
        f("REFERENCIA").SetAsString(QStringLiteral("<CODIGO-NOVO>"));
        f("DATA").SetAsDate(QDate::currentDate());
        f("HORAS").SetValue(QTime::currentTime());
        f("ATIVO").SetAsString(QStringLiteral("SIM"));
        f("UNIDADE").SetAsString(QStringLiteral("UN"));
        f("BALANCA").SetAsString(QStringLiteral("NAO"));
        // These columns are looked up with FindField, which allows for one being absent from the
        // result; the fields set through f are taken as present.
        for (const char* c : {"ALIQ_ICMS", "ALIQ_IPI", "ALIQ_PIS", "ALIQ_COFINS", "PERC_FRETE"})
            if (TCrvField* x = q.FindField(QLatin1String(c)))
                x->SetAsCurrency(Currency());
        f("CFOP_DENTRO_ESTADO").SetAsInteger(5102);
        f("CFOP_FORA_ESTADO").SetAsInteger(6102);
        f("ID_CST_ORIGEM").SetAsInteger(0);
        f("ID_CST_ICMS").SetAsInteger(10);
        f("ID_CSOSN_ICMS").SetAsInteger(102);
        f("ID_CST_IPI").SetAsInteger(99);
        f("ID_CST_PIS").SetAsInteger(49);
        f("ID_CST_COFINS").SetAsInteger(49);
        f("INDESCALA").SetAsString(QStringLiteral("NAO"));
        // The list filters by the current company, so a row without it would vanish from the
        // register after being saved.
        f("EMPRESA").SetAsInteger(Sistema->Empresa());
    };

    edtCodigo = CampoTexto(QStringLiteral("ID"), QStringLiteral("CODIGO"), 80);
    edtCodigo->setReadOnly(true);
    edtCodigo->setFocusPolicy(Qt::NoFocus);
    CampoTexto(QStringLiteral("Data"), QStringLiteral("DATA"), 100)->setToolTip(QStringLiteral("data do ultimo lançamento"));
    edtDescricao = CampoMaiusculo(this, QStringLiteral("Descrição"), QStringLiteral("DESCRICAO"), 600);
    edtUnidade = CampoMaiusculo(this, QStringLiteral("UND"), QStringLiteral("UNIDADE"), 60);
    edtReferencia = CampoMaiusculo(this, QStringLiteral("Código Próprio"), QStringLiteral("REFERENCIA"), 200);
    // Wraps a member function for use as a slot. Qt does not let exceptions travel through signal
    // delivery, so they are caught here and handed to the common handler.
    auto acao = [this](auto f) {
        return [this, f] {
            try {
                (this->*f)();
            } catch (const std::exception& e) {
                TratarExcecaoPadrao(e);
            }
        };
    };
    // Not bound to a field: its text comes from PrimeiroCodBarras and goes back through
    // GravarGTIN, because barcodes live in a table of their own.
    edtGTIN = new QLineEdit(AreaCadastro);
    edtGTIN->setObjectName(QStringLiteral("edtGTIN"));
    edtGTIN->setMaxLength(kTamanhoCodigo);
    edtGTIN->installEventFilter(this);
    // Typed while the product is edited, it is the product's first barcode (see GravarGTIN).
    connect(edtGTIN, &QLineEdit::editingFinished, this, acao(&TFrmProdutos::GravarGTIN));
    connect(QryCadastro, &TCrvQuery::EstadoMudou, this, [this] { edtGTIN->setReadOnly(!Editando()); });
    edtGTIN->setReadOnly(true);
    LayoutCadastro->addRow(QStringLiteral("GTIN (Código de Barras)"), edtGTIN);

    auto* nomeGrupo = Descricao(AreaCadastro, QStringLiteral("edtNomeGrupo"));
    edtGrupo = Lookup(AreaCadastro, QryCadastro, QStringLiteral("GRUPO"), QStringLiteral("edtGrupo"), QStringLiteral("CAD_GRUPO"),
                      QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), nomeGrupo);
    SpeedButton1 = new QPushButton(QStringLiteral("..."), AreaCadastro);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    LayoutCadastro->addRow(QStringLiteral("Grupo"), Linha(edtGrupo, nomeGrupo, SpeedButton1));
    auto* nomeSub = Descricao(AreaCadastro, QStringLiteral("edtNomeSubGrupo"));
    edtSubGrupo = Lookup(AreaCadastro, QryCadastro, QStringLiteral("SUBGRUPO"), QStringLiteral("edtSubGrupo"),
                         QStringLiteral("CAD_SUBGRUPO"), QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), nomeSub);
    SpeedButton2 = new QPushButton(QStringLiteral("..."), AreaCadastro);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    LayoutCadastro->addRow(QStringLiteral("Sub-Grupo"), Linha(edtSubGrupo, nomeSub, SpeedButton2));
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { AbrirRegistro(true); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { AbrirRegistro(false); });

    auto* preco = new QGroupBox(QStringLiteral("Preço"), AreaCadastro);
    auto* lpr = new QFormLayout(preco);
    // Binds a price box, installs the event filter on it and adds it to m_precos. Membership of
    // that list is what makes eventFilter run the price chain, so a box left out of it would be an
    // ordinary field.
    auto edPreco = [&](const QString& rotulo, const char* campo, const char* nome) {
        QLineEdit* e = EditLigado(preco, QryCadastro, QLatin1String(campo), QLatin1String(nome));
        e->installEventFilter(this);
        lpr->addRow(rotulo, e);
        m_precos << e;
        return e;
    };
    edtPrecoCompra = edPreco(QStringLiteral("Preço de Compra"), "PRC_COMPRAS", "DBEdit3");
    edtMargemCusto = edPreco(QStringLiteral("% Custo"), "MG_CUSTO", "DBEdit4");
    edtPrecoCusto = edPreco(QStringLiteral("Preço de Custo"), "PRC_CUSTO", "DBEdit6");
    edtMargemLucro = edPreco(QStringLiteral("Lucro %:"), "MG_LUCRO", "DBEdit7");
    edtPrecoVenda = edPreco(QStringLiteral("Preço de Venda:"), "PRC_VENDA", "DBEdit8");
    LayoutCadastro->addRow(preco);

    auto* estoque = new QGroupBox(QStringLiteral("Estoque"), AreaCadastro);
    auto* les = new QFormLayout(estoque);
    les->addRow(QStringLiteral("Local Estoque"), EditLigado(estoque, QryCadastro, QStringLiteral("LOCAL_ESTOQUE"), QStringLiteral("edtLocal")));
    les->addRow(QStringLiteral("Estoque Mínimo"), EditLigado(estoque, QryCadastro, QStringLiteral("ESTOQUEMINIMO"), QStringLiteral("edtMinimo")));
    les->addRow(QStringLiteral("Estoque Máximo"), EditLigado(estoque, QryCadastro, QStringLiteral("ESTOQUEMAXIMO"), QStringLiteral("edtMaximo")));
    edtEstoque = EditLigado(estoque, QryCadastro, QStringLiteral("ESTOQUESALDO"), QStringLiteral("edtEstoque"));
    les->addRow(QStringLiteral("Estoque Atual"), edtEstoque);
    LayoutCadastro->addRow(estoque);
    CampoCheck(QStringLiteral("Ativo"), QStringLiteral("ATIVO"));
    CampoCheck(QStringLiteral("Balança"), QStringLiteral("BALANCA"));
    // Flags the product for the label queue ("Impressão de Etiquetas" takes and clears it).
    chkETQ = CampoCheck(QStringLiteral("Imprimir etiqueta"), QStringLiteral("ETQ"));

    auto* foto = new QGroupBox(QStringLiteral("Foto do Produto"), AreaCadastro);
    auto* lf = new QHBoxLayout(foto);
    imgFoto = new QLabel(foto);
    imgFoto->setObjectName(QStringLiteral("imgFoto"));
    imgFoto->setFixedSize(160, 160);
    imgFoto->setScaledContents(true);
    imgFoto->setToolTip(QStringLiteral("clique para expandir"));
    SpeedButton6 = new QPushButton(QStringLiteral("+"), foto);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    SpeedButton6->setToolTip(QStringLiteral("colocar foto"));
    SpeedButton7 = new QPushButton(QStringLiteral("-"), foto);
    SpeedButton7->setObjectName(QStringLiteral("SpeedButton7"));
    SpeedButton7->setToolTip(QStringLiteral("limpar foto"));
    lf->addWidget(imgFoto);
    lf->addWidget(SpeedButton6);
    lf->addWidget(SpeedButton7);
    LayoutCadastro->addRow(foto);
    connect(SpeedButton6, &QPushButton::clicked, this, acao(&TFrmProdutos::ColocarFoto));
    connect(SpeedButton7, &QPushButton::clicked, this, acao(&TFrmProdutos::LimparFoto));

    // Follows the current product but is kept closed; CarregarFoto opens it for one read and
    // closes it again, so moving through the list costs no photo query.
    QryFoto = new TCrvQuery(ConexaoPrincipal(), this);
    QryFoto->SetSQL(QStringLiteral("SELECT * FROM CAD_PRODUTOS_FOTOS WHERE CODIGO=:CODIGO"));
    QryFoto->SetMasterSource(QryCadastro);
    QryCodBarras = new TCrvQuery(ConexaoPrincipal(), this);
    QryCodBarras->setObjectName(QStringLiteral("QryCodBarras"));
    // Sorted after the product's rows are found: ordered by the key's index, the database would
    // walk every barcode of every product to follow the key's order (each row moved in the list).
    QryCodBarras->SetSQL(QStringLiteral("SELECT * FROM CAD_PRODUTOS_CODBARRAS WHERE ID_PRODUTO=:CODIGO ORDER BY ID+0"));
    QryCodBarras->SetMasterSource(QryCadastro);
    // The link is copied from the product on screen. While that product is being inserted its code
    // may still be null, and the row is then saved unlinked.
    QryCodBarras->OnNewRecord = [this](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("ID_PRODUTO")).SetValue(QryCadastro->FieldByName(QStringLiteral("CODIGO")).Value());
    };
    // A bar code row written from the grid is the product's save: its inclusion while the product
    // is new, its edit otherwise, the right read at the write, in one transaction.
    QryCodBarras->AoGravar = [this](TCrvQuery& q, const std::function<void()>& gravar) {
        // Wraps the writing of a barcode row. A refused right raises an exception, so the row is
        // not quietly taken as saved. The mark is declared before the transaction and so is
        // destroyed after it, which keeps it alive through both the write and the commit. If
        // gravar throws, the commit is not reached.
        const TDireito direito = QryCadastro->State() == TDataSetState::dsInsert ? TDireito::Incluir : TDireito::Editar;
        if (!AcaoNaHora(direito))
            throw ECrvException(QStringLiteral("O código de barras não foi gravado."));
        const TMarcaAto ato = MarcaDaTela(*q.Connection(), NomeClasse(), direito);
        TTransacaoRotina transacao(q.Connection());
        gravar();
        transacao.Commit();
    };
    // A new product has no code yet: its rows wait without one until it is saved.
    QryCodBarras->AfterPost = [this](TCrvQuery& q) {
        // Remembers the ids of the unlinked rows. LigarCodBarras later attaches exactly these and
        // DescartarCodBarras deletes exactly these, so rows waiting for a product on another
        // terminal are not touched.
        if (q.FieldByName(QStringLiteral("ID_PRODUTO")).IsNull())
            m_barrasSemProduto.append(q.FieldByName(QStringLiteral("ID")).AsInteger());
    };
    DefinirColunasGrade(QryCodBarras, {{QStringLiteral("COD_BARRAS"), QStringLiteral("Cod. Barras")}});
    // Refreshes the GTIN box when the rows change. setText also clears the box's modified flag, so
    // GravarGTIN can tell text placed by the program from text typed by the user.
    auto mostrarGTIN = [this] { edtGTIN->setText(PrimeiroCodBarras()); };
    connect(QryCodBarras, &TCrvQuery::modelReset, this, mostrarGTIN);
    connect(QryCodBarras, &TCrvQuery::dataChanged, this, mostrarGTIN);
    pnCodBarras = new QWidget(AreaCadastro);
    pnCodBarras->setObjectName(QStringLiteral("pnCodBarras"));
    auto* lcb = new QVBoxLayout(pnCodBarras);
    DBGrid2 = new TGradeDetalhe(QryCodBarras, pnCodBarras);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    lcb->addWidget(DBGrid2);
    // The grid's cell editor is part of the grid: only leaving both posts the row and hides the panel.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* antes, QWidget* agora) {
        auto naGrade = [this](const QWidget* w) { return w && (w == DBGrid2 || DBGrid2->isAncestorOf(w)); };
        // Acts on one move only: from inside the grid to a control outside it in this same window.
        // Switching to another program or to a dialog gives a null widget or another window, and
        // the half-typed row is then left open.
        if (!agora || agora->window() != window() || !naGrade(antes) || naGrade(agora))
            return;
        try {
            GravarCodBarras();
        } catch (const std::exception& x) {
            TratarExcecaoPadrao(x);
        }
        // The GTIN box keeps the panel open, since entering that box is what shows it.
        if (agora != edtGTIN)
            pnCodBarras->hide();
    });
    pnCodBarras->hide();
    LayoutCadastro->addRow(pnCodBarras);

    // Detail pages.
    PageDetalhes = new QTabWidget(AreaCadastro);
    PageDetalhes->setObjectName(QStringLiteral("PageDetalhes"));
    auto* trib = new QWidget(PageDetalhes);
    auto* lt = new QFormLayout(trib);
    auto* nomeNCM = Descricao(trib, QStringLiteral("edtNomeNCM"));
    edtNCM = Lookup(trib, QryCadastro, QStringLiteral("ID_NCM"), QStringLiteral("edtNCM"), QStringLiteral("CAD_NCM"),
                    QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), nomeNCM);
    lt->addRow(QStringLiteral("Tabela NCM"), Linha(edtNCM, nomeNCM));
    edtCEST = Lookup(trib, QryCadastro, QStringLiteral("ID_CEST"), QStringLiteral("edtCEST"), QStringLiteral("CAD_CEST"),
                     QStringLiteral("CODIGO"), QStringLiteral("CESTDES"), nullptr);
    lt->addRow(QStringLiteral("CEST"), edtCEST);
    edtANP = EditLigado(trib, QryCadastro, QStringLiteral("ID_ANP"), QStringLiteral("edtANP"), false);
    edtANP->setMaxLength(9);
    lt->addRow(QStringLiteral("Código ANP"), edtANP);
    edtDescANP = EditLigado(trib, QryCadastro, QStringLiteral("DESCANP"), QStringLiteral("edtDescANP"), true);
    edtDescANP->setMaxLength(95);
    lt->addRow(QStringLiteral("Descrição ANP"), edtDescANP);
    // the shares of the liquefied petroleum gas (ANP 210203001) its documents state
    for (const auto& [rotulo, campo] : {std::pair{"% GLP derivado de petróleo", "PGLP"}, std::pair{"% Gás natural nacional", "PGNN"},
                                         std::pair{"% Gás natural importado", "PGNI"}})
        lt->addRow(QString::fromUtf8(rotulo),
                   EditLigado(trib, QryCadastro, QLatin1String(campo), QStringLiteral("edt") + QLatin1String(campo), false));
    // the ad rem rate of the monophasic ICMS retained before (CST 61), reais per litre or kilogram
    lt->addRow(QStringLiteral("ICMS monofásico ad rem (R$)"),
               EditLigado(trib, QryCadastro, QStringLiteral("ADREM_ICMS"), QStringLiteral("edtADREM_ICMS"), false));
    cbOrigem = ListaTributaria(trib, QryCadastro, QStringLiteral("ID_CST_ORIGEM"), QStringLiteral("CAD_CST_ORIGEM"), QString());
    lt->addRow(QStringLiteral("Origem da Mercadoria (Tabela A)"), cbOrigem);
    cbCSTICMS = ListaTributaria(trib, QryCadastro, QStringLiteral("ID_CST_ICMS"), QStringLiteral("CAD_CST_ICMS"), QString());
    lt->addRow(QStringLiteral("CST ICMS (Tabela B)"), cbCSTICMS);
    cbCSOSN = ListaTributaria(trib, QryCadastro, QStringLiteral("ID_CSOSN_ICMS"), QStringLiteral("CAD_CSOSN_ICMS"), QString());
    lt->addRow(QStringLiteral("CSOSN  (Tabela B)"), cbCSOSN);
    // The filter limits what can be picked, not what a product may already hold; keep it in step
    // with the default set in OnNewRecord.
    cbCSTIPI = ListaTributaria(trib, QryCadastro, QStringLiteral("ID_CST_IPI"), QStringLiteral("CAD_CST_IPI"), QStringLiteral("WHERE ID > 40"));
    lt->addRow(QStringLiteral("CST IPI"), cbCSTIPI);
    cbCSTPIS = ListaTributaria(trib, QryCadastro, QStringLiteral("ID_CST_PIS"), QStringLiteral("CAD_CST_PIS"), QStringLiteral("WHERE ID <= 49"));
    lt->addRow(QStringLiteral("CST PIS"), cbCSTPIS);
    cbCSTCOFINS = ListaTributaria(trib, QryCadastro, QStringLiteral("ID_CST_COFINS"), QStringLiteral("CAD_CST_COFINS"),
                                  QStringLiteral("WHERE ID <= 49"));
    lt->addRow(QStringLiteral("CST COFINS"), cbCSTCOFINS);
    PageDetalhes->addTab(trib, QStringLiteral("Tributação"));
    auto* aliq = new QWidget(PageDetalhes);
    auto* la = new QFormLayout(aliq);
    for (const auto& [rotulo, campo] : QList<QPair<QString, QString>>{{QStringLiteral("ICMS Alíquota"), QStringLiteral("ALIQ_ICMS")},
                                                                       {QStringLiteral("% FCP"), QStringLiteral("ALIQ_ICMS_FCP")},
                                                                       {QStringLiteral("% MVA"), QStringLiteral("ALIQ_ICMS1")},
                                                                       {QStringLiteral("% Redução da Base ST"), QStringLiteral("REDBC_ICMSST")},
                                                                       {QStringLiteral("% Redução da Base"), QStringLiteral("REDBC_ICMS")},
                                                                       {QStringLiteral("% Diferimento"), QStringLiteral("PDIF_ICMS")},
                                                                       {QStringLiteral("IPI Alíquota"), QStringLiteral("ALIQ_IPI")},
                                                                       {QStringLiteral("Alq. Pis %"), QStringLiteral("ALIQ_PIS")},
                                                                       {QStringLiteral("Alq. Cofins %"), QStringLiteral("ALIQ_COFINS")}})
        la->addRow(rotulo, EditLigado(aliq, QryCadastro, campo, QStringLiteral("edt") + campo));
    PageDetalhes->addTab(aliq, QStringLiteral("Alíquotas"));
    auto* outros = new QWidget(PageDetalhes);
    auto* lo = new QFormLayout(outros);
    // Lists just the operations marked 'S'. No description box is passed, so the code stands alone
    // on its row.
    edtCFOPDentro = Lookup(outros, QryCadastro, QStringLiteral("CFOP_DENTRO_ESTADO"), QStringLiteral("edtCFOPDentro"),
                           QStringLiteral("CAD_CFOP"), QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), nullptr,
                           QStringLiteral("OPERACAO = 'S'"));
    edtCFOPDentro->Edit->setPlaceholderText(QStringLiteral("Tecle F8"));
    lo->addRow(QStringLiteral("CFOP (dentro do estado)"), edtCFOPDentro);
    edtCFOPFora = Lookup(outros, QryCadastro, QStringLiteral("CFOP_FORA_ESTADO"), QStringLiteral("edtCFOPFora"),
                         QStringLiteral("CAD_CFOP"), QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), nullptr,
                         QStringLiteral("OPERACAO = 'S'"));
    edtCFOPFora->Edit->setPlaceholderText(QStringLiteral("Tecle F8"));
    lo->addRow(QStringLiteral("CFOP (fora do estado)"), edtCFOPFora);
    PageDetalhes->addTab(outros, QStringLiteral("Outros Dados"));
    PageDetalhes->addTab(new QWidget(PageDetalhes), QStringLiteral("Observações"));
    LayoutCadastro->addRow(PageDetalhes);

    // Import panel (purchase entry shows it and hides Panel2).
    pnBotoesImportar = new QWidget(TabCadastro);
    // The panel's visibility doubles as the import mode flag: FormCreate reads it to keep the edit
    // page open and FormKeyDown to choose the meaning of the keys. Showing it for another purpose
    // would change both.
    pnBotoesImportar->setObjectName(QStringLiteral("pnBotoesImportar"));
    auto* li = new QHBoxLayout(pnBotoesImportar);
    li->addWidget(new QLabel(QStringLiteral("(Importando XML de NF-e)"), pnBotoesImportar));
    btnImpConfirmar = new QPushButton(QStringLiteral("Confirmar"), pnBotoesImportar);
    btnImpConfirmar->setObjectName(QStringLiteral("btnImpConfirmar"));
    btnImpConfirmar->setToolTip(QStringLiteral("[tecla F5] Salvar registro"));
    btnImpCancelar = new QPushButton(QStringLiteral("Cancelar"), pnBotoesImportar);
    btnImpCancelar->setObjectName(QStringLiteral("btnImpCancelar"));
    btnImpCancelar->setToolTip(QStringLiteral("Sair"));
    li->addWidget(btnImpConfirmar);
    li->addWidget(btnImpCancelar);
    li->addStretch(1);
    TabCadastro->layout()->addWidget(pnBotoesImportar);
    pnBotoesImportar->hide();
    connect(btnImpConfirmar, &QPushButton::clicked, this, acao(&TFrmProdutos::btnImpConfirmarClick));
    connect(btnImpCancelar, &QPushButton::clicked, this, acao(&TFrmProdutos::btnImpCancelarClick));
    // the barcodes are shown with the product, never on the list: a search does not read them
    QryCodBarras->SetDetalheAdiado(PagePrincipal->currentWidget() != TabCadastro);
    // Coming to the edit page returns to the first detail tab and lets the barcodes load; going
    // back to the list defers them again. Loading can fail in the database, hence the try inside
    // the slot.
    connect(PagePrincipal, &QStackedWidget::currentChanged, this, [this] {
        if (PagePrincipal->currentWidget() == TabCadastro)
            PageDetalhes->setCurrentIndex(0);
        try {
            QryCodBarras->SetDetalheAdiado(PagePrincipal->currentWidget() != TabCadastro);
        } catch (const std::exception& x) {
            TratarExcecaoPadrao(x);
        }
    });

    // Runs the second step of a search once, 300 ms after the last exact hit. Pesquisar stops it
    // on entry, so a person who keeps typing faster than that gets the slow statement only after
    // the final key.
    TimerPesquisaCompleta = new QTimer(this);
    TimerPesquisaCompleta->setSingleShot(true);
    TimerPesquisaCompleta->setInterval(300);
    connect(TimerPesquisaCompleta, &QTimer::timeout, this, acao(&TFrmProdutos::CompletarPesquisa));
    QryCadastro->SetManterPreparados(kPreparadoOciosoMs);
}

// A reference or barcode typed or scanned whole is answered at once through the indexes, with
// the products it names; the rows that merely contain the text (a scan of every description,
// reference and barcode) follow when the box is still. A text naming nothing exactly is
// searched by "contains" straight away.
void TFrmProdutos::Pesquisar()
{
    // A completion still pending belongs to the previous text and must not run between the steps
    // of this search.
    TimerPesquisaCompleta->stop();
    const QString texto = EditPesq->text().trimmed();
    if (!texto.isEmpty() && texto.size() <= kTamanhoCodigo) {
        // a handful of rows read whole in the connection's reading transaction, by a statement
        // kept prepared while the person types or scans
        const int pacote = QryCadastro->PacketRecords;
        // Restores the packet size and the transaction setting. It is called on both the normal
        // and the failing road, because the settings belong to the shared query and would
        // otherwise affect later openings.
        auto porPacotes = [this, pacote] {
            QryCadastro->PacketRecords = pacote;
            QryCadastro->SetTransacaoDeLeitura(false);
        };
        // The settings have to be in place before the query opens; -1 asks for the whole result at
        // once instead of in packets.
        QryCadastro->PacketRecords = -1;
        QryCadastro->SetTransacaoDeLeitura(true);
        try {
            AbrirPesquisa(kPesquisaExata, {{QStringLiteral("TEXTO"), texto}});
        } catch (...) {
            porPacotes();
            throw;
        }
        porPacotes();
        // Exact hits stay on screen while the timer is started to fetch the rest. No hit falls
        // through to the base search, so the user does not look at an empty list for 300 ms.
        if (!QryCadastro->IsEmpty()) {
            TimerPesquisaCompleta->start();
            return;
        }
    }
    TFrmBaseCrud::Pesquisar();
}

void TFrmProdutos::CompletarPesquisa()
{
    // not under an edit begun meanwhile
    if (PagePrincipal->currentWidget() != TabPesquisa || QryCadastro->State() != TDataSetState::dsBrowse)
        return;
    // The text is read again from the box rather than remembered, and held to the same length
    // limit as in Pesquisar, since this statement also compares it with the code columns.
    const QString texto = EditPesq->text().trimmed();
    if (texto.isEmpty() || texto.size() > kTamanhoCodigo)
        return;
    // the exact rows come first again: the one the user is on stays current
    const int linha = QryCadastro->RecNo();
    AbrirPesquisa(kPesquisaExataEDemais,
                  {{QStringLiteral("TEXTO"), texto}, {QStringLiteral("PROCURAR"), QStringLiteral("%") + texto + QStringLiteral("%")}});
    // The statement begins with the same exact rows, so a row number taken before the reload
    // points to the same product after it: someone on the second of three hits is put back on row
    // 2. Row 1 is where the query already stands.
    if (linha > 1)
        QryCadastro->SetRecNo(linha);
}

void TFrmProdutos::FormCreate()
{
    // Purchase entry prepares the import (edit page, row inserted) before the first showing.
    const bool importando = !pnBotoesImportar->isHidden();
    // The base class decides the starting page, so the edit page chosen by an import has to be set
    // again after it.
    TFrmBaseCrud::FormCreate();
    if (importando)
        PagePrincipal->setCurrentWidget(TabCadastro);
    if (!QryCodBarras->Active())
        QryCodBarras->Open();
}

// Tells whether the product row can be written to. Methods that change fields test it first, so a
// product that is just being viewed stays as it is.
bool TFrmProdutos::Editando() const
{
    return QryCadastro->State() == TDataSetState::dsEdit || QryCadastro->State() == TDataSetState::dsInsert;
}

TCadeiaPreco TFrmProdutos::LerCadeia() const
{
    auto v = [this](const char* c) { return QryCadastro->FieldByName(QLatin1String(c)).AsCurrency(); };
    // The values are matched by position, so this order must follow the members of TCadeiaPreco:
    // P, Mc, C, Ml, V.
    return {v("PRC_COMPRAS"), v("MG_CUSTO"), v("PRC_CUSTO"), v("MG_LUCRO"), v("PRC_VENDA")};
}

void TFrmProdutos::GravarCadeia(const TCadeiaPreco& c)
{
    // The row is read again so that only the fields that differ are written; the others are not
    // marked as changed. A null field is written even if its value compares equal, which turns a
    // blank price into a stored 0.
    const TCadeiaPreco antes = LerCadeia();
    auto gravar = [this](const char* campo, Currency novo, Currency velho) {
        TCrvField& f = QryCadastro->FieldByName(QLatin1String(campo));
        if (novo != velho || f.IsNull())
            f.SetAsCurrency(novo);
    };
    gravar("PRC_COMPRAS", c.P, antes.P);
    gravar("MG_CUSTO", c.Mc, antes.Mc);
    gravar("PRC_CUSTO", c.C, antes.C);
    gravar("MG_LUCRO", c.Ml, antes.Ml);
    gravar("PRC_VENDA", c.V, antes.V);
}

bool TFrmProdutos::eventFilter(QObject* obj, QEvent* ev)
{
    auto* e = qobject_cast<QLineEdit*>(obj);
    try {
        // Entering a price box clears negative values; leaving it runs the rule of that box on the
        // whole chain and writes the result back. Which box was left decides what is derived:
        // leaving the margin gives a new price, leaving the price gives a new margin. Nothing
        // happens while the product is merely displayed.
        if (e && m_precos.contains(e) && Editando()) {
            if (ev->type() == QEvent::FocusIn) {
                TCadeiaPreco c = LerCadeia();
                c.ZerarNegativos();
                GravarCadeia(c);
            } else if (ev->type() == QEvent::FocusOut) {
                TCadeiaPreco c = LerCadeia();
                if (e == edtPrecoCompra)
                    c.SairPrecoCompra();
                else if (e == edtMargemCusto)
                    c.SairMargemCusto();
                else if (e == edtPrecoCusto)
                    c.SairPrecoCusto();
                else if (e == edtMargemLucro)
                    c.SairMargemLucro();
                else if (e == edtPrecoVenda)
                    c.SairPrecoVenda();
                GravarCadeia(c);
            }
        } else if (obj == edtGTIN && ev->type() == QEvent::FocusIn) {
            pnCodBarras->show();
        }
    } catch (const std::exception& x) {
        TratarExcecaoPadrao(x);
    }
    // The event is passed on in every case, so the box still handles its own focus change.
    return TFrmBaseCrud::eventFilter(obj, ev);
}

// Runs a waiting completion now. The timer is stopped first, so the same completion does not come
// a second time in the middle of an edit.
void TFrmProdutos::CompletarPesquisaPendente()
{
    if (!TimerPesquisaCompleta->isActive())
        return;
    TimerPesquisaCompleta->stop();
    CompletarPesquisa();
}

void TFrmProdutos::btnNovoClick()
{
    // This has to precede the insert: CompletarPesquisa does nothing unless the query is browsing,
    // and the list would stay cut down to the exact hits.
    CompletarPesquisaPendente();
    TFrmBaseCrud::btnNovoClick();
    CarregarFoto();
    edtDescricao->setFocus();
}

void TFrmProdutos::btnEditarClick()
{
    // the rows still to come are listed before the edit, so the list is whole after it
    CompletarPesquisaPendente();
    CarregarFoto();
    TFrmBaseCrud::btnEditarClick();
}

// Shows the picture of the current product. The table holds a file path, not the image, so a
// missing file, an unreadable one or a product without a photo all end in an empty preview. The
// query is closed and reopened to read the row as it is now, since ColocarFoto and LimparFoto have
// just changed it.
void TFrmProdutos::CarregarFoto()
{
    QString caminho;
    if (QryCadastro->Active() && !QryCadastro->IsEmpty()) {
        QryFoto->Close();
        QryFoto->Open();
        if (!QryFoto->IsEmpty())
            caminho = QryFoto->FieldByName(QStringLiteral("FOTO_PATH")).AsString();
        QryFoto->Close();
    }
    QImageReader leitor(caminho);
    const QImage img = !caminho.isEmpty() && QFileInfo::exists(caminho) ? leitor.read() : QImage();
    if (img.isNull())
        imgFoto->clear();
    else
        imgFoto->setPixmap(QPixmap::fromImage(img));
    imgFoto->repaint();
}

void TFrmProdutos::ColocarFoto()
{
    // A photo is linked by product code, so a product not yet saved, with code 0, is turned away
    // before the file dialog opens.
    const int codigo = QryCadastro->Active() && !QryCadastro->IsEmpty() ? QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger() : 0;
    if (codigo <= 0) {
        MsgInforma(QStringLiteral("Este Protudo ainda nao esta registrado para vincular foto."));
        return;
    }
    const QString arquivo = EscolherArquivoFoto ? EscolherArquivoFoto(this) : QString();
    if (arquivo.isEmpty())
        return;
    // Metafiles have no reader here; a picture Qt cannot read is not linked either.
    const QString sufixo = QFileInfo(arquivo).suffix().toLower();
    // The picture is decoded in full here, so a damaged file is refused now and does not become a
    // link that shows nothing.
    if (sufixo == QLatin1String("emf") || sufixo == QLatin1String("wmf") || QImageReader(arquivo).read().isNull()) {
        MsgInforma(QStringLiteral("Não foi possível ler a imagem \"%1\".\rUse uma foto JPEG, GIF, BMP ou ICO.").arg(QFileInfo(arquivo).fileName()));
        return;
    }
    GravarFotoProduto(codigo, arquivo);
    CarregarFoto();
}

void TFrmProdutos::LimparFoto()
{
    // An empty reference is taken as no product on screen; a new product carries at least the
    // marker and so passes this test.
    if (!QryCadastro->Active() || QryCadastro->FieldByName(QStringLiteral("REFERENCIA")).AsString().trimmed().isEmpty()) {
        ExibirAviso(QStringLiteral("ATENÇÃO ") + Usuario->Nome(), QStringLiteral("FOTO"),
                    QStringLiteral("Não há produto na tela para excluir."), QStringLiteral("ERRO"), QStringLiteral("OK"));
        return;
    }
    const int codigo = QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    // Deletes the link and leaves the picture file on disk. A product without a code has no row to
    // delete, and only its preview is refreshed.
    if (codigo > 0) {
        TQueryPtr q = CriarQuery();
        q->SetSQL(QStringLiteral("DELETE FROM CAD_PRODUTOS_FOTOS WHERE CODIGO = :CODIGO"));
        q->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
        q->ExecSQL();
    }
    CarregarFoto();
}

// Opens the group register, or the subgroup one, from the product screen and brings back the row
// chosen there. The button is disabled for the duration, so a second click cannot open another
// copy.
void TFrmProdutos::AbrirRegistro(bool grupo)
{
    QPushButton* botao = grupo ? SpeedButton1 : SpeedButton2;
    botao->setEnabled(false);
    TFrmBaseCrud* tela = grupo ? static_cast<TFrmBaseCrud*>(new TFrmCadGrupos(this)) : new TFrmCadSubGrupo(this);
    tela->setWindowFlag(Qt::Window);
    // The window must outlive its closing, because its query is read afterwards; the delete at the
    // end of the method takes its place.
    tela->setAttribute(Qt::WA_DeleteOnClose, false);
    // the register opens on its first row: only a row the person moved to (a click, the arrows, a
    // search, one saved there) replaces the product's group, never the one it opened on
    TCrvQuery* registro = tela->QryCadastro;
    auto codigoAtual = [registro] {
        return registro->Active() && !registro->IsEmpty() ? registro->FieldByName(QStringLiteral("CODIGO")).Value() : QVariant();
    };
    bool aberto = false, escolhido = false;
    QVariant inicial;
    // The first valid code seen is the starting row, and a different one later counts as a choice.
    // The choice then stays made: opening on 1, moving to 5 and returning to 1 still gives the
    // product code 1.
    const auto seguir = [&] {
        const QVariant c = codigoAtual();
        if (!c.isValid())
            return;
        if (!aberto) {
            aberto = true;
            inicial = c;
        } else if (c != inicial) {
            escolhido = true;
        }
    };
    // Called once by hand in case the register is already open, since no signal would report that
    // first row.
    seguir();
    const QMetaObject::Connection mudou = connect(registro, &TCrvQuery::RegistroMudou, this, seguir);
    ExibirModal(tela);
    // The slot refers to local variables of this method, so it is disconnected before they go out
    // of scope.
    disconnect(mudou);
    try {
        // The group is written only into a product that is being edited or inserted; otherwise the
        // visit to the register changes nothing.
        if (escolhido && Editando() && tela->QryCadastro->Active() && !tela->QryCadastro->IsEmpty())
            QryCadastro->FieldByName(grupo ? QStringLiteral("GRUPO") : QStringLiteral("SUBGRUPO"))
                .SetValue(tela->QryCadastro->FieldByName(QStringLiteral("CODIGO")).Value());
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
    botao->setEnabled(true);
    delete tela;
}

// Looks for another product of this company with the same reference. If one is found it names that
// product, empties the field and returns false, which stops the save. Outside an edit there is
// nothing to check and it returns true.
bool TFrmProdutos::VerificarReferenciaDuplicada()
{
    if (!Editando())
        return true;
    const QString referencia = QryCadastro->FieldByName(QStringLiteral("REFERENCIA")).AsString();
    TQueryPtr q = CriarQuery();
    // Grouping by code and description gives one row per product, so the message can name the one
    // in the way.
    q->SetSQL(QStringLiteral("SELECT COUNT(REFERENCIA)  REGISTROS, CODIGO, DESCRICAO FROM CAD_PRODUTOS WHERE EMPRESA=:EMPRESA AND "
                             "REFERENCIA=:REFERENCIA GROUP BY 2,3"));
    q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->ParamByName(QStringLiteral("REFERENCIA")).SetAsString(referencia);
    q->Open();
    const QString proprio = QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsString();
    for (q->First(); !q->Eof(); q->Next()) {
        // The product being saved is not its own duplicate. Codes are compared as text, so a new
        // product without a code has an empty string, which matches no stored row.
        if (q->FieldByName(QStringLiteral("REGISTROS")).AsInteger() <= 0
            || q->FieldByName(QStringLiteral("CODIGO")).AsString() == proprio)
            continue;
        MsgInforma(QStringLiteral("Está Referencia: ") + referencia + QStringLiteral(" já está cadastrado\r\rCodigo: ")
                       + q->FieldByName(QStringLiteral("CODIGO")).AsString() + QStringLiteral("\rProduto: ")
                       + q->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                   QStringLiteral("ATENÇÃO"));
        if (edtReferencia->isEnabled())
            edtReferencia->setFocus();
        QryCadastro->FieldByName(QStringLiteral("REFERENCIA")).Clear();
        return false;
    }
    return true;
}

QString TFrmProdutos::PrimeiroCodBarras() const
{
    // The rows in the barcode table win over the field on the product.
    if (QryCodBarras->Active() && !QryCodBarras->IsEmpty())
        return QryCodBarras->FieldByName(QStringLiteral("COD_BARRAS")).AsString();
    // without rows, the barcode the product was given (purchase entry fills it)
    if (QryCadastro->Active() && (Editando() || !QryCadastro->IsEmpty()))
        return QryCadastro->FieldByName(QStringLiteral("CODIGO_BARRA")).AsString();
    return QString();
}

void TFrmProdutos::GravarGTIN()
{
    // A box filled by the program is not marked as modified, so looking at a product or saving it
    // unchanged does not rewrite its barcode.
    if (!edtGTIN->isModified() || !Editando())
        return;
    // Cleared before the writing starts, because leaving the box and saving both call this method
    // and the same text must be written once.
    edtGTIN->setModified(false);
    const QString codigo = edtGTIN->text().trimmed();
    // A row still open in the grid is posted or dropped first, since the move to the first row
    // below would otherwise start from a pending edit.
    GravarCodBarras();
    if (!QryCodBarras->Active())
        QryCodBarras->Open();
    QryCodBarras->First();
    // Four cases follow: no rows and no text does nothing, no rows with text adds one, rows
    // without text deletes the first, and rows with text changes the first. Other barcodes of the
    // product are left as they are.
    if (QryCodBarras->IsEmpty()) {
        if (codigo.isEmpty())
            return;
        QryCodBarras->Append();
    } else if (codigo.isEmpty()) {
        QryCodBarras->Delete();
        return;
    } else {
        QryCodBarras->Edit();
    }
    QryCodBarras->FieldByName(QStringLiteral("COD_BARRAS")).SetAsString(codigo);
    QryCodBarras->Post();
    // the search list and the labels show the product's own barcode
    QryCadastro->FieldByName(QStringLiteral("CODIGO_BARRA")).SetAsString(codigo);
}

void TFrmProdutos::GravarCodBarras()
{
    // The text in the open cell is brought into the row before its state is tested; without this
    // the last typed barcode could be missed.
    DBGrid2->ConcluirEdicao();
    if (!QryCodBarras->Active() || QryCodBarras->State() == TDataSetState::dsBrowse)
        return;
    // a row started and left empty is dropped
    if (QryCodBarras->State() == TDataSetState::dsInsert
        && QryCodBarras->FieldByName(QStringLiteral("COD_BARRAS")).AsString().trimmed().isEmpty())
        QryCodBarras->Cancel();
    else
        QryCodBarras->Post();
}

// Joins the ids with commas, as in 12,15, for use inside IN (...). They are integers, so no
// quoting is needed. Callers must check that the list is not empty, because IN () is not valid
// SQL.
QString TFrmProdutos::IdsSemProduto() const
{
    QStringList ids;
    for (int id : m_barrasSemProduto)
        ids << QString::number(id);
    return ids.join(u',');
}

// Gives the waiting barcode rows the code of the product just saved. It must run after the product
// is posted and before the commit, so that both are stored or neither. The ID_PRODUTO IS NULL test
// keeps it from taking a row that already has an owner.
void TFrmProdutos::LigarCodBarras()
{
    const int produto = QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    if (m_barrasSemProduto.isEmpty() || produto <= 0)
        return;
    // part of the new product's save
    const TMarcaAto ato = MarcaDaTela(*ConexaoPrincipal(), NomeClasse(), TDireito::Incluir);
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("UPDATE CAD_PRODUTOS_CODBARRAS SET ID_PRODUTO = :P WHERE ID_PRODUTO IS NULL AND ID IN (%1)")
                  .arg(IdsSemProduto()));
    q->ParamByName(QStringLiteral("P")).SetAsInteger(produto);
    q->ExecSQL();
    m_barrasSemProduto.clear();
    // Reopened so that the rows are read again through their new link to the product.
    QryCodBarras->Close();
    QryCodBarras->Open();
}

// Undoes the barcode work of an abandoned product: the open row is cancelled, and rows already
// written without an owner are deleted. Barcodes of a saved product are not in the list and
// remain.
void TFrmProdutos::DescartarCodBarras()
{
    if (QryCodBarras->Active() && QryCodBarras->State() != TDataSetState::dsBrowse)
        QryCodBarras->Cancel();
    if (m_barrasSemProduto.isEmpty())
        return;
    // what the inclusion wrote ahead of the product goes with it
    const TMarcaAto ato = MarcaDaTela(*ConexaoPrincipal(), NomeClasse(), TDireito::Incluir);
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("DELETE FROM CAD_PRODUTOS_CODBARRAS WHERE ID_PRODUTO IS NULL AND ID IN (%1)").arg(IdsSemProduto()));
    // Emptied after the statement text has been built from it and before it runs. A second call,
    // as when cancelling an import also closes the window, then finds nothing to do.
    m_barrasSemProduto.clear();
    q->ExecSQL();
}

void TFrmProdutos::btnCancelarClick()
{
    // The barcodes go first, while the row being cancelled is still the current one.
    DescartarCodBarras();
    TFrmBaseCrud::btnCancelarClick();
}

QString MensagemPrecoNegativo(const QString& descricao)
{
    return QStringLiteral("Produto: \"") + descricao + QStringLiteral("\"\rO preço de venda não pode ser negativo.");
}

// 922.337 units of it (the counter's, a note's) still fit the money type, and every total of a
// sale with it is within reach.
const Currency kPrecoMaximoProduto = Currency::FromRaw(9999999999900);

bool TFrmProdutos::AceitaPrecos()
{
    // The negative test covers the sale price alone; the upper limit covers purchase, cost and
    // sale. The first price refused ends the check, with its own box passed along.
    const QString descricao = QryCadastro->FieldByName(QStringLiteral("DESCRICAO")).AsString();
    if (!AceitaNaoNegativo(QryCadastro->FieldByName(QStringLiteral("PRC_VENDA")).AsCurrency(),
                           MensagemPrecoNegativo(descricao), edtPrecoVenda))
        return false;
    const struct { const char* campo; const char* nome; QLineEdit* edit; } precos[] = {
        {"PRC_COMPRAS", "preço de compra", edtPrecoCompra},
        {"PRC_CUSTO", "preço de custo", edtPrecoCusto},
        {"PRC_VENDA", "preço de venda", edtPrecoVenda}};
    // The limit's raw value 9999999999900 is in ten-thousandths, that is 999.999.999,99, the
    // figure written out in the message. The two have to be changed together.
    for (const auto& p : precos)
        if (!AceitaAteOLimite(QryCadastro->FieldByName(QLatin1String(p.campo)).AsCurrency(), kPrecoMaximoProduto,
                              QStringLiteral("Produto: \"") + descricao + QStringLiteral("\"\rO ") + QString::fromUtf8(p.nome)
                                  + QStringLiteral(" não pode passar de 999.999.999,99: acima disso as quantidades e os "
                                                   "totais das vendas não cabem nos valores do sistema."),
                              p.edit))
            return false;
    return true;
}

// Saves in a fixed order: questions and checks, barcodes, reference, then the transaction with
// product, cost record and barcode links. The checks run from left to right and the first refusal
// returns with the product still being edited. If an exception leaves the method, the commit is
// skipped.
void TFrmProdutos::btnSalvarClick()
{
    if (!Editando())
        return;
    // a product without a name is refused before anything is written or a code is drawn
    if (!ValidarDescricao() || !ConfirmarSemNCM())
        return;
    if (!TDBVinculo::ConfirmarDigitados(TabCadastro) || !AceitaPrecos() || !ValidarANP() || !ValidarPercentuaisGLP()
        || !ValidarUnidadeGLP())
        return;
    // a stock left blank is none: a sale decrements it from 0, never from an unknown
    if (TCrvField& estoque = QryCadastro->FieldByName(QStringLiteral("ESTOQUESALDO")); estoque.IsNull())
        estoque.SetAsCurrency(Currency());
    // The typed GTIN comes before the grid, and both before the product. In a new product these
    // rows are written without an owner and wait for LigarCodBarras.
    GravarGTIN();
    GravarCodBarras();
    // A new product without a reference of its own takes its code as one. The code is drawn
    // before the row is written, so that reference is checked as a typed one is.
    if (SemReferenciaPropria()) {
        TCrvField& codigo = QryCadastro->FieldByName(QStringLiteral("CODIGO"));
        // An existing product already has its code and reuses it. A new one draws 1234, for
        // example, and gets the reference "1234". A drawn number is not given back if the save
        // stops later, so gaps in the codes are normal.
        if (QryCadastro->State() == TDataSetState::dsInsert)
            codigo.SetAsInteger(ProximoCodigoProduto());
        QryCadastro->FieldByName(QStringLiteral("REFERENCIA")).SetAsString(codigo.AsString());
    }
    if (!VerificarReferenciaDuplicada())
        return;
    // The product, its barcode rows and the cost typed are written together.
    TTransacaoRotina transacao(ConexaoPrincipal());
    // State and stored cost are both taken before the base save, which ends the insert and
    // overwrites the cost.
    const bool novo = QryCadastro->State() == TDataSetState::dsInsert;
    const std::optional<Currency> custoAntes = novo ? std::nullopt : CustoGravado();
    try {
        TFrmBaseCrud::btnSalvarClick();
    } catch (const std::exception& e) {
        // Raises a clearer message if the database refused a repeated reference. For other errors
        // it returns, and the original exception goes on.
        AvisarReferenciaRepetida(e);
        throw;
    }
    // Still editing here means the base class did not post the row, so there is nothing to link or
    // commit.
    if (Editando())
        return;
    GravarCustoDigitado(novo, custoAntes);
    LigarCodBarras();
    transacao.Commit();
}

std::optional<Currency> TFrmProdutos::CustoGravado()
{
    // Read from the table and not from the form, where the field already holds the newly typed
    // cost. A missing row and a null cost both come back as no value, which is different from a
    // cost of 0.
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT PRC_CUSTO FROM CAD_PRODUTOS WHERE CODIGO = :CODIGO"));
    q->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger());
    q->Open();
    if (q->IsEmpty() || q->Fields(0).IsNull())
        return std::nullopt;
    return q->Fields(0).AsCurrency();
}

// A cost typed here is the product's cost from now on: the books value a past date's stock at the
// cost of that date, which purchases alone do not tell once a cost was typed between them.
void TFrmProdutos::GravarCustoDigitado(bool novo, const std::optional<Currency>& antes)
{
    const TCrvField& f = QryCadastro->FieldByName(QStringLiteral("PRC_CUSTO"));
    const Currency custo = f.IsNull() ? Currency() : f.AsCurrency();
    // Nothing is recorded when the cost did not change. From 10 to 10 there is no record, from 10
    // to 12 there is one; without an earlier cost, 0 gives none and 5 gives one.
    if (antes ? *antes == custo : custo == Currency())
        return;
    const TMarcaAto ato = MarcaDaTela(*ConexaoPrincipal(), NomeClasse(), novo ? TDireito::Incluir : TDireito::Editar);
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("INSERT INTO CAD_PRODUTOS_CUSTOS (EMPRESA, PRODUTO, CUSTO_ANTERIOR, CUSTO) "
                             "VALUES (:EMPRESA, :PRODUTO, :ANTERIOR, :CUSTO)"));
    q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(QryCadastro->FieldByName(QStringLiteral("EMPRESA")).AsInteger());
    q->ParamByName(QStringLiteral("PRODUTO")).SetAsInteger(QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger());
    // Without an earlier cost the column is left null, so that it is not confused with a previous
    // cost of 0.
    if (antes)
        q->ParamByName(QStringLiteral("ANTERIOR")).SetAsCurrency(*antes);
    else
        q->ParamByName(QStringLiteral("ANTERIOR")).Clear();
    q->ParamByName(QStringLiteral("CUSTO")).SetAsCurrency(custo);
    q->ExecSQL();
}

// A reference counts as missing when it is blank or still the marker from OnNewRecord.
bool TFrmProdutos::SemReferenciaPropria() const
{
    const QString r = QryCadastro->FieldByName(QStringLiteral("REFERENCIA")).AsString().trimmed();
    return r.isEmpty() || r == QLatin1String("<CODIGO-NOVO>");
}

// Draws the next product code from the sequence behind the CODIGO column. Its name is looked up in
// the Firebird system table, so nothing here depends on how the database named it; TRIM removes
// the padding of system names. Sequences work outside transactions, so two terminals drawing
// together get different numbers.
int TFrmProdutos::ProximoCodigoProduto()
{
    TQueryPtr g = CriarQuery();
    g->SetSQL(QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'CAD_PRODUTOS' "
                             "AND RDB$FIELD_NAME = 'CODIGO'"));
    g->Open();
    TQueryPtr q = CriarQuery();
    // GEN_ID with step 1 advances the sequence and returns the new value. The name goes in double
    // quotes to be taken exactly as stored.
    q->SetSQL(QStringLiteral("SELECT GEN_ID(\"%1\", 1) FROM RDB$DATABASE").arg(g->Fields(0).AsString()));
    q->Open();
    return q->Fields(0).AsInteger();
}

void TFrmProdutos::AvisarReferenciaRepetida(const std::exception& e)
{
    // another terminal saved the same reference meanwhile: the database's unique index refused it
    if (!QString::fromUtf8(e.what()).contains(QLatin1String("CAD_PRODUTOS_UNQ_REFERENCIA"), Qt::CaseInsensitive))
        return;
    // From here the method does not return: it throws a message that the user can act on, and the
    // caller's own rethrow is not reached.
    const QString referencia = QryCadastro->FieldByName(QStringLiteral("REFERENCIA")).AsString();
    if (edtReferencia->isEnabled())
        edtReferencia->setFocus();
    throw ECrvException(QStringLiteral("Está Referencia: ") + referencia
                        + QStringLiteral(" já está cadastrado em outro produto desta empresa.\r\rInforme outro Código Próprio."));
}

bool TFrmProdutos::ValidarDescricao()
{
    if (!QryCadastro->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed().isEmpty())
        return true;
    MsgInforma(QStringLiteral("Informe o campo Descrição (nome do produto)"));
    edtDescricao->setFocus();
    return false;
}

// A product may be saved without an NCM (kept for later), but the counter and the notes refuse to
// sell it until it has one from the NCM table: the person saving it is told so now and chooses.
bool TFrmProdutos::ConfirmarSemNCM()
{
    const QString ncm = QryCadastro->FieldByName(QStringLiteral("ID_NCM")).AsString().trimmed();
    // A code that is filled in but absent from CAD_NCM is treated like a blank one, with a message
    // that says which of the two it is.
    if (!ncm.isEmpty()) {
        TQueryPtr q = CriarQuery();
        q->SetSQL(QStringLiteral("SELECT 1 FROM CAD_NCM WHERE CODIGO = :CODIGO"));
        q->ParamByName(QStringLiteral("CODIGO")).SetAsString(ncm);
        q->Open();
        if (!q->IsEmpty())
            return true;
    }
    const QString motivo = ncm.isEmpty() ? QStringLiteral("O produto está sem código NCM.")
                                         : QStringLiteral("O código NCM \"") + ncm + QStringLiteral("\" não está na tabela NCM.");
    if (ExibirPergunta(QStringLiteral("NCM DO PRODUTO"), QStringLiteral("Código NCM do produto Inválido!"),
                       motivo + QStringLiteral("\rSem um NCM válido ele não poderá ser vendido no PDV nem em notas fiscais."
                                               "\r\rGravar assim mesmo?"),
                       QStringLiteral("PERGUNTA"), QString()))
        return true;
    // The NCM box is on the first tab, which has to be in front before the box can take the focus.
    PageDetalhes->setCurrentIndex(0);
    edtNCM->setFocus();
    return false;
}

// A fuel's document states the ANP's description beside its code: a code is not saved without one.
// A blank description takes the one kept under the code (a purchase leaves the supplier's there).
bool TFrmProdutos::ValidarANP()
{
    const QString codigo = QryCadastro->FieldByName(QStringLiteral("ID_ANP")).AsString().trimmed();
    TCrvField& descricao = QryCadastro->FieldByName(QStringLiteral("DESCANP"));
    // A code of "0" counts as none, and a description already typed is accepted as it stands.
    if (codigo.isEmpty() || codigo == QLatin1String("0") || !descricao.AsString().trimmed().isEmpty())
        return true;
    TQueryPtr q = CriarQuery();
    // Cut to 95 characters, the same length the description box allows, so a filled-in text is no
    // longer than a typed one.
    q->SetSQL(QStringLiteral("SELECT LEFT(TRIM(DESCRICAO), 95) FROM CAD_ANP WHERE CODIGO = :CODIGO"));
    q->ParamByName(QStringLiteral("CODIGO")).SetAsString(codigo);
    q->Open();
    if (!q->IsEmpty() && !q->Fields(0).AsString().trimmed().isEmpty()) {
        descricao.SetAsString(q->Fields(0).AsString().trimmed());
        return true;
    }
    MsgInforma(QStringLiteral("Informe a Descrição ANP do produto.\rCom o código ANP \"") + codigo
               + QStringLiteral("\" as notas do produto precisam da descrição do produto conforme a ANP."));
    PageDetalhes->setCurrentIndex(0);
    edtDescANP->setFocus();
    return false;
}

// The gas (ANP 210203001) states the shares it is made of, summing 100 %; SEFAZ refuses its documents
// otherwise (rejection 855), and refuses the shares on any other product (461).
bool TFrmProdutos::ValidarPercentuaisGLP()
{
    const QString codigo = QryCadastro->FieldByName(QStringLiteral("ID_ANP")).AsString().trimmed();
    // A blank share counts as 0, so a gas without one of the components can leave that box empty.
    const auto valor = [this](const char* c) {
        const TCrvField& f = QryCadastro->FieldByName(QLatin1String(c));
        return f.IsNull() ? Currency() : f.AsCurrency();
    };
    const Currency glp = valor("PGLP"), gnn = valor("PGNN"), gni = valor("PGNI");
    QString aviso;
    // The sum has to be exactly 100: 60, 30 and 10 pass, while three times 33.33 gives 99.99 and
    // is refused. Negative shares are tested one by one because they could still add up to 100.
    if (codigo == QLatin1String("210203001")) {
        if (glp < Currency() || gnn < Currency() || gni < Currency() || glp + gnn + gni != Currency(100))
            aviso = QStringLiteral("Informe os percentuais do GLP (derivado de petróleo, gás natural nacional e gás natural "
                                   "importado), que somam 100%.\rA soma informada é %1%.")
                        .arg((glp + gnn + gni).ToBR(4, false));
    } else if (glp != Currency() || gnn != Currency() || gni != Currency()) {
        aviso = QStringLiteral("Os percentuais de GLP e de gás natural são só do GLP (código ANP 210203001): deixe-os em branco "
                               "para este produto.");
    }
    if (aviso.isEmpty())
        return true;
    MsgInforma(aviso);
    PageDetalhes->setCurrentIndex(0);
    // Found by name because these boxes are made in a loop and have no member of their own; the
    // name is "edt" plus the field.
    if (QWidget* e = findChild<QLineEdit*>(QStringLiteral("edtPGLP")))
        e->setFocus();
    return false;
}

// The gas (ANP 210203001) is taxed by the kilo: its documents state the product's unit as uTrib and
// SEFAZ refuses the gas under any unit but KG (rejection 854).
bool TFrmProdutos::ValidarUnidadeGLP()
{
    if (QryCadastro->FieldByName(QStringLiteral("ID_ANP")).AsString().trimmed() != QLatin1String("210203001"))
        return true;
    TCrvField& unidade = QryCadastro->FieldByName(QStringLiteral("UNIDADE"));
    // Spaces and case are ignored, so "kg" passes, while "UN", the default of a new product, is
    // refused.
    if (unidade.AsString().trimmed().compare(QLatin1String("KG"), Qt::CaseInsensitive) == 0)
        return true;
    MsgInforma(QStringLiteral("Gás liquefeito (ANP 210203001) é vendido por quilo: a unidade do produto deve ser KG.\r"
                              "A unidade informada é \"%1\"; a SEFAZ recusa as notas do gás em outra unidade.")
                   .arg(unidade.AsString().trimmed()));
    edtUnidade->setFocus();
    return false;
}

// On this road a blank reference is refused, whereas btnSalvarClick would fill it from the code.
bool TFrmProdutos::ValidarCamposImportacao()
{
    if (!ValidarDescricao())
        return false;
    if (QryCadastro->FieldByName(QStringLiteral("REFERENCIA")).AsString().trimmed().isEmpty()) {
        MsgInforma(QStringLiteral("Informe o campo Refrerencia (Código Próprio)"));
        edtReferencia->setFocus();
        return false;
    }
    return true;
}

// Confirms a product prepared by an import. It runs its own checks and posts QryCadastro directly
// instead of going through btnSalvarClick. The dialog result and the ProdutoImp variables tell the
// outcome.
void TFrmProdutos::btnImpConfirmarClick()
{
    // the import road saves a new product: the same right as "Novo"
    if (QryCadastro->State() == TDataSetState::dsInsert && !Permitido(TDireito::Incluir))
        return;
    // Comes before the checks and before the barcode is read below, because it copies a typed GTIN
    // into CODIGO_BARRA.
    GravarGTIN();
    if (!ValidarCamposImportacao() || !AceitaPrecos() || !ValidarANP() || !ValidarUnidadeGLP() || !VerificarReferenciaDuplicada()
        || !ConfirmarSemNCM())
        return;
    const QString referencia = QryCadastro->FieldByName(QStringLiteral("REFERENCIA")).AsString();
    const QString barras = QryCadastro->FieldByName(QStringLiteral("CODIGO_BARRA")).AsString();
    ProdutoImpPrecoVenda = QryCadastro->FieldByName(QStringLiteral("PRC_VENDA")).AsCurrency();
    ProdutoImpMargemLucro = QryCadastro->FieldByName(QStringLiteral("MG_LUCRO")).AsCurrency();
    ProdutoImpReferencia = referencia;
    // A product that is not being inserted is not posted here: the window closes as rejected and
    // ProdutoImpCodigo keeps its earlier value.
    if (QryCadastro->State() != TDataSetState::dsInsert) {
        ModalResult = QDialog::Rejected;
        close();
        return;
    }
    // The product and its barcode row in one transaction; the row takes the code just posted.
    // The register's own inclusion, as its "Salvar".
    const TMarcaAto ato = MarcaDaTela(*ConexaoPrincipal(), NomeClasse(), TDireito::Incluir);
    TTransacaoRotina transacao(ConexaoPrincipal());
    // Posts a barcode row still open in the grid while the product has not been posted, so it
    // joins the rows that LigarCodBarras attaches below.
    GravarCodBarras();
    try {
        QryCadastro->Post();
    } catch (const std::exception& e) {
        AvisarReferenciaRepetida(e);
        throw;
    }
    const int codigo = QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    TQueryPtr q = CriarQuery();
    // the barcode typed on the form is already among its rows
    if (!QryCodBarras->Active() || !QryCodBarras->Locate(QStringLiteral("COD_BARRAS"), {barras})) {
        // Reached when the barcode is not among the loaded rows, as when the import filled the
        // field and nobody typed in the box. Inserting without that test would store a typed
        // barcode twice.
        q->SetSQL(QStringLiteral("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (:ID_PRODUTO, :COD_BARRAS)"));
        q->ParamByName(QStringLiteral("ID_PRODUTO")).SetAsInteger(codigo);
        q->ParamByName(QStringLiteral("COD_BARRAS")).SetAsString(barras);
        q->ExecSQL();
    }
    LigarCodBarras();
    transacao.Commit();
    // Published after the commit, so the code handed out belongs to a product that is really
    // stored.
    ProdutoImpCodigo = codigo;
    ModalResult = QDialog::Accepted;
    close();
}

void TFrmProdutos::btnImpCancelarClick()
{
    // Unlinked barcode rows are already in the database, so cancelling the product row alone would
    // leave them behind.
    DescartarCodBarras();
    if (Editando())
        QryCadastro->Cancel();
    ModalResult = QDialog::Rejected;
    close();
}

bool TFrmProdutos::FormKeyDown(QKeyEvent* k, QWidget* alvo)
{
    // In import mode F5 confirms and F4 cancels, following the enabled state of the register's own
    // Save and Cancel buttons. Other keys return false without reaching the base class, so the
    // register's usual shortcuts do not apply during an import.
    if (pnBotoesImportar->isVisible()) {
        if (k->key() == Qt::Key_F5 && btnSalvar->isEnabled()) {
            btnImpConfirmar->click();
            return true;
        }
        if (k->key() == Qt::Key_F4 && btnCancelar->isEnabled()) {
            btnImpCancelar->click();
            return true;
        }
        return false;
    }
    return TFrmBaseCrud::FormKeyDown(k, alvo);
}

void TFrmProdutos::closeEvent(QCloseEvent* e)
{
    // Closing drops an unfinished product with its waiting barcodes. Errors are swallowed on
    // purpose, because a failed clean-up must not keep the window from closing or skip the steps
    // below.
    try {
        DescartarCodBarras();
        if (Editando())
            QryCadastro->Cancel();
    } catch (...) {
    }
    // Released here rather than after the idle time, so a closed register no longer holds the
    // product tables.
    QryCadastro->LiberarPreparados();
    Usuario->LogUsuario(QStringLiteral("controle de estoque"), QStringLiteral("Finalizou o uso do módulo controle de estoque"),
                        windowTitle());
    TFrmBaseCrud::closeEvent(e);
}

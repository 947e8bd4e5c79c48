// Item entry of the sale screen: product search, quantity and price keys,
// weighing, stock and the sale's totals.
#include "uPDV.h"

#include "LimitesDosNumeros.h"
#include "NumeroDigitado.h"
#include "ValorDigitado.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include "uProdutos.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CrvBAL.h"
#include "CrvException.h"
#include "DestinoDocumento.h"
#include "NFCeDaVenda.h"
#include "RegistroClasses.h"
#include "RepetirEmConflito.h"
#include "ValorDoProduto.h"
#include <QSet>

#include "uPDVDialogos.h"
#include "uPesqProdutoAvancado.h"
#include "uPrincipal.h"
#include "TextosPDV.h"

namespace {


// Only the exact texts S and SIM count as weighed: nothing is trimmed or changed in case here, so
// a padded value has to be trimmed by the caller, as AdicionarItem does with the product's field.
bool Pesado(const QString& balanca)
{
    return balanca == u"S" || balanca == u"SIM";
}

// A unit of weight, length, area or volume is sold in fractions (2,5 m of cloth, 1,5 l) whether or
// not the product is weighed: the purchase's posting writes BALANCA 'NAO' on every product it brings.
bool VendidoPorMedida(const QString& unidade)
{
    // Built once, on the first call. The unit is trimmed and upper-cased before the lookup, so "
    // kg" matches KG; a unit outside the set, such as UN, can only be sold whole unless the
    // product is weighed.
    static const QSet<QString> medidas{
        QStringLiteral("KG"), QStringLiteral("G"), QStringLiteral("GR"), QStringLiteral("MG"), QStringLiteral("T"),
        QStringLiteral("TON"), QStringLiteral("M"), QStringLiteral("MT"), QStringLiteral("MTS"), QStringLiteral("CM"),
        QStringLiteral("MM"), QStringLiteral("KM"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("L"),
        QStringLiteral("LT"), QStringLiteral("ML"), QStringLiteral("KILO"), QStringLiteral("METRO"), QStringLiteral("LITRO")};
    return medidas.contains(unidade.trimmed().toUpper());
}

QString FormatarPeso(Currency q)
{
    // Drops trailing zeros but keeps at least one decimal, so a weight still reads as a weight:
    // 2,500 becomes 2,5, while 2,000 stops at 2,0 because the comma is then the last character but
    // one.
    QString t = q.ToBR(3, false);
    while (t.endsWith(u'0') && t.indexOf(u',') < t.size() - 2)
        t.chop(1);
    return t;
}

// Quantities keep four decimals: 2,5 shows as 2,5, never rounded to 3.
QString FormatarQuantidade(Currency q)
{
    QString t = q.ToBR(4, false);
    // The loop cannot eat zeros of the whole part, because the comma stops it: 10,0000 shrinks to
    // "10," and the next step removes the comma, leaving 10.
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u','))
        t.chop(1);
    return t;
}

const QString kAguardando = QStringLiteral("Aguardando leitura da balança...");
const QString kColoque = QStringLiteral("Coloque produto na balança. E pressione / ");

// Totals of a sale's lines, as the sale row keeps them.
struct TTotaisVenda
{
    // Itens counts only lines that are not cancelled, and Pesados is a part of Itens, not a
    // separate group. Cancelled lines appear in Cancelados alone and add nothing to the amounts.
    int Itens = 0, Cancelados = 0, Pesados = 0;
    Currency Produtos, Desconto, Custo, Pis, Cofins, Icms;
    Currency BaseST, ST; // what the lines add by substitution
};

// Adds up the lines as they stand in the table, not as the screen shows them, so a caller must
// have written its change to a line before asking for totals. A sale without lines gives zeros
// throughout.
TTotaisVenda SomarItens(int idVenda)
{
    TTotaisVenda t;
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT STATUS, BALANCA, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, VLR_CUSTO_PRODUTO, VPIS, VCOFINS, "
                             "VLR_ICMS, BICMS_ST, VLR_ICMSST FROM VENDAS_ITENS WHERE CODIGO=:ID"));
    q->ParamByName(P("ID")).SetAsInteger(idVenda);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        auto v = [&](const char* n) { return q->FieldByName(P(n)).AsCurrency(); };
        // A cancelled line stays in the table, so it has to be passed over here; otherwise its
        // value would still be charged in the sale's total.
        if (q->FieldByName(P("STATUS")).AsString() == u"C") {
            ++t.Cancelados;
            continue;
        }
        ++t.Itens;
        if (Pesado(q->FieldByName(P("BALANCA")).AsString()))
            ++t.Pesados;
        // each line's value as its fiscal document states it
        t.Produtos += ValorDoProduto(v("QUANTIDADE"), v("VLR_UNIT"));
        t.Desconto += v("VLR_DESCONTO");
        // The cost is held per unit, and each line is rounded to cents before it is added. A cost
        // of 3,33 for 0,350 is 1,1655, kept as 1,17; two such lines give 2,34, where rounding only
        // the sum would give 2,33.
        t.Custo += RoundABNT(v("VLR_CUSTO_PRODUTO") * v("QUANTIDADE"), 2);
        t.Pis += v("VPIS");
        t.Cofins += v("VCOFINS");
        t.Icms += v("VLR_ICMS");
        t.BaseST += v("BICMS_ST");
        t.ST += v("VLR_ICMSST");
    }
    return t;
}

QString PrecoNegativo(const QString& descricao) { return MensagemPrecoNegativo(descricao); }

// a quantity typed at the counter is a sale line's
const TLimiteNumero& LimiteDaQuantidade()
{
    // The limit is looked up on the first call and the pointer is kept for later ones, so the
    // field must have an entry in the limits by then.
    static const TLimiteNumero* l = LimiteDoCampo(QStringLiteral("VENDAS_ITENS"), QStringLiteral("QUANTIDADE"));
    return *l;
}

} // namespace

// Writes the totals of the lines into the sale row (zero with no line).
void GravarTotaisVenda(int idVenda, bool substituicaoDoDocumento)
{
    // The lines are summed before the sale row is updated, so this must run after the change to
    // the lines. Callers that insert, remove or discount a line call it inside the same unit of
    // work, which keeps the lines and the totals in agreement.
    const TTotaisVenda t = SomarItens(idVenda);
    // the customer pays the substitution the document states: each line's as it was sold, or the
    // document's own where a surcharge spread over the lines enters its base
    // (none on a sale without an NFC-e: no document states it)
    TQueryPtr v = AbrirQuery(P("SELECT VALORACRESCIMO, TIPO_NF FROM VENDAS WHERE CODIGO=:ID"), {{P("ID"), idVenda}});
    // Stays zero unless the sale's type is NFCE, so on other sales the substitution held by the
    // lines does not reach the total.
    Currency st;
    if (!v->IsEmpty() && v->Fields(1).AsString().trimmed() == u"NFCE") {
        st = t.ST;
        const Currency acrescimo = v->Fields(0).AsCurrency();
        // The lines' own sum is used in the usual case. The figure is worked out again when the
        // caller asks for it, or when some line has a substitution base and the sale has a
        // surcharge: with lines adding 1,80 and no surcharge, 1,80 stands; with a surcharge of
        // 5,00 it is replaced.
        if (substituicaoDoDocumento || (t.BaseST > Currency() && acrescimo > Currency()))
            st = SubstituicaoDaVendaNFCe(idVenda, acrescimo);
    }
    QVariantHash p;
    p[P("ID")] = idVenda;
    p[P("QTDE")] = t.Itens;
    p[P("PRODUTOS")] = ValorParametro(t.Produtos);
    p[P("CANC")] = t.Cancelados;
    p[P("PESADOS")] = t.Pesados;
    p[P("DESCONTO")] = ValorParametro(t.Desconto);
    p[P("CUSTO")] = ValorParametro(t.Custo);
    p[P("PIS")] = ValorParametro(t.Pis);
    p[P("COFINS")] = ValorParametro(t.Cofins);
    p[P("ICMS")] = ValorParametro(t.Icms);
    p[P("ST")] = ValorParametro(st);
    // The total is surcharge plus products minus discount plus substitution: 5,00 + 100,00 - 10,00
    // + 1,80 gives 96,80. COALESCE keeps a null surcharge from turning the whole total null. When
    // no discount is left, the sale's discount rate goes back to zero with it; otherwise the
    // stored rate is kept.
    ConexaoPrincipal()->ExecSQL(
        QStringLiteral("UPDATE VENDAS SET QTDE_PRODUTOS=:QTDE, VALOR_PRODUTOS=:PRODUTOS, QTDITENSCANCELADOS=:CANC, "
                       "QTDITENSBALANCA=:PESADOS, VLR_DESCONTO=:DESCONTO, "
                       "ALIQ_DESCONTO=CASE WHEN CAST(:DESCONTO AS NUMERIC(18,4)) = 0 THEN 0 ELSE ALIQ_DESCONTO END, "
                       "TOTAL_NF=COALESCE(VALORACRESCIMO,0) + CAST(:PRODUTOS AS NUMERIC(18,4)) - CAST(:DESCONTO AS NUMERIC(18,4)) "
                       "+ CAST(:ST AS NUMERIC(18,4)), "
                       "VLR_CUSTO_PRODUTO=:CUSTO, VLR_PIS=:PIS, VLR_COFINS=:COFINS, ICMS_VALOR=:ICMS WHERE CODIGO=:ID"),
        p);
}

// Runs the unit on the main connection without naming an isolation level, unlike LancarItemVenda,
// which asks for Confirmado. The unit's own true or false is the answer.
bool RepetirSeConflito(const std::function<bool()>& unidade)
{
    return RepetirEmConflito(*ConexaoPrincipal(), unidade);
}

// A price of zero stands for "none typed", which is why the product's own price is checked for a
// negative value in that case. False means the insertion was refused, which AdicionarItem reports
// as too little stock; a negative price or an act that does not start leaves by exception instead.
bool LancarItemVenda(int venda, int item, Currency quantidade, const TCrvQuery& produto, Currency preco, bool exigirSaldo)
{
    // a negative price would sell a negative line with an equal negative discount
    if (preco < Currency() || (preco == Currency() && produto.FieldByName(P("PRC_VENDA")).AsCurrency() < Currency()))
        throw ECrvException(PrecoNegativo(produto.FieldByName(P("DESCRICAO")).AsString()));
    // the line is the sale's act, in the session's company (whose sale the lock below confirms)
    const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, venda);
    // The act is opened before the transaction and its variable lives until the function returns,
    // so it covers the whole unit of work.
    if (!ato)
        throw EAbortSilencioso();
    // line, totals and stock are one read-committed transaction, the stock last: terminals
    // selling the same product wait for its row at the server, not for a conflict
    return RepetirEmConflito(*ConexaoPrincipal(), [&] {
        // Opened inside the unit, so each run of the unit has its own transaction.
        TTransacaoRotina t;
        // under the sale row's lock: a document signed meanwhile takes no more lines
        const TEstadoDocumento estado = TravarDocumento(*ConexaoPrincipal(), venda);
        // Both checks use the state read while taking the lock, so they must come after it and
        // before the insertion. Checked earlier, the sale could be signed or changed by another
        // terminal in between.
        ExigirVendaDaEmpresa(estado);
        ExigirAlteravel(estado);
        // The totals are handed over as a callback so that they are written within the insertion,
        // before the stock. A refusal returns before Commit, so neither the line nor its totals
        // are confirmed.
        if (!InserirItemVenda(Sistema->Empresa(), venda, item, quantidade, produto, preco, Currency(), true, exigirSaldo,
                              [venda] { GravarTotaisVenda(venda); }))
            return false;
        t.Commit();
        return true;
    }, TIsolamento::Confirmado);
}

// --- product search --------------------------------------------------------------------------------

void TFrmPDV::PrepararPesquisaProduto()
{
    // barcodes through their own index (EXISTS), never a join that scans every product
    vSql = QStringLiteral(
        " SELECT PRO.CODIGO, PRO.DESCRICAO,PRO.CFOP_DENTRO_ESTADO, PRO.ID_NCM, PRO.REFERENCIA, PRO.PRC_VENDA, "
        "PRO.ESTOQUESALDO, PRO.UNIDADE, PRO.LOCAL_ESTOQUE FROM CAD_PRODUTOS PRO WHERE (PRO.EMPRESA=:EMP) ");
    // This is the same setting that AdicionarItem turns into exigirSaldo: when negative stock is
    // not allowed, products without a balance are left out of the list, and the sale itself still
    // checks the quantity.
    if (Parametros->Alerta.EstoqueNegativo == u"NAO")
        vSql += QStringLiteral(" and (PRO.ESTOQUESALDO>0)");
    vSql += QStringLiteral(" /*where*/");
    // The replacement works on a copy, so vSql keeps its marker and only the query gets the
    // finished filter. Descriptions match anywhere in the text, references and barcodes only from
    // their start, because of the patterns PesquisarProdutos builds.
    QryPesqProd->SetSQL(QString(vSql).replace(
        QStringLiteral("/*where*/"),
        QStringLiteral(" AND ((PRO.DESCRICAO LIKE :DESCRICAO) or (PRO.REFERENCIA LIKE :REF) or EXISTS (SELECT 1 FROM "
                       "CAD_PRODUTOS_CODBARRAS CB WHERE CB.ID_PRODUTO = PRO.CODIGO AND CB.COD_BARRAS LIKE :REF)) ORDER BY "
                       "DESCRICAO")));
}

void TFrmPDV::AoMudarTextoProduto(const QString& texto)
{
    // A quantity given with "N*" holds for the code typed or scanned after it, whatever its
    // length; every item sold (and "-") puts it back to 1, so a code alone sells 1.
    lblQtde->setText(EditQtde->text().trimmed().isEmpty() ? QStringLiteral("1") : EditQtde->text().trimmed());
    // New text makes the old list worthless, so it is hidden and its chosen row forgotten. If
    // m_listaMovida stayed true, Enter could sell a row that belongs to the previous search.
    DBGridBuscaP->setVisible(false);
    m_listaMovida = false;
    // The test is for the beginning of the text, not for equality, so digits typed after a picked
    // product keep the pick alive until InformarQuantidade takes them as the quantity.
    if (m_escolhaCodigo != 0 && !texto.startsWith(m_escolhaTexto))
        m_escolhaCodigo = 0; // the operator typed something else
    const QString t = texto.trimmed();
    // Only what follows the asterisk is searched. In "3*789" the asterisk is at index 1, so
    // vPosicao is 2 and vPesquisa is "789"; without an asterisk indexOf gives -1, vPosicao is 0
    // and the whole text is searched.
    vPosicao = int(t.indexOf(u'*')) + 1;
    vPesquisa = t.mid(vPosicao).left(1000);
    // Stopping before starting makes the wait begin again at each change, so the search runs once
    // after the typing rather than for each character. An empty field leaves the timer stopped and
    // closes the query.
    TimerPesquisa->stop();
    if (!t.isEmpty()) {
        DBGridBuscaP->setVisible(true);
        TimerPesquisa->start(); // once the field is still
    } else {
        QryPesqProd->Close();
    }
}

void TFrmPDV::PesquisarProdutos()
{
    // The search is also called directly, by the arrows and by Enter. Stopping the timer keeps the
    // same search from running a second time a moment later.
    TimerPesquisa->stop();
    // Both must be empty for the list to close. With "3*" in the field vPesquisa is empty but the
    // text is not, so the query opens with patterns that accept any text.
    if (vPesquisa.isEmpty() && EdtProdutoP->text().trimmed().isEmpty()) {
        QryPesqProd->Close();
        return;
    }
    QryPesqProd->Close();
    QryPesqProd->ParamByName(P("EMP")).SetAsInteger(Sistema->Empresa());
    QryPesqProd->ParamByName(P("DESCRICAO")).SetAsString(QStringLiteral("%") + vPesquisa + QStringLiteral("%"));
    // Cut to 19 characters so that the pattern, with its percent sign, is never longer than 20.
    QryPesqProd->ParamByName(P("REF")).SetAsString(vPesquisa.left(19) + QStringLiteral("%"));
    QryPesqProd->Open();
    QryPesqProd->First();
    // no row looks chosen until the operator moves to one
    DBGridBuscaP->clearSelection();
    DBGridBuscaP->setCurrentIndex(QModelIndex());
}

void TFrmPDV::MoverLista(int passo)
{
    // The arrows have two targets: the product list while it is shown, otherwise the lines of the
    // sale, where the labels have to be refreshed because they describe the current line. The
    // focus returns to the product field unless the list turns out empty.
    if (DBGridBuscaP->isVisible()) {
        // A running timer means the list still belongs to earlier text, so the search is done at
        // once; otherwise the arrow would choose a row from the old result.
        if (TimerPesquisa->isActive() || !QryPesqProd->Active())
            PesquisarProdutos();
        if (QryPesqProd->IsEmpty())
            return;
        if (!m_listaMovida) {
            // the first arrow chooses the first row
            QryPesqProd->First();
            DBGridBuscaP->selectRow(0);
        } else {
            passo < 0 ? QryPesqProd->Prior() : QryPesqProd->Next();
        }
        // From here on AdicionarItem treats the list's current row as the operator's choice, ahead
        // of the typed text. An empty list returns earlier and so never counts as a choice.
        m_listaMovida = true;
    } else if (QryVendaItem->Active()) {
        passo < 0 ? QryVendaItem->Prior() : QryVendaItem->Next();
        AtualizarTotais();
    }
    EdtProdutoP->setFocus();
}

// --- quantity, price, clearing ------------------------------------------------------------------------

void TFrmPDV::InformarQuantidade()
{
    // There are two ways to give a quantity: typed after a picked product, or typed alone before
    // the code. In the first, a pick "ARROZ" and a field "ARROZ3" give quantity 3 for that
    // product; with nothing after the pick, the earlier quantity is left as it was.
    if (m_escolhaCodigo != 0 && EdtProdutoP->text().startsWith(m_escolhaTexto)) {
        // typed after the product picked with F8: the pick stays, with that quantity
        const QString digitado = EdtProdutoP->text().mid(m_escolhaTexto.size()).trimmed();
        // The field must return to exactly the picked text, because AdicionarItem honours the pick
        // only when the two are equal. This happens before the number is read, so a refused
        // quantity leaves the pick usable and the earlier quantity in place.
        EdtProdutoP->setText(m_escolhaTexto);
        if (!digitado.isEmpty()) {
            const TNumeroDigitado n = LerNumeroDigitado(digitado);
            const QString motivo = n.Ok() ? ConferirLimite(LimiteDaQuantidade(), n.Valor, QStringLiteral("Quantidade"))
                                          : MensagemNumeroDigitado(n, digitado, QStringLiteral("Quantidade"));
            if (!motivo.isEmpty()) {
                MsgInforma(motivo, QStringLiteral("ATENÇÃO"));
                return;
            }
            const QString q = TextoNumeroDigitavel(n.Valor);
            EditQtde->setText(q);
            lblQtde->setText(q);
            m_quantidadeDada = true;
        }
        return;
    }
    const QString t = EdtProdutoP->text().trimmed();
    // Keeps a code left in the field from becoming a quantity: "0,350" has five characters and
    // passes, while "7891234" has seven and is refused.
    if (t.size() >= 7) {
        MsgInforma(QStringLiteral("Quantidade inválida."), QStringLiteral("ATENÇÃO"));
        return;
    }
    // kept in the field in the form the sale reads back ("0.5" from the keypad is "0,5")
    QString q;
    if (!t.isEmpty()) {
        const std::optional<Currency> v =
            LerValorNoLimite(EdtProdutoP, QStringLiteral("Quantidade"), LimiteDaQuantidade(), std::nullopt);
        if (!v)
            return;
        q = TextoNumeroDigitavel(*v);
    }
    // An empty field clears the quantity, which AdicionarItem reads as 1, and the label already
    // shows that 1. m_quantidadeDada is then false, so this 1 is not taken as the weight of a
    // weighed product.
    EditQtde->setText(q);
    EdtProdutoP->clear();
    lblQtde->setText(q.isEmpty() ? QStringLiteral("1") : q);
    m_quantidadeDada = !q.isEmpty();
}

void TFrmPDV::InformarPreco()
{
    // Takes the price from the product field. An empty field wipes a price given before, so the
    // product's own price applies again; text that cannot be read as a value returns early and
    // leaves the earlier price untouched.
    QString preco;
    if (!EdtProdutoP->text().trimmed().isEmpty()) {
        const std::optional<Currency> v = LerValorDigitado(EdtProdutoP, QStringLiteral("Preço"), std::nullopt);
        if (!v)
            return;
        preco = TextoNumeroDigitavel(*v);
    }
    EditValorVenda->setText(preco);
    EdtProdutoP->clear();
}

void TFrmPDV::LimparEntrada()
{
    EdtProdutoP->clear();
    EditValorVenda->clear();
    // The text 1 is only the default, so the flag below must be cleared with it. Left true, a
    // weighed product entered next would be sold as 1 kg instead of waiting for the scale.
    EditQtde->setText(QStringLiteral("1"));
    m_quantidadeDada = false;
}

// --- adding ----------------------------------------------------------------------------------------------

bool TFrmPDV::VerificarItemPesado()
{
    // Only the last line is looked at, and looking moves the cursor there, so callers must not
    // count on the current line afterwards. A weighed line with a quantity of zero is one still
    // waiting for the scale. True means nothing is pending, which includes a sale without lines.
    if (!QryVendaItem->Active() || QryVendaItem->IsEmpty())
        return true;
    QryVendaItem->Last();
    if (Pesado(QryVendaItem->FieldByName(P("BALANCA")).AsString()) &&
        QryVendaItem->FieldByName(P("QUANTIDADE")).AsCurrency() <= Currency()) {
        lbStatus->setText(kAguardando);
        lbStatus->setText(kColoque);
        MsgInforma(QStringLiteral("Produto [") + QryVendaItem->FieldByName(P("DESCRICAO")).AsString() +
                       QStringLiteral("] ainda não foi pesado na balança"),
                   QStringLiteral("Balança"));
        return false;
    }
    return true;
}

void TFrmPDV::AdicionarItem()
{
    // Finds the product, settles quantity and price, then stores the line and shows it. All
    // questions and refusals come before LancarItemVenda, so no message box waits for the cashier
    // while the sale row is locked.
    if (!FVendaIniciada) {
        MsgInforma(QStringLiteral("Inicie uma nova venda, pressionando F3"), QStringLiteral("ATENÇÃO"));
        return;
    }
    if (RecusarVendaAssinada())
        return;
    // The product: the row of the list the operator moved to, else the one whose reference,
    // barcode or code is the typed text. A description alone never chooses: the list's first row
    // is not necessarily the product in the operator's hands.
    const QString digitado = vPesquisa.trimmed();
    // The pick counts only if the field still holds exactly its text, and it is cleared right
    // after being read, so it serves one attempt and cannot leak into the next product.
    const int escolhido = m_escolhaCodigo != 0 && EdtProdutoP->text() == m_escolhaTexto ? m_escolhaCodigo : 0;
    m_escolhaCodigo = 0;
    bool lido = false;
    // The order is the rule: a row reached with the arrows wins over a product picked in the
    // advanced search, which wins over the typed text. The first two go by product code with no
    // text, so a similar reference cannot take their place.
    if (m_listaMovida && QryPesqProd->Active() && !QryPesqProd->IsEmpty())
        lido = LerProduto(QString(), QryPesqProd->FieldByName(P("CODIGO")).AsInteger());
    else if (escolhido != 0)
        lido = LerProduto(QString(), escolhido);
    else if (!digitado.isEmpty())
        lido = LerProduto(digitado.left(30));
    // Read before the timer is stopped, because it tells whether the list is behind the typed
    // text. In that case the search is run again below, so that the choice offered belongs to what
    // was typed.
    const bool pesquisaPendente = TimerPesquisa->isActive();
    TimerPesquisa->stop();
    if (!lido) {
        if (digitado.isEmpty())
            return;
        if (pesquisaPendente || !QryPesqProd->Active())
            PesquisarProdutos();
        if (QryPesqProd->Active() && !QryPesqProd->IsEmpty()) {
            // the text stays, for the operator to choose
            MsgInforma(QStringLiteral("Escolha o produto na lista com as setas e tecle Enter."), QStringLiteral("ATENÇÃO"));
            EdtProdutoP->setFocus();
            return;
        }
        EdtProdutoP->clear();
        MsgInforma(QStringLiteral("Produto \"") + digitado + QStringLiteral("\" informado não existe."));
        return;
    }
    const QString referencia = m_qryProduto->FieldByName(P("REFERENCIA")).AsString();
    EdtProdutoP->clear();
    // While the last line waits for its weight no other product goes in. This exit comes before
    // the cleanup object exists, so the quantity and price already typed are still there
    // afterwards.
    if (!VerificarItemPesado())
        return;

    // Puts the entry back to its resting state on every exit after the object is created, by
    // return or by exception, so the refusals below need no cleanup of their own. It also closes
    // m_qryProduto, whose fields must therefore be read before the method ends.
    struct Final
    {
        TFrmPDV* f;
        ~Final()
        {
            f->m_qryProduto->Close();
            f->EditQtde->setText(QStringLiteral("1"));
            f->m_quantidadeDada = false;
            f->EditValorVenda->clear();
            if (f->QryVendaItem->Active())
                f->QryVendaItem->Last();
            f->EdtProdutoP->setFocus();
        }
    };

    // The quantity is taken into a variable before the field goes back to 1. Text that cannot be
    // read becomes zero here, and the check below tells it apart from an empty field.
    const QString qtdeTexto = EditQtde->text().trimmed();
    const TNumeroDigitado qtdeDada = LerNumeroDigitado(qtdeTexto);
    Currency quantidade = qtdeDada.Ok() ? qtdeDada.Valor : Currency();
    EditQtde->setText(QStringLiteral("1"));
    // "0,350*" before a weighed product's code is its weight; without one it waits for the scale
    const bool pesoDado = m_quantidadeDada && quantidade > Currency();
    Final final{this};
    const QString descricao = m_qryProduto->FieldByName(P("DESCRICAO")).AsString();
    // An empty field and a given zero both arrive as zero, but only the empty one may become 1.
    // "0" or unreadable text is refused, and the message shows the unreadable text as it was
    // typed.
    if (qtdeDada.Leitura != TLeituraNumero::Vazio && quantidade <= Currency()) {
        // a quantity given that comes to nothing is no quantity of 1
        MsgInforma(QStringLiteral("O produto \"%1\" não foi lançado: a quantidade %2 não é maior que 0.")
                       .arg(descricao, qtdeDada.Ok() ? TextoNumeroDigitavel(quantidade) : qtdeTexto),
                   QStringLiteral("ATENÇÃO"));
        return;
    }
    if (quantidade <= Currency())
        quantidade = Currency(1);
    const bool pesado = Pesado(m_qryProduto->FieldByName(P("BALANCA")).AsString().trimmed());
    // Rounding to no decimals shows whether there is a fraction: 2,5 UN is refused because 2,5
    // differs from its rounded value, 3 UN passes, and 2,5 M passes because the unit is a measure.
    if (!pesado && !VendidoPorMedida(m_qryProduto->FieldByName(P("UNIDADE")).AsString())
        && quantidade.Arredondar(0) != quantidade) {
        MsgInforma(QStringLiteral("O produto \"%1\" é vendido inteiro: o campo \"Quantidade\" não aceita %2.")
                       .arg(descricao, TextoNumeroDigitavel(quantidade)),
                   QStringLiteral("ATENÇÃO"));
        return;
    }
    // A weighed product with neither a scale reading nor a typed weight goes in with quantity
    // zero. That zero is what VerificarItemPesado recognises as pending and what PesarItem later
    // replaces with a weighed line.
    if (pesado && !FLeituraPeso && !pesoDado) {
        quantidade = Currency();
        lbStatus->setText(kAguardando);
        lbStatus->setText(kColoque);
    }
    if (m_qryProduto->FieldByName(P("SEM_NCM")).AsInteger() == 1) {
        MsgInforma(QStringLiteral("Produto: \"") + m_qryProduto->FieldByName(P("DESCRICAO")).AsString() +
                       QStringLiteral("\"\rCorrija no cadastro do produto."),
                   QStringLiteral("Código NCM do produto Inválido!"));
        return;
    }
    const TNumeroDigitado precoDado = LerNumeroDigitado(EditValorVenda->text());
    const Currency preco = precoDado.Ok() ? precoDado.Valor : Currency();
    // Used only for the checks here: a typed 4,50 replaces a catalogue 5,99, and with nothing
    // typed 5,99 is checked. LancarItemVenda gets the typed price itself, where zero means the
    // product's own.
    const Currency unitario = preco > Currency() ? preco : m_qryProduto->FieldByName(P("PRC_VENDA")).AsCurrency();
    if (preco < Currency() || unitario < Currency()) {
        MsgInforma(PrecoNegativo(m_qryProduto->FieldByName(P("DESCRICAO")).AsString()), QStringLiteral("ATENÇÃO"));
        return;
    }
    // a weighing goes on with a line the cashier has already accepted; a price below a cent is
    // charged as 0,00 and asked as such
    if (unitario.Arredondar(2) == Currency() && !FLeituraPeso
        && !ExibirPergunta(QStringLiteral("PDV"), QStringLiteral("Preço Zerado"),
                           QStringLiteral("O produto \"") + m_qryProduto->FieldByName(P("DESCRICAO")).AsString() +
                               QStringLiteral("\" está com preço 0,00. Deseja vender assim mesmo?"),
                           QStringLiteral("PERGUNTA"), QString()))
        return;
    const bool exigirSaldo = Parametros->Alerta.EstoqueNegativo == u"NAO";
    const int venda = CodigoVenda();
    // The next number is only proposed here; FItemID advances after the line is stored, so a
    // refusal or an exception does not use up a number.
    const bool inserido = LancarItemVenda(venda, FItemID + 1, quantidade, *m_qryProduto, preco, exigirSaldo);
    if (!inserido) {
        MsgInforma(QStringLiteral("Qtd Maior que o saldo em estoque: Produto \"") + referencia + QStringLiteral("\"."));
        return;
    }
    ++FItemID;
    // Tries to add just the new row to the screen, and falls back to reloading the lines and the
    // sale when the open datasets do not allow it.
    if (!MostrarItemLancado(venda, FItemID)) {
        AbrirItens();
        ReabrirTabela();
    }
    QryVendaItem->Last();
    AtualizarTotais();
}

bool TFrmPDV::LerProduto(const QString& texto, int codigo)
{
    // Text of digits alone may also be a product code, unless the caller gave one. Nine digits at
    // most always fit an int, the largest being 999999999; a 13-digit barcode is therefore looked
    // up only as text.
    if (codigo < 0 && !texto.isEmpty() && texto.size() <= 9) {
        bool numero = true;
        for (QChar c : texto)
            numero = numero && c.isDigit();
        if (numero)
            codigo = texto.toInt();
    }
    m_qryProduto->Close();
    m_qryProduto->ParamByName(P("EMP")).SetAsInteger(Sistema->Empresa());
    if (texto.isEmpty())
        m_qryProduto->ParamByName(P("TEXTO")).Clear(); // an empty reference or barcode row is no match
    else
        m_qryProduto->ParamByName(P("TEXTO")).SetAsString(texto);
    m_qryProduto->ParamByName(P("CODIGO")).SetAsInteger(codigo);
    m_qryProduto->Open();
    return !m_qryProduto->IsEmpty();
}

bool TFrmPDV::MostrarItemLancado(int venda, int item)
{
    // The shortcut is valid only when both datasets are at rest and show this very sale. With
    // another sale open or an edit under way the row could land in the wrong place, so the answer
    // is false and the caller reloads.
    if (!QryVendaItem->Active() || QryVendaItem->State() != TDataSetState::dsBrowse
        || QryVendaItem->ParamByName(P("ID")).AsInteger() != venda || CodigoVenda() != venda
        || QryVenda->State() != TDataSetState::dsBrowse)
        return false;
    // the totals item entry writes into the sale row (GravarTotaisVenda)
    QryVenda->RefreshRecord({P("QTDE_PRODUTOS"), P("VALOR_PRODUTOS"), P("QTDITENSCANCELADOS"), P("QTDITENSBALANCA"),
                             P("VLR_DESCONTO"), P("ALIQ_DESCONTO"), P("TOTAL_NF"), P("VLR_CUSTO_PRODUTO"), P("VLR_PIS"),
                             P("VLR_COFINS"), P("ICMS_VALOR")});
    // The refresh above names the same fields that GravarTotaisVenda updates. A total added there
    // must be added to that list as well, or the screen keeps its old value until the next full
    // reload.
    return QryVendaItem->AcrescentarRegistro({venda, item});
}

// --- weighing ----------------------------------------------------------------------------------------------

void TFrmPDV::ConfigurarBalanca()
{
    // The settings are read again for each weighing, so a change made while the sale is open takes
    // effect at once.
    CarregarConfigBalanca();
    const TParametrosBalanca& b = Parametros->Balanca;
    TCrvBALModelo modelo = TCrvBALModelo::balNenhum;
    TCrvBAL::ModeloDeNome(b.BalancaModelo, modelo);
    CrvBAL1->Modelo = modelo;
    CrvBAL1->Porta = b.BalancaPorta;
    CrvBAL1->Velocidade = b.BalancaVelocidade;
    CrvBAL1->TimeOut = b.BalancaTimeOut;
    // Port and speed are demanded only when a model is set. Without a model the method ends
    // normally, and PesarItem then asks for the weight by hand.
    if (modelo != TCrvBALModelo::balNenhum) {
        if (b.BalancaPorta.trimmed().isEmpty())
            throw ECrvException(QStringLiteral("Porta de conexão a balança não foi configurada!"));
        if (b.BalancaVelocidade <= 0)
            throw ECrvException(QStringLiteral("Velocidade de conexão a balança não foi configurada!"));
    }
}

int TFrmPDV::TempoLeituraPeso = 10000;

void TFrmPDV::PesarItem()
{
    // Weighs the line under the cursor, not necessarily the last one. A positive weight goes to
    // AplicarPeso, which replaces the line; any other outcome leaves the line as it was.
    if (!QryVendaItem->Active() || QryVendaItem->IsEmpty())
        return;
    if (RecusarVendaAssinada())
        return;
    if (!Pesado(QryVendaItem->FieldByName(P("BALANCA")).AsString())) {
        MsgInforma(QStringLiteral("Peso não se aplica a esse produto."), QStringLiteral("Balança"));
        return;
    }
    ConfigurarBalanca();
    if (CrvBAL1->Modelo == TCrvBALModelo::balNenhum) {
        FLeituraPeso = true;
        // Clears the flag even if AplicarPeso throws. It has to stay true during that call, since
        // AdicionarItem uses it to accept the weight and to skip the zero-price question; left on
        // afterwards, the next weighed product would not wait for the scale.
        struct Fim { bool& b; ~Fim() { b = false; } } fim{FLeituraPeso};
        const Currency peso = InformarPesoManual();
        if (peso > Currency())
            AplicarPeso(peso);
        return;
    }
    Currency peso;
    {
        // Declared before the scale is activated, so the scale is released on every way out,
        // including an exception. The block ends before the messages below, so the scale is not
        // held while a message box is open.
        struct Fim
        {
            TFrmPDV* f;
            ~Fim()
            {
                f->FLeituraPeso = false;
                f->CrvBAL1->Desativar();
                f->CrvBAL1->MonitorarBalanca = false;
            }
        } fim{this};
        CrvBAL1->MonitorarBalanca = true;
        CrvBAL1->Ativar();
        FLeituraPeso = true;
        lbStatus->setText(kAguardando);
        peso = CrvBAL1->LePeso(TempoLeituraPeso);
        if (peso > Currency()) {
            AplicarPeso(peso);
            return;
        }
    }
    QString msg;
    // A reading that is not positive carries its reason as a whole number. A value that matches
    // none of the cases leaves the text empty, and no message is shown.
    switch (int(peso.Trunc())) {
    case TCrvBAL::PesoSemResposta: msg = QStringLiteral("TimeOut (coloque o produto sobre a Balança)\r\nTente nova leitura do peso."); break;
    case TCrvBAL::PesoInstavel: msg = QStringLiteral("Peso Instável.\r\nTente nova leitura do peso."); break;
    case TCrvBAL::PesoNegativo: msg = QStringLiteral("Peso Negativo."); break;
    case TCrvBAL::PesoIlegivel: msg = QStringLiteral("Peso não foi recebido."); break;
    case TCrvBAL::PesoSobrecarga: msg = QStringLiteral("Sobrecarga de Peso."); break;
    default: break;
    }
    if (!msg.isEmpty())
        MsgInforma(msg, QStringLiteral("Balança"));
}

void TFrmPDV::AplicarPeso(Currency peso)
{
    // the line is weighed to the gram; a reading below it leaves the line waiting, never sold as 1
    if (peso.Arredondar(3) <= Currency()) {
        MsgInforma(QStringLiteral("Peso %1 kg não chega a 1 grama: pese o produto novamente.").arg(TextoNumeroDigitavel(peso)),
                   QStringLiteral("Balança"));
        return;
    }
    // Copied first, because ExcluirItem reloads the lines and the cursor then stands on another
    // row or on none.
    const QString codigo = QryVendaItem->FieldByName(P("CODIGOBARRA")).AsString();
    const int item = QryVendaItem->FieldByName(P("ITEM")).AsInteger();
    const QString descricao = QryVendaItem->FieldByName(P("DESCRICAO")).AsString();
    // the line goes with what it took from stock (nothing for a line not yet weighed), the
    // weighed one comes
    ExcluirItem(CodigoVenda(), item, descricao, codigo);
    // From here the weighing runs as an ordinary entry: the barcode finds the product and the
    // quantity field carries the weight in three decimals, 0,35 as 0,350. The old line is already
    // gone, so the check for a pending line does not stop its own replacement.
    EdtProdutoP->setText(codigo);
    EditQtde->setText(peso.ToBR(3, false));
    AdicionarItem();
    lbStatus->clear();
}

bool TFrmPDV::RecusarComPagamento()
{
    // True means refused, with the payment message already shown, so the caller only has to
    // return. The signed sale is tested first, because deleting payments would not open it again.
    if (RecusarVendaAssinada())
        return true;
    if (!FPagamentoIniciado)
        return false;
    MsgInforma(QStringLiteral("Exclua todos pagamentos realizados antes de cancelar item.\r\n\r\nDica: pressione F5 "
                              "para abrir tela de pagamentos."),
               QStringLiteral("Pagamento já foi iniciado"));
    return true;
}

void TFrmPDV::RecarregarItens()
{
    AbrirItens();
    ReabrirTabela();
    // The status is cleared before the check at the end, which writes it again if the last line
    // still waits for its weight. That check is made for its message; its answer is not needed
    // here.
    lbStatus->clear();
    QryVendaItem->Last();
    AtualizarTotais();
    VerificarItemPesado();
}

// --- removing ------------------------------------------------------------------------------------------------

void TFrmPDV::ExcluirItem(int idVenda, int item, const QString&, const QString& codigoBarra)
{
    const TAtoEmCurso ato = IniciarAtoSemDireito("CancelamentoItemVenda", Sistema->Empresa(), nullptr, idVenda);
    // Leaves by exception rather than by a plain return, so that AplicarPeso does not go on and
    // add the weighed line beside the one that was not removed.
    if (!ato)
        throw EAbortSilencioso();
    // the stock comes back under read committed, as it went (see LancarItemVenda)
    AlterarDocumento(idVenda, [&](TCrvConexao&) {
        // The line goes first and the totals follow in the same unit, since they are summed again
        // from the lines left in the table.
        ExcluirItemVenda(idVenda, item, codigoBarra, true, true);
        GravarTotaisVenda(idVenda);
    }, TIsolamento::Confirmado);
    RecarregarItens();
}

void TFrmPDV::CancelarItem()
{
    if (!FVendaIniciada || !QryVendaItem->Active() || QryVendaItem->IsEmpty())
        return;
    if (RecusarComPagamento())
        return;
    TFrmExcluirItem d(this);
    if (d.exec() != QDialog::Accepted)
        return;
    // Text that is not a number converts to 0 and leaves by the same path as an empty field.
    // Locate also moves the cursor to the chosen line, so the barcode read below is that line's
    // own.
    const int numero = d.EditNumItem->text().trimmed().toInt();
    if (numero == 0 || !QryVendaItem->Locate(P("ITEM"), {numero}))
        return;
    const int venda = CodigoVenda();
    const QString codigo = QryVendaItem->FieldByName(P("CODIGOBARRA")).AsString();
    ExcluirItem(venda, numero, QString(), codigo);
}

void TFrmPDV::RemoverPorCodigoBarras()
{
    if (!FVendaIniciada || !QryVendaItem->Active() || QryVendaItem->IsEmpty())
        return;
    if (RecusarComPagamento())
        return;
    {
        // the window removes the line, renumbers and totals in its one act
        TFrmRemoveProduto d(QryVendaItem, this);
        d.exec();
        // Nothing was removed, so the lines on screen are still right and need no reload.
        if (!d.Removido)
            return;
    }
    AbrirItens();
    ReabrirTabela();
    QryVendaItem->Last();
    AtualizarTotais();
}

// --- discount and search ---------------------------------------------------------------------------------------

void TFrmPDV::DescontoItem()
{
    if (!FVendaIniciada || !QryVendaItem->Active() || QryVendaItem->IsEmpty())
        return;
    if (RecusarVendaAssinada())
        return;
    if (FPagamentoIniciado) {
        MsgInforma(QStringLiteral("Pagamento já foi iniciado. Desconto não é mais permitido."));
        return;
    }
    TFrmDescontoVenda d(this);
    // The dialog gets the line's present percentage and total before it opens, as it needs the
    // total to turn a percentage into a value and back.
    d.EditDesconto->setText(QryVendaItem->FieldByName(P("DESCONTO")).AsCurrency().ToBR(2, false));
    d.FReceber = QryVendaItem->FieldByName(P("VLR_TOTAL")).AsCurrency();
    if (d.exec() != QDialog::Accepted)
        return;
    const Currency percentual = RoundABNT(d.Percentual(), 2);
    const int venda = CodigoVenda();
    const int item = QryVendaItem->FieldByName(P("ITEM")).AsInteger();
    const QString codigo = QryVendaItem->FieldByName(P("CODIGOBARRA")).AsString();
    const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, venda);
    if (!ato)
        return;
    AlterarDocumento(venda, [&](TCrvConexao&) {
        // The value is passed beside the percentage because the rounded percentage loses cents:
        // 10,00 off a 300,00 line is 3,33 %, which alone would give back 9,99.
        AplicarDescontoItemVenda(venda, item, codigo, percentual, d.ValorDigitado());
        GravarTotaisVenda(venda);
    });
    AbrirItens();
    ReabrirTabela();
    // Reopening the lines loses the cursor, so the discounted line is found again by its number
    // before the labels are filled from it.
    QryVendaItem->Locate(P("ITEM"), {item});
    AtualizarTotais();
}

void TFrmPDV::PesquisaAvancada()
{
    if (!FVendaIniciada)
        return;
    if (RecusarComPagamento())
        return;
    if (const TClasseRegistrada* c = ObterClasse(QStringLiteral("TFrmPesqProdutoAvancado"))) {
        // The guarded pointer becomes null if the window is destroyed while it is shown; the cast
        // and the delete below both accept null. The description and code are copied out before
        // the delete.
        QPointer<QWidget> f = c->Criar(this);
        f->setWindowFlags(Qt::Dialog);
        ExibirModal(f);
        const auto* pesquisa = qobject_cast<TFrmPesqProdutoAvancado*>(f.data());
        const QString descricao = pesquisa ? pesquisa->vDescricao : QString();
        const int codigo = pesquisa ? pesquisa->vCodigo : 0;
        delete f.data();
        if (!descricao.trimmed().isEmpty()) {
            // the product itself is chosen, not its description: Enter sells it, however many
            // products share the words; room is left for a quantity typed after it
            EdtProdutoP->setText(descricao.toUpper().left(EdtProdutoP->maxLength() - 7));
            // Recorded after the text is set, and the text is read back from the field, so that
            // what is remembered is exactly what the field holds. AdicionarItem compares the two
            // and would ignore the pick over any difference.
            m_escolhaCodigo = codigo;
            m_escolhaTexto = EdtProdutoP->text();
        }
    }
    EdtProdutoP->setFocus();
}

// --- totals -------------------------------------------------------------------------------------------------------

void TFrmPDV::CalcularVenda()
{
    if (!FVendaIniciada || CodigoVenda() < 1) {
        AtualizarTotais();
        return;
    }
    {
        // The block closes the act as soon as the totals are written, before the screen is
        // reloaded.
        const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, CodigoVenda());
        if (!ato)
            throw EAbortSilencioso();
        GravarTotaisVenda(CodigoVenda());
    }
    // The current line is remembered by number, with 0 for none, because reloading the table may
    // move the cursor.
    const int item = QryVendaItem->Active() && !QryVendaItem->IsEmpty() ? QryVendaItem->FieldByName(P("ITEM")).AsInteger() : 0;
    ReabrirTabela();
    if (item > 0)
        QryVendaItem->Locate(P("ITEM"), {item});
    AtualizarTotais();
}

void TFrmPDV::AtualizarTotais()
{
    // The labels go to zero first, so each early exit leaves an empty display and not the figures
    // of an earlier line or sale.
    lblQtde->setText(QStringLiteral("0"));
    lblPrecoUnit->setText(QStringLiteral("0,00"));
    lblTotalItem->setText(QStringLiteral("0,00"));
    lblValorTotal->setText(QStringLiteral("0,00"));
    if (!FVendaIniciada || CodigoVenda() < 1 || !QryVendaItem->Active() || QryVendaItem->IsEmpty())
        return;
    if (QryVenda->FieldByName(P("VALOR_PRODUTOS")).AsCurrency() > Currency() &&
        QryVendaItem->FieldByName(P("STATUS")).AsString() != u"C") {
        // The line's labels come from the current row of QryVendaItem and the grand total from
        // QryVenda, so both must be up to date before this is called. A line of 20,00 with 1,80 of
        // substitution shows 21,80.
        const Currency q = QryVendaItem->FieldByName(P("QUANTIDADE")).AsCurrency();
        lblQtde->setText(Pesado(QryVendaItem->FieldByName(P("BALANCA")).AsString()) ? FormatarPeso(q) : FormatarQuantidade(q));
        lblPrecoUnit->setText(QryVendaItem->FieldByName(P("VLR_UNIT")).AsCurrency().ToBR(2));
        // what the line costs the customer: its substitution included, as its document states it
        lblTotalItem->setText((QryVendaItem->FieldByName(P("VLR_TOTAL")).AsCurrency() +
                               QryVendaItem->FieldByName(P("VLR_ICMSST")).AsCurrency()).ToBR(2));
        lblValorTotal->setText(QStringLiteral("R$ ") + QryVenda->FieldByName(P("TOTAL_NF")).AsCurrency().ToBR(2));
    }
}

// --- consumer, salesperson, manual weight ----------------------------------------------------------------------------

QString TFrmPDV::LerDocumentoCliente()
{
    // An empty text covers both no open sale and a dialog that was cancelled; InformarCPF passes
    // it on to mCliente in either case.
    if (!FVendaIniciada)
        return QString();
    TFrmCPFCNPJ d(this);
    if (d.exec() == QDialog::Accepted)
        return d.EditDocumento->text();
    return QString();
}

void TFrmPDV::InformarCPF()
{
    if (!FVendaIniciada)
        return;
    // the consumer is in the signed document
    if (RecusarVendaAssinada())
        return;
    mCliente.GetCliente(LerDocumentoCliente());
    lbStatus->clear();
    // The general notice is shown first and gives way to the client's name when one is known.
    if (!mCliente.Documento.isEmpty()) {
        lbStatus->setText(QStringLiteral("[CPF foi informado pelo Cliente]"));
        if (!mCliente.Nome.isEmpty())
            lbStatus->setText(QStringLiteral("CLIENTE: ") + mCliente.Nome);
    }
    const int venda = CodigoVenda();
    const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, venda);
    if (!ato)
        return;
    AlterarDocumento(venda, [&](TCrvConexao&) { AtualizarClienteVenda(venda, mCliente.IDCliente, mCliente.Documento); });
    ReabrirTabela();
}

void TFrmPDV::SelecionarVendedor()
{
    CheckCaixaFechado();
    if (!FVendaIniciada)
        return;
    TFrmConsVendedor d(this);
    // The dialog starts from the salesperson already on the sale, or 0 when there is none. Its
    // result code is not tested, because it hands back the row under the cursor however it is
    // left.
    d.idVendedor = QryVenda->Active() && !QryVenda->IsEmpty() ? QryVenda->FieldByName(P("ID_VENDEDOR")).AsInteger() : 0;
    d.exec();
    if (QryVenda->Active() && CodigoVenda() > 0) {
        const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, CodigoVenda());
        if (!ato)
            return;
        // An id of 0 is stored as null, so the sale has no salesperson instead of pointing to a
        // number that is not one.
        ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE VENDAS SET ID_VENDEDOR=:V WHERE CODIGO=:ID"),
                                    {{P("V"), d.idVendedor > 0 ? QVariant(d.idVendedor) : QVariant()}, {P("ID"), CodigoVenda()}});
        ReabrirTabela();
        lbVendedor->setText(QStringLiteral("Vendedor:") + d.vNome);
    }
}

Currency TFrmPDV::InformarPesoManual()
{
    // Zero is the answer for every case without a usable weight: no line, a cancelled dialog,
    // unreadable text or a negative number. PesarItem applies only a weight above zero, so in all
    // of them the line keeps waiting.
    if (!FVendaIniciada || !QryVendaItem->Active() || QryVendaItem->IsEmpty())
        return Currency();
    TFrmInformarPesoManual d(this);
    if (d.exec() != QDialog::Accepted)
        return Currency();
    const TNumeroDigitado n = LerNumeroDigitado(d.EditPeso->text());
    const Currency peso = n.Valor;
    if (!n.Ok() || peso < Currency())
        return Currency();
    return peso;
}

/*
 * Composes the figures of a note: the operation and its rates, what each line brings to the tax
 * calculation, and how charges and instalments are split. The operation is built from the company
 * first and the customer after. Each line becomes a set of tax inputs, reading its product itself
 * or taking a row from the batch reader. TributosDaNota then needs the whole list at once, because
 * freight, insurance and other charges are shared out by net value. The SQL statements here only
 * read.
 */
#include "NFeCalculos.h"

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "CrvQuery.h"
#include "TributosDoBalcao.h"
#include "pcnNFe.h"

namespace {
Currency R2(Currency v) { return RoundABNT(v, 2); }
} // namespace

QList<TParcelaNFe> CalcularParcelasNFe(Currency total, Currency acrescimo, Currency desconto, const QList<int>& dias,
                                       const QDate& emissao, int diaVencimento, bool restoNaPrimeira)
{
    // Surcharge and discount once, on the total (applying them again to each instalment left the
    // last one a large negative remainder).
    total = total + CalcularPercentual(total, acrescimo);
    // The discount falls on the total already raised: 100.00 with 10% of each becomes 110.00 and
    // then 99.00, not 100.00.
    total = total - CalcularPercentual(total, desconto);
    // One value is asked for per day row, and the loop indexes `dias` by the value's position, so
    // the split must not return more values than there are rows.
    const QList<Currency> valores = DividirEmParcelas(R2(total), static_cast<int>(dias.size()), restoNaPrimeira);
    QList<TParcelaNFe> parcelas;
    for (int i = 0; i < valores.size(); ++i)
        parcelas.append({i + 1, VencimentoParcela(emissao, dias[i], diaVencimento), valores[i]});
    return parcelas;
}

TDirecaoCFOP DirecaoCFOP(int cfop)
{
    // Integer division leaves the thousands: 5102 gives 5, an exit. A code with fewer than four
    // digits gives 0 and one starting with 4 gives 4, both without direction.
    switch (cfop / 1000) {
    case 1:
    case 2:
    case 3:
        return TDirecaoCFOP::Entrada;
    case 5:
    case 6:
    case 7:
        return TDirecaoCFOP::Saida;
    default:
        return TDirecaoCFOP::Nenhuma;
    }
}

QString NaturezaOperacao(const QString& descricaoCFOP)
{
    constexpr int kTamanho = 60;
    const QString texto = descricaoCFOP.trimmed().toUpper();
    // Past this return the text has at least 61 characters, so position 60 can be read; a space
    // there means that the first 60 end with a whole word.
    if (texto.size() <= kTamanho)
        return texto;
    // a word that runs past the limit is left out whole
    const qsizetype espaco = texto.at(kTamanho) == QLatin1Char(' ') ? kTamanho : texto.lastIndexOf(QLatin1Char(' '), kTamanho - 1);
    // With no space to cut at, the search gives -1 and the single long word is cut at 60
    // characters.
    return espaco > 0 ? texto.left(espaco).trimmed() : texto.left(kTamanho);
}

// Compared as text after trimming: "3 " is a return, "03" is not.
bool FinalidadeDevolucao(const QString& finalidade) { return finalidade.trimmed() == u"3"; }

namespace {

Currency Coluna(const TCrvQuery& q, const char* nome)
{
    // A null column counts as zero, so the callers can add and compare without testing for it.
    const TCrvField& f = q.FieldByName(QLatin1String(nome));
    return f.IsNull() ? Currency() : f.AsCurrency();
}

} // namespace

bool ConsumidorFinalDaNota(const QString& marca)
{
    const QString m = marca.trimmed().toUpper();
    return m == u"1" || m == u"S" || m == u"SIM";
}

TOperacaoTributos OperacaoDaNota(int idCliente, bool consumidorFinal)
{
    TOperacaoTributos op = OperacaoDaEmpresa();
    op.ConsumidorFinal = consumidorFinal;
    // With no customer the operation keeps the company's own values plus the note's mark; a code
    // missing from the register ends the same way below.
    if (idCliente <= 0)
        return op;
    TQueryPtr c = AbrirQuery(QStringLiteral("SELECT END_UF, CONTRIBUINTE_ICMS, INSC_ESTADUAL FROM CAD_CLIENTES WHERE CODIGO = :C"),
                             {{QStringLiteral("C"), idCliente}});
    if (c->IsEmpty())
        return op;
    // as the recipient's group reads it: a contributor (1, with its registration) or an exempt one
    // (2) may resell; anyone else buys as a final consumer, who bears no ST and owes the
    // destination its share. A contributor buying for its own use is a final consumer too, who
    // pays the destination's share itself (CF art. 155 §2º VIII a; LC 87/1996 art. 4º §2º I)
    const TDestinatarioICMS d = DestinatarioICMS(c->FieldByName(QStringLiteral("CONTRIBUINTE_ICMS")).AsString(),
                                                 c->FieldByName(QStringLiteral("INSC_ESTADUAL")).AsString());
    op.Contribuinte = d.Contribuinte();
    op.ConsumidorFinal = consumidorFinal || !d.Contribuinte();
    const QString uf = c->FieldByName(QStringLiteral("END_UF")).AsString().trimmed().toUpper();
    op.UFDestinatario = uf;
    op.Exterior = uf == u"EX";
    op.DifalBaseDupla = Parametros->Empresa.DifalBaseDupla.contains(uf);
    TQueryPtr a = AbrirQuery(QStringLiteral("SELECT ALIQ_INTERNA, ALIQ_FCP FROM ALIQUOTAS_UF WHERE UF = :U"),
                             {{QStringLiteral("U"), uf}});
    // A state without a row in the table leaves both destination rates as OperacaoDaEmpresa
    // returned them.
    if (!a->IsEmpty()) {
        op.AliqInternaDestino = Coluna(*a, "ALIQ_INTERNA");
        op.AliqFCPDestino = Coluna(*a, "ALIQ_FCP");
    }
    return op;
}

namespace {
// a product's register as a line's fill and its tax inputs read it, and what the sale's NFC-e
// states of it besides (its PIS and COFINS codes, scale and fuel)
const char* const kColunasDoProduto =
    "CODIGO, REFERENCIA, EMPRESA, DESCRICAO, ID_NCM, ID_CEST, UNIDADE, PRC_VENDA, PRC_CUSTO, CFOP_DENTRO_ESTADO, "
    "CFOP_FORA_ESTADO, ID_CST_ORIGEM, ID_CST_ICMS, ID_CSOSN_ICMS, ALIQ_ICMS, ALIQ_ICMS1, ALIQ_ICMS_FCP, REDBC_ICMS, "
    "REDBC_ICMSST, PDIF_ICMS, ALIQ_IPI, ALIQ_PIS, ALIQ_COFINS, ADREM_ICMS, CODIGO_FABRICANTE, ID_CST_PIS, ID_CST_COFINS, "
    "INDESCALA, ID_ANP, DESCANP";
// within the engine's limit for a list, and a few statement texts for any number of lines
constexpr qsizetype kPorBloco = 16;
} // namespace

// These members are defaulted here because the header only declares TCrvQuery, and destroying a
// unique_ptr to it needs the complete type. A move keeps the indexes valid, since they hold block
// and row numbers instead of pointers.
TProdutosDasLinhas::TProdutosDasLinhas() = default;
TProdutosDasLinhas::~TProdutosDasLinhas() = default;
TProdutosDasLinhas::TProdutosDasLinhas(TProdutosDasLinhas&&) noexcept = default;
TProdutosDasLinhas& TProdutosDasLinhas::operator=(TProdutosDasLinhas&&) noexcept = default;

// `condicao` is put into the statement as it stands, so it must be a column name from the code,
// never typed text; the values themselves are bound as parameters.
void TProdutosDasLinhas::Ler(const QString& condicao, const QVariantList& valores, const QVariantHash& fixos)
{
    // 40 values make blocks of 16, 16 and 8. An empty list runs no statement, so an empty IN () is
    // not sent.
    for (qsizetype i = 0; i < valores.size(); i += kPorBloco) {
        const QVariantList bloco = valores.mid(i, kPorBloco);
        QStringList nomes;
        // Each block starts from a fresh copy of the fixed parameters; a fixed one named V0 to V15
        // could be overwritten by a value.
        QVariantHash parametros = fixos;
        for (qsizetype j = 0; j < bloco.size(); ++j) {
            nomes.append(QStringLiteral(":V%1").arg(j));
            parametros.insert(QStringLiteral("V%1").arg(j), bloco[j]);
        }
        Guardar(AbrirQuery(QStringLiteral("SELECT %1 FROM CAD_PRODUTOS WHERE %2 IN (%3)")
                               .arg(QLatin1String(kColunasDoProduto), condicao, nomes.join(u',')),
                           parametros));
    }
}

// Takes ownership of the open query and indexes its rows by code and by normalised reference. The
// block number is taken before the push, so it is the position the query will have. Rows count
// from 1, as Linha passes them to SetRecNo. A repeated key points to the last row read.
void TProdutosDasLinhas::Guardar(std::unique_ptr<TCrvQuery> q)
{
    const int b = static_cast<int>(m_blocos.size());
    int n = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        ++n;
        m_codigos.insert(q->FieldByName(QStringLiteral("CODIGO")).AsInteger(), {b, n});
        m_referencias.insert(q->FieldByName(QStringLiteral("REFERENCIA")).AsString().trimmed().toUpper(), {b, n});
    }
    m_blocos.push_back(std::move(q));
}

TProdutosDasLinhas TProdutosDasLinhas::DoPedido(int pedido, int empresa)
{
    // each line's product by the register's index of references, the order's lines by theirs
    QStringList colunas;
    // The prefix keeps names that both tables have, such as REFERENCIA, from being ambiguous in
    // the join. Splitting at commas works only while the list holds plain column names, with no
    // function calls.
    for (const QString& c : QString::fromLatin1(kColunasDoProduto).split(u','))
        colunas.append(QStringLiteral("P.") + c.trimmed());
    TProdutosDasLinhas r;
    // Only the order's reference is trimmed and upper-cased; the register's is compared as stored.
    // Two lines with one reference bring the same product twice, which the index absorbs.
    r.Guardar(AbrirQuery(QStringLiteral("SELECT %1 FROM PEDIDOS_ITENS I JOIN CAD_PRODUTOS P ON P.EMPRESA = :E AND "
                                        "P.REFERENCIA = UPPER(TRIM(I.REFERENCIA)) WHERE I.CODIGO = :P")
                             .arg(colunas.join(QStringLiteral(", "))),
                         {{QStringLiteral("E"), empresa}, {QStringLiteral("P"), pedido}}));
    return r;
}

TProdutosDasLinhas TProdutosDasLinhas::PorCodigos(const QList<int>& codigos)
{
    // Codes not above zero and repeated ones are dropped: 7, 0, 7, 9 asks for 7 and 9 only.
    QVariantList unicos;
    for (int c : codigos)
        if (c > 0 && !unicos.contains(c))
            unicos.append(c);
    TProdutosDasLinhas r;
    r.Ler(QStringLiteral("CODIGO"), unicos, {});
    return r;
}

// Returns the block's own query moved to the row, not a copy. The next lookup that lands in the
// same block moves it again, so read what is needed from one product before asking for another,
// and do not keep the pointer beyond this object's life.
const TCrvQuery* TProdutosDasLinhas::Linha(std::pair<int, int> onde)
{
    TCrvQuery& q = *m_blocos[static_cast<size_t>(onde.first)];
    q.SetRecNo(onde.second);
    return &q;
}

const TCrvQuery* TProdutosDasLinhas::Codigo(int codigo)
{
    const auto i = m_codigos.constFind(codigo);
    return i == m_codigos.cend() ? nullptr : Linha(*i);
}

const TCrvQuery* TProdutosDasLinhas::Referencia(const QString& referencia)
{
    // Normalised as Guardar does for its keys; the two must change together or lookups would miss.
    const auto i = m_referencias.constFind(referencia.trimmed().toUpper());
    return i == m_referencias.cend() ? nullptr : Linha(*i);
}

TItemTributos ItemDaLinha(TCrvQuery& linha)
{
    const int produto = linha.FieldByName(QStringLiteral("ID_PRODUTO")).AsInteger();
    TQueryPtr p = AbrirQuery(QStringLiteral("SELECT ID_CST_ORIGEM, ID_CST_ICMS, ID_CSOSN_ICMS, ALIQ_ICMS, ALIQ_ICMS1, "
                                            "ALIQ_ICMS_FCP, REDBC_ICMS, REDBC_ICMSST, PDIF_ICMS, ALIQ_IPI, ALIQ_PIS, ALIQ_COFINS, ADREM_ICMS, CODIGO_FABRICANTE, "
                                            "EMPRESA FROM CAD_PRODUTOS "
                                            "WHERE CODIGO = :C"),
                             {{QStringLiteral("C"), produto}});
    // The query stays alive until the other overload returns, and the result holds no pointer to
    // its row.
    return ItemDaLinha(linha, p->IsEmpty() ? nullptr : p.get());
}

TItemTributos ItemDaLinha(TCrvQuery& linha, const TCrvQuery* p)
{
    TItemTributos i;
    i.Quantidade = Coluna(linha, "QUANTIDADE");
    // A missing or non-positive quantity counts as one, as PreencherItem states it on the note, so
    // figures and quantity agree.
    if (i.Quantidade <= Currency())
        i.Quantidade = Currency(1);
    i.ValorUnitario = Coluna(linha, "VLR_UNIT");
    i.PercentualDesconto = Coluna(linha, "DESCONTO");
    // The percentage wins: with DESCONTO 5 and VLR_DESCONTO 10.00 only the 5% is passed on. The
    // amount is read when there is no percentage.
    if (i.PercentualDesconto <= Currency())
        i.ValorDesconto = Coluna(linha, "VLR_DESCONTO");
    i.Outros = Coluna(linha, "VLR_OUTROS");
    // Without a product only the line's own amounts are filled.
    if (!p)
        return i;
    const int produto = linha.FieldByName(QStringLiteral("ID_PRODUTO")).AsInteger();
    LerTributosDoProduto(i, *p);
    if (i.CST == 60 || i.CSOSN == 500) {
        // the ICMS withheld before, from the product's last purchase line: a substitute supplier
        // states it as VBCST/VICMSST, a reseller as VBCSTRET/VICMSSTRET; base and value both
        // lines entered by hand name the product by its manufacturer's code only, so the
        // purchase must be the product's company's (another company may share the code)
        const QString fabricante = p->FieldByName(QStringLiteral("CODIGO_FABRICANTE")).AsString().trimmed();
        // Purchases with no substitution figures are skipped even when newer; among the rest the
        // latest entry wins, undated ones come last and the higher ID breaks a tie. A product
        // without a manufacturer's code is searched with a control character, since a blank would
        // match purchase lines whose PRODUTO is blank.
        TQueryPtr c = AbrirQuery(QStringLiteral("SELECT FIRST 1 I.QUANTIDADE, I.QTD_SALDO, I.VBCST, I.VICMSST, I.VBCSTRET, "
                                                "I.VICMSSTRET, I.VICMSSUBSTITUTO, I.ICMS_VALOR, I.PST, I.PICMSST "
                                                "FROM COMPRAS_ITENS I JOIN COMPRAS C ON C.CODIGO = I.CODIGO "
                                                "WHERE C.EMPRESA = :E AND (I.IDPRODUTO = :P OR I.PRODUTO = :F) AND "
                                                "(COALESCE(I.VBCSTRET, 0) > 0 OR COALESCE(I.VICMSSTRET, 0) > 0 OR "
                                                "COALESCE(I.VBCST, 0) > 0 OR COALESCE(I.VICMSST, 0) > 0) "
                                                "ORDER BY I.DATAENTRADA DESC NULLS LAST, I.ID DESC"),
                                 {{QStringLiteral("E"), p->FieldByName(QStringLiteral("EMPRESA")).AsInteger()},
                                  {QStringLiteral("P"), produto},
                                  {QStringLiteral("F"), fabricante.isEmpty() ? QStringLiteral("\x01") : fabricante}});
        if (!c->IsEmpty()) {
            // Takes the first column when it is above zero, otherwise the second. Each figure
            // chooses by itself, so a null or zero QTD_SALDO falls back to QUANTIDADE without
            // affecting the others.
            const auto primeiro = [&](const char* a, const char* b) {
                return Coluna(*c, a) > Currency() ? Coluna(*c, a) : Coluna(*c, b);
            };
            // the purchase's figures are for what it put in stock (a box of 12 is 12 units sold)
            i.CompraQuantidade = primeiro("QTD_SALDO", "QUANTIDADE");
            i.CompraBaseSTRetida = primeiro("VBCSTRET", "VBCST");
            i.CompraICMSSTRetido = primeiro("VICMSSTRET", "VICMSST");
            i.CompraICMSSubstituto = primeiro("VICMSSUBSTITUTO", "ICMS_VALOR");
            i.CompraAliqST = primeiro("PST", "PICMSST");
        }
    }
    return i;
}

void PercentuaisDoGLP(TComb& comb, int idProduto)
{
    // Cleared before the fuel is tested, so a reused group does not keep the shares of an earlier
    // product.
    comb.pGLP = comb.pGNn = comb.pGNi = Currency();
    if (comb.cProdANP != 210203001)
        return;
    TQueryPtr p = AbrirQuery(QStringLiteral("SELECT PGLP, PGNN, PGNI FROM CAD_PRODUTOS WHERE CODIGO = :C"),
                             {{QStringLiteral("C"), idProduto}});
    if (p->IsEmpty())
        return;
    comb.pGLP = Coluna(*p, "PGLP");
    comb.pGNn = Coluna(*p, "PGNN");
    comb.pGNi = Coluna(*p, "PGNI");
}

// Calculates twice: a first pass gives each line's net value, the weight for the split, and a
// second gives the final figures with the shares in place. `itens` is a copy, so the caller's
// inputs stay as they were.
QList<TTributosItem> TributosDaNota(QList<TItemTributos> itens, const TOperacaoTributos& op, Currency frete,
                                    Currency seguro, Currency outros)
{
    QList<Currency> pesos;
    for (const TItemTributos& i : itens) {
        const TTributosItem t = CalcularTributosItem(i, op);
        pesos.append(t.vProd - t.vDesc);
    }
    // Freight of 10.00 over lines worth 30.00 and 70.00 net gives 3.00 and 7.00.
    const QList<Currency> fretes = RatearPorValor(RoundABNT(frete, 2), pesos);
    const QList<Currency> seguros = RatearPorValor(RoundABNT(seguro, 2), pesos);
    // the note's other charges beyond those its lines already hold are split like freight
    Currency dasLinhas;
    for (const TItemTributos& i : itens)
        dasLinhas += RoundABNT(i.Outros, 2);
    // With 15.00 on the note and lines holding 2.00 and 3.00, the remaining 10.00 is split. With
    // 4.00 on the note the difference is negative, nothing is split and the lines keep their own
    // charges.
    const Currency alem = RoundABNT(outros, 2) - dasLinhas;
    const QList<Currency> demais = RatearPorValor(alem > Currency() ? alem : Currency(), pesos);
    QList<TTributosItem> r;
    for (qsizetype n = 0; n < itens.size(); ++n) {
        // Freight and insurance replace what the input held, while other charges are added to the
        // line's own. A position missing from a split reads as zero.
        itens[n].Frete = fretes.value(n);
        itens[n].Seguro = seguros.value(n);
        itens[n].Outros = RoundABNT(itens[n].Outros, 2) + demais.value(n);
        r.append(CalcularTributosItem(itens[n], op));
    }
    return r;
}

QString FaltaNoProduto(const TItemTributos& item, const TOperacaoTributos& op, int idProduto)
{
    // The product is looked up only when something lacks, so a complete line costs no query here.
    const QString falta = FaltaParaTributos(item, op);
    if (falta.isEmpty())
        return {};
    TQueryPtr p = AbrirQuery(QStringLiteral("SELECT REFERENCIA, DESCRICAO FROM CAD_PRODUTOS WHERE CODIGO = :C"),
                             {{QStringLiteral("C"), idProduto}});
    // The three texts go in through one call, so a "%1" inside a description is not taken for a
    // placeholder.
    return QStringLiteral("O produto %1 - %2 tem ICMS por substituição tributária e falta %3 no seu cadastro.")
        .arg(p->FieldByName(QStringLiteral("REFERENCIA")).AsString().trimmed(),
             p->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed(), falta);
}

QString EspecieParcelaNFe(const QString& tipoPagamento)
{
    return tipoPagamento.trimmed().toUpper() == u"FBOLETO" ? QStringLiteral("FBOLETO") : QStringLiteral("CREDITOLOJA");
}

QString DocumentoParcelaNFe(int numero, const QString& serie, int parcela)
{
    // A blank series becomes "0": note 15, instalment 2 gives "15-0/002". The three digits are a
    // minimum, so instalment 1000 is written whole.
    const QString s = serie.trimmed().isEmpty() ? QStringLiteral("0") : serie.trimmed();
    return QStringLiteral("%1-%2/%3").arg(numero).arg(s).arg(parcela, 3, 10, QLatin1Char('0'));
}

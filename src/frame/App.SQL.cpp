/*
 * Supplies the program's queries on its main connection and answers small questions about
 * products, clients, prices, CFOPs and payment forms. A look-up passes fixed SQL and bound values
 * to a helper, gets an open query back, reads a field or tests for a row, and lets the query go
 * with its owner. The shared product look-up compares references trimmed and in upper case within
 * the current company, while numeric codes are matched directly. TTransacaoRotina makes several
 * statements atomic, alone or inside a transaction already open. The company, its state and
 * default CFOPs come from the shared Sistema and Parametros objects.
 */
#include "App.SQL.h"

#include "App.Funcoes.h"
#include "CrvValidador.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "uBaseDados.h"

// The connection of BaseDados wins while that object exists; otherwise ConexaoGlobal is used. It
// is evaluated at each call, so a query created later follows a change of either.
TCrvConexao* ConexaoPrincipal()
{
    return BaseDados ? &BaseDados->DBConexao : ConexaoGlobal;
}

// The pointer passed in takes ownership of the new query, and one it already held is destroyed.
// With semConexao the query gets no connection at all.
void CriarQuery(TQueryPtr& Query, bool semConexao)
{
    Query = std::make_unique<TCrvQuery>(semConexao ? nullptr : ConexaoPrincipal());
    Query->DisableControls();
}

TQueryPtr CriarQuery(bool semConexao)
{
    TQueryPtr q;
    CriarQuery(q, semConexao);
    return q;
}

// Opens a statement with its values bound by name, so text from the user doesn't become part of
// the SQL. The caller owns the query, which is already open.
TQueryPtr AbrirQuery(const QString& sql, const QVariantHash& parametros)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    for (auto it = parametros.begin(); it != parametros.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q;
}

// Gives the length in characters of a table's text columns, by column name. Each table is read
// from the system tables once and then kept, so a column altered while the program runs still
// shows its old length.
const QHash<QString, int>& TamanhosColunasTexto(const QString& tabela)
{
    static QHash<QString, QHash<QString, int>> lidos;
    // The database's name is part of the key, so equal table names in two databases don't share an
    // entry.
    const QString banco = ConexaoPrincipal()->NomeBanco() + u'|' + tabela;
    const auto achado = lidos.constFind(banco);
    if (achado != lidos.constEnd())
        return *achado;
    QHash<QString, int> tamanhos;
    // Firebird pads the names in its system tables with blanks; without TRIM the keys of the map
    // would not match plain column names. The comparison with TABELA is exact, and unquoted names
    // are stored in upper case.
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS rf "
                                           "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                                           "WHERE rf.RDB$RELATION_NAME = :TABELA AND f.RDB$FIELD_TYPE IN (14, 37)"),
                            {{QStringLiteral("TABELA"), tabela}});
    for (; !q->Eof(); q->Next())
        tamanhos.insert(q->Fields(0).AsString(), q->Fields(1).AsInteger());
    return *lidos.insert(banco, tamanhos);
}

void NovaQuery(TQueryPtr& Query, bool semConexao)
{
    CriarQuery(Query, semConexao);
}

// Leaves the pointer null, so a second call does nothing.
void LiberarQuery(TQueryPtr& Query)
{
    if (Query) {
        Query->Close();
        Query.reset();
    }
}

// Takes part in the transaction already open on the connection or starts its own, and remembers
// which in m_propria. A routine can therefore be called alone or from within a larger one.
TTransacaoRotina::TTransacaoRotina(TCrvConexao* conexao) : m_conexao(conexao ? conexao : ConexaoPrincipal())
{
    if (!m_conexao->InTransaction()) {
        m_conexao->StartTransaction();
        m_propria = true;
    }
}

// Reached with m_propria still set when the routine left without Commit, through an exception or
// an early return. In a joined transaction nothing is undone here; that is up to whoever opened
// it.
TTransacaoRotina::~TTransacaoRotina()
{
    if (m_propria)
        m_conexao->Rollback();
}

// Does nothing in a joined transaction, so an inner routine can't end the outer one's work early.
// The flag is cleared before the commit, so the destructor doesn't roll back after it, even if the
// commit raises.
void TTransacaoRotina::Commit()
{
    if (m_propria) {
        m_propria = false;
        m_conexao->Commit();
    }
}

// --- look-ups -----------------------------------------------------------------

namespace {

using Parametros_t = std::initializer_list<std::pair<const char*, QVariant>>;

// The short form of AbrirQuery for this unit's look-ups, taking the parameters as a list of
// literal names and values.
TQueryPtr Abrir(const QString& sql, Parametros_t parametros)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    for (const auto& [nome, valor] : parametros)
        q->ParamByName(QString::fromLatin1(nome)).SetValue(valor);
    q->Open();
    return q;
}

// " ab12 " becomes "AB12". The comparison in SQL is with the column as stored, so references are
// expected there in this form.
QString RefNormalizada(const QString& referencia)
{
    return referencia.trimmed().toUpper();
}

// The current company's product by reference (trimmed, upper case).
TQueryPtr ProdutoPorReferencia(const QString& referencia)
{
    return Abrir(QStringLiteral("SELECT * FROM CAD_PRODUTOS WHERE REFERENCIA=:REFERENCIA AND EMPRESA=:EMPRESA"),
                 {{"REFERENCIA", RefNormalizada(referencia)}, {"EMPRESA", Sistema->Empresa()}});
}

// No company filter here, unlike the look-up by reference: a code finds its product in whichever
// company it belongs to.
TQueryPtr ProdutoPorCodigo(int codigo)
{
    return Abrir(QStringLiteral("SELECT * FROM CAD_PRODUTOS WHERE CODIGO=:CODIGO"), {{"CODIGO", codigo}});
}

// The product named by a reference, else by a code (as BuscarValorProduto finds it).
TQueryPtr ProdutoPorReferenciaOuCodigo(const QString& texto)
{
    // The reference has priority: the text 123 finds the product whose reference is 123 before the
    // one whose code is 123.
    TQueryPtr q = ProdutoPorReferencia(texto);
    if (!q->IsEmpty())
        return q;
    int codigo = BuscarCodigoProduto(texto);
    if (codigo == 0) {
        // Text that isn't a whole number ends as code 0. A query is opened even then, so callers
        // get the table's columns and can ask for a field whether or not there is a row.
        bool ok = false;
        codigo = texto.trimmed().toInt(&ok);
        if (!ok)
            codigo = 0;
    }
    return ProdutoPorCodigo(codigo);
}

TQueryPtr ClientePorCodigo(int codigo)
{
    return Abrir(QStringLiteral("select * from CAD_CLIENTES where CODIGO=:CODIGO"), {{"CODIGO", codigo}});
}

// The client's row with only `colunas` (a fixed list of the code's): the whole row is wide, and a
// document asks these at every line it checks.
TQueryPtr ColunasDoCliente(int codigo, const char* colunas)
{
    // The column list goes into the text because names can't be bound. Callers can read no other
    // columns from the result than those they listed.
    return Abrir(QStringLiteral("SELECT %1 FROM CAD_CLIENTES WHERE CODIGO=:CODIGO").arg(QLatin1String(colunas)), {{"CODIGO", codigo}});
}

} // namespace

int BuscarCodigoProduto(const QString& referencia)
{
    TQueryPtr q = ProdutoPorReferencia(referencia);
    return q->IsEmpty() ? 0 : q->FieldByName(QStringLiteral("CODIGO")).AsInteger();
}

Currency BuscarValorProduto(const QString& referenciaOuCodigo, const QString& campo)
{
    TQueryPtr q = ProdutoPorReferenciaOuCodigo(referenciaOuCodigo);
    const TCrvField& f = q->FieldByName(campo); // a column the table lacks raises, found or not
    return q->IsEmpty() ? Currency() : f.AsCurrency();
}

// The second look-up runs whenever the first gives blank text, but it can change the result only
// when no product has the reference, since a product found by reference is found again.
QString BuscarCampoProduto(const QString& referenciaOuCodigo, const QString& campo)
{
    TQueryPtr q = ProdutoPorReferencia(referenciaOuCodigo);
    QString r = q->FieldByName(campo).AsString().trimmed();
    if (r.isEmpty()) {
        TQueryPtr p = ProdutoPorReferenciaOuCodigo(referenciaOuCodigo);
        r = p->FieldByName(campo).AsString().trimmed();
    }
    return r;
}

// A product without a valid code isn't in the map, and value() then gives an empty string.
QString GTINDoProduto(int codigo) { return GTINDosProdutos({codigo}).value(codigo); }

// Finds one valid barcode per product with few statements instead of one per product. A product
// with none is left out of the map.
QHash<int, QString> GTINDosProdutos(const QList<int>& codigos)
{
    QList<int> unicos;
    // Repeated codes would waste places in the list; the first occurrence is kept, in order.
    for (int c : codigos)
        if (!unicos.contains(c))
            unicos.append(c);
    QHash<int, QString> r;
    // a few hundred codes per statement, well inside the engine's limit for a list
    constexpr qsizetype kPorComando = 500;
    // 1200 distinct codes make three statements, of 500, 500 and 200.
    for (qsizetype i = 0; i < unicos.size(); i += kPorComando) {
        const QList<int> bloco = unicos.mid(i, kPorComando);
        QStringList nomes;
        QVariantHash parametros;
        for (qsizetype j = 0; j < bloco.size(); ++j) {
            // The names start again at C0 in each block, which is why the list and the parameters
            // are built anew inside the loop.
            nomes.append(QStringLiteral(":C%1").arg(j));
            parametros.insert(QStringLiteral("C%1").arg(j), bloco[j]);
        }
        // The same list fills both halves of the UNION, so a value bound once serves in two
        // places.
        const QString lista = nomes.join(u',');
        // the column the purchase import fills first, then the codes typed in the product's grid
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO, CODIGO_BARRA, 0 AS ORDEM, 0 AS ID FROM CAD_PRODUTOS WHERE CODIGO IN (%1) "
                                                "UNION ALL SELECT ID_PRODUTO, COD_BARRAS, 1, ID FROM CAD_PRODUTOS_CODBARRAS "
                                                "WHERE ID_PRODUTO IN (%1) ORDER BY 1, 3, 4")
                                     .arg(lista),
                                 parametros);
        // The rows come by product, the register's own column first (ORDEM 0) and then the grid's
        // codes by ID. The first valid one is kept, so an invalid code in the register gives way
        // to a valid one from the grid.
        for (q->First(); !q->Eof(); q->Next()) {
            const int codigo = q->Fields(0).AsInteger();
            const QString gtin = q->Fields(1).AsString().trimmed();
            // the register keeps the code as typed ("789-1000100103"); a document takes its digits
            if (!r.contains(codigo) && !gtin.isEmpty() && ValidarGTIN(gtin))
                r.insert(codigo, SomenteNumeros(gtin));
        }
    }
    return r;
}

QString BuscarDescricaoProduto(const QString& referencia)
{
    return ProdutoPorReferencia(referencia)->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed();
}

Currency BuscarPrecoVendaProduto(const QString& referencia)
{
    return ProdutoPorReferencia(referencia)->FieldByName(QStringLiteral("PRC_VENDA")).AsCurrency();
}

// COUNT gives one row even when nothing matches, so the field can be read without testing for an
// empty result.
bool ExisteProdutoReferencia(const QString& referencia)
{
    TQueryPtr q = Abrir(QStringLiteral("SELECT COUNT(*) AS RETORNO FROM CAD_PRODUTOS WHERE REFERENCIA=:REFERENCIA "
                                       "AND EMPRESA=:EMPRESA"),
                        {{"REFERENCIA", RefNormalizada(referencia)}, {"EMPRESA", Sistema->Empresa()}});
    return q->FieldByName(QStringLiteral("RETORNO")).AsInteger() > 0;
}

// The number of the price table is matched against CODIGO, which in TPRECO_REFERENCIAS is not a
// product's code.
bool ExisteProdutoTabelaPreco(int tabela, const QString& referencia)
{
    TQueryPtr q = Abrir(QStringLiteral("SELECT CODIGO FROM TPRECO_REFERENCIAS WHERE CODIGO=:CODIGO AND "
                                       "REFERENCIA=:REFERENCIA"),
                        {{"CODIGO", tabela}, {"REFERENCIA", RefNormalizada(referencia)}});
    return !q->IsEmpty();
}

// The price alone doesn't tell a missing entry from one priced at zero; ExisteProdutoTabelaPreco
// answers that.
Currency BuscarPrecoTabela(int tabela, const QString& referencia)
{
    TQueryPtr q = Abrir(QStringLiteral("SELECT PRC_VENDA FROM TPRECO_REFERENCIAS WHERE CODIGO=:CODIGO AND "
                                       "REFERENCIA=:REFERENCIA"),
                        {{"CODIGO", tabela}, {"REFERENCIA", RefNormalizada(referencia)}});
    return q->FieldByName(QStringLiteral("PRC_VENDA")).AsCurrency();
}

// The outer join keeps the product when CAD_NCM has no match, so the answer is true both for a
// product with no NCM and for one whose NCM isn't registered. A reference that finds no product
// gives false.
bool ProdutoSemNCM(const QString& referencia)
{
    TQueryPtr q = Abrir(QStringLiteral(" SELECT * FROM CAD_PRODUTOS P\n LEFT JOIN CAD_NCM NCM ON NCM.CODIGO = P.ID_NCM\n"
                                       " WHERE NCM.CODIGO IS NULL\n AND P.EMPRESA=:EMPRESA\n AND P.REFERENCIA=:REFERENCIA"),
                        {{"EMPRESA", Sistema->Empresa()}, {"REFERENCIA", referencia}});
    return !q->IsEmpty();
}

// Goes from the product to its supplier and returns the document's digits alone. Text that isn't a
// number, or an unknown product, gives an empty string.
QString BuscarCNPJFornecedorProduto(const QString& codigoProduto)
{
    bool ok = false;
    const int codigo = codigoProduto.trimmed().toInt(&ok);
    if (!ok)
        return QString();
    TQueryPtr p = Abrir(QStringLiteral(" SELECT FORNECEDOR, CODIGO_FABRICANTE FROM CAD_PRODUTOS \n WHERE CODIGO=:IDCODIGO  "),
                        {{"IDCODIGO", codigo}});
    if (p->IsEmpty())
        return QString();
    TQueryPtr f = Abrir(QStringLiteral("SELECT CPF_CNPJ FROM CAD_FORNECEDOR WHERE CODIGO=:CODIGO"),
                        {{"CODIGO", p->FieldByName(QStringLiteral("FORNECEDOR")).AsInteger()}});
    return SomenteNumeros(f->FieldByName(QStringLiteral("CPF_CNPJ")).AsString().trimmed());
}

// Returns a line from the latest entry date of the product, with its tax amounts brought down to
// one unit, or null when there is no purchase. The caller owns the result.
std::unique_ptr<TCompraItemFiscal> BuscarUltimaCompraItem(const QString& codigoProduto)
{
    const QString codigo = codigoProduto.trimmed();
    if (codigo.isEmpty())
        return nullptr;
    bool ok = false;
    const int id = codigo.toInt(&ok);
    if (!ok)
        return nullptr;
    TQueryPtr p = Abrir(QStringLiteral(" SELECT FIRST 1 CODIGO, CODIGO_FABRICANTE FROM CAD_PRODUTOS \n WHERE CODIGO=:IDCODIGO  "),
                        {{"IDCODIGO", id}});
    // Purchases are linked by the manufacturer's code, not by the product's own, so the register
    // has to be read first.
    const QString fabricante = p->FieldByName(QStringLiteral("CODIGO_FABRICANTE")).AsString();
    TQueryPtr q = Abrir(QStringLiteral(" SELECT FIRST 1 * FROM COMPRAS_ITENS \n WHERE \n"
                                       " DATAENTRADA=(SELECT MAX(DATAENTRADA) FROM COMPRAS_ITENS WHERE PRODUTO=:SPRODUTO)  \n"
                                       " AND  \n PRODUTO=:SPRODUTO  "),
                        {{"SPRODUTO", fabricante}});
    if (q->IsEmpty())
        return nullptr;
    auto r = std::make_unique<TCompraItemFiscal>();
    auto m = [&](const char* c) { return q->FieldByName(QString::fromLatin1(c)).AsCurrency(); };
    r->ID = q->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    r->CodFabricante = q->FieldByName(QStringLiteral("PRODUTO")).AsString();
    r->Descricao = q->FieldByName(QStringLiteral("DESCRICAO")).AsString();
    // The quantity has to be set before the per-unit amounts below, since porUnidade divides by
    // it. Percentages are copied as they are because they don't depend on quantity.
    r->QTDE = m("QUANTIDADE");
    r->PICMS = m("ICMS");
    r->PREDBCST = m("PREDBCST");
    r->PICMSST = m("PICMSST");
    r->PST = m("PST");
    r->PREDBCEfet = m("PREDBCEFET");
    r->PICMSEfet = m("PICMSEFET");
    // per-unit values; a line without quantity has none
    auto porUnidade = [&](const char* c) { return r->QTDE.IsZero() ? Currency() : m(c) / r->QTDE; };
    // An ICMS of 90.00 on 12 units becomes 7.50 here, ready to be multiplied by the quantity of
    // another document.
    r->VICMS = porUnidade("ICMS_VALOR");
    r->VBCST = porUnidade("VBCST");
    r->VICMSST = porUnidade("VICMSST");
    r->VBCSTRet = porUnidade("VBCSTRET");
    r->VICMSSTRet = porUnidade("VICMSSTRET");
    r->VICMSSubstituto = porUnidade("VICMSSUBSTITUTO");
    r->VBCEfet = porUnidade("VBCEFET");
    r->VICMSEfet = porUnidade("VICMSEFET");
    return r;
}

// Delete and insert share a transaction, so a failed insert doesn't cost the product its previous
// photo path.
void GravarFotoProduto(int idProduto, const QString& caminho)
{
    TCrvConexao* c = ConexaoPrincipal();
    TTransacaoRotina t(c);
    c->ExecSQL(QStringLiteral(" DELETE FROM CAD_PRODUTOS_FOTOS \n WHERE CODIGO=:IDPRODUTO  "), {{QStringLiteral("IDPRODUTO"), idProduto}});
    c->ExecSQL(QStringLiteral(" INSERT INTO CAD_PRODUTOS_FOTOS (CODIGO, FOTO_PATH) VALUES (:CODIGO, :FOTO_PATH) "),
               {{QStringLiteral("CODIGO"), idProduto}, {QStringLiteral("FOTO_PATH"), caminho}});
    t.Commit();
}

TQueryPtr AbrirClientePorDocumento(const QString& documento)
{
    const QString doc = documento.trimmed();
    const QString digitos = SomenteNumeros(doc);
    // The register may hold a document bare or with its mask, so both are searched. Fourteen
    // digits take the CNPJ mask, other lengths the CPF one.
    const QString mascarado = digitos.size() == 14 ? FormatarCNPJ(digitos) : FormatarCPF(digitos);
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT * FROM CAD_CLIENTES WHERE ((CAD_CLIENTES.CPF_CNPJ = :DOC) or "
                             "(CAD_CLIENTES.CPF_CNPJ = :DOCMASCARA))"));
    q->ParamByName(QStringLiteral("DOC")).SetAsString(doc);
    q->ParamByName(QStringLiteral("DOCMASCARA")).SetAsString(mascarado);
    q->Open();
    return q;
}

TQueryPtr AbrirClientePorCodigo(int idCliente)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT * FROM CAD_CLIENTES WHERE CODIGO=:CODIGO"));
    q->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(idCliente);
    q->Open();
    return q;
}

QString BuscarCampoCliente(int idCliente, const QString& campo)
{
    return ClientePorCodigo(idCliente)->FieldByName(campo).AsString().trimmed();
}

// Unlike BuscarCampoCliente, this changes the case but keeps surrounding blanks.
QString BuscarCampoClienteMaiusculo(int idCliente, const QString& campo)
{
    return ClientePorCodigo(idCliente)->FieldByName(campo).AsString().toUpper();
}

QString BuscarCampoTransportadora(int idTransportadora, const QString& campo)
{
    TQueryPtr q = Abrir(QStringLiteral(" select * from CAD_TRANSPORTADORA where CODIGO=:CODIGO"), {{"CODIGO", idTransportadora}});
    return q->FieldByName(campo).AsString().trimmed();
}

// Two spellings are accepted, S and SIM, in upper case; other content counts as not blocked.
bool ClienteBloqueado(int idCliente)
{
    const QString b = ColunasDoCliente(idCliente, "BLOQUEADO")->FieldByName(QStringLiteral("BLOQUEADO")).AsString();
    return b == u"S" || b == u"SIM";
}

// With no client, or one that isn't registered, the sale is treated as inside the state. A
// registered client is compared exactly with the company's UF.
bool ClienteMesmaUF(int idCliente)
{
    if (idCliente <= 0)
        return true;
    TQueryPtr q = ColunasDoCliente(idCliente, "END_UF");
    if (q->IsEmpty())
        return true;
    return q->FieldByName(QStringLiteral("END_UF")).AsString() == Parametros->Empresa.UF;
}

// Gives the client's own CFOP and nothing else; BuscarCFOPCliente is the one that falls back to
// the defaults.
int BuscarCFOPCadastroCliente(int idCliente)
{
    return ColunasDoCliente(idCliente, "CFOP")->FieldByName(QStringLiteral("CFOP")).AsInteger();
}

int BuscarCFOPCliente(int idCliente)
{
    TQueryPtr q = ColunasDoCliente(idCliente, "CFOP, END_UF");
    if (q->IsEmpty())
        return 0;
    // A CFOP set in the client's register overrides the choice by state made below.
    const int proprio = q->FieldByName(QStringLiteral("CFOP")).AsInteger();
    if (proprio > 0)
        return proprio;
    return q->FieldByName(QStringLiteral("END_UF")).AsString() == Parametros->Empresa.UF ? Parametros->CFOP.VendaUFInterno
                                                                                       : Parametros->CFOP.VendaUFExterno;
}

// Here the product decides the code and the client only the side of the state border. A client
// that isn't found gives 0, without looking at the product.
int BuscarCFOPProduto(int idCliente, int idProduto)
{
    TQueryPtr c = ClientePorCodigo(idCliente);
    if (c->IsEmpty())
        return 0;
    TQueryPtr p = ProdutoPorCodigo(idProduto);
    const bool fora = c->FieldByName(QStringLiteral("END_UF")).AsString() != Parametros->Empresa.UF;
    return p->FieldByName(fora ? QStringLiteral("CFOP_FORA_ESTADO") : QStringLiteral("CFOP_DENTRO_ESTADO")).AsInteger();
}

// Cut to 60 characters, whereas BuscarDetalheCFOP returns its text at full length.
QString BuscarDescricaoCFOP(int cfop)
{
    TQueryPtr q = Abrir(QStringLiteral("SELECT DESCRICAO FROM CAD_CFOP WHERE CODIGO=:CODIGO"), {{"CODIGO", cfop}});
    return q->FieldByName(QStringLiteral("DESCRICAO")).AsString().toUpper().left(60);
}

QString BuscarDetalheCFOP(int cfop)
{
    TQueryPtr q = Abrir(QStringLiteral("SELECT DETALHE FROM CAD_CFOP WHERE CODIGO=:CODIGO"), {{"CODIGO", cfop}});
    return q->FieldByName(QStringLiteral("DETALHE")).AsString().toUpper();
}

QString BuscarTipoPagamento(int idFormaPagto)
{
    TQueryPtr q = Abrir(QStringLiteral("SELECT TIPO_PAGAMENTO FROM CAD_FORMAPAGTO WHERE CODIGO=:CODIGO"), {{"CODIGO", idFormaPagto}});
    return q->FieldByName(QStringLiteral("TIPO_PAGAMENTO")).AsString().toUpper();
}

QString BuscarNomeFormaPagto(int idFormaPagto)
{
    TQueryPtr q = Abrir(QStringLiteral("SELECT NOME FROM CAD_FORMAPAGTO WHERE CODIGO=:CODIGO"), {{"CODIGO", idFormaPagto}});
    return q->FieldByName(QStringLiteral("NOME")).AsString();
}

QString BuscarNomeAdministrador(int idAdministrador)
{
    // An id below 1 stands for the administrator set for the current company.
    const int codigo = idAdministrador < 1 ? Parametros->Empresa.IDAdm : idAdministrador;
    TQueryPtr q = Abrir(QStringLiteral("SELECT NOME FROM ADMINISTRADOR WHERE CODIGO=:CODIGO"), {{"CODIGO", codigo}});
    return q->FieldByName(QStringLiteral("NOME")).AsString();
}

// Returned as stored, mask included if it has one; BuscarCNPJFornecedorProduto strips it to
// digits.
QString BuscarCNPJContador(int idContador)
{
    TQueryPtr q = Abrir(QStringLiteral("SELECT CNPJ FROM CONTADOR WHERE CODIGO=:CODIGO"), {{"CODIGO", idContador}});
    return q->FieldByName(QStringLiteral("CNPJ")).AsString();
}

// One value goes to the four permissions on the rows the user already has in that company. Being
// an UPDATE, it creates no row for a user without any.
void DefinirPermissoesUsuario(int idUsuario, const QString& simNao, int empresa)
{
    ConexaoPrincipal()->ExecSQL(
        QStringLiteral(" UPDATE PERMISSAO_USUARIO SET\n PERMISSAO_VISUALIZAR=:SIMNAO,PERMISSAO_INCLUIR=:SIMNAO,"
                       "PERMISSAO_EDITAR=:SIMNAO,PERMISSAO_EXCLUIR=:SIMNAO\n WHERE\n IDUSUARIO=:IDUSUARIO AND IDEMPRESA=:IDEMPRESA"),
        {{QStringLiteral("SIMNAO"), simNao}, {QStringLiteral("IDUSUARIO"), idUsuario}, {QStringLiteral("IDEMPRESA"), empresa}});
}

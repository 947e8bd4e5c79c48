/*
 * Splits SQL scripts into statements, runs them one by one, and builds a new database from the
 * scripts and CSV tables stored in the library's resources. Text goes from a resource to the
 * splitter, which keeps each statement's starting line, then to the runner, which records failures
 * and decides by its mode whether to go on. The creation routine makes the file, loads the base
 * schema in strict mode and then fills the states and municipalities, which need the schema's
 * tables. The upgrade steps are only looked up here, by number, and handed back as text. Failures
 * leave the loading routines as EScriptSql, while the runner itself reports them by its return
 * value.
 */
#include "SqlScript.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include "CaravoRoot.h"
#include "FirebirdDatabase.h"

// the scripts live in a resource of this static library
static void IniciarRecursosSql()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside the
    // anonymous one below. Without the call the linker may drop the resource's registration and
    // the scripts would not be found.
    Q_INIT_RESOURCE(CaravoSql);
}

namespace {

// Skips blanks and comments from position i; returns the new position.
int PularBrancosEComentarios(const QString& s, int i, int& linha)
{
    // `linha` is advanced, not set: it grows by one for each line break passed, inside block
    // comments too, so the caller's count stays in step with the returned position.
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\n') {
            ++linha;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // Stops on the line break instead of passing it, so the next turn of the loop counts
            // that line.
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            i += 2;
            while (i < n && !(s[i] == u'*' && i + 1 < n && s[i + 1] == u'/')) {
                if (s[i] == u'\n')
                    ++linha;
                ++i;
            }
            // Steps over the closing mark; a block comment left open ends at the end of the text,
            // never past it.
            i = qMin(n, i + 2);
        } else {
            break;
        }
    }
    return i;
}

// The line count is thrown away here, since the caller has already noted where the statement
// starts. Comments further inside the text stay in it.
QString SemComentariosIniciais(const QString& texto)
{
    int linha = 0;
    return texto.mid(PularBrancosEComentarios(texto, 0, linha)).trimmed();
}

// Matches a whole statement whose terminator has already been cut off, so "SET TERM ^ ;" arrives
// as "SET TERM ^" and captures "^".
const QRegularExpression& ReSetTerm()
{
    static const QRegularExpression re(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

// Walks the script once, with `inicio` and `linhaInicio` marking the statement being read. A
// terminator counts only outside quotes and comments. Take "SET TERM ^ ;", a procedure body, then
// "SET TERM ; ^": the first makes "^" the terminator, the semicolons in the body no longer split
// it, and the last brings ";" back. Neither SET TERM is returned as a statement.
QList<TSqlComando> DividirScriptSql(const QString& script)
{
    QList<TSqlComando> comandos;
    QString terminador = QStringLiteral(";");
    const int n = script.size();
    int linha = 1;
    int i = PularBrancosEComentarios(script, 0, linha);
    int inicio = i;
    int linhaInicio = linha;

    // Ends the statement at `fim`, exclusive. Text that is empty once leading comments are gone
    // adds nothing, so a doubled terminator or a closing comment makes no statement.
    auto fechar = [&](int fim) {
        const QString texto = SemComentariosIniciais(script.mid(inicio, fim - inicio));
        if (!texto.isEmpty()) {
            const auto m = ReSetTerm().match(texto);
            if (m.hasMatch())
                terminador = m.captured(1);
            else
                comandos.append({texto, linhaInicio});
        }
    };

    while (i < n) {
        const QChar c = script[i];
        if (c == u'\'' || c == u'"') {
            // A quoted text or identifier is jumped over whole, so a terminator or comment mark
            // within it has no effect; its line breaks are still added to the count.
            const int fim = FimEntreAspas(script, i);
            linha += script.mid(i + 1, fim - i).count(u'\n');
            i = fim + 1;
        } else if ((c == u'-' && i + 1 < n && script[i + 1] == u'-')
                   || (c == u'/' && i + 1 < n && script[i + 1] == u'*')) {
            // Skipped only for the search: the comment stays in the statement's text, but a quote
            // or terminator written in it is not seen.
            i = PularBrancosEComentarios(script, i, linha);
        } else if (script.mid(i, terminador.size()) == terminador) {
            fechar(i);
            i = PularBrancosEComentarios(script, i + terminador.size(), linha);
            // Taken after the blanks and comments, so the line reported for a failure is that of
            // the statement's first word, not of the comment above it.
            inicio = i;
            linhaInicio = linha;
        } else {
            if (c == u'\n')
                ++linha;
            ++i;
        }
    }
    // The last statement may come without a terminator.
    fechar(n);
    return comandos;
}

// Tells by the server's message whether a failed statement had already done its work in an earlier
// run. The match is on English message text in lower case; a message it does not know counts as a
// real failure.
bool FalhaJaExistente(const QString& comando, const QString& mensagem)
{
    const QString m = mensagem.toLower();
    if (m.contains(QStringLiteral("already exists")))
        return true;
    if (m.contains(QStringLiteral("second primary key")))
        return true;
    // a column or domain of that name is already in the system tables
    if (m.contains(QStringLiteral("violation of primary or unique key constraint"))
        && (m.contains(QStringLiteral("rdb$relation_fields")) || m.contains(QStringLiteral("rdb$fields"))))
        return true;
    // a rename whose old column is gone: the rename was already done
    static const QRegularExpression reRenomear(
        QStringLiteral("^ALTER\\s+TABLE\\s+\\S+\\s+ALTER\\s+(COLUMN\\s+)?\\S+\\s+TO\\s+\\S+$"),
        QRegularExpression::CaseInsensitiveOption);
    // "does not exist" alone would also cover real errors, so it is accepted only when the
    // statement is a column rename, such as ALTER TABLE T ALTER COLUMN A TO B.
    if (reRenomear.match(comando.simplified()).hasMatch() && m.contains(QStringLiteral("does not exist")))
        return true;
    return false;
}

TSqlScript::TSqlScript(const QSqlDatabase& banco, TModoScript modo)
    : Modo(modo)
    , m_banco(banco)
{
}

// Returns false at the first failure the mode does not let pass, and statements already run stay
// in the database. True does not mean there were no failures: those passed over are in m_falhas.
// The lists and the count start afresh at each call, so one object can run several scripts.
bool TSqlScript::Executar(const QString& script)
{
    static const QRegularExpression reCommit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // These are directives of the isql tool, not statements for the server, and would fail if
    // sent.
    static const QRegularExpression reSetIgnorado(
        QStringLiteral("^SET\\s+(AUTODDL|SQL\\s+DIALECT|NAMES|BAIL|ECHO)\\b"), QRegularExpression::CaseInsensitiveOption);
    m_falhas.clear();
    m_fatal = TFalhaScript{};
    m_executados = 0;
    for (const TSqlComando& comando : DividirScriptSql(script)) {
        // every statement commits by itself, so COMMIT has nothing left to do
        if (reCommit.match(comando.Texto).hasMatch() || reSetIgnorado.match(comando.Texto).hasMatch())
            continue;
        QSqlQuery q(m_banco);
        if (q.exec(comando.Texto)) {
            ++m_executados;
            continue;
        }
        TFalhaScript falha;
        falha.Linha = comando.Linha;
        falha.Comando = comando.Texto;
        // The server's own text comes first because the test for what already exists reads it; the
        // general text serves only when that one is empty.
        falha.Mensagem = q.lastError().databaseText().trimmed();
        if (falha.Mensagem.isEmpty())
            falha.Mensagem = q.lastError().text();
        falha.JaExistente = FalhaJaExistente(comando.Texto, falha.Mensagem);
        m_falhas.append(falha);
        // Continuar passes over every failure, JaExistente only those recognised as already done,
        // and another mode, such as Estrito, stops even at these.
        const bool segue = Modo == TModoScript::Continuar || (Modo == TModoScript::JaExistente && falha.JaExistente);
        if (!segue) {
            m_fatal = falha;
            return false;
        }
    }
    return true;
}

QString TSqlScript::Descrever(const TFalhaScript& falha)
{
    // The message and the statement go in through a single arg call, so a "%1" or "%3" inside the
    // SQL or the message is not taken for a place to fill.
    return QStringLiteral("Falha no comando SQL (linha %1): %2\r\n\r\n%3")
        .arg(falha.Linha)
        .arg(falha.Mensagem, falha.Comando);
}

// The base class holds the message as UTF-8 for what(); the QString is kept beside it so no
// conversion back is needed.
EScriptSql::EScriptSql(const QString& mensagem)
    : std::runtime_error(mensagem.toStdString())
    , m_mensagem(mensagem)
{
}

namespace {

// One upgrade step: its number and name together form the name of its script in the resources.
struct TPassoAtualizacao
{
    int passo;
    const char* nome;
};

// Must stay in ascending order, since the first and last entries are taken as the range of steps.
// Numbers may be missing, as 27 is, and each entry needs a resource of the matching name.
constexpr TPassoAtualizacao kPassos[] = {
    {3, "CriaTabelaFinCartao"}, {4, "Atualiza002"}, {5, "Atualiza003"},  {6, "Atualiza006"},
    {7, "Atualiza007"},         {8, "Atualiza008"}, {9, "Atualiza009"},  {10, "Atualiza010"},
    {11, "Atualiza011"},        {12, "Atualiza012"}, {13, "Atualiza013"},  {14, "QuantidadesQuatroDecimais"},
    {15, "ChaveReferenciadaComMascara"}, {16, "IndicesPainel"}, {17, "CompraChaveUnica"}, {18, "NFCePendente"},
    {19, "CFOPNFCeTerminal"}, {20, "BalancoValores"}, {21, "CompraCustoUnitario"},
    {22, "VendaItemTributacao"}, {23, "ProdutoHoras"}, {24, "BandeiraCartaoFiscal"}, {25, "FilaProduto"},
    {26, "UsuarioMaster"}, {28, "ProdutoReferenciaUnica"}, {31, "AmbienteHomologacao"}, {33, "CustosQuatroDecimais"},
    {34, "CompraNaoMudaVenda"}, {35, "DocumentoDoDono"}, {36, "RegistroChaves"}, {37, "TabelaCFOP"}, {38, "InutilizacoesPedidas"},
    {41, "InutilizacaoDaChave"},
    {42, "AlcanceDoDono"}, {43, "PedidoDeUmDocumento"},
    {44, "CartasCorrecaoPedidas"}, {45, "AtoNoBanco"},
    {47, "AtoTabelas"}, {48, "ProdutoNoAto"}, {49, "UsuarioAtivo"}, {53, "CartaSequenciaUnica"}, {56, "AlcanceDoDonoPagamentos"},
    {57, "CaixaPIX"}, {59, "EnvioDaChave"}, {60, "ListasExatas"}, {61, "AliquotasDosEstados"}, {62, "CreditoSimplesNacional"},
    {64, "CompraCustoPago"}, {65, "CFOPQuatroDigitos"},
    {67, "AtoColunasELinhas"}, {68, "TerminaisELogNoAto"}, {69, "CaixaDoAto"}, {70, "EmpresaDoCadastroDoUsuario"},
    {71, "SubstituicaoDaLinhaDoBalcao"}, {73, "VendaItemSubstituicao"}, {74, "EtiquetaDoDocumento"},
    {75, "CadastrosNoAto"}, {76, "MovimentoDoCaixaDoAto"}, {78, "AliquotasDosEstadosNoAto"},
    {80, "VendaItemFreteSeguro"}, {81, "CompraCSOSNDaNota"}, {82, "VendaDoAto"},
    {83, "ProdutoReducaoSTDiferimento"}, {84, "DifalBaseDupla"},
    {86, "PreparoSoNoTeste"}, {87, "UsuariosDaEmpresa"}, {88, "FormasETabelasNoAto"},
    {90, "ListaDosAtosVersionada"}, {91, "ColunasDoProdutoEContaDaEmpresa"},
    {93, "RecebidoNuncaNulo"}, {94, "EstoqueNuncaNulo"}, {95, "TituloPlanoDeContas"},
    {97, "DocumentoNaChave"},
    {100, "ChaveEmitida"}, {102, "DevolucaoNoFinanceiro"}, {103, "DescricaoANP"},
    {104, "CodigosPedidosEItensDaCompraNoAto"}, {105, "NumeracaoSoAvanca"},
    {106, "PendentesSoNoDinheiroSemCaixa"}, {108, "CompraItemFreteSeguro"}, {109, "PercentuaisGLP"},
    {111, "CompraItemFcpSt"}, {112, "LinhasDaInutilizacaoDoInicioEDoCaixa"},
    {113, "ListaDoAtoRefeita"}, {114, "EventosNoBanco"},
    {115, "CompraItemPercentuaisGLP"}, {116, "CustoDigitadoDoProduto"},
    {117, "ColunasDasChavesCartasEInutilizacoes"}, {118, "CustosDoProdutoNaLista"},
    {119, "DinheiroEstoqueEPedidosDoAto"},
    {124, "FreteESeguroDasComprasAntigas"}, {125, "HistoricoDeCustoDosProdutosAntigos"}, {126, "TabelaANP"},
    {133, "AliquotaAdRemDoProduto"},
    {140, "DevolucaoDoCreditoDoCliente"},
    {141, "EsquemaSoDoDono"}, {142, "DireitosDoLoginDosTerminais"},
    {149, "AliquotasDosEstadosCorrigidas"}, {150, "ConsumidorFinalDoDono"},
    {151, "PixDaNotaDoAto"}, {152, "PixDoDocumentoPendente"}, {160, "GuardaSemChamadasPorLinha"},
    {161, "ChavesQueEsperamPorIndice"}, {162, "GuardaSemCopiaDaLinhaLida"},
};

// Registers the resources before opening, so callers need no preparation. A script that cannot be
// opened raises EScriptSql instead of passing for an empty one.
QByteArray LerRecurso(const QString& caminho)
{
    IniciarRecursosSql();
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw EScriptSql(QStringLiteral("Script interno não encontrado: %1").arg(caminho));
    return f.readAll();
}

// Reads a CSV of the IBGE tables (comma separated, UTF-8, header line first).
QList<QStringList> LerCsv(const QString& caminho)
{
    QString texto = QString::fromUtf8(LerRecurso(caminho));
    if (texto.startsWith(QChar(0xFEFF)))
        texto.remove(0, 1);
    QList<QStringList> linhas;
    const QStringList todas = texto.split(u'\n', Qt::SkipEmptyParts);
    // Starts at 1 to leave out the header; trimming each line also takes off the carriage return
    // of a CRLF file.
    for (int i = 1; i < todas.size(); ++i) {
        const QString l = todas[i].trimmed();
        // A plain split: quotes have no meaning here, so a comma inside a field would shift the
        // columns after it. Empty fields are kept, which holds the later positions.
        if (!l.isEmpty())
            linhas.append(l.split(u','));
    }
    return linhas;
}

// Always throws, so callers need no return after it.
void FalharComando(const QSqlQuery& q, const QString& comando)
{
    TFalhaScript f;
    f.Comando = comando;
    f.Mensagem = q.lastError().databaseText().trimmed();
    throw EScriptSql(TSqlScript::Descrever(f));
}

// States and municipalities of the IBGE table, in one transaction.
void CarregarMunicipios(QSqlDatabase banco)
{
    const QList<QStringList> estados = LerCsv(QStringLiteral(":/caravo/ibge/estados.csv"));
    const QList<QStringList> municipios = LerCsv(QStringLiteral(":/caravo/ibge/municipios.csv"));
    // Both tables are loaded or neither: a failure in a municipality also undoes the states.
    if (!banco.transaction())
        throw EScriptSql(QStringLiteral("Não foi possível iniciar a transação: %1").arg(banco.lastError().text()));
    try {
        const QString insEstado = QStringLiteral("INSERT INTO CAD_ESTADOS (COD_UF, UF, NOME) VALUES (?, ?, ?)");
        QSqlQuery q(banco);
        if (!q.prepare(insEstado))
            FalharComando(q, insEstado);
        for (const QStringList& e : estados) {
            if (e.size() < 3)
                continue;
            // Values are bound by position, in the order of the question marks; after each exec
            // the binding starts again at the first, so the prepared statement serves every row.
            q.addBindValue(e[0].toInt());
            q.addBindValue(e[1]);
            q.addBindValue(e[2]);
            if (!q.exec())
                FalharComando(q, insEstado);
        }
        const QString insMunic = QStringLiteral("INSERT INTO CAD_MUNICIPIOS (COD_MUNIC, NOME, COD_UF) VALUES (?, ?, ?)");
        QSqlQuery m(banco);
        if (!m.prepare(insMunic))
            FalharComando(m, insMunic);
        for (const QStringList& c : municipios) {
            // codigo_ibge,nome,latitude,longitude,capital,codigo_uf,...
            if (c.size() < 6)
                continue;
            // Only columns 0, 1 and 5 are used, hence the minimum of six fields above.
            m.addBindValue(c[0].toInt());
            m.addBindValue(c[1]);
            m.addBindValue(c[5].toInt());
            if (!m.exec())
                FalharComando(m, insMunic);
        }
        if (!banco.commit())
            throw EScriptSql(QStringLiteral("Não foi possível gravar os municípios: %1").arg(banco.lastError().text()));
    } catch (...) {
        // A failed commit comes through here as well, and the error goes on to the caller after
        // the rollback.
        banco.rollback();
        throw;
    }
}

} // namespace

QString ScriptBaseSql()
{
    return QString::fromUtf8(LerRecurso(QStringLiteral(":/caravo/db/001_base.sql")));
}

// The lowest and highest step numbers, not a count: a caller going through the range meets numbers
// with no step.
int PrimeiroPassoAtualizacao() { return kPassos[0].passo; }
int UltimoPassoAtualizacao() { return kPassos[std::size(kPassos) - 1].passo; }

// An empty result means there is no such step.
QString NomeScriptAtualizacao(int passo)
{
    for (const auto& p : kPassos)
        if (p.passo == passo)
            return QString::fromLatin1(p.nome);
    return QString();
}

// The number is padded to three digits: step 3 reads 003_CriaTabelaFinCartao.sql. A number with no
// step gives an empty text, while a listed step whose resource is missing raises EScriptSql.
QString ScriptAtualizacaoSql(int passo)
{
    const QString nome = NomeScriptAtualizacao(passo);
    if (nome.isEmpty())
        return QString();
    return QString::fromUtf8(LerRecurso(QStringLiteral(":/caravo/db/atualizacao/%1_%2.sql")
                                            .arg(passo, 3, 10, QLatin1Char('0'))
                                            .arg(nome)));
}

// Meant for an empty database: in strict mode even an object that already exists stops the load.
// The municipalities come last, in their own transaction, because their tables must exist by then.
void CarregarEsquemaBase(const QSqlDatabase& banco)
{
    TSqlScript script(banco, TModoScript::Estrito);
    if (!script.Executar(ScriptBaseSql()))
        throw EScriptSql(TSqlScript::Descrever(script.FalhaFatal()));
    CarregarMunicipios(banco);
}

// Creates the file and fills it over a connection of its own, closed before returning. An empty
// `servidor` means the embedded engine, and only then are the forced-write setting and the file
// itself handled here; `escritaForcadaAoFim` has no effect with a server.
void CriarBancoCaravo(const QString& arquivo, const QString& servidor, int porta, const QString& usuario,
                      const QString& senha, bool escritaForcadaAoFim)
{
    // Outside the try on purpose of order: when the creation itself fails, the removal below does
    // not run, so a file that was already at that path is not deleted by it.
    CriarBancoFirebird(arquivo, servidor, porta, usuario, senha);
    const bool embutido = servidor.trimmed().isEmpty();
    try {
        // a file being built is of no use until it is whole: no wait on the disk per statement
        if (embutido)
            DefinirEscritaForcada(arquivo, false);
        TCrvConexao conexao;
        conexao.Params.Definir(servidor, arquivo, usuario, senha, porta);
        conexao.Open();
        try {
            CarregarEsquemaBase(conexao.Database());
        } catch (...) {
            // Closed before the error reaches the outer handler, so the file is not held open when
            // it is removed.
            conexao.Close();
            throw;
        }
        conexao.Close();
        // Turned back on only after the connection is closed and the whole schema is in. With
        // `escritaForcadaAoFim` false, an embedded file is left with the setting off.
        if (embutido && escritaForcadaAoFim)
            DefinirEscritaForcada(arquivo, true);
    } catch (...) {
        // a half-built schema is of no use: the next attempt starts afresh
        if (embutido)
            QFile::remove(CaminhoCaravo(arquivo));
        throw;
    }
}

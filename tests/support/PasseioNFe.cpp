/*
 * Drives a seeded random walk over the NF-e entry form, the manager and a fake SEFAZ, and checks
 * after each step that the database still agrees with that SEFAZ. Passo has Estado::Acao take one
 * road, writes it into the diary, and returns the violations the step found itself plus those of
 * VerificarInvariantesFiscais. All three generators come from one seed, so adding, removing or
 * reordering a draw changes the walk a seed gives. Preparar must run before the first step;
 * Encerrar puts back the session, report hooks and environment, which belong to the whole process.
 */
#include "support/PasseioNFe.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <random>
#include <vector>

#include "App.SQL.h"
#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "LeituraExata.h"
#include "RLPDFFilter.h"
#include "component/CrvNFe.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/AutoridadeSefaz.h"
#include "support/CertificadosTeste.h"
#include "support/DialogAnswerer.h"
#include "support/InvariantesFiscais.h"
#include "support/ModuloNFeNaSefaz.h"
#include "support/VigiaModal.h"
#include "uBaseDados.h"
#include "uCadNFe.h"
#include "uModuloNFe.h"
#include "uNFe.h"
#include "uNFeDialogos.h"
#include "uNotaFiscalSituacaoSEFAZ.h"
#include "uTransmitirNFe.h"
#include "webservices/CrvWebServicesNFe.h"

namespace caravo::test {
namespace {

// Set-up statements, written as the owner writes the document rows.
void Exec(const QString& sql, const QVariantHash& p = {}) { ExecComoDono(sql, p); }

// Gives the first column of the first row, or 0 when the query returns no row. The roads read that
// 0 as "nothing found", so it cannot be told from a stored zero.
int Inteiro(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = AbrirQuery(sql, p);
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}

// Faults of other roads being fixed now. Each line goes with its fix.
const std::vector<const char*> kConhecidas = {};

// How many times each road was drawn in this process (a long walk prints it).
QMap<QString, int>& ContagemDasEstradas()
{
    // Made on the first call and shared by every walk in the process, so the counts add up across
    // seeds. It is returned by reference because Acao increments an entry in place; a road not
    // seen before starts from 0.
    static QMap<QString, int> m;
    return m;
}

// A table's rows by their key column, every column as read exactly (numbers as the engine's
// decimal text): what a killed process left, to put back.
struct Tabela
{
    // Column names trimmed and in upper case, in the order of the SELECT. The position here is the
    // index into each row's vector in `linhas`.
    QStringList colunas;
    // One entry per row under the trimmed text of its key. The map sorts by that text, so key "10"
    // comes before "2"; nothing here relies on numeric order.
    QMap<QString, QVector<QVariant>> linhas;
};

// Reads the whole table over the connection it is given, so it serves both the main connection and
// the separate one opened in the middle of a send. `chave` must be in upper case and name a real
// column: the names are upper-cased before the search, and a key not found would file every row
// under one empty key. A failed SELECT throws with the driver's text.
Tabela LerTabela(TCrvConexao& c, const QString& tabela, const QString& chave)
{
    Tabela t;
    QSqlQuery q(c.Database());
    // Must be set before exec. The rows are read once from first to last, so the driver need not
    // keep them for going back.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM %1").arg(tabela)))
        throw std::runtime_error(q.lastError().text().toStdString());
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        t.colunas << r.fieldName(i).trimmed().toUpper();
    const int k = t.colunas.indexOf(chave);
    // From here the reader steps the query, not q.next(). Exact values matter because Restaurar
    // compares two readings and writes the older one back: a number rounded on the way could look
    // changed, or be stored altered.
    TLeituraExata l(q);
    while (l.Proxima()) {
        QVector<QVariant> v;
        for (int i = 0; i < t.colunas.size(); ++i)
            v << l.Valor(i);
        // Trimming drops the padding of CHAR keys, so the same row has the same key in both
        // readings. A second row with the same key would replace the first, so the key column must
        // be unique.
        t.linhas.insert(v.value(k).toString().trimmed(), v);
    }
    return t;
}

// The rows of `tabela` put back as `antes` had them: rows made since deleted, columns changed
// since written back (computed ones apart). Rows gone since are not made again.
void Restaurar(const QString& tabela, const QString& chave, const Tabela& antes)
{
    // The present rows are copied once, before any change, so the deletes and updates below do not
    // disturb the loop that goes over them.
    const Tabela agora = LerTabela(*ConexaoPrincipal(), tabela, chave);
    QSet<QString> calculadas;
    {
        // Firebird refuses a write to a computed column, so their names are read from its system
        // tables and left out of the SET list. The table name is compared as stored there, so it
        // must come in upper case.
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                                                "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :T AND "
                                                "F.RDB$COMPUTED_BLR IS NOT NULL"),
                                 {{QStringLiteral("T"), tabela}});
        for (q->First(); !q->Eof(); q->Next())
            calculadas << q->Fields(0).AsString().trimmed().toUpper();
    }
    const int k = agora.colunas.indexOf(chave);
    for (auto it = agora.linhas.begin(); it != agora.linhas.end(); ++it) {
        // The WHERE takes the key's value as it was read, not the trimmed text that only serves to
        // match the two readings.
        const QVariantHash alvo = {{QStringLiteral("KK"), it.value().value(k)}};
        const auto a = antes.linhas.find(it.key());
        // A key absent from the earlier reading belongs to a row made after it. The row goes
        // whole, with no columns to compare.
        if (a == antes.linhas.end()) {
            ExecComoDono(QStringLiteral("DELETE FROM %1 WHERE %2 = :KK").arg(tabela, chave), alvo);
            continue;
        }
        QStringList sets;
        QVariantHash p = alvo;
        for (int i = 0; i < agora.colunas.size(); ++i) {
            const QString& coluna = agora.colunas[i];
            const int j = antes.colunas.indexOf(coluna);
            // Four kinds of column are left alone: the key itself, one the earlier reading did not
            // have, a computed one, and one whose value did not change.
            if (i == k || j < 0 || calculadas.contains(coluna) || a.value().value(j) == it.value().value(i))
                continue;
            // The parameter is named after the column's index, so names cannot repeat or meet :KK.
            // If column 4 is STATUS and it changed, this adds "STATUS = :P4" and binds P4 to the
            // earlier value.
            sets << QStringLiteral("%1 = :P%2").arg(coluna).arg(i);
            p.insert(QStringLiteral("P%1").arg(i), a.value().value(j));
        }
        // A row with no difference gets no UPDATE. That avoids an empty SET list, and no trigger
        // fires for a row that did not change.
        if (!sets.isEmpty())
            ExecComoDono(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :KK").arg(tabela, sets.join(QStringLiteral(", ")), chave), p);
    }
}

// What a process killed right after a send leaves is what it had committed: these tables, in the
// order they are put back (postings before their documents).
const std::vector<std::pair<const char*, const char*>> kTabelasDaMorte = {
    {"FIN_DEVOLUCOES", "CODIGO"},        {"FIN_CTAPAGAR", "CODIGO"},
    {"CAIXA_MOVIMENTO", "CODIGO"},       {"FIN_CTARECEBER", "CODIGO"},   {"FIN_CARTAO", "CODIGO"},
    {"CONTA_CORRENTE_MOVIMENTO", "CODIGO"}, {"NFE_CHAVES", "CHAVE"},     {"NFE_CARTAS_CORRECAO", "ID"},
    {"NFE_INUTILIZACOES", "ID"},         {"VENDAS", "CODIGO"},           {"CONFIG_EMPRESAS", "EMPRESA"},
    {"CAD_PRODUTOS", "CODIGO"}};

// A letter's text as compared: neither case nor spacing.
QString TextoDaCarta(const QString& t) { return t.simplified().toUpper(); }

// The check digit of a key's first 43 digits (modulo 11, weights 2 to 9 from the right).
QString ComDigito(const QString& chave43)
{
    // The input must be digits only, since digitValue gives -1 for anything else; that is why
    // callers strip the CNPJ's punctuation first. The weight starts at 2 on the rightmost digit.
    int soma = 0, peso = 2;
    for (int i = chave43.size() - 1; i >= 0; --i) {
        soma += chave43.at(i).digitValue() * peso;
        // After 9 the weight goes back to 2, a cycle of eight. With 43 digits the leftmost one is
        // 42 places from the right, and 42 modulo 8 is 2, so it gets weight 4.
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // The digit is 11 minus the remainder, except that remainders 0 and 1 would give 11 and 10,
    // which are not one digit, and so become 0. A sum of 102 leaves 3 and gives 8; a sum of 100
    // leaves 1 and gives 0.
    return chave43 + QString::number(resto < 2 ? 0 : 11 - resto);
}

} // namespace

// All that a walk keeps between steps, and the roads that act on it. The order of the members
// matters: `sefaz`, `rng` and `diario` come before `autoridade`, which is built from the first two
// and writes to the third, and `dm` comes after `sefaz`, so it is destroyed first.
struct PasseioNFe::Estado
{
    std::shared_ptr<MemoriaInvariantes> memoria = std::make_shared<MemoriaInvariantes>(); // across the steps
    // The main generator, used by Sorteio and Chance. The other two only choose whether a road is
    // taken: once Devolucao or Pedido runs, its inner draws come from here, so a walk with those
    // roads on parts from one without them at the first road taken.
    std::mt19937 rng;
    // draws whether a step takes one of the roads of two companies, returns and orders: apart, so
    // that a walk without them draws the same steps as before they came
    std::mt19937 rngEstradas;
    // When false, Acao skips the roads of companies, returns and orders, and the constructor turns
    // `referencias` off as well.
    bool estradasNovas = true;
    // the roads of what a document references (returns of returns, NFC-e returns, a return racing
    // a cancellation, letters from two terminals, partial voidings, kills after a send) and the
    // authority's new answers: their own draws, for the same reason
    std::mt19937 rngReferencias;
    // Turns on three things together: the roads in Acao's table, the authority's new answers, and
    // the reading apart done by ConferirReferencias.
    bool referencias = true;
    // Kept so that MorteNoEnvio can open a second connection to the same database from another
    // thread.
    QString dbPath;
    QStringList violacoesDoPasso; // found apart by the step itself
    // Cleared at the start of each Acao and set by the settling road alone. ConferirReferencias
    // reads it after the road has returned, to know whether pending keys should be gone.
    bool acerto = false;          // the step settled what waits at SEFAZ by hand
    // One count for both companies, so their orders never share a code. It can start at 1 because
    // Preparar empties PEDIDOS.
    int proximoPedido = 1;
    // The seed, then one line per step followed by the indented notes of that step.
    QStringList diario;
    int passos = 0;
    // Invalid until the first kill. It then keeps the latest moment for the rest of the walk, and
    // Passo hands it to the invariants at every step.
    QDateTime morte; // the database's moment of the last process killed

    FakeSefaz sefaz;
    DialogAnswerer respostas;
    AutoridadeSefaz autoridade{sefaz, rng, [this](const QString& t) { Anotar(t); }};
    // Plays the internet: while it listens the connection is up, and closing it takes the
    // connection down. Its address goes out through the CARAVO_INTERNET variables.
    QTcpServer internet;
    quint16 portaInternet = 0;
    // Held by pointer because a kill throws the module away and makes another, as a restarted
    // program would.
    std::unique_ptr<TdmNFe> dm;
    QMap<int, Currency> estoqueInicial;

    // Gives 0 to n - 1, both included. n must be at least 1, so callers drawing from a list check
    // first that it is not empty. The standard leaves the distribution's method to the library, so
    // a seed repeats its walk only with the same standard library.
    int Sorteio(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // Chance(25) is true for the draws 0 to 24. Each call uses up one draw whatever the result, so
    // a call added on a road shifts all that follows.
    bool Chance(int porcento) { return Sorteio(100) < porcento; }
    void Anotar(const QString& t) { diario << QStringLiteral("  ") + t; }

    // The order counts: rows first, then the terminal, user and company of the session, then the
    // parameters read from those rows, and only then the NF-e module.
    void Preparar()
    {
        // Item rows go before their headers. CAD_NCM is not in the list, which is why its row is
        // written further down with UPDATE OR INSERT.
        for (const char* t : {"VENDAS_ITENS", "VENDAS", "NFE_CHAVES", "NFE_INUTILIZACOES", "NFE_CARTAS_CORRECAO", "FIN_CTARECEBER", "PEDIDOS_ITENS", "PEDIDOS",
                              "CAD_PRODUTOS", "CAD_CLIENTES", "CAD_CFOP", "CAD_FORMAPAGTO", "CONFIG_EMPRESAS", "CONFIG_TERMINAIS",
                              "CAIXA", "CAIXA_MOVIMENTO", "CONTA_CORRENTE_MOVIMENTO"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        const CertificadoTeste& cert = CertificadoEmpresaTeste();
        // Both companies start with series 1 and sequence 0, so the two can hand out the same
        // number in the same series. A query on numbers that forgets the company would mix their
        // notes. The certificate's password is stored encrypted.
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, "
             "END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, "
             "REGIME_TRIB, NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, NFE_SEQUENCIA, FK_CONTADOR, "
             "INSC_MUNICIPAL, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, PIX_IDBANCO, "
             "PLA_CONTAS_VENDACANCELADA) VALUES (1, 'LOJA EXEMPLO LTDA', 'Loja Exemplo', '11222333000181', "
             "'110042490114', 'RUA DAS FLORES', '100', 'CENTRO', '01001-000', '1133334444', 3550308, 'SAO PAULO', 'SP', "
             "1058, 'BRASIL', 3, '1', '1', '55', '1', 0, 0, '', :A, :S, 'openssl', 9, 77)",
             {{"A", cert.arquivoPFX}, {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))}});
        // the owner's second company: its own CNPJ and certificate, same state, its own numbering
        const CertificadoTeste& outro = CertificadoOutraEmpresaTeste();
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, "
             "END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, "
             "REGIME_TRIB, NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, NFE_SEQUENCIA, FK_CONTADOR, "
             "INSC_MUNICIPAL, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, PIX_IDBANCO, "
             "PLA_CONTAS_VENDACANCELADA) VALUES (2, 'OUTRA EMPRESA SA', 'Loja Dois', :CNPJ, "
             "'110042490114', 'RUA B', '20', 'CENTRO', '01002-000', '1133334445', 3550308, 'SAO PAULO', 'SP', "
             "1058, 'BRASIL', 3, '1', '1', '55', '1', 0, 0, '', :A, :S, 'openssl', 9, 77)",
             {{"CNPJ", QString::fromLatin1(CNPJ_OUTRA_EMPRESA)},
              {"A", outro.arquivoPFX},
              {"S", TCriptografia::Criptografar(QString::fromLatin1(outro.senha))}});
        // The terminal belongs to company 1, even while the session is moved to company 2.
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA) VALUES ('TERMINAL-NFE', 1)");
        // Nota puts CFOP 5102 on sales and 1202 on returns, so both codes are registered here.
        Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (5102, 'Venda de mercadoria')");
        Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (1202, 'Devolucao de venda de mercadoria')");
        // The walk's one customer: its notes, counter sales, orders and receivables all carry code
        // 7.
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, FONE, END_ENDERECO, "
             "END_NUMERO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE, ATIVO, CFOP) VALUES (7, 'Comercial Cliente Ltda', "
             "'11.444.777/0001-61', '1', '110.042.490.114', '32221111', 'Avenida Brasil', '200', 'Jardim', "
             "'01310-100', 'Sao Paulo', 'SP', 3550308, 'SIM', 5102)");
        // The product's code equals its company's number, and Produto relies on that. Company 2's
        // water is code 2 under the same reference, so a search by reference that ignores the
        // company can find the wrong one.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, "
             "ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ID_NCM, CFOP_DENTRO_ESTADO) "
             "VALUES (1, 1, 'P100', '7891000315507', 'AGUA MINERAL', 'UN', 0, 0, 102, 99, 1, 1, 500, '22021000', 5102)");
        // UPDATE OR INSERT because the row may be there already: this table is not emptied above.
        Exec("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS') MATCHING (CODIGO)");
        // the second company's water, under the reference the first one uses too
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, "
             "ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ID_NCM, CFOP_DENTRO_ESTADO) "
             "VALUES (2, 2, 'P100', '7891000100103', 'AGUA MINERAL', 'UN', 0, 0, 102, 99, 1, 1, 500, '22021000', 5102)");
        // The codes are fixed on purpose. Nota draws 1 to 5 and takes 3 and 4 as cards and 5 as
        // store credit, while Pedido draws only 1 or 2, which need neither card data nor
        // instalments.
        for (auto [codigo, nome, tipo] : {std::tuple{1, "DINHEIRO", "FPDINHEIRO"}, {2, "PIX", "FPINSTANTANEO"},
                                          {3, "DEBITO", "FPCARTAODEBITO"}, {4, "CREDITO", "FPCARTAOCREDITO"},
                                          {5, "CREDIARIO", "FPCREDITOLOJA"}})
            Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (:C, :N, :T)",
                 {{"C", codigo}, {"N", nome}, {"T", tipo}});
        // The name must be the one written in CONFIG_TERMINAIS and in the CAIXA rows, just as user
        // 3 must be the one of the cash registers.
        BaseDados->NomeTerminal = QStringLiteral("TERMINAL-NFE");
        Usuario->SetID(3);
        Usuario->SetNome(QStringLiteral("NFE"));
        Sistema->SetEmpresa(1);
        // Each company has its own open cash register for this user and terminal, so the session
        // finds one on either side of a switch.
        for (int empresa : {1, 2})
            Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
                 "VALUES (:E, 3, 'TERMINAL-NFE', 'ABERTO', CURRENT_TIMESTAMP)",
                 {{"E", empresa}});
        // Runs after the inserts and SetEmpresa, because the notes take their series, and the keys
        // their CNPJ, from the parameters loaded here.
        CarregarParametros();
        dm = ModuloNFeNaSefaz(sefaz);
        dbPath = ConexaoPrincipal()->Params.Database;
        // The preview is replaced by nothing, so a printed document opens no window that would
        // hold up the step.
        GanchosRelatorio().Previsualizar = [](TRLReport&, const std::vector<TRLPagina>&) {}; // the DANFE shown
        // Nothing here takes connections off the server, and Qt stops accepting once the pending
        // ones reach its limit, 30 by default. The higher limit lets a long walk keep connecting.
        internet.setMaxPendingConnections(1000);
        // With no port given the system picks a free one. It is remembered, so that the server can
        // later be opened again at the address already given out.
        internet.listen(QHostAddress::LocalHost);
        portaInternet = internet.serverPort();
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(portaInternet));
    }

    // Gives the process back to the tests that follow, with company 1 and its parameters loaded
    // again. The rows the walk wrote stay in the database.
    void Encerrar()
    {
        // The module goes first, while the SEFAZ it was made for still exists.
        dm.reset();
        RestaurarGanchosRelatorio();
        Sistema->SetEmpresa(1);
        CarregarParametros();
        Usuario->SetID(0);
        Usuario->SetLogado(true); // the suite's terminal, as before the walk
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
    }

    // A note saved and not numbered, paid in cash, PIX, a debit or credit card (its data typed) or
    // store credit (its instalments made): the entry form's work, set up as a row (the road is its
    // transmission).
    int NovaNota()
    {
        // Quantity and payment are drawn in two statements, not inside the call: C++ does not fix
        // the order in which arguments are evaluated, so the same seed could give other notes
        // under another compiler.
        const int q = 1 + Sorteio(3);
        const int forma = 1 + Sorteio(5);
        return Nota(q, forma);
    }
    // A customer's return of `q` waters referencing `chave`: entry, CFOP 1202, no payment asked.
    int NovaDevolucao(const QString& chave, int q) { return Nota(q, 1, chave); }

    static int Empresa() { return Sistema->Empresa(); }
    static int Produto(int empresa) { return empresa == 2 ? 2 : 1; }

    // The note's rows in the session's company (its product, its receivables).
    int Nota(int q, int forma, const QString& referenciada = {})
    {
        // A referenced key is all that makes the note a return: it then gets CFOP 1202, operation
        // ENTRADA and purpose '3' in place of 5102, SAIDA and '0'.
        const bool devolucao = !referenciada.isEmpty();
        const int empresa = Empresa();
        // The amounts follow from 12.50 a unit and 18% ICMS: three waters give 37.50 and 6.75 of
        // tax. Both 12.5 and 2.25 are exact in binary, so the products carry no rounding. Number 0
        // and situation '1' leave the note for kATransmitir to find, and the series is the one
        // loaded now, so a later change of series does not touch this row.
        Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, ID_CLIENTE, ID_FORMAPAGTO, ID_TRANSPORTADORA, NUMERO_NOTAFISCAL, "
             "SERIE, CFOP, OPERACAO, DATA_ENTRADASAIDA, FINALIDADE, FRETE, ICMS_BASECALCULO, ICMS_VALOR, VALOR_PRODUTOS, "
             "TOTAL_NF, STATUS, NFE_SITUACAOCODIGO, TIPO_NF, MODELO, CARTAO_TPBANDEIRA, "
             "CARTAO_TPINTEGRA, CARTAO_CNPJ, CHAVE_NFE_REFERENCIADA) VALUES (:E, CURRENT_DATE, 7, :F, 0, 0, :S, :CFOP, "
             ":OP, CURRENT_TIMESTAMP, :FIN, '9', :T, :I, :T, :T, 'NAO', '1', 'NFE', '55', :B, :TI, :CNPJ, :REF)",
             {{"E", empresa},
              {"CFOP", devolucao ? 1202 : 5102},
              {"OP", devolucao ? QStringLiteral("ENTRADA") : QStringLiteral("SAIDA")},
              {"FIN", devolucao ? QStringLiteral("3") : QStringLiteral("0")},
              {"REF", devolucao ? QVariant(referenciada) : QVariant()},
              {"F", forma},
              {"S", Parametros->NFE.Serie},
              {"T", 12.5 * q},
              {"I", 2.25 * q},
              {"B", forma == 3 || forma == 4 ? QVariant(1) : QVariant()},
              {"TI", forma == 3 || forma == 4 ? QVariant(QStringLiteral("2")) : QVariant()},
              {"CNPJ", forma == 3 || forma == 4 ? QVariant(QStringLiteral("01425787000104")) : QVariant()}});
        // the code the entry form's notes take too: no note of the walk meets one the form saves
        const int codigo = Inteiro(QStringLiteral("SELECT MAX(CODIGO) FROM VENDAS"));
        // A second statement, since the number is built from the code, which is known only after
        // the insert. Note 12 gets AUT12, so no two card notes share an authorisation.
        if (forma == 3 || forma == 4)
            Exec("UPDATE VENDAS SET CARTAO_NUMERO_AUTORIZACAO = 'AUT' || CODIGO WHERE CODIGO = :C", {{"C", codigo}});
        // One instalment for the whole total, due in 30 days. The note has no number yet, so
        // NOTAFISCAL takes its code.
        if (forma == 5)
            Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, NOTAFISCAL, CLIENTE, DATA, VALOR, FORMA_PAGTO, PARCELA, "
                 "VENCIMENTO, QUITADO, ESPECIE) VALUES (:E, :C, :C, 7, CURRENT_DATE, :T, 5, 1, CURRENT_DATE + 30, 'NAO', "
                 "'CREDITOLOJA')",
                 {{"E", empresa}, {"C", codigo}, {"T", 12.5 * q}});
        // The item repeats the header's arithmetic: its total and tax base are the note's total,
        // so header and item agree. For two waters that is 25.00 with 4.50 of ICMS.
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, "
             "VLR_DESCONTO, VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (:C, 1, :E, :P, "
             "'AGUA MINERAL', 'UN', :Q, 12.5, 0, 0, :T, '22021000', :CFOP, 18, :T, :I)",
             {{"C", codigo},
              {"E", empresa},
              {"P", Produto(empresa)},
              {"CFOP", devolucao ? QStringLiteral("1202") : QStringLiteral("5102")},
              {"Q", q},
              {"T", 12.5 * q},
              {"I", 2.25 * q}});
        return codigo;
    }

    // One of the notes of `empresa` (the session's by default) that `onde` takes.
    int NotaAoAcaso(const QString& onde, int empresa = 0)
    {
        // `onde` is joined after an AND, so an OR inside it needs its own parentheses. The fixed
        // order makes the same draw pick the same note when the seed is run again.
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO FROM VENDAS WHERE TIPO_NF='NFE' AND EMPRESA = %1 AND ")
                                     .arg(empresa ? empresa : Empresa()) +
                                 onde + QStringLiteral(" ORDER BY CODIGO"));
        QList<int> c;
        for (q->First(); !q->Eof(); q->Next())
            c << q->Fields(0).AsInteger();
        // With no match it returns 0 and takes no draw. Callers must test for 0 before using the
        // code.
        return c.isEmpty() ? 0 : c.at(Sorteio(c.size()));
    }

    // The manager on the tab of transmitted notes with `codigo` selected.
    std::unique_ptr<TFrmNotaFiscal> Gerenciador(int codigo)
    {
        // The list is read when the window is made, so two calls before any action give two
        // terminals that both saw the note in its earlier state. An entry form the manager would
        // show is closed at once, so it cannot hold up the step.
        auto t = std::make_unique<TFrmNotaFiscal>();
        t->ExibirCadastro = [](TFrmCadNFe& f) { f.close(); };
        t->show();
        // Done before any key is pressed or button clicked, so what the manager sends also goes to
        // the fake SEFAZ.
        PrepararComponenteNaSefaz(*dmNFe->CrvNFe1, sefaz);
        t->TabSet1->setCurrentIndex(1);
        t->AjustarBotoes();
        t->Pesquisar();
        // The result is not tested. The settling road passes 0, because it needs only the window's
        // button and no selected note.
        t->QryVenda->Locate(QStringLiteral("CODIGO"), {codigo});
        return t;
    }
    // Must be called before the key is pressed: the dialogs are modal, so the key press does not
    // return until something has answered them.
    static void Responder(VigiaModal& v, const QString& texto)
    {
        // The text is copied into the handler, which is kept by the watcher and runs after this
        // function has returned. If OK leaves the dialog open, as when it refuses, BtnSair closes
        // it so the walk does not hang there.
        auto justificar = [texto](TFrmNFeJustificativa* d) {
            d->dbMemoJustificar->setPlainText(texto);
            d->BtnOk->click();
            if (d->isVisible())
                d->BtnSair->click();
        };
        v.QuandoAbrir<TFrmNFeCancelar>(justificar);
        v.QuandoAbrir<TFrmNFeInutilizar>(justificar);
        v.QuandoAbrir<TFrmNotaFiscalSituacaoSEFAZ>([](TFrmNotaFiscalSituacaoSEFAZ* j) { j->BtnSair->click(); });
    }

    // Presses send on the form and lets exceptions through. Roads where a refusal is an expected
    // outcome go through TransmitirAnotando; on the plain transmit road a refusal ends the step,
    // and Passo writes it down as failed.
    void Transmitir(TFrmCadNFe& form)
    {
        TTransmissaoNFe t(form, *dm);
        // The waits between attempts are replaced by nothing, so a slow or silent SEFAZ costs the
        // walk no time.
        t.Esperar = [](int) {};
        // Set before Executar, which may ask its questions while it runs.
        respostas.Responder(true);
        t.Executar();
    }

    // Empty when there is no such note. Trimmed, because keys are compared whole and cut by
    // position.
    static QString Chave(int codigo)
    {
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT TRIM(NFE_CHAVEACESSO) FROM VENDAS WHERE CODIGO = :C"), {{QStringLiteral("C"), codigo}});
        return q->IsEmpty() ? QString() : q->Fields(0).AsString();
    }
    // A condition for NotaAoAcaso: not sent, not cancelled, and not in a situation that ends the
    // note. The COALESCE calls matter, since in SQL a comparison with NULL is neither true nor
    // false and would drop a fresh note whose column was never filled. Notes signed but not sent
    // also match, so an interrupted send is tried again.
    static inline const QString kATransmitir = QStringLiteral("COALESCE(NFE_TRANSMITIDO, '') <> 'SIM' AND "
                                                              "COALESCE(OPERACAO, '') <> 'CANCELADA' AND "
                                                              "COALESCE(NFE_SITUACAOCODIGO, '') NOT IN "
                                                              "('5', '3', '110', '205', '301', '302', '303')");
    // An authorised sale not cancelled. FINALIDADE '0' keeps returns out, as those are written
    // with '3'. Pedido also joins it after an AND, so it must stay a plain chain of ANDs.
    static inline const QString kVendaViva = QStringLiteral("FINALIDADE = '0' AND NFE_SITUACAOCODIGO IN ('100', '150') AND "
                                                            "COALESCE(OPERACAO, '') <> 'CANCELADA'");

    // The session moves to the other company, sometimes while an entry form holds a note of this one
    // (transmitted after the move: refused or kept under its own company).
    QString TrocarEmpresa()
    {
        const int antes = Empresa();
        const int outra = antes == 1 ? 2 : 1;
        std::unique_ptr<TFrmCadNFe> form;
        int codigo = 0;
        // Half of the switches happen under an open entry form. The form loads its note before
        // SetEmpresa, so it is sent by a session that belongs to the other company.
        if (Chance(50)) {
            codigo = NotaAoAcaso(kATransmitir);
            if (!codigo)
                codigo = NovaNota();
            form = std::make_unique<TFrmCadNFe>();
            form->EditarNota(codigo);
        }
        // The company and its parameters change together: the series and the CNPJ are read from
        // Parametros, which would otherwise still be those of the company left.
        Sistema->SetEmpresa(outra);
        CarregarParametros();
        if (!form)
            return QStringLiteral("switch to company %1").arg(outra);
        // A refusal is one of the right outcomes here, so it is noted and does not end the step.
        TransmitirAnotando(*form);
        return QStringLiteral("switch to company %1 with the entry form of note %2 (company %3) open, transmitted after")
            .arg(outra)
            .arg(codigo)
            .arg(antes);
    }

    // A customer's return, transmitted from the entry form: of a live sale of the company (within
    // what is left, more than was sold, or two returns from two forms), or referencing a cancelled
    // note, a note of the other company or a key that is no sale of the shop.
    QString Devolucao()
    {
        // One draw shares out the cases: 0 to 59 a live sale, 60 to 71 a cancelled note, 72 to 85
        // a sale of the other company, and 86 to 99 a key that is no sale of the shop.
        const int tipo = Sorteio(100);
        QString chave, de;
        int q = 1 + Sorteio(2);
        if (tipo < 60) {
            const int venda = NotaAoAcaso(kVendaViva);
            if (!venda)
                return QStringLiteral("return: no authorised sale");
            chave = Chave(venda);
            const int vendido = Inteiro(QStringLiteral("SELECT CAST(SUM(QUANTIDADE) AS INTEGER) FROM VENDAS_ITENS WHERE CODIGO = :C"),
                                        {{QStringLiteral("C"), venda}});
            // the returns standing: keyed (sent, authorised or in contingency), neither cancelled nor denied
            const int devolvido = Inteiro(QStringLiteral("SELECT CAST(SUM(I.QUANTIDADE) AS INTEGER) FROM VENDAS_ITENS I JOIN VENDAS V "
                                                         "ON V.CODIGO = I.CODIGO WHERE V.FINALIDADE = '3' AND "
                                                         "TRIM(V.CHAVE_NFE_REFERENCIADA) = :K AND COALESCE(TRIM(V.NFE_CHAVEACESSO), '') <> '' "
                                                         "AND COALESCE(V.OPERACAO, '') <> 'CANCELADA' AND COALESCE(TRIM(V.NFE_SITUACAOCODIGO), '') "
                                                         "NOT IN ('110', '205', '301', '302', '303')"),
                                          {{QStringLiteral("K"), chave}});
            // What the sale still allows: three sold with one returned leaves 2, so the first mode
            // returns 1 or 2. When nothing is left that mode cannot draw, and the step goes to the
            // two forms below.
            const int resta = vendido - devolvido;
            const int modo = Sorteio(3);
            if (modo == 0 && resta > 0) {
                q = 1 + Sorteio(resta);
                de = QStringLiteral("%1 of the %2 left of sale %3").arg(q).arg(resta).arg(venda);
            } else if (modo == 1) {
                // One more than was sold is too many whatever was returned before, so this case
                // does not depend on `devolvido`.
                q = vendido + 1;
                de = QStringLiteral("%1, more than the %2 sold by sale %3").arg(q).arg(vendido).arg(venda);
            } else {
                // two returns of the sale, each form opened before either transmits
                const int q2 = 1 + Sorteio(2);
                // Both drafts are made and both forms opened before the first send, so the second
                // form was loaded when the other return had not been sent. Together they can pass
                // what is left: two returns of 2 on a sale of 3.
                const int a = NovaDevolucao(chave, q);
                const int b = NovaDevolucao(chave, q2);
                {
                    // The inner block closes both forms before Descartar may delete the rows they
                    // show.
                    TFrmCadNFe fa, fb;
                    fa.EditarNota(a);
                    fb.EditarNota(b);
                    TransmitirAnotando(fa);
                    TransmitirAnotando(fb);
                }
                Descartar(a);
                Descartar(b);
                return QStringLiteral("returns %1 and %2 (%3 and %4 of sale %5's %6, %7 returned before) from two entry forms")
                    .arg(a)
                    .arg(b)
                    .arg(q)
                    .arg(q2)
                    .arg(venda)
                    .arg(vendido)
                    .arg(devolvido);
            }
        } else if (tipo < 72) {
            // Only cancelled notes with a full key of 44 characters, since a note cancelled before
            // it got one cannot be referenced.
            const int cancelada = NotaAoAcaso(QStringLiteral("FINALIDADE = '0' AND OPERACAO = 'CANCELADA' AND "
                                                             "CHAR_LENGTH(TRIM(NFE_CHAVEACESSO)) = 44"));
            if (!cancelada)
                return QStringLiteral("return: no cancelled sale");
            chave = Chave(cancelada);
            de = QStringLiteral("%1 of cancelled note %2").arg(q).arg(cancelada);
        } else if (tipo < 86) {
            const int outra = Empresa() == 1 ? 2 : 1;
            const int venda = NotaAoAcaso(kVendaViva, outra);
            if (!venda)
                return QStringLiteral("return: no authorised sale of company %1").arg(outra);
            // The key belongs to the other company while the return is written under the
            // session's, since NovaDevolucao uses Empresa().
            chave = Chave(venda);
            de = QStringLiteral("%1 of note %2 of company %3").arg(q).arg(venda).arg(outra);
        } else {
            // Adds up to the 44 digits of a key: 6 for state, year and month, 14 of CNPJ, 5 for
            // model and series, 9 of number, 1 of emission form, 8 of code and 1 check digit. The
            // number starts at 100000000, far from those the walk hands out, and the last digit is
            // drawn, not calculated.
            chave = QStringLiteral("352601") + SoDigitosCNPJ() + QStringLiteral("55001") +
                    QString::number(100000000 + Sorteio(800000000)) + QStringLiteral("1") +
                    QString::number(10000000 + Sorteio(80000000)) + QString::number(Sorteio(10));
            de = QStringLiteral("%1 of key %2, no sale of the shop").arg(q).arg(chave);
        }
        const int codigo = NovaDevolucao(chave, q);
        {
            TFrmCadNFe form;
            form.EditarNota(codigo);
            TransmitirAnotando(form);
        }
        Descartar(codigo);
        return QStringLiteral("return %1: %2").arg(codigo).arg(de);
    }
    // A return refused before it took a number is a draft the person throws away (left, the other
    // roads would keep sending it to the same refusal).
    void Descartar(int codigo)
    {
        // Deletes only a note with no number, no key and no signature. Once it has any of these,
        // SEFAZ or the numbering may know of it, so it has to stay for the invariants to see.
        if (Inteiro(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE CODIGO = :C AND COALESCE(NUMERO_NOTAFISCAL, 0) = 0 AND "
                                   "COALESCE(TRIM(NFE_CHAVEACESSO), '') = '' AND COALESCE(NFE_ASSINADO, '') <> 'SIM'"),
                    {{QStringLiteral("C"), codigo}}) == 0)
            return;
        // Items first, then the header, so no item is left without its note.
        Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO = :C", {{"C", codigo}});
        Exec("DELETE FROM VENDAS WHERE CODIGO = :C", {{"C", codigo}});
        Anotar(QStringLiteral("draft %1 thrown away").arg(codigo));
    }
    // Follows the loaded parameters, so it gives the session's company only after
    // CarregarParametros has run. The punctuation goes because a key has room for 14 digits and
    // nothing else.
    static QString SoDigitosCNPJ()
    {
        QString c = Parametros->Empresa.CNPJ;
        c.remove(QRegularExpression(QStringLiteral("\\D")));
        return c;
    }

    // A sales order imported in the entry form, sometimes into two forms at once (each a new note),
    // each saved and transmitted in turn, or once more after its note was cancelled; or an order the
    // walk imported before, imported again.
    QString Pedido()
    {
        const int empresa = Empresa();
        int pedido = 0;
        // If the company has no order yet, `pedido` stays 0 and the step makes a new one, as in
        // the other 65% of cases.
        if (Chance(35)) {
            QList<int> feitos;
            TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO FROM PEDIDOS WHERE EMPRESA = :E ORDER BY CODIGO"),
                                     {{QStringLiteral("E"), empresa}});
            for (q->First(); !q->Eof(); q->Next())
                feitos << q->Fields(0).AsInteger();
            pedido = feitos.isEmpty() ? 0 : feitos.at(Sorteio(feitos.size()));
        }
        const bool antigo = pedido > 0;
        if (!antigo) {
            pedido = proximoPedido++;
            const int q = 1 + Sorteio(3);
            // Payment form 1 or 2, cash or PIX, so the imported note asks for no card data and
            // makes no instalments.
            Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, VLR_TOTAL) VALUES (:P, :E, 7, :F, "
                 "CURRENT_TIMESTAMP, 'ABERTO', :T)",
                 {{"P", pedido}, {"E", empresa}, {"F", 1 + Sorteio(2)}, {"T", 12.5 * q}});
            // The item names its product by reference, not by code. Both companies have a P100, so
            // the import must find the one of the order's company.
            Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (:P, :E, 'P100', "
                 "'AGUA MINERAL', :Q, 12.5)",
                 {{"P", pedido}, {"E", empresa}, {"Q", q}});
        }
        // The order picker is answered by a function holding the order's code. It gives back the
        // form's note; the callers take zero or less as no note imported.
        const auto importar = [&](TFrmCadNFe& f) {
            f.EscolherPedido = [pedido] { return pedido; };
            respostas.Responder(true);
            f.btnImportar->click();
            return f.CodigoNota();
        };
        const auto novo = [] {
            auto f = std::make_unique<TFrmCadNFe>();
            // Otherwise closing the window would make Qt delete an object that the unique_ptr
            // deletes too.
            f->setAttribute(Qt::WA_DeleteOnClose, false); // the walk holds it
            f->show();
            f->NovaNota();
            return f;
        };
        const bool dois = Chance(40);
        auto a = novo();
        auto b = dois ? novo() : nullptr;
        // Both imports come before any send, so the second form takes in the order while the first
        // one's note is still a draft.
        const int na = importar(*a);
        const int nb = b ? importar(*b) : 0;
        if (na > 0)
            TransmitirAnotando(*a);
        // If both forms ended up on the same note, it is not sent a second time.
        if (nb > 0 && nb != na)
            TransmitirAnotando(*b);
        QString feito = QStringLiteral("%1order %2 imported").arg(antigo ? QStringLiteral("earlier ") : QString()).arg(pedido);
        feito += dois ? QStringLiteral(" in two entry forms (notes %1 and %2), transmitted in turn").arg(na).arg(nb)
                      : QStringLiteral(" (note %1), transmitted").arg(na);
        // The draw is taken only when a note was made. The count then confirms that the note
        // really became a live sale, since its transmission may have been refused.
        if (na <= 0 || !Chance(50) || !Inteiro(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE CODIGO = :C AND ") + kVendaViva,
                                                       {{QStringLiteral("C"), na}}))
            return feito;
        {
            // The block ends with the manager and its watcher gone before the order is imported
            // again. F4 is the manager's cancel key.
            auto t = Gerenciador(na);
            VigiaModal v;
            Responder(v, QStringLiteral("Venda desfeita pelo cliente"));
            respostas.Responder(true);
            QTest::keyClick(t->edtLoc, Qt::Key_F4);
        }
        auto c = novo();
        const int nc = importar(*c);
        if (nc > 0)
            TransmitirAnotando(*c);
        return feito + QStringLiteral(", note %1 cancelled and the order imported again (note %2), transmitted").arg(na).arg(nc);
    }

    // The button pressed on a road where a refusal is one outcome among others: what it raised is
    // written down (the program shows it) and the person goes on.
    void TransmitirAnotando(TFrmCadNFe& form)
    {
        // Read before the send, so the note's row can be looked up afterwards even when the send
        // threw.
        const int codigo = form.CodigoNota();
        try {
            Transmitir(form);
        } catch (const std::exception& e) {
            // Cut to 160 characters and put on one line, because each diary entry must stay a
            // single line.
            Anotar(QStringLiteral("refused: %1").arg(QString::fromUtf8(e.what()).left(160).replace(QLatin1Char('\n'), u' ')));
        }
        // Read from the table, not from the form, so the diary shows what was really stored after
        // a send or a refusal.
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT EMPRESA, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO, OPERACAO FROM VENDAS "
                                                "WHERE CODIGO = :C"),
                                 {{QStringLiteral("C"), codigo}});
        if (!q->IsEmpty())
            Anotar(QStringLiteral("note %1 (company %2): number %3, situation '%4', %5")
                       .arg(codigo)
                       .arg(q->Fields(0).AsInteger())
                       .arg(q->Fields(1).AsInteger())
                       .arg(q->Fields(2).AsString().trimmed(), q->Fields(3).AsString().trimmed()));
    }

    // ---- what a document references

    // A return of `q` referencing `chave`, transmitted from an entry form, thrown away if refused.
    QString DevolverTransmitindo(const QString& chave, int q, const QString& de)
    {
        // The form lives in a block of its own, so it is closed before Descartar can delete the
        // note. The code in the returned text may therefore name a draft already gone.
        const int codigo = NovaDevolucao(chave, q);
        {
            TFrmCadNFe form;
            form.EditarNota(codigo);
            TransmitirAnotando(form);
        }
        Descartar(codigo);
        return QStringLiteral("return %1: %2").arg(codigo).arg(de);
    }

    // A customer's return referencing a return of the company (itself a return: refused).
    QString DevolucaoDeDevolucao()
    {
        // Same situations as a live sale but with purpose '3', so the referenced document is
        // authorised and is still no sale.
        const int devolucao = NotaAoAcaso(QStringLiteral("FINALIDADE = '3' AND NFE_SITUACAOCODIGO IN ('100', '150') AND "
                                                         "COALESCE(OPERACAO, '') <> 'CANCELADA'"));
        if (!devolucao)
            return QStringLiteral("return of a return: no authorised return");
        return DevolverTransmitindo(Chave(devolucao), 1, QStringLiteral("1 of return %1 (a return of a return)").arg(devolucao));
    }

    // An NFC-e sale the counter concluded, authorised (rows: the road is its return): the
    // company's next counter number, its key recorded, its waters out of stock.
    int NovaNFCe(int q)
    {
        // The counter's numbers are a sequence of their own, apart from the NF-e's. The number is
        // only read here and written back at the end, after the rows that use it.
        const int empresa = Empresa();
        const int numero = Inteiro(QStringLiteral("SELECT COALESCE(NFCE_SEQUENCIA, 0) + 1 FROM CONFIG_EMPRESAS WHERE EMPRESA = :E"),
                                   {{QStringLiteral("E"), empresa}});
        // 2 digits of state, 4 of year and month, 14 of CNPJ, 5 for model 65 and series 001, 9 of
        // number, 1 of emission form and 8 drawn make 43, and ComDigito adds the last. Number 7 is
        // written 000000007.
        const QString chave = ComDigito(QStringLiteral("35") + QDate::currentDate().toString(QStringLiteral("yyMM")) + SoDigitosCNPJ() +
                                        QStringLiteral("65001") + QStringLiteral("%1").arg(numero, 9, 10, QLatin1Char('0')) +
                                        QStringLiteral("1") + QString::number(10000000 + Sorteio(80000000)));
        // Written already authorised, signed and sent, because this sale never goes through a
        // transmission.
        Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, ID_CLIENTE, ID_FORMAPAGTO, NUMERO_NOTAFISCAL, SERIE, CFOP, OPERACAO, "
             "DATA_ENTRADASAIDA, FINALIDADE, VALOR_PRODUTOS, TOTAL_NF, STATUS, NFE_SITUACAOCODIGO, NFE_TRANSMITIDO, NFE_ASSINADO, "
             "NFE_CHAVEACESSO, NFE_PROTOCOLOUSO, TIPO_NF, MODELO, NOME_TERMINAL, ID_USUARIO) VALUES (:E, CURRENT_DATE, 7, 1, :N, '1', "
             "5102, 'SAIDA', CURRENT_TIMESTAMP, '0', :T, :T, 'SIM', '100', 'SIM', 'SIM', :K, '135260000000777', 'NFCE', '65', "
             "'TERMINAL-NFE', 3)",
             {{"E", empresa}, {"N", numero}, {"T", Total(q)}, {"K", chave}});
        // The highest code is the row just inserted, which holds because nothing else writes sales
        // at this point.
        const int codigo = Inteiro(QStringLiteral("SELECT MAX(CODIGO) FROM VENDAS"));
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
             "VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (:C, 1, :E, :P, 'AGUA MINERAL', 'UN', :Q, 12.5, 0, 0, "
             ":T, '22021000', '5102', 18, :T, 0)",
             {{"C", codigo}, {"E", empresa}, {"P", Produto(empresa)}, {"Q", q}, {"T", Total(q)}});
        // Same key, number and protocol as in VENDAS, so the two tables tell the same story about
        // this sale.
        Exec("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ID_VENDA, ESTADO, PROTOCOLO) VALUES (:K, :E, '65', 1, "
             ":N, :C, 'AUTORIZADA', '135260000000777')",
             {{"K", chave}, {"E", empresa}, {"N", numero}, {"C", codigo}});
        // No program road concluded this sale, so its stock movement has to be made by hand.
        Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - :Q WHERE CODIGO = :P", {{"Q", q}, {"P", Produto(empresa)}});
        // Without this the next counter sale of the company would take the same number again.
        Exec("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = :N WHERE EMPRESA = :E", {{"N", numero}, {"E", empresa}});
        return codigo;
    }

    // q waters at 12,50 as exact text
    static QString Total(int q) { return QStringLiteral("%1.%2").arg(q * 125 / 10).arg(q * 125 % 10); }

    // A customer's return of an NFC-e sale through an NF-e: within what is left, or past it.
    QString DevolucaoDeNFCe()
    {
        // Half the time, or when the company has no counter sale yet, a new one is made. A sale
        // picked from the table may have returns already, so even a small quantity can pass what
        // is left.
        int venda = Chance(50) ? 0
                               : Inteiro(QStringLiteral("SELECT FIRST 1 CODIGO FROM VENDAS WHERE EMPRESA = :E AND MODELO = '65' AND "
                                                        "NFE_SITUACAOCODIGO = '100' ORDER BY RAND()"),
                                         {{QStringLiteral("E"), Empresa()}});
        if (!venda)
            venda = NovaNFCe(1 + Sorteio(3));
        const int vendido = Inteiro(QStringLiteral("SELECT CAST(SUM(QUANTIDADE) AS INTEGER) FROM VENDAS_ITENS WHERE CODIGO = :C"),
                                    {{QStringLiteral("C"), venda}});
        // Gives 1 to `vendido` + 1. With 2 sold the return asks for 1, 2 or 3, and the 3 is more
        // than the sale had.
        const int q = 1 + Sorteio(vendido + 1);
        return DevolverTransmitindo(Chave(venda), q,
                                    QStringLiteral("%1 of NFC-e sale %2 (%3 sold), through an NF-e").arg(q).arg(venda).arg(vendido));
    }

    // A sale's cancellation from the manager while, its justification being typed, another entry
    // form sends a return of it: never both live.
    QString DevolucaoNoCancelamento()
    {
        const int venda = NotaAoAcaso(kVendaViva);
        if (!venda)
            return QStringLiteral("return racing a cancellation: no authorised sale");
        const QString chave = Chave(venda);
        auto t = Gerenciador(venda);
        int devolucao = 0;
        VigiaModal v;
        // Runs inside the cancel dialog, before the cancellation is confirmed. It reaches the
        // local variables by reference, which holds because the key press below does not return
        // until the dialog is closed.
        v.QuandoAbrir<TFrmNFeCancelar>([&](TFrmNFeCancelar* d) {
            d->dbMemoJustificar->setPlainText(QStringLiteral("Venda desfeita pelo cliente"));
            // The dialog may open more than once in a cancellation; the return is made and sent
            // only the first time.
            if (!devolucao) {
                devolucao = NovaDevolucao(chave, 1);
                TFrmCadNFe form;
                form.EditarNota(devolucao);
                TransmitirAnotando(form);
            }
            // Pressed only after the return was sent, so the cancellation has to notice a return
            // that was not there when its window opened.
            d->BtnOk->click();
            if (d->isVisible())
                d->BtnSair->click();
        });
        v.QuandoAbrir<TFrmNotaFiscalSituacaoSEFAZ>([](TFrmNotaFiscalSituacaoSEFAZ* j) { j->BtnSair->click(); });
        respostas.Responder(true);
        QTest::keyClick(t->edtLoc, Qt::Key_F4);
        // If the return was the one refused, its draft is thrown away like those of the other
        // roads.
        if (devolucao)
            Descartar(devolucao);
        return QStringLiteral("cancel note %1 while return %2 of it is sent from another entry form").arg(venda).arg(devolucao);
    }

    // Two managers on the same note: the second sends a letter while the first one's is typed;
    // then the first sends its own. Each under a sequence of its own.
    QString CartasDeDoisTerminais()
    {
        // Sales and returns alike, since the purpose is not asked about.
        const int codigo = NotaAoAcaso(QStringLiteral("NFE_SITUACAOCODIGO IN ('100', '150') AND COALESCE(OPERACAO, '') <> 'CANCELADA'"));
        if (!codigo)
            return QStringLiteral("letters from two terminals: no authorised note");
        // The drawn endings make the two texts differ, so ConferirReferencias can see which of
        // them SEFAZ registered under each sequence.
        const QString a = QStringLiteral("endereco de entrega corrigido para rua das flores %1").arg(1 + Sorteio(900));
        const QString b = QStringLiteral("complemento do destinatario corrigido para sala %1").arg(1 + Sorteio(900));
        auto primeiro = Gerenciador(codigo);
        auto segundo = Gerenciador(codigo); // the other terminal's list, read now
        const auto enviar = [](TFrmNFeCC* d, const QString& texto) {
            d->dbMemoJustificar->setPlainText(texto);
            d->BtnOk->click();
            if (d->isVisible())
                d->BtnSair->click();
        };
        VigiaModal v;
        // Handles the first terminal's window and sends the second terminal's letter from inside
        // it, so the two letters overlap in one thread.
        v.QuandoAbrir<TFrmNFeCC>([&](TFrmNFeCC* d) {
            d->dbMemoJustificar->setPlainText(a);
            // the second terminal's letter window: any but this one
            QTimer outra;
            // The second F8 blocks in its own modal window and does not return, so nothing after
            // it could answer. A timer still fires inside that window's event loop, and does the
            // typing there.
            outra.setInterval(5);
            QObject::connect(&outra, &QTimer::timeout, [&] {
                // Until the second window opens, the active one is this same dialog or one of
                // another class, and the timer just tries again 5 ms later.
                auto* w = qobject_cast<TFrmNFeCC*>(QApplication::activeModalWidget());
                if (!w || w == d)
                    return;
                // Stopped before typing: a question opened by the click runs the event loop again,
                // and the timer would then start on the same window a second time.
                outra.stop();
                enviar(w, b);
            });
            outra.start();
            respostas.Responder(true);
            // An exception must not escape from here through the event loop of the first dialog,
            // and the first terminal still has its own letter to send.
            try {
                QTest::keyClick(segundo->edtLoc, Qt::Key_F8);
            } catch (const std::exception& e) {
                Anotar(QStringLiteral("second terminal refused: %1").arg(QString::fromUtf8(e.what()).left(120)));
            }
            // Covers the case where the second window never opened and the timer is still running.
            outra.stop();
            enviar(d, a);
        });
        respostas.Responder(true);
        QTest::keyClick(primeiro->edtLoc, Qt::Key_F8);
        return QStringLiteral("correction letters for note %1 from two terminals (\"%2\", then \"%3\")").arg(codigo).arg(b, a);
    }

    // The manager voids `inicial`-`final` of the company's series (the list on note `codigo`).
    void Inutilizar(int codigo, int inicial, int final)
    {
        // Opens the manager on a note of the series, fills in the range and the reason, and
        // presses OK. F5 is the manager's key for voiding.
        auto t = Gerenciador(codigo);
        VigiaModal v;
        v.QuandoAbrir<TFrmNFeInutilizar>([=](TFrmNFeInutilizar* d) {
            d->EditNumInicial->setValue(inicial);
            d->EditNumFinal->setValue(final);
            d->dbMemoJustificar->setPlainText(QStringLiteral("numeracao pulada no sistema"));
            d->BtnOk->click();
            if (d->isVisible())
                d->BtnSair->click();
        });
        v.QuandoAbrir<TFrmNotaFiscalSituacaoSEFAZ>([](TFrmNotaFiscalSituacaoSEFAZ* j) { j->BtnSair->click(); });
        respostas.Responder(true);
        QTest::keyClick(t->edtLoc, Qt::Key_F5);
    }

    // The number after the sequence voided, then a range from it past it: SEFAZ may answer 256
    // about the part voided before only.
    QString InutilizacaoParcial()
    {
        const QString serie = Parametros->NFE.Serie.trimmed();
        const int codigo = NotaAoAcaso(QStringLiteral("NUMERO_NOTAFISCAL > 0 AND TRIM(SERIE) = '") + serie + QStringLiteral("'"));
        if (!codigo)
            return QStringLiteral("partial voiding: no note of series %1 to open the list on").arg(serie);
        // The first number not handed out yet. With the sequence at 7, `inicial` is 8 and `final`
        // is 9 or 10.
        const int inicial = Inteiro(QStringLiteral("SELECT COALESCE(NFE_SEQUENCIA, 0) + 1 FROM CONFIG_EMPRESAS WHERE EMPRESA = :E"),
                                    {{QStringLiteral("E"), Empresa()}});
        const int final = inicial + 1 + Sorteio(2);
        // In that example 8 is voided alone and then asked for again as part of 8 to 9 or 8 to 10,
        // so the second request overlaps the first without being equal to it.
        Inutilizar(codigo, inicial, inicial);
        Inutilizar(codigo, inicial, final);
        return QStringLiteral("void %1, then %1-%2, of series %3").arg(inicial).arg(final).arg(serie);
    }

    // A note sent and the process killed before SEFAZ's answer: what it had committed is what
    // stays, and the walk goes on in a fresh session.
    QString MorteNoEnvio()
    {
        int codigo = NotaAoAcaso(kATransmitir);
        if (!codigo)
            codigo = NovaNota();
        std::map<QString, Tabela> retrato;
        QString erro;
        QDateTime quando;
        const QString banco = dbPath;
        // The handler runs on another thread while this one is inside the send below. It fills
        // three local variables that stay alive until the road ends, and nothing reads them before
        // Reviver.
        autoridade.MatarNoEnvio([&retrato, &erro, &quando, banco](const QString&) {
            try { // the peer's thread, on an attachment of its own: what is committed now
                // The main connection cannot be used here: it belongs to the other thread, and it
                // would also show its own uncommitted work. A new connection sees only what was
                // committed.
                TCrvConexao c;
                c.Params.Database = banco;
                c.Open();
                for (const auto& [tabela, chave] : kTabelasDaMorte)
                    retrato[QString::fromLatin1(tabela)] = LerTabela(c, QString::fromLatin1(tabela), QString::fromLatin1(chave));
                // The moment comes from the database's clock, so it can be compared with the times
                // the database itself writes into rows.
                QSqlQuery agora(c.Database());
                if (agora.exec(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE")) && agora.next())
                    quando = agora.value(0).toDateTime();
                c.Close();
            } catch (const std::exception& e) {
                // Kept as text because an exception must not leave the other thread; it is raised
                // again below, on this one.
                erro = QString::fromUtf8(e.what());
            }
        });
        {
            // The sending code is not really stopped: it runs on to its end, and what it wrote
            // after the snapshot is undone below.
            TFrmCadNFe form;
            form.EditarNota(codigo);
            TransmitirAnotando(form);
        }
        // False when the note was refused before anything was sent. No snapshot was taken then, so
        // nothing may be put back.
        if (!autoridade.Reviver())
            return QStringLiteral("kill after the send of note %1: nothing reached SEFAZ").arg(codigo);
        // The snapshot must be complete before it is used: for a table missing from it Restaurar
        // would get an empty reading, take every present row as new, and delete them all.
        if (!erro.isEmpty() || retrato.size() != kTabelasDaMorte.size() || !quando.isValid())
            throw std::runtime_error(("what was committed at the send could not be read: " + erro).toStdString());
        for (const auto& [tabela, chave] : kTabelasDaMorte)
            Restaurar(QString::fromLatin1(tabela), QString::fromLatin1(chave), retrato[QString::fromLatin1(tabela)]);
        morte = quando;
        // Two statements, so the old module is gone before the new one is made; assigning directly
        // would have both alive for a moment.
        dm.reset();
        dm = ModuloNFeNaSefaz(sefaz);
        // the line above was what the dead process went on to write: the fresh session finds this
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT EMPRESA, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO FROM VENDAS WHERE CODIGO = :C"),
                                 {{QStringLiteral("C"), codigo}});
        if (!q->IsEmpty())
            Anotar(QStringLiteral("after the kill, note %1 (company %2): number %3, situation '%4'")
                       .arg(codigo)
                       .arg(q->Fields(0).AsInteger())
                       .arg(q->Fields(1).AsInteger())
                       .arg(q->Fields(2).AsString().trimmed()));
        return QStringLiteral("note %1 sent, the process killed before SEFAZ's answer; a fresh session").arg(codigo);
    }

    // Read apart after every step: a range recorded voided is one SEFAZ voided; a letter recorded
    // registered is one SEFAZ registered under its sequence, with its text and its own protocol;
    // after the pending ones were settled by hand with SEFAZ answering every exchange, no NF-e key
    // of the session's company SEFAZ holds is left signed, sent or unknown.
    void ConferirReferencias(const QMap<QString, bool>& consultas, bool sefazFalhou)
    {
        // One identifier for each voided number, built from CNPJ, model, series and number, so a
        // range is checked number by number.
        const QSet<QString> inutilizados = autoridade.Inutilizados();
        TQueryPtr i = AbrirQuery(QStringLiteral("SELECT I.EMPRESA, I.MODELO, I.SERIE, I.INICIAL, I.FINAL, C.CNPJ FROM NFE_INUTILIZACOES I "
                                                "JOIN CONFIG_EMPRESAS C ON C.EMPRESA = I.EMPRESA WHERE I.ESTADO = 'INUTILIZADA'"));
        for (i->First(); !i->Eof(); i->Next()) {
            QString cnpj = i->Fields(5).AsString();
            cnpj.remove(QRegularExpression(QStringLiteral("\\D")));
            // Both ends belong to the range. The first number SEFAZ does not know is reported and
            // the loop stops, so a wrong range gives one violation however long it is.
            for (int n = i->Fields(3).AsInteger(); n <= i->Fields(4).AsInteger(); ++n)
                if (!inutilizados.contains(AutoridadeSefaz::IdDoNumero(cnpj, i->Fields(1).AsString().trimmed().toInt(),
                                                                       i->Fields(2).AsString().trimmed().toInt(), n))) {
                    violacoesDoPasso << QStringLiteral("company %1 records %2-%3 of model %4 series %5 voided, but SEFAZ never voided %6")
                                            .arg(i->Fields(0).AsInteger())
                                            .arg(i->Fields(3).AsInteger())
                                            .arg(i->Fields(4).AsInteger())
                                            .arg(i->Fields(1).AsString().trimmed(), i->Fields(2).AsString().trimmed())
                                            .arg(n);
                    break;
                }
        }
        const auto cartas = autoridade.Cartas();
        TQueryPtr c = AbrirQuery(QStringLiteral("SELECT ID, TRIM(CHAVE), SEQUENCIA, CORRECAO, TRIM(PROTOCOLO) FROM NFE_CARTAS_CORRECAO "
                                                "WHERE ESTADO = 'REGISTRADA' ORDER BY ID"));
        for (c->First(); !c->Eof(); c->Next()) {
            // A key or sequence SEFAZ does not know gives an empty letter. Its empty protocol then
            // differs from the recorded one and is shown as "(none)".
            const auto l = cartas.value(c->Fields(1).AsString()).value(c->Fields(2).AsInteger());
            if (l.protocolo != c->Fields(4).AsString() || TextoDaCarta(l.texto) != TextoDaCarta(c->Fields(3).AsString()))
                violacoesDoPasso << QStringLiteral("letter %1 (key %2, sequence %3, \"%4\") is recorded registered under protocol %5, "
                                                   "but SEFAZ registered under that sequence \"%6\" with protocol %7")
                                        .arg(c->Fields(0).AsInteger())
                                        .arg(c->Fields(1).AsString())
                                        .arg(c->Fields(2).AsInteger())
                                        .arg(c->Fields(3).AsString().left(60), c->Fields(4).AsString(), l.texto.left(60),
                                             l.protocolo.isEmpty() ? QStringLiteral("(none)") : l.protocolo);
        }
        // What follows holds only right after a settlement with the connection up and every
        // exchange answered. In other cases a key may rightly still be waiting.
        if (!acerto || !internet.isListening() || sefazFalhou)
            return;
        // the manager settles the session's company's NF-e: another company's keys wait for its session
        const QString emitente = SoDigitosCNPJ();
        for (const QString& chave : autoridade.Guardadas()) {
            // In a key the CNPJ takes 14 digits from position 6 and the model 2 digits from
            // position 20. Other companies and the counter's model 65 are passed over.
            if (chave.mid(6, 14) != emitente || chave.mid(20, 2) != u"55")
                continue;
            TQueryPtr k = AbrirQuery(QStringLiteral("SELECT TRIM(ESTADO) FROM NFE_CHAVES WHERE CHAVE = :K"), {{QStringLiteral("K"), chave}});
            const QString estado = k->IsEmpty() ? QString() : k->Fields(0).AsString();
            // These three states mean the outcome is still open. A key with no row gives an empty
            // state and is not reported here. The message says whether SEFAZ was asked, which
            // tells a question never sent from an answer not used.
            if (estado == u"ASSINADA" || estado == u"ENVIADA" || estado == u"DESCONHECIDA")
                violacoesDoPasso << QStringLiteral("key %1, which SEFAZ holds, is left %2 after the pending ones were settled by hand "
                                                   "with SEFAZ answering (%3)")
                                        .arg(chave, estado,
                                             consultas.contains(chave) ? QStringLiteral("asked about") : QStringLiteral("never asked about"));
        }
    }

    // Takes one road and returns its line for the diary. The reference roads draw first, then
    // those of companies, returns and orders, then the basic ones. A road taken returns at once,
    // so the generators after it are not drawn in that step.
    QString Acao()
    {
        acerto = false;
        if (referencias) {
            // each road up to its bound of a draw of 100
            static const struct
            {
                // An exclusive upper bound, counted from 0 and not from the road before, so the
                // table must stay in rising order. The shares are 4, 4, 4, 5, 4 and 4 in 100, and
                // the other 75 go on to the roads below.
                int ate;
                const char* nome;
                QString (Estado::*fazer)();
            } estradas[] = {{4, "return of a return", &Estado::DevolucaoDeDevolucao},
                            {8, "NFC-e return", &Estado::DevolucaoDeNFCe},
                            {12, "return racing a cancellation", &Estado::DevolucaoNoCancelamento},
                            {17, "letters from two terminals", &Estado::CartasDeDoisTerminais},
                            {21, "partial voiding", &Estado::InutilizacaoParcial},
                            {25, "kill after a send", &Estado::MorteNoEnvio}};
            // The first entry whose bound is above the draw wins: a 12 is not below 12 and goes to
            // the letters, whose bound is 17.
            const int estrada = std::uniform_int_distribution<int>(0, 99)(rngReferencias);
            for (const auto& e : estradas)
                if (estrada < e.ate) {
                    // Counted before the road runs, so one that throws, or finds nothing to work
                    // on, is counted too.
                    ++ContagemDasEstradas()[QString::fromLatin1(e.nome)];
                    return (this->*e.fazer)();
                }
        }
        if (estradasNovas) {
            // Here 0 to 4 switches the company, 5 to 13 sends a return and 14 to 21 imports an
            // order. The other 78 in 100 go on to the basic roads.
            const int estrada = std::uniform_int_distribution<int>(0, 99)(rngEstradas);
            if (estrada < 5)
                return TrocarEmpresa();
            if (estrada < 14)
                return Devolucao();
            if (estrada < 22)
                return Pedido();
        }
        // The shares of the basic roads in 100: 16 new note, 30 transmit, 8 internet, 8 letter, 4
        // series, 19 cancel, 4 settle and 11 void.
        const int sorteio = Sorteio(100);
        if (sorteio < 16) {
            return QStringLiteral("new note %1").arg(NovaNota());
        }
        if (sorteio < 46) {
            int codigo = NotaAoAcaso(kATransmitir);
            if (!codigo)
                codigo = NovaNota();
            TFrmCadNFe form;
            form.EditarNota(codigo);
            // a second entry form open on the same note before the first transmits, pressed after
            std::unique_ptr<TFrmCadNFe> outra;
            // The second form loads the note before the first sends it, so when pressed it still
            // holds the state from before that send.
            if (Chance(25)) {
                outra = std::make_unique<TFrmCadNFe>();
                outra->EditarNota(codigo);
            }
            // If this throws, the second form is not pressed and the step ends as failed.
            Transmitir(form);
            if (!outra)
                return QStringLiteral("transmit note %1").arg(codigo);
            Transmitir(*outra);
            return QStringLiteral("transmit note %1 from two entry forms").arg(codigo);
        }
        if (sorteio < 54) {
            // Turns the connection over and leaves it so for the following steps. It reopens on
            // the remembered port, the one the environment variable names, and the returned text
            // gives the state actually reached.
            if (internet.isListening())
                internet.close();
            else
                internet.listen(QHostAddress::LocalHost, portaInternet);
            return internet.isListening() ? QStringLiteral("internet on") : QStringLiteral("internet off");
        }
        if (sorteio < 62) {
            const int codigo = NotaAoAcaso(QStringLiteral("NFE_SITUACAOCODIGO IN ('100', '150') AND "
                                                          "COALESCE(OPERACAO, '') <> 'CANCELADA'"));
            if (!codigo)
                return QStringLiteral("correction letter: no authorised note");
            auto t = Gerenciador(codigo);
            VigiaModal v;
            // The text is always the same, so a note drawn twice is sent the same letter again.
            v.QuandoAbrir<TFrmNFeCC>([](TFrmNFeCC* d) {
                d->dbMemoJustificar->setPlainText(QStringLiteral("endereco de entrega corrigido"));
                d->BtnOk->click();
                if (d->isVisible())
                    d->BtnSair->click();
            });
            respostas.Responder(true);
            QTest::keyClick(t->edtLoc, Qt::Key_F8);
            return QStringLiteral("correction letter for note %1").arg(codigo);
        }
        if (sorteio < 66) {
            // the company's series changes: notes already signed keep theirs
            const QString serie = Parametros->NFE.Serie.trimmed() == u"1" ? QStringLiteral("2") : QStringLiteral("1");
            // Only the session's company changes, going between series 1 and 2. The parameters are
            // loaded again so that the next notes take the new series.
            Exec("UPDATE CONFIG_EMPRESAS SET NFE_SERIE = :S WHERE EMPRESA = :E", {{"S", serie}, {"E", Empresa()}});
            CarregarParametros();
            return QStringLiteral("company %1's series %2").arg(Empresa()).arg(serie);
        }
        if (sorteio < 85) {
            // OPERACAO is not asked about here, unlike on the letter road, so a note already
            // marked cancelled can be drawn while its situation is still one of these two.
            const int codigo = NotaAoAcaso(QStringLiteral("NFE_SITUACAOCODIGO IN ('100', '150')"));
            if (!codigo)
                return QStringLiteral("cancel: no note to cancel");
            const bool dois = Chance(40);
            auto a = Gerenciador(codigo);
            auto b = dois ? Gerenciador(codigo) : nullptr; // the second terminal's list, read now
            // Both lists were read before this loop, so the second terminal asks to cancel a note
            // that its list still shows as live. Each turn has its own watcher.
            for (TFrmNotaFiscal* t : {a.get(), b.get()}) {
                if (!t)
                    continue;
                VigiaModal v;
                Responder(v, QStringLiteral("Venda desfeita pelo cliente"));
                respostas.Responder(true);
                QTest::keyClick(t->edtLoc, Qt::Key_F4);
            }
            return QStringLiteral("cancel note %1%2").arg(codigo).arg(dois ? QStringLiteral(" from two terminals") : QString());
        }
        if (sorteio < 89) {
            // what waits at SEFAZ (keys, cancellations and voidings whose answer was lost) settled by hand
            acerto = true;
            // No note needs to be selected, as the button works on all that is pending. The flag
            // set above makes ConferirReferencias check the keys after this step.
            auto t = Gerenciador(0);
            respostas.Responder(true);
            t->btnPendentes->click();
            return QStringLiteral("settle what waits at SEFAZ by hand (%1)").arg(t->btnPendentes->text());
        }
        // the manager voids numbers of the company's series
        const int codigo = NotaAoAcaso(QStringLiteral("NUMERO_NOTAFISCAL > 0 AND TRIM(SERIE) = '") +
                                       Parametros->NFE.Serie.trimmed() + QStringLiteral("'"));
        if (!codigo)
            return QStringLiteral("void: no number handed out");
        auto t = Gerenciador(codigo);
        VigiaModal v;
        // Only the reason is typed; the range stays as the dialog offers it for the selected note.
        Responder(v, QStringLiteral("numeracao pulada no sistema"));
        respostas.Responder(true);
        QTest::keyClick(t->edtLoc, Qt::Key_F5);
        return QStringLiteral("void the number of note %1").arg(codigo);
    }
};

PasseioNFe::PasseioNFe(unsigned semente, bool estradasNovas, bool referencias) : m(std::make_unique<Estado>())
{
    // Three different streams from one seed, so the seed alone repeats the walk. They must be
    // seeded before Preparar and before the authority gets its generator.
    m->rng.seed(semente);
    m->rngEstradas.seed(semente ^ 0x5eed2u);
    m->rngReferencias.seed(semente ^ 0xd8d8u);
    m->estradasNovas = estradasNovas;
    // The reference roads need the new ones, so there are three kinds of walk: neither, the new
    // roads alone, or both.
    m->referencias = referencias && estradasNovas;
    if (m->referencias)
        m->autoridade.RespostasNovas(m->rngReferencias);
    // The first line of the diary, so a printed walk carries what is needed to run it again.
    m->diario << QStringLiteral("seed %1").arg(semente);
    m->Preparar();
}

PasseioNFe::~PasseioNFe() { m->Encerrar(); }

// Takes one step and returns what it broke, an empty list when all held. A road that throws is not
// itself a violation: it is written down as failed and the checks run all the same on what it
// left.
QStringList PasseioNFe::Passo()
{
    ++m->passos;
    // Read once per process, so setting the variable after the first step has no effect.
    static const bool eco = qEnvironmentVariableIsSet("CARAVO_PASSEIO_ECO"); // each step as it starts (a hang shows where)
    if (eco)
        std::fprintf(stderr, "step %d: %s\n", m->passos, qPrintable(m->diario.mid(std::max<qsizetype>(0, m->diario.size() - 3)).join(QStringLiteral(" | "))));
    // The step's line is reserved empty and filled in at the end, because its text is known only
    // after the road ran, while the road's notes are added below it meanwhile.
    const int inicio = m->diario.size();
    m->diario << QString();
    m->respostas.Limpar();
    m->violacoesDoPasso.clear();
    // Called for its effect: it takes away what was left from before, so the call after the road
    // returns this step's questions only.
    m->autoridade.ConsultasDoPasso();
    QString feita;
    try {
        feita = m->Acao();
    } catch (const std::exception& e) {
        feita = QStringLiteral("(failed: %1)").arg(QString::fromUtf8(e.what()));
    }
    m->diario[inicio] = QStringLiteral("%1. %2").arg(m->passos).arg(feita);
    // Only the last message shown is kept, cut to 90 characters on one line.
    if (m->respostas.Quantidade() > 0)
        m->Anotar(QStringLiteral("screen: \"%1\"").arg(m->respostas.Ultimo().Texto.left(90).replace(QLatin1Char('\n'), u' ')));
    if (m->referencias) {
        // read before the step's exchanges are taken: taking them clears the failure too
        const bool falhou = m->autoridade.FalhouNoPasso();
        m->ConferirReferencias(m->autoridade.ConsultasDoPasso(), falhou);
    }
    // What the invariants need from outside the database: the keys SEFAZ holds, the memory carried
    // from step to step, and the moment of the last kill.
    ContextoInvariantes ctx;
    ctx.chavesNaSefaz = m->autoridade.Guardadas();
    ctx.memoria = m->memoria;
    ctx.processoMorto = m->morte;
    // The step's own findings come first, then those of the general check.
    return m->violacoesDoPasso + VerificarInvariantesFiscais(*ConexaoPrincipal(), ctx);
}

// Stops at the first step with a violation, so the database and the diary stay as that step left
// them. An empty list means all the steps held.
QStringList PasseioNFe::Andar(int passos)
{
    for (int i = 0; i < passos; ++i) {
        const QStringList v = Passo();
        if (!v.isEmpty())
            return v;
    }
    return {};
}

// Looks for each known fragment inside the violation's text. While kConhecidas is empty, this is
// false for every violation.
bool PasseioNFe::FalhaConhecida(const QString& violacao)
{
    for (const char* trecho : kConhecidas)
        if (violacao.contains(QLatin1String(trecho)))
            return true;
    return false;
}

int PasseioNFe::PassosDados() const { return m->passos; }

// Sorted by name, since the counts are in a map. Only the roads of Acao's table are counted, and
// one never drawn in this process does not appear.
QString PasseioNFe::Sorteadas()
{
    QStringList l;
    const QMap<QString, int>& c = ContagemDasEstradas();
    for (auto it = c.begin(); it != c.end(); ++it)
        l << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    return l.join(QStringLiteral(", "));
}

QStringList PasseioNFe::Diario() const { return m->diario; }

} // namespace caravo::test

/*
 * Walks through the program's screens as a person would, drawing each act from a seeded generator,
 * and collects what looks like a fault of the program. The constructor prepares a shop in a
 * temporary database, builds one or two terminals and installs hooks for dialogs, escaped
 * exceptions and database errors. A step then opens a screen, acts in it or follows a scripted
 * road, while a timer drives the modal windows that come up meanwhile. After the step the log is
 * read, each posted row is read back by SQL and compared with what the screen showed, and the
 * users' access is restored. The findings of a step gather in one list, which the step returns; an
 * empty list means that nothing was met. The destructor undoes the hooks and the global state in a
 * set order, so another walk can follow in the same process.
 */
#include "PasseioTelas.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTcpServer>
#include <QTimer>
#include <QSqlError>
#include <functional>
#include <cstdio>
#include <random>

#include "App.SQL.h"
#include "Aplicacao.h"
#include "Classe.Criptografia.h"
#include "Classe.LogError.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "Currency.h"
#include "DialogService.h"
#include "ErrosObservados.h"
#include "FirebirdDatabase.h"
#include "IDBEdit.h"
#include "PerguntasNoAto.h"
#include "DBControls.h"
#include "support/AutoridadeSefaz.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSefaz.h"
#include "support/ModuloNFeNaSefaz.h"
#include "uBaseCrud.h"
#include "uModuloNFe.h"
#include "uNFe.h"
#include "uPDV.h"
#include "Programa.h"
#include "RegistroClasses.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"
#include "uCadPadidoVenda.h"
#include "uConfigEmpresa.h"
#include "uContaPagar.h"
#include "uContaReceber.h"
#include "uPedidoVenda.h"
#include "uPrincipal.h"
#include "uFormaPagto.h"
#include "uUsuarios.h"
#include "uTituloBaixas.h"

namespace caravo::test {

namespace {

// How often each step was taken, plus one count under "menu " and the class for each menu entry
// opened. It is static, so the counts add up over the walks of one process.
QMap<QString, long>& Contagem()
{
    static QMap<QString, long> c;
    return c;
}
// Acts per screen class, raised by AcaoNaTela and likewise kept from one walk to the next.
QMap<QString, long>& Telas()
{
    static QMap<QString, long> t;
    return t;
}

// The map is read in key order, so the text does not depend on the order of the counts: b=2 and
// a=1 give "a 1, b 2".
QString Juntar(const QMap<QString, long>& m)
{
    QStringList r;
    for (auto it = m.begin(); it != m.end(); ++it)
        r << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return r.join(QStringLiteral(", "));
}

// What the walk counts as a violation in a message or a log line: the program's own report of an
// exception it did not expect. Refusals of the database are judged by their kind (ErroDoBanco).
QString Violacao(const QString& texto)
{
    static const char* trechos[] = {
        "Erro de programação",
        "Erro inesperado",
        "Erro não mostrado",
    };
    // The fragments are decoded as UTF-8 because two of them carry accents. The match is
    // case-sensitive, and the text goes back on a single line so that it fits one entry of the
    // diary.
    for (const char* t : trechos)
        if (texto.contains(QString::fromUtf8(t)))
            return texto.simplified();
    // Empty means no violation; Violou relies on this to tell the two cases apart.
    return {};
}

// The screens a step acts on are the work area's and the windows they open; the program's exit
// and re-login belong to the main window, which the walk leaves alone.
bool BotaoProibido(const QAbstractButton* b)
{
    const QString n = b->objectName();
    // btnSair is barred in the main window only. A button of that name in another window stays
    // open to the walk.
    return n == QLatin1String("btnFechar") || n == QLatin1String("btnRelogin") || (n == QLatin1String("btnSair") && b->window()->inherits("TFrmPrincipal"));
}

} // namespace

// Everything one walk owns, with the acts as its methods. The public class only forwards to it.
// Members that use others come after them, so they are destroyed first, but windows, modules and
// the second connection are released earlier and in order by ~PasseioTelas.
struct PasseioTelas::Estado
{
    // Kept beside rng because the rights and the names of new users are derived from the number
    // itself.
    unsigned semente;
    PasseioTelas::Loja loja;
    // The one source of the walk's choices. A draw added, removed or moved changes all that
    // follows for a given seed, so an old seed then no longer replays the same walk.
    std::mt19937 rng;
    TempDatabase banco;
    TGuardaRegistroClasses registro;
    // SEFAZ answering, from its own draws (a walk's other draws replay without it)
    std::mt19937 rngSefaz;
    // Declared ahead of autoridade, which is built on it and so has to be destroyed first.
    std::unique_ptr<FakeSefaz> sefaz;
    std::unique_ptr<AutoridadeSefaz> autoridade;
    // Listens on a local port so that a connection attempt succeeds. Nothing here takes the
    // connections from its queue.
    QTcpServer internet;
    // Each terminal as its own program: its connection (the first is the suite's), its user, its
    // main window and fiscal module. The walk goes between them; the program's globals follow.
    struct Terminal
    {
        QString nome;
        // The user and company to put back into the globals when this terminal becomes the current
        // one; Ativar stores the company again on leaving.
        int usuario = 1;
        int empresa = 1;
        std::unique_ptr<TBaseDados> proprio; // the second terminal's connection
        // Not owned: the suite's BaseDados for the first terminal, the object in proprio for the
        // second. Null in the second means that the walk has one terminal, which TrocarTerminal
        // and Andar test.
        TBaseDados* dados = nullptr;
        std::unique_ptr<TFrmPrincipal> principal;
        std::unique_ptr<TdmNFe> modulo; // SEFAZ answering: the module aimed at the peer
        // Not owned: either the object in modulo or the one that CriarPrograma gets from the class
        // registry.
        TdmNFe* dm = nullptr;
    };
    Terminal terminais[2];
    // Index into terminais of the terminal whose objects the program's globals now point to. Only
    // Ativar changes it.
    int atual = 0;
    // The main window of the current terminal, repeated here for short; Ativar and CriarPrograma
    // keep it in step with terminais.
    TFrmPrincipal* principal = nullptr;
    // the rights the walk's users were given, "user;company;screen" -> "V I E X" as SIM/NAO
    QMap<QString, QString> direitos;
    // the walk's own reads and set-ups: their failures are the walk's, not the program's
    int proprio = 0;
    // what a register screen saved, checked by SQL once the step is over
    struct Salvo
    {
        QString tela, tabela;
        // Key column to value. The values stay null until the post is done, since an insert may
        // get its key only then.
        QMap<QString, QVariant> chave;
        QMap<QString, QString> esperado; // column -> what the screen showed ("#SIM"/"#NAO" a check box)
        bool inclusao = false;
        bool semDireito = false; // the user's rights deny what was posted
    };
    // Filled by the AfterPost hook while a step runs and emptied by ConferirSalvos after it.
    QList<Salvo> salvos;
    // Queries that already carry the hooks. As guarded pointers they turn null when a query dies,
    // so a new one at the same address is not taken for a hooked one.
    QList<QPointer<TCrvQuery>> vigiadas;
    QList<QPointer<QWidget>> tocados; // controls the walk typed into, chose or clicked
    long salvosConferidos = 0;
    long recusasDaTela = 0;  // a right the screen refused, told
    long recusasDoBanco = 0; // input the database refused, told in Portuguese
    QStringList diario;
    QStringList achados; // what the current step met
    QStringList mensagens; // every message and question, as shown
    int passos = 0;
    long acoes = 0;
    // Offset in bytes up to which the log was read. It starts at the size the file has when the
    // walk begins, so older lines are not blamed on this walk.
    qint64 logLido = 0;
    // Context of the timer shots of Vigiar: a shot still waiting when this object is destroyed is
    // not delivered.
    QObject contexto;
    int profundidade = 0;        // modal windows being driven
    // Modal windows that a Dirigir call is working in. Olhar passes them over, because the timer
    // goes on firing during the visit.
    QList<QPointer<QWidget>> dirigidas;
    // a road's script for the next window of a class it opens
    QMap<QString, std::function<void(QWidget*)>> roteiros;
    // what the roads that save a row typed into it, by "TABLE:row"
    QMap<QString, QMap<QString, QString>> digitados;
    // Numbers the users that the walk creates, so no two names repeat within it.
    int usuariosNovos = 0;
    // The hooks found in place at the start, put back by the destructor.
    TRespondedorDialogo respondedorAnterior;
    TObservadorExcecao observadorAnterior;
    TObservadorErroBanco observadorErroAnterior = nullptr;

    // A number from 0 to n-1. With n of 1 or less the answer is 0 and no draw is used up, so the
    // size of a list also decides how the later draws fall. The standard library chooses how the
    // distribution is computed, so a seed is tied to the library it ran with.
    int Sorteio(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // True for the draws below porcento: Chance(60) holds for 0 to 59.
    bool Chance(int porcento) { return Sorteio(100) < porcento; }
    // Indents by the depth of modal windows: two spaces in the main window, four in a window
    // opened from it, six in one opened from that.
    void Anotar(const QString& t) { Registrar(QString(2 * (profundidade + 1), u' ') + t); }
    // CARAVO_PASSEIO_ECO: each line printed as it is written too (a crash still shows the steps)
    void Registrar(const QString& linha)
    {
        diario << linha;
        static const bool eco = qEnvironmentVariableIsSet("CARAVO_PASSEIO_ECO");
        if (eco) {
            std::fprintf(stderr, "%s\n", qPrintable(linha));
            std::fflush(stderr);
        }
    }
    // The list must not be empty; callers check this or pass a fixed list. The result refers into
    // the list, so a temporary list needs its element copied in the same statement, while the
    // callers that bind a reference pass a static list.
    template <class T>
    const T& Um(const QList<T>& l) { return l.at(Sorteio(static_cast<int>(l.size()))); }

    void Exec(const QString& sql, const QVariantHash& p = {})
    {
        // While the count is above zero ErroObservado ignores database failures. It is a count and
        // not a flag so that nested reads work, and the scope guard lowers it even when the
        // statement throws.
        ++proprio;
        const auto fim = qScopeGuard([this] { --proprio; });
        ExecComoDono(sql, p);
    }
    QVariant ValorProprio(const QString& sql, const QVariantHash& p)
    {
        ++proprio;
        const auto fim = qScopeGuard([this] { --proprio; });
        return ValorSql(sql, p);
    }
    // The rows of a read, each its columns joined by ';' (trimmed).
    QStringList Linhas(const QString& sql, const QVariantHash& p = {})
    {
        ++proprio;
        const auto fim = qScopeGuard([this] { --proprio; });
        TQueryPtr q = CriarQuery();
        q->SetSQL(sql);
        for (auto it = p.begin(); it != p.end(); ++it)
            q->ParamByName(it.key()).SetValue(it.value());
        q->Open();
        QStringList r;
        for (; !q->Eof(); q->Next()) {
            QStringList c;
            // Trimmed because fixed-width columns come padded with blanks, which would spoil the
            // comparison of names and of "SIM".
            for (int i = 0; i < q->FieldCount(); ++i)
                c << q->Fields(i).AsString().trimmed();
            // Callers split the line again at ';', so this suits reads of ids, names and flags
            // whose text holds no ';' of its own.
            r << c.join(u';');
        }
        return r;
    }

    // ---- every failure of the database, judged by its kind

    static Estado*& Vigente()
    {
        // The walk that now receives database errors. ErroObservado is static and is handed over
        // by its address, so it carries no walk with it and finds it here. There is a single slot,
        // hence one walk at a time; it is null outside a walk.
        static Estado* e = nullptr;
        return e;
    }
    static void ErroObservado(const QSqlError& erro, const EDatabaseError& e)
    {
        // Failures inside Exec, Linhas and the other reads of the walk itself are left out here.
        if (Estado* s = Vigente(); s && s->proprio == 0)
            s->ErroDoBanco(erro, e);
    }
    // A refusal raised by the schema (any E_ exception: the act guard's, an issued document's), a
    // right the database denies, a lost connection, or a failure the db layer has no message of its
    // own for (MensagemErroBanco's fallback, the engine's text shown raw): each a violation whatever
    // its text. A key, a reference, a missing value, a number
    // or text too big and a lock held by another terminal are the person's input or the moment,
    // each told in Portuguese by the program.
    void ErroDoBanco(const QSqlError& erro, const EDatabaseError& e)
    {
        // SQLCODEs put down to the input: with one of these, a message that is only the general
        // fallback still counts as a refusal and not as a violation.
        static const QStringList daEntrada = {"-803", "-530", "-625", "-802"};
        QString tipo;
        if (const QString excecao = ExcecaoDoEsquema(erro); !excecao.isEmpty())
            tipo = QStringLiteral("recusa do banco (%1)").arg(excecao);
        else if (e.Tipo() == TTipoErroBanco::Permissao)
            tipo = QStringLiteral("permissão negada pelo banco");
        else if (e.Tipo() == TTipoErroBanco::ConexaoPerdida)
            tipo = QStringLiteral("conexão perdida");
        else if (e.Tipo() == TTipoErroBanco::Outro && !daEntrada.contains(erro.nativeErrorCode())
                 && e.Mensagem().startsWith(QStringLiteral("Erro no banco de dados.")))
            tipo = QStringLiteral("falha do banco (SQLCODE %1)").arg(erro.nativeErrorCode());
        // No kind chosen means an expected refusal. It is only counted, so a test can see that
        // such refusals did take place.
        if (tipo.isEmpty())
            ++recusasDoBanco;
        else
            achados << QStringLiteral("%1 no terminal %2: %3 [%4]")
                           .arg(tipo, terminais[atual].nome, e.Mensagem().simplified(), e.Detalhe().simplified().left(400));
    }

    // ---- the users' rights

    // Rows of the walk's users, as "user;company;screen" -> "V I E X".
    QMap<QString, QString> DireitosAtuais()
    {
        QMap<QString, QString> r;
        for (const QString& l : Linhas(QStringLiteral(
                 "SELECT P.IDUSUARIO, P.IDEMPRESA, F.NOME_FORMULARIO, P.PERMISSAO_VISUALIZAR, P.PERMISSAO_INCLUIR, "
                 "P.PERMISSAO_EDITAR, P.PERMISSAO_EXCLUIR FROM PERMISSAO_USUARIO P JOIN FORMULARIO F ON F.IDFORMULARIO = "
                 "P.IDFORMULARIO WHERE P.IDUSUARIO IN (1, 2)"))) {
            // "1;1;TFrmPDV;SIM;SIM;NAO;SIM" becomes the key "1;1;TFrmPDV" and the value "SIM SIM
            // NAO SIM": the first three columns name the row, the last four are the rights in the
            // order that Pode indexes.
            const QStringList c = l.split(u';');
            r.insert(c.mid(0, 3).join(u';'), c.mid(3).join(u' '));
        }
        return r;
    }

    // Partial rights, from the seed: some screens not even seen, some seen only, some with one of
    // the buttons denied, the rest whole. What the users screen changes the owner puts back.
    void DistribuirDireitos()
    {
        if (loja.direitosParciais) {
            // A generator of its own, derived from the seed, so handing out rights takes nothing
            // from the walk's own draws. The product is unsigned and simply wraps.
            std::mt19937 r(semente * 2654435761u + 17u);
            auto sorte = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(r); };
            // Sorted by id: the draws are dealt out row by row, so another row order would give
            // the same seed other rights.
            for (const QString& id : Linhas(QStringLiteral(
                     "SELECT IDPERMISSAO_USUARIO FROM PERMISSAO_USUARIO WHERE IDUSUARIO IN (1, 2) ORDER BY 1"))) {
                QString v = QStringLiteral("SIM"), i = v, e = v, x = v;
                // Draws 0 to 5 deny everything, 6 to 19 leave only viewing, 20 to 37 deny one of
                // include, edit and delete with equal chance, and 38 to 99 keep all four.
                const int s = sorte(100);
                if (s < 6)
                    v = i = e = x = QStringLiteral("NAO");
                else if (s < 20)
                    i = e = x = QStringLiteral("NAO");
                else if (s < 38)
                    (sorte(3) == 0 ? i : sorte(2) ? e : x) = QStringLiteral("NAO");
                Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_VISUALIZAR = :V, PERMISSAO_INCLUIR = :I, PERMISSAO_EDITAR = :E, "
                     "PERMISSAO_EXCLUIR = :X WHERE IDPERMISSAO_USUARIO = :ID",
                     {{"V", v}, {"I", i}, {"E", e}, {"X", x}, {"ID", id.toInt()}});
            }
        }
        // Read back from the database even when nothing was changed, because Pode and Restaurar
        // both take this map as the reference.
        direitos = DireitosAtuais();
    }

    // The user of the terminal on view may do `direito` (0 view, 1 include, 2 edit, 3 delete) on
    // the screen `classe` as the walk gave the rights.
    bool Pode(const QString& classe, int direito) const
    {
        // The same shape as the keys of DireitosAtuais, for example "2;1;TFrmContaPagar".
        const QString chave = QStringLiteral("%1;%2;%3").arg(Usuario->ID()).arg(Sistema->Empresa()).arg(classe);
        const auto it = direitos.find(chave);
        // A screen without a row counts as allowed. With a row, only the exact text "SIM" at that
        // position grants the right.
        return it == direitos.end() || it->split(u' ').value(direito) == u"SIM";
    }

    // ---- the shop

    void Preparar()
    {
        // Builds the shop the roads count on: client 7, supplier 9, bank account 3, payment form
        // 4, price table 2 and products 3100, 3200 and 5000. Changing one of these codes means
        // changing the roads, and the generated codes in Valor, as well.
        Exec("DELETE FROM CONFIG_EMPRESAS");
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, END_NUMERO, "
             "EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, REGIME_TRIB, NFE_AMBIENTE, NFCE_SEQUENCIA, "
             "NFCE_IDCSC, NFCE_CSC, NFE_SSL_TIPO, NFE_CFOP_DENTRO_ET, SATNFCE, CONF_ESTOQUENEGATIVO) VALUES (1, 'LOJA', 'LOJA', "
             "'11.222.333/0001-81', '9012345678', 'RUA A', '10', 'CENTRO', '80000-000', '4133334444', 4106902, 'CURITIBA', 'PR', "
             "1, '2', 0, '000001', 'CSCTESTE0123456789', 'OPENSSL', 5102, 'NFCE', 'SIM')");
        Exec("DELETE FROM CONFIG_TERMINAIS");
        for (const char* t : {"PDV01", "PDV02"})
            Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA) VALUES (:N, 1, 'NAOFISCAL', 'NAO')",
                 {{"N", QString::fromLatin1(t)}});
        // UPDATE OR INSERT with MATCHING, because the row may already be in the database, where a
        // plain insert would fail on the key.
        Exec("UPDATE OR INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (1, 'CONSUMIDOR', '') MATCHING (CODIGO)");
        Exec("UPDATE OR INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, ATIVO) VALUES (7, 'JOANA', '11144477735', 'SIM') "
             "MATCHING (CODIGO)");
        Exec("UPDATE OR INSERT INTO CAD_FORNECEDOR (CODIGO, NOME, CPF_CNPJ) VALUES (9, 'DISTRIBUIDORA', '11222333000181') "
             "MATCHING (CODIGO)");
        Exec("UPDATE OR INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, AGENCIA, CTA_CORRENTE, NOME_CORRENTISTA) "
             "VALUES (3, 1, '001', '1', '1234', 'LOJA') MATCHING (CODIGO)");
        Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO, ACRESCIMO, DESCONTO, PARCELAMINIMA) "
             "VALUES (4, 'PRAZO', 'FPCREDITOLOJA', 0, 0, 0)");
        // Gives payment form 4 a single instalment after 30 days.
        Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (4, 30)");
        Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS')");
        // the taxes the counter shows of each product (the suite's own rows; a shop's come with its update)
        Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
             "VALUES ('22021000', '', 10, 20, 18, 2)");
        const char* produtos[][4] = {{"1", "3100", "AGUA MINERAL", "10.00"}, {"2", "3200", "AGUA COM GAS", "20.00"},
                                     {"4", "5000", "REFRIGERANTE", "7.00"}};
        for (const auto& p : produtos)
            Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
                 "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO, ID_CSOSN_ICMS, ID_CST_PIS, ID_CST_COFINS, CODIGO_BARRA) "
                 "VALUES (:C, 1, :R, :D, 'UN', :P, 1, 50, '22021000', '', 0, 'NAO', 'SIM', 102, 49, 49, '')",
                 {{"C", p[0]}, {"R", p[1]}, {"D", p[2]}, {"P", p[3]}});
        // Bar code of product 4, which the roads type in place of its reference.
        Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (4, '7891234')");
        Exec("INSERT INTO TPRECO (CODIGO, NOME) VALUES (2, 'ATACADO')");
        // Product 3100 costs 8.00 in table 2 against 10.00 in its own row, so recalculating an
        // order with that table has a price to change.
        Exec("INSERT INTO TPRECO_REFERENCIAS (CODIGO, REFERENCIA, PRC_VENDA) VALUES (2, '3100', 8.00)");
        // open titles to settle and an open order to edit
        for (int i = 1; i <= 3; ++i) {
            // Three payables of 100, 200 and 300, due in 10, 20 and 30 days; the receivables below
            // are 50, 100 and 150 with the same due dates. Each balance equals its value, so all
            // of them start fully open.
            Exec("INSERT INTO FIN_CTAPAGAR (EMPRESA, FORNECEDOR, DATA, VENCIMENTO, DOCUMENTO, VALOR, VALOR_SALDO, QUITADO) "
                 "VALUES (1, 9, CURRENT_DATE, :D, :N, :V, :V, 'NAO')",
                 {{"D", QDate::currentDate().addDays(10 * i)}, {"N", QStringLiteral("NF%1").arg(i)}, {"V", 100 * i}});
            Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, DATA, VENCIMENTO, DOCUMENTO, VALOR, VALOR_SALDO, ESPECIE, "
                 "QUITADO) VALUES (1, 7, CURRENT_DATE, :D, :N, :V, :V, 'CREDITOLOJA', 'NAO')",
                 {{"D", QDate::currentDate().addDays(10 * i)}, {"N", QStringLiteral("CR%1").arg(i)}, {"V", 50 * i}});
        }
        Exec("INSERT INTO PEDIDOS (EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, TIPO, VLR_TOTAL) "
             "VALUES (1, 7, 4, CURRENT_TIMESTAMP, 'ABERTO', 'PEDIDO', 30)");
        // MAX(CODIGO) is the order inserted just above, whose number the database gave. The line
        // total 3 * 10 = 30 agrees with VLR_TOTAL of the order.
        Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, VLR_TOTAL) "
             "SELECT MAX(CODIGO), 1, '3100', 'AGUA MINERAL', 3, 10, 30 FROM PEDIDOS");
        // The terminal's name is kept twice, in the program's object and in the database session;
        // both must name the same terminal.
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        BaseDados->DBConexao.DefinirVariavelSessao(QStringLiteral("CARAVO_TERMINAL"), QStringLiteral("PDV01"));
        terminais[0].nome = QStringLiteral("PDV01");
        terminais[0].dados = BaseDados;
        if (loja.sefazResponde) {
            // the company's certificate, as the settings screen keeps it: what the peer trusts
            const CertificadoTeste& cert = CertificadoEmpresaTeste();
            Exec("UPDATE CONFIG_EMPRESAS SET NFE_CERTIFICADO_LOCAL = :A, NFE_CERTIFICADO_SENHA = :S WHERE EMPRESA = 1",
                 {{"A", cert.arquivoPFX}, {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))}});
        }
        // the second terminal's user: its own register, its own rights
        Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
             "VALUES (1, 2, 'PDV02', 'ABERTO', CURRENT_TIMESTAMP)");
        DistribuirDireitos();
        // the walk's user: every screen granted in both companies (UsarComoBancoDoPrograma)
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("TESTE 1"));
        Usuario->SetLogado(true);
        Sistema->SetEmpresa(1);
        // the user's register on this terminal, opened as a set-up (its act is not what the walk drives)
        TCrvConexao& c = *ConexaoPrincipal();
        // The mark is set in the USER_TRANSACTION context, which lives only as long as the
        // transaction. The opening of the register has to happen between this start and the
        // commit, and nothing after the commit carries the mark.
        c.StartTransaction();
        c.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                 "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
        GravarAberturaCaixa(1, 0, QStringLiteral("PDV01"), Currency(), 1);
        c.Commit();
        CarregarParametros();
    }

    // ---- what each action meets

    void Violou(const QString& origem, const QString& texto)
    {
        // May be given any text: one without a known fragment adds nothing.
        const QString v = Violacao(texto);
        if (!v.isEmpty())
            achados << origem + QStringLiteral(": ") + v;
    }

    // Answers a dialog of the program in place of a person. The text is checked for violations and
    // kept before the answer is drawn, so a message counts whatever button is taken. With two
    // buttons the first comes out in about 80 of 100 cases: 60 directly and half of the other 40.
    TRespostaDialogo Responder(const TDialogo& d)
    {
        Violou(QStringLiteral("mensagem"), d.Cabecalho + u' ' + d.Texto);
        // A refusal for lack of rights is proper behaviour, so it is counted and not reported.
        if (d.Texto.contains(QStringLiteral("não tem permissão")))
            ++recusasDaTela;
        mensagens << (d.Cabecalho + u' ' + d.Texto).simplified();
        TRespostaDialogo r;
        if (d.Tipo == TTipoDialogo::Entrada) {
            r.Botao = Chance(80) ? TBotaoDialogo::Ok : TBotaoDialogo::Cancelar;
            // Drawn also when Cancelar was chosen; the number of draws does not depend on the
            // button.
            r.Valor = Valor();
        } else if (!d.Botoes.isEmpty()) {
            // the first button (the one Enter takes) more often than the others
            r.Botao = Chance(60) ? d.Botoes.first() : Um(d.Botoes);
        }
        // The button is written as its number, and the text is cut at 160 characters to keep the
        // line readable.
        Anotar(QStringLiteral("? \"%1\" -> %2").arg((d.Cabecalho + u' ' + d.Texto).simplified().left(160))
                   .arg(static_cast<int>(r.Botao)));
        return r;
    }

    // Checks only what was appended since the last call. A log that cannot be opened is passed
    // over and logLido stays as it was.
    void LerLog()
    {
        QFile f(GetLogError().LogFile());
        if (!f.open(QIODevice::ReadOnly))
            return;
        // A file shorter than the stored offset was started anew, so it is read from its
        // beginning.
        if (f.size() < logLido)
            logLido = 0;
        f.seek(logLido);
        const QByteArray novo = f.readAll();
        logLido = f.pos();
        for (const QByteArray& linha : novo.split('\n'))
            Violou(QStringLiteral("log"), QString::fromUtf8(linha));
    }

    // Runs one action as a person's gesture: what it lets out is a violation, not the walk's end.
    void Gesto(const std::function<void()>& f)
    {
        // Exceptions become findings instead of ending the test, so the step goes on to its checks
        // and the diary stays complete. Acts count whether or not they throw.
        ++acoes;
        try {
            f();
        } catch (const std::exception& e) {
            achados << QStringLiteral("exceção escapou da ação: ") + TextoDaExcecao(e);
        } catch (...) {
            achados << QStringLiteral("exceção escapou da ação");
        }
    }

    // The walk's user made inactive, or his rights taken, from the users' screen (the walk may do
    // that): the owner puts them back, or every later step is refused and the walk sees no screen.
    void Restaurar()
    {
        const int ativos = ValorProprio(QStringLiteral("SELECT COUNT(*) FROM CAD_USUARIO WHERE CODIGO IN (1, 2) AND ATIVO = 'SIM'"), {}).toInt();
        const QMap<QString, QString> agora = DireitosAtuais();
        // Both must hold: two active users and the very rights first handed out. In the usual case
        // the method ends here without writing.
        if (ativos == 2 && agora == direitos)
            return;
        Registrar(QStringLiteral("  (the owner gives the walk's users back their access as it was)"));
        Exec("UPDATE CAD_USUARIO SET ATIVO = 'SIM' WHERE CODIGO IN (1, 2)");
        if (agora == direitos)
            return;
        // Deleted and written again from the map, so rows that the users' screen added go away as
        // well as those it changed or removed.
        Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO IN (1, 2)");
        for (auto it = direitos.begin(); it != direitos.end(); ++it) {
            // The key has three parts and the value four, as DireitosAtuais joins them; the
            // indexes below rely on that. The screen is found by its name, which yields its id.
            const QStringList k = it.key().split(u';'), v = it.value().split(u' ');
            Exec("INSERT INTO PERMISSAO_USUARIO (IDUSUARIO, IDEMPRESA, IDFORMULARIO, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
                 "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT :U, :E, IDFORMULARIO, :V, :I, :D, :X FROM FORMULARIO "
                 "WHERE NOME_FORMULARIO = :F",
                 {{"U", k[0].toInt()}, {"E", k[1].toInt()}, {"F", k[2]}, {"V", v[0]}, {"I", v[1]}, {"D", v[2]}, {"X", v[3]}});
        }
    }

    // ---- what a register screen saved

    // A register screen's row, watched: what its bound controls show when it is posted (of those
    // the walk touched), and its key once written.
    void VigiarCadastro(QWidget* raiz)
    {
        // Screens that are not register screens, or that have no query yet, are left alone; the
        // next act on the screen tries again.
        auto* f = qobject_cast<TFrmBaseCrud*>(raiz);
        if (!f || !f->QryCadastro)
            return;
        TCrvQuery* q = f->QryCadastro;
        // A second pair of hooks on one query would record each post twice, and this method runs
        // before each act.
        for (const QPointer<TCrvQuery>& v : vigiadas)
            if (v == q)
                return;
        vigiadas.removeAll(QPointer<TCrvQuery>());
        vigiadas << q;
        const QPointer<TFrmBaseCrud> tela = f;
        // Carries one reading from BeforePost to AfterPost. Both lambdas share it, since they live
        // in the query's handlers and outlast this call.
        auto pendente = std::make_shared<Salvo>();
        // The screen's own handler is kept and runs first, so what it still changes in the
        // controls is there when they are read. The reading is cleared before each post, so
        // nothing of an earlier row remains.
        q->BeforePost = [this, tela, pendente, antes = q->BeforePost](TCrvQuery& d) {
            if (antes)
                antes(d);
            *pendente = Salvo{};
            if (tela)
                *pendente = Mostrado(tela, d);
        };
        q->AfterPost = [this, tela, pendente, depois = q->AfterPost](TCrvQuery& d) {
            if (depois)
                depois(d);
            // Mostrado gives no table when it could not tell where the screen saves; such a post
            // is not checked.
            if (pendente->tabela.isEmpty())
                return;
            // Read after the post, when a key given on insertion is in the row. A key column that
            // the query lacks stays null and is reported later.
            for (auto it = pendente->chave.begin(); it != pendente->chave.end(); ++it)
                if (TCrvField* c = d.FindField(it.key()))
                    it.value() = c->Value();
            // Right 1 is include and 2 is edit. It is judged now, because the user and company on
            // view may be others by the time the step is checked.
            pendente->semDireito = !Pode(pendente->tela, pendente->inclusao ? 1 : 2);
            salvos << *pendente;
        };
    }

    // The columns of a table: name -> the scale of a number (0 for others), and its key.
    struct Tabela
    {
        QMap<QString, int> escala;
        QStringList chave;
    };
    // Catalogue answers kept for the walk, so each table is asked about once.
    QMap<QString, Tabela> tabelas;
    const Tabela& DaTabela(const QString& nome)
    {
        auto it = tabelas.find(nome);
        if (it != tabelas.end())
            return *it;
        Tabela t;
        // The catalogue stores the scale as zero or a negative number, so the sign is turned:
        // NUMERIC(15,2) is kept as -2 and becomes 2.
        for (const QString& l : Linhas(QStringLiteral("SELECT TRIM(R.RDB$FIELD_NAME), COALESCE(F.RDB$FIELD_SCALE, 0) FROM "
                                                      "RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                                                      "R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = :T"),
                                       {{"T", nome}}))
            t.escala.insert(l.section(u';', 0, 0), -l.section(u';', 1, 1).toInt());
        // Ordered by position in the index, which gives a key of several columns in its declared
        // order.
        t.chave = Linhas(QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S "
                                        "ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$RELATION_NAME = :T AND "
                                        "C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY S.RDB$FIELD_POSITION"),
                         {{"T", nome}});
        // An unknown table is stored with empty contents; Mostrado takes that as nothing to check.
        return *tabelas.insert(nome, t);
    }

    // What the screen shows, as it posts, in the controls the walk touched that are bound to a
    // column of the table the screen saves into.
    Salvo Mostrado(TFrmBaseCrud* f, TCrvQuery& q)
    {
        Salvo s;
        s.tela = QString::fromLatin1(f->metaObject()->className());
        s.inclusao = q.State() == TDataSetState::dsInsert;
        // Takes the first name after FROM when the query does not say which table it updates:
        // "select * from cad_clientes where ..." gives CAD_CLIENTES.
        static const QRegularExpression de(QStringLiteral("\\bFROM\\s+([A-Z0-9_$]+)"), QRegularExpression::CaseInsensitiveOption);
        s.tabela = q.UpdateTableName.trimmed().toUpper();
        if (s.tabela.isEmpty())
            s.tabela = de.match(q.SQL()).captured(1).toUpper();
        const Tabela& t = DaTabela(s.tabela);
        // The empty Salvo has no table name, which makes the AfterPost hook skip the row.
        if (t.escala.isEmpty() || t.chave.isEmpty())
            return {};
        // Key columns named by the query win over the table's primary key; several are separated
        // by ';'.
        const QStringList chave = q.KeyFields.trimmed().isEmpty() ? t.chave : q.KeyFields.toUpper().split(u';', Qt::SkipEmptyParts);
        for (const QString& k : chave)
            s.chave.insert(k.trimmed(), {});
        // Drops the controls that were destroyed since they were touched.
        tocados.removeAll(QPointer<QWidget>());
        for (const QPointer<QWidget>& w : tocados) {
            TDBVinculo* v = TDBVinculo::De(w);
            // Four conditions: the control is bound, to this very query, to a column that the
            // table really has, and lies inside this screen. Columns from a join or a calculation
            // drop out by the third.
            if (!v || v->DataSet() != &q || !t.escala.contains(v->Campo().toUpper()) || !f->isAncestorOf(w))
                continue;
            QString mostrado;
            if (auto* e = qobject_cast<QLineEdit*>(w.data()))
                mostrado = e->text();
            else if (auto* c = qobject_cast<QComboBox*>(w.data()))
                mostrado = c->currentData().isValid() ? c->currentData().toString() : c->currentText();
            else if (auto* b = qobject_cast<QCheckBox*>(w.data()))
                mostrado = b->isChecked() ? QStringLiteral("#SIM") : QStringLiteral("#NAO");
            else if (auto* p = qobject_cast<QPlainTextEdit*>(w.data()))
                mostrado = p->toPlainText();
            else
                continue;
            // The text is kept as shown and interpreted only in Igual. A column touched more than
            // once has one entry.
            s.esperado.insert(v->Campo().toUpper(), mostrado);
        }
        return s;
    }

    // A number as a person types it here: "1.234,56" and "1234,56" the same; "12.5" either way.
    static QList<double> Numeros(const QString& texto)
    {
        // Returns the possible readings and Igual accepts a match with one of them. "1.234,56"
        // gives 1234.56 only; "1.500" gives 1.5 and 1500; "abc" gives none. Other characters are
        // dropped first, so "R$ 10,00" is 10.
        QString t;
        for (QChar c : texto)
            if (c.isDigit() || c == u',' || c == u'.' || c == u'-')
                t += c;
        // A minus sign counts only in front: "-5" is read, "80000-000" is not a number.
        if (t.isEmpty() || t.count(u'-') > 1 || (t.contains(u'-') && !t.startsWith(u'-')))
            return {};
        QList<double> r;
        bool ok = false;
        if (t.contains(u',')) {
            const double x = QString(t).remove(u'.').replace(u',', u'.').toDouble(&ok);
            if (ok)
                r << x;
        } else {
            const double x = t.toDouble(&ok);
            if (ok)
                r << x;
            // Second reading, with points as thousands separators. Without a point it would equal
            // the first and is not added.
            const double y = QString(t).remove(u'.').toDouble(&ok);
            if (ok && t.contains(u'.'))
                r << y;
        }
        return r;
    }

    // Whether the column holds what the screen showed.
    static bool Igual(const QString& mostrado, const QVariant& gravado, int escala)
    {
        // A null column compares as empty text.
        const QString g = gravado.isNull() ? QString() : gravado.toString().trimmed();
        if (mostrado.startsWith(u'#')) {
            static const QStringList sim = {"SIM", "S", "1", "T", "TRUE", "Y"};
            // A ticked box needs one of these texts in the column. An unticked one accepts
            // anything else, null included.
            return sim.contains(g.toUpper()) == (mostrado == u"#SIM");
        }
        const QString m = mostrado.simplified();
        if (m.isEmpty())
            return true; // an emptied control is a null the table may default
        // Compared without regard to case, first as stored and then with inner runs of blanks
        // reduced, as they already are in m.
        if (g.compare(m, Qt::CaseInsensitive) == 0 || QString(g).simplified().compare(m, Qt::CaseInsensitive) == 0)
            return true;
        const int tipo = gravado.typeId();
        // Only the day is compared, so a time of day in the column does not matter. Text that is
        // no valid date, such as "31/02/2025", cannot be judged and passes.
        if (tipo == QMetaType::QDate || tipo == QMetaType::QDateTime) {
            const QDate d = QDate::fromString(m.left(10), QStringLiteral("dd/MM/yyyy"));
            return !d.isValid() || d == (tipo == QMetaType::QDate ? gravado.toDate() : gravado.toDateTime().date());
        }
        bool numero = false;
        const double x = g.toDouble(&numero);
        if (numero && !g.isEmpty()) {
            const QList<double> n = Numeros(m);
            // Half a unit of the column's last decimal, for rounding. With scale 2 that is 0.005:
            // "7,777" kept as 7.78 is off by 0.003 and passes, while 7.77 is off by 0.007 and does
            // not. The small addend covers the noise of binary fractions.
            const double tolerancia = 0.5 * std::pow(10.0, -std::max(escala, 0)) + 1e-9;
            for (double y : n)
                if (std::abs(x - y) <= tolerancia)
                    return true;
            // a code typed with its mask ("80000-000") kept as its digits
        }
        auto digitos = [](const QString& t) {
            QString d;
            for (QChar c : t)
                if (c.isDigit())
                    d += c;
            return d;
        };
        const QString dm = digitos(m);
        // The digits must make up at least half of the shown text. "80000-000" has 8 in 9
        // characters and may match 80000000; "RUA 10" has 2 in 6 and cannot match on its digits
        // alone.
        return !dm.isEmpty() && dm == digitos(g) && dm.size() >= m.size() / 2;
    }

    // Every row posted in the step read back apart: there, and holding what the screen showed.
    void ConferirSalvos()
    {
        // The list is emptied before the checks start, so each post is checked once.
        const QList<Salvo> lista = std::exchange(salvos, {});
        for (const Salvo& s : lista) {
            ++salvosConferidos;
            // Reported without leaving the loop: the row is still read back and compared.
            if (s.semDireito)
                achados << QStringLiteral("%1 salvou %2 sem o direito de %3 do usuário %4")
                               .arg(s.tela, s.inclusao ? QStringLiteral("uma inclusão") : QStringLiteral("uma edição"),
                                    s.inclusao ? QStringLiteral("incluir") : QStringLiteral("editar"))
                               .arg(Usuario->ID());
            QStringList onde;
            QVariantHash p;
            bool semChave = false;
            for (auto it = s.chave.begin(); it != s.chave.end(); ++it) {
                // Both lines take p.size() before the insert, so placeholder and parameter get the
                // same number: "CODIGO = :K0" and "K0", then K1 for a second column.
                onde << QStringLiteral("%1 = :K%2").arg(it.key()).arg(p.size());
                p.insert(QStringLiteral("K%1").arg(p.size()), it.value());
                semChave = semChave || it.value().isNull();
            }
            // With a null in the key the comparison below could not find the row, so this is
            // reported as a finding of its own.
            if (semChave) {
                achados << QStringLiteral("%1 salvou em %2 uma linha sem chave").arg(s.tela, s.tabela);
                continue;
            }
            QStringList colunas = s.esperado.keys();
            // The constant keeps the select list valid when no column is to be compared; the query
            // then tells only whether the row exists.
            colunas.prepend(QStringLiteral("1"));
            ++proprio;
            const auto fim = qScopeGuard([this] { --proprio; });
            TQueryPtr q = CriarQuery();
            q->SetSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(colunas.join(u','), s.tabela, onde.join(QStringLiteral(" AND "))));
            for (auto it = p.begin(); it != p.end(); ++it)
                q->ParamByName(it.key()).SetValue(it.value());
            q->Open();
            if (q->IsEmpty()) {
                achados << QStringLiteral("%1 salvou sem mensagem e %2 não tem a linha (%3)")
                               .arg(s.tela, s.tabela, onde.join(u' '));
                continue;
            }
            const Tabela& t = DaTabela(s.tabela);
            // Field 0 is the constant. From 1 on the fields follow the order of the map's keys,
            // the same order in which this loop goes through the map.
            int i = 1;
            for (auto it = s.esperado.begin(); it != s.esperado.end(); ++it, ++i) {
                const QVariant g = q->Fields(i).Value();
                if (!Igual(it.value(), g, t.escala.value(it.key())))
                    achados << QStringLiteral("%1 salvou em %2.%3 \"%4\" e a tela mostrava \"%5\"")
                                   .arg(s.tela, s.tabela, it.key(), g.toString(), it.value());
            }
        }
    }

    // ---- generated values

    QString Numero()
    {
        // Both notations, zero, a negative, a very large number, more than two decimals, letters
        // and nothing at all. The position in the list is what a seed draws, so inserting a value
        // changes old walks.
        static const QStringList n = {"1.234,56", "1234,56", "12.5", "0", "10", "3", "0,01", "-5", "2,5", "100",
                                      "99999999", "1.5", "abc", "", "7,777"};
        return Um(n);
    }
    QString Valor()
    {
        // Half of the draws are numbers (0, 1 and the default); dates, codes and texts take one
        // sixth each.
        switch (Sorteio(6)) {
        case 0:
        case 1:
            return Numero();
        case 2: {
            // Today, a day that does not exist, a fixed date and a day 40 days back. The list is
            // static, so the dates are those of its first use.
            static const QStringList d = {QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), "31/02/2025",
                                          "01/01/2030", QDate::currentDate().addDays(-40).toString(QStringLiteral("dd/MM/yyyy"))};
            return Um(d);
        }
        case 3: {
            // Codes, references and a bar code of rows that Preparar inserts, so that searches do
            // find something.
            static const QStringList c = {"1", "2", "3", "4", "7", "9", "3100", "7891234", "5000"};
            return Um(c);
        }
        case 4: {
            // Includes an accent, an apostrophe, a lone blank and 120 characters, which may exceed
            // a column.
            static const QStringList t = {"TESTE", "Ação & Cia 'ltda'", " ", "AGUA", "JOANA",
                                          QString(120, u'X'), "529.982.247-25", "11.222.333/0001-81"};
            return Um(t);
        }
        default:
            return Numero();
        }
    }

    // ---- the controls of a screen

    static bool Usavel(QWidget* w, QWidget* raiz)
    {
        // The window must be the same: a dialog that is a child of the screen is found by
        // findChildren too, but its controls belong to the visit of that dialog.
        return w->isVisible() && w->isEnabled() && w->window() == raiz->window();
    }

    // The pointers are plain and hold until the next act, which may destroy controls; callers put
    // the chosen one into a QPointer.
    template <class T>
    QList<T*> Controles(QWidget* raiz)
    {
        QList<T*> r;
        for (T* w : raiz->findChildren<T*>())
            if (Usavel(w, raiz))
                r << w;
        return r;
    }

    static QString Nome(const QObject* o)
    {
        // A button shows its name and its caption, such as btnNovo"Novo". Without either the class
        // name stands in.
        QString n = o->objectName();
        if (auto* b = qobject_cast<const QAbstractButton*>(o); b && !b->text().isEmpty())
            n += u'"' + b->text().simplified() + u'"';
        return n.isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : n;
    }

    void Digitar(QLineEdit* e, const QString& v)
    {
        e->setFocus();
        e->selectAll();
        // Clears by a key press on the selection, so the edit reports the change as typed. An
        // empty `v` therefore leaves the edit empty.
        QTest::keyClick(e, Qt::Key_Backspace);
        // key by key; a letter the test keyboard has no key for is typed as an input method would
        for (const QChar c : v) {
            if (!e)
                return;
            if (c.unicode() < 128)
                QTest::keyClick(e, c.toLatin1());
            else
                e->insert(QString(c));
        }
    }

    // One action among the screen's own controls.
    void AcaoNaTela(QWidget* raiz)
    {
        // One act on a random control. Of 100 draws, 35 click a button, 15 press a key, 22 type in
        // an edit, 16 work in a grid, 6 choose in a combo box, 3 change a tab and 3 fill the
        // remaining editors. When the screen has no control of the drawn kind a key is pressed
        // instead.
        Telas()[QString::fromLatin1(raiz->metaObject()->className())]++;
        // Before the act, since the act itself may post the row.
        VigiarCadastro(raiz);
        const int tipo = Sorteio(100);
        if (tipo < 35) {
            QList<QAbstractButton*> botoes;
            // The small buttons inside a tab bar are left out; pages are changed by the tab
            // branch.
            for (QAbstractButton* b : Controles<QAbstractButton>(raiz))
                if (!BotaoProibido(b) && !b->inherits("QTabBar") && !qobject_cast<QTabBar*>(b->parentWidget()))
                    botoes << b;
            if (botoes.isEmpty())
                return Tecla(raiz);
            // Guarded, because the click may close the screen and destroy the button.
            QPointer<QAbstractButton> b = Um(botoes);
            tocados << b.data();
            Anotar(QStringLiteral("clica %1").arg(Nome(b)));
            Gesto([&] { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); });
        } else if (tipo < 50) {
            Tecla(raiz);
        } else if (tipo < 72) {
            QList<QLineEdit*> edits;
            // Spin boxes and combo boxes hold a line edit of their own. Those are skipped here and
            // reached through the outer control.
            for (QLineEdit* e : Controles<QLineEdit>(raiz))
                if (!e->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(e->parentWidget())
                    && !qobject_cast<QComboBox*>(e->parentWidget()))
                    edits << e;
            if (edits.isEmpty())
                return Tecla(raiz);
            QPointer<QLineEdit> e = Um(edits);
            tocados << e.data();
            const QString v = Valor();
            // 0 leaves with Enter, 1 with Tab, 2 stays in the edit, so the next act finds a value
            // typed and not yet left.
            const int fim = Sorteio(3);
            Anotar(QStringLiteral("digita \"%1\" em %2%3").arg(v, Nome(e.data()),
                                                               fim == 0 ? QStringLiteral(" + Enter") : fim == 1 ? QStringLiteral(" + Tab") : QString()));
            Gesto([&] {
                Digitar(e, v);
                // Checked again because a key typed before may have closed the screen.
                if (e && fim == 0)
                    QTest::keyClick(e, Qt::Key_Return);
                else if (e && fim == 1)
                    QTest::keyClick(e, Qt::Key_Tab);
            });
        } else if (tipo < 88) {
            Grade(raiz);
        } else if (tipo < 94) {
            QList<QComboBox*> combos = Controles<QComboBox>(raiz);
            if (combos.isEmpty())
                return Tecla(raiz);
            QPointer<QComboBox> c = Um(combos);
            if (c->count() == 0)
                return;
            tocados << c.data();
            const int i = Sorteio(c->count());
            Anotar(QStringLiteral("escolhe %1 em %2").arg(i).arg(Nome(c.data())));
            Gesto([&] {
                c->setCurrentIndex(i);
                // setCurrentIndex does not emit activated, which Qt keeps for a choice by the
                // user; screens that listen to it need it sent by hand.
                if (c)
                    emit c->activated(i);
            });
        } else if (tipo < 97) {
            QList<QTabWidget*> abas = Controles<QTabWidget>(raiz);
            abas.removeAll(principal->PageControl);
            if (abas.isEmpty())
                return Tecla(raiz);
            QPointer<QTabWidget> t = Um(abas);
            const int i = Sorteio(t->count());
            Anotar(QStringLiteral("aba %1 de %2").arg(i).arg(Nome(t.data())));
            Gesto([&] { t->setCurrentIndex(i); });
        } else {
            QList<QWidget*> outros;
            for (QDateEdit* d : Controles<QDateEdit>(raiz))
                outros << d;
            // QDateEdit is itself a QAbstractSpinBox. Without the test below it would be listed
            // twice and drawn more often.
            for (QAbstractSpinBox* s : Controles<QAbstractSpinBox>(raiz))
                if (!qobject_cast<QDateEdit*>(s))
                    outros << s;
            for (QPlainTextEdit* p : Controles<QPlainTextEdit>(raiz))
                outros << p;
            if (outros.isEmpty())
                return Tecla(raiz);
            QPointer<QWidget> w = Um(outros);
            tocados << w.data();
            const QString v = Valor();
            Anotar(QStringLiteral("preenche %1 com \"%2\"").arg(Nome(w.data()), v));
            Gesto([&] {
                // A date from 60 days back to 59 days ahead. A spin box gets one of at most 100
                // values counted from its minimum.
                if (auto* d = qobject_cast<QDateEdit*>(w.data()))
                    d->setDate(QDate::currentDate().addDays(Sorteio(120) - 60));
                else if (auto* s = qobject_cast<QSpinBox*>(w.data()))
                    s->setValue(s->minimum() + Sorteio(std::max(1, std::min(100, s->maximum() - s->minimum() + 1))));
                else if (auto* p = qobject_cast<QPlainTextEdit*>(w.data()))
                    p->setPlainText(v);
            });
        }
    }

    void Tecla(QWidget* raiz)
    {
        static const QList<std::pair<int, const char*>> teclas = {
            {Qt::Key_F1, "F1"},       {Qt::Key_F2, "F2"},         {Qt::Key_F3, "F3"},       {Qt::Key_F4, "F4"},
            {Qt::Key_F5, "F5"},       {Qt::Key_F6, "F6"},         {Qt::Key_F7, "F7"},       {Qt::Key_F8, "F8"},
            {Qt::Key_F9, "F9"},       {Qt::Key_F10, "F10"},       {Qt::Key_F11, "F11"},     {Qt::Key_F12, "F12"},
            {Qt::Key_Insert, "Insert"}, {Qt::Key_Delete, "Delete"}, {Qt::Key_Return, "Enter"}, {Qt::Key_Escape, "Esc"},
            {Qt::Key_Down, "Seta abaixo"}};
        const auto& [tecla, nome] = Um(teclas);
        // The key goes to the control that has the focus in the screen, as on a keyboard, or to
        // the screen itself when none has it in the same window.
        QPointer<QWidget> alvo = raiz->focusWidget() && raiz->focusWidget()->window() == raiz->window() ? raiz->focusWidget() : raiz;
        Anotar(QStringLiteral("tecla %1 em %2").arg(QString::fromLatin1(nome), Nome(alvo.data())));
        Gesto([&] { QTest::keyClick(alvo.data(), static_cast<Qt::Key>(tecla)); });
    }

    void Grade(QWidget* raiz)
    {
        QList<QAbstractItemView*> grades;
        // Only views with rows; lists derived from QListView are left out.
        for (QAbstractItemView* g : Controles<QAbstractItemView>(raiz))
            if (g->model() && g->model()->rowCount() > 0 && !g->inherits("QListView"))
                grades << g;
        if (grades.isEmpty())
            return Tecla(raiz);
        QPointer<QAbstractItemView> g = Um(grades);
        QAbstractItemModel* m = g->model();
        // The cell is drawn before the kind of act; an invalid index ends the act without a
        // gesture.
        const QModelIndex i = m->index(Sorteio(m->rowCount()), Sorteio(std::max(1, m->columnCount())));
        if (!i.isValid())
            return;
        const int como = Sorteio(3);
        const bool editavel = m->flags(i) & Qt::ItemIsEditable;
        // A cell that cannot be edited falls through to the last branch, where its row is only
        // chosen.
        if (como == 2 && editavel) {
            const QString v = Chance(70) ? Numero() : Valor();
            Anotar(QStringLiteral("digita \"%1\" na linha %2, coluna %3 de %4").arg(v).arg(i.row()).arg(i.column()).arg(Nome(g.data())));
            Gesto([&] {
                g->setFocus();
                g->setCurrentIndex(i);
                g->edit(i);
                // edit() opens the editor and gives it the focus, which is the way to reach it
                // here. An editor that is not a line edit is left as it is.
                auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                if (!editor)
                    return;
                // Enter and Tab end the editing, after which the view disposes of its editor.
                QPointer<QLineEdit> e = editor;
                Digitar(e, v);
                if (e)
                    QTest::keyClick(e, Chance(70) ? Qt::Key_Return : Qt::Key_Tab);
            });
        } else if (como == 1) {
            Anotar(QStringLiteral("clique duplo na linha %1 de %2").arg(i.row()).arg(Nome(g.data())));
            Gesto([&] {
                // The rectangle of a cell is valid only while it is laid out, so the row is
                // scrolled into view before asking for it.
                g->scrollTo(i);
                const QRect r = g->visualRect(i);
                if (r.isValid())
                    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, r.center());
            });
        } else {
            Anotar(QStringLiteral("escolhe a linha %1 de %2").arg(i.row()).arg(Nome(g.data())));
            Gesto([&] {
                g->setFocus();
                g->scrollTo(i);
                const QRect r = g->visualRect(i);
                if (r.isValid())
                    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
                else
                    g->setCurrentIndex(i);
            });
        }
    }

    // ---- windows a step opens

    void Vigiar()
    {
        // The next shot is armed before looking. Olhar may stay inside a modal window for long,
        // and windows opened from there are noticed only if a shot is already waiting in the
        // nested event loop.
        QTimer::singleShot(15, &contexto, [this] {
            Vigiar();
            Olhar();
        });
    }

    void Olhar()
    {
        // An open popup takes the mouse and the keys, so it is closed before a modal window is
        // considered.
        if (QWidget* p = QApplication::activePopupWidget()) {
            Anotar(QStringLiteral("fecha o menu %1").arg(Nome(p)));
            p->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == principal)
            return;
        // A window already being visited would otherwise be entered again at each tick.
        for (const QPointer<QWidget>& d : dirigidas)
            if (d == modal)
                return;
        Dirigir(modal);
    }

    // Acts in a window a step opened (as a person would, a few actions), then closes it.
    void Dirigir(QWidget* janela)
    {
        // Guarded throughout, since an act inside may destroy the window.
        QPointer<QWidget> w = janela;
        // Listed before the first act: from then on the timer can fire at any moment.
        dirigidas << w;
        ++profundidade;
        const QString classe = QString::fromLatin1(w->metaObject()->className());
        Anotar(QStringLiteral("janela %1 \"%2\"").arg(classe, w->windowTitle()));
        // take() removes the script, so it serves one window; a second one of the same class gets
        // random acts.
        if (auto r = roteiros.take(classe)) {
            Gesto([&] { r(w); });
        } else if (profundidade <= 3 && classe.startsWith(u'T')) {
            // the program's own windows; the toolkit's (file, print) are only closed. The NF-e form,
            // the counter's payment and Sintegra get longer visits: their roads are long.
            static const QStringList longas = {"TFrmCadNFe", "TFrmPgtoPDV", "TFrmSintegra"};
            // The long ones get 4 to 23 acts, the others 0 to 7. Windows more than three deep get
            // none and are just closed, which bounds the nesting.
            const int n = longas.contains(classe) ? 4 + Sorteio(20) : Sorteio(8);
            // Stops as soon as the window is gone or another modal window lies on top of it.
            for (int i = 0; i < n && w && w->isVisible() && QApplication::activeModalWidget() == w; ++i)
                AcaoNaTela(w);
        }
        // Closed as a person would, which lets the window ask or refuse. One that stays open is
        // hidden after that; for a dialog this ends its exec(), so the act that opened it can
        // return.
        if (w && w->isVisible()) {
            Anotar(QStringLiteral("fecha %1").arg(classe));
            Gesto([&] {
                if (auto* d = qobject_cast<QDialog*>(w.data()))
                    d->reject();
                else
                    w->close();
            });
            if (w && w->isVisible())
                w->hide();
        }
        // Undone only after the closing, so questions asked while closing are still indented under
        // this window.
        --profundidade;
        dirigidas.removeAll(w);
        dirigidas.removeAll(QPointer<QWidget>());
    }

    // ---- the main window

    // The screen on view: the current tab's.
    QWidget* TelaAtual() const
    {
        // Null on the dashboard and on a tab whose form is not visible; callers then go to the
        // menu.
        auto* aba = qobject_cast<TAbaFormulario*>(principal->PageControl->currentWidget());
        QWidget* f = aba ? aba->Formulario() : nullptr;
        return f && f->isVisible() ? f : nullptr;
    }

    void AbrirEntrada(const TEntradaMenu& e)
    {
        Anotar(QStringLiteral("menu %1 / %2").arg(e.Cabecalho, e.Texto));
        Contagem()[QStringLiteral("menu ") + e.Classe]++;
        // Goes through the menu button, so the program's own checks on opening a screen take part.
        // The group is chosen first, and an entry without a button does nothing.
        Gesto([&] {
            principal->SelecionaMenu(e.Grupo);
            if (QPushButton* b = principal->BotaoEntrada(e))
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        });
    }

    // Null when the menu has no such screen; the roads then give up without a finding.
    const TEntradaMenu* Entrada(const QString& classe) const
    {
        for (const TEntradaMenu& e : EntradasMenu())
            if (e.Classe == classe)
                return &e;
        return nullptr;
    }

    // Uses the screen on view if it is of the wanted type and otherwise opens it by the menu. The
    // result is null when the program refused it, for instance for lack of rights, so callers must
    // test it.
    template <class T>
    T* Abrir(const QString& classe)
    {
        if (auto* t = qobject_cast<T*>(TelaAtual()))
            return t;
        if (const TEntradaMenu* e = Entrada(classe))
            AbrirEntrada(*e);
        return qobject_cast<T*>(TelaAtual());
    }

    // Draws among the visible entries that name a screen.
    void Menu()
    {
        QList<const TEntradaMenu*> entradas;
        for (const TEntradaMenu& e : EntradasMenu())
            if (e.Visivel && !e.Classe.isEmpty())
                entradas << &e;
        AbrirEntrada(*Um(entradas));
    }

    void Aba()
    {
        QTabWidget* pc = principal->PageControl;
        // With several tabs, half of the time another one is chosen. Otherwise the current one is
        // closed, except the dashboard, which stays.
        if (pc->count() > 1 && Chance(50)) {
            const int i = Sorteio(pc->count());
            Anotar(QStringLiteral("aba %1 do programa").arg(pc->tabText(i)));
            Gesto([&] { pc->setCurrentIndex(i); });
        } else if (QWidget* aba = pc->currentWidget(); aba && aba != principal->FTabDashboard) {
            Anotar(QStringLiteral("fecha a aba %1").arg(pc->tabText(pc->currentIndex())));
            Gesto([&] { principal->FecharAba(aba); });
        }
    }

    // ---- the shop's roads

    // A title settled from its window: to the bank account (or the register), its value typed in
    // full or in part.
    std::function<void(QWidget*)> Baixa(bool banco)
    {
        // Drawn when the script is made, not when the window appears. The empty text leaves the
        // value that the window proposes.
        const QString valor = Um(QStringList{QString(), "10,00", "1.000,00", "25.5", "30"});
        return [this, banco, valor](QWidget* w) {
            auto* b = qobject_cast<TFrmTituloBaixas*>(w);
            if (!b)
                return;
            QPointer<TFrmTituloBaixas> j = b;
            // The window may close while the value is typed, so it is tested again before the last
            // button.
            Anotar(QStringLiteral("baixa %1, valor \"%2\"").arg(banco ? QStringLiteral("no banco") : QStringLiteral("no caixa"), valor));
            if (b->cbDestino->isEnabled())
                b->cbDestino->setCurrentIndex(banco ? 1 : 0);
            if (banco) {
                b->edtContaCredito->Edit->setText(QStringLiteral("3"));
                // setText does not emit textEdited, so the signal is sent by hand for the search
                // behind the edit to run as if typed.
                emit b->edtContaCredito->Edit->textEdited(QStringLiteral("3"));
            }
            if (!valor.isEmpty() && b->edtValorPago->isEnabled() && !b->edtValorPago->isReadOnly()) {
                Digitar(b->edtValorPago, valor);
                QTest::keyClick(b->edtValorPago, Qt::Key_Tab);
            }
            // Pressed only when it is visible and enabled; otherwise the script ends and Dirigir
            // closes the window.
            if (j && j->btnBaixar->isVisible() && j->btnBaixar->isEnabled())
                j->btnBaixar->click();
        };
    }

    // `pagar` chooses between the payables and the receivables screen, whose controls go by the
    // same names, so the rest of the road is written once over plain widgets. With `estorno` a
    // title is settled and afterwards a settlement is reversed.
    void Titulos(bool pagar, bool estorno)
    {
        QWidget* t = pagar ? static_cast<QWidget*>(Abrir<TFrmContaPagar>(QStringLiteral("TFrmContaPagar")))
                           : Abrir<TFrmContaReceber>(QStringLiteral("TFrmContaReceber"));
        if (!t)
            return;
        QComboBox* pessoa = pagar ? static_cast<TFrmContaPagar*>(t)->cbFornecedor : static_cast<TFrmContaReceber*>(t)->cbClientes;
        QTableView* grade = pagar ? static_cast<TFrmContaPagar*>(t)->GridCarteira : static_cast<TFrmContaReceber*>(t)->GridCarteira;
        QPushButton* baixar = pagar ? static_cast<TFrmContaPagar*>(t)->plBaixar : static_cast<TFrmContaReceber*>(t)->plBaixar;
        QPushButton* estornar = pagar ? static_cast<TFrmContaPagar*>(t)->plEstornar : static_cast<TFrmContaReceber*>(t)->plEstornar;
        QPushButton* carteira = pagar ? static_cast<TFrmContaPagar*>(t)->btnCarteira : static_cast<TFrmContaReceber*>(t)->btnCarteira;
        QPushButton* historico = pagar ? static_cast<TFrmContaPagar*>(t)->btnHistoricoBaixa : static_cast<TFrmContaReceber*>(t)->btnHistoricoBaixa;
        QTableView* baixas = pagar ? static_cast<TFrmContaPagar*>(t)->GridHistorico : static_cast<TFrmContaReceber*>(t)->GridHistorico;
        // Supplier 9 or customer 7, the ones Preparar gave the open titles to.
        const int i = pessoa->findData(pagar ? 9 : 7);
        if (i >= 0 && pessoa->currentIndex() != i) {
            Anotar(QStringLiteral("escolhe %1").arg(pessoa->itemText(i)));
            Gesto([&] {
                pessoa->setCurrentIndex(i);
                emit pessoa->activated(i);
            });
        }
        auto linha = [&](QTableView* g) {
            if (g->model() && g->model()->rowCount() > 0) {
                const int r = Sorteio(g->model()->rowCount());
                Anotar(QStringLiteral("escolhe a linha %1 de %2").arg(r).arg(Nome(g)));
                Gesto([&] { g->setCurrentIndex(g->model()->index(r, 0)); });
            }
        };
        Anotar(QStringLiteral("clica Carteira"));
        Gesto([&] { carteira->click(); });
        linha(grade);
        // The script has to be in place before the click, because the window opens inside it and
        // is driven by the timer. Without a reversal the bank is taken each time; with one, in 70
        // of 100 cases, and the register in the others.
        roteiros[QString::fromLatin1(pagar ? "TFrmCtaPagarBaixas" : "TFrmCtaReceberBaixas")] = Baixa(!estorno || Chance(70));
        Anotar(QStringLiteral("clica Baixar"));
        Gesto([&] { baixar->click(); });
        // If no window came up the script is still there, and it must not act on a later window of
        // the same class.
        roteiros.clear();
        if (!estorno)
            return;
        // the reversal of what was paid, in part or in full
        roteiros[QString::fromLatin1(pagar ? "TFrmCtaPagarBaixas" : "TFrmCtaReceberBaixas")] = [this](QWidget* w) {
            if (auto* b = qobject_cast<TFrmTituloBaixas*>(w); b && b->btnEstornar->isVisible() && b->btnEstornar->isEnabled()) {
                Anotar(QStringLiteral("clica Estornar"));
                b->btnEstornar->click();
            }
        };
        Anotar(QStringLiteral("clica Histórico de Baixa"));
        Gesto([&] { historico->click(); });
        // A row of the history, since the button that follows works on the chosen settlement.
        linha(baixas);
        Anotar(QStringLiteral("clica Estornar na lista"));
        Gesto([&] { estornar->click(); });
        roteiros.clear();
    }

    // The order's window, opened from the orders' list (the open one, or a new one).
    void Pedido(bool recalcular)
    {
        // `recalcular` adds the change of price table to the same visit. Items are typed in both
        // cases.
        auto* lista = Abrir<TFrmPedidoVendas>(QStringLiteral("TFrmPedidoVendas"));
        if (!lista)
            return;
        roteiros[QStringLiteral("TFrmCadPedidoVenda")] = [this, recalcular](QWidget* w) {
            QPointer<TFrmCadPedidoVenda> f = qobject_cast<TFrmCadPedidoVenda*>(w);
            if (!f)
                return;
            // An empty customer marks a new order, which needs customer and payment form first; an
            // order being changed keeps its own.
            if (f->EditCliente->Edit->text().isEmpty()) {
                Anotar(QStringLiteral("cliente 7, pagamento 4"));
                f->EditCliente->Edit->setText(QStringLiteral("7"));
                emit f->EditCliente->Edit->textEdited(QStringLiteral("7"));
                f->EditPagamento->Edit->setText(QStringLiteral("4"));
                emit f->EditPagamento->Edit->textEdited(QStringLiteral("4"));
            }
            if (f && Chance(60)) {
                const QString p = Um(QStringList{"3100", "3*3100", "7891234", "5000"});
                Anotar(QStringLiteral("produto \"%1\" + Enter").arg(p));
                Digitar(f->EdtProduto, p);
                if (f)
                    QTest::keyClick(f->EdtProduto, Qt::Key_Return);
            }
            // quantity, price and discount typed in the item grid
            for (int k = 0; k < 3 && f && f->GridItens->model() && f->GridItens->model()->rowCount() > 0; ++k) {
                // Taken anew in each of the up to three rounds, because leaving a cell may change
                // the rows.
                QAbstractItemModel* m = f->GridItens->model();
                QList<int> colunas;
                for (int c = 0; c < m->columnCount(); ++c)
                    if (m->flags(m->index(0, c)) & Qt::ItemIsEditable)
                        colunas << c;
                // Which columns can be edited is judged by the first row alone.
                if (colunas.isEmpty())
                    break;
                const QModelIndex i = m->index(Sorteio(m->rowCount()), Um(colunas));
                const QString v = Numero();
                Anotar(QStringLiteral("digita \"%1\" em %2 do item %3").arg(v, m->headerData(i.column(), Qt::Horizontal).toString()).arg(i.row()));
                f->GridItens->setFocus();
                f->GridItens->setCurrentIndex(i);
                f->GridItens->edit(i);
                if (QPointer<QLineEdit> e = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
                    Digitar(e, v);
                    if (e)
                        QTest::keyClick(e, Chance(70) ? Qt::Key_Return : Qt::Key_Tab);
                }
            }
            if (f && recalcular) {
                Anotar(QStringLiteral("tabela 2, Recalcular"));
                // Table 2 of Preparar, in which product 3100 has another price.
                f->EditTabela->Edit->setText(QStringLiteral("2"));
                emit f->EditTabela->Edit->textEdited(QStringLiteral("2"));
                if (f && f->BtnRecalcular->isEnabled())
                    f->BtnRecalcular->click();
            }
            // In the other half of the cases the order is left unfinished and Dirigir closes the
            // window.
            if (f && Chance(50)) {
                Anotar(QStringLiteral("Finalizar"));
                f->PnlFinalizar->click();
            }
        };
        // A new order in 30 of 100 cases, and whenever the list has no row to change.
        const bool novo = Chance(30) || !lista->GridPedidos->model() || lista->GridPedidos->model()->rowCount() == 0;
        if (!novo) {
            const int r = Sorteio(lista->GridPedidos->model()->rowCount());
            Gesto([&] { lista->GridPedidos->setCurrentIndex(lista->GridPedidos->model()->index(r, 0)); });
        }
        Anotar(novo ? QStringLiteral("clica Novo") : QStringLiteral("clica Alterar"));
        Gesto([&] { (novo ? lista->btnNovo : lista->btnAlterar)->click(); });
        roteiros.clear();
    }

    // "Configurações NFC-e": one terminal's settings edited, then another terminal clicked.
    void Terminais()
    {
        const TEntradaMenu* e = Entrada(QStringLiteral("TFrmConfigEmpresa"));
        if (!e)
            return;
        roteiros[QStringLiteral("TFrmConfigEmpresa")] = [this](QWidget* w) {
            QPointer<TFrmConfigEmpresa> f = qobject_cast<TFrmConfigEmpresa*>(w);
            if (!f)
                return;
            // The page is found by its caption, so its position among the tabs does not matter.
            for (QTabWidget* t : f->findChildren<QTabWidget*>())
                for (int i = 0; i < t->count(); ++i)
                    if (t->tabText(i).contains(QStringLiteral("NFC")))
                        t->setCurrentIndex(i);
            QAbstractItemModel* m = f->GradeTerminais->model();
            // The road needs a second row to move to; Preparar inserts two terminals.
            if (!m || m->rowCount() < 2)
                return;
            const int a = Sorteio(m->rowCount());
            // The next row, going round at the end: of two rows, 1 is followed by 0.
            const int b = (a + 1) % m->rowCount();
            Anotar(QStringLiteral("terminal %1, muda a impressora, clica o terminal %2, muda-o, clica o %1").arg(a).arg(b));
            // A real click where the cell can be seen, so the grid handles the change of row as it
            // does for a person.
            auto clicar = [&](int r) {
                const QRect rc = f->GradeTerminais->visualRect(m->index(r, 0));
                if (rc.isValid())
                    QTest::mouseClick(f->GradeTerminais->viewport(), Qt::LeftButton, {}, rc.center());
                else
                    f->GradeTerminais->setCurrentIndex(m->index(r, 0));
            };
            // another choice than the one shown, kept as the column should hold it
            auto escolher = [&](QComboBox* c, QMap<QString, QString>& linha, const char* coluna) {
                if (!f || c->count() < 2)
                    return;
                // Cannot land on the choice now shown. With 3 items and item 2 current the sum is
                // 3 or 4, which gives 0 or 1.
                const int i = (c->currentIndex() + 1 + Sorteio(c->count() - 1)) % c->count();
                c->setCurrentIndex(i);
                emit c->activated(i);
                // The item's data if it has any, otherwise its text.
                linha[QString::fromLatin1(coluna)] = c->itemData(i).isValid() ? c->itemData(i).toString() : c->itemText(i);
            };
            auto editar = [&](int r) {
                clicar(r);
                if (!f)
                    return;
                // Keyed by the first column of the grid, for example "CONFIG_TERMINAIS:PDV01". A
                // second visit overwrites the columns it changes, so the entry holds the latest
                // choice.
                QMap<QString, QString>& linha = digitados[QStringLiteral("CONFIG_TERMINAIS:") + m->index(r, 0).data().toString().trimmed()];
                escolher(f->CbxModeloImpressora, linha, "MODELOESCPOS");
                escolher(f->CbxAbrirGaveta, linha, "ABRIRGAVETA");
            };
            // Each edited row is left by clicking the other, with no save button in between.
            // Digitados then tells what each of the two rows ought to hold.
            editar(a);
            editar(b);
            if (f)
                clicar(a);
        };
        AbrirEntrada(*e);
        roteiros.clear();
    }

    // The users' screen of company 2 (the walk's user entered it): a new user saved, and another
    // one's password changed. The session goes back to company 1 afterwards.
    void UsuariosOutraEmpresa()
    {
        // A users' tab already open belongs to the current company, so it is closed before the
        // change and opened afresh afterwards.
        if (qobject_cast<TFrmUsuarios*>(TelaAtual())) {
            Anotar(QStringLiteral("fecha a aba de usuários"));
            Gesto([&] { principal->FecharAba(principal->PageControl->currentWidget()); });
        }
        // as the program changes company: its screens close first (one that will not says so and
        // the company stays)
        Anotar(QStringLiteral("entra na empresa 2"));
        Gesto([&] { principal->EntrarNaEmpresa(2); });
        // The program may refuse the change while a screen will not close; the road then ends with
        // nothing to undo.
        if (Sistema->Empresa() != 2)
            return;
        // Runs on each way out of the method from here on. If the program does not go back, this
        // is reported and the company is set directly, so that later steps do not go on in company
        // 2.
        const auto volta = qScopeGuard([this] {
            Anotar(QStringLiteral("volta à empresa 1"));
            Gesto([&] { principal->EntrarNaEmpresa(1); });
            if (Sistema->Empresa() != 1) {
                achados << QStringLiteral("a volta à empresa 1 não foi possível");
                Sistema->SetEmpresa(1);
            }
        });
        auto* f = Abrir<TFrmUsuarios>(QStringLiteral("TFrmUsuarios"));
        if (!f)
            return;
        QPointer<TFrmUsuarios> u = f;
        // Asked again after each gesture, as a screen may refuse to enter or leave the edit page.
        auto naEdicao = [&] { return u && u->PagePrincipal->currentWidget() == u->TabCadastro; };
        // the screen's tab left in an edit: "Novo" is on the list's page, reached by cancelling
        if (naEdicao()) {
            Anotar(QStringLiteral("clica Cancelar"));
            Gesto([&] { u->btnCancelar->click(); });
            if (naEdicao())
                return;
        }
        const QString senha = Um(QStringList{"SENHA1", "ABC123", "X9"});
        // The seed and a counter make the name unique: seed 12 gives NOVO12X1, then NOVO12X2.
        const QString usuario = QStringLiteral("NOVO%1X%2").arg(semente).arg(++usuariosNovos);
        Anotar(QStringLiteral("Novo, usuário %1, senha %2, Salvar").arg(usuario, senha));
        Gesto([&] {
            u->btnNovo->click();
            if (!naEdicao())
                return;
            Digitar(u->EditNome, QStringLiteral("NOME ") + usuario);
            if (u)
                Digitar(u->EditUsuario, usuario);
            if (!u)
                return;
            u->EditSenha->setText(senha);
            u->EditConfirma->setText(senha);
            u->btnSalvar->click();
        });
        digitados[QStringLiteral("CAD_USUARIO:") + usuario] = {
            {QStringLiteral("NOME"), QStringLiteral("NOME ") + usuario}, {QStringLiteral("SENHA"), senha},
            {QStringLiteral("EMPRESA_CADASTRO"), QStringLiteral("2")}, {QStringLiteral("ATIVO"), QStringLiteral("SIM")}};
        // another user of the company, a new password
        if (!u || naEdicao())
            return;
        Gesto([&] {
            u->TabSet1->setCurrentIndex(2);
            u->Pesquisar();
        });
        // The search must have found someone before a user can be located.
        if (!u || !u->QryCadastro->Active() || u->QryCadastro->RecordCount() == 0)
            return;
        // one of the shop's other users (the walk's own and the master keep theirs)
        const int codigo = Um(QList<int>{2, 3, 9});
        // A code that the search did not bring ends the road; the walk takes no other user in its
        // place.
        if (!u->QryCadastro->Locate(QStringLiteral("CODIGO"), {codigo}))
            return;
        // Name and company are read before the edit: the name is the key under which the password
        // is recorded.
        const QString outro = u->QryCadastro->FieldByName(QStringLiteral("USERNAME")).AsString().trimmed();
        const QString empresa = u->QryCadastro->FieldByName(QStringLiteral("EMPRESA_CADASTRO")).AsString();
        const QString nova = Um(QStringList{"OUTRA1", "NOVA22"});
        Anotar(QStringLiteral("usuário %1, Editar, senha %2, Salvar").arg(outro, nova));
        Gesto([&] {
            u->btnEditar->click();
            if (!naEdicao())
                return;
            u->EditSenha->setText(nova);
            u->EditConfirma->setText(nova);
            u->btnSalvar->click();
        });
        auto& linha = digitados[QStringLiteral("CAD_USUARIO:") + outro];
        linha[QStringLiteral("SENHA")] = nova;
        // The company is the one held before the edit, for a new password must leave it alone. An
        // entry made earlier for the same user is kept.
        if (!linha.contains(QStringLiteral("EMPRESA_CADASTRO")))
            linha[QStringLiteral("EMPRESA_CADASTRO")] = empresa;
    }

    // A payment form's surcharge and discount typed and saved (what the next charge in it adds).
    void FormaPagamento()
    {
        auto* f = Abrir<TFrmFormaPagto>(QStringLiteral("TFrmFormaPagto"));
        if (!f)
            return;
        QPointer<TFrmFormaPagto> p = f;
        // A tab left in an edit by an earlier step is cancelled first, since the search works from
        // the list.
        if (p->PagePrincipal->currentWidget() == p->TabCadastro) {
            Anotar(QStringLiteral("clica Cancelar"));
            Gesto([&] { p->btnCancelar->click(); });
        }
        if (!p)
            return;
        Gesto([&] {
            p->TabSet1->setCurrentIndex(2);
            p->Pesquisar();
        });
        // Form 4 is the one Preparar creates and the orders use.
        if (!p || !p->QryCadastro->Active() || !p->QryCadastro->Locate(QStringLiteral("CODIGO"), {4}))
            return;
        // typed both ways; what the column then holds
        static const QList<std::pair<const char*, const char*>> valores = {
            {"2,5", "2.5"}, {"10", "10"}, {"0,01", "0.01"}, {"1,75", "1.75"}, {"50", "50"}, {"0", "0"}};
        // The reference stays valid because the list is static. Each pair holds the text typed and
        // what the column should then show: "2,5" and "2.5".
        const auto& [acrescimo, guardadoA] = Um(valores);
        const auto& [desconto, guardadoD] = Um(valores);
        Anotar(QStringLiteral("forma 4, Editar, acréscimo \"%1\", desconto \"%2\", Salvar")
                   .arg(QString::fromLatin1(acrescimo), QString::fromLatin1(desconto)));
        Gesto([&] {
            p->btnEditar->click();
            if (!p || p->PagePrincipal->currentWidget() != p->TabCadastro)
                return;
            Digitar(p->edtAcrescimo, QString::fromLatin1(acrescimo));
            if (p)
                Digitar(p->edtDesconto, QString::fromLatin1(desconto));
            if (p)
                p->btnSalvar->click();
        });
        digitados[QStringLiteral("CAD_FORMAPAGTO:4")] = {{QStringLiteral("ACRESCIMO"), QString::fromLatin1(guardadoA)},
                                                         {QStringLiteral("DESCONTO"), QString::fromLatin1(guardadoD)}};
    }

    // The NF-e form, from the notes' list: a new note, or the one chosen.
    void FormularioNFe()
    {
        // Sets no script: if the note's form comes up as a modal window, Dirigir visits it with
        // random acts, and a longer visit at that.
        auto* lista = Abrir<TFrmNotaFiscal>(QStringLiteral("TFrmNotaFiscal"));
        if (!lista)
            return;
        QPointer<TFrmNotaFiscal> l = lista;
        // A new note in 60 of 100 cases, or when the list offers nothing to change.
        const bool novo = Chance(60) || !l->BtnAlterar->isEnabled();
        Anotar(novo ? QStringLiteral("clica Novo") : QStringLiteral("clica Alterar"));
        Gesto([&] { (novo ? l->BtnNovo : l->BtnAlterar)->click(); });
    }

    // The counter's payment window: a product passed and the sale concluded (F5).
    void PagamentoPDV()
    {
        const TEntradaMenu* e = Entrada(QStringLiteral("TFrmPDV"));
        if (!e)
            return;
        // The payment window that F5 opens is another modal one. The timer drives it while this
        // script is still inside its last key press.
        roteiros[QStringLiteral("TFrmPDV")] = [this](QWidget* w) {
            QPointer<TFrmPDV> f = qobject_cast<TFrmPDV*>(w);
            if (!f)
                return;
            const QString p = Um(QStringList{"3100", "2*3200", "7891234", "5000"});
            // the counter's keys are heard where the person types
            auto tecla = [&f](Qt::Key k) {
                if (f)
                    QTest::keyClick(f->focusWidget() ? f->focusWidget() : f.data(), k);
            };
            Anotar(QStringLiteral("F3, produto \"%1\" + Enter, F5").arg(p));
            tecla(Qt::Key_F3);
            // The edit is used only if F3 brought it up; F5 is pressed in either case.
            if (f && f->EdtProdutoP->isVisible() && f->EdtProdutoP->isEnabled()) {
                Digitar(f->EdtProdutoP, p);
                if (f)
                    QTest::keyClick(f->EdtProdutoP, Qt::Key_Return);
            }
            tecla(Qt::Key_F5);
        };
        AbrirEntrada(*e);
        roteiros.clear();
    }

    // Only opens the screen; what happens in it is up to the random visit of Dirigir.
    void Sintegra()
    {
        if (const TEntradaMenu* e = Entrada(QStringLiteral("TFrmSintegra")))
            AbrirEntrada(*e);
    }

    // ---- the terminals

    // The program of terminal `t`, made with its globals active: its main window and fiscal module.
    void CriarPrograma(int t)
    {
        // The globals must already be those of terminal `t`: the first terminal gets them from
        // Preparar, the second from Ativar just before.
        Terminal& x = terminais[t];
        x.principal = std::make_unique<TFrmPrincipal>(nullptr, false);
        principal = x.principal.get();
        if (loja.sefazResponde) {
            // With SEFAZ answering the terminal owns its module; otherwise the registry makes one,
            // and only the plain pointer is kept.
            x.modulo = ModuloNFeNaSefaz(*sefaz);
            x.dm = x.modulo.get();
        } else {
            // the fiscal data module, as the program's start-up makes it
            x.dm = qobject_cast<TdmNFe*>(CriarModuloRegistrado(QStringLiteral("TdmNFe"), x.principal.get()));
        }
        x.principal->CriarAbaDashboard(false);
        x.principal->AtualizarMenus();
    }

    // The program's globals made terminal `t`'s: its connection, main window, module and user.
    void Ativar(int t)
    {
        // The company of the terminal being left is saved first, because the lines below overwrite
        // it.
        terminais[atual].empresa = Sistema->Empresa();
        atual = t;
        Terminal& x = terminais[t];
        BaseDados = x.dados;
        ConexaoGlobal = &x.dados->DBConexao;
        DefinirConexaoDasPerguntas(&x.dados->DBConexao);
        // Null on the very first activation of the second terminal, whose window CriarPrograma
        // makes afterwards.
        FrmPrincipal = x.principal.get();
        // While a terminal has no module yet the previous one stays in place instead of a null.
        if (x.dm)
            dmNFe = x.dm;
        Usuario->SetID(x.usuario);
        Usuario->SetNome(QStringLiteral("TESTE %1").arg(x.usuario));
        Usuario->SetLogado(true);
        Sistema->SetEmpresa(x.empresa);
        // After user and company are set, so the parameters are loaded for the terminal now on
        // view.
        CarregarParametros();
        principal = x.principal.get();
    }

    // The second terminal: its own connection on the same database, its name held by the session.
    void SegundoTerminal()
    {
        Terminal& b = terminais[1];
        b.nome = QStringLiteral("PDV02");
        b.usuario = 2;
        b.proprio = std::make_unique<TBaseDados>();
        b.dados = b.proprio.get();
        TCrvConexao& c = b.dados->DBConexao;
        // Closed before its parameters change, in case creation left it open. Server and port are
        // emptied so that the database is addressed by its file alone, the same file the first
        // terminal uses.
        c.Close();
        c.Params.Server.clear();
        c.Params.Port.clear();
        c.Params.Database = banco.Arquivo();
        c.Open();
        b.dados->NomeTerminal = b.nome;
        // A session variable belongs to the open connection, so it can be set only after Open().
        c.DefinirVariavelSessao(QStringLiteral("CARAVO_TERMINAL"), b.nome);
        // Ativar makes the globals those of the new terminal, CriarPrograma builds window and
        // module under them, and the last call gives the walk back to the first terminal.
        Ativar(1);
        CriarPrograma(1);
        Ativar(0);
    }

    // The person goes to the other terminal (its windows as they were left).
    void TrocarTerminal()
    {
        if (!terminais[1].dados)
            return;
        // Turns 0 into 1 and 1 into 0.
        const int outro = 1 - atual;
        Anotar(QStringLiteral("vai ao terminal %1").arg(terminais[outro].nome));
        Gesto([&] {
            // Ativar changes `principal`: this line hides the window being left, the two after it
            // show the other one.
            principal->hide();
            Ativar(outro);
            principal->show();
            principal->activateWindow();
        });
    }

    // ---- a step

    void Andar(QString acao)
    {
        // Without a name the step is drawn. With no screen on view it is the menu; otherwise 0 to
        // 9 give the menu, 10 to 13 a tab, 14 to 19 one of the shop's roads, 20 to 22 the other
        // terminal, 23 to 25 the note, counter or Sintegra, and the rest an act in the screen.
        // With one terminal, 20 to 22 join the group after it.
        if (acao.isEmpty()) {
            QWidget* tela = TelaAtual();
            const int s = Sorteio(100);
            if (!tela || s < 10)
                acao = QStringLiteral("menu");
            else if (s < 14)
                acao = QStringLiteral("aba");
            else if (s < 20)
                acao = Um(QStringList{"pagar-banco", "receber-banco", "estorno-parcial", "pedido-grade", "recalcular",
                                      "terminais", "usuarios-empresa-2", "forma-pagamento"});
            else if (s < 23 && terminais[1].dados)
                acao = QStringLiteral("terminal");
            else if (s < 26)
                acao = Um(QStringList{"nfe", "pdv-pagamento", "sintegra"});
            else
                acao = QStringLiteral("tela");
        }
        Contagem()[acao]++;
        // passos is raised only after the step, hence the 1 added here.
        Registrar(QStringLiteral("step %1: %2").arg(passos + 1).arg(acao));
        if (acao == QLatin1String("menu"))
            Menu();
        else if (acao == QLatin1String("aba"))
            Aba();
        else if (acao == QLatin1String("tela")) {
            // A named step may find no screen on view; it then opens one.
            if (QWidget* t = TelaAtual())
                AcaoNaTela(t);
            else
                Menu();
        } else if (acao == QLatin1String("pagar-banco"))
            Titulos(true, false);
        else if (acao == QLatin1String("receber-banco"))
            Titulos(false, false);
        else if (acao == QLatin1String("estorno-parcial"))
            Titulos(true, true);
        else if (acao == QLatin1String("pedido-grade"))
            Pedido(false);
        else if (acao == QLatin1String("recalcular"))
            Pedido(true);
        else if (acao == QLatin1String("terminais"))
            Terminais();
        else if (acao == QLatin1String("usuarios-empresa-2"))
            UsuariosOutraEmpresa();
        else if (acao == QLatin1String("forma-pagamento"))
            FormaPagamento();
        else if (acao == QLatin1String("terminal"))
            TrocarTerminal();
        else if (acao == QLatin1String("nfe"))
            FormularioNFe();
        else if (acao == QLatin1String("pdv-pagamento"))
            PagamentoPDV();
        else if (acao == QLatin1String("sintegra"))
            Sintegra();
        // what the step left to the event loop (a deferred slot, a timer) runs before the check
        Gesto([] {
            // Two rounds, because handling one event may post another. Deferred deletions are sent
            // explicitly, as processEvents alone may leave them waiting.
            for (int i = 0; i < 2; ++i) {
                QApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        });
        // a window left open by the step (not modal) is closed, as a person leaves it
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != principal && !w->inherits("TPopupNotification") && !w->inherits("QMenu")) {
                Anotar(QStringLiteral("fecha a janela %1").arg(Nome(w)));
                // Closing may destroy the window, so it is tested before being hidden. Hiding one
                // that refuses to close lets the next step start from the main window.
                QPointer<QWidget> j = w;
                Gesto([&] { j->close(); });
                if (j && j->isVisible())
                    j->hide();
            }
    }
};

// The plain shop: the defaults of Loja.
PasseioTelas::PasseioTelas(unsigned semente) : PasseioTelas(semente, Loja{}) {}

// The order matters: the database becomes the program's before Preparar writes to it, the hooks
// are set before the first window is built, and the watch for database errors and log lines starts
// only when all is ready, so the set-up is not judged.
PasseioTelas::PasseioTelas(unsigned semente, Loja loja) : m(std::make_unique<Estado>())
{
    m->semente = semente;
    m->loja = loja;
    m->rng.seed(semente);
    // A different sequence from that of rng, so the draws for the answers do not follow the walk's
    // own.
    m->rngSefaz.seed(semente * 7919u + 3u);
    m->diario << QStringLiteral("seed %1 (%2, %3, %4)")
                     .arg(semente)
                     .arg(loja.direitosParciais ? QStringLiteral("partial rights") : QStringLiteral("all rights"),
                          loja.doisTerminais ? QStringLiteral("two terminals") : QStringLiteral("one terminal"),
                          loja.sefazResponde ? QStringLiteral("SEFAZ answering") : QStringLiteral("SEFAZ unreachable"));
    if (loja.sefazResponde) {
        m->sefaz = std::make_unique<FakeSefaz>();
        // The answers are noted in the same diary, among the acts that caused them.
        m->autoridade = std::make_unique<AutoridadeSefaz>(*m->sefaz, m->rngSefaz, [this](const QString& t) { m->Anotar(t); });
        // the internet the program probes before it chooses a contingency: there
        m->internet.setMaxPendingConnections(1000);
        // No port is given, so the system picks a free one; the environment below tells the
        // program which. Connections only wait in the queue, hence the large limit above.
        m->internet.listen(QHostAddress::LocalHost);
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(m->internet.serverPort()));
    }
    UsarComoBancoDoPrograma(m->banco);
    m->Preparar();
    RegistrarClassesDoPrograma();
    m->respondedorAnterior = TDialogService::InstalarRespondedor([this](const TDialogo& d) { return m->Responder(d); });
    m->observadorAnterior = ObservarExcecoesEntregues([this](const QString& t) {
        m->achados << QStringLiteral("exceção escapou de um evento: ") + t;
    });
    // Closing the main window must not end the test process.
    TFrmPrincipal::FinalizarProcesso = [](int) {};
    m->terminais[0].usuario = 1;
    m->CriarPrograma(0);
    if (loja.doisTerminais)
        m->SegundoTerminal();
    m->principal->show();
    // Set before the observer is installed, since the observer looks here for the walk.
    Estado::Vigente() = m.get();
    m->observadorErroAnterior = ObservarErrosBanco(&Estado::ErroObservado);
    QFile log(GetLogError().LogFile());
    // Lines already in the log, those of the set-up included, are left out.
    m->logLido = log.exists() ? log.size() : 0;
    // The first shot comes once events are processed, so the timer can do nothing while the
    // constructor runs.
    m->Vigiar();
}

PasseioTelas::~PasseioTelas()
{
    // The error observer goes first: failures while screens are torn down are not part of a step.
    ObservarErrosBanco(m->observadorErroAnterior);
    Estado::Vigente() = nullptr;
    m->contexto.disconnect();
    // The second terminal goes first, so the globals end on the suite's own connection, which
    // outlives the walk.
    for (int t : {1, 0}) {
        if (!m->terminais[t].principal)
            continue;
        // Screens use the program's globals while closing, so these must be the ones of the
        // terminal being taken down.
        m->Ativar(t);
        m->principal->FecharTodas();
        m->terminais[t].principal.reset();
        m->principal = nullptr;
        // Pending events and deferred deletions are dealt with while the terminal's module and
        // connection still exist.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // After the window, whose screens may use the module until they are gone.
        m->terminais[t].modulo.reset();
    }
    if (m->terminais[1].proprio) {
        // The loop above ended with the first terminal active, so BaseDados no longer points to
        // this object. The connection for the questions is then named again as the suite's.
        m->terminais[1].proprio.reset();
        DefinirConexaoDasPerguntas(&BaseDados->DBConexao);
    }
    if (m->sefaz) {
        // The listener goes away with the walk, so a later test must not be sent to its port.
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
    }
    TFrmPrincipal::FinalizarProcesso = {};
    ObservarExcecoesEntregues(m->observadorAnterior);
    TDialogService::InstalarRespondedor(m->respondedorAnterior);
    // Closed while the database is still there; releasing the database is the last thing done.
    BaseDados->QryConfiguraPermissao->Close();
    Usuario->Resetar();
    LiberarBancoDoPrograma();
}

QStringList PasseioTelas::Passo(const QString& acao)
{
    // Cleared at the start and not at the end, so the findings remain until the next step or until
    // Conferir takes them.
    m->achados.clear();
    m->Andar(acao);
    ++m->passos;
    m->LerLog();
    m->ConferirSalvos();
    // After ConferirSalvos: a user saved as inactive has to be read back before being made active
    // again, or the comparison would blame the screen for what this call wrote.
    m->Restaurar();
    for (const QString& a : m->achados)
        m->Registrar(QStringLiteral("  !! ") + a);
    return m->achados;
}

// Takes the place of an earlier script for the class and serves the next window of it. The roads
// that use scripts empty the whole map when they end, so it is best set right before the act that
// opens the window.
void PasseioTelas::Roteiro(const QString& classe, std::function<void(QWidget*)> acao)
{
    m->roteiros[classe] = std::move(acao);
}

// For acts a test does by itself between steps: makes the checks without a step and without
// restoring the users' access. It does not clear first, so findings of the last step that are
// still held come back too, and it leaves the list empty.
QStringList PasseioTelas::Conferir()
{
    m->LerLog();
    m->ConferirSalvos();
    QStringList r = m->achados;
    m->achados.clear();
    return r;
}

// Stops at the first step with findings, so the diary ends where the trouble arose. An empty
// result means that all the steps passed.
QStringList PasseioTelas::Percorrer(const QStringList& acoes)
{
    for (const QString& a : acoes)
        if (QStringList v = Passo(a); !v.isEmpty())
            return v;
    return {};
}

// The same with drawn steps: up to `passos` of them.
QStringList PasseioTelas::Andar(int passos)
{
    for (int i = 0; i < passos; ++i)
        if (QStringList v = Passo(); !v.isEmpty())
            return v;
    return {};
}

// Answers no to any text, so no finding is exempt.
bool PasseioTelas::FalhaConhecida(const QString&) { return false; }

int PasseioTelas::PassosDados() const { return m->passos; }
long PasseioTelas::AcoesDadas() const { return m->acoes; }
long PasseioTelas::SalvosConferidos() const { return m->salvosConferidos; }
long PasseioTelas::RecusasDaTela() const { return m->recusasDaTela; }
long PasseioTelas::RecusasDoBanco() const { return m->recusasDoBanco; }

// For a control that a test uses by itself: it then counts as touched and its column is compared
// once the row is posted.
void PasseioTelas::Tocou(QWidget* controle)
{
    // Goes up from the control itself to the nearest register screen and hooks its query, which
    // has to happen before the post. Outside such a screen the control is only listed.
    for (QWidget* w = controle; w; w = w->parentWidget())
        if (qobject_cast<TFrmBaseCrud*>(w)) {
            m->VigiarCadastro(w);
            break;
        }
    m->tocados << controle;
}
QString PasseioTelas::TelasVistas() { return Juntar(Telas()); }
QString PasseioTelas::Sorteadas() { return Juntar(Contagem()); }
// The first line names the seed and the kind of shop, which is what a replay needs.
QStringList PasseioTelas::Diario() const { return m->diario; }
QStringList PasseioTelas::Mensagens() const { return m->mensagens; }
// By "TABLE:row", the columns and the values that the roads typed, for a test to compare with the
// database.
QMap<QString, QMap<QString, QString>> PasseioTelas::Digitados() const { return m->digitados; }

} // namespace caravo::test

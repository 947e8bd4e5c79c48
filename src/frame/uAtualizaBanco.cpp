#include "uAtualizaBanco.h"

#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVersionNumber>

#include "CaravoRoot.h"
#include "Classe.BancoDados.h"
#include "IniFile.h"
#include "CatalogoAtos.h"
#include "Classe.LogError.h"
#include "FirebirdDatabase.h"
#include "SqlScript.h"
#include "TabelasDosAtos.h"

TFrmAtualizaBanco* FrmAtualizaBanco = nullptr;

namespace {

QString TextoVersao(int n)
{
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

bool ColunaExiste(QSqlDatabase banco, const QString& tabela, const QString& coluna)
{
    QSqlQuery q(banco);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?"));
    q.addBindValue(tabela);
    q.addBindValue(coluna);
    if (!q.exec() || !q.next())
        throw ErroBanco(q.lastError());
    return q.value(0).toInt() > 0;
}

// The row of CONFIG_VERSAO the update works on, created at "001" when the table is empty.
struct TLinhaVersao
{
    int Codigo = 0;
    int Versao = 0;
};

TLinhaVersao LerVersao(TCrvConexao& conexao, bool criar)
{
    QSqlQuery q(conexao.Database());
    const QString sql = QStringLiteral("SELECT FIRST 1 CODIGO, VERSAO_BANCO FROM CONFIG_VERSAO ORDER BY CODIGO");
    if (!q.exec(sql))
        throw conexao.Erro(q.lastError());
    if (q.next()) {
        bool ok = false;
        const int v = q.value(1).toString().trimmed().toInt(&ok);
        return {q.value(0).toInt(), ok ? v : 0};
    }
    if (!criar)
        return {};
    conexao.ExecSQL(QStringLiteral("INSERT INTO CONFIG_VERSAO (VERSAO_BANCO, VERSAO_SISTEMA, DATA_VERSAO_SISTEMA, "
                                   "DATA_VERSAO_BANCO) VALUES ('001', '001', CURRENT_DATE, CURRENT_DATE)"));
    return LerVersao(conexao, false);
}

// After the rename of BLOQUEAR to ATIVO the values mean the opposite: a blocked
// user must not become active.
void InverterBloqueioUsuarios(TCrvConexao& conexao)
{
    conexao.ExecSQL(QStringLiteral("UPDATE CAD_USUARIO SET ATIVO = CASE WHEN UPPER(TRIM(ATIVO)) IN ('SIM', 'S') "
                                   "THEN 'NAO' ELSE 'SIM' END"));
}

// Empty when this program may update the database; else why it may not: the database was updated
// by a newer program (its last step, or the program's version recorded with the act list).
QString ProgramaMaisAntigoQueOBanco(TCrvConexao& conexao, const TLinhaVersao& linha)
{
    QSqlQuery q(conexao.Database());
    q.prepare(QStringLiteral("SELECT VERSAO_SISTEMA FROM CONFIG_VERSAO WHERE CODIGO = ?"));
    q.addBindValue(linha.Codigo);
    if (!q.exec())
        throw conexao.Erro(q.lastError());
    const QString gravada = q.next() ? q.value(0).toString().trimmed() : QString();
    q.finish();
    // "001" (the base script's) and other bare numbers predate the program's versions
    const QVersionNumber doBanco = gravada.contains(u'.') ? QVersionNumber::fromString(gravada) : QVersionNumber();
    if (linha.Versao <= UltimoPassoAtualizacao() && !(VersaoPrograma() < doBanco))
        return {};
    return QStringLiteral("Este programa (versão %1, banco %2) é mais antigo que o banco de dados (atualizado pela "
                          "versão %3, banco %4).\r\nAtualize o programa neste computador antes de usá-lo: nada foi "
                          "alterado no banco de dados.")
        .arg(VersaoPrograma().toString(), TextoVersao(UltimoPassoAtualizacao()),
             doBanco.isNull() ? QStringLiteral("?") : doBanco.toString(), TextoVersao(linha.Versao));
}

} // namespace

QVersionNumber VersaoPrograma() { return QVersionNumber::fromString(QStringLiteral(CARAVO_VERSAO)); }

QString VersaoBancoAtual()
{
    return TextoVersao(UltimoPassoAtualizacao());
}

TCrvParametrosConexao ParametrosDoDono(const TCrvParametrosConexao& diaria)
{
    TCrvParametrosConexao p = diaria;
    p.User_Name = QStringLiteral("SYSDBA");
    p.Password = TIniFile(CaminhoArquivoINI()).ReadString(QStringLiteral("PARAMETROS"), QStringLiteral("Password"),
                                                          SenhaPadraoBancoDados());
    return p;
}

QString AtualizacaoPendente(TCrvConexao& conexao, bool* programaAntigo)
{
    if (programaAntigo)
        *programaAntigo = false;
    const TLinhaVersao linha = LerVersao(conexao, false);
    if (linha.Codigo != 0) {
        if (const QString antigo = ProgramaMaisAntigoQueOBanco(conexao, linha); !antigo.isEmpty()) {
            if (programaAntigo)
                *programaAntigo = true;
            return antigo;
        }
    }
    QString lista;
    if (linha.Versao >= UltimoPassoAtualizacao()) {
        QSqlQuery q(conexao.Database());
        if (q.exec(QStringLiteral("SELECT TRIM(VERSAO) FROM ATO_TABELAS_VERSAO WHERE CODIGO = 1")) && q.next())
            lista = q.value(0).toString();
        if (lista == VersaoDaListaDosAtos(VersaoPrograma().toString()))
            return {};
    }
    return QStringLiteral("O banco de dados (versão %1) precisa ser atualizado para esta versão do programa (banco %2), "
                          "e só o dono do banco de dados (SYSDBA) faz a atualização.")
        .arg(TextoVersao(linha.Versao), TextoVersao(UltimoPassoAtualizacao()));
}

int VersaoBanco(TCrvConexao& conexao)
{
    return LerVersao(conexao, false).Versao;
}

TResultadoAtualizacao AtualizarBanco(TCrvConexao& conexao, const TFonteScripts& fonte)
{
    TResultadoAtualizacao r;
    try {
        // the steps write rows of every company (and of none): the schema's own act
        const TMarcaAto ato = MarcarAtoDoSistema(conexao, "AtualizacaoBanco");
        TLinhaVersao linha = LerVersao(conexao, true);
        r.Versao = TextoVersao(linha.Versao);
        // the act list the guards read is the one of the newest program that updated the database:
        // an older program would write its own over it (and run against a schema it does not know)
        if (const QString antigo = ProgramaMaisAntigoQueOBanco(conexao, linha); !antigo.isEmpty()) {
            r.Sucesso = false;
            r.ProgramaAntigo = true;
            r.Erro = antigo;
            return r;
        }
        // steps run again over a database that already has the owner's guards (its version row was
        // set back) rewrite sale columns the guards depend on: the guards go, and the step that
        // makes them (run again with the others) puts them back
        constexpr int kPassoGuardasDoDono = 35;
        // step 42 guards the record of keys and the receivables too: steps before it filling them
        // run again without those guards, which step 42 puts back
        constexpr int kPassoAlcanceDoDono = 42;
        QStringList guardas;
        if (linha.Versao < kPassoGuardasDoDono && UltimoPassoAtualizacao() >= kPassoGuardasDoDono)
            guardas << QStringLiteral("VENDAS_DOCUMENTO_DO_DONO") << QStringLiteral("VENDAS_ITENS_DOCUMENTO_DO_DONO");
        if (linha.Versao < kPassoAlcanceDoDono && UltimoPassoAtualizacao() >= kPassoAlcanceDoDono)
            guardas << QStringLiteral("NFE_CHAVES_DO_DONO") << QStringLiteral("NFE_INUTILIZACOES_DO_DONO")
                    << QStringLiteral("FIN_CTARECEBER_DO_DONO");
        // step 45 guards by act the tables of money, stock, documents, rights and users: steps
        // before it drop or rewrite columns those guards read (the stock's, the companies'), so
        // they run again without them, and step 45 puts back every guard that calls its check
        constexpr int kPassoAtoNoBanco = 45;
        if (linha.Versao < kPassoAtoNoBanco && UltimoPassoAtualizacao() >= kPassoAtoNoBanco) {
            QSqlQuery q(conexao.Database());
            if (!q.exec(QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS "
                                       "WHERE RDB$TRIGGER_SOURCE CONTAINING 'PR_CONFERIR_ATO' "
                                       "OR RDB$TRIGGER_SOURCE CONTAINING 'PR_REGRA_ATO_TABELA' ORDER BY 1")))
                throw conexao.Erro(q.lastError());
            while (q.next())
                guardas << q.value(0).toString();
            q.finish();
        }
        {
            for (const QString& g : guardas) {
                QSqlQuery q(conexao.Database());
                q.prepare(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"));
                q.addBindValue(g);
                const bool existe = q.exec() && q.next() && q.value(0).toInt() > 0;
                q.finish();
                if (!existe)
                    continue;
                conexao.StartTransaction();
                try {
                    conexao.ExecSQL(QStringLiteral("DROP TRIGGER %1").arg(g));
                    conexao.Commit();
                } catch (...) {
                    conexao.Rollback();
                    throw;
                }
            }
        }
        for (int n = PrimeiroPassoAtualizacao(); n <= UltimoPassoAtualizacao(); ++n) {
            if (linha.Versao >= n)
                continue;
            const bool renomeiaBloqueio = n == 6 && ColunaExiste(conexao.Database(), QStringLiteral("CAD_USUARIO"),
                                                                 QStringLiteral("BLOQUEAR"));
            TSqlScript script(conexao.Database(), TModoScript::JaExistente);
            if (!script.Executar(fonte ? fonte(n) : ScriptAtualizacaoSql(n))) {
                r.Sucesso = false;
                r.Erro = QStringLiteral("Erro ao atualizar o banco de dados para a versão %1.\r\n%2")
                             .arg(TextoVersao(n), TSqlScript::Descrever(script.FalhaFatal()));
                return r;
            }
            // the value conversion and the version go together: both or neither
            conexao.StartTransaction();
            try {
                if (renomeiaBloqueio && ColunaExiste(conexao.Database(), QStringLiteral("CAD_USUARIO"), QStringLiteral("ATIVO")))
                    InverterBloqueioUsuarios(conexao);
                conexao.ExecSQL(QStringLiteral("UPDATE CONFIG_VERSAO SET VERSAO_BANCO = :VERSAO, DATA_VERSAO_BANCO = CURRENT_DATE "
                                               "WHERE CODIGO = :CODIGO"),
                                {{QStringLiteral("VERSAO"), TextoVersao(n)}, {QStringLiteral("CODIGO"), linha.Codigo}});
                conexao.Commit();
            } catch (...) {
                conexao.Rollback();
                throw;
            }
            linha.Versao = n;
            r.Versao = TextoVersao(n);
            r.Passos.append(n);
            if (n == 6) {
                // the master user is always active; a failure here is not reported
                try {
                    conexao.StartTransaction();
                    conexao.ExecSQL(QStringLiteral("UPDATE CAD_USUARIO SET ATIVO = 'SIM' WHERE CODIGO = 1"));
                    conexao.Commit();
                } catch (const std::exception&) {
                    if (conexao.InTransaction())
                        conexao.Rollback();
                }
            }
        }
        // what a step made without the terminals' login's rights gets them (the owner grants)
        constexpr int kPassoDireitosDosTerminais = 142;
        if (linha.Versao >= kPassoDireitosDosTerminais) {
            conexao.StartTransaction();
            try {
                conexao.ExecSQL(QStringLiteral("EXECUTE PROCEDURE PR_CONCEDER_AOS_TERMINAIS"));
                conexao.Commit();
            } catch (...) {
                conexao.Rollback();
                throw;
            }
        }
        // what each act may write, from this program's catalogue, at every update (also with no
        // step to run): the guards read it, and a program of another version brings its own
        GravarTabelasDosAtos(conexao, VersaoPrograma().toString());
    } catch (const EDatabaseError& e) {
        r.Sucesso = false;
        r.Erro = e.Mensagem() + (e.Detalhe().isEmpty() ? QString() : QStringLiteral("\r\n") + e.Detalhe());
    } catch (const std::exception& e) {
        r.Sucesso = false;
        r.Erro = QString::fromUtf8(e.what());
    }
    return r;
}

void CriarBancoCaravoAtual(const QString& arquivo, const QString& servidor, int porta, const QString& usuario,
                           const QString& senha)
{
    const bool embutido = servidor.trimmed().isEmpty();
    CriarBancoCaravo(arquivo, servidor, porta, usuario, senha, /*escritaForcadaAoFim=*/!embutido);
    TResultadoAtualizacao r;
    try {
        TCrvConexao conexao;
        conexao.Params.Definir(servidor, arquivo, usuario, senha, porta);
        conexao.Open();
        r = AtualizarBanco(conexao);
        conexao.Close();
        // the new file is written for good only now
        if (r.Sucesso && embutido)
            DefinirEscritaForcada(arquivo, true);
    } catch (...) {
        if (embutido)
            QFile::remove(CaminhoCaravo(arquivo));
        throw;
    }
    if (!r.Sucesso) {
        if (embutido)
            QFile::remove(CaminhoCaravo(arquivo));
        throw EScriptSql(r.Erro);
    }
}

QString VerificarReferenciaUnica(TCrvConexao& conexao)
{
    QSqlQuery q(conexao.Database());
    auto abrir = [&q](const QString& sql) {
        if (!q.exec(sql))
            throw ErroBanco(q.lastError());
    };
    abrir(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'CAD_PRODUTOS_UNQ_REFERENCIA'"));
    if (q.next() && q.value(0).toInt() > 0)
        return QString();
    abrir(QStringLiteral("SELECT P.EMPRESA, P.REFERENCIA, LIST(P.CODIGO, ', ') FROM CAD_PRODUTOS P "
                         "JOIN (SELECT EMPRESA, REFERENCIA FROM CAD_PRODUTOS WHERE REFERENCIA IS NOT NULL "
                         "GROUP BY EMPRESA, REFERENCIA HAVING COUNT(*) > 1) D "
                         "ON D.EMPRESA IS NOT DISTINCT FROM P.EMPRESA AND D.REFERENCIA = P.REFERENCIA "
                         "GROUP BY P.EMPRESA, P.REFERENCIA ORDER BY 1, 2"));
    QStringList repetidas;
    while (q.next())
        repetidas << QStringLiteral("Empresa %1, referência %2: produtos %3")
                         .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    q.finish();
    if (repetidas.isEmpty()) {
        // the products were told apart since the update: the index goes in now
        conexao.ExecSQL(QStringLiteral("CREATE UNIQUE INDEX CAD_PRODUTOS_UNQ_REFERENCIA ON CAD_PRODUTOS "
                                         "COMPUTED BY (IIF(REFERENCIA IS NULL, NULL, EMPRESA || '|' || UPPER(REFERENCIA)))"));
        return QString();
    }
    return QStringLiteral("Há produtos com a mesma referência (Código Próprio) na mesma empresa:\r\n") + repetidas.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\n\r\nDê a cada um uma referência própria no Cadastro de Produtos. Até lá a venda "
                            "pela referência pode encontrar o produto errado.");
}

TFrmAtualizaBanco::TFrmAtualizaBanco(TCrvConexao& conexao)
{
    FrmAtualizaBanco = this;
    m_resultado = AtualizarBanco(conexao);
    if (!m_resultado.Sucesso) {
        GetLogError().Log(m_resultado.Erro, lsError);
        if (MostrarErro)
            MostrarErro(m_resultado.Erro);
        return;
    }
    QString aviso;
    try {
        aviso = VerificarReferenciaUnica(conexao);
    } catch (const std::exception& e) {
        aviso = QStringLiteral("Não foi possível verificar as referências dos produtos: ") + QString::fromUtf8(e.what());
    }
    if (!aviso.isEmpty()) {
        GetLogError().Log(aviso, lsWarning);
        if (MostrarAviso)
            MostrarAviso(aviso);
    }
}

TFrmAtualizaBanco::~TFrmAtualizaBanco()
{
    if (FrmAtualizaBanco == this)
        FrmAtualizaBanco = nullptr;
}

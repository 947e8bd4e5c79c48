/*
 * Checks the global objects and the ini file behind them: the default text written when there is
 * no file, the connection parameters taken from it, the scale settings and a real embedded
 * connection. The fixture gives each test new global objects and no ini; a test that needs
 * settings writes the file first and then calls the function that loads it. Two database logins
 * run through these tests: ConfigurarConexao fills in the terminals' login, and ParametrosDoDono
 * derives the owner's from the same parameters.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "CaravoRoot.h"
#include "Classe.BancoDados.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "uAtualizaBanco.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "IniFile.h"
#include "support/TempDatabase.h"

using caravo::test::TempDatabase;

namespace {

// Returns the raw bytes, so the comparisons also cover key order and line ends. A file that cannot
// be opened gives an empty result.
QByteArray LerArquivo(const QString& arq)
{
    QFile f(arq);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class Globais : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CriarObjetosGlobais();
        // An ini left by an earlier run would replace the defaults that several tests expect.
        QFile::remove(CaminhoArquivoINI());
    }
    void TearDown() override { QFile::remove(CaminhoArquivoINI()); }
    // The assertion returns from this function only, so the calling test goes on after a failed
    // open. The text reaches the disk when the QFile is destroyed on return, before the caller
    // loads it.
    static void GravarIni(const QByteArray& texto)
    {
        QFile f(CaminhoArquivoINI());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }
};

TEST_F(Globais, EmpresaIsNeverBelowOne)
{
    // Zero and negative numbers are raised to 1 rather than refused or kept.
    for (int v : {0, -5}) {
        Sistema->SetEmpresa(v);
        EXPECT_EQ(Sistema->Empresa(), 1);
    }
    Sistema->SetEmpresa(3);
    EXPECT_EQ(Sistema->Empresa(), 3);
    EXPECT_EQ(CaminhoArquivoINI(), PastaExecutavel() + QStringLiteral("Caravo.ini"));
}

TEST_F(Globais, DefaultIniTextsNeverCarryThePassword)
{
    // The default file has two writers, GravarINI and ConfigurarConexao, with different keys and
    // order. Comparing the whole text shows that neither adds a password line.
    InfFile->GravarINI();
    // the database under the Caravo root, as a Linux path (letter case kept)
    const QString banco = RaizCaravo() + QStringLiteral("/DB/caravo.fdb");
    EXPECT_EQ(LerArquivo(CaminhoArquivoINI()), "[PARAMETROS]\nEMPRESA=1\nServer=\nDatabase=" + banco.toUtf8() + "\n");
    // With the first file still there, ConfigurarConexao would read it and not write its own
    // default.
    QFile::remove(CaminhoArquivoINI());
    TCrvConexao c;
    ConfigurarConexao(&c, false);
    EXPECT_EQ(LerArquivo(CaminhoArquivoINI()), "[PARAMETROS]\nDatabase=" + banco.toUtf8() + "\nServer=\n");
    EXPECT_EQ(c.Params.Database, banco);
    EXPECT_EQ(c.Params.Port, QStringLiteral("3050"));
    // the terminals' daily login, not the database's owner
    EXPECT_EQ(c.Params.User_Name, QStringLiteral("CARAVO_LOJA"));
    EXPECT_EQ(c.Params.Password, SenhaPadraoLoja());
    // The owner's parameters come back as a separate set: user and password change, the database
    // stays the same.
    const TCrvParametrosConexao dono = ParametrosDoDono(c.Params);
    EXPECT_EQ(dono.User_Name, QStringLiteral("SYSDBA"));
    EXPECT_EQ(dono.Password, SenhaPadraoBancoDados());
    EXPECT_EQ(dono.Database, c.Params.Database);
}

TEST_F(Globais, ConnectionSettingsFromTheIni)
{
    struct Caso { QByteArray ini; bool semBanco; QString server, database, port, usuario, senha, senhaDono; };
    // Section and key names match in any letter case, and blanks around values are dropped. Port 0
    // gives an empty port, while a port that is not a number, like a missing one, gives 3050. With
    // semBanco set, server and database stay empty although the ini names a database. The Password
    // key belongs to the owner's login, and UsuarioBanco and SenhaBanco to the terminals'.
    const Caso casos[] = {
        {"[parametros]\nDATABASE= /x/y.fdb \nserver= srv \nPORTA=0\n", false, "srv", "/x/y.fdb", "", "CARAVO_LOJA",
         SenhaPadraoLoja(), SenhaPadraoBancoDados()},
        {"[PARAMETROS]\nDatabase=/x/y.fdb\nporta=3051\nPassword=outra\n", true, "", "", "3051", "CARAVO_LOJA",
         SenhaPadraoLoja(), "outra"},
        {"[PARAMETROS]\nporta=abc\nUsuarioBanco= LOJA2 \nSenhaBanco=da loja\n", false, "", RaizCaravo() + QStringLiteral("/DB/caravo.fdb"),
         "3050", "LOJA2", "da loja", SenhaPadraoBancoDados()},
    };
    for (const Caso& k : casos) {
        GravarIni(k.ini);
        TCrvConexao c;
        ConfigurarConexao(&c, k.semBanco);
        EXPECT_EQ(c.Params.Server, k.server) << k.ini.constData();
        EXPECT_EQ(c.Params.Database, k.database) << k.ini.constData();
        EXPECT_EQ(c.Params.Port, k.port) << k.ini.constData();
        EXPECT_EQ(c.Params.User_Name, k.usuario) << k.ini.constData();
        EXPECT_EQ(c.Params.Password, k.senha) << k.ini.constData();
        EXPECT_EQ(ParametrosDoDono(c.Params).Password, k.senhaDono) << k.ini.constData();
    }
    try {
        ConfigurarConexao(nullptr, false);
        FAIL();
    } catch (const ECrvException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Objeto aFDConnection não instanciado."));
    }
}

TEST_F(Globais, UnreadableIniStopsTheConnectionWithItsReason)
{
    QFile::remove(CaminhoArquivoINI());
    // A folder takes the place of the ini: the path exists but cannot be opened as a file, even
    // for an account that file permissions do not stop.
    ASSERT_TRUE(QDir().mkpath(CaminhoArquivoINI())); // there, but cannot be read
    TCrvConexao c;
    try {
        ConfigurarConexao(&c, false);
        // ADD_FAILURE lets the test go on, where FAIL would return and leave the folder below in
        // place.
        ADD_FAILURE() << "ini ilegível usado em silêncio";
    } catch (const ECrvException& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Não foi possível ler o arquivo de configuração \"%1\"")
                                               .arg(CaminhoArquivoINI())))
            << e.Message().toStdString();
    }
    // TearDown removes a file, not a folder, so this one has to go here or later tests could not
    // write their ini.
    QDir(CaminhoArquivoINI()).removeRecursively();
}

TEST_F(Globais, CarregarIniAndItems)
{
    GravarIni("[PARAMETROS]\nDatabase=/dados/caravo.fdb\nServer=servidor\nEmpresa=4\n");
    InfFile->CarregarINI();
    EXPECT_EQ(BancoDados->BancoDados(), QStringLiteral("/dados/caravo.fdb"));
    EXPECT_EQ(BancoDados->Endereco(), QStringLiteral("servidor"));
    // The file gives neither port nor password, so both come from the defaults.
    EXPECT_EQ(BancoDados->Porta(), 3050);
    EXPECT_EQ(BancoDados->Senha(), SenhaPadraoBancoDados());
    EXPECT_EQ(InfFile->LerItemINI("PARAMETROS", "EMPRESA", 1), 4);
    InfFile->GravarItemINI("PARAMETROS", "Empresa", 2);
    EXPECT_EQ(InfFile->LerItemINI("parametros", "empresa", 1), 2);
    EXPECT_EQ(InfFile->LerCaminhoFDB(), QStringLiteral("/dados/caravo.fdb"));
    EXPECT_EQ(InfFile->LerCaminhoServ(), QStringLiteral("servidor"));
    // The default password is held in memory by now, and writing an item must not carry it into
    // the file.
    EXPECT_FALSE(LerArquivo(CaminhoArquivoINI()).contains("Password"));
}

TEST_F(Globais, ScaleSettings)
{
    // With no ini present, every setting checked here is a default.
    CarregarConfigBalanca();
    EXPECT_EQ(Parametros->Balanca.BalancaModelo, QStringLiteral("balNenhum"));
    EXPECT_EQ(Parametros->Balanca.BalancaPorta, QStringLiteral("COM1"));
    EXPECT_EQ(Parametros->Balanca.BalancaTimeOut, 2000);
    EXPECT_EQ(Parametros->Balanca.BalancaVelocidade, 4800);
    EXPECT_EQ(Parametros->Balanca.BalancaMascara, QStringLiteral("2CCCC0TTTTTTDV"));
    // A section name in lower case and a padded value must be read as well.
    GravarIni("[balanca]\nmodelo=  balNenhum  \nPorta= /dev/ttyS0\nBaudrate=9600\n");
    CarregarConfigBalanca();
    EXPECT_EQ(Parametros->Balanca.BalancaModelo, QStringLiteral("balNenhum"));
    EXPECT_EQ(Parametros->Balanca.BalancaPorta, QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(Parametros->Balanca.BalancaVelocidade, 9600);
}

TEST_F(Globais, MissingDatabaseFileFailsToConnect)
{
    GravarIni("[PARAMETROS]\nDatabase=C:\\Caravo\\DB\\NaoExiste.fdb\n");
    TCrvConexao c;
    ConfigurarConexao(&c, false);
    EXPECT_THROW(c.Open(), EDatabaseError);
    // A failed open must not leave a new, empty database at that path.
    EXPECT_FALSE(QFile::exists(CaminhoCaravo("C:\\Caravo\\DB\\NaoExiste.fdb")));
}

TEST_F(Globais, EmbeddedConnectionThroughTheIniAndCoreTables)
{
    TempDatabase banco(true);
    GravarIni("[PARAMETROS]\nDatabase=" + banco.Arquivo().toUtf8() + "\nServer=\n");
    TCrvConexao c;
    ConfigurarConexao(&c, false);
    c.Open();
    ASSERT_TRUE(c.Connected());
    // The TCoreTables calls take no connection argument and work on this global one, so it has to
    // be set before them.
    ConexaoGlobal = &c;
    // the connection is the terminals' login: the schema and its rights are the owner's
    EXPECT_FALSE(TCoreTables::ExecSQL("CREATE TABLE T0 (A INTEGER)"));
    banco.Conexao().ExecSQL("CREATE TABLE T1 (A INTEGER NOT NULL)");
    // A new table belongs to the owner; without this grant the terminals' login could not insert
    // into it.
    banco.Conexao().ExecSQL("GRANT SELECT, INSERT, UPDATE, DELETE ON T1 TO PUBLIC");
    EXPECT_TRUE(TCoreTables::ExecSQL("INSERT INTO T1 (A) VALUES (1)"));
    // The column refuses NULL. The call reports that as false instead of raising, and must not
    // leave its transaction open.
    EXPECT_FALSE(TCoreTables::ExecSQL("INSERT INTO T1 (A) VALUES (NULL)"));
    EXPECT_FALSE(c.InTransaction());
    TCrvQuery a(&c), b(&c);
    a.SetSQL("SELECT * FROM T1");
    b.SetSQL("SELECT COUNT(*) FROM T1");
    // A null entry in the list is passed over.
    TCoreTables::Abrir({&a, &b, nullptr});
    EXPECT_TRUE(a.Active() && b.Active());
    // One row: the refused insert left nothing behind.
    EXPECT_EQ(b.Fields(0).AsInteger(), 1);
    a.Edit();
    a.FieldByName("A").SetAsInteger(2);
    // Cancelling drops the 2 that was not posted, and the field shows the stored 1 again.
    TCoreTables::Cancelar({&a});
    EXPECT_EQ(a.FieldByName("A").AsInteger(), 1);
    TCoreTables::Fechar({&a, &b});
    EXPECT_FALSE(a.Active() || b.Active());
    // without a user nothing is logged and nothing is raised
    Usuario->Resetar();
    Usuario->LogUsuario("Sistema", "acessou sistema");
    Usuario->UsuarioOnline("SIM");
    CriarObjetosGlobais();
}

} // namespace

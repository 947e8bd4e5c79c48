#pragma once

// A database with the program's schema, the main data module on it,
// and helpers the administration screens' suites share.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "uBaseDados.h"
#include "uPopup.h"
#include "BancoCompleto.h"
#include "support/TempDatabase.h"
#include "support/TelaTeste.h"
#include "support/TestEnv.h"

namespace caravo::test {

class TesteAdministracao : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // The program's own schema, as a fresh database gets it.
        arquivoBanco = NovaPastaTemporaria(QStringLiteral("admin")) + QStringLiteral("/caravo.fdb");
        CopiarBancoCompleto(arquivoBanco);
        CriarObjetosGlobais();
        dados = new TBaseDados;
        BaseDados = dados;
        dados->DBConexao.Params.Database = arquivoBanco;
        dados->DBConexao.Open();
        ConexaoGlobal = &dados->DBConexao;
        // users made by the tests take codes after the suites' own (SetUp)
        dados->DBConexao.ExecSQL("ALTER TABLE CAD_USUARIO ALTER CODIGO RESTART WITH 100");
    }
    static void TearDownTestSuite()
    {
        ConexaoGlobal = nullptr;
        BaseDados = nullptr;
        delete dados;
        dados = nullptr;
    }

protected:
    void SetUp() override
    {
        // every check reads the user's own row: the suites' user exists and is active
        caravo::test::ExecComoDono(Con(), "UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (1, 'MARIA', 'MARIA', 'SIM') "
                      "MATCHING (CODIGO)");
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("Maria"));
        Sistema->SetEmpresa(1);
        dados->QryConfiguraPermissao->Close();
    }
    void TearDown() override { FecharToasts(); }

    static TCrvConexao& Con() { return dados->DBConexao; }
    static QVariant Valor(const QString& sql, const QVariantHash& p = {}) { return ValorConsulta(dados->DBConexao, sql, p); }
    static int Contar(const QString& sql, const QVariantHash& p = {}) { return Valor(sql, p).toInt(); }
    // The permissions a login leaves open for a user.
    static void Permissoes(int usuario)
    {
        Usuario->SetID(usuario);
        dados->QryConfiguraPermissao->Close();
        dados->QryConfiguraPermissao->ParamByName(QStringLiteral("IDUSUARIO")).SetAsInteger(usuario);
        dados->QryConfiguraPermissao->Open();
    }
    static void Tecla(QWidget* form, Qt::Key k) { TeclaFormulario(form, k); }

    // A screen of the catalogue with every right of Maria (user 1) in company 1: a screen with no
    // catalogue row grants nothing.
    static void TelaDaMaria(const char* classe, const char* titulo)
    {
        caravo::test::ExecComoDono(Con(), "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES (:N, :T)",
                      {{QStringLiteral("N"), QString::fromLatin1(classe)}, {QStringLiteral("T"), QString::fromUtf8(titulo)}});
        caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, "
                                          "PERMISSAO_EXCLUIR, PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) SELECT IDFORMULARIO, 1, 1, "
                                          "'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO WHERE NOME_FORMULARIO = :N",
                                   {{QStringLiteral("N"), QString::fromLatin1(classe)}});
    }
    static QString ArquivoBanco() { return arquivoBanco; }
    static inline QString arquivoBanco;
    static inline TBaseDados* dados = nullptr;
};

} // namespace caravo::test

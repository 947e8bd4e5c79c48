#pragma once

#include "CaravoRoot.h"

#include <QString>

// Built-in administrator password of the database; the ini key
// PARAMETROS/Password overrides it. Never shown, logged or written back.
QString SenhaPadraoBancoDados();
// The terminals' daily database login, which owns nothing (the schema's steps run as the owner):
// the ini keys PARAMETROS/UsuarioBanco and PARAMETROS/SenhaBanco override these defaults; a server
// installation sets its own password (README).
QString UsuarioPadraoLoja();
QString SenhaPadraoLoja();

// The database settings: file, server and port from the ini, and the
// administrator account.
class TBancoDados
{
public:
    TBancoDados();

    const QString& SQLNome() const { return m_sqlNome; }
    const QString& SQLVersao() const { return m_sqlVersao; }
    // none set: the default under the Caravo root, read when asked (the root may be set later)
    QString BancoDados() const { return m_bancoDados.trimmed().isEmpty() ? CaminhoBancoPadrao() : m_bancoDados.trimmed(); }
    void SetBancoDados(const QString& v) { m_bancoDados = v.trimmed(); }
    QString Endereco() const { return m_endereco.trimmed(); }
    void SetEndereco(const QString& v) { m_endereco = v.trimmed(); }
    int Porta() const { return m_porta; }
    void SetPorta(int v) { m_porta = v; }
    QString Usuario() const { return m_usuario.trimmed(); }
    void SetUsuario(const QString& v) { m_usuario = v.trimmed(); }
    QString Senha() const { return m_senha.trimmed(); }
    void SetSenha(const QString& v) { m_senha = v.trimmed(); }

private:
    QString m_sqlNome = QStringLiteral("Firebird");
    QString m_sqlVersao = QStringLiteral("3.0 (64 bits)");
    QString m_bancoDados;
    QString m_endereco;
    int m_porta = 3050;
    QString m_usuario;
    QString m_senha;
};

// Global database settings (always valid; reset by CriarObjetosGlobais).
extern TBancoDados* BancoDados;

#pragma once

#include <QString>

// The master account's own user code: a CAD_USUARIO row of its own (no password, never
// listed among the shop's users), so what the master does is logged under the master and
// the shop's first real user is an ordinary one.
inline constexpr int kCodigoUsuarioMaster = -1;

// The session variable naming the user logged in on an attachment.
inline constexpr char kVariavelUsuarioOnline[] = "CARAVO_USUARIO";

// The user logged in on this terminal (ID 0 before login). Also writes the
// user log and the online flag.

class TUsuario
{
public:
    int ID() const { return m_id; }
    // Setting the code is a login (0: nobody logged in).
    void SetID(int v)
    {
        m_id = v;
        m_logado = v != 0;
    }
    // A user is logged in: from the accepted login to "Trocar usuário" (Resetar). Before it,
    // no right is granted to anybody but the master.
    bool Logado() const { return m_logado || m_master; }
    void SetLogado(bool v) { m_logado = v; }
    QString Nome() const { return m_nome.trimmed(); }
    void SetNome(const QString& v) { m_nome = v.trimmed(); }
    // The password typed at login (upper case), kept in memory only.
    QString Senha() const { return m_senha.trimmed(); }
    void SetSenha(const QString& v) { m_senha = v; }
    bool Bloquear() const { return m_bloquear; }
    void SetBloquear(bool v) { m_bloquear = v; }
    bool Online() const { return m_online; }
    void SetOnline(bool v) { m_online = v; }
    // Logged in through the master account (not a user row that happens to be named so).
    bool Master() const { return m_master; }
    void SetMaster(bool v) { m_master = v; }

    void Resetar();

    // The action-authorisation dialog: true when the login password was retyped.
    bool Autenticar();

    // "SIM" or "NAO" into CAD_USUARIO.ONLINE, and the user's mark on the program's attachment
    // (session variable kVariavelUsuarioOnline) set or removed. Does nothing without a user
    // (ID 0) or an open connection; a failed statement is rolled back and ignored.
    void UsuarioOnline(const QString& Acao);

    // Appends one USUARIOLOG row. FORMULARIO is the caption of the active
    // window, or `Formulario` when no window is active (headless use).
    // Same silence rules as UsuarioOnline.
    void LogUsuario(const QString& Modulo, const QString& AcaoUsuario, const QString& Formulario = QString());

private:
    int m_id = 0;
    QString m_nome;
    QString m_senha;
    bool m_bloquear = false;
    bool m_online = false;
    bool m_master = false;
    bool m_logado = false;
};

// Global current user (always valid; reset by CriarObjetosGlobais).
extern TUsuario* Usuario;

/*
 * Supplies the fallback logins of the database and the one settings object, which starts on the
 * administrator account with its built-in password.
 */
#include "Classe.BancoDados.h"

QString SenhaPadraoBancoDados()
{
    return QStringLiteral("Xhfaq@2322");
}

QString UsuarioPadraoLoja()
{
    return QStringLiteral("CARAVO_LOJA");
}

QString SenhaPadraoLoja()
{
    return QStringLiteral("Caravo@Loja1");
}

TBancoDados::TBancoDados()
    : m_usuario(QStringLiteral("SYSDBA")),
      m_senha(SenhaPadraoBancoDados())
{
}

namespace {
TBancoDados g_bancoDados;
}

TBancoDados* BancoDados = &g_bancoDados;

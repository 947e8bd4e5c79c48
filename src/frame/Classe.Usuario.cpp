#include "Classe.Usuario.h"

#include <QApplication>
#include <QDateTime>
#include <QWidget>

#include "CatalogoAtos.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"

namespace {
TUsuario g_usuario;

// Runs one write in its own transaction; every failure is swallowed.
void ExecutarSilencioso(const QString& sql, const QVariantHash& parametros)
{
    TCrvConexao* c = ConexaoGlobal;
    if (!c || !c->Connected())
        return;
    if (c->InTransaction()) { // inside the caller's transaction
        try {
            c->ExecSQL(sql, parametros);
        } catch (...) {
        }
        return;
    }
    try {
        c->StartTransaction();
        c->ExecSQL(sql, parametros);
        c->Commit();
    } catch (...) {
        c->Rollback();
    }
}
} // namespace

TUsuario* Usuario = &g_usuario;

void TUsuario::Resetar()
{
    *this = TUsuario();
}

void TUsuario::UsuarioOnline(const QString& Acao)
{
    if (m_id == 0)
        return;
    {
        // the session's own flag, set and cleared by the program at login and exit: no right
        // grants it, and a user deactivated meanwhile still leaves
        std::optional<TMarcaAto> ato;
        if (TCrvConexao* c = ConexaoGlobal; c && c->Connected())
            ato.emplace(MarcarAtoDoSistema(*c, "SessaoUsuario", std::nullopt, m_id));
        ExecutarSilencioso(QStringLiteral("UPDATE CAD_USUARIO SET ONLINE = :ACAO WHERE CODIGO = :ID_USUARIO"),
                           {{QStringLiteral("ACAO"), Acao}, {QStringLiteral("ID_USUARIO"), m_id}});
    }
    // The flag outlives a crash; the session's mark goes with the attachment (uUsuariosOnLine).
    if (TCrvConexao* c = ConexaoGlobal; c && c->Connected()) {
        try {
            c->DefinirVariavelSessao(QString::fromLatin1(kVariavelUsuarioOnline),
                                     Acao == QLatin1String("SIM") ? QString::number(m_id) : QString());
        } catch (const std::exception&) {
        }
    }
}

void TUsuario::LogUsuario(const QString& Modulo, const QString& AcaoUsuario, const QString& Formulario)
{
    if (m_id == 0)
        return;
    QString formulario = Formulario;
    if (QWidget* ativa = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr)
        formulario = ativa->windowTitle();
    const QDateTime agora = QDateTime::currentDateTime();
    ExecutarSilencioso(QStringLiteral("insert into USUARIOLOG  (ID_USUARIO, DATA, HORAS, MODULO, FORMULARIO, ACAO)"
                                      " values (:ID_USUARIO, :DATA, :HORAS, :MODULO, :FORMULARIO, :ACAO)"),
                       {{QStringLiteral("ID_USUARIO"), m_id},
                        {QStringLiteral("DATA"), agora.date()},
                        {QStringLiteral("HORAS"), agora.time()},
                        {QStringLiteral("MODULO"), Modulo},
                        {QStringLiteral("FORMULARIO"), formulario},
                        {QStringLiteral("ACAO"), AcaoUsuario}});
}

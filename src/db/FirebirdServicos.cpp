#include "FirebirdServicos.h"

#include <ibase.h>

#include "EncerramentoPorSinal.h"
#include "FirebirdDatabase.h"
#include "FirebirdStatus.h"

namespace {

// Service parameter blocks: a tag byte, then the value with a 1-, 2- or 4-byte length.
void Texto1(QByteArray& b, char tag, const QByteArray& v)
{
    b.append(tag);
    b.append(static_cast<char>(qMin<qsizetype>(v.size(), 255)));
    b.append(v.left(255));
}

void Texto2(QByteArray& b, char tag, const QByteArray& v)
{
    b.append(tag);
    b.append(static_cast<char>(v.size() & 0xFF));
    b.append(static_cast<char>((v.size() >> 8) & 0xFF));
    b.append(v);
}

void Inteiro4(QByteArray& b, char tag, quint32 v)
{
    b.append(tag);
    for (int i = 0; i < 4; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

bool TFirebirdServico::UsaTCPIP() const
{
    return !Host.isEmpty() && Host != QLatin1String("localhost");
}

QString TFirebirdServico::NomeServico() const
{
    return UsaTCPIP() ? QStringLiteral("%1/%2:service_mgr").arg(Host).arg(Porta) : QStringLiteral("service_mgr");
}

void TFirebirdServico::Executar(const QByteArray& pedido)
{
    ISC_STATUS_ARRAY st{};
    isc_svc_handle svc = 0;
    QByteArray spb;
    spb.append(static_cast<char>(isc_spb_version));
    spb.append(static_cast<char>(isc_spb_current_version));
    Texto1(spb, isc_spb_user_name, Usuario.toUtf8());
    Texto1(spb, isc_spb_password, Senha.toUtf8());
    const QByteArray nome = NomeServico().toUtf8();
    const bool falhou = isc_service_attach(st, 0, nome.constData(), &svc, static_cast<unsigned short>(spb.size()), spb.constData());
    ReafirmarEncerramentoPorSinal(); // the client's own handlers come in with the attach
    if (falhou)
        throw EDatabaseError(QStringLiteral("Não foi possível conectar ao serviço do servidor de banco de dados."),
                             TextoStatusFirebird(st));
    auto desconectar = [&svc] {
        ISC_STATUS_ARRAY s{};
        isc_service_detach(s, &svc);
    };
    if (isc_service_start(st, &svc, nullptr, static_cast<unsigned short>(pedido.size()), pedido.constData())) {
        const QString erro = TextoStatusFirebird(st);
        desconectar();
        throw EDatabaseError(erro, erro);
    }
    // Read the output line by line until the service ends; its failure comes back in the status.
    const char item[] = {isc_info_svc_line};
    char resposta[8192];
    for (;;) {
        if (isc_service_query(st, &svc, nullptr, 0, nullptr, sizeof item, item, sizeof resposta, resposta)) {
            const QString erro = TextoStatusFirebird(st);
            desconectar();
            throw EDatabaseError(erro, erro);
        }
        if (resposta[0] != isc_info_svc_line)
            break;
        const int n = static_cast<int>(isc_vax_integer(resposta + 1, 2));
        if (n <= 0)
            break;
        if (OnProgress)
            OnProgress(QString::fromUtf8(resposta + 3, n));
    }
    desconectar();
}

void TFirebirdServico::Backup(const QString& banco, const QString& arquivoBackup)
{
    QByteArray p;
    p.append(static_cast<char>(isc_action_svc_backup));
    Texto2(p, isc_spb_dbname, banco.toUtf8());
    Texto2(p, isc_spb_bkp_file, arquivoBackup.toUtf8());
    p.append(static_cast<char>(isc_spb_verbose));
    Executar(p);
}

void TFirebirdServico::Restaurar(const QString& arquivoBackup, const QString& banco)
{
    QByteArray p;
    p.append(static_cast<char>(isc_action_svc_restore));
    Texto2(p, isc_spb_bkp_file, arquivoBackup.toUtf8());
    Texto2(p, isc_spb_dbname, banco.toUtf8());
    Inteiro4(p, isc_spb_options, isc_spb_res_create);
    p.append(static_cast<char>(isc_spb_verbose));
    Executar(p);
}

void TFirebirdServico::Desligar(const QString& banco)
{
    QByteArray p;
    p.append(static_cast<char>(isc_action_svc_properties));
    Texto2(p, isc_spb_dbname, banco.toUtf8());
    p.append(static_cast<char>(isc_spb_prp_shutdown_mode));
    p.append(static_cast<char>(isc_spb_prp_sm_full));
    Inteiro4(p, isc_spb_prp_attachments_shutdown, 0);
    Executar(p);
}

void TFirebirdServico::Religar(const QString& banco)
{
    QByteArray p;
    p.append(static_cast<char>(isc_action_svc_properties));
    Texto2(p, isc_spb_dbname, banco.toUtf8());
    p.append(static_cast<char>(isc_spb_prp_online_mode));
    p.append(static_cast<char>(isc_spb_prp_sm_normal));
    Executar(p);
}

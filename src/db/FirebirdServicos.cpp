/*
 * Builds the parameter blocks of Firebird's services API by hand and runs one service per call. A
 * request is put together as tagged bytes, Iniciar attaches and starts it, and a Servico holds the
 * handle until the scope ends, by return or by exception. Requests whose output is text go through
 * Executar. The two that move backup bytes through the connection have their own query loops,
 * since data and control share each reply. OnProgress is called from inside these loops, so it
 * delays the next query.
 */
#include "FirebirdServicos.h"

#include <QIODevice>
#include <ibase.h>

#include "EncerramentoPorSinal.h"
#include "FirebirdDatabase.h"
#include "FirebirdStatus.h"

namespace {

// Service parameter blocks: a tag byte, then the value with a 1-, 2- or 4-byte length.
void Texto1(QByteArray& b, char tag, const QByteArray& v)
{
    // The value is cut to 255 bytes, so that the single length byte always agrees with the bytes
    // that follow it.
    b.append(tag);
    b.append(static_cast<char>(qMin<qsizetype>(v.size(), 255)));
    b.append(v.left(255));
}

void Texto2(QByteArray& b, char tag, const QByteArray& v)
{
    // The length goes low byte first: 300 bytes are announced as 0x2C, 0x01.
    b.append(tag);
    b.append(static_cast<char>(v.size() & 0xFF));
    b.append(static_cast<char>((v.size() >> 8) & 0xFF));
    b.append(v);
}

// A length or size of a service's answer: little-endian and unsigned (isc_vax_integer takes the
// last byte as signed, so a block over 32 KB would read as negative).
quint32 SemSinal(const char* p, int bytes)
{
    // Starts at the last byte, the most significant: 0x60 0xEA gives 234, then 234 * 256 + 96 =
    // 60000.
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

void Inteiro4(QByteArray& b, char tag, quint32 v)
{
    // A number carries no length: the service knows from the tag that four bytes follow, lowest
    // first.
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
    // Host "srv" with port 3050 gives "srv/3050:service_mgr"; the port is ignored for a local
    // attach.
    return UsaTCPIP() ? QStringLiteral("%1/%2:service_mgr").arg(Host).arg(Porta) : QStringLiteral("service_mgr");
}

unsigned int TFirebirdServico::Iniciar(const QByteArray& pedido)
{
    // On success the handle belongs to the caller, who puts it in a Servico; on failure nothing
    // stays attached.
    ISC_STATUS_ARRAY st{};
    isc_svc_handle svc = 0;
    QByteArray spb;
    spb.append(static_cast<char>(isc_spb_version));
    spb.append(static_cast<char>(isc_spb_current_version));
    Texto1(spb, isc_spb_user_name, Usuario.toUtf8());
    Texto1(spb, isc_spb_password, Senha.toUtf8());
    const QByteArray nome = NomeServico().toUtf8();
    const bool falhou = isc_service_attach(st, 0, nome.constData(), &svc, static_cast<unsigned short>(spb.size()), spb.constData());
    // Done before the result is looked at, so it also happens after a failed attach.
    ReafirmarEncerramentoPorSinal(); // the client's own handlers come in with the attach
    if (falhou)
        throw EDatabaseError(QStringLiteral("Não foi possível conectar ao serviço do servidor de banco de dados."),
                             TextoStatusFirebird(st));
    if (isc_service_start(st, &svc, nullptr, static_cast<unsigned short>(pedido.size()), pedido.constData())) {
        // The caller never receives this handle, so it is detached here. The text is taken first,
        // and the detach gets its own status vector.
        const QString erro = TextoStatusFirebird(st);
        ISC_STATUS_ARRAY s{};
        isc_service_detach(s, &svc);
        throw EDatabaseError(erro, erro);
    }
    return svc;
}

namespace {

// Owns an attached service handle and detaches it on every way out, including an exception from
// Consultar, OnProgress or a device. It must not be copied, or the same handle would be detached
// twice.
struct Servico
{
    isc_svc_handle h;
    ~Servico()
    {
        // The detach result is ignored: a destructor that runs during an exception must not throw
        // another.
        ISC_STATUS_ARRAY s{};
        isc_service_detach(s, &h);
    }
    // One query: `envio` to the service, `itens` asked; the status's failure raises.
    void Consultar(const QByteArray& envio, const QByteArray& itens, char* resposta, int tamanho)
    {
        // Both lengths and the reply size travel as unsigned short, so no buffer passed here may
        // exceed 65535 bytes.
        ISC_STATUS_ARRAY st{};
        if (isc_service_query(st, &h, nullptr, static_cast<unsigned short>(envio.size()), envio.constData(),
                              static_cast<unsigned short>(itens.size()), itens.constData(),
                              static_cast<unsigned short>(tamanho), resposta)) {
            const QString erro = TextoStatusFirebird(st);
            throw EDatabaseError(erro, erro);
        }
    }
};

} // namespace

void TFirebirdServico::Executar(const QByteArray& pedido)
{
    Servico svc{Iniciar(pedido)};
    // Read the output line by line until the service ends; its failure comes back in the status.
    const QByteArray item(1, static_cast<char>(isc_info_svc_line));
    char resposta[8192];
    for (;;) {
        // The reply is the tag, a two-byte length and the text from offset 3.
        svc.Consultar(QByteArray(), item, resposta, sizeof resposta);
        if (resposta[0] != isc_info_svc_line)
            break;
        const int n = static_cast<int>(SemSinal(resposta + 1, 2));
        // A zero length marks the end of the output.
        if (n <= 0)
            break;
        if (OnProgress)
            OnProgress(QString::fromUtf8(resposta + 3, n));
    }
}

void TFirebirdServico::BackupParaArquivo(const QString& banco, QIODevice& destino)
{
    // Verbose output is not requested, unlike in Backup, because the service's output is the
    // backup itself.
    QByteArray p;
    p.append(static_cast<char>(isc_action_svc_backup));
    Texto2(p, isc_spb_dbname, banco.toUtf8());
    Texto2(p, isc_spb_bkp_file, QByteArrayLiteral("stdout")); // the bytes come back through the service
    Servico svc{Iniciar(p)};
    const QByteArray item(1, static_cast<char>(isc_info_svc_to_eof));
    // Large blocks mean fewer round trips; the size must stay below 65536, see Consultar.
    QByteArray resposta(60000, Qt::Uninitialized);
    qint64 total = 0, proximoAviso = 0;
    for (;;) {
        svc.Consultar(QByteArray(), item, resposta.data(), static_cast<int>(resposta.size()));
        const char* r = resposta.constData();
        if (r[0] != isc_info_svc_to_eof)
            break;
        const int n = static_cast<int>(SemSinal(r + 1, 2));
        // An empty block has two meanings: followed directly by isc_info_end it is the end of the
        // backup, otherwise the service is still working and is asked again.
        if (n <= 0) {
            if (r[3] == isc_info_end)
                break;
            continue; // nothing ready yet
        }
        // A short write counts as failure, since a backup with a gap could not be restored.
        if (destino.write(r + 3, n) != n)
            throw EDatabaseError(QStringLiteral("Não foi possível gravar a cópia: %1").arg(destino.errorString()));
        total += n;
        // The first block is reported at once, then one notice per 4 MB: after a first block of
        // 50,000 bytes the next notice waits for 4,244,304.
        if (OnProgress && total >= proximoAviso) {
            OnProgress(QStringLiteral("%1 KB recebidos do servidor").arg(total / 1024));
            proximoAviso = total + 4 * 1024 * 1024;
        }
    }
    // A service that ends without sending a byte is treated as an error, so an empty file is not
    // taken for a backup.
    if (total == 0)
        throw EDatabaseError(QStringLiteral("O servidor não enviou a cópia."));
    if (OnProgress)
        OnProgress(QStringLiteral("%1 KB recebidos do servidor").arg(total / 1024));
}

void TFirebirdServico::RestaurarDeArquivo(QIODevice& origem, const QString& banco, bool substituir)
{
    QByteArray p;
    p.append(static_cast<char>(isc_action_svc_restore));
    Texto2(p, isc_spb_bkp_file, QByteArrayLiteral("stdin")); // the bytes go through the service
    Texto2(p, isc_spb_dbname, banco.toUtf8());
    // Replace overwrites an existing database; create makes the service refuse one.
    Inteiro4(p, isc_spb_options, substituir ? isc_spb_res_replace : isc_spb_res_create);
    p.append(static_cast<char>(isc_spb_verbose));
    Servico svc{Iniciar(p)};
    // Each query asks for both things: how many bytes the service wants, and its next line of
    // output.
    const QByteArray itens{QByteArray(1, static_cast<char>(isc_info_svc_stdin)) + QByteArray(1, static_cast<char>(isc_info_svc_line))};
    QByteArray resposta(16384, Qt::Uninitialized);
    QByteArray envio;
    bool fimEnviado = false;
    for (;;) {
        // The block prepared in the previous round goes out with this query, and is cleared
        // afterwards so that it is not sent twice.
        svc.Consultar(envio, itens, resposta.data(), static_cast<int>(resposta.size()));
        envio.clear();
        quint32 pedido = 0;
        bool linha = false;
        const char* r = resposta.constData();
        const char* fim = r + resposta.size();
        // One reply may hold several items, so it is walked tag by tag up to isc_info_end.
        while (r < fim && *r != isc_info_end) {
            const char tag = *r++;
            if (tag == isc_info_svc_stdin) {
                pedido = SemSinal(r, 4);
                r += 4;
            } else if (tag == isc_info_svc_line) {
                const int n = static_cast<int>(SemSinal(r, 2));
                r += 2;
                if (n > 0) {
                    linha = true;
                    if (OnProgress)
                        OnProgress(QString::fromUtf8(r, n));
                }
                r += n;
            } else if (tag == isc_info_truncated || tag == isc_info_data_not_ready || tag == isc_info_svc_timeout) {
                // Counts as activity, so the loop asks again instead of taking the silence for the
                // end.
                linha = true; // more to come
            } else {
                break;
            }
        }
        if (pedido > 0) {
            // the service asks for up to `pedido` bytes; an empty block tells it the file ended
            const QByteArray bloco = fimEnviado ? QByteArray() : origem.read(qMin<qint64>(pedido, 32000));
            if (bloco.isEmpty())
                fimEnviado = true;
            // The data sent to the service carries the same tag as a line received from it.
            envio.append(static_cast<char>(isc_info_svc_line));
            envio.append(static_cast<char>(bloco.size() & 0xFF));
            envio.append(static_cast<char>((bloco.size() >> 8) & 0xFF));
            envio.append(bloco);
            continue;
        }
        if (!linha)
            break; // no output and nothing asked: the service ended
    }
}

void TFirebirdServico::Backup(const QString& banco, const QString& arquivoBackup)
{
    // The server opens this path, so it names a file on the server's machine.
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
    // Verbose lines keep Executar's loop going until the restore ends, so the return means it has
    // finished.
    Executar(p);
}

void TFirebirdServico::Desligar(const QString& banco)
{
    QByteArray p;
    p.append(static_cast<char>(isc_action_svc_properties));
    Texto2(p, isc_spb_dbname, banco.toUtf8());
    p.append(static_cast<char>(isc_spb_prp_shutdown_mode));
    p.append(static_cast<char>(isc_spb_prp_sm_full));
    // Zero seconds of waiting: with a connection still open the service gives up at once, and
    // Executar raises its error.
    Inteiro4(p, isc_spb_prp_attachments_shutdown, 0);
    Executar(p);
}

void TFirebirdServico::Religar(const QString& banco)
{
    QByteArray p;
    p.append(static_cast<char>(isc_action_svc_properties));
    Texto2(p, isc_spb_dbname, banco.toUtf8());
    // The normal mode undoes the full shutdown set by Desligar.
    p.append(static_cast<char>(isc_spb_prp_online_mode));
    p.append(static_cast<char>(isc_spb_prp_sm_normal));
    Executar(p);
}

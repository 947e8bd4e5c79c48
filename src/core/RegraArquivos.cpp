/*
 * Decides who may read the program's files and applies that through the process umask and file
 * modes. AplicarRegraArquivos sets the mask, owner only or owner and group; PermissoesArquivoNovo
 * turns the current mask into Qt permissions, and the adjusting functions bring existing files to
 * them. The mask must therefore be set before files are adjusted. Secret files ignore the group
 * and stay with the owner.
 */
#include "RegraArquivos.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CaravoRoot.h"
#include "IniFile.h"

namespace {

mode_t MascaraAtual()
{
    // umask() only sets: read by setting and putting it back
    const mode_t m = ::umask(077);
    ::umask(m);
    return m;
}

} // namespace

bool AplicarRegraArquivos(const QString& grupo)
{
    ::umask(077);
    // The strict mask is already in force here, so an empty group or any failure below leaves
    // files to the owner alone; 007 comes only once the root directory has its group and mode.
    const QString nome = grupo.trimmed();
    if (nome.isEmpty())
        return true;
    const QByteArray bytes = nome.toLocal8Bit();
    const group* g = ::getgrnam(bytes.constData());
    const QByteArray raiz = QFile::encodeName(RaizCaravo());
    // The uid of -1 keeps the owner. S_ISGID makes new entries in the directory inherit its group.
    if (!g || ::chown(raiz.constData(), static_cast<uid_t>(-1), g->gr_gid) != 0
        || ::chmod(raiz.constData(), S_IRWXU | S_IRWXG | S_ISGID) != 0)
        return false;
    ::umask(007);
    return true;
}

bool AplicarRegraArquivosDaLoja()
{
    return AplicarRegraArquivos(TIniFile(CaminhoArquivoINI())
                                    .ReadString(QStringLiteral("PARAMETROS"), QString::fromLatin1(kChaveGrupoArquivos), QString()));
}

QFileDevice::Permissions PermissoesArquivoNovo()
{
    // Mask 077 gives 0600 and mask 007 gives 0660.
    const mode_t modo = 0666 & ~MascaraAtual();
    QFileDevice::Permissions p;
    if (modo & S_IRUSR)
        p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (modo & S_IWUSR)
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (modo & S_IRGRP)
        p |= QFileDevice::ReadGroup;
    if (modo & S_IWGRP)
        p |= QFileDevice::WriteGroup;
    if (modo & S_IROTH)
        p |= QFileDevice::ReadOther;
    if (modo & S_IWOTH)
        p |= QFileDevice::WriteOther;
    return p;
}

namespace {

// Owner, group and others: Qt's "user" bits repeat the owner's for the file's owner.
constexpr QFileDevice::Permissions kBitsModo = QFileDevice::Permissions(0x7077);

bool Ajustar(QFileDevice::Permissions atual, QFileDevice::Permissions desejado,
             const std::function<bool(QFileDevice::Permissions)>& mudar)
{
    // Nothing is changed when the modes already agree, so a file owned by someone else still
    // succeeds if its mode is right.
    return (atual & kBitsModo) == (desejado & kBitsModo) || mudar(desejado);
}

} // namespace

bool AjustarArquivoARegra(const QString& arquivo)
{
    // A missing file returns false.
    return QFileInfo::exists(arquivo)
           && Ajustar(QFile::permissions(arquivo), PermissoesArquivoNovo(),
                      [&](QFileDevice::Permissions p) { return QFile::setPermissions(arquivo, p); });
}

bool AjustarArquivoARegra(QFileDevice& arquivo)
{
    return Ajustar(arquivo.permissions(), PermissoesArquivoNovo(),
                   [&](QFileDevice::Permissions p) { return arquivo.setPermissions(p); });
}

bool AbrirArquivoNaRegra(QFile& arquivo, QIODevice::OpenMode modo)
{
    if (!arquivo.open(modo))
        return false;
    // a copy another user of the group owns cannot be changed by us, and needs no change
    AjustarArquivoARegra(arquivo);
    return true;
}

bool AbrirArquivoSecreto(QFile& arquivo, QIODevice::OpenMode modo)
{
    const QFileDevice::Permissions dono = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The mode given to open applies only to a file it creates; one that already exists is
    // corrected below.
    if (!arquivo.open(modo, dono))
        return false;
    if (Ajustar(arquivo.permissions(), dono, [&](QFileDevice::Permissions p) { return arquivo.setPermissions(p); }))
        return true;
    arquivo.close(); // never a key into a file others read
    return false;
}

#include "Classe.LogError.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <unistd.h>

#include "CaravoRoot.h"
#include "CrvException.h"
#include "RegraArquivos.h"

namespace {
QMutex g_escrita;
}

QString TLogError::LogFile() const
{
    return PastaExecutavel() + NomeExecutavel() + QStringLiteral(".log");
}

TLogError& TLogError::GetInstance()
{
    static TLogError instancia;
    return instancia;
}

TLogError& GetLogError()
{
    return TLogError::GetInstance();
}

QString TLogError::SeverityText(TLogSeverity ASeverity)
{
    switch (ASeverity) {
    case lsInfo: return QStringLiteral("INFO");
    case lsWarning: return QStringLiteral("WARNING");
    case lsError: return QStringLiteral("ERROR");
    case lsCritical: return QStringLiteral("CRITICAL");
    }
    return QStringLiteral("ERROR");
}

void TLogError::Log(const QString& AMessage, TLogSeverity ASeverity)
{
    try {
        const QString agora = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString linha = QStringLiteral("[%1] %2 [Thread %3] %4: %5\n")
                                  .arg(agora, SeverityText(ASeverity), QString::number(::gettid()),
                                       NomeExecutavel(), AMessage);
        const QByteArray bytes = linha.toUtf8(); // a Linux text file: UTF-8, LF
        QMutexLocker trava(&g_escrita);
        QFile arquivo(LogFile());
        // Append mode: each entry goes to the end even when another process wrote meanwhile.
        if (AbrirArquivoNaRegra(arquivo, QIODevice::WriteOnly | QIODevice::Append))
            arquivo.write(bytes);
    } catch (...) {
        // A failing log must never hide the error being reported.
    }
}

void TLogError::LogException(const QString& AMessage, const std::exception& E, TLogSeverity ASeverity)
{
    QString mensagem;
    try {
        mensagem = QString::fromUtf8(E.what());
        // the database's own words are what tells one failure from another
        if (const auto* c = dynamic_cast<const ECrvException*>(&E); c && !c->DetalheParaLog().isEmpty())
            mensagem += QStringLiteral(" - Detalhe: ") + c->DetalheParaLog().replace(u'\n', u' ');
    } catch (...) {
    }
    Log(QStringLiteral("%1 - Exception: %2").arg(AMessage, mensagem), ASeverity);
}

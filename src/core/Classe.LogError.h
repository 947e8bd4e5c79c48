#pragma once

#include <QString>
#include <exception>

// Severity of an error-log entry.
enum TLogSeverity { lsInfo, lsWarning, lsError, lsCritical };

// The error log: one text file beside the executable ("<root>/Binarios/Caravo.log"), one line per
// entry, UTF-8 text with LF line ends as the system's other logs, opened and closed on every call so several
// instances of the program can append to it.
// Writing never throws: a log that cannot be written must not replace the error being reported.
class TLogError
{
public:
    // The single instance, created on the first call.
    static TLogError& GetInstance();

    // "[yyyy-mm-dd hh:nn:ss] SEVERITY [Thread <id>] <executable>: <message>".
    void Log(const QString& AMessage, TLogSeverity ASeverity = lsError);
    // The message "<AMessage> - Exception: <E's message>", plus " - Detalhe: <the
    // database's text>" for a database failure.
    void LogException(const QString& AMessage, const std::exception& E, TLogSeverity ASeverity = lsError);

    // Beside the executable, in the current Caravo root (a root chosen at start-up is followed).
    QString LogFile() const;

    static QString SeverityText(TLogSeverity ASeverity);

private:
    TLogError() = default;
};

// The form every caller uses.
TLogError& GetLogError();

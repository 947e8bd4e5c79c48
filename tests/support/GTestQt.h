#pragma once

// Readable failure output of Qt strings in GoogleTest assertions.

#include <QByteArray>
#include <QString>
#include <ostream>

#include "CrvException.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The message of the ECrvException that `f` raises; empty when it raises none.
template <typename F>
QString MensagemDeErro(F f)
{
    try {
        f();
    } catch (const ECrvException& e) {
        return e.Message();
    }
    return QString();
}

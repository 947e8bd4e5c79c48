#pragma once

// Runs a block with the machine's zone set to `tz` ("UTC", "Asia/Tokyo"), then puts the old zone
// back: what a document states must not follow the zone the computer keeps.

#include <QByteArray>
#include <cstdlib>
#include <ctime>

namespace caravo::test {

class ZonaDaMaquina
{
public:
    explicit ZonaDaMaquina(const char* tz)
    {
        const char* atual = std::getenv("TZ");
        m_tinha = atual != nullptr;
        if (atual)
            m_antiga = atual;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZonaDaMaquina()
    {
        if (m_tinha)
            setenv("TZ", m_antiga.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZonaDaMaquina(const ZonaDaMaquina&) = delete;
    ZonaDaMaquina& operator=(const ZonaDaMaquina&) = delete;

private:
    QByteArray m_antiga;
    bool m_tinha = false;
};

} // namespace caravo::test

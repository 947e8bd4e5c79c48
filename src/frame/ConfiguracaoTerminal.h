#pragma once

#include <QString>

// A setting of this terminal's CONFIG_TERMINAIS row as it stands now (another computer may have
// changed it since the program started), trimmed; empty when the terminal has no row.
QString ConfiguracaoTerminal(const char* campo);

// While one lives (on this thread), ConfiguracaoTerminal answers from one read of the whole row,
// taken at its first use: a task that reads several settings (a sale's conclusion: the printer,
// the drawer, the DANFE) pays for one statement and sees them as of one moment. Scopes nest.
class TConfiguracaoTerminalLida
{
public:
    TConfiguracaoTerminalLida();
    ~TConfiguracaoTerminalLida();
    TConfiguracaoTerminalLida(const TConfiguracaoTerminalLida&) = delete;
    TConfiguracaoTerminalLida& operator=(const TConfiguracaoTerminalLida&) = delete;
};

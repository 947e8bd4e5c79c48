#pragma once

#include <QString>

// A setting of this terminal's CONFIG_TERMINAIS row as it stands now (another computer may have
// changed it since the program started), trimmed; empty when the terminal has no row.
QString ConfiguracaoTerminal(const char* campo);

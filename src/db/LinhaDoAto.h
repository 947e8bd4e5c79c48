#pragma once

// An act that learns its row only as it writes (the register it opened, the register its movement
// goes to) names it then: the connection's newest mark (MarcaAto.h) takes `chave` as its row, again
// after a retry that opened another register. A mark that named its row at its start keeps it, and
// the guards refuse the other row.

#include <QtGlobal>

class TCrvConexao;

void NomearLinhaDoAto(TCrvConexao& conexao, qint64 chave);

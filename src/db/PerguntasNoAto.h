#pragma once

// The connection whose acts the person's questions must not fall inside (the program's own; a
// test's second terminal is another). While a mark lives on it, the message routines refuse a
// question (DialogService.h). None set: a mark on any connection counts.

class TCrvConexao;

void DefinirConexaoDasPerguntas(const TCrvConexao* conexao);

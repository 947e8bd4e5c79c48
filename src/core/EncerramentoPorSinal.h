#pragma once

#include <functional>

// SIGTERM and SIGINT (logout, shutdown, Ctrl+C in a terminal) end the program
// through its own exit, never in the middle of a statement: the handler only
// writes the signal's number to a pipe, and the event loop of the main thread
// reads it and runs `aoSinal` there. Needs the application object.
//
// The database client puts handlers of its own in on its first attach (they
// cut every attachment and leave the program running): the database layer
// calls ReafirmarEncerramentoPorSinal after each attach to put ours back.
void InstalarEncerramentoPorSinal(std::function<void(int sinal)> aoSinal);
// Ours again for both signals when installed and someone replaced them;
// nothing before InstalarEncerramentoPorSinal. Safe from any thread.
void ReafirmarEncerramentoPorSinal();

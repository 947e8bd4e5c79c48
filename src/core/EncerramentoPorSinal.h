#pragma once

#include <functional>

// SIGTERM and SIGINT (logout, shutdown, Ctrl+C in a terminal) end the program
// through its own exit, never in the middle of a statement: the signals are
// kept blocked in every thread and read from the main thread's event loop,
// which runs `aoSinal` there.
//
// Blocked, not caught: a handler that runs while the embedded database engine
// is attached can leave its detach spinning for ever. A thread that still takes
// them (one started before the block) gets a handler that only writes to a
// pipe the same loop reads. The database client puts handlers of its own in on
// its first attach (they cut every attachment and leave the program running):
// the database layer calls ReafirmarEncerramentoPorSinal after each attach.

// Blocks both signals in the calling thread and so in every thread it starts
// later (the database client's included). First thing in main, before any
// thread exists.
void BloquearSinaisEncerramento();
// Blocks (as above) and starts reading both signals; needs the application object.
void InstalarEncerramentoPorSinal(std::function<void(int sinal)> aoSinal);
// Ours again for both signals when installed and someone replaced them;
// nothing before InstalarEncerramentoPorSinal. Safe from any thread.
void ReafirmarEncerramentoPorSinal();

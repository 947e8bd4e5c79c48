#pragma once

// The program as the executable runs it: every screen registered by class name, then the
// start-up (splash, main window, first company, login) and the main loop. The executable
// and the first-day test run this same code.

class QApplication;

// Every screen unit registers its form class by name here, so the menus and the form
// catalogue find them.
void RegistrarClassesDoPrograma();

// Everything the program does once its application object exists; returns the exit code.
int ExecutarPrograma(QApplication& app);

// The end of the process once `ExecutarPrograma` returned: what may still be running in the
// global thread pool finishes, the standard streams are flushed, and the process ends without
// the teardown of the application object and the libraries (the browser engine's shutdown with
// its off-the-record profile, the database client's global one), none of which writes anything
// that stays: a third of the exit after a day's work. Returns (and the caller returns from
// `main` as usual) when a database connection is still open, so its detach is never skipped.
void EncerrarProcesso(int codigo);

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

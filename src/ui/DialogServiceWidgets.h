#pragma once

#include "DialogService.h"

// Makes TDialogService show its message and input boxes as Qt widgets. Called once at start-up
// by every program with widgets (the application, the test main), with the behaviours every window
// shares (InstalarComportamentoTelas).
void InstalarDialogosWidgets();

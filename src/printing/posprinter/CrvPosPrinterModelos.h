#pragma once

#include "posprinter/CrvPosPrinterClass.h"

// A new model object of the driver for a model value (not ppExterno); the caller owns it.
TCrvPosPrinterClass* CriarModeloPosPrinter(TCrvPosPrinterModelo modelo, TCrvPosPrinter* owner);

#include "posprinter/CrvPosPrinterModelos.h"

TCrvPosPrinterClass* CriarModeloPosPrinter(TCrvPosPrinterModelo modelo, TCrvPosPrinter* owner)
{
    switch (modelo) {
    default: {
        auto* m = new TCrvPosPrinterClass(owner);
        m->RazaoColunaFonte = {1.0, 1.0};
        return m;
    }
    }
}

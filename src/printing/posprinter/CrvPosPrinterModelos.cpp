#include "posprinter/CrvPosPrinterModelos.h"

#include "posprinter/CrvEscPosEpson.h"

TCrvPosPrinterClass* CriarModeloPosPrinter(TCrvPosPrinterModelo modelo, TCrvPosPrinter* owner)
{
    switch (modelo) {
    case ppEscPosEpson: return new TCrvEscPosEpson(owner);
    default: {
        auto* m = new TCrvPosPrinterClass(owner);
        m->RazaoColunaFonte = {1.0, 1.0};
        return m;
    }
    }
}

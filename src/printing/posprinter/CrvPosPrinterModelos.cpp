/*
 * One switch turns a model value into the class that builds that printer's commands, and a value
 * without its own case still yields a usable object, the plain-text base class, instead of null.
 */
#include "posprinter/CrvPosPrinterModelos.h"

#include "posprinter/CrvEscPosModelos.h"

TCrvPosPrinterClass* CriarModeloPosPrinter(TCrvPosPrinterModelo modelo, TCrvPosPrinter* owner)
{
    switch (modelo) {
    case ppEscPosEpson: return new TCrvEscPosEpson(owner);
    case ppEscBematech: return new TCrvEscBematech(owner);
    case ppEscDaruma: return new TCrvEscDaruma(owner);
    case ppEscVox: return new TCrvEscElgin(owner);
    case ppEscDiebold: return new TCrvEscDiebold(owner);
    case ppEscEpsonP2: return new TCrvEscEpsonP2(owner);
    case ppCustomPos: return new TCrvEscCustomPos(owner);
    case ppEscPosStar: return new TCrvEscPosStar(owner);
    case ppEscZJiang: return new TCrvEscZJiang(owner);
    case ppEscGPrinter: return new TCrvEscGPrinter(owner);
    case ppEscDatecs: return new TCrvEscDatecs(owner);
    case ppEscSunmi: return new TCrvEscSunmi(owner);
    default: {
        auto* m = new TCrvPosPrinterClass(owner);
        // Both ratios become 1.0 instead of the struct's 0.75 and 2.0, because this model has no
        // commands that change the character width.
        m->RazaoColunaFonte = {1.0, 1.0};
        return m;
    }
    }
}

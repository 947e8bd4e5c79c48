/*
 * Sets the starting country of the emitter and recipient addresses and turns a vehicle's fuel code
 * into its printable text.
 */
#include "pcnNFe.h"

TNFe::TNFe()
{
    Emit.EnderEmit.xPais = QStringLiteral("BRASIL");
    Emit.EnderEmit.cPais = 1058;
    Dest.EnderDest.xPais = QStringLiteral("BRASIL");
    Dest.EnderDest.cPais = 1058;
}

QString TveicProd::CombDescricao() const
{
    static const char* const textos[] = {
        "01 - ALCOOL", "02 - GASOLINA", "03 - DIESEL", "04 - GASOGENIO", "05 - GAS METANO",
        "06 - ELETRICO/FONTE INTERNA", "07 - ELETRICO/FONTE EXTERNA", "08 - GASOL/GAS NATURAL COMBUSTIVEL",
        "09 - ALCOOL/GAS NATURAL COMBUSTIVEL", "10 - DIESEL/GAS NATURAL COMBUSTIVEL", "11 - VIDE/CAMPO/OBSERVACAO",
        "12 - ALCOOL/GAS NATURAL VEICULAR", "13 - GASOLINA/GAS NATURAL VEICULAR", "14 - DIESEL/GAS NATURAL VEICULAR",
        "15 - GAS NATURAL VEICULAR", "16 - ALCOOL/GASOLINA", "17 - GASOLINA/ALCOOL/GAS NATURAL",
        "18 - GASOLINA/ELETRICO"};
    bool ok = false;
    const int codigo = tpComb.toInt(&ok);
    // The code counts from 1 and the table from 0, so "02" becomes 2 and reads textos[1]. The
    // upper bound must follow the table's 18 entries.
    if (ok && codigo >= 1 && codigo <= 18)
        return QString::fromLatin1(textos[codigo - 1]);
    return tpComb;
}

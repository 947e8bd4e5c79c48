#pragma once

// The tests' basic NF-e grown to `itens` items, shared by the benchmarks.

#include <QByteArray>
#include <functional>

#include "support/NFeFixture.h"
#include "pcnNFeW.h"

// `ajustar` may change the item copied into every position before the copies are made.
inline void MontarNFeBench(TNFe& n, int itens, const std::function<void(TDetCollectionItem&)>& ajustar = nullptr)
{
    nfe_teste::PreencherBasico(n, 55, 4.0);
    TDetCollectionItem modelo = n.Det[0];
    if (ajustar)
        ajustar(modelo);
    n.Det.Clear();
    for (int k = 1; k <= itens; ++k) {
        TDetCollectionItem& it = n.Det.New();
        it = modelo;
        it.Prod.nItem = k;
        it.Prod.cProd = QString::number(k);
    }
}

// The writer's text of that document.
inline QByteArray DocumentoNFeBench(int itens)
{
    TNFe n;
    MontarNFeBench(n, itens);
    TNFeW w(&n);
    w.GerarXml();
    return w.Gerador.ArquivoFormatoXML;
}

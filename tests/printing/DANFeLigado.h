#pragma once

#include "CrvNFeDANFeEventoRL.h"
#include "CrvNFeDANFeRL.h"

#include "CrvUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"

#include <QDateTime>

#include "component/CrvNFe.h"
#include "messages/pcnEventoNFe.h"

// The DANFE component as the linked fiscal component feeds it: documents, events, a voiding.
class DANFeLigado : public TCrvNFeDANFeRL
{
public:
    std::vector<TNFe*> notas;
    std::vector<TDadosEventoDANFe> eventos;
    std::vector<TDadosInutilizacaoDANFe> inutilizacoes;
    TCrvNFe componente;
    DANFeLigado() { componente.SetDANFE(this); }
    std::vector<TNFe*> NotasDoComponente() const override { return notas; }
    std::vector<TDadosEventoDANFe> EventosDoComponente() const override { return eventos; }
    std::vector<TDadosInutilizacaoDANFe> InutilizacaoDoComponente() const override { return inutilizacoes; }
};

// A component whose fiscal component lists `notas` (what the linked TCrvNFe gives).
template <class Base>
class ComLista : public Base
{
public:
    std::vector<TNFe*> notas;
    TCrvNFe componente;
    ComLista() { componente.SetDANFE(this); }
    std::vector<TNFe*> NotasDoComponente() const override { return notas; }
};

// An event of `n` as SEFAZ registered it.
inline TDadosEventoDANFe EventoRegistrado(const TNFe& n, TpcnTpEvento tipo)
{
    TDadosEventoDANFe e;
    e.chNFe = SomenteDigitos(n.infNFe.ID);
    e.tpEvento = tipo;
    e.Id = QStringLiteral("ID") + TpEventoToStr(tipo) + e.chNFe + QStringLiteral("01");
    e.cOrgao = 35;
    e.tpAmb = taHomologacao;
    e.dhEvento = ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0, 0)));
    e.descEvento = TituloEventoDANFe(tipo);
    e.cStat = 135;
    e.xMotivo = QStringLiteral("Evento registrado e vinculado a NF-e");
    e.nProt = QStringLiteral("135240000099999");
    e.dhRegEvento = ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0, 5)));
    return e;
}

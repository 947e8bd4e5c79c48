/*
 * Rebuilds CrvNFe1's document list as a single NF-e: the two queries of the entry form go, with
 * the contingency flag and a CSRT callback, to PreencherNFeDaVenda, which fills the newly added
 * note.
 */
#include "uModuloNFe.h"

#include "CrvException.h"
#include "NFeDaVenda.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "uCadNFe.h"

void TdmNFe::GerarNFe(int numero)
{
    // the note is read from the entry form; without it there is nothing to build from
    if (!FrmCadNFe || !FrmCadNFe->QryVenda || !FrmCadNFe->QryVendaItem)
        throw ECrvException(QStringLiteral("A tela de NF-e não está aberta com a nota."));
    GerarNFe(numero, *FrmCadNFe->QryVenda, *FrmCadNFe->QryVendaItem);
}

void TdmNFe::GerarNFe(int numero, TCrvQuery& qryVenda, TCrvQuery& qryVendaItem)
{
    prcDANFELogo();
    CrvNFe1->NotasFiscais().Clear();
    ConfigurarDANFE();
    // Must run before the context is filled: it recomputes FContigencia, and reading the flag
    // earlier would carry the previous note's contingency over.
    SetCertificados();

    TContextoNFeVenda contexto;
    contexto.Contingencia = FContigencia;
    contexto.DefinirCSRT = [this](int id, const QString& csrt) {
        CrvNFe1->Configuracoes().RespTec().IdCSRT = id;
        CrvNFe1->Configuracoes().RespTec().CSRT = csrt;
    };
    PreencherNFeDaVenda(CrvNFe1->NotasFiscais().Add().NFe(), numero, qryVenda, qryVendaItem, contexto);
}

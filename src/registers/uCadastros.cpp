#include "uCadastros.h"

#include "RegistroClasses.h"
#include "uBancos.h"
#include "uCadGrupo.h"
#include "uContaCorrente.h"
#include "uFormaPagto.h"
#include "uPlanoContas.h"
#include "uTabelaNCM.h"

void RegistrarFormulariosCadastros()
{
    RegistrarClasse<TFrmBancos>();
    RegistrarClasse<TFrmFormaPagto>();
    RegistrarClasse<TFrmContaCorrente>();
    RegistrarClasse<TFrmPlanoContas>();
    RegistrarClasse<TFrmCadGrupos>();
    RegistrarClasse<TFrmCadSubGrupo>();
    RegistrarClasse<TFrmTabelaNCM>();
}

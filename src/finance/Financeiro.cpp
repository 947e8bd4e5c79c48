#include "Financeiro.h"

#include "RegistroClasses.h"
#include "uContaPagar.h"
#include "uContaReceber.h"
#include "uControleCartao.h"

void RegistrarFormulariosFinanceiro()
{
    RegistrarClasse<TFrmContaReceber>();
    RegistrarClasse<TFrmContaPagar>();
    RegistrarClasse<TFrmControleCartao>();
}

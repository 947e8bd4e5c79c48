/*
 * Enters the finance window classes in the class registry, so that they can be found by class
 * name; the dashboard goes in through its own routine. A new window of this group needs its line
 * here.
 */
#include "Financeiro.h"

#include "RegistroClasses.h"
#include "uCarneImprimir.h"
#include "uCofre.h"
#include "uContaPagar.h"
#include "uContaReceber.h"
#include "uControleBancario.h"
#include "uControleCartao.h"
#include "uDashboard.h"
#include "uDemonstrativos.h"
#include "uPedidoVenda.h"
#include "uRelCtaReceber.h"

void RegistrarFormulariosFinanceiro()
{
    RegistrarClasse<TFrmContaReceber>();
    RegistrarClasse<TFrmContaPagar>();
    RegistrarClasse<TFrmControleCartao>();
    RegistrarClasse<TFrmCofre>();
    RegistrarClasse<TFrmControleBancario>();
    RegistrarClasse<TFrmPedidoVendas>();
    RegistrarClasse<TFrmRelCtaReceber>();
    RegistrarClasse<TFrmCarneImprimir>();
    RegistrarClasse<TFrmDemonstrativos>();
    RegistrarDashboard();
}

#include "Financeiro.h"

#include "RegistroClasses.h"
#include "uCofre.h"
#include "uContaPagar.h"
#include "uContaReceber.h"
#include "uControleBancario.h"
#include "uControleCartao.h"
#include "uPedidoVenda.h"

void RegistrarFormulariosFinanceiro()
{
    RegistrarClasse<TFrmContaReceber>();
    RegistrarClasse<TFrmContaPagar>();
    RegistrarClasse<TFrmControleCartao>();
    RegistrarClasse<TFrmCofre>();
    RegistrarClasse<TFrmControleBancario>();
    RegistrarClasse<TFrmPedidoVendas>();
}

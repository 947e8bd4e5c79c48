/*
 * Passes the screen classes for people, banking, products, prices, stock and labels to
 * RegistrarClasse, one call per class, with no other logic or state of its own.
 */
#include "uCadastros.h"

#include "RegistroClasses.h"
#include "uAtualizarIBPT.h"
#include "uBalancoEstoque.h"
#include "uBancos.h"
#include "uCadGrupo.h"
#include "uClientes.h"
#include "uColaborador.h"
#include "uContaCorrente.h"
#include "uFormaPagto.h"
#include "uFornecedor.h"
#include "uPlanoContas.h"
#include "uPesqProdutoAvancado.h"
#include "uProdutos.h"
#include "uSintegra.h"
#include "uConfigEtiqueta.h"
#include "uEtiquetaCaixa.h"
#include "uEtiquetas.h"
#include "uTabelaPreco.h"
#include "uTabelaNCM.h"
#include "uTransportadora.h"

// Each class goes in as a template argument, so its header has to be included above. Adding a
// screen therefore takes an include and a line here; without the line, this function does not
// register the class.
void RegistrarFormulariosCadastros()
{
    RegistrarClasse<TFrmClientes>();
    RegistrarClasse<TFrmFornecedor>();
    RegistrarClasse<TFrmColaborador>();
    RegistrarClasse<TFrmTransportadora>();
    RegistrarClasse<TFrmBancos>();
    RegistrarClasse<TFrmFormaPagto>();
    RegistrarClasse<TFrmContaCorrente>();
    RegistrarClasse<TFrmPlanoContas>();
    RegistrarClasse<TFrmCadGrupos>();
    RegistrarClasse<TFrmCadSubGrupo>();
    RegistrarClasse<TFrmTabelaNCM>();
    RegistrarClasse<TFrmProdutos>();
    RegistrarClasse<TFrmTabelaPreco>();
    RegistrarClasse<TFrmPesqProdutoAvancado>();
    RegistrarClasse<TFrmAtualizarIBPT>();
    RegistrarClasse<TFrmBalancoEstoque>();
    RegistrarClasse<TFrmSintegra>();
    RegistrarClasse<TFrmEtiquetas>();
    RegistrarClasse<TFrmConfigEtiqueta>();
    RegistrarClasse<TFrmEtiquetaCaixa>();
}

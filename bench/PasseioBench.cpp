// Long generated walks of the counter (tests/support/PasseioCaixa.h); see PasseioLongo.h.
//
//   bench_passeio [total steps = 100000] [steps per seed = 400] [first seed = 1]

#include "PasseioLongo.h"
#include "support/PasseioCaixa.h"

int main(int argc, char** argv)
{
    return caravo::bench::AndarLongo<caravo::test::PasseioCaixa>(argc, argv, &caravo::test::PasseioCaixa::FalhaConhecida);
}

// Long generated walks of the NF-e road (tests/support/PasseioNFe.h); see PasseioLongo.h.
//
//   bench_passeio_nfe [total steps = 100000] [steps per seed = 400] [first seed = 1]

#include "PasseioLongo.h"
#include "support/PasseioNFe.h"

int main(int argc, char** argv)
{
    return caravo::bench::AndarLongo<caravo::test::PasseioNFe>(argc, argv, &caravo::test::PasseioNFe::FalhaConhecida);
}

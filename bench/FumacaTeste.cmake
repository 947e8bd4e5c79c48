# The smoke run's check (Fumaca.cmake) against outputs a Google Benchmark program may write: each
# case is a JSON text, written by a stand-in program, and whether the check must take it.
#   cmake -DPASTA=<scratch folder> -P FumacaTeste.cmake
set(_programa ${PASTA}/programa-falso.sh)
file(WRITE ${_programa} "#!/bin/sh\nfor a; do case $a in --benchmark_out=*) saida=\${a#--benchmark_out=};; esac; done\n"
                        "cat \"${PASTA}/caso.json\" > \"$saida\"\n")
file(CHMOD ${_programa} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(_casos
  "aceito|{\"benchmarks\":[{\"name\":\"a\",\"real_time\":1.5,\"linhas\":0}]}"
  "recusado|{\"benchmarks\":[{\"name\":\"a\",\"parede_por_cpu\":NaN}]}"
  "recusado|{\"benchmarks\":[{\"name\":\"a\",\"x\": -Infinity}]}"
  "recusado|{\"benchmarks\":[{\"name\":\"a\",\"x\":inf}]}"
  "recusado|{\"benchmarks\":[]}"
  "recusado|{\"benchmarks\":[{\"name\":\"a\",\"error_occurred\":true,\"error_message\":\"falhou\"}]}"
  "recusado|{\"benchmarks\":[{\"name\":\"a\"")
set(_falhas "")
foreach(_caso IN LISTS _casos)
  string(FIND "${_caso}" "|" _i)
  string(SUBSTRING "${_caso}" 0 ${_i} _esperado)
  math(EXPR _i "${_i} + 1")
  string(SUBSTRING "${_caso}" ${_i} -1 _json)
  file(WRITE ${PASTA}/caso.json "${_json}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAMA=${_programa} -DJSON=${PASTA}/saida.json
                          -P ${CMAKE_CURRENT_LIST_DIR}/Fumaca.cmake
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
  if(_rc EQUAL 0)
    set(_obtido aceito)
  else()
    set(_obtido recusado)
  endif()
  if(NOT _obtido STREQUAL _esperado)
    list(APPEND _falhas "${_json}: ${_obtido}, esperado ${_esperado}")
  endif()
endforeach()
if(_falhas)
  list(JOIN _falhas "\n" _falhas)
  message(FATAL_ERROR "${_falhas}")
endif()

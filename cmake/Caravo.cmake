# caravo_library(<name> [deps...]): a static library from every source in src/<name>, linking the
# libraries caravo_<dep>; its include path is src/<name> and, through the links, the deps' folders.
function(caravo_library name)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/${name}/*.h
    ${PROJECT_SOURCE_DIR}/src/${name}/*.qrc)
  set(_target caravo_${name})
  list(FILTER _src EXCLUDE REGEX "/\\.#")
  if(NOT _src)
    set(_src ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${_target} STATIC ${_src})
  caravo_fora_do_lote(${_src})
  set(_com_fontes ${_src})
  # A header brought in by the glob is not among the moc step's dependencies: drop the step's
  # stamp on every configure so moc looks at the sources again.
  file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${_target}_autogen/timestamp")
  target_include_directories(${_target} PUBLIC ${PROJECT_SOURCE_DIR}/src/${name})
  set(_closure ${name})
  foreach(dep IN LISTS ARGN)
    target_link_libraries(${_target} PUBLIC caravo_${dep})
    get_property(_dc GLOBAL PROPERTY CARAVO_CLOSURE_${dep})
    list(APPEND _closure ${_dc})
  endforeach()
  list(REMOVE_DUPLICATES _closure)
  caravo_layer(${name} ${PROJECT_SOURCE_DIR}/src/${name} ${_closure})
  list(FILTER _com_fontes INCLUDE REGEX "\\.cpp$")
  if(_com_fontes AND NOT _com_fontes MATCHES "cmake/empty.cpp")
    caravo_pch(${_target} ${_closure})
  endif()
endfunction()

# Sources compiled on their own in a unity build (the terminal's build, scripts/join): their
# file-local names meet the same names of another file of the same library.
set(CARAVO_FORA_DO_LOTE
  src/core/DialogService.cpp
  src/fiscal_model/pcnConversaoNFe.cpp
  src/fiscal_model/pcnNFeW_Det.cpp
  src/fiscal_model/pcnNFeW_Ide.cpp
  src/fiscal_model/pcnNFeW_Impostos.cpp
  src/fiscal_model/pcnNFeW_Total.cpp
  src/fiscal_services/component/CrvNFeRegrasNegocio.cpp
  src/fiscal_services/messages/pcnEventoNFe.cpp
  src/fiscal_services/security/CrvDFeXmlSignLibXml2.cpp
  src/fiscal_services/webservices/CrvNFeEventos.cpp
  src/fiscal_services/webservices/CrvNFeRecepcao.cpp
  src/fiscal_services/webservices/CrvNFeStatusServico.cpp
  src/frame/DocumentosGuardados.cpp
  src/frame/uBaseCrud.cpp
  src/frame/uUsuarios.cpp
  src/nfe/ChavesPendentes.cpp
  src/nfe/DestinoDocumento.cpp
  src/nfe/DestinoDocumentoNFe.cpp
  src/nfe/NFeDevolucao.cpp
  src/nfe/NFeEntrada.cpp
  src/nfe/uNFe.cpp
  src/nfe/uNFeDialogos.cpp
  src/nfe/uNFeEntrada.cpp
  src/nfe/uNFeEventos.cpp
  src/nfe/uPesquisaProduto.cpp
  src/pos/NFCeAcoes.cpp
  src/pos/NFCeDaVenda.cpp
  src/pos/NFCeManutencao.cpp
  src/pos/uCaixa.cpp
  src/pos/uGeraCartaoCredito.cpp
  src/pos/uGeraParcelasPDV.cpp
  src/pos/uManutencaoNFCePDV.cpp
  src/pos/uNFCe.cpp
  src/pos/uNFCeDialogos.cpp
  src/pos/uOperacaoCaixa.cpp
  src/pos/uPDV.cpp
  src/pos/uPDVComprovantes.cpp
  src/pos/uPDVConclusao.cpp
  src/pos/uPDVDialogos.cpp
  src/pos/uPDVItens.cpp
  src/pos/uPDVNFCe.cpp
  src/pos/uPgtoPDV.cpp
  src/pos/uReceberChequePDV.cpp
  src/printing/CrvNFeDANFCeFortesA4.cpp
  src/printing/CrvNFeDANFEClass.cpp
  src/printing/CrvNFeDANFeESCPOS.cpp
  src/printing/CrvNFeDANFeEventoRL.cpp
  src/printing/CrvNFeDANFeRLRetrato.cpp
  src/printing/CrvNFeDANFeRLSimplificado.cpp
  src/printing/posprinter/CrvEscPosModelos.cpp
  src/registers/uContaCorrente.cpp
  src/registers/uFormaPagto.cpp
  src/web/CrvMail.cpp
)
function(caravo_fora_do_lote)
  foreach(_f IN LISTS ARGN)
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_f})
    if(_rel IN_LIST CARAVO_FORA_DO_LOTE)
      set_source_files_properties(${_f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# caravo_layer(<unit> <folder> <allowed libraries...>): records a folder for the layering check.
function(caravo_layer unit folder)
  set_property(GLOBAL PROPERTY CARAVO_CLOSURE_${unit} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY CARAVO_LAYER_DIRS "${unit}=${folder}")
endfunction()

# Writes what the layering check (cmake/CheckLayers.cmake) reads.
function(caravo_write_layers file)
  get_property(_dirs GLOBAL PROPERTY CARAVO_LAYER_DIRS)
  set(_txt "set(CARAVO_LAYER_ROOT \"${PROJECT_SOURCE_DIR}\")\nset(CARAVO_LAYER_DIRS \"${_dirs}\")\n")
  foreach(_par IN LISTS _dirs)
    string(REGEX REPLACE "=.*$" "" _u "${_par}")
    get_property(_c GLOBAL PROPERTY CARAVO_CLOSURE_${_u})
    string(APPEND _txt "set(CARAVO_LAYER_ALLOWED_${_u} \"${_c}\")\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${_txt}")
endfunction()

# caravo_test_suite(<area> [libs...] [SUPPORT <support libs...>] [SPLIT <fixtures...>]):
# one GoogleTest executable from tests/<area>, linking caravo_<lib> for each lib and the named test
# support libraries (default: caravo_test_support, which links everything). Each test fixture
# (suite name found in the sources) is its own CTest entry, so `ctest -j` spreads the work; the
# long fixtures named in SPLIT get one entry per test; `<area>.outros` runs whatever the scan
# missed. MANUAL leaves the CTest entries to the caller.
function(caravo_test_suite area)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "MANUAL" "" "SUPPORT;SPLIT")
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h)
  if(NOT _src)
    return()
  endif()
  set(_target tests_${area})
  add_executable(${_target} ${_src} ${CMAKE_CURRENT_SOURCE_DIR}/support/TestMain.cpp)
  file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${_target}_autogen/timestamp")
  if(NOT _arg_SUPPORT)
    set(_arg_SUPPORT caravo_test_support)
  endif()
  target_link_libraries(${_target} PRIVATE ${_arg_SUPPORT})
  set(_closure "")
  foreach(lib IN LISTS _arg_UNPARSED_ARGUMENTS)
    target_link_libraries(${_target} PRIVATE caravo_${lib})
    get_property(_dc GLOBAL PROPERTY CARAVO_CLOSURE_${lib})
    list(APPEND _closure ${_dc})
  endforeach()
  list(REMOVE_DUPLICATES _closure)
  caravo_layer(${_target} ${CMAKE_CURRENT_SOURCE_DIR}/${area} ${_closure})
  caravo_pch(${_target} ${_closure} TESTS)
  if(_arg_MANUAL)
    return()
  endif()

  set(_fixtures "")
  foreach(_f IN LISTS _src)
    if(_f MATCHES "\\.cpp$")
      file(STRINGS ${_f} _linhas REGEX "^[ \t]*(TYPED_)?TEST(_F|_P)?[ \t]*\\([ \t]*[A-Za-z0-9_]+")
      foreach(_l IN LISTS _linhas)
        string(REGEX REPLACE "^[ \t]*[A-Z_]+[ \t]*\\([ \t]*([A-Za-z0-9_]+).*$" "\\1" _nome "${_l}")
        list(APPEND _fixtures ${_nome})
        # the tests of a fixture named in SPLIT each get an entry of their own
        if(_nome IN_LIST _arg_SPLIT AND _l MATCHES "^[ \t]*TEST(_F|_P)?[ \t]*\\([ \t]*[A-Za-z0-9_]+[ \t]*,[ \t]*([A-Za-z0-9_]+)")
          list(APPEND _testes_${_nome} ${CMAKE_MATCH_2})
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _fixtures)
  set(_ambiente "QT_QPA_PLATFORM=offscreen;CARAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};CARAVO_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared;CARAVO_TEST_MODELO=${CARAVO_TEST_MODELO}")
  set(_labels ${area})
  # entry name -> gtest filter
  set(_entradas "")
  set(_todos "")
  foreach(_fx IN LISTS _fixtures)
    # plain and fixture tests, value-parameterised (Prefix/Fx.T/n) and typed (Fx/n.T)
    set(_filtro "${_fx}.*:*/${_fx}.*:${_fx}/*.*")
    list(APPEND _todos ${_filtro})
    if(_testes_${_fx})
      list(REMOVE_DUPLICATES _testes_${_fx})
      set(_deste "")
      foreach(_t IN LISTS _testes_${_fx})
        set(_ft "${_fx}.${_t}:*/${_fx}.${_t}/*:${_fx}/*.${_t}")
        list(APPEND _deste ${_ft})
        list(APPEND _entradas "${area}.${_fx}.${_t}" "${_ft}")
      endforeach()
      list(JOIN _deste ":" _deste)
      list(APPEND _entradas "${area}.${_fx}.outros" "${_filtro}-${_deste}")
    else()
      list(APPEND _entradas "${area}.${_fx}" "${_filtro}")
    endif()
  endforeach()
  list(JOIN _todos ":" _todos)
  list(APPEND _entradas "${area}.outros" "-${_todos}")
  while(_entradas)
    list(POP_FRONT _entradas _nome _filtro)
    add_test(NAME ${_nome} COMMAND ${_target} --gtest_filter=${_filtro})
    set_tests_properties(${_nome} PROPERTIES ENVIRONMENT "${_ambiente}" TIMEOUT 900
      LABELS "${_labels}")
    if(caravo_test_db IN_LIST _arg_SUPPORT OR caravo_test_support IN_LIST _arg_SUPPORT)
      set_tests_properties(${_nome} PROPERTIES FIXTURES_REQUIRED caravo_modelo)
    endif()
  endwhile()
endfunction()

# caravo_pch(<target> <caravo libs it sees...> [TESTS]): precompiled headers of the Qt modules
# and standard headers that target may use (so the header set never reaches above its links),
# plus GoogleTest for suites. On with -DCARAVO_PRECOMPILED_HEADERS=ON.
function(caravo_pch target)
  if(NOT CARAVO_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 _arg "TESTS" "" "")
  set(_h <algorithm> <functional> <memory> <vector> <QByteArray> <QDate> <QDateTime> <QDir>
    <QFile> <QFileInfo> <QHash> <QList> <QObject> <QRegularExpression> <QString> <QStringList>
    <QVariant>)
  if(db IN_LIST _arg_UNPARSED_ARGUMENTS)
    list(APPEND _h <QAbstractTableModel> <QSqlDatabase> <QSqlError> <QSqlQuery>)
  endif()
  if(ui IN_LIST _arg_UNPARSED_ARGUMENTS)
    list(APPEND _h <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGroupBox> <QHBoxLayout>
      <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QPushButton> <QTableView> <QVBoxLayout>
      <QWidget>)
  endif()
  if(_arg_TESTS)
    list(APPEND _h <gtest/gtest.h>)
    if(ui IN_LIST _arg_UNPARSED_ARGUMENTS)
      list(APPEND _h <QTest>)
    endif()
  endif()
  target_precompile_headers(${target} PRIVATE ${_h})
endfunction()

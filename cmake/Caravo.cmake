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

# caravo_test_suite(<area> [libs...]): one GoogleTest executable from tests/<area>.
function(caravo_test_suite area)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h)
  if(NOT _src)
    return()
  endif()
  set(_target tests_${area})
  add_executable(${_target} ${_src})
  file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${_target}_autogen/timestamp")
  target_link_libraries(${_target} PRIVATE caravo_test_support)
  set(_closure "")
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${_target} PRIVATE caravo_${lib})
    get_property(_dc GLOBAL PROPERTY CARAVO_CLOSURE_${lib})
    list(APPEND _closure ${_dc})
  endforeach()
  list(REMOVE_DUPLICATES _closure)
  caravo_layer(${_target} ${CMAKE_CURRENT_SOURCE_DIR}/${area} ${_closure})
  add_test(NAME ${area} COMMAND ${_target})
  set_tests_properties(${area} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CARAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};CARAVO_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared"
    TIMEOUT 900)
endfunction()

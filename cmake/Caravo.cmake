# caravo_library(<name> [deps...]): a static library from every source in src/<name>.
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
  target_include_directories(${_target} PUBLIC ${PROJECT_SOURCE_DIR}/src/${name} ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARGN)
    target_link_libraries(${_target} PUBLIC caravo_${dep})
  endforeach()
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
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${_target} PRIVATE caravo_${lib})
  endforeach()
  add_test(NAME ${area} COMMAND ${_target})
  set_tests_properties(${area} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CARAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};CARAVO_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared"
    TIMEOUT 900)
endfunction()

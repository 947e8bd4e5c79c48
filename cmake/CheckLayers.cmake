# Layering check, run by ctest as `cmake -DLAYERS=<file> -P CheckLayers.cmake`.
# LAYERS (written at configure time) sets CARAVO_LAYER_DIRS (name=folder pairs) and, per unit,
# CARAVO_LAYER_ALLOWED_<name>: the unit itself and every library it links, directly or not.
# Fails when a source includes a header of a library it does not link (so also one above it),
# reaches into another folder by a relative path, or when two libraries hold a header of the
# same name (the bare "X.h" spelling would then be ambiguous).
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})

set(_falhas "")

# header file name -> owning library
foreach(_par IN LISTS CARAVO_LAYER_DIRS)
  string(REPLACE "=" ";" _par "${_par}")
  list(GET _par 0 _nome)
  list(GET _par 1 _pasta)
  if(_nome MATCHES "^tests_")
    continue()
  endif()
  file(GLOB_RECURSE _hs RELATIVE ${_pasta} ${_pasta}/*.h)
  foreach(_h IN LISTS _hs)
    get_filename_component(_base ${_h} NAME)
    if(DEFINED _dono_${_base} AND NOT _dono_${_base} STREQUAL _nome)
      list(APPEND _falhas "${_base}: header in two libraries (${_dono_${_base}}, ${_nome})")
    endif()
    set(_dono_${_base} ${_nome})
  endforeach()
endforeach()

foreach(_par IN LISTS CARAVO_LAYER_DIRS)
  string(REPLACE "=" ";" _par "${_par}")
  list(GET _par 0 _nome)
  list(GET _par 1 _pasta)
  file(GLOB_RECURSE _fontes ${_pasta}/*.h ${_pasta}/*.cpp)
  foreach(_f IN LISTS _fontes)
    file(STRINGS ${_f} _linhas REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(_l IN LISTS _linhas)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" _inc "${_l}")
      file(RELATIVE_PATH _rel ${CARAVO_LAYER_ROOT} ${_f})
      if(_inc MATCHES "\\.\\./")
        list(APPEND _falhas "${_rel}: includes \"${_inc}\" by a relative path out of its folder")
        continue()
      endif()
      get_filename_component(_base ${_inc} NAME)
      # our headers are spelt by their bare name; "support/X.h" is the tests' shared folder
      if(NOT _inc STREQUAL _base OR NOT DEFINED _dono_${_base})
        continue()
      endif()
      set(_dono ${_dono_${_base}})
      if(NOT _dono IN_LIST CARAVO_LAYER_ALLOWED_${_nome})
        list(APPEND _falhas "${_rel}: includes ${_inc} of caravo_${_dono}, which ${_nome} does not link")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_falhas)
  list(JOIN _falhas "\n  " _texto)
  message(FATAL_ERROR "Layering broken:\n  ${_texto}")
endif()
message(STATUS "Layering holds")

# Checks that the plug-in library exports its entry under its two names and
# nothing else of its own; with EXPECTED, exactly those names (another format's entry,
# or the render tool's drawing module).
#   cmake -DNM=<nm> -DLIBRARY=<plug-in file> [-DEXPECTED=<names;sorted>] -P exported_symbols.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED EXPECTED)
  set(EXPECTED "VSTPluginMain;main")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../find_nm.cmake)
if(NOT nm_program)
  message("skipped: no nm to list the exported symbols")
  return()
endif()

execute_process(COMMAND "${nm_program}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${nm_program} failed on ${LIBRARY}: ${errors}")
endif()

# Markers some linkers add to every shared object are not the library's own.
set(linker_markers _edata _end __bss_start _init _fini)
set(exported "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Absolute symbols ("A") name version nodes, not code or data.
  if(line MATCHES "^[0-9a-fA-F]* *([B-Zb-z]) ([^ @]+)")
    set(name "${CMAKE_MATCH_2}")
    if(NOT name IN_LIST linker_markers)
      list(APPEND exported "${name}")
    endif()
  endif()
endforeach()
list(SORT exported)

if(NOT exported STREQUAL EXPECTED)
  message(FATAL_ERROR "expected exactly ${EXPECTED}, found: ${exported}")
endif()
message("exports: ${exported}")

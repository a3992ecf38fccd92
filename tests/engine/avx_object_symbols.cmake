# Checks that the AVX build of the kernels defines nothing shared but its table:
# an inline function it defined for others too could be the copy the linker
# keeps, and run AVX code on a machine without it.
#   cmake -DNM=<nm> -DOBJECT=<kernels_avx object> -P avx_object_symbols.cmake
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../find_nm.cmake)
if(NOT nm_program)
  message("skipped: no nm to list the object's symbols")
  return()
endif()

execute_process(COMMAND "${nm_program}" --defined-only --extern-only "${OBJECT}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${nm_program} failed on ${OBJECT}: ${errors}")
endif()

set(defined "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
    set(name "${CMAKE_MATCH_1}")
    # A sanitizer's bookkeeping is not the object's own.
    if(NOT name MATCHES "^__(odr_)?[at]san")
      list(APPEND defined "${name}")
    endif()
  endif()
endforeach()

if(NOT defined STREQUAL "_ZN8quorvane10avxKernelsE")
  message(FATAL_ERROR "expected only quorvane::avxKernels, found: ${defined}")
endif()
message("defined: ${defined}")

# Two checks of the render tool's code as its build sees it.
#
# CHECK=function_length: no function compiled into quorvane-render (its own
# sources, its libraries', the host library's and the product's) is longer than
# 70 lines, as clang-tidy's readability-function-size counts them.
#   cmake -DCHECK=function_length -DCLANG_TIDY=<clang-tidy> -DBUILD_DIR=<build>
#         -DSOURCES=<file|file|...> -P tool_sources.cmake
#
# CHECK=engine_headers: no object of the tool depends on a header under engine/,
# by the depfiles the build recorded (Ninja's deps log).
#   cmake -DCHECK=engine_headers -DNINJA=<ninja> -DBUILD_DIR=<build>
#         -DOBJECTS=<object|object|...> -DENGINE_DIR=<source>/engine -P tool_sources.cmake
cmake_minimum_required(VERSION 3.20)

if(CHECK STREQUAL "function_length")
  if(NOT CLANG_TIDY OR NOT EXISTS "${CLANG_TIDY}")
    message("skipped: no clang-tidy to measure the functions")
    return()
  endif()
  if(NOT EXISTS "${BUILD_DIR}/compile_commands.json")
    message("skipped: the build wrote no compile_commands.json")
    return()
  endif()
  string(REPLACE "|" ";" sources "${SOURCES}")
  execute_process(COMMAND "${CLANG_TIDY}" -p "${BUILD_DIR}" --quiet
      "-checks=-*,readability-function-size" "-warnings-as-errors=readability-function-size"
      "-config={CheckOptions: [{key: readability-function-size.LineThreshold, value: 70}]}"
      ${sources}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "functions longer than 70 lines:\n${out}${err}")
  endif()
elseif(CHECK STREQUAL "engine_headers")
  if(NOT NINJA OR NOT EXISTS "${NINJA}")
    message("skipped: not a Ninja build, whose deps log this check reads")
    return()
  endif()
  string(REPLACE "|" ";" objects "${OBJECTS}")
  set(relative)
  foreach(object IN LISTS objects)
    file(RELATIVE_PATH object "${BUILD_DIR}" "${object}")
    list(APPEND relative "${object}")
  endforeach()
  execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t deps ${relative}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ninja -t deps failed")
  endif()
  string(REGEX MATCHALL "[^\n]*: #deps [0-9]+" recorded "${listing}")
  list(LENGTH recorded count)
  list(LENGTH relative wanted)
  if(NOT count EQUAL wanted)
    message(FATAL_ERROR "the deps log holds ${count} of the tool's ${wanted} objects: build first")
  endif()
  string(FIND "${listing}" "${ENGINE_DIR}/" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "an object of the tool depends on a header under engine/:\n${listing}")
  endif()
else()
  message(FATAL_ERROR "CHECK is function_length or engine_headers")
endif()

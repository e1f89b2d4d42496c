# SPDX-License-Identifier: BSD-2-Clause
# check_backend_objects.cmake: no back end's object shares mergeable code with another's.
#   cmake "-DOBJECTS=<a.o>|<b.o>|..." -DNM=<nm> -P check_backend_objects.cmake
# Each back end's file is compiled with its own instruction-set flags. Weak code (nm type W: an
# inline function or a template's with external linkage) that two files both define is one copy
# after linking, so code built for one ISA (NEON, AVX2) could run in another back end. The only
# weak code a back end's object (<isa>.cpp.o) may define is its own, named after its tag
# (deint::isa::<isa>); everything else stays internal. (Shared constant data, such as the method
# table, is the same bytes everywhere.) Exit code 0 when that holds, 1 otherwise.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJECTS NM)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_backend_objects: -D${var}=... is required")
  endif()
endforeach()

string(REPLACE "|" ";" objects "${OBJECTS}")
set(failures 0)
set(checked 0)
foreach(object IN LISTS objects)
  get_filename_component(name "${object}" NAME)
  if(NOT name MATCHES "^(swar|armv6|neon|sse2|avx2)\\.cpp\\.o(bj)?$")
    continue()
  endif()
  set(isa "${CMAKE_MATCH_1}")
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} -C --defined-only "${object}" OUTPUT_VARIABLE text
                  ERROR_VARIABLE error RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_backend_objects: '${NM} ${object}' failed (${rc}): ${error}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* ?W (.*)$")
      set(symbol "${CMAKE_MATCH_1}")
      if(NOT symbol MATCHES "deint::isa::${isa}[>,]")
        message(SEND_ERROR "check_backend_objects: ${name} defines weak code that is not its "
                           "own: ${symbol}")
        math(EXPR failures "${failures} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_backend_objects: no back end's object among ${OBJECTS}")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "check_backend_objects: ${failures} shared function(s)")
endif()
message(STATUS "check_backend_objects: ${checked} back ends, each defining only its own")

# SPDX-License-Identifier: BSD-2-Clause
# check_abi.cmake: checks the built shared library as the dynamic linker sees it.
#   cmake -DLIBRARY=<libdeinterlace.so> -DNM=<nm> [-DREADELF=<readelf>] -P check_abi.cmake
# Exports exactly the 12 public names (each in the version node DEINTERLACE_1, plus the node
# itself), SONAME libdeinterlace.so.1, NEEDED only the C library, and no undefined symbols
# but memcpy and the toolchain's runtime hooks. The nine names whose code depends on the back
# end are indirect functions (nm type 'i': the loader binds each to the back end chosen for the
# processor); the catalogue, the query and the version are plain functions ('T').
# Exit code 0 when all hold, 1 otherwise.
cmake_minimum_required(VERSION 3.25)

foreach(var LIBRARY NM)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_abi: -D${var}=... is required")
  endif()
endforeach()
if(NOT DEFINED READELF OR "${READELF}" STREQUAL "")
  # The readelf of the same toolchain sits next to its nm (arm-linux-gnueabihf-nm -> ...-readelf).
  get_filename_component(nm_dir "${NM}" DIRECTORY)
  get_filename_component(nm_name "${NM}" NAME)
  if(NOT nm_name MATCHES "^(.*)nm(-[0-9.]+)?$")
    message(FATAL_ERROR "check_abi: cannot derive readelf from ${NM}; pass -DREADELF=...")
  endif()
  set(READELF "${nm_dir}/${CMAKE_MATCH_1}readelf${CMAKE_MATCH_2}")
endif()

set(failures 0)
macro(fail text)
  message(SEND_ERROR "check_abi: ${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

function(run_tool out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_abi: '${ARGN}' failed (${rc}): ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(public_names
  DeinterlaceSafe InitDeinterlaceSafe IsFrameReusableSafe GetDeinterlaceVersionInfo deint_bob
  Filter_Bob_1Row_8x Filter_Bob_1Row_16x Filter_Bob_Block_1Row_8 Filter_Bob_Block_1Row_16
  Filter_Bob_Block_16x8 CalcSAD Filter_4Tap_Block_1Row_16)
set(indirect_names
  DeinterlaceSafe deint_bob Filter_Bob_1Row_8x Filter_Bob_1Row_16x Filter_Bob_Block_1Row_8
  Filter_Bob_Block_1Row_16 Filter_Bob_Block_16x8 CalcSAD Filter_4Tap_Block_1Row_16)
set(version_node DEINTERLACE_1)

# Defined dynamic symbols: "<value> <type> <name>[@@node]".
run_tool(defined "${NM}" -D --defined-only "${LIBRARY}")
string(REPLACE "\n" ";" defined_lines "${defined}")
set(seen)
foreach(line IN LISTS defined_lines)
  if(line MATCHES "^[0-9a-fA-F]+ +([A-Za-z]) +([^ @]+)(@@?([^ ]+))?$")
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(node "${CMAKE_MATCH_4}")
    if(name STREQUAL version_node AND type STREQUAL "A")
      continue()
    endif()
    if(NOT name IN_LIST public_names)
      fail("exports a name that is not public: ${name}")
    elseif(name IN_LIST indirect_names AND NOT type STREQUAL "i")
      fail("${name} is exported as '${type}', not as an indirect function")
    elseif(NOT name IN_LIST indirect_names AND NOT type STREQUAL "T")
      fail("${name} is exported as '${type}', not as a function")
    elseif(NOT node STREQUAL version_node)
      fail("${name} is not in version node ${version_node} (node '${node}')")
    endif()
    list(APPEND seen "${name}")
  elseif(NOT line STREQUAL "")
    fail("cannot read nm line: ${line}")
  endif()
endforeach()
foreach(name IN LISTS public_names)
  if(NOT name IN_LIST seen)
    fail("does not export ${name}")
  endif()
endforeach()

# Undefined dynamic symbols: only the byte copy and the toolchain's own runtime hooks.
run_tool(undefined "${NM}" -D --undefined-only "${LIBRARY}")
string(REPLACE "\n" ";" undefined_lines "${undefined}")
foreach(line IN LISTS undefined_lines)
  if(line MATCHES "^ *([A-Za-z]) +([^ @]+)")
    set(name "${CMAKE_MATCH_2}")
    if(NOT name MATCHES "^(memcpy|__cxa_finalize|_ITM_[A-Za-z]+|__gmon_start__|__aeabi_[A-Za-z0-9_]+|__gnu_[A-Za-z0-9_]+)$")
      fail("needs a symbol from elsewhere: ${name}")
    endif()
  elseif(NOT line STREQUAL "")
    fail("cannot read nm line: ${line}")
  endif()
endforeach()

# The dynamic section: the soname, and the C library as the only needed library.
run_tool(dynamic "${READELF}" -d "${LIBRARY}")
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libdeinterlace\\.so\\.1\\]")
  fail("SONAME is not libdeinterlace.so.1")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" needed_lines "${dynamic}")
set(needed_count 0)
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE ".*\\[([^]]*)\\]$" "\\1" library "${line}")
  math(EXPR needed_count "${needed_count} + 1")
  if(NOT library MATCHES "^libc\\.so\\.[0-9]+$")
    fail("needs a library other than the C library: ${library}")
  endif()
endforeach()
if(needed_count EQUAL 0)
  fail("has no NEEDED entry for the C library")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "check_abi: ${failures} problem(s) in ${LIBRARY}")
endif()
message(STATUS "check_abi: ${LIBRARY}: 12 names in ${version_node} (9 indirect), NEEDED libc only, imports memcpy only")

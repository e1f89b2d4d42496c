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

set(ABI_CHECK check_abi)
include(${CMAKE_CURRENT_LIST_DIR}/abi_common.cmake)
abi_require(LIBRARY NM)

set(public_names
  DeinterlaceSafe InitDeinterlaceSafe IsFrameReusableSafe GetDeinterlaceVersionInfo deint_bob
  Filter_Bob_1Row_8x Filter_Bob_1Row_16x Filter_Bob_Block_1Row_8 Filter_Bob_Block_1Row_16
  Filter_Bob_Block_16x8 CalcSAD Filter_4Tap_Block_1Row_16)
set(indirect_names
  DeinterlaceSafe deint_bob Filter_Bob_1Row_8x Filter_Bob_1Row_16x Filter_Bob_Block_1Row_8
  Filter_Bob_Block_1Row_16 Filter_Bob_Block_16x8 CalcSAD Filter_4Tap_Block_1Row_16)
set(version_node DEINTERLACE_1)

# Defined dynamic symbols: "<value> <type> <name>[@@node]".
abi_check_exports("${LIBRARY}" ${version_node} "${public_names}" "${indirect_names}"
                  "exports a name that is not public")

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
abi_dynamic("${LIBRARY}" libdeinterlace.so.1 needed)
foreach(library IN LISTS needed)
  if(NOT library MATCHES "^libc\\.so\\.[0-9]+$")
    fail("needs a library other than the C library: ${library}")
  endif()
endforeach()
if(NOT needed)
  fail("has no NEEDED entry for the C library")
endif()

abi_finish("${LIBRARY}" "12 names in ${version_node} (9 indirect), NEEDED libc only, imports memcpy only")

# SPDX-License-Identifier: BSD-2-Clause
# check_host_abi.cmake: checks the built host library as the dynamic linker sees it.
#   cmake -DLIBRARY=<libdeinterlace-host.so> -DHEADER=<deinterlace_host.h> -DNM=<nm>
#         [-DREADELF=<readelf>] -P check_host_abi.cmake
# Exports exactly the functions its header declares (each in the version node
# DEINTERLACE_HOST_1, plus the node itself), none of libdeinterlace's names, SONAME
# libdeinterlace-host.so.1, and NEEDED libdeinterlace.so.1 and the C library alone.
# Exit code 0 when all hold, 1 otherwise.
cmake_minimum_required(VERSION 3.25)

set(ABI_CHECK check_host_abi)
include(${CMAKE_CURRENT_LIST_DIR}/abi_common.cmake)
abi_require(LIBRARY HEADER NM)

# The header's functions: every "deint_host_name(" that starts a declaration's name.
file(READ "${HEADER}" header)
string(REGEX MATCHALL "[ *]deint_host_[a-z0-9_]+\\(" declared "${header}")
set(public_names)
foreach(match IN LISTS declared)
  string(REGEX REPLACE "^[ *](.*)\\($" "\\1" name "${match}")
  list(APPEND public_names "${name}")
endforeach()
list(REMOVE_DUPLICATES public_names)
list(LENGTH public_names public_count)
if(public_count LESS 10)
  fail("found only ${public_count} functions in ${HEADER}")
endif()
set(version_node DEINTERLACE_HOST_1)

abi_check_exports("${LIBRARY}" ${version_node} "${public_names}" "" "exports a name its header does not declare")

abi_dynamic("${LIBRARY}" libdeinterlace-host.so.1 needed)
foreach(library IN LISTS needed)
  if(NOT library MATCHES "^(libdeinterlace\\.so\\.1|libc\\.so\\.[0-9]+|libpthread\\.so\\.[0-9]+)$")
    fail("needs a library other than libdeinterlace.so.1 and the C library: ${library}")
  endif()
endforeach()
if(NOT "libdeinterlace.so.1" IN_LIST needed)
  fail("has no NEEDED entry for libdeinterlace.so.1")
endif()

abi_finish("${LIBRARY}" "${public_count} names in ${version_node}, NEEDED libdeinterlace.so.1 and libc")

# SPDX-License-Identifier: BSD-2-Clause
# check_isa.cmake: proves the ARM library was built from the ARMv6 media-instruction back end, with
# Advanced SIMD confined to the NEON back end's own file and the library's own tags those of ARMv6.
# Run with -DOBJDUMP= -DREADELF= -DNM= -DLIBRARY=<the .so> -DOBJECTS=<its object files, joined by '|'>.

# Advanced SIMD shows as element loads and stores, integer element types or quad registers;
# the VFP moves and spills the compiler may use (vldr, vstr, vmov) are allowed.
set(advanced_simd "\tv(ld|st)[1-4][.]|\tv[a-z]+[.][iusp](8|16|32|64)\t|\tv[a-z0-9.]+\t[^\n]*[ ,{]q[0-9]")

# Every object of the library but the NEON back end's is tagged for ARMv6, carries no Advanced
# SIMD tag and holds no Advanced SIMD instruction. The NEON back end's file (compiled for
# ARMv7-A with NEON, run only where AT_HWCAP has NEON) is tagged so, and none of its functions
# is also defined by another object: the linker keeps one copy of a function that several
# objects define, and an ARMv7 copy must never stand in for an ARMv6 one.
string(REPLACE "|" ";" objects "${OBJECTS}")
set(neon_object "")
set(other_symbols "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${READELF} -A ${object} OUTPUT_VARIABLE tags COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(name ${object} NAME)
  if(name MATCHES "^neon[.]")
    set(neon_object ${object})
    if(NOT tags MATCHES "Tag_CPU_arch: v7\n" OR NOT tags MATCHES "Tag_Advanced_SIMD_arch: NEON")
      message(SEND_ERROR "${name}: not tagged for ARMv7-A with NEON")
    endif()
    continue()
  endif()
  if(NOT tags MATCHES "Tag_CPU_arch: v6\n")
    message(SEND_ERROR "${name}: not tagged Tag_CPU_arch: v6")
  endif()
  if(tags MATCHES "Tag_Advanced_SIMD_arch")
    message(SEND_ERROR "${name}: carries an Advanced SIMD tag")
  endif()
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object} OUTPUT_VARIABLE code
                  COMMAND_ERROR_IS_FATAL ANY)
  if(code MATCHES "${advanced_simd}")
    message(SEND_ERROR "${name}: contains Advanced SIMD instructions")
  endif()
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE defined
                  COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND other_symbols "${defined}")
endforeach()
if(neon_object)
  execute_process(COMMAND ${NM} --defined-only ${neon_object} OUTPUT_VARIABLE neon_defined
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]* [TWtw] [^\n]+" neon_code "${neon_defined}")
  foreach(line IN LISTS neon_code)
    string(REGEX REPLACE "^[0-9a-f]* [TWtw] " "" symbol "${line}")
    if(line MATCHES " [TW] " AND other_symbols MATCHES " [TW] ${symbol}\n")
      message(SEND_ERROR "the NEON object and another object both define ${symbol}")
    endif()
  endforeach()
endif()

# The library as a whole is tagged for ARMv6 without Advanced SIMD or Thumb-2, as its baseline
# is: the NEON object's tags are left out of the link (cmake/backends.cmake), so a packager's
# readelf -A reads what the file needs everywhere.
execute_process(COMMAND ${READELF} -A ${LIBRARY} OUTPUT_VARIABLE library_tags COMMAND_ERROR_IS_FATAL ANY)
if(NOT library_tags MATCHES "Tag_CPU_arch: v6\n")
  message(SEND_ERROR "the library is not tagged Tag_CPU_arch: v6")
endif()
foreach(tag "Tag_Advanced_SIMD_arch" "Tag_THUMB_ISA_use: Thumb-2" "Tag_CPU_arch_profile")
  if(library_tags MATCHES "${tag}")
    message(SEND_ERROR "the library carries ${tag}")
  endif()
endforeach()

# Each kernel of the ARMv6 back end, as linked into the library, holds the instructions that
# carry it (the exported names are resolved to these entry points where NEON is absent).
execute_process(COMMAND ${OBJDUMP} -d -C --no-show-raw-insn ${LIBRARY} OUTPUT_VARIABLE listing
                COMMAND_ERROR_IS_FATAL ANY)
set(expected
    "bob_1row_8x=uhadd8"
    "bob_1row_16x=ldm,stm,uhadd8"
    "bob_block_1row_8=uhadd8"
    "bob_block_1row_16=ldm,stm,uhadd8"
    "bob_block_16x8=ldm,stm,uhadd8"
    "calc_sad=ldm,usada8,pld"
    "fourtap_block_1row_16=uhadd8,uhsub8,shadd8,qadd8,pld")
foreach(entry IN LISTS expected)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 function)
  list(GET entry 1 mnemonics)
  # From the function's label to the blank line that ends it.
  string(FIND "${listing}" "<deint::Entries<deint::isa::armv6>::${function}(" start)
  if(start EQUAL -1)
    message(SEND_ERROR "${function}: the ARMv6 entry point is not in the library's disassembly")
    continue()
  endif()
  string(SUBSTRING "${listing}" ${start} -1 body)
  string(FIND "${body}" "\n\n" end)
  string(SUBSTRING "${body}" 0 ${end} body)
  string(REPLACE "," ";" mnemonics "${mnemonics}")
  foreach(mnemonic IN LISTS mnemonics)
    # ldm and stm may be listed with their increment-after suffix (ldmia, stmia).
    if(NOT body MATCHES "\t${mnemonic}(ia)?\t")
      message(SEND_ERROR "${function}: no ${mnemonic}")
    endif()
  endforeach()
endforeach()

# SPDX-License-Identifier: BSD-2-Clause
# check_choice.cmake: every back-end-dependent export of the library is bound to the entry point
# of the best back end this machine runs, all nine to the same one.
#   cmake -DPROBE=<probe> [-DEMULATOR=<a|b|c>] -DLIBRARY=<libdeinterlace.so> -DNM=<nm> -P check_choice.cmake
# The probe (run as the tests run, under the emulator in a cross build) prints what it expects
# from its own reading of the processor and the offset in the library that the loader bound each
# export to; the library's own symbol table names the function at each offset.
cmake_minimum_required(VERSION 3.25)

set(command ${PROBE})
if(DEFINED EMULATOR AND NOT EMULATOR STREQUAL "")
  string(REPLACE "|" ";" emulator "${EMULATOR}")
  set(command ${emulator} ${PROBE})
endif()
execute_process(COMMAND ${command} OUTPUT_VARIABLE probe_out ERROR_VARIABLE probe_err
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_choice: the probe failed (${rc}): ${probe_err}")
endif()
execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_choice: ${NM} ${LIBRARY} failed")
endif()

# The entry points: "<address> t deint::Entries<deint::isa::<back end>>::<member>(...)".
string(REPLACE "\n" ";" symbol_lines "${symbols}")
foreach(line IN LISTS symbol_lines)
  if(line MATCHES "^0*([0-9a-f]+) [tTwW] deint::Entries<deint::isa::([a-z0-9]+)>::([a-z0-9_]+)\\(")
    set(entry_${CMAKE_MATCH_1} "${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
  endif()
endforeach()

set(members_DeinterlaceSafe deinterlace_safe)
set(members_deint_bob bob)
set(members_Filter_Bob_1Row_8x bob_1row_8x)
set(members_Filter_Bob_1Row_16x bob_1row_16x)
set(members_Filter_Bob_Block_1Row_8 bob_block_1row_8)
set(members_Filter_Bob_Block_1Row_16 bob_block_1row_16)
set(members_Filter_Bob_Block_16x8 bob_block_16x8)
set(members_CalcSAD calc_sad)
set(members_Filter_4Tap_Block_1Row_16 fourtap_block_1row_16)

set(failures 0)
set(checked 0)
string(REPLACE "\n" ";" probe_lines "${probe_out}")
foreach(line IN LISTS probe_lines)
  if(line MATCHES "^expected ([a-z0-9]+)$")
    set(expected ${CMAKE_MATCH_1})
  elseif(line MATCHES "^([A-Za-z0-9_]+) 0*([0-9a-f]+) ")
    set(name ${CMAKE_MATCH_1})
    set(offset ${CMAKE_MATCH_2})
    if(NOT DEFINED entry_${offset})
      message(SEND_ERROR "check_choice: ${name} is bound to offset ${offset}, no back end's entry point")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    separate_arguments(entry UNIX_COMMAND "${entry_${offset}}")
    list(GET entry 0 backend)
    list(GET entry 1 member)
    if(NOT backend STREQUAL expected OR NOT member STREQUAL members_${name})
      message(SEND_ERROR "check_choice: ${name} runs ${backend}::${member}, expected ${expected}::${members_${name}}")
      math(EXPR failures "${failures} + 1")
    endif()
    math(EXPR checked "${checked} + 1")
  endif()
endforeach()
if(NOT checked EQUAL 9)
  message(FATAL_ERROR "check_choice: the probe reported ${checked} exports, not 9:\n${probe_out}")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "check_choice: ${failures} export(s) not bound to ${expected}")
endif()
message(STATUS "check_choice: all nine exports run the ${expected} back end")

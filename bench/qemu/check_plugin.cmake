# SPDX-License-Identifier: BSD-2-Clause
# check_plugin.cmake: the instruction-count plugin loads into this qemu and counts work that grows.
# Run with -DEMULATOR=<qemu and its arguments, joined by '|'> -DPLUGIN= -DPROGRAM= -DOUT_DIR=.
string(REPLACE "|" ";" emulator "${EMULATOR}")

function(count_frames frames result)
  set(out ${OUT_DIR}/insn_count_${frames}.txt)
  file(REMOVE ${out})
  execute_process(COMMAND ${emulator} -plugin ${PLUGIN},out=${out} ${PROGRAM} 2004 moving ${frames}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${out} text)
  if(NOT text MATCHES "^guest instructions: ([0-9]+)\n$")
    message(FATAL_ERROR "unexpected plugin output: '${text}'")
  endif()
  set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

count_frames(1 one)
count_frames(3 three)
if(one LESS_EQUAL 0 OR three LESS_EQUAL one)
  message(FATAL_ERROR "counts do not grow with the work: 1 frame ${one}, 3 frames ${three}")
endif()
message(STATUS "guest instructions: 1 frame ${one}, 3 frames ${three}")

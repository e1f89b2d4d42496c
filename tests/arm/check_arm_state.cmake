# SPDX-License-Identifier: BSD-2-Clause
# check_arm_state.cmake: the linked ARMv6 library holds ARM-state code only, no Thumb.
# Run with -DREADELF= -DLIBRARY=<the .so>. The assembler marks where code of each state starts
# with mapping symbols in the symbol table: $a for ARM, $t for Thumb (and $d for data); the
# linker keeps them, also for code that came from the toolchain (start files, libgcc).
execute_process(COMMAND ${READELF} -s -W ${LIBRARY} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${symbols}")
set(arm_regions 0)
set(thumb "")
foreach(line IN LISTS lines)
  # "  Num: Value Size Type Bind Vis Ndx Name"
  if(line MATCHES "^ *[0-9]+: ([0-9a-f]+) +[0-9]+ +([A-Z]+) +[A-Z]+ +[A-Z]+ +[0-9A-Z]+ +(.+)$")
    set(value ${CMAKE_MATCH_1})
    set(type ${CMAKE_MATCH_2})
    set(name ${CMAKE_MATCH_3})
    if(name MATCHES "^[$]a([.]|$)")
      math(EXPR arm_regions "${arm_regions} + 1")
    elseif(name MATCHES "^[$]t([.]|$)")
      list(APPEND thumb "Thumb code at 0x${value}")
    elseif(type STREQUAL "FUNC" AND value MATCHES "[13579bdf]$")
      list(APPEND thumb "Thumb function ${name}")
    endif()
  endif()
endforeach()
if(arm_regions EQUAL 0)
  message(FATAL_ERROR "${LIBRARY}: no \$a mapping symbol; is the symbol table stripped?")
endif()
if(thumb)
  list(JOIN thumb "\n  " text)
  message(FATAL_ERROR "${LIBRARY} holds Thumb code:\n  ${text}")
endif()
message(STATUS "${LIBRARY}: ${arm_regions} ARM code regions, no Thumb code")

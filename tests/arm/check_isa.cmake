# check_isa.cmake: proves the ARM library was built from the ARMv6 media-instruction back end.
# Run with -DOBJDUMP= -DREADELF= -DLIBRARY=<the .so> -DOBJECTS=<its object files, joined by '|'>.

# Every object of the library is tagged for ARMv6 and carries no Advanced SIMD tag. (The
# linked .so also holds the C library's ARMv7 start-up objects, so the objects are checked.)
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${READELF} -A ${object} OUTPUT_VARIABLE tags COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(name ${object} NAME)
  if(NOT tags MATCHES "Tag_CPU_arch: v6\n")
    message(SEND_ERROR "${name}: not tagged Tag_CPU_arch: v6")
  endif()
  if(tags MATCHES "Tag_Advanced_SIMD_arch")
    message(SEND_ERROR "${name}: carries an Advanced SIMD tag")
  endif()
endforeach()

# Each exported kernel's own code holds the instructions that carry it.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY} OUTPUT_VARIABLE listing
                COMMAND_ERROR_IS_FATAL ANY)
set(expected
    "Filter_Bob_1Row_8x=uhadd8"
    "Filter_Bob_1Row_16x=ldm,stm,uhadd8"
    "Filter_Bob_Block_1Row_8=uhadd8"
    "Filter_Bob_Block_1Row_16=ldm,stm,uhadd8"
    "Filter_Bob_Block_16x8=ldm,stm,uhadd8"
    "CalcSAD=ldm,usada8,pld"
    "Filter_4Tap_Block_1Row_16=uhadd8,uhsub8,shadd8,qadd8,pld")
foreach(entry IN LISTS expected)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 function)
  list(GET entry 1 mnemonics)
  # From the function's label to the blank line that ends it.
  string(FIND "${listing}" "<${function}>:\n" start)
  if(start EQUAL -1)
    message(SEND_ERROR "${function}: not in the library's disassembly")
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
# Advanced SIMD shows as element loads and stores, integer element types or quad registers;
# the VFP moves and spills the compiler may use (vldr, vstr, vmov) are allowed.
if(listing MATCHES "\tv(ld|st)[1-4][.]|\tv[a-z]+[.][iusp](8|16|32|64)\t|\tv[a-z0-9.]+\t[^\n]*[ ,{]q[0-9]")
  message(SEND_ERROR "the library contains Advanced SIMD instructions")
endif()

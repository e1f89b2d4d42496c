# SPDX-License-Identifier: BSD-2-Clause
# parts.cmake: the build's optional parts, each on or off with its reason, and the summary that
# configure prints of them; programs of a cross build wrapped to run on the build machine.

# deint_part(ID LABEL FOUND <value> [MISSING <what is missing>] [DEFAULT OFF])
# A part is built when DEINT_BUILD_<ID> (default ON, or DEFAULT) and what it needs is found. With
# DEINT_REQUIRE_<ID> (the test and CI presets) a part that is wanted and cannot be built stops
# configure; DEINT_BUILD_<ID>=OFF leaves it out all the same.
# Nothing found is cached as off, so a build folder picks up a package installed after it was
# configured. Sets DEINT_WITH_<ID> to ON or OFF.
function(deint_part id label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FOUND;MISSING;DEFAULT" "")
  if(NOT DEFINED arg_DEFAULT)
    set(arg_DEFAULT ON)
  endif()
  option(DEINT_BUILD_${id} "Build ${label} when what it needs is found" ${arg_DEFAULT})
  option(DEINT_REQUIRE_${id} "Stop configure when ${label} cannot be built" OFF)
  if(NOT DEINT_BUILD_${id})
    set(built OFF)
    set(reason "DEINT_BUILD_${id}=OFF")
  elseif(arg_FOUND)
    set(built ON)
    set(reason "")
  elseif(DEINT_REQUIRE_${id})
    message(FATAL_ERROR "${label} cannot be built: ${arg_MISSING} (DEINT_REQUIRE_${id}=ON)")
  else()
    set(built OFF)
    set(reason "${arg_MISSING}")
  endif()
  set(DEINT_WITH_${id} ${built} PARENT_SCOPE)
  set_property(GLOBAL APPEND PROPERTY DEINT_PARTS "${label}|${built}|${reason}")
endfunction()

# A part another part's absence leaves out: off with that reason, an error where it is required.
function(deint_part_without id label reason)
  deint_part(${id} "${label}" FOUND OFF MISSING "${reason}")
  set(DEINT_WITH_${id} OFF PARENT_SCOPE)
endfunction()

function(deint_print_parts)
  get_property(parts GLOBAL PROPERTY DEINT_PARTS)
  message(STATUS "Optional parts:")
  foreach(part IN LISTS parts)
    string(REPLACE "|" ";" fields "${part}")
    list(GET fields 0 label)
    list(GET fields 1 built)
    list(GET fields 2 reason)
    string(LENGTH "${label}" length)
    math(EXPR pad "30 - ${length}")
    string(REPEAT " " ${pad} spaces)
    if(built)
      message(STATUS "  ${label}${spaces} on")
    else()
      message(STATUS "  ${label}${spaces} off: ${reason}")
    endif()
  endforeach()
endfunction()

# deint_runnable(TARGET VAR [NAME name]): in VAR, a path that runs TARGET's program (or a program
# file of the target, such as the target root's gst-launch-1.0) on the build machine, for tests
# that start it as a shell or a script would: the program itself, or in a cross build a script
# in ${CMAKE_BINARY_DIR}/run that runs it under the build's emulator (which reads
# DEINT_QEMU_CPU at run time).
function(deint_runnable target var)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "NAME" "")
  if(TARGET ${target})
    set(program "$<TARGET_FILE:${target}>")
    set(name "$<TARGET_FILE_NAME:${target}>")
  else()
    set(program "${target}")
    get_filename_component(name "${target}" NAME)
  endif()
  if(arg_NAME)
    set(name "${arg_NAME}")
  endif()
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "${program}" PARENT_SCOPE)
    return()
  endif()
  set(words "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND words "'${word}' ")
  endforeach()
  set(script ${CMAKE_BINARY_DIR}/run/${name})
  set(content "#!/bin/sh\n# Runs ${name} of the target under the cross build's emulator.\nexec ${words}'${program}' \"$@\"\n")
  if(TARGET ${target})
    file(GENERATE OUTPUT ${script} CONTENT "${content}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
  else()
    # A file of the target root: written now, so that configure can run it too.
    file(WRITE ${script} "${content}")
    file(CHMOD ${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  set(${var} "${script}" PARENT_SCOPE)
endfunction()

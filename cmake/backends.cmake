# SPDX-License-Identifier: BSD-2-Clause
# backends.cmake: the back ends the library carries for its target, each file with its own flags.
#
# Every carried back end adds its file (src/backends/<name>.cpp) to the library's objects, its tag
# to DEINT_BACKENDS (the one list of carried back ends, src/backends/choose.h) and defines
# DEINT_CARRIES_<NAME> (for C programs, such as the load-time choice's probe), for every source
# of the library, the tests and the benchmarks. Carry them from the slowest to the fastest: which
# one runs is chosen when the library is loaded, the fastest that the processor runs.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

set(DEINT_CARRIED_BACKENDS swar)

# deint_carry(<name> [flags...]): carry back end <name>, its file compiled with the flags.
function(deint_carry name)
  set(source src/backends/${name}.cpp)  # relative to the top directory, which includes this file
  target_sources(deinterlace_objects PRIVATE ${source})
  if(ARGN)
    set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${ARGN}")
  endif()
  string(TOUPPER ${name} upper)
  target_compile_definitions(deinterlace_objects PUBLIC DEINT_CARRIES_${upper})
  set(DEINT_CARRIED_BACKENDS ${DEINT_CARRIED_BACKENDS} ${name} PARENT_SCOPE)
endfunction()

# deint_probe(<result> <flags> <source>): whether the compiler builds <source> with <flags>.
function(deint_probe result flags source)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_FLAGS "${flags}")
  check_cxx_source_compiles("${source}" ${result})
  cmake_pop_check_state()
endfunction()

set(DEINT_PROBE_AVX2 [=[
#include <immintrin.h>
int main() {
  __m256i v = _mm256_avg_epu8(_mm256_setzero_si256(), _mm256_set1_epi8(3));
  return _mm256_movemask_epi8(_mm256_maddubs_epi16(v, v));
}]=])
set(DEINT_PROBE_ARMV6 [=[
#include <arm_acle.h>
#if !defined(__ARM_FEATURE_SIMD32)
#error no media instructions
#endif
int main() { return (int)__uhadd8(1u, 2u); }]=])
set(DEINT_PROBE_NEON [=[
#include <arm_neon.h>
#if !defined(__ARM_NEON)
#error no NEON
#endif
int main() { return vgetq_lane_u8(vhaddq_u8(vdupq_n_u8(1), vdupq_n_u8(2)), 0); }]=])

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  # SSE2 is the x86-64 baseline; AVX2 runs where the processor and the OS support it.
  deint_carry(sse2)
  deint_probe(DEINT_COMPILER_HAS_AVX2 "-mavx2" "${DEINT_PROBE_AVX2}")
  if(DEINT_COMPILER_HAS_AVX2)
    deint_carry(avx2 -mavx2)
  endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  # NEON is part of every AArch64 processor.
  deint_carry(neon)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  # 32-bit ARM: the media instructions when the baseline has them (ARMv6 and later), and NEON,
  # either from the baseline (an ARMv7-A NEON build) or from its own file compiled for ARMv7-A
  # with NEON in ARM state, run only where AT_HWCAP says NEON. DEINT_NEON_FLAGS (set by the
  # toolchain file) are those flags; the soft-float ABI needs -mfloat-abi=softfp in them.
  deint_probe(DEINT_BASELINE_HAS_ARMV6 "" "${DEINT_PROBE_ARMV6}")
  if(DEINT_BASELINE_HAS_ARMV6)
    deint_carry(armv6)
  endif()
  deint_probe(DEINT_BASELINE_HAS_NEON "" "${DEINT_PROBE_NEON}")
  if(DEINT_BASELINE_HAS_NEON)
    deint_carry(neon)
  else()
    if(NOT DEFINED DEINT_NEON_FLAGS)
      set(DEINT_NEON_FLAGS -march=armv7-a -mfpu=neon -marm)
    endif()
    list(JOIN DEINT_NEON_FLAGS " " neon_flags)
    deint_probe(DEINT_COMPILER_HAS_NEON "${neon_flags}" "${DEINT_PROBE_NEON}")
    if(DEINT_COMPILER_HAS_NEON)
      deint_carry(neon ${DEINT_NEON_FLAGS})
      # The linker merges every object's build attributes into the library's, so the NEON file's
      # (ARMv7-A, Thumb-2, VFPv3, NEON) would make the library read as needing ARMv7 with NEON,
      # which it does not: that file runs only where AT_HWCAP says NEON. The library links a copy
      # of the NEON object without its attributes; the object itself keeps them (tests/arm).
      set(tagged "$<FILTER:$<TARGET_OBJECTS:deinterlace_objects>,INCLUDE,/neon[.]cpp[.]o$>")
      set(untagged ${PROJECT_BINARY_DIR}/neon-untagged.o)
      add_custom_command(OUTPUT ${untagged}
        COMMAND ${CMAKE_OBJCOPY} --remove-section=.ARM.attributes ${tagged} ${untagged}
        DEPENDS deinterlace_objects ${tagged}
        COMMENT "The NEON object without its build attributes, for the library")
      set_property(TARGET deinterlace PROPERTY SOURCES
        "$<FILTER:$<TARGET_OBJECTS:deinterlace_objects>,EXCLUDE,/neon[.]cpp[.]o$>" ${untagged})
    endif()
  endif()
endif()
list(TRANSFORM DEINT_CARRIED_BACKENDS PREPEND "deint::isa::" OUTPUT_VARIABLE backend_tags)
list(JOIN backend_tags "," backend_tags)
target_compile_definitions(deinterlace_objects PUBLIC "DEINT_BACKENDS=${backend_tags}")
message(STATUS "Back ends carried by the library: ${DEINT_CARRIED_BACKENDS}")

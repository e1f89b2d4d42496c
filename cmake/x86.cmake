# x86.cmake: the x86-64 back ends (SSE2 baseline, AVX2 behind a compiler probe).
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

option(DEINT_X86_AVX2 "Build the library itself for AVX2 (needs an AVX2 processor)" OFF)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_sources(deinterlace_backends PRIVATE src/backends/sse2.cpp)
  target_compile_definitions(deinterlace_backends PRIVATE DEINT_BACKEND_SSE2)

  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_FLAGS -mavx2)
  check_cxx_source_compiles([=[
    #include <immintrin.h>
    int main() {
      __m256i v = _mm256_avg_epu8(_mm256_setzero_si256(), _mm256_set1_epi8(3));
      return _mm256_movemask_epi8(_mm256_maddubs_epi16(v, v));
    }
  ]=] DEINT_COMPILER_HAS_AVX2)
  cmake_pop_check_state()

  if(DEINT_COMPILER_HAS_AVX2)
    target_sources(deinterlace_backends PRIVATE src/backends/avx2.cpp)
    set_source_files_properties(src/backends/avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
    target_compile_definitions(deinterlace_backends PRIVATE DEINT_BACKEND_AVX2)
    if(DEINT_X86_AVX2)
      # The library's own kernels and walks, chosen at compile time by __AVX2__.
      set_source_files_properties(src/kernels/kernels.cpp src/plane/plane.cpp
                                  PROPERTIES COMPILE_OPTIONS -mavx2)
    endif()
  elseif(DEINT_X86_AVX2)
    message(FATAL_ERROR "DEINT_X86_AVX2 is set but the compiler cannot build AVX2 code")
  endif()
endif()

# backend-neon.cmake: adds the NEON back end's table when the target compiler has NEON enabled.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
#include <arm_neon.h>
#if !defined(__ARM_NEON)
#error no NEON
#endif
int main() { return vgetq_lane_u8(vhaddq_u8(vdupq_n_u8(1), vdupq_n_u8(2)), 0); }
]=] DEINT_HAVE_NEON)
if(DEINT_HAVE_NEON)
  target_sources(deinterlace_backends PRIVATE ${PROJECT_SOURCE_DIR}/src/backends/neon.cpp)
endif()

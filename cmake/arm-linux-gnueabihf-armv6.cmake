# SPDX-License-Identifier: BSD-2-Clause
# arm-linux-gnueabihf-armv6.cmake: cross toolchain for 32-bit ARM Linux, ARMv6 with the media instructions.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(DEINT_ARM_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${DEINT_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DEINT_ARM_TRIPLE}-g++)

# ARM state (not Thumb) so that every media instruction and ldm/stm is available as written;
# VFP only, so no Advanced SIMD instruction can appear in the objects.
set(DEINT_ARMV6_FLAGS "-march=armv6 -marm -mfpu=vfp -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "${DEINT_ARMV6_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${DEINT_ARMV6_FLAGS}")
# The NEON back end's own file: ARMv7-A with NEON, still in ARM state.
set(DEINT_NEON_FLAGS -march=armv7-a -mfpu=neon -marm)

set(DEINT_TARGET_ROOT_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/target-root.cmake)

# Debian's armhf C library is built for ARMv7, so qemu cannot run the tests on an ARMv6 core (the
# armv6-armel preset does); the objects' own ISA is checked from their build attributes instead.
# The default model is the Cortex-R5F, an ARMv7 core with VFPv3-D16 and without NEON: it runs
# the armhf C library while the library takes its ARMv6 path. DEINT_QEMU_CPU=cortex-a15 (a test
# preset) takes the NEON path.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu-arm-cpu.sh;cortex-r5f;${DEINT_QEMU_ROOT})

# SPDX-License-Identifier: BSD-2-Clause
# arm-linux-gnueabi-armv6.cmake: cross toolchain for ARMv6 with Debian's armel toolchain, whose C
# library, libstdc++ and libgcc are ARMv5TE, so every instruction of a test process runs on an
# ARMv6 core; the tests run under qemu-arm on a chosen CPU model (cmake/qemu-arm-cpu.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(DEINT_ARM_TRIPLE arm-linux-gnueabi)
set(CMAKE_C_COMPILER ${DEINT_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DEINT_ARM_TRIPLE}-g++)

# ARM state (not Thumb), the soft-float ABI of armel. The NEON back end's own file is built for
# ARMv7-A with NEON in ARM state; softfp keeps armel's calling convention while allowing NEON.
set(DEINT_ARMV6_FLAGS "-march=armv6 -marm -mfloat-abi=soft")
set(CMAKE_C_FLAGS_INIT "${DEINT_ARMV6_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${DEINT_ARMV6_FLAGS}")
set(DEINT_NEON_FLAGS -march=armv7-a -mfpu=neon -mfloat-abi=softfp -marm)

set(DEINT_TARGET_ROOT_ARCH armel)
include(${CMAKE_CURRENT_LIST_DIR}/target-root.cmake)

# qemu-arm -cpu ${DEINT_QEMU_CPU:-arm1176} -L <target root>: qemu's ARM1176 model has no
# NEON and faults on any ARMv7 or Thumb-2 instruction.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu-arm-cpu.sh;arm1176;${DEINT_QEMU_ROOT})

# SPDX-License-Identifier: BSD-2-Clause
# arm-linux-gnueabihf-neon.cmake: cross toolchain for ARMv7-A with NEON (armhf), tests run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")

set(DEINT_ARM_TRIPLE arm-linux-gnueabihf)
set(DEINT_TARGET_ROOT_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/target-root.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;${DEINT_QEMU_ROOT})

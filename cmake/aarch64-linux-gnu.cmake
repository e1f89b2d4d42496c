# SPDX-License-Identifier: BSD-2-Clause
# aarch64-linux-gnu.cmake: cross toolchain for AArch64 (NEON is always present), with a root of
# Debian's arm64 packages; tests run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(DEINT_ARM_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${DEINT_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DEINT_ARM_TRIPLE}-g++)

set(DEINT_TARGET_ROOT_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/target-root.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;${DEINT_QEMU_ROOT})

#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# qemu-arm-cpu.sh: runs a 32-bit ARM program under qemu-arm on a chosen CPU model.
# Usage: qemu-arm-cpu.sh DEFAULT_CPU SYSROOT PROGRAM [ARGS...]   (qemu options may precede PROGRAM)
# DEINT_QEMU_CPU, when set, names the model instead of DEFAULT_CPU: the test presets run the same
# binaries on a core without NEON (the library's ARMv6 path) and on one with NEON.
cpu="${DEINT_QEMU_CPU:-$1}"
sysroot="$2"
shift 2
exec qemu-arm -cpu "$cpu" -L "$sysroot" "$@"

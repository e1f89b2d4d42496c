#!/bin/sh
# qemu-arm-cpu.sh: runs an armel program under qemu-arm on the CPU model named by DEINT_QEMU_CPU
# (default arm1176, qemu's ARMv6 core, which has no NEON and faults on any ARMv7 or Thumb-2
# instruction). The armv6-armel test presets run the same binaries on arm1176 and cortex-a15.
exec qemu-arm -cpu "${DEINT_QEMU_CPU:-arm1176}" -L /usr/arm-linux-gnueabi "$@"

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# check.sh: builds the Debian packages of every architecture and checks them where they run.
#
# Usage: tests/packages/check.sh [BUILD_DIR]   (as root; BUILD_DIR defaults to build/packages)
#
# debian/build.sh makes the packages of the build machine and of armel, armhf and arm64 in
# BUILD_DIR/debs. Then, for each architecture: lintian reports no error, the library passes the
# ABI check (tests/abi), and the packages work where they are installed:
#   the build machine's in a fresh Debian 12 root (tests/fresh_root/base.sh's, cached in
#   build/fresh-root), installed with `apt-get install ./*.deb`;
#   each ARM architecture's unpacked into a copy of its target root (cmake/target-root.sh) and run
#   there under qemu: armel on the ARM1176, armhf on the Cortex-A15 (NEON), arm64 on qemu-aarch64.
# The ABI checks cover the host layer's library too.
# In each: the tool's version and a run of method 3003 over a small interlaced stream whose output
# must be the build machine's bytes, gst-inspect-1.0 blockdeinterlace and a pipeline through it,
# python3 -c "import deinterlace" and its version, and a C program built with pkg-config.
# Prints each step's wall time. Exit codes: 0 all hold, 1 a check failed (named), 2 bad usage.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$repo/build/packages}")
(($# <= 1)) || { echo "usage: tests/packages/check.sh [BUILD_DIR]" >&2; exit 2; }
die() { echo "check.sh: $*" >&2; exit 2; }
fail() { echo "check.sh: $*" >&2; exit 1; }
((EUID == 0)) || die "needs root (debootstrap, chroot, mounts)"
for program in dpkg-buildpackage dh lintian debootstrap unshare chroot qemu-arm qemu-aarch64; do
  command -v "$program" >/dev/null || die "$program is not installed (Debian: dpkg-dev debhelper lintian debootstrap util-linux qemu-user)"
done
native=$(dpkg --print-architecture)
start=$SECONDS
step() { echo "== $1 ($((SECONDS - start)) s so far)"; }

step "packages"
"$repo/debian/build.sh" "$build/debs" "$native" armel armhf arm64 || exit 1

# The ABI check's tools for each architecture's library.
declare -A triple=([armel]=arm-linux-gnueabi [armhf]=arm-linux-gnueabihf [arm64]=aarch64-linux-gnu)
for arch in "$native" armel armhf arm64; do
  step "$arch: lintian and the libraries' ABI"
  lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$build/debs/$arch"/*.changes ||
    fail "lintian reports an error in the $arch packages"
  unpacked="$build/unpacked-$arch"
  rm -rf "$unpacked"
  dpkg-deb -x "$build/debs/$arch"/libdeinterlace1_*.deb "$unpacked"
  prefix=${triple[$arch]:+${triple[$arch]}-}
  cmake -DLIBRARY="$(echo "$unpacked"/usr/lib/*/libdeinterlace.so.1)" -DNM="${prefix}nm" \
        -DREADELF="${prefix}readelf" -P "$repo/tests/abi/check_abi.cmake" ||
    fail "the $arch library fails the ABI check"
  dpkg-deb -x "$build/debs/$arch"/libdeinterlace-host1_*.deb "$unpacked"
  cmake -DLIBRARY="$(echo "$unpacked"/usr/lib/*/libdeinterlace-host.so.1)" -DNM="${prefix}nm" \
        -DREADELF="${prefix}readelf" -DHEADER="$repo/hosts/deinterlace_host.h" \
        -P "$repo/tests/abi/check_host_abi.cmake" || fail "the $arch host library fails its ABI check"
done

# A small interlaced stream (64x32, 4:2:0, three frames of noise with a moving block): the
# reference output is the build machine's tool's, every architecture's must be the same bytes.
mkdir -p "$build/io"
python3 - "$build/io/in.y4m" <<'PY'
import random, sys
random.seed(28)
w, h = 64, 32
with open(sys.argv[1], "wb") as f:
    f.write(b"YUV4MPEG2 W%d H%d F25:1 It A1:1 C420jpeg\n" % (w, h))
    for n in range(3):
        luma = bytearray(random.randrange(256) for _ in range(w * h))
        for y in range(8, 24):
            for x in range(8 + 8 * n, 24 + 8 * n):
                luma[y * w + x] = 235 if (y & 1) else 16
        f.write(b"FRAME\n" + luma + bytes(random.randrange(256) for _ in range(w * h // 2)))
PY

# The checks, as a script each root runs: $1 the folder of in.y4m (written out.y4m there).
cat >"$build/io/checks.sh" <<'SH'
set -euo pipefail
io=$1
deinterlace --version
deinterlace -q -m 3003 "$io/in.y4m" "$io/out.y4m"
inspected=$(gst-inspect-1.0 blockdeinterlace) && [[ $inspected == *"Factory Details"* ]] ||
  { echo "gst-inspect-1.0 finds no blockdeinterlace" >&2; exit 1; }
gst-launch-1.0 -q videotestsrc num-buffers=2 ! video/x-raw,format=I420,width=64,height=32 ! \
  blockdeinterlace ! fakesink
python3 -c "import deinterlace; print(deinterlace.version(), len(deinterlace.methods()), 'methods')"
SH
cat >"$build/io/c_program.c" <<'C'
#include <deinterlace.h>
#include <stdio.h>
int main(void) {
    puts(GetDeinterlaceVersionInfo());
    return 0;
}
C

step "$native: apt-get install ./*.deb in a fresh Debian 12 root"
source "$repo/tests/fresh_root/base.sh"
cache="$repo/build/fresh-root"
fresh_root_base "$cache" || die "debootstrap failed"
root="$build/fresh-root"
rm -rf "$root"
! grep -q " $build/" /proc/mounts || die "something is mounted under $build: unmount it first"
cp -a --one-file-system "$cache/base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/root/debs" "$root/root/io"
cp "$build/debs/$native"/*.deb "$root/root/debs/"
rm -f "$root/root/debs"/*-dbgsym_*.deb
cp "$build/io/in.y4m" "$build/io/checks.sh" "$root/root/io/"
cp "$build/io/c_program.c" "$root/root/"
unshare --mount --propagation private --fork bash -euo pipefail -c '
  root=$1 archives=$2
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mount --bind "$archives" "$root/var/cache/apt/archives"
  chroot "$root" bash -euo pipefail -c "
    export DEBIAN_FRONTEND=noninteractive
    cd /root
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends ./debs/*.deb >/dev/null
    apt-get install -y -qq --no-install-recommends gstreamer1.0-tools gstreamer1.0-plugins-base \
      gcc libc6-dev pkgconf >/dev/null
    test -f /usr/share/man/man1/deinterlace.1.gz
    bash io/checks.sh io
    gcc -Wall -Werror c_program.c \$(pkg-config --cflags --libs deinterlace) -o c_program
    ./c_program
  " </dev/null
' check "$root" "$cache/archives" || fail "the $native packages fail in a fresh Debian 12 root"
cp "$root/root/io/out.y4m" "$build/io/reference.y4m"
rm -rf "$root"

# qemu's CPU model for each ARM architecture's checks.
declare -A cpu=([armel]=arm1176 [armhf]=cortex-a15 [arm64]=cortex-a57)
for arch in armel armhf arm64; do
  step "$arch: the packages unpacked into the target root, under qemu on ${cpu[$arch]}"
  target=$(bash "$repo/cmake/target-root.sh" "$arch")
  root="$build/root-$arch"
  rm -rf "$root"
  cp -al "$target" "$root"
  for deb in "$build/debs/$arch"/*.deb; do
    [[ $deb == *-dbgsym_* ]] || dpkg-deb -x "$deb" "$root"
  done
  run="$build/run-$arch"
  rm -rf "$run"
  mkdir -p "$run"
  qemu="qemu-arm"
  [[ $arch != arm64 ]] || qemu="qemu-aarch64"
  # The root's programs by name, each under the emulator; GStreamer's plugin scanner is a target
  # program too, so plugins are scanned in process.
  for program in deinterlace gst-inspect-1.0 gst-launch-1.0 python3; do
    printf '#!/bin/sh\nexec %s -cpu %s -L %s %s "$@"\n' "$qemu" "${cpu[$arch]}" "$root" \
      "$root/usr/bin/$program" >"$run/$program"
    chmod +x "$run/$program"
  done
  export_env="GST_REGISTRY_FORK=no GST_REGISTRY=$run/registry.bin GST_PLUGIN_SYSTEM_PATH_1_0=$root/usr/lib/${triple[$arch]}/gstreamer-1.0"
  cp "$build/io/in.y4m" "$run/"
  env $export_env PATH="$run:$PATH" bash "$build/io/checks.sh" "$run" ||
    fail "the $arch packages fail in the $arch root"
  cmp "$build/io/reference.y4m" "$run/out.y4m" ||
    fail "the $arch tool's output differs from the $native tool's"
  # A C program against the unpacked -dev package, through the root's pkg-config files.
  flags=$(PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_LIBDIR="$root/usr/lib/${triple[$arch]}/pkgconfig" \
          pkg-config --cflags --libs deinterlace) || fail "no deinterlace.pc in the $arch -dev package"
  # shellcheck disable=SC2086 # the flags are words
  "${triple[$arch]}-gcc" --sysroot="$root" -Wall -Werror "$build/io/c_program.c" $flags \
    -o "$run/c_program.bin" || fail "the C program does not build against the $arch packages"
  "$qemu" -cpu "${cpu[$arch]}" -L "$root" "$run/c_program.bin" ||
    fail "the C program does not run against the $arch packages"
done
echo "== packages: every architecture's checks passed in $((SECONDS - start)) s"

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# build.sh: the Debian packages of this tree for the build machine and for the ARM targets.
#
# Usage: debian/build.sh [OUT_DIR] [ARCH...]   ARCH: amd64 (the build machine's) | armel | armhf |
#        arm64; default: all four. OUT_DIR defaults to build/debs; each ARCH's packages go to
#        OUT_DIR/ARCH. Tests are left to the presets (nocheck).
# The ARM packages are cross built (dpkg-buildpackage -a ARCH -d): this machine's dpkg keeps its
# architectures, the compilers are the cross toolchains of docs/arm.md and the target's libraries
# come from the root cmake/target-root.sh makes (cached). Each build runs on a copy of the tree
# (without build/ and .git), since dpkg-buildpackage writes its packages beside the tree.
# Needs debhelper and dpkg-dev (and the ARM targets' cross compilers).
# Exit codes: 0 every package built, 1 a build failed, 2 bad usage.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:-$repo/build/debs}")
shift || true
native=$(dpkg --print-architecture)
arches=("$@")
((${#arches[@]})) || arches=("$native" armel armhf arm64)
for arch in "${arches[@]}"; do
  case "$arch" in "$native" | armel | armhf | arm64) ;; *)
    echo "build.sh: cannot build for '$arch' (the build machine's $native, armel, armhf, arm64)" >&2
    exit 2
    ;;
  esac
done
command -v dh >/dev/null || { echo "build.sh: debhelper is not installed" >&2; exit 2; }

for arch in "${arches[@]}"; do
  start=$SECONDS
  work="$out/$arch/work"
  rm -rf "${out:?}/$arch"
  mkdir -p "$work/src"
  tar -C "$repo" --exclude=./build --exclude=./.git -c . | tar -C "$work/src" -x
  options=(-b -us -uc)
  [[ $arch == "$native" ]] || options+=(-a "$arch" -d)
  if ! (cd "$work/src" && DEB_BUILD_OPTIONS="nocheck parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-4} ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage "${options[@]}") >"$out/$arch/build.log" 2>&1; then
    tail -n 30 "$out/$arch/build.log" >&2
    echo "build.sh: the $arch packages failed to build (whole log: $out/$arch/build.log)" >&2
    exit 1
  fi
  mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out/$arch/"
  find "$work" -maxdepth 1 -name '*.ddeb' -exec mv {} "$out/$arch/" \;
  rm -rf "$work"
  echo "$arch: $(cd "$out/$arch" && ls *.deb | tr '\n' ' ')($((SECONDS - start)) s)"
done

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# check.sh: installs the library into a staging prefix and builds two hosts against the installed tree.
# Usage: tests/install/check.sh [work-dir]   (default: build/install-check; wiped first)
# Exit codes: 0 all checks passed, 1 a check failed (the reason is on stderr).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
work="${1:-$source_dir/build/install-check}"
jobs="${DEINT_JOBS:-4}"

fail() {
    echo "install check: $*" >&2
    exit 1
}

# Runs a command with its output in a log, shown only when it fails.
quiet() {
    "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; fail "failed: $*"; }
}

rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
stage="$work/stage"

# Configured for /usr so that the library directory is Debian's multiarch one; installed elsewhere,
# which the pkg-config file and the CMake package must survive.
quiet cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DDEINT_WERROR=ON -DDEINT_BUILD_TESTS=OFF -DDEINT_BUILD_BENCH=OFF
quiet cmake --build "$work/build" -j "$jobs"
quiet cmake --install "$work/build" --prefix "$stage"
has_tool=0
[[ -n "$(find "$work/build" -name deinterlace -type f -perm -u+x -print -quit)" ]] && has_tool=1
has_gst=0
[[ -n "$(find "$work/build" -name libgstblockdeinterlace.so -print -quit)" ]] && has_gst=1
# The hosts must not see the build tree at all.
rm -rf "$work/build"

libdir="$(dirname "$(find "$stage" -name libdeinterlace.so.1 -print -quit)")"
[[ "$libdir" != . ]] || fail "libdeinterlace.so.1 not installed"
for f in "$stage/include/deinterlace.h" "$libdir/libdeinterlace.so" "$libdir/pkgconfig/deinterlace.pc" \
    "$libdir/cmake/deinterlace/deinterlaceConfig.cmake" \
    "$libdir/cmake/deinterlace/deinterlaceConfigVersion.cmake"; do
    [[ -e "$f" ]] || fail "missing $f"
done
lib_real="$libdir/libdeinterlace.so.1"
[[ -L "$libdir/libdeinterlace.so" ]] || fail "libdeinterlace.so is not a link"
[[ "$(readlink -f "$libdir/libdeinterlace.so")" == "$(readlink -f "$libdir/libdeinterlace.so.1")" ]] ||
    fail "libdeinterlace.so and libdeinterlace.so.1 name different files"
if ((has_tool)); then
    [[ -x "$stage/bin/deinterlace" ]] || fail "the tool was built but not installed as bin/deinterlace"
    ! ldd "$stage/bin/deinterlace" | grep -q "not found" || fail "the installed tool cannot find the library"
    loaded="$(ldd "$stage/bin/deinterlace" | sed -n 's/^[[:space:]]*libdeinterlace.so.1 => \([^ ]*\).*/\1/p')"
    [[ -n "$loaded" && "$(readlink -f "$loaded")" == "$(readlink -f "$lib_real")" ]] ||
        fail "the installed tool loads '${loaded:-nothing}', not the installed library"
    "$stage/bin/deinterlace" --version | grep -q '^DEINTERLACE_01.02.00' ||
        fail "the installed tool does not run"
    page="$stage/share/man/man1/deinterlace.1"
    [[ -s "$page" ]] || fail "the tool's man page is not installed as share/man/man1/deinterlace.1"
    if command -v man >/dev/null; then
        MANPATH="$stage/share/man" man deinterlace 2>/dev/null | grep -q -- '--method' ||
            fail "man deinterlace does not show the installed page"
    fi
fi
# The GStreamer element, when built: installed beside GStreamer's plugins, loading the staged library.
if ((has_gst)); then
    plugin="$libdir/gstreamer-1.0/libgstblockdeinterlace.so"
    [[ -f "$plugin" ]] || fail "the GStreamer element was built but not installed as $plugin"
    if command -v gst-inspect-1.0 >/dev/null; then
        inspected="$(GST_PLUGIN_PATH="$libdir/gstreamer-1.0" GST_REGISTRY="$work/gst-registry.bin" \
            gst-inspect-1.0 blockdeinterlace 2>&1 || true)"
        [[ "$inspected" == *field-sad-4tap* ]] ||
            fail "gst-inspect-1.0 does not list the installed element's properties"
    fi
fi

# The installed library's dynamic section (soname, NEEDED, the twelve versioned exports, imports),
# by the same check the test suite runs on the build tree.
cmake -DLIBRARY="$libdir/libdeinterlace.so.1" -DNM="$(command -v nm)" \
    -P "$source_dir/tests/abi/check_abi.cmake" >/dev/null || fail "the installed library's ABI check failed"

# A C99 host through pkg-config, seeing only the staged .pc file.
export PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_PATH=
pc_libdir="$(pkg-config --variable=libdir deinterlace)"
[[ "$(cd "$pc_libdir" && pwd)" == "$libdir" ]] || fail "pkg-config libdir $pc_libdir is not $libdir"
# shellcheck disable=SC2046  # pkg-config prints several words on purpose
"${CC:-cc}" -std=c99 -Wall -Wextra -pedantic-errors -Werror "$source_dir/tests/c_host.c" -o "$work/c_host" \
    $(pkg-config --cflags --libs deinterlace) -Wl,-rpath,"$pc_libdir"
"$work/c_host" || fail "the C99 host failed"

# The Python package, from the staged install alone: it finds the staged library beside itself.
python="$(command -v /usr/bin/python3 || command -v python3 || true)"
init="$(find "$stage" -path '*/deinterlace/__init__.py' -print -quit)"
[[ -n "$init" && -f "$(dirname "$init")/_libpath.py" ]] || fail "the Python package was not installed"
pydir="$(dirname "$(dirname "$init")")"
if [[ -n "$python" ]] && "$python" -c "import numpy" 2>/dev/null; then
    got="$(env -u DEINTERLACE_LIBRARY PYTHONPATH="$pydir" "$python" -c \
        'import deinterlace; print(deinterlace.version()); print(deinterlace._library.lib._name)')" ||
        fail "import deinterlace failed from $pydir"
    grep -q '^DEINTERLACE_01.02.00' <<<"$got" || fail "deinterlace.version() printed '$got'"
    [[ "$(readlink -f "$(tail -n 1 <<<"$got")")" == "$(readlink -f "$lib_real")" ]] ||
        fail "the installed Python package loads '$(tail -n 1 <<<"$got")', not the installed library"
elif [[ "${CI:-}" == true ]]; then
    fail "no Python 3 with numpy to check the installed package (Debian: python3-numpy)"
else
    echo "install check: no Python 3 with numpy, the Python package is not checked" >&2
fi

# A C++ host through find_package, seeing only the staging prefix.
quiet cmake -S "$here/cpp_host" -B "$work/cpp_host" -G Ninja -DCMAKE_PREFIX_PATH="$stage" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
quiet cmake --build "$work/cpp_host"
"$work/cpp_host/cpp_host" || fail "the C++ host failed"
# The version file refuses another major version.
if cmake -S "$here/cpp_host" -B "$work/cpp_host_v2" -G Ninja -DCMAKE_PREFIX_PATH="$stage" \
    -DDEINT_REQUIRED_VERSION=2.0 >/dev/null 2>&1; then
    fail "find_package(deinterlace 2.0) accepted version 1"
fi

echo "install check: passed (staged in $stage)"

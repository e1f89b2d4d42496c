# SPDX-License-Identifier: BSD-2-Clause
# peer_tools.sh: sourced by peers.sh and footage.sh: the armel "peers" root of cmake/target-root.sh,
# the ARMv6 build of this project's programs in build/qemu-peers, and the root's ffmpeg.

# build_peer_tools TARGET...: builds the targets and the counting plugin (tests off); sets `root`,
# `plugin` and `tool`. Needs `source_dir` and `build`.
build_peer_tools() {
  root=$("$source_dir/cmake/target-root.sh" armel peers)
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/arm-linux-gnueabi-armv6.cmake" -DDEINT_TARGET_ROOT="$root" \
    -DDEINT_BUILD_TESTS=OFF -DDEINT_REQUIRE_TOOLS=ON -DDEINT_REQUIRE_GST=ON >/dev/null
  cmake --build "$build" -j 4 --target "$@" insn_count >/dev/null
  plugin=$build/bench/qemu/libinsn_count.so
  tool=$build/tools/deinterlace
}

# ffmpeg_run FILTER: the root's ffmpeg on one thread from IN to OUT through FILTER.
ffmpeg_run() { echo "$root/usr/bin/ffmpeg -v error -threads 1 -filter_threads 1 -i IN -vf $1 -f yuv4mpegpipe -y OUT"; }

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# walk.sh: a fresh Debian 12 root, made from Debian's packages, runs the README's commands as written.
#
# Usage: tests/fresh_root/walk.sh [CACHE_DIR]     (as root; CACHE_DIR defaults to build/fresh-root)
#
# The bare root (debootstrap --variant=minbase bookworm, from the mirror apt already uses) is made
# once and kept in CACHE_DIR/base, the packages apt downloads in CACHE_DIR/archives. Each walk starts
# from a copy of the bare root, puts the committed tree (git archive HEAD) in /root/libdeinterlace
# and runs, in one root shell there, every block marked <!-- fresh-root: NAME --> of the README and
# then of docs/tool.md (the README's tests last); nothing else is installed. apt answers yes (the reader's "Y") and leaves out
# recommended packages, so the packages the README names are the whole list. Then it checks the files
# the blocks say they make. Prints each block's wall time.
# Exit codes: 0 every block ran and made its files, 1 a block failed (it is named), 2 bad usage or
# a missing program.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cache=$(realpath -m "${1:-$repo/build/fresh-root}")
(($# <= 1)) || { echo "usage: tests/fresh_root/walk.sh [CACHE_DIR]" >&2; exit 2; }
die() { echo "walk.sh: $*" >&2; exit 2; }
((EUID == 0)) || die "needs root (debootstrap, chroot, mounts)"
for program in debootstrap unshare chroot git; do
  command -v "$program" >/dev/null || die "$program is not installed (Debian: debootstrap, util-linux, coreutils, git)"
done

# The blocks each document must have, in the order of the walk: each screen installs what it names
# before the tests' packages arrive, so that a package a screen leaves out fails its block.
readme_blocks="core packages|demo|tool on the PATH|tool examples|python|gstreamer|linking|@check_readme_files|tests"
tool_blocks="tool reference examples"

# The bare root, made once.
source "$repo/tests/fresh_root/base.sh"
fresh_root_base "$cache" || die "debootstrap failed"

root=$cache/root
rm -rf "$root"
! grep -q " $cache/" /proc/mounts || die "something is mounted under $cache: unmount it first"
cp -a --one-file-system "$cache/base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cat >"$root/etc/apt/apt.conf.d/90fresh-root" <<'EOF'
APT::Get::Assume-Yes "true";
APT::Install-Recommends "false";
EOF
mkdir -p "$root/root/libdeinterlace"
git -C "$repo" archive HEAD | tar -x -C "$root/root/libdeinterlace"

# The shell blocks of DOCUMENT marked <!-- fresh-root: NAME -->, each after a step that names it,
# in the order NAMES gives (@FUNCTION there calls one of the walk's checks); a marked block NAMES
# leaves out, or a name without its block, fails.
blocks() {  # DOCUMENT NAMES
  awk -v order="$2" -v document="$1" '
    /^<!-- fresh-root: / { name = $0; sub(/^<!-- fresh-root: /, "", name); sub(/ -->$/, "", name)
                           pending = 1; next }
    pending && /^```sh/ { inside = 1; pending = 0; text[name] = ""; next }
    inside && /^```/ { inside = 0; next }
    inside { text[name] = text[name] $0 "\n" }
    END {
      n = split(order, names, "|")
      for (i = 1; i <= n; i++) {
        if (names[i] ~ /^@/) continue
        wanted[names[i]] = 1
        if (!(names[i] in text)) missing = missing " \"" names[i] "\""
      }
      for (name in text) if (!(name in wanted)) extra = extra " \"" name "\""
      if (missing != "" || extra != "") {
        print "walk.sh: " document ": blocks missing:" missing "; blocks the walk does not know:" extra > "/dev/stderr"
        exit 1
      }
      for (i = 1; i <= n; i++)
        if (names[i] ~ /^@/) print substr(names[i], 2)
        else printf "step %c%s%c\n%s", 39, names[i], 39, text[names[i]]
    }
  ' "$root/root/libdeinterlace/$1"
}

# One shell script that runs the blocks in order, as a reader types them into one shell, and names
# the one that fails. The README's files are checked before the tool's reference rewrites some.
script=$root/root/walk-blocks.sh
{
  cat <<'EOF'
set -euo pipefail
trap 'echo "walk.sh: the block \"$block\" failed" >&2' ERR
block= start=$SECONDS
step() { [[ -z $block ]] || echo "== $block: $((SECONDS - start)) s"; block=$1 start=$SECONDS; echo "== $1"; }
# What the README's screens make, checked before the tests' packages change what GStreamer picks.
check_readme_files() {
  step "the README's files"
  for file in deinterlace-demo.png out.mp4 out.y4m out.yuv out-gst.mp4 demo; do
    [[ -s $file ]] || { echo "walk.sh: the README's commands made no $file" >&2; exit 1; }
  done
  frames=$(deinterlace --count-frames out.y4m)
  [[ $frames == 100 ]] || { echo "walk.sh: out.y4m has $frames frames, not 100" >&2; exit 1; }
  video_frames() {
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"
  }
  frames=$(video_frames out.mp4)
  [[ $frames == 50 ]] || { echo "walk.sh: out.mp4 has $frames frames, not 50" >&2; exit 1; }
  # GStreamer's decoder may give fewer frames than ffmpeg's: the element passes on every one it gets.
  gst-launch-1.0 -q filesrc location=in.ts ! decodebin ! videoconvert ! x264enc ! mp4mux ! \
    filesink location=decoded-gst.mp4
  want=$(video_frames decoded-gst.mp4) frames=$(video_frames out-gst.mp4)
  [[ $frames == "$want" ]] || { echo "walk.sh: out-gst.mp4 has $frames frames, not $want" >&2; exit 1; }
}
EOF
  blocks README.md "$readme_blocks"
  blocks docs/tool.md "$tool_blocks"
  echo 'step done'
} >"$script"

echo "== fresh root from $(git -C "$repo" rev-parse --short HEAD), in $root"
start=$SECONDS
# A mount namespace of its own: the mounts go when the walk ends, however it ends. Build and test
# jobs: DEINT_WALK_JOBS, 4 unless told (the build machine is shared).
jobs=${DEINT_WALK_JOBS:-4}
unshare --mount --propagation private --fork bash -euo pipefail -c '
  root=$1 archives=$2
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind "$archives" "$root/var/cache/apt/archives"
  cd "$root/root/libdeinterlace"
  exec env -i HOME=/root TERM=dumb LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    CMAKE_BUILD_PARALLEL_LEVEL=$3 CTEST_PARALLEL_LEVEL=$3 \
    chroot "$root" bash -c "cd /root/libdeinterlace && bash /root/walk-blocks.sh" </dev/null
' walk "$root" "$cache/archives" "$jobs" || { echo "walk.sh: failed after $((SECONDS - start)) s" >&2; exit 1; }
echo "== fresh root: every README block passed in $((SECONDS - start)) s"

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# target-root.sh: a root of Debian's armel, armhf or arm64 packages for cross builds and qemu runs.
#
# Usage: cmake/target-root.sh ARCH [SET]   ARCH: armel | armhf | arm64; SET: base (default) | peers
#   base:  libc, libstdc++, libpng and zlib, GStreamer core/base/good (and bad, for y4menc and
#          interlace) with their -dev packages and gst-launch-1.0, Python 3 with numpy and pytest;
#   peers: base plus ffmpeg, for the benchmark on the emulated target (bench/qemu/).
# Prints the root's path on stdout. The packages come through a private apt state (its own
# sources list, state, cache and architecture), so this machine's dpkg is left as it is; they are
# unpacked with dpkg-deb -x. Each root is cached under $DEINT_ROOT_CACHE (default
# ~/.cache/deinterlace/roots), keyed by its architecture, suites and package list, so a change
# of the list makes a new root and an unchanged one costs a stat.
# The root's DEBIAN/symbols and DEBIAN/shlibs hold those files of all its packages, merged, so that
# dpkg-shlibdeps -S<root> names the target's own packages as the dependencies of a cross-built one.
# Exit codes: 0 root ready, 1 fetching or unpacking failed, 2 bad usage.
set -euo pipefail

arch=${1:-}
set_name=${2:-base}
case "$arch" in armel | armhf | arm64) ;; *)
  echo "usage: $0 armel|armhf|arm64 [base|peers]" >&2
  exit 2
  ;;
esac

packages=(libc6-dev libstdc++-12-dev libpng-dev zlib1g-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  python3 python3-numpy python3-pytest)
case "$set_name" in
  base) ;;
  peers) packages+=(ffmpeg) ;;
  *)
    echo "$0: unknown package set '$set_name' (base or peers)" >&2
    exit 2
    ;;
esac

# The mirrors this machine's apt already uses (deb822 or one-line lists), else Debian's own.
mirror_of() { # suffix of the archive path: "debian" or "debian-security"
  local uri
  uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
    2>/dev/null | grep -oE "https?://[^ ]+/$1/?( |\$)" | head -1 | tr -d ' ') || true
  echo "${uri:-http://deb.debian.org/$1}"
}
mirror=$(mirror_of debian)
security=$(mirror_of debian-security)
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
sources="deb [arch=$arch signed-by=$keyring] ${mirror%/} bookworm main
deb [arch=$arch signed-by=$keyring] ${mirror%/} bookworm-updates main
deb [arch=$arch signed-by=$keyring] ${security%/} bookworm-security main"

cache=${DEINT_ROOT_CACHE:-$HOME/.cache/deinterlace/roots}
# The layout's version goes into the key too: a change of how a root is made rebuilds it.
layout=2
key=$(printf '%s\n' "$layout" "$arch" "$sources" "${packages[@]}" | sha256sum | cut -c1-12)
root="$cache/$arch-$set_name-$key"
# A root made before the merged control files were kept is made again at the same path.
if [[ -f "$root/.complete" && -f "$root/DEBIAN/shlibs" ]]; then
  echo "$root"
  exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/.work-$arch-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/state/lists/partial" "$work/cache/archives/partial" "$work/etc/preferences.d" \
  "$work/root"
: >"$work/state/status"
echo "$sources" >"$work/etc/sources.list"
apt_options=(
  -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
  -o "Dir::Etc::SourceList=$work/etc/sources.list" -o "Dir::Etc::SourceParts=-"
  -o "Dir::Etc::Preferences=-" -o "Dir::Etc::PreferencesParts=$work/etc/preferences.d"
  -o "Dir::State=$work/state" -o "Dir::State::status=$work/state/status"
  -o "Dir::Cache=$work/cache" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root" -o "APT::Install-Recommends=false"
  -o "APT::Get::Download-Only=true" -o "Acquire::Languages=none")

echo "target root: fetching ${#packages[@]} $arch packages and their dependencies" >&2
apt-get "${apt_options[@]}" -qq update >&2
# Against an empty status every dependency is missing, so apt downloads the whole closure.
DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" -qq -y install "${packages[@]}" >&2

debs=("$work"/cache/archives/*.deb)
echo "target root: unpacking ${#debs[@]} packages" >&2
mkdir -p "$work/root/DEBIAN" "$work/control"
: >"$work/root/DEBIAN/symbols"
: >"$work/root/DEBIAN/shlibs"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$work/root"
  rm -rf "$work/control"/*
  dpkg-deb -e "$deb" "$work/control"
  for file in symbols shlibs; do
    [[ ! -f "$work/control/$file" ]] || cat "$work/control/$file" >>"$work/root/DEBIAN/$file"
  done
done

# Absolute links (libm.so, alternatives) are made relative, so they stay inside the root for the
# linker and for qemu -L.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  [[ $target == /* ]] || continue
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$work/root$target")" "$link"
done < <(find "$work/root" -type l -print0)

# The links that maintainer scripts make through alternatives (BLAS and LAPACK, which numpy
# loads), as an install would.
for dir in "$work"/root/usr/lib/*/blas "$work"/root/usr/lib/*/lapack; do
  [[ -d $dir ]] || continue
  for library in "$dir"/lib*.so.*; do
    [[ -e "$dir/../${library##*/}" ]] || ln -s "${dir##*/}/${library##*/}" "$dir/../${library##*/}"
  done
done

printf '%s\n' "${packages[@]}" >"$work/root/.packages"
touch "$work/root/.complete"
# A root remade at its own path is swapped, not removed first, so programs running in it meanwhile
# keep their files.
[[ ! -e "$root" ]] || mv "$root" "$work/old"
mv "$work/root" "$root"
# Roots of an older list or layout of this architecture and set are left behind: removed.
for old in "$cache/$arch-$set_name-"*; do
  [[ $old == "$root" ]] || rm -rf "$old"
done
echo "$root"

# SPDX-License-Identifier: BSD-2-Clause
# base.sh: the bare Debian 12 root that walk.sh and tests/packages/check.sh start from (sourced).
# shellcheck shell=bash
#
# fresh_root_base CACHE_DIR: makes CACHE_DIR/base once (debootstrap --variant=minbase bookworm,
# from the mirror apt already uses), the packages it downloads kept in CACHE_DIR/archives, which
# the walks bind to their roots' apt cache. Returns 1 when debootstrap fails (its log's tail on
# stderr). Needs root and debootstrap.

# The first Debian mirror of apt's sources that serves bookworm.
fresh_root_mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk '$1 == "deb" && $0 ~ / bookworm / { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }')
  [[ -n $uri ]] || uri=$(awk 'BEGIN { RS = ""; FS = "\n" }
        /Suites:[^\n]*bookworm( |$|\n)/ && /URIs:/ {
          for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, f, " "); print f[2]; exit } }' \
        /etc/apt/sources.list.d/*.sources 2>/dev/null)
  echo "${uri:-http://deb.debian.org/debian}"
}

fresh_root_base() {
  local cache=$1 start=$SECONDS
  mkdir -p "$cache/archives/partial"
  [[ ! -e $cache/base/.complete ]] || return 0
  rm -rf "$cache/base"
  echo "== debootstrap bookworm from $(fresh_root_mirror)"
  # In a mount namespace of its own, so that the /proc it mounts in the root goes with it.
  unshare --mount --propagation private \
    debootstrap --variant=minbase --cache-dir="$cache/archives" bookworm "$cache/base" \
    "$(fresh_root_mirror)" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log" >&2; return 1; }
  touch "$cache/base/.complete"
  echo "== debootstrap: $((SECONDS - start)) s"
}

#!/usr/bin/env bash
# The compiler launcher: every unit goes through ccache except a precompiled header, which
# each build folder makes for itself. A header restored from the cache would carry the paths
# of the folder that first built it, so every unit using it would list files that do not
# exist here, and ccache could neither match nor store those units. A header built here gets
# a checksum of what went into it (the command with this folder's root taken out, the
# compiler, and every file it read), which ccache hashes in place of the header's own bytes,
# so the units that use it still hit the cache across clones.
set -euo pipefail
emit_pch="" out="" dep="" prev=""
for arg in "$@"; do
  case "$prev" in
    -o) out="$arg" ;;
    -MF) dep="$arg" ;;
  esac
  [ "$arg" = "-emit-pch" ] && emit_pch=1
  prev="$arg"
done
if [ -z "$emit_pch" ] || [ -z "$out" ] || [ -z "$dep" ]; then
  exec "${QV_CCACHE:-ccache}" "$@"
fi

# A failed build must not leave the previous header's checksum behind.
rm -f "$out.sum"
"$@"
root="${CCACHE_BASEDIR:-}"
unroot() {
  local line
  while IFS= read -r line; do
    if [ -n "$root" ]; then line="${line//"$root"/.}"; fi
    printf '%s\n' "$line"
  done
}
{
  printf '%s\n' "$@" | unroot
  "$1" --version
  sed -e '1s/^[^:]*://' -e 's/\\$//' "$dep" | tr -s ' \t' '\n\n' | sed '/^$/d' | sort -u |
    xargs -r -d '\n' sha256sum | unroot
} | sha256sum | cut -d' ' -f1 >"$out.sum.tmp"
mv -f "$out.sum.tmp" "$out.sum"

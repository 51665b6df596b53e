#!/usr/bin/env bash
# What CI costs on this machine: clones a commit (HEAD by default) twice, into two folders
# of different names, builds everything CI builds in the first (warming ccache as a session
# that built the commit would), then runs .ci/run in the second as CI does (CI=true, no
# standard input) and prints each stage's wall and CPU time and the ccache hit rate of that
# run. --cold skips the first clone and runs CI against an empty cache of its own.
#
#   scripts/ci-cost.sh [--cold] [--keep] [--cores LIST] [commit]
#
# Pin it to fewer cores to see a small CI machine: taskset -c 0,1 scripts/ci-cost.sh
# --cores 0,1 pins only the measured run, so the warming build may use the whole machine.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cold=""
keep=""
cores_list=""
commit="HEAD"
while [ $# -gt 0 ]; do
  case "$1" in
    --cold) cold=1; shift ;;
    --keep) keep=1; shift ;;
    --cores) [ $# -ge 2 ] || { echo "ci-cost: --cores needs a list, e.g. 0,1" >&2; exit 2; }
             cores_list="$2"; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "ci-cost: unknown option $1" >&2; exit 2 ;;
    *) commit="$1"; shift ;;
  esac
done

sha="$(git -C "$root" rev-parse --verify "$commit^{commit}")"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/qv-ci-cost.XXXXXX")"
cleanup() { if [ -z "$keep" ]; then rm -rf "$tmp"; else echo "ci-cost: kept $tmp"; fi; }
trap cleanup EXIT

# CI runs with shared/ beside the clone; so do both clones here.
shared="$(cd "$root/.." && pwd)/shared"
clone() {
  local dest="$1"
  mkdir -p "$dest"
  git clone --quiet --no-checkout --shared "$(git -C "$root" rev-parse --path-format=absolute --git-common-dir)" "$dest/main"
  git -C "$dest/main" -c advice.detachedHead=false checkout --quiet --detach "$sha"
  [ -d "$shared" ] && ln -s "$shared" "$dest/shared"
}

pin=()
if [ -n "$cores_list" ]; then
  pin=(taskset -c "$cores_list")
  cores="$("${pin[@]}" nproc)"
else
  cores="$(nproc)"
fi
echo "ci-cost: $sha, measured run on $cores core(s)"

if [ -n "$cold" ]; then
  # The build folders' compiler launcher keeps the cache under $HOME.
  export HOME="$tmp/home"
  mkdir -p "$HOME"
else
  clone "$tmp/first-clone"
  echo "ci-cost: building every CI folder in the first clone"
  start=$(date +%s)
  (cd "$tmp/first-clone/main" && QV_BUILD_ONLY=1 bash scripts/test.sh </dev/null >"$tmp/first.log" 2>&1) || {
    echo "ci-cost: the first clone's build failed:"; tail -n 40 "$tmp/first.log"; exit 1; }
  echo "ci-cost: first clone built in $(( $(date +%s) - start )) s"
  # Its objects are in the cache now; its folders would only double the disk the run needs.
  [ -n "$keep" ] || rm -rf "$tmp/first-clone"
fi

ccache_dir="$HOME/.cache/ccache"
mkdir -p "$ccache_dir"
CCACHE_DIR="$ccache_dir" ccache -z >/dev/null

clone "$tmp/second-clone-elsewhere"
echo "ci-cost: running .ci/run in the second clone"
start=$(date +%s)
status=0
(cd "$tmp/second-clone-elsewhere/main" && "${pin[@]}" env CI=true bash .ci/run </dev/null >"$tmp/ci.log" 2>&1) || status=$?
total=$(( $(date +%s) - start ))

grep '^test.sh: stage ' "$tmp/ci.log" | sed 's/^test.sh: /ci-cost: /'
CCACHE_DIR="$ccache_dir" ccache --print-stats 2>/dev/null | awk -F'\t' '
  $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
  $1 == "cache_miss" { misses += $2 }
  END { n = hits + misses; if (n) printf "ci-cost: ccache %d of %d compiles hit (%.1f %%)\n", hits, n, 100 * hits / n }'
echo "ci-cost: .ci/run took $total s ($(( total / 60 )) min) and exited $status"
if [ "$status" -ne 0 ]; then tail -n 60 "$tmp/ci.log"; fi
exit "$status"

#!/usr/bin/env bash
# Runs every built fuzz target for a few seconds each, from its seed corpus when it has one.
# Targets run side by side, one per core (fewer when memory is short: each may take up to its
# 2 GB limit); each one's report is printed whole when it ends, never interleaved.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-10}"
shopt -s nullglob

jobs="${QV_FUZZ_JOBS:-$(nproc)}"
available_mb="$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || echo 0)"
if [ "$available_mb" -gt 0 ] && [ $((available_mb / 2048)) -lt "$jobs" ]; then
  jobs=$((available_mb / 2048))
fi
[ "$jobs" -ge 1 ] || jobs=1

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

# build-fuzz-tsan holds the targets that also run under ThreadSanitizer (those with threads of
# their own); its first report stops the run.
run_one() {
  local bin="$1" index="$2"
  local name label work
  name="$(basename "$bin")"
  label="$name"
  case "$bin" in */build-fuzz-tsan/*) label="$name under ThreadSanitizer" ;; esac
  work="$(mktemp -d)"
  local seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  if TSAN_OPTIONS="halt_on_error=1" "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
       -artifact_prefix="$work/" "$work" "${seeds[@]}" >"$work/log" 2>&1; then
    echo "fuzz: $label for ${seconds}s: passed" >"$results/$index.out"
  else
    { echo "fuzz: $label for ${seconds}s: FAILED"; tail -n 40 "$work/log"; } >"$results/$index.out"
    touch "$results/$index.failed"
  fi
  rm -rf "$work"
  cat "$results/$index.out"
}

targets=("$root"/build-fuzz/bin/fuzz_* "$root"/build-fuzz-tsan/bin/fuzz_*)
echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
running=0
index=0
for bin in "${targets[@]}"; do
  index=$((index + 1))
  run_one "$bin" "$index" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=("$results"/*.failed)
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: ${#failed[@]} of ${#targets[@]} targets FAILED:"
  for f in "${failed[@]}"; do head -n 1 "${f%.failed}.out"; done
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets passed"

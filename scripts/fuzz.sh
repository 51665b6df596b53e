#!/usr/bin/env bash
# Runs every built fuzz target for a few seconds each, from its seed corpus when it has one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-10}"
shopt -s nullglob
status=0
# build-fuzz-tsan holds the targets that also run under ThreadSanitizer (those with threads of
# their own); its first report stops the run.
for bin in "$root"/build-fuzz/bin/fuzz_* "$root"/build-fuzz-tsan/bin/fuzz_*; do
  name="$(basename "$bin")"
  label="$name"
  case "$bin" in */build-fuzz-tsan/*) label="$name under ThreadSanitizer" ;; esac
  work="$(mktemp -d)"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  echo "fuzz: $label for ${seconds}s"
  if ! TSAN_OPTIONS="halt_on_error=1" "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
        -artifact_prefix="$work/" "$work" "${seeds[@]}" >"$work/log" 2>&1; then
    echo "fuzz: $label FAILED"; tail -n 40 "$work/log"; status=1
  fi
  rm -rf "$work"
done
exit $status

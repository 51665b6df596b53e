#!/usr/bin/env bash
# Installs what is missing, builds, runs the fuzz targets briefly, then every test.
# Each stage ends with a line "test.sh: stage <name>: wall W s, CPU C s" (CPU counts every
# process the stage ran). QV_BUILD_ONLY=1 builds every folder a run needs and runs nothing,
# which is how scripts/ci-cost.sh warms the cache.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Runs "$@" as the stage named $1 and reports its wall and CPU time; a failed stage fails the run.
stage() {
  local name="$1"; shift
  local start end before after status=0
  start="$(date +%s.%N)"
  before="$(children_cpu)"
  "$@" || status=$?
  end="$(date +%s.%N)"
  after="$(children_cpu)"
  awk -v n="$name" -v s="$start" -v e="$end" -v b="$before" -v a="$after" \
    'BEGIN { printf "test.sh: stage %s: wall %.0f s, CPU %.0f s\n", n, e - s, a - b }'
  return "$status"
}
# CPU seconds used so far by this shell's finished children and theirs (user + system), read
# from the shell's own /proc entry (fields 16 and 17 after the command name, in clock ticks).
children_cpu() {
  local stat ticks
  stat="$(cat /proc/$$/stat)"
  ticks="$(getconf CLK_TCK)"
  echo "${stat##*) }" | awk -v t="$ticks" '{ printf "%.1f", ($14 + $15) / t }'
}

stage setup "$root/scripts/setup.sh"

# A failed parallel build buries its error under the other jobs' output: build again one
# job at a time so that the error is the last thing printed (and a passing retry says so).
build_or_explain() {
  local dir="$1"; shift
  if "$@"; then return 0; fi
  echo "test.sh: the build in $dir failed; building again with one job to show the error" >&2
  df -h "$root" >&2 || true
  # pipefail makes the pipeline fail with the build.
  if cmake --build "$dir" -j1 2>&1 | grep -v -e 'warning:' -e '^ *[~^]' | tail -n 80; then
    echo "test.sh: the one-job build passed" >&2
    return 0
  fi
  return 1
}

stage build build_or_explain build "$root/scripts/build.sh"

# Fuzz targets need an instrumented clang build of the core libraries; it lives in its own
# folder so the main build stays uninstrumented.
fuzz_builds() {
  if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON >/dev/null || return 1
  fi
  build_or_explain build-fuzz cmake --build build-fuzz --target qv_fuzz_all ${QV_JOBS:+-j "$QV_JOBS"} || return 1
  # The terminal's screen, fed by its parse thread while another thread reads it, once more
  # under ThreadSanitizer.
  if [ ! -f build-fuzz-tsan/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON \
      -DQV_FUZZ_SANITIZERS=thread >/dev/null || return 1
  fi
  build_or_explain build-fuzz-tsan cmake --build build-fuzz-tsan --target fuzz_terminal_screen ${QV_JOBS:+-j "$QV_JOBS"}
}
if [ -z "${QV_SKIP_FUZZ:-}" ] && command -v clang++ >/dev/null && grep -rqs qv_add_fuzz fuzz/*/CMakeLists.txt fuzz/*/*/CMakeLists.txt; then
  stage fuzz-build fuzz_builds
  if [ -z "${QV_BUILD_ONLY:-}" ]; then
    stage fuzz-run "$root/scripts/fuzz.sh" "${QV_FUZZ_SECONDS:-10}"
  fi
fi

export QT_QPA_PLATFORM=offscreen
# Setup ran above, so a test that needs the pinned Node packages fails rather than skips.
export QV_REQUIRE_NODE_PACKAGES=1
if [ -z "${QV_BUILD_ONLY:-}" ]; then
  stage suite xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
fi

# The whole suite again, built with AddressSanitizer and UBSan in its own folder (clang,
# the shared precompiled headers and ccache, as the main build; no benchmarks). Every report
# stops the test that made it. QV_SKIP_SANITIZERS=1 leaves the stage out of a local run; CI
# runs it.
if [ -z "${QV_SKIP_SANITIZERS:-}" ] && command -v clang++ >/dev/null; then
  if [ ! -f build-asan/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF >/dev/null
  fi
  stage sanitizer-build build_or_explain build-asan cmake --build build-asan ${QV_JOBS:+-j "$QV_JOBS"}
  if [ -z "${QV_BUILD_ONLY:-}" ]; then
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan-suppressions.txt" \
    stage sanitizer-suite xvfb-run -a -s "-screen 0 1920x1080x24" \
      ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 1800
  fi
fi

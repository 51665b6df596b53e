#!/usr/bin/env bash
# Installs what is missing, builds, runs the fuzz targets briefly, then every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"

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

build_or_explain build "$root/scripts/build.sh"

# Fuzz targets need an instrumented clang build of the core libraries; it lives in its own
# folder so the main build stays uninstrumented.
if [ -z "${QV_SKIP_FUZZ:-}" ] && command -v clang++ >/dev/null && grep -rqs qv_add_fuzz fuzz/*/CMakeLists.txt fuzz/*/*/CMakeLists.txt; then
  if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON >/dev/null
  fi
  build_or_explain build-fuzz cmake --build build-fuzz --target qv_fuzz_all ${QV_JOBS:+-j "$QV_JOBS"}
  # The terminal's screen, fed by its parse thread while another thread reads it, once more
  # under ThreadSanitizer.
  if [ ! -f build-fuzz-tsan/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON \
      -DQV_FUZZ_SANITIZERS=thread >/dev/null
  fi
  build_or_explain build-fuzz-tsan cmake --build build-fuzz-tsan --target fuzz_terminal_screen ${QV_JOBS:+-j "$QV_JOBS"}
  "$root/scripts/fuzz.sh" "${QV_FUZZ_SECONDS:-10}"
fi

export QT_QPA_PLATFORM=offscreen
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600

# The whole suite again, built with AddressSanitizer and UBSan in its own folder (clang,
# the shared precompiled headers and ccache, as the main build). Every report stops the test
# that made it. QV_SKIP_SANITIZERS=1 leaves the stage out of a local run; CI runs it.
if [ -z "${QV_SKIP_SANITIZERS:-}" ] && command -v clang++ >/dev/null; then
  if [ ! -f build-asan/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF >/dev/null
  fi
  build_or_explain build-asan cmake --build build-asan ${QV_JOBS:+-j "$QV_JOBS"}
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan-suppressions.txt" \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 1800
fi

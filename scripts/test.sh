#!/usr/bin/env bash
# Installs what is missing, builds, runs the fuzz targets briefly, then every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"

# Fuzz targets need an instrumented clang build of the core libraries; it lives in its own
# folder so the main build stays uninstrumented.
if [ -z "${QV_SKIP_FUZZ:-}" ] && command -v clang++ >/dev/null && grep -rqs qv_add_fuzz fuzz/*/CMakeLists.txt fuzz/*/*/CMakeLists.txt; then
  if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON >/dev/null
  fi
  cmake --build build-fuzz --target qv_fuzz_all ${QV_JOBS:+-j "$QV_JOBS"}
  "$root/scripts/fuzz.sh" "${QV_FUZZ_SECONDS:-10}"
fi

export QT_QPA_PLATFORM=offscreen
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600

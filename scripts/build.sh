#!/usr/bin/env bash
# Configures (once) and builds the app, tests and benchmarks into build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ ! -f build/build.ninja ]; then
  # Clang reads a precompiled header lazily, GCC loads all of it into every unit; with the
  # shared headers that makes a clean build cost a fraction of the CPU time under clang.
  # An explicit CXX still wins.
  if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null; then
    export CC=clang CXX=clang++
  fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
cmake --build build ${QV_JOBS:+-j "$QV_JOBS"}

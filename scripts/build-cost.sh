#!/usr/bin/env bash
# What a cold build costs: clones a commit (default HEAD) into a temporary folder, builds
# everything CI builds there with ccache off (the main build, then the instrumented fuzz
# build and the sanitizer build of the suite as scripts/test.sh does) and prints, for each
# build, wall and CPU seconds, CPU seconds per 1,000 lines of C++, where Ninja's log says the
# time went, and the ten slowest translation units.
#
#   scripts/build-cost.sh [-j jobs] [--keep] [commit]
#
# jobs defaults to QV_JOBS, else the number of cores. Pin it to fewer cores with taskset
# (taskset -c 0,1 scripts/build-cost.sh -j 2) to see what a small CI machine would take.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${QV_JOBS:-$(nproc)}"
keep=""
commit="HEAD"
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs="$2"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "build-cost: unknown option $1" >&2; exit 2 ;;
    *) commit="$1"; shift ;;
  esac
done

sha="$(git -C "$root" rev-parse --verify "$commit^{commit}")"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/qv-build-cost.XXXXXX")"
cleanup() { if [ -z "$keep" ]; then rm -rf "$tmp"; else echo "build-cost: kept $tmp"; fi; }
trap cleanup EXIT

src="$tmp/src"
git clone --quiet --no-checkout --shared "$(git -C "$root" rev-parse --path-format=absolute --git-common-dir)" "$src"
git -C "$src" -c advice.detachedHead=false checkout --quiet --detach "$sha"
# The icon set is not in git (scripts/setup.sh fetches it); the clone borrows ours.
if [ -d "$root/third_party/lucide-static" ]; then
  mkdir -p "$src/third_party"
  ln -s "$root/third_party/lucide-static" "$src/third_party/lucide-static"
fi

lines="$(cd "$src" && find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 \
  | xargs -0 cat | wc -l)"

export CCACHE_DISABLE=1

# Prints the cost of one build folder: rusage from /usr/bin/time, step times from .ninja_log.
report() {
  local name="$1" dir="$2" times="$3"
  read -r wall user sys <"$times"
  awk -v name="$name" -v wall="$wall" -v user="$user" -v sys="$sys" -v lines="$lines" '
    BEGIN { FS = "\t" }
    /^#/ { next }
    {
      # One line per output; a step with several outputs repeats its times, so count it once.
      key = $1 SUBSEP $2 SUBSEP $5
      if (key in seen) next
      seen[key] = 1
      ms = $2 - $1; out = $4
      if (out ~ /\.(o|gch|pch)$/) { kind = "compile"; units[out] = ms; nunits++ }
      else if (out ~ /\.a$/) kind = "archive"
      else if (out ~ /(^|\/)bin\/[^\/.]+$/ || out ~ /\.so$/) kind = "link"
      else kind = "generate"
      total[kind] += ms; count[kind]++
    }
    END {
      cpu = user + sys
      printf "%s build\n", name
      printf "  wall %.0f s, CPU %.0f s (user %.0f, system %.0f), %d lines of C++: %.1f CPU s per 1,000 lines\n",
        wall, cpu, user, sys, lines, cpu * 1000 / lines
      printf "  ninja steps (summed wall time):"
      n = split("compile link archive generate", kinds, " ")
      for (i = 1; i <= n; i++) if (count[kinds[i]])
        printf " %s %.0f s (%d)%s", kinds[i], total[kinds[i]] / 1000, count[kinds[i]], i < n ? "," : ""
      printf "\n  ten slowest units:\n"
      for (out in units) printf "%d\t%s\n", units[out], out > unitsfile
    }' unitsfile="$tmp/$name.units" "$dir/.ninja_log"
  sort -rn "$tmp/$name.units" | awk -F'\t' 'NR <= 10 { printf "    %6.1f s  %s\n", $1 / 1000, $2 }'
}

echo "build-cost: commit ${sha:0:7}, $jobs jobs, ccache off, in $tmp"
echo "build-cost: load before: $(uptime | sed 's/.*load average/load average/')"

# The main build goes through the clone's own scripts/build.sh, so its compiler and settings
# are those CI used at that commit.
/usr/bin/time -f '%e %U %S' -o "$tmp/main.time" \
  env QV_JOBS="$jobs" "$src/scripts/build.sh" -DQV_NO_CCACHE=ON >"$tmp/main-build.log" 2>&1 \
  || { tail -40 "$tmp/main-build.log"; echo "build-cost: main build failed" >&2; exit 1; }
report main "$src/build" "$tmp/main.time"

if command -v clang++ >/dev/null && grep -rqs qv_add_fuzz "$src"/fuzz/*/CMakeLists.txt "$src"/fuzz/*/*/CMakeLists.txt; then
  CC=clang CXX=clang++ cmake -S "$src" -B "$src/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_FUZZ=ON -DQV_NO_CCACHE=ON >"$tmp/fuzz-configure.log"
  /usr/bin/time -f '%e %U %S' -o "$tmp/fuzz.time" \
    cmake --build "$src/build-fuzz" --target qv_fuzz_all -j "$jobs" >"$tmp/fuzz-build.log" 2>&1 \
    || { tail -40 "$tmp/fuzz-build.log"; echo "build-cost: fuzz build failed" >&2; exit 1; }
  report fuzz "$src/build-fuzz" "$tmp/fuzz.time"
else
  echo "fuzz build skipped: no clang++ or no fuzz targets"
fi

if command -v clang++ >/dev/null && grep -qs QV_SANITIZE "$src/cmake/Options.cmake"; then
  CC=clang CXX=clang++ cmake -S "$src" -B "$src/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF -DQV_NO_CCACHE=ON >"$tmp/asan-configure.log"
  /usr/bin/time -f '%e %U %S' -o "$tmp/asan.time" \
    cmake --build "$src/build-asan" -j "$jobs" >"$tmp/asan-build.log" 2>&1 \
    || { tail -40 "$tmp/asan-build.log"; echo "build-cost: sanitizer build failed" >&2; exit 1; }
  report sanitizer "$src/build-asan" "$tmp/asan.time"
else
  echo "sanitizer build skipped: no clang++ or no sanitizer option"
fi

shopt -s nullglob
awk -v lines="$lines" '{ wall += $1; cpu += $2 + $3 }
  END { printf "everything CI builds\n  wall %.0f s, CPU %.0f s: %.1f CPU s per 1,000 lines\n", wall, cpu, cpu * 1000 / lines }' \
  "$tmp"/*.time
echo "build-cost: load after: $(uptime | sed 's/.*load average/load average/')"

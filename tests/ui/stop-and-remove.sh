# Sourced by the real-app walkthroughs. The app still saves its session while it answers
# SIGTERM, so the scratch folder goes only after every process has gone; a late write can
# still race the removal, which must not fail the run.
# Usage: stop_and_remove <folder> <pid>...
stop_and_remove() {
  local dir=$1 p; shift
  for p in "$@"; do kill "$p" 2>/dev/null || true; done
  for p in "$@"; do
    for _ in $(seq 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  done
  for _ in 1 2 3; do rm -rf "$dir" 2>/dev/null && break; sleep 0.5; done
  return 0
}

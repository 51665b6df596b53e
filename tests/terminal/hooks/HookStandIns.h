#pragma once

// Stand-ins for Claude Code and Codex that run the hooks they are given the way the real
// tools do, for each JSON payload line of the file $HOOK_PAYLOADS; with $HOOK_THEN_WAIT set
// they then wait for a line on standard input (the user quitting the tool). And a curl that
// records its command lines in $CURL_ARGV_LOG before handing over to the real one.

namespace qv::test {

// Runs the hook command of its --settings file through sh once per line of $HOOK_PAYLOADS,
// with the line on standard input, as Claude Code does for each hook event.
inline constexpr const char* kClaudeStandIn = R"sh(#!/bin/sh
settings=
while [ $# -gt 0 ]; do
  case "$1" in --settings) settings="$2"; shift ;; esac
  shift
done
command=$(sed -n 's/.*"command":"\([^"]*\)".*/\1/p' "$settings")
[ -n "$command" ] || exit 3
while IFS= read -r payload; do
  printf '%s' "$payload" | sh -c "$command" || exit 4
done < "$HOOK_PAYLOADS"
[ -z "$HOOK_THEN_WAIT" ] || read -r _
)sh";

// Runs the program named by its "-c notify=[...]" argument once per line of $HOOK_PAYLOADS,
// with the line as its only argument, as Codex does when a turn completes.
inline constexpr const char* kCodexStandIn = R"sh(#!/bin/sh
notify=
while [ $# -gt 0 ]; do
  case "$1" in -c) notify="$2"; shift ;; esac
  shift
done
program=$(printf '%s' "$notify" | sed -n 's/^notify=\["\(.*\)"\]$/\1/p')
[ -x "$program" ] || exit 3
while IFS= read -r payload; do
  "$program" "$payload" || exit 4
done < "$HOOK_PAYLOADS"
[ -z "$HOOK_THEN_WAIT" ] || read -r _
)sh";

// Records every command line it is given, then hands over to the real curl.
inline constexpr const char* kCurlShim = R"sh(#!/bin/sh
printf '%s\n' "$*" >> "$CURL_ARGV_LOG"
exec /usr/bin/curl "$@"
)sh";

} // namespace qv::test

#!/usr/bin/env bash
# Tries adding a workspace as a new user would, under a real window manager on a private X
# display with fresh HOME and XDG folders: switch to code mode, press the sidebar's "+",
# pick a folder in the dialog, quit; start again and find the workspace listed and selected,
# with workspaces.json owner-only in an owner-only folder.
# Usage: new-user-workspace.sh <app binary> [screenshot folder]   (run under xvfb-run)
set -euo pipefail
APP=$1
# The instrumented (sanitizer) build runs several times slower: the pauses that let the
# window draw between steps stretch with it.
scale=1
case "$APP" in *build-asan*) scale=4 ;; esac
nap() { sleep "$(awk -v s="$1" -v k="$scale" 'BEGIN { print s * k }')"; }
SHOTS=${2:-}
for tool in openbox xdotool xprop import; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh"; exit 1; }
done

root=$(mktemp -d)
export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data XDG_RUNTIME_DIR=$root/run
mkdir -p "$HOME/demo" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR

pids=()
source "$(dirname "$0")/../stop-and-remove.sh"
cleanup() { stop_and_remove "$root" "${pids[@]}"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$root/app.log" ] && tail -20 "$root/app.log"; exit 1; }
shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/$1.png" || true; }
waitfor() { # <seconds> <command...>
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.1; done
}
find_window() { wid=$(xdotool search --onlyvisible --name '^Quorvantel One' 2>/dev/null | head -1); [ -n "$wid" ]; }
store() { find "$XDG_DATA_HOME" -name workspaces.json 2>/dev/null | head -1; }
prefs() { find "$XDG_CONFIG_HOME" -name preferences.json 2>/dev/null | head -1; }
listed() { local f; f=$(store); [ -n "$f" ] && grep -q '"~/demo"' "$f"; }
selected() { local f; f=$(prefs); [ -n "$f" ] && grep -q "\"qvone.selectedWorkspace\": *\"$HOME/demo\"" "$f"; }
# The pixel colour at a window point, as "r,g,b".
pixel() { import -window "$wid" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -1 | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'; }

openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
waitfor 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "no window manager"

start_app() {
  "$APP" >>"$root/app.log" 2>&1 & app=$!; pids+=($app)
  waitfor 30 find_window || fail "no window"
  xdotool windowactivate --sync "$wid" || true
  nap 2 # the launch overlay plays, then the signed-in surface shows
}
# The work-mode toggle sits at the title bar's centre; Code is its middle segment.
code_mode() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --window "$wid" $((WIDTH / 2)) 20 click 1
  nap 0.5
}

start_app
code_mode
shot new-user-1-code-mode
# The header's add button: the sidebar is 232 wide from x=8, the button 24 wide pulled 8
# into the 16-point trailing padding; the header sits under five navigation rows.
plus_x=$((8 + 232 - 16 + 8 - 12))
# The dialog is centred in the window. Just inside its top-left corner (its header) and on the
# left of its list, it draws otherwise than the empty content behind it, which tells when it
# is up on a slow machine.
eval "$(xdotool getwindowgeometry --shell "$wid")"
cx=$((WIDTH / 2)); cy=$((HEIGHT / 2))
# Code mode with no workspace shows the blue "Add Workspace" button right of and below the
# window's centre; until it shows, the launch overlay may still swallow clicks.
bluish() { local p; p=$(pixel "$1" "$2"); [ -n "$p" ] && awk -v p="$p" 'BEGIN { split(p, c, ","); exit !(c[3] > c[1] + 60) }'; }
code_ready() { bluish $((cx + 60)) $((cy + 64)) || bluish $((cx + 184)) $((cy + 64)); } # either end of it
for attempt in 1 2 3 4; do
  waitfor $((4 * scale)) code_ready && break
  code_mode
done
code_ready || fail "code mode did not show its empty state ($(pixel $((cx + 60)) $((cy + 64))) at $((cx + 60)),$((cy + 64)))"
nap 0.5
behind_header=$(pixel $((cx - 280)) $((cy - 180)))
behind_list=$(pixel $((cx - 290)) $((cy + 60)))
dialog_up() {
  [ "$(pixel $((cx - 280)) $((cy - 180)))" != "$behind_header" ] &&
    [ "$(pixel $((cx - 290)) $((cy + 60)))" != "$behind_list" ]
}
for attempt in 1 2 3; do
  xdotool mousemove --window "$wid" "$plus_x" "${QV_PLUS_Y:-248}" click 1
  waitfor $((4 * scale)) dialog_up && break
done
dialog_up || fail "the folder dialog did not open (header $(pixel $((cx - 280)) $((cy - 180))) was $behind_header, list $(pixel $((cx - 290)) $((cy + 60))) was $behind_list)"
nap 1 # the folder's listing is read after the dialog shows
shot new-user-2-dialog
# It opens on the home folder, where "demo" is the only entry: pick it and confirm.
xdotool mousemove --window "$wid" $((cx - 226)) $((cy - 72)) click 1
nap 0.3
xdotool mousemove --window "$wid" $((cx + 120)) $((cy + 166)) click 1
waitfor $((10 * scale)) listed || { shot new-user-2-not-stored; fail "the chosen folder was not stored"; }
waitfor 10 selected || fail "the added workspace was not selected"
nap 0.5
shot new-user-3-added

# Quit with the window's close button, at the trailing edge.
xdotool mousemove --window "$wid" $((WIDTH - 21)) 20 click 1
waitfor 15 sh -c "! kill -0 $app 2>/dev/null" || fail "the app did not quit"

file=$(store)
[ "$(stat -c %a "$file")" = 600 ] || fail "workspaces.json is $(stat -c %a "$file"), not 600"
[ "$(stat -c %a "$(dirname "$file")")" = 700 ] || fail "its folder is $(stat -c %a "$(dirname "$file")"), not 700"

start_app
code_mode
shot new-user-4-restarted
# The first row, selected, stands out from the empty panel below the list.
row=$(pixel 60 281); empty=$(pixel 60 500)
[ -n "$row" ] && [ "$row" != "$empty" ] || fail "no selected workspace row after the restart ($row vs $empty)"
listed && selected || fail "the workspace was lost over the restart"
echo "the workspace was added through the dialog, listed and selected after a restart"

# A damaged list at start-up: the good entries are listed, the original is set aside byte for
# byte, and nothing is written over it.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH - 21)) 20 click 1
waitfor 15 sh -c "! kill -0 $app 2>/dev/null" || fail "the app did not quit"
printf '[{"path": "~/demo", "icon": "folder", "addedAt": "2026-01-02T03:04:05Z"},\n {"path": "~/gone", "addedAt": 7},\n {"path": "/srv/two", "icon": "globe", "addedAt": "2026-01-02T03:04:05Z"}]' >"$file"
damaged=$(cat "$file")
start_app
code_mode
shot new-user-5-damaged
copy=$(find "$(dirname "$file")" -name 'workspaces.corrupt-*.json' | head -1)
[ -n "$copy" ] && [ "$(cat "$copy")" = "$damaged" ] || fail "the damaged original was not set aside"
[ "$(cat "$file")" = "$damaged" ] || fail "the damaged list was written over at start-up"
echo "PASS: a damaged list is salvaged at start-up and its original kept"

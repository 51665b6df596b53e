#!/usr/bin/env bash
# Tries the window as a new user would, under a real window manager on a private X display:
# drags the title area, resizes from a corner down to the minimum, uses the three window
# buttons, opens the menu and chooses its entries, and presses each chord.
# Usage: window-manager-walkthrough.sh <app binary>   (run under xvfb-run)
set -euo pipefail
APP=$1
for tool in openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh"; exit 1; }
done

home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR

pids=()
source "$(dirname "$0")/../stop-and-remove.sh"
cleanup() { stop_and_remove "$home" "${pids[@]}"; }
trap cleanup EXIT
[ -n "${QV_WALKTHROUGH_LOG:-}" ] && trap 'cat "$home/app.log"; cleanup' EXIT

fail() { echo "FAIL: $*"; exit 1; }
# The search can first meet a window the app drops a moment later (it maps short-lived ones
# while it starts), so a window gone from under a query is looked up again once.
geometry() {
  local shell
  shell=$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null) || { find_window; shell=$(xdotool getwindowgeometry --shell "$wid"); }
  eval "$shell"
}
at() { # <x> <y> [further xdotool commands]: moves the pointer to a point of the window
  xdotool mousemove --window "$wid" "$@" 2>/dev/null || { find_window; xdotool mousemove --window "$wid" "$@"; }
}
waitfor() { # <seconds> <command...>
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.1; done
}
# Polls the window's geometry until the condition holds; the window manager and a busy
# machine take their time.
geometry_until() { # <seconds> <condition on X Y WIDTH HEIGHT>
  local until=$((SECONDS + $1))
  while :; do geometry; eval "$2" && return 0; [ $SECONDS -lt $until ] || return 1; sleep 0.1; done
}
zoom() { sed -n 's/.*"qvone.zoom": *\([0-9.]*\).*/\1/p' "$(find "$XDG_CONFIG_HOME" -name preferences.json | head -1)" 2>/dev/null; }

openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
waitfor 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "no window manager"

"$APP" >"$home/app.log" 2>&1 & app=$!; pids+=($app)
# A search walks every window; one that vanishes meanwhile (the app maps and drops short-lived
# windows while it starts) fails that search, so it is tried again.
find_window() { wid=$(xdotool search --onlyvisible --name '^Quorvantel One' 2>/dev/null | head -1); [ -n "$wid" ]; }
waitfor 30 find_window || fail "no window"
sleep 1.5 # the launch overlay plays, then the signed-in surface shows
xdotool windowactivate --sync "$wid" || true
geometry_until 10 '[ "$WIDTH" = 1320 ]' || true

geometry
echo "opened at ${X},${Y} ${WIDTH}x${HEIGHT}"
[ "$WIDTH" = 1320 ] && [ "$HEIGHT" = 820 ] || fail "default size"
x0=$X; y0=$Y; w=$WIDTH

# A drag on the title area moves the window. A drag that starts while the launch overlay
# still covers the window moves nothing, so a slow start gets more tries.
drag_title() {
  at 400 20 mousedown 1
  for i in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove_relative -- 8 6; sleep 0.03; done
  xdotool mouseup 1
  geometry_until 3 '[ "$X" -gt "$x0" ] && [ "$Y" -gt "$y0" ]'
}
drag_title || drag_title || drag_title || fail "the drag did not move the window"
echo "after drag ${X},${Y}"

# The bottom-right corner resizes, down to the minimum and no further.
at $((WIDTH - 3)) $((HEIGHT - 3)) mousedown 1
for i in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove_relative -- -60 -40; sleep 0.03; done
xdotool mouseup 1
geometry_until 5 '[ "$WIDTH" = 920 ] && [ "$HEIGHT" = 720 ]' || fail "resize should stop at 920x720: ${WIDTH}x${HEIGHT}"
echo "after resize ${WIDTH}x${HEIGHT}"
w=$WIDTH

# Buttons at the trailing edge (no portal here): close at w-21, maximise and minimise 23 apart,
# the menu button on their inner side, all centred 20 down.
close_x=$((w - 21)); max_x=$((close_x - 23)); min_x=$((max_x - 23)); menu_x=$((min_x - 7 - 10 - 12))

at "$max_x" 20 click 1
geometry_until 5 '[ "$WIDTH" -gt 920 ]' || fail "zoom did not maximise"
echo "maximised ${WIDTH}x${HEIGHT}"
sleep 0.3 # the view relays out at the new size before the button moves under the pointer
at $((WIDTH - 21 - 23)) 20 click 1
geometry_until 5 '[ "$WIDTH" = 920 ]' || fail "zoom did not restore"

# A double click on the title area zooms, as the desktop does when it says nothing else. At
# 920 wide the work-mode toggle fills the middle; 280 is empty title bar beside the brand.
sleep 0.3
at 280 20 click --repeat 2 --delay 80 1
geometry_until 5 '[ "$WIDTH" -gt 920 ]' || fail "double click did not zoom"
sleep 0.3
at 280 20 click --repeat 2 --delay 80 1
geometry_until 5 '[ "$WIDTH" = 920 ]' || fail "double click did not zoom back"

# The menu: Zoom In, Zoom Out, Actual Size, each from its row.
row() { # <index> -> clicks the menu button, then row <index> (rows 28 high, separators 9)
  at "$menu_x" 20 click 1; sleep 0.4
  local y=$((44 + 4 + 14))
  case $1 in 0) ;; 2) y=$((y + 28 + 9 + 28 + 9)) ;; 3) y=$((y + 28 + 9 + 28 + 9 + 28)) ;; 4) y=$((y + 28 + 9 + 28 + 9 + 56)) ;; esac
  at $((menu_x - 100)) "$y" click 1; sleep 0.4
}
zoom_is() { [ "$(zoom)" = "$1" ]; }
# A row chosen while the menu was still opening is missed; the choice is tried again only once
# the stored zoom has had time to change.
choose() { # <row> <zoom expected after it>
  local try
  for try in 1 2 3; do row "$1"; waitfor 2 zoom_is "$2" && return 0; done
  return 1
}
choose 2 1.1 || fail "Zoom In from the menu: $(zoom)"
choose 3 1 || fail "Zoom Out from the menu: $(zoom)"
choose 2 1.1 && choose 4 1 || fail "Actual Size from the menu: $(zoom)"

# Each chord without the menu.
chord() { xdotool key --window "$wid" "$1"; waitfor 3 zoom_is "$2" || fail "$1: $(zoom)"; }
chord ctrl+shift+plus 1.1
chord ctrl+shift+minus 1
chord ctrl+shift+equal 1.1
chord ctrl+shift+0 1

# Minimise, bring back, then close: the app quits.
at "$min_x" 20 click 1
waitfor 5 sh -c "xprop -id $wid _NET_WM_STATE | grep -q HIDDEN" || fail "minimise"
xdotool windowactivate --sync "$wid" || xdotool windowmap "$wid"; sleep 0.5
at "$close_x" 20 click 1
waitfor 10 sh -c "! kill -0 $app 2>/dev/null" || fail "close did not quit"
echo "PASS"

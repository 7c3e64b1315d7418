# Helpers for driving the real wizard under Xvfb: a display of its own, the simulated Windows tools,
# presses with xdotool and pixel checks on screenshots.
# Needs: WIZARD, PREPARE_DEMO (programs), set by CTest.

set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

# A fresh X display; its number is chosen by the server itself, so parallel tests don't collide.
start_display() {
  local fifo; fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local n; read -r n <"$fifo"; rm -f "$fifo"
  export DISPLAY=":$n"
}

# A temporary home, the tool state folder and the tools first on PATH.
prepare_run() {
  RUN_DIR=$(mktemp -d)
  mkdir -p "$RUN_DIR/home/Desktop" "$RUN_DIR/cwd"
  TOOLS_BIN=$("$PREPARE_DEMO" "$RUN_DIR/state")
  export STELVANE_FAKE_TOOLS_DIR="$RUN_DIR/state"
}

cleanup() {
  [[ -n "${WIZARD_PID:-}" ]] && kill "$WIZARD_PID" 2>/dev/null || true
  end_slow_nodes
  [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true
  [[ -n "${RUN_DIR:-}" && -z "${KEEP_RUN_DIR:-}" ]] && rm -rf "$RUN_DIR"
  return 0
}

start_wizard() {
  (cd "$RUN_DIR/cwd" && exec env HOME="$RUN_DIR/home" XDG_CONFIG_HOME= XDG_DATA_HOME= \
      PATH="$TOOLS_BIN:/usr/bin:/bin" "$WIZARD" >"$RUN_DIR/wizard.log" 2>&1) &
  WIZARD_PID=$!
  local i
  for i in $(seq 1 600); do
    WINDOW=$(xdotool search --name 'TrevanholmeStelvane' 2>/dev/null | head -n 1 || true)
    [[ -n "$WINDOW" ]] && break
    kill -0 "$WIZARD_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z "$WINDOW" ]]; then
    kill -0 "$WIZARD_PID" 2>/dev/null && echo "the wizard is still running" >&2 || echo "the wizard has ended" >&2
    tail -n 20 "$RUN_DIR/wizard.log" >&2 || true
    fail "the wizard's window did not appear"
  fi
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  WIN_X=$X; WIN_Y=$Y
  wait_for_view ready 120
}

# Page coordinates (CSS pixels of the 520 x 580 window) of what the tests press and look at.
START_BUTTON="260 540"
CLOSE_BUTTON="494 26"

press() {  # press <x> <y>: move there, pause, click
  xdotool mousemove $((WIN_X + $1)) $((WIN_Y + $2))
  sleep 0.2
  xdotool click 1
}

shot() {  # shot <file>: the wizard's window as PNG
  import -window root -crop "520x580+$WIN_X+$WIN_Y" +repage "$1"
}

# Fraction of pixels in a region within a small distance of a colour.
colour_share() {  # colour_share <png> <w>x<h>+<x>+<y> <#rrggbb>
  convert "$1" -crop "$2" +repage -fuzz 6% -fill black +opaque "$3" -fill white -opaque "$3" \
    -colorspace gray -format '%[fx:mean]' info:
}

has_colour() {  # has_colour <png> <region> <#rrggbb>
  awk -v s="$(colour_share "$@")" 'BEGIN { exit !(s > 0.002) }'
}

# What the screen shows, told apart by the marks each view has alone:
#   finished   - the progress fill and the launch button are green (#22c55e)
#   installing - the start button is grey (#374151)
#   failed     - the error line above the button is red (#ef4444), the button indigo
#   ready      - the button indigo (#4f46e5) and no error line
view_of() {
  local png="$RUN_DIR/probe.png"
  shot "$png"
  if has_colour "$png" 200x30+160+525 '#22c55e'; then echo finished
  elif has_colour "$png" 200x30+160+525 '#374151'; then echo installing
  elif has_colour "$png" 400x22+60+490 '#ef4444'; then echo failed
  elif has_colour "$png" 200x30+160+525 '#4f46e5'; then echo ready
  else echo unknown; fi
}

wait_for_view() {  # wait_for_view <view> <seconds>
  local deadline=$((SECONDS + $2)) seen
  while ((SECONDS < deadline)); do
    seen=$(view_of)
    [[ "$seen" == "$1" ]] && return 0
    sleep 0.2
  done
  tail -n 5 "$RUN_DIR/wizard.log" >&2 || true
  fail "expected the $1 view, the screen shows: $seen"
}

# The first click on a fresh window can be dropped (WebKitGTK under Xvfb without a window
# manager), so press until the install visibly starts.
press_start() {
  local before; before=$(tool_calls cmd.ver)
  local i
  for i in $(seq 1 30); do
    press $START_BUTTON
    for _ in $(seq 1 10); do
      (( $(tool_calls cmd.ver) > before )) && return 0
      sleep 0.1
    done
  done
  fail "the start button did not start an install"
}

# Presses until the wizard's process has ended, and requires exit code 0.
press_until_exit_zero() {  # press_until_exit_zero <x> <y> <what was pressed>
  local i status=
  for i in $(seq 1 30); do
    press "$1" "$2"
    for _ in $(seq 1 10); do
      kill -0 "$WIZARD_PID" 2>/dev/null || break 2
      sleep 0.1
    done
  done
  wait "$WIZARD_PID" && status=0 || status=$?
  WIZARD_PID=
  [[ "$status" == 0 ]] || fail "$3 ended the wizard with exit code $status"
}

tool_calls() {  # tool_calls <action>: how many calls of that action the tools logged
  local log="$RUN_DIR/state/calls.jsonl"
  [[ -f "$log" ]] || { echo 0; return; }
  grep -c "\"action\":\"$1\"" "$log" || true
}

answer() {  # answer <action> <json>: how a simulated tool answers from now on
  printf '%s\n' "$2" >"$RUN_DIR/state/answers/$1.json"
}

# Holds every `node` call for a while, so that an install stays in its first steps. Each holding
# wrapper notes its own PID and its sleep's, so that the test can end exactly those.
slow_node() {  # slow_node <seconds>
  local real; real=$(readlink -f "$TOOLS_BIN/node")
  rm -f "$TOOLS_BIN/node"
  cat >"$TOOLS_BIN/node" <<EOF
#!/bin/bash
sleep $1 &
echo "\$\$ \$!" >>"$RUN_DIR/slow_node.pids"
wait \$!
exec -a node "$real" "\$@"
EOF
  chmod +x "$TOOLS_BIN/node"
}

# Ends the wrappers of slow_node and their sleeps that still run, each only while its PID still
# names that process: the wrapper first, so that it cannot go on to run node.
end_slow_nodes() {
  local pids="${RUN_DIR:-}/slow_node.pids" wrapper sleeper
  [[ -f "$pids" ]] || return 0
  while read -r wrapper sleeper; do
    still_runs "$wrapper" "$TOOLS_BIN/node" && kill "$wrapper" 2>/dev/null
    still_runs "$sleeper" sleep && kill "$sleeper" 2>/dev/null
  done <"$pids"
  return 0
}

still_runs() {  # still_runs <pid> <text in its command line>
  local cmdline
  cmdline=$(tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline") || return 1
  [[ "$cmdline" == *"$2"* ]]
}

# Row y (page CSS pixels) of stage i's line, and the region of its name.
row_name_region() { echo "150x14+85+$((183 + 31 * $1))"; }

wait_for_colour() {  # wait_for_colour <region> <#rrggbb> <seconds>: true once a screenshot shows it
  local deadline=$((SECONDS + $3)) png="$RUN_DIR/colour.png"
  while ((SECONDS < deadline)); do
    shot "$png"
    has_colour "$png" "$1" "$2" && return 0
    sleep 0.2
  done
  return 1
}

# A running step's name is white, which no other row shows.
wait_for_running_row() {  # wait_for_running_row <seconds>
  local deadline=$((SECONDS + $1)) png="$RUN_DIR/running.png" i
  while ((SECONDS < deadline)); do
    shot "$png"
    for i in 0 1 2 3 4 5 6; do
      has_colour "$png" "$(row_name_region $i)" '#ffffff' && return 0
    done
    sleep 0.2
  done
  fail "no step row showed as running"
}

# The region of the screen as PNG at <out>, once two screenshots in a row agree (a smooth scroll
# or a transition has come to rest).
settled_region() {  # settled_region <region> <out>
  local previous="$RUN_DIR/previous-region.png" i
  shot "$RUN_DIR/screen.png"; convert "$RUN_DIR/screen.png" -crop "$1" +repage "$2"
  for i in $(seq 1 20); do
    cp "$2" "$previous"
    sleep 0.2
    shot "$RUN_DIR/screen.png"; convert "$RUN_DIR/screen.png" -crop "$1" +repage "$2"
    [[ "$(compare -metric AE "$previous" "$2" null: 2>&1 || true)" == 0 ]] && return 0
  done
  return 0
}

# Repeats an input until the region looks different from before it; false when it never does.
changes_after() {  # changes_after <region> <command...>
  local region=$1 before="$RUN_DIR/before.png" now="$RUN_DIR/now.png" differing i; shift
  settled_region "$region" "$before"
  for i in $(seq 1 15); do
    "$@"
    settled_region "$region" "$now"
    differing=$(compare -metric AE "$before" "$now" null: 2>&1 || true)
    awk -v n="$differing" 'BEGIN { exit !(n > 20) }' && return 0
  done
  return 1
}

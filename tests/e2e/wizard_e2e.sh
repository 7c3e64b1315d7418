#!/usr/bin/env bash
# The real wizard under Xvfb, on a temporary home, with the simulated Windows tools first on PATH.
# Usage: wizard_e2e.sh full-install | failed-npm-then-retry | long-npm-error-then-retry |
#        close-while-installing
source "$(dirname "$0")/lib.sh"
trap cleanup EXIT

expect_files_of_a_whole_install() {
  local home="$RUN_DIR/home" f
  for f in .stelvane-node/node.exe .stelvane-node/npm.cmd .stelvane-node/stelvane.cmd \
           .stelvane/stelvane.json .stelvane/.env.template .stelvane/stelvane-launcher.exe \
           .stelvane/icon.ico 'Desktop/TrevanholmeStelvane管理器.lnk'; do
    [[ -e "$home/$f" ]] || fail "missing after the install: $f"
  done
  [[ ! -e "$home/.stelvane-node/node-v22.22.3-win-x64.zip" ]] || fail "the archive was left behind"
  grep -q "PATH=\${PATH}:$home/.stelvane-node" "$home/.config/environment.d/90-user-path.conf" \
    || fail "the user-level PATH does not hold the private runtime"
  grep -q '"mode": "token"' "$home/.stelvane/stelvane.json" || fail "gateway auth not rewritten"
}

full_install() {
  press_start
  wait_for_view finished 120
  # The fill grows with a transition of its own: wait for it to arrive.
  wait_for_colour 20x4+440+152 '#22c55e' 30 || fail "the progress fill does not reach the end in green"
  expect_files_of_a_whole_install

  # Stand a recording program in for the desktop manager to see that it is started, bare, in the
  # wizard's own working folder.
  local launcher="$RUN_DIR/home/.stelvane/stelvane-launcher.exe"
  printf '#!/bin/sh\necho "$# $(pwd)" > %s/launched\n' "$RUN_DIR" >"$launcher"
  chmod +x "$launcher"
  press_until_exit_zero $START_BUTTON "the launch button"
  grep -q '"action":"cmd.start","args":\["/c","start","https://trevanholme.com/stelvane"\]' \
    "$RUN_DIR/state/calls.jsonl" || fail "cmd /c start <page> was not run"
  for _ in $(seq 1 300); do [[ -s "$RUN_DIR/launched" ]] && break; sleep 0.1; done
  [[ "$(cat "$RUN_DIR/launched" 2>/dev/null)" == "0 $RUN_DIR/cwd" ]] \
    || fail "the launcher was not started bare in the wizard's folder: $(cat "$RUN_DIR/launched" 2>/dev/null)"
}

failed_npm_then_retry() {
  answer npm.install '{"exit": 1, "stdout": "", "stderr": "  npm ERR! 404 stelvane\n"}'
  press_start
  wait_for_view failed 120
  local png="$RUN_DIR/failed.png"; shot "$png"
  has_colour "$png" "$(row_name_region 4)" '#ef4444' || fail "row 4's name is not red"
  has_colour "$png" "$(row_name_region 3)" '#ef4444' && fail "row 3 shows as failed"
  has_colour "$png" "$(row_name_region 5)" '#ef4444' && fail "row 5 shows as failed"
  (( $(tool_calls stelvane.onboard) == 0 )) || fail "onboarding ran after npm failed"

  answer npm.install '{"exit": 0, "stdout": "", "stderr": ""}'
  press_start
  wait_for_view finished 120
  (( $(tool_calls cmd.ver) == 2 )) || fail "the second press did not run step 0 again"
  (( $(tool_calls npm.install) == 2 )) || fail "the second press did not install again"
  expect_files_of_a_whole_install
}

# npm and native builds print thousands of characters on stderr: the failure must leave the
# steps, the error and the start button in their places, and the user able to start again.
long_npm_error_then_retry() {
  local stderr= n
  for n in $(seq 1 90); do
    stderr+="npm ERR! gyp ERR! stack Error: \`C:\\\\Program Files\\\\make.exe\` failed with exit code: 2 (line $n)\\n"
  done
  answer npm.install "{\"exit\": 1, \"stdout\": \"\", \"stderr\": \"$stderr\"}"
  press_start
  wait_for_view failed 120
  local png="$RUN_DIR/failed.png"; shot "$png"
  has_colour "$png" "$(row_name_region 0)" '#d1d5db' || fail "row 0 is not at its place"
  has_colour "$png" "$(row_name_region 4)" '#ef4444' || fail "row 4's name is not red at its place"
  has_colour "$png" "$(row_name_region 6)" '#ef4444' && fail "the error text runs over row 6"
  has_colour "$png" 200x30+160+525 '#4f46e5' || fail "the start button is not at its place"

  # The box scrolls inside and its text can be selected. The region leaves out the box's right
  # edge, where the scroll bar shows while the pointer is over it.
  local text=360x56+75+442
  xdotool mousemove $((WIN_X + 260)) $((WIN_Y + 470))
  changes_after $text xdotool click 5 || fail "the error box does not scroll"
  changes_after $text xdotool click --repeat 3 --delay 80 1 || fail "the error text cannot be selected"

  answer npm.install '{"exit": 0, "stdout": "", "stderr": ""}'
  press_start
  (( $(tool_calls cmd.ver) == 2 )) || fail "the second press did not run step 0 again"
  wait_for_view finished 120
}

close_while_installing() {
  slow_node 31.7
  press_start
  wait_for_view installing 30
  press_until_exit_zero $CLOSE_BUTTON "the close button"
  (( $(tool_calls npm.install) == 0 )) || fail "the install went on after the window closed"
}

start_display
prepare_run
start_wizard
case "${1:-}" in
  full-install) full_install ;;
  failed-npm-then-retry) failed_npm_then_retry ;;
  long-npm-error-then-retry) long_npm_error_then_retry ;;
  close-while-installing) close_while_installing ;;
  *) fail "unknown case: ${1:-}" ;;
esac
echo "PASS: $1"

#!/usr/bin/env bash
# Shows Palvo's own windows on a real X server (Xvfb) while typing into a Qt text field through a private
# ibus-daemon, and saves a picture of the screen at each step:
#   expandable-collapsed.png   the expandable candidate window folded under the caret while composing
#   expandable-unfolded.png    the same window unfolded into its grid with the Down key
#   expandable-corner.png      unfolded with the text field near the bottom right corner (the window goes above)
#   vertical-expandable-*.png  the same for the "verticalExpandable" layout
#   tone-guide.png             the Telex tone-key guide shown with Ctrl+Super+/
#   tps-keyboard.png           the phonetic-symbol keyboard (Ctrl+Super+J) with the cap just typed lit
#                              (then a cap clicked with the mouse types its symbol)
#   settings.png               the settings window opened with Ctrl+Super+S
# After each window appears, it checks that the X input focus stays on the text field (and that the window says
# it takes no input), and that keys typed next still reach the composition and end up in the field; it checks
# that the candidate window hides after a commit. Each session starts afresh with its own preferences.
# Usage: scripts/ibus-window-pictures.sh [BUILD_DIR] [PICTURE_DIR]
#        (defaults: build/release, BUILD_DIR/window-pictures). Ends non-zero when a check failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
pictures=${2:-$build/window-pictures}
shell_bin=$build/shell/palvo-shell/palvo-shell
demo=$build/shell/frontend/e2e/palvo_text_field_demo
cmake --build "$build" --target palvo-shell palvo_text_field_demo dict >/dev/null
mkdir -p "$pictures"
pictures=$(cd "$pictures" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=$work/failures
: > "$failures"

# The steps each session runs, with the helpers they share. Runs inside dbus-run-session.
inner=$(cat <<'INNER'
set -euo pipefail
fail() { echo "FAIL [$SCENARIO] $*" | tee -a "$FAILURES" >&2; }
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp > "$WORK/xvfb.log" 2>&1 &
xvfb=$!
ibus-daemon --single --panel=disable --emoji-extension=disable --cache=none --address="$IBUS_ADDRESS" \
  > "$WORK/daemon.log" 2>&1 &
daemon=$!
cleanup() { touch "$SHOTS/quit"; sleep 0.3; kill "$daemon" "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
QT_QPA_PLATFORM=offscreen timeout 20 bash -c 'until ibus engine >/dev/null 2>&1 || ibus list-engine >/dev/null 2>&1; do sleep 0.2; done'
QT_QPA_PLATFORM=xcb "$DEMO" --shots "$SHOTS" > "$WORK/field.log" 2>&1 &
window=$(timeout 20 xdotool search --sync --name "Palvo demo" | head -1)
# No window manager runs here: give the window the keyboard focus by hand, then choose Palvo for it.
xdotool windowfocus --sync "$window"
for _ in $(seq 50); do ibus engine palvo 2>/dev/null && break; sleep 0.2; done
[[ $(ibus engine) == palvo ]]
sleep 2
field_top=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^Y=//p')

# A picture of the screen now, named NAME.png; the field's text lands in NAME.txt.
shoot() {
  touch "$SHOTS/$1.request"
  timeout 10 bash -c "until [[ -e '$SHOTS/$1.done' ]]; do sleep 0.02; done" || fail "no picture $1"
  mv "$SHOTS/$1.png" "$PICTURES/$1.png" 2>/dev/null || true
}
field_text() { cat "$SHOTS/$1.txt" 2>/dev/null; }
# Palvo's visible windows (the shell is the only other X client showing windows here).
palvo_windows() {
  xdotool search --onlyvisible --class palvo-shell 2>/dev/null || true
}
# The focus is still the text field's, and every window of ours says it takes no input (unless named in $1).
check_focus() {
  local label=$1 allowed=${2:-}
  [[ $(xdotool getwindowfocus) == "$window" ]] || fail "$label: the focus moved to $(xdotool getwindowfocus)"
  for w in $(palvo_windows); do
    [[ -n $allowed && $w == "$allowed" ]] && continue
    xprop -id "$w" WM_HINTS | grep -q 'accepts input or input focus: False' || fail "$label: window $w accepts input"
  done
}
describe_windows() {
  local label=$1 found=0
  for w in $(palvo_windows); do
    found=1
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "[$SCENARIO] $label: window $w at $X,$Y size ${WIDTH}x$HEIGHT" >> "$REPORT"
    (( X >= 0 && Y >= 0 && X + WIDTH <= 1024 && Y + HEIGHT <= 768 )) || fail "$label: window $w off screen"
  done
  (( found )) || fail "$label: no window of Palvo shows"
}
# The one window of ours that shows, below the field's top (the caret is in the field).
expect_under_caret() {
  local label=$1 ws
  ws=($(palvo_windows))
  (( ${#ws[@]} == 1 )) || { fail "$label: ${#ws[@]} windows show, not one"; return; }
  eval "$(xdotool getwindowgeometry --shell "${ws[0]}")"
  (( Y > field_top )) || fail "$label: the candidate window is at y=$Y, not under the field (top $field_top)"
}
expect_no_windows() {
  local ws
  ws=($(palvo_windows))
  (( ${#ws[@]} == 0 )) || fail "$1: ${#ws[@]} windows still show"
}
expect_field() {
  local got
  got=$(field_text "$1")
  echo "[$SCENARIO] $1: field: $got" >> "$REPORT"
  [[ $got == $2 ]] || fail "$1: the field holds '$got', not '$2'"
}

case $SCENARIO in
  expandable | verticalExpandable)
    # The row band unfolds with Down and moves along its row with Right; the column band the other way round.
    # Right unfolds the column band into the next column: its first candidate, then Down to the second.
    if [[ $SCENARIO == expandable ]]; then prefix=expandable unfold=Down along=Right expected=臺員人
    else prefix=vertical-expandable unfold=Right along=Down expected=駘灣人; fi
    xdotool type --delay 60 "tai5uan5"
    sleep 0.6
    shoot "$prefix-collapsed"
    describe_windows collapsed
    expect_under_caret collapsed
    check_focus collapsed
    collapsed=$(xdotool getwindowgeometry "$(palvo_windows | head -1)" | sed -n 's/.*Geometry: //p')
    xdotool key --delay 80 "$unfold"
    sleep 0.6
    shoot "$prefix-unfolded"
    describe_windows unfolded
    expect_under_caret unfolded
    check_focus unfolded
    [[ $(xdotool getwindowgeometry "$(palvo_windows | head -1)" | sed -n 's/.*Geometry: //p') != "$collapsed" ]] ||
      fail "unfolded: the window kept its collapsed size $collapsed"
    # Keys after the window unfolded: the second candidate chosen and committed, then a syllable typed and
    # committed.
    xdotool key --delay 80 "$along" Return
    sleep 0.5
    xdotool type --delay 60 "lang5"
    xdotool key --delay 80 Return
    sleep 0.6
    shoot "$prefix-after"
    check_focus after
    expect_no_windows "after the commit"
    expect_field "$prefix-after" "$expected"
    # Near the bottom right corner of the screen the window goes above the caret (the text box starts 30 pixels
    # below the top of the demo window) and stays on the screen.
    xdotool windowmove --sync "$window" 440 680
    sleep 0.4
    eval "$(xdotool getwindowgeometry --shell "$window")"
    field_top=$Y
    xdotool type --delay 60 "tai5uan5"
    xdotool key --delay 80 "$unfold"
    sleep 0.6
    shoot "$prefix-corner"
    describe_windows "corner"
    check_focus "corner"
    ws=($(palvo_windows))
    eval "$(xdotool getwindowgeometry --shell "${ws[0]}")"
    (( Y + HEIGHT <= field_top + 30 )) || fail "corner: the window at y=$Y (height $HEIGHT) covers the field"
    xdotool key --delay 80 Escape
    ;;
  telex)
    xdotool type --delay 60 "taid"
    sleep 0.4
    xdotool key --delay 80 ctrl+super+slash
    sleep 0.6
    shoot tone-guide
    describe_windows "tone guide"
    check_focus "tone guide"
    xdotool type --delay 60 "uand"
    xdotool key --delay 80 Return
    sleep 0.6
    shoot tone-guide-after
    check_focus "after the guide"
    expect_field tone-guide-after "臺灣"
    # The shortcut again hides the guide.
    xdotool key --delay 80 ctrl+super+slash
    sleep 0.4
    expect_no_windows "tone guide hidden"
    ;;
  tps)
    xdotool key --delay 80 ctrl+super+p
    sleep 1.5
    xdotool key --delay 80 ctrl+super+j
    sleep 0.6
    # The cap of the key held down lights for 0.15 s: picture it while the key is still down.
    xdotool keydown 2
    shoot tps-keyboard
    xdotool keyup 2
    describe_windows "phonetic keyboard"
    check_focus "phonetic keyboard"
    # A click on a cap types its glyph (ㄚ on the 8 key, the eighth cap: the lower half gives the plain glyph) and leaves the
    # focus where it was.
    keyboard=$(palvo_windows | head -1)
    eval "$(xdotool getwindowgeometry --shell "$keyboard")"
    xdotool mousemove --sync $((X + 12 + 7 * 54 + 24)) $((Y + 12 + 38)) click 1
    sleep 0.4
    check_focus "a click on the keyboard"
    xdotool key --delay 80 space
    sleep 0.3
    xdotool key --delay 80 Return
    sleep 0.6
    shoot tps-keyboard-after
    check_focus "after the keyboard"
    expect_field tps-keyboard-after "焦"
    xdotool key --delay 80 ctrl+super+j
    sleep 0.4
    expect_no_windows "phonetic keyboard hidden"
    ;;
  settings)
    xdotool type --delay 60 "tai5"
    sleep 0.4
    before=$(palvo_windows | sort)
    xdotool key --delay 80 ctrl+super+s
    sleep 2
    shoot settings
    settings=$(comm -13 <(echo "$before") <(palvo_windows | sort) | head -1)
    [[ -n $settings ]] || fail "settings: no settings window appeared"
    describe_windows settings
    # A settings window is an ordinary window: it takes the focus (its fields take keys); the text field's
    # composition ends on the focus change, and typing goes on once the field has the focus again.
    echo "[$SCENARIO] settings: the focus is on $(xdotool getwindowfocus) (field $window, settings ${settings:-none})" \
      >> "$REPORT"
    expect_field settings "tâi"
    xdotool windowfocus --sync "$window"
    sleep 0.4
    xdotool type --delay 60 "uan5"
    xdotool key --delay 80 Return
    sleep 0.6
    shoot settings-after
    expect_field settings-after "tâi?*"
    ;;
esac
INNER
)

export GSETTINGS_BACKEND=memory QT_IM_MODULE=ibus DISPLAY=:93
unset WAYLAND_DISPLAY
report=$work/report
: > "$report"
for scenario in expandable verticalExpandable telex tps settings; do
  run=$work/$scenario
  mkdir -p "$run/component" "$run/runtime" "$run/shots" "$run/config/palvo"
  chmod 700 "$run/runtime"
  case $scenario in
    expandable | verticalExpandable) prefs="candidateLayout=text:$scenario" ;;
    telex) prefs="toneInputScheme=text:telex" ;;
    *) prefs="" ;;
  esac
  printf '[General]\n%s\n' "$prefs" > "$run/config/palvo/preferences.ini"
  "$shell_bin" --component-xml \
    --exec "$shell_bin --ibus --dictionary $build/dictionary --user-data $run/user-data" > "$run/component/palvo.xml"
  HOME=$run XDG_CONFIG_HOME=$run/config XDG_DATA_HOME=$run/data XDG_CACHE_HOME=$run/cache \
    XDG_RUNTIME_DIR=$run/runtime IBUS_COMPONENT_PATH=$run/component IBUS_ADDRESS="unix:path=$run/ibus.socket" \
    WORK=$run DEMO=$demo SHOTS=$run/shots PICTURES=$pictures SCENARIO=$scenario FAILURES=$failures REPORT=$report \
    timeout 90 dbus-run-session -- bash -c "$inner" 2> "$run/session.log" || echo "FAIL [$scenario] the session ended with $?" >> "$failures"
done
cat "$report"
echo "pictures: $pictures"
if [[ -s $failures ]]; then
  cat "$failures"
  exit 1
fi
echo "all checks passed"

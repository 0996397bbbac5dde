#!/usr/bin/env bash
# Shows Palvo composing in a real Qt text field under Xvfb and saves a picture of it: a private X server and
# D-Bus session, a private ibus-daemon with palvo-shell registered from the build tree, keys typed with xdotool.
# Usage: scripts/ibus-screenshot.sh [BUILD_DIR] [PICTURE]   (defaults: build/release, BUILD_DIR/palvo-composing.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
picture=${2:-$build/palvo-composing.png}
shell_bin=$build/shell/palvo-shell/palvo-shell
demo=$build/shell/frontend/e2e/palvo_text_field_demo
cmake --build "$build" --target palvo-shell palvo_text_field_demo dict >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/component" "$work/runtime"
chmod 700 "$work/runtime"
"$shell_bin" --component-xml \
  --exec "$shell_bin --ibus --dictionary $build/dictionary --user-data $work/user-data" > "$work/component/palvo.xml"

export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime IBUS_COMPONENT_PATH=$work/component GSETTINGS_BACKEND=memory
export IBUS_ADDRESS="unix:path=$work/ibus.socket" QT_IM_MODULE=ibus DISPLAY=:93
unset WAYLAND_DISPLAY

inner=$(cat <<'INNER'
set -euo pipefail
Xvfb "$DISPLAY" -screen 0 800x600x24 -nolisten tcp > "$WORK/xvfb.log" 2>&1 &
xvfb=$!
ibus-daemon --single --panel=disable --emoji-extension=disable --cache=none --address="$IBUS_ADDRESS" \
  > "$WORK/daemon.log" 2>&1 &
daemon=$!
cleanup() { kill "$daemon" "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
QT_QPA_PLATFORM=offscreen timeout 20 bash -c 'until ibus engine >/dev/null 2>&1 || ibus list-engine >/dev/null 2>&1; do sleep 0.2; done'
QT_QPA_PLATFORM=xcb "$DEMO" --picture "$PICTURE" --trigger "$WORK/shoot" > "$WORK/field.txt" &
demo=$!
window=$(timeout 20 xdotool search --sync --name "Palvo demo" | head -1)
# No window manager runs here: give the window the keyboard focus by hand, then choose Palvo for it.
xdotool windowfocus --sync "$window"
for _ in $(seq 50); do ibus engine palvo 2>/dev/null && break; sleep 0.2; done
[[ $(ibus engine) == palvo ]]
sleep 2
# A committed phrase, then one still composing.
xdotool type --delay 60 "tai5uan5"
xdotool key --delay 60 Return
xdotool type --delay 60 "lang5 "
xdotool type --delay 60 "tai5gi2"
sleep 1
touch "$WORK/shoot"
timeout 20 bash -c "while kill -0 $demo 2>/dev/null; do sleep 0.1; done"
INNER
)
WORK=$work DEMO=$demo PICTURE=$picture timeout 90 dbus-run-session -- bash -c "$inner"
echo "text field: $(cat "$work/field.txt")"
echo "picture: $picture"

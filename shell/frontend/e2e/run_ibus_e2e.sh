#!/usr/bin/env bash
# Runs the end-to-end client against a private ibus-daemon inside dbus-run-session, with palvo-shell registered
# from a component file made here. Everything lives in a temporary folder removed at the end; every wait is
# bounded. Usage: run_ibus_e2e.sh PALVO_SHELL CLIENT DICTIONARY_DIR
set -euo pipefail
shell_bin=$1 client=$2 dictionary=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/component" "$work/config" "$work/data" "$work/cache" "$work/runtime" "$work/user-data"
chmod 700 "$work/runtime"

# The shell runs without a display and writes its preferences and logs under the temporary folder.
"$shell_bin" --component-xml \
  --exec "$shell_bin --ibus --dictionary $dictionary --user-data $work/user-data" > "$work/component/palvo.xml"

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
export HOME=$work IBUS_COMPONENT_PATH=$work/component QT_QPA_PLATFORM=offscreen GSETTINGS_BACKEND=memory
export IBUS_ADDRESS="unix:path=$work/ibus.socket"
unset DISPLAY WAYLAND_DISPLAY

inner=$(cat <<'INNER'
set -u
ibus-daemon --single --panel=disable --emoji-extension=disable --cache=none --address="$IBUS_ADDRESS" \
  > "$WORK/daemon.log" 2>&1 &
daemon=$!
status=0
timeout 90 "$CLIENT" || status=$?
kill "$daemon" 2>/dev/null || true
# The daemon ends its components with it; wait for it, bounded.
for _ in $(seq 50); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
kill -9 "$daemon" 2>/dev/null || true
exit $status
INNER
)
status=0
WORK=$work CLIENT=$client timeout 110 dbus-run-session -- bash -c "$inner" || status=$?
if [[ $status -ne 0 ]]; then
  echo "--- ibus-daemon log"; cat "$work/daemon.log" 2>/dev/null || true
fi
exit $status

#!/usr/bin/env bash
# Builds the project and runs its main job: starts the reference agent on
# 127.0.0.2 as the machine DEMO-DESKTOP, serving its demo desktop, and opens
# the viewer (zelconsole) on it with remote control running: the viewer
# connects through the session transport and the proxy, shows the session and
# its messages, and shows the agent's desktop in its main window, where the
# mouse moves the remote pointer and what is typed appears in the last line
# of the desktop's first window (the agent types it there and redraws it).
#
# With a display the viewer opens there; close it to end the demo. Without
# one it runs under Xvfb, types a line into the view (xdotool), saves a
# screenshot to build/demo/zelconsole-demo.png and ends.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
./scripts/install-deps.sh
build="${ZEL_DEMO_BUILD_DIR:-build/demo}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_BUILD_TESTS=OFF \
  -DZEL_BUILD_BENCH=OFF >/dev/null
# Building libzelstats.so and libzelscreen.so also registers their classes in
# "$build/registry". libzellinkui.so shows the transport's dialogs (the agent
# user's permission wait, credentials) in the viewer.
cmake --build "$build" -j "$(nproc)" --target zelagent zelrelay zelconsole zelstats zelscreen \
  zellinkui zelfiles zelfiles_program zelreg ksx zelksx

bin="$(cd "$build/bin" && pwd)"
# A namespace and a registry of the demo's own, so that it meets no other
# proxy and changes no settings of the machine.
export ZEL_NAMESPACE="demo-$$"
export ZEL_REGISTRY_DIR="$(cd "$build" && pwd)/registry"
screenshot="$(cd "$build" && pwd)/zelconsole-demo.png"

# The proxies of this demo's namespace, by process id: a proxy of any other
# namespace, even one started from this build, is not the demo's.
demo_proxies() {
  local dir
  for dir in /proc/[0-9]*; do
    [ "$(readlink "$dir/exe" 2>/dev/null)" = "$bin/zelrelay" ] || continue
    if tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qxF "ZEL_NAMESPACE=$ZEL_NAMESPACE"; then
      echo "${dir#/proc/}"
    fi
  done
}

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # The proxy of the demo's namespace ends with its last session; end it now.
  local proxy
  for proxy in $(demo_proxies); do kill -TERM "$proxy" 2>/dev/null || true; done
}
trap stop EXIT

# The agent's files live in "$build/agent-files" (its drive C:), where
# programs run from the viewer's remote execute bar run too.
agentfiles="$(cd "$build" && pwd)/agent-files"
mkdir -p "$agentfiles"
"$bin/zelagent" --address 127.0.0.2 --machine DEMO-DESKTOP --user operator --scene 1024x768 \
  --version 2304 --ft-root "$agentfiles" --ft-execute &
pids+=($!)
sleep 0.5

if [ -n "${DISPLAY:-}" ]; then
  echo "== zelconsole -A127.0.0.2 -c\"Remote Control\" (close the window to end the demo)"
  echo "   Click into the remote desktop, then type: the letters appear in the last line"
  echo "   of its first window. Ctrl+Alt+M switches full screen on and off."
  "$bin/zelconsole" -A127.0.0.2 '-cRemote Control'
  exit 0
fi

# No display: a virtual one, which picks a free display number itself.
displayfile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$displayfile")"
rm -f "$displayfile" "$screenshot"
started="$(cd "$build" && pwd)/zelconsole-started.png"
rm -f "$started"

echo "== zelconsole -A127.0.0.2 -c\"Remote Control\" under Xvfb on $DISPLAY"
# The viewer saves a first picture once the remote view has drawn the desktop.
ZEL_SCREENSHOT="$started" QT_QPA_PLATFORM=xcb "$bin/zelconsole" -A127.0.0.2 '-cRemote Control' &
viewer=$!
pids=("$viewer" "${pids[@]}")
for _ in $(seq 600); do [ -s "$started" ] && break; sleep 0.1; done
if [ ! -s "$started" ]; then
  kill -TERM "$viewer" 2>/dev/null || true
  echo "The viewer did not show the remote desktop in time; no screenshot." >&2
  exit 1
fi

# The operator's part: into the middle of the view (the first click only
# gives the view the focus), a line typed, a walk of the remote pointer.
window="$(xdotool search --onlyvisible --name 'Remote Control' | head -n1)"
if [ -n "$window" ]; then
  # Large enough for the whole 1024 x 768 remote desktop (there is no window
  # manager to maximize it).
  xdotool windowmove "$window" 0 0 windowsize "$window" 1400 1150
  # The desktop's opening scene (10 s: a menu opens twice over the first
  # window and puts back what was under it when it closes) ends first.
  sleep 7
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  sleep 0.5
  xdotool type --delay 120 'Hello from the console'
  for step in 1 2 3 4 5 6; do
    xdotool mousemove $((X + WIDTH / 2 + step * 30)) $((Y + HEIGHT / 2 + step * 12))
    sleep 0.1
  done
  sleep 2
fi
import -window root "$screenshot"
rm -f "$started"
kill -TERM "$viewer" 2>/dev/null || true
wait "$viewer" 2>/dev/null || true
if [ -s "$screenshot" ]; then
  echo "Screenshot of the viewer: $screenshot"
else
  echo "No screenshot could be taken." >&2
  exit 1
fi

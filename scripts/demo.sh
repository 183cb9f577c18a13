#!/usr/bin/env bash
# Builds the project and runs its main job: starts the reference agent on
# 127.0.0.2 as the machine DEMO-DESKTOP and opens the viewer (zelconsole) on
# it, which connects through the session transport and the proxy and shows
# the session and its messages.
#
# With a display the viewer opens there; close it to end the demo. Without
# one it runs under Xvfb, saves a screenshot of the connected viewer to
# build/demo/zelconsole-demo.png and ends.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
./scripts/install-deps.sh
build="${ZEL_DEMO_BUILD_DIR:-build/demo}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_BUILD_TESTS=OFF \
  -DZEL_BUILD_BENCH=OFF >/dev/null
# Building libzelstats.so also registers its class in "$build/registry".
cmake --build "$build" -j "$(nproc)" --target zelagent zelrelay zelconsole zelstats zelreg

bin="$(cd "$build/bin" && pwd)"
# A namespace and a registry of the demo's own, so that it meets no other
# proxy and changes no settings of the machine.
export ZEL_NAMESPACE="demo-$$"
export ZEL_REGISTRY_DIR="$(cd "$build" && pwd)/registry"
screenshot="$(cd "$build" && pwd)/zelconsole-demo.png"

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # The proxy of the demo's namespace ends with its last session; end it now.
  pkill -TERM -f "^$bin/zelrelay" 2>/dev/null || true
}
trap stop EXIT

"$bin/zelagent" --address 127.0.0.2 --machine DEMO-DESKTOP --user operator --scene 1024x768 &
pids+=($!)
sleep 0.5

if [ -n "${DISPLAY:-}" ]; then
  echo "== zelconsole -A127.0.0.2 (close the window to end the demo)"
  "$bin/zelconsole" -A127.0.0.2
  exit 0
fi

# No display: a virtual one, which picks a free display number itself.
displayfile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$displayfile")"
rm -f "$displayfile" "$screenshot"

echo "== zelconsole -A127.0.0.2 under Xvfb on $DISPLAY"
ZEL_SCREENSHOT="$screenshot" QT_QPA_PLATFORM=xcb "$bin/zelconsole" -A127.0.0.2 &
viewer=$!
pids=("$viewer" "${pids[@]}")
for _ in $(seq 300); do [ -s "$screenshot" ] && break; sleep 0.1; done
sleep 0.5
kill -TERM "$viewer" 2>/dev/null || true
wait "$viewer" 2>/dev/null || true
if [ -s "$screenshot" ]; then
  echo "Screenshot of the viewer: $screenshot"
else
  echo "The viewer did not report its session in time; no screenshot." >&2
  exit 1
fi

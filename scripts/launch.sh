#!/usr/bin/env bash
# Starts the dev instance with demo data and opens the app pointed at it; stops the
# instance when the app exits. Called by scripts/run.sh after the build.
#
#   scripts/launch.sh                    open the app on this display
#   scripts/launch.sh --headless [FILE]  run under Xvfb, write a screenshot (default
#                                        velnix-screenshot.png) and exit
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

build=${VELNIX_BUILD_DIR:-build}
case $build in /*) ;; *) build="$ROOT/$build" ;; esac
app="$build/host/velnix"
instance_bin="$build/dev-instance/velnix-dev-instance"
instance_data="$HOME/.local/share/velnix-dev-instance/demo.sqlite"

headless=0
screenshot=velnix-screenshot.png
if [ "${1:-}" = "--headless" ]; then
  headless=1
  if [ -n "${2:-}" ]; then screenshot=$2; fi
fi
case $screenshot in /*) ;; *) screenshot="$ROOT/$screenshot" ;; esac

if [ ! -x "$app" ]; then
  echo "launch: $app is missing; build first (scripts/build-cpp.sh build)" >&2
  exit 1
fi

if [ "$headless" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "launch: no display (DISPLAY is not set)." >&2
  echo "launch: run 'scripts/run.sh --headless [FILE]' to start under Xvfb and write a screenshot." >&2
  exit 1
fi

instance_pid=
instance_log=$(mktemp)
cleanup() {
  if [ -n "$instance_pid" ] && kill -0 "$instance_pid" 2>/dev/null; then
    kill "$instance_pid" 2>/dev/null || true
    wait "$instance_pid" 2>/dev/null || true
  fi
  rm -f "$instance_log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The instance keeps its address from run to run (VELNIX_DEV_PORT, 47180 unless told), so
# the instance address and session the app stored in one run are restored by the next.
# When that port is taken, the next free one of the nine after it, else any free port.
preferred_port=${VELNIX_DEV_PORT:-47180}
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
instance_port=0
for candidate in $(seq "$preferred_port" $((preferred_port + 9))); do
  if ! port_taken "$candidate"; then instance_port=$candidate; break; fi
done
if [ "$instance_port" != "$preferred_port" ]; then
  echo "launch: port $preferred_port is taken; the app will ask to sign in again" >&2
fi

# The instance prints "velnix-dev-instance listening on http://127.0.0.1:PORT" when ready.
start_instance() {
  "$instance_bin" --port "$1" --seed demo --data "$instance_data" >"$instance_log" 2>&1 &
  instance_pid=$!
  for _ in $(seq 1 100); do
    line=$(head -n 1 "$instance_log" 2>/dev/null || true)
    if [[ $line =~ listening\ on\ (http://127\.0\.0\.1:[0-9]+) ]]; then
      instance_url=${BASH_REMATCH[1]}
      return 0
    fi
    kill -0 "$instance_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

instance_url=
if [ -x "$instance_bin" ]; then
  mkdir -p "$(dirname "$instance_data")"
  # Taken between the check and the start: any free port rather than none.
  if ! start_instance "$instance_port" && [ "$instance_port" != 0 ]; then
    kill "$instance_pid" 2>/dev/null || true
    wait "$instance_pid" 2>/dev/null || true
    start_instance 0 || true
  fi
  if [ -z "$instance_url" ]; then
    echo "launch: the dev instance did not start:" >&2
    cat "$instance_log" >&2
    exit 1
  fi
  echo "launch: dev instance at $instance_url"
else
  echo "launch: warning: $instance_bin not found; opening the app without a dev instance" >&2
fi

app_args=()
if [ -n "$instance_url" ]; then app_args=(--dev-instance-url "$instance_url"); fi

if [ "$headless" = 0 ]; then
  "$app" "${app_args[@]}"
  exit $?
fi

# Headless: the app under Xvfb and its own session bus; screenshot once the page drew.
for tool in xvfb-run dbus-run-session import; do
  command -v "$tool" >/dev/null || { echo "launch: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
export VELNIX_APP=$app VELNIX_SHOT=$screenshot
xvfb-run -a -s "-screen 0 1280x860x24" dbus-run-session -- bash -c '
  "$VELNIX_APP" "$@" &
  app=$!
  # Wait until the page has drawn something (more than a few flat colours), then let it settle.
  for _ in $(seq 1 60); do
    kill -0 $app 2>/dev/null || exit 1
    if import -window root "$VELNIX_SHOT" 2>/dev/null &&
       [ "$(convert "$VELNIX_SHOT" -crop 60%x60%+120+120 -format %k info: 2>/dev/null || echo 0)" -gt 8 ]; then
      break
    fi
    sleep 1
  done
  sleep "${VELNIX_SHOT_SETTLE:-2}"
  import -window root "$VELNIX_SHOT"
  kill $app 2>/dev/null
  wait $app 2>/dev/null
  exit 0
' velnix "${app_args[@]}"
echo "launch: screenshot written to $screenshot"

#!/usr/bin/env bash
# Idle cost of the host signed in with a channel open, next to an empty WebKitGTK window:
# CPU % and wake-ups per second per process, focused and unfocused, both compositing modes.
# Prints figures; needs xvfb-run, dbus-run-session, xdotool and the dev instance; not part of CI.
#
#   bench/host/idle-cost.sh [BUILD_DIR]     (default: build; VELNIX_IDLE_SECONDS=60,
#   VELNIX_BENCH_RUNS=1, VELNIX_IDLE_COMPOSITING=off,on)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
build=${1:-build}
app="$ROOT/$build/host/velnix"
instance="$ROOT/$build/dev-instance/velnix-dev-instance"
for binary in "$app" "$instance"; do
  [ -x "$binary" ] || { echo "missing $binary (build first: scripts/build-cpp.sh $build)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -o "$work/floor" bench/host/floor.c $(pkg-config --cflags --libs webkit2gtk-4.1)

dbus-run-session -- xvfb-run -a -s "-screen 0 1280x860x24" \
  node bench/host/idle-cost.mjs "$app" "$instance" "$work/floor" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)

#!/usr/bin/env bash
# Cold-start figures: launch to the sign-in screen drawn (no stored session) and to the
# signed-in shell drawn (stored session), next to an empty WebKitGTK window. Prints
# figures; needs xvfb-run, dbus-run-session and the dev instance; not part of CI.
#
#   bench/host/cold-start.sh [BUILD_DIR]     (default: build; VELNIX_BENCH_RUNS=10;
#   VELNIX_BENCH_BASELINE=other/velnix also measures that host, for before/after)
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
  node bench/host/cold-start.mjs "$app" "$instance" "$work/floor" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)

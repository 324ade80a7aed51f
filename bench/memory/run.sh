#!/usr/bin/env bash
# Memory of the host with a 2,000-message channel open, next to an empty WebKitGTK page
# and to the same UI in Debian's Chromium, under Xvfb and a private session bus.
#   bench/memory/run.sh [BUILD_DIR] [DIST_DIR]     (defaults: build dist)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
dist=${2:-dist}
for f in "$build/host/velnix" "$build/dev-instance/velnix-dev-instance" "$dist/index.html"; do
  [ -e "$f" ] || { echo "missing $f (build first)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -o "$work/floor" bench/host/floor.c $(pkg-config --cflags --libs webkit2gtk-4.1)
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x860x24" \
  node bench/memory/run.mjs "$build/host/velnix" "$build/dev-instance/velnix-dev-instance" "$dist" "$work/floor"

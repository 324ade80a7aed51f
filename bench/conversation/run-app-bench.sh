#!/usr/bin/env bash
# The conversation benchmark in the real application (host and Chromium), under Xvfb.
#   bench/conversation/run-app-bench.sh [BUILD_DIR] [DIST_DIR] [runs]   (defaults: build dist)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
dist=${2:-dist}
for f in "$build/host/velnix" "$build/dev-instance/velnix-dev-instance" "$dist/index.html"; do
  [ -e "$f" ] || { echo "missing $f (build first)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same scroll in a bare WebKitGTK window over static rows: what the engine itself costs.
gcc -O2 -o "$work/scroll-floor" bench/conversation/scroll-floor.c $(pkg-config --cflags --libs webkit2gtk-4.1)
SCROLL_FLOOR="$work/scroll-floor" dbus-run-session -- xvfb-run -a -s "-screen 0 1280x860x24" \
  node bench/conversation/run-app-bench.mjs "$build/host/velnix" "$build/dev-instance/velnix-dev-instance" "$dist" "${3:-15}"

#!/usr/bin/env bash
# Where the web process's memory goes, stage by stage (see stages.mjs), under Xvfb and a
# private session bus.
#   bench/memory/stages.sh [BUILD_DIR] [--compositing | --chromium DIST]   (default build dir: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
shift || true
for f in "$build/host/velnix" "$build/dev-instance/velnix-dev-instance"; do
  [ -e "$f" ] || { echo "missing $f (build first)" >&2; exit 1; }
done
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x860x24" \
  node bench/memory/stages.mjs "$build/host/velnix" "$build/dev-instance/velnix-dev-instance" "$@" 2> >(grep -v -e dbus-daemon -e SpiRegistry >&2)

#!/usr/bin/env bash
# Channel switch in the real host under Xvfb (see switch.mjs).
#   bench/conversation/switch.sh [BUILD_DIR] [rounds] [--compositing]   (default build dir: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
for f in "$build/host/velnix" "$build/dev-instance/velnix-dev-instance"; do
  [ -e "$f" ] || { echo "missing $f (build first)" >&2; exit 1; }
done
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x860x24" \
  node bench/conversation/switch.mjs "$build/host/velnix" "$build/dev-instance/velnix-dev-instance" "${2:-4}" "${@:3}"

#!/usr/bin/env bash
# A long session in the real host under Xvfb against the dev instance (see run.mjs).
#   bench/longrun/run.sh [--build DIR] [--minutes 60] [other run.mjs options]   (default build dir: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build
if [ "${1:-}" = "--build" ]; then build=$2; shift 2; fi
for f in "$build/host/velnix" "$build/dev-instance/velnix-dev-instance"; do
  [ -e "$f" ] || { echo "missing $f (build first)" >&2; exit 1; }
done
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x860x24" \
  node bench/longrun/run.mjs "$build/host/velnix" "$build/dev-instance/velnix-dev-instance" "$@"

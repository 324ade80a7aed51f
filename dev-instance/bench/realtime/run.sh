#!/usr/bin/env bash
# Fan-out benchmark of the real-time hub (not part of CI). Prints figures.
#   dev-instance/bench/realtime/run.sh [testserver binary] [clients] [events]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
server="${1:-}"
if [[ -z "$server" ]]; then
  for candidate in "$root"/build/dev-instance/src/realtime/tests/velnix-dev-realtime-testserver \
                   "$root"/build-h4/realtime/tests/velnix-dev-realtime-testserver; do
    [[ -x "$candidate" ]] && server="$candidate" && break
  done
fi
[[ -x "$server" ]] || { echo "build velnix-dev-realtime-testserver first, or pass its path" >&2; exit 2; }
# Every client is one descriptor on each side; 1024 barely fits 1,000 clients.
ulimit -n 8192 2>/dev/null || echo "note: ulimit -n stays at $(ulimit -n)" >&2
exec node "$here/fanout_bench.mjs" "$server" "${2:-1000}" "${3:-50}"

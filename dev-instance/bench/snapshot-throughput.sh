#!/usr/bin/env bash
# REST throughput of the channel snapshot on the large seed (200 channels, ~20,000 messages).
# Usage: dev-instance/bench/snapshot-throughput.sh [BUILD_DIR] [SECONDS] [CONCURRENCY]
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
SECONDS_TO_RUN="${2:-10}"
CONCURRENCY="${3:-8}"
BIN="$BUILD/dev-instance/velnix-dev-instance"
[ -x "$BIN" ] || { echo "build $BIN first" >&2; exit 1; }

OUT="$(mktemp)"
DATA="$(mktemp -u --suffix=.sqlite3)"
START=$(date +%s.%N)
"$BIN" --port 0 --seed large --data "$DATA" --auto-approve >"$OUT" 2>&1 &
PID=$!
trap 'kill $PID 2>/dev/null; wait $PID 2>/dev/null; rm -f "$OUT" "$DATA" "$DATA-wal" "$DATA-shm"' EXIT
for _ in $(seq 1 600); do
  grep -q 'listening on' "$OUT" && break
  sleep 0.1
done
URL="$(head -1 "$OUT" | sed 's/.*listening on //')"
READY=$(date +%s.%N)
echo "large seed ready in $(awk -v a="$START" -v b="$READY" 'BEGIN { printf "%.2f", b - a }') s at $URL"
node "$HERE/snapshot_load.mjs" "$URL" "$SECONDS_TO_RUN" "$CONCURRENCY"
echo "server RSS: $(awk '/VmRSS/ {print $2, $3}' /proc/$PID/status)"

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
# Server CPU time (user + system ticks) around the run: a figure that does not depend on how
# busy the rest of the machine is.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$PID/stat"; }
BEFORE=$(cpu_ticks)
node "$HERE/snapshot_load.mjs" "$URL" "$SECONDS_TO_RUN" "$CONCURRENCY" | tee "$OUT.load"
AFTER=$(cpu_ticks)
REQUESTS=$(sed -n 's/^snapshot requests: \([0-9]*\).*/\1/p' "$OUT.load")
HZ=$(getconf CLK_TCK)
awk -v t=$((AFTER - BEFORE)) -v hz="$HZ" -v n="$REQUESTS" \
  'BEGIN { printf "server CPU: %.2f s for %d snapshots = %.2f ms per snapshot (%.0f snapshots per CPU second)\n", t / hz, n, 1000 * t / hz / n, n / (t / hz) }'
rm -f "$OUT.load"
echo "server RSS: $(awk '/VmRSS/ {print $2, $3}' /proc/$PID/status)"

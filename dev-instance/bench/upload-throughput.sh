#!/usr/bin/env bash
# Upload and download time of large files (default: five of 25 MiB, the default limit).
# Usage: dev-instance/bench/upload-throughput.sh [BUILD_DIR] [MIB] [COUNT]
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
MIB="${2:-25}"
COUNT="${3:-5}"
BIN="$BUILD/dev-instance/velnix-dev-instance"
[ -x "$BIN" ] || { echo "build $BIN first" >&2; exit 1; }

OUT="$(mktemp)"
DATA="$(mktemp -u --suffix=.sqlite3)"
"$BIN" --port 0 --seed demo --data "$DATA" --auto-approve >"$OUT" 2>&1 &
PID=$!
trap 'kill $PID 2>/dev/null; wait $PID 2>/dev/null; rm -f "$OUT" "$DATA" "$DATA-wal" "$DATA-shm"' EXIT
for _ in $(seq 1 100); do
  grep -q 'listening on' "$OUT" && break
  sleep 0.1
done
URL="$(head -1 "$OUT" | sed 's/.*listening on //')"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$PID/stat"; }
BEFORE=$(cpu_ticks)
node "$HERE/upload_load.mjs" "$URL" "$MIB" "$COUNT"
AFTER=$(cpu_ticks)
awk -v t=$((AFTER - BEFORE)) -v hz="$(getconf CLK_TCK)" -v n="$COUNT" \
  'BEGIN { printf "server CPU: %.2f s for %d uploads and downloads\n", t / hz, n }'
echo "server RSS: $(awk '/VmRSS/ {print $2, $3}' /proc/$PID/status)"

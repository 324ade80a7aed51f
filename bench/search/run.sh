#!/usr/bin/env bash
# Builds and runs the message search benchmarks; prints the figures: instance-side time per
# query on the large seed grown to 500,000 messages, then keystroke to results painted in
# the real host against that database. The grown database is kept in DB (default
# /tmp/velnix-search-bench.sqlite) and reused by later runs.
# Usage: run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-bench-search}
db=${DB:-/tmp/velnix-search-bench.sqlite}
scripts/build-cpp.sh "$dir"
cmake --build "$dir" -j 2 --target velnix_search_bench
"$dir/dev-instance/velnix_search_bench" "$db" "${MESSAGES:-500000}"
timeout 600 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node bench/search/keystroke.mjs "$dir/host/velnix" "$dir/dev-instance/velnix-dev-instance" "$db" 2>&1 | grep -v '^dbus-daemon'

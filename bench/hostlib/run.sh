#!/usr/bin/env bash
# Builds and runs the host-library benchmark; prints the figures. Usage: run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-bench-hostlib}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j 2 --target velnix_hostlib_bench
"$dir/host/lib/velnix_hostlib_bench"

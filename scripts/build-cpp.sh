#!/usr/bin/env bash
# Configures and builds the C++ tree. Usage: build-cpp.sh BUILD_DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
# Relative paths in ccache keys, so a fresh checkout elsewhere reuses the cache.
export CCACHE_BASEDIR="$PWD"
# The working directory is not part of the key either (debug info no longer names it).
export CCACHE_NOHASHDIR=1
if [ ! -f dist/index.html ]; then npx vite build --logLevel warn; fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"

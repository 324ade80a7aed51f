#!/usr/bin/env bash
# Builds the app and the dev instance, starts the dev instance with demo data and opens
# the app pointed at it. Without a display: --headless runs the app under Xvfb and writes
# a screenshot (default velnix-screenshot.png).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
npx vite build --logLevel warn
scripts/build-cpp.sh build
exec scripts/launch.sh "$@"

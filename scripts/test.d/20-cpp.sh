# C++ unit and integration tests (host libraries and the dev instance).
set -euo pipefail
cd "$ROOT"
scripts/build-cpp.sh build
ctest --test-dir build --output-on-failure -j 2 --timeout 300

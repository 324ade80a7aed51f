# End to end: the real host under Xvfb with its own session bus, driven by WebKitWebDriver.
set -euo pipefail
cd "$ROOT"
scripts/build-cpp.sh build
export VELNIX_BINARY="$ROOT/build/host/velnix"
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x860x24" \
  node --test --test-concurrency=1 tests/e2e/host/

# Reliability of the real application under faults: the fault proxy's and the view comparison's own tests, then the
# real host (60 s of traffic, at least 60 faults) signed in through the proxy to the dev
# instance. Every send must be stored once or shown failed with its retry, every fault kind
# must have hit, and the window must equal the server's truth within 10 s of the last fault
# with no user action. The Chromium run is left to the full run:
#   node tests/reliability/run.mjs --full
# A late convergence is read with RELIABILITY_TRACE=<file> (requests, frames and faults in time).
# Uses dist/ (step 10) and the binaries of build/ (step 20); builds what is missing.
set -euo pipefail
cd "${ROOT:?}"
[ -f dist/index.html ] || npx vite build --logLevel warn
[ -x build/dev-instance/velnix-dev-instance ] && [ -x build/host/velnix ] || scripts/build-cpp.sh build
timeout 60 node --test tests/reliability/faultProxy.test.mjs tests/reliability/view.test.mjs
exec timeout 700 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/reliability/run.mjs --only host --seconds 60 --faults 60 --dist dist \
    --instance build/dev-instance/velnix-dev-instance --host build/host/velnix

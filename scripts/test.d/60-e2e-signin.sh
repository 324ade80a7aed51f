# End to end sign-in: the real host in a real window under Xvfb, the real dev instance,
# a stand-in system browser. Uses the tree of step 20 (built here when missing);
# VELNIX_E2E_HOST / VELNIX_E2E_INSTANCE point at other binaries.
set -euo pipefail
cd "$ROOT"
host=${VELNIX_E2E_HOST:-build/host/velnix}
instance=${VELNIX_E2E_INSTANCE:-build/dev-instance/velnix-dev-instance}
if [ -z "${VELNIX_E2E_HOST:-}" ] || [ -z "${VELNIX_E2E_INSTANCE:-}" ]; then scripts/build-cpp.sh build; fi
exec timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/signin/signin.e2e.mjs "$host" "$instance"

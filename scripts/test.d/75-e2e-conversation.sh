# End to end conversation: the real host in a real window under Xvfb against the real dev
# instance — open a channel, older pages, send, live arrival, edit, react, pin, delete, and
# a refused send with retry and discard. Builds what is missing (step 20 normally built it).
set -euo pipefail
cd "$ROOT"
scripts/build-cpp.sh build
exec timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/conversation/conversation.e2e.mjs build/host/velnix build/dev-instance/velnix-dev-instance

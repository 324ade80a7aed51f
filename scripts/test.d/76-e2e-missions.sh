# End to end missions: the real host in a real window under Xvfb against the real dev
# instance's mission engine — live events, an answered question resuming the run, a dropped
# live connection losing and doubling nothing, a restart by writing in the channel, a wake
# and a cancel. Builds what is missing (step 20 normally built it).
set -euo pipefail
cd "$ROOT"
scripts/build-cpp.sh build
exec timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/missions/missions.e2e.mjs build/host/velnix build/dev-instance/velnix-dev-instance

# End to end channel administration: the real host in a real window under Xvfb against the
# real dev instance — rename from the details, members joining and leaving seen live in the
# members panel, a removal, an attachment preview closed with Escape, a pin in the pins list.
# Builds what is missing (step 20 normally built it).
set -euo pipefail
cd "$ROOT"
scripts/build-cpp.sh build
exec timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/admin/admin.e2e.mjs build/host/velnix build/dev-instance/velnix-dev-instance

# End to end desktop integration: the real host in a real window under Xvfb, on a session
# bus of its own with python3-dbusmock's notification daemon, signed in to the real dev
# instance — a message from another user while the window is in the background gives
# exactly one native notification with its title and text, and the launcher badge carries
# the total unread count and is cleared once everything is read; links in a message open
# once in the system browser while the window stays.
# Builds what is missing (step 20 normally built it).
set -euo pipefail
cd "$ROOT"
scripts/build-cpp.sh build
exec timeout 180 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/desktop/notifications.e2e.mjs build/host/velnix build/dev-instance/velnix-dev-instance

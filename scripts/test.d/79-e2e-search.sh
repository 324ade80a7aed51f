# End to end search and attention pages: the real host in a real window under Xvfb against
# the real dev instance — Control-K search opened from the keyboard, the activity feed with
# another user's mention, the unread page before and after reading, a draft deleted from
# the drafts page taking the sidebar mark with it. Builds what is missing (step 20 normally
# built it).
set -euo pipefail
cd "$ROOT"
scripts/build-cpp.sh build
exec timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/search/search.e2e.mjs build/host/velnix build/dev-instance/velnix-dev-instance

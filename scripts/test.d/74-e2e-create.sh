# End to end creation dialogs: the real host in a real window under Xvfb against the real
# dev instance — a channel created with a member from the plus menu opens and reaches the
# member's own connection live, a refused name keeps what was typed, the agents dialog
# starts a conversation the agent answers, "Annuaire" starts one with a person, and the
# sidebar menus and the direct messages "+" open their dialogs.
# Builds what is missing (step 20 normally built it).
set -euo pipefail
cd "$ROOT"
scripts/build-cpp.sh build
exec timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/create/create.e2e.mjs build/host/velnix build/dev-instance/velnix-dev-instance

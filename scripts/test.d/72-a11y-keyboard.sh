# The keyboard alone on the real UI in Debian's Chromium against the real dev instance: F6
# between the sidebar, the channel, the composer and the side panel, a send, another
# channel, dialogs and menus trapping and giving back the focus, a vanishing toolbar, and
# the batched live announcements of others' messages.
# Uses dist/ (step 10) and the dev instance of build/ (step 20); builds what is missing.
set -euo pipefail
cd "${ROOT:?}"
[ -f dist/index.html ] || npx vite build --logLevel warn
[ -x build/dev-instance/velnix-dev-instance ] || scripts/build-cpp.sh build
exec timeout 120 node tests/a11y/keyboard.e2e.mjs dist build/dev-instance/velnix-dev-instance

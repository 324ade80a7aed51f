# Accessibility of the views on the real UI in Debian's Chromium, signed in to the real dev
# instance on demo data: axe-core over a table of states (no serious or critical finding
# allowed), then the keyboard alone (F6 regions, send, another channel, dialogs trapping and
# giving back the focus, a vanishing toolbar, batched live announcements).
# Uses dist/ (step 10) and the dev instance of build/ (step 20); builds what is missing.
set -euo pipefail
cd "${ROOT:?}"
[ -f dist/index.html ] || npx vite build --logLevel warn
[ -x build/dev-instance/velnix-dev-instance ] || scripts/build-cpp.sh build
timeout 120 node tests/a11y/axe.e2e.mjs dist build/dev-instance/velnix-dev-instance
timeout 90 node tests/a11y/keyboard.e2e.mjs dist build/dev-instance/velnix-dev-instance

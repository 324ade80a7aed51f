# Accessibility of the views: axe-core (default rules) on the real UI in Debian's Chromium,
# signed in to the real dev instance on demo data, over a table of states (sign-in, frame,
# channels of every kind, composer popups, dialogs, menus, panels, pages); no finding of any
# impact allowed, and one top-level heading per view. The keyboard-only suite is the step
# 72-a11y-keyboard.
# Uses dist/ (step 10) and the dev instance of build/ (step 20); builds what is missing.
set -euo pipefail
cd "${ROOT:?}"
[ -f dist/index.html ] || npx vite build --logLevel warn
[ -x build/dev-instance/velnix-dev-instance ] || scripts/build-cpp.sh build
exec timeout 150 node tests/a11y/axe.e2e.mjs dist build/dev-instance/velnix-dev-instance

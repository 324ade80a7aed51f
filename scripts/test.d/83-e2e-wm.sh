# End to end under a real window manager (openbox) with the notification daemon stood in
# by python3-dbusmock: the drag strip moves the window, a notification's click and a second
# launch with a velnix: link bring it forward (the link handed over), process.restart
# comes back as a working single instance.
set -euo pipefail
cd "$ROOT"
build=${VELNIX_BUILD_DIR:-build}
scripts/build-cpp.sh "$build"
exec timeout 120 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/wm/wm.e2e.mjs "$build/host/velnix"

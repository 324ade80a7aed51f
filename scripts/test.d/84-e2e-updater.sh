# End to end updater: an old and a "newer" test build trusting a minisign key made for the
# test, a release server on 127.0.0.1; refused releases (untrusted key, tampered artifact
# or signature, download dropped or stalled) leave the installed executable intact and
# starting; the signed one is installed with progress and the app restarts as the new version.
set -euo pipefail
cd "$ROOT"
build=${VELNIX_BUILD_DIR:-build}
scripts/build-cpp.sh "$build"
prefix=${VELNIX_UPDATER_BUILD:-build-updater-e2e}
new_version=0.6.24-e2e
port=$(tests/e2e/updater/build-releases.sh "$prefix" "$new_version" "$ROOT/dist" | tail -n 1)
exec timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/updater/updater.e2e.mjs "$prefix/old/host/velnix" "$prefix/new/host/velnix" \
  "$build/dev-instance/velnix-dev-instance" "$prefix/keys" "$port" "$new_version"

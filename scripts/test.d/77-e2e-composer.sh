# End to end composer: the real host in a real window under Xvfb against the real dev
# instance — a mention chosen from the popup with an attached file, an interactive block
# answered, a draft kept across a restart. Builds what is missing (step 20 normally built it).
set -euo pipefail
cd "$ROOT"
scripts/build-cpp.sh build
exec timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/composer/composer.e2e.mjs build/host/velnix build/dev-instance/velnix-dev-instance

# End to end projects: the real host in a real window under Xvfb against the real dev
# instance — a project created from the new project dialog, the agent's plan drawn without
# its blocks, the plan approved, paused and resumed from the ticket panel, the project bar
# following the tickets live to completed, a running project cancelled and listed in the
# projects tab. Builds what is missing (step 20 normally built it).
set -euo pipefail
cd "$ROOT"
scripts/build-cpp.sh build
exec timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/projects/projects.e2e.mjs build/host/velnix build/dev-instance/velnix-dev-instance

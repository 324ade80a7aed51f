#!/usr/bin/env bash
# The real-time client (transport, gap recovery, stores) against a real dev instance, in
# node over real sockets: live events, recovery after drops and stalls, reset and reload.
# Uses the dev instance built by the C++ step (or $VELNIX_DEV_INSTANCE); builds nothing.
set -euo pipefail
cd "${ROOT:?}"
binary="${VELNIX_DEV_INSTANCE:-$ROOT/build/dev-instance/velnix-dev-instance}"
if [ ! -x "$binary" ]; then
  echo "missing $binary (built by the C++ step)" >&2
  exit 1
fi
export VELNIX_DEV_INSTANCE="$binary"
timeout 300 npx vitest run --config tests/integration/realtime/vitest.config.ts

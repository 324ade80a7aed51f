# Hostile message contents rendered by the real message renderer in Chromium:
# no script may run, nothing may load, and no unsafe markup may remain.
set -euo pipefail
cd "$ROOT"
node tests/security/run-corpus.mjs

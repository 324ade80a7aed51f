#!/usr/bin/env bash
# Builds everything and runs every test: UI unit tests, C++ tests (plain and sanitized),
# fuzzers for a bounded time, and the end-to-end suites in a real window under Xvfb.
# Each step lives in scripts/test.d/ and runs in name order; every step runs even when
# an earlier one failed, and the script fails if any did.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export ROOT

scripts/install-deps.sh || { echo "install failed"; exit 1; }

failed=()
passed=0
for step in scripts/test.d/*.sh; do
  [ -e "$step" ] || continue
  name=$(basename "$step" .sh)
  echo
  echo "=============== $name ==============="
  start=$(date +%s)
  if bash "$step"; then
    passed=$((passed + 1))
    echo "--- $name: ok ($(( $(date +%s) - start )) s)"
  else
    failed+=("$name")
    echo "--- $name: FAILED ($(( $(date +%s) - start )) s)"
  fi
done

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed steps: ${failed[*]}"
fi
echo "steps: ${passed} passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]

#!/usr/bin/env bash
# The real executable with an app-local-data directory that cannot be created (its parent
# is a file) must print the reason and exit non-zero instead of opening.
set -uo pipefail
binary=$1
if ! command -v xvfb-run >/dev/null || ! command -v dbus-run-session >/dev/null; then
  echo "xvfb-run or dbus-run-session missing"; exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/not-a-dir"
export XDG_DATA_HOME="$work/not-a-dir/data" XDG_CACHE_HOME="$work/cache" HOME="$work"
timeout 60 xvfb-run -a dbus-run-session -- "$binary" 2>"$work/stderr" >/dev/null
status=$?
cat "$work/stderr"
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then echo "expected a failing exit, got $status"; exit 1; fi
grep -q "could not create app local data directory" "$work/stderr" || { echo "message missing"; exit 1; }
echo "exit status $status with the expected message"

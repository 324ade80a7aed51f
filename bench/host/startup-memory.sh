#!/usr/bin/env bash
# Start-up time to first paint and idle memory of the host, next to an empty WebKitGTK
# window (floor.c). Prints figures; needs xvfb-run and dbus-run-session; not part of CI.
#
#   bench/host/startup-memory.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
build=${1:-build}
app="$ROOT/$build/host/velnix"
[ -x "$app" ] || { echo "missing $app (build first)" >&2; exit 1; }
runs=${VELNIX_BENCH_RUNS:-10}
idle_wait=${VELNIX_BENCH_IDLE:-5}

work=$(mktemp -d)
trap '[ -n "${VELNIX_BENCH_KEEP:-}" ] && cat "$work/log" >&2; rm -rf "$work"' EXIT
gcc -O2 -o "$work/floor" bench/host/floor.c $(pkg-config --cflags --libs webkit2gtk-4.1)

cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
# Runs inside Xvfb + a private session bus. $1 = mode (start|memory), $2.. = command.
set -uo pipefail
mode=$1; shift
export XDG_DATA_HOME=$(mktemp -d) XDG_CACHE_HOME=$(mktemp -d)
pss_tree() {
  # Sum of PSS (kB) over a process and all its descendants.
  local total=0 pid
  for pid in $(pstree -p -T "$1" | grep -o '([0-9]\+)' | tr -d '()'); do
    local kb
    kb=$(awk '/^Pss:/ {print $2}' /proc/$pid/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}
out=$(mktemp)
start=$(date +%s%N)
"$@" >"$out" 2>/dev/null &
pid=$!
for _ in $(seq 1 600); do
  grep -q 'first paint at' "$out" && break
  sleep 0.05
done
painted=$(grep -o 'first paint at [0-9]*' "$out" | grep -o '[0-9]*$' || true)
if [ "$mode" = start ]; then
  [ -n "$painted" ] && echo $(( (painted - start / 1000) / 1000 ))
else
  sleep "$IDLE_WAIT"
  pss_tree "$pid"
fi
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
rm -rf "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$out"
INNER
chmod +x "$work/inner.sh"
export IDLE_WAIT=$idle_wait

run() { xvfb-run -a -s "-screen 0 1280x860x24" dbus-run-session -- "$work/inner.sh" "$@" 2>>"$work/log" | tail -n 1; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR==0) print "n/a"; else if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

echo "== start to first paint, median of $runs fresh processes (ms)"
for target in host floor; do
  if [ $target = host ]; then cmd=("$app" --startup-timing); else cmd=("$work/floor"); fi
  times=()
  for _ in $(seq 1 "$runs"); do times+=("$(run start "${cmd[@]}")"); done
  printf '%-6s median %s ms   (runs: %s)\n' "$target" "$(printf '%s\n' "${times[@]}" | grep . | median)" "${times[*]}"
done

echo "== idle PSS of the process and its WebKit processes, ${idle_wait} s after first paint (MiB)"
for compositing in default disabled; do
  for target in host floor; do
    if [ $target = host ]; then cmd=("$app" --startup-timing); else cmd=("$work/floor"); fi
    if [ $compositing = disabled ]; then
      kb=$(WEBKIT_DISABLE_COMPOSITING_MODE=1 run memory "${cmd[@]}")
    else
      kb=$(run memory "${cmd[@]}")
    fi
    printf '%-6s compositing %-8s %6.1f MiB\n' "$target" "$compositing" "$(echo "${kb:-0} / 1024" | bc -l)"
  done
done

echo "== executable size"
printf 'velnix %s bytes (%s stripped)\n' "$(stat -c %s "$app")" "$(strip -o "$work/stripped" "$app" && stat -c %s "$work/stripped")"

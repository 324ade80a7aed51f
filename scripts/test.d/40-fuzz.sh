# libFuzzer runs of the host libraries' parsers (sign-in listener requests, vault files,
# minisign keys and signatures) under ASan/UBSan. Fails on any crash, leak or timeout.
set -euo pipefail
cd "$ROOT"
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
seconds=${VELNIX_FUZZ_SECONDS:-30}
targets=(fuzz_oauth_request fuzz_vault_file fuzz_vault_plaintext fuzz_minisign)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELNIX_FUZZ=ON -DVELNIX_BUILD_DEV_INSTANCE=OFF >/dev/null
cmake --build build-fuzz -j 2 --target velnix_hostlib_fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=build-fuzz/runs
mkdir -p "$work"
for t in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the checked-in seeds stay untouched.
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  echo "[fuzz] $t for ${seconds}s"
  "build-fuzz/host/lib/fuzz/$t" "$work/$t/corpus" "host/lib/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$t/artifacts/" 2>"$work/$t/log" || {
      tail -n 60 "$work/$t/log"
      echo "[fuzz] $t failed; reproducer in $work/$t/artifacts/" >&2
      exit 1
    }
  grep -E '^stat::number_of_executed_units' "$work/$t/log" || true
done

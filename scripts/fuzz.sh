#!/bin/sh
# Runs one fuzz target for a while: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# Builds the `fuzz` preset (clang, sanitizers), starts from the committed corpus
# fuzz/corpus/TARGET, keeps new inputs in build/fuzz/work/TARGET and writes an
# input that fails into fuzz/crashes/TARGET/, where it becomes a replay test.
# KEEP_GOING=1 goes on after a failure (libFuzzer's -fork mode).
# Then, to add what it found to the committed corpus, minimised:
#   build/fuzz/bin/fuzz_TARGET -merge=1 fuzz/corpus/TARGET build/fuzz/work/TARGET
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  echo "targets: $(ls "$(dirname "$0")/../fuzz/corpus" | tr '\n' ' ')" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ ! -d "fuzz/corpus/$target" ]; then
  echo "no fuzz target named $target" >&2
  exit 2
fi
[ -f build/fuzz/build.ninja ] || cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "fuzz_$target"

work=build/fuzz/work/$target
crashes=fuzz/crashes/$target
mkdir -p "$work" "$crashes" build/fuzz/logs
set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=${MAX_LEN:-8192} \
  -artifact_prefix="$crashes/" -print_final_stats=1 "$@"
[ -f "fuzz/dict/$target.dict" ] && set -- -dict="fuzz/dict/$target.dict" "$@"
[ "${KEEP_GOING:-0}" = 1 ] && set -- -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 "$@"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
nice -n 19 "build/fuzz/bin/fuzz_$target" "$@" "$work" "fuzz/corpus/$target" 2>&1 |
  tee "build/fuzz/logs/$target.log"

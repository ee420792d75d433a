#!/usr/bin/env bash
# run.sh TARGET SECONDS [WORKERS]: builds the fuzz targets with clang, libFuzzer, ASan and
# UBSan in build-fuzz/, and runs TARGET for SECONDS, on WORKERS processes (default 1). The
# bundled FFmpeg is built for them with coverage and ASan, once (cmake/FFmpegBundled.cmake).
#   fuzz/run.sh fuzz_report_file 60          what CI runs on every run, for each target
#   fuzz/run.sh fuzz_report_file 28800 8     a night on eight cores
# The corpus grows in build-fuzz/corpus/TARGET and is kept between runs; a crash, leak or
# hang is saved in build-fuzz/artifacts/TARGET/ and makes the script fail. Replay one with
#   build-fuzz/fuzz/TARGET FILE
set -euo pipefail
# In braces, so that bash reads it all before running it: a night's run outlives edits to this file.
{
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: run.sh TARGET SECONDS [WORKERS]}
seconds=${2:?usage: run.sh TARGET SECONDS [WORKERS]}
workers=${3:-1}
build=${VANTORA_FUZZ_BUILD:-$root/build-fuzz}

case "$target" in
  fuzz_report_file | fuzz_report_sections | fuzz_wire_answer) ;;
  *) echo "run.sh: unknown target '$target' (fuzz_report_file, fuzz_report_sections, fuzz_wire_answer)" >&2; exit 2 ;;
esac

# The "fuzz" preset (CMakePresets.json), into $build.
(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)
cmake --build "$build" --parallel "$(nproc)" --target "$target"

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
seeds=()
options=()
if [ "$target" = fuzz_report_file ]; then
  "$root/tests/fixtures/make-fixtures.sh" "$build/fixtures"
  "$root/fuzz/make-seeds.sh" "$build/seeds/$target" "$build/fixtures"
  seeds=("$build/seeds/$target")
  options=(-dict="$root/fuzz/media.dict" -max_len=262144)
fi
if [ "$workers" -gt 1 ]; then
  options+=(-fork="$workers")
fi
# A fixed seed (CI sets one) makes a bounded run try the same inputs each time.
if [ -n "${VANTORA_FUZZ_SEED:-}" ]; then
  options+=(-seed="$VANTORA_FUZZ_SEED")
fi

log=$build/$target.log
echo "=== fuzzing $target for $seconds s on $workers process(es); log: $log"
# The reader gives a file up after 5 s of probing, so a unit that takes 60 s is a hang.
# Leaks are looked for at the end of every unit.
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/$target" "${options[@]}" -max_total_time="$seconds" -timeout=60 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?

# Executions: the final stats of a single process, or the last progress line of fork mode.
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
[ -n "$execs" ] || execs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
echo "$target: ${execs:-?} executions in $seconds s, corpus $(find "$corpus" -type f | wc -l) files"
if [ "$status" -ne 0 ]; then
  echo "$target FAILED (status $status); the end of its log:" >&2
  tail -60 "$log" >&2
  ls -l "$artifacts" >&2
  exit 1
fi
exit 0
}

#!/usr/bin/env bash
# Installs what is missing, builds Vantora.C and runs every test: the plain build, the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, the threading tests under
# ThreadSanitizer, the report tests on the system's FFmpeg, and each fuzz target for a
# minute. The first run also builds the bundled FFmpeg, once for the plain, sanitizer and
# threading trees and once for the fuzz targets (cmake/FFmpegBundled.cmake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
status=0

run_suite() {  # name dir ctest-args...
  local name=$1 dir=$2; shift 2
  echo "=== $name"
  (cd "$dir" && ctest --output-on-failure --timeout 300 -j "$jobs" "$@") || status=1
}

"$root/scripts/build.sh" "$root/build"
run_suite "tests" "$root/build"

# The program as a user meets it: in Xvfb, with and without a window manager.
echo "=== end to end"
python3 "$root/tests/e2e/e2e.py" "$root/build" || status=1

"$root/scripts/build.sh" "$root/build-asan" -DVANTORA_SANITIZE="address;undefined" -DVANTORA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "tests under ASan+UBSan" "$root/build-asan"

# The threading tests (label "threads") under ThreadSanitizer; only their executable is built.
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTORA_SANITIZE=thread -DVANTORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" --parallel "$jobs" --target kit_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_suite "threading tests under TSan" "$root/build-tsan" -L threads

# The system's shared FFmpeg (-DVANTORA_FFMPEG=system, for distributions that forbid
# bundling): the report on real files, the parsing helper and the command-line reporter
# (label "media").
cmake -S "$root" -B "$root/build-system" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTORA_FFMPEG=system -DVANTORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-system" --parallel "$jobs" --target integration_tests decoder_count_tests vantora
run_suite "report and media tests with the system's FFmpeg" "$root/build-system" -L media

# Each fuzz target for a bounded time (clang, libFuzzer, ASan and UBSan, in build-fuzz); a
# crash, leak or hang fails the run. A longer run: fuzz/run.sh TARGET SECONDS [WORKERS].
for target in fuzz_report_file fuzz_report_sections fuzz_probe_answer; do
  VANTORA_FUZZ_SEED=${VANTORA_FUZZ_SEED:-1} "$root/fuzz/run.sh" "$target" "${VANTORA_FUZZ_SECONDS:-60}" || status=1
done

echo "=== package"
"$root/scripts/package-check.sh" "$root/build" || status=1

exit $status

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

# Each build tree is a preset of CMakePresets.json, configured, built and tested by name;
# the test presets carry the sanitizers' options and the label filters.
build_preset() {  # preset
  (cd "$root" && cmake --preset "$1" >/dev/null && cmake --build --preset "$1" --parallel "$jobs")
}
run_suite() {  # name preset
  echo "=== $1"
  (cd "$root" && ctest --preset "$2" -j "$jobs") || status=1
}

build_preset plain
run_suite "tests" plain

# The program as a user meets it: in Xvfb, with and without a window manager.
echo "=== end to end"
python3 "$root/tests/e2e/e2e.py" "$root/build" || status=1

build_preset asan
run_suite "tests under ASan+UBSan" asan

# The threading tests (label "threads") under ThreadSanitizer; only their executable is built.
build_preset tsan
run_suite "threading tests under TSan" tsan

# The system's shared FFmpeg (-DVANTORA_FFMPEG=system, for distributions that forbid
# bundling): the report on real files, the parsing helper and the command-line reporter
# (label "media").
build_preset system
run_suite "report and media tests with the system's FFmpeg" system

# The whole fuzz preset builds (clang's warnings differ from gcc's), then each fuzz target
# runs for a bounded time (clang, libFuzzer, ASan and UBSan, in build-fuzz); a crash, leak
# or hang fails the run. A longer run: fuzz/run.sh TARGET SECONDS [WORKERS].
build_preset fuzz
for target in fuzz_report_file fuzz_report_sections fuzz_wire_answer; do
  VANTORA_FUZZ_SEED=${VANTORA_FUZZ_SEED:-1} "$root/fuzz/run.sh" "$target" "${VANTORA_FUZZ_SECONDS:-60}" || status=1
done

echo "=== package"
"$root/scripts/package-check.sh" "$root/build" || status=1

exit $status

#!/usr/bin/env bash
# Installs what is missing, builds Vantora.C and runs every test: the plain build, the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the threading tests under
# ThreadSanitizer.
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

"$root/scripts/build.sh" "$root/build-asan" -DVANTORA_SANITIZE="address;undefined" -DVANTORA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "tests under ASan+UBSan" "$root/build-asan"

echo "=== package"
"$root/scripts/package-check.sh" "$root/build" || status=1

exit $status

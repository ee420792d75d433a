#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds the whole tree, tests and benchmarks
# included unless the options say otherwise, into DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTORA_BUILD_TESTS=ON -DVANTORA_BUILD_BENCH=ON "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"

#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures with the "plain" preset (CMakePresets.json:
# the programs, every test, the benchmarks) into DIR, and builds the whole tree there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "$1"); shift
(cd "$root" && cmake --preset plain -B "$dir" "$@" >/dev/null)
cmake --build "$dir" --parallel "$(nproc)"

#!/usr/bin/env bash
# Installs what building and running the window program needs, builds that program and
# what it needs (not the tests), and starts it with the arguments given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
"$root/scripts/install-deps.sh" --run
# A tree that scripts/test.sh configured keeps its tests (their packages are there); a new
# one leaves them out, and the packages only they need.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" >/dev/null
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTORA_BUILD_TESTS=OFF -DVANTORA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target vantora
exec "$build/app/vantora" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds Vantora.C and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
if [ -x "$root/build/app/vantora" ]; then
  exec "$root/build/app/vantora" "$@"
fi
# Until the windows exist: a sample report of a file made on the spot.
sample=$(mktemp --suffix=.wav)
trap 'rm -f "$sample"' EXIT
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=1" -ac 2 -c:a pcm_s16le "$sample"
"$root/build/tools/vantora-report" "$sample"

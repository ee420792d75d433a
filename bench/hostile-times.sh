#!/usr/bin/env bash
# hostile-times.sh [BUILD_DIR]: how long vantora-report takes on each file of the hostile set
# (tests/fixtures/make-hostile-fixtures.sh) and on a few made here (empty, cut, named oddly),
# one run each, slowest last. BUILD_DIR defaults to build/; the set is made in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/tools/vantora-report
[ -x "$tool" ] || { echo "hostile-times.sh: build vantora-report first ($tool)" >&2; exit 1; }

set_dir=$build/fixtures/hostile
"$root/tests/fixtures/make-hostile-fixtures.sh" "$set_dir"
extra=$(mktemp -d /tmp/vantora-hostile-times-XXXXXX)
trap 'rm -rf "$extra"' EXIT
: > "$extra/empty.wav"
head -c 30 "$set_dir/plain/plain.wav" > "$extra/cut-in-header.wav"
head -c 4000 "$set_dir/plain/plain.mp4" > "$extra/cut-before-index.mp4"
cp "$set_dir/plain/plain.wav" "$extra/$(printf 'line\nbreak %%n%%s \377\376.wav')"
cp "$set_dir/plain/plain.wav" "$extra/$(printf 'a%.0s' $(seq 251)).wav"

results=$(mktemp)
while IFS= read -r -d '' file; do
  start=$(date +%s%N)
  if "$tool" -- "$file" >/dev/null 2>&1; then verdict=reported; else verdict=refused; fi
  end=$(date +%s%N)
  name=${file#"$set_dir/"}
  name=${name#"$extra/"}
  printf '%8.3f s  %-8s  %s\n' "$(echo "($end - $start) / 1000000000" | bc -l)" "$verdict" \
    "$(printf '%s' "$name" | tr '\n' '?' | cut -c1-70)" >> "$results"
done < <(find "$set_dir" "$extra" -type f ! -name '.*' -print0)
sort -n "$results"
echo "worst: $(sort -n "$results" | tail -1)"
rm -f "$results"

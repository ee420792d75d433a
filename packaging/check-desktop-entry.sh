#!/usr/bin/env bash
# check-desktop-entry.sh FILE: the desktop entry validates without a word from the validator,
# not even a hint, and lists exactly one main category, so that a menu that honours every
# main category shows it once.
set -uo pipefail
file=$1
status=0
fail() { echo "FAIL: $file: $*"; status=1; }

command -v desktop-file-validate >/dev/null ||
  { echo "FAIL: desktop-file-validate not found: install desktop-file-utils"; exit 1; }
out=$(desktop-file-validate "$file" 2>&1)
rc=$?
[ "$rc" -eq 0 ] || fail "desktop-file-validate exits $rc"
[ -z "$out" ] || fail "desktop-file-validate says:"$'\n'"$out"

# The freedesktop.org menus' main categories.
main="AudioVideo Audio Video Development Education Game Graphics Network Office Science Settings System Utility"
categories=$(sed -n 's/^Categories=//p' "$file")
[ -n "$categories" ] || fail "no Categories"
found=()
IFS=';' read -ra listed <<<"$categories"
for category in "${listed[@]}"; do
  for name in $main; do
    [ "$category" = "$name" ] && found+=("$category")
  done
done
[ "${#found[@]}" -eq 1 ] ||
  fail "Categories=$categories lists ${#found[@]} main categories (${found[*]}), not one"

[ "$status" -eq 0 ] && echo "ok: $file"
exit $status

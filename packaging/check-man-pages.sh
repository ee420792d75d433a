#!/usr/bin/env bash
# check-man-pages.sh PAGE...: each page must render without a single groff or man warning.
set -uo pipefail
status=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -ne 0 ] || [ -n "$warnings" ]; then
    echo "FAIL: $page (man exit $rc)"; echo "$warnings"; status=1
  elif ! MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME'; then
    echo "FAIL: $page renders without a NAME section"; status=1
  else
    echo "ok: $page"
  fi
done
exit $status

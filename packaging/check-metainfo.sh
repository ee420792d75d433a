#!/usr/bin/env bash
# check-metainfo.sh FILE: the AppStream metainfo validates with --pedantic and draws no remark
# but one: the id's capital letter, which it shares with the desktop entry's and the icon's
# file names (the application signature in reverse-DNS form).
set -uo pipefail
file=$1
out=$(appstreamcli validate --pedantic --no-net "$file" 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || { echo "FAIL: appstreamcli validate --pedantic $file ($rc)"; exit 1; }
remarks=$(grep -E '^[EWIP]: ' <<<"$out" | grep -v ': cid-contains-uppercase-letter ')
[ -z "$remarks" ] || { echo "FAIL: remarks on $file:"; echo "$remarks"; exit 1; }
echo "ok: $file"

#!/usr/bin/env bash
# check-metainfo.sh FILE VERSION: the AppStream metainfo validates with --pedantic and draws
# no remark but one: the id's capital letter, which it shares with the desktop entry's and
# the icon's file names (the application signature in reverse-DNS form). Its newest release
# is VERSION, the program's.
set -uo pipefail
file=$1 version=$2
command -v appstreamcli >/dev/null || { echo "FAIL: appstreamcli not found: install appstream"; exit 1; }
out=$(appstreamcli validate --pedantic --no-net "$file" 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || { echo "FAIL: appstreamcli validate --pedantic $file ($rc)"; exit 1; }
remarks=$(grep -E '^[EWIP]: ' <<<"$out" | grep -v ': cid-contains-uppercase-letter ')
[ -z "$remarks" ] || { echo "FAIL: remarks on $file:"; echo "$remarks"; exit 1; }
newest=$(grep -o '<release [^>]*version="[^"]*"' "$file" | head -n1 | sed 's/.*version="\([^"]*\)"/\1/')
[ "$newest" = "$version" ] ||
  { echo "FAIL: the newest release of $file is '$newest', not the program's $version"; exit 1; }
echo "ok: $file"

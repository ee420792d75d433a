#!/usr/bin/env bash
# check-man-helper.sh PAGE HELPER: the man page PAGE, as man shows it, names the parsing
# helper by the path HELPER, an installed program, and names no other path of a helper.
set -uo pipefail
page=$1 helper=$2
fail() { echo "FAIL: $page: $*"; exit 1; }
[ -x "$helper" ] || fail "$helper is not an installed program"
# Wide enough that no path is broken across lines.
text=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l -P cat "$page" 2>/dev/null) || fail "man cannot show it"
named=$(grep -oE '[^ ,;()]*/libexec/[^ ,;()]*' <<<"$text" | sort -u)
[ -n "$named" ] || fail "names no helper under a libexec directory"
[ "$named" = "$helper" ] || fail "names $(echo $named), not the installed helper $helper"
echo "ok: $page names $helper"

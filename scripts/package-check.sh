#!/usr/bin/env bash
# package-check.sh [BUILD_DIR]: builds the Debian package from BUILD_DIR (default: build),
# installs it on this machine, runs the installed programs, and removes the package again.
# Refuses to run when a package named vantora is already installed, so it never replaces
# or removes an installation it did not make.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
package=vantora

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@"; }
installed() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; }
fail() { echo "package-check: FAIL: $*" >&2; exit 1; }

if installed; then
  fail "$package is already installed here; remove it first (apt-get remove $package)"
fi

work=$(mktemp -d /tmp/vantora-package.XXXXXX)
chmod 755 "$work"  # apt reads the .deb as its unprivileged user
we_installed=false
cleanup() {
  if $we_installed && installed; then
    echo "--- removing $package"
    apt remove "$package" >/dev/null || echo "package-check: could not remove $package" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "--- building the package from $build"
"$root/scripts/build.sh" "$build"
(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
debs=("$work"/"$package"_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single $package .deb in $work"
deb=${debs[0]}
chmod 644 "$deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Section\|Maintainer\|Depends\):/  \1:/p'

echo "--- installing $(basename "$deb")"
we_installed=true
apt install --no-install-recommends "$deb" >/dev/null
installed || fail "$package is not installed after apt-get install"

# Only what the package put on the system: no build tree on the way.
run() { env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 "$@"; }
report=/usr/bin/vantora-report
dpkg -L "$package" | grep -qx "$report" || fail "the package does not hold $report"
helper=/usr/libexec/vantora/vantora-helper
dpkg -L "$package" | grep -qx "$helper" || fail "the package does not hold the parsing helper $helper"
opener=/usr/libexec/vantora/vantora-opener
dpkg -L "$package" | grep -qx "$opener" || fail "the package does not hold the opener $opener"

# Every shared library the installed programs link directly belongs to a package in
# Depends. Merged /usr: dpkg knows a library by one of its names only.
owner_of() {
  local lib=$1 real candidate
  real=$(readlink -f "$lib")
  for candidate in "$lib" "/usr$lib" "${lib#/usr}" "$real" "/usr$real" "${real#/usr}"; do
    dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 && return 0
  done
  return 1
}
depends=$(dpkg-query -W -f='${Depends}' "$package" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (:].*//')
for exe in $(dpkg -L "$package" | grep -E '^/usr/(bin|libexec/vantora)/[^/]+$'); do
  loaded=$(run ldd "$exe")
  for name in $(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # ldd names a library "NAME => PATH", and the dynamic loader by its path alone.
    lib=$(awk -v n="$name" '($1 == n && $2 == "=>") { print $3 } (substr($1, 1, 1) == "/" && $1 ~ ("/" n "$")) { print $1 }' <<<"$loaded")
    [ -n "$lib" ] && [ "$lib" != "not" ] || fail "$exe needs $name, which does not load"
    owner=$(owner_of "$lib") || fail "$exe needs $lib, which no package owns"
    grep -qxF "$owner" <<<"$depends" ||
      fail "$exe needs $lib from $owner, which Depends does not name: $(echo $depends)"
  done
done

help=$(run "$report" --help) || fail "$report --help exits $?"
grep -q '^Usage: vantora-report' <<<"$help" || fail "$report --help prints no usage: $help"

wav=$work/tone.wav
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=0.25" -ac 2 -ar 44100 \
  -c:a pcm_s16le "$wav"
out=$(cd "$work" && run "$report" "$wav") || fail "$report $wav exits $?: $out"
for line in "BMediaFile info :" "1 track(s)" "BMediaTrack #0 info :"; do
  grep -qxF "$line" <<<"$out" || fail "the report of $wav has no line '$line':"$'\n'"$out"
done

# Tracker modules: read by the libopenmpt built into the helper, which the copyright file
# names with the version built in.
module=$work/tone.mod
"$root/tests/fixtures/make-module.sh" "$module"
out=$(cd "$work" && run "$report" "$module") || fail "$report $module exits $?: $out"
grep -qxF "media_file_format short name : libopenmpt" <<<"$out" ||
  fail "the report of $module names no libopenmpt:"$'\n'"$out"
copyright=/usr/share/doc/vantora/copyright
grep -q '^Files: ffmpeg/libopenmpt/' "$copyright" && grep -q 'apt-get source libopenmpt=' "$copyright" ||
  fail "$copyright does not name the libopenmpt built in"

notmedia=$work/notes.txt
echo "not a media file" >"$notmedia"
set +e
out=$(run "$report" "$notmedia" 2>/dev/null); rc=$?
set -e
[ "$rc" -eq 1 ] || fail "$report on a text file exits $rc, not 1"
[ "$out" = "Not a valid media file" ] || fail "$report on a text file prints: $out"

schema=/usr/share/vantora/vantora-report.schema.json
dpkg -L "$package" | grep -qx "$schema" || fail "the package does not hold the JSON schema $schema"
json=$work/tone.json
(cd "$work" && run "$report" --json "$wav" >"$json") || fail "$report --json $wav exits $?"
/usr/bin/python3 - "$schema" "$json" <<'PYTHON' || fail "the installed report's JSON does not keep to $schema"
import json, sys, jsonschema
jsonschema.Draft202012Validator(json.load(open(sys.argv[1]))).validate(json.load(open(sys.argv[2])))
PYTHON

page=/usr/share/man/man1/vantora-report.1.gz
[ "$(run man -w vantora-report)" = "$page" ] ||
  fail "man -w vantora-report does not find the installed page"
LC_ALL=C.UTF-8 MANWIDTH=1000 man -l -P cat "$page" 2>/dev/null | grep -qF "$schema" ||
  fail "man vantora-report does not name the schema where the package put it, $schema"
# The installed page names the helper where the package put it.
out=$("$root/packaging/check-man-helper.sh" "$page" "$helper") || fail "$out"
desktop=/usr/share/applications/com.tamsel.Vantora.desktop
# No word from the validator, not even a hint: one main category, the entry shown once.
out=$("$root/packaging/check-desktop-entry.sh" "$desktop") || fail "$out"
# Under /usr the entry names the program and the icon, found on PATH and in the themes.
grep -qx 'Exec=vantora' "$desktop" || fail "$desktop: Exec is not vantora"
grep -qx 'Icon=com.tamsel.Vantora' "$desktop" || fail "$desktop: Icon is not the theme's icon"

dpkg -L "$package" | grep -qx /usr/bin/vantora || fail "the package does not hold /usr/bin/vantora"
# The package's version is the program's whole version and a Debian revision after it; the
# man pages carry the program's.
program_version=$(run /usr/bin/vantora --version | sed -n 's/^vantora (Vantora\.C) //p')
[ -n "$program_version" ] || fail "/usr/bin/vantora --version names no version"
package_version=$(dpkg-query -W -f='${Version}' "$package")
[ "${package_version%-*}" = "$program_version" ] && [ -n "${package_version##*-}" ] &&
  [ "$package_version" != "$program_version" ] ||
  fail "the package's version $package_version is not the program's $program_version and a revision"
for name in vantora vantora-report; do
  header=$(zcat "/usr/share/man/man1/$name.1.gz" | sed -n '/^\.TH /{p;q}')
  grep -qF "\"Vantora.C $program_version\"" <<<"$header" ||
    fail "$name(1) is not of version $program_version: $header"
done

# The window program must start from its installed path and keep running until stopped.
mkdir -m 700 "$work/runtime"
set +e
out=$(run QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
  timeout 5 /usr/bin/vantora 2>&1); rc=$?
set -e
[ "$rc" -eq 124 ] || fail "/usr/bin/vantora ended by itself with status $rc: $out"

echo "--- removing $package"
apt remove "$package" >/dev/null
! installed || fail "$package is still installed after apt-get remove"
[ ! -e "$report" ] || fail "$report is still there after removal"
we_installed=false
echo "package-check: ok"

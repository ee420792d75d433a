#!/usr/bin/env bash
# check-install.sh BUILD DEST APP_ID HELPER [EXECUTABLE...]: installs BUILD into the prefix
# DEST and checks that the installed tree is what a desktop expects of the program; HELPER is
# the parsing helper's program name.
set -uo pipefail
build=$1 dest=$2 id=$3 helper=$4; shift 4
status=0
fail() { echo "FAIL: $*"; status=1; }

rm -rf "$dest"
if ! cmake --install "$build" --prefix "$dest" >/dev/null; then
  echo "FAIL: cmake --install $build"; exit 1
fi

for exe in "$@"; do
  [ -x "$dest/bin/$exe" ] || fail "bin/$exe is not installed"
done
# The parsing helper and the opener, where the programs look for them from their own directory.
for exe in "$helper" vantora-opener; do
  [ -x "$dest/libexec/vantora/$exe" ] || fail "libexec/vantora/$exe is not installed"
done
for exe in "$@"; do
  [ "$exe" = vantora-report ] || continue
  tone=$(mktemp --suffix=.wav)
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=duration=0.1" -c:a pcm_s16le "$tone"
  env -i "$dest/bin/vantora-report" "$tone" | grep -qx '1 track(s)' ||
    fail "the installed vantora-report does not report through its installed helper"
  rm -f "$tone"
done

# The schema of the JSON output, which the installed report's JSON keeps to.
schema=$dest/share/vantora/vantora-report.schema.json
if [ ! -f "$schema" ]; then
  fail "the JSON schema $schema is not installed"
elif [[ " $* " == *" vantora-report "* ]]; then
  tone=$(mktemp --suffix=.wav)
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=duration=0.1" -c:a pcm_s16le "$tone"
  env -i "$dest/bin/vantora-report" --json "$tone" >"$tone.json" || fail "vantora-report --json exits $?"
  /usr/bin/python3 - "$schema" "$tone.json" <<'PYTHON' || fail "the installed report's JSON does not keep to $schema"
import json, sys, jsonschema
jsonschema.Draft202012Validator(json.load(open(sys.argv[1]))).validate(json.load(open(sys.argv[2])))
PYTHON
  rm -f "$tone" "$tone.json"
fi

desktop=$dest/share/applications/$id.desktop
metainfo=$dest/share/metainfo/$id.metainfo.xml
[ -f "$desktop" ] || { echo "FAIL: desktop entry $desktop is missing"; exit 1; }
[ -f "$metainfo" ] || { echo "FAIL: metainfo $metainfo is missing"; exit 1; }

"$(dirname "$0")/check-desktop-entry.sh" "$desktop" || fail "the desktop entry $desktop"
appstreamcli validate-tree --no-net "$dest" || fail "appstreamcli validate-tree $dest"

# The program opens no documents given at launch, so Exec carries no field codes that
# would make a file manager offer it for files.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
case $exec_line in
  *%*) fail "Exec=$exec_line carries a field code" ;;
esac
grep -q '^MimeType=' "$desktop" && fail "the desktop entry claims MIME types it cannot open"

# Docks tie the program's windows (WM_CLASS "vantora") to the entry.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ "$wm_class" = "vantora" ] || fail "StartupWMClass=$wm_class is not the windows' class vantora"

# This prefix's bin is on no one's PATH, nor its share among the desktop's data directories:
# Exec and Icon name the installed files by their absolute paths.
[ "$exec_line" = "$dest/bin/vantora" ] || fail "Exec=$exec_line is not $dest/bin/vantora"
[ -x "$exec_line" ] || fail "Exec=$exec_line is not an installed program"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$dest/share/icons/hicolor/scalable/apps/$id.svg" ] ||
  fail "Icon=$icon is not the installed SVG icon"
[ -f "$icon" ] || fail "Icon=$icon does not exist"

# The icon must also exist in the hicolor theme, as SVG and as bitmaps of the size their
# folder claims, for the system's prefixes where the entry names it by its id.
hicolor=$dest/share/icons/hicolor
[ -f "$hicolor/scalable/apps/$id.svg" ] || fail "scalable icon $id.svg is missing"
icon=$id
pngs=0
for png in "$hicolor"/*x*/apps/"$icon".png; do
  [ -f "$png" ] || continue
  pngs=$((pngs + 1))
  size=$(basename "$(dirname "$(dirname "$png")")")
  read -r sig1 sig2 sig3 sig4 < <(od -An -tx1 -N4 "$png")
  [ "$sig1$sig2$sig3$sig4" = "89504e47" ] || { fail "$png is not a PNG"; continue; }
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  w=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))
  h=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
  [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}, not $size"
done
[ "$pngs" -gt 0 ] || fail "no PNG icon installed (is rsvg-convert there?)"

# Man pages are where man looks for them, compressed, and render.
for page in vantora vantora-report; do
  man_file=$dest/share/man/man1/$page.1.gz
  [ -f "$man_file" ] || { fail "man page $page.1.gz is missing"; continue; }
  found=$(MANPATH="$dest/share/man" man -w "$page" 2>/dev/null)
  [ "$found" = "$man_file" ] || fail "man -w $page finds '$found', not $man_file"
  gzip -t "$man_file" || fail "$man_file is not valid gzip"
done
# The reporter's page names the helper where this install put it, whatever the prefix.
"$(dirname "$0")/check-man-helper.sh" "$dest/share/man/man1/vantora-report.1.gz" \
  "$dest/libexec/vantora/$helper" || fail "the installed vantora-report(1)"
# ... and the JSON schema, there too.
LC_ALL=C.UTF-8 MANWIDTH=1000 man -l -P cat "$dest/share/man/man1/vantora-report.1.gz" 2>/dev/null |
  grep -qF "$schema" || fail "the installed vantora-report(1) does not name $schema"

[ "$status" -eq 0 ] && echo "ok: installed tree $dest"
exit $status

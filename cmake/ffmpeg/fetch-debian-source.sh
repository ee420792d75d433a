#!/usr/bin/env bash
# fetch-debian-source.sh APT_DIR PACKAGE VERSION DEST
# Downloads the Debian source package PACKAGE at VERSION into DEST (its .dsc and tarballs),
# with an apt of its own in APT_DIR: state, cache and a deb-src list made from the system's
# deb sources, trusting only the keyrings those sources name. apt checks the signed Release,
# the Sources index it lists and the .dsc that index lists; nothing of the system's apt
# configuration or state changes.
set -euo pipefail
apt_dir=${1:?usage: fetch-debian-source.sh APT_DIR PACKAGE VERSION DEST}
package=${2:?}
version=${3:?}
dest=${4:?}

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || { echo "fetch-debian-source: no VERSION_CODENAME in /etc/os-release" >&2; exit 1; }

mkdir -p "$apt_dir"/etc/{sources.list.d,apt.conf.d,preferences.d,trusted.gpg.d} \
  "$apt_dir"/state/lists/partial "$apt_dir"/cache/archives/partial "$dest"
: >"$apt_dir/state/status"

# The distribution's own suites only (CODENAME, CODENAME-updates, CODENAME-security, ...):
# third-party repositories carry no source of ours and often no Sources index at all.
sources=$apt_dir/etc/sources.list.d/distribution.sources
{
  # One-line lists: deb [options] URI SUITE COMPONENT...
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -e 's/#.*//' "$list" | awk -v codename="$codename" '
      $1 != "deb" { next }
      {
        signed = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            option = $i; gsub(/[\[\]]/, "", option)
            if (option ~ /^signed-by=/) { sub(/^signed-by=/, "", option); signed = option }
            if ($i ~ /\]$/) { i++; break }
          }
        }
        uri = $i; suite = $(i + 1); components = ""
        for (j = i + 2; j <= NF; j++) components = components " " $j
        if (suite !~ "^" codename "(-[a-z]+)?$") next
        print "Types: deb-src"; print "URIs: " uri; print "Suites: " suite
        print "Components:" components
        if (signed != "") print "Signed-By: " signed
        print ""
      }'
  done
  # deb822 lists: stanzas separated by blank lines.
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    awk -v codename="$codename" '
      function flush(   n, s, wanted, list) {
        if (types ~ /(^| )deb( |$)/ && enabled !~ /^[Nn][Oo]$/) {
          n = split(suites, s, " "); list = ""
          for (k = 1; k <= n; k++) if (s[k] ~ "^" codename "(-[a-z]+)?$") list = list " " s[k]
          if (list != "") {
            print "Types: deb-src"; print "URIs: " uris; print "Suites:" list
            print "Components: " components
            if (signed != "") print "Signed-By: " signed
            print ""
          }
        }
        types = uris = suites = components = signed = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { next }  # a multi-line field (an inline key): not followed
      {
        field = tolower($1); sub(/:$/, "", field); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        if (field == "types") types = value
        else if (field == "uris") uris = value
        else if (field == "suites") suites = value
        else if (field == "components") components = value
        else if (field == "signed-by") signed = value
        else if (field == "enabled") enabled = value
      }
      END { flush() }' "$list"
  done
} >"$sources"
if ! grep -q '^Types:' "$sources"; then
  echo "fetch-debian-source: no deb source for $codename in the system's apt sources" >&2
  exit 1
fi

# Proxies the system's apt is set up with, if any; nothing else of its configuration.
proxies=""
for scheme in http https; do
  value=$(apt-config dump --format '%v' "Acquire::$scheme::Proxy" 2>/dev/null | head -1 || true)
  [ -n "$value" ] && proxies+="Acquire::$scheme::Proxy \"$value\";"$'\n'
done

# Read first, before the (empty) parts directory, so nothing else is mixed in.
cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc "$apt_dir/etc";
Dir::State "$apt_dir/state";
Dir::State::status "$apt_dir/state/status";
Dir::Cache "$apt_dir/cache";
Acquire::Languages "none";
Acquire::GzipIndexes "true";
APT::Get::AllowUnauthenticated "false";
Acquire::AllowInsecureRepositories "false";
Acquire::AllowDowngradeToInsecureRepositories "false";
$proxies
EOF
export APT_CONFIG=$apt_dir/apt.conf

apt-get -q -o Acquire::Retries=3 update
# As root, apt downloads as its own unprivileged user, which must be able to write there.
if [ "$(id -u)" -eq 0 ] && getent passwd _apt >/dev/null; then
  chown _apt "$dest"
fi
cd "$dest"
apt-get -q -o Acquire::Retries=3 source --download-only "$package=$version"
if [ "$(id -u)" -eq 0 ]; then
  chown -R 0:0 "$dest"
fi

#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Vantora.C need.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev libgl-dev libxcb1-dev libfontconfig-dev qt6-wayland
  libavformat-dev libavcodec-dev libavutil-dev ffmpeg
  # The bundled FFmpeg: its source package fetched by apt and unpacked by dpkg-source, its
  # assembly, the compression libraries it reads compressed headers and tracks with, and
  # the AV1 decoder.
  dpkg-dev debian-archive-keyring xz-utils nasm zlib1g-dev libbz2-dev liblzma-dev libdav1d-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool xclip x11-utils
  desktop-file-utils appstream librsvg2-bin man-db groff-base
  libclang-rt-14-dev llvm-14 strace perl
  openbox imagemagick xdg-utils libfile-mimeinfo-perl python3 fonts-dejavu-core
)
if [ "$#" -gt 0 ]; then packages+=("$@"); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# install-deps.sh [--run] [PACKAGE...]: installs the Debian 12 packages that Vantora.C needs:
# with --run only those that building and running the window program need (scripts/run.sh),
# otherwise also those of the tests, benchmarks, fuzzing and packaging (scripts/test.sh).
# Further PACKAGEs are installed too. Does nothing when they are all there already.
set -euo pipefail

# Building and running the window program.
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libxcb1-dev libfontconfig-dev qt6-wayland
  libseccomp-dev
  # vantora-report's JSON writer (header only).
  nlohmann-json3-dev
  # The bundled FFmpeg: its source package fetched by apt and unpacked by dpkg-source, its
  # assembly, the compression libraries it reads compressed headers and tracks with, and
  # the AV1 decoder.
  dpkg-dev debian-archive-keyring xz-utils nasm zlib1g-dev libbz2-dev liblzma-dev libdav1d-dev
  xdg-utils libfile-mimeinfo-perl fonts-dejavu-core
)
# The tests, benchmarks, fuzz targets and package checks, on top of those.
test_packages=(
  clang libclang-rt-14-dev llvm-14 ffmpeg
  libavformat-dev libavcodec-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool xclip x11-utils openbox imagemagick python3
  dpkg-dev desktop-file-utils appstream librsvg2-bin man-db groff-base
  strace perl libicu-dev mkvtoolnix
  # Fixtures that ffmpeg does not write: WavPack's own encoder, an Ogg Skeleton, HEVC
  # coded as fields.
  wavpack oggz-tools x265
  # The JSON output's schema, checked by a real validator.
  python3-jsonschema
  # A FUSE file system that never answers, for the tests of the programs' own deadlines.
  fuse3 libfuse3-dev
)

packages=("${run_packages[@]}")
if [ "${1:-}" = "--run" ]; then
  shift
else
  packages+=("${test_packages[@]}")
fi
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

#!/bin/sh
# check-needed.sh PROGRAM: fails when PROGRAM would load one of FFmpeg's libraries at start,
# that is when the on-demand functions no longer stand in for every one the media reader
# calls (add the missing one to platform/media/ondemand/FFmpegOnDemand.cpp).
set -eu
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "check-needed: cannot read the libraries $1 needs" >&2; exit 1; }
if echo "$needed" | grep -E '^lib(avformat|avcodec|avutil|swresample|swscale)\.so'; then
  missing=$(nm -D --undefined-only "$1" | awk '$2 ~ /^(av|avio|avcodec|avformat)_/ { print $2 }')
  echo "check-needed: $1 loads FFmpeg at start; it calls, not on demand: $missing" >&2
  exit 1
fi

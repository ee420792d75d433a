#!/usr/bin/env bash
# make-seeds.sh OUTDIR [FIXTURE_DIR]: the seed corpus of fuzz_report_file. Tiny files made
# by the ffmpeg tool in every container and most codecs the reader meets, a few lists that
# name other files, and the test fixtures of FIXTURE_DIR that are small enough to mutate.
# Quick when OUTDIR is already up to date with this script.
set -euo pipefail

out=${1:?usage: make-seeds.sh OUTDIR [FIXTURE_DIR]}
fixtures=${2:-}
script=$(readlink -f "$0")
stamp="$out/.made-by"
version=$(sha256sum "$script" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
  exit 0
fi
command -v ffmpeg >/dev/null || { echo "make-seeds.sh: the ffmpeg tool is missing" >&2; exit 1; }
mkdir -p "$out"
rm -f "$stamp"
cd "$out"

. "$(dirname "$script")/../tests/fixtures/ffmpeg-jobs.sh"

a="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.1"
a44="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.1"
v="-f lavfi -i testsrc2=size=32x24:rate=10:duration=0.3"

# Audio in its containers; PCM in every width, companded and ADPCM.
for codec in pcm_u8 pcm_s16le pcm_s24le pcm_s32le pcm_f32le pcm_f64le pcm_alaw pcm_mulaw adpcm_ms; do
  bg ff $a -c:a $codec -ac 1 wav-$codec.wav
done
bg ff $a -ac 2 -c:a pcm_s16be aiff.aiff
bg ff $a -c:a pcm_s16be au.au
bg ff $a -c:a pcm_s16le caf.caf
bg ff $a -c:a pcm_s16le w64.w64
bg ff $a -c:a flac flac.flac
bg ff $a44 -c:a libmp3lame -b:a 32k mp3.mp3
bg ff $a44 -c:a mp2 -b:a 64k mp2.mp2
bg ff $a44 -c:a ac3 -b:a 64k ac3.ac3
bg ff $a44 -c:a aac -b:a 32k -f adts aac.aac
bg ff $a44 -c:a aac -b:a 32k -metadata copyright="(C) seed" m4a.m4a
bg ff $a44 -c:a alac alac.m4a
bg ff $a44 -c:a libvorbis vorbis.ogg
bg ff $a -c:a libopus -b:a 16k opus.opus
bg ff $a -c:a flac mka.mka
bg ff $a44 -c:a wmav2 -b:a 32k wma.wma

# Video, alone and with audio.
bg ff $v $a -c:v mjpeg -c:a pcm_s16le avi-mjpeg.avi
bg ff $v -c:v rawvideo -pix_fmt yuv420p avi-raw.avi
bg ff $v -c:v libx264 -preset ultrafast mp4-h264.mp4
bg ff $v $a44 -c:v libx264 -preset ultrafast -c:a aac -movflags +faststart mp4-h264-aac.mp4
bg ff $v -c:v libx265 -preset ultrafast -x265-params log-level=none mp4-hevc.mp4
bg ff $v $a -c:v rawvideo -pix_fmt rgb24 -c:a pcm_s16be mov-raw.mov
bg ff $v -c:v mjpeg -timecode 01:00:00:00 mov-timecode.mov
bg ff $v -c:v prores mov-prores.mov
bg ff $v $a -c:v libx264 -preset ultrafast -c:a flac mkv.mkv
bg ff $v $a -c:v libvpx -b:v 50k -c:a libopus webm-vp8.webm
bg ff $v -c:v libvpx-vp9 -b:v 50k webm-vp9.webm
bg ff $v $a44 -c:v mpeg2video -flags +ilme+ildct -c:a mp2 mpg.mpg
bg ff $v $a44 -c:v mpeg2video -c:a mp2 ts-mpeg2.ts
bg ff $v $a44 -c:v libx264 -preset ultrafast -c:a aac ts-h264.ts
bg ff $v -c:v mpeg2video m2v.m2v
bg ff $v -c:v mpeg4 m4v.m4v
bg ff $v -c:v libx264 -preset ultrafast h264.h264
bg ff $v $a -c:v flv -c:a pcm_s16le flv.flv
bg ff $v $a44 -c:v wmv2 -c:a wmav2 asf.wmv
bg ff $v $a -c:v ffv1 -c:a pcm_s16le nut.nut
bg ff $v -c:v libtheora ogv.ogv
bg ff $v -pix_fmt yuv420p y4m.y4m
bg ff $v -c:v libvpx ivf.ivf
bg ff $v -frames:v 2 gif.gif
bg ff -f lavfi -i testsrc2=size=720x576:rate=25:duration=0.04 -pix_fmt yuv420p -c:v dvvideo dv.dv

# Copyright tags that would command a terminal or forge report lines, in each muxer's form.
tag=$'(C)\r\e]0;t\a\e[2J\x7f\xc2\x9b\xff\n1 track(s)\n\t\\ \xe2\x80\xae'
for container in mkv mp4 wav flac ogg mp3; do
  codec=pcm_s16le
  case $container in mkv | flac) codec=flac ;; mp4) codec=aac ;; ogg) codec=libvorbis ;; mp3) codec=libmp3lame ;; esac
  bg ff $a -c:a $codec -metadata copyright="$tag" tag-copyright.$container
done
finish

# Headers that FFmpeg refuses.
sed '1s/W32 H24/W65535 H65535/' y4m.y4m > y4m-65535x65535.y4m

# Lists and side files that no report takes, whichever demuxer claims them.
printf '[playlist]\nFile1=a.mp3\nNumberOfEntries=1\n' > playlist.pls
printf '#EXTM3U\n#EXTINF:1,a\na.mp3\n' > playlist.m3u
printf '<?xml version="1.0"?>\n<playlist version="1"><trackList><track><location>a.mp3</location></track></trackList></playlist>\n' > playlist.xspf
printf 'FILE "a.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > album.cue
printf '[ar:Someone]\n[00:01.00]Hello\n' > lyrics.lrc

# Lists that name other files: the reader must refuse them without opening anything.
printf '#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nsegment0.ts\n#EXT-X-ENDLIST\n' > playlist.m3u8
printf "ffconcat version 1.0\nfile 'wav-pcm_s16le.wav'\n" > list.ffconcat

if [ -n "$fixtures" ] && [ -d "$fixtures" ]; then
  find "$fixtures" -type f -size -128k ! -name '.*' -exec sh -c \
    'for f; do cp "$f" "fixture-$(printf %s "${f#'"$fixtures"'/}" | tr / -)"; done' sh {} +
fi
echo "$version" > "$stamp"

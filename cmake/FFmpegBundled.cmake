# The bundled FFmpeg: Debian's own ffmpeg source package (the version the system's apt
# offers, Debian's patches and security fixes applied, then ours in cmake/ffmpeg/patches),
# fetched and checked by apt and dpkg-source, configured for reading only, built static and
# position-independent. Its one outside library of our own building, libopenmpt (tracker
# modules), comes the same way from Debian's libopenmpt source package and is linked into
# it statically.
#
# Built at configure time, once per configuration, into a cache that every build tree of
# this checkout shares (plain, sanitizers, threads): a folder keyed on the source package,
# the configure flags and the compiler, guarded by a lock, and used only once the stamp
# written after its last step is there. The fuzz build gets a copy of its own, instrumented
# for coverage and AddressSanitizer, so that fuzzing is guided inside FFmpeg's demuxers.

set(VANTORA_FFMPEG_CACHE "${PROJECT_SOURCE_DIR}/.cache/ffmpeg" CACHE PATH
  "Where the bundled FFmpeg's source and builds are kept, shared by every build tree")
set(VANTORA_FFMPEG_SOURCE "" CACHE FILEPATH
  "An already downloaded ffmpeg source package to build (its .dsc, the tarballs beside it), instead of fetching one")
set(VANTORA_FFMPEG_VERSION "" CACHE STRING
  "The Debian version of the ffmpeg source package to fetch; empty for the one the system's apt offers")
set(VANTORA_FFMPEG_JOBS "" CACHE STRING "Parallel jobs for building FFmpeg; empty for every processor")
set(VANTORA_OPENMPT_SOURCE "" CACHE FILEPATH
  "An already downloaded libopenmpt source package to build (its .dsc, the tarballs beside it), instead of fetching one")
set(VANTORA_OPENMPT_VERSION "" CACHE STRING
  "The Debian version of the libopenmpt source package to fetch; empty for the one the system's apt offers")

find_program(VANTORA_MAKE NAMES gmake make REQUIRED)
find_program(VANTORA_DPKG_SOURCE dpkg-source REQUIRED)
find_program(VANTORA_PATCH patch REQUIRED)
find_package(Threads REQUIRED)

# Demuxers left out of the build. They read other files or the network by design
# (playlists, manifests, lists, image sequences found by pattern, session descriptions,
# scripts), or take any text for media. The reader refuses them at run time as well
# (helper/ffmpeg/MediaInput.cpp).
set(_ffmpeg_left_out_demuxers
  hls dash concat imf webm_dash_manifest vobsub
  image2 image2pipe image2_alias_pix image2_brender_pix
  sdp rtp rtsp sap avisynth vapoursynth
  ffmetadata tty)
list(JOIN _ffmpeg_left_out_demuxers "," _ffmpeg_left_out_demuxers)

# Reading only: every demuxer, parser, bitstream filter and native decoder, nothing else.
# libswresample stays: the Opus decoder resamples with it. No outside library is looked
# for; those that ordinary files need are named: zlib (PNG pictures, compressed QuickTime
# headers, SWF, zlib-compressed Matroska tracks), bzlib (bzip2-compressed Matroska tracks),
# lzma (LZMA-compressed TIFF), dav1d (AV1 video, for which FFmpeg 5.1 has no decoder of its
# own that works without hardware) and libopenmpt (MOD, XM, S3M, IT and the other tracker
# modules, which FFmpeg has no demuxer of its own for). The x86 assembly stays (nasm): it
# costs a tenth more build time, and probing a 1080p H.264 file takes 40 ms of CPU with it,
# 56 ms without.
set(_ffmpeg_configure
  --disable-everything --disable-autodetect --disable-iconv
  --disable-programs --disable-doc --disable-network
  --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc
  --enable-demuxers --disable-demuxer=${_ffmpeg_left_out_demuxers}
  --enable-parsers --enable-bsfs --enable-decoders
  --enable-zlib --enable-bzlib --enable-lzma --enable-libdav1d --enable-libopenmpt
  --enable-static --disable-shared --enable-pic --pkg-config-flags=--static
  --cc=${CMAKE_C_COMPILER})
if(VANTORA_BUILD_FUZZ)
  if(NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz build compiles FFmpeg with clang: configure with -DCMAKE_C_COMPILER=clang")
  endif()
  # Coverage and AddressSanitizer inside FFmpeg; not UBSan, whose findings in FFmpeg are
  # FFmpeg's to fix and would stop every run. Full debug information for the crash reports.
  list(APPEND _ffmpeg_configure --enable-debug=2
    --extra-cflags=-fsanitize=fuzzer-no-link,address --extra-ldflags=-fsanitize=address)
else()
  list(APPEND _ffmpeg_configure --disable-debug)
endif()

# libopenmpt: the library alone (no player, examples, tests or documentation), static and
# position-independent, with zlib (which FFmpeg links anyway) and none of its outside
# decoders: MP3 and Vorbis samples inside MO3 and OggMod files are left silent, which
# changes nothing of what a report says about the module.
set(_openmpt_configure
  --disable-shared --enable-static --with-pic
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc
  --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile
  --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sdl2
  --without-sndfile --without-flac
  # What a static link needs beside the library, in its pkg-config file for FFmpeg's.
  "CXXSTDLIB_PCLIBSPRIVATE=-lstdc++ -lm")
# Compilers and flags: the build's own, instrumented like FFmpeg for the fuzz targets.
set(_openmpt_environment CC=${CMAKE_C_COMPILER} CXX=${CMAKE_CXX_COMPILER})
if(VANTORA_BUILD_FUZZ)
  list(APPEND _openmpt_environment "CFLAGS=-O1 -g -fsanitize=fuzzer-no-link,address"
    "CXXFLAGS=-O1 -g -fsanitize=fuzzer-no-link,address" "LDFLAGS=-fsanitize=address")
else()
  list(APPEND _openmpt_environment CFLAGS=-O2 CXXFLAGS=-O2)
endif()

# The Debian version of the source package that built <binary>, the version the system's apt
# would install (epoch included). <hint> says what to set instead when apt offers none.
function(_vantora_offered_source_version binary hint out)
  execute_process(COMMAND env LC_ALL=C apt-cache show --no-all-versions ${binary}
    OUTPUT_VARIABLE _show RESULT_VARIABLE _result ERROR_QUIET)
  if(NOT _result EQUAL 0 OR NOT _show MATCHES "\nVersion: ([^\n]+)")
    message(FATAL_ERROR "apt offers no ${binary} package: ${hint}")
  endif()
  set(_version "${CMAKE_MATCH_1}")
  # A binary rebuilt alone carries its source's version in the Source field.
  if(_show MATCHES "\nSource: [^ \n]+ \\(([^)\n]+)\\)")
    set(_version "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${_version}" PARENT_SCOPE)
endfunction()

# Fails the configure with the end of a step's log.
function(_vantora_ffmpeg_fail what log)
  file(STRINGS "${log}" _lines)
  list(LENGTH _lines _count)
  math(EXPR _from "${_count} - 30")
  if(_from LESS 0)
    set(_from 0)
  endif()
  list(SUBLIST _lines ${_from} -1 _tail)
  list(JOIN _tail "\n" _tail)
  message(FATAL_ERROR "${what} failed; the end of ${log}:\n${_tail}")
endfunction()

# Takes the lock on <file> for the calling function, saying so when another configure holds it.
macro(_vantora_ffmpeg_lock file)
  file(LOCK "${file}" GUARD FUNCTION TIMEOUT 0 RESULT_VARIABLE _locked)
  if(_locked)
    message(NOTICE "Waiting for another configure, which holds ${file}")
    file(LOCK "${file}" GUARD FUNCTION TIMEOUT 7200 RESULT_VARIABLE _locked)
    if(_locked)
      message(FATAL_ERROR "Could not lock ${file}: ${_locked}")
    endif()
  endif()
endmacro()

# Runs one step with its output in a log; fails the configure if the step fails.
function(_vantora_ffmpeg_step what log)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE "${log}" ERROR_FILE "${log}" RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    _vantora_ffmpeg_fail("${what}" "${log}")
  endif()
endfunction()

# The unpacked, patched source tree of Debian's source package <package> at <version>:
# downloaded into <root> (or taken from <local_dsc>, a .dsc already downloaded), with its
# .dsc. Sets <tree> and <dsc>.
function(_vantora_debian_source package version local_dsc root tree_out dsc_out)
  string(REGEX REPLACE "^[0-9]+:" "" _plain "${version}")
  set(_root "${root}/${_plain}")
  if(local_dsc)
    file(SHA256 "${local_dsc}" _dsc_sum)
    string(SUBSTRING "${_dsc_sum}" 0 12 _dsc_sum)
    set(_root "${root}/${_plain}-local-${_dsc_sum}")
  endif()
  file(MAKE_DIRECTORY "${root}")
  _vantora_ffmpeg_lock("${root}/lock")

  if(NOT EXISTS "${_root}/unpacked")
    file(REMOVE_RECURSE "${_root}")
    file(MAKE_DIRECTORY "${_root}")
    if(local_dsc)
      set(_dsc "${local_dsc}")
    else()
      message(NOTICE "Fetching Debian's ${package} ${version} source package into ${_root}")
      _vantora_ffmpeg_step("Fetching the ${package} source package" "${_root}/fetch.log"
        ${PROJECT_SOURCE_DIR}/cmake/ffmpeg/fetch-debian-source.sh
          "${VANTORA_FFMPEG_CACHE}/apt" ${package} "${version}" "${_root}/download")
      file(GLOB _dsc "${_root}/download/*.dsc")
      list(LENGTH _dsc _count)
      if(NOT _count EQUAL 1)
        message(FATAL_ERROR "Expected one .dsc in ${_root}/download, found: ${_dsc}")
      endif()
    endif()
    # dpkg-source checks every tarball against the .dsc's checksums and applies Debian's
    # patches.
    _vantora_ffmpeg_step("Unpacking ${_dsc}" "${_root}/unpack.log"
      ${VANTORA_DPKG_SOURCE} --no-copy -x "${_dsc}" "${_root}/tree")
    file(COPY "${_dsc}" DESTINATION "${_root}")
    file(WRITE "${_root}/unpacked" "${_dsc}\n")
  endif()
  file(GLOB _dsc "${_root}/*.dsc")
  set(${tree_out} "${_root}/tree" PARENT_SCOPE)
  set(${dsc_out} "${_dsc}" PARENT_SCOPE)
endfunction()

# <tree> with our own patches (cmake/ffmpeg/patches/*.patch) applied, in a copy of its own
# under <root> named by what the patches hold; <tree> itself, as Debian made it, is left
# for the builds that take it as it is. Sets <out> to the tree to build, <sums> to the
# patches' checksums.
function(_vantora_patched_tree tree root out sums)
  file(GLOB _patches "${PROJECT_SOURCE_DIR}/cmake/ffmpeg/patches/*.patch")
  list(SORT _patches)
  set(_sums "")
  foreach(_patch IN LISTS _patches)
    file(SHA256 "${_patch}" _sum)
    list(APPEND _sums "${_sum}")
  endforeach()
  if(NOT _patches)
    set(${out} "${tree}" PARENT_SCOPE)
    set(${sums} "" PARENT_SCOPE)
    return()
  endif()
  string(SHA256 _key "${tree};${_sums}")
  string(SUBSTRING "${_key}" 0 16 _key)
  set(_root "${root}-patched-${_key}")
  _vantora_ffmpeg_lock("${_root}.lock")
  if(NOT EXISTS "${_root}/patched")
    file(REMOVE_RECURSE "${_root}")
    file(MAKE_DIRECTORY "${_root}")
    _vantora_ffmpeg_step("Copying ${tree}" "${_root}/copy.log"
      ${CMAKE_COMMAND} -E copy_directory "${tree}" "${_root}/tree")
    foreach(_patch IN LISTS _patches)
      get_filename_component(_name "${_patch}" NAME)
      _vantora_ffmpeg_step("Applying ${_name}" "${_root}/${_name}.log"
        ${VANTORA_PATCH} -p1 --forward --batch -d "${_root}/tree" -i "${_patch}")
    endforeach()
    file(WRITE "${_root}/patched" "${_sums}\n")
  endif()
  set(${out} "${_root}/tree" PARENT_SCOPE)
  set(${sums} "${_sums}" PARENT_SCOPE)
endfunction()

# Configures, builds and installs libopenmpt into <dir>/install unless a finished build is
# there; a half-finished one is removed first.
function(_vantora_openmpt_build tree dir)
  _vantora_ffmpeg_lock("${dir}.lock")
  if(EXISTS "${dir}/complete")
    return()
  endif()
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/build" "${dir}/logs")
  _vantora_ffmpeg_jobs(_jobs)
  message(NOTICE "Building libopenmpt in ${dir} on ${_jobs} jobs (once for this configuration)")
  foreach(_step IN ITEMS configure build install)
    if(_step STREQUAL "configure")
      set(_command ${CMAKE_COMMAND} -E env ${_openmpt_environment}
        "${tree}/configure" --prefix=${dir}/install ${_openmpt_configure})
    elseif(_step STREQUAL "build")
      set(_command ${VANTORA_MAKE} -j${_jobs})
    else()
      set(_command ${VANTORA_MAKE} install)
    endif()
    execute_process(COMMAND ${_command} WORKING_DIRECTORY "${dir}/build"
      OUTPUT_FILE "${dir}/logs/${_step}.log" ERROR_FILE "${dir}/logs/${_step}.log"
      RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      _vantora_ffmpeg_fail("libopenmpt's ${_step}" "${dir}/logs/${_step}.log")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${dir}/build")
  file(WRITE "${dir}/complete" "${_openmpt_configure}\n")
endfunction()

# The jobs of a build: VANTORA_FFMPEG_JOBS, else every processor.
function(_vantora_ffmpeg_jobs out)
  set(_jobs "${VANTORA_FFMPEG_JOBS}")
  if(NOT _jobs)
    execute_process(COMMAND nproc OUTPUT_VARIABLE _jobs OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(${out} "${_jobs}" PARENT_SCOPE)
endfunction()

# Configures, builds and installs FFmpeg into <dir>/install unless a finished build is
# there; a half-finished one is removed first.
function(_vantora_ffmpeg_build tree dir)
  file(MAKE_DIRECTORY "${VANTORA_FFMPEG_CACHE}")
  _vantora_ffmpeg_lock("${dir}.lock")
  if(EXISTS "${dir}/complete")
    return()
  endif()
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/build" "${dir}/logs")

  _vantora_ffmpeg_jobs(_jobs)
  message(NOTICE "Building FFmpeg for reading only in ${dir} on ${_jobs} jobs "
    "(once for this configuration; every build tree of this checkout shares it)")
  string(TIMESTAMP _start "%s")

  set(_log "${dir}/logs/configure.log")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${VANTORA_OPENMPT_BUILD_DIR}/install/lib/pkgconfig"
      "${tree}/configure" --prefix=${dir}/install ${_ffmpeg_configure}
    WORKING_DIRECTORY "${dir}/build" OUTPUT_FILE "${_log}" ERROR_FILE "${_log}"
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    file(COPY "${dir}/build/ffbuild/config.log" DESTINATION "${dir}/logs")
    _vantora_ffmpeg_fail("FFmpeg's configure" "${_log}")
  endif()
  file(READ "${_log}" _summary)
  if(NOT _summary MATCHES "\nLicense: LGPL version 2.1 or later\n")
    message(FATAL_ERROR "FFmpeg is not configured under the LGPL 2.1 or later; see ${_log}")
  endif()

  set(_log "${dir}/logs/build.log")
  execute_process(COMMAND ${VANTORA_MAKE} -j${_jobs}
    WORKING_DIRECTORY "${dir}/build" OUTPUT_FILE "${_log}" ERROR_FILE "${_log}"
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    _vantora_ffmpeg_fail("Building FFmpeg" "${_log}")
  endif()
  set(_log "${dir}/logs/install.log")
  execute_process(COMMAND ${VANTORA_MAKE} install
    WORKING_DIRECTORY "${dir}/build" OUTPUT_FILE "${_log}" ERROR_FILE "${_log}"
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    _vantora_ffmpeg_fail("Installing FFmpeg" "${_log}")
  endif()

  # The objects are not needed once the libraries are installed.
  file(REMOVE_RECURSE "${dir}/build")
  string(TIMESTAMP _end "%s")
  math(EXPR _seconds "${_end} - ${_start}")
  message(NOTICE "Built FFmpeg in ${_seconds} s")
  file(WRITE "${dir}/complete" "${_ffmpeg_configure}\n")
endfunction()

# One imported static library of the build, linked with what its pkg-config file lists.
function(_vantora_ffmpeg_import prefix name)
  file(STRINGS "${prefix}/lib/pkgconfig/lib${name}.pc" _pc)
  set(_links "")
  foreach(_line IN LISTS _pc)
    if(_line MATCHES "^Requires: *(.*)$")
      string(REGEX MATCHALL "lib(av|sw)[a-z]+" _required "${CMAKE_MATCH_1}")
      foreach(_library IN LISTS _required)
        string(REGEX REPLACE "^lib" "" _library "${_library}")
        list(APPEND _links vantora_ffmpeg_${_library})
      endforeach()
    elseif(_line MATCHES "^Libs: *(.*)$")
      separate_arguments(_flags UNIX_COMMAND "${CMAKE_MATCH_1}")
      set(_dirs "")
      foreach(_flag IN LISTS _flags)
        if(_flag STREQUAL "-pthread")
          list(APPEND _links Threads::Threads)
        elseif(_flag MATCHES "^-L(.+)$" AND NOT CMAKE_MATCH_1 STREQUAL "${prefix}/lib")
          list(APPEND _dirs "${CMAKE_MATCH_1}")
        elseif(_flag STREQUAL "-lstdc++")
          # The C++ runtime is the C++ linker's to bring (statically, for the helper).
        elseif(_flag MATCHES "^-l(.+)$" AND NOT CMAKE_MATCH_1 STREQUAL name)
          # A static library of our own building (libopenmpt) by its path, so that no
          # system copy of the same name stands in for it.
          set(_library ${CMAKE_MATCH_1})
          foreach(_dir IN LISTS _dirs)
            if(EXISTS "${_dir}/lib${CMAKE_MATCH_1}.a")
              set(_library "${_dir}/lib${CMAKE_MATCH_1}.a")
              break()
            endif()
          endforeach()
          list(APPEND _links ${_library})
        endif()
      endforeach()
    endif()
  endforeach()
  add_library(vantora_ffmpeg_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(vantora_ffmpeg_${name} PROPERTIES
    IMPORTED_LOCATION "${prefix}/lib/lib${name}.a"
    INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include"
    INTERFACE_LINK_LIBRARIES "${_links}")
endfunction()

# The Debian version of a source package: that of <local_dsc>, else <chosen>, else the one
# the system's apt offers for <binary>.
function(_vantora_source_version local_dsc chosen binary hint out)
  if(local_dsc)
    file(STRINGS "${local_dsc}" _version REGEX "^Version: ")
    string(REGEX REPLACE "^Version: *" "" _version "${_version}")
  elseif(chosen)
    set(_version "${chosen}")
  else()
    _vantora_offered_source_version(${binary} "${hint}" _version)
  endif()
  set(${out} "${_version}" PARENT_SCOPE)
endfunction()

# libopenmpt first: FFmpeg's build is keyed on it too.
_vantora_source_version("${VANTORA_OPENMPT_SOURCE}" "${VANTORA_OPENMPT_VERSION}" libopenmpt0
  "set VANTORA_OPENMPT_VERSION to the Debian version of the libopenmpt source package, or VANTORA_OPENMPT_SOURCE to a downloaded .dsc"
  VANTORA_OPENMPT_DEBIAN_VERSION)
string(REGEX REPLACE "^([0-9]+:)?([^-]+)(-.*)?$" "\\2" VANTORA_OPENMPT_UPSTREAM_VERSION
  "${VANTORA_OPENMPT_DEBIAN_VERSION}")
_vantora_debian_source(libopenmpt "${VANTORA_OPENMPT_DEBIAN_VERSION}" "${VANTORA_OPENMPT_SOURCE}"
  "${VANTORA_FFMPEG_CACHE}/libopenmpt/source" _openmpt_tree _openmpt_dsc)
file(SHA256 "${_openmpt_dsc}" _openmpt_dsc_sum)
string(SHA256 _openmpt_key "${_openmpt_dsc_sum};${_openmpt_configure};${_openmpt_environment};${CMAKE_CXX_COMPILER_ID};${CMAKE_CXX_COMPILER_VERSION}")
string(SUBSTRING "${_openmpt_key}" 0 16 _openmpt_key)
string(REGEX REPLACE "^[0-9]+:" "" _openmpt_dir "${VANTORA_OPENMPT_DEBIAN_VERSION}")
set(VANTORA_OPENMPT_BUILD_DIR "${VANTORA_FFMPEG_CACHE}/libopenmpt/${_openmpt_dir}-${_openmpt_key}")
_vantora_openmpt_build("${_openmpt_tree}" "${VANTORA_OPENMPT_BUILD_DIR}")

_vantora_source_version("${VANTORA_FFMPEG_SOURCE}" "${VANTORA_FFMPEG_VERSION}" ffmpeg
  "set VANTORA_FFMPEG_VERSION to the Debian version of the ffmpeg source package, or VANTORA_FFMPEG_SOURCE to a downloaded .dsc"
  VANTORA_FFMPEG_DEBIAN_VERSION)
# 7:5.1.9-0+deb12u1 -> 5.1.9
string(REGEX REPLACE "^([0-9]+:)?([^-]+)(-.*)?$" "\\2" VANTORA_FFMPEG_UPSTREAM_VERSION
  "${VANTORA_FFMPEG_DEBIAN_VERSION}")

_vantora_debian_source(ffmpeg "${VANTORA_FFMPEG_DEBIAN_VERSION}" "${VANTORA_FFMPEG_SOURCE}"
  "${VANTORA_FFMPEG_CACHE}/source" _ffmpeg_debian_tree _ffmpeg_dsc)
_vantora_patched_tree("${_ffmpeg_debian_tree}" "${_ffmpeg_debian_tree}" _ffmpeg_tree _ffmpeg_patch_sums)
file(SHA256 "${_ffmpeg_dsc}" _ffmpeg_dsc_sum)
string(SHA256 _ffmpeg_key "${_ffmpeg_dsc_sum};${_ffmpeg_patch_sums};${_ffmpeg_configure};${VANTORA_OPENMPT_BUILD_DIR};${CMAKE_C_COMPILER_ID};${CMAKE_C_COMPILER_VERSION}")
string(SUBSTRING "${_ffmpeg_key}" 0 16 _ffmpeg_key)
string(REGEX REPLACE "^[0-9]+:" "" _ffmpeg_dir "${VANTORA_FFMPEG_DEBIAN_VERSION}")
set(VANTORA_FFMPEG_BUILD_DIR "${VANTORA_FFMPEG_CACHE}/${_ffmpeg_dir}-${_ffmpeg_key}")
_vantora_ffmpeg_build("${_ffmpeg_tree}" "${VANTORA_FFMPEG_BUILD_DIR}")

foreach(_library avutil swresample avcodec avformat)
  _vantora_ffmpeg_import("${VANTORA_FFMPEG_BUILD_DIR}/install" ${_library})
endforeach()
add_library(vantora_ffmpeg INTERFACE)
target_link_libraries(vantora_ffmpeg INTERFACE vantora_ffmpeg_avformat)
# For the package's copyright file: the options, a few to a line.
function(_vantora_options_text options out)
  set(_text "")
  set(_line "")
  foreach(_option IN LISTS options)
    string(LENGTH "${_line} ${_option}" _length)
    if(_line AND _length GREATER 76)
      string(APPEND _text "${_line}\n   ")
      set(_line "${_option}")
    elseif(_line)
      string(APPEND _line " ${_option}")
    else()
      set(_line "${_option}")
    endif()
  endforeach()
  string(APPEND _text "${_line}")
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()
_vantora_options_text("${_ffmpeg_configure}" VANTORA_FFMPEG_CONFIGURE)
_vantora_options_text("${_openmpt_configure}" VANTORA_OPENMPT_CONFIGURE)
file(STRINGS "${_ffmpeg_tree}/configure" _year REGEX "^#define CONFIG_THIS_YEAR [0-9]+")
string(REGEX REPLACE "[^0-9]" "" VANTORA_FFMPEG_YEAR "${_year}")
file(STRINGS "${_openmpt_tree}/LICENSE" _openmpt_copyright REGEX "^Copyright")
# For the copyright file: its holders, one to a line.
list(TRANSFORM _openmpt_copyright REPLACE "^Copyright \\(c\\) *([0-9-]+), *" "\\1 ")
list(JOIN _openmpt_copyright "\n " VANTORA_OPENMPT_COPYRIGHT)
set(VANTORA_FFMPEG_DESCRIPTION
  "FFmpeg ${VANTORA_FFMPEG_UPSTREAM_VERSION} (Debian ${VANTORA_FFMPEG_DEBIAN_VERSION}) with libopenmpt ${VANTORA_OPENMPT_UPSTREAM_VERSION} (Debian ${VANTORA_OPENMPT_DEBIAN_VERSION}), bundled, from ${VANTORA_FFMPEG_BUILD_DIR}")

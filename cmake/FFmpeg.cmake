# FFmpeg's libraries (libavformat, libavcodec, libavutil) as one target, vantora_ffmpeg,
# for the code that parses media. Everything links FFmpeg through this target only.
#   bundled  FFmpeg built here, static and for reading only, from the distribution's own
#            source package (cmake/FFmpegBundled.cmake)
#   system   the distribution's shared libraries, for distributions that forbid bundling
set(VANTORA_FFMPEG bundled CACHE STRING "The FFmpeg to link: bundled or system")
set_property(CACHE VANTORA_FFMPEG PROPERTY STRINGS bundled system)

if(VANTORA_FFMPEG STREQUAL "system")
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
  add_library(vantora_ffmpeg INTERFACE)
  target_link_libraries(vantora_ffmpeg INTERFACE PkgConfig::FFMPEG)
  set(VANTORA_FFMPEG_DESCRIPTION "the system's FFmpeg ${FFMPEG_libavformat_VERSION}")
elseif(VANTORA_FFMPEG STREQUAL "bundled")
  include(${CMAKE_CURRENT_LIST_DIR}/FFmpegBundled.cmake)
else()
  message(FATAL_ERROR "VANTORA_FFMPEG is '${VANTORA_FFMPEG}': bundled or system")
endif()
message(STATUS "FFmpeg: ${VANTORA_FFMPEG_DESCRIPTION}")

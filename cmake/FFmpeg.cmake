# FFmpeg's libraries (libavformat, libavcodec, libavutil) as one target, vantora_ffmpeg,
# for the code that parses media. Everything links FFmpeg through this target only.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
add_library(vantora_ffmpeg INTERFACE)
target_link_libraries(vantora_ffmpeg INTERFACE PkgConfig::FFMPEG)

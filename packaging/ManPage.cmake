# Writes one man page, compressed as Debian installs it: OUTPUT (PAGE.1.gz) from SOURCE
# (man/PAGE.1.in), with the version and the path of the parsing helper as installed under
# PREFIX. Run at build time for the build tree's pages, with the prefix this tree installs
# to by default (cmake -P), and at install time for the installed ones, with the prefix
# of that install (include() from install(CODE) in CMakeLists.txt), so that a page
# always names the helper where that install put it.
#
# Takes SOURCE, OUTPUT, PREFIX, LIBEXECDIR (absolute, or relative to PREFIX, as given to
# install(TARGETS ... DESTINATION)), VANTORA_VERSION and VANTORA_HELPER_NAME.
foreach(_var SOURCE OUTPUT PREFIX LIBEXECDIR VANTORA_VERSION VANTORA_HELPER_NAME)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "ManPage.cmake: ${_var} is not set")
  endif()
endforeach()

set(_libexecdir "${LIBEXECDIR}")
if(NOT IS_ABSOLUTE "${_libexecdir}")
  string(REGEX REPLACE "/+$" "" _prefix "${PREFIX}")
  set(_libexecdir "${_prefix}/${_libexecdir}")
endif()
cmake_path(NORMAL_PATH _libexecdir)
set(VANTORA_HELPER_PATH "${_libexecdir}/vantora/${VANTORA_HELPER_NAME}")
# The page quotes the path as one argument of a request, shown as it is: roff's escape
# character, the quote and the hyphen (which may print as a dash) are escaped.
string(REPLACE "\\" "\\e" VANTORA_HELPER_PATH "${VANTORA_HELPER_PATH}")
string(REPLACE "\"" "\\(dq" VANTORA_HELPER_PATH "${VANTORA_HELPER_PATH}")
string(REPLACE "-" "\\-" VANTORA_HELPER_PATH "${VANTORA_HELPER_PATH}")

string(REGEX REPLACE "\\.gz$" "" _roff "${OUTPUT}")
configure_file("${SOURCE}" "${_roff}" @ONLY)
execute_process(COMMAND gzip -9 -n -c "${_roff}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE _gzip)
file(REMOVE "${_roff}")
if(NOT _gzip EQUAL 0)
  message(FATAL_ERROR "ManPage.cmake: gzip ${_roff} failed (${_gzip})")
endif()

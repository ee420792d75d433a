# Writes one man page, compressed as Debian installs it: OUTPUT (PAGE.1.gz) from SOURCE
# (man/PAGE.1.in), with the version and the paths of the parsing helper and of the JSON
# output's schema as installed under PREFIX. Run at build time for the build tree's pages, with the prefix this tree installs
# to by default (cmake -P), and at install time for the installed ones, with the prefix
# of that install (include() from install(CODE) in CMakeLists.txt), so that a page
# always names the helper where that install put it.
#
# Takes SOURCE, OUTPUT, PREFIX, LIBEXECDIR and DATADIR (absolute, or relative to PREFIX, as
# given to install(... DESTINATION)), VANTORA_VERSION and VANTORA_HELPER_NAME.
foreach(_var SOURCE OUTPUT PREFIX LIBEXECDIR DATADIR VANTORA_VERSION VANTORA_HELPER_NAME)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "ManPage.cmake: ${_var} is not set")
  endif()
endforeach()

# `dir` under PREFIX, unless it is absolute.
function(_installed_path dir leaf out)
  if(NOT IS_ABSOLUTE "${dir}")
    string(REGEX REPLACE "/+$" "" _prefix "${PREFIX}")
    set(dir "${_prefix}/${dir}")
  endif()
  set(_path "${dir}/${leaf}")
  cmake_path(NORMAL_PATH _path)
  # The page quotes the path as one argument of a request, shown as it is: roff's escape
  # character, the quote and the hyphen (which may print as a dash) are escaped.
  string(REPLACE "\\" "\\e" _path "${_path}")
  string(REPLACE "\"" "\\(dq" _path "${_path}")
  string(REPLACE "-" "\\-" _path "${_path}")
  set(${out} "${_path}" PARENT_SCOPE)
endfunction()
_installed_path("${LIBEXECDIR}" "vantora/${VANTORA_HELPER_NAME}" VANTORA_HELPER_PATH)
_installed_path("${DATADIR}" "vantora/vantora-report.schema.json" VANTORA_SCHEMA_PATH)

string(REGEX REPLACE "\\.gz$" "" _roff "${OUTPUT}")
configure_file("${SOURCE}" "${_roff}" @ONLY)
execute_process(COMMAND gzip -9 -n -c "${_roff}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE _gzip)
file(REMOVE "${_roff}")
if(NOT _gzip EQUAL 0)
  message(FATAL_ERROR "ManPage.cmake: gzip ${_roff} failed (${_gzip})")
endif()

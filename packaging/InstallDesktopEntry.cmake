# Run at install time (install(CODE) in CMakeLists.txt sets SOURCE, APP_ID, BINDIR and
# DATADIR). Installs the desktop entry so that its Exec and Icon resolve from wherever the
# prefix is: under the system's prefixes (/usr, /usr/local) by name, found on PATH and in
# the icon themes; under any other prefix (~/.local, /opt/...) by absolute path, since that
# prefix's bin need not be on PATH nor its share among the desktop's data directories.
set(_prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" _prefix "${_prefix}")
foreach(_dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${${_dir}}")
    set(_${_dir} "${${_dir}}")
  else()
    set(_${_dir} "${_prefix}/${${_dir}}")
  endif()
endforeach()

file(READ "${SOURCE}" _entry)
if(NOT _prefix STREQUAL "/usr" AND NOT _prefix STREQUAL "/usr/local")
  # Exec quoting: a path with reserved characters goes in double quotes, with ", `, $ and
  # \ escaped there, every \ doubled once more for the entry's string, and % as %%.
  set(_program "${_BINDIR}/vantora")
  if(_program MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" _program "${_program}")
    set(_program "\"${_program}\"")
    string(REPLACE "\\" "\\\\" _program "${_program}")
  endif()
  string(REPLACE "%" "%%" _program "${_program}")
  string(REPLACE "\nExec=vantora\n" "\nExec=${_program}\n" _entry "${_entry}")
  set(_icon "${_DATADIR}/icons/hicolor/scalable/apps/${APP_ID}.svg")
  string(REPLACE "\\" "\\\\" _icon "${_icon}")
  string(REPLACE "\nIcon=${APP_ID}\n" "\nIcon=${_icon}\n" _entry "${_entry}")
endif()

set(_target "$ENV{DESTDIR}${_DATADIR}/applications/${APP_ID}.desktop")
message(STATUS "Installing: ${_target}")
file(WRITE "${_target}" "${_entry}")

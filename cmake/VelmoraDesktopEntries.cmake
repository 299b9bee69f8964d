# The two menu entries, velmora.desktop (the reader on the installed sample)
# and velmora-open.desktop (a story of one's own), for an install prefix: their
# Exec= lines name installed paths, each quoted as a desktop entry quotes an
# argument, so that a prefix such as "/opt/my games" stays one argument.
# In a build: include() it and call velmora_write_desktop_entries. For another
# prefix (the tests): cmake -DPREFIX=... -DBINDIR=bin -DDATADIR=share
#   -DOUTPUT_DIR=... -P VelmoraDesktopEntries.cmake

# `path` as one argument of an Exec= line: a literal % doubled; quoted when it
# holds a character the line reserves, with ", `, $ and \ escaped inside the
# quotes, and then every backslash doubled, since the line is a string value too.
function(velmora_desktop_argument out path)
  if(path MATCHES "[\n\r]")
    message(FATAL_ERROR "a menu entry cannot name a path with a line end: ${path}")
  endif()
  string(REPLACE "%" "%%" text "${path}")
  if(text MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" text "${text}")
    string(REPLACE "\\" "\\\\" text "${text}")
    set(text "\"${text}\"")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes velmora.desktop and velmora-open.desktop into `output_dir` for the
# launcher installed in PREFIX/BINDIR and the sample in PREFIX/DATADIR/velmora.
function(velmora_write_desktop_entries prefix bindir datadir output_dir)
  velmora_desktop_argument(VELMORA_LAUNCHER_EXEC "${prefix}/${bindir}/velmora-open")
  velmora_desktop_argument(VELMORA_SAMPLE_RUN_EXEC "${prefix}/${datadir}/velmora/sample/run")
  set(sources "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..")
  configure_file("${sources}/window/velmora.desktop.in" "${output_dir}/velmora.desktop" @ONLY)
  configure_file("${sources}/launcher/qt/velmora-open.desktop.in" "${output_dir}/velmora-open.desktop" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  velmora_write_desktop_entries("${PREFIX}" "${BINDIR}" "${DATADIR}" "${OUTPUT_DIR}")
endif()

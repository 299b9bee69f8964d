# Lists the installer's files for NSIS, from the staged package folder: for
# the installer, the File commands that put each in place (INSTALL_LIST); for
# the uninstaller (UNINSTALL_LIST), one VelmoraRemoveInstalled per file with
# the size and time it was installed with, so that a file changed since, which
# is the user's now, stays; then each folder, the deepest first, removed only
# when nothing is left in it.
#   cmake -DSTAGED=DIR -DINSTALL_LIST=FILE -DUNINSTALL_LIST=FILE -P installed_files.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGED}" "${STAGED}/*")
list(SORT files)

# A name as an NSIS string holds it: Windows' separators, and $ written $$.
function(nsis_name out name)
  string(REPLACE "/" "\\" name "${name}")
  string(REPLACE "$" "$$" name "${name}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

set(install "")
set(uninstall "")
set(folders "")
set(current_folder "-")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT folder STREQUAL current_folder)
    nsis_name(shown_folder "${folder}")
    string(APPEND install "SetOutPath \"$INSTDIR\\${shown_folder}\"\n")
    set(current_folder "${folder}")
  endif()
  # Every folder on the way, for the uninstaller to try.
  while(folder)
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
  string(APPEND install "File \"${STAGED}/${file}\"\n")
  # NSIS gives an installed file the time of its source, kept to the even second: the staged
  # files all have one such time.
  file(SIZE "${STAGED}/${file}" size)
  file(TIMESTAMP "${STAGED}/${file}" seconds "%s" UTC)
  math(EXPR filetime "${seconds} * 10000000 + 116444736000000000")
  math(EXPR high "${filetime} >> 32")
  math(EXPR low "${filetime} & 4294967295")
  nsis_name(shown "${file}")
  string(APPEND uninstall "!insertmacro VelmoraRemoveInstalled \"${shown}\" ${size} ${high} ${low}\n")
endforeach()
list(REMOVE_DUPLICATES folders)
# The deepest first: a longer name of the same folder sorts after its parent.
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  nsis_name(shown "${folder}")
  string(APPEND uninstall "RMDir \"$INSTDIR\\${shown}\"\n")
endforeach()
file(WRITE "${INSTALL_LIST}" "${install}")
file(WRITE "${UNINSTALL_LIST}" "${uninstall}")

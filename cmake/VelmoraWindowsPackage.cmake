# The Windows package, made by the velmora_win64_package target: a zip,
# velmora-VERSION-win64.zip, holding the reader velmora.exe and the launcher
# velmora-open.exe that starts it in a story's working folder, the authors'
# tools, the sample story, a README for Windows users, the licence and those
# of what is linked in; and, where NSIS is installed, an installer that puts
# the same files in place for the user, with Start-menu entries, and an
# uninstaller that takes away only those files.
set(package_name "velmora-${PROJECT_VERSION}-win64")
set(package_folder "${PROJECT_BINARY_DIR}/package")
set(staged "${package_folder}/${package_name}")
set(zip "${package_folder}/${package_name}.zip")
set(installer "${package_folder}/${package_name}-setup.exe")
set(package_sources "${PROJECT_SOURCE_DIR}/win32/package")

# Texts for Windows users: CR LF line ends, which every editor there shows, and
# UTF-8 with a byte-order mark, which Notepad reads as UTF-8 on every Windows
# these programs run on, whatever its code page (without the mark, an older
# Notepad on a Japanese Windows reads the bytes as CP932).
function(velmora_windows_text source target)
  file(READ "${source}" text)
  string(REPLACE "@VERSION@" "${PROJECT_VERSION}" text "${text}")
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  string(ASCII 239 187 191 byte_order_mark)
  file(WRITE "${target}" "${byte_order_mark}${text}")
endfunction()
set(texts "${package_folder}/texts")
velmora_windows_text("${package_sources}/README.txt" "${texts}/README.txt")
velmora_windows_text("${PROJECT_SOURCE_DIR}/LICENSE" "${texts}/LICENSE.txt")
velmora_windows_text("${PROJECT_SOURCE_DIR}/sample/run/README" "${texts}/sample/run/README.txt")
# The licences of what the programs carry inside them: the mingw-w64 run-time
# and threads, GCC's C++ library, and nlohmann/json in the tools.
set(licences "")
foreach(entry "mingw-w64:mingw-w64-x86-64-dev" "gcc:gcc-mingw-w64-base" "nlohmann-json:nlohmann-json3-dev")
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 debian_package)
  set(copyright "/usr/share/doc/${debian_package}/copyright")
  if(EXISTS "${copyright}")
    velmora_windows_text("${copyright}" "${texts}/licences/${name}.txt")
    list(APPEND licences "${texts}/licences/${name}.txt")
  endif()
endforeach()

# Every program in the top folder: the launcher starts the reader beside it.
set(programs velmora velmora-open velmora-play velmora-check)
set(strip_commands "")
foreach(program IN LISTS programs)
  list(APPEND strip_commands COMMAND "${CMAKE_STRIP}" -o "${staged}/${program}.exe" $<TARGET_FILE:${program}>)
endforeach()

add_custom_command(OUTPUT "${zip}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${staged}" "${zip}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${staged}/sample/run" "${staged}/licences"
  COMMAND "${CMAKE_COMMAND}" -E copy_directory "${PROJECT_SOURCE_DIR}/sample/text" "${staged}/sample/text"
  COMMAND "${CMAKE_COMMAND}" -E copy "${texts}/sample/run/README.txt" "${staged}/sample/run/README.txt"
  COMMAND "${CMAKE_COMMAND}" -E copy "${texts}/README.txt" "${texts}/LICENSE.txt" "${staged}"
  COMMAND "${CMAKE_COMMAND}" -E copy ${licences} "${staged}/licences"
  ${strip_commands}
  # One time stamp for every file, so that two builds of one version agree: in the zip, and
  # on the staged files, which the installer keeps to the even second (a DOS time) and by
  # which its uninstaller knows a file still as installed.
  COMMAND find "${staged}" -type f -exec touch -d @1767225600 {} +
  COMMAND "${CMAKE_COMMAND}" -E chdir "${package_folder}"
          "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip --mtime=2026-01-01 "${package_name}"
  DEPENDS ${programs} "${PROJECT_SOURCE_DIR}/sample/run/README" "${package_sources}/README.txt"
  COMMENT "Packing ${package_name}.zip"
  VERBATIM)
set(package_files "${zip}")

find_program(VELMORA_MAKENSIS makensis)
if(VELMORA_MAKENSIS)
  configure_file("${package_sources}/velmora.nsi.in" "${package_folder}/velmora.nsi" @ONLY)
  # What the installer puts in place and the uninstaller may take away again,
  # listed from the staged files themselves.
  set(file_lists "${package_folder}/installed_files.nsh" "${package_folder}/uninstalled_files.nsh")
  add_custom_command(OUTPUT "${installer}"
    COMMAND "${CMAKE_COMMAND}" "-DSTAGED=${staged}" "-DINSTALL_LIST=${package_folder}/installed_files.nsh"
            "-DUNINSTALL_LIST=${package_folder}/uninstalled_files.nsh" -P "${package_sources}/installed_files.cmake"
    COMMAND "${VELMORA_MAKENSIS}" -V2 "${package_folder}/velmora.nsi"
    DEPENDS "${zip}" "${package_folder}/velmora.nsi" "${package_sources}/installed_files.cmake" "${VELMORA_ICON_FILE}"
    BYPRODUCTS ${file_lists}
    COMMENT "Making ${package_name}-setup.exe with NSIS"
    VERBATIM)
  list(APPEND package_files "${installer}")
else()
  message(STATUS "NSIS not found: the Windows package is the zip alone")
endif()
add_custom_target(velmora_win64_package DEPENDS ${package_files})
add_dependencies(velmora_win64_package velmora_icon)

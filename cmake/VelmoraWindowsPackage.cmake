# The Windows package, made by the velmora_win64_package target: a zip,
# velmora-VERSION-win64.zip, holding the sample story with velmora.exe in its
# run/ folder (a double-click starts it there, where it finds ../text/), the
# authors' tools, a README for Windows users, the licence and those of what
# is linked in; and, where NSIS is installed, an installer that puts the same
# files in place for the user and gives them a Start-menu entry.
set(package_name "velmora-${PROJECT_VERSION}-win64")
set(package_folder "${PROJECT_BINARY_DIR}/package")
set(staged "${package_folder}/${package_name}")
set(zip "${package_folder}/${package_name}.zip")
set(installer "${package_folder}/${package_name}-setup.exe")
set(package_sources "${PROJECT_SOURCE_DIR}/win32/package")

# Texts for Windows users have CR LF line ends, which every editor there shows.
function(velmora_windows_text source target)
  file(READ "${source}" text)
  string(REPLACE "@VERSION@" "${PROJECT_VERSION}" text "${text}")
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${target}" "${text}")
endfunction()
set(texts "${package_folder}/texts")
velmora_windows_text("${package_sources}/README.txt" "${texts}/README.txt")
velmora_windows_text("${PROJECT_SOURCE_DIR}/LICENSE" "${texts}/LICENSE.txt")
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

set(programs velmora velmora-play velmora-check)
set(strip_commands "")
foreach(program IN LISTS programs)
  set(place "${staged}/$<IF:$<STREQUAL:${program},velmora>,sample/run/,>${program}.exe")
  list(APPEND strip_commands COMMAND "${CMAKE_STRIP}" -o "${place}" $<TARGET_FILE:${program}>)
endforeach()

add_custom_command(OUTPUT "${zip}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${staged}" "${zip}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${staged}/sample/run" "${staged}/licences"
  COMMAND "${CMAKE_COMMAND}" -E copy_directory "${PROJECT_SOURCE_DIR}/sample/text" "${staged}/sample/text"
  COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/sample/run/README" "${staged}/sample/run/README"
  COMMAND "${CMAKE_COMMAND}" -E copy "${texts}/README.txt" "${texts}/LICENSE.txt" "${staged}"
  COMMAND "${CMAKE_COMMAND}" -E copy ${licences} "${staged}/licences"
  ${strip_commands}
  # One time stamp for every file, so that two builds of one version agree.
  COMMAND "${CMAKE_COMMAND}" -E chdir "${package_folder}"
          "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip --mtime=2026-01-01 "${package_name}"
  DEPENDS ${programs} "${PROJECT_SOURCE_DIR}/sample/run/README" "${package_sources}/README.txt"
  COMMENT "Packing ${package_name}.zip"
  VERBATIM)
set(package_files "${zip}")

find_program(VELMORA_MAKENSIS makensis)
if(VELMORA_MAKENSIS)
  file(TO_NATIVE_PATH "${staged}" staged_native)
  configure_file("${package_sources}/velmora.nsi.in" "${package_folder}/velmora.nsi" @ONLY)
  add_custom_command(OUTPUT "${installer}"
    COMMAND "${VELMORA_MAKENSIS}" -V2 "${package_folder}/velmora.nsi"
    DEPENDS "${zip}" "${package_folder}/velmora.nsi"
    COMMENT "Making ${package_name}-setup.exe with NSIS"
    VERBATIM)
  list(APPEND package_files "${installer}")
else()
  message(STATUS "NSIS not found: the Windows package is the zip alone")
endif()
add_custom_target(velmora_win64_package DEPENDS ${package_files})

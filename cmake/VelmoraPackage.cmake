# `cpack` in a build folder makes a Debian package of what `cmake --install` puts in place.
# The package keeps the configured prefix, which the menu entry's working
# folder names: configure with -DCMAKE_INSTALL_PREFIX=/usr for a system package.
# packaging/package_test.sh builds one that way, checks it with lintian and installs it
# into a clean Debian root.

set(packaging "${PROJECT_SOURCE_DIR}/packaging")

# What Debian wants beside the programs: manual pages, the copyright file and
# the changelog (compressed without a time stamp, so builds agree byte for byte),
# the menu entry's icon and the software centres' description.
find_program(VELMORA_GZIP gzip REQUIRED)
set(compressed "")
foreach(page velmora.6 velmora-open.1 velmora-play.1 velmora-check.1 velmora-map.1 velmora-lsp.1 velmora-publish.1 changelog)
  if(page STREQUAL changelog)
    set(source "${packaging}/changelog")
  else()
    set(source "${PROJECT_SOURCE_DIR}/docs/${page}")
  endif()
  set(target "${PROJECT_BINARY_DIR}/packaging/${page}.gz")
  add_custom_command(OUTPUT "${target}"
                     COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/packaging"
                     COMMAND "${VELMORA_GZIP}" -9nc "${source}" > "${target}"
                     DEPENDS "${source}" VERBATIM)
  list(APPEND compressed "${target}")
endforeach()
add_custom_target(velmora_package_docs ALL DEPENDS ${compressed})

install(FILES "${PROJECT_BINARY_DIR}/packaging/velmora.6.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES "${PROJECT_BINARY_DIR}/packaging/velmora-open.1.gz" "${PROJECT_BINARY_DIR}/packaging/velmora-play.1.gz" "${PROJECT_BINARY_DIR}/packaging/velmora-check.1.gz"
              "${PROJECT_BINARY_DIR}/packaging/velmora-map.1.gz" "${PROJECT_BINARY_DIR}/packaging/velmora-lsp.1.gz"
              "${PROJECT_BINARY_DIR}/packaging/velmora-publish.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${packaging}/copyright" "${PROJECT_BINARY_DIR}/packaging/changelog.gz" "${PROJECT_SOURCE_DIR}/docs/velmora-lsp.lua"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
install(FILES "${packaging}/org.velmora.velmora.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${packaging}/lintian-overrides" DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velmora)

# Stripped for a package, the programs lose what Debian's own strip removes besides: the
# compilers' names (.comment) and the .note section. Named one by one, so that an install
# into a shared prefix touches nothing else there.
find_program(VELMORA_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY} REQUIRED)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${VELMORA_INSTALL_GAMESDIR}/velmora ${CMAKE_INSTALL_BINDIR}/velmora-open
                    ${CMAKE_INSTALL_BINDIR}/velmora-play ${CMAKE_INSTALL_BINDIR}/velmora-check
                    ${CMAKE_INSTALL_BINDIR}/velmora-map ${CMAKE_INSTALL_BINDIR}/velmora-lsp
                    ${CMAKE_INSTALL_BINDIR}/velmora-publish)
      set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\")
      if(EXISTS \"\${path}\")
        execute_process(COMMAND \"${VELMORA_OBJCOPY}\" --remove-section=.comment --remove-section=.note \"\${path}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()")

set(VELMORA_MAINTAINER "Velmora developers <velmora@example.org>" CACHE STRING "The package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "${VELMORA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for branching stories (gamebooks)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velmora shows the current page of a branching story in one window, above a
list of the page's choices; picking a choice goes to the next page at once, and
events taken along the way change where later choices lead. Stories are plain
CP932 (Shift-JIS) text files; a sample story comes with the package.
.
For authors there are command-line tools: velmora-play plays a story
without a window, velmora-check checks its files and every state a reader can
reach, velmora-map draws it as a graph with Graphviz, velmora-lsp brings the
checks, navigation and completion into any editor with a language server
client, and velmora-publish makes the story one HTML file that plays in any
browser, on the same engine built as WebAssembly.")
# Every library the programs link (Qt, ICU, Graphviz, the C++ run-time), read off the
# binaries themselves; the font is no library, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-vlgothic | fonts-noto-cjk")
include(CPack)

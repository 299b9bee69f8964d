# `cpack` in a build folder makes a Debian package of what `cmake --install` puts in place.
# The package keeps the configured prefix, which the menu entry's working
# folder names: configure with -DCMAKE_INSTALL_PREFIX=/usr for a system package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "Velmora developers <velmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Qt's widgets (its X11 platform plugin comes with libqt6gui6), ICU for the stories' code page,
# and a Japanese font for their text.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libicu72, libc6, libstdc++6, fonts-ipafont-gothic | fonts-vlgothic | fonts-noto-cjk")
include(CPack)

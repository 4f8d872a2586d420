# Installation of the desktop files and the Debian package (Linux and other Unix systems;
# Windows builds have an installer of their own and skip all of this).
#
# `cmake --install` puts into the prefix: the desktop file, the icons in the hicolor theme,
# the AppStream metainfo file, the manual pages glintwell(1) and glintwell-cli(1), and the
# copyright file and changelog under share/doc/glintwell. The programs' own rules are in
# src/gui and src/cli.
#
# `cpack -G DEB` (scripts/package.sh) makes glintwell_<version>_<arch>.deb from the same
# rules, with the dependencies worked out from the programs by dpkg-shlibdeps.
if(WIN32)
  return()
endif()

set(GLINTWELL_PACKAGE_VERSION
  "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(GLINTWELL_PACKAGE_MAINTAINER "The Glintwell developers <glintwell@example.org>"
  CACHE STRING "Maintainer field of the Debian package (name <address>)")
set(_linux ${PROJECT_SOURCE_DIR}/packaging/linux)
set(_staged ${PROJECT_BINARY_DIR}/packaging)

# The manual pages carry the version and the date of the newest changelog entry.
file(STRINGS ${_linux}/changelog _changelog_top LIMIT_COUNT 1)
if(NOT _changelog_top MATCHES "^glintwell \\(${GLINTWELL_PACKAGE_VERSION}\\)")
  message(WARNING "packaging/linux/changelog has no entry for version "
    "${GLINTWELL_PACKAGE_VERSION} at its top; add one before building a package.")
endif()
file(STRINGS ${_linux}/changelog _changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+ [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9]" GLINTWELL_MANUAL_DATE
  "${_changelog_trailer}")

# Manual pages and the changelog are installed compressed, as Debian keeps them.
find_program(GLINTWELL_GZIP gzip REQUIRED)
set(_compressed)
foreach(page glintwell glintwell-cli)
  configure_file(${_linux}/${page}.1.in ${_staged}/${page}.1 @ONLY)
  list(APPEND _compressed ${page}.1)
endforeach()
configure_file(${_linux}/changelog ${_staged}/changelog COPYONLY)
list(APPEND _compressed changelog)
set(_compressed_outputs)
foreach(f IN LISTS _compressed)
  add_custom_command(OUTPUT ${_staged}/${f}.gz
    COMMAND ${GLINTWELL_GZIP} -9 -n -c ${f} > ${f}.gz
    DEPENDS ${_staged}/${f}
    WORKING_DIRECTORY ${_staged}
    COMMENT "Compressing ${f}"
    VERBATIM)
  list(APPEND _compressed_outputs ${_staged}/${f}.gz)
endforeach()
add_custom_target(glintwell-linux-docs ALL DEPENDS ${_compressed_outputs})

install(FILES ${PROJECT_SOURCE_DIR}/resources/glintwell.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/glintwell-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME glintwell.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/glintwell.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_linux}/com.quorvale.glintwell.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_staged}/glintwell.1.gz ${_staged}/glintwell-cli.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_linux}/copyright ${_staged}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/glintwell)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glintwell)
set(CPACK_PACKAGE_VENDOR "Quorvale L.L.C.")
set(CPACK_PACKAGE_VERSION ${GLINTWELL_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_CONTACT "${GLINTWELL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLINTWELL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs Qt's platform plugins (the X11 one among them), which no program
# links to, so dpkg-shlibdeps cannot find them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# On a Wayland desktop the window runs natively with Qt's Wayland plugin (without it, it
# runs through XWayland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "put a picture on a stenotype writer as its power-on screen
Glintwell loads a JPEG picture of your choice onto a stenotype writer
connected by USB as the screen the writer shows when it is switched on. It
identifies the writer, checks whether and where it takes a splash picture,
converts the JPEG into the writer's 800 x 480 screen format, erases the old
picture and writes the new one, telling every step and keeping an activity
log.

The package holds the window (glintwell, in the desktop's menu) and the
command-line tool glintwell-cli, which does the same jobs from a terminal,
converts pictures without a writer and prints the udev rule that lets a
normal user open the writer.")
include(CPack)

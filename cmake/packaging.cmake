# Installation of the documentation and the desktop integration, and the
# Debian package.
#
#   cmake --build <dir> && cpack --config <dir>/CPackConfig.cmake -G DEB
#
# scripts/check-package.sh builds the package and holds it to lintian,
# appstreamcli and desktop-file-validate.

include(GNUInstallDirs)

set(VPDIAG_PACKAGE_MAINTAINER "vpdiag maintainers <maintainers@users.noreply.c-seed-802ef071.example>"
    CACHE STRING "Maintainer field of the Debian package")

# The programs the package installs, each with its manual page man/<name>.1
# and an AppStream "provides" entry. A program this build leaves out (the
# window without VPDIAG_GUI) takes its page with it.
set(VPDIAG_PROGRAMS vpdiag vpdiag-sim vpdiag-cli)

set(VPDIAG_DOC_BUILD_DIR ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${VPDIAG_DOC_BUILD_DIR})
set(VPDIAG_DOC_OUTPUTS "")
set(VPDIAG_BUILT_PROGRAMS "")

foreach(program IN LISTS VPDIAG_PROGRAMS)
  if(NOT TARGET ${program})
    continue()
  endif()
  list(APPEND VPDIAG_BUILT_PROGRAMS ${program})
  set(page ${PROJECT_SOURCE_DIR}/man/${program}.1)
  set(out ${VPDIAG_DOC_BUILD_DIR}/${program}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${page} -DOUT=${out} -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    COMMENT "Compressing the manual page of ${program}"
    VERBATIM)
  list(APPEND VPDIAG_DOC_OUTPUTS ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# changelog.gz from CHANGELOG.md, with an UNRELEASED entry on top for a build
# that is not a release, so that its version matches the package's.
set(VPDIAG_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set(VPDIAG_CHANGELOG_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)
add_custom_command(OUTPUT ${VPDIAG_DOC_BUILD_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${VPDIAG_CHANGELOG} -DVERSION_FILE=${VPDIAG_VERSION_FILE}
          -DPACKAGE=vpdiag "-DMAINTAINER=${VPDIAG_PACKAGE_MAINTAINER}"
          -DDEBIAN_CHANGELOG=${VPDIAG_DOC_BUILD_DIR}/changelog -P ${VPDIAG_CHANGELOG_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -DIN=${VPDIAG_DOC_BUILD_DIR}/changelog
          -DOUT=${VPDIAG_DOC_BUILD_DIR}/changelog.gz -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${VPDIAG_CHANGELOG} ${VPDIAG_VERSION_FILE} ${VPDIAG_CHANGELOG_SCRIPT}
          ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
  COMMENT "Making the Debian changelog from CHANGELOG.md"
  VERBATIM)
list(APPEND VPDIAG_DOC_OUTPUTS ${VPDIAG_DOC_BUILD_DIR}/changelog.gz)
install(FILES ${VPDIAG_DOC_BUILD_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The menu entry, the icon and the AppStream metadata describe the window; a
# build without it has nothing to start.
set(VPDIAG_APPSTREAM_ID example.zelvan_software.vpdiag)
if(TARGET vpdiag)
  set(VPDIAG_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
  install(FILES ${VPDIAG_DATA_DIR}/vpdiag.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VPDIAG_DATA_DIR}/vpdiag.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
  install(FILES ${VPDIAG_DATA_DIR}/vpdiag.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  set(metainfo_in ${VPDIAG_DATA_DIR}/${VPDIAG_APPSTREAM_ID}.metainfo.xml.in)
  set(metainfo ${PROJECT_BINARY_DIR}/data/${VPDIAG_APPSTREAM_ID}.metainfo.xml)
  add_custom_command(OUTPUT ${metainfo}
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${VPDIAG_CHANGELOG}
            -DMETAINFO_IN=${metainfo_in} -DMETAINFO_OUT=${metainfo}
            "-DPROVIDES=${VPDIAG_BUILT_PROGRAMS}" -P ${VPDIAG_CHANGELOG_SCRIPT}
    DEPENDS ${VPDIAG_CHANGELOG} ${metainfo_in} ${VPDIAG_CHANGELOG_SCRIPT}
    COMMENT "Making the AppStream metadata"
    VERBATIM)
  list(APPEND VPDIAG_DOC_OUTPUTS ${metainfo})
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

add_custom_target(vpdiag_docs ALL DEPENDS ${VPDIAG_DOC_OUTPUTS})
add_dependencies(vpdiag_docs vpdiag_version_stamp)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vpdiag)
# The version as configured; cpack takes the one of the last build (below).
file(STRINGS ${VPDIAG_VERSION_FILE} CPACK_PACKAGE_VERSION LIMIT_COUNT 1)
set(CPACK_PACKAGE_CONTACT ${VPDIAG_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "K-line diagnostic tester for Bosch VR/VP injection pumps")
set(CPACK_PACKAGE_DESCRIPTION
    "Workshop tool for the control unit of Bosch VR/VP radial-piston distributor\n\
diesel injection pumps. It wakes the unit over a K-line adapter on a serial\n\
port (built-in or USB), shows its identification, reads and clears the\n\
stored fault codes and explains each fault from a built-in catalogue.\n\
The package also holds vpdiag-sim, a simulated control unit for trying the\n\
tool without a pump.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# HEAD may move between configuring and packaging: cpack reads this file
# when it runs and takes the version the build wrote last.
set(VPDIAG_CPACK_PROJECT_CONFIG ${PROJECT_BINARY_DIR}/cpack-version.cmake)
file(WRITE ${VPDIAG_CPACK_PROJECT_CONFIG}
  "file(STRINGS \"${VPDIAG_VERSION_FILE}\" CPACK_PACKAGE_VERSION LIMIT_COUNT 1)\n"
  "set(CPACK_DEBIAN_PACKAGE_VERSION \"\${CPACK_PACKAGE_VERSION}\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${VPDIAG_CPACK_PROJECT_CONFIG})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vpdiag_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VPDIAG_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the Qt, libudev and C++ runtime packages the binaries
# link against, so the dependencies follow whatever the build machine has.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What Qt loads at run time by name, which dpkg-shlibdeps cannot see: the
# platform plugins. (The history links SQLite's and PostgreSQL's libraries
# itself: dpkg-shlibdeps finds them.)
if(TARGET vpdiag)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  # Qt's own texts (the buttons of message boxes) in the chosen language.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()

include(CPack)

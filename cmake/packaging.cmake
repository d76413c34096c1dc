# Installation of the desktop integration and the Debian package.
#
#   cmake --build <dir> && cpack --config <dir>/CPackConfig.cmake -G DEB
#
# The tool (vpdiag) and the simulator (vpdiag-sim) install themselves to bin/;
# this file adds the menu entry and the icon and describes the package.

include(GNUInstallDirs)

# The menu entry starts the window; a build without it has nothing to start.
if(NOT DEFINED VPDIAG_GUI OR VPDIAG_GUI)
  set(VPDIAG_DATA_DIR ${CMAKE_CURRENT_LIST_DIR}/../data)
  install(FILES ${VPDIAG_DATA_DIR}/vpdiag.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VPDIAG_DATA_DIR}/vpdiag.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
  install(FILES ${VPDIAG_DATA_DIR}/vpdiag.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(VPDIAG_PACKAGE_MAINTAINER "vpdiag maintainers <maintainers@users.noreply.c-seed-802ef071.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vpdiag)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vpdiag_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VPDIAG_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the Qt, libudev and C++ runtime packages the binaries
# link against, so the dependencies follow whatever the build machine has.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)

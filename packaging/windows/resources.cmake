# The Windows programs' resources: manifest (common controls 6, per-monitor
# DPI), the icon, the logo for the window and the version resource with the
# project's version.
#
#   vpdiag_win32_resources(<target> <name> <description> [LOGO])
#
# adds to <target> a resource script configured from vpdiag.rc.in; LOGO also
# puts the maker's logo in as the bitmap IDB_logo.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(vpdiag_win32_images)
  # Made once for the whole build, in its top folder.
  if(TARGET vpdiag_win32_images)
    return()
  endif()
  set(out ${CMAKE_BINARY_DIR}/win32)
  set(icon_png ${PROJECT_SOURCE_DIR}/data/vpdiag.png)
  set(logo_png ${PROJECT_SOURCE_DIR}/src/app/resources/logo.png)
  add_custom_command(OUTPUT ${out}/vpdiag.ico ${out}/logo.bmp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/win32-images.py ico ${icon_png} ${out}/vpdiag.ico
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/win32-images.py bmp ${logo_png} ${out}/logo.bmp
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/win32-images.py ${icon_png} ${logo_png}
    COMMENT "Windows icon and logo")
  add_custom_target(vpdiag_win32_images DEPENDS ${out}/vpdiag.ico ${out}/logo.bmp)
endfunction()

function(vpdiag_win32_resources target name description)
  set(VPDIAG_WIN32_PACKAGING_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  vpdiag_win32_images()
  set(VPDIAG_MANIFEST ${VPDIAG_WIN32_PACKAGING_DIR}/vpdiag.manifest)
  set(VPDIAG_ICO ${CMAKE_BINARY_DIR}/win32/vpdiag.ico)
  set(VPDIAG_LOGO_BMP ${CMAKE_BINARY_DIR}/win32/logo.bmp)
  set(VPDIAG_RC_NAME ${name})
  set(VPDIAG_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${VPDIAG_WIN32_PACKAGING_DIR}/vpdiag.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if("LOGO" IN_LIST ARGN)
    set_property(SOURCE ${rc} APPEND PROPERTY COMPILE_DEFINITIONS VPDIAG_WITH_LOGO)
  endif()
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS
    ${VPDIAG_MANIFEST} ${VPDIAG_ICO} ${VPDIAG_LOGO_BMP})
  set_property(SOURCE ${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/src)
  add_dependencies(${target} vpdiag_win32_images)
endfunction()

# The Windows packages: `vpdiag_windows_zip` (portable: the programs, README,
# LICENSE, THIRD-PARTY: the licences of the font and the libraries built in)
# and `vpdiag_windows_installer` (NSIS, per user or all users).
function(vpdiag_windows_packages)
  set(stage ${CMAKE_BINARY_DIR}/package-stage)
  # vpdiag-cli.exe where it is built; its target may come after this call.
  set(files $<TARGET_FILE:vpdiag> $<$<TARGET_EXISTS:vpdiag-cli>:$<TARGET_FILE:vpdiag-cli>>)
  # The 64-bit packages, and the 32-bit ones (for 32-bit Windows, and any
  # other) from the windows-i686 build.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(zip ${CMAKE_BINARY_DIR}/vpdiag-${PROJECT_VERSION}-windows-x86_64.zip)
    set(setup ${CMAKE_BINARY_DIR}/vpdiag-${PROJECT_VERSION}-setup.exe)
    set(nsis_arch amd64)
  else()
    set(zip ${CMAKE_BINARY_DIR}/vpdiag-${PROJECT_VERSION}-windows-i686.zip)
    set(setup ${CMAKE_BINARY_DIR}/vpdiag-${PROJECT_VERSION}-windows-i686-setup.exe)
    set(nsis_arch x86)
  endif()
  add_custom_command(OUTPUT ${stage}/stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${files} ${stage}/
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${stage}/README.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/THIRD-PARTY.txt
            ${stage}/THIRD-PARTY.txt
    COMMAND ${CMAKE_COMMAND} -E touch ${stage}/stamp
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/THIRD-PARTY.txt
    COMMENT "Windows package files")
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
            $<TARGET_FILE_NAME:vpdiag> $<$<TARGET_EXISTS:vpdiag-cli>:vpdiag-cli.exe> README.txt LICENSE.txt
            THIRD-PARTY.txt
    DEPENDS ${stage}/stamp
    COMMENT "Portable zip")
  add_custom_target(vpdiag_windows_zip DEPENDS ${zip})
  find_program(MAKENSIS makensis)
  if(MAKENSIS)
    add_custom_command(OUTPUT ${setup}
      COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage} -DOUTFILE=${setup}
              -DARCH=${nsis_arch}
              ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vpdiag.nsi
      DEPENDS ${stage}/stamp ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vpdiag.nsi
      COMMENT "NSIS installer")
    add_custom_target(vpdiag_windows_installer DEPENDS ${setup})
  endif()
endfunction()

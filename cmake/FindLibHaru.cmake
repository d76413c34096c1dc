# libharu, the PDF library of the reports: Debian's libhpdf-dev on Linux; for
# Windows, the static library scripts/mingw-deps.sh builds from Debian's
# source package into build/mingw-deps/<arch> (a root of the mingw
# toolchains' search), which needs zlib's static library after it.
#
#   find_package(LibHaru REQUIRED)  ->  LibHaru::LibHaru

find_path(LibHaru_INCLUDE_DIR hpdf.h)
find_library(LibHaru_LIBRARY NAMES hpdf)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LibHaru REQUIRED_VARS LibHaru_LIBRARY LibHaru_INCLUDE_DIR)

if(LibHaru_FOUND AND NOT TARGET LibHaru::LibHaru)
  add_library(LibHaru::LibHaru UNKNOWN IMPORTED)
  set_target_properties(LibHaru::LibHaru PROPERTIES
    IMPORTED_LOCATION "${LibHaru_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${LibHaru_INCLUDE_DIR}")
  if(LibHaru_LIBRARY MATCHES "\\.a$")
    # Static: its deflate comes from zlib, also static (the programs carry
    # nothing but Windows' own DLLs).
    find_library(LibHaru_ZLIB_LIBRARY NAMES libz.a z REQUIRED)
    set_property(TARGET LibHaru::LibHaru APPEND PROPERTY INTERFACE_LINK_LIBRARIES
                 "${LibHaru_ZLIB_LIBRARY}")
  endif()
endif()
mark_as_advanced(LibHaru_INCLUDE_DIR LibHaru_LIBRARY LibHaru_ZLIB_LIBRARY)

# Cross-building for Windows (i686) with Debian's mingw-w64, posix thread
# model (std::thread needs it). Programs are linked statically: one .exe,
# nothing but Windows' own DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Debian's mingw-w64 libraries, and those scripts/mingw-deps.sh builds from
# Debian's source packages (libharu).
get_filename_component(_vpdiag_mingw_deps "${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps/i686"
                       ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${_vpdiag_mingw_deps})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

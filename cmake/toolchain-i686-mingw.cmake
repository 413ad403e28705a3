# Cross build for 32-bit Windows with Debian's mingw-w64 i686 compiler.
set(TESSARINE_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

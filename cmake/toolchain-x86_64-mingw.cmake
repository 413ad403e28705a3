# Cross build for 64-bit Windows: only for running the Windows tests under a
# 64-bit-only Wine, where 32-bit programs cannot start.
set(TESSARINE_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

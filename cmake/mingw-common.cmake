# Shared by the mingw-w64 toolchain files: set TESSARINE_MINGW_ARCH first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TESSARINE_MINGW_ARCH})

set(TESSARINE_MINGW_TRIPLE ${TESSARINE_MINGW_ARCH}-w64-mingw32)
# The posix thread model: our code uses std::mutex, which GCC 12's win32 model lacks.
set(CMAKE_C_COMPILER ${TESSARINE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARINE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARINE_MINGW_TRIPLE}-windres)

# libopenmpt for this target is built by scripts/build-libopenmpt-mingw.sh into a
# cache under the build tree; the preset passes its prefix.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARINE_LIBOPENMPT_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${TESSARINE_MINGW_TRIPLE} ${TESSARINE_LIBOPENMPT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see the target's .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${TESSARINE_LIBOPENMPT_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# No runtime DLL may need to travel beside the program: link the C and C++
# runtimes and winpthread statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

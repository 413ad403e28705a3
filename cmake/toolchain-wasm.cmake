# WebAssembly with Debian's Emscripten. libopenmpt for this target is built by
# scripts/build-libopenmpt-wasm.sh into a cache under the build tree; the preset
# passes its prefix.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARINE_LIBOPENMPT_PREFIX)
list(APPEND CMAKE_FIND_ROOT_PATH ${TESSARINE_LIBOPENMPT_PREFIX})

# pkg-config must see the target's .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${TESSARINE_LIBOPENMPT_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Emscripten's linker runs JavaScript tools that need Debian's Node modules; the
# preset sets this for builds, this covers the compiler checks at configure time.
if(NOT DEFINED ENV{NODE_PATH})
  set(ENV{NODE_PATH} /usr/share/nodejs)
endif()

# The program's handlers report failures by throwing, and the class library
# catches them for its error box: Emscripten leaves catching off unless asked.
# SIMD (-msimd128): every browser the page is meant for has run it since 2021;
# libopenmpt is built with it too (scripts/build-libopenmpt.sh).
set(CMAKE_C_FLAGS_INIT "-fexceptions -msimd128")
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -msimd128")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -sALLOW_MEMORY_GROWTH=1")

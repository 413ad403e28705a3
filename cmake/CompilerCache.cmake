# Every compile goes through ccache where it is installed (and nothing changes
# where it is not). Its cache is ccache's own, in the user's cache folder
# (${XDG_CACHE_HOME:-~/.cache}/ccache), outside any checkout: a second clone, a
# tree built again from nothing, or the same sources in another folder take the
# objects from there instead of compiling them again.
#
# What lets another folder hit the cache: ccache is told the checkout's folder
# (CCACHE_BASEDIR), hands the compiler the paths under it relative to the build
# folder, and leaves the build folder out of its key (CCACHE_NOHASHDIR). That is
# safe because no path of the build's folder reaches an object anyway: the
# -ffile-prefix-map of BuildFlags.cmake maps it away, and the objects are the
# same bit for bit whether they came from the cache or the compiler (the package
# test builds its second clone with CCACHE_RECACHE to hold that).
#
# The compilers of the WebAssembly build are scripts (emcc, em++) that run clang:
# there ccache wraps that clang (Emscripten's EM_COMPILER_WRAPPER), so that the
# cache's key names the real compiler.
option(TESSARINE_COMPILER_CACHE "Compile through ccache, where it is installed" ON)

if(TESSARINE_COMPILER_CACHE AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER AND NOT DEFINED CMAKE_C_COMPILER_LAUNCHER)
  find_program(TESSARINE_CCACHE ccache)
  mark_as_advanced(TESSARINE_CCACHE)
  if(TESSARINE_CCACHE)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1)
    if(EMSCRIPTEN)
      list(APPEND launcher EM_COMPILER_WRAPPER=${TESSARINE_CCACHE})
    else()
      list(APPEND launcher ${TESSARINE_CCACHE})
    endif()
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    message(STATUS "Compiling through ${TESSARINE_CCACHE}")
  endif()
endif()

# tessarine_build_paths(TARGET NAME PATH [NAME PATH]...): TARGET's code gets
# `extern const char NAME[]`, holding PATH (generator expressions allowed), from a
# small source of its own in the build folder. A path of the build as a -D on
# the compile line would make each source that gets it compile anew in every
# clone; this way only that small file does.
function(tessarine_build_paths target)
  set(body "// The paths of this build that ${target} reads; written by CMake.\n")
  while(ARGN)
    list(POP_FRONT ARGN name path)
    string(APPEND body "extern const char ${name}[];\nextern const char ${name}[] = \"${path}\";\n")
  endwhile()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
  file(GENERATE OUTPUT ${file} CONTENT "${body}")
  target_sources(${target} PRIVATE ${file})
endfunction()

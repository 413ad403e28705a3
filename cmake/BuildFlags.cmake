# What goes into everything we build, beside the warnings.
#
# Nothing of the build's folder or time: paths stay out of the objects (debug
# information, __FILE__), and a Windows program carries no link time in its
# header, so the program and the packages built from the same commit in two
# folders, at two times, are the same bit for bit. (On Linux the build ID is
# computed over the debug information, so a path in it changes the program.)
#
# The optimised Linux builds, the ones that are installed and packaged, get
# Debian's hardening as `dpkg-buildflags` gives it for bookworm with
# hardening=+all: a strong stack protector, checked string and memory functions
# (_FORTIFY_SOURCE=2, which needs the optimiser), a position-independent program
# whose relocations are read-only and bound at start. Control flow protection is
# not among them: bookworm's own start files carry no IBT/SHSTK property, so no
# program linked there can have it. The sanitizer and fuzzing presets switch the
# hardening off: their runtimes stand in for the functions it checks.
option(TESSARINE_HARDENING "Build optimised Linux programs with Debian's hardening flags" ON)

add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" binary_dir_inside)
if(NOT binary_dir_inside)
  add_compile_options("-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
endif()
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()

if(TESSARINE_HARDENING AND NOT WIN32 AND NOT EMSCRIPTEN)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:-fstack-protector-strong;-Wformat;-Werror=format-security;-Wdate-time>"
                      "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options("$<${optimised}:LINKER:-z,relro,-z,now>")
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
endif()

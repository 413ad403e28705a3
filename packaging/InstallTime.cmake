# The install-time steps of packaging/CMakeLists.txt, run by `cmake --install`
# and by CPack, when the prefix is final. They write straight into the
# destination, and an install as root leaves no file of root's in the build
# tree, so its owner can install from it again, for instance into ~/.local.

# Installs CONTENT as DESTINATION/NAME under this install's prefix, compressed
# with gzip when COMPRESS is true. It goes through file(INSTALL), as every other
# file does, from a private temporary folder: the same modes for the file and
# the folders made for it whatever the umask, and a line in the manifest.
function(tessarine_write_installed destination name content compress)
  cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
  execute_process(COMMAND mktemp -d OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(path "${scratch}/${name}")
  file(WRITE "${path}" "${content}")
  if(compress)
    execute_process(COMMAND gzip -9 --no-name --force "${path}" COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND path ".gz")
  endif()
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${path}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(REMOVE_RECURSE "${scratch}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# Where the program ends up under this install's prefix: bin/, or games/ in the
# .deb (see tessarine_install_layout).
function(tessarine_installed_program bindir out)
  if(TESSARINE_DEBIAN_LAYOUT)
    set(bindir games)
  endif()
  cmake_path(ABSOLUTE_PATH bindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE root)
  set(${out} "${root}/tessarine" PARENT_SCOPE)
endfunction()

# A path as one argument of a menu entry's Exec key: quoted when it holds a
# character the key reserves, with the string escapes the entry's values take.
function(tessarine_desktop_argument path out)
  string(REPLACE "%" "%%" argument "${path}")
  if(argument MATCHES "[] \t\n\"'\\\\<>~|&;$*?#()`[]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" argument "${argument}")
    set(argument "\"${argument}\"")
  endif()
  string(REPLACE "\\" "\\\\" argument "${argument}")
  set(${out} "${argument}" PARENT_SCOPE)
endfunction()

# Installs TEMPLATE with @TESSARINE_DATA_DIR@ filled in, the folder our module
# is installed in, and @TESSARINE_EXEC@, the installed program as the menu
# entry's command: a launcher starts it whatever its PATH holds.
function(tessarine_write_configured template destination name datadir bindir compress)
  cmake_path(ABSOLUTE_PATH datadir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE data_root)
  set(TESSARINE_DATA_DIR "${data_root}/tessarine")
  tessarine_installed_program("${bindir}" program)
  tessarine_desktop_argument("${program}" TESSARINE_EXEC)
  file(READ "${template}" content)
  string(CONFIGURE "${content}" content @ONLY)
  tessarine_write_installed("${destination}" "${name}" "${content}" "${compress}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# The licence and the program's folder. A plain install puts the licence in the
# documentation folder as it is. The .deb (CPack sets TESSARINE_DEBIAN_LAYOUT)
# follows Debian's rules: a game's program lives in games/, and the
# documentation folder holds the licence as the package's copyright file and a
# compressed changelog. A stripped program (`--strip`, and every package) also
# loses the compilers' names, which nothing reads.
function(tessarine_install_layout bindir docdir licence copyright changelog objcopy)
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND "${objcopy}" --remove-section=.comment "${root}/${bindir}/tessarine"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT TESSARINE_DEBIAN_LAYOUT)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${docdir}" TYPE FILE FILES "${licence}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
    return()
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/games" TYPE PROGRAM FILES "${root}/${bindir}/tessarine")
  file(REMOVE "${root}/${bindir}/tessarine")
  file(GLOB left "${root}/${bindir}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${root}/${bindir}")
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${docdir}" TYPE FILE FILES "${copyright}")
  file(READ "${changelog}" content)
  tessarine_write_installed("${docdir}" changelog "${content}" ON)
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# CMake writes the install manifest into the build tree after the last step.
# One left by an install as root would stop its owner's next install; an
# install as root writes it as the tree's owner.
function(tessarine_prepare_manifest build_dir)
  if(CMAKE_INSTALL_COMPONENT)
    set(manifest "${build_dir}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
  else()
    set(manifest "${build_dir}/install_manifest.txt")
  endif()
  file(REMOVE "${manifest}")
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    file(TOUCH "${manifest}")
    execute_process(COMMAND chown --reference=${build_dir} "${manifest}")
  endif()
endfunction()

# The install-time steps of packaging/CMakeLists.txt, run by `cmake --install`
# and by CPack, when the prefix is final. They write straight into the
# destination, so an install as root leaves no file of root's in the build tree.

# Writes CONTENT as DESTINATION/NAME under this install's prefix, compressed
# with gzip when COMPRESS is true, and lists it in the install manifest.
function(tessarine_write_installed destination name content compress)
  cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
  set(path "$ENV{DESTDIR}${destination}/${name}")
  file(WRITE "${path}" "${content}")
  if(compress)
    execute_process(COMMAND gzip -9 --no-name --force "${path}" COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND path ".gz")
  endif()
  message(STATUS "Installing: ${path}")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# Installs TEMPLATE with @TESSARINE_DATA_DIR@ filled in: the folder our module
# is installed in, under this install's prefix.
function(tessarine_write_configured template destination name datadir compress)
  cmake_path(ABSOLUTE_PATH datadir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE data_root)
  set(TESSARINE_DATA_DIR "${data_root}/tessarine")
  file(READ "${template}" content)
  string(CONFIGURE "${content}" content @ONLY)
  tessarine_write_installed("${destination}" "${name}" "${content}" "${compress}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# The licence and the program's folder. A plain install puts the licence in the
# documentation folder as it is. The .deb (CPack sets TESSARINE_DEBIAN_LAYOUT)
# follows Debian's rules: a game's program lives in games/, and the
# documentation folder holds the licence as the package's copyright file and a
# compressed changelog.
function(tessarine_install_layout bindir docdir licence copyright changelog)
  if(NOT TESSARINE_DEBIAN_LAYOUT)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${docdir}" TYPE FILE FILES "${licence}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
    return()
  endif()
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/games")
  file(RENAME "${root}/${bindir}/tessarine" "${root}/games/tessarine")
  file(GLOB left "${root}/${bindir}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${root}/${bindir}")
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${docdir}" TYPE FILE FILES "${copyright}")
  file(READ "${changelog}" content)
  tessarine_write_installed("${docdir}" changelog "${content}" ON)
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

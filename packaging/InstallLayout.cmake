# Install-time half of the licence and program rules. A plain install puts the
# licence in the documentation folder as it is. The .deb (CPack sets
# TESSARINE_DEBIAN_LAYOUT) follows Debian's rules instead: a game's program
# lives in games/, and the documentation folder holds the licence as the
# package's copyright file and a compressed changelog.
# Set by the caller: BINDIR, DOCDIR, LICENSE, COPYRIGHT, CHANGELOG.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(NOT TESSARINE_DEBIAN_LAYOUT)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${DOCDIR}" TYPE FILE FILES "${LICENSE}")
  return()
endif()

file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/${BINDIR}/tessarine" "${root}/games/tessarine")
file(GLOB left "${root}/${BINDIR}/*")
if(NOT left)
  file(REMOVE_RECURSE "${root}/${BINDIR}")
endif()

cmake_path(GET CHANGELOG PARENT_PATH staging)
execute_process(COMMAND gzip -9 --no-name --stdout "${CHANGELOG}" OUTPUT_FILE "${staging}/changelog.gz"
                COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${DOCDIR}" TYPE FILE
     FILES "${COPYRIGHT}" "${staging}/changelog.gz")

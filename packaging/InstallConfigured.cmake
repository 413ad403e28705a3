# Install-time half of tessarine_install_configured(): fills in the folder our
# module is installed in, under the prefix of this very install, and installs
# the result (compressed when the package's layout asks for it).
# Set by the caller: TEMPLATE, NAME, DESTINATION, DATADIR, COMPRESS.
cmake_path(ABSOLUTE_PATH DATADIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE data_root)
set(TESSARINE_DATA_DIR "${data_root}/tessarine")
cmake_path(ABSOLUTE_PATH DESTINATION BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE destination)

cmake_path(GET TEMPLATE PARENT_PATH staging)
set(output "${staging}/install/${NAME}")
configure_file("${TEMPLATE}" "${output}" @ONLY)
if(COMPRESS)
  execute_process(COMMAND gzip -9 --no-name --force "${output}" COMMAND_ERROR_IS_FATAL ANY)
  set(output "${output}.gz")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${output}")

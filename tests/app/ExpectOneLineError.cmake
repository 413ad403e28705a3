# Runs PROGRAM and passes when it exits with status 1 and writes exactly one line,
# EXPECTED, to standard error.
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "1" OR NOT err STREQUAL "${EXPECTED}\n")
  message(FATAL_ERROR "expected exit status 1 and the line '${EXPECTED}'; got status ${status}, stderr:\n${err}")
endif()
message(STATUS "status 1, stderr: ${err}")

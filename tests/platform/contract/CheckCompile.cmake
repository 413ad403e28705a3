# cmake -DBUILD_DIR=DIR -DTARGET=NAME -DREASONS=FILE -P CheckCompile.cmake
# Builds one target of the build tree. With no reason in FILE (one regex a line) it
# must build; with reasons the build must fail, and the compiler's output must
# hold a match for every one: each a reason the compiler gives for refusing a line.
file(STRINGS ${REASONS} reasons)
string(TIMESTAMP start "%s%f")
# Plain quotes in the compiler's messages, whatever the locale.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(TIMESTAMP end "%s%f")
math(EXPR ms "(${end} - ${start}) / 1000")
if(NOT reasons)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TARGET} does not compile:\n${out}")
  endif()
  message(STATUS "${TARGET} compiles (${ms} ms)")
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiles, but should not")
endif()
set(missing "")
foreach(reason IN LISTS reasons)
  if(out MATCHES "${reason}")
    message(STATUS "refused: ${reason}")
  else()
    list(APPEND missing "${reason}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${TARGET} fails, but not for every reason expected; missing:\n${missing}\n${out}")
endif()
message(STATUS "${TARGET} refused for every reason expected (${ms} ms)")

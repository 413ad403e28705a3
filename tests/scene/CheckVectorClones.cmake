# cmake -DLIBRARY=libscene.a -DEXPECTED=TRUE|FALSE -P CheckVectorClones.cmake
# Fails unless the library holds AVX2 clones exactly when they are expected.
execute_process(COMMAND nm ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "[^\n]*\\.avx2\n" clones "${symbols}")
list(LENGTH clones count)
if(EXPECTED AND count EQUAL 0)
  message(FATAL_ERROR "no AVX2 clone in ${LIBRARY}")
elseif(NOT EXPECTED AND count GREATER 0)
  message(FATAL_ERROR "AVX2 clones in a sanitizer build: ${clones}")
endif()
message(STATUS "${count} AVX2 clones, as expected")

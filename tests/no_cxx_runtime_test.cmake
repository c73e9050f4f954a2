# Fails when the program needs the C++ runtime library at run time: loading
# and setting it up would be most of the cost of a run on a small file.
# Usage: cmake -DREADELF=path -DPROGRAM=path -P no_cxx_runtime_test.cmake
execute_process(COMMAND ${READELF} --dynamic ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
message(STATUS "${PROGRAM} needs: ${needed}")
if(needed MATCHES "libstdc\\+\\+|libgcc_s")
  message(FATAL_ERROR "${PROGRAM} needs the C++ runtime: ${needed}")
endif()

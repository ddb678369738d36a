# Fails if the program names a program interpreter, that is, if it is
# linked dynamically and needs shared libraries loaded before it runs.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${READELF} --program-headers ${EXE}
    OUTPUT_VARIABLE headers RESULT_VARIABLE read)
if(NOT read EQUAL 0)
    message(FATAL_ERROR "${READELF} could not read ${EXE}")
endif()
if(headers MATCHES "INTERP")
    message(FATAL_ERROR "${EXE} is linked dynamically: it needs a program interpreter")
endif()
message(STATUS "${EXE} is linked statically")

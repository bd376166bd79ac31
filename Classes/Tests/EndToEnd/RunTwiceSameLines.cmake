# Runs the end-to-end tests of FILTER twice, each in a process of its own, and checks that
# both runs logged the same lines: each run writes the lines it compares to the file named
# by the environment variable LOG_VARIABLE.
foreach(_run 1 2)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${LOG_VARIABLE}=${OUT}.${_run}
                            ${TESTS} --gtest_color=no --gtest_filter=${FILTER}
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the test exited with ${_result}")
    endif()
    if(_out MATCHES "sample bundle incomplete")
        message("sample bundle incomplete")
        return()
    endif()
endforeach()
file(READ ${OUT}.1 _first)
file(READ ${OUT}.2 _second)
if(_first STREQUAL "")
    message(FATAL_ERROR "the first run logged no lines")
endif()
if(NOT _first STREQUAL _second)
    message(FATAL_ERROR "the runs logged differently:\n${_first}\n---\n${_second}")
endif()
message("both runs logged:\n${_first}")

# Runs one probe's end-to-end test (gtest FILTER) twice, each in a process of its own with
# LOG_ENV naming where it writes its lines, and checks that both runs logged the same lines
# (apart from the ones that name their own folders).
foreach(_run 1 2)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${LOG_ENV}=${OUT}.${_run}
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
    message(FATAL_ERROR "the first run logged no probe lines")
endif()
if(NOT _first STREQUAL _second)
    message(FATAL_ERROR "the runs logged differently:\n${_first}\n---\n${_second}")
endif()
message("both runs logged:\n${_first}")

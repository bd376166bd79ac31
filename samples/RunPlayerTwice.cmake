# run_player_twice(): runs ${PLAYER} headless twice on ${BUNDLE} with ${DEVICE} for three
# frames dumped into ${DUMP} and fails unless both runs exit with 0, log the same and dump the
# same third frame, which stays in ${DUMP}. The lines that carry a run's own timing or
# addresses are left out of the logs compared.
function(run_player_twice)
    foreach(_run 1 2)
        file(REMOVE_RECURSE ${DUMP})
        execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --frames 3
                                --dump-frames ${DUMP}
                        RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
        if(NOT _result EQUAL 0)
            message("${_out}")
            message(FATAL_ERROR "run ${_run}: the player exited with ${_result}")
        endif()
        string(REGEX REPLACE "[^\n]*(UnloadTime:|registered mono modules)[^\n]*\n" "" _out "${_out}")
        set(_log_${_run} "${_out}")
        if(_run EQUAL 1)
            file(COPY_FILE ${DUMP}/frame-00002.png ${DUMP}-first.png)
        endif()
    endforeach()
    # Kept apart, not in a list: a log may hold semicolons.
    if(NOT _log_1 STREQUAL _log_2)
        message("run 1:\n${_log_1}\nrun 2:\n${_log_2}")
        message(FATAL_ERROR "the two runs logged differently")
    endif()
    execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --same ${DUMP}/frame-00002.png ${DUMP}-first.png
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "the two runs drew different third frames")
    endif()
endfunction()

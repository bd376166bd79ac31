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
        string(REGEX REPLACE "[^\n]*(UnloadTime:|registered mono modules|Unloading [0-9]+ Unused Serialized files)[^\n]*\n" "" _out "${_out}")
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

# run_player_twice_scripted(FRAMES LAST STEP): runs ${PLAYER} headless twice on ${BUNDLE} with
# ${DEVICE} and the input script ${TOUCHES} for FRAMES frames dumped into ${DUMP}-1 and ${DUMP}-2,
# and fails unless both runs exit with 0, log the same and draw the same frames 0, STEP, ... up
# to LAST. The first run's log, without the lines that carry a run's own timing or addresses,
# is left in _log and in ${DUMP}-1.log.
function(run_player_twice_scripted _frames _last _step)
    foreach(_run 1 2)
        file(REMOVE_RECURSE ${DUMP}-${_run})
        execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --script ${TOUCHES}
                                --frames ${_frames} --dump-frames ${DUMP}-${_run}
                        RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
        if(NOT _result EQUAL 0)
            message("${_out}")
            message(FATAL_ERROR "run ${_run}: the player exited with ${_result}")
        endif()
        string(REGEX REPLACE "[^\n]*(UnloadTime:|registered mono modules|Unloading [0-9]+ Unused Serialized files)[^\n]*\n" "" _out "${_out}")
        set(_log_${_run} "${_out}")
    endforeach()
    # Kept apart, not in a list: a log may hold semicolons.
    if(NOT _log_1 STREQUAL _log_2)
        message("run 1:\n${_log_1}\nrun 2:\n${_log_2}")
        message(FATAL_ERROR "the two runs logged differently")
    endif()
    file(WRITE ${DUMP}-1.log "${_log_1}")
    foreach(_frame RANGE 0 ${_last} ${_step})
        string(LENGTH "${_frame}" _digits)
        math(EXPR _zeros "5 - ${_digits}")
        string(REPEAT "0" ${_zeros} _pad)
        set(_name "frame-${_pad}${_frame}.png")
        execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --same ${DUMP}-1/${_name} ${DUMP}-2/${_name}
                        RESULT_VARIABLE _result)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "the two runs drew different frames ${_name}")
        endif()
    endforeach()
    set(_log "${_log_1}" PARENT_SCOPE)
endfunction()

# Runs the player headless twice on the UI scroll bundle for 240 frames with the touches of
# ${TOUCHES} and the frames dumped: check_scroll.py holds the first run's probe lines and
# frames to the drags (follow, glide and stop, overshoot and spring), and both runs log the
# same and dump the same frames (every tenth compared). The lines that carry a run's own
# timing or addresses are left out of the logs compared.
foreach(_run 1 2)
    file(REMOVE_RECURSE ${DUMP}-${_run})
    execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --script ${TOUCHES}
                            --frames 240 --dump-frames ${DUMP}-${_run}
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the player exited with ${_result}")
    endif()
    string(REGEX REPLACE "[^\n]*(UnloadTime:|registered mono modules)[^\n]*\n" "" _out "${_out}")
    set(_log_${_run} "${_out}")
endforeach()
# Kept apart, not in a list: a log may hold semicolons.
if(NOT _log_1 STREQUAL _log_2)
    message("run 1:\n${_log_1}\nrun 2:\n${_log_2}")
    message(FATAL_ERROR "the two runs logged differently")
endif()
file(WRITE ${DUMP}-1.log "${_log_1}")
execute_process(COMMAND ${PYTHON} ${CHECK_SCROLL} ${DUMP}-1.log ${DUMP}-1
                RESULT_VARIABLE _result OUTPUT_VARIABLE _checked ERROR_VARIABLE _checked)
if(NOT _result EQUAL 0)
    message("${_log_1}")
    message(FATAL_ERROR "the scroll run does not hold: ${_checked}")
endif()
foreach(_frame RANGE 0 230 10)
    string(LENGTH "${_frame}" _digits)
    if(_digits EQUAL 1)
        set(_name "frame-0000${_frame}.png")
    elseif(_digits EQUAL 2)
        set(_name "frame-000${_frame}.png")
    else()
        set(_name "frame-00${_frame}.png")
    endif()
    execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --same ${DUMP}-1/${_name} ${DUMP}-2/${_name}
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "the two runs drew different frames ${_name}")
    endif()
endforeach()
message("the scroll run: ${_checked}")

# Runs the player headless twice on the UI mask bundle for three frames with the frames
# dumped: both runs log the same and dump the same third frame, which shows the green quad
# exactly inside the 200 x 100 mask left of the centre of the 640 x 480 screen and the red one
# exactly inside the 100 x 100 rect mask right of it, on the camera's background. The lines
# that carry a run's own timing or addresses are left out of the logs compared.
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
# Background (0.19, 0.30, 0.47); each check leaves the other mask's area out (counted down
# from the top row, with a pixel of margin). Frames count from 0.
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --rect ${DUMP}/frame-00002.png 640 480 70 190 200 100 48 77 120
                        0 255 0 418 188 104 104
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame does not show the green quad exactly inside the mask")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --rect ${DUMP}/frame-00002.png 640 480 420 190 100 100 48 77 120
                        255 0 0 68 188 204 104
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame does not show the red quad exactly inside the rect mask")
endif()

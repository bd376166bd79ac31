# Runs the player headless twice on the canvas-quad bundle for three frames with the frames
# dumped: the script built its quad, both runs log the same, and the third frame shows the
# 200 x 100 quad in the vertex colour at the centre of the 640 x 480 screen on the camera's
# background. The lines that carry a run's own timing or addresses are left out of the logs
# compared.
foreach(_run 1 2)
    file(REMOVE_RECURSE ${DUMP})
    execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --frames 3
                            --dump-frames ${DUMP}
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the player exited with ${_result}")
    endif()
    if(NOT _out MATCHES "CanvasQuad: a 200 x 100 quad handed to the canvas renderer")
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the script did not build its quad")
    endif()
    string(REGEX REPLACE "[^\n]*(UnloadTime:|registered mono modules)[^\n]*\n" "" _out "${_out}")
    set(_log_${_run} "${_out}")
endforeach()
# Kept apart, not in a list: a log may hold semicolons.
if(NOT _log_1 STREQUAL _log_2)
    message("run 1:\n${_log_1}\nrun 2:\n${_log_2}")
    message(FATAL_ERROR "the two runs logged differently")
endif()
# Background (0.19, 0.30, 0.47) and the quad's (0, 128, 255); frames count from 0.
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --rect ${DUMP}/frame-00002.png 640 480 220 190 200 100 48 77 120 0
                        128 255
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame does not show the quad on the background")
endif()

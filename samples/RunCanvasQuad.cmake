# Runs the player headless twice on the canvas-quad bundle for three frames with the frames
# dumped: the scripts built their quad and label, both runs log the same, and the third frame
# shows the 200 x 100 quad in the vertex colour at the centre of the 640 x 480 screen on the
# camera's background, and "HELLO" near its top left corner as FreeType draws DejaVu Sans at
# 32 pixels (${GLYPH_CHECK}). The lines that carry a run's own timing or addresses are left
# out of the logs compared.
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
    if(NOT _out MATCHES "CanvasLabel: HELLO as 24 vertices at size 32")
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the script did not lay out its label")
    endif()
    string(REGEX REPLACE "[^\n]*(UnloadTime:|registered mono modules|Unloading [0-9]+ Unused Serialized files)[^\n]*\n" "" _out "${_out}")
    set(_log_${_run} "${_out}")
endforeach()
# Kept apart, not in a list: a log may hold semicolons.
if(NOT _log_1 STREQUAL _log_2)
    message("run 1:\n${_log_1}\nrun 2:\n${_log_2}")
    message(FATAL_ERROR "the two runs logged differently")
endif()
# Background (0.19, 0.30, 0.47) and the quad's (0, 128, 255); frames count from 0. The
# label's area is the glyph check's.
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --rect ${DUMP}/frame-00002.png 640 480 220 190 200 100 48 77 120 0
                        128 255 16 16 200 48
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame does not show the quad on the background")
endif()
execute_process(COMMAND ${GLYPH_CHECK} ${DUMP}/frame-00002.png 16 16 200 48 DejaVuSans.ttf 32 HELLO
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message("${_out}")
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame does not show HELLO as FreeType draws it")
endif()

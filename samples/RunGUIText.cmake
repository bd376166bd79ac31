# Runs the player headless twice on the GUIText bundle for three frames with the frames
# dumped: both runs log the same and dump the same third frame, which shows "HELLO" as
# FreeType draws DejaVu Sans at 32 pixels (${GLYPH_CHECK}) in the rectangle around the
# text's top left corner (64, 48). The lines that carry a run's own timing or addresses are
# left out of the logs compared.
foreach(_run 1 2)
    set(_dump ${DUMP}/run${_run})
    file(REMOVE_RECURSE ${_dump})
    execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --frames 3
                            --dump-frames ${_dump}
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
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DUMP}/run1/frame-00002.png ${DUMP}/run2/frame-00002.png
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the two runs drew different third frames")
endif()
execute_process(COMMAND ${GLYPH_CHECK} ${DUMP}/run1/frame-00002.png 60 44 220 52 DejaVuSans.ttf 32 HELLO
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message("${_out}")
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame does not show HELLO as FreeType draws it")
endif()

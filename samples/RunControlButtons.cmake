# Runs the player headless twice on the sample bundle for three frames with the frames
# dumped: both runs log the same, and in the third frame each of level0's eight control
# buttons fills its 64 x 48 rectangle (PNG columns 40 + 72 i on, rows 416 on) with the
# image's (0.25, 0.55, 0.25) outside its label's ink, and the label is the digit i + 1 as
# FreeType draws DejaVu Sans at 24 pixels (${GLYPH_CHECK}, one ink box per button); the
# corners and the centre keep the first picture's colours. The lines that carry a run's own
# timing or addresses are left out of the logs compared.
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
endforeach()
# Kept apart, not in a list: a log may hold semicolons.
if(NOT _log_1 STREQUAL _log_2)
    message("run 1:\n${_log_1}\nrun 2:\n${_log_2}")
    message(FATAL_ERROR "the two runs logged differently")
endif()
set(_frame ${DUMP}/frame-00002.png)
set(_fills "")
foreach(_i RANGE 0 7)
    math(EXPR _x "40 + 72 * ${_i}")
    math(EXPR _digit "${_i} + 1")
    execute_process(COMMAND ${GLYPH_CHECK} ${_frame} ${_x} 416 64 48 DejaVuSans.ttf 24 ${_digit}
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _glyphs ERROR_VARIABLE _glyphs)
    message("Control ${_digit}: ${_glyphs}")
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "Control ${_digit}'s label is not ${_digit} as FreeType draws it")
    endif()
    string(REGEX MATCHALL "box [0-9]+ at" _boxes "${_glyphs}")
    list(LENGTH _boxes _count)
    if(NOT _count EQUAL 1 OR NOT _glyphs MATCHES "box 0 at ([0-9]+) ([0-9]+), ([0-9]+)x([0-9]+)")
        message(FATAL_ERROR "Control ${_digit}: ${_count} ink boxes, not one")
    endif()
    list(APPEND _fills ${_x} 416 64 48 ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
endforeach()
# (0.25, 0.55, 0.25) in bytes.
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --fills ${_frame} 640 480 64 140 64 1 ${_fills}
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "a control button's rectangle is not the image's colour outside its label")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --picture ${_frame} 640 480 48 77 120 255 128 0
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame's corners and centre are not the first picture's")
endif()

# Runs the player headless twice on the UI controls bundle for 60 frames with the taps of
# ${TOUCHES} and the frames dumped. The tap on toggle B at frame 10 turns it on and its strict
# group turns A off; the tap at 37 % of the slider's track at frame 20 jumps the whole-number
# value to 4, raised once. check_controls.py holds frame 50 to the check marks, the fill, the
# raw image's columns and its outline; both runs log the same and dump the same frames (every
# tenth compared).
include(${CMAKE_CURRENT_LIST_DIR}/RunPlayerTwice.cmake)
run_player_twice_scripted(60 50 10)
string(REGEX MATCHALL "ControlsProbe: [^\n]*" _values "${_log}")
string(REPLACE ";" "\n" _values "${_values}")
set(_expected "ControlsProbe: A off\nControlsProbe: B on\nControlsProbe: slider 4")
if(NOT _values STREQUAL _expected)
    message("${_log}")
    message(FATAL_ERROR "the probe logged\n${_values}\nnot\n${_expected}")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK_CONTROLS} ${DUMP}-1/frame-00050.png ${GRADIENT}
                RESULT_VARIABLE _result OUTPUT_VARIABLE _checked ERROR_VARIABLE _checked)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "frame 50 of the controls run does not hold: ${_checked}")
endif()
message("the controls run:\n${_values}\n${_checked}")

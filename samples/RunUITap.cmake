# Runs the player headless on the UI tap bundle with the taps of ${TOUCHES}: the touches go
# through the shell's input pump and the engine's touch slots into the standalone input
# module, which must deliver exactly the pointer events below to the target, in this order.
execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --frames 12 --script ${TOUCHES}
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _result EQUAL 0)
    message("${_out}")
    message(FATAL_ERROR "the player exited with ${_result}")
endif()
string(REGEX MATCHALL "UITapTarget: [^\n]*" _events "${_out}")
string(REPLACE ";" "\n" _events "${_events}")
# Each tap: enter and down at the press, up, click and exit at the release; the second tap
# follows within 0.3 s and counts 2. Once no finger is down the mouse, which the touches
# moved, hovers: it enters the target after the second tap and leaves it after the far tap.
set(_expected "UITapTarget: enter Target
UITapTarget: down Target
UITapTarget: up Target
UITapTarget: click 1 Target
UITapTarget: exit Target
UITapTarget: enter Target
UITapTarget: down Target
UITapTarget: up Target
UITapTarget: click 2 Target
UITapTarget: exit Target
UITapTarget: enter Target
UITapTarget: exit Target")
if(NOT _events STREQUAL _expected)
    message("${_out}")
    message(FATAL_ERROR "the target's events were\n${_events}\nnot\n${_expected}")
endif()
message("the taps reached the target:\n${_events}")

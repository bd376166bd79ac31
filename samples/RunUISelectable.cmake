# Runs the player headless twice on the UI selectable bundle for 60 frames with the touch of
# ${TOUCHES} (down at frame 10, up at frame 40, at the centre) and the frames dumped. The
# selectable's colour tint shows at the centre pixel: white (255) at frame 5, the pressed
# colour (200) at frame 30, after the 0.1 s fade, and white again at frame 55, the pointer
# gone. The probe logs the stored states in order; both runs log the same and dump the same
# frames (every fifth compared). The lines that carry a run's own timing or addresses are
# left out of the logs compared.
include(${CMAKE_CURRENT_LIST_DIR}/RunPlayerTwice.cmake)
run_player_twice_scripted(60 55 5)
string(REGEX MATCHALL "SelectableProbe: [^\n]*" _states "${_log}")
string(REPLACE ";" "\n" _states "${_states}")
# The touch enters and presses at frame 10; its end releases and leaves at frame 40.
set(_expected "SelectableProbe: start Normal
SelectableProbe: enter Highlighted
SelectableProbe: down Pressed
SelectableProbe: up Highlighted
SelectableProbe: exit Normal")
if(NOT _states STREQUAL _expected)
    message("${_log}")
    message(FATAL_ERROR "the probe logged\n${_states}\nnot\n${_expected}")
endif()
file(GLOB _frames RELATIVE ${DUMP}-1 ${DUMP}-1/frame-*.png)
list(LENGTH _frames _count)
if(NOT _count EQUAL 60)
    message(FATAL_ERROR "run 1 dumped ${_count} frames, not 60")
endif()
# Frames count from 0; the corners show the camera's background (0.19, 0.30, 0.47).
foreach(_check "05;255" "30;200" "55;255")
    list(GET _check 0 _frame)
    list(GET _check 1 _level)
    set(_name "frame-000${_frame}.png")
    execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --picture ${DUMP}-1/${_name} 640 480 48 77 120
                            ${_level} ${_level} ${_level}
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "frame ${_frame} does not show the selectable at ${_level} at the centre")
    endif()
endforeach()
message("the selectable's states:\n${_states}")

# Runs the player headless twice on the UI input field bundle for 90 frames with the touches
# and keyboard lines of ${TOUCHES} and the frames dumped. The tap at frame 10 selects the field,
# whose keyboard opens at the next late update; "My boat" typed at 30 raises value-changed with
# it, Done at 40 ends editing with it and lets the keyboard go. Frame 80 shows the white label
# inside the dark field and nothing white elsewhere; both runs log the same and dump the same
# frames (every tenth compared). The lines that carry a run's own timing or addresses are left
# out.
include(${CMAKE_CURRENT_LIST_DIR}/RunPlayerTwice.cmake)
run_player_twice_scripted(90 80 10)
string(REGEX MATCHALL "InputField(Probe)?: [^\n]*" _lines "${_log}")
string(REPLACE ";" "\n" _lines "${_lines}")
# The tap's touch, seen in frame 10, selects the field in that frame's update; its keyboard
# opens at the late update after it and the field shows focused from frame 11 on. Typing
# raises value-changed in frame 30; Done ends editing with the text, then lets the keyboard go.
set(_opening "InputFieldProbe: 10 touches 1 unfocused \nInputField: keyboard open\nInputFieldProbe: 11 touches 1 focused \n")
set(_editing "InputFieldProbe: changed My boat\nInputFieldProbe: 31 touches 0 focused My boat\n")
set(_closing "InputFieldProbe: ended My boat\nInputField: keyboard closed\nInputFieldProbe: 41 touches 0 unfocused My boat\n")
foreach(_part _opening _editing _closing)
    string(FIND "${_lines}\n" "${${_part}}" _at)
    if(_at LESS 0)
        message("${_log}")
        message(FATAL_ERROR "the field's lines do not hold\n${${_part}}")
    endif()
endforeach()
string(REGEX MATCHALL "InputField: keyboard open" _opened "${_lines}")
list(LENGTH _opened _count)
if(NOT _count EQUAL 1)
    message(FATAL_ERROR "the keyboard opened ${_count} times, not once")
endif()
# The field covers x 170 to 470 and y 220 to 260 from the top; "My boat" needs well over 40
# near-white pixels at 20 points.
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --white ${DUMP}-1/frame-00080.png 640 480 170 220 300 40 40
                RESULT_VARIABLE _result OUTPUT_VARIABLE _checked ERROR_VARIABLE _checked)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "frame 80 does not show the label inside the field: ${_checked}")
endif()
message("the input field run:\n${_opening}${_editing}${_closing}")

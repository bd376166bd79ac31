# Scripted touches on level0's control buttons, each case run headless twice for 40 frames
# on a copy of the sample bundle whose Scene Loader stays inactive (level0 would make way for
# Level1 at frame 25): both runs of a case log the same.
# - pressed on "Control 1" at frame 20 and lifted there at frame 30: exactly one
#   "ControlRoot: broadcasting OnControl", in frame 30, followed by the drive wheel's
#   "motor on"; frame-00028.png shows the button at the pressed tint (200/255 of the image's
#   (0.25, 0.55, 0.25), within 2) outside its label's ink, frame-00039.png at the highlighted
#   tint of the emulated mouse left over it;
# - pressed on "Control 1" and lifted on "Control 2": no broadcast;
# - on "Control 3": "ControlRoot: broadcasting OnControl3", which leaves the wheel standing;
# - on empty screen: no ControlRoot line.
# TouchMover logs once in every frame from frame 0, before the event system's update, so the
# broadcast's frame is the count of its lines before it, less one. The lines that carry a
# run's own timing or addresses are left out of the logs compared.
file(READ ${DESCRIPTION} _description)
string(REPLACE "m_Name = Scene Loader\n    m_IsActive = true" "m_Name = Scene Loader\n    m_IsActive = false"
       _description "${_description}")
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)
write_sample_bundle("${_description}")

# Window points, y downward: the buttons' centres lie at x = 72 + 72 i, y = 440.
set(_cases "control1|20 t 1 began 72 440\n30 t 1 ended 72 440\n"
           "slide|20 t 1 began 72 440\n25 t 1 moved 144 440\n30 t 1 ended 144 440\n"
           "control3|20 t 1 began 216 440\n30 t 1 ended 216 440\n"
           "empty|20 t 1 began 320 120\n30 t 1 ended 320 120\n")
foreach(_case IN LISTS _cases)
    string(FIND "${_case}" "|" _bar)
    string(SUBSTRING "${_case}" 0 ${_bar} _name)
    math(EXPR _bar "${_bar} + 1")
    string(SUBSTRING "${_case}" ${_bar} -1 _touches)
    file(WRITE ${BUNDLE}/${_name}.txt "${_touches}")
    foreach(_run 1 2)
        file(REMOVE_RECURSE ${BUNDLE}/frames-${_name})
        execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --frames 40
                                --script ${BUNDLE}/${_name}.txt --dump-frames ${BUNDLE}/frames-${_name}
                        RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
        if(NOT _result EQUAL 0)
            message("${_out}")
            message(FATAL_ERROR "${_name} run ${_run}: the player exited with ${_result}")
        endif()
        string(REGEX REPLACE "[^\n]*(UnloadTime:|registered mono modules|Unloading [0-9]+ Unused Serialized files)[^\n]*\n" "" _out "${_out}")
        set(_log_${_run} "${_out}")
    endforeach()
    # Kept apart, not in a list: a log may hold semicolons.
    if(NOT _log_1 STREQUAL _log_2)
        message("run 1:\n${_log_1}\nrun 2:\n${_log_2}")
        message(FATAL_ERROR "${_name}: the two runs logged differently")
    endif()
    string(REGEX MATCHALL "(ControlRoot|WheelPart): [^\n]*|TouchMover: position" _lines "${_log_1}")
    set(_frame -1)
    set(_control "")
    foreach(_line IN LISTS _lines)
        if(_line STREQUAL "TouchMover: position")
            math(EXPR _frame "${_frame} + 1")
        elseif(_line MATCHES "^ControlRoot: broadcasting" OR _line MATCHES "^WheelPart: motor")
            list(APPEND _control "frame ${_frame}: ${_line}")
        endif()
    endforeach()
    string(REPLACE ";" "\n" _control "${_control}")
    if(_name STREQUAL "control1")
        set(_expected "frame 30: ControlRoot: broadcasting OnControl\nframe 30: WheelPart: motor on after step")
    elseif(_name STREQUAL "control3")
        set(_expected "frame 30: ControlRoot: broadcasting OnControl3")
    else()
        set(_expected "")
    endif()
    string(REGEX REPLACE "after step [0-9]+" "after step" _seen "${_control}")
    if(NOT _seen STREQUAL _expected)
        message("${_log_1}")
        message(FATAL_ERROR "${_name}: the control lines were\n${_control}\nnot\n${_expected}")
    endif()
    if(_name STREQUAL "empty" AND _log_1 MATCHES "ControlRoot: ")
        message(FATAL_ERROR "a touch on empty screen reached the build's root")
    endif()
    message("${_name}: ${_control}")
endforeach()
# Control 1 around its label's ink (the glyph check of PlayerControlButtons finds "1" at
# 67 430, 12 x 18; a pixel more each way): at the pressed tint in frame 28, (0.25, 0.55, 0.25)
# x 200/255 in bytes, and in frame 39 at the highlighted one, x 245/255: the lifted finger
# exits, and then the mouse the player emulates with touches, left over the button, enters.
foreach(_check "28;50 110 50;the pressed tint" "39;61 135 61;the highlighted tint")
    list(GET _check 0 _frame)
    list(GET _check 1 _colour)
    list(GET _check 2 _what)
    separate_arguments(_colour)
    execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --fills ${BUNDLE}/frames-control1/frame-000${_frame}.png 640 480
                            ${_colour} 2 40 416 64 48 66 429 14 20
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "frame ${_frame} does not show Control 1 at ${_what}")
    endif()
endforeach()

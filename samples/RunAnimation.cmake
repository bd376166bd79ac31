# Runs the player headless twice on the level-zero bundle with the touch of ${TOUCHES} and
# checks the Animated Lamp's probe lines with ${CHECK} (see there); both runs must log the
# same probe lines and warnings.
file(MAKE_DIRECTORY ${OUT})
foreach(_run 1 2)
    execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --frames ${FRAMES}
                            --script ${TOUCHES}
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the player exited with ${_result}")
    endif()
    string(REGEX MATCHALL "(Anim: |The AnimationClip )[^\n]*" _lines "${_out}")
    string(JOIN "\n" _log_${_run} ${_lines})
    file(WRITE ${OUT}/run${_run}.log "${_log_${_run}}\n")
endforeach()
if(NOT _log_1 STREQUAL _log_2)
    message(FATAL_ERROR "the two runs logged different lines: see ${OUT}/run1.log and run2.log")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} ${OUT}/run1.log RESULT_VARIABLE _result OUTPUT_VARIABLE _report
                ERROR_VARIABLE _report)
message("${_report}")
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the animation log of ${OUT}/run1.log failed its checks")
endif()

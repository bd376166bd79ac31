# Runs the player headless twice on the level-zero bundle with the touches of ${TOUCHES} and
# checks the probe lines that match ${LINES} (by default the Animated Lamp's) with ${CHECK}
# (see there); both runs must log the same lines. With ${DUMP} set each run dumps its frames
# into ${OUT}/frames1 and frames2, and the check gets the first run's as well.
if(NOT DEFINED LINES)
    set(LINES "(Anim: |The AnimationClip )")
endif()
file(MAKE_DIRECTORY ${OUT})
foreach(_run 1 2)
    set(_dump)
    if(DUMP)
        file(REMOVE_RECURSE ${OUT}/frames${_run})
        set(_dump --dump-frames ${OUT}/frames${_run})
    endif()
    execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --frames ${FRAMES}
                            --script ${TOUCHES} ${_dump}
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the player exited with ${_result}")
    endif()
    string(REGEX MATCHALL "${LINES}[^\n]*" _lines "${_out}")
    string(JOIN "\n" _log_${_run} ${_lines})
    file(WRITE ${OUT}/run${_run}.log "${_log_${_run}}\n")
endforeach()
if(NOT _log_1 STREQUAL _log_2)
    message(FATAL_ERROR "the two runs logged different lines: see ${OUT}/run1.log and run2.log")
endif()
set(_frames)
if(DUMP)
    set(_frames ${OUT}/frames1)
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} ${OUT}/run1.log ${_frames} RESULT_VARIABLE _result OUTPUT_VARIABLE _report
                ERROR_VARIABLE _report)
message("${_report}")
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the probe lines of ${OUT}/run1.log failed their checks")
endif()

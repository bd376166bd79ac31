# The player's WAV output of the sample bundle, twice: PLAYER on BUNDLE, headless on DEVICE
# for FRAMES frames with --audio-out into OUT. Both runs must exit with 0 and give the same
# file and the same log; CHECK_WAV then finds the tone of REFERENCE in it, from its first
# sample to its end, and after it each sound of THEN (reference, gain and start second, in
# threes, separated by "|") starting within WITHIN frames of its second, in silence, all ending before the run does.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
foreach(_run first second)
    execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --frames ${FRAMES}
                            --audio-out ${OUT}/${_run}.wav
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(NOT _result EQUAL 0)
        message("${_out}${_err}")
        message(FATAL_ERROR "the ${_run} run exited with ${_result}")
    endif()
    # The two streams are kept apart: the order in which their lines arrive varies.
    set(_log_${_run} "${_out}== standard error ==\n${_err}")
    # Addresses and load timings differ from run to run; the unload-time line, which carries the
    # run's own timing, and the loading thread's unload line, which lands wherever the thread gets
    # to it, are left out as the other two-run checks leave it out (it was seen at two
    # places in the log). The rest of the log may not differ.
    string(REGEX REPLACE "[^\n]*(UnloadTime:|Unloading [0-9]+ Unused Serialized files)[^\n]*\n" "" _log_${_run} "${_log_${_run}}")
    string(REGEX REPLACE "modules 0x[0-9a-f]+" "modules ADDRESS" _log_${_run} "${_log_${_run}}")
    string(REGEX REPLACE "[0-9]+\\.[0-9]+ ms" "T ms" _log_${_run} "${_log_${_run}}")
endforeach()
if(NOT _log_first STREQUAL _log_second)
    file(WRITE ${OUT}/first.log "${_log_first}")
    file(WRITE ${OUT}/second.log "${_log_second}")
    message(FATAL_ERROR "the two runs logged differently (${OUT}/first.log, ${OUT}/second.log)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/first.wav ${OUT}/second.wav RESULT_VARIABLE _same)
if(NOT _same EQUAL 0)
    message(FATAL_ERROR "the two runs wrote different WAV files")
endif()
set(_then "")
string(REPLACE "|" ";" _sounds "${THEN}")
while(_sounds)
    list(POP_FRONT _sounds _reference _gain _after)
    list(APPEND _then --then ${_reference} ${_gain} ${_after})
endwhile()
execute_process(COMMAND ${PYTHON} ${CHECK_WAV} ${OUT}/first.wav ${REFERENCE} --gain 0.8 ${_then} --within ${WITHIN}
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message("${_log_first}")
    message(FATAL_ERROR "the sounds are not in the player's output as they should be")
endif()

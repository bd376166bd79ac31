# Runs the player headless on the keyboard-probe bundle with each keyboard script, twice,
# and checks the probe's lines: the keyboard opened, then one line with the done and
# canceled states and the text that the script's ending gives; both runs log the same but
# for measured times.
foreach(_case "KeyboardDone|done true canceled false text hiOrvex" "KeyboardCancel|done true canceled true text hi")
    string(REPLACE "|" ";" _fields "${_case}")
    list(GET _fields 0 _script)
    list(GET _fields 1 _expected)
    foreach(_run 1 2)
        execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --frames 60
                                --script ${SCRIPTS}/${_script}.txt
                        RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
        if(NOT _result EQUAL 0)
            message("${_out}")
            message(FATAL_ERROR "${_script} run ${_run}: the player exited with ${_result}")
        endif()
        string(REGEX MATCHALL "KeyboardProbe: [^\n]*" _lines "${_out}")
        string(REPLACE ";" "\n" _text "${_lines}")
        set(_want "KeyboardProbe: open\nKeyboardProbe: ${_expected}")
        if(NOT _text STREQUAL _want)
            message("${_out}")
            message(FATAL_ERROR "${_script} run ${_run}: the probe logged\n${_text}\ninstead of\n${_want}")
        endif()
        # Measured durations are the only lines allowed to differ between runs.
        string(REGEX REPLACE "[0-9.]+ ms" "(time)" _out "${_out}")
        set(_log_${_run} "${_out}")
    endforeach()
    if(NOT _log_1 STREQUAL _log_2)
        message("run 1:\n${_log_1}\nrun 2:\n${_log_2}")
        message(FATAL_ERROR "${_script}: the two runs logged differently")
    endif()
    message("${_script}: ${_expected}")
endforeach()

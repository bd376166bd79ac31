# expect_player_output(BUNDLE FRAMES CODE TEXT): runs the player headless on BUNDLE for
# FRAMES frames, shows its output and fails unless it exits with CODE and says TEXT.
function(expect_player_output bundle frames code text)
    execute_process(COMMAND ${PLAYER} --bundle ${bundle} --headless --frames ${frames}
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    message("${_out}")
    if(NOT _result EQUAL ${code})
        message(FATAL_ERROR "expected exit code ${code}, got ${_result}")
    endif()
    string(FIND "${_out}" "${text}" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "the output lacks: ${text}")
    endif()
endfunction()

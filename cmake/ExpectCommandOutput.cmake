# expect_command_output(CODE TEXT COMMAND...): runs COMMAND, shows its output and fails unless
# it exits with CODE and says TEXT. For scripts run with cmake -P.
function(expect_command_output code text)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    message("${_out}")
    if(NOT _result EQUAL ${code})
        message(FATAL_ERROR "expected exit code ${code}, got ${_result}")
    endif()
    string(FIND "${_out}" "${text}" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "the output lacks: ${text}")
    endif()
endfunction()

# A bundle whose Data folder holds only the metadata file: start-up stops at the global
# managers check with its two lines and exit code 1.
file(REMOVE_RECURSE ${BUNDLE})
file(MAKE_DIRECTORY ${BUNDLE}/Data/Managed)
file(COPY ${METADATA} DESTINATION ${BUNDLE}/Data/Managed)
execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --frames 1
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message("${_out}")
if(NOT _result EQUAL 1)
    message(FATAL_ERROR "expected exit code 1, got ${_result}")
endif()
string(FIND "${_out}" "No GlobalGameManagers file was found, quitting player!\n   engine intialization failed" _at)
if(_at EQUAL -1)
    message(FATAL_ERROR "the start-up lines are missing")
endif()

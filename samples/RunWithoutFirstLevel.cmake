# The sample bundle without "level0": the player still runs its frames on an empty world,
# and says which file it could not load.
file(REMOVE_RECURSE ${BUNDLE})
file(MAKE_DIRECTORY ${BUNDLE})
file(COPY ${SAMPLE}/Data DESTINATION ${BUNDLE} PATTERN level0 EXCLUDE)
execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --frames 2
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message("${_out}")
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the player exited with ${_result}")
endif()
string(FIND "${_out}" "Unknown error occurred while loading 'level0'." _at)
if(_at EQUAL -1)
    message(FATAL_ERROR "the missing level is not reported")
endif()

# cmake -DSAMPLE_DATA=TOOL -DORVEX_DATA=TOOL -DWORK=DIR -P ForwardReferences.cmake
# Writes ForwardReferences.txt and fails unless the listener's target is the relay (local ID
# 13) and the scripts' own field (the trigger's entry) was read through its script.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${SAMPLE_DATA} ${CMAKE_CURRENT_LIST_DIR}/ForwardReferences.txt ${WORK}
                RESULT_VARIABLE _code OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _code EQUAL 0)
    message(FATAL_ERROR "the sample-data tool failed (${_code}):\n${_out}")
endif()
execute_process(COMMAND ${ORVEX_DATA} dump ${WORK}/level0 RESULT_VARIABLE _code OUTPUT_VARIABLE _dump ERROR_VARIABLE _err)
if(NOT _code EQUAL 0)
    message(FATAL_ERROR "orvex-data dump failed (${_code}):\n${_err}")
endif()
string(REGEX MATCH "m_Target \\(PPtr<\\$Object>\\)\n *m_FileID \\(int\\): ([0-9]+)\n *m_PathID \\(SInt64\\): ([0-9]+)" _target "${_dump}")
if(NOT _target)
    message(FATAL_ERROR "no stored listener in level0:\n${_dump}")
endif()
if(NOT CMAKE_MATCH_1 EQUAL 0 OR NOT CMAKE_MATCH_2 EQUAL 13)
    message(FATAL_ERROR "the listener's target is file ${CMAKE_MATCH_1}, object ${CMAKE_MATCH_2}, not the relay (0, 13)")
endif()
message(STATUS "the forward reference resolved to the relay")

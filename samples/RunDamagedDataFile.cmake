# A copy of the sample bundle (${SAMPLE}) at ${BUNDLE} whose Data file ${DAMAGED} is cut to
# ${KEEP} of its bytes ("half" keeps half): the player exits with ${CODE} and says once which
# file it refused and why. ${REASON}, when given, is the reason expected instead of the
# truncation's.
include(${CMAKE_CURRENT_LIST_DIR}/ExpectPlayerOutput.cmake)
file(REMOVE_RECURSE ${BUNDLE})
file(MAKE_DIRECTORY ${BUNDLE})
file(COPY ${SAMPLE}/Data DESTINATION ${BUNDLE})
set(_file ${BUNDLE}/Data/${DAMAGED})
file(SIZE ${_file} _size)
if(KEEP STREQUAL "half")
    math(EXPR KEEP "${_size} / 2")
endif()
execute_process(COMMAND truncate -s ${KEEP} ${_file} RESULT_VARIABLE _cut)
if(NOT _cut EQUAL 0)
    message(FATAL_ERROR "cannot cut ${_file}")
endif()
if(NOT DEFINED REASON)
    set(REASON "truncated: header says ${_size} bytes, file has ${KEEP}")
endif()
set(_said "Could not load the serialized file '${_file}': ${REASON}.")
expect_player_output(${BUNDLE} 2 ${CODE} "${_said}")
# Once, however often the player asks for the file's objects.
execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --frames 2
                OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
string(REGEX MATCHALL "Could not load the serialized file '[^']*'" _refusals "${_out}")
list(LENGTH _refusals _count)
if(NOT _count EQUAL 1)
    message(FATAL_ERROR "expected one refusal, got ${_count}: ${_refusals}")
endif()

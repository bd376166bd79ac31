# cmake -DTOOL=PROGRAM -DARGS="a|b|c" -DCODE=N -DTEXT=... [-DEXISTING=FILE] -P ExpectToolOutput.cmake
# Runs the tool with its arguments ("|" between them) and fails unless it exits with CODE
# and its output holds TEXT. EXISTING is made first, holding "kept", and must still hold it
# afterwards unless CODE is 0.
if(DEFINED EXISTING)
    get_filename_component(_folder ${EXISTING} DIRECTORY)
    file(MAKE_DIRECTORY ${_folder})
    file(WRITE ${EXISTING} "kept")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ExpectCommandOutput.cmake)
string(REPLACE "|" ";" _args "${ARGS}")
expect_command_output(${CODE} "${TEXT}" ${TOOL} ${_args})
if(DEFINED EXISTING AND NOT CODE EQUAL 0)
    file(READ ${EXISTING} _kept)
    if(NOT _kept STREQUAL "kept")
        message(FATAL_ERROR "${EXISTING} was changed")
    endif()
endif()

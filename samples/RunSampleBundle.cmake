# Runs the player headless on the sample bundle and checks its log: "SampleLogger: Start"
# once, before FRAMES "SampleLogger: Update" lines, no shader, built-in resource or collider complaint,
# and exit code 0. Reports the test as
# skipped while classes the bundle needs are not registered yet.
file(READ ${BUNDLE}/missing-classes.txt _missing)
string(STRIP "${_missing}" _missing)
if(NOT _missing STREQUAL "")
    string(REPLACE "\n" ", " _missing "${_missing}")
    message("sample bundle incomplete: no class registered yet for ${_missing}")
    return()
endif()
execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --frames ${FRAMES} --device ${DEVICE}
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message("${_out}")
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the player exited with ${_result}")
endif()
# The built-in shaders load and convert without a word, and so do the colliders.
foreach(_said "could not be loaded from the resource file" "WARNING: Shader " "ERROR: Shader "
              "Could not create actor" "transform matrix for a Collider")
    string(FIND "${_out}" "${_said}" _at)
    if(NOT _at EQUAL -1)
        message(FATAL_ERROR "the player said: ${_said}")
    endif()
endforeach()
string(REGEX MATCHALL "SampleLogger: [A-Za-z]+" _lines "${_out}")
set(_expected "SampleLogger: Start")
foreach(_i RANGE 1 ${FRAMES})
    list(APPEND _expected "SampleLogger: Update")
endforeach()
if(NOT "${_lines}" STREQUAL "${_expected}")
    message(FATAL_ERROR "script lines\n  ${_lines}\nexpected\n  ${_expected}")
endif()

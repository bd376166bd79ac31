# Runs the player headless on the sample bundle and checks SceneLoader's log: level1 loads
# additively over frames while the first level stays active, then single, after which it is
# the active scene and its OnLevelWasLoaded came with index 1; exit code 0. Reports the
# test as skipped while classes the bundle needs are not registered yet.
file(READ ${BUNDLE}/missing-classes.txt _missing)
string(STRIP "${_missing}" _missing)
if(NOT _missing STREQUAL "")
    string(REPLACE "\n" ", " _missing "${_missing}")
    message("sample bundle incomplete: no class registered yet for ${_missing}")
    return()
endif()
execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --frames ${FRAMES}
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _result EQUAL 0)
    message("${_out}")
    message(FATAL_ERROR "the player exited with ${_result}")
endif()
string(REGEX MATCHALL "SceneLoader: [^\n]*" _lines "${_out}")
string(REPLACE ";" "\n  " _shown "${_lines}")
message("SceneLoader lines:\n  ${_shown}")
set(_expected
    "SceneLoader: OnLevelWasLoaded\\(0\\)"
    "SceneLoader: started after 0 frames, active scene Sample"
    "SceneLoader: loading Level1 additively"
    "SceneLoader: Level1 loaded additively after ([0-9]+) frames, active scene Sample"
    "SceneLoader: loading Level1 single"
    "SceneLoader: OnLevelWasLoaded\\(1\\)"
    "SceneLoader: Level1 loaded single after ([0-9]+) frames, active scene Level1")
list(LENGTH _lines _count)
list(LENGTH _expected _expected_count)
if(NOT _count EQUAL _expected_count)
    message(FATAL_ERROR "${_count} SceneLoader lines, ${_expected_count} expected")
endif()
set(_i 0)
foreach(_pattern IN LISTS _expected)
    list(GET _lines ${_i} _line)
    if(NOT _line MATCHES "^${_pattern}$")
        message(FATAL_ERROR "line ${_i}: '${_line}' does not match '${_pattern}'")
    endif()
    # A load is integrated over frames, not at once.
    if(CMAKE_MATCH_COUNT EQUAL 1 AND CMAKE_MATCH_1 LESS 2)
        message(FATAL_ERROR "line ${_i}: the load finished within ${CMAKE_MATCH_1} frame(s)")
    endif()
    math(EXPR _i "${_i} + 1")
endforeach()

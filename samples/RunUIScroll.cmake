# Runs the player headless twice on the UI scroll bundle for 240 frames with the touches of
# ${TOUCHES} and the frames dumped: check_scroll.py holds the first run's probe lines and
# frames to the drags (follow, glide and stop, overshoot and spring), and both runs log the
# same and dump the same frames (every tenth compared). The lines that carry a run's own
# timing or addresses are left out of the logs compared.
include(${CMAKE_CURRENT_LIST_DIR}/RunPlayerTwice.cmake)
run_player_twice_scripted(240 230 10)
execute_process(COMMAND ${PYTHON} ${CHECK_SCROLL} ${DUMP}-1.log ${DUMP}-1
                RESULT_VARIABLE _result OUTPUT_VARIABLE _checked ERROR_VARIABLE _checked)
if(NOT _result EQUAL 0)
    message("${_log}")
    message(FATAL_ERROR "the scroll run does not hold: ${_checked}")
endif()
message("the scroll run: ${_checked}")

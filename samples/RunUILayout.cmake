# Runs the player headless twice on the UI layout bundle for three frames with the frames
# dumped: both runs log the same and dump the same third frame, in which the vertical group
# has stacked its red, green and blue quads at x 110 to 210 and y 60 to 80, 90 to 130 and 140
# to 200 (counted down from the top of the 640 x 480 screen) with the camera's background in
# the gaps, and the white "Build" caption lies inside its 200 x 40 rect below them.
include(${CMAKE_CURRENT_LIST_DIR}/RunPlayerTwice.cmake)
run_player_twice()
# Background (0.19, 0.30, 0.47); the caption's rect is the white check's. Frames count from 0.
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --rects ${DUMP}/frame-00002.png 640 480 48 77 120 100 360 200 40
                        110 60 100 20 255 0 0 110 90 100 40 0 255 0 110 140 100 60 0 0 255
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame does not show the three quads where the vertical group placed them")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --white ${DUMP}/frame-00002.png 640 480 100 360 200 40 40
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame does not show the white caption inside its rect")
endif()

# Runs the player headless twice on the UI mask bundle for three frames with the frames
# dumped: both runs log the same and dump the same third frame, which shows the green quad
# exactly inside the 200 x 100 mask left of the centre of the 640 x 480 screen and the red one
# exactly inside the 100 x 100 rect mask right of it, on the camera's background.
include(${CMAKE_CURRENT_LIST_DIR}/RunPlayerTwice.cmake)
run_player_twice()
# Background (0.19, 0.30, 0.47); each check leaves the other mask's area out (counted down
# from the top row, with a pixel of margin). Frames count from 0.
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --rect ${DUMP}/frame-00002.png 640 480 70 190 200 100 48 77 120
                        0 255 0 418 188 104 104
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame does not show the green quad exactly inside the mask")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --rect ${DUMP}/frame-00002.png 640 480 420 190 100 100 48 77 120
                        255 0 0 68 188 204 104
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the third frame does not show the red quad exactly inside the rect mask")
endif()

# The main job as ./build.sh run runs it (the sample bundle, the sample device, FRAMES frames,
# headless), with its last frame compared with PICTURE, the README's picture of it. When the
# frame changes on purpose, ./build.sh docs writes the picture anew.
file(REMOVE_RECURSE ${DUMP})
execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --device ${DEVICE} --frames ${FRAMES}
                        --dump-frames ${DUMP}
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _result EQUAL 0)
    message("${_out}")
    message(FATAL_ERROR "the player exited with ${_result}")
endif()
file(GLOB _frames ${DUMP}/frame-*.png)
list(SORT _frames)
list(LENGTH _frames _count)
if(_count EQUAL 0)
    message(FATAL_ERROR "the player wrote no frame into ${DUMP}")
endif()
list(GET _frames -1 _last)
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --same ${_last} ${PICTURE} RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the main job's last frame is not the README's picture; if it changed on purpose, "
                        "run ./build.sh docs")
endif()

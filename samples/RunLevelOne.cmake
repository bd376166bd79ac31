# The sample with OpenGL ES 2 as its only API: its Data folder is written anew from the
# sample description with m_GraphicsAPIs = [8], the player runs it headless with its frames
# dumped, starts the device at level 1 and presents the first picture at 640 x 480.
file(READ ${DESCRIPTION} _description)
string(REGEX REPLACE "m_GraphicsAPIs = \\[[0-9, ]*\\]" "m_GraphicsAPIs = [8]" _description "${_description}")
# The screenshot taker writes into the sandbox this run gives the player.
string(REPLACE "m_Name = Screenshot Taker\n    m_IsActive = false" "m_Name = Screenshot Taker\n    m_IsActive = true"
       _description "${_description}")
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)
write_sample_bundle("${_description}")
execute_process(COMMAND ${PLAYER} --bundle ${BUNDLE} --headless --frames 2 --device ${DEVICE}
                        --sandbox ${BUNDLE}/Sandbox --dump-frames ${BUNDLE}/frames
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message("${_out}")
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the player exited with ${_result}")
endif()
string(FIND "${_out}" "OPENGL LOG: Creating OpenGL ES 2.0 graphics device\n" _at)
if(_at LESS 0)
    message(FATAL_ERROR "no level 1 device line")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --picture ${BUNDLE}/frames/frame-00001.png 640 480 48 77 120 255 128 0
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the presented frame is not the first picture")
endif()
# The script's Application.CaptureScreenshot("shot.png", 2): twice the frame's size in the
# documents folder, each 2 x 2 block the pixel of the frame it was asked in (the first);
# "../x.png" refused, nothing written.
string(FIND "${_out}" "CaptureScreenshot: '../x.png' is outside the documents folder" _at)
if(_at LESS 0 OR EXISTS ${BUNDLE}/Sandbox/x.png)
    message(FATAL_ERROR "\"../x.png\" was not refused")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --super ${BUNDLE}/Sandbox/Documents/shot.png
                        ${BUNDLE}/frames/frame-00000.png 2
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the screenshot is not the frame at twice its size")
endif()

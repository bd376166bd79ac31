# The sample with OpenGL ES 2 as its only API: its Data folder is written anew from the
# sample description with m_GraphicsAPIs = [8], the player runs it headless with its frames
# dumped, starts the device at level 1 and presents the opaque black 640 x 480 frame.
file(READ ${DESCRIPTION} _description)
string(REGEX REPLACE "m_GraphicsAPIs = \\[[0-9, ]*\\]" "m_GraphicsAPIs = [8]" _description "${_description}")
file(REMOVE_RECURSE ${BUNDLE})
file(MAKE_DIRECTORY ${BUNDLE}/Data/Managed)
file(WRITE ${BUNDLE}/SampleGame.txt "${_description}")
# The shader sources and pictures the description names, beside it.
get_filename_component(_samples ${DESCRIPTION} DIRECTORY)
file(COPY ${_samples}/Shaders ${_samples}/Textures DESTINATION ${BUNDLE})
execute_process(COMMAND ${SAMPLE_DATA} ${BUNDLE}/SampleGame.txt ${BUNDLE}/Data ${BUNDLE}/missing-classes.txt
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the sample-data tool failed: ${_out}")
endif()
file(COPY ${METADATA} DESTINATION ${BUNDLE}/Data/Managed)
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
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} ${BUNDLE}/frames/frame-00001.png 640 480 0 0 0 255
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the presented frame is not the cleared screen")
endif()

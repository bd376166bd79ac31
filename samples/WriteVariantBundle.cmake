# write_variant_bundle(TEXT): a variant of the sample bundle from its changed description
# TEXT, in ${BUNDLE}: the description with the sample's shaders and textures beside it, the
# Data folder the sample-data tool ${SAMPLE_DATA} writes from it, and the sample bundle's
# metadata file ${METADATA}. ${DESCRIPTION} is the sample description the text came from.
function(write_variant_bundle text)
    file(REMOVE_RECURSE ${BUNDLE})
    file(MAKE_DIRECTORY ${BUNDLE}/Data/Managed)
    file(WRITE ${BUNDLE}/SampleGame.txt "${text}")
    get_filename_component(_samples ${DESCRIPTION} DIRECTORY)
    file(COPY ${_samples}/Shaders ${_samples}/Textures DESTINATION ${BUNDLE})
    execute_process(COMMAND ${SAMPLE_DATA} ${BUNDLE}/SampleGame.txt ${BUNDLE}/Data ${BUNDLE}/missing-classes.txt
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "the sample-data tool failed: ${_out}")
    endif()
    file(COPY ${METADATA} DESTINATION ${BUNDLE}/Data/Managed)
endfunction()

# write_sample_bundle(TEXT): a bundle at ${BUNDLE} made from the sample description TEXT with
# the sample-data tool (${SAMPLE_DATA}), beside the sample bundle's metadata file (${METADATA}).
# The shaders, textures and built-in resources the description names come along from
# ${DESCRIPTION}'s folder.
function(write_sample_bundle text)
    file(REMOVE_RECURSE ${BUNDLE})
    file(MAKE_DIRECTORY ${BUNDLE}/Data/Managed)
    file(WRITE ${BUNDLE}/SampleGame.txt "${text}")
    get_filename_component(_samples ${DESCRIPTION} DIRECTORY)
    file(COPY ${_samples}/Shaders ${_samples}/Textures ${_samples}/BuiltinResources.txt DESTINATION ${BUNDLE})
    execute_process(COMMAND ${SAMPLE_DATA} ${BUNDLE}/SampleGame.txt ${BUNDLE}/Data ${BUNDLE}/missing-classes.txt
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "the sample-data tool failed: ${_out}")
    endif()
    file(COPY ${METADATA} DESTINATION ${BUNDLE}/Data/Managed)
endfunction()

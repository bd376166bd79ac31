# cmake -DTOOL=orvex-data -DDIR=FOLDER -P BuildRecordCommandLine.cmake
# The golden build record written and printed entry by entry; a copy one byte short is
# refused with the offset where its MessageEnd should be, and exit code 1.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/ExpectCommandOutput.cmake)
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
expect_command_output(0 "wrote ${DIR}/golden.build" ${TOOL} build-record --write ${DIR}/golden.build)
expect_command_output(1 "add --force to replace it" ${TOOL} build-record --write ${DIR}/golden.build)
expect_command_output(0 "count 3
0 Root (0, 0.5, 0) (0, 0, 0) 0
1 - (0, 0.5, 0) (0, 0, 0) 0
2 - (0, 0.5, 0) (0, 0, 0) 0
" ${TOOL} build-record ${DIR}/golden.build)
file(COPY_FILE ${DIR}/golden.build ${DIR}/cut.build)
execute_process(COMMAND truncate -s -1 ${DIR}/cut.build RESULT_VARIABLE _cut)
if(NOT _cut EQUAL 0)
    message(FATAL_ERROR "could not cut the copy")
endif()
expect_command_output(1 "SerializationException: Binary stream is not a build record: MessageEnd: missing: the stream ends at offset 397"
                      ${TOOL} build-record ${DIR}/cut.build)

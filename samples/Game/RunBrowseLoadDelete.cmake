# Runs the player headless twice on a copy of the game bundle (${BUNDLE}) with the build
# editor's probe added (build_probe_bundle of GameRuns.cmake), with the browse-load-delete
# input (${SCRIPT}), each run in a sandbox of its own whose save folder holds the build-and-save
# run's "Boat 1" with its thumbnail (from ${SAVED}) and its autosave as "Raft", a record without
# a thumbnail; each run's frames are dumped and the run is checked with ${CHECK_RUN} up to the
# probe's "BuildProbe: done": the labels in order, the thumbnail drawn in the first entry's
# image, "Boat 1" rebuilt as recorded, and "Raft" deleted with "Boat 1" left. Both runs must
# log the same and dump the same frames.
include(${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake)
skip_if_bundle_incomplete(${BUNDLE})
foreach(_file "Boat 1.build" "Boat 1.jpg" autosave.build)
    if(NOT EXISTS "${SAVED}/${_file}")
        message(FATAL_ERROR "the build-and-save run left no ${SAVED}/${_file}")
    endif()
endforeach()
set(_frames 900)
# A frame while the browser first shows, before the load is tapped.
set(_browsing_frame frame-00055.png)
file(REMOVE_RECURSE ${WORK})
build_probe_bundle(${WORK}/Bundle)
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${ORVEX_DATA} build-record "${SAVED}/Boat 1.build" OUTPUT_FILE ${WORK}/boat.txt
                ERROR_FILE ${WORK}/boat.txt)
foreach(_run 1 2)
    set(_sandbox ${WORK}/sandbox-${_run})
    set(_builds ${_sandbox}/Documents/Builds)
    file(MAKE_DIRECTORY ${_builds})
    file(COPY "${SAVED}/Boat 1.build" "${SAVED}/Boat 1.jpg" DESTINATION ${_builds})
    file(COPY_FILE "${SAVED}/autosave.build" ${_builds}/Raft.build)
    run_until_done(_out ${_run} "BuildProbe: done" ${PLAYER} --bundle ${WORK}/Bundle --device ${DEVICE} --sandbox ${_sandbox}
                   --headless --script ${SCRIPT} --frames ${_frames} --dump-frames ${WORK}/frames-${_run})
    file(WRITE ${WORK}/run-${_run}-raw.log "${_out}")
    checked_sandbox_run(_log_${_run} ${_run} "${_out}" ${WORK}/frames-${_run} ${_sandbox}
                        ${PYTHON} ${CHECK_RUN} ${WORK}/run-${_run}-raw.log ${WORK}/boat.txt
                        ${WORK}/frames-${_run}/${_browsing_frame} ${_builds})
endforeach()
expect_alike_runs(${WORK} "${_log_1}" "${_log_2}" ${_frames})

# Runs the player headless twice on the game bundle variant with the walker scene (${BUNDLE})
# with the keys of ${SCRIPT} and the frames dumped, and checks each run's log up to the probe's
# "WalkerProbe: done", the event the run ends on: no error, and the walk, trot, jump, camera,
# rider and frame checks of ${CHECK_RUN} over the probe's lines, frames 10 and 290 and the
# shared assets read with ${ORVEX_DATA}; both runs log the same and dump the same frames.
# Skipped while classes the bundle needs are not registered yet.
include(${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake)
skip_if_bundle_incomplete(${BUNDLE})
# The walker's and the camera's own complaints fail the run too.
set(EXTRA_SAID "ThirdPersonWalker: " "ChaseCamera: ")

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${ORVEX_DATA} dump --json ${BUNDLE}/Data/sharedassets0.assets
                RESULT_VARIABLE _result OUTPUT_FILE ${WORK}/sharedassets0.assets.json ERROR_VARIABLE _err)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "orvex-data could not read the shared assets: ${_err}")
endif()
foreach(_run 1 2)
    run_until_done(_out ${_run} "WalkerProbe: done" ${PLAYER} --bundle ${BUNDLE} --device ${DEVICE} --headless
                   --script ${SCRIPT} --frames 400 --dump-frames ${WORK}/frames-${_run})
    file(WRITE ${WORK}/probe-${_run}.log "${_out}")
    execute_process(COMMAND ${PYTHON} ${CHECK_RUN} ${WORK}/probe-${_run}.log ${WORK}/frames-${_run}
                            ${WORK}/sharedassets0.assets.json
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "run ${_run}: the walker run's checks failed (its log: ${WORK}/probe-${_run}.log)")
    endif()
    normalised_run_log(_log_${_run} "${_out}" ${WORK}/frames-${_run})
endforeach()
expect_alike_runs(${WORK} "${_log_1}" "${_log_2}" 400)

# Runs the player headless twice on the game bundle variant with the raft (${BUNDLE}) with the
# thruster's button held from frame 360 to 450 (${SCRIPT}) and the frames dumped, each up to its
# probe's "AfloatProbe: done", the event the run ends on; then once for 120 frames on the
# variant without the water (${DRY_BUNDLE}), where the floats' run starts fail on the missing
# water and the thruster's side check on every frame. ${CHECK_RUN} checks the raft's rest, its
# splash and jet, its push and frame 590 against the parts' colour read from the shared assets
# with ${ORVEX_DATA}, and the dry raft's failures and fall; both afloat runs log the same and
# dump the same frames. Skipped while classes the bundles need are not registered yet.
include(${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake)
skip_if_bundle_incomplete(${BUNDLE})
skip_if_bundle_incomplete(${DRY_BUNDLE})

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(_run 1 2)
    run_until_done(_out ${_run} "AfloatProbe: done" ${PLAYER} --bundle ${BUNDLE} --device ${DEVICE} --headless
                   --script ${SCRIPT} --frames 600 --dump-frames ${WORK}/frames-${_run})
    normalised_run_log(_log_${_run} "${_out}" ${WORK}/frames-${_run})
endforeach()
file(WRITE ${WORK}/afloat.log "${_log_1}")
expect_alike_runs(${WORK} "${_log_1}" "${_log_2}" 600)

# The dry run fails by design, so its log is read as it stands: only a failed exit stops it.
execute_process(COMMAND ${PLAYER} --bundle ${DRY_BUNDLE} --device ${DEVICE} --headless --frames 120
                RESULT_VARIABLE _result OUTPUT_FILE ${WORK}/dry.log ERROR_FILE ${WORK}/dry.log)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the dry run: the player exited with ${_result}, see ${WORK}/dry.log")
endif()

execute_process(COMMAND ${ORVEX_DATA} dump --json ${BUNDLE}/Data/sharedassets0.assets
                RESULT_VARIABLE _result OUTPUT_FILE ${WORK}/sharedassets0.assets.json ERROR_VARIABLE _err)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "orvex-data could not read the shared assets: ${_err}")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK_RUN} ${WORK}/afloat.log ${WORK}/frames-1/frame-00590.png
                        ${WORK}/sharedassets0.assets.json ${WORK}/dry.log
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the raft runs are not as expected (${WORK})")
endif()

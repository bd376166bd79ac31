# The proof of the whole game: runs the player headless twice on the proof variant (${BUNDLE})
# with the proof input (${SCRIPT}, samples/Game/Proof/proof.script) for 3000 frames, each run in
# a sandbox of its own with its frames dumped, up to the probe's "ProofProbe: done", the event
# the run ends on. Each run's checks: the saved "Proof" record, read back with ${ORVEX_DATA}, and
# its thumbnail, the probe's lines of the build, the wheels, the water and the enemies
# (${CHECK_RUN}), and every point the probe logged against the dump of its frame
# (${CHECK_FRAME} --probe). No error may be logged, and both runs must log the same, dump the
# same frames and write the same files.
include(${CMAKE_CURRENT_LIST_DIR}/../GameRuns.cmake)
skip_if_bundle_incomplete(${BUNDLE})
set(_frames 3000)
# Command button 3 goes down and up at these frames of the script.
set(_press 450)
set(_release 750)
file(REMOVE_RECURSE ${WORK})
foreach(_run 1 2)
    set(_sandbox ${WORK}/sandbox-${_run})
    run_until_done(_out ${_run} "ProofProbe: done" ${PLAYER} --bundle ${BUNDLE} --device ${DEVICE} --sandbox ${_sandbox}
                   --headless --script ${SCRIPT} --frames ${_frames} --dump-frames ${WORK}/frames-${_run})
    file(WRITE ${WORK}/run-${_run}-raw.log "${_out}")
    set(_builds ${_sandbox}/Documents/Builds)
    execute_process(COMMAND ${ORVEX_DATA} build-record ${_builds}/Proof.build
                    OUTPUT_FILE ${WORK}/Proof-${_run}.txt ERROR_FILE ${WORK}/Proof-${_run}.txt)
    execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} --probe ${WORK}/run-${_run}-raw.log ${WORK}/frames-${_run}
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "run ${_run}: a probe point does not hold in its frame")
    endif()
    checked_sandbox_run(_log_${_run} ${_run} "${_out}" ${WORK}/frames-${_run} ${_sandbox}
                        ${PYTHON} ${CHECK_RUN} ${WORK}/run-${_run}-raw.log ${WORK}/Proof-${_run}.txt
                        ${_builds}/Proof.jpg ${_press} ${_release})
endforeach()
expect_alike_runs(${WORK} "${_log_1}" "${_log_2}" ${_frames})
foreach(_file Proof.build Proof.jpg autosave.build)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/sandbox-1/Documents/Builds/${_file}"
                            "${WORK}/sandbox-2/Documents/Builds/${_file}" RESULT_VARIABLE _differ)
    if(_differ)
        message(FATAL_ERROR "the runs wrote different files: ${_file}")
    endif()
endforeach()

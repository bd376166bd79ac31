# Runs the player headless twice on a copy of the game bundle (${BUNDLE}) with the build
# editor's probe added (build_probe_bundle of GameRuns.cmake), with the build-and-save
# input (${SCRIPT}), each run in a sandbox of its own, its frames dumped, and checks each run
# with ${CHECK_RUN} up to the probe's "BuildProbe: done", the event the run ends on: the saved
# "Boat 1" record and thumbnail (decoded with ${ORVEX_DATA} and read for its size), the
# autosave against the transforms the run logged, the root made dynamic and the wheel's motor
# while command button 3 is held and after, and the build back in place after the reload. Both
# runs must log the same, dump the same frames and write the same files.
include(${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake)
skip_if_bundle_incomplete(${BUNDLE})
set(_frames 900)
file(REMOVE_RECURSE ${WORK})
build_probe_bundle(${WORK}/Bundle)
foreach(_run 1 2)
    set(_sandbox ${WORK}/sandbox-${_run})
    run_until_done(_out ${_run} "BuildProbe: done" ${PLAYER} --bundle ${WORK}/Bundle --device ${DEVICE} --sandbox ${_sandbox}
                   --headless --script ${SCRIPT} --frames ${_frames} --dump-frames ${WORK}/frames-${_run})
    file(WRITE ${WORK}/run-${_run}-raw.log "${_out}")
    set(_builds ${_sandbox}/Documents/Builds)
    foreach(_name "Boat 1" autosave)
        execute_process(COMMAND ${ORVEX_DATA} build-record "${_builds}/${_name}.build"
                        OUTPUT_FILE "${WORK}/${_name}-${_run}.txt" ERROR_FILE "${WORK}/${_name}-${_run}.txt")
    endforeach()
    checked_sandbox_run(_log_${_run} ${_run} "${_out}" ${WORK}/frames-${_run} ${_sandbox}
                        ${PYTHON} ${CHECK_RUN} ${WORK}/run-${_run}-raw.log "${WORK}/Boat 1-${_run}.txt"
                        ${WORK}/autosave-${_run}.txt "${_builds}/Boat 1.jpg" 150 270)
endforeach()
expect_alike_runs(${WORK} "${_log_1}" "${_log_2}" ${_frames})
foreach(_file "Boat 1.build" "Boat 1.jpg" autosave.build)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/sandbox-1/Documents/Builds/${_file}"
                            "${WORK}/sandbox-2/Documents/Builds/${_file}" RESULT_VARIABLE _differ)
    if(_differ)
        message(FATAL_ERROR "the runs wrote different files: ${_file}")
    endif()
endforeach()

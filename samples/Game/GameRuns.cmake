# What the game's player runs share: the skip while the bundle is incomplete, a run's log up to
# its probe's last line, the log with what differs from run to run taken out, two runs found
# alike, and the probe bundles with the JSON of their data.

# skip_if_bundle_incomplete(BUNDLE): ends the including script, saying so, while the bundle's
# missing-classes.txt names classes whose objects could not be written yet.
macro(skip_if_bundle_incomplete _bundle)
    file(READ ${_bundle}/missing-classes.txt _missing)
    string(STRIP "${_missing}" _missing)
    if(NOT _missing STREQUAL "")
        string(REPLACE "\n" ", " _missing "${_missing}")
        message("game bundle incomplete: no class registered yet for ${_missing}")
        return()
    endif()
endmacro()

# run_until_done(VAR RUN DONE COMMAND...): runs the player's COMMAND line and sets VAR to its
# output up to the line DONE, the event the run ends on; fails, showing the output, when the
# player exits with an error, says one of the engine's error words or one of the list
# EXTRA_SAID (the caller's), or never logs DONE.
function(run_until_done _var _run _done)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the player exited with ${_result}")
    endif()
    foreach(_said "Exception" "ERROR" "Error:" "could not be loaded" "is missing" ${EXTRA_SAID})
        string(FIND "${_out}" "${_said}" _at)
        if(NOT _at EQUAL -1)
            message("${_out}")
            message(FATAL_ERROR "run ${_run}: the player said: ${_said}")
        endif()
    endforeach()
    string(FIND "${_out}" "${_done}\n" _at)
    if(_at EQUAL -1)
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the probe never logged \"${_done}\"")
    endif()
    string(SUBSTRING "${_out}" 0 ${_at} _out)
    set(${_var} "${_out}" PARENT_SCOPE)
endfunction()

# normalised_run_log(VAR OUTPUT FRAMES): OUTPUT with the frame folder FRAMES, measured times
# and addresses replaced by fixed words.
function(normalised_run_log _var _output _frames)
    string(REPLACE "${_frames}" "FRAMES" _log "${_output}")
    string(REGEX REPLACE "[0-9]+(\\.[0-9]+)? ms" "TIME" _log "${_log}")
    # The loading thread prints its unload line whenever it gets there.
    string(REGEX REPLACE "[^\n]*Unloading [0-9]+ Unused Serialized files[^\n]*\n" "" _log "${_log}")
    string(REGEX REPLACE "0x[0-9a-f]+" "ADDRESS" _log "${_log}")
    set(${_var} "${_log}" PARENT_SCOPE)
endfunction()

# checked_sandbox_run(VAR RUN OUTPUT FRAMES SANDBOX CHECK...): runs the CHECK command line on
# the run, failing when it does, and sets VAR to OUTPUT normalised (normalised_run_log) with
# the run's SANDBOX folder replaced by a fixed word.
function(checked_sandbox_run _var _run _output _frames _sandbox)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "run ${_run} failed its checks")
    endif()
    normalised_run_log(_log "${_output}" ${_frames})
    string(REPLACE "${_sandbox}" "SANDBOX" _log "${_log}")
    set(${_var} "${_log}" PARENT_SCOPE)
endfunction()

# expect_alike_runs(WORK LOG1 LOG2 COUNT): the two runs logged the same (else both logs go to
# WORK) and dumped COUNT frames each into WORK/frames-1 and WORK/frames-2, the same files.
function(expect_alike_runs _work _log1 _log2 _count)
    if(NOT _log1 STREQUAL _log2)
        file(WRITE ${_work}/run-1.log "${_log1}")
        file(WRITE ${_work}/run-2.log "${_log2}")
        message(FATAL_ERROR "the two runs logged different lines: see ${_work}/run-1.log and run-2.log")
    endif()
    file(GLOB _frames RELATIVE ${_work}/frames-1 ${_work}/frames-1/frame-*.png)
    list(LENGTH _frames _dumped)
    if(NOT _dumped EQUAL _count)
        message(FATAL_ERROR "${_dumped} frames dumped, ${_count} expected")
    endif()
    foreach(_frame IN LISTS _frames)
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${_work}/frames-1/${_frame} ${_work}/frames-2/${_frame}
                        RESULT_VARIABLE _differ)
        if(_differ)
            message(FATAL_ERROR "the runs dumped different frames: ${_frame}")
        endif()
    endforeach()
endfunction()

# probe_bundle(FOLDER OBJECTS): a copy of the game bundle ${BUNDLE} in FOLDER whose data takes
# the description lines OBJECTS (a probe and its script asset) beside ${DESCRIPTION}, written
# with ${SAMPLE_DATA}; fails when the tool does.
function(probe_bundle _folder _objects)
    file(REMOVE_RECURSE ${_folder})
    file(MAKE_DIRECTORY ${_folder}/Data/Managed)
    file(WRITE ${_folder}/Probe.txt "include ${DESCRIPTION}\n${_objects}")
    execute_process(COMMAND ${SAMPLE_DATA} ${_folder}/Probe.txt ${_folder}/Data ${_folder}/missing-classes.txt
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "the sample-data tool failed on the probe bundle: ${_out}")
    endif()
    file(COPY ${BUNDLE}/Data/Managed/global-metadata.dat DESTINATION ${_folder}/Data/Managed)
endfunction()

# bundle_json(DATA FOLDER): FOLDER/level0.json and FOLDER/sharedassets0.assets.json, the data
# folder DATA's level0 and shared assets as ${ORVEX_DATA} prints them; fails when it cannot.
function(bundle_json _data _folder)
    foreach(_file level0 sharedassets0.assets)
        execute_process(COMMAND ${ORVEX_DATA} dump --json ${_data}/${_file}
                        RESULT_VARIABLE _result OUTPUT_FILE ${_folder}/${_file}.json ERROR_VARIABLE _err)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "orvex-data could not read ${_data}/${_file}: ${_err}")
        endif()
    endforeach()
endfunction()

# build_probe_bundle(FOLDER): probe_bundle with the build editor's BuildProbe on an object of
# its own, reading the rig camera's controller.
function(build_probe_bundle _folder)
    probe_bundle(${_folder} "file level0
object 43000 GameObject build_probe
    m_Name = Build Probe
    m_IsActive = true
    m_Component = [&build_probe_transform, &build_probe_behaviour]
object 43001 Transform build_probe_transform
    m_GameObject = &build_probe
object 43002 MonoBehaviour build_probe_behaviour
    m_GameObject = &build_probe
    m_Enabled = 1
    m_Script = &build_probe_script
    controller = &editor_controller
    listsUntilDone = 3
file globalgamemanagers.assets
object 43000 MonoScript build_probe_script
    m_Name = BuildProbe
    m_ClassName = BuildProbe
    m_AssemblyName = SampleScripts.dll
")
endfunction()

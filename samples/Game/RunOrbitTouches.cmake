# Runs the player headless on a copy of the game bundle (${BUNDLE}) with an orbit probe added
# to level0 (written with ${SAMPLE_DATA} from ${DESCRIPTION}), with the touches of
# ${SCRIPT} for 120 frames and the frames dumped, twice on the Russian device (${DEVICE_RU})
# and twice on the default one (${DEVICE}). Each run ends with exit code 0 and no error; the
# probe's pitch, yaw and zoom lines show the drag over the editor's palette leaving the pose and
# the one-finger drag turning the yaw by 100 × 0.5 × 0.5 = 25 degrees and the spread lowering the zoom to 3 and no further; the title
# shows entry 0 of the device's language after its wait (${RU_TITLE} or ${EN_TITLE}); in
# frames 5 and 110 the root is where the logged poses project it (${CHECK_ORBIT}, with
# ${PYTHON}); every index the game reads lies inside both language pairs (${CHECK_LANGUAGES});
# the two runs of a device log the same lines and dump the same frames.
# Skipped while classes the bundle needs are not registered yet.
include(${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake)
skip_if_bundle_incomplete(${BUNDLE})
set(_frames 120)

file(REMOVE_RECURSE ${WORK})
probe_bundle(${WORK}/Bundle "file level0
object 900 GameObject orbit_probe
    m_Name = Orbit Probe
    m_IsActive = true
    m_Component = [&orbit_probe_transform, &orbit_probe_behaviour]
object 901 Transform orbit_probe_transform
    m_GameObject = &orbit_probe
object 902 MonoBehaviour orbit_probe_behaviour
    m_GameObject = &orbit_probe
    m_Enabled = 1
    m_Script = &orbit_probe_script
file globalgamemanagers.assets
object 900 MonoScript orbit_probe_script
    m_Name = OrbitProbe
    m_ClassName = OrbitProbe
    m_AssemblyName = SampleScripts.dll
")
bundle_json(${WORK}/Bundle/Data ${WORK})

# Every index the game reads lies inside both pairs of the language table.
execute_process(COMMAND ${PYTHON} ${CHECK_LANGUAGES} ${WORK}/level0.json ${WORK}/sharedassets0.assets.json
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the game reads entries outside its language tables")
endif()

foreach(_language ru en)
    if(_language STREQUAL "ru")
        set(_device ${DEVICE_RU})
        set(_title "${RU_TITLE}")
    else()
        set(_device ${DEVICE})
        set(_title "${EN_TITLE}")
    endif()
    foreach(_run 1 2)
        set(_name ${_language}-${_run})
        execute_process(COMMAND ${PLAYER} --bundle ${WORK}/Bundle --device ${_device} --headless --script ${SCRIPT}
                                --frames ${_frames} --dump-frames ${WORK}/frames-${_name}
                        RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
        file(WRITE ${WORK}/run-${_name}.log "${_out}")
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "run ${_name}: the player exited with ${_result}: see ${WORK}/run-${_name}.log")
        endif()
        foreach(_said "Exception" "ERROR" "Error:" "could not be loaded" "is missing" "Could not create")
            string(FIND "${_out}" "${_said}" _at)
            if(NOT _at EQUAL -1)
                message(FATAL_ERROR "run ${_name}: the player said ${_said}: see ${WORK}/run-${_name}.log")
            endif()
        endforeach()
        string(REGEX MATCHALL "OrbitProbe: pitch [^\n]*" _poses "${_out}")
        list(LENGTH _poses _count)
        if(NOT _count EQUAL ${_frames})
            message(FATAL_ERROR "run ${_name}: the probe logged ${_count} poses, ${_frames} expected")
        endif()
        # Before the drag, after it, and at the end of the spread.
        foreach(_check "5;pitch 20.0 yaw 180.0 zoom 8.000" "25;pitch 20.0 yaw 205.0 zoom 8.000"
                       "119;pitch 20.0 yaw 205.0 zoom 3.000")
            list(GET _check 0 _frame)
            list(GET _check 1 _wanted)
            list(GET _poses ${_frame} _pose)
            if(NOT _pose STREQUAL "OrbitProbe: ${_wanted}")
                message(FATAL_ERROR "run ${_name}: frame ${_frame} logged \"${_pose}\", expected \"${_wanted}\"")
            endif()
        endforeach()
        # The zoom falls while the fingers spread and never passes 3.
        set(_last 8)
        foreach(_pose IN LISTS _poses)
            string(REGEX REPLACE ".* zoom " "" _zoom "${_pose}")
            if(_zoom LESS 3 OR _zoom GREATER _last)
                message(FATAL_ERROR "run ${_name}: the zoom went to ${_zoom} after ${_last}")
            endif()
            set(_last ${_zoom})
        endforeach()
        string(FIND "${_out}" "OrbitProbe: title ${_title}\n" _at)
        if(_at EQUAL -1)
            message(FATAL_ERROR "run ${_name}: the title never showed \"${_title}\": see ${WORK}/run-${_name}.log")
        endif()
        string(REGEX REPLACE "[0-9]+(\\.[0-9]+)? ms" "TIME" _log "${_out}")
        # The loading thread prints its unload line whenever it gets there.
        string(REGEX REPLACE "[^\n]*Unloading [0-9]+ Unused Serialized files[^\n]*\n" "" _log "${_log}")
        string(REGEX REPLACE "0x[0-9a-f]+" "ADDRESS" _log "${_log}")
        string(REPLACE "${WORK}/frames-${_name}" "FRAMES" _log_${_name} "${_log}")
    endforeach()
    if(NOT _log_${_language}-1 STREQUAL _log_${_language}-2)
        message(FATAL_ERROR "the two ${_language} runs logged different lines: see ${WORK}/run-${_language}-*.log")
    endif()
    file(GLOB _dumped RELATIVE ${WORK}/frames-${_language}-1 ${WORK}/frames-${_language}-1/frame-*.png)
    list(LENGTH _dumped _count)
    if(NOT _count EQUAL ${_frames})
        message(FATAL_ERROR "${_count} frames dumped, ${_frames} expected")
    endif()
    foreach(_frame IN LISTS _dumped)
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/frames-${_language}-1/${_frame}
                                ${WORK}/frames-${_language}-2/${_frame} RESULT_VARIABLE _differ)
        if(_differ)
            message(FATAL_ERROR "the two ${_language} runs dumped different frames: ${_frame}")
        endif()
    endforeach()
    string(REGEX MATCHALL "OrbitProbe: pitch [^\n]*" _poses "${_log_${_language}-1}")
    list(GET _poses 5 _before)
    list(GET _poses 110 _after)
    string(REPLACE "OrbitProbe: " "" _before "${_before}")
    string(REPLACE "OrbitProbe: " "" _after "${_after}")
    execute_process(COMMAND ${PYTHON} ${CHECK_ORBIT} ${WORK}/level0.json ${WORK}/sharedassets0.assets.json
                            ${WORK}/frames-${_language}-1/frame-00005.png "${_before}"
                            ${WORK}/frames-${_language}-1/frame-00110.png "${_after}"
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "${_language}: the root is not where the rig's poses project it")
    endif()
endforeach()

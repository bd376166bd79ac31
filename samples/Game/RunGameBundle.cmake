# Runs the player headless for five frames on the game bundle (${BUNDLE}) on the game's device
# and checks: "Orvex sandbox ready" once, no error, exit code 0. Then on a copy with a sun
# probe and an environment probe added to level0 (written with ${SAMPLE_DATA} from
# ${DESCRIPTION}), twice with the frames dumped: the sun probe logs the first random draw of the
# device's seed and the sun's angles (19, 105, 0) at the device's 09:30; the environment probe's
# lines show the fog, the water's angles and the sky's tint switching with the water raised over
# the camera and back, and the buoy's lamp turning (${CHECK_ENVIRONMENT}); the fifth frame shows
# level0's colours where its camera sees the root, the sky and the water (read from the data
# with ${ORVEX_DATA}); and both runs log the same lines and dump the same frames.
# Skipped while classes the bundle needs are not registered yet.
include(${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake)
skip_if_bundle_incomplete(${BUNDLE})
set(_frames 5)

# The player's output, failing unless it ends with exit code 0 and says nothing of an error.
function(run_game bundle out)
    execute_process(COMMAND ${PLAYER} --bundle ${bundle} --headless --frames ${_frames} --device ${DEVICE} ${ARGN}
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message("${_out}")
        message(FATAL_ERROR "the player exited with ${_result} on ${bundle}")
    endif()
    foreach(_said "Exception" "ERROR" "Error:" "could not be loaded" "is missing" "Could not create")
        string(FIND "${_out}" "${_said}" _at)
        if(NOT _at EQUAL -1)
            message("${_out}")
            message(FATAL_ERROR "the player said: ${_said}")
        endif()
    endforeach()
    string(REGEX MATCHALL "Orvex sandbox ready" _ready "${_out}")
    list(LENGTH _ready _count)
    if(NOT _count EQUAL 1)
        message("${_out}")
        message(FATAL_ERROR "\"Orvex sandbox ready\" logged ${_count} times")
    endif()
    set(${out} "${_out}" PARENT_SCOPE)
endfunction()

run_game(${BUNDLE} _plain)

# The probes: sample scripts on objects of their own, and their script assets.
file(REMOVE_RECURSE ${WORK})
probe_bundle(${WORK}/Bundle "file level0
object 43010 GameObject environment_probe
    m_Name = Environment Probe
    m_IsActive = true
    m_Component = [&environment_probe_transform, &environment_probe_behaviour]
object 43011 Transform environment_probe_transform
    m_GameObject = &environment_probe
object 43012 MonoBehaviour environment_probe_behaviour
    m_GameObject = &environment_probe
    m_Enabled = 1
    m_Script = &environment_probe_script
object 900 GameObject sun_probe
    m_Name = Sun Probe
    m_IsActive = true
    m_Component = [&sun_probe_transform, &sun_probe_behaviour]
object 901 Transform sun_probe_transform
    m_GameObject = &sun_probe
object 902 MonoBehaviour sun_probe_behaviour
    m_GameObject = &sun_probe
    m_Enabled = 1
    m_Script = &sun_probe_script
file globalgamemanagers.assets
object 43010 MonoScript environment_probe_script
    m_Name = EnvironmentProbe
    m_ClassName = EnvironmentProbe
    m_AssemblyName = SampleScripts.dll
object 900 MonoScript sun_probe_script
    m_Name = SunProbe
    m_ClassName = SunProbe
    m_AssemblyName = SampleScripts.dll
")
bundle_json(${WORK}/Bundle/Data ${WORK})

foreach(_run 1 2)
    run_game(${WORK}/Bundle _out --dump-frames ${WORK}/frames-${_run})
    # Seed 1's first draw of the global random state.
    string(FIND "${_out}" "SunProbe: first random draw 984874\n" _at)
    if(_at EQUAL -1)
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the first random draw is not seed 1's 984874")
    endif()
    string(REGEX MATCHALL "SunProbe: sun angles [^\n]*" _probe "${_out}")
    list(LENGTH _probe _count)
    if(NOT _count EQUAL ${_frames})
        message("${_out}")
        message(FATAL_ERROR "run ${_run}: the sun probe logged ${_count} lines, ${_frames} expected")
    endif()
    foreach(_line IN LISTS _probe)
        if(NOT _line STREQUAL "SunProbe: sun angles (19.0, 105.0, 0.0)")
            message(FATAL_ERROR "run ${_run}: ${_line}, expected the angles (19.0, 105.0, 0.0)")
        endif()
    endforeach()
    file(WRITE ${WORK}/run-${_run}.log "${_out}")
    # The lines of the scripts and the engine's own, with the frame folder's name aside.
    normalised_run_log(_log_${_run} "${_out}" ${WORK}/frames-${_run})
endforeach()
expect_alike_runs(${WORK} "${_log_1}" "${_log_2}" ${_frames})
file(GLOB _frames_1 RELATIVE ${WORK}/frames-1 ${WORK}/frames-1/frame-*.png)
list(SORT _frames_1)
list(GET _frames_1 4 _fifth)
execute_process(COMMAND ${PYTHON} ${CHECK_FRAME} ${WORK}/frames-1/${_fifth} ${WORK}/level0.json
                        ${WORK}/sharedassets0.assets.json
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the fifth frame does not show level0's scene")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK_ENVIRONMENT} ${WORK}/run-1.log ${WORK}/level0.json RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the level's environment does not switch and turn as its data says")
endif()

# The water's mirror in the player, headless for five frames on the game's device, each bundle
# with a WaterProbe added (written with ${SAMPLE_DATA}): on the game bundle (${BUNDLE}) twice,
# the fifth frame shows the red pillar's top mirrored in the water where level0's camera
# projects its mirror image (read from the data with ${ORVEX_DATA}, checked by ${CHECK_MIRROR}),
# the probe logs the refract keyword on once, and both runs log the same lines and dump the
# same frames; on the untagged bundle (${UNTAGGED_BUNDLE}) the water shows no mirror image and
# the keyword is off; on the tiled water (${TILES_BUNDLE}, from ${GAME_FOLDER}/Tiles.txt) the
# fifth frame shows the mirror image through the surface kit, and in every frame the four tiles
# are drawn and the one mirror camera renders once. Skipped while classes the bundle needs are
# not registered yet.
include(${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake)
skip_if_bundle_incomplete(${BUNDLE})
set(_frames 5)
set(_probe_objects "file level0
object 47900 GameObject water_probe
    m_Name = Water Probe
    m_IsActive = true
    m_Component = [&water_probe_transform, &water_probe_behaviour]
object 47901 Transform water_probe_transform
    m_GameObject = &water_probe
object 47902 MonoBehaviour water_probe_behaviour
    m_GameObject = &water_probe
    m_Enabled = 1
    m_Script = &water_probe_script
    logFrames = 1
    lastFrame = 4
file globalgamemanagers.assets
object 47900 MonoScript water_probe_script
    m_Name = WaterProbe
    m_ClassName = WaterProbe
    m_AssemblyName = SampleScripts.dll
")

# water_bundle(NAME DESCRIPTION EXTRA): WORK/NAME/Bundle from the description with the probe
# and the EXTRA objects (probe_bundle of GameRuns.cmake), and the JSON of its level0 and shared
# assets.
function(water_bundle _name _description _extra)
    set(DESCRIPTION ${_description})
    probe_bundle(${WORK}/${_name}/Bundle "${_probe_objects}${_extra}")
    bundle_json(${WORK}/${_name}/Bundle/Data ${WORK}/${_name})
endfunction()

# probe_run(VAR NAME RUN): the player on WORK/NAME/Bundle with its frames dumped into
# WORK/NAME/frames-RUN; VAR is the log up to the probe's last line, normalised.
function(probe_run _var _name _run)
    set(_frames_dir ${WORK}/${_name}/frames-${_run})
    run_until_done(_out "${_name} ${_run}" "WaterProbe: done" ${PLAYER} --bundle ${WORK}/${_name}/Bundle --headless
                   --frames ${_frames} --device ${DEVICE} --dump-frames ${_frames_dir})
    normalised_run_log(_log "${_out}" ${_frames_dir})
    set(${_var} "${_log}" PARENT_SCOPE)
endfunction()

# check_mirror(NAME RUN [--absent]): the fifth frame of the run against the bundle's data.
function(check_mirror _name _run)
    set(_dir ${WORK}/${_name})
    execute_process(COMMAND ${PYTHON} ${CHECK_MIRROR} ${_dir}/frames-${_run}/frame-00004.png ${_dir}/level0.json
                            ${_dir}/sharedassets0.assets.json ${ARGN}
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "${_name} run ${_run}: the fifth frame fails the mirror check")
    endif()
endfunction()

# expect_refract_keyword(NAME LOG STATE): the probe logged the refract keyword's state once, STATE.
function(expect_refract_keyword _name _log _state)
    string(REGEX MATCHALL "WaterProbe: ORVEX_WATER_REFRACT [a-z]+" _said "${_log}")
    if(NOT _said STREQUAL "WaterProbe: ORVEX_WATER_REFRACT ${_state}")
        message("${_log}")
        message(FATAL_ERROR "${_name}: the probe logged \"${_said}\", the refract keyword ${_state} once expected")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK})

# The game bundle's reflective water, twice.
water_bundle(water ${DESCRIPTION} "")
foreach(_run 1 2)
    probe_run(_log_${_run} water ${_run})
    check_mirror(water ${_run})
    expect_refract_keyword("the game bundle" "${_log_${_run}}" on)
endforeach()
expect_alike_runs(${WORK}/water "${_log_1}" "${_log_2}" ${_frames})

# The untagged material: the basic mode.
water_bundle(untagged ${UNTAGGED_BUNDLE}/Game.txt "")
probe_run(_log untagged 1)
check_mirror(untagged 1 --absent)
expect_refract_keyword("the untagged bundle" "${_log}" off)

# The tiled water, with a probe on each tile and on the mirror camera's object, which the
# surface kit finds by its name and takes as its mirror camera.
file(READ ${GAME_FOLDER}/Tiles.txt _tiles)
set(_tile_probes "")
foreach(_tile 0 1 2 3)
    string(FIND "${_tiles}" "&water_tile_${_tile}_hook]" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "Tiles.txt has no tile ${_tile} with its hook")
    endif()
    string(REPLACE "&water_tile_${_tile}_hook]" "&water_tile_${_tile}_hook, &water_tile_${_tile}_probe]" _tiles
                   "${_tiles}")
    math(EXPR _id "47910 + ${_tile}")
    string(APPEND _tile_probes "object ${_id} MonoBehaviour water_tile_${_tile}_probe
    m_GameObject = &water_tile_${_tile}
    m_Enabled = 1
    m_Script = &water_probe_script
")
endforeach()
file(MAKE_DIRECTORY ${WORK}/tiles)
file(WRITE ${WORK}/tiles/Tiles.txt "${_tiles}")
file(READ ${TILES_BUNDLE}/Game.txt _tiles_game)
string(FIND "${_tiles_game}" "include ${GAME_FOLDER}/Tiles.txt\n" _at)
if(_at LESS 0)
    message(FATAL_ERROR "the tiles bundle's description does not include Tiles.txt")
endif()
string(REPLACE "include ${GAME_FOLDER}/Tiles.txt\n" "include ${WORK}/tiles/Tiles.txt\n" _tiles_game "${_tiles_game}")
file(WRITE ${WORK}/tiles/Game.txt "${_tiles_game}")
water_bundle(tiles ${WORK}/tiles/Game.txt "file level0
${_tile_probes}object 47920 GameObject mirror_probe
    m_Name = Water Tiles mirror for RigCamera
    m_IsActive = true
    m_Component = [&mirror_probe_transform, &mirror_probe_camera, &mirror_probe_behaviour]
object 47921 Transform mirror_probe_transform
    m_GameObject = &mirror_probe
object 47922 Camera mirror_probe_camera
    m_GameObject = &mirror_probe
    m_Enabled = 0
    near clip plane = 0.3
    far clip plane = 100
    field of view = 60
object 47923 MonoBehaviour mirror_probe_behaviour
    m_GameObject = &mirror_probe
    m_Enabled = 1
    m_Script = &water_probe_script
")
probe_run(_log tiles 1)
check_mirror(tiles 1)
# Frames 0 to 3 end before the probe's last line: each draws the four tiles and renders the
# mirror once.
foreach(_frame 0 1 2 3)
    math(EXPR _next "${_frame} + 1")
    string(FIND "${_log}" "WaterProbe: frame ${_frame}\n" _from)
    string(FIND "${_log}" "WaterProbe: frame ${_next}\n" _to)
    if(_from LESS 0 OR _to LESS _from)
        message("${_log}")
        message(FATAL_ERROR "tiles: the probe did not mark frames ${_frame} and ${_next}")
    endif()
    math(EXPR _length "${_to} - ${_from}")
    string(SUBSTRING "${_log}" ${_from} ${_length} _lines)
    string(REGEX MATCHALL "WaterProbe: Water Tile [0-3] drawn by RigCamera" _drawn "${_lines}")
    string(REGEX MATCHALL "WaterProbe: Water Tiles mirror for RigCamera renders" _mirrors "${_lines}")
    list(LENGTH _drawn _drawn_count)
    list(LENGTH _mirrors _mirror_count)
    if(NOT _drawn_count EQUAL 4 OR NOT _mirror_count EQUAL 1)
        message("${_lines}")
        message(FATAL_ERROR "tiles frame ${_frame}: ${_drawn_count} tiles drawn and ${_mirror_count} mirror renders, "
                            "4 and 1 expected")
    endif()
endforeach()

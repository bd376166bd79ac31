# A variant of the game bundle at ${BUNDLE}: the game's description (${GAME},
# samples/Game/Game.txt) with the variant's objects added to level0, written with the
# sample-data tool (${SAMPLE_DATA}) beside the metadata file (${METADATA}). In every variant but
# the proof the camera rig's OrbitCamera is disabled, so that the camera keeps its pose instead
# of following the root or taking the input, and the build editor (Editor.txt, with
# EditorWeapons.txt's run-panel button and ghosts) is dropped: each variant runs a scene of its
# own, and the prebuilt and afloat ones bring their own run panel with its event system. The
# rig's camera goes back to the main-camera tag and the connectors to their bare transforms.
# VARIANT prebuilt: Prebuilt.txt's vehicle, run panel, run starter and probe; the build root's
# transform is the vehicle parts' parent and the root stands at 1.2, so that the wheels rest on
# the ground.
# VARIANT walker: Walker.txt's walker, plank and ramp, with the camera rig moved to x = 40, where
# the walker starts.
# VARIANT afloat: Afloat.txt's raft and RunPanel.txt; the root stands at 1.3, 1 m above the water
# under its floats, with a mass of 4, and the ground moves to x = 60, out of
# the raft's way and the camera's view.
# VARIANT dry: the afloat variant without the water object and the camera's UnderwaterFog, which
# needs it.
# VARIANT untagged: the water material without its water-mode tag, so that the water draws in
# the basic mode.
# VARIANT tiles: Tiles.txt's tiled water with the surface kit; the level's water renderer is
# off, so that its ReflectiveWater draws nothing.
# VARIANT proof: the game's own level0, editor and following camera, with Proof/Proof.txt's
# ProofProbe; the water checks' red pillar is not drawn, since the build floats where it stands.
get_filename_component(_game_folder ${GAME} DIRECTORY)
file(READ ${GAME} _description)
file(READ ${_game_folder}/Level.txt _level)

macro(replace_in _var _from _to)
    string(FIND "${${_var}}" "${_from}" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "the description has no '${_from}'")
    endif()
    string(REPLACE "${_from}" "${_to}" ${_var} "${${_var}}")
endmacro()

# Takes out of the level the text from the line FROM up to the line TO.
function(cut_from_level _from_line _to_line)
    string(FIND "${_level}" "${_from_line}" _from)
    string(FIND "${_level}" "${_to_line}" _to)
    if(_from LESS 0 OR _to LESS _from)
        message(FATAL_ERROR "the level has no '${_from_line}' before '${_to_line}'")
    endif()
    math(EXPR _length "${_to} - ${_from}")
    string(SUBSTRING "${_level}" ${_from} ${_length} _cut)
    string(REPLACE "${_cut}" "" _level "${_level}")
    set(_level "${_level}" PARENT_SCOPE)
endfunction()

# The build editor dropped, but for the proof.
if(NOT VARIANT STREQUAL "proof")
    # Not through replace_in: a macro would expand the description's own ${TagController}.
    set(_camera "    m_Tag = \${TagController}\n    m_Component = [&camera_transform, &main_camera, &rig_camera_fog, &editor_controller, &editor_audio]\n")
    string(FIND "${_level}" "${_camera}" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "the description has no rig camera carrying the build editor's controller")
    endif()
    string(REPLACE "${_camera}" "    m_Tag = MainCamera\n    m_Component = [&camera_transform, &main_camera, &rig_camera_fog]\n" _level "${_level}")
    foreach(_side left right front back)
        replace_in(_level "    m_Component = [&connector_${_side}_transform, &connector_${_side}_box]\n"
                   "    m_Component = [&connector_${_side}_transform]\n")
    endforeach()
    replace_in(_description "include Editor.txt\n" "")
    replace_in(_description "include EditorWeapons.txt\n" "")
endif()

if(VARIANT STREQUAL "prebuilt")
    set(_objects Prebuilt.txt RunPanel.txt)
    replace_in(_level "    m_GameObject = &build_root\n    m_LocalPosition.y = 1\n    m_Children = [&connector_left_transform, &connector_right_transform, &connector_front_transform, &connector_back_transform]\n"
           "    m_GameObject = &build_root\n    m_LocalPosition.y = 1.2\n    m_Children = [&connector_left_transform, &connector_right_transform, &connector_front_transform, &connector_back_transform, &wheel_fl_transform, &wheel_fr_transform, &wheel_bl_transform, &wheel_br_transform, &top_motor_transform]\n")
elseif(VARIANT STREQUAL "afloat" OR VARIANT STREQUAL "dry")
    set(_objects Afloat.txt RunPanel.txt)
    replace_in(_level "    m_GameObject = &build_root\n    m_LocalPosition.y = 1\n    m_Children = [&connector_left_transform, &connector_right_transform, &connector_front_transform, &connector_back_transform]\n"
           "    m_GameObject = &build_root\n    m_LocalPosition.y = 1.3\n    m_Children = [&connector_left_transform, &connector_right_transform, &connector_front_transform, &connector_back_transform, &raft_float_left_transform, &raft_float_right_transform, &raft_float_front_transform, &raft_float_back_transform, &raft_thruster_transform]\n")
    replace_in(_level "    m_GameObject = &build_root\n    m_IsKinematic = true\n"
               "    m_GameObject = &build_root\n    m_Mass = 4\n    m_IsKinematic = true\n")
    replace_in(_level "    m_GameObject = &ground\n    m_LocalPosition.y = 0.5\n"
               "    m_GameObject = &ground\n    m_LocalPosition.x = 60\n    m_LocalPosition.y = 0.5\n")
    if(VARIANT STREQUAL "dry")
        cut_from_level("object 20 GameObject water\n" "object 30 GameObject sun\n")
        # The UnderwaterFog needs the water; the camera goes without it.
        cut_from_level("object 43300 MonoBehaviour rig_camera_fog\n" "object 50 GameObject build_root\n")
        replace_in(_level "[&camera_transform, &main_camera, &rig_camera_fog]" "[&camera_transform, &main_camera]")
    endif()
elseif(VARIANT STREQUAL "walker")
    set(_objects Walker.txt)
    replace_in(_level "    m_GameObject = &camera_rig\n    m_LocalPosition.y = 1\n    m_LocalRotation.y = 0.98480775\n"
               "    m_GameObject = &camera_rig\n    m_LocalPosition.x = 40\n    m_LocalPosition.y = 1\n    m_LocalRotation.y = 0.98480775\n")
elseif(VARIANT STREQUAL "untagged")
    set(_objects "")
    file(READ ${_game_folder}/Parts.txt _parts)
    # Bracketed: the tag line's ${Name}s are the description's own.
    set(_tag [=[    tag ${WaterModeTag} = ${WaterModeReflectRefract}
]=])
    string(FIND "${_parts}" "${_tag}" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "the water material has no water-mode tag")
    endif()
    string(REPLACE "${_tag}" "" _parts "${_parts}")
elseif(VARIANT STREQUAL "tiles")
    set(_objects Tiles.txt)
    replace_in(_level "    m_GameObject = &water\n    m_Enabled = 1\n    m_Materials = [&water_material]\n"
               "    m_GameObject = &water\n    m_Enabled = 0\n    m_Materials = [&water_material]\n")
elseif(VARIANT STREQUAL "proof")
    set(_objects Proof/Proof.txt)
    file(READ ${_game_folder}/Water.txt _water)
    set(_pillar "object 47004 MeshRenderer pillar_renderer\n    m_GameObject = &pillar\n    m_Enabled = ")
    string(FIND "${_water}" "${_pillar}1\n" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "the water has no drawn pillar")
    endif()
    string(REPLACE "${_pillar}1\n" "${_pillar}0\n" _water "${_water}")
    # The copy's relative paths are the game folder's.
    file(RELATIVE_PATH _samples ${BUNDLE} ${_game_folder}/..)
    string(REPLACE " = ../" " = ${_samples}/" _water "${_water}")
else()
    message(FATAL_ERROR "no bundle variant '${VARIANT}'")
endif()
if(NOT VARIANT STREQUAL "proof")
    replace_in(_level "    m_GameObject = &camera_rig\n    m_Enabled = 1\n    m_Script = &orbit_camera_script\n"
               "    m_GameObject = &camera_rig\n    m_Enabled = 0\n    m_Script = &orbit_camera_script\n")
endif()

file(REMOVE_RECURSE ${BUNDLE})
file(MAKE_DIRECTORY ${BUNDLE}/Data/Managed)
file(WRITE ${BUNDLE}/Level.txt "${_level}")
# The game's includes from its own folder, the level from the copy.
string(REGEX REPLACE "(^|\n)include ([^\n]+)" "\\1include ${_game_folder}/\\2" _description "${_description}")
replace_in(_description "include ${_game_folder}/Level.txt\n" "include ${BUNDLE}/Level.txt\n")
if(DEFINED _parts)
    file(WRITE ${BUNDLE}/Parts.txt "${_parts}")
    replace_in(_description "include ${_game_folder}/Parts.txt\n" "include ${BUNDLE}/Parts.txt\n")
endif()
if(DEFINED _water)
    file(WRITE ${BUNDLE}/Water.txt "${_water}")
    replace_in(_description "include ${_game_folder}/Water.txt\n" "include ${BUNDLE}/Water.txt\n")
endif()
set(_includes "")
foreach(_file IN LISTS _objects)
    string(APPEND _includes "include ${_game_folder}/${_file}\n")
endforeach()
file(WRITE ${BUNDLE}/Game.txt "${_description}${_includes}")
execute_process(COMMAND ${SAMPLE_DATA} ${BUNDLE}/Game.txt ${BUNDLE}/Data ${BUNDLE}/missing-classes.txt
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the sample-data tool failed: ${_out}")
endif()
file(COPY ${METADATA} DESTINATION ${BUNDLE}/Data/Managed)

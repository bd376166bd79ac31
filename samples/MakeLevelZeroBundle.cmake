# The sample bundle with the scene loader off, so level0 stays loaded for the whole run (its
# animated lamps, and the chase in its arena, which needs level0's navigation mesh), and with
# two humanoid figures walking away in the lower right of the camera's view. Written from the
# sample description with the sample-data tool, beside the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)
replace_once("    m_Name = Scene Loader\n    m_IsActive = true\n" "    m_Name = Scene Loader\n    m_IsActive = false\n")

# The figures' bones in the T-pose, parents first: name (the human bone's), parent, and the
# local position in thousandths of the hips' height, facing +z with the right hand towards +x.
set(_figure_bones
    "Hips|-|0|1000|0" "LeftUpperLeg|Hips|-100|-50|0" "RightUpperLeg|Hips|100|-50|0"
    "LeftLowerLeg|LeftUpperLeg|0|-450|0" "RightLowerLeg|RightUpperLeg|0|-450|0"
    "LeftFoot|LeftLowerLeg|0|-450|0" "RightFoot|RightLowerLeg|0|-450|0"
    "LeftToes|LeftFoot|0|-50|100" "RightToes|RightFoot|0|-50|100"
    "Spine|Hips|0|100|0" "Chest|Spine|0|120|0" "Neck|Chest|0|150|0" "Head|Neck|0|80|0"
    "LeftEye|Head|-40|60|60" "RightEye|Head|40|60|60" "Jaw|Head|0|0|50"
    "LeftShoulder|Chest|-50|120|0" "RightShoulder|Chest|50|120|0"
    "LeftUpperArm|LeftShoulder|-120|0|0" "RightUpperArm|RightShoulder|120|0|0"
    "LeftLowerArm|LeftUpperArm|-200|0|0" "RightLowerArm|RightUpperArm|200|0|0"
    "LeftHand|LeftLowerArm|-180|0|0" "RightHand|RightLowerArm|180|0|0")

# _figure_number(VAR THOUSANDTHS HEIGHT): THOUSANDTHS × HEIGHT / 1000, HEIGHT in thousandths of
# a unit, as a decimal number.
function(_figure_number _var _value _height)
    math(EXPR _micro "${_value} * ${_height}")
    set(_sign "")
    if(_micro LESS 0)
        set(_sign "-")
        math(EXPR _micro "-${_micro}")
    endif()
    math(EXPR _whole "${_micro} / 1000000")
    math(EXPR _fraction "${_micro} % 1000000 + 1000000")
    string(SUBSTRING "${_fraction}" 1 6 _fraction)
    set(${_var} "${_sign}${_whole}.${_fraction}" PARENT_SCOPE)
endfunction()

# sample_figure(NAME REF ID X Y Z HEIGHT): the level0 objects of a figure of box bones under a
# root at (X, Y, Z) with an Animator on FigureController and a FigureProbe, its hips HEIGHT
# thousandths of a unit high, as objects ID + 1 to ID + 100 in _figure_level0; and its avatar
# and box mesh (objects ID and ID + 1 of sharedassets0.assets) in _figure_assets.
function(sample_figure _name _ref _id _x _y _z _height)
    set(_objects "")
    set(_avatar "object ${_id} Avatar ${_ref}_avatar\n    m_Name = ${_name}Avatar\n    node = ${_name} - 0 0 0\n")
    # Each bone's children first: a parent comes before them.
    foreach(_bone ${_figure_bones})
        string(REGEX REPLACE "^([A-Za-z]+)\\|([-A-Za-z]+)\\|.*" "\\1;\\2" _names "${_bone}")
        list(GET _names 0 _bone_name)
        list(GET _names 1 _parent)
        list(APPEND _children_${_parent} "&${_ref}_${_bone_name}_transform")
    endforeach()
    math(EXPR _go "${_id} + 1")
    foreach(_bone ${_figure_bones})
        string(REPLACE "|" ";" _fields "${_bone}")
        list(GET _fields 0 _bone_name)
        list(GET _fields 1 _parent)
        list(GET _fields 2 _bx)
        list(GET _fields 3 _by)
        list(GET _fields 4 _bz)
        _figure_number(_bx ${_bx} ${_height})
        _figure_number(_by ${_by} ${_height})
        _figure_number(_bz ${_bz} ${_height})
        math(EXPR _go "${_go} + 4")
        math(EXPR _tr "${_go} + 1")
        math(EXPR _mf "${_go} + 2")
        math(EXPR _mr "${_go} + 3")
        set(_father "${_ref}_${_parent}_transform")
        set(_parent_node "${_parent}")
        if(_parent STREQUAL "-")
            set(_father "${_ref}_transform")
            set(_parent_node "${_name}")
        endif()
        string(APPEND _avatar "    node = ${_bone_name} ${_parent_node} ${_bx} ${_by} ${_bz} bone ${_bone_name}\n")
        set(_bref "${_ref}_${_bone_name}")
        set(_bone_children "")
        if(_children_${_bone_name})
            string(JOIN ", " _bone_children ${_children_${_bone_name}})
            set(_bone_children "\n    m_Children = [${_bone_children}]")
        endif()
        string(APPEND _objects "object ${_go} GameObject ${_bref}
    m_Name = ${_bone_name}
    m_IsActive = true
    m_Component = [&${_bref}_transform, &${_bref}_filter, &${_bref}_renderer]
object ${_tr} Transform ${_bref}_transform
    m_GameObject = &${_bref}
    m_Father = &${_father}${_bone_children}
    m_LocalPosition.x = ${_bx}
    m_LocalPosition.y = ${_by}
    m_LocalPosition.z = ${_bz}
object ${_mf} MeshFilter ${_bref}_filter
    m_GameObject = &${_bref}
    m_Mesh = &${_ref}_box_mesh
object ${_mr} MeshRenderer ${_bref}_renderer
    m_GameObject = &${_bref}
    m_Enabled = 1
    m_Materials = [&figure_material]
")
    endforeach()
    string(JOIN ", " _root_children ${_children_-})
    math(EXPR _root "${_id} + 1")
    math(EXPR _root_transform "${_id} + 2")
    math(EXPR _animator "${_id} + 3")
    math(EXPR _probe "${_id} + 4")
    math(EXPR _mesh "${_id} + 1")
    _figure_number(_box 120 ${_height})
    set(_figure_level0 "${_figure_level0}object ${_root} GameObject ${_ref}
    m_Name = ${_name}
    m_IsActive = true
    m_Component = [&${_ref}_transform, &${_ref}_animator, &${_ref}_probe]
object ${_root_transform} Transform ${_ref}_transform
    m_GameObject = &${_ref}
    m_LocalPosition.x = ${_x}
    m_LocalPosition.y = ${_y}
    m_LocalPosition.z = ${_z}
    m_Children = [${_root_children}]
object ${_animator} Animator ${_ref}_animator
    m_GameObject = &${_ref}
    m_Enabled = 1
    m_Avatar = &${_ref}_avatar
    m_Controller = &figure_controller
    m_CullingMode = 0
    m_ApplyRootMotion = true
object ${_probe} MonoBehaviour ${_ref}_probe
    m_GameObject = &${_ref}
    m_Enabled = 1
    m_Script = &figure_probe_script
${_objects}" PARENT_SCOPE)
    set(_figure_assets "${_figure_assets}${_avatar}object ${_mesh} Mesh ${_ref}_box_mesh
    m_Name = ${_name}Box
    primitive = box ${_box} ${_box} ${_box}
" PARENT_SCOPE)
endfunction()

set(_figure_level0 "# Two humanoid figures of pure blue box bones, facing +z in the lower right of the camera's
# view: SampleFigure with its hips 1 unit high, SmallFigure the same at half the size. Both
# walk FigureController's Walk by root motion, and their probes log every frame.
")
set(_figure_assets "# The figures' avatars, box meshes, blue material, walk clip and controller: Walk loops a
# second, moving the body one hips' height along z at its standing height while the right arm
# goes up and down.
object 49000 Material figure_material
    m_Name = FigureBlue
    m_Shader = &unlit_color_shader
    colour _Color = 0 0 1 1
object 49001 AnimationClip figure_walk_clip
    m_Name = FigureWalk
    m_Legacy = false
    loop = true
    curve = float \"\" Animator RootT.y 0 1 1 1
    curve = float \"\" Animator RootT.z 0 0 1 1
    curve = float \"\" Animator \"Right Arm Down-Up\" 0 0 0.5 1 1 0
object 49002 AnimatorController figure_controller
    m_Name = FigureController
    layer = \"Base Layer\"
    state = Walk clip &figure_walk_clip
")
sample_figure(SampleFigure sample_figure 49100 2.6 -1.9 2 1000)
sample_figure(SmallFigure small_figure 49300 3.3 -1.9 2 500)
add_sample_scripts("FigureProbe;figure_probe;49003;SampleScripts.dll")
replace_once("&green_material, &state_logger]"
             "&green_material, &state_logger, &figure_material, &figure_walk_clip, &figure_controller, &sample_figure_avatar, &sample_figure_box_mesh, &small_figure_avatar, &small_figure_box_mesh]")
replace_once("\nfile sharedassets0.assets\n" "\n${_figure_level0}\nfile sharedassets0.assets\n${_figure_assets}")
write_sample_bundle("${_description}")

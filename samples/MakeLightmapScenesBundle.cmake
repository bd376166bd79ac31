# The sample bundle with lightmap settings in three scenes, for the additive loads and the
# unload of the lighting bookkeeping: level0 (3 lightmaps and the green light probes around
# the orange cube, now drawn with the Standard shader), level1 (2 lightmaps) and a new level2
# (1 lightmap), each with renderers that name their lightmaps. The scene loader stays off:
# the test drives the loads. Written from the sample description with the sample-data tool,
# beside the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)

function(replace_once from to)
    string(FIND "${_description}" "${from}" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "the description has no '${from}'")
    endif()
    string(REPLACE "${from}" "${to}" _replaced "${_description}")
    set(_description "${_replaced}" PARENT_SCOPE)
endfunction()

# A cube renderer named NAME on a GameObject of its own, out of the camera's view, naming
# lightmap INDEX; SCENE keeps its reference names apart from the other scenes'.
function(lit_renderer out scene id name index)
    math(EXPR _t "${id} + 1")
    math(EXPR _r "${id} + 2")
    math(EXPR _f "${id} + 3")
    set(${out} "object ${id} GameObject ${scene}_${id}
    m_Name = ${name}
    m_IsActive = true
    m_Component = [&${scene}_${_t}, &${scene}_${_f}, &${scene}_${_r}]
object ${_t} Transform ${scene}_${_t}
    m_GameObject = &${scene}_${id}
    m_LocalPosition.x = 40
object ${_f} MeshFilter ${scene}_${_f}
    m_GameObject = &${scene}_${id}
    m_Mesh = &builtin_cube_mesh
object ${_r} MeshRenderer ${scene}_${_r}
    m_GameObject = &${scene}_${id}
    m_Enabled = 1
    m_Materials = [&orange_material]
    m_LightmapIndex = ${index}
" PARENT_SCOPE)
endfunction()

# "m_Lightmaps" of n empty entries.
function(lightmap_settings out id count probes)
    math(EXPR _last "${count} - 1")
    set(_text "object ${id} LightmapSettings\n")
    if(count GREATER 0)
        string(APPEND _text "    m_Lightmaps[${_last}].m_Lightmap = null\n")
    endif()
    if(probes)
        string(APPEND _text "    m_LightProbes = ${probes}\n")
    endif()
    set(${out} "${_text}" PARENT_SCOPE)
endfunction()

replace_once("    m_Name = Scene Loader\n    m_IsActive = true\n" "    m_Name = Scene Loader\n    m_IsActive = false\n")
replace_once("scenes = [Assets/Scenes/Sample.orvex, Assets/Scenes/Level1.orvex]"
             "scenes = [Assets/Scenes/Sample.orvex, Assets/Scenes/Level1.orvex, Assets/Scenes/Level2.orvex]")
replace_once("    m_Materials = [&orange_material]\n" "    m_Materials = [&probe_material]\n")

lightmap_settings(_a 900 3 &green_probes)
lit_renderer(_a_lit a 910 "A Lit" 2)
replace_once("\nfile sharedassets0.assets\n" "\n${_a}${_a_lit}\nfile sharedassets0.assets\n")
replace_once("object 6 Material orange_material\n" "object 900 Material probe_material
    m_Name = Probe Lit
    m_Shader = &standard_shader
    colour _Color = 1 1 1 1
object 901 LightProbes green_probes
    m_Name = Green Probes
    tetrahedron = 0 0 0 4
    colour = 0 1 0
object 6 Material orange_material\n")

lightmap_settings(_b 900 2 "")
lit_renderer(_b0 b 910 "B Lit 0" 0)
lit_renderer(_b1 b 920 "B Lit 1" 1)
replace_once("\nfile sharedassets1.assets\n" "\n${_b}${_b0}${_b1}\nfile sharedassets1.assets\n")

lightmap_settings(_c 900 1 "")
lit_renderer(_c0 c 910 "C Lit" 0)
lit_renderer(_c1 c 920 "C Marked" 65535)
replace_once("\ninclude BuiltinResources.txt\n" "
file level2
${_c}${_c0}${_c1}
file sharedassets2.assets
object 1 PreloadData

include BuiltinResources.txt\n")

include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)
write_sample_bundle("${_description}")

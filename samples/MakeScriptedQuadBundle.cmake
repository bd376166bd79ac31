# The sample bundle whose level0 holds only the main camera and a ScriptedQuad script, with a
# "Quad Template" in Resources: a GameObject whose MeshRenderer holds one Unlit/Color
# material and no mesh, which the script instantiates and fills. Written from the sample
# description with the sample-data tool, beside the metadata file of the sample bundle.
# SCRIPT names the script class (default ScriptedQuad; VertexHelperQuad fills the same quad
# through the UI toolkit's vertex helper).
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)
if(NOT SCRIPT)
    set(SCRIPT ScriptedQuad)
endif()

replace_once("&control_lamp_script]" "&control_lamp_script, &scripted_quad_script]")
replace_once("object 13 ResourceManager\n" "object 13 ResourceManager
    m_Container[0].first = quad template
    m_Container[0].second = &quad_template
")
replace_once("object 41 MonoScript slide_probe_script\n" "object 42 MonoScript scripted_quad_script
    m_Name = ${SCRIPT}
    m_ClassName = ${SCRIPT}
    m_AssemblyName = SampleScripts.dll
object 41 MonoScript slide_probe_script
")

# level0 in place of the sample's: the tagged main camera and the script.
replace_sample_level0("
file level0
${SAMPLE_MAIN_CAMERA}object 4 GameObject builder
    m_Name = Quad Builder
    m_IsActive = true
    m_Component = [&builder_transform, &builder_script]
object 5 Transform builder_transform
    m_GameObject = &builder
object 6 MonoBehaviour builder_script
    m_GameObject = &builder
    m_Enabled = 1
    m_Script = &scripted_quad_script

# The template the script loads by name from Resources.
file resources.assets
object 1 GameObject quad_template
    m_Name = Quad Template
    m_IsActive = true
    m_Component = [&quad_template_transform, &quad_template_renderer]
object 2 Transform quad_template_transform
    m_GameObject = &quad_template
object 3 MeshRenderer quad_template_renderer
    m_GameObject = &quad_template
    m_Enabled = 1
    m_Materials = [&quad_material]
object 4 Material quad_material
    m_Name = Quad
    m_Shader = &unlit_color_shader
    colour _Color = 1 1 1 1
")
write_sample_bundle("${_description}")

# The sample bundle whose level0 holds only the main camera and a MovieProbe script, which logs
# the application's pauses and, at quit, how many updates it saw. Written from the sample
# description with the sample-data tool, beside the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

replace_once("&control_lamp_script]" "&control_lamp_script, &movie_probe_script]")
replace_once("object 41 MonoScript slide_probe_script\n" "object 40000 MonoScript movie_probe_script
    m_Name = MovieProbe
    m_ClassName = MovieProbe
    m_AssemblyName = SampleScripts.dll
object 41 MonoScript slide_probe_script
")

replace_sample_level0("
file level0
${SAMPLE_MAIN_CAMERA}object 40001 GameObject probe
    m_Name = Movie Probe
    m_IsActive = true
    m_Component = [&probe_transform, &probe_script]
object 40002 Transform probe_transform
    m_GameObject = &probe
object 40003 MonoBehaviour probe_script
    m_GameObject = &probe
    m_Enabled = 1
    m_Script = &movie_probe_script
")
write_sample_bundle("${_description}")

# The sample bundle whose level0 holds only the main camera and a ControllerProbe script, which
# logs the first joystick's A and pause keys and the any-joystick A key. Written from the sample
# description with the sample-data tool, beside the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

replace_once("&control_lamp_script]" "&control_lamp_script, &controller_probe_script]")
replace_once("object 41 MonoScript slide_probe_script\n" "object 42 MonoScript controller_probe_script
    m_Name = ControllerProbe
    m_ClassName = ControllerProbe
    m_AssemblyName = SampleScripts.dll
object 41 MonoScript slide_probe_script
")

replace_sample_level0("
file level0
${SAMPLE_MAIN_CAMERA}object 4 GameObject probe
    m_Name = Controller Probe
    m_IsActive = true
    m_Component = [&probe_transform, &probe_script]
object 5 Transform probe_transform
    m_GameObject = &probe
object 6 MonoBehaviour probe_script
    m_GameObject = &probe
    m_Enabled = 1
    m_Script = &controller_probe_script
")
write_sample_bundle("${_description}")
